// The held-sale guard over the real ledger reader: the payment class of the
// order a restored sale became, and every eligibility code of the hold and
// restore checks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "sales/SuspendedSaleGuardService.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "sales/TaxService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Runs TSuspendedSaleGuardService against rows in the test database and compares the numeric codes
// it answers with. The fixture joins the guard to a ledger reader for this store and to a callback
// that reports one sale as printing, so a case steers the outcome through rows, the terminal role,
// the request or snapshot, or that sale id. The cases of a table share one database, so each loop
// puts back what an earlier case may have changed. The last test replaces the reader with a source
// that throws.
const char* const kStore = "local-default-store";

class GuardTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Both services are reset here and again in TearDown, so a role set by one test does not carry
    // over into the next.
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, currency_code, created_at, updated_at) VALUES "
        "('local-default-store', 'Store', 'KRW', 't', 't')");
    // The menu that the line in Snapshot() refers to; restore cases change this row to make it
    // sold out or short.
    Exec(
        "INSERT INTO menus (menu_id, store_profile_id, name, created_at, updated_at) VALUES ('latte', "
        "'local-default-store', 'Latte', 't', 't')");
    reader_ = std::make_shared<TSuspendedSaleLedgerReader>(kStore);
    // The callback captures the fixture and reads printingSale_ when it is called, so a case can
    // name the printing sale after the guard was built.
    guard_ = std::make_unique<TSuspendedSaleGuardService>(reader_, [this](const std::string& id) {
      return id == printingSale_;
    });
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }
  static void Order(const std::string& id, const std::string& status, const std::string& payment,
                    const std::string& store = kStore) {
    Exec(
        "INSERT INTO orders (order_id, store_profile_id, order_status, payment_status, placed_at) VALUES (:id, "
        ":store, :status, :payment, 't')",
        {{"id", id}, {"store", store}, {"status", status}, {"payment", payment}});
  }
  // Stores one card attempt with the given three states, also for an order that does not exist.
  static void Attempt(const std::string& orderId, const std::string& approval, const std::string& finalization,
                      const std::string& recovery) {
    // Static, so attempt ids stay distinct over all cases and tests of the process.
    static int n = 0;
    // A row whose order is gone (written before foreign keys were enforced).
    const bool orphan = Count("SELECT COUNT(*) FROM orders WHERE order_id = :id", {{"id", orderId}}) == 0;
    if (orphan) {
      // SQLite ignores a change of foreign_keys inside an open transaction, so the connection is
      // brought to idle first; with enforcement still on, the insert below would be refused.
      dmDatabase->ResetToIdle();
      dmDatabase->ExecRawQuiet("PRAGMA foreign_keys = OFF");
    }
    Exec(
        "INSERT INTO payment_attempts (payment_attempt_id, order_id, payment_method, approval_status, "
        "finalization_status, recovery_status, created_at, updated_at) VALUES (:id, :order, 'card', :a, :f, :r, "
        "'t', 't')",
        {{"id", "att-" + std::to_string(++n)}, {"order", orderId}, {"a", approval}, {"f", finalization},
         {"r", recovery}});
    if (orphan) dmDatabase->ExecRawQuiet("PRAGMA foreign_keys = ON");
  }
  // The payment id is built from the order id ("o" gives "pay-o"), so this is meant for one
  // payment per order.
  static void Payment(const std::string& orderId) {
    Exec(
        "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
        "updated_at) VALUES ('pay-' || :order, :order, 'cash', 1000, 't', 't', 't')",
        {{"order", orderId}});
  }
  static void Role(const char* role) {
    // The setting is written before the reset, so that the service does not go on with a role it
    // took up earlier.
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    TMultiPosSettingsService::ResetForTests();
  }
  // A snapshot that passes the restore check as it stands: a sold menu, the store's currency and a
  // fingerprint of the tax settings now stored. A case then spoils one of these to get its code.
  static TSuspendedSaleSnapshot Snapshot() {
    TSuspendedSaleSnapshot s;
    TSuspendedSaleLine line;
    line.LineId = "l1";
    line.MenuId = "latte";
    line.MenuName = "Latte";
    line.UnitPrice = 4500;
    // This quantity is the "need=2" of the notice test below.
    line.Quantity = 2;
    s.Lines.push_back(line);
    s.CurrencyCode = "KRW";
    TStoreTaxSettings settings;
    TTaxService().ReadStoreTaxSettings(kStore, settings);
    s.TaxSettingsFingerprint = BuildTaxSettingsFingerprint(settings);
    return s;
  }
  // A request that may be held as it stands (code 0), so the code a case gets comes from what that
  // case changes. The default id is the one the cases use for their orders, attempts and printing
  // ticket.
  static TSuspendedSaleHoldRequest PlainSale(const std::string& saleId = "sale-1") {
    TSuspendedSaleHoldRequest r;
    r.SaleId = saleId;
    r.OrderType = "store";
    r.SalesChannel = "pos";
    r.LineCount = 2;
    return r;
  }

  std::shared_ptr<TSuspendedSaleLedgerReader> reader_;
  std::unique_ptr<TSuspendedSaleGuardService> guard_;
  // Empty unless a case sets it, so by default no sale with an id counts as printing.
  std::string printingSale_;
};

// Class 1 is a paid order and 0 one that nothing ties to a payment; whatever lies between is 2,
// undecided. An attempt leaves the class at 0 only when it was declined or cancelled, failed and
// needed no recovery: the same declined attempt marked operator_resolved gives 2.
TEST_F(GuardTest, PaymentClassOfTheOrderAsTheLedgerStoresIt) {
  const struct {
    const char* name;
    std::function<void()> setUp;
    uint8_t expected;
  } cases[] = {
      {"nothing stored at all", [] {}, 0},
      {"an attempt without its order", [] { Attempt("o", "pending", "pending", "none"); }, 2},
      {"declined, failed, none", [] { Order("o", "PENDING", "pending"); Attempt("o", "declined", "failed", "none"); }, 0},
      {"cancelled, failed, none", [] { Order("o", "PENDING", "pending"); Attempt("o", "cancelled", "failed", "none"); }, 0},
      {"declined but operator resolved",
       [] { Order("o", "PENDING", "pending"); Attempt("o", "declined", "failed", "operator_resolved"); }, 2},
      {"a pending card attempt", [] { Order("o", "PENDING", "pending"); Attempt("o", "pending", "pending", "none"); }, 2},
      {"approved, not finalised",
       [] { Order("o", "PENDING", "pending"); Attempt("o", "approved", "pending", "required"); }, 2},
      {"paid order", [] { Order("o", "CONFIRMED", "paid"); }, 1},
      {"paid order with its payment", [] { Order("o", "CONFIRMED", "paid"); Payment("o"); }, 1},
      {"unpaid order with a payment row", [] { Order("o", "PENDING", "pending"); Payment("o"); }, 2},
      {"order moved on", [] { Order("o", "CONFIRMED", "pending"); }, 2},
      {"order of another store", [] { Order("o", "PENDING", "pending", "other-store"); }, 2},
      {"plain pending order", [] { Order("o", "PENDING", "pending"); }, 0},
  };
  for (const auto& c : cases) {
    // Attempts and payments refer to orders, so they are deleted first; with foreign keys on,
    // removing a referenced order could be refused.
    Exec("DELETE FROM payment_attempts");
    Exec("DELETE FROM order_payments");
    Exec("DELETE FROM orders");
    c.setUp();
    EXPECT_EQ(guard_->ClassifyPayment("o"), c.expected) << c.name;
  }
}

// The cart is looked at before the role: one line in the cart of a sub terminal gives 8, not 1.
// Codes 9 to 11 come from comparing the snapshot with the stored menu, currency, tax settings and
// restored sales, while a blank terminal id or a snapshot without lines gives 12.
TEST_F(GuardTest, RestoreCodes) {
  const struct {
    const char* name;
    int32_t cartLines;
    const char* terminal;
    std::function<void(TSuspendedSaleSnapshot&)> change;
    uint8_t expected;
  } cases[] = {
      {"allowed", 0, "term-1", [](TSuspendedSaleSnapshot&) {}, 0},
      {"sub terminal", 0, "term-1", [](TSuspendedSaleSnapshot&) { Role("sub"); }, 1},
      {"cart not empty, even on a sub terminal", 1, "term-1", [](TSuspendedSaleSnapshot&) { Role("sub"); }, 8},
      {"menu no longer sold", 0, "term-1",
       [](TSuspendedSaleSnapshot&) { Exec("UPDATE menus SET is_sold_out = 1"); }, 9},
      {"currency differs in letter case only", 0, "term-1", [](TSuspendedSaleSnapshot& s) { s.CurrencyCode = "krw"; },
       10},
      {"minor unit differs", 0, "term-1", [](TSuspendedSaleSnapshot& s) { s.CurrencyMinorUnit = 2; }, 10},
      {"tax settings differ", 0, "term-1",
       [](TSuspendedSaleSnapshot& s) { s.TaxSettingsFingerprint = "mode=x;vat=0;default=x"; }, 10},
      {"slot busy", 0, "term-1",
       [](TSuspendedSaleSnapshot&) {
         // A sale already restored on the same terminal, into an order id that has no row in
         // orders; it still keeps the slot busy.
         Exec(
             "INSERT INTO suspended_sales (suspended_sale_id, store_profile_id, terminal_id, source_business_date, "
             "created_at, updated_at, local_revision, snapshot_version, currency_code, currency_minor_unit, "
             "currency_display_decimals, line_count, quantity_total, total_amount_minor, snapshot_json, status, "
             "restored_order_id, restored_at) VALUES ('busy', 'local-default-store', 'term-1', '2025-06-02', 't', "
             "'t', 2, 1, 'KRW', 0, 0, 1, 1, 100, '{}', 'restored', 'o-busy', 't')");
       },
       11},
      {"no terminal id", 0, "  ", [](TSuspendedSaleSnapshot&) {}, 12},
      {"snapshot without lines", 0, "term-1", [](TSuspendedSaleSnapshot& s) { s.Lines.clear(); }, 12},
  };
  for (const auto& c : cases) {
    // Puts back the role, the sold-out mark and the held sales, which earlier cases change; a role
    // left at "sub" would turn the later codes into 1.
    Role("standalone");
    Exec("UPDATE menus SET is_sold_out = 0");
    Exec("DELETE FROM suspended_sales");
    TSuspendedSaleSnapshot snapshot = Snapshot();
    c.change(snapshot);
    TSuspendedSaleEligibilityResult result;
    // A leftover notice from an earlier use of the result: CheckRestore has to clear it, whether
    // it allows the restore or not.
    result.Notices.push_back({});
    guard_->CheckRestore(c.cartLines, c.terminal, result, snapshot);
    EXPECT_EQ(result.Code, c.expected) << c.name;
    EXPECT_EQ(result.Allowed, c.expected == 0) << c.name;
    EXPECT_TRUE(result.Notices.empty()) << c.name;
  }
}

TEST_F(GuardTest, AnAllowedRestoreCarriesTheReadersNotices) {
  // One left in stock against the two the snapshot needs. Unlike a sold-out menu, which gives code
  // 9, a shortage does not stop the restore and is only reported.
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 1");
  TSuspendedSaleEligibilityResult result;
  guard_->CheckRestore(0, "term-1", result, Snapshot());
  EXPECT_EQ(result.Code, 0);
  ASSERT_EQ(result.Notices.size(), 1u);
  EXPECT_EQ(result.Notices[0].Detail, "need=2 remaining=1");
}

// One change per case shows the code of each check, and the case with both kinds of flag shows
// their order: activity (3) wins over a further flag (4). ClassifyPayment answers 2 both for an
// attempt without its order and for an unpaid order with an approved, unfinished attempt, yet a
// hold tells them apart: 12 for the first, 5 for the second.
TEST_F(GuardTest, HoldCodes) {
  const struct {
    const char* name;
    std::function<void(TSuspendedSaleHoldRequest&)> change;
    uint8_t expected;
  } cases[] = {
      {"plain counter sale", [](TSuspendedSaleHoldRequest&) {}, 0},
      {"sub terminal", [](TSuspendedSaleHoldRequest&) { Role("sub"); }, 1},
      {"linked", [](TSuspendedSaleHoldRequest& r) { r.IsLinked = true; }, 2},
      {"first reference", [](TSuspendedSaleHoldRequest& r) { r.LinkedRef = " t-1 "; }, 2},
      {"second reference", [](TSuspendedSaleHoldRequest& r) { r.SecondRef = "x"; }, 2},
      {"third reference", [](TSuspendedSaleHoldRequest& r) { r.ThirdRef = "x"; }, 2},
      {"blank references count as none", [](TSuspendedSaleHoldRequest& r) { r.SecondRef = " \t"; }, 0},
      {"table order type", [](TSuspendedSaleHoldRequest& r) { r.OrderType = "table"; }, 2},
      {"other channel", [](TSuspendedSaleHoldRequest& r) { r.SalesChannel = "kiosk"; }, 2},
      {"activity", [](TSuspendedSaleHoldRequest& r) { r.ActivityFlags[4] = true; }, 3},
      {"further flag", [](TSuspendedSaleHoldRequest& r) { r.FurtherFlags[1] = true; }, 4},
      {"activity before further flag",
       [](TSuspendedSaleHoldRequest& r) {
         // Either flag alone would refuse the hold; with both set, the lower code is the one
         // reported.
         r.ActivityFlags[0] = true;
         r.FurtherFlags[0] = true;
       },
       3},
      {"an attempt without its order cannot be checked", [](TSuspendedSaleHoldRequest&) { Attempt("sale-1", "pending", "pending", "none"); }, 12},
      {"paid order", [](TSuspendedSaleHoldRequest&) { Order("sale-1", "CONFIRMED", "paid"); }, 5},
      {"unpaid order with an open attempt",
       [](TSuspendedSaleHoldRequest&) {
         // The order goes in before its attempt, otherwise Attempt would treat the row as an
         // orphan and the case would expect the wrong code.
         Order("sale-1", "PENDING", "pending");
         Attempt("sale-1", "approved", "pending", "required");
       },
       5},
      {"kitchen ticket still printing", [this](TSuspendedSaleHoldRequest&) { printingSale_ = "sale-1"; }, 6},
      {"no lines", [](TSuspendedSaleHoldRequest& r) { r.LineCount = 0; }, 7},
      {"lines without a sale id", [](TSuspendedSaleHoldRequest& r) { r.SaleId = " "; }, 12},
  };
  for (const auto& c : cases) {
    // The role, the printing sale and the ledger rows are what the cases change outside the
    // request. No case here stores a payment, so order_payments needs no clearing.
    Role("standalone");
    printingSale_.clear();
    Exec("DELETE FROM payment_attempts");
    Exec("DELETE FROM orders");
    // Built anew for each case, so flags and references set by one do not reach the next.
    TSuspendedSaleHoldRequest request = PlainSale();
    c.change(request);
    TSuspendedSaleEligibilityResult result;
    guard_->CheckHold(request, result);
    EXPECT_EQ(result.Code, c.expected) << c.name;
    EXPECT_EQ(result.Allowed, c.expected == 0) << c.name;
  }
}

// Both reads throw, so whichever one a check makes, the guard has to turn the exception into an
// answer of its own.
class TBrokenSource : public ISuspendedSaleGuardStateSource {
 public:
  TSuspendedSalePaymentState GetPaymentState(const std::string&) override { throw std::runtime_error("disk"); }
  TSuspendedSaleRestoreState GetRestoreState(const std::string&, const TSuspendedSaleSnapshot&) override {
    throw std::runtime_error("disk");
  }
};

TEST_F(GuardTest, AFailingSourceGivesCode12OrUndecidedAndNeverRaises) {
  // The callback reports nothing as printing, which leaves the throwing source as the reason for
  // the codes below.
  TSuspendedSaleGuardService guard(std::make_shared<TBrokenSource>(), [](const std::string&) { return false; });
  TSuspendedSaleEligibilityResult result;
  guard.CheckRestore(0, "term-1", result, Snapshot());
  EXPECT_EQ(result.Code, 12);
  // The request would be allowed with a working source, so the 12 comes from the failed read. The
  // result object is used again on purpose of no reset: CheckHold fills it in anew.
  guard.CheckHold(PlainSale(), result);
  EXPECT_EQ(result.Code, 12);
  EXPECT_FALSE(result.Allowed);
  // A failed read counts as undecided (2), not as 0, so an order whose state is unknown is not
  // taken for an unpaid one.
  EXPECT_EQ(guard.ClassifyPayment("o"), 2);

  try {
    // The constructor itself refuses a null source, so the failure line is reached only if it
    // accepts one. Catching by hand lets the message be compared as well as the type.
    TSuspendedSaleGuardService none(nullptr);
    ADD_FAILURE() << "a guard without a source";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Guard state source is required");
  }
}

}  // namespace
}  // namespace varnel::test
