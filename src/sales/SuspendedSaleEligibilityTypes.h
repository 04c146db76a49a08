#pragma once
// The facts a held-sale check works on: what became of an order's payment,
// and whether a held snapshot can be restored on a terminal. A state source
// (the ledger reader over the local database) supplies them.
#include <cstdint>
#include <string>
#include <vector>

#include "data/SuspendedSaleTypes.h"

namespace varnel {

struct TSuspendedSaleAttemptState {
  std::string ApprovalStatus;
  std::string FinalizationStatus;
  std::string RecoveryStatus;
};

struct TSuspendedSalePaymentState {
  bool Known = false;
  bool OrderFound = false;
  std::string OrderStatus;
  std::string PaymentStatus;
  bool HasPayments = false;
  std::vector<TSuspendedSaleAttemptState> Attempts;
};

struct TSuspendedSaleRestoreState {
  bool Known = false;
  bool TerminalSlotBusy = false;
  bool ItemUnavailable = false;
  std::string StoreCurrencyCode;
  int32_t StoreCurrencyMinorUnit = 0;
  std::string TaxSettingsFingerprint;
  std::vector<TSuspendedSaleNotice> Notices;
};

class ISuspendedSaleGuardStateSource {
 public:
  virtual ~ISuspendedSaleGuardStateSource() = default;
  virtual TSuspendedSalePaymentState GetPaymentState(const std::string& orderId) = 0;
  virtual TSuspendedSaleRestoreState GetRestoreState(const std::string& terminalId,
                                                     const TSuspendedSaleSnapshot& snapshot) = 0;
};

}  // namespace varnel
