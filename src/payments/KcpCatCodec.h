#pragma once
// The KCP library's field names and values: which codes open the
// transaction of an operation, which request fields it gets in which order,
// and which result fields are read back.
#include <string>

#include "data/VanTypes.h"

namespace varnel {

class TKcpCatDll;

class TKcpCatCodec {
 public:
  // "0100" approvals, "0420" voids and cancels; empty for other operations.
  static std::string TxCode(TVanOperation operation);
  // "E00002" card, "E00005" cash receipt; empty for other operations.
  static std::string TransCode(TVanOperation operation);
  // "LAN" when connection value 1 holds a dot (an address), else "3".
  static std::string CommType(const TVanTerminalConfig& config);
  // yyyymmdd becomes yymmdd; longer texts keep their first 6 characters.
  static std::string NormalizeOrigDate(const std::string& text);

  // Sets the operation's fields in order; the first refused one stops with
  // "KcpCatSetData(<field>) failed.".
  static bool WriteRequest(const TVanApprovalRequest& request, const TVanTerminalConfig& config, TKcpCatDll& dll,
                           std::string& message);
  // True for response code "0000"; otherwise message holds the message lines.
  static bool ReadResult(TKcpCatDll& dll, const std::string& transCode, std::string& approvalNo,
                         std::string& transactionNo, std::string& responseCode, std::string& message);
};

}  // namespace varnel
