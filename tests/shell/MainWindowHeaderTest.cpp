// Signing in and out from the main window's side menu on the back-office
// double, the account area it fills, and the header's badges and clock.
#include <QTimer>

#include "backoffice/ServerHttpClient.h"
#include "core/StoreContextService.h"
#include "settings/screens/untSettings.h"
#include "shell/MainWindowFixture.h"
#include "shell/untServerLoginDialog.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "ui/AppMessageDialog.h"
#include "ui/AppWaitDialog.h"

namespace varnel::test {
namespace {

// The tests script the doubles, act on the real main window by taps or direct handler calls, and
// compare widgets, recorded service calls and message texts. Answers to modal dialogs are
// registered before the action that opens them, because that action does not return until the
// dialog is closed. Shown() stops tmrClock, so the header refreshes under test are called by hand
// through Host(), and their 15 s intervals are crossed by advancing clock_ instead of waiting.
class MainWindowHeaderTest : public MainWindowFixture {
 protected:
  // The window is itself the scheduler's host, so this upcast gives a test the same refresh calls
  // that jobs make, to run at a chosen moment.
  IJobSchedulerHost& Host(TfrmMain& w) { return w; }
  // Fills the login dialog once it shows and presses Login (or Cancel).
  static void AnswerLogin(const std::string& storeId, const std::string& password, bool ok = true) {
    // Captured by value: the callback runs after AnswerLogin has returned, when references to the
    // caller's temporary strings would dangle.
    WhenModalShows<TAppPopupHostForm>([storeId, password, ok](TAppPopupHostForm* host) {
      // The modal that shows is the popup host; the login form is a child inside it and has to be
      // looked up.
      auto* d = host->findChild<TfrmServerLoginDialog*>();
      ASSERT_NE(d, nullptr);
      d->edtStoreId->setText(QString::fromStdString(storeId));
      d->edtPassword->setText(QString::fromStdString(password));
      Tap(ok ? d->btnLogin : d->btnCancel);
    });
  }
};

TEST_F(MainWindowHeaderTest, AStoreIdSignInFromTheSideMenuBringsTheFirstUploadWithinFifteenSeconds) {
  TfrmMain& w = Shown();
  // Far above the 15 s limit checked below, so a small countdown after the sign-in can come from
  // the sign-in alone and not from a value that was already low.
  w.Scheduler().Countdowns().SalesSync = 600;
  w.ShowSideMenu();
  EXPECT_FALSE(w.fraSidebar->SignedIn());
  // Registered before the tap, which blocks in the dialog. The spaces around the id are
  // deliberate: "  store-1 " has to reach the service as "store-1".
  AnswerLogin("  store-1 ", "pw 1");
  Tap(w.fraSidebar->btnLoginLogout);
  Pump();
  EXPECT_FALSE(w.pnlOverlay->isVisible()) << "the menu closes first";
  EXPECT_EQ(LastDialog(), "Server login succeeded.");
  EXPECT_TRUE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(services_.Count("ServerLogin(store-1)"), 1) << "the store id trimmed";
  EXPECT_GE(w.Scheduler().Countdowns().SalesSync, 1);
  EXPECT_LE(w.Scheduler().Countdowns().SalesSync, 15);
  EXPECT_EQ(services_.Count("PushStoreCurrency"), 1) << "after the sign-in (not at the signed-out first show)";
  EXPECT_EQ(services_.Count("RefreshRuntimePolicyNow"), 1);
  // The account area: the store by its id, the header by its name.
  EXPECT_TRUE(w.fraSidebar->SignedIn());
  EXPECT_EQ(w.fraSidebar->HeaderTitle(), "Cafe One");
  EXPECT_EQ(w.fraSidebar->HeaderSubtitle(), "Logged In");
  EXPECT_EQ(w.fraSidebar->lblUserName->text().toStdString(), "Admin");
  EXPECT_EQ(w.fraSidebar->lblUserStatus->text().toStdString(), "Store ID · store-1");
  EXPECT_EQ(w.fraSidebar->btnLoginLogout->Caption().toStdString(), "Logout");
  EXPECT_EQ(ReadLog().find("pw 1"), std::string::npos) << "no password in the log";
  EXPECT_EQ(ReadLog().find(kToken), std::string::npos) << "no token in the log";
  // The login closed the menu, so it is opened again for the picture of the signed-in account
  // area.
  w.ShowSideMenu();
  SaveScreenshot(&w, "main-window-signed-in-side-menu");
}

TEST_F(MainWindowHeaderTest, AFailedSignInShowsTheServersTextAndACancelledOneNothing) {
  TfrmMain& w = Shown();
  AnswerLogin("store-1", "wrong");
  w.HandleSideMenuLoginLogout();
  // The prefix is the program's own English; the rest is the back office's sentence, passed on
  // untranslated even though the screen language is English.
  EXPECT_EQ(LastDialog(), "Login failed: 매장 ID 또는 비밀번호가 올바르지 않습니다.");
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  // Shown keeps growing through the test, and its last entry is still the failure above, so
  // silence after a cancel is proved by an unchanged count and not by LastDialog().
  const size_t shown = dialogs_->Shown.size();
  AnswerLogin("store-1", "pw 1", false);
  w.HandleSideMenuLoginLogout();
  EXPECT_EQ(dialogs_->Shown.size(), shown) << "a cancelled dialog says nothing";
  // Two dialogs were answered but one call was recorded: the wrong password reached the service,
  // the cancelled dialog did not.
  EXPECT_EQ(services_.Count("ServerLogin"), 1);
  // The settings screen's request: already signed in reports success at once.
  SignedIn();
  // No login answer is registered for this call, as the stored session has to be enough without
  // opening the dialog.
  w.HandleSettingsLoginRequest();
  EXPECT_EQ(LastDialog(), "Server login succeeded.");
}

// A sign-in the back office holds: the wait card shows while the request is
// on its worker, the window stays served, and Cancel ends it signed out
// without a message; the late answer is dropped.
TEST_F(MainWindowHeaderTest, ASignInTheBackOfficeHoldsShowsItsWaitAndCancelLeavesItSignedOut) {
  TfrmMain& w = Shown();
  office_.SetFault("POST", "/stores/login", TRouteFault::Silent());
  const size_t shown = dialogs_->Shown.size();
  // One blocking call below passes through two modals, so both answers are set up first: this one
  // for the login form, the next for the wait card.
  AnswerLogin("store-1", "pw 1");
  std::string caption;
  int heldWhileShown = 0;
  // Capturing the locals by reference works here because HandleSideMenuLoginLogout returns after
  // the card has closed, while they are still in scope.
  WhenModalShows<TAppWaitDialog>([&](TAppWaitDialog* d) {
    caption = d->CaptionLabel()->text().toStdString();
    // The request reaches the back office while the card is up.
    for (int i = 0; i < 2000 && office_.Held() == 0; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Read before Cancel is tapped, so the count proves the request was already at the back office
    // when the user gave up. The loop above stops after 2000 passes of about 5 ms at most, roughly
    // 10 s, so a request that does not arrive fails the check instead of hanging the test.
    heldWhileShown = office_.Held();
    SaveScreenshot(d, "main-window-sign-in-wait");
    Tap(d->CancelButton());
  });
  w.HandleSideMenuLoginLogout();
  EXPECT_EQ(caption, "Signing in to the server...");
  EXPECT_EQ(heldWhileShown, 1);
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(dialogs_->Shown.size(), shown) << "a cancelled sign-in says nothing";
  // The fault goes first, then the held request is let go, so its late answer arrives at a sign-in
  // that was already cancelled.
  office_.ClearFaults();
  office_.ReleaseHeld();
}

// A sign-in the back office takes and never answers ends in the program's
// own sentence on its message card, centred over the main window; the
// transport's words go to the log only.
TEST_F(MainWindowHeaderTest, ASignInTheBackOfficeNeverAnswersSaysSoInTheProgramsWordsOverTheWindow) {
  TfrmMain& w = Shown();
  office_.SetFault("POST", "/stores/login", TRouteFault::Silent());
  // Past the wait's quiet start, so its card shows first, as it does after 25 s.
  TServerHttpClient::SetIoTimeoutCapForTests(1500);
  // The real card replaces the scripted message box here, because its icon and position are what
  // is measured. The text is therefore read from the card and not from LastDialog().
  InstallCardMessageBox();
  AnswerLogin("store-1", "pw 1");
  std::string text;
  int iconKind = -1;
  QRect card;
  WhenModalShows<TfrmAppMessageDialog>(
      [&](TfrmAppMessageDialog* d) {
        // Text, icon and rectangle are copied out while the card is open; the button tap below
        // closes it, and the comparisons run afterwards.
        text = d->MessageLabel()->text().toStdString();
        iconKind = d->IconKind();
        card = QRect(d->mapToGlobal(QPoint(0, 0)), d->size());
        SaveScreenshot(d, "main-window-sign-in-no-answer");
        Tap(d->Buttons().at(0));
      },
      2000);
  w.HandleSideMenuLoginLogout();
  UninstallCardMessageBox();
  // The cap is static and would outlive this test, so it is set back before any check runs.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  office_.ClearFaults();
  office_.ReleaseHeld();
  EXPECT_EQ(text, "Login failed: The server did not answer in time. Try again in a moment.");
  EXPECT_EQ(iconKind, 0) << "the information card of a failed sign-in";
  const QRect window(w.mapToGlobal(QPoint(0, 0)), w.size());
  // One pixel of slack, since QRect::center() works in whole pixels: a window 1024 wide starting
  // at 0 spans 0 to 1023 and reports 511, not 511.5.
  EXPECT_LE(std::abs(card.center().x() - window.center().x()), 1) << "card at " << card.x() << "," << card.y();
  EXPECT_LE(std::abs(card.center().y() - window.center().y()), 1) << "card at " << card.x() << "," << card.y();
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  // The 1500 ms in the log line is the cap set above, which ties the failure to the timeout and
  // not to some other transport error.
  EXPECT_TRUE(ContainsText(ReadLog(), "ServerApiClient.Login: HTTP error Read timed out after 1500 ms"))
      << "the transport's words in the log";
}

TEST_F(MainWindowHeaderTest, LoggingOutAsksFirst) {
  // The session is stored before the window is built, so the side menu has to pick it up without a
  // login.
  SignedIn();
  TfrmMain& w = Shown();
  EXPECT_TRUE(w.fraSidebar->SignedIn());
  dialogs_->Answers.push_back(mrNo);
  w.HandleSideMenuLoginLogout();
  EXPECT_EQ(LastDialog(), "Log out from the server?");
  EXPECT_TRUE(TServerAuthService::IsLoggedIn());
  dialogs_->Answers.push_back(mrYes);
  w.HandleSideMenuLoginLogout();
  // Counted after both rounds: a total of one shows that the No answer did not reach the service.
  EXPECT_EQ(services_.Count("ServerLogout"), 1);
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  EXPECT_FALSE(w.fraSidebar->SignedIn());
  EXPECT_EQ(w.fraSidebar->HeaderSubtitle(), "Sign in to unlock more features");
  // Logging out keeps the remembered way of signing in: SignedIn() stored store_id as the last
  // login, and the caption still marks it as recent.
  EXPECT_EQ(w.fraSidebar->btnLoginLogout->Caption().toStdString(), "Sign in with Store ID (recent) ›");
}

TEST_F(MainWindowHeaderTest, ASocialSignInFromTheSideMenuShowsTheAccount) {
  TSocialFlowScript script;
  // The flow is still pending at first and completes later, so the sign-in has to keep polling and
  // not give up on the first answer.
  script.Statuses = {"pending", "completed"};
  script.StoreId = "store-1";
  script.Provider = "google";
  script.DisplayName = "jamie";
  office_.ScriptSocialFlows(script);
  dialogs_->Answers.push_back(mrYes);
  TfrmMain& w = Shown();
  w.Scheduler().Countdowns().SalesSync = 600;
  // While the modal is open the test body cannot move the fake clock, so a timer does it: 500 ms
  // of fake time every 20 ms, 25 times real speed. The timer is a child of the host and stops when
  // the host is destroyed.
  WhenModalShows<TAppPopupHostForm>([this](TAppPopupHostForm* host) {
    auto* mover = new QTimer(host);
    QObject::connect(mover, &QTimer::timeout, [this] { clock_.AdvanceMs(500); });
    mover->start(20);
  });
  w.ShowSideMenu();
  Tap(w.fraSidebar->btnGoogle);
  Pump();
  EXPECT_EQ(LastDialog(), "Server login succeeded.");
  EXPECT_LE(w.Scheduler().Countdowns().SalesSync, 15);
  EXPECT_EQ(w.fraSidebar->Provider(), "google");
  EXPECT_EQ(w.fraSidebar->lblUserName->text().toStdString(), "jamie");
  // A social account shows the bare store id here, where a Store ID sign-in shows "Store ID ·
  // store-1".
  EXPECT_EQ(w.fraSidebar->lblUserStatus->text().toStdString(), "store-1");
  EXPECT_EQ(w.fraSidebar->AvatarKind(), 2);
  EXPECT_EQ(w.fraSidebar->lblAvatar->text().toStdString(), "J");
  ASSERT_EQ(office_.SocialFlows().size(), 1u);
  EXPECT_EQ(office_.SocialFlows()[0].Provider, "google");
  // Signed in already: a second social choice does nothing.
  w.HandleSideMenuSocialLogin("kakao");
  EXPECT_EQ(office_.SocialFlows().size(), 1u);
}

TEST_F(MainWindowHeaderTest, TheWebBackOfficeAndRemoteHelpButtons) {
  SignedIn();
  TfrmMain& w = Shown();
  w.ShowSideMenu();
  Tap(w.fraSidebar->btnWebAdmin);
  Pump();
  ASSERT_EQ(opener_->Urls.size(), 1u);
  EXPECT_EQ(opener_->Urls[0], TServerSessionService::GetBackofficeLoginUrl());
  EXPECT_TRUE(EndsWith(opener_->Urls[0], "/login"));
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  // The recording opener now reports failure, which is what leads to the message.
  opener_->Answer = false;
  w.HandleSideMenuWebAdmin();
  EXPECT_EQ(LastDialog(), "Unable to open the web browser.");
  w.ShowSideMenu();
  Tap(w.fraSidebar->btnRemoteHelp);
  Pump();
  EXPECT_EQ(services_.Count("OpenRemoteHelp"), 1);
  EXPECT_FALSE(w.pnlOverlay->isVisible());
}

TEST_F(MainWindowHeaderTest, ANarrowWindowHidesTheSubStatusBeforeTheBadgesCrowdTheTabs) {
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  services_.HubRunning = true;
  services_.NoSubOnline = false;
  services_.SubStatusText = "Sub connected";
  TfrmMain& w = Shown();
  w.resize(1024, 768);
  Pump();
  Host(w).RefreshSubPresence();
  EXPECT_FALSE(w.btnSubStatus->isHidden());
  EXPECT_EQ(w.btnSubStatus->Caption().toStdString(), "Sub connected");
  EXPECT_EQ(w.btnSubStatus->TextColor(), static_cast<TColor>(0x2F6B55));
  EXPECT_GE(w.btnSubStatus->width(), 112);
  EXPECT_GE(w.btnHeaderClock->width(), 148);
  EXPECT_LT(w.btnHeaderClock->x(), w.btnSubStatus->x()) << "the clock leftmost";
  // Right edge of the orders tab; the info panel has to start at or beyond it.
  const int navRight = w.pnlNavOrders->x() + w.pnlNavOrders->width();
  EXPECT_LE(w.pnlRightInfo->x(), w.width());
  EXPECT_GE(w.pnlRightInfo->x(), navRight) << "no overlap with the tabs";

  // Two channels waiting for a login and card payments to check take the room.
  services_.ChannelBadges = {{"BAEMIN", "needs_login", true}, {"COUPANG_EATS", "ERROR", true},
                             {"YOGIYO", "NEEDS_LOGIN", false}};
  services_.CheckIds = {"a1"};
  // The channel state was already read when the window was built, and a refresh within 15 s of
  // that would be skipped.
  clock_.AdvanceMs(15000);
  Host(w).RefreshChannelAuthStatus();
  Host(w).RefreshPaymentCheckBadge();
  // The third entry also needs a login but carries false, so it is left out; the status is
  // accepted in either letter case.
  EXPECT_EQ(w.btnChannelLogin->Caption().toStdString(), "⚠ 배민/쿠팡 login required");
  EXPECT_FALSE(w.btnChannelLogin->isHidden());
  EXPECT_TRUE(w.btnSubStatus->isHidden()) << "no room left beside the tabs";
  EXPECT_GE(w.pnlRightInfo->width(), 220);
  SaveScreenshot(&w, "main-window-header-badges");

  // With the other badges gone there is room again.
  services_.CheckIds.clear();
  Host(w).RefreshPaymentCheckBadge();
  EXPECT_TRUE(w.btnPaymentCheck->isHidden());
  EXPECT_TRUE(w.btnSubStatus->isHidden()) << "the channel badge still takes the room";
  services_.ChannelBadges.clear();
  // The clock has not moved since the last channel read, so an ordinary refresh would be skipped;
  // the forced one reads at once.
  w.ForceChannelAuthRefresh();
  EXPECT_FALSE(w.btnSubStatus->isHidden());

  // None online: the muted colour.
  services_.NoSubOnline = true;
  services_.SubStatusText = "Sub offline";
  Host(w).RefreshSubPresence();
  EXPECT_EQ(w.btnSubStatus->TextColor(), static_cast<TColor>(0x6B7280));
}

TEST_F(MainWindowHeaderTest, TheChannelWarningIsReadEveryFifteenSecondsAndAFailedReadIsRetried) {
  TfrmMain& w = Shown();
  services_.ChannelBadges = {{"BAEMIN", "NEEDS_LOGIN", true}};
  // The first read ran at construction; the next one is due 15 s later.
  Host(w).RefreshChannelAuthStatus();
  EXPECT_TRUE(w.btnChannelLogin->isHidden());
  clock_.AdvanceMs(15000);
  Host(w).RefreshChannelAuthStatus();
  // Taken as a baseline, so the checks below do not depend on how many reads start-up made.
  const int reads = services_.Count("ListChannelAuthBadges");
  EXPECT_EQ(w.btnChannelLogin->Caption().toStdString(), "⚠ 배민 login required");
  clock_.AdvanceMs(14999);
  Host(w).RefreshChannelAuthStatus();
  EXPECT_EQ(services_.Count("ListChannelAuthBadges"), reads);
  // 14999 ms was too early; this last millisecond makes exactly 15000, and the read is due.
  clock_.AdvanceMs(1);
  services_.ChannelBadges.clear();
  Host(w).RefreshChannelAuthStatus();
  EXPECT_EQ(services_.Count("ListChannelAuthBadges"), reads + 1);
  EXPECT_TRUE(w.btnChannelLogin->isHidden());
  // A failing read is logged and tried again 15 s later.
  clock_.AdvanceMs(15000);
  services_.Raise.insert("ListChannelAuthBadges");
  Host(w).RefreshChannelAuthStatus();
  EXPECT_NE(ReadLog().find("RefreshChannelAuthStatus: ListChannelAuthBadges failed"), std::string::npos);
  services_.Raise.clear();
  services_.ChannelBadges = {{"BAEMIN", "ERROR", true}};
  // One second short of the retry: the failed read restarted the 15 s wait, so the new badge stays
  // unread until the forced refresh.
  clock_.AdvanceMs(14000);
  Host(w).RefreshChannelAuthStatus();
  EXPECT_TRUE(w.btnChannelLogin->isHidden());
  w.ForceChannelAuthRefresh();
  EXPECT_FALSE(w.btnChannelLogin->isHidden()) << "closing settings reads at once";
  // A click opens the delivery section.
  Tap(w.btnChannelLogin);
  Pump();
  ASSERT_NE(w.SettingsScreen(), nullptr);
  EXPECT_EQ(w.SettingsScreen()->CurrentSection(), 6);
}

TEST_F(MainWindowHeaderTest, TheQueueBadgePutsQrOrdersBeforeDeviceApprovalsAndItsClickFollows) {
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  // Both kinds wait at once, yet the caption counts the 3 QR orders alone. As the counts drop,
  // staff calls come next, then the 2 devices, then the badge hides.
  services_.PendingDevices = 2;
  services_.GuestApprovals = 3;
  TfrmMain& w = Shown();
  Host(w).RefreshApprovalBadge();
  EXPECT_FALSE(w.btnGuestQueue->isHidden());
  EXPECT_EQ(w.btnGuestQueue->Caption().toStdString(), "3 QR orders to confirm");
  EXPECT_GE(w.btnGuestQueue->width(), 108);
  Tap(w.btnGuestQueue);
  Pump();
  EXPECT_EQ(w.GuestOrderPanelRequests(), 1) << "up to the guest order panel";
  EXPECT_EQ(w.SettingsScreen(), nullptr);

  services_.GuestApprovals = 0;
  services_.GuestCalls = 1;
  Host(w).RefreshApprovalBadge();
  EXPECT_EQ(w.btnGuestQueue->Caption().toStdString(), "1 staff calls");
  services_.GuestCalls = 0;
  Host(w).RefreshApprovalBadge();
  EXPECT_EQ(w.btnGuestQueue->Caption().toStdString(), "2 pending approvals");
  Tap(w.btnGuestQueue);
  Pump();
  ASSERT_NE(w.SettingsScreen(), nullptr);
  EXPECT_EQ(w.SettingsScreen()->CurrentSection(), 7);
  services_.PendingDevices = 0;
  Host(w).RefreshApprovalBadge();
  EXPECT_TRUE(w.btnGuestQueue->isHidden());
}

TEST_F(MainWindowHeaderTest, OnASubTerminalTheSubStatusStaysHiddenAndDeviceApprovalsAreNotCounted) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TServerSessionService::SetAppSetting("multi_pos_device_status", "approved");
  TServerSessionService::SetAppSetting("multi_pos_device_token", "tok-sub-1");
  // A running hub, a status text and waiting devices would fill both badges on a main terminal, so
  // their absence below comes from the sub role.
  services_.HubRunning = true;
  services_.SubStatusText = "Sub connected";
  services_.PendingDevices = 4;
  TfrmMain& w = Shown();
  Host(w).RefreshSubPresence();
  Host(w).RefreshApprovalBadge();
  EXPECT_TRUE(w.btnSubStatus->isHidden());
  EXPECT_TRUE(w.btnGuestQueue->isHidden());
}

TEST_F(MainWindowHeaderTest, TheClockShowsTheDateAndTimeInTheScreenLanguage) {
  clock_.SetLocal(2025, 12, 31, 23, 59, 0);
  TfrmMain& w = Shown();
  w.ClockTimerTick();
  EXPECT_FALSE(w.btnHeaderClock->isHidden());
  EXPECT_EQ(w.btnHeaderClock->Caption().toStdString(), FormatShortDateTimeForAppLang(NowLocal()));
  // The line above ties the caption to the shared formatter; this literal also pins the format
  // itself, so a change in the formatter shows up here.
  EXPECT_EQ(w.btnHeaderClock->Caption().toStdString(), "12/31(Wed) 23:59");
  EXPECT_EQ(w.btnHeaderClock->geometry().top(), 10);
  EXPECT_EQ(w.btnHeaderClock->height(), 40);
  // QRect::right() is left plus width minus one, so a button flush with the edge of a 300 pixel
  // panel reports 299.
  EXPECT_EQ(w.btnHeaderClock->geometry().right(), w.pnlRightInfo->width() - 1) << "alone at the right";
}

}  // namespace
}  // namespace varnel::test
