#pragma once
// Uploads finished sales to the back office in the background, one request
// per order, and records the outcome on the order row: "synced" with the
// server's id, or "sync_error" when the server refuses the order for good.
// Orders that keep failing are held back per order (in memory) so one bad
// order never blocks the sales behind it; a 429 or a server that does not
// acknowledge the document stops all uploads for a cool-down.
//
// Everything runs on the UI thread except the requests: the worker reaches
// the database only through synchronised calls of the UI dispatcher.
//
// Sources: SalesSyncService.cpp (service, deferral, run), SalesSyncPayload.cpp
// (the order document).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/AppClock.h"

namespace varnel {

struct TSalesSyncSummary {
  bool LoggedIn = false;
  int PendingCount = 0;
  std::string LastSyncedAt;  // trimmed; empty when nothing was ever uploaded
  // Sales the back office refused for good ("sync_error"): missing on the
  // server, never sent again.
  int RefusedCount = 0;
};

// One sale the back office refused, with what it answered.
struct TRefusedSale {
  std::string OrderId;
  std::string DisplayOrderNo;
  std::string PlacedAt;
  int64_t TotalAmount = 0;
  int HttpStatus = 0;         // 0 when refused before its answer was kept
  std::string Reason;         // the server's words, as a screen may show them; empty when none was kept
  std::string RefusedAt;
};

// Held-back orders by id (compared ignoring case). Every operation holds the
// table's own lock.
class TSalesUploadDeferral {
 public:
  // Minutes an order waits at a fail level: 10, 30, 120, then 360.
  static int DeferMinutes(int failLevel);
  // A payload that could not be built, or a refusal that is not final.
  static void RecordFailure(const std::string& orderId, TDateTime now, int64_t revision);
  // One run that met a server error for the order; true when this sweep
  // deferred it (every third sweep of the same revision).
  static bool RecordServerErrorSweep(const std::string& orderId, TDateTime now, int64_t revision);
  // Held back now for this revision (an entry with revision -1 holds any).
  static bool IsDeferred(const std::string& orderId, TDateTime now, int64_t revision);
  static void Clear(const std::string& orderId);
  static int Count();
  static void ClearAll();
  // The entry's fields, for tests: false without an entry.
  static bool Peek(const std::string& orderId, int& failLevel, int& serverErrorSweeps, int64_t& revision,
                   TDateTime& retryAt);
};

class TSalesSyncService {
 public:
  // Runs on the UI thread after a started run has ended.
  using TOnDone = std::function<void()>;

  // Starts a run unless one runs, a cool-down lasts, the store is signed out
  // (each logged) or nothing is due (silently); onDone is called only for a
  // run that started. maxCount 0 or less means 20.
  static void Start(TOnDone onDone, int maxCount);
  static bool IsRunning();
  // Stops a running upload: waits up to 1000 ms, then abandons the thread.
  static void Shutdown();
  static TSalesSyncSummary GetSyncSummary();
  // The status line of the sales screens; empty when signed out. It never
  // reads as uploaded while a sale is refused.
  static std::string FormatSyncStatus(const TSalesSyncSummary& summary);
  // The refused sales, the latest refusal first, at most maxCount of them.
  static std::vector<TRefusedSale> ListRefusedSales(int maxCount);

  static bool HasPendingOrders();
  // Due orders, oldest completion first, without the held-back ones.
  static std::vector<std::string> ListPendingOrders(int maxCount);
  // local_revision of the order; -1 without a row or when reading fails.
  static int64_t ReadLocalRevision(const std::string& orderId);
  // The upload document of one order and the revision it was read at.
  // Raises "BuildPayloadJson: order <id> not found" for a missing order.
  static void BuildPayloadJson(const std::string& orderId, int64_t& expectedRevision, std::string& json);
  // Both only change an order still "local_only" at the expected revision.
  static bool MarkSynced(const std::string& orderId, const std::string& serverId, int64_t expectedRevision);
  // A refusal keeps the answer's status and the server's words, made
  // printable and bounded: they are shown to the staff as the reason.
  static bool MarkSyncError(const std::string& orderId, int64_t expectedRevision, int httpStatus,
                            const std::string& serverMessage);
  // Now plus the Retry-After seconds (30 when 0, at most 600) and a random
  // share of them, at most 900 seconds in all.
  static TDateTime ComputeCooldownUntil(int seconds);
  static TDateTime CooldownUntil();

  // "현금", "신용카드", ... for a payment method as the document labels it; a
  // store method ("custom:<id>") by its name.
  static std::string PaymentTypeLabel(const std::string& paymentMethod);

  // Tests: no cool-down, no deferrals, no thread kept (a running one is stopped first).
  static void ResetForTests();
  // Tests fix the random share of the cool-down (0..1 of the seconds); negative restores it.
  static void SetCooldownJitterForTests(double share);
};

}  // namespace varnel
