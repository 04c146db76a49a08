#include "payments/VanLocalTerminal.h"

#include <iconv.h>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

class TCp949Decoder {
 public:
  TCp949Decoder() : cd_(iconv_open("UTF-8", "CP949")) {}
  ~TCp949Decoder() {
    if (Ok()) iconv_close(cd_);
  }
  TCp949Decoder(const TCp949Decoder&) = delete;
  TCp949Decoder& operator=(const TCp949Decoder&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // One character of `len` bytes; false when it does not decode.
  bool Append(const char* bytes, size_t len, std::string& out) {
    if (!Ok()) return false;
    char in[2] = {bytes[0], len > 1 ? bytes[1] : '\0'};
    char buf[8];
    char* inPtr = in;
    size_t inLeft = len;
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    out.append(buf, sizeof buf - outLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

TVanTransactionKind VanTransactionKindOf(TVanOperation operation) {
  using O = TVanOperation;
  using K = TVanTransactionKind;
  switch (operation) {
    case O::voCreditApprove:
    case O::voCreditApproveSign:
      return K::CreditApproval;
    case O::voCreditVoid:
    case O::voCreditNetworkCancel:
      return K::CreditCancel;
    case O::voCashReceiptApprove:
      return K::CashReceiptApproval;
    case O::voCashReceiptVoid:
    case O::voCashReceiptNetworkCancel:
      return K::CashReceiptCancel;
    default:
      return K::None;
  }
}

TVanCapabilities VanLocalTerminalCapabilities() {
  TVanCapabilities caps;
  InitVanCapabilities(caps);
  caps.CanApprove = true;
  caps.CanVoid = true;
  caps.CanNetworkCancel = true;
  caps.CanApproveWithSignature = true;
  caps.CanIssueCashReceipt = true;
  caps.CanVoidCashReceipt = true;
  caps.CanCheckTerminal = true;
  return caps;
}

TVanApprovalResponse VanFailureResponse(const TVanApprovalRequest& request, TVanResultStatus status,
                                        const std::string& message) {
  return VanResponseFromResult(MakeVanResult(status, message), request.Operation);
}

std::string Cp949ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  TCp949Decoder decoder;
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Every byte from 0x81 on leads a pair; a lone or broken lead is replaced
    // and the byte after it is read again on its own.
    if (i + 1 < bytes.size() && decoder.Append(bytes.data() + i, 2, out)) {
      i += 2;
      continue;
    }
    out += kReplacement;
    ++i;
  }
  return out;
}

std::string VanPaymentMetaJson(const std::string& providerId, TVanOperation operation) {
  nlohmann::ordered_json meta;
  meta["provider"] = providerId;
  meta["operation"] = VanOperationToText(operation);
  return meta.dump();
}

}  // namespace varnel
