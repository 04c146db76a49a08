#include "ui/AppCategoryButton.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/FontPoints.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kMinCaptionPoints = 8;

QString Cps(const std::vector<char32_t>& cps, size_t from, size_t count) {
  if (from >= cps.size()) return QString();
  count = std::min(count, cps.size() - from);
  return QString::fromUcs4(cps.data() + from, static_cast<qsizetype>(count));
}

bool IsBlankCp(char32_t c) { return c <= 32; }

}  // namespace

TCaptionLines WrapCaptionTwoLines(const QFont& font, const QString& text, int maxWidth) {
  TCaptionLines out;
  if (text.isEmpty() || maxWidth <= 0) return out;
  const QFontMetrics fm(font);
  auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= maxWidth; };
  if (fits(text)) {
    out.Count = 1;
    out.First = text;
    return out;
  }
  const QList<uint> ucs = text.toUcs4();
  const std::vector<char32_t> cps(ucs.begin(), ucs.end());
  const size_t n = cps.size();

  size_t fitted = 0;
  while (fitted < n && fits(Cps(cps, 0, fitted + 1))) ++fitted;
  size_t lastSpace = std::string::npos;
  for (size_t i = 0; i < fitted; ++i)
    if (cps[i] == U' ') lastSpace = i;

  size_t restFrom;
  if (lastSpace != std::string::npos && lastSpace >= 1) {
    size_t end = lastSpace;
    while (end > 0 && IsBlankCp(cps[end - 1])) --end;
    out.First = Cps(cps, 0, end);
    restFrom = lastSpace + 1;
  } else {
    size_t consumed = fitted;
    if (consumed == 0) consumed = 1;  // the first character alone is too wide
    out.First = Cps(cps, 0, consumed);
    if (consumed >= n) {
      out.Count = 1;
      return out;
    }
    restFrom = consumed;
  }
  while (restFrom < n && IsBlankCp(cps[restFrom])) ++restFrom;
  const std::vector<char32_t> rest(cps.begin() + static_cast<std::ptrdiff_t>(restFrom), cps.end());

  size_t second = 0;
  while (second < rest.size() && fits(Cps(rest, 0, second + 1))) ++second;
  if (second < rest.size()) {
    // The rest does not fit: the second line ends in "..." inside the width.
    const QString dots = QStringLiteral("...");
    while (second > 0 && !fits(Cps(rest, 0, second) + dots)) --second;
    if (second > 0) {
      out.Second = Cps(rest, 0, second) + dots;
    } else {
      QString d = dots;
      while (!fits(d) && d.size() > 1) d.chop(1);
      out.Second = d;
    }
  } else {
    out.Second = Cps(rest, 0, second);
  }
  out.Count = out.Second.isEmpty() ? 1 : 2;
  return out;
}

TAppCategoryButton::TAppCategoryButton(QWidget* parent) : TAppTileButton(parent) {
  resize(width(), 44);
  SetCornerRadius(8);
  SetBaseColor(0xFFFFFF);
  SetHoverColor(0xF9F9FB);
  SetPressedColor(0xE5E7EB);
  SetBorderColor(clNone);
  SetTextColor(0x1F2937);
  ApplyGlow();
}

void TAppCategoryButton::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  ApplyGlow();
  update();
}

void TAppCategoryButton::SetActiveShadow(bool value) {
  if (FActiveShadow == value) return;
  FActiveShadow = value;
  ApplyGlow();
  update();
}

void TAppCategoryButton::ApplyGlow() {
  if (FActive && FActiveShadow) {
    SetShadow(true);
    SetShadowColor(0x3B82F6);
    SetShadowOffset(3);
    SetShadowAlpha(76);
  } else {
    SetShadow(false);
  }
}

int TAppCategoryButton::MeasureCaptionWidth(int minWidth, int padding) const {
  return PreferredWidth(minWidth, padding);
}

void TAppCategoryButton::FitWidth(int minWidth, int padding) { resize(MeasureCaptionWidth(minWidth, padding), height()); }

TColor TAppCategoryButton::GetFillColor() const {
  if (!isEnabled()) return TAppBaseButton::GetFillColor();
  if (FActive) return FActiveColor;
  return TAppBaseButton::GetFillColor();
}

TColor TAppCategoryButton::GetTextColor() const {
  if (!isEnabled()) return DisabledLook().Text;
  return FActive ? FActiveTextColor : FNormalTextColor;
}

void TAppCategoryButton::PaintBackground(QPainter& canvas) {
  TAppBaseButton::PaintBackground(canvas);
  if (FIndicatorHeight <= 0) return;
  const TColor colour = FActive ? FActiveIndicatorColor : FIndicatorColor;
  if (IsReservedColor(colour)) return;
  const int w = width(), h = height();
  const int inset = std::min(w / 4, Scale(CornerRadius()));
  const int top = h - Scale(FIndicatorHeight);
  canvas.fillRect(QRect(inset, top, std::max(0, w - 2 * inset), h - top), ToQColor(colour));
}

QRect TAppCategoryButton::ContentRect() const {
  return QRect(Scale(12), Scale(6), width() - 2 * Scale(12), height() - 2 * Scale(6));
}

int TAppCategoryButton::IconExtent(int& gap) const {
  gap = 0;
  if (!HasIcon()) return 0;
  gap = Scale(IconSpacing());
  return Scale(Images()->Width());
}

TAppCategoryButton::TCaptionFit TAppCategoryButton::FitCaption() const {
  const QRect r = ContentRect();
  int gap = 0;
  const int iw = IconExtent(gap);
  const int availH = std::max(0, r.height());
  const int availW = std::max(0, r.width() - iw - gap);
  TCaptionFit fit;
  auto attempt = [&](int pt) {
    const QFont f = FontWithPointSize(font(), pt);
    fit.PointSize = pt;
    fit.Lines = WrapCaptionTwoLines(f, Caption(), availW);
    fit.LineHeight = std::max(1, QFontMetrics(f).height());
    return fit.Lines.Count == 1 ? fit.LineHeight : 2 * fit.LineHeight;
  };
  int size = FontPointSize(font());
  for (;;) {
    const int block = attempt(size);
    if (fit.Lines.Count >= 1 && block <= availH) break;
    --size;
    if (size < kMinCaptionPoints) break;
  }
  if (size < kMinCaptionPoints || fit.PointSize < kMinCaptionPoints) attempt(kMinCaptionPoints);
  return fit;
}

void TAppCategoryButton::PaintContent(QPainter& canvas) {
  const QRect r = ContentRect();
  int gap = 0;
  const int iw = IconExtent(gap);
  const TCaptionFit fit = FitCaption();
  if (fit.Lines.Count == 0 && iw == 0) return;

  const QFont f = FontWithPointSize(font(), fit.PointSize);
  canvas.setBrush(Qt::NoBrush);
  canvas.setFont(f);
  const QFontMetrics fm(f);
  int textW = 0;
  if (fit.Lines.Count >= 1) textW = fm.horizontalAdvance(fit.Lines.First);
  if (fit.Lines.Count >= 2) textW = std::max(textW, fm.horizontalAdvance(fit.Lines.Second));
  const int group = iw + gap + textW;
  const int x0 = std::max(0, (r.width() - group) / 2);
  if (iw > 0)
    DrawIcon(canvas, r.left() + x0 + Scale(ImageOffsetX()),
             r.top() + std::max(0, (r.height() - iw) / 2) + Scale(ImageOffsetY()), iw);
  if (fit.Lines.Count == 0) return;

  const int lh = fit.LineHeight;
  const int block = fit.Lines.Count == 1 ? lh : 2 * lh;
  const int left = r.left() + x0 + iw + gap;
  const int top = r.top() + std::max(0, (std::max(0, r.height()) - block) / 2);
  const unsigned flags = DT_LEFT | DT_SINGLELINE | DT_VCENTER;
  canvas.setPen(ToQColor(GetTextColor()));
  QRect line1(left, top, std::max(0, r.right() + 1 - left), lh);
  CanvasDrawText(canvas, fit.Lines.First, line1, flags);
  if (fit.Lines.Count >= 2) {
    QRect line2(left, top + lh, std::max(0, r.right() + 1 - left), lh);
    CanvasDrawText(canvas, fit.Lines.Second, line2, flags);
  }
}

namespace {

struct TTabLook {
  TColor Base, Hover, Pressed, Border, Active, ActiveText, NormalText;
};

void SetTabLook(TAppCategoryButton* tab, const TTabLook& c) {
  tab->SetBaseColor(c.Base);
  tab->SetHoverColor(c.Hover);
  tab->SetPressedColor(c.Pressed);
  tab->SetBorderColor(c.Border);
  tab->SetActiveColor(c.Active);
  tab->SetActiveTextColor(c.ActiveText);
  tab->SetNormalTextColor(c.NormalText);
}

}  // namespace

void ApplyScoreboardCategoryStyle(TAppCategoryButton* tab) {
  if (!tab) return;
  SetTabLook(tab, {0x2A2F9A, 0x363CB0, 0x464CC4, clNone, 0x16808C, 0xFFFFFF, 0xD4D6F6});
  tab->SetActiveShadow(false);
  tab->SetCornerRadius(4);
  tab->SetIndicatorHeight(4);
  tab->SetIndicatorColor(0x2BB3C0);
  tab->SetActiveIndicatorColor(0xFFFFFF);
  tab->update();
}

void SetClassicTabColors(TAppCategoryButton* tab) {
  if (!tab) return;
  SetTabLook(tab, {0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x3B82F6, 0xFFFFFF, 0x1F2937});
}

void ApplyStorybookCategoryStyle(TAppCategoryButton* tab) {
  if (!tab) return;
  SetTabLook(tab, {0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0xFFE58F, 0x1C1714, 0x5E554D});
  tab->SetActiveShadow(false);
  tab->SetCornerRadius(8);
  tab->SetStrokeWidth(2);
  tab->SetIndicatorHeight(0);
  tab->update();
}

}  // namespace varnel
