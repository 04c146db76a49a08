/*
 * Runs the member repository on a database and checks both what it returns and which rows it
 * leaves behind. Members come from SaveMember, or from plain INSERTs where a test needs an
 * unnormalised phone, chosen change times or a member without a point account. An accepted point
 * move changes the balance in loyalty_accounts and adds a row to loyalty_transactions, and the two
 * have to agree. A refused call sets a message, resets its results and writes nothing. A move made
 * inside an open transaction leaves the commit to the caller, and one made alone commits itself.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "customers/CustomerRepository.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class CustomerRepositoryTest : public DatabaseTest {
 protected:
  // Serves for both a new member and an update, as SaveMember finds an existing one by phone. A
  // refusal fails the test with the repository's message, but the test runs on.
  TCustomerSummary Member(const std::string& name, const std::string& phone, const std::string& birth = "") {
    std::string message;
    TCustomerSummary s;
    EXPECT_TRUE(repo_.SaveMember(name, phone, message, s, birth)) << message;
    return s;
  }
  // Gives the member's rows as kind:delta:balance:order:remark, joined by semicolons in the order
  // they were written. COALESCE is needed because joining text with NULL in SQL makes the whole
  // row NULL.
  std::string Ledger(const std::string& customerId) {
    return QueryText(
        "SELECT transaction_kind || ':' || points_delta || ':' || balance_after || ':' || COALESCE(order_id, 'null') "
        "|| ':' || COALESCE(remark, 'null') FROM loyalty_transactions WHERE customer_id = '" +
        customerId + "' ORDER BY rowid");
  }
  int64_t Balance(const std::string& customerId) {
    // Starts at -1 so that a result never filled in does not pass for an empty account.
    int64_t b = -1;
    EXPECT_TRUE(repo_.TryGetPointBalance(customerId, b));
    return b;
  }
  TCustomerRepository repo_;
};

TEST_F(CustomerRepositoryTest, RegistrationChecksAndNormalisesThePhone) {
  EXPECT_EQ(TCustomerRepository::NormalizePhone(" 010-1234 5678 "), "01012345678");
  EXPECT_EQ(TCustomerRepository::NormalizePhone("+82 (10)"), "+82(10)") << "only dashes and blanks go";
  struct TCase {
    const char* Name;
    const char* Phone;
    const char* Message;
  };
  // The checks run on trimmed and normalised values: " - - " has nothing left after normalising,
  // so it counts as missing and not as too short. "010-123-456" has nine digits, one below the
  // limit.
  const TCase refusals[] = {{"  ", "01012345678", "Customer name is required."},
                            {"Kim", "   ", "Customer phone is required."},
                            {"Kim", " - - ", "Customer phone is required."},
                            {"Kim", "010-123-456", "Phone must be at least 10 digits."}};
  for (const auto& c : refusals) {
    std::string message;
    TCustomerSummary s;
    s.Name = "stale";
    EXPECT_FALSE(repo_.SaveMember(c.Name, c.Phone, message, s, "")) << c.Phone;
    EXPECT_EQ(message, c.Message);
    EXPECT_TRUE(s.Name.empty());
  }
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM customers"), "0");

  TCustomerSummary kim = Member(" Kim Minji ", "010-1234 5678", "1990-05-01");
  EXPECT_EQ(kim.Name, "Kim Minji");
  EXPECT_EQ(kim.Phone, "01012345678");
  EXPECT_EQ(kim.LoyaltyStatus, "active");
  EXPECT_EQ(kim.PointBalance, 0);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_accounts"), "1") << "registration opens the point account";
  EXPECT_EQ(QueryText("SELECT COALESCE(customer_code, 'null') FROM customers"), "null");

  TCustomerSummary again = Member("Kim M.", "01012345678");
  EXPECT_EQ(again.CustomerId, kim.CustomerId) << "an upsert by phone";
  EXPECT_EQ(again.BirthDate, "1990-05-01") << "an empty birth date keeps the stored one";
  again = Member("Kim M.", "01012345678", "1990-05-02");
  EXPECT_EQ(again.BirthDate, "1990-05-02");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM customers"), "1");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_accounts"), "1");
}

TEST_F(CustomerRepositoryTest, LookupsByPhoneSuffixAndCode) {
  // Written directly because SaveMember would normalise these phones. Without their dashes c-old
  // and c-new hold the same number, so the change time has to decide between them, and c-blank
  // keeps its blanks.
  ExecSql("INSERT INTO customers (customer_id, customer_code, name, phone, created_at, updated_at) VALUES "
          "('c-old', 'L001', 'Old', '010-5555-1234', 't', '2024-01-01T00:00:00'),"
          "('c-new', NULL, 'New', '01055551234', 't', '2025-01-01T00:00:00'),"
          "('c-blank', NULL, 'Blank', '010 7777 1234', 't', '2023-01-01T00:00:00')");
  TCustomerSummary s;
  ASSERT_TRUE(repo_.FindByPhone("010-5555-1234", s));
  EXPECT_EQ(s.CustomerId, "c-new") << "the most recently updated member";
  EXPECT_FALSE(repo_.FindByPhone("01077771234", s)) << "only dashes are removed from the stored phone";
  EXPECT_FALSE(repo_.FindByPhone("  ", s));
  // The typed 1234 ends all three numbers. They come newest change first: 2025, 2024, then 2023.
  auto found = repo_.SearchByPhoneSuffix("1234", 0);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].CustomerId, "c-new");
  EXPECT_EQ(found[2].CustomerId, "c-blank") << "the suffix search removes blanks as well";
  EXPECT_EQ(repo_.SearchByPhoneSuffix("1234", 1).size(), 1u);
  EXPECT_TRUE(repo_.SearchByPhoneSuffix(" ", 5).empty());
  ASSERT_TRUE(repo_.FindByCode(" L001 ", s));
  EXPECT_EQ(s.Name, "Old");
  EXPECT_FALSE(repo_.FindByCode("", s));

  // Two stored rows answer to this number. The update goes to c-new, the same row FindByPhone
  // picks, so lookup and registration agree on the member.
  Member("Newer", "01055551234");
  EXPECT_EQ(QueryText("SELECT name FROM customers WHERE customer_id = 'c-new'"), "Newer");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM customers"), "3") << "registering the phone again adds no third";

  // 25 matches are more than the default limit, so the count shows the limit and not the number of
  // rows.
  for (int i = 0; i < 25; ++i)
    ExecSql("INSERT INTO customers (customer_id, name, phone, created_at, updated_at) VALUES ('m" + std::to_string(i) +
            "', 'M', '0109" + std::to_string(1000 + i) + "5555', 't', 't')");
  EXPECT_EQ(repo_.SearchByPhoneSuffix("5555", 0).size(), 20u) << "no limit means 20";
}

TEST_F(CustomerRepositoryTest, EarnRedeemAndAdjustWriteOneLedgerRowEach) {
  // The plain INSERT opens no point account, which leaves that to the first earn below.
  ExecSql("INSERT INTO customers (customer_id, name, phone, created_at, updated_at) "
          "VALUES ('c1', 'Lee', '01011112222', 't', 't')");
  std::string message;
  int64_t after = -1;
  // The accepted moves take the balance from 0 to 300, back to 0 and then to 50. Each refusal in
  // between misses by a single point: 1 asked of 0, and -51 against 50.
  ASSERT_TRUE(repo_.EarnPoints("c1", " order-1 ", message, after, 300)) << message;
  EXPECT_EQ(after, 300) << "the account is created at 0, then credited";
  ASSERT_TRUE(repo_.RedeemPoints("c1", "order-2", message, after, 300)) << message;
  EXPECT_EQ(after, 0) << "exactly the balance";
  EXPECT_FALSE(repo_.RedeemPoints("c1", "order-3", message, after, 1));
  EXPECT_EQ(message, "Insufficient points. balance=0 requested=1");
  ASSERT_TRUE(repo_.AdjustPoints("c1", "order-4", message, after, " restore ", " refund_restore ", 50)) << message;
  EXPECT_EQ(after, 50);
  EXPECT_FALSE(repo_.AdjustPoints("c1", "order-5", message, after, "", "refund_clawback", -51));
  EXPECT_EQ(message, "Point adjust failed (kind=refund_clawback delta=-51).") << "never below zero";
  ASSERT_TRUE(repo_.AdjustPoints("c1", "order-6", message, after, "", "adjust", 0));
  EXPECT_EQ(after, 50) << "a zero delta writes nothing and gives the balance";
  // Only three of the six calls leave a row. Blanks around the order, the kind and the remark are
  // gone, and earn and redeem supply their own remark.
  EXPECT_EQ(Ledger("c1"),
            "earn:300:300:order-1:POS point accrual;redeem:-300:0:order-2:POS point redemption;"
            "refund_restore:50:50:order-4:restore");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions WHERE approval_mode = 'local_offline' AND "
                      "authorization_status = 'approved' AND occurred_at = created_at"),
            "3");
  // Each test for NOT NULL gives 1, so "11" means that both the earn and the redemption stamped
  // their time on the account.
  EXPECT_EQ(QueryText("SELECT (last_earned_at IS NOT NULL) || (last_redeemed_at IS NOT NULL) FROM loyalty_accounts"),
            "11");
  EXPECT_EQ(Balance("c1"), 50);
}

TEST_F(CustomerRepositoryTest, RefusalsWriteNothing) {
  struct TCase {
    const char* Operation;
    const char* Customer;
    int64_t Points;
    const char* Message;
  };
  // The first six rows fail on their arguments alone. The last has valid ones and a delta of zero,
  // but asks for the balance of an account that does not exist; a zero adjustment does not open
  // one.
  const TCase cases[] = {{"earn", " ", 10, "Customer is not attached."},
                         {"earn", "c1", 0, "Earn points must be greater than zero."},
                         {"redeem", "c1", -5, "Redeem points must be greater than zero."},
                         {"redeem", "", 5, "Customer is not attached."},
                         {"adjust", "", 5, "Customer is not attached."},
                         {"adjust-nokind", "c1", 5, "Transaction kind is required."},
                         {"adjust", "c-none", 0, "Loyalty account was not found."}};
  for (const auto& c : cases) {
    std::string message;
    int64_t after = -1;
    const std::string op = c.Operation;
    // "adjust-nokind" also ends in the last branch, where every operation but "adjust" sends a
    // blank kind.
    bool ok = op == "earn"     ? repo_.EarnPoints(c.Customer, "o", message, after, c.Points)
              : op == "redeem" ? repo_.RedeemPoints(c.Customer, "o", message, after, c.Points)
                               : repo_.AdjustPoints(c.Customer, "o", message, after, "", op == "adjust" ? "adjust" : " ",
                                                    c.Points);
    EXPECT_FALSE(ok) << op << " " << c.Customer;
    EXPECT_EQ(message, c.Message) << op << " " << c.Customer;
    // The result started at -1, so a refusal has to set it to 0 and not leave it as it was.
    EXPECT_EQ(after, 0);
  }
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions"), "0");
  // No account either: the refusal comes before an account would be opened for the member.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_accounts"), "0");
  std::string message;
  EXPECT_FALSE(repo_.EnsureLoyaltyAccount("  ", message));
  EXPECT_EQ(message, "Customer is not attached.");
}

TEST_F(CustomerRepositoryTest, PointMovesJoinTheCallersTransaction) {
  std::string message;
  int64_t after = 0;
  // The result says whether this call opened the transaction, and the rollback below acts only if
  // it did.
  const bool started = DbBeginWrite();
  ASSERT_TRUE(repo_.EarnPoints("c1", "order-1", message, after, 500));
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "nothing is committed under the caller";
  DbRollbackIfStarted(started);
  // The rollback has to take back the new account as well as the ledger row, since the earn wrote
  // both inside the caller's transaction.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_accounts"), "0");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions"), "0");

  ASSERT_TRUE(repo_.EarnPoints("c1", "order-1", message, after, 500));
  dmDatabase->ResetToIdle();  // drops anything left uncommitted
  EXPECT_EQ(Balance("c1"), 500) << "called alone, it commits its own write";
}

TEST_F(CustomerRepositoryTest, LegacyImportCreatesOverwritesOrKeepsBalances) {
  // Both flags start as the opposite of what is expected, so the import has to write each of them.
  bool created = false, kept = true;
  repo_.UpsertLegacyCustomer(" L7 ", " Park ", "010-2222-3333", "", -40, false, created, kept);
  EXPECT_TRUE(created);
  EXPECT_FALSE(kept);
  TCustomerSummary s;
  ASSERT_TRUE(repo_.FindByCode("L7", s));
  EXPECT_EQ(s.Name, "Park");
  EXPECT_EQ(s.PointBalance, -40) << "the imported balance, whatever its sign";
  // A new member's imported balance is an opening balance and gets no ledger row.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions"), "0");

  // The flag before the two results asks for an overwrite. Going from -40 to 100 is booked as one
  // adjustment of 140, with no order to name.
  repo_.UpsertLegacyCustomer("L7", "Park", "01022223333", "1980", 100, true, created, kept);
  EXPECT_FALSE(created);
  EXPECT_EQ(Ledger(s.CustomerId), "adjust:140:100:null:Legacy FDB import overwrite");
  repo_.UpsertLegacyCustomer("L7", "Park", "01022223333", "1980", 100, true, created, kept);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM loyalty_transactions"), "1") << "an unchanged balance writes no adjust row";
  // Without the overwrite flag only the balance is protected: 999 is ignored and 100 stays. The
  // name is still replaced, and the empty birth date clears the stored one, where SaveMember would
  // keep it.
  repo_.UpsertLegacyCustomer("L7", "Park J.", "01022223333", "", 999, false, created, kept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(Balance(s.CustomerId), 100);
  EXPECT_EQ(QueryText("SELECT name || '|' || COALESCE(birth_date, 'null') FROM customers"), "Park J.|null");
}

TEST_F(CustomerRepositoryTest, RefundReversalIsFoundInAnyLetterCase) {
  EXPECT_FALSE(repo_.HasRefundReversal("order-1"));
  // Inserted directly to get a kind in capitals. The earn row of order-1 shows that an order with
  // point rows is not taken for a refunded one.
  ExecSql("INSERT INTO loyalty_transactions (loyalty_transaction_id, loyalty_account_id, customer_id, order_id, "
          "transaction_kind, occurred_at, created_at, updated_at) VALUES "
          "('t1', 'a', 'c', 'order-1', 'earn', 't', 't', 't'), ('t2', 'a', 'c', 'order-2', 'REFUND_CLAWBACK', 't', "
          "'t', 't')");
  EXPECT_FALSE(repo_.HasRefundReversal("order-1"));
  EXPECT_TRUE(repo_.HasRefundReversal(" order-2 "));
  EXPECT_FALSE(repo_.HasRefundReversal(" "));
}

}  // namespace
}  // namespace varnel::test
