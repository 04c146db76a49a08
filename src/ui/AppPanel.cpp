#include "ui/AppPanel.h"

#include <QPainter>

namespace varnel {

TAppPanel::TAppPanel(QWidget* parent) : QWidget(parent) {}

void TAppPanel::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  update();
}

void TAppPanel::SetParentBackground(bool value) {
  if (FParentBackground == value) return;
  FParentBackground = value;
  update();
}

TColor TAppPanel::BackgroundColorForChildren() const {
  if (FParentBackground) return ParentBackgroundColor(this, FColor);
  return FColor;
}

void TAppPanel::paintEvent(QPaintEvent*) {
  QColor c = ToQColor(BackgroundColorForChildren());
  if (!c.isValid()) return;
  QPainter p(this);
  p.fillRect(rect(), c);
}

void TAppPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (OnPaint) OnPaint(p, this);
}

TAppPanel* NewNamedPanel(QWidget* parent, const char* name, TColor color) {
  auto* panel = NewNamed<TAppPanel>(parent, name);
  panel->SetColor(color);
  return panel;
}

}  // namespace varnel
