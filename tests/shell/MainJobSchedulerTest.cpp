// The one-second scheduler driven tick by tick on the injected clock, with
// scripted random draws, recording services and a recording window.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "shell/FakeShellServices.h"
#include "shell/MainJobScheduler.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Draws come from a queue, then the fallback; every bound asked is kept.
class TScriptedRandom final : public IRandomSource {
 public:
  // One entry is used up per draw, in the order in which the scheduler draws, so tests with
  // several draws depend on that order.
  std::deque<int> Next;
  int Fallback = 0;
  std::vector<int> Bounds;
  int Random(int n) override {
    // Tests use the kept bounds to prove a range: a bound of 121 means draws of 0 to 120.
    Bounds.push_back(n);
    int v = Fallback;
    if (!Next.empty()) {
      v = Next.front();
      Next.pop_front();
    }
    // Keeps the script inside what a real source could return: a 9 drawn with bound 6 becomes 5,
    // and a bound of 0 or less gives 0.
    return std::clamp(v, 0, std::max(0, n - 1));
  }
};

// Records what the scheduler asks of the window. The plain questions, such as IsSalesCartIdle,
// only return their field and are neither recorded nor able to raise.
class TFakeHost final : public IJobSchedulerHost {
 public:
  std::vector<std::string> Calls;
  std::set<std::string> Raise;
  bool CartIdle = true;
  bool HasSalesScreen = true;
  bool NotesArmed = false;
  std::string Role = "main";
  // Runs inside the tick, which lets a test start a nested tick or throw from the middle of one.
  std::function<void()> OnRefreshClock;
  // Matches the whole entry, so a call recorded with a suffix needs it in the name, as in
  // ShowUpdateCheckResult:1.7.30-rls.
  int Count(const std::string& name) const { return static_cast<int>(std::count(Calls.begin(), Calls.end(), name)); }

  void RefreshClock() override {
    Note("RefreshClock");
    if (OnRefreshClock) OnRefreshClock();
  }
  void RefreshChannelAuthStatus() override { Note("RefreshChannelAuthStatus"); }
  void RefreshSubPresence() override { Note("RefreshSubPresence"); }
  void RefreshApprovalBadge() override { Note("RefreshApprovalBadge"); }
  void WatchGuestQueue() override { Note("WatchGuestQueue"); }
  void RefreshPaymentCheckBadge() override { Note("RefreshPaymentCheckBadge"); }
  void PromptRequiredUpdate() override { Note("PromptRequiredUpdate"); }
  void ShowOperatorNotice() override { Note("ShowOperatorNotice"); }
  bool UpdateNotesArmed() override { return NotesArmed; }
  void ShowPendingUpdateNotes() override {
    Note("ShowPendingUpdateNotes");
    // Showing the notes disarms them, so they are asked for once.
    NotesArmed = false;
  }
  void CollectUpdateDownloadResult() override { Note("CollectUpdateDownloadResult"); }
  void ShowUpdateCheckResult(const TAppUpdateCheckResult& result) override {
    Note("ShowUpdateCheckResult:" + result.Version);
  }
  std::string TerminalRoleText() override { return Role; }
  void RefreshMenuSyncButtonIfShown() override { Note("RefreshMenuSyncButtonIfShown"); }
  void ReloadMenuCatalogIfShown() override { Note("ReloadMenuCatalogIfShown"); }
  void ReloadCouponScreenIfShown() override { Note("ReloadCouponScreenIfShown"); }
  void RefreshSalesHistoryUploadStatusIfShown() override { Note("RefreshSalesHistoryUploadStatusIfShown"); }
  void RefreshSettingsDeliveryIfShown() override { Note("RefreshSettingsDeliveryIfShown"); }
  bool IsSalesCartIdle() override { return CartIdle; }
  bool ReloadSalesCatalog() override {
    Note("ReloadSalesCatalog");
    return HasSalesScreen;
  }

 private:
  void Note(const std::string& name) {
    // A refresh that raises is not recorded, so a count of 0 can also mean that it was tried and
    // failed.
    if (Raise.count(name)) throw std::runtime_error(name + " failed");
    Calls.push_back(name);
  }
};

// The scheduler holds references to services_ and host_ and is declared after them, so it is
// destroyed first.
class SchedulerTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // The injected clock is in place before the scheduler is built; TearDown goes the other way
    // and destroys the scheduler before the clock is taken out.
    SetAppClockSource(&clock_);
    scheduler_ = std::make_unique<TMainJobScheduler>(services_, host_);
    scheduler_->SetRandomSource(&random_);
    scheduler_->InitCountdowns();
  }
  void TearDown() override {
    scheduler_.reset();
    SetAppClockSource(nullptr);
    DataDirTest::TearDown();
  }
  // One second passes, then the timer fires.
  void Tick(int times = 1) {
    for (int i = 0; i < times; ++i) {
      // Countdowns drop once per tick while log times follow the clock, so both must move
      // together.
      clock_.AdvanceMs(1000);
      scheduler_->Tick();
    }
  }
  // Refers into the current scheduler. A reference kept from here must not be used after
  // scheduler_ is replaced or reset.
  TJobCountdowns& C() { return scheduler_->Countdowns(); }
  // Every other job far away, so that one job can be watched alone.
  void QuietAll() {
    TJobCountdowns& c = C();
    // Zero means idle and not due: a countdown fires when it goes from 1 to 0, so tests set 1 to
    // make a job run in the next tick.
    c.SalesSync = c.CatalogSync = c.ChannelSalesUpload = c.ChannelReviewUpload = c.SalesRestore = 0;
    c.CopurchaseBatch = c.UpdateCheck = 0;
    // Zero would not silence this one, because the first tick arms an idle review reply. A large
    // value keeps it away instead.
    c.ReviewReply = 1000;
    c.PaymentCheck = 1000;
    c.WebOrderPoll = c.WebOrderMode = c.WebOrderSafetyPublish = 1000;
  }
  // Searches the whole log, so a line stays found for the rest of the test.
  bool LogHas(const std::string& text) const { return ContainsText(ReadLog(), text); }

  TFakeClock clock_;
  TFakeShellServices services_;
  TFakeHost host_;
  TScriptedRandom random_;
  std::unique_ptr<TMainJobScheduler> scheduler_;
};

TEST_F(SchedulerTest, ConstructionArmsTheWebOrderCountdownsAndThePaymentCheckOnly) {
  services_.PendingSec = 3;
  services_.ModeSec = 45;
  services_.SafetySec = 90;
  // SetUp already ran this with the default intervals; the second run picks up the values set
  // above.
  scheduler_->InitCountdowns();
  const TJobCountdowns& c = C();
  EXPECT_EQ(c.WebOrderPoll, 3);
  EXPECT_EQ(c.WebOrderMode, 45);
  EXPECT_EQ(c.WebOrderSafetyPublish, 90);
  EXPECT_EQ(c.PaymentCheck, 15);
  for (int v : {c.SalesSync, c.CatalogSync, c.ChannelSalesUpload, c.ChannelReviewUpload, c.SalesRestore,
                c.CopurchaseBatch, c.UpdateCheck, c.ReviewReply})
    EXPECT_EQ(v, 0);
  // Idle countdowns start nothing, however long the timer runs.
  Tick(700);
  // StartReviewReplyTick is not in the list, because that job arms itself from zero.
  for (const char* job : {"StartSalesSync", "StartCatalogSync", "StartChannelSalesUpload", "StartChannelReviewUpload",
                          "StartSalesRestore", "StartCopurchaseBatchIfDue", "StartUpdateCheck"})
    EXPECT_EQ(services_.Count(job), 0) << job;
}

TEST_F(SchedulerTest, TheSpreadsOfTheFirstRuns) {
  struct TCase {
    const char* Name;
    int Base, Spread;
    std::vector<int> Draws;  // sales, catalog, restore
    int Sales, Catalog, Restore;
  };
  // Sales is the base plus the first draw and at least 1; catalog is the same with the second
  // draw, moved to 7 s after sales if both fall in one second. Restore is 30 s plus the third draw
  // after the later of the two, before that move: draws 40, 90, 10 give 90 + 30 + 10 = 130, and
  // 55, 55, 30 give 55 + 30 + 30 = 115.
  const TCase cases[] = {
      {"first show", 0, 120, {40, 90, 10}, 40, 90, 130},
      {"first show, both draw 0: at least 1 second", 0, 120, {0, 0, 0}, 1, 8, 31},
      {"first show, the same second: catalog 7 s later", 0, 120, {55, 55, 30}, 55, 62, 115},
      {"first show, the longest", 0, 120, {120, 119, 30}, 120, 119, 180},
      {"sign-in", 2, 13, {0, 13, 0}, 2, 15, 45},
      {"sign-in, the longest", 2, 13, {13, 12, 30}, 15, 14, 75},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // A new scheduler for each row, because ScheduleSyncs keeps a shorter countdown that is
    // already running and an earlier row would show through.
    scheduler_ = std::make_unique<TMainJobScheduler>(services_, host_);
    scheduler_->SetRandomSource(&random_);
    random_.Bounds.clear();
    random_.Next.assign(k.Draws.begin(), k.Draws.end());
    scheduler_->ScheduleSyncs(k.Base, k.Spread);
    // The + 1 makes the spread inclusive, as Random(n) ends at n - 1. The order is part of the
    // check: sales, catalog, restore.
    EXPECT_EQ(random_.Bounds, (std::vector<int>{k.Spread + 1, k.Spread + 1, 31}));
    EXPECT_EQ(C().SalesSync, k.Sales);
    EXPECT_EQ(C().CatalogSync, k.Catalog);
    EXPECT_EQ(C().SalesRestore, k.Restore);
    // The followers come at fixed distances and take no draw of their own, so they cannot land on
    // the job they follow.
    EXPECT_EQ(C().ChannelSalesUpload, k.Sales + 7);
    EXPECT_EQ(C().ChannelReviewUpload, k.Sales + 14);
    EXPECT_EQ(C().CopurchaseBatch, k.Restore + 7);
  }
  // These are the numbers of the last row: 2 + 13 = 15 for sales, then 22 and 29, 2 + 12 = 14 for
  // the catalog and 15 + 30 + 30 = 75 for the restore.
  EXPECT_TRUE(LogHas("Main: sync scheduled \xE2\x80\x94 sales in 15s, channelSales in 22s, channelReviews in 29s, "
                     "catalog in 14s, restore in 75s"));
}

TEST_F(SchedulerTest, ASignInNeverLengthensAShorterRunningCountdown) {
  TJobCountdowns& c = C();
  c.SalesSync = 5;
  c.CatalogSync = 400;
  c.SalesRestore = 20;
  c.ChannelSalesUpload = 3;
  c.ChannelReviewUpload = 500;
  c.CopurchaseBatch = 9;
  // These draws propose 15 for sales, 2 for the catalog and 75 for the restore; each is taken only
  // where it is shorter than what is running.
  random_.Next = {13, 0, 30};
  scheduler_->ScheduleSyncs(2, 13);
  EXPECT_EQ(c.SalesSync, 5) << "15 would be later";
  EXPECT_EQ(c.CatalogSync, 2);
  EXPECT_EQ(c.SalesRestore, 20) << "15 + 60 would be later";
  EXPECT_EQ(c.ChannelSalesUpload, 3);
  // Follows the channel sales countdown that was kept, 3 + 7 = 10, and not the proposed one, which
  // would give 29.
  EXPECT_EQ(c.ChannelReviewUpload, 10);
  EXPECT_EQ(c.CopurchaseBatch, 9);
  // At most 15 seconds pass before the first upload after a sign-in.
  c.SalesSync = 600;
  random_.Next = {13, 13, 0};
  scheduler_->ScheduleSyncs(2, 13);
  EXPECT_EQ(c.SalesSync, 15);
}

TEST_F(SchedulerTest, TheSalesUploadRunsAtZeroThenEveryNormalInterval) {
  QuietAll();
  // Ticks take 3 to 2, 1 and 0, so the upload starts in the third.
  C().SalesSync = 3;
  random_.Fallback = 77;
  Tick(2);
  EXPECT_EQ(services_.Count("StartSalesSync"), 0);
  Tick();
  EXPECT_EQ(services_.Count("StartSalesSync(20)"), 1);
  EXPECT_EQ(services_.Count("DrainDiagIncidents(3)"), 1);
  // The normal interval is 540 s plus a draw of 0 to 120, so 9 to 11 minutes; here it is 617.
  EXPECT_EQ(C().SalesSync, 540 + 77);
  EXPECT_EQ(C().ChannelSalesUpload, 6) << "set to 7 and counted in this same second: it follows 7 s later";
  EXPECT_NE(std::find(random_.Bounds.begin(), random_.Bounds.end(), 121), random_.Bounds.end());
  // The whole range of the normal interval.
  for (int draw : {0, 120}) {
    random_.Fallback = draw;
    EXPECT_EQ(scheduler_->NextSyncInterval(), 540 + draw);
  }
}

TEST_F(SchedulerTest, ASaleBringsTheUploadWithinThreeSeconds) {
  QuietAll();
  C().SalesSync = 400;
  services_.SalesDataChanged = true;
  Tick();
  // The sale cuts 400 to 3 before the countdown is lowered in the same tick, which leaves 2.
  EXPECT_EQ(C().SalesSync, 2);
  Tick(2);
  EXPECT_EQ(services_.Count("StartSalesSync"), 1);
  // A countdown already shorter is left alone.
  C().SalesSync = 2;
  // The flag was used up by the earlier tick, so it is set again for a second sale.
  services_.SalesDataChanged = true;
  Tick();
  // Counted down from 2 as usual; raising it to 3 first would have left 2.
  EXPECT_EQ(C().SalesSync, 1);
}

TEST_F(SchedulerTest, BusyJobsRetryInSevenSeconds) {
  struct TCase {
    const char* Name;
    // A pointer to a member lets each row name the countdown it watches, read below as
    // C().*k.Countdown.
    int32_t TJobCountdowns::*Countdown;
    std::function<void(TFakeShellServices&)> Busy;
    const char* Start;
  };
  // Each job gives way to a run of its own kind and to some that come before it. Every row sets
  // one running flag, so the delay can come only from that flag.
  const TCase cases[] = {
      {"sales upload while one runs", &TJobCountdowns::SalesSync, [](auto& s) { s.SalesSyncRunning = true; },
       "StartSalesSync"},
      {"channel sales while the sales upload runs", &TJobCountdowns::ChannelSalesUpload,
       [](auto& s) { s.SalesSyncRunning = true; }, "StartChannelSalesUpload"},
      {"channel sales while one runs", &TJobCountdowns::ChannelSalesUpload,
       [](auto& s) { s.ChannelSalesRunning = true; }, "StartChannelSalesUpload"},
      {"reviews while channel sales run", &TJobCountdowns::ChannelReviewUpload,
       [](auto& s) { s.ChannelSalesRunning = true; }, "StartChannelReviewUpload"},
      {"reviews while one runs", &TJobCountdowns::ChannelReviewUpload,
       [](auto& s) { s.ChannelReviewsRunning = true; }, "StartChannelReviewUpload"},
      {"catalog while one runs", &TJobCountdowns::CatalogSync, [](auto& s) { s.CatalogRunning = true; },
       "StartCatalogSync"},
      {"restore while the catalog syncs", &TJobCountdowns::SalesRestore, [](auto& s) { s.CatalogRunning = true; },
       "StartSalesRestore"},
      {"restore while one runs", &TJobCountdowns::SalesRestore, [](auto& s) { s.RestoreRunning = true; },
       "StartSalesRestore"},
      {"co-purchase while reviews upload", &TJobCountdowns::CopurchaseBatch,
       [](auto& s) { s.ChannelReviewsRunning = true; }, "StartCopurchaseBatchIfDue"},
      {"co-purchase while it runs", &TJobCountdowns::CopurchaseBatch, [](auto& s) { s.CopurchaseRunning = true; },
       "StartCopurchaseBatchIfDue"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    services_ = TFakeShellServices();
    // Without this the restore rows would start nothing even when idle, and the check for 0 starts
    // would prove nothing.
    services_.RestoreNeeded = true;
    QuietAll();
    C().*k.Countdown = 1;
    k.Busy(services_);
    Tick();
    EXPECT_EQ(services_.Count(k.Start), 0);
    // Exactly 7 and not 6: the new value is set after the countdown reached zero, so it is not
    // lowered again in this tick.
    EXPECT_EQ(C().*k.Countdown, 7);
  }
}

TEST_F(SchedulerTest, JobsThatWouldStartInTheSameSecondAsTheSalesUploadWait) {
  QuietAll();
  TJobCountdowns& c = C();
  // No running flag is set here, and the fake start sets none. The others can be held back only
  // because the scheduler remembers what it started in this tick.
  c.SalesSync = c.ChannelSalesUpload = c.ChannelReviewUpload = c.CatalogSync = c.SalesRestore = c.CopurchaseBatch = 1;
  services_.RestoreNeeded = true;
  Tick();
  EXPECT_EQ(services_.Count("StartSalesSync"), 1);
  for (const char* job : {"StartChannelSalesUpload", "StartChannelReviewUpload", "StartCatalogSync",
                          "StartSalesRestore", "StartCopurchaseBatchIfDue"})
    EXPECT_EQ(services_.Count(job), 0) << job;
  EXPECT_EQ(c.ChannelSalesUpload, 7);
  EXPECT_EQ(c.ChannelReviewUpload, 7);
  EXPECT_EQ(c.CatalogSync, 7);
  EXPECT_EQ(c.SalesRestore, 7);
  EXPECT_EQ(c.CopurchaseBatch, 7);
  // The catalog, started in a second of its own, keeps the restore and the batch back.
  QuietAll();
  // Sales is idle this time, so the catalog is the first to start and the other two give way to
  // it.
  c.CatalogSync = c.SalesRestore = c.CopurchaseBatch = 1;
  Tick();
  EXPECT_EQ(services_.Count("StartCatalogSync"), 1);
  EXPECT_EQ(services_.Count("StartSalesRestore"), 0);
  EXPECT_EQ(c.SalesRestore, 7);
  EXPECT_EQ(c.CopurchaseBatch, 7);
}

TEST_F(SchedulerTest, MorePendingRetriesInFourToNineSeconds) {
  // The bound for this retry is 6, so the draw of 9 is cut to 5 and the longest wait is 4 + 5 = 9.
  for (int draw : {0, 5, 9}) {
    SCOPED_TRACE(draw);
    services_ = TFakeShellServices();
    services_.ChannelSalesMore = services_.ChannelReviewsMore = services_.RestoreNeeded = true;
    random_.Fallback = draw;
    QuietAll();
    C().ChannelSalesUpload = 1;
    // Far enough off not to run by itself, so the 6 expected below can come only from the start of
    // the channel sales upload.
    C().ChannelReviewUpload = 100;
    Tick();
    EXPECT_EQ(services_.Count("StartChannelSalesUpload(50)"), 1);
    // min repeats the cut made in TScriptedRandom: a draw of 0 gives 4, and both 5 and 9 give 9.
    EXPECT_EQ(C().ChannelSalesUpload, 4 + std::min(draw, 5));
    EXPECT_EQ(C().ChannelReviewUpload, 6) << "set to 7 and counted in this same second";
    QuietAll();
    C().ChannelReviewUpload = 1;
    Tick();
    EXPECT_EQ(services_.Count("StartChannelReviewUpload(50)"), 1);
    EXPECT_EQ(C().ChannelReviewUpload, 4 + std::min(draw, 5));
    QuietAll();
    C().SalesRestore = 1;
    Tick();
    EXPECT_EQ(services_.Count("StartSalesRestore"), 1);
    EXPECT_EQ(C().SalesRestore, 4 + std::min(draw, 5));
  }
  EXPECT_NE(std::find(random_.Bounds.begin(), random_.Bounds.end(), 6), random_.Bounds.end());
  // Nothing more: the normal interval.
  services_ = TFakeShellServices();
  random_.Fallback = 3;
  QuietAll();
  C().ChannelSalesUpload = C().SalesRestore = 1;
  Tick();
  // The batch emptied the queue, so the wait is 540 + 3 and not the short retry.
  EXPECT_EQ(C().ChannelSalesUpload, 543);
  EXPECT_EQ(services_.Count("StartSalesRestore"), 0) << "nothing to restore";
  // Finding nothing to restore still arms the normal interval, so the question is asked again
  // later.
  EXPECT_EQ(C().SalesRestore, 543);
}

TEST_F(SchedulerTest, AFailingStartRetriesOnItsOwnAndTheOtherJobsGoOn) {
  struct TCase {
    const char* Raise;
    int32_t TJobCountdowns::*Countdown;
    int Retry;
    const char* Log;
  };
  // Coupons are part of the catalog job, so their failure is retried on the catalog countdown. The
  // co-purchase batch waits 60 s where the others wait 30.
  const TCase cases[] = {
      {"StartSalesSync", &TJobCountdowns::SalesSync, 30, "FSalesSyncCountdown retry after error: StartSalesSync failed"},
      {"StartChannelSalesUpload", &TJobCountdowns::ChannelSalesUpload, 30,
       "FChannelSalesUploadCountdown retry after error: StartChannelSalesUpload failed"},
      {"StartChannelReviewUpload", &TJobCountdowns::ChannelReviewUpload, 30,
       "FChannelReviewUploadCountdown retry after error: StartChannelReviewUpload failed"},
      {"StartCatalogSync", &TJobCountdowns::CatalogSync, 30,
       "FCatalogSyncCountdown retry after error: StartCatalogSync failed"},
      {"SyncCouponsNow", &TJobCountdowns::CatalogSync, 30,
       "FCatalogSyncCountdown retry after error: SyncCouponsNow failed"},
      {"StartSalesRestore", &TJobCountdowns::SalesRestore, 30,
       "FSalesRestoreCountdown retry after error: StartSalesRestore failed"},
      {"StartCopurchaseBatchIfDue", &TJobCountdowns::CopurchaseBatch, 60,
       "FCopurchaseBatchCountdown retry after error: StartCopurchaseBatchIfDue failed"},
      {"StartUpdateCheck", &TJobCountdowns::UpdateCheck, 30,
       "FUpdateCheckCountdown retry after error: StartUpdateCheck failed"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Raise);
    services_ = TFakeShellServices();
    services_.RestoreNeeded = true;
    services_.Raise = {k.Raise};
    QuietAll();
    C().*k.Countdown = 1;
    // Another job due in the same second still starts.
    C().ReviewReply = 1;
    Tick();
    // The retry replaces the normal interval; a failed start that kept the old order would wait at
    // least 540 s.
    EXPECT_EQ(C().*k.Countdown, k.Retry);
    // The expected text ends with the name that raised, so a line left in the log by an earlier
    // row cannot satisfy it.
    EXPECT_TRUE(LogHas(k.Log));
    EXPECT_EQ(services_.Count("StartReviewReplyTick"), 1);
    EXPECT_EQ(services_.Count("RuntimePolicyTick"), 1);
  }
}

TEST_F(SchedulerTest, ReviewRepliesEveryFortyEightToSeventyTwoSecondsWhateverHappens) {
  QuietAll();
  C().ReviewReply = 0;
  // The wait is 48 plus a draw of 0 to 24, so this 0 arms the shortest one.
  random_.Next = {0};
  Tick();
  EXPECT_EQ(C().ReviewReply, 47) << "armed at 48 on the first tick, then counted";
  random_.Fallback = 24;
  // 47 less 46 leaves 1, so the next tick is the one that starts the job.
  Tick(46);
  EXPECT_EQ(services_.Count("StartReviewReplyTick"), 0);
  Tick();
  EXPECT_EQ(services_.Count("StartReviewReplyTick"), 1);
  EXPECT_EQ(C().ReviewReply, 72);
  services_.Raise = {"StartReviewReplyTick"};
  C().ReviewReply = 1;
  random_.Fallback = 10;
  Tick();
  EXPECT_TRUE(LogHas("[ChannelReviewReply] StartReviewReplyTick failed"));
  // A failure keeps the usual rhythm, 48 + 10, and does not use the 30 s retry of the other jobs.
  EXPECT_EQ(C().ReviewReply, 58);
  EXPECT_NE(std::find(random_.Bounds.begin(), random_.Bounds.end(), 25), random_.Bounds.end());
}

TEST_F(SchedulerTest, TheCatalogJobRunsTheQuantitiesAndCouponsAndAWaitingChangeAtOnce) {
  QuietAll();
  C().CatalogSync = 1;
  random_.Fallback = 1;
  Tick();
  EXPECT_EQ(services_.Count("StartCatalogSync"), 1);
  EXPECT_EQ(services_.Count("StartRemainingQtySync"), 1);
  EXPECT_EQ(services_.Count("SyncCouponsNow"), 1);
  EXPECT_EQ(host_.Count("RefreshMenuSyncButtonIfShown"), 1);
  EXPECT_EQ(host_.Count("ReloadCouponScreenIfShown"), 1);
  // Armed again in the tick that started it: 540 + 1.
  EXPECT_EQ(C().CatalogSync, 541);
  // A local change that has waited over 4 s is pushed now, without the coupons.
  services_.Clear();
  // The countdown stands at 541, so only the waiting change can start the sync in the next tick.
  services_.CatalogPushDue = true;
  services_.RemainingQtyRunning = true;
  Tick();
  EXPECT_EQ(services_.Count("StartCatalogSync"), 1);
  EXPECT_EQ(services_.Count("StartRemainingQtySync"), 0) << "one already runs";
  EXPECT_EQ(services_.Count("SyncCouponsNow"), 0);
  // The early push starts the interval anew; if it had not, this tick would have left 540.
  EXPECT_EQ(C().CatalogSync, 541);
  // Not in the second a sales upload starts, nor while a sync runs.
  services_.Clear();
  C().SalesSync = 1;
  Tick();
  // Clear() leaves CatalogPushDue on, so the change is still waiting and only the sales upload
  // holds it back.
  EXPECT_EQ(services_.Count("StartCatalogSync"), 0);
  services_.CatalogRunning = true;
  Tick();
  EXPECT_EQ(services_.Count("StartCatalogSync"), 0);
}

TEST_F(SchedulerTest, TheCoPurchaseBatchWaitsWhileTheCartIsBusy) {
  QuietAll();
  host_.CartIdle = false;
  C().CopurchaseBatch = 1;
  Tick();
  EXPECT_EQ(services_.Count("StartCopurchaseBatchIfDue"), 0);
  // A busy cart costs a full minute, not the 7 s used when another job is running.
  EXPECT_EQ(C().CopurchaseBatch, 60);
  Tick(59);
  EXPECT_EQ(C().CopurchaseBatch, 1);
  Tick();
  EXPECT_EQ(services_.Count("StartCopurchaseBatchIfDue"), 0);
  EXPECT_EQ(C().CopurchaseBatch, 60) << "again 60 s";
  host_.CartIdle = true;
  random_.Fallback = 0;
  // The countdown is at 60 again, so the batch starts in the last of these ticks, now that the
  // cart is idle.
  Tick(60);
  EXPECT_EQ(services_.Count("StartCopurchaseBatchIfDue"), 1);
  EXPECT_EQ(C().CopurchaseBatch, 540);
}

TEST_F(SchedulerTest, TheUpdateCheckFiveSecondsAfterTheFirstShowThenPeriodically) {
  QuietAll();
  // Arms 5 s: four ticks start nothing and the fifth starts the check.
  scheduler_->ArmFirstUpdateCheck();
  host_.Role = "order_sub";
  random_.Fallback = 100;
  Tick(4);
  EXPECT_EQ(services_.Count("StartUpdateCheck"), 0);
  Tick();
  EXPECT_EQ(services_.LastUpdateCheck, "https://api.example.test|store-7|1|0|W/\"e1\"|order_sub");
  // This is the kind for the next check. The one just sent carried 1, and the check further down
  // carries 2.
  EXPECT_EQ(scheduler_->UpdateCheckKind(), 2);
  // The base from the service plus a draw of 0 to 1800 s, so checks are spread over half an hour.
  EXPECT_EQ(C().UpdateCheck, 21600 + 100);
  EXPECT_NE(std::find(random_.Bounds.begin(), random_.Bounds.end(), 1801), random_.Bounds.end());
  // A check still running: again in 15 to 30 seconds.
  services_.UpdateCheckStarts = false;
  C().UpdateCheck = 1;
  random_.Fallback = 15;
  Tick();
  // The first 34 characters end with the kind, so the rest of the text is left out of the
  // comparison.
  EXPECT_EQ(services_.LastUpdateCheck.substr(0, 34), "https://api.example.test|store-7|2");
  // A refused start waits 15 s plus a draw of up to 15, and not the six-hour base.
  EXPECT_EQ(C().UpdateCheck, 30);
  // A result is applied to the notices and shown.
  services_.HasUpdateResult = true;
  services_.UpdateResult.Version = "1.7.30-rls";
  Tick();
  EXPECT_EQ(services_.Count("ApplyUpdateCheckResult(1.7.30-rls)"), 1);
  EXPECT_EQ(host_.Count("ShowUpdateCheckResult:1.7.30-rls"), 1);
  services_.Raise = {"TakeUpdateCheckResult"};
  // The error from the result stays inside its own step and reaches the log, so the tick itself
  // does not throw.
  Tick();
  EXPECT_TRUE(LogHas("Update display failed: TakeUpdateCheckResult failed"));
}

TEST_F(SchedulerTest, ThePaymentCheckEveryFifteenSeconds) {
  QuietAll();
  C().PaymentCheck = 15;
  Tick(15);
  EXPECT_EQ(host_.Count("RefreshPaymentCheckBadge"), 0);
  // The refresh comes in the tick after the fifteen that count down, so one round takes sixteen
  // ticks, as the second round below shows.
  Tick();
  EXPECT_EQ(host_.Count("RefreshPaymentCheckBadge"), 1);
  Tick(16);
  EXPECT_EQ(host_.Count("RefreshPaymentCheckBadge"), 2);
  // A finished sales upload refreshes it and starts the 15 s anew.
  C().SalesSync = 1;
  Tick();
  // Calling an empty handler would throw, so the test stops here if the upload never started.
  ASSERT_TRUE(services_.SalesSyncDone);
  C().PaymentCheck = 3;
  services_.SalesSyncDone();
  EXPECT_EQ(host_.Count("RefreshPaymentCheckBadge"), 3);
  EXPECT_EQ(host_.Count("RefreshSalesHistoryUploadStatusIfShown"), 1);
  // Without the reset the next refresh would follow this one after only 3 s.
  EXPECT_EQ(C().PaymentCheck, 15);
}

TEST_F(SchedulerTest, AFailingStatusRefreshIsSkippedForThirtySeconds) {
  QuietAll();
  host_.Raise = {"RefreshSubPresence"};
  Tick();
  EXPECT_TRUE(LogHas("Optional status refresh failed: RefreshSubPresence failed"));
  // Taken after the failing tick, so the sum below does not depend on whether this refresh ran in
  // it.
  const int others = host_.Count("RefreshApprovalBadge");
  host_.Raise.clear();
  // The fault is already removed, so the count stays at 0 only because of the pause.
  Tick(29);
  EXPECT_EQ(host_.Count("RefreshSubPresence"), 0);
  EXPECT_EQ(host_.Count("RefreshApprovalBadge"), others + 29) << "the others run every tick";
  // Thirty seconds after the failure the refresh is tried again, and from then on it runs in each
  // tick.
  Tick();
  EXPECT_EQ(host_.Count("RefreshSubPresence"), 1);
  Tick();
  EXPECT_EQ(host_.Count("RefreshSubPresence"), 2);
}

TEST_F(SchedulerTest, WebOrderRequestsRunOnlyWhileTheConsumerIsEnabled) {
  QuietAll();
  TJobCountdowns& c = C();
  c.WebOrderPoll = 1;
  c.WebOrderMode = 1;
  c.WebOrderSafetyPublish = 1;
  services_.RealtimePollSec = 5;
  Tick();
  // The token is recovered only while the consumer is off; the enabled tick below does not ask for
  // it.
  EXPECT_EQ(services_.Count("TryRecoverWebOrderMainToken"), 1);
  EXPECT_EQ(services_.Count("RequestWebOrderPoll"), 0);
  EXPECT_EQ(services_.Count("RequestWebOrderModeRefresh"), 0);
  EXPECT_EQ(services_.Count("MarkWebOrderSnapshotDirty"), 0);
  // Armed from the realtime poll interval of 5 set above and not from PendingSec, which is 1.
  EXPECT_EQ(c.WebOrderPoll, 5) << "the countdowns run regardless";
  EXPECT_EQ(c.WebOrderMode, 30);
  EXPECT_EQ(c.WebOrderSafetyPublish, 60);

  services_.Clear();
  services_.ConsumerEnabled = true;
  c.WebOrderPoll = c.WebOrderMode = c.WebOrderSafetyPublish = 1;
  Tick();
  EXPECT_EQ(services_.Count("TryRecoverWebOrderMainToken"), 0);
  EXPECT_EQ(services_.Count("RequestWebOrderPoll"), 1);
  EXPECT_EQ(services_.Count("RequestWebOrderModeRefresh"), 1);
  // The periodic publish marks the snapshot dirty first; the request publishes only what is dirty,
  // so without the mark an unchanged snapshot would not go out.
  EXPECT_EQ(services_.Count("MarkWebOrderSnapshotDirty"), 1);
  EXPECT_EQ(services_.Count("RequestWebOrderPublishIfDirty"), 1);
  // A command waiting on the server: poll now.
  services_.Clear();
  services_.WakeRequest = true;
  Tick();
  EXPECT_EQ(services_.Count("RequestWebOrderPoll"), 1);
  // The early poll starts the interval anew: left to count on, the 5 from the tick before would
  // now be 4.
  EXPECT_EQ(c.WebOrderPoll, 5);
  // A dirty snapshot is published every second it is dirty.
  services_.Clear();
  services_.SnapshotDirty = true;
  Tick(2);
  // The fake never clears SnapshotDirty, so each of the two ticks asks for a publish.
  EXPECT_EQ(services_.Count("RequestWebOrderPublishIfDirty"), 2);
  // A failure sets all three back to their intervals.
  services_.Raise = {"RequestWebOrderPublishIfDirty"};
  // Neither this nor the mode countdown is due in the next tick, so the values after it prove that
  // the failure reset them.
  c.WebOrderPoll = 2;
  c.WebOrderMode = 9;
  Tick();
  EXPECT_TRUE(LogHas("WebOrder countdown retry after error: RequestWebOrderPublishIfDirty failed"));
  EXPECT_EQ(c.WebOrderPoll, 5);
  EXPECT_EQ(c.WebOrderMode, 30);
  EXPECT_EQ(c.WebOrderSafetyPublish, 60);
}

TEST_F(SchedulerTest, ANestedTickDoesNothing) {
  QuietAll();
  int nested = 0;
  host_.OnRefreshClock = [&] {
    // As if a modal prompt of this tick pumped the timer again.
    ++nested;
    EXPECT_TRUE(scheduler_->InTick());
    scheduler_->Tick();
  };
  C().SalesSync = 1;
  Tick();
  // The inner Tick returned before reaching the clock refresh; otherwise the hook would have
  // called itself again.
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(services_.Count("RuntimePolicyTick"), 1);
  // The countdown was lowered once and started one upload, although Tick was entered twice.
  EXPECT_EQ(services_.Count("StartSalesSync"), 1);
  EXPECT_FALSE(scheduler_->InTick());
  // The guard is cleared when the tick ends, also on an exception out of a step.
  host_.OnRefreshClock = [] { throw std::runtime_error("clock broke"); };
  Tick();
  EXPECT_TRUE(LogHas("Main.RefreshClock failed: clock broke"));
  EXPECT_FALSE(scheduler_->InTick());
  // The tick went on after the failed clock step, so the policy step ran a second time.
  EXPECT_EQ(services_.Count("RuntimePolicyTick"), 2);
}

TEST_F(SchedulerTest, CompletionHandlersRefreshTheScreensThatShowTheResults) {
  QuietAll();
  C().CatalogSync = 1;
  Tick();
  ASSERT_TRUE(services_.CatalogDone);
  ASSERT_TRUE(services_.RemainingQtyDone);
  host_.Calls.clear();
  // With the first field false the whole result is ignored, even though the second is true.
  services_.CatalogDone(TCatalogSyncDone{false, true});
  EXPECT_TRUE(host_.Calls.empty()) << "only the run's own thread counts";
  // The menu screen is reloaded after any run that counts; the sales screen only when the second
  // field is true, as the next call shows.
  services_.CatalogDone(TCatalogSyncDone{true, false});
  EXPECT_EQ(host_.Calls, std::vector<std::string>{"ReloadMenuCatalogIfShown"});
  services_.CatalogDone(TCatalogSyncDone{true, true});
  EXPECT_EQ(host_.Count("ReloadSalesCatalog"), 1);
  EXPECT_TRUE(LogHas("Main: sales catalog refreshed after remote catalog merge"));

  host_.Calls.clear();
  services_.RemainingQtyDone();
  EXPECT_TRUE(host_.Calls.empty()) << "nothing applied";
  // The count is read when the handler runs, so setting it now is enough to change what the same
  // handler does.
  services_.RemainingQtyApplied = 4;
  services_.RemainingQtyDone();
  EXPECT_EQ(host_.Calls, (std::vector<std::string>{"ReloadSalesCatalog", "ReloadMenuCatalogIfShown"}));
  EXPECT_TRUE(LogHas("Main: sales catalog refreshed after remaining-qty apply count=4"));

  C().ChannelSalesUpload = 1;
  Tick();
  ASSERT_TRUE(services_.ChannelSalesDone);
  services_.ChannelSalesDone();
  EXPECT_EQ(host_.Count("RefreshSettingsDeliveryIfShown"), 1);
  // A screen that raises does not reach the service that called.
  host_.Raise = {"RefreshSettingsDeliveryIfShown"};
  // The handler catches the error and logs it, because the caller is a service and not the
  // scheduler's own tick.
  EXPECT_NO_THROW(services_.ChannelSalesDone());
  EXPECT_TRUE(LogHas("Main.HandleChannelUploadDone: RefreshSettingsDeliveryIfShown failed"));
}

TEST_F(SchedulerTest, ASubTerminalTakesItsMainsCatalogSoonAfterTheStartThenEveryTwoMinutes) {
  QuietAll();
  Tick(300);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 0) << "a main terminal takes no catalog from a hub";

  services_.SubTerminal = true;
  // Run again because the role changed after SetUp had armed the countdowns.
  scheduler_->InitCountdowns();
  // The catalog take has a countdown that QuietAll does not touch, so the five seconds armed above
  // keep running.
  QuietAll();
  Tick(4);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 0);
  Tick();
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 1) << "five seconds after the start";
  // The take restarts a countdown of 120, so 119 ticks bring nothing and one more brings the
  // second.
  Tick(119);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 1);
  Tick();
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 2) << "then every two minutes";
  services_.HubCatalogRunning = true;
  // The countdown ends during these ticks while a take is still running, so it is put off by 7 s,
  // which the next step counts out.
  Tick(120);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 2) << "never beside a take still going";
  services_.HubCatalogRunning = false;
  Tick(7);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 3);

  // Just approved and at its main for the first time: taken at the next tick, then again two minutes on.
  Tick(30);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 3);
  // Only 30 of the 120 seconds have passed, so the take in the next tick can come only from this
  // request.
  services_.HubCatalogAsked = true;
  Tick();
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 4) << "taken as the approved sub reached its main";
  // The requested take also restarted the two minutes; the old countdown would have ended within
  // these ticks.
  Tick(119);
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 4);
  Tick();
  EXPECT_EQ(services_.Count("StartHubCatalogTake"), 5);

  ASSERT_TRUE(services_.HubCatalogDone);
  host_.Calls.clear();
  services_.HubCatalogDone(false);
  EXPECT_TRUE(host_.Calls.empty()) << "nothing taken, nothing reloaded";
  services_.HubCatalogDone(true);
  // The order is part of the check: menu screen first, then the sales screen.
  EXPECT_EQ(host_.Calls, (std::vector<std::string>{"ReloadMenuCatalogIfShown", "ReloadSalesCatalog"}));
  EXPECT_TRUE(LogHas("Main: sales catalog refreshed after the main's catalog was taken"));
  scheduler_.reset();
  host_.Calls.clear();
  // True would reload both screens if the scheduler were alive, so an empty list proves that the
  // kept handler noticed it was gone.
  services_.HubCatalogDone(true);
  EXPECT_TRUE(host_.Calls.empty()) << "no completion reaches a scheduler that is gone";
}

TEST_F(SchedulerTest, NoCompletionReachesASchedulerThatIsGone) {
  QuietAll();
  C().SalesSync = 1;
  // The catalog would give way in the second a sales upload starts, so the two jobs get a tick
  // each.
  C().CatalogSync = 100;
  Tick();
  C().CatalogSync = 1;
  Tick();
  ASSERT_TRUE(services_.SalesSyncDone && services_.CatalogDone && services_.RemainingQtyDone);
  scheduler_.reset();
  host_.Calls.clear();
  services_.SalesSyncDone();
  // Both fields are true and the count below is not zero, so each handler would have something to
  // do with a living scheduler.
  services_.CatalogDone(TCatalogSyncDone{true, true});
  services_.RemainingQtyApplied = 2;
  services_.RemainingQtyDone();
  EXPECT_TRUE(host_.Calls.empty());
}

// A count of lines a device repeated is written by the one-second tick as
// its window ends, though no other line comes to bring it.
TEST_F(SchedulerTest, TheTickWritesARepeatCountAsItsWindowEnds) {
  QuietAll();
  // A fixed start makes the whole expected line predictable, times included.
  clock_.SetLocal(2025, 3, 14, 9, 0, 0, 0);
  {
    // Lines logged inside this block belong to the device. The scope ends before the ticks, so the
    // count has to be written under the device's name without it.
    const TLogDeviceScope device("sub-terminal-1");
    // The first line opens the window and is written; the other four are only counted, hence "4
    // more like this" with #5 as the last.
    for (int i = 1; i <= 5; ++i) LogRepeatedLine("Hub refused", "Hub refused #" + std::to_string(i));
  }
  // The clock now stands at 09:00:59, one second before the window of a minute ends.
  Tick(59);
  EXPECT_FALSE(LogHas("more like this")) << ReadLog();
  Tick();
  EXPECT_TRUE(LogHas("2025-03-14 09:01:00.000 Hub refused from sub-terminal-1: 4 more like this between 09:00:00 and "
                     "09:01:00; the last: Hub refused #5"))
      << ReadLog();
}

}  // namespace
}  // namespace varnel::test
