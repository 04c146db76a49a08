/*
 * Carries the sales screen's hub requests over to the services that perform them. On a sub
 * terminal, lock, load, save and interim-bill calls go to TSubTableOrderClientService, and the
 * menu take goes to TSubMenuCatalogTake; kitchen work goes to TLocalHubTableOrderService. The
 * classes hold no state of their own, so results travel back through return values, reference
 * parameters and callbacks. Saving and the menu take do more than forward: they turn the service's
 * answer into the form the screen expects.
 */
#include "screens/sales/SalesHubSeams.h"

#include <utility>

#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "hub/LocalHubApiClient.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/client/SubTableOrderClientService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/AppUiText.h"

namespace varnel {

// The code is trimmed first, so " split_in_progress " still selects the main terminal's text. An
// empty or unknown code falls through to the general sentence, so the cashier gets a message for
// it too.
std::string SubTableLockErrorText(const std::string& code) {
  const std::string c = TrimText(code);
  if (SameTextAscii(c, "dutch_pay_active") || SameTextAscii(c, "split_in_progress"))
    return UiTextTableLockedByMain(c);
  return "다른 단말에서 편집 중입니다.";
}

// ---- the sub terminal's hub client ----

bool THubSubTableOrderClient::AcquireEditLock(const TTableInfo& table, std::string& error) {
  return TSubTableOrderClientService::AcquireEditLock(table, error);
}

// The returned function does the renewal, and its own error parameter receives the message.
// Getting the function back therefore says nothing yet about whether the lock was extended.
std::function<bool(std::string& error)> THubSubTableOrderClient::RenewEditLockCall(const TTableInfo& table) {
  return TSubTableOrderClientService::RenewEditLockCall(table);
}

bool THubSubTableOrderClient::ReleaseEditLock(const TTableInfo& table, std::string& error) {
  return TSubTableOrderClientService::ReleaseEditLock(table, error);
}

bool THubSubTableOrderClient::LoadOrderIntoCart(const TTableInfo& table, TCartService& cart,
                                                std::string& message, int64_t& revision, int32_t& guestCount) {
  // The order id goes first and the table id last, apart from each other in the service's
  // parameter list. The service needs both to refuse an answer for another order or table.
  return TSubTableOrderClientService::LoadOrderIntoCart(table.TableOrderId, cart, message, revision, guestCount,
                                                        table.TableId);
}

bool THubSubTableOrderClient::SaveTableOrder(const TTableInfo& table, int32_t guestCount, const TCartLineList& lines,
                                             const TOrderDiscountState& orderDiscount, int64_t expectedRevision,
                                             TSubTableSaveResult& result) {
  // Clearing the result first keeps a code, status or revision of an earlier save from being read
  // as this one's. The known order id is then put back, because the service receives that field by
  // reference.
  result = TSubTableSaveResult{};
  result.TableOrderId = table.TableOrderId;
  std::string answer;
  const bool ok = TSubTableOrderClientService::SaveTableOrder(table, guestCount, answer, result.Error, result.Status,
                                                              result.TableOrderId, result.Revision, orderDiscount,
                                                              lines, expectedRevision);
  // Status 0 alone is not enough, so the error text must also be the client's no-answer text. A
  // 409 is an answer: the outcome is then known and this stays false.
  result.OutcomeUnknown = !ok && result.Status == 0 && TLocalHubApiClient::IsNoAnswerText(result.Error);
  nlohmann::json refusal;
  std::string ignored;
  // The refusal code is an extra, so a body that is not JSON, not an object or lacks a string
  // "err" just leaves Code empty. For example, a failed save answering {"err":" menu_changed "}
  // gives Code "menu_changed". The parser's complaint goes to ignored, so that result.Error keeps
  // the service's message.
  if (!ok && TryParseJsonInput(answer, refusal, ignored) && refusal.is_object())
    if (auto err = refusal.find("err"); err != refusal.end() && err->is_string())
      result.Code = TrimText(err->get<std::string>());
  return ok;
}

// The callback is moved into the handler, which keeps it alive until the take ends. An empty
// callback is accepted and skipped. Any outcome but Failed is reported as taken, and the error
// text is passed along in both cases.
bool THubSubTableOrderClient::TakeMainCatalog(bool force, TCatalogTakeDone onDone) {
  return TSubMenuCatalogTake::Start(force, [onDone = std::move(onDone)](const TSubCatalogTakeResult& r) {
    if (onDone) onDone(r.Outcome != TSubCatalogTakeResult::TOutcome::Failed, r.Error);
  });
}

bool THubSubTableOrderClient::FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision,
                                                      std::string& tableName, std::string& tableId, std::string& code,
                                                      std::vector<TTablePriorPaymentEntry>& priorPayments) {
  return TSubTableOrderClientService::FetchInterimBillSummary(tableOrderId, revision, tableName, tableId, code,
                                                              priorPayments);
}

// Nothing is returned, so the caller must read code to learn how the request ended.
void THubSubTableOrderClient::RequestInterimBillOnMain(const std::string& tableOrderId, const std::string& requestId,
                                                       int32_t& printedSecondsAgo, std::string& code, bool force,
                                                       bool localAttemptFailed) {
  TSubTableOrderClientService::RequestInterimBillOnMain(tableOrderId, requestId, printedSecondsAgo, code, force,
                                                        localAttemptFailed);
}

// ---- kitchen tickets of table orders ----

bool THubTableKitchenService::PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot& previous,
                                                       const std::string& tableId, std::string& error) {
  return TLocalHubTableOrderService::QueueKitchenPrintForTable(previous, tableId, error);
}

// PrintKitchenVoid needs the draft filled here, so this call comes first, while the order is still
// the table's active one.
bool THubTableKitchenService::PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) {
  return TLocalHubTableOrderService::BuildTableOrderDraft(tableId, draft);
}

bool THubTableKitchenService::PrintKitchenVoid(const TOrderDraft& draft, const TActiveTableOrderSnapshot& snapshot,
                                               std::string& error) {
  return TLocalHubTableOrderService::PrintKitchenDelta(draft, snapshot, true, error);
}

void THubTableKitchenService::NotifyTablesChanged() { TLocalHubTableOrderService::NotifyTablesChanged(); }

}  // namespace varnel
