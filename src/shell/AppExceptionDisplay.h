#pragma once
// The program's application object and its exception display. An exception
// that escapes an event handler is caught where Qt delivers the event, so a
// failed tap never ends the program; it is logged with the action's name and
// shown once as a warning in the program's own words.
#include <QApplication>

#include <string>

class QEvent;
class QObject;

namespace varnel {

class TVarnelApplication : public QApplication {
 public:
  TVarnelApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Makes HandleApplicationException show what it gets: "The action could not
// be completed: " and the reason (a database refusal as the program's own
// sentence). The warning shows after the failed handler has returned; while
// one is waiting or showing, further failures are only logged.
void InstallExceptionDisplay();
void UninstallExceptionDisplay();

// The action an event stands for: the receiver's name (its class when it has
// none) within its window, and the kind of event.
std::string ActionNameOf(QObject* receiver, QEvent* event);

}  // namespace varnel
