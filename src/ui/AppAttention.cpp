/*
 * Answers attention requests through a Qt-backed object, unless a replacement pointer has been
 * set; each AppAttention() call checks the pointer again.
 */
#include "ui/AppAttention.h"

#include <QApplication>

namespace varnel {

namespace {

class TQtAttention : public IAppAttention {
 public:
  bool IsForeground(QWidget* window) override {
    QWidget* active = QApplication::activeWindow();
    // window() lifts both sides to their top-level widget, so a child of the active window counts
    // too.
    return window && active && (active == window || active->window() == window->window()) &&
           !window->isMinimized();
  }
  void Beep() override { QApplication::beep(); }
  // 0: until the window is activated.
  void Flash(QWidget* window) override { QApplication::alert(window, 0); }
};

IAppAttention* gAttention = nullptr;

}  // namespace

IAppAttention& AppAttention() {
  static TQtAttention qt;
  return gAttention ? *gAttention : qt;
}

// Keeps a borrowed pointer: the caller's object must outlive its use here.
void SetAppAttention(IAppAttention* attention) { gAttention = attention; }

}  // namespace varnel
