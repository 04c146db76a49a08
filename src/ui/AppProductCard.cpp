#include "ui/AppProductCard.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "core/MenuItemStyle.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/AppMenuPresetAssets.h"
#include "ui/PaintingKit.h"
#include "ui/RoundedRectPainter.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

QRect BoxOf(int left, int top, int right, int bottom) {
  return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

}  // namespace

void DefaultProductCardStyle(TAppProductCardStyle& style) { style = TAppProductCardStyle{}; }

std::vector<QString> WrapMenuName(const QFont& font, const QString& text, int maxWidth, int lineLimit) {
  const QFontMetrics fm(font);
  auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= maxWidth; };
  std::vector<QString> lines;
  QString current;
  for (const QString& word : text.trimmed().split(QChar(' '), Qt::SkipEmptyParts)) {
    const QString joined = current.isEmpty() ? word : current + QChar(' ') + word;
    if (fits(joined)) {
      current = joined;
      continue;
    }
    if (!current.isEmpty()) lines.push_back(current);
    current.clear();
    if (fits(word)) {
      current = word;
      continue;
    }
    // Wider than a line: broken between characters, never inside one.
    QString piece;
    for (char32_t cp : word.toUcs4()) {
      const QString ch = QString::fromUcs4(&cp, 1);
      if (!piece.isEmpty() && !fits(piece + ch)) {
        lines.push_back(piece);
        piece.clear();
      }
      piece += ch;
    }
    current = piece;
  }
  if (!current.isEmpty()) lines.push_back(current);

  if (static_cast<int>(lines.size()) > lineLimit) {
    lines.resize(static_cast<size_t>(std::max(0, lineLimit)));
    if (lineLimit > 0) {
      QList<uint> cps = lines.back().toUcs4();
      auto textOf = [&] { return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size()); };
      while (!cps.isEmpty() && !fits(textOf() + kEllipsis)) cps.removeLast();
      lines.back() = textOf() + kEllipsis;
    }
  }
  return lines;
}

TAppProductCard::TAppProductCard(QWidget* parent) : TAppTouchControl(parent) {
  resize(130, 200);
  setFont(MakeUiFont(10, false));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  DefaultProductCardStyle(FStyle);
  FPixelsPerInch = ControlPixelsPerInch(this);
}

void TAppProductCard::ApplyStyle(const TAppProductCardStyle& style) {
  FStyle = style;
  update();
}

int TAppProductCard::Scale(int value) const { return CompatMulDiv(value, FPixelsPerInch, 96); }
int TAppProductCard::ScaleH(int value) const { return CompatMulDiv(value, height(), 200); }

bool TAppProductCard::HasButtonColor(TColor& c) const { return TryParseHexColor(FButtonColorHex, c); }

TColor TAppProductCard::CardFillColor() const {
  if (FSoldOut) return FStyle.SoldOutFillColor;
  TColor c = clWhite;
  if (HasButtonColor(c)) {
    if (FPressed) return LightenColor(c, -24);
    if (FHover) return LightenColor(c, -10);
    return c;
  }
  if (FPressed) return FStyle.PressedColor;
  if (FHover) return FStyle.HoverColor;
  return FStyle.BaseColor;
}

TColor TAppProductCard::OutlineColor() const {
  return FHover || FPressed ? FStyle.HoverBorderColor : FStyle.BorderColor;
}

TColor TAppProductCard::PictureAreaColor() const {
  if (FSoldOut) return FStyle.SoldOutImageColor;
  TColor c = clWhite;
  if (HasButtonColor(c)) return LightenColor(c, -8);
  return FStyle.ImageAreaColor;
}

TColor TAppProductCard::NameColor() const {
  if (FSoldOut) return FStyle.SoldOutTextColor;
  TColor c = clWhite;
  if (TryParseHexColor(FFontColorHex, c)) return c;
  return FStyle.TextColor;
}

TColor TAppProductCard::PriceTextColor() const {
  if (FSoldOut) return FStyle.SoldOutTextColor;
  if (FStyle.PriceColor != clDefault && NormalizeHexColor(FButtonColorHex).empty() &&
      NormalizeHexColor(FFontColorHex).empty())
    return FStyle.PriceColor;
  return ResolveMenuTextColor(FButtonColorHex, FFontColorHex);
}

QRect TAppProductCard::PictureArea() const { return BoxOf(Scale(12), ScaleH(10), width() - Scale(12), ScaleH(76)); }

QRect TAppProductCard::PictureSquare() const {
  const QRect a = PictureArea();
  const int s = std::min(a.width() - 8, a.height() - 8);
  if (s <= 0) return QRect();
  return QRect(a.left() + (a.width() - s) / 2, a.top() + (a.height() - s) / 2, s, s);
}

QRect TAppProductCard::NameBox() const {
  const int top = FShowImage ? ScaleH(82) : ScaleH(16);
  return BoxOf(Scale(12), top, width() - Scale(12), ScaleH(164));
}

QRect TAppProductCard::PriceBox() const { return BoxOf(Scale(12), ScaleH(164), width() - Scale(12), ScaleH(190)); }

QRect TAppProductCard::BadgeBox() const {
  const int w = std::min(width() - Scale(16), Scale(96));
  const int h = Scale(30);
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QFont TAppProductCard::NameFont() const { return MakeUiFont(Scale(10), true); }
QFont TAppProductCard::PriceFont() const { return MakeUiFont(Scale(11), true); }

std::vector<QString> TAppProductCard::NameLines() const {
  const QRect n = NameBox();
  const QFont f = NameFont();
  const int lh = std::max(1, QFontMetrics(f).height());
  return WrapMenuName(f, FMenuName, n.width(), std::max(1, n.height() / lh));
}

QString TAppProductCard::PriceText() const { return ToQ(FormatMoney(FPrice)); }

std::string TAppProductCard::ResolvePicturePath() const {
  if (!TrimText(FImageCustomFile).empty() && TAppMenuCustomImages::GetPicture(FImageCustomFile)) {
    std::string path = TAppMenuCustomImages::GetImagePath(FImageCustomFile);
    if (!path.empty()) return path;
  }
  return TAppMenuPresetAssets::GetPresetImagePath(FImagePresetKey);
}

void TAppProductCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  const TColor fill = CardFillColor();
  const TColor outline = OutlineColor();

  // 1. Background.
  TColor outer = parentWidget() ? CompatColorToRGB(ParentBackgroundColor(this, clWhite)) : clWhite;
  if (IsReservedColor(outer)) outer = clWhite;
  p.fillRect(rect(), ToQColor(outer));
  const int bw = Scale(std::max(1, FStyle.BorderWidth));
  const int corner = Scale(FStyle.CornerSize);
  if (bw > 1) {
    PaintRoundedRect(p, TRect{0, 0, w, h}, corner, outline, outline);
    const int in = bw - 1;
    PaintRoundedRect(p, TRect{in, in, w - in, h - in}, std::max(2, corner - 2 * in), fill, outline);
  } else {
    PaintRoundedRect(p, TRect{0, 0, w, h}, corner, fill, outline);
  }

  // 2. Picture area.
  if (FShowImage) {
    const QRect a = PictureArea();
    PaintRoundedRect(p, ToTRect(a), Scale(8), PictureAreaColor(), clNone);
    const QRect s = PictureSquare();
    bool drawn = false;
    if (!s.isEmpty()) {
      const std::string path = ResolvePicturePath();
      drawn = !path.empty() && TAppMenuImageScaler::DrawImage(p, path, s, false);
    }
    if (!drawn) {
      p.setBrush(Qt::NoBrush);
      p.setFont(MakeUiFont(Scale(8), true));
      p.setPen(ToQColor(FStyle.PlaceholderTextColor));
      QRect box = a;
      CanvasDrawText(p, QStringLiteral("MENU"), box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }

  // 3. Name.
  const QRect n = NameBox();
  const QFont nameFont = NameFont();
  const int lh = std::max(1, QFontMetrics(nameFont).height());
  p.setBrush(Qt::NoBrush);
  p.setFont(nameFont);
  p.setPen(ToQColor(NameColor()));
  int y = n.top();
  for (const QString& line : NameLines()) {
    QRect box(n.left(), y, n.width(), lh);
    CanvasDrawText(p, line, box, DT_CENTER | DT_SINGLELINE);
    y += lh;
  }

  // 4. Price, without a currency suffix: made smaller, then ended with "…",
  // where it is wider than the card (centred and clipped it would lose its first digits).
  p.setPen(ToQColor(PriceTextColor()));
  DrawFittedLine(p, PriceBox(), PriceText(), Qt::AlignHCenter | Qt::AlignVCenter, PriceFont(), Scale(7));

  // 5. Sold-out pill, the same text in every language.
  if (FSoldOut) {
    const QRect b = BadgeBox();
    if (b.width() > 0 && b.height() > 0) {
      QColor c = ToQColor(CompatColorToRGB(FStyle.SoldOutBadgeColor));
      c.setAlpha(179);
      PaintPillBadge(p, b, c, Qt::transparent, MakeUiFont(Scale(10), true), Qt::white, QStringLiteral("SOLD OUT"));
    }
  }
}

void TAppProductCard::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (isEnabled() && event->button() == Qt::LeftButton) {
    FPressed = true;
    update();
  }
}

void TAppProductCard::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const bool inside = rect().contains(event->position().toPoint());
  const bool clicks = FPressed && inside && isEnabled();
  FHover = inside;
  FPressed = false;
  update();
  // After the release has been handled, as a click of the toolkit is.
  if (clicks)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (OnClick) OnClick(this);
          emit Clicked();
        },
        Qt::QueuedConnection);
}

bool TAppProductCard::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) FPixelsPerInch = ControlPixelsPerInch(this);
  return TAppTouchControl::event(event);
}

}  // namespace varnel
