#include "sales/SettlementTaxAllocator.h"

#include <algorithm>

#include "core/AmountMath.h"
#include "core/StrUtils.h"
#include "sales/ItemExclusiveTaxCalculator.h"

namespace varnel {

int64_t DivRoundHalfUp(int64_t numerator, int64_t denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  return NarrowAmount((static_cast<TWideAmount>(numerator) + denominator / 2) / denominator);
}

int64_t MulDivRoundHalfUp(int64_t a, int64_t b, int64_t c) {
  const TWideAmount product = static_cast<TWideAmount>(a) * b;
  if (product <= 0 || c <= 0) return 0;
  return NarrowAmount((product + c / 2) / c);
}

int64_t SumTaxAmounts(const std::vector<TOrderTaxLine>& lines) {
  int64_t sum = 0;
  for (const auto& l : lines) sum = CheckedAddAmount(sum, l.TaxAmount);
  return sum;
}

int64_t SumBaseAmounts(const std::vector<TOrderTaxLine>& lines) {
  int64_t sum = 0;
  for (const auto& l : lines) sum = CheckedAddAmount(sum, l.BaseAmount);
  return sum;
}

void FindTaxLine(const std::vector<TOrderTaxLine>& lines, const std::string& taxCode, int32_t rateBp,
                 TOrderTaxLine& line) {
  for (const auto& l : lines)
    if (SameTextAscii(l.TaxCode, taxCode) && l.RateBp == rateBp) {
      line = l;
      return;
    }
  line = TOrderTaxLine();
}

void SplitTaxLines(const std::vector<TOrderTaxLine>& lines, std::vector<TOrderTaxLine>& result, int64_t baseTotal,
                   int64_t taxTotal) {
  result.clear();
  if (lines.empty() || (baseTotal <= 0 && taxTotal <= 0)) return;
  std::vector<int64_t> weights;
  std::vector<std::string> keys;
  for (const auto& l : lines) {
    weights.push_back(l.TaxAmount > 0 ? l.TaxAmount : l.BaseAmount > 0 ? l.BaseAmount : 1);
    keys.push_back(l.TaxCode + "#" + std::to_string(l.SortOrder));
  }
  std::vector<int64_t> taxParts(lines.size(), 0);
  std::vector<int64_t> baseParts(lines.size(), 0);
  if (taxTotal > 0) AllocateByLargestRemainder(weights, keys, taxParts, taxTotal);
  if (baseTotal > 0) AllocateByLargestRemainder(weights, keys, baseParts, baseTotal);
  for (size_t i = 0; i < lines.size(); ++i) {
    TOrderTaxLine part = lines[i];
    part.TaxAmount = taxParts[i];
    part.BaseAmount = baseParts[i];
    result.push_back(part);
  }
}

void SplitTaxLinesByTax(const std::vector<TOrderTaxLine>& lines, std::vector<TOrderTaxLine>& result,
                        int64_t baseTotal, int64_t taxTotal) {
  if (baseTotal < 0) {
    const int64_t taxSum = SumTaxAmounts(lines);
    baseTotal = taxSum > 0 ? MulDivRoundHalfUp(taxTotal, SumBaseAmounts(lines), taxSum) : 0;
  }
  SplitTaxLines(lines, result, baseTotal, taxTotal);
}

void RemainingTaxLines(const TSettlementTaxSnapshot& snapshot, std::vector<TOrderTaxLine>& result) {
  result.clear();
  for (const auto& order : snapshot.OrderTaxLines) {
    TOrderTaxLine paid;
    FindTaxLine(snapshot.PaidTaxLines, order.TaxCode, order.RateBp, paid);
    TOrderTaxLine left = order;
    left.TaxAmount = std::max<int64_t>(CheckedSubAmount(order.TaxAmount, paid.TaxAmount), 0);
    left.BaseAmount = std::max<int64_t>(CheckedSubAmount(order.BaseAmount, paid.BaseAmount), 0);
    result.push_back(left);
  }
}

void CapTaxLinesToUnpaid(const TSettlementTaxSnapshot& snapshot, std::vector<TOrderTaxLine>& lines) {
  // Without the order's lines there is nothing to measure against.
  if (snapshot.OrderTaxLines.empty()) return;
  std::vector<TOrderTaxLine> left;
  RemainingTaxLines(snapshot, left);
  std::vector<TOrderTaxLine> capped;
  for (TOrderTaxLine line : lines) {
    TOrderTaxLine room;
    FindTaxLine(left, line.TaxCode, line.RateBp, room);
    // Tax the line cannot carry stays in its base, so that the line still
    // adds up to what it was paid for.
    const int64_t tax = std::clamp<int64_t>(line.TaxAmount, 0, room.TaxAmount);
    if (line.TaxAmount > tax) line.BaseAmount = CheckedAddAmount(line.BaseAmount, line.TaxAmount - tax);
    line.TaxAmount = tax;
    line.BaseAmount = std::clamp<int64_t>(line.BaseAmount, 0, room.BaseAmount);
    // What this line takes is no longer left for the next line of the same tax.
    for (auto& l : left)
      if (SameTextAscii(l.TaxCode, line.TaxCode) && l.RateBp == line.RateBp) {
        l.TaxAmount -= line.TaxAmount;
        l.BaseAmount -= line.BaseAmount;
        break;
      }
    if (line.TaxAmount > 0 || line.BaseAmount > 0) capped.push_back(line);
  }
  lines = std::move(capped);
}

namespace {

// The base a line could not keep (its code had less base left than the split
// gave it) goes to the lines of codes that still have base left, in order, so
// that the lines make up the amount as long as the order has base left.
void TopUpBases(const TSettlementTaxSnapshot& snapshot, int64_t amount, std::vector<TOrderTaxLine>& lines) {
  int64_t missing = CheckedSubAmount(amount, CheckedAddAmount(SumBaseAmounts(lines), SumTaxAmounts(lines)));
  if (missing <= 0) return;
  std::vector<TOrderTaxLine> left;
  RemainingTaxLines(snapshot, left);
  for (const auto& line : lines)
    for (auto& l : left)
      if (SameTextAscii(l.TaxCode, line.TaxCode) && l.RateBp == line.RateBp) {
        l.BaseAmount -= line.BaseAmount;
        break;
      }
  for (auto& line : lines) {
    if (missing <= 0) break;
    for (auto& l : left)
      if (SameTextAscii(l.TaxCode, line.TaxCode) && l.RateBp == line.RateBp) {
        const int64_t take = std::clamp<int64_t>(l.BaseAmount, 0, missing);
        line.BaseAmount += take;
        l.BaseAmount -= take;
        missing -= take;
        break;
      }
  }
}

}  // namespace

void AllocateSettlementTax(const TSettlementTaxSnapshot& snapshot, bool isFinal, std::vector<TOrderTaxLine>& result,
                           int64_t paidAmount) {
  result.clear();
  if (paidAmount <= 0 || snapshot.OrderTaxLines.empty()) return;
  if (isFinal) {
    std::vector<TOrderTaxLine> left;
    RemainingTaxLines(snapshot, left);
    for (const auto& l : left)
      if (l.TaxAmount > 0 || l.BaseAmount > 0) result.push_back(l);
    return;
  }
  if (snapshot.OrderTotalAmount <= 0) return;
  const int64_t taxTotal = MulDivRoundHalfUp(paidAmount, snapshot.OrderTaxAmount, snapshot.OrderTotalAmount);
  const int64_t orderBase = SumBaseAmounts(snapshot.OrderTaxLines);
  // Where the order's lines make up its total, a part's lines make up its
  // amount: rounding base and tax each on its own could lose or add a unit.
  const bool linesMakeTheTotal =
      CheckedAddAmount(orderBase, SumTaxAmounts(snapshot.OrderTaxLines)) == snapshot.OrderTotalAmount;
  const int64_t baseTotal = linesMakeTheTotal ? std::max<int64_t>(CheckedSubAmount(paidAmount, taxTotal), 0)
                                              : MulDivRoundHalfUp(paidAmount, orderBase, snapshot.OrderTotalAmount);
  SplitTaxLines(snapshot.OrderTaxLines, result, baseTotal, taxTotal);
  CapTaxLinesToUnpaid(snapshot, result);
  if (linesMakeTheTotal) TopUpBases(snapshot, paidAmount, result);
}

}  // namespace varnel
