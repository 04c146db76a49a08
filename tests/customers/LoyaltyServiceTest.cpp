/*
 * Settles the points of a sale, previews them and takes them back on a refund, checked through the
 * balance, the ledger rows and the log. Settlement first redeems what was paid with points, then
 * earns on the rest at the rate kept in app_settings. The stored preview and the refund find the
 * sale by its order id, so a test settles an order before it asks for either. The service works
 * through the fixture's own repository, which the tests also use to set up balances.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "customers/LoyaltyService.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class LoyaltyTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Inserted directly, so the member starts without a point account and keeps the blanks around
    // the name that the previews have to trim.
    ExecSql("INSERT INTO customers (customer_id, name, phone, created_at, updated_at) "
            "VALUES ('c1', ' Choi ', '01012341234', 't', 't')");
  }
  static std::vector<TOrderPaymentEntry> Paid(std::initializer_list<std::pair<const char*, int64_t>> entries) {
    std::vector<TOrderPaymentEntry> out;
    for (const auto& [method, amount] : entries) {
      TOrderPaymentEntry e;
      e.PaymentMethod = method;
      e.Amount = amount;
      out.push_back(e);
    }
    return out;
  }
  // A null value removes the row, which is a different case from a row holding an empty text.
  static void Setting(const std::string& key, const char* value) {
    if (!value) {
      ExecSql("DELETE FROM app_settings WHERE setting_key = '" + key + "'");
      return;
    }
    ExecSql("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES ('" + key +
            "', '" + value + "', 'string', 't')");
  }
  // Moves the balance up or down by a signed amount and opens the account if there is none. It
  // names no order, so these rows stay out of OrderLedger.
  void Credit(int64_t points) {
    std::string message;
    int64_t after = 0;
    ASSERT_TRUE(repo_.AdjustPoints("c1", "", message, after, "seed", "adjust", points)) << message;
  }
  // Asks through the service, which opens a missing account, so this also works before the first
  // sale.
  int64_t Balance() {
    int64_t b = -1;
    EXPECT_TRUE(service_.TryGetPointBalance("c1", b));
    return b;
  }
  std::string OrderLedger(const std::string& orderId) {
    return QueryText("SELECT transaction_kind || ':' || points_delta FROM loyalty_transactions WHERE order_id = '" +
                     orderId + "' ORDER BY rowid");
  }
  TCustomerRepository repo_;
  // Holds a pointer to repo_ and is declared after it, so the repository is built first and
  // destroyed last.
  TLoyaltyService service_{&repo_};
};

TEST_F(LoyaltyTest, EarnRateAndSwitchFromTheSettingsTable) {
  struct TCase {
    const char* Enabled;  // nullptr: no row
    const char* Rate;
    int64_t Earned;
  };
  // The rate is in hundredths of a percent of the 10000 paid: 250 earns 10000 * 250 / 10000 = 250.
  // A missing, unreadable, negative or above-10000 rate falls back to 100, while 0 is a valid rate
  // that earns nothing. A missing or empty switch counts as on. Blanks and letter case do not
  // matter in either direction.
  const TCase cases[] = {{nullptr, nullptr, 100}, {"", "abc", 100},     {"yes", "-5", 100},  {" ON ", "20000", 100},
                         {"true", "0", 0},        {"true", " 250 ", 250}, {"OFF", "100", 0}, {" no ", "100", 0},
                         {"0", "100", 0},         {"true", "10000", 10000}};
  int n = 0;
  for (const auto& c : cases) {
    Setting("point_accrual_enabled", c.Enabled);
    Setting("point_accrual_rate_bp", c.Rate);
    const std::string order = "order-" + std::to_string(++n);
    // All rows settle for the same member and the balance keeps growing, so only the difference
    // shows what this order earned.
    const int64_t before = Balance();
    std::string message = "stale";
    int64_t after = -1;
    ASSERT_TRUE(service_.SettleOrderPoints("c1", order, message, after, Paid({{"card", 10000}})));
    EXPECT_EQ(message, "");
    EXPECT_EQ(after - before, c.Earned) << (c.Enabled ? c.Enabled : "<none>") << " / " << (c.Rate ? c.Rate : "<none>");
    EXPECT_EQ(OrderLedger(order), c.Earned ? "earn:" + std::to_string(c.Earned) : "");
  }
  // Fractions are dropped: 999 at 1% is 9.99 and earns 9. A negative rate earns nothing.
  // Multiplying INT64_MAX by the rate before dividing would overflow.
  EXPECT_EQ(TLoyaltyService::CalcEarnPoints(100, 999), 9);
  EXPECT_EQ(TLoyaltyService::CalcEarnPoints(100, 12345), 123);
  EXPECT_EQ(TLoyaltyService::CalcEarnPoints(-1, 12345), 0);
  EXPECT_EQ(TLoyaltyService::CalcEarnPoints(10000, INT64_MAX), INT64_MAX) << "no overflow at the top rate";
}

TEST_F(LoyaltyTest, PointsAndCardRedeemFirstThenEarnOnTheRest) {
  Credit(8000);
  std::string message;
  int64_t after = 0;
  // The method is recognised in capitals too. 5000 is redeemed from 8000, and only the 10000 paid
  // by card earns, giving 100 and a balance of 3100.
  const auto entries = Paid({{"POINTS", 5000}, {"card", 10000}});
  ASSERT_TRUE(service_.SettleOrderPoints("c1", "order-1", message, after, entries)) << message;
  EXPECT_EQ(after, 8000 - 5000 + 100);
  EXPECT_EQ(OrderLedger("order-1"), "redeem:-5000;earn:100");

  TLoyaltySettlementPreview p;
  // A leftover value that the preview has to overwrite, not add to.
  p.EarnedPoints = 77;
  service_.GetSettlementPreview(" order-1 ", p);
  EXPECT_TRUE(p.HasLoyalty);
  EXPECT_EQ(p.CustomerName, "Choi");
  EXPECT_EQ(p.RedeemedPoints, 5000);
  EXPECT_EQ(p.EarnedPoints, 100);
  EXPECT_EQ(p.BalanceBefore, 8000);
  EXPECT_EQ(p.BalanceAfter, 3100);

  // The same preview object is used again on purpose: the figures of order-1 must be gone.
  service_.GetSettlementPreview("order-without-points", p);
  EXPECT_FALSE(p.HasLoyalty);
  EXPECT_EQ(p.BalanceAfter, 0);
  EXPECT_EQ(p.CustomerName, "");
}

TEST_F(LoyaltyTest, AllPointsEarnNothingAndRefusalsRollNothingIn) {
  Credit(3000);
  std::string message;
  int64_t after = 0;
  ASSERT_TRUE(service_.SettleOrderPoints("c1", "order-1", message, after, Paid({{"points", 3000}})));
  EXPECT_EQ(after, 0);
  EXPECT_EQ(OrderLedger("order-1"), "redeem:-3000") << "the part paid with points earns nothing";

  // One point is asked of an empty account. The cash part alone would have earned 50, but the
  // redemption comes first and its refusal ends the settlement.
  EXPECT_FALSE(service_.SettleOrderPoints("c1", "order-2", message, after, Paid({{"points", 1}, {"cash", 5000}})));
  EXPECT_EQ(message, "Insufficient points. balance=0 requested=1");
  EXPECT_EQ(OrderLedger("order-2"), "") << "no earn after a refused redemption";

  // A blank customer is an error only when points are part of the payment, as there is no account
  // to take them from.
  EXPECT_FALSE(service_.SettleOrderPoints(" ", "order-3", message, after, Paid({{"points", 100}})));
  EXPECT_EQ(message, "Point payment requires an attached customer.");
  EXPECT_TRUE(service_.SettleOrderPoints("", "order-4", message, after, Paid({{"cash", 5000}})))
      << "a sale without a member settles nothing";
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions WHERE order_id IN ('order-3', 'order-4')"), "0");
  EXPECT_EQ(Balance(), 0);
}

TEST_F(LoyaltyTest, ARefusedEarnNeverFailsTheSale) {
  // Credited before the trigger exists, since the credit is itself an update of the account.
  Credit(10);
  // The account refuses every later update silently.
  ExecSql("CREATE TRIGGER freeze BEFORE UPDATE ON loyalty_accounts BEGIN SELECT RAISE(IGNORE); END");
  std::string message = "stale";
  int64_t after = 0;
  ASSERT_TRUE(service_.SettleOrderPoints("c1", "order-1", message, after, Paid({{"card", 10000}})));
  // The sale goes through with an empty message, and the failure is only written to the log. The
  // unchanged balance of 10 and the missing ledger row agree with each other.
  EXPECT_EQ(message, "");
  EXPECT_EQ(after, 10);
  EXPECT_EQ(OrderLedger("order-1"), "");
  EXPECT_NE(ReadLog().find("[Loyalty] earn soft-fail customer=c1 order=order-1 pts=100 "
                           "err=Loyalty account update failed during earn."),
            std::string::npos);
}

TEST_F(LoyaltyTest, SettlementJoinsTheSalesTransaction) {
  Credit(1000);
  const bool started = DbBeginWrite();
  std::string message;
  int64_t after = 0;
  // Inside the transaction the balance would be 1000 - 400 + 6. The rollback has to undo the
  // redemption and the earn together.
  ASSERT_TRUE(service_.SettleOrderPoints("c1", "order-1", message, after, Paid({{"points", 400}, {"card", 600}})));
  EXPECT_TRUE(dmDatabase->IsWriteActive());
  DbRollbackIfStarted(started);
  EXPECT_EQ(Balance(), 1000);
  EXPECT_EQ(OrderLedger("order-1"), "");
}

TEST_F(LoyaltyTest, PreviewOfASaleNotStoredYet) {
  TLoyaltySettlementPreview p;
  // The balance is passed in and nothing needs to be stored for the order. 300 - 500 + 100 would
  // be -100, which is shown as 0.
  service_.BuildPreview("c1", " Choi ", p, Paid({{"points", 500}, {"card", 10000}}), 300);
  EXPECT_TRUE(p.HasLoyalty);
  EXPECT_EQ(p.CustomerName, "Choi");
  EXPECT_EQ(p.RedeemedPoints, 500);
  EXPECT_EQ(p.EarnedPoints, 100);
  EXPECT_EQ(p.BalanceBefore, 300);
  EXPECT_EQ(p.BalanceAfter, 0) << "never below zero";
  service_.BuildPreview("  ", "Choi", p, Paid({{"card", 10000}}), 300);
  EXPECT_FALSE(p.HasLoyalty);
  EXPECT_EQ(p.EarnedPoints, 0);
}

TEST_F(LoyaltyTest, RefundRestoresRedeemedAndClawsBackAtMostTheBalance) {
  struct TCase {
    int64_t Redeemed;
    int64_t Left;  // the member's balance when the refund comes
    const char* Ledger;
    int64_t Final;
    bool Clamped;
  };
  // The restored points come back first and then count towards what can be taken. In the second
  // row 120 + 50 = 170 is less than the 300 earned, so 170 is taken and the clamp is logged. In
  // the third row 1000 covers the full 300.
  const TCase cases[] = {
      {0, 120, "earn:300;refund_clawback:-120", 0, true},
      {50, 120, "redeem:-50;earn:300;refund_restore:50;refund_clawback:-170", 0, true},
      {0, 1000, "earn:300;refund_clawback:-300", 700, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every case starts without rows or an account. The log is not emptied, so each case uses its
    // own order id to find its line.
    ExecSql("DELETE FROM loyalty_transactions");
    ExecSql("DELETE FROM loyalty_accounts");
    Credit(c.Redeemed + 1);  // the redemption needs a balance
    std::string message;
    int64_t after = 0;
    const std::string order = "order-" + std::to_string(++n);
    auto entries = c.Redeemed ? Paid({{"points", c.Redeemed}, {"card", 30000}}) : Paid({{"card", 30000}});
    ASSERT_TRUE(service_.SettleOrderPoints("c1", order, message, after, entries)) << message;
    // Brings the balance to c.Left: for 120 it moves 301 by -181.
    Credit(c.Left - 301);  // after the sale the member holds 1 + 300
    ASSERT_TRUE(service_.ReverseForRefund(order, message)) << message;
    EXPECT_EQ(OrderLedger(order), c.Ledger) << n;
    EXPECT_EQ(Balance(), c.Final) << n;
    EXPECT_EQ(ReadLog().find("[Loyalty] refund clawback clamped order=" + order) != std::string::npos, c.Clamped) << n;

    // The reversal happens once; the preview still shows the sale itself.
    ASSERT_TRUE(service_.ReverseForRefund(order, message));
    EXPECT_EQ(OrderLedger(order), c.Ledger) << n;
    TLoyaltySettlementPreview p;
    // The refund rows carry the same order id, yet they must not change the earned and redeemed
    // figures of the sale.
    service_.GetSettlementPreview(order, p);
    EXPECT_EQ(p.EarnedPoints, 300);
    EXPECT_EQ(p.RedeemedPoints, c.Redeemed);
  }
}

TEST_F(LoyaltyTest, ARefundWithNothingToTakeLooksAgainLater) {
  std::string message;
  int64_t after = 0;
  ASSERT_TRUE(service_.SettleOrderPoints("c1", "order-1", message, after, Paid({{"card", 10000}})));
  // Empties the account directly, leaving the ledger with the earn row alone.
  ExecSql("UPDATE loyalty_accounts SET point_balance = 0");
  ASSERT_TRUE(service_.ReverseForRefund("order-1", message));
  EXPECT_EQ(OrderLedger("order-1"), "earn:100") << "nothing to claw back, nothing written";
  Credit(40);
  // As the first attempt wrote no refund row, the order does not count as reversed yet. This call
  // takes the 40 now there out of the 100 earned.
  ASSERT_TRUE(service_.ReverseForRefund("order-1", message));
  EXPECT_EQ(OrderLedger("order-1"), "earn:100;refund_clawback:-40");
  // A blank or unknown order has no points to reverse, which counts as success, so a refund is not
  // held up by it.
  EXPECT_TRUE(service_.ReverseForRefund("  ", message));
  EXPECT_TRUE(service_.ReverseForRefund("order-unknown", message));
}

TEST_F(LoyaltyTest, AskingTheBalanceOpensTheAccount) {
  int64_t b = -1;
  // The repository only reads and fails without an account, whereas the service opens one at 0 and
  // then answers.
  EXPECT_FALSE(repo_.TryGetPointBalance("c1", b));
  EXPECT_TRUE(service_.TryGetPointBalance("c1", b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_accounts WHERE customer_id = 'c1'"), "1");
  EXPECT_FALSE(service_.TryGetPointBalance(" ", b));
  // It reads the same database, so it finds the account opened above.
  TLoyaltyService own;  // makes its own repository
  EXPECT_TRUE(own.TryGetPointBalance("c1", b));
}

}  // namespace
}  // namespace varnel::test
