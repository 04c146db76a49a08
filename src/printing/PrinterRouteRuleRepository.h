#pragma once
// The printer_route_rules table: which kitchen printer serves a menu category
// or a single menu item. No operation opens a write of its own; the caller's
// write (the catalog import's) contains them.
#include <memory>
#include <string>

#include "printing/PrinterTypes.h"

namespace varnel {

class IPrinterRouteRuleRepository {
 public:
  virtual ~IPrinterRouteRuleRepository() = default;
  // Clears the rule; true with the row when one matches the trimmed type and key.
  virtual bool Find(const std::string& routeType, const std::string& routeKey, TPrinterRouteRule& rule) = 0;
  // Inserts the route or updates the one of the same type and key.
  virtual void Upsert(const TPrinterRouteRule& rule) = 0;
  // A missing route is no error.
  virtual void Delete(const std::string& routeType, const std::string& routeKey) = 0;
};

class TPrinterRouteRuleRepository : public IPrinterRouteRuleRepository {
 public:
  bool Find(const std::string& routeType, const std::string& routeKey, TPrinterRouteRule& rule) override;
  void Upsert(const TPrinterRouteRule& rule) override;
  void Delete(const std::string& routeType, const std::string& routeKey) override;
};

using TPrinterRouteRuleRepositoryRef = std::shared_ptr<IPrinterRouteRuleRepository>;

}  // namespace varnel
