/*
 * Answers the main window's service calls from public fields that a test fills in, without
 * starting background work. Note, used mainly for commands, raises if the name is in Raise and
 * otherwise adds to Calls; Ask, AskInt and Check serve questions, which can raise but leave no
 * record. Start methods store the completion handler and finish nothing themselves, so the running
 * flags change only when the test sets them. Sign-in, sign-out and the print failure count are
 * different: they use the program's own code and so need the environment that code needs.
 */
#pragma once
// The main window's services for tests: every call is recorded by name (with
// its arguments where they matter), every answer is scripted, any call can
// be made to raise, and the completion handlers the window hands over are
// kept so that a test can finish a "run" when it likes.
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backoffice/ServerAuthService.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "printing/PrintFailureRepository.h"
#include "shell/ShellServices.h"

namespace varnel::test {

// The members are plain and copyable, so assigning a fresh TFakeShellServices() resets calls,
// answers, raises and kept handlers in one step.
class TFakeShellServices final : public IShellServices {
 public:
  // ---- what was asked ----
  std::vector<std::string> Calls;
  // Matches the bare name or the name followed by an opening parenthesis. Count("StartSalesSync")
  // therefore counts "StartSalesSync(20)", Count("StartSalesSync(20)") counts only that argument,
  // and a name that merely begins alike is not counted.
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& c : Calls) n += c == name || StartsWith(c, name + "(") ? 1 : 0;
    return n;
  }
  // Forgets the calls only; scripted answers, Raise and the kept handlers stay as they were.
  void Clear() { Calls.clear(); }
  // Calls whose name is in this set raise std::runtime_error("<name> failed").
  std::set<std::string> Raise;

  // ---- scripted answers ----
  bool LoggedIn = false;
  // All in seconds; 21600 is six hours.
  int UpdateBaseSec = 21600, PendingSec = 1, ModeSec = 30, SafetySec = 60, RealtimePollSec = 1;
  bool UpdateCheckStarts = true;
  // A result is handed over once: TakeUpdateCheckResult clears the flag, so a test sets it again
  // for a second result.
  bool HasUpdateResult = false;
  TAppUpdateCheckResult UpdateResult;
  // Cleared by the first ConsumeSalesDataChanged, so one true stands for one change.
  bool SalesDataChanged = false;
  bool SalesSyncRunning = false;
  bool ChannelSalesRunning = false, ChannelSalesMore = false;
  bool ChannelReviewsRunning = false, ChannelReviewsMore = false;
  bool CatalogPushDue = false, CatalogRunning = false;
  bool SubTerminal = false, HubCatalogRunning = false;
  bool HubCatalogAsked = false;  // told once, then false again
  bool RemainingQtyRunning = false;
  int RemainingQtyApplied = 0;
  bool RestoreRunning = false, RestoreNeeded = false;
  bool CopurchaseRunning = false;
  bool ConsumerEnabled = false, WakeRequest = false, SnapshotDirty = false;
  // Header status.
  std::vector<TChannelAuthBadgeRow> ChannelBadges;
  bool HubRunning = false, NoSubOnline = true;
  std::string SubStatusText;
  int PendingDevices = 0, GuestApprovals = 0, GuestCalls = 0;
  bool RemoteHelpSupported = false;
  // Payment recovery and held sales. A resolved attempt leaves both lists.
  TRestartReclaimResult Reclaim = [] {
    // Built by a lambda because only Success differs from the default result. With it, a window
    // that reclaims at its start sees a success unless the test says otherwise.
    TRestartReclaimResult r;
    r.Success = true;
    return r;
  }();
  std::vector<std::string> CheckIds;
  // Kept apart from CheckIds: a test that wants an attempt in both lists puts it in both, while
  // Resolve takes it out of both.
  std::vector<TRecoveryAttemptSummary> Recovery;
  // With false, the matching call is still recorded but the attempt stays in the lists.
  bool ConfirmAnswer = true, MarkAnswer = true;
  std::string LastApprovalNo;

  // ---- handed over ----
  std::function<void()> HubTablesChanged;
  std::function<void(const std::string&, const std::string&)> HubKitchenPrintFailed;
  std::function<void()> AvatarReady;
  TPrintFailureHandler PrintFailure;
  std::function<void(const TInterimBillNotice&, const std::string&)> InterimBillPrinted;
  // Each start replaces the handler of the one before. Nothing clears it after use, so a test can
  // call it more than once, or after its receiver is gone to prove that it does nothing.
  std::function<void()> SalesSyncDone;
  std::function<void()> ChannelSalesDone;
  std::function<void()> ChannelReviewsDone;
  std::function<void(const TCatalogSyncDone&)> CatalogDone;
  std::function<void(bool changed)> HubCatalogDone;
  std::function<void()> RemainingQtyDone;
  std::string LastUpdateCheck;  // "base|store|kind|force|etag|role"

  void SetOnHubTablesChanged(std::function<void()> handler) override {
    // An empty handler is recorded as "clear". As Note comes first, a scripted raise leaves the
    // handler held before in place.
    Note("SetOnHubTablesChanged", handler ? "set" : "clear");
    HubTablesChanged = std::move(handler);
  }
  void SetOnHubKitchenPrintFailed(std::function<void(const std::string&, const std::string&)> handler) override {
    Note("SetOnHubKitchenPrintFailed", handler ? "set" : "clear");
    HubKitchenPrintFailed = std::move(handler);
  }
  void SetOnAvatarReady(std::function<void()> handler) override {
    Note("SetOnAvatarReady", handler ? "set" : "clear");
    AvatarReady = std::move(handler);
  }
  void ApplyPrinterStatusCheckSetting() override { Note("ApplyPrinterStatusCheckSetting"); }
  void SetPrintFailureHandler(TPrintFailureHandler handler) override {
    Note("SetPrintFailureHandler", handler ? "set" : "clear");
    PrintFailure = std::move(handler);
  }
  void DrainPrintFailures() override { Note("DrainPrintFailures"); }
  void RecoverUnprintedPrintJobs() override { Note("RecoverUnprintedPrintJobs"); }
  // The real count of the test's database, so that the list the badge opens shows what it counted.
  int CountOpenPrintFailures() override { return dmDatabase ? TPrintFailureRepository::CountFailed() : 0; }
  void SetOnInterimBillPrinted(std::function<void(const TInterimBillNotice&, const std::string&)> handler) override {
    Note("SetOnInterimBillPrinted", handler ? "set" : "clear");
    InterimBillPrinted = std::move(handler);
  }

  // Sign-in goes to the real service, so that tests sign in on the back-office double.
  bool ServerLogin(const std::string& storeId, const std::string& loginId, const std::string& password,
                   std::string& errorText) override {
    // Only the store id goes into Calls; the login id and password are left out of the record.
    Note("ServerLogin", storeId);
    // The real service takes the error text third and the password last, unlike this method.
    return TServerAuthService::Login(storeId, loginId, errorText, password);
  }
  // Both the scripted flag and the real session are ended, because IsServerLoggedIn answers true
  // if either of them is on.
  void ServerLogout() override {
    Note("ServerLogout");
    LoggedIn = false;
    TServerAuthService::Logout();
  }
  void RefreshRuntimePolicyNow() override { Note("RefreshRuntimePolicyNow"); }

  std::vector<TChannelAuthBadgeRow> ListChannelAuthBadges() override {
    Note("ListChannelAuthBadges");
    return ChannelBadges;
  }
  bool IsHubServerRunning() override { return Ask("IsHubServerRunning", HubRunning); }
  std::string SubPresenceStatusText() override {
    Check("SubPresenceStatusText");
    return SubStatusText;
  }
  bool IsNoSubOnline() override { return Ask("IsNoSubOnline", NoSubOnline); }
  int PendingDeviceCount() override { return AskInt("PendingDeviceCount", PendingDevices); }
  int GuestPendingApprovalCount() override { return AskInt("GuestPendingApprovalCount", GuestApprovals); }
  int GuestOpenStaffCallCount() override { return AskInt("GuestOpenStaffCallCount", GuestCalls); }
  bool IsRemoteHelpSupported() override { return Ask("IsRemoteHelpSupported", RemoteHelpSupported); }
  void OpenRemoteHelp() override { Note("OpenRemoteHelp"); }

  // The scripted result is copied, so a second reclaim gets the same answer.
  void ReclaimHeldSales(TRestartReclaimResult& result) override {
    Note("ReclaimHeldSales");
    result = Reclaim;
  }
  void ListPaymentAttemptIdsToCheck(std::vector<std::string>& ids) override {
    Check("ListPaymentAttemptIdsToCheck");
    ids = CheckIds;
  }
  void ListRecoveryAttempts(std::vector<TRecoveryAttemptSummary>& summaries) override {
    Check("ListRecoveryAttempts");
    summaries = Recovery;
  }
  // Gives a predictable text: attempts p1 and p2 make "Notice: p1 p2", and an empty list makes
  // "Notice:". It is neither recorded nor able to raise by script.
  std::string BuildRecoveryNotice(const std::vector<TRecoveryAttemptSummary>& summaries) override {
    std::string text = "Notice:";
    for (const auto& s : summaries) text += " " + s.PaymentAttemptId;
    return text;
  }
  // The ids decide only whether there is a notice and which count is recorded. The text itself
  // lists Recovery, so ids without any recovery attempt give "Notice:" and the hint.
  std::string BuildStartupNotice(const std::vector<std::string>& ids) override {
    Note("BuildStartupNotice", std::to_string(ids.size()));
    return ids.empty() ? std::string() : BuildRecoveryNotice(Recovery) + "\r\n\r\nHint";
  }
  bool ConfirmCardApproval(const TRecoveryAttemptSummary& summary, const std::string& approvalNo) override {
    Note("ConfirmCardApproval", summary.PaymentAttemptId + "," + approvalNo);
    // Kept even when the answer is false, so a test can check what was typed in a refused
    // approval.
    LastApprovalNo = approvalNo;
    if (ConfirmAnswer) Resolve(summary.PaymentAttemptId);
    return ConfirmAnswer;
  }
  bool MarkRecoveryChecked(const TRecoveryAttemptSummary& summary) override {
    Note("MarkRecoveryChecked", summary.PaymentAttemptId);
    if (MarkAnswer) Resolve(summary.PaymentAttemptId);
    return MarkAnswer;
  }
  // The attempt was handled (here or elsewhere).
  void Resolve(const std::string& attemptId) {
    // Both lists are filtered, so the attempt is gone from the ids to check as well as from the
    // summaries. An unknown id changes nothing.
    std::erase_if(Recovery, [&](const TRecoveryAttemptSummary& s) { return s.PaymentAttemptId == attemptId; });
    std::erase(CheckIds, attemptId);
  }

  void ReportLaunch() override { Note("ReportLaunch"); }
  void NoteCopurchaseStart() override { Note("NoteCopurchaseStart"); }
  // A test can sign in by setting LoggedIn or through the real service; either one is enough.
  bool IsServerLoggedIn() override { return Ask("IsServerLoggedIn", LoggedIn || TServerAuthService::IsLoggedIn()); }
  void PushStoreCurrency() override { Note("PushStoreCurrency"); }
  void StartChannelAutoCollect() override { Note("StartChannelAutoCollect"); }
  void StartMultiPosCoordinator() override { Note("StartMultiPosCoordinator"); }
  void StartDailyBackup() override { Note("StartDailyBackup"); }

  // Closing: the print jobs still pending after the wait.
  int PendingPrintJobs = 0;
  // Returns at once; the timeout is recorded and not waited for.
  int WaitForPendingPrintJobs(int timeoutMs) override {
    Note("WaitForPendingPrintJobs", std::to_string(timeoutMs));
    return PendingPrintJobs;
  }
  // Returns how many jobs were dropped and leaves none: with 3 pending, the first call gives 3 and
  // the next gives 0.
  int DiscardPendingPrintJobs() override {
    Note("DiscardPendingPrintJobs");
    const int n = PendingPrintJobs;
    PendingPrintJobs = 0;
    return n;
  }
  void BeginHubStop() override { Note("BeginHubStop"); }
  void ShutdownWebOrders() override { Note("ShutdownWebOrders"); }
  void StopChannelReviewsAutoCollect() override { Note("StopChannelReviewsAutoCollect"); }
  void StopChannelSalesAutoCollect() override { Note("StopChannelSalesAutoCollect"); }

  void RuntimePolicyTick() override { Note("RuntimePolicyTick"); }
  int UpdateCheckBaseIntervalSec() override { return AskInt("UpdateCheckBaseIntervalSec", UpdateBaseSec); }
  int WebOrderPendingIntervalSec() override { return AskInt("WebOrderPendingIntervalSec", PendingSec); }
  int WebOrderModeIntervalSec() override { return AskInt("WebOrderModeIntervalSec", ModeSec); }
  int WebOrderSafetyPublishIntervalSec() override { return AskInt("WebOrderSafetyPublishIntervalSec", SafetySec); }

  std::string ServerBaseUrl() override { return "https://api.example.test"; }
  std::string ServerStoreId() override { return "store-7"; }
  std::string UpdateCheckEtag() override { return "W/\"e1\""; }
  bool StartUpdateCheck(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind, bool force,
                        const std::string& etag, const std::string& terminalRole) override {
    // Written before Note, so the arguments can be read even when the start is scripted to raise.
    // The kind and the force flag become numbers in the joined text.
    LastUpdateCheck = baseUrl + "|" + storeId + "|" + std::to_string(checkKind) + "|" + (force ? "1" : "0") + "|" +
                      etag + "|" + terminalRole;
    Note("StartUpdateCheck", std::to_string(checkKind));
    return UpdateCheckStarts;
  }
  // Asked again and again, so an empty answer leaves no record; only a result handed over is added
  // to Calls. Without a result the caller's object is not touched.
  bool TakeUpdateCheckResult(TAppUpdateCheckResult& result) override {
    Check("TakeUpdateCheckResult");
    if (!HasUpdateResult) return false;
    HasUpdateResult = false;
    result = UpdateResult;
    // Added directly because Check already ran at the top and Note would only repeat it.
    Calls.push_back("TakeUpdateCheckResult");
    return true;
  }
  void ApplyUpdateCheckResult(const TAppUpdateCheckResult& result) override {
    Note("ApplyUpdateCheckResult", result.Version);
  }

  // Downloads: a start is taken unless refused; the test hands results over.
  bool DownloadStarts = true;
  bool HasDownloadResult = false;
  TAppUpdateDownloadResult DownloadResult;
  bool InstallerLaunches = false;
  std::string PendingNotesVersion, PendingNotes;
  std::vector<TOperatorNotice> Notices;  // the first is current

  bool StartUpdateDownload(const TAppUpdateCheckResult& release) override {
    Note("StartUpdateDownload", release.ReleaseId);
    return DownloadStarts;
  }
  // Handed over once like the update check, but without any entry in Calls.
  bool TakeUpdateDownloadResult(TAppUpdateDownloadResult& result) override {
    Check("TakeUpdateDownloadResult");
    if (!HasDownloadResult) return false;
    HasDownloadResult = false;
    result = DownloadResult;
    return true;
  }
  // Nothing is launched: the path is recorded and the scripted answer, false by default, is
  // returned.
  bool LaunchUpdateInstaller(const std::string& installerPath) override {
    Note("LaunchUpdateInstaller", installerPath);
    return InstallerLaunches;
  }
  void SavePendingUpdateNotes(const std::string& version, const std::string& notes) override {
    Note("SavePendingUpdateNotes", version);
    PendingNotesVersion = version;
    PendingNotes = notes;
  }
  void ClearPendingUpdateNotes() override {
    Note("ClearPendingUpdateNotes");
    PendingNotesVersion.clear();
    PendingNotes.clear();
  }
  // Reads and clears together, so the notes can be shown once; a second take finds both texts
  // empty.
  bool TakePendingUpdateNotes(std::string& version, std::string& notes) override {
    Note("TakePendingUpdateNotes");
    version = PendingNotesVersion;
    notes = PendingNotes;
    PendingNotesVersion.clear();
    PendingNotes.clear();
    // Both parts are needed. A version saved without notes answers false, yet it has been copied
    // out and cleared by then.
    return !version.empty() && !notes.empty();
  }
  // The first notice stays current however often it is asked for; only an answer through Settle
  // brings up the next.
  bool GetCurrentOperatorNotice(TOperatorNotice& notice) override {
    Check("GetCurrentOperatorNotice");
    if (Notices.empty()) return false;
    notice = Notices.front();
    return true;
  }
  // Dismiss, snooze and acknowledge have the same effect on the list and differ only in the
  // recorded name.
  void DismissOperatorNotice(const TOperatorNotice& notice) override { Settle("DismissOperatorNotice", notice); }
  void SnoozeOperatorNotice(const TOperatorNotice& notice) override { Settle("SnoozeOperatorNotice", notice); }
  void AcknowledgeOperatorNotice(const TOperatorNotice& notice) override {
    Settle("AcknowledgeOperatorNotice", notice);
  }

  bool ConsumeSalesDataChanged() override {
    Check("ConsumeSalesDataChanged");
    const bool v = SalesDataChanged;
    SalesDataChanged = false;
    return v;
  }
  bool IsSalesSyncRunning() override { return Ask("IsSalesSyncRunning", SalesSyncRunning); }
  // The handler is kept and not called, and SalesSyncRunning is left alone. A test that wants a
  // run in progress sets that flag itself and later calls SalesSyncDone.
  void StartSalesSync(std::function<void()> onDone, int maxCount) override {
    Note("StartSalesSync", std::to_string(maxCount));
    SalesSyncDone = std::move(onDone);
  }
  void DrainDiagIncidents(int limit, bool force) override {
    // Force shows in the record: a limit of 3 reads (3) without it and (3,force) with it.
    Note("DrainDiagIncidents", std::to_string(limit) + (force ? ",force" : ""));
  }

  bool IsChannelSalesUploadRunning() override { return Ask("IsChannelSalesUploadRunning", ChannelSalesRunning); }
  bool ChannelSalesHaveMoreThanOneBatch() override { return Ask("ChannelSalesHaveMoreThanOneBatch", ChannelSalesMore); }
  void StartChannelSalesUpload(std::function<void()> onDone, int batchSize) override {
    Note("StartChannelSalesUpload", std::to_string(batchSize));
    ChannelSalesDone = std::move(onDone);
  }
  bool IsChannelReviewUploadRunning() override { return Ask("IsChannelReviewUploadRunning", ChannelReviewsRunning); }
  bool ChannelReviewsHaveMoreThanOneBatch() override {
    return Ask("ChannelReviewsHaveMoreThanOneBatch", ChannelReviewsMore);
  }
  void StartChannelReviewUpload(std::function<void()> onDone, int batchSize) override {
    Note("StartChannelReviewUpload", std::to_string(batchSize));
    ChannelReviewsDone = std::move(onDone);
  }
  void StartReviewReplyTick() override { Note("StartReviewReplyTick"); }

  bool IsCatalogPushDue() override { return Ask("IsCatalogPushDue", CatalogPushDue); }
  bool IsCatalogSyncRunning() override { return Ask("IsCatalogSyncRunning", CatalogRunning); }
  void StartCatalogSync(std::function<void(const TCatalogSyncDone&)> onDone) override {
    Note("StartCatalogSync");
    CatalogDone = std::move(onDone);
  }
  bool IsSubTerminal() override { return Ask("IsSubTerminal", SubTerminal); }
  bool IsHubCatalogTakeRunning() override { return Ask("IsHubCatalogTakeRunning", HubCatalogRunning); }
  // std::exchange runs before Ask is entered, so the request is used up even when this call is
  // scripted to raise.
  bool HubCatalogTakeAsked() override { return Ask("HubCatalogTakeAsked", std::exchange(HubCatalogAsked, false)); }
  void StartHubCatalogTake(std::function<void(bool changed)> onDone) override {
    Note("StartHubCatalogTake");
    HubCatalogDone = std::move(onDone);
  }
  // Finishes inside the call, unlike the Start methods, so there is no handler for a test to call
  // later. An empty onDone is skipped.
  void SyncCouponsNow(std::function<void()> onDone) override {
    Note("SyncCouponsNow");
    if (onDone) onDone();
  }
  bool IsRemainingQtySyncRunning() override { return Ask("IsRemainingQtySyncRunning", RemainingQtyRunning); }
  void StartRemainingQtySync(std::function<void()> onDone) override {
    Note("StartRemainingQtySync");
    RemainingQtyDone = std::move(onDone);
  }
  int RemainingQtyLastAppliedCount() override { return AskInt("RemainingQtyLastAppliedCount", RemainingQtyApplied); }

  bool IsSalesRestoreRunning() override { return Ask("IsSalesRestoreRunning", RestoreRunning); }
  bool SalesRestoreNeeded() override { return Ask("SalesRestoreNeeded", RestoreNeeded); }
  void StartSalesRestore() override { Note("StartSalesRestore"); }
  bool IsCopurchaseBatchRunning() override { return Ask("IsCopurchaseBatchRunning", CopurchaseRunning); }
  void StartCopurchaseBatchIfDue() override { Note("StartCopurchaseBatchIfDue"); }

  bool IsWebOrderConsumerEnabled() override { return Ask("IsWebOrderConsumerEnabled", ConsumerEnabled); }
  void TryRecoverWebOrderMainToken() override { Note("TryRecoverWebOrderMainToken"); }
  void WebOrderRealtimeTick() override { Note("WebOrderRealtimeTick"); }
  // A wake is taken once, so one true leads to one extra poll.
  bool WebOrderRealtimeTakeWakeRequest() override {
    Check("WebOrderRealtimeTakeWakeRequest");
    const bool v = WakeRequest;
    WakeRequest = false;
    return v;
  }
  int WebOrderRealtimePollIntervalSeconds() override {
    return AskInt("WebOrderRealtimePollIntervalSeconds", RealtimePollSec);
  }
  void RequestWebOrderPoll() override { Note("RequestWebOrderPoll"); }
  void RequestWebOrderModeRefresh() override { Note("RequestWebOrderModeRefresh"); }
  void RequestWebOrderPublishIfDirty() override { Note("RequestWebOrderPublishIfDirty"); }
  void MarkWebOrderSnapshotDirty() override { Note("MarkWebOrderSnapshotDirty"); }
  bool IsWebOrderSnapshotDirty() override { return Ask("IsWebOrderSnapshotDirty", SnapshotDirty); }

 private:
  // The answered notice leaves the list.
  void Settle(const std::string& name, const TOperatorNotice& notice) {
    // Recorded with the id even if the notice is not the current one.
    Note(name, notice.Id);
    // Only the front of the list can be answered away; answering another notice, or any notice on
    // an empty list, removes nothing. The empty test must come first, as front() on an empty
    // vector is undefined.
    if (!Notices.empty() && Notices.front().Id == notice.Id) Notices.erase(Notices.begin());
  }
  // Compares the bare name: put "StartSalesSync" in Raise, not "StartSalesSync(20)".
  void Check(const std::string& name) {
    if (Raise.count(name)) throw std::runtime_error(name + " failed");
  }
  // Starts and requests are recorded; questions are not (they are asked every second).
  void Note(const std::string& name, const std::string& args = std::string()) {
    // Raising comes before recording, so a call that failed is not in Calls and Count gives 0 for
    // it.
    Check(name);
    // Empty arguments leave the parentheses off, so a bare name in Calls can also mean an empty
    // argument.
    Calls.push_back(args.empty() ? name : name + "(" + args + ")");
  }
  // The answer is worked out by the caller before Check runs; a raise only keeps it from being
  // returned.
  bool Ask(const std::string& name, bool answer) {
    Check(name);
    return answer;
  }
  int AskInt(const std::string& name, int answer) {
    Check(name);
    return answer;
  }
};

}  // namespace varnel::test
