#pragma once
// A menu's kitchen route and the route snapshots: which kitchen printer
// each line of an order was printed on, so that a later VOID goes to the
// same printer. A snapshot, once written, is never changed. The repository
// holds no data; every statement runs on a query of its own. It also serves
// as the print pool's snapshot writer.
#include <string>

#include "printing/PrintPoolService.h"

namespace varnel {

class TKitchenPrintRepository : public IKitchenRouteSnapshotWriter {
 public:
  // False without a menu row. Mode: trimmed and lower-cased, "legacy" when
  // empty; profile code trimmed.
  bool GetMenuRoute(const std::string& menuId, std::string& mode, std::string& profileCode);
  bool GetSnapshotProfile(const std::string& orderId, const std::string& lineKey, std::string& profileCode);
  // False for a blank order id.
  bool HasSnapshots(const std::string& orderId);
  // Nothing when any value is blank; the first route of a line key stays.
  void InsertSnapshot(const std::string& orderId, const std::string& lineKey,
                      const std::string& profileCode) override;
};

}  // namespace varnel
