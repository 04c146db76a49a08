#pragma once
// The base of owner-drawn controls a finger or a mouse presses (buttons,
// menu tiles, table cards): hovered while the pointer is over it, both
// hover and press let go when the pointer leaves, the press when the mouse
// grab is lost. What a press or a release does is the control's own.
#include <QWidget>

namespace varnel {

class TAppTouchControl : public QWidget {
  Q_OBJECT
 public:
  explicit TAppTouchControl(QWidget* parent = nullptr);

  bool IsHover() const { return FHover; }
  bool IsPressed() const { return FPressed; }

 protected:
  // Repaints when the value differs (every setter goes through it).
  template <typename T>
  void Assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

  bool FHover = false;
  bool FPressed = false;
};

}  // namespace varnel
