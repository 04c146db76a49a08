#pragma once
// Whether a sale may be held, whether a held sale may be restored on this
// terminal, and how the order a restored sale became stands with its payment.
// It reads nothing itself: the facts come from its state source (the ledger
// reader over the local database). The checks never raise: a failing source
// or settings read gives code 12.
#include <functional>
#include <memory>
#include <string>

#include "sales/SuspendedSaleEligibilityTypes.h"

namespace varnel {

class ISuspendedSaleGuardService {
 public:
  virtual ~ISuspendedSaleGuardService() = default;
  virtual void CheckHold(const TSuspendedSaleHoldRequest& request, TSuspendedSaleEligibilityResult& result) = 0;
  virtual void CheckRestore(int32_t cartLineCount, const std::string& terminalId,
                            TSuspendedSaleEligibilityResult& result, const TSuspendedSaleSnapshot& snapshot) = 0;
  // 0 nothing paid and nothing pending, 1 paid, 2 undecided.
  virtual uint8_t ClassifyPayment(const std::string& orderId) = 0;
};

using ISuspendedSaleGuardServiceRef = std::shared_ptr<ISuspendedSaleGuardService>;
using ISuspendedSaleGuardStateSourceRef = std::shared_ptr<ISuspendedSaleGuardStateSource>;

class TSuspendedSaleGuardService : public ISuspendedSaleGuardService {
 public:
  // Whether the print pool still holds a job of a sale.
  using TPendingJobQuery = std::function<bool(const std::string& saleId)>;

  // Raises std::invalid_argument "Guard state source is required" without a
  // source. Without a query the print pool is asked.
  explicit TSuspendedSaleGuardService(ISuspendedSaleGuardStateSourceRef stateSource,
                                      TPendingJobQuery pendingJob = nullptr);

  void CheckHold(const TSuspendedSaleHoldRequest& request, TSuspendedSaleEligibilityResult& result) override;
  void CheckRestore(int32_t cartLineCount, const std::string& terminalId, TSuspendedSaleEligibilityResult& result,
                    const TSuspendedSaleSnapshot& snapshot) override;
  uint8_t ClassifyPayment(const std::string& orderId) override;

  // The payment class of a known or unknown state.
  static uint8_t ClassOfPaymentState(const TSuspendedSalePaymentState& state);

 private:
  ISuspendedSaleGuardStateSourceRef StateSource;
  TPendingJobQuery PendingJob;
};

}  // namespace varnel
