/*
 * Answers the sales screen's sub-terminal calls when there is no hub client behind them: the calls
 * fail at once, and the reason is a "not connected" sentence or a code. Output values are reset,
 * so the screen cannot go on with what an earlier call left in them. Kitchen work is still real
 * and goes to TLocalHubTableOrderService. SubTableLockErrorText and the THubTableKitchenService
 * methods are also defined in SalesHubSeams.cpp, so one program can link only one of the two
 * files.
 */
#include "screens/sales/SalesHubStandIns.h"

#include <utility>

#include "core/StrUtils.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"

namespace varnel {

// Split and dutch pay codes get the main terminal's lock text; any other code, blank included,
// reads as another terminal editing.
std::string SubTableLockErrorText(const std::string& code) {
  const std::string c = TrimText(code);
  if (SameTextAscii(c, "dutch_pay_active") || SameTextAscii(c, "split_in_progress"))
    return UiTextTableLockedByMain(c);
  return "다른 단말에서 편집 중입니다.";
}

// ---- the sub terminal's hub client (stand-in) ----

std::string TNoSubTableOrderClient::NotConnectedText() {
  return UiText("메인 포스에 연결되어 있지 않습니다.", "Not connected to the main POS.");
}

bool TNoSubTableOrderClient::AcquireEditLock(const TTableInfo&, std::string& error) {
  error = NotConnectedText();
  return false;
}

bool TNoSubTableOrderClient::RenewEditLock(const TTableInfo&, std::string& error) {
  error = NotConnectedText();
  return false;
}

bool TNoSubTableOrderClient::ReleaseEditLock(const TTableInfo& table, std::string& error) {
  // A blank table id is reported before the missing connection, and as a bare code instead of a
  // sentence, so callers can meet either form in error.
  error = IsBlank(table.TableId) ? "tableId_required" : NotConnectedText();
  return false;
}

// The cart is left as it was; only the message, revision and guest count are written.
bool TNoSubTableOrderClient::LoadOrderIntoCart(const std::string&, TCartService&, std::string& message,
                                                    int64_t& revision, int32_t& guestCount) {
  message = NotConnectedText();
  revision = 0;
  guestCount = 0;
  return false;
}

bool TNoSubTableOrderClient::SaveTableOrder(const TTableInfo&, int32_t, const TCartLineList&,
                                                 const TOrderDiscountState&, int64_t, TSubTableSaveResult& result) {
  // A fresh result leaves Status at 0 and OutcomeUnknown at false. That is the right answer here:
  // nothing was sent, so the main terminal cannot be holding this order.
  result = TSubTableSaveResult();
  result.Error = NotConnectedText();
  return false;
}

bool TNoSubTableOrderClient::FetchInterimBillSummary(const std::string&, int64_t& revision, std::string& tableName,
                                                     std::string& tableId, std::string& code,
                                                     std::vector<TTablePriorPaymentEntry>& priorPayments) {
  revision = 0;
  tableName.clear();
  tableId.clear();
  priorPayments.clear();
  code = "no_response";
  return false;
}

void TNoSubTableOrderClient::RequestInterimBillOnMain(const std::string&, const std::string&,
                                                      int32_t& printedSecondsAgo, std::string& code, bool, bool) {
  // The seconds have a meaning only with "already_printed"; zero keeps an old count from being
  // shown.
  printedSecondsAgo = 0;
  code = "no_response";
}

// ---- kitchen tickets of table orders (stand-in) ----

bool THubTableKitchenService::PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot& previous,
                                                       const std::string& tableId, std::string& error) {
  return TLocalHubTableOrderService::QueueKitchenPrintForTable(previous, tableId, error);
}

bool THubTableKitchenService::PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) {
  return TLocalHubTableOrderService::BuildTableOrderDraft(tableId, draft);
}

bool THubTableKitchenService::PrintKitchenVoid(const TOrderDraft& draft, const TActiveTableOrderSnapshot& snapshot,
                                               std::string& error) {
  return TLocalHubTableOrderService::PrintKitchenDelta(draft, snapshot, false, error);
}

void THubTableKitchenService::NotifyTablesChanged() { TLocalHubTableOrderService::NotifyTablesChanged(); }

}  // namespace varnel
