/*
 * Works out what one payment takes from a table's balance when the bill is split by amount, by
 * equal shares or by items. For each way a Validate method returns a refusal text, empty when the
 * payment is acceptable, and a Build method returns a quote with the sum, the balance after it, a
 * label and JSON metadata. The quotes do not repeat the validation, so callers validate first,
 * with the same balance. Item payments pass through CutSelectedLines in validation, quote and line
 * building alike, so all three divide a line the same way. The service keeps no state between
 * calls apart from its repository, from which it reads earlier payments.
 */
#include "tables/DutchPayService.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/AmountMath.h"
#include "core/AppId.h"
#include "core/JsonInput.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "sales/SettlementTaxAllocator.h"
#include "sales/TaxService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

using TJson = nlohmann::ordered_json;

// Writes one line, keeps Korean text as UTF-8 and replaces invalid bytes; the default error
// handler would throw on them.
std::string Compact(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

int64_t NotBelowZero(int64_t value) { return value > 0 ? value : 0; }

// Far more than the lines of any table's item payment.
constexpr size_t kMaxItemMetaBytes = 1024 * 1024;

}  // namespace

// A repository passed in is borrowed and must outlive the service; without one the service creates
// and owns its own.
TDutchPayService::TDutchPayService(TTableOrderRepository* repository) : repository_(repository) {
  if (!repository_) {
    owned_ = std::make_unique<TTableOrderRepository>();
    repository_ = owned_.get();
  }
}

TDutchPayService::~TDutchPayService() = default;

// ---- the table ----

int64_t TDutchPayService::GetTableBalance(const std::string& tableId) {
  return repository_->GetRemainingAmountForTable(tableId);
}

int32_t TDutchPayService::GetPaidShareCount(const std::string& tableOrderId) {
  return repository_->GetPaidShareCount(tableOrderId);
}

int32_t TDutchPayService::GetEqualSplitGuestCount(const std::string& tableOrderId) {
  return repository_->GetEqualSplitGuestCount(tableOrderId);
}

// ---- amount payments ----

std::string TDutchPayService::ValidateAmount(int64_t amount, int64_t balance) {
  if (amount <= 0) return UiText("결제 금액을 입력해 주세요.", "Enter the payment amount.");
  // An amount equal to the balance is accepted, and BuildAmountQuote then marks it as a full
  // settlement.
  if (amount > balance)
    return UiTextFormat("입력 금액이 테이블 잔액(%s)을 초과합니다.", "The amount is more than the table balance (%s).",
                        {FormatMoneyWithSuffix(balance)});
  return std::string();
}

// The amount is not capped at the balance here; ValidateAmount sees to that. fullRemaining changes
// the settlement kind, label and metadata, never the amount.
TDutchPayQuote TDutchPayService::BuildAmountQuote(int64_t amount, int64_t balance, bool fullRemaining) {
  TDutchPayQuote q;
  q.Mode = dpmAmount;
  q.Subtotal = amount;
  q.PayAmount = NotBelowZero(amount);
  q.BalanceAfter = NotBelowZero(balance - q.PayAmount);
  TJson meta;
  meta["requested_amount"] = amount;
  if (fullRemaining || amount == balance) {
    q.SettlementKind = "full";
    q.Label = UiText("잔액 전액", "Full balance");
    meta["full_remaining"] = true;
  } else {
    q.SettlementKind = "amount_split";
    q.Label = UiTextFormat("금액 %s", "Amount %s", {FormatMoneyWithSuffix(amount)});
  }
  q.MetaJson = Compact(meta);
  return q;
}

// ---- equal shares ----

int32_t TDutchPayService::RemainingShares(int32_t guestCount, int32_t paidShares) {
  // Widened first, so that the subtraction cannot overflow.
  const int64_t left = static_cast<int64_t>(guestCount) - paidShares;
  // Never below 1, because ShareAmount divides by it. The result therefore cannot tell that no
  // shares are left; ValidateEqualShares tests that itself.
  return left < 1 ? 1 : static_cast<int32_t>(left);
}

// Divides what is still owed among the shares still open, giving the odd units to the first ones.
// For 10000 and three guests the first share is 3333 + 1 = 3334; the next call sees 6666 and two
// shares, giving 3333, and the last takes 3333. Two shares at once cost 2 * 3333 + 1 = 6667, the
// same as one after the other.
int64_t TDutchPayService::ShareAmount(int32_t guestCount, int32_t sharesToPay, int64_t balance, int32_t paidShares) {
  if (guestCount <= 0 || sharesToPay <= 0 || balance <= 0) return 0;
  const int64_t remaining = RemainingShares(guestCount, paidShares);
  // Asking for more shares than are open yields the whole balance and no more.
  const int64_t shares = std::min<int64_t>(sharesToPay, remaining);
  return shares * (balance / remaining) + std::min(balance % remaining, shares);
}

std::string TDutchPayService::ValidateEqualShares(int32_t guestCount, int32_t sharesToPay, int64_t balance,
                                                  int32_t paidShares) {
  if (guestCount <= 1) return UiText("인원은 2명 이상이어야 합니다.", "Enter 2 or more guests.");
  // Has to come before RemainingShares, which would report one share even when all are paid.
  if (paidShares >= guestCount && balance > 0) return UiText("남은 인분이 없습니다.", "There are no shares left.");
  if (sharesToPay <= 0) return UiText("이번 인분을 선택해 주세요.", "Select the shares to pay.");
  const int32_t remaining = RemainingShares(guestCount, paidShares);
  if (sharesToPay > remaining)
    return UiTextFormat("이번 인분은 남은 %d인분 이하여야 합니다.", "Select %d shares or fewer.", {remaining});
  const int64_t amount = ShareAmount(guestCount, sharesToPay, balance, paidShares);
  // Reached with a balance of zero or less. Any positive balance gives at least 1, since the
  // remainder goes to the first shares.
  if (amount <= 0) return UiText("결제할 금액이 없습니다.", "There is no amount to pay.");
  if (amount > balance)
    return UiTextFormat("결제 금액이 테이블 잔액(%s)을 초과합니다.", "The payment is more than the table balance (%s).",
                        {FormatMoneyWithSuffix(balance)});
  return std::string();
}

TDutchPayQuote TDutchPayService::BuildEqualSharesQuote(int32_t guestCount, int32_t sharesToPay, int64_t balance,
                                                       int32_t paidShares, bool fullRemaining) {
  const int64_t amount = ShareAmount(guestCount, sharesToPay, balance, paidShares);
  TDutchPayQuote q;
  q.Mode = dpmEqualShares;
  q.Subtotal = amount;
  q.PayAmount = amount;
  q.BalanceAfter = NotBelowZero(balance - amount);
  TJson meta;
  meta["guest_count"] = guestCount;
  meta["share_count"] = sharesToPay;
  // Paying all open shares takes the entire balance, so the last guest's payment is a full
  // settlement even without the flag.
  if (fullRemaining || amount == balance) {
    q.SettlementKind = "full";
    q.Label = UiTextFormat("%d/%d인분 (잔액)", "%d/%d shares (balance)", {sharesToPay, guestCount});
    meta["full_remaining"] = true;
  } else {
    q.SettlementKind = "equal_split";
    q.Label = UiTextFormat("%d/%d인분", "%d/%d shares", {sharesToPay, guestCount});
  }
  q.MetaJson = Compact(meta);
  return q;
}

// ---- item payments ----

TCartLine* TDutchPayService::FindLine(const TCartLineList& lines, const std::string& lineId) {
  // The ids are compared without regard to ASCII case and null entries are skipped. The pointer
  // returned belongs to the list and is valid only as long as its line.
  for (const auto& line : lines)
    if (line && SameTextAscii(line->LineId, lineId)) return line.get();
  return nullptr;
}

// Cuts out the units that follow the first paidBefore ones, discounts included. Null means that
// CutCartLine could not make the cut.
std::unique_ptr<TCartLine> TDutchPayService::CloneLineWithQuantity(const TCartLine& line, int32_t quantity,
                                                                   int32_t paidBefore) {
  TCartLine part;
  if (!CutCartLine(line, paidBefore, quantity, part)) return nullptr;
  // A line of its own: none of the amounts the tax service wrote on the line.
  auto clone = std::make_unique<TCartLine>();
  // The part gets its own id. The metadata keeps the id of the table's line, so the two must not
  // be mixed up when matching payments to the order.
  clone->LineId = TAppId::NewId();
  clone->MenuId = part.MenuId;
  clone->MenuName = part.MenuName;
  clone->UnitPrice = part.UnitPrice;
  clone->AutoDiscount = part.AutoDiscount;
  clone->ManualDiscount = part.ManualDiscount;
  clone->TaxTreatment = part.TaxTreatment;
  clone->TaxDefinitionId = part.TaxDefinitionId;
  clone->TaxDefinitionCode = part.TaxDefinitionCode;
  clone->TaxRateBp = part.TaxRateBp;
  clone->HasTaxRateBp = part.HasTaxRateBp;
  clone->IsTakeaway = part.IsTakeaway;
  for (const TCartLineOption& o : part.Options) clone->AddOption(o);
  clone->Quantity = part.Quantity;
  return clone;
}

std::unique_ptr<TCartLine> TDutchPayService::CloneUnpaidPart(const std::string& tableOrderId, const TCartLine& line,
                                                             int32_t quantity, int32_t alsoTaken) {
  // The cart holds the unpaid rest; the division is of the line as ordered.
  TCartLine ordered = line;
  // Counts the units ahead of this part: those taken earlier in the same selection plus those
  // already paid. With 5 ordered, 2 paid and 1 taken, a part of 2 starts after 3 units and just
  // fits, as 3 + 2 = 5.
  int64_t from = alsoTaken;
  TTableOrderLineSnapshot stored;
  // If no stored line is found, the cart line itself counts as the line as ordered, with nothing
  // paid.
  if (!IsBlank(tableOrderId) && repository_->LoadOrderedLine(tableOrderId, line.LineId, stored)) {
    // Quantity and discounts must come from the same source, because the discounts belong to the
    // full ordered quantity. Price, options and tax settings stay those of the cart line.
    ordered.Quantity = stored.Quantity;
    ordered.AutoDiscount = stored.AutoDiscount;
    ordered.ManualDiscount = stored.ManualDiscount;
    from += stored.PaidQuantity;
  }
  if (from < 0 || from + quantity > ordered.Quantity) return nullptr;
  const auto first = static_cast<int32_t>(from);
  std::unique_ptr<TCartLine> part = CloneLineWithQuantity(ordered, quantity, first);
  if (!part) return nullptr;
  // What stays unpaid must still be payable.
  const int32_t left = ordered.Quantity - first - quantity;
  TCartLine rest;
  // A trial cut whose result is thrown away. It refuses this payment now rather than leave a
  // remainder that no later payment could take in one piece.
  if (left > 0 && !CutCartLine(ordered, first + quantity, left, rest)) return nullptr;
  return part;
}

// All or nothing: one part that cannot be cut empties the list and sets the refusal. Entries with
// no quantity or an unknown id are skipped without a refusal, so true may come with an empty list;
// ValidateItemSelections reports those cases.
bool TDutchPayService::CutSelectedLines(const std::string& tableOrderId, const TCartLineList& lines,
                                        const std::vector<TDutchPayLineSelection>& selections,
                                        TCartLineList& selected, std::string& refusal) {
  selected.clear();
  refusal.clear();
  // Units of a line named twice follow each other.
  std::map<const TCartLine*, int64_t> taken;
  for (const auto& s : selections) {
    if (s.Quantity <= 0) continue;
    const TCartLine* line = FindLine(lines, s.TableOrderItemId);
    if (!line) continue;
    // Keyed by the line found, not by the id text, so ids that differ only in case share a count.
    // It is a reference: the addition below moves the start of the line's next part.
    int64_t& before = taken[line];
    std::unique_ptr<TCartLine> part;
    // Keeps the narrowing below exact; a larger count leaves part null and ends in the refusal.
    if (before <= std::numeric_limits<int32_t>::max())
      part = CloneUnpaidPart(tableOrderId, *line, s.Quantity, static_cast<int32_t>(before));
    if (!part) {
      refusal = UiTextFormat("%s의 할인을 이 수량으로는 나눌 수 없습니다. 수량을 바꾸거나 남은 수량을 함께 결제해 주세요.",
                             "The discount of %s cannot be divided at this quantity. Choose another quantity or pay "
                             "the rest of it together.",
                             {line->MenuName});
      selected.clear();
      return false;
    }
    before += s.Quantity;
    selected.push_back(std::move(part));
  }
  return true;
}

// For selections that have passed validation: a cut that fails here throws, with the refusal as
// its text.
TCartLineList TDutchPayService::BuildSelectedLines(const std::string& tableOrderId, const TCartLineList& lines,
                                                   const std::vector<TDutchPayLineSelection>& selections) {
  TCartLineList selected;
  std::string refusal;
  if (!CutSelectedLines(tableOrderId, lines, selections, selected, refusal)) throw std::runtime_error(refusal);
  return selected;
}

int32_t TDutchPayService::GetUnpaidQuantity(const std::string& tableOrderId, const TCartLineList& lines,
                                            const std::string& lineId) {
  const TCartLine* line = FindLine(lines, lineId);
  if (!line) return 0;
  int32_t unpaid = line->Quantity;
  if (!IsBlank(tableOrderId)) {
    // The smaller of the cart's and the stored quantity counts, so a payment made since the cart
    // was loaded is respected. A negative stored value is ignored: a cart of 3 gives 1 with 1
    // stored, and 3 with -1.
    const int32_t stored = repository_->GetUnpaidItemQuantity(lineId);
    if (stored >= 0 && stored < unpaid) unpaid = stored;
  }
  return unpaid > 0 ? unpaid : 0;
}

std::string TDutchPayService::ValidateItemSelections(const TCartLineList& lines, const std::string& tableOrderId,
                                                     const std::vector<TDutchPayLineSelection>& selections) {
  bool any = false;
  for (const auto& s : selections) {
    if (s.Quantity <= 0) continue;
    any = true;
    const TCartLine* line = FindLine(lines, s.TableOrderItemId);
    if (!line) return UiText("선택한 품목을 찾을 수 없습니다.", "The selected item was not found.");
    // Checked entry by entry; the sum for a line named twice is tested by the trial cut at the
    // end.
    const int32_t unpaid = GetUnpaidQuantity(tableOrderId, lines, s.TableOrderItemId);
    if (unpaid < 1) return UiTextFormat("%s는 이미 결제된 품목입니다.", "%s is already paid.", {line->MenuName});
    if (s.Quantity > unpaid)
      return UiTextFormat("%s 수량이 남은 주문 수량을 초과합니다.", "The quantity of %s is more than the unpaid quantity.",
                          {line->MenuName});
  }
  if (!any) return UiText("결제할 품목을 선택해 주세요.", "Select the items to pay.");
  TCartLineList selected;
  std::string refusal;
  // The return value is not needed: the refusal is cleared at the start of the call and filled
  // only on failure.
  CutSelectedLines(tableOrderId, lines, selections, selected, refusal);
  return refusal;
}

// Quotes the selected units in three steps: cut them from their lines, tax them with their share
// of the order discount, then fit the result to the table's balance. The cart total is not used.
TDutchPayQuote TDutchPayService::BuildItemQuote(const std::string& tableOrderId, const TCartLineList& lines,
                                                const TOrderDiscountState& orderDiscount,
                                                const std::vector<TDutchPayLineSelection>& selections,
                                                int64_t /*cartTotal*/, int64_t balance) {
  int64_t allNet = 0;
  for (const auto& line : lines)
    if (line) allNet += line->NetLineAmount();

  TCartLineList selected;
  std::string refusal;
  if (!CutSelectedLines(tableOrderId, lines, selections, selected, refusal)) {
    // Nothing can be paid so; the validation says why.
    TDutchPayQuote none;
    none.Mode = dpmItems;
    none.BalanceAfter = NotBelowZero(balance);
    none.SettlementKind = "item_split";
    none.Label = UiText("품목 선택", "Selected items");
    // The selections are still recorded, but the balance after the payment equals the balance
    // before it.
    none.MetaJson = BuildItemMetaJson(selections, false);
    return none;
  }
  int64_t selGross = 0, selNet = 0, selDiscount = 0;
  for (const auto& line : selected) {
    selGross += line->GrossAmount();
    selNet += line->NetLineAmount();
    selDiscount += line->DiscountAmount();
  }

  // The order discount follows the items by their net amounts, rounded down per payment.
  int64_t share = 0;
  if (allNet > 0) {
    // The discount is worked out on all lines and then shared. If it is 1000 on a net 30000, items
    // of net 10000 get 333. The product is formed in the wide type, since two large amounts could
    // overflow 64 bits.
    const int64_t orderDiscountAmount = CalcDiscountAmount(orderDiscount.Kind, orderDiscount.Value, allNet);
    share = static_cast<int64_t>(static_cast<TWideAmount>(orderDiscountAmount) * selNet / allNet);
  }
  TOrderDiscountState discount;
  // Handed on as a fixed amount, because the share has already been worked out; a percentage would
  // be applied afresh to the selection.
  if (share > 0) {
    discount.Kind = dkAmount;
    discount.Value = share;
  }

  TCartTaxBreakdown breakdown;
  // The tax depends on the current store, so the store context must be the one the table belongs
  // to.
  TTaxService().CalculateCartTax(selected, discount, breakdown, TStoreContextService::GetStoreId());

  TDutchPayQuote q;
  q.Mode = dpmItems;
  q.Subtotal = breakdown.SubtotalAmount != 0 ? breakdown.SubtotalAmount : selGross;
  q.LineDiscount = selDiscount;
  q.OrderDiscountShare = share;
  q.TaxAmount = breakdown.TaxAmount;
  q.TaxLines = breakdown.TaxLines;
  q.ServiceCharge = breakdown.ServiceChargeAmount;
  q.PayAmount = NotBelowZero(breakdown.TotalAmount);

  // True when the selections, summed per line, cover the cart's whole quantity of every line; an
  // empty cart does not count.
  bool allSelected = !lines.empty();
  for (const auto& line : lines) {
    if (!line) continue;
    int64_t chosen = 0;
    for (const auto& s : selections)
      if (s.Quantity > 0 && SameTextAscii(s.TableOrderItemId, line->LineId)) chosen += s.Quantity;
    if (chosen < line->Quantity) allSelected = false;
  }

  // The last items pay exactly what is left, and no item payment pays more
  // than that: the tax follows the amount. What the items are worth beyond
  // it was paid by the table's earlier payments, which is no discount; what
  // they take beyond their quote first gives back the order discount's share.
  const int64_t cap = NotBelowZero(balance);
  // Selecting everything moves the payment up or down to the balance, whereas a partial selection
  // can only be lowered. With nothing left to pay, the cap is 0.
  if ((allSelected && balance > 0 && q.PayAmount != balance) || q.PayAmount > cap) {
    const int64_t oldPay = q.PayAmount;
    // The goods' part of the quote, and the tax added on top of it.
    const int64_t goods = breakdown.SubtotalAmount - breakdown.DiscountAmount + breakdown.ServiceChargeAmount;
    // What the total holds beyond the goods. It is zero where the prices already contain the tax,
    // so then only the tax shown is scaled, not the goods' part.
    const int64_t addedTax = oldPay - goods;
    q.PayAmount = cap;
    int64_t addedTaxNow = 0;
    // Guards the divisions by the old total. Example: goods 10000 plus 1000 tax, with 5500 left,
    // scale to 500 tax.
    if (oldPay > 0) {
      const int64_t tax = MulDivRoundHalfUp(cap, q.TaxAmount, oldPay);
      std::vector<TOrderTaxLine> scaled;
      SplitTaxLinesByTax(q.TaxLines, scaled, -1, tax);
      q.TaxLines = std::move(scaled);
      // Summed again from the scaled lines, so the total and its lines agree.
      q.TaxAmount = SumTaxAmounts(q.TaxLines);
      addedTaxNow = MulDivRoundHalfUp(cap, addedTax, oldPay);
    }
    // Positive when the goods are worth more than this payment gives for them. In the example
    // above that is 10000 - (5500 - 500) = 5000, recorded as paid earlier.
    int64_t gap = goods - (cap - addedTaxNow);
    if (gap < 0) {
      // When the payment rises above its quote, the order discount shrinks first. Goods of 9667
      // after a share of 333, raised to 9700, give a gap of -33: the share drops to 300 and
      // nothing is paid earlier. A rise beyond the share leaves PaidEarlier negative.
      const int64_t back = std::min(q.OrderDiscountShare, -gap);
      q.OrderDiscountShare -= back;
      gap += back;
    }
    q.PaidEarlier = gap;
  }
  q.BalanceAfter = NotBelowZero(balance - q.PayAmount);

  // Judged by the amount, not by the selection: a few items that use up the balance also settle
  // the table.
  const bool full = q.PayAmount == balance && balance > 0;
  q.SettlementKind = full ? "full" : "item_split";
  q.Label = full ? UiText("품목 선택 (잔액)", "Selected items (balance)") : UiText("품목 선택", "Selected items");
  q.MetaJson = BuildItemMetaJson(selections, full);
  return q;
}

// The counterpart of ParseItemSelections, which depends on these key names; rename them in both
// places. "full_remaining" is left out rather than written as false.
std::string TDutchPayService::BuildItemMetaJson(const std::vector<TDutchPayLineSelection>& selections,
                                                bool fullRemaining) {
  TJson meta;
  meta["mode"] = "item";
  meta["lines"] = TJson::array();
  for (const auto& s : selections) {
    if (s.Quantity <= 0) continue;
    TJson line;
    line["table_order_item_id"] = s.TableOrderItemId;
    line["qty"] = s.Quantity;
    meta["lines"].push_back(std::move(line));
  }
  if (fullRemaining) meta["full_remaining"] = true;
  return Compact(meta);
}

// Malformed entries are skipped and the rest are kept. False means that nothing usable was found,
// and the list is then empty.
bool TDutchPayService::ParseItemSelections(const std::string& metaJson,
                                           std::vector<TDutchPayLineSelection>& selections) {
  selections.clear();
  if (IsBlank(metaJson)) return false;
  // Stored text, read as any outside text is: bounded before it is parsed.
  TJsonInputLimits limits;
  limits.MaxBytes = kMaxItemMetaBytes;
  // The root object, the "lines" array and its line objects nest three deep, so what
  // BuildItemMetaJson writes stays within this.
  limits.MaxDepth = 4;
  nlohmann::json meta;
  std::string error;
  if (!TryParseJsonInput(metaJson, meta, error, limits) || !meta.is_object()) return false;
  const auto lines = meta.find("lines");
  if (lines == meta.end() || !lines->is_array()) return false;
  for (const auto& line : *lines) {
    if (!line.is_object()) continue;
    const auto id = line.find("table_order_item_id");
    const auto qty = line.find("qty");
    if (id == line.end() || !id->is_string() || qty == line.end() || !qty->is_number_integer()) continue;
    const std::string itemId = id->get<std::string>();
    int64_t quantity = 0;
    // The range check makes the cast to 32 bits below exact and drops quantities of zero or less.
    if (itemId.empty() || !JsonValueToInt64(*qty, "qty", 1, std::numeric_limits<int32_t>::max(), quantity, error))
      continue;
    selections.push_back({itemId, static_cast<int32_t>(quantity)});
  }
  return !selections.empty();
}

// ---- lines and context ----

TCartLineList TDutchPayService::BuildDutchPayLines(const std::string& label, int64_t amount) {
  // Stands in for the ordered items with a single line of quantity 1 priced at the whole amount,
  // so the line total equals the payment.
  TCartLineList lines;
  auto line = std::make_unique<TCartLine>();
  line->LineId = TAppId::NewId();
  line->MenuId = "dutch_pay";
  line->MenuName = label;
  line->UnitPrice = amount;
  line->Quantity = 1;
  lines.push_back(std::move(line));
  return lines;
}

// Mode comes from the request, label and remaining balance from the quote, so both must describe
// the same payment.
TDutchPayContext TDutchPayService::BuildContext(const TDutchPayRequest& request, const TDutchPayQuote& quote,
                                                const std::string& tableName) {
  TDutchPayContext c;
  c.Active = true;
  c.Mode = request.Mode;
  c.TableName = tableName;
  c.Label = quote.Label;
  c.BalanceAfter = quote.BalanceAfter;
  return c;
}

}  // namespace varnel
