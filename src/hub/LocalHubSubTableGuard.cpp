/*
 * Holds two in-memory sets of table ids, one for dutch pays and one for splits, and answers which
 * of them blocks a table. The Mark and Unmark methods pass their set to one shared helper each,
 * KeyOf brings ids to one form for storing and for lookup, and g_lock covers both sets. A mark is
 * a plain flag, not a count: one Unmark ends it however often it was set.
 */
#include "hub/LocalHubSubTableGuard.h"

#include <mutex>
#include <unordered_map>

#include "core/StrUtils.h"

namespace varnel {

namespace {

std::mutex g_lock;
// Only the presence of a key counts in these two maps; the stored value is not read.
std::unordered_map<std::string, bool> g_dutchPay;
std::unordered_map<std::string, bool> g_split;

std::string KeyOf(const std::string& tableId) { return LowerAscii(TrimText(tableId)); }

void Mark(std::unordered_map<std::string, bool>& set, const std::string& tableId) {
  // A blank id is ignored, so no mark can stand under the empty key.
  const std::string key = KeyOf(tableId);
  if (key.empty()) return;
  std::lock_guard<std::mutex> g(g_lock);
  set[key] = true;
}

void Unmark(std::unordered_map<std::string, bool>& set, const std::string& tableId) {
  const std::string key = KeyOf(tableId);
  if (key.empty()) return;
  std::lock_guard<std::mutex> g(g_lock);
  set.erase(key);
}

}  // namespace

void TLocalHubSubTableGuard::MarkDutchPayActive(const std::string& tableId) { Mark(g_dutchPay, tableId); }
void TLocalHubSubTableGuard::UnmarkDutchPayActive(const std::string& tableId) { Unmark(g_dutchPay, tableId); }
void TLocalHubSubTableGuard::MarkSplitInProgress(const std::string& tableId) { Mark(g_split, tableId); }
void TLocalHubSubTableGuard::UnmarkSplitInProgress(const std::string& tableId) { Unmark(g_split, tableId); }

TSubTableBlockReason TLocalHubSubTableGuard::GetBlockReason(const std::string& tableId) {
  const std::string key = KeyOf(tableId);
  if (key.empty()) return TSubTableBlockReason::None;
  std::lock_guard<std::mutex> g(g_lock);
  if (g_dutchPay.count(key)) return TSubTableBlockReason::DutchPayActive;
  if (g_split.count(key)) return TSubTableBlockReason::SplitInProgress;
  return TSubTableBlockReason::None;
}

TSubTableBlockReason TLocalHubSubTableGuard::GetTableBlockReason(const std::string& tableId,
                                                                  bool hasOpenSplitOrDutchPay) {
  // A mark outranks the caller's hint: a marked split stays SplitInProgress even when
  // hasOpenSplitOrDutchPay is true.
  const TSubTableBlockReason reason = GetBlockReason(tableId);
  if (reason == TSubTableBlockReason::None && hasOpenSplitOrDutchPay) return TSubTableBlockReason::DutchPayActive;
  return reason;
}

std::string TLocalHubSubTableGuard::BlockReasonText(TSubTableBlockReason reason) {
  switch (reason) {
    case TSubTableBlockReason::DutchPayActive:
      return "dutch_pay_active";
    case TSubTableBlockReason::SplitInProgress:
      return "split_in_progress";
    default:
      return std::string();
  }
}

void TLocalHubSubTableGuard::ClearAll() {
  std::lock_guard<std::mutex> g(g_lock);
  g_dutchPay.clear();
  g_split.clear();
}

}  // namespace varnel
