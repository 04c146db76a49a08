// How the sales screen is entered (counter, table, held sale, stored order)
// and what it does for a table: the edit lock on the hub with its 15-second
// renewal, the table header bar with its guest-count and staff prompts,
// revision conflicts, saving the cart into the table order under its
// revision with the kitchen tickets that follow, cancelling the order with
// its kitchen void slip, and leaving the table.
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/EmployeeRepository.h"
#include "data/SuspendedSaleRepository.h"
#include "data/SuspendedSaleTransactionScope.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "sales/CartService.h"
#include "sales/SuspendedSaleGuardService.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/flow/SalesFlowService.h"
#include "sales/flow/SuspendedSaleService.h"
#include "screens/sales/SalesHubSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untEmployeeSelectPrompt.h"
#include "screens/sales/untSalesMain.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "tables/screens/untTableOrderHelp.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel {

namespace {

// Milliseconds, used as the interval of a repeating timer. The first renewal therefore comes a
// full interval after the lock was taken, and taking a new lock restarts the count.
constexpr int kEditLockRenewMs = 15000;
// Serves twice in PromptGuestCount: as the upper limit of the accepted count, and as the value
// kept for input too long to be worth parsing.
constexpr int kMaxGuestCount = 999;

std::string LockRefusedText() { return "다른 단말에서 편집 중입니다."; }

std::string DiscardTableInputText() {
  return UiText("입력을 취소하고 테이블로 돌아갈까요?\r\n저장된 주문은 유지됩니다.",
                "Discard input and return to tables?\r\nSaved items will be kept.");
}

std::string AlreadyPaidText() {
  return UiText("결제한 주문입니다. 판매 내역에서 환불하세요.",
                "This order already has a payment. Refund it in Sales History.");
}

std::string KitchenAfterSaveText() {
  return UiText("주문이 저장되었습니다. 주방 주문서 인쇄에 실패했습니다. [주문] 탭의 [주문서]로 다시 인쇄하세요.",
                "The order is saved. The kitchen slip did not print. Print it again with [Order Sheet] in the "
                "Orders tab.");
}

std::string KitchenSlipFailedText() {
  return UiText("주방 주문서 인쇄에 실패했습니다.\r\n주방 프린터 연결을 확인하세요.",
                "Kitchen slip printing failed.\r\nCheck the kitchen printer connection.");
}

std::string ProcessingErrorText(const std::string& detail) {
  return UiTextFormat("결제 처리 오류: %s", "Payment processing error: %s", {detail});
}

// A sub's order the main did not save: the cart stays on this screen, to be
// sent again; the hub's own words follow.
std::string SubOrderNotSavedText(const TSubTableSaveResult& result) {
  // The main did nothing with it: its words, then what the cashier does.
  const std::string said = TrimText(result.Error);
  if (result.Code == "hub_stopping")
    return said + " " +
           UiText("주문은 이 POS에 그대로 있습니다. 메인 POS가 다시 켜지면 [주문 완료]를 다시 누르세요.",
                  "The order is kept on this POS. Once the main POS is running again, tap [Complete Order] again.");
  if (result.Code == "hub_busy" || result.Code == "request_key_reused")
    return said + " " +
           UiText("주문은 이 POS에 그대로 있습니다. 잠시 후 [주문 완료]를 다시 누르세요.",
                  "The order is kept on this POS. Tap [Complete Order] again in a moment.");
  std::string text;
  // The order of these tests matters. An unknown outcome is told first, whatever the status says,
  // because sending again could double the order. After it, a nonzero status means the main
  // answered and refused, and status 0 means the order did not get there, so only that last text
  // asks for a plain retry.
  if (result.OutcomeUnknown)
    text = UiText("메인 POS가 응답하지 않아 주문이 전달됐는지 알 수 없습니다. 주문은 이 POS에 그대로 있습니다. 다시 "
                  "보내기 전에 메인 POS에서 테이블을 확인하세요.",
                  "The main POS did not answer, so it is not known whether it got the order. The order is kept on "
                  "this POS. Check the table on the main POS before sending it again.");
  else if (result.Status != 0)
    text = UiText("메인 POS가 주문을 받지 않았습니다. 주문은 이 POS에 그대로 있습니다.",
                  "The main POS did not take the order. The order is kept on this POS.");
  else
    text = UiText("주문을 메인 POS로 보내지 못했습니다. 주문은 이 POS에 그대로 있습니다. 메인 POS 연결을 확인한 뒤 "
                  "[주문 완료]를 다시 누르세요.",
                  "The order was not sent to the main POS. It is kept on this POS. Check the connection to the main "
                  "POS, then tap [Complete Order] again.");
  const std::string detail = TrimText(result.Error);
  return detail.empty() ? text : text + "\r\n\r\n" + detail;
}

// Recognises a conflict from the words of an exception that is not an ETableOrderRevisionConflict.
// The Korean phrases are the ones RevisionConflictText uses, so rewording that text, or the
// message of whoever throws, makes CompleteOrder show a processing error instead of reloading the
// order.
bool IsConflictMessage(const std::string& text) {
  return text.find("다른 단말") != std::string::npos || text.find("웹 오더에서 먼저") != std::string::npos;
}

// Hover and pressed take the base colour, so a chip does not change under the finger until a theme
// restyles it. The hand flag sets only the cursor; the click itself is wired by the caller. The
// parent widget owns the chip.
TAppTileButton* NewChip(QWidget* parent, const char* name, TColor base, TColor text, TColor border, bool hand) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->SetBaseColor(base);
  b->SetHoverColor(base);
  b->SetPressedColor(base);
  b->SetTextColor(text);
  b->SetBorderColor(border);
  b->SetCornerRadius(8);
  b->setFont(MakeUiFont(8, true));
  if (hand) b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

void TfrmSalesMain::SetSubTableOrderClient(std::shared_ptr<ISubTableOrderClientService> client) {
  // Passing null puts the hub client back, so FSubTableClient holds an object after this call and
  // the sub paths below use it without a null test.
  FSubTableClient = client ? std::move(client) : std::make_shared<THubSubTableOrderClient>();
}

void TfrmSalesMain::SetTableKitchenService(std::shared_ptr<ITableKitchenService> kitchen) {
  FTableKitchen = kitchen ? std::move(kitchen) : std::make_shared<THubTableKitchenService>();
}

// ---- entering the screen ----

void TfrmSalesMain::OpenWithContext(const TSalesEntryContext& context) {
  const uint64_t start = GetTickCount64();
  ApplySalesKeypadSetting();
  FEntryContext = context;
  FTableEntryTick = 0;
  // Cleared before loading, because LoadOrderForContext sets it when a required guest count or the
  // staff choice is refused. After this method returns, the flag tells whether the entry was given
  // up.
  FEntryCancelled = false;
  LoadOrderForContext();
  LogElapsed("[SalesPerf] OpenWithContext.ApplyEntryContext", start);
}

void TfrmSalesMain::LoadOrderForContext() {
  // Worked on as a copy. The table-closed handler called on some paths may open the screen again,
  // and that replaces FEntryContext while this method is still running.
  const TSalesEntryContext context = FEntryContext;
  auto clearTable = [this] {
    FTableEntryActive = false;
    FTable = TTableInfo();
  };
  auto leaveTable = [this] {
    if (FOnTableEntryClosed) FOnTableEntryClosed(this);
  };
  auto refreshAll = [this] {
    UpdateModeCaptions();
    RefreshOrderItems();
    RefreshTotals();
    RefreshTableHeader();
    RelayoutScreen();
  };

  // A stored order is opened for viewing: no table is active and no edit lock is held.
  // FOrderViewMode stays set until another entry clears it, and CancelButtonClick uses it to close
  // the view without asking anything. A failed load warns and leaves the new, empty sale on the
  // screen.
  if (context.Kind == kSalesEntryOrderReview) {
    ReleaseHeldEditLock();
    clearTable();
    StartNewSale();
    FOrderViewMode = true;
    if (!FSalesFlow->LoadOrderIntoSale(context.OrderId, context.IsTableOrder))
      ShowSalesWarning(UiText("주문을 불러오지 못했습니다.", "Failed to load the order."));
    UpdateMemberButton();
    refreshAll();
    return;
  }
  if (context.Kind == kSalesEntryHeldOrder) {
    ReleaseHeldEditLock();
    clearTable();
    FOrderViewMode = false;
    // A held sale is restored only into an empty cart. With lines present the cashier is warned
    // and the current cart stays as it is, which is why this path does not start a new sale first.
    if (FSalesFlow->Cart->GetLineCount() > 0) {
      ShowSalesWarning(UiText("현재 주문이 있습니다. 먼저 보류한 뒤 불러오세요.",
                              "There is a current order. Hold it before loading another order."));
    } else {
      TRestoreSaleResult result;
      try {
        EnsureHeldSaleService();
        FHeldSaleService->RestoreHeldSale(context.HeldSaleId, result);
      } catch (const std::exception& e) {
        // A thrown error is turned into an ordinary failed result, so it ends in the same warning
        // as a restore that was refused, and the details go to the log only.
        result.Success = false;
        LogLine("SalesMain: held sale service failed: " + std::string(e.what()));
      }
      if (result.Success) {
        for (const TSuspendedSaleNotice& notice : result.Notices) {
          if (notice.Kind == kSuspendedSaleNoticeCouponUnusable)
            ShowSalesNotice(UiText("사용할 수 없는 쿠폰을 제외하고 주문을 불러왔습니다. 변경된 금액을 확인하세요.",
                                   "Order loaded without the unavailable coupon. Check the updated total."));
          else if (notice.Kind == kSuspendedSaleNoticeStockShortage)
            ShowSalesWarning(UiText("남은 수량이 부족한 품목이 있습니다. 결제 전에 품목과 수량을 확인하세요.",
                                    "Some items have insufficient quantity. Check the items and quantities "
                                    "before payment."));
        }
      } else {
        ShowSalesWarning(UiText("주문을 불러오지 못했습니다. 목록을 새로고침한 뒤 다시 시도하세요.",
                                "Could not load the held order. Refresh the list and try again."));
      }
    }
    UpdateMemberButton();
    refreshAll();
    return;
  }

  // The lock names the table it was taken for: it goes back before the new
  // entry replaces the table's fields, else the hub keeps it.
  ReleaseHeldEditLock();
  FOrderViewMode = false;
  const bool table = context.Kind == kSalesEntryTable;
  const bool sub = IsSubPos();
  if (table) {
    FTable = TTableInfo();
    FTable.TableId = context.TableId;
    FTable.TableName = context.TableName;
    FTable.GuestCount = context.GuestCount;
    FTable.HasActiveOrder = context.HasExistingOrder;
    FTable.TableOrderId = context.OrderId;
    // No revision is known yet. It stays 0 for a table without an order and is replaced below once
    // an existing order has been loaded.
    FTable.Revision = 0;
    FTableEntryActive = true;
    // Only a table without an order asks for its guests; an existing order brings its own count.
    // The prompt starts at 1 or more, even when the context says 0. If it is cancelled, an
    // optional count leaves the context's number in place, while a required one gives up the whole
    // entry.
    if (!FTable.HasActiveOrder && TStoreContextService::IsGuestCountPromptEnabled()) {
      const bool required = TStoreContextService::IsGuestCountRequired();
      int32_t count = std::max<int32_t>(context.GuestCount, 1);
      if (PromptGuestCount(count, required)) {
        FTable.GuestCount = count;
      } else if (required) {
        FEntryCancelled = true;
        clearTable();
        leaveTable();
        return;
      }
    }
  } else {
    clearTable();
  }
  // Asked before StartNewSale, so an entry refused here has not yet replaced the cart.
  // FEntryCancelled tells the caller, and for a table the closed handler runs as well.
  if (!EnsureSaleEmployee()) {
    FEntryCancelled = true;
    if (table) {
      clearTable();
      leaveTable();
    }
    return;
  }
  StartNewSale();

  std::string lockError;
  // Shared by both lock attempts. The table is cleared and the cart emptied before the closed
  // handler runs, so whatever the handler opens next finds no active table here.
  auto lockRefused = [&] {
    ShowSalesWarning(lockError.empty() ? LockRefusedText() : lockError);
    ReleaseHeldEditLock();
    clearTable();
    StartNewSale();
    UpdateModeCaptions();
    leaveTable();
  };
  // A sub takes the lock before it fetches anything, so an order it may not edit is not loaded.
  // The main terminal does it the other way round, further down: restoring the order may fill in a
  // blank TableOrderId, and the lock is taken with that id.
  if (sub && table && !AcquireTableEditLock(lockError)) {
    lockRefused();
    return;
  }
  if (table && FTable.HasActiveOrder) {
    if (sub) {
      // A sub can ask the main for an order only by its id. Without one the entry ends here,
      // giving back the lock just taken.
      if (IsBlank(FTable.TableOrderId)) {
        ShowSalesWarning(UiText("테이블 주문 ID가 없습니다. 테이블 목록을 새로고침하세요.",
                                "Table order ID is missing. Refresh the table list."));
        LeaveTableEntry();
        return;
      }
      std::string message;
      int64_t revision = 0;
      int32_t guests = 0;
      if (!FSubTableClient->LoadOrderIntoCart(FTable, *FSalesFlow->Cart, message, revision, guests)) {
        ShowSalesWarning(message);
        LeaveTableEntry();
        return;
      }
      // The revision is kept in two places, the table's fields and the sales flow. Saves pass the
      // flow's ExpectedTableOrderRevision, so both must be set together after each load or save.
      FTable.Revision = revision;
      FTable.GuestCount = guests;
      FSalesFlow->ExpectedTableOrderRevision = revision;
    } else {
      int32_t guests = 0;
      if (FSalesFlow->RestoreActiveTableOrder(FTable.TableId, guests)) FTable.GuestCount = guests;
      FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
      // The context may say that the table has an order without naming it. The id is looked up
      // here so that the lock below covers the order as well as the table.
      if (IsBlank(FTable.TableOrderId)) FSalesFlow->GetActiveTableOrderId(FTable.TableId, FTable.TableOrderId);
    }
  }
  if (!sub && table) {
    if (!AcquireTableEditLock(lockError)) {
      lockRefused();
      return;
    }
  } else if (!table) {
    ReleaseHeldEditLock();
  }
  // Runs before the signature is taken: the coupon check can change the cart and save it under a
  // new revision, and the signature has to describe the cart after that.
  if (table && FTable.HasActiveOrder) RecheckTableCoupon();
  RememberSavedCartSignature();
  UpdateMemberButton();
  refreshAll();
}

// Builds the service and its helpers on first use and keeps them for the life of the screen, with
// the store and terminal ids of that moment. The repository and the service get the same
// transaction scope, so their work can share one transaction. The flow's terminal id is preferred;
// the settings supply one when it is blank.
void TfrmSalesMain::EnsureHeldSaleService() {
  if (FHeldSaleService) return;
  const std::string storeId = TStoreContextService::GetStoreId();
  const std::string terminalId =
      IsBlank(FSalesFlow->TerminalId) ? TMultiPosSettingsService::GetTerminalId() : FSalesFlow->TerminalId;
  ISuspendedSaleTransactionScopeRef scope = TSuspendedSaleTransactionScope::Create();
  auto repository = std::make_shared<TSuspendedSaleRepository>(scope);
  auto reader = std::make_shared<TSuspendedSaleLedgerReader>(storeId);
  auto guard = std::make_shared<TSuspendedSaleGuardService>(reader);
  FHeldSaleService =
      std::make_unique<TSuspendedSaleService>(scope, terminalId, storeId, FSalesFlow.get(), guard, repository);
}

// ---- the edit lock ----

bool TfrmSalesMain::AcquireTableEditLock(std::string& errorText) {
  errorText.clear();
  ReleaseHeldEditLock();
  if (!FTableEntryActive) return true;
  if (IsSubPos()) {
    if (!FSubTableClient->AcquireEditLock(FTable, errorText)) return false;
  } else {
    nlohmann::ordered_json answer;
    int status = 0;
    if (!TLocalHubEditLockService::AcquireTableLocks(FTable.TableId, FTable.TableOrderId,
                                                     TMultiPosSettingsService::GetTerminalId(),
                                                     TMultiPosSettingsService::GetTerminalDisplayName(), answer,
                                                     status)) {
      // Status 409 means that another terminal has the table. The owner's name is read only if the
      // answer is an object holding it as a string, so a differently shaped answer gives an empty
      // owner rather than an exception. Any other refusal falls through to the general text.
      if (status == 409) {
        std::string owner;
        if (answer.is_object() && answer.contains("ownerTerminalName") && answer["ownerTerminalName"].is_string())
          owner = answer["ownerTerminalName"].get<std::string>();
        errorText = "다른 단말에서 편집 중입니다: " + UiTextTerminalName(owner);
      }
      if (errorText.empty()) errorText = "테이블 편집 잠금을 얻지 못했습니다.";
      return false;
    }
  }
  FEditLockHeld = true;
  StartEditLockRenewTimer();
  return true;
}

// Must run while FTable still holds the ids the lock was taken with, so callers release first and
// clear the table afterwards. Calling it without a lock does nothing, which lets every path call
// it freely.
void TfrmSalesMain::ReleaseHeldEditLock() {
  if (!FEditLockHeld) return;
  // Renewal ends before the lock is given back. On the main terminal a renewal is simply another
  // acquire, so a tick after the release would take the lock again for a table nobody is editing.
  StopEditLockRenewTimer();
  FEditLockRenewal.Drop();
  if (IsSubPos()) {
    // Nothing waits on it: a lock the main did not confirm ends when it expires.
    std::string error;
    if (!FSubTableClient->ReleaseEditLock(FTable, error))
      LogLine("SalesMain: the table's edit lock was not given back: " + error);
  } else {
    nlohmann::ordered_json answer;
    int status = 0;
    TLocalHubEditLockService::ReleaseTableLocks(FTable.TableId, FTable.TableOrderId,
                                                TMultiPosSettingsService::GetTerminalId(), answer, status);
  }
  // Cleared even when the release failed. The screen does not try again, and the next entry starts
  // as if no lock were held.
  FEditLockHeld = false;
}

void TfrmSalesMain::StartEditLockRenewTimer() {
  // The timer is made once, as a child of the screen, and then reused. Starting a timer that
  // already runs begins its interval anew.
  if (!FEditLockRenewTimer) {
    FEditLockRenewTimer = new QTimer(this);
    FEditLockRenewTimer->setInterval(kEditLockRenewMs);
    connect(FEditLockRenewTimer, &QTimer::timeout, this, [this] { EditLockRenewTick(); });
  }
  if (FEditLockHeld) FEditLockRenewTimer->start();
}

void TfrmSalesMain::StopEditLockRenewTimer() {
  if (FEditLockRenewTimer) FEditLockRenewTimer->stop();
}

void TfrmSalesMain::EditLockRenewTick() {
  if (!FEditLockHeld) {
    StopEditLockRenewTimer();
    return;
  }
  // A screen the user has left keeps no lock.
  if (!isVisible()) {
    // Leaving by this route ends the lock but keeps the table and the cart. The timer stops with
    // the release, so this happens at most once for each lock.
    DeactivateTableEditLock();
    return;
  }
  if (IsSubPos()) {
    // The main terminal's hub is asked on a worker: a slow or silent main
    // never holds the cashier's taps. A failure is only logged; the lock
    // stays marked as held. A newer renewal supersedes one still out.
    FEditLockRenewal.Start(
        [call = FSubTableClient->RenewEditLockCall(FTable)] {
          TEditLockRenewAnswer a;
          a.Ok = call(a.Error);
          return a;
        },
        [](TEditLockRenewAnswer& a) {
          if (!a.Ok) LogLine("SalesMain edit-lock renew failed: " + a.Error);
        });
    return;
  }
  // On the main terminal the lock is renewed by acquiring it again under the same terminal id.
  // Neither the return value nor the status is looked at, so a refused renewal changes nothing on
  // this screen.
  nlohmann::ordered_json answer;
  int status = 0;
  TLocalHubEditLockService::AcquireTableLocks(FTable.TableId, FTable.TableOrderId,
                                              TMultiPosSettingsService::GetTerminalId(),
                                              TMultiPosSettingsService::GetTerminalDisplayName(), answer, status);
}

// Gives up the lock without closing the table: FTable, the cart and FTableEntryActive stay. On the
// main terminal split payment is left first, and the table boards are told once the lock is gone,
// so that a refreshed board no longer finds it. Each step is timed in the log.
void TfrmSalesMain::DeactivateTableEditLock() {
  if (!FEditLockHeld) return;
  const uint64_t start = GetTickCount64();
  const bool sub = IsSubPos();
  LogLine("SalesMain.DeactivateTableEditLock: begin");
  uint64_t step = GetTickCount64();
  if (!sub) {
    ExitDutchPayMode();
    LogElapsed("SalesMain.DeactivateTableEditLock: ExitDutchPayMode", step);
  }
  step = GetTickCount64();
  ReleaseHeldEditLock();
  LogElapsed("SalesMain.DeactivateTableEditLock: ReleaseHeldEditLock", step);
  if (!sub) {
    step = GetTickCount64();
    FTableKitchen->NotifyTablesChanged();
    LogElapsed("SalesMain.DeactivateTableEditLock: QueueTableBoardRefresh", step);
  }
  LogElapsed("SalesMain.DeactivateTableEditLock: done", start);
}

// Used when an entry fails after the table was set up. Unlike CloseTableAndReturn it reports no
// changed sale and does not open the counter when nobody handles the closing. The lock goes first,
// because its release needs the ids that the next lines clear.
void TfrmSalesMain::LeaveTableEntry() {
  ReleaseHeldEditLock();
  FTableEntryActive = false;
  FTable = TTableInfo();
  StartNewSale();
  UpdateModeCaptions();
  if (FOnTableEntryClosed) FOnTableEntryClosed(this);
}

// Returns true when work may go on: no table is active, no other terminal holds the lock, or the
// cashier chose to continue anyway. It takes no lock itself.
bool TfrmSalesMain::ConfirmForeignEditLock() {
  if (!FTableEntryActive) return true;
  std::string ownerId;
  std::string ownerName;
  if (!TLocalHubEditLockService::FindForeignLock(FTable.TableId, FTable.TableOrderId,
                                                 TMultiPosSettingsService::GetTerminalId(), ownerId, ownerName))
    return true;
  ownerName = UiTextTerminalName(ownerName);
  if (ownerName.empty()) ownerName = UiText("다른 단말", "another terminal");
  return AskSalesQuestion(UiTextFormat("%s에서 이 테이블을 편집 중입니다. 계속할까요?", "%s is editing this table. Continue anyway?",
                                       {ownerName}));
}

// ---- revision conflicts ----

void TfrmSalesMain::RevisionConflictText(std::string& text) {
  if (TWebOrderSettingsService::IsWebOrderModeActive())
    text = UiText("웹 오더에서 먼저 이 주문이 변경되었습니다.", "A web order changed this table order first.");
  else
    text = UiText("다른 단말에서 테이블 주문이 변경되었습니다.", "Another terminal changed this table order.");
}

// Tells the cashier, then replaces the cart with the stored order, so input not yet saved is lost.
// Returns whether the reload worked. An empty message gets the standard conflict text;
// CancelButtonClick passes its own when the revision is unknown.
bool TfrmSalesMain::HandleRevisionConflict(const std::string& message) {
  std::string text = TrimText(message);
  if (text.empty()) RevisionConflictText(text);
  AppMessageBox(nullptr, text + "\r\n\r\n" + UiText("최신 주문으로 화면을 다시 불러옵니다.", "Reloading the latest order."),
                UiText("알림", "Notice"), MB_OK | MB_ICONWARNING);
  bool reloaded = false;
  if (IsSubPos() && !IsBlank(FTable.TableOrderId)) {
    std::string error;
    int64_t revision = 0;
    int32_t guests = 0;
    if (FSubTableClient->LoadOrderIntoCart(FTable, *FSalesFlow->Cart, error, revision, guests)) {
      FTable.GuestCount = guests;
      FTable.Revision = revision;
      FSalesFlow->ExpectedTableOrderRevision = revision;
      reloaded = true;
    }
  } else if (FTableEntryActive) {
    int32_t guests = 0;
    reloaded = FSalesFlow->RestoreActiveTableOrder(FTable.TableId, guests);
    if (reloaded) FTable.GuestCount = guests;
    // Taken over even when the restore failed, so the table's revision keeps matching the one the
    // flow will send with the next save.
    FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
    if (reloaded) RecheckTableCoupon();
  }
  // Only a cart that really came from the stored order counts as saved. After a failed reload the
  // earlier signature stays.
  if (reloaded) RememberSavedCartSignature();
  // The reloaded lines may no longer include the one that was selected, so the selection is
  // dropped before the list is drawn again.
  FSelectedLineId.clear();
  RefreshOrderItems();
  RefreshTotals();
  UpdateModeCaptions();
  return reloaded;
}

// ---- guests and staff ----

bool TfrmSalesMain::PromptGuestCount(int32_t& count, bool requireAtLeastOne) {
  std::string text = count < 1 ? "1" : std::to_string(count);
  if (!ShowTouchInputDialog(UiText("손님 수", "Guest count"), UiText("손님 인원을 입력하세요.", "Enter the number of guests."),
                            text, true))
    return false;
  const std::string typed = TrimText(text);
  // Only the digits 0 to 9 pass. An empty entry, a minus sign or a decimal point ends in the
  // warning, so the parse below cannot meet a negative number.
  const bool digitsOnly =
      !typed.empty() && std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digitsOnly) {
    ShowSalesWarning(UiText("0 이상의 숫자를 입력하세요.", "Enter a number of 0 or greater."));
    return false;
  }
  // Beyond three digits the count is capped anyway.
  int value = kMaxGuestCount;
  // The value starts at 999 and is overwritten only by input of up to four characters. \"12\"
  // gives 12, \"007\" gives 7, \"1200\" is parsed and then cut to 999, and \"12345\" is not parsed
  // at all and stays 999. The length test also keeps the number from overflowing an int.
  if (typed.size() <= 4) std::from_chars(typed.data(), typed.data() + typed.size(), value);
  if (value < 1 && requireAtLeastOne) {
    ShowSalesWarning(UiText("손님 수는 1명 이상이어야 합니다.", "Guest count must be at least 1."));
    return false;
  }
  count = std::min(value, kMaxGuestCount);
  return true;
}

void TfrmSalesMain::GuestsChipClick() {
  if (!FTableEntryActive) return;
  int32_t count = FTable.GuestCount;
  // Confirming the same number ends here, so no save is made and the order's revision does not
  // move for nothing.
  if (!PromptGuestCount(count, TStoreContextService::IsGuestCountRequired()) || count == FTable.GuestCount) return;
  FTable.GuestCount = count;
  SaveTableGuestCount();
  RefreshTableHeader();
}

void TfrmSalesMain::SaveTableGuestCount() {
  // For a table without an order the new count stays in FTable only. It is written later, when
  // CompleteOrder or SaveTableCartWithKitchen saves the first order with it.
  if (!FTableEntryActive || !FTable.HasActiveOrder) return;
  if (!IsSubPos()) {
    // The save writes the whole cart: lines added meanwhile go to the kitchen with it.
    bool failed = false;
    std::string kitchenMessage;
    try {
      SaveTableOrderWithKitchen(
          [&] {
            FSalesFlow->SaveTableOrderChecked(TStoreContextService::GetStoreId(), FTable.TableId, FTable.GuestCount,
                                              "table", "pos_table");
          },
          failed, kitchenMessage);
    } catch (const std::exception& e) {
      // The count typed stays in FTable after a failed save, but neither the revision nor the
      // saved signature is taken over, since nothing was confirmed as stored.
      ShowSalesNotice(UserErrorText(e));
      return;
    }
    FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
    RememberSavedCartSignature();
    if (failed) ShowSalesNotice(KitchenAfterSaveText() + "\r\n\r\n" + kitchenMessage);
    NotifySaleChanged();
    return;
  }
  if (IsBlank(FTable.TableOrderId)) return;
  // Nothing is sent while the main's catalog is still being taken, or when checking the cart
  // against it changed something. In the second case the cashier has already been shown what
  // changed.
  if (FMainCatalogTakePending || HoldSubCartToCatalog()) return;
  TSubTableSaveResult result;
  if (FSubTableClient->SaveTableOrder(FTable, FTable.GuestCount, FSalesFlow->Cart->Lines,
                                      FSalesFlow->Cart->OrderDiscount, FSalesFlow->ExpectedTableOrderRevision,
                                      result)) {
    FTable.TableOrderId = result.TableOrderId;
    FTable.Revision = result.Revision;
    FSalesFlow->ExpectedTableOrderRevision = result.Revision;
    RememberSavedCartSignature();
    NotifySaleChanged();
  } else if (result.Status == 409) {
    std::string text;
    RevisionConflictText(text);
    // The reload replaces the typed guest count with the stored one, so after a conflict the
    // cashier has to enter it again.
    HandleRevisionConflict(text);
  } else if (result.Code == "menu_changed") {
    TakeMainCatalogAfterRefusal();
  } else {
    ShowSalesWarning(result.Error);
  }
}

// ---- the main terminal's catalog (sub terminal) ----

namespace {

std::string MenuChangedText() {
  return UiText("메뉴 정보가 바뀌었습니다. 메인 POS의 메뉴와 가격으로 주문을 확인한 뒤 다시 보내 주세요.",
                "The menu information has changed. Check the order against the main POS's menus and prices, then "
                "send it again.");
}

// The first few names, the rest counted.
std::string NamesText(const std::vector<std::string>& names) {
  constexpr size_t kNamed = 5;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kNamed)
    text += UiTextFormat(" 외 %d개", " and %d more", {static_cast<int64_t>(names.size() - kNamed)});
  return text;
}

// The sentence, then what holding the cart to the catalog changed.
std::string CatalogChangesText(const TCartCatalogChanges& changes) {
  std::string text = MenuChangedText();
  if (!changes.Repriced.empty())
    text += "\r\n\r\n" + UiTextFormat("가격이 바뀐 메뉴: %s", "New prices: %s", {NamesText(changes.Repriced)});
  if (!changes.NotSold.empty())
    text += "\r\n\r\n" + UiTextFormat("판매하지 않는 메뉴: %s (주문에서 빼 주세요)",
                                      "No longer sold: %s (take them out of the order)", {NamesText(changes.NotSold)});
  return text;
}

}  // namespace

// Runs after the main refused an order with \"menu_changed\". It fetches the main's catalog,
// reloads this screen's own, and brings the cart into line with it. It does not send the order
// again: the cashier checks the changes first and then repeats the action.
void TfrmSalesMain::TakeMainCatalogAfterRefusal() {
  if (FMainCatalogTakePending) return;
  // The answer may come after the screen was destroyed. The QPointer then reads as null and the
  // callback stops before touching any member.
  QPointer<TfrmSalesMain> self(this);
  const std::string tableId = FTable.TableId;
  // Set before the call, so that a callback which ran before the call returned would still clear
  // it. Setting it afterwards could leave it true and block every later send from this sub.
  FMainCatalogTakePending = true;
  const bool started =
      FSubTableClient->TakeMainCatalog(true, [self, tableId](bool taken, const std::string& error) {
        if (!self) return;
        self->FMainCatalogTakePending = false;
        if (!taken) {
          ShowSalesWarning(MenuChangedText() + (error.empty() ? std::string() : "\r\n\r\n" + error));
          return;
        }
        self->LoadCatalog();
        // Left the table meanwhile: the next entry starts from this catalog.
        if (!self->FTableEntryActive || self->FTable.TableId != tableId) return;
        // The cart is checked only if the same table is still open. The table id was copied before
        // the request, so an answer meant for one table does not alter the cart of another.
        const TCartCatalogChanges changes = TSubMenuCatalogTake::HoldCartToCatalog(
            *self->FSalesFlow->Cart, *self->FSalesFlow->SavedLineQuantities);
        self->RefreshOrderItems();
        self->RefreshTotals();
        ShowSalesWarning(CatalogChangesText(changes));
      });
  // When the take could not be started, the flag is cleared here so that the next attempt is not
  // held back, and the cashier still learns why the order was refused.
  if (!started) {
    FMainCatalogTakePending = false;
    ShowSalesWarning(MenuChangedText());
  }
}

// Returns true when the check reported changes, after redrawing the cart and listing them. Both
// callers then stop without sending, so that the cashier sees new prices or menus no longer sold
// before the order goes out.
bool TfrmSalesMain::HoldSubCartToCatalog() {
  const TCartCatalogChanges changes =
      TSubMenuCatalogTake::HoldCartToCatalog(*FSalesFlow->Cart, *FSalesFlow->SavedLineQuantities);
  if (!changes.Any()) return false;
  RefreshOrderItems();
  RefreshTotals();
  ShowSalesWarning(CatalogChangesText(changes));
  return true;
}

void TfrmSalesMain::StaffChipClick() {
  // The same condition as the chip's visibility in RefreshTableHeader, tested again because the
  // setting or the staff list may have changed since the header was last drawn.
  if (!TStoreContextService::IsEmployeeFeatureEnabled() || CountActiveEmployees() < 1) return;
  std::string id;
  std::string name;
  if (!PromptEmployeeSelection(id, name)) return;
  FSalesFlow->SetEmployee(id, name);
  RefreshTableHeader();
}

void TfrmSalesMain::HelpChipClick() { TfrmTableOrderHelp::Execute(this, TfrmTableOrderHelp::kCheckout); }

// ---- the table header bar ----

void TfrmSalesMain::BuildTableHeader() {
  if (pnlTableHeader) return;
  pnlTableHeader = new TAppPanel(pnlOrderListHost);
  pnlTableHeader->setObjectName("pnlTableHeader");
  pnlTableHeader->SetColor(0xFFFFFF);
  pnlTableHeader->resize(pnlOrderListHost->width(), 44);
  pnlTableHeader->hide();
  btnTableChip = NewChip(pnlTableHeader, "btnTableChip", 0xFEF0E8, 0xD84E1D, 0xFDC593, false);
  btnTableChip->SetCaption(ToQ(UiText("테이블", "Table")));
  lblTableName = NewScreenLabel(pnlTableHeader, 10, true, 0xD84E1D, "lblTableName");
  lblTableName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  btnGuestsChip = NewChip(pnlTableHeader, "btnGuestsChip", 0xF5FDEC, 0x577804, 0xB7E76E, true);
  btnGuestsChip->SetCaption(ToQ(UiText("손님 수", "Guests")));
  btnGuestsChip->OnClick = [this](TAppBaseButton*) { GuestsChipClick(); };
  btnGuestsChip->hide();
  btnStaffChip = NewChip(pnlTableHeader, "btnStaffChip", 0xFFF2EE, 0xA33037, 0xFCB4A5, true);
  btnStaffChip->SetCaption(ToQ(UiText("사원", "Staff")));
  btnStaffChip->OnClick = [this](TAppBaseButton*) { StaffChipClick(); };
  btnStaffChip->hide();
  btnPrepaidChip = NewChip(pnlTableHeader, "btnPrepaidChip", 0xE5F4FF, 0x12349A, 0x74BAFD, false);
  btnPrepaidChip->SetCaption(ToQ(PrepaidCaption()));
  btnPrepaidChip->hide();
  lblPrepaidAmount = NewScreenLabel(pnlTableHeader, 10, true, 0x12349A, "lblPrepaidAmount");
  lblPrepaidAmount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetLabelFitted(lblPrepaidAmount, 7);
  lblPrepaidAmount->hide();
  btnHelpChip = NewChip(pnlTableHeader, "btnHelpChip", 0xFFFFFF, 0x677280, 0xE5E7EB, true);
  btnHelpChip->setFont(MakeUiFont(10, true));
  btnHelpChip->SetCaption(ToQ(UiText("도움말", "Help")));
  btnHelpChip->OnClick = [this](TAppBaseButton*) { HelpChipClick(); };
  btnHelpChip->hide();
}

void TfrmSalesMain::RefreshTableHeader() {
  // This caption lies outside the header, so it is updated even when the header has not been built
  // or no table is active.
  if (lblPrepaidCaption) lblPrepaidCaption->setText(ToQ(PrepaidCaption()));
  if (!pnlTableHeader) return;
  pnlTableHeader->setVisible(FTableEntryActive);
  if (!FTableEntryActive) return;
  btnHelpChip->show();
  lblTableName->setText(ToQ(IsBlank(FEntryContext.TableName) ? FTable.TableName : FEntryContext.TableName));
  // A count that is already known stays visible when the prompt is switched off, so the chip
  // disappears only when there is neither a prompt nor a number to show.
  btnGuestsChip->setVisible(TStoreContextService::IsGuestCountPromptEnabled() || FTable.GuestCount > 0);
  btnGuestsChip->SetCaption(ToQ(FTable.GuestCount < 1
                                    ? UiText("손님 수", "Guests")
                                    : UiTextFormat("손님 %d명", "Guests %d", {FTable.GuestCount})));
  btnStaffChip->setVisible(TStoreContextService::IsEmployeeFeatureEnabled() && CountActiveEmployees() > 0);
  btnStaffChip->SetCaption(ToQ(FSalesFlow->HasEmployee() ? FSalesFlow->GetEmployeeName() : UiText("사원", "Staff")));
  const std::string prepaid = PrepaidCaption();
  btnPrepaidChip->SetCaption(ToQ(prepaid));
  if (lblPrepaidCaption) lblPrepaidCaption->setText(ToQ(prepaid));
  const int64_t paid = TablePaidAmount();
  btnPrepaidChip->setVisible(paid > 0);
  lblPrepaidAmount->setVisible(paid > 0);
  lblPrepaidAmount->setText(paid > 0 ? ToQ(FormatMoney(paid)) : QString());
  // Last, because the layout measures the captions and asks which parts are hidden; both are
  // settled only at this point.
  LayoutTableHeader();
}

void TfrmSalesMain::LayoutTableHeader() {
  if (!pnlTableHeader) return;
  const int w = pnlOrderListHost->width() > 0 ? pnlOrderListHost->width() : pnlOrderList->width();
  pnlTableHeader->setGeometry(pnlTableHeader->x(), pnlTableHeader->y(), w, 44);
  // Laid out from the right: help, then what was paid, each whole; the
  // table's name and its chips take what is left. English captions are long
  // enough that a fixed slot would run one part into the next.
  constexpr int kEdge = 12;
  constexpr int kGap = 8;
  auto chipWidth = [](TAppTileButton* b) { return std::max(28, b->PreferredWidth(28, 8)); };
  auto hide = [](QWidget* part) { part->setGeometry(kEdge, 11, 0, 22); };
  int right = w - kEdge;
  // isHidden tells whether this part itself was hidden. isVisible would also be false while the
  // header or the screen around it is not shown, and the parts would then be laid out as missing.
  if (!btnHelpChip->isHidden()) {
    const int helpWidth = std::max(48, btnHelpChip->PreferredWidth(48, 10));
    right -= helpWidth;
    btnHelpChip->setGeometry(right, 8, helpWidth, 28);
    right -= kGap;
  }
  if (!btnPrepaidChip->isHidden()) {
    const QString amount = lblPrepaidAmount->text();
    // The amount's slot is its text width plus 4 pixels, kept between 24 and 96. The font measured
    // is the label's starting size, and SetLabelFitted in BuildTableHeader covers longer amounts
    // within that slot.
    const int amountWidth = std::clamp(QFontMetrics(MakeUiFont(10, true)).horizontalAdvance(amount) + 4, 24, 96);
    right -= amountWidth;
    lblPrepaidAmount->setGeometry(right, 11, amountWidth, 22);
    const int prepaidWidth = chipWidth(btnPrepaidChip);
    right -= 4 + prepaidWidth;
    btnPrepaidChip->setGeometry(right, 11, prepaidWidth, 22);
    right -= kGap;
  } else {
    hide(btnPrepaidChip);
    hide(lblPrepaidAmount);
  }
  const int tableWidth = chipWidth(btnTableChip);
  btnTableChip->setGeometry(kEdge, 11, tableWidth, 22);
  const int nameStart = kEdge + tableWidth + 4;
  const int room = std::max(0, right - nameStart);
  std::vector<std::pair<TAppTileButton*, int>> chips;
  int chipsWidth = 0;
  for (TAppTileButton* chip : {btnGuestsChip, btnStaffChip}) {
    if (chip->isHidden()) {
      hide(chip);
      continue;
    }
    chips.emplace_back(chip, chipWidth(chip));
    chipsWidth += chips.back().second + kGap;
  }
  // The name keeps a few letters; chips that still do not fit share the rest.
  constexpr int kNameMin = 24;
  // The name takes what the chips leave, but at least 24 pixels, or the whole room if that is
  // less. With chips of 112 and 72, chipsWidth is 200 including a gap for each. A room of 300
  // leaves the name 100 and the chips end exactly at 300. A room of 120 gives the name 24, and the
  // chips must shrink.
  const int nameWidth = std::max(std::min(room, kNameMin), room - chipsWidth);
  if (chipsWidth > room - nameWidth && chipsWidth > 0) {
    const int share = room - nameWidth;
    // Each chip gets a part of the share in proportion to its wish, less its gap. With a room of
    // 120 the share is 96: 112 becomes 53 - 8 = 45 and 72 becomes 34 - 8 = 26. With the gaps the
    // row ends at 111, inside the room. Integer division rounds down, so the parts cannot add up
    // to more than the share.
    for (auto& [chip, width] : chips) width = std::max(0, width * share / chipsWidth - kGap);
  }
  lblTableName->setGeometry(nameStart, 0, nameWidth, 44);
  int x = nameStart + nameWidth + kGap;
  for (auto& [chip, width] : chips) {
    chip->setGeometry(x, 11, width, 22);
    x += width + kGap;
  }
}

void TfrmSalesMain::StyleTablePartsForTheme() {
  if (IsScoreboardTheme()) {
    // The header and the selected-line panel are tested separately, because either may not have
    // been built yet when the theme is applied. With neither of the two themes active, nothing is
    // recoloured here.
    if (pnlTableHeader) {
      pnlTableHeader->SetColor(0x363CB0);
      StyleThemeButton(btnTableChip, 0x464CC4, 0x464CC4, 0x464CC4, 0x464CC4, 0xFFFFFF);
      SetLabelColor(lblTableName, 0xFFFFFF);
      for (TAppTileButton* b : {btnGuestsChip, btnStaffChip})
        StyleThemeButton(b, 0x464CC4, 0x5A60CA, 0x2A2F9A, 0x7A80D8, 0xFFFFFF);
      StyleThemeButton(btnPrepaidChip, 0x363CB0, 0x363CB0, 0x363CB0, 0xFFA630, 0xFFA630);
      SetLabelColor(lblPrepaidAmount, 0xFFA630);
      StyleThemeButton(btnHelpChip, 0x363CB0, 0x464CC4, 0x2A2F9A, 0x7A80D8, 0xD4D6F6);
    }
    if (pnlSelectedLine) {
      pnlSelectedLine->SetColor(0x363CB0);
      pnlSelectedLineTop->SetColor(0x2A2F9A);
      SetLabelColor(lblSelectedLineName, 0xFFFFFF);
      SetLabelColor(lblSelectedLineAmount, 0xFFFFFF);
      for (TAppTileButton* b : {btnPrevLine, btnNextLine})
        StyleThemeButton(b, 0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0xFFFFFF);
    }
  } else if (IsStorybookTheme()) {
    if (pnlTableHeader) {
      pnlTableHeader->SetColor(0xEDE6D8);
      ApplyStorybookNormalStyle(btnTableChip);
      SetLabelColor(lblTableName, 0x1C1714);
      ApplyStorybookButtonColors(btnPrepaidChip, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0xFFAE33, 0x8F4E00);
      SetLabelColor(lblPrepaidAmount, 0x8F4E00);
      ApplyStorybookButtonColors(btnHelpChip, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x5E554D);
    }
    if (pnlSelectedLine) {
      pnlSelectedLine->SetColor(0xCDB08A);
      pnlSelectedLineTop->SetColor(0x97897B);
      SetLabelColor(lblSelectedLineName, 0x1C1714);
      SetLabelColor(lblSelectedLineAmount, 0x1C1714);
      for (TAppTileButton* b : {btnPrevLine, btnNextLine}) ApplyStorybookNormalStyle(b);
    }
  }
}

// ---- the cart signature ----

std::string TfrmSalesMain::CartSignature() const {
  const TCartService& cart = *FSalesFlow->Cart;
  std::string s = std::to_string(static_cast<int>(cart.OrderDiscount.Kind)) + ":" +
                  std::to_string(cart.OrderDiscount.Value) + ":" + cart.OrderDiscount.Reason;
  for (const auto& line : cart.Lines) {
    if (!line) continue;
    s += "|" + line->LineId + "~" + line->MenuId + "~" + std::to_string(line->Quantity) + "~" +
         std::to_string(line->UnitPrice) + "~" + std::to_string(line->DiscountAmount());
    for (const TCartLineOption& o : line->Options) s += "+" + o.OptionItemId + "*" + std::to_string(o.Quantity);
  }
  return s;
}

// Call it only when the cart matches what is stored, that is, right after a load or a confirmed
// save. It is the mark against which later changes show.
void TfrmSalesMain::RememberSavedCartSignature() {
  FSavedCartSignature = CartSignature();
  if (IsSubPos() && FTableEntryActive) FSalesFlow->RememberSavedLines();
}

// ---- table orders ----

bool TfrmSalesMain::LoadActiveTableSnapshot(TActiveTableOrderSnapshot& snapshot) {
  // Emptied first, so a table without an active order does not leave the caller with lines from an
  // earlier use of the same snapshot.
  snapshot = TActiveTableOrderSnapshot();
  FSalesFlow->TableOrderRepository->LoadActiveTableOrder(FTable.TableId, snapshot);
  return snapshot.Found;
}

bool TfrmSalesMain::IsKitchenPrintReady() {
  // A sub always answers false here, so kitchen slips for table orders are printed from the main
  // terminal only.
  if (IsSubPos() || !TOrderPrintSettingsService::GetKitchenPrintEnabled()) return false;
  TPrinterProfile profile;
  return TPrinterProfileRepository::FindFirstUsableKitchenPrinter(profile);
}

// Prints what the save changed against the previous snapshot. Not being on a table, or having no
// usable kitchen printer, is not a failure: failed stays false and nothing is shown. When printing
// was tried and did not work, failed is set and the message is never empty.
void TfrmSalesMain::PrintTableKitchenDelta(const TActiveTableOrderSnapshot& previous, bool& failed,
                                           std::string& message) {
  failed = false;
  message.clear();
  if (!FTableEntryActive) return;
  TSalesWaitCursor wait;
  if (!IsKitchenPrintReady()) return;
  bool printed = false;
  try {
    printed = FTableKitchen->PrintKitchenDeltaForSave(previous, FTable.TableId, message);
  } catch (const std::exception& e) {
    message = UserErrorText(e);
  }
  if (printed) return;
  failed = true;
  if (message.empty()) message = KitchenSlipFailedText();
}

void TfrmSalesMain::SaveTableOrderWithKitchen(const std::function<void()>& save, bool& kitchenFailed,
                                              std::string& kitchenMessage) {
  TActiveTableOrderSnapshot previous;
  // Read before the save overwrites the order. The kitchen delta is worked out from this earlier
  // state, so a snapshot taken afterwards would show no difference.
  LoadActiveTableSnapshot(previous);
  // The table order and its kitchen tickets in one write: the tickets are
  // journalled in it and go to the printer once it committed, so that a stop
  // in between leaves them listed as failed prints, never lost.
  TPrintPoolService::StageKitchenTickets();
  // Remembered so that the handler below can tell an error before the commit from one after it. If
  // the count has moved, the order and its tickets are already stored.
  const uint64_t committed = dmDatabase->CommittedWrites();
  try {
    DbWrite([&] {
      save();
      PrintTableKitchenDelta(previous, kitchenFailed, kitchenMessage);
    });
  } catch (...) {
    // What raised after the commit took the write leaves the tickets stored: they print.
    if (dmDatabase->CommittedWrites() != committed)
      TPrintPoolService::ReleaseStagedKitchenTickets();
    else
      TPrintPoolService::LeaveStagedKitchenTickets();
    // The staged tickets are settled either way before the error goes on, so a failed save does
    // not leave staging open for the next one. The callers turn the exception into a message.
    throw;
  }
  TPrintPoolService::ReleaseStagedKitchenTickets();
}

void TfrmSalesMain::NotifySaleChanged() {
  if (FOnSaleChanged) FOnSaleChanged(this);
}

// The common way out after a saved, cancelled or discarded order. The lock is released while
// FTable still names the table, and the cart is emptied before anyone is notified. With a closed
// handler the owner decides what comes next; without one the screen opens itself again as a
// counter sale.
void TfrmSalesMain::CloseTableAndReturn(bool notify) {
  ReleaseHeldEditLock();
  FTableEntryActive = false;
  FTable = TTableInfo();
  StartNewSale();
  if (notify) NotifySaleChanged();
  if (FOnTableEntryClosed) {
    UpdateModeCaptions();
    FOnTableEntryClosed(this);
    return;
  }
  TSalesEntryContext counter;
  InitSalesEntryContext(counter);
  OpenWithContext(counter);
}

void TfrmSalesMain::CompleteOrder() {
  if (!FTableEntryActive) return;
  // An empty cart is refused rather than saved, so an order cannot be emptied this way; clearing a
  // table goes through CancelButtonClick.
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesWarning(SalesNoItemsText());
    return;
  }
  std::string conflict;
  RevisionConflictText(conflict);
  try {
    bool kitchenFailed = false;
    std::string kitchenMessage;
    if (!IsSubPos()) {
      SaveTableOrderWithKitchen(
          [&] {
            FSalesFlow->SaveTableOrderChecked(TStoreContextService::GetStoreId(), FTable.TableId, FTable.GuestCount,
                                              "table", "pos_table");
          },
          kitchenFailed, kitchenMessage);
      FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
    } else {
      // Sent once the cart is what the main sells; a take still going sends nothing yet.
      if (FMainCatalogTakePending) {
        ShowSalesNotice(UiText("메인 POS의 메뉴와 가격을 받는 중입니다. 잠시 후 다시 보내 주세요.",
                               "Taking the main POS's menus and prices. Send the order again in a moment."));
        return;
      }
      // The cart is compared with the catalog before each send. If that changed it, the cashier
      // sees the list and has to tap again.
      if (HoldSubCartToCatalog()) return;
      TSubTableSaveResult result;
      if (!FSubTableClient->SaveTableOrder(FTable, FTable.GuestCount, FSalesFlow->Cart->Lines,
                                           FSalesFlow->Cart->OrderDiscount, FSalesFlow->ExpectedTableOrderRevision,
                                           result)) {
        if (result.Status == 409) {
          // A new table's order met the one already there (a send of this
          // cart whose answer was lost may have made it): that order is
          // loaded, not created again.
          if (IsBlank(FTable.TableOrderId) && !IsBlank(result.TableOrderId)) {
            FTable.TableOrderId = result.TableOrderId;
            FTable.HasActiveOrder = true;
          }
          HandleRevisionConflict(conflict);
        } else if (result.Code == "menu_changed")
          TakeMainCatalogAfterRefusal();
        else
          ShowSalesWarning(SubOrderNotSavedText(result));
        return;
      }
      // The main has confirmed the order, so its id and new revision are taken over before the
      // screen lets go of the table.
      FTable.TableOrderId = result.TableOrderId;
      FTable.Revision = result.Revision;
      FSalesFlow->ExpectedTableOrderRevision = result.Revision;
    }
    // The order is on the table now: the screen leaves it for the next one.
    CloseTableAndReturn();
    // Shown after the table is closed, so the message box does not hold the lock or keep the
    // finished order on the screen. The texts are locals and survive the clearing of FTable.
    if (kitchenFailed) ShowSalesNotice(KitchenAfterSaveText() + "\r\n\r\n" + kitchenMessage);
  } catch (const ETableOrderRevisionConflict&) {
    HandleRevisionConflict(conflict);
  } catch (const std::exception& e) {
    if (IsConflictMessage(e.what()))
      HandleRevisionConflict(conflict);
    else
      ShowSalesWarning(ProcessingErrorText(UserErrorText(e)));
  }
}

// Saves the cart and stays on the table, unlike CompleteOrder. Returns true when there was nothing
// to save, and false only when the save threw. A kitchen slip that failed does not make it false,
// because the order itself is stored.
bool TfrmSalesMain::SaveTableCartWithKitchen() {
  if (!FTableEntryActive || FSalesFlow->Cart->GetLineCount() == 0) return true;
  bool ok = true;
  std::string error;
  bool kitchenFailed = false;
  std::string kitchenMessage;
  {
    // The block ends the wait cursor before any message box opens, so the cashier is not asked to
    // answer under a busy cursor.
    TSalesWaitCursor wait;
    try {
      SaveTableOrderWithKitchen(
          [&] { FSalesFlow->SaveTableCart(TStoreContextService::GetStoreId(), FTable.TableId, FTable.GuestCount); },
          kitchenFailed, kitchenMessage);
      FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
      RememberSavedCartSignature();
    } catch (const std::exception& e) {
      DiagIncidentBus::Report("order", "error", "sync_table_cart", "{}", e.what());
      ok = false;
      error = UserErrorText(e);
    }
  }
  if (!ok) ShowSalesWarning(UiTextFormat("주문 저장에 실패했습니다.\r\n%s", "Failed to save the order.\r\n%s", {error}));
  if (kitchenFailed) ShowSalesNotice(KitchenAfterSaveText() + "\r\n\r\n" + kitchenMessage);
  return ok;
}

void TfrmSalesMain::CurrentTableOrderId(std::string& id) {
  id.clear();
  if (!FTableEntryActive) return;
  // On the main terminal the order now active on the table wins. The id from the entry context
  // serves as the fallback, and it is the only source on a sub.
  if (!IsSubPos()) FSalesFlow->GetActiveTableOrderId(FTable.TableId, id);
  if (id.empty()) id = FEntryContext.OrderId;
}

// Works on the main terminal only, and only for a cart with a coupon. If the check changed the
// cart, the order is saved at once, so that the stored totals follow. A failed save is logged and
// does not stop the entry.
void TfrmSalesMain::RecheckTableCoupon() {
  if (!FTableEntryActive || IsSubPos() || !FSalesFlow->HasCoupon()) return;
  bool changed = false;
  std::string message;
  FSalesFlow->RevalidateCoupon(TStoreContextService::GetStoreId(), changed, message);
  if (changed) {
    try {
      FSalesFlow->SaveTableCart(TStoreContextService::GetStoreId(), FTable.TableId, FTable.GuestCount);
    } catch (const std::exception& e) {
      LogLine("[TableCoupon] save after coupon check failed: " + std::string(e.what()));
    }
    // Taken from the flow after the save, since a stored change moves the revision and the next
    // save has to name the current one.
    FTable.Revision = FSalesFlow->ExpectedTableOrderRevision;
    NotifySaleChanged();
  }
  if (!message.empty()) {
    RefreshOrderItems();
    RefreshTotals();
    ShowSalesNotice(message);
  }
}

// Returns true, with a reason, only while this screen is visible and has that very table open. Ids
// are compared trimmed. An open table blocks moving and merging even when it is idle; the earlier
// branches only give a more exact reason, payment before split payment before options.
bool TfrmSalesMain::GetTableMoveBlockReason(const std::string& tableId, std::string& message) {
  message.clear();
  if (!isVisible() || !FTableEntryActive || !SameTextAscii(TrimText(FTable.TableId), TrimText(tableId)))
    return false;
  if (FPaymentBusy)
    message = UiText("결제 중에는 테이블을 이동하거나 합칠 수 없습니다.",
                     "Cannot move or merge the table while payment is in progress.");
  else if (FSubMode == 2)
    message = UiText("분할 결제를 닫은 뒤 테이블을 이동하거나 합치세요.",
                     "Close split payment before you move or merge the table.");
  else if (FSubMode == 1)
    message = UiText("옵션 선택을 마친 뒤 테이블을 이동하거나 합치세요.",
                     "Finish option selection before you move or merge the table.");
  else
    message = UiText("이 테이블의 판매 화면이 열려 있습니다. 테이블 화면으로 돌아간 뒤 이동하거나 합치세요.",
                     "The sales screen is open for this table. Return to the table board before moving or merging.");
  return true;
}

void TfrmSalesMain::CancelButtonClick() {
  // Option selection and split payment have to be finished or closed first. The button then
  // changes nothing, not even the selected line.
  if (FSubMode == 1 || FSubMode == 2) {
    ShowInteractionLockedNotice();
    return;
  }
  ClearSelectedLine();
  if (FOrderViewMode) {
    // Closing a stored order's view loses nothing.
    TSalesEntryContext counter;
    InitSalesEntryContext(counter);
    OpenWithContext(counter);
    return;
  }
  if (IsSubPos()) {
    // On a sub the button only drops what was entered here. The order stored on the main terminal
    // stays as it is, as the question says.
    if (AskSalesQuestion(DiscardTableInputText())) CloseTableAndReturn();
    return;
  }
  if (FTableEntryActive) {
    const std::string tableId = FTable.TableId;
    std::string tableOrderId;
    FSalesFlow->GetActiveTableOrderId(tableId, tableOrderId);
    // Nothing is stored for this table yet, so there is no order to cancel and no kitchen slip to
    // send. The question comes before the authorisation, so a cashier who backs out is not asked
    // for it.
    if (tableOrderId.empty()) {
      if (AskSalesQuestion(DiscardTableInputText()) && AuthorizeCartRemoval()) CloseTableAndReturn();
      return;
    }
    // Money already taken on the table blocks the cancel before any question or password.
    // CancelActiveTableOrder can still answer \"has_payment\", which is handled with the same text
    // below.
    if (FSalesFlow->GetTableSettledAmount(tableId) > 0) {
      ShowSalesWarning(AlreadyPaidText());
      return;
    }
    // A negative revision means that the state of the stored order is not known. The cancel is
    // checked against this number, so the order is loaded again and the cashier has to start the
    // cancel anew.
    if (FSalesFlow->ExpectedTableOrderRevision < 0) {
      HandleRevisionConflict(UiText("테이블 주문 버전을 확인할 수 없습니다. 화면을 새로고침한 뒤 다시 시도해 주세요.",
                                    "Could not verify the table order version. Refresh and try again."));
      return;
    }
    if (!AskSalesQuestion(UiText("주문을 취소하고 테이블을 비울까요?\r\n주방에 전달된 주문은 직접 확인하세요.",
                                 "Cancel this order and clear the table?\r\nCheck any items already sent to "
                                 "the kitchen.")))
      return;
    if (!RequireAdminPassword(UiText("테이블 주문 취소", "Cancel table order"))) return;
    bool voidReady = false;
    TOrderDraft voidDraft;
    TActiveTableOrderSnapshot snapshot;
    try {
      // The void slip and the snapshot are prepared while the order still stands, since the cancel
      // takes it off the table. If this fails, the error is logged and the cancel goes on without
      // a slip.
      if (IsKitchenPrintReady() && LoadActiveTableSnapshot(snapshot))
        voidReady = FTableKitchen->PrepareKitchenVoid(tableId, voidDraft);
    } catch (const std::exception& e) {
      LogLine("SalesMain: kitchen void prepare failed: " + std::string(e.what()));
      voidReady = false;
    }
    std::string code;
    bool cancelled = false;
    bool voidFailed = false;
    std::string voidMessage;
    // The cancel and its void tickets in one write: the tickets are
    // journalled in it and go to the printer once it committed, so that a
    // stop in between leaves them listed as failed prints, and the kitchen
    // learns of the cancel or nothing was cancelled.
    try {
      TPrintPoolService::WriteWithKitchenTickets([&] {
        cancelled = FSalesFlow->CancelActiveTableOrder(tableId, code, FSalesFlow->ExpectedTableOrderRevision);
        // A slip is tried only for a cancel that succeeded. A print that reports failure does not
        // undo the cancel; it sets voidFailed, and the cashier is told afterwards.
        if (cancelled && voidReady) voidFailed = !FTableKitchen->PrintKitchenVoid(voidDraft, snapshot, voidMessage);
      });
    } catch (const std::exception& e) {
      // Resets a true that the function may already have set before the write itself failed, so
      // the table is not closed for a cancel reported as an error.
      cancelled = false;
      code = UserErrorText(e);
    }
    if (cancelled) {
      CloseTableAndReturn();
      if (voidFailed)
        ShowSalesNotice(UiText("테이블 주문이 취소되었습니다.", "The table order is cancelled.") + " " +
                        KitchenVoidSlipFailedText() + "\r\n\r\n" +
                        (voidMessage.empty() ? KitchenSlipFailedText() : voidMessage));
      return;
    }
    if (code == "has_payment") {
      ShowSalesWarning(AlreadyPaidText());
    } else if (code == "revision_conflict") {
      std::string text;
      RevisionConflictText(text);
      HandleRevisionConflict(text);
    } else if (code == "not_found") {
      CloseTableAndReturn();
    } else {
      ShowSalesWarning(ProcessingErrorText(code));
    }
    return;
  }
  // A counter sale has nothing stored to cancel. After the question and the authorisation the cart
  // is emptied and the screen stays where it is.
  if (AskSalesQuestion(UiText("현재 입력을 취소할까요?", "Cancel current input?")) && AuthorizeCartRemoval()) {
    StartNewSale();
    UpdateModeCaptions();
    RelayoutScreen();
  }
}

}  // namespace varnel
