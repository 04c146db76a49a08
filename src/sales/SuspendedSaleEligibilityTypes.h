#pragma once
// The facts a held-sale check works on: what became of an order's payment,
// and whether a held snapshot can be restored on a terminal. A state source
// (the ledger reader over the local database) supplies them. Also the answer
// of a check: an eligibility code with the notices of an allowed restore.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/SuspendedSaleTypes.h"

namespace varnel {

// Eligibility codes of the held-sale checks.
namespace SuspendedSaleCode {
inline constexpr uint8_t kAllowed = 0;
inline constexpr uint8_t kSubTerminal = 1;     // held sales are handled on the main POS
inline constexpr uint8_t kNotPlainSale = 2;    // hold: not a plain counter sale; payment: undecided
inline constexpr uint8_t kActivity = 3;        // hold: an activity flag is set
inline constexpr uint8_t kFurtherFlag = 4;     // hold: a further flag is set
inline constexpr uint8_t kPaymentActivity = 5; // hold: the sale's order has payment activity
inline constexpr uint8_t kPrintPending = 6;    // hold: a print job of the sale is pending
inline constexpr uint8_t kNoLines = 7;         // hold: the sale has no lines
inline constexpr uint8_t kCartNotEmpty = 8;    // restore: the cart is not empty
inline constexpr uint8_t kItemUnavailable = 9; // restore: a menu or option is no longer sold
inline constexpr uint8_t kSettingsChanged = 10;  // restore: currency or tax settings differ
inline constexpr uint8_t kSlotBusy = 11;       // restore: this terminal already holds a restored sale
inline constexpr uint8_t kNotFound = 12;       // not found, not checkable, or an error
}  // namespace SuspendedSaleCode

// Payment class of the order a restored sale became.
namespace SuspendedSalePayment {
inline constexpr uint8_t kNothingPaid = 0;
inline constexpr uint8_t kPaid = 1;
inline constexpr uint8_t kUndecided = 2;
}  // namespace SuspendedSalePayment

struct TSuspendedSaleEligibilityResult {
  bool Allowed = false;
  uint8_t Code = SuspendedSaleCode::kNotFound;
  std::vector<TSuspendedSaleNotice> Notices;

  // Allowed exactly for code 0; the notices go with the old code.
  void SetCode(uint8_t code) {
    Code = code;
    Allowed = code == SuspendedSaleCode::kAllowed;
    Notices.clear();
  }
};

// The state of the current sale for a hold check, in the order the check
// reads it; which screen state fills the references and flags is the caller's.
struct TSuspendedSaleHoldRequest {
  std::string SaleId;
  std::string LinkedRef;
  bool IsLinked = false;
  std::string SecondRef;
  std::string ThirdRef;
  std::string OrderType;
  std::string SalesChannel;
  int32_t LineCount = 0;
  std::array<bool, 5> ActivityFlags{};
  std::array<bool, 2> FurtherFlags{};
};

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
