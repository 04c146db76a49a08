#include "shell/AppMain.h"

#include <QApplication>
#include <QFont>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "backoffice/BackgroundServices.h"
#include "core/startup/AppBootstrap.h"
#include "core/AppLog.h"
#include "core/startup/AppSingleInstance.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "printing/PrintPoolService.h"
#include "shell/AppExceptionDisplay.h"
#include "shell/InstanceActivation.h"
#include "ui/QtUiDispatcher.h"
#include "shell/untMain.h"
#include "ui/AppMessageDialog.h"
#include "core/MessageBoxCompat.h"
#include "ui/QtMessageDialogs.h"
#include "ui/QtPlatformSeams.h"
#include "ui/RoundedRectPainter.h"
#include "ui/UiAssets.h"

// Every log line also goes to the toolkit's debug output; quiet unless
// enabled with QT_LOGGING_RULES="varnel.log.debug=true".
Q_LOGGING_CATEGORY(lcVarnelLog, "varnel.log", QtWarningMsg)

namespace varnel {

namespace {

int g_signalFds[2] = {-1, -1};

void OnTerminateSignal(int) {
  char b = 1;
  // Only async-signal-safe work here; the UI thread does the rest.
  if (::write(g_signalFds[1], &b, 1) < 0) {
  }
}

// SIGTERM and SIGINT are caught from the very start; once the main window
// exists they close it through its normal close path, also when the signal
// came while the program was still starting.
void InstallTerminateSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void CloseOnTerminateSignal(TfrmMain& window) {
  if (g_signalFds[0] < 0) return;
  auto* notifier = new QSocketNotifier(g_signalFds[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char b;
    if (::read(g_signalFds[0], &b, 1) < 0) {
    }
    LogLine("Main: terminate signal; closing the main window");
    window.CloseOnSignal();
  });
}

}  // namespace

void ShowStartupInformation(const std::string& text) {
  DefaultMessageBox(nullptr, text, "Varnel AI", MB_OK | MB_ICONINFORMATION);
}

void ShowStartupError(const std::string& text) { DefaultMessageBox(nullptr, text, "Varnel AI", MB_OK | MB_ICONERROR); }

std::string StartupUiFailureText(const std::string& message) {
  return "Could not initialize the POS. No new payment has been started.\r\nPlease check the local database and "
         "restart.\r\n" +
         message;
}

int RunApplication(int argc, char* argv[]) {
  SetCommandLineArg0(argc > 0 ? argv[0] : nullptr);
  TVarnelApplication app(argc, argv);
  app.setApplicationName("Varnel AI");
  app.setFont(QFont("Noto Sans CJK KR", 10));
  InstallTerminateSignals();
  SetLogDebugSink([](const std::string& line) { qCDebug(lcVarnelLog).noquote() << QString::fromStdString(line); });
  InstallQtMessageDialogs();
  InstallQtPlatformSeams();
  // The card box answers every AppMessageBox; DefaultMessageBox stays plain.
  InstallCardMessageBox();
  InstallExceptionDisplay();
  TQtUiDispatcher dispatcher;
  SetUiDispatcher(&dispatcher);
  TLocalSocketActivator activator;
  TAppSingleInstance::SetActivator(&activator);

  // One text for both calls, as the main block reuses it.
  std::string errorText;
  if (!TAppSingleInstance::Acquire(errorText)) {
    if (!TrimText(errorText).empty()) ShowStartupInformation(errorText);
    return 0;
  }
  if (!TAppBootstrap::TryInitialize(errorText)) {
    if (!TrimText(errorText).empty()) ShowStartupError(errorText);
    TAppSingleInstance::Release();
    return 1;
  }
  LogLine("App bootstrap OK; log file: " + GetLogFilePath());
  RegisterFinalizeAppDatabase();

  int rc = 1;
  {
    std::unique_ptr<TfrmMain> mainWindow;
    bool uiReady = false;
    try {
      mainWindow = std::make_unique<TfrmMain>();
      TAppSingleInstance::PublishMainWindow(static_cast<uint64_t>(mainWindow->winId()));
      TAiPolicyService::StartRefresh();
      TMultiPosSettingsService::EnsureDefaults();
      uiReady = true;
    } catch (const std::exception& e) {
      LogLine(std::string("Startup UI initialization failed: ") + e.what());
      ShowStartupError(StartupUiFailureText(e.what()));
    }
    if (uiReady) {
      TInstanceActivationServer activation(TAppSingleInstance::InstanceKey(), [&mainWindow] {
        LogLine("Main: brought to the front by a second start");
        mainWindow->BringToFront();
      });
      CloseOnTerminateSignal(*mainWindow);
      mainWindow->show();
      rc = app.exec();
    }
  }
  // Before the database goes: a job that fails while the program closes
  // still gets its print failure record.
  TPrintPoolService::ShutdownAtExit();
  RunRegisteredShutdown();
  UninstallExceptionDisplay();
  UninstallCardMessageBox();
  FreeUiAssets();
  ClearCornerCache();
  UninstallQtPlatformSeams();
  SetUiDispatcher(nullptr);
  TAppSingleInstance::SetActivator(nullptr);
  TAppSingleInstance::Release();
  SetLogDebugSink(nullptr);
  CloseLogStream();
  return rc;
}

}  // namespace varnel
