/*
 * Looks up and saves command results in web_order_command_results under the pair of store id and
 * request id. Both methods trim the two ids, so a row saved under " r1 " is found again under
 * "r1". A save that meets an existing row changes nothing and does not report it, so a caller that
 * needs the result in force reads it back with FindResult.
 */
#include "weborders/orders/WebOrderCommandResultRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

TWebOrderLocalResult TWebOrderCommandResultRepository::FindResult(const std::string& storeId,
                                                                  const std::string& requestId) {
  TWebOrderLocalResult r;
  auto q = dmDatabase->NewQuery(
      "SELECT status, result_code, result_json FROM web_order_command_results WHERE store_id = :store_id AND "
      "request_id = :request_id");
  q->ParamByName("store_id").SetAsString(TrimText(storeId));
  q->ParamByName("request_id").SetAsString(TrimText(requestId));
  q->Open();
  // Without a row, Found stays false and the three texts stay empty, so callers test Found and not
  // the texts.
  if (!q->Eof()) {
    r.Found = true;
    r.Status = FieldText(*q, "status");
    r.ResultCode = FieldText(*q, "result_code");
    r.ResultJson = FieldText(*q, "result_json");
  }
  q->Close();
  return r;
}

void TWebOrderCommandResultRepository::SaveResult(const std::string& storeId, const std::string& requestId,
                                                  const std::string& resultJson, const std::string& resultCode,
                                                  const std::string& status) {
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "INSERT INTO web_order_command_results (store_id, request_id, status, result_code, result_json, created_at) "
        "VALUES (:store_id, :request_id, :status, :code, :json, :now) ON CONFLICT(store_id, request_id) DO NOTHING",
        [&](TSqlQuery& q) {
          q.ParamByName("store_id").SetAsString(TrimText(storeId));
          q.ParamByName("request_id").SetAsString(TrimText(requestId));
          q.ParamByName("status").SetAsString(TrimText(status));
          q.ParamByName("code").SetAsString(TrimText(resultCode));
          // Unlike the other texts, the JSON is bound untrimmed, so a repeated answer carries the
          // same text.
          q.ParamByName("json").SetAsString(resultJson);
          q.ParamByName("now").SetAsString(TAppClock::NowIso());
        });
  });
}

}  // namespace varnel
