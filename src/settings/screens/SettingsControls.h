#pragma once
// Controls of the settings sections are created in code with the names the
// sections know them by (tests and screenshots find them by those names).
#include <QWidget>

namespace varnel {

template <typename T>
T* NewNamedControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(name);
  return control;
}

}  // namespace varnel
