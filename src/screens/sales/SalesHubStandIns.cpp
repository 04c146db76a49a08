#include "screens/sales/SalesHubStandIns.h"

#include <mutex>
#include <utility>

#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

std::function<void()>& TablesChangedHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

std::string SubTableLockErrorText(const std::string& code) {
  const std::string c = TrimText(code);
  if (SameTextAscii(c, "dutch_pay_active") || SameTextAscii(c, "split_in_progress"))
    return UiTextTableLockedByMain(c);
  return "다른 단말에서 편집 중입니다.";
}

// ---- the sub terminal's hub client (stand-in) ----

std::string TSubTableOrderClientService::NotConnectedText() {
  return UiText("메인 포스에 연결되어 있지 않습니다.", "Not connected to the main POS.");
}

bool TSubTableOrderClientService::AcquireEditLock(const TTableInfo&, std::string& error) {
  error = NotConnectedText();
  return false;
}

bool TSubTableOrderClientService::RenewEditLock(const TTableInfo&, std::string& error) {
  error = NotConnectedText();
  return false;
}

bool TSubTableOrderClientService::ReleaseEditLock(const TTableInfo& table, std::string& error) {
  error = IsBlank(table.TableId) ? "tableId_required" : NotConnectedText();
  return false;
}

bool TSubTableOrderClientService::LoadOrderIntoCart(const std::string&, TCartService&, std::string& message,
                                                    int64_t& revision, int32_t& guestCount) {
  message = NotConnectedText();
  revision = 0;
  guestCount = 0;
  return false;
}

bool TSubTableOrderClientService::SaveTableOrder(const TTableInfo&, int32_t, const TCartLineList&,
                                                 const TOrderDiscountState&, int64_t, TSubTableSaveResult& result) {
  result = TSubTableSaveResult();
  result.Error = NotConnectedText();
  return false;
}

// ---- kitchen tickets of table orders (stand-in) ----

void TLocalHubTableOrderService::SetOnTablesChanged(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  TablesChangedHandler() = std::move(handler);
}

bool TLocalHubTableOrderService::PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot&, const std::string&,
                                                          std::string& error) {
  error.clear();
  return true;
}

bool TLocalHubTableOrderService::PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) {
  draft = TOrderDraft();
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().LoadActiveTableOrder(tableId, snapshot);
  if (!snapshot.Found) return false;
  draft.OrderId = snapshot.OrderId.empty() ? snapshot.TableOrderId : snapshot.OrderId;
  draft.OrderType = "table";
  draft.SalesChannel = "pos_table";
  draft.OrderDiscount = snapshot.OrderDiscount;
  return true;
}

bool TLocalHubTableOrderService::PrintKitchenVoid(const TOrderDraft&, const TActiveTableOrderSnapshot&,
                                                  std::string& error) {
  error.clear();
  return true;
}

void TLocalHubTableOrderService::NotifyTablesChanged() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = TablesChangedHandler();
  }
  if (handler) handler();
}

}  // namespace varnel
