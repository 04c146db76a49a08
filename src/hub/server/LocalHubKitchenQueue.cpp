// After a hub or web-order write: the kitchen delta, printed in the UI
// thread's next idle moment rather than inside the request, and the notice
// that tables changed. The queue and its flags live on the UI thread; only
// the handlers are read from other threads.
#include <deque>
#include <mutex>

#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/ReceiptTableContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"

namespace varnel {

namespace {

struct TKitchenPrintJob {
  std::string TableId;
  TActiveTableOrderSnapshot Previous;  // the table order before the write that queued the job
};

std::deque<TKitchenPrintJob> g_queue;
bool g_draining = false;
bool g_drainScheduled = false;

std::mutex g_handlerLock;
TLocalHubTableOrderService::TTablesChangedHandler g_onTablesChanged;
TLocalHubTableOrderService::TKitchenPrintFailedHandler g_onKitchenPrintFailed;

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
      DrainKitchenQueue();
      return;
    }
    TLocalHubTableOrderService::TTablesChangedHandler handler;
    {
      std::lock_guard<std::mutex> g(g_handlerLock);
      handler = g_onTablesChanged;
    }
    if (handler) handler();
  }

  static void DrainKitchenQueue() {
    if (g_draining) return;
    g_draining = true;
    while (!g_queue.empty()) {
      TKitchenPrintJob job = std::move(g_queue.front());
      g_queue.pop_front();
      try {
        std::string error;
        if (!TLocalHubTableOrderService::QueueKitchenPrintForTable(job.Previous, job.TableId, error)) {
          LogLine("LocalHubTableOrderService: deferred kitchen enqueue: " + error);
          TLocalHubTableOrderService::ReportKitchenPrintFailure(job.TableId, error);
        }
      } catch (const std::exception& e) {
        LogLine(std::string("LocalHubTableOrderService: deferred kitchen enqueue exception: ") + e.what());
        TLocalHubTableOrderService::ReportKitchenPrintFailure(job.TableId, e.what());
      }
    }
    g_draining = false;
    g_drainScheduled = false;
    if (!g_queue.empty()) ScheduleDrain();
  }
};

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
  if (g_queue.size() >= kKitchenQueueLimit) {
    LogLine(FormatSafe("LocalHubTableOrderService: kitchen print queue full (%d), dropping oldest",
                       {static_cast<int64_t>(g_queue.size())}));
    g_queue.pop_front();
  }
  g_queue.push_back(TKitchenPrintJob{table, previous});
  TKitchenPrintQueueHost::ScheduleDrain();
}

bool TLocalHubTableOrderService::PrintKitchenForTable(const TActiveTableOrderSnapshot& previous,
                                                      const std::string& tableId, bool queue, std::string& error) {
  error.clear();
  if (IsBlank(tableId) || !TOrderPrintSettingsService::GetKitchenPrintEnabled()) return true;
  TActiveTableOrderSnapshot current;
  TTableOrderRepository().LoadActiveTableOrder(tableId, current);
  if (!current.Found) return true;
  TSalesFlowService flow;
  int32_t guests = 0;
  flow.RestoreActiveTableOrder(tableId, guests);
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

size_t TLocalHubTableOrderService::KitchenQueueCount() { return g_queue.size(); }

void TLocalHubTableOrderService::ResetForTests() {
  g_queue.clear();
  g_draining = false;
  g_drainScheduled = false;
  std::lock_guard<std::mutex> g(g_handlerLock);
  g_onTablesChanged = nullptr;
  g_onKitchenPrintFailed = nullptr;
}

}  // namespace varnel
