// The sales screen's layout pass and its two styled looks.
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/MenuItemStyle.h"
#include "core/StrUtils.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/untSalesMain.h"
#include "tables/screens/untDutchPaySectionFrame.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/RoundedRectPainter.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr int kHeaderHeight = 48;
constexpr int kTableHeaderHeight = 44;
constexpr int kSelectedLinePanelHeight = 46;
// Leaves 2 units above and below the category tabs, which are 44 high and placed at y = 2.
constexpr int kCategoryBarHeight = 48;
constexpr int kBottomActionsHeight = 56;
constexpr int kProductPagerHeight = 40;
// The items file has a constant of the same name that PlanCategoryTabs uses to place the category
// buttons, while this one sizes them at creation and places the product pager. Keep the two equal.
constexpr int kPagerButtonSize = 38;

// Dark-list icon indexes.
constexpr int kIconChevronLeft = 14;
// The chevron indexes must agree with the literal 14 and 15 in RefreshPagerButtonLooks, which
// draws the same icons for the plain look.
constexpr int kIconChevronRight = 15;
constexpr int kIconDeleteDark = 2;
constexpr int kIconPending = 6;
constexpr int kIconAddDark = 11;
constexpr int kIconRemoveDark = 12;

int Rounded(double v) { return static_cast<int>(std::lround(v)); }

// Null entries are skipped, so a theme can list panels that have not been created.
void SetPanelColors(std::initializer_list<TAppPanel*> panels, TColor color) {
  for (TAppPanel* p : panels)
    if (p) p->SetColor(color);
}

void StyleColumn(TAppRoundPanel* p, TColor color, TColor border, int borderWidth) {
  p->SetColor(color);
  p->SetBorderColor(border);
  p->SetBorderWidth(borderWidth);
  p->SetCornerRadius(8);
}

}  // namespace

// ---- metrics ----

int TfrmSalesMain::OuterMargin() { return IsStyledTheme() ? 10 : 16; }
int TfrmSalesMain::ColumnGap() { return IsStyledTheme() ? 4 : 16; }
int TfrmSalesMain::PanelInsetX() { return IsStyledTheme() ? 4 : 12; }
int TfrmSalesMain::PanelInsetY() { return IsStyledTheme() ? 8 : 12; }
int TfrmSalesMain::ProductGridInset() { return IsStyledTheme() ? 4 : 12; }
int TfrmSalesMain::PaymentRowHeight() { return IsStyledTheme() ? 56 : 80; }
// Centres the 44 high buttons in the payment row: (56 - 44) / 2 = 6 for the styled looks and (80 -
// 44) / 2 = 18 for the plain one. Change it together with PaymentRowHeight.
int TfrmSalesMain::PaymentButtonTop() { return IsStyledTheme() ? 6 : 18; }

// Converts a length drawn for 96 pixels per inch to the screen's density: at 144, 16 becomes 24. A
// density of 0 or less returns the value unchanged. Values that already went through here must not
// be passed again.
int TfrmSalesMain::Scale(int value) const {
  const int ppi = ControlPixelsPerInch(const_cast<TfrmSalesMain*>(this));
  return ppi > 0 ? CompatMulDiv(value, ppi, 96) : value;
}

// Takes a share of the frame and keeps it within limits. At 1024 wide the keypad layout gets 481
// and the other 389; at 1280 the upper limits apply and give 560 and 392.
int TfrmSalesMain::OrderColumnWidth(int frameWidth, bool keypadLayout) {
  if (keypadLayout) return std::clamp(Rounded(frameWidth * 0.47), 470, 560);
  return std::clamp(Rounded(frameWidth * 0.38), 352, 392);
}

int TfrmSalesMain::BottomActionGap(int hostWidth, bool styled) {
  if (styled) return 8;
  if (hostWidth < 480) return 4;
  if (hostWidth < 524) return 6;
  return 8;
}

// Starts with equal widths and gives them up only if some button would be narrower than it prefers
// while the preferred widths fit together. Share 500, gap 8 and preferences 100, 150, 100, 91
// leave a room of 476 and equal widths of 119, too small for 150. The 35 left over add 8 to each,
// and the last three get 1 more: 108, 159, 109, 100.
std::vector<int> TfrmSalesMain::BottomActionWidths(int share, int gap, const std::vector<int>& preferred) {
  const int n = static_cast<int>(preferred.size());
  if (n == 0) return {};
  const int room = share - (n - 1) * gap;
  std::vector<int> widths(static_cast<size_t>(n), std::max(80, room / n));
  int sumPreferred = 0;
  bool narrower = false;
  for (int i = 0; i < n; ++i) {
    sumPreferred += preferred[static_cast<size_t>(i)];
    if (widths[static_cast<size_t>(i)] < preferred[static_cast<size_t>(i)]) narrower = true;
  }
  if (narrower && sumPreferred <= room) {
    const int leftover = room - sumPreferred;
    const int part = leftover / n;
    const int rest = leftover % n;
    for (int i = 0; i < n; ++i)
      widths[static_cast<size_t>(i)] = preferred[static_cast<size_t>(i)] + part + (i >= n - rest ? 1 : 0);
  }
  return widths;
}

// Spreads the rows over a band 168 high that starts at y = 8, ending above the total card that
// LayoutCompactSummary puts at 184. Row heights 36 and 22 sum to 58; 110 / 3 is cut to the largest
// gap, 14, and the rows start at 56 and 106. An empty list is fine, as the divisor is then 1.
TCompactSummaryPlan TfrmSalesMain::PlanCompactSummary(const std::vector<int>& rowHeights) {
  TCompactSummaryPlan plan;
  const int rows = static_cast<int>(rowHeights.size());
  int sum = 0;
  for (int h : rowHeights) sum += h;
  plan.Gap = std::clamp((168 - sum) / (rows + 1), 4, 14);
  int y = 8 + std::max(0, (168 - sum - (rows - 1) * plan.Gap) / 2);
  for (int h : rowHeights) {
    plan.Tops.push_back(y);
    y += h + plan.Gap;
  }
  return plan;
}

// Derives the card grid from plain sizes. A host of 800 by 700 with inset 12, bars of 48 and 56
// and no pager gives 776 by 584 to work with: 6 columns of 122, 4 rows of 140, 24 cards. That grid
// is 772 wide and starts at 14 in the plain look.
TProductGridMetrics TfrmSalesMain::ComputeGridMetrics(int hostWidth, int hostHeight, int inset, int categoryBar,
                                                      int actionBar, int pagerBar, bool scoreboard, bool styled) {
  TProductGridMetrics m;
  const int w = std::max(0, hostWidth - 2 * inset);
  const int h = std::max(0, hostHeight - categoryBar - actionBar - pagerBar - 12);
  // A column needs 110 plus a gap of 8. Adding 8 to the width first makes up for the last column,
  // which has no gap after it. The two tests below keep the result between 2 and 6, so later
  // divisions by the column count are sound.
  int columns = (w + 8) / 118;
  if (columns < 4 && columns < 2) columns = 2;
  if (columns >= 4 && columns > 6) columns = 6;
  m.Columns = columns;
  int cardWidth = columns < 1 ? 110 : (w - columns * 8 + 8) / columns;
  const int cap = (scoreboard || columns > 4) ? std::max(cardWidth, 200) : 200;
  cardWidth = std::max(80, std::min(cardWidth, cap));
  m.CardWidth = cardWidth;
  // 136 is the smallest card height, 128, plus the gap. The row count stays between 2 and 5
  // whatever the height, so in a low host the rows can reach past the visible area.
  m.Rows = std::clamp((h + 8) / 136, 2, 5);
  m.CardHeight = std::clamp((h - m.Rows * 8 + 8) / m.Rows, 128, 175);
  m.CardsPerPage = std::max(m.Rows * columns, columns);
  m.GridWidth = columns * (cardWidth + 8) - 8;
  // The styled looks start the grid at the inset, and LayoutBottomActions lines its buttons up
  // with that edge. The plain look centres the grid.
  m.GridLeft = styled ? inset : std::max(0, (hostWidth - m.GridWidth) / 2);
  return m;
}

// Returns the stored result of the last ComputeProductGridMetrics; nothing is measured here. The
// grid width is the one value worked out again, because it has no field of its own.
TProductGridMetrics TfrmSalesMain::GridMetrics() const {
  TProductGridMetrics m;
  m.Columns = FGridColumns;
  m.Rows = FGridRows;
  m.CardWidth = FCardWidth;
  m.CardHeight = FCardHeight;
  m.CardsPerPage = FCardsPerPage;
  m.GridWidth = FGridColumns * (FCardWidth + 8) - 8;
  m.GridLeft = FGridLeft;
  return m;
}

// Measures the real panels, so LayoutHosts has to run first or the grid follows old bar heights. A
// hidden pager counts as 0 even if the panel still has a height.
void TfrmSalesMain::ComputeProductGridMetrics() {
  const int pager = pnlProductPager && !pnlProductPager->isHidden() ? pnlProductPager->height() : 0;
  const TProductGridMetrics m =
      ComputeGridMetrics(pnlProductGridHost->width(), pnlProductGridHost->height(), ProductGridInset(),
                         pnlCategoryFilter->height(), pnlBottomActions->height(), pager, IsScoreboardTheme(),
                         IsStyledTheme());
  FGridColumns = m.Columns;
  FGridRows = m.Rows;
  FCardWidth = m.CardWidth;
  FCardHeight = m.CardHeight;
  FCardsPerPage = m.CardsPerPage;
  FGridLeft = m.GridLeft;
}

// ---- the layout pass ----

void TfrmSalesMain::LayoutHosts() {
  // Places the fixed bars inside the two column hosts. It needs the hosts' sizes to be set
  // already, and takes the pager's current visibility as given. LayoutProductPager and
  // UpdateProductPager call it again after changing that visibility.
  const int ow = pnlOrderListHost->width();
  const int oh = pnlOrderListHost->height();
  // The table header bar sits above the cart header while a table is served.
  int headerTop = 0;
  if (pnlTableHeader) {
    pnlTableHeader->setVisible(FTableEntryActive);
    if (FTableEntryActive) {
      pnlTableHeader->setGeometry(0, 0, ow, kTableHeaderHeight);
      headerTop = kTableHeaderHeight;
    }
  }
  pnlOrderHeader->setGeometry(0, headerTop, ow, kHeaderHeight);
  const int payHeight = PaymentRowHeight();
  pnlPaymentButtons->setGeometry(0, std::max(0, oh - payHeight), ow, payHeight);
  if (pnlPaymentButtonsLine) pnlPaymentButtonsLine->setGeometry(0, 0, ow, 1);
  const int gw = pnlProductGridHost->width();
  const int gh = pnlProductGridHost->height();
  pnlCategoryFilter->setGeometry(0, 0, gw, kCategoryBarHeight);
  pnlBottomActions->setGeometry(0, std::max(0, gh - kBottomActionsHeight), gw, kBottomActionsHeight);
  const int pager = pnlProductPager && !pnlProductPager->isHidden() ? kProductPagerHeight : 0;
  // The pager rests on the bottom actions and reads their y, so it must be placed after them.
  if (pnlProductPager) pnlProductPager->setGeometry(0, std::max(0, pnlBottomActions->y() - pager), gw, pager);
  sbProductGrid->setGeometry(0, kCategoryBarHeight, gw,
                             std::max(0, gh - kCategoryBarHeight - kBottomActionsHeight - pager));
  // The selector covers the whole product host, tabs and bottom buttons included. The section
  // below takes the host's own rectangle, which is given in the coordinates of the host's parent.
  if (FOptionSelector) FOptionSelector->setGeometry(0, 0, gw, gh);
  if (FDutchPaySection) FDutchPaySection->setGeometry(pnlProductGridHost->geometry());
}

// The full layout pass, from the outer columns inwards. FInRelayout stops a second pass from
// starting inside this one, since resizing child widgets can lead back here through resize
// handling.
void TfrmSalesMain::RelayoutScreen() {
  // The first pass comes with the first show or resize after construction.
  if (FInRelayout || !FConstructed) return;
  FInRelayout = true;
  pnlRoot->setGeometry(0, 0, width(), height());
  const int w = pnlRoot->width();
  const int h = pnlRoot->height();
  const int m = OuterMargin();
  // Decided before the column width, which depends on it. The summary methods called later in the
  // pass read the same flag to choose between the compact and the normal form.
  FWideKeypadLayout = FKeypadEnabled && FKeypadBuilt && w >= 960 && h >= 640;
  const int orderWidth = OrderColumnWidth(width(), FWideKeypadLayout);
  pnlContentGap->hide();
  pnlContentGap->setGeometry(0, 0, 0, 0);
  pnlOrderList->setGeometry(m, m, orderWidth, std::max(0, h - 2 * m));
  pnlOrderListHost->setGeometry(PanelInsetX(), PanelInsetY(), std::max(0, pnlOrderList->width() - 2 * PanelInsetX()),
                                std::max(0, pnlOrderList->height() - 2 * PanelInsetY()));
  const int gridLeft = m + orderWidth + ColumnGap();
  pnlProductGrid->setGeometry(gridLeft, m, std::max(0, w - gridLeft - m), std::max(0, h - 2 * m));
  pnlProductGridHost->setGeometry(PanelInsetX(), PanelInsetY(),
                                  std::max(0, pnlProductGrid->width() - 2 * PanelInsetX()),
                                  std::max(0, pnlProductGrid->height() - 2 * PanelInsetY()));
  // LayoutHosts gives the bars their heights, the metrics are computed from those, and the bottom
  // buttons, tabs and pager then use the metrics. Moving a step up would make it work with sizes
  // of the previous pass.
  LayoutHosts();
  ComputeProductGridMetrics();
  LayoutPaymentButtons();
  LayoutBottomActions();
  LayoutCategoryTabs();
  LayoutProductPager();
  if (FTableEntryActive) LayoutTableHeader();
  LayoutOrderSummary();
  LayoutKeypadLinePanel();
  LayoutCartHeader();
  RelayoutCartRows();
  // Describes the grid by columns, cards per page and card size, for example "6|24|122|140". A
  // change in it calls for a new render. The left edge is not part of it, because a mere shift is
  // handled by PositionProductCards.
  const std::string signature = std::to_string(FGridColumns) + "|" + std::to_string(FCardsPerPage) + "|" +
                                std::to_string(FCardWidth) + "|" + std::to_string(FCardHeight);
  if (signature != FGridSignature) {
    FGridSignature = signature;
    FDeferProductCanvas = false;
    RefreshProductCanvas();
  } else if (FDeferProductCanvas) {
    // The grid is unchanged, but the cards held back by LoadCatalog were never drawn, so moving
    // the existing ones would not be enough.
    FDeferProductCanvas = false;
    RefreshProductCanvas();
  } else {
    PositionProductCards();
  }
  FInRelayout = false;
}

// Splits the row according to which buttons are not hidden, with margins of 16. With the more
// button, order complete stands left of payment; without it, payment comes first. The visibility
// must be settled before this runs.
void TfrmSalesMain::LayoutPaymentButtons() {
  const int r = pnlOrderListHost->width();
  const int top = PaymentButtonTop();
  const bool more = btnMore && !btnMore->isHidden();
  const bool complete = !btnOrderComplete->isHidden();
  const bool pay = !btnPayment->isHidden();
  if (more) {
    if (complete && pay) {
      // 92 is the two margins, two gaps of 8 and the 44 wide more button. With r = 360 the two
      // buttons are 134 wide at 16 and 158, and the more button covers 300 to 344.
      const int bw = (r - 92) / 2;
      btnOrderComplete->setGeometry(16, top, bw, 44);
      btnPayment->setGeometry(16 + bw + 8, top, bw, 44);
      btnMore->setGeometry(btnPayment->x() + bw + 8, top, 44, 44);
    } else if (complete || pay) {
      TAppTileButton* shown = complete ? btnOrderComplete : btnPayment;
      TAppTileButton* other = complete ? btnPayment : btnOrderComplete;
      shown->setGeometry(16, top, r - 84, 44);
      // The hidden button is shrunk to nothing so that it keeps no rectangle from an earlier
      // arrangement.
      other->setGeometry(16, top, 0, 0);
      btnMore->setGeometry(16 + r - 84 + 8, top, 44, 44);
    } else {
      btnMore->setGeometry(r - 60, top, 44, 44);
    }
    return;
  }
  if (complete && pay) {
    // 44 is the two margins of 16 and the gap of 12: with r = 360 both buttons are 158 wide and
    // start at 16 and 186.
    const int bw = (r - 44) / 2;
    btnPayment->setGeometry(16, top, bw, 44);
    btnOrderComplete->setGeometry(16 + bw + 12, top, bw, 44);
  } else if (complete || pay) {
    TAppTileButton* shown = complete ? btnOrderComplete : btnPayment;
    TAppTileButton* other = complete ? btnPayment : btnOrderComplete;
    shown->setGeometry(16, top, r - 32, 44);
    other->setGeometry(16, top, 0, 0);
  }
}

// In the styled looks the buttons span exactly the width of the card grid, so the grid metrics
// must be current. In the plain look they span the host less 16 on either side, independent of the
// cards.
void TfrmSalesMain::LayoutBottomActions() {
  const bool styled = IsStyledTheme();
  const int gap = BottomActionGap(pnlProductGridHost->width(), styled);
  const int gridWidth = FGridColumns * (FCardWidth + 8) - 8;
  const int share = styled ? gridWidth : pnlProductGridHost->width() - 32;
  int x = styled ? FGridLeft : 16;
  const std::vector<TAppTileButton*> buttons = {btnDiscount, btnMember, btnCoupon, btnCancel};
  std::vector<int> preferred;
  for (TAppTileButton* b : buttons) preferred.push_back(b->PreferredWidth(80, 12));
  const std::vector<int> widths = BottomActionWidths(share, gap, preferred);
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setGeometry(x, 6, widths[i], 44);
    x += widths[i] + gap;
  }
  btnHold->hide();
}

// Whether the bar is needed depends on the cards per page, and the bar itself takes height from
// the cards. If its height changes, the hosts, the metrics and whatever is laid out from them are
// therefore done again. The decision itself is not repeated, so the two can't chase each other.
void TfrmSalesMain::LayoutProductPager() {
  if (!pnlProductPager) return;
  const bool show = FSubMode == 0 && ProductPages() > 1;
  const int before = pnlProductPager->isHidden() ? 0 : pnlProductPager->height();
  pnlProductPager->setVisible(show);
  const int after = show ? kProductPagerHeight : 0;
  if (after != before) {
    LayoutHosts();
    ComputeProductGridMetrics();
    LayoutBottomActions();
    LayoutCategoryTabs();
  }
  // 132 is the whole group: two buttons of 38, two gaps of 12 and the label of 32.
  const int x = std::max(0, (pnlProductGridHost->width() - 132) / 2);
  btnPrevPage->setGeometry(x, 2, kPagerButtonSize, kPagerButtonSize);
  lblPageInfo->setGeometry(btnPrevPage->x() + kPagerButtonSize + 12, 0, 32, 40);
  btnNextPage->setGeometry(lblPageInfo->x() + 32 + 12, 2, kPagerButtonSize, kPagerButtonSize);
}

// Moves the shown cards without refilling them. It uses the same formula as RenderProductCards,
// and the two must agree or the cards would jump between a layout pass and a refresh.
void TfrmSalesMain::PositionProductCards() {
  const std::vector<TAppProductCard*> cards = VisibleProductCards();
  for (size_t i = 0; i < cards.size(); ++i) {
    const int column = static_cast<int>(i) % FGridColumns;
    const int row = static_cast<int>(i) / FGridColumns;
    cards[i]->setGeometry(FGridLeft + column * (FCardWidth + 8), 12 + row * (FCardHeight + 8), FCardWidth,
                          FCardHeight);
  }
}

// ---- the summary ----

int TfrmSalesMain::PreferredHeight(const QWidget* control) {
  // A hidden or missing control counts as 0, so rows must be made visible before they are measured
  // and placed.
  if (!control || control->isHidden()) return 0;
  return control->sizeHint().height();
}

// In the wide keypad layout the keypad card shares the summary. A host of 528 gives a card of (528
// - 48) / 2 = 240 and leaves 528 - 240 - 16 = 272 for the text.
int TfrmSalesMain::SummaryContentWidth() const {
  const int host = pnlOrderListHost->width();
  if (!FWideKeypadLayout) return host;
  const int keypadCard = std::max(0, (host - 48) / 2);
  return std::max(0, host - keypadCard - 16);
}

// Centres the label vertically in its row at its own preferred height. The numbers are used as
// they come, so callers scale them first. A label taller than the row sticks out evenly above and
// below.
void TfrmSalesMain::PlaceSummaryLabel(QLabel* label, int left, int rowHeight, int width, int top) {
  const int h = std::max(1, PreferredHeight(label));
  label->setGeometry(left, top + (rowHeight - h) / 2, std::max(1, width), h);
}

// Scales rowHeight and top itself, but expects valueWidth to be scaled already. The row grows to
// the taller of the two labels, so larger fonts are not cut off. The value ends 16 scaled units
// before the right edge of the content.
void TfrmSalesMain::PlaceSummaryRow(QLabel* caption, QLabel* value, int valueWidth, int rowHeight, int top) {
  const int h = std::max({Scale(rowHeight), PreferredHeight(caption), PreferredHeight(value)});
  const int y = Scale(top);
  const int valueLeft = SummaryContentWidth() - Scale(16) - valueWidth;
  // The caption may use the room up to the value: the program's face runs
  // wider than the one the widths were drawn for.
  PlaceSummaryLabel(caption, Scale(16), h, std::max(Scale(160), valueLeft - Scale(24)), y);
  PlaceSummaryLabel(value, valueLeft, h, valueWidth, y);
}

bool TfrmSalesMain::ShowsTotalCard() const { return IsStyledTheme(); }

// Shows, places and sizes the summary for the current state. Each path ends with
// LayoutQuantityKeypad and then PlaceBottomRowLayout, which reads the height set here and gives
// the cart what is left.
void TfrmSalesMain::LayoutOrderSummary() {
  if (FWideKeypadLayout) {
    LayoutCompactSummary();
    LayoutQuantityKeypad();
    PlaceBottomRowLayout();
    return;
  }
  const int h = FHintVisible ? 18 : 0;
  const bool partlyPaid = FTableEntryActive && TablePaidAmount() > 0;
  // Tax rows and the prepaid row exclude each other: once something has been paid on the table,
  // the prepaid amount takes the place of the tax split.
  const bool withTax = !partlyPaid && FTotalsHaveTax;
  const bool openPrepayment = partlyPaid && TableHasOpenPrepayment();
  {
    QFont f = lblTotalValue->font();
    // Converts points to pixels at 96 per inch, so 15 points give 20 pixels. The font is set on
    // each pass because the compact form may have left a reduced one on this label.
    f.setPixelSize(std::max(1, CompatMulDiv(FTotalFontSize, 96, 72)));
    lblTotalValue->setFont(f);
  }
  lblItemCountBadge->hide();
  pnlCompactDivider->hide();
  // Visibility comes before placement, since PreferredHeight reports 0 for a hidden label and the
  // rows would come out too low.
  lblSupplyCaption->setVisible(withTax);
  lblSupplyValue->setVisible(withTax);
  lblTaxLabel->setVisible(withTax);
  lblTaxValue->setVisible(withTax);
  lblPrepaidCaption->setVisible(partlyPaid);
  lblPrepaidValue->setVisible(partlyPaid);
  lblPrepaymentNotice->setVisible(openPrepayment);
  const int valueWidth = Scale(120);
  UpdateHintLabel();
  PlaceSummaryRow(lblSubtotalLabel, lblSubtotalValue, valueWidth, 22, h + 13);
  PlaceSummaryRow(lblDiscountLabel, lblDiscountValue, valueWidth, 22, h + 41);
  if (withTax) {
    PlaceSummaryRow(lblSupplyCaption, lblSupplyValue, valueWidth, 18, h + 70);
    PlaceSummaryRow(lblTaxLabel, lblTaxValue, valueWidth, 18, h + 86);
  }
  // Offsets in unscaled units for the three cases, moved down by 18 when the hint shows. With tax
  // rows and the hint the divider is at 126, the caption at 142, the value at 136 and the panel is
  // 214 high.
  const int dividerTop = h + (partlyPaid ? 96 : withTax ? 108 : 100);
  const int captionTop = h + (partlyPaid ? 112 : withTax ? 124 : 116);
  const int valueTop = h + (partlyPaid ? 106 : withTax ? 118 : 110);
  int panelHeight = h + (partlyPaid || withTax ? 196 : 180);
  const int s = SummaryContentWidth();
  if (!ShowsTotalCard()) {
    pnlTotalDivider->show();
    pnlTotalDivider->setGeometry(Scale(16), Scale(dividerTop), std::max(1, s - Scale(32)), 1);
    PlaceSummaryLabel(lblTotalLabel, Scale(16), Scale(17), Scale(160), Scale(captionTop));
    PlaceSummaryLabel(lblTotalValue, s - Scale(166), Scale(27), Scale(150), Scale(valueTop));
    if (partlyPaid) PlaceSummaryRow(lblPrepaidCaption, lblPrepaidValue, valueWidth, 22, h + 145);
    if (openPrepayment) PlaceSummaryLabel(lblPrepaymentNotice, Scale(16), Scale(16), s - Scale(32), Scale(h + 170));
    // An empty rectangle makes PaintSummaryCard return without drawing, so no card from a styled
    // look remains.
    FSummaryCardRect = QRect();
  } else {
    pnlTotalDivider->hide();
    const int cardTop = Scale(dividerTop) + Scale(4);
    // The card is at least 56 scaled units high and grows with the taller of its two labels plus
    // some padding.
    const int cardHeight =
        std::max(Scale(56), std::max(PreferredHeight(lblTotalLabel), PreferredHeight(lblTotalValue)) + Scale(8));
    const QRect card(Scale(16), cardTop, std::max(1, s - 2 * Scale(16)), cardHeight);
    PlaceSummaryLabel(lblTotalLabel, card.left() + Scale(14), cardHeight, Scale(180), cardTop);
    // QRect::right() is one less than the outer edge, hence the + 1. The same holds for bottom()
    // below.
    PlaceSummaryLabel(lblTotalValue, card.right() + 1 - Scale(14) - Scale(220), cardHeight, Scale(220), cardTop);
    // Tracks the lowest point the content needs, with 12 scaled units beneath it. The prepaid row
    // and the notice can only push it further down.
    int bottom = card.bottom() + 1 + Scale(12);
    if (partlyPaid) {
      const int top = card.bottom() + 1 + Scale(7);
      const int rowHeight = std::max({Scale(22), PreferredHeight(lblPrepaidCaption), PreferredHeight(lblPrepaidValue)});
      PlaceSummaryLabel(lblPrepaidCaption, Scale(16), rowHeight, Scale(160), top);
      PlaceSummaryLabel(lblPrepaidValue, s - Scale(16) - valueWidth, rowHeight, valueWidth, top);
      bottom = std::max(bottom, top + rowHeight + Scale(12));
      if (openPrepayment) {
        const int noticeTop = top + rowHeight + Scale(3);
        PlaceSummaryLabel(lblPrepaymentNotice, Scale(16), Scale(16), s - Scale(32), noticeTop);
        bottom = std::max(bottom, noticeTop + Scale(16) + Scale(12));
      }
    }
    // From here on panelHeight is in scaled pixels, which is why this path resizes without Scale
    // while the plain one scales at the end.
    panelHeight = std::max(Scale(panelHeight), bottom);
    // The card is painted and not a widget, so a new rectangle shows only after a repaint is
    // requested. An unchanged one costs nothing.
    if (card != FSummaryCardRect) {
      FSummaryCardRect = card;
      pnlOrderSummary->update();
    }
    pnlOrderSummary->resize(pnlOrderSummary->width(), panelHeight);
    LayoutQuantityKeypad();
    PlaceBottomRowLayout();
    return;
  }
  pnlOrderSummary->resize(pnlOrderSummary->width(), Scale(panelHeight));
  LayoutQuantityKeypad();
  PlaceBottomRowLayout();
}

// The summary beside the keypad, at a fixed height of 256: the text rows lie between 8 and 176,
// and the total card covers 184 to 248. The state decides which rows exist, PlanCompactSummary
// spreads them, and the loop places them by kind.
void TfrmSalesMain::LayoutCompactSummary() {
  const int host = pnlOrderListHost->width();
  const int k = std::max(0, (host - 48) / 2);
  pnlOrderSummary->resize(host, 256);
  const QRect card(16, 184, std::max(0, k + 10 - 16), 64);
  const bool partlyPaid = FTableEntryActive && TablePaidAmount() > 0;
  const bool withTax = FTotalsHaveTax && !partlyPaid;
  const bool openPrepayment = partlyPaid && TableHasOpenPrepayment();
  // A row has either a caption with its value or a single widget in Other. The subtotal row may
  // have both, with the item count badge as Other. The loop below tells the kinds apart by
  // comparing pointers.
  struct TRow {
    QLabel* Caption;
    QLabel* Value;
    QWidget* Other;
    int Height;
  };
  std::vector<TRow> rows;
  if (FHintVisible && FHintLabel) rows.push_back({nullptr, nullptr, FHintLabel, 16});
  const bool badge = FItemCount > 0;
  // With a badge the row is 36 high: 22 for the text line and 14 for the badge under it. That is
  // why the loop limits lineHeight to 22 and puts the badge at top + 22.
  rows.push_back({lblSubtotalLabel, lblSubtotalValue, badge ? lblItemCountBadge : nullptr, badge ? 36 : 22});
  rows.push_back({lblDiscountLabel, lblDiscountValue, nullptr, 22});
  if (withTax) {
    rows.push_back({nullptr, nullptr, pnlCompactDivider, 13});
    rows.push_back({lblSupplyCaption, lblSupplyValue, nullptr, 18});
    rows.push_back({lblTaxLabel, lblTaxValue, nullptr, 18});
  }
  if (partlyPaid) rows.push_back({lblPrepaidCaption, lblPrepaidValue, nullptr, 22});
  if (openPrepayment) rows.push_back({nullptr, nullptr, lblPrepaymentNotice, 32});
  // Hides the optional parts first; the loop shows again those that made it into the list. A part
  // that was needed in the last pass but not in this one thus disappears.
  for (QWidget* w : std::initializer_list<QWidget*>{lblItemCountBadge, pnlCompactDivider, lblSupplyCaption,
                                                    lblSupplyValue, lblTaxLabel, lblTaxValue, lblPrepaidCaption,
                                                    lblPrepaidValue, lblPrepaymentNotice})
    w->hide();
  std::vector<int> heights;
  for (const TRow& r : rows) heights.push_back(r.Height);
  const TCompactSummaryPlan plan = PlanCompactSummary(heights);
  for (size_t i = 0; i < rows.size(); ++i) {
    const TRow& r = rows[i];
    const int top = plan.Tops[i];
    if (r.Caption && r.Value) {
      r.Caption->show();
      r.Value->show();
      const QFont f = r.Value->font();
      // The value takes its measured width plus 4, but at most 55 percent of k, so the caption
      // keeps some room. With k = 240 the limit is 132: the value then starts at 124 and the
      // caption gets 102.
      const int valueWidth = std::min(MeasureTextWidth(&f, r.Value->text()) + 4, k * 55 / 100);
      const int valueLeft = k + 16 - valueWidth;
      const int lineHeight = std::min(r.Height, 22);
      PlaceSummaryLabel(r.Value, valueLeft, lineHeight, valueWidth, top);
      PlaceSummaryLabel(r.Caption, 16, lineHeight, std::max(1, valueLeft - 6 - 16), top);
      if (r.Other == lblItemCountBadge) {
        lblItemCountBadge->show();
        lblItemCountBadge->setGeometry(16, top + 22, k, 14);
      }
    } else if (r.Other == FHintLabel) {
      FHintLabel->setGeometry(16, top, k, 14);
    } else if (r.Other == pnlCompactDivider) {
      pnlCompactDivider->show();
      pnlCompactDivider->setGeometry(16, top + 6, k, 1);
    } else if (r.Other == lblPrepaymentNotice) {
      lblPrepaymentNotice->show();
      lblPrepaymentNotice->setWordWrap(true);
      lblPrepaymentNotice->setGeometry(16, top, k, r.Height);
    }
  }
  const int cardWidth = card.width();
  lblTotalLabel->setGeometry(card.left() + 12, card.top() + 4, std::max(1, cardWidth - 24), 22);
  QFont f = lblTotalValue->font();
  int points = FTotalFontSize;
  f.setPixelSize(std::max(1, CompatMulDiv(points, 96, 72)));
  // Reduces the font point by point until the total fits the card, stopping at 12. FTotalFontSize
  // is not changed, so a shorter amount gets the full size back in the next pass.
  while (points > 12 && MeasureTextWidth(&f, lblTotalValue->text()) > cardWidth - 24) {
    --points;
    f.setPixelSize(std::max(1, CompatMulDiv(points, 96, 72)));
  }
  lblTotalValue->setFont(f);
  lblTotalValue->setGeometry(card.left() + 12, card.top() + 24, std::max(1, cardWidth - 24), 36);
  if (!ShowsTotalCard()) {
    pnlTotalDivider->show();
    pnlTotalDivider->setGeometry(16, card.top(), cardWidth, 1);
  } else {
    pnlTotalDivider->hide();
    if (card != FSummaryCardRect) {
      FSummaryCardRect = card;
      pnlOrderSummary->update();
    }
  }
}

// Stacks the order column from the bottom up: payment row, summary, selected-line bar, and the
// cart list in what remains. The summary's height must be final before the call.
void TfrmSalesMain::PlaceBottomRowLayout() {
  const int w = pnlOrderListHost->width();
  const int h = pnlOrderListHost->height();
  const int payHeight = PaymentRowHeight();
  pnlPaymentButtons->setGeometry(0, std::max(0, h - payHeight), w, payHeight);
  const int summaryHeight = pnlOrderSummary->height();
  const int cartTop = pnlOrderHeader->y() + kHeaderHeight;
  // Held at the cart's top edge, so in a low column the summary does not climb over the header.
  // The selected-line bar and the cart list then shrink, down to a height of 0.
  pnlOrderSummary->setGeometry(0, std::max(cartTop, pnlPaymentButtons->y() - summaryHeight), w, summaryHeight);
  if (pnlOrderSummaryLine) pnlOrderSummaryLine->setGeometry(0, 0, w, 1);
  int cartBottom = pnlOrderSummary->y();
  if (pnlSelectedLine) {
    const int lineTop = std::max(cartTop, cartBottom - kSelectedLinePanelHeight);
    pnlSelectedLine->setGeometry(0, lineTop, w, cartBottom - lineTop);
    cartBottom = lineTop;
  }
  sbOrderItems->setGeometry(0, cartTop, w, std::max(0, cartBottom - cartTop));
}

void TfrmSalesMain::PaintSummaryCard(QPainter& canvas) {
  if (FSummaryCardRect.isEmpty()) return;
  QRect r = FSummaryCardRect;
  // Recomputes the right edge from the current column width. It gives the same edge as
  // LayoutOrderSummary and keeps the card in step if the width changed since. The compact card has
  // a width of its own and is left alone.
  if (!FWideKeypadLayout) r.setRight(SummaryContentWidth() - r.left() - 1);
  const TRect rect = ToTRect(r);
  if (IsScoreboardTheme()) {
    PaintRoundedRectRadius(canvas, rect, Scale(16), 0xF2E33A, clNone);
  } else if (IsStorybookTheme()) {
    PaintRoundedRectRadius(canvas, rect, Scale(16), 0x2E2620, clNone);
    // The inner shape is inset by one pixel over the darker outer one, so the outer shape shows as
    // an extra edge around it.
    const TRect inner{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    PaintRoundedRectRadius(canvas, inner, Scale(14), 0xFFE27A, 0x2E2620);
  }
}

// ---- summary labels ----

void TfrmSalesMain::EnsureSummaryExtras() {
  // The prepaid caption is the first of the five labels made here and serves as the mark that they
  // exist, so a later call returns at once. They start hidden, and the layout methods decide when
  // they appear.
  if (lblPrepaidCaption) return;
  lblPrepaidCaption = NewScreenLabel(pnlOrderSummary, 10, false, 0x12349A, "lblPrepaidCaption");
  lblPrepaidCaption->setText(ToQ(PrepaidCaption()));
  lblPrepaidCaption->hide();
  lblPrepaidValue = NewScreenLabel(pnlOrderSummary, 10, true, 0x12349A, "lblPrepaidValue");
  lblPrepaidValue->setText("0");
  lblPrepaidValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(lblPrepaidValue, 7);
  lblPrepaidValue->hide();
  lblPrepaymentNotice = NewScreenLabel(pnlOrderSummary, 9, false, 0x0953B4, "lblPrepaymentNotice");
  lblPrepaymentNotice->setText(QString::fromUtf8("선결제되었습니다. 주문을 종료하려면 결제를 진행하세요."));
  lblPrepaymentNotice->hide();
  lblSupplyCaption = NewScreenLabel(pnlOrderSummary, 10, false, 0x475769, "lblSupplyCaption");
  lblSupplyCaption->setText(QString::fromUtf8("공급가액"));
  lblSupplyCaption->hide();
  lblSupplyValue = NewScreenLabel(pnlOrderSummary, 10, false, 0x1F2937, "lblSupplyValue");
  lblSupplyValue->setText("0");
  lblSupplyValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(lblSupplyValue, 7);
  lblSupplyValue->hide();
}

// Sets the summary's fonts and colours. It uses the labels from EnsureSummaryExtras without a null
// test, so that method must have run before.
void TfrmSalesMain::ApplySummaryFonts() {
  const TColor caption = ByTheme<TColor>(0x1F2937, 0xFFFFFF, 0x1C1714);
  const TColor value = ByTheme<TColor>(0x475769, 0xD4D6F6, 0x5E554D);
  const TColor line = ByTheme<TColor>(0xCBD5E1, 0x5A60CA, 0x97897B);
  for (QLabel* l : {lblSubtotalLabel, lblDiscountLabel, lblSubtotalValue}) {
    l->setFont(MakeUiFont(12, true));
    SetLabelColor(l, caption);
  }
  lblDiscountValue->setFont(MakeUiFont(12, true));
  SetLabelColor(lblDiscountValue, value);
  for (QLabel* l : {lblSupplyCaption, lblSupplyValue, lblTaxLabel, lblTaxValue}) {
    l->setFont(MakeUiFont(10, false));
    SetLabelColor(l, value);
  }
  for (QLabel* l : {lblPrepaidCaption, lblPrepaidValue}) {
    l->setFont(MakeUiFont(12, true));
    l->setAlignment((l == lblPrepaidValue ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  // The badge and the divider are created on first use, and later calls only restyle them. The
  // layout methods use both without a test, so this method has to run before the first layout.
  if (!lblItemCountBadge) {
    lblItemCountBadge = NewScreenLabel(pnlOrderSummary, 9, false, value, "lblItemCountBadge");
    lblItemCountBadge->hide();
  }
  lblItemCountBadge->setFont(MakeUiFont(9, false));
  SetLabelColor(lblItemCountBadge, value);
  if (!pnlCompactDivider) {
    pnlCompactDivider = new TAppPanel(pnlOrderSummary);
    pnlCompactDivider->setObjectName("pnlCompactDivider");
    pnlCompactDivider->hide();
  }
  pnlCompactDivider->SetColor(line);
}

// ---- category paging buttons ----

void TfrmSalesMain::EnsureCategoryPagerButtons() {
  // Creates both paging buttons on the first call; the previous button marks that it is done. They
  // start hidden, and PlaceCategoryPagerButtons positions and shows them.
  if (btnPrevCategoryPage) return;
  TdmUiAssets& assets = UiAssets();
  auto make = [&](const char* name, int icon, std::function<void()> click) {
    auto* b = new TAppTileButton(pnlCategoryFilter);
    b->setObjectName(name);
    b->resize(kPagerButtonSize, kPagerButtonSize);
    b->SetCaption(QString());
    b->SetImages(assets.DarkIcons);
    b->SetImageIndex(icon);
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE6E9EE);
    b->SetBorderColor(clNone);
    b->SetTextColor(0x1F2937);
    // Half of the button size, which makes it round.
    b->SetCornerRadius(19);
    b->setCursor(Qt::PointingHandCursor);
    // The callback is captured by value, because the parameter of make is gone by the time the
    // button is clicked.
    b->OnClick = [click](TAppBaseButton*) { click(); };
    b->hide();
    return b;
  };
  btnPrevCategoryPage = make("btnPrevCategoryPage", kIconChevronLeft, [this] { PrevCategoryPageClick(); });
  btnNextCategoryPage = make("btnNextCategoryPage", kIconChevronRight, [this] { NextCategoryPageClick(); });
}

// ---- themes ----

void TfrmSalesMain::StyleThemeButton(TAppBaseButton* button, TColor base, TColor hover, TColor pressed,
                                     TColor border, TColor text) {
  // Removes the border of the disabled state as its last step. A caller that wants one there, such
  // as StyleScoreboardPayButton, has to set it afterwards.
  ApplyScoreboardButtonColors(button, base, hover, pressed, border, text);
  button->SetDisabledBorderColor(clNone);
}

// Runs after the plain look in StyleCategoryTab and replaces its colours, together with the
// rounded corners given by NewCategoryTab.
void TfrmSalesMain::StyleScoreboardCategoryTab(TAppCategoryButton* tab) {
  tab->SetBaseColor(0x363CB0);
  tab->SetHoverColor(0x5A60CA);
  tab->SetPressedColor(0x464CC4);
  tab->SetBorderColor(clNone);
  tab->SetActiveColor(0x16808C);
  tab->SetActiveTextColor(0xFFFFFF);
  tab->SetNormalTextColor(0xD4D6F6);
  tab->SetActiveShadow(false);
  tab->SetCornerRadius(0);
  tab->SetIndicatorHeight(4);
  tab->SetIndicatorColor(0x2BB3C0);
  tab->SetActiveIndicatorColor(0xFFFFFF);
}

// Repaints the finished screen. The summary extras, the category paging buttons and the cart
// renderer must exist by now, while the option selector may be missing and is tested for.
void TfrmSalesMain::ApplyScoreboardTheme() {
  SetPanelColors({this, pnlRoot, pnlContentGap, sbOrderItems, sbProductGrid}, 0x2A2F9A);
  StyleColumn(pnlOrderList, 0x363CB0, 0x363CB0, 1);
  StyleColumn(pnlProductGrid, 0x363CB0, 0x363CB0, 1);
  SetPanelColors({pnlOrderListHost, pnlProductGridHost, pnlOrderHeader, pnlOrderSummary, pnlPaymentButtons,
                  pnlCategoryFilter, pnlBottomActions, pnlProductPager},
                 0x363CB0);
  SetPanelColors({pnlOrderHeaderLine, pnlOrderSummaryLine, pnlPaymentButtonsLine, pnlTotalDivider}, 0x464CC4);
  for (QLabel* l : {lblHeaderProduct, lblHeaderQuantity, lblHeaderPrice, lblPrepaymentNotice, lblPageInfo})
    SetLabelColor(l, 0xD4D6F6);
  SetLabelColor(lblPrepaidCaption, 0xFFA630);
  SetLabelColor(lblPrepaidValue, 0xFFA630);
  lblTotalLabel->setFont(MakeUiFont(11, true));
  // The layout methods set the total's font from this field on each pass, so it must match the
  // size given to the label here, or the next pass would change it back.
  FTotalFontSize = 20;
  lblTotalValue->setFont(MakeUiFont(20, true));
  lblTotalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelColor(lblTotalLabel, 0x23287F);
  SetLabelColor(lblTotalValue, 0x23287F);
  TdmUiAssets& assets = UiAssets();
  btnMore->SetImages(assets.DarkIcons);
  StyleThemeButton(btnMore, 0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0xFFFFFF);
  StyleThemeButton(btnDiscount, 0x6A3FB5, 0x7B52C4, 0x5A33A0, 0x6A3FB5, 0xFFFFFF);
  StyleThemeButton(btnCoupon, 0x6A3FB5, 0x7B52C4, 0x5A33A0, 0x6A3FB5, 0xFFFFFF);
  StyleThemeButton(btnMember, 0x2E7D5B, 0x3A8E6A, 0x256B4D, 0x2E7D5B, 0xFFFFFF);
  StyleThemeButton(btnCancel, 0xB8322A, 0xC9443B, 0x9E2A23, 0xB8322A, 0xFFFFFF);
  StyleThemeButton(btnHold, 0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0xFFFFFF);
  for (TAppTileButton* b : {btnPrevCategoryPage, btnNextCategoryPage})
    StyleThemeButton(b, 0x2A2F9A, 0x464CC4, 0x363CB0, clNone, 0xFFFFFF);
  FCartRenderer->SetColors(ScoreboardCartRowColors());
  for (TAppTileButton* b : FCartRenderer->RowButtons())
    StyleThemeButton(b, 0x2A2F9A, 0x5A60CA, 0x363CB0, 0x2A2F9A, 0xFFFFFF);
  FCartRenderer->PlusButton()->SetImages(assets.GetDarkIconsWhite());
  FCartRenderer->PlusButton()->SetImageIndex(kIconAddDark);
  FCartRenderer->MinusButton()->SetImages(assets.GetDarkIconsDanger());
  FCartRenderer->MinusButton()->SetImageIndex(kIconRemoveDark);
  FCartRenderer->RemoveButton()->SetImages(assets.GetDarkIconsDanger());
  FCartRenderer->RemoveButton()->SetImageIndex(kIconDeleteDark);
  // If no recoloured list comes back, the takeout button keeps the images it has.
  if (TAppImageList* bags = assets.GetRecoloredIconList(assets.PrimaryIcons, 0xFFFFFF))
    FCartRenderer->TakeoutButton()->SetImages(bags);
  if (FOptionSelector) FOptionSelector->ApplyScoreboardTheme();
  StyleTablePartsForTheme();
  // Draws the card behind the total from FSummaryCardRect, which the layout methods fill in. Until
  // they have run the rectangle is empty and nothing is drawn.
  pnlOrderSummary->OnPaintCard = [this](QPainter& canvas) { PaintSummaryCard(canvas); };
  // Payment and order complete are styled last, by a method of their own, since their look depends
  // on state that can change after the theme is set.
  ApplyThemeButtonStates();
}

// The counterpart of ApplyScoreboardTheme, with the same needs as to which controls exist.
// Whatever one of the two sets up for the total, such as FTotalFontSize and the paint hook, the
// other must set as well.
void TfrmSalesMain::ApplyStorybookTheme() {
  SetPanelColors({this, pnlRoot, pnlContentGap, sbOrderItems, sbProductGrid}, 0xF7F4EB);
  StyleColumn(pnlOrderList, 0xEDE6D8, 0x2E2620, 2);
  StyleColumn(pnlProductGrid, 0xEDE6D8, 0x2E2620, 2);
  SetPanelColors({pnlOrderListHost, pnlProductGridHost, pnlOrderHeader, pnlOrderSummary, pnlPaymentButtons,
                  pnlCategoryFilter, pnlBottomActions, pnlProductPager},
                 0xEDE6D8);
  SetPanelColors({pnlOrderHeaderLine, pnlOrderSummaryLine, pnlPaymentButtonsLine, pnlTotalDivider}, 0x97897B);
  for (QLabel* l : {lblHeaderProduct, lblHeaderQuantity, lblHeaderPrice, lblPrepaymentNotice, lblPageInfo})
    SetLabelColor(l, 0x5E554D);
  SetLabelColor(lblPrepaidCaption, 0x8F4E00);
  SetLabelColor(lblPrepaidValue, 0x8F4E00);
  lblTotalLabel->setFont(MakeUiFont(11, true));
  FTotalFontSize = 20;
  lblTotalValue->setFont(MakeUiFont(20, true));
  lblTotalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelColor(lblTotalLabel, 0x2B1B0E);
  SetLabelColor(lblTotalValue, 0x2B1B0E);
  TdmUiAssets& assets = UiAssets();
  btnMore->SetImages(assets.DarkIcons);
  ApplyStorybookNormalStyle(btnMore);
  ApplyStorybookButtonColors(btnDiscount, 0xBEA8E8, 0xB096E0, 0x9F82D4, 0x2E2620, 0x1C1714);
  ApplyStorybookButtonColors(btnCoupon, 0xBEA8E8, 0xB096E0, 0x9F82D4, 0x2E2620, 0x1C1714);
  ApplyStorybookButtonColors(btnMember, 0x9CCBEB, 0x86BDE3, 0x70ADD8, 0x2E2620, 0x1C1714);
  ApplyStorybookButtonColors(btnCancel, 0xF78B83, 0xEB786F, 0xDB635A, 0x2E2620, 0x1C1714);
  btnCancel->SetImages(assets.DarkIcons);
  btnCancel->SetImageIndex(kIconDeleteDark);
  ApplyStorybookNormalStyle(btnHold);
  btnHold->SetImages(assets.DarkIcons);
  btnHold->SetImageIndex(kIconPending);
  for (TAppTileButton* b : {btnPrevCategoryPage, btnNextCategoryPage}) ApplyStorybookNormalStyle(b);
  FCartRenderer->SetColors(StorybookCartRowColors());
  for (TAppTileButton* b : FCartRenderer->RowButtons()) ApplyStorybookNormalStyle(b);
  // Follows the loop so that the shared row style can't overwrite the remove button's own text
  // colour.
  ApplyStorybookButtonColors(FCartRenderer->RemoveButton(), 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0xD43C36);
  if (FOptionSelector) FOptionSelector->ApplyStorybookTheme();
  StyleTablePartsForTheme();
  pnlOrderSummary->OnPaintCard = [this](QPainter& canvas) { PaintSummaryCard(canvas); };
  ApplyThemeButtonStates();
}

void TfrmSalesMain::StyleScoreboardPayButton() {
  if (btnPayment->isEnabled()) {
    StyleThemeButton(btnPayment, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F);
  } else {
    StyleThemeButton(btnPayment, 0x363CB0, 0x363CB0, 0x363CB0, 0x5A60CA, 0x23287F);
    btnPayment->SetStrokeWidth(2);
    // Has to come after StyleThemeButton, which clears the disabled border.
    btnPayment->SetDisabledBorderColor(0x5A60CA);
  }
}

void TfrmSalesMain::StyleStorybookPayButton() {
  if (btnPayment->isEnabled())
    ApplyStorybookPrimaryStyle(btnPayment);
  else
    ApplyStorybookDisabledStyle(btnPayment);
}

// On a sub POS this button gets the same colours as an enabled payment button, making it the main
// action there. Elsewhere it is drawn as an outlined secondary button.
void TfrmSalesMain::StyleScoreboardOrderCompleteButton() {
  if (IsSubPos()) {
    StyleThemeButton(btnOrderComplete, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F);
    return;
  }
  StyleThemeButton(btnOrderComplete, 0x363CB0, 0x464CC4, 0x2A2F9A, 0xFFFFFF, 0xFFFFFF);
  btnOrderComplete->SetStrokeWidth(2);
  btnOrderComplete->SetDisabledBorderColor(0x5A60CA);
}

void TfrmSalesMain::StyleStorybookOrderCompleteButton() {
  if (IsSubPos())
    ApplyStorybookPrimaryStyle(btnOrderComplete);
  else
    ApplyStorybookNormalStyle(btnOrderComplete);
}

// Takes the enabled state as it is now. RefreshPagerButtonLooks calls it after UpdateProductPager
// has set that state, and a later setEnabled needs another call.
void TfrmSalesMain::StyleScoreboardPagerButtons() {
  ApplyScoreboardIconStyle(btnPrevPage, btnPrevPage->isEnabled(), kIconChevronLeft);
  ApplyScoreboardIconStyle(btnNextPage, btnNextPage->isEnabled(), kIconChevronRight);
}

void TfrmSalesMain::StyleStorybookPagerButtons() {
  ApplyStorybookIconStyle(btnPrevPage, btnPrevPage->isEnabled(), kIconChevronLeft);
  ApplyStorybookIconStyle(btnNextPage, btnNextPage->isEnabled(), kIconChevronRight);
}

// Call this again whenever payment is enabled or disabled, because the styles are chosen from that
// state at the moment of the call. In the plain look it does nothing.
void TfrmSalesMain::ApplyThemeButtonStates() {
  if (IsScoreboardTheme()) {
    StyleScoreboardPayButton();
    StyleScoreboardOrderCompleteButton();
  } else if (IsStorybookTheme()) {
    StyleStorybookPayButton();
    StyleStorybookOrderCompleteButton();
  }
}

// Clears both colours first, since the card may still hold those of another menu. If menu colours
// are switched off or the button colour can't be parsed, the card stays cleared and falls back to
// its theme style.
void TfrmSalesMain::ApplyMenuTileColors(TAppProductCard* card, const TMenuCatalogItem& item) {
  card->SetButtonColorHex(std::string());
  card->SetFontColorHex(std::string());
  TColor color = 0;
  if (!UseMenuColors() || !TryParseHexColor(item.ButtonColor, color)) return;
  bool lightText = false;
  // The card gets the adjusted colour and not the one stored with the menu. When lightText comes
  // back true, the menu's own font colour is passed over in favour of white.
  const TColor adjusted = DarkenForContrast(color, lightText);
  card->SetButtonColorHex(ColorToHex(adjusted));
  TColor font = 0;
  if (lightText)
    card->SetFontColorHex("#FFFFFF");
  else
    card->SetFontColorHex(TryParseHexColor(item.FontColor, font) ? ColorToHex(font) : "#FFFFFF");
}

}  // namespace varnel
