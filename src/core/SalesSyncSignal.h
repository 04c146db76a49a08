#pragma once
// One process-wide "sales data changed" flag: sale, payment and refund code
// mark it, the main window consumes it and brings the next upload forward.
namespace varnel {

class TSalesSyncSignal {
 public:
  static void MarkSalesDataChanged();
  // Clears the flag; true when it was set. Several marks count as one.
  static bool ConsumeSalesDataChanged();
};

}  // namespace varnel
