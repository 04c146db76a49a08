/*
 * Writes one drawer opening to cash_drawer_events, inside DbWrite. The event type is fixed to
 * 'open' and the shift session is stored as NULL; the trigger source tells the kinds of opening
 * apart.
 */
#include "payments/CashDrawerEventRepository.h"

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"

namespace varnel {

void TCashDrawerEventRepository::Insert(const std::string& orderId, const std::string& terminalId,
                                        const std::string& reasonText, const std::string& triggerSource) {
  DbWrite([&] {
    // The clock is read once and bound to :now, which fills both occurred_at and created_at, so
    // the two times are equal.
    const std::string now = TAppClock::NowIso();
    auto q = dmDatabase->NewQuery(
        "INSERT INTO cash_drawer_events (cash_drawer_event_id, shift_session_id, terminal_id, order_id, event_type, "
        "trigger_source, reason_text, occurred_at, created_at) VALUES (:id, NULL, :terminal_id, :order_id, 'open', "
        ":trigger_source, :reason_text, :now, :now)");
    q->ParamByName("id").SetAsString(TAppId::NewId());
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("terminal_id"), terminalId);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("order_id"), orderId);
    // Stored as given, without the blank-to-NULL step used for the other texts.
    q->ParamByName("trigger_source").SetAsString(triggerSource);
    TAppDbUtils::SetParamTextOrNull(q->ParamByName("reason_text"), reasonText);
    q->ParamByName("now").SetAsString(now);
    q->ExecSQL();
  });
}

}  // namespace varnel
