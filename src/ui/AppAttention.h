#pragma once
// Getting the operator's attention: the information beep, flashing the
// window's taskbar entry, and whether the window is in front. The program
// uses the toolkit's; tests install a recorder.
#include <QWidget>

namespace varnel {

class IAppAttention {
 public:
  virtual ~IAppAttention() = default;
  // The window (or its application) is the active one and not minimised.
  virtual bool IsForeground(QWidget* window) = 0;
  virtual void Beep() = 0;
  // Flashes the window's taskbar entry until it comes to the front.
  virtual void Flash(QWidget* window) = 0;
};

IAppAttention& AppAttention();
// nullptr restores the toolkit's.
void SetAppAttention(IAppAttention* attention);

}  // namespace varnel
