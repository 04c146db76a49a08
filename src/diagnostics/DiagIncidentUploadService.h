#pragma once
// The diagnostic incident queue and its uploader. Every incident is stored in
// diag_incident_uploads as soon as the UI thread can write it, so it survives
// an exit or a power cut; until then (reported on a worker, inside a running
// write, or before the database is open) it waits in a bounded in-memory
// queue. Each one is also written to the log, without its context.
//
// The back-office call comes through IDiagIncidentUploadApi, which the
// back-office client installs at start-up (this library sits below it).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

class TWorkerToken;

struct TDiagIncidentSendAnswer {
  bool Success = false;
  int HttpStatus = 0;  // 0: no answer
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool RateLimited = false;
  int RetryAfterSec = 0;
};

class IDiagIncidentUploadApi {
 public:
  virtual ~IDiagIncidentUploadApi() = default;
  virtual TDiagIncidentSendAnswer Send(const std::string& baseUrl, const std::string& token,
                                       const std::string& body) = 0;
};

// Not owned; nullptr leaves incidents stored and unsent.
void SetDiagIncidentUploadApi(IDiagIncidentUploadApi* api);

// One stored incident as diag_incident_uploads holds it.
struct TDiagIncidentRow {
  std::string IncidentId;
  std::string Domain;
  std::string Severity;
  std::string ErrorCode;
  std::string PayloadJson;
  std::string Status;  // "pending", "sent", "failed" (sent again later), "rejected", "cancelled"
  std::string CreatedAt;
  std::string LastError;
};

class TDiagIncidentUploadService {
 public:
  // Rows uploaded by one drain when the caller asks for none or fewer.
  static constexpr int kDefaultDrainLimit = 3;
  // The back office's pause after a 429: its Retry-After, 30 s when missing, at most 600 s.
  static constexpr int kDefaultCooldownSec = 30;
  static constexpr int kMaxCooldownSec = 600;

  // Asks a running upload thread to end; does not wait. Later drains do nothing.
  static void Shutdown();
  // Starts body on the upload thread unless one still runs; false then.
  static bool StartUpload(std::function<void(const TWorkerToken&)> body);
  // UI thread. Stores what waits in memory; then, when forced or automatic
  // incident upload is on, the store is signed in and no upload runs, sends
  // up to limit stored incidents ("pending" first, then "failed" ones) on the
  // upload thread and marks each "sent", "failed" (no answer, session
  // expired, busy or a server fault: sent again later) or "rejected" (the
  // back office refused the record itself) with the reason. A 409 means the
  // back office already holds that incident: it counts as sent.
  static void Drain(int limit, bool force);
  // The store turned automatic uploads off: queued and failed incident
  // uploads are cancelled ("opt-out") and never sent.
  static void CancelPendingOnOptOut();
  static bool IsUploadRunning();
  // Every stored incident, oldest first.
  static std::vector<TDiagIncidentRow> ListStored();
  // Serves the UI dispatcher until no upload runs; tests.
  static bool WaitIdleForTests(int timeoutMs);
  // Forgets the pause, the running state and a shutdown; tests.
  static void ResetForTests();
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
// A longer message is cut (at a whole character) before it is stored.
inline constexpr size_t kMaxMessageBytes = 2000;
// One kind of incident (its domain and error code) is recorded at most this
// often per window, and at most so many of it wait unsent (stored or in
// memory): a fault that repeats on every request, or a peer that provokes
// one, fills neither the table nor the back office. What goes beyond is
// counted and logged once; the next incident of the kind that is recorded
// says how many were not.
inline constexpr size_t kMaxIncidentsPerKindPerWindow = 5;
inline constexpr uint64_t kIncidentKindWindowMs = 10 * 60 * 1000;
inline constexpr size_t kMaxUnsentIncidentsPerKind = 20;

// Stores one incident (or queues it until it can be stored), or counts it
// when its kind is over its bound; false once the bus has been shut down.
// Never raises.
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
// Every incident not sent yet, oldest first: the stored ones ("pending" or
// "failed", read on the UI thread) and then those waiting in memory.
std::vector<TDiagIncident> PendingIncidents();
// Removes and returns up to maxCount incidents waiting in memory, oldest first.
std::vector<TDiagIncident> TakePending(size_t maxCount);
// UI thread: stores every waiting incident it can; how many went in.
size_t StorePending();
// Stops accepting incidents; what is stored or waiting stays for a later upload.
void Shutdown();
// Tests start with an empty, accepting bus: nothing waiting, nothing stored.
void ResetForTests();
}  // namespace DiagIncidentBus

}  // namespace varnel
