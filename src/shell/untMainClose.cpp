// Closing the main window: the question, then the window's own work brought
// to rest in a fixed order, each step timed in the log. The services that
// run without the window are stopped by the program's registered shutdown
// after the run loop ends, while the database is still open.
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include <stdexcept>

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/PlatformCompat.h"
#include "core/ProgramStop.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "shell/untMain.h"
#include "ui/AppWaitDialog.h"
#include "ui/DisplayMode.h"

namespace varnel {

namespace {

constexpr int kPrintPoolWaitMs = 15000;
constexpr int kSignalCloseStepMs = 50;

void LogStep(const std::string& step, uint64_t since) {
  LogLine(FormatSafe("%s (%d ms)", {step, static_cast<int64_t>(GetTickCount64() - since)}));
}

// What names an open dialog in the log: its object name, else its class
// (and the title it shows, if any), since many dialogs carry no name.
std::string DialogLogName(const QWidget& dialog) {
  const std::string name = dialog.objectName().toStdString();
  if (!name.empty()) return name;
  std::string type = dialog.metaObject()->className();
  if (StartsWith(type, "varnel::")) type.erase(0, 8);
  const std::string title = TrimText(dialog.windowTitle().toStdString());
  return title.empty() ? type : type + " \"" + LogValue(title, 80) + "\"";
}

}  // namespace

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A close that was already confirmed (the run loop is ending) is not asked again.
  bool canClose = true;
  if (!FClosing) HandleFormCloseQuery(canClose);
  if (canClose)
    event->accept();
  else
    event->ignore();
}

void TfrmMain::CloseWithoutAsking() {
  FCloseWithoutAsking = true;
  close();
}

void TfrmMain::CloseOnSignal() {
  if (FClosing) return;
  // From now on no open dialog waits for a person (a payment's question).
  RequestProgramStop();
  // Nor does the hub take a sub's order while what is open closes first.
  FServices->BeginHubStop();
  // A user's wait ends by itself on the stop when its work may be abandoned
  // (a print's outcome then stays unknown); a card operation's is waited for.
  // Nothing under it closes before it ended: its work runs inside them.
  if (!TQtUserWait::Waiting()) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      CloseWithoutAsking();
      return;
    }
    if (FSignalClosedModal != modal)
      LogLine("Main: terminate signal; closing the open " + DialogLogName(*modal) + " first");
    FSignalClosedModal = modal;
    modal->close();
  }
  // The closed modal's loop ends when control returns to it; what it opens
  // on its way out (a receipt preview, a message) is closed the next time.
  QTimer::singleShot(kSignalCloseStepMs, this, [this] { CloseOnSignal(); });
}

void TfrmMain::HandleFormCloseQuery(bool& canClose) {
  const uint64_t start = GetTickCount64();
  LogLine("Main.HandleFormCloseQuery: begin");
  if (FCloseWithoutAsking) {
    canClose = true;
  } else {
    canClose = AppMessageBox(static_cast<TAppWindowHandle>(static_cast<QWidget*>(this)),
                             UiText("프로그램을 종료하시겠습니까?", "Exit the program?"),
                             UiText("종료 확인", "Confirm Exit"), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  LogStep(std::string("Main.HandleFormCloseQuery: confirm=") + (canClose ? "True" : "False"), start);
  if (!canClose) return;
  FClosing = true;

  // First: a sub's order that reaches the hub from now on is refused (the
  // sub keeps it), not stored while the window and its print pool go.
  uint64_t step = GetTickCount64();
  try {
    FServices->BeginHubStop();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.HandleFormCloseQuery: hub stop: ") + e.what());
  }
  LogStep("Main.HandleFormCloseQuery: Hub.BeginStop", step);

  // No background job starts from now on.
  step = GetTickCount64();
  if (tmrClock) tmrClock->stop();
  LogStep("Main.HandleFormCloseQuery: tmrClock.Enabled := False", step);

  step = GetTickCount64();
  if (FSalesMain) {
    try {
      FSalesMain->DeactivateTableEditLock();
    } catch (const std::exception& e) {
      LogLine(std::string("Main.HandleFormCloseQuery: edit lock release failed: ") + e.what());
    }
  }
  LogStep("Main.HandleFormCloseQuery: SalesMain.DeactivateTableEditLock", step);

  step = GetTickCount64();
  try {
    const int pending = FServices->WaitForPendingPrintJobs(kPrintPoolWaitMs);
    if (pending > 0) {
      LogLine(FormatSafe("Main.HandleFormCloseQuery: PrintPool still pending=%d after %d ms — discarding with notify",
                         {pending, kPrintPoolWaitMs}));
      FServices->DiscardPendingPrintJobs();
    }
  } catch (const std::exception& e) {
    LogLine(std::string("Main.HandleFormCloseQuery: print pool: ") + e.what());
  }
  LogStep("Main.HandleFormCloseQuery: PrintPool.WaitForPendingJobs", step);

  step = GetTickCount64();
  try {
    FServices->ShutdownWebOrders();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.HandleFormCloseQuery: web orders: ") + e.what());
  }
  LogStep("Main.HandleFormCloseQuery: WebOrder.Shutdown", step);

  step = GetTickCount64();
  try {
    FServices->StopChannelReviewsAutoCollect();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.HandleFormCloseQuery: reviews collection: ") + e.what());
  }
  LogStep("Main.HandleFormCloseQuery: ReviewsAutoCollect.Stop", step);

  try {
    FServices->StopChannelSalesAutoCollect();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.HandleFormCloseQuery: sales collection: ") + e.what());
  }
  LogStep("Main.HandleFormCloseQuery: SalesAutoCollect.Stop", start);

  // 0 keeps meaning "no monitor stored".
  try {
    const int index = MonitorIndexOf(this);
    if (index >= 0) TStoreContextService::SetMainPosMonitor(index + 1);
  } catch (...) {
  }
  LogStep("Main.HandleFormCloseQuery: done", start);
}

}  // namespace varnel
