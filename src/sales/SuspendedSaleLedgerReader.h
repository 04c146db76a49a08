#pragma once
// Answers the held-sale checks from the local database of one store profile:
// what became of an order's payment, and whether a held snapshot can still be
// restored on a terminal (slot free, menus and options still sold, enough
// remaining quantity, coupon still usable, same currency and tax settings).
// Only reads; needs no transaction.
#include <cstdint>
#include <string>

#include "sales/SuspendedSaleEligibilityTypes.h"

namespace varnel {

class TSuspendedSaleLedgerReader : public ISuspendedSaleGuardStateSource {
 public:
  // Raises std::invalid_argument "Store profile id is required" for an empty
  // or untrimmed id.
  explicit TSuspendedSaleLedgerReader(const std::string& storeProfileId);

  TSuspendedSalePaymentState GetPaymentState(const std::string& orderId) override;
  TSuspendedSaleRestoreState GetRestoreState(const std::string& terminalId,
                                             const TSuspendedSaleSnapshot& snapshot) override;

  // A menu of the store that is neither deleted, hidden nor sold out, with
  // its remaining-quantity tracking.
  bool CheckMenuAvailable(const std::string& menuId, bool& tracksRemainingQty, int64_t& remainingQty);
  // An item of an active group that is still linked to the menu.
  bool CheckOptionAvailable(const std::string& menuId, const std::string& optionGroupId,
                            const std::string& optionItemId);
  // A coupon of the store whose status is exactly "issued".
  bool IsCouponStillIssued(const std::string& couponId);

  const std::string& GetStoreProfileId() const { return StoreProfileId; }

 private:
  std::string StoreProfileId;
};

}  // namespace varnel
