// Writes, appends and reads of the hub's table-order service, called as the
// routes call it on the UI thread; the stored table order is checked after
// every step.
#include "hub/server/HubServerTestSupport.h"

#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

// at() throws when the member is absent, so a test handed a refusal in place of an order stops
// here with an exception instead of going on with an empty id.
std::string Id(const json& order) { return order.at("tableOrderId").get<std::string>(); }
// A template because values come from plain json as well as from the ordered_json the service
// answers with. The type of value therefore depends on J, and the call to get needs the template
// keyword to parse.
template <class J>
std::string Str(const J& value) {
  return value.template get<std::string>();
}

// Tests open an order with Opened, drive the service through Create, Update and Append, and
// compare the stored lines and revision with what the write should have left. The helpers take the
// body by value, so the defaults they fill in never reach the caller's json. A default applies
// only where the member is absent: a blank terminalId is passed on as it is.
class HubTableOrderTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    AddSubTerminalsCatalog();
  }
  static TLocalHubWriteResult Create(json body) {
    if (!body.contains("terminalId")) body["terminalId"] = kSub1;
    if (!body.contains("tableId")) body["tableId"] = kTable1;
    return TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
  }
  // Unlike Create, this fills in no tableId, which lets a test reach the tableId_required refusal.
  // With bypass set the write counts as the web-order loop's, which passes the web-order mode
  // switch and the edit locks.
  static TLocalHubWriteResult Update(json body, bool bypass = false) {
    if (!body.contains("terminalId")) body["terminalId"] = kSub1;
    return TLocalHubTableOrderService::WriteTableOrder(&body, false, bypass);
  }
  // The table is not defaulted here either: pathId may be an order id or a table id, and a tableId
  // in the body is used when the path matches neither.
  static TLocalHubWriteResult Append(const std::string& pathId, json body) {
    if (!body.contains("terminalId")) body["terminalId"] = kSub1;
    return TLocalHubTableOrderService::AppendTableOrder(pathId, &body);
  }
  // The order created on table 1 with Coffee x2 (a shot option, a manual discount) and Cake x1.
  json Opened() {
    // The amounts are picked so that each part shows in the total: 2 x (4000 + 500) - 300 = 8700
    // for the coffee, and 13700 with the cake. The fixed line ids let later writes refer to the
    // same saved lines.
    json coffee = Line("m-coffee", "Coffee", 4000, 2, "line-coffee");
    coffee["options"] = json::array({{{"optionGroupId", "g-shot"},
                                      {"optionItemId", "shot"},
                                      {"optionGroupName", "Shot"},
                                      {"optionName", "Extra shot"},
                                      {"priceDelta", 500},
                                      {"quantity", 1}}});
    coffee["manualDiscountKind"] = "amount";
    coffee["manualDiscountValue"] = 300;
    coffee["manualDiscountReason"] = "regular";
    const auto r = Create({{"guestCount", 3}, {"items", {coffee, Line("m-cake", "Cake", 5000, 1, "line-cake")}}});
    // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and so compile
    // only in functions returning void. After a failed create the caller still gets whatever the
    // answer held.
    EXPECT_EQ(r.Status, 201) << r.Err;
    // Going through text turns the ordered answer into the plain json that the helpers and tests
    // pass around.
    return json::parse(r.Answer.dump());
  }
  // The expected revision is copied from the order handed in, so an order read before a later
  // write gives a stale patch. The order must have a revision, because operator[] on a const json
  // does not add a missing member. No guest count is sent, and a write without one stores 0.
  static json Patch(const json& order, const json& items) {
    return {{"tableId", kTable1}, {"expectedRevision", order["revision"]}, {"items", items}};
  }
};

TEST_F(HubTableOrderTest, APatchOnTheCurrentRevisionReplacesTheLinesAndTheSameOneAgainIsAConflict) {
  const json order = Opened();
  EXPECT_EQ(order["revision"], 1);
  EXPECT_EQ(order["ok"], true);
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  json items = ItemsOf(order);
  // Same menu and price as the first coffee, but with its own line id and no option. It must be
  // stored as a third line, not merged into Coffee:2.
  items.push_back(Line("m-coffee", "Coffee", 4000, 1, "line-new"));
  const auto first = Update(Patch(order, items));
  ASSERT_EQ(first.Status, 200) << first.Err;
  EXPECT_EQ(first.Answer["revision"], 2);
  EXPECT_TRUE(first.KitchenPrintWanted);
  EXPECT_EQ(first.Previous.LocalRevision, 1) << "the state before the write comes back for the kitchen delta";
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Coffee:1");
  EXPECT_EQ(Revision(), "2");

  // The body is unchanged and still expects revision 1, while the first write moved the order to
  // 2. A full write is judged by its revision alone, even when its lines equal the stored ones;
  // only an append recognises a retry.
  const auto again = Update(Patch(order, items));
  EXPECT_EQ(again.Status, 409);
  EXPECT_EQ(again.Err, "revision_conflict");
  EXPECT_EQ(again.Answer["ok"], false);
  EXPECT_EQ(again.Answer["revision"], 2) << "the answer carries the current order";
  EXPECT_EQ(again.Answer["items"].size(), 3u);
  EXPECT_FALSE(again.KitchenPrintWanted);
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Coffee:1");
  EXPECT_EQ(Revision(), "2");
}

// Each case edits the lines as the order returned them, where index 0 is the coffee and index 1
// the cake. A refused case must leave both the lines and revision 1 alone; an accepted one moves
// to revision 2.
TEST_F(HubTableOrderTest, SavedLinesMayGrowButNeverShrinkOrChange) {
  struct TCase {
    const char* name;
    std::function<void(json& items)> change;
    int status;
    const char* stored;
  };
  const TCase cases[] = {
      {"omit a saved line", [](json& i) { i.erase(1); }, 403, "Coffee:2;Cake:1"},
      {"lower a quantity", [](json& i) { i[0]["quantity"] = 1; }, 403, "Coffee:2;Cake:1"},
      {"change an option, quantity up",
       [](json& i) {
         // Raising 2 to 3 is accepted by itself, as a later case shows, so the refusal can only
         // come from the changed option. Without it the case would not show that growth cannot
         // cover another change.
         i[0]["quantity"] = 3;
         i[0]["options"][0]["optionItemId"] = "double-shot";
       },
       403, "Coffee:2;Cake:1"},
      {"change the manual discount, quantity up",
       [](json& i) {
         // Again an allowed raise, so that only the discount going from 300 to 900 can cause the
         // refusal.
         i[0]["quantity"] = 3;
         i[0]["manualDiscountValue"] = 900;
       },
       403, "Coffee:2;Cake:1"},
      {"drop the option", [](json& i) { i[0]["options"] = json::array(); }, 403, "Coffee:2;Cake:1"},
      {"change the price", [](json& i) { i[1]["unitPrice"] = 1; }, 403, "Coffee:2;Cake:1"},
      {"raise a quantity", [](json& i) { i[0]["quantity"] = 4; }, 200, "Coffee:4;Cake:1"},
      {"add a line", [](json& i) { i.push_back(Line("m-cake", "Cake", 5000, 2)); }, 200, "Coffee:2;Cake:1;Cake:2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A create is refused on a table that has an active order, so each case starts from none.
    // Options go before items and items before orders, so that no row is left pointing at a
    // deleted one.
    Exec("DELETE FROM table_order_item_options");
    Exec("DELETE FROM table_order_items");
    Exec("DELETE FROM table_orders");
    const json order = Opened();
    json items = ItemsOf(order);
    c.change(items);
    const auto r = Update(Patch(order, items));
    EXPECT_EQ(r.Status, c.status) << r.Err;
    if (c.status == 403) {
      EXPECT_EQ(r.Err, "saved_item_reduction_main_only");
      // This refusal carries only its error code. A revision conflict differs: it sends the
      // current order along.
      EXPECT_FALSE(r.HasAnswer);
    }
    EXPECT_EQ(StoredLines(), c.stored);
    EXPECT_EQ(Revision(), c.status == 200 ? "2" : "1");
  }
}

TEST_F(HubTableOrderTest, RefusalsLeaveTheOrderAsItWas) {
  const json order = Opened();
  struct TCase {
    const char* name;
    // The writes are closures run in the loop below, one after another against the same order with
    // no reset between them. That works only while each of them changes nothing, which the checks
    // after each call establish.
    std::function<TLocalHubWriteResult()> write;
    int status;
    const char* err;
    bool answer;
  };
  // Revision 0 is a readable number that matches no order, hence 409 with the order attached. A
  // negative, textual, missing or oversized value is not a usable revision at all, hence 400.
  // Likewise a terminalId of blanks counts as missing, and a list holding only 1 and "x" counts as
  // having no lines, since neither is an object.
  const TCase cases[] = {
      {"create on a table with an order", [&] { return Create({{"items", {Line("m-cake", "Cake", 5000, 1)}}}); }, 409,
       "table_already_has_active_order", true},
      {"revision 0", [&] { return Update({{"tableId", kTable1}, {"expectedRevision", 0}, {"items", ItemsOf(order)}}); },
       409, "invalid_revision", true},
      {"revision -5", [&] { return Update({{"tableId", kTable1}, {"expectedRevision", -5}, {"items", ItemsOf(order)}}); },
       400, "expectedRevision_required", false},
      {"revision as text", [&] { return Update({{"tableId", kTable1}, {"expectedRevision", "7"}, {"items", ItemsOf(order)}}); },
       400, "expectedRevision_required", false},
      {"revision missing", [&] { return Update({{"tableId", kTable1}, {"items", ItemsOf(order)}}); }, 400,
       "expectedRevision_required", false},
      {"revision too large", [&] { return Update({{"tableId", kTable1}, {"expectedRevision", 1e300}, {"items", ItemsOf(order)}}); },
       400, "expectedRevision_required", false},
      {"no terminal", [&] { return Update({{"terminalId", "  "}, {"tableId", kTable1}, {"expectedRevision", 1}}); }, 400,
       "terminalId_required", false},
      {"no table", [&] { return Update({{"expectedRevision", 1}, {"tableOrderId", "nothing"}}); }, 400,
       "tableId_required", false},
      {"update of an empty table", [&] { return Update({{"tableId", kTable2}, {"expectedRevision", 1}}); }, 404,
       "not_found", false},
      {"quantity 0",
       [&] {
         // The saved lines are sent back whole, so the zero quantity is the only reason to refuse.
         // One bad line refuses the entire write.
         json items = ItemsOf(order);
         items.push_back(Line("m-cake", "Cake", 5000, 0));
         return Update(Patch(order, items));
       },
       400, "invalid_quantity", true},
      {"no lines on a new table", [&] { return Create({{"tableId", kTable2}, {"items", json::array({1, "x"})}}); }, 400,
       "items_required", false},
      {"cancel", [&] { return TLocalHubTableOrderService::CancelTableOrder(Id(order), nullptr); }, 403,
       "cancel_forbidden_main_only", false},
      {"no body", [&] { return TLocalHubTableOrderService::WriteTableOrder(nullptr, false, false); }, 400,
       "body_required", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.write();
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Err, c.err);
    EXPECT_EQ(r.HasAnswer, c.answer);
    if (r.HasAnswer) {
      EXPECT_EQ(r.Answer["ok"], false);
      EXPECT_EQ(r.Answer["err"], c.err);
    }
    EXPECT_FALSE(r.KitchenPrintWanted);
    EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
    EXPECT_EQ(Revision(), "1");
    // StoredLines and Revision look at table 1 here, so the cases aimed at table 2 need this check
    // that no order was opened there.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE table_id = :t", {{"t", kTable2}}), 0);
  }
  const auto dup = Create({{"items", {Line("m-cake", "Cake", 5000, 1)}}});
  EXPECT_EQ(Str(dup.Answer["tableOrderId"]), Id(order)) << "the existing order comes with the refusal";
  // This patch also leaves out both saved lines, yet it is answered with the quantity message:
  // quantities are checked before the comparison with the saved lines.
  const auto qty = Update(Patch(order, json::array({Line("m-cake", "Cake", 5000, -1)})));
  EXPECT_EQ(qty.Answer["message"], "수량은 1 이상이어야 합니다.");
}

TEST_F(HubTableOrderTest, AMenuThatTracksItsRemainingQuantityIsOrderedOnTheMainOnly) {
  // The main terminal itself sold the limited menu on the table.
  {
    // A sub terminal cannot create this order, so the main terminal's own sales flow stores it.
    // The block ends that flow before the hub reads the table.
    TSalesFlowService main;
    main.Cart->AddItem("m-tracked", "Limited", 7000, {}, 1, TTaxTreatment::ttTaxable, "");
    main.SaveTableCart(kStore, kTable1, 2);
  }
  TActiveTableOrderSnapshot s;
  TTableOrderRepository().LoadActiveTableOrder(kTable1, s);
  const json order = json::parse(TLocalHubTableOrderService::TableOrderToJson(s).dump());
  json items = ItemsOf(order);
  // The added coffee is an ordinary menu. The write is refused because the saved limited line is
  // among the lines sent, even though it is unchanged.
  items.push_back(Line("m-coffee", "Coffee", 4000, 1));
  const auto r = Update(Patch(order, items));
  EXPECT_EQ(r.Status, 403);
  // ordered_json compares members in sequence, so this pins their order as well as their values.
  EXPECT_EQ(r.Answer, (nlohmann::ordered_json{{"ok", false},
                                              {"err", "remaining_qty_main_only"},
                                              {"message", "이 메뉴는 메인 POS에서 주문할 수 있습니다."}}));
  EXPECT_EQ(StoredLines(), "Limited:1");
  const auto create = Create({{"tableId", kTable2}, {"items", {Line("m-tracked", "Limited", 7000, 1)}}});
  EXPECT_EQ(create.Err, "remaining_qty_main_only");
  EXPECT_EQ(StoredLines(kTable2), "");
}

TEST_F(HubTableOrderTest, GuestCountsOfWritesAndAppends) {
  const json order = Opened();
  EXPECT_EQ(Text("SELECT guest_count FROM table_orders"), "3");
  const auto append = Append(Id(order), {{"items", {Line("m-cake", "Cake", 5000, 1)}}});
  ASSERT_EQ(append.Status, 200) << append.Err;
  EXPECT_EQ(Text("SELECT guest_count FROM table_orders"), "3") << "an append without a guest count keeps it";
  const json appended = json::parse(append.Answer.dump());
  // The append's answer supplies both the revision and the lines, sent back untouched, so the
  // guest count is the only thing this write can alter.
  const auto write =
      Update({{"tableId", kTable1}, {"expectedRevision", appended["revision"]}, {"items", appended["items"]}});
  ASSERT_EQ(write.Status, 200) << write.Err;
  EXPECT_EQ(Text("SELECT guest_count FROM table_orders"), "0") << "a write without one passes 0";
}

TEST_F(HubTableOrderTest, AnAppendFindsItsTableByOrderIdOrByTableIdAndAppliesARetryOnce) {
  const json order = Opened();
  // The path names the table (no order has that id).
  const auto byTable = Append(kTable1, {{"items", {Line("m-coffee", "Coffee", 4000, 1, "line-a")}}});
  ASSERT_EQ(byTable.Status, 200) << byTable.Err;
  EXPECT_EQ(Str(byTable.Answer["tableOrderId"]), Id(order));
  EXPECT_TRUE(byTable.KitchenPrintWanted);
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Coffee:1");

  // The same append again (its answer was lost): nothing is added, nothing printed.
  const auto retry = Append(Id(order), {{"items", {Line("m-coffee", "Coffee", 4000, 1, "line-a")}}});
  // The retry names the order where the first call named the table, so it is the line id line-a
  // that identifies it. It succeeds with revision 2 still in place, where a repeated full write
  // would get 409.
  EXPECT_EQ(retry.Status, 200);
  EXPECT_EQ(retry.Answer["ok"], true);
  EXPECT_EQ(retry.Answer["revision"], 2);
  EXPECT_FALSE(retry.KitchenPrintWanted);
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Coffee:1");
  EXPECT_EQ(Revision(), "2");

  // A retry beside a new line adds the new one only.
  const auto mixed = Append(Id(order), {{"items", {Line("m-coffee", "Coffee", 4000, 1, "line-a"),
                                                               Line("m-cake", "Cake", 5000, 2, "line-b")}}});
  ASSERT_EQ(mixed.Status, 200) << mixed.Err;
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Coffee:1;Cake:2");

  // An empty list is an error, whereas a list whose lines are all stored already is a success that
  // adds nothing.
  const auto none = Append(Id(order), {{"items", json::array()}});
  EXPECT_EQ(none.Status, 400);
  EXPECT_EQ(none.Err, "items_required");
  // With an unknown path and no tableId there is no table to look at. The next call names table 2,
  // which is found but has no order, so its error differs.
  EXPECT_EQ(Append("unknown", {{"items", {Line("m-cake", "Cake", 5000, 1)}}}).Err, "tableId_required");
  EXPECT_EQ(Append("unknown", {{"tableId", kTable2}, {"items", {Line("m-cake", "Cake", 5000, 1)}}}).Err, "not_found");
  // 1 from the create, 2 from line-a, 3 from line-b; the retry and the three refusals moved
  // nothing.
  EXPECT_EQ(Revision(), "3");
}

TEST_F(HubTableOrderTest, TheWebOrderModeSwitchStopsSubTerminalsButNotTheWebOrderLoop) {
  const json order = Opened();
  // Switched on only after Opened, which writes as a sub terminal without the bypass.
  TWebOrderSettingsService::SetHubWritesBlocked(true);
  json items = ItemsOf(order);
  items.push_back(Line("m-cake", "Cake", 5000, 1));
  const auto sub = Update(Patch(order, items));
  EXPECT_EQ(sub.Status, 403);
  EXPECT_EQ(sub.Err, "write_forbidden_web_order_mode");
  EXPECT_EQ(Append(Id(order), {{"items", {Line("m-cake", "Cake", 5000, 1)}}}).Err,
            "write_forbidden_web_order_mode");
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  // The same body that was just refused, still expecting revision 1. It passes because the
  // refusals left the revision alone and only the bypass differs.
  const auto loop = Update(Patch(order, items), true);
  EXPECT_EQ(loop.Status, 200) << loop.Err;
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Cake:1");
}

TEST_F(HubTableOrderTest, GraceGuardsAndLocksRefuseTheWrite) {
  const json order = Opened();
  json items = ItemsOf(order);
  items.push_back(Line("m-cake", "Cake", 5000, 1));

  nlohmann::ordered_json lock;
  int status = 0;
  // The lock belongs to the second sub, while Update writes as the first unless told otherwise. A
  // lock of the writer's own would not test the refusal.
  ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(kTable1, "", kSub2, "Sub Two", lock, status));
  const auto locked = Update(Patch(order, items));
  EXPECT_EQ(locked.Status, 409);
  EXPECT_EQ(locked.Answer, (nlohmann::ordered_json{{"ok", false},
                                                   {"err", "edit_lock_held"},
                                                   {"ownerTerminalId", kSub2},
                                                   {"ownerTerminalName", "Sub Two"}}));
  EXPECT_EQ(Update(Patch(order, items), true).Status, 200) << "the web-order loop does not look at locks";
  TLocalHubEditLockService::ClearAll();
  // The loop's write moved the order to revision 2, so the first copy is stale and a fresh one is
  // needed. It has to be read before the split mark is set, since that mark refuses reads too.
  const json current = json::parse(TLocalHubTableOrderService::GetTableOrderJson(Id(order), status).dump());

  TLocalHubSubTableGuard::MarkSplitInProgress(kTable1);
  const auto split = Update(Patch(current, ItemsOf(current)));
  EXPECT_EQ(split.Status, 403);
  EXPECT_EQ(split.Answer, (nlohmann::ordered_json{{"ok", false}, {"err", "split_in_progress"}}));
  TLocalHubTableOrderService::GetTableOrderJson(Id(order), status);
  EXPECT_EQ(status, 403);
  // Locks and split mark are both gone by now, which leaves the expired grace as the one reason
  // for the next refusal.
  TLocalHubSubTableGuard::ClearAll();

  // Seven days without a sign-in end the grace.
  TMultiPosSettingsService::SetGraceAnchorAt("2025-05-20T12:00:00");
  EXPECT_EQ(Update(Patch(current, ItemsOf(current))).Err, "write_forbidden_grace_expired");
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Cake:1");
}

TEST_F(HubTableOrderTest, TheTablesListShowsOrdersLocksAndADutchPayWithoutAGuardMark) {
  const json order = Opened();
  nlohmann::ordered_json lock;
  int status = 0;
  TLocalHubEditLockService::AcquireTableLocks(kTable2, "", kSub2, "Sub Two", lock, status);
  Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('pay-1', :s, 'x')", {{"s", kStore}});
  // The settlement is stored directly and no guard mark is set, so the block shown in the list has
  // to come from the database. The order row pay-1 is inserted first for the settlement to name.
  DbWrite([&] {
    TTableOrderRepository().InsertSettlement(Id(order), "pay-1", "amount_split", 3, 1, 4000, "", "{}");
  });
  const json tables = json::parse(TLocalHubTableOrderService::ListTablesJson().dump());
  ASSERT_EQ(tables.size(), 4u);
  const json& t1 = tables[0];
  EXPECT_EQ(t1["tableId"], kTable1);
  EXPECT_EQ(t1["hasActiveOrder"], true);
  EXPECT_EQ(t1["tableOrderId"], order["tableOrderId"]);
  EXPECT_EQ(t1["revision"], 1);
  EXPECT_EQ(t1["guestCount"], 3);
  EXPECT_EQ(t1["hasDutchPay"], true);
  EXPECT_EQ(t1["subAccessBlocked"], true);
  EXPECT_EQ(t1["subAccessBlock"], "dutch_pay_active");
  EXPECT_EQ(t1["editLock"], json({{"held", false}}));
  // Table 2 has a lock but no order. A lock held by another terminal is shown under editLock and
  // does not count as blocked access, and the reason member is then absent rather than null.
  const json& t2 = tables[1];
  EXPECT_EQ(t2["subAccessBlocked"], false);
  EXPECT_FALSE(t2.contains("subAccessBlock"));
  EXPECT_EQ(t2["editLock"]["held"], true);
  EXPECT_EQ(t2["editLock"]["ownerTerminalName"], "Sub Two");
  // Member order as every client reads it.
  const auto ordered = nlohmann::ordered_json::parse(TLocalHubTableOrderService::ListTablesJson().dump())[0];
  std::string names;
  // Plain json sorts its members by name, so the list is parsed again as ordered_json to see the
  // real sequence. Table 1 is used because it is blocked and so includes subAccessBlock.
  for (auto it = ordered.begin(); it != ordered.end(); ++it) names += it.key() + ",";
  EXPECT_EQ(names,
            "tableId,layoutId,layoutName,tableName,sortOrder,layoutGridColumns,layoutGridRows,gridPage,gridCol,"
            "gridRow,gridColSpan,gridRowSpan,hasActiveOrder,tableOrderId,revision,guestCount,totalAmount,"
            "statusText,orderStartedAt,itemSummary,hasDutchPay,subAccessBlocked,subAccessBlock,editLock,");
  // A split payment open on the order keeps sub terminals off it too.
  TLocalHubTableOrderService::GetTableOrderJson(Id(order), status);
  EXPECT_EQ(status, 403);
}

TEST_F(HubTableOrderTest, ReadsAndTheChangelog) {
  int status = 0;
  EXPECT_EQ(TLocalHubTableOrderService::GetTableOrderJson("nothing", status),
            (nlohmann::ordered_json{{"ok", false}, {"err", "not_found"}}));
  EXPECT_EQ(status, 404);
  const json order = Opened();
  const auto read = TLocalHubTableOrderService::GetTableOrderJson(Id(order), status);
  EXPECT_EQ(status, 200);
  std::string names;
  for (auto it = read.begin(); it != read.end(); ++it) names += it.key() + ",";
  EXPECT_EQ(names,
            "found,tableOrderId,tableId,orderId,guestCount,totalAmount,status,revision,updatedAt,orderDiscountKind,"
            "orderDiscountValue,orderDiscountReason,items,ok,");
  const auto& coffee = read["items"][0];
  EXPECT_EQ(coffee["manualDiscountKind"], "amount");
  EXPECT_EQ(coffee["manualDiscountValue"], 300);
  EXPECT_EQ(coffee["options"][0]["optionName"], "Extra shot");
  EXPECT_EQ(coffee["options"][0]["priceDelta"], 500);
  // The manual discount is taken once for the line, not once per cup: 9000 - 300 = 8700. Taken per
  // cup, the total would be 13400.
  EXPECT_EQ(read["totalAmount"], 13700) << "2 x (4000 + 500) - 300 + 5000";

  // An empty starting time sets no lower limit, so the one order created above is listed. A time
  // far in the future leaves nothing to report and gives an empty list, not an error.
  const auto changes = TLocalHubTableOrderService::ChangelogJson("");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(Str(changes[0]["tableOrderId"]), Id(order));
  EXPECT_EQ(changes[0]["status"], "active");
  EXPECT_TRUE(TLocalHubTableOrderService::ChangelogJson("2999-01-01 00:00:00").empty());
}

}  // namespace
}  // namespace varnel::test
