#include "screens/sales/CustomerDisplayService.h"

#include "core/PlatformSeams.h"
#include "core/StoreContextService.h"

namespace varnel {

bool TCustomerDisplayService::IsDisplayMonitorUsable(int monitor) {
  if (monitor < 1) return false;
  const int count = static_cast<int>(GetMonitors().size());
  return count >= 2 && count >= monitor;
}

void TCustomerDisplayService::UpdateCart(const TCartLineList& lines, const TCartTotals& totals,
                                         const std::string& tableLabel) {
  (void)lines;
  (void)totals;
  (void)tableLabel;
  if (!IsDisplayMonitorUsable(TStoreContextService::GetCustomerDisplayMonitor())) ReleaseDisplay();
  // With a usable monitor the window would show the cart; it comes with the
  // customer display itself.
}

void TCustomerDisplayService::ReleaseDisplay() {}

bool TCustomerDisplayService::IsDisplayShown() { return false; }

}  // namespace varnel
