// The daily quick report, read back from its printed bytes (CP949 decoded by
// iconv) as a person reads the paper: the period, the payment rows with their
// labels and notes, order types, the employee section behind its switch, the
// closing message's digit rule, and the closing page's QR read by zbarimg.
#include <gtest/gtest.h>

#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/OrderTypeNames.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using T = TReceiptTemplates;

// The printed line with its blanks squeezed, so columns do not matter.
std::string Squeezed(const std::string& line) {
  // The edges are trimmed first, then a blank is dropped when the last character kept is also a
  // blank: "Cash      54,000" becomes "Cash 54,000". Only the space character is squeezed.
  std::string out;
  for (char c : TrimText(line)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The paper as one run of words: long texts wrap over lines.
std::string Flat(const std::string& printed) {
  std::string out;
  for (const std::string& l : SplitString(printed, '\n')) {
    const std::string line = Squeezed(l);
    // Empty lines are left out, so spacing between sections can change without breaking a test,
    // and texts on either side of a gap count as neighbours.
    if (!line.empty()) out += line + "\n";
  }
  return out;
}

// The text printed as whole lines (a long one wrapped over several).
bool HasLine(const std::string& printed, const std::string& text) {
  const std::string flat = Flat(printed);
  // Try the text against every run of consecutive lines joined by blanks.
  const std::vector<std::string> lines = SplitString(flat, '\n');
  // Each line is tried as a start, and following lines are appended with one blank until the run
  // equals the text or grows longer than it. A text must therefore begin and end at line edges:
  // "Cash" alone does not match the line "Cash 54,000".
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string run;
    for (size_t j = i; j < lines.size() && run.size() <= text.size(); ++j) {
      run += (j == i ? "" : " ") + lines[j];
      if (run == text) return true;
    }
  }
  return false;
}

// The report is built from plain data, so no order has to be sold; the database base class is
// there for the settings and the store that the tests change. Tests alter a copy of Day() and read
// the paper through Print.
class QuickReportTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TOrderPrintSettingsService::SetQuickReportLanguageCode("en");
    TStoreInfo info;
    info.StoreName = "Cafe Varnel";
    TStoreContextService::UpdateStoreInfo(info);
  }

  // The figures agree with each other: the payment rows add up to 184,000, the order types to 12
  // orders, and the employees to both. 184,000 / 12 is cut to 15,333, and 184,000 + 11,500
  // refunded gives 195,500. Codes come in mixed case to exercise the label lookup.
  static TDailyQuickReportData Day() {
    TDailyQuickReportData d;
    d.Period = {"Today", "20260314", "20260314"};
    d.Summary.OrderCount = 12;
    d.Summary.TotalAmount = 184000;
    d.Payments.Rows = {{"cash", 5, 54000},         {"CARD", 4, 100000},        {"Baemin_Delivery", 1, 20000},
                       {"coupangeats", 1, 6000}, {"unidentified", 1, 3000}, {"payment_difference", 1, 1000}};
    d.OrderTypes.Rows = {{"dine_in", 7, 0}, {"TAKE_OUT", 3, 0}, {"delivery", 1, 0}, {"drive_thru", 1, 0}};
    d.Employees.Rows = {{"e1", "Mina", 8, 120000}, {"e2", "Joon", 4, 64000}};
    d.AverageTicket = 15333;
    d.RefundCount = 1;
    d.RefundAmount = 11500;
    d.SalesBeforeRefunds = 195500;
    return d;
  }

  std::string Print(const TDailyQuickReportData& d, const std::string& closing = "", bool includeClosing = false,
                    TPrintBytes* bytesOut = nullptr) {
    std::string preview;
    TPrintBytes bytes = T::BuildQuickReport(d, preview, closing, includeClosing);
    // The text shows that a QR was printed but not what it holds, so a test that decodes it asks
    // for the raw bytes here.
    if (bytesOut) *bytesOut = bytes;
    return PrintedText(bytes);
  }
};

TEST_F(QuickReportTest, TheReportListsTheDayInOrder) {
  // The employee section needs both this switch and employee rows; Day() supplies the rows.
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  const std::string paper = Print(Day());
  const std::vector<std::string> expected = {
      "Quick Report", "Period: 2026-03-14", "Total Sales 184,000", "Before refunds 195,500", "Refunds (1) -11,500",
      "[Sales by payment method]", "Cash 54,000",
      "Card 100,000", "Baemin 20,000", "Coupang Eats 6,000", "Payment method unknown 3,000",
      "Payment record difference 1,000", "Payment method unknown: payments recorded without a method.",
      "Payment record difference: order totals minus their recorded payments.", "Transactions 12", "Table 7",
      "Takeout 3", "Delivery 1", "Other 1", "Avg. Ticket 15,333", "[Sales by employee]", "Mina (8) 120,000",
      "Joon (4) 64,000"};
  std::string flat = Flat(paper);
  // Line breaks become blanks so that a wrapped text can be found in one search, at a position
  // that can be compared with the others.
  for (char& c : flat) c = c == '\n' ? ' ' : c;
  size_t at = 0;
  for (const std::string& want : expected) {
    EXPECT_TRUE(HasLine(paper, want)) << want << "\n" << paper;
    // The search starts where the previous text was found, so a text standing only above its
    // predecessor is missed; that is the order check. The assertion after it stops the test, since
    // no later search could start from npos.
    at = flat.find(want, at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << want << "\n" << paper;
  }
  EXPECT_EQ(paper.find("[QR]"), std::string::npos) << "no closing part unless asked";
  EXPECT_EQ(paper.find("~"), std::string::npos) << "a one-day period names its date once";
}

TEST_F(QuickReportTest, RangesEmptyPaymentsAndTheEmployeeSwitch) {
  TDailyQuickReportData d = Day();
  // Only the end date differs from Day(), which is enough to turn the single date into a range
  // with a tilde.
  d.Period.EndDate = "20260320";
  // With no payment rows the section prints "No data", and the explanatory notes go too, as they
  // belong to the unknown and difference rows.
  d.Payments.Rows.clear();
  // The employee rows are still in the data, so it is the switch that hides them here. Below it is
  // the reverse: switch on, rows gone.
  TStoreContextService::SetEmployeeFeatureEnabled(false);
  const std::string paper = Print(d);
  EXPECT_TRUE(HasLine(paper, "Period: 2026-03-14 ~ 2026-03-20")) << paper;
  EXPECT_TRUE(HasLine(paper, "No data")) << paper;
  EXPECT_EQ(paper.find("Payment method unknown"), std::string::npos);
  EXPECT_EQ(paper.find("[Sales by employee]"), std::string::npos) << "employee feature off";
  EXPECT_EQ(paper.find("Mina"), std::string::npos);

  TStoreContextService::SetEmployeeFeatureEnabled(true);
  d.Employees.Rows.clear();
  EXPECT_EQ(Print(d).find("[Sales by employee]"), std::string::npos) << "no rows, no section";
}

TEST_F(QuickReportTest, ClosingMessagesFollowTheOrderCount) {
  const std::string twelve = "Great work today! You connected with 12 customers.";
  // A given message is kept if it has no digits or if its number is the order count. "1 day, 12
  // guests" fails although 12 is in it, and "012 guests" fails because the digits are not compared
  // by value. Refused or empty messages get the default for the count: one text for 12, one for 1,
  // and one for 0 or less, where even "0 guests" is refused.
  struct {
    int32_t Orders;
    const char* Given;
    std::string Printed;
  } cases[] = {
      {12, "12 happy guests today!", "12 happy guests today!"},
      {12, "  Thanks, team  ", "Thanks, team"},
      {12, "13 happy guests", twelve},
      {12, "1 day, 12 guests", twelve},
      {12, "012 guests", twelve},
      {12, "", twelve},
      {1, "", "Thank you for your hard work today! Keep it up tomorrow."},
      {1, "1 guest", "1 guest"},
      {0, "0 guests", "Great effort preparing today. Tomorrow will be even better!"},
      {0, "Rest well", "Rest well"},
      {-1, "", "Great effort preparing today. Tomorrow will be even better!"},
  };
  for (const auto& c : cases) {
    TDailyQuickReportData d = Day();
    d.Summary.OrderCount = c.Orders;
    const std::string paper = Print(d, c.Given, true);
    EXPECT_TRUE(HasLine(paper, c.Printed)) << c.Orders << " / " << c.Given << "\n" << paper;
  }
}

TEST_F(QuickReportTest, TheClosingPartCarriesTheSummaryPageAsQr) {
  // The setting ends in a slash and the expected address has a single slash before "closing", so
  // the join must not double it.
  TServerSessionService::SetAppSetting("backoffice_web_url", "https://office.example.com/");
  TPrintBytes bytes;
  const std::string paper = Print(Day(), "", true, &bytes);
  const std::string url = "https://office.example.com/closing/daily";
  EXPECT_TRUE(HasLine(paper, "See today's closing summary on the mobile app.")) << paper;
  EXPECT_TRUE(HasLine(paper, "Sign in to the app or backoffice.")) << paper;
  EXPECT_TRUE(HasLine(paper, url)) << paper;
  const std::vector<std::string> qr = QrPayloads(bytes);
  // Asserted rather than expected, because the next line reads the first payload.
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(ZbarReadQr(qr[0]), url);
}

TEST_F(QuickReportTest, KoreanReportAndTheThreadLanguageComesBack) {
  TOrderPrintSettingsService::SetQuickReportLanguageCode("ko");
  // The screen language is made to differ from the report language; if both were Korean, a
  // language left behind by the report would go unnoticed.
  SetAppLang(TAppLang::English);
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  const std::string paper = Print(Day(), "", true);
  for (const std::string& line : {std::string("영 업 속 보"), std::string("기간: 2026-03-14"),
                                  std::string("총매출 184,000"), std::string("환불 전 매출 195,500"),
                                  std::string("환불 (1) -11,500"), std::string("배달의민족 20,000"),
                                  std::string("매장 (테이블) 7"), std::string("포장 3"), std::string("[사원별 매출]"),
                                  std::string("오늘도 고생하셨습니다! 소중한 12번의 인연이 쌓였습니다.")})
    EXPECT_TRUE(HasLine(paper, line)) << line << "\n" << paper;
  EXPECT_EQ(UiText("기간", "Period"), "Period") << "the screen language is restored";
  // The checks above do not end the test when they fail, so this line is reached and the app
  // language is Korean afterwards in either case.
  SetAppLang(TAppLang::Korean);
}

TEST(QuickReportLabels, ChannelAndOrderTypeTables) {
  // The labels follow the thread's language, and this test has no fixture to set one. The scope
  // object sets it to English until the test ends.
  TThreadAppLangScope english(TAppLang::English);
  // Codes match in any letter case and with suffixes, as yogiyo_express gives Yogiyo. The Baemin1
  // forms must be told apart before the general one: "BAEMIN_1" is Baemin1, while
  // "Baemin_Delivery" in the report above is plain Baemin.
  const std::pair<const char*, const char*> channels[] = {
      {"baemin", "Baemin"},         {"BAEMIN_1", "Baemin1"},  {"baemin_one", "Baemin1"},
      {"coupang", "Coupang Eats"},  {"yogiyo_express", "Yogiyo"}, {"Ddangyo_App", "Ddangyo"},
      {"naver_pay", "Naver"},       {"online", "Online"},     {"cash", "Cash"},
  };
  for (const auto& [code, label] : channels) EXPECT_EQ(PaymentChannelLabel(code), label) << code;
  // Several codes share a name, such as "SALE" and "store", and a code without a name of its own
  // becomes "Other" instead of being printed raw.
  const std::pair<const char*, const char*> types[] = {{"table", "Table"},         {"takeout", "Takeout"},
                                                       {"SALE", "Counter Sale"},  {"store", "Counter Sale"},
                                                       {"Pickup", "Takeout"},     {"unknown", "Other"}};
  for (const auto& [code, label] : types) EXPECT_EQ(OrderTypeName(code), label) << code;
}

}  // namespace
}  // namespace varnel::test
