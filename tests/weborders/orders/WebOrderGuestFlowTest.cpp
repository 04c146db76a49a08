// Guest QR commands in the loop: orders that wait for the staff's approval,
// orders that waited too long, and the notices of received ones.
#include "weborders/orders/WebOrderTestSupport.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using G = TGuestQrOrderService;

// Guest orders reach the command loop in two ways here. Apply hands one over directly and shows
// its outcome, while Drain polls the list queued at the back office.
class WebOrderGuestFlowTest : public WebOrderTest {
 protected:
  // Builds the same two lines each time, two large coffees and a cake, so the expected summary and
  // total can be fixed numbers. The age is JSON so that a case can pass a number, a text or null;
  // null leaves age_ms out of the command altogether.
  static json Guest(const std::string& requestId, const std::string& tableId, const json& age,
                    bool approval = false) {
    json c = Create(requestId, tableId, {Change("m-coffee", 2, "", {Option("g-size", "i-large")}), Change("m-cake")});
    c["source"] = "Guest";
    c["client_id"] = "link-" + requestId;
    if (!age.is_null()) c["age_ms"] = age;
    if (approval) c["approval_required"] = true;
    return c;
  }
  // Runs one poll. The error text is dropped, so a caller learns only whether the poll succeeded.
  bool Drain() {
    std::string error;
    return TWebOrderCommandLoop::DrainPendingCommands(error);
  }
};

// A guest order past the order rule's largest amount is answered at once:
// no staff approval is asked for an order no table could take.
TEST_F(WebOrderGuestFlowTest, AnOrderPastTheOrderRuleIsRejectedWithoutWaitingForApproval) {
  // Ordered twice below, this price makes a total of 2000000000000000.
  CatalogMenu("m-dear", "Dear", 1000000000000000, "c-food", 9);
  json c = Create("g-dear", kTable1, {Change("m-dear", 2)});
  c["source"] = "Guest";
  c["client_id"] = "link-g-dear";
  c["approval_required"] = true;
  const TApplied a = Apply(c);
  // A finished answer is what sets this apart from an order waiting for approval, which comes back
  // unfinished.
  EXPECT_TRUE(a.Finished) << a.Error;
  EXPECT_EQ(a.ResultJson(), json({{"status", "rejected"}, {"code", "invalid_order"}}));
  EXPECT_EQ(G::CountPendingApprovals(), 0);
  EXPECT_EQ(StoredLines(), "");
}

TEST_F(WebOrderGuestFlowTest, AnOrderAwaitingApprovalIsQueuedOnceHoweverOftenItIsFetched) {
  office_->QueueWebOrderCommand(kServerStore, Guest("g1", kTable1, 1000, true).dump());
  // No result is reported for a waiting order, so each poll meets the same command again. The
  // queue must recognise its request id and stay at one entry.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Drain());
  EXPECT_EQ(G::CountPendingApprovals(), 1);
  TGuestApprovalItem item;
  ASSERT_TRUE(G::GetPendingApprovalAt(0, item));
  EXPECT_EQ(item.RequestId, "g1");
  EXPECT_EQ(item.LinkId, "link-g1");
  EXPECT_EQ(item.TableId, kTable1);
  EXPECT_NE(item.TableLabel, kTable1);
  EXPECT_EQ(item.ItemsSummary, "Coffee 2 (Large), Cake 1");
  // Pieces are counted, not lines: 2 coffees + 1 cake = 3.
  EXPECT_EQ(item.ItemCount, 3);
  EXPECT_EQ(item.TotalAmount, 2 * 4500 + 5000);
  EXPECT_EQ(StoredResults(), 0) << "nothing stored: the command stays pending";
  EXPECT_EQ(Office().Results.count("g1"), 0u);
  EXPECT_EQ(StoredLines(), "");

  // The direct path must agree with the poll: unfinished and with no result text, so there is
  // nothing to report as an answer.
  const TApplied direct = Apply(Guest("g1", kTable1, 1000, true));
  EXPECT_FALSE(direct.Finished);
  EXPECT_EQ(direct.Error, "guest_approval_pending");
  EXPECT_EQ(direct.Result, "");

  // The staff accepted it: the next poll applies it, even past the expiry.
  G::RememberApprovedRequest("g1");
  // The command is replaced by one with the same id, now 900000 ms old and still marked as needing
  // approval. Only the remembered acceptance can let it through.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
    w.Commands = {Guest("g1", kTable1, 900000, true).dump()};
  });
  // Read after the acceptance, so the higher version at the end comes from the drain or the notice
  // and not from accepting.
  const int version = G::GetQueueVersion();
  ASSERT_TRUE(Drain());
  EXPECT_EQ(json::parse(Office().Results.at("g1"))["code"], "applied");
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  EXPECT_EQ(G::CountPendingApprovals(), 0);
  TGuestNoticeItem notice;
  ASSERT_TRUE(G::TakeNextNotice(notice));
  EXPECT_EQ(notice.RequestId, "g1");
  EXPECT_EQ(notice.ItemsSummary, "Coffee 2 (Large), Cake 1");
  EXPECT_EQ(notice.TotalAmount, 14000);
  EXPECT_FALSE(G::TakeNextNotice(notice)) << "one notice";
  EXPECT_GT(G::GetQueueVersion(), version);
}

TEST_F(WebOrderGuestFlowTest, AGuestOrderWaitsTenMinutesAtMost) {
  struct TCase {
    const char* name;
    json age;
    const char* source;
    const char* code;
    const char* lines;
  };
  // The limit itself still passes: 600000 ms is applied, 600001 ms is expired. A text age counts
  // like a number, the source matches in either letter case, and a missing age never expires the
  // order.
  const TCase cases[] = {
      {"just over ten minutes", 600001, "guest", "guest_order_expired", ""},
      {"exactly ten minutes", 600000, "guest", "applied", "Coffee:2;Cake:1"},
      {"the age as text", "600001", "GUEST", "guest_order_expired", ""},
      {"no age", json(), "guest", "applied", "Coffee:2;Cake:1"},
      {"an old web order is no guest order", 900000, "web", "applied", "Coffee:2;Cake:1"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one table, and an order left from the case before would turn the next into
    // table_occupied. Options go first, then items, then orders, so no row outlives the one it
    // belongs to.
    Exec("DELETE FROM table_order_item_options");
    Exec("DELETE FROM table_order_items");
    Exec("DELETE FROM table_orders");
    // A new id per case keeps an earlier answer from being taken for this one. The log check after
    // the loop relies on the first case being g1.
    const std::string id = "g" + std::to_string(++n);
    json command = Guest(id, kTable1, c.age);
    command["source"] = c.source;
    // These commands ask for no approval, so the entry is put in by hand to make its removal
    // visible.
    G::AddPendingApproval(TGuestApprovalItem{id});
    const TApplied a = Apply(command);
    EXPECT_TRUE(a.Finished);
    EXPECT_EQ(a.ResultJson()["code"], c.code);
    EXPECT_EQ(StoredLines(), c.lines);
    if (std::string(c.source) != "web") EXPECT_FALSE(G::HasPendingApproval(id)) << "expired or applied, it leaves";
  }
  EXPECT_NE(ReadLog().find("WebOrder: guest order g1 waited 600001 ms, not added to table local-hall-table-1"),
            std::string::npos);
}

TEST_F(WebOrderGuestFlowTest, AnAppliedGuestOrderIsAnnouncedOnceAndAWebOrderNever) {
  ASSERT_EQ(Apply(Guest("g1", kTable1, 10)).ResultJson()["code"], "applied");
  json web = Create("w1", kTable2, {Change("m-cake")});
  ASSERT_EQ(Apply(web).ResultJson()["code"], "applied");
  json refused = Guest("g2", kTable1, 10);  // the table is taken now
  // Three orders, one notice: g1 is applied, w1 is applied but comes from the web, and g2 is
  // refused because g1 holds its table.
  ASSERT_EQ(Apply(refused).ResultJson()["code"], "table_occupied");
  TGuestNoticeItem notice;
  ASSERT_TRUE(G::TakeNextNotice(notice));
  EXPECT_EQ(notice.RequestId, "g1");
  EXPECT_FALSE(G::TakeNextNotice(notice));
}

}  // namespace
}  // namespace varnel::test
