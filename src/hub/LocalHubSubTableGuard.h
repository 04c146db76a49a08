#pragma once
// Tables the main terminal is working on in a way a sub terminal must not
// disturb: a dutch pay or a split in progress. The hub refuses sub terminals
// on them and the tables list marks them. Marks live in memory; any thread.
#include <cstdint>
#include <string>

namespace varnel {

enum class TSubTableBlockReason : std::uint8_t { None = 0, DutchPayActive = 1, SplitInProgress = 2 };

class TLocalHubSubTableGuard {
 public:
  // Table ids are trimmed and compared ignoring ASCII case.
  static void MarkDutchPayActive(const std::string& tableId);
  static void UnmarkDutchPayActive(const std::string& tableId);
  static void MarkSplitInProgress(const std::string& tableId);
  static void UnmarkSplitInProgress(const std::string& tableId);
  // From the marks only (a dutch pay wins over a split); usable on the
  // hub's listen thread.
  static TSubTableBlockReason GetBlockReason(const std::string& tableId);
  // The marks, else a dutch pay when the caller knows of an open split
  // settlement or dutch pay of the table's order.
  static TSubTableBlockReason GetTableBlockReason(const std::string& tableId, bool hasOpenSplitOrDutchPay);
  // "dutch_pay_active", "split_in_progress" or empty.
  static std::string BlockReasonText(TSubTableBlockReason reason);
  static void ClearAll();
};

}  // namespace varnel
