#pragma once
// Picking a colour: the system colour dialog behind a small provider, so
// that tests answer it instead of a window.
#include <QWidget>

#include <functional>

#include "ui/AppColor.h"

namespace varnel {

class IAppColorPicker {
 public:
  virtual ~IAppColorPicker() = default;
  // True with the chosen colour; false when cancelled.
  virtual bool PickColor(QWidget* owner, TColor initial, TColor& chosen) = 0;
};

// Not owned; nullptr restores the colour dialog.
void SetColorPicker(IAppColorPicker* picker);
IAppColorPicker& ColorPicker();

}  // namespace varnel
