// Sales the back office refused for good, as the report screens tell them:
// sold through the sale flow, uploaded to the back-office double that
// answers 400, 409 and 422 (each with its reason in its body), then the
// status line of the sales history and of the quick report counts them
// apart in red, and a tap lists each with the server's reason. Offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/ServerSessionService.h"
#include "core/UiDispatcher.h"
#include "i18n/MoneyFormat.h"
#include "reports/SalesHistoryTestSupport.h"
#include "reports/screens/QuickReportLoadGate.h"
#include "reports/screens/ReportsScreenKit.h"
#include "reports/screens/untDailyQuickReport.h"
#include "reports/screens/untRefusedSales.h"
#include "reports/screens/untSalesHistory.h"
#include "support/BackOfficeDouble.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/QtUiDispatcher.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

constexpr const char* kToken = "token-refused-1";

// A refusal of the back office and the reason the list shows for it.
struct TRefusal {
  int Status;
  std::string Body;
  std::string Reason;
};

class RefusedSalesTest : public SalesHistoryTest {
 protected:
  void SetUp() override {
    SalesHistoryTest::SetUp();
    ResetUiState();
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    SetUiDispatcher(&dispatcher_);
    FailoverResetForTests();
    TSalesSyncService::ResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore(kStore, kToken);
    TServerSessionService::SaveSession(kToken, kStore, "Cafe", "0001");
  }
  void TearDown() override {
    history_.reset();
    report_.reset();
    TSalesSyncService::ResetForTests();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetUiDispatcher(nullptr);
    boxes_.reset();
    FreeUiAssets();
    ResetUiState();
    SetAppLang(TAppLang::Korean);
    SalesHistoryTest::TearDown();
  }
  // One upload run to its end, served by the Qt event loop.
  void Upload() {
    bool done = false;
    TSalesSyncService::Start([&done] { done = true; }, 20);
    ASSERT_TRUE(TSalesSyncService::IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return done; }, 30000)) << "the upload run did not end";
  }
  // A cash sale refused with each status and body, then one the back office takes.
  std::vector<std::string> SellRefused(const std::vector<TRefusal>& refusals) {
    std::vector<std::string> ids;
    for (const TRefusal& r : refusals) {
      ids.push_back(Sell({Tender("cash", 4500)}, "cash", false));
      office_.SetFault("POST", "/posSales", TRouteFault::Answer(r.Status, "", r.Body).Limit(1));
      Upload();
      clock_.AdvanceMs(60000);
    }
    office_.ClearFaults();
    Sell({Tender("cash", 4500)}, "cash", false);
    Upload();
    return ids;
  }
  static std::vector<std::string> ListTexts(TfrmRefusedSales* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->List()->count(); ++i) out.push_back(FromQ(d->List()->item(i)->text()));
    return out;
  }
  // Taps the line and reads the list the card shows, then closes it.
  std::vector<std::string> TapForList(QLabel* line, std::string* title = nullptr) {
    std::vector<std::string> rows;
    bool shown = false;
    WhenModalShows<TfrmRefusedSales>([&](TfrmRefusedSales* d) {
      shown = true;
      rows = ListTexts(d);
      if (title) *title = FromQ(d->TitleLabel()->text());
      SaveScreenshot(d, "refused-sales-list");
      Tap(d->CloseButton());
    });
    Tap(line);
    Pump();
    EXPECT_TRUE(shown) << "a tap on the line shows no list";
    return rows;
  }
  static TColor Colour(QLabel* l) { return LabelColor(l); }

  TQtUiDispatcher dispatcher_;
  TBackOfficeDouble office_;
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::unique_ptr<TfrmSalesHistory> history_;
  std::unique_ptr<TfrmDailyQuickReport> report_;
};

const std::vector<TRefusal>& Refusals() {
  static const std::vector<TRefusal> r = {
      {400, R"({"errorMessage":"payments do not add up"})", "HTTP 400 · payments do not add up"},
      {409, R"({"message":"cartCode already stored"})", "HTTP 409 · cartCode already stored"},
      // A 422 says why as the others do; its words are shown as a screen may show them.
      {422, R"({"errorMessage":"totalAmount \u001b[31mdoes not match\r\nthe items\u202e"})",
       "HTTP 422 · totalAmount [31mdoes not match  the items"},
      // One whose body is no JSON gets the program's own sentence.
      {422, "<html>Unprocessable Entity</html>", "HTTP 422 · 서버 응답 형식이 올바르지 않습니다."},
  };
  return r;
}

TEST_F(RefusedSalesTest, TheSalesHistoryCountsRefusedSalesApartAndATapListsThemWithWhy) {
  const std::vector<std::string> ids = SellRefused(Refusals());
  history_ = std::make_unique<TfrmSalesHistory>(nullptr);
  history_->resize(1280, 800);
  history_->show();
  Pump();
  history_->ReloadSales();
  Pump();
  QLabel* line = history_->lblUploadStatus;
  ASSERT_TRUE(line->isVisible());
  const std::string text = FromQ(line->text());
  const size_t n = Refusals().size();
  EXPECT_EQ(text.rfind(std::to_string(n) + " sales refused by the server · last upload ", 0), 0u) << text;
  EXPECT_EQ(text.find("Uploaded"), std::string::npos) << "a sale is missing on the server: " << text;
  EXPECT_EQ(Colour(line), reports_kit::kRefusedText);
  EXPECT_TRUE(reports_kit::UploadStatusListsRefused(line));
  SaveScreenshot(history_.get(), "sales-history-refused-sales");

  std::string title;
  const std::vector<std::string> rows = TapForList(line, &title);
  EXPECT_EQ(title, std::to_string(n) + " sales refused by the server");
  ASSERT_EQ(rows.size(), n);
  // The latest refusal first; each row names the sale, then why.
  for (size_t i = 0; i < n; ++i) {
    const TRefusal& r = Refusals()[n - 1 - i];
    const std::string& row = rows[i];
    SCOPED_TRACE(row);
    const size_t lf = row.find('\n');
    ASSERT_NE(lf, std::string::npos);
    EXPECT_NE(row.find(FormatMoneyWithSuffix(4500)), std::string::npos);
    EXPECT_EQ(row.substr(lf + 1), r.Reason);
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Close ends the card";

  // Nothing refused: grey, "uploaded", and a tap lists nothing.
  Exec("UPDATE orders SET sync_status = 'synced', last_synced_at = '2025-06-02T12:00:00'");
  history_->RefreshUploadStatus();
  EXPECT_EQ(FromQ(line->text()), "Uploaded to server · last upload 06/02 12:00");
  EXPECT_EQ(Colour(line), reports_kit::kGrey);
  EXPECT_FALSE(reports_kit::UploadStatusListsRefused(line));
  Tap(line);
  Pump();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RefusedSalesTest, TheQuickReportCountsRefusedSalesApartAndATapListsThem) {
  SellRefused({Refusals()[1]});
  TReadGate gate;
  gate.Release();
  report_ = std::make_unique<TfrmDailyQuickReport>(nullptr);
  report_->SetReader(gate.Reader());
  report_->resize(1280, 800);
  report_->show();
  Pump();
  report_->LoadReport();
  ASSERT_TRUE(WaitLoaded(*report_));
  QLabel* line = report_->lblSyncStatus;
  const std::string text = FromQ(line->text());
  EXPECT_EQ(text.rfind("1 sales refused by the server · last upload ", 0), 0u) << text;
  EXPECT_EQ(Colour(line), reports_kit::kRefusedText);
  SaveScreenshot(report_.get(), "quick-report-refused-sales");
  const std::vector<std::string> rows = TapForList(line);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("\nHTTP 409 · cartCode already stored"), std::string::npos) << rows[0];
  // A new load says it is loading, in grey, and offers no list meanwhile.
  {
    std::lock_guard<std::mutex> g(gate.Lock);
    gate.Open = false;
  }
  report_->LoadReport();
  EXPECT_EQ(FromQ(line->text()), "Loading…");
  EXPECT_FALSE(reports_kit::UploadStatusListsRefused(line));
  gate.Release();
  ASSERT_TRUE(WaitLoaded(*report_));
  EXPECT_TRUE(reports_kit::UploadStatusListsRefused(line));
}

// The card itself: a sale whose refusal kept no answer (refused before its
// reason was kept) says so, and a list longer than the card holds says how
// many it shows.
TEST_F(RefusedSalesTest, TheCardNamesAMissingReasonAndHowManyItLists) {
  std::vector<TRefusedSale> sales(2);
  sales[0].OrderId = "0123456789abcdef";
  sales[0].PlacedAt = "2025-06-02T09:15:00";
  sales[0].TotalAmount = 12000;
  sales[1].DisplayOrderNo = "A-7";
  sales[1].HttpStatus = 400;
  sales[1].TotalAmount = 3000;
  EXPECT_EQ(TfrmRefusedSales::RowText(sales[0]),
            "#01234567 · 2025-06-02 09:15 · " + FormatMoneyWithSuffix(12000) + "\nNo reason was recorded.");
  EXPECT_EQ(TfrmRefusedSales::RowText(sales[1]),
            "#A-7 · " + FormatMoneyWithSuffix(3000) + "\nHTTP 400 · The server gave no reason.");
  TfrmRefusedSales card(nullptr, sales, 9);
  EXPECT_EQ(FromQ(card.TitleLabel()->text()), "9 sales refused by the server");
  ASSERT_EQ(card.List()->count(), 3);
  EXPECT_EQ(FromQ(card.List()->item(2)->text()), "Only the latest 2 are listed.");
}

}  // namespace
}  // namespace varnel::test
