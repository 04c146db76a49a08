#include "screens/sales/SalesScreenControls.h"

#include <QPalette>

#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

void SetLabelColor(QLabel* label, TColor color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(p);
}

TColor LabelColor(const QLabel* label) { return FromQColor(label->palette().color(QPalette::WindowText)); }

QLabel* NewScreenLabel(QWidget* parent, int pointSize, bool bold, TColor color, const char* name) {
  auto* l = new QLabel(parent);
  if (name) l->setObjectName(name);
  l->setFont(MakeUiFont(pointSize, bold));
  SetLabelColor(l, color);
  DisableLabelAccelChar(l);
  return l;
}

}  // namespace varnel
