#include "data/SalesTypes.h"

#include <algorithm>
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

// A line's units cost the same each: the gross of n of them.
int64_t GrossOfUnits(const TCartLine& line, int32_t units) {
  const TWideAmount perUnit = static_cast<TWideAmount>(line.UnitPrice) + line.OptionsAmount();
  return NarrowAmount(perUnit * units);
}

// What the first k units of a line carry of one of its discounts (whole, on
// the whole line). Units that reach the minimum quantity carry it against
// units that do not; where both sides reach it, an amount goes by quantity
// (the first units' share rounded down) and a percent stays with the units
// after the cut, the first ones taking the rest; where neither side does,
// the units after the cut are still the line that reached it and keep it.
int64_t FirstUnitsShare(const TLineDiscountState& d, int32_t minQuantity, const TCartLine& line, int32_t k,
                        int64_t whole) {
  const int32_t q = line.Quantity;
  if (whole == 0 || k <= 0) return 0;
  if (k >= q) return whole;
  const bool firstReach = k >= minQuantity;
  const bool restReach = q - k >= minQuantity;
  if (firstReach && restReach) {
    if (d.Kind == dkPercent) return whole - DiscountOn(d, minQuantity, q - k, GrossOfUnits(line, q - k));
    return static_cast<int64_t>(static_cast<TWideAmount>(whole) * k / q);
  }
  return firstReach ? whole : 0;
}

// The discount state that gives a part of quantity units (gross partGross)
// exactly share: the line's own rule where it does, else that amount.
bool PartDiscount(const TLineDiscountState& d, bool isAuto, int32_t units, int64_t partGross, int64_t share,
                  TLineDiscountState& out) {
  const auto minOf = [&](const TLineDiscountState& s) { return isAuto ? s.MinQuantity : 0; };
  out = d;
  if (DiscountOn(out, minOf(out), units, partGross) == share) return true;
  out.Kind = dkAmount;
  out.Value = share;
  // A share of a discount earned by the whole line, on fewer units than it asks for.
  if (share > 0 && units < out.MinQuantity) out.MinQuantity = 0;
  return DiscountOn(out, minOf(out), units, partGross) == share;
}

}  // namespace

bool CutCartLine(const TCartLine& line, int32_t from, int32_t quantity, TCartLine& part) {
  const int32_t q = line.Quantity;
  if (quantity <= 0 || from < 0 || static_cast<int64_t>(from) + quantity > q) return false;
  if (quantity == q) {
    part = line;
    return true;
  }
  TCartLine cut = line;
  cut.Quantity = quantity;
  const int64_t gross = line.GrossAmount();
  const int64_t partGross = cut.GrossAmount();
  const int64_t wholeAuto = DiscountOn(line.AutoDiscount, line.AutoDiscount.MinQuantity, q, gross);
  const int64_t wholeManual = DiscountOn(line.ManualDiscount, 0, q, gross);
  const int32_t to = from + quantity;
  int64_t autoShare = FirstUnitsShare(line.AutoDiscount, line.AutoDiscount.MinQuantity, line, to, wholeAuto) -
                      FirstUnitsShare(line.AutoDiscount, line.AutoDiscount.MinQuantity, line, from, wholeAuto);
  int64_t manualShare = FirstUnitsShare(line.ManualDiscount, 0, line, to, wholeManual) -
                        FirstUnitsShare(line.ManualDiscount, 0, line, from, wholeManual);
  // Discounts that together reach beyond the line's gross are capped on the
  // line, which owes nothing (a comped line): every part of it owes nothing
  // too, the cap applying to the part. It keeps the line's own rules where
  // they cover it, as a comp does; else its shares, the manual one topped up
  // to the part's gross.
  const bool capped = static_cast<TWideAmount>(wholeAuto) + wholeManual > gross;
  if (capped) {
    if (cut.NetLineAmount() == 0) {
      part = std::move(cut);
      return true;
    }
    autoShare = std::min(autoShare, partGross);
    manualShare = partGross - autoShare;
  }
  if (!PartDiscount(line.AutoDiscount, true, quantity, partGross, autoShare, cut.AutoDiscount) ||
      !PartDiscount(line.ManualDiscount, false, quantity, partGross, manualShare, cut.ManualDiscount))
    return false;
  // A part whose shares exceed its own gross would owe less than nothing,
  // and the parts after it more than the line owed.
  if (static_cast<TWideAmount>(cut.NetLineAmount()) != static_cast<TWideAmount>(partGross) - autoShare - manualShare)
    return false;
  part = std::move(cut);
  return true;
}

bool SplitCartLine(const TCartLine& line, int32_t moved, TCartLine& movedPart, TCartLine& stayingPart) {
  if (moved >= line.Quantity || moved <= 0) {
    TCartLine movedCopy = line, stayingCopy = line;
    const bool all = moved > 0;
    movedCopy.Quantity = all ? line.Quantity : 0;
    stayingCopy.Quantity = all ? 0 : line.Quantity;
    movedPart = std::move(movedCopy);
    stayingPart = std::move(stayingCopy);
    return true;
  }
  // Each table holds a line of its own: a quantity discount the line earns
  // and neither part would earn again is lost.
  const TLineDiscountState& a = line.AutoDiscount;
  if (moved < a.MinQuantity && line.Quantity - moved < a.MinQuantity &&
      DiscountOn(a, a.MinQuantity, line.Quantity, line.GrossAmount()) > 0)
    return false;
  TCartLine movedCopy, stayingCopy;
  if (!CutCartLine(line, 0, moved, movedCopy) || !CutCartLine(line, moved, line.Quantity - moved, stayingCopy))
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
