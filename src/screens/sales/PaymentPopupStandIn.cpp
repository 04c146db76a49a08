// STAND-IN for the payment popup; see the header.
#include "screens/sales/PaymentPopupStandIn.h"

#include "core/AppClock.h"
#include "core/MessageBoxCompat.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"

namespace varnel {

// Asks one yes/no question and takes Yes as the full total paid in cash. The outputs are cleared
// first, so any other answer returns false with an empty method and no entries.
bool TCashOnlyPaymentPopup::Execute(QWidget*, int64_t total, std::string& method,
                                    std::vector<TOrderPaymentEntry>& payments, const TDutchPayContext& dutchPay,
                                    const TPaymentPopupOptions&, const TPaymentPopupCallbacks& callbacks) {
  method.clear();
  payments.clear();
  if (callbacks.OnReceiptModeChanged) callbacks.OnReceiptModeChanged(true);
  std::string text = UiTextFormat("%s을(를) 현금으로 받았습니까?", "Was %s received in cash?", {FormatMoneyWithSuffix(total)});
  if (dutchPay.Active && !dutchPay.Label.empty()) text = dutchPay.Label + "\r\n" + text;
  if (AppMessageDlg(text, mtConfirmation, mbYesNo, 0) != mrYes) return false;
  method = "cash";
  // A zero total still returns true with the method "cash" but adds no entry, so a true result
  // does not guarantee one.
  if (total > 0) {
    TOrderPaymentEntry entry;
    entry.PaymentMethod = "cash";
    entry.Amount = total;
    entry.PaidAt = NowLocal();
    payments.push_back(entry);
  }
  return true;
}

}  // namespace varnel
