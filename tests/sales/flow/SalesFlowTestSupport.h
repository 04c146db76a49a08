/*
 * Gives each sale-flow test a known starting state and short helpers to fill it, act on it and
 * read it back. SetUp resets the state that outlives a single test, seeds the store, terminal and
 * hall, and creates the service last; TearDown undoes this in roughly the reverse order. Helpers
 * such as Menu, Member and Coupon write rows to the database, while Add works on the service's
 * cart in memory. Results are mostly compared as text through Rows and ErrorOf. A derived fixture
 * must call the base SetUp before it uses the service or the database.
 */
#pragma once
// Fixture of the sale-flow tests: a migrated database with the local store,
// this terminal and the default hall, a fake clock at noon, English texts,
// the card-terminal providers registered, and one sale-flow service.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/CouponRepository.h"
#include "support/TestDb.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/VanBootstrap.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderRegistry.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "sales/TaxService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {

// These ids tie the rows together: the store is inserted by SetUp, while the table has no insert
// here and relies on the seeded default hall. A change to the seeded ids has to be followed here.
inline constexpr const char* kStore = "local-default-store";
inline constexpr const char* kTable = "local-hall-table-1";

class SalesFlowTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    // The application keeps a pointer to a member of this fixture. TearDown must set it back to
    // null before the fixture is destroyed, or later time calls would read a dead object.
    SetAppClockSource(&clock_);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TTaxService::ForgetEnsuredStandardVat();
    DiagIncidentBus::ResetForTests();
    // The registry is shared by the whole process, so it is emptied before registering; a provider
    // another test added or replaced does not carry over.
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:id, 'Store', "
        "'t', 't')",
        {{"id", kStore}});
    Exec(
        "INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
        "('local-default-terminal', '01', 't', 't')");
    // The store row has to be there first, since the hall is seeded for that store. Schema and
    // seed go through one DbWrite.
    DbWrite([] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall(kStore);
    });
    flow = std::make_unique<TSalesFlowService>();
  }
  void TearDown() override {
    // The service goes first, while the database and the clock it works with still exist.
    flow.reset();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TVanPaymentGate::Leave();
    DiagIncidentBus::ResetForTests();
    TServerSessionService::ResetForTests();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  using TParams = TTextParams;

  // The rows of a query, columns joined with "|" and rows with ";" ("null" for NULL).
  static std::string Rows(const std::string& sql, const TParams& params = {}) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    // Values are bound as text whatever they mean. That is why statements in these helpers wrap
    // amounts and quantities in CAST(... AS INTEGER).
    for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
    std::string out;
    for (q->Open(); !q->Eof(); q->Next()) {
      if (!out.empty()) out += ";";
      for (int i = 0; i < q->FieldCount(); ++i) {
        if (i) out += "|";
        out += q->Field(i).IsNull() ? "null" : q->Field(i).AsString();
      }
    }
    q->Close();
    return out;
  }
  // A call that does not throw gives "<no error>", which cannot be confused with an exception
  // whose message is empty. Only std::exception and its descendants are caught; anything else
  // reaches the test runner.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }

  // qty < 0: the menu tracks nothing.
  static void Menu(const std::string& id, const std::string& name, int64_t price, int trackedQty = -1) {
    // The default -1 stores the tracking flag as 0 and the quantity as NULL. A quantity of 0 is
    // different: the menu is tracked and has nothing left.
    Exec(
        "INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
        "created_at, updated_at) VALUES (:id, :store, :name, CAST(:price AS INTEGER), :tracked, CASE WHEN "
        "CAST(:qty AS INTEGER) < 0 THEN NULL ELSE CAST(:qty AS INTEGER) END, 'x', 'x')",
        {{"id", id},
         {"store", kStore},
         {"name", name},
         {"price", std::to_string(price)},
         {"tracked", trackedQty >= 0 ? "1" : "0"},
         {"qty", std::to_string(trackedQty)}});
  }
  // Writes two rows, the customer and the loyalty account that holds the points. The account id is
  // derived from the customer id, so "c-1" gets "acct-c-1".
  static void Member(const std::string& id, const std::string& name, const std::string& phone, int64_t balance) {
    Exec(
        "INSERT INTO customers (customer_id, name, phone, created_at, updated_at) VALUES (:id, :name, :phone, 'x', "
        "'x')",
        {{"id", id}, {"name", name}, {"phone", phone}});
    Exec(
        "INSERT INTO loyalty_accounts (loyalty_account_id, customer_id, point_balance, created_at, updated_at) "
        "VALUES (:aid, :id, CAST(:bal AS INTEGER), 'x', 'x')",
        {{"aid", "acct-" + id}, {"id", id}, {"bal", std::to_string(balance)}});
  }
  static int64_t Balance(const std::string& customerId) {
    return Count("SELECT point_balance FROM loyalty_accounts WHERE customer_id = :id", {{"id", customerId}});
  }
  // The validity runs from 1 June to 1 July 2025, around the fake clock's 2 June, so the coupon is
  // in date unless a test moves the clock. A fixed discount uses the amount; a percentage uses the
  // percent and the optional cap.
  static TIssuedCoupon Coupon(const std::string& code, TDiscountKind kind, int64_t amount, int32_t percent = 0,
                              int64_t cap = 0) {
    TIssuedCoupon c;
    c.store_profile_id = kStore;
    c.coupon_code = code;
    c.qr_payload = code;
    c.discount_kind = kind;
    c.discount_amount_minor = amount;
    c.discount_percent = percent;
    c.max_discount_amount_minor = cap;
    c.issued_at = "2025-06-01T09:00:00";
    c.expires_at = "2025-07-01T09:00:00";
    c.status = csIssued;
    DbWrite([&] { TCouponRepository().InsertIssued(c); });
    return c;
  }
  static std::string CouponStatus(const std::string& couponId) {
    // In SQL, joining text with NULL gives NULL. IFNULL keeps the status readable for a coupon no
    // order has used, with nothing after the "|".
    return Rows("SELECT status || '|' || IFNULL(redeemed_order_id, '') FROM issued_coupons WHERE coupon_id = :id",
                {{"id", couponId}});
  }

  // The line is always taxable; tests that need an exempt line call AddItem themselves. The
  // returned reference is to the cart's own line, so changes made through it affect the sale.
  TCartLine& Add(const std::string& menuId, const std::string& name, int64_t price, int32_t qty = 1,
                 const std::vector<TCartLineOption>& options = {}) {
    return flow->Cart->AddItem(menuId, name, price, options, qty, TTaxTreatment::ttTaxable, "");
  }
  static TCartLineOption Option(const std::string& item, int64_t delta, int32_t qty = 1) {
    TCartLineOption o;
    o.OptionGroupId = "grp-size";
    o.OptionItemId = item;
    o.OptionGroupName = "Size";
    o.OptionItemName = item;
    o.PriceDelta = delta;
    o.Quantity = qty;
    return o;
  }
  // The time comes from the application clock, which the fixture has replaced, so it does not
  // depend on when the test runs.
  static TOrderPaymentEntry Tender(const std::string& method, int64_t amount, const std::string& approvalNo = "") {
    TOrderPaymentEntry e;
    e.PaymentMethod = method;
    e.Amount = amount;
    e.ApprovalNo = approvalNo;
    e.PaidAt = NowLocal();
    return e;
  }
  // A trigger that refuses one kind of statement on one table.
  static void FailOn(const std::string& name, const std::string& event, const std::string& condition = "") {
    // Trigger names and events cannot be bound as parameters, so the statement is put together as
    // text. The event includes the table, as in "INSERT ON orders". ABORT undoes the failing
    // statement but leaves the transaction open, so rolling back the rest is up to the code under
    // test.
    Exec("CREATE TRIGGER " + name + " BEFORE " + event + (condition.empty() ? "" : " WHEN " + condition) +
         " BEGIN SELECT RAISE(ABORT, 'injected failure " + name + "'); END");
  }
  static void DropTrigger(const std::string& name) { Exec("DROP TRIGGER IF EXISTS " + name); }

  TFakeClock clock_;
  // Expected messages are compared in English; the scope lasts as long as the fixture.
  TThreadAppLangScope english_{TAppLang::English};
  std::unique_ptr<TSalesFlowService> flow;
};

}  // namespace varnel::test
