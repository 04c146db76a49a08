/*
 * Shows the sales figures of a period of business days and lets the user print or share them, or
 * go on to the shift close. LoadReport prepares a request and hands it to a worker in a shared
 * job; the answer returns to the screen's thread as a queued ApplyLoad, which fills FData, renders
 * it and then stores day totals in short steps. FGeneration numbers the loads, and late answers
 * and steps are dropped when their number is no longer current. Rendering, printing and sharing
 * read the same FData, and layout follows rendering because widths are measured from the texts.
 */
#include "reports/screens/untDailyQuickReport.h"

#include "reports/screens/ReportsScreenKit.h"

#include <QApplication>
#include <QHeaderView>
#include <QMetaObject>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "backoffice/SalesSyncService.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/NavigationSeam.h"
#include "core/PlatformSeams.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/OrderTypeNames.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/QuickReportService.h"
#include "reports/QuickReportView.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using namespace reports_kit;

constexpr TColor kTint = 0xEFF6FF;
constexpr int M = 24;

TAppRoundPanel* Card(QWidget* parent, const char* name, int radius = 12, TColor colour = 0xFFFFFF) {
  auto* c = new TAppRoundPanel(parent);
  c->setObjectName(name);
  c->SetColor(colour);
  c->SetBorderColor(kBorder);
  c->SetBorderWidth(1);
  c->SetCornerRadius(radius);
  return c;
}

// Both branches set the same five colours, because the sort buttons are switched between the two
// looks at run time; a colour set in only one branch would stay behind after a switch.
void StyleButton(TAppBaseButton* b, bool primary, int radius = 10, int points = 10) {
  b->SetCornerRadius(radius);
  b->setFont(Font(points, true));
  if (primary) {
    b->SetBaseColor(kBlue);
    b->SetBorderColor(kBlue);
    b->SetHoverColor(kBlueHover);
    b->SetPressedColor(kBluePressed);
    b->SetTextColor(0xFFFFFF);
  } else {
    b->SetBaseColor(0xFFFFFF);
    b->SetBorderColor(kBorder);
    b->SetHoverColor(kHover);
    b->SetPressedColor(kPressed);
    b->SetTextColor(kDark);
  }
}

TAppBaseButton* Button(QWidget* parent, const char* name, bool primary, int radius = 10, int points = 10) {
  auto* b = new TAppBaseButton(parent);
  b->setObjectName(name);
  StyleButton(b, primary, radius, points);
  return b;
}

int CaptionWidth(const QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(text); }

// The toolkit's buttons keep 14 pixels either side of their caption; a
// caption plus 24 would end in an ellipsis.
constexpr int kCaptionPad = 30;

// Header, selected bar, rank colours and wrapping of the top-10 grid.
class TTopGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row 0 of the model is the heading, since the grid's own header is hidden, so it is drawn apart
  // and never shown as selected. Every cell is painted in full here, and the save and restore pair
  // keeps one cell's font and pen from leaking into the next, also on the early return.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool header = index.row() == 0;
    const bool selected = !header && (option.state & QStyle::State_Selected);
    const int col = index.column();
    p->save();
    if (header) {
      p->fillRect(option.rect, QColor(0xF9, 0xF9, 0xFB));
      p->setFont(Font(10, true));
      p->setPen(Q(kGrey));
      const int align = col == 0   ? Qt::AlignCenter
                        : col == 1 ? Qt::AlignVCenter | Qt::AlignLeft
                                   : Qt::AlignVCenter | Qt::AlignRight;
      // Ten pixels are kept free on either side of the text. LayoutReportPass counts on this when
      // it adds 20 to a measured text for the column width.
      const QRect r = option.rect.adjusted(10, 0, -10, 0);
      p->drawText(r, align | Qt::TextSingleLine,
                  col == 1 ? p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width())
                           : index.data().toString());
      p->setPen(Q(kBorder));
      p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
      p->restore();
      return;
    }
    p->fillRect(option.rect, selected ? Q(kTint) : QColor(Qt::white));
    QFont f = Font(10);
    QColor colour = Q(kDark);
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    if (col == 0) {
      f.setBold(true);
      const int rank = index.data().toInt();
      // Ranks 1 to 3 are blue even when not selected; from rank 4 on the number is grey until its
      // row is chosen.
      colour = selected || rank <= 3 ? Q(kBlue) : Q(kGrey);
      align = Qt::AlignCenter | Qt::TextSingleLine;
    } else if (col == 1) {
      // The name may wrap over several lines. The row is made tall enough for that in
      // LayoutReportPass, which measures with the same regular font and the same 10 pixel insets.
      align = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap;
      if (selected) {
        f.setBold(true);
        colour = Q(kBlue);
      }
    } else if (col == 2) {
      colour = Q(kGrey);
      align = Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine;
    } else {
      f.setBold(true);
      if (selected) colour = Q(kBlue);
      align = Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine;
    }
    // The bar is 3 pixels wide and belongs to the first column only. It is drawn after the
    // background fill, which would otherwise cover it.
    if (selected && col == 0) p->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), Q(kBlue));
    p->setPen(colour);
    if (col == 3) {
      // The amount is made smaller, then ended with "…": right-aligned and clipped it would lose its start.
      DrawFittedLine(*p, option.rect.adjusted(10, 0, -10, 0), index.data().toString(),
                     Qt::AlignVCenter | Qt::AlignRight, f, 7);
    } else {
      p->setFont(f);
      p->drawText(option.rect.adjusted(10, 0, -10, 0), align, index.data().toString());
    }
    p->setPen(Q(kBorder));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
  }
};

}  // namespace

// The worker's way back to the screen: cut under the lock when the screen
// goes, so a worker never posts to a screen that is being freed.
struct TQuickReportRelay {
  std::mutex Lock;
  TfrmDailyQuickReport* Form = nullptr;
};

// One load, shared by the screen and its worker.
struct TQuickReportLoadJob {
  // Compared with FGeneration when the answer arrives; a job whose number has been passed is
  // ignored.
  uint64_t Generation = 0;
  TQuickReportRequest Request;
  // Held by the screen too, so that it can cancel a read that the worker is still running.
  std::shared_ptr<TDbReadSession> Session;
  TQuickReportResult Result;
  // Stays false when the reader throws, and ApplyLoad then shows Error in place of Result.
  bool Read = false;
  std::string Error;
};

// Only builds the screen and chooses the period; nothing is read here. The figures come with the
// first RefreshReport or LoadReport.
TfrmDailyQuickReport::TfrmDailyQuickReport(QWidget* owner)
    : TAppPanel(owner), FRelay(std::make_shared<TQuickReportRelay>()), FReader(&TDailyQuickReportService::ReadReport) {
  FRelay->Form = this;
  setObjectName("frmDailyQuickReport");
  SetColor(kPage);
  setFont(Font(10));
  BuildControls();
  ApplyLanguageStrings();
  ApplyDefaultPeriod();
}

// The order matters: first the relay is cut, so no worker can post any more, then the current read
// is cancelled, and only then are the workers waited for. Earlier loads need no cancel here, as
// CancelLoad did that when they were replaced.
TfrmDailyQuickReport::~TfrmDailyQuickReport() {
  {
    // The lock is held for this one assignment only. Keeping it during the wait below would block
    // a worker that needs it to finish.
    std::lock_guard<std::mutex> g(FRelay->Lock);
    FRelay->Form = nullptr;
  }
  if (FSession) FSession->Cancel();
  // A read stops at its next statement; one that does not end in time is
  // left to finish by itself, with nothing of the screen left to touch.
  for (auto& worker : FWorkers) {
    worker->Terminate();
    StopWorkerBounded(worker, 3000, 5);
  }
}

// Creates each control once, without positions and mostly without captions: ApplyLanguageStrings
// fills in the texts and LayoutControls places everything, so both can run again later on the same
// controls.
void TfrmDailyQuickReport::BuildControls() {
  pnlRoot = new TAppPanel(this);
  pnlRoot->setObjectName("pnlRoot");
  pnlRoot->SetColor(kPage);
  CreateDialogBar(this, pnlRoot, ToQ(UiText("영업속보", "Quick Report")), FTitle, FBack, FBar, [this] { BackClick(); });
  FBack->setObjectName("btnBack");

  auto period = [this](const char* name, const char* key) {
    auto* b = new TAppCategoryButton(pnlRoot);
    b->setObjectName(name);
    const std::string k = key;
    // Today, yesterday and the week load at once. The custom pill only opens the date fields, and
    // the range is read when the user presses Refresh.
    connect(b, &TAppBaseButton::Clicked, this, [this, b, k] { ChoosePeriod(k, b, k != "custom"); });
    return b;
  };
  btnPeriodToday = period("btnPeriodToday", "today");
  btnPeriodYesterday = period("btnPeriodYesterday", "yesterday");
  btnPeriodWeek = period("btnPeriodWeek", "last_7_days");
  btnPeriodCustom = period("btnPeriodCustom", "custom");

  pnlCustomRange = new QWidget(pnlRoot);
  pnlCustomRange->setObjectName("pnlCustomRange");
  pnlCustomRange->hide();
  auto dateFrame = [this](const char* frameName, const char* editName, QLineEdit*& edit) {
    auto* frame = Card(pnlCustomRange, frameName, 10);
    edit = new QLineEdit(frame);
    edit->setObjectName(editName);
    edit->setFrame(false);
    edit->setPlaceholderText("YYYY-MM-DD");
    edit->setFont(Font(10));
    return frame;
  };
  FStartFrame = dateFrame("pnlStartDate", "edtStartDate", edtStartDate);
  FEndFrame = dateFrame("pnlEndDate", "edtEndDate", edtEndDate);
  FRangeTilde = Label(pnlCustomRange, "lblRangeTilde", 11, false, kGrey);
  FRangeTilde->setText("~");
  FRangeTilde->setAlignment(Qt::AlignCenter);

  btnRefresh = Button(pnlRoot, "btnRefresh", true);
  btnPrint = Button(pnlRoot, "btnPrint", false);
  btnShare = Button(pnlRoot, "btnShare", false);
  btnShiftClose = Button(pnlRoot, "btnShiftClose", false);
  connect(btnRefresh, &TAppBaseButton::Clicked, this, [this] { LoadReport(); });
  connect(btnPrint, &TAppBaseButton::Clicked, this, [this] { PrintClick(); });
  connect(btnShare, &TAppBaseButton::Clicked, this, [this] { ShareClick(); });
  connect(btnShiftClose, &TAppBaseButton::Clicked, this, [this] {
    // The business day, not the calendar day: after midnight and before the
    // cutoff the open day is still yesterday's.
    if (OnShiftClose) OnShiftClose(TStoreContextService::GetBusinessDate());
  });
  lblPeriodHint = Label(pnlRoot, "lblPeriodHint", 9, false, kGrey);
  lblSyncStatus = Label(pnlRoot, "lblSyncStatus", 9, false, kGrey);
  lblSyncStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  sbxContent = new QScrollArea(pnlRoot);
  sbxContent->setObjectName("sbxContent");
  sbxContent->setFrameShape(QFrame::NoFrame);
  // The content panel is sized by LayoutControls, which needs to choose its height from the
  // laid-out cards; a resizable widget would have its size set by the scroll area instead.
  sbxContent->setWidgetResizable(false);
  QPalette sp = sbxContent->palette();
  sp.setColor(QPalette::Window, Q(kPage));
  sbxContent->setPalette(sp);
  sbxContent->viewport()->setAutoFillBackground(false);
  pnlContent = new QWidget;
  pnlContent->setObjectName("pnlContent");
  pnlContent->setAutoFillBackground(false);
  sbxContent->setWidget(pnlContent);

  lblHeadline = Label(pnlContent, "lblHeadline", 11, true, kGrey);
  auto figure = [this](const char* name, TColor valueColour, QLabel*& title, QLabel*& value) {
    auto* c = Card(pnlContent, name);
    title = Label(c, "lblTitle", 10, true, kGrey);
    value = Label(c, "lblValue", 20, true, valueColour);
    SetLabelFitted(value, 10);
    return c;
  };
  pnlCardSales = figure("pnlCardSales", kBlue, FSalesTitle, lblSalesValue);
  lblSalesBreakdown = Label(pnlCardSales, "lblSalesBreakdown", 9, false, kGrey);
  lblSalesBreakdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pnlCardOrders = figure("pnlCardOrders", kDark, FOrdersTitle, lblOrdersValue);
  pnlCardAverage = figure("pnlCardAverage", kDark, FAverageTitle, lblAverageValue);

  pnlInsight = Card(pnlContent, "pnlInsight", 10, kTint);
  lblInsight = Label(pnlInsight, "lblInsight", 9, true, kDark);
  btnAskAi = Button(pnlInsight, "btnAskAi", true, 8, 9);
  connect(btnAskAi, &TAppBaseButton::Clicked, this, [this] { AskAiClick(); });

  // The payments and order type cards share this build. The label for an empty list starts hidden
  // and is shown by RenderReport when there are no rows.
  auto listCard = [this](const char* name, QLabel*& title, QWidget*& divider, QLabel*& empty) {
    auto* c = Card(pnlContent, name);
    title = Label(c, "lblTitle", 11, true, kDark);
    divider = new QWidget(c);
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, Q(kBorder));
    divider->setPalette(p);
    empty = Label(c, "lblEmpty", 10, false, kGrey);
    empty->hide();
    return c;
  };
  pnlPayments = listCard("pnlPayments", FPaymentsTitle, FPaymentsDivider, lblPaymentsEmpty);
  pnlOrderTypes = listCard("pnlOrderTypes", FOrderTypesTitle, FOrderTypesDivider, lblOrderTypesEmpty);
  // The employees have no card of their own: their title and rows sit in the order types card,
  // below its rows, and LayoutReportPass makes that card taller for them.
  lblEmployeesTitle = Label(pnlOrderTypes, "lblEmployeesTitle", 10, true, kGrey);
  lblEmployeesTitle->hide();

  pnlTopMenus = Card(pnlContent, "pnlTopMenus");
  FTopMenusTitle = Label(pnlTopMenus, "lblTitle", 11, true, kDark);
  btnSortQty = Button(pnlTopMenus, "btnSortQty", true, 8);
  btnSortAmount = Button(pnlTopMenus, "btnSortAmount", false, 8);
  connect(btnSortQty, &TAppBaseButton::Clicked, this, [this] {
    // The sort key travels in the request, so the list is read again and not just reordered: the
    // best ten by amount can be other items than the best ten by quantity.
    FSortKey = "quantity";
    LoadReport();
  });
  connect(btnSortAmount, &TAppBaseButton::Clicked, this, [this] {
    FSortKey = "amount";
    LoadReport();
  });
  grdTopMenus = new QTableWidget(2, 4, pnlTopMenus);
  grdTopMenus->setObjectName("grdTopMenus");
  grdTopMenus->verticalHeader()->hide();
  grdTopMenus->horizontalHeader()->hide();  // row 0 is the drawn header
  grdTopMenus->setShowGrid(false);
  grdTopMenus->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdTopMenus->setSelectionMode(QAbstractItemView::SingleSelection);
  grdTopMenus->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTopMenus->setFrameShape(QFrame::NoFrame);
  grdTopMenus->setItemDelegate(new TTopGridDelegate(grdTopMenus));
  grdTopMenus->hide();
  lblTopMenusEmpty = Label(pnlTopMenus, "lblTopMenusEmpty", 10, false, kGrey);
  lblTopMenusEmpty->setAlignment(Qt::AlignCenter);
  lblTopMenusEmpty->hide();
}

// Can be called again after a language change, since it only replaces texts. It ends with a layout
// because button widths depend on their captions.
void TfrmDailyQuickReport::ApplyLanguageStrings() {
  FTitle->setText(ToQ(UiText("영업속보", "Quick Report")));
  btnRefresh->SetCaption(ToQ(UiText("조회", "Refresh")));
  btnPrint->SetCaption(ToQ(UiText("인쇄", "Print")));
  btnShare->SetCaption(ToQ(UiText("요약 복사 / 공유", "Copy / WhatsApp")));
  btnShiftClose->SetCaption(ToQ(UiText("마감 실사", "Shift Close")));
  btnPeriodToday->SetCaption(ToQ(UiText("오늘", "Today")));
  btnPeriodToday->setToolTip(ToQ(UiText("오늘 영업일 기준", "Today (business date)")));
  btnPeriodYesterday->SetCaption(ToQ(UiText("어제", "Yesterday")));
  btnPeriodYesterday->setToolTip(ToQ(UiText("어제 영업일 기준", "Yesterday (business date)")));
  btnPeriodWeek->SetCaption(ToQ(UiText("1주일", "1 Week")));
  btnPeriodWeek->setToolTip(ToQ(UiText("최근 7영업일 기준", "Last 7 business days")));
  btnPeriodCustom->SetCaption(ToQ(UiText("기간", "Custom")));
  btnPeriodCustom->setToolTip(ToQ(UiText("사용자 지정 영업일 기간", "Custom business-date range")));
  lblPeriodHint->setText(ToQ(QuickReportPeriodHint(FCustomMode, FCustomStart, FCustomEnd)));
  FSalesTitle->setText(ToQ(UiText("총 매출", "Total Sales")));
  FOrdersTitle->setText(ToQ(UiText("총 거래 건수", "Transactions")));
  FAverageTitle->setText(ToQ(UiText("평균 결제액", "Average payment")));
  btnAskAi->SetCaption(ToQ(UiText("AI에 이유 물어보기", "Ask AI Why")));
  FPaymentsTitle->setText(ToQ(UiText("결제수단·채널별 금액", "Sales by payment method/channel")));
  lblPaymentsEmpty->setText(ToQ(UiText("내역이 없습니다.", "No data available.")));
  FOrderTypesTitle->setText(ToQ(UiText("주문 유형별 현황", "Order Types")));
  lblOrderTypesEmpty->setText(ToQ(UiText("내역이 없습니다.", "No data available.")));
  lblEmployeesTitle->setText(ToQ(UiText("사원별 매출", "Sales by employee")));
  FTopMenusTitle->setText(ToQ(UiText("판매 상위 10개", "Top 10 items")));
  btnSortQty->SetCaption(ToQ(UiText("수량순", "By Qty")));
  btnSortAmount->SetCaption(ToQ(UiText("금액순", "By Amount")));
  lblTopMenusEmpty->setText(ToQ(UiText("이 기간의 매출이 없습니다.", "No sales history for the selected period.")));
  const char* headers[][2] = {{"순위", "No."}, {"상품명", "Item"}, {"수량", "Qty"}, {"금액", "Amount"}};
  for (int c = 0; c < 4; ++c) {
    auto* item = new QTableWidgetItem(ToQ(UiText(headers[c][0], headers[c][1])));
    // The table takes ownership of the item and deletes the one it replaces, so repeated calls do
    // not pile up headings.
    grdTopMenus->setItem(0, c, item);
  }
  LayoutControls();
}

// The custom range starts as the current business date on both ends, so the date fields hold a
// valid range the first time they open. A key other than yesterday or last_7_days lights the Today
// pill.
void TfrmDailyQuickReport::ApplyDefaultPeriod() {
  FPeriodKey = QuickReportDefaultPeriodKey(TOrderPrintSettingsService::GetQuickReportDefaultPeriod());
  FCustomStart = FCustomEnd = TStoreContextService::GetBusinessDate();
  SelectPeriodButton(FPeriodKey == "yesterday"     ? btnPeriodYesterday
                     : FPeriodKey == "last_7_days" ? btnPeriodWeek
                                                   : btnPeriodToday);
}

void TfrmDailyQuickReport::SelectPeriodButton(TAppCategoryButton* chosen) {
  reports_kit::StylePeriodButtons({btnPeriodToday, btnPeriodYesterday, btnPeriodWeek, btnPeriodCustom}, chosen, 16);
  // FCustomMode follows the pill that is lit. LoadReport uses it to decide whether the date fields
  // must be checked, and LayoutControls to make room for them.
  FCustomMode = chosen == btnPeriodCustom;
  pnlCustomRange->setVisible(FCustomMode);
  if (FCustomMode) {
    // A stored date is an eight-character key. The first ten characters of its formatted form fill
    // the field, the length of the YYYY-MM-DD in the placeholder; a key of another length leaves
    // the field blank.
    edtStartDate->setText(FCustomStart.size() == 8 ? ToQ(FormatDateKeyWithWeekday(FCustomStart).substr(0, 10)) : "");
    edtEndDate->setText(FCustomEnd.size() == 8 ? ToQ(FormatDateKeyWithWeekday(FCustomEnd).substr(0, 10)) : "");
  }
  lblPeriodHint->setText(ToQ(QuickReportPeriodHint(FCustomMode, FCustomStart, FCustomEnd)));
  LayoutControls();
}

void TfrmDailyQuickReport::ChoosePeriod(const std::string& key, TAppCategoryButton* button, bool load) {
  FPeriodKey = key;
  SelectPeriodButton(button);
  if (load) LoadReport();
}

// Checks the typed dates and takes them over only when both pass. On a failure the message is
// shown and the earlier range, period key and hint stay as they were.
bool TfrmDailyQuickReport::ValidateCustomRange() {
  std::string start, end;
  const std::string message = CheckCustomRange(FromQ(edtStartDate->text()), FromQ(edtEndDate->text()), start, end);
  if (!message.empty()) {
    CompatShowMessage(message);
    return false;
  }
  FCustomStart = start;
  FCustomEnd = end;
  FPeriodKey = "custom";
  lblPeriodHint->setText(ToQ(QuickReportPeriodHint(true, start, end)));
  return true;
}

void TfrmDailyQuickReport::SetBusy(bool busy) {
  // Back is not in this list, so the user can leave while a long read is running; BackClick
  // cancels the load.
  for (QWidget* w : std::initializer_list<QWidget*>{btnPeriodToday, btnPeriodYesterday, btnPeriodWeek,
                                                    btnPeriodCustom, edtStartDate, edtEndDate, btnRefresh, btnPrint,
                                                    btnShare, btnShiftClose, btnSortQty, btnSortAmount})
    w->setEnabled(!busy);
  // The rest of the program stays usable: only this screen shows it is busy.
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void TfrmDailyQuickReport::BackClick() {
  CancelLoad();
  if (OnBack) OnBack();
}

// Drops the running load, if there is one, and makes the screen usable again without waiting for
// the worker. Does nothing when no load is running, so it may be called freely.
void TfrmDailyQuickReport::CancelLoad() {
  if (!FLoading) return;
  // Raising the number is what makes the answer void: the cancelled read may still finish and
  // post, and ApplyLoad then finds an older number.
  ++FGeneration;
  if (FSession) FSession->Cancel();
  // Gives up only the screen's hold on the session. The worker's job keeps its own, so the session
  // lives until the worker is done with it.
  FSession.reset();
  FLoading = false;
  SetBusy(false);
  // An empty summary takes the loading text off the line again.
  ShowUploadStatus(lblSyncStatus, TSalesSyncSummary{});
}

void TfrmDailyQuickReport::RefreshReport() {
  ApplyLanguageStrings();
  LoadReport();
}

// Starts a new load in place of any running one. The dates are checked before anything is
// cancelled, so a wrong range leaves the present state untouched. The request is prepared here on
// the screen's thread, and the worker gets only the finished job.
void TfrmDailyQuickReport::LoadReport() {
  if (FCustomMode && !ValidateCustomRange()) return;
  CancelLoad();
  const bool custom = FPeriodKey == "custom";
  auto job = std::make_shared<TQuickReportLoadJob>();
  job->Generation = ++FGeneration;
  // The range is passed for the custom period only; for the named periods both dates go in empty,
  // even when an earlier custom range is still remembered.
  job->Request = TDailyQuickReportService::PrepareLoad(FPeriodKey, FSortKey, custom ? FCustomStart : "",
                                                       custom ? FCustomEnd : "", 10);
  job->Session = std::make_shared<TDbReadSession>(job->Request.Source);
  FSession = job->Session;
  FLoading = true;
  SetBusy(true);
  // This comes before the loading text because it also clears the red colour, the underline and
  // the tap. Setting the text alone would leave a loading line that opens the refused sales.
  ShowUploadStatus(lblSyncStatus, TSalesSyncSummary{});
  lblSyncStatus->setText(ToQ(UiText("불러오는 중…", "Loading…")));
  // Workers that have ended are removed here, at the next load. Those of cancelled loads that
  // still run stay in the list, so the destructor can stop them.
  std::erase_if(FWorkers, [](const std::unique_ptr<TBackgroundWorker>& w) { return w->Finished(); });
  // The worker captures copies of the relay, the job and the reader but not the screen, as it may
  // outlive it. The only way to the screen is relay->Form, read under the lock.
  FWorkers.push_back(std::make_unique<TBackgroundWorker>([relay = FRelay, job, reader = FReader](const TWorkerToken&) {
    try {
      job->Result = reader(job->Request, *job->Session);
      job->Read = true;
    } catch (const std::exception& e) {
      // The exception must not leave the worker, so it becomes a text in the job. The post below
      // still happens, which is how the screen learns of the failure and stops being busy.
      job->Error = LoggedUserErrorText("DailyQuickReport", e);
    }
    job->Session->Close();
    // Held over both the test and the post. The destructor needs the same lock to clear Form, so
    // the screen cannot go between the two; a call already queued is discarded by Qt when its
    // target is destroyed.
    std::lock_guard<std::mutex> g(relay->Lock);
    if (TfrmDailyQuickReport* form = relay->Form)
      QMetaObject::invokeMethod(form, [form, job] { form->ApplyLoad(job->Generation, job); }, Qt::QueuedConnection);
  }));
}

// Runs on the screen's thread once the worker has finished writing the job, so moving the results
// out of it needs no lock.
void TfrmDailyQuickReport::ApplyLoad(uint64_t generation, const std::shared_ptr<TQuickReportLoadJob>& job) {
  if (generation != FGeneration || !FLoading) return;  // dropped by Back or a newer load
  FLoading = false;
  FSession.reset();
  // Day totals left from the previous load are dropped together with their position, before the
  // new ones are taken over.
  FStore = TQuickReportResult{};
  FStoreNext = 0;
  if (job->Read) {
    FData = std::move(job->Result.Data);
    FStore.CountedDays = std::move(job->Result.CountedDays);
  } else {
    LogLine("QuickReport: the figures could not be read: " + job->Error);
    // A failed read starts from empty data, so no figure of the previous period stays under the
    // new one. The nonzero status makes RenderReport show dashes and makes printing and sharing
    // refuse.
    FData = TDailyQuickReportData{};
    FData.Period = job->Request.Period;
    FData.Status = 2;
    FData.ErrorMessage = job->Error;
  }
  TDailyQuickReportService::FinishReport(FData);
  SetBusy(false);
  RenderReport();
  reports_kit::ShowUploadStatus(lblSyncStatus, TSalesSyncService::GetSyncSummary());
  // Queued, not called directly, so the figures can be painted before the storing begins.
  if (StoringDays()) QTimer::singleShot(0, this, [this, generation] { StoreDaysStep(generation); });
}

// Stores part of the counted days and queues itself again until StoreCountedDays returns true.
// Between two steps the event loop runs, so input is handled during a long store. FStoreNext
// carries the position from step to step.
void TfrmDailyQuickReport::StoreDaysStep(uint64_t generation) {
  if (generation != FGeneration) return;  // a newer load counts again
  try {
    if (TDailyQuickReportService::StoreCountedDays(FStore, FStoreNext)) return;
  } catch (const std::exception& e) {
    LogLine(std::string("QuickReport: the day totals were not stored: ") + e.what());
    // After an error the remaining days are given up and no further step is queued, so the message
    // appears once per load. The figures on screen stay.
    FStore = TQuickReportResult{};
    FStoreNext = 0;
    AppMessageDlg(UiText("영업속보의 일별 합계를 저장하지 못했습니다. 표시된 수치는 주문에서 바로 계산한 것입니다.",
                         "The quick report could not save its day totals. The figures shown were counted "
                         "from the orders."),
                  mtWarning, mbOK, 0);
    return;
  }
  QTimer::singleShot(0, this, [this, generation] { StoreDaysStep(generation); });
}

// Keeps the row widgets between reports: the pool grows to the largest count seen and never
// shrinks, and spare rows are hidden. After 5 rows, a report with 3 refills the first three and
// hides the other two. A count of 0 hides them all and never calls fill, so an empty function is
// allowed there.
void TfrmDailyQuickReport::RenderRows(std::vector<TRow>& pool, QWidget* parent, size_t count,
                                      const std::function<void(size_t, TRow&)>& fill) {
  while (pool.size() < count) {
    TRow row;
    row.Panel = new TAppPanel(parent);
    row.Panel->setObjectName("pnlRow");
    row.Panel->SetColor(0xFFFFFF);
    row.Name = Label(row.Panel, "lblName", 10, false, kDark);
    row.Count = Label(row.Panel, "lblCount", 10, false, kGrey);
    row.Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.Amount = Label(row.Panel, "lblAmount", 10, true, kDark);
    row.Amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(row.Amount, 7);
    row.Panel->hide();
    pool.push_back(row);
  }
  for (size_t i = 0; i < pool.size(); ++i) {
    if (i < count) {
      fill(i, pool[i]);
      pool[i].Panel->show();
    } else {
      pool[i].Panel->hide();
    }
  }
}

void TfrmDailyQuickReport::StyleSortButtons() {
  // Any key other than amount counts as quantity, so one of the two buttons is lit at all times.
  const bool byAmount = SameTextAscii(FSortKey, "amount");
  StyleButton(btnSortAmount, byAmount, 8);
  StyleButton(btnSortQty, !byAmount, 8);
}

// Writes FData into the controls and then lays them out. Each branch must set the visibility of
// every list, its empty label and the grid, because the controls still show the previous report.
void TfrmDailyQuickReport::RenderReport() {
  lblHeadline->setText(ToQ(QuickReportHeadline(FData)));
  StyleSortButtons();
  if (FData.Status != 0) {
    lblSalesValue->setText("-");
    lblSalesBreakdown->setToolTip(QString());
    lblOrdersValue->setText("-");
    lblAverageValue->setText("-");
    RenderRows(FPaymentRows, pnlPayments, 0, {});
    RenderRows(FOrderTypeRows, pnlOrderTypes, 0, {});
    RenderRows(FEmployeeRows, pnlOrderTypes, 0, {});
    lblEmployeesTitle->hide();
    lblPaymentsEmpty->show();
    lblOrderTypesEmpty->show();
    lblTopMenusEmpty->show();
    grdTopMenus->hide();
    LayoutControls();
    return;
  }
  lblSalesValue->setText(ToQ(FormatMoney(FData.Summary.TotalAmount)));
  // The tooltip holds the whole breakdown, and LayoutReportPass cuts the visible text from it to
  // fit. A new width can thus show more again, which a text already cut could not.
  lblSalesBreakdown->setToolTip(ToQ(QuickReportSalesBreakdown(FData)));
  lblOrdersValue->setText(ToQ(FormatSafe(UiText("%d 건", "%d orders"), {FData.Summary.OrderCount})));
  lblAverageValue->setText(ToQ(FormatMoney(FData.AverageTicket)));
  lblInsight->setText(ToQ(QuickReportInsight(FData)));

  const auto& pays = FData.Payments.Rows;
  RenderRows(FPaymentRows, pnlPayments, pays.size(), [&](size_t i, TRow& row) {
    row.Name->setText(ToQ(QuickReportPaymentRowName(pays[i].PaymentMethod)));
    row.Count->setText(ToQ(QuickReportRowCount(pays[i].PaymentMethod, pays[i].OrderCount, true)));
    row.Amount->setText(ToQ(FormatMoney(pays[i].TotalAmount)));
  });
  lblPaymentsEmpty->setVisible(pays.empty());
  const auto& types = FData.OrderTypes.Rows;
  RenderRows(FOrderTypeRows, pnlOrderTypes, types.size(), [&](size_t i, TRow& row) {
    row.Name->setText(ToQ(OrderTypeName(types[i].OrderType)));
    row.Count->setText(ToQ(QuickReportRowCount(types[i].OrderType, types[i].OrderCount, false)));
    row.Amount->setText(ToQ(FormatMoney(types[i].TotalAmount)));
  });
  lblOrderTypesEmpty->setVisible(types.empty());
  const auto& staff = FData.Employees.Rows;
  RenderRows(FEmployeeRows, pnlOrderTypes, staff.size(), [&](size_t i, TRow& row) {
    row.Name->setText(ToQ(staff[i].EmployeeName));
    row.Count->setText(ToQ(QuickReportRowCount("", staff[i].OrderCount, false)));
    row.Amount->setText(ToQ(FormatMoney(staff[i].TotalAmount)));
  });
  // LayoutReportPass takes this title's hidden state as the sign that there are no employee rows
  // to place.
  lblEmployeesTitle->setVisible(!staff.empty());

  const auto& top = FData.TopMenus.Rows;
  lblTopMenusEmpty->setVisible(top.empty());
  grdTopMenus->setVisible(!top.empty());
  // One row more than there are items, for the drawn heading: 10 items need 11 rows, and item i
  // stands in row i + 1. An empty list keeps a second, blank row in the hidden grid.
  grdTopMenus->setRowCount(top.empty() ? 2 : int(top.size()) + 1);
  if (top.empty())
    for (int c = 0; c < 4; ++c) grdTopMenus->setItem(1, c, new QTableWidgetItem(QString()));
  for (size_t i = 0; i < top.size(); ++i) {
    const int r = int(i) + 1;
    grdTopMenus->setItem(r, 0, new QTableWidgetItem(QString::number(top[i].Rank)));
    grdTopMenus->setItem(r, 1, new QTableWidgetItem(ToQ(top[i].MenuName)));
    grdTopMenus->setItem(r, 2, new QTableWidgetItem("x" + QString::number(top[i].TotalQty)));
    grdTopMenus->setItem(r, 3, new QTableWidgetItem(ToQ(FormatMoneyWithSuffix(top[i].TotalAmount))));
  }
  LayoutControls();
}

// Places the title, divider and empty label of a card and stacks its shown rows from top, 28
// pixels apart. The employee rows go through here too, with a lower top.
void TfrmDailyQuickReport::LayoutCard(TAppRoundPanel* card, QLabel* title, QWidget* divider, QLabel* empty,
                                      const std::vector<TRow>& rows, int top) {
  const int w = card->width() - 28;
  title->setGeometry(14, 8, w, 18);
  divider->setGeometry(14, 30, w, 1);
  empty->setGeometry(14, 44, w, 20);
  // The count and amount columns widen to their longest text, so a count
  // of six digits or a year's amount is shown whole; the name gives way.
  int countW = 55, amountW = 120;
  for (const TRow& row : rows) {
    // The rows' own hidden flag is asked, not their visibility, which would be false for all of
    // them while the screen itself is not shown.
    if (row.Panel->isHidden()) continue;
    countW = std::max(countW, CaptionWidth(row.Count, row.Count->text()) + 4);
    amountW = std::max(amountW, CaptionWidth(row.Amount, row.Amount->text()) + 4);
  }
  int y = top;
  for (const TRow& row : rows) {
    if (row.Panel->isHidden()) continue;
    row.Panel->setGeometry(14, y, w, 24);
    // Columns are placed from the right. In a card 494 wide, w is 466; with the least widths the
    // amount starts at 346, the count at 286, and the name gets 276. The name keeps at least 60
    // pixels, even if it then runs under the count.
    const int amountX = w - amountW;
    const int countX = amountX - 5 - countW;
    row.Name->setGeometry(0, 2, std::max(60, countX - 10), 20);
    row.Count->setGeometry(countX, 2, countW, 20);
    row.Amount->setGeometry(amountX, 2, amountW, 20);
    y += 28;
  }
}

// Lays out the content for one viewport size and returns the lowest card edge. It does not resize
// the content panel; LayoutControls does that with the result and may call again with another
// width.
int TfrmDailyQuickReport::LayoutReportPass(int clientWidth, int clientHeight) {
  const int W = QuickReportContentWidth(clientWidth);
  // Two columns with 12 pixels between them. A width of 1000 gives 494 and 494; at 1001 the odd
  // pixel goes to the right column, which takes what is left.
  const int A = (W - 12) / 2;
  // The line where the columns end if there is room, 8 pixels above the viewport's bottom.
  // LayoutControls adds those 8 back, so content that fits is exactly as tall as the viewport and
  // needs no scroll bar.
  const int B = std::max(100, clientHeight - 8);
  lblHeadline->setGeometry(M, 4, A, 22);
  int y = 32;
  auto figure = [](TAppRoundPanel* c, QLabel* t, QLabel* v, int x, int top, int w) {
    c->setGeometry(x, top, w, 88);
    t->setGeometry(14, 12, w - 28, 18);
    v->setGeometry(14, 34, w - 28, 42);
  };
  figure(pnlCardSales, FSalesTitle, lblSalesValue, M, y, A);
  // Sales before refunds and the refunds, right of the title on its line.
  {
    // The breakdown starts 12 pixels after the title. With a card of 494 and a title 60 wide it
    // begins at 86 and has 394 pixels; if the title takes all the space, room is 0.
    const int left = 14 + CaptionWidth(FSalesTitle, FSalesTitle->text()) + 12;
    const int room = std::max(0, A - 14 - left);
    lblSalesBreakdown->setGeometry(left, 12, room, 18);
    const QString full = lblSalesBreakdown->toolTip();
    lblSalesBreakdown->setText(QFontMetrics(lblSalesBreakdown->font()).elidedText(full, Qt::ElideRight, room));
  }
  y += 96;
  const int S = (A - 8) / 2;
  figure(pnlCardOrders, FOrdersTitle, lblOrdersValue, M, y, S);
  figure(pnlCardAverage, FAverageTitle, lblAverageValue, M + S + 8, y, A - S - 8);
  y += 96;
  pnlInsight->setGeometry(M, y, A, 42);
  const int askW = std::max(110, CaptionWidth(btnAskAi, btnAskAi->Caption()) + kCaptionPad);
  const int askX = std::max(12, A - 10 - askW);
  btnAskAi->setGeometry(askX, 6, askW, 30);
  // Comes to askX - 20, so the text ends 8 pixels before the button: a card of 494 with a button
  // of 110 puts the button at 374 and the text from 12 to 366.
  lblInsight->setGeometry(12, 12, std::max(80, askX - 12 - 20 + 12), 18);
  y += 50;

  auto visible = [](const std::vector<TRow>& rows) {
    return int(std::count_if(rows.begin(), rows.end(), [](const TRow& r) { return !r.Panel->isHidden(); }));
  };
  const int types = visible(FOrderTypeRows);
  const int staff = lblEmployeesTitle->isHidden() ? 0 : visible(FEmployeeRows);
  // Room for the rows of both groups. Six order types give 6 * 28 + 48 = 216; two employees add 2
  // * 28 + 28 = 84, so the card is 300 high. Up to four order types the least height of 180
  // applies.
  int h = std::max(180, types * 28 + 48);
  if (staff > 0) h += staff * 28 + 28;
  pnlOrderTypes->setGeometry(M, y, A, h);
  LayoutCard(pnlOrderTypes, FOrderTypesTitle, FOrderTypesDivider, lblOrderTypesEmpty, FOrderTypeRows, 36);
  if (staff > 0) {
    // With six order types the employees' title is at 36 + 168 + 4 = 208 and their first row at
    // 230. The second row then ends at 282, inside the 300 of the card.
    const int titleTop = 36 + types * 28 + 4;
    lblEmployeesTitle->setGeometry(14, titleTop, A - 28, 18);
    LayoutCard(pnlOrderTypes, FOrderTypesTitle, FOrderTypesDivider, lblOrderTypesEmpty, FEmployeeRows, titleTop + 22);
    LayoutCard(pnlOrderTypes, FOrderTypesTitle, FOrderTypesDivider, lblOrderTypesEmpty, FOrderTypeRows, 36);
  }
  y = pnlOrderTypes->geometry().bottom() + 1 + 10;
  pnlPayments->setGeometry(M, y, A, std::max(50, B - y));
  LayoutCard(pnlPayments, FPaymentsTitle, FPaymentsDivider, lblPaymentsEmpty, FPaymentRows, 36);
  int bottom = pnlPayments->geometry().bottom() + 1;

  const int tw = W - A - 12;
  pnlTopMenus->setGeometry(M + A + 12, 4, tw, std::max(50, B - 4));
  const int amountW = std::max(84, CaptionWidth(btnSortAmount, btnSortAmount->Caption()) + kCaptionPad);
  const int qtyW = std::max(84, CaptionWidth(btnSortQty, btnSortQty->Caption()) + kCaptionPad);
  btnSortAmount->setGeometry(tw - 14 - amountW, 6, amountW, 30);
  btnSortQty->setGeometry(btnSortAmount->x() - 6 - qtyW, 6, qtyW, 30);
  FTopMenusTitle->setGeometry(14, 10, std::max(100, btnSortQty->x() - 14 - 20 + 14), 20);
  if (!grdTopMenus->isHidden()) {
    grdTopMenus->setGeometry(14, 42, tw - 28, pnlTopMenus->height() - 56);
    // Measured in bold for all rows, as the heading and the amounts are drawn bold. The quantities
    // are drawn regular, so they get a little more than they need.
    QFontMetrics fm(Font(10, true));
    int qty = 0, amount = 0;
    for (int r = 0; r < grdTopMenus->rowCount(); ++r) {
      if (auto* i = grdTopMenus->item(r, 2)) qty = std::max(qty, fm.horizontalAdvance(i->text()));
      if (auto* i = grdTopMenus->item(r, 3)) amount = std::max(amount, fm.horizontalAdvance(i->text()));
    }
    const int c2 = std::max(48, qty + 20), c3 = std::max(90, amount + 20);
    // The name takes what the other three columns leave: a viewport of 466 with 50 for the
    // quantity and 90 for the amount leaves 466 - 42 - 50 - 90 = 284.
    const int c1 = std::max(1, grdTopMenus->viewport()->width() - 42 - c2 - c3);
    grdTopMenus->setColumnWidth(0, 42);
    grdTopMenus->setColumnWidth(1, c1);
    grdTopMenus->setColumnWidth(2, c2);
    grdTopMenus->setColumnWidth(3, c3);
    grdTopMenus->setRowHeight(0, 32);
    QFontMetrics body(Font(10));
    for (int r = 1; r < grdTopMenus->rowCount(); ++r) {
      const QString name = grdTopMenus->item(r, 1) ? grdTopMenus->item(r, 1)->text() : QString();
      // The name is wrapped at the width the delegate draws in, the column less 20. The height of
      // 10000 only serves as room enough for any number of lines, and the rectangle returned is
      // the space really used. This must follow the column widths, since c1 decides the wrapping.
      const QRect need = body.boundingRect(QRect(0, 0, std::max(1, c1 - 20), 10000), Qt::TextWordWrap, name);
      grdTopMenus->setRowHeight(r, std::max(34, need.height() + 12));
    }
  } else {
    lblTopMenusEmpty->setGeometry(14, 44, tw - 28, 24);
  }
  bottom = std::max(bottom, pnlTopMenus->geometry().bottom() + 1);
  return bottom;
}

// Places everything from the top down: the bar, the buttons, the custom dates when open, the hint
// line and then the scrolled content with the space that is left. It is run after each change of
// size, language, period or figures.
void TfrmDailyQuickReport::LayoutControls() {
  if (!pnlRoot) return;
  pnlRoot->setGeometry(0, 0, width(), height());
  StyleDialogBar(FBar, FBack, FTitle);
  LayoutDialogBar(FBar, FBack, FTitle, {});
  const int W = QuickReportContentWidth(pnlRoot->width());
  const int barBottom = FBar->geometry().bottom() + 1;

  int right = M + W;
  // Listed from right to left, each placed 8 pixels before the last. With a content width of 1000
  // and the least widths, Print starts at 928, Copy at 804, Refresh at 700 and Shift Close at 586.
  const std::pair<TAppBaseButton*, int> actions[] = {{btnPrint, 96}, {btnShare, 116}, {btnRefresh, 96},
                                                      {btnShiftClose, 106}};
  for (const auto& [b, minW] : actions) {
    const int w = std::max(minW, CaptionWidth(b, b->Caption()) + 28);
    int x = right - w;
    if (b == btnPrint) x = std::max(M, x);
    b->setGeometry(x, barBottom + 6, w, 40);
    right = x - 8;
  }
  std::vector<TAppCategoryButton*> periods = {btnPeriodToday, btnPeriodYesterday, btnPeriodWeek, btnPeriodCustom};
  std::vector<int> widths;
  for (auto* b : periods) widths.push_back(ButtonWidthForText(&b->font(), b->Caption(), 56, 128));
  // The period pills share the space left of Shift Close, so the action buttons must have been
  // placed first and Shift Close must stay the leftmost of them.
  widths = FitPeriodButtonWidths(widths, btnShiftClose->x(), M);
  int x = M;
  for (size_t i = 0; i < periods.size(); ++i) {
    periods[i]->setGeometry(x, barBottom + 8, widths[i], 36);
    x += widths[i] + 8;
  }
  // The lower edge of the taller button row: the pills end at 44 below the bar and the actions at
  // 46, so 46 counts. With the custom dates open it becomes 88.
  int lowest = std::max(barBottom + 8 + 36, barBottom + 6 + 40);
  if (FCustomMode) {
    pnlCustomRange->setGeometry(M, barBottom + 8 + 36 + 8, std::max(300, W - 220), 36);
    FStartFrame->setGeometry(0, 0, 132, 36);
    edtStartDate->setGeometry(6, 2, 120, 32);
    FRangeTilde->setGeometry(140, 0, 16, 36);
    FEndFrame->setGeometry(164, 0, 132, 36);
    edtEndDate->setGeometry(6, 2, 120, 32);
    lowest = pnlCustomRange->geometry().bottom() + 1;
  }
  lblPeriodHint->setGeometry(M, lowest + 6, W, 18);
  lblSyncStatus->setGeometry(M, lowest + 6, W, 18);
  // Both labels cover the same line, the hint at the left and the upload status at the right. The
  // status must be on top, or the hint would take the taps meant for the refused sales.
  lblSyncStatus->raise();
  const int top = lowest + 6 + 18 + 8;
  sbxContent->setGeometry(0, top, pnlRoot->width(), std::max(1, pnlRoot->height() - top));

  // Setting the content height can make the scroll bar appear or go, which changes the viewport's
  // width and with it every column. The pass is then repeated for the new width. It stops as soon
  // as the width holds, and after three passes at the latest, should the bar keep switching.
  for (int pass = 0; pass < 3; ++pass) {
    const int cw = sbxContent->viewport()->width();
    const int ch = sbxContent->viewport()->height();
    pnlContent->resize(cw, pnlContent->height());
    const int bottom = LayoutReportPass(cw, ch);
    pnlContent->resize(cw, std::max(ch, bottom + 8));
    if (sbxContent->viewport()->width() == cw) break;
  }
}

void TfrmDailyQuickReport::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutControls();
}

void TfrmDailyQuickReport::PrintClick() {
  if (FData.Status != 0) {
    CompatShowMessage(UiText("인쇄할 데이터가 없습니다.", "Nothing to print."));
    return;
  }
  std::string preview;
  // The bytes shown in the preview are the ones sent to the printer; the receipt is not built a
  // second time. Closing the preview without confirming prints nothing.
  const TPrintBytes bytes = TReceiptTemplates::BuildQuickReport(FData, preview, "",
                                                                TOrderPrintSettingsService::GetQuickReportClosingStoryQr());
  if (!TfrmReceiptPreview::ShowPreview(this, preview, bytes)) return;
  std::string error;
  if (!TDailyQuickReportService::PrintReport(bytes, error)) AppMessageDlg(error, mtWarning, mbOK, 0);
}

void TfrmDailyQuickReport::ShareClick() {
  if (FData.Status != 0) {
    CompatShowMessage(UiText("공유할 데이터가 없습니다.", "Nothing to share."));
    return;
  }
  const std::string text = TDailyQuickReportService::BuildShareText(FData);
  // The text is copied before the question is asked, so it is on the clipboard even when the user
  // answers No.
  ClipboardProvider().SetText(text);
  const int answer = AppMessageDlg(UiText("마감 요약이 클립보드에 복사되었습니다.\r\nWhatsApp 웹 공유 창을 여시겠습니까?",
                                          "Closing summary copied to clipboard.\r\nOpen WhatsApp to share it now?"),
                                   mtConfirmation, mbYes | mbNo, 0);
  if (answer == mrYes) OpenUrlInBrowser(TDailyQuickReportService::ShareLink(text));
}

// Passes on a question made from the period key alone; the figures on the screen are not part of
// it.
void TfrmDailyQuickReport::AskAiClick() { AppNavigator().OpenAiAssistantWithText(QuickReportAskAiQuestion(FPeriodKey)); }

}  // namespace varnel
