#pragma once
// The payment popup the sales screen uses unless a test gives it another:
// the modal window TfrmPaymentPopup.
#include "screens/sales/PaymentPopupSeam.h"

namespace varnel {

class TWindowPaymentPopup : public IPaymentPopup {
 public:
  bool Execute(QWidget* owner, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
               const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
               const TPaymentPopupCallbacks& callbacks) override;
};

}  // namespace varnel
