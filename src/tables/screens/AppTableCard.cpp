/*
 * Paints one table tile and turns mouse input on it into card clicks and menu clicks. Setters
 * store plain fields and ask for a repaint; paintEvent then draws background, title, menu button
 * and one of two bodies, leaving a record of what was drawn. Locked, selected and occupied flags
 * pick the colours from the current TTableCardStyle, mostly in that order of priority. Sizes go
 * through S() and point fonts through FDpi, so UpdateDpi has to run whenever the card may have
 * changed screens.
 */
#include "tables/screens/AppTableCard.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/AppClock.h"
#include "core/PlatformCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

// The look comes wholly from the member initialisers of the struct, so changing an initialiser
// changes this style and whatever the other factories leave unset.
TTableCardStyle DefaultTableCardStyle() { return TTableCardStyle{}; }

// Keeps one face colour for free, hovered, occupied and locked cards, so those states are told
// apart by header, border and chips. Selection is the exception: the face turns light, and the
// Selected* text colours turn dark with it to stay readable. BorderWidth is not set here and stays
// at the struct's 1.
TTableCardStyle ScoreboardTableCardStyle() {
  TTableCardStyle s;
  s.FaceColor = 0x464CC4;
  s.HoverFaceColor = 0x464CC4;
  s.PressedFaceColor = 0x363CB0;
  s.OccupiedFaceColor = 0x464CC4;
  s.OccupiedSelectedFaceColor = 0x464CC4;
  s.CompactSelectedFaceColor = 0x464CC4;
  s.LockedFaceColor = 0x464CC4;
  s.BorderColor = 0x464CC4;
  s.OccupiedBorderColor = 0x2BB3C0;
  s.SelectedBorderColor = 0xF2E33A;
  s.LockedBorderColor = 0xFFA630;
  s.SelectedBorderWidth = 1;
  s.OccupiedAccentColor = 0x2BB3C0;
  s.SelectedAccentColor = 0xFFFFFF;
  s.LockedAccentColor = 0xFFA630;
  s.HeaderColor = 0x5A60CA;
  s.SelectedHeaderColor = 0xF2E33A;
  s.OccupiedHeaderColor = 0x16808C;
  s.LockedHeaderColor = 0xFFA630;
  s.HeaderTextColor = 0xFFFFFF;
  s.OccupiedHeaderTextColor = 0xFFFFFF;
  s.LockedHeaderTextColor = 0x23287F;
  s.AmountTextColor = 0xFFFFFF;
  s.SeparatorColor = 0x5A60CA;
  s.ItemTextColor = 0xFFFFFF;
  s.MutedTextColor = 0xD4D6F6;
  s.NoticeTextColor = 0xFFFFFF;
  s.IdleChipColor = 0x363CB0;
  s.IdleChipTextColor = 0xD4D6F6;
  s.RecentChipColor = 0x16808C;
  s.RecentChipTextColor = 0xFFFFFF;
  s.WaitingChipColor = 0xFFA630;
  s.WaitingChipTextColor = 0x23287F;
  s.LongChipColor = 0xD63A30;
  s.LongChipTextColor = 0xFFFFFF;
  s.PrepaidChipColor = 0xFFA630;
  s.PrepaidChipTextColor = 0x23287F;
  s.SplitChipColor = 0x2BB3C0;
  s.SplitChipTextColor = 0x23287F;
  // With the bar off, the three accent colours set above have no effect on the painting.
  s.ShowAccentBar = false;
  s.SelectedFaceColor = 0xFFF7C2;
  // Equal to SelectedHeaderColor, so a selected card has the same header colour whether it is free
  // or occupied.
  s.SelectedOccupiedHeaderColor = 0xF2E33A;
  s.SelectedHeaderTextColor = 0x23287F;
  s.SelectedBodyTextColor = 0x23287F;
  s.SelectedMutedTextColor = 0x555A9C;
  s.SelectedSeparatorColor = 0xE8D98A;
  return s;
}

// Uses a two-pixel border in all states, so selecting a card does not change its thickness, and
// locking changes only its colour. The header band and face carry the state instead.
TTableCardStyle StorybookTableCardStyle() {
  TTableCardStyle s;
  s.FaceColor = 0xFFFDF8;
  s.HoverFaceColor = 0xE2D9C8;
  s.PressedFaceColor = 0xEDE6D8;
  s.OccupiedFaceColor = 0xE3F5EC;
  s.OccupiedSelectedFaceColor = 0xFFFDF8;
  s.CompactSelectedFaceColor = 0xFFFDF8;
  s.LockedFaceColor = 0xFFFDF8;
  s.BorderColor = 0x2E2620;
  s.OccupiedBorderColor = 0x2E2620;
  s.SelectedBorderColor = 0x2E2620;
  s.LockedBorderColor = 0xFFAE33;
  // PaintBackground takes the larger of this and BorderWidth for a selected card; with both at 2
  // the outline stays the same on selection.
  s.SelectedBorderWidth = 2;
  s.BorderWidth = 2;
  s.OccupiedAccentColor = 0x2E2620;
  s.SelectedAccentColor = 0x1C1714;
  s.LockedAccentColor = 0xFFAE33;
  s.HeaderColor = 0xEDE6D8;
  s.SelectedHeaderColor = 0xFFE27A;
  s.OccupiedHeaderColor = 0x4DB892;
  s.LockedHeaderColor = 0xFFAE33;
  s.HeaderTextColor = 0x1C1714;
  s.OccupiedHeaderTextColor = 0x1C1714;
  s.LockedHeaderTextColor = 0x2B1B0E;
  s.AmountTextColor = 0x1C1714;
  s.SeparatorColor = 0x97897B;
  s.ItemTextColor = 0x1C1714;
  s.MutedTextColor = 0x5E554D;
  s.NoticeTextColor = 0x1C1714;
  s.IdleChipColor = 0xEDE6D8;
  s.IdleChipTextColor = 0x5E554D;
  s.RecentChipColor = 0x70C687;
  s.RecentChipTextColor = 0x1C1714;
  s.WaitingChipColor = 0xFFAE33;
  s.WaitingChipTextColor = 0x1C1714;
  s.LongChipColor = 0xFA847D;
  s.LongChipTextColor = 0x1C1714;
  s.PrepaidChipColor = 0xFFE27A;
  s.PrepaidChipTextColor = 0x2B1B0E;
  s.SplitChipColor = 0xBEA8E8;
  s.SplitChipTextColor = 0x1C1714;
  s.ShowAccentBar = false;
  s.SelectedFaceColor = 0xFFE58F;
  s.SelectedOccupiedHeaderColor = 0xFFE27A;
  s.SelectedHeaderTextColor = 0x1C1714;
  s.SelectedBodyTextColor = 0x1C1714;
  s.SelectedMutedTextColor = 0x5E554D;
  s.SelectedSeparatorColor = 0x2E2620;
  return s;
}

// TDateTime counts days, so the difference is multiplied by 24 and 60 to reach minutes. A
// difference of 0.0625 days, for example, is 90 minutes.
int TableCardElapsedMinutes(const std::string& orderStartedAt) {
  TDateTime started = 0;
  if (!TAppClock::TryParseTimestamp(orderStartedAt, started)) return 0;
  // NowLocal is local time, so the stamp has to be local time as well; a stamp in another zone
  // would shift the result by the offset.
  const double minutes = (NowLocal() - started) * 24.0 * 60.0;
  // A stamp read back from seconds may sit a hair off the minute.
  const double whole = std::floor(minutes + 1e-6);
  if (whole <= 0) return 0;
  // The cap keeps the cast to int in range: a stamp far in the past would otherwise give a double
  // that int cannot hold, which is undefined in C++.
  return whole > 1e9 ? 1000000000 : static_cast<int>(whole);
}

// Zero and negative values share the first text. From 60 on the minutes are split by division and
// remainder: 60 gives 1 and 0 and drops the minutes part, 135 gives 2 and 15.
std::string TableCardElapsedText(int minutes) {
  if (minutes <= 0) return UiText("방금", "Just now");
  if (minutes < 60) return UiTextFormat("%d분", "%dm", {minutes});
  const int hours = minutes / 60;
  const int rest = minutes % 60;
  if (rest == 0) return UiTextFormat("%d시간", "%dh", {hours});
  return UiTextFormat("%d시간 %d분", "%dh %dm", {hours, rest});
}

// The name is trimmed first, so a name of blanks counts as empty and leaves the table word alone.
// A guest count of zero or less adds nothing even on an occupied table.
std::string TableCardTitle(const std::string& tableName, bool occupied, int32_t guestCount) {
  const std::string word = UiText("테이블", "Table");
  const std::string name = TrimText(tableName);
  std::string title = name.empty() ? word : UiTextTableShownName(name, word);
  if (occupied && guestCount > 0) title += " · " + UiTextFormat("%d명", "%d", {guestCount});
  return title;
}

namespace {

QColor Q(TColor c) { return ToQColor(c); }

int TextHeight(const QFont& f) { return QFontMetrics(f).height(); }

}  // namespace

// Sets up a free, unlocked card at a default size; the owner is expected to assign state and
// geometry afterwards.
TAppTableCard::TAppTableCard(QWidget* parent) : TAppTouchControl(parent) {
  resize(190, 168);
  setFont(MakeUiFont(9, false));
  setCursor(Qt::PointingHandCursor);
  // Qt does not erase the widget before painting when this is set, so PaintBackground has to cover
  // the whole rectangle, corners included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends move events only while a button is held, and neither the menu
  // button's hot state nor the resize cursor would follow a free pointer.
  setMouseTracking(true);
  FStatusText = UiText("주문 항목 없음", "No order items");
  UpdateDpi();
}

// Copies the style, so later changes to the caller's struct do not reach the card until it is
// applied again.
void TAppTableCard::ApplyStyle(const TTableCardStyle& style) {
  FStyle = style;
  update();
}

// Replaces the order, lock and selection state in one call with a single repaint request. The
// table id, the pending QR flag, the hide-status flag and the menu and grip switches are not
// touched, so an owner giving the card to another table has to set those itself.
void TAppTableCard::SetTableState(const std::string& tableName, const std::string& statusText,
                                  const std::string& orderStartedAt, const std::string& itemSummary,
                                  int32_t guestCount, int64_t totalAmount, bool hasActiveOrder, bool hasPrePayment,
                                  bool hasDutchPay, bool selected, bool locked, const std::string& lockOwner) {
  FTableName = tableName;
  FStatusText = statusText;
  FOrderStartedAt = orderStartedAt;
  FItemSummary = itemSummary;
  FGuestCount = guestCount;
  FTotalAmount = totalAmount;
  FHasActiveOrder = hasActiveOrder;
  FHasPrePayment = hasPrePayment;
  FHasDutchPay = hasDutchPay;
  FSelected = selected;
  FLocked = locked;
  FLockOwnerText = TrimText(lockOwner);
  // Pointer state belongs to the table shown before; keeping it could leave a reused card drawn as
  // hovered or pressed.
  FHover = FPressed = FMenuHot = FMenuPressed = false;
  update();
}

void TAppTableCard::SetShowMenuButton(bool value) {
  if (FShowMenuButton == value) return;
  FShowMenuButton = value;
  // A hidden button gets no further hot or pressed updates, so the flags are dropped here and do
  // not reappear when the button is shown again.
  if (!value) FMenuHot = FMenuPressed = false;
  update();
}

void TAppTableCard::SetShowResizeGrip(bool value) {
  if (FShowResizeGrip == value) return;
  FShowResizeGrip = value;
  // Puts the hand cursor back at once instead of waiting for the next mouse move. The shape test
  // leaves any other cursor alone.
  if (!value && cursor().shape() == Qt::SizeFDiagCursor) setCursor(Qt::PointingHandCursor);
  update();
}

// Falls back to 96 when no usable value is reported, because a zero FDpi would collapse all the
// distances scaled by S().
void TAppTableCard::UpdateDpi() {
  const int ppi = ControlPixelsPerInch(this);
  FDpi = ppi > 0 ? ppi : 96;
}

// Scales a distance given for 96 dpi to the card's dpi: S(8) is 8 at 96 dpi, 10 at 120 and 16 at
// 192.
int TAppTableCard::S(int n) const { return CompatMulDiv(n, FDpi, 96); }

// Derived from the real height of the title font plus padding, so the band grows with the font.
// Title, menu button and both bodies take their positions from this value and must keep using the
// same one.
int TAppTableCard::HeaderHeight() const { return TextHeight(MakeUiFont(11, true, FDpi)) + S(10); }

// The hit area is a square in the bottom right corner, larger than the drawn mark so that it is
// easier to hit. At 190 by 168 and 96 dpi it spans x 164 to 189 and y 142 to 167.
bool TAppTableCard::IsInResizeGrip(int x, int y) const {
  if (!FShowResizeGrip) return false;
  const int side = S(26);
  return x >= width() - side && x < width() && y >= height() - side && y < height();
}

// Selected colours are optional: clNone keeps the normal colour, and a lock outranks selection so
// that a locked card keeps its own look.
TColor TAppTableCard::Override(TColor normal, TColor selectedOverride) const {
  return FSelected && !FLocked && selectedOverride != clNone ? selectedOverride : normal;
}

// The two-point QRect includes both corners. At width 190 and 96 dpi it runs from x 159 to 188, 30
// pixels, leaving one pixel at the top and right for the border.
QRect TAppTableCard::MenuButtonRect() const {
  return QRect(QPoint(width() - S(30) - 1, 1), QPoint(width() - 2, HeaderHeight()));
}

// The records are cleared first so that values from an earlier body cannot survive, for example
// item lines on a table that has since become free. The background has to be drawn first because
// it covers the whole card.
void TAppTableCard::paintEvent(QPaintEvent*) {
  ++FPaintCount;
  FPaintedItems.clear();
  FPaintedState.clear();
  FPaintedElapsed.clear();
  FPaintedChipColor = FPaintedChipTextColor = clNone;
  FPaintedAmountPoints = 0;
  QPainter p(this);
  PaintBackground(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  PaintTitle(p);
  PaintMenuButton(p);
  // A compact card ends after the header, so the state, item, chip and amount records stay empty.
  if (FHideStatus) return;
  if (Occupied())
    PaintOccupiedBody(p);
  else
    PaintEmptyBody(p);
}

// Builds the card back to front: face, accent bar, header band, border, grip. The order matters
// because each step overlaps the edges of the one before.
void TAppTableCard::PaintBackground(QPainter& canvas) {
  const int w = width(), h = height();
  // Below three pixels there is no room left inside a one-pixel border on both sides.
  if (w < 3 || h < 3) return;
  const TTableCardStyle& st = FStyle;
  const bool occupied = Occupied();
  TColor face;
  // First match wins. Compact selection comes before the lock, and occupied comes before pressed
  // and hover, so an occupied card's face does not react to the pointer. When SelectedFaceColor is
  // clNone, a selected free card falls through to the pressed, hover or plain face.
  if (FHideStatus && FSelected)
    face = st.CompactSelectedFaceColor;
  else if (FLocked)
    face = st.LockedFaceColor;
  else if (FSelected && st.SelectedFaceColor != clNone)
    face = st.SelectedFaceColor;
  else if (occupied && FSelected)
    face = st.OccupiedSelectedFaceColor;
  else if (occupied)
    face = st.OccupiedFaceColor;
  else if (FPressed)
    face = st.PressedFaceColor;
  else if (FHover)
    face = st.HoverFaceColor;
  else
    face = st.FaceColor;

  // The layer is given the parent's background colour, which is what shows outside the rounded
  // corners; the finished picture reaches the widget in one step at the end.
  TFaceLayer layer(w, h, Q(ParentBackgroundColor(this, 0xE2E8F0)));
  QPainter& p = layer.Painter();
  // Half the shorter side limits the radius so that opposite corners cannot overlap: a card 20
  // pixels high gets 10 instead of 16 at 96 dpi.
  const double radius = std::max(1, std::min(S(16), std::min(w, h) / 2));
  const TRoundedShape outer = BorderShape(w, h, radius, 1);
  FillRoundedShape(p, outer, Q(face));

  // Selected or locked gives a wide bar, merely occupied a narrower one, and a plain free card
  // none.
  const int accentRaw = st.ShowAccentBar ? ((FSelected || FLocked) ? S(6) : (occupied ? S(4) : 0)) : 0;
  const int accent = std::min(w - 1, accentRaw);
  if (accent > 0) {
    const TColor color = FLocked ? st.LockedAccentColor
                         : FSelected ? st.SelectedAccentColor
                         : occupied  ? st.OccupiedAccentColor
                                     : st.BorderColor;
    PaintAccentBar(p, outer, Q(color), accent);
  }

  // Same priority as the face, except that an occupied card asks Override for its selected header
  // colour, so a style that leaves it at clNone keeps the occupied header even when selected.
  const int hh = HeaderHeight();
  TColor header;
  if (FHideStatus && FSelected)
    header = st.SelectedHeaderColor;
  else if (FLocked)
    header = st.LockedHeaderColor;
  else if (occupied)
    header = Override(st.OccupiedHeaderColor, st.SelectedOccupiedHeaderColor);
  else if (FSelected)
    header = st.SelectedHeaderColor;
  else
    header = st.HeaderColor;
  {
    // Rounded at the top, square at the bottom.
    const QRectF band(1, 1, w - 2.0, std::min(h - 1, hh + 1) - 1.0);
    // The band sits one pixel inside the card, so its radius is one smaller to keep the curve
    // parallel to the outer edge.
    const double r = std::max(0.0, radius - 1);
    QPainterPath path;
    path.addRoundedRect(band, r, r);
    QPainterPath square;
    // Covers the lower half of the band, filling in its two rounded bottom corners; uniting the
    // paths fills the shape in one go, without a seam between the halves.
    square.addRect(QRectF(band.left(), band.top() + band.height() / 2, band.width(), band.height() / 2));
    p.fillPath(path.united(square), Q(header));
  }

  // Widths below 1 are raised to 1, so a style cannot remove the border. A selected card takes the
  // larger width: normal 1 and selected 3 give 3, normal 2 and selected 1 give 2.
  int b = std::max(1, st.BorderWidth);
  if (FSelected) b = std::max(b, st.SelectedBorderWidth);
  const TColor border = FLocked ? st.LockedBorderColor
                        : FSelected ? st.SelectedBorderColor
                        : occupied  ? st.OccupiedBorderColor
                                    : st.BorderColor;
  // Stroked after face, accent and header so that none of them covers the outline.
  StrokeRoundedShape(p, BorderShape(w, h, radius, b), Q(border), b);

  // Very small cards leave the mark out. It is two strokes meeting near the corner, S(8) in from
  // both edges and S(9) long.
  if (FShowResizeGrip && w >= 32 && h >= 32) {
    QPen grip(Q(FSelected ? 0x3B82F6 : 0x6B7280));
    grip.setWidth(std::max(1, S(2)));
    p.setPen(grip);
    const QPointF corner(w - S(8), h - S(8));
    p.drawLine(corner, QPointF(corner.x() - S(9), corner.y()));
    p.drawLine(corner, QPointF(corner.x(), corner.y() - S(9)));
  }
  layer.DrawOnto(canvas);
}

// The text is centred in what remains beside the menu button, so it moves left when the button is
// shown. At width 190 and 96 dpi it has x 15 to 174 without the button and 15 to 140 with it.
void TAppTableCard::PaintTitle(QPainter& p) {
  const TTableCardStyle& st = FStyle;
  const QFont font = MakeUiFont(11, true, FDpi);
  const TColor color = FLocked ? st.LockedHeaderTextColor
                       : Occupied() ? Override(st.OccupiedHeaderTextColor, st.SelectedHeaderTextColor)
                                    : Override(st.HeaderTextColor, st.SelectedHeaderTextColor);
  QRect r(QPoint(1 + S(14), 1), QPoint(width() - 2 - S(14) - (FShowMenuButton ? S(34) : 0), HeaderHeight()));
  const QString title = ToQ(TableCardTitle(FTableName, Occupied(), FGuestCount));
  // Records the full title, even when the drawn line is shortened to fit.
  FPaintedTitle = title;
  p.setFont(font);
  p.setPen(Q(color));
  DrawElidedLine(p, r, title, Qt::AlignHCenter | Qt::AlignVCenter);
}

void TAppTableCard::PaintMenuButton(QPainter& p) {
  if (!FShowMenuButton) return;
  const QRect r = MenuButtonRect();
  TColor back = clNone;
  // Pressed wins over hot, and with neither the header shows through and only the dots are drawn.
  if (FMenuPressed)
    back = DarkHeaded() ? 0x1261D2 : 0xD4E4FF;
  else if (FMenuHot)
    back = DarkHeaded() ? 0x2578E9 : 0xE0EDFF;
  if (back != clNone) FillRoundedShape(p, TRoundedShape{QRectF(r), static_cast<double>(S(4))}, Q(back));
  // The vertical ellipsis of the more icon.
  const TColor dot = DarkHeaded() ? 0xFFFFFF : 0x1F2937;
  const double cx = r.right() - S(6) - S(4);
  const double cy = r.center().y();
  // This is a radius, since addEllipse takes a centre and two radii; the floor of 1.5 keeps the
  // dots visible at a low dpi. Their centres are S(5) apart.
  const double d = std::max(1.5, S(2) * 1.0);
  for (int i = -1; i <= 1; ++i) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy + i * S(5)), d, d);
    p.fillPath(path, Q(dot));
  }
}

// Works from top to bottom: measure chips and amount, decide whether they share a row, then place
// the separator and item lines beneath. Each part starts from the bottom of the one above, so a
// change in chip height or row count moves everything after it.
void TAppTableCard::PaintOccupiedBody(QPainter& p) {
  const TTableCardStyle& st = FStyle;
  const int w = width(), h = height();
  const int hh = HeaderHeight();
  const QFont chipFont = MakeUiFont(8, true, FDpi);
  const QFontMetrics chipMetrics(chipFont);
  const int chipH = std::max(TextHeight(chipFont) + S(8), S(20));
  const int top = hh + S(6);

  struct TChip {
    QString Text;
    TColor Back;
    TColor Fore;
    int Width;
  };
  std::vector<TChip> chips;
  const int minutes = TableCardElapsedMinutes(FOrderStartedAt);
  TColor chipBack, chipFore;
  // Up to 29 minutes is recent, 30 to 59 waiting, 60 and more long. An unreadable stamp arrives as
  // 0 and therefore shows as recent.
  if (minutes >= 60) {
    chipBack = st.LongChipColor;
    chipFore = st.LongChipTextColor;
  } else if (minutes >= 30) {
    chipBack = st.WaitingChipColor;
    chipFore = st.WaitingChipTextColor;
  } else {
    chipBack = st.RecentChipColor;
    chipFore = st.RecentChipTextColor;
  }
  // A background shared by two states takes the text of the first of long,
  // waiting, recent.
  if (chipBack == st.LongChipColor)
    chipFore = st.LongChipTextColor;
  else if (chipBack == st.WaitingChipColor)
    chipFore = st.WaitingChipTextColor;
  const QString elapsed = ToQ(TableCardElapsedText(minutes));
  chips.push_back({elapsed, chipBack, chipFore, 0});
  FPaintedElapsed = elapsed;
  FPaintedChipColor = chipBack;
  FPaintedChipTextColor = chipFore;
  // These come after the elapsed chip, and the order in the vector is the order on screen, so they
  // are the ones that wrap first.
  if (FHasPrePayment)
    chips.push_back({ToQ(UiText("선결제", "Prepaid")), st.PrepaidChipColor, st.PrepaidChipTextColor, 0});
  if (FHasDutchPay)
    chips.push_back({ToQ(UiText("분할 결제", "Split payment")), st.SplitChipColor, st.SplitChipTextColor, 0});
  int textTotal = 0;
  for (TChip& c : chips) {
    // The chip is its text plus S(7) on either side. The total counts S(20) per chip because it
    // includes the S(6) gap that follows each one.
    c.Width = chipMetrics.horizontalAdvance(c.Text) + S(14);
    textTotal += chipMetrics.horizontalAdvance(c.Text) + S(20);
  }

  const QString amountText = ToQ(FormatMoney(FTotalAmount));
  const QFont amount16 = MakeUiFont(16, true, FDpi);
  const int amountH = TextHeight(amount16);
  const int amountW = QFontMetrics(amount16).horizontalAdvance(amountText);
  // Measures the amount at its full 16 points, so it shares the chips' row only if it needs no
  // shrinking. At width 190 and 96 dpi the chips with their gaps and the amount may take 158
  // pixels together.
  const bool oneRow = S(14) + textTotal + S(4) + amountW <= w - S(14);

  // Rows the chips would need when wrapped.
  std::vector<int> rowOf(chips.size(), 0);
  int rows = 1;
  if (!oneRow) {
    int x = S(14);
    for (size_t i = 0; i < chips.size(); ++i) {
      // The first test stops the leading chip of a row from wrapping, so a chip wider than the
      // card cannot leave an empty row. With 14 to 176 usable and chips of 60, 70 and 80, the
      // first two end at 150, the third would end at 236 and goes to row two.
      if (x > S(14) && x + chips[i].Width > w - S(14)) {
        ++rows;
        x = S(14);
      }
      rowOf[i] = rows - 1;
      x += chips[i].Width + S(6);
    }
    // Adds up chip rows, the gaps between them, the amount and the margins. If the card is too low
    // for that, the chips return to one row and may run past the right edge, which keeps the
    // amount inside the card.
    const bool room = h >= rows * chipH + top + (rows - 1) * S(4) + S(6) + amountH + S(12);
    if (rows < 2 || !room) {
      rows = 1;
      std::fill(rowOf.begin(), rowOf.end(), 0);
    }
  }

  QRect amountRect;
  int chipTop;
  if (oneRow) {
    // Both share one rectangle as high as the taller of the two; the chips are centred in it and
    // the amount is right-aligned over its full width.
    amountRect = QRect(QPoint(S(14), top), QPoint(w - S(14) - 1, top + std::max(chipH, amountH) - 1));
    chipTop = amountRect.top() + (amountRect.height() - chipH) / 2;
  } else {
    chipTop = top;
    const int amountTop = top + rows * chipH + (rows - 1) * S(4) + S(6);
    amountRect = QRect(S(14), amountTop, w - 2 * S(14), amountH);
  }
  {
    int x = S(14);
    int row = 0;
    for (size_t i = 0; i < chips.size(); ++i) {
      // A new row number sends x back to the left margin; within a row each chip advances it by
      // its own width and the gap.
      if (rowOf[i] != row) {
        row = rowOf[i];
        x = S(14);
      }
      const QRectF r(x, chipTop + row * (chipH + S(4)), chips[i].Width, chipH);
      PaintChip(p, r, S(10), Q(chips[i].Back), Q(chips[i].Fore), chipFont, chips[i].Text);
      x += chips[i].Width + S(6);
    }
  }

  p.setPen(Q(Override(st.AmountTextColor, st.SelectedBodyTextColor)));
  // Passes 16 and 9 points as the size limits and keeps the size it reports back, so the owner can
  // tell when a long total was drawn smaller.
  FPaintedAmountPoints =
      DrawFittedLine(p, amountRect, amountText, Qt::AlignRight | Qt::AlignVCenter, 16, 9, true, FDpi).Points;

  // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row
  // below it.
  const int amountBottom = amountRect.bottom() + 1;
  QPen sep(Q(Override(st.SeparatorColor, st.SelectedSeparatorColor)));
  sep.setWidth(1);
  p.setPen(sep);
  // The half pixel puts the one-pixel pen on pixel centres; with antialiasing on, a whole
  // coordinate would smear the line over two rows.
  p.drawLine(QPointF(S(14), amountBottom + S(8) + 0.5), QPointF(w - S(14), amountBottom + S(8) + 0.5));

  std::vector<QString> items;
  // Blank pieces are dropped, so "Tea, , Cake," gives two items. A comma inside an item's name
  // splits it as well.
  for (const std::string& piece : SplitString(FItemSummary, ',')) {
    const std::string t = TrimText(piece);
    if (!t.empty()) items.push_back(ToQ(t));
  }
  const QRect area(QPoint(S(14), amountBottom + S(14)), QPoint(w - S(14) - 1, h - S(12) - 1));
  const QFont itemFont = MakeUiFont(9, true, FDpi);
  const QFontMetrics im(itemFont);
  p.setFont(itemFont);
  if (items.empty()) {
    p.setPen(Q(Override(st.MutedTextColor, st.SelectedMutedTextColor)));
    const QString none = ToQ(UiText("주문 항목 없음", "No order items"));
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, none);
    FPaintedItems.push_back(none);
    return;
  }
  p.setPen(Q(Override(st.ItemTextColor, st.SelectedBodyTextColor)));
  const int lineH = TextHeight(itemFont) + S(2);
  // The last line needs no gap below it, hence the added S(2): a height of 49 with 17-pixel lines
  // gives 51 / 17 = 3 lines, where 49 / 17 would give 2. At least one line is drawn even when the
  // area has no height.
  const int fit = std::max(1, (area.height() + S(2)) / lineH);
  const int shown = std::min<int>(fit, static_cast<int>(items.size()));
  for (int i = 0; i < shown; ++i) {
    const QRect line(area.left(), area.top() + i * lineH, area.width(), lineH);
    const int left = static_cast<int>(items.size()) - shown;
    // Only the last visible line carries the count of hidden items. With five items and room for
    // three, left is 2 and the third line shows its own item followed by the suffix.
    if (i == shown - 1 && left > 0) {
      const QString suffix = ToQ(UiTextFormat(" 외 %d건", " +%d more", {left}));
      const int suffixW = im.horizontalAdvance(suffix);
      const int room = line.width() - suffixW;
      QString text;
      // The suffix is measured first and the item name shortened to what remains, so the count is
      // not cut off by a long name. With no room left, the name is dropped and the suffix starts
      // at the left edge.
      if (room >= 1)
        text = DrawElidedLine(p, QRect(line.left(), line.top(), room, lineH), items[static_cast<size_t>(i)],
                              Qt::AlignLeft | Qt::AlignTop);
      p.drawText(QRect(line.left() + std::max(0, room), line.top(), suffixW, lineH),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, suffix);
      FPaintedItems.push_back(text + suffix);
    } else {
      FPaintedItems.push_back(DrawElidedLine(p, line, items[static_cast<size_t>(i)], Qt::AlignLeft | Qt::AlignTop));
    }
  }
}

// Draws one line of state, plus the lock owner when there is one. A pending QR order is tested
// before the lock, so its text wins, while the owner's line still appears beneath it on a locked
// card.
void TAppTableCard::PaintEmptyBody(QPainter& p) {
  const TTableCardStyle& st = FStyle;
  const int w = width(), h = height();
  const QFont regular = MakeUiFont(10, false, FDpi);
  QFont font = regular;
  QString text;
  TColor color;
  if (FGuestQrPending) {
    text = ToQ(UiText("QR 주문 대기", "QR order waiting"));
    font = MakeUiFont(10, true, FDpi);
    color = st.NoticeTextColor;
  } else if (FLocked) {
    text = ToQ(UiText("사용 중", "In use"));
    color = st.NoticeTextColor;
  } else {
    text = ToQ(UiText("사용 가능", "Available"));
    color = Override(st.MutedTextColor, st.SelectedMutedTextColor);
  }
  FPaintedState = text;
  const QRect area(QPoint(S(14), S(14) + HeaderHeight() + S(18)), QPoint(w - S(14) - 1, h - S(18) - 1));
  p.setFont(font);
  p.setPen(Q(color));
  p.drawText(QRect(area.left(), area.top(), area.width(), TextHeight(font)),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
  if (FLocked && !FLockOwnerText.empty()) {
    const QFont small = MakeUiFont(8, false, FDpi);
    // Uses the regular font's height whichever font drew the first line, so the owner stays at the
    // same height in all states.
    const int top = area.top() + TextHeight(regular) + S(6);
    p.setFont(small);
    p.setPen(Q(Override(st.MutedTextColor, st.SelectedMutedTextColor)));
    const QString owner = DrawElidedLine(p, QRect(area.left(), top, area.width(), TextHeight(small)),
                                         ToQ(FLockOwnerText), Qt::AlignHCenter | Qt::AlignTop);
    // The owner is recorded as drawn, shortened if need be, after a line break.
    FPaintedState += QStringLiteral("\n") + owner;
  }
}

// Ends the menu button's hot and pressed states, since no further move events arrive once the
// pointer is outside.
void TAppTableCard::leaveEvent(QEvent* event) {
  TAppTouchControl::leaveEvent(event);
  FMenuHot = false;
  FMenuPressed = false;
}

// A left press on the menu button is kept apart from a press on the card, so the card is not armed
// for OnClick. It skips QWidget's handler and the event stays accepted; elsewhere that handler
// ignores it, which lets the parent see the press too.
void TAppTableCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (isEnabled() && FShowMenuButton && MenuButtonRect().contains(event->position().toPoint())) {
      FMenuPressed = true;
      FPressed = false;
    } else {
      QWidget::mousePressEvent(event);
      if (isEnabled()) FPressed = true;
    }
    update();
    return;
  }
  QWidget::mousePressEvent(event);
}

// The cursor changes only between the hand and the diagonal arrow, and the hand returns only if
// the arrow was showing. A repaint is asked for when the hot state flips, not for each move.
void TAppTableCard::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint();
  if (FShowResizeGrip && IsInResizeGrip(at.x(), at.y()))
    setCursor(Qt::SizeFDiagCursor);
  else if (cursor().shape() == Qt::SizeFDiagCursor)
    setCursor(Qt::PointingHandCursor);
  if (FShowMenuButton) {
    const bool hot = MenuButtonRect().contains(at);
    if (hot != FMenuHot) {
      FMenuHot = hot;
      update();
    }
  }
}

void TAppTableCard::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A release belongs to the menu button if the press began there or the pointer ended there.
  // OnMenuClick also needs the pointer to end there, so sliding off the button cancels it.
  if (event->button() == Qt::LeftButton && FShowMenuButton && (FMenuPressed || MenuButtonRect().contains(at))) {
    FMenuPressed = false;
    // The flag is up while the handler runs, so if the handler opens a menu with its own event
    // loop, a card click arriving in that loop is dropped.
    FSuppressNextClick = true;
    if (MenuButtonRect().contains(at) && OnMenuClick) OnMenuClick(this);
    // The card is still used after OnMenuClick returns, so the handler must not delete it.
    FMenuHot = MenuButtonRect().contains(at);
    PressedReset();
    // The click that follows this release is swallowed.
    if (FSuppressNextClick) FSuppressNextClick = false;
    return;
  }
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Saved before PressedReset clears it. The card is reset first, so an OnClick handler that
  // switches screens finds it no longer pressed.
  const bool wasPressed = FPressed;
  FHover = rect().contains(at);
  PressedReset();
  // A click needs press and release on the same card; dragging off before letting go cancels it.
  if (wasPressed && rect().contains(at) && isEnabled()) {
    if (FSuppressNextClick) {
      FSuppressNextClick = false;
    } else if (OnClick) {
      OnClick(this);
    }
  }
}

// A new parent may sit in a window on another screen, so the dpi is read again.
void TAppTableCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) UpdateDpi();
}

// A lost mouse grab means the release may never come, so the menu press is dropped here to keep
// the button from staying drawn as pressed.
bool TAppTableCard::event(QEvent* event) {
  if (event->type() == QEvent::ScreenChangeInternal) UpdateDpi();
  if (event->type() == QEvent::UngrabMouse) FMenuPressed = false;
  return TAppTouchControl::event(event);
}

void TAppTableCard::PressedReset() {
  FPressed = false;
  FMenuPressed = false;
  update();
}

}  // namespace varnel
