#include "shell/untMain.h"

#include <QShowEvent>

#include "core/AppSingleInstance.h"
#include "core/LocalBackupService.h"

namespace varnel {

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmMain");
  // A second copy looks for this exact title.
  setWindowTitle("Varnel AI");
  resize(1024, 768);
  TAppSingleInstance::PublishMainWindow(static_cast<uint64_t>(winId()));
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
  TLocalBackupService::StartDailyBackup();
}

}  // namespace varnel
