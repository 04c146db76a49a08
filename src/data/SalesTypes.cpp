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

// A manual discount knows no minimum quantity: minQuantity is 0 for it.
int64_t DiscountOn(const TLineDiscountState& d, int32_t minQuantity, int32_t quantity, int64_t gross) {
  if (d.Kind == dkNone || quantity < minQuantity) return 0;
  return CalcDiscountAmount(d.Kind, d.Value, gross);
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
  if (AutoDiscount.Kind == dkNone) return 0;
  return DiscountOn(AutoDiscount, AutoDiscount.MinQuantity, Quantity, GrossAmount());
}

int64_t TCartLine::ManualDiscountAmount() const {
  if (ManualDiscount.Kind == dkNone) return 0;
  return DiscountOn(ManualDiscount, 0, Quantity, GrossAmount());
}

namespace {

// The line's total discount on its gross amount (the two parts as
// AutoDiscountAmount and ManualDiscountAmount give them).
int64_t DiscountOfGross(const TCartLine& line, int64_t gross) {
  const int64_t autoPart = DiscountOn(line.AutoDiscount, line.AutoDiscount.MinQuantity, line.Quantity, gross);
  const int64_t manualPart = DiscountOn(line.ManualDiscount, 0, line.Quantity, gross);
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

namespace {

// One discount of a line of gross G and quantity q divided between a moved
// part (m, gross gm) and a staying part (s, gross gs); false when it cannot be.
bool SplitDiscount(const TLineDiscountState& d, int32_t minQuantity, int32_t q, int64_t g, int32_t m, int64_t gm,
                   int32_t s, int64_t gs, TLineDiscountState& movedState, TLineDiscountState& stayingState) {
  movedState = d;
  stayingState = d;
  const int64_t whole = DiscountOn(d, minQuantity, q, g);
  if (whole == 0) return true;  // nothing to divide: neither part gets any either
  const bool movedQualifies = m >= minQuantity;
  const bool stayingQualifies = s >= minQuantity;
  auto asAmount = [](TLineDiscountState& state, int64_t amount) {
    state.Kind = dkAmount;
    state.Value = amount;
  };
  if (movedQualifies && stayingQualifies) {
    if (d.Kind == dkPercent) {
      // The staying part keeps its percent; the moved part takes the rest,
      // as an amount when rounding would lose a unit.
      const int64_t staying = DiscountOn(d, minQuantity, s, gs);
      if (DiscountOn(d, minQuantity, m, gm) + staying != whole) asAmount(movedState, whole - staying);
      return true;
    }
    const int64_t share = static_cast<int64_t>(static_cast<TWideAmount>(whole) * m / q);
    asAmount(movedState, share);
    asAmount(stayingState, whole - share);
    return true;
  }
  if (!movedQualifies && !stayingQualifies) return false;
  // The part that still reaches the minimum keeps the whole discount; the
  // other keeps the rule, which gives it nothing below the minimum.
  TLineDiscountState& keeper = movedQualifies ? movedState : stayingState;
  const int32_t keeperQuantity = movedQualifies ? m : s;
  const int64_t keeperGross = movedQualifies ? gm : gs;
  if (DiscountOn(keeper, minQuantity, keeperQuantity, keeperGross) == whole) return true;
  if (whole > keeperGross) return false;
  asAmount(keeper, whole);
  return true;
}

}  // namespace

bool SplitCartLine(const TCartLine& line, int32_t moved, TCartLine& movedPart, TCartLine& stayingPart) {
  TCartLine movedCopy = line, stayingCopy = line;
  if (moved >= line.Quantity || moved <= 0) {
    const bool all = moved > 0;
    movedCopy.Quantity = all ? line.Quantity : 0;
    stayingCopy.Quantity = all ? 0 : line.Quantity;
    movedPart = std::move(movedCopy);
    stayingPart = std::move(stayingCopy);
    return true;
  }
  const int32_t staying = line.Quantity - moved;
  movedCopy.Quantity = moved;
  stayingCopy.Quantity = staying;
  const int64_t gross = line.GrossAmount();
  const int64_t movedGross = movedCopy.GrossAmount();
  const int64_t stayingGross = stayingCopy.GrossAmount();
  if (!SplitDiscount(line.AutoDiscount, line.AutoDiscount.MinQuantity, line.Quantity, gross, moved, movedGross,
                     staying, stayingGross, movedCopy.AutoDiscount, stayingCopy.AutoDiscount) ||
      !SplitDiscount(line.ManualDiscount, 0, line.Quantity, gross, moved, movedGross, staying, stayingGross,
                     movedCopy.ManualDiscount, stayingCopy.ManualDiscount))
    return false;
  // The two discounts of a part together never exceed its gross; where that
  // cap bites, the parts would not add up.
  if (static_cast<TWideAmount>(movedCopy.NetLineAmount()) + stayingCopy.NetLineAmount() != line.NetLineAmount())
    return false;
  movedPart = std::move(movedCopy);
  stayingPart = std::move(stayingCopy);
  return true;
}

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
