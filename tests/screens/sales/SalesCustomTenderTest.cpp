// A sale paid with the store's own payment method, tapped as a cashier would
// through the real payment window: the completion page names the method,
// the order and its payment are stored under "custom:<id>", the receipt and
// the sales history name it, the quick report counts it under its name, and
// the upload the back-office double receives carries the code and the name.
// The drawer opens after such a sale only when the method is set to open it.
// Its refund, tapped on the sales history, is recorded under the method, not
// as cash: the refund receipt and the history name it, the drawer stays shut,
// the quick report and the shift close count a refund and no cash, and the
// upload carries the method's code as the refund's method.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SalesTestSupport.h"
#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/CustomPaymentMethodRepository.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/QuickReportService.h"
#include "reports/QuickReportView.h"
#include "reports/ShiftCloseService.h"
#include "reports/screens/untSalesHistory.h"
#include "screens/payment/untPaymentPopup.h"
#include "settings/screens/AdminPasswordAnswer.h"
#include "support/BackOfficeDouble.h"
#include "support/CustomPaymentMethods.h"
#include "support/EscPosTokens.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "ui/QtUiDispatcher.h"

namespace varnel::test {
namespace {

constexpr const char* kToken = "token-custom-tender";
constexpr const char* kServerStore = "srv-custom";

// The text a printer received, line by line.
std::string Printed(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const TEscPosToken& t : TokenizeEscPos(bytes)) {
    if (t.Name == "TEXT") out.append(t.Data.begin(), t.Data.end());
    if (t.Name == "LF") out += "\n";
  }
  return out;
}

// The drawer-kick command (ESC p 0) among the bytes.
bool HasKick(const std::vector<uint8_t>& bytes) {
  const std::vector<uint8_t> kick = {0x1B, 0x70, 0x00};
  return std::search(bytes.begin(), bytes.end(), kick.begin(), kick.end()) != bytes.end();
}

// Whether a printed line starts with the name and ends with the amount.
bool HasLine(const std::string& printed, const std::string& name, const std::string& amount) {
  for (const std::string& line : SplitLines(printed)) {
    const std::string t = TrimText(line);
    if (t.rfind(name, 0) == 0 && t.size() >= amount.size() && t.compare(t.size() - amount.size(), amount.size(), amount) == 0)
      return true;
  }
  return false;
}

class SalesCustomTenderTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    SetUiDispatcher(&dispatcher_);
    TPrintPoolService::ResetForTests();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
    AddTcpPrinter("p-receipt", "receipt", "receipt_main", receipt_.Port());
    FailoverResetForTests();
    TSalesSyncService::ResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore(kServerStore, kToken);
  }
  void TearDown() override {
    TPrintPoolService::WaitForPendingJobs(10000);
    history_.reset();
    CloseScreen();
    TPrintPoolService::ResetForTests();
    TSalesSyncService::ResetForTests();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetUiDispatcher(nullptr);
    SalesScreenTest::TearDown();
  }
  static std::string Method(const std::string& name, int sort, bool opensDrawer = false) {
    return SaveActiveCustomMethod(name, sort, opensDrawer);
  }
  // The Americano, paid with the tender of the button at index: the whole
  // amount, typed as the popup fills it. Returns the completion page's rows.
  std::vector<std::pair<std::string, std::string>> PayWithCustomTender(size_t index) {
    TfrmSalesMain* s = OpenScreen(1024, 768);
    Tap(Tab("Coffee"));
    Tap(Card("Americano"));
    std::vector<std::pair<std::string, std::string>> rows;
    bool shown = false;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      shown = true;
      ASSERT_GT(p->FCustomTenderButtons.size(), index);
      Tap(p->FCustomTenderButtons[index]);
      Tap(p->FWorkActionButton);
      ASSERT_TRUE(p->FCompleteConfirmButton->isVisible()) << "the tender covers the amount";
      for (size_t i = 0; i < p->FCompleteRowTitles.size(); ++i)
        if (p->FCompleteRowTitles[i]->isVisible())
          rows.emplace_back(FromQ(p->FCompleteRowTitles[i]->text()), FromQ(p->FCompleteRowValues[i]->text()));
      SaveScreenshot(p, "sales-custom-tender-complete");
      Tap(p->FCompleteConfirmButton);
    });
    Tap(s->btnPayment);
    Pump();
    EXPECT_TRUE(shown) << "no payment window";
    EXPECT_TRUE(CartText().empty()) << "sold: " << LastMessage();
    return rows;
  }
  void Upload() {
    TServerSessionService::SaveSession(kToken, kServerStore, "Cafe", "0001");
    bool done = false;
    TSalesSyncService::Start([&done] { done = true; }, 20);
    ASSERT_TRUE(TSalesSyncService::IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return done; }, 30000)) << "the upload run did not end";
  }

  // The sales history, shown and read as its screen opens.
  TfrmSalesHistory& History() {
    history_ = std::make_unique<TfrmSalesHistory>(nullptr);
    history_->resize(1280, 800);
    history_->show();
    Pump();
    history_->ReloadSales();
    Pump();
    return *history_;
  }
  // The refund of the history's row, as staff confirm it with the password.
  std::vector<std::string> Refund(TfrmSalesHistory& h, int row) {
    h.grdSalesSelectCell(row);
    Pump();
    boxes_->Shown.clear();
    boxes_->Answers = {mrYes};
    AnswerNextAdminPrompt("6837");
    Tap(h.btnRefund);
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Shown) texts.push_back(b.Text);
    return texts;
  }

  TQtUiDispatcher dispatcher_;
  TTcpPrinterDouble receipt_;
  TBackOfficeDouble office_;
  std::unique_ptr<TfrmSalesHistory> history_;
};

TEST_F(SalesCustomTenderTest, TheStoresOwnMethodIsStoredShownPrintedReportedAndUploadedAsItself) {
  Method("Meal card", 1);
  const std::string id = Method("Gift voucher", 2);
  const std::string code = "custom:" + id;

  // The completion page names the method.
  const auto rows = PayWithCustomTender(1);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], std::make_pair(std::string("Payment Method"), std::string("Gift voucher")));

  // The order and its payment: the code, never cash.
  EXPECT_EQ(Shell("SELECT payment_method || '|' || payment_status || '|' || total_amount FROM orders"),
            code + "|paid|4000");
  EXPECT_EQ(Shell("SELECT payment_method || '|' || amount FROM order_payments"), code + "|4000");
  const std::string orderId = Shell("SELECT order_id FROM orders");

  // The receipt names it.
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(receipt_.WaitForJobs(1));
  const std::string paper = Printed(receipt_.JobBytes());
  EXPECT_TRUE(HasLine(paper, "Gift voucher", "4,000")) << paper;

  // So does the sales history.
  TfrmSalesHistory& history = History();
  history.ShowOrderDetail(orderId);
  EXPECT_EQ(FromQ(history.lblPaymentValue->text()), "Gift voucher");

  // The quick report counts it under its name, on the screen and in the summary it shares.
  const TDailyQuickReportData report = TDailyQuickReportService::LoadReport("today", "quantity", "", "", 10);
  ASSERT_EQ(report.Status, 0) << report.ErrorMessage;
  ASSERT_EQ(report.Payments.Rows.size(), 1u);
  EXPECT_EQ(report.Payments.Rows[0].PaymentMethod, code);
  EXPECT_EQ(QuickReportPaymentRowName(report.Payments.Rows[0].PaymentMethod), "Gift voucher");
  EXPECT_TRUE(ContainsText(TDailyQuickReportService::BuildShareText(report), "• Gift voucher: "))
      << TDailyQuickReportService::BuildShareText(report);

  // The back office receives the code and, as the payment's type, the name.
  Upload();
  const std::vector<TRecordedRequest> sent = office_.RequestsTo("POST", "/posSales");
  ASSERT_EQ(sent.size(), 1u);
  const nlohmann::json sale = nlohmann::json::parse(sent[0].Body);
  EXPECT_EQ(sale["snapshot"]["order"]["paymentMethod"], code);
  ASSERT_EQ(sale["payments"].size(), 1u);
  EXPECT_EQ(sale["payments"][0]["paymentMethod"], code);
  EXPECT_EQ(sale["payments"][0]["paymentType"], "Gift voucher");
  EXPECT_EQ(sale["payments"][0]["paymentAmount"], 4000);
  EXPECT_EQ(sale["snapshot"]["payments"], sale["payments"]);
  EXPECT_EQ(Shell("SELECT sync_status FROM orders"), "synced");
}

// The drawer hangs on the receipt printer: after a sale paid with a method
// set to open it, the printer receives the kick and the opening is recorded;
// a method not set to open it leaves the drawer shut.
TEST_F(SalesCustomTenderTest, TheStoresOwnMethodOpensTheDrawerOnlyWhenSetTo) {
  TOrderPrintSettingsService::SetCashDrawerAutoOpen(true);
  const std::string vouchers = Method("Paper voucher", 1, true);
  const std::string wallet = Method("Mobile wallet", 2, false);
  const struct {
    const char* Name;
    size_t Button;
    std::string Code;
    bool Opens;
  } cases[] = {
      {"set to open the drawer", 0, "custom:" + vouchers, true},
      {"not set to", 1, "custom:" + wallet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("DELETE FROM cash_drawer_events");
    TTcpPrinterDouble receipt;
    AddTcpPrinter("p-receipt", "receipt", "receipt_main", receipt.Port());
    PayWithCustomTender(c.Button);
    const std::string orderId = Shell("SELECT order_id FROM orders WHERE payment_method = '" + c.Code + "'");
    ASSERT_FALSE(orderId.empty()) << "the sale is stored under its method";
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(receipt.WaitForJobs(1)) << "the receipt";
    ASSERT_TRUE(receipt.WaitForQuiet());
    const std::vector<uint8_t> sent = receipt.JobBytes();
    EXPECT_TRUE(HasLine(Printed(sent), c.Button == 0 ? "Paper voucher" : "Mobile wallet", "4,000"));
    EXPECT_EQ(HasKick(sent), c.Opens);
    EXPECT_EQ(Shell("SELECT IFNULL(group_concat(trigger_source || '|' || order_id), '') FROM cash_drawer_events"),
              c.Opens ? "custom_payment|" + orderId : "");
    CloseScreen();
  }
}

TEST_F(SalesCustomTenderTest, ARefundOfTheStoresOwnMethodIsThatMethodEverywhereAndNoCash) {
  TOrderPrintSettingsService::SetCashDrawerAutoOpen(true);
  const std::string id = Method("Gift voucher", 1);
  const std::string code = "custom:" + id;
  PayWithCustomTender(0);
  const std::string orderId = Shell("SELECT order_id FROM orders");
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(receipt_.WaitForJobs(1));
  ASSERT_TRUE(receipt_.WaitForQuiet());
  const size_t jobsAfterSale = receipt_.JobCount();

  // Refunded from the sales history: the ledger names the method, the order keeps it.
  TfrmSalesHistory& h = History();
  ASSERT_EQ(h.Rows().size(), 1u);
  EXPECT_EQ(Refund(h, 1), (std::vector<std::string>{"Refund this payment?", "Refund completed."}));
  EXPECT_EQ(Shell("SELECT refund_method || '|' || refund_amount || '|' || refund_status FROM refund_transactions"),
            code + "|4000|completed");
  EXPECT_EQ(Shell("SELECT order_status || '|' || payment_status || '|' || payment_method FROM orders"),
            "REFUNDED|refunded|" + code);
  // A voucher given back is no cash paid out: the drawer stays shut.
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM cash_drawer_events"), "0");
  EXPECT_EQ(receipt_.JobCount(), jobsAfterSale) << "nothing went to the receipt printer";

  // The history names it on the refunded sale.
  h.grdSalesSelectCell(1);
  Pump();
  EXPECT_EQ(FromQ(h.lblDetailStatus->text()), "Refunded");
  EXPECT_EQ(FromQ(h.lblPaymentValue->text()), "Gift voucher");

  // So does the refund receipt, printed again from the history.
  boxes_->Shown.clear();
  bool previewed = false;
  WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* p) {
    previewed = true;
    Tap(p->PrintButton());
  });
  Tap(h.btnReprint);
  ASSERT_TRUE(previewed);
  ASSERT_TRUE(receipt_.WaitForJobs(jobsAfterSale + 1));
  ASSERT_TRUE(receipt_.WaitForQuiet());
  const std::vector<TPrinterSession> sessions = receipt_.Sessions();
  ASSERT_FALSE(sessions.empty());
  const std::string paper = Printed(sessions.back().Bytes);
  EXPECT_TRUE(ContainsText(paper, "- Refund Receipt -")) << paper;
  EXPECT_TRUE(HasLine(paper, "Gift voucher", "-4,000")) << paper;
  EXPECT_FALSE(ContainsText(paper, "Cash")) << paper;
  SaveScreenshot(&h, "sales-history-store-method-refunded");

  // The quick report counts a refund, and no cash, for the day.
  const TDailyQuickReportData report = TDailyQuickReportService::LoadReport("today", "quantity", "", "", 10);
  ASSERT_EQ(report.Status, 0) << report.ErrorMessage;
  EXPECT_EQ(report.RefundCount, 1);
  EXPECT_EQ(report.RefundAmount, 4000);
  EXPECT_TRUE(report.Payments.Rows.empty()) << report.Payments.Rows.front().PaymentMethod;
  EXPECT_EQ(report.Payments.CashAmount, 0);
  // The shift close: the refund among the day's figures, no cash the drawer should hold.
  TShiftCloseSummary close;
  TShiftCloseService::BuildCloseSummary("", close);
  EXPECT_EQ(close.TotalRefund, 4000);
  EXPECT_EQ(close.RefundCount, 1);
  EXPECT_EQ(close.ExpectedCash, 0);

  // The back office receives the refund under the method's code, the payment with its name.
  Upload();
  const std::vector<TRecordedRequest> sent = office_.RequestsTo("POST", "/posSales");
  ASSERT_EQ(sent.size(), 1u);
  const nlohmann::json sale = nlohmann::json::parse(sent[0].Body);
  EXPECT_EQ(sale["isReturn"], true);
  ASSERT_EQ(sale["snapshot"]["refundTransactions"].size(), 1u);
  EXPECT_EQ(sale["snapshot"]["refundTransactions"][0]["refundMethod"], code);
  EXPECT_EQ(sale["snapshot"]["refundTransactions"][0]["refundAmount"], 4000);
  ASSERT_EQ(sale["payments"].size(), 1u);
  EXPECT_EQ(sale["payments"][0]["paymentType"], "Gift voucher");
  EXPECT_EQ(sale["cancellationEvents"][0]["eventType"], "refund");
}

}  // namespace
}  // namespace varnel::test
