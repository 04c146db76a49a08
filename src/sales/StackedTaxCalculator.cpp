/*
 * Computes an order's discount shares, taxes and total for prices that do not contain tax. The
 * order discount is first spread over the taxable lines, and whatever they cannot absorb goes to
 * the other lines. The discounted taxable lines then form one base, on which each active additive
 * definition is charged within its stack group. The service charge and the total come last, since
 * they read the amounts built up before.
 */
#include "sales/StackedTaxCalculator.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/AmountMath.h"
#include "sales/ItemExclusiveTaxCalculator.h"
#include "sales/KoreaIncludedVatCalculator.h"

namespace varnel {

// Expects one entry in shares per line and adds to it, lowering remaining by what was placed. With
// rooms of 300 and 100, a remaining 40 is placed as 30 and 10; a remaining 500 fills both and
// leaves 100 for the caller's next pass.
void AllocateRemainingDiscount(const TCartLineList& lines, std::vector<int64_t>& shares, bool taxable,
                               int64_t& remaining) {
  if (remaining <= 0) return;
  std::vector<size_t> idx;
  std::vector<int64_t> rooms;
  std::vector<std::string> keys;
  int64_t roomSum = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if ((lines[i]->TaxTreatment == TTaxTreatment::ttTaxable) != taxable) continue;
    int64_t room = lines[i]->NetLineAmount() - shares[i];
    if (room <= 0) continue;
    idx.push_back(i);
    rooms.push_back(room);
    keys.push_back(lines[i]->LineId);
    roomSum = CheckedAddAmount(roomSum, room);
  }
  if (idx.empty() || roomSum <= 0) return;
  int64_t amount = std::min(remaining, roomSum);
  std::vector<int64_t> parts;
  AllocateByLargestRemainder(rooms, keys, parts, amount);
  for (size_t k = 0; k < idx.size(); ++k) shares[idx[k]] += parts[k];
  remaining -= amount;
}

void CalculateStackedTax(const TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                         const std::vector<TTaxDefinition>& definitions, TCartTaxBreakdown& b,
                         int32_t serviceChargeRateBp) {
  const size_t n = lines.size();
  TCartLineSums sums;
  // Has to run first: the discount is taken from b.SubtotalAmount and the loops below index
  // b.Lines by line.
  SumCartLines(lines, b, sums);
  const std::vector<int64_t>& nets = sums.Nets;
  const std::vector<size_t>& taxable = sums.Taxable;
  const int64_t lineDiscounts = sums.LineDiscounts, taxableNet = sums.TaxableNet;
  std::vector<int64_t> shares(n, 0);

  int64_t d =
      CalcDiscountAmount(orderDiscount.Kind, orderDiscount.Value, CheckedSubAmount(b.SubtotalAmount, lineDiscounts));
  b.DiscountAmount = CheckedAddAmount(lineDiscounts, d);

  // Shares follow the net amounts: nets of 1000 and 3000 with a discount of 100 get 25 and 75. The
  // clamp keeps a share from exceeding its line's net.
  if (d > 0 && taxableNet > 0) {
    int64_t allocated = 0;  // grows by the unbounded share, so the last line takes the true rest
    for (size_t k = 0; k < taxable.size(); ++k) {
      size_t j = taxable[k];
      int64_t share = k + 1 == taxable.size() ? d - allocated : MulDivAmount(nets[j], d, taxableNet);
      allocated += share;
      shares[j] = std::clamp<int64_t>(share, 0, std::max<int64_t>(nets[j], 0));
    }
  }
  // Picks up what the clamp cut off, or the whole discount when there is no taxable net. With 1000
  // taxable, 500 exempt and a discount of 1200, the taxable line takes 1000 and the exempt one the
  // other 200.
  if (d > 0) {
    int64_t placed = 0;
    for (int64_t s : shares) placed += s;
    int64_t remaining = d - placed;
    if (remaining > 0) AllocateRemainingDiscount(lines, shares, true, remaining);
    if (remaining > 0) AllocateRemainingDiscount(lines, shares, false, remaining);
  }

  int64_t taxableBase = 0;
  for (size_t i = 0; i < n; ++i) {
    TCartLineTax& e = b.Lines[i];
    e.OrderDiscountShare = shares[i];
    int64_t g = std::max<int64_t>(nets[i] - shares[i], 0);
    e.DiscountedAmount = g;
    e.SupplyAmount = g;
    e.TaxAmount = 0;
    if (lines[i]->TaxTreatment == TTaxTreatment::ttExempt) {
      b.ExemptAmount = CheckedAddAmount(b.ExemptAmount, g);
    } else {
      b.TaxableAmount = CheckedAddAmount(b.TaxableAmount, g);
      taxableBase = CheckedAddAmount(taxableBase, g);
    }
    b.SupplyAmount = CheckedAddAmount(b.SupplyAmount, g);
  }

  // Every stack group starts at the taxable base; only groups in use get a slot.
  std::map<int32_t, int64_t> groupBase;
  // The order of the definitions decides what compounds, while SortOrder is only passed on to the
  // tax line. On a base of 10000, a compound 500 bp tax gives 500 and lifts its group's base to
  // 10500, so a following 1000 bp tax in that group gives 1050. In another group it would give
  // 1000.
  for (const auto& def : definitions) {
    if (!def.IsActive || def.CalcMode != TTaxCalcMode::tcmAdditive) continue;
    // Negative groups count as group 1.
    int32_t g = def.StackGroup < 0 ? 1 : def.StackGroup;
    auto slot = groupBase.try_emplace(g, taxableBase).first;
    int64_t base = slot->second;
    int64_t tax = ApplyRateBp(def.RateBp, base);
    AddAdditiveTaxLine(b, def.TaxCode, def.DisplayName, def.RateBp, base, tax, def.SortOrder);
    if (def.IsCompound) slot->second = CheckedAddAmount(slot->second, tax);
  }

  // Charged on the discounted subtotal after the tax loop, so it enters no tax base.
  b.ServiceChargeAmount = ApplyRateBp(serviceChargeRateBp, CheckedSubAmount(b.SubtotalAmount, b.DiscountAmount));
  b.TotalAmount =
      std::max<int64_t>(CheckedAddAmount(CheckedAddAmount(b.SupplyAmount, b.TaxAmount), b.ServiceChargeAmount), 0);
}

}  // namespace varnel
