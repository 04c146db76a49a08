// What a receipt gathers about an order, over a table of 33,000 paid in
// three settlements by the sale flow (10,000 prepaid in cash, 8,000 prepaid
// by card, the balance of 15,000 in cash), and over a counter sale; and the
// receipts those settlements print.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/receipts/ReceiptContentService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "sales/flow/TablePartsTestSupport.h"

namespace varnel::test {
namespace {

using S = TReceiptContentService;

// Builds on the table fixture, which opens a table and takes payments through the sale flow.
// PayInThreeSettlements stores the settlements and keeps their order ids oldest first; tests then
// gather content for one of them and compare it as short strings.
class ReceiptContentTest : public TablePartsTest {
 protected:
  // Returns void because the ASSERT macros require it. Reload runs after each prepayment, so the
  // next payment starts from the table as it is now stored. What remains goes from 33,000 to
  // 23,000, 15,000 and 0.
  void PayInThreeSettlements() {
    OpenTable();
    PrePay(10000, false);
    Reload();
    PrePay(8000, true);
    Reload();
    PayBalance(false);
    // Settlements made within the same timestamp would come back in no certain order, so rowid
    // breaks the tie. The tests depend on this order: index 0 is the cash prepayment, 1 the card
    // prepayment, 2 the balance.
    const std::string ids = Rows(
        "SELECT order_id FROM table_order_settlements WHERE table_order_id = :id ORDER BY created_at, rowid",
        {{"id", lastTableOrderId}});
    settlements_ = varnel::SplitString(ids, ';');
    ASSERT_EQ(settlements_.size(), 3u);
    ASSERT_EQ(Rows("SELECT settlement_kind FROM table_order_settlements WHERE table_order_id = :id ORDER BY "
                   "created_at, rowid",
                   {{"id", lastTableOrderId}}),
              "pre_payment;pre_payment;balance_pay");
  }
  // One entry becomes kind|method|amount|approval|t, with "-" in the last place when no payment
  // time is set. The time itself is left out because it changes with each run.
  static std::string Describe(const std::vector<TTablePriorPaymentEntry>& entries) {
    std::string out;
    for (const auto& e : entries)
      out += e.SettlementKind + "|" + e.PaymentMethod + "|" + std::to_string(e.Amount) + "|" + e.ApprovalNo + "|" +
             (e.PaidAt > 0 ? "t" : "-") + ";";
    return out;
  }
  // Only the preview text is wanted, so the returned bytes are dropped. The language setting is
  // read during the build and must be set before this call.
  std::string Preview(const TReceiptContent& content) {
    std::string preview;
    TReceiptTemplates::BuildReceiptFromContent(content, false, preview);
    return preview;
  }
  static std::string LinesOf(const TReceiptContent& content) {
    std::string out;
    for (const auto& l : content.Lines) out += l->MenuName + "x" + std::to_string(l->Quantity) + ";";
    return out;
  }

  std::vector<std::string> settlements_;
};

TEST_F(ReceiptContentTest, ACounterSaleHasNoPriorPaymentsAndNoBalance) {
  Add("m-latte", "Latte", 5500, 2);
  TPaymentAttemptDraft attempt;
  // No payment entries are passed, yet the content below holds one cash payment for the full 2 x
  // 5,500 = 11,000.
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  auto content = S::BuildForOrder(flow->OrderId);
  ASSERT_TRUE(content);
  EXPECT_TRUE(content->PriorPayments.empty());
  EXPECT_EQ(content->BalanceAfter, 0);
  EXPECT_FALSE(content->ShowsWholeTable);
  EXPECT_EQ(content->AmountPaid, 11000);
  EXPECT_EQ(LinesOf(*content), "Lattex2;");
  EXPECT_EQ(Describe(std::vector<TTablePriorPaymentEntry>()), "");
  ASSERT_EQ(content->Payments.size(), 1u);
  EXPECT_EQ(content->Payments[0].PaymentMethod, "cash");
  // An unknown order id gives a null pointer, not empty content, so callers must test the result.
  EXPECT_EQ(S::BuildForOrder("no-such-order"), nullptr);
}

TEST_F(ReceiptContentTest, TheSecondOfThreeSettlementsShowsTheFirstAndWhatRemains) {
  PayInThreeSettlements();
  auto second = S::BuildForOrder(settlements_[1]);
  ASSERT_TRUE(second);
  // Only settlements before the current one count as prior: the later balance payment is already
  // stored but does not appear. The empty field is the approval number, which cash does not have.
  EXPECT_EQ(Describe(second->PriorPayments), "pre_payment|cash|10000||t;");
  EXPECT_EQ(second->PriorPayments[0].PartialOrderId, settlements_[0]);
  EXPECT_EQ(second->AmountPaid, 8000);
  // 33,000 - 10,000 - 8,000 = 15,000. It is the state right after this settlement, although the
  // table has since been paid in full.
  EXPECT_EQ(second->BalanceAfter, 15000) << "the remaining amount the settlement recorded";
  EXPECT_FALSE(second->ShowsWholeTable);

  auto first = S::BuildForOrder(settlements_[0]);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->PriorPayments.empty());
  EXPECT_EQ(first->BalanceAfter, 23000);

  TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  const std::string preview = Preview(*second);
  EXPECT_NE(preview.find("Total Paid                           8,000"), std::string::npos) << preview;
  // The second settlement does not show the whole table, so the earlier payment is listed as a
  // positive amount, for information and not as a deduction.
  EXPECT_NE(preview.find("Prepaid - Cash                      10,000"), std::string::npos) << preview;
  EXPECT_NE(preview.find("Prepaid · Remaining 15,000"), std::string::npos) << preview;
  TOrderPrintSettingsService::SetReceiptLanguageCode("ko");
  EXPECT_NE(Preview(*second).find("선결제 · 현금"), std::string::npos);
  EXPECT_NE(Preview(*second).find("선결제 · 잔여 15,000"), std::string::npos);
}

// The final balance payment shows the whole table when the earlier payments
// and this one make its total; one unit off, the settlement's own lines stay.
TEST_F(ReceiptContentTest, TheFinalBalanceShowsTheWholeTableOnlyWhenThePaymentsMakeItsTotal) {
  PayInThreeSettlements();
  auto last = S::BuildForOrder(settlements_[2]);
  ASSERT_TRUE(last);
  EXPECT_EQ(Describe(last->PriorPayments), "pre_payment|cash|10000||t;pre_payment|card|8000|A-1|t;");
  EXPECT_EQ(last->AmountPaid, 15000);
  EXPECT_EQ(last->BalanceAfter, 0);
  // 10,000 + 8,000 prior and 15,000 now equal the table total of 33,000, so the lines and totals
  // come from the table and not from the settlement. The tax follows: 33,000 / 11 = 3,000.
  EXPECT_TRUE(last->ShowsWholeTable);
  EXPECT_EQ(LinesOf(*last), "Lattex2;Cakex2;Teax2;");
  EXPECT_EQ(last->Order.Totals.Total, 33000);
  EXPECT_EQ(last->Order.Totals.Tax, 3000);

  TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  const std::string preview = Preview(*last);
  // On a whole-table receipt the earlier payments are deductions from the total and carry a minus:
  // 33,000 - 10,000 - 8,000 = 15,000, the amount of this payment.
  for (const char* line : {"Total                               33,000", "Prepaid - Cash                     -10,000",
                           "Prepaid - Card                      -8,000", "This payment                        15,000"})
    EXPECT_NE(preview.find(line), std::string::npos) << line << "\n" << preview;
  EXPECT_EQ(preview.find("Total Paid"), std::string::npos);
  EXPECT_EQ(preview.find("Remaining"), std::string::npos);

  // The table total becomes 33,001 while the payments still make 33,000. The comparison is exact,
  // so one unit is enough to fall back to the settlement's own line and total.
  Exec("UPDATE table_orders SET total_amount = total_amount + 1 WHERE table_order_id = :id",
       {{"id", lastTableOrderId}});
  auto offByOne = S::BuildForOrder(settlements_[2]);
  ASSERT_TRUE(offByOne);
  EXPECT_FALSE(offByOne->ShowsWholeTable);
  EXPECT_EQ(LinesOf(*offByOne), "잔액 결제x1;") << "the settlement's own line";
  EXPECT_EQ(offByOne->Order.Totals.Total, 15000);
  EXPECT_EQ(offByOne->PriorPayments.size(), 2u);
  // Not the whole table: the earlier payments are listed after the payments.
  const std::string own = Preview(*offByOne);
  // The stored line name is Korean, but the English receipt prints it translated, so the name is
  // not copied through as it is.
  EXPECT_NE(own.find("Balance payment"), std::string::npos) << own;
  EXPECT_NE(own.find("Prepaid - Card                       8,000"), std::string::npos) << own;
}

TEST_F(ReceiptContentTest, ARefundedSettlementLoadsNoPriorPayments) {
  PayInThreeSettlements();
  // This is the settlement that had one prior payment and 15,000 remaining in the test above. Once
  // it is refunded neither is loaded, and the balance is 0 rather than the -1 used for an
  // unreadable amount.
  Exec("UPDATE orders SET order_status = 'Refunded' WHERE order_id = :id", {{"id", settlements_[1]}});
  auto refunded = S::BuildForOrder(settlements_[1]);
  ASSERT_TRUE(refunded);
  EXPECT_TRUE(refunded->PriorPayments.empty());
  EXPECT_EQ(refunded->BalanceAfter, 0);
  EXPECT_FALSE(refunded->ShowsWholeTable);
}

TEST_F(ReceiptContentTest, TheRemainingAmountIsTheRunOfDigitsAfterItsKey) {
  struct TCase {
    const char* Meta;
    bool Found;
    int64_t Value;
  };
  // The digits may follow the colon after blanks or tabs, but a blank before the colon, a quote or
  // a minus sign means not found, as does a number too large for 64 bits. The second case is not a
  // raw string because its \t must become a real tab.
  const TCase cases[] = {
      {R"({"remaining_after":500})", true, 500},
      {"{\"remaining_after\": \t42,\"x\":1}", true, 42},
      {R"({"label":"a","remaining_after":0})", true, 0},
      {R"({"remaining_after":-5})", false, 0},
      {R"({"remaining_after":"500"})", false, 0},
      {R"({"remaining_after" : 500})", false, 0},
      {R"({"remaining":500})", false, 0},
      {R"({"remaining_after":99999999999999999999})", false, 0},
      {"", false, 0},
  };
  for (const TCase& c : cases) {
    // Starts at a value that no case expects, so a call that reports success without writing the
    // result is caught.
    int64_t value = -7;
    EXPECT_EQ(S::TryReadRemainingAfter(c.Meta, value), c.Found) << c.Meta;
    if (c.Found) EXPECT_EQ(value, c.Value) << c.Meta;
  }

  PayInThreeSettlements();
  // -1 stands for an unknown balance and must stay distinct from 0, which means nothing is left to
  // pay. The empty text comes last on purpose: the preview check after the loop needs the row to
  // be unreadable still.
  for (const auto& [meta, balance] : std::vector<std::pair<std::string, int64_t>>{
           {R"({"remaining_after":500})", 500}, {R"({"remaining_after":-5})", -1}, {"", -1}}) {
    Exec("UPDATE table_order_settlements SET meta_json = :meta WHERE order_id = :id",
         {{"meta", meta}, {"id", settlements_[1]}});
    auto content = S::BuildForOrder(settlements_[1]);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->BalanceAfter, balance) << meta;
  }
  // An unreadable remaining amount prints no balance line.
  TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  EXPECT_EQ(Preview(*S::BuildForOrder(settlements_[1])).find("Remaining"), std::string::npos);
}

TEST_F(ReceiptContentTest, PriorPaymentsSkipUnpaidSettlementsAndFallBackToTheOrderRecord) {
  PayInThreeSettlements();
  std::vector<TTablePriorPaymentEntry> entries;
  // An empty current order sets no limit, so all three settlements are returned, the balance
  // payment included.
  S::LoadPriorPayments(lastTableOrderId, "", entries);
  EXPECT_EQ(Describe(entries),
            "pre_payment|cash|10000||t;pre_payment|card|8000|A-1|t;balance_pay|cash|15000||t;");
  // The same vector is used again and goes from three entries to two, so the call replaces its
  // contents and does not add to them.
  S::LoadPriorPayments(lastTableOrderId, settlements_[2], entries);
  EXPECT_EQ(entries.size(), 2u);
  S::LoadPriorPayments(lastTableOrderId, "not-a-settlement", entries);
  EXPECT_TRUE(entries.empty()) << "a current order that is no settlement has nothing before it";
  // A blank table id yields an empty list, clearing whatever the vector held.
  S::LoadPriorPayments("  ", "", entries);
  EXPECT_TRUE(entries.empty());

  // Without payment rows the order record stands for the payment.
  Exec("DELETE FROM order_payments WHERE order_id = :id", {{"id", settlements_[0]}});
  // The second settlement keeps its payment row but is no longer marked paid on its order, and
  // that alone removes it. The first has lost its row and still appears, with method, amount and
  // time taken from the order.
  Exec("UPDATE orders SET payment_status = 'pending' WHERE order_id = :id", {{"id", settlements_[1]}});
  S::LoadPriorPayments(lastTableOrderId, settlements_[2], entries);
  EXPECT_EQ(Describe(entries), "pre_payment|cash|10000||t;");
  EXPECT_EQ(entries[0].PartialOrderId, settlements_[0]);
}

}  // namespace
}  // namespace varnel::test
