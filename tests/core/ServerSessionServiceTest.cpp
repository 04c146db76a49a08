/*
 * Checks the app settings and the sign-in session, both kept as rows of app_settings, through
 * static calls on one service and a real database. RawWrite and RawSetting go round the service's
 * memory, so a difference between a raw row and a getter tells whether an answer came from memory
 * or from the table. That memory and the record that the defaults have run are static and outlive
 * a test, which is why the fixture resets them around each case. Age is stepped by hand on a fake
 * clock. The last test uses no fixture and covers the state before a database exists.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/AppClock.h"
#include "core/LocalBackupService.h"
#include "core/LocalSchemaManager.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "support/FakeClock.h"
#include "SettingsTestSupport.h"

namespace varnel::test {
namespace {

using S = TServerSessionService;

class SessionTest : public SettingsDbTest {
 protected:
  void SetUp() override {
    SettingsDbTest::SetUp();
    SetAppClockSource(&clock_);
  }
  // Runs f on a second thread and counts the statements SQLite ran meanwhile.
  template <typename F>
  int OnWorker(F&& f) {
    // SQLite calls the trace function on the thread that runs the statement, so the worker adds to
    // this while the frame belongs to the test thread; hence an atomic.
    std::atomic<int> statements{0};
    // The trace belongs to this one connection: a statement run over a second connection would not
    // be counted.
    sqlite3_trace_v2(
        dmDatabase->RawHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void*, void*) {
          static_cast<std::atomic<int>*>(ctx)->fetch_add(1);
          return 0;
        },
        &statements);
    // Joined before anything is read back, since the lambdas passed in write to the test's locals
    // by reference.
    std::thread worker(std::forward<F>(f));
    worker.join();
    // A zero mask and a null callback end the trace. Left in place, it would keep a pointer to the
    // local counter after this function returns.
    sqlite3_trace_v2(dmDatabase->RawHandle(), 0, nullptr, nullptr);
    return statements.load();
  }
  TFakeClock clock_;
};

// Age runs from the load, not from the last read: the read at 29,999 ms does not renew the entry,
// so at 30,000 ms the table is read again.
TEST_F(SessionTest, TheUiThreadReloadsAKeyOnlyAfterThirtySeconds) {
  RawWrite("startup_screen", "tables");
  EXPECT_EQ(S::GetAppSetting("startup_screen"), "tables");
  RawWrite("startup_screen", "orders");  // another module writes the row directly
  clock_.AdvanceMs(29999);
  EXPECT_EQ(S::GetAppSetting("startup_screen"), "tables") << "answered from memory";
  clock_.AdvanceMs(1);
  EXPECT_EQ(S::GetAppSetting("startup_screen"), "orders") << "30 s after the load it reads the table";
  // The reload just above made the entry fresh again, so the deletion shows only after a further
  // full 30,000 ms.
  RawDelete("startup_screen");
  clock_.AdvanceMs(30000);
  EXPECT_EQ(S::GetAppSetting("startup_screen"), "") << "a row that is gone reads empty, not the old value";
  EXPECT_EQ(S::GetAppSetting("never_written"), "");
}

TEST_F(SessionTest, AWorkerThreadGetsOnlyFreshEntriesAndNeverTouchesTheDatabase) {
  RawWrite("ui_theme", "dark");
  RawWrite("other_key", "stored");
  // This read loads ui_theme into memory. other_key is not read here, so the worker meets a key
  // that has a row but no entry.
  ASSERT_EQ(S::GetAppSetting("ui_theme"), "dark");
  // No read follows on this thread, so what the worker finds for app_language is the entry left by
  // the write itself.
  S::SetAppSetting("app_language", "en");

  std::string fresh, written, neverRead;
  int statements = OnWorker([&] {
    fresh = S::GetAppSetting("ui_theme");
    written = S::GetAppSetting("app_language");
    neverRead = S::GetAppSetting("other_key");
  });
  EXPECT_EQ(fresh, "dark");
  EXPECT_EQ(written, "en") << "a write on the UI thread is seen at once";
  EXPECT_EQ(neverRead, "") << "the row exists, but the worker may not load it";
  EXPECT_EQ(statements, 0);
  EXPECT_EQ(CountOccurrences(ReadLog(),
                             "ServerSessionService: cache miss for key \"other_key\" in background thread; DB "
                             "fallback blocked"),
            1);

  // An entry aged exactly 30,000 ms already counts as stale, the same limit as on the UI thread.
  clock_.AdvanceMs(30000);
  std::string stale;
  statements = OnWorker([&] { stale = S::GetAppSetting("ui_theme"); });
  EXPECT_EQ(stale, "") << "a stale entry reads empty, not the stale value";
  EXPECT_EQ(statements, 0);
  EXPECT_EQ(S::GetAppSetting("ui_theme"), "dark") << "the UI thread reloads it";
  // The UI thread's reload in the line above gave the entry a new load time, so the worker is
  // served again without a statement of its own.
  statements = OnWorker([&] { stale = S::GetAppSetting("ui_theme"); });
  EXPECT_EQ(stale, "dark");
}

TEST_F(SessionTest, WritesStoreStringsAndAFailedWriteEmptiesTheCache) {
  S::SetAppSetting("sales_keypad_enabled", "1");
  EXPECT_EQ(RawColumn("sales_keypad_enabled", "value_type"), "string");
  std::string stamp = RawColumn("sales_keypad_enabled", "updated_at");
  // "2025-03-14 09:30:05" has 10 + 1 + 8 = 19 characters, with the separator at index 10. RawWrite
  // stamps its rows with 'x', so this text can only come from the service.
  EXPECT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[10], ' ') << "SQLite's datetime('now')";

  // Two keys and one value: the counts are compared before anything is stored, so not even the
  // pair that matches up, a and 1, reaches the table.
  try {
    SetAppSettings({"a", "b"}, {"1"});
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "SetAppSettings: key/value count mismatch");
  }
  EXPECT_EQ(RawSetting("a"), "<none>");

  SetAppSettings({"a", "b"}, {"1", "2"});
  EXPECT_EQ(RawSetting("a"), "1");
  EXPECT_EQ(RawSetting("b"), "2");

  // A write that fails leaves no value behind in memory either.
  ASSERT_EQ(S::GetAppSetting("a"), "1");
  // The trigger refuses the key c alone. The batch below therefore mixes an acceptable key with a
  // refused one, and a stored "changed" would reveal a half-kept write.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON app_settings WHEN NEW.setting_key = 'c' BEGIN SELECT "
       "RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(SetAppSettings({"a", "c"}, {"changed", "x"}));
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(RawSetting("a"), "1") << "rolled back";
  // The clock has not moved, so an entry still held for a, whether "1" or "changed", would be
  // fresh and hide this row. Reading the new text proves that the entry is gone.
  RawWrite("a", "other module");
  EXPECT_EQ(S::GetAppSetting("a"), "other module") << "the cache was emptied";
}

// SetAppSetting joins a write that is already open, so its return does not mean the value is
// committed. What it put in memory has to follow the fate of the outer write.
TEST_F(SessionTest, AWriteJoinedByALaterFailureLeavesNoValueInMemory) {
  S::SetAppSetting("receipt_copies", "1");
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON app_settings WHEN NEW.setting_key = 'refused_key' BEGIN SELECT "
       "RAISE(ABORT, 'refused'); END");
  // One tap storing two settings in one write: the second is refused.
  EXPECT_ANY_THROW(DbWrite([] {
    S::SetAppSetting("receipt_copies", "3");
    EXPECT_EQ(S::GetAppSetting("receipt_copies"), "3") << "inside the write it reads what it wrote";
    S::SetAppSetting("refused_key", "x");
  }));
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(RawSetting("receipt_copies"), "1") << "rolled back";
  EXPECT_EQ(S::GetAppSetting("receipt_copies"), "1") << "the rolled-back value is not kept in memory";

  // A committed outer write keeps its values in memory.
  DbWrite([] { S::SetAppSetting("receipt_copies", "2"); });
  // With the clock standing still, this direct change stays unseen. Getting "2" rather than this
  // text shows that the commit kept the entry.
  RawWrite("receipt_copies", "other module");
  EXPECT_EQ(S::GetAppSetting("receipt_copies"), "2") << "answered from memory";
}

// One stored address and what a start makes of it. Stored is a borrowed pointer, so the text
// behind it has to outlive the case.
struct TServerUrlCase {
  const char* Stored;
  // Decides three checks at once: whether token and store id survive, whether server_enabled is
  // turned off, and whether the reset is logged.
  bool SessionKept;
  bool Rewritten;
};

TEST_F(SessionTest, EnsureDefaultsKeepsTheStoredServerAddressOfficial) {
  const std::string official = S::OfficialApiEndpoint();
  // The third address is a longer host name under another domain, so comparing just the beginning
  // of the host would not be enough to reject it.
  const TServerUrlCase cases[] = {
      {"", false, true},
      {"https://elsewhere.example.com", false, true},
      {"https://api.varnel.ai.evil.example", false, true},
  };
  std::vector<TServerUrlCase> all(std::begin(cases), std::end(cases));
  // Trailing slashes and letter case do not make an address foreign: the session stays and the row
  // is put back in the official spelling. Both strings are named locals because the cases below
  // keep their c_str() pointers through the loop.
  std::string slashed = official + "//", upper = UpperAscii(official);
  all.push_back({slashed.c_str(), true, true});
  all.push_back({upper.c_str(), true, true});
  all.push_back({official.c_str(), true, false});
  for (const auto& c : all) {
    SCOPED_TRACE(c.Stored);
    const std::string resetLine = "ServerSessionService: reset non-official server endpoint and cleared session";
    // The log goes on growing from case to case, so the check further down uses the difference and
    // not the total.
    const int before = CountOccurrences(ReadLog(), resetLine);
    RawWrite("server_base_url", c.Stored);
    SetAppSettings({"server_auth_token", "server_store_id", "server_last_store_id", "server_login_id"},
                   {"tok", "store-1", "store-1", "manager"});
    // EnsureDefaults runs once per database. Without this reset the second case would skip it, and
    // the getters could answer from the case before.
    S::ResetForTests();
    S::EnsureDefaults();
    EXPECT_EQ(RawSetting("server_base_url"), official);
    EXPECT_EQ(S::GetAuthToken(), c.SessionKept ? "tok" : "");
    EXPECT_EQ(S::GetServerStoreId(), c.SessionKept ? "store-1" : "");
    EXPECT_EQ(RawSetting("server_last_store_id"), "store-1") << "survives the reset";
    if (!c.SessionKept) {
      EXPECT_EQ(RawSetting("server_enabled"), "false");
    }
    EXPECT_EQ(CountOccurrences(ReadLog(), resetLine) - before, c.SessionKept ? 0 : 1);
  }
}

TEST_F(SessionTest, EnsureDefaultsSeedsOnceAndMovesRetiredValues) {
  // These rows cover the different treatments: retired values that get replaced, a setting of the
  // store's own that has to stay, and a store id with no remembered last store beside it.
  RawWrite("upstage_ai_routing_model", "solar-mini");
  RawWrite("upstage_ai_summary_model", "solar-open2");
  RawWrite("cashier_hint_min_pair_count", "9");
  RawWrite("backoffice_web_url", S::RetiredBackofficeWebEndpoint());
  RawWrite("server_store_id", "store-7");
  S::EnsureDefaults();
  const std::pair<const char*, std::string> expected[] = {
      {"backoffice_web_url", S::OfficialBackofficeWebEndpoint()},
      {"upstage_ai_connection_mode", "direct"},
      {"upstage_ai_routing_model", "solar-mini4"},
      {"upstage_ai_summary_model", "solar-pro4"},
      {"closing_story_hide_amounts", "0"},
      {"cashier_hint_enabled", "true"},
      {"cashier_hint_min_confidence_bp", "1500"},
      {"cashier_hint_min_pair_count", "9"},  // an existing row is left alone
      {"copurchase_batch_lookback_days", "90"},
      {"copurchase_batch_last_status", ""},
      {"server_last_store_id", "store-7"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(RawSetting(key), value) << key;

  // Planted after the first run, this value stays as it is, because the second call does no work.
  // ResetForTests is what would let it run again.
  RawWrite("upstage_ai_routing_model", "solar-pro");
  S::EnsureDefaults();  // already ran for this database
  EXPECT_EQ(RawSetting("upstage_ai_routing_model"), "solar-pro");
}

TEST_F(SessionTest, IsLocalUrlLooksAtTheHostTheRequestReallyReaches) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/", true},
      {"HTTP://LocalHost:9/api/v1", true},
      {"https://localhost", true},
      {"http://localhost:1@evil.example/", false},
      {"http://user@localhost/", false},
      {"http://127.0.0.1@evil.example", false},
      {"http://localhost.evil.example/", false},
      {"http://127.0.0.1.nip.io/", false},
      {"http://[::1]:8080/", false},
      {"ftp://localhost/", false},
      {"localhost:8080", false},
      {"http://evil.example/#@localhost", false},
      {"", false},
  };
  for (const auto& [url, local] : cases) EXPECT_EQ(S::IsLocalUrl(url), local) << url;
}

TEST_F(SessionTest, OnlyALocalOverrideReplacesTheServerAddress) {
  ::setenv("VARNEL_SERVER_BASE_URL", " http://127.0.0.1:18080/// ", 1);
  // Outer spaces and the three trailing slashes are dropped, so callers can append a path that
  // starts with a slash.
  EXPECT_EQ(S::GetServerBaseUrl(), "http://127.0.0.1:18080");
  // The second read gives the same address but adds no second log line.
  EXPECT_EQ(S::GetServerBaseUrl(), "http://127.0.0.1:18080");
  EXPECT_EQ(CountOccurrences(ReadLog(), "ServerSessionService: URL override active VARNEL_SERVER_BASE_URL="
                                        "http://127.0.0.1:18080"),
            1);

  ::setenv("VARNEL_BACKOFFICE_WEB_URL", "http://localhost:1@evil.example/", 1);
  // localhost:1 is user information here, so the override is ignored and the official address
  // stands. The sign-up address is built on that same result.
  EXPECT_EQ(S::GetBackofficeWebUrl(), S::OfficialBackofficeWebEndpoint());
  EXPECT_EQ(S::GetBackofficeSignupUrl(), S::OfficialBackofficeWebEndpoint() + "/signup");
  EXPECT_EQ(CountOccurrences(ReadLog(), "ServerSessionService: ignored non-local URL override VARNEL_BACKOFFICE_WEB_URL"),
            1);

  ::setenv("VARNEL_SERVER_BASE_URL", "https://staging.example.com", 1);
  // Drops what is remembered of the earlier override. The address now in the environment uses
  // https but is not local, so it has no effect.
  S::ResetForTests();
  EXPECT_EQ(S::GetServerBaseUrl(), S::OfficialApiEndpoint());
}

TEST_F(SessionTest, SessionSignInAndOut) {
  EXPECT_FALSE(S::IsSignedIn());
  // "0001" is the login id without a row. The blank id passed to SaveSession further down leads to
  // the same answer.
  EXPECT_EQ(S::GetLoginId(), "0001");
  S::SetSocialProfile(" kakao ", "Kim", "https://img.example/a.png");
  S::SaveSession(" tok-abc ", " store-9 ", " Cafe Nine ", " ");
  EXPECT_TRUE(S::IsSignedIn());
  EXPECT_EQ(S::GetAuthToken(), "tok-abc");
  EXPECT_EQ(S::GetServerStoreName(), "Cafe Nine");
  EXPECT_EQ(S::GetLoginId(), "0001");
  EXPECT_EQ(S::GetSocialProvider(), "") << "a sign-in empties the social profile";
  EXPECT_EQ(RawSetting("server_enabled"), "true");

  S::SetLastLogin("store_id", "store-9");
  // Signing out clears the session but leaves the last store and login method, which a later
  // sign-in can offer again.
  S::ClearSession();
  EXPECT_FALSE(S::IsSignedIn());
  EXPECT_EQ(S::GetLastStoreId(), "store-9");
  EXPECT_EQ(S::GetLastLoginMethod(), "store_id");
  EXPECT_EQ(RawSetting("server_enabled"), "false");

  // The store id was cleared by the sign-out, so this leaves a token alone. The SaveSession below
  // tests the opposite half: signed in means both are present.
  S::SetAppSetting("server_auth_token", "only-token");
  EXPECT_FALSE(S::IsSignedIn()) << "token without store";
  S::SaveSession("", "store-1", "", "");
  EXPECT_FALSE(S::IsSignedIn()) << "store without token";
}

TEST_F(SessionTest, AiConnectionMode) {
  // Two spellings select the proxy, compared without case or outer spaces; the other texts here,
  // including the near miss "proxy", mean a direct connection.
  const std::pair<const char*, bool> cases[] = {{"server", true},       {"SERVER", true}, {" server_proxy ", true},
                                                {"SERVER_PROXY", true}, {"direct", false}, {"", false},
                                                {"proxy", false}};
  for (const auto& [mode, proxy] : cases) {
    S::SetAppSetting("upstage_ai_connection_mode", mode);
    EXPECT_EQ(S::IsAiServerProxyMode(), proxy) << mode;
  }
  S::SetAiConnectionMode(1);
  EXPECT_EQ(RawSetting("upstage_ai_connection_mode"), "server_proxy");
  S::SetAiConnectionMode(0);
  EXPECT_EQ(RawSetting("upstage_ai_connection_mode"), "direct");
}

TEST_F(SessionTest, TheSessionTokenIsNeverStoredInClear) {
  const std::string token = "tok-SECRET-4f1c2a9e";
  S::SaveSession(token, "store-1", "Cafe", "0001");
  // The raw row shows the sealed form and the getter the clear one, so sealing and opening both
  // happen inside the service.
  const std::string stored = RawSetting("server_auth_token");
  EXPECT_TRUE(TSecretSeal::IsSealed(stored)) << stored;
  EXPECT_EQ(stored.find(token), std::string::npos);
  EXPECT_EQ(S::GetAuthToken(), token);
  // Without this the getter could answer from memory and would not show that the stored row can be
  // opened.
  S::ClearSettingsCache();
  EXPECT_EQ(S::GetAuthToken(), token) << "opened again when read from the table";
  EXPECT_EQ(TStoreContextService::ReadSetting("server_auth_token"), token);

  dmDatabase->ResetToIdle();
  TLocalBackupService::RunBackup();
  const std::string backup = ReadFileBytes(TLocalBackupService::GetTodayBackupPath());
  // Comes before the search for the token, because a backup without the row would pass that search
  // while proving nothing.
  ASSERT_NE(backup.find("seal:v1:"), std::string::npos) << "the day's backup holds the sealed row";
  EXPECT_EQ(backup.find(token), std::string::npos);

  Database::FinalizeInstance();
  // Searching the file's bytes also covers free space in its pages, which a query cannot see.
  const std::string file = ReadFileBytes(DbPath());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.find(token), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(DataDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the data folder is the user's alone";
}

TEST_F(SessionTest, AClearTokenFromAnEarlierVersionIsSealedAtStart) {
  const std::string token = "legacy-clear-token-77";
  RawWrite("server_auth_token", token);
  RawWrite("server_store_id", "store-1");
  const std::string apiKey = "up_legacy_clear_api_key_31";  // the AI assistant's key, kept in clear before
  RawWrite("upstage_api_key", apiKey);
  // The start rewrites both rows in sealed form, while the getters go on returning the same text
  // as before.
  S::EnsureDefaults();
  EXPECT_TRUE(TSecretSeal::IsSealed(RawSetting("server_auth_token")));
  EXPECT_EQ(S::GetAuthToken(), token);
  EXPECT_TRUE(TSecretSeal::IsSealed(RawSetting("upstage_api_key")));
  EXPECT_EQ(S::GetAppSetting("upstage_api_key"), apiKey);
  Database::FinalizeInstance();
  const std::string file = ReadFileBytes(DbPath());
  // SQLite can leave the bytes of a replaced row in unused page space, so a sealed row alone would
  // not prove that the clear text has left the file.
  EXPECT_EQ(file.find(token), std::string::npos);
  EXPECT_EQ(file.find(apiKey), std::string::npos);
}

TEST_F(SessionTest, ASealedTokenThatDoesNotOpenReadsAsSignedOut) {
  S::SaveSession("tok-1", "store-1", "Cafe", "0001");
  WriteFileBytes(TSecretSeal::KeyFilePath(), std::string(32, 'k'));  // another key
  // Both caches have to go: the old key in memory could still open the row, and the settings cache
  // could still hold the token itself.
  TSecretSeal::ForgetLoadedKeys();
  S::ClearSettingsCache();
  EXPECT_EQ(S::GetAuthToken(), "");
  // The store id is still stored, so it is the unreadable token alone that makes this signed out.
  EXPECT_FALSE(S::IsSignedIn());
  EXPECT_EQ(ReadLog().find("tok-1"), std::string::npos) << "never logged";
}

TEST(SessionWithoutDatabase, ReadsAreEmptyAndWritesDoNothing) {
  TServerSessionService::ResetForTests();
  // Relies on earlier tests having closed their database; if one is still open, the assertion ends
  // the test before the writes below could reach it.
  ASSERT_EQ(dmDatabase, nullptr);
  EXPECT_EQ(S::GetAppSetting("anything"), "");
  S::SetAppSetting("anything", "x");
  SetAppSettings({"a"}, {"b"});
  S::EnsureDefaults();
  // The official address is built in and needs no row, so it is available before a database is.
  EXPECT_EQ(S::GetServerBaseUrl(), S::OfficialApiEndpoint());
}

}  // namespace
}  // namespace varnel::test
