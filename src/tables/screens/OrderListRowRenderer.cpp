/*
 * BuildOrderListRowView turns the raw order fields into finished texts and chip colours, and
 * DrawOrderListRow paints such a view without formatting money or time itself. Drawing first picks
 * its colours from the installed theme and the selection, then lays down the card image and puts
 * chips and texts over it from left to right. The theme, the card images and the bypass switch
 * live in one static state, so a newly installed theme counts from the next draw. Nothing here
 * asks for a repaint; that is left to the caller.
 */
#include "tables/screens/OrderListRowRenderer.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "tables/OrderStatusLabels.h"
#include "ui/PaintingKit.h"
#include "ui/RoundedRectPainter.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

// Part of the item's height, not added to it: an item 90 high holds a card of 80 with 10 of list
// background below.
constexpr int kCardGap = 10;
constexpr int kChipHeight = 22;
constexpr int kChipMinWidth = 44;
// This and the next two are distances from the card's right edge. On a card 400 wide the order
// number ends at 250, the time runs from 250 to 294 and the amount from 298 to 386.
constexpr int kTimeColumnRight = 106;
constexpr int kNumberColumnRight = 150;
constexpr int kAmountColumnLeft = 102;
constexpr int kTextRightMargin = 14;

struct TRowCacheEntry {
  std::string Key;
  std::unique_ptr<QImage> Bitmap;
};

struct TRowState {
  TOrderListRowTheme Theme;
  bool Installed = false;
  std::vector<TRowCacheEntry> Cache;
  bool Bypassed = false;
  std::unique_ptr<QImage> Scratch;  // the uncached card while bypassed
};

// A function-local static, so the state is built at its first use and does not depend on the
// initialisation order of other files.
TRowState& State() {
  static TRowState state;
  return state;
}

QColor Qc(TColor c) {
  const TColor rgb = CompatColorToRGB(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// Takes edges with right and bottom exclusive, whereas QRect itself is built from a width and
// height.
QRect RectOf(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// The row's few fonts, made once: every draw would otherwise resolve them again.
const QFont& RowFont(int points, bool bold, bool strike) {
  static QFont fonts[2][2][2];
  static bool made[2][2][2] = {};
  // There are slots for 9 points and for one other size, which is 10 in this file. A third size
  // would share the second slot and get whichever font was made there first.
  const int size = points == 9 ? 0 : 1;
  QFont& f = fonts[size][bold ? 1 : 0][strike ? 1 : 0];
  if (!made[size][bold ? 1 : 0][strike ? 1 : 0]) {
    f = MakeUiFont(points, bold);
    f.setStrikeOut(strike);
    made[size][bold ? 1 : 0][strike ? 1 : 0] = true;
  }
  return f;
}

std::unique_ptr<QImage> PaintCard(int width, int height, TColor fill, TColor border, TColor accent, int accentWidth,
                                  int borderWidth, TColor background) {
  // Opaque (the list's background is painted in), so drawing it is a plain copy.
  TFaceLayer layer(width, height, Qc(background), QImage::Format_RGB32);
  QPainter& p = layer.Painter();
  const TRoundedShape shape = BorderShape(width, height, 10, borderWidth);
  FillRoundedShape(p, shape, Qc(fill));
  // The bar is measured from the card's outer edge, so the border's width is added to leave
  // accentWidth visible inside the border.
  PaintAccentBar(p, shape, Qc(accent), borderWidth + accentWidth);
  if (borderWidth > 0) {
    // Along the filled path itself: a rounded-rectangle stroke strays from it
    // by a pixel at some widths.
    QPen pen(Qc(border));
    pen.setWidthF(borderWidth);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(RoundedPath(shape));
  }
  return std::make_unique<QImage>(layer.Take());
}

// The reference points into the cache or to the scratch image, so it holds only until a later call
// empties the cache or replaces the scratch; draw with it at once.
const QImage& CardBitmap(int width, int height, TColor fill, TColor border, TColor accent, int accentWidth,
                         int borderWidth) {
  TRowState& st = State();
  const TColor background = GetOrderListRowTheme().ListBackground;
  if (st.Bypassed) {
    st.Scratch = PaintCard(width, height, fill, border, accent, accentWidth, borderWidth, background);
    return *st.Scratch;
  }
  // Every value that changes the picture must be in the key, or two different cards would share
  // one image. The separators keep 1 and 12 apart from 11 and 2.
  const std::string key = "card|" + std::to_string(width) + "|" + std::to_string(height) + "|" +
                          std::to_string(fill) + "|" + std::to_string(border) + "|" + std::to_string(accent) + "|" +
                          std::to_string(accentWidth) + "|" + std::to_string(borderWidth) + "|" +
                          std::to_string(background);
  for (const TRowCacheEntry& e : st.Cache)
    if (e.Key == key) return *e.Bitmap;
  // Emptied whole instead of evicting one: a board draws few sizes.
  if (st.Cache.size() > kOrderListRowCacheLimit - 1) st.Cache.clear();
  // With the limit of 32, the 33rd different card finds the cache full, empties it and is then the
  // only entry.
  st.Cache.push_back({key, PaintCard(width, height, fill, border, accent, accentWidth, borderWidth, background)});
  return *st.Cache.back().Bitmap;
}

// Returns the pill's width so that the caller can place what follows it.
int DrawChip(QPainter& canvas, int x, int y, const std::string& text, TColor colour, TColor overrideColour,
             const TOrderListRowTheme& theme) {
  TColor fill, textColour, border;
  MapChipColours(colour, theme.MapStatusColours, fill, textColour, border);
  // An override turns the pill into an outline: no fill, with text and border in the one colour.
  if (overrideColour != clNone) {
    fill = clNone;
    textColour = overrideColour;
    border = overrideColour;
  }
  canvas.setFont(RowFont(9, true, false));
  // Rounded up: the ellipsis test inside the pill compares the exact width.
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(canvas.font()).horizontalAdvance(Qs(text))));
  // The 16 is the 8 pixels of padding on either side. A text 20 wide would need 36 and gets the
  // minimum of 44; one 50 wide gets 66.
  const int width = std::max(kChipMinWidth, textWidth + 16);
  const TRect pill{x, y, x + width, y + kChipHeight};
  if (theme.MapStatusColours)
    PaintPillRect(canvas, pill, fill, border);
  else
    PaintPillRect(canvas, pill, colour, clNone);
  // Without mapped colours the pill was filled with the raw colour, so the text is white and the
  // override plays no part.
  canvas.setPen(Qc(theme.MapStatusColours ? textColour : clWhite));
  QRect r = RectOf(x + 8, y, x + width - 8, y + kChipHeight);
  CanvasDrawText(canvas, Qs(text), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  return width;
}

void DrawRowText(QPainter& canvas, const std::string& text, QRect r, int points, bool bold, bool strike,
                 TColor colour, unsigned flags) {
  canvas.setFont(RowFont(points, bold, strike));
  canvas.setPen(Qc(colour));
  CanvasDrawText(canvas, Qs(text), r, flags | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

TOrderListRowTheme ScoreboardOrderListRowTheme() {
  TOrderListRowTheme t;
  t.ListBackground = 0x2A2F9A;
  t.CardFill = 0x464CC4;
  t.SelectedCardFill = 0xFFF7C2;
  // The same as the fill, so an unselected card shows no outline even though a border is drawn.
  t.CardBorder = 0x464CC4;
  t.SelectedCardBorder = 0xF2E33A;
  t.SelectedAccent = 0xF2E33A;
  t.PrimaryTextColour = 0xFFFFFF;
  t.SecondaryTextColour = 0xD4D6F6;
  t.SummaryTextColour = 0xD4D6F6;
  t.CancelledTextColour = 0xD4D6F6;
  t.MapStatusColours = true;
  t.ShowAccentBar = false;
  t.SelectedPrimaryTextColour = 0x23287F;
  t.SelectedSecondaryTextColour = 0x555A9C;
  t.OutlineChannelChip = true;
  // Zero leaves the border to the row's state: 1 pixel, or 2 when selected.
  t.BorderWidth = 0;
  return t;
}

TOrderListRowTheme StorybookOrderListRowTheme() {
  TOrderListRowTheme t;
  t.ListBackground = 0xF7F4EB;
  t.CardFill = 0xFFFDF8;
  t.SelectedCardFill = 0xFFE58F;
  t.CardBorder = 0x2E2620;
  t.SelectedCardBorder = 0x2E2620;
  t.SelectedAccent = 0x2E2620;
  t.PrimaryTextColour = 0x1C1714;
  t.SecondaryTextColour = 0x5E554D;
  t.SummaryTextColour = 0x5E554D;
  t.CancelledTextColour = 0x5E554D;
  t.MapStatusColours = true;
  t.ShowAccentBar = false;
  t.SelectedPrimaryTextColour = 0x1C1714;
  t.SelectedSecondaryTextColour = 0x5E554D;
  t.OutlineChannelChip = true;
  // Applies to both states, so selecting a card does not shift its contents.
  t.BorderWidth = 2;
  return t;
}

TOrderListRowView BuildOrderListRowView(const TOrderListRowSource& source) {
  TOrderListRowView v;
  const TOrderStatusLabel status = OrderStatusText(source.OrderStatus, source.OrderType);
  v.StatusText = status.Text;
  v.StatusColour = status.Colour;
  const TOrderStatusLabel channel = SalesChannelText(source.SalesChannel);
  v.ChannelText = channel.Text;
  v.ChannelColour = channel.Colour;
  v.OrderNoText = FormatBoardOrderNo(source.DisplayId);
  v.TimeText = OrderTimeText(source.OrderTime);
  v.AmountText = FormatMoney(source.TotalAmount);
  // This cut is by characters; drawing may shorten the text again to fit the card's width.
  v.SummaryText = TruncateText(source.ItemSummary, kOrderListRowSummaryChars);
  v.Cancelled = IsCancelledOrderStatus(source.OrderStatus);
  return v;
}

void DrawOrderListRow(QPainter& canvas, const QRect& itemRect, bool selected, const TOrderListRowView& view) {
  const TOrderListRowTheme theme = GetOrderListRowTheme();
  // The whole item is filled, not just the card, because the card image does not cover the gap
  // below it.
  canvas.fillRect(itemRect, Qc(theme.ListBackground));
  const QRect card(itemRect.left(), itemRect.top(), itemRect.width(), itemRect.height() - kCardGap);
  if (card.width() <= 0 || card.height() <= 0) return;
  // Computed from the width because QRect::right() is one pixel less than left plus width.
  const int cardRight = card.left() + card.width();
  const int cardBottom = card.top() + card.height();

  TColor fill, border, accent;
  int accentWidth, borderWidth;
  if (selected) {
    fill = theme.SelectedCardFill;
    border = theme.SelectedCardBorder;
    accent = theme.SelectedAccent;
    accentWidth = 7;
    borderWidth = 2;
  } else {
    fill = theme.CardFill;
    border = theme.CardBorder;
    accent = view.StatusColour;
    accentWidth = 5;
    borderWidth = 1;
    // The accent follows the colour the status chip is drawn in. The grey status maps to no fill,
    // so its text colour is used instead.
    if (theme.MapStatusColours) {
      TColor mappedFill, mappedText, mappedBorder;
      MapChipColours(view.StatusColour, true, mappedFill, mappedText, mappedBorder);
      accent = mappedFill == clNone ? mappedText : mappedFill;
    }
  }
  if (theme.BorderWidth >= 1) borderWidth = theme.BorderWidth;
  // A strip as wide as the border is still painted as the bar, so it takes the border's colour and
  // disappears into it.
  if (!theme.ShowAccentBar) {
    accentWidth = 0;
    accent = border;
  }

  TColor primary = theme.PrimaryTextColour;
  TColor secondary = theme.SecondaryTextColour;
  TColor cancelled = theme.CancelledTextColour;
  TColor summary = theme.SummaryTextColour;
  if (selected) {
    if (theme.SelectedPrimaryTextColour != clNone) primary = theme.SelectedPrimaryTextColour;
    if (theme.SelectedSecondaryTextColour != clNone) {
      secondary = theme.SelectedSecondaryTextColour;
      cancelled = theme.SelectedSecondaryTextColour;
      summary = theme.SelectedSecondaryTextColour;
    }
  }

  TColor statusOverride = clNone;
  // A status without a mapped fill is drawn as an outline. It takes the secondary text colour,
  // which follows the selection, instead of the fixed mapped one.
  if (theme.MapStatusColours) {
    TColor mappedFill, mappedText, mappedBorder;
    MapChipColours(view.StatusColour, true, mappedFill, mappedText, mappedBorder);
    if (mappedFill == clNone) statusOverride = secondary;
  }
  const TColor channelOverride = theme.OutlineChannelChip ? secondary : clNone;

  canvas.drawImage(card.topLeft(), CardBitmap(card.width(), card.height(), fill, border, accent, accentWidth,
                                              borderWidth));

  // In the default theme the contents start 18 pixels in (1 + 5 + 12), and 21 when selected (2 + 7
  // + 12).
  const int firstX = card.left() + borderWidth + accentWidth + 12;
  int x = firstX;
  const int y = card.top() + 12;
  x += DrawChip(canvas, x, y, view.StatusText, view.StatusColour, statusOverride, theme) + 6;
  x += DrawChip(canvas, x, y, view.ChannelText, view.ChannelColour, channelOverride, theme) + 10;

  const TColor numberColour = view.Cancelled ? cancelled : primary;
  // The number gets only the width the two chips leave, and is the text on this line that is cut
  // when they are long.
  DrawRowText(canvas, view.OrderNoText, RectOf(x, y, cardRight - kNumberColumnRight, y + kChipHeight), 10, true,
              false, numberColour, DT_LEFT | DT_END_ELLIPSIS);
  DrawRowText(canvas, view.TimeText,
              RectOf(cardRight - kNumberColumnRight, y, cardRight - kTimeColumnRight, y + kChipHeight), 9, true,
              false, secondary, DT_RIGHT);
  // The amount is made smaller before it is ended with "…".
  canvas.setPen(Qc(numberColour));
  DrawFittedLine(canvas, RectOf(cardRight - kAmountColumnLeft, y, cardRight - kTextRightMargin, y + kChipHeight),
                 Qs(view.AmountText), Qt::AlignRight | Qt::AlignVCenter, RowFont(9, true, view.Cancelled), 7);
  DrawRowText(canvas, view.SummaryText, RectOf(firstX, y + 32, cardRight - kTextRightMargin, cardBottom - 10), 10,
              false, view.Cancelled, view.Cancelled ? cancelled : summary, DT_LEFT | DT_END_ELLIPSIS);
}

// Returns a copy, so a caller's changes to it have no effect until they go through
// SetOrderListRowTheme.
TOrderListRowTheme GetOrderListRowTheme() {
  const TRowState& st = State();
  return st.Installed ? st.Theme : TOrderListRowTheme();
}

void SetOrderListRowTheme(const TOrderListRowTheme& theme) {
  TRowState& st = State();
  st.Theme = theme;
  st.Installed = true;
  // The cache key already tells colours apart; emptying drops images that the old theme's cards
  // would otherwise leave behind.
  st.Cache.clear();
}

void ResetOrderListRowTheme() {
  TRowState& st = State();
  st.Theme = TOrderListRowTheme();
  st.Installed = false;
  st.Cache.clear();
}

// The three outputs are always set. When disabled, and for a colour the switch does not list, they
// are the raw colour with white text and no border.
void MapChipColours(TColor colour, bool enabled, TColor& fill, TColor& textColour, TColor& border) {
  fill = colour;
  textColour = clWhite;
  border = clNone;
  if (!enabled) return;
  switch (colour) {
    case kOrderStatusRed: fill = 0xD63A30; break;
    case kOrderStatusAmber: fill = 0xFFA630; textColour = 0x23287F; break;
    case kOrderStatusBlue: fill = 0x2BB3C0; textColour = 0x23287F; break;
    case kOrderStatusGreen: fill = 0x7ED321; textColour = 0x23287F; break;
    case kOrderStatusGrey:
      fill = clNone;
      textColour = 0xD4D6F6;
      border = 0xD4D6F6;
      break;
    default: break;
  }
}

// Counts code points, not bytes, so a Korean letter is never split. With a limit of 5 "abcdefgh"
// becomes "abcd…"; with 3 it becomes "abc", and a negative limit gives an empty text.
std::string TruncateText(const std::string& text, int maxChars) {
  if (maxChars < 0) maxChars = 0;
  const size_t limit = static_cast<size_t>(maxChars);
  if (Utf8CodePointCount(text) <= limit) return text;
  if (maxChars > 3) return std::string(Utf8FirstCodePoints(text, limit - 1)) + "\xE2\x80\xA6";
  return std::string(Utf8FirstCodePoints(text, limit));
}

int OrderListRowCacheCount() { return static_cast<int>(State().Cache.size()); }

void ClearOrderListRowCache() { State().Cache.clear(); }

// The cached images stay while bypassed and are used again once the switch is turned off.
void SetOrderListRowCacheBypassed(bool bypassed) { State().Bypassed = bypassed; }

}  // namespace varnel
