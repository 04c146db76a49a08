#pragma once
// Controls of the settings sections are created in code with the names the
// sections know them by (tests and screenshots find them by those names).
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

template <typename T>
T* NewNamedControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

// The colour of a control's text (labels, check boxes, edits).
inline void SetTextColorOf(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  p.setColor(QPalette::Text, ToQColor(color));
  w->setPalette(p);
}

// A word-wrapped section label in "Segoe UI" of the given size.
inline QLabel* NewSectionLabel(QWidget* parent, const char* name, int size, bool bold, TColor color) {
  auto* label = NewNamedControl<QLabel>(parent, name);
  label->setFont(MakeUiFont(size, bold));
  label->setWordWrap(true);
  SetTextColorOf(label, color);
  return label;
}

}  // namespace varnel
