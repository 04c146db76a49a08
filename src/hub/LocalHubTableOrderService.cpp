/*
 * Stores one handler for each of two events and calls it when the event is reported. The handler
 * is copied under g_lock and the copy runs after the lock is released, so a handler may itself set
 * or clear handlers without blocking on the lock. NotifyTablesChanged does this on the UI thread,
 * ReportKitchenPrintFailure on the calling thread.
 */
#include "hub/LocalHubTableOrderService.h"

#include <mutex>

#include "core/UiDispatcher.h"

namespace varnel {

namespace {
std::mutex g_lock;
TLocalHubTableOrderService::TTablesChanged g_tablesChanged;
TLocalHubTableOrderService::TKitchenPrintFailed g_kitchenPrintFailed;
}  // namespace

void TLocalHubTableOrderService::SetOnTablesChanged(TTablesChanged handler) {
  std::lock_guard<std::mutex> g(g_lock);
  g_tablesChanged = std::move(handler);
}

void TLocalHubTableOrderService::SetOnKitchenPrintFailed(TKitchenPrintFailed handler) {
  std::lock_guard<std::mutex> g(g_lock);
  g_kitchenPrintFailed = std::move(handler);
}

bool TLocalHubTableOrderService::HasTablesChangedHandler() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_tablesChanged);
}

bool TLocalHubTableOrderService::HasKitchenPrintFailedHandler() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_kitchenPrintFailed);
}

void TLocalHubTableOrderService::NotifyTablesChanged() {
  UiDispatcher().Post([] {
    TTablesChanged handler;
    {
      std::lock_guard<std::mutex> g(g_lock);
      handler = g_tablesChanged;
    }
    if (handler) handler();
  });
}

void TLocalHubTableOrderService::ReportKitchenPrintFailure(const std::string& tableName, const std::string& error) {
  TKitchenPrintFailed handler;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The copy also keeps the handler alive if another thread replaces it during the call.
    handler = g_kitchenPrintFailed;
  }
  if (handler) handler(tableName, error);
}

}  // namespace varnel
