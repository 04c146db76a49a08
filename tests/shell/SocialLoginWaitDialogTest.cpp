// The social sign-in wait dialog against the back-office double, on the
// fake clock: each poll comes 2 s after the last result, the flow's states
// show in the status line, a 4xx answer ends it at once, an outage is borne
// for 60 s, the store question decides, and closing never waits for a poll.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "backoffice/ServerAuthService.h"
#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "support/WaitUntil.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// The token the double holds for store-1. The named sign-in test also searches the log for this
// exact text, so it has to stay a string nothing else would write there, or that check loses its
// meaning.
constexpr const char* kToken = "tok-social-9Zq";

class SocialLoginWaitDialogTest : public UiDatabaseTest {
 protected:
  // The session state is reset and the fake clock installed before a dialog can exist, and the
  // base URL points at the double before the first request. Both stores get a token, but only
  // store-1 gets a name through SetStoreLogin; the nameless store-9 is what makes the question
  // fall back to the bare id.
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    SetAppClockSource(&clock_);
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    opener_ = std::make_unique<TRecordingOpener>();
    SetAppLang(TAppLang::English);
    office_.AddStore("store-1", kToken);
    office_.SetStoreLogin("store-1", "0001", "pw-1", "Cafe One");
    office_.AddStore("store-9", "tok-nameless");
  }
  // The dialog goes first because destroying it may leave a poll worker behind. Reaping then ends
  // such workers while the double, a member, still answers them. The clock source is taken back
  // before clock_ itself dies with the fixture.
  void TearDown() override {
    dialog_.reset();
    TServerAuthService::ReapPollWorkers(true);
    opener_.reset();
    dialogs_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetAppClockSource(nullptr);
    TServerSessionService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  // Begin is called instead of Execute, so no modal loop runs and the test drives each poll by
  // hand. The dialog lives in dialog_: a second call destroys the one before it, and a reference
  // kept from the first call must not be used after that.
  TfrmSocialLoginWaitDialog& Started(const TSocialFlowScript& script) {
    office_.ScriptSocialFlows(script);
    dialog_ = std::make_unique<TfrmSocialLoginWaitDialog>(nullptr, "Kakao", "kakao");
    std::string message;
    EXPECT_TRUE(dialog_->Begin(message)) << message;
    return *dialog_;
  }
  // The next poll: 2 s on, the timer starts it, and its result is taken
  // up. True when that happened: a poll began and the dialog handled its
  // result (a poll still out at the bound is no poll done).
  bool Poll(TfrmSocialLoginWaitDialog& d) {
    // Exactly 2 s is the least that lets a poll begin. The tick is called directly, so the real
    // timer need not fire.
    clock_.AdvanceMs(2000);
    d.PollTimerTick();
    if (!d.PollRunning()) {
      ADD_FAILURE() << "no poll began 2 s after the last result";
      return false;
    }
    // Ticks take up a finished result as well as start polls. The fake clock stands still during
    // this wait, so they cannot start the next poll before the loop sees that this one is done.
    const bool taken = WaitUntil([&] {
      d.PollTimerTick();
      return !d.PollRunning();
    });
    EXPECT_TRUE(taken) << "the poll's result was never taken up";
    return taken;
  }
  // The polls the back office answered for its nth flow (from 1).
  int PollsOfFlow(int n) {
    // The double numbers its flows from 1 in ids such as "flow 2/x". The space and the slash are
    // part of the id. An unknown flow counts as 0 polls.
    for (const TSocialFlowState& f : office_.SocialFlows())
      if (f.FlowId == "flow " + std::to_string(n) + "/x") return f.Polls;
    return 0;
  }
  std::string Status(TfrmSocialLoginWaitDialog& d) { return d.StatusLabel()->text().toStdString(); }
  // The flow's cancel reached the double (it runs in the background).
  int CancelsOfFirstFlow() {
    int cancels = 0;
    // The wait's own result is dropped on purpose of the return value: when no cancel arrives in
    // time the count stays 0 and the caller's comparison fails. An empty flow list is read as 0
    // too, not indexed.
    WaitUntil([&] {
      const auto flows = office_.SocialFlows();
      cancels = flows.empty() ? 0 : flows[0].Cancels;
      return cancels > 0;
    });
    return cancels;
  }

  // Members are destroyed from the last to the first, so what the dialog uses, down to the double
  // and the clock, outlives it even when TearDown has not reset it.
  TFakeClock clock_;
  TBackOfficeDouble office_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TRecordingOpener> opener_;
  std::unique_ptr<TfrmSocialLoginWaitDialog> dialog_;
};

TEST_F(SocialLoginWaitDialogTest, StartsTheFlowShowsTheCodeOpensTheBrowserAndPollsEveryTwoSeconds) {
  TSocialFlowScript script;
  // One status is enough for the three polls below: the script's last entry goes on answering once
  // the list is used up.
  script.Statuses = {"pending"};
  TfrmSocialLoginWaitDialog& d = Started(script);
  EXPECT_EQ(d.TitleLabel()->text().toStdString(), "Finish signing in with Kakao in your browser.");
  EXPECT_EQ(d.CodeLabel()->text().toStdString(), "K7P 2QX");
  ASSERT_EQ(opener_->Urls.size(), 1u);
  EXPECT_EQ(opener_->Urls[0], "https://auth.example/start?flow=1");
  EXPECT_EQ(Status(d), "This window closes automatically after you sign in.");
  EXPECT_TRUE(d.PollTimer()->isActive());
  // The timer ticks eight times in each 2 s wait. A tick compares the clock and mostly does
  // nothing, so the poll rate comes from the clock and not from this interval.
  EXPECT_EQ(d.PollTimer()->interval(), 250);
  SaveScreenshot(&d, "social-login-wait");

  // Nothing before 2 s; then one poll at a time.
  clock_.AdvanceMs(1999);
  d.PollTimerTick();
  EXPECT_FALSE(d.PollRunning());
  for (int i = 0; i < 3; ++i) Poll(d);
  EXPECT_EQ(office_.SocialFlows().at(0).Polls, 3);
  EXPECT_EQ(office_.SocialFlows().at(0).Provider, "kakao");
  const auto polls = office_.RequestsTo("GET", "/api/auth/social/flows/flow 1/x/poll");
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(polls[0].Header("X-Social-Flow-Secret"), "secret-1-Zq9");
  EXPECT_EQ(d.ModalResult(), mrNone);
  // No secret in the log.
  EXPECT_EQ(ReadLog().find("secret-1-Zq9"), std::string::npos);
}

TEST_F(SocialLoginWaitDialogTest, EachFlowStateShowsOrEndsAsItShould) {
  struct TCase {
    std::vector<std::string> Statuses;
    std::string Error;
    int Result;
    std::string Text;  // the status line while waiting, else the failure message
  };
  // An entry "http:404:flow_not_found" makes the double answer with that status and error code.
  // The unknown state "mystery" covers the fallback, where the state's own name ends up in the
  // message.
  const TCase cases[] = {
      {{"awaiting_confirmation"}, "", mrNone, "Enter the code above in the browser to continue."},
      {{"needs_signup"}, "", mrNone,
       "First sign-in with this account. In the browser, link your existing store or register a new one."},
      {{"cancelled"}, "", mrCancel, ""},
      {{"failed"}, "identity_linked_other_store", mrAbort, "This social account is already linked to another store."},
      {{"failed"}, "pos_confirm_failed", mrAbort, "Too many wrong confirmation codes. Please start again."},
      {{"mystery"}, "", mrAbort, "Social sign-in failed. (mystery)"},
      {{"http:404:flow_not_found"}, "", mrAbort, "The sign-in could not be completed. Please try again."},
      {{"http:410:flow_expired"}, "", mrAbort, "The sign-in request expired. Please try again."},
  };
  // Each case starts a flow and a dialog of its own, so a state that ended one dialog has no
  // effect on the next.
  for (const TCase& c : cases) {
    TSocialFlowScript script;
    script.Statuses = c.Statuses;
    script.Error = c.Error;
    TfrmSocialLoginWaitDialog& d = Started(script);
    Poll(d);
    EXPECT_EQ(d.ModalResult(), c.Result) << c.Statuses[0];
    std::string message;
    // Finish is also called for the case that is still waiting (mrNone). It has to leave the
    // message empty there, as for a cancel; only a failure puts text in it.
    d.Finish(d.ModalResult(), message);
    if (c.Result == mrNone || c.Result == mrCancel) {
      if (c.Result == mrNone) EXPECT_EQ(Status(d), c.Text) << c.Statuses[0];
      EXPECT_EQ(message, "") << c.Statuses[0];
    } else {
      EXPECT_EQ(message, c.Text) << c.Statuses[0];
      EXPECT_FALSE(d.PollTimer()->isActive());
    }
  }
}

TEST_F(SocialLoginWaitDialogTest, AThirtySecondOutageResumesAndOneOfOverSixtySecondsEndsTheDialog) {
  TSocialFlowScript script;
  script.Statuses = {"pending"};
  // Even turns answer 503 and odd ones drop the connection, so both kinds of outage count alike.
  // The 14 failures cover 28 s after the first answer; the poll after them comes at 30 s, well
  // inside the 60 s limit.
  for (int i = 0; i < 14; ++i) script.Statuses.push_back(i % 2 ? "drop" : "http:503");
  script.Statuses.push_back("awaiting_confirmation");
  TfrmSocialLoginWaitDialog& d = Started(script);
  Poll(d);
  for (int i = 0; i < 14; ++i) {
    Poll(d);
    EXPECT_EQ(Status(d), "Checking the server connection...");
    EXPECT_EQ(d.ModalResult(), mrNone);
  }
  Poll(d);
  EXPECT_EQ(Status(d), "Enter the code above in the browser to continue.") << "resumed after 30 s";

  TSocialFlowScript down;
  down.Statuses = {"pending", "http:502", "drop"};
  TfrmSocialLoginWaitDialog& e = Started(down);
  // This answered poll sets the moment the outage is measured from. Without it the count of 30
  // below would have no fixed start.
  ASSERT_TRUE(Poll(e));
  // Failures counted as they are taken up, each 2 s after the last.
  int failures = 0;
  while (e.ModalResult() == mrNone && failures < 40 && Poll(e)) ++failures;
  // The 30th failure is the first 60 s after the last answer.
  EXPECT_EQ(failures, 30);
  // One answered poll and 30 failed ones, 2 s apart: 30 x 2 s reaches the limit. A 32nd request
  // would mean the dialog went on polling after it had ended.
  EXPECT_EQ(PollsOfFlow(2), 31) << "the back office answered the first poll and each failed one, no more";
  EXPECT_EQ(e.ModalResult(), mrAbort);
  std::string message;
  e.Finish(e.ModalResult(), message);
  EXPECT_EQ(message, "Unable to reach the server.");
}

TEST_F(SocialLoginWaitDialogTest, TheStoreQuestionDecidesAndANoCancelsTheFlowOnTheServer) {
  TSocialFlowScript nameless;
  nameless.Statuses = {"completed"};
  nameless.StoreId = "store-9";
  TfrmSocialLoginWaitDialog& d = Started(nameless);
  // The answer is queued before the poll, because the question is asked while the tick takes up
  // the result, inside Poll.
  dialogs_->Answers.push_back(mrNo);
  Poll(d);
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text, "Sign in to store store-9?");
  EXPECT_EQ(d.ModalResult(), mrCancel);
  std::string message;
  d.Finish(mrCancel, message);
  EXPECT_EQ(message, "");
  // Declining must reach the server as one cancel of the flow. It is sent in the background, so
  // the count is waited for and not read once.
  EXPECT_EQ(CancelsOfFirstFlow(), 1);
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());

  TSocialFlowScript named;
  named.Statuses = {"pending", "completed"};
  named.StoreId = "store-1";
  named.Provider = "kakao";
  named.DisplayName = "Jamie";
  TfrmSocialLoginWaitDialog& e = Started(named);
  dialogs_->Answers.push_back(mrYes);
  Poll(e);
  Poll(e);
  EXPECT_EQ(dialogs_->Shown.back().Text, "Sign in to store Cafe One (store-1)?");
  EXPECT_EQ(e.ModalResult(), mrOk);
  e.Finish(mrOk, message);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(TServerSessionService::GetSocialDisplayName(), "Jamie");
  EXPECT_EQ(office_.SocialFlows().at(1).Cancels, 0) << "a sign-in is not cancelled";
  EXPECT_EQ(ReadLog().find(kToken), std::string::npos);
}

TEST_F(SocialLoginWaitDialogTest, ACompletedFlowWithoutATokenFailsAsAnUnreadableAnswer) {
  TSocialFlowScript script;
  script.Statuses = {"completed"};
  script.StoreId = "store-unknown";  // the double has no token for it
  TfrmSocialLoginWaitDialog& d = Started(script);
  // The store question is answered with Yes, so the abort comes from the missing token and not
  // from the cashier. The flow is cancelled on the server all the same.
  dialogs_->Answers.push_back(mrYes);
  Poll(d);
  EXPECT_EQ(d.ModalResult(), mrAbort);
  std::string message;
  d.Finish(mrAbort, message);
  EXPECT_EQ(message, "The sign-in could not be completed. Please try again.");
  EXPECT_EQ(CancelsOfFirstFlow(), 1);
}

TEST_F(SocialLoginWaitDialogTest, ABrowserThatDoesNotOpenLeavesTheReopenHintAndOnlyWebAddressesOpen) {
  // Set before Started, since Begin itself opens the browser and the hint has to be there from the
  // first moment.
  opener_->Answer = false;
  TSocialFlowScript script;
  script.Statuses = {"pending"};
  TfrmSocialLoginWaitDialog& d = Started(script);
  EXPECT_EQ(Status(d), "Unable to open the browser. Press [Reopen Browser].");
  EXPECT_EQ(d.ModalResult(), mrNone) << "still waiting";
  opener_->Answer = true;
  Tap(d.ReopenButton());
  Pump();
  EXPECT_EQ(Status(d), "This window closes automatically after you sign in.");
  // The opener records the refused attempt as well: one address from Begin and one from the reopen
  // button.
  EXPECT_EQ(opener_->Urls.size(), 2u);

  // A start page that is no web address never reaches the opener.
  TSocialFlowScript odd;
  odd.StartUrl = "file:///etc/passwd";
  TfrmSocialLoginWaitDialog& e = Started(odd);
  EXPECT_EQ(Status(e), "Unable to open the browser. Press [Reopen Browser].");
  // Still the two from before. The file address was turned down ahead of the opener, and the user
  // sees the same hint as for a browser that did not start.
  EXPECT_EQ(opener_->Urls.size(), 2u);
}

TEST_F(SocialLoginWaitDialogTest, AStartThatFailsShowsNoDialog) {
  office_.SetFault("POST", "/api/auth/social/flows",
                   TRouteFault::Answer(400, "", R"({"err":"provider_not_configured"})"));
  TfrmSocialLoginWaitDialog d(nullptr, "Kakao", "kakao");
  std::string message;
  // Execute returns false before a modal loop starts, which is why this call needs no hook to
  // close a window.
  EXPECT_FALSE(d.Execute(message));
  EXPECT_EQ(message, "This sign-in option is not available yet.");
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(opener_->Urls.empty());

  ::setenv("VARNEL_SERVER_BASE_URL", ("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort())).c_str(),
           1);
  // The same dialog object is run again, now against a port nobody listens on: a failed start must
  // leave it able to start anew, with the message of the new failure.
  EXPECT_FALSE(d.Execute(message));
  EXPECT_EQ(message, "Unable to reach the server.");
}

TEST_F(SocialLoginWaitDialogTest, ClosingWhileAPollIsInFlightDoesNotWaitForIt) {
  TSocialFlowScript script;
  script.Statuses = {"pending"};
  TfrmSocialLoginWaitDialog& d = Started(script);
  // The back office holds the poll until the test lets it go.
  office_.SetFault("GET", "/api/auth/social/flows/flow 1/x/poll", TRouteFault::Silent());
  clock_.AdvanceMs(2000);
  d.PollTimerTick();
  ASSERT_TRUE(d.PollRunning());
  // The request has to have arrived at the double before Cancel is tapped. Otherwise the dialog
  // might close with nothing in flight, and the test would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return office_.Held() == 1; }));
  // A generous bound, so a dialog that waits for the poll still ends and fails.
  std::promise<void> finished;
  // If closing did wait for the poll, this thread would let the poll go after 20 s. The test then
  // ends, and the Held check below fails on 0 instead of hanging. Setting the promise ends the
  // thread early in the good case.
  std::thread bound([&, done = finished.get_future()] {
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) office_.ReleaseHeld();
  });
  Tap(d.CancelButton());
  Pump();
  EXPECT_EQ(d.ModalResult(), mrCancel);
  std::string message;
  d.Finish(mrCancel, message);
  dialog_.reset();
  EXPECT_EQ(office_.Held(), 1) << "the dialog waited for the running poll";
  finished.set_value();
  bound.join();
  EXPECT_EQ(message, "");
  // The dialog is gone but its worker is not: it was handed over to the service's retired list,
  // where it waits for its answer.
  EXPECT_EQ(TServerAuthService::RetiredWorkerCountForTests(), 1);
  office_.ReleaseHeld();
  // The worker can finish only when its poll has been answered, so the release has to come before
  // this call, which brings the list back to empty.
  TServerAuthService::ReapPollWorkers(true);
  EXPECT_EQ(TServerAuthService::RetiredWorkerCountForTests(), 0);
  EXPECT_EQ(CancelsOfFirstFlow(), 1);
}

TEST_F(SocialLoginWaitDialogTest, TheWholeFlowRunsModallyInThePopupHost) {
  TSocialFlowScript script;
  script.Statuses = {"pending", "awaiting_confirmation", "completed"};
  script.StoreId = "store-1";
  office_.ScriptSocialFlows(script);
  dialogs_->Answers.push_back(mrYes);
  TfrmSocialLoginWaitDialog d(nullptr, "Google", "google");
  bool shot = false;
  // Execute does not return until the dialog ends, so the screenshot and the clock's mover are set
  // up in a hook registered beforehand.
  WhenModalShows<TAppPopupHostForm>([this, &shot](TAppPopupHostForm* host) {
    SaveScreenshot(host, "social-login-wait-hosted");
    shot = true;
    // The clock moves on while the real timer ticks.
    auto* mover = new QTimer(host);
    // Each 20 ms of real time adds 500 ms, so 2 s pass in about 80 ms and the three polls run
    // through quickly. The timer belongs to the host window, so the clock stops moving when that
    // window goes.
    QObject::connect(mover, &QTimer::timeout, [this] { clock_.AdvanceMs(500); });
    mover->start(20);
  });
  std::string message;
  EXPECT_TRUE(d.Execute(message)) << message;
  EXPECT_TRUE(shot);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(office_.SocialFlows().at(0).Polls, 3);
  EXPECT_EQ(office_.SocialFlows().at(0).Cancels, 0);
}

}  // namespace
}  // namespace varnel::test
