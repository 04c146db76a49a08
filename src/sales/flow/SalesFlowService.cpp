/*
 * Sets up the sale's services and holds the ground work shared by its payment paths: order
 * numbers, the order draft, totals, stock checks, tenders and loading a stored sale into the cart.
 * Cart and order fields are shared state, so a draft shows the sale as it stands at that moment.
 * Building a draft computes the totals first and then makes sure of the daily number, which stays
 * with the sale until it is reset. Checks report a refusal by throwing, before the payment is
 * written.
 */
#include "sales/flow/SalesFlowService.h"

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/MenuRemainingQtyService.h"
#include "data/OrderPaymentRepository.h"
#include "data/OrderRepository.h"
#include "i18n/UiText.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/PaymentService.h"
#include "sales/CartService.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "sales/TaxService.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// The rounded total of a sale that is stored without tax.
void RemoveTaxFromTotals(TCartTotals& totals) {
  // Undoes the earlier rounding before the tax comes off, then rounds again: a total of 1100 with
  // a rounding adjustment of 5 and tax of 100 gives 1005 for the new rounding. Rounding an already
  // rounded total could end on a different amount.
  int64_t total = totals.Total + totals.RoundingAdjustment - totals.Tax;
  totals.Total = total > 0 ? total : 0;
  ApplyTotalRoundingUnit(totals, TStoreContextService::GetTotalRoundingUnit());
  totals.Tax = 0;
  totals.TaxLines.clear();
}

}  // namespace

// The tax service must exist before the cart, which keeps a plain pointer to it. ResetSale comes
// last, when the services it may use are in place.
TSalesFlowService::TSalesFlowService() {
  SavedLineQuantities = std::make_unique<std::map<std::string, int32_t>>();
  TaxService = std::make_unique<TTaxService>();
  Cart = std::make_unique<TCartService>(TaxService.get());
  Cart->SetStoreProfileId(TStoreContextService::GetStoreId());
  PaymentService = std::make_unique<TPaymentService>();
  OrderRepository = std::make_unique<TOrderRepository>();
  OrderPaymentRepository = std::make_unique<TOrderPaymentRepository>();
  PaymentAttemptRepository = std::make_unique<TPaymentAttemptRepository>();
  TableOrderRepository = std::make_unique<TTableOrderRepository>();
  DutchPayService = std::make_unique<TDutchPayService>();
  LoyaltyService = std::make_unique<TLoyaltyService>(nullptr);
  RemainingQtyService = std::make_unique<TMenuRemainingQtyService>(nullptr);
  IssueReceipt = true;
  EmployeeId.clear();
  EmployeeName.clear();
  ResetSale();
}

TSalesFlowService::~TSalesFlowService() {
  SavedLineQuantities.reset();
  RemainingQtyService.reset();
  LoyaltyService.reset();
  DutchPayService.reset();
  PaymentAttemptRepository.reset();
  OrderPaymentRepository.reset();
  OrderRepository.reset();
  PaymentService.reset();
  TableOrderRepository.reset();
  Cart.reset();
  // Last: the cart refers to it.
  TaxService.reset();
}

// ---- receipt and employee ----

void TSalesFlowService::SetEmployee(const std::string& employeeId, const std::string& employeeName) {
  EmployeeId = TrimText(employeeId);
  EmployeeName = TrimText(employeeName);
}

// Blank fields mean that no employee is set, which is what HasEmployee tests.
void TSalesFlowService::ClearEmployee() {
  EmployeeId.clear();
  EmployeeName.clear();
}

bool TSalesFlowService::HasEmployee() const { return !IsBlank(EmployeeId); }

void TSalesFlowService::CopyEmployeeToDraft(TOrderDraft& draft) const {
  draft.EmployeeId = EmployeeId;
  draft.EmployeeName = EmployeeName;
}

// ---- numbers and draft ----

void TSalesFlowService::EnsureOrderNumbers(const std::string& storeProfileId) {
  // A retried save keeps the number its first try got.
  TOrderNumberingInfo stored;
  // Fields the sale already holds win over the stored ones; the stored numbering just fills gaps.
  // An order that was saved before therefore does not draw a second number.
  if (OrderRepository->GetOrderNumbering(OrderId, stored)) {
    if (IsBlank(DisplayOrderNo)) DisplayOrderNo = stored.DisplayOrderNo;
    if (IsBlank(BusinessDate)) BusinessDate = stored.BusinessDate;
    if (TerminalDailySequence == 0) TerminalDailySequence = stored.TerminalDailySequence;
    if (IsBlank(TerminalCodeSnapshot)) TerminalCodeSnapshot = stored.TerminalCodeSnapshot;
  }
  if (IsBlank(BusinessDate)) BusinessDate = TStoreContextService::GetBusinessDate();
  // A blank display number is the sign that none was drawn yet. Number, terminal code and sequence
  // are replaced together, because they describe the same draw.
  if (IsBlank(DisplayOrderNo)) {
    TerminalCodeSnapshot.clear();
    int sequence = 0;
    std::string terminalCode;
    std::string displayNo;
    OrderRepository->AllocateDailySequence(storeProfileId, TerminalId, TStoreContextService::GetTerminalCode(),
                                           BusinessDate, sequence, terminalCode, displayNo);
    DisplayOrderNo = displayNo;
    TerminalCodeSnapshot = terminalCode;
    TerminalDailySequence = sequence;
  }
}

// Prepares a retry after a save failed on a display number already in use. The old values are
// copied first, because ResetOrderNumbers clears the fields the counter update needs.
void TSalesFlowService::SkipTakenDisplayNumber(const std::string& storeProfileId) {
  const std::string businessDate = BusinessDate;
  const std::string terminalCode = TerminalCodeSnapshot;
  const int sequence = TerminalDailySequence;
  ResetOrderNumbers();
  // Without a business date or a positive sequence there is no counter to raise; the reset alone
  // lets the next draft draw a number.
  if (IsBlank(businessDate) || sequence <= 0) return;
  // When the number was drawn inside the failed write, the rollback took the
  // daily counter back too; the counter is raised to the taken number in a
  // write of its own (no change when it was drawn in a write of its own), so
  // the retry draws the next one instead of the same one again.
  DbWrite([&] {
    OrderRepository->KeepDailySequenceTaken(storeProfileId, TerminalId, terminalCode, businessDate, sequence);
  });
}

void TSalesFlowService::ResetOrderNumbers() {
  DisplayOrderNo.clear();
  BusinessDate.clear();
  TerminalCodeSnapshot.clear();
  TerminalDailySequence = 0;
  // The remembered time goes too, so the next draft gets the current time.
  PlacedAtOrderId.clear();
  OrderPlacedAt = 0;
}

// Both texts must appear: a unique constraint on another column is a different failure, and a new
// display number would not cure it.
bool TSalesFlowService::IsDisplayOrderNoConflict(const std::string& errorMessage) {
  return errorMessage.find("UNIQUE constraint failed") != std::string::npos &&
         errorMessage.find("display_order_no") != std::string::npos;
}

void TSalesFlowService::BuildOrderDraft(const std::string& storeProfileId, TOrderDraft& draft) {
  // Totals before the numbering: a new number is written, and the tax
  // settings read for the totals stay valid only until the database changes.
  TCartTotals totals;
  GetCartTotals(totals);
  EnsureOrderNumbers(storeProfileId);
  draft = TOrderDraft();
  draft.OrderId = OrderId;
  // The internal order number equals the order id; the number for people is DisplayOrderNo.
  draft.OrderNo = OrderId;
  draft.DisplayOrderNo = DisplayOrderNo;
  draft.BusinessDate = BusinessDate;
  draft.TerminalDailySequence = TerminalDailySequence;
  draft.TerminalCodeSnapshot = TerminalCodeSnapshot;
  draft.StoreProfileId = storeProfileId;
  draft.TerminalId = TerminalId;
  draft.CustomerId = CustomerId;
  draft.CustomerName = CustomerName;
  draft.CustomerPhone = CustomerPhone;
  draft.OrderType = "store";
  draft.SalesChannel = "pos";
  draft.OrderStatus = "PENDING";
  draft.PaymentStatus = "pending";
  draft.Totals = std::move(totals);
  // Taken from the draft, since the local totals were moved from in the line above.
  draft.TaxLines = draft.Totals.TaxLines;
  draft.OrderDiscount = Cart->OrderDiscount;
  // The remembered time counts just for the order it was noted for. Saving the same order again
  // keeps its first time, while another order id gets the current time.
  draft.PlacedAt = !PlacedAtOrderId.empty() && PlacedAtOrderId == OrderId ? OrderPlacedAt : NowLocal();
  draft.GuestCount = 0;
  draft.ReceiptIssued = true;
  CopyEmployeeToDraft(draft);
}

// Changes the cart as well as the draft: the lines lose their tax amounts so that they agree with
// the totals stored without tax. It must run before the lines are saved.
void TSalesFlowService::ApplyNoReceipt(TOrderDraft& draft) {
  draft.ReceiptIssued = false;
  if (draft.Totals.Tax > 0) {
    RemoveTaxFromTotals(draft.Totals);
    draft.TaxLines.clear();
  }
  for (auto& line : Cart->Lines)
    if (line) line->TaxAmount = 0;
}

// ---- totals ----

void TSalesFlowService::GetCartTotals(TCartTotals& totals) {
  // The coupon is refreshed first, because its discount goes into the totals computed below.
  RefreshCouponDiscount();
  Cart->SetStoreProfileId(TStoreContextService::GetStoreId());
  Cart->ComputeTotals(totals);
}

// Uses the same tax removal as ApplyNoReceipt, so the amount asked for and the amount stored
// agree. A total of 11000 with 1000 tax and no rounding is 11000 with a receipt and 10000 without.
int64_t TSalesFlowService::GetAmountDue() {
  TCartTotals totals;
  GetCartTotals(totals);
  // Without a receipt the cashier collects exactly what the order is stored with.
  if (!IssueReceipt && totals.Tax > 0) RemoveTaxFromTotals(totals);
  return totals.Total;
}

void TSalesFlowService::GetTaxLabel(const TCartTotals& totals, std::string& label) {
  TaxService->GetTaxLabel(TStoreContextService::GetStoreId(), totals, label);
}

// ---- stock checks ----

void TSalesFlowService::CartSaleLines(std::vector<TMenuRemainingSaleLine>& lines) const {
  // The target is emptied first, so a reused list does not count lines twice. One entry is made
  // per cart line, even when two lines have the same menu.
  lines.clear();
  for (const auto& line : Cart->Lines)
    if (line) lines.push_back({line->MenuId, line->Quantity});
}

void TSalesFlowService::TableOrderSaleLines(const std::string& tableOrderId,
                                            std::vector<TMenuRemainingSaleLine>& lines) {
  lines.clear();
  // A blank id yields an empty list, which callers take as nothing to check or to take from stock.
  if (IsBlank(tableOrderId)) return;
  auto q = dmDatabase->NewQuery(
      "SELECT menu_id, quantity FROM table_order_items WHERE table_order_id = :tid AND IFNULL(quantity, 0) > 0");
  q->ParamByName("tid").SetAsString(tableOrderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TSqlField menu = q->FieldByName("menu_id");
    // A missing menu id becomes blank text, so the item stays in the list with its quantity.
    lines.push_back({menu.IsNull() ? std::string() : menu.AsString(), q->FieldByName("quantity").AsInteger()});
  }
  q->Close();
}

namespace {

// Turns the list of shortages into one exception whose text can be shown to the cashier; it
// returns quietly when the stock is enough.
void RaiseOnShortage(TMenuRemainingQtyService& service, const std::vector<TMenuRemainingSaleLine>& lines) {
  std::vector<TMenuRemainingShortage> shortages;
  if (service.CheckShortages(lines, shortages)) return;
  std::string text;
  service.FormatShortageMessage(shortages, text);
  throw std::runtime_error(text);
}

}  // namespace

void TSalesFlowService::CheckCartShortages() {
  std::vector<TMenuRemainingSaleLine> lines;
  CartSaleLines(lines);
  RaiseOnShortage(*RemainingQtyService, lines);
}

void TSalesFlowService::CheckTableOrderShortages(const std::string& tableOrderId) {
  if (IsBlank(tableOrderId)) return;
  std::vector<TMenuRemainingSaleLine> lines;
  TableOrderSaleLines(tableOrderId, lines);
  RaiseOnShortage(*RemainingQtyService, lines);
}

// Looks at the stored table order and at the cart, because either may hold a tracked menu the
// other does not have. One such menu is enough to refuse the partial payment.
void TSalesFlowService::CheckNoTrackedMenusForPartialPayment(const std::string& tableId) {
  std::string tableOrderId;
  GetActiveTableOrderId(tableId, tableOrderId);
  if (RemainingQtyService->TableOrderHasTrackedMenus(tableOrderId))
    throw std::runtime_error(UiText(
        "남은 수량을 추적하는 메뉴가 있는 테이블은 선결제·분할 결제를 사용할 수 없습니다. 전체 결제를 사용해 주세요.",
        "Tables with remaining-qty tracked menus cannot use prepayment or split payment. Pay in full."));
  std::vector<TMenuRemainingSaleLine> lines;
  CartSaleLines(lines);
  if (RemainingQtyService->HasTrackedMenus(lines))
    throw std::runtime_error(UiText("남은 수량을 추적하는 메뉴가 있으면 선결제·분할 결제를 사용할 수 없습니다.",
                                    "Remaining-qty tracked menus cannot use prepayment or split payment."));
}

// ---- payment entries ----

void TSalesFlowService::BuildPaymentEntries(const std::string& paymentMethod,
                                            const std::vector<TOrderPaymentEntry>& given, int64_t amount,
                                            std::vector<TOrderPaymentEntry>& entries) {
  // Tenders given by the caller are taken as they are, without comparing their sum to the amount.
  // Without any, one tender over the full amount is made; an amount of zero or less gives an empty
  // list.
  entries.clear();
  if (!given.empty()) {
    entries = given;
    return;
  }
  if (amount <= 0) return;
  TOrderPaymentEntry entry;
  entry.PaymentMethod = paymentMethod;
  entry.Amount = amount;
  entry.PaidAt = NowLocal();
  entries.push_back(entry);
}

int64_t TSalesFlowService::SumPaymentEntries(const std::vector<TOrderPaymentEntry>& entries) {
  int64_t sum = 0;
  for (const auto& e : entries) sum += e.Amount;
  return sum;
}

// A "mixed" payment counts as a card payment even if no tender is marked as card, so it goes down
// the path with recovery. Other methods are decided by their tenders.
bool TSalesFlowService::InvolvesCard(const std::string& paymentMethod, const std::vector<TOrderPaymentEntry>& entries) {
  if (SameTextAscii(paymentMethod, "card") || SameTextAscii(paymentMethod, "mixed")) return true;
  for (const auto& e : entries)
    if (SameTextAscii(e.PaymentMethod, "card")) return true;
  return false;
}

// Blank numbers are skipped, so a cash tender before the card does not hide the approval. The
// result is blank when no tender has one.
void TSalesFlowService::FirstApprovalNo(const std::vector<TOrderPaymentEntry>& entries, std::string& approvalNo) {
  approvalNo.clear();
  for (const auto& e : entries) {
    std::string no = TrimText(e.ApprovalNo);
    if (!no.empty()) {
      approvalNo = no;
      return;
    }
  }
}

// Any other text, a blank one included, counts as not a pre-payment and may close the table.
bool TSalesFlowService::IsNotPrePaymentKind(const std::string& settlementKind) {
  return !SameTextAscii(settlementKind, "pre_payment");
}

// Adds the balance by editing the text, without parsing it: an empty text or {} becomes
// {"remaining_after":5000}, and {"a":1} becomes {"a":1,"remaining_after":5000}.
void TSalesFlowService::AddRemainingAfterToMeta(const std::string& metaJson, int64_t remaining, std::string& result) {
  const std::string number = std::to_string(remaining);
  // A figure already present is kept, so the key does not appear twice.
  if (metaJson.find("\"remaining_after\"") != std::string::npos) {
    result = metaJson;
    return;
  }
  const std::string trimmed = TrimText(metaJson);
  if (trimmed.empty() || trimmed == "{}") {
    result = "{\"remaining_after\":" + number + "}";
  } else if (trimmed.back() == '}') {
    result = trimmed.substr(0, trimmed.size() - 1) + ",\"remaining_after\":" + number + "}";
  } else {
    // Text that does not end like an object is passed on unchanged rather than damaged.
    result = metaJson;
  }
}

// ---- loading into the sale ----

void TSalesFlowService::ApplyHeldSaleSnapshot(const TSuspendedSaleSnapshot& snapshot, const std::string& orderId) {
  // The refusals come before the first change, so the current sale is untouched when the held one
  // cannot be restored. An empty cart is required because the lines are appended and would
  // otherwise mix with another sale.
  if (IsBlank(orderId)) throw ESuspendedSaleSnapshot("suspended sale restore: order id required");
  if (snapshot.Lines.empty()) throw ESuspendedSaleSnapshot("suspended sale restore: snapshot has no lines");
  if (!Cart || !Cart->Lines.empty()) throw ESuspendedSaleSnapshot("suspended sale restore: cart must be empty");
  if (!SameTextAscii(snapshot.CurrencyCode, TStoreContextService::GetCurrencyCode()) ||
      snapshot.CurrencyMinorUnit != TStoreContextService::GetCurrencyMinorUnit())
    throw ESuspendedSaleSnapshot("suspended sale restore: currency mismatch");
  TStoreTaxSettings settings;
  TaxService->ReadStoreTaxSettings(TStoreContextService::GetStoreId(), settings);
  // The held amounts were worked out under the tax settings of that time. With a different
  // fingerprint the same lines could give another total, so the restore is refused.
  if (BuildTaxSettingsFingerprint(settings) != snapshot.TaxSettingsFingerprint)
    throw ESuspendedSaleSnapshot("suspended sale restore: tax settings changed");

  // Traces of the sale before are cleared ahead of loading: approvals, saved quantities, numbers,
  // customer and coupon. The expected revision of -1 means that no table order revision is being
  // followed.
  ApprovalOutcomes.clear();
  SavedLineQuantities->clear();
  OrderId = orderId;
  ResetOrderNumbers();
  ExpectedTableOrderRevision = -1;
  ClearCustomer();
  ClearCoupon();

  try {
    for (const TSuspendedSaleLine& line : snapshot.Lines)
      Cart->AppendLine(line.MenuId, line.MenuName, line.UnitPrice, line.Options, line.Quantity, line.AutoDiscount,
                       line.ManualDiscount, line.LineId, line.TaxTreatment, line.TaxDefinitionId);
  } catch (const std::exception&) {
    // Half a held cart must not be sold as if it were the whole one.
    Cart->Clear();
    throw ESuspendedSaleSnapshot("suspended sale restore: line restore failed");
  }
  Cart->SetOrderDiscount(snapshot.OrderDiscount);
  // The coupon's terms are restored, not a computed discount; GetCartTotals refreshes the discount
  // from the sale before each total.
  if (snapshot.Coupon.Present) {
    AppliedCouponId = snapshot.Coupon.CouponId;
    AppliedCouponCode = snapshot.Coupon.Code;
    CouponDiscountKind = snapshot.Coupon.Kind;
    CouponDiscountAmount = snapshot.Coupon.Amount;
    CouponDiscountPercent = snapshot.Coupon.Percent;
    CouponMaxDiscount = snapshot.Coupon.MaxDiscount;
  }
  if (!IsBlank(snapshot.Customer.CustomerId))
    SetCustomer(snapshot.Customer.CustomerId, snapshot.Customer.CustomerName, 0, snapshot.Customer.CustomerPhone);
}

// A blank or unknown id returns false before the cart is cleared, so the current sale survives a
// failed lookup. After that the stored order replaces order numbers, customer and lines.
bool TSalesFlowService::LoadOrderIntoSale(const std::string& orderId, bool isTableOrder) {
  if (IsBlank(orderId)) return false;
  TOrderDraft draft;
  if (!OrderRepository->LoadOrderDraft(orderId, isTableOrder, draft)) return false;
  Cart->Clear();
  OrderId = draft.OrderId;
  DisplayOrderNo = draft.DisplayOrderNo;
  BusinessDate = draft.BusinessDate;
  TerminalDailySequence = draft.TerminalDailySequence;
  TerminalCodeSnapshot = draft.TerminalCodeSnapshot;
  CustomerId = draft.CustomerId;
  CustomerName = draft.CustomerName;
  CustomerPhone = draft.CustomerPhone;
  // Set to zero before the refresh, so the former customer's points are not shown for this one.
  CustomerPointBalance = 0;
  RefreshCustomerPoints();
  TCartLineList lines = OrderRepository->LoadCartLines(orderId, isTableOrder);
  for (const auto& line : lines) {
    if (!line) continue;
    // Line ids and both discounts are carried over, so the cart lines can still be matched to the
    // stored ones.
    Cart->AppendLine(line->MenuId, line->MenuName, line->UnitPrice, line->Options, line->Quantity, line->AutoDiscount,
                     line->ManualDiscount, line->LineId, line->TaxTreatment, line->TaxDefinitionId);
  }
  Cart->SetOrderDiscount(draft.OrderDiscount);
  return true;
}

}  // namespace varnel
