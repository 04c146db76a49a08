#pragma once
// The payment popup as the sales screen holds it: a seam, so the screen
// builds and tests apart from the popup's window (tests give it a scripted
// popup).
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "sales/payment/PaymentPopupTypes.h"
#include "tables/DutchPayService.h"

namespace varnel {

class IPaymentPopup {
 public:
  virtual ~IPaymentPopup() = default;
  // Modal; true only when the cashier confirmed the completion page, with
  // the summary method and the entries taken. Both are cleared first.
  virtual bool Execute(QWidget* owner, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
                       const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
                       const TPaymentPopupCallbacks& callbacks) = 0;
};

}  // namespace varnel
