// The tax lines of orders and of refunds.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "support/TestDb.h"
#include "data/OrderTaxLineRepository.h"
#include "data/RefundTaxLineRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Builds a line with a fixed rate of 1000 and a name made from the code. Equal arguments give
// equal lines, so a test can compare a line read back with a fresh one.
TOrderTaxLine Line(const std::string& code, int32_t sort, int64_t base, int64_t tax,
                   TTaxCalcMode mode = TTaxCalcMode::tcmIncluded) {
  TOrderTaxLine t;
  t.TaxCode = code;
  t.TaxName = code + " tax";
  t.CalcMode = mode;
  t.RateBp = 1000;
  t.BaseAmount = base;
  t.TaxAmount = tax;
  t.SortOrder = sort;
  return t;
}

class TaxLineStoreTest : public DatabaseTest {
 protected:
  // The base SetUp goes first, as the insert needs the database it prepares. Tests then write
  // their tax lines for the order "o-1".
  void SetUp() override {
    DatabaseTest::SetUp();
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('o-1', 's', 'x')");
  }
  TOrderTaxLineRepository orders;
  TRefundTaxLineRepository refunds;
};

TEST_F(TaxLineStoreTest, LinesReadBackBySortOrderThenCodeAndReplaceWholly) {
  // Beyond 32 bits on purpose: amounts are 64-bit all the way.
  const int64_t big = 5'000'000'000'000LL;
  DbWrite([&] {
    // Written in an order that differs from the one expected back. ALPHA and ZED share sort order
    // 0, so the code decides between them, and LATE with 2 comes last.
    orders.ReplaceForOrder("o-1", {Line("ZED", 0, big, 7), Line("LATE", 2, 3, 4, TTaxCalcMode::tcmAdditive),
                                   Line("ALPHA", 0, 5, 6)});
  });
  std::vector<TOrderTaxLine> read;
  orders.ListForOrder("o-1", read);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], Line("ALPHA", 0, 5, 6));
  EXPECT_EQ(read[1], Line("ZED", 0, big, 7));
  EXPECT_EQ(read[2], Line("LATE", 2, 3, 4, TTaxCalcMode::tcmAdditive));
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT created_at) FROM order_tax_lines"), 1) << "one time stamp per write";
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT order_tax_line_id) FROM order_tax_lines"), 3);

  // These spellings are set by SQL because the repository takes an enum and could not be asked to
  // write them. Sort orders are untouched, so ZED is still read[1] and LATE read[2].
  Exec("UPDATE order_tax_lines SET calc_mode = 'ADDITIVE' WHERE tax_code = 'ZED'");
  Exec("UPDATE order_tax_lines SET calc_mode = 'stacked' WHERE tax_code = 'LATE'");
  orders.ListForOrder("o-1", read);
  EXPECT_EQ(read[1].CalcMode, TTaxCalcMode::tcmAdditive) << "additive in any case";
  EXPECT_EQ(read[2].CalcMode, TTaxCalcMode::tcmIncluded) << "anything else reads as included";

  // An empty list is a valid replacement and removes the stored lines.
  DbWrite([&] { orders.ReplaceForOrder("o-1", {}); });
  orders.ListForOrder("o-1", read);
  EXPECT_TRUE(read.empty());
}

TEST_F(TaxLineStoreTest, BlankIdsWriteNothing) {
  // One real line is stored first, so a blank id that reached the table by mistake would change
  // the count of 1.
  DbWrite([&] { orders.ReplaceForOrder("o-1", {Line("A", 0, 1, 1)}); });
  DbWrite([&] {
    orders.ReplaceForOrder("  ", {Line("B", 0, 1, 1)});
    orders.DeleteForOrder(" ");
    refunds.ReplaceForRefund("r-1", " ", {Line("C", 0, 1, 1)});
    refunds.ReplaceForRefund(" ", "o-1", {Line("C", 0, 1, 1)});
  });
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_tax_lines"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM refund_tax_lines"), 0);
  // The list starts with a leftover line to show that even a blank id empties it.
  std::vector<TOrderTaxLine> read{Line("X", 0, 0, 0)};
  orders.ListForOrder("", read);
  EXPECT_TRUE(read.empty());
}

TEST_F(TaxLineStoreTest, ARefundKeepsCodeRateAndAmounts) {
  DbWrite([&] { refunds.ReplaceForRefund("r-1", "o-1", {Line("KR_VAT", 0, 9091, 909), Line("CITY", 1, 100, 5)}); });
  // The second write replaces both earlier lines. Had CITY survived, GROUP_CONCAT would return two
  // entries separated by a comma.
  DbWrite([&] { refunds.ReplaceForRefund("r-1", "o-1", {Line("KR_VAT", 0, 4545, 455)}); });
  EXPECT_EQ(Text("SELECT GROUP_CONCAT(tax_definition_code || ':' || rate_bp || ':' || refunded_taxable_base_amount || "
                 "':' || refunded_tax_amount || ':' || order_id) FROM refund_tax_lines WHERE refund_transaction_id = "
                 "'r-1'"),
            "KR_VAT:1000:4545:455:o-1");
  DbWrite([&] { refunds.DeleteForRefund("r-1"); });
  EXPECT_EQ(Count("SELECT COUNT(*) FROM refund_tax_lines"), 0);
}

}  // namespace
}  // namespace varnel::test
