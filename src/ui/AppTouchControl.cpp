/*
 * Keeps the hover and pressed flags in step with the mouse and requests a repaint after each
 * event.
 */
#include "ui/AppTouchControl.h"

#include <QEnterEvent>

namespace varnel {

TAppTouchControl::TAppTouchControl(QWidget* parent) : QWidget(parent) {}

void TAppTouchControl::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  FHover = true;
  update();
}

void TAppTouchControl::leaveEvent(QEvent* event) {
  if (parentWidget()) QWidget::leaveEvent(event);
  FHover = false;
  FPressed = false;
  update();
}

bool TAppTouchControl::event(QEvent* event) {
  // Once the grab is lost the release may never arrive, so the press ends here.
  if (event->type() == QEvent::UngrabMouse) {
    FPressed = false;
    update();
  }
  return QWidget::event(event);
}

}  // namespace varnel
