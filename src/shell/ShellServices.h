#pragma once
// Every call the main window makes into the program's services, behind one
// interface: the handlers it registers, what its first show starts, and the
// background jobs its one-second timer starts. The program runs on
// TShellServices, which forwards to the services; tests install a recording
// double so that they see what was asked and script the answers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/BackgroundServices.h"
#include "payments/PaymentAttemptRepository.h"
#include "printing/PrintPoolService.h"
#include "sales/flow/SuspendedSaleService.h"

namespace varnel {

// What a finished catalog sync run tells the main window.
struct TCatalogSyncDone {
  bool FromRun = false;       // the sender was the run's own thread
  bool RemoteMerged = false;  // remote changes were merged into the local catalog
};

// One delivery channel's sign-in state for the header's warning badge.
struct TChannelAuthBadgeRow {
  std::string ChannelCode;
  std::string AuthStatus;
  bool AutoSyncEnabled = false;
};

// What another terminal's interim-bill request came to.
struct TInterimBillNotice {
  bool Printed = false;
  std::string TableName;
};

class IShellServices {
 public:
  virtual ~IShellServices() = default;

  // ---- handlers the main window registers (and clears with empty ones) ----
  virtual void SetOnHubTablesChanged(std::function<void()> handler) = 0;
  virtual void SetOnHubKitchenPrintFailed(
      std::function<void(const std::string& tableName, const std::string& error)> handler) = 0;
  virtual void SetOnAvatarReady(std::function<void()> handler) = 0;
  // The printers' status probe switch from the order print settings.
  virtual void ApplyPrinterStatusCheckSetting() = 0;
  virtual void SetPrintFailureHandler(TPrintFailureHandler handler) = 0;
  // Stores and announces the print failures handed over so far.
  virtual void DrainPrintFailures() = 0;
  // Kitchen tickets an earlier run left unprinted become failures with
  // their bytes, announced through the print failure handler.
  virtual void RecoverUnprintedPrintJobs() {}
  // Failed prints still waiting for a reprint or a dismissal.
  virtual int CountOpenPrintFailures() { return 0; }
  virtual void SetOnInterimBillPrinted(
      std::function<void(const TInterimBillNotice& notice, const std::string& requester)> handler) = 0;

  // ---- server sign-in ----
  // False with the server's error text when it did not sign in.
  virtual bool ServerLogin(const std::string& storeId, const std::string& loginId, const std::string& password,
                           std::string& errorText) = 0;
  virtual void ServerLogout() = 0;
  virtual void RefreshRuntimePolicyNow() = 0;

  // ---- header status ----
  // May raise on a database error.
  virtual std::vector<TChannelAuthBadgeRow> ListChannelAuthBadges() = 0;
  virtual bool IsHubServerRunning() = 0;
  virtual std::string SubPresenceStatusText() = 0;
  virtual bool IsNoSubOnline() = 0;
  virtual int PendingDeviceCount() = 0;
  virtual int GuestPendingApprovalCount() = 0;
  virtual int GuestOpenStaffCallCount() = 0;

  // ---- remote help ----
  virtual bool IsRemoteHelpSupported() = 0;
  virtual void OpenRemoteHelp() = 0;

  // ---- payment recovery and held sales ----
  // Gives this terminal's restored held sale back, or clears it once paid.
  virtual void ReclaimHeldSales(TRestartReclaimResult& result) = 0;
  virtual void ListPaymentAttemptIdsToCheck(std::vector<std::string>& ids) = 0;
  virtual void ListRecoveryAttempts(std::vector<TRecoveryAttemptSummary>& summaries) = 0;
  virtual std::string BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries) = 0;
  virtual std::string BuildStartupNotice(const std::vector<std::string>& ids) = 0;
  virtual bool ConfirmCardApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo) = 0;
  virtual bool MarkRecoveryChecked(const TRecoveryAttemptSummary& summary) = 0;

  // ---- first show ----
  virtual void ReportLaunch() = 0;
  virtual void NoteCopurchaseStart() = 0;
  virtual bool IsServerLoggedIn() = 0;
  virtual void PushStoreCurrency() = 0;
  virtual void StartChannelAutoCollect() = 0;
  virtual void StartMultiPosCoordinator() = 0;
  virtual void StartDailyBackup() = 0;

  // ---- closing ----
  // The main's stop began: the hub takes no new write from a sub terminal
  // (it answers that the main is closing), so none is stored while the
  // program closes. UI thread.
  virtual void BeginHubStop() = 0;
  // UI thread: waits for the print pool while serving the UI; the jobs still pending.
  virtual int WaitForPendingPrintJobs(int timeoutMs) = 0;
  // The dropped jobs are reported as print failures.
  virtual int DiscardPendingPrintJobs() = 0;
  // Guest QR orders and the web-order consumer.
  virtual void ShutdownWebOrders() = 0;
  virtual void StopChannelReviewsAutoCollect() = 0;
  virtual void StopChannelSalesAutoCollect() = 0;

  // ---- runtime policy ----
  virtual void RuntimePolicyTick() = 0;
  virtual int UpdateCheckBaseIntervalSec() = 0;
  virtual int WebOrderPendingIntervalSec() = 0;
  virtual int WebOrderModeIntervalSec() = 0;
  virtual int WebOrderSafetyPublishIntervalSec() = 0;

  // ---- update check ----
  virtual std::string ServerBaseUrl() = 0;
  virtual std::string ServerStoreId() = 0;
  virtual std::string UpdateCheckEtag() = 0;
  // False when a check is still running.
  virtual bool StartUpdateCheck(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind, bool force,
                                const std::string& etag, const std::string& terminalRole) = 0;
  virtual bool TakeUpdateCheckResult(TAppUpdateCheckResult& result) = 0;
  virtual void ApplyUpdateCheckResult(const TAppUpdateCheckResult& result) = 0;

  // ---- update download, installer, notes and operator notices ----
  // False when a download runs or a result waits.
  virtual bool StartUpdateDownload(const TAppUpdateCheckResult& release) = 0;
  virtual bool TakeUpdateDownloadResult(TAppUpdateDownloadResult& result) = 0;
  virtual bool LaunchUpdateInstaller(const std::string& installerPath) = 0;
  virtual void SavePendingUpdateNotes(const std::string& version, const std::string& notes) = 0;
  virtual void ClearPendingUpdateNotes() = 0;
  virtual bool TakePendingUpdateNotes(std::string& version, std::string& notes) = 0;
  virtual bool GetCurrentOperatorNotice(TOperatorNotice& notice) = 0;
  virtual void DismissOperatorNotice(const TOperatorNotice& notice) = 0;
  virtual void SnoozeOperatorNotice(const TOperatorNotice& notice) = 0;
  virtual void AcknowledgeOperatorNotice(const TOperatorNotice& notice) = 0;

  // ---- sales upload and incidents ----
  virtual bool ConsumeSalesDataChanged() = 0;
  virtual bool IsSalesSyncRunning() = 0;
  virtual void StartSalesSync(std::function<void()> onDone, int maxCount) = 0;
  virtual void DrainDiagIncidents(int limit, bool force) = 0;

  // ---- delivery channels ----
  virtual bool IsChannelSalesUploadRunning() = 0;
  virtual bool ChannelSalesHaveMoreThanOneBatch() = 0;
  virtual void StartChannelSalesUpload(std::function<void()> onDone, int batchSize) = 0;
  virtual bool IsChannelReviewUploadRunning() = 0;
  virtual bool ChannelReviewsHaveMoreThanOneBatch() = 0;
  virtual void StartChannelReviewUpload(std::function<void()> onDone, int batchSize) = 0;
  virtual void StartReviewReplyTick() = 0;

  // ---- catalog, remaining quantities, coupons ----
  virtual bool IsCatalogPushDue() = 0;
  virtual bool IsCatalogSyncRunning() = 0;
  // A sub terminal takes its main terminal's menus and prices from the hub;
  // onDone(changed) on the UI thread once the take ended.
  virtual bool IsSubTerminal() { return false; }
  virtual bool IsHubCatalogTakeRunning() { return false; }
  // True once when this sub terminal, just approved, first reached its main.
  virtual bool HubCatalogTakeAsked() { return false; }
  virtual void StartHubCatalogTake(std::function<void(bool changed)> onDone) { (void)onDone; }
  virtual void StartCatalogSync(std::function<void(const TCatalogSyncDone&)> onDone) = 0;
  // onDone on the UI thread once the coupon run that served it ended.
  virtual void SyncCouponsNow(std::function<void()> onDone) = 0;
  virtual bool IsRemainingQtySyncRunning() = 0;
  virtual void StartRemainingQtySync(std::function<void()> onDone) = 0;
  virtual int RemainingQtyLastAppliedCount() = 0;

  // ---- sales restore and co-purchase statistics ----
  virtual bool IsSalesRestoreRunning() = 0;
  virtual bool SalesRestoreNeeded() = 0;
  virtual void StartSalesRestore() = 0;
  virtual bool IsCopurchaseBatchRunning() = 0;
  virtual void StartCopurchaseBatchIfDue() = 0;

  // ---- web orders ----
  virtual bool IsWebOrderConsumerEnabled() = 0;
  virtual void TryRecoverWebOrderMainToken() = 0;
  virtual void WebOrderRealtimeTick() = 0;
  virtual bool WebOrderRealtimeTakeWakeRequest() = 0;
  virtual int WebOrderRealtimePollIntervalSeconds() = 0;
  virtual void RequestWebOrderPoll() = 0;
  virtual void RequestWebOrderModeRefresh() = 0;
  virtual void RequestWebOrderPublishIfDirty() = 0;
  virtual void MarkWebOrderSnapshotDirty() = 0;
  virtual bool IsWebOrderSnapshotDirty() = 0;
};

// Forwards every call to the service it names.
class TShellServices : public IShellServices {
 public:
  void SetOnHubTablesChanged(std::function<void()> handler) override;
  void SetOnHubKitchenPrintFailed(
      std::function<void(const std::string& tableName, const std::string& error)> handler) override;
  void SetOnAvatarReady(std::function<void()> handler) override;
  void ApplyPrinterStatusCheckSetting() override;
  void SetPrintFailureHandler(TPrintFailureHandler handler) override;
  void DrainPrintFailures() override;
  void RecoverUnprintedPrintJobs() override;
  int CountOpenPrintFailures() override;
  void SetOnInterimBillPrinted(
      std::function<void(const TInterimBillNotice& notice, const std::string& requester)> handler) override;

  bool ServerLogin(const std::string& storeId, const std::string& loginId, const std::string& password,
                   std::string& errorText) override;
  void ServerLogout() override;
  void RefreshRuntimePolicyNow() override;

  std::vector<TChannelAuthBadgeRow> ListChannelAuthBadges() override;
  bool IsHubServerRunning() override;
  std::string SubPresenceStatusText() override;
  bool IsNoSubOnline() override;
  int PendingDeviceCount() override;
  int GuestPendingApprovalCount() override;
  int GuestOpenStaffCallCount() override;

  bool IsRemoteHelpSupported() override;
  void OpenRemoteHelp() override;

  void ReclaimHeldSales(TRestartReclaimResult& result) override;
  void ListPaymentAttemptIdsToCheck(std::vector<std::string>& ids) override;
  void ListRecoveryAttempts(std::vector<TRecoveryAttemptSummary>& summaries) override;
  std::string BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries) override;
  std::string BuildStartupNotice(const std::vector<std::string>& ids) override;
  bool ConfirmCardApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo) override;
  bool MarkRecoveryChecked(const TRecoveryAttemptSummary& summary) override;

  void ReportLaunch() override;
  void NoteCopurchaseStart() override;
  bool IsServerLoggedIn() override;
  void PushStoreCurrency() override;
  void StartChannelAutoCollect() override;
  void StartMultiPosCoordinator() override;
  void StartDailyBackup() override;
  int WaitForPendingPrintJobs(int timeoutMs) override;
  int DiscardPendingPrintJobs() override;
  void BeginHubStop() override;
  void ShutdownWebOrders() override;
  void StopChannelReviewsAutoCollect() override;
  void StopChannelSalesAutoCollect() override;

  void RuntimePolicyTick() override;
  int UpdateCheckBaseIntervalSec() override;
  int WebOrderPendingIntervalSec() override;
  int WebOrderModeIntervalSec() override;
  int WebOrderSafetyPublishIntervalSec() override;

  std::string ServerBaseUrl() override;
  std::string ServerStoreId() override;
  std::string UpdateCheckEtag() override;
  bool StartUpdateCheck(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind, bool force,
                        const std::string& etag, const std::string& terminalRole) override;
  bool TakeUpdateCheckResult(TAppUpdateCheckResult& result) override;
  void ApplyUpdateCheckResult(const TAppUpdateCheckResult& result) override;
  bool StartUpdateDownload(const TAppUpdateCheckResult& release) override;
  bool TakeUpdateDownloadResult(TAppUpdateDownloadResult& result) override;
  bool LaunchUpdateInstaller(const std::string& installerPath) override;
  void SavePendingUpdateNotes(const std::string& version, const std::string& notes) override;
  void ClearPendingUpdateNotes() override;
  bool TakePendingUpdateNotes(std::string& version, std::string& notes) override;
  bool GetCurrentOperatorNotice(TOperatorNotice& notice) override;
  void DismissOperatorNotice(const TOperatorNotice& notice) override;
  void SnoozeOperatorNotice(const TOperatorNotice& notice) override;
  void AcknowledgeOperatorNotice(const TOperatorNotice& notice) override;

  bool ConsumeSalesDataChanged() override;
  bool IsSalesSyncRunning() override;
  void StartSalesSync(std::function<void()> onDone, int maxCount) override;
  void DrainDiagIncidents(int limit, bool force) override;

  bool IsChannelSalesUploadRunning() override;
  bool ChannelSalesHaveMoreThanOneBatch() override;
  void StartChannelSalesUpload(std::function<void()> onDone, int batchSize) override;
  bool IsChannelReviewUploadRunning() override;
  bool ChannelReviewsHaveMoreThanOneBatch() override;
  void StartChannelReviewUpload(std::function<void()> onDone, int batchSize) override;
  void StartReviewReplyTick() override;

  bool IsCatalogPushDue() override;
  bool IsCatalogSyncRunning() override;
  void StartCatalogSync(std::function<void(const TCatalogSyncDone&)> onDone) override;
  bool IsSubTerminal() override;
  bool IsHubCatalogTakeRunning() override;
  bool HubCatalogTakeAsked() override;
  void StartHubCatalogTake(std::function<void(bool changed)> onDone) override;
  void SyncCouponsNow(std::function<void()> onDone) override;
  bool IsRemainingQtySyncRunning() override;
  void StartRemainingQtySync(std::function<void()> onDone) override;
  int RemainingQtyLastAppliedCount() override;

  bool IsSalesRestoreRunning() override;
  bool SalesRestoreNeeded() override;
  void StartSalesRestore() override;
  bool IsCopurchaseBatchRunning() override;
  void StartCopurchaseBatchIfDue() override;

  bool IsWebOrderConsumerEnabled() override;
  void TryRecoverWebOrderMainToken() override;
  void WebOrderRealtimeTick() override;
  bool WebOrderRealtimeTakeWakeRequest() override;
  int WebOrderRealtimePollIntervalSeconds() override;
  void RequestWebOrderPoll() override;
  void RequestWebOrderModeRefresh() override;
  void RequestWebOrderPublishIfDirty() override;
  void MarkWebOrderSnapshotDirty() override;
  bool IsWebOrderSnapshotDirty() override;

 private:
  // False once the interim-bill handler it belongs to was replaced or cleared.
  std::shared_ptr<std::atomic<bool>> FInterimNoticeLive;
};

}  // namespace varnel
