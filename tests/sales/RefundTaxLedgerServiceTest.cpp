// The refund ledger: one refund row per refunded order with the order's taxes
// as the refund's tax lines.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "data/OrderTaxLineRepository.h"
#include "sales/RefundTaxLedgerService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Writes refunds through TRefundTaxLedgerService into the test database and reads the stored rows
// back as joined text. SetUp gives o-1 two tax lines and o-2 none, so the two orders cover a
// refund with taxes and one without. Record runs each refund in its own DbWrite and returns the id
// the service set, which leads a test to the refund's tax lines.
class RefundLedgerTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('o-1', 's', 't'), ('o-2', 's', 't')");
    TOrderTaxLine vat;
    vat.TaxCode = "VAT";
    vat.TaxName = "VAT";
    // In basis points: 9000 * 1000 / 10000 gives the tax of 900, and the city rate of 50 gives 45.
    vat.RateBp = 1000;
    vat.BaseAmount = 9000;
    vat.TaxAmount = 900;
    TOrderTaxLine city = vat;
    city.TaxCode = "CITY";
    city.RateBp = 50;
    city.TaxAmount = 45;
    city.SortOrder = 1;
    DbWrite([&] { TOrderTaxLineRepository().ReplaceForOrder("o-1", {vat, city}); });
  }
  static std::string Record(const std::string& orderId, const std::string& method, const std::string& paymentId,
                            const std::string& attemptId, const std::string& approvalNo) {
    // A non-blank start value: the "" expected for a blank order id shows that RecordRefund clears
    // the id instead of leaving it alone.
    std::string id = "x";
    DbWrite([&] {
      TRefundTaxLedgerService::RecordRefund(orderId, method, "broken cup", 9900, paymentId, attemptId, approvalNo, id);
    });
    return id;
  }
};

TEST_F(RefundLedgerTest, ARefundCarriesTheWholeOrdersTaxes) {
  const std::string id = Record("o-1", "  CARD ", "pay-1", "att-1", "A-1");
  ASSERT_EQ(id.size(), 36u);
  // The method loses its padding but keeps its letter case. The closing 1 says that all three
  // timestamps are equal.
  EXPECT_EQ(Column("SELECT refund_method || '|' || refund_amount || '|' || refund_reason || '|' || refund_status || "
                   "'|' || order_payment_id || '|' || payment_attempt_id || '|' || approval_no || '|' || sync_status "
                   "|| '|' || (refunded_at = created_at AND created_at = updated_at) FROM refund_transactions"),
            "CARD|9900|broken cup|completed|pay-1|att-1|A-1|local_only|1");
  // Sorted by rate, so CITY at 50 comes before VAT at 1000 although its sort order is the higher
  // one.
  EXPECT_EQ(Column("SELECT tax_definition_code || '|' || rate_bp || '|' || refunded_taxable_base_amount || '|' || "
                   "refunded_tax_amount || '|' || order_id FROM refund_tax_lines WHERE refund_transaction_id = :id "
                   "ORDER BY rate_bp",
                   {{"id", id}}),
            "CITY|50|9000|45|o-1;VAT|1000|9000|900|o-1");
}

TEST_F(RefundLedgerTest, BlanksAreStoredAsTheLedgerSays) {
  EXPECT_EQ(Record("  ", "cash", "", "", ""), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM refund_transactions"), 0);

  const std::string id = Record("o-2", " ", " ", "", "");
  // A NULL joined with || would turn the whole text into NULL, hence the IS NULL tests. quote()
  // shows that a blank approval number is kept as an empty string, while blank payment and attempt
  // ids become NULL.
  EXPECT_EQ(Column("SELECT refund_method || '|' || (order_payment_id IS NULL) || '|' || (payment_attempt_id IS NULL) "
                   "|| '|' || quote(approval_no) FROM refund_transactions"),
            "other|1|1|''");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM refund_tax_lines"), 0) << "an order without taxes gives none";
  EXPECT_FALSE(id.empty());
}

}  // namespace
}  // namespace varnel::test
