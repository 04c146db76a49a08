#include "shell/AppExceptionDisplay.h"

#include <QEvent>
#include <QMetaEnum>
#include <QMetaObject>
#include <QWidget>

#include <set>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "ui/AppForm.h"

namespace varnel {

namespace {

// UI thread only.
bool gDisplayBusy = false;

std::string NameOf(const QObject* o) {
  const QString name = o->objectName();
  return name.isEmpty() ? std::string(o->metaObject()->className()) : name.toStdString();
}

void ShowException(const std::exception& e, const std::string& action) {
  if (gDisplayBusy) {
    LogLine("ExceptionDisplay: a warning is already up; not shown again for " + (action.empty() ? "-" : action));
    return;
  }
  gDisplayBusy = true;
  const std::string text = UiTextActionNotCompleted(UserErrorText(e));
  // Shown from the event loop, once the failed handler and the widgets it
  // was in the middle of have finished.
  const bool posted = qApp && QMetaObject::invokeMethod(
                                  qApp,
                                  [text] {
                                    struct TFree {
                                      ~TFree() { gDisplayBusy = false; }
                                    } free;
                                    AppMessageBox(nullptr, text, UiTextDialogTitle(mtWarning), MB_OK | MB_ICONWARNING);
                                  },
                                  Qt::QueuedConnection);
  if (!posted) gDisplayBusy = false;
}

// Events that come again by themselves (a repaint, a timer): a failure in
// one is shown once per action and only logged after that, so a widget that
// fails to paint does not bring the warning back each time it is closed.
bool RepeatsByItself(QEvent::Type type) {
  switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Timer:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
      return true;
    default:
      return false;
  }
}

void Report(const std::exception& e, QObject* receiver, QEvent* event) {
  static std::set<std::string> shownOnce;
  const std::string action = ActionNameOf(receiver, event);
  if (event && RepeatsByItself(event->type()) && !shownOnce.insert(action).second) {
    LogLine("Application exception in " + action + " (shown before): " + e.what());
    return;
  }
  HandleApplicationException(e, action);
}

}  // namespace

TVarnelApplication::TVarnelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVarnelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(e, receiver, event);
  } catch (...) {
    Report(std::runtime_error("unknown exception"), receiver, event);
  }
  return false;
}

std::string ActionNameOf(QObject* receiver, QEvent* event) {
  std::string name = receiver ? NameOf(receiver) : std::string("-");
  if (auto* w = qobject_cast<QWidget*>(receiver); w && w->window() != w) name = NameOf(w->window()) + "/" + name;
  if (event) {
    const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    name += " (" + (kind ? std::string(kind) : std::to_string(static_cast<int>(event->type()))) + ")";
  }
  return name;
}

void InstallExceptionDisplay() {
  gDisplayBusy = false;
  SetApplicationExceptionHandler(ShowException);
}

void UninstallExceptionDisplay() { SetApplicationExceptionHandler(nullptr); }

}  // namespace varnel
