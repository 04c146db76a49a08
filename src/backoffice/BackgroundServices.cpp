#include "backoffice/BackgroundServices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

using TStop = TWorkerSlot::TStopResult;

void StopOrLog(TWorkerSlot& slot, int timeoutMs, int sleepMs, const char* abandonLine) {
  if (slot.Stop(timeoutMs, sleepMs) == TStop::Abandoned) LogLine(abandonLine);
}

std::mutex g_aiLock;
bool g_aiStarted = false;
TWorkerBody g_aiBody;
TWorkerSlot g_aiRefresh, g_updateCheck, g_updateDownload;
std::atomic<bool> g_remainingQtyRunActive{false};
std::mutex g_catalogChangeLock;
bool g_catalogChanged = false;
std::string g_catalogChangedAt;

}  // namespace

void TAiPolicyService::SetRefreshBodyForTests(TWorkerBody body) {
  std::lock_guard<std::mutex> g(g_aiLock);
  g_aiBody = std::move(body);
}

void TAiPolicyService::StartRefresh() {
  std::lock_guard<std::mutex> g(g_aiLock);
  if (g_aiStarted) return;
  g_aiStarted = true;
  // What the refresh will need, read on this (the UI) thread.
  const std::string etag = TServerSessionService::GetAppSetting("ai_policy_etag");
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  TWorkerBody body = g_aiBody ? g_aiBody : TWorkerBody([etag, baseUrl](const TWorkerToken&) {});
  g_aiRefresh.Start(std::move(body));
}

bool TAiPolicyService::Started() {
  std::lock_guard<std::mutex> g(g_aiLock);
  return g_aiStarted;
}

void TAiPolicyService::Shutdown() {
  StopOrLog(g_aiRefresh, 1000, 50, "AiPolicyService: shutdown wait timed out, abandoning thread");
  std::lock_guard<std::mutex> g(g_aiLock);
  g_aiStarted = false;
}

void TAppUpdateCheckService::Start(TWorkerBody body) { g_updateCheck.Start(std::move(body)); }
void TAppUpdateCheckService::Shutdown() {
  StopOrLog(g_updateCheck, 1000, 50, "AppUpdateCheck: shutdown wait timed out, abandoning update check thread");
}

bool TAppUpdateCheckService::Start(const std::string&, const std::string&, uint8_t, bool, const std::string&,
                                   const std::string&) {
  return true;
}

bool TAppUpdateCheckService::TakeResult(TAppUpdateCheckResult&) { return false; }

std::string TOperatorNoticeService::GetUpdateCheckEtag() {
  return TrimText(TServerSessionService::GetAppSetting("pos_update_check_etag"));
}

void TOperatorNoticeService::ApplyCheckResult(const TAppUpdateCheckResult&) {}

namespace {

struct TNoticeState {
  int32_t Revision = 0;
  std::string Status;      // "dismissed", "acked" or "snoozed"
  uint64_t SnoozeUntil = 0;  // tick, ms
};

struct TNotices {
  std::mutex Lock;
  std::vector<TOperatorNotice> List;
  std::map<std::string, TNoticeState> States;  // by lower-case id
  std::set<std::string> SessionKeys;           // lower-case "id#revision"
};

TNotices& Notices() {
  static TNotices n;
  return n;
}

std::string NoticeKey(const TOperatorNotice& n) { return LowerAscii(n.Id) + "#" + std::to_string(n.Revision); }

bool IsHidden(TNotices& s, const TOperatorNotice& n) {
  if (s.SessionKeys.count(NoticeKey(n))) return true;
  const auto it = s.States.find(LowerAscii(n.Id));
  if (it == s.States.end() || it->second.Revision < n.Revision) return false;
  if (it->second.Status == "dismissed" || it->second.Status == "acked") return true;
  return it->second.Status == "snoozed" && GetTickCount64() < it->second.SnoozeUntil;
}

void SetState(const TOperatorNotice& n, const std::string& status, uint64_t snoozeUntil) {
  TNotices& s = Notices();
  std::lock_guard<std::mutex> g(s.Lock);
  s.States[LowerAscii(n.Id)] = {n.Revision, status, snoozeUntil};
}

}  // namespace

bool TOperatorNoticeService::GetCurrentNotice(TOperatorNotice& notice) {
  TNotices& s = Notices();
  std::lock_guard<std::mutex> g(s.Lock);
  const TOperatorNotice* best = nullptr;
  for (const auto& n : s.List) {
    if (n.Presentation == 0 || IsHidden(s, n)) continue;
    if (!best || n.Priority > best->Priority || (n.Priority == best->Priority && n.Id < best->Id)) best = &n;
  }
  if (!best) return false;
  notice = *best;
  return true;
}

void TOperatorNoticeService::Dismiss(const TOperatorNotice& notice) {
  if (notice.DismissMode == 2) {
    TNotices& s = Notices();
    std::lock_guard<std::mutex> g(s.Lock);
    s.SessionKeys.insert(NoticeKey(notice));
    return;
  }
  SetState(notice, "dismissed", 0);
}

void TOperatorNoticeService::Snooze(const TOperatorNotice& notice) {
  const int64_t secs = std::clamp<int64_t>(notice.SnoozeSecs, 60, 86400);
  SetState(notice, "snoozed", GetTickCount64() + static_cast<uint64_t>(secs) * 1000);
}

void TOperatorNoticeService::Acknowledge(const TOperatorNotice& notice) { SetState(notice, "acked", 0); }

void TOperatorNoticeService::SetNotices(const std::vector<TOperatorNotice>& notices) {
  TNotices& s = Notices();
  std::lock_guard<std::mutex> g(s.Lock);
  s.List = notices;
}

void TOperatorNoticeService::ResetForTests() {
  TNotices& s = Notices();
  std::lock_guard<std::mutex> g(s.Lock);
  s.List.clear();
  s.States.clear();
  s.SessionKeys.clear();
}

namespace {

std::mutex g_downloadLock;
bool g_downloadResultWaits = false;
TAppUpdateDownloadResult g_downloadResult;

constexpr const char* kNotesVersionKey = "update_notes_pending_version";
constexpr const char* kNotesBodyKey = "update_notes_pending_body";

}  // namespace

bool TAppUpdateDownloadService::Start(const TAppUpdateCheckResult& release) {
  std::lock_guard<std::mutex> g(g_downloadLock);
  if (g_downloadResultWaits) return false;
  g_downloadResult = TAppUpdateDownloadResult{};
  g_downloadResult.Version = release.Version;
  g_downloadResult.ReleaseNotes = release.ReleaseNotes;
  g_downloadResult.CheckKind = release.CheckKind;
  g_downloadResult.ErrorText = "Update downloads are not available in this version.";
  g_downloadResultWaits = true;
  LogLine("AppUpdateDownload: release " + release.ReleaseId + " not downloaded: downloads are not available");
  return true;
}

bool TAppUpdateDownloadService::TakeResult(TAppUpdateDownloadResult& result) {
  std::lock_guard<std::mutex> g(g_downloadLock);
  if (!g_downloadResultWaits) return false;
  result = g_downloadResult;
  g_downloadResultWaits = false;
  return true;
}

bool TAppUpdateDownloadService::LaunchInstaller(const std::string& installerPath) {
  LogLine("AppUpdateDownload: installer not launched (not verified in this run): " + installerPath);
  return false;
}

void TAppUpdateDownloadService::ResetForTests() {
  std::lock_guard<std::mutex> g(g_downloadLock);
  g_downloadResultWaits = false;
  g_downloadResult = TAppUpdateDownloadResult{};
}

void TAppUpdateNotesService::SavePendingNotes(const std::string& version, const std::string& notes) {
  const std::string v = TrimText(version);
  const std::string body = TrimText(notes);
  if (v.empty() || body.empty() || CompareAppVersions(v, AppProductVersion) <= 0) return;
  SetAppSettings({kNotesVersionKey, kNotesBodyKey}, {v, std::string(Utf8CutToBytes(body, kMaxNotesBytes))});
}

bool TAppUpdateNotesService::TakePendingNotes(std::string& version, std::string& notes) {
  version.clear();
  notes.clear();
  const std::string v = TrimText(TServerSessionService::GetAppSetting(kNotesVersionKey));
  if (v.empty()) return false;
  const std::string body = TrimText(TServerSessionService::GetAppSetting(kNotesBodyKey));
  ClearPendingNotes();
  if (!SameTextAscii(v, AppProductVersion) || body.empty()) return false;
  version = v;
  notes = body;
  return true;
}

void TAppUpdateNotesService::ClearPendingNotes() { SetAppSettings({kNotesVersionKey, kNotesBodyKey}, {"", ""}); }

void TAppUpdateDownloadService::Start(TWorkerBody body) { g_updateDownload.Start(std::move(body)); }
void TAppUpdateDownloadService::Shutdown() {
  StopOrLog(g_updateDownload, 3000, 50, "AppUpdateDownload: shutdown wait timed out, abandoning download thread");
}

void TMenuCatalogSyncService::MarkLocalChange() noexcept {
  try {
    std::string at = TAppClock::NowIso();
    std::lock_guard<std::mutex> g(g_catalogChangeLock);
    g_catalogChanged = true;
    g_catalogChangedAt = std::move(at);
  } catch (...) {
  }
}

bool TMenuCatalogSyncService::HasLocalChange() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  return g_catalogChanged;
}

std::string TMenuCatalogSyncService::LocalChangeMarkedAt() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  return g_catalogChangedAt;
}

void TMenuCatalogSyncService::ClearLocalChangeForTests() {
  std::lock_guard<std::mutex> g(g_catalogChangeLock);
  g_catalogChanged = false;
  g_catalogChangedAt.clear();
}

bool TMenuCatalogSyncService::IsPushDue() { return false; }
bool TMenuCatalogSyncService::IsRunning() { return false; }
void TMenuCatalogSyncService::Start(TOnDone) {}

bool TSalesRestoreSyncService::IsRunning() { return false; }
bool TSalesRestoreSyncService::NeedsRestore() { return false; }
void TSalesRestoreSyncService::Start(std::function<void()>) {}

bool TMenuRemainingQtySyncService::IsRunning() { return g_remainingQtyRunActive; }
void TMenuRemainingQtySyncService::Start(std::function<void()>) {}
int TMenuRemainingQtySyncService::GetLastAppliedCount() { return 0; }

void TMenuRemainingQtySyncService::SetRunActive(bool active) { g_remainingQtyRunActive = active; }
bool TMenuRemainingQtySyncService::RunActive() { return g_remainingQtyRunActive; }
void TMenuRemainingQtySyncService::Shutdown() {
  // No signal: a running sync is given up to five seconds to end by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  while (g_remainingQtyRunActive && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace varnel
