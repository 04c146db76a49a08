/*
 * Adds the menu entry's two layouts to the base button: a row with the icon at the left, and a
 * compact tile. The base paints the background and the accent bar goes over it, while PaintContent
 * places icon and texts. CompactTileHeight repeats the vertical distances PaintContent uses for
 * the tile, so a change to one needs the same change in the other.
 */
#include "ui/AppSidebarItem.h"

#include <QPainter>

#include <algorithm>

#include "ui/FontPoints.h"
#include "ui/RoundedRectPainter.h"
#include "ui/TextHelpers.h"

namespace varnel {

TAppSidebarItem::TAppSidebarItem(QWidget* parent) : TAppBaseButton(parent) {
  resize(width(), 64);
  SetCornerRadius(8);
  setFont(MakeUiFont(11, false));
  SetBaseColor(0xFFFFFF);
  SetBorderColor(0xFFFFFF);
  SetTextColor(0x1F2937);
  SetIconSpacing(12);
}

void TAppSidebarItem::SetNormalColor(TColor value) {
  // The early return is harmless to the base colour, because the constructor sets it to the same
  // white that FNormalColor starts with.
  if (FNormalColor == value) return;
  FNormalColor = value;
  SetBaseColor(value);
  update();
}

QFont TAppSidebarItem::TitleFont() const {
  QFont f = font();
  f.setBold(true);
  return f;
}

QFont TAppSidebarItem::DescriptionFont() const {
  // Two points below the item's font but not under 8: 11 gives 9, while 10 and 9 both give 8.
  const int pt = FontPointSize(font());
  QFont f = FontWithPointSize(font(), pt >= 10 ? pt - 2 : 8);
  f.setBold(false);
  return f;
}

QFont TAppSidebarItem::CompactFont() const {
  // One point below the item's font, at least 9: 11 gives 10, 10 gives 9.
  const int pt = FontPointSize(font());
  QFont f = FontWithPointSize(font(), pt >= 10 ? pt - 1 : 9);
  f.setBold(true);
  return f;
}

// Unscaled example: a 24-pixel icon over a caption that wraps to a height of 30 needs 10 + 24 + 4
// + 30 + 8 = 76.
int TAppSidebarItem::CompactTileHeight(int width) const {
  int h = HasIcon() ? Scale(10) + Scale(Images()->Width()) + Scale(4) : Scale(8);
  const QFont f = CompactFont();
  h += MeasureWrappedTextHeight(&f, Caption(), width - 2 * Scale(6), 0);
  return h + Scale(8);
}

TColor TAppSidebarItem::GetFillColor() const {
  // Active wins over hover, so an active entry does not change under the mouse; a disabled one
  // shows no hover either.
  if (FActive) return FActiveColor;
  if (isEnabled() && IsHover()) return FHoverFillColor;
  return FNormalColor;
}

void TAppSidebarItem::PaintBackground(QPainter& canvas) {
  TAppBaseButton::PaintBackground(canvas);
  if (!FActive) return;
  // TRect takes edges, not sizes: the bar is 4 wide and ends 4 short of the top and bottom, all
  // scaled.
  const TRect bar{0, Scale(4), Scale(4), height() - Scale(4)};
  PaintRoundedRectRadius(canvas, bar, Scale(4), FAccentColor, clNone);
}

void TAppSidebarItem::DrawListIcon(QPainter& canvas, int x, int y, int size) {
  Images()->Draw(canvas, x, y, ImageIndex(), isEnabled(), size);
}

void TAppSidebarItem::PaintContent(QPainter& canvas) {
  const int w = width(), h = height();
  canvas.setBrush(Qt::NoBrush);
  if (FCompactTile) {
    QRect box;
    if (HasIcon()) {
      const int ih = Scale(Images()->Width());
      DrawListIcon(canvas, std::max(0, (w - ih) / 2), Scale(10), ih);
      const int top = Scale(10) + ih + Scale(4);
      // QRect takes a height, hence the subtraction of top. In a tile 76 high with a 24-pixel icon
      // the box starts at 38 and is 34 high, enough for a caption of 30.
      box = QRect(Scale(6), top, w - 2 * Scale(6), h - Scale(4) - top);
    } else {
      box = QRect(Scale(6), Scale(8), w - 2 * Scale(6), h - Scale(6) - Scale(8));
    }
    canvas.setFont(CompactFont());
    canvas.setPen(ToQColor(TitleColor()));
    CanvasDrawText(canvas, Caption(), box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    return;
  }
  int x = Scale(16);
  if (HasIcon()) {
    const int iw = Scale(Images()->Width());
    DrawListIcon(canvas, Scale(16), std::max(0, (h - iw) / 2), iw);
    x = Scale(16) + iw + Scale(12);
  }
  const unsigned flags = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  const int right = w - Scale(16);
  // The title spans 12 to 30 and the description 32 to 50, counted from the top. Subtracting
  // scaled edges, instead of scaling 18, keeps the lower edge exactly at Scale(30) despite
  // rounding.
  QRect title(x, Scale(12), std::max(0, right - x), Scale(30) - Scale(12));
  canvas.setFont(TitleFont());
  canvas.setPen(ToQColor(TitleColor()));
  CanvasDrawText(canvas, Caption(), title, flags);
  if (FDescription.isEmpty()) return;
  QRect desc(x, Scale(32), std::max(0, right - x), Scale(50) - Scale(32));
  canvas.setFont(DescriptionFont());
  canvas.setPen(ToQColor(FDescriptionColor));
  CanvasDrawText(canvas, FDescription, desc, flags);
}

}  // namespace varnel
