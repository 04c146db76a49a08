// The admin password service: the factory default, changing and storing the
// password (checked against Python's hashlib), the lock-out on the fake
// clock, older hashes and their upgrade, malformed hashes and the switches.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "settings/AdminPasswordService.h"
#include "support/ExternalTools.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using S = TAdminPasswordService;

// Drives the static password service through its public calls and checks the returned result
// against the app_settings rows and the log. The fixture puts a fake clock behind the app clock,
// so lock times move only when a test advances them. Tests seed rows with Put where the service
// would not write such a value itself, and read back with Setting, which goes round the service.
// Expected hashes come from Python, so the service's own hashing is never its own reference.
class AdminPasswordTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Both services are reset before each test, so that nothing they hold, such as a terminal
    // role, reaches the next one.
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    // The service stores lock ends in whole seconds, so this start shows up in the tests below as
    // 1767225600.
    clock_.SetUnixMs(1767225600000);  // 2026-01-01 00:00:00 UTC
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the global source has to let go of it before the
    // fixture is destroyed.
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  static std::string Setting(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  // Writes the row straight into the table, replacing one of the same key, so a test can plant
  // values that the service would refuse or never produce.
  static void Put(const std::string& key, const std::string& value) {
    Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
         "VALUES (:k, :v, 'string', '2026-01-01T00:00:00')",
         {{"k", key}, {"v", value}});
  }
  // The reference: Python's own PBKDF2, independent of our OpenSSL call.
  static std::string PythonPbkdf2(const std::string& digits, const std::string& salt, int iterations) {
    const std::string python = FindDebianPython();
    // Without Python the marker ends up in the expected hash, so the comparison fails with a
    // readable reason instead of passing unchecked.
    if (python.empty()) return "<no python>";
    // The salt goes in as the bytes of its text, hyphens included, and is not decoded first; the
    // service has to feed its salt the same way.
    const auto r = RunTool({python, "-c",
                            "import hashlib,sys; print(hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), "
                            "sys.argv[2].encode(), int(sys.argv[3])).hex())",
                            digits, salt, std::to_string(iterations)});
    // Python's print ends the line, and that newline would spoil the comparison.
    return TrimText(r.StdOut);
  }
  TFakeClock clock_;
};

TEST_F(AdminPasswordTest, TheFactoryDefaultPassesUntilAPasswordIsSetAndIsNeverStored) {
  EXPECT_TRUE(S::IsHashUnset());
  EXPECT_TRUE(S::Verify("6837"));
  // One digit short and one digit too many: a matching beginning is not enough.
  EXPECT_FALSE(S::Verify("683"));
  EXPECT_FALSE(S::Verify("68370"));
  EXPECT_EQ(S::ChangePassword("6837", "6837"), S::kFactoryDefault);
  EXPECT_EQ(Setting("admin_password_hash"), "<none>");
  // Searches the values of all keys, so the digits would be found under an unexpected key too.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM app_settings WHERE setting_value LIKE '%6837%'"), 0);

  EXPECT_EQ(S::ChangePassword("6837", "240517"), S::kChanged);
  EXPECT_FALSE(S::IsHashUnset());
  EXPECT_FALSE(S::Verify("6837")) << "the default ends with the first password";
  EXPECT_TRUE(S::Verify("240517"));
  EXPECT_EQ(ReadLog().find("6837"), std::string::npos);
  EXPECT_EQ(ReadLog().find("240517"), std::string::npos);
}

TEST_F(AdminPasswordTest, AStoredHashIsPythonsPbkdf2OfTheSaltAndDigits) {
  S::SetPassword("93015");
  const std::string salt = Setting("admin_password_salt");
  const std::string hash = Setting("admin_password_hash");
  // Asserted rather than expected, because the salt is the input of the reference hash below.
  ASSERT_EQ(salt.size(), 36u);
  EXPECT_EQ(salt, LowerAscii(salt));
  // The length adds up from 14 characters of "pbkdf2-sha256$", 6 of "50000$" and 64 hex digits of
  // a 32-byte key: 84.
  EXPECT_EQ(hash.size(), 84u);
  EXPECT_EQ(hash, "pbkdf2-sha256$50000$" + PythonPbkdf2("93015", salt, 50000));
  EXPECT_EQ(Text("SELECT value_type FROM app_settings WHERE setting_key = 'admin_password_hash'"), "string");

  // The same digits once more: the salt must differ although the password does not.
  S::SetPassword("93015");
  EXPECT_NE(Setting("admin_password_salt"), salt) << "a fresh salt per change";
}

TEST_F(AdminPasswordTest, TheFactoryDefaultIsASettingWithTheBuiltInHashAsItsDefault) {
  // A store that moved its default elsewhere keeps it as a salted hash too.
  const std::string salt = "0b7c9a52-88e1-4d2f-a0c3-5e6f71829304";
  Put("admin_password_factory_salt", salt);
  // With 1000 rounds, unlike the 50000 the service writes itself, this also shows that the count
  // is taken from the stored text.
  Put("admin_password_factory_hash", "pbkdf2-sha256$1000$" + PythonPbkdf2("55501", salt, 1000));
  EXPECT_FALSE(S::Verify("6837"));
  EXPECT_TRUE(S::Verify("55501"));
  EXPECT_EQ(S::ChangePassword("55501", "55501"), S::kFactoryDefault);
  EXPECT_EQ(S::ChangePassword("55501", "6837"), S::kChanged) << "only the store's default is refused";
}

TEST_F(AdminPasswordTest, ChangingChecksCurrentThenFormatThenDefault) {
  // The refused new passwords are one digit too short, one too long, or hold a letter, a space or
  // bytes outside ASCII, or are empty.
  struct TCase {
    const char* Current;
    const char* Next;
    int Result;
  } cases[] = {
      {"1111", "2222", S::kCurrentRefused}, {"6837", "123", S::kBadFormat},
      {"6837", "1234567890123", S::kBadFormat}, {"6837", "12a4", S::kBadFormat},
      {"6837", "12 34", S::kBadFormat},     {"6837", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94", S::kBadFormat},
      {"6837", "", S::kBadFormat},          {"6837", "6837", S::kFactoryDefault},
      {"6837", "123456789012", S::kChanged}, {"123456789012", "123456789012", S::kChanged},
  };
  // The rows share one store and depend on their order. The first eight leave the factory default
  // in force, the ninth stores twelve digits, and the tenth must give those as the current
  // password. The tenth also shows that setting the same password again is accepted, unlike
  // setting the default.
  for (const auto& c : cases) EXPECT_EQ(S::ChangePassword(c.Current, c.Next), c.Result) << c.Current << " -> " << c.Next;
  // Four digits are the lower bound and three are refused; the table above covers the upper one,
  // 12 accepted and 13 refused.
  EXPECT_TRUE(S::IsValidPasswordFormat("0000"));
  EXPECT_FALSE(S::IsValidPasswordFormat("000"));
}

TEST_F(AdminPasswordTest, FiveWrongEntriesLockForThreeHundredSecondsOnTheClock) {
  S::SetPassword("4321");
  // Each of the first four wrong entries is stored at once and leaves entry open.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(S::Verify("0000"));
    EXPECT_EQ(Setting("admin_password_failures"), std::to_string(i));
    EXPECT_EQ(S::LockRemainingSeconds(), 0);
  }
  EXPECT_FALSE(S::Verify("0000"));
  // The fifth starts the lock and sets the count back to 0, so five new tries are available after
  // it.
  EXPECT_EQ(Setting("admin_password_failures"), "0");
  EXPECT_EQ(Setting("admin_password_locked_until"), std::to_string(1767225600 + 300));
  EXPECT_EQ(S::LockRemainingSeconds(), 300);
  EXPECT_NE(ReadLog().find("AdminPassword: locked after repeated wrong passwords"), std::string::npos);

  clock_.AdvanceMs(1000);
  EXPECT_FALSE(S::Verify("4321")) << "locked: even the right password is refused";
  EXPECT_EQ(Setting("admin_password_failures"), "0") << "nothing is counted while locked";
  EXPECT_EQ(S::LockRemainingSeconds(), 299);

  // Moving the clock back cannot stretch the lock past 300 s from now.
  clock_.AdvanceMs(-3600 * 1000);
  // The clock is now 3599 s before the start and the stored end 300 s after it, which would leave
  // 3899 s; the answer is capped at 300.
  EXPECT_EQ(S::LockRemainingSeconds(), 300);
  clock_.AdvanceMs(3600 * 1000);

  // The clock is back at 1 s after the start, so 299 s more reach the stored end exactly. The lock
  // is over in that very second.
  clock_.AdvanceMs(299 * 1000);
  EXPECT_EQ(S::LockRemainingSeconds(), 0);
  EXPECT_TRUE(S::Verify("4321"));
}

TEST_F(AdminPasswordTest, WrongEntriesCountAndLockWhileEverySettingsWriteFails) {
  // Has to come before the triggers, which would refuse this write as well.
  S::SetPassword("4321");
  // A database that refuses every settings write, as a busy or read-only one does.
  Exec("CREATE TRIGGER refuse_settings_insert BEFORE INSERT ON app_settings "
       "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
  // SQLite fires insert and update triggers separately, so both are needed to stop a new row as
  // well as a change to an existing one.
  Exec("CREATE TRIGGER refuse_settings_update BEFORE UPDATE ON app_settings "
       "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
  // With no row to read back, the count can only come from what the service keeps in memory.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(S::Verify("0000"));
    EXPECT_EQ(S::LockRemainingSeconds(), 0) << "entry " << i;
  }
  EXPECT_FALSE(S::Verify("0000"));
  EXPECT_EQ(S::LockRemainingSeconds(), 300);
  EXPECT_EQ(Setting("admin_password_failures"), "<none>") << "nothing reached the table";
  EXPECT_EQ(Setting("admin_password_locked_until"), "<none>");
  EXPECT_NE(ReadLog().find("AdminPassword: could not record attempt: "), std::string::npos);

  clock_.AdvanceMs(299 * 1000);
  EXPECT_EQ(S::LockRemainingSeconds(), 1);
  EXPECT_FALSE(S::Verify("4321")) << "the right digits are refused during the lock";
  clock_.AdvanceMs(1000);
  EXPECT_EQ(S::LockRemainingSeconds(), 0);
  EXPECT_TRUE(S::Verify("4321"));

  // Counts kept while writes failed carry on once the table takes them again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(S::Verify("1111"));
  Exec("DROP TRIGGER refuse_settings_insert");
  Exec("DROP TRIGGER refuse_settings_update");
  // Three failures are held in memory, so this fourth one is stored as 4, not as 1. That also
  // shows that the earlier lock and the success after it left no count behind.
  EXPECT_FALSE(S::Verify("1111"));
  EXPECT_EQ(Setting("admin_password_failures"), "4");
  EXPECT_FALSE(S::Verify("1111"));
  EXPECT_EQ(S::LockRemainingSeconds(), 300);
  // The clock stands 300 s after the start when this second lock begins, so it ends at 600 s.
  EXPECT_EQ(Setting("admin_password_locked_until"), std::to_string(1767225600 + 300 + 300));
}

TEST_F(AdminPasswordTest, ASuccessResetsTheCountAndWritesNothingWhenItIsZero) {
  S::SetPassword("4321");
  for (int i = 0; i < 3; ++i) S::Verify("9999");
  EXPECT_TRUE(S::Verify("4321"));
  EXPECT_EQ(Setting("admin_password_failures"), "0");
  // With the row gone, any write by the next success would bring it back and be seen.
  Exec("DELETE FROM app_settings WHERE setting_key = 'admin_password_failures'");
  EXPECT_TRUE(S::Verify("4321"));
  EXPECT_EQ(Setting("admin_password_failures"), "<none>") << "a success on a zero count writes nothing";
  // A count that is not a number reads as 0.
  Put("admin_password_failures", "lots");
  EXPECT_FALSE(S::Verify("9999"));
  // The unreadable text counts as 0, and the wrong entry makes it 1.
  EXPECT_EQ(Setting("admin_password_failures"), "1");
}

TEST_F(AdminPasswordTest, StoredIterationCountsAndHexCaseDecideWhatVerifies) {
  const std::string salt = "7f3a0c1e-2b4d-4e6f-8a9b-0c1d2e3f4a5b";
  // The written count and the rounds really computed are separate. "050000" and "+50000" carry a
  // correct key for 50000 rounds, so only the spelling of the count can make them fail.
  auto stored = [&](const std::string& iterText, int iterations) {
    return "pbkdf2-sha256$" + iterText + "$" + PythonPbkdf2("2468", salt, iterations);
  };
  // Counts from 1 to 1000000 are accepted, and 0 and 1000001 are not. The upper-case row gets its
  // 14-character prefix back in lower case, because case is free in the hex digits but not in the
  // prefix.
  struct TCase {
    std::string Hash;
    bool Verifies;
  } cases[] = {
      {stored("1", 1), true},
      {stored("1000000", 1000000), true},
      {stored("0", 1), false},
      {stored("1000001", 1), false},
      {stored("050000", 50000), false},
      {stored("+50000", 50000), false},
      {UpperAscii(stored("2000", 2000)).replace(0, 14, "pbkdf2-sha256$"), true},
      {"pbkdf2-sha256$2000", false},
      {"pbkdf2-sha256$abc$00", false},
      {"PBKDF2-SHA256$2000$" + PythonPbkdf2("2468", salt, 2000), false},
  };
  Put("admin_password_salt", salt);
  for (const auto& c : cases) {
    Put("admin_password_hash", c.Hash);
    // Seven rows are refused. Without this the fifth would start a lock, and the count would not
    // be 1 each time.
    Exec("DELETE FROM app_settings WHERE setting_key IN ('admin_password_failures', 'admin_password_locked_until')");
    EXPECT_EQ(S::Verify("2468"), c.Verifies) << c.Hash;
    if (!c.Verifies) EXPECT_EQ(Setting("admin_password_failures"), "1") << "a malformed hash is a wrong entry";
  }
}

TEST_F(AdminPasswordTest, AnOlderHashVerifiesOnceAndIsUpgraded) {
  const std::string salt = "legacy-salt";
  Put("admin_password_salt", salt);
  // The older form is a single SHA-256 over salt, colon and digits, stored as bare hex without a
  // prefix.
  Put("admin_password_hash", Sha256Hex(salt + ":1357"));
  EXPECT_FALSE(S::Verify("7531"));
  EXPECT_EQ(Setting("admin_password_hash"), Sha256Hex(salt + ":1357")) << "no upgrade on a wrong entry";

  EXPECT_TRUE(S::Verify("1357"));
  // The upgrade replaces the salt together with the hash; the two rows only verify as a pair.
  const std::string newSalt = Setting("admin_password_salt");
  EXPECT_NE(newSalt, salt);
  EXPECT_EQ(Setting("admin_password_hash"), "pbkdf2-sha256$50000$" + PythonPbkdf2("1357", newSalt, 50000));
  EXPECT_NE(ReadLog().find("AdminPassword: upgraded stored hash to PBKDF2"), std::string::npos);

  const std::string upgraded = Setting("admin_password_hash");
  EXPECT_TRUE(S::Verify("1357"));
  EXPECT_EQ(Setting("admin_password_hash"), upgraded) << "upgraded once";
}

TEST_F(AdminPasswordTest, SwitchesReadOnlyTrueOrOne) {
  struct TCase {
    const char* Value;
    bool On;
  } cases[] = {{"true", true}, {"TRUE", true}, {" 1 ", true}, {"yes", false}, {"on", false}, {"", false}, {"0", false}};
  // Both switches get the same text, since they must read it alike: case and surrounding blanks do
  // not matter, and whatever is not true or 1 is off.
  for (const auto& c : cases) {
    Put("admin_password_guard_settings", c.Value);
    Put("admin_password_cart_removal", c.Value);
    EXPECT_EQ(S::IsEntryProtected(TAdminGuardedEntry::ageSettings), c.On) << '"' << c.Value << '"';
    EXPECT_EQ(S::IsCartRemovalGuarded(), c.On) << '"' << c.Value << '"';
  }
  // Must stay ahead of the loop below, which writes a row for this entry.
  EXPECT_FALSE(S::IsEntryProtected(TAdminGuardedEntry::ageCouponScreen)) << "a missing row is off";

  const std::pair<TAdminGuardedEntry, const char*> keys[] = {
      {TAdminGuardedEntry::ageCouponScreen, "admin_password_guard_coupons"},
      {TAdminGuardedEntry::ageSalesHistory, "admin_password_guard_sales_history"},
      {TAdminGuardedEntry::ageMenuManagement, "admin_password_guard_menu_management"},
      {TAdminGuardedEntry::ageSettings, "admin_password_guard_settings"},
      {TAdminGuardedEntry::ageDiscount, "admin_password_guard_discount"},
  };
  // Writes through the service and reads the table, which pins the key of each entry. Switching
  // off stores "false" and does not remove the row.
  for (const auto& [entry, key] : keys) {
    S::SetEntryProtected(entry, true);
    EXPECT_EQ(Setting(key), "true");
    EXPECT_EQ(Text("SELECT value_type FROM app_settings WHERE setting_key = :k", {{"k", key}}), "boolean");
    S::SetEntryProtected(entry, false);
    EXPECT_EQ(Setting(key), "false");
  }
  S::SetCartRemovalGuarded(true);
  EXPECT_TRUE(S::IsCartRemovalGuarded());
}

TEST_F(AdminPasswordTest, WritesJoinACallersTransaction) {
  const bool started = DbBeginWrite();
  S::SetPassword("8642");
  S::SetEntryProtected(TAdminGuardedEntry::ageDiscount, true);
  // Both writes must vanish with the caller's rollback; a commit inside the service would leave
  // them behind.
  DbRollbackIfStarted(started);
  EXPECT_TRUE(S::IsHashUnset());
  EXPECT_FALSE(S::IsEntryProtected(TAdminGuardedEntry::ageDiscount));
}

TEST_F(AdminPasswordTest, OnlyASubTerminalIsOutsideTheTerminalRule) {
  const std::pair<const char*, bool> roles[] = {{"standalone", true}, {"main", true}, {"sub", false}};
  for (const auto& [role, applies] : roles) {
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    EXPECT_EQ(S::AppliesToTerminal(), applies) << role;
  }
}

TEST_F(AdminPasswordTest, WithoutADatabaseNothingIsReadAndNothingPasses) {
  // From here on reads answer as if the row were missing, while storing a password throws, so a
  // caller cannot take it for saved.
  Database::FinalizeInstance();
  EXPECT_TRUE(S::IsHashUnset());
  EXPECT_EQ(S::LockRemainingSeconds(), 0);
  EXPECT_FALSE(S::IsEntryProtected(TAdminGuardedEntry::ageSettings));
  EXPECT_THROW(S::SetPassword("1234"), std::exception);
}

}  // namespace
}  // namespace varnel::test
