#pragma once
// The diagnostic incident queue and its uploader. Incidents are kept in a
// bounded in-memory queue (oldest dropped first) that the upload thread
// drains; each one is also written to the log, without its context.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

class TWorkerToken;

class TDiagIncidentUploadService {
 public:
  // Asks a running upload thread to end; does not wait.
  static void Shutdown();
  static void StartUpload(std::function<void(const TWorkerToken&)> body);
  // When forced, or automatic incident upload is on, and no upload runs:
  // uploads up to limit queued incidents. The uploader comes with the
  // diagnostics work; until then the incidents stay queued.
  static void Drain(int limit, bool force);
  // The store turned automatic uploads off: queued and failed incident
  // uploads are cancelled ("opt-out") and never sent.
  static void CancelPendingOnOptOut();
};

struct TDiagIncident {
  std::string IncidentId;
  std::string Domain;
  std::string Severity;
  std::string ErrorCode;
  std::string ContextJson;
  std::string Message;
  std::string CreatedAt;
};

namespace DiagIncidentBus {
inline constexpr size_t kMaxQueuedIncidents = 200;

// Queues one incident; false once the bus has been shut down. Never raises.
bool Report(const std::string& domain, const std::string& severity, const std::string& errorCode,
            const std::string& contextJson, const std::string& message);
// Counts consecutive failures per domain and error code; when the count
// reaches the threshold (3 when 0 or less) reports an "error" incident with
// the message and context and, once accepted, starts counting again.
void ReportRepeatedFailure(const std::string& domain, const std::string& errorCode, const std::string& message,
                           const std::string& contextJson, int threshold);
// Forgets the consecutive-failure count of that domain and error code.
void ClearRepeatedFailure(const std::string& domain, const std::string& errorCode);
// The current count (tests).
int RepeatedFailureCount(const std::string& domain, const std::string& errorCode);
// A copy of the queue, oldest first.
std::vector<TDiagIncident> PendingIncidents();
// Removes and returns up to maxCount incidents, oldest first (the uploader).
std::vector<TDiagIncident> TakePending(size_t maxCount);
// Stops accepting incidents; what is queued stays for a last upload.
void Shutdown();
// Tests start with an empty, accepting bus.
void ResetForTests();
}  // namespace DiagIncidentBus

}  // namespace varnel
