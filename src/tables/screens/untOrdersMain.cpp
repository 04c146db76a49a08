/*
 * Shows a two-column order board: working and completed orders in two lists on the left, the
 * selected order's header, items and action buttons on the right. FRows holds the rows, list items
 * carry an index into it, and FSummarized is a parallel vector marking rows whose item summary was
 * requested. ReloadData replaces both, then RefreshLists refills the lists and ends in SelectRow,
 * which sets FSelected and calls FillDetail. LayoutScreen places the widgets under FLayoutGuard,
 * so resize events raised by its own moves are ignored. Summaries are read first for rows in
 * sight, then in chunks after a list paints.
 */
#include "tables/screens/untOrdersMain.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "data/OrderBoardQueryService.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "tables/OrderStatusLabels.h"
#include "tables/screens/OrderListRowRenderer.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using L = TAppPanelContentLayout;

constexpr TColor kFrameColour = 0xE8EEF5;
constexpr TColor kContentColour = 0xF8FAFC;
constexpr TColor kCardBorder = 0xE4E7EC;
constexpr TColor kTitleColour = 0x1F2937;
constexpr TColor kMutedColour = 0x6B7280;
constexpr TColor kTotalColour = 0x3B82F6;
constexpr TColor kCancelledColour = 0xDD7777;
// Positions in UiAssets().DarkIcons, the image list FExpandButton is given, so they depend on the
// order of the images there.
constexpr int kCollapseImage = 9;
constexpr int kExpandImage = 10;
constexpr int kBadgeWidth = 86;
constexpr int kBadgeHeight = 26;
// Item summaries read a chunk at a time after the lists have painted.
constexpr size_t kSummaryChunk = 20;

// The colours of one look.
struct TBoardLook {
  TColor Frame;        // frame, root, content, columns, designed headers, lists
  TColor Surface;      // completed section, header blocks, items area, action bar
  TColor Card;         // detail cards
  TColor CardBorder;
  int CardBorderWidth;
  TColor Title;
  TColor Muted;
  TColor Total;
  TColor TotalCancelled;
};

// Reads the active theme at each call, so callers take a fresh copy instead of storing one. The
// initialisers are positional and must follow the field order of TBoardLook: the fifth value is
// the border width, not a colour.
TBoardLook Look() {
  if (IsScoreboardTheme())
    return {0x2A2F9A, 0x363CB0, 0x363CB0, 0x363CB0, 1, clWhite, 0xD4D6F6, clWhite, 0xFFB4AB};
  if (IsStorybookTheme())
    return {0xF7F4EB, 0xEDE6D8, 0xEDE6D8, 0x2E2620, 2, 0x1C1714, 0x5E554D, 0x1C1714, 0xD43C36};
  return {kFrameColour, clWhite, clWhite, kCardBorder, 1, kTitleColour, kMutedColour, kTotalColour,
          kCancelledColour};
}

void SetLabelColour(QLabel* label, TColor colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(colour));
  label->setPalette(pal);
}

QLabel* NewLabel(QWidget* parent, const char* name, int points, bool bold, TColor colour,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = NewNamed<QLabel>(parent, name);
  l->setFont(MakeUiFont(points, bold));
  l->setAlignment(align);
  SetLabelColour(l, colour);
  return l;
}

// A list box of the board: owner-drawn fixed items, no frame, hand cursor.
QListWidget* NewBoardList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate) {
  auto* list = NewNamed<QListWidget>(parent, name);
  // Qt views do not take ownership of a delegate, so the caller must keep it alive for as long as
  // the list.
  list->setItemDelegate(delegate);
  list->setFrameShape(QFrame::NoFrame);
  // Lets the view reuse one measured item size, which holds because FillList gives each item the
  // height kItemHeight.
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setFocusPolicy(Qt::NoFocus);
  list->viewport()->setCursor(Qt::PointingHandCursor);
  list->setAutoFillBackground(true);
  return list;
}

// The viewport is a separate widget inside the list, so it gets the palette as well as the list
// itself.
void SetListColour(QListWidget* list, TColor colour) {
  QPalette pal = list->palette();
  pal.setColor(QPalette::Base, ToQColor(colour));
  pal.setColor(QPalette::Window, ToQColor(colour));
  list->setPalette(pal);
  list->viewport()->setPalette(pal);
}

// Reads back the FRows index that FillList stored under Qt::UserRole. A null item gives -1, the
// value FSelected uses for no selection, so code that indexes FRows with the result checks the
// range first.
int RowIndexOf(const QListWidgetItem* item) { return item ? item->data(Qt::UserRole).toInt() : -1; }

}  // namespace

// ---- row delegate ----

void TOrderRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The item holds just an index and the row is looked up in FRows at paint time, so a summary
  // filled in later appears after a plain viewport update, with no change to the item. The range
  // check covers an index that FRows no longer has.
  const int row = index.data(Qt::UserRole).toInt();
  if (row < 0 || row >= static_cast<int>(FBoard->FRows.size())) return;
  const TOrderListItem& r = FBoard->FRows[static_cast<size_t>(row)];
  TOrderListRowSource source;
  source.DisplayId = r.DisplayId;
  source.OrderTime = r.OrderTime;
  source.TotalAmount = r.TotalAmount;
  source.ItemSummary = r.ItemSummary;
  source.OrderStatus = r.OrderStatus;
  source.OrderType = r.OrderType;
  source.SalesChannel = r.SalesChannel;
  // The painter belongs to the view and is shared by its items, so state changed while drawing
  // this row must be undone before the next one.
  painter->save();
  DrawOrderListRow(*painter, option.rect, (option.state & QStyle::State_Selected) != 0,
                   BuildOrderListRowView(source));
  painter->restore();
}

QSize TOrderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), TfrmOrdersMain::kItemHeight);
}

// ---- construction ----

TfrmOrdersMain::TfrmOrdersMain(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmOrdersMain");
  SetColor(kFrameColour);
  // BuildControls goes first because it creates the widgets and FItemRenderer that ApplyTheme and
  // LayoutScreen dereference. ApplyLanguageStrings also runs RefreshLists and FillDetail, which
  // with FRows still empty put the board in its no-order state.
  BuildControls();
  ApplyTheme();
  for (QWidget* w : {static_cast<QWidget*>(pnlRightColumn), static_cast<QWidget*>(pnlDetailHeaderCard),
                     static_cast<QWidget*>(pnlDetailItemsCard)})
    w->installEventFilter(this);
  LayoutScreen();
  ApplyLanguageStrings();
  DisableAccelCharsRecursive(this);
}

// The renderer was built on FItemsArea, a child widget that the base destructor deletes later, so
// the renderer is released first.
TfrmOrdersMain::~TfrmOrdersMain() { FItemRenderer.reset(); }

// Sets the plain look first and lets the theme helpers restyle on top of it. It also resets font
// and corner radius, so a button with its own font or shape must have those applied again after
// each call, as ApplyHelpLook does for FHelp.
void TfrmOrdersMain::StyleBoardButton(TAppTileButton* button, const std::string& caption) {
  button->SetCaption(ToQ(caption));
  button->setFont(MakeUiFont(10, true));
  button->SetBaseColor(clWhite);
  button->SetHoverColor(0xF3F4F6);
  button->SetPressedColor(0xE5E7EB);
  button->SetBorderColor(0xCBD5E1);
  button->SetTextColor(kTitleColour);
  button->SetCornerRadius(14);
  button->setCursor(Qt::PointingHandCursor);
  if (IsScoreboardTheme())
    ApplyScoreboardPrimaryStyle(button);
  else if (IsStorybookTheme())
    ApplyStorybookNormalStyle(button);
}

void TfrmOrdersMain::BuildControls() {
  // One delegate serves both lists, since the index in an item is enough to find its row whichever
  // list it is in.
  auto* delegate = new TOrderRowDelegate(this, this);
  pnlRoot = NewNamedPanel(this, "pnlRoot", kContentColour);
  pnlContent = NewNamedPanel(pnlRoot, "pnlContent", kContentColour);

  // The designed header areas stay hidden; their labels still get texts.
  pnlTitleBar = NewNamedPanel(pnlContent, "pnlTitleBar", kFrameColour);
  lblTitle = NewLabel(pnlTitleBar, "lblTitle", 14, true, kTitleColour);
  lblOrderCount = NewLabel(pnlTitleBar, "lblOrderCount", 10, false, kMutedColour);
  pnlTitleBar->setGeometry(0, 0, 0, 0);
  pnlTitleBar->hide();

  pnlLeftColumn = NewNamedPanel(pnlContent, "pnlLeftColumn", kFrameColour);
  pnlRightColumn = NewNamedPanel(pnlContent, "pnlRightColumn", kFrameColour);

  pnlLeftHeader = NewNamedPanel(pnlLeftColumn, "pnlLeftHeader", kFrameColour);
  lblWorkingTitle = NewLabel(pnlLeftHeader, "lblWorkingTitle", 10, true, kTitleColour);
  lblWorkingCount = NewLabel(pnlLeftHeader, "lblWorkingCount", 10, false, kMutedColour);
  pnlLeftHeader->setGeometry(0, 0, 0, 0);
  pnlLeftHeader->hide();

  FWorkingTitle = NewLabel(pnlLeftColumn, "lblWorkingOrdersTitle", 10, true, kTitleColour);
  FWorkingTitle->setAttribute(Qt::WA_TranslucentBackground);
  if (IsStyledTheme()) FWorkingTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  else FWorkingTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lbWorkingOrders = NewBoardList(pnlLeftColumn, "lbWorkingOrders", delegate);
  // A scroll area paints through its viewport, so the filter must sit there for eventFilter to see
  // the list's paint events.
  lbWorkingOrders->viewport()->installEventFilter(this);
  connect(lbWorkingOrders, &QListWidget::itemClicked, this, [this] { lbWorkingOrdersClick(); });
  // Scrolling can bring rows into sight whose summaries have not been read yet.
  connect(lbWorkingOrders->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SummarizeShown(); });

  FCompletedSection = NewNamedPanel(pnlLeftColumn, "pnlCompletedSection", clWhite);
  FCompletedHeader = NewNamedPanel(FCompletedSection, "pnlCompletedSectionHeader", clWhite);
  pnlCompletedHeader = NewNamedPanel(pnlLeftColumn, "pnlCompletedHeader", kFrameColour);
  pnlCompletedHeader->setGeometry(0, 0, 0, 0);
  pnlCompletedHeader->hide();
  lblCompletedTitle = NewLabel(FCompletedHeader, "lblCompletedTitle", 10, true, kTitleColour);
  lblCompletedTitle->setGeometry(24, 7, 220, 17);
  lblCompletedCount = NewLabel(FCompletedHeader, "lblCompletedCount", 10, false, kMutedColour);
  lblCompletedCount->hide();
  FExpandButton = NewNamed<TAppTileButton>(FCompletedHeader, "btnCompletedToggle");
  StyleBoardButton(FExpandButton, UiTextView());
  // Must follow StyleBoardButton, which has just set the font to 10 points.
  FExpandButton->setFont(MakeUiFont(9, true));
  FExpandButton->SetImages(UiAssets().DarkIcons);
  FExpandButton->SetImageIndex(kExpandImage);
  FExpandButton->SetIconSpacing(4);
  FExpandButton->OnClick = [this](TAppBaseButton*) { ToggleCompleted(); };
  lbCompletedOrders = NewBoardList(FCompletedSection, "lbCompletedOrders", delegate);
  lbCompletedOrders->viewport()->installEventFilter(this);
  lbCompletedOrders->hide();
  connect(lbCompletedOrders, &QListWidget::itemClicked, this, [this] { lbCompletedOrdersClick(); });
  connect(lbCompletedOrders->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SummarizeShown(); });
  lblCompletedHint = NewLabel(FCompletedSection, "lblCompletedHint", 10, false, kMutedColour, Qt::AlignCenter);
  lblCompletedHint->hide();

  pnlDetailHeaderCard = NewNamed<TAppRoundPanel>(pnlRightColumn, "pnlDetailHeaderCard");
  pnlDetailItemsCard = NewNamed<TAppRoundPanel>(pnlRightColumn, "pnlDetailItemsCard");
  for (TAppRoundPanel* card : {pnlDetailHeaderCard, pnlDetailItemsCard}) {
    card->SetColor(clWhite);
    card->SetBorderColor(kCardBorder);
    card->SetCornerRadius(22);
  }
  // LayoutRightColumn keeps the card's present height when that exceeds kHeaderCardHeight, so the
  // card starts at the minimum rather than at a new widget's default size.
  pnlDetailHeaderCard->resize(100, kHeaderCardHeight);

  FHeaderLeft = NewNamedPanel(pnlDetailHeaderCard, "pnlDetailHeaderLeft", clWhite);
  FDetailTitle = NewLabel(FHeaderLeft, "lblDetailTitle", 14, true, kTitleColour);
  FSubtitle = NewLabel(FHeaderLeft, "lblDetailSubtitle", 10, false, kMutedColour);
  FSubtitle->hide();
  FOrderNo = NewLabel(FHeaderLeft, "lblDetailOrderNo", 10, false, kMutedColour);
  FHeaderRight = NewNamedPanel(pnlDetailHeaderCard, "pnlDetailHeaderRight", clWhite);
  FTotal = NewLabel(FHeaderRight, "lblDetailTotal", 14, true, kTotalColour, Qt::AlignRight | Qt::AlignVCenter);
  FDiscount = NewLabel(FHeaderRight, "lblDetailDiscount", 10, false, kMutedColour, Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* amount : {FTotal, FDiscount}) SetLabelFitted(amount, 7);
  FStrike = NewNamedPanel(FHeaderRight, "pnlDetailTotalStrike", kCancelledColour);
  FStrike->hide();
  FBadge = NewNamed<TAppRoundPanel>(pnlDetailHeaderCard, "pnlStatusBadge");
  FBadge->SetColor(0xFAFAFA);
  FBadge->SetBorderColor(clNone);
  FBadge->SetBorderWidth(0);
  // Half of kBadgeHeight (26 / 2 = 13), which gives the badge fully rounded ends.
  FBadge->SetCornerRadius(13);
  FBadge->resize(kBadgeWidth, kBadgeHeight);
  FBadgeLabel = NewLabel(FBadge, "lblStatusBadge", 9, true, kMutedColour, Qt::AlignCenter);
  FBadgeLabel->setAttribute(Qt::WA_TranslucentBackground);
  FBadgeLabel->setGeometry(0, 0, kBadgeWidth, kBadgeHeight);
  FHelp = NewNamed<TAppTileButton>(pnlDetailHeaderCard, "btnOrderHelp");
  StyleBoardButton(FHelp, UiTextHelp());
  FHelp->OnClick = [this](TAppBaseButton*) { HelpClick(); };
  FHelp->hide();

  FItemsCount = NewLabel(pnlDetailItemsCard, "lblItemsCount", 10, true, kMutedColour);
  FItemsArea = NewNamedPanel(pnlDetailItemsCard, "pnlItemsArea", clWhite);
  lblEmptyState = NewLabel(FItemsArea, "lblEmptyState", 10, false, kMutedColour, Qt::AlignCenter);
  FActionBar = NewNamedPanel(pnlDetailItemsCard, "pnlActionBar", clWhite);
  FActionBar->resize(100, kBarHeight);
  // Makes a bar button that starts hidden. The click handler is captured by value because the
  // stored lambda outlives this function.
  auto barButton = [this](const char* name, std::function<void()> click) {
    auto* b = NewNamed<TAppTileButton>(FActionBar, name);
    b->OnClick = [click](TAppBaseButton*) { click(); };
    b->hide();
    return b;
  };
  FOrderSheet = barButton("btnOrderSheet", [this] { OrderSheetClick(); });
  FViewOrder = barButton("btnViewOrder", [this] { ViewOrderClick(); });
  FNextStatus = barButton("btnNextStatus", [this] { NextStatusClick(); });
  FCancel = barButton("btnCancelOrder", [this] { CancelOrderClick(); });

  // Needs FItemsArea to exist, and must itself exist before ApplyTheme or LayoutScreen runs, as
  // both may call it without a null check.
  FItemRenderer = std::make_unique<TOrderItemViewRenderer>(FItemsArea);
}

void TfrmOrdersMain::ApplyTheme() {
  const TBoardLook look = Look();
  SetColor(look.Frame);
  // The || is evaluated before the ?:, so under a styled theme these panels take the frame colour,
  // while in the plain look pnlRoot and pnlContent keep kContentColour and the other five take the
  // frame colour.
  for (TAppPanel* p : {pnlRoot, pnlContent, pnlLeftColumn, pnlRightColumn, pnlTitleBar, pnlLeftHeader,
                       pnlCompletedHeader})
    p->SetColor(IsStyledTheme() || (p != pnlRoot && p != pnlContent) ? look.Frame : kContentColour);
  SetListColour(lbWorkingOrders, look.Frame);
  SetListColour(lbCompletedOrders, look.Frame);
  for (TAppPanel* p : {FCompletedSection, FCompletedHeader, FHeaderLeft, FHeaderRight, FItemsArea, FActionBar})
    p->SetColor(look.Surface);
  for (TAppRoundPanel* card : {pnlDetailHeaderCard, pnlDetailItemsCard}) {
    card->SetColor(look.Card);
    card->SetBorderColor(look.CardBorder);
    card->SetBorderWidth(look.CardBorderWidth);
  }
  for (QLabel* l : {FWorkingTitle, lblTitle, lblCompletedTitle, FDetailTitle}) SetLabelColour(l, look.Title);
  for (QLabel* l : {lblCompletedHint, FOrderNo, FDiscount, FItemsCount, lblEmptyState}) SetLabelColour(l, look.Muted);
  SetLabelColour(FTotal, look.Total);
  FStrike->SetColor(look.TotalCancelled);
  // With neither theme active, the row and item renderers keep the theme they already have.
  if (IsScoreboardTheme()) {
    ApplyScoreboardPrimaryStyle(FExpandButton);
    SetOrderListRowTheme(ScoreboardOrderListRowTheme());
    FItemRenderer->SetItemTheme(ScoreboardOrderItemTheme());
  } else if (IsStorybookTheme()) {
    ApplyStorybookNormalStyle(FExpandButton);
    SetOrderListRowTheme(StorybookOrderListRowTheme());
    FItemRenderer->SetItemTheme(StorybookOrderItemTheme());
  }
}

// ---- rows and lists ----

const TOrderListItem* TfrmOrdersMain::SelectedRow() const {
  // The pointer goes into FRows, so it holds until the vector is replaced, as in ReloadData, or
  // grows, as it can in FocusOrder. Fetch it again after either instead of keeping it.
  if (FSelected < 0 || FSelected >= static_cast<int>(FRows.size())) return nullptr;
  return &FRows[static_cast<size_t>(FSelected)];
}

// Leaves focus mode and loads the rows in two steps: the list without summaries, then the
// summaries of the rows in sight. FSelected survives as an index, and RefreshLists decides whether
// it still applies.
void TfrmOrdersMain::ReloadData() {
  FFocusMode = false;
  std::vector<TOrderListItem> rows;
  // The rows without their item summaries: those of the rows in sight are
  // read before the lists paint, the others right after.
  TOrderBoardQueryService().ListCurrentBusinessDayRows(rows);
  FRows = std::move(rows);
  // One cleared flag per row must be in place before RefreshLists, because the layout it triggers
  // ends in SummarizeShown, which consults these flags.
  FSummarized.assign(FRows.size(), false);
  LogLine("Orders.ReloadData: rows=" + std::to_string(FRows.size()));
  RefreshLists();
  LayoutScreen();
  SummarizeShown();
  // The rest once a list has painted.
  ++FSummaryGeneration;
  // Arms the next list paint to start one chain of chunk reads. The raised generation number makes
  // a timer still pending from an earlier load return without reading.
  FSummariesAfterPaint = true;
}

// Reads summaries for rows from..to-1, skipping flagged ones and joining neighbours into one
// service call. For rows 0 to 4 with row 2 already flagged, it makes two calls: start 0, count 2,
// then start 3, count 2. Rows are flagged before the call, so a row is not requested again even if
// its summary comes back empty.
void TfrmOrdersMain::SummarizeRows(size_t from, size_t to) {
  to = std::min(to, FRows.size());
  FSummarized.resize(FRows.size(), false);
  TOrderBoardQueryService service;
  for (size_t i = from; i < to;) {
    if (FSummarized[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < to && !FSummarized[end]) FSummarized[end++] = true;
    service.FillItemSummaries(FRows, i, end - i);
    i = end;
  }
}

// Reads the missing summaries of rows in view. It is called from the end of LayoutScreen and on
// scrolling, so it must stay cheap when nothing is missing: flagged rows are skipped and no query
// is made.
void TfrmOrdersMain::SummarizeShown() {
  bool read = false;
  for (QListWidget* list : {lbWorkingOrders, lbCompletedOrders}) {
    // isHidden tests for an explicit hide, so a list counts as shown even before the screen itself
    // is on display, and its first rows can be read ahead of the first paint.
    if (list->isHidden() || list->count() == 0) continue;
    // Items are all one height: the ones in the list's window by its scroll position.
    const int top = list->verticalScrollBar()->value();
    // Scrolled down 2.5 item heights in a window 4 heights tall, first is 2 and last is 6 (6.5 cut
    // down), so rows partly in sight at either edge are included.
    const int first = std::max(0, top / kItemHeight);
    const int last = std::min(list->count() - 1, (top + std::max(0, list->contentsRect().height())) / kItemHeight);
    for (int i = first; i <= last; ++i) {
      const int row = RowIndexOf(list->item(i));
      if (row < 0 || row >= static_cast<int>(FRows.size())) continue;
      if (static_cast<size_t>(row) < FSummarized.size() && FSummarized[static_cast<size_t>(row)]) continue;
      SummarizeRows(static_cast<size_t>(row), static_cast<size_t>(row) + 1);
      read = true;
    }
    if (read) list->viewport()->update();
  }
}

// Clears the flag first, so later paints do not start a second chain. The read is put off with a
// zero timer because this runs inside the event filter, before the viewport has handled its paint
// event.
void TfrmOrdersMain::SummarizeRestLater() {
  FSummariesAfterPaint = false;
  const int generation = FSummaryGeneration;
  QTimer::singleShot(0, this, [this, generation] { SummarizeNextChunk(generation); });
}

// Reads one chunk, then queues itself through the event loop so that input and painting get a turn
// in between. With 45 rows and rows 0 to 7 already read, it reads 8 to 27, then 28 to 44, and the
// third call finds no unread flag and ends the chain.
void TfrmOrdersMain::SummarizeNextChunk(int generation) {
  // A reload since started over.
  if (generation != FSummaryGeneration) return;
  const size_t first = static_cast<size_t>(
      std::find(FSummarized.begin(), FSummarized.end(), false) - FSummarized.begin());
  if (first >= FRows.size()) return;
  SummarizeRows(first, first + kSummaryChunk);
  lbWorkingOrders->viewport()->update();
  lbCompletedOrders->viewport()->update();
  QTimer::singleShot(0, this, [this, generation] { SummarizeNextChunk(generation); });
}

// Rebuilds one list with the rows that match `working`, in FRows order, and returns their number
// through count. The two calls in RefreshLists use opposite values, so each row lands in exactly
// one list. Signals are blocked so that the rebuild does not look like a user action.
void TfrmOrdersMain::FillList(QListWidget* list, bool working, int& count) {
  list->blockSignals(true);
  list->clear();
  count = 0;
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (IsWorkingBoardRow(FRows[i]) != working) continue;
    // Constructing the item with the list as parent appends it and hands over ownership; clear()
    // above deletes the earlier ones. The row delegate draws from FRows, not from this text.
    auto* item = new QListWidgetItem(ToQ(FormatBoardOrderNo(FRows[i].DisplayId)), list);
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setSizeHint(QSize(0, kItemHeight));
    ++count;
  }
  list->blockSignals(false);
}

bool TfrmOrdersMain::ListHasRow(QListWidget* list, int index) const {
  for (int i = 0; i < list->count(); ++i)
    if (RowIndexOf(list->item(i)) == index) return true;
  return false;
}

// Must run after a change to the number or order of rows in FRows, as the list items hold indexes
// into it. It refills both lists, updates the counts and titles, and then settles the selection,
// which also refills the detail cards.
void TfrmOrdersMain::RefreshLists() {
  const int remembered = FSelected;
  int working = 0, completed = 0;
  FillList(lbWorkingOrders, true, working);
  FillList(lbCompletedOrders, false, completed);
  FWorkingTitle->setText(ToQ(UiTextOrdersInPreparation(working)));
  lblWorkingCount->setText(QString::number(working));
  lblCompletedCount->setText(QString::number(completed));
  // Focus mode can hold a row that the current-day query did not return, so the title then drops
  // the wording and count for today.
  lblCompletedTitle->setText(
      ToQ(FFocusMode ? UiText("완료 주문", "Completed orders") : UiTextCompletedOrdersToday(completed)));
  if (completed == 0) FCompletedExpanded = false;
  UpdateCompletedSection();
  // The old selection is kept if its row is in the working list, or in the completed list while
  // that is expanded. A completed row in a collapsed section would be selected out of sight, so
  // the default is taken instead.
  if (remembered < 0 || remembered >= static_cast<int>(FRows.size()))
    SelectDefault();
  else if (ListHasRow(lbWorkingOrders, remembered))
    SelectRow(remembered);
  else if (FCompletedExpanded && ListHasRow(lbCompletedOrders, remembered))
    SelectRow(remembered);
  else
    SelectDefault();
  LayoutScreen();
}

// Takes the first working order, or none when that list is empty; it does not fall back to
// completed orders.
void TfrmOrdersMain::SelectDefault() {
  SelectRow(lbWorkingOrders->count() > 0 ? RowIndexOf(lbWorkingOrders->item(0)) : -1);
}

// Makes the two lists behave as one selection: the list holding the row gets it as current item
// and the other is cleared, with signals blocked throughout. An index of -1 clears both. It
// refills the detail even when the index is unchanged, which reads the order's items again.
void TfrmOrdersMain::SelectRow(int index) {
  FSelected = index;
  for (QListWidget* list : {lbWorkingOrders, lbCompletedOrders}) {
    list->blockSignals(true);
    QListWidgetItem* found = nullptr;
    // The index >= 0 test skips the search for -1, leaving found null so that both lists are
    // cleared.
    for (int i = 0; i < list->count() && index >= 0; ++i)
      if (RowIndexOf(list->item(i)) == index) found = list->item(i);
    if (found) {
      list->setCurrentItem(found);
    } else {
      list->clearSelection();
      list->setCurrentRow(-1);
    }
    list->blockSignals(false);
    list->viewport()->update();
  }
  FillDetail();
}

// Ignores a click that leaves no current item or whose index is outside FRows, so the present
// selection and detail stay as they are.
void TfrmOrdersMain::ListClick(QListWidget* list, QListWidget* other) {
  const int index = RowIndexOf(list->currentItem());
  if (!list->currentItem() || index < 0 || index >= static_cast<int>(FRows.size())) return;
  other->blockSignals(true);
  other->clearSelection();
  other->setCurrentRow(-1);
  other->blockSignals(false);
  SelectRow(index);
}

void TfrmOrdersMain::lbWorkingOrdersClick() { ListClick(lbWorkingOrders, lbCompletedOrders); }

void TfrmOrdersMain::lbCompletedOrdersClick() { ListClick(lbCompletedOrders, lbWorkingOrders); }

// Brings one order into view by id, even if the loaded rows lack it. Returns false for a blank id
// or one the service cannot find, in both cases before anything on the board has changed.
bool TfrmOrdersMain::FocusOrder(const std::string& orderId) {
  const std::string id = TrimText(orderId);
  if (id.empty()) return false;
  TOrderListItem fetched;
  if (!TOrderBoardQueryService().TryGetOrder(id, fetched)) return false;
  // Matching on the fetched row's UniqueId, not on the id passed in, avoids a duplicate row when
  // the caller gave a linked order's id. A match is overwritten in place, so other indexes stay
  // valid; otherwise the row is appended, at index 12 if there were 12 rows, and FSummarized grows
  // with it.
  auto same = std::find_if(FRows.begin(), FRows.end(),
                           [&](const TOrderListItem& r) { return SameTextAscii(r.UniqueId, fetched.UniqueId); });
  // The fetched row comes with its summary.
  if (same != FRows.end()) {
    *same = fetched;
    FSummarized[static_cast<size_t>(same - FRows.begin())] = true;
  } else {
    FRows.push_back(fetched);
    FSummarized.push_back(true);
  }
  FFocusMode = true;
  // Comes before the search below because ListHasRow looks at list items, which must already
  // reflect the changed FRows.
  RefreshLists();
  int found = -1;
  for (size_t i = 0; i < FRows.size() && found < 0; ++i)
    if (SameTextAscii(FRows[i].UniqueId, id) || SameTextAscii(FRows[i].LinkedOrderId, id))
      found = static_cast<int>(i);
  if (found < 0) return false;
  // A completed order needs its section open, or it would be selected in a hidden list.
  if (ListHasRow(lbCompletedOrders, found)) {
    FCompletedExpanded = true;
    UpdateCompletedSection();
  }
  SelectRow(found);
  LayoutScreen();
  return true;
}

// ---- detail ----

void TfrmOrdersMain::FillDetail() {
  // Fills both detail cards from the selected row, fetching the order's items from the service at
  // each call. The widgets are reused between orders, so each branch must also reset what the
  // other may have left behind, such as the strike line, total colour, badge and buttons.
  const TBoardLook look = Look();
  const TOrderListItem* row = SelectedRow();
  QFont total = MakeUiFont(14, true);
  // With no selection, the cards show zero amounts and the empty text. The plain font and
  // SetCancelled(false) undo the look of a cancelled order shown before.
  if (!row) {
    FDetailTitle->setText(ToQ(UiTextNoOrder()));
    FOrderNo->setText("#-");
    FOrderNo->setToolTip(QString());
    FBadge->hide();
    FTotal->setText(ToQ(UiTextTotalLine("0")));
    FTotal->setFont(total);
    SetLabelColour(FTotal, look.Total);
    FDiscount->setText(ToQ(UiTextDiscountLine("0")));
    FStrike->hide();
    FItemsCount->setText(ToQ(UiTextZeroItems()));
    FNextStatus->hide();
    FCancel->hide();
    FItemRenderer->SetCancelled(false);
    FItemRenderer->SetItems({});
    lblEmptyState->setText(ToQ(UiTextNoOrder()));
    lblEmptyState->show();
    lblEmptyState->raise();
    LayoutScreen();
    return;
  }
  FDetailTitle->setText(ToQ(BoardDetailTitle(*row)));
  // The heading shows the formatted number and the time, with the raw number as tooltip. A row
  // whose DisplayId is blank gets the fixed text #ACTIVE and no tooltip. The bytes C2 B7 are a
  // middle dot in UTF-8.
  if (!TrimText(row->DisplayId).empty()) {
    FOrderNo->setText(ToQ(FormatBoardOrderNo(row->DisplayId) + "  \xC2\xB7  " + OrderTimeText(row->OrderTime)));
    FOrderNo->setToolTip(ToQ(FormatRawOrderNo(row->DisplayId)));
  } else {
    FOrderNo->setText(ToQ("#ACTIVE  \xC2\xB7  " + OrderTimeText(row->OrderTime)));
    FOrderNo->setToolTip(QString());
  }

  const TOrderStatusBadge badge = OrderStatusBadge(row->OrderStatus, row->OrderType);
  FBadgeLabel->setText(ToQ(badge.Text));
  // This theme derives the badge colours from the status text colour instead of using those in the
  // badge.
  if (IsScoreboardTheme()) {
    TColor fill, text, border;
    MapChipColours(OrderStatusText(row->OrderStatus, row->OrderType).Colour, true, fill, text, border);
    SetLabelColour(FBadgeLabel, text);
    // No fill means an outlined badge: it takes the same colour as the header surface in this
    // theme and a one-pixel border. The other case must switch the border off again, because the
    // previous order may have turned it on.
    if (fill == clNone) {
      FBadge->SetColor(0x363CB0);
      FBadge->SetBorderColor(border);
      FBadge->SetBorderWidth(1);
    } else {
      FBadge->SetColor(fill);
      FBadge->SetBorderColor(clNone);
      FBadge->SetBorderWidth(0);
    }
  } else {
    SetLabelColour(FBadgeLabel, badge.TextColour);
    FBadge->SetColor(badge.FillColour);
  }
  FBadge->show();

  const bool cancelled = IsCancelledOrderStatus(row->OrderStatus);
  FTotal->setText(ToQ(UiTextTotalLine(FormatMoney(row->TotalAmount))));
  FDiscount->setText(ToQ(UiTextDiscountLine(FormatMoney(row->DiscountAmount))));
  total.setStrikeOut(cancelled);
  FTotal->setFont(total);
  SetLabelColour(FTotal, cancelled ? look.TotalCancelled : look.Total);
  FStrike->setVisible(cancelled);

  std::vector<TOrderDetailItem> lines;
  TOrderBoardQueryService().GetOrderItems(row->UniqueId, row->IsTableSession, lines);
  FItemsCount->setText(ToQ(UiTextItemCount(static_cast<int>(lines.size()))));
  std::vector<TOrderItemData> items;
  // Keys are positions counted from 1, so they are unique within this order but do not identify a
  // menu item. The price is multiplied out: a unit price of 4500 with quantity 2 is passed on as
  // 9000.
  for (size_t i = 0; i < lines.size(); ++i) {
    TOrderItemData d;
    d.Key = std::to_string(i + 1);
    d.Name = lines[i].MenuName;
    d.Quantity = lines[i].Quantity;
    // The line's own amount; each option shows its amount for the line.
    d.Price = lines[i].Price * lines[i].Quantity;
    for (const TOrderDetailOption& o : lines[i].Options) d.Options.push_back({o.Name, o.PriceDelta});
    items.push_back(std::move(d));
  }
  FItemRenderer->SetCancelled(cancelled);
  FItemRenderer->SetItems(items);
  lblEmptyState->setText(ToQ(UiTextNoOrdersInPreparation()));
  if (items.empty()) {
    lblEmptyState->show();
    lblEmptyState->raise();
  } else {
    lblEmptyState->hide();
    lblEmptyState->lower();
  }
  // Layout comes after the visibility changes above: the help button's place depends on whether
  // the badge is hidden, and the strike line is positioned only while it is shown.
  LayoutScreen();
}

// ---- completed section ----

void TfrmOrdersMain::UpdateCompletedSection() {
  // Brings the completed section in line with FCompletedExpanded and the list's count. An empty
  // list forces the section closed, so expanding has no lasting effect until there is a completed
  // order.
  const int count = lbCompletedOrders->count();
  if (count == 0) FCompletedExpanded = false;
  // The section's height is decided here and read back by LayoutLeftColumn, which gives the
  // working list the space that remains, so this must happen before LayoutScreen. The list height
  // takes the column's height into account and has to be worked out again when that changes.
  const int listHeight = CompletedListHeight(count, pnlLeftColumn->contentsRect().height());
  FCompletedSection->resize(FCompletedSection->width(),
                            FCompletedExpanded ? listHeight + kSectionHeaderHeight : kSectionHeaderHeight);
  if (FCompletedExpanded) {
    lbCompletedOrders->setVisible(count > 0);
    lblCompletedHint->setText(ToQ(UiTextNoCompletedOrders()));
    lblCompletedHint->setVisible(count == 0);
    FExpandButton->SetCaption(ToQ(UiTextCollapse()));
    FExpandButton->SetImageIndex(kCollapseImage);
  } else {
    lbCompletedOrders->hide();
    lblCompletedHint->hide();
    FExpandButton->SetCaption(ToQ(UiTextView()));
    FExpandButton->SetImageIndex(kExpandImage);
  }
  LayoutScreen();
}

void TfrmOrdersMain::SetCompletedExpanded(bool expanded) {
  FCompletedExpanded = expanded;
  UpdateCompletedSection();
}

void TfrmOrdersMain::ToggleCompleted() {
  const bool collapsing = FCompletedExpanded;
  FCompletedExpanded = !FCompletedExpanded;
  // Collapsing would hide the selected row, so the selection is dropped and the detail cards go to
  // their no-order state. A selected working order is left alone.
  if (collapsing && FSelected >= 0 && ListHasRow(lbCompletedOrders, FSelected)) SelectRow(-1);
  UpdateCompletedSection();
  LayoutScreen();
  UpdateActionBar();
}

// ---- language ----

void TfrmOrdersMain::ApplyLanguageStrings() {
  // Sets the texts again after a language change and also serves the constructor. RefreshLists,
  // FillDetail and UpdateCompletedSection are reused for the texts built from counts and order
  // data.
  const TTranslateSample sample = BeginTranslateSample();
  lblTitle->setText(ToQ(UiTextOrderManagementTitle()));
  lblWorkingTitle->setText(ToQ(UiText("조리 중", "In preparation")));
  lblCompletedTitle->setText(ToQ(FFocusMode ? UiText("완료 주문", "Completed orders")
                                            : UiTextCompletedOrdersToday(lbCompletedOrders->count())));
  lblEmptyState->setText(ToQ(UiTextNoOrdersInPreparation()));
  StyleBoardButton(FOrderSheet, UiTextOrderSheet());
  StyleBoardButton(FCancel, UiTextCancelOrder());
  StyleBoardButton(FHelp, UiTextHelp());
  // Must follow the StyleBoardButton call for FHelp, which puts back the full caption, the font
  // and the corner radius.
  ApplyHelpLook();
  RefreshLists();
  FillDetail();
  UpdateCompletedSection();
  lbWorkingOrders->viewport()->update();
  lbCompletedOrders->viewport()->update();
  EndTranslateSample("OrdersMain.ApplyLanguageStrings", sample);
}

// Styled themes use a small button with a question mark and move the word to its hint.
// LayoutHeader makes it 28 by 28 in that case, so a radius of 14 turns it into a circle.
void TfrmOrdersMain::ApplyHelpLook() {
  if (!IsStyledTheme()) return;
  FHelp->SetCaption("?");
  FHelp->SetHint(ToQ(UiTextHelp()));
  FHelp->setFont(MakeUiFont(11, true));
  FHelp->SetCornerRadius(14);
  if (IsStorybookTheme()) ApplyStorybookNormalStyle(FHelp);
}

// ---- layout ----

void TfrmOrdersMain::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  if (FLayoutGuard) return;
  // Moving the columns raises a resize event for pnlRightColumn, which would start a full layout
  // while the columns are half placed. The guard holds that off until both are set.
  FLayoutGuard = true;
  pnlRoot->setGeometry(0, 0, width(), height());
  pnlContent->setGeometry(0, 0, width(), height());
  const int w = pnlContent->contentsRect().width() > 0 ? pnlContent->contentsRect().width() : width();
  // The left column gets three fifths, rounded down, and the right column the remainder, so no
  // pixel is lost: a width of 1003 splits into 601 and 402.
  const int left = w * 3 / 5;
  pnlLeftColumn->setGeometry(0, 0, left, height());
  pnlRightColumn->setGeometry(left, 0, std::max(0, w - left), height());
  FLayoutGuard = false;
  // Runs with the guard released, since LayoutScreen returns at once while it is set, and after
  // the columns are sized, since the expanded height depends on the left column.
  UpdateCompletedSection();
  LayoutScreen();
  UpdateActionBar();
}

// Watches without consuming: the event goes on to the base class in each case. Paint events start
// the delayed summary reads, and resize events lay out the part whose size changed.
bool TfrmOrdersMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && FSummariesAfterPaint &&
      (watched == lbWorkingOrders->viewport() || watched == lbCompletedOrders->viewport()))
    SummarizeRestLater();
  // While the guard is set, LayoutScreen is already placing these widgets and lays out both cards
  // itself, so their resize events are skipped.
  if (event->type() == QEvent::Resize && !FLayoutGuard) {
    if (watched == pnlRightColumn) {
      LayoutScreen();
    } else if (watched == pnlDetailHeaderCard) {
      FLayoutGuard = true;
      LayoutHeader();
      FLayoutGuard = false;
    } else if (watched == pnlDetailItemsCard) {
      FLayoutGuard = true;
      LayoutItemsCard();
      FLayoutGuard = false;
      UpdateActionBar();
    }
  }
  return TAppPanel::eventFilter(watched, event);
}

// Places the title at the top and the completed section at the bottom, then gives the working list
// the space between them. The list's limits come from the geometry of the other two, so they must
// be placed first.
void TfrmOrdersMain::LayoutLeftColumn() {
  QWidget* col = pnlLeftColumn;
  L::PlaceTopRow(FWorkingTitle, col, 6, 32);
  // The offsets are added to the position PlaceTopRow has just set, so they do not pile up over
  // repeated layouts.
  if (IsStyledTheme())
    FWorkingTitle->setGeometry(FWorkingTitle->x() + 12, FWorkingTitle->y() + 6, FWorkingTitle->width() - 12, 36);
  L::PlaceBottomRow(FCompletedSection, col, FCompletedSection->height());
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a label at y 6 with
  // height 32 has bottom 37, and the list starts at 38.
  const int top = FWorkingTitle->isHidden() ? 6 : FWorkingTitle->geometry().bottom() + 1;
  const int bottom = FCompletedSection->y() - 6;
  L::PlaceControl(lbWorkingOrders, col, L::kSideMargin, top, L::ContentWidth(col), std::max(0, bottom - top),
                  akLeft | akTop | akRight | akBottom);
  const int sectionWidth = FCompletedSection->width();
  FCompletedHeader->setGeometry(0, 0, sectionWidth, kSectionHeaderHeight);
  const int headerWidth = FCompletedHeader->width();
  // Leaves 32 pixels to the right of the 76-pixel button: in a header 500 wide it spans 392 to
  // 468. Below a width of 292 it stops moving left at 184.
  FExpandButton->setGeometry(std::max(headerWidth - 108, 184), 2, 76, 28);
  lblCompletedTitle->setGeometry(24, 7, std::max(headerWidth - 120, 160), 17);
  const QRect rest(0, kSectionHeaderHeight, sectionWidth,
                   std::max(0, FCompletedSection->height() - kSectionHeaderHeight));
  lbCompletedOrders->setGeometry(rest);
  lblCompletedHint->setGeometry(rest);
}

void TfrmOrdersMain::LayoutRightColumn() {
  QWidget* col = pnlRightColumn;
  const int width = L::ContentWidth(col);
  // A card that is already taller than the minimum keeps its height.
  const int headerHeight = std::max(kHeaderCardHeight, pnlDetailHeaderCard->height());
  L::PlaceControl(pnlDetailHeaderCard, col, L::kSideMargin, L::kSideMargin, width, headerHeight,
                  akLeft | akTop | akRight);
  const int headerBottom = L::kSideMargin + headerHeight;
  // Leaves 12 pixels between the cards and 24 below the second (36 - 12). In a column 800 high
  // with headerBottom at 150, the items card starts at 162 and is 614 high, ending at 776.
  L::PlaceControl(pnlDetailItemsCard, col, L::kSideMargin, headerBottom + 12, width,
                  std::max(0, col->contentsRect().height() - (headerBottom + 36)),
                  akLeft | akTop | akRight | akBottom);
}

// Places the bar first because the items area fills the gap between FItemsCount and the top of the
// bar. FItemsCount must already be in position. The empty-state label is stretched over the whole
// area so that its centred text stays centred.
void TfrmOrdersMain::SetBarHeight(int height) {
  L::PlaceBottomRow(FActionBar, pnlDetailItemsCard, height);
  FActionBar->raise();
  const int top = FItemsCount->geometry().bottom() + 1 + 4;
  L::PlaceControl(FItemsArea, pnlDetailItemsCard, L::kSideMargin, top, L::ContentWidth(pnlDetailItemsCard),
                  std::max(0, FActionBar->y() - top), akLeft | akTop | akRight | akBottom);
  lblEmptyState->setGeometry(0, 0, FItemsArea->width(), FItemsArea->height());
}

void TfrmOrdersMain::LayoutItemsCard() {
  L::PlaceTopRow(FItemsCount, pnlDetailItemsCard, 16, 28);
  // A bar that has been made taller than kBarHeight keeps its height through a new layout.
  SetBarHeight(std::max(kBarHeight, FActionBar->height()));
}

void TfrmOrdersMain::LayoutHeader() {
  QWidget* card = pnlDetailHeaderCard;
  const int clientWidth = card->contentsRect().width();
  const int W = L::ContentWidth(card);
  const int H = card->contentsRect().height();
  // The amounts block takes two fifths of the card, held between 124 and 148: a width of 340 gives
  // 136, 300 gives 124 rather than 120, and 400 gives 148 rather than 160. The next line
  // recalculates it when fewer than 80 pixels would be left for the title side.
  int d = std::clamp(2 * clientWidth / 5, 124, 148);
  if (W - 80 < d) d = std::max(W / 2, 124);
  L::PlaceControl(FHeaderLeft, card, L::kSideMargin, 16, std::max(W - d, 80), std::max(H - 28, 40),
                  akLeft | akTop | akBottom);
  // Starts at 44 to clear the status badge above it, which occupies 16 to 42.
  L::PlaceControl(FHeaderRight, card, W - d + L::kSideMargin, 44, d, std::max(H - 56, 40), akLeft | akTop);
  FDetailTitle->setGeometry(0, 0, FHeaderLeft->width(), 28);
  FSubtitle->setGeometry(0, 28, FHeaderLeft->width(), 20);
  FOrderNo->setGeometry(0, 28 + (FSubtitle->isHidden() ? 0 : 20) + 2, FHeaderLeft->width(), 24);
  FTotal->setGeometry(0, 0, FHeaderRight->width(), 26);
  FDiscount->setGeometry(0, 30, FHeaderRight->width(), 22);
  FBadge->setGeometry(clientWidth - L::kSideMargin - kBadgeWidth, 16, kBadgeWidth, kBadgeHeight);
  if (!FHelp->isHidden()) {
    int w = IsStyledTheme() ? 28 : std::max(56, FHelp->PreferredWidth(56, 12));
    // The help button sits 8 pixels left of the badge, or moves to the right margin when the badge
    // is hidden because no order is selected.
    const int right = FBadge->isHidden() ? clientWidth - L::kSideMargin : FBadge->x() - 8;
    FHelp->setGeometry(right - w, 16, w, 28);
  }
  PlaceStrikeLine();
}

// Depends on the geometry of FTotal, so LayoutHeader calls it after placing that label. A hidden
// line is skipped and gets its place in the layout that follows its being shown.
void TfrmOrdersMain::PlaceStrikeLine() {
  if (FStrike->isHidden()) return;
  // Runs through the middle of the label, inset 8 pixels at each side: a label 100 wide gets a
  // line of 84. It is raised because the label is a sibling that could otherwise cover it.
  FStrike->setGeometry(FTotal->x() + 8, FTotal->y() + FTotal->height() / 2, std::max(40, FTotal->width() - 16), 1);
  FStrike->raise();
}

// Places the whole board and can be called repeatedly; it does nothing before the screen has a
// width or while another layout is running. The right column goes before its two cards because
// their contents are measured from the card sizes. The guard is released before UpdateActionBar,
// so that call and the steps after it run outside it.
void TfrmOrdersMain::LayoutScreen() {
  if (width() <= 0 || FLayoutGuard) return;
  FLayoutGuard = true;
  LayoutLeftColumn();
  LayoutRightColumn();
  LayoutItemsCard();
  LayoutHeader();
  FLayoutGuard = false;
  UpdateActionBar();
  FItemRenderer->Relayout();
  // A list that grew or opened shows more rows.
  SummarizeShown();
}

}  // namespace varnel
