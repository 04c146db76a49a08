// Moving, merging and splitting table orders through the three services, on
// tables rung up and paid through the sale flow as the sales screen does:
// every check with its texts, the sub-terminal refusal, nothing lost or
// doubled (asked of the sqlite3 shell), editors with an older view refused,
// a failure at any write step undoing the whole move, and the split-off
// table's balance as the sale would charge it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/DutchPayService.h"
#include "tables/TableMergeService.h"
#include "tables/TableOrderRepository.h"
#include "tables/TableSplitService.h"
#include "tables/TableTransferService.h"

namespace varnel::test {
namespace {

// The tests ring up orders on the first two tables and keep the third empty as the destination of
// a transfer or split. The ids are lower case on purpose: upper-case spellings of the first one
// are passed in to show that ids are compared without regard to case.
constexpr const char* kA = "local-hall-table-1";
constexpr const char* kB = "local-hall-table-2";
constexpr const char* kC = "local-hall-table-3";

// With dkAmount the value comes off the whole line once: 3 lattes at 5500 less 1000 make 15500.
// With dkPercent it is a share of the line: 10 on 4 lattes turns 22000 into 19800. A discount with
// minQty 2 holds from a quantity of two upwards, so a single latte pays its full 5500.
TLineDiscountState Discount(TDiscountSource source, TDiscountKind kind, int64_t value, int32_t minQty = 0) {
  TLineDiscountState d;
  d.Source = source;
  d.Kind = kind;
  d.Value = value;
  d.MinQuantity = minQty;
  d.Reason = "r";
  return d;
}

// The fixture keeps one editor per table next to the repository and the three move services, which
// all work on the same database. The moves do not touch the editors, so an editor keeps the view
// from its last Open, PrePay, PayFirstItem or Reload. Tests use that old view both for line ids
// and to try stale saves.
class TableMoveTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 5500);
    Menu("m-cake", "Cake", 6000);
    Menu("m-tea", "Tea", 5000);
    // Done before any test takes a dump. If those rows were first written in the middle of a
    // refused move, ChangedSince would report them as a change made by the move.
    TMultiPosSettingsService::GetRole();  // writes the multi-terminal defaults once
  }

  // A cashier's sale at the table on a terminal of its own: the lines are
  // rung up and saved as the sales screen saves them, then reloaded.
  TSalesFlowService& Open(const std::string& table, const std::function<void(TSalesFlowService&)>& ring,
                          int32_t guests = 2) {
    // Opening a table again replaces its editor, so the cart starts empty. A reference returned by
    // an earlier Open of the same table is dead from then on.
    auto& f = editors_[table];
    f = std::make_unique<TSalesFlowService>();
    ring(*f);
    f->SaveTableCart(kStore, table, guests);
    Reload(table);
    return *f;
  }
  // The table must have been opened first: the map would otherwise create an empty pointer, and
  // the call would go through null. Calling this after a move gives the editor the new view, so it
  // must not come between a move and a stale-save check.
  void Reload(const std::string& table) {
    int32_t guests = 0;
    editors_[table]->RestoreActiveTableOrder(table, guests);
  }
  // Two lines without discounts or options, worth 2 x 5500 + 5000 = 16000. Both setup helpers put
  // the latte first, which PayFirstItem and the tests that index the cart's lines count on.
  static void Plain(TSalesFlowService& f) {
    f.Cart->AddItem("m-latte", "Latte", 5500, {}, 2, TTaxTreatment::ttTaxable, "");
    f.Cart->AddItem("m-tea", "Tea", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
  }
  // Options, automatic and manual discounts of both kinds, a takeaway line.
  static void Rich(TSalesFlowService& f) {
    TCartLine& latte = f.Cart->AddItem("m-latte", "Latte", 5500, {Option("large", 500), Option("shot", 300, 2)}, 3,
                                       TTaxTreatment::ttTaxable, "");
    // 1000 does not divide evenly by the 3 lattes, so a split has to round: one latte takes 333
    // along, two take 666, and the remainder stays behind.
    latte.ManualDiscount = Discount(dsManual, dkAmount, 1000);
    TCartLine& cake = f.Cart->AddItem("m-cake", "Cake", 6000, {}, 4, TTaxTreatment::ttTaxable, "");
    // The minimum of 2 on a quantity of 4 matters when the cakes are split 3 and 1: one side still
    // reaches the minimum and the other does not, yet the two tables together must owe the same as
    // before.
    cake.AutoDiscount = Discount(dsAutoMenuRule, dkPercent, 10, 2);
    cake.ManualDiscount = Discount(dsManual, dkPercent, 5);
    TCartLine& tea = f.Cart->AddItem("m-tea", "Tea", 5000, {Option("honey", 700)}, 1, TTaxTreatment::ttExempt, "");
    tea.IsTakeaway = true;
  }
  // Ask for the id before the move. Afterwards the table may have no active order, while the tests
  // still need the id to look up the closed or moved row.
  std::string TableOrderOf(const std::string& table) {
    std::string id;
    editors_[table]->GetActiveTableOrderId(table, id);
    return id;
  }
  // Pays part of the table's balance in cash as a single tender. Tests assert that the returned
  // OrderId is not empty, since a payment that did not go through would leave the move nothing to
  // carry over. The 2 guests passed here do not replace the stored count: a table opened with 3
  // still shows 3 after its pre-payment and transfer.
  TPartialSettlementResult PrePay(const std::string& table, int64_t amount) {
    TPartialSettlementResult result;
    editors_[table]->PayPrePayment(kStore, table, result, {}, {}, {Tender("cash", amount)}, "cash", 2);
    Reload(table);
    return result;
  }
  // One unit of the table's first line paid as an item split.
  TPartialSettlementResult PayFirstItem(const std::string& table) {
    // The quote is built from the same loaded cart that names the selected line, together with the
    // cart's total and what the table still owes. The quote and the request then go into the
    // payment together, so both must describe the same line and table order. The editor is
    // reloaded at the end because the payment changes what is stored.
    TSalesFlowService& f = *editors_[table];
    TDutchPayRequest request;
    request.Mode = dpmItems;
    request.TableId = table;
    request.TableOrderId = TableOrderOf(table);
    request.GuestCount = 2;
    request.Selections = {{f.Cart->Lines.front()->LineId, 1}};
    TCartTotals totals;
    f.GetCartTotals(totals);
    const TDutchPayQuote quote =
        f.DutchPayService->BuildItemQuote(request.TableOrderId, f.Cart->Lines, f.Cart->OrderDiscount,
                                          request.Selections, totals.Total, f.GetTableRemainingAmount(table));
    TPartialSettlementResult result;
    f.FinalizeSplitPayment(kStore, table, result, {}, "cash", quote, request, request.TableOrderId, 2);
    Reload(table);
    return result;
  }

  // The shell opens the database file on a connection of its own and therefore sees committed
  // data. Inside an open write it would show the state from before that write. Trimming removes
  // the final line break, so results can be compared with plain text such as "0".
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  // The dump holds the schema as well as the rows, so a trigger created or dropped between two
  // dumps counts as a change too.
  std::string Dump() { return SqliteShell(DbPath(), ".dump"); }
  // The lines of the dump that changed since before: "-" gone, "+" new.
  std::string ChangedSince(const std::string& before) {
    // Lines are compared as multisets: a row that merely appears at another place in the dump is
    // no difference, while a row that now exists twice is one. A line found twice before and once
    // after is printed twice, as the loop visits each copy, so the text shows what changed and not
    // how often.
    const std::string after = Dump();
    const auto lines = [](const std::string& text) {
      std::multiset<std::string> out;
      for (const auto& l : SplitString(text, '\n')) out.insert(l);
      return out;
    };
    const auto a = lines(before), b = lines(after);
    std::string diff;
    for (const auto& l : a)
      if (a.count(l) > b.count(l)) diff += "- " + l + "\n";
    for (const auto& l : b)
      if (b.count(l) > a.count(l)) diff += "+ " + l + "\n";
    return diff;
  }
  // Builds a subquery such as table_id IN ('a', 'b'). It does not filter by status, so closed
  // table orders count as well. Anything a merge left behind on the closed second order would
  // therefore still show up.
  static std::string Tables(const std::vector<std::string>& tables) {
    std::string in;
    for (const auto& t : tables) in += (in.empty() ? "'" : ", '") + t + "'";
    return "(SELECT table_order_id FROM table_orders WHERE table_id IN (" + in + "))";
  }
  // What the tables hold, by content: the same menu, price, discounts, tax
  // and options add up their quantities and whole-line amounts.
  // discounts false: the discounts left out (a split divides them, see Owed).
  std::string Lines(const std::vector<std::string>& tables, bool discounts = true) {
    // A manual amount belongs to the whole line, so its value is left out of the key and summed
    // instead: two lattes lines with 1000 off each fall into one group with 2000. Percentages and
    // automatic discounts stay in the key, where a changed value forms another group.
    const std::string discountKey =
        discounts ? "i.auto_discount_kind || ':' || i.auto_discount_value || ':' || i.auto_discount_min_quantity || "
                    "'|' || i.manual_discount_kind || ':' || CASE WHEN i.manual_discount_kind = 'amount' THEN '' "
                    "ELSE i.manual_discount_value END || '|' || "
                  : "";
    const std::string manualSum = discounts ? "SUM(manual_amount)" : "'-'";
    // Each group reads key = quantity/paid quantity/manual amount/order discount share/service
    // charge share. Two latte lines of 2 and one line of 4 give the same text, so this proves that
    // nothing is lost or doubled, not that lines stay separate. The inner ORDER BY lists options
    // in display order. IFNULL is needed because a line without options would otherwise make the
    // whole key NULL, and all such lines would fall into one group.
    return Shell(
        "SELECT k || ' = ' || SUM(quantity) || '/' || SUM(paid_quantity) || '/' || " + manualSum + " || '/' || "
        "SUM(order_discount_allocated_amount) || '/' || SUM(service_charge_allocated_amount) FROM (SELECT i.*, "
        "CASE WHEN i.manual_discount_kind = 'amount' THEN i.manual_discount_value ELSE 0 END AS manual_amount, "
        "i.menu_name_snapshot || '|' || i.price_snapshot || '|' || " + discountKey +
        "i.tax_treatment_snapshot || '|' || i.is_takeaway || '|' || IFNULL((SELECT group_concat(name, ',') FROM "
        "(SELECT o.option_item_name_snapshot || ':' || o.price_delta_snapshot || 'x' || o.quantity AS name FROM "
        "table_order_item_options o WHERE o.table_order_item_id = i.table_order_item_id ORDER BY "
        "o.display_sort_order)), '') AS k FROM table_order_items i WHERE i.table_order_id IN " +
        Tables(tables) + ") GROUP BY k ORDER BY k;");
  }
  // The table order id is left out of the text on purpose. A merge hands the settlements to
  // another table order, and the result must still compare equal before and after.
  std::string Settlements(const std::vector<std::string>& tables) {
    return Shell(
        "SELECT settlement_id || '|' || order_id || '|' || settlement_kind || '|' || quoted_amount || '|' || "
        "refund_status FROM table_order_settlements WHERE table_order_id IN " +
        Tables(tables) + " ORDER BY settlement_id;");
  }
  // These are the order rows created by payments on a table order, found through their parent
  // link. As with the settlements, the parent itself is not printed, so a change of owner alone
  // does not alter the text.
  std::string PaidParts(const std::vector<std::string>& tables) {
    return Shell(
        "SELECT order_id || '|' || payment_status || '|' || total_amount FROM orders WHERE "
        "parent_table_order_id IN " +
        Tables(tables) + " ORDER BY order_id;");
  }
  int64_t Remaining(const std::string& table) { return repo.GetRemainingAmountForTable(table); }
  // What the sale would charge the table now; 0 for a table without an order.
  static int64_t Owed(const std::string& table) {
    // A new sale is used instead of the table's editor. It reads what is stored now, and the
    // editor keeps its old view for the stale-save checks.
    TSalesFlowService sale;
    int32_t guests = 0;
    if (!sale.RestoreActiveTableOrder(table, guests)) return 0;
    TCartTotals totals;
    sale.GetCartTotals(totals);
    return totals.Total;
  }
  // Sums over the whole database and not over given tables, so a test has to clear the table
  // orders of its previous round before relying on it.
  int64_t StoredTotals() { return Count("SELECT IFNULL(SUM(total_amount), 0) FROM table_orders WHERE status = 'active'"); }
  // The editor saves the view it loaded before the move.
  bool StaleSave(const std::string& table) {
    // Passes the revision the editor loaded, which the move has since left behind. The new
    // revision the call hands back is not needed. Run it inside DbWriteResult, so that a refused
    // save is also rolled back.
    TSalesFlowService& f = *editors_[table];
    int64_t revision = 0;
    return repo.SaveActiveTableOrder(kStore, table, f.OrderId, 2, 1, f.Cart->OrderDiscount, f.Cart->Lines,
                                     f.ExpectedTableOrderRevision, revision);
  }
  // Each table listed needs an editor that was opened before the move and not reloaded since. The
  // dump is taken anew for each table, so a change is blamed on the right editor.
  void ExpectStaleSavesRefused(const std::vector<std::string>& tables) {
    for (const auto& table : tables) {
      SCOPED_TRACE("stale editor of " + table);
      const std::string before = Dump();
      EXPECT_FALSE(DbWriteResult([&] { return StaleSave(table); }));
      EXPECT_EQ(ChangedSince(before), "") << "a refused save changes nothing";
    }
  }
  // Runs a store call in a write and turns its answer into the outcome: true commits, while false
  // or an exception rolls back. The started flag tells whether this call opened the write, so a
  // write already opened by a caller is left for that caller to end. The exception is passed on
  // after the rollback so that the test still fails on it.
  static bool DbWriteResult(const std::function<bool()>& body) {
    bool ok = false;
    const bool started = DbBeginWrite();
    try {
      ok = body();
      if (ok)
        DbCommitIfStarted(started);
      else
        DbRollbackIfStarted(started);
    } catch (...) {
      DbRollbackIfStarted(started);
      throw;
    }
    return ok;
  }
  std::vector<TSplitItemInput> Items(const std::string& table,
                                     const std::vector<std::pair<std::string, int32_t>>& menus) {
    // Finds line ids by menu in the table's loaded view. Each line with the menu gets the full
    // quantity, so the result fits carts that hold a menu once, as Plain and Rich do. A menu that
    // is not in the cart adds nothing and does not fail here.
    std::vector<TSplitItemInput> items;
    for (const auto& [menu, qty] : menus)
      for (const auto& line : editors_[table]->Cart->Lines)
        if (line->MenuId == menu) items.push_back({line->LineId, qty});
    return items;
  }

  TTableOrderRepository repo;
  TTableTransferService transfer;
  TTableMergeService merge;
  TTableSplitService split;
  std::map<std::string, std::unique_ptr<TSalesFlowService>> editors_;
};

// ---- checks ----

TEST_F(TableMoveTest, EveryCheckCodeHasItsTextInBothLanguages) {
  struct TCase {
    std::function<std::string(uint8_t)> message;
    uint8_t code;
    const char* korean;
    const char* english;
  };
  // The three services number their checks separately: code 8 is a split payment for both merge
  // and split, but 7 is a failed save for a transfer and an order discount for the others. Code 99
  // in the table is no check of the split and must fall back to the general failure text of code
  // 13.
  const auto t = TTableTransferService::CheckMessage;
  const auto m = TTableMergeService::CheckMessage;
  const auto s = TTableSplitService::CheckMessage;
  const TCase cases[] = {
      {t, 1, "이동할 테이블을 찾지 못했습니다.", "Source table was not found."},
      {t, 2, "대상 테이블을 찾지 못했습니다.", "Destination table was not found."},
      {t, 3, "같은 테이블로는 이동할 수 없습니다.", "Cannot move to the same table."},
      {t, 4, "진행 중인 주문이 있는 테이블을 먼저 선택해 주세요.", "Select a table with an active order first."},
      {t, 5, "이미 사용 중인 테이블입니다. 빈 테이블을 선택해 주세요.",
       "That table is already in use. Pick an empty table."},
      {t, 6, "진행 중인 테이블 주문을 불러오지 못했습니다.", "Failed to load the active table order."},
      {t, 7, "테이블 주문 이동을 저장하지 못했습니다.", "Failed to save the table transfer."},
      {m, 1, "첫 번째 테이블을 찾지 못했습니다.", "Primary table was not found."},
      {m, 2, "두 번째 테이블을 찾지 못했습니다.", "Secondary table was not found."},
      {m, 3, "같은 테이블은 합석할 수 없습니다.", "Cannot merge a table with itself."},
      {m, 4, "첫 번째 테이블에 활성 주문이 없습니다.", "The primary table has no active order."},
      {m, 5, "두 번째 테이블에 활성 주문이 없습니다. 사용 중인 테이블을 선택해 주세요.",
       "The second table has no active order. Select an occupied table."},
      {m, 6, "테이블 주문 정보를 불러오지 못했습니다.", "Failed to load table order data."},
      {m, 7, "주문 할인이 적용된 테이블은 합석할 수 없습니다. 할인을 해제한 뒤 다시 시도해 주세요.",
       "Tables with order-level discounts cannot be merged. Remove the discount and try again."},
      {m, 8, "분할 결제가 진행 중인 테이블은 합석할 수 없습니다. 결제를 마친 뒤 다시 시도해 주세요.",
       "Tables with a split payment in progress cannot be merged. Finish the payment and try again."},
      {m, 9, "테이블 합석에 실패했습니다.", "Table merge failed."},
      {s, 1, "분리할 테이블이 올바르지 않습니다.", "Source table is invalid."},
      {s, 2, "대상 테이블이 올바르지 않습니다.", "Destination table is invalid."},
      {s, 3, "같은 테이블로는 분리할 수 없습니다.", "Cannot split onto the same table."},
      {s, 4, "진행 중인 주문이 있는 테이블을 선택해 주세요.", "Select a table with an active order."},
      {s, 5, "비어 있는 테이블로만 분리할 수 있습니다.", "Split only onto an empty table."},
      {s, 6, "테이블 주문을 불러오지 못했습니다.", "Failed to load the table order."},
      {s, 7, "주문 할인이 적용된 테이블은 분리할 수 없습니다. 할인을 해제한 뒤 다시 시도하세요.",
       "Cannot split a table with an order discount. Remove the discount and try again."},
      {s, 8, "분할 결제가 진행된 테이블은 분리할 수 없습니다.",
       "Cannot split a table that already has a split payment."},
      {s, 9, "선결제가 있는 테이블은 분리할 수 없습니다.", "Cannot split a table with prepayment."},
      {s, 10, "부분 결제가 있는 테이블은 분리할 수 없습니다.", "Cannot split a table with partial payments."},
      {s, 11, "옮길 품목을 하나 이상 선택해 주세요.", "Select at least one item to move."},
      {s, 12, "선택한 품목 수량이 올바르지 않습니다.", "Selected item quantity is invalid."},
      {s, 13, "테이블 분리에 실패했습니다. 다시 시도해 주세요.", "Table split failed. Please try again."},
      {s, 14,
       "수량 할인 조건이 나뉜 어느 쪽에도 맞지 않아 이 수량으로는 분리할 수 없습니다. 전부 옮기거나 수량을 바꿔 "
       "주세요.",
       "The quantity discount would hold on neither table after this split. Move the whole line or choose another "
       "quantity."},
      {s, 99, "테이블 분리에 실패했습니다. 다시 시도해 주세요.", "Table split failed. Please try again."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(c.message(c.code), c.english);
    // The scope switches the language until the end of this round, so the English text has to be
    // compared before it is created.
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(c.message(c.code), c.korean);
  }
}

TEST_F(TableMoveTest, TransferChecksRefuseWithTheirTextAndChangeNothing) {
  Open(kA, Plain);
  Open(kB, Plain);
  const std::string upper = "LOCAL-HALL-TABLE-1";
  struct TCase {
    std::string from, to;
    uint8_t code;
  };
  // Blank ids count as missing, and ids are trimmed and compared without case before anything else
  // is judged: kA with spaces around it is refused as the same table (3), not as an unknown one
  // (2). An unknown destination gives 2 just like a blank one.
  const TCase cases[] = {
      {"", kC, 1},    {"  ", kC, 1},
      {kA, " ", 2},   {kA, "no-such-table", 2},
      {kA, upper, 3}, {kA, std::string(" ") + kA + " ", 3},
      {kC, kA, 4},    {kA, kB, 5},
  };
  const std::string before = Dump();
  for (const TCase& c : cases) {
    SCOPED_TRACE("'" + c.from + "' -> '" + c.to + "'");
    std::string id;
    // Each pair goes through the repository's check for the code and then through the service for
    // its text, so both layers are shown to agree. The id must stay empty on a refusal.
    EXPECT_EQ(repo.ValidateTableTransfer(c.from, c.to, id), c.code);
    EXPECT_TRUE(id.empty());
    const TTableTransferResult r = transfer.TransferTable(c.from, c.to);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.TableOrderId.empty());
    EXPECT_EQ(r.Message, TTableTransferService::CheckMessage(c.code));
  }
  EXPECT_EQ(ChangedSince(before), "");
  // Ids that differ only in case name the same table.
  Exec(
      "INSERT INTO restaurant_tables (table_id, layout_id, name, created_at, updated_at) SELECT 'LOCAL-HALL-TABLE-1', "
      "layout_id, 'Upper', 't', 't' FROM restaurant_tables WHERE table_id = :id",
      {{"id", kA}});
  // The upper-case id now has a table row of its own, and the answer is still 3. So the refusal
  // comes from comparing the ids and not from failing to find the second table.
  std::string id;
  EXPECT_EQ(repo.ValidateTableTransfer(kA, upper, id), 3);
  EXPECT_EQ(transfer.TransferTable(upper, kA).Message, "Cannot move to the same table.");
}

TEST_F(TableMoveTest, MergeChecksRefuseWithTheirTextAndChangeNothing) {
  Open(kA, Plain);
  Open(kB, Plain);
  struct TCase {
    const char* name;
    std::function<void()> setup;
    std::string primary, secondary;
    uint8_t code;
  };
  // The cases build on each other and must run in this order. A setup changes the state left by
  // the case before it, and an empty setup relies on that state: the last case needs the payment
  // made by the one above it.
  const TCase cases[] = {
      {"blank primary", [] {}, " ", kB, 1},
      {"blank secondary", [] {}, kA, "", 2},
      {"same table in other case", [] {}, kA, "LOCAL-hall-TABLE-1", 3},
      {"empty primary", [] {}, kC, kA, 4},
      {"empty secondary", [] {}, kA, kC, 5},
      {"secondary with two active orders",
       [&] {
         // A second active order on one table makes it unclear which one to merge, so the table is
         // refused with the same code as one without an order.
         Exec(
             "INSERT INTO table_orders (table_order_id, table_id, store_profile_id, status, created_at, updated_at) "
             "VALUES ('dup', :t, :s, 'active', 't', 't')",
             {{"t", kB}, {"s", kStore}});
       },
       kA, kB, 5},
      {"order discount on the primary",
       [&] {
         // The extra order must go first. With two active orders on the second table the answer
         // would still be 5, and the discount would not be reached.
         Exec("DELETE FROM table_orders WHERE table_order_id = 'dup'");
         Exec("UPDATE table_orders SET order_discount_kind = 'percent', order_discount_value = 10 WHERE table_id = :t",
              {{"t", kA}});
       },
       kA, kB, 7},
      {"order discount on the secondary",
       [&] {
         // Clears the first table's discount, so that the refusal can come from the second table
         // alone.
         Exec("UPDATE table_orders SET order_discount_kind = 'none', order_discount_value = 0");
         Exec("UPDATE table_orders SET order_discount_kind = 'amount', order_discount_value = 500 WHERE table_id = :t",
              {{"t", kB}});
       },
       kA, kB, 7},
      {"a paid item on the secondary",
       [&] {
         Exec("UPDATE table_orders SET order_discount_kind = 'none', order_discount_value = 0");
         // The rows were changed by direct SQL, so the editor loads them again before it pays. An
         // ASSERT inside this lambda leaves the lambda and not the test; the code comparison that
         // follows would then fail as well.
         Reload(kB);
         ASSERT_FALSE(PayFirstItem(kB).OrderId.empty());
       },
       kA, kB, 8},
      {"the same, seen from the other side", [] {}, kB, kA, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup runs before the dump, so its own writes are not taken for changes made by the
    // refused merge.
    c.setup();
    const std::string before = Dump();
    std::string p, s;
    TActiveTableOrderSnapshot ps, ss;
    EXPECT_EQ(repo.ValidateTableMerge(c.primary, c.secondary, p, s, ps, ss), c.code);
    EXPECT_TRUE(p.empty() && s.empty());
    // Codes 7 and 8 are judged from the contents of the orders, so both have been loaded by then.
    // The lower codes can be answered before that.
    if (c.code >= 7) {
      EXPECT_TRUE(ps.Found && ss.Found) << "both snapshots come with the refusal";
    }
    const TTableMergeResult r = merge.MergeTables(c.primary, c.secondary);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, TTableMergeService::CheckMessage(c.code));
    EXPECT_EQ(ChangedSince(before), "");
  }
}

TEST_F(TableMoveTest, SplitChecksRefuseWithTheirTextAndChangeNothing) {
  Open(kA, Rich);
  Open(kB, Plain);
  // Line ids are looked up at the time of the call and not stored, because some setups reload the
  // editor. For the same reason each case gives its items as a function, which the loop calls
  // after the setup.
  const auto latte = [&] { return editors_[kA]->Cart->Lines[0]->LineId; };
  const auto cake = [&] { return editors_[kA]->Cart->Lines[1]->LineId; };
  struct TCase {
    const char* name;
    std::function<void()> setup;
    std::string from, to;
    std::function<std::vector<TSplitItemInput>()> items;
    uint8_t code;
  };
  const auto one = [&] { return std::vector<TSplitItemInput>{{latte(), 1}}; };
  // As with the merge, later cases depend on the state left by earlier ones. The selection errors
  // come first, while both tables are free of discounts and payments that could cause a different
  // refusal.
  const TCase cases[] = {
      {"blank source", [] {}, "", kC, one, 1},
      {"blank destination", [] {}, kA, " ", one, 2},
      {"destination names no table", [] {}, kA, "table-9", one, 2},
      {"same table in other case", [] {}, kA, "Local-Hall-Table-1", one, 3},
      {"empty source", [] {}, kC, kA, one, 4},
      {"occupied destination", [] {}, kA, kB, one, 5},
      {"no items", [] {}, kA, kC, [] { return std::vector<TSplitItemInput>{}; }, 11},
      {"nothing to move", [] {}, kA, kC,
       [&] {
         // A quantity of zero counts as not selected, so a selection of zeros is an empty one
         // (11). A negative quantity is an error in itself (12), even next to a valid item.
         return std::vector<TSplitItemInput>{{latte(), 0}, {cake(), 0}};
       },
       11},
      {"blank item id", [] {}, kA, kC,
       [&] {
         return std::vector<TSplitItemInput>{{latte(), 1}, {" ", 1}};
       },
       12},
      {"quantity below one", [] {}, kA, kC,
       [&] {
         return std::vector<TSplitItemInput>{{latte(), 2}, {cake(), -1}};
       },
       12},
      {"the same line twice, in another case", [] {}, kA, kC,
       [&] {
         // Together the two entries ask for 2 of the 3 lattes, which the line could supply. The
         // refusal is therefore for naming one line twice, and shows that line ids too are
         // compared without case.
         return std::vector<TSplitItemInput>{{latte(), 1}, {UpperAscii(latte()), 1}};
       },
       12},
      {"a line of another table", [] {}, kA, kC,
       [&] {
         // The line exists and holds enough, but it belongs to the second table's order and not to
         // the order being split.
         return std::vector<TSplitItemInput>{{editors_[kB]->Cart->Lines[0]->LineId, 1}};
       },
       12},
      {"more than the line holds", [] {}, kA, kC,
       [&] {
         return std::vector<TSplitItemInput>{{latte(), 4}};
       },
       12},
      {"order discount",
       [&] {
         Exec("UPDATE table_orders SET order_discount_kind = 'amount', order_discount_value = 100 WHERE table_id = :t",
              {{"t", kA}});
       },
       kA, kC, one, 7},
      {"a paid line",
       [&] {
         Exec("UPDATE table_orders SET order_discount_kind = 'none', order_discount_value = 0");
         // The cake has the paid part while the latte is to be moved: one partly paid line blocks
         // the split of the whole table, not just of that line. The order discount is cleared
         // first so that it is not the reason.
         DbWrite([&] { repo.AddPaidQuantity(cake(), 1); });
       },
       kA, kC, one, 10},
      {"a pre-payment",
       [&] {
         // Takes the paid unit back before the pre-payment is made, so that the pre-payment is
         // what gets refused. The cake would otherwise still give the previous case's answer a
         // reason.
         DbWrite([&] { repo.SubtractPaidQuantity(cake(), 1); });
         Reload(kA);
         ASSERT_FALSE(PrePay(kA, 3000).OrderId.empty());
       },
       kA, kC, one, 9},
      {"a split payment", [&] { ASSERT_FALSE(PayFirstItem(kB).OrderId.empty()); }, kB, kC,
       [&] {
         return std::vector<TSplitItemInput>{{editors_[kB]->Cart->Lines[0]->LineId, 1}};
       },
       8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const std::string before = Dump();
    const std::vector<TSplitItemInput> items = c.items();
    std::string id, store;
    TActiveTableOrderSnapshot snapshot;
    EXPECT_EQ(repo.ValidateTableSplit(c.from, c.to, items, id, snapshot, store), c.code);
    const TTableSplitResult r = split.SplitTable(c.from, c.to, items);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.SourceTableOrderId.empty() && r.NewTableOrderId.empty());
    EXPECT_EQ(r.Message, TTableSplitService::CheckMessage(c.code));
    EXPECT_EQ(ChangedSince(before), "");
  }
}

TEST_F(TableMoveTest, ASubTerminalIsRefusedEveryMoveWithItsLogLine) {
  Open(kA, Plain);
  Open(kB, Plain);
  // Set before the dump, so the changed setting does not count as a difference.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  const std::string before = Dump();
  const std::string mainOnly = "Move, merge, and split are available on the main POS only.";
  // The second pair is blank, which would otherwise be refused with a text about a missing table.
  // Getting the main-only text there too shows that the terminal's role is checked before the ids.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{kA, kC}, {"", ""}}) {
    EXPECT_EQ(transfer.TransferTable(from, to).Message, mainOnly);
    EXPECT_EQ(merge.MergeTables(from, to.empty() ? "" : kB).Message, mainOnly);
    EXPECT_EQ(split.SplitTable(from, to, Items(kA, {{"m-latte", 1}})).Message, mainOnly);
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(transfer.TransferTable(from, to).Message, "테이블 이동·합석·분리는 메인 POS에서만 할 수 있습니다.");
  }
  EXPECT_EQ(ChangedSince(before), "");
  const std::string log = ReadLog();
  for (const char* line :
       {"TableTransferService: reject sub role topology change", "TableMergeService: reject sub role topology change",
        "TableSplitService: reject sub role topology change"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The same transfer now goes through on the same data, so the role was the one reason for the
  // refusals above.
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  EXPECT_TRUE(transfer.TransferTable(kA, kC).Success) << "the main terminal moves";
}

// ---- nothing lost ----

struct TTableSetup {
  const char* name;
  bool rich;           // options and line discounts
  int64_t prePayment;  // paid before the move, 0 for none
};

// The pre-payments stay below what the tables owe, for example 4000 of Plain's 16000, so the table
// order is still active when it is moved. The merge test pairs each setup with each other one and
// itself, which makes 16 rounds.
const TTableSetup kSetups[] = {{"plain", false, 0},
                               {"options and discounts", true, 0},
                               {"pre-paid", false, 4000},
                               {"options, discounts and pre-paid", true, 7000}};

TEST_F(TableMoveTest, ATransferKeepsTheOrderItsLinesAndItsPayments) {
  for (const TTableSetup& setup : kSetups) {
    SCOPED_TRACE(setup.name);
    // Each round starts without table orders, as the tables are the same ones and the destination
    // must be empty again.
    Exec("DELETE FROM table_orders");
    Open(kA, setup.rich ? Rich : Plain, 3);
    if (setup.prePayment > 0) {
      ASSERT_FALSE(PrePay(kA, setup.prePayment).OrderId.empty());
    }
    const std::string id = TableOrderOf(kA);
    // A transfer moves the order as it is, so even the line ids must be unchanged afterwards. A
    // merge differs: there the second table's lines get new ids.
    const std::string lines = Shell(
        "SELECT table_order_item_id || '|' || quantity FROM table_order_items WHERE "
        "table_order_id = '" +
        id + "' ORDER BY 1;");
    // Asked for both tables at once, so the same query finds the order on its old table before the
    // move and on its new one after it.
    const std::string settlements = Settlements({kA, kC}), parts = PaidParts({kA, kC});
    const int64_t remaining = Remaining(kA);
    const std::string orderId = editors_[kA]->OrderId;

    const TTableTransferResult r = transfer.TransferTable(kA, kC);
    ASSERT_TRUE(r.Success) << r.Message;
    EXPECT_EQ(r.TableOrderId, id);
    EXPECT_TRUE(r.Message.empty());
    EXPECT_EQ(Shell("SELECT table_id || '|' || guest_count || '|' || status || '|' || order_id FROM table_orders "
                    "WHERE table_order_id = '" +
                    id + "';"),
              std::string(kC) + "|3|active|" + orderId);
    EXPECT_EQ(Shell("SELECT table_order_item_id || '|' || quantity FROM table_order_items WHERE table_order_id = '" +
                    id + "' ORDER BY 1;"),
              lines);
    EXPECT_EQ(Settlements({kA, kC}), settlements);
    EXPECT_EQ(PaidParts({kA, kC}), parts);
    EXPECT_EQ(Remaining(kC), remaining);
    EXPECT_FALSE(repo.HasActiveTableOrder(kA));
    // The order row keeps its own copy of the table's id and name. It is compared with the
    // destination's current row, because a transfer that updated just the table order would leave
    // the old name on the order.
    EXPECT_EQ(
        Shell("SELECT table_id_snapshot || '|' || table_name_snapshot FROM orders WHERE order_id = '" + orderId + "';"),
        Shell("SELECT table_id || '|' || name FROM restaurant_tables WHERE table_id = '" + std::string(kC) + "';"))
        << "receipts name the new table";
    ExpectStaleSavesRefused({kA});
    // Removes the payments and the parent links of this round, so that none of them point to a
    // table order that the next round deletes.
    Exec("DELETE FROM table_order_settlements");
    Exec("UPDATE orders SET parent_table_order_id = NULL");
  }
}

TEST_F(TableMoveTest, AMergeFoldsEverythingOfTheSecondTableIntoTheFirst) {
  for (const TTableSetup& primarySetup : kSetups)
    for (const TTableSetup& secondarySetup : kSetups) {
      SCOPED_TRACE(std::string(primarySetup.name) + " <- " + secondarySetup.name);
      Exec("DELETE FROM table_order_settlements");
      Exec("UPDATE orders SET parent_table_order_id = NULL");
      Exec("DELETE FROM table_orders");
      Open(kA, primarySetup.rich ? Rich : Plain, 2);
      Open(kB, secondarySetup.rich ? Rich : Plain, 3);
      if (primarySetup.prePayment > 0) {
        ASSERT_FALSE(PrePay(kA, primarySetup.prePayment).OrderId.empty());
      }
      if (secondarySetup.prePayment > 0) {
        ASSERT_FALSE(PrePay(kB, secondarySetup.prePayment).OrderId.empty());
      }
      const std::string primary = TableOrderOf(kA), secondary = TableOrderOf(kB);
      const std::string secondaryOrder = editors_[kB]->OrderId;
      // All comparison values are read before the merge and cover both tables, since the merge
      // must keep the sums while it changes which order owns the rows.
      const std::string lines = Lines({kA, kB}), settlements = Settlements({kA, kB}), parts = PaidParts({kA, kB});
      const int64_t remaining = Remaining(kA) + Remaining(kB);
      const int64_t total = Count("SELECT SUM(total_amount) FROM table_orders WHERE status = 'active'");
      // Read now because these ids can no longer be found through the second order once its lines
      // have been moved.
      const std::string secondaryLineIds =
          Shell("SELECT table_order_item_id FROM table_order_items WHERE table_order_id = '" + secondary + "';");

      const TTableMergeResult r = merge.MergeTables(kA, kB);
      ASSERT_TRUE(r.Success) << r.Message;
      EXPECT_EQ(r.TableOrderId, primary);
      EXPECT_EQ(Lines({kA, kB}), lines) << "every line, option and discount is still there, once";
      // The closed second order still belongs to its table, so the check over both tables above
      // would also pass with lines left there. Asking for the first table alone rules that out.
      EXPECT_EQ(Lines({kA}), lines) << "all of them now on the first table";
      EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = '" + secondary + "';"), "0");
      EXPECT_EQ(Settlements({kA, kB}), settlements);
      EXPECT_EQ(PaidParts({kA, kB}), parts);
      EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_settlements WHERE table_order_id <> '" + primary + "';"), "0");
      EXPECT_EQ(Shell("SELECT COUNT(*) FROM orders WHERE parent_table_order_id = '" + secondary + "';"), "0");
      EXPECT_EQ(Remaining(kA), remaining);
      // The guest counts are added, 2 + 3 = 5, and the stored total is the sum of the two totals
      // before the merge.
      EXPECT_EQ(Shell("SELECT guest_count || '|' || total_amount FROM table_orders WHERE table_order_id = '" + primary +
                      "';"),
                "5|" + std::to_string(total));
      EXPECT_EQ(Shell("SELECT status || '|' || note FROM table_orders WHERE table_order_id = '" + secondary + "';"),
                "closed|merged");
      // The ids came back one per line. Replacing each line break with ',' between quotes turns
      // them into the list for IN: a and b become 'a','b'.
      EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_items WHERE table_order_item_id IN ('" +
                      ReplaceAll(secondaryLineIds, "\n", "','") + "');"),
                "0")
          << "the second table's lines carry new ids";
      EXPECT_EQ(Shell("SELECT order_status FROM orders WHERE order_id = '" + secondaryOrder + "';"), "SETTLED");
      // Entries written at the same moment share changed_at, so rowid decides which of them is the
      // latest.
      EXPECT_EQ(Shell("SELECT remark FROM order_status_logs WHERE order_id = '" + secondaryOrder +
                      "' ORDER BY changed_at DESC, rowid DESC LIMIT 1;"),
                "table_merged");
      EXPECT_FALSE(repo.HasActiveTableOrder(kB));
      // Both editors are out of date: the first table's order has changed since it was loaded, and
      // the second table's order is closed.
      ExpectStaleSavesRefused({kA, kB});
    }
}

// Lines rung up within one second share their time stamp: the merge keeps
// them in the order they were rung up, not in the order of their new ids.
TEST_F(TableMoveTest, AMergeKeepsTheSecondTablesLinesInTheOrderTheyWereRungUp) {
  // The first table's lines come first, followed by the second table's in their own order. With
  // eight lines there are 40320 possible orders, so a match by chance is very unlikely.
  std::vector<std::string> expected = {"Latte", "Tea"};
  for (int i = 0; i < 8; ++i) {
    Menu("m-item-" + std::to_string(i), "Item " + std::to_string(i), 1000 + i);
    expected.push_back("Item " + std::to_string(i));
  }
  Open(kA, Plain, 2);
  Open(kB, [](TSalesFlowService& f) {
    for (int i = 0; i < 8; ++i)
      f.Cart->AddItem("m-item-" + std::to_string(i), "Item " + std::to_string(i), 1000 + i, {}, 1,
                      TTaxTreatment::ttTaxable, "");
  });
  // Gives every line the same time stamp, so that time cannot decide the order and the test does
  // not depend on how fast the lines were rung up.
  Exec("UPDATE table_order_items SET created_at = (SELECT MIN(created_at) FROM table_order_items)");
  const TTableMergeResult r = merge.MergeTables(kA, kB);
  ASSERT_TRUE(r.Success) << r.Message;
  // The editor still shows the cart from before the merge. Loading it again gives the order in
  // which a sales screen would list the lines.
  Reload(kA);
  std::vector<std::string> shown;
  for (const auto& line : editors_[kA]->Cart->Lines) shown.push_back(line->MenuName);
  EXPECT_EQ(shown, expected);
}

TEST_F(TableMoveTest, ASplitMovesPartsOfLinesWithTheirShareOfLineAmounts) {
  // Without a service charge the check that both tables carry one would fail, and a split that
  // leaves it out of the totals could go unnoticed.
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "1000");
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> items;
    bool bound;  // the table order has its order row
    bool closesSource;
  };
  const TCase cases[] = {
      {"part of a line", {{"m-latte", 2}}, true, false},
      {"parts of every line", {{"m-latte", 1}, {"m-cake", 3}, {"m-tea", 1}}, true, false},
      {"everything", {{"m-latte", 3}, {"m-cake", 4}, {"m-tea", 1}}, true, true},
      {"without order row", {{"m-latte", 2}, {"m-tea", 1}}, false, false},
      {"everything without order row", {{"m-latte", 3}, {"m-cake", 4}, {"m-tea", 1}}, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM table_orders");
    Open(kA, Rich, 4);
    // The link is removed in the database after the editor was loaded, so the editor still knows
    // the order id from before.
    if (!c.bound) Exec("UPDATE table_orders SET order_id = NULL");
    const std::string source = TableOrderOf(kA);
    const std::string sourceOrder = editors_[kA]->OrderId;
    // Discounts are left out here because the moved part takes its share along, so the values on
    // the lines change. Whether the money still adds up is checked through Owed instead.
    const std::string lines = Lines({kA, kC}, false);
    const int64_t owed = Owed(kA);
    const int64_t orders = Count("SELECT COUNT(*) FROM orders");
    // The latte line (3 of them) has a manual discount of 1000 for the whole line.
    const int32_t movedLattes = c.items.front().second;

    const TTableSplitResult r = split.SplitTable(kA, kC, Items(kA, c.items));
    ASSERT_TRUE(r.Success) << r.Message;
    EXPECT_EQ(r.SourceTableOrderId, source);
    ASSERT_FALSE(r.NewTableOrderId.empty());
    EXPECT_EQ(Lines({kA, kC}, false), lines) << "quantities and allocations add up to what they were";
    EXPECT_EQ(Owed(kA) + Owed(kC), owed) << "the two tables owe what the one owed";
    EXPECT_EQ(StoredTotals(), owed);
    EXPECT_EQ(Shell("SELECT manual_discount_value FROM table_order_items WHERE table_order_id = '" + r.NewTableOrderId +
                    "' AND menu_id = 'm-latte';"),
              std::to_string(1000 * movedLattes / 3))
        << "the moved lattes take their share, rounded down";
    EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = '" + r.NewTableOrderId +
                    "' AND paid_quantity <> 0;"),
              "0");
    // When everything moves, the source order is closed with a total of 0; otherwise it stays
    // active without a note. IFNULL is needed because joining a NULL note would make the whole
    // result NULL.
    EXPECT_EQ(Shell("SELECT status || '|' || IFNULL(note, '') || '|' || total_amount FROM table_orders WHERE "
                    "table_order_id = '" +
                    source + "';"),
              c.closesSource ? "closed|split|0" : "active||" + std::to_string(Remaining(kA)));
    // The new table starts with 0 guests: the source's 4 are not divided, as a split does not say
    // who moved.
    EXPECT_EQ(Shell("SELECT guest_count || '|' || status FROM table_orders WHERE table_order_id = '" +
                    r.NewTableOrderId + "';"),
              "0|active");
    const std::string newOrder =
        Shell("SELECT IFNULL(order_id, '') FROM table_orders WHERE table_order_id = '" + r.NewTableOrderId + "';");
    // A table order without an order row is split without creating one, so the number of order
    // rows must stay the same.
    if (!c.bound) {
      EXPECT_EQ(newOrder, "");
      EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), orders) << "no order rows without one to follow";
    } else {
      // The new order row is an ordinary pending table order. Its parent is empty because it is a
      // sale of its own and not a part payment of the source order, and its table snapshot names
      // the destination.
      EXPECT_EQ(Shell("SELECT order_type || '|' || sales_channel || '|' || order_status || '|' || payment_status || "
                      "'|' || IFNULL(parent_table_order_id, '') || '|' || table_id_snapshot FROM orders WHERE "
                      "order_id = '" +
                      newOrder + "';"),
                std::string("table|pos_table|PENDING|pending||") + kC);
      EXPECT_NE(Shell("SELECT display_order_no FROM orders WHERE order_id = '" + newOrder + "';"),
                Shell("SELECT display_order_no FROM orders WHERE order_id = '" + sourceOrder + "';"));
      // Both listings are sorted by menu before they are joined into one text, so equal contents
      // give equal strings whatever order the rows are stored in. This is checked for the new
      // order and the source.
      for (const auto& [table, order] :
           {std::pair<std::string, std::string>{r.NewTableOrderId, newOrder}, {source, sourceOrder}}) {
        EXPECT_EQ(Shell("SELECT group_concat(menu_id || 'x' || quantity, ',') FROM (SELECT * FROM order_items "
                        "WHERE order_id = '" +
                        order + "' ORDER BY menu_id);"),
                  Shell("SELECT group_concat(menu_id || 'x' || quantity, ',') FROM (SELECT * FROM "
                        "table_order_items WHERE table_order_id = '" +
                        table + "' ORDER BY menu_id);"))
            << "each order row lists its table order's lines";
      }
      EXPECT_EQ(Shell("SELECT order_status FROM orders WHERE order_id = '" + sourceOrder + "';"),
                c.closesSource ? "SETTLED" : "PENDING");
      // A source that keeps lines stays PENDING and gets no log entry; one that was emptied is
      // settled with a single entry.
      EXPECT_EQ(Shell("SELECT group_concat(remark) FROM order_status_logs WHERE order_id = '" + sourceOrder + "';"),
                c.closesSource ? "table_split" : "");
    }
    // Both table orders carry what the sale would charge for their lines.
    for (const std::string& table : {std::string(kA), std::string(kC)}) {
      // A source that was split off completely has no active order left to compare.
      if (!repo.HasActiveTableOrder(table)) continue;
      TSalesFlowService sale;
      int32_t guests = 0;
      ASSERT_TRUE(sale.RestoreActiveTableOrder(table, guests));
      TCartTotals totals;
      sale.GetCartTotals(totals);
      EXPECT_EQ(Remaining(table), totals.Total) << table;
      EXPECT_GT(totals.ServiceAmount, 0);
    }
    // The destination was not opened through Open in this test and has no editor, so just the
    // source can be asked for a stale save.
    ExpectStaleSavesRefused({kA});
  }
}

// A line with a discount split between two tables: together they owe what
// the one owed, whatever the discount's kind; a minimum quantity that
// neither part reaches refuses the split with its text. Merged back and
// moved on, the table still owes the same.
TEST_F(TableMoveTest, TheTwoTablesOfASplitOweWhatTheOneOwed) {
  // The owed amount is for the lattes alone. A tea for 5000 is rung up as well and stays on the
  // first table, which is why the checks add 5000.
  struct TCase {
    const char* name;
    TLineDiscountState autoDiscount;
    TLineDiscountState manualDiscount;
    int32_t quantity;
    int32_t moved;
    int64_t owed;     // before the split
    bool refused;
    int64_t movedOwes;  // what the new table owes
  };
  const TLineDiscountState none;
  // An amount is divided by quantity: one of 3 lattes takes 333 of the 1000 and owes 5167, and the
  // source keeps 667. A percentage with a minimum stays with the side that still reaches it: of 4
  // lattes with 2200 off, moving three gives 16500 - 2200 = 14300, and the latte left behind pays
  // its full 5500. The refused case leaves 2 and 1 where 3 are needed; moving all 3 keeps the
  // condition.
  const TCase cases[] = {
      {"1,000 off the line", Discount(dsAutoMenuRule, dkAmount, 1000), none, 3, 1, 15500, false, 5500 - 333},
      {"1,000 off from three", Discount(dsAutoMenuRule, dkAmount, 1000, 3), none, 3, 1, 15500, true, 0},
      {"10 % from two, three moved", Discount(dsAutoMenuRule, dkPercent, 10, 2), none, 4, 3, 19800, false, 14300},
      {"10 % from two, one moved", Discount(dsAutoMenuRule, dkPercent, 10, 2), none, 4, 1, 19800, false, 5500},
      {"10 % from two, two each", Discount(dsAutoMenuRule, dkPercent, 10, 2), none, 4, 2, 19800, false, 9900},
      {"a manual 1,000 off", none, Discount(dsManual, dkAmount, 1000), 3, 2, 15500, false, 11000 - 666},
      {"a manual 10 %", none, Discount(dsManual, dkPercent, 10), 3, 1, 14850, false, 4950},
      {"the whole line from three", Discount(dsAutoMenuRule, dkAmount, 1000, 3), none, 3, 3, 15500, false, 15500},
      {"comped: the menu's 500 off and a manual 100 %", Discount(dsAutoMenuRule, dkAmount, 500),
       Discount(dsManual, dkPercent, 100), 2, 1, 0, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM table_orders");
    Open(kA, [&](TSalesFlowService& f) {
      TCartLine& latte = f.Cart->AddItem("m-latte", "Latte", 5500, {}, c.quantity, TTaxTreatment::ttTaxable, "");
      latte.AutoDiscount = c.autoDiscount;
      latte.ManualDiscount = c.manualDiscount;
      f.Cart->AddItem("m-tea", "Tea", 5000, {}, 1, TTaxTreatment::ttTaxable, "");
    });
    // Confirms the starting amount first, so that a wrong price before the split is not mistaken
    // for a fault of the split.
    ASSERT_EQ(Owed(kA), c.owed + 5000);
    const std::string before = Dump();
    const TTableSplitResult r = split.SplitTable(kA, kC, Items(kA, {{"m-latte", c.moved}}));
    if (c.refused) {
      EXPECT_FALSE(r.Success);
      EXPECT_EQ(r.Message,
                "The quantity discount would hold on neither table after this split. Move the whole line or choose "
                "another quantity.");
      EXPECT_EQ(ChangedSince(before), "");
      // A refused split leaves no second order, so the merge and the transfer below do not apply.
      continue;
    }
    ASSERT_TRUE(r.Success) << r.Message;
    EXPECT_EQ(Owed(kC), c.movedOwes);
    EXPECT_EQ(Owed(kA) + Owed(kC), c.owed + 5000) << "split";
    EXPECT_EQ(StoredTotals(), c.owed + 5000) << "the stored totals say the same";
    // The tea keeps the first table occupied even when all the lattes were moved. A merge needs an
    // active order on both sides.
    ASSERT_TRUE(merge.MergeTables(kA, kC).Success);
    EXPECT_EQ(Owed(kA), c.owed + 5000) << "merged back";
    ASSERT_TRUE(transfer.TransferTable(kA, kB).Success);
    EXPECT_EQ(Owed(kB), c.owed + 5000) << "moved on";
    EXPECT_EQ(StoredTotals(), c.owed + 5000);
  }
}

TEST_F(TableMoveTest, TheStoreWritesRefuseWhatTheChecksWouldRefuse) {
  Open(kA, Plain);
  Open(kB, Plain);
  const std::string a = TableOrderOf(kA), b = TableOrderOf(kB);
  const std::string latte = editors_[kA]->Cart->Lines[0]->LineId;
  const std::string before = Dump();
  // The repository is called directly here, without the services and their checks, so the writes
  // themselves have to refuse bad input. Each call runs in its own write and must leave the data
  // unchanged.
  EXPECT_FALSE(DbWriteResult([&] { return repo.MoveTableOrderToTable(" ", kC); }));
  // The same table order in another spelling. Taken as two orders, it would be merged into itself.
  EXPECT_FALSE(DbWriteResult([&] { return repo.MergeTableOrders(a, UpperAscii(a), 2, 0); }));
  EXPECT_FALSE(DbWriteResult([&] { return repo.SetTableOrderOrderId(a, " "); }));
  std::string newId;
  EXPECT_FALSE(DbWriteResult([&] {
    return repo.SplitTableOrder(a, kA, kC, kStore, {{latte, 3}}, newId);
  })) << "more than the line holds";
  EXPECT_EQ(ChangedSince(before), "");
  // One of the two lattes is now paid. Moving the other one would fit the open quantity, yet the
  // write refuses because the line has a paid part. A new dump is needed as the starting point,
  // since the paid quantity itself is a change.
  DbWrite([&] { repo.AddPaidQuantity(latte, 1); });
  const std::string paid = Dump();
  EXPECT_FALSE(DbWriteResult([&] {
    return repo.SplitTableOrder(a, kA, kC, kStore, {{latte, 1}}, newId);
  })) << "a line with a paid part stays";
  EXPECT_EQ(ChangedSince(paid), "");
  DbWrite([&] { repo.SubtractPaidQuantity(latte, 1); });

  // A closed table order is bound to nothing more.
  DbWrite([&] { repo.CloseActiveTableOrder(kB, ""); });
  const std::string closed = Dump();
  EXPECT_FALSE(DbWriteResult([&] { return repo.SetTableOrderOrderId(b, "other"); }));
  EXPECT_FALSE(DbWriteResult([&] { return repo.MoveTableOrderToTable(b, kC); }));
  EXPECT_EQ(ChangedSince(closed), "");

  // Each move raises the revision of every table order it changes.
  const int64_t revision = repo.GetLocalRevision(a);
  ASSERT_TRUE(transfer.TransferTable(kA, kB).Success);
  EXPECT_EQ(repo.GetLocalRevision(a), revision + 1);
}

// ---- failures ----

TEST_F(TableMoveTest, AFailureAtAnyWriteStepLeavesTheDatabaseAsItWas) {
  struct TCase {
    const char* name;
    // The two kinds of trigger test different things. RAISE(IGNORE) skips the row without an
    // error, so the move has to notice by itself that nothing was written. RAISE(ABORT) makes the
    // statement fail, and its text has to reach the caller.
    const char* trigger;  // statement the step fails on; IGNORE makes the step change no row
    char move;            // 't' transfer, 'm' merge, 's' split
    const char* failure;  // the text the move reports or raises
  };
  const TCase cases[] = {
      {"the transfer's write", "BEFORE UPDATE OF table_id ON table_orders BEGIN SELECT RAISE(IGNORE); END", 't',
       "Failed to save the table transfer."},
      {"the transfer's receipt snapshot",
       "BEFORE UPDATE OF table_name_snapshot ON orders BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END", 't',
       "disk I/O error"},
      {"the merge's close", "BEFORE UPDATE OF status ON table_orders BEGIN SELECT RAISE(IGNORE); END", 'm',
       "Table merge failed."},
      {"the merge's settling", "BEFORE INSERT ON order_status_logs BEGIN SELECT RAISE(ABORT, 'disk full'); END", 'm',
       "disk full"},
      {"after the item moves",
       "BEFORE UPDATE OF total_amount ON table_orders WHEN NEW.table_id = 'local-hall-table-3' BEGIN SELECT "
       "RAISE(IGNORE); END",
       's', "Table split failed. Please try again."},
      {"the new order row", "BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'disk full'); END", 's', "disk full"},
      {"the source's order row",
       "BEFORE UPDATE OF total_amount ON orders BEGIN SELECT RAISE(ABORT, 'database is locked'); END", 's',
       "database is locked"},
      {"binding the new order row", "BEFORE UPDATE OF order_id ON table_orders BEGIN SELECT RAISE(IGNORE); END", 's',
       "Table split failed. Please try again."},
  };
  // The tables are opened once for all cases. That works because each failed move must leave
  // everything as it was, so the next case finds the same orders and an empty third table.
  Open(kA, Rich);
  Open(kB, Plain);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the dump and dropped after the comparison, because the dump includes
    // triggers.
    Exec(std::string("CREATE TRIGGER injected ") + c.trigger);
    const std::string before = Dump();
    std::string failure;
    // A failure may come back as the result's message or as an exception. Both end up in the same
    // string, so one comparison covers them.
    try {
      if (c.move == 't') failure = transfer.TransferTable(kA, kC).Message;
      if (c.move == 'm') failure = merge.MergeTables(kA, kB).Message;
      if (c.move == 's') failure = split.SplitTable(kA, kC, Items(kA, {{"m-latte", 2}, {"m-tea", 1}})).Message;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    // A write left open would hold up later writes and could still be committed by a later caller,
    // so the failed move must have ended it.
    EXPECT_FALSE(dmDatabase->IsWriteActive());
    EXPECT_EQ(ChangedSince(before), "");
    Exec("DROP TRIGGER injected");
  }
  // The same split succeeds with the line ids loaded at the start, so the failures came from the
  // triggers and left nothing behind that blocks a retry.
  EXPECT_TRUE(split.SplitTable(kA, kC, Items(kA, {{"m-latte", 2}, {"m-tea", 1}})).Success) << "and works after";
}

TEST_F(TableMoveTest, AMoveInsideACallersWriteTakesBackOnlyItsOwnWrites) {
  Open(kA, Plain);
  Open(kB, Plain);
  // Lets the merge get as far as closing the second order and then skips that update, so the merge
  // fails after it has already moved lines.
  Exec("CREATE TRIGGER injected BEFORE UPDATE OF status ON table_orders BEGIN SELECT RAISE(IGNORE); END");
  const bool started = DbBeginWrite();
  // This change belongs to the caller and is made in the same write before the merge. It has to
  // survive the merge's failure.
  Exec("UPDATE restaurant_tables SET name = 'Window' WHERE table_id = 'local-hall-table-4'");
  EXPECT_EQ(merge.MergeTables(kA, kB).Message, "Table merge failed.");
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the caller's write is still the caller's";
  // The commit stores whatever the failed merge left in the write. If the merge undid too much,
  // the name Window would be missing; if it undid too little, the first table would hold four
  // lines instead of Plain's two.
  DbCommitIfStarted(started);
  EXPECT_EQ(Shell("SELECT name FROM restaurant_tables WHERE table_id = 'local-hall-table-4';"), "Window");
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_order_items WHERE table_order_id = '" + TableOrderOf(kA) + "';"), "2")
      << "no line of the second table stayed behind on the first";
}

// ---- after a split ----

TEST_F(TableMoveTest, ASplitOffTableSurvivesTheNextBoardLoadAndQuotesItsOwnBalance) {
  // Tax on top of the prices, a service charge and rounding to 100 are all switched on, so that a
  // total made from the line amounts alone cannot match what the sale charges.
  Exec("UPDATE store_profiles SET tax_mode = 'tax_excluded', vat_rate_bp = 1000");
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "500");
  TServerSessionService::SetAppSetting("total_rounding_unit", "100");
  TTaxService::ForgetEnsuredStandardVat();
  Open(kA, Rich);
  const TTableSplitResult r = split.SplitTable(kA, kC, Items(kA, {{"m-latte", 1}, {"m-cake", 2}}));
  ASSERT_TRUE(r.Success) << r.Message;

  // Starts at -1, so that 0 can come from the call alone. A table order that the clean-up took for
  // stale would be closed here, and its table would appear empty.
  int32_t stale = -1;
  DbWrite([&] { stale = repo.CloseStaleActiveTableOrders(); });
  EXPECT_EQ(stale, 0) << "both table orders are bound to their order rows";
  TDutchPayService dutchPay;
  for (const std::string& table : {std::string(kA), std::string(kC)}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(repo.HasActiveTableOrder(table));
    // The sale's total is the reference for three other places: the split panel's balance, the sum
    // of the lines, which must be lower, and the total stored on the order row. A fresh sale is
    // used so that the amount comes from the stored data.
    TSalesFlowService sale;
    int32_t guests = 0;
    ASSERT_TRUE(sale.RestoreActiveTableOrder(table, guests));
    TCartTotals totals;
    sale.GetCartTotals(totals);
    EXPECT_GT(totals.Tax, 0);
    // Checks that the rounding unit of 100 took effect on each table's own total, since the two
    // parts are rounded separately after the split.
    EXPECT_EQ(totals.Total % 100, 0);
    EXPECT_EQ(dutchPay.GetTableBalance(table), totals.Total) << "the split panel quotes what the sale charges";
    TTableOrderRepository store;
    TActiveTableOrderSnapshot s;
    store.LoadActiveTableOrder(table, s);
    EXPECT_GT(totals.Total, store.ComputeTableOrderTotal(s.TableOrderId)) << "tax and service charge included";
    EXPECT_EQ(Shell("SELECT o.total_amount FROM orders o JOIN table_orders t ON t.order_id = o.order_id WHERE "
                    "t.table_order_id = '" +
                    s.TableOrderId + "';"),
              std::to_string(totals.Total));
  }
}

}  // namespace
}  // namespace varnel::test
