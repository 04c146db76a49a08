#include "weborders/orders/WebOrderResultReport.h"

#include <nlohmann/json.hpp>

#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/server/HubJson.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/orders/WebOrderCommandResultRepository.h"

namespace varnel {

std::string TWebOrderResultReport::StoreId() {
  const std::string server = TrimText(TServerSessionService::GetServerStoreId());
  return server.empty() ? TStoreContextService::GetStoreId() : server;
}

std::string TWebOrderResultReport::Send(const TWebOrderCredentials& creds, const std::string& requestId,
                                        const std::string& resultJson, const char* logPrefix) {
  TWebOrderApiResult r;
  TWebOrderApiClient::PostCommandResult(creds.BaseUrl, creds.AuthToken, r, requestId, resultJson, creds.MainToken);
  if (r.Ok) return std::string();
  if (logPrefix) LogLine(logPrefix + r.ErrorMessage);
  if (SameTextAscii(r.ErrorMessage, "main_credential_invalid"))
    TWebOrderConsumerService::HandleMainCredentialRejected(creds);
  return r.ErrorMessage.empty() ? std::string("result_report_failed") : r.ErrorMessage;
}

bool TWebOrderResultReport::ReportGuestDecline(const std::string& requestId, const std::string& reason,
                                               std::string& errorText) {
  errorText.clear();
  const std::string storeId = StoreId();
  const std::string id = TrimText(requestId);
  // A request that already has a result keeps it: that result is what the guest is told.
  const TWebOrderLocalResult stored = TWebOrderCommandResultRepository::FindResult(storeId, id);
  std::string resultJson = stored.ResultJson;
  if (!stored.Found) {
    nlohmann::ordered_json decline{{"status", "rejected"}, {"code", "guest_order_declined"}};
    if (!IsBlank(reason)) decline["reason"] = TrimText(reason);
    resultJson = HubJsonDump(decline);
    TWebOrderCommandResultRepository::SaveResult(storeId, id, resultJson, "guest_order_declined", "rejected");
  }
  const std::string error = Send(TWebOrderCredentials::Capture(), id, resultJson, nullptr);
  if (!error.empty()) {
    errorText = error;
    LogLine("WebOrder: guest decline report failed: " + errorText);
  }
  return true;
}

}  // namespace varnel
