/*
 * Checks entered passwords against a stored hash, counts failures, locks entry after too many, and
 * keeps the on/off switches for guarded actions. Verify is the centre: it asks
 * LockRemainingSeconds first, then compares with the stored hash or, if there is none, the factory
 * hash, and reports the result to RecordAttempt. ChangePassword goes through Verify, so its
 * attempts count as well. The failure count and lock end are held both in app_settings and in one
 * process-wide memory record, and either lock alone is enough to refuse entry.
 */
#include "settings/AdminPasswordService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

namespace {

// These texts are the row keys of stored data: renaming one makes the value already saved under it
// read as unset.
constexpr const char* kHashKey = "admin_password_hash";
constexpr const char* kSaltKey = "admin_password_salt";
constexpr const char* kFailuresKey = "admin_password_failures";
constexpr const char* kLockedUntilKey = "admin_password_locked_until";
constexpr const char* kCartRemovalKey = "admin_password_cart_removal";
// The factory default password, as a salted hash. A store may replace it
// through these settings; without them the built-in values hold. It is never
// written by this service.
constexpr const char* kFactoryHashKey = "admin_password_factory_hash";
constexpr const char* kFactorySaltKey = "admin_password_factory_salt";
// What the built-in hash is of: a new store is told it, so that its owner
// can get in and change it.
constexpr const char* kBuiltInFactoryPassword = "6837";
// Belongs with the hash below: the salt's text goes into the hash as it stands, so changing one
// without the other leaves a hash the shown password no longer matches.
constexpr const char* kBuiltInFactorySalt = "c4f1a2d8-6b3e-4f07-9a15-2e8d7b0c93a6";
constexpr const char* kBuiltInFactoryHash =
    "pbkdf2-sha256$50000$40cbade96c7ebb171a18c339cfa91ff9dba6501c3f2480122145e1ae3cfa35d9";

constexpr const char* kHashPrefix = "pbkdf2-sha256$";
// Must equal the length of kHashPrefix, since VerifyStoredHash cuts the prefix off by this count.
constexpr size_t kHashPrefixLength = 14;
constexpr size_t kMinDigits = 4;
constexpr size_t kMaxDigits = 12;

// Indexed by the value of TAdminGuardedEntry, so the order must follow the enum. An entry inserted
// in only one of them would shift the later switches onto the wrong keys.
constexpr const char* kEntryKeys[] = {
    "admin_password_guard_coupons",
    "admin_password_guard_sales_history",
    "admin_password_guard_menu_management",
    "admin_password_guard_settings",
    "admin_password_guard_discount",
};

TCryptoBytes BytesOf(const std::string& s) { return TCryptoBytes(s.begin(), s.end()); }

// The count and lock end also live here, on the monotonic tick, so that a
// database refusing writes (busy, read-only, failing) cannot turn the
// lock-out off. They belong to one database file and start over for another.
struct TMemoryLockout {
  std::string DatabasePath;
  int Failures = 0;
  // The last count could not be stored, so the table lags behind Failures.
  bool CountUnstored = false;
  bool Locked = false;
  uint64_t LockEndTick = 0;
};

// Each access compares the path, so the first call after a switch to another database file drops
// the old count and lock.
TMemoryLockout& MemoryLockout() {
  static TMemoryLockout state;
  const std::string path = TLocalSchemaManager::GetConnectionDatabasePath();
  if (state.DatabasePath != path) state = TMemoryLockout{path};
  return state;
}

// Clears an expired lock as it reads it. The time left is rounded up, so 1 ms still counts as 1
// second and 0 is returned only once the lock has ended.
int MemoryLockRemainingSeconds(TMemoryLockout& state) {
  if (!state.Locked) return 0;
  const uint64_t now = GetTickCount64();
  if (now >= state.LockEndTick) {
    state.Locked = false;
    return 0;
  }
  const uint64_t leftMs = state.LockEndTick - now;
  return static_cast<int>(std::min<uint64_t>((leftMs + 999) / 1000, TAdminPasswordService::kLockSeconds));
}

// Writes need the database module; before it exists they fail cleanly.
void RequireDatabase() {
  if (!dmDatabase) throw std::runtime_error("AdminPassword: the database is not open");
}

}  // namespace

const char* TAdminPasswordService::EntryKey(TAdminGuardedEntry entry) {
  return kEntryKeys[static_cast<int>(entry)];
}

// A closed database, a missing row and an empty value all come back as empty text, and callers
// treat them alike as unset. A failing query throws.
std::string TAdminPasswordService::ReadSetting(const std::string& key) {
  if (!dmDatabase) return std::string();
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = :setting_key");
  q->ParamByName("setting_key").SetAsString(key);
  q->Open();
  std::string value;
  if (!q->Eof()) value = q->FieldByName("setting_value").AsString();
  q->Close();
  return value;
}

// Replaces the whole row for the key. It opens no transaction itself; callers that write several
// rows wrap the calls in one.
void TAdminPasswordService::WriteSetting(const std::string& key, const std::string& value,
                                         const std::string& valueType) {
  RequireDatabase();
  auto q = dmDatabase->NewQuery(
      "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
      "VALUES (:k, :v, :t, :u)");
  q->ParamByName("k").SetAsString(key);
  q->ParamByName("v").SetAsString(value);
  q->ParamByName("t").SetAsString(valueType);
  q->ParamByName("u").SetAsString(TAppClock::NowIso());
  q->ExecSQL();
}

// The result holds the prefix, the iteration count, a "$" and the key in lower-case hex. Because
// the count is part of the text, hashes made with another count still verify after
// kNewHashIterations changes.
std::string TAdminPasswordService::BuildPbkdf2Hash(const std::string& salt, const std::string& password,
                                                   int iterations) {
  TCryptoBytes key;
  Pbkdf2HmacSha256(BytesOf(password), BytesOf(salt), iterations, key);
  return std::string(kHashPrefix) + std::to_string(iterations) + "$" + BytesToHexLower(key);
}

std::string TAdminPasswordService::BuildLegacyHash(const std::string& salt, const std::string& password) {
  return LowerAscii(Sha256Hex(salt + ":" + password));
}

// Collects the differences of all characters instead of stopping at the first, so the time taken
// doesn't tell where the texts part. Only a difference in length returns early. Letter case is
// ignored, so upper-case hex matches too.
bool TAdminPasswordService::ConstantTimeEquals(const std::string& a, const std::string& b) {
  const std::string x = LowerAscii(a), y = LowerAscii(b);
  if (x.size() != y.size()) return false;
  unsigned char acc = 0;
  for (size_t i = 0; i < x.size(); ++i) acc |= static_cast<unsigned char>(x[i] ^ y[i]);
  return acc == 0;
}

// Text with the PBKDF2 prefix is checked with its own iteration count; anything else is taken as
// the older salted SHA-256 form. needsUpgrade describes the form of the stored text, not the
// outcome, and is true for an older hash even when the password is wrong, so read it together with
// the result.
bool TAdminPasswordService::VerifyStoredHash(const std::string& stored, const std::string& salt,
                                             const std::string& password, bool& needsUpgrade) {
  if (StartsWith(stored, kHashPrefix)) {
    needsUpgrade = false;
    const std::string rest = stored.substr(kHashPrefixLength);
    const size_t dollar = rest.find('$');
    if (dollar == std::string::npos) return false;
    const std::optional<int64_t> iterations = TryStrToInt64(rest.substr(0, dollar));
    // The upper limit bounds how long a stored value can keep the UI thread computing, and keeps
    // the cast to int in range.
    if (!iterations || *iterations < 1 || *iterations > kMaxIterations) return false;
    // The whole stored text is compared, so "050000" or "+50000" never match.
    return ConstantTimeEquals(stored, BuildPbkdf2Hash(salt, password, static_cast<int>(*iterations)));
  }
  needsUpgrade = true;
  return ConstantTimeEquals(stored, BuildLegacyHash(salt, password));
}

bool TAdminPasswordService::IsFactoryDefault(const std::string& password) {
  std::string hash = TrimText(ReadSetting(kFactoryHashKey));
  std::string salt = ReadSetting(kFactorySaltKey);
  // Salt and hash are replaced as a pair: with no hash in the settings, a salt found there is
  // ignored.
  if (hash.empty()) {
    hash = kBuiltInFactoryHash;
    salt = kBuiltInFactorySalt;
  }
  bool ignored = false;
  return VerifyStoredHash(hash, salt, password, ignored);
}

std::string TAdminPasswordService::ShownFactoryDefault() {
  return TrimText(ReadSetting(kFactoryHashKey)).empty() ? std::string(kBuiltInFactoryPassword) : std::string();
}

// Wall-clock time, rounded to the nearest second. The stored lock end uses it because, unlike the
// tick count, it still means something after a restart.
int64_t TAdminPasswordService::NowUnixSeconds() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(AppClockSource().Now().time_since_epoch());
  return static_cast<int64_t>(std::llround(ms.count() / 1000.0));
}

bool TAdminPasswordService::AppliesToTerminal() {
  return TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
}

bool TAdminPasswordService::IsHashUnset() { return TrimText(ReadSetting(kHashKey)).empty(); }

// Size is counted in bytes and only '0' to '9' pass, so digits of other scripts are refused.
bool TAdminPasswordService::IsValidPasswordFormat(const std::string& text) {
  if (text.size() < kMinDigits || text.size() > kMaxDigits) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int TAdminPasswordService::LockRemainingSeconds() {
  const int inMemory = MemoryLockRemainingSeconds(MemoryLockout());
  const int64_t until = TryStrToInt64(TrimText(ReadSetting(kLockedUntilKey))).value_or(0);
  const int64_t now = NowUnixSeconds();
  if (until <= now) return inMemory;
  // The cap matters when the clock was set back after a lock: an end 5000 seconds ahead still
  // reads as 300. With 120 seconds left in the table and 119 in memory the answer is 120.
  return std::max(inMemory, static_cast<int>(std::min<int64_t>(until - now, kLockSeconds)));
}

void TAdminPasswordService::RecordAttempt(bool success) {
  TMemoryLockout& memory = MemoryLockout();
  int stored = 0;
  try {
    stored = std::max(0, TryStrToInt(TrimText(ReadSetting(kFailuresKey))).value_or(0));
  } catch (const std::exception& e) {
    LogLine(std::string("AdminPassword: could not read attempt count: ") + e.what());
  }
  // A count whose write failed is still the count.
  const int count = memory.CountUnstored ? std::max(stored, memory.Failures) : stored;
  // A correct entry with nothing to reset writes nothing.
  if (success && count == 0) return;
  int next = 0;
  bool locks = false;
  if (!success) {
    next = count + 1;
    // With four failures counted, the fifth makes next 5: the lock starts and the count returns to
    // 0, so five fresh attempts follow once it ends.
    if (next >= kFailuresToLock) {
      locks = true;
      next = 0;
      memory.Locked = true;
      memory.LockEndTick = GetTickCount64() + static_cast<uint64_t>(kLockSeconds) * 1000;
      LogLine("AdminPassword: locked after repeated wrong passwords");
    }
  }
  memory.Failures = next;
  // Set before the write and cleared only after the commit, so a failure at any step between
  // leaves the memory count in force for the next attempt.
  memory.CountUnstored = true;
  bool started = false;
  try {
    RequireDatabase();
    started = DbBeginWrite();
    // Lock end and count go into one transaction, so the table can't hold the reset count without
    // the lock that explains it.
    if (locks) WriteSetting(kLockedUntilKey, std::to_string(NowUnixSeconds() + kLockSeconds), "integer");
    WriteSetting(kFailuresKey, std::to_string(next), "integer");
    DbCommitIfStarted(started);
    memory.CountUnstored = false;
  } catch (const std::exception& e) {
    // A rollback that fails too is swallowed, so the first error still gets logged and the caller
    // still gets its answer.
    try {
      if (dmDatabase) DbRollbackIfStarted(started);
    } catch (...) {
    }
    LogLine(std::string("AdminPassword: could not record attempt: ") + e.what());
  }
}

bool TAdminPasswordService::Verify(const std::string& password) {
  // During a lock even the correct password is refused, and the attempt is not counted.
  if (LockRemainingSeconds() > 0) return false;
  const std::string stored = TrimText(ReadSetting(kHashKey));
  if (stored.empty()) {
    const bool ok = IsFactoryDefault(password);
    RecordAttempt(ok);
    return ok;
  }
  bool needsUpgrade = false;
  const bool ok = VerifyStoredHash(stored, ReadSetting(kSaltKey), password, needsUpgrade);
  RecordAttempt(ok);
  // Only here, after a match, is the plain password known to be right, so this is where an older
  // hash can be rewritten. A failed rewrite doesn't change the result; the old hash stays and the
  // next successful entry tries again.
  if (ok && needsUpgrade) {
    try {
      SetPassword(password);
      LogLine("AdminPassword: upgraded stored hash to PBKDF2");
    } catch (const std::exception& e) {
      LogLine(std::string("AdminPassword: hash upgrade failed (kept old hash): ") + e.what());
    }
  }
  return ok;
}

// Salt and hash are written together: a new salt beside the old hash would refuse every password.
// The format is not checked here; ChangePassword does that before it calls.
void TAdminPasswordService::SetPassword(const std::string& password) {
  RequireDatabase();
  const std::string salt = TAppId::NewId();
  DbWrite([&] {
    WriteSetting(kSaltKey, salt, "string");
    WriteSetting(kHashKey, BuildPbkdf2Hash(salt, password, kNewHashIterations), "string");
  });
}

// The checks run in this order, and the first that fails decides the code. kCurrentRefused covers
// both a wrong current password and a running lock. An error while storing is thrown, not returned
// as a code.
int TAdminPasswordService::ChangePassword(const std::string& current, const std::string& next) {
  if (!Verify(current)) return kCurrentRefused;
  if (!IsValidPasswordFormat(next)) return kBadFormat;
  if (IsFactoryDefault(next)) return kFactoryDefault;
  SetPassword(next);
  return kChanged;
}

// An unset switch reads as off, as does any text other than "true" or "1"; case and surrounding
// blanks don't matter.
bool TAdminPasswordService::ReadSwitch(const std::string& key) {
  const std::string v = LowerAscii(TrimText(ReadSetting(key)));
  return v == "true" || v == "1";
}

void TAdminPasswordService::WriteSwitch(const std::string& key, bool on) {
  RequireDatabase();
  DbWrite([&] { WriteSetting(key, on ? "true" : "false", "boolean"); });
}

bool TAdminPasswordService::IsEntryProtected(TAdminGuardedEntry entry) { return ReadSwitch(EntryKey(entry)); }

void TAdminPasswordService::SetEntryProtected(TAdminGuardedEntry entry, bool on) { WriteSwitch(EntryKey(entry), on); }

bool TAdminPasswordService::IsCartRemovalGuarded() { return ReadSwitch(kCartRemovalKey); }

void TAdminPasswordService::SetCartRemovalGuarded(bool on) { WriteSwitch(kCartRemovalKey, on); }

}  // namespace varnel
