#pragma once
// The shared records of a sale: the cart line with its options and amount
// rules, the totals of a cart or order, the order draft, payment entries,
// the payment-attempt draft and the table-order revision conflict. No
// persistence here. Amounts are int64 minor units of the store currency.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/DiscountTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

struct TCartLineOption {
  std::string OptionGroupId;
  std::string OptionItemId;
  std::string OptionGroupName;
  std::string OptionItemName;
  int64_t PriceDelta = 0;  // per option unit, added to the unit price
  int32_t Quantity = 0;    // option units per line unit
};

// One line of a cart or of a stored order. The amounts are computed from the
// fields on every call; one that leaves the 64-bit range raises
// EAmountOutOfRange (the cart refuses such a line when it is added).
class TCartLine {
 public:
  TCartLine();

  std::string LineId;
  std::string MenuId;
  std::string MenuName;
  int64_t UnitPrice = 0;
  int32_t Quantity = 1;
  std::vector<TCartLineOption> Options;
  TLineDiscountState AutoDiscount;
  TLineDiscountState ManualDiscount;
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  // Written by the tax service after each totals computation.
  int64_t NetAmount = 0;
  int64_t TaxAmount = 0;
  std::string TaxDefinitionId;
  std::string TaxDefinitionCode;
  int32_t TaxRateBp = 0;
  bool HasTaxRateBp = false;
  int64_t OrderDiscountAllocated = 0;
  int64_t ServiceChargeAllocated = 0;
  int64_t TaxableBase = 0;
  bool IsTakeaway = false;

  int64_t OptionsAmount() const;
  int64_t GrossAmount() const;
  int64_t AutoDiscountAmount() const;
  int64_t ManualDiscountAmount() const;
  int64_t DiscountAmount() const;
  // Gross less the line's own discounts; the order discount is not in it.
  int64_t NetLineAmount() const;
  bool HasManualDiscount() const;
  void AddOption(const TCartLineOption& option);
};

// One division serves every cut of a line into parts (a table split, the
// units an item payment takes, the unpaid rest of a line partly paid): the
// units from+1 .. from+quantity of a line as a line of their own. The first
// k units carry of each discount what the moved part of a split at k carries
// (below); a part carries what the units up to its end carry less what the
// units before it do. So parts cut one after another, in any sizes and any
// order, owe together exactly what the line owed. A part keeps the line's
// own rule where that gives it the same money, and otherwise carries its
// share as an amount. A line whose discounts together exceed its gross owes
// nothing, and so does each of its parts. False, with part untouched, when
// the part is not within the line, or when a share, or the two shares
// together, exceed the part's gross in a line that owes something (the part
// would owe less than nothing).
bool CutCartLine(const TCartLine& line, int32_t from, int32_t quantity, TCartLine& part);

// A line split in two: `moved` of its quantity go elsewhere, the rest stay.
// Both parts copy the line; only the quantities and the discounts differ,
// divided by CutCartLine so that the two parts owe exactly what the line
// owed: an amount discount by quantity (the moved part's share rounded
// down), a percent kept where it gives the same money, and a discount with a
// minimum quantity left wholly on the part that still reaches it. False,
// with the parts untouched, when no division keeps the money: a minimum
// quantity neither part reaches (each table would hold a line of its own),
// or a discount larger than the part that keeps it. moved at or above the
// quantity moves the whole line; at or below 0 none.
bool SplitCartLine(const TCartLine& line, int32_t moved, TCartLine& movedPart, TCartLine& stayingPart);

// The cart's owned lines, in cart order; a loaded order's lines likewise.
using TCartLineList = std::vector<std::unique_ptr<TCartLine>>;

// Raises EAmountOutOfRange naming the menu when one of the line's amounts
// does not fit 64 bits.
void CheckCartLineAmounts(const TCartLine& line);
// Raises EAmountOutOfRange when a line, or the cart's subtotal with room for
// a service charge of up to 100 %, would leave the 64-bit range. The cart
// calls it with the candidate before it adds a line or changes a quantity.
void CheckCartAmountsInRange(const TCartLineList& lines, const TCartLine* candidate = nullptr);

struct TCartTotals {
  int64_t Subtotal = 0;
  int64_t Discount = 0;
  int64_t ServiceAmount = 0;
  int64_t Net = 0;
  int64_t Tax = 0;
  int64_t DeliveryFee = 0;
  int64_t RoundingAdjustment = 0;
  int64_t Total = 0;
  std::vector<TOrderTaxLine> TaxLines;
};

// Lowers Total to a multiple of the unit (0 or 1: no rounding) and records
// the amount taken off in RoundingAdjustment.
void ApplyTotalRoundingUnit(TCartTotals& totals, int32_t roundingUnit);

struct TOrderDraft {
  std::string OrderId;
  std::string OrderNo;
  std::string DisplayOrderNo;
  std::string BusinessDate;
  int32_t TerminalDailySequence = 0;
  std::string TerminalCodeSnapshot;
  std::string StoreProfileId;
  std::string TerminalId;
  std::string CustomerId;
  std::string CustomerName;
  std::string CustomerPhone;
  std::string DeliveryAddress;
  std::string RequestNote;
  std::string InternalNote;
  std::string OrderType;
  std::string SalesChannel;
  std::string OrderStatus;
  std::string PaymentStatus;
  std::string PaymentMethod;
  std::string CurrencyCode;
  int32_t CurrencyMinorUnit = 0;
  int32_t CurrencyDisplayDecimals = 0;
  TCartTotals Totals;
  std::vector<TOrderTaxLine> TaxLines;
  TOrderDiscountState OrderDiscount;
  TDateTime PlacedAt = 0;
  std::string ParentTableOrderId;
  std::string TableId;
  std::string TableName;
  int32_t GuestCount = 0;
  std::string EmployeeId;
  std::string EmployeeName;
  std::string SettlementKind;
  std::string CancelledAt;
  bool ReceiptIssued = false;
  std::string FacturaTicketNo;
};

struct TOrderPaymentEntry {
  std::string PaymentMethod;
  int64_t Amount = 0;
  std::string ApprovalNo;
  TDateTime PaidAt = 0;
  std::string TenderCurrency;
  int32_t TenderMinorUnit = 0;
  int64_t TenderAmount = 0;
  int64_t TenderRateNum = 0;
  int64_t TenderRateDen = 0;
};

struct TTablePriorPaymentEntry {
  std::string SettlementKind;
  std::string DisplayLabel;
  std::string PaymentMethod;
  int64_t Amount = 0;
  std::string ApprovalNo;
  TDateTime PaidAt = 0;
  std::string PartialOrderId;
};

struct TPaymentAttemptDraft {
  std::string PaymentAttemptId;
  std::string OrderId;
  std::string TerminalId;
  std::string PaymentMethod;
  int64_t Amount = 0;
  std::string ApprovalStatus;
  std::string FinalizationStatus;
  std::string RecoveryStatus;
};

// A table order was changed by someone else since it was loaded.
class ETableOrderRevisionConflict : public std::runtime_error {
 public:
  explicit ETableOrderRevisionConflict(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace varnel
