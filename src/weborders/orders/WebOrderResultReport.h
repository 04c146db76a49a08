#pragma once
// What the command loop and the guest queue share about a command's result:
// the store its results are kept under, sending one to the back office, and
// a staff member's decline of a guest order, stored and sent like any other
// result. Both depend on this piece, not on each other. UI thread, except
// Send, which touches no database state.
#include <string>

#include "weborders/WebOrderServices.h"

namespace varnel {

class TWebOrderResultReport {
 public:
  // The signed-in back-office store, else the local store.
  static std::string StoreId();
  // Sends one result; "main_credential_invalid" goes to the gate. Empty on
  // success, else the error ("result_report_failed" when the answer named
  // none). logPrefix, when given, starts the log line of a failure.
  static std::string Send(const TWebOrderCredentials& creds, const std::string& requestId,
                          const std::string& resultJson, const char* logPrefix);
  // The decline is stored and sent, or, when the request already has a
  // result, that result is sent instead. Always true; errorText is set when
  // the report failed.
  static bool ReportGuestDecline(const std::string& requestId, const std::string& reason, std::string& errorText);
};

}  // namespace varnel
