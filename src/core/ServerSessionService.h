#pragma once
// The process-wide settings cache over app_settings and the back-office
// session (addresses, sign-in token, signed-in store, AI connection mode).
//
// An entry is fresh for 30 s after it was loaded or written. Only the main
// thread reloads a missing or stale entry; any other thread gets what is
// fresh, else an empty text and a log line, and never touches the database.
//
// Secret settings (the list in IsSecretSettingKey) are sealed on their way
// into the table and opened on their way out, here and nowhere else.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

class TServerSessionService {
 public:
  static constexpr uint64_t kCacheFreshMs = 30000;

  // Settings.
  static std::string GetAppSetting(const std::string& key);
  static void SetAppSetting(const std::string& key, const std::string& value);
  // Seeds the defaults and moves retired values, once per database and process.
  static void EnsureDefaults();

  // Addresses; the environment overrides count only when they point to this machine.
  static std::string GetServerBaseUrl();
  static std::string GetBackofficeWebUrl();
  static std::string GetBackofficeLoginUrl();
  static std::string GetBackofficeSignupUrl();

  // Session.
  static std::string GetAuthToken();
  static std::string GetServerStoreId();
  static std::string GetLastStoreId();
  static std::string GetServerStoreName();
  static std::string GetLoginId();
  static std::string GetDefaultLoginId();
  static bool IsSignedIn();
  static void SaveSession(const std::string& token, const std::string& storeId, const std::string& storeName,
                          const std::string& loginId);
  static void ClearSession();
  static void SetSocialProfile(const std::string& provider, const std::string& displayName,
                               const std::string& avatarUrl);
  static std::string GetSocialProvider();
  static std::string GetSocialDisplayName();
  static void SetLastLogin(const std::string& method, const std::string& storeId);
  static std::string GetLastLoginMethod();
  static std::string GetLastLoginStoreId();

  // AI connection: 0 direct to the vendor, 1 through the back office.
  static bool IsAiServerProxyMode();
  static void SetAiConnectionMode(int mode);

  // Built-in addresses (build settings, https, no trailing "/").
  static std::string OfficialApiEndpoint();
  static std::string OfficialBackofficeWebEndpoint();
  static std::string RetiredApiEndpoint();
  static std::string RetiredBackofficeWebEndpoint();

  // True for an http(s) address whose real host is localhost or 127.0.0.1
  // (no user-info part), as libcurl's URL parser reads it.
  static bool IsLocalUrl(const std::string& url);

  static void ClearSettingsCache();
  // Empties the cache and the seeded and logged flags (tests).
  static void ResetForTests();

 private:
  friend void SetAppSettings(const std::vector<std::string>& keys, const std::vector<std::string>& values);
  static void SetAppSettingRaw(const std::string& key, const std::string& value);
  static std::string ReadUrlOverride(const char* name, bool serverFlag);
};

// Several keys in one write transaction; raises "SetAppSettings: key/value
// count mismatch" before writing anything when the lists differ in length.
void SetAppSettings(const std::vector<std::string>& keys, const std::vector<std::string>& values);

// The settings whose values are sealed at rest.
bool IsSecretSettingKey(const std::string& key);
const std::vector<std::string>& SecretSettingKeys();
// The stored form of a setting value (sealed for secret keys, empty stays empty).
std::string SealSettingValue(const std::string& key, const std::string& value);
// The clear value of a stored setting; a sealed value that does not open reads empty.
std::string UnsealSettingValue(const std::string& key, const std::string& stored);

}  // namespace varnel
