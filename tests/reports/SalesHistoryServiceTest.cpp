// The sales history: counter and delivery orders in one list checked against
// the database file through the sqlite3 shell; refunds of sales the sale flow
// stored (cash, card on the scripted terminal, mixed) with a failure injected
// in the ledger write, a repeat refused and a retry after a failed void; and
// reprints to the TCP printer double, each recorded. A refund is recorded
// under the method the sale was paid with, a store method's never as cash.
#include <gtest/gtest.h>

#include <thread>

#include "payments/PaymentAttemptRepository.h"
#include "payments/VanPaymentService.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterProfileRepository.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/SalesHistoryQuery.h"
#include "reports/SalesHistoryService.h"
#include "reports/ShiftCloseService.h"
#include "reports/SalesHistoryTestSupport.h"
#include "support/CustomPaymentMethods.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedVanProvider.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Runs the sales history service against a real database file and compares what it returns or
// writes with what SQL reads back. Sales are first stored through the fixture's helpers, then
// listed, refunded or reprinted, and the order's state, stock, points and terminal attempts are
// read again afterwards. Refund tests rely on one order of events: the card void happens at the
// terminal before the ledger is written, so a failed ledger write can be rolled back while the
// void stands.
class SalesHistoryServiceTest : public SalesHistoryTest {
 protected:
  TSalesHistoryService service_;
};

TEST_F(SalesHistoryServiceTest, TheMergedListFollowsTheChannelFilterNewestFirstAndMatchesTheFile) {
  PosOrder("p1", "2025-06-01T09:00:00", "COMPLETED", "paid", 1000);
  PosOrder("p2", "2025-06-01T11:00:00", "REFUNDED", "refunded", 2000);
  PosOrder("p3", "2025-06-02T08:00:00", "COMPLETED", "paid", 3000);
  ChannelOrder("b1", "BAEMIN", "2025-06-01T10:00:00", "COMPLETED", 15000);
  ChannelOrder("c1", "COUPANG_EATS", "2025-06-01T12:00:00", "CANCELLED", 9000);
  ChannelOrder("b2", "BAEMIN", "2025-06-03T10:00:00", "COMPLETED", 7000);

  // Channel names match in either case. The refunded filter also takes cancelled orders, which is
  // why c1 appears beside p2, and why completed finds nothing for COUPANG_EATS, whose one order is
  // cancelled.
  struct TCase {
    const char* Channel;
    const char* Status;
    const char* Expected;
  } cases[] = {
      {"ALL", "all", "b2,p3,c1,p2,b1,p1"}, {"all", "completed", "b2,p3,b1,p1"}, {"POS", "all", "p3,p2,p1"},
      {"baemin", "all", "b2,b1"},          {"ALL", "refunded", "c1,p2"},         {"COUPANG_EATS", "completed", ""},
  };
  for (const TCase& c : cases) {
    std::vector<TSaleHistorySummary> rows;
    service_.LoadMergedSales(kStore, "20250601", "20250603", "", c.Status, true, c.Channel, rows);
    EXPECT_EQ(Ids(rows), c.Expected) << c.Channel << " " << c.Status;
  }

  // The shorter range drops b2, leaving five rows to compare with the file: counter sales of 6000
  // and delivery orders of 24000, 30000 in all.
  std::vector<TSaleHistorySummary> rows;
  service_.LoadMergedSales(kStore, "20250601", "20250602", "", "all", true, "ALL", rows);
  std::string listed;
  int64_t total = 0, net = 0;
  for (const auto& r : rows) {
    listed += r.OrderId + "|" + (r.IsChannelOrder ? "1" : "0") + "\n";
    total += r.TotalAmount;
    net += r.NetPayout;
  }
  // Every listed row ends in a line break but the query's result does not, hence the one added at
  // the end.
  EXPECT_EQ(listed,
            Sql("SELECT id || '|' || d FROM (SELECT order_id AS id, placed_at AS t, 0 AS d FROM orders WHERE "
                "business_date BETWEEN '20250601' AND '20250602' UNION ALL SELECT id, order_timestamp, 1 FROM "
                "channel_orders WHERE replace(sale_date, '-', '') BETWEEN '20250601' AND '20250602') ORDER BY t "
                "DESC") + "\n");
  // The two tables spell dates differently, eight digits in orders and dashes in channel_orders,
  // so each bound is written in its own table's form for the text comparison to hold.
  EXPECT_EQ(std::to_string(total),
            Sql("SELECT (SELECT SUM(total_amount) FROM orders WHERE business_date <= '20250602') + (SELECT "
                "SUM(total_amount_minor) FROM channel_orders WHERE sale_date <= '2025-06-02')"));
  // A counter sale counts in full as net payout; only delivery orders have a separate payout
  // amount.
  EXPECT_EQ(std::to_string(net),
            Sql("SELECT (SELECT SUM(total_amount) FROM orders WHERE business_date <= '20250602') + (SELECT "
                "SUM(net_payout_minor) FROM channel_orders WHERE sale_date <= '2025-06-02')"));
  // Newest first, c1 at noon on 1 June follows p3 from the next day, so it is the second row. The
  // reference points into rows and must not be read once the next load has refilled them.
  const TSaleHistorySummary& delivery = rows[1];
  EXPECT_EQ(delivery.OrderId, "c1");
  EXPECT_EQ(delivery.OrderType, "DELIVERY");
  EXPECT_EQ(delivery.PaymentStatus, "paid");
  EXPECT_EQ(delivery.CommissionFee, 300);
  EXPECT_EQ(delivery.SalesChannel, "COUPANG_EATS");

  // Empty dates set no limit, so b2 from 3 June is found as well. The result also shows that a
  // load replaces the earlier rows and does not append to them.
  service_.LoadMergedSales(kStore, "", "", "Nb", "all", true, "ALL", rows);
  EXPECT_EQ(Ids(rows), "b2,b1") << "the keyword finds the channel order number";
}

TEST_F(SalesHistoryServiceTest, PagesOfAnySizeJoinIntoTheWholeListAndItsCount) {
  // Counter orders placed in the same second come newest stored first; a
  // delivery order at a counter order's time comes after it.
  PosOrder("p1", "2025-06-01T09:00:00", "COMPLETED", "paid", 1000);
  // These three and b1 share one second, so the time alone cannot tell a pager where it stopped.
  PosOrder("p2", "2025-06-01T10:00:00", "COMPLETED", "paid", 1000);
  PosOrder("p3", "2025-06-01T10:00:00", "REFUNDED", "refunded", 2000);
  PosOrder("p4", "2025-06-01T10:00:00", "COMPLETED", "paid", 3000);
  PosOrder("p5", "2025-06-02T08:00:00", "CANCELLED", "unpaid", 3000);
  PosOrder("p6", "2025-06-02T08:00:00", "COMPLETED", "pending", 3000);  // unpaid: never listed
  ChannelOrder("b1", "BAEMIN", "2025-06-01T10:00:00", "COMPLETED", 15000);
  ChannelOrder("c1", "COUPANG_EATS", "2025-06-02T07:00:00", "CANCELLED", 9000);
  // The refunded list holds p5 and c1, both cancelled, beside the refunded p3. The last entry
  // searches by order id through the keyword.
  const struct {
    const char* Channel;
    const char* Status;
    const char* Keyword;
    const char* Expected;
  } lists[] = {
      {"ALL", "all", "", "p5,c1,p4,p3,p2,b1,p1"},
      {"POS", "all", "", "p5,p4,p3,p2,p1"},
      {"ALL", "completed", "", "p4,p2,b1,p1"},
      {"ALL", "refunded", "", "p5,c1,p3"},
      {"BAEMIN", "all", "", "b1"},
      {"ALL", "all", "p4", "p4"},
  };
  for (const auto& l : lists) {
    std::vector<TSaleHistorySummary> whole;
    service_.LoadMergedSales(kStore, "20250601", "20250602", l.Keyword, l.Status, true, l.Channel, whole);
    EXPECT_EQ(Ids(whole), l.Expected) << l.Channel << " " << l.Status;
    // Small pages end inside the run of equal times: in threes the full list splits as p5,c1,p4
    // then p3,p2,b1 then p1. A row lost or repeated at such a cut would change the joined ids. A
    // page of 100 takes everything at once.
    for (int page : {1, 2, 3, 100}) {
      // A pager remembers its position, so each page size needs a new one.
      auto pager = service_.OpenMergedSales(kStore, "20250601", "20250602", l.Keyword, l.Status, true, l.Channel);
      EXPECT_EQ(pager->Count(), static_cast<int64_t>(whole.size())) << l.Channel << " " << l.Status;
      std::vector<TSaleHistorySummary> rows;
      int pages = 0;
      // FetchMore appends to rows and returns how many it added. The cap of 20 ends the loop if
      // AtEnd never turns true; the longest list here has seven rows, so it is out of reach in a
      // correct run, even one row at a time.
      while (!pager->AtEnd() && pages < 20) {
        const int added = pager->FetchMore(page, rows);
        EXPECT_LE(added, page);
        ++pages;
      }
      EXPECT_EQ(Ids(rows), l.Expected) << l.Channel << " " << l.Status << " in pages of " << page;
      EXPECT_EQ(pager->FetchMore(page, rows), 0) << "nothing after the end";
    }
  }
}

TEST_F(SalesHistoryServiceTest, APageIsReadInTheListsOrderThroughTheIndexAndNothingIsSorted) {
  for (const char* status : {"all", "completed", "refunded"}) {
    TSalesHistoryFilter filter{kStore, "20240602", "20250602", "", status, true};
    const std::string plan = TSalesHistoryQuery::ExplainPage(filter);
    // Reading along the placed_at index yields rows already in list order. SQLite names a
    // temporary B-tree in the plan when it has to sort, which would mean reading every matching
    // row before the first page could be returned.
    EXPECT_NE(plan.find("idx_orders_store_placed_at"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
    EXPECT_NE(plan.find("idx_table_order_settlements_order"), std::string::npos)
        << "each row's refund status by its order, not a scan of the settlements\n"
        << plan;
  }
}

TEST_F(SalesHistoryServiceTest, AnOrdersLinesComeFromItsOwnSide) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  ChannelOrder("b1", "BAEMIN", "2025-06-02T10:00:00", "COMPLETED", 16000);
  // The second item is inserted before the first, so the expected order, Chicken then Cola, cannot
  // come from the order of insertion.
  Exec("INSERT INTO channel_order_items (id, channel_order_id, item_seq, menu_name, quantity, unit_price_minor, "
       "total_price_minor, created_at) VALUES ('i2', 'b1', 2, 'Cola', 2, 500, 1000, 'x'), ('i1', 'b1', 1, "
       "'Chicken', 1, 14000, 15000, 'x')");
  // Two sauces at 500 on a 14000 item make the 15000 stored as the line's total, which is the
  // gross amount expected below.
  Exec("INSERT INTO channel_order_item_options (id, channel_order_item_id, option_seq, option_name, quantity, "
       "unit_price_minor, created_at) VALUES ('o1', 'i1', 1, 'Extra sauce', 2, 500, 'x')");
  auto describe = [](const TCartLineList& lines) {
    std::string out;
    for (const auto& l : lines) {
      out += l->MenuName + " x" + std::to_string(l->Quantity) + " " + std::to_string(l->GrossAmount());
      for (const auto& o : l->Options) out += " +" + o.OptionItemName;
      out += ";";
    }
    return out;
  };
  EXPECT_EQ(describe(service_.LoadOrderLines("b1", true)), "Chicken x1 15000 +Extra sauce;Cola x2 1000;");
  EXPECT_EQ(describe(service_.LoadOrderLines(order, false)), "Latte x1 4500;");
  // The flag alone chooses the tables searched; an id from the other side gives an empty list, not
  // an error.
  EXPECT_EQ(describe(service_.LoadOrderLines("b1", false)), "") << "a delivery order is not a counter order";
}

TEST_F(SalesHistoryServiceTest, ACashRefundGivesEverythingBackOnceAndASecondIsRefused) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  const std::string pointsAfterSale = Points();
  // The sale took one from stock. This must hold first, or the return to 10 after the refund would
  // prove nothing.
  ASSERT_EQ(Stock(), "9");
  ASSERT_TRUE(service_.RefundOrder(order, "User refund from sales history"));
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|cash:4500");
  EXPECT_EQ(Stock(), "10");
  EXPECT_EQ(Points(), "2000") << "the points the sale earned are taken back (was " << pointsAfterSale << ")";
  EXPECT_NE(Sql("SELECT COUNT(*) FROM refund_tax_lines WHERE order_id = '" + order + "'"), "0")
      << "the refund carries the order's tax lines";

  // The repeat is refused by an exception whose text ErrorOf returns. The state and stock are read
  // again to show that no second refund was stored and that stock did not go to 11.
  EXPECT_EQ(ErrorOf([&] { service_.RefundOrder(order, "again"); }), "This order is already refunded or cancelled.");
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|cash:4500");
  EXPECT_EQ(Stock(), "10");
}

TEST_F(SalesHistoryServiceTest, AFailureInEachLedgerStepRollsTheRefundBackAndTheVoidStays) {
  // Each entry makes a different write of the refund fail, so the rollback is tried from several
  // points in the ledger work.
  const struct {
    const char* Name;
    const char* Event;
  } steps[] = {
      {"t_points", "INSERT ON loyalty_transactions"},
      {"t_stock", "UPDATE ON menus"},
      {"t_status_log", "INSERT ON order_status_logs"},
      {"t_refund", "INSERT ON refund_transactions"},
  };
  for (const auto& step : steps) {
    // Every step needs a new sale, because the one before it ends fully refunded. The values to
    // compare with are taken after the sale and before the trigger is set.
    const std::string order = Sell({Tender("card", 4500)}, "card", true);
    const std::string before = State(order), points = Points(), stock = Stock();
    FailOn(step.Name, step.Event);
    EXPECT_NE(ErrorOf([&] { service_.RefundOrder(order, "r"); }), "") << step.Name;
    // The trigger has to go before the retry, or the same write would fail again.
    DropTrigger(step.Name);
    EXPECT_EQ(State(order), before) << step.Name;
    EXPECT_EQ(Points(), points) << step.Name;
    EXPECT_EQ(Stock(), stock) << step.Name;
    // A database rollback cannot undo what the terminal has already done. The attempt therefore
    // stays marked as cancelled, and the retry relies on that mark to finish the ledger without
    // asking for another void.
    EXPECT_EQ(Attempts(order), "cancelled/recovered") << step.Name << ": the void stays recorded";
    const int voids = terminal_->VoidCount();
    ASSERT_TRUE(service_.RefundOrder(order, "r")) << step.Name;
    EXPECT_EQ(terminal_->VoidCount(), voids) << "the cancelled approval is not voided twice";
    EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:4500") << step.Name;
  }
}

TEST_F(SalesHistoryServiceTest, TheRedeemedCouponComesBackOnlyWithTheRefund) {
  const TIssuedCoupon coupon = Coupon("ROAD1000", dkAmount, 1000);
  // The coupon takes 1000 off the 4500 item, so 3500 is paid, and 3500 is what the refund must
  // give back.
  const std::string order = Sell({Tender("cash", 3500)}, "cash", false, &coupon);
  const std::string redeemed = Sql("SELECT status FROM issued_coupons WHERE coupon_code = 'ROAD1000'");
  const std::string paid = State(order);
  FailOn("t_coupon", "UPDATE ON issued_coupons");
  EXPECT_NE(ErrorOf([&] { service_.RefundOrder(order, "r"); }), "");
  DropTrigger("t_coupon");
  // A failed coupon update undoes the whole refund: the coupon is still redeemed, the order still
  // paid and the item still out of stock at 9.
  EXPECT_EQ(Sql("SELECT status FROM issued_coupons WHERE coupon_code = 'ROAD1000'"), redeemed);
  EXPECT_EQ(State(order), paid);
  EXPECT_EQ(Stock(), "9");

  ASSERT_TRUE(service_.RefundOrder(order, "r"));
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|cash:3500");
  EXPECT_NE(Sql("SELECT status FROM issued_coupons WHERE coupon_code = 'ROAD1000'"), redeemed);
  // IFNULL makes a missing order link and an empty one read the same; either way the coupon is no
  // longer tied to the sale.
  EXPECT_EQ(Sql("SELECT IFNULL(redeemed_order_id, '') FROM issued_coupons WHERE coupon_code = 'ROAD1000'"), "");
}

TEST_F(SalesHistoryServiceTest, AFailedVoidOfAMixedOrderLeavesItPaidAndARetryCompletesAsCard) {
  const std::string order = Sell({Tender("cash", 1500), Tender("card", 3000)}, "mixed", true);
  const std::string paid = State(order);
  // The queued answer serves the first void only, so the retry gets the terminal's normal
  // approval.
  terminal_->VoidAnswers.push_back(TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "99", "Declined"));
  // A declined void is reported by returning false, not by an exception as with a ledger failure.
  // Nothing is refunded, the cash part included, and the attempt stays approved so that it can be
  // voided later.
  EXPECT_FALSE(service_.RefundOrder(order, "r"));
  EXPECT_EQ(State(order), paid);
  EXPECT_EQ(Attempts(order), "approved/none");
  EXPECT_EQ(Stock(), "9");

  ASSERT_TRUE(service_.RefundOrder(order, "r"));
  // The declined request counts too, so the two calls make two voids.
  EXPECT_EQ(terminal_->VoidCount(), 2);
  EXPECT_EQ(Attempts(order), "cancelled/recovered");
  // The full 4500 is recorded as card although 1500 of it was paid in cash.
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:4500");
}

TEST_F(SalesHistoryServiceTest, ACardPaymentWithoutAnAttemptIsNamedForTheTerminalAndTheRefundCompletes) {
  // Charged on a terminal outside the program: the payment holds the approval, no attempt exists.
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  // Turning a stored cash sale into a card payment gives it an approval number with no attempt
  // behind it.
  Exec("UPDATE order_payments SET payment_method = 'card', approval_no = 'OFF-77' WHERE order_id = :id",
       {{"id", order}});
  TSalesRefundOutcome outcome;
  ASSERT_TRUE(service_.RefundOrder(order, "r", outcome));
  // With no attempt to void, the terminal is never called. The refund is still recorded, and the
  // approval number is handed back so the caller can name the payment that remains to be cancelled
  // on the terminal.
  EXPECT_EQ(outcome.UnvoidedApprovals, std::vector<std::string>{"OFF-77"});
  EXPECT_FALSE(outcome.Table.ReopenRefused);
  EXPECT_EQ(terminal_->VoidCount(), 0);
  EXPECT_EQ(State(order), "REFUNDED|refunded|1|card:4500");
}

// The refund names what the sale took: a store method by its code, several
// kinds of tender (points among them) as mixed, a card with anything as card (its void was the
// refund), cash as cash.
TEST_F(SalesHistoryServiceTest, ARefundIsRecordedUnderTheMethodTheSaleWasPaidWith) {
  const std::string voucher = "custom:" + SaveActiveCustomMethod("Gift voucher");
  const std::string meal = "custom:" + SaveActiveCustomMethod("Meal card");
  // Every set of tenders adds up to 4500. What counts is the number of different methods, not of
  // payments: 2500 and 2000 on one voucher method stay under its code, while two store methods
  // become mixed.
  const struct {
    const char* Name;
    std::vector<TOrderPaymentEntry> Tenders;
    std::string OrderMethod;
    bool Card;
    std::string Refund;
  } cases[] = {
      {"the store's method", {Tender(voucher, 4500)}, voucher, false, voucher},
      {"the store's method in two parts", {Tender(voucher, 2500), Tender(voucher, 2000)}, voucher, false, voucher},
      {"with cash", {Tender(voucher, 3000), Tender("cash", 1500)}, "mixed", false, "mixed"},
      {"two store methods", {Tender(voucher, 3000), Tender(meal, 1500)}, "mixed", false, "mixed"},
      {"with a card", {Tender(voucher, 1500), Tender("card", 3000)}, "mixed", true, "card"},
      {"points with cash", {Tender("points", 1000), Tender("cash", 3500)}, "mixed", false, "mixed"},
      {"cash", {Tender("cash", 4500)}, "cash", false, "cash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string order = Sell(c.Tenders, c.OrderMethod, c.Card);
    ASSERT_TRUE(service_.RefundOrder(order, "r"));
    EXPECT_EQ(State(order), "REFUNDED|refunded|1|" + c.Refund + ":4500");
  }
}

// Yesterday's sale paid with a voucher and cash, refunded today: today's
// drawer paid back the cash part only, so that is all the shift close
// expects to be missing from it.
TEST_F(SalesHistoryServiceTest, AStoreMethodsShareOfARefundIsNoCashPaidOutAtTheShiftClose) {
  const std::string id = SaveActiveCustomMethod("Gift voucher");
  const std::string order = Sell({Tender("custom:" + id, 3000), Tender("cash", 1500)}, "mixed", false);
  // Moving the sale to the day before keeps its 1500 in cash out of today's takings, where it
  // would cancel out the cash paid back.
  Exec("UPDATE orders SET business_date = '20250601' WHERE order_id = :id", {{"id", order}});
  std::string error;
  ASSERT_TRUE(TShiftCloseService::OpenShift("", error, 50000)) << error;
  ASSERT_TRUE(service_.RefundOrder(order, "r"));
  TShiftCloseSummary summary;
  TShiftCloseService::BuildCloseSummary("20250602", summary);
  // The drawer should hold 48500. Taking the whole 4500 refund as cash would give 45500 and show a
  // surplus of 3000 at the count.
  EXPECT_EQ(summary.ExpectedCash, 50000 - 1500);
}

TEST_F(SalesHistoryServiceTest, ImportedAndMissingOrdersAreRefusedWithNothingWritten) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  const std::string paid = State(order);
  // The order is an ordinary paid sale except for this flag, so the flag alone causes the refusal.
  Exec("UPDATE orders SET is_restored = 1 WHERE order_id = :id", {{"id", order}});
  EXPECT_EQ(ErrorOf([&] { service_.RefundOrder(order, "r"); }),
            "레거시 이관/복원 매출은 POS에서 환불할 수 없습니다. (VAN 승인 이력이 없습니다)");
  EXPECT_EQ(ErrorOf([&] { service_.RefundOrder("nope", "r"); }), "Order not found for refund: nope");
  EXPECT_EQ(State(order), paid);
}

TEST_F(SalesHistoryServiceTest, ReprintsGoToThePrinterAndEveryAttemptIsRecorded) {
  const std::string order = Sell({Tender("cash", 4500)}, "cash", false);
  ChannelOrder("b1", "BAEMIN", "2025-06-02T10:00:00", "COMPLETED", 15000);
  Exec("INSERT INTO channel_order_items (id, channel_order_id, item_seq, menu_name, quantity, unit_price_minor, "
       "total_price_minor, created_at) VALUES ('i1', 'b1', 1, 'Chicken', 1, 15000, 15000, 'x')");
  std::string code, message;

  // No printer has been saved yet, so the reprint stops before any connection is made.
  EXPECT_FALSE(service_.ReprintReceipt(order, code, message));
  EXPECT_EQ(code, "printer_not_configured");
  EXPECT_EQ(message, "Receipt printer is not enabled or configured");

  TTcpPrinterDouble tcp;
  TPrinterProfile printer = TcpReceiptPrinter(tcp.Port());
  TPrinterProfileRepository::Upsert(printer);
  // A host of only spaces counts as none, even on an enabled printer.
  printer.ConnectionValue1 = " ";
  TPrinterProfileRepository::Upsert(printer);
  EXPECT_FALSE(service_.ReprintReceipt(order, code, message)) << "enabled without a host is not configured";
  EXPECT_EQ(code, "printer_not_configured");
  printer.ConnectionValue1 = "127.0.0.1";
  TPrinterProfileRepository::Upsert(printer);

  EXPECT_TRUE(service_.ReprintReceipt(order, code, message));
  // Success clears both outputs, which still held the error of the call before.
  EXPECT_EQ(code + message, "");
  EXPECT_TRUE(service_.ReprintDeliveryOrderSlip("b1", code, message));
  EXPECT_EQ(code + message, "");
  // Jobs reach the double over TCP apart from this thread, so the test waits for them to settle
  // before counting. Two are expected, the receipt and the slip, as the refused attempts sent
  // nothing.
  ASSERT_TRUE(tcp.WaitForQuiet());
  EXPECT_EQ(tcp.JobCount(), 2u);
  const std::vector<uint8_t> printed = tcp.JobBytes();
  EXPECT_NE(std::string(printed.begin(), printed.end()).find("Chicken"), std::string::npos)
      << "the slip lists the delivery order's lines";
  EXPECT_FALSE(service_.ReprintDeliveryOrderSlip("none", code, message));
  EXPECT_EQ(code, "order_not_found");

  // The printer is still configured but now turns connections away, which gives a different code
  // from a missing setup. The message's wording is not fixed here, only that there is one.
  tcp.Refuse();
  EXPECT_FALSE(service_.ReprintReceipt(order, code, message));
  EXPECT_EQ(code, "print_failed");
  EXPECT_NE(message, "");

  // Six attempts give six rows in the order made, including one for an id that matches no order.
  // The last row contains the message from the failed print above, so no other reprint may
  // overwrite it before this check.
  EXPECT_EQ(Sql("SELECT target_type || '|' || order_id || '|' || reprint_type || '|' || print_result || '|' || "
                "operator_comment FROM order_reprints ORDER BY rowid"),
            "receipt|" + order + "|reprint|fail|printer_not_configured: Printer not enabled or configured\n" + "receipt|" + order +
                "|reprint|fail|printer_not_configured: Printer not enabled or configured\n" + "receipt|" + order +
                "|reprint|success|User requested reprint from sales history\n"
                "delivery_slip|b1|reprint|success|User requested delivery slip reprint\n"
                "delivery_slip|none|reprint|fail|order_not_found: Delivery order not found\n"
                "receipt|" + order + "|reprint|fail|print_failed: " + message);
}

}  // namespace
}  // namespace varnel::test
