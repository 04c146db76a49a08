#include "diagnostics/DiagIncidentUploadService.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_upload;
}  // namespace

void TDiagIncidentUploadService::StartUpload(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_upload) g_upload = std::make_unique<TBackgroundWorker>(std::move(body));
}

void TDiagIncidentUploadService::Drain(int, bool) {}

void TDiagIncidentUploadService::CancelPendingOnOptOut() {
  DbWrite([] {
    TAppDbUtils::ExecBound(
        "UPDATE diag_incident_uploads SET status = 'cancelled', last_error = 'opt-out' WHERE status IN ('pending', "
        "'failed')",
        [](TSqlQuery&) {});
  });
}

void TDiagIncidentUploadService::Shutdown() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_upload) return;
  g_upload->Terminate();
  // No wait: the thread ends by itself once it sees the request.
  g_upload->Abandon();
  g_upload.reset();
}

namespace DiagIncidentBus {

namespace {
std::mutex g_busLock;
std::deque<TDiagIncident> g_queue;
bool g_stopped = false;
std::map<std::pair<std::string, std::string>, int> g_repeated;  // (domain, code) -> consecutive failures

// Log lines stay short; an exception text can be long.
std::string Clip(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  return std::string(Utf8CutToBytes(text, maxBytes)) + "...";
}
}  // namespace

bool Report(const std::string& domain, const std::string& severity, const std::string& errorCode,
            const std::string& contextJson, const std::string& message) {
  try {
    TDiagIncident incident;
    incident.IncidentId = TAppId::NewId();
    incident.Domain = domain;
    incident.Severity = severity;
    incident.ErrorCode = errorCode;
    incident.ContextJson = contextJson.empty() ? "{}" : contextJson;
    incident.Message = message;
    incident.CreatedAt = TAppClock::NowIso();
    bool dropped = false;
    {
      std::lock_guard<std::mutex> g(g_busLock);
      if (g_stopped) return false;
      if (g_queue.size() >= kMaxQueuedIncidents) {
        g_queue.pop_front();
        dropped = true;
      }
      g_queue.push_back(incident);
    }
    // The context may carry order data; only the fixed fields are logged.
    LogLine("[DiagIncident] domain=" + domain + " severity=" + severity + " code=" + errorCode +
            " message=" + Clip(message, 300));
    if (dropped) LogLine("[DiagIncident] queue full; oldest incident dropped");
    return true;
  } catch (...) {
    return false;
  }
}

void ReportRepeatedFailure(const std::string& domain, const std::string& errorCode, const std::string& message,
                           const std::string& contextJson, int threshold) {
  if (threshold <= 0) threshold = 3;
  {
    std::lock_guard<std::mutex> g(g_busLock);
    if (g_stopped) return;
    if (++g_repeated[{domain, errorCode}] < threshold) return;
  }
  // Report takes the bus lock itself.
  if (Report(domain, "error", errorCode, contextJson, message)) {
    std::lock_guard<std::mutex> g(g_busLock);
    g_repeated.erase({domain, errorCode});
  }
}

void ClearRepeatedFailure(const std::string& domain, const std::string& errorCode) {
  std::lock_guard<std::mutex> g(g_busLock);
  g_repeated.erase({domain, errorCode});
}

int RepeatedFailureCount(const std::string& domain, const std::string& errorCode) {
  std::lock_guard<std::mutex> g(g_busLock);
  auto it = g_repeated.find({domain, errorCode});
  return it == g_repeated.end() ? 0 : it->second;
}

std::vector<TDiagIncident> PendingIncidents() {
  std::lock_guard<std::mutex> g(g_busLock);
  return {g_queue.begin(), g_queue.end()};
}

std::vector<TDiagIncident> TakePending(size_t maxCount) {
  std::lock_guard<std::mutex> g(g_busLock);
  std::vector<TDiagIncident> taken;
  while (!g_queue.empty() && taken.size() < maxCount) {
    taken.push_back(std::move(g_queue.front()));
    g_queue.pop_front();
  }
  return taken;
}

void Shutdown() {
  std::lock_guard<std::mutex> g(g_busLock);
  g_stopped = true;
}

void ResetForTests() {
  std::lock_guard<std::mutex> g(g_busLock);
  g_queue.clear();
  g_repeated.clear();
  g_stopped = false;
}

}  // namespace DiagIncidentBus

}  // namespace varnel
