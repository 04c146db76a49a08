// The sales restore against the back-office double: pages followed by their
// cursor, what a restored order writes, a page that fails rolled back and
// fetched again, cool-downs, and the bounded shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "../BackOfficeFixture.h"
#include "backoffice/SalesSyncService.h"
#include "backoffice/ServerHttpClient.h"
#include "backoffice/sync/SalesRestoreSyncService.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "support/HostileJson.h"
#include "support/JsonSplice.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/UiThreadWatch.h"

namespace varnel::test {
namespace {

using Sync = TSalesRestoreSyncService;
using json = nlohmann::json;

// Builds an order with sound defaults and lets extra replace single members. A null in extra is
// kept as an explicit null and does not remove the member, which is how a test sends an order
// without a business date.
json Order(const std::string& id, const std::string& displayNo, json extra = json::object()) {
  json order = {{"orderId", id}, {"orderNo", "N-" + id}, {"displayOrderNo", displayNo},
                {"businessDate", "20250301"}, {"totalAmount", 5000}, {"orderStatus", "completed"}};
  order.update(extra);
  return order;
}

// Wraps an order in the envelope of the restore answer. The order must have an orderId, as the
// server id is derived from it: o1 gives srv-o1. Lines, payments and the like are handed in
// through snapshot, beside the order.
json Item(const json& order, json snapshot = json::object()) {
  snapshot["order"] = order;
  return {{"serverId", "srv-" + order["orderId"].get<std::string>()}, {"schemaVersion", 2}, {"snapshot", snapshot}};
}

// items is taken as it is, list or not, so that the refusal cases can send a wrong type; fields
// carries the cursor and completion members.
std::string Page(const json& items, json fields) {
  fields["items"] = items;
  return fields.dump();
}

// Fixture for the restore, which fetches one page per run. The service is static and is reset
// around each test. Its RunOnce leaves the test clock alone, unlike a helper that steps over a
// waiting time, because the cool-downs are part of what is tested here.
class SalesRestoreSyncTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    Sync::ResetForTests();
    SignIn();
  }
  void TearDown() override {
    Sync::ResetForTests();
    // The cap is static too; a test that lowered it and then stopped at a failed assertion would
    // otherwise pass its short time-out on to the next test.
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    BackOfficeTest::TearDown();
  }
  // Starts a run and serves its steps until it ended; false when none started.
  bool RunOnce() {
    bool done = false;
    Sync::Start([&] { done = true; });
    if (!Sync::IsRunning()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bounded by real time, since the test clock does not move on its own; the run needs its steps
    // pumped from the UI queue to reach the end.
    while (!done && std::chrono::steady_clock::now() < deadline) {
      ui_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done);
    return true;
  }
  // Replaces the whole script of the double, so a test can change what is served between two runs.
  void Pages(std::vector<TRestorePage> pages) {
    office_.EditStore(kStoreId, [&](TStoreState& s) { s.Restore.Pages = pages; });
  }
  std::vector<std::string> Queries() { return office_.Store(kStoreId)->Restore.Queries; }
  // name is the suffix with its colon, such as ":after_id"; the service supplies the prefix.
  std::string Checkpoint(const std::string& name) { return Sync::ReadCheckpoint(Sync::CheckpointPrefix() + name); }
  // An order made on this terminal, with a total of 777 that no restored order uses, so that an
  // overwrite would show at once.
  static void LocalOrder(const std::string& id, const std::string& displayNo) {
    Exec("INSERT INTO orders (order_id, order_no, display_order_no, store_profile_id, order_type, sales_channel, "
         "order_status, total_amount, placed_at, business_date, created_at, updated_at) VALUES (:id, :id, :no, "
         "'local-default-store', 'STORE', 'pos', 'completed', 777, 'x', '20250301', 'x', 'x')",
         {{"id", id}, {"no", displayNo}});
  }
};

TEST_F(SalesRestoreSyncTest, ThreePagesFollowTheirCursorAndAFinishedRestoreNeverStartsAgain) {
  // The two local orders set up two different clashes: local-1 shares only the display number A-1
  // with the restored o1, whereas o-old shares its order id with a restored order.
  LocalOrder("local-1", "A-1");
  LocalOrder("o-old", "Z-9");
  // Sent as JSON text inside the payment and not as a nested object, hence the dump() where it is
  // used; the tender columns are filled from it.
  const json tenderMeta = {{"tender", {{"currency", "USD"}, {"minor_unit", 2}, {"amount", 400},
                                       {"rate_num", 1250}, {"rate_den", 1}}}};
  // One order with each kind of child row. Several members are left out on purpose to show what is
  // filled in: the line has no quantity and becomes 1, the refund has no method and becomes
  // "other", the tax line has no mode and becomes "additive". The localised payment type and the
  // upper-case CARD both end up as "card".
  const json first = Item(Order("o1", "A-1", {{"placedAt", "20250307140509"}, {"terminalCodeSnapshot", "01"},
                                              {"terminalDailySequence", 57}}),
                          {{"items", {{{"orderItemId", "i1"}, {"itemName", "Latte"}, {"priceAmount", 4500},
                                       {"options", {{{"optionItemName", "Oat"}, {"priceDelta", 500}}}}}}},
                           {"payments", {{{"orderPaymentId", "p1"}, {"paymentType", "신용카드"}, {"amount", 5000},
                                          {"paymentMetaJson", tenderMeta.dump()}}}},
                           {"paymentAttempts", {{{"paymentAttemptId", "pa1"}, {"paymentMethod", "CARD"},
                                                 {"amount", 5000}, {"approvedAt", "20250307140600"}}}},
                           {"statusLogs", {{{"orderStatusLogId", "sl1"}, {"toStatus", "completed"}}}},
                           {"refundTransactions", {{{"refundTransactionId", "r1"}, {"refundAmount", 100}}}},
                           {"taxLines", {{{"taxCode", "VAT"}, {"taxName", "VAT"}, {"rateBp", 1000}}}},
                           {"refundTaxLines", {{{"refundTransactionId", "r1"}, {"refundedTaxAmount", 9}}}}});
  // Total 1 against the local 777: the local order must win, and the page must still go through
  // with its other order.
  const json clash = Item(Order("o-old", "Q-1", {{"totalAmount", 1}}));
  const json second = Item(Order("o2", "", {{"businessDate", nullptr}}));  // no times, no date
  const json third = Item(Order("o3", "B-3", {{"businessDate", "20250302"}}));
  // The three ways a page can end. The first leaves its day unfinished, so the next request
  // continues after c1 within that day. The second does not say so, and its nextAfterId must be
  // ignored. The third is complete and ends the restore. Single orders are wrapped with
  // json::array because braces around one value may just copy it instead of making a list.
  Pages({{Page({first, clash}, {{"dayComplete", false}, {"businessDate", "20250301"}, {"nextAfterId", "c1"}}), "c1",
          "20250301"},
         {Page(json::array({second}), {{"businessDate", "20250301"}, {"nextAfterId", "ignored"}}), "", "20250301"},
         {Page(json::array({third}), {{"complete", true}, {"businessDate", "20250302"}}), "x", "20250302"}});

  EXPECT_TRUE(Sync::HasPendingRestore());
  // The runs follow each other without moving the clock: a page that applied brings no cool-down.
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(RunOnce()) << run;
  const auto q = Queries();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].find("afterId"), std::string::npos);
  // Three months back from the test's date, 2025-03-07. The window start is repeated in each
  // request, next to the cursor.
  EXPECT_NE(q[0].find("fromBusinessDate=20241207"), std::string::npos) << q[0];
  EXPECT_NE(q[0].find("pageSize=25"), std::string::npos);
  EXPECT_NE(q[1].find("afterBusinessDate=20250301&afterId=c1"), std::string::npos) << q[1];
  EXPECT_NE(q[2].find("afterBusinessDate=20250301"), std::string::npos) << q[2];
  EXPECT_EQ(q[2].find("afterId"), std::string::npos) << q[2];
  for (const auto& query : q) EXPECT_NE(query.find("fromBusinessDate=20241207"), std::string::npos) << query;

  // Complete for good: nothing pending, no further request.
  EXPECT_FALSE(Sync::HasPendingRestore());
  EXPECT_FALSE(RunOnce());
  // An hour later a start is still declined, so it is the stored completion that stops it and not
  // a cool-down.
  clock_.AdvanceMs(3600 * 1000);
  EXPECT_FALSE(RunOnce());
  EXPECT_EQ(Queries().size(), 3u);
  EXPECT_EQ(Checkpoint(":complete"), "1");
  EXPECT_EQ(Checkpoint(":after_business_date"), "20250302");
  EXPECT_EQ(Checkpoint(":after_id"), "");

  // The connection is put to idle and the file is then read by a separate program, so the rows
  // below are committed and not just visible to the connection that wrote them.
  dmDatabase->ResetToIdle();
  // o1 keeps A-1 as its original display number but shows A-1-R-o1, as local-1 already holds A-1;
  // o3 has no clash and stays B-3. Compact times such as 20250307140509 are stored as
  // 2025-03-07T14:05:09. The payment attempt goes to the audit table and payment_attempts stays
  // empty. Daily sequence 57 becomes the local terminal's counter for that day.
  EXPECT_EQ(SqliteShell(DbPath(),
                        "SELECT order_id, server_id, display_order_no, restore_original_display_order_no, placed_at, "
                        "business_date, is_restored, restore_source_version, sync_status, terminal_id IS NULL "
                        "FROM orders WHERE order_id IN ('o1', 'o3') ORDER BY order_id;"
                        "SELECT total_amount FROM orders WHERE order_id = 'o-old';"
                        "SELECT menu_name_snapshot, base_price_snapshot, quantity, line_total_amount FROM order_items;"
                        "SELECT option_item_name_snapshot, price_delta_snapshot, quantity FROM order_item_options;"
                        "SELECT payment_method, amount, tender_currency_code, tender_amount, tender_rate_num "
                        "FROM order_payments;"
                        "SELECT source_attempt_id, payment_method, approved_at FROM restored_payment_attempt_audits;"
                        "SELECT COUNT(*) FROM payment_attempts;"
                        "SELECT refund_method, refund_amount, order_payment_id IS NULL FROM refund_transactions;"
                        "SELECT calc_mode, rate_bp FROM order_tax_lines;"
                        "SELECT refunded_tax_amount FROM refund_tax_lines;"
                        "SELECT COUNT(*) FROM order_status_logs;"
                        "SELECT business_date, last_sequence FROM order_daily_counters "
                        "WHERE terminal_id = 'local-default-terminal';"),
            "o1|srv-o1|A-1-R-o1|A-1|2025-03-07T14:05:09|20250301|1|2|synced|1\n"
            "o3|srv-o3|B-3|B-3|2025-03-07T14:00:00|20250302|1|2|synced|1\n"
            "777\n"
            "Latte|4500|1|4500\n"
            "Oat|500|1\n"
            "card|5000|USD|400|1250\n"
            "pa1|card|2025-03-07T14:06:00\n"
            "0\n"
            "other|100|1\n"
            "additive|1000\n"
            "9\n"
            "1\n"
            "20250301|57\n");
  // An order without times takes the time it was restored and that date.
  EXPECT_EQ(Text("SELECT placed_at || '|' || business_date || '|' || display_order_no FROM orders "
                 "WHERE order_id = 'o2'"),
            "2025-03-07T14:00:00|20250307|o2");
  // Restored orders are already on the back office: the upload never offers them.
  const auto pending = TSalesSyncService::ListPendingOrders(50);
  for (const char* id : {"o1", "o2", "o3"})
    EXPECT_EQ(std::count(pending.begin(), pending.end(), id), 0) << id;
}

// The page's day has its counters raised to the numbers restored under any
// terminal code, in the page's write: stored in the file, so that no new
// sale draws one of them again.
TEST_F(SalesRestoreSyncTest, TheRestoredDaysCountersAreStoredWithThePage) {
  // The order carries terminal code 02 and number 80, yet the counter checked below is the one of
  // the local terminal: it must reach 80 whichever terminal code the number was drawn under.
  Pages({{Page(json::array({Item(Order("o1", "20250301-02-0080",
                                       {{"terminalCodeSnapshot", "02"}, {"terminalDailySequence", 80}}))}),
               {{"complete", true}, {"businessDate", "20250301"}}),
          "", "20250301"}});
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Checkpoint(":complete"), "1");
  dmDatabase->ResetToIdle();
  EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT business_date || '|' || last_sequence FROM order_daily_counters "
                                           "WHERE terminal_id = 'local-default-terminal';")),
            "20250301|80");
  EXPECT_EQ(WriteLockRefusal(DbPath()), "");
}

TEST_F(SalesRestoreSyncTest, APageFailingHalfWayLeavesNothingAndIsFetchedAgain) {
  // Only the second order has the payment of 666 that the trigger rejects, so o1 is written before
  // the failure and its absence afterwards proves the rollback.
  Pages({{Page({Item(Order("o1", "1")), Item(Order("o2", "2"), {{"payments", {{{"amount", 666}}}}})},
               {{"dayComplete", false}, {"businessDate", "20250301"}, {"nextAfterId", "c1"}}),
          "c1", "20250301"}});
  Exec("CREATE TRIGGER fail_payment BEFORE INSERT ON order_payments WHEN NEW.amount = 666 "
       "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END",
       {});
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(CountLog("SalesRestoreSync.ApplyPage: "), 1);
  dmDatabase->ResetToIdle();
  // No checkpoint row either: had the cursor been stored apart from the orders, the next run would
  // skip the page that was lost.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM orders; SELECT COUNT(*) FROM sync_checkpoints;"), "0\n0\n");

  Exec("DROP TRIGGER fail_payment", {});
  ASSERT_TRUE(RunOnce());  // no cool-down after a page that did not apply
  const auto q = Queries();
  ASSERT_EQ(q.size(), 2u);
  // An identical request shows that the cursor did not move. After the second run it stands at c1,
  // stored with the two orders.
  EXPECT_EQ(q[1], q[0]);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE is_restored = 1"), 2);
  EXPECT_EQ(Checkpoint(":after_id"), "c1");
}

TEST_F(SalesRestoreSyncTest, APageNoStoreCouldHoldIsRefusedWholeAndNotFetchedAgainAtOnce) {
  // Each page starts with a sound order, so a refusal must take it back too.
  const json good = Item(Order("o-good", "G-1"));
  // Puts the sound order first and the faulty one second. extra changes the order itself, snapshot
  // its child rows.
  const auto withOrder = [&](json extra, json snapshot = json::object()) {
    return Page({good, Item(Order("o-bad", "B-1", std::move(extra)), std::move(snapshot))},
                {{"complete", true}, {"businessDate", "20250301"}});
  };
  // The same page with a single faulty line item, while the order that owns it is sound.
  const auto withLine = [&](json line) { return withOrder(json::object(), {{"items", json::array({line})}}); };
  json manyOrders = json::array();
  // One order more than the page size of 25 that the service asks for, the smallest excess.
  for (int i = 0; i < 26; ++i) manyOrders.push_back(Item(Order("o" + std::to_string(i), std::to_string(i))));
  // The totals step through the ways a number can fail to fit: 18446744073709551615 is the largest
  // unsigned 64-bit value, 99999999999999999999 lies beyond any 64-bit integer and so has to be
  // spliced in as text, and 1e300 is whole but far too large. The huge name and the deep nesting
  // are spliced in as well, after the page was built. Each reason names the member, so a page
  // refused for another cause does not pass.
  struct TCase {
    const char* name;
    std::string page;
    const char* reason;  // a piece of the logged refusal
  } cases[] = {
      {"total of 2^64-1", withOrder({{"totalAmount", 18446744073709551615ULL}}), "\"totalAmount\" is out of range"},
      {"total of 10^20", SpliceJson(withOrder({{"totalAmount", "@N@"}}), "@N@", "99999999999999999999"),
       "\"totalAmount\" is out of range"},
      {"total of 1e300", withOrder({{"totalAmount", 1e300}}), "\"totalAmount\" is out of range"},
      {"total with a fraction", withOrder({{"totalAmount", 5000.9}}), "\"totalAmount\" is not a whole number"},
      {"negative total", withOrder({{"totalAmount", -5000}}), "\"totalAmount\" is out of range"},
      {"total as text", withOrder({{"totalAmount", "5000"}}), "\"totalAmount\" is not a number"},
      {"negative line quantity", withLine({{"itemName", "Latte"}, {"quantity", -3}}), "\"quantity\" is out of range"},
      {"negative option price",
       withLine({{"itemName", "Latte"}, {"options", {{{"optionItemName", "Oat"}, {"priceDelta", -500}}}}}),
       "\"priceDelta\" is out of range"},
      {"name of 10 MB", SpliceJson(withLine({{"menuName", "@NAME@"}}), "@NAME@", LongJsonText(10u << 20)),
       "\"menuName\" is longer than 80 characters"},
      {"order number with a control character", withOrder({{"orderNo", "N\u0001"}}), "\"orderNo\" holds a control character"},
      {"line id with a quote", withLine({{"orderItemId", "i\"1"}}), "\"orderItemId\" is no record id"},
      {"payment id of 200 characters",
       withOrder(json::object(), {{"payments", {{{"orderPaymentId", std::string(200, 'p')}, {"amount", 1}}}}}),
       "\"orderPaymentId\" is no record id"},
      {"deep member", SpliceJson(withOrder({{"customerName", "@DEEP@"}}), "@DEEP@", NestedArrays(kHostileDepth, "")),
       "JSON nesting deeper than 64 levels"},
      {"26 orders for a page of 25", Page(manyOrders, {{"complete", true}}), "26 orders for a page of 25"},
      {"items that is no list", Page(json::object({{"o", 1}}), {{"complete", true}}), "\"items\" is not a list"},
      {"an order that is text", Page(json::array({good, "o-bad"}), {{"complete", true}}), "\"items\" holds o-bad"},
      {"complete as text", Page(json::array({good}), {{"complete", "yes"}}), "\"complete\" is not true or false"},
      {"business date that is no date", Page(json::array({good}), {{"businessDate", "2025-03-01"}}),
       "\"businessDate\" is no date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refused page starts a waiting time, as the end of the loop body checks; without the
    // reset the next case could not start.
    Sync::ResetForTests();
    Pages({{c.page, "", ""}});
    // Several cases share a reason, for instance "totalAmount" being out of range, so only the
    // increase counts.
    const int refusals = CountLog(c.reason);
    ASSERT_TRUE(RunOnce());
    EXPECT_EQ(CountLog(c.reason), refusals + 1);
    dmDatabase->ResetToIdle();
    // The sound order in front of the faulty one must be gone too, and no cursor may be stored for
    // a page that was not taken.
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM orders; SELECT COUNT(*) FROM order_items;"
                                    "SELECT COUNT(*) FROM sync_checkpoints;"),
              "0\n0\n0\n");
    // The same page is not asked for again at once.
    EXPECT_FALSE(RunOnce());
  }

  // Once the back office sends a sound page, it is restored: a refund may
  // carry a negative amount, and a whole number written as 2.0 is 2.
  Sync::ResetForTests();
  // 5000.0 and 2.0 are written to the page as floating-point numbers and must be stored as 5000
  // and 2. This is the counterpart of the refused 5000.9: it is the fraction that counts, not the
  // spelling.
  const json sound = Item(Order("o-good", "G-1", {{"totalAmount", 5000.0}}),
                          {{"refundTransactions", {{{"refundTransactionId", "r1"}, {"refundAmount", -100}}}},
                           {"items", {{{"itemName", "Latte"}, {"quantity", 2.0}, {"priceAmount", 2500}}}}});
  Pages({{Page(json::array({sound}), {{"complete", true}, {"businessDate", "20250301"}}), "", ""}});
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Text("SELECT total_amount || '|' || (SELECT refund_amount FROM refund_transactions) || '|' || "
                 "(SELECT quantity FROM order_items) FROM orders WHERE order_id = 'o-good'"),
            "5000|-100|2");
  EXPECT_FALSE(Sync::HasPendingRestore());
}

TEST_F(SalesRestoreSyncTest, TheUiThreadKeepsTickingThroughSilenceAHugePageAndASlowAnswer) {
  // The back office holds each answer until the UI thread has turned a few
  // times while the request was out: a UI thread that waited on it would
  // never get there, and the run would end only by the hold's deadline.
  constexpr int kWaitMs = 1000;
  constexpr int kUiTurns = 3;
  // The gate counts UI turns only while a transfer is out, so turns before the request do not open
  // it early.
  const auto underWay = [] { return TServerHttpClient::TransfersUnderWay() > 0; };
  // Runs the service once under a gate. At least one hold is demanded, because a fault that
  // matched no request would otherwise let the test pass without having held anything; equal
  // counts then mean that no hold ended by its own deadline.
  const auto runWatched = [&](TUiTurnGate& gate) {
    bool done = false;
    const TUiWatch w = ServeWatchingUi(ui_, [&] { Sync::Start([&] { done = true; }); }, [&] { return done; }, gate);
    EXPECT_TRUE(w.Done);
    EXPECT_GE(gate.Holds(), 1);
    EXPECT_EQ(gate.Opened(), gate.Holds()) << "every answer held came by the UI's turns; turns: " << w.Turns;
  };
  // Silent: once the UI has turned, the request stays unanswered past the time-out.
  TUiTurnGate silent(kUiTurns);
  silent.UnderWay = underWay;
  TServerHttpClient::SetIoTimeoutCapForTests(kWaitMs);
  // A delay of 3000 ms against the client's cap of 1000 ms forces the time-out. The limit of one
  // keeps the fault away from the later parts of the test.
  office_.SetFault("GET", "/posSales/restore", TRouteFault::Delay(3 * kWaitMs).Limit(1).HeldBy(silent));
  runWatched(silent);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0);

  // 20,000 orders where 25 were asked for: refused before the UI thread sees it.
  Sync::ResetForTests();
  // The cap is lifted before the big page, whose transfer should fail on its number of orders and
  // not on time.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  json many = json::array();
  for (int i = 0; i < 20000; ++i) many.push_back(Item(Order("o" + std::to_string(i), std::to_string(i))));
  Pages({{Page(many, {{"complete", true}, {"businessDate", "20250301"}}), "", ""}});
  TUiTurnGate huge(kUiTurns);
  huge.UnderWay = underWay;
  office_.SetFault("GET", "/posSales/restore", TRouteFault().Limit(1).HeldBy(huge));
  runWatched(huge);
  // The refusal names the number received, and the order table stays empty, so not even the first
  // 25 orders are taken.
  EXPECT_EQ(CountLog("20000 orders for a page of 25"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0);

  // Slow but answering: the page is restored and nothing is asked twice.
  Sync::ResetForTests();
  TUiTurnGate slow(kUiTurns);
  slow.UnderWay = underWay;
  // No limit here, so a second request for the page would be held and watched as well.
  office_.SetFault("GET", "/posSales/restore", TRouteFault().HeldBy(slow));
  Pages({{Page(json::array({Item(Order("o1", "1"))}), {{"complete", true}, {"businessDate", "20250301"}}), "", ""}});
  runWatched(slow);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE order_id = 'o1'"), 1);
  EXPECT_FALSE(Sync::HasPendingRestore());
}

TEST_F(SalesRestoreSyncTest, FailuresCoolDownForTheirTime) {
  // minSeconds is the shortest wait each failure must cause; for the 429 it equals the 120 sent
  // along with the answer. The time-out case delays by 1500 ms against a cap of 300 ms.
  struct TCase {
    const char* name;
    std::function<void()> arrange;
    int minSeconds;
  } cases[] = {
      {"404", [&] { office_.EditStore(kStoreId, [](TStoreState& s) { s.Restore.NotFound = true; }); }, 600},
      {"429", [&] { office_.SetFault("GET", "/posSales/restore", TRouteFault::Answer(429, "120")); }, 120},
      {"time-out",
       [&] {
         TServerHttpClient::SetIoTimeoutCapForTests(300);
         office_.SetFault("GET", "/posSales/restore", TRouteFault::Delay(1500));
       },
       60},
  };
  for (const auto& c : cases) {
    Sync::ResetForTests();
    c.arrange();
    const size_t before = office_.RequestsTo("GET", "/posSales/restore").size();
    ASSERT_TRUE(RunOnce()) << c.name;
    EXPECT_FALSE(RunOnce()) << c.name;
    // One second short of the minimum, where a start must still be declined.
    clock_.AdvanceMs((c.minSeconds - 1) * 1000LL);
    EXPECT_FALSE(RunOnce()) << c.name;
    // Adds minSeconds + 2, which makes 2 * minSeconds + 1 in all; for the 404 that is 599 + 602 =
    // 1201 s. The wait may thus last up to twice its minimum and the test still holds.
    clock_.AdvanceMs((2 * c.minSeconds + 2 - c.minSeconds) * 1000LL);
    EXPECT_TRUE(RunOnce()) << c.name;
    // Two requests for four starts: the declined ones send nothing.
    EXPECT_EQ(office_.RequestsTo("GET", "/posSales/restore").size(), before + 2) << c.name;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints"), 0) << c.name;
    office_.ClearFaults();
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    // NotFound is part of the store's state and not a fault, so ClearFaults does not take it back.
    office_.EditStore(kStoreId, [](TStoreState& s) { s.Restore.NotFound = false; });
  }
}

TEST_F(SalesRestoreSyncTest, TheWindowFollowsTheMonthsSetting) {
  // A 404 is enough here, as only the request is examined and no page has to be restored.
  office_.EditStore(kStoreId, [](TStoreState& s) { s.Restore.NotFound = true; });
  // Counted back from 2025-03-07. 24 gives 20240307, so the window is held to 12 months; "abc" is
  // no number and falls back to 3 months; " 1 " is read despite its blanks; 0 is raised to 1
  // month.
  const std::pair<const char*, const char*> cases[] = {
      {"24", "20240307"}, {"abc", "20241207"}, {" 1 ", "20250207"}, {"0", "20250207"}};
  for (const auto& [setting, from] : cases) {
    // Clears the cool-down that the 404 of the previous setting left behind.
    Sync::ResetForTests();
    Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value) VALUES ('sales_restore_months', :v)",
         {{"v", setting}});
    ASSERT_TRUE(RunOnce());
    EXPECT_NE(Queries().back().find(std::string("fromBusinessDate=") + from), std::string::npos)
        << setting << ": " << Queries().back();
  }
}

TEST_F(SalesRestoreSyncTest, SigningOutDiscardsTheFetchedPageAndShutdownEndsWithinItsBound) {
  Pages({{Page(json::array({Item(Order("o1", "1"))}), {{"complete", true}, {"businessDate", "20250301"}}), "", "20250301"}});
  // The page is waiting at the double, yet nothing counts as pending while nobody is signed in.
  EXPECT_FALSE([] {
    TServerSessionService::ClearSession();
    return Sync::HasPendingRestore();
  }());
  SignIn();

  office_.SetFault("GET", "/posSales/restore", TRouteFault::Silent().Limit(1));
  bool done = false;
  Sync::Start([&] { done = true; });
  ASSERT_TRUE(Sync::IsRunning());
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // Signed out only after the request has arrived at the double and before its answer is let go,
  // so the sound page comes back to a session that is no longer the one that asked for it.
  TServerSessionService::ClearSession();  // while the page is on its way
  office_.ReleaseHeld();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    ui_.RunPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(done);
  // The run still ends and calls back, but the page is dropped before anything of it is written.
  EXPECT_EQ(CountLog("SalesRestoreSync: session changed, discard page"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0);
  SignIn();

  office_.SetFault("GET", "/posSales/restore", TRouteFault::Silent());
  Sync::Start(nullptr);
  ASSERT_TRUE(Sync::IsRunning());
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // The answer comes while the stop waits, serving the UI thread meanwhile.
  bool released = false;
  // Runs only if Shutdown serves the UI queue while it waits for the request; released shows
  // afterwards that it did.
  ui_.Post([&] {
    office_.ReleaseHeld();
    released = true;
  });
  Sync::Shutdown();
  EXPECT_TRUE(released);
  EXPECT_FALSE(Sync::IsRunning());
  dmDatabase->ResetToIdle();
  // The page was answered during the shutdown, but neither its order nor a cursor reached the
  // file.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM orders; SELECT COUNT(*) FROM sync_checkpoints;"), "0\n0\n");
  // Shutdown is final for the service until it is reset: a later start is ignored.
  Sync::Start(nullptr);
  EXPECT_FALSE(Sync::IsRunning());
}

}  // namespace
}  // namespace varnel::test
