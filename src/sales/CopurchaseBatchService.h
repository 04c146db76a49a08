#pragma once
// Once per business date the menus bought together in the same paid order
// are counted again over the last days, for each bucket of hours and for the
// whole day (bucket -1), and stored in menu_copurchase_stats for the cashier
// hints. The counting runs on a worker with a reading connection of its own
// (one short read per bucket, so a sale's commit never waits long for it);
// the same worker then writes the result on a writing connection of its own
// in one write, replacing the store's rows of every bucket at once, and the
// UI thread records the outcome in the settings. A run that fails logs,
// records "error" and stops, leaving the rows as they were; either way the
// business date is recorded, so the next run waits for the next business
// date.
#include <cstdint>
#include <string>
#include <vector>

#include "sales/CashierHintTypes.h"

namespace varnel {

class TDbReadConnection;
class TDbWriteConnection;

// One counted pair: the anchor's key, the other menu's key in Stat.MenuIdB
// (a menu id, or "name:" and the line's name when it had no menu id).
struct TBatchPairRow {
  std::string AKey;
  TCopurchaseStat Stat;
  int32_t BCount = 0;
  int32_t TotalOrders = 0;
};

// The counted pairs of one run, per bucket.
struct TCopurchaseCounts {
  std::string StoreId;
  int32_t LookbackDays = 90;
  std::vector<int32_t> Buckets;
  std::vector<std::vector<TBatchPairRow>> Rows;  // per entry of Buckets
};

// Called by the main window's timer when it runs no other background work.
// Without a UI dispatcher the whole run goes at once on the calling thread.
void StartCopurchaseBatchIfDue();
bool IsCopurchaseBatchRunning();
// The first show of the main window; recorded, not yet used for any decision.
void NoteCopurchaseBatchStartup();
// The UI thread's part of a run: records the outcome once the worker has
// written the counted pairs (or failed). True when it did work.
bool RunCopurchaseBatchStep();
// Drops a run in progress: stops its worker (bounded) and ignores what it
// posts (program end, tests).
void ResetCopurchaseBatch();

// The pairs of one bucket (-1 for the whole day) over the store's paid
// orders whose business date lies between the dates ("yyyymmdd", both
// included): pairs in at least 5 orders, anchors in at least 30.
std::vector<TBatchPairRow> ComputeCopurchasePairs(TDbReadConnection& db, const std::string& storeProfileId,
                                                  const std::string& fromDate, const std::string& toDate,
                                                  int32_t bucket, int32_t bucketSize);

// The store's rows of every counted bucket replaced by its pairs, in one
// write on a worker's own connection (computed_at: now).
void WriteCopurchaseCounts(TDbWriteConnection& db, const TCopurchaseCounts& counts);

// Settings of the run.
int32_t CopurchaseLookbackDays();  // default 90
int32_t CopurchaseBucketSize();    // default 3, also for values below 1
// 24 divided by the bucket size; 8 when that is below 1.
int32_t CopurchaseBucketCount(int32_t bucketSize);
// The business date minus the days, both "yyyymmdd".
std::string CopurchaseFromDate(const std::string& businessDate, int32_t lookbackDays);

}  // namespace varnel
