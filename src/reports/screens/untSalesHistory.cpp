/*
 * Shows a store's past sales as a paged list and the chosen sale in full beside it, where it can
 * be printed again, refunded or given a cash receipt. The period buttons and filters only set what
 * to look for; ReloadSales opens a pager for that, FetchRows reads from it into FRows as the grid
 * asks, and the first sale goes to ShowOrderDetail. Grid row 0 is the header, so grid row n is
 * FRows[n - 1], while FSelectedIndex counts from 0 in FRows. Delivery channel orders take their
 * own path through detail and printing and cannot be refunded here. No sales are read before
 * OpenScreen or Apply.
 */
#include "reports/screens/untSalesHistory.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "backoffice/SalesSyncService.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/OrderPaymentRepository.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/OrderTypeNames.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/CashDrawerService.h"
#include "payments/CashReceiptRepository.h"
#include "payments/CashReceiptService.h"
#include "payments/refunds/TableRefundService.h"
#include "payments/screens/untCashReceiptDialog.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/QuickReportView.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistoryLook.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using namespace sales_history_look;

// Passed to RefundOrder with each refund made on this screen; it stays in English whatever
// language the screen shows.
constexpr const char* kRefundReason = "User refund from sales history";

// Shared by the reprint failure and the cash receipt button, so a missing order reads the same in
// both places.
std::string OrderNotFoundText() {
  return UiText("주문 정보를 찾지 못했습니다. 주문 번호를 확인하세요.",
                "Order information not found. Check the order number.");
}

std::string RowKind(bool delivery) { return delivery ? UiText("주문서", "Order sheet") : UiText("영수증", "Receipt"); }

// A line's row with its options, and under it the line's discount as the
// receipt prints it.
void AddLineRows(std::vector<TOrderItemData>& items, const TCartLine& line, const std::string& name) {
  // Price is the amount for the whole line, so 3 at 4,000 gives 12,000. The options below it carry
  // their own price difference each and are not added in here.
  TOrderItemData d;
  d.Key = line.LineId;
  d.Name = name;
  d.Quantity = line.Quantity;
  d.Price = line.UnitPrice * line.Quantity;
  for (const TCartLineOption& o : line.Options) d.Options.push_back({o.OptionItemName, o.PriceDelta});
  items.push_back(std::move(d));
  // The discount becomes a row of its own with a negative price: a discount of 500 shows as -500.
  // Its key is the line's id with a prefix, so it differs from the key of the line above. A line
  // without a discount adds just one row.
  if (const int64_t discount = TReceiptTemplates::LineDiscount(line); discount > 0) {
    TOrderItemData row;
    row.Key = "discount-" + line.LineId;
    row.Name = TReceiptTemplates::LineDiscountLabel();
    row.Price = -discount;
    items.push_back(std::move(row));
  }
}

}  // namespace

// The range is set before the controls are built because ApplyLanguageStrings prints it in the
// range hint. ClearDetail comes after the texts and leaves the detail side blank with its actions
// off. The list stays empty until a reload, since there is no pager yet.
TfrmSalesHistory::TfrmSalesHistory(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmSalesHistory");
  SetColor(kPage);
  setFont(Font(10));
  FRangeStart = FRangeEnd = TStoreContextService::GetBusinessDate();
  BuildControls();
  StylePeriodButtons(btnToday);
  ApplyLanguageStrings();
  ClearDetail();
  DisableAccelCharsRecursive(this);
}

TfrmSalesHistory::~TfrmSalesHistory() = default;

// Creates the widgets once and wires their signals and event filters. Qt parents own what is
// created here. Positions are left to LayoutScreen, and texts that depend on the language to
// ApplyLanguageStrings.
void TfrmSalesHistory::BuildControls() {
  pnlRoot = Panel(this, "pnlRoot", kPage);
  // OnBack is looked up at the click, not now, so it can be set after the screen is built, and an
  // unset one does nothing.
  CreateDialogBar(this, pnlRoot, ToQ(UiText("판매 내역", "Sales History")), FTitle, FBack, FBar, [this] {
    if (OnBack) OnBack();
  });
  FTitle->setObjectName("lblTitle");
  FBack->setObjectName("btnBack");
  lblResults = Label(FBar, "lblResults", 9, true, kGrey);
  lblResults->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblResults->resize(160, 36);

  pnlContent = Panel(pnlRoot, "pnlContent", kPage);
  pnlLeftColumn = Panel(pnlContent, "pnlLeftColumn", kPage);
  pnlLeftCard = Card(pnlLeftColumn, "pnlLeftCard", 18);
  pnlFilter = Inset(pnlLeftCard, "pnlFilter");
  pnlContentGap = Panel(pnlContent, "pnlContentGap", kPage);
  pnlRightColumn = Panel(pnlContent, "pnlRightColumn", kPage);

  // Each period button gets its own click method through the member pointer. Those methods change
  // the range and the look but do not read sales; that waits for Apply.
  auto period = [this](const char* name, void (TfrmSalesHistory::*click)()) {
    auto* b = new TAppCategoryButton(pnlFilter);
    b->setObjectName(name);
    connect(b, &TAppBaseButton::Clicked, this, [this, click] { (this->*click)(); });
    return b;
  };
  btnToday = period("btnToday", &TfrmSalesHistory::btnTodayClick);
  btnYesterday = period("btnYesterday", &TfrmSalesHistory::btnYesterdayClick);
  btnWeek = period("btnWeek", &TfrmSalesHistory::btnWeekClick);
  btnCustom = period("btnCustom", &TfrmSalesHistory::btnCustomClick);

  pnlCustomRange = new QWidget(pnlFilter);
  pnlCustomRange->setObjectName("pnlCustomRange");
  pnlCustomRange->hide();
  // The event filter goes on both the edit and the card around it: the edit so that Enter runs the
  // search, the card so that a click beside the text still puts the focus in the edit.
  auto dateEdit = [this](const char* wrapName, const char* editName, QDateEdit*& edit) {
    auto* wrap = Card(pnlCustomRange, wrapName, 12);
    edit = new QDateEdit(wrap);
    edit->setObjectName(editName);
    edit->setFont(Font(10));
    edit->setDisplayFormat("yyyy-MM-dd");
    edit->setCalendarPopup(true);
    edit->setFrame(false);
    edit->installEventFilter(this);
    wrap->installEventFilter(this);
    return wrap;
  };
  FStartWrap = dateEdit("pnlStartDate", "edtStartDate", edtStartDate);
  FEndWrap = dateEdit("pnlEndDate", "edtEndDate", edtEndDate);
  FTilde = Label(pnlCustomRange, "lblRangeTilde", 11, false, kGrey);
  FTilde->setText("~");
  FTilde->setAlignment(Qt::AlignCenter);

  // Nothing is connected to a change of choice, so a new status or channel takes effect at the
  // next reload. The filter on the card opens the list when the click lands beside the box itself.
  auto combo = [this](const char* wrapName, const char* name, QComboBox*& box) {
    auto* wrap = Card(pnlFilter, wrapName, 12);
    box = new QComboBox(wrap);
    box->setObjectName(name);
    box->setFont(Font(10));
    box->setFrame(false);
    wrap->installEventFilter(this);
    InstallWheelForwarding(box, this);
    return wrap;
  };
  FChannelWrap = combo("pnlChannel", "cboChannel", cboChannel);
  FStatusWrap = combo("pnlStatus", "cboStatus", cboStatus);
  FSearchWrap = Card(pnlFilter, "pnlSearch", 12);
  edtSearch = new QLineEdit(FSearchWrap);
  edtSearch->setObjectName("edtSearch");
  edtSearch->setFont(Font(10));
  edtSearch->setFrame(false);
  edtSearch->installEventFilter(this);
  FSearchWrap->installEventFilter(this);

  btnApply = Button(pnlFilter, "btnApply");
  btnApply->SetBaseColor(kBlue);
  btnApply->SetBorderColor(kBlue);
  btnApply->SetHoverColor(kBlueHover);
  btnApply->SetPressedColor(kBluePressed);
  btnApply->SetTextColor(0xFFFFFF);
  connect(btnApply, &TAppBaseButton::Clicked, this, [this] { btnApplyClick(); });
  lblRangeHint = Label(pnlFilter, "lblRangeHint", 8, false, kGrey);
  lblUploadStatus = Label(pnlFilter, "lblUploadStatus", 8, false, kGrey);
  lblUploadStatus->hide();

  grdSales = new QTableView(pnlLeftCard);
  grdSales->setObjectName("grdSales");
  // Row 0 is the drawn header; an empty list still shows one blank row.
  FGridModel = new TPagedRowsModel(
      this, {5, kPageRows, 1, 2, kLargestPageRows}, [this](int n) { return FetchRows(n); },
      [this](int row, int column, int role) { return GridCell(row, column, role); });
  grdSales->setModel(FGridModel);
  grdSales->verticalHeader()->hide();
  grdSales->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A header section cannot be made smaller than the minimum size, so the minimum is brought down
  // to the header row's height before row 0 is given that height below.
  grdSales->verticalHeader()->setMinimumSectionSize(kHeaderRowHeight);
  grdSales->verticalHeader()->setDefaultSectionSize(kDataRowHeight);
  grdSales->horizontalHeader()->hide();
  grdSales->setShowGrid(false);
  grdSales->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdSales->setSelectionMode(QAbstractItemView::SingleSelection);
  grdSales->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid takes no keyboard focus, so the user picks a sale by pressing on it, which arrives
  // through the pressed signal connected below.
  grdSales->setFocusPolicy(Qt::NoFocus);
  grdSales->setFrameShape(QFrame::NoFrame);
  grdSales->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grdSales->setItemDelegate(new TSalesGridDelegate(grdSales, this));
  // Without mouse tracking, move events arrive only while a button is held down, and eventFilter
  // could not follow the hovered row.
  grdSales->setMouseTracking(true);
  grdSales->viewport()->setMouseTracking(true);
  grdSales->viewport()->installEventFilter(this);
  grdSales->setRowHeight(0, kHeaderRowHeight);
  connect(grdSales, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) { grdSalesSelectCell(index.row()); });

  pnlDetailHeaderCard = Card(pnlRightColumn, "pnlDetailHeaderCard", 18);
  lblDetailTitle = Label(pnlDetailHeaderCard, "lblDetailTitle", 16, true, kDark);
  lblBusinessDay = Label(pnlDetailHeaderCard, "lblBusinessDay", 9, false, kGrey);
  lblDetailTime = Label(pnlDetailHeaderCard, "lblDetailTime", 10, false, kGrey);
  lblChannelInfo = Label(pnlDetailHeaderCard, "lblChannelInfo", 11, false, kDark);
  pnlBadge = Card(pnlDetailHeaderCard, "pnlBadge", 13, kFaint, clNone);
  lblDetailStatus = Label(pnlBadge, "lblDetailStatus", 9, true, kGrey);
  lblDetailStatus->setAlignment(Qt::AlignCenter);

  pnlDetailItemsCard = Card(pnlRightColumn, "pnlDetailItemsCard", 18);
  pnlItemHeader = Inset(pnlDetailItemsCard, "pnlItemHeader");
  lblItemCount = Label(pnlItemHeader, "lblItemCount", 10, false, kGrey);
  sbxItems = new QScrollArea(pnlDetailItemsCard);
  sbxItems->setObjectName("sbxItems");
  sbxItems->setFrameShape(QFrame::NoFrame);
  sbxItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll box must not size its content by itself: FitItemsHost sets both the width and the
  // height of the host.
  sbxItems->setWidgetResizable(false);
  sbxItems->viewport()->setAutoFillBackground(true);
  sbxItems->viewport()->setPalette(QPalette(Qt::white));
  sbxItems->viewport()->installEventFilter(this);
  // Created without a parent because setWidget below makes the scroll area its owner. The renderer
  // draws its rows into this same widget, so the host must exist before the renderer.
  FItemsHost = new QWidget;
  FItemsHost->setObjectName("pnlItems");
  FItemsHost->setAutoFillBackground(true);
  FItemsHost->setPalette(QPalette(Qt::white));
  sbxItems->setWidget(FItemsHost);
  FItemRenderer = std::make_unique<TOrderItemViewRenderer>(FItemsHost);
  FItemRenderer->SetInsets(14, 14, 12);
  lblNoItems = Label(pnlDetailItemsCard, "lblNoItems", 10, false, kGrey);
  lblNoItems->setAlignment(Qt::AlignCenter);
  lblNoItems->setWordWrap(true);

  pnlSummary = Inset(pnlDetailItemsCard, "pnlSummary");
  lblTotalLabel = Label(pnlSummary, "lblTotalLabel", 10, true, kGrey);
  lblTotalValue = Label(pnlSummary, "lblTotalValue", 16, true, kBlue);
  lblTotalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(lblTotalValue, 8);
  lblPaymentLabel = Label(pnlSummary, "lblPaymentLabel", 10, true, kGrey);
  lblPaymentValue = Label(pnlSummary, "lblPaymentValue", 10, false, kDark);
  lblPaymentValue->setWordWrap(true);
  lblPaymentValue->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblOwedLabel = Label(pnlSummary, "lblOwedLabel", 10, true, kRed);
  lblOwedValue = Label(pnlSummary, "lblOwedValue", 12, true, kRed);
  lblOwedValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(lblOwedValue, 7);
  // Hidden until SetOwed gets an amount above zero.
  lblOwedLabel->hide();
  lblOwedValue->hide();

  pnlActions = Inset(pnlDetailItemsCard, "pnlActions");
  btnReprint = Button(pnlActions, "btnReprint");
  btnCashReceipt = Button(pnlActions, "btnCashReceipt");
  btnCashReceipt->hide();
  btnRefund = Button(pnlActions, "btnRefund");
  connect(btnReprint, &TAppBaseButton::Clicked, this, [this] { btnReprintClick(); });
  connect(btnCashReceipt, &TAppBaseButton::Clicked, this, [this] { btnCashReceiptClick(); });
  connect(btnRefund, &TAppBaseButton::Clicked, this, [this] { btnRefundClick(); });
}

// ---- texts ----

void TfrmSalesHistory::ApplyLanguageStrings() {
  FTitle->setText(ToQ(UiText("판매 내역", "Sales History")));
  // The header row and the status texts are drawn in the language of the moment.
  FGridModel->RowsChanged();
  btnToday->SetCaption(ToQ(UiText("오늘", "Today")));
  btnToday->setToolTip(ToQ(UiText("오늘 영업일 기준", "Today (business date)")));
  btnYesterday->SetCaption(ToQ(UiText("어제", "Yesterday")));
  btnYesterday->setToolTip(ToQ(UiText("어제 영업일 기준", "Yesterday (business date)")));
  btnWeek->SetCaption(ToQ(UiText("1주일", "1 Week")));
  btnWeek->setToolTip(ToQ(UiText("최근 7영업일 기준", "Last 7 business days")));
  btnCustom->SetCaption(ToQ(UiText("기간", "Custom")));
  btnCustom->setToolTip(ToQ(UiText("사용자 지정 영업일 기간", "Custom business-date range")));
  btnApply->SetCaption(ToQ(UiText("조회", "Apply")));
  edtStartDate->setToolTip(ToQ(UiText("시작일 YYYY-MM-DD", "Start YYYY-MM-DD") + " · " +
                               UiText("시작일 달력 열기", "Open start-date calendar")));
  edtEndDate->setToolTip(ToQ(UiText("종료일 YYYY-MM-DD", "End YYYY-MM-DD") + " · " +
                             UiText("종료일 달력 열기", "Open end-date calendar")));
  edtSearch->setPlaceholderText(ToQ(UiText("검색어...", "Search...")));
  // Refills a combo box in the new language and keeps the choice by position. The index is read
  // before clear() drops it. On the first fill it is -1 and the clamp turns it into 0; later a
  // choice of 2 among three entries stays 2. The blocker keeps the refill from sending change
  // signals.
  auto refill = [](QComboBox* box, std::initializer_list<TUiTextPair> items) {
    const QSignalBlocker block(box);
    const int index = box->currentIndex();
    box->clear();
    for (const TUiTextPair& item : items) box->addItem(ToQ(UiText(item)));
    box->setCurrentIndex(std::clamp(index, 0, box->count() - 1));
  };
  // The order of these entries matters: RefreshSalesList passes the positions, not the texts, to
  // SalesHistoryStatusFilter and SalesHistoryChannelFilter. An entry that is moved or inserted
  // needs the same change there.
  refill(cboStatus, {{"전체", "All"}, {"결제완료", "Completed"}, {"환불/취소", "Refunded / Cancelled"}});
  refill(cboChannel, {{"전체 채널", "All Channels"},
                      {"매장(POS)", "Store POS"},
                      {"배달의민족", "Baemin"},
                      {"쿠팡이츠", "Coupang Eats"}});
  btnReprint->SetCaption(ToQ(UiText("영수증 재인쇄", "Reprint receipt")));
  btnRefund->SetCaption(ToQ(UiText("환불", "Refund")));
  btnCashReceipt->SetCaption(ToQ(UiText("현금영수증", "Cash Receipt")));
  lblTotalLabel->setText(ToQ(UiText("합계", "Total")));
  lblPaymentLabel->setText(ToQ(UiText("결제 수단", "Payment Method")));
  // A passing zero: if a sale is selected, ShowOrderDetail below writes its real count again.
  lblItemCount->setText(ToQ(UiTextFormat("%d개 상품", "%d items", {0})));
  lblNoItems->setText(ToQ(UiText("선택한 주문의 상품이 없습니다.", "No items for the selected order.")));
  lblResults->setText(ToQ(UiTextFormat("조회 결과 (총 %d건)", "Results (%d total)", {FTotalCount})));
  UpdateRangeHint();
  // The detail's own texts follow the language too.
  if (const TSaleHistorySummary* row = SelectedRow()) ShowOrderDetail(row->OrderId);
  LayoutScreen();
}

void TfrmSalesHistory::UpdateRangeHint() {
  lblRangeHint->setText(ToQ(SalesHistoryRangeHint(FCustomMode, FRangeStart, FRangeEnd)));
}

void TfrmSalesHistory::RefreshUploadStatus() { UpdateUploadStatusLabel(); }

// An empty status text means the line is hidden. The visibility is asked relative to pnlFilter,
// because plain isVisible() is false as long as the screen itself is not shown. The layout runs
// again only when the line appears or goes, not at each change of its text.
void TfrmSalesHistory::UpdateUploadStatusLabel() {
  reports_kit::ShowUploadStatus(lblUploadStatus, TSalesSyncService::GetSyncSummary());
  const bool show = !lblUploadStatus->text().isEmpty();
  if (show == lblUploadStatus->isVisibleTo(pnlFilter)) return;
  lblUploadStatus->setVisible(show);
  LayoutScreen();
}

// ---- periods ----

void TfrmSalesHistory::StylePeriodButtons(TAppCategoryButton* active) {
  reports_kit::StylePeriodButtons({btnToday, btnYesterday, btnWeek, btnCustom}, active, 20);
}

// Common end of the three fixed periods. It leaves custom mode, so that Apply uses the range given
// here and does not read the date edits. Both dates are "yyyymmdd" business dates and both belong
// to the range.
void TfrmSalesHistory::ChoosePeriod(TAppCategoryButton* button, const std::string& start, const std::string& end) {
  StylePeriodButtons(button);
  FCustomMode = false;
  pnlCustomRange->hide();
  FRangeStart = start;
  FRangeEnd = end;
  UpdateRangeHint();
  LayoutScreen();
}

void TfrmSalesHistory::btnTodayClick() {
  const std::string today = TStoreContextService::GetBusinessDate();
  ChoosePeriod(btnToday, today, today);
}

void TfrmSalesHistory::btnYesterdayClick() {
  const std::string yesterday = ShiftBusinessDateKey(TStoreContextService::GetBusinessDate(), -1);
  ChoosePeriod(btnYesterday, yesterday, yesterday);
}

// Today counts as one of the seven days, hence -6: with today on the 10th the range starts on the
// 4th.
void TfrmSalesHistory::btnWeekClick() {
  const std::string today = TStoreContextService::GetBusinessDate();
  ChoosePeriod(btnWeek, ShiftBusinessDateKey(today, -6), today);
}

// Opens the date edits on the range chosen so far, so going from the week to a custom range starts
// from those seven days. FRangeStart and FRangeEnd do not change here; that happens in
// btnApplyClick once the entered dates pass the check.
void TfrmSalesHistory::btnCustomClick() {
  StylePeriodButtons(btnCustom);
  FCustomMode = true;
  pnlCustomRange->show();
  auto fill = [](QDateEdit* edit, const std::string& key) {
    const QDate d = QDate::fromString(ToQ(key), "yyyyMMdd");
    // The length is tested as well as the date, so just a full eight-digit key is taken. With
    // anything else the edit keeps the date it had.
    if (key.size() == 8 && d.isValid()) edit->setDate(d);
  };
  fill(edtStartDate, FRangeStart);
  fill(edtEndDate, FRangeEnd);
  UpdateRangeHint();
  LayoutScreen();
  edtStartDate->setFocus();
}

// In custom mode the dates are checked into local variables first. If CheckCustomRange returns a
// message, it is shown and the old range, the hint and the list all stay as they were. Enter in
// the date edits or the search box ends up here too.
void TfrmSalesHistory::btnApplyClick() {
  if (FCustomMode) {
    std::string start, end;
    const std::string message = CheckCustomRange(FromQ(edtStartDate->text()), FromQ(edtEndDate->text()), start, end);
    if (!message.empty()) {
      AppMessageDlg(message, mtWarning, mbOK, 0);
      return;
    }
    FRangeStart = start;
    FRangeEnd = end;
    UpdateRangeHint();
  }
  ReloadSales();
}

// ---- list ----

void TfrmSalesHistory::OpenScreen() {
  // A new visit starts on today with no search, so no filter left from the
  // last one hides sales without saying so.
  edtSearch->clear();
  // Sets the range and closes custom mode, which has to happen before ReloadSales reads with that
  // range.
  btnTodayClick();
  ReloadSales();
}

// Reads the list again and moves the selection to its first sale, whatever was selected before.
// The order counts: RefreshSalesList has to put the first rows into FRows before the test for an
// empty list. With no sales the detail side is blanked, so no action can reach a sale that is no
// longer listed.
void TfrmSalesHistory::ReloadSales() {
  RefreshSalesList();
  UpdateUploadStatusLabel();
  if (FRows.empty()) {
    FSelectedIndex = -1;
    ClearDetail();
    return;
  }
  // Row 1 is the first sale, under the drawn header. Setting the current index from code does not
  // send the pressed signal, so the index and the detail are set by hand below.
  grdSales->setCurrentIndex(FGridModel->index(1, 0));
  FSelectedIndex = 0;
  ShowOrderDetail(FRows[0].OrderId);
}

// Opens a new pager for the present filters and restarts the grid on it. It does not choose a
// sale; ReloadSales does that.
void TfrmSalesHistory::RefreshSalesList() {
  const std::string status = SalesHistoryStatusFilter(cboStatus->currentIndex());
  const std::string channel = SalesHistoryChannelFilter(cboChannel->currentIndex());
  const std::string search = TrimText(FromQ(edtSearch->text()));
  const std::string store = TStoreContextService::GetStoreId();
  // Only the first page is read now; the grid asks for more as it scrolls.
  FCurrency = TStoreContextService::GetCurrencyProfile();
  // Emptied before the new pager fills it, so sales of the former search cannot mix with the new
  // ones. Pointers from SelectedRow end here.
  FRows.clear();
  FPager = FService.OpenMergedSales(store, FRangeStart, FRangeEnd, search, status, true, channel);
  // The number of sales found, not of rows read so far; the result label uses it, so the label is
  // right before the user has scrolled.
  FTotalCount = FPager->Count();
  // What the grid shows is read before it paints; the rest of the page right after.
  const int shown = std::max(1, (grdSales->viewport()->height() - kHeaderRowHeight) / kDataRowHeight + 1);
  // Reads the rows that fit, plus one for a row cut off at the bottom, but no more than a page. As
  // an example, a header of 40 and rows of 50 in a viewport 540 high give 500 / 50 + 1 = 11. A
  // viewport too small for a row still asks for 1.
  FGridModel->Restart(std::min(shown, kPageRows));
  grdSales->setRowHeight(0, kHeaderRowHeight);
  // Runs when control is back in the event loop, so the first rows can appear before the rest of
  // the page is read. The model is the timer's context, so the call is dropped if the model is
  // gone by then.
  QTimer::singleShot(0, FGridModel, [model = FGridModel] { model->FetchUntil(kPageRows); });
  if (FSelectedIndex >= int(FRows.size())) FSelectedIndex = -1;
  lblResults->setText(ToQ(UiTextFormat("조회 결과 (총 %d건)", "Results (%d total)", {FTotalCount})));
  LayoutGridColumns();
  grdSales->viewport()->update();
  // One line per load; the search word can be a customer's name or phone, so it stays out.
  LogLine("SalesHistory.RefreshSalesList: grid_rows=" + std::to_string(FGridModel->rowCount()) +
          " sales=" + std::to_string(FTotalCount) + " read=" + std::to_string(FRows.size()) + " store=" + store +
          " bizStart=" + FRangeStart + " bizEnd=" + FRangeEnd + " search=" + (search.empty() ? "" : "***") +
          " status=" + status + " channel=" + channel);
}

// The grid model's way to the data. Before the first load there is no pager, and 0 tells the model
// that nothing was added.
int TfrmSalesHistory::FetchRows(int n) {
  if (!FPager) return 0;
  return FPager->FetchMore(n, FRows);
}

// Answers the model for the header row and for the sales. The columns run from 0 to 4, one for
// each header text, and the last one falls to the default case.
QVariant TfrmSalesHistory::GridCell(int row, int column, int role) const {
  if (row == 0) {
    static const TUiTextPair headers[] = {{"영수증 번호", "Receipt No."},
                                          {"결제 시각", "Paid at"},
                                          {"구분", "Type"},
                                          {"결제 금액", "Amount"},
                                          {"상태", "Status"}};
    return role == Qt::DisplayRole ? QVariant(ToQ(UiText(headers[column]))) : QVariant();
  }
  // The list can have a grid row without a sale behind it. With no sales, row 1 asks for FRows[0],
  // which does not exist, and stays blank.
  if (row - 1 >= int(FRows.size())) return QVariant();
  const TSaleHistorySummary& r = FRows[size_t(row - 1)];
  // The two extra roles are answered in the type column alone. They give the raw channel code and
  // the delivery flag next to the text that the display role returns.
  if (column == 2 && role == kRoleChannel) return ToQ(r.SalesChannel);
  if (column == 2 && role == kRoleDelivery) return r.IsChannelOrder;
  if (role != Qt::DisplayRole) return QVariant();
  switch (column) {
    case 0: return ToQ(r.DisplayOrderNo);
    case 1: return ToQ(SalesHistoryTimeCell(r.PlacedAt));
    case 2: return ToQ(r.IsChannelOrder ? SalesChannelDisplayName(r.SalesChannel) : OrderTypeName(r.OrderType));
    case 3: return ToQ(SalesHistoryAmountText(FCurrency, r.TotalAmount));
    default: return ToQ(SalesHistoryStatusText(r));
  }
}

// Returns null when nothing is selected. The pointer leads into FRows, so it is good only until
// rows are added or cleared; a caller that opens a dialog or reloads should copy what it needs
// first.
const TSaleHistorySummary* TfrmSalesHistory::SelectedRow() const {
  if (FSelectedIndex < 0 || FSelectedIndex >= int(FRows.size())) return nullptr;
  return &FRows[size_t(FSelectedIndex)];
}

void TfrmSalesHistory::grdSalesSelectCell(int row) {
  if (!GridCanSelectRow(grdSales, row, 1)) return;
  // The header and the blank row of an empty list are not sales. With 3 sales read, rows 1 to 3
  // pass and become indexes 0 to 2.
  if (row <= 0 || row > int(FRows.size())) return;
  FSelectedIndex = row - 1;
  grdSales->viewport()->update();
  ShowOrderDetail(FRows[size_t(FSelectedIndex)].OrderId);
}

// Rows that are not sales count as no hover, which is -1. The early return saves a repaint for
// each mouse move inside the same row.
void TfrmSalesHistory::SetHoveredRow(int row) {
  if (row < 1 || row > int(FRows.size())) row = -1;
  if (row == FHoveredRow) return;
  FHoveredRow = row;
  grdSales->viewport()->update();
}

// ---- detail ----

void TfrmSalesHistory::SetBadge(const std::string& text, TColor fill, TColor colour) {
  lblDetailStatus->setText(ToQ(text));
  SetLabelColour(lblDetailStatus, colour);
  pnlBadge->SetColor(fill);
}

// Sets the state and the look together. Both branches set the same six colours, so nothing of the
// other look is left behind.
void TfrmSalesHistory::SetRefundEnabled(bool enabled) {
  btnRefund->setEnabled(enabled);
  if (enabled) {
    btnRefund->SetBaseColor(kRed);
    btnRefund->SetBorderColor(kRed);
    btnRefund->SetHoverColor(kRedHover);
    btnRefund->SetPressedColor(kRedPressed);
    btnRefund->SetTextColor(0xFFFFFF);
    btnRefund->SetDisabledTextColor(kGrey);
  } else {
    btnRefund->SetBaseColor(kFaint);
    btnRefund->SetBorderColor(kBorder);
    btnRefund->SetHoverColor(kFaint);
    btnRefund->SetPressedColor(kFaint);
    btnRefund->SetTextColor(kGrey);
    btnRefund->SetDisabledTextColor(kGrey);
  }
}

// Replaces the tax labels, two for each tax, kept in two vectors where the same index means the
// same tax. A single tax gets no line; from two on, each is listed. The labels are new and
// unplaced, so the caller has to run LayoutScreen afterwards.
void TfrmSalesHistory::SetTaxLines(const std::vector<TOrderTaxLine>& lines) {
  for (QLabel* l : FTaxNames) delete l;
  for (QLabel* l : FTaxAmounts) delete l;
  FTaxNames.clear();
  FTaxAmounts.clear();
  if (lines.size() < 2) return;
  for (const TOrderTaxLine& line : lines) {
    QLabel* name = Label(pnlSummary, "lblTaxName", 9, false, kGrey);
    name->setText(ToQ(FormatTaxNameWithRate(line.TaxName, line.RateBp)));
    QLabel* amount = Label(pnlSummary, "lblTaxAmount", 9, false, kGrey);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(amount, 6);
    amount->setText(ToQ(FormatMoneyWithSuffix(line.TaxAmount)));
    // A child added to a parent that is already on screen stays hidden until it is shown.
    name->show();
    amount->show();
    FTaxNames.push_back(name);
    FTaxAmounts.push_back(amount);
  }
}

void TfrmSalesHistory::SetOwed(int64_t owed) {
  lblOwedLabel->setText(ToQ(UiText("테이블 주문 미결제", "Table order still owes")));
  lblOwedValue->setText(owed > 0 ? ToQ(FormatMoneyWithSuffix(owed)) : QString());
  lblOwedLabel->setVisible(owed > 0);
  lblOwedValue->setVisible(owed > 0);
}

void TfrmSalesHistory::SetItems(const std::vector<TOrderItemData>& items, bool struckOut) {
  FItemRenderer->SetCancelled(struckOut);
  FItemRenderer->SetItems(items);
  lblNoItems->setVisible(items.empty());
  FitItemsHost();
}

// The rows' host as wide as the scroll box and as tall as its rows, so that
// the box scrolls through them.
void TfrmSalesHistory::FitItemsHost() {
  // The width is set first, because the rows are laid out again inside it and their lowest edge
  // then gives the height. QRect::bottom() is the last pixel inside, hence the + 1. A last row
  // ending at 90 gives 90 + 12 = 102, and in a viewport 300 high the host becomes 300, so it still
  // fills the box.
  FItemsHost->resize(sbxItems->viewport()->width(), FItemsHost->height());
  FItemRenderer->Relayout();
  int bottom = 0;
  for (int i = 0; i < FItemRenderer->RowCount(); ++i)
    bottom = std::max(bottom, FItemRenderer->Row(i)->geometry().bottom() + 1);
  FItemsHost->resize(sbxItems->viewport()->width(), std::max(bottom + 12, sbxItems->viewport()->height()));
}

void TfrmSalesHistory::ClearDetail() {
  lblDetailTitle->setText("#-");
  lblDetailTime->setText("-");
  lblBusinessDay->setText("-");
  lblChannelInfo->setText("-");
  SetBadge("-", kFaint, kGrey);
  lblItemCount->setText(ToQ(UiTextFormat("%d개 상품", "%d items", {0})));
  SetItems({}, false);
  lblTotalValue->setText(ToQ(FormatMoneyWithSuffix(0)));
  lblPaymentValue->setText("-");
  SetTaxLines({});
  SetOwed(0);
  btnReprint->setEnabled(false);
  // A delivery order hides the refund button. It comes back here, greyed out, so the blank detail
  // looks the same whatever was shown before.
  btnRefund->show();
  SetRefundEnabled(false);
  btnCashReceipt->hide();
  LayoutScreen();
}

// Fills the detail side for one sale. A delivery order takes its header from the list row and
// reads just its lines; a shop order is read again from the repository, with the row adding what
// the list knows about debts, imports and unfinished refunds. The old items go first, so they are
// not left standing if the order cannot be read.
void TfrmSalesHistory::ShowOrderDetail(const std::string& orderId) {
  SetItems({}, false);
  const TSaleHistorySummary* row = SelectedRow();
  // True only with a row at hand, which is why the delivery branch uses row without testing it
  // again. Further down, each use of row is tested.
  const bool delivery = row && row->IsChannelOrder;
  btnReprint->SetCaption(
      ToQ(delivery ? UiText("주문서 인쇄", "Print order sheet") : UiText("영수증 재인쇄", "Reprint receipt")));
  lblPaymentLabel->setText(ToQ(delivery ? UiText("정산 정보", "Settlement") : UiText("결제 수단", "Payment Method")));
  btnRefund->setVisible(!delivery);
  // Trimmed and put in capitals, so that "krw " also passes the comparison with "KRW" that decides
  // on the cash receipt button.
  const std::string currency = UpperAscii(TrimText(TStoreContextService::GetCurrencyCode()));

  if (delivery) {
    lblDetailTitle->setText(ToQ("#" + row->ChannelOrderNo));
    lblDetailTime->setText(ToQ(UiText("주문 시각: ", "Ordered at: ") + SalesHistoryTimePart(row->PlacedAt)));
    lblBusinessDay->setText(ToQ(row->BusinessDate.empty() ? UiText("영업일: -", "Business day: -")
                                                          : UiText("영업일: ", "Business day: ") +
                                                                SalesHistoryBusinessDate(row->BusinessDate)));
    std::string channel = UiText("채널: ", "Channel: ") + SalesChannelDisplayName(row->SalesChannel);
    if (!TrimText(row->ShopName).empty()) channel += " (" + row->ShopName + ")";
    lblChannelInfo->setText(ToQ(channel));
    const std::string status = TrimText(row->OrderStatus);
    // Cancelled and refunded orders have their items struck out. Any other channel status is shown
    // as completed.
    const bool struck = SameTextAscii(status, "CANCELLED") || SameTextAscii(status, "REFUNDED");
    if (SameTextAscii(status, "CANCELLED"))
      SetBadge(UiText("취소", "Cancelled"), kRefundFill, kRed);
    else if (SameTextAscii(status, "REFUNDED"))
      SetBadge(UiText("환불", "Refunded"), kRefundFill, kRed);
    else
      SetBadge(UiText("완료", "Completed"), kDoneFill, kBlue);
    SetRefundEnabled(false);
    btnReprint->setEnabled(true);
    btnCashReceipt->hide();
    std::vector<TOrderItemData> items;
    const TCartLineList lines = FService.LoadOrderLines(orderId, true);
    for (const auto& line : lines) AddLineRows(items, *line, line->MenuName);
    // Counts the order's lines, not the rows shown: three lines, one of them with a discount, make
    // four rows and "3 items".
    lblItemCount->setText(ToQ(UiTextFormat("%d개 상품", "%d items", {int64_t(lines.size())})));
    SetItems(items, struck);
    lblTotalValue->setText(ToQ(FormatMoneyWithSuffix(row->TotalAmount)));
    SetTaxLines({});
    lblPaymentValue->setText(ToQ(SalesHistorySettlementText(*row)));
    SetOwed(0);
    LayoutScreen();
    return;
  }

  TOrderDraft order;
  if (!FOrders.LoadOrderDraft(orderId, false, order)) {
    SetTaxLines({});
    SetOwed(0);
    LayoutScreen();
    return;
  }
  lblDetailTitle->setText(
      ToQ("#" + (TrimText(order.DisplayOrderNo).empty() ? order.OrderId.substr(0, 8) : order.DisplayOrderNo)));
  const std::string status = TrimText(order.OrderStatus);
  const bool cancelled = SameTextAscii(status, "CANCELLED");
  if (!cancelled) {
    lblDetailTime->setText(
        ToQ(UiText("결제 시각: ", "Paid at: ") + FormatDateTime("yyyy-mm-dd hh:nn:ss", order.PlacedAt)));
  } else {
    // A cancelled order without a recorded cancel time shows the time it was placed instead. The
    // two come in different forms, one as a date value and one as text, so each has its own
    // formatting call.
    const std::string at = TrimText(order.CancelledAt).empty()
                               ? FormatDateTime("yyyy-mm-dd hh:nn:ss", order.PlacedAt)
                               : TAppClock::FormatTimestampText(order.CancelledAt, "yyyy-mm-dd hh:nn:ss");
    lblDetailTime->setText(ToQ(UiText("취소 시각: ", "Cancelled at: ") + at));
  }
  // The order's own business date goes first, then the one in the list row, and with neither the
  // label shows "-".
  const std::string day = !TrimText(order.BusinessDate).empty() ? order.BusinessDate : row ? row->BusinessDate : "";
  lblBusinessDay->setText(ToQ(day.empty() ? UiText("영업일: -", "Business day: -")
                                          : UiText("영업일: ", "Business day: ") + SalesHistoryBusinessDate(day)));
  std::string type = UiText("주문구분: ", "Order type: ") + OrderTypeName(order.OrderType);
  // The table as its card names it ("1" is "Table 1").
  if (!TrimText(order.TableName).empty())
    type += " (" + UiTextTableShownName(order.TableName) + ")";
  lblChannelInfo->setText(ToQ(type));

  // The first match wins, so the order of the tests carries meaning. An amount still owed is
  // tested before REFUNDED, or such an order would show "Refunded" and hide the debt. An import is
  // tested before a pending refund and cannot be refunded. A pending refund leaves refundable
  // true, so that the refund can be tried again.
  bool struck = false, refundable = true;
  // The row is the selected one, which need not be the order asked for. The debt is taken only
  // when the ids match, otherwise it is 0.
  const int64_t owed = row && row->OrderId == orderId ? row->OwedAmount : 0;
  if (cancelled) {
    SetBadge(UiText("취소", "Cancelled"), kRefundFill, kRed);
    struck = true;
    refundable = false;
  } else if (owed > 0) {
    // Refunded, and its table order stayed closed: the badge says what the list says.
    SetBadge(UiText("미결제", "Unpaid"), kPendingFill, kPendingText);
    struck = true;
    refundable = false;
  } else if (SameTextAscii(status, "REFUNDED")) {
    SetBadge(UiText("환불", "Refunded"), kRefundFill, kRed);
    struck = true;
    refundable = false;
  } else if (row && row->IsRefundBlockedImport) {
    SetBadge(UiText("이관/복원", "Imported"), kFaint, kGrey);
    refundable = false;
  } else if (row && IsRefundPendingStatus(row->RefundStatus)) {
    SetBadge(UiText("환불 미완료", "Refund Pending"), kPendingFill, kPendingText);
  } else {
    SetBadge(UiText("완료", "Completed"), kDoneFill, kBlue);
  }
  SetRefundEnabled(refundable);
  // Only an order that was cancelled without being paid has nothing to print. A refunded order, or
  // one cancelled after payment, keeps the button. btnReprintClick applies the same rule.
  btnReprint->setEnabled(!(cancelled && !SameTextAscii(TrimText(order.PaymentStatus), "paid")));
  btnCashReceipt->setVisible(currency == "KRW" && !cancelled);

  std::vector<TOrderItemData> items;
  size_t lineCount = 0;
  auto addLine = [&](const TCartLine& line) {
    AddLineRows(items, line, TReceiptTemplates::LineLabel(line));
    ++lineCount;
  };
  // The receipt content is preferred because it also knows earlier payments, listed as rows with a
  // negative amount: 10,000 paid before shows as -10,000. They do not go through addLine, so the
  // item count leaves them out. Without receipt content the order's cart lines are shown alone.
  if (const std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(orderId)) {
    for (const auto& line : content->Lines) addLine(*line);
    for (size_t i = 0; i < content->PriorPayments.size(); ++i) {
      TOrderItemData d;
      d.Key = "prior-" + std::to_string(i);
      d.Name = TReceiptTemplates::PriorPaymentLabel(content->PriorPayments[i]);
      d.Quantity = 0;
      d.Price = -content->PriorPayments[i].Amount;
      items.push_back(std::move(d));
    }
  } else {
    for (const auto& line : FOrders.LoadCartLines(orderId, false)) addLine(*line);
  }
  lblItemCount->setText(ToQ(UiTextFormat("%d개 상품", "%d items", {int64_t(lineCount)})));
  SetItems(items, struck);
  lblTotalValue->setText(ToQ(FormatMoneyWithSuffix(order.Totals.Total)));
  SetTaxLines(order.TaxLines);
  std::vector<TOrderPaymentEntry> payments;
  TOrderPaymentRepository().LoadPayments(orderId, payments);
  lblPaymentValue->setText(ToQ(SalesHistoryPaymentText(payments, order.PaymentMethod, order.PaymentStatus)));
  SetOwed(owed);
  LayoutScreen();
}

// ---- actions ----

void TfrmSalesHistory::ShowReprintFailure(const std::string& kind, const std::string& code,
                                          const std::string& message) {
  // Turns the failure code into a text that says what to do. The known codes come first, so their
  // own text is shown even when a message came along. The message is used for other codes, and
  // without one a plain failure text remains. The kind is put into the texts that name what was
  // being printed.
  std::string text;
  if (code == "printer_not_configured")
    text = UiText("영수증 프린터가 설정되지 않았습니다. 설정 > 프린터에서 영수증 프린터를 설정하세요.",
                  "Receipt printer is not configured. Configure the receipt printer in Settings > Printer.");
  else if (code == "print_failed")
    text = UiTextFormat(
        "%s 인쇄 데이터를 프린터로 보내지 못했습니다. 프린터 전원, 케이블, 연결 포트 상태를 확인하세요.",
        "Could not send the %s to the printer. Check the printer power, cable, and port connection.", {kind});
  else if (code == "order_not_found")
    text = OrderNotFoundText();
  else if (!TrimText(message).empty())
    text = UiTextFormat("%s 재인쇄 중 오류가 발생했습니다: %s", "An error occurred while reprinting the %s: %s",
                        {kind, message});
  else
    text = UiTextFormat("%s 재인쇄에 실패했습니다.", "Failed to reprint %s.", {kind});
  AppMessageDlg(text, mtError, mbOK, 0);
}

void TfrmSalesHistory::btnReprintClick() {
  const TSaleHistorySummary* selected = SelectedRow();
  if (!selected) return;
  // A copy, because the preview and the message boxes keep handling events, and FRows may grow or
  // be refilled while they are open.
  const TSaleHistorySummary row = *selected;
  if (SameTextAscii(TrimText(row.OrderStatus), "CANCELLED") && !SameTextAscii(TrimText(row.PaymentStatus), "paid")) {
    AppMessageDlg(UiText("결제되지 않고 취소된 주문은 영수증을 출력할 수 없습니다.",
                         "Cannot print receipt for an unpaid cancelled order."),
                  mtInformation, mbOK, 0);
    return;
  }
  std::string code, message;
  const std::string kind = RowKind(row.IsChannelOrder);
  bool printed = false;
  if (row.IsChannelOrder) {
    // An order sheet goes straight to the printer without a preview.
    printed = FService.ReprintDeliveryOrderSlip(row.OrderId, code, message);
  } else {
    // If the content cannot be built, the preview is skipped but the reprint is still tried, so
    // that its own code and message tell the user what went wrong. Closing the preview without
    // agreeing ends here, with nothing printed.
    if (const std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(row.OrderId)) {
      std::string preview;
      const TPrintBytes bytes = TReceiptTemplates::BuildReceiptFromContent(
          *content, TOrderPrintSettingsService::GetReceiptBarcodeEnabled(), preview);
      if (!TfrmReceiptPreview::ShowPreview(window(), preview, bytes)) return;
    }
    printed = FService.ReprintReceipt(row.OrderId, code, message);
  }
  FlushPendingInput(1u | 2u);
  if (printed) {
    const std::string sent = row.IsChannelOrder
                                 ? UiText("주문서를 프린터로 보냈습니다.", "Order sheet sent to the printer.")
                                 : UiText("영수증을 프린터로 다시 보냈습니다.", "Receipt sent to the printer again.");
    // The paper was sent and just the record of it failed. It is told as a warning that begins
    // with the success, so that nobody takes it for a failed print and prints again.
    if (code == "record_not_saved")
      AppMessageDlg(sent + "\n" +
                        UiTextFormat("재인쇄 기록은 저장하지 못했습니다: %s", "The reprint record could not be saved: %s",
                                     {message}),
                    mtWarning, mbOK, 0);
    else
      AppShowMessage(sent);
  } else {
    ShowReprintFailure(kind, code, message);
  }
}

// Refunds the selected sale. The refusals come first, then the question, then the admin password,
// and only after that is anything changed. These tests do not lean on the look of the button; they
// check the sale's own row again.
void TfrmSalesHistory::btnRefundClick() {
  const TSaleHistorySummary* selected = SelectedRow();
  if (!selected) return;
  // A copy, since the dialogs below keep handling events and ReloadSales at the end empties FRows.
  const TSaleHistorySummary row = *selected;
  const std::string status = TrimText(row.OrderStatus);
  // A sale has to be paid and neither cancelled nor refunded. One whose refund did not finish gets
  // past this only while its payment status is still "paid".
  if (SameTextAscii(status, "CANCELLED") || SameTextAscii(status, "REFUNDED") ||
      !SameTextAscii(TrimText(row.PaymentStatus), "paid")) {
    AppMessageDlg(UiText("이미 취소되었거나 결제되지 않은 주문은 환불할 수 없습니다.",
                         "Cannot refund an already cancelled or unpaid order."),
                  mtInformation, mbOK, 0);
    return;
  }
  if (row.IsRefundBlockedImport) {
    AppMessageDlg(
        UiText("가져오거나 복원한 매출은 POS에서 환불할 수 없습니다.\r\nVAN 승인 이력이 없어 카드 취소를 진행할 수 "
               "없습니다.",
               "Legacy-imported (or restored) sales cannot be refunded from POS.\r\nThere is no live VAN "
               "approval history for card void."),
        mtInformation, mbOK, 0);
    return;
  }
  if (row.IsChannelOrder) {
    AppMessageDlg(UiText("배달앱 주문은 POS에서 취소할 수 없습니다.\r\n해당 배달앱에서 취소하세요.",
                         "Delivery channel orders cannot be cancelled directly from POS.\r\nPlease cancel via the "
                         "delivery platform partner center."),
                  mtInformation, mbOK, 0);
    return;
  }
  const std::string question =
      IsRefundPendingStatus(row.RefundStatus)
          ? UiText("환불이 완료되지 않았습니다. 카드 취소가 끝났다면 POS 기록만 완료합니다. 다시 시도할까요?",
                   "The previous refund did not finish. If the card was already voided, retry will finalize the "
                   "ledger only. Continue?")
          : UiText("이 결제를 환불할까요?", "Refund this payment?");
  if (AppMessageDlg(question, mtConfirmation, mbYes | mbNo, 0) != mrYes) return;
  // Asked after the question, so answering No costs no password. A refused password ends here with
  // the sale untouched.
  if (!RequireAdminPassword(UiText("결제 환불", "Refund payment"))) return;

  try {
    TSalesRefundOutcome outcome;
    if (!FService.RefundOrder(row.OrderId, kRefundReason, outcome)) {
      AppMessageDlg(UiText("환불에 실패했습니다.", "Refund failed."), mtError, mbOK, 0);
      return;
    }
    // Placed after the failure return, so a refund that RefundOrder reports as failed does not
    // open the drawer. It also comes before the messages, which wait for the user.
    TCashDrawerService::OpenAfterRefund(row.OrderId);
    // What the refund left undone is told in place of the plain completion,
    // in one warning: a charge the card terminal still holds, a cash
    // receipt not cancelled there, a table order left closed owing.
    std::vector<std::string> undone;
    if (outcome.Table.ReopenRefused) undone.push_back(outcome.Table.Message);
    if (!outcome.UnvoidedApprovals.empty()) undone.push_back(UnvoidedApprovalsMessage(outcome.UnvoidedApprovals));
    if (outcome.ManualCardRefund) undone.push_back(ManualCardRefundMessage());
    TCashReceiptRecord receipt;
    // Only an order with an active cash receipt needs a cancel. By now the refund is done, so a
    // failed cancel does not undo it but joins the list of things left over. A cancel that
    // succeeds but sets manual adds its message as well.
    if (TCashReceiptRepository::TryGetActiveIssueByOrder(row.OrderId, receipt)) {
      std::string message;
      bool manual = false;
      if (!TCashReceiptService::CancelReceipt(row.OrderId, message, manual))
        undone.push_back(UiText("환불은 완료되었으나 현금영수증 자동 취소에 실패했습니다: ",
                                "Refund succeeded, but automatic cash receipt cancel failed: ") +
                         message);
      else if (manual)
        undone.push_back(message);
    }
    if (undone.empty()) {
      AppShowMessage(UiText("환불이 완료되었습니다.", "Refund completed."));
    } else {
      std::string text;
      // A blank line separates the parts: "A" and "B" become "A", an empty line, then "B".
      for (const std::string& part : undone) text += (text.empty() ? "" : "\r\n\r\n") + part;
      AppMessageDlg(text, mtWarning, mbOK, 0);
    }
    // Reads the list again so that the sale shows its new state; the selection moves to the first
    // sale. A failed refund leaves the list and the selection alone.
    ReloadSales();
  } catch (const ETableRefundOutOfTurn& e) {
    // A table's refunds go newest first: a rule to follow, not a fault, so a
    // notice like the refusals above.
    AppMessageDlg(e.what(), mtInformation, mbOK, 0);
  } catch (const std::exception& e) {
    // Stands after the handler for table refunds, because handlers are tried from top to bottom
    // and the general one would take that case first.
    AppMessageDlg(UiText("환불 중 오류가 발생했습니다: ", "An error occurred during refund: ") +
                      LoggedUserErrorText("SalesHistory.Refund", e),
                  mtError, mbOK, 0);
  }
}

void TfrmSalesHistory::btnCashReceiptClick() {
  const TSaleHistorySummary* selected = SelectedRow();
  if (!selected) return;
  // The id and the amount are copied because the dialog below handles events while it is open and
  // the row behind the pointer may move.
  const std::string orderId = selected->OrderId;
  const int64_t total = selected->TotalAmount;
  TOrderDraft order;
  // The VAT is the order's own; an order that cannot be read gets no receipt with a guessed one.
  if (!FOrders.LoadOrderDraft(orderId, false, order)) {
    AppMessageDlg(OrderNotFoundText(), mtWarning, mbOK, 0);
    return;
  }
  // The total is set to the list's amount before the VAT is worked out, so the dialog gets an
  // amount and a VAT based on the same total.
  order.Totals.Total = total;
  TfrmCashReceiptDialog::Execute(this, orderId, total, CashReceiptVatAmount(order));
  // Shows the sale again after the dialog, whether or not a receipt was issued in it.
  ShowOrderDetail(orderId);
}

// ---- layout ----

void TfrmSalesHistory::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutScreen();
}

// Handles events of several controls in one place. Returning true keeps the event from the
// control; the grid and the item box return false, so they still handle their own events after
// this has looked at them.
bool TfrmSalesHistory::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdSales->viewport()) {
    // A vertical scroll bar that comes or goes changes the width the columns share.
    if (event->type() == QEvent::Resize) LayoutGridColumns();
    // A point outside the rows gives an invalid index and clears the hover, as does leaving the
    // grid.
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex index = grdSales->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      SetHoveredRow(index.isValid() ? index.row() : -1);
    } else if (event->type() == QEvent::Leave) {
      SetHoveredRow(-1);
    }
    return false;
  }
  if (sbxItems && watched == sbxItems->viewport() && event->type() == QEvent::Resize) {
    // FitItemsHost resizes the host, which can bring or remove the scroll bar, which resizes this
    // viewport and leads back here. The flag breaks that circle.
    if (!FRelayingItems) {
      FRelayingItems = true;
      FitItemsHost();
      FRelayingItems = false;
    }
    return false;
  }
  // Enter in a date or the search box works like the Apply button, and the key is used up here.
  // Other keys go on to the edit.
  if (event->type() == QEvent::KeyPress && (watched == edtStartDate || watched == edtEndDate || watched == edtSearch)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      btnApplyClick();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    // A press on the card around a combo box opens its list, as if the box itself had been
    // pressed.
    if (watched == FChannelWrap || watched == FStatusWrap) {
      QComboBox* box = watched == FChannelWrap ? cboChannel : cboStatus;
      box->setFocus();
      box->showPopup();
      return true;
    }
    if (watched == FSearchWrap || watched == FStartWrap || watched == FEndWrap) {
      // The same for the search and date cards, where the press just moves the focus into the edit
      // inside.
      QWidget* edit = watched == FSearchWrap  ? static_cast<QWidget*>(edtSearch)
                      : watched == FStartWrap ? static_cast<QWidget*>(edtStartDate)
                                              : static_cast<QWidget*>(edtEndDate);
      edit->setFocus();
      return true;
    }
  }
  return TAppPanel::eventFilter(watched, event);
}

}  // namespace varnel
