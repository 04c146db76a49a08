/*
 * Paints logo, caption and badge in one pass, measuring the badge first because its width decides
 * where the other two are centred. The logo image is kept between paints and rebuilt when its key
 * changes. Each paint also records the rectangles that the getters report.
 */
#include "ui/AppSocialButton.h"

#include <QPainter>

#include <algorithm>

#include "ui/FontPoints.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

TAppSocialButton::TAppSocialButton(QWidget* parent) : TAppTileButton(parent) { SetCornerRadius(8); }

TAppSocialButton::~TAppSocialButton() = default;

void TAppSocialButton::SetProvider(uint8_t value) {
  FProvider = value;
  // An empty key matches no built key, so the next paint makes a new logo.
  FLogoKey.clear();
  update();
}

const QImage& TAppSocialButton::Logo(int size, TColor background) {
  // The background is part of the key because the logo is built for it, so a changed fill colour,
  // such as on hover, rebuilds the image. Only the last one is kept.
  const QString key = QString("%1/%2/%3").arg(FProvider).arg(size).arg(CompatColorToRGB(background));
  if (FLogo.isNull() || key != FLogoKey) {
    FLogo = SocialLogoBitmap(FProvider == kProviderGoogle, size, background);
    FLogoKey = key;
  }
  return FLogo;
}

void TAppSocialButton::PaintContent(QPainter& canvas) {
  const int w = width(), h = height();
  const TColor bg = GetFillColor();
  const int logoSize = Scale(18);
  const int gap = Scale(8);
  int rightLimit = w - Scale(10);

  const bool badge = !FBadgeText.isEmpty();
  QFont badgeFont = FontWithPointSize(font(), 8);
  badgeFont.setBold(true);
  const int bh = Scale(20);
  int bw = 0;
  if (badge) {
    bw = MeasureTextWidth(&badgeFont, FBadgeText) + Scale(16);
    rightLimit = w - Scale(10) - bw;
  }

  canvas.setBrush(Qt::NoBrush);
  const QFont f = font();
  const int tw = MeasureTextWidth(&f, Caption());
  const int total = logoSize + gap + tw;
  // Without a badge, a group of 120 in a button 300 wide starts at 90. A badge 60 wide leaves
  // rightLimit at 230, and the group starts at (230 - 8 - 120) / 2 = 51 (unscaled numbers).
  const int x = badge ? std::max(Scale(12), (rightLimit - Scale(8) - total) / 2)
                      : std::max(Scale(12), (w - total) / 2);

  FLogoRect = QRect(x, (h - logoSize) / 2, logoSize, logoSize);
  canvas.drawImage(FLogoRect.topLeft(), Logo(logoSize, bg));

  const int textLeft = x + logoSize + gap;
  const int textRight = badge ? std::max(textLeft, rightLimit - Scale(8)) : w - Scale(10);
  FCaptionRect = QRect(textLeft, 0, std::max(0, textRight - textLeft), h);
  canvas.setFont(f);
  canvas.setPen(ToQColor(GetTextColor()));
  QRect captionBox = FCaptionRect;
  CanvasDrawText(canvas, Caption(), captionBox, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);

  // Cleared first, so that BadgeRect is empty after a paint without a badge.
  FBadgeRect = QRect();
  if (!badge) return;
  const int top = (h - bh) / 2;
  FBadgeRect = QRect(rightLimit, top, bw, bh);
  PaintPillBadge(canvas, FBadgeRect, ToQColor(FAccentColor), ToQColor(bg), badgeFont, Qt::white, FBadgeText);
}

}  // namespace varnel
