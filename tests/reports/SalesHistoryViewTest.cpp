// What the sales history screen writes: the grid's time and status cells,
// channel and order type names, business-date steps, the payment and
// settlement lines and the cash receipt's VAT.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "i18n/OrderTypeNames.h"
#include "reports/SalesHistoryView.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The expected words are English, so the language is set before each test and put back to Korean
// after it. A test that switches the language midway therefore needs no clean-up of its own.
class SalesHistoryViewTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAppLang(TAppLang::English); }
  void TearDown() override { SetAppLang(TAppLang::Korean); }
};

TEST_F(SalesHistoryViewTest, TheTimeCellHoldsTheDateWithItsWeekdayAndTheTime) {
  // Blanks around a stamp are ignored. The last three stamps are expected back unchanged: the
  // longest has 15 characters, so it ends before the position where characters 12-16 would give
  // the time.
  const struct {
    const char* Stamp;
    const char* Cell;
  } cases[] = {
      {"2025-06-02T10:05:33", "6/2(Mon)\n10:05"},
      {" 2025-06-01 09:00:00 ", "6/1(Sun)\n09:00"},
      {"2025-02-30T08:00:00", "2/30\n08:00"},      // no such day: month and day only
      {"2000-06-02T10:05:00", "10:05"},            // before 2001: no date line
      {"2025/06/02_10:30:00", "6/2(Mon)\n10:30"},  // no separator: characters 12-16
      {"10:30:00.000000", "10:30:00.000000"},
      {"10:45", "10:45"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SalesHistoryTimeCell(c.Stamp), c.Cell) << c.Stamp;
  SetAppLang(TAppLang::Korean);
  // The weekday follows the current language while the layout of the cell stays the same.
  EXPECT_EQ(SalesHistoryTimeCell("2025-06-07T21:00:00"), "6/7(토)\n21:00");
}

TEST_F(SalesHistoryViewTest, ChannelsOrderTypesAndStatusesHaveTheirNames) {
  // Codes match whatever their case and outer blanks. BAEMIN_ONE has a name of its own, while
  // YOGIYO_EXPRESS and naver_pay fold into the plain brand. An unknown code is shown as it is, and
  // an empty one gets a general word.
  const std::pair<const char*, const char*> channels[] = {
      {" baemin ", "Baemin"},
      {"BAEMIN_ONE", "Baemin1"},
      {"coupangeats", "Coupang Eats"},
      {"YOGIYO_EXPRESS", "Yogiyo"},
      {"DDANGYO", "Ddangyo"},
      {"naver_pay", "Naver"},
      {"wolt", "wolt"},
      {"", "Channel"},
  };
  for (const auto& [code, name] : channels) EXPECT_EQ(SalesChannelDisplayName(code), name) << code;
  // Unlike a channel, an unknown order type is not shown raw: wolt gives "Other" here and "wolt"
  // above. A blank type gives a dash.
  const std::pair<const char*, const char*> types[] = {{"dine_in", "Table"},     {"TABLE", "Table"},
                                                       {"pickup", "Takeout"},     {"DELIVERY", "Delivery"},
                                                       {"store", "Counter Sale"}, {"sale", "Counter Sale"},
                                                       {"wolt", "Other"},         {" ", "-"}};
  for (const auto& [type, label] : types) EXPECT_EQ(OrderTypeName(type), label) << type;

  TSaleHistorySummary row;
  // A cancelled or refunded order shows that state whatever its refund status says. On a completed
  // order, void_done and FAILED both still read as pending, and done reads as plain "Completed".
  const struct {
    const char* Order;
    const char* Refund;
    const char* Text;
  } statuses[] = {{"cancelled", "pending", "Cancelled"},
                  {"REFUNDED", "", "Refunded"},
                  {"COMPLETED", "void_done", "Refund Pending"},
                  {"COMPLETED", "FAILED", "Refund Pending"},
                  {"COMPLETED", "done", "Completed"}};
  for (const auto& s : statuses) {
    row.OrderStatus = s.Order;
    row.RefundStatus = s.Refund;
    EXPECT_EQ(SalesHistoryStatusText(row), s.Text) << s.Order << " " << s.Refund;
  }
}

TEST_F(SalesHistoryViewTest, BusinessDatesStepOverMonthsAndYearsAndBadKeysAreRefused) {
  // The steps follow the real calendar: the day before 1 March is the 28th in 2025 and the 29th in
  // the leap year 2024, and 6 days back from 5 January is 30 December of the year before.
  EXPECT_EQ(ShiftBusinessDateKey("20250301", -1), "20250228");
  EXPECT_EQ(ShiftBusinessDateKey("20240301", -1), "20240229");
  EXPECT_EQ(ShiftBusinessDateKey("20250105", -6), "20241230");
  EXPECT_EQ(ShiftBusinessDateKey("20251231", 0), "20251231");
  // The bad keys fail in different ways: dashes, seven digits, a month 13 and letters.
  for (const char* bad : {"2025-06-01", "2025061", "20251301", "abcdefgh"}) {
    // The message is compared as well as the throw, so the exception is caught by hand;
    // ADD_FAILURE reports a key that was let through.
    try {
      ShiftBusinessDateKey(bad, -1);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid business date: ") + bad);
    }
  }
  EXPECT_EQ(SalesHistoryBusinessDate("20250602"), "2025-06-02");
  EXPECT_EQ(SalesHistoryBusinessDate("2025-06-02"), "2025-06-02");
  EXPECT_EQ(SalesHistoryRangeHint(true, "20250601", "20250607"), "Business date · 2025-06-01 ~ 2025-06-07");
  // The dates appear only with the range flag set and both ends given; a missing start falls back
  // to the general hint.
  EXPECT_EQ(SalesHistoryRangeHint(false, "20250601", "20250607"), "Filtered by business date");
  EXPECT_EQ(SalesHistoryRangeHint(true, "", "20250607"), "Filtered by business date");
  // An index outside the list means no filter: 7 gives "all" and -1 gives "ALL". The two status
  // answers are simply joined, hence "refundedall".
  EXPECT_EQ(SalesHistoryStatusFilter(2) + SalesHistoryStatusFilter(7), "refundedall");
  EXPECT_EQ(SalesHistoryChannelFilter(3) + "," + SalesHistoryChannelFilter(-1), "COUPANG_EATS,ALL");
}

TEST_F(SalesHistoryViewTest, ThePaymentLineNamesEachTenderWithItsApprovalAndForeignAmount) {
  TOrderPaymentEntry card;
  card.PaymentMethod = "card";
  card.Amount = 3000;
  card.ApprovalNo = " AP-1 ";
  TOrderPaymentEntry dollars;
  dollars.PaymentMethod = "cash";
  dollars.Amount = 13500;
  dollars.TenderCurrency = "USD";
  dollars.TenderMinorUnit = 2;
  // With two minor digits, 1000 is written as USD 10.00, and the share of 13500 in store currency
  // is left out of the text.
  dollars.TenderAmount = 1000;
  EXPECT_EQ(SalesHistoryPaymentText({card, dollars}, "mixed", "paid"), "Card (AP-1) + Cash (USD 10.00)");
  // With no tenders stored, the order's own payment method supplies the name.
  EXPECT_EQ(SalesHistoryPaymentText({}, "cash", "paid"), "Cash");
}

TEST_F(SalesHistoryViewTest, TheCashReceiptVatIsTheOrdersTaxLinesAndOneEleventhOnlyWithoutAny) {
  TOrderDraft order;
  // The total includes the tax, so at 10% the VAT is 22000 / 11 = 2000.
  order.Totals.Total = 22000;
  EXPECT_EQ(CashReceiptVatAmount(order), 2000) << "no tax lines: one eleventh";
  // Half the order exempt: only the taxable half carries VAT.
  TOrderTaxLine vat;
  // A rate of 1000 basis points is 10%, so a base of 10000 carries 1000. One eleventh of the whole
  // total would have given 2000.
  vat.TaxCode = "KR_VAT";
  vat.RateBp = 1000;
  vat.BaseAmount = 10000;
  vat.TaxAmount = 1000;
  order.TaxLines = {vat};
  EXPECT_EQ(CashReceiptVatAmount(order), 1000);
  // All exempt: a tax line of nothing is no VAT, not a guess.
  vat.TaxAmount = 0;
  // The list holds a copy of vat, so it is filled again after the change. Having a line at all,
  // not its amount, is what rules out the one eleventh.
  order.TaxLines = {vat};
  EXPECT_EQ(CashReceiptVatAmount(order), 0);
  // Two lines add up; amounts stay 64-bit.
  TOrderTaxLine big = vat;
  // Each amount is already beyond the 32-bit limit of about 2.1 billion, so a narrower type
  // anywhere in the sum would show.
  big.TaxAmount = 5'000'000'000LL;
  order.TaxLines = {big, big};
  EXPECT_EQ(CashReceiptVatAmount(order), 10'000'000'000LL);
}

TEST_F(SalesHistoryViewTest, UnvoidedApprovalsAreNamedForTheTerminal) {
  // The approval numbers keep the order they were given in, joined by a comma and a blank.
  EXPECT_EQ(UnvoidedApprovalsMessage({"OFF-77", "OFF-78"}),
            "These card approvals were not voided by the POS. Cancel them on the card terminal: OFF-77, OFF-78");
}

}  // namespace
}  // namespace varnel::test
