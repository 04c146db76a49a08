#include "data/SalesTypes.h"

#include <limits>

#include "core/AmountMath.h"

namespace varnel {

namespace {

std::string LineOutOfRangeMessage(const TCartLine& line) {
  return "Cart line amount is outside the supported range (" + line.MenuName + ")";
}

TWideAmount WideOptionsAmount(const TCartLine& line) {
  TWideAmount sum = 0;
  for (const auto& o : line.Options) sum += static_cast<TWideAmount>(o.PriceDelta) * o.Quantity;
  return sum;
}

// (unit + options) x quantity, exactly, once the options amount is known to
// fit 64 bits (every caller checks that first).
TWideAmount WideGrossAmount(const TCartLine& line) {
  return (static_cast<TWideAmount>(line.UnitPrice) + WideOptionsAmount(line)) * line.Quantity;
}

bool FitsInt64(TWideAmount v) {
  return v <= std::numeric_limits<int64_t>::max() && v >= std::numeric_limits<int64_t>::min();
}

}  // namespace

TCartLine::TCartLine() {
  AutoDiscount.Source = dsAutoMenuRule;
  AutoDiscount.Kind = dkNone;
  ManualDiscount.Source = dsManual;
  ManualDiscount.Kind = dkNone;
}

int64_t TCartLine::OptionsAmount() const {
  TWideAmount v = WideOptionsAmount(*this);
  if (!FitsInt64(v)) throw EAmountOutOfRange(LineOutOfRangeMessage(*this));
  return static_cast<int64_t>(v);
}

int64_t TCartLine::GrossAmount() const {
  const TWideAmount options = WideOptionsAmount(*this);
  if (!FitsInt64(options)) throw EAmountOutOfRange(LineOutOfRangeMessage(*this));
  TWideAmount v = (static_cast<TWideAmount>(UnitPrice) + options) * Quantity;
  if (!FitsInt64(v)) throw EAmountOutOfRange(LineOutOfRangeMessage(*this));
  return static_cast<int64_t>(v);
}

int64_t TCartLine::AutoDiscountAmount() const {
  if (AutoDiscount.Kind == dkNone || Quantity < AutoDiscount.MinQuantity) return 0;
  return CalcDiscountAmount(AutoDiscount.Kind, AutoDiscount.Value, GrossAmount());
}

int64_t TCartLine::ManualDiscountAmount() const {
  if (ManualDiscount.Kind == dkNone) return 0;
  return CalcDiscountAmount(ManualDiscount.Kind, ManualDiscount.Value, GrossAmount());
}

namespace {

// The line's total discount on its gross amount (the two parts as
// AutoDiscountAmount and ManualDiscountAmount give them).
int64_t DiscountOfGross(const TCartLine& line, int64_t gross) {
  const int64_t autoPart = line.AutoDiscount.Kind == dkNone || line.Quantity < line.AutoDiscount.MinQuantity
                               ? 0
                               : CalcDiscountAmount(line.AutoDiscount.Kind, line.AutoDiscount.Value, gross);
  const int64_t manualPart = line.ManualDiscount.Kind == dkNone
                                 ? 0
                                 : CalcDiscountAmount(line.ManualDiscount.Kind, line.ManualDiscount.Value, gross);
  // Each part lies within 0..gross, so the sum fits in 128 bits trivially.
  TWideAmount sum = static_cast<TWideAmount>(autoPart) + manualPart;
  return sum > gross ? gross : static_cast<int64_t>(sum);
}

}  // namespace

int64_t TCartLine::DiscountAmount() const { return DiscountOfGross(*this, GrossAmount()); }

int64_t TCartLine::NetLineAmount() const {
  const int64_t gross = GrossAmount();
  return CheckedSubAmount(gross, DiscountOfGross(*this, gross));
}

bool TCartLine::HasManualDiscount() const { return ManualDiscount.Kind != dkNone; }

void TCartLine::AddOption(const TCartLineOption& option) { Options.push_back(option); }

void CheckCartLineAmounts(const TCartLine& line) {
  if (!FitsInt64(WideOptionsAmount(line)) || !FitsInt64(WideGrossAmount(line)))
    throw EAmountOutOfRange(LineOutOfRangeMessage(line));
  // A negative gross with a discount would make the net wrap at the extremes.
  if (!FitsInt64(static_cast<TWideAmount>(line.GrossAmount()) - line.DiscountAmount()))
    throw EAmountOutOfRange(LineOutOfRangeMessage(line));
}

void CheckCartAmountsInRange(const TCartLineList& lines, const TCartLine* candidate) {
  TWideAmount subtotal = 0;
  auto add = [&](const TCartLine& line) {
    CheckCartLineAmounts(line);
    subtotal += line.GrossAmount();
  };
  for (const auto& line : lines)
    if (line && line.get() != candidate) add(*line);
  if (candidate) add(*candidate);
  // Twice the subtotal leaves room for a service charge of up to 100 %.
  if (!FitsInt64(subtotal * 2)) throw EAmountOutOfRange("Cart amount is outside the supported range");
}

void ApplyTotalRoundingUnit(TCartTotals& totals, int32_t roundingUnit) {
  totals.RoundingAdjustment = 0;
  if (roundingUnit < 2) return;
  if (totals.Total <= 0) return;
  int64_t r = totals.Total % roundingUnit;
  if (r == 0) return;
  totals.RoundingAdjustment = r;
  totals.Total -= r;
}

}  // namespace varnel
