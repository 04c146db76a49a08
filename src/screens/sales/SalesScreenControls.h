#pragma once
// Small pieces the sales screen's frames build their labels and panels from.
#include <QLabel>
#include <QWidget>

#include "ui/AppColor.h"

namespace varnel {

void SetLabelColor(QLabel* label, TColor color);
TColor LabelColor(const QLabel* label);
// A label in the toolkit's face, "&" shown as typed.
QLabel* NewScreenLabel(QWidget* parent, int pointSize, bool bold, TColor color, const char* name = nullptr);

}  // namespace varnel
