// A coupon sale while the back office accepts the coupon push and holds its
// answer: the cashier taps Pay and gets the receipt and the kitchen ticket
// while the push is still unanswered, the screen's timer keeps running all
// along, and the redemption reaches the back office once it answers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "SalesTestSupport.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/Database.h"
#include "core/NetworkThreadGuard.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/UiDispatcher.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponSyncService.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "screens/payment/untPaymentPopup.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "support/BackOfficeDouble.h"
#include "support/PrinterDoubles.h"
#include "ui/ControlCompat.h"
#include "ui/QtUiDispatcher.h"

namespace varnel::test {
namespace {

// SetUp gives this one value to both the double's store and the saved session, so the two sides
// agree on the token.
constexpr const char* kToken = "tok-CouponSale-7";

// Places the sales screen between two printer doubles and a back-office double, all reached over
// their own local ports or base URL. The services it drives are static and keep state between
// tests, which is why SetUp and TearDown both reset them. Worker steps come back through ui_, so a
// test has to keep pumping events for the push to make progress.
class SalesCouponSyncTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    SetUiDispatcher(&ui_);
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TCouponSyncService::ResetForTests();
    FailoverResetForTests();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
    TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
    // The doubles are fixture members, so they already exist here and can report the port the
    // printer profile needs.
    AddTcpPrinter("p-receipt", "receipt", "receipt_main", receipt_.Port());
    AddTcpPrinter("p-kitchen", "kitchen", "hot", kitchen_.Port());
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kToken);
    TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001");
    // The result is thrown away on purpose: it empties the record, so the check at the end of the
    // test covers the sale and not the setup.
    TakeUiThreadTransfers();
  }
  // The held answer is released first, since a push still waiting for it would keep the sync
  // service running until PumpUntil gives up. Sync and printing then come to rest before the
  // screen closes and the services are reset. The dispatcher is unset while ui_ still exists,
  // because the members are destroyed after TearDown.
  void TearDown() override {
    office_.ReleaseHeld();
    PumpUntil([] { return !TCouponSyncService::IsRunning(); });
    TPrintPoolService::WaitForPendingJobs(10000);
    CloseScreen();
    TCouponSyncService::ResetForTests();
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TServerSessionService::ClearSession();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetUiDispatcher(nullptr);
    SalesScreenTest::TearDown();
  }
  // Writes a coupon that is ready to use: status issued, an expiry far in the future and an amount
  // discount of 1000. The row is inserted before c is returned, and Redemption later searches by
  // the coupon_id of that returned value.
  static TIssuedCoupon StoreCoupon(const std::string& code) {
    TIssuedCoupon c;
    c.definition_id = "def-1";
    c.store_profile_id = TStoreContextService::GetStoreId();
    c.issued_by = "manual";
    c.coupon_code = code;
    c.qr_payload = code;
    c.discount_kind = dkAmount;
    c.discount_amount_minor = 1000;
    c.currency_code = "KRW";
    c.issued_at = "2025-06-01T09:00:00";
    c.expires_at = "2099-01-01T00:00:00";
    c.status = csIssued;
    DbWrite([&] { TCouponRepository().InsertIssued(c); });
    return c;
  }
  // Serves the UI thread (events, timers, the worker's steps) until pred
  // holds; false after a generous deadline.
  static bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // serving any event. Each round handles events for up to about 5 ms; sleeping here instead
    // would stall the test's timer and the worker's steps.
    while (!pred()) {
      if (t.elapsed() > timeoutMs) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  std::string Redemption(const TIssuedCoupon& c) const {
    // Gives "none" while the double does not know the coupon, otherwise "status|order id". A
    // caller can therefore poll for the prefix "redeemed|" without knowing the order id in
    // advance.
    const auto store = office_.Store("store-1");
    auto it = store->Coupons.find(c.coupon_id);
    return it == store->Coupons.end() ? std::string("none") : it->second.Status + "|" + it->second.RedeemedOrderId;
  }

  TQtUiDispatcher ui_;
  TTcpPrinterDouble receipt_, kitchen_;
  TBackOfficeDouble office_;
};

TEST_F(SalesCouponSyncTest, ACouponSalePrintsAtOnceWhileTheBackOfficeHoldsThePushAndTheRedemptionFollows) {
  const TIssuedCoupon coupon = StoreCoupon("SAVE1000");
  // The fault has to be set before payment, because the sale itself starts the push. From then on
  // the request counts in Held() until ReleaseHeld().
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Silent());

  // A timer of the screen's thread, running from before the sale to the end.
  QTimer timer;
  int ticks = 0;
  QElapsedTimer since;
  qint64 longestGapMs = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The first tick has no earlier tick to measure from, so gaps count from the second one on.
    // The longest gap is printed for the reader and not asserted.
    if (ticks > 0) longestGapMs = std::max(longestGapMs, since.elapsed());
    since.restart();
    ++ticks;
  });
  timer.start(10);

  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  // The handler is armed before the tap, because a modal dialog runs its own event loop and the
  // tap returns once the dialog has closed.
  WhenModalShows<TfrmCouponUseDialog>([](TfrmCouponUseDialog* d) {
    d->CodeEdit()->setText(ToQ("SAVE1000"));
    d->ApplyClick();
  });
  Tap(s->btnCoupon);
  Pump();
  ASSERT_TRUE(s->SalesFlow().HasCoupon());
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    Tap(p->FSmartCashButtons[1]);
    Tap(p->FWorkActionButton);
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  EXPECT_TRUE(CartText().empty()) << "a new sale";
  // Read straight after the tap, before any wait for the push: the local coupon row is already
  // redeemed and tied to the new order, whatever the back office does.
  EXPECT_EQ(Shell("SELECT status || '|' || redeemed_order_id FROM issued_coupons;"),
            "redeemed|" + Shell("SELECT order_id FROM orders;"));

  // The push reached the back office and waits there; the paper does not.
  ASSERT_TRUE(PumpUntil([&] { return office_.Held() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return receipt_.JobCount() >= 1 && kitchen_.JobCount() >= 1; }));
  // Checked again after the paper has arrived, which shows the answer was still outstanding while
  // both printers worked.
  EXPECT_EQ(office_.Held(), 1) << "printed while the coupon push is unanswered";
  const std::string paper = PrintedText(receipt_.JobBytes());
  EXPECT_NE(paper.find("Americano"), std::string::npos) << paper;
  EXPECT_NE(PrintedText(kitchen_.JobBytes()).find("Americano"), std::string::npos);
  SaveScreenshot(s, "sales-coupon-sale-back-office-silent");

  // The timer goes on while the answer is held.
  const int before = ticks;
  // Twenty more ticks of a 10 ms timer take roughly 200 ms, during which the push stays
  // unanswered.
  ASSERT_TRUE(PumpUntil([&] { return ticks >= before + 20; }));
  EXPECT_EQ(office_.Held(), 1);
  std::cout << "longest gap between ticks while the push was held: " << longestGapMs << " ms\n";

  // The back office answers: the redemption follows and the row is synced.
  office_.ClearFaults();
  office_.ReleaseHeld();
  ASSERT_TRUE(PumpUntil([&] { return Redemption(coupon).rfind("redeemed|", 0) == 0; }));
  // The double can record the redemption before the local row is updated, so sync_status is read
  // once the service has stopped.
  ASSERT_TRUE(PumpUntil([] { return !TCouponSyncService::IsRunning(); }));
  EXPECT_EQ(Shell("SELECT sync_status FROM issued_coupons;"), "synced");
  EXPECT_TRUE(TakeUiThreadTransfers().empty()) << "nothing was sent from the screen's thread";
  timer.stop();
}

}  // namespace
}  // namespace varnel::test
