#pragma once
// The order store. This part holds the daily numbering and the two repair
// passes that start-up runs over stored numbers; saving and loading orders
// come with the sales data model.
#include <string>

namespace varnel {

class TOrderRepository {
 public:
  TOrderRepository() = default;

  // Takes the next daily number of a terminal and records it in
  // order_daily_counters; raises when the four-digit range is used up.
  void AllocateDailySequence(const std::string& storeProfileId, const std::string& terminalId,
                             const std::string& terminalCodeHint, const std::string& businessDate, int& sequence,
                             std::string& terminalCode, std::string& displayOrderNo);
  // Numbers the store's orders that lack a display number, business date,
  // terminal code or sequence, in the order they were created.
  void BackfillOrderNumbers(const std::string& storeProfileId, int cutoffHour);
  // Raises the counters to the highest sequences found in orders, for one
  // business date or, when it is blank, for all.
  void RebuildDailyCounters(const std::string& storeProfileId, const std::string& businessDate);

  // The first non-empty of the trimmed hint, the trimmed terminal id and "POS".
  static std::string ResolveTerminalCode(const std::string& hint, const std::string& terminalId);
};

}  // namespace varnel
