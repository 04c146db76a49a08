// What the cashier does to the cart between adding items and paying:
// selecting and stepping through lines, quantities (row buttons and the
// keypad), removing lines, takeaway, discounts, coupons, the member and the
// Hold button; the quantity keypad and the selected-line panel.
#include <QFontMetrics>

#include <algorithm>
#include <limits>

#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/CouponRedeemService.h"
#include "coupons/CouponTypes.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "customers/CustomerRepository.h"
#include "customers/screens/untCustomerLookupDialog.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/sales/untSalesMain.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// Turns taps on the sales screen into changes to the cart held by FSalesFlow, then redraws what
// those changes affect. The selection is kept as a line id rather than a pointer or index, and is
// looked up in the cart again when needed, so an id whose line has gone simply counts as no
// selection. Cart edits generally run in a fixed order: stop if interaction is locked, ask the
// sales flow whether the change is allowed, obtain authorization where needed, apply it, then
// refresh. The keypad feeds the same SetLineQuantity path, and SelectLine keeps the renderer, the
// line panel and the keypad in step.
constexpr int kIconChevronUp = 17;
constexpr int kIconChevronDown = 18;
constexpr int kLineButtonSize = 38;

// The sum of the lines' own net amounts: the base of an order discount and of a coupon.
int64_t LinesNetTotal(const TCartLineList& lines) {
  int64_t total = 0;
  // Null entries are skipped, and an empty cart gives 0.
  for (const auto& line : lines)
    if (line) total += line->NetLineAmount();
  return total;
}

// Quantity times unit price for the panel; the line's gross when that would overflow.
int64_t PanelAmount(const TCartLine& line) {
  int64_t amount = 0;
  // Quantity is widened to 64 bits before the multiplication; the builtin returns true on
  // overflow, in which case amount holds a wrapped value and must not be used.
  if (__builtin_mul_overflow(static_cast<int64_t>(line.Quantity), line.UnitPrice, &amount)) return line.GrossAmount();
  return amount;
}

}  // namespace

// An empty id stands for a sale without an active table entry; the permission checks below receive
// it in that form.
std::string TfrmSalesMain::CurrentTableId() const { return FTableEntryActive ? FTable.TableId : std::string(); }

// ---- line selection ----

int TfrmSalesMain::SelectedLineIndex() const {
  // Gives -1 both when nothing is selected and when the selected id is no longer in the cart.
  if (FSelectedLineId.empty()) return -1;
  const TCartLineList& lines = FSalesFlow->Cart->Lines;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] && lines[i]->LineId == FSelectedLineId) return static_cast<int>(i);
  return -1;
}

// The pointer refers to the cart's own line, so copy what you need, such as LineId, before a call
// that can change the cart.
TCartLine* TfrmSalesMain::SelectedLine() const {
  TCartLine* line = nullptr;
  if (FSelectedLineId.empty() || !FSalesFlow->Cart->TryFindLine(FSelectedLineId, line)) return nullptr;
  return line;
}

// The id has to be stored first, because both updates at the end resolve the selection through
// SelectedLine(). An empty id clears the selection but leaves FFocusLineId on the previous line.
void TfrmSalesMain::SelectLine(const std::string& lineId) {
  FSelectedLineId = lineId;
  if (!lineId.empty()) FFocusLineId = lineId;
  FCartRenderer->SetSelectedLineId(lineId);
  UpdateSelectedLinePanel();
  UpdateQuantityKeypad();
}

void TfrmSalesMain::MoveLineSelection(int delta) {
  const TCartLineList& lines = FSalesFlow->Cart->Lines;
  const int count = static_cast<int>(lines.size());
  if (count == 0) return;
  const int current = SelectedLineIndex();
  int index = 0;
  // With no selection, stepping forward starts at the first line and stepping back at the last: in
  // a cart of three, +1 gives index 0 and -1 gives index 2. With a selection the ends do not wrap:
  // from index 2, +1 is clamped back to 2, and the id comparison below then returns without
  // redrawing.
  if (current < 0)
    index = delta < 1 ? count - 1 : 0;
  else
    index = std::clamp(current + delta, 0, count - 1);
  const std::string& id = lines[static_cast<size_t>(index)]->LineId;
  if (id == FSelectedLineId) return;
  SelectLine(id);
  FCartRenderer->ScrollToLine(id);
  LayoutKeypadLinePanel();
}

void TfrmSalesMain::PrevLineClick() {
  if (CheckInteractionLocked()) return;
  MoveLineSelection(-1);
}

void TfrmSalesMain::NextLineClick() {
  if (CheckInteractionLocked()) return;
  MoveLineSelection(1);
}

// Without a selection the index is -1, which matches neither end, so both buttons stay enabled and
// either can start a selection. With a single selected line, index 0 is both first and last and
// both are disabled.
void TfrmSalesMain::UpdateLineNavButtons() {
  if (!btnPrevLine) return;
  const int count = FSalesFlow->Cart->GetLineCount();
  const int index = SelectedLineIndex();
  btnPrevLine->setEnabled(count > 0 && index != 0);
  btnNextLine->setEnabled(count > 0 && index != count - 1);
}

// ---- quantities, removal, takeaway ----

void TfrmSalesMain::SetLineQuantity(const std::string& lineId, int quantity) {
  if (!FSalesFlow || CheckInteractionLocked()) return;
  if (quantity <= 0) {
    RemoveLine(lineId);
    return;
  }
  std::string message;
  if (!FSalesFlow->CanChangeLineQuantity(CurrentTableId(), lineId, message, SplitOpen(), quantity)) {
    ShowSalesWarning(message);
    return;
  }
  TCartLine* line = nullptr;
  // Only lowering a quantity counts as taking something out of the cart: going from 3 to 2 needs
  // authorization, going from 3 to 5 does not.
  if (FSalesFlow->Cart->TryFindLine(lineId, line) && quantity < line->Quantity && !AuthorizeCartRemoval()) return;
  try {
    FSalesFlow->SetLineQuantity(lineId, quantity);
  } catch (const std::exception& e) {
    ShowSalesWarning(UserErrorText(e));
    return;
  }
  // Reached only after the change went through, so a refused or failed one leaves both ids as they
  // were.
  FLastAddedLineId = lineId;
  FFocusLineId = lineId;
  RefreshOrderItems();
  RefreshTotals();
}

// lineId is read again after the line has been removed, so callers must pass a string that
// outlives the line, not a reference to the LineId inside it.
void TfrmSalesMain::RemoveLine(const std::string& lineId) {
  if (!FSalesFlow || CheckInteractionLocked()) return;
  std::string message;
  if (!FSalesFlow->CanRemoveLine(CurrentTableId(), lineId, message, SplitOpen())) {
    ShowSalesWarning(message);
    return;
  }
  if (!AuthorizeCartRemoval()) return;
  try {
    FSalesFlow->RemoveLine(lineId);
  } catch (const std::exception& e) {
    ShowSalesWarning(UserErrorText(e));
    return;
  }
  // Removing some other line leaves the current selection in place.
  if (FSelectedLineId == lineId) ClearSelectedLine();
  RefreshOrderItems();
  RefreshTotals();
}

void TfrmSalesMain::ToggleTakeawayClick(const std::string& lineId) {
  if (CheckInteractionLocked()) return;
  // The line is selected before the toggle is tried, so it stays selected even if the toggle fails
  // with a warning.
  SelectLine(lineId);
  try {
    FSalesFlow->ToggleLineTakeaway(lineId);
  } catch (const std::exception& e) {
    ShowSalesWarning(UserErrorText(e));
    return;
  }
  RefreshOrderItems();
}

// ---- discounts ----

void TfrmSalesMain::LineDiscountClick(const std::string& lineId) {
  if (CheckInteractionLocked()) return;
  // The selection must be set before the call, because DiscountButtonClick chooses between a line
  // discount and an order discount by whether SelectedLine() finds a line.
  FSelectedLineId = lineId;
  FCartRenderer->SetSelectedLineId(lineId);
  DiscountButtonClick();
}

// Edits the selected line's discount, or the whole order's when no line is selected. The empty
// cart is ruled out before the admin password is requested. Refusals return early and keep the
// selection, so the cashier can try the same line again, while a cancelled dialog runs on to the
// end and clears it.
void TfrmSalesMain::DiscountButtonClick() {
  if (CheckInteractionLocked()) return;
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ClearSelectedLine();
    ShowSalesWarning(SalesNoItemsText());
    return;
  }
  if (!RequireAdminPasswordFor(TAdminGuardedEntry::ageDiscount, UiText("할인 설정", "Discount"))) return;
  const std::string tableId = CurrentTableId();
  std::unique_ptr<TfrmDiscountEditDialog> dialog(TfrmDiscountEditDialog::CreateNew());
  if (TCartLine* line = SelectedLine()) {
    // The dialog works on copies of kind, value and reason; the cart changes only through
    // SetLineDiscount once the check below has passed.
    TDiscountKind kind = line->ManualDiscount.Kind;
    int64_t value = line->ManualDiscount.Value;
    std::string reason = line->ManualDiscount.Reason;
    const std::string lineId = line->LineId;
    if (dialog->Execute("라인 할인 설정 - " + line->MenuName, line->GrossAmount(), kind, value, reason)) {
      // Starting from the existing state carries over the fields not set here. The source becomes
      // manual and the earlier minimum quantity is dropped.
      TLineDiscountState state = line->ManualDiscount;
      state.Source = dsManual;
      state.Kind = kind;
      state.Value = value;
      state.MinQuantity = 0;
      state.Reason = reason;
      std::string message;
      if (!FSalesFlow->CanSetLineDiscount(tableId, lineId, message, SplitOpen(), state)) {
        ShowSalesWarning(message);
        return;
      }
      try {
        FSalesFlow->SetLineDiscount(lineId, state);
      } catch (const std::exception& e) {
        ShowSalesWarning(UserErrorText(e));
        return;
      }
    }
  } else {
    const TOrderDiscountState& current = FSalesFlow->Cart->OrderDiscount;
    TDiscountKind kind = current.Kind;
    int64_t value = current.Value;
    std::string reason = current.Reason;
    // The base here is the sum of net line amounts, whereas a line discount uses that line's
    // gross. Two lines with net amounts of 9000 and 5000 give a base of 14000.
    if (dialog->Execute("주문 전체 할인 설정", LinesNetTotal(FSalesFlow->Cart->Lines), kind, value, reason)) {
      // Built from scratch, unlike the line branch, so nothing from the previous order discount
      // carries over except what came back through the dialog.
      TOrderDiscountState state;
      state.Kind = kind;
      state.Value = value;
      state.Reason = reason;
      std::string message;
      if (!FSalesFlow->CanSetOrderDiscount(tableId, state, message, SplitOpen())) {
        ShowSalesWarning(message);
        return;
      }
      FSalesFlow->SetOrderDiscount(state);
    }
  }
  dialog.reset();
  ClearSelectedLine();
  RefreshOrderItems();
  RefreshTotals();
}

// ---- coupon, member, hold ----

void TfrmSalesMain::CouponButtonClick() {
  if (CheckInteractionLocked()) return;
  ClearSelectedLine();
  if (IsSubPos()) {
    ShowSalesWarning(UiText("쿠폰은 메인 포스에서만 사용할 수 있습니다.", "Coupons can only be used on the main POS."));
    return;
  }
  std::string message;
  if (FTableEntryActive && !FSalesFlow->CanUseCouponOnTable(FTable.TableId, message)) {
    ShowSalesWarning(message);
    return;
  }
  if (SplitOpen()) {
    ShowSalesWarning(UiText("분할 결제 중에는 쿠폰을 사용할 수 없습니다.", "Coupons cannot be used during split payment."));
    return;
  }
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesWarning(SalesNoItemsText());
    return;
  }
  std::string couponId;
  FSalesFlow->GetAppliedCouponId(couponId);
  // An empty id is the sign that no coupon is applied. With one applied, this button only offers
  // to remove it; using a different coupon takes a second press.
  if (!couponId.empty()) {
    if (AskSalesQuestion(UiText("적용된 쿠폰을 해제할까요?", "Remove the applied coupon?"))) {
      FSalesFlow->RemoveCoupon();
      RefreshOrderItems();
      RefreshTotals();
    }
    return;
  }
  const TOrderDiscountState& discount = FSalesFlow->Cart->OrderDiscount;
  // An order discount blocks the coupon unless its Reason is itself a coupon payload.
  if (discount.Kind != dkNone && !IsCouponQrPayload(discount.Reason)) {
    ShowSalesWarning(UiText("주문 할인이 있으면 쿠폰을 쓸 수 없습니다. 할인을 먼저 해제하세요.",
                            "An order discount is already applied. Clear it before using a coupon."));
    return;
  }
  std::string code;
  if (!TfrmCouponUseDialog::Execute(code)) return;
  // One base serves both the validation and the discount calculation below, so the two judge the
  // same amount.
  const int64_t base = LinesNetTotal(FSalesFlow->Cart->Lines);
  TIssuedCoupon coupon;
  try {
    TCouponRedeemService redeem;
    if (!redeem.ValidateCode(TStoreContextService::GetStoreId(), code, message, coupon, base)) {
      ShowSalesWarning(message);
      return;
    }
  } catch (const std::exception& e) {
    ShowSalesWarning(UserErrorText(e));
    return;
  }
  // A coupon can pass validation and still work out to a discount of zero or less on this base; it
  // is then refused rather than applied.
  if (CalcIssuedCouponDiscount(coupon, base) <= 0) {
    ShowSalesWarning(UiText("쿠폰 할인 금액이 올바르지 않습니다.", "Coupon discount amount is invalid."));
    return;
  }
  FSalesFlow->ApplyCoupon(coupon);
  RefreshOrderItems();
  RefreshTotals();
}

// With a member attached, Yes goes on to the lookup, No detaches, and any other answer keeps the
// member. The old member is replaced only after a successful lookup, so cancelling that dialog
// also changes nothing.
void TfrmSalesMain::MemberButtonClick() {
  if (CheckInteractionLocked()) return;
  ClearSelectedLine();
  if (FSalesFlow->HasCustomer()) {
    const std::string name = FSalesFlow->GetCustomerName();
    const int answer = AppMessageDlg(UiText("연결된 회원: " + name + "\n[예] 다른 회원 조회  [아니오] 연결 해제  [취소] 유지",
                                            "Attached: " + name + "\n[Yes] Look up another  [No] Clear  [Cancel] Keep"),
                                     mtConfirmation, mbYesNoCancel, 0);
    if (answer == mrNo) {
      FSalesFlow->ClearCustomer();
      UpdateMemberButton();
      return;
    }
    if (answer != mrYes) return;
  }
  TCustomerSummary member;
  if (!TfrmCustomerLookupDialog::Execute(nullptr, member)) return;
  FSalesFlow->SetCustomer(member.CustomerId, member.Name, member.PointBalance, member.Phone);
  UpdateMemberButton();
}

void TfrmSalesMain::UpdateMemberButton() {
  if (!btnMember) return;
  std::string caption = UiText("회원", "Member");
  if (FSalesFlow->HasCustomer()) {
    caption += " " + FSalesFlow->GetCustomerName();
    const int64_t points = FSalesFlow->GetCustomerPointBalance();
    // A balance of 1200 adds "(1200P)" after the name; zero or negative balances add nothing.
    if (points > 0) caption += UiTextFormat(" (%dP)", " (%dP)", {points});
  }
  btnMember->SetCaption(ToQ(caption));
}

// Clears the selection and shows a notice; the cart itself is left unchanged.
void TfrmSalesMain::HoldButtonClick() {
  if (CheckInteractionLocked()) return;
  ClearSelectedLine();
  ShowSalesNotice(UiText("현재 주문 보류를 지원하지 않습니다.", "Order hold is not available right now."));
}

// ---- the selected-line panel ----

void TfrmSalesMain::EnsureSelectedLinePanel() {
  if (pnlSelectedLine) return;
  pnlSelectedLine = new TAppPanel(pnlOrderListHost);
  pnlSelectedLine->setObjectName("pnlSelectedLine");
  pnlSelectedLine->SetColor(0xE8EEF5);
  pnlSelectedLine->resize(pnlOrderListHost->width(), 46);
  // Routes the panel's events through this form's eventFilter before the panel handles them.
  pnlSelectedLine->installEventFilter(this);
  pnlSelectedLineTop = new TAppPanel(pnlSelectedLine);
  pnlSelectedLineTop->setObjectName("pnlSelectedLineTop");
  pnlSelectedLineTop->SetColor(0xCBD5E1);
  lblSelectedLineName = NewScreenLabel(pnlSelectedLine, 10, true, 0x1F2937, "lblSelectedLineName");
  lblSelectedLineName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblSelectedLineName->setWordWrap(false);
  lblSelectedLineAmount = NewScreenLabel(pnlSelectedLine, 10, true, 0x1F2937, "lblSelectedLineAmount");
  lblSelectedLineAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(lblSelectedLineAmount, 7);
  TdmUiAssets& assets = UiAssets();
  auto make = [&](const char* name, int icon, const std::string& ko, const std::string& en,
                  std::function<void()> click) {
    auto* b = new TAppTileButton(pnlSelectedLine);
    b->setObjectName(name);
    b->resize(kLineButtonSize, kLineButtonSize);
    b->SetCaption(QString());
    b->SetImages(assets.DarkIcons);
    b->SetImageIndex(icon);
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE6E9EE);
    b->SetBorderColor(0xE5E7EB);
    b->SetTextColor(0x1F2937);
    // Half of kLineButtonSize, which makes the buttons round; change the two together.
    b->SetCornerRadius(19);
    b->SetHint(ToQ(UiText(ko, en)));
    b->setCursor(Qt::PointingHandCursor);
    // click is captured by value because the handler outlives this call.
    b->OnClick = [click](TAppBaseButton*) { click(); };
    return b;
  };
  btnPrevLine = make("btnPrevLine", kIconChevronUp, "이전 메뉴 선택", "Select the previous item",
                     [this] { PrevLineClick(); });
  btnNextLine = make("btnNextLine", kIconChevronDown, "다음 메뉴 선택", "Select the next item",
                     [this] { NextLineClick(); });
  UpdateSelectedLinePanel();
}

// Places the children from the right edge inwards. At width 400 the buttons start at 300 and 346,
// and the text area ends at 292. An amount 82 wide then sits at 210, and the name gets 186 from x
// 16, ending 8 before the amount.
void TfrmSalesMain::LayoutKeypadLinePanel() {
  if (!pnlSelectedLine) return;
  const int w = pnlSelectedLine->width();
  const int h = pnlSelectedLine->height();
  pnlSelectedLineTop->setGeometry(0, 0, w, 1);
  const int top = (h - kLineButtonSize) / 2;
  btnPrevLine->setGeometry(w - 100, top, kLineButtonSize, kLineButtonSize);
  btnNextLine->setGeometry(w - 54, top, kLineButtonSize, kLineButtonSize);
  // On a panel narrower than 124 the text area shrinks to the left margin, so both labels get zero
  // width instead of a negative one.
  const int available = btnPrevLine->x() < 24 ? 16 : btnPrevLine->x() - 8;
  // This font also measures the amount, which works because both labels are created with the same
  // size and weight.
  const QFont font = lblSelectedLineName->font();
  if (const TCartLine* line = SelectedLine()) {
    const QString amount =
        ToQ(UiTextFormat("×%d · %s", "×%d · %s", {line->Quantity, FormatMoney(PanelAmount(*line))}));
    lblSelectedLineAmount->setText(amount);
    const int amountWidth =
        std::max(0, std::min(MeasureTextWidth(&font, amount) + 2, available - 16));
    lblSelectedLineAmount->setGeometry(available - amountWidth, 0, amountWidth, h);
    const int nameWidth = std::max(0, available - amountWidth - 24);
    lblSelectedLineName->setGeometry(16, 0, nameWidth, h);
    lblSelectedLineName->setText(EllipsizeText(&font, ToQ(line->MenuName), nameWidth));
  } else {
    lblSelectedLineAmount->setText(QString());
    lblSelectedLineAmount->setGeometry(available, 0, 0, h);
    const int nameWidth = std::max(0, available - 16);
    lblSelectedLineName->setGeometry(16, 0, nameWidth, h);
    lblSelectedLineName->setText(
        EllipsizeText(&font, ToQ(UiText("선택한 메뉴 없음", "No item selected")), nameWidth));
  }
}

void TfrmSalesMain::UpdateSelectedLinePanel() {
  // SelectLine calls this regardless of whether the panel has been built yet.
  if (!pnlSelectedLine || !FSalesFlow) return;
  LayoutKeypadLinePanel();
  UpdateLineNavButtons();
}

// ---- the quantity keypad ----

void TfrmSalesMain::BuildQuantityKeypad() {
  if (FKeypadBuilt) return;
  pnlKeypadCard = new TAppRoundPanel(pnlOrderSummary);
  pnlKeypadCard->setObjectName("pnlKeypadCard");
  pnlKeypadCard->SetCornerRadius(10);
  pnlKeypadCard->SetShadow(false);
  pnlKeypadCard->SetColor(ByTheme<TColor>(0xFFFFFF, 0x464CC4, 0xFFFDF8));
  pnlKeypadCard->SetBorderColor(ByTheme<TColor>(0xE5E7EB, 0x2BB3C0, 0x2E2620));
  pnlKeypadCard->SetBorderWidth(IsStorybookTheme() ? 2 : 1);
  pnlKeypadCard->hide();
  lblKeypadValue = NewScreenLabel(pnlKeypadCard, 16, true, ByTheme<TColor>(0x1F2937, 0xFFFFFF, 0x1C1714),
                                  "lblKeypadValue");
  lblKeypadValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblKeypadValue->setText("0");
  lblKeypadCaption = NewScreenLabel(pnlKeypadCard, 9, false, ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D),
                                    "lblKeypadCaption");
  lblKeypadCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblKeypadCaption->setWordWrap(false);
  FQuantityKeypad = new TAppOnScreenKeypad(this, pnlOrderSummary);
  // Nine digits, at most 999999999, still fit a 32-bit int, so the conversion in KeypadEnter does
  // not overflow.
  FQuantityKeypad->SetMaxLength(9);
  FQuantityKeypad->SetEnterEnabled(false);
  FQuantityKeypad->SetNumericKeysVisible(false);
  FQuantityKeypad->OnChange = [this](TAppOnScreenKeypad*) { KeypadChanged(); };
  FQuantityKeypad->OnEnter = [this](TAppOnScreenKeypad*) { KeypadEnter(); };
  FKeypadBuilt = true;
  UpdateQuantityKeypad();
}

void TfrmSalesMain::ApplySalesKeypadSetting() {
  const bool enabled = TStoreContextService::IsSalesKeypadEnabled();
  // An unchanged setting returns here and avoids a full relayout.
  if (enabled == FKeypadEnabled) return;
  FKeypadEnabled = enabled;
  if (enabled)
    BuildQuantityKeypad();
  else if (FQuantityKeypad)
    FQuantityKeypad->Clear();
  RelayoutScreen();
}

void TfrmSalesMain::LayoutQuantityKeypad() {
  if (!FQuantityKeypad) return;
  const bool shown = FWideKeypadLayout;
  pnlKeypadCard->setVisible(shown);
  FQuantityKeypad->SetNumericKeysVisible(shown);
  if (!shown) return;
  const int host = pnlOrderListHost->width();
  // Splits the width into two equal columns with margins of 16 and takes the right one: a host of
  // 600 gives k = 276 and x = 308, ending at 584.
  const int k = std::max(0, (host - 48) / 2);
  const int x = host - k - 16;
  pnlKeypadCard->setGeometry(x, 8, k, 40);
  // The caption takes 55 percent of the inner width, while the right-aligned value spans all of
  // it, so a long number can reach into the caption's area.
  lblKeypadCaption->setGeometry(12, 0, std::max(0, (k - 24) * 55 / 100), 40);
  lblKeypadValue->setGeometry(12, 0, std::max(0, k - 24), 40);
  FQuantityKeypad->LayoutFill(QRect(x, 54, k, 248 - 54), 6);
  // Must follow the geometry calls, since the caption is shortened to the label's current width.
  UpdateQuantityKeypad();
}

void TfrmSalesMain::UpdateQuantityKeypad() {
  if (!FQuantityKeypad) return;
  const bool selected = SelectedLine() != nullptr;
  const std::string caption = selected ? UiText("수량", "Qty") : UiText("수량: 메뉴 선택", "Qty: select an item");
  const QFont font = lblKeypadCaption->font();
  lblKeypadCaption->setText(EllipsizeText(&font, ToQ(caption), std::max(1, lblKeypadCaption->width())));
  // Enter needs a selected line, at least one digit and an unlocked cart, so this has to run again
  // when one of these changes.
  FQuantityKeypad->SetEnterEnabled(selected && !FQuantityKeypad->GetText().isEmpty() && !IsCartLocked());
}

void TfrmSalesMain::KeypadChanged() {
  const QString text = FQuantityKeypad->GetText();
  // The 0 is display only: the keypad text stays empty, which keeps Enter disabled.
  lblKeypadValue->setText(text.isEmpty() ? QString("0") : text);
  UpdateQuantityKeypad();
}

void TfrmSalesMain::KeypadEnter() {
  const TCartLine* line = SelectedLine();
  const QString text = FQuantityKeypad->GetText();
  if (!line || text.isEmpty()) return;
  // Copied because SetLineQuantity takes it by reference and still uses it after changing the
  // cart.
  const std::string lineId = line->LineId;
  bool ok = false;
  const int quantity = text.toInt(&ok);
  // Cleared before the outcome is known, so a refused quantity has to be typed again.
  FQuantityKeypad->Clear();
  // A typed 0 gets the range warning below, so the keypad cannot remove a line the way
  // SetLineQuantity does for 0.
  if (ok && quantity >= 1 && quantity <= kMaxKeypadQuantity) {
    SetLineQuantity(lineId, quantity);
    return;
  }
  ShowSalesWarning(UiTextFormat("수량은 1부터 %d까지 입력할 수 있습니다.", "Enter a quantity from 1 to %d.", {kMaxKeypadQuantity}));
}

}  // namespace varnel
