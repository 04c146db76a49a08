/*
 * Judges an order's size and amounts against fixed limits and words the outcome, once for logs and
 * once for staff. A checker takes the lines one at a time, adds each line's gross amount to a
 * running total and keeps the first breach, so later lines cannot alter the verdict. The cart
 * functions feed it whole lists; the edit check feeds it the cart as it would look after the edit
 * and throws on a breach.
 */
#include "data/OrderRule.h"

#include "i18n/UiText.h"

namespace varnel {

std::string OrderRuleBreachText(TOrderRuleBreach breach) {
  switch (breach) {
    case TOrderRuleBreach::None: return "within the order rule";
    case TOrderRuleBreach::Lines: return "more than " + std::to_string(kMaxOrderLines) + " lines";
    case TOrderRuleBreach::Options: return "a line with more than " + std::to_string(kMaxLineOptions) + " options";
    case TOrderRuleBreach::Quantity: return "a line quantity out of range";
    case TOrderRuleBreach::OptionQuantity: return "an option quantity out of range";
    case TOrderRuleBreach::UnitPrice: return "a unit price out of range";
    case TOrderRuleBreach::OptionPrice: return "an option price out of range";
    case TOrderRuleBreach::LineTotal: return "a line amount out of range";
    case TOrderRuleBreach::OrderTotal: return "an order amount out of range";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer, since each
  // case above returns.
  return "outside the order rule";
}

std::string OrderRuleBreachUserText(TOrderRuleBreach breach) {
  switch (breach) {
    case TOrderRuleBreach::Lines:
      return UiTextFormat("한 주문에는 상품을 %d줄까지 담을 수 있습니다.", "An order holds at most %d lines.",
                          {static_cast<int64_t>(kMaxOrderLines)});
    case TOrderRuleBreach::Options:
      return UiTextFormat("한 상품에는 옵션을 %d개까지 담을 수 있습니다.", "A line holds at most %d options.",
                          {static_cast<int64_t>(kMaxLineOptions)});
    case TOrderRuleBreach::Quantity:
    case TOrderRuleBreach::OptionQuantity:
      return UiText("수량이 허용 범위를 벗어났습니다.", "The quantity is out of range.");
    case TOrderRuleBreach::UnitPrice:
    case TOrderRuleBreach::OptionPrice:
    case TOrderRuleBreach::LineTotal:
    case TOrderRuleBreach::OrderTotal:
      return UiText("주문 금액이 허용 범위를 벗어났습니다.", "The order amount is out of range.");
    // Listed without a text of its own so that the switch names each enumerator; it drops out to
    // the general sentence below.
    case TOrderRuleBreach::None: break;
  }
  return UiText("주문이 허용 범위를 벗어났습니다.", "The order is out of range.");
}

TOrderRuleBreach TOrderRuleCheck::Fail(TOrderRuleBreach breach) {
  breach_ = breach;
  return breach_;
}

TOrderRuleBreach TOrderRuleCheck::AddLine(int64_t unitPrice, int64_t quantity,
                                          const std::vector<TCartLineOption>& options) {
  // Once broken, the check stops counting: neither the line count nor the total moves again.
  if (breach_ != TOrderRuleBreach::None) return breach_;
  if (++lines_ > kMaxOrderLines) return Fail(TOrderRuleBreach::Lines);
  if (options.size() > kMaxLineOptions) return Fail(TOrderRuleBreach::Options);
  if (quantity < kMinLineQuantity || quantity > kMaxLineQuantity) return Fail(TOrderRuleBreach::Quantity);
  if (unitPrice < 0 || unitPrice > kMaxOrderAmount) return Fail(TOrderRuleBreach::UnitPrice);
  // Each term is below 2^31 * 10^15 < 2^81 and there are at most 101 of them.
  TWideAmount each = unitPrice;
  for (const TCartLineOption& o : options) {
    if (o.Quantity < kMinOptionQuantity || o.Quantity > kMaxOptionQuantity) return Fail(TOrderRuleBreach::OptionQuantity);
    if (o.PriceDelta < 0 || o.PriceDelta > kMaxOrderAmount) return Fail(TOrderRuleBreach::OptionPrice);
    each += static_cast<TWideAmount>(o.PriceDelta) * o.Quantity;
  }
  if (each > kMaxOrderAmount) return Fail(TOrderRuleBreach::LineTotal);
  const TWideAmount line = each * quantity;
  if (line > kMaxOrderAmount) return Fail(TOrderRuleBreach::LineTotal);
  total_ += line;
  if (total_ > kMaxOrderAmount) return Fail(TOrderRuleBreach::OrderTotal);
  return breach_;
}

TOrderRuleBreach OrderRuleBreachOf(const TCartLineList& lines) {
  TOrderRuleCheck check;
  // Empty pointers are skipped and do not count as lines.
  for (const auto& line : lines)
    if (line && check.Add(*line) != TOrderRuleBreach::None) break;
  return check.Breach();
}

EOrderRuleBreach::EOrderRuleBreach(TOrderRuleBreach breach)
    : std::runtime_error(OrderRuleBreachUserText(breach)), breach_(breach) {}

void CheckCartEditWithinRule(const TCartLineList& lines, const TCartLine* replaced, const TCartLine& candidate) {
  TOrderRuleCheck check;
  bool inPlace = false;
  for (const auto& line : lines) {
    if (!line) continue;
    // A null replaced matches nothing, because empty pointers were skipped above, so the candidate
    // is then added as a new line.
    const bool isReplaced = line.get() == replaced;
    inPlace = inPlace || isReplaced;
    check.Add(isReplaced ? candidate : *line);
  }
  if (!inPlace) check.Add(candidate);
  if (check.Breach() != TOrderRuleBreach::None) throw EOrderRuleBreach(check.Breach());
}

}  // namespace varnel
