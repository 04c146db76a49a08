#pragma once
// The labels of the shell's own dialogs and panels: the program's font, a
// text colour and no "&" accelerators.
#include <QLabel>
#include <QPalette>

#include "core/AppColor.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

inline void SetShellLabelColor(QLabel* label, TColor color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(pal);
}

inline QLabel* NewShellLabel(QWidget* parent, const char* name, int points, bool bold, TColor color) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(MakeUiFont(points, bold));
  SetShellLabelColor(label, color);
  DisableLabelAccelChar(label);
  return label;
}

}  // namespace varnel
