// The tick worker: requests merged into one worker at a time, the poll, the
// report, the publish with its wait after failures, and the mode refresh,
// against the back office double.
#include "weborders/orders/WebOrderTestSupport.h"

#include "backoffice/RuntimePolicyService.h"
#include "support/FakeClock.h"
#include "weborders/orders/WebOrderTickWorker.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using C = TWebOrderConsumerService;

constexpr const char* kSnapshots = "/api/pos/web-orders/main/snapshots";
constexpr const char* kPending = "/api/pos/web-orders/main/pending";

class WebOrderTickWorkerTest : public WebOrderTest {
 protected:
  void SetUp() override {
    WebOrderTest::SetUp();
    InstallWebOrderTickWorker();
  }
  bool Idle(int ms = 8000) {
    return dispatcher_->ServeUntil([] { return !C::TickWorkerRunning(); }, ms);
  }
  size_t Uploads() const { return office_->RequestsTo("PUT", kSnapshots).size(); }
  size_t Polls() const { return office_->RequestsTo("GET", kPending).size(); }
};

TEST_F(WebOrderTickWorkerTest, APollAppliesAndReportsAndRequestsDuringARunMergeIntoOneMore) {
  office_->QueueWebOrderCommand(kServerStore, Create("w1", kTable1, {Change("m-coffee", 2)}).dump());
  office_->SetFault("GET", kPending, TRouteFault::Delay(300).Limit(1));
  C::RequestPoll();
  C::RequestPoll();
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 2u) << "the requests made while the first ran were served by one more worker";
  EXPECT_EQ(json::parse(Office().Results.at("w1"))["code"], "applied");
  EXPECT_EQ(StoredResults(), 1);

  // Requests while disabled wait; the first worker after enabling serves them.
  TWebOrderSettingsService::SetMainToken("");
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 2u);
  TWebOrderSettingsService::SetMainToken(kMainToken);
  C::RequestModeRefresh();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 3u);
  EXPECT_EQ(Office().ModeGets, 1);
  EXPECT_EQ(TWebOrderSettingsService::GetCachedActiveMode(), "sub_pos") << "the refreshed mode is cached";

  // The mode is not active now: a poll request fetches nothing.
  C::RequestPoll();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Polls(), 3u);
}

TEST_F(WebOrderTickWorkerTest, AFailedPublishWaitsFiveTenTwentySecondsWhilePollsGoOn) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  struct TFailure {
    const char* name;
    TRouteFault fault;
  };
  const TFailure failures[] = {
      {"server error", TRouteFault::Answer(500)},
      {"throttled", TRouteFault::Answer(429, "30")},
      {"time-out", TRouteFault::Delay(1500)},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.name);
    C::NotePublishOutcome(false);
    office_->ClearFaults();
    office_->SetFault("PUT", kSnapshots, f.fault);
    TWebOrderSnapshotDirty::MarkDirty();
    const size_t start = Uploads();
    C::RequestPublishIfDirty();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Uploads(), start + 1);
    for (int wait : {5000, 10000, 20000}) {
      EXPECT_EQ(C::PublishBackoffMs(), wait);
      EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
      // A second short of the wait: polls run, the publish does not.
      clock.AdvanceMs(wait - 1000);
      const size_t polls = Polls();
      C::RequestPoll();
      C::RequestPublishIfDirty();
      ASSERT_TRUE(Idle());
      EXPECT_EQ(Polls(), polls + 1);
      EXPECT_EQ(Uploads(), start + (wait == 5000 ? 1 : wait == 10000 ? 2 : 3));
      clock.AdvanceMs(1000);
      C::RequestPublishIfDirty();
      ASSERT_TRUE(Idle());
    }
    EXPECT_EQ(Uploads(), start + 4);
  }
  // The wait stops at the safety-publish interval, and a success ends it.
  EXPECT_EQ(C::PublishBackoffMs(), 40000);
  for (int i = 0; i < 2; ++i) {
    clock.AdvanceMs(60000);
    C::RequestPublishIfDirty();
    ASSERT_TRUE(Idle());
  }
  EXPECT_EQ(C::PublishBackoffMs(), RuntimePolicy::GetWebOrderSafetyPublishIntervalSec() * 1000);
  office_->ClearFaults();
  clock.AdvanceMs(60000);
  C::RequestPublishIfDirty();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(C::PublishBackoffMs(), 0);
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
  EXPECT_NE(ReadLog().find("WebOrder publish: next try in 5 s"), std::string::npos);
  SetAppClockSource(nullptr);
}

TEST_F(WebOrderTickWorkerTest, APublishFlagWithACleanSnapshotUploadsNothingAndShutdownStopsTheWorker) {
  TWebOrderSnapshotDirty::SetStateForTests(false, 0);
  C::RequestTick(C::kTickPublish);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Uploads(), 0u);

  office_->SetFault("GET", kPending, TRouteFault::Delay(400).Limit(1));
  office_->QueueWebOrderCommand(kServerStore, Create("w2", kTable1, {Change("m-coffee")}).dump());
  C::RequestPoll();
  C::Shutdown([&] { dispatcher_->ProcessPending(); });
  EXPECT_FALSE(C::TickWorkerRunning());
  EXPECT_EQ(StoredResults(), 0) << "a stopping worker's later steps change nothing";
  C::RequestPoll();
  EXPECT_FALSE(C::TickWorkerRunning()) << "nothing starts after the shutdown";
}

}  // namespace
}  // namespace varnel::test
