// The payment popup's typed amount and keypad, cash suggestions, choice of
// tender, and the cash tenders: store-currency cash with change, foreign
// cash converted at its stored rate, and custom tenders.
#include <algorithm>

#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "sales/payment/PaymentPopupModel.h"

namespace varnel {

namespace {

// Caps on the length of the text, not on its value. The decimal cap counts every character, with
// the whole digits and the point included.
constexpr size_t kMaxWholeChars = 12;
constexpr size_t kMaxDecimalChars = 14;
// Rounding steps for the cash suggestions, applied directly to a remaining amount in minor units.
const int64_t kSuggestionUnits[] = {1000, 5000, 10000, 50000};

// Digits only, at most 18 of them; false for anything else.
bool ReadWholeNumber(const std::string& digits, int64_t& value) { return TryParseDigits(digits, 18, value); }

}  // namespace

// ---- the typed amount ----

int TPaymentPopupModel::ActiveMinorUnit() const {
  // FForeignIndex is -1 while the store currency is in use. The result is used as the number of
  // decimal places, so 0 or less means the keypad offers no decimal point.
  if (FForeignIndex >= 0 && FForeignIndex < static_cast<int>(FForeignCurrencies.size()))
    return FForeignCurrencies[static_cast<size_t>(FForeignIndex)].MinorUnit;
  return GetStoreCurrencyMinorUnit();
}

// Writes the amount as plain minor-unit digits without a point, the form TypedValue reads back
// unchanged. FReplaceInput marks the text as a proposal: the next digit or point starts afresh and
// a backspace removes it whole. An amount of 0 or less leaves the field empty.
void TPaymentPopupModel::SetInputAmount(int64_t amount) {
  if (amount > 0) {
    // An amount due beyond what one typed amount may hold is taken in parts.
    FInputText = std::to_string(std::min(amount, kMaxTypedAmount));
    FReplaceInput = true;
  } else {
    FInputText.clear();
    FReplaceInput = false;
  }
}

// The text's amount in the active currency's minor units, limit not applied.
static bool TypedValue(const std::string& text, bool foreign, int minorUnit, int64_t& value) {
  // Empty text counts as a valid 0, so false means only that the text could not be read.
  value = 0;
  if (text.empty()) return true;
  const size_t dot = text.find('.');
  // Without a point the digits are already minor units: with two decimal places, "12" is 12 minor
  // units, while "12.5" in a foreign currency becomes 1250.
  if (dot == std::string::npos) return ReadWholeNumber(text, value);
  if (foreign) {
    std::string fraction = text.substr(dot + 1);
    const size_t places = static_cast<size_t>(std::max(minorUnit, 0));
    // The resize pads a short fraction and cuts a long one, so joining both parts gives minor
    // units. With two places "12.5" has fraction "5", padded to "50", and the joined "1250" reads
    // as 1250.
    fraction.resize(places, '0');
    std::string whole = text.substr(0, dot) + fraction;
    // Reached when nothing stands before the point and the currency has no decimal places.
    if (whole.empty()) whole = "0";
    return ReadWholeNumber(whole, value);
  }
  return TryParseMoney(text, value);
}

// Unreadable or out-of-range text gives 0, which the confirm methods treat as nothing entered, so
// they take no payment for it.
int64_t TPaymentPopupModel::EnteredAmount() const {
  int64_t value = 0;
  if (!TypedValue(FInputText, FForeignIndex >= 0, ActiveMinorUnit(), value)) return 0;
  if (value < 0 || value > kMaxTypedAmount) return 0;
  return value;
}

// Text that cannot be read gives false, just like text within the limit. Only a readable value
// above the limit gives true.
bool TPaymentPopupModel::RaiseToTypedLimit(const std::string& text) const {
  int64_t value = 0;
  return TypedValue(text, FForeignIndex >= 0, ActiveMinorUnit(), value) && value > kMaxTypedAmount;
}

void TPaymentPopupModel::ClearInput() {
  FInputText.clear();
  FReplaceInput = false;
}

void TPaymentPopupModel::InputBackspace() {
  // A proposed amount goes as a whole; text the cashier typed loses one character, which may be
  // the point.
  if (FReplaceInput) {
    ClearInput();
    return;
  }
  if (!FInputText.empty()) FInputText.pop_back();
}

void TPaymentPopupModel::InputDecimalPoint() {
  // Ignored in a currency without decimals and when a point is already there, so the text holds at
  // most one point. This test also comes before the proposal is cleared, so a refused key leaves
  // the proposal standing.
  if (ActiveMinorUnit() <= 0 || FInputText.find('.') != std::string::npos) return;
  if (FReplaceInput) {
    FInputText.clear();
    FReplaceInput = false;
  }
  // A point pressed first gives "0.", so the text never starts with the point.
  if (FInputText.empty()) FInputText = "0";
  FInputText += ".";
}

// Appends one digit if the result still fits the length, the decimal places and the amount limit;
// otherwise the key does nothing. A proposed amount is dropped first, even when the digit is then
// refused.
void TPaymentPopupModel::InputDigit(const std::string& digit) {
  if (FReplaceInput) {
    FInputText.clear();
    FReplaceInput = false;
  }
  const size_t dot = FInputText.find('.');
  const int minor = ActiveMinorUnit();
  if (dot == std::string::npos) {
    // The amount limit already stops a number of more than ten significant digits, so this cap
    // matters only for text with leading zeros.
    if (FInputText.size() >= kMaxWholeChars) return;
    // Without decimals a leading zero would add nothing. With decimals it is kept, since it may
    // begin a text such as "0.5".
    if (minor <= 0 && FInputText.empty() && digit == "0") return;
  } else {
    // With two places, "12.34" has size 5 and its point at 2, so 5 - 2 - 1 = 2 digits follow the
    // point and another is refused.
    if (static_cast<int>(FInputText.size() - dot - 1) >= minor) return;
    if (FInputText.size() >= kMaxDecimalChars) return;
  }
  // A typed amount above the limit is refused at the key that would make it.
  if (RaiseToTypedLimit(FInputText + digit)) return;
  // For example, "214748364" takes a 7 and reaches the limit exactly, but refuses an 8.
  FInputText += digit;
}

// Tags 0 to 8 are the digits 1 to 9, tag 10 is zero and tag 11 is backspace. Tag 9 clears the text
// or types a point, depending on whether the active currency has decimals.
void TPaymentPopupModel::KeypadPress(int tag) {
  if (tag < 0 || tag >= kKeyCount) return;
  if (tag == 9) {
    if (ActiveMinorUnit() <= 0)
      ClearInput();
    else
      InputDecimalPoint();
  } else if (tag == 11) {
    InputBackspace();
  } else {
    InputDigit(tag == 10 ? "0" : std::to_string(tag + 1));
  }
  Changed();
}

// Must use the same test as tag 9 in KeypadPress, or the key would show one action and do another.
std::string TPaymentPopupModel::ClearKeyCaption() const { return ActiveMinorUnit() <= 0 ? "C" : "."; }

std::string TPaymentPopupModel::FormatForeignAmount(const TForeignTenderCurrency& currency, int64_t amount) const {
  return currency.CurrencyCode + " " + FormatMinorUnits(currency.MinorUnit, currency.MinorUnit, amount);
}

// Shows the parsed amount rather than the raw keys, so unreadable text appears as zero.
std::string TPaymentPopupModel::InputAmountText() const {
  if (FForeignIndex >= 0) {
    const auto& c = FForeignCurrencies[static_cast<size_t>(FForeignIndex)];
    return FormatMinorUnits(c.MinorUnit, c.MinorUnit, EnteredAmount());
  }
  return FormatMoney(EnteredAmount());
}

std::string TPaymentPopupModel::RateLineText() const {
  if (FForeignIndex < 0) return std::string();
  const auto& c = FForeignCurrencies[static_cast<size_t>(FForeignIndex)];
  int64_t converted = 0;
  const int64_t entered = EnteredAmount();
  if (entered > 0) {
    try {
      converted = TForeignTenderService::ConvertToStoreAmount(c, entered);
    } catch (const std::exception&) {
      converted = 0;
    }
  }
  return FormatSafe("= %s \xC2\xB7 1 %s = %s [T.C.]",
                    {FormatMoneyWithSuffix(converted), c.CurrencyCode,
                     TForeignTenderService::FormatRate(c.RateNum, c.RateDen)});
}

std::string TPaymentPopupModel::CurrencyLabelText() const {
  if (FForeignIndex >= 0) return FForeignCurrencies[static_cast<size_t>(FForeignIndex)].CurrencyCode;
  const std::string code = GetStoreCurrencyCode();
  if (SameTextAscii(code, "KRW")) return UiText("원", "KRW");
  return TrimText(CurrencySuffixText(code));
}

// ---- cash suggestions ----

std::vector<int64_t> TPaymentPopupModel::BuildSmartCashAmounts() const {
  // Offers the exact amount and the amount rounded up to each unit, without duplicates. For 12300
  // that gives 12300, 13000, 15000, 20000 and 50000; for 50000 every rounding gives the same value
  // and one suggestion is left. There are none in a foreign currency, since the steps apply to
  // store-currency amounts.
  std::vector<int64_t> amounts;
  const int64_t r = FForeignIndex >= 0 ? 0 : RemainingAmount();
  if (r <= 0) return amounts;
  amounts.push_back(r);
  for (int64_t unit : kSuggestionUnits) {
    // Integer division rounds up: for 12300 and 5000, (12300 + 4999) / 5000 is 3, giving 15000. An
    // exact multiple stays as it is.
    const int64_t up = ((r + unit - 1) / unit) * unit;
    if (std::find(amounts.begin(), amounts.end(), up) == amounts.end()) amounts.push_back(up);
  }
  std::sort(amounts.begin(), amounts.end());
  return amounts;
}

void TPaymentPopupModel::UpdateSmartCashButtons() {
  const std::vector<int64_t> amounts = BuildSmartCashAmounts();
  // Unused buttons get 0, which SmartCashPress ignores.
  for (size_t i = 0; i < FSuggestionTags.size(); ++i) FSuggestionTags[i] = i < amounts.size() ? amounts[i] : 0;
}

void TPaymentPopupModel::SmartCashPress(int index) {
  if (index < 0 || index >= kSuggestionCount) return;
  if (TenderActionsBlocked() || FMethod != TPopupTender::Cash) return;
  const int64_t amount = FSuggestionTags[static_cast<size_t>(index)];
  if (amount <= 0) return;
  // Only fills in the typed amount; the payment is taken when the cashier confirms.
  FInputText = std::to_string(std::min(amount, kMaxTypedAmount));
  FReplaceInput = true;
  Changed();
}

// ---- choosing the tender ----

void TPaymentPopupModel::CashClick() {
  if (TenderActionsBlocked()) return;
  FCustomMethodId.clear();
  SelectPaymentMethod(TPopupTender::Cash);
  UpdateMethodPage();
  Changed();
}

void TPaymentPopupModel::CardClick() {
  if (TenderActionsBlocked()) return;
  FCustomMethodId.clear();
  SelectPaymentMethod(TPopupTender::Card);
  UpdateMethodPage();
  Changed();
}

void TPaymentPopupModel::PointsClick() {
  if (TenderActionsBlocked() || !HasPointBalance()) return;
  FCustomMethodId.clear();
  SelectPaymentMethod(TPopupTender::Points);
  Changed();
}

void TPaymentPopupModel::CustomTenderClick(int tag) {
  if (TenderActionsBlocked()) return;
  if (tag < 0 || tag >= static_cast<int>(FCustomTenders.size())) return;
  // The id is set before the tender is selected, because UpdateMethodPage reads it to show the
  // right QR.
  FCustomMethodId = FCustomTenders[static_cast<size_t>(tag)].Id;
  if (FMethod != TPopupTender::Custom) {
    SelectPaymentMethod(TPopupTender::Custom);
  } else {
    // SelectPaymentMethod returns early when the tender kind is unchanged, so moving from one
    // custom tender to another refreshes the amount and the QR here.
    SetInputAmount(RemainingAmount());
    UpdateMethodPage();
  }
  Changed();
}

void TPaymentPopupModel::SelectPaymentMethod(TPopupTender tender) {
  // Choosing the tender already in use changes nothing, so a foreign currency picked under cash
  // stays selected when cash is tapped again.
  if (TenderActionsBlocked() || tender == FMethod) return;
  FMethod = tender;
  // Reset before the amount is set, because the amounts below are in the store currency and would
  // otherwise be read in the foreign one.
  FForeignIndex = -1;
  if (tender == TPopupTender::Points)
    SetInputAmount(std::min(AvailablePoints(), RemainingAmount()));
  else
    SetInputAmount(RemainingAmount());
  UpdateMethodPage();
  UpdateSmartCashButtons();
}

void TPaymentPopupModel::UpdateMethodPage() {
  if (!FHost || FDestroying) return;
  // The customer sees the tender's payment QR while a custom tender is chosen.
  if (FMethod == TPopupTender::Custom && !FCustomMethodId.empty() && !FCompleted)
    FHost->ShowPaymentQr(FCustomMethodId, CustomTenderTitle(FCustomMethodId), RemainingAmount());
  else
    FHost->HidePaymentQr();
}

// ---- Confirm ----

void TPaymentPopupModel::ActionButtonClick() {
  // TenderActionsBlocked cannot be used here: it is also true once the due amount is covered, and
  // that would block the retry below.
  if (FCompleted || FAwaitingCardResponse || FCardLocked || FStoring) return;
  // The tenders already cover what is due: the store that was refused is tried again.
  if (CoversDue()) {
    TryCompletePayment();
    Changed();
    return;
  }
  switch (FMethod) {
    case TPopupTender::Cash: ConfirmCash(); break;
    case TPopupTender::Custom: ConfirmCustomTender(); break;
    case TPopupTender::Card: ConfirmCard(); break;
    case TPopupTender::Points: ConfirmPoints(); break;
  }
  Changed();
}

void TPaymentPopupModel::ConfirmCash() {
  if (FForeignIndex >= 0) {
    ConfirmForeignCash();
    return;
  }
  const int64_t remaining = RemainingAmount();
  const int64_t entered = EnteredAmount();
  if (remaining <= 0 || entered <= 0) return;
  // Comparing with the room left, rather than adding first, keeps the sum from overflowing and
  // FCashTendered within its ceiling.
  if (entered > kMaxCashTendered - FCashTendered) {
    AppShowMessage(UiText("환산한 금액이 너무 큽니다. 환율과 받은 금액을 확인하세요.",
                          "The converted amount is too large. Check the rate and the amount received."));
    return;
  }
  // The running total takes all the cash handed over, while the payment entry is capped at what is
  // due. With 12300 due and 20000 entered, FCashTendered grows by 20000 and the entry is 12300.
  FCashTendered += entered;
  AddPayment("cash", std::min(entered, remaining));
  AfterPayment();
}

void TPaymentPopupModel::ConfirmForeignCash() {
  const int64_t remaining = RemainingAmount();
  const int64_t entered = EnteredAmount();
  if (remaining <= 0 || entered <= 0) return;
  const TForeignTenderCurrency currency = FForeignCurrencies[static_cast<size_t>(FForeignIndex)];
  int64_t converted = 0;
  try {
    converted = TForeignTenderService::ConvertToStoreAmount(currency, entered);
  } catch (const std::exception& e) {
    AppShowMessage(LoggedUserErrorText("PaymentPopup.ConvertForeignCash", e));
    return;
  }
  // A small foreign amount can convert to zero; it is refused so that no empty payment is
  // recorded.
  if (converted <= 0) {
    AppShowMessage(UiTextFormat("%s은(는) 환산하면 매장 통화의 최소 단위보다 작습니다. 더 큰 금액을 입력하세요.",
                                "%s converts to less than the smallest unit of the store currency. Enter a larger "
                                "amount.",
                                {FormatForeignAmount(currency, entered)}));
    return;
  }
  if (converted > kMaxCashTendered - FCashTendered) {
    AppShowMessage(UiText("환산한 금액이 너무 큽니다. 환율과 받은 금액을 확인하세요.",
                          "The converted amount is too large. Check the rate and the amount received."));
    return;
  }
  FCashTendered += converted;
  AddPayment("cash", std::min(converted, remaining));
  // Relies on AddPayment having just appended this entry. The tender fields must be filled before
  // AfterPayment, which may complete and store the sale.
  TOrderPaymentEntry& entry = FPayments.back();
  entry.TenderCurrency = currency.CurrencyCode;
  entry.TenderMinorUnit = currency.MinorUnit;
  // Keeps the full foreign amount handed over, in that currency's minor units, even where the
  // entry's store amount was capped at the remainder.
  entry.TenderAmount = entered;
  entry.TenderRateNum = currency.RateNum;
  entry.TenderRateDen = currency.RateDen;
  // The next payment is in the store currency again.
  FForeignIndex = -1;
  // Runs after the currency is reset, because it also sets the next typed amount.
  AfterPayment();
}

void TPaymentPopupModel::ConfirmCustomTender() {
  if (IsBlank(FCustomMethodId)) return;
  const int64_t remaining = RemainingAmount();
  const int64_t entered = EnteredAmount();
  if (remaining <= 0 || entered <= 0) return;
  // A custom tender never gives change.
  AddPayment(CustomPaymentMethodCode(FCustomMethodId), std::min(entered, remaining));
  AfterPayment();
  // Refreshes the QR with the new remainder, or hides it once the popup has completed.
  UpdateMethodPage();
}

// ---- foreign currencies ----

std::vector<TPopupCurrencyChip> TPaymentPopupModel::CurrencyChips() const {
  std::vector<TPopupCurrencyChip> chips;
  // With no foreign currency there is nothing to choose, so even the store currency gets no chip.
  if (FForeignCurrencies.empty()) return chips;
  chips.push_back({GetStoreCurrencyCode(), -1, FForeignIndex < 0});
  for (size_t i = 0; i < FForeignCurrencies.size(); ++i)
    chips.push_back({FForeignCurrencies[i].CurrencyCode, static_cast<int>(i), FForeignIndex == static_cast<int>(i)});
  return chips;
}

void TPaymentPopupModel::CurrencyChipClick(int tag) {
  SelectForeignCurrency(tag);
  Changed();
}

void TPaymentPopupModel::SelectForeignCurrency(int index) {
  if (TenderActionsBlocked() || FMethod != TPopupTender::Cash) return;
  // The store chip's tag of -1, like any other index outside the list, selects the store currency.
  if (index < 0 || index >= static_cast<int>(FForeignCurrencies.size())) index = -1;
  if (index == FForeignIndex) return;
  FForeignIndex = index;
  // The remainder is in store currency and cannot be proposed as a foreign amount, so foreign
  // entry starts empty.
  if (index >= 0)
    ClearInput();
  else
    SetInputAmount(RemainingAmount());
  UpdateSmartCashButtons();
}

void TPaymentPopupModel::AddUsdRateClick() {
  if (TenderActionsBlocked() || !FHost) return;
  const std::string storeCode = GetStoreCurrencyCode();
  std::string text;
  TForeignTenderService::DefaultRateText(storeCode, "USD", text);
  if (text.empty()) text = "19.50";
  const std::string prompt =
      UiTextFormat("1 %s 당 %s 환율을 입력하세요:", "Enter the %s rate (%s per 1 unit):", {"USD", storeCode});
  if (!FHost->QueryText(UiText("환율 변경", "Update Exchange Rate"), prompt, text)) return;
  try {
    TForeignTenderService::SaveCurrencyRate("USD", text);
    LoadForeignCurrencies();
    if (!FForeignCurrencies.empty()) SelectForeignCurrency(0);
  } catch (const std::exception& e) {
    AppShowMessage(LoggedUserErrorText("PaymentPopup.SaveCurrencyRate", e));
  }
  Changed();
}

void TPaymentPopupModel::ExchangeRateLabelClick() {
  if (TenderActionsBlocked() || !FHost || FForeignIndex < 0) return;
  // A copy, because the list is loaded again below and the code is still needed to find the
  // currency afterwards.
  const TForeignTenderCurrency currency = FForeignCurrencies[static_cast<size_t>(FForeignIndex)];
  const std::string storeCode = GetStoreCurrencyCode();
  std::string text = TForeignTenderService::FormatRate(currency.RateNum, currency.RateDen);
  const std::string prompt = UiTextFormat("1 %s 당 %s 환율을 입력하세요:", "Enter the %s rate (%s per 1 unit):",
                                          {currency.CurrencyCode, storeCode});
  if (!FHost->QueryText(UiText("환율 변경", "Update Exchange Rate"), prompt, text)) return;
  try {
    TForeignTenderService::SaveCurrencyRate(currency.CurrencyCode, text);
    LoadForeignCurrencies();
    // The list is read again; the same currency stays selected where it still is.
    int index = -1;
    for (size_t i = 0; i < FForeignCurrencies.size(); ++i)
      if (SameTextAscii(FForeignCurrencies[i].CurrencyCode, currency.CurrencyCode)) index = static_cast<int>(i);
    // Set directly rather than through SelectForeignCurrency, so the foreign amount already typed
    // is kept and converted at the new rate.
    FForeignIndex = index;
    // If the currency is gone, the typed text no longer has its currency and is replaced by the
    // store-currency remainder.
    if (index < 0) SetInputAmount(RemainingAmount());
  } catch (const std::exception& e) {
    AppShowMessage(LoggedUserErrorText("PaymentPopup.SaveCurrencyRate", e));
  }
  Changed();
}

}  // namespace varnel
