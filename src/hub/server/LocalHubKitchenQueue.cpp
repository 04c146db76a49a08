// After a hub or web-order write: the kitchen delta, printed in the UI
// thread's next idle moment rather than inside the request, and the notice
// that tables changed. The queue and its flags live on the UI thread; only
// the handlers are read from other threads. Each queued job is also a row of
// hub_kitchen_deferred, written with the table order and cleared with the
// journalling of its tickets, so that a crash in between loses no ticket.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/ReceiptTableContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"

namespace varnel {

namespace {

struct TKitchenPrintJob {
  std::string TableId;
  TActiveTableOrderSnapshot Previous;  // the table order before the write that queued the job
  // An earlier run's job, recovered at the start: its tickets go to the journal only.
  bool Recovered = false;
  // Writes the database refused so far ("database is locked").
  int Refusals = 0;
};

std::deque<TKitchenPrintJob> g_queue;
// Jobs whose write the database refused, waiting for their next try; their
// records stay. A live one still stands for its table: a later write's delta
// is its own.
std::deque<TKitchenPrintJob> g_retry;
constexpr int kRefusedFirstPauseMs = 250;
constexpr int kRefusedPauseCapMs = 8000;
// By table: the table order as the last job that ran there found it, so
// as far as the kitchen has its tickets. A save stored before that job ran
// whose own job is queued after it (a refused job's next try comes between
// them, or any drain) is covered already.
std::map<std::string, TActiveTableOrderSnapshot> g_covered;
bool g_draining = false;
bool g_drainScheduled = false;

std::mutex g_handlerLock;
TLocalHubTableOrderService::TTablesChangedHandler g_onTablesChanged;
TLocalHubTableOrderService::TKitchenPrintFailedHandler g_onKitchenPrintFailed;

// ---- the durable record of a queued job ----

nlohmann::json DiscountJson(const TLineDiscountState& d) {
  return nlohmann::json{{"source", static_cast<int>(d.Source)},
                        {"kind", DiscountKindToText(d.Kind)},
                        {"value", d.Value},
                        {"minQuantity", d.MinQuantity},
                        {"reason", d.Reason}};
}

TLineDiscountState DiscountOf(const nlohmann::json& j) {
  TLineDiscountState d;
  d.Source = j.value("source", 0) == static_cast<int>(dsAutoMenuRule) ? dsAutoMenuRule : dsManual;
  d.Kind = TextToDiscountKind(j.value("kind", std::string()));
  d.Value = j.value("value", int64_t{0});
  d.MinQuantity = j.value("minQuantity", int32_t{0});
  d.Reason = j.value("reason", std::string());
  return d;
}

// Every member the kitchen delta and its tickets read.
std::string SnapshotJson(const TActiveTableOrderSnapshot& s) {
  nlohmann::json lines = nlohmann::json::array();
  for (const TTableOrderLineSnapshot& l : s.Lines) {
    nlohmann::json options = nlohmann::json::array();
    for (const TTableOrderLineOptionSnapshot& o : l.Options)
      options.push_back(nlohmann::json{{"groupId", o.OptionGroupId},
                                       {"itemId", o.OptionItemId},
                                       {"groupName", o.OptionGroupName},
                                       {"itemName", o.OptionItemName},
                                       {"priceDelta", o.PriceDelta},
                                       {"quantity", o.Quantity}});
    lines.push_back(nlohmann::json{{"lineId", l.TableOrderItemId},
                                   {"menuId", l.MenuId},
                                   {"menuName", l.MenuName},
                                   {"unitPrice", l.UnitPrice},
                                   {"quantity", l.Quantity},
                                   {"paidQuantity", l.PaidQuantity},
                                   {"options", std::move(options)},
                                   {"autoDiscount", DiscountJson(l.AutoDiscount)},
                                   {"manualDiscount", DiscountJson(l.ManualDiscount)},
                                   {"taxTreatment", TaxTreatmentToText(l.TaxTreatment)},
                                   {"taxDefinitionCode", l.TaxDefinitionCode},
                                   {"taxDefinitionId", l.TaxDefinitionId},
                                   {"taxRateBp", l.TaxRateBp},
                                   {"hasTaxRate", l.HasTaxRate},
                                   {"isTakeaway", l.IsTakeaway}});
  }
  nlohmann::json j = TableOrderHeadToJson<nlohmann::json>(s);
  j["lines"] = std::move(lines);
  return j.dump();
}

// False when the text is no snapshot this program wrote.
bool SnapshotOf(const std::string& text, TActiveTableOrderSnapshot& s) {
  s = TActiveTableOrderSnapshot{};
  try {
    const nlohmann::json j = ParseJsonInput(text);
    if (!j.is_object()) return false;
    s.Found = j.value("found", false);
    s.TableOrderId = j.value("tableOrderId", std::string());
    s.TableId = j.value("tableId", std::string());
    s.OrderId = j.value("orderId", std::string());
    s.GuestCount = j.value("guestCount", int32_t{0});
    s.TotalAmount = j.value("totalAmount", int64_t{0});
    s.Status = j.value("status", std::string());
    s.LocalRevision = j.value("revision", int64_t{0});
    s.UpdatedAt = j.value("updatedAt", std::string());
    s.OrderDiscount.Kind = TextToDiscountKind(j.value("orderDiscountKind", std::string()));
    s.OrderDiscount.Value = j.value("orderDiscountValue", int64_t{0});
    s.OrderDiscount.Reason = j.value("orderDiscountReason", std::string());
    for (const nlohmann::json& lj : j.at("lines")) {
      TTableOrderLineSnapshot l;
      l.TableOrderItemId = lj.value("lineId", std::string());
      l.MenuId = lj.value("menuId", std::string());
      l.MenuName = lj.value("menuName", std::string());
      l.UnitPrice = lj.value("unitPrice", int64_t{0});
      l.Quantity = lj.value("quantity", int32_t{0});
      l.PaidQuantity = lj.value("paidQuantity", int32_t{0});
      for (const nlohmann::json& oj : lj.at("options")) {
        TTableOrderLineOptionSnapshot o;
        o.OptionGroupId = oj.value("groupId", std::string());
        o.OptionItemId = oj.value("itemId", std::string());
        o.OptionGroupName = oj.value("groupName", std::string());
        o.OptionItemName = oj.value("itemName", std::string());
        o.PriceDelta = oj.value("priceDelta", int64_t{0});
        o.Quantity = oj.value("quantity", int32_t{0});
        l.Options.push_back(std::move(o));
      }
      l.AutoDiscount = DiscountOf(lj.at("autoDiscount"));
      l.ManualDiscount = DiscountOf(lj.at("manualDiscount"));
      l.TaxTreatment = TaxTreatmentFromText(lj.value("taxTreatment", std::string()));
      l.TaxDefinitionCode = lj.value("taxDefinitionCode", std::string());
      l.TaxDefinitionId = lj.value("taxDefinitionId", std::string());
      l.TaxRateBp = lj.value("taxRateBp", int32_t{0});
      l.HasTaxRate = lj.value("hasTaxRate", false);
      l.IsTakeaway = lj.value("isTakeaway", false);
      s.Lines.push_back(std::move(l));
    }
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  } catch (const EJsonInput&) {
    return false;
  }
}

void ClearDeferred(const std::string& tableId) {
  DbWrite([&] {
    TAppDbUtils::ExecBound("DELETE FROM hub_kitchen_deferred WHERE table_id = :table_id",
                           [&](TSqlQuery& q) { q.ParamByName("table_id").SetAsString(tableId); });
  });
}

// The state the table's record holds; false without a readable one.
bool RecordedPrevious(const std::string& tableId, TActiveTableOrderSnapshot& previous) {
  auto q = dmDatabase->NewQuery("SELECT previous_json FROM hub_kitchen_deferred WHERE table_id = :table_id");
  q->ParamByName("table_id").SetAsString(tableId);
  q->Open();
  const std::string text = q->Eof() ? std::string() : FieldText(*q, "previous_json");
  q->Close();
  return !text.empty() && SnapshotOf(text, previous);
}

// One job: its tickets go into the pool's journal in the write that clears
// its record, and to the printer once that write committed (print), or stay
// in the journal for the pool's recovery (not print). False (with the
// message) when some could not be queued.
bool RunJob(const TActiveTableOrderSnapshot& queuedPrevious, const std::string& tableId, bool print,
            std::string& error) {
  bool queued = false;
  TActiveTableOrderSnapshot now;
  TPrintPoolService::StageKitchenTickets();
  try {
    DbWrite([&] {
      // The table's record holds the state before its first save since the
      // last job: a later save's job may reach the queue before an earlier one's.
      TActiveTableOrderSnapshot recorded;
      const TActiveTableOrderSnapshot& previous = RecordedPrevious(tableId, recorded) ? recorded : queuedPrevious;
      TTableOrderRepository().LoadActiveTableOrderHead(tableId, now);
      // A later state of the same order the kitchen already has replaces the job's older one.
      const auto covered = g_covered.find(LowerAscii(tableId));
      const bool coveredLater =
          covered != g_covered.end() && now.Found && covered->second.TableOrderId == now.TableOrderId &&
          (!previous.Found || previous.TableOrderId != now.TableOrderId ||
           previous.LocalRevision < covered->second.LocalRevision);
      queued = TLocalHubTableOrderService::QueueKitchenPrintForTable(coveredLater ? covered->second : previous,
                                                                     tableId, error);
      ClearDeferred(tableId);
      TTableOrderRepository().LoadActiveTableOrder(tableId, now);
    });
  } catch (...) {
    TPrintPoolService::LeaveStagedKitchenTickets();
    throw;
  }
  if (now.Found)
    g_covered[LowerAscii(tableId)] = std::move(now);
  else
    g_covered.erase(LowerAscii(tableId));
  if (print)
    TPrintPoolService::ReleaseStagedKitchenTickets();
  else
    TPrintPoolService::LeaveStagedKitchenTickets();
  return queued;
}

// Another connection held the file: the write may go through on a later
// try, so the job and its record are kept.
bool RefusedForNow(const std::exception& e) {
  const auto* db = dynamic_cast<const ESqlDatabaseError*>(&e);
  return db && ((db->ErrorCode() & 0xFF) == SQLITE_BUSY || (db->ErrorCode() & 0xFF) == SQLITE_LOCKED);
}

void RunRetry();

// The job runs again after a pause that doubles with each refusal; its
// record stays meanwhile, for the next start should this run end first.
void RetryRefusedJob(TKitchenPrintJob job) {
  const int pause = std::min(kRefusedPauseCapMs, kRefusedFirstPauseMs << std::min(job.Refusals, 8));
  ++job.Refusals;
  LogLine(FormatSafe("LocalHubTableOrderService: kitchen work of table %s kept; the database refused its write, "
                     "tried again in %d ms",
                     {job.TableId, pause}));
  g_retry.push_back(std::move(job));
  TPrintPoolService::RetryLater(pause, [] { RunRetry(); });
}

// The job failed outright: it is announced now, so its record goes.
void ForgetFailedJob(const std::string& tableId) {
  try {
    ClearDeferred(tableId);
  } catch (const std::exception& e) {
    LogLine(std::string("LocalHubTableOrderService: deferred kitchen record not cleared: ") + e.what());
  }
}

// Receives the posted calls: data 0 drains the queue, data 1 tells the main window.
class TKitchenPrintQueueHost {
 public:
  static void ScheduleDrain() {
    if (g_drainScheduled) return;
    g_drainScheduled = true;
    UiDispatcher().Post([] { HandleAsyncCall(0); });
  }

  static void HandleAsyncCall(int data) {
    if (data != 1) {
      // A job's write would wait for a sub's save being stored: it runs once
      // that ended instead, and one job a turn, so the UI's own events run
      // between them.
      if (!DbWriteTurnFreeOrKeep([] { HandleAsyncCall(0); })) return;
      DrainKitchenQueue(1);
      return;
    }
    TLocalHubTableOrderService::TTablesChangedHandler handler;
    {
      std::lock_guard<std::mutex> g(g_handlerLock);
      handler = g_onTablesChanged;
    }
    if (handler) handler();
  }

  // One job; a failure is told, and does not stop the others.
  static void RunQueuedJob(const TKitchenPrintJob& job) {
    try {
      std::string error;
      if (!RunJob(job.Previous, job.TableId, true, error)) {
        LogLine("LocalHubTableOrderService: deferred kitchen enqueue: " + error);
        TLocalHubTableOrderService::ReportKitchenPrintFailure(job.TableId, error);
      }
    } catch (const std::exception& e) {
      LogLine(std::string("LocalHubTableOrderService: deferred kitchen enqueue exception: ") + e.what());
      if (RefusedForNow(e)) {
        RetryRefusedJob(job);
        return;
      }
      ForgetFailedJob(job.TableId);
      TLocalHubTableOrderService::ReportKitchenPrintFailure(job.TableId, e.what());
    }
  }

  static void DrainKitchenQueue(size_t most = SIZE_MAX) {
    if (g_draining) return;
    g_draining = true;
    for (size_t ran = 0; ran < most && !g_queue.empty(); ++ran) {
      TKitchenPrintJob job = std::move(g_queue.front());
      g_queue.pop_front();
      RunQueuedJob(job);
    }
    g_draining = false;
    g_drainScheduled = false;
    if (!g_queue.empty()) ScheduleDrain();
  }
};

// The refused jobs try again: a live one before the queue's others, a
// recovered one into the journal, which the pool's recovery then lists.
void RunRetry() {
  std::deque<TKitchenPrintJob> due = std::move(g_retry);
  g_retry.clear();
  bool recovered = false;
  while (!due.empty()) {
    TKitchenPrintJob job = std::move(due.back());
    due.pop_back();
    if (!job.Recovered) {
      g_queue.push_front(std::move(job));
      continue;
    }
    try {
      std::string error;
      if (!RunJob(job.Previous, job.TableId, false, error)) {
        LogLine("LocalHubTableOrderService: earlier kitchen work: " + error);
        TLocalHubTableOrderService::ReportKitchenPrintFailure(job.TableId, error);
      }
      recovered = true;
    } catch (const std::exception& e) {
      LogLine(std::string("LocalHubTableOrderService: earlier kitchen work raised: ") + e.what());
      // Otherwise the record stays for the next start.
      if (RefusedForNow(e)) RetryRefusedJob(std::move(job));
    }
  }
  if (recovered) TPrintPoolService::RecoverUnprintedJobs();
  if (!g_queue.empty()) TKitchenPrintQueueHost::ScheduleDrain();
}

}  // namespace

void TLocalHubTableOrderService::SetOnTablesChanged(TTablesChangedHandler handler) {
  std::lock_guard<std::mutex> g(g_handlerLock);
  g_onTablesChanged = std::move(handler);
}

void TLocalHubTableOrderService::SetOnKitchenPrintFailed(TKitchenPrintFailedHandler handler) {
  std::lock_guard<std::mutex> g(g_handlerLock);
  g_onKitchenPrintFailed = std::move(handler);
}

bool TLocalHubTableOrderService::HasTablesChangedHandler() {
  std::lock_guard<std::mutex> g(g_handlerLock);
  return static_cast<bool>(g_onTablesChanged);
}

bool TLocalHubTableOrderService::HasKitchenPrintFailedHandler() {
  std::lock_guard<std::mutex> g(g_handlerLock);
  return static_cast<bool>(g_onKitchenPrintFailed);
}

void TLocalHubTableOrderService::NotifyTablesChanged() {
  {
    std::lock_guard<std::mutex> g(g_handlerLock);
    if (!g_onTablesChanged) return;
  }
  // Always later and on the UI thread, also when the hub's reader threads call.
  UiDispatcher().Post([] { TKitchenPrintQueueHost::HandleAsyncCall(1); });
}

void TLocalHubTableOrderService::EnqueueKitchenPrint(const TActiveTableOrderSnapshot& previous,
                                                     const std::string& tableId) {
  const std::string table = TrimText(tableId);
  if (table.empty()) return;
  // Two writes before a drain: the delta against the older state covers both,
  // and a second job would print the later write's lines again.
  for (const TKitchenPrintJob& job : g_queue)
    if (SameTextAscii(job.TableId, table)) return;
  for (const TKitchenPrintJob& job : g_retry)
    if (!job.Recovered && SameTextAscii(job.TableId, table)) return;
  if (g_queue.size() >= kKitchenQueueLimit) {
    // The oldest job belongs to a stored order: it is run now rather than dropped.
    LogLine(FormatSafe("LocalHubTableOrderService: kitchen print queue full (%d), running the oldest now",
                       {static_cast<int64_t>(g_queue.size())}));
    TKitchenPrintJob oldest = std::move(g_queue.front());
    g_queue.pop_front();
    TKitchenPrintQueueHost::RunQueuedJob(oldest);
  }
  g_queue.push_back(TKitchenPrintJob{table, previous});
  TKitchenPrintQueueHost::ScheduleDrain();
}

void TLocalHubTableOrderService::RecordDeferredKitchenJob(const std::string& tableId,
                                                          const TActiveTableOrderSnapshot& previous) {
  RecordDeferredKitchenJobText(tableId, DeferredKitchenJobText(previous));
}

std::string TLocalHubTableOrderService::DeferredKitchenJobText(const TActiveTableOrderSnapshot& previous) {
  return SnapshotJson(previous);
}

void TLocalHubTableOrderService::RecordDeferredKitchenJobText(const std::string& tableId,
                                                              const std::string& previousText) {
  const std::string table = TrimText(tableId);
  if (table.empty()) return;
  // A record already there keeps its older state, as the queued job does.
  DbWrite([&] {
    TAppDbUtils::ExecBound(
        "INSERT OR IGNORE INTO hub_kitchen_deferred (table_id, previous_json, created_at) VALUES (:table_id, "
        ":previous_json, :created_at)",
        [&](TSqlQuery& q) {
          q.ParamByName("table_id").SetAsString(table);
          q.ParamByName("previous_json").SetAsString(previousText);
          q.ParamByName("created_at").SetAsString(TAppClock::NowIso());
        });
  });
}

int TLocalHubTableOrderService::RecoverDeferredKitchenJobs() {
  if (!IsMainThread() || !dmDatabase) return 0;
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    auto q = dmDatabase->NewQuery("SELECT table_id, previous_json FROM hub_kitchen_deferred ORDER BY created_at, rowid");
    for (q->Open(); !q->Eof(); q->Next()) rows.emplace_back(FieldText(*q, "table_id"), FieldText(*q, "previous_json"));
    q->Close();
  } catch (const std::exception& e) {
    LogLine(std::string("LocalHubTableOrderService: deferred kitchen recovery failed: ") + e.what());
    return 0;
  }
  int found = 0;
  for (const auto& [tableId, text] : rows) {
    bool ours = false;
    for (const TKitchenPrintJob& job : g_queue) ours = ours || SameTextAscii(job.TableId, tableId);
    for (const TKitchenPrintJob& job : g_retry) ours = ours || SameTextAscii(job.TableId, tableId);
    if (ours) continue;
    ++found;
    LogLine("LocalHubTableOrderService: kitchen work of an earlier run, table=" + tableId);
    TActiveTableOrderSnapshot previous;
    std::string error;
    try {
      if (!SnapshotOf(text, previous)) {
        // Against no state at all the whole order would go to the kitchen again.
        LogLine("LocalHubTableOrderService: unreadable deferred kitchen record, table=" + tableId);
        ClearDeferred(tableId);
        continue;
      }
      // The tickets stay in the pool's journal, for its recovery to announce.
      if (!RunJob(previous, tableId, false, error)) {
        LogLine("LocalHubTableOrderService: earlier kitchen work: " + error);
        ReportKitchenPrintFailure(tableId, error);
      }
    } catch (const std::exception& e) {
      // The record stays for the next start, and a refused write is tried again in this run.
      LogLine(std::string("LocalHubTableOrderService: earlier kitchen work raised: ") + e.what());
      if (RefusedForNow(e)) RetryRefusedJob(TKitchenPrintJob{tableId, previous, true, 0});
    }
  }
  return found;
}

bool TLocalHubTableOrderService::PrintKitchenForTable(const TActiveTableOrderSnapshot& previous,
                                                      const std::string& tableId, bool queue, std::string& error) {
  error.clear();
  if (IsBlank(tableId) || !TOrderPrintSettingsService::GetKitchenPrintEnabled()) return true;
  // The order is read once: the largest one the rule allows takes a while.
  TSalesFlowService flow;
  int32_t guests = 0;
  if (!flow.RestoreActiveTableOrder(tableId, guests)) return true;
  TOrderDraft draft;
  flow.BuildOrderDraft(TStoreContextService::GetStoreId(), draft);
  TReceiptTableContextService::FillTableContext(draft, tableId);
  return queue ? TKitchenPrintService::EnqueueDelta(draft, previous, error, &flow.Cart->Lines)
               : TKitchenPrintService::PrintDeltaNow(draft, previous, error, &flow.Cart->Lines);
}

bool TLocalHubTableOrderService::QueueKitchenPrintForTable(const TActiveTableOrderSnapshot& previous,
                                                           const std::string& tableId, std::string& error) {
  return PrintKitchenForTable(previous, tableId, true, error);
}

bool TLocalHubTableOrderService::BuildTableOrderDraft(const std::string& tableId, TOrderDraft& draft) {
  if (IsBlank(tableId)) return false;
  TSalesFlowService flow;
  int32_t guests = 0;
  flow.RestoreActiveTableOrder(tableId, guests);
  if (flow.Cart->GetLineCount() < 1) return false;
  flow.BuildOrderDraft(TStoreContextService::GetStoreId(), draft);
  TReceiptTableContextService::FillTableContext(draft, tableId);
  return true;
}

bool TLocalHubTableOrderService::PrintKitchenDelta(const TOrderDraft& draft, const TActiveTableOrderSnapshot& previous,
                                                   bool queue, std::string& error) {
  error.clear();
  if (!TKitchenPrintRepository().HasSnapshots(draft.OrderId)) return true;
  return queue ? TKitchenPrintService::EnqueueDelta(draft, previous, error, nullptr)
               : TKitchenPrintService::PrintDeltaNow(draft, previous, error, nullptr);
}

bool TLocalHubTableOrderService::QueueKitchenDelta(const TOrderDraft& draft, const TActiveTableOrderSnapshot& previous,
                                                   std::string& error) {
  return PrintKitchenDelta(draft, previous, true, error);
}

void TLocalHubTableOrderService::ReportKitchenPrintFailure(const std::string& tableId, const std::string& error) {
  TKitchenPrintFailedHandler handler;
  {
    std::lock_guard<std::mutex> g(g_handlerLock);
    handler = g_onKitchenPrintFailed;
  }
  if (!handler) return;
  try {
    TOrderDraft draft;
    TReceiptTableContextService::FillTableContext(draft, tableId);
    handler(TrimText(draft.TableName), error);
  } catch (const std::exception& e) {
    LogLine(std::string("LocalHubTableOrderService: kitchen failure notice raised: ") + e.what());
  }
}

void TLocalHubTableOrderService::DrainKitchenQueue() { TKitchenPrintQueueHost::DrainKitchenQueue(); }

size_t TLocalHubTableOrderService::KitchenQueueCount() { return g_queue.size() + g_retry.size(); }

void TLocalHubTableOrderService::ResetForTests() {
  g_queue.clear();
  g_retry.clear();
  g_covered.clear();
  g_draining = false;
  g_drainScheduled = false;
  std::lock_guard<std::mutex> g(g_handlerLock);
  g_onTablesChanged = nullptr;
  g_onKitchenPrintFailed = nullptr;
}

}  // namespace varnel
