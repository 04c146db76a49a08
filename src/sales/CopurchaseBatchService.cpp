/*
 * A run moves through three stages: the start copies the store, business date and settings into a
 * shared job, a worker counts and writes from that job, and a step posted to the UI thread removes
 * the job and records the outcome. The job's lock guards the outcome, the cancel mark and the
 * writing connection, while the counts belong to the thread that is counting. A job present in the
 * state means a run is in progress, so a new start does nothing until the step or a reset has
 * removed it.
 */
#include "sales/CopurchaseBatchService.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

// Compared with the current business date to decide whether a run is due, so a recorded date stops
// further runs for that date, whatever the status beside it says.
constexpr const char* kLastRunKey = "copurchase_batch_last_run_business_date";
constexpr const char* kLastStatusKey = "copurchase_batch_last_status";
// Stored in the same column as the hour buckets, which count up from 0, so the two cannot collide.
constexpr int32_t kWholeDayBucket = -1;

// One run's counting and writing, shared by the UI thread and the worker.
struct TBatchJob {
  // Fixed at the start, so a run that is still going when the business date changes counts up to,
  // and records, the date it began with.
  std::string BusinessDate;
  int32_t BucketSize = 3;
  TCopurchaseCounts Counts;
  TDbReadSource Source;
  std::shared_ptr<TDbReadSession> Session;
  // Under the lock: the outcome once Ready (Error empty: written), the
  // worker's writing connection while it writes, and Cancelled, so that no
  // post follows a reset.
  std::mutex Lock;
  bool Ready = false;
  bool Cancelled = false;
  std::shared_ptr<TDbWriteConnection> Writer;
  std::string Error;
};

// The run in progress. UI thread only.
struct TBatchState {
  std::shared_ptr<TBatchJob> Job;
  std::unique_ptr<TBackgroundWorker> Worker;
  TDateTime StartupTime = 0;
};

TBatchState& State() {
  static TBatchState state;
  return state;
}

// The cancel mark is set before anything is interrupted, so that a worker between counting and
// writing still learns of the reset. UI thread only, like the state it clears.
void StopRun(TBatchState& s) {
  if (s.Job) {
    std::shared_ptr<TDbWriteConnection> writer;
    {
      std::lock_guard<std::mutex> g(s.Job->Lock);
      s.Job->Cancelled = true;
      // The copy keeps the connection alive for the interrupt below, even if the worker drops its
      // own reference as soon as the lock is released.
      writer = s.Job->Writer;
    }
    if (s.Job->Session) s.Job->Session->Cancel();
    if (writer) writer->Interrupt();
  }
  if (s.Worker) StopWorkerBounded(s.Worker, 5000, 5);
  // The worker's function holds its own reference, so the job is not freed under a worker that is
  // still running.
  s.Job.reset();
}

// Text that does not parse gives the fallback; a parsed number is returned without a range check.
int32_t SettingInt(const char* key, int32_t fallback) {
  const auto v = TryStrToInt(TrimText(TServerSessionService::GetAppSetting(key)));
  return v ? static_cast<int32_t>(*v) : fallback;
}

// Caps the upper end only, as the counts and ratios passed in are not negative: 3000000000 becomes
// 2147483647 instead of wrapping to a negative number.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// An empty text means success in the job's Error, so an exception without a message must still be
// given one.
std::string ErrorText(const std::exception& e) {
  const std::string text = e.what();
  return text.empty() ? "unknown error" : text;
}

// Every bucket, each in a short read of its own; any thread. The error, or
// empty with the rows kept in the job.
std::string Count(TBatchJob& job) {
  // The entry at position i belongs to Buckets[i], which WriteAll relies on. After an error the
  // list is shorter than Buckets, and CountAndWrite then skips the write.
  std::vector<std::vector<TBatchPairRow>> rows;
  std::string error;
  try {
    const std::string fromDate = CopurchaseFromDate(job.BusinessDate, job.Counts.LookbackDays);
    // Taken inside the try, so that an exception from it becomes the run's error instead of
    // leaving the worker's function.
    TDbReadConnection& db = job.Session->Connection();
    for (int32_t bucket : job.Counts.Buckets) {
      rows.push_back(
          ComputeCopurchasePairs(db, job.Counts.StoreId, fromDate, job.BusinessDate, bucket, job.BucketSize));
      db.EndRead();
    }
  } catch (const std::exception& e) {
    error = ErrorText(e);
  }
  // Reached after an error too, and before the write begins, so the reading session does not stay
  // open across it.
  job.Session->Close();
  job.Counts.Rows = std::move(rows);
  return error;
}

using TNewQuery = std::function<std::unique_ptr<TSqlQuery>(const std::string& sql)>;

// Every bucket's rows of the store replaced, inside the caller's write.
void WriteAll(const TCopurchaseCounts& counts, const TNewQuery& newQuery) {
  // Taken once, so the rows of all buckets in a run carry the same computed_at.
  const std::string now = TAppClock::NowIso();
  {
    // The inner block destroys both statements before this function returns, and so before the
    // caller's write ends.
    auto del = newQuery(
        "DELETE FROM menu_copurchase_stats WHERE store_profile_id = :store_profile_id AND hour_bucket = :bucket");
    auto ins = newQuery(
        "INSERT INTO menu_copurchase_stats (store_profile_id, hour_bucket, menu_id_a, menu_id_b, pair_count, "
        "a_count, b_count, total_orders, confidence_bp, lift_bp, computed_at, lookback_days) VALUES "
        "(:store_profile_id, :bucket, :menu_id_a, :menu_id_b, :pair_count, :a_count, :b_count, :total_orders, "
        ":confidence_bp, :lift_bp, :computed_at, :lookback_days)");
    for (size_t i = 0; i < counts.Buckets.size(); ++i) {
      const int32_t bucket = counts.Buckets[i];
      del->ParamByName("store_profile_id").SetAsString(counts.StoreId);
      del->ParamByName("bucket").SetAsInteger(bucket);
      // Runs for a bucket without any pairs as well, so pairs that no longer reach the minimum
      // disappear instead of keeping their old figures.
      del->ExecSQL();
      for (const TBatchPairRow& r : counts.Rows[i]) {
        ins->ParamByName("store_profile_id").SetAsString(counts.StoreId);
        ins->ParamByName("bucket").SetAsInteger(bucket);
        ins->ParamByName("menu_id_a").SetAsString(r.AKey);
        ins->ParamByName("menu_id_b").SetAsString(r.Stat.MenuIdB);
        ins->ParamByName("pair_count").SetAsInteger(r.Stat.PairCount);
        ins->ParamByName("a_count").SetAsInteger(r.Stat.ACount);
        ins->ParamByName("b_count").SetAsInteger(r.BCount);
        ins->ParamByName("total_orders").SetAsInteger(r.TotalOrders);
        ins->ParamByName("confidence_bp").SetAsInteger(r.Stat.ConfidenceBp);
        ins->ParamByName("lift_bp").SetAsInteger(r.Stat.LiftBp);
        ins->ParamByName("computed_at").SetAsString(now);
        ins->ParamByName("lookback_days").SetAsInteger(counts.LookbackDays);
        ins->ExecSQL();
      }
    }
  }
}

// Counts, then writes the counts through write; the outcome is kept for the
// UI thread (an empty error: written). True when it should now be told.
bool CountAndWrite(TBatchJob& job, const std::function<void()>& write) {
  std::string error = Count(job);
  if (error.empty()) {
    try {
      write();
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
  }
  // Error and Ready change under one lock, so whoever sees Ready also sees the error that goes
  // with it. The rows are dropped here because nothing reads them after the write, while a queued
  // post may keep the job alive longer.
  std::lock_guard<std::mutex> g(job.Lock);
  job.Writer.reset();
  job.Counts.Rows.clear();
  job.Error = std::move(error);
  job.Ready = true;
  return !job.Cancelled;
}

// The worker's write, on its own connection, which a reset interrupts.
void WriteOnOwnConnection(TBatchJob& job) {
  auto writer = std::make_shared<TDbWriteConnection>(job.Source);
  {
    std::lock_guard<std::mutex> g(job.Lock);
    // Checking the mark and publishing the writer share one lock: a reset either came first and is
    // seen here, or comes later and finds a writer to interrupt. Returning leaves the error empty,
    // but a cancelled job is not recorded, so it does not pass for a success.
    if (job.Cancelled) return;
    job.Writer = writer;
  }
  WriteCopurchaseCounts(*writer, job.Counts);
}

// Without a UI dispatcher everything runs on the calling thread, whose own
// connection writes (joining a write it may be in).
void WriteHere(const TBatchJob& job) {
  DbWrite([&] { WriteAll(job.Counts, [](const std::string& sql) { return dmDatabase->NewQuery(sql); }); });
}

void Record(const std::string& businessDate, const char* status) {
  SetAppSettings({kLastRunKey, kLastStatusKey}, {businessDate, status});
}

// The log line comes first, so the failure is still told when recording it fails as well; that
// second failure is swallowed to keep it out of the UI thread's step.
void Fail(const std::string& businessDate, const std::string& message) {
  LogLine("copurchase_batch failed: " + message);
  try {
    Record(businessDate, "error");
  } catch (...) {
  }
}

}  // namespace

void WriteCopurchaseCounts(TDbWriteConnection& db, const TCopurchaseCounts& counts) {
  db.Write([&] { WriteAll(counts, [&db](const std::string& sql) { return db.NewQuery(sql); }); });
}

int32_t CopurchaseLookbackDays() { return SettingInt("copurchase_batch_lookback_days", 90); }

int32_t CopurchaseBucketSize() {
  const int32_t size = SettingInt("copurchase_batch_hour_bucket_size", 3);
  return size < 1 ? 3 : size;
}

int32_t CopurchaseBucketCount(int32_t bucketSize) {
  // Whole division: a size of 3 gives 8 buckets and 6 gives 4, while 25 gives 0 and so falls back
  // to 8.
  const int32_t count = bucketSize > 0 ? 24 / bucketSize : 0;
  return count < 1 ? 8 : count;
}

std::string CopurchaseFromDate(const std::string& businessDate, int32_t lookbackDays) {
  // A part that is cut short or not a number takes its fallback, so "202503" is read as 1 March
  // 2025. A part that parses but makes no date, such as month 13, raises below, and Count turns
  // that into the run's error.
  auto part = [&](size_t pos, size_t len, int fallback) {
    const auto v = businessDate.size() >= pos + len ? TryStrToInt(businessDate.substr(pos, len)) : std::nullopt;
    return v ? *v : fallback;
  };
  TDateParts p;
  p.Year = part(0, 4, 2026);
  p.Month = part(4, 2, 1);
  p.Day = part(6, 2, 1);
  if (!IsValidDateParts(p)) throw std::runtime_error("Invalid business date: " + businessDate);
  // Date values count in days, so the subtraction crosses months and years: 20250310 minus 90 days
  // gives 20241210.
  return FormatDateTime("yyyymmdd", EncodeDateTime(p) - lookbackDays);
}

std::vector<TBatchPairRow> ComputeCopurchasePairs(TDbReadConnection& db, const std::string& storeProfileId,
                                                  const std::string& fromDate, const std::string& toDate,
                                                  int32_t bucket, int32_t bucketSize) {
  // Every value is bound; only the fixed hour-bucket filter is added for a bucket of the day.
  const std::string bucketFilter =
      bucket == kWholeDayBucket
          ? std::string()
          : " AND CAST(strftime('%H', replace(o.placed_at, 'T', ' ')) AS INTEGER) / :bucket_size = :bucket";
  // DISTINCT leaves one row per order and menu, so repeated lines count once. The self-join yields
  // each pair in both directions, since either menu can be the anchor. Whole-number division cuts
  // fractions: with 40 shared orders, 100 for the anchor, 200 for the other menu and 1000 in
  // total, confidence is 400000 / 100 = 4000 and lift is 4000 * 1000 / 200 = 20000, twice what
  // chance would give.
  const std::string sql =
      "WITH base AS (SELECT DISTINCT o.order_id AS order_id, CASE WHEN oi.menu_id IS NULL THEN 'name:' || "
      "IFNULL(oi.menu_name_snapshot, '') ELSE oi.menu_id END AS menu_key FROM orders o JOIN order_items oi ON "
      "oi.order_id = o.order_id WHERE o.store_profile_id = :store_profile_id AND o.business_date BETWEEN :from_date "
      "AND :to_date AND UPPER(IFNULL(o.order_status, '')) NOT IN ('CANCELLED', 'REFUNDED') AND "
      "LOWER(IFNULL(o.payment_status, '')) = 'paid' AND (oi.menu_id IS NULL OR oi.menu_id <> 'dutch_pay')" +
      bucketFilter +
      "), totals AS (SELECT COUNT(DISTINCT order_id) AS total_orders FROM base), "
      "menu_counts AS (SELECT menu_key, COUNT(*) AS cnt FROM base GROUP BY menu_key), "
      "pairs AS (SELECT a.menu_key AS key_a, b.menu_key AS key_b, COUNT(*) AS pair_count FROM base a JOIN base b ON "
      "b.order_id = a.order_id AND b.menu_key <> a.menu_key GROUP BY a.menu_key, b.menu_key HAVING COUNT(*) >= 5) "
      "SELECT p.key_a, p.key_b, p.pair_count, ma.cnt AS a_count, mb.cnt AS b_count, t.total_orders, "
      "(p.pair_count * 10000) / ma.cnt AS confidence_bp, ((p.pair_count * 10000) / ma.cnt) * t.total_orders / "
      "mb.cnt AS lift_bp FROM pairs p JOIN menu_counts ma ON ma.menu_key = p.key_a JOIN menu_counts mb ON "
      "mb.menu_key = p.key_b CROSS JOIN totals t WHERE ma.cnt >= 30 ORDER BY p.key_a, p.key_b";
  auto q = db.NewQuery(sql);
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("from_date").SetAsString(fromDate);
  q->ParamByName("to_date").SetAsString(toDate);
  // These parameters stand in the SQL only together with the bucket filter, so they are bound
  // under the same condition. An order placed at 14:30 with size 3 falls into bucket 14 / 3 = 4.
  if (bucket != kWholeDayBucket) {
    q->ParamByName("bucket_size").SetAsInteger(bucketSize);
    q->ParamByName("bucket").SetAsInteger(bucket);
  }
  std::vector<TBatchPairRow> rows;
  for (q->Open(); !q->Eof(); q->Next()) {
    TBatchPairRow r;
    r.AKey = q->FieldByName("key_a").AsString();
    r.Stat.MenuIdB = q->FieldByName("key_b").AsString();
    r.Stat.PairCount = ClampToInt32(q->FieldByName("pair_count").AsLargeInt());
    r.Stat.ACount = ClampToInt32(q->FieldByName("a_count").AsLargeInt());
    r.Stat.ConfidenceBp = ClampToInt32(q->FieldByName("confidence_bp").AsLargeInt());
    r.Stat.LiftBp = ClampToInt32(q->FieldByName("lift_bp").AsLargeInt());
    r.BCount = ClampToInt32(q->FieldByName("b_count").AsLargeInt());
    r.TotalOrders = ClampToInt32(q->FieldByName("total_orders").AsLargeInt());
    rows.push_back(std::move(r));
  }
  q->Close();
  return rows;
}

void StartCopurchaseBatchIfDue() {
  TBatchState& s = State();
  if (s.Job) return;
  const std::string businessDate = TStoreContextService::GetBusinessDate();
  if (businessDate.empty() || businessDate == TrimText(TServerSessionService::GetAppSetting(kLastRunKey))) return;
  const std::string storeId = TStoreContextService::GetStoreId();
  // Leaves without recording the date, so the run stays due and the next call tries again.
  if (IsBlank(storeId)) return;
  auto job = std::make_shared<TBatchJob>();
  job->BusinessDate = businessDate;
  job->Counts.StoreId = storeId;
  job->Counts.LookbackDays = CopurchaseLookbackDays();
  job->BucketSize = CopurchaseBucketSize();
  const int32_t count = CopurchaseBucketCount(job->BucketSize);
  for (int32_t b = 0; b < count; ++b) job->Counts.Buckets.push_back(b);
  // With a size of 3 the list is 0 to 7 and then -1, which makes nine reads.
  job->Counts.Buckets.push_back(kWholeDayBucket);
  job->Source = TDbReadConnection::Source();
  job->Session = std::make_shared<TDbReadSession>(job->Source);
  // Set before any work begins, because both the posted check and the direct step look the job up
  // in the state.
  s.Job = job;
  if (!UiDispatcherInstalled()) {
    CountAndWrite(*job, [&] { WriteHere(*job); });
    RunCopurchaseBatchStep();
    return;
  }
  s.Worker = std::make_unique<TBackgroundWorker>([job](const TWorkerToken&) {
    if (!CountAndWrite(*job, [&] { WriteOnOwnConnection(*job); })) return;
    UiDispatcher().Post([job] {
      // A reset may have dropped this job before the post runs, and a newer run may have taken its
      // place; comparing the pointers keeps an old post from finishing the newer run.
      if (State().Job == job) RunCopurchaseBatchStep();
    });
  });
}

bool IsCopurchaseBatchRunning() { return State().Job != nullptr; }

void NoteCopurchaseBatchStartup() { State().StartupTime = NowLocal(); }

bool RunCopurchaseBatchStep() {
  TBatchState& s = State();
  const std::shared_ptr<TBatchJob> job = s.Job;
  if (!job) return false;
  {
    std::lock_guard<std::mutex> g(job->Lock);
    // Leaves the job in place, so calling this while the worker is busy does no harm.
    if (!job->Ready || job->Cancelled) return false;
  }
  // The post can arrive before the worker has quite finished; its object then stays until a later
  // run replaces it or a reset stops it.
  if (s.Worker && s.Worker->Finished()) s.Worker.reset();
  // Removed before the outcome is recorded, so an exception while recording cannot leave a job
  // behind that blocks later runs.
  s.Job.reset();
  if (!job->Error.empty()) {
    Fail(job->BusinessDate, job->Error);
    return true;
  }
  try {
    Record(job->BusinessDate, "ok");
  } catch (const std::exception& e) {
    // Reached when the pairs are already written but "ok" could not be stored.
    Fail(job->BusinessDate, e.what());
  }
  return true;
}

void ResetCopurchaseBatch() {
  TBatchState& s = State();
  StopRun(s);
  s.StartupTime = 0;
}

}  // namespace varnel
