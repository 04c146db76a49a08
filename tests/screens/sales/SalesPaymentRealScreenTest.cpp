// The sales screen with the payment popup open over it, on a real X server
// without a window manager or a compositing manager, captured from the
// screen itself: the popup sits centred over the screen, the screen shows
// around it, then the paid sale leaves an empty cart.
#include <gtest/gtest.h>

#include "SalesTestSupport.h"
#include "printing/OrderPrintSettingsService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/payment/untPaymentPopup.h"
#include "support/RealScreen.h"

namespace varnel::test {
namespace {

class SalesPaymentRealScreenTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
  }
};

TEST_F(SalesPaymentRealScreenTest, PopupOpensCentredOverTheScreenAndTheSaleEndsInANewOne) {
  screen_ = std::make_unique<TfrmSalesMain>(nullptr);
  screen_->setGeometry(0, 0, 1024, 768);
  screen_->show();
  ASSERT_TRUE(WaitUntilShown(screen_.get()));
  TfrmSalesMain* s = screen_.get();
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  Tap(Card("Espresso"));
  SettleScreen();
  QRect popupArea;
  QImage shot;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    ASSERT_TRUE(WaitUntilShown(p));
    Tap(p->FSmartCashButtons[1]);
    SettleScreen();
    popupArea = QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    shot = SaveScreenCapture("real-sales-payment-popup", QRect(0, 0, 1024, 768));
    Tap(p->FWorkActionButton);
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  ASSERT_FALSE(shot.isNull());
  // 900 x 650 less nothing: the screen is wide enough; centred on it.
  EXPECT_EQ(popupArea.width(), 900);
  EXPECT_NEAR(popupArea.center().x(), 512, 8);
  EXPECT_NEAR(popupArea.center().y(), 384, 40);
  // The popup's white work area inside, the screen's own colours outside, no desktop anywhere.
  const QPoint inside(popupArea.left() + 700, popupArea.top() + 560);
  EXPECT_TRUE(ColorNear(shot.pixelColor(inside), Qt::white, 6)) << ColorText(shot.pixelColor(inside));
  int desktop = 0;
  for (int y = 0; y < 768; y += 8)
    for (int x = 0; x < 1024; x += 8) desktop += ColorNear(shot.pixelColor(x, y), kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  SettleScreen();
  EXPECT_TRUE(CartText().empty());
  SaveScreenCapture("real-sales-after-payment", QRect(0, 0, 1024, 768));
}

// A cart discounted to nothing: the popup opens on its completion page and
// confirming it stores the sale and starts a new one.
TEST_F(SalesPaymentRealScreenTest, AFullyDiscountedSaleCompletesThroughThePopup) {
  screen_ = std::make_unique<TfrmSalesMain>(nullptr);
  screen_->setGeometry(0, 0, 1024, 768);
  screen_->show();
  ASSERT_TRUE(WaitUntilShown(screen_.get()));
  TfrmSalesMain* s = screen_.get();
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  WhenModalShows<TfrmDiscountEditDialog>([](TfrmDiscountEditDialog* d) {
    d->KindClick(dkPercent);
    d->ValueEdit()->setText("100");
    d->ApplyClick();
  });
  Tap(s->btnDiscount);
  SettleScreen();
  TCartTotals totals;
  s->SalesFlow().GetCartTotals(totals);
  ASSERT_EQ(totals.Total, 0);
  QImage shot;
  bool completed = false;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    ASSERT_TRUE(WaitUntilShown(p));
    SettleScreen();
    completed = p->Model().Completed();
    shot = SaveScreenCapture("real-sales-zero-amount-complete", QRect(0, 0, 1024, 768));
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(completed);
  SettleScreen();
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(boxes_->Shown.empty());
  EXPECT_EQ(Shell("SELECT order_status || '|' || total_amount FROM orders;"), "CONFIRMED|0");
  SaveScreenCapture("real-sales-after-zero-amount-sale", QRect(0, 0, 1024, 768));
}

}  // namespace
}  // namespace varnel::test
