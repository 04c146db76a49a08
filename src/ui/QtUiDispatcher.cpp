/*
 * Runs callables on the UI thread, at once or through the application object's event queue.
 */
#include "ui/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

namespace varnel {

namespace {
bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, work runs inline.
  return !app || QThread::currentThread() == app->thread();
}
}  // namespace

void TQtUiDispatcher::SendSync(const std::function<void()>& fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  // Blocking keeps fn alive for the reference capture; on the UI thread itself it would deadlock.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void TQtUiDispatcher::Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void TQtUiDispatcher::ProcessPending() {
  // Delivers queued calls only, not input.
  if (OnUiThread()) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace varnel
