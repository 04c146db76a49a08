#pragma once
// Stand-in for the hub's table-order service until it lands: the two
// handlers the main window registers (tables changed, a deferred kitchen
// print failed) and the notice that tables changed, which reaches the
// registered handler on the UI thread. The hub's own table orders and
// kitchen queue come with it.
#include <functional>
#include <string>

namespace varnel {

class TLocalHubTableOrderService {
 public:
  using TTablesChanged = std::function<void()>;
  using TKitchenPrintFailed = std::function<void(const std::string& tableName, const std::string& error)>;

  // One handler each; a later call replaces it, an empty one clears it.
  static void SetOnTablesChanged(TTablesChanged handler);
  static void SetOnKitchenPrintFailed(TKitchenPrintFailed handler);
  static bool HasTablesChangedHandler();
  static bool HasKitchenPrintFailedHandler();
  // From any thread: posts to the UI thread the call of whatever handler is
  // registered when it runs, so a handler cleared meanwhile is not called.
  static void NotifyTablesChanged();
  // Tells the registered handler (on the calling thread) that a deferred
  // kitchen print of the table failed.
  static void ReportKitchenPrintFailure(const std::string& tableName, const std::string& error);
};

}  // namespace varnel
