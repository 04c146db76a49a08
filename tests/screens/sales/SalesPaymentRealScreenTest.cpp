// The sales screen with the payment popup open over it, on a real X server
// without a window manager or a compositing manager, captured from the
// screen itself: the popup sits centred over the screen, the screen shows
// around it, then the paid sale leaves an empty cart. A sale whose
// completion page shows is already stored with its kitchen ticket sent,
// whether the page is then closed with its close button or the terminal is
// stopped while it shows and started again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SalesRealScreenTestSupport.h"
#include "core/StrUtils.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/payment/untPaymentPopup.h"
#include "support/ChildProcess.h"
#include "support/PrinterDoubles.h"
#include "support/RealScreen.h"

namespace varnel::test {
namespace {

constexpr const char* kSaleRows =
    "SELECT o.payment_status || '|' || o.total_amount || '|' || p.payment_method || '|' || p.amount FROM orders o "
    "JOIN order_payments p ON p.order_id = o.order_id;";

class SalesPaymentRealScreenTest : public SalesRealScreenTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SalesRealScreenTest::SetUp());
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
    TPrintPoolService::ResetForTests();
  }
  void TearDown() override {
    TPrintPoolService::WaitForPendingJobs(10000);
    CloseScreen();
    TPrintPoolService::ResetForTests();
    SalesRealScreenTest::TearDown();
  }
  // The kitchen printer on the TCP double, kitchen tickets on.
  static void UseKitchenPrinter(const TTcpPrinterDouble& kitchen) {
    AddTcpPrinter("p-kitchen", "kitchen", "hot", kitchen.Port());
    TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
  }
};

// The cashier takes the cash, sees the completion page and closes it with
// its close button instead of Confirm: the sale was stored before the page
// showed and its kitchen ticket reached the kitchen printer while it
// showed; the close ends the sale as Confirm would, with a new one.
TEST_F(SalesPaymentRealScreenTest, ACashSaleClosedOnItsCompletionPageIsStoredWithItsTicketSent) {
  TTcpPrinterDouble kitchen;
  UseKitchenPrinter(kitchen);
  ASSERT_TRUE(ShowScreen());
  TfrmSalesMain* s = screen_.get();
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  SettleScreen();
  std::string storedOnPage;
  bool pageShown = false, ticketOnPage = false;
  QImage shot;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    ASSERT_TRUE(WaitUntilShown(p));
    Tap(p->FSmartCashButtons[1]);  // 5,000
    Tap(p->FWorkActionButton);
    SettleScreen();
    pageShown = p->FCompleteWorkPanel->isVisible();
    storedOnPage = Shell(kSaleRows);
    ticketOnPage = PumpUntil([&] { return kitchen.JobCount() >= 1; }) && p->isVisible();
    shot = SaveScreenCapture("real-sales-completion-page-stored", QRect(0, 0, 1024, 768));
    Tap(p->FCloseButton);
  });
  Tap(s->btnPayment);
  SettleScreen();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(pageShown);
  EXPECT_EQ(storedOnPage, "paid|4000|cash|4000") << "the page showed a sale not stored";
  EXPECT_TRUE(ticketOnPage) << "the kitchen ticket waited for the page";
  EXPECT_NE(PrintedText(kitchen.JobBytes()).find("Americano"), std::string::npos);
  EXPECT_EQ(Shell(kSaleRows), "paid|4000|cash|4000") << "one sale";
  EXPECT_TRUE(CartText().empty()) << "the close started a new sale";
  EXPECT_FALSE(s->PaymentBusy());
  EXPECT_TRUE(boxes_->Shown.empty()) << LastMessage();
  SaveScreenCapture("real-sales-after-completion-page-closed", QRect(0, 0, 1024, 768));
}

// The terminal is stopped (SIGTERM) while the completion page shows, in a
// process of its own on this X server and data folder: the sale and its
// payment are stored and its kitchen ticket had reached the kitchen printer
// while the page still showed. The program started again on the folder
// finds the sale, once.
TEST_F(SalesPaymentRealScreenTest, ATerminalStoppedOnTheCompletionPageLosesNothing) {
  TTcpPrinterDouble kitchen;
  UseKitchenPrinter(kitchen);
  {
    TChildProcess terminal({SALES_PAYMENT_STOP_CHILD_PATH});
    ASSERT_TRUE(terminal.Started());
    ASSERT_EQ(terminal.ReadLine(90000).value_or(""), "complete");
    ASSERT_TRUE(PumpUntil([&] { return kitchen.JobCount() >= 1; }, 30000)) << "no kitchen ticket while the page showed";
    ASSERT_TRUE(kitchen.WaitForQuiet());
    EXPECT_TRUE(terminal.Running()) << "the page closed before the ticket arrived";
    EXPECT_NE(PrintedText(kitchen.JobBytes()).find("Americano"), std::string::npos);
    EXPECT_EQ(Shell(kSaleRows), "paid|4000|cash|4000") << "the page showed a sale not stored";
    SaveScreenCapture("real-sales-completion-page-before-stop", QRect(0, 0, 1024, 768));
    const int status = terminal.Stop(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  EXPECT_EQ(Shell(kSaleRows), "paid|4000|cash|4000");

  // Started again: the program itself, on the same folder, finds the sale once.
  TChildProcess program({VARNEL_APP_PATH}, {false, "QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(program.Started());
  // Up with its sales screen (a wait for the log line, not a measure of time).
  bool started = false;
  for (int i = 0; i < 1200 && !started && program.Running(); ++i) {
    started = ContainsText(ReadLog(), "Main.Create: after ShowSalesScreen");
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(started) << ReadLog();
  const int status = program.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Shell(kSaleRows), "paid|4000|cash|4000");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM orders;"), "1");
  EXPECT_EQ(kitchen.JobCount(), 1u) << "the ticket is not printed again";
}

TEST_F(SalesPaymentRealScreenTest, PopupOpensCentredOverTheScreenAndTheSaleEndsInANewOne) {
  ASSERT_TRUE(ShowScreen());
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
  ASSERT_TRUE(ShowScreen());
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
