// Partial settlements of a table order: what the screen asks before it
// offers one, what each kind of settlement charges, the tax it carries out of
// the order's tax, and the order it is stored as.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/AmountMath.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

using TJson = nlohmann::ordered_json;

// The labels in this group go straight into BuildDutchPayLines as the text of a one-line part,
// without passing through UiText.
constexpr const char* kPrePaymentLabel = "선결제";
constexpr const char* kBalanceLabel = "잔액 결제";
constexpr const char* kZeroCloseLabel = "결제완료";

// A paid part of the table order that is neither refunded nor cancelled.
constexpr const char* kPaidPartsSql =
    "FROM orders WHERE parent_table_order_id = :tid AND lower(payment_status) = 'paid' AND upper(order_status) NOT "
    "IN ('REFUNDED', 'CANCELLED')";

// Dumps on one line and keeps non-ASCII text as it is. The replace handler matters because the
// default one throws on invalid UTF-8, which would stop a settlement over its metadata.
std::string Compact(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

// Trims the kind but not the name, so the name has to be passed without padding.
bool IsKind(const std::string& kind, const char* name) { return SameTextAscii(TrimText(kind), name); }

}  // namespace

// ---- what the screen asks first ----

bool TSalesFlowService::CheckPartialPaymentStart(const std::string& tableId, const std::string& kind,
                                                 std::string& message) {
  message.clear();
  try {
    // The guards here refuse by throwing, and the catch below turns that into the message and
    // false. The coupon check applies to whatever kind is asked for; the two checks after it
    // depend on the kind.
    EnsureNoCouponForPartial();
    // A payment that takes everything left may include tracked menus, so full and balance_pay skip
    // this check. As a result balance_pay passes the coupon and shortage checks, pre_payment the
    // coupon and tracked-menu checks, and another kind such as an item split all three.
    if (!IsKind(kind, "full") && !IsKind(kind, "balance_pay")) CheckNoTrackedMenusForPartialPayment(tableId);
    if (!IsKind(kind, "pre_payment")) {
      std::string tableOrderId;
      GetActiveTableOrderId(tableId, tableOrderId);
      // A table without an active order has no stored items to check, and that is not a refusal.
      if (!tableOrderId.empty()) CheckTableOrderShortages(tableOrderId);
    }
    return true;
  } catch (const std::exception& e) {
    message = LoggedUserErrorText("SalesFlow settlement", e);
    return false;
  }
}

// Takes the smaller of the cart total and what the table still owes. With a cart of 30000 and
// 12000 remaining it gives 12000. An empty or zero cart gives 0 without asking for the table
// balance.
int64_t TSalesFlowService::GetPrepayableAmount(const std::string& tableId) {
  TCartTotals totals;
  GetCartTotals(totals);
  if (totals.Total <= 0) return 0;
  const int64_t limit = std::min(totals.Total, GetTableRemainingAmount(tableId));
  // A balance below zero is reported as 0, so callers need not handle a negative limit.
  return limit > 0 ? limit : 0;
}

// The checks run from general to specific so that the message names the real obstacle. With a cart
// of 30000 and 12000 remaining, 40000 is refused against the order total, 20000 against the
// remaining balance, and 12000 passes.
bool TSalesFlowService::ValidatePrePaymentAmount(const std::string& tableId, std::string& message, int64_t amount) {
  message.clear();
  TCartTotals totals;
  GetCartTotals(totals);
  if (totals.Total <= 0) {
    message = "선결제할 주문이 없습니다.";
    return false;
  }
  if (amount <= 0) {
    message = "선결제 금액을 입력해 주세요.";
    return false;
  }
  if (amount > totals.Total) {
    message = UiTextFormat("선결제 금액은 주문 금액(%s)을 초과할 수 없습니다.", "Pre-payment cannot exceed order total (%s).",
                           {FormatMoneyWithSuffix(totals.Total, "")});
    return false;
  }
  // The cart total is known to be positive by now, so a limit of 0 means that earlier payments
  // have used up the table balance.
  const int64_t limit = GetPrepayableAmount(tableId);
  if (limit <= 0) {
    message = "선결제할 금액이 없습니다.";
    return false;
  }
  if (amount > limit) {
    message = UiTextFormat("선결제 금액은 남은 잔액(%s)을 초과할 수 없습니다.",
                           "Pre-payment cannot exceed remaining balance (%s).", {FormatMoneyWithSuffix(limit, "")});
    return false;
  }
  return true;
}

void TSalesFlowService::ListPrePaymentEntries(const std::string& tableOrderId,
                                              std::vector<TTablePriorPaymentEntry>& entries) {
  entries.clear();
  // A blank id, which is what GetActiveTableOrderId leaves for a table without an order, gives an
  // empty list.
  if (IsBlank(tableOrderId)) return;
  std::vector<std::string> orderIds;
  TableOrderRepository->ListPaidPrePaymentOrderIds(tableOrderId, orderIds);
  const std::string label = UiText("선결제", "Prepaid");
  for (const std::string& orderId : orderIds) {
    std::vector<TOrderPaymentEntry> payments;
    OrderPaymentRepository->LoadPayments(orderId, payments);
    // An order paid by several payments yields one entry per payment, all with the same order id.
    // Count distinct order ids, not entries, to count pre-payments.
    for (const TOrderPaymentEntry& p : payments)
      entries.push_back({"pre_payment", label, p.PaymentMethod, p.Amount, p.ApprovalNo, p.PaidAt, orderId});
    // An order without payment rows is still listed, as a single entry built from the order
    // itself: its total, its payment method and its placing time, with no approval number. If the
    // order cannot be loaded, it adds no entry.
    if (!payments.empty()) continue;
    TOrderDraft order;
    if (OrderRepository->LoadOrderDraft(orderId, false, order))
      entries.push_back({"pre_payment", label, order.PaymentMethod, order.Totals.Total, "", order.PlacedAt, orderId});
  }
}

// ---- the settlement of each kind ----

void TSalesFlowService::BuildPrePaymentCore(const std::string& tableId,
                                            const std::vector<TOrderPaymentEntry>& paymentEntries, int32_t guestCount,
                                            TPartialSettlementCore& core, TCartLineList& lines) {
  // The guard and the amount check run again here, whatever the screen asked before, because the
  // cart or the balance may have changed since. The amount is the sum of the payments and not a
  // figure passed beside them, so the stored part cannot differ from what was paid.
  CheckNoTrackedMenusForPartialPayment(tableId);
  const int64_t amount = SumPaymentEntries(paymentEntries);
  std::string message;
  if (!ValidatePrePaymentAmount(tableId, message, amount)) throw std::runtime_error(message);
  // Read before this part is stored, so its own amount still has to be taken off: 30000 remaining
  // and 12000 paid gives 18000.
  const int64_t remainingAfter = std::max<int64_t>(GetTableRemainingAmount(tableId) - amount, 0);

  core = TPartialSettlementCore();
  GetActiveTableOrderId(tableId, core.TableOrderId);
  core.SettlementKind = "pre_payment";
  core.Amount = amount;
  core.Subtotal = amount;
  TJson meta;
  meta["pre_payment_amount"] = amount;
  meta["remaining_after"] = remainingAfter;
  core.MetaJson = Compact(meta);
  core.GuestCount = guestCount;
  // Needs TableOrderId and Amount set above. A pre-payment that uses up the balance is allocated
  // as the final part and takes the tax that is left. Otherwise the later close at amount 0 would
  // be left with tax, and BuildPartialOrderDraft refuses a part whose tax exceeds its amount.
  AllocateCoreTax(core, remainingAfter == 0);
  lines = TDutchPayService::BuildDutchPayLines(kPrePaymentLabel, amount);
}

void TSalesFlowService::BuildBalanceCore(const std::string& tableId, int32_t guestCount, TPartialSettlementCore& core,
                                         TCartLineList& lines) {
  core = TPartialSettlementCore();
  GetActiveTableOrderId(tableId, core.TableOrderId);
  const int64_t remaining = GetTableRemainingAmount(tableId);
  const bool hadPrior = GetTableSettledAmount(tableId) > 0;
  // A table paid up by pre-payments is still open and needs a closing settlement, which is then
  // stored with amount 0. If nothing remains and there is no open pre-payment, the next line
  // refuses the table as already paid.
  const bool zeroClose = remaining <= 0 && hadPrior && TableOrderRepository->HasOpenPrePayment(core.TableOrderId);
  if (remaining <= 0 && !zeroClose) throw std::runtime_error("이미 결제가 완료된 테이블입니다.");

  // The kind follows from whether the table has settled anything before. A zero close requires a
  // prior payment, so it is stored as balance_pay.
  core.SettlementKind = hadPrior ? "balance_pay" : "full";
  TJson meta;
  std::string label;
  if (zeroClose) {
    core.Amount = 0;
    label = kZeroCloseLabel;
    meta["balance_amount"] = 0;
    meta["zero_balance_close"] = true;
    meta["had_prior_partial"] = true;
  } else {
    core.Amount = remaining;
    label = kBalanceLabel;
    meta["balance_amount"] = remaining;
    meta["had_prior_partial"] = hadPrior;
  }
  core.MetaJson = Compact(meta);
  core.Subtotal = core.Amount;
  core.GuestCount = guestCount;
  // Runs for the zero close as well, since that too ends the table order. It comes before any
  // lines or tax are built.
  CheckTableOrderShortages(core.TableOrderId);

  if (!hadPrior && !zeroClose && !Cart->Lines.empty()) {
    // Nothing paid yet: the settlement is the cart itself, its lines and its tax.
    TCartTotals totals;
    GetCartTotals(totals);
    // The cart's figures replace the amounts set above, and its tax lines are taken over whole.
    // The early return skips AllocateCoreTax and the single label line, so the part keeps the
    // cart's individual lines.
    core.Amount = totals.Total;
    core.Subtotal = totals.Subtotal;
    core.Discount = totals.Discount;
    core.ServiceCharge = totals.ServiceAmount;
    core.TaxAmount = totals.Tax;
    core.TaxLines = totals.TaxLines;
    lines = CloneCartLines(Cart->Lines);
    return;
  }
  // Allocated as final because a balance payment closes the table: it has to carry all the tax
  // that the earlier parts left, not a share in proportion to its amount.
  AllocateCoreTax(core, true);
  lines = TDutchPayService::BuildDutchPayLines(label, core.Amount);
}

void TSalesFlowService::BuildSplitSettlementCore(const std::string& tableOrderId, const TDutchPayRequest& request,
                                                 TPartialSettlementCore& core, int32_t guestCount,
                                                 const TDutchPayQuote& quote) {
  core = TPartialSettlementCore();
  core.TableOrderId = tableOrderId;
  core.SettlementKind = quote.SettlementKind;
  core.Amount = quote.PayAmount;
  // Item mode differs from the others in two ways: it keeps a subtotal with its discounts and
  // selections, and it brings its own tax. The other modes treat the amount paid as a plain sum.
  const bool items = quote.Mode == dpmItems;
  if (items) {
    // What the table's earlier payments paid of these items leaves the
    // part's subtotal; it is no discount.
    core.Subtotal = quote.Subtotal - quote.PaidEarlier;
    // The part stores a single discount, so the discounts on the lines and the share of the order
    // discount are added together: 500 and 300 become 800.
    core.Discount = quote.LineDiscount + quote.OrderDiscountShare;
    core.Selections = request.Selections;
  } else {
    core.Subtotal = quote.PayAmount;
  }
  core.ServiceCharge = quote.ServiceCharge;
  core.TaxAmount = quote.TaxAmount;
  core.TaxLines = quote.TaxLines;
  core.MetaJson = quote.MetaJson;
  // Equal shares are counted against the number of guests named in the request, which can differ
  // from the guest count of the table. The other modes store the table's count.
  if (quote.Mode == dpmEqualShares) {
    core.GuestCount = request.GuestCount;
    core.ShareCount = request.ShareCount;
  } else {
    core.GuestCount = guestCount;
  }
  // A part is final when its kind says so or when the quote leaves nothing to pay. Testing the
  // kind alone would miss a split part that happens to use up the balance.
  const bool isFinal = IsKind(core.SettlementKind, "full") || quote.BalanceAfter == 0;
  if (!items) {
    AllocateCoreTax(core, isFinal);
    return;
  }
  // Items carry their own tax, but never more than the order has left, and
  // the payment that closes the table carries exactly what is left.
  TSettlementTaxSnapshot snapshot;
  LoadSettlementTaxSnapshot(core.TableOrderId, snapshot);
  // An order without tax lines gives nothing to cap against, so the quote's own tax stays as it
  // is.
  if (snapshot.OrderTaxLines.empty()) return;
  if (isFinal)
    AllocateSettlementTax(snapshot, true, core.TaxLines, core.Amount);
  else
    CapTaxLinesToUnpaid(snapshot, core.TaxLines);
  // The lines may have changed just above, so the total is summed again. Keeping the quoted figure
  // could leave a part whose tax differs from the sum of its tax lines.
  core.TaxAmount = SumTaxAmounts(core.TaxLines);
}

void TSalesFlowService::BuildSplitLabel(const TDutchPayRequest& request, const TDutchPayQuote& quote,
                                        std::string& label) {
  const bool full = IsKind(quote.SettlementKind, "full");
  switch (quote.Mode) {
    case dpmItems:
      label = full ? "분할 결제 (품목·잔액)" : "분할 결제 (품목)";
      break;
    case dpmEqualShares:
      // The share comes first and the guest count second: one share among four guests reads 1/4.
      label = FormatSafe("분할 결제 (%d/%d인분)", {request.ShareCount, request.GuestCount});
      break;
    // Covers payment by amount, as well as any mode added later without a label of its own.
    default:
      label = full ? "분할 결제 (잔액)" : "분할 결제 (금액)";
      break;
  }
}

TCartLineList TSalesFlowService::BuildSplitLines(const std::string& tableOrderId, const TDutchPayRequest& request,
                                                 const TDutchPayQuote& quote) {
  // Item mode takes real lines from the cart, so the part shows what was paid for. The other modes
  // have no items of their own and get one labelled line over the amount paid.
  if (quote.Mode == dpmItems) {
    try {
      return DutchPayService->BuildSelectedLines(tableOrderId, Cart->Lines, request.Selections);
    } catch (const std::runtime_error&) {
      // A stale selection is refused for what it is, not as a discount that
      // cannot be divided; the write checks the selection again in any case.
      CheckItemSelections(tableOrderId, request.Selections);
      // Reached when the selection itself is still valid. The first error then is the true cause
      // and goes on unchanged.
      throw;
    }
  }
  std::string label;
  BuildSplitLabel(request, quote, label);
  return TDutchPayService::BuildDutchPayLines(label, quote.PayAmount);
}

// ---- tax ----

void TSalesFlowService::AllocateCoreTax(TPartialSettlementCore& core, bool isFinal) {
  // A core that already has tax lines keeps them, for example lines copied from a split quote. The
  // allocation is for parts that are known only by their amount.
  if (!core.TaxLines.empty()) return;
  TSettlementTaxSnapshot snapshot;
  LoadSettlementTaxSnapshot(core.TableOrderId, snapshot);
  // Without order tax lines there is no tax to share out, and the core's TaxAmount is left
  // untouched.
  if (snapshot.OrderTaxLines.empty()) return;
  AllocateSettlementTax(snapshot, isFinal, core.TaxLines, core.Amount);
  core.TaxAmount = SumTaxAmounts(core.TaxLines);
}

// Collects both sides that the allocation compares: the total and tax of the whole order, and the
// tax that its paid parts already carry. The callers test OrderTaxLines for empty, so an unknown
// table order or one without a linked order ends there without an allocation.
void TSalesFlowService::LoadSettlementTaxSnapshot(const std::string& tableOrderId, TSettlementTaxSnapshot& snapshot) {
  snapshot = TSettlementTaxSnapshot();
  if (IsBlank(tableOrderId)) return;
  auto bindTable = [&](TSqlQuery& q) { q.ParamByName("tid").SetAsString(tableOrderId); };
  std::string orderId;
  {
    auto q = dmDatabase->NewQuery(
        "SELECT order_id, CAST(total_amount AS BIGINT) AS total_amount FROM table_orders WHERE table_order_id = "
        ":tid LIMIT 1");
    bindTable(*q);
    q->Open();
    if (q->Eof()) return;
    TSqlField order = q->FieldByName("order_id");
    // The link to an order may be null. It is read as blank, and the order's tax query below is
    // then skipped.
    orderId = order.IsNull() ? std::string() : order.AsString();
    snapshot.OrderTotalAmount = q->FieldByName("total_amount").AsLargeInt();
    q->Close();
  }
  if (!IsBlank(orderId)) {
    auto q = dmDatabase->NewQuery("SELECT CAST(tax_amount AS BIGINT) AS tax_amount FROM orders WHERE order_id = :oid");
    q->ParamByName("oid").SetAsString(orderId);
    q->Open();
    if (!q->Eof()) snapshot.OrderTaxAmount = q->FieldByName("tax_amount").AsLargeInt();
    q->Close();
    OrderRepository->TaxLines().ListForOrder(orderId, snapshot.OrderTaxLines);
  }
  {
    // Shares its condition with the id query below, so the paid total and the paid lines are drawn
    // from the same parts. A sum over no rows is null in SQL, and COALESCE turns it into 0.
    auto q = dmDatabase->NewQuery(std::string("SELECT COALESCE(SUM(CAST(tax_amount AS BIGINT)), 0) AS paid_tax ") +
                                  kPaidPartsSql);
    bindTable(*q);
    q->Open();
    if (!q->Eof()) snapshot.PaidTaxAmount = q->FieldByName("paid_tax").AsLargeInt();
    q->Close();
  }
  std::vector<std::string> paidOrderIds;
  {
    auto q = dmDatabase->NewQuery(std::string("SELECT order_id ") + kPaidPartsSql);
    bindTable(*q);
    // The ids are read out completely and the query closed before the tax lines of the parts are
    // loaded one by one.
    for (q->Open(); !q->Eof(); q->Next()) paidOrderIds.push_back(q->FieldByName("order_id").AsString());
    q->Close();
  }
  for (const std::string& paidOrderId : paidOrderIds) {
    std::vector<TOrderTaxLine> lines;
    OrderRepository->TaxLines().ListForOrder(paidOrderId, lines);
    for (const TOrderTaxLine& line : lines) {
      bool merged = false;
      // Paid lines are merged when both the tax code and the rate match. Two parts with bases 5000
      // and 3000 and taxes 500 and 300 become one line of 8000 and 800. The same code at another
      // rate stays a separate line.
      for (TOrderTaxLine& paid : snapshot.PaidTaxLines)
        if (paid.TaxCode == line.TaxCode && paid.RateBp == line.RateBp) {
          paid.BaseAmount += line.BaseAmount;
          paid.TaxAmount += line.TaxAmount;
          merged = true;
          break;
        }
      if (!merged) snapshot.PaidTaxLines.push_back(line);
    }
  }
}

// ---- the partial order ----

void TSalesFlowService::BuildPartialOrderDraft(const std::string& storeProfileId, const std::string& orderId,
                                               TOrderDraft& draft, const TPartialSettlementCore& core) {
  // Keeps tax between 0 and the amount, so that Net below cannot become negative: amount 11000
  // with tax 1000 gives net 10000. A zero close can therefore pass only with a tax of 0.
  if (core.TaxAmount < 0 || core.Amount < core.TaxAmount)
    throw std::runtime_error(
        UiText("부분 결제 세금 금액이 올바르지 않습니다.", "Invalid partial settlement tax amount."));
  draft = TOrderDraft();
  draft.OrderId = orderId;
  draft.StoreProfileId = storeProfileId;
  draft.TerminalId = TerminalId;
  draft.CustomerId = CustomerId;
  draft.CustomerName = CustomerName;
  draft.CustomerPhone = CustomerPhone;
  draft.OrderType = "table";
  draft.SalesChannel = "pos_table";
  // Stored as pending in both states, so the part does not match the paid-parts condition above
  // until its payment status becomes paid.
  draft.OrderStatus = "PENDING";
  draft.PaymentStatus = "pending";
  draft.ParentTableOrderId = core.TableOrderId;
  draft.SettlementKind = core.SettlementKind;
  draft.Totals.Subtotal = core.Subtotal;
  draft.Totals.Discount = core.Discount;
  draft.Totals.ServiceAmount = core.ServiceCharge;
  // Net is derived from the amount and not from the subtotal, so Net plus Tax equals Total
  // whatever discounts or service charge the part has.
  draft.Totals.Net = core.Amount - core.TaxAmount;
  draft.Totals.Tax = core.TaxAmount;
  draft.Totals.Total = core.Amount;
  draft.Totals.TaxLines = core.TaxLines;
  draft.TaxLines = core.TaxLines;
  draft.PlacedAt = NowLocal();
  // Each part is a sale of its own with its receipt; leaving this unset would
  // store every taxed part as sold without one.
  draft.ReceiptIssued = true;
  // Has to come after OrderId is set, because the stored number is looked up by that id.
  AssignPartialOrderNumber(storeProfileId, draft);
}

void TSalesFlowService::AssignPartialOrderNumber(const std::string& storeProfileId, TOrderDraft& draft) {
  TOrderNumberingInfo stored;
  if (OrderRepository->GetOrderNumbering(draft.OrderId, stored)) {
    // A retried part keeps its number.
    draft.OrderNo = stored.OrderNo;
    draft.DisplayOrderNo = stored.DisplayOrderNo;
    draft.BusinessDate = stored.BusinessDate;
    draft.TerminalDailySequence = stored.TerminalDailySequence;
    draft.TerminalCodeSnapshot = stored.TerminalCodeSnapshot;
    return;
  }
  // The date is fixed before the sequence is drawn, because the daily sequence is allocated for
  // that date. Both must come from the same reading.
  draft.BusinessDate = TStoreContextService::GetBusinessDate();
  int sequence = 0;
  std::string terminalCode;
  std::string displayNo;
  OrderRepository->AllocateDailySequence(storeProfileId, TerminalId, TStoreContextService::GetTerminalCode(),
                                         draft.BusinessDate, sequence, terminalCode, displayNo);
  draft.DisplayOrderNo = displayNo;
  draft.TerminalDailySequence = sequence;
  draft.TerminalCodeSnapshot = terminalCode;
  // A part uses its own order id as order number; the short daily number for people is
  // DisplayOrderNo.
  draft.OrderNo = draft.OrderId;
}

// Divides net and tax over the lines in proportion to their net line amounts, and the last line
// takes what rounding leaves, so the sums match exactly. Net 100 and tax 10 over three equal lines
// give 33, 33, 34 and 3, 3, 4. The lines must not hold null pointers; CloneCartLines drops those.
void TSalesFlowService::SpreadSettlementOverLines(TCartLineList& lines, int64_t tax, int64_t net) {
  if (lines.empty()) return;
  if (lines.size() == 1) {
    lines[0]->NetAmount = net;
    lines[0]->TaxAmount = tax;
    return;
  }
  int64_t weightTotal = 0;
  // A negative line weighs nothing. Counting it would shrink the total weight and push the shares
  // of other lines above the whole.
  for (const auto& line : lines) weightTotal += std::max<int64_t>(line->NetLineAmount(), 0);
  int64_t netLeft = net;
  int64_t taxLeft = tax;
  // Stops before the last line. Writing the bound as i + 1 also avoids subtracting from an
  // unsigned size.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    int64_t netPart = 0;
    int64_t taxPart = 0;
    // If all weights are 0, the division is skipped and the last line receives the whole net and
    // tax.
    if (weightTotal > 0) {
      const int64_t weight = std::max<int64_t>(lines[i]->NetLineAmount(), 0);
      // The product is formed in the wider type, since an amount times a weight can exceed 64 bits
      // even when the quotient fits.
      netPart = static_cast<int64_t>(static_cast<TWideAmount>(net) * weight / weightTotal);
      taxPart = static_cast<int64_t>(static_cast<TWideAmount>(tax) * weight / weightTotal);
    }
    lines[i]->NetAmount = netPart;
    lines[i]->TaxAmount = taxPart;
    netLeft -= netPart;
    taxLeft -= taxPart;
  }
  lines.back()->NetAmount = netLeft;
  lines.back()->TaxAmount = taxLeft;
}

// Returns separate line objects in the order of the cart, so a settlement can write its net and
// tax shares into them without changing the cart. Null lines, and lines that yield no clone, are
// left out.
TCartLineList TSalesFlowService::CloneCartLines(const TCartLineList& lines) {
  TCartLineList clones;
  for (const auto& line : lines) {
    if (!line) continue;
    // The whole line, its discounts as they are.
    if (auto clone = TDutchPayService::CloneLineWithQuantity(*line, line->Quantity)) clones.push_back(std::move(clone));
  }
  return clones;
}

}  // namespace varnel
