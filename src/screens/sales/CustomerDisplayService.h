#pragma once
// The only way into the customer display on a second monitor. The display
// window itself is not part of the program yet, so only the no-display case
// is served: with customer_display_monitor at 0 (or no usable second
// monitor) a cart push releases the display, which never exists. UI thread
// only; class-level operations, no instances.
#include <string>

#include "data/SalesTypes.h"

namespace varnel {

class TCustomerDisplayService {
 public:
  // The cart after a totals refresh.
  static void UpdateCart(const TCartLineList& lines, const TCartTotals& totals, const std::string& tableLabel);
  // Hides and frees the display window when one exists.
  static void ReleaseDisplay();
  // Whether a display window exists and shows.
  static bool IsDisplayShown();
  // A monitor the display may use: set (1-based), present, and at least two monitors.
  static bool IsDisplayMonitorUsable(int monitor);
};

}  // namespace varnel
