#pragma once
// The Daou agent's fixed-width frames: building the request of an operation
// and reading the result fields of the reply. Frames are bytes held in a
// std::string, one byte per character, without separators or terminator.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/VanTypes.h"

namespace varnel {

class TDaouWireCodec {
 public:
  static constexpr size_t kCreditFrameLength = 144;
  static constexpr size_t kCashReceiptFrameLength = 176;
  static constexpr int kCreditReplyLength = 1305;
  static constexpr int kCashReceiptReplyLength = 1310;

  // The frame of the request's operation; empty for an operation without one.
  static std::string BuildRequest(const std::string& tid, const TVanApprovalRequest& request);
  static std::string BuildCreditApproval(const std::string& tid, const TVanApprovalRequest& request);
  static std::string BuildCreditCancel(const std::string& tid, const TVanApprovalRequest& request);
  static std::string BuildCashReceiptApproval(const std::string& tid, const TVanApprovalRequest& request);
  static std::string BuildCashReceiptCancel(const std::string& tid, const TVanApprovalRequest& request);

  // "010010" and so on; empty for an operation without a frame.
  static std::string RequestType(TVanOperation operation);
  static std::string ExpectedReplyType(TVanOperation operation);
  // 1310 for the cash-receipt operations, 1305 for every other.
  static int ExpectedReplyLength(TVanOperation operation);

  // True for an approval: code "0000" (any case), or any code with both
  // numbers filled. Texts are UTF-8.
  static bool ParseReply(const std::string& reply, TVanOperation operation, std::string& approvalNo,
                         std::string& transactionNo, std::string& code, std::string& message);
  // The field trimmed and decoded from CP949; empty when it does not lie
  // wholly inside the reply.
  static std::string ReplyField(const std::string& reply, int offset, int width);

  // Trimmed, cut to width bytes, filled with spaces on the right.
  static std::string PadField(std::string_view value, size_t width);
  // The low 32 bits as a signed decimal, as a text field.
  static std::string NumField(int64_t value, size_t width);
  // "1" income deduction (0), "2" expense proof (1), "3" every other value.
  static std::string CashReceiptPurposeCode(int32_t purpose);
};

}  // namespace varnel
