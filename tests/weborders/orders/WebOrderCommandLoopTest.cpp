// The command loop against the back-office double: each kind of command is
// drained from the double's pending list, applied through the hub's write,
// stored and reported, and the database is checked after each one.
#include "weborders/orders/WebOrderTestSupport.h"

#include <climits>

#include "core/StrUtils.h"
#include "data/OrderRule.h"
#include "sales/TaxService.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

class WebOrderCommandLoopTest : public WebOrderTest {
 protected:
  // The order created on table 1 with Coffee x2 (large) and Cake x1, outside the double.
  static TActiveTableOrderSnapshot Open() {
    // The line ids are fixed so that other tests can address "line-coffee" in SQL or reuse it in
    // an update.
    const TApplied a = Apply(Create("setup", kTable1,
                                    {Change("m-coffee", 2, "line-coffee", {Option("g-size", "i-large")}),
                                     Change("m-cake", 1, "line-cake")}));
    EXPECT_EQ(a.ResultJson()["code"], "applied") << a.Result;
    return Active();
  }
  // Puts the database, the double and the services' in-memory state back to empty between cases.
  // The cases share the request id "r", and a result left over from one case would be sent again
  // as the answer to the next instead of its command being applied.
  void Reset() {
    // Options go before their items and items before their orders, so no delete removes a parent
    // whose child rows are still there.
    for (const char* table : {"table_order_item_options", "table_order_items", "table_orders",
                              "web_order_command_results"})
      Exec(std::string("DELETE FROM ") + table);
    office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
      w.Commands.clear();
      w.Results.clear();
      w.ResultPosts.clear();
      w.Conflicts.clear();
    });
    TGuestQrOrderService::ResetForTests();
    TLocalHubTableOrderService::ResetForTests();
    TInterimBillService::ResetForTests();
  }
  // Queues the command at the double and drains it as the switch to sub_pos would.
  json Drain(const json& command) {
    office_->QueueWebOrderCommand(kServerStore, command.dump());
    std::string error;
    EXPECT_TRUE(TWebOrderCommandLoop::DrainPendingCommands(error)) << error;
    const std::string id = command.value("request_id", "");
    const TWebOrderStoreState w = Office();
    auto it = w.Results.find(id);
    // A null value tells the caller that no result reached the double; the case loop turns that
    // into a failure with is_object().
    if (it == w.Results.end()) return json();
    EXPECT_EQ(it->second, StoredResult(id)) << "the double holds what is stored";
    return json::parse(it->second);
  }
};

TEST_F(WebOrderCommandLoopTest, EachCommandEndsWithItsResultAndTheTableItDeserves) {
  using TBuild = std::function<json(const TActiveTableOrderSnapshot& before)>;
  // One row per command. The command is a function rather than a value because an update has to
  // name the order id and revision that Open() produces only when the case runs.
  struct TCase {
    const char* name;
    bool open;  // table 1 holds the Open() order first
    TBuild command;
    const char* status;
    const char* code;
    // Whether the result must carry the table's current order. In these cases it comes with
    // "applied", "table_occupied" and "revision_conflict", and the other refusals go without it.
    // The dirty flag below follows the same split.
    bool snapshot;
    const char* lines;  // table 1 afterwards
    bool dirty;
  };
  const json coffeeLarge = Change("m-coffee", 2, "", {Option("g-size", "i-large"), Option("g-shot", "i-shot", 2)});
  const TCase cases[] = {
      {"create on a free table", false,
       [&](auto&) { return Create("r", kTable1, {coffeeLarge, Change("m-cake")}); }, "applied", "applied", true,
       "Coffee:2;Cake:1", true},
      {"create with the action in capitals", false,
       [](auto&) {
         json c = Change("m-cake");
         // The action is matched without regard to case, so this create must end like one with the
         // usual spelling.
         c["action"] = "ADD";
         return Create("r", kTable1, {c});
       },
       "applied", "applied", true, "Cake:1", true},
      {"create on an occupied table", true, [](auto&) { return Create("r", kTable1, {Change("m-cake")}); },
       "rejected", "table_occupied", true, "Coffee:2;Cake:1", true},
      {"create without changes", false,
       [](auto&) { return json{{"request_id", "r"}, {"operation", "create"}, {"table_id", kTable1}}; }, "rejected",
       "invalid_catalog", false, "", false},
      {"create with no line", false, [](auto&) { return Create("r", kTable1, {}); }, "rejected",
       "invalid_order", false, "", false},
      {"another action after a good line", false,
       [](auto&) {
         // The bad change stands second on purpose. A command is taken whole or not at all, so the
         // good Coffee line before it must not be stored either.
         json bad = Change("m-cake");
         bad["action"] = "remove";
         return Create("r", kTable1, {Change("m-coffee"), bad});
       },
       "rejected", "invalid_change_action", false, "", false},
      {"a sold-out menu after a good line", false,
       [](auto&) { return Create("r", kTable1, {Change("m-coffee"), Change("m-soldout")}); }, "rejected",
       "invalid_catalog", false, "", false},
      {"a hidden menu", false, [](auto&) { return Create("r", kTable1, {Change("m-hidden")}); }, "rejected",
       "invalid_catalog", false, "", false},
      {"an open-price menu", false, [](auto&) { return Create("r", kTable1, {Change("m-open")}); }, "rejected",
       "invalid_catalog", false, "", false},
      {"an unknown menu", false, [](auto&) { return Create("r", kTable1, {Change("m-none")}); }, "rejected",
       "invalid_catalog", false, "", false},
      {"a group whose item does not exist", false,
       [](auto&) { return Create("r", kTable1, {Change("m-coffee", 1, "", {Option("g-size", "i-huge")})}); },
       "rejected", "invalid_catalog", false, "", false},
      {"a group not linked to the menu", false,
       [](auto&) { return Create("r", kTable1, {Change("m-coffee", 1, "", {Option("g-syrup", "i-vanilla")})}); },
       "rejected", "invalid_catalog", false, "", false},
      {"a negative option quantity", false,
       [](auto&) { return Create("r", kTable1, {Change("m-coffee", 1, "", {Option("g-shot", "i-shot", -3)})}); },
       "rejected", "invalid_catalog", false, "", false},
      {"an option quantity of 0", false,
       [](auto&) { return Create("r", kTable1, {Change("m-coffee", 1, "", {Option("g-shot", "i-shot", 0)})}); },
       "rejected", "invalid_catalog", false, "", false},
      {"a quantity past 32 bits", false,
       [](auto&) {
         json c = Change("m-cake");
         // This is 2^32, which becomes 0 when cut to 32 bits. A quantity of 0 is answered
         // "invalid_order" by the write, as a later case shows, so "invalid_catalog" here means
         // the number was refused before any such narrowing.
         c["quantity"] = 4294967296LL;
         return Create("r", kTable1, {c});
       },
       "rejected", "invalid_catalog", false, "", false},
      {"a quantity whose amount leaves 64 bits, past the order rule", false,
       [](auto&) { return Create("r", kTable1, {Change("m-cake"), Change("m-gold", 3)}); },
       "rejected", "invalid_order", false, "", false},
      {"a quantity of 0 is refused by the write", false, [](auto&) { return Create("r", kTable1, {Change("m-cake", 0)}); },
       "rejected", "invalid_order", false, "", false},
      {"a menu with a remaining quantity", false, [](auto&) { return Create("r", kTable1, {Change("m-tracked")}); },
       "rejected", "invalid_order", false, "", false},
      {"update without an expected revision", true,
       [](const auto& b) { return Update("r", kTable1, b.OrderId, json(), {Change("m-cake")}); }, "conflict",
       "revision_conflict", true, "Coffee:2;Cake:1", true},
      {"update on an older revision", true,
       [](const auto& b) { return Update("r", kTable1, b.OrderId, "0", {Change("m-cake")}); }, "conflict",
       "revision_conflict", true, "Coffee:2;Cake:1", true},
      {"update of another order", true,
       [](const auto& b) { return Update("r", kTable1, "other-order", b.LocalRevision, {Change("m-cake")}); },
       "conflict", "revision_conflict", true, "Coffee:2;Cake:1", true},
      {"update without changes rewrites the order", true,
       [](const auto& b) {
         json u = Update("r", kTable1, b.OrderId, std::to_string(b.LocalRevision), {});
         // The key is removed, not left as an empty list. The update still applies and both lines
         // stay, whereas the create without changes above is refused.
         u["payload"].erase("changes");
         return u;
       },
       "applied", "applied", true, "Coffee:2;Cake:1", true},
      {"update adds its lines", true,
       [](const auto& b) { return Update("r", kTable1, "", b.LocalRevision, {Change("m-coffee", 1), Change("m-cake", 2)}); },
       "applied", "applied", true, "Coffee:2;Cake:1;Coffee:1;Cake:2", true},
      {"update with a bad change writes nothing", true,
       [](const auto& b) { return Update("r", kTable1, b.OrderId, b.LocalRevision, {Change("m-cake"), Change("m-hidden")}); },
       "rejected", "invalid_catalog", false, "Coffee:2;Cake:1", false},
      {"update a table without an order", false,
       [](auto&) { return Update("r", kTable1, "", 1, {Change("m-cake")}); }, "rejected", "order_not_editable", false,
       "", false},
      {"update refused by the write", true,
       [](const auto& b) { return Update("r", kTable1, b.OrderId, b.LocalRevision, {Change("m-tracked")}); },
       "rejected", "order_not_editable", false, "Coffee:2;Cake:1", false},
      {"cancel of the current order", true,
       [](const auto& b) {
         // Update() is borrowed for its order id and revision, and only the operation is replaced.
         // Both are current here, so the command gets as far as the rule that the web may not
         // cancel. The capital letter shows that operations are matched without regard to case.
         json c = Update("r", kTable1, b.OrderId, b.LocalRevision, {});
         c["operation"] = "Cancel";
         return c;
       },
       "rejected", "web_order_cancel_not_allowed", false, "Coffee:2;Cake:1", false},
      {"cancel of another order", true,
       [](const auto& b) {
         // The order id is compared before the cancel rule applies: with the wrong order the
         // answer is a conflict carrying the table's real order, not
         // "web_order_cancel_not_allowed".
         json c = Update("r", kTable1, "other", b.LocalRevision, {});
         c["operation"] = "cancel";
         return c;
       },
       "conflict", "revision_conflict", true, "Coffee:2;Cake:1", true},
      {"an unknown operation", true,
       [](const auto& b) {
         json c = Update("r", kTable1, b.OrderId, b.LocalRevision, {Change("m-cake")});
         // Order id, revision and change are all valid, so the operation name is the only ground
         // for refusal.
         c["operation"] = "delete";
         return c;
       },
       "rejected", "invalid_order", false, "Coffee:2;Cake:1", false},
      {"an interim bill without the order id", true,
       [](auto&) { return json{{"request_id", "r"}, {"operation", "print_bill"}, {"table_id", kTable1}}; },
       "rejected", "order_not_editable", false, "Coffee:2;Cake:1", false},
      {"an interim bill without a printer", true,
       [](const auto& b) {
         // With the right order id the command passes the point where the case above stops, and
         // ends at the missing printer instead.
         return json{{"request_id", "r"}, {"operation", "print_bill"}, {"table_id", kTable1}, {"order_id", b.OrderId}};
       },
       "rejected", "bill_printer_not_configured", false, "Coffee:2;Cake:1", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Three of these cost 12 x 10^18, more than the largest signed 64-bit value of about 9.22 x
    // 10^18. The amount must be refused without relying on an overflowed product, which could come
    // out looking small or negative.
    CatalogMenu("m-gold", "Gold", 4000000000000000000LL, "c-food", 9);
    // A case on a free table builds its command from an empty snapshot, so those rows ignore the
    // argument.
    const TActiveTableOrderSnapshot before = c.open ? Open() : TActiveTableOrderSnapshot{};
    // Cleared after Open(), which writes an order of its own, so that the flag read below speaks
    // for the case's command alone.
    TWebOrderSnapshotDirty::SetStateForTests(false, 0);
    json command = c.command(before);
    const json result = Drain(command);
    // Removed again so that the next pass can add the same menu id afresh.
    Exec("DELETE FROM menus WHERE menu_id = 'm-gold'");
    ASSERT_TRUE(result.is_object()) << "a result was stored and reported";
    EXPECT_EQ(result["status"], c.status);
    EXPECT_EQ(result["code"], c.code);
    EXPECT_EQ(StoredLines(), c.lines);
    // No expected lines means no active order at all: a refused create must not leave an empty
    // order sitting on the table.
    EXPECT_EQ(ActiveOrders(), std::string(c.lines).empty() ? 0 : 1);
    EXPECT_EQ(TWebOrderSnapshotDirty::IsDirty(), c.dirty);
    // This has to be an ASSERT, because the block below indexes the snapshot of a const json, and
    // nlohmann's operator[] on a const object is undefined for a missing key.
    ASSERT_EQ(result.contains("snapshot"), c.snapshot) << result.dump();
    if (c.snapshot) {
      const TActiveTableOrderSnapshot now = Active();
      // Compared with the order that stands on the table now. For a refused command that is the
      // order already there, which lets the sender see what it collided with.
      EXPECT_EQ(result["snapshot"]["order_id"], now.OrderId);
      EXPECT_EQ(result["snapshot"]["revision"], std::to_string(now.LocalRevision)) << "a JSON string of digits";
    }
    EXPECT_EQ(Office().Conflicts.size(), 0u);
    EXPECT_EQ(Office().PendingFetches > 0, true);
  }
}

// A create or an update that would leave the order outside the order rule
// the hub and every sub read it by is rejected "invalid_order", its result
// stored, and the order tables are as they were; up to the rule's edge the
// order is applied.
TEST_F(WebOrderCommandLoopTest, CommandsThatWouldLeaveTheOrderRuleAreRejectedAndStoreNoOrder) {
  // A second line and a second piece at this price both bring an order to 2 x 10^15, and the cases
  // below use one way each.
  constexpr int64_t kLargest = 1000000000000000;  // 10^15
  CatalogMenu("m-dear", "Dear", kLargest, "c-food", 9);
  // Compares the complete SQL text of the tables, so a changed revision, a changed timestamp or a
  // leftover row in any of the six shows up as well as a changed line.
  const auto dump = [this] {
    return SqliteShell(DbPath(), ".dump table_orders table_order_items table_order_item_options orders order_items "
                                 "order_item_options");
  };
  // The fill constructor repeats one and the same change count times.
  const auto changes = [](size_t count, const std::string& menu, int quantity) {
    return TChanges(count, Change(menu, quantity));
  };
  // One option more than a change may hold. Each copy is a valid option of Coffee, so only their
  // number can be the reason for the refusal.
  const std::vector<json> shots(TWebOrderCommandLoop::kMaxOptionsPerChange + 1, Option("g-shot", "i-shot"));
  const struct {
    const char* Name;
    json Command;
  } cases[] = {
      {"two lines at the largest price", Create("r-dear", kTable2, changes(2, "m-dear", 1))},
      {"a hundred changes at the largest quantity", Create("r-many", kTable2, changes(100, "m-cake", INT32_MAX))},
      {"a line past the largest amount", Create("r-line", kTable2, {Change("m-dear", 2)})},
      {"more options on a change than a line holds", Create("r-shots", kTable2, {Change("m-coffee", 1, "", shots)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string before = dump();
    const TApplied a = Apply(c.Command);
    // A rejection is a finished command too: its result is stored, and that stored text is the
    // answer from then on.
    ASSERT_TRUE(a.Finished) << a.Error;
    // The whole object is compared, so an added snapshot or any other key would fail here as well.
    EXPECT_EQ(a.ResultJson(), json({{"status", "rejected"}, {"code", "invalid_order"}}));
    EXPECT_EQ(StoredResult(c.Command["request_id"]), a.Result);
    EXPECT_TRUE(dump() == before) << "an order table changed";
  }

  // A create and its updates, a hundred lines each: the one that would pass
  // the most lines an order holds is rejected and leaves the order as it was.
  TApplied a = Apply(Create("grow-0", kTable1, changes(100, "m-coffee", 1)));
  ASSERT_EQ(a.ResultJson()["code"], "applied") << a.Result;
  // The loop has no condition of its own. It ends at the first update that would pass
  // kMaxOrderLines, or at an ASSERT if an earlier one is refused.
  for (int i = 1;; ++i) {
    // Read anew in every round, because an update has to name the order's current revision or it
    // ends as a conflict.
    const TActiveTableOrderSnapshot now = Active();
    const std::string before = dump();
    a = Apply(Update("grow-" + std::to_string(i), kTable1, now.OrderId, now.LocalRevision, changes(100, "m-cake", 1)));
    // The order starts with 100 lines and each pass adds 100, so the first update is judged on 100
    // + 100 = 200. The update that lands exactly on the limit must still be applied.
    if (now.Lines.size() + 100 <= kMaxOrderLines) {
      ASSERT_EQ(a.ResultJson()["code"], "applied") << i << ": " << a.Result;
      continue;
    }
    EXPECT_EQ(a.ResultJson(), json({{"status", "rejected"}, {"code", "invalid_order"}})) << i;
    EXPECT_TRUE(dump() == before) << "the order changed";
    // Growing in steps of 100, the order can reach the limit exactly only if kMaxOrderLines is a
    // multiple of 100. Changing the limit to another value means changing the step here too.
    EXPECT_EQ(Active().Lines.size(), kMaxOrderLines);
    break;
  }

  // Lines within the rule whose taxes, added on top, take the stored total
  // past it: the write refuses the order, the command is rejected the same way.
  TTaxService tax;
  tax.SaveItemExclusiveTaxSettings(kStore, TStoreTaxSettings(), {{"STD", "Standard", 1000, "standard", "", ""}});
  std::vector<TTaxDefinition> groups;
  tax.ListActiveTaxDefinitions(kStore, groups);
  // The id of the new tax group is needed below and is taken from the list, so there must be
  // exactly one group to take.
  ASSERT_EQ(groups.size(), 1u);
  CatalogMenu("m-near", "Near", kLargest - 4000, "c-food", 10);  // with one Coffee, the largest order
  // Both dishes now carry a tax added on top of their price. Untaxed, the lines come to (10^15 -
  // 4000) + 4000 = 10^15, which is the edge and not past it, so the tax is what pushes the total
  // over.
  Exec("UPDATE menus SET tax_definition_id = :t WHERE menu_id IN ('m-near', 'm-coffee')",
       {{"t", groups[0].TaxDefinitionId}});
  // The taxed Coffee alone is accepted first. That shows the tax setup itself is no obstacle and
  // gives the update below an order to extend.
  ASSERT_EQ(Apply(Create("taxed-0", kTable3, {Change("m-coffee")})).ResultJson()["code"], "applied");
  const TActiveTableOrderSnapshot taxed = Active(kTable3);
  const std::string before = dump();
  // This refusal comes from the write, a later stage than the line and amount checks above, yet
  // the sender must see the same code and the tables must stay the same.
  a = Apply(Update("taxed-1", kTable3, taxed.OrderId, taxed.LocalRevision, {Change("m-near")}));
  EXPECT_EQ(a.ResultJson(), json({{"status", "rejected"}, {"code", "invalid_order"}}));
  EXPECT_TRUE(dump() == before) << "the order changed";
}

TEST_F(WebOrderCommandLoopTest, AnOrderWithPaidLinesIsNotEditableFromTheWeb) {
  const TActiveTableOrderSnapshot before = Open();
  // One of the two coffees is marked paid directly in the table, which leaves the order's revision
  // alone. The update below therefore names the right revision, and the paid line is the only
  // thing that can stop it.
  Exec("UPDATE table_order_items SET paid_quantity = 1 WHERE table_order_item_id = 'line-coffee'");
  const TApplied a = Apply(Update("r1", kTable1, before.OrderId, before.LocalRevision, {Change("m-coffee")}));
  EXPECT_EQ(a.ResultJson()["code"], "order_not_editable") << "the write kept the order as it was: not applied";
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  EXPECT_EQ(Active().LocalRevision, before.LocalRevision);
}

TEST_F(WebOrderCommandLoopTest, AnAppliedWriteQueuesTheKitchenAndTellsTheTables) {
  int notices = 0;
  // The callback arrives through the dispatcher and not inside Apply(), so the count means
  // something only after RunPending(). The kitchen queue, by contrast, is filled by the time
  // Apply() returns.
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++notices; });
  const TApplied a = Apply(Create("r1", kTable2, {Change("m-coffee", 2)}));
  EXPECT_TRUE(a.Finished);
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 1u);
  dispatcher_->RunPending();
  EXPECT_EQ(notices, 1);
  const TApplied refused = Apply(Create("r2", kTable3, {Change("m-hidden")}));
  EXPECT_EQ(refused.ResultJson()["code"], "invalid_catalog");
  // Run again although nothing is expected; otherwise a notice still waiting in the dispatcher
  // would go unseen.
  dispatcher_->RunPending();
  EXPECT_EQ(notices, 1) << "nothing written, nothing to tell";
}

TEST_F(WebOrderCommandLoopTest, ALineIdIsKeptOnlyWhileItIsFresh) {
  const TActiveTableOrderSnapshot before = Open();
  // Another table's stored line, a line of this order, one id twice in the command.
  Apply(Create("other", kTable2, {Change("m-cake", 1, "line-elsewhere")}));
  // Every change has its own quantity, 1 to 4, so the stored lines show that none was dropped or
  // merged for its id. An id that cannot be kept costs the line only the id, not its place in the
  // order.
  const TApplied a = Apply(Update("r1", kTable1, before.OrderId, before.LocalRevision,
                                  {Change("m-cake", 1, "line-coffee"), Change("m-cake", 2, "line-new"),
                                   Change("m-cake", 3, "LINE-NEW"), Change("m-cake", 4, "line-elsewhere")}));
  ASSERT_EQ(a.ResultJson()["code"], "applied") << a.Result;
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1;Cake:1;Cake:2;Cake:3;Cake:4");
  EXPECT_EQ(StoredLines(kTable2), "Cake:1") << "the other order keeps its line";
  const TActiveTableOrderSnapshot after = Active();
  ASSERT_EQ(after.Lines.size(), 6u);
  EXPECT_EQ(after.Lines[0].TableOrderItemId, "line-coffee");
  EXPECT_EQ(after.Lines[0].Quantity, 2) << "the saved line is untouched";
  EXPECT_NE(after.Lines[2].TableOrderItemId, "line-coffee") << "a reused id got a new one";
  EXPECT_EQ(after.Lines[3].TableOrderItemId, "line-new") << "a fresh id is kept";
  // Ids are compared without regard to case, so "LINE-NEW" counts as a repeat of the "line-new"
  // just before it. The first use keeps the id and the second gets a new one.
  EXPECT_NE(LowerAscii(after.Lines[4].TableOrderItemId), "line-new");
  EXPECT_NE(after.Lines[5].TableOrderItemId, "line-elsewhere");
  // Six lines on table 1 and one on table 2 make seven. A shared id would lower the distinct
  // count.
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT table_order_item_id) FROM table_order_items"), 7);
}

TEST_F(WebOrderCommandLoopTest, LinesCarryTheCatalogsPricesNamesAndOptionsNotTheCommands) {
  // The option ids are in capitals and must still find their catalog entries.
  json change = Change("m-coffee", 2, "l1", {Option("G-SIZE", "I-LARGE"), Option("g-shot", "i-shot", 2)});
  // A price and a name sent with the command have no effect; both are read from the catalog when
  // the line is built.
  change["unit_price"] = 1;
  change["menu_name"] = "Free coffee";
  const TApplied a = Apply(Create("r1", kTable1, {change}, 4));
  ASSERT_EQ(a.ResultJson()["code"], "applied");
  const TActiveTableOrderSnapshot s = Active();
  EXPECT_EQ(s.GuestCount, 4);
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0].MenuName, "Coffee");
  EXPECT_EQ(s.Lines[0].UnitPrice, 4000);
  ASSERT_EQ(s.Lines[0].Options.size(), 2u);
  EXPECT_EQ(s.Lines[0].Options[0].OptionItemName, "Large");
  EXPECT_EQ(s.Lines[0].Options[0].PriceDelta, 500);
  EXPECT_EQ(s.Lines[0].Options[1].Quantity, 2);
  // By the numbers: 4000 for the Coffee, 500 for Large and 2 x 700 for the shots make 5900, and
  // two of them make 11800. Option quantities count per piece, so they are multiplied by the line
  // quantity as well.
  EXPECT_EQ(s.TotalAmount, 2 * (4000 + 500 + 2 * 700));
}

TEST_F(WebOrderCommandLoopTest, AFailedReportKeepsTheResultAndARejectedTokenIsDropped) {
  office_->QueueWebOrderCommand(kServerStore, Create("r1", kTable1, {Change("m-cake")}).dump());
  // Only the report is refused; the poll before it works. The command is therefore applied and
  // stored first, and the drain still returns true because the failed report does not undo that.
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/r1/result",
                    TRouteFault::Answer(401, "", R"({"err":"main_credential_invalid"})"));
  std::string error;
  EXPECT_TRUE(TWebOrderCommandLoop::DrainPendingCommands(error)) << error;
  EXPECT_EQ(json::parse(StoredResult("r1"))["code"], "applied");
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "") << "the rejection was current: the token goes";
  EXPECT_FALSE(TWebOrderConsumerService::IsConsumerEnabled());
  EXPECT_NE(ReadLog().find("WebOrderConsumerService: result report failed: main_credential_invalid"),
            std::string::npos);
  // Without a token the next drain stops before it asks the server at all, and says so with its
  // own error.
  EXPECT_FALSE(TWebOrderCommandLoop::DrainPendingCommands(error));
  EXPECT_EQ(error, "web_order_poll_disabled");
}

TEST_F(WebOrderCommandLoopTest, APendingPollRefusedForTheTokenDropsIt) {
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.RejectMainToken = true; });
  std::string error;
  // A refusal of the poll itself makes the drain fail, unlike the refused report in the test
  // above. The token is dropped in both.
  EXPECT_FALSE(TWebOrderCommandLoop::DrainPendingCommands(error));
  EXPECT_EQ(error, "main_credential_invalid");
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "");
  // The token is put back together with the mode change, so the mode is the only reason left for
  // not polling.
  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "sub_pos");
  TWebOrderSettingsService::SetMainToken(kMainToken);
  EXPECT_FALSE(TWebOrderCommandLoop::DrainPendingCommands(error));
  EXPECT_EQ(error, "web_order_poll_disabled") << "nothing is polled outside web-order mode";
}

TEST_F(WebOrderCommandLoopTest, StaffCallsFollowTheServersListAfterADrain) {
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
    // The second call has only blanks for an id. It could not be told apart from others later, so
    // it must not reach the list.
    w.GuestCallsData = R"({"calls":[{"call_id":"c1","table_id":"local-hall-table-2","reason":"water",)"
                       R"("created_at":"2025-06-02T12:00:00Z"},{"call_id":"  ","reason":"bill"}]})";
  });
  std::string error;
  ASSERT_TRUE(TWebOrderCommandLoop::DrainPendingCommands(error));
  std::vector<TGuestCallItem> calls;
  TGuestQrOrderService::SnapshotOpenStaffCalls(calls);
  ASSERT_EQ(calls.size(), 1u) << "a call without id is dropped";
  EXPECT_EQ(calls[0].CallId, "c1");
  EXPECT_EQ(calls[0].Reason, "water");
  EXPECT_EQ(calls[0].CreatedAt, "2025-06-02T12:00:00Z");
  EXPECT_NE(calls[0].TableLabel, "local-hall-table-2") << "labelled from the tables list";
  // The answer is a bare array this time and not an object with "calls". It replaces the earlier
  // list instead of being merged into it, so c1 disappears.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.GuestCallsData = R"([])"; });
  ASSERT_TRUE(TWebOrderCommandLoop::DrainPendingCommands(error));
  EXPECT_EQ(TGuestQrOrderService::CountOpenStaffCalls(), 0) << "an empty list empties it";
}

TEST_F(WebOrderCommandLoopTest, SummariesNameTheLinesAndPriceTheirOptions) {
  std::vector<TMenuCatalogItem> menus(1);
  menus[0].MenuId = "m-coffee";
  menus[0].Name = "Coffee";
  menus[0].BasePrice = 4000;
  std::vector<TOptionGroupInfo> groups(1);
  groups[0].OptionGroupId = "g-shot";
  groups[0].Items.resize(1);
  groups[0].Items[0].OptionItemId = "i-shot";
  groups[0].Items[0].Name = "Extra shot";
  groups[0].Items[0].PriceDelta = 700;
  // Three entries: a known menu with its id in capitals and one known and one unknown option, a
  // menu missing from the catalog, and a value that is no object at all.
  const json payload{{"changes",
                      {Change("M-COFFEE", 2, "", {Option("g-shot", "i-shot", 2), Option("g-x", "i-x")}),
                       Change("m-unknown", 1), "not an object"}}};
  std::string text;
  int64_t amount = 0;
  int32_t count = 0;
  TWebOrderCommandLoop::SummarizeChanges(payload, menus, groups, text, amount, count);
  // The unknown option is left out, the unknown menu appears under its id, and the entry that is
  // no object adds no text.
  EXPECT_EQ(text, "Coffee 2 (Extra shot), m-unknown 1");
  // That is 2 x (4000 + 2 x 700) = 10800. The unknown menu has no price to add.
  EXPECT_EQ(amount, 2 * (4000 + 1400));
  EXPECT_EQ(count, 3);
  SetAppLang(TAppLang::Korean);
  // The same variables go in again, and the text from the first call is replaced, not extended.
  // Only the quantity's counter word depends on the language; the names stay as the catalog has
  // them.
  TWebOrderCommandLoop::SummarizeChanges(payload, menus, groups, text, amount, count);
  EXPECT_EQ(text, "Coffee 2개 (Extra shot), m-unknown 1개");
}

}  // namespace
}  // namespace varnel::test
