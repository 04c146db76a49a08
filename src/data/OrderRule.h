#pragma once
// The one rule an order meets wherever it is written or read: the sales
// screen's cart, a sub terminal's save and append through the hub, a web
// order's create and update, and a sub terminal reading the main terminal's
// tables and orders. A real bill is far inside it. An order outside it is
// refused whole with nothing stored, so that no terminal stores what another
// then cannot read.
//
// Quantities are per line unit: a line's options are counted once per unit
// of the line. Totals are gross (before discounts, which never add), formed
// in 128 bits, so no sum can wrap before it is judged.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AmountMath.h"
#include "core/ValueLimits.h"
#include "data/SalesTypes.h"

namespace varnel {

inline constexpr size_t kMaxOrderLines = 1000;
inline constexpr size_t kMaxLineOptions = 100;
inline constexpr int64_t kMinLineQuantity = 1;
inline constexpr int64_t kMaxLineQuantity = std::numeric_limits<int32_t>::max();
inline constexpr int64_t kMinOptionQuantity = 1;
inline constexpr int64_t kMaxOptionQuantity = std::numeric_limits<int32_t>::max();
// Unit prices and option prices run from 0 to this; so do a line's gross
// amount and the order's.
inline constexpr int64_t kMaxOrderAmount = kMaxAmountMinor;

// The first way an order breaks the rule.
enum class TOrderRuleBreach {
  None,
  Lines,           // more than kMaxOrderLines lines
  Options,         // a line with more than kMaxLineOptions options
  Quantity,        // a line quantity outside kMinLineQuantity..kMaxLineQuantity
  OptionQuantity,  // an option quantity outside kMinOptionQuantity..kMaxOptionQuantity
  UnitPrice,       // a unit price outside 0..kMaxOrderAmount
  OptionPrice,     // an option price outside 0..kMaxOrderAmount
  LineTotal,       // a line's gross amount past kMaxOrderAmount
  OrderTotal,      // the order's gross amount past kMaxOrderAmount
};

// The breach for a log line ("more than 1000 lines").
std::string OrderRuleBreachText(TOrderRuleBreach breach);
// What the staff reads for it, in the UI language.
std::string OrderRuleBreachUserText(TOrderRuleBreach breach);

// An order, line by line: each line is judged as it is added, the first
// breach stays.
class TOrderRuleCheck {
 public:
  TOrderRuleBreach AddLine(int64_t unitPrice, int64_t quantity, const std::vector<TCartLineOption>& options);
  // A line record with UnitPrice, Quantity and Options (a cart line, a hub line).
  template <class TLine>
  TOrderRuleBreach Add(const TLine& line) {
    return AddLine(line.UnitPrice, line.Quantity, line.Options);
  }
  TOrderRuleBreach Breach() const { return breach_; }
  size_t LineCount() const { return lines_; }
  // The order's gross amount so far; meaningful while there is no breach.
  int64_t GrossTotal() const { return static_cast<int64_t>(total_); }

 private:
  TOrderRuleBreach Fail(TOrderRuleBreach breach);

  TOrderRuleBreach breach_ = TOrderRuleBreach::None;
  size_t lines_ = 0;
  TWideAmount total_ = 0;
};

// The whole of a cart's lines.
TOrderRuleBreach OrderRuleBreachOf(const TCartLineList& lines);
// The whole of a list of line records.
template <class TLines>
TOrderRuleBreach OrderRuleBreachOfRecords(const TLines& lines) {
  TOrderRuleCheck check;
  for (const auto& line : lines)
    if (check.Add(line) != TOrderRuleBreach::None) break;
  return check.Breach();
}

// The stored total of an order (after its discounts, taxes and charges):
// what a table card shows, as every terminal reads it.
inline bool IsOrderTotalWithinRule(int64_t total) { return total >= 0 && total <= kMaxOrderAmount; }

// An edit of a cart that would break the rule; the message is the staff's
// text (OrderRuleBreachUserText).
class EOrderRuleBreach : public std::runtime_error {
 public:
  explicit EOrderRuleBreach(TOrderRuleBreach breach);
  TOrderRuleBreach Breach() const { return breach_; }

 private:
  TOrderRuleBreach breach_;
};

// Raises EOrderRuleBreach when the lines, with candidate in place of
// replaced (added when replaced is none of them), break the rule. For an
// edit a cashier makes; a stored order is read as it is.
void CheckCartEditWithinRule(const TCartLineList& lines, const TCartLine* replaced, const TCartLine& candidate);

}  // namespace varnel
