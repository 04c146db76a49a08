/*
 * Paints the cells of the sales grid and places every control of the sales history screen for the
 * window's current size. The painter asks the screen for its selected and hovered rows, takes each
 * cell's text and channel data from the model, and changes none of them. Layout runs from the
 * outside in: LayoutScreen sizes the bar and the two columns, then the detail, the filter and the
 * grid columns are fitted into what those columns received. Each step reads sizes set by the one
 * before, so a part laid out alone relies on its parent's geometry being current. The small makers
 * at the top give controls their object names and starting colours.
 */
#include "reports/screens/untSalesHistoryLook.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "reports/SalesHistoryView.h"
#include "reports/screens/untSalesHistory.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace sales_history_look {
// Only the text role changes in a copy of the label's own palette, so its other colours stay as
// they were.
void SetLabelColour(QLabel* l, TColor colour) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Q(colour));
  l->setPalette(p);
}

TAppPanel* Panel(QWidget* parent, const char* name, TColor colour) {
  auto* p = new TAppPanel(parent);
  p->setObjectName(name);
  p->SetColor(colour);
  return p;
}

namespace {

class TCardInset : public TAppPanel {
 public:
  using TAppPanel::TAppPanel;

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

TAppPanel* Inset(QWidget* parent, const char* name) {
  auto* p = new TCardInset(parent);
  p->setObjectName(name);
  p->SetColor(0xFFFFFF);
  return p;
}

TAppRoundPanel* Card(QWidget* parent, const char* name, int radius, TColor colour, TColor border) {
  auto* c = new TAppRoundPanel(parent);
  c->setObjectName(name);
  c->SetColor(colour);
  c->SetBorderColor(border);
  // A card given clNone as its border gets a width of 0, so no line is drawn; any other colour
  // gives a line one pixel wide.
  c->SetBorderWidth(border == clNone ? 0 : 1);
  c->SetCornerRadius(radius);
  return c;
}

void StyleNeutral(TAppBaseButton* b) {
  b->SetBaseColor(0xFFFFFF);
  b->SetBorderColor(kBorder);
  b->SetHoverColor(kHover);
  b->SetPressedColor(kPressed);
  b->SetTextColor(kDark);
}

TAppTileButton* Button(QWidget* parent, const char* name) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->SetCornerRadius(12);
  b->setFont(Font(10, true));
  StyleNeutral(b);
  return b;
}

namespace {

// The code is trimmed and upper-cased before comparing, so " baemin1 " matches "BAEMIN1". The
// names passed in must therefore be in upper case themselves.
bool IsDeliveryCode(const std::string& code, std::initializer_list<const char*> names) {
  const std::string c = UpperAscii(TrimText(code));
  for (const char* n : names)
    if (c == n) return true;
  return false;
}

// Column 2's pill colours by channel.
void ChannelPillColours(const std::string& code, bool delivery, TColor& fill, TColor& text) {
  // The delivery flag decides first: a counter sale is grey whatever its code says. A delivery
  // code found in none of the lists falls to the last branch, with dark text on the faint fill.
  if (!delivery) {
    fill = kFaint;
    text = kGrey;
  } else if (IsDeliveryCode(code, {"BAEMIN", "BAEMIN_DELIVERY", "BAEMIN1", "BAEMIN_ONE", "BAEMIN_1"})) {
    fill = 0xE6F6F7;
    text = 0x2AA1BC;
  } else if (IsDeliveryCode(code, {"COUPANG", "COUPANG_EATS", "COUPANGEATS"})) {
    fill = 0xFFF3E0;
    text = 0xE65100;
  } else if (IsDeliveryCode(code, {"YOGIYO", "YOGIYO_EXPRESS"})) {
    fill = 0xE6E6FF;
    text = 0x0000E6;
  } else {
    fill = kFaint;
    text = kDark;
  }
}

}  // namespace

// Row 0 of the model is the header, painted here like any other cell. A sale's grid row is
// therefore its index plus one: SelectedIndex 0 marks grid row 1. HoveredRow already counts in
// grid rows and is compared without the shift.
void TSalesGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row(), col = index.column();
  const bool header = row == 0;
  const bool selected = !header && row - 1 == FScreen->SelectedIndex() && FScreen->SelectedIndex() >= 0;
  const bool hovered = !header && row == FScreen->HoveredRow();
  const QRect r = option.rect;
  const QString text = index.data().toString();
  // The view uses one painter for many cells, so the pen, font and render hint set below must be
  // undone by the restore at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  // The fill comes before the line and the text, which it would cover. A row both selected and
  // hovered shows the selected colour.
  p->fillRect(r, header     ? QColor(0xF9, 0xF9, 0xFB)
                 : selected ? QColor(0xEF, 0xF6, 0xFF)
                 : hovered  ? Q(kFaint)
                            : QColor(Qt::white));
  p->setPen(Q(kBorder));
  p->drawLine(r.bottomLeft(), r.bottomRight());
  if (selected && col == 0) p->fillRect(QRect(r.left(), r.top(), 3, r.height()), Q(kBlue));
  const QRect inner = r.adjusted(8, 0, -8, 0);
  if (header) {
    p->setFont(Font(10, true));
    p->setPen(Q(kGrey));
    p->drawText(inner, (col == 4 ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft) | Qt::TextSingleLine, text);
  } else if (col == 1 && !text.isEmpty()) {
    // The time cell holds the date and the time parted by a line feed. Text without one is drawn
    // whole on the lower line and the date line stays empty.
    const int lf = text.indexOf('\n');
    const QString date = lf < 0 ? QString() : text.left(lf);
    const QString time = lf < 0 ? text : text.mid(lf + 1);
    // A date wider than the column ("12/29(Tue)" in a wide face) is made smaller rather than cut.
    p->setPen(Q(kGrey));
    DrawFittedLine(*p, QRect(inner.left(), r.top() + 6, inner.width(), 18), date, Qt::AlignVCenter | Qt::AlignLeft,
                   Font(8), 6);
    p->setPen(selected ? Q(kBlue) : Q(kDark));
    DrawFittedLine(*p, QRect(inner.left(), r.top() + 24, inner.width(), 22), time, Qt::AlignVCenter | Qt::AlignLeft,
                   Font(10, selected), 7);
  } else if ((col == 2 || col == 4) && !text.isEmpty()) {
    // These are the colours of a finished sale, kept by any status not matched below. Statuses are
    // told apart by their displayed text, so a wording changed in the model must be changed here
    // too or its pill turns green.
    TColor fill = kDoneFill, colour = 0x2F6B55;
    int minWidth = 54, pad = 16;
    if (col == 2) {
      const bool delivery = index.data(kRoleDelivery).toBool();
      ChannelPillColours(FromQ(index.data(kRoleChannel).toString()), delivery, fill, colour);
      // The fill for an unlisted delivery code equals the hovered row's background, so a white
      // fill keeps that pill visible.
      if (delivery && (selected || hovered)) fill = 0xFFFFFF;
      minWidth = 46;
      pad = 14;
    } else if (FromQ(text) == UiText("환불", "Refunded") || FromQ(text) == UiText("취소", "Cancelled")) {
      fill = kRefundFill;
      colour = kRed;
    } else if (FromQ(text) == UiText("환불 미완료", "Refund Pending") || FromQ(text) == UiText("미결제", "Unpaid")) {
      fill = kPendingFill;
      colour = kPendingText;
    }
    QFont f = Font(9, true);
    // The pill keeps clear of its column's sides, so a row's white shows between it and the scroll bar.
    const int w = std::min(r.width() - 6, std::max(minWidth, QFontMetrics(f).horizontalAdvance(text) + pad));
    const QRect pill(r.left() + (r.width() - w) / 2, r.top() + (r.height() - 24) / 2, w, 24);
    QPainterPath path;
    path.addRoundedRect(pill, 12, 12);
    p->fillPath(path, Q(fill));
    p->setPen(Q(colour));
    // A text wider than the pill is made smaller, then ended with "…":
    // centred and clipped, it would lose its first letters.
    const QRect inside = pill.adjusted(6, 0, -6, 0);
    // The padding of 14 or 16 exceeds the 12 taken off here, so the text is too wide only when the
    // column has capped the pill. Sizes 8 and 7 are then tried in turn.
    for (int points = 8; points >= 7 && QFontMetrics(f).horizontalAdvance(text) > inside.width(); --points)
      f = Font(points, true);
    p->setFont(f);
    DrawElidedLine(*p, inside, text, Qt::AlignCenter);
  } else if (col == 3) {
    // An amount wider than its column is made smaller, then ended with "…": never cut at its start.
    p->setPen(Q(kBlue));
    DrawFittedLine(*p, inner, text, Qt::AlignRight | Qt::AlignVCenter, Font(10, true), 7);
  } else {
    // Receipt numbers come here, and so do time, channel and status cells with no text. Only the
    // receipt number turns bold when selected.
    p->setFont(Font(10, col == 0 && selected));
    p->setPen(Q(kDark));
    p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                p->fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
  }
  p->restore();
}

}  // namespace sales_history_look

using namespace sales_history_look;

void TfrmSalesHistory::LayoutScreen() {
  // pnlRoot is null until the controls exist, and a resize may come before that.
  if (!pnlRoot) return;
  pnlRoot->setGeometry(0, 0, width(), height());
  StyleDialogBar(FBar, FBack, FTitle);
  LayoutDialogBar(FBar, FBack, FTitle, {lblResults});
  // The bar must be laid out before this, as the content starts where it ends. QRect's bottom() is
  // the last pixel inside, hence the + 1.
  const int barHeight = FBar->geometry().bottom() + 1;
  pnlContent->setGeometry(24, barHeight, std::max(0, width() - 48), std::max(0, height() - barHeight - 24));
  const int h = pnlContent->height();
  // 500 wide while the detail keeps room beside it; a small window splits evenly.
  const int cw = pnlContent->width();
  // A content width of 976 leaves 976 - 500 - 24 = 452 for the detail, so the list keeps its 500.
  // At 752 only 228 would be left, so each side gets (752 - 24) / 2 = 364.
  const int leftWidth = cw - kLeftWidth - 24 >= 360 ? kLeftWidth : std::max(320, (cw - 24) / 2);
  pnlLeftColumn->setGeometry(0, 0, leftWidth, h);
  pnlContentGap->setGeometry(leftWidth, 0, 24, h);
  pnlRightColumn->setGeometry(leftWidth + 24, 0, std::max(0, pnlContent->width() - leftWidth - 24), h);
  pnlLeftCard->setGeometry(0, 0, leftWidth, h);
  LayoutDetail();
  LayoutFilter();
  // This comes after LayoutFilter, which sizes the grid whose viewport is measured here.
  LayoutGridColumns();
}

void TfrmSalesHistory::LayoutFilter() {
  const int w = std::max(320, pnlLeftCard->width() - 2);
  pnlFilter->setGeometry(1, 1, w, pnlFilter->height());
  std::vector<TAppCategoryButton*> periods = {btnToday, btnYesterday, btnWeek, btnCustom};
  std::vector<int> widths;
  int sum = 0;
  for (auto* b : periods) {
    const QFont f = b->font();
    widths.push_back(ButtonWidthForText(&f, b->Caption(), 56, 128));
    sum += widths.back();
  }
  // The 24 is three gaps of 8 and the 28 two margins of 14. When the captions need more than that,
  // all four buttons share one width: for w = 498, (498 - 28 - 24) / 4 = 111.
  if (sum + 24 > std::max(248, w - 28))
    for (int& bw : widths) bw = std::max(56, (w - 28 - 24) / 4);
  int x = 14;
  for (size_t i = 0; i < periods.size(); ++i) {
    periods[i]->setGeometry(x, 12, widths[i], 40);
    x += widths[i] + 8;
  }
  // r is the top of the combo row: 60 straight under the period buttons, or 108 once the date
  // range takes its 40 and a gap of 8.
  int r = 60;
  if (FCustomMode) {
    pnlCustomRange->setGeometry(14, 60, w - 28, 40);
    FStartWrap->setGeometry(0, 0, 132, 40);
    edtStartDate->setGeometry(6, 2, 120, 36);
    FTilde->setGeometry(140, 0, 16, 40);
    FEndWrap->setGeometry(164, 0, 132, 40);
    edtEndDate->setGeometry(6, 2, 120, 36);
    r = 108;
  }
  const QFontMetrics fm(cboChannel->font());
  // The width follows the first item, not the chosen one, so the row doesn't shift when another
  // channel is picked.
  const int channelWidth = std::clamp(fm.horizontalAdvance(cboChannel->itemText(0)) + 52, 112, 190);
  FChannelWrap->setGeometry(14, r, channelWidth, 40);
  cboChannel->setGeometry(10, 8, channelWidth - 20, 24);
  FStatusWrap->setGeometry(14 + channelWidth + 8, r, 112, 40);
  cboStatus->setGeometry(10, 8, 92, 24);
  // A narrow filter shortens the search box rather than putting it under Apply.
  const int searchLeft = FStatusWrap->x() + 112 + 8;
  // With w = 498 and a channel box of 150, the search box starts at 292 and is 112 wide, ending 8
  // short of Apply at 412.
  const int searchWidth = std::max(48, std::min(std::max(100, w - channelWidth - 236), w - 86 - 8 - searchLeft));
  FSearchWrap->setGeometry(searchLeft, r, searchWidth, 40);
  edtSearch->setGeometry(12, 9, searchWidth - 24, 22);
  btnApply->setGeometry(w - 86, r, 72, 40);
  lblRangeHint->setGeometry(14, r + 48, w - 28, 18);
  int last = r + 48;
  // isVisibleTo answers for the label's own state even while the whole screen is hidden; isVisible
  // would be false then and the line would get no room.
  if (lblUploadStatus->isVisibleTo(pnlFilter)) {
    lblUploadStatus->setGeometry(14, r + 66, w - 28, 18);
    last = r + 66;
  }
  // The filter's height follows its last text line, and the grid starts right below it. Without
  // date range or upload line, last is 108, the height 156 and gridTop 157, so this resize must
  // come before gridTop is read.
  pnlFilter->resize(w, last + 18 + 30);
  const int gridTop = pnlFilter->geometry().bottom() + 1;
  grdSales->setGeometry(1, gridTop, std::max(0, pnlLeftCard->width() - 2),
                        std::max(0, pnlLeftCard->height() - gridTop - 12));
}

void TfrmSalesHistory::LayoutGridColumns() {
  // Fixed columns, and the receipt number in what they leave of the
  // viewport (which a vertical scroll bar narrows), so no row ever needs a
  // horizontal bar; a value too wide for its column is drawn to fit it.
  const int gw = grdSales->viewport()->width();
  // The branches meet at 464, where 464 - 328 is the narrow width of 136. A viewport of 498 gives
  // the receipt number 170. kFixedColumnsWidth has to stay the sum of kFixedColumnWidths.
  grdSales->setColumnWidth(0, gw < kGridNarrow ? kFirstColumnNarrow : gw - kFixedColumnsWidth);
  for (int c = 0; c < 4; ++c) grdSales->setColumnWidth(c + 1, kFixedColumnWidths[c]);
}

void TfrmSalesHistory::LayoutDetail() {
  const int rw = pnlRightColumn->width(), rh = pnlRightColumn->height();
  pnlDetailHeaderCard->setGeometry(0, 0, rw, 148);
  const int W = rw;
  const int wide = W < 200 ? 160 : W < 260 ? 220 : W - 40;
  lblDetailTitle->setGeometry(20, 18, W < 260 ? std::max(120, W - 140) : W - 140, 24);
  lblBusinessDay->setGeometry(20, 48, wide, 18);
  lblDetailTime->setGeometry(20, 70, wide, 18);
  lblChannelInfo->setGeometry(20, 100, wide, 24);
  pnlBadge->setGeometry(std::max(20, W - 98), 18, 78, 26);
  lblDetailStatus->setGeometry(0, 0, 78, 26);

  pnlDetailItemsCard->setGeometry(0, 148 + 12, rw, std::max(0, rh - 160));
  const int cw = pnlDetailItemsCard->width(), ch = pnlDetailItemsCard->height();
  pnlItemHeader->setGeometry(1, 1, std::max(0, cw - 2), 44);
  lblItemCount->setGeometry(14, 12, std::max(0, cw - 30), 24);

  // The summary from y = 18: tax pairs, the total, the payment text.
  const int sw = std::max(0, cw - 2);
  int y = 18;
  // Names and amounts are paired by index, so both lists must have the same length.
  for (size_t i = 0; i < FTaxNames.size(); ++i) {
    FTaxNames[i]->setGeometry(14, y, std::max(0, sw - 188), 18);
    FTaxAmounts[i]->setGeometry(sw - 154, y, 140, 18);
    y += 22;
  }
  lblTotalLabel->setGeometry(14, y, 90, 18);
  lblTotalValue->setGeometry(sw - 154, y - 6, 140, 28);
  y += 44;
  // isHidden reads the label's own flag, so the row is counted even before the screen is shown.
  if (!lblOwedLabel->isHidden()) {
    lblOwedLabel->setGeometry(14, y, std::max(0, sw - 188), 18);
    lblOwedValue->setGeometry(sw - 154, y - 4, 140, 24);
    y += 34;
  }
  // The label keeps its caption whole in either language.
  const int labelWidth =
      std::max(90, QFontMetrics(lblPaymentLabel->font()).horizontalAdvance(lblPaymentLabel->text()) + 4);
  lblPaymentLabel->setGeometry(14, y, labelWidth, 18);
  lblPaymentValue->setGeometry(24 + labelWidth, y - 2, std::max(0, sw - 38 - labelWidth), 42);
  // Two tax lines put the total at 18 + 44 = 62 and the payment at 106, which makes 168. An owed
  // line adds 34.
  const int summaryHeight = y + 62;
  // The card fills from the bottom up: actions, then the summary, then whatever is left for the
  // items. With ch = 500 and a summary of 168 they start at 427 and 259, leaving the items 214.
  // The floor of 45 keeps them below the item header.
  pnlActions->setGeometry(1, std::max(45, ch - 1 - 72), sw, 72);
  pnlSummary->setGeometry(1, std::max(45, pnlActions->y() - summaryHeight), sw, summaryHeight);
  sbxItems->setGeometry(1, 45, sw, std::max(0, pnlSummary->y() - 45));
  lblNoItems->setGeometry(24, 45 + 20, std::max(0, sw - 48), std::max(0, sbxItems->height() - 40));
  lblNoItems->raise();
  FitItemsHost();
  LayoutActions();
}

void TfrmSalesHistory::LayoutActions() {
  const int w = pnlActions->width();
  const bool refund = !btnRefund->isHidden();
  const bool cash = !btnCashReceipt->isHidden();
  if (refund && cash) {
    // The 52 is two margins of 14 and two gaps of 12. With w = 450 each button is 398 / 3 = 132
    // wide.
    const int bw = std::max(96, (w - 52) / 3);
    btnReprint->setGeometry(14, 12, bw, 44);
    btnCashReceipt->setGeometry(14 + bw + 12, 12, bw, 44);
    btnRefund->setGeometry(14 + 2 * (bw + 12), 12, bw, 44);
  } else if (!refund) {
    btnReprint->setGeometry(14, 12, std::max(0, w - 28), 44);
  } else {
    const int room = std::max(240, w - 40);
    int a = std::max(120, btnReprint->PreferredWidth(120, 14));
    int b = std::max(120, btnRefund->PreferredWidth(120, 14));
    // Each widens toward its caption while the two keep the room between them.
    if (a + b > room) {
      // Wishes of 260 and 240 in a room of 410 become 410 * 260 / 500 = 213 and 197. Taking b as
      // the remainder loses no pixel to rounding, and multiplying first keeps the integer division
      // from giving 0.
      a = std::max(120, room * a / (a + b));
      b = std::max(120, room - a);
    } else {
      // Wishes of 120 and 150 in a room of 410 leave 140 over, so the buttons become 190 and 220.
      const int extra = room - a - b;
      a += extra / 2;
      b = room - a;
    }
    btnReprint->setGeometry(14, 12, a, 44);
    btnRefund->setGeometry(14 + a + 12, 12, b, 44);
  }
}

}  // namespace varnel
