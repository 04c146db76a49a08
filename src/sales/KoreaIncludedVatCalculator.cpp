/*
 * Takes VAT out of prices that already contain it: the order discount is spread over the lines,
 * taxable ones first, and the VAT share is then drawn from what each line has left. SumCartLines
 * has to run before that, since it clears the breakdown and supplies the nets and the index lists
 * that the spreading works on. VAT is rounded per line and then summed, so the order's VAT matches
 * its lines.
 */
#include "sales/KoreaIncludedVatCalculator.h"

#include <algorithm>
#include <vector>

#include "core/AmountMath.h"

namespace varnel {

// The gross is 10000 + rateBp parts, of which rateBp are VAT; adding half the divisor rounds to
// the nearest unit. For 10000 at 1000 bp that is (10000000 + 5500) / 11000 = 909.
int64_t VatFromGross(int32_t rateBp, int64_t amount) {
  if (amount <= 0 || rateBp <= 0) return 0;
  TWideAmount d = static_cast<TWideAmount>(10000) + rateBp;
  return NarrowAmount((static_cast<TWideAmount>(amount) * rateBp + d / 2) / d);
}

// Puts the rate on top of the amount, with halves rounded up: 25 at 1000 bp gives (25000 + 5000) /
// 10000 = 3. Amounts or rates of 0 or less give 0.
int64_t ApplyRateBp(int32_t rateBp, int64_t amount) {
  if (amount <= 0 || rateBp <= 0) return 0;
  return NarrowAmount((static_cast<TWideAmount>(amount) * rateBp + 5000) / 10000,
                      "Tax amount is outside the supported range");
}

namespace {

// Proportional shares of `amount` over the listed lines by their nets, the
// last line taking what the others left; each share kept within 0..net.
int64_t AllocateProportional(const std::vector<size_t>& idx, const std::vector<int64_t>& nets, int64_t netSum,
                             int64_t amount, std::vector<int64_t>& shares) {
  int64_t allocated = 0;
  for (size_t k = 0; k < idx.size(); ++k) {
    size_t j = idx[k];
    int64_t share = k + 1 == idx.size() ? amount - allocated : MulDivAmount(nets[j], amount, netSum);
    // The cap can leave part of the amount unplaced, so the function returns what was really
    // placed and the caller compares that with its target. Uncapped, 100 over three nets of 100
    // gives 33, 33 and 34.
    share = std::clamp<int64_t>(share, 0, std::max<int64_t>(nets[j], 0));
    shares[j] = share;
    allocated += share;
  }
  return allocated;
}

// Tops the listed lines up in order, first come first served.
void FillUp(const std::vector<size_t>& idx, const std::vector<int64_t>& nets, int64_t target, int64_t& allocated,
            std::vector<int64_t>& shares) {
  for (size_t j : idx) {
    if (allocated >= target) break;
    int64_t room = nets[j] - shares[j];
    if (room <= 0) continue;
    int64_t take = std::min(room, target - allocated);
    shares[j] += take;
    allocated += take;
  }
}

}  // namespace

void SumCartLines(const TCartLineList& lines, TCartTaxBreakdown& b, TCartLineSums& sums) {
  ClearCartTaxBreakdown(b);
  const size_t n = lines.size();
  b.Lines.resize(n);
  // Reset because the lists below are appended to; they keep cart order, which is also the order
  // in which FillUp serves the lines.
  sums = TCartLineSums();
  sums.Nets.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const TCartLine& line = *lines[i];
    b.Lines[i].TaxTreatment = line.TaxTreatment;
    b.SubtotalAmount = CheckedAddAmount(b.SubtotalAmount, line.GrossAmount());
    sums.LineDiscounts = CheckedAddAmount(sums.LineDiscounts, line.DiscountAmount());
    sums.Nets[i] = line.NetLineAmount();
    if (line.TaxTreatment == TTaxTreatment::ttTaxable) {
      sums.TaxableNet = CheckedAddAmount(sums.TaxableNet, sums.Nets[i]);
      sums.Taxable.push_back(i);
    } else {
      sums.ExemptNet = CheckedAddAmount(sums.ExemptNet, sums.Nets[i]);
      sums.Exempt.push_back(i);
    }
  }
}

void CalculateIncludedVat(const TCartLineList& lines, const TOrderDiscountState& orderDiscount,
                          const TStoreTaxSettings& settings, TCartTaxBreakdown& b, int32_t serviceChargeRateBp) {
  const size_t n = lines.size();
  TCartLineSums sums;
  SumCartLines(lines, b, sums);
  const std::vector<int64_t>& nets = sums.Nets;
  const std::vector<size_t>& taxable = sums.Taxable;
  const std::vector<size_t>& exempt = sums.Exempt;
  const int64_t lineDiscounts = sums.LineDiscounts, taxableNet = sums.TaxableNet, exemptNet = sums.ExemptNet;
  std::vector<int64_t> shares(n, 0);

  int64_t d =
      CalcDiscountAmount(orderDiscount.Kind, orderDiscount.Value, CheckedSubAmount(b.SubtotalAmount, lineDiscounts));
  b.DiscountAmount = CheckedAddAmount(lineDiscounts, d);

  if (d > 0) {
    int64_t allocated = 0;
    // Exempt lines take just the part that taxable lines cannot hold: with 3000 taxable, 2000
    // exempt and a discount of 4000, the taxable line is capped at 3000 and the exempt line takes
    // the remaining 1000.
    if (taxableNet > 0) allocated = AllocateProportional(taxable, nets, taxableNet, d, shares);
    if (allocated < d) FillUp(taxable, nets, d, allocated, shares);
    if (allocated < d && exemptNet > 0) {
      int64_t rest = d - allocated;
      allocated += AllocateProportional(exempt, nets, exemptNet, rest, shares);
      // Capped shares must not leave discount unplaced while exempt lines have room.
      if (allocated < d) FillUp(exempt, nets, d, allocated, shares);
    }
  }

  for (size_t i = 0; i < n; ++i) {
    TCartLineTax& e = b.Lines[i];
    e.OrderDiscountShare = shares[i];
    int64_t g = std::max<int64_t>(nets[i] - shares[i], 0);
    e.DiscountedAmount = g;
    int64_t vat = 0;
    if (lines[i]->TaxTreatment == TTaxTreatment::ttExempt) {
      b.ExemptAmount = CheckedAddAmount(b.ExemptAmount, g);
    } else {
      vat = VatFromGross(settings.VatRateBp, g);
      b.TaxableAmount = CheckedAddAmount(b.TaxableAmount, g);
    }
    e.TaxAmount = vat;
    // Taken by subtraction rather than rounded separately, so supply and VAT add up to the line's
    // discounted amount exactly.
    e.SupplyAmount = g - vat;
    b.TaxAmount = CheckedAddAmount(b.TaxAmount, vat);
    b.SupplyAmount = CheckedAddAmount(b.SupplyAmount, e.SupplyAmount);
  }

  // VAT is inside this amount already, so the total adds the service charge and no tax. The charge
  // is worked out after the VAT sums and does not enter them.
  int64_t afterDiscount = CheckedSubAmount(b.SubtotalAmount, b.DiscountAmount);
  b.ServiceChargeAmount = ApplyRateBp(serviceChargeRateBp, afterDiscount);
  b.TotalAmount = std::max<int64_t>(CheckedAddAmount(afterDiscount, b.ServiceChargeAmount), 0);

  // A cart with exempt lines alone, or a rate of 0, gets no tax line.
  if (b.TaxAmount > 0) {
    TOrderTaxLine t;
    t.TaxCode = StandardVatTaxCode();
    t.TaxName = StandardVatDisplayName();
    t.CalcMode = TTaxCalcMode::tcmIncluded;
    t.RateBp = settings.VatRateBp;
    t.BaseAmount = b.SupplyAmount;
    t.TaxAmount = b.TaxAmount;
    t.SortOrder = 0;
    b.TaxLines.push_back(t);
  }
}

}  // namespace varnel
