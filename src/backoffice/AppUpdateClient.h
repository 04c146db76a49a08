#pragma once
// The update check: asks the back office whether a newer release is
// assigned to this terminal (and which operator notices to show), and runs
// that check on one worker thread whose result the main window takes.
#include <cstdint>
#include <string>

namespace varnel {

// One update check's outcome.
struct TAppUpdateCheckResult {
  bool Success = false;
  bool NoRelease = false;
  bool NotModified = false;
  int32_t HttpStatus = 0;
  std::string ETag;
  int32_t ManifestSchemaVersion = 0;
  std::string ReleaseId;
  std::string Version;
  std::string DownloadUrl;
  uint64_t PackageSize = 0;
  std::string Sha256;  // lower case
  std::string AppCode;
  std::string Platform;
  std::string Signature;
  std::string SignatureKeyId;
  std::string PublisherThumbprint;  // upper case
  std::string ReleaseNotes;
  std::string UpdateMode;  // "required" or "optional"
  std::string MinimumSupportedVersion;
  bool Force = false;
  uint8_t CheckKind = 0;  // 1 first after start, 2 periodic, 3 manual
  std::string ErrorText;
  std::string NoticesJson = "[]";
  bool HasNotices = false;
};

inline constexpr const char* kAppUpdatePlatform = "win32-i386";
// Non-empty, ASCII digits only: a release id, safe inside a file name.
bool IsUpdateReleaseId(const std::string& id);
// "Varnel AI/" and the running version.
std::string AppUpdateUserAgent();

class TAppUpdateClient {
 public:
  // Blocks for the whole request. Network and HTTP faults come back in the
  // result; raises only for an answer that is not a JSON object or carries
  // a manifest value of the wrong type.
  static void CheckForUpdate(const std::string& baseUrl, const std::string& storeId, const std::string& etag,
                             const std::string& appCode, const std::string& channel,
                             const std::string& currentVersion, int32_t manifestSchema,
                             const std::string& terminalRole, TAppUpdateCheckResult& result);
  // The request address for these arguments, after their defaults.
  static std::string BuildCheckUrl(const std::string& baseUrl, const std::string& storeId, const std::string& appCode,
                                   const std::string& channel, const std::string& currentVersion,
                                   int32_t manifestSchema, const std::string& terminalRole);
};

class TAppUpdateCheckService {
 public:
  // False while a check is still running.
  static bool Start(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind, bool force,
                    const std::string& etag, const std::string& terminalRole);
  static bool TakeResult(TAppUpdateCheckResult& result);
  static bool Running();
  static void Shutdown();
  // Tests: drops a result that waits.
  static void ResetForTests();
};

}  // namespace varnel
