// Cart guards, the guarded cart changes, the coupon beside the cart, the
// attached member and the start of a new sale.
#include <exception>
#include <functional>
#include <stdexcept>

#include "core/AppId.h"
#include "core/StrUtils.h"
#include "coupons/CouponRedeemService.h"
#include "coupons/CouponTypes.h"
#include "customers/LoyaltyService.h"
#include "i18n/UiText.h"
#include "data/OrderRule.h"
#include "i18n/UserErrorText.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

namespace {

// A guard answers; a database error on the way becomes its message.
bool Guarded(std::string& message, const std::function<bool()>& steps) {
  // Cleared before the steps run, so a passing guard leaves no text from an earlier refusal. The
  // single guards clear it again when nested in a composite one, which is harmless because a
  // composite returns at the first refusal and that text survives.
  message.clear();
  try {
    return steps();
  } catch (const std::exception& e) {
    // A failed lookup counts as a refusal: the change is blocked, the error is logged and the user
    // sees its text.
    message = LoggedUserErrorText("SalesFlow", e);
    return false;
  }
}

}  // namespace

// ---- single guards ----

bool TSalesFlowService::CheckNotSplitting(bool splitting, std::string& message) {
  message.clear();
  if (!splitting) return true;
  message = "분할 결제 진행 중에는 장바구니를 수정할 수 없습니다.";
  return false;
}

// Passes for a blank table id and for a table without an active order, since neither can have paid
// items. The order id has to be found first because payments are looked up by order, not by table.
bool TSalesFlowService::CheckNoItemPayments(const std::string& tableId, std::string& message) {
  return Guarded(message, [&] {
    if (IsBlank(tableId)) return true;
    std::string tableOrderId;
    GetActiveTableOrderId(TrimText(tableId), tableOrderId);
    if (tableOrderId.empty() || !TableOrderRepository->HasPaidItems(tableOrderId)) return true;
    message = UiText(
        "품목별 결제가 진행된 테이블은 주문을 수정할 수 없습니다. 수정하려면 [판매 내역]에서 품목 결제를 먼저 환불해 "
        "주세요.",
        "The order of a table with item payments cannot be changed. To change it, refund the item payments in "
        "[Sales history] first.");
    return false;
  });
}

// Compares the total the cart would have after a change with what the table has already paid. With
// 10000 settled, a new total of 10000 passes and 9999 is refused; with nothing settled any total
// passes.
bool TSalesFlowService::CheckNotBelowPrepaid(const std::string& tableId, std::string& message, int64_t newTotal) {
  return Guarded(message, [&] {
    if (IsBlank(tableId)) return true;
    const int64_t settled = GetTableSettledAmount(TrimText(tableId));
    if (settled <= 0 || newTotal >= settled) return true;
    message = "미리 결제한 금액 이하로 주문 금액을 변경할 수 없습니다.";
    return false;
  });
}

// A line counts as saved when RememberSavedLines recorded its id. Lines added since then are not
// in the map and stay freely editable.
bool TSalesFlowService::CheckSavedLineEditable(const std::string& lineId, std::string& message) {
  message.clear();
  if (SavedLineQuantities->find(lineId) == SavedLineQuantities->end()) return true;
  message = UiText("주문 완료한 상품의 옵션과 할인은 메인 POS에서 변경하세요.",
                   "Change saved item options and discounts on the main POS.");
  return false;
}

// The recorded quantity is a floor, not a fixed value. For a line saved at 3, asking for 3 or 5
// passes and 2 is refused; removal is asked as quantity 0.
bool TSalesFlowService::CheckSavedLineReducible(const std::string& lineId, int32_t newQuantity, std::string& message) {
  message.clear();
  auto it = SavedLineQuantities->find(lineId);
  if (it == SavedLineQuantities->end() || newQuantity >= it->second) return true;
  message = UiText("주문 완료한 상품의 삭제와 수량 감소는 메인 POS에서 진행하세요.",
                   "Remove saved items or reduce their quantities on the main POS.");
  return false;
}

// ---- composite guards ----

bool TSalesFlowService::CanAddItem(const std::string& tableId, bool splitting, std::string& message) {
  return Guarded(message, [&] {
    if (!CheckNotSplitting(splitting, message)) return false;
    if (!CheckNoItemPayments(tableId, message)) return false;
    // The splitting flag is the caller's own state, while this asks about the table itself, so a
    // split the caller does not know of still blocks the item.
    if (!IsBlank(tableId) && HasOpenSplit(TrimText(tableId))) {
      message = "분할 결제 진행 중에는 품목을 추가할 수 없습니다.";
      return false;
    }
    return true;
  });
}

bool TSalesFlowService::CanRemoveLine(const std::string& tableId, const std::string& lineId, std::string& message,
                                      bool splitting) {
  return Guarded(message, [&] {
    // The checks that need no table lookup come first, and the first refusal decides which message
    // the user sees.
    if (!CheckSavedLineReducible(lineId, 0, message)) return false;
    if (!CheckNotSplitting(splitting, message)) return false;
    if (!CheckNoItemPayments(tableId, message)) return false;
    // The preview total is worked out before the call, even when the table id is blank. If it
    // throws, the surrounding Guarded still turns that into a message.
    return CheckNotBelowPrepaid(tableId, message, Cart->PreviewTotalWithoutLine(lineId));
  });
}

bool TSalesFlowService::CanChangeLineQuantity(const std::string& tableId, const std::string& lineId,
                                              std::string& message, bool splitting, int32_t newQuantity) {
  return Guarded(message, [&] {
    if (!CheckSavedLineReducible(lineId, newQuantity, message)) return false;
    if (!CheckNotSplitting(splitting, message)) return false;
    if (!CheckNoItemPayments(tableId, message)) return false;
    // Only a smaller quantity can take the total below what was paid.
    TCartLine* line = nullptr;
    // Going from 3 to 2 is compared with the prepaid amount; going from 2 to 3, keeping the
    // quantity or naming an unknown line skips that comparison.
    if (Cart->TryFindLine(lineId, line) && newQuantity < line->Quantity)
      return CheckNotBelowPrepaid(tableId, message, Cart->PreviewTotalWithQuantity(lineId, newQuantity));
    return true;
  });
}

bool TSalesFlowService::CanSetOrderDiscount(const std::string& tableId, const TOrderDiscountState& discount,
                                            std::string& message, bool splitting) {
  return Guarded(message, [&] {
    if (!CheckNotSplitting(splitting, message)) return false;
    // The second test stops a manual discount whose reason reads as a coupon payload. Once in the
    // cart it would make HasCoupon true with no coupon id behind it, and EnsureCouponChecked would
    // then block payment.
    if (HasCoupon() || IsCouponQrPayload(discount.Reason)) {
      message = UiText("쿠폰이 적용되어 있습니다. 쿠폰을 해제한 뒤 할인을 적용하세요.",
                       "A coupon is applied. Remove the coupon before applying a discount.");
      return false;
    }
    if (!CheckNoItemPayments(tableId, message)) return false;
    return CheckNotBelowPrepaid(tableId, message, Cart->PreviewTotalWithOrderDiscount(discount));
  });
}

bool TSalesFlowService::CanSetLineDiscount(const std::string& tableId, const std::string& lineId, std::string& message,
                                           bool splitting, const TLineDiscountState& discount) {
  return Guarded(message, [&] {
    if (!CheckSavedLineEditable(lineId, message)) return false;
    if (!CheckNotSplitting(splitting, message)) return false;
    if (!CheckNoItemPayments(tableId, message)) return false;
    return CheckNotBelowPrepaid(tableId, message, Cart->PreviewTotalWithLineManualDiscount(lineId, discount));
  });
}

bool TSalesFlowService::CanChangeLineOptions(const std::string& tableId, const std::string& lineId,
                                             std::string& message, bool splitting,
                                             const std::vector<TCartLineOption>& options) {
  return Guarded(message, [&] {
    if (!CheckSavedLineEditable(lineId, message)) return false;
    if (!CheckNotSplitting(splitting, message)) return false;
    if (!CheckNoItemPayments(tableId, message)) return false;
    return CheckNotBelowPrepaid(tableId, message, Cart->PreviewTotalWithLineOptions(lineId, options));
  });
}

// ---- guarded changes ----

void TSalesFlowService::SetLineQuantity(const std::string& lineId, int32_t quantity) {
  std::string message;
  // Only the saved-line rule is enforced again here, by exception. The split, item payment and
  // prepaid rules are answered by CanChangeLineQuantity, which needs the table id this method does
  // not get.
  if (!CheckSavedLineReducible(lineId, quantity, message)) throw std::runtime_error(message);
  Cart->SetLineQuantity(lineId, quantity);
  // Has to follow the cart change, because the coupon discount is calculated from the line amounts
  // as they stand now.
  RefreshCouponDiscount();
}

void TSalesFlowService::RemoveLine(const std::string& lineId) {
  std::string message;
  if (!CheckSavedLineReducible(lineId, 0, message)) throw std::runtime_error(message);
  Cart->RemoveLine(lineId);
  RefreshCouponDiscount();
}

void TSalesFlowService::SetLineDiscount(const std::string& lineId, const TLineDiscountState& discount) {
  std::string message;
  if (!CheckSavedLineEditable(lineId, message)) throw std::runtime_error(message);
  TCartLine* line = nullptr;
  // The discount is written straight into the cart's own line. An unknown line id changes nothing
  // and raises no error.
  if (Cart->TryFindLine(lineId, line)) line->ManualDiscount = discount;
  RefreshCouponDiscount();
}

void TSalesFlowService::ToggleLineTakeaway(const std::string& lineId) {
  std::string message;
  if (!CheckSavedLineEditable(lineId, message)) throw std::runtime_error(message);
  TCartLine* line = nullptr;
  if (Cart->TryFindLine(lineId, line)) line->IsTakeaway = !line->IsTakeaway;
}

void TSalesFlowService::ReplaceLineOptions(const std::string& lineId, const std::vector<TCartLineOption>& options) {
  std::string message;
  if (!CheckSavedLineEditable(lineId, message)) throw std::runtime_error(message);
  TCartLine* line = nullptr;
  if (Cart->TryFindLine(lineId, line)) {
    // The new options are built on a copy so that both checks see the finished line before the
    // cart does. If either throws, the real line keeps its old options. Only the options are moved
    // back; the rest of the copy is dropped.
    TCartLine candidate = *line;
    candidate.Options.clear();
    for (const TCartLineOption& o : options) candidate.AddOption(o);
    CheckCartAmountsInRange(Cart->Lines, &candidate);
    CheckCartEditWithinRule(Cart->Lines, line, candidate);
    line->Options = std::move(candidate.Options);
  }
  RefreshCouponDiscount();
}

void TSalesFlowService::SetOrderDiscount(const TOrderDiscountState& discount) {
  // Without this the coupon fields would outlive the manual discount, and the next
  // RefreshCouponDiscount would overwrite it with the coupon again. A discount that carries a
  // coupon payload leaves the fields alone.
  if (!IsCouponQrPayload(discount.Reason)) ClearCoupon();
  Cart->SetOrderDiscount(discount);
}

// Replaces the earlier record, so the cart's present quantities become the new floor. A line
// recorded at 2 and raised to 5 may go back to 2; after another call here it may not go below 5.
void TSalesFlowService::RememberSavedLines() {
  SavedLineQuantities->clear();
  for (const auto& line : Cart->Lines)
    if (line) (*SavedLineQuantities)[line->LineId] = line->Quantity;
}

// ---- coupon ----

int64_t TSalesFlowService::CouponBase() const {
  // Sums the net line amounts only; the order discount is not subtracted here. An empty cart gives
  // 0.
  int64_t base = 0;
  for (const auto& line : Cart->Lines)
    if (line) base += line->NetLineAmount();
  return base;
}

// Forgets the coupon held by this service but leaves the cart's order discount in place. Use
// RemoveCoupon when the discount has to go too.
void TSalesFlowService::ClearCoupon() {
  AppliedCouponId.clear();
  AppliedCouponCode.clear();
  CouponDiscountKind = dkAmount;
  CouponDiscountAmount = 0;
  CouponDiscountPercent = 0;
  CouponMaxDiscount = 0;
}

void TSalesFlowService::ApplyCoupon(const TIssuedCoupon& coupon) {
  AppliedCouponId = TrimText(coupon.coupon_id);
  AppliedCouponCode = TrimText(coupon.coupon_code);
  // The namespace is needed because the member of the same name hides the free function inside
  // this class.
  CouponDiscountKind = varnel::CouponDiscountKind(coupon.discount_kind);
  CouponDiscountAmount = coupon.discount_amount_minor;
  CouponDiscountPercent = coupon.discount_percent;
  CouponMaxDiscount = coupon.max_discount_amount_minor;
  // Comes last because it reads the fields set above. With a blank coupon id it returns early and
  // the cart keeps its present discount.
  RefreshCouponDiscount();
}

void TSalesFlowService::RefreshCouponDiscount() {
  // Keeps a manual discount from being overwritten when no coupon is held. A coupon known only
  // from the cart's discount reason is not recalculated either, until RevalidateCoupon has filled
  // the fields.
  if (IsBlank(AppliedCouponId)) return;
  TOrderDiscountState discount;
  // The cart receives a plain amount even for a percent coupon, so the figure goes stale when
  // lines change unless this runs again.
  discount.Kind = dkAmount;
  discount.Value = CalcCouponDiscount(CouponDiscountKind, CouponDiscountPercent, CouponBase(), CouponMaxDiscount,
                                      CouponDiscountAmount);
  // The reason carries the coupon code. HasCoupon recognises the coupon by it, and
  // RevalidateCoupon reads the code back from it.
  discount.Reason = BuildCouponQrPayload(AppliedCouponCode);
  Cart->SetOrderDiscount(discount);
}

void TSalesFlowService::RemoveCoupon() {
  ClearCoupon();
  // A manual discount has a different reason and survives.
  if (IsCouponQrPayload(Cart->OrderDiscount.Reason)) Cart->ResetOrderDiscount();
}

// Either sign is enough: an id held here, or a coupon payload in the cart's discount reason. The
// second can be present without the first, which is the case EnsureCouponChecked rejects.
bool TSalesFlowService::HasCoupon() const {
  return !IsBlank(AppliedCouponId) || IsCouponQrPayload(Cart->OrderDiscount.Reason);
}

bool TSalesFlowService::CanUseCouponOnTable(const std::string& tableId, std::string& message) {
  return Guarded(message, [&] {
    const std::string id = TrimText(tableId);
    // Any settled amount, full prepayment or open split refuses the coupon. Only a table with none
    // of these goes on to the item payment check, which then supplies its own message.
    if (GetTableSettledAmount(id) <= 0 && !IsPrepaidInFull(id) && !HasOpenSplit(id))
      return CheckNoItemPayments(id, message);
    message = UiText("이미 일부를 결제한 테이블에는 쿠폰을 쓸 수 없습니다.",
                     "A coupon cannot be used on a table that is already partly paid.");
    return false;
  });
}

void TSalesFlowService::EnsureNoCouponForPartial() const {
  if (HasCoupon())
    throw std::runtime_error(
        UiText("쿠폰을 적용한 테이블은 나눠서 결제할 수 없습니다. 한 번에 결제하거나 쿠폰을 해제하세요.",
               "A table with a coupon cannot be paid in parts. Pay it at once or remove the coupon."));
}

void TSalesFlowService::EnsureCouponChecked() const {
  // The cart holds a coupon discount but no coupon id is held here. RevalidateCoupon ends this
  // state, either by applying the coupon afresh or by taking its discount out.
  if (IsCouponQrPayload(Cart->OrderDiscount.Reason) && IsBlank(AppliedCouponId))
    throw std::runtime_error(UiText("쿠폰을 다시 확인해야 합니다. 테이블을 다시 열고 결제하세요.",
                                    "The coupon must be checked again. Open the table again and pay."));
}

// Returns true when the cart has no coupon or the coupon still holds, false when it had to be
// removed. The changed flag is separate: a valid coupon can still come back with another discount.
bool TSalesFlowService::RevalidateCoupon(const std::string& storeProfileId, bool& changed, std::string& message) {
  message.clear();
  changed = false;
  if (!IsCouponQrPayload(Cart->OrderDiscount.Reason)) return true;

  const std::string code = ParseCouponQrPayload(Cart->OrderDiscount.Reason);
  // Copied now because both ApplyCoupon and RemoveCoupon can overwrite the cart's discount and the
  // held fields.
  const int64_t valueBefore = Cart->OrderDiscount.Value;
  const std::string reasonBefore = Cart->OrderDiscount.Reason;
  const std::string heldCouponId = AppliedCouponId;

  TIssuedCoupon coupon;
  std::string validation;
  bool valid = false;
  // A reason that yields no code skips the service call and is treated as an invalid coupon.
  if (!code.empty()) {
    try {
      TCouponRedeemService redeem;
      valid = redeem.ValidateCode(storeProfileId, code, validation, coupon, CouponBase());
    } catch (const std::exception& e) {
      // A check that fails with an error is handled like a rejected coupon, so the discount is
      // removed rather than kept unconfirmed.
      valid = false;
      validation = UiTextFormat("쿠폰을 확인하지 못했습니다. %s", "The coupon could not be checked. %s",
                                {LoggedUserErrorText("SalesFlow.RecheckCoupon", e)});
    }
  }
  // The code must still lead to the coupon already held. With no id held there is nothing to
  // compare, and the validated coupon is accepted.
  if (valid && !IsBlank(heldCouponId) && TrimText(coupon.coupon_id) != TrimText(heldCouponId)) valid = false;

  if (!valid) {
    RemoveCoupon();
    changed = true;
    if (validation.empty())
      validation = UiText("쿠폰을 다시 확인할 수 없습니다.", "The coupon could not be checked again.");
    message = UiTextFormat("쿠폰(%s)을 쓸 수 없어 쿠폰 할인을 뺐습니다. %s",
                           "The coupon (%s) cannot be used, so its discount was removed. %s", {code, validation});
    return false;
  }
  ApplyCoupon(coupon);
  // If the discount was 1000 and is now 1500, the caller is told of a change; the same value with
  // the same reason reports none.
  changed = Cart->OrderDiscount.Value != valueBefore || Cart->OrderDiscount.Reason != reasonBefore;
  return true;
}

// ---- member ----

void TSalesFlowService::SetCustomer(const std::string& customerId, const std::string& customerName,
                                    int64_t pointBalance, const std::string& customerPhone) {
  // The trimmed id alone decides HasCustomer; a name or phone without an id does not count as an
  // attached member.
  CustomerId = TrimText(customerId);
  CustomerName = TrimText(customerName);
  CustomerPhone = TrimText(customerPhone);
  CustomerPointBalance = pointBalance;
}

void TSalesFlowService::ClearCustomer() {
  CustomerId.clear();
  CustomerName.clear();
  CustomerPhone.clear();
  CustomerPointBalance = 0;
}

bool TSalesFlowService::HasCustomer() const { return !IsBlank(CustomerId); }

void TSalesFlowService::RefreshCustomerPoints() {
  if (!HasCustomer()) {
    CustomerPointBalance = 0;
    return;
  }
  int64_t balance = 0;
  // A failed lookup gives 0 instead of keeping the earlier balance, so outdated points are not
  // shown as available.
  CustomerPointBalance = LoyaltyService->TryGetPointBalance(CustomerId, balance) ? balance : 0;
}

// ---- a new sale ----

void TSalesFlowService::ResetSale() {
  ApprovalOutcomes.clear();
  // The recorded quantities belong to the sale being dropped and must not restrict lines of the
  // next one.
  SavedLineQuantities->clear();
  OrderId = TAppId::NewId();
  ResetOrderNumbers();
  ExpectedTableOrderRevision = -1;
  ClearCustomer();
  // This clears only the fields held here; the cart is emptied separately below.
  ClearCoupon();
  Cart->Clear();
}

void TSalesFlowService::SaveTableCart(const std::string& storeProfileId, const std::string& tableId,
                                      int32_t guestCount) {
  // An empty cart is not written, so calling this after removing every line leaves the stored
  // table order as it was.
  if (Cart->Lines.empty()) return;
  SaveTableOrderChecked(storeProfileId, tableId, guestCount, "table", "pos_table");
}

}  // namespace varnel
