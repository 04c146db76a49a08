/*
 * Starts the program's background jobs from the countdowns in c_, which Tick, meant to run once a
 * second, takes down by one. A job whose countdown runs out starts through services_ and sets its
 * next interval, or a short wait when a conflicting job is running. The steps of one Tick share
 * salesStarted_ and catalogStarted_, so their order decides which job gives way. Finished jobs
 * call back into the Handle methods, which have host_ refresh the screens concerned.
 */
#include "shell/MainJobScheduler.h"

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"

namespace varnel {

int TSeededRandom::Random(int n) {
  if (n < 1) return 0;
  return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(engine_));
}

namespace {

// Stores the value when the countdown is idle or the value is sooner.
void Lower(int32_t& countdown, int32_t value) {
  // Zero means idle, so the value is taken then; otherwise a countdown can only be brought
  // forward. With 20 left, 40 changes nothing and 5 replaces it.
  if (countdown <= 0 || value < countdown) countdown = value;
}

// Counts one second down; true when this second brought it to zero.
bool CountDown(int32_t& countdown) {
  // An idle countdown does not fire, so a job that has fired stays off until something sets its
  // countdown again. From 2, the first call gives false, the second true and later ones false.
  if (countdown <= 0) return false;
  --countdown;
  return countdown == 0;
}

}  // namespace

TMainJobScheduler::TMainJobScheduler(IShellServices& services, IJobSchedulerHost& host)
    : services_(services), host_(host), random_(&ownRandom_), self_(std::make_shared<TMainJobScheduler*>(this)) {}

TMainJobScheduler::~TMainJobScheduler() = default;

void TMainJobScheduler::InitCountdowns() {
  c_.UpdateCheck = 0;
  c_.WebOrderPoll = services_.WebOrderPendingIntervalSec();
  c_.WebOrderMode = services_.WebOrderModeIntervalSec();
  c_.WebOrderSafetyPublish = services_.WebOrderSafetyPublishIntervalSec();
  c_.PaymentCheck = kPaymentCheckSec;
  c_.HubCatalogTake = kHubCatalogFirstSec;
}

void TMainJobScheduler::ArmFirstUpdateCheck() {
  updateCheckKind_ = 1;
  c_.UpdateCheck = 5;
}

void TMainJobScheduler::SetRandomSource(IRandomSource* source) { random_ = source ? source : &ownRandom_; }

void TMainJobScheduler::SeedRandom(uint64_t seed) { ownRandom_.Seed(seed); }

int TMainJobScheduler::Random(int n) { return random_->Random(n); }

// Gives 540 to 660 seconds, that is 9 to 11 minutes, as Random(121) adds 0 to 120.
int TMainJobScheduler::NextSyncInterval() { return 540 + Random(121); }

// False tells the caller that the step threw and may have stopped halfway. The countdown jobs then
// set a retry time, since a countdown that already reached zero would otherwise stay idle for
// good.
bool TMainJobScheduler::Guard(const char* prefix, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    LogLine(std::string(prefix) + e.what());
  } catch (...) {
    LogLine(std::string(prefix) + "unknown error");
  }
  return false;
}

// The callback holds a weak reference to self_, which goes away with the scheduler, so a job that
// ends after the scheduler is destroyed calls nothing instead of using a dangling pointer.
std::function<void()> TMainJobScheduler::Later(void (TMainJobScheduler::*handler)()) {
  std::weak_ptr<TMainJobScheduler*> weak = self_;
  return [weak, handler] {
    if (auto self = weak.lock()) ((*self)->*handler)();
  };
}

// A refresh that fails is left out until kRefreshRetryMs has passed, while the other slots go on.
// Handlers sharing a slot would hold each other back.
void TMainJobScheduler::RunOptionalRefresh(int slot, const std::function<void()>& handler) {
  if (slot < 0 || slot >= kRefreshSlots) return;
  const uint64_t now = GetTickCount64();
  if (now < refreshRetryAt_[static_cast<size_t>(slot)]) return;
  try {
    handler();
  } catch (const std::exception& e) {
    refreshRetryAt_[static_cast<size_t>(slot)] = now + kRefreshRetryMs;
    LogLine(std::string("Optional status refresh failed: ") + e.what());
  }
}

void TMainJobScheduler::ScheduleSyncs(int base, int spread) {
  // At least 1, because zero would leave the countdown idle. With base 10, spread 5 and draws of
  // 2, 4 and 10, sales is 12, catalog 14 and restore 14 + 30 + 10 = 54.
  const int sales = std::max(1, base + Random(spread + 1));
  const int catalog = std::max(1, base + Random(spread + 1));
  const int restore = std::max(sales, catalog) + 30 + Random(31);
  Lower(c_.SalesSync, sales);
  Lower(c_.CatalogSync, catalog);
  Lower(c_.SalesRestore, restore);
  // Never in the same second as the sales upload.
  if (c_.CatalogSync == c_.SalesSync) c_.CatalogSync += kBusyRetrySec;
  // Counted from the stored countdowns, not from the new draws: where an earlier sales run was
  // already due and kept, the channel jobs line up behind that one.
  Lower(c_.ChannelSalesUpload, c_.SalesSync + kBusyRetrySec);
  Lower(c_.ChannelReviewUpload, c_.ChannelSalesUpload + kBusyRetrySec);
  Lower(c_.CopurchaseBatch, c_.SalesRestore + kBusyRetrySec);
  LogLine(FormatSafe("Main: sync scheduled \xE2\x80\x94 sales in %ds, channelSales in %ds, channelReviews in %ds, "
                     "catalog in %ds, restore in %ds",
                     {c_.SalesSync, c_.ChannelSalesUpload, c_.ChannelReviewUpload, c_.CatalogSync, c_.SalesRestore}));
}

void TMainJobScheduler::Tick() {
  // A tick that arrives while one is still running, for instance from an event loop that a host
  // call opens, is dropped; its second is not counted.
  if (inTick_) return;
  inTick_ = true;
  struct TLeave {
    bool& flag;
    ~TLeave() { flag = false; }
  } leave{inTick_};

  // A count of repeated lines is written as its window ends, not at the next line.
  WriteDueLogRepeats();
  Guard("Main.RefreshClock failed: ", [&] { host_.RefreshClock(); });
  RunOptionalRefresh(0, [&] { host_.RefreshChannelAuthStatus(); });
  RunOptionalRefresh(1, [&] { host_.RefreshSubPresence(); });
  RunOptionalRefresh(2, [&] { host_.RefreshApprovalBadge(); });
  RunOptionalRefresh(3, [&] { host_.WatchGuestQueue(); });
  Guard("RuntimePolicy.Tick failed: ", [&] { services_.RuntimePolicyTick(); });
  Guard("Payment check refresh failed: ", [&] {
    // Tested before counting, so a count of 2 refreshes on the third tick. The count is set again
    // before the refresh, so a failing refresh waits a full interval too.
    if (c_.PaymentCheck < 1) {
      c_.PaymentCheck = kPaymentCheckSec;
      host_.RefreshPaymentCheckBadge();
    } else {
      --c_.PaymentCheck;
    }
  });
  Guard("Update prompt failed: ", [&] {
    host_.PromptRequiredUpdate();
    host_.ShowOperatorNotice();
    if (host_.UpdateNotesArmed()) host_.ShowPendingUpdateNotes();
  });
  Guard("Update display failed: ", [&] {
    host_.CollectUpdateDownloadResult();
    TAppUpdateCheckResult result;
    if (services_.TakeUpdateCheckResult(result)) {
      services_.ApplyUpdateCheckResult(result);
      host_.ShowUpdateCheckResult(result);
      host_.ShowOperatorNotice();
    }
  });
  TickUpdateCheck();
  // Both flags hold for this tick only. TickSalesSync and RunCatalogSync set them, and later steps
  // read them to give way to a job started in this same second, so they are cleared first and the
  // sales step comes before the others.
  salesStarted_ = false;
  catalogStarted_ = false;
  TickSalesSync();
  TickChannelSalesUpload();
  TickChannelReviewUpload();
  TickReviewReplies();
  TickCatalogSync();
  TickSalesRestore();
  TickCopurchaseBatch();
  TickWebOrders();
  TickHubCatalogTake();
}

void TMainJobScheduler::TickUpdateCheck() {
  if (!Guard("FUpdateCheckCountdown retry after error: ", [&] {
        if (!CountDown(c_.UpdateCheck)) return;
        const bool started = services_.StartUpdateCheck(services_.ServerBaseUrl(), services_.ServerStoreId(),
                                                         updateCheckKind_, false, services_.UpdateCheckEtag(),
                                                         host_.TerminalRoleText());
        // After a start the next check comes after the base interval plus 0 to 1800 seconds. If
        // none could be started, it is tried again in 15 to 30 seconds with the same kind.
        if (started) {
          updateCheckKind_ = 2;
          c_.UpdateCheck = services_.UpdateCheckBaseIntervalSec() + Random(1801);
        } else {
          c_.UpdateCheck = 15 + Random(16);
        }
      }))
    c_.UpdateCheck = kErrorRetrySec;
}

void TMainJobScheduler::TickSalesSync() {
  if (!Guard("FSalesSyncCountdown retry after error: ", [&] {
        // A finished sale brings the upload forward.
        if (services_.ConsumeSalesDataChanged() && c_.SalesSync > 3) c_.SalesSync = 3;
        // A countdown just brought down to 3 loses its first second here, so the upload comes due
        // two ticks later. An idle countdown is not woken by a sale.
        if (!CountDown(c_.SalesSync)) return;
        if (services_.IsSalesSyncRunning()) {
          c_.SalesSync = kBusyRetrySec;
          return;
        }
        // Set before the start, so the other jobs give way in this tick even if starting throws.
        salesStarted_ = true;
        services_.StartSalesSync(Later(&TMainJobScheduler::HandleSalesSyncDone), kSalesBatch);
        services_.DrainDiagIncidents(3, false);
        c_.SalesSync = NextSyncInterval();
        // Channel sales come due within kBusyRetrySec, and TickChannelSalesUpload counts the first
        // of those seconds in this same tick.
        if (c_.ChannelSalesUpload <= 0 || c_.ChannelSalesUpload > kBusyRetrySec)
          c_.ChannelSalesUpload = kBusyRetrySec;
      }))
    c_.SalesSync = kErrorRetrySec;
}

void TMainJobScheduler::TickChannelSalesUpload() {
  if (!Guard("FChannelSalesUploadCountdown retry after error: ", [&] {
        if (!CountDown(c_.ChannelSalesUpload)) return;
        if (salesStarted_ || services_.IsSalesSyncRunning() || services_.IsChannelSalesUploadRunning()) {
          c_.ChannelSalesUpload = kBusyRetrySec;
          return;
        }
        // Asked before the upload starts, while the whole backlog is still pending. With more than
        // one batch the next upload follows in 4 to 9 seconds, otherwise in 9 to 11 minutes.
        const bool more = services_.ChannelSalesHaveMoreThanOneBatch();
        services_.StartChannelSalesUpload(Later(&TMainJobScheduler::HandleChannelUploadDone), kChannelBatch);
        c_.ChannelSalesUpload = more ? 4 + Random(6) : NextSyncInterval();
        if (c_.ChannelReviewUpload <= 0 || c_.ChannelReviewUpload > kBusyRetrySec)
          c_.ChannelReviewUpload = kBusyRetrySec;
      }))
    c_.ChannelSalesUpload = kErrorRetrySec;
}

void TMainJobScheduler::TickChannelReviewUpload() {
  if (!Guard("FChannelReviewUploadCountdown retry after error: ", [&] {
        if (!CountDown(c_.ChannelReviewUpload)) return;
        if (salesStarted_ || services_.IsSalesSyncRunning() || services_.IsChannelSalesUploadRunning() ||
            services_.IsChannelReviewUploadRunning()) {
          c_.ChannelReviewUpload = kBusyRetrySec;
          return;
        }
        const bool more = services_.ChannelReviewsHaveMoreThanOneBatch();
        services_.StartChannelReviewUpload(Later(&TMainJobScheduler::HandleChannelUploadDone), kChannelBatch);
        c_.ChannelReviewUpload = more ? 4 + Random(6) : NextSyncInterval();
      }))
    c_.ChannelReviewUpload = kErrorRetrySec;
}

void TMainJobScheduler::TickReviewReplies() {
  // Sets itself going from idle; the countdown is 48 to 72 seconds, and a failed run does not
  // change that.
  if (c_.ReviewReply < 1) c_.ReviewReply = 48 + Random(25);
  if (!CountDown(c_.ReviewReply)) return;
  Guard("[ChannelReviewReply] ", [&] { services_.StartReviewReplyTick(); });
  c_.ReviewReply = 48 + Random(25);
}

void TMainJobScheduler::RunCatalogSync() {
  catalogStarted_ = true;
  std::weak_ptr<TMainJobScheduler*> weak = self_;
  services_.StartCatalogSync([weak](const TCatalogSyncDone& done) {
    if (auto self = weak.lock()) (*self)->HandleCatalogSyncDone(done);
  });
  host_.RefreshMenuSyncButtonIfShown();
  if (!services_.IsRemainingQtySyncRunning())
    services_.StartRemainingQtySync(Later(&TMainJobScheduler::HandleRemainingQtySyncDone));
}

void TMainJobScheduler::TickCatalogSync() {
  if (!Guard("FCatalogSyncCountdown retry after error: ", [&] {
        // A local change that has waited is pushed between the regular runs.
        if (services_.IsCatalogPushDue() && !salesStarted_ && !services_.IsCatalogSyncRunning()) {
          RunCatalogSync();
          // A push restarts the regular countdown, and unlike the regular run it does not sync
          // coupons.
          c_.CatalogSync = NextSyncInterval();
          return;
        }
        if (!CountDown(c_.CatalogSync)) return;
        if (salesStarted_ || services_.IsCatalogSyncRunning()) {
          c_.CatalogSync = kBusyRetrySec;
          return;
        }
        RunCatalogSync();
        // The coupon screen shows what the run brought once it ended.
        services_.SyncCouponsNow(Later(&TMainJobScheduler::HandleCouponSyncDone));
        c_.CatalogSync = NextSyncInterval();
      }))
    c_.CatalogSync = kErrorRetrySec;
}

void TMainJobScheduler::TickSalesRestore() {
  if (!Guard("FSalesRestoreCountdown retry after error: ", [&] {
        if (!CountDown(c_.SalesRestore)) return;
        if (salesStarted_ || catalogStarted_ || services_.IsSalesSyncRunning() ||
            services_.IsChannelSalesUploadRunning() || services_.IsCatalogSyncRunning() ||
            services_.IsSalesRestoreRunning()) {
          c_.SalesRestore = kBusyRetrySec;
          return;
        }
        // A restore goes in rounds: while one is still needed the next try is 4 to 9 seconds away,
        // and after that the need is checked again every 9 to 11 minutes.
        if (services_.SalesRestoreNeeded()) {
          services_.StartSalesRestore();
          c_.SalesRestore = 4 + Random(6);
        } else {
          c_.SalesRestore = NextSyncInterval();
        }
      }))
    c_.SalesRestore = kErrorRetrySec;
}

void TMainJobScheduler::TickCopurchaseBatch() {
  if (!Guard("FCopurchaseBatchCountdown retry after error: ", [&] {
        if (!CountDown(c_.CopurchaseBatch)) return;
        if (salesStarted_ || catalogStarted_ || services_.IsSalesSyncRunning() || services_.IsCatalogSyncRunning() ||
            services_.IsSalesRestoreRunning() || services_.IsChannelSalesUploadRunning() ||
            services_.IsChannelReviewUploadRunning() || services_.IsCopurchaseBatchRunning()) {
          c_.CopurchaseBatch = kBusyRetrySec;
          return;
        }
        if (host_.IsSalesCartIdle()) {
          services_.StartCopurchaseBatchIfDue();
          c_.CopurchaseBatch = NextSyncInterval();
        } else {
          // Not while the cashier is selling.
          c_.CopurchaseBatch = 60;
        }
      }))
    c_.CopurchaseBatch = kCopurchaseErrorRetrySec;
}

void TMainJobScheduler::TickWebOrders() {
  if (Guard("WebOrder countdown retry after error: ", [&] {
        // Read before the token recovery, so a recovery that succeeds takes effect from the next
        // tick. The countdowns also run while the consumer is off; the requests are then left out.
        const bool enabled = services_.IsWebOrderConsumerEnabled();
        if (!enabled) services_.TryRecoverWebOrderMainToken();
        services_.WebOrderRealtimeTick();
        // Zero makes the poll below come due in this same tick.
        if (services_.WebOrderRealtimeTakeWakeRequest()) c_.WebOrderPoll = 0;
        if (c_.WebOrderPoll > 0) --c_.WebOrderPoll;
        if (c_.WebOrderPoll < 1) {
          c_.WebOrderPoll = services_.WebOrderRealtimePollIntervalSeconds();
          if (enabled) services_.RequestWebOrderPoll();
        }
        if (c_.WebOrderMode > 0) --c_.WebOrderMode;
        if (c_.WebOrderMode < 1) {
          c_.WebOrderMode = services_.WebOrderModeIntervalSec();
          if (enabled) services_.RequestWebOrderModeRefresh();
        }
        if (c_.WebOrderSafetyPublish > 0) --c_.WebOrderSafetyPublish;
        if (c_.WebOrderSafetyPublish < 1) {
          c_.WebOrderSafetyPublish = services_.WebOrderSafetyPublishIntervalSec();
          if (enabled) {
            // Marked dirty first, so that this publish goes out even when no change has been noted
            // since the last one.
            services_.MarkWebOrderSnapshotDirty();
            services_.RequestWebOrderPublishIfDirty();
          }
        }
        if (enabled && services_.IsWebOrderSnapshotDirty()) services_.RequestWebOrderPublishIfDirty();
      }))
    return;
  // Back to the intervals; should those fail too, a second later.
  Guard("WebOrder countdown retry after error: ", [&] {
    c_.WebOrderPoll = services_.WebOrderRealtimePollIntervalSeconds();
    c_.WebOrderMode = services_.WebOrderModeIntervalSec();
    c_.WebOrderSafetyPublish = services_.WebOrderSafetyPublishIntervalSec();
  });
}

void TMainJobScheduler::TickHubCatalogTake() {
  if (!Guard("HubCatalogTake countdown retry after error: ", [&] {
        // A sub just approved takes its main's catalog as soon as it reaches the main.
        if (services_.HubCatalogTakeAsked()) c_.HubCatalogTake = 1;
        // A countdown set to 1 just above fires in this same tick.
        if (!CountDown(c_.HubCatalogTake)) return;
        // The countdown is set again here too, so a terminal that becomes a sub later is picked up
        // without a restart.
        if (!services_.IsSubTerminal()) {
          c_.HubCatalogTake = kHubCatalogTakeSec;
          return;
        }
        if (services_.IsHubCatalogTakeRunning()) {
          c_.HubCatalogTake = kBusyRetrySec;
          return;
        }
        std::weak_ptr<TMainJobScheduler*> weak = self_;
        services_.StartHubCatalogTake([weak](bool changed) {
          if (auto self = weak.lock()) (*self)->HandleHubCatalogTakeDone(changed);
        });
        c_.HubCatalogTake = kHubCatalogTakeSec;
      }))
    c_.HubCatalogTake = kErrorRetrySec;
}

void TMainJobScheduler::HandleSalesSyncDone() {
  Guard("Main.HandleSalesSyncDone: ", [&] {
    host_.RefreshSalesHistoryUploadStatusIfShown();
    host_.RefreshPaymentCheckBadge();
  });
  // Outside the Guard, so the badge's interval starts over even when a refresh above threw.
  c_.PaymentCheck = kPaymentCheckSec;
}

void TMainJobScheduler::HandleCatalogSyncDone(const TCatalogSyncDone& done) {
  if (!done.FromRun) return;
  Guard("Main.HandleCatalogSyncDone: ", [&] {
    host_.ReloadMenuCatalogIfShown();
    if (done.RemoteMerged && host_.ReloadSalesCatalog())
      LogLine("Main: sales catalog refreshed after remote catalog merge");
  });
}

void TMainJobScheduler::HandleRemainingQtySyncDone() {
  Guard("Main.HandleRemainingQtySyncDone: ", [&] {
    const int applied = services_.RemainingQtyLastAppliedCount();
    if (applied <= 0) return;
    // The result decides only about the log line; the menu screen is reloaded either way, as the
    // applied quantities concern it too.
    if (host_.ReloadSalesCatalog())
      LogLine(FormatSafe("Main: sales catalog refreshed after remaining-qty apply count=%d", {applied}));
    host_.ReloadMenuCatalogIfShown();
  });
}

void TMainJobScheduler::HandleCouponSyncDone() {
  Guard("Main.HandleCouponSyncDone: ", [&] { host_.ReloadCouponScreenIfShown(); });
}

void TMainJobScheduler::HandleHubCatalogTakeDone(bool changed) {
  if (!changed) return;
  Guard("Main.HandleHubCatalogTakeDone: ", [&] {
    host_.ReloadMenuCatalogIfShown();
    if (host_.ReloadSalesCatalog()) LogLine("Main: sales catalog refreshed after the main's catalog was taken");
  });
}

// Serves both the channel sales and the channel review upload, so it may run twice in one round.
void TMainJobScheduler::HandleChannelUploadDone() {
  Guard("Main.HandleChannelUploadDone: ", [&] { host_.RefreshSettingsDeliveryIfShown(); });
}

}  // namespace varnel
