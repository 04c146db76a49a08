/*
 * Builds a payment popup options record from its default member values.
 */
#include "sales/payment/PaymentPopupTypes.h"

namespace varnel {

TPaymentPopupOptions DefaultPaymentPopupOptions() { return TPaymentPopupOptions{}; }

}  // namespace varnel
