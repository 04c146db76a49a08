// A sale paid with the store's own payment method, tapped as a cashier would
// through the real payment window: the completion page names the method,
// the order and its payment are stored under "custom:<id>", the receipt and
// the sales history name it, the quick report counts it under its name, and
// the upload the back-office double receives carries the code and the name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
#include "reports/QuickReportService.h"
#include "reports/QuickReportView.h"
#include "reports/screens/untSalesHistory.h"
#include "screens/payment/untPaymentPopup.h"
#include "support/BackOfficeDouble.h"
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
  static std::string Method(const std::string& name, int sort) {
    TCustomPaymentMethod m;
    m.Name = name;
    m.SortOrder = sort;
    m.IsActive = true;
    std::string id;
    SaveCustomPaymentMethod(m, id);
    return id;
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
  history_ = std::make_unique<TfrmSalesHistory>(nullptr);
  history_->resize(1280, 800);
  history_->show();
  Pump();
  history_->ReloadSales();
  Pump();
  history_->ShowOrderDetail(orderId);
  EXPECT_EQ(FromQ(history_->lblPaymentValue->text()), "Gift voucher");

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

}  // namespace
}  // namespace varnel::test
