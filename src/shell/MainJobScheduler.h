#pragma once
// The main window's background job scheduler. Every second the window's
// timer runs Tick: it refreshes the header's status places, counts each
// job's seconds down and starts a job whose countdown reaches zero, keeps
// jobs that compete for the server or the database from starting in the
// same second, and re-arms each countdown from the outcome: the normal
// interval (540 to 660 s), a busy retry (7 s), a "more pending" retry (4 to
// 9 s) or an error retry (30 s; 60 s for the co-purchase batch). Each job
// runs under its own exception guard, and a tick that arrives while one
// runs (a modal prompt pumping messages) does nothing.
//
// The jobs run on their services' worker threads; the scheduler only asks
// them to start (IShellServices). What it needs of the window and its
// screens comes through IJobSchedulerHost. Time comes from the process
// clock and random draws from an injectable source, so tests drive it
// second by second without sleeping.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "backoffice/BackgroundServices.h"
#include "shell/ShellServices.h"

namespace varnel {

class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  // 0 to n - 1; 0 for n below 1.
  virtual int Random(int n) = 0;
};

class TSeededRandom final : public IRandomSource {
 public:
  explicit TSeededRandom(uint64_t seed = 0) : engine_(seed) {}
  void Seed(uint64_t seed) { engine_.seed(seed); }
  int Random(int n) override;

 private:
  std::mt19937_64 engine_;
};

// What the scheduler asks of the main window and the screens it hosts.
class IJobSchedulerHost {
 public:
  virtual ~IJobSchedulerHost() = default;
  virtual void RefreshClock() = 0;
  // The optional status refreshes (slots 0 to 3); each may raise.
  virtual void RefreshChannelAuthStatus() = 0;
  virtual void RefreshSubPresence() = 0;
  virtual void RefreshApprovalBadge() = 0;
  virtual void WatchGuestQueue() = 0;
  virtual void RefreshPaymentCheckBadge() = 0;
  // Update prompts and notices.
  virtual void PromptRequiredUpdate() = 0;
  virtual void ShowOperatorNotice() = 0;
  virtual bool UpdateNotesArmed() = 0;
  virtual void ShowPendingUpdateNotes() = 0;
  virtual void CollectUpdateDownloadResult() = 0;
  virtual void ShowUpdateCheckResult(const TAppUpdateCheckResult& result) = 0;
  // "order_sub" on a sub terminal, else "main".
  virtual std::string TerminalRoleText() = 0;
  // Screens, each only when it exists (and is showing, where said).
  virtual void RefreshMenuSyncButtonIfShown() = 0;
  virtual void ReloadMenuCatalogIfShown() = 0;
  virtual void ReloadCouponScreenIfShown() = 0;
  virtual void RefreshSalesHistoryUploadStatusIfShown() = 0;
  virtual void RefreshSettingsDeliveryIfShown() = 0;
  // True without a sales screen, else whether its cart is idle.
  virtual bool IsSalesCartIdle() = 0;
  // Reloads the sales screen's catalog; false without a sales screen.
  virtual bool ReloadSalesCatalog() = 0;
};

// Seconds; 0 or less is idle.
struct TJobCountdowns {
  int32_t SalesSync = 0;
  int32_t CatalogSync = 0;
  int32_t ChannelSalesUpload = 0;
  int32_t ChannelReviewUpload = 0;
  int32_t ReviewReply = 0;
  int32_t SalesRestore = 0;
  int32_t WebOrderPoll = 0;
  int32_t WebOrderMode = 0;
  int32_t WebOrderSafetyPublish = 0;
  int32_t UpdateCheck = 0;
  int32_t CopurchaseBatch = 0;
  int32_t PaymentCheck = 0;
  int32_t HubCatalogTake = 0;
};

class TMainJobScheduler {
 public:
  static constexpr int kBusyRetrySec = 7;
  static constexpr int kErrorRetrySec = 30;
  static constexpr int kCopurchaseErrorRetrySec = 60;
  static constexpr int kPaymentCheckSec = 15;
  // A sub terminal takes its main's catalog soon after the start, then at this interval.
  static constexpr int kHubCatalogFirstSec = 5;
  static constexpr int kHubCatalogTakeSec = 120;
  static constexpr int kSalesBatch = 20;
  static constexpr int kChannelBatch = 50;
  static constexpr uint64_t kRefreshRetryMs = 30000;
  static constexpr int kRefreshSlots = 4;

  TMainJobScheduler(IShellServices& services, IJobSchedulerHost& host);
  ~TMainJobScheduler();
  TMainJobScheduler(const TMainJobScheduler&) = delete;
  TMainJobScheduler& operator=(const TMainJobScheduler&) = delete;

  // At construction of the window: no update check planned, the web-order
  // countdowns at the runtime policy's intervals, the payment check in 15 s.
  void InitCountdowns();
  // The window's first show: the first automatic check in 5 seconds.
  void ArmFirstUpdateCheck();

  // nullptr: the scheduler's own seeded source.
  void SetRandomSource(IRandomSource* source);
  void SeedRandom(uint64_t seed);
  int Random(int n);

  // One second of the timer.
  void Tick();
  // Brings the first runs forward: sales and catalog at base + 0..spread
  // (at least 1), restore after both, the channel uploads and the
  // co-purchase batch after them; a countdown is only ever shortened.
  void ScheduleSyncs(int base, int spread);
  // 540 + Random(121).
  int NextSyncInterval();
  // Runs the handler unless its slot failed less than 30 s ago.
  void RunOptionalRefresh(int slot, const std::function<void()>& handler);

  // Completion handlers, called by the services on the UI thread. The ones
  // handed to the services reach this scheduler only while it exists.
  void HandleSalesSyncDone();
  void HandleCatalogSyncDone(const TCatalogSyncDone& done);
  void HandleRemainingQtySyncDone();
  void HandleCouponSyncDone();
  void HandleChannelUploadDone();
  void HandleHubCatalogTakeDone(bool changed);

  TJobCountdowns& Countdowns() { return c_; }
  const TJobCountdowns& Countdowns() const { return c_; }
  uint8_t UpdateCheckKind() const { return updateCheckKind_; }
  void SetUpdateCheckKind(uint8_t kind) { updateCheckKind_ = kind; }
  bool InTick() const { return inTick_; }
  uint64_t RefreshRetryAt(int slot) const { return refreshRetryAt_.at(static_cast<size_t>(slot)); }

 private:
  // Runs one step; an exception is logged as the prefix and its message.
  static bool Guard(const char* prefix, const std::function<void()>& step);
  std::function<void()> Later(void (TMainJobScheduler::*handler)());

  void TickUpdateCheck();
  void TickSalesSync();
  void TickChannelSalesUpload();
  void TickChannelReviewUpload();
  void TickReviewReplies();
  void TickCatalogSync();
  void RunCatalogSync();
  void TickSalesRestore();
  void TickCopurchaseBatch();
  void TickWebOrders();
  void TickHubCatalogTake();

  IShellServices& services_;
  IJobSchedulerHost& host_;
  TSeededRandom ownRandom_;
  IRandomSource* random_;
  TJobCountdowns c_;
  uint8_t updateCheckKind_ = 1;
  bool inTick_ = false;
  bool salesStarted_ = false;
  bool catalogStarted_ = false;
  std::array<uint64_t, kRefreshSlots> refreshRetryAt_{};
  // What the completion handlers handed out hold on to.
  std::shared_ptr<TMainJobScheduler*> self_;
};

}  // namespace varnel
