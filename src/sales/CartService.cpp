/*
 * Holds the lines and order discount of one sale and works out its totals. Edits try the changed
 * line as a copy, against the amount limits and the order rule, before the cart itself is touched,
 * so a refusal leaves the cart as it was. ComputeTotals passes lines and discount to the tax
 * service, which also writes tax fields back into the lines. The preview methods make their change
 * on the real cart through WhatIf, read the total and let a scope guard put everything back.
 */
#include "sales/CartService.h"

#include <limits>

#include "core/AppId.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/AmountMath.h"
#include "data/OrderRule.h"
#include "sales/TaxService.h"

namespace varnel {

namespace {

// The comparison goes position by position, so the same options chosen in another order count as
// different and AddItem keeps two lines.
bool SameOptions(const std::vector<TCartLineOption>& a, const std::vector<TCartLineOption>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].OptionGroupId != b[i].OptionGroupId || a[i].OptionItemId != b[i].OptionItemId ||
        a[i].Quantity != b[i].Quantity || a[i].PriceDelta != b[i].PriceDelta)
      return false;
  return true;
}

// Adds in 64 bits because overflow of a signed 32-bit sum is undefined: 2147483647 + 1 raises here
// instead of wrapping to a negative quantity.
int32_t AddQuantity(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
    throw EAmountOutOfRange("Cart quantity is outside the supported range");
  return static_cast<int32_t>(sum);
}

}  // namespace

TCartService::TCartService(TTaxService* taxService) : taxService_(taxService) {}

TCartService::~TCartService() = default;

// The store profile id and the tax service stay, so the next sale is taxed for the same store.
void TCartService::Clear() {
  Lines.clear();
  ResetOrderDiscount();
}

void TCartService::ResetOrderDiscount() { OrderDiscount = TOrderDiscountState(); }

int32_t TCartService::GetLineCount() const { return static_cast<int32_t>(Lines.size()); }

// Unlike AddQuantity this clamps to the 32-bit range and never raises for a large sum.
int32_t TCartService::TotalQuantity() const {
  int64_t sum = 0;
  for (const auto& line : Lines) sum += line->Quantity;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

int TCartService::IndexOf(const std::string& lineId) const {
  for (size_t i = 0; i < Lines.size(); ++i)
    if (SameTextAscii(Lines[i]->LineId, lineId)) return static_cast<int>(i);
  return -1;
}

bool TCartService::TryFindLine(const std::string& lineId, TCartLine*& line) const {
  const int i = IndexOf(lineId);
  line = i < 0 ? nullptr : Lines[i].get();
  return line != nullptr;
}

TCartLine& TCartService::AddItem(const std::string& menuId, const std::string& menuName, int64_t unitPrice,
                                 const std::vector<TCartLineOption>& options, int32_t quantity,
                                 TTaxTreatment taxTreatment, const std::string& taxDefinitionId) {
  // AutoDiscount is not part of the match, so quantity merged into a line falls under the discount
  // that line already carries.
  for (auto& line : Lines) {
    if (line->MenuId != menuId || line->HasManualDiscount() || line->UnitPrice != unitPrice ||
        line->TaxTreatment != taxTreatment || line->TaxDefinitionId != taxDefinitionId ||
        !SameOptions(line->Options, options))
      continue;
    // Check the merged line before it replaces the one in the cart.
    TCartLine candidate = *line;
    candidate.Quantity = AddQuantity(line->Quantity, quantity);
    CheckCartAmountsInRange(Lines, &candidate);
    CheckCartEditWithinRule(Lines, line.get(), candidate);
    line->Quantity = candidate.Quantity;
    return *line;
  }
  // This copy serves the checks alone and holds just price, quantity and options. The order rule
  // must be asked here, because AppendLine checks amounts only.
  TCartLine candidate;
  candidate.UnitPrice = unitPrice;
  candidate.Quantity = quantity;
  candidate.Options = options;
  CheckCartAmountsInRange(Lines, &candidate);
  CheckCartEditWithinRule(Lines, nullptr, candidate);
  return AppendLine(menuId, menuName, unitPrice, options, quantity, TLineDiscountState(), TLineDiscountState(), "",
                    taxTreatment, taxDefinitionId);
}

TCartLine& TCartService::AppendLine(const std::string& menuId, const std::string& menuName, int64_t unitPrice,
                                    const std::vector<TCartLineOption>& options, int32_t quantity,
                                    const TLineDiscountState& autoDiscount, const TLineDiscountState& manualDiscount,
                                    const std::string& lineId, TTaxTreatment taxTreatment,
                                    const std::string& taxDefinitionId) {
  auto line = std::make_unique<TCartLine>();
  // The id is trimmed for the blank test only; one that is not blank is kept exactly as given.
  line->LineId = TrimText(lineId).empty() ? TAppId::NewId() : lineId;
  line->MenuId = menuId;
  line->MenuName = menuName;
  line->UnitPrice = unitPrice;
  line->Quantity = quantity;
  line->AutoDiscount = autoDiscount;
  line->ManualDiscount = manualDiscount;
  line->TaxTreatment = taxTreatment;
  line->TaxDefinitionId = taxDefinitionId;
  for (const TCartLineOption& o : options) line->AddOption(o);
  // Either check runs before push_back, so a line that raises never enters the cart. The full
  // check takes in the whole cart on each append, which TCartBulkAppend avoids while many stored
  // lines are loaded.
  if (bulkAppend_)
    CheckCartLineAmounts(*line);
  else
    CheckCartAmountsInRange(Lines, line.get());
  Lines.push_back(std::move(line));
  // Each line is its own heap object, so the reference survives growth of the list and ends when
  // the line is removed.
  return *Lines.back();
}

void TCartService::SetLineQuantity(const std::string& lineId, int32_t quantity) {
  const int i = IndexOf(lineId);
  if (i < 0) return;
  // Removal comes before the checks, so taking a line out is never refused by the order rule.
  if (quantity <= 0) {
    Lines.erase(Lines.begin() + i);
    return;
  }
  TCartLine candidate = *Lines[i];
  candidate.Quantity = quantity;
  CheckCartAmountsInRange(Lines, &candidate);
  CheckCartEditWithinRule(Lines, Lines[i].get(), candidate);
  Lines[i]->Quantity = quantity;
}

void TCartService::RemoveLine(const std::string& lineId) {
  const int i = IndexOf(lineId);
  if (i >= 0) Lines.erase(Lines.begin() + i);
}

void TCartService::ComputeTotals(TCartTotals& totals) {
  totals = TCartTotals();
  if (!taxService_) return;
  // A blank profile id falls back to the store of the current context.
  std::string store = TrimText(storeProfileId_);
  if (store.empty()) store = TStoreContextService::GetStoreId();
  TCartTaxBreakdown breakdown;
  // The order matters: the breakdown must exist before it is written into the lines and summed
  // into the totals. The rounding unit comes last and is applied to the totals alone, after the
  // line taxes are set.
  taxService_->CalculateCartTax(Lines, OrderDiscount, breakdown, store);
  taxService_->ApplyLineTaxes(Lines, breakdown);
  taxService_->BreakdownToCartTotals(breakdown, totals);
  ApplyTotalRoundingUnit(totals, TStoreContextService::GetTotalRoundingUnit());
}

int64_t TCartService::CurrentTotal() {
  TCartTotals totals;
  ComputeTotals(totals);
  return totals.Total;
}

int64_t TCartService::WhatIf(const std::function<void(TCartLineList& aside)>& change) {
  // Everything a computation may touch, the tax fields the calculators write
  // into the lines included, goes back as it was, also when it raises.
  std::vector<TCartLine*> order;
  // Pointers keep the order and identity of the lines, the copies keep their contents; restoring
  // needs both.
  std::vector<TCartLine> values;
  for (const auto& line : Lines) {
    order.push_back(line.get());
    values.push_back(*line);
  }
  // A destructor does the restoring so that it runs after the return value is computed and also
  // when the change or the tax calculation raises.
  struct TRestore {
    TCartService& cart;
    std::vector<TCartLine*>& order;
    std::vector<TCartLine>& values;
    TOrderDiscountState discount;
    TCartLineList aside;
    ~TRestore() {
      // All lines are pooled first, then picked out by address in the old order. With A, B, C and
      // B set aside the pool is B, A, C, and the cart becomes A, B, C again. The objects are the
      // same ones, so pointers to them held elsewhere stay valid. A line the change itself added
      // matches no saved pointer and is destroyed with the pool.
      for (auto& line : cart.Lines) aside.push_back(std::move(line));
      cart.Lines.clear();
      for (size_t i = 0; i < order.size(); ++i) {
        for (auto& held : aside) {
          if (held.get() != order[i]) continue;
          *held = values[i];
          cart.Lines.push_back(std::move(held));
          break;
        }
      }
      cart.OrderDiscount = discount;
    }
  } restore{*this, order, values, OrderDiscount, {}};
  change(restore.aside);
  return CurrentTotal();
}

int64_t TCartService::PreviewTotalWithoutLine(const std::string& lineId) {
  const int i = IndexOf(lineId);
  if (i < 0) return CurrentTotal();
  return WhatIf([&](TCartLineList& aside) {
    // The line is moved aside, not destroyed, because the guard finds it again by its address.
    // Erasing it outright would leave the restored cart without it.
    aside.push_back(std::move(Lines[i]));
    Lines.erase(Lines.begin() + i);
  });
}

// Zero or below previews a removal, as SetLineQuantity would do it. This method does not ask the
// order rule, so a total can come back for a quantity that SetLineQuantity then refuses.
int64_t TCartService::PreviewTotalWithQuantity(const std::string& lineId, int32_t quantity) {
  if (quantity <= 0) return PreviewTotalWithoutLine(lineId);
  const int i = IndexOf(lineId);
  if (i < 0 || Lines[i]->Quantity == quantity) return CurrentTotal();
  return WhatIf([&](TCartLineList&) { Lines[i]->Quantity = quantity; });
}

int64_t TCartService::PreviewTotalWithOrderDiscount(const TOrderDiscountState& discount) {
  return WhatIf([&](TCartLineList&) { OrderDiscount = discount; });
}

int64_t TCartService::PreviewTotalWithLineManualDiscount(const std::string& lineId,
                                                         const TLineDiscountState& discount) {
  const int i = IndexOf(lineId);
  if (i < 0) return CurrentTotal();
  return WhatIf([&](TCartLineList&) { Lines[i]->ManualDiscount = discount; });
}

int64_t TCartService::PreviewTotalWithLineOptions(const std::string& lineId,
                                                  const std::vector<TCartLineOption>& options) {
  const int i = IndexOf(lineId);
  if (i < 0) return CurrentTotal();
  return WhatIf([&](TCartLineList&) { Lines[i]->Options = options; });
}

// The state is reset first so that nothing from an earlier menu remains. The source is set to the
// menu rule whatever kind and value the menu carries.
void BuildMenuLineDiscountState(const TMenuCatalogItem& menu, TLineDiscountState& state) {
  state = TLineDiscountState();
  state.Source = dsAutoMenuRule;
  state.Kind = menu.AutoDiscountKind;
  state.Value = menu.AutoDiscountValue;
  state.MinQuantity = menu.AutoDiscountMinQuantity;
  state.Reason = menu.AutoDiscountReason;
}

}  // namespace varnel
