// The "Multi POS" settings section in its host, offscreen, signed in to the
// back-office double: a terminal becoming main (the real hub on 127.0.0.1),
// a sub's registration and waiting panel, the main's approval list with the
// hub's presence, the connection settings and the web-order and guest QR
// block. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/ServerHttpClient.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untMainAddressDialog.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/UnnamedSubCall.h"
#include "support/BackOfficeDouble.h"
#include "tables/TableLayoutRepository.h"
#include "support/FakeClock.h"
#include "support/FakeLanAddresses.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"
#include "ui/QtUiDispatcher.h"
#include "ui/TouchInputDialog.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel {
namespace {

using test::KoreanShownIn;
using test::Pump;
using test::SaveScreenshot;
using test::Tap;
using test::TLoopbackHttpServer;
using test::TMultiPosDeviceState;
using test::TMultiPosStoreState;
using test::TScopedTimeZone;
using S = TMultiPosSettingsService;
using R = TMultiPosDeviceRegistryService;

// The fixture registers this token with the back-office double and then saves a session holding
// the same token and store id, so both sides of each call must keep using these constants.
constexpr const char* kToken = "tok-office-settings";
constexpr const char* kStore = "store-1";
// Stored as this terminal's own id and also given to the device that BecomePendingSub adds at the
// back office. If the two differed, the pending request there would belong to some other terminal.
constexpr const char* kThisTerminal = "terminal-this";

// A main hub as a sub reaches it: the session route answers with a status
// the test sets, and the calls are counted.
class TScriptedHub {
 public:
  // The handler ignores the request's path, so any call that reaches this port is answered with
  // the set status and counted. A 200 carries the main's role and the store id of the fixture; any
  // other status carries an error body.
  explicit TScriptedHub(int status)
      : status_(status), server_([this](const httplib::Request&, httplib::Response& res) {
          // Counted before the answer is written, so a caller that has its answer already finds
          // the call in Calls().
          ++calls_;
          TLoopbackHttpServer::AnswerJson(res, status_, status_ == 200 ? R"({"ok":true,"role":"main","storeId":"store-1"})"
                                                                       : R"({"ok":false,"err":"unauthorized"})");
        }) {}
  int Port() const { return server_.Port(); }
  int Calls() const { return calls_; }

 private:
  // The order of these members matters: the server is declared last, so the status and the counter
  // its handler uses exist before it starts and outlive it when the object is destroyed.
  std::atomic<int> status_;
  std::atomic<int> calls_{0};
  TLoopbackHttpServer server_;
};

// Types into the next touch input dialog and confirms it; what it started with is kept.
void AnswerTouchInput(const std::string& text, std::shared_ptr<std::string> startedWith) {
  // Both values are captured by copy because the lambda runs after this function has returned,
  // once the dialog opens. The shared pointer keeps the result alive for the test and the lambda
  // alike. Call this before the tap that opens the dialog.
  test::WhenModalShows<TfrmTouchInputDialog>([text, startedWith](TfrmTouchInputDialog* d) {
    *startedWith = FromQ(d->Edit()->text());
    // The starting text is read one line earlier on purpose; after this line the field holds the
    // test's own text.
    d->Edit()->setText(ToQ(text));
    Tap(d->OkButton());
  });
}

// The owner confirms the next main address card as it opens, or acts on it
// first (a row tapped, an address typed).
void AnswerMainAddress(std::function<void(TfrmMainAddressDialog*)> act = {}) {
  // Armed before the tap that starts the main set-up, because the set-up waits for the card's
  // answer. The act is copied into the lambda, as it runs later than this call.
  test::WhenModalShows<TfrmMainAddressDialog>([act](TfrmMainAddressDialog* d) {
    if (act) act(d);
    // An act may already have closed the card, and then there is no OK button left to press. An
    // act that leaves the card open, for instance after a refused address, gets its confirmation
    // here.
    if (d->isVisible()) Tap(d->OkButton());
  });
}

// Fixture for the section tests. A test first arranges stored settings, LAN rows and the double's
// state, then calls Open(), taps, and lets Pump() bring the answers in. It checks three places:
// the widgets, the settings stored on this terminal and the double's state from Office(). What is
// arranged before Open() is what the section loads first.
class MultiPosSectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    test::UiDatabaseTest::SetUp();
    // The fake clock and the double's ServerNow below are set to the same noon, so ages and time
    // windows in the tests can be worked out from that one moment plus each AdvanceMs.
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    // The services are used through static calls, so their state would carry over from the test
    // before. They are reset here before any default or setting of this test is written.
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    // The section's background requests bring their answers back to the screen through this
    // dispatcher, so it is in place before any section is opened. It points at a member, which is
    // why TearDown takes it out again.
    SetUiDispatcher(&ui_);
    S::ResetForTests();
    R::ResetForTests();
    TMultiPosCoordinator::ResetForTests();
    TLocalHubSubPresenceService::Clear();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    // The store has to exist at the double before EditMultiPos touches it and before the section
    // makes its first signed-in request.
    office_.AddStore(kStore, kToken);
    office_.EditMultiPos(kStore, [](TMultiPosStoreState& m) { m.ServerNow = "2025-06-02T12:00:00"; });
    // Defaults come before the terminal id below, so the fixed id is the last value written and
    // the tests can rely on it.
    TServerSessionService::EnsureDefaults();
    S::EnsureDefaults();
    Set("multi_pos_instance_terminal_id", kThisTerminal);
    DbWrite([] { TTableLayoutRepository().EnsureSchema(); });  // the QR checklist counts the tables
    // One private address is the plain case: the card has one row and no notice about several
    // addresses appears. Tests that need none, two or an unusual one replace the rows, as a rule
    // before Open().
    lan_.SetRows({"192.168.0.10"});
    SignIn();
    // From here on message dialogs take their reply from Answers and are recorded in Shown, with
    // text and type, so that no test waits for a person.
    scripted_ = std::make_unique<test::TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The window goes first, while the dispatcher, the double and the settings it may still use
    // are all there. A test that opened nothing, or deleted its window itself and cleared the
    // pointer, leaves null here, which delete accepts.
    delete host_;
    SetUiDispatcher(nullptr);
    TMultiPosCoordinator::ResetForTests();
    // The hub is a real server in this process and would otherwise keep its port and its running
    // state into the next test.
    TLocalHubHttpServer::Stop();
    scripted_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    TServerSessionService::ResetForTests();
    // The clock is a member of the fixture, so the global source must let go of it before the
    // fixture is destroyed.
    SetAppClockSource(nullptr);
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }

  // The screen's events served until the section's deferred device list
  // has gone out and its background requests have answered (generous: a
  // loaded machine is slow, never wrong). A list answer arriving later would
  // refresh the fields under the next step.
  void Pump() {
    // Qualified because this member hides the free function of the same name; without the
    // qualifier it would call itself.
    test::Pump();
    // Before Open() there is no section and nothing to wait for. An active list timer counts as
    // busy too, since its request has not been sent yet: looking at RequestsPending() alone would
    // return in the gap between an action and the reload it asked for.
    const auto busy = [this] { return section_ && (section_->RequestsPending() || section_->tmrDeviceList->isActive()); };
    QElapsedTimer t;
    // Measured in real time. The application's clock is the fake one and stands still here, so a
    // limit taken from it would never run out.
    t.start();
    while (busy() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A fatal failure in a helper returns from the helper alone. The test is marked as failed but
    // goes on with its next line.
    ASSERT_FALSE(busy()) << "the back office did not answer";
  }
  // Does what the status timer does when it fires, so a test need not wait out an interval of ten
  // seconds or more.
  void Poll() {
    section_->StatusPollTick();
    Pump();
  }
  // Fires the deferred device list at once instead of waiting for its timer, then waits until the
  // answer is on the screen.
  void ListNow() {
    section_->DeviceListTick();
    Pump();
  }

  static void Set(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }
  static std::string Setting(const std::string& key) { return TServerSessionService::GetAppSetting(key); }
  static void SignIn() { TServerSessionService::SaveSession(kToken, kStore, "Cafe One", "0001"); }

  TfraSettingsMultiPosSection* Open() {
    // The fixture owns this window through a raw pointer and deletes it in TearDown. A test that
    // calls Open() twice has to delete the first window itself, as the test of the held polls
    // does.
    host_ = new TfrmSettings(nullptr);
    host_->OnServerLoginRequest = [this] { ++loginRequests_; };
    host_->resize(1024, 900);
    host_->show();
    host_->ShowSection(TfrmSettings::kMultiPosSection);
    // The frame can be fetched only after ShowSection has created it. It belongs to the window, so
    // section_ is no longer valid once host_ is deleted.
    section_ = qobject_cast<TfraSettingsMultiPosSection*>(host_->CreatedSectionFrame(TfrmSettings::kMultiPosSection));
    // Makes the main set-up use this test's free loopback port instead of the default 12021, which
    // other tests or a program on the machine may hold. A test that wants another port sets it
    // again after Open().
    section_->MainSetupPort = hubPort_;
    Pump();
    return section_;
  }
  // The section on the main terminal with its advanced settings open.
  void OpenAdvancedOnTheMain() {
    // Role and port are stored before Open(), so the section loads as a main from the start. The
    // hub itself is not started here.
    Set("multi_pos_role", "main");
    Set("multi_pos_hub_port", std::to_string(hubPort_));
    Open();
    Tap(section_->chkAdvanced);
    Pump();
    // If this fails only the helper returns, so callers check HasFatalFailure() before they touch
    // the advanced fields.
    ASSERT_TRUE(Shown(section_->edtHubPort));
  }
  void Reload() {
    section_->LoadSection();
    Pump();
  }
  int64_t AddDevice(const std::string& terminalId, const std::string& name, const std::string& status,
                    const std::string& token = std::string()) {
    int64_t id = 0;
    office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) {
      id = m.NextDeviceId++;
      TMultiPosDeviceState& d = m.Devices[id];
      d.Id = id;
      d.TerminalId = terminalId;
      d.DeviceName = name;
      d.Status = status;
      d.DeviceToken = token;
      d.ConfirmCode = "417";
      d.HostName = "HALL-PC";
      d.LanIpv4 = "192.168.0.31";
    });
    return id;
  }
  // Returns a copy, so changing it does not change the double; use EditMultiPos for that. Looking
  // up an id that is gone yields an empty device in the copy, which fails a comparison of its
  // status rather than stopping the test.
  TMultiPosStoreState Office() { return office_.Store(kStore)->MultiPos; }
  // Writes both halves of a waiting sub: the settings this terminal remembers and the matching
  // request at the back office. With one half missing the first poll would change the state the
  // test starts from. Call it before Open(); device_ keeps the id for later edits.
  void BecomePendingSub() {
    Set("multi_pos_role", "sub");
    Set("multi_pos_device_status", "pending");
    Set("multi_pos_device_confirm_code", "417");
    Set("multi_pos_device_name", "Sub 1");
    device_ = AddDevice(kThisTerminal, "Sub 1", "pending");
  }
  std::string Status() const { return FromQ(section_->lblMultiPosStatus->text()); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : scripted_->Shown) texts.push_back(shown.Text);
    return texts;
  }
  bool Showed(const std::string& part) const {
    for (const auto& t : Texts())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Label(QWidget* parent, const std::string& name) const {
    auto* l = parent->findChild<QLabel*>(ToQ(name));
    return l ? FromQ(l->text()) : std::string("<none>");
  }
  static bool Shown(QWidget* w) { return !IsHiddenOnPurpose(w); }

  TScopedTimeZone zone_{"Asia/Seoul"};
  test::TFakeClock clock_;
  test::TBackOfficeDouble office_;
  test::TFakeLanAddresses lan_;
  std::unique_ptr<test::TScriptedMessageDialogs> scripted_;
  // Picked anew for each test, as gtest builds a new fixture object for each one. The section, the
  // stored hub port and the expected texts all take the port from here.
  int hubPort_ = test::FreeLoopbackPort();
  TfrmSettings* host_ = nullptr;
  TfraSettingsMultiPosSection* section_ = nullptr;
  int loginRequests_ = 0;
  // The double's id for this terminal's own request; zero until BecomePendingSub has run.
  int64_t device_ = 0;
  TQtUiDispatcher ui_;
};

// ---- frame and roles ----

TEST_F(MultiPosSectionTest, NotSignedInShowsTheLoginButtonAndNoRoleBlocks) {
  // SetUp signs in for the benefit of the other tests, so the session is removed again before the
  // section loads.
  TServerSessionService::ClearSession();
  Open();
  EXPECT_EQ(FromQ(section_->lblMultiPosSignIn->text()), "Sign in to configure Multi POS.");
  EXPECT_EQ(FromQ(section_->lblMultiPosRole->text()), "Role: " + S::RoleDisplayText(TMultiPosRole::Standalone));
  for (QWidget* w : std::initializer_list<QWidget*>{section_->btnSetMain, section_->btnSetSub,
                                                    section_->btnDisableMultiPos, section_->btnRetest,
                                                    section_->pnlApproval, section_->lblWebOrderHeading,
                                                    section_->btnWebOrderToggle})
    EXPECT_FALSE(Shown(w)) << FromQ(w->objectName());
  ASSERT_TRUE(Shown(section_->btnMultiPosServerLogin));
  Tap(section_->btnMultiPosServerLogin);
  Pump();
  EXPECT_EQ(loginRequests_, 1);
  // A narrow section still lays its content out 220 wide.
  host_->resize(420, 700);
  Pump();
  // The layout is called directly so that the width is checked against the resized window and not
  // against whichever layout pass ran last.
  section_->LayoutSection();
  EXPECT_EQ(section_->lblMultiPosTitle->width(), 220);
  SaveScreenshot(host_, "settings-multipos-signed-out");
}

TEST_F(MultiPosSectionTest, AStandaloneTerminalBecomesMainWithoutAQuestionAndRunsTheHub) {
  Open();
  EXPECT_EQ(FromQ(section_->lblMultiPosSignIn->text()), "Signed in: Cafe One (store-1)");
  ASSERT_TRUE(Shown(section_->btnSetMain));
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(S::GetHubPort(), hubPort_);
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.0.10");
  // Every recorded message is looked at, not just the last one, because a question could have come
  // before the closing "Main ready".
  for (const auto& shown : scripted_->Shown)
    EXPECT_NE(shown.DialogType, mtConfirmation) << "no question from standalone: " << shown.Text;
  EXPECT_FALSE(Showed("Registering")) << "one address gives no notice";
  EXPECT_TRUE(Showed("Main ready\r\n\r\nIPs: 1 (primary 192.168.0.10:" + std::to_string(hubPort_)));
  // The status line and the message name the port too: this shows that the test's own port went
  // all the way from the set-up into what the subs are told.
  EXPECT_EQ(Status(), "Connected · 1 IPs · Hub 192.168.0.10:" + std::to_string(hubPort_));
  EXPECT_TRUE(Office().HasMainEndpoint);
  EXPECT_FALSE(Shown(section_->btnSetMain)) << "a running main hides it";
  EXPECT_TRUE(Shown(section_->btnDisableMultiPos));
  EXPECT_TRUE(Shown(section_->pnlApproval));
  EXPECT_FALSE(section_->IsBusy());
  SaveScreenshot(host_, "settings-multipos-main");

  // The hub stopped: the button reads "Restart main Hub" and asks nothing.
  TLocalHubHttpServer::Stop();
  Reload();
  ASSERT_TRUE(Shown(section_->btnSetMain));
  EXPECT_EQ(FromQ(section_->btnSetMain->Caption()), "Restart main Hub");
  // Messages of the first set-up are still in the list, so the loop below starts at this count and
  // judges just those of the restart.
  const size_t before = scripted_->Shown.size();
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  for (size_t i = before; i < scripted_->Shown.size(); ++i) EXPECT_NE(scripted_->Shown[i].DialogType, mtConfirmation);
}

TEST_F(MultiPosSectionTest, ASubAsksBeforeBecomingMainAndTwoAddressesGiveANotice) {
  Set("multi_pos_role", "sub");
  // The second address is what brings the notice: with one row the test above expects no
  // "Registering" message at all.
  lan_.SetRows({"192.168.0.10", "10.0.0.5"});
  Open();
  ASSERT_TRUE(Shown(section_->btnSetMain));
  // No card answer is armed for this tap. A No ends the change at the question, and the count of
  // one message below shows that nothing followed it.
  scripted_->Answers = {mrNo};
  Tap(section_->btnSetMain);
  Pump();
  ASSERT_EQ(scripted_->Shown.size(), 1u);
  EXPECT_EQ(scripted_->Shown[0].Text, "Changing this PC to main may interrupt existing Multi POS links. Continue?");
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Sub) << "No changes nothing";

  scripted_->Answers = {mrYes};
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_TRUE(Showed("Registering 2 LAN IPs on the server.\r\nThe sub will auto-probe reachable addresses.\r\n"
                     "List (read-only):\r\n192.168.0.10, 10.0.0.5"));
}

TEST_F(MultiPosSectionTest, AHubThatCannotStartRollsTheRoleBack) {
  // Another program holds the port.
  TLoopbackHttpServer squatter([](const httplib::Request&, httplib::Response& res) {
    TLoopbackHttpServer::AnswerJson(res, 200, "{}");
  });
  Open();
  // Set after Open(), which has just written the fixture's free port into the same field.
  section_->MainSetupPort = squatter.Port();
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  // The set-up changes several things in turn, and a failure must leave none behind: the role is
  // back, no hub runs, nothing is published at the back office, and the button is there for
  // another try.
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(Status(), "Setup error · Hub start failed");
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().DialogType, mtError);
  EXPECT_FALSE(Office().HasMainEndpoint);
  EXPECT_TRUE(Shown(section_->btnSetMain));
}

TEST_F(MultiPosSectionTest, AFailedHealthCheckRollsTheRoleBack) {
  // A hub still running on another port answers nothing on the new one.
  Set("multi_pos_hub_port", std::to_string(hubPort_));
  // The role is main just while the hub starts and is put back right after. That leaves a hub
  // running under a standalone terminal, so the section offers the normal set-up.
  Set("multi_pos_role", "main");
  std::string error;
  ASSERT_TRUE(TLocalHubHttpServer::Start(error)) << error;
  Set("multi_pos_role", "standalone");
  Open();
  // The running hub listens on hubPort_ and the set-up now asks for a different port. Starting
  // therefore raises no error, and it is the status check on the new port that finds nobody there.
  section_->MainSetupPort = test::FreeLoopbackPort();
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_EQ(Status(), "Setup error · Hub status check failed");
  EXPECT_EQ(scripted_->Shown.back().DialogType, mtError);
  // The hub that was running before the set-up is stopped as well, so the rolled-back terminal
  // does not keep serving on the old port.
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  EXPECT_FALSE(Office().HasMainEndpoint);
}

// ---- the main's address ----

// What the card shows: each row, with " [x]" when chosen, then the warning,
// or "<no warning>".
std::vector<std::string> CardRows(TfrmMainAddressDialog* d) {
  // The result has one entry more than the card has addresses, and the warning or its placeholder
  // is last. With three addresses, entries 0 to 2 are rows and entry 3 is the warning.
  std::vector<std::string> rows;
  for (TAppOptionItem* o : d->Choices()) rows.push_back(FromQ(o->Caption()) + (o->Checked() ? " [x]" : ""));
  rows.push_back(d->WarningLabel()->isVisible() ? FromQ(d->WarningLabel()->text()) : "<no warning>");
  return rows;
}

// An address typed on the card's pad, as a finger types it.
void TypeOnPad(TfrmMainAddressDialog* d, const std::string& address) {
  // The pad may already hold an address when the card opens, and digits would be added to it, so
  // it is cleared first. Only digits and dots can be typed: '7' minus '0' gives key 7, while any
  // other character would ask for a key that does not exist.
  Tap(d->Keypad()->ClearKey());
  for (char c : address) Tap(c == '.' ? d->DotKey() : d->Keypad()->DigitKey(c - '0'));
}

// A PC whose only address is outside the private ranges (a test net here):
// the set-up offers it, warns, and the main runs and publishes on it.
TEST_F(MultiPosSectionTest, APcWithOnlyANonPrivateAddressBecomesMainOnItWithAWarning) {
  // The loopback address is in the rows to show that it is not offered: the card below has one
  // row, already chosen, and the warning that belongs to it.
  lan_.SetRows({"127.0.0.1", "192.0.2.2"});
  Open();
  auto seen = std::make_shared<std::vector<std::string>>();
  AnswerMainAddress([seen](TfrmMainAddressDialog* d) {
    *seen = CardRows(d);
    SaveScreenshot(d, "settings-multipos-main-address-not-private");
  });
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(*seen, (std::vector<std::string>{"192.0.2.2 · Not private [x]",
                                             "192.0.2.2 is not a private LAN address. Make sure the sub POS "
                                             "terminals can reach the main at it."}));
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.0.2.2");
  EXPECT_TRUE(Office().HasMainEndpoint);
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"192.0.2.2"});
  const std::string hub = "192.0.2.2:" + std::to_string(hubPort_);
  EXPECT_TRUE(Showed("Main ready\r\n\r\nIPs: 1 (primary " + hub + ")"));
  EXPECT_EQ(Status(), "Connected · 1 IPs · Hub " + hub);
  // The background cycle publishes the same address.
  TMultiPosCoordinator::RunCycleForTests();
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"192.0.2.2"});
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.0.2.2");
}

// A virtual machine's net is offered with its note and taken with its
// warning; it stays the main's first address across the background cycles.
// Typed on the pad, an address no sub could reach is refused and a good one
// taken.
TEST_F(MultiPosSectionTest, TheOwnerPicksAVirtualNetOrTypesTheMainsAddress) {
  lan_.SetRows({"192.168.56.1", "127.0.0.1", "192.168.0.10", "169.254.9.9"});
  Open();
  auto before = std::make_shared<std::vector<std::string>>();
  auto after = std::make_shared<std::vector<std::string>>();
  AnswerMainAddress([before, after](TfrmMainAddressDialog* d) {
    *before = CardRows(d);
    // Index 2 is the virtual net in the card's order, not in the order of the rows above.
    Tap(d->Choices()[2]);
    *after = CardRows(d);
  });
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(*before, (std::vector<std::string>{"192.168.0.10 [x]", "169.254.9.9 · Not private",
                                               "192.168.56.1 · Virtual net", "<no warning>"}));
  EXPECT_EQ(*after, (std::vector<std::string>{"192.168.0.10", "169.254.9.9 · Not private",
                                              "192.168.56.1 · Virtual net [x]",
                                              "192.168.56.1 is usually a virtual machine's network (VirtualBox and "
                                              "the like). Make sure the sub POS terminals can reach the main at it."}));
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.56.1");
  EXPECT_TRUE(Showed("Registering 2 LAN IPs on the server.\r\nThe sub will auto-probe reachable addresses.\r\n"
                     "List (read-only):\r\n192.168.56.1, 192.168.0.10"));
  EXPECT_EQ(Office().MainLanIpv4List, (std::vector<std::string>{"192.168.56.1", "192.168.0.10"}));
  TMultiPosCoordinator::RunCycleForTests();
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.56.1") << "the owner's choice is not replaced by the first one found";
  EXPECT_EQ(Office().MainLanIpv4List, (std::vector<std::string>{"192.168.56.1", "192.168.0.10"}));

  // Set up again from standalone: the card opens on the address chosen before.
  TLocalHubHttpServer::Stop();
  // Only the role is put back. The stored address stays, and it is what the card is expected to
  // open on.
  Set("multi_pos_role", "standalone");
  Reload();
  auto typed = std::make_shared<std::vector<std::string>>();
  AnswerMainAddress([this, typed](TfrmMainAddressDialog* d) {
    // Entry 2 is the virtual net's row; its "[x]" shows that the earlier choice was taken up
    // before anything was typed.
    typed->push_back(CardRows(d)[2]);
    TypeOnPad(d, "300.1.2.3");
    // 300 does not fit into one part of an IPv4 address, which ends at 255. The card must stay
    // open with a message; had it accepted the address, the next line would record "<closed>".
    Tap(d->OkButton());
    typed->push_back(d->isVisible() && !scripted_->Shown.empty() ? scripted_->Shown.back().Text : "<closed>");
    TypeOnPad(d, "10.20.30.40");
    const std::vector<std::string> rows = CardRows(d);
    typed->insert(typed->end(), rows.begin(), rows.end());
    typed->push_back(d->Chosen());
  });
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(*typed, (std::vector<std::string>{
                        "192.168.56.1 · Virtual net [x]",
                        "Type an IPv4 address the sub POS terminals can reach, as four numbers with dots, e.g. "
                        "192.168.0.10.",
                        "192.168.0.10", "169.254.9.9 · Not private", "192.168.56.1 · Virtual net", "<no warning>",
                        "10.20.30.40"}));
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_EQ(S::GetAdvertiseIpv4(), "10.20.30.40");
  // The virtual net was published earlier because it was the owner's choice. With another address
  // chosen it drops out, and the private one the PC has stays in second place.
  EXPECT_EQ(Office().MainLanIpv4List, (std::vector<std::string>{"10.20.30.40", "192.168.0.10"}));
}

// Who chose the main's address: the owner on the card or typed in the
// advanced settings, or the discovery ([Detect IP], an older install's
// stored address). Restarting the hub keeps the owner's choice, and a found
// address while this PC still has it; a found one the PC no longer has
// opens the card again on what the PC has now.
TEST_F(MultiPosSectionTest, TheOwnersAddressIsToldFromAFoundOneAndAFoundOneThePcLostIsAskedForAgain) {
  Open();
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  ASSERT_EQ(S::GetRole(), TMultiPosRole::Main);
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.0.10");
  EXPECT_TRUE(S::IsAdvertiseIpv4Chosen()) << "picked on the card";

  // An older install stored the address it found, and the PC's address changed since.
  TLocalHubHttpServer::Stop();
  Set("multi_pos_advertise_ipv4", "192.168.0.9");
  Set("multi_pos_advertise_ipv4_chosen", "");
  Reload();
  ASSERT_EQ(FromQ(section_->btnSetMain->Caption()), "Restart main Hub");
  auto rows = std::make_shared<std::vector<std::string>>();
  AnswerMainAddress([rows](TfrmMainAddressDialog* d) { *rows = CardRows(d); });
  Tap(section_->btnSetMain);
  Pump();
  EXPECT_EQ(*rows, (std::vector<std::string>{"192.168.0.10 [x]", "<no warning>"})) << "the card opened again";
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.0.10");
  EXPECT_TRUE(S::IsAdvertiseIpv4Chosen());
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"192.168.0.10"});

  // The advanced settings: [Detect IP] finds, typing chooses, a field left as shown changes nothing.
  Tap(section_->chkAdvanced);
  Pump();
  Tap(section_->btnDetectIp);
  Pump();
  // The address is the same as before the tap, but it now comes from detection, and applying it
  // takes the owner's mark away. The value alone would not show this, hence the separate check of
  // the mark.
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.0.10");
  EXPECT_FALSE(S::IsAdvertiseIpv4Chosen()) << "found by [Detect IP]";
  section_->edtAdvertise->setText("10.9.8.7");
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_EQ(S::GetAdvertiseIpv4(), "10.9.8.7");
  EXPECT_TRUE(S::IsAdvertiseIpv4Chosen()) << "typed";
  // Applying a second time with nothing edited must not read the field as found or as newly typed.
  // If it did, saving some other setting would silently change who is taken to have chosen the
  // address.
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_TRUE(S::IsAdvertiseIpv4Chosen()) << "left as shown";
  TMultiPosCoordinator::RunCycleForTests();
  EXPECT_EQ(S::GetAdvertiseIpv4(), "10.9.8.7") << "the owner's, though this PC does not have it";
  // The typed address is published first although no row of this PC has it, followed by the one
  // the PC really has. A background cycle replaces found addresses but leaves the owner's in
  // front.
  EXPECT_EQ(Office().MainLanIpv4List, (std::vector<std::string>{"10.9.8.7", "192.168.0.10"}));
}

// ---- sub registration ----

TEST_F(MultiPosSectionTest, APendingSubShowsItsCodeAndRenamesWithAPreset) {
  BecomePendingSub();
  Open();
  ASSERT_TRUE(Shown(section_->pnlWaiting));
  EXPECT_EQ(FromQ(section_->lblConfirmCode->text()), "417");
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "Sub 1");
  EXPECT_TRUE(section_->edtDeviceName->isReadOnly());
  EXPECT_TRUE(Shown(section_->btnCancelRequest));
  EXPECT_TRUE(Shown(section_->btnWaitingDisable));
  EXPECT_FALSE(Shown(section_->btnRequestAgain));
  EXPECT_FALSE(Shown(section_->btnSetMain)) << "waiting: no role buttons";
  EXPECT_TRUE(section_->tmrStatusPoll->isActive());
  // Ten seconds is the normal pace; the test of the poll intervals starts from the same value and
  // stretches it.
  EXPECT_EQ(section_->tmrStatusPoll->interval(), 10000);
  SaveScreenshot(host_, "settings-multipos-sub-pending");

  Tap(section_->btnEditName);
  Pump();
  EXPECT_FALSE(section_->edtDeviceName->isReadOnly());
  // Preset 5 is the terrace one in both languages. Its button shows a short caption while the name
  // it fills in is longer, which is why caption and field are checked apart.
  EXPECT_TRUE(Shown(section_->btnPresets[5]));
  Tap(section_->btnPresets[5]);
  Pump();
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "Terrace order POS");
  SaveScreenshot(host_, "settings-multipos-sub-renaming");
  Tap(section_->btnApplyName);
  Pump();
  EXPECT_EQ(R::GetDeviceName(), "Terrace order POS");
  EXPECT_FALSE(section_->IsNameEditing());
  EXPECT_EQ(Status(), "Name updated.");
  // One PATCH for one apply: choosing a preset and opening the editor send nothing by themselves.
  EXPECT_EQ(office_.RequestsTo("PATCH", "/api/pos/multi-pos/devices/me").size(), 1u);

  // The same preset in Korean; the registry keeps 20 bytes of a name: the
  // field shows what it stored.
  SetAppLang(TAppLang::Korean);
  // The section is already open, so its captions have to be set again after the language has
  // changed; the preset below takes its Korean name from this.
  section_->ApplyLanguageStrings();
  Tap(section_->btnEditName);
  Pump();
  EXPECT_EQ(FromQ(section_->btnPresets[5]->Caption()), "테라스");
  Tap(section_->btnPresets[5]);
  Pump();
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "테라스 주문포스");
  Tap(section_->btnApplyName);
  Pump();
  // A Hangul syllable takes 3 bytes in UTF-8, so the full name is 7 times 3 plus a space, 22
  // bytes. The cut falls between characters: six syllables and the space make 19 bytes, and a
  // seventh would pass 20.
  EXPECT_EQ(R::GetDeviceName(), "테라스 주문포");
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "테라스 주문포");
  EXPECT_FALSE(section_->IsNameEditing());
  EXPECT_EQ(office_.RequestsTo("PATCH", "/api/pos/multi-pos/devices/me").size(), 2u);
  SetAppLang(TAppLang::English);
  section_->ApplyLanguageStrings();

  // Twenty-five characters are cut to twenty in the field.
  Tap(section_->btnEditName);
  // Lifts the field's own limit so that all 25 letters get in. The cut to "t", the twentieth
  // letter, is then the work of the apply and not of the input field.
  section_->edtDeviceName->setMaxLength(100);
  section_->edtDeviceName->setText("abcdefghijklmnopqrstuvwxy");
  Tap(section_->btnApplyName);
  Pump();
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "abcdefghijklmnopqrst");
  EXPECT_EQ(R::GetDeviceName(), "abcdefghijklmnopqrst");
}

TEST_F(MultiPosSectionTest, ThePollFollowsTheRegistryIntervalAndAnApprovedSubRetriesATokenMismatchEightTimes) {
  BecomePendingSub();
  Open();
  const std::string me = "/api/pos/multi-pos/devices/me";
  office_.SetFault("GET", me, test::TRouteFault::Answer(500));
  // Each failed poll doubles the wait from 10 seconds: 20, 40, and then 60 in place of 80, where
  // it stays. One good answer brings it back to 10 at once.
  for (int expected : {20000, 40000, 60000, 60000}) {
    Poll();
    EXPECT_EQ(section_->tmrStatusPoll->interval(), expected);
  }
  office_.ClearFaults();
  Poll();
  EXPECT_EQ(section_->tmrStatusPoll->interval(), 10000);

  // Approved, but the main has not loaded this device's token yet.
  TScriptedHub hub(401);
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) {
    m.HasMainEndpoint = true;
    // The double names the loopback address and the scripted hub's port as the main, so the sub's
    // connection attempt lands on that hub.
    m.MainLanIpv4List = {"127.0.0.1"};
    m.MainHubPort = hub.Port();
    m.Devices[device_].Status = "approved";
    m.Devices[device_].DeviceToken = "devtok-1";
  });
  // The pauses between attempts go through the fake clock, which adds them up without really
  // waiting. Taking the total first leaves out anything slept before this poll.
  const uint64_t slept = clock_.SleptMs();
  Poll();
  EXPECT_EQ(hub.Calls(), 8);
  // Eight attempts have seven pauses between them, 2800 ms in all; there is no pause after the
  // last one.
  EXPECT_EQ(clock_.SleptMs() - slept, 7u * 400u);
  // A refused token is not told as a failure here: the sub is approved, its waiting panel is gone,
  // and the line says that it goes on trying.
  EXPECT_EQ(Status(), "Approved · waiting for main Hub token (retrying)");
  EXPECT_FALSE(Shown(section_->pnlWaiting));
  EXPECT_FALSE(section_->IsBusy());
}

TEST_F(MultiPosSectionTest, AnApprovedSubConnectsToTheMainThatAnswers) {
  BecomePendingSub();
  Open();
  // The same arrangement as in the test before, but this hub answers 200 with the main's role, so
  // the poll that brings the approval also brings the connection.
  TScriptedHub hub(200);
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) {
    m.HasMainEndpoint = true;
    m.MainLanIpv4List = {"127.0.0.1"};
    m.MainHubPort = hub.Port();
    m.Devices[device_].Status = "approved";
    m.Devices[device_].DeviceToken = "devtok-1";
  });
  Poll();
  EXPECT_EQ(Status(), "Connected · main 127.0.0.1:" + std::to_string(hub.Port()));
  EXPECT_TRUE(Showed("Connected as order sub."));
  EXPECT_TRUE(Shown(section_->btnRetest));
}

TEST_F(MultiPosSectionTest, SetAsSubRegistersAndWaitsThenCancelling) {
  // Registration looks for a reachable main first. Without this hub and the endpoint below the tap
  // would end in "Sub registration failed", as the next tests show.
  TScriptedHub hub(200);
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) {
    m.HasMainEndpoint = true;
    m.MainLanIpv4List = {"127.0.0.1"};
    m.MainHubPort = hub.Port();
  });
  Open();
  ASSERT_TRUE(Shown(section_->btnSetSub));
  Tap(section_->btnSetSub);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Sub);
  EXPECT_EQ(R::GetDeviceStatus(), TMultiPosDeviceStatus::Pending);
  ASSERT_EQ(Office().Devices.size(), 1u);
  EXPECT_EQ(Status(), "Waiting for main approval…");
  ASSERT_TRUE(Shown(section_->pnlWaiting));
  // The panel shows "--" while no code is known, so the expectation follows the stored code
  // instead of fixing one.
  EXPECT_EQ(FromQ(section_->lblConfirmCode->text()), R::GetConfirmCode().empty() ? "--" : R::GetConfirmCode());
  EXPECT_FALSE(Shown(section_->btnSetSub));

  Tap(section_->btnCancelRequest);
  Pump();
  // Cancelling has to clear both sides: the status stored here and the request at the back office.
  // The poll stops too, as there is nothing left to ask about.
  EXPECT_EQ(R::GetDeviceStatus(), TMultiPosDeviceStatus::None);
  EXPECT_TRUE(Office().Devices.empty());
  EXPECT_EQ(Status(), "Registration cancelled.");
  EXPECT_FALSE(Shown(section_->pnlWaiting));
  EXPECT_FALSE(section_->tmrStatusPoll->isActive());
}

TEST_F(MultiPosSectionTest, ARegistrationWithNoMainToFindNamesThePortAndKeepsTheTerminalStandalone) {
  Set("multi_pos_hub_port", "12500");
  // The double has no main endpoint in this test, so the search for a main fails before anything
  // is registered, and the role is left as it was.
  Open();
  Tap(section_->btnSetSub);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_EQ(Status(), "Sub registration failed");
  ASSERT_FALSE(scripted_->Shown.empty());
  const std::string text = scripted_->Shown.back().Text;
  EXPECT_NE(text.find("Windows Firewall inbound TCP 12021."), std::string::npos) << text;
}

// A registration whose calls fail on their way reads the program's own
// sentence for each failure; the transport's words go to the log only.
TEST_F(MultiPosSectionTest, ARegistrationThatFailsOnTheWayShowsTheProgramsSentence) {
  // A port with no listener makes the connection fail at once as refused, in contrast to the
  // silent case, where the connection is made and the answer is what fails to come.
  const int refused = test::TBackOfficeDouble::UnusedPort();
  struct TCase {
    const char* Name;
    bool Silent;     // the back office takes the main's address request and never answers
    int MainPort;    // else the main's hub at this port (refused)
    const char* Shown;
    const char* Logged;
  } cases[] = {
      {"the back office never answers", true, 0, "The server did not answer in time. Try again in a moment.",
       "Read timed out after 300 ms"},
      {"the main's hub refuses", false, refused,
       "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.",
       "LocalHubApiClient.Health: "},
  };
  // Shortens the wait for the silent case to 300 ms. The same number appears in the log text
  // expected for that case, so the two have to be changed together.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearFaults();
    if (c.Silent) office_.SetFault("GET", "/api/pos/multi-pos/main-endpoint", test::TRouteFault::Silent());
    office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) {
      // The silent case has port 0 and so no endpoint; its request is held before the double could
      // name one anyway.
      m.HasMainEndpoint = c.MainPort != 0;
      m.MainLanIpv4List = {"127.0.0.1"};
      m.MainHubPort = c.MainPort;
    });
    // Emptied for each case, so that the last message read below cannot be one left from the case
    // before.
    scripted_->Shown.clear();
    Tap(section_->btnSetSub);
    Pump();
    // Lets go of the request the silent route still holds, so the next case starts with none open.
    office_.ReleaseHeld();
    EXPECT_EQ(Status(), "Sub registration failed");
    EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
    ASSERT_FALSE(scripted_->Shown.empty());
    const std::string text = scripted_->Shown.back().Text;
    // A search backwards from position 0 can match only at the very start, so this is a test for a
    // prefix; the message may go on with more advice after the sentence.
    EXPECT_EQ(text.rfind(c.Shown, 0), 0u) << text;
    EXPECT_EQ(test::TransportWordIn(text), "") << text;
    EXPECT_NE(ReadLog().find(c.Logged), std::string::npos) << "the transport's words, in the log";
  }
  // The cap is set through a static call and would otherwise still hold for later tests in the
  // same process.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
}

TEST_F(MultiPosSectionTest, DisablingAMainClearsItsEndpointUnlessSubsAreApproved) {
  Open();
  AnswerMainAddress();
  Tap(section_->btnSetMain);
  Pump();
  ASSERT_EQ(S::GetRole(), TMultiPosRole::Main);
  // Added after the set-up, directly at the back office. Disabling has to learn of the sub from
  // there, as this section's own list has not been asked to reload.
  const int64_t sub = AddDevice("sub-a", "Bar", "approved", "tok-a");
  Tap(section_->btnDisableMultiPos);
  Pump();
  EXPECT_NE(scripted_->Shown.back().Text.find("승인된 주문 서브가 1대"), std::string::npos) << scripted_->Shown.back().Text;
  EXPECT_EQ(scripted_->Shown.back().DialogType, mtWarning);
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main) << "approved subs keep the main";

  // With the last approved sub gone the same button leads to a question instead of a warning, so a
  // Yes is prepared for it.
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) { m.Devices.erase(sub); });
  scripted_->Answers = {mrYes};
  Tap(section_->btnDisableMultiPos);
  Pump();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  // Subs look the main up at the back office, so disabling has to take the endpoint away there as
  // well as stop the hub here.
  EXPECT_FALSE(Office().HasMainEndpoint);
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(Status(), "Multi POS disabled");
}

TEST_F(MultiPosSectionTest, RejectedAndRevokedSubsOfferARequestAgain) {
  const struct {
    const char* Status;
    const char* Explanation;
  } cases[] = {{"rejected", "Main rejected this device. Request again or disable Multi POS."},
               {"revoked", "Main revoked this device. Request again or disable Multi POS."}};
  BecomePendingSub();
  Open();
  for (const auto& c : cases) {
    Set("multi_pos_device_status", c.Status);
    // Started by hand so that the check at the end means something: the poll is inactive because
    // loading a refused state stopped it, not because it had never run.
    section_->tmrStatusPoll->start();
    Reload();
    ASSERT_TRUE(Shown(section_->pnlWaiting)) << c.Status;
    // The old code is of no use once the main has refused or revoked the device, so the label is
    // emptied and a new request is offered in place of cancel and rename.
    EXPECT_EQ(FromQ(section_->lblConfirmCode->text()), "");
    EXPECT_EQ(FromQ(section_->lblWaitingExplanation->text()), c.Explanation);
    EXPECT_TRUE(Shown(section_->btnRequestAgain));
    EXPECT_FALSE(Shown(section_->btnCancelRequest));
    EXPECT_FALSE(Shown(section_->btnEditName));
    EXPECT_FALSE(section_->tmrStatusPoll->isActive());
    SaveScreenshot(host_, std::string("settings-multipos-sub-") + c.Status);
  }
}

TEST_F(MultiPosSectionTest, TheIdentifyWindowFlashesTheCodeUntilItEnds) {
  BecomePendingSub();
  // The clock stands at 12:00:00, which leaves a window of 30 seconds. It is stored before Open()
  // so that the section finds it while loading and starts the flash timer.
  Set("multi_pos_device_identify_until", "2025-06-02 12:00:30");
  Open();
  ASSERT_TRUE(R::IsIdentifyActive());
  EXPECT_TRUE(section_->tmrIdentifyFlash->isActive());
  section_->IdentifyFlashTick();
  EXPECT_TRUE(section_->IdentifyFlashOn());
  EXPECT_EQ(section_->lblConfirmCode->palette().color(QPalette::WindowText), QColor(0xEF, 0x44, 0x44));
  EXPECT_EQ(section_->pnlWaiting->Color(), 0xFEF2F2u);
  SaveScreenshot(host_, "settings-multipos-sub-flash");
  section_->IdentifyFlashTick();
  EXPECT_FALSE(section_->IdentifyFlashOn());
  // This third tick turns the flash on again. The window therefore ends in the red state, and the
  // checks below show that the end puts the normal colour back rather than just stopping.
  section_->IdentifyFlashTick();
  // Moves to 12:00:31, one second past the window. The flash notices this on its next tick, not at
  // the moment the time runs out.
  clock_.AdvanceMs(31000);
  section_->IdentifyFlashTick();
  EXPECT_FALSE(section_->tmrIdentifyFlash->isActive());
  EXPECT_FALSE(section_->IdentifyFlashOn());
  EXPECT_EQ(section_->lblConfirmCode->palette().color(QPalette::WindowText), QColor(0x3B, 0x82, 0xF6));
}

// ---- polls that never hold the screen ----

// The screen's own timer, and any card that shows, while the test waits.
struct TScreenWatch {
  // Its timeouts come through the same event loop as the section's work. A request that blocked
  // the screen would stop the ticks, which is what the test looks for.
  QTimer Timer;
  int Ticks = 0;
  bool CardShown = false;
  TScreenWatch() {
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      ++Ticks;
      // Once seen, a card stays recorded, so one that came and went between two checks of the test
      // is still noticed if a tick fell while it was up.
      CardShown = CardShown || QApplication::activeModalWidget() != nullptr;
    });
    Timer.start(10);
  }
  // Serves events until pred holds; generous, so a loaded machine only waits longer.
  static bool Until(const std::function<bool()>& pred) {
    // Real time again, up to 20 seconds. The condition is asked once more at the end, so running
    // out of time gives false and the caller's check fails.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
  }
};

// Each refresh the section polls with: the back office takes the request
// and holds its answer. The poll returns at once, the screen's timer keeps
// ticking, no wait card shows, a tap is served and the last known state
// stays; once released, the answer is applied.
TEST_F(MultiPosSectionTest, HeldPollsLeaveTheScreenLiveAndTheirAnswersComeLater) {
  struct TCase {
    const char* Name;
    const char* Route;
    std::function<void()> Arrange;  // before the section opens
    std::function<void()> Change;   // what the back office says next
    std::function<void()> Ask;      // the poll
    std::function<std::string()> Shows;
    const char* Before;
    const char* After;
  };
  // The steps capture the fixture and not the section, because section_ is null when this table is
  // built and changes with each case.
  const TCase cases[] = {
      {"device list", "/api/pos/multi-pos/devices",
       [this] {
         Set("multi_pos_role", "main");
         AddDevice("sub-a", "Patio", "pending");
       },
       [this] { AddDevice("sub-b", "Terrace", "pending"); },
       [this] { section_->StatusPollTick(); },
       [this] { return FromQ(section_->lblWaitingHeading->text()); }, "Waiting (1)", "Waiting (2)"},
      {"device status", "/api/pos/multi-pos/devices/me", [this] { BecomePendingSub(); },
       [this] { office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) { m.Devices[device_].ConfirmCode = "582"; }); },
       [this] { section_->StatusPollTick(); }, [this] { return FromQ(section_->lblConfirmCode->text()); }, "417",
       "582"},
      {"web-order mode", "/api/pos/web-orders/mode",
       [this] {
         Set("multi_pos_role", "main");
         office_.EditWebOrders(kStore, [](test::TWebOrderStoreState& w) { w.ActiveMode = "sub_pos"; });
         // The cache is what the section shows before its request is answered: orders go to the
         // subs and no change is pending, hence "Turn on web order".
         TWebOrderSettingsService::SetCachedModes("sub_pos", "", "1");
       },
       [this] {
         // A target mode marks a change that is not finished. With sub_pos as the target the
         // unfinished change is turning web order off, and the caption becomes a retry.
         office_.EditWebOrders(kStore, [](test::TWebOrderStoreState& w) { w.TargetMode = "sub_pos"; });
       },
       [this] { section_->LoadSection(); },
       [this] { return FromQ(section_->btnWebOrderToggle->Caption()); }, "Turn on web order",
       "Retry turn off web order"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Arrange();
    Open();
    // Opening does not fetch the device list at once but through its timer. Asking now gives the
    // list a known state before the double changes.
    if (c.Route == std::string("/api/pos/multi-pos/devices")) ListNow();
    ASSERT_EQ(c.Shows(), c.Before);
    // The double changes before the route goes silent and the poll is sent, so the held answer,
    // once released, already carries the new state.
    c.Change();
    office_.SetFault("GET", c.Route, test::TRouteFault::Silent());
    TScreenWatch watch;
    c.Ask();
    // Without this wait the checks below could pass simply because the request had not gone out
    // yet.
    ASSERT_TRUE(TScreenWatch::Until([&] { return office_.Held() >= 1; })) << "the request reached the back office";
    const int ticks = watch.Ticks;
    // Twenty ticks at 10 ms are at least about 200 ms of a live screen, counted from the moment
    // the request was known to be held.
    ASSERT_TRUE(TScreenWatch::Until([&] { return watch.Ticks >= ticks + 20; })) << "the timer ticks on";
    const bool advanced = section_->chkAdvanced->isChecked();
    Tap(section_->chkAdvanced);
    EXPECT_NE(section_->chkAdvanced->isChecked(), advanced) << "the tap was served";
    EXPECT_TRUE(section_->RequestsPending());
    EXPECT_EQ(c.Shows(), c.Before) << "the last known state stays";
    EXPECT_FALSE(watch.CardShown) << "no wait card";
    SaveScreenshot(host_, std::string("settings-multipos-held-") + c.Name);

    // The answer is let out first and the fault removed after; what the section then shows must
    // come from this one request, as the test sends no second one.
    office_.ReleaseHeld();
    office_.ClearFaults();
    EXPECT_TRUE(TScreenWatch::Until([&] { return !section_->RequestsPending(); }));
    EXPECT_EQ(c.Shows(), c.After);
    EXPECT_FALSE(watch.CardShown);

    // Each case opens its own window. Both pointers are cleared so that neither Pump() nor
    // TearDown touches the deleted one, and role, devices and service state are put back for the
    // next Arrange.
    delete host_;
    host_ = nullptr;
    section_ = nullptr;
    Set("multi_pos_role", "standalone");
    office_.EditMultiPos(kStore, [](TMultiPosStoreState& m) { m.Devices.clear(); });
    S::ResetForTests();
    R::ResetForTests();
  }
}

// Leaving the section forgets a request still out: its late answer changes nothing.
TEST_F(MultiPosSectionTest, AnAnswerThatComesAfterLeavingIsDropped) {
  BecomePendingSub();
  Open();
  // The waiting answer would change 417 into 582. If it were applied after leaving, both the label
  // and the stored code would show it.
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) { m.Devices[device_].ConfirmCode = "582"; });
  office_.SetFault("GET", "/api/pos/multi-pos/devices/me", test::TRouteFault::Silent());
  section_->StatusPollTick();
  ASSERT_TRUE(TScreenWatch::Until([&] { return office_.Held() >= 1; }));
  section_->LeaveSection();
  // Leaving ends the section's interest at once, although the double still holds the call; the
  // request itself is not yet over.
  EXPECT_FALSE(section_->RequestsPending());
  office_.ReleaseHeld();
  // Waits until the double has finished the call, and the events are then served once more.
  // Otherwise the old code could still be there only because the answer had not arrived.
  ASSERT_TRUE(TScreenWatch::Until([&] { return office_.InFlight() == 0; }));
  test::Pump();
  EXPECT_EQ(FromQ(section_->lblConfirmCode->text()), "417");
  EXPECT_EQ(R::GetConfirmCode(), "417") << "nothing of the late answer is stored";
}

// ---- approval list ----

class ApprovalListTest : public MultiPosSectionTest {
 protected:
  // Here the role is just stored as main and no hub runs, which is enough for the list and its
  // actions. Tests that need the hub itself call BecomeMain().
  void SetUp() override {
    MultiPosSectionTest::SetUp();
    Set("multi_pos_role", "main");
  }
  void LoadList() {
    Open();
    ListNow();
  }
  // A standalone terminal set up as main from the section, its hub running.
  void BecomeMain() {
    // SetUp of this class has stored the main role; it is taken back so that the set-up runs from
    // the beginning, with its address card.
    Set("multi_pos_role", "standalone");
    Open();
    AnswerMainAddress();
    Tap(section_->btnSetMain);
    Pump();
    ASSERT_TRUE(TLocalHubHttpServer::IsRunning());
  }
  // Rows and their buttons are found by object name plus number. A row or button that was not made
  // gives null, which the tests also use to show that something is absent.
  QWidget* Row(int index) const { return section_->pnlApproval->findChild<QWidget*>(ToQ("pnlDeviceRow" + std::to_string(index))); }
  TAppBaseButton* RowButton(const std::string& action, int index) const {
    return section_->pnlApproval->findChild<TAppBaseButton*>(ToQ("btnDevice" + action + std::to_string(index)));
  }
};

TEST_F(ApprovalListTest, ADuplicateNameIsMarkedAndApprovingAsksToReplace) {
  // The order of adding fixes the row numbers: the approved device becomes row 0 and the waiting
  // one row 1.
  const int64_t old = AddDevice("sub-old", "Counter 2", "approved", "tok-old");
  const int64_t fresh = AddDevice("sub-new", "counter 2", "pending");
  LoadList();
  ASSERT_EQ(section_->Devices().size(), 2u);
  EXPECT_EQ(FromQ(section_->lblWaitingHeading->text()), "Waiting (1)");
  EXPECT_EQ(FromQ(section_->lblApprovedHeading->text()), "Approved POS (1)");
  // "counter 2" and "Counter 2" count as the same name, so the mark does not depend on capitals.
  EXPECT_EQ(Label(Row(1), "lblDeviceName1"), "counter 2  [duplicate name]   code 417");
  EXPECT_EQ(Label(Row(1), "lblDeviceDetail1").rfind("HALL-PC · 192.168.0.31", 0), 0u);
  EXPECT_EQ(S::GetPendingDeviceCount(), 1);
  SaveScreenshot(host_, "settings-multipos-approvals");

  // The same list again keeps its rows.
  QWidget* row = Row(1);
  TAppBaseButton* approve = RowButton("Approve", 1);
  Poll();
  // The pointers are compared, not the texts. Rebuilding rows at each poll would replace a button
  // under the owner's finger, and the tap further down uses the pointer taken before the poll.
  EXPECT_EQ(Row(1), row);
  EXPECT_EQ(RowButton("Approve", 1), approve);

  // No answers the question of replacing the other device, not that of approving: the new one is
  // approved all the same and both stay.
  scripted_->Answers = {mrNo};
  Tap(approve);
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown[0].Text, "A device named \"counter 2\" already exists. Revoke it and replace with this one?");
  EXPECT_EQ(Office().Devices[fresh].Status, "approved");
  EXPECT_EQ(Office().Devices[old].Status, "approved") << "No approves it beside the other";
  EXPECT_EQ(Status(), "counter 2 approved");
}

TEST_F(ApprovalListTest, ReplacingRevokesTheOtherDevice) {
  const int64_t old = AddDevice("sub-old", "Counter 2", "approved", "tok-old");
  const int64_t fresh = AddDevice("sub-new", "Counter 2", "pending");
  LoadList();
  // Counted before the tap, as opening the section has already asked for the list. The reload
  // after the action goes through the list timer, and Pump() waits for that as well.
  const size_t listed = office_.RequestsTo("GET", "/api/pos/multi-pos/devices").size();
  scripted_->Answers = {mrYes};
  Tap(RowButton("Approve", 1));
  Pump();
  EXPECT_EQ(Office().Devices[fresh].Status, "approved");
  EXPECT_NE(Office().Devices[old].Status, "approved");
  EXPECT_GT(office_.RequestsTo("GET", "/api/pos/multi-pos/devices").size(), listed) << "the list reloads after an action";
}

TEST_F(ApprovalListTest, RowActionsRejectRenameIdentifyAndRevoke) {
  const int64_t pending = AddDevice("sub-p", "Patio", "pending");
  const int64_t approved = AddDevice("sub-a", "Bar", "approved", "tok-a");
  LoadList();
  EXPECT_EQ(RowButton("Revoke", 1)->BaseColor(), 0xFEF2F2u);
  EXPECT_EQ(RowButton("Approve", 1), nullptr) << "an approved row has no Approve";

  Tap(RowButton("Find", 0));
  Pump();
  EXPECT_EQ(Status(), "Flashing Patio…");
  EXPECT_FALSE(Office().Devices[pending].IdentifyUntil.empty());

  auto started = std::make_shared<std::string>();
  AnswerTouchInput("abcdefghijklmnopqrstuvwxy", started);
  Tap(RowButton("Rename", 1));
  Pump();
  // The dialog starts with the present name, so the owner edits it instead of typing it from
  // nothing.
  EXPECT_EQ(*started, "Bar");
  EXPECT_EQ(Office().Devices[approved].DeviceName, "abcdefghijklmnopqrst") << "25 characters keep their first 20";
  EXPECT_EQ(Status(), "Name updated.");

  scripted_->Answers = {mrNo};
  Tap(RowButton("Reject", 0));
  Pump();
  EXPECT_EQ(scripted_->Shown.back().Text, "Reject Patio?");
  EXPECT_EQ(Office().Devices[pending].Status, "pending") << "No rejects nothing";
  scripted_->Answers = {mrYes};
  Tap(RowButton("Reject", 0));
  Pump();
  EXPECT_EQ(Office().Devices[pending].Status, "rejected");
  EXPECT_EQ(Status(), "Patio rejected");

  // The rejected device loses its row, but rows are numbered by place in the device list. The
  // approved one is therefore still number 1 for the Revoke below.
  ListNow();  // the reload the action asked for
  scripted_->Answers = {mrYes};
  Tap(RowButton("Revoke", 1));
  Pump();
  EXPECT_EQ(scripted_->Shown.back().Text.rfind("Revoke abcdefghijklmnopqrst?", 0), 0u) << scripted_->Shown.back().Text;
  EXPECT_EQ(Office().Devices[approved].Status, "revoked");
  ListNow();
  EXPECT_TRUE(Shown(section_->lblApprovalEmpty)) << "rejected and revoked devices get no row";
}

TEST_F(ApprovalListTest, OnlineTextFollowsTheHubPresence) {
  AddDevice("sub-a", "Bar", "approved", "tok-a");
  LoadList();
  // Marks the sub as heard from by the hub at the clock's present moment; the age on the row is
  // counted from here.
  TLocalHubSubPresenceService::Touch("sub-a", "Bar", "192.168.0.31");
  clock_.AdvanceMs(3000);
  Poll();
  EXPECT_EQ(Label(Row(0), "lblDeviceDetail0"), "Just now · 192.168.0.31");
  EXPECT_FALSE(Row(0)->property("offline").toBool());
  // Adds up to 100 seconds since the sub was last heard from. At 3 seconds the row says "Just
  // now"; at this age it turns offline, with the property and the pale red colour set along with
  // the text.
  clock_.AdvanceMs(97000);
  Poll();
  EXPECT_EQ(Label(Row(0), "lblDeviceDetail0").rfind("Offline", 0), 0u) << Label(Row(0), "lblDeviceDetail0");
  EXPECT_TRUE(Row(0)->property("offline").toBool());
  EXPECT_EQ(static_cast<TAppPanel*>(Row(0))->Color(), 0xFEF2F2u);
  SaveScreenshot(host_, "settings-multipos-approvals-offline");
}

// The main's device list and its actions, when the back office takes the
// call and never answers: the status line and the message read the
// program's sentence, the log the transport's words.
TEST_F(ApprovalListTest, ADeviceCallThatGetsNoAnswerShowsTheProgramsSentence) {
  const int64_t pending = AddDevice("sub-p", "Patio", "pending");
  // The list is loaded before the faults are set, because the Approve button tapped later exists
  // only on a loaded row.
  LoadList();
  ASSERT_EQ(section_->Devices().size(), 1u);
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  const std::string noAnswer = "The server did not answer in time. Try again in a moment.";

  office_.SetFault("GET", "/api/pos/multi-pos/devices", test::TRouteFault::Silent());
  ListNow();
  office_.ReleaseHeld();
  // Compared as a whole, so any word from the transport added to the line would fail the test.
  EXPECT_EQ(Status(), "Could not load device list " + noAnswer);

  office_.ClearFaults();
  // The fault sits on the route of this one device, so its number has to be part of the path.
  office_.SetFault("POST", "/api/pos/multi-pos/devices/" + std::to_string(pending) + "/approve",
                   test::TRouteFault::Silent());
  scripted_->Shown.clear();
  Tap(RowButton("Approve", 0));
  Pump();
  office_.ReleaseHeld();
  office_.ClearFaults();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().Text, noAnswer);
  // The silent route takes the call without carrying it out, and the device must not be taken for
  // approved just because the request was sent.
  EXPECT_EQ(Office().Devices[pending].Status, "pending");
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("ServerApiClient: GET " + office_.BaseUrl() + "/api/pos/multi-pos/devices?"), std::string::npos);
  EXPECT_NE(log.find(": HTTP error Read timed out after 300 ms"), std::string::npos) << "the transport's words, in the log";
}

TEST_F(ApprovalListTest, AnEmptyListShowsOnlyTheHint) {
  LoadList();
  EXPECT_TRUE(Shown(section_->lblApprovalEmpty));
  EXPECT_FALSE(Shown(section_->lblWaitingHeading));
  EXPECT_FALSE(Shown(section_->lblApprovedHeading));
  // With no devices the panel shrinks to the hint alone; both headings are hidden and take up no
  // room.
  EXPECT_EQ(section_->pnlApproval->height(), 44);
}

// What the English section shows holds no Korean: every visible label,
// button, switch and field, on a main with its hub, an online sub with an
// age, an offline one last seen minutes ago and the advanced rows open, and
// on a sub renaming itself with a preset.
TEST_F(ApprovalListTest, TheEnglishSectionShowsNoKorean) {
  BecomeMain();
  AddDevice("sub-bar", "Bar", "approved", "tok-bar");
  const int64_t patio = AddDevice("sub-patio", "Patio", "approved", "tok-patio");
  // The clock ends at 12:00:30, five and a half minutes after this time, and the row says 5m: the
  // age is rounded down. The hub has not heard from this sub, so the age comes from the back
  // office.
  office_.EditMultiPos(kStore, [&](TMultiPosStoreState& m) { m.Devices[patio].LastSeenAt = "2025-06-02 11:55:00"; });
  AddDevice("sub-new", "Counter", "pending");
  TLocalHubSubPresenceService::Touch("sub-bar", "Bar", "192.168.0.31");
  clock_.AdvanceMs(30000);
  Tap(section_->chkAdvanced);
  ListNow();
  Poll();
  EXPECT_NE(Status().find("sub connected (Bar · 30s ago)"), std::string::npos) << Status();
  std::string patioDetail = "<no row>";
  // The row is looked up by its name, so the test does not depend on where the list places the
  // sub.
  for (int i = 0; i < 3; ++i)
    if (Row(i) && Label(Row(i), "lblDeviceName" + std::to_string(i)) == "Patio")
      patioDetail = Label(Row(i), "lblDeviceDetail" + std::to_string(i));
  EXPECT_EQ(patioDetail, "Last seen 5m ago · 192.168.0.31");
  EXPECT_EQ(KoreanShownIn(host_), std::vector<std::string>{});
  SaveScreenshot(host_, "settings-multipos-main-english");
}

// A sub without a name of its own calls the hub with its role's Korean
// default, as the program names such a terminal, and the back office knows
// it by no name either: the English main names it in English. The advanced
// block lists what the main publishes, and with nothing to publish it says
// so instead of ending at its caption.
TEST_F(ApprovalListTest, AnUnnamedSubAndNoAddressToPublishAreToldInEnglish) {
  BecomeMain();
  Tap(section_->chkAdvanced);
  Pump();
  // The call goes to the hub that BecomeMain() started and must be accepted, or no sub would count
  // as connected in the status line below.
  ASSERT_EQ(test::AskHubAsUnnamedSub("sub-anon", "tok-anon"), 200);
  // This PC has no address now: the owner's choice is what the main
  // publishes; one that was only found then is not.
  lan_.SetRows({});
  Reload();
  // The address was confirmed on the card in BecomeMain(), so it is still published although the
  // PC reports none.
  EXPECT_EQ(FromQ(section_->lblAddressLine->text()),
            "Published IPs: 192.168.0.10\r\nAllow inbound TCP for the Hub port (default 12021) in Windows Firewall.");
  // Stores the same address without the owner's mark. It now counts as a found one that the PC no
  // longer has, and nothing is left to publish.
  S::SetAdvertiseIpv4("192.168.0.10");
  Reload();
  EXPECT_NE(Status().find(" · sub connected (Order sub · just now)"), std::string::npos) << Status();
  EXPECT_EQ(FromQ(section_->lblAddressLine->text()),
            "Published IPs: none: no LAN IPv4 address on this PC. Type one above and tap Apply advanced.\r\n"
            "Allow inbound TCP for the Hub port (default 12021) in Windows Firewall.");
  EXPECT_EQ(KoreanShownIn(host_), std::vector<std::string>{});
  SaveScreenshot(host_, "settings-multipos-main-unnamed-sub-no-address");
  {
    // Korean applies inside this block and ends with the scope. The names are chosen at display
    // time: the same sub that read "Order sub" now reads in Korean.
    TThreadAppLangScope korean(TAppLang::Korean);
    Reload();
    EXPECT_NE(Status().find(" · 서브 연결됨 (주문 서브 · 방금)"), std::string::npos) << Status();
    EXPECT_EQ(FromQ(section_->lblAddressLine->text()).rfind("등록 IP: 없음: ", 0), 0u) << FromQ(section_->lblAddressLine->text());
  }
}

TEST_F(MultiPosSectionTest, TheEnglishSubRenamingItselfShowsNoKorean) {
  BecomePendingSub();
  Open();
  Tap(section_->btnEditName);
  Pump();
  ASSERT_TRUE(Shown(section_->btnPresets[5]));
  EXPECT_EQ(FromQ(section_->btnPresets[5]->Caption()), "Terrace");
  Tap(section_->btnPresets[5]);
  Pump();
  EXPECT_EQ(FromQ(section_->edtDeviceName->text()), "Terrace order POS");
  EXPECT_EQ(KoreanShownIn(host_), std::vector<std::string>{});
}

// ---- advanced connection settings ----

TEST_F(MultiPosSectionTest, APortThatIsNoNumberStoresTheDefaultAndAnOutOfRangeOneStopsTheApply) {
  OpenAdvancedOnTheMain();
  // The helper's failed check does not end this test, and without the open fields the lines below
  // would prove nothing.
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Shown(section_->edtManualHost));
  EXPECT_EQ(FromQ(section_->edtHubPort->text()), std::to_string(hubPort_));
  SaveScreenshot(host_, "settings-multipos-advanced-main");

  section_->edtHubPort->setText("70000");
  // A good address goes in together with the bad port. Since it is not stored either, the port is
  // checked first and a refusal stops the whole apply.
  section_->edtAdvertise->setText("192.168.0.99");
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_TRUE(Showed("Hub 포트가 올바르지 않습니다."));
  EXPECT_EQ(Setting("multi_pos_hub_port"), std::to_string(hubPort_));
  EXPECT_EQ(Setting("multi_pos_advertise_ipv4"), "") << "nothing after the port is stored";

  // A whole number past any port is refused as well, not taken for no number.
  section_->edtHubPort->setText("99999999999");
  Tap(section_->btnApplyAdvanced);
  Pump();
  // 99999999999 does not fit into 32 bits. It must be refused like 70000 and not fall back to the
  // default, as text that is no number does.
  EXPECT_EQ(Setting("multi_pos_hub_port"), std::to_string(hubPort_));
  const std::vector<std::string> texts = Texts();
  const auto refusals = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("Hub 포트가 올바르지 않습니다.") != std::string::npos;
  });
  // Two applies, two refusals. Counting them matters because the message of the first is still in
  // the list and would satisfy a plain search.
  EXPECT_EQ(refusals, 2);

  // The default port the apply now starts the hub on is no port of this
  // test's choosing: it waits for its turn on it, and stops the hub after.
  const test::TMachineTurn defaultPort("hub-port-" + std::to_string(TLocalHubHttpServer::kDefaultPort));
  ASSERT_TRUE(defaultPort.Held());
  section_->edtHubPort->setText("abc");
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_EQ(Setting("multi_pos_hub_port"), "12021");
  EXPECT_FALSE(section_->IsBusy());
  // The hub is stopped while this test still holds its turn on the default port, so the next one
  // waiting for that turn finds the port free.
  TLocalHubHttpServer::Stop();

  Tap(section_->chkAdvanced);
  Pump();
  EXPECT_FALSE(Shown(section_->edtHubPort));
  EXPECT_EQ(Setting("multi_pos_hub_port"), "12021");
}

// No address on this PC at all: the set-up itself asks for one to be typed
// (it never sends the owner to the advanced settings, which show only once
// a role is chosen); Cancel leaves the terminal as it was.
TEST_F(MultiPosSectionTest, WithoutALanAddressTheMainSetupAsksForOneAndDetectIpFillsOnlyTheField) {
  lan_.SetRows({});
  Open();
  auto seen = std::make_shared<std::string>();
  test::WhenModalShows<TfrmMainAddressDialog>([seen](TfrmMainAddressDialog* d) {
    *seen = std::to_string(d->Choices().size()) + "|" + (d->EmptyLabel()->isVisible() ? "empty" : "") + "|" +
            FromQ(d->EmptyLabel()->text()) + "|" + (d->AddressEdit()->isVisible() ? "field" : "");
    Tap(d->CancelButton());
  });
  Tap(section_->btnSetMain);
  Pump();
  // The parts joined by bars are the number of rows, whether the hint shows, its text and whether
  // the address field shows: no rows, but a field to type into.
  EXPECT_EQ(*seen, "0|empty|No IPv4 address was found on this PC. Type one on the right.|field");
  EXPECT_FALSE(Showed("No LAN IP found. Enter manually in Advanced.")) << "no round trip through Advanced";
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_NE(Status(), "Working…") << "the progress line does not stay";

  Set("multi_pos_role", "main");
  // Two addresses come back to the PC. Both are listed as published, while [Detect IP] puts just
  // the first into the field.
  lan_.SetRows({"192.168.0.77", "10.0.0.9"});
  Reload();
  Tap(section_->chkAdvanced);
  Pump();
  EXPECT_EQ(FromQ(section_->lblAddressLine->text()),
            "Published IPs: 192.168.0.77, 10.0.0.9\r\nAllow inbound TCP for the Hub port (default 12021) in Windows Firewall.");
  Tap(section_->btnDetectIp);
  Pump();
  EXPECT_EQ(FromQ(section_->edtAdvertise->text()), "192.168.0.77");
  EXPECT_TRUE(Showed("Registering 2 LAN IPs"));
  EXPECT_EQ(S::GetAdvertiseIpv4(), "") << "stored only by Apply advanced";
}

// On the main, Apply advanced keeps the values on this POS and publishes the
// address: only a publish the server took is told as applied; one it did not
// take gives one warning with what to do, and nothing that says applied.
TEST_F(MultiPosSectionTest, TheMainsAdvancedApplyIsToldAppliedOnlyWhenTheServerTookTheAddress) {
  OpenAdvancedOnTheMain();
  if (HasFatalFailure()) return;
  struct TCase {
    const char* Name;
    bool ServerRefuses;
    int DialogType;
    std::string Text;
  };
  // The refused case has to come first. The double keeps an endpoint once it has taken one, so
  // after a good publish HasMainEndpoint would be true whatever the next answer was.
  const TCase cases[] = {
      {"the server refuses the address", true, mtWarning,
       "The advanced settings are saved on this POS, but the server does not have the new address yet. Subs may "
       "not find the main: check the internet connection and the server sign-in, then tap [Apply advanced] "
       "again.\r\n\r\nHub up but publish failed: "},
      {"the server takes the address", false, mtInformation, "Advanced settings applied."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearFaults();
    if (c.ServerRefuses) office_.SetFault("PUT", "/api/pos/multi-pos/main-endpoint", test::TRouteFault::Answer(500));
    scripted_->Shown.clear();
    section_->edtAdvertise->setText("192.168.0.99");
    Tap(section_->btnApplyAdvanced);
    Pump();
    // Exactly one message is allowed: a warning followed by "applied" would leave the owner with
    // two opposite answers.
    ASSERT_EQ(scripted_->Shown.size(), 1u) << (scripted_->Shown.empty() ? "" : scripted_->Shown.back().Text);
    EXPECT_EQ(scripted_->Shown[0].DialogType, c.DialogType);
    EXPECT_EQ(scripted_->Shown[0].Text.rfind(c.Text, 0), 0u) << scripted_->Shown[0].Text;
    // The search tells capitals apart and looks for "applied". The warning's own "[Apply
    // advanced]" does not contain that word, so it cannot trip this check.
    EXPECT_FALSE(c.ServerRefuses && Showed("applied"));
    EXPECT_EQ(Setting("multi_pos_hub_port"), std::to_string(hubPort_)) << "kept on this POS either way";
    EXPECT_EQ(Office().HasMainEndpoint, !c.ServerRefuses);
    EXPECT_FALSE(section_->IsBusy());
  }
}

TEST_F(MultiPosSectionTest, ASubTakesTheTypedAddressAsItsHostListOnlyWhenItHasNone) {
  Set("multi_pos_role", "sub");
  Open();
  Tap(section_->chkAdvanced);
  Pump();
  ASSERT_TRUE(Shown(section_->edtManualHost));
  EXPECT_EQ(FromQ(section_->lblAddressLine->text()),
            "Candidates: none yet: tap Find main from server, or enter the main address manually.\r\n"
            "Allow inbound TCP for the Hub port in Windows Firewall.");
  // The spaces are typed on purpose; the stored list and the manual host below hold the address
  // without them.
  section_->edtManualHost->setText(" 192.168.0.40 ");
  Tap(section_->btnApplyAdvanced);
  Pump();
  EXPECT_EQ(Setting("multi_pos_main_hosts"), "192.168.0.40");
  EXPECT_EQ(FromQ(section_->lblAddressLine->text()),
            "Candidates: 192.168.0.40\r\nAllow inbound TCP for the Hub port in Windows Firewall.");
  EXPECT_EQ(S::GetManualMainHost(), "192.168.0.40");
  EXPECT_TRUE(Showed("Advanced settings applied."));
  section_->edtManualHost->setText("192.168.0.41");
  Tap(section_->btnApplyAdvanced);
  Pump();
  // The first apply filled an empty list; this one changes the manual host to .41 and leaves the
  // list at .40, so a list that came from the server is not lost to a typed address.
  EXPECT_EQ(Setting("multi_pos_main_hosts"), "192.168.0.40") << "a list is left alone";
  EXPECT_EQ(S::GetManualMainHost(), "192.168.0.41");
  SaveScreenshot(host_, "settings-multipos-advanced-sub");
}

TEST_F(MultiPosSectionTest, FindMainFillsTheFieldsAndStoresOnlyTheHostList) {
  Set("multi_pos_role", "sub");
  office_.EditMultiPos(kStore, [](TMultiPosStoreState& m) {
    m.HasMainEndpoint = true;
    m.MainLanIpv4List = {"192.168.0.20", "10.0.0.4"};
    m.MainHubPort = 12100;
  });
  Open();
  Tap(section_->chkAdvanced);
  Pump();
  Tap(section_->btnFindMain);
  Pump();
  EXPECT_EQ(FromQ(section_->edtManualHost->text()), "192.168.0.20");
  EXPECT_EQ(FromQ(section_->edtManualPort->text()), "12100");
  EXPECT_TRUE(section_->chkManualMain->isChecked());
  EXPECT_TRUE(Showed("Main: 192.168.0.20:12100\r\n2 candidates"));
  // The fields on screen are filled in, but host, port and the manual switch keep their old stored
  // values until the owner applies them. The list of hosts is stored at once, one address per
  // line.
  EXPECT_EQ(S::GetManualMainHost(), "");
  EXPECT_EQ(S::GetManualMainPort(), 12021);
  EXPECT_FALSE(S::GetUseManualMain());
  EXPECT_EQ(S::GetMainHosts(), "192.168.0.20\r\n10.0.0.4");
}

// ---- web order and guest QR ----

TEST(WebOrderFailureTextTest, BothCodeTablesIgnoreCaseAndFallBack) {
  // This test has no fixture behind it, so it sets the language itself and puts Korean back at the
  // end.
  SetAppLang(TAppLang::English);
  const struct {
    const char* Code;
    const char* On;   // prefix of the text when turning on
    const char* Off;  // prefix when turning off
  } cases[] = {
      {"web_order_rollout_disabled", "Web order is not enabled on the server yet.", "Web order is not enabled"},
      {"HTTP 404", "Web order needs setting up on the server.", "Web order needs setting up"},
      {"Endpoint_Not_Found", "Web order needs setting up on the server.", "Web order needs setting up"},
      {"main_endpoint_publish_failed", "Could not register this main POS", "Could not turn off web order."},
      {"main_endpoint_required", "Could not register this main POS", "This main POS is not registered"},
      {"sub_devices_unresolved", "Could not clear remaining Sub devices.", "Could not turn off web order."},
      {"main_role_required", "main_role_required", "This device is not the main POS."},
      {"server_login_required", "server_login_required", "Sign in to the server first"},
      {"main_terminal_mismatch", "main_terminal_mismatch", "Another device is registered"},
      {"web_commands_unresolved", "web_commands_unresolved", "Web order still has pending orders."},
      {"web_order_drain_failed", "web_order_drain_failed", "Could not check pending web orders."},
      {"MODE_TRANSITION_IN_PROGRESS", "MODE_TRANSITION_IN_PROGRESS", "Another mode change is already"},
      {"mode_version_conflict", "mode_version_conflict", "The status just changed."},
      {"something_else", "something_else", "Could not turn off web order."},
  };
  for (const auto& c : cases) {
    // A code the table for turning on does not know is shown as it is, while the one for turning
    // off falls back to a general sentence. "something_else" gives "something_else" in one and
    // "Could not turn off web order." in the other.
    EXPECT_EQ(WebOrderEnableFailureText(c.Code).rfind(c.On, 0), 0u) << c.Code << ": " << WebOrderEnableFailureText(c.Code);
    EXPECT_EQ(WebOrderDisableFailureText(c.Code).rfind(c.Off, 0), 0u) << c.Code << ": " << WebOrderDisableFailureText(c.Code);
  }
  // The table above compares the beginnings of the texts, so the contact path further on in this
  // one needs a check of its own.
  EXPECT_NE(WebOrderEnableFailureText("HTTP 404").find("/contact"), std::string::npos);
  SetAppLang(TAppLang::Korean);
}

class WebOrderBlockTest : public MultiPosSectionTest {
 protected:
  void SetUp() override {
    MultiPosSectionTest::SetUp();
    Set("multi_pos_role", "main");
  }
  // Sets the double and the local cache to the same modes, so the first drawing from the cache and
  // the later answer agree. An empty target means that no change is pending.
  void SetMode(const std::string& active, const std::string& target) {
    office_.EditWebOrders(kStore, [&](test::TWebOrderStoreState& w) {
      w.ActiveMode = active;
      w.TargetMode = target;
    });
    TWebOrderSettingsService::SetCachedModes(active, target, "1");
  }
};

TEST_F(WebOrderBlockTest, APendingModeChangeHidesTheGuestBlockAndOffersARetry) {
  // Both guest switches are on from the beginning. When the block is hidden below, the reason can
  // only be the pending mode and not a switch that is off.
  Set("web_order_guest_qr_enabled", "1");
  Set("web_order_guest_fixed_enabled", "1");
  SetMode("web_order", "sub_pos");
  Open();
  ASSERT_TRUE(Shown(section_->btnWebOrderToggle));
  EXPECT_EQ(FromQ(section_->btnWebOrderToggle->Caption()), "Retry turn off web order");
  EXPECT_FALSE(Shown(section_->lblGuestQrHeading));
  EXPECT_FALSE(Shown(section_->optGuestQr));
  EXPECT_FALSE(Shown(section_->btnReplaceTableQr));

  SetMode("web_order", "");
  Reload();
  EXPECT_EQ(FromQ(section_->btnWebOrderToggle->Caption()), "Turn off web order");
  EXPECT_TRUE(Shown(section_->optGuestQr));
  EXPECT_TRUE(section_->optGuestQr->Checked());
  EXPECT_TRUE(Shown(section_->optTableQr));
  EXPECT_TRUE(Shown(section_->btnReplaceTableQr));
  EXPECT_TRUE(section_->optDecline[0]->Checked()) << "no stored reason: choose each time";
  EXPECT_TRUE(section_->optPolicy[0]->Checked());
  EXPECT_TRUE(Shown(section_->lblQrSetupChecklist));
  SaveScreenshot(host_, "settings-multipos-web-order-guest-qr");

  // With web order off no guest control shows, stored switches or not.
  SetMode("sub_pos", "");
  // The cached mode and the double both say sub_pos now, while the guest switches are still stored
  // as on; the web-order mode decides first.
  Reload();
  EXPECT_EQ(FromQ(section_->btnWebOrderToggle->Caption()), "Turn on web order");
  EXPECT_FALSE(Shown(section_->optGuestQr));
}

TEST_F(WebOrderBlockTest, TurningWebOrderOnAndOffThroughTheBackOffice) {
  TLocalHubHttpServer::Stop();
  Open();
  AnswerMainAddress();
  // The role is already main but no hub runs, so this is the restart. No address has been stored
  // yet, and that is why the card is answered here too.
  Tap(section_->btnSetMain);
  Pump();
  ASSERT_EQ(S::GetRole(), TMultiPosRole::Main);
  scripted_->Answers = {mrYes};
  Tap(section_->btnWebOrderToggle);
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().Text.rfind("Web order is on.", 0), 0u) << scripted_->Shown.back().Text;
  EXPECT_EQ(office_.Store(kStore)->WebOrders.ActiveMode, "web_order");
  EXPECT_EQ(FromQ(section_->btnWebOrderToggle->Caption()), "Turn off web order");
  EXPECT_TRUE(Shown(section_->optGuestQr));

  // Another change pending at the back office: the turning off is refused with its message.
  office_.EditWebOrders(kStore, [](test::TWebOrderStoreState& w) { w.TargetMode = "hybrid"; });
  // The cache is set to know nothing of the pending change, so the section still offers the
  // turning off and the refusal has to come from the back office.
  TWebOrderSettingsService::SetCachedModes("web_order", "", "1");
  scripted_->Answers = {mrYes};
  Tap(section_->btnWebOrderToggle);
  Pump();
  EXPECT_EQ(scripted_->Shown.back().DialogType, mtError);
  // The refusal also brings the real state: the pending target is hybrid, which counts as turning
  // on, so the retry goes in that direction.
  EXPECT_EQ(FromQ(section_->btnWebOrderToggle->Caption()), "Retry turn on web order");
  EXPECT_FALSE(Shown(section_->optGuestQr)) << "a pending change hides the guest block";
}

// The question before turning web order on says what the hint under the
// toggle says: the order subs are disconnected. No keeps web order off.
TEST_F(WebOrderBlockTest, TheTurnOnQuestionSaysWhatTheHintSays) {
  struct TCase {
    TAppLang Language;
    const char* Hint;
    const char* Question;
  };
  const TCase cases[] = {
      {TAppLang::English,
       "One tap prepares the hall order screen for tablets. Turning on disconnects order Sub POS devices.",
       "Turning on web order lets this main handle tablet orders and disconnects order Sub POS devices. Continue?"},
      {TAppLang::Korean, "한 번 켜면 홀 주문 화면이 태블릿에 자동으로 준비됩니다. 켜면 주문 서브 POS 연결은 해제됩니다.",
       "웹 오더를 켜면 이 메인 POS가 태블릿 주문을 처리하고, 주문 서브 POS 연결은 해제됩니다. 계속할까요?"}};
  Open();
  for (const TCase& c : cases) {
    SetAppLang(c.Language);
    // Caption and hint are set while loading, so the new language shows on the open section after
    // this.
    Reload();
    ASSERT_TRUE(Shown(section_->btnWebOrderToggle));
    EXPECT_EQ(FromQ(section_->lblWebOrderLine->text()), c.Hint);
    scripted_->Shown.clear();
    scripted_->Answers = {mrNo};
    Tap(section_->btnWebOrderToggle);
    Pump();
    ASSERT_EQ(scripted_->Shown.size(), 1u);
    EXPECT_EQ(scripted_->Shown[0].DialogType, mtConfirmation);
    EXPECT_EQ(scripted_->Shown[0].Text, c.Question);
    // sub_pos is the double's mode from the start, with nothing sent to it before; a request that
    // slipped out despite the No would show here.
    EXPECT_EQ(office_.Store(kStore)->WebOrders.ActiveMode, "sub_pos") << "No keeps web order off";
  }
  SetAppLang(TAppLang::English);
}

TEST_F(WebOrderBlockTest, TheMainTokenEntryStartsEmptyAndAnInvalidTokenIsStoredAndWarned) {
  const std::string valid(64, 'a');
  TWebOrderSettingsService::SetMainToken(valid);
  Open();
  Tap(section_->chkAdvanced);
  Pump();
  ASSERT_TRUE(Shown(section_->btnEnterMainToken));
  SaveScreenshot(host_, "settings-multipos-web-order-advanced");

  // Starts as a text the dialog could not give, so that an empty result proves that the dialog
  // opened with an empty field.
  auto started = std::make_shared<std::string>("<not shown>");
  AnswerTouchInput("", started);
  Tap(section_->btnEnterMainToken);
  Pump();
  EXPECT_EQ(*started, "") << "the stored token is never shown";
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), valid) << "an empty entry keeps it";

  // Spaces are removed and capitals lowered before storing. Six characters are far from the 64
  // needed, yet the value replaces the old one, and the message tells the owner.
  AnswerTouchInput(" ABC123 ", started);
  Tap(section_->btnEnterMainToken);
  Pump();
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "abc123");
  EXPECT_TRUE(Showed("Invalid token. It must be 64 lowercase hex characters."));

  Tap(section_->btnWebOrderMode);
  Pump();
  // The mode button asks for a token although "abc123" is stored, so a token of the wrong form
  // counts as none there.
  EXPECT_TRUE(Showed("Enter the main token first."));
}

TEST_F(WebOrderBlockTest, ReplaceAllTableQrAsksTheAdminPassword) {
  Set("web_order_guest_qr_enabled", "1");
  Set("web_order_guest_fixed_enabled", "1");
  SetMode("web_order", "");
  Open();
  ASSERT_TRUE(Shown(section_->btnReplaceTableQr));
  bool asked = false;
  std::string caption;
  // The locals are captured by reference, which works because they live until the end of the test
  // and the prompt opens and closes during the tap and pump below.
  test::WhenModalShows<TfrmAdminPasswordPrompt>([&](TfrmAdminPasswordPrompt* d) {
    asked = true;
    caption = FromQ(d->CaptionLabel()->text()) + " " + FromQ(d->MessageLabel()->text());
    Tap(d->CancelButton());
  });
  // Yes answers the question that comes first; the password prompt follows it and is cancelled by
  // the lambda above.
  scripted_->Answers = {mrYes};
  Tap(section_->btnReplaceTableQr);
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown[0].Text.rfind("Replace the QR of every table?", 0), 0u);
  EXPECT_TRUE(asked);
  EXPECT_NE(caption.find("Replace all table QR"), std::string::npos) << caption;
  EXPECT_TRUE(office_.Store(kStore)->WebOrders.FixedBodies.empty()) << "a refused password replaces nothing";
  // Giving up at the prompt must also end the busy state, or the section would stay locked after a
  // cancelled replacement.
  EXPECT_FALSE(section_->IsBusy());
}

}  // namespace
}  // namespace varnel
