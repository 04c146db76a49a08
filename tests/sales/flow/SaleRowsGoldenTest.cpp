// Every row a fixture sale writes, compared with the stored dump in
// tests/sales/flow/golden/: each table's rows in the order they were stored,
// new and changed rows after the sale, removed ones before it. Identifiers
// are numbered in order of their first appearance so links between rows stay
// visible (and the factura number's part of the order id); SQLite's own
// clock is masked (the program's clock is the fake one).
// Set VARNEL_UPDATE_GOLDEN=1 to write the dumps again after a wanted change.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <vector>

#include "payments/VanPaymentService.h"
#include "sales/flow/SalesFlowTestSupport.h"

namespace varnel::test {
namespace {

using TTableRows = std::map<std::string, std::vector<std::string>>;

// Every row of every table, columns named, in storage order.
TTableRows AllRows() {
  TTableRows all;
  std::vector<std::string> tables;
  {
    auto q = dmDatabase->NewQuery(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    for (q->Open(); !q->Eof(); q->Next())
      if (q->Field(1).AsString().find("WITHOUT ROWID") == std::string::npos) tables.push_back(q->Field(0).AsString());
    q->Close();
  }
  for (const auto& table : tables) {
    auto q = dmDatabase->NewQuery("SELECT * FROM " + table + " ORDER BY rowid");
    for (q->Open(); !q->Eof(); q->Next()) {
      std::string row;
      for (int i = 0; i < q->FieldCount(); ++i) {
        TSqlField f = q->Field(i);
        row += (i ? " " : "") + f.FieldName() + "=" + (f.IsNull() ? "null" : "'" + f.AsString() + "'");
      }
      all[table].push_back(row);
    }
    q->Close();
  }
  dmDatabase->ResetToIdle();
  return all;
}

// What changed between two dumps, identifiers numbered and SQLite's clock masked.
std::string Changes(const TTableRows& before, const TTableRows& after) {
  std::string out;
  for (const auto& [table, rows] : after) {
    const auto it = before.find(table);
    const std::set<std::string> old = it == before.end() ? std::set<std::string>() : std::set<std::string>(it->second.begin(), it->second.end());
    const std::set<std::string> now(rows.begin(), rows.end());
    if (it != before.end())
      for (const auto& r : it->second)
        if (!now.count(r)) out += table + " - " + r + "\n";
    for (const auto& r : rows)
      if (!old.count(r)) out += table + " + " + r + "\n";
  }
  static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::map<std::string, int> ids;
  std::string numbered;
  auto begin = std::sregex_iterator(out.begin(), out.end(), guid);
  size_t last = 0;
  for (auto m = begin; m != std::sregex_iterator(); ++m) {
    numbered += out.substr(last, static_cast<size_t>(m->position()) - last);
    auto [slot, added] = ids.emplace(m->str(), static_cast<int>(ids.size()) + 1);
    numbered += "<id" + std::to_string(slot->second) + ">";
    last = static_cast<size_t>(m->position() + m->length());
  }
  numbered += out.substr(last);
  // The factura number ends in the first six digits of the order id.
  static const std::regex factura("(factura_ticket_no='\\d{10})[0-9A-F]{6}'");
  static const std::regex sqliteNow("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
  return std::regex_replace(std::regex_replace(numbered, factura, "$1<id>'"), sqliteNow, "<sqlite-now>");
}

class SaleRowsGoldenTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 4500, 10);
    Menu("m-cake", "Cake", 6000);
    Member("c-1", "Kim", "01011112222", 1000);
  }

  // Latte x2 with a large size, cake with 500 off, a coupon and the member.
  void FillCart() {
    Add("m-latte", "Latte", 4500, 2, {Option("large", 500), Option("extra-shot", 600, 2)});
    TCartLine& cake = Add("m-cake", "Cake", 6000);
    TLineDiscountState off;
    off.Kind = dkAmount;
    off.Value = 500;
    off.Reason = "day-old";
    flow->SetLineDiscount(cake.LineId, off);
    flow->ApplyCoupon(Coupon("ROAD1000", dkAmount, 1000));
    flow->SetCustomer("c-1", "Kim", 1000, "01011112222");
  }

  void ExpectGolden(const std::string& name, const TTableRows& before) {
    const std::string actual = Changes(before, AllRows());
    const std::string path = SourceDir() + "/tests/sales/flow/golden/" + name + ".txt";
    if (const char* update = std::getenv("VARNEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
      WriteFileBytes(path, actual);
      return;
    }
    EXPECT_EQ(actual, ReadFileBytes(path)) << "the rows of the sale differ from " << path;
  }
};

TEST_F(SaleRowsGoldenTest, ACounterSaleInCash) {
  FillCart();
  const TTableRows before = AllRows();
  TPaymentAttemptDraft attempt;
  flow->FinalizeSale(kStore, "cash", {}, attempt);
  ExpectGolden("counter_cash", before);
}

TEST_F(SaleRowsGoldenTest, ACounterSaleByCardAndPoints) {
  FillCart();
  const TTableRows before = AllRows();
  const std::vector<TOrderPaymentEntry> tenders = {Tender("card", 13300), Tender("points", 1000)};
  TPaymentAttemptDraft attempt;
  flow->PrepareCardAttempt(kStore, "mixed", 13300, attempt, tenders);
  TCartTotals totals;
  flow->GetCartTotals(totals);
  TVanApprovalResponse r =
      TVanPaymentService().ApproveCard(attempt.Amount, totals.Tax, attempt.PaymentAttemptId, flow->OrderId);
  ASSERT_EQ(r.Result.Status, TVanResultStatus::vrsSuccess);
  flow->RecordAttemptStatus(attempt.PaymentAttemptId, "approved", "none", r.ApprovalNo, r.VanTransactionNo,
                            r.ResponseCode, r.ResponseMessage);
  flow->FinalizeCardSale(attempt.PaymentAttemptId, "mixed", tenders, {attempt.PaymentAttemptId});
  ExpectGolden("counter_card_points", before);
}

TEST_F(SaleRowsGoldenTest, AnItemExclusiveSaleWithAnOrderDiscountInTwoTenders) {
  TTaxService tax;
  tax.SaveItemExclusiveTaxSettings(kStore, TStoreTaxSettings(),
                                   {{"STD", "Standard", 1000, "standard", "", ""},
                                    {"RED", "Reduced", 500, "reduced", "", ""}});
  std::vector<TTaxDefinition> groups;
  tax.ListActiveTaxDefinitions(kStore, groups);
  ASSERT_EQ(groups.size(), 2u);
  Add("m-latte", "Latte", 4500, 3, {Option("large", 500)}).TaxDefinitionId = groups[0].TaxDefinitionId;
  Add("m-cake", "Cake", 6000).TaxDefinitionId = groups[1].TaxDefinitionId;
  TOrderDiscountState discount;
  discount.Kind = dkPercent;
  discount.Value = 10;
  discount.Reason = "regular";
  flow->SetOrderDiscount(discount);
  const int64_t due = flow->GetAmountDue();
  const TTableRows before = AllRows();
  TPaymentAttemptDraft attempt;
  flow->FinalizeSale(kStore, "cash", {Tender("cash", 10000), Tender("transfer", due - 10000)}, attempt);
  ExpectGolden("item_exclusive_two_tenders", before);
}

TEST_F(SaleRowsGoldenTest, AWholeTableInCash) {
  Add("m-latte", "Latte", 4500, 2, {Option("large", 500)});
  Add("m-cake", "Cake", 6000);
  flow->SaveTableCart(kStore, kTable, 3);
  const TTableRows before = AllRows();
  TPaymentAttemptDraft attempt;
  flow->FinalizeTableSale(kStore, kTable, "cash", {}, 0, attempt);
  ExpectGolden("table_cash", before);
}

}  // namespace
}  // namespace varnel::test
