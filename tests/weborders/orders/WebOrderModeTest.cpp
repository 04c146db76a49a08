// The store's mode in two steps and the main token's bootstrap, against the
// back office's mode, transition, acknowledge and bootstrap routes.
#include "weborders/orders/WebOrderTestSupport.h"

#include <chrono>
#include <thread>

#include "core/UiDispatcher.h"
#include "support/RecordingUserWait.h"
#include "hub/MultiPosSettingsService.h"
#include "weborders/WebOrderApiClient.h"
#include "support/FakeClock.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using C = TWebOrderConsumerService;
using S = TWebOrderSettingsService;

// The back office's mode is set up through Store, then the consumer service is driven and both
// sides are compared: what the office received and holds, and what the app has cached or stored.
class WebOrderModeTest : public WebOrderTest {
 protected:
  // Writes the office's state directly, without a transition request, so the request counts in the
  // tests hold only what the service itself sent. The app's cached modes are not touched here.
  void Store(const std::string& active, const std::string& target) {
    office_->EditWebOrders(kServerStore, [&](TWebOrderStoreState& w) {
      w.ActiveMode = active;
      w.TargetMode = target;
    });
  }
  // One second old and marked for approval, so the order stays pending because of the staff and
  // not because of its age.
  static json GuestAwaitingApproval(const std::string& requestId) {
    json c = Create(requestId, kTable1, {Change("m-cake")});
    c["source"] = "Guest";
    c["client_id"] = "link-" + requestId;
    c["age_ms"] = 1000;
    c["approval_required"] = true;
    return c;
  }
  // Uses the recovery's own guard as a probe: BeginRecovery fails while a recovery runs, and once
  // it succeeds the guard is given straight back. It also returns at once when no recovery was
  // started, which the 59 second check below needs. The dispatcher is served meanwhile.
  bool WaitRecovery() {
    return dispatcher_->ServeUntil([] {
      std::string e;
      if (!C::BeginRecovery(false)) return false;
      C::EndRecovery();
      return true;
    }, 30000);
  }
};

TEST_F(WebOrderModeTest, BeginSendsOnlyWhatTheStoreDoesNotAlreadyHave) {
  struct TCase {
    const char* name;
    const char* active;
    const char* target;
    const char* begin;
    bool sent;
    // An empty text here skips the comparison of the hub flag for that case.
    const char* hubFlag;
  };
  // The second target has spaces and capitals and still counts as the pending sub_pos, so nothing
  // is sent, yet the hub flag is set. The switch that is really sent comes last, because the
  // checks after the loop read the last body.
  const TCase cases[] = {
      {"already web_order, nothing pending", "web_order", "", "web_order", false, ""},
      {"sub_pos already pending", "web_order", "sub_pos", " SUB_POS ", false, "true"},
      {"a real switch", "sub_pos", "", "web_order", true, "true"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, otherwise the "true" left by the second case would satisfy the third.
    TServerSessionService::SetAppSetting("web_order_hub_writes_blocked", "");
    Store(c.active, c.target);
    // Bodies pile up over the cases, so each one compares with the count before its own call.
    const size_t before = Office().ModeTransitionBodies.size();
    std::string error;
    ASSERT_TRUE(C::TryBeginModeTransition(c.begin, error)) << error;
    EXPECT_EQ(Office().ModeTransitionBodies.size(), before + (c.sent ? 1 : 0));
    if (c.hubFlag[0]) EXPECT_EQ(TServerSessionService::GetAppSetting("web_order_hub_writes_blocked"), c.hubFlag);
  }
  const json body = json::parse(Office().ModeTransitionBodies.back());
  EXPECT_EQ(body["target_mode"], "web_order");
  // The version travels as text, not as a JSON number.
  EXPECT_TRUE(body["expected_mode_version"].is_string());
  EXPECT_EQ(S::GetCachedTargetMode(), "web_order");
  EXPECT_TRUE(S::AreHubWritesBlocked());

  std::string error;
  S::SetMainToken("");
  // Beginning and acknowledging both stop with the same code, so a caller can treat them alike.
  EXPECT_FALSE(C::TryBeginModeTransition("web_order", error));
  EXPECT_EQ(error, "web_order_consumer_disabled");
  EXPECT_FALSE(C::TryAckModeTransition(error));
  EXPECT_EQ(error, "web_order_consumer_disabled");
}

TEST_F(WebOrderModeTest, DisablingDrainsFirstAndAGuestApprovalLeftPendingStillAcknowledges) {
  Store("web_order", "");
  office_->QueueWebOrderCommand(kServerStore, Create("w1", kTable1, {Change("m-coffee")}).dump());
  office_->QueueWebOrderCommand(kServerStore, GuestAwaitingApproval("g1").dump());
  std::string error;
  ASSERT_TRUE(C::TryDisableWebOrder(error)) << error;
  // One copy of the office's state, taken after the switch, so the checks below describe the same
  // moment.
  const TWebOrderStoreState w = Office();
  EXPECT_EQ(w.ActiveMode, "sub_pos");
  EXPECT_EQ(w.TargetMode, "");
  EXPECT_EQ(w.Results.count("w1"), 1u) << "the web order was applied before the switch";
  EXPECT_EQ(w.Results.count("g1"), 0u) << "the guest order still waits for the staff";
  EXPECT_EQ(TGuestQrOrderService::CountPendingApprovals(), 1);
  ASSERT_EQ(w.ModeAckBodies.size(), 1u);
  const json ack = json::parse(w.ModeAckBodies[0]);
  EXPECT_EQ(ack["hub_writes_blocked"], true);
  // The drain counts as complete although g1 has no result: an order waiting for the staff does
  // not hold up the switch.
  EXPECT_EQ(ack["web_writes_drained"], true);
  EXPECT_EQ(S::GetCachedActiveMode(), "sub_pos");
  // The flag is true in the acknowledgement but off again locally once the switch is complete.
  EXPECT_FALSE(S::AreHubWritesBlocked());

  // Now already sub_pos with nothing pending: the hub flag is cleared, nothing sent.
  TServerSessionService::SetAppSetting("web_order_hub_writes_blocked", "true");
  ASSERT_TRUE(C::TryDisableWebOrder(error)) << error;
  // Still 1, from the first call: the second one sent no transition.
  EXPECT_EQ(Office().ModeTransitionBodies.size(), 1u);
  EXPECT_EQ(TServerSessionService::GetAppSetting("web_order_hub_writes_blocked"), "false");

  // A switch to web_order pending: disabling waits for it.
  Store("sub_pos", "web_order");
  // The opposite switch is already under way, so the call is refused rather than replacing the
  // pending target.
  EXPECT_FALSE(C::TryDisableWebOrder(error));
  EXPECT_EQ(error, "mode_transition_in_progress");
}

// The switch back to sub terminals drains a long pending list the way a
// poll applies it: in short UI steps, the UI's loop turning between them
// while the switch waits, each result reported once, and only then the
// switch is acknowledged.
TEST_F(WebOrderModeTest, ALongPendingListIsDrainedInShortStepsWhileTheUiTimerTicks) {
  Store("web_order", "");
  // Two full steps and 50 commands more, so the count alone already calls for a third step.
  constexpr size_t kCommands = 2 * TWebOrderCommandLoop::kStepCommands + 50;
  QueueLongList("drain-", kCommands);
  // Declared before the wait, whose callback refers to it, so it is destroyed after the wait.
  TStepWatch watch;
  TRecordingUserWait wait;
  // Called while the switch waits. Each call gives the dispatcher one turn through the watch,
  // which is how the steps and the ticks between them are recorded; the short sleep keeps an idle
  // wait from spinning.
  wait.ServeTurn = [&] {
    if (!watch.Turn(*dispatcher_))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing to serve yet: look again
  };
  std::string error;
  ASSERT_TRUE(C::TryDisableWebOrder(error)) << error;
  watch.ExpectShortStepsWithTicksBetween();
  ExpectLongListApplied("drain-", kCommands);
  const TWebOrderStoreState w = Office();
  // A single acknowledgement for the whole list, not one per step.
  EXPECT_EQ(w.ModeAckBodies.size(), 1u);
  EXPECT_EQ(w.ActiveMode, "sub_pos");
}

TEST_F(WebOrderModeTest, ARejectedTokenAtBeginIsRecoveredOnce) {
  Store("web_order", "");
  // The back office holds another token: ours is stale.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.MainToken = std::string(64, 'f'); });
  std::string error;
  // Begin is refused, the bootstrap fetches a token, and begin is tried again with it, all within
  // this one call. That is why it succeeds while the office counts one bootstrap.
  ASSERT_TRUE(C::TryDisableWebOrder(error)) << error;
  EXPECT_EQ(Office().Bootstraps, 1);
  EXPECT_EQ(S::GetMainToken(), Office().MainToken);
  EXPECT_EQ(Office().ActiveMode, "sub_pos");
  EXPECT_NE(ReadLog().find("WebOrderConsumerService.TryDisableWebOrder: server rejected token at begin, recovering once"),
            std::string::npos);

  // Rejected again after the recovery: the code, and no second recovery.
  Store("web_order", "");
  // This rejection does not depend on the token's value, so a freshly fetched one is refused as
  // well. The total goes from 1 to 2; a service that kept retrying would push it higher.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.RejectMainToken = true; });
  EXPECT_FALSE(C::TryDisableWebOrder(error));
  EXPECT_EQ(error, "main_credential_invalid");
  EXPECT_EQ(Office().Bootstraps, 2);
}

TEST_F(WebOrderModeTest, ABootstrapStoresOnlyAWholeTokenAndANewOneVoidsTheOld) {
  // One character short of the 64 a token has.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.BootstrapToken = std::string(63, 'a'); });
  std::string error;
  EXPECT_FALSE(C::TryRecoverMainTokenNow(error));
  EXPECT_EQ(error, "main_bootstrap_token_missing");
  // A malformed answer must leave the working token in place, since overwriting it would cut the
  // store off until a good bootstrap.
  EXPECT_EQ(S::GetMainToken(), kMainToken) << "nothing stored";
  EXPECT_NE(ReadLog().find("TryRecoverMainToken: token_missing_or_malformed"), std::string::npos);
  EXPECT_EQ(json::parse(Office().BootstrapBodies.back())["terminal_id"], TMultiPosSettingsService::GetTerminalId());

  // With the fixed answer gone, the office issues a token of its own.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.BootstrapToken.clear(); });
  ASSERT_TRUE(C::TryRecoverMainTokenNow(error)) << error;
  const std::string fresh = S::GetMainToken();
  EXPECT_NE(fresh, kMainToken);
  EXPECT_EQ(fresh.size(), 64u);
  // The old token no longer works at the back office, the new one does.
  TWebOrderApiResult r;
  // Asks the office with each token explicitly, so the answers do not depend on which one the app
  // has stored.
  TWebOrderApiClient::GetMainPending(office_->BaseUrl(), kAuth, r, kMainToken);
  EXPECT_EQ(r.ErrorCode, "main_credential_invalid");
  TWebOrderApiClient::GetMainPending(office_->BaseUrl(), kAuth, r, fresh);
  EXPECT_TRUE(r.Ok);

  office_->SetFault("POST", "/api/pos/web-orders/main/bootstrap", TRouteFault::Answer(503));
  EXPECT_FALSE(C::TryRecoverMainTokenNow(error));
  // The answer carries no error code, so the HTTP status becomes the error text, in the log line
  // too.
  EXPECT_EQ(error, "HTTP 503");
  EXPECT_NE(ReadLog().find("TryRecoverMainToken: http=503 code=HTTP 503"), std::string::npos);
  EXPECT_EQ(S::GetMainToken(), fresh);
}

TEST_F(WebOrderModeTest, TheBackgroundRecoveryRunsOnceAMinuteAndDropsAStaleResult) {
  TFakeClock clock;
  // The source points at a local object, so it has to be taken out again before the test ends.
  SetAppClockSource(&clock);
  S::SetMainToken("");
  C::TryRecoverMainTokenAsync();
  // The second call must not start another bootstrap, whether the first is still running or has
  // just finished.
  C::TryRecoverMainTokenAsync();
  ASSERT_TRUE(WaitRecovery());
  EXPECT_EQ(Office().Bootstraps, 1);
  EXPECT_EQ(S::GetMainToken(), Office().MainToken);
  EXPECT_NE(ReadLog().find("main token auto-recovered (was blocking auto-publish)"), std::string::npos);

  // Missing again 59 s later: too soon; at 60 s: a second bootstrap.
  S::SetMainToken("");
  // The refused attempt at 59 s does not restart the minute: the next one comes 1000 ms later, at
  // 59000 + 1000 = 60000 ms, and goes through.
  clock.AdvanceMs(59000);
  C::TryRecoverMainTokenAsync();
  ASSERT_TRUE(WaitRecovery());
  EXPECT_EQ(Office().Bootstraps, 1);

  // The sign-out happens while the bootstrap is on its way: nothing is stored.
  office_->SetFault("POST", "/api/pos/web-orders/main/bootstrap", TRouteFault::Silent().Limit(1));
  clock.AdvanceMs(1000);
  C::TryRecoverMainTokenAsync();
  // The session may change only once the request has arrived. Any earlier and the recovery could
  // start with the new session, leaving nothing stale to discard.
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return office_->Held() == 1; }, 30000));
  TServerSessionService::SaveSession("another-session", kServerStore, "Cafe One", "0001");
  office_->ReleaseHeld();
  ASSERT_TRUE(WaitRecovery());
  // The bootstrap did reach the office, so the count rises; only its result is thrown away.
  EXPECT_EQ(Office().Bootstraps, 2);
  EXPECT_EQ(S::GetMainToken(), "");
  EXPECT_NE(ReadLog().find("token recovery result discarded (auth token changed)"), std::string::npos);
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
