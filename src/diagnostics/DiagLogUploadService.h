#pragma once
// Log-package uploads. What exists now: the start-up removal of folders left
// by earlier packages, and the service's place in shutdown.
#include <functional>
#include <string>

namespace varnel {

class TDiagLogUploadService {
 public:
  // The diagnostics folder "as-diag" in the data folder.
  static std::string GetDiagnosticsDirectory();
  // Removes every "manual-log-*" folder in it; returns how many went.
  static int CleanupStaleFolders();
  // Clears the progress callbacks and state and signals a running upload.
  static void Shutdown();
  static void SetProgressCallback(std::function<void(int)> callback);
  static bool HasProgressCallback();
};

}  // namespace varnel
