#pragma once
// The first result of every web-order command, by store and request id
// (web_order_command_results). A row is never updated or deleted: the first
// result of a request id is the result, and a command fetched again is
// answered from it. UI thread; a save joins the caller's write.
#include <string>

namespace varnel {

struct TWebOrderLocalResult {
  bool Found = false;
  std::string Status;
  std::string ResultCode;
  std::string ResultJson;
};

class TWebOrderCommandResultRepository {
 public:
  static TWebOrderLocalResult FindResult(const std::string& storeId, const std::string& requestId);
  // Ignored when the request id already has a result.
  static void SaveResult(const std::string& storeId, const std::string& requestId, const std::string& resultJson,
                         const std::string& resultCode, const std::string& status);
};

}  // namespace varnel
