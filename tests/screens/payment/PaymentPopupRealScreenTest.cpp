// The payment popup on a real X server without a window manager or a
// compositing manager, captured from the screen after the cashier chose a
// suggestion.
#include <gtest/gtest.h>

#include "PaymentPopupWindowSupport.h"
#include "support/RealScreen.h"

namespace varnel::test {
namespace {

class PaymentPopupRealScreenTest : public PaymentPopupWindowTest {
 protected:
  void SetUp() override {
    PaymentPopupWindowTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
  }
};

TEST_F(PaymentPopupRealScreenTest, PopupShowsItsHalvesAndTheChosenTenderAsDrawn) {
  TfrmPaymentPopup* p = Show(45000);
  p->move(0, 0);
  ASSERT_TRUE(WaitUntilShown(p));
  Tap(p->FSmartCashButtons[1]);
  SettleScreen();
  const QRect area(p->mapToGlobal(QPoint(0, 0)), p->size());
  const QImage shot = SaveScreenCapture("real-payment-popup", area);
  ASSERT_FALSE(shot.isNull());
  auto at = [&](QWidget* w, QPoint local) { return w->mapToGlobal(local) - area.topLeft(); };
  // The Cash button is the chosen tender: filled blue.
  const QPoint cash = at(p->FCashButton, QPoint(6, p->FCashButton->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(cash), QColor(0x3B, 0x82, 0xF6), 8)) << ColorText(shot.pixelColor(cash));
  // The Card button is outlined: white inside.
  const QPoint card = at(p->FCardButton, QPoint(6, p->FCardButton->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(card), Qt::white, 8)) << ColorText(shot.pixelColor(card));
  // The summary band is #FAFAFA, and the typed amount shows in dark text.
  const QPoint band = at(p->FSummaryPanel, QPoint(2, 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(band), QColor(0xFA, 0xFA, 0xFA), 4)) << ColorText(shot.pixelColor(band));
  const QRect amount(at(p->FInputAmountLabel, QPoint(0, 0)), p->FInputAmountLabel->size());
  int dark = 0;
  for (int y = amount.top(); y <= amount.bottom(); ++y)
    for (int x = amount.left(); x <= amount.right(); ++x) dark += Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 30);
  EXPECT_EQ(p->Model().EnteredAmount(), 50000);
}

}  // namespace
}  // namespace varnel::test
