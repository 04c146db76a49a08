#pragma once
// Downloads an announced installer in the background, proves it is the
// announced file (HTTPS, size, SHA-256, publisher signature), and later
// starts exactly the bytes that were proven.
#include <cstdint>
#include <string>

#include "backoffice/AppUpdateClient.h"

namespace varnel {

struct TAppUpdateDownloadResult {
  bool Success = false;
  std::string InstallerPath;
  std::string ReleaseId;
  std::string Version;
  std::string ReleaseNotes;
  uint8_t CheckKind = 0;
  std::string ErrorText;
};

class TAppUpdateDownloadService {
 public:
  // False while a download runs or a finished result waits to be taken.
  static bool Start(const TAppUpdateCheckResult& release);
  static bool TakeResult(TAppUpdateDownloadResult& result);
  // Starts the installer verified in this run, silently installing over the
  // program's folder. Never raises; false when it was not started.
  static bool LaunchInstaller(const std::string& installerPath);
  static void Shutdown();
  // "updates" in the data folder.
  static std::string UpdatesDirectory();
  // Tests: forgets the waiting result and the verified installer (as a restart does).
  static void ResetForTests();
};

}  // namespace varnel
