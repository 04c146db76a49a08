#include "sales/ItemExclusiveTaxCalculator.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "core/AmountMath.h"
#include "sales/KoreaIncludedVatCalculator.h"

namespace varnel {

void AllocateByLargestRemainder(const std::vector<int64_t>& weights, const std::vector<std::string>& keys,
                                std::vector<int64_t>& shares, int64_t amount) {
  const size_t n = weights.size();
  shares.assign(n, 0);
  if (n == 0 || amount <= 0) return;
  int64_t total = 0;
  for (int64_t w : weights) total = CheckedAddAmount(total, w);
  if (total <= 0) return;

  std::vector<TWideAmount> remainders(n);
  TWideAmount distributed = 0;
  for (size_t k = 0; k < n; ++k) {
    TWideAmount p = static_cast<TWideAmount>(weights[k]) * amount;
    shares[k] = NarrowAmount(p / total);
    remainders[k] = p % total;
    distributed += shares[k];
  }
  TWideAmount left = amount - distributed;
  if (left <= 0) return;

  // Picking the largest unmarked remainder left times is the same as taking
  // the first `left` entries of this order.
  const bool useKeys = keys.size() == n;
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (remainders[a] != remainders[b]) return remainders[a] > remainders[b];
    return useKeys && keys[a] < keys[b];
  });
  for (size_t k = 0; k < n && left > 0; ++k, --left) shares[order[k]] += 1;
}

namespace {

bool IsInGroups(const std::string& id, const std::vector<TTaxDefinition>& groups) {
  if (TrimText(id).empty()) return false;
  for (const auto& g : groups)
    if (SameTextAscii(id, g.TaxDefinitionId)) return true;
  return false;
}

}  // namespace

void CalculateItemExclusiveTax(TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                               const std::vector<TTaxDefinition>& groups, TCartTaxBreakdown& b,
                               int32_t serviceChargeRateBp) {
  ClearCartTaxBreakdown(b);
  const size_t n = lines.size();
  if (n == 0) return;

  for (size_t i = 0; i < n; ++i) {
    TCartLine& line = *lines[i];
    if (!groups.empty()) {
      if (IsInGroups(line.TaxDefinitionId, groups)) continue;
      LogLine("[ItemExclusiveTaxCalculator] Defensive fallback: cart line " + std::to_string(i) + " (\"" +
              line.MenuName + "\") tax_definition_id=\"" + line.TaxDefinitionId +
              "\" is empty or not in active store groups; assigned default " + groups.front().TaxCode + " (" +
              groups.front().TaxDefinitionId + ")");
      line.TaxDefinitionId = groups.front().TaxDefinitionId;
    } else if (TrimText(line.TaxDefinitionId).empty()) {
      throw std::runtime_error("Item-exclusive tax mode: cart line " + std::to_string(i) + " (\"" + line.MenuName +
                               "\") has no assigned tax group.");
    }
  }

  b.Lines.resize(n);
  std::vector<int64_t> nets(n);
  std::vector<std::string> keys(n);
  int64_t netSum = 0;
  for (size_t i = 0; i < n; ++i) {
    nets[i] = lines[i]->NetLineAmount();
    keys[i] = lines[i]->LineId;
    b.SubtotalAmount = CheckedAddAmount(b.SubtotalAmount, lines[i]->GrossAmount());
    netSum = CheckedAddAmount(netSum, nets[i]);
  }

  int64_t d = CalcDiscountAmount(orderDiscount.Kind, orderDiscount.Value, netSum);
  b.DiscountAmount = CheckedAddAmount(CheckedSubAmount(b.SubtotalAmount, netSum), d);

  std::vector<int64_t> discountShares;
  AllocateByLargestRemainder(nets, keys, discountShares, d);
  std::vector<int64_t> after(n);
  int64_t afterSum = 0;
  for (size_t i = 0; i < n; ++i) {
    after[i] = std::max<int64_t>(nets[i] - discountShares[i], 0);
    afterSum = CheckedAddAmount(afterSum, after[i]);
  }

  b.ServiceChargeAmount = ApplyRateBp(serviceChargeRateBp, afterSum);
  std::vector<int64_t> serviceShares;
  AllocateByLargestRemainder(after, keys, serviceShares, b.ServiceChargeAmount);
  std::vector<int64_t> base(n);
  for (size_t i = 0; i < n; ++i) base[i] = CheckedAddAmount(after[i], serviceShares[i]);

  // Each line joins the first group that names it, so no base is counted twice.
  constexpr size_t kNoGroup = static_cast<size_t>(-1);
  std::vector<size_t> lineGroup(n, kNoGroup);
  std::vector<size_t> inUse;
  for (size_t g = 0; g < groups.size(); ++g) {
    bool used = false;
    for (size_t i = 0; i < n; ++i) {
      if (lineGroup[i] != kNoGroup || !SameTextAscii(lines[i]->TaxDefinitionId, groups[g].TaxDefinitionId)) continue;
      lineGroup[i] = g;
      used = true;
    }
    if (used) inUse.push_back(g);
  }
  for (size_t i = 0; i < n; ++i)
    if (lineGroup[i] == kNoGroup)
      throw std::runtime_error("Item-exclusive tax mode: cart line " + std::to_string(i) +
                               " references an unknown or inactive tax group.");

  for (size_t g : inUse) {
    const TTaxDefinition& group = groups[g];
    std::vector<size_t> members;
    std::vector<int64_t> memberBases;
    std::vector<std::string> memberKeys;
    int64_t groupBase = 0;
    for (size_t i = 0; i < n; ++i) {
      if (lineGroup[i] != g) continue;
      members.push_back(i);
      memberBases.push_back(base[i]);
      memberKeys.push_back(keys[i]);
      groupBase = CheckedAddAmount(groupBase, base[i]);
    }
    int64_t tax = ApplyRateBp(group.RateBp, groupBase);
    AddAdditiveTaxLine(b, group.TaxCode, group.DisplayName, group.RateBp, groupBase, tax, group.SortOrder);
    b.SupplyAmount = CheckedAddAmount(b.SupplyAmount, groupBase);
    if (SameTextAscii(group.VatClassification, "exempt"))
      b.ExemptAmount = CheckedAddAmount(b.ExemptAmount, groupBase);
    else
      b.TaxableAmount = CheckedAddAmount(b.TaxableAmount, groupBase);

    std::vector<int64_t> taxParts;
    AllocateByLargestRemainder(memberBases, memberKeys, taxParts, tax);
    for (size_t k = 0; k < members.size(); ++k) {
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

  b.TotalAmount = std::max<int64_t>(CheckedAddAmount(b.SupplyAmount, b.TaxAmount), 0);
}

}  // namespace varnel
