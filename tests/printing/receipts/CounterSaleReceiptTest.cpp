// The road of one counter sale to paper: the sale flow finalises it, the
// receipt is gathered and built from what was stored, the print pool prints
// it on the TCP printer double, and the bytes read back (tokenised, decoded
// from CP949) are the receipt a customer is handed, in English and Korean.
// The same order refunded prints every amount signed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "core/StoreContextService.h"
#include "data/CustomPaymentMethodRepository.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "support/CustomPaymentMethods.h"
#include "support/PrinterDoubles.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

// The base class supplies the sale flow and its database; this fixture adds the store, a receipt
// printer profile and a TCP listener that plays the printer. A test calls SellRoadSale for a
// stored order id, then PrintThroughThePool for that order's paper as text.
class CounterSaleReceiptTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    // The manager and the pool are reached through static calls and outlive a test, so they are
    // reset before the profile is stored and again in TearDown. Otherwise a job left by one test
    // could be counted by the next.
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TStoreInfo info;
    info.StoreName = "Cafe Varnel";
    info.BizNo = "123-45-67890";
    info.OwnerName = "Kim";
    info.Phone = "02-123-4567";
    info.AddressLine1 = "1 Teheran-ro, Seoul";
    TStoreContextService::UpdateStoreInfo(info);
    printer_.PrinterId = "p-receipt";
    printer_.PrinterRole = "receipt";
    printer_.ProfileCode = "receipt_main";
    printer_.DisplayName = "Counter";
    printer_.ConnectionType = "tcp";
    printer_.ConnectionValue1 = "127.0.0.1";
    // The port is asked from the listener, which exists before SetUp runs because it is a fixture
    // member. A fixed number here would send the job somewhere else.
    printer_.ConnectionValue2 = std::to_string(tcp_.Port());
    printer_.IsEnabled = true;
    TPrinterProfileRepository::Upsert(printer_);
    Menu("m-latte", "Latte", 4500);
    Menu("m-cake", "Cake", 6000);
    Menu("m-tea", "Tea", 3000);
    // The member starts with 2,000 points. The sale spends 1,000 and earns 165, which gives the
    // 1,165P balance on the receipt; SellRoadSale hands the same 2,000 to SetCustomer.
    Member("c-1", "Lee", "01011112222", 2000);
  }
  void TearDown() override {
    // gtest calls TearDown before it destroys the fixture's members, so the pool is reset while
    // the listener, the profile and the dispatcher still exist.
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    SalesFlowTest::TearDown();
  }

  // Latte x2 large, cake with 500 off, tea to take out, 1,000 off the order;
  // paid with 1,000 points, 10.00 US dollars at 1,350 and a gift voucher.
  std::string SellRoadSale() {
    // The option price counts per unit: this line adds 2 x (4,500 + 500) = 10,000 to the subtotal,
    // although the receipt shows 9,000 for the latte and a single 500 for the option.
    Add("m-latte", "Latte", 4500, 2, {Option("Large", 500)});
    TCartLine& cake = Add("m-cake", "Cake", 6000);
    TLineDiscountState off;
    off.Kind = dkAmount;
    off.Value = 500;
    // The discount is tied to the line by its id, so the reference returned by Add is needed only
    // until this call, before the next line is added.
    flow->SetLineDiscount(cake.LineId, off);
    TCartLine& tea = Add("m-tea", "Tea", 3000);
    flow->ToggleLineTakeaway(tea.LineId);
    TOrderDiscountState orderOff;
    orderOff.Kind = dkAmount;
    orderOff.Value = 1000;
    // Subtotal 10,000 + 6,000 + 3,000 = 19,000; less 500 on the cake and 1,000 on the order leaves
    // 17,500.
    flow->SetOrderDiscount(orderOff);
    flow->SetCustomer("c-1", "Lee", 2000, "01011112222");
    const std::string voucherId = SaveActiveCustomMethod("Gift voucher");

    TCartTotals totals;
    flow->GetCartTotals(totals);
    // The three tenders below add up to exactly this: 1,000 + 13,500 + 3,000. Checking the total
    // first makes a pricing change show here rather than as a payment mismatch.
    EXPECT_EQ(totals.Total, 17500);
    // The entry amount is in the store's currency, and the Tender fields describe the foreign
    // money: 1000 with two decimals is 10.00 dollars, and 10.00 x 1350 / 1 = 13,500. All of them
    // must change together.
    TOrderPaymentEntry usd = Tender("cash", 13500);
    usd.TenderCurrency = "USD";
    usd.TenderMinorUnit = 2;
    usd.TenderAmount = 1000;
    usd.TenderRateNum = 1350;
    usd.TenderRateDen = 1;
    TPaymentAttemptDraft attempt;
    flow->FinalizeSale(kStore, "mixed",
                       {Tender("points", 1000), usd, Tender(CustomPaymentMethodCode(voucherId), 3000)}, attempt);
    return flow->OrderId;
  }

  // What the printer double printed for the order's receipt.
  std::string PrintThroughThePool(const std::string& orderId, const std::string& language) {
    // The language is set before anything is built, because the wording is already fixed in the
    // bytes when the job is queued.
    TOrderPrintSettingsService::SetReceiptLanguageCode(language);
    std::unique_ptr<TReceiptContent> content = TReceiptContentService::BuildForOrder(orderId);
    EXPECT_TRUE(content);
    // EXPECT_TRUE records the failure but goes on, and ASSERT cannot be used in a function that
    // returns a string, so the null case leaves by hand.
    if (!content) return {};
    std::string preview;
    const TPrintBytes bytes = TReceiptTemplates::BuildReceiptFromContent(*content, true, preview);
    // The count is taken before queueing, so a second print in the same test would still be
    // recognised as one new job.
    const size_t before = tcp_.JobCount();
    TPrintPoolService::EnqueueReceipt(printer_, bytes, orderId, TOrderPrintSettingsService::GetReceiptCopies());
    EXPECT_TRUE(dispatcher_.ServeUntil([&] { return TPrintPoolService::PendingCount() == 0; }, 10000));
    // An empty queue does not mean that the listener has recorded the session yet, so this waits
    // up to 500 x 10 ms = 5 seconds for the count to move.
    for (int i = 0; i < 500 && tcp_.JobCount() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(tcp_.JobCount(), before + 1);
    const auto sessions = tcp_.Sessions();
    // Searched from the newest session backwards, passing over connections that carried no job, so
    // the bytes compared are those of the job just sent.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
      if (it->IsJob()) {
        EXPECT_EQ(it->Bytes, bytes) << "the printer got the receipt as built";
        return PrintedText(it->Bytes);
      }
    return {};
  }

  TTestUiDispatcher dispatcher_;
  TTcpPrinterDouble tcp_;
  TPrinterProfile printer_;
};

TEST_F(CounterSaleReceiptTest, ACounterSalePrintsItsReceiptOnThePrinterInEnglish) {
  const std::string orderId = SellRoadSale();
  // The flow assigns the display number, so it is read back from the database. The receipt shows
  // it twice, in the header and under the picture.
  const std::string no = Rows("SELECT display_order_no FROM orders WHERE order_id = :id", {{"id", orderId}});
  const std::string printed = PrintThroughThePool(orderId, "en");
  // The whole paper is compared, blanks and empty lines included, at 42 columns. VAT is contained
  // in the total: 17,500 / 11 rounds to 1,591, leaving 15,909. The 165 points earned are one
  // percent of the 16,500 not paid with points.
  const std::string expected =
      "Cafe Varnel\n"
      "123-45-67890                     Owner Kim\n"
      "Phone 02-123-4567\n"
      "1 Teheran-ro, Seoul\n"
      "------------------------------------------\n"
      "R E C E I P T\n"
      "2025-06-02 12:00         #" + no + "\n"
      "------------------------------------------\n"
      "Latte                      2         9,000\n"
      "  + Large                              500\n"
      "Cake                       1         6,000\n"
      "  - Discount                          -500\n"
      "Tea [Takeout]              1         3,000\n"
      "------------------------------------------\n"
      "Subtotal  4 item(s)                 19,000\n"
      "Item discount                         -500\n"
      "Order discount                      -1,000\n"
      "Supply Amount                       15,909\n"
      "VAT(10%)                             1,591\n"
      "\n"
      "Total Paid                          17,500\n"
      "\n"
      "Payment Details\n"
      "Points                               1,000\n"
      "Cash                                13,500\n"
      "  USD 10.00 x 1350\n"
      "Gift voucher                         3,000\n"
      "------------------------------------------\n"
      "Member Points\n"
      "Member                                 Lee\n"
      "Points Used                        -1,000P\n"
      "Points Earned                        +165P\n"
      "Points Balance                      1,165P\n"
      "\n"
      "[PICTURE]\n"
      + no + "\n"
      "\n"
      "\n"
      "Thank you for your visit\n"
      "\n"
      "\n"
      "\n";
  EXPECT_EQ(printed, expected);
}

TEST_F(CounterSaleReceiptTest, TheSameReceiptPrintsInKorean) {
  const std::string orderId = SellRoadSale();
  const std::string printed = PrintThroughThePool(orderId, "ko");
  // A Korean syllable takes two columns, so the padding differs from the English paper: 공급가액 fills
  // 8 columns and 15,909 fills 6, leaving 28 blanks of 42. The newline added in the search pins
  // each text to the end of its line.
  for (const char* line : {"영  수  증", "123-45-67890                      대표 Kim", "전화 02-123-4567",
                           "Tea [포장]                 1         3,000", "  - 할인                              -500",
                           "소계  4개                           19,000", "품목 할인                             -500",
                           "주문 할인                           -1,000", "공급가액                            15,909",
                           "부가세(10%)                          1,591", "총 결제액                           17,500",
                           "결제내역", "포인트                               1,000", "현금                                13,500",
                           "  USD 10.00 x 1350", "회원 포인트", "포인트 사용                        -1,000P",
                           "포인트 적립                          +165P", "잔여 포인트                         1,165P",
                           "이용해 주셔서 감사합니다"})
    EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << printed;
  // The screen keeps its own language.
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::English);
}

TEST_F(CounterSaleReceiptTest, TheRefundReceiptSignsEveryAmount) {
  const std::string orderId = SellRoadSale();
  // The sale itself is left as it was stored; the order status alone turns the same amounts into a
  // refund receipt.
  Exec("UPDATE orders SET order_status = 'REFUNDED' WHERE order_id = :id", {{"id", orderId}});
  const std::string printed = PrintThroughThePool(orderId, "en");
  // Each sign is the opposite of the sale receipt's, so discounts become positive: -19,000 + 500 +
  // 1,000 = -17,500. The dollar payment stays as a Cash row in the store's currency.
  for (const char* line : {"- Refund Receipt -", "Latte                      2        -9,000",
                           "  + Large                             -500", "Cake                       1        -6,000",
                           "  - Discount                          +500", "Subtotal  4 item(s)                -19,000",
                           "Item discount                         +500", "Order discount                      +1,000",
                           "Supply Amount                      -15,909", "VAT(10%)                            -1,591",
                           "Total Refund                       -17,500", "Points                              -1,000",
                           "Cash                               -13,500", "Gift voucher                        -3,000"})
    EXPECT_NE(printed.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << printed;
  EXPECT_EQ(printed.find("USD"), std::string::npos) << "no tender currency on a refund";
  EXPECT_EQ(printed.find("Total Paid"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
