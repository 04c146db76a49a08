/*
 * Turns short value descriptions into the cart lines, order discounts and tax definitions that a
 * tax calculation takes as input. A TLineCase holds the inputs of one line, MakeLine copies it
 * into a newly allocated line, and MakeCart does the same for a list and keeps its order. The
 * discount and definition builders return plain values, and nothing here keeps state between
 * calls.
 */
#pragma once
// Small builders for the tax tests: cart lines, order discounts, definitions.
#include <memory>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "data/TaxTypes.h"

namespace varnel::test {

struct TLineCase {
  // Only the id and the unit price are required: {"a", 1000} stands for one taxable unit at 1000
  // without a discount.
  TLineCase(std::string id, int64_t unitPrice, int32_t quantity = 1, int64_t lineDiscount = 0, bool exempt = false,
           std::string taxDefinitionId = std::string())
      : Id(std::move(id)),
        UnitPrice(unitPrice),
        Quantity(quantity),
        LineDiscount(lineDiscount),
        Exempt(exempt),
        TaxDefinitionId(std::move(taxDefinitionId)) {}

  std::string Id;
  int64_t UnitPrice = 0;
  int32_t Quantity = 1;
  int64_t LineDiscount = 0;  // manual amount discount
  bool Exempt = false;
  std::string TaxDefinitionId;
};

inline std::unique_ptr<TCartLine> MakeLine(const TLineCase& s) {
  auto line = std::make_unique<TCartLine>();
  line->LineId = s.Id;
  line->MenuName = "menu " + s.Id;
  line->UnitPrice = s.UnitPrice;
  line->Quantity = s.Quantity;
  // Zero or a negative amount leaves ManualDiscount as a new TCartLine has it, so the kind is set
  // only together with a real amount.
  if (s.LineDiscount > 0) {
    line->ManualDiscount.Kind = dkAmount;
    line->ManualDiscount.Value = s.LineDiscount;
  }
  line->TaxTreatment = s.Exempt ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
  line->TaxDefinitionId = s.TaxDefinitionId;
  return line;
}

// The returned list owns its lines; the cases are only read.
inline TCartLineList MakeCart(const std::vector<TLineCase>& cases) {
  TCartLineList lines;
  for (const auto& s : cases) lines.push_back(MakeLine(s));
  return lines;
}

inline TOrderDiscountState AmountOff(int64_t v) {
  TOrderDiscountState d;
  d.Kind = dkAmount;
  d.Value = v;
  return d;
}

// v counts whole percent, so 10 takes a tenth off.
inline TOrderDiscountState PercentOff(int64_t v) {
  TOrderDiscountState d;
  d.Kind = dkPercent;
  d.Value = v;
  return d;
}

inline TTaxDefinition Definition(const std::string& id, const std::string& code, const std::string& name, int32_t bp,
                                 TTaxCalcMode mode = TTaxCalcMode::tcmAdditive, int32_t stackGroup = 1,
                                 bool compound = false, const std::string& classification = "standard",
                                 int32_t sortOrder = 0) {
  TTaxDefinition d;
  d.TaxDefinitionId = id;
  d.TaxCode = code;
  d.DisplayName = name;
  d.RateBp = bp;
  d.CalcMode = mode;
  d.StackGroup = stackGroup;
  d.IsCompound = compound;
  d.VatClassification = classification;
  d.SortOrder = sortOrder;
  return d;
}

}  // namespace varnel::test
