/*
 * Turns the main window's requests into calls on the program's service classes, mostly one line
 * each with arguments and results passed straight through. The exceptions adapt callbacks: an
 * interim-bill notice is copied and posted to the UI thread, and the ends of a catalog sync and of
 * a hub catalog take are reduced to the few flags the window needs. Long work follows a start,
 * ask-if-running and completion-handler pattern, while update checks and downloads are started and
 * their results fetched by a later call. The only state kept here is the live flag of the current
 * interim-bill handler; the rest belongs to the services, so two objects of this class would share
 * it.
 */
#include "shell/ShellServices.h"

#include "backoffice/AccountAvatarCache.h"
#include "backoffice/PosLaunchTelemetryService.h"
#include "backoffice/RuntimePolicyService.h"
#include "backoffice/SalesSyncService.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "backoffice/sync/MenuRemainingQtySyncService.h"
#include "backoffice/sync/SalesRestoreSyncService.h"
#include "backoffice/ServerAuthService.h"
#include "channels/ChannelAutoCollect.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelReviewUploadService.h"
#include "channels/ChannelSalesUploadService.h"
#include "core/AppLog.h"
#include "core/UiDispatcher.h"
#include "core/LocalBackupService.h"
#include "core/SalesSyncSignal.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/CouponSyncService.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/server/LocalHubHttpServer.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/MultiPosSettingsService.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintFailureRepository.h"
#include "printing/PrintPoolService.h"
#include "printing/interim/InterimBillService.h"
#include "sales/CopurchaseBatchService.h"
#include "weborders/WebOrderServices.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/orders/WebOrderTickWorker.h"
#include "weborders/WebOrderSnapshotDirty.h"

namespace varnel {

// The handler goes to the service class, not to this object, so it is not dropped when this object
// is destroyed. Whoever registers it has to clear it with an empty one before anything it captured
// goes away.
void TShellServices::SetOnHubTablesChanged(std::function<void()> handler) {
  TLocalHubTableOrderService::SetOnTablesChanged(std::move(handler));
}

void TShellServices::SetOnHubKitchenPrintFailed(
    std::function<void(const std::string& tableName, const std::string& error)> handler) {
  TLocalHubTableOrderService::SetOnKitchenPrintFailed(std::move(handler));
}

void TShellServices::SetOnAvatarReady(std::function<void()> handler) {
  TAccountAvatarCache::SetOnAvatarReady(std::move(handler));
}

// Reads the saved setting at the moment of the call and hands that value to the printer manager.
// Nothing here watches the setting, so a later change reaches the manager through this path only
// when the method is called again.
void TShellServices::ApplyPrinterStatusCheckSetting() {
  TAppPrinterManager::SetStatusCheckEnabled(TOrderPrintSettingsService::GetPrinterStatusCheckEnabled());
}

void TShellServices::SetPrintFailureHandler(TPrintFailureHandler handler) {
  TPrintPoolService::SetFailureHandler(std::move(handler));
}

void TShellServices::DrainPrintFailures() { TPrintPoolService::DrainNow(); }

// Recovers the hub's deferred kitchen jobs first, then the pool's own unprinted ones. An exception
// from the first step leaves the second undone. Failures are announced through the print failure
// handler, so that handler should be registered before this call.
void TShellServices::RecoverUnprintedPrintJobs() {
  TLocalHubTableOrderService::RecoverDeferredKitchenJobs();
  TPrintPoolService::RecoverUnprintedJobs();
}

int TShellServices::CountOpenPrintFailures() { return TPrintFailureRepository::CountFailed(); }

// The notice may come from the thread that served the request: it is shown
// on the UI thread, and not at all once the window has cleared its handler.
void TShellServices::SetOnInterimBillPrinted(
    std::function<void(const TInterimBillNotice&, const std::string&)> handler) {
  // Retire the previous registration before anything else. Notices it has already posted to the UI
  // queue still hold this flag and will find it false when they run, so a replaced or cleared
  // handler is not called late.
  if (FInterimNoticeLive) FInterimNoticeLive->store(false);
  FInterimNoticeLive.reset();
  // An empty handler ends here: the service gets a null handler instead of a wrapper, because
  // calling an empty std::function from the posted closure would throw.
  if (!handler) {
    TInterimBillService::SetNoticeHandler(nullptr);
    return;
  }
  // Each registration gets a flag of its own. With a single flag reused for handlers A and then B,
  // setting it to true for B would also revive A's notices still waiting in the queue.
  auto live = std::make_shared<std::atomic<bool>>(true);
  FInterimNoticeLive = live;
  // Holding the handler through a shared pointer lets each posted notice copy a pointer instead of
  // the function with its captures, and keeps the handler alive until the last queued notice has
  // run.
  auto shared = std::make_shared<std::function<void(const TInterimBillNotice&, const std::string&)>>(
      std::move(handler));
  // The wrapper captures the flag and the handler but not this object, so a notice arriving on
  // another thread never touches the member, which is replaced without a lock.
  TInterimBillService::SetNoticeHandler([live, shared](const TInterimBillResult& result,
                                                       const std::string& requester) {
    // The result and the requester arrive by reference and the closure runs later, so it carries
    // its own copies of the two fields and of the name.
    TInterimBillNotice notice;
    notice.Printed = result.Printed;
    notice.TableName = result.TableName;
    UiDispatcher().Post([live, shared, notice, requester] {
      // The flag is read on delivery, not on posting: a notice posted while the handler was live
      // is still dropped if the handler is cleared before the UI thread gets to it.
      if (live->load()) (*shared)(notice, requester);
    });
  });
}

bool TShellServices::ServerLogin(const std::string& storeId, const std::string& loginId, const std::string& password,
                                 std::string& errorText) {
  // The service takes the error text third and the password last, which is not the order of this
  // method's own parameters.
  return TServerAuthService::Login(storeId, loginId, errorText, password);
}

void TShellServices::ServerLogout() { TServerAuthService::Logout(); }
void TShellServices::RefreshRuntimePolicyNow() { RuntimePolicy::RefreshNow(); }

// This build shows no delivery-channel sign-in badges in the header and
// offers no remote help (the side menu's entry only logs that).
std::vector<TChannelAuthBadgeRow> TShellServices::ListChannelAuthBadges() { return {}; }
bool TShellServices::IsHubServerRunning() { return TLocalHubHttpServer::IsRunning(); }
std::string TShellServices::SubPresenceStatusText() { return TLocalHubSubPresenceService::StatusText(); }
bool TShellServices::IsNoSubOnline() { return TLocalHubSubPresenceService::NoSubOnline(); }
int TShellServices::PendingDeviceCount() { return TMultiPosSettingsService::GetPendingDeviceCount(); }
int TShellServices::GuestPendingApprovalCount() { return TGuestQrOrderService::CountPendingApprovals(); }
int TShellServices::GuestOpenStaffCallCount() { return TGuestQrOrderService::CountOpenStaffCalls(); }
bool TShellServices::IsRemoteHelpSupported() { return false; }
void TShellServices::OpenRemoteHelp() { LogLine("Main.HandleSideMenuRemoteHelp: remote help is not available"); }

void TShellServices::ReclaimHeldSales(TRestartReclaimResult& result) { TSuspendedSaleService::RecoverAfterRestart(result); }

void TShellServices::ListPaymentAttemptIdsToCheck(std::vector<std::string>& ids) {
  TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(ids);
}

void TShellServices::ListRecoveryAttempts(std::vector<TRecoveryAttemptSummary>& summaries) {
  TPaymentRecoveryService::ListAttemptsNeedingRecovery(summaries);
}

// The service writes into a string passed by reference; if it writes nothing, the caller gets an
// empty text. BuildStartupNotice works the same way from bare attempt ids.
std::string TShellServices::BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries) {
  std::string text;
  TPaymentRecoveryService::BuildRecoveryNotice(summaries, text);
  return text;
}

std::string TShellServices::BuildStartupNotice(const std::vector<std::string>& ids) {
  std::string text;
  TPaymentRecoveryService::BuildStartupNotice(ids, text);
  return text;
}

bool TShellServices::ConfirmCardApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo) {
  return TPaymentRecoveryService::ConfirmApproval(summary, approvalNo);
}

bool TShellServices::MarkRecoveryChecked(const TRecoveryAttemptSummary& summary) {
  return TPaymentRecoveryService::MarkChecked(summary);
}

void TShellServices::ReportLaunch() { TPosLaunchTelemetryService::ReportLaunch(); }
void TShellServices::NoteCopurchaseStart() { varnel::NoteCopurchaseBatchStartup(); }
bool TShellServices::IsServerLoggedIn() { return TServerAuthService::IsLoggedIn(); }
void TShellServices::PushStoreCurrency() { TStoreContextService::TryPushCurrencyToServer(); }

int TShellServices::WaitForPendingPrintJobs(int timeoutMs) { return TPrintPoolService::WaitForPendingJobs(timeoutMs); }

int TShellServices::DiscardPendingPrintJobs() { return TPrintPoolService::DiscardPending(); }

void TShellServices::BeginHubStop() { TLocalHubHttpServer::BeginStop(); }

// Guest QR orders arrive through the web-order worker; stopping it stops both.
void TShellServices::ShutdownWebOrders() {
  TGuestQrOrderService::Shutdown();
  TWebOrderConsumerService::Shutdown();
}

void TShellServices::StopChannelReviewsAutoCollect() { TChannelReviewsAutoCollectService::Stop(); }

void TShellServices::StopChannelSalesAutoCollect() { TChannelSalesAutoCollectService::Stop(); }

// Sales and reviews collection start together here but are stopped by two separate methods, so
// closing has to call both.
void TShellServices::StartChannelAutoCollect() {
  TChannelSalesAutoCollectService::Start();
  TChannelReviewsAutoCollectService::Start();
}

void TShellServices::StartMultiPosCoordinator() { TMultiPosCoordinator::Start(); }
void TShellServices::StartDailyBackup() { TLocalBackupService::StartDailyBackup(); }

void TShellServices::RuntimePolicyTick() { RuntimePolicy::Tick(); }
// This interval and the web-order ones below are asked of the policy on each call and not kept
// here. A caller that stores one in a countdown sees a changed policy only when it asks again.
int TShellServices::UpdateCheckBaseIntervalSec() { return RuntimePolicy::GetUpdateCheckBaseIntervalSec(); }
int TShellServices::WebOrderPendingIntervalSec() { return RuntimePolicy::GetWebOrderPendingIntervalSec(); }
int TShellServices::WebOrderModeIntervalSec() { return RuntimePolicy::GetWebOrderModeIntervalSec(); }
int TShellServices::WebOrderSafetyPublishIntervalSec() {
  return RuntimePolicy::GetWebOrderSafetyPublishIntervalSec();
}

std::string TShellServices::ServerBaseUrl() { return TServerSessionService::GetServerBaseUrl(); }
std::string TShellServices::ServerStoreId() { return TServerSessionService::GetServerStoreId(); }
// The tag comes from the operator notice service, the same one ApplyUpdateCheckResult hands
// results to, whereas the address and store id come from the server session.
std::string TShellServices::UpdateCheckEtag() { return TOperatorNoticeService::GetUpdateCheckEtag(); }

// No completion handler is passed: the outcome has to be fetched later with TakeUpdateCheckResult.
bool TShellServices::StartUpdateCheck(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind,
                                      bool force, const std::string& etag, const std::string& terminalRole) {
  return TAppUpdateCheckService::Start(baseUrl, storeId, checkKind, force, etag, terminalRole);
}

// Fetching a result does not apply it; the caller passes it on to ApplyUpdateCheckResult itself.
bool TShellServices::TakeUpdateCheckResult(TAppUpdateCheckResult& result) {
  return TAppUpdateCheckService::TakeResult(result);
}

void TShellServices::ApplyUpdateCheckResult(const TAppUpdateCheckResult& result) {
  TOperatorNoticeService::ApplyCheckResult(result);
}

// Works like the check: no completion handler, the outcome is fetched with
// TakeUpdateDownloadResult, and running the installer is a separate call.
bool TShellServices::StartUpdateDownload(const TAppUpdateCheckResult& release) {
  return TAppUpdateDownloadService::Start(release);
}
bool TShellServices::TakeUpdateDownloadResult(TAppUpdateDownloadResult& result) {
  return TAppUpdateDownloadService::TakeResult(result);
}
bool TShellServices::LaunchUpdateInstaller(const std::string& installerPath) {
  return TAppUpdateDownloadService::LaunchInstaller(installerPath);
}
void TShellServices::SavePendingUpdateNotes(const std::string& version, const std::string& notes) {
  TAppUpdateNotesService::SavePendingNotes(version, notes);
}
void TShellServices::ClearPendingUpdateNotes() { TAppUpdateNotesService::ClearPendingNotes(); }
bool TShellServices::TakePendingUpdateNotes(std::string& version, std::string& notes) {
  return TAppUpdateNotesService::TakePendingNotes(version, notes);
}
bool TShellServices::GetCurrentOperatorNotice(TOperatorNotice& notice) {
  return TOperatorNoticeService::GetCurrentNotice(notice);
}
void TShellServices::DismissOperatorNotice(const TOperatorNotice& notice) { TOperatorNoticeService::Dismiss(notice); }
void TShellServices::SnoozeOperatorNotice(const TOperatorNotice& notice) { TOperatorNoticeService::Snooze(notice); }
void TShellServices::AcknowledgeOperatorNotice(const TOperatorNotice& notice) {
  TOperatorNoticeService::Acknowledge(notice);
}

bool TShellServices::ConsumeSalesDataChanged() { return TSalesSyncSignal::ConsumeSalesDataChanged(); }
bool TShellServices::IsSalesSyncRunning() { return TSalesSyncService::IsRunning(); }
void TShellServices::StartSalesSync(std::function<void()> onDone, int maxCount) {
  TSalesSyncService::Start(std::move(onDone), maxCount);
}
void TShellServices::DrainDiagIncidents(int limit, bool force) { TDiagIncidentUploadService::Drain(limit, force); }

bool TShellServices::IsChannelSalesUploadRunning() { return TChannelSalesUploadService::IsRunning(); }
bool TShellServices::ChannelSalesHaveMoreThanOneBatch() { return TChannelSalesUploadService::HasMoreThanOneBatch(); }
void TShellServices::StartChannelSalesUpload(std::function<void()> onDone, int batchSize) {
  TChannelSalesUploadService::StartUpload(std::move(onDone), batchSize);
}
bool TShellServices::IsChannelReviewUploadRunning() { return TChannelReviewUploadService::IsRunning(); }
bool TShellServices::ChannelReviewsHaveMoreThanOneBatch() {
  return TChannelReviewUploadService::HasMoreThanOneBatch();
}
void TShellServices::StartChannelReviewUpload(std::function<void()> onDone, int batchSize) {
  TChannelReviewUploadService::StartUpload(std::move(onDone), batchSize);
}
void TShellServices::StartReviewReplyTick() { TChannelReviewReplyService::StartTick(); }

bool TShellServices::IsCatalogPushDue() { return TMenuCatalogSyncService::IsPushDue(); }
bool TShellServices::IsCatalogSyncRunning() { return TMenuCatalogSyncService::IsRunning(); }

// Translates the service's thread pointer into plain flags, so the window needs no knowledge of
// the thread class. A null sender gives FromRun false and RemoteMerged false; a real sender whose
// pull was applied gives true and true.
void TShellServices::StartCatalogSync(std::function<void(const TCatalogSyncDone&)> onDone) {
  TMenuCatalogSyncService::Start([onDone = std::move(onDone)](TMenuCatalogSyncThread* sender) {
    // The service is always given a non-empty wrapper, so an empty handler from the caller has to
    // be caught here; calling it would throw.
    if (!onDone) return;
    TCatalogSyncDone done;
    done.FromRun = sender != nullptr;
    // The question is put to the service class and not to the sender. Testing the sender first
    // keeps a callback without a run from reporting a merge that is not its own.
    done.RemoteMerged = sender && TMenuCatalogSyncService::WasPullApplied();
    onDone(done);
  });
}

// Any role other than Sub answers false.
bool TShellServices::IsSubTerminal() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }
bool TShellServices::IsHubCatalogTakeRunning() { return TSubMenuCatalogTake::IsRunning(); }
// The request is taken by asking, so a caller that gets true has to act on it or remember it; the
// next call will not repeat it.
bool TShellServices::HubCatalogTakeAsked() { return TMultiPosCoordinator::TakeCatalogAsked(); }
// Reduces the outcome to one bool: Taken gives true, Failed or anything else gives false. The
// caller therefore cannot tell a failure from a take that changed nothing.
void TShellServices::StartHubCatalogTake(std::function<void(bool changed)> onDone) {
  TSubMenuCatalogTake::Start(false, [onDone = std::move(onDone)](const TSubCatalogTakeResult& r) {
    // The log line is the one trace of a failure on this path, since the handler below receives
    // only false.
    if (r.Outcome == TSubCatalogTakeResult::TOutcome::Failed) LogLine("Main: hub catalog not taken: " + r.Error);
    if (onDone) onDone(r.Outcome == TSubCatalogTakeResult::TOutcome::Taken);
  });
}

void TShellServices::SyncCouponsNow(std::function<void()> onDone) { TCouponSyncService::SyncNow(std::move(onDone)); }
bool TShellServices::IsRemainingQtySyncRunning() { return TMenuRemainingQtySyncService::IsRunning(); }
void TShellServices::StartRemainingQtySync(std::function<void()> onDone) {
  TMenuRemainingQtySyncService::Start(std::move(onDone));
}
int TShellServices::RemainingQtyLastAppliedCount() { return TMenuRemainingQtySyncService::GetLastAppliedCount(); }

bool TShellServices::IsSalesRestoreRunning() { return TSalesRestoreSyncService::IsRunning(); }
bool TShellServices::SalesRestoreNeeded() { return TSalesRestoreSyncService::HasPendingRestore(); }
// No completion handler is passed, unlike the sales and catalog starts, so the window learns of
// the end by asking IsSalesRestoreRunning.
void TShellServices::StartSalesRestore() { TSalesRestoreSyncService::Start(nullptr); }
// The namespace qualifier is needed: inside the class the bare name finds this method first, and
// it would call itself without end. The same holds for StartCopurchaseBatchIfDue and the three
// WebOrderRealtime methods below.
bool TShellServices::IsCopurchaseBatchRunning() { return varnel::IsCopurchaseBatchRunning(); }
void TShellServices::StartCopurchaseBatchIfDue() { varnel::StartCopurchaseBatchIfDue(); }

bool TShellServices::IsWebOrderConsumerEnabled() { return TWebOrderConsumerService::IsConsumerEnabled(); }
void TShellServices::TryRecoverWebOrderMainToken() { TWebOrderConsumerService::TryRecoverMainTokenAsync(); }
void TShellServices::WebOrderRealtimeTick() { varnel::WebOrderRealtimeTick(); }
bool TShellServices::WebOrderRealtimeTakeWakeRequest() { return varnel::WebOrderRealtimeTakeWakeRequest(); }
int TShellServices::WebOrderRealtimePollIntervalSeconds() { return varnel::WebOrderRealtimePollIntervalSeconds(); }
// The requests are the tick worker's first users: it is installed with them.
void TShellServices::RequestWebOrderPoll() {
  // The install call runs before every request, not just the first, and so does the one in the two
  // methods below. Whichever request comes first finds the worker in place, and a new kind of
  // request needs the same line ahead of it.
  InstallWebOrderTickWorker();
  TWebOrderConsumerService::RequestPoll();
}
void TShellServices::RequestWebOrderModeRefresh() {
  InstallWebOrderTickWorker();
  TWebOrderConsumerService::RequestModeRefresh();
}
void TShellServices::RequestWebOrderPublishIfDirty() {
  InstallWebOrderTickWorker();
  TWebOrderConsumerService::RequestPublishIfDirty();
}
void TShellServices::MarkWebOrderSnapshotDirty() { TWebOrderSnapshotDirty::MarkDirty(); }
bool TShellServices::IsWebOrderSnapshotDirty() { return TWebOrderSnapshotDirty::IsDirty(); }

}  // namespace varnel
