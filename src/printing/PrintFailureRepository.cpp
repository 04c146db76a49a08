#include "printing/PrintFailureRepository.h"

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

void TPrintFailureRepository::Insert(const std::string& jobKind, const std::string& refId,
                                     const std::string& printerId, const std::string& printerName,
                                     const std::string& routeCode, const std::string& errorMessage,
                                     const TPrintBytes& payload) {
  const std::string kind = TrimText(jobKind);
  if (kind.empty()) return;
  const std::string payloadB64 =
      payload.empty() ? std::string()
                      : Base64Encode(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "INSERT INTO print_failures (  failure_id, job_kind, ref_id, printer_id, printer_name, route_code,   "
        "error_message, payload_b64, status, created_at, resolved_at) VALUES (  :failure_id, :job_kind, :ref_id, "
        ":printer_id, :printer_name, :route_code,   :error_message, :payload_b64, 'failed', :created_at, '')",
        [&](TSqlQuery& q) {
          q.ParamByName("failure_id").SetAsString(TAppId::NewId());
          q.ParamByName("job_kind").SetAsString(kind);
          q.ParamByName("ref_id").SetAsString(TrimText(refId));
          q.ParamByName("printer_id").SetAsString(TrimText(printerId));
          q.ParamByName("printer_name").SetAsString(TrimText(printerName));
          q.ParamByName("route_code").SetAsString(TrimText(routeCode));
          q.ParamByName("error_message").SetAsString(TrimText(errorMessage));
          q.ParamByName("payload_b64").SetAsString(payloadB64);
          q.ParamByName("created_at").SetAsString(TAppClock::NowIso());
        });
  });
}

void TPrintFailureRepository::ListFailed(int limit, std::vector<TPrintFailureRecord>& records) {
  records.clear();
  auto q = dmDatabase->NewQuery(
      "SELECT failure_id, job_kind, ref_id, printer_id, printer_name, route_code,        error_message, "
      "payload_b64, status, created_at, resolved_at FROM print_failures WHERE status = 'failed' ORDER BY "
      "created_at DESC LIMIT :limit");
  q->ParamByName("limit").SetAsInteger(limit < 1 ? 100 : limit);
  for (q->Open(); !q->Eof(); q->Next()) {
    TPrintFailureRecord r;
    r.failure_id = FieldText(*q, "failure_id");
    r.job_kind = FieldText(*q, "job_kind");
    r.ref_id = FieldText(*q, "ref_id");
    r.printer_id = FieldText(*q, "printer_id");
    r.printer_name = FieldText(*q, "printer_name");
    r.route_code = FieldText(*q, "route_code");
    r.error_message = FieldText(*q, "error_message");
    r.payload_b64 = FieldText(*q, "payload_b64");
    r.status = FieldText(*q, "status");
    r.created_at = FieldText(*q, "created_at");
    r.resolved_at = FieldText(*q, "resolved_at");
    records.push_back(std::move(r));
  }
  q->Close();
}

void TPrintFailureRepository::SetStatus(const std::string& failureId, const std::string& status) {
  if (IsBlank(failureId)) return;
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "UPDATE print_failures SET status = :status, resolved_at = :now WHERE failure_id = :failure_id",
        [&](TSqlQuery& q) {
          q.ParamByName("status").SetAsString(status);
          q.ParamByName("now").SetAsString(TAppClock::NowIso());
          q.ParamByName("failure_id").SetAsString(failureId);
        });
  });
}

void TPrintFailureRepository::DismissAll() {
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "UPDATE print_failures SET status = 'dismissed', resolved_at = :now WHERE status = 'failed'",
        [&](TSqlQuery& q) { q.ParamByName("now").SetAsString(TAppClock::NowIso()); });
  });
}

}  // namespace varnel
