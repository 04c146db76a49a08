#pragma once
// Program starts per installation: a stable install id, the local start stamp
// in app_instance, and a runtime event "start" to the back office, sent
// anonymously at start and authenticated when (or once) the store is signed
// in. Failures are logged and dropped; nothing reaches the user.
#include <string>

namespace varnel {

class TPosLaunchTelemetryService {
 public:
  // 32 lower-case hexadecimal characters, created and stored on first use
  // (UI thread: it may write the setting).
  static std::string GetInstallId();
  // Once per process (UI thread): stamps the start and starts the report
  // thread; true when this call started it.
  static bool ReportLaunch();
  // When signed in, sends the authenticated "start" from a worker of its own
  // (UI thread); true when it was started, whatever the answer.
  static bool ReportSignedInStart();
  // Waits up to 500 ms for each report, then leaves it to end by itself.
  static void Shutdown();

  // Tests: whether a report still runs, and a fresh process state.
  static bool StartReportRunningForTests();
  static void ResetForTests();
};

}  // namespace varnel
