#include "payments/CashReceiptRepository.h"

#include "core/AppClock.h"
#include "core/Database.h"

namespace varnel {

int TCashReceiptRepository::MarkInProgressCheckRequired(const std::string& reason) {
  int64_t changed = 0;
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql("UPDATE cash_receipts SET status = 'CHECK_REQUIRED', result_message = :msg, ended_at = :now WHERE "
              "status = 'IN_PROGRESS'");
    q->ParamByName("msg").SetAsString(reason);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ExecSQL();
    changed = q->RowsAffected();
  });
  return static_cast<int>(changed);
}

}  // namespace varnel
