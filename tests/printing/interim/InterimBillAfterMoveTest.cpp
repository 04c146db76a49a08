// The interim bill of a table printed straight after a merge, a move or a
// split: its subtotal, supply amount, VAT and total are what a save of the
// same lines from the sales screen writes (read back with sqlite3).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/interim/InterimBillService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "sales/flow/SalesFlowTestSupport.h"
#include "tables/TableMergeService.h"
#include "tables/TableOrderRepository.h"
#include "tables/TableSplitService.h"
#include "tables/TableTransferService.h"

namespace varnel::test {
namespace {

constexpr const char* kA = "local-hall-table-1";
constexpr const char* kB = "local-hall-table-2";
constexpr const char* kC = "local-hall-table-3";

class InterimBillAfterMoveTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 5500);
    Menu("m-cake", "Cake", 6000);
    Menu("m-tea", "Tea", 4500);
    TMultiPosSettingsService::GetRole();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
  }

  // Rung up and saved on a terminal of its own, as the sales screen does.
  void Open(const std::string& table, const std::function<void(TSalesFlowService&)>& ring) {
    TSalesFlowService f;
    ring(f);
    f.SaveTableCart(kStore, table, 2);
  }
  std::string TableOrderOf(const std::string& table) {
    TActiveTableOrderSnapshot s;
    TTableOrderRepository().LoadActiveTableOrder(table, s);
    return s.TableOrderId;
  }
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  // subtotal|net|VAT|total of the table's order row and table order.
  std::string Stored(const std::string& tableOrderId) {
    return Shell(
        "SELECT o.subtotal_amount || '|' || o.net_amount || '|' || o.tax_amount || '|' || t.total_amount FROM "
        "table_orders t JOIN orders o ON o.order_id = t.order_id WHERE t.table_order_id = '" +
        tableOrderId + "';");
  }
  static std::string Grouped(int64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  }
  static std::string LineOf(const std::string& text, const std::string& start) {
    for (const auto& line : SplitString(text, '\n'))
      if (TrimText(line).rfind(start, 0) == 0) return line;
    return "<no " + start + " line>";
  }
};

TEST_F(InterimBillAfterMoveTest, TheBillAfterAMoveShowsWhatASaveOfItsLinesWrites) {
  const auto coffee = [](TSalesFlowService& f) {
    f.Cart->AddItem("m-latte", "Latte", 5500, {}, 2, TTaxTreatment::ttTaxable, "");
  };
  const auto food = [](TSalesFlowService& f) {
    f.Cart->AddItem("m-cake", "Cake", 6000, {Option("cream", 500)}, 1, TTaxTreatment::ttTaxable, "");
    f.Cart->AddItem("m-tea", "Tea", 4500, {}, 1, TTaxTreatment::ttExempt, "");
  };
  const auto both = [&](TSalesFlowService& f) {
    coffee(f);
    food(f);
  };
  struct TCase {
    const char* name;
    std::function<void()> setUp;
    std::function<bool()> move;
    std::vector<std::string> billed;  // the tables whose bill is checked
  };
  TTableMergeService merge;
  TTableTransferService transfer;
  TTableSplitService split;
  const TCase cases[] = {
      {"merge",
       [&] {
         Open(kA, coffee);
         Open(kB, food);
       },
       [&] { return merge.MergeTables(kA, kB).Success; },
       {kA}},
      {"merge into a table without order row",
       [&] {
         Open(kA, coffee);
         Exec("UPDATE table_orders SET order_id = NULL");
         Open(kB, food);
       },
       [&] { return merge.MergeTables(kA, kB).Success; },
       {}},
      {"move", [&] { Open(kA, both); }, [&] { return transfer.TransferTable(kA, kC).Success; }, {kC}},
      {"split",
       [&] { Open(kA, both); },
       [&] {
         TActiveTableOrderSnapshot s;
         TTableOrderRepository().LoadActiveTableOrder(kA, s);
         std::vector<TSplitItemInput> items;
         for (const auto& line : s.Lines)
           if (line.MenuId != "m-latte") items.push_back({line.TableOrderItemId, line.Quantity});
         return split.SplitTable(kA, kC, items).Success;
       },
       {kA, kC}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM table_order_settlements");
    Exec("DELETE FROM table_orders");
    c.setUp();
    ASSERT_TRUE(c.move());
    if (c.billed.empty()) {
      // No order row to rewrite: the table order's total is still what its
      // lines come to.
      EXPECT_EQ(Shell("SELECT total_amount FROM table_orders WHERE table_id = '" + std::string(kA) +
                      "' AND status = 'active';"),
                std::to_string(2 * 5500 + 6500 + 4500));
      continue;
    }
    for (const std::string& table : c.billed) {
      SCOPED_TRACE(table);
      const std::string tableOrderId = TableOrderOf(table);
      TInterimBillLedger ledger;
      TCartLineList lines;
      ASSERT_TRUE(TInterimBillService::LoadBillSummary(tableOrderId, ledger, lines));
      const TCartTotals& bill = ledger.Draft.Totals;
      std::string preview;
      TReceiptTemplates::BuildInterimBill(ledger.Draft, lines, preview, ledger.PriorPayments, "");

      // The same lines saved again from the sales screen.
      TSalesFlowService f;
      int32_t guests = 0;
      ASSERT_TRUE(f.RestoreActiveTableOrder(table, guests));
      f.SaveTableCart(kStore, table, guests);
      const std::string saved = Stored(tableOrderId);
      EXPECT_EQ(std::to_string(bill.Subtotal) + "|" + std::to_string(bill.Net) + "|" + std::to_string(bill.Tax) +
                    "|" + std::to_string(bill.Total),
                saved);
      const std::vector<std::string> amounts = SplitString(saved, '|');
      ASSERT_EQ(amounts.size(), 4u);
      EXPECT_GT(std::stoll(amounts[2]), 0) << "the lines carry VAT";
      EXPECT_NE(LineOf(preview, "Subtotal").find(Grouped(std::stoll(amounts[0]))), std::string::npos) << preview;
      EXPECT_NE(LineOf(preview, "Supply Amount").find(Grouped(std::stoll(amounts[1]))), std::string::npos)
          << preview;
    }
  }
}

// A merge takes the other table's lines in the order they were rung up, so
// the bill and the sales screen list them as the guests ordered, every time.
TEST_F(InterimBillAfterMoveTest, AMergedTablesLinesKeepTheOrderTheyWereRungUpIn) {
  const std::vector<std::string> first{"Latte", "Tea"};
  const std::vector<std::string> second{"Cake", "Tea", "Latte", "Cake", "Tea", "Latte", "Cake", "Tea"};
  const auto ring = [](const std::vector<std::string>& names) {
    return [names](TSalesFlowService& f) {
      int32_t qty = 1;
      for (const std::string& name : names) {
        // A price of its own keeps each line apart from an equal menu's.
        f.Cart->AddItem("m-" + LowerAscii(name), name, 1000 + 100 * qty, {}, qty, TTaxTreatment::ttTaxable, "");
        ++qty;
      }
    };
  };
  // Every line saved within one clock tick: only the ring order tells them apart.
  Open(kA, ring(first));
  Open(kB, ring(second));
  ASSERT_TRUE(TTableMergeService().MergeTables(kA, kB).Success);
  TInterimBillLedger ledger;
  TCartLineList lines;
  ASSERT_TRUE(TInterimBillService::LoadBillSummary(TableOrderOf(kA), ledger, lines));
  std::vector<std::string> billed;
  for (const auto& line : lines) billed.push_back(line->MenuName + " x" + std::to_string(line->Quantity));
  std::vector<std::string> expected;
  for (const auto* names : {&first, &second})
    for (size_t i = 0; i < names->size(); ++i) expected.push_back((*names)[i] + " x" + std::to_string(i + 1));
  EXPECT_EQ(billed, expected);
}

}  // namespace
}  // namespace varnel::test
