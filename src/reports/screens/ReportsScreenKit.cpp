#include "reports/screens/ReportsScreenKit.h"

#include <QPalette>

namespace varnel::reports_kit {

QColor Q(TColor c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

QFont Font(int points, bool bold) {
  QFont f("Segoe UI");
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

QLabel* Label(QWidget* parent, const char* name, int points, bool bold, TColor colour) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFont(Font(points, bold));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Q(colour));
  l->setPalette(p);
  return l;
}

void StylePeriodButtons(std::initializer_list<TAppCategoryButton*> buttons, TAppCategoryButton* active, int radius) {
  for (TAppCategoryButton* b : buttons) {
    b->SetActive(b == active);
    b->SetCornerRadius(radius);
    b->SetActiveColor(kBlue);
    b->SetActiveTextColor(0xFFFFFF);
    b->SetNormalTextColor(kDark);
    b->SetBaseColor(0xFFFFFF);
    b->SetBorderColor(kBorder);
    b->SetHoverColor(kHover);
    b->SetPressedColor(kPressed);
    b->setFont(Font(10, true));
  }
}

}  // namespace varnel::reports_kit
