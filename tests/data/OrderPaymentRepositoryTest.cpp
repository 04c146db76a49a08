// Payments of an order: round trip with foreign tender, the meta JSON reader,
// replacement and ordering.
#include <gtest/gtest.h>

#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "support/TestDb.h"
#include "data/OrderPaymentRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The one order o-1 is the owner of the payments that Save and Load handle, so counts over the
// whole order_payments table are counts for this order.
class OrderPaymentRepositoryTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Exec("INSERT INTO orders (order_id, store_profile_id, placed_at) VALUES ('o-1', 's', 'x')");
  }
  // Each call hands over the complete list of payments for the order, not an addition to it.
  void Save(const std::vector<TOrderPaymentEntry>& entries) {
    DbWrite([&] { repo.SavePayments("o-1", entries); });
  }
  std::vector<TOrderPaymentEntry> Load() {
    std::vector<TOrderPaymentEntry> out;
    repo.LoadPayments("o-1", out);
    return out;
  }
  TOrderPaymentRepository repo;
};

// Leaves the tender fields at their defaults, which makes a plain payment. A time that cannot be
// parsed is reported as a failure, but the entry is still returned and the test goes on.
TOrderPaymentEntry Entry(const std::string& method, int64_t amount, const std::string& paidAt) {
  TOrderPaymentEntry e;
  e.PaymentMethod = method;
  e.Amount = amount;
  TDateTime t = 0;
  EXPECT_TRUE(TAppClock::TryParseIsoTimestamp(paidAt, t));
  e.PaidAt = t;
  return e;
}

TEST_F(OrderPaymentRepositoryTest, ForeignTenderRoundTripsThroughColumnsAndJson) {
  auto e = Entry("cash", 20700, "2026-03-01T12:00:00");
  e.ApprovalNo = "A-77";
  // Blanks and lower case are deliberate: the column, the JSON and the loaded entry must all hold
  // USD.
  e.TenderCurrency = " usd ";
  e.TenderMinorUnit = 2;
  // With a minor unit of 2 this means 15.00, and 15 times the rate 1380/1 gives the 20700 of the
  // payment.
  e.TenderAmount = 1500;
  e.TenderRateNum = 1380;
  e.TenderRateDen = 1;
  Save({e});

  EXPECT_EQ(Text("SELECT tender_currency_code FROM order_payments"), "USD");
  EXPECT_EQ(Text("SELECT payment_meta_json FROM order_payments"),
            R"({"tender":{"currency":"USD","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})");
  EXPECT_EQ(Text("SELECT sync_status FROM order_payments"), "local_only");
  // Row time stamps are the payment's own time, not the time of saving.
  const std::string paid = Text("SELECT paid_at FROM order_payments");
  EXPECT_EQ(paid, TAppClock::FormatIso(e.PaidAt));
  EXPECT_EQ(Text("SELECT created_at FROM order_payments"), paid);
  EXPECT_EQ(Text("SELECT updated_at FROM order_payments"), paid);

  auto back = Load();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].PaymentMethod, "cash");
  EXPECT_EQ(back[0].Amount, 20700);
  EXPECT_EQ(back[0].ApprovalNo, "A-77");
  EXPECT_EQ(TAppClock::FormatIso(back[0].PaidAt), paid);
  EXPECT_EQ(back[0].TenderCurrency, "USD");
  EXPECT_EQ(back[0].TenderMinorUnit, 2);
  EXPECT_EQ(back[0].TenderAmount, 1500);
  EXPECT_EQ(back[0].TenderRateNum, 1380);
  EXPECT_EQ(back[0].TenderRateDen, 1);

  // Without the columns the same tender comes back from the JSON.
  Exec("UPDATE order_payments SET tender_currency_code = NULL, tender_minor_unit = NULL, tender_amount = NULL, "
       "tender_rate_num = NULL, tender_rate_den = NULL");
  // The update left payment_meta_json alone, so it is now the one source of the tender values
  // expected below.
  back = Load();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].TenderCurrency, "USD");
  EXPECT_EQ(back[0].TenderMinorUnit, 2);
  EXPECT_EQ(back[0].TenderAmount, 1500);
  EXPECT_EQ(back[0].TenderRateNum, 1380);
  EXPECT_EQ(back[0].TenderRateDen, 1);
}

// One invalid part voids the whole tender: the currency and amounts are fine here, yet no column
// and no JSON may be written.
TEST_F(OrderPaymentRepositoryTest, InvalidTenderAndBlankApprovalAreStoredAsNull) {
  auto e = Entry("card", 5000, "2026-03-01T12:00:00");
  e.ApprovalNo = "   ";
  e.TenderCurrency = "USD";
  e.TenderMinorUnit = 2;
  e.TenderAmount = 1500;
  e.TenderRateNum = 1380;
  // A zero denominator makes the rate unusable, and this alone is the fault in the tender.
  e.TenderRateDen = 0;
  Save({e});
  // All conditions sit in one count, so the result is 1 only if the same row has NULL in each of
  // these columns.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments WHERE approval_no IS NULL AND payment_meta_json IS NULL "
                  "AND tender_currency_code IS NULL AND tender_minor_unit IS NULL AND tender_amount IS NULL "
                  "AND tender_rate_num IS NULL AND tender_rate_den IS NULL"),
            1);
  auto back = Load();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].TenderCurrency, "");
  EXPECT_EQ(back[0].ApprovalNo, "");
}

// Three rules in turn: a save replaces what was there, loading sorts by payment time, and equal
// times keep the order in which they were saved.
TEST_F(OrderPaymentRepositoryTest, SaveReplacesAndKeepsSaveOrderForEqualTimes) {
  Save({Entry("cash", 1, "2026-03-01T12:00:00")});
  // The latest payment is passed first and must come back last. At 12:00 zeta is saved before
  // alpha, so sorting ties by method name would fail.
  Save({Entry("points", 300, "2026-03-01T12:05:00"), Entry("zeta", 100, "2026-03-01T12:00:00"),
        Entry("alpha", 200, "2026-03-01T12:00:00")});
  auto back = Load();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].PaymentMethod, "zeta");
  EXPECT_EQ(back[1].PaymentMethod, "alpha");
  EXPECT_EQ(back[2].PaymentMethod, "points");

  // An empty list is a valid save and removes the payments of the order.
  Save({});
  EXPECT_TRUE(Load().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
}

// The parser is static and takes plain text, so this needs no database fixture.
TEST(OrderPaymentTenderMetaTest, ParserAcceptsOnlyWholeValidTenders) {
  struct Case {
    const char* json;
    bool ok;
  };
  // Most of the refused texts differ from the first in one point. The amount 1e3 is refused for
  // its notation although its value is whole, and 9223372036854775808 is one more than a signed
  // 64-bit number can hold.
  const Case cases[] = {
      {R"({"tender":{"currency":" usd ","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})", true},
      {R"({"tender":{"currency":"USD","minor_unit":4,"amount":1500,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":12.5,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":1e3,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"US","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"U$D","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":840,"minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":"1500","rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":1500,"rate_num":1380}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":9223372036854775808,"rate_num":1,"rate_den":1}})",
       false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":-5,"rate_num":1380,"rate_den":1}})", false},
      {R"({"tender":{"currency":"USD","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":0}})", false},
      {R"({"tender":[1,2]})", false},
      {R"(["tender"])", false},
      {R"({"tender":{"currency":"USD")", false},
      {R"({"other":{"currency":"USD","minor_unit":2,"amount":1500,"rate_num":1380,"rate_den":1}})", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TOrderPaymentEntry e;
    // Marker values. A successful parse must overwrite them, and a failed one must leave them
    // alone.
    e.TenderCurrency = "KRW";
    e.TenderAmount = 7;
    EXPECT_EQ(TOrderPaymentRepository::TryParseTenderMeta(c.json, e), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.TenderCurrency, "USD");
      EXPECT_EQ(e.TenderMinorUnit, 2);
      EXPECT_EQ(e.TenderAmount, 1500);
      EXPECT_EQ(e.TenderRateNum, 1380);
      EXPECT_EQ(e.TenderRateDen, 1);
    } else {
      // A refused text must not leave a half-filled entry. The rate stays 0 even where the JSON
      // had a valid rate and failed on another field.
      EXPECT_EQ(e.TenderCurrency, "KRW");
      EXPECT_EQ(e.TenderAmount, 7);
      EXPECT_EQ(e.TenderRateNum, 0);
    }
  }
}

}  // namespace
}  // namespace varnel::test
