#pragma once
// The cashier's taps on the payment window that tests of the popup and of
// the screens over it share. Header only.
#include <cstddef>

#include "screens/payment/untPaymentPopup.h"
#include "support/UiTestSupport.h"

namespace varnel::test {

// Confirms a card of what the amount shows and takes its answer in, or
// confirms the cash suggestion of the index.
inline void PayInPopup(TfrmPaymentPopup* p, bool card, size_t suggestion = 1) {
  if (card) {
    Tap(p->FCardButton);
    Tap(p->FWorkActionButton);
    p->Model().WaitForCardResponse();
    Pump();
    return;
  }
  Tap(p->FSmartCashButtons[suggestion]);
  Tap(p->FWorkActionButton);
}

}  // namespace varnel::test
