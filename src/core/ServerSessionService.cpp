/*
 * Keeps server session, address and feature settings in the app_settings table, with a
 * time-limited cache in front of it. Reads go to the cache and, on the main thread only, to the
 * table; writes go to the table first and then into the cache. Secret keys are sealed on the way
 * into the table and opened on the way out, so the cache holds clear text. EnsureDefaults seeds
 * and migrates the rows once per database, and many getters call it first. Keys cached during an
 * open write are remembered, so that a rollback can drop them.
 */
#include "core/ServerSessionService.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>
#include <utility>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/PathUtils.h"
#include "core/SecretSeal.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"

#ifndef VARNEL_OFFICIAL_API_URL
// Each of these four addresses can be set by the build; the value here applies when it is not.
#define VARNEL_OFFICIAL_API_URL "https://api.varnel.ai"
#endif
#ifndef VARNEL_OFFICIAL_WEB_URL
#define VARNEL_OFFICIAL_WEB_URL "https://office.varnel.ai"
#endif
#ifndef VARNEL_RETIRED_API_URL
#define VARNEL_RETIRED_API_URL "https://varnel-api.fly.dev"
#endif
#ifndef VARNEL_RETIRED_WEB_URL
#define VARNEL_RETIRED_WEB_URL "https://varnel-office.fly.dev"
#endif

namespace varnel {

namespace {

constexpr const char* kReadSql = "SELECT setting_value FROM app_settings WHERE setting_key = :key";
// Overwrites an existing row, whereas the seed statement below leaves one alone, so seeding never
// undoes a stored choice.
constexpr const char* kWriteSql =
    "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES (:key, :val, "
    "'string', datetime('now'))";
constexpr const char* kSeedSql =
    "INSERT OR IGNORE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES (:key, :val, "
    "'string', datetime('now'))";
// Compares the stored text exactly, so a value that is not the listed old one stays. A sealed
// secret could not be matched this way.
constexpr const char* kReplaceSql =
    "UPDATE app_settings SET setting_value = :new_val, updated_at = datetime('now') WHERE setting_key = :key AND "
    "setting_value = :old_val";
constexpr const char* kServerAddressSql =
    "SELECT setting_value FROM app_settings WHERE setting_key = 'server_base_url'";

// Everything below is read and changed under lock. values holds opened secrets, not their sealed
// form, and ticks holds the GetTickCount64 time from which the age of an entry is counted.
struct TCacheState {
  std::mutex lock;
  std::unordered_map<std::string, std::string> values;
  std::unordered_map<std::string, uint64_t> ticks;
  bool seeded = false;
  bool serverOverrideLogged = false;
  bool backofficeOverrideLogged = false;
  // The database the entries and the seeded flag belong to: a cache never
  // outlives the database it was filled from.
  std::string owner;
  // Keys cached from a write that has not ended yet: dropped when it is
  // rolled back, so the cache never keeps a value the database lost.
  std::vector<std::string> uncommitted;
};

TCacheState& State() {
  static TCacheState* s = new TCacheState();  // lives to the very end of the process
  return *s;
}

std::string CurrentDatabaseName() { return dmDatabase ? dmDatabase->Connection().DatabaseName : std::string(); }

// Caller holds the lock.
void SyncOwnerLocked(TCacheState& s, const std::string& db) {
  // The override-logged flags are not reset with the rest: they concern the process environment,
  // not the database.
  if (s.owner == db) return;
  s.values.clear();
  s.ticks.clear();
  s.seeded = false;
  s.owner = db;
}

std::string StripTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string Trimmed(const std::string& key) { return TrimText(TServerSessionService::GetAppSetting(key)); }

void BindKeyValue(TSqlQuery& q, const std::string& key, const std::string& value) {
  q.ParamByName("key").SetAsString(key);
  q.ParamByName("val").SetAsString(value);
}

// The write that cached some keys ended: kept when it committed, else gone.
void ForgetUncommittedSettings(bool committed) {
  TCacheState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // A key may be listed more than once; erasing it again does nothing. After a rollback the next
  // read of a dropped key goes back to the table.
  if (!committed)
    for (const std::string& key : s.uncommitted) {
      s.values.erase(key);
      s.ticks.erase(key);
    }
  s.uncommitted.clear();
}

void ListenForWriteEnds() {
  // The comma expression makes the registration part of initialising a static, so it happens once
  // however often this is called. Callers run it before they add a key to the uncommitted list.
  static const bool listening = (SetWriteEndListener(&ForgetUncommittedSettings), true);
  (void)listening;
}

// Runs body in a write of its own (or joins the running one); on failure the
// cache is emptied, because entries may hold values that were rolled back.
template <typename F>
void WriteSettings(F&& body) {
  try {
    DbWrite(std::forward<F>(body));
  } catch (...) {
    TServerSessionService::ClearSettingsCache();
    throw;
  }
}

// Inserted before the migration steps in EnsureDefaults, which can then rely on these rows being
// there. An empty default reads the same as a missing row.
const std::vector<std::pair<std::string, std::string>>& FirstSeeds() {
  static const std::vector<std::pair<std::string, std::string>> seeds = {
      {"server_base_url", VARNEL_OFFICIAL_API_URL},
      {"backoffice_web_url", VARNEL_OFFICIAL_WEB_URL},
      {"server_auth_token", ""},
      {"server_store_id", ""},
      {"server_last_store_id", ""},
      {"server_store_name", ""},
      {"server_login_id", ""},
      {"upstage_ai_connection_mode", "direct"},
      {"upstage_ai_routing_model", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-pro4"},
      {"closing_story_hide_amounts", "0"},
  };
  return seeds;
}

const std::vector<std::pair<std::string, std::string>>& LaterSeeds() {
  static const std::vector<std::pair<std::string, std::string>> seeds = {
      {"cashier_hint_enabled", "true"},
      {"cashier_hint_option_missing_enabled", "true"},
      {"cashier_hint_copurchase_enabled", "true"},
      {"cashier_hint_exclude_low_margin", "false"},
      {"cashier_hint_min_confidence_bp", "1500"},
      {"cashier_hint_min_lift_bp", "12000"},
      {"cashier_hint_min_pair_count", "5"},
      {"cashier_hint_min_anchor_orders", "30"},
      {"copurchase_batch_lookback_days", "90"},
      {"copurchase_batch_hour_bucket_size", "3"},
      {"copurchase_batch_last_run_business_date", ""},
      {"copurchase_batch_last_status", ""},
  };
  return seeds;
}

struct TRetired {
  const char* key;
  std::string oldValue;
  std::string newValue;
};

// Applied row by row with exact comparison. None of the new model names is also listed as an old
// one, so a model setting changes at most once in a run.
const std::vector<TRetired>& RetiredValues() {
  static const std::vector<TRetired> rows = {
      {"upstage_ai_routing_model", "solar-1-mini-chat", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-1-mini-chat", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-open2", "solar-pro4"},
      {"upstage_ai_routing_model", "solar-pro3", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-pro3", "solar-pro4"},
      {"upstage_ai_routing_model", "solar-pro2", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-pro2", "solar-pro4"},
      {"upstage_ai_routing_model", "solar-pro", "solar-pro4"},
      {"upstage_ai_summary_model", "solar-pro", "solar-pro4"},
      {"upstage_ai_routing_model", "solar-mini", "solar-mini4"},
      {"upstage_ai_summary_model", "solar-mini", "solar-mini4"},
      {"backoffice_web_url", VARNEL_RETIRED_WEB_URL, VARNEL_OFFICIAL_WEB_URL},
      {"server_base_url", VARNEL_RETIRED_API_URL, VARNEL_OFFICIAL_API_URL},
  };
  return rows;
}

}  // namespace

// ---- secret settings ----------------------------------------------------

const std::vector<std::string>& SecretSettingKeys() {
  // Every setting that holds a credential belongs here; code outside the
  // settings layer never reads these rows with its own SQL.
  static const std::vector<std::string> keys = {
      "server_auth_token",
      "multi_pos_pairing_token",
      "multi_pos_device_token",
      "multi_pos_approved_tokens",
      "web_order_main_token",
      "upstage_api_key",
  };
  return keys;
}

// The comparison is exact, including case. A key missing from the list is stored in clear.
bool IsSecretSettingKey(const std::string& key) {
  const auto& keys = SecretSettingKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string SealSettingValue(const std::string& key, const std::string& value) {
  // An empty value stays empty rather than being sealed, so clearing a secret needs no key file
  // and the row can be seen to be empty.
  if (value.empty() || !IsSecretSettingKey(key)) return value;
  // The setting's name is part of the context, and UnsealSettingValue must build the same string.
  // Changing this prefix would make every value already sealed unreadable.
  return TSecretSeal::Seal(value, "app_settings:" + key);
}

std::string UnsealSettingValue(const std::string& key, const std::string& stored) {
  if (stored.empty() || !IsSecretSettingKey(key)) return stored;
  if (!TSecretSeal::IsSealed(stored)) return stored;  // written before sealing; EnsureDefaults seals it
  std::string plain;
  if (TSecretSeal::TryUnseal(stored, "app_settings:" + key, plain)) return plain;
  LogLine("ServerSessionService: sealed value of \"" + key + "\" could not be opened; reading it as empty");
  // A lost or replaced key thus looks like a missing credential: with an empty auth token,
  // IsSignedIn answers false.
  return std::string();
}

// ---- cache ----------------------------------------------------------------

std::string TServerSessionService::GetAppSetting(const std::string& key) {
  std::string result;
  if (!dmDatabase) return result;
  // Taken before the query, so an entry's age counts from the start of the read, not from its end.
  const uint64_t now = GetTickCount64();
  const std::string db = CurrentDatabaseName();
  TCacheState& s = State();
  bool fresh = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    SyncOwnerLocked(s, db);
    auto v = s.values.find(key);
    auto t = s.ticks.find(key);
    if (v != s.values.end()) result = v->second;
    // An entry needs both a value and a tick, and must be younger than kCacheFreshMs; at exactly
    // that age it is read again.
    fresh = v != s.values.end() && t != s.ticks.end() && now - t->second < kCacheFreshMs;
  }
  if (fresh) return result;
  // A worker thread gets only what was cached recently. A missing or expired entry reads as empty
  // here, even when the table has a value, so the main thread has to read or write the key
  // beforehand.
  if (!IsMainThread()) {
    LogLine("ServerSessionService: cache miss for key \"" + key + "\" in background thread; DB fallback blocked");
    return std::string();
  }
  // The table is the truth: a row that is gone reads as empty.
  result.clear();
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(kReadSql);
    q->ParamByName("key").SetAsString(key);
    q->Open();
    // Opened while the cache lock is not held, since this may have to load the key file.
    if (!q->Eof()) result = UnsealSettingValue(key, q->FieldByName("setting_value").AsString());
    q->Close();
  }
  {
    std::lock_guard<std::mutex> g(s.lock);
    // The lock was released during the query, so the owner is matched again before storing. A
    // missing row is cached as empty too, which spares repeated queries for an absent key.
    SyncOwnerLocked(s, db);
    s.values[key] = result;
    s.ticks[key] = now;
    // Read inside a write, the row may still be rolled back.
    if (dmDatabase->IsWriteActive()) {
      ListenForWriteEnds();
      s.uncommitted.push_back(key);
    }
  }
  return result;
}

// Begins no write of its own, so several calls can share one. The row is written before the cache
// is touched: if sealing or the statement raises, the cache keeps its earlier entry.
void TServerSessionService::SetAppSettingRaw(const std::string& key, const std::string& value) {
  if (!dmDatabase) return;
  ListenForWriteEnds();
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(kWriteSql);
    BindKeyValue(*q, key, SealSettingValue(key, value));
    q->ExecSQL();
  }
  const uint64_t now = GetTickCount64();
  const std::string db = CurrentDatabaseName();
  TCacheState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  SyncOwnerLocked(s, db);
  // The clear value goes into the cache, while the row above got the sealed one.
  s.values[key] = value;
  s.ticks[key] = now;
  // Outside a write the statement has already taken effect by itself, so there is nothing to undo
  // later.
  if (dmDatabase->IsWriteActive()) s.uncommitted.push_back(key);
}

void TServerSessionService::SetAppSetting(const std::string& key, const std::string& value) {
  if (!dmDatabase) return;
  WriteSettings([&] { SetAppSettingRaw(key, value); });
}

void SetAppSettings(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  // Checked before anything is written. The pairs then go into a single write, so either all of
  // them are stored or none; if a key occurs twice, the later value wins.
  if (keys.size() != values.size()) throw std::runtime_error("SetAppSettings: key/value count mismatch");
  if (!dmDatabase) return;
  WriteSettings([&] {
    for (size_t i = 0; i < keys.size(); ++i) TServerSessionService::SetAppSettingRaw(keys[i], values[i]);
  });
}

// Leaves the seeded flag and the owner alone, so EnsureDefaults does not run again because of it.
void TServerSessionService::ClearSettingsCache() {
  TCacheState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.clear();
  s.ticks.clear();
}

void TServerSessionService::ResetForTests() {
  TCacheState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.clear();
  s.ticks.clear();
  s.seeded = false;
  s.serverOverrideLogged = false;
  s.backofficeOverrideLogged = false;
  s.owner.clear();
}

// ---- defaults -------------------------------------------------------------

void TServerSessionService::EnsureDefaults() {
  if (!dmDatabase) return;
  // The database belongs to the main thread; a worker that gets here first
  // leaves the seeding to it.
  if (!IsMainThread()) return;
  TCacheState& s = State();
  const std::string db = CurrentDatabaseName();
  {
    std::lock_guard<std::mutex> g(s.lock);
    SyncOwnerLocked(s, db);
    if (s.seeded) return;
    // Set before the work is done, so a further call for this database returns at once. The
    // failure path below takes it back.
    s.seeded = true;
  }
  // The result is handed to the commit or rollback at the end, which tells them whether this call
  // began the write or found one already running.
  bool started = DbBeginWrite();
  try {
    auto q = dmDatabase->NewQuery();
    // Goes straight to the table and past the cache. A key cached as empty before its seed was
    // inserted is corrected only by clearing the cache after the commit.
    auto seed = [&](const std::string& key, const std::string& value) {
      q->SetSql(kSeedSql);
      BindKeyValue(*q, key, SealSettingValue(key, value));
      q->ExecSQL();
    };
    for (const auto& [key, value] : FirstSeeds()) seed(key, value);

    // Has to come before the address check, which may blank server_store_id. With store id "S1"
    // and no last id, "S1" is copied here and survives a reset further down.
    if (Trimmed("server_last_store_id").empty()) {
      std::string storeId = Trimmed("server_store_id");
      if (!storeId.empty()) SetAppSettingRaw("server_last_store_id", storeId);
    }

    // Also before the address check: a stored retired server address is turned into the official
    // one here, so the check finds a match and the session is kept.
    for (const auto& r : RetiredValues()) {
      q->SetSql(kReplaceSql);
      q->ParamByName("new_val").SetAsString(r.newValue);
      q->ParamByName("key").SetAsString(r.key);
      q->ParamByName("old_val").SetAsString(r.oldValue);
      q->ExecSQL();
    }

    // The stored server address always names the official endpoint.
    q->SetSql(kServerAddressSql);
    q->Open();
    if (!q->Eof()) {
      const std::string official = OfficialApiEndpoint();
      std::string v = TrimText(q->FieldByName("setting_value").AsString());
      std::string u = StripTrailingSlashes(v);
      q->Close();
      // Case and trailing slashes do not count as a different server. The official address with a
      // "/" at its end fails only the exact comparison below: its text is rewritten and the
      // session stays. Any other address drops the session, as its token and store id belong to
      // another server.
      if (!SameTextAscii(u, official)) {
        SetAppSettingRaw("server_base_url", official);
        for (const char* key : {"server_auth_token", "server_store_id", "server_store_name", "server_login_id"})
          SetAppSettingRaw(key, "");
        SetAppSettingRaw("server_enabled", "false");
        LogLine("ServerSessionService: reset non-official server endpoint and cleared session");
      } else if (v != official) {
        SetAppSettingRaw("server_base_url", official);
      }
    } else {
      q->Close();
    }

    for (const auto& [key, value] : LaterSeeds()) seed(key, value);

    // Secrets written in clear by an earlier version are sealed now; deleted
    // page content is overwritten so the clear text does not linger in the file.
    bool secureDelete = false;
    // Reads the rows directly, because GetAppSetting would return the opened value and hide
    // whether the row is sealed.
    for (const std::string& key : SecretSettingKeys()) {
      q->SetSql(kReadSql);
      q->ParamByName("key").SetAsString(key);
      q->Open();
      std::string stored = q->Eof() ? std::string() : q->FieldByName("setting_value").AsString();
      q->Close();
      if (stored.empty() || TSecretSeal::IsSealed(stored)) continue;
      if (!secureDelete) {
        // Switched on at the first clear secret found, before its row is replaced, and not
        // switched off again here. Databases with nothing left to seal skip it.
        dmDatabase->ExecRawQuiet("PRAGMA secure_delete = ON");
        secureDelete = true;
      }
      // Seals because the key is in the secret list. If no key can be had this raises, and the
      // whole run, seeds included, is rolled back.
      SetAppSettingRaw(key, stored);
      LogLine("ServerSessionService: sealed the stored value of \"" + key + "\"");
    }

    // The query object is destroyed before the commit, so it holds no open statement when the
    // write ends.
    q.reset();
    DbCommitIfStarted(started);
    ClearSettingsCache();
  } catch (...) {
    DbRollbackIfStarted(started);
    {
      std::lock_guard<std::mutex> g(s.lock);
      // Lets the next call try again. The exception still goes on to the caller, so a getter that
      // calls EnsureDefaults can raise as well.
      s.seeded = false;
    }
    ClearSettingsCache();
    throw;
  }
}

// ---- addresses ------------------------------------------------------------

std::string TServerSessionService::OfficialApiEndpoint() { return VARNEL_OFFICIAL_API_URL; }
std::string TServerSessionService::OfficialBackofficeWebEndpoint() { return VARNEL_OFFICIAL_WEB_URL; }
std::string TServerSessionService::RetiredApiEndpoint() { return VARNEL_RETIRED_API_URL; }
std::string TServerSessionService::RetiredBackofficeWebEndpoint() { return VARNEL_RETIRED_WEB_URL; }

// Accepts just these two spellings of the host; other loopback forms such as "::1" are refused.
bool TServerSessionService::IsLocalUrl(const std::string& url) {
  TUrlParts parts;
  // Any user-info part is refused: it is how "localhost" is made to look like the host.
  return IsHttpUrl(url, &parts) && !parts.HasUserInfo &&
         (SameTextAscii(parts.Host, "localhost") || parts.Host == "127.0.0.1");
}

// Returns the override without trailing slashes, or empty when it is unset or not local, so
// callers need only test for empty. The variable is read at every call, but its outcome is logged
// once.
std::string TServerSessionService::ReadUrlOverride(const char* name, bool serverFlag) {
  std::string value = TrimText(GetEnv(name));
  if (value.empty()) return value;
  TCacheState& s = State();
  bool local = IsLocalUrl(value);
  if (local) value = StripTrailingSlashes(value);
  bool firstTime = false;
  {
    // Testing and setting the flag under one lock lets a single thread do the logging when several
    // arrive together.
    std::lock_guard<std::mutex> g(s.lock);
    bool& logged = serverFlag ? s.serverOverrideLogged : s.backofficeOverrideLogged;
    firstTime = !logged;
    logged = true;
  }
  if (local) {
    if (firstTime) LogLine(std::string("ServerSessionService: URL override active ") + name + "=" + value);
    return value;
  }
  if (firstTime) LogLine(std::string("ServerSessionService: ignored non-local URL override ") + name);
  return std::string();
}

// The stored server_base_url is not consulted: the result is a local override or the official
// address.
std::string TServerSessionService::GetServerBaseUrl() {
  EnsureDefaults();
  std::string v = ReadUrlOverride("VARNEL_SERVER_BASE_URL", true);
  return v.empty() ? OfficialApiEndpoint() : v;
}

std::string TServerSessionService::GetBackofficeWebUrl() {
  EnsureDefaults();
  std::string v = ReadUrlOverride("VARNEL_BACKOFFICE_WEB_URL", false);
  if (!v.empty()) return v;
  // Unlike the server address, the stored web address is used. Slashes are stripped because the
  // login and signup paths are appended with their own leading "/".
  v = Trimmed("backoffice_web_url");
  if (v.empty()) v = OfficialBackofficeWebEndpoint();
  return StripTrailingSlashes(v);
}

std::string TServerSessionService::GetBackofficeLoginUrl() { return GetBackofficeWebUrl() + "/login"; }
std::string TServerSessionService::GetBackofficeSignupUrl() { return GetBackofficeWebUrl() + "/signup"; }

// ---- session ----------------------------------------------------------------

std::string TServerSessionService::GetAuthToken() {
  EnsureDefaults();
  return Trimmed("server_auth_token");
}

std::string TServerSessionService::GetServerStoreId() { return Trimmed("server_store_id"); }

std::string TServerSessionService::GetLastStoreId() {
  EnsureDefaults();
  std::string v = Trimmed("server_last_store_id");
  // The last id outlives ClearSession, so the previous store is still known after signing out.
  return v.empty() ? GetServerStoreId() : v;
}

std::string TServerSessionService::GetServerStoreName() { return Trimmed("server_store_name"); }

std::string TServerSessionService::GetLoginId() {
  std::string v = Trimmed("server_login_id");
  return v.empty() ? GetDefaultLoginId() : v;
}

std::string TServerSessionService::GetDefaultLoginId() { return "0001"; }

// The token is read first, and that runs EnsureDefaults, which may blank a session of another
// server before the store id is looked at. On a worker thread an uncached value makes this false.
bool TServerSessionService::IsSignedIn() { return !GetAuthToken().empty() && !GetServerStoreId().empty(); }

// One write covers all rows, so a token is never stored without its store. The social fields are
// blanked here, so SetSocialProfile has to be called after this, not before.
void TServerSessionService::SaveSession(const std::string& token, const std::string& storeId,
                                        const std::string& storeName, const std::string& loginId) {
  if (!dmDatabase) return;
  WriteSettings([&] {
    SetAppSettingRaw("server_auth_token", TrimText(token));
    SetAppSettingRaw("server_store_id", TrimText(storeId));
    SetAppSettingRaw("server_last_store_id", TrimText(storeId));
    SetAppSettingRaw("server_store_name", TrimText(storeName));
    SetAppSettingRaw("server_login_id", TrimText(loginId));
    SetAppSettingRaw("server_enabled", "true");
    SetAppSettingRaw("server_social_provider", "");
    SetAppSettingRaw("server_social_display_name", "");
    SetAppSettingRaw("server_social_avatar_url", "");
  });
}

// Leaves server_last_store_id and the last_login_ settings in place, so a later sign-in can still
// refer to them.
void TServerSessionService::ClearSession() {
  if (!dmDatabase) return;
  WriteSettings([&] {
    SetAppSettingRaw("server_auth_token", "");
    SetAppSettingRaw("server_store_id", "");
    SetAppSettingRaw("server_store_name", "");
    SetAppSettingRaw("server_login_id", "");
    SetAppSettingRaw("server_enabled", "false");
    SetAppSettingRaw("server_social_provider", "");
    SetAppSettingRaw("server_social_display_name", "");
    SetAppSettingRaw("server_social_avatar_url", "");
  });
}

void TServerSessionService::SetSocialProfile(const std::string& provider, const std::string& displayName,
                                             const std::string& avatarUrl) {
  // Keys and values are paired by position, so both lists must keep the same order.
  SetAppSettings({"server_social_provider", "server_social_display_name", "server_social_avatar_url"},
                 {TrimText(provider), TrimText(displayName), TrimText(avatarUrl)});
}

std::string TServerSessionService::GetSocialProvider() {
  EnsureDefaults();
  return Trimmed("server_social_provider");
}

std::string TServerSessionService::GetSocialDisplayName() {
  EnsureDefaults();
  return Trimmed("server_social_display_name");
}

void TServerSessionService::SetLastLogin(const std::string& method, const std::string& storeId) {
  // These two keys are not among the seeds; until the first login is recorded they read as empty.
  SetAppSettings({"last_login_method", "last_login_store_id"}, {TrimText(method), TrimText(storeId)});
}

std::string TServerSessionService::GetLastLoginMethod() {
  EnsureDefaults();
  return Trimmed("last_login_method");
}

std::string TServerSessionService::GetLastLoginStoreId() {
  EnsureDefaults();
  return Trimmed("last_login_store_id");
}

bool TServerSessionService::IsAiServerProxyMode() {
  EnsureDefaults();
  // Two spellings are accepted in any case; an empty or unknown mode counts as direct.
  std::string mode = LowerAscii(Trimmed("upstage_ai_connection_mode"));
  return mode == "server_proxy" || mode == "server";
}

void TServerSessionService::SetAiConnectionMode(int mode) {
  // Only 1 selects the proxy; every other number is stored as "direct".
  SetAppSetting("upstage_ai_connection_mode", mode == 1 ? "server_proxy" : "direct");
}

}  // namespace varnel
