/*
 * Checks how TMultiPosSettingsService reads, guards and stores a terminal's settings in
 * app_settings: role, ports, pairing token, approved devices and the terminal's own device fields.
 * Tests put texts into the rows, call the service and then look both at its answer and at the row
 * as stored, since trimming, defaults and sealing make the two differ. Two rules recur: setters
 * refuse with EMultiPosSettingsError and write nothing, and a worker thread creates no value that
 * is missing. The service keeps state for the whole process, which is why the fixture resets it
 * before each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using S = TMultiPosSettingsService;

class MultiPosTest : public DatabaseTest {
 protected:
  // Resets the state these services keep between tests, after the base fixture has set up the
  // database. EnsureDefaults is left out on purpose of the tests here: several of them need the
  // rows to be missing at first, and those that want defaults call it themselves.
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    S::ResetForTests();
  }
  static std::string Raw(const std::string& key) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :k");
    q->ParamByName("k").SetAsString(key);
    q->Open();
    std::string v = q->Eof() ? "<none>" : q->Field(0).AsString();
    q->Close();
    return v;
  }
  // Every "multi_pos_" row as stored.
  static std::string Snapshot() {
    // The fixed order makes two snapshots comparable as one text. A new, changed or deleted row
    // with this prefix shows up as a difference.
    return Column("SELECT setting_key || '=' || setting_value FROM app_settings "
                  "WHERE setting_key LIKE 'multi_pos_%' ORDER BY setting_key");
  }
  static void Set(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }
  static void SignIn() { TServerSessionService::SaveSession("tok-1", "store-1", "Cafe One", "0001"); }
  static void SignOut() { TServerSessionService::ClearSession(); }
};

// A role of blanks counts as empty and is replaced, while port 13000 stays. The seeding then
// happens no second time in the process: a value emptied afterwards stays empty, even when
// EnsureDefaults is called again.
TEST_F(MultiPosTest, DefaultsAreWrittenOnceWhereEmpty) {
  TServerSessionService::SetAppSetting("multi_pos_hub_port", "13000");
  TServerSessionService::SetAppSetting("multi_pos_role", "  ");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_role"), "standalone");
  EXPECT_EQ(Raw("multi_pos_hub_port"), "13000");
  EXPECT_EQ(Raw("multi_pos_use_manual_main"), "false");
  EXPECT_EQ(Raw("multi_pos_manual_main_port"), "12021");
  TServerSessionService::SetAppSetting("multi_pos_use_manual_main", "");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_use_manual_main"), "") << "once per process";
}

TEST_F(MultiPosTest, TheRoleReadsTrimmedInAnyCase) {
  const std::pair<const char*, TMultiPosRole> cases[] = {
      {"main", TMultiPosRole::Main},  {" MAIN ", TMultiPosRole::Main},         {"Sub", TMultiPosRole::Sub},
      {"", TMultiPosRole::Standalone}, {"hub", TMultiPosRole::Standalone}, {"standalone", TMultiPosRole::Standalone}};
  for (const auto& [text, role] : cases) {
    TServerSessionService::SetAppSetting("multi_pos_role", text);
    EXPECT_EQ(TMultiPosSettingsService::GetRole(), role) << '"' << text << '"';
  }
  EXPECT_EQ(MultiPosRoleToText(TMultiPosRole::Sub), "sub");
  // A value outside the enum falls back to the standalone text instead of producing an unknown
  // role name.
  EXPECT_EQ(MultiPosRoleToText(static_cast<TMultiPosRole>(9)), "standalone");
}

TEST_F(MultiPosTest, AWorkerThreadNeverWritesTheDefaults) {
  // Starts as Main so that Standalone can only come from the worker's call. The last check matters
  // as well: the worker's read must not use up the one seeding per process, or the main thread
  // would later find it done and leave the rows missing.
  TMultiPosRole role = TMultiPosRole::Main;
  std::thread([&] { role = TMultiPosSettingsService::GetRole(); }).join();
  EXPECT_EQ(role, TMultiPosRole::Standalone) << "an unread key is standalone there";
  EXPECT_EQ(Raw("multi_pos_role"), "<none>");
  TMultiPosSettingsService::EnsureDefaults();
  EXPECT_EQ(Raw("multi_pos_role"), "standalone") << "the main thread still seeds them";
}

TEST_F(MultiPosTest, TheTerminalIdIsMadeOnceOnTheMainThreadAndKept) {
  std::string fromWorker = "x";
  std::thread([&] { fromWorker = TMultiPosSettingsService::GetTerminalId(); }).join();
  EXPECT_EQ(fromWorker, "") << "a worker creates nothing";
  EXPECT_EQ(Raw("multi_pos_instance_terminal_id"), "<none>");
  // On the main thread the first read makes an id of 36 characters and stores it, and later reads
  // return the same one. A stored id is taken as it is apart from outer spaces, but one of blanks
  // counts as missing and is replaced by a new id.
  const std::string id = TMultiPosSettingsService::GetTerminalId();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(Raw("multi_pos_instance_terminal_id"), id);
  EXPECT_EQ(TMultiPosSettingsService::GetTerminalId(), id);
  TServerSessionService::SetAppSetting("multi_pos_instance_terminal_id", "  kept-id  ");
  EXPECT_EQ(TMultiPosSettingsService::GetTerminalId(), "kept-id");
  TServerSessionService::SetAppSetting("multi_pos_instance_terminal_id", " ");
  const std::string fresh = TMultiPosSettingsService::GetTerminalId();
  EXPECT_EQ(fresh.size(), 36u);
  EXPECT_NE(fresh, id);
}

TEST_F(MultiPosTest, PortsReadAsADecimalFromOneTo65535) {
  // Whatever is not a whole number from 1 to 65535 reads as 12021, for both ports. The edges are
  // tried from both sides: 1 and 65535 stand, 0 and 65536 do not, and " 13000 " is trimmed.
  const std::pair<const char*, int> cases[] = {{"0", 12021},     {"70000", 12021}, {"port", 12021}, {"", 12021},
                                               {"-80", 12021},   {"12.5", 12021},  {" 13000 ", 13000},
                                               {"1", 1},         {"65535", 65535}, {"65536", 12021}};
  for (const auto& [text, port] : cases) {
    Set("multi_pos_hub_port", text);
    Set("multi_pos_manual_main_port", text);
    EXPECT_EQ(S::GetHubPort(), port) << '"' << text << '"';
    EXPECT_EQ(S::GetManualMainPort(), port) << '"' << text << '"';
  }
}

// One refused call with the state it starts from. Call is stored, not run, while the table is
// built, so the loop can prepare the session and the rows first.
struct TRefusal {
  const char* Name;
  bool SignedIn;
  bool GraceExpired;  // a main terminal whose anchor is long gone
  std::function<void()> Call;
  const char* Text;
};

TEST_F(MultiPosTest, SettersCheckTheRangeThenTheSignInThenTheGraceAndWriteNothingOnRefusal) {
  S::EnsureDefaults();  // as at start-up, so only the setters could write
  const char* signIn = "멀티 POS 설정 변경은 서버 로그인 후에만 가능합니다.";
  // The first row breaks two rules at once, a bad port and no session, and the port message shows
  // that the range is checked before the sign-in. The rows with expired grace are signed in, so
  // their message can only come from the grace check. The texts differ between role and pairing,
  // so each setter has to raise its own.
  const TRefusal cases[] = {
      {"hub port out of range, signed out", false, false, [] { S::SetHubPort(70000); }, "Hub 포트가 올바르지 않습니다."},
      {"hub port 0, signed in", true, false, [] { S::SetHubPort(0); }, "Hub 포트가 올바르지 않습니다."},
      {"hub port, signed out", false, false, [] { S::SetHubPort(13000); }, signIn},
      {"main port out of range", false, false, [] { S::SetManualMainPort(65536); }, "메인 Hub 포트가 올바르지 않습니다."},
      {"main port, signed out", false, false, [] { S::SetManualMainPort(12022); }, signIn},
      {"main host", false, false, [] { S::SetManualMainHost("10.0.0.1"); }, signIn},
      {"manual switch", false, false, [] { S::SetUseManualMain(true); }, signIn},
      {"advertised addresses", false, false, [] { S::SetAdvertiseIpv4("10.0.0.1"); }, signIn},
      {"role, signed out", false, false, [] { S::SetRole(TMultiPosRole::Sub); },
       "멀티 POS 역할 변경은 서버 로그인 후에만 가능합니다."},
      {"role, grace over", true, true, [] { S::SetRole(TMultiPosRole::Sub); },
       "유예기간이 만료되어 역할/페어링을 변경할 수 없습니다. 서버에 다시 로그인해 주세요."},
      {"pairing token, signed out", false, false, [] { S::SetPairingToken("abc"); }, signIn},
      {"pairing token, grace over", true, true, [] { S::SetPairingToken("abc"); },
       "유예기간이 만료되어 페어링을 변경할 수 없습니다. 서버에 다시 로그인해 주세요."},
      {"new pairing token, grace over", true, true, [] { S::RegeneratePairingToken(); },
       "유예기간이 만료되어 페어링을 변경할 수 없습니다. 서버에 다시 로그인해 주세요."},
  };
  for (const auto& c : cases) {
    // Sets session, role, anchor and port for each case, so nothing carries over from the row
    // before. The snapshot comes after this preparation; otherwise the test's own writes would
    // look like writes of the setter.
    c.SignedIn ? SignIn() : SignOut();
    Set("multi_pos_role", c.GraceExpired ? "main" : "standalone");
    Set("multi_pos_grace_anchor_at", c.GraceExpired ? "2020-01-01T00:00:00" : "");
    Set("multi_pos_hub_port", "12021");
    const std::string before = Snapshot();
    try {
      c.Call();
      ADD_FAILURE() << c.Name << ": nothing raised";
    } catch (const EMultiPosSettingsError& e) {
      EXPECT_EQ(std::string(e.what()), c.Text) << c.Name;
    }
    EXPECT_EQ(Snapshot(), before) << c.Name << ": nothing written";
  }

  // Signed in, within grace: every setter stores its value.
  SignIn();
  // The 2020 anchor of the last refused case is still stored. It has no effect on a standalone
  // terminal, so this line is what lets the setters below pass. SetRole comes last among them,
  // because as a main terminal with that anchor the grace would be over.
  Set("multi_pos_role", "standalone");
  S::SetHubPort(13000);
  S::SetManualMainPort(13001);
  S::SetManualMainHost(" 10.0.0.9 ");
  S::SetUseManualMain(true);
  S::SetAdvertiseIpv4(" 10.0.0.2\n10.0.0.3 ");
  S::SetRole(TMultiPosRole::Main);
  EXPECT_EQ(Raw("multi_pos_hub_port"), "13000");
  EXPECT_EQ(S::GetManualMainPort(), 13001);
  EXPECT_EQ(Raw("multi_pos_manual_main_host"), "10.0.0.9");
  EXPECT_TRUE(S::GetUseManualMain());
  EXPECT_EQ(S::GetAdvertiseIpv4(), "10.0.0.2\n10.0.0.3");
  EXPECT_EQ(Raw("multi_pos_role"), "main");
  S::ForceStandaloneRole();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  // Only the word "true", trimmed and in any case, switches it on; "yes" and "1" do not.
  const std::pair<const char*, bool> switches[] = {
      {"TRUE", true}, {" true ", true}, {"yes", false}, {"1", false}, {"", false}};
  for (const auto& [text, on] : switches) {
    Set("multi_pos_use_manual_main", text);
    EXPECT_EQ(S::GetUseManualMain(), on) << text;
  }
}

TEST_F(MultiPosTest, ThePairingTokenIsMadeOnceSealedAndShownMasked) {
  SignIn();
  // ReadPairingToken only looks, and returns an empty text when there is none; GetPairingToken
  // makes and stores one. Calling them in this order shows that reading first created nothing.
  EXPECT_EQ(S::ReadPairingToken(), "");
  const std::string token = S::GetPairingToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(S::GetPairingToken(), token);
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("multi_pos_pairing_token")));
  EXPECT_EQ(Raw("multi_pos_pairing_token").find(token), std::string::npos);
  // The mask keeps four characters at each end of the 32 and always puts eight stars between them,
  // so the stars do not tell the length.
  EXPECT_EQ(S::GetMaskedPairingToken(), token.substr(0, 4) + "********" + token.substr(28));

  const std::string next = S::RegeneratePairingToken();
  EXPECT_NE(next, token);
  EXPECT_EQ(S::ReadPairingToken(), next);

  // A worker that reads it empty makes none and says so.
  S::ClearPairingToken();
  // Starts as "x" so that the empty text is known to come from the worker. The row must stay empty
  // as well: a token made there would be a change to the pairing outside the main thread.
  std::string fromWorker = "x";
  std::thread([&] { fromWorker = S::GetPairingToken(); }).join();
  EXPECT_EQ(fromWorker, "");
  EXPECT_EQ(Raw("multi_pos_pairing_token"), "");
  EXPECT_NE(ReadLog().find("MultiPosSettingsService.GetPairingToken: empty on a worker thread"), std::string::npos);

  // Making one needs the sign-in like any other pairing change.
  SignOut();
  EXPECT_THROW(S::GetPairingToken(), EMultiPosSettingsError);
  EXPECT_EQ(Raw("multi_pos_pairing_token"), "");

  // Up to eight characters nothing is shown, since four at each end would reveal all of
  // "12345678". With nine, only the middle one, the 5, is hidden. An empty token is shown as none,
  // and none is made for the display.
  const std::pair<const char*, const char*> masks[] = {
      {"", "(없음)"}, {"abcd", "********"}, {"12345678", "********"}, {"123456789", "1234********6789"}};
  for (const auto& [stored, shown] : masks) {
    Set("multi_pos_pairing_token", stored);
    EXPECT_EQ(S::GetMaskedPairingToken(), shown) << stored;
  }
  EXPECT_EQ(ReadLog().find(next), std::string::npos) << "no pairing token in the log";
}

// The two sides use different orders: a stored line is token, terminal id, name, while the device
// struct lists terminal id, name, token.
struct TApprovedCase {
  const char* Stored;
  TMultiPosDeviceTokenArray Devices;
};

TEST_F(MultiPosTest, ApprovedDevicesReadLineByLine) {
  // A line may stop after the token or after the terminal id, and the missing parts read as empty.
  // Lines end with CR LF or LF alone, each part is trimmed, and a line without a token is skipped,
  // so blank lines do no harm.
  const TApprovedCase cases[] = {
      {"tok-1", {{"", "", "tok-1"}}},
      {"tok-2\tterm-2\r\n", {{"term-2", "", "tok-2"}}},
      {" tok-3 \t term-3 \t Bar 1 \r\n", {{"term-3", "Bar 1", "tok-3"}}},
      {" \t \t \r\n\t\r\n   \r\n", {}},
      {"a\tt-a\tA\r\nb\tt-b\tB\nc\r\n\r\n", {{"t-a", "A", "a"}, {"t-b", "B", "b"}, {"", "", "c"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Set("multi_pos_approved_tokens", c.Stored);
    EXPECT_EQ(S::LoadApprovedDevices(), c.Devices) << c.Stored;
  }

  // TAB, CR and LF each become one space, because they are the separators of the stored text;
  // "Bar\r\nHall" therefore gets two spaces. Trimming takes the outer ones. An empty name still
  // leaves its TAB before the line end, and the load below gives back the cleaned parts, not the
  // ones passed in.
  S::SaveApprovedDevices({{" t\t1 ", "Bar\r\nHall", " tok\t1 "}, {"t-2", "", "  "}, {"t-3", "", "k3-device-token"}});
  EXPECT_EQ(TServerSessionService::GetAppSetting("multi_pos_approved_tokens"), "tok 1\tt 1\tBar  Hall\r\nk3-device-token\tt-3\t\r\n")
      << "no TAB, CR or LF inside a part; a device without token is left out";
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("multi_pos_approved_tokens"))) << "device tokens are sealed at rest";
  EXPECT_EQ(Raw("multi_pos_approved_tokens").find("k3-device-token"), std::string::npos);
  EXPECT_EQ(S::LoadApprovedDevices(),
            (TMultiPosDeviceTokenArray{{"t 1", "Bar  Hall", "tok 1"}, {"t-3", "", "k3-device-token"}}));
  S::SaveApprovedDevices({});
  EXPECT_EQ(TServerSessionService::GetAppSetting("multi_pos_approved_tokens"), "");
}

// After is the whole list once this step has run on top of all earlier ones, so the steps cannot
// be reordered or left out singly.
struct TUpsertStep {
  const char* Name;
  std::function<void()> Step;
  TMultiPosDeviceTokenArray After;
};

TEST_F(MultiPosTest, UpsertKeepsEveryDeviceInItsPlace) {
  // A terminal id finds its entry first, and an empty name keeps the old one: t1 with k9 stays
  // "A". Without a terminal id the token decides, so k2 renames t2, and an unknown token is
  // appended with an empty id. Without a token a call can only rename, so the unknown t7 adds
  // nothing. Ids compare with case, which makes "T1" a new device beside "t1".
  const TUpsertStep steps[] = {
      {"first device", [] { S::UpsertApprovedDevice("t1", "A", "k1"); }, {{"t1", "A", "k1"}}},
      {"second device", [] { S::UpsertApprovedDevice(" t2 ", " B ", " k2 "); }, {{"t1", "A", "k1"}, {"t2", "B", "k2"}}},
      {"new token of a cached terminal", [] { S::UpsertApprovedDevice("t1", "", "k9"); },
       {{"t1", "A", "k9"}, {"t2", "B", "k2"}}},
      {"known token without a terminal", [] { S::UpsertApprovedDevice("", "B2", "k2"); },
       {{"t1", "A", "k9"}, {"t2", "B2", "k2"}}},
      {"unknown token without a terminal", [] { S::UpsertApprovedDevice("", "C", "k3"); },
       {{"t1", "A", "k9"}, {"t2", "B2", "k2"}, {"", "C", "k3"}}},
      {"rename by terminal", [] { S::UpsertApprovedDevice("t1", "A1", ""); },
       {{"t1", "A1", "k9"}, {"t2", "B2", "k2"}, {"", "C", "k3"}}},
      {"rename of an unknown terminal", [] { S::UpsertApprovedDevice("t7", "X", ""); },
       {{"t1", "A1", "k9"}, {"t2", "B2", "k2"}, {"", "C", "k3"}}},
      {"terminal id matches exactly", [] { S::UpsertApprovedDevice("T1", "", "k4"); },
       {{"t1", "A1", "k9"}, {"t2", "B2", "k2"}, {"", "C", "k3"}, {"T1", "", "k4"}}},
      {"remove keeps the order", [] { S::RemoveApprovedDevice(" t2 "); },
       {{"t1", "A1", "k9"}, {"", "C", "k3"}, {"T1", "", "k4"}}},
      {"remove of a blank id", [] { S::RemoveApprovedDevice("  "); },
       {{"t1", "A1", "k9"}, {"", "C", "k3"}, {"T1", "", "k4"}}},
  };
  for (const auto& s : steps) {
    s.Step();
    EXPECT_EQ(S::LoadApprovedDevices(), s.After) << s.Name;
  }
}

TEST_F(MultiPosTest, DeviceFieldsCountsAndNames) {
  // A negative or unreadable count reads as 0, and the setter stores a negative one as 0 already,
  // so the row itself does not hold it.
  const std::pair<const char*, int> counts[] = {{"", 0}, {"-2", 0}, {"abc", 0}, {" 5 ", 5}};
  for (const auto& [text, count] : counts) {
    Set("multi_pos_pending_device_count", text);
    EXPECT_EQ(S::GetPendingDeviceCount(), count) << text;
  }
  S::SetPendingDeviceCount(-3);
  EXPECT_EQ(Raw("multi_pos_pending_device_count"), "0");
  S::SetPendingDeviceCount(4);
  EXPECT_EQ(S::GetPendingDeviceCount(), 4);

  EXPECT_EQ(S::GetDeviceStatus(), TMultiPosDeviceStatus::None);
  S::SetDeviceStatus(TMultiPosDeviceStatus::Approved);
  EXPECT_EQ(Raw("multi_pos_device_status"), "approved");
  S::SetDeviceName(" Bar ");
  S::SetDeviceToken(" dt-1 ");
  S::SetConfirmCode("123");
  S::SetIdentifyUntil("2026-03-01T09:00:30");
  EXPECT_EQ(S::GetDeviceName(), "Bar");
  EXPECT_EQ(S::GetDeviceToken(), "dt-1");
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("multi_pos_device_token")));
  EXPECT_EQ(S::GetTerminalDisplayName(), "Bar");
  S::ClearDeviceFields();
  for (const char* key : {"multi_pos_device_status", "multi_pos_device_name", "multi_pos_device_token",
                          "multi_pos_device_confirm_code", "multi_pos_device_identify_until"})
    EXPECT_EQ(Raw(key), "") << key;
  EXPECT_EQ(S::GetDeviceStatus(), TMultiPosDeviceStatus::None);

  const std::pair<const char*, const char*> names[] = {{"main", "메인"}, {"sub", "서브"}, {"standalone", "POS"}};
  for (const auto& [role, name] : names) {
    Set("multi_pos_role", role);
    EXPECT_EQ(S::GetTerminalDisplayName(), name) << role;
  }
  // The language is shared by the whole process, so it is set back to Korean before the last
  // check, and later tests do not run in English. The role value 5 lies outside the enum and gets
  // the text for switched off.
  SetAppLang(TAppLang::English);
  EXPECT_EQ(S::RoleDisplayText(TMultiPosRole::Sub), "Order sub POS");
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(S::RoleDisplayText(static_cast<TMultiPosRole>(5)), "사용 안 함");
}

TEST_F(MultiPosTest, BookkeepingTimesAndTheLastPairingCode) {
  TFakeClock clock;
  // The 700 ms are dropped, not rounded up: 09:30:05.700 is stored as 09:30:05. The time is local
  // and uses a space, unlike the "T" form of the grace anchor.
  clock.SetLocal(2026, 3, 1, 9, 30, 5, 700);
  SetAppClockSource(&clock);
  S::MarkSessionOk();
  // The clock lives on this function's stack, so it has to be detached before the test ends. Doing
  // it straight after MarkSessionOk also shows that the getter returns the stored time rather than
  // the current one.
  SetAppClockSource(nullptr);
  EXPECT_EQ(S::GetLastSessionOkAt(), "2026-03-01 09:30:05");
  S::ClearLastSessionOkAt();
  EXPECT_EQ(Raw("multi_pos_last_session_ok_at"), "");
  // Both values lose their outer spaces, but the expiry keeps its fraction and "Z", so it is
  // stored as the text that was passed in. Two empty texts clear the code again.
  S::SetLastPairingCode(" 482911 ", " 2026-03-01T09:40:00.000Z ");
  EXPECT_EQ(S::GetLastPairingCode(), "482911");
  EXPECT_EQ(Raw("multi_pos_last_pairing_expires_at"), "2026-03-01T09:40:00.000Z");
  S::SetLastPairingCode("", "");
  EXPECT_EQ(S::GetLastPairingCode(), "");
}

}  // namespace
}  // namespace varnel::test
