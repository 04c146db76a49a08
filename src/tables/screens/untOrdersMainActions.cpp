// The orders board's action bar and what its buttons do: one status step,
// cancel with the admin password and a kitchen void slip, the order sheet
// (customer receipt, interim bill, kitchen ticket) with its reprint
// preview, the read-only view and the help page of table sessions.
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "customers/LoyaltyService.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/ReceiptTableContextService.h"
#include "printing/interim/InterimBillService.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/screens/untPrintSelectionPopup.h"
#include "printing/screens/untReceiptPreview.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "tables/OrderStatusLabels.h"
#include "tables/screens/untOrdersMain.h"
#include "tables/screens/untTableOrderHelp.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using L = TAppPanelContentLayout;

// The five colours share one type, so a swapped pair still compiles. The order here is face,
// border, text, hover, pressed.
void ClassicColours(TAppBaseButton* b, TColor base, TColor border, TColor text, TColor hover, TColor pressed) {
  b->SetBaseColor(base);
  b->SetBorderColor(border);
  b->SetTextColor(text);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
}

// Asked again at each call. OrderSheetClick uses it to withhold the direct kitchen print.
bool IsSubTerminal() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

// The exception's class as the log names it.
std::string ClassNameOf(const std::exception& e) {
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. A non-zero status
  // falls back to the mangled name, so the log line still names something.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

QWidget* TfrmOrdersMain::OwnerForm() { return CompatGetParentForm(this); }

void TfrmOrdersMain::ShowNotice(const std::string& text) {
  AppMessageBox(OwnerForm(), text, UiTextNotice(), MB_OK | MB_ICONWARNING);
}

// ---- the bar ----

void TfrmOrdersMain::ApplyBarColours() {
  // Each theme has its own style helpers, and the last branch sets the plain colours by hand. In
  // all three the cancel button gets the danger look. UpdateActionBar calls this on every pass
  // with a selected row.
  if (IsScoreboardTheme()) {
    ApplyScoreboardPrimaryStyle(FOrderSheet);
    ApplyScoreboardPrimaryStyle(FViewOrder);
    ApplyScoreboardSecondaryStyle(FNextStatus);
    ApplyScoreboardDangerStyle(FCancel, 0x363CB0);
  } else if (IsStorybookTheme()) {
    ApplyStorybookNormalStyle(FOrderSheet);
    ApplyStorybookNormalStyle(FViewOrder);
    ApplyStorybookPrimaryStyle(FNextStatus);
    ApplyStorybookDangerStyle(FCancel);
  } else {
    ClassicColours(FOrderSheet, 0xFFFFFF, 0xCBD5E1, 0x1F2937, 0xF3F4F6, 0xE5E7EB);
    ClassicColours(FViewOrder, 0xFFFFFF, 0xCBD5E1, 0x1F2937, 0xF3F4F6, 0xE5E7EB);
    ClassicColours(FNextStatus, 0x3B82F6, 0x3B82F6, 0xFFFFFF, 0x2578E9, 0x1261D2);
    ClassicColours(FCancel, 0xFFFFFF, 0xEF4444, 0xEF4444, 0xFEF2F2, 0xE5E7EB);
  }
}

// Decides from the selected row which buttons show, then hands the visible ones to ArrangeBar. It
// tests isHidden() rather than isVisible(), because in Qt isVisible() is also false while a parent
// is not on screen, and the bar would then be arranged as if empty.
void TfrmOrdersMain::UpdateActionBar() {
  LayoutHeader();
  const TOrderListItem* row = SelectedRow();
  if (!row) {
    // With no selection every button goes, help included, and the bar returns to its one-row
    // height of 68.
    for (TAppTileButton* b : {FOrderSheet, FViewOrder, FNextStatus, FCancel, FHelp}) b->hide();
    SetBarHeight(kBarHeight);
    return;
  }
  // LayoutHeader has already run with the help button's former visibility. It runs a second time
  // only when that visibility flips, for example on going from an ordinary order to a table
  // session.
  const bool helpWasHidden = FHelp->isHidden();
  FHelp->setVisible(row->IsTableSession);
  if (helpWasHidden != FHelp->isHidden()) LayoutHeader();
  FOrderSheet->show();
  if (!row->IsTableSession) FViewOrder->SetCaption(ToQ(UiTextViewOrder()));
  FViewOrder->setVisible(!row->IsTableSession);
  std::string next;
  // A step needs both a linked order id, which NextStatusClick writes to, and a next status for
  // this order type. NextStatusActionText puts the button caption into next.
  const bool hasNext =
      !TrimText(row->LinkedOrderId).empty() && NextStatusActionText(row->OrderStatus, row->OrderType, next);
  if (hasNext) StyleBoardButton(FNextStatus, next);
  FNextStatus->setVisible(hasNext);
  FCancel->setVisible(IsCancellableBoardRow(*row));
  for (TAppTileButton* b : {FOrderSheet, FViewOrder, FNextStatus, FCancel}) {
    b->setFont(MakeUiFont(10, true));
    b->SetCornerRadius(14);
    b->setCursor(Qt::PointingHandCursor);
  }
  ApplyBarColours();
  // The order of this list is the left-to-right order on the bar. FNextStatus is left out because
  // ArrangeBar gives it a line of its own.
  std::vector<TAppTileButton*> shown;
  for (TAppTileButton* b : {FOrderSheet, FViewOrder, FCancel})
    if (!b->isHidden()) shown.push_back(b);
  if (!shown.empty() || hasNext) ArrangeBar(shown, hasNext);
  FActionBar->raise();
}

// Lays the given buttons in one row and, when asked, the status step across the full width below.
// With the step the bar is 104 high: the row covers 8 to 52 and the step 60 to 104, which ends
// exactly at the bar's edge.
void TfrmOrdersMain::ArrangeBar(const std::vector<TAppTileButton*>& row, bool withNextStatus) {
  int top;
  if (withNextStatus) {
    SetBarHeight(kBarHeightWithStep);
    top = 8;
    FNextStatus->setGeometry(0, 60, FActionBar->contentsRect().width(), kBarButtonHeight);
    FNextStatus->show();
  } else {
    // The height is set before it is read, since the row is centred in the new height. With 68
    // inside the bar, (68 - 44) / 2 gives a top of 12.
    SetBarHeight(kBarHeight);
    const int h = FActionBar->contentsRect().height();
    top = h > kBarButtonHeight ? (h - kBarButtonHeight) / 2 : 12;
  }
  // Preferred widths are measured first and then fitted to the bar as a set. The loop below
  // indexes widths by button, so it needs one width for each entry of row, in the same order.
  std::vector<int> preferred;
  for (TAppTileButton* b : row) preferred.push_back(b->PreferredWidth(kBarMinButton, 24));
  const std::vector<int> widths = FitBarWidths(preferred, FActionBar->contentsRect().width());
  int x = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    row[i]->setGeometry(x, top, widths[i], kBarButtonHeight);
    row[i]->show();
    x += widths[i] + kBoardBarGap;
  }
}

// ---- next status ----

void TfrmOrdersMain::NextStatusClick() {
  // The row points into FRows, so it may be used only until ReloadData at the end replaces them.
  const TOrderListItem* row = SelectedRow();
  if (!row) return;
  const std::string id = TrimText(row->LinkedOrderId);
  if (id.empty()) {
    ShowNotice(UiTextOrderIdMissing());
    return;
  }
  // The target comes from the row's own status and type, not from the button's caption. An empty
  // result means there is no further step, and the click does nothing.
  const std::string next = NextOrderStatus(row->OrderStatus, row->OrderType);
  if (next.empty()) return;
  LogLine("Orders.StatusAction: order=" + id + " from=" + row->OrderStatus + " to=" + next);
  try {
    // The log line after the write also records whether the order is found in the database, which
    // tells a saved step from an update that met no order.
    TOrderRepository repository;
    repository.UpdateOrderStatus(id, next, "Status changed via Order Management UI");
    LogLine("Orders.StatusAction: saved " + id + " -> " + next +
            (repository.OrderExists(id) ? " (orders_in_db=1)" : " (orders_in_db=0)"));
  } catch (const std::exception& e) {
    // A failed save returns without a reload, so the list keeps showing the former status.
    LogLine("Orders.StatusAction: ERROR " + ClassNameOf(e) + ": " + e.what());
    ShowNotice(UiTextOrderStatusSaveFailed(UserErrorText(e)));
    return;
  }
  ReloadData();
}

// ---- cancel ----

void TfrmOrdersMain::CancelOrderClick() {
  const TOrderListItem* selected = SelectedRow();
  if (!selected) return;
  const TOrderListItem row = *selected;  // a reload replaces the rows
  // Refusals come in a fixed order: table session, paid order, the user's answer, the admin
  // password. The password is asked for only once the cheaper checks have passed.
  if (row.IsTableSession) {
    ShowNotice(UiTextTableOrderCancelOnTableScreen());
    return;
  }
  // Two ids are in play. The status update and the void slip use the unique id; the linked id, or
  // the unique id when it is blank, serves only the check for restored or legacy orders.
  const std::string uniqueId = TrimText(row.UniqueId);
  std::string legacyId = TrimText(row.LinkedOrderId);
  if (legacyId.empty()) legacyId = uniqueId;
  // The repository is asked instead of the row, because the order may have been paid since the
  // list was read. The reload then shows its present state.
  if (TOrderRepository().IsOrderPaid(uniqueId)) {
    ShowNotice(UiTextPaidOrderNotCancellable());
    ReloadData();
    return;
  }
  if (AppMessageBox(OwnerForm(), UiTextConfirmCancelOrder(), UiTextCancelOrderTitle(), MB_YESNO | MB_ICONQUESTION) !=
      mrYes)
    return;
  if (!RequireAdminPassword(UiTextCancelOrder())) return;
  const bool kitchen = TOrderPrintSettingsService::GetKitchenPrintEnabled();
  // Both variables are filled inside the write and read after it, so they are declared outside the
  // try block.
  bool voidFailed = false;
  std::string voidError;
  try {
    TOrderRepository repository;
    if (!legacyId.empty() && repository.IsRestoredOrLegacyOrder(legacyId)) {
      ShowNotice(UiText("레거시 DB 이관(또는 서버 복원) 매출은 주문관리에서 취소할 수 없습니다.",
                        "Legacy-imported or restored sales cannot be cancelled here."));
      return;
    }
    // The cancel and its void tickets in one write: the tickets are
    // journalled in it and go to the printer once it committed, so that a
    // stop in between leaves them listed as failed prints, and the kitchen
    // learns of the cancel or nothing was cancelled.
    TPrintPoolService::WriteWithKitchenTickets([&] {
      repository.UpdateOrderStatus(uniqueId, "CANCELLED", "Order cancelled via Order Management UI");
      // A slip that fails by returning false does not throw, so the cancel stands and the failure
      // is reported at the end. An exception instead lands in the catch below as a failed cancel.
      if (kitchen) voidFailed = !TKitchenPrintService::PrintCancelledOrderVoid(uniqueId, voidError);
    });
  } catch (const std::exception& e) {
    LogLine(std::string("Orders.CancelAction: ERROR ") + e.what());
    ShowNotice(UiTextOrderCancelSaveFailed(UserErrorText(e)));
    return;
  }
  if (voidFailed) LogLine("Orders.CancelAction: void slip failed " + uniqueId + ": " + voidError);
  // The lists are refreshed before the notice opens, so the board behind it already shows the
  // cancelled order.
  ReloadData();
  if (voidFailed)
    ShowNotice(UiText("주문이 취소되었습니다.", "The order is cancelled.") + " " + KitchenVoidSlipFailedText() +
               "\r\n\r\n" + voidError);
}

// ---- order sheet ----

void TfrmOrdersMain::OrderSheetClick() {
  // Turns the popup's choice into preview text and matching printer bytes, then opens the preview
  // with both. Nothing is printed in this method; printing starts from the preview.
  const TOrderListItem* selected = SelectedRow();
  if (!selected) return;
  // A copy, because dialogs run their own event loop and a reload meanwhile would leave the
  // pointer dangling.
  const TOrderListItem row = *selected;
  const int choice = TfrmPrintSelectionPopup::Execute(OwnerForm(), row.IsTableSession);
  if (choice == TfrmPrintSelectionPopup::kNone) return;
  const std::string id = row.UniqueId;
  TOrderRepository repository;
  TOrderDraft draft;
  if (!repository.LoadOrderDraft(id, row.IsTableSession, draft)) {
    ShowNotice(UiTextSelectedOrderLoadFailed());
    return;
  }
  // The payment status is read from the freshly loaded draft and compared trimmed and without
  // regard to case, so "Paid " passes.
  if (choice == TfrmPrintSelectionPopup::kCustomerReceipt && !SameTextAscii(TrimText(draft.PaymentStatus), "paid")) {
    ShowNotice(UiTextReprintPaidOnly());
    return;
  }
  TCartLineList lines = repository.LoadCartLines(id, row.IsTableSession);
  std::string preview;
  TPrintBytes bytes;
  std::string scope, kind;
  TReceiptPreviewPrintHandler directPrint;
  if (choice == TfrmPrintSelectionPopup::kCustomerReceipt) {
    kind = "customer";
    scope = "receipt";
    const bool barcode = TOrderPrintSettingsService::GetReceiptBarcodeEnabled();
    // A table session's receipt is assembled here from draft, lines, payments and loyalty preview,
    // with the payments summed: 10000 and 5000 give paid = 15000. An ordinary order takes its
    // content ready from the receipt content service, which may return null.
    if (row.IsTableSession) {
      std::vector<TOrderPaymentEntry> payments;
      TOrderPaymentRepository().LoadPayments(draft.OrderId, payments);
      TLoyaltySettlementPreview loyalty;
      TLoyaltyService().GetSettlementPreview(draft.OrderId, loyalty);
      int64_t paid = 0;
      for (const TOrderPaymentEntry& p : payments) paid += p.Amount;
      bytes = TReceiptTemplates::BuildReceipt(draft, lines, payments, barcode, preview, 0, {}, loyalty, false, paid);
    } else {
      std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(draft.OrderId);
      if (!content) {
        ShowNotice(UiTextSelectedOrderLoadFailed());
        return;
      }
      bytes = TReceiptTemplates::BuildReceiptFromContent(*content, barcode, preview);
    }
  } else if (choice == TfrmPrintSelectionPopup::kKitchenTicket) {
    kind = "kitchen";
    scope = "kitchen";
    TPrinterProfile profile;
    std::string found;
    // ResolvePrinter reports in found which printer role it settled on. The ticket uses that
    // profile's text encoding even when direct printing is not offered below.
    TfrmReceiptPreview::ResolvePrinter("kitchen", profile, found);
    bytes = TReceiptTemplates::BuildKitchenTicket(draft, lines, preview, false, profile.TextEncoding);
    // Direct printing needs a real kitchen printer that is enabled, on a terminal that is not a
    // sub. Otherwise directPrint stays empty.
    if (SameTextAscii(found, "kitchen") && profile.IsEnabled && !IsSubTerminal()) {
      // The handler captures only this and reads the two remembered fields when it runs, so the
      // board must outlive the preview.
      FKitchenReprintId = id;
      FKitchenReprintIsTable = row.IsTableSession;
      directPrint = [this](std::string& message) { return PrintKitchenDirect(message); };
    }
  } else {
    kind = "bill";
    scope = "receipt";
    // A bill makes sense only while the session still has an open order, so the table id is
    // resolved again before building it.
    if (row.IsTableSession && !TInterimBillService::ResolveTableId(row.UniqueId)) {
      ShowNotice(UiText("진행 중인 주문이 없습니다. 테이블 화면을 새로 고치세요.",
                        "There is no open order. Refresh the table screen."));
      return;
    }
    TReceiptTableContextService::FillTableContext(draft, row.TableId);
    std::vector<TTablePriorPaymentEntry> prior;
    if (row.IsTableSession) TReceiptContentService::LoadPriorPayments(row.UniqueId, "", prior);
    bytes = TReceiptTemplates::BuildInterimBill(draft, lines, preview, prior, "");
  }
  // The two calls differ in where the id goes: a session passes its unique id in the first id
  // slot, an order its order id in the second, and the other slot stays empty.
  if (row.IsTableSession)
    TfrmReceiptPreview::ShowPreviewWithReprint(OwnerForm(), preview, directPrint, scope, kind, row.UniqueId, "",
                                               "table_session", bytes);
  else
    TfrmReceiptPreview::ShowPreviewWithReprint(OwnerForm(), preview, directPrint, scope, kind, "", draft.OrderId,
                                               "order", bytes);
}

// Loads the remembered order afresh, so the tickets follow what is stored now and not the bytes
// shown in the preview.
bool TfrmOrdersMain::PrintKitchenDirect(std::string& message) {
  message.clear();
  TOrderRepository repository;
  TOrderDraft draft;
  if (!repository.LoadOrderDraft(FKitchenReprintId, FKitchenReprintIsTable, draft)) {
    message = UiTextSelectedOrderLoadFailed();
    return false;
  }
  TCartLineList lines = repository.LoadCartLines(FKitchenReprintId, FKitchenReprintIsTable);
  int tickets = 0;
  const bool ok = TKitchenPrintService::PrintOrderTicketsNow(draft, lines, message, tickets);
  // Success with zero tickets would look like a finished print, so it is turned into a failure
  // with its own message.
  if (ok && tickets == 0) {
    message = UiText("이 주문에는 주방으로 보내는 메뉴가 없습니다.", "No item of this order goes to the kitchen.");
    return false;
  }
  return ok;
}

// ---- view and help ----

void TfrmOrdersMain::ViewOrderClick() {
  const TOrderListItem* row = SelectedRow();
  // The host may reload the board while it opens the order, so it is handed a copy and not the row
  // inside FRows.
  if (!row || !OnViewOrder) return;
  const TOrderListItem copy = *row;
  OnViewOrder(this, copy);
}

void TfrmOrdersMain::HelpClick() { TfrmTableOrderHelp::Execute(OwnerForm(), TfrmTableOrderHelp::kActiveTableOrders); }

}  // namespace varnel
