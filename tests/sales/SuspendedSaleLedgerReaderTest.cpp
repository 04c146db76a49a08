// The held-sale ledger reader: payment state of an order and whether a held
// snapshot can be restored (slot, menus, options, stock, coupon, currency and
// tax settings), read from the local tables only.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/Database.h"
#include "sales/SuspendedSaleLedgerReader.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Seeds store, menu, option, coupon and order rows into the local database and checks what the
// ledger reader concludes from them. Rows go in through Exec, AddMenu and AddCoupon, while Line
// and Snapshot build the held sale in memory; reader_ then compares the two. The results separate
// what is unknown, what blocks a restore and what is merely a notice. This id is the store reader_
// works for and the default owner of added rows. The SQL texts spell it out again, so both must
// change together.
const char* const kStore = "local-default-store";

// Tests may change any seeded row, because SetUp runs again for the next test. The helpers are
// static and keep no state of their own; what they share is the database behind dmDatabase.
class LedgerReaderTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the statements below already write through dmDatabase.
    DatabaseTest::SetUp();
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, currency_code, created_at, updated_at) VALUES "
        "('local-default-store', 'Store', 'KRW', 't', 't')");
    // The second store exists to own rows that reader_ must not accept as its own: a menu, an
    // option group, a coupon and an order in the tests below.
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('other-store', 'Other', 't', 't')");
    // The two menus differ on purpose: latte gets the size group below and tea gets no options, so
    // tea serves as the plain line and as the menu for which size/large must be refused.
    AddMenu("latte");
    AddMenu("tea");
    Exec(
        "INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, "
        "updated_at) VALUES ('size', 'local-default-store', 'Size', 'single', 't', 't')");
    Exec(
        "INSERT INTO option_items (option_item_id, option_group_id, name, created_at, updated_at) VALUES "
        "('large', 'size', 'Large', 't', 't')");
    // This link row alone ties size to latte. Without it the group and the item still exist, but
    // the option no longer counts as available for the menu.
    Exec(
        "INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, created_at, updated_at) "
        "VALUES ('mog-1', 'latte', 'size', 't', 't')");
  }
  // Runs one statement inside DbWrite. The restore cases also call it while a write opened by
  // DbBeginWrite is active, and their rollback then undoes the change.
  static void Exec(const std::string& sql) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(sql);
      q->ExecSQL();
    });
  }
  static void AddMenu(const std::string& id, const std::string& store = kStore) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO menus (menu_id, store_profile_id, name, created_at, updated_at) VALUES (:id, :s, :id, 't', "
          "'t')");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("s").SetAsString(store);
      q->ExecSQL();
    });
  }
  // The stored code is derived from the id, so c-ok gets CODE-c-ok. The snapshots carry the code
  // WELCOME instead, which shows that a coupon is found by its id and that a differing code is no
  // obstacle.
  static void AddCoupon(const std::string& id, const std::string& status, const std::string& store = kStore) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO issued_coupons (coupon_id, definition_id, store_profile_id, coupon_code, qr_payload, "
          "currency_code, issued_at, expires_at, status, created_at, updated_at) VALUES (:id, 'def', :s, :code, "
          "'qr', 'KRW', 't', 't', :st, 't', 't')");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("s").SetAsString(store);
      q->ParamByName("code").SetAsString("CODE-" + id);
      q->ParamByName("st").SetAsString(status);
      q->ExecSQL();
    });
  }
  // The option matches the size/large rows from SetUp, so it is available for latte but would not
  // be for tea. Fields not set here keep their defaults.
  static TSuspendedSaleLine Line(const std::string& id, const std::string& menu, int32_t qty, bool withOption = false) {
    TSuspendedSaleLine l;
    l.LineId = id;
    l.MenuId = menu;
    l.MenuName = menu;
    l.UnitPrice = 4500;
    l.Quantity = qty;
    if (withOption) l.Options.push_back({"size", "large", "Size", "Large", 500, 1});
    return l;
  }
  // Leaves the coupon absent; a test that wants one has to set Coupon.Present as well as the id.
  static TSuspendedSaleSnapshot Snapshot(std::vector<TSuspendedSaleLine> lines) {
    TSuspendedSaleSnapshot s;
    s.Lines = std::move(lines);
    s.CurrencyCode = "KRW";
    return s;
  }
  // Built together with the fixture object, before SetUp runs, so construction cannot rely on the
  // seeded rows. It takes the store id and nothing else.
  TSuspendedSaleLedgerReader reader_{kStore};
};

TEST_F(LedgerReaderTest, TheStoreProfileIdMustBeCanonical) {
  // Blanks around the id are refused, not trimmed: a leading space and a trailing tab fail just as
  // the empty id does.
  for (const char* bad : {"", " store", "store\t"})
    EXPECT_THROW(TSuspendedSaleLedgerReader reader(bad), std::invalid_argument) << '"' << bad << '"';
  // Looks at the wording only. That the constructor throws for an empty id is already proven by
  // the loop, so this block needs no failure after the call.
  try {
    TSuspendedSaleLedgerReader reader("");
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Store profile id is required");
  }
}

TEST_F(LedgerReaderTest, StockShortagesAreNoticedPerMenuOverAllItsLines) {
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 4 WHERE menu_id = 'latte'");
  // The padded " latte " counts as the same menu, so the need is 2 + 3 = 5 against 4 remaining.
  // Neither line alone exceeds the stock, so a check line by line would miss it.
  auto snapshot = Snapshot({Line("l1", "latte", 2, true), Line("l2", " latte ", 3), Line("l3", "tea", 9)});
  TSuspendedSaleRestoreState s = reader_.GetRestoreState("term-1", snapshot);
  EXPECT_TRUE(s.Known);
  // A shortage is reported as a notice and leaves the item available.
  EXPECT_FALSE(s.ItemUnavailable);
  EXPECT_FALSE(s.TerminalSlotBusy);
  ASSERT_EQ(s.Notices.size(), 1u) << "tea does not track its quantity";
  EXPECT_EQ(s.Notices[0].Kind, kSuspendedSaleNoticeStockShortage);
  EXPECT_EQ(s.Notices[0].SubjectId, "latte");
  EXPECT_EQ(s.Notices[0].Detail, "need=5 remaining=4");

  // The boundary: a need of 5 with exactly 5 remaining is no shortage.
  Exec("UPDATE menus SET remaining_qty = 5 WHERE menu_id = 'latte'");
  EXPECT_TRUE(reader_.GetRestoreState("term-1", snapshot).Notices.empty());
}

TEST_F(LedgerReaderTest, AMenuOrOptionNoLongerSoldMakesTheRestoreUnavailable) {
  // "as stored" runs a harmless SELECT through the same steps, proving that the seeded rows
  // restore and that the other results come from their change. The option statements without a
  // WHERE clause hit the whole table, size and large included.
  const struct {
    const char* what;
    const char* change;
    bool unavailable;
  } cases[] = {
      {"as stored", "SELECT 1", false},
      {"sold out", "UPDATE menus SET is_sold_out = 1 WHERE menu_id = 'latte'", true},
      {"hidden", "UPDATE menus SET is_hidden = 1 WHERE menu_id = 'latte'", true},
      {"deleted", "UPDATE menus SET is_deleted = 1 WHERE menu_id = 'latte'", true},
      {"another store's menu", "UPDATE menus SET store_profile_id = 'other-store' WHERE menu_id = 'latte'", true},
      {"menu gone", "DELETE FROM menus WHERE menu_id = 'latte'", true},
      {"group inactive", "UPDATE option_groups SET is_active = 0", true},
      {"group deleted", "UPDATE option_groups SET is_deleted = 1", true},
      {"group of another store", "UPDATE option_groups SET store_profile_id = 'other-store'", true},
      {"item hidden", "UPDATE option_items SET is_hidden = 1", true},
      {"item deleted", "UPDATE option_items SET is_deleted = 1", true},
      {"group unlinked", "DELETE FROM menu_option_groups", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The change lives only inside this write, which is rolled back after the read.
    bool started = DbBeginWrite();
    // The rollback below depends on this flag, so the test stops before changing anything if the
    // write was not started here. Otherwise one case could leak into the next.
    ASSERT_TRUE(started);
    Exec(c.change);
    // The changed menu is on the second line, behind an intact tea line, so a check that stopped
    // at the first line would fail here.
    TSuspendedSaleRestoreState s =
        reader_.GetRestoreState("term-1", Snapshot({Line("l1", "tea", 1), Line("l2", "latte", 1, true)}));
    DbRollbackIfStarted(started);
    // Unavailable is a definite answer, so Known stays true even when the menu row is gone.
    EXPECT_TRUE(s.Known);
    EXPECT_EQ(s.ItemUnavailable, c.unavailable);
  }
  // The option check by itself; a group without an active flag counts as active.
  EXPECT_TRUE(reader_.CheckOptionAvailable("latte", "size", "large"));
  // The group and the item are both intact; tea merely has no link to the group.
  EXPECT_FALSE(reader_.CheckOptionAvailable("tea", "size", "large"));
  EXPECT_FALSE(reader_.CheckOptionAvailable("latte", "", "large"));
}

TEST_F(LedgerReaderTest, ACouponNoLongerUsableIsANoticeNotARefusal) {
  AddCoupon("c-ok", "issued");
  AddCoupon("c-used", "redeemed");
  AddCoupon("c-foreign", "issued", "other-store");
  // The padded " c-ok " finds the same coupon as c-ok. c-foreign has a good status but belongs to
  // the other store, and c-none has no row at all; both end in the same notice as a redeemed
  // coupon.
  const struct {
    const char* coupon;
    bool notice;
  } cases[] = {{"c-ok", false}, {" c-ok ", false}, {"c-used", true}, {"c-foreign", true}, {"c-none", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coupon);
    auto snapshot = Snapshot({Line("l1", "tea", 1)});
    snapshot.Coupon.Present = true;
    snapshot.Coupon.CouponId = c.coupon;
    snapshot.Coupon.Code = "  WELCOME ";
    TSuspendedSaleRestoreState s = reader_.GetRestoreState("term-1", snapshot);
    EXPECT_TRUE(s.Known);
    EXPECT_FALSE(s.ItemUnavailable);
    // An assertion, because Notices[0] is read next and must exist.
    ASSERT_EQ(s.Notices.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(s.Notices[0].Kind, kSuspendedSaleNoticeCouponUnusable);
      // The detail is the snapshot's code with its blanks trimmed, not the coupon id.
      EXPECT_EQ(s.Notices[0].Detail, "WELCOME");
    }
  }
}

TEST_F(LedgerReaderTest, TheSlotCurrencyAndTaxFingerprintComeFromTheStoreWithoutWriting) {
  Exec(
      "UPDATE store_profiles SET tax_mode = 'tax_excluded', vat_rate_bp = 800, default_tax_treatment = 'exempt' "
      "WHERE store_profile_id = 'local-default-store'");
  Exec(
      "UPDATE store_profiles SET currency_code = 'USD', currency_minor_unit = 2 WHERE store_profile_id = "
      "'local-default-store'");
  const int64_t taxRows = dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM tax_definitions");
  auto snapshot = Snapshot({Line("l1", "tea", 1)});
  TSuspendedSaleRestoreState s = reader_.GetRestoreState("term-1", snapshot);
  // The snapshot says KRW, so USD can only have come from the store row.
  EXPECT_EQ(s.StoreCurrencyCode, "USD");
  EXPECT_EQ(s.StoreCurrencyMinorUnit, 2);
  EXPECT_EQ(s.TaxSettingsFingerprint, "mode=tax_excluded;vat=800;default=exempt");
  // The same reader must show the new values on its next call, so it may not hold on to settings
  // it read earlier.
  Exec("UPDATE store_profiles SET tax_mode = 'tax_included', vat_rate_bp = 1000, default_tax_treatment = 'taxable'");
  EXPECT_EQ(reader_.GetRestoreState("term-1", snapshot).TaxSettingsFingerprint,
            "mode=tax_included;vat=1000;default=taxable");
  EXPECT_EQ(dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM tax_definitions"), taxRows)
      << "reading the settings wrote no tax definition";
  EXPECT_FALSE(dmDatabase->IsWriteActive());

  // The row is already marked restored and tied to an order, yet it still occupies the slot of
  // term-1.
  Exec(
      "INSERT INTO suspended_sales (suspended_sale_id, store_profile_id, terminal_id, created_at, updated_at, "
      "currency_code, currency_minor_unit, currency_display_decimals, line_count, quantity_total, "
      "total_amount_minor, snapshot_json, status, restored_order_id, restored_at) VALUES ('s-1', "
      "'local-default-store', 'term-1', 't', 't', 'KRW', 0, 0, 1, 1, 0, '{}', 'restored', 'o-1', 't')");
  EXPECT_TRUE(reader_.GetRestoreState("term-1", snapshot).TerminalSlotBusy);
  EXPECT_FALSE(reader_.GetRestoreState("term-2", snapshot).TerminalSlotBusy);
  // The slot belongs to store and terminal together: the same terminal id under another store is
  // free.
  EXPECT_FALSE(TSuspendedSaleLedgerReader("other-store").GetRestoreState("term-1", snapshot).TerminalSlotBusy);

  // What cannot be checked stays unknown.
  EXPECT_FALSE(reader_.GetRestoreState("", snapshot).Known);
  // A terminal id is not trimmed, unlike the menu and coupon ids inside the snapshot.
  EXPECT_FALSE(reader_.GetRestoreState("term-1 ", snapshot).Known);
  EXPECT_FALSE(reader_.GetRestoreState("term-1", Snapshot({})).Known);
}

TEST_F(LedgerReaderTest, ThePaymentStateOfAnOrder) {
  Exec(
      "INSERT INTO orders (order_id, store_profile_id, placed_at, order_status, payment_status) VALUES "
      "('o-1', 'local-default-store', 't', 'PENDING', 'pending'), ('o-foreign', 'other-store', 't', 'PAID', "
      "'paid')");
  // 'b' is inserted before 'a' with the same created_at, yet 'a' is expected first, so the result
  // may not depend on insertion order.
  Exec(
      "INSERT INTO payment_attempts (payment_attempt_id, order_id, payment_method, approval_status, "
      "finalization_status, recovery_status, created_at, updated_at) VALUES ('b', 'o-1', 'card', 'declined', "
      "'failed', 'none', 't', 't'), ('a', 'o-1', 'card', 'approved', 'pending', 'cancel_requested', 't', 't')");

  TSuspendedSalePaymentState s = reader_.GetPaymentState("o-1");
  EXPECT_TRUE(s.Known);
  EXPECT_TRUE(s.OrderFound);
  EXPECT_EQ(s.OrderStatus, "PENDING");
  EXPECT_EQ(s.PaymentStatus, "pending");
  // An approved attempt is not yet a payment; HasPayments turns true once a row stands in
  // order_payments.
  EXPECT_FALSE(s.HasPayments);
  ASSERT_EQ(s.Attempts.size(), 2u);
  EXPECT_EQ(s.Attempts[0].ApprovalStatus, "approved");
  EXPECT_EQ(s.Attempts[0].RecoveryStatus, "cancel_requested");
  EXPECT_EQ(s.Attempts[1].FinalizationStatus, "failed");

  Exec(
      "INSERT INTO order_payments (order_payment_id, order_id, payment_method, amount, paid_at, created_at, "
      "updated_at) VALUES ('p-1', 'o-1', 'cash', 100, 't', 't', 't')");
  EXPECT_TRUE(reader_.GetPaymentState("o-1").HasPayments);

  TSuspendedSalePaymentState foreign = reader_.GetPaymentState("o-foreign");
  EXPECT_TRUE(foreign.OrderFound);
  EXPECT_FALSE(foreign.Known) << "another store's order decides nothing here";
  // The row says paid, but its status is withheld, so a caller cannot act on another store's
  // payment by mistake.
  EXPECT_EQ(foreign.PaymentStatus, "");

  TSuspendedSalePaymentState none = reader_.GetPaymentState("o-never");
  // A missing order is a definite answer, unlike an order of another store. Callers have to read
  // Known and OrderFound together.
  EXPECT_TRUE(none.Known);
  EXPECT_FALSE(none.OrderFound);
  // The padded id is not trimmed to o-1; the state stays unknown instead.
  EXPECT_FALSE(reader_.GetPaymentState(" o-1").Known);
}

}  // namespace
}  // namespace varnel::test
