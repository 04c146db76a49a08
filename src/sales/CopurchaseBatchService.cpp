#include "sales/CopurchaseBatchService.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

constexpr const char* kLastRunKey = "copurchase_batch_last_run_business_date";
constexpr const char* kLastStatusKey = "copurchase_batch_last_status";
constexpr int32_t kWholeDayBucket = -1;

enum : int { kStepIdle = 0, kStepCompute = 1, kStepWrite = 2, kStepFinish = 3 };

// The run in progress. UI thread only, like every step.
struct TBatchState {
  bool Running = false;
  int Step = kStepIdle;
  std::string BusinessDate;
  std::string StoreId;
  int32_t LookbackDays = 90;
  int32_t BucketSize = 3;
  std::vector<int32_t> Buckets;
  std::vector<std::vector<TBatchPairRow>> Rows;  // per entry of Buckets
  size_t WriteIndex = 0;
  TDateTime StartupTime = 0;
  // Steps queued for an earlier run are recognised and dropped.
  uint64_t Generation = 0;
};

TBatchState& State() {
  static TBatchState state;
  return state;
}

void ResetRun(TBatchState& s) {
  s.Running = false;
  s.Step = kStepIdle;
  s.Buckets.clear();
  s.Rows.clear();
  s.WriteIndex = 0;
  ++s.Generation;
}

int32_t SettingInt(const char* key, int32_t fallback) {
  const auto v = TryStrToInt(TrimText(TServerSessionService::GetAppSetting(key)));
  return v ? static_cast<int32_t>(*v) : fallback;
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

// What the asynchronous-call queue runs: one step of the run it was queued for.
class TCopurchaseBatchAsyncHost {
 public:
  static void Queue() {
    const uint64_t generation = State().Generation;
    UiDispatcher().Post([generation] { RunQueued(generation); });
  }

 private:
  static void RunQueued(uint64_t generation) {
    if (State().Generation != generation) return;
    RunCopurchaseBatchStep();
  }
};

void Compute(TBatchState& s) {
  const std::string fromDate = CopurchaseFromDate(s.BusinessDate, s.LookbackDays);
  const int32_t count = CopurchaseBucketCount(s.BucketSize);
  s.Buckets.clear();
  for (int32_t b = 0; b < count; ++b) s.Buckets.push_back(b);
  s.Buckets.push_back(kWholeDayBucket);
  s.Rows.clear();
  for (int32_t bucket : s.Buckets)
    s.Rows.push_back(ComputeCopurchasePairs(s.StoreId, fromDate, s.BusinessDate, bucket, s.BucketSize));
  s.WriteIndex = 0;
}

void WriteBucket(const TBatchState& s) {
  const int32_t bucket = s.Buckets[s.WriteIndex];
  const std::vector<TBatchPairRow>& rows = s.Rows[s.WriteIndex];
  const std::string now = TAppClock::NowIso();
  DbWrite([&] {
    {
      auto del = dmDatabase->NewQuery(
          "DELETE FROM menu_copurchase_stats WHERE store_profile_id = :store_profile_id AND hour_bucket = :bucket");
      del->ParamByName("store_profile_id").SetAsString(s.StoreId);
      del->ParamByName("bucket").SetAsInteger(bucket);
      del->ExecSQL();
    }
    auto ins = dmDatabase->NewQuery(
        "INSERT INTO menu_copurchase_stats (store_profile_id, hour_bucket, menu_id_a, menu_id_b, pair_count, "
        "a_count, b_count, total_orders, confidence_bp, lift_bp, computed_at, lookback_days) VALUES "
        "(:store_profile_id, :bucket, :menu_id_a, :menu_id_b, :pair_count, :a_count, :b_count, :total_orders, "
        ":confidence_bp, :lift_bp, :computed_at, :lookback_days)");
    for (const TBatchPairRow& r : rows) {
      ins->ParamByName("store_profile_id").SetAsString(s.StoreId);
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
      ins->ParamByName("lookback_days").SetAsInteger(s.LookbackDays);
      ins->ExecSQL();
    }
  });
}

}  // namespace

int32_t CopurchaseLookbackDays() { return SettingInt("copurchase_batch_lookback_days", 90); }

int32_t CopurchaseBucketSize() {
  const int32_t size = SettingInt("copurchase_batch_hour_bucket_size", 3);
  return size < 1 ? 3 : size;
}

int32_t CopurchaseBucketCount(int32_t bucketSize) {
  const int32_t count = bucketSize > 0 ? 24 / bucketSize : 0;
  return count < 1 ? 8 : count;
}

std::string CopurchaseFromDate(const std::string& businessDate, int32_t lookbackDays) {
  auto part = [&](size_t pos, size_t len, int fallback) {
    const auto v = businessDate.size() >= pos + len ? TryStrToInt(businessDate.substr(pos, len)) : std::nullopt;
    return v ? *v : fallback;
  };
  TDateParts p;
  p.Year = part(0, 4, 2026);
  p.Month = part(4, 2, 1);
  p.Day = part(6, 2, 1);
  if (!IsValidDateParts(p)) throw std::runtime_error("Invalid business date: " + businessDate);
  return FormatDateTime("yyyymmdd", EncodeDateTime(p) - lookbackDays);
}

std::vector<TBatchPairRow> ComputeCopurchasePairs(const std::string& storeProfileId, const std::string& fromDate,
                                                  const std::string& toDate, int32_t bucket, int32_t bucketSize) {
  // Every value is bound; only the fixed hour-bucket filter is added for a bucket of the day.
  const std::string bucketFilter =
      bucket == kWholeDayBucket
          ? std::string()
          : " AND CAST(strftime('%H', replace(o.placed_at, 'T', ' ')) AS INTEGER) / :bucket_size = :bucket";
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
  auto q = dmDatabase->NewQuery(sql);
  q->ParamByName("store_profile_id").SetAsString(storeProfileId);
  q->ParamByName("from_date").SetAsString(fromDate);
  q->ParamByName("to_date").SetAsString(toDate);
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
  if (s.Running) return;
  const std::string businessDate = TStoreContextService::GetBusinessDate();
  if (businessDate.empty() || businessDate == TrimText(TServerSessionService::GetAppSetting(kLastRunKey))) return;
  const std::string storeId = TStoreContextService::GetStoreId();
  if (IsBlank(storeId)) return;
  ResetRun(s);
  s.BusinessDate = businessDate;
  s.StoreId = storeId;
  s.LookbackDays = CopurchaseLookbackDays();
  s.BucketSize = CopurchaseBucketSize();
  s.Running = true;
  s.Step = kStepCompute;
  TCopurchaseBatchAsyncHost::Queue();
}

bool IsCopurchaseBatchRunning() { return State().Running; }

void NoteCopurchaseBatchStartup() { State().StartupTime = NowLocal(); }

bool RunCopurchaseBatchStep() {
  TBatchState& s = State();
  if (!s.Running) return false;
  try {
    switch (s.Step) {
      case kStepCompute:
        Compute(s);
        s.Step = kStepWrite;
        break;
      case kStepWrite:
        if (s.WriteIndex < s.Buckets.size()) {
          WriteBucket(s);
          ++s.WriteIndex;
        } else {
          s.Step = kStepFinish;
        }
        break;
      case kStepFinish:
        SetAppSettings({kLastRunKey, kLastStatusKey}, {s.BusinessDate, "ok"});
        ResetRun(s);
        return true;
      default:
        ResetRun(s);
        return false;
    }
  } catch (const std::exception& e) {
    LogLine(std::string("copurchase_batch failed: ") + e.what());
    try {
      SetAppSettings({kLastRunKey, kLastStatusKey}, {s.BusinessDate, "error"});
    } catch (...) {
    }
    ResetRun(s);
    return true;
  }
  TCopurchaseBatchAsyncHost::Queue();
  return true;
}

void ResetCopurchaseBatch() {
  TBatchState& s = State();
  ResetRun(s);
  s.StartupTime = 0;
}

}  // namespace varnel
