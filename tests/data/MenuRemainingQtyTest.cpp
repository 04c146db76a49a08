// Remaining quantities: the store, shortages, sale decrements and give-backs,
// adjustments made here and by the back office, payment guards and the outbox.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "support/TestDb.h"
#include "data/MenuRemainingQtyService.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class RemainingQtyTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 3, 8, 9, 30, 0);
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  // qty < 0: not configured (NULL).
  static void Menu(const std::string& id, const std::string& name, bool tracked, int qty, int revision = 0) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, track_remaining_qty, remaining_qty, "
         "remaining_qty_revision, created_at, updated_at) VALUES (:id, 's', :name, :tracked, CASE WHEN CAST(:qty AS INTEGER) < 0 "
         "THEN NULL ELSE CAST(:qty AS INTEGER) END, :rev, 'x', 'x')",
         {{"id", id}, {"name", name}, {"tracked", tracked ? "1" : "0"}, {"qty", std::to_string(qty)},
          {"rev", std::to_string(revision)}});
  }
  static std::string Qty(const std::string& id) {
    return Text("SELECT COALESCE(remaining_qty, 'NULL') || '@' || remaining_qty_revision FROM menus WHERE menu_id = :id",
                {{"id", id}});
  }
  static int64_t Events() { return Count("SELECT COUNT(*) FROM menu_remaining_qty_events"); }
  static int64_t Outbox() { return Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox"); }
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
  static std::vector<TMenuRemainingSaleLine> Sale(std::initializer_list<TMenuRemainingSaleLine> lines) {
    return lines;
  }

  TFakeClock clock_;
  TThreadAppLangScope english_{TAppLang::English};
  TMenuRemainingQtyService service;
  TMenuRemainingQtyRepository& repo = service.Repository();
};

TEST_F(RemainingQtyTest, TheStoreReadsStatesOutboxAndGuards) {
  Menu("m-null", "Soup", true, -1, 4);
  Menu("m-plain", "Rice", false, 3);
  TMenuRemainingQtyState state;
  ASSERT_TRUE(repo.TryGetMenuState("m-null", state));
  EXPECT_TRUE(state.Tracked);
  EXPECT_FALSE(state.Configured);
  EXPECT_EQ(state.RemainingQty, 0);
  EXPECT_EQ(state.Revision, 4);
  ASSERT_TRUE(repo.TryGetMenuState("m-plain", state));
  EXPECT_FALSE(state.Tracked) << "tracking and a count are independent";
  EXPECT_TRUE(state.Configured);
  EXPECT_EQ(state.RemainingQty, 3);
  EXPECT_FALSE(repo.TryGetMenuState(" ", state));
  EXPECT_TRUE(state.MenuId.empty());
  std::map<std::string, TMenuRemainingQtyState> states;
  repo.GetMenuStates({"m-plain", " ", "m-missing", "M-NULL", "m-null", "m-plain"}, states);
  ASSERT_EQ(states.size(), 2u) << "blank, missing and differently cased ids have no entry";
  EXPECT_EQ(states.at("m-null").Revision, 4);
  EXPECT_FALSE(states.at("m-null").Configured);
  EXPECT_EQ(states.at("m-plain").RemainingQty, 3);
  EXPECT_FALSE(states.at("m-plain").Tracked);
  repo.GetMenuStates({" ", ""}, states);
  EXPECT_TRUE(states.empty());

  Exec("INSERT INTO menu_remaining_qty_outbox VALUES ('o-3', 'p3', '2025-03-08T03', NULL), ('o-1', 'p1', "
       "'2025-03-08T01', '   '), ('o-2', 'p2', '2025-03-08T02', '2025-03-08T05')");
  std::vector<TMenuRemainingOutboxRow> rows;
  repo.ListPendingOutbox(0, rows);
  ASSERT_EQ(rows.size(), 2u) << "blank sent_at is unsent";
  EXPECT_EQ(rows[0].OutboxId, "o-1");
  EXPECT_EQ(rows[1].OutboxId, "o-3");
  repo.ListPendingOutbox(1, rows);
  EXPECT_EQ(rows.size(), 1u);
  repo.MarkOutboxSent("o-1", "2025-03-08T06");
  repo.ListPendingOutbox(-5, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].OutboxId, "o-3");

  repo.UpsertPaymentGuard("g-1", "pa-1", "sk-1", "", "[1]", "t1");
  repo.UpsertPaymentGuard("g-2", "pa-1", "sk-2", "to-2", "[2]", "t2");
  EXPECT_EQ(Text("SELECT guard_id || '|' || settlement_key || '|' || table_order_id || '|' || requirements_json || "
                 "'|' || created_at FROM menu_remaining_qty_payment_guards"),
            "g-1|sk-2|to-2|[2]|t1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_payment_guards"), 1);
  repo.UpsertAdjustmentClaim("adj-1", "applied", "{}", "e-1", "c1", "d1");
  repo.UpsertAdjustmentClaim("adj-1", "applied", " ", "", "c2", "d2");
  EXPECT_EQ(Text("SELECT claimed_at || '|' || COALESCE(result_json, 'NULL') || '|' || COALESCE(applied_event_id, "
                 "'NULL') || '|' || completed_at FROM menu_remaining_qty_adjustment_claims"),
            "c1|NULL|NULL|d2");
}

TEST_F(RemainingQtyTest, ShortagesSumEachMenusLines) {
  Menu("m-cake", "Cake", true, 4);
  Menu("m-soup", "Soup", true, -1);
  Menu("m-rice", "Rice", false, 0);
  Menu("m-pie", "Pie", true, 2);
  std::vector<TMenuRemainingShortage> shortages;
  EXPECT_FALSE(service.CheckShortages(Sale({{"m-cake", 2}, {"m-rice", 9}, {"m-cake", 3}, {"m-soup", 1}, {"m-pie", 2},
                                            {"m-missing", 5}, {"  ", 4}, {"m-pie", 0}, {"m-pie", -3}}),
                                      shortages));
  ASSERT_EQ(shortages.size(), 2u);
  EXPECT_EQ(shortages[0].MenuName, "Cake");
  EXPECT_EQ(shortages[0].RequiredQty, 5);
  EXPECT_EQ(shortages[0].RemainingQty, 4);
  EXPECT_EQ(shortages[1].MenuId, "m-soup") << "a tracked menu without a count is short for any quantity";
  EXPECT_EQ(shortages[1].RemainingQty, 0);
  std::string text;
  service.FormatShortageMessage(shortages, text);
  EXPECT_EQ(text, "Not enough remaining quantity.\r\nCake: 필요 5 / 남은 수량 4\r\nSoup: 필요 1 / 남은 수량 0\r\n");
  {
    TThreadAppLangScope korean(TAppLang::Korean);
    service.FormatShortageMessage({shortages[0]}, text);
    EXPECT_EQ(text, "남은 수량이 부족합니다.\r\nCake: 필요 5 / 남은 수량 4\r\n");
  }
  EXPECT_TRUE(service.CheckShortages(Sale({{"m-cake", 4}, {"m-pie", 2}, {"m-rice", 100}}), shortages));
  EXPECT_TRUE(shortages.empty());
  EXPECT_TRUE(service.HasTrackedMenus(Sale({{"m-rice", 1}, {"m-soup", 1}})));
  EXPECT_FALSE(service.HasTrackedMenus(Sale({{"m-rice", 1}, {"m-missing", 1}, {"m-cake", 0}})));
}

TEST_F(RemainingQtyTest, ASaleDecrementsOnceAndQueuesOneMessage) {
  Menu("m1", "Cake", true, 10, 6);
  Menu("m-free", "Water", false, 5);
  service.DecrementForSale("order-1", "order-1", "", Sale({{"m1", 2}, {"m-free", 3}, {"m1", 4}}));
  EXPECT_EQ(Qty("m1"), "4@7");
  EXPECT_EQ(Qty("m-free"), "5@0") << "untracked menus are left alone";
  service.DecrementForSale("order-1", "order-1", "", Sale({{"m1", 1}}));
  EXPECT_EQ(Qty("m1"), "4@7") << "a settlement takes a menu's quantity once";
  EXPECT_EQ(Events(), 1);
  ASSERT_EQ(Outbox(), 1);
  EXPECT_EQ(Text("SELECT payload_json FROM menu_remaining_qty_outbox"),
            R"({"menuId":"m1","remainingQty":4,"revision":7,"updatedAt":"2025-03-08T09:30:00"})");
  EXPECT_EQ(Text("SELECT event_type || '|' || qty_delta || '|' || balance_after || '|' || revision_after || '|' || "
                 "order_id || '|' || COALESCE(table_order_id, 'NULL') || '|' || settlement_key || '|' || line_menu_key "
                 "|| '|' || COALESCE(adjustment_id, 'NULL') || '|' || idempotency_key || '|' || restore_policy || '|' "
                 "|| reason_code || '|' || COALESCE(note, 'NULL') || '|' || source || '|' || actor FROM "
                 "menu_remaining_qty_events"),
            "sale_decrement|-6|4|7|order-1|NULL|order-1|m1|NULL|sale_decrement:order-1:m1|restore|sale|NULL|pos_sale|pos");
}

TEST_F(RemainingQtyTest, TwoSalesOfTheLastUnitNeverGoBelowZero) {
  Menu("m1", "Cake", true, 1);
  std::vector<TMenuRemainingShortage> shortages;
  // Both carts pass the check before either is paid.
  ASSERT_TRUE(service.CheckShortages(Sale({{"m1", 1}}), shortages));
  ASSERT_TRUE(service.CheckShortages(Sale({{"m1", 1}}), shortages));
  DbWrite([&] { service.DecrementForSale("sale-a", "sale-a", "", Sale({{"m1", 1}})); });
  bool started = DbBeginWrite();
  EXPECT_EQ(ErrorOf([&] { service.DecrementForSale("sale-b", "sale-b", "", Sale({{"m1", 1}})); }),
            "Not enough remaining quantity: Cake");
  DbRollbackIfStarted(started);
  EXPECT_EQ(Qty("m1"), "0@1");
  EXPECT_EQ(Events(), 1);
  EXPECT_EQ(Outbox(), 1);
  EXPECT_FALSE(service.CheckShortages(Sale({{"m1", 1}}), shortages));
}

TEST_F(RemainingQtyTest, ARefusedMenuLeavesTheWholeDecrementUnwritten) {
  Menu("m-ok", "Cake", true, 5);
  Menu("m-none", "Soup", true, -1);
  Menu("m-short", "Pie", true, 1);
  // Inside the caller's transaction, which the caller then rolls back.
  bool started = DbBeginWrite();
  EXPECT_EQ(ErrorOf([&] { service.DecrementForSale("s1", "s1", "", Sale({{"m-ok", 1}, {"m-none", 1}})); }),
            "Remaining qty is not configured: Soup");
  DbRollbackIfStarted(started);
  // Without one: the service's own write takes everything back.
  EXPECT_EQ(ErrorOf([&] { service.DecrementForSale("s2", "s2", "", Sale({{"m-ok", 1}, {"m-short", 2}})); }),
            "Not enough remaining quantity: Pie");
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  EXPECT_EQ(Qty("m-ok"), "5@0");
  EXPECT_EQ(Events(), 0);
  EXPECT_EQ(Outbox(), 0);
}

TEST_F(RemainingQtyTest, ARefundGivesBackWhatTheSaleTookOnce) {
  Menu("m1", "Cake", true, 5);
  service.DecrementForSale("to-1", "order-1", "to-1", Sale({{"m1", 3}}));
  EXPECT_EQ(repo.FirstDecrementQty("to-1", "m1"), 3) << "the absolute value of the decrement";
  service.RestoreOne("to-1", "order-1", "m1", 1, "refund", "partial", "pos");
  EXPECT_EQ(Qty("m1"), "3@2");
  service.RestoreForSettlement("order-1", "refund", "full", "pos");
  EXPECT_EQ(Qty("m1"), "5@3");
  service.RestoreForSettlement("order-1", "refund", "again", "pos");
  service.RestoreForSettlement(" ", "refund", "", "pos");
  EXPECT_EQ(Qty("m1"), "5@3") << "nothing is left to give back";
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(idempotency_key || '/' || qty_delta || '/' || source || '/' || note, ' ') FROM "
                 "(SELECT * FROM menu_remaining_qty_events WHERE event_type = 'sale_restore' ORDER BY revision_after)"),
            "sale_restore:to-1:m1:1/1/pos_restore/partial sale_restore:to-1:m1:3/2/pos_restore/full");
  EXPECT_EQ(repo.SumRestored("to-1", "m1"), 3);
  EXPECT_EQ(Outbox(), 3) << "every change has its message";
}

TEST_F(RemainingQtyTest, AdjustmentsSetAddAndRefuse) {
  Menu("m1", "Cake", true, 2, 3);
  Menu("m-new", "Soup", true, -1);
  struct TCase {
    const char* Name;
    const char* Menu;
    uint8_t Kind;
    int32_t Value;
    int32_t Expected;  // -1: refused
    const char* Error;
    bool WithRevision = false;
    int32_t Revision = 0;
  } cases[] = {
      {"add below zero", "m1", rakAdd, -3, -1, "Not enough remaining quantity: Cake"},
      {"negative set", "m1", rakSet, -1, -1, "Remaining qty cannot be negative"},
      {"stale revision", "m1", rakSet, 9, -1, "Remaining qty revision conflict", true, 2},
      {"add without count", "m-new", rakAdd, 1, -1, "Remaining qty is not configured"},
      {"unknown menu", "m-x", rakSet, 1, -1, "Menu not found"},
      {"set 5 on 2", "m1", rakSet, 5, 5, "", true, 3},
      {"first count", "m-new", rakSet, 5, 5, ""},
      {"add 2", "m1", rakAdd, 2, 7, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMenuRemainingAdjustRequest r;
    r.MenuId = c.Menu;
    r.Kind = c.Kind;
    r.Value = c.Value;
    r.ReasonCode = "prep";
    r.Note = "menu_edit";
    r.Actor = "cashier";
    r.HasExpectedRevision = c.WithRevision;
    r.ExpectedRevision = c.Revision;
    const int64_t before = Events();
    int32_t balance = -9, revision = -9;
    if (c.Expected < 0) {
      EXPECT_EQ(ErrorOf([&] { service.AdjustLocal(r, balance, revision); }), c.Error);
      EXPECT_EQ(Events(), before);
    } else {
      service.AdjustLocal(r, balance, revision);
      EXPECT_EQ(balance, c.Expected);
      EXPECT_EQ(Events(), before + 1);
    }
  }
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(menu_id || ':' || event_type || ':' || qty_delta || ':' || balance_after || ':' "
                 "|| source || ':' || reason_code || ':' || note || ':' || actor || ':' || "
                 "COALESCE(restore_policy, 'NULL'), ' ') FROM (SELECT * FROM menu_remaining_qty_events ORDER BY rowid)"),
            "m1:adjust:3:5:pos_adjust:prep:menu_edit:cashier:NULL m-new:adjust:5:5:pos_adjust:prep:menu_edit:cashier:NULL "
            "m1:adjust:2:7:pos_adjust:prep:menu_edit:cashier:NULL");
  EXPECT_EQ(Qty("m-new"), "5@1") << "a set is how a count is first configured";
  EXPECT_NE(ReadLog().find("MenuRemainingQty.AdjustLocal revision conflict menu=m1 expected=2 actual=3 "
                           "configured=True bal=2 kind=0 value=9 adj= note=menu_edit"),
            std::string::npos);
}

TEST_F(RemainingQtyTest, ABackOfficeAdjustmentAppliesOnce) {
  Menu("m1", "Cake", true, 2);
  TMenuRemainingAdjustRequest r;
  r.MenuId = "m1";
  r.Kind = rakAdd;
  r.Value = 3;
  r.AdjustmentId = "bo-77";
  r.ReasonCode = "restock";
  r.Actor = "bo_sync";
  int32_t balance = 0, revision = 0;
  service.AdjustLocal(r, balance, revision);
  EXPECT_EQ(balance, 5);
  EXPECT_EQ(revision, 1);
  const std::string eventId = Text("SELECT event_id FROM menu_remaining_qty_events");
  EXPECT_EQ(Text("SELECT status || '|' || result_json || '|' || applied_event_id FROM "
                 "menu_remaining_qty_adjustment_claims WHERE adjustment_id = 'bo-77'"),
            "applied|{\"balanceAfter\":5,\"revisionAfter\":1}|" + eventId);
  service.AdjustLocal(r, balance, revision);
  EXPECT_EQ(balance, 5);
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(Events(), 1);
  EXPECT_EQ(Outbox(), 1);
  EXPECT_EQ(Text("SELECT event_type || '|' || source || '|' || idempotency_key || '|' || adjustment_id FROM "
                 "menu_remaining_qty_events"),
            "bo_adjust|bo_adjust|bo_adjust:bo-77|bo-77");
  EXPECT_EQ(Text("SELECT COALESCE(applied_event_id, 'NULL') FROM menu_remaining_qty_adjustment_claims"), "NULL")
      << "the repeat claims again without an event";
}

TEST_F(RemainingQtyTest, PaymentGuardsKeepTheMergedRequirements) {
  service.RegisterPaymentGuard("pa-1", "order-1", "", Sale({{"m1", 1}, {"m2", 2}, {"m1", 2}, {" ", 5}}));
  std::string key, tableOrder;
  std::vector<TMenuRemainingSaleLine> lines;
  ASSERT_TRUE(service.LoadPaymentGuard("pa-1", key, tableOrder, lines));
  EXPECT_EQ(key, "order-1");
  EXPECT_TRUE(tableOrder.empty());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].MenuId, "m1");
  EXPECT_EQ(lines[0].Quantity, 3);
  EXPECT_EQ(lines[1].Quantity, 2);
  EXPECT_FALSE(service.LoadPaymentGuard("pa-none", key, tableOrder, lines));
  EXPECT_TRUE(lines.empty());

  struct TCase {
    const char* Json;
    size_t Lines;
  } cases[] = {{R"({"menuId":"m1","qty":1})", 0}, {"  ", 0}, {R"([{"menuId":"m1"}, 7, {"qty":4}])", 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    repo.UpsertPaymentGuard("g", "pa-2", "k", "", c.Json, "t");
    ASSERT_TRUE(service.LoadPaymentGuard("pa-2", key, tableOrder, lines));
    EXPECT_EQ(lines.size(), c.Lines);
  }
  EXPECT_EQ(lines[0].Quantity, 0);
  EXPECT_TRUE(lines[1].MenuId.empty());
  EXPECT_EQ(lines[2].Quantity, 4);
  repo.UpsertPaymentGuard("g", "pa-2", "k", "", "[{", "t");
  EXPECT_THROW(service.LoadPaymentGuard("pa-2", key, tableOrder, lines), EJsonInput);
}

TEST_F(RemainingQtyTest, OutboxPayloadsAreJsonWhateverTheMenuId) {
  EXPECT_EQ(TMenuRemainingQtyService::BuildOutboxPayload("m1", 4, 7, "2025-03-08T09:30:00"),
            R"({"menuId":"m1","remainingQty":4,"revision":7,"updatedAt":"2025-03-08T09:30:00"})");
  const std::string odd = TMenuRemainingQtyService::BuildOutboxPayload("m\"1\\\n", -2, 1, "t");
  const auto parsed = nlohmann::json::parse(odd);
  EXPECT_EQ(parsed["menuId"], "m\"1\\\n");
  EXPECT_EQ(parsed["remainingQty"], -2);
  EXPECT_EQ(parsed.size(), 4u);
}

TEST_F(RemainingQtyTest, TableOrdersWithTrackedMenus) {
  Menu("m-t", "Cake", true, 1);
  Menu("m-u", "Rice", false, 1);
  Exec("CREATE TABLE table_order_items (table_order_item_id TEXT PRIMARY KEY, table_order_id TEXT, menu_id TEXT)");
  Exec("INSERT INTO table_order_items VALUES ('i1', 'to-1', 'm-u'), ('i2', 'to-2', 'm-u'), ('i3', 'to-2', 'm-t')");
  EXPECT_FALSE(service.TableOrderHasTrackedMenus("to-1"));
  EXPECT_TRUE(service.TableOrderHasTrackedMenus("to-2"));
  EXPECT_FALSE(service.TableOrderHasTrackedMenus("  "));
}

}  // namespace
}  // namespace varnel::test
