#pragma once
// The store's admin password and the switches that say which screens and
// actions ask for it. Everything lives in app_settings and is read and
// written straight through the database module (never the settings cache),
// so a value written here is seen by the next read at once. UI thread only.
//
// Passwords are 4 to 12 ASCII digits, stored as a salted PBKDF2-HMAC-SHA-256
// hash. Until a password is set the factory default is in force; it is kept
// as a salted hash too (a setting, with the built-in hash as its default)
// and may not be chosen as a new password. Five wrong entries in a row lock
// entry for 300 seconds, across dialogs and restarts.
#include <cstdint>
#include <string>

namespace varnel {

enum class TAdminGuardedEntry { ageCouponScreen, ageSalesHistory, ageMenuManagement, ageSettings, ageDiscount };

class TAdminPasswordService {
 public:
  static constexpr int kNewHashIterations = 50000;
  static constexpr int kMaxIterations = 1000000;
  static constexpr int kFailuresToLock = 5;
  static constexpr int kLockSeconds = 300;

  // ChangePassword's results.
  static constexpr int kChanged = 0;
  static constexpr int kCurrentRefused = 1;
  static constexpr int kBadFormat = 2;
  static constexpr int kFactoryDefault = 3;

  // False on a sub terminal. The guards ask on every role; the sales screen
  // uses this for its own cart-removal rule.
  static bool AppliesToTerminal();
  // No password set yet: the factory default is in force.
  static bool IsHashUnset();
  // Checks an entered password, counts the attempt and upgrades an older
  // hash. False at once, without counting, while entry is locked.
  static bool Verify(const std::string& password);
  static int ChangePassword(const std::string& current, const std::string& next);
  // A new salt and the current-form hash of the password. Throws on failure
  // (its own write rolled back).
  static void SetPassword(const std::string& password);
  // Keeps the failure counter and sets the lock-out, in app_settings and in
  // memory on the monotonic clock; a failed write is logged and swallowed and
  // the attempt still counts.
  static void RecordAttempt(bool success);
  // 0 to 300: the longer of the stored and the in-memory lock.
  static int LockRemainingSeconds();
  static bool IsValidPasswordFormat(const std::string& text);
  static bool IsEntryProtected(TAdminGuardedEntry entry);
  static void SetEntryProtected(TAdminGuardedEntry entry, bool on);
  static bool IsCartRemovalGuarded();
  static void SetCartRemovalGuarded(bool on);
  static const char* EntryKey(TAdminGuardedEntry entry);
  // The password is the factory default (which may not become the new one).
  static bool IsFactoryDefault(const std::string& password);
  // The factory default as the security section names it until the first
  // change; empty when the store replaced it (only its hash is kept then).
  static std::string ShownFactoryDefault();

 private:
  static std::string ReadSetting(const std::string& key);
  static void WriteSetting(const std::string& key, const std::string& value, const std::string& valueType);
  static std::string BuildPbkdf2Hash(const std::string& salt, const std::string& password, int iterations);
  static std::string BuildLegacyHash(const std::string& salt, const std::string& password);
  static bool ConstantTimeEquals(const std::string& a, const std::string& b);
  static bool VerifyStoredHash(const std::string& stored, const std::string& salt, const std::string& password,
                               bool& needsUpgrade);
  static bool ReadSwitch(const std::string& key);
  static void WriteSwitch(const std::string& key, bool on);
  static int64_t NowUnixSeconds();
};

}  // namespace varnel
