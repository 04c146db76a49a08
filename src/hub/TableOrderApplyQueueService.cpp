/*
 * Keeps busy reasons and parked orders in two process-wide maps, in memory only, so a restart
 * loses them. Both maps are keyed by the trimmed table id, and one mutex guards both, which lets
 * the static methods be called from different threads.
 */
#include "hub/TableOrderApplyQueueService.h"

#include <map>
#include <mutex>

#include "core/AppLog.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

std::mutex g_lock;
std::map<std::string, TTableBusyReason> g_busy;
std::map<std::string, std::vector<TPendingTableOrder>> g_pending;

}  // namespace

bool TTableOrderApplyQueueService::IsTableBusy(const std::string& tableId) {
  const std::string key = TrimText(tableId);
  if (key.empty()) return false;
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_busy.find(key);
  return it != g_busy.end() && it->second != TTableBusyReason::None;
}

void TTableOrderApplyQueueService::EnqueuePending(const std::string& tableId, const std::string& tableOrderId,
                                                  const std::string& payload, const std::string& requestId) {
  const std::string key = TrimText(tableId);
  if (key.empty()) return;
  const std::string req = TrimText(requestId);
  size_t total = 0;
  {
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<TPendingTableOrder>& list = g_pending[key];
    // Without a request id there is nothing to compare, so such entries are parked each time, even
    // when they repeat.
    if (!req.empty())
      for (const auto& e : list)
        if (SameTextAscii(e.RequestId, req)) {
          LogLine("TableOrderApplyQueue: duplicate requestId=" + req + " table=" + key + " ignored");
          return;
        }
    list.push_back(TPendingTableOrder{key, TrimText(tableOrderId), req, payload, NowLocal()});
    // Taken while the lock is held, so the line logged after its release gives the count this call
    // produced.
    total = list.size();
  }
  LogLine("TableOrderApplyQueue: enqueued pending table=" + key + " req=" + req + " total=" + std::to_string(total));
}

std::vector<TPendingTableOrder> TTableOrderApplyQueueService::PendingFor(const std::string& tableId) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_pending.find(TrimText(tableId));
  // Looked up with find, so asking about an unknown table adds no empty list; the caller gets a
  // copy it can read without the lock.
  return it == g_pending.end() ? std::vector<TPendingTableOrder>() : it->second;
}

void TTableOrderApplyQueueService::ClearForTests() {
  std::lock_guard<std::mutex> g(g_lock);
  g_busy.clear();
  g_pending.clear();
}

}  // namespace varnel
