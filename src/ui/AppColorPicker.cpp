#include "ui/AppColorPicker.h"

#include <QColorDialog>

#include "ui/ControlCompat.h"

namespace varnel {

namespace {

class TQtColorPicker : public IAppColorPicker {
 public:
  bool PickColor(QWidget* owner, TColor initial, TColor& chosen) override {
    const QColor c = QColorDialog::getColor(ToQColor(initial), owner);
    if (!c.isValid()) return false;
    chosen = FromQColor(c);
    return true;
  }
};

IAppColorPicker* g_picker = nullptr;

}  // namespace

void SetColorPicker(IAppColorPicker* picker) { g_picker = picker; }

IAppColorPicker& ColorPicker() {
  static TQtColorPicker fallback;
  return g_picker ? *g_picker : fallback;
}

}  // namespace varnel
