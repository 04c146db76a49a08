/*
 * Builds the counter sales screen's widgets and services, and holds its interaction lock, sub
 * modes, selection, display texts and frame events. The constructor creates the widgets first,
 * then the services and the cart renderer, whose callbacks lead back into the screen, then theme,
 * keypad, wiring, texts and catalog. After that the state fields drive what is shown: FSubMode and
 * FOrderViewMode together decide the lock, and UpdateActionButtons turns the lock into enabled or
 * disabled controls. Code that changes one of those fields has to refresh the controls afterwards,
 * as SetSubMode does. Cart changes reach the view through RefreshOrderItems and RefreshTotals.
 */
#include "screens/sales/untSalesMain.h"

#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/EmployeeRepository.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "menu/MenuCatalogService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "core/Database.h"
#include "sales/flow/SuspendedSaleService.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/sales/SalesHubSeams.h"
#include "screens/sales/SalesPrintSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untEmployeeSelectPrompt.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/AppTheme.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

template <typename T>
T* Named(QWidget* parent, const char* name) {
  return NewNamed<T>(parent, name);
}

TAppPanel* NewPanel(QWidget* parent, const char* name, TColor color) { return NewNamedPanel(parent, name, color); }

// The shared card look of the two columns, order list and product grid: white, rounded and thinly
// bordered, without a shadow.
TAppRoundPanel* NewColumnPanel(QWidget* parent, const char* name) {
  auto* p = Named<TAppRoundPanel>(parent, name);
  p->SetColor(0xFFFFFF);
  p->SetBorderColor(0xE5E7EB);
  p->SetBorderWidth(1);
  p->SetCornerRadius(18);
  p->SetShadow(false);
  return p;
}

// Every button of the frame starts as a white tile with black bold 12-pixel text.
TAppTileButton* NewFrameButton(QWidget* parent, const char* name, const QString& caption, const QRect& bounds) {
  auto* b = Named<TAppTileButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->SetBaseColor(0xFFFFFF);
  b->SetHoverColor(0xFFFFFF);
  b->SetPressedColor(0xFFFFFF);
  b->SetBorderColor(0xFFFFFF);
  b->SetTextColor(0x000000);
  b->SetCornerRadius(8);
  QFont f = MakeUiFont(9, true);
  // In Qt the size set last wins, so the 12 pixels replace the 9 points and only family and weight
  // remain from MakeUiFont.
  f.setPixelSize(12);
  b->setFont(f);
  b->SetCaption(caption);
  b->setGeometry(bounds);
  return b;
}

// Vertical centring is added here, so callers pass only the horizontal alignment.
QLabel* NewDesignedLabel(QWidget* parent, const char* name, const QString& caption, const QRect& bounds,
                         Qt::Alignment align) {
  QLabel* l = NewScreenLabel(parent, 10, false, 0x000000, name);
  l->setText(caption);
  l->setAlignment(align | Qt::AlignVCenter);
  l->setGeometry(bounds);
  return l;
}

}  // namespace

void TSalesSummaryPanel::paintEvent(QPaintEvent* event) {
  // The base panel paints first so that the card lands on top of its background; with no
  // OnPaintCard set, the panel looks like a plain TAppPanel.
  TAppPanel::paintEvent(event);
  if (!OnPaintCard) return;
  QPainter canvas(this);
  OnPaintCard(canvas);
}

// ---- construction ----

TfrmSalesMain::TfrmSalesMain(QWidget* parent) : TAppPanel(parent) {
  // Start of the timing that the last log line reports; the inner samples for layout, texts and
  // catalog show where the time within it went.
  const uint64_t start = GetTickCount64();
  LogLine("[SalesPerf] SalesMain.Create begin");
  setObjectName("frmSalesMain");
  // Has to come before the services: the cart renderer below is handed sbOrderItems, which is
  // still null until this call.
  BuildDesignedComponents();

  FSalesFlow = std::make_unique<TSalesFlowService>();
  FCatalog = std::make_unique<TMenuCatalogService>();
  FCartRenderer = std::make_unique<TCartItemListRenderer>(sbOrderItems);
  // The row callbacks capture this without a guard. That holds because the screen owns the
  // renderer and the destructor resets it before the sale flow that the handlers work on.
  FCartRenderer->OnSelect = [this](const std::string& id) { SelectLine(id); };
  FCartRenderer->OnQuantityChange = [this](const std::string& id, int q) { SetLineQuantity(id, q); };
  FCartRenderer->OnEditOptions = [this](const std::string& id) { EditLineOptionsClick(id); };
  FCartRenderer->OnDiscount = [this](const std::string& id) { LineDiscountClick(id); };
  FCartRenderer->OnToggleTakeout = [this](const std::string& id) { ToggleTakeawayClick(id); };
  FCartRenderer->OnRemove = [this](const std::string& id) { RemoveLine(id); };
  FSubTableClient = std::make_shared<THubSubTableOrderClient>();
  SetPaymentPopup(nullptr);
  FReceiptPreview = std::make_shared<TReceiptPreviewWindow>();
  FGuestQr = std::make_shared<TGuestQrSlips>();
  FTableKitchen = std::make_shared<THubTableKitchenService>();
  FCartRenderer->OnCanEditOptions = [this](const std::string& menuId) { return MenuHasOptions(menuId); };

  // Starting values for paging and the grid, 4 columns and 8 cards a page. The empty grid
  // signature stands for a canvas that has not been rendered yet.
  FCategoryPage = 0;
  FProductPage = 0;
  FGridColumns = 4;
  FCardWidth = 110;
  FCardHeight = 128;
  FCardsPerPage = 8;
  FGridSignature.clear();
  FPaymentBusy = false;
  SetPaymentPopup(nullptr);
  FHintText.clear();
  FHintVisible = false;
  FSubMode = 0;
  FEditLockHeld = false;
  setFont(MakeUiFont(10, false));

  const uint64_t layoutStart = GetTickCount64();
  BuildLayout();
  LogElapsed("[SalesPerf] SalesMain.Create.BuildLayout", layoutStart);

  if (IsScoreboardTheme())
    ApplyScoreboardTheme();
  else if (IsStorybookTheme())
    ApplyStorybookTheme();
  // Runs after the theme, so the summary labels end with these fonts whichever look was applied.
  ApplySummaryFonts();

  // Read once here; the keypad's widgets are only built when the setting is on, before the
  // handlers are wired and the texts set.
  FKeypadEnabled = TStoreContextService::IsSalesKeypadEnabled();
  if (FKeypadEnabled) BuildQuantityKeypad();
  WireEventHandlers();

  const uint64_t textStart = GetTickCount64();
  // Needs the cart renderer and the sale flow to exist, since it refreshes rows, member button and
  // totals as well as captions.
  ApplyLanguageStrings();
  LogElapsed("[SalesPerf] SalesMain.Create.ApplyLanguageStrings", textStart);

  FSalesFlow->TerminalId = TStoreContextService::GetTerminalId();
  FSelectedCategoryId = "all";
  // Set before the catalog loads, while the frame still has its design size; showEvent tests the
  // flag and lays the screen out at the size it is really shown with.
  FDeferProductCanvas = true;
  InitSalesEntryContext(FEntryContext);

  const uint64_t catalogStart = GetTickCount64();
  LoadCatalog();
  LogElapsed("[SalesPerf] SalesMain.Create.LoadCatalog", catalogStart);

  DisableAccelCharsRecursive(this);
  // Set as the last step, so that code testing it can tell a finished screen from one whose
  // constructor is still running.
  FConstructed = true;
  LogElapsed("[SalesPerf] SalesMain.Create done", start);
}

// The order matters: the edit lock is given back while the services it may need are alive, the
// timer is stopped so no renewal fires into a half-destroyed screen, and the sale flow with its
// cart goes last.
TfrmSalesMain::~TfrmSalesMain() {
  // The hub's lock is given back only while the database is still there.
  if (dmDatabase) ReleaseHeldEditLock();
  // A split payment still marked for a table is unmarked, or the guard would go on treating that
  // table as being split after the screen is gone. An empty id means nothing was marked.
  if (!FDutchPayGuardTableId.empty()) TLocalHubSubTableGuard::UnmarkDutchPayActive(FDutchPayGuardTableId);
  StopEditLockRenewTimer();
  FHeldSaleService.reset();
  // The renderer's rows live in the order viewport; it goes first.
  FCartRenderer.reset();
  FCatalog.reset();
  FSalesFlow.reset();
}

// Creates the fixed widgets at a design size of 951 by 695. Bounds and colours are starting values
// that the layout and theme code may replace, and the Korean column headers and button captions
// are placeholders until ApplyLanguageStrings runs. Parents are created before their children,
// because each child is given its parent here.
void TfrmSalesMain::BuildDesignedComponents() {
  resize(951, 695);
  SetColor(0xF8FAFC);
  pnlRoot = NewPanel(this, "pnlRoot", 0xF8FAFC);
  pnlOrderList = NewColumnPanel(pnlRoot, "pnlOrderList");
  pnlOrderListHost = NewPanel(pnlOrderList, "pnlOrderListHost", 0xFFFFFF);
  pnlOrderHeader = NewPanel(pnlOrderListHost, "pnlOrderHeader", 0xFFFFFF);
  lblHeaderProduct = NewDesignedLabel(pnlOrderHeader, "lblHeaderProduct", QString::fromUtf8("상품"),
                                      QRect(16, 16, 100, 20), Qt::AlignLeft);
  lblHeaderQuantity = NewDesignedLabel(pnlOrderHeader, "lblHeaderQuantity", QString::fromUtf8("수량"),
                                       QRect(130, 16, 40, 20), Qt::AlignHCenter);
  lblHeaderPrice = NewDesignedLabel(pnlOrderHeader, "lblHeaderPrice", QString::fromUtf8("단가"),
                                    QRect(254, 16, 72, 20), Qt::AlignRight);
  sbOrderItems = NewPanel(pnlOrderListHost, "sbOrderItems", 0xFFFFFF);
  pnlOrderSummary = Named<TSalesSummaryPanel>(pnlOrderListHost, "pnlOrderSummary");
  pnlOrderSummary->SetColor(0xFFFFFF);
  const Qt::Alignment left = Qt::AlignLeft;
  const Qt::Alignment right = Qt::AlignRight;
  lblSubtotalLabel = NewDesignedLabel(pnlOrderSummary, "lblSubtotalLabel", QString::fromUtf8("주문 금액"),
                                      QRect(16, 16, 160, 20), left);
  lblSubtotalValue = NewDesignedLabel(pnlOrderSummary, "lblSubtotalValue", "0", QRect(256, 16, 96, 20), right);
  lblDiscountLabel = NewDesignedLabel(pnlOrderSummary, "lblDiscountLabel", QString::fromUtf8("할인 금액"),
                                      QRect(16, 44, 160, 20), left);
  lblDiscountValue = NewDesignedLabel(pnlOrderSummary, "lblDiscountValue", "0", QRect(256, 44, 96, 20), right);
  lblTaxLabel = NewDesignedLabel(pnlOrderSummary, "lblTaxLabel", QString::fromUtf8("세금"), QRect(16, 72, 160, 20),
                                 left);
  lblTaxValue = NewDesignedLabel(pnlOrderSummary, "lblTaxValue", "0", QRect(256, 72, 96, 20), right);
  pnlTotalDivider = NewPanel(pnlOrderSummary, "pnlTotalDivider", 0xCBDCEA);
  pnlTotalDivider->setGeometry(16, 100, 336, 1);
  lblTotalLabel = NewDesignedLabel(pnlOrderSummary, "lblTotalLabel", QString::fromUtf8("결제 예정"),
                                   QRect(16, 116, 160, 20), left);
  lblTotalValue = NewDesignedLabel(pnlOrderSummary, "lblTotalValue", "0", QRect(232, 110, 120, 27), right);
  // 20 pixels high: 15 points, the size every layout pass restores.
  FTotalFontSize = 15;
  lblTotalValue->setFont(MakeUiFont(FTotalFontSize, true));
  // An amount wider than its place is drawn smaller, then ended with "…":
  // right-aligned and clipped, it would lose its first digits.
  for (QLabel* amount : {lblSubtotalValue, lblDiscountValue, lblTaxValue, lblTotalValue}) SetLabelFitted(amount, 7);
  pnlPaymentButtons = NewPanel(pnlOrderListHost, "pnlPaymentButtons", 0xFFFFFF);
  btnPayment = NewFrameButton(pnlPaymentButtons, "btnPayment", QString::fromUtf8("결제"), QRect(16, 18, 160, 44));
  btnOrderComplete = NewFrameButton(pnlPaymentButtons, "btnOrderComplete", QString::fromUtf8("주문 완료"),
                                    QRect(188, 18, 164, 44));
  pnlContentGap = NewPanel(pnlRoot, "pnlContentGap", 0xF8FAFC);
  pnlProductGrid = NewColumnPanel(pnlRoot, "pnlProductGrid");
  pnlProductGridHost = NewPanel(pnlProductGrid, "pnlProductGridHost", 0xFFFFFF);
  pnlCategoryFilter = NewPanel(pnlProductGridHost, "pnlCategoryFilter", 0xFFFFFF);
  btnCategoryAll = Named<TAppCategoryButton>(pnlCategoryFilter, "btnCategoryAll");
  btnCategoryAll->setGeometry(24, 2, 140, 44);
  btnCategoryAll->SetCaption(QString::fromUtf8("전체"));
  {
    QFont f = MakeUiFont(14, true);
    // The 19 pixels replace the 14 points, as in NewFrameButton.
    f.setPixelSize(19);
    btnCategoryAll->setFont(f);
  }
  btnCategoryAll->SetCornerRadius(8);
  btnCategoryAll->SetBaseColor(0xFFFFFF);
  btnCategoryAll->SetHoverColor(0xFFFFFF);
  btnCategoryAll->SetPressedColor(0xFFFFFF);
  btnCategoryAll->SetBorderColor(0xFFFFFF);
  btnCategoryAll->SetActiveColor(0xFFFFFF);
  btnCategoryAll->SetTextColor(0x000000);
  btnCategoryAll->SetNormalTextColor(0x000000);
  btnCategoryAll->SetActiveTextColor(0xFFFFFF);
  btnCategoryAll->setCursor(Qt::PointingHandCursor);
  btnPrevPage = NewFrameButton(pnlCategoryFilter, "btnPrevPage", QString::fromUtf8("◀"), QRect(409, 12, 40, 40));
  lblPageInfo = NewDesignedLabel(pnlCategoryFilter, "lblPageInfo", "1/1", QRect(457, 4, 32, 40), Qt::AlignHCenter);
  SetLabelColor(lblPageInfo, 0x747474);
  btnNextPage = NewFrameButton(pnlCategoryFilter, "btnNextPage", QString::fromUtf8("▶"), QRect(497, 12, 40, 40));
  // The two pager buttons depart from the frame button's defaults: a larger arrow and a tighter
  // corner for their 40 by 40 square.
  for (TAppTileButton* b : {btnPrevPage, btnNextPage}) {
    QFont f = MakeUiFont(12, true);
    f.setPixelSize(16);
    b->setFont(f);
    b->SetCornerRadius(4);
  }
  sbProductGrid = NewPanel(pnlProductGridHost, "sbProductGrid", 0xFFFFFF);
  pnlBottomActions = NewPanel(pnlProductGridHost, "pnlBottomActions", 0xFFFFFF);
  const char* names[] = {"btnDiscount", "btnMember", "btnCoupon", "btnCancel", "btnHold"};
  const char* captions[] = {"할인", "회원", "쿠폰", "취소", "보류"};
  TAppTileButton** targets[] = {&btnDiscount, &btnMember, &btnCoupon, &btnCancel, &btnHold};
  // The three arrays run in parallel, so a new action needs an entry at the same index in each,
  // and a higher loop limit. Buttons are 92 wide on a step of 104, which leaves gaps of 12: the
  // lefts are 16, 120, 224, 328 and 432.
  for (int i = 0; i < 5; ++i)
    *targets[i] = NewFrameButton(pnlBottomActions, names[i], QString::fromUtf8(captions[i]),
                               QRect(16 + 104 * i, 6, 92, 44));
  // The hold button exists but is not offered; ApplyLanguageStrings hides it again on each pass.
  btnHold->hide();
}

// Adds the parts that are made in code to the designed ones: table header, summary extras,
// category pager and selected-line panel. The constructor calls it before the theme is applied, so
// that the theme finds those parts in place.
void TfrmSalesMain::BuildLayout() {
  AfterCreateHook();
  ApplyBaseStyle();
  BuildTableHeader();
  EnsureSummaryExtras();
  EnsureCategoryPagerButtons();
  EnsureSelectedLinePanel();
}

// ---- state and the interaction lock ----

bool TfrmSalesMain::IsSubPos() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

// Locked while an order is only being viewed, while options are being chosen (sub mode 1) or while
// a split payment is open (sub mode 2). The cart and action lock queries in the header are aliases
// of this one.
bool TfrmSalesMain::IsInteractionLocked() const { return FOrderViewMode || FSubMode == 1 || FSubMode == 2; }

// True means blocked, with the reason already shown, so a handler can simply return on true.
bool TfrmSalesMain::CheckInteractionLocked() {
  if (!IsInteractionLocked()) return false;
  ShowInteractionLockedNotice();
  return true;
}

// The sub mode is tested before the order view, so if both apply the cashier reads about the step
// that has to be finished first. Without a lock nothing is shown.
void TfrmSalesMain::ShowInteractionLockedNotice() {
  if (FSubMode == 1)
    CompatShowMessage(UiText("옵션 선택을 끝난 뒤 결제하세요. 확인을 눌러 담거나 취소하세요.",
                             "Finish option selection before payment. Press Confirm to add, or Cancel."));
  else if (FSubMode == 2)
    CompatShowMessage(UiText("분할 결제를 끝낸 뒤 다시 시도하세요. 진행 또는 취소를 사용하세요.",
                             "Finish split payment first. Use Proceed or Cancel."));
  else if (FOrderViewMode)
    CompatShowMessage(
        UiText("주문 조회 중에는 변경하거나 결제할 수 없습니다. 닫은 뒤 다시 시도하세요.",
               "You cannot change the cart or pay while viewing an order. Close the view and try again."));
}

// Works out every action button anew from the lock, the table entry and the terminal role, so it
// can be called after any state change without knowing the previous state.
void TfrmSalesMain::UpdateActionButtons() {
  const bool locked = IsInteractionLocked();
  btnDiscount->setEnabled(!locked);
  btnMember->setEnabled(!locked);
  // A sub terminal keeps the coupon button disabled even when nothing is locked.
  btnCoupon->setEnabled(!locked && FSubMode != 2 && !IsSubPos());
  // Cancel stays usable in an order view although the view counts as locked; during option choice
  // or a split payment outside a view it is disabled.
  btnCancel->setEnabled(!locked || FOrderViewMode);
  btnOrderComplete->setEnabled(FTableEntryActive && !locked);
  btnPayment->setEnabled(!locked);
  // The button is optional, hence the null test. isHidden reads the button's own flag, whereas
  // isVisible would also be false while a parent is hidden, such as before the screen is first
  // shown.
  if (btnMore) btnMore->setEnabled(!btnMore->isHidden() && !locked);
  ApplyLockToCartControls();
  ApplyThemeButtonStates();
}

// Passes the lock on to the cart rows, then lets the selected-line panel and the keypad update
// themselves.
void TfrmSalesMain::ApplyLockToCartControls() {
  if (FCartRenderer) FCartRenderer->SetRowButtonsEnabled(!IsInteractionLocked());
  UpdateSelectedLinePanel();
  UpdateQuantityKeypad();
}

// Switches the right column: 0 shows the products, 1 the option selector, 2 the split payment. In
// mode 1 the product host stays visible because the selector is its child, and only tabs and grid
// are hidden; in mode 2 the whole host goes. The buttons come last, since their lock is read from
// the FSubMode stored at the top.
void TfrmSalesMain::SetSubMode(uint8_t mode) {
  FSubMode = mode;
  const bool products = mode == 0;
  pnlCategoryFilter->setVisible(products);
  sbProductGrid->setVisible(products);
  // The pager returns only when there is something to page: with a single page it stays hidden in
  // product mode too.
  if (pnlProductPager) pnlProductPager->setVisible(products && ProductPages() > 1);
  if (FOptionSelector) {
    FOptionSelector->setVisible(mode == 1);
    if (mode == 1) FOptionSelector->raise();
  }
  pnlProductGridHost->setVisible(mode != 2);
  UpdateActionButtons();
}

// Creates the selector on first use and keeps it for later ones, as a child of the product host.
// It is created hidden; SetSubMode(1) is what makes it visible, so this call has to come before
// it.
void TfrmSalesMain::ShowOptionSelector() {
  if (!FOptionSelector) {
    FOptionSelector = new TfraMenuOptionSelector(pnlProductGridHost);
    FOptionSelector->setGeometry(0, 0, pnlProductGridHost->width(), pnlProductGridHost->height());
    FOptionSelector->hide();
    FOptionSelector->OnConfirm = [this](TfraMenuOptionSelector*, const TMenuCatalogItem& item,
                                        const std::vector<TCartLineOption>& options) {
      OptionSelectorConfirmed(item, options);
    };
    FOptionSelector->OnCancel = [this](TfraMenuOptionSelector*) { OptionSelectorCancelled(); };
  }
  FOptionSelector->raise();
}


// Abandons whatever the screen was doing and empties the sale. View mode, split payment and
// selector are left first, then selection and pending edits are dropped so that no line id
// outlives its line. The sale is reset before the refreshes, which would otherwise draw the old
// cart again.
void TfrmSalesMain::StartNewSale() {
  FOrderViewMode = false;
  ExitDutchPayMode();
  if (FOptionSelector) FOptionSelector->CloseSelector();
  if (FSubMode != 0) SetSubMode(0);
  FSelectedLineId.clear();
  FEditingExistingLine = false;
  FEditingLineId.clear();
  FPendingAdd = false;
  FSalesFlow->ResetSale();
  UpdateMemberButton();
  RefreshOrderItems();
  RefreshTotals();
}

// The strict test: no view, table, edit lock, sub mode, cart line or customer. A table opened with
// an empty cart is therefore not idle here, though IsCartIdle may still be true for it.
bool TfrmSalesMain::IsIdle() const {
  return !FOrderViewMode && !FTableEntryActive && !FEditLockHeld && FSubMode == 0 &&
         FSalesFlow->Cart->GetLineCount() == 0 && !FSalesFlow->HasCustomer();
}

// Looks only at the cart and at a payment under way; a chosen customer or an open table does not
// count.
bool TfrmSalesMain::IsCartIdle() const { return !FPaymentBusy && FSalesFlow->Cart->GetLineCount() == 0; }

// An id that is empty after trimming clears the selection. The rows are refreshed before scrolling
// so that the line has a row to scroll to, and the line panel is placed after the scroll because
// the row has moved.
void TfrmSalesMain::SelectCartLine(const std::string& lineId) {
  const std::string id = TrimText(lineId);
  FSelectedLineId = id;
  RefreshOrderItems();
  if (!id.empty()) {
    FCartRenderer->ScrollToLine(id);
    LayoutKeypadLinePanel();
  }
}

// Lighter than SelectCartLine with an empty id: the rows are kept and only lose their highlight.
// The early return makes repeated clicks on empty areas cost nothing.
void TfrmSalesMain::ClearSelectedLine() {
  if (FSelectedLineId.empty()) return;
  FSelectedLineId.clear();
  FCartRenderer->SetSelectedLineId(std::string());
  UpdateSelectedLinePanel();
  UpdateQuantityKeypad();
}

// Reads FItemCount and FDiscountAmount, so both must be current before the call. With 3 items the
// caption is "Order Amount (3 items)"; with none, or when plainCaption is set, it is "Order
// Total". The badge shows the count either way.
void TfrmSalesMain::UpdateOrderTotalCaption(bool plainCaption) {
  if (plainCaption || FItemCount < 1)
    lblSubtotalLabel->setText(ToQ(UiText("주문 금액", "Order Total")));
  else
    lblSubtotalLabel->setText(
        ToQ(UiTextFormat("주문 금액 (총 %d개)", "Order Amount (%d items)", {FItemCount})));
  if (lblItemCountBadge) lblItemCountBadge->setText(ToQ(UiTextFormat("%d개", "%d items", {FItemCount})));
  const TColor normal = ByTheme<TColor>(0x475769, 0xD4D6F6, 0x5E554D);
  const TColor accent = ByTheme<TColor>(0xDC2626, 0xFFB4AB, 0xA8281F);
  if (FDiscountAmount > 0) {
    // The discount is held as a positive amount and gets its minus sign only here, for display.
    lblDiscountValue->setText(ToQ("-" + FormatMoney(FDiscountAmount)));
    SetLabelColor(lblDiscountValue, accent);
  } else {
    lblDiscountValue->setText(ToQ(FormatMoney(0)));
    SetLabelColor(lblDiscountValue, normal);
  }
}

// Works on a copy, so the sale's own totals keep their tax. For a total of 11000 with a tax of
// 1000 and no receipt, the customer sees 10000 and no tax; a tax above the total gives 0, not a
// negative amount.
TCartTotals TfrmSalesMain::CustomerDisplayTotals(const TCartTotals& totals, bool issueReceipt) {
  TCartTotals shown = totals;
  if (!issueReceipt && totals.Tax > 0) {
    shown.Total = std::max<int64_t>(0, totals.Total - totals.Tax);
    shown.Tax = 0;
    shown.TaxLines.clear();
  }
  return shown;
}

void TfrmSalesMain::PushCustomerDisplay(const TCartTotals& totals) {
  const TCartTotals shown = CustomerDisplayTotals(totals, FSalesFlow->GetIssueReceipt());
  // The table name goes along only during a table entry; a counter sale sends an empty name.
  TCustomerDisplayService::UpdateCart(FSalesFlow->Cart->Lines, shown, FTableEntryActive ? FTable.TableName : "");
}

// True means the removal may go ahead. The password is asked for only when the cart has lines,
// this terminal is subject to the admin password and cart removal is guarded; any one of these
// missing lets it pass without a prompt.
bool TfrmSalesMain::AuthorizeCartRemoval() {
  if (FSalesFlow->Cart->GetLineCount() == 0) return true;
  if (!TAdminPasswordService::AppliesToTerminal()) return true;
  if (!TAdminPasswordService::IsCartRemovalGuarded()) return true;
  return RequireAdminPassword(UiText("장바구니 품목 빼기", "Take items out of the cart"));
}

// False only when the cashier leaves the employee prompt, and the caller should then stop. With
// the feature off, an employee chosen earlier is cleared so the sale does not carry one.
bool TfrmSalesMain::EnsureSaleEmployee() {
  if (!TStoreContextService::IsEmployeeFeatureEnabled()) {
    FSalesFlow->ClearEmployee();
    return true;
  }
  // A store without active employees is not held up, since there would be nobody to choose; an
  // employee already set is kept without asking again.
  if (CountActiveEmployees() < 1 || FSalesFlow->HasEmployee()) return true;
  std::string id;
  std::string name;
  if (!PromptEmployeeSelection(id, name)) return false;
  FSalesFlow->SetEmployee(id, name);
  return true;
}

// A tick count in milliseconds, good for measuring elapsed time but not a time of day.
void TfrmSalesMain::MarkTableEntryTime() { FTableEntryTick = GetTickCount64(); }

// ---- texts ----

void TfrmSalesMain::ApplyLanguageStrings() {
  // May run again at any time, as RefreshLanguage does, so widgets that are optional or made later
  // are tested for null. Captions that depend on state come from their own update methods further
  // down.
  const TTranslateSample sample = BeginTranslateSample();
  lblHeaderProduct->setText(ToQ(UiText("상품명", "Item")));
  lblHeaderQuantity->setText(ToQ(UiText("수량", "Qty")));
  lblHeaderPrice->setText(ToQ(UiText("금액", "Amount")));
  // Follows the three header captions directly, so the header is laid out with the new texts.
  LayoutCartHeader();
  lblDiscountLabel->setText(ToQ(UiText("할인", "Discount")));
  if (lblPrepaymentNotice)
    lblPrepaymentNotice->setText(ToQ(UiText("선결제되었습니다. 주문을 종료하려면 결제를 진행하세요.",
                                            "Prepayment completed. Finish with the [Pay] button.")));
  if (lblPrepaidCaption) lblPrepaidCaption->setText(ToQ(PrepaidCaption()));
  if (lblSupplyCaption) lblSupplyCaption->setText(ToQ(UiText("공급가액", "Supply Amount")));
  if (btnMore) btnMore->SetHint(ToQ(UiText("더보기", "More")));
  StyleCategoryTab(btnCategoryAll, UiTextAll(), "all");
  btnPayment->SetCaption(ToQ(UiText("결제", "Pay")));
  btnOrderComplete->SetCaption(ToQ(UiText("주문 완료", "Complete Order")));
  btnDiscount->SetCaption(ToQ(UiText("할인", "Discount")));
  UpdateMemberButton();
  FCartRenderer->RefreshTakeoutHint();
  btnCoupon->SetCaption(ToQ(UiText("쿠폰", "Coupon")));
  btnCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  if (btnTableChip) btnTableChip->SetCaption(ToQ(UiText("테이블", "Table")));
  if (btnHelpChip) btnHelpChip->SetCaption(ToQ(UiText("도움말", "Help")));
  if (btnPrepaidChip) btnPrepaidChip->SetCaption(ToQ(PrepaidCaption()));
  if (btnPrevLine) btnPrevLine->SetHint(ToQ(UiText("이전 메뉴 선택", "Select the previous item")));
  if (btnNextLine) btnNextLine->SetHint(ToQ(UiText("다음 메뉴 선택", "Select the next item")));
  btnHold->hide();
  if (FOptionSelector) FOptionSelector->ApplyLanguageStrings();
  UpdateSelectedLinePanel();
  UpdateQuantityKeypad();
  // Rows, mode captions, totals and table header also contain translated text, so changing the
  // labels alone would leave them in the previous language.
  RefreshOrderItems();
  UpdateModeCaptions();
  RefreshTotals();
  RefreshTableHeader();
  EndTranslateSample("SalesMain.ApplyLanguageStrings", sample);
}

void TfrmSalesMain::RefreshLanguage() { ApplyLanguageStrings(); }

// ---- events of the frame ----

void TfrmSalesMain::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  FrameResize();
}

void TfrmSalesMain::showEvent(QShowEvent* event) {
  TAppPanel::showEvent(event);
  // Does the layout put off during construction, as long as the flag is still set when the frame
  // is shown.
  if (FDeferProductCanvas) RelayoutScreen();
}

bool TfrmSalesMain::eventFilter(QObject* watched, QEvent* event) {
  // The cart shows no scroll bars in any look: the wheel moves the rows.
  if (event->type() == QEvent::Wheel && watched == sbOrderItems) {
    // The event is accepted and reported as handled, so the wheel does not also reach the panel's
    // own handling.
    CartWheelScroll(static_cast<QWheelEvent*>(event)->angleDelta().y());
    event->accept();
    return true;
  }
  // A release on one of the background areas drops the line selection. The event is not consumed
  // and goes on to the base class.
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The null test on w matters: a watched object that is not a widget gives null, which would
    // otherwise equal a panel that has not been created.
    if (w && (w == pnlRoot || w == pnlProductGrid || w == pnlProductGridHost || w == pnlCategoryFilter ||
              w == sbProductGrid || w == pnlOrderSummary || w == pnlPaymentButtons || w == pnlBottomActions ||
              w == pnlSelectedLine))
      PanelDeselectClick();
  }
  return TAppPanel::eventFilter(watched, event);
}

void TfrmSalesMain::PanelDeselectClick() { ClearSelectedLine(); }

// A wheel notch is 120, turned into 60 with the sign reversed: 120 gives -60, and -240 gives 120.
// The division is in whole numbers, so only full notches count. The line panel is placed again
// because its row has moved.
void TfrmSalesMain::CartWheelScroll(int wheelDelta) {
  FCartRenderer->ScrollBy((wheelDelta / 120) * -60);
  LayoutKeypadLinePanel();
}

// One entry for both kinds of sale: a table entry saves its order, a counter sale goes to payment.
void TfrmSalesMain::CompleteOrPayClick() {
  if (FTableEntryActive)
    CompleteOrder();
  else
    PayClick();
}

}  // namespace varnel
