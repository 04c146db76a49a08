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
  // Sends the authenticated "start" at once on the calling thread when signed
  // in; true when it was sent, whatever the answer.
  static bool ReportSignedInStart();
  // Waits up to 500 ms for the start report, then leaves it to end by itself.
  static void Shutdown();

  // Tests: whether the start report still runs, and a fresh process state.
  static bool StartReportRunningForTests();
  static void ResetForTests();
};

}  // namespace varnel
