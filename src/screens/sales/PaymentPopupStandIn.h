#pragma once
// STAND-IN until the payment popup's window lands: the sales screen starts
// with TCashOnlyPaymentPopup, which only asks whether the amount was taken
// in cash. Delete this file once the real popup is wired in.
#include "screens/sales/PaymentPopupSeam.h"

namespace varnel {

class TCashOnlyPaymentPopup : public IPaymentPopup {
 public:
  bool Execute(QWidget* owner, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
               const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
               const TPaymentPopupCallbacks& callbacks) override;
};

}  // namespace varnel
