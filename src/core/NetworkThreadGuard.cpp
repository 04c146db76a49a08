/*
 * Stops or reports network transfers started on the UI thread. CheckTransferOffUiThread applies
 * the process-wide rule, logs the transfer and adds it to a list that TakeUiThreadTransfers
 * empties. A per-thread flag, set by TPlayWorkerForTests, exempts the calling thread.
 */
#include "core/NetworkThreadGuard.h"

#include <atomic>
#include <mutex>

#include "core/AppLog.h"
#include "core/AppThread.h"

namespace varnel {

namespace {

std::atomic<TUiThreadTransferRule> g_rule{TUiThreadTransferRule::Refuse};
std::mutex g_lock;
std::vector<std::string> g_seen;
// Once 64 entries wait, further transfers are still logged but not remembered until the list is
// taken.
constexpr size_t kMaxRemembered = 64;
thread_local bool t_playsWorker = false;

}  // namespace

void CheckTransferOffUiThread(std::string_view client, std::string_view method, std::string_view url) {
  if (!IsMainThread() || t_playsWorker) return;
  // Cut at the first "?" or "#": "/pay?key=1" becomes "/pay". Without either, the whole address
  // stays.
  const std::string_view address = url.substr(0, url.find_first_of("?#"));
  const std::string what = std::string(method) + " " + std::string(address);
  const bool refuse = g_rule.load() == TUiThreadTransferRule::Refuse;
  LogLine(std::string(client) + (refuse ? ": refused on the UI thread: " : ": transfer on the UI thread: ") + what);
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_seen.size() < kMaxRemembered) g_seen.push_back(std::string(client) + " " + what);
  }
  if (refuse) throw ETransferOnUiThread("Network transfer refused on the UI thread: " + what);
}

void SetUiThreadTransferRule(TUiThreadTransferRule rule) { g_rule = rule; }

TUiThreadTransferRule UiThreadTransferRule() { return g_rule.load(); }

// Saving the old flag lets these objects nest: an inner one ending leaves the outer one in force.
TPlayWorkerForTests::TPlayWorkerForTests() : previous_(t_playsWorker) { t_playsWorker = true; }

TPlayWorkerForTests::~TPlayWorkerForTests() { t_playsWorker = previous_; }

std::vector<std::string> TakeUiThreadTransfers() {
  std::lock_guard<std::mutex> g(g_lock);
  std::vector<std::string> out;
  out.swap(g_seen);
  return out;
}

}  // namespace varnel
