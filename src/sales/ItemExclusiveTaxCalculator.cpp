/*
 * Builds the tax breakdown in stages: lines are matched to groups, the order discount is spread
 * over the line nets, the service charge is spread over what remains, and each group's tax is
 * worked out on its summed base and split back over its lines. Each stage uses the amounts left by
 * the one before, so their order cannot change. All three splits go through the same
 * largest-remainder routine, which keeps the line parts in step with the order's figures.
 */
#include "sales/ItemExclusiveTaxCalculator.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "core/AmountMath.h"
#include "sales/KoreaIncludedVatCalculator.h"

namespace varnel {

namespace {

// The split itself, over keys of any string kind (a key per weight, or none).
template <typename TKey>
void AllocateByLargestRemainderOf(const std::vector<int64_t>& weights, const std::vector<TKey>& keys,
                                  std::vector<int64_t>& shares, int64_t amount) {
  const size_t n = weights.size();
  shares.assign(n, 0);
  if (n == 0 || amount <= 0) return;
  int64_t total = 0;
  for (int64_t w : weights) total = CheckedAddAmount(total, w);
  // With no positive weight there is nothing to split over, so the shares stay 0 and do not add up
  // to the amount.
  if (total <= 0) return;

  std::vector<TWideAmount> remainders(n);
  TWideAmount distributed = 0;
  for (size_t k = 0; k < n; ++k) {
    // The product is formed in the wide type because a weight times an amount can exceed 64 bits.
    // Splitting 10 over weights 1, 1, 1 gives floors 3, 3, 3 with remainder 1 each; one unit is
    // left, and the tie rule decides who gets it.
    TWideAmount p = static_cast<TWideAmount>(weights[k]) * amount;
    shares[k] = NarrowAmount(p / total);
    remainders[k] = p % total;
    distributed += shares[k];
  }
  TWideAmount left = amount - distributed;
  if (left <= 0) return;

  // Picking the largest unmarked remainder left times is the same as taking
  // the first `left` entries of this order (the earlier entry first on a
  // full tie, as a stable sort keeps them). The order is total, so which
  // entries come first is fixed; their own order does not matter.
  const bool useKeys = keys.size() == n;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // With weights of 0 or more the floors lose less than one unit per entry, so left stays below n;
  // the cap keeps the index in range regardless.
  const size_t picked = left < static_cast<TWideAmount>(n) ? static_cast<size_t>(left) : n;
  if (picked < n)
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(picked), order.end(),
                    [&](size_t a, size_t b) {
                      if (remainders[a] != remainders[b]) return remainders[a] > remainders[b];
                      if (useKeys) {
                        const int c = std::string_view(keys[a]).compare(std::string_view(keys[b]));
                        if (c != 0) return c < 0;
                      }
                      return a < b;
                    });
  for (size_t k = 0; k < picked; ++k) shares[order[k]] += 1;
}

// The first group (in list order) that names the id, ignoring case; npos without one.
size_t GroupOf(const std::string& id, const std::vector<TTaxDefinition>& groups) {
  for (size_t g = 0; g < groups.size(); ++g)
    if (SameTextAscii(id, groups[g].TaxDefinitionId)) return g;
  return std::string::npos;
}

}  // namespace

void AllocateByLargestRemainder(const std::vector<int64_t>& weights, const std::vector<std::string>& keys,
                                std::vector<int64_t>& shares, int64_t amount) {
  AllocateByLargestRemainderOf(weights, keys, shares, amount);
}

void CalculateItemExclusiveTax(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                               const std::vector<TTaxDefinition>& groups, TCartTaxBreakdown& b,
                               int32_t serviceChargeRateBp) {
  ClearCartTaxBreakdown(b);
  const size_t n = lines.size();
  // An empty cart still gets a cleared breakdown, not the figures of an earlier call.
  if (n == 0) return;

  // Each line joins the first group that names it, so no base is counted twice.
  constexpr size_t kNoGroup = std::string::npos;
  std::vector<size_t> lineGroup(n, kNoGroup);
  for (size_t i = 0; i < n; ++i) {
    TCartLine& line = *lines[i];
    if (!groups.empty()) {
      if (!IsBlank(line.TaxDefinitionId)) lineGroup[i] = GroupOf(line.TaxDefinitionId, groups);
      if (lineGroup[i] != kNoGroup) continue;
      LogLine("[ItemExclusiveTaxCalculator] Defensive fallback: cart line " + std::to_string(i) + " (\"" +
              line.MenuName + "\") tax_definition_id=\"" + line.TaxDefinitionId +
              "\" is empty or not in active store groups; assigned default " + groups.front().TaxCode + " (" +
              groups.front().TaxDefinitionId + ")");
      // Kept on the line itself, so the caller's cart now names the group that it is taxed under.
      line.TaxDefinitionId = groups.front().TaxDefinitionId;
      lineGroup[i] = GroupOf(line.TaxDefinitionId, groups);
    } else if (IsBlank(line.TaxDefinitionId)) {
      throw std::runtime_error("Item-exclusive tax mode: cart line " + std::to_string(i) + " (\"" + line.MenuName +
                               "\") has no assigned tax group.");
    }
  }

  b.Lines.resize(n);
  std::vector<int64_t> nets(n);
  // Views into the lines' own LineId strings, so those must not change until the last split below
  // is done.
  std::vector<std::string_view> keys(n);
  int64_t netSum = 0;
  for (size_t i = 0; i < n; ++i) {
    nets[i] = lines[i]->NetLineAmount();
    keys[i] = lines[i]->LineId;
    b.SubtotalAmount = CheckedAddAmount(b.SubtotalAmount, lines[i]->GrossAmount());
    netSum = CheckedAddAmount(netSum, nets[i]);
  }

  int64_t d = CalcDiscountAmount(orderDiscount.Kind, orderDiscount.Value, netSum);
  // Covers both kinds of discount: gross 10000, net 9000 after line discounts and an order
  // discount of 900 give 1000 + 900 = 1900.
  b.DiscountAmount = CheckedAddAmount(CheckedSubAmount(b.SubtotalAmount, netSum), d);

  std::vector<int64_t> discountShares;
  AllocateByLargestRemainderOf(nets, keys, discountShares, d);
  std::vector<int64_t> after(n);
  int64_t afterSum = 0;
  for (size_t i = 0; i < n; ++i) {
    // The floor keeps a negative amount out of the weights for the service charge and out of the
    // tax bases.
    after[i] = std::max<int64_t>(nets[i] - discountShares[i], 0);
    afterSum = CheckedAddAmount(afterSum, after[i]);
  }

  // Charged on the discounted sum. If that is 0 the charge is 0 too, so no charge is left without
  // lines to carry it.
  b.ServiceChargeAmount = ApplyRateBp(serviceChargeRateBp, afterSum);
  std::vector<int64_t> serviceShares;
  AllocateByLargestRemainderOf(after, keys, serviceShares, b.ServiceChargeAmount);
  std::vector<int64_t> base(n);
  for (size_t i = 0; i < n; ++i) base[i] = CheckedAddAmount(after[i], serviceShares[i]);

  std::vector<bool> used(groups.size(), false);
  for (size_t i = 0; i < n; ++i)
    if (lineGroup[i] != kNoGroup) used[lineGroup[i]] = true;
  // Groups are handled in list order, not cart order, and a group that no line uses gets no tax
  // line.
  std::vector<size_t> inUse;
  for (size_t g = 0; g < groups.size(); ++g)
    if (used[g]) inUse.push_back(g);
  // Catches a line that has an id when no groups were given, as the first loop raises just for
  // blank ids. Without this its base would be missing from the total.
  for (size_t i = 0; i < n; ++i)
    if (lineGroup[i] == kNoGroup)
      throw std::runtime_error("Item-exclusive tax mode: cart line " + std::to_string(i) +
                               " references an unknown or inactive tax group.");

  for (size_t g : inUse) {
    const TTaxDefinition& group = groups[g];
    std::vector<size_t> members;
    std::vector<int64_t> memberBases;
    std::vector<std::string_view> memberKeys;
    int64_t groupBase = 0;
    for (size_t i = 0; i < n; ++i) {
      if (lineGroup[i] != g) continue;
      members.push_back(i);
      memberBases.push_back(base[i]);
      memberKeys.push_back(keys[i]);
      groupBase = CheckedAddAmount(groupBase, base[i]);
    }
    // Rounded once on the group's sum, not per line: three lines of 5 at 1000 bp give a base of 15
    // and a tax of 2, where rounding each line would give 3. The split below then hands out 1, 1
    // and 0.
    int64_t tax = ApplyRateBp(group.RateBp, groupBase);
    // This function does not sum b.TaxAmount itself, so the total at the end depends on this call
    // for it.
    AddAdditiveTaxLine(b, group.TaxCode, group.DisplayName, group.RateBp, groupBase, tax, group.SortOrder);
    b.SupplyAmount = CheckedAddAmount(b.SupplyAmount, groupBase);
    // The classification decides which sum the base joins; the tax comes from the group's rate
    // alone.
    if (SameTextAscii(group.VatClassification, "exempt"))
      b.ExemptAmount = CheckedAddAmount(b.ExemptAmount, groupBase);
    else
      b.TaxableAmount = CheckedAddAmount(b.TaxableAmount, groupBase);

    std::vector<int64_t> taxParts;
    AllocateByLargestRemainderOf(memberBases, memberKeys, taxParts, tax);
    for (size_t k = 0; k < members.size(); ++k) {
      // The split works on positions within the group; members leads back to the position in the
      // cart.
      size_t i = members[k];
      TCartLineTax& e = b.Lines[i];
      e.TaxTreatment = lines[i]->TaxTreatment;
      e.DiscountedAmount = after[i];
      e.SupplyAmount = base[i];
      e.TaxAmount = taxParts[k];
      e.TaxCode = group.TaxCode;
      e.RateBp = group.RateBp;
      e.OrderDiscountShare = discountShares[i];
      e.ServiceChargeShare = serviceShares[i];
      e.TaxableBase = base[i];
    }
  }

  // Tax comes on top of the prices here. The service charge is already inside SupplyAmount through
  // the line bases, so adding it again would count it twice.
  b.TotalAmount = std::max<int64_t>(CheckedAddAmount(b.SupplyAmount, b.TaxAmount), 0);
}

}  // namespace varnel
