/*
 * Translates between payment requests and the Daou agent's fixed-width frames. FrameKindOf maps an
 * operation to its request type, reply type and layout, and BuildRequest uses that entry to pick
 * the credit or cash-receipt builder. Both builders start from CommonHead and differ in their
 * tails. In the other direction, ParseReply checks the reply type against the same entry before it
 * cuts out fields by byte offset. Nothing is kept between calls.
 */
#include "payments/DaouWireCodec.h"

#include "core/StrUtils.h"
#include "payments/VanLocalTerminal.h"

namespace varnel {

namespace {

// Reply offsets count from zero in the raw bytes, before any decoding.
constexpr int kReplyTypeOffset = 4;
constexpr int kCodeOffset = 22;
constexpr int kTransactionNoOffset = 56;
constexpr int kApprovalNoOffset = 68;
constexpr int kMessageOffset = 182;
constexpr int kMessageWidth = 67;
// The end of the approval number: 68 + 12 = 80. A reply this short can still be judged, though it
// has no message.
constexpr size_t kShortestReply = 80;

// Offsets 0 to 101, shared by both frame kinds.
std::string CommonHead(const std::string& type, const std::string& tid, const std::string& field32,
                       const TVanApprovalRequest& request, bool cancel) {
  // The order and widths of these fields are the format: 6 + 8 + 4 + 14 puts field32 at offset 32,
  // and the whole head comes to 102 bytes. Changing one width shifts everything after it.
  std::string frame;
  frame += TDaouWireCodec::PadField(type, 6);
  frame += TDaouWireCodec::PadField(tid, 8);
  frame += "0000";
  frame += TDaouWireCodec::PadField("0", 14);
  frame += TDaouWireCodec::PadField(field32, 2);
  frame += TDaouWireCodec::NumField(request.Amount, 12);
  frame += TDaouWireCodec::NumField(request.ExtraAmount, 12);
  frame += TDaouWireCodec::NumField(request.TaxAmount, 12);
  frame += TDaouWireCodec::NumField(0, 12);
  // An approval sends blanks here, so the frame keeps its length whether or not there is an
  // original transaction.
  frame += TDaouWireCodec::PadField(cancel ? request.OriginalApprovalDate : std::string(), 8);
  frame += TDaouWireCodec::PadField(cancel ? request.OriginalApprovalNo : std::string(), 12);
  return frame;
}

std::string CreditFrame(const std::string& type, const std::string& tid, const TVanApprovalRequest& request,
                        bool cancel) {
  std::string frame = CommonHead(type, tid, std::to_string(request.InstallmentMonths), request, cancel);
  // 102 + 42 gives the 144 bytes of kCreditFrameLength.
  frame += std::string(42, ' ');
  return frame;
}

std::string CashReceiptFrame(const std::string& type, const std::string& tid, const TVanApprovalRequest& request,
                             bool cancel) {
  std::string frame =
      CommonHead(type, tid, TDaouWireCodec::CashReceiptPurposeCode(request.CashReceiptPurpose), request, cancel);
  frame += "11";
  // 102 + 2 + 72 gives the 176 bytes of kCashReceiptFrameLength.
  frame += std::string(30 + 42, ' ');
  return frame;
}

}  // namespace

// Width counts bytes. " 12 " at width 4 becomes "12" and two spaces, and a longer value loses its
// tail, so the result is always exactly width bytes.
std::string TDaouWireCodec::PadField(std::string_view value, size_t width) {
  std::string text = TrimText(value);
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

// Numbers are left-aligned and filled with spaces, not zeros: 10000 at width 12 is "10000" and
// seven spaces. The longest result, "-2147483648", has 11 characters and so fits the 12-byte
// fields.
std::string TDaouWireCodec::NumField(int64_t value, size_t width) {
  // C++20 narrows modulo 2^32: the frame carries the low 32 bits.
  return PadField(std::to_string(static_cast<int32_t>(value)), width);
}

std::string TDaouWireCodec::CashReceiptPurposeCode(int32_t purpose) {
  if (purpose == 0) return "1";
  if (purpose == 1) return "2";
  return "3";
}

namespace {

struct TFrameKind {
  const char* RequestType;
  const char* ReplyType;
  bool CashReceipt;
  bool Cancel;
};

// Returns a pointer to static data that callers must not free, or null for an operation without a
// frame. The four named builders repeat these request types as literals, so a changed type must be
// changed in both places.
const TFrameKind* FrameKindOf(TVanOperation operation) {
  static const TFrameKind kCredit{"010010", "011010", false, false};
  static const TFrameKind kCreditCancel{"040010", "041010", false, true};
  static const TFrameKind kCashReceipt{"020040", "021040", true, false};
  static const TFrameKind kCashReceiptCancel{"042040", "043040", true, true};
  switch (VanTransactionKindOf(operation)) {
    case TVanTransactionKind::CreditApproval:
      return &kCredit;
    case TVanTransactionKind::CreditCancel:
      return &kCreditCancel;
    case TVanTransactionKind::CashReceiptApproval:
      return &kCashReceipt;
    case TVanTransactionKind::CashReceiptCancel:
      return &kCashReceiptCancel;
    default:
      return nullptr;
  }
}

}  // namespace

std::string TDaouWireCodec::RequestType(TVanOperation operation) {
  const TFrameKind* kind = FrameKindOf(operation);
  return kind ? kind->RequestType : std::string();
}

std::string TDaouWireCodec::ExpectedReplyType(TVanOperation operation) {
  const TFrameKind* kind = FrameKindOf(operation);
  return kind ? kind->ReplyType : std::string();
}

int TDaouWireCodec::ExpectedReplyLength(TVanOperation operation) {
  const TFrameKind* kind = FrameKindOf(operation);
  return kind && kind->CashReceipt ? kCashReceiptReplyLength : kCreditReplyLength;
}

std::string TDaouWireCodec::BuildCreditApproval(const std::string& tid, const TVanApprovalRequest& request) {
  return CreditFrame("010010", tid, request, false);
}

std::string TDaouWireCodec::BuildCreditCancel(const std::string& tid, const TVanApprovalRequest& request) {
  return CreditFrame("040010", tid, request, true);
}

std::string TDaouWireCodec::BuildCashReceiptApproval(const std::string& tid, const TVanApprovalRequest& request) {
  return CashReceiptFrame("020040", tid, request, false);
}

std::string TDaouWireCodec::BuildCashReceiptCancel(const std::string& tid, const TVanApprovalRequest& request) {
  return CashReceiptFrame("042040", tid, request, true);
}

std::string TDaouWireCodec::BuildRequest(const std::string& tid, const TVanApprovalRequest& request) {
  const TFrameKind* kind = FrameKindOf(request.Operation);
  if (!kind) return std::string();
  return kind->CashReceipt ? CashReceiptFrame(kind->RequestType, tid, request, kind->Cancel)
                           : CreditFrame(kind->RequestType, tid, request, kind->Cancel);
}

std::string TDaouWireCodec::ReplyField(const std::string& reply, int offset, int width) {
  // Negative values are refused before the casts, which would turn them into huge sizes. The
  // message needs 182 + 67 = 249 bytes, so a reply of 248 yields an empty text, not a partial one.
  if (offset < 0 || width < 0 || static_cast<size_t>(offset) + static_cast<size_t>(width) > reply.size())
    return std::string();
  // Cut at the byte offsets first: a decoded Korean text is shorter in
  // characters and longer in bytes than the field it came from.
  // Its padding goes as any text's ends do (NUL, CR, LF, blanks); a control
  // character left inside is the printable check's to refuse.
  return Cp949ToUtf8(TrimText(std::string_view(reply).substr(static_cast<size_t>(offset), static_cast<size_t>(width))));
}

// False has two forms: a short reply or one of the wrong type leaves all four texts empty, while a
// refusal still fills in whatever code and message the terminal gave.
bool TDaouWireCodec::ParseReply(const std::string& reply, TVanOperation operation, std::string& approvalNo,
                                std::string& transactionNo, std::string& code, std::string& message) {
  approvalNo.clear();
  transactionNo.clear();
  code.clear();
  message.clear();
  if (reply.size() < kShortestReply) return false;
  std::string expected = ExpectedReplyType(operation);
  // Keeps the answer to a different operation from being read as this one's. The length check
  // above guarantees that the compared bytes exist.
  if (expected.empty() || reply.compare(kReplyTypeOffset, 6, expected) != 0) return false;
  code = ReplyField(reply, kCodeOffset, 4);
  transactionNo = ReplyField(reply, kTransactionNoOffset, 12);
  approvalNo = ReplyField(reply, kApprovalNoOffset, 12);
  message = ReplyField(reply, kMessageOffset, kMessageWidth);
  if (SameTextAscii(code, "0000")) return true;
  return !IsBlank(approvalNo) && !IsBlank(transactionNo);
}

}  // namespace varnel
