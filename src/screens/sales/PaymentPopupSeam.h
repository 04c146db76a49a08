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
  // Modal. The moment the tenders cover what is due it calls the store
  // callback, and shows its completion page only for a stored sale. True
  // for a stored sale (whether its page closed by Confirm or by the close
  // button), with the summary method and the entries taken. Both are
  // cleared first.
  virtual bool Execute(QWidget* owner, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
                       const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
                       const TPaymentPopupCallbacks& callbacks) = 0;
};

}  // namespace varnel
