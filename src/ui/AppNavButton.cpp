#include "ui/AppNavButton.h"

#include <QPainter>

#include "ui/TextHelpers.h"

namespace varnel {

TAppNavButton::TAppNavButton(QWidget* parent) : TAppBaseButton(parent) {
  resize(width(), 72);
  SetCornerRadius(0);
  SetBaseColor(0xFFFFFF);
  SetBorderColor(0xFFFFFF);
  SetTextColor(0x6B7280);
  setFont(MakeUiFont(12, false));
}

void TAppNavButton::SetNormalColor(TColor value) {
  if (FNormalColor == value) return;
  FNormalColor = value;
  SetBaseColor(value);
  update();
}

TColor TAppNavButton::GetFillColor() const {
  if (!isEnabled()) return FNormalColor;
  if (FActive) return FActiveColor;
  if (IsHover()) return FHoverFillColor;
  return FNormalColor;
}

void TAppNavButton::PaintBackground(QPainter& canvas) {
  canvas.fillRect(rect(), ToQColor(GetFillColor()));
  if (!FActive) return;
  const int top = height() - Scale(FUnderlineHeight);
  canvas.fillRect(QRect(0, top, width(), height() - top), ToQColor(FUnderlineColor));
}

void TAppNavButton::PaintContent(QPainter& canvas) {
  canvas.setBrush(Qt::NoBrush);
  QFont f = font();
  f.setBold(FActive);
  canvas.setFont(f);
  canvas.setPen(ToQColor(FActive ? FActiveTextColor : FNormalTextColor));
  QRect box = rect();
  CanvasDrawText(canvas, Caption(), box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace varnel
