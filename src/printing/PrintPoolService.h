#pragma once
// Printing in the background so that the cashier never waits for a printer.
// Callers hand over finished bytes and a printer profile; each printer has
// a queue of its own and a worker that prints its jobs one after another, so
// that a slow or dead printer delays only its own jobs. A printer's queue
// holds at most 64 jobs (its oldest is dropped). A job that cannot print is handed to the UI thread,
// stored in print_failures and announced through the failure handler; after
// a kitchen ticket prints, the printer each of its lines went to is recorded.
// A kitchen ticket is journalled with its bytes when it is queued and the
// row cleared when it printed, so that none is lost without a trace.
// The worker never touches the database: both hand-overs run on the UI
// thread through the dispatcher, and DrainNow runs them at once. A
// hand-over the database refuses is stored again after a pause.
#include <functional>
#include <string>
#include <vector>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

// Where the route snapshots of printed kitchen tickets are written (the
// kitchen printing repository). Called on the UI thread only.
class IKitchenRouteSnapshotWriter {
 public:
  virtual ~IKitchenRouteSnapshotWriter() = default;
  virtual void InsertSnapshot(const std::string& orderId, const std::string& lineKey,
                              const std::string& profileCode) = 0;
};

// (job kind, reference, message), on the UI thread.
using TPrintFailureHandler =
    std::function<void(const std::string& jobKind, const std::string& refId, const std::string& message)>;
// The worker's print step; the printer manager's PrintProfile by default.
using TPrintPoolPrintStep =
    std::function<bool(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus)>;

class TPrintPoolService {
 public:
  // The references of the receipt printer's jobs that are no sale's receipt;
  // a sale's receipt is referenced by its order.
  static constexpr const char* kSampleRef = "sample";
  static constexpr const char* kQuickReportRef = "quick-report";
  // For each printer.
  static constexpr int kMaxQueuedJobs = 64;
  static constexpr int kWorkerStopWaitMs = 5000;
  // How long the program waits for pending jobs when it closes.
  static constexpr int kExitWaitMs = 15000;

  // Copies are clamped into 1..9; empty bytes are ignored; a missing or
  // disabled printer is reported as a failure at once. The summary says
  // what the job is for in the failed-print list, should it fail.
  static void EnqueueReceipt(const TPrinterProfile& profile, const TPrintBytes& bytes, const std::string& orderRef,
                             int copies, const TPrintJobSummary& summary = {});
  // False (and nothing reported) without a usable printer.
  static bool EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& refId);
  // lineKeys may be null; they are kept only for a "kitchen" job. The
  // fallback is used when its printer is usable and its bytes are not empty.
  static void EnqueueKitchenTicket(const TPrinterProfile& profile, const TPrintBytes& bytes, bool isVoid,
                                   const std::vector<std::string>* lineKeys, const std::string& route,
                                   const std::string& orderId, const TPrintBytes& fallbackBytes,
                                   const TPrinterProfile& fallbackProfile, const TPrintJobSummary& summary = {});
  // A kitchen ticket of the order (trimmed reference, exact) is queued or printing.
  static bool HasPendingJob(const std::string& refId);
  // Queued jobs plus the one printing.
  static int PendingCount();
  // UI thread: waits up to the time-out while serving the UI queue; the jobs still pending.
  static int WaitForPendingJobs(int timeoutMs);
  // Drops every queued job (not the one printing) and reports each; the number dropped.
  static int DiscardPending();
  // UI thread: stores and announces the failures and route snapshots handed over so far.
  static void DrainNow();
  static void SetFailureHandler(TPrintFailureHandler handler);
  // UI thread, at start: kitchen tickets an earlier run queued and never
  // printed (it ended or crashed first) become failures with their bytes,
  // announced through the handler; nothing is printed again by itself. The
  // number found.
  static int RecoverUnprintedJobs();
  // UI thread: from Stage on, a kitchen ticket is journalled (joining the
  // caller's write) and kept back. Release queues the kept tickets, once the
  // write committed; Leave drops them from memory, so that their journal rows
  // (if the write committed) are RecoverUnprintedJobs's: failures with their
  // bytes, never printed by themselves.
  static void StageKitchenTickets();
  static void ReleaseStagedKitchenTickets();
  static void LeaveStagedKitchenTickets();
  // UI thread, outside a write: write runs in one DbWrite with the kitchen
  // tickets it queues staged, so that they are journalled in it, and they
  // are queued once it committed. What raised before the commit (the write
  // and its journal rows rolled back) is raised again; what raised once the
  // commit took the write is logged, for the write and its tickets are
  // stored, and they print.
  static void WriteWithKitchenTickets(const std::function<void()>& write);
  // Stops the worker (abandoned after 5000 ms) and frees the pool for good.
  static void Shutdown();
  // The program's teardown while the database is still open: wait, discard,
  // drain, clear the handler, shut down.
  static void ShutdownAtExit(int waitMs = kExitWaitMs);

  // UI thread work whose write the database refused (another connection
  // held the file): posted to the UI thread again once the pause has passed,
  // while the pool runs; a stop drops it, so what it has to store must stay
  // on record until then. A hand-over of the pool's own that the database
  // refuses is kept the same way, journalled as it was and told only once
  // stored.
  static void RetryLater(int pauseMs, std::function<void()> work);

  static void SetRouteSnapshotWriter(IKitchenRouteSnapshotWriter* writer);
  static void SetPrintStepForTests(TPrintPoolPrintStep step);
  // The work RetryLater holds that has not been posted yet.
  static size_t RetriesWaitingForTests();
  // A fresh pool (the old one is shut down first); handler, writer and print step cleared.
  static void ResetForTests();
};

}  // namespace varnel
