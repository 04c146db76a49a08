// The consumer's gate, the rule that drops a rejected main token, and the
// work slot that keeps synchronous work and the tick worker apart.
#include <gtest/gtest.h>

#include <atomic>

#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/UiDispatcher.h"
#include "hub/MultiPosSettingsService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel::test {
namespace {

using W = TWebOrderConsumerService;

// Both tokens have the valid form of 64 hex digits and differ from each other, so a rejection that
// carries kOther is turned away for not matching the stored token and not for its form.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// The services under test keep static state, so the fixture resets them around each test;
// otherwise a shutdown or a held slot would carry over into the next one.
class WebOrderGateTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    W::ResetForTests();
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
  }
  void TearDown() override {
    W::ResetForTests();
    dispatcher_.reset();
    // The work-slot test installs a clock that is its own local variable; taking it out here puts
    // later tests back on the normal clock.
    SetAppClockSource(nullptr);
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Writes the session, the role and the token on every call, so a case in a table inherits none
  // of them from the case before. With the defaults the consumer is enabled; whether it is also
  // active depends on the cached mode, which is not set here.
  static void Main(bool signedIn = true, const std::string& role = "main", const std::string& token = kToken) {
    if (signedIn)
      TServerSessionService::SaveSession("auth-1", "store-1", "Cafe", "0001");
    else
      TServerSessionService::ClearSession();
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    TWebOrderSettingsService::SetMainToken(token);
  }
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
};

// Enabled needs a session, the role main and a valid token together; active needs a polling mode
// as well. The first case has it all, and the later ones change one thing each. "HYBRID" shows
// that the mode is compared without regard to case.
TEST_F(WebOrderGateTest, OnlyASignedInMainTerminalWithAValidTokenConsumes) {
  struct TCase {
    const char* name;
    bool signedIn;
    const char* role;
    std::string token;
    const char* mode;
    bool enabled, active;
  };
  const TCase cases[] = {
      {"main, signed in, valid token, web mode", true, "main", kToken, "web_order", true, true},
      {"hybrid mode polls too", true, "main", kToken, "HYBRID", true, true},
      {"sub_pos mode: enabled, not polled", true, "main", kToken, "sub_pos", true, false},
      {"a sub terminal even with a valid token", true, "sub", kToken, "web_order", false, false},
      {"standalone", true, "standalone", kToken, "web_order", false, false},
      {"signed out", false, "main", kToken, "web_order", false, false},
      {"no token", true, "main", "", "web_order", false, false},
      {"a token one digit short", true, "main", kToken.substr(1), "web_order", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Main(c.signedIn, c.role, c.token);
    // The mode affects only the active flag: with "sub_pos" the consumer stays enabled but is not
    // polled.
    TServerSessionService::SetAppSetting("web_order_cached_active_mode", c.mode);
    EXPECT_EQ(W::IsConsumerEnabled(), c.enabled);
    EXPECT_EQ(W::IsConsumerActive(), c.active);
  }
}

// A rejection may arrive after the terminal has moved on. Each case lets one part of the rejected
// call differ from the current state, and the token must then survive, since the server's verdict
// was about something no longer in use.
TEST_F(WebOrderGateTest, AStaleRejectionChangesNothingAndSaysWhy) {
  struct TCase {
    const char* name;
    std::function<void()> change;  // what happened since the call was made
    std::string token, store, auth, base;  // what the rejected call used ("" store: the current one)
    const char* reason;
  };
  const std::string base = TServerSessionService::GetServerBaseUrl();
  const TCase cases[] = {
      {"signed out", [] { TServerSessionService::ClearSession(); }, kToken, "store-1", "auth-1", base, "logged out"},
      {"no longer main", [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }, kToken, "store-1",
       "auth-1", base, "role is not main"},
      {"another store", [] {}, kToken, "store-2", "auth-1", base, "store changed"},
      {"another server", [] {}, kToken, "store-1", "auth-1", "https://elsewhere.example", "server url changed"},
      {"another session", [] {}, kToken, "store-1", "auth-0", base, "auth token changed"},
      {"the token was replaced", [] {}, kOther, "store-1", "auth-1", base, "token already rotated"},
      {"no token in the call", [] {}, "", "store-1", "auth-1", base, "token already rotated"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the session, role and token that the previous case may have changed, so that only
    // this case's difference remains.
    Main();
    c.change();
    W::HandleMainCredentialRejected(c.token, c.store, c.auth, c.base);
    EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), kToken) << "the stored token stays";
    // The closing bracket belongs to the search text, so the reason has to match to its end.
    EXPECT_NE(ReadLog().find(std::string("stale main-credential rejection discarded (") + c.reason + ")"),
              std::string::npos);
  }
}

TEST_F(WebOrderGateTest, ACurrentRejectionClearsTheTokenAndDisablesTheConsumer) {
  Main();
  ASSERT_TRUE(W::IsConsumerEnabled());
  // Captured just before the call, so the credentials match the current state in every part and
  // the rejection counts as current.
  W::HandleMainCredentialRejected(TWebOrderCredentials::Capture());
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "");
  EXPECT_FALSE(W::IsConsumerEnabled());
  EXPECT_NE(ReadLog().find("server rejected main token (main_credential_invalid); cleared for re-recovery"),
            std::string::npos);

  // The first half cleared the token; it is stored again so that the second half can show it
  // staying after Shutdown, though the captured credentials match once more.
  Main();
  W::Shutdown();
  W::HandleMainCredentialRejected(TWebOrderCredentials::Capture());
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), kToken) << "a stopping consumer drops nothing";
}

// One thread plays both holder and waiter: the slot is not re-entrant, so the second request waits
// like a stranger's and then fails.
TEST_F(WebOrderGateTest, TheWorkSlotWaitsOnTheClockForAHolderAndFailsBusy) {
  // The wait is measured on this clock, so the three seconds can be checked to within 100 ms.
  TFakeClock clock;
  SetAppClockSource(&clock);
  std::string error;
  ASSERT_TRUE(W::TryAcquireWorkSlot(3000, error));
  EXPECT_FALSE(W::TryAcquireWorkSlot(3000, error));
  EXPECT_EQ(error, "snapshot_publish_busy");
  EXPECT_GE(clock.SleptMs(), 3000u) << "it waited the full time out";
  EXPECT_LT(clock.SleptMs(), 3100u);
  // Remembered because the clock keeps a running total; an unchanged total shows that the next
  // call did not sleep at all.
  const uint64_t slept = clock.SleptMs();
  EXPECT_FALSE(W::TryAcquireWorkSlot(-1, error)) << "a negative time-out does not wait";
  EXPECT_EQ(clock.SleptMs(), slept);
  W::ReleaseWorkSlot();
  // A time-out of 0 still takes a slot that is free.
  EXPECT_TRUE(W::TryAcquireWorkSlot(0, error));
  W::ReleaseWorkSlot();
  // The slot is free at this point, so the refusal comes from the shutdown alone, and its error
  // text differs from the busy one.
  W::Shutdown();
  EXPECT_FALSE(W::TryAcquireWorkSlot(3000, error));
  EXPECT_EQ(error, "shutting_down");
}

// The worker hands a step to the UI thread and blocks until it has run, while the UI thread is the
// one waiting here for the slot.
TEST_F(WebOrderGateTest, TheSlotIsTakenOnceARunningWorkerFinishesItsUiSteps) {
  // Atomic because the flags are shared between the test's thread and the worker's.
  std::atomic<bool> stepRan{false};
  W::StartTickWorker([&](const TWorkerToken&) {
    UiDispatcher().SendSync([&] { stepRan = true; });
  });
  std::string error;
  // Waiting serves the worker's synchronised step; without it both would block.
  EXPECT_TRUE(W::TryAcquireWorkSlot(3000, error)) << error;
  // The slot came free only after the worker had ended, so its step must have run by now.
  EXPECT_TRUE(stepRan);
  std::atomic<bool> second{false};
  // Asked for while this thread holds the slot, so the start is refused and the function is not
  // run.
  W::StartTickWorker([&](const TWorkerToken&) { second = true; });
  W::ReleaseWorkSlot();
  EXPECT_FALSE(second) << "no tick worker starts while the slot is held";
}

}  // namespace
}  // namespace varnel::test
