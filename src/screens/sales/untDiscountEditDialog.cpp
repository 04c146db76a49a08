/*
 * Lets the cashier choose no discount, an amount or a percentage, with a reason, from presets or
 * by keypad. Execute loads the caller's values into the fields, runs the dialog and writes them
 * back only after Apply. The clicks in between change just the fields and FSelectedKind, which
 * decides how the value text is read. ApplyClick checks that text before it lets the dialog close,
 * and Execute then parses the same text again for the result.
 */
#include "screens/sales/untDiscountEditDialog.h"

#include <QTimer>

#include <algorithm>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Used as the reason of percentage presets; amount presets build theirs from the value in
// PresetClick.
std::string DialogText(const TDiscountPreset& p) { return UiText(p.ReasonKo, p.ReasonEn); }

// The amount as typed: display units without thousands separators.
std::string PlainMoneyText(int64_t amount) {
  // The commas would use up places in a field limited to 12 characters. If FormatMoney gives
  // "12,000", the field gets "12000".
  std::string text = FormatMoney(amount);
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return text;
}

// A percentage as typed: digits only, as many as the field holds.
constexpr size_t kValueDigits = 12;

}  // namespace

// Kind decides how Value is read: 10 with dkPercent is ten percent, 1000 with dkAmount is money.
// The order ties each preset to the button of the same index, so another entry also needs a larger
// FPresetButtons, the loops of 4 and the layout changed.
const std::array<TDiscountPreset, 4>& DiscountPresets() {
  static const std::array<TDiscountPreset, 4> presets = {{
      {dkPercent, 10, "10% 할인", "10% off"},
      {dkPercent, 20, "20% 할인", "20% off"},
      {dkAmount, 1000, "1,000원 할인", "1,000 off"},
      {dkAmount, 5000, "5,000원 할인", "5,000 off"},
  }};
  return presets;
}

// Created without a parent, so no parent widget will delete it.
TfrmDiscountEditDialog* TfrmDiscountEditDialog::CreateNew() { return new TfrmDiscountEditDialog(nullptr); }

TfrmDiscountEditDialog::TfrmDiscountEditDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmDiscountEditDialog");
  FTitleLabel = AddLabel(15, true, TitleTextColor());
  FBaseLabel = AddLabel(11, false, BodyTextColor());
  FBaseLabel->setWordWrap(true);
  FPresetsLabel = AddLabel(12, true, TitleTextColor());
  for (int i = 0; i < 4; ++i) {
    TAppTileButton* b = AddButton(QString(), false);
    b->setObjectName(QString("btnDiscountPreset%1").arg(i));
    b->SetTag(i);
    // The index is captured by value, because the loop variable is gone by the time the button is
    // clicked.
    b->OnClick = [this, i](TAppBaseButton*) { PresetClick(i); };
    FPresetButtons[static_cast<size_t>(i)] = b;
  }
  FTypeLabel = AddLabel(12, true, TitleTextColor());
  for (int k = 0; k < 3; ++k) {
    TAppTileButton* b = AddButton(QString(), false);
    b->setObjectName(QString("btnDiscountKind%1").arg(k));
    b->SetTag(k);
    b->OnClick = [this, k](TAppBaseButton*) { KindClick(k); };
    FKindButtons[static_cast<size_t>(k)] = b;
  }
  FValueLabel = AddLabel(12, true, TitleTextColor());
  auto makeEdit = [this](const char* name, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setFont(MakeUiFont(12, true));
    e->setMaxLength(maxLength);
    return e;
  };
  FValueEdit = makeEdit("edtDiscountValue", 12);
  FReasonLabel = AddLabel(12, true, TitleTextColor());
  FReasonEdit = makeEdit("edtDiscountReason", 80);
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(FValueEdit);
  // The first key replaces the shown value instead of being added to it: with "0" in the field,
  // pressing 5 gives "5".
  FKeypad->SetReplaceOnNextKey(true);
  FCancelButton = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancelButton->setObjectName("btnDiscountCancel");
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  FApplyButton = AddButton(ToQ(UiText("적용", "Apply")), true);
  FApplyButton->setObjectName("btnDiscountApply");
  FApplyButton->OnClick = [this](TAppBaseButton*) { ApplyClick(); };
  // The zero timer puts the focus off until the event loop runs again, because FocusValue does
  // nothing while the field is not visible. With this as its context, the call is dropped if the
  // dialog is destroyed first.
  OnShow = [this](TAppForm*) { QTimer::singleShot(0, this, [this] { FocusValue(); }); };
  // These calls touch the labels, buttons, value field and keypad, so they must stay after the
  // creation of all of them.
  SelectKind(dkNone);
  ApplyTexts();
  LayoutDialog();
}

void TfrmDiscountEditDialog::ApplyTexts() {
  FTitleLabel->setText(ToQ(FTitle.empty() ? UiText("할인 설정", "Discount") : FTitle));
  FBaseLabel->setText(
      ToQ(UiTextFormat("할인 대상 금액: %s", "Discount base amount: %s", {FormatMoney(FBaseAmount)})));
  FPresetsLabel->setText(ToQ(UiText("빠른 선택", "Quick Presets")));
  FTypeLabel->setText(ToQ(UiText("할인 방식", "Discount Type")));
  FReasonLabel->setText(ToQ(UiText("할인 사유", "Discount Reason")));
  // The captions must follow the order of the kind values, since a button's index is passed to
  // SelectKind as the kind.
  FKindButtons[0]->SetCaption(ToQ(UiText("없음", "None")));
  FKindButtons[1]->SetCaption(ToQ(UiText("정액", "Amount")));
  FKindButtons[2]->SetCaption(ToQ(UiText("정률", "Percent")));
  const auto& presets = DiscountPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const TDiscountPreset& p = presets[i];
    if (p.Kind == dkAmount)
      FPresetButtons[i]->SetCaption(ToQ(UiTextFormat("%s 할인", "%s off", {FormatMoney(p.Value)})));
    else
      FPresetButtons[i]->SetCaption(ToQ(UiTextFormat("%d%% 할인", "%d%% off", {p.Value})));
  }
  UpdateValueLabel();
}

void TfrmDiscountEditDialog::UpdateValueLabel() {
  FValueLabel->setText(ToQ(FSelectedKind == dkPercent ? UiText("할인율 (%)", "Discount rate (%)")
                                                       : UiText("할인 금액", "Discount amount")));
}

void TfrmDiscountEditDialog::StyleKindButton(TAppTileButton* button, bool selected) {
  StyleChoiceTile(button, selected, 0xFAFAFA);
}

// The one place that changes FSelectedKind, so the highlighted tile, the value label and the
// enabled state stay in step with it. Kinds out of range are ignored. Choosing none resets the
// value to 0, while a switch between amount and percent keeps the text: 5000 typed as an amount
// stays, and ApplyClick refuses it as a percentage.
void TfrmDiscountEditDialog::SelectKind(int kind) {
  if (kind < dkNone || kind > dkPercent) return;
  FSelectedKind = kind;
  for (int k = 0; k < 3; ++k) StyleKindButton(FKindButtons[static_cast<size_t>(k)], k == kind);
  UpdateValueLabel();
  const bool editable = kind != dkNone;
  FValueEdit->setEnabled(editable);
  FKeypad->SetEnabled(editable);
  if (!editable) FValueEdit->setText("0");
}

void TfrmDiscountEditDialog::FocusValue() {
  // With no discount chosen the field is disabled, so there is nothing to focus.
  if (!FValueEdit->isEnabled() || !FValueEdit->isVisible()) return;
  FValueEdit->setFocus();
  FValueEdit->selectAll();
}

void TfrmDiscountEditDialog::KindClick(int kind) {
  SelectKind(kind);
  FKeypad->SetReplaceOnNextKey(true);
  if (kind == dkAmount || kind == dkPercent) FocusValue();
}

// Fills in the fields but does not close the dialog, so the cashier can still change them before
// Apply. A reason typed earlier is overwritten.
void TfrmDiscountEditDialog::PresetClick(int index) {
  if (index < 0 || index >= static_cast<int>(DiscountPresets().size())) return;
  const TDiscountPreset& p = DiscountPresets()[static_cast<size_t>(index)];
  // The kind is selected before the value is written, so the field is enabled and labelled for
  // what it is about to hold.
  SelectKind(p.Kind);
  if (p.Kind == dkAmount) {
    FValueEdit->setText(ToQ(FormatMoney(p.Value)));
    FReasonEdit->setText(ToQ(UiTextFormat("%s 할인", "%s off", {FormatMoneyWithSuffix(p.Value)})));
  } else {
    FValueEdit->setText(QString::number(p.Value));
    FReasonEdit->setText(ToQ(DialogText(p)));
  }
  FKeypad->SetReplaceOnNextKey(true);
}

// Warns, then selects the refused value and lets the next key replace it. The modal result is not
// set, so the dialog stays open.
void TfrmDiscountEditDialog::RefuseValue(const std::string& ko, const std::string& en) {
  WarnNotice(ko, en);
  FKeypad->SetReplaceOnNextKey(true);
  FocusValue();
}

void TfrmDiscountEditDialog::ApplyClick() {
  // Without a discount the value and reason do not matter, and Execute clears both, so nothing is
  // checked.
  if (FSelectedKind == dkNone) {
    SetModalResult(mrOk);
    return;
  }
  const std::string text = TrimmedText(FValueEdit);
  int64_t value = 0;
  // Amounts go through the money parser, percentages through the plain digit parser, matching how
  // Execute fills and reads the field.
  const bool parsed = FSelectedKind == dkAmount ? TryParseMoney(text, value) : TryParseDigits(text, kValueDigits, value);
  if (!parsed || value < 0) {
    RefuseValue("할인 값을 0 이상의 숫자로 입력해 주세요.",
                "Enter the discount value as a number greater than or equal to 0.");
    return;
  }
  // Both ends are allowed: 0 and 100 pass, 101 is refused. Amounts have no such limit.
  if (FSelectedKind == dkPercent && value > 100) {
    RefuseValue("정률 할인은 0~100 사이로 입력해 주세요.", "Enter a percentage discount between 0 and 100.");
    return;
  }
  SetModalResult(mrOk);
}

void TfrmDiscountEditDialog::LayoutDialog() {
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  // The keypad starts at 320 and leaves 24 free on its right, which makes the 344.
  const int w = KeypadNumericWidth(metrics) + 344;
  FTitleLabel->setGeometry(24, 28, w - 48, 32);
  FBaseLabel->setGeometry(24, 68, 280, 36);
  FPresetsLabel->setGeometry(24, 108, 280, 20);
  // Two columns 145 apart and two rows 50 apart: preset 3 lands at x 169, y 182, and its right
  // edge at 304 lines up with the fields below.
  for (int i = 0; i < 4; ++i)
    FPresetButtons[static_cast<size_t>(i)]->setGeometry(24 + 145 * (i % 2), 132 + 50 * (i / 2), 135, 40);
  FTypeLabel->setGeometry(24, 236, 280, 20);
  for (int k = 0; k < 3; ++k) FKindButtons[static_cast<size_t>(k)]->setGeometry(24 + 96 * k, 260, 86, 40);
  FValueLabel->setGeometry(24, 312, 280, 20);
  FValueEdit->setGeometry(24, 336, 280, 36);
  FReasonLabel->setGeometry(24, 382, 280, 20);
  FReasonEdit->setGeometry(24, 406, 280, 36);
  FKeypad->LayoutNumeric(320, 108, metrics);
  // The buttons go below whichever column is longer: the reason field ends at 442, and the keypad
  // starts at 108. A keypad 400 high puts them at 524 and makes the client area 592 high.
  const int top = std::max(454, 108 + KeypadNumericHeight(metrics) + 16);
  // The 58 is the two side margins of 24 and a gap of 10 between the buttons.
  const int half = (w - 58) / 2;
  FCancelButton->setGeometry(24, top, half, 48);
  FApplyButton->setGeometry(half + 34, top, half, 48);
  SetClientSize(w, top + 68);
}

// The kind, value and reason go in as the starting values and come out as the result. On cancel it
// returns false and leaves all three untouched.
bool TfrmDiscountEditDialog::Execute(const std::string& title, int64_t baseAmount, TDiscountKind& kind,
                                     int64_t& value, std::string& reason) {
  FBaseAmount = baseAmount;
  FTitle = title;
  ApplyTexts();
  // A kind other than amount or percent opens as no discount. This comes before the value is
  // written, because FSelectedKind decides its format and choosing none would overwrite it with 0.
  SelectKind(kind == dkAmount || kind == dkPercent ? kind : dkNone);
  if (value < 1)
    FValueEdit->setText("0");
  else
    FValueEdit->setText(ToQ(FSelectedKind == dkAmount ? PlainMoneyText(value) : std::to_string(value)));
  FReasonEdit->setText(ToQ(reason));
  FKeypad->SetReplaceOnNextKey(true);
  UpdateValueLabel();
  LayoutDialog();
  if (ShowCardModal() != mrOk) return false;
  kind = static_cast<TDiscountKind>(FSelectedKind);
  const std::string text = TrimmedText(FValueEdit);
  if (kind == dkAmount) {
    int64_t amount = 0;
    // ApplyClick has already accepted this text, so the 0 is only a fallback.
    value = TryParseMoney(text, amount) ? amount : 0;
    reason = TrimmedText(FReasonEdit);
  } else if (kind == dkPercent) {
    int64_t percent = 0;
    value = TryParseDigits(text, kValueDigits, percent) ? percent : 0;
    reason = TrimmedText(FReasonEdit);
  } else {
    // No discount comes back with value 0 and no reason, even if a reason is still in the field.
    value = 0;
    reason.clear();
  }
  return true;
}

}  // namespace varnel
