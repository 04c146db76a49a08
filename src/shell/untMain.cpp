#include "shell/untMain.h"

#include <QEvent>
#include <QShowEvent>

#include "core/startup/AppSingleInstance.h"
#include "core/LocalBackupService.h"
#include "i18n/AppLanguage.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"

namespace varnel {

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMain");
  // A second copy looks for this exact title.
  setWindowTitle("Varnel AI");
  resize(FixedShellWidth, FixedShellHeight);
  TAppSingleInstance::PublishMainWindow(static_cast<uint64_t>(winId()));
  SetApplicationMainForm(this);
  LoadAppLangFromDb();
  LoadUiTheme();
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(kShellRelayoutMessage)) {
    ApplyShellDisplayMode(this);
    return true;
  }
  return QMainWindow::event(event);
}

void TfrmMain::BringToFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowDone_) return;
  firstShowDone_ = true;
  EnsureDefaultDisplayMode();
  ApplyShellDisplayMode(this);
  TLocalBackupService::StartDailyBackup();
}

}  // namespace varnel
