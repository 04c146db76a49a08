/*
 * Connects the sales screen's payment interface to the payment window: Execute hands every
 * argument on unchanged and returns the window's result, keeping no state between calls.
 */
#include "screens/sales/PaymentPopupWindow.h"

#include "screens/payment/untPaymentPopup.h"

namespace varnel {

bool TWindowPaymentPopup::Execute(QWidget* owner, int64_t total, std::string& method,
                                  std::vector<TOrderPaymentEntry>& payments, const TDutchPayContext& dutchPay,
                                  const TPaymentPopupOptions& options, const TPaymentPopupCallbacks& callbacks) {
  return TfrmPaymentPopup::Execute(owner, total, method, payments, dutchPay, options, callbacks);
}

}  // namespace varnel
