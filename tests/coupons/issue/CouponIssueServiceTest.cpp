// The manager's coupon service on a migrated database: type rules, batches
// that are all or nothing, expiry, voiding, and slips on the TCP printer
// double whose QR symbol zbarimg reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "core/LocalSchemaManager.h"
#include "core/StrUtils.h"
#include "coupons/CouponTestSupport.h"
#include "coupons/issue/CouponIssueService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"

namespace varnel::test {
namespace {

// Adds the service under test and helpers that build types, save them and read results back.
// Store, role and settings handling come from CouponTest.
class CouponIssueServiceTest : public CouponTest {
 protected:
  void TearDown() override {
    // One test hands the clock a TFakeClock that lives only in its own body, so the source is
    // reset first, before the base teardown runs.
    SetAppClockSource(nullptr);
    CouponTest::TearDown();
  }

  // A type that passes every rule of SaveDefinition. Tests change single fields of it, so a
  // refusal can be traced to that one change.
  static TCouponDefinition AmountType(const std::string& name = "Welcome", int64_t amount = 1000) {
    TCouponDefinition d;
    d.name = name;
    d.discount_kind = dkAmount;
    d.discount_amount_minor = amount;
    d.valid_days = 30;
    return d;
  }
  // SaveDefinition fills in the definition_id of the object it is given, so later calls need the
  // returned copy and not the one passed in.
  TCouponDefinition Saved(TCouponDefinition d) {
    service_.SaveDefinition(d);
    return d;
  }
  // Queries the database by its path and trims the output, so that results compare with plain
  // text.
  static std::string Shell(const std::string& sql) {
    return TrimText(SqliteShell(TLocalSchemaManager::GetDatabasePath(), sql));
  }
  // Catches only E: another exception type escapes and fails the test, so callers check the type
  // together with the message. The marker text equals none of the expected messages, so a call
  // that raises nothing fails the comparison.
  template <typename E>
  static std::string MessageOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const E& e) {
      return e.what();
    }
    return "<nothing raised>";
  }

  TCouponIssueService service_;
  const std::string store_ = TStoreContextService::GetStoreId();
};

TEST_F(CouponIssueServiceTest, SavingNormalisesTheKindAndRefusesBadTypes) {
  // Each field set here is one that saving must repair: an amount that a percent type does not
  // use, a negative cap, a blank store, an empty currency and a minor unit of -1. The stored row
  // is read back, because the values written are what counts.
  TCouponDefinition percent = AmountType("Ten off");
  percent.discount_kind = dkPercent;
  percent.discount_percent = 10;
  percent.discount_amount_minor = 500;
  percent.max_discount_amount_minor = -5;
  percent.store_profile_id = "  ";
  percent.currency_code = "";
  percent.currency_minor_unit = -1;
  service_.SaveDefinition(percent);
  TCouponDefinition stored;
  ASSERT_TRUE(TCouponRepository().GetDefinition(percent.definition_id, stored));
  EXPECT_EQ(stored.discount_amount_minor, 0);
  EXPECT_EQ(stored.max_discount_amount_minor, 0) << "a negative cap is no cap";
  EXPECT_EQ(stored.store_profile_id, store_);
  EXPECT_EQ(stored.currency_code, TStoreContextService::GetCurrencyProfile().CurrencyCode);
  EXPECT_EQ(stored.currency_minor_unit, TStoreContextService::GetCurrencyProfile().MinorUnit);

  // The opposite case: an amount type loses its stray percent and its cap and keeps only the
  // amount.
  TCouponDefinition amount = AmountType("Flat");
  amount.discount_percent = 30;
  amount.max_discount_amount_minor = 9000;
  service_.SaveDefinition(amount);
  ASSERT_TRUE(TCouponRepository().GetDefinition(amount.definition_id, stored));
  EXPECT_EQ(stored.discount_percent, 0);
  EXPECT_EQ(stored.max_discount_amount_minor, 0);
  EXPECT_EQ(stored.discount_amount_minor, 1000);

  struct TCase {
    const char* Name;
    // Applied to a type that is otherwise valid, so each row breaks a single rule.
    std::function<void(TCouponDefinition&)> Change;
    const char* Message;
  };
  const TCase cases[] = {
      {"blank name", [](TCouponDefinition& d) { d.name = "   "; }, "쿠폰 이름을 입력하세요."},
      {"percent 0",
       [](TCouponDefinition& d) {
         d.discount_kind = dkPercent;
         d.discount_percent = 0;
       },
       "할인율은 1~100 사이로 입력하세요."},
      {"percent 101",
       [](TCouponDefinition& d) {
         d.discount_kind = dkPercent;
         d.discount_percent = 101;
       },
       "할인율은 1~100 사이로 입력하세요."},
      {"amount 0", [](TCouponDefinition& d) { d.discount_amount_minor = 0; }, "쿠폰 할인 금액을 설정하세요."},
      {"negative minimum", [](TCouponDefinition& d) { d.min_order_amount_minor = -1; }, "최소 주문 금액을 확인하세요."},
      {"no valid days", [](TCouponDefinition& d) { d.valid_days = 0; }, "유효 일수는 1 이상이어야 합니다."},
  };
  // Taken as a base because the two types saved above are already in the table.
  const std::string before = QueryText("SELECT COUNT(*) FROM coupon_definitions");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCouponDefinition d = AmountType("Bad");
    c.Change(d);
    EXPECT_EQ(MessageOf<ECouponInvalid>([&] { service_.SaveDefinition(d); }), c.Message);
  }
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions"), before) << "nothing written for a refused type";
}

TEST_F(CouponIssueServiceTest, ASubTerminalMayListAndPrintButNotChangeAnything) {
  // The type and one coupon must exist before the role changes, because a sub terminal can create
  // neither.
  const TCouponDefinition type = Saved(AmountType());
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 1));
  SetRole("sub");
  // Clears the cached settings once the role is written, so the calls below see sub.
  TMultiPosSettingsService::ResetForTests();
  const std::string notAllowed = "쿠폰은 메인 포스에서만 관리할 수 있습니다.";
  // An unchanged copy of a type that has already been saved, so only the role can cause the
  // refusal.
  TCouponDefinition edit = type;
  EXPECT_EQ(MessageOf<ECouponNotAllowed>([&] { service_.SaveDefinition(edit); }), notAllowed);
  std::vector<TIssuedCoupon> more;
  EXPECT_EQ(MessageOf<ECouponNotAllowed>([&] { service_.IssueManualBatch(store_, type.definition_id, more, 1); }),
            notAllowed);
  EXPECT_EQ(MessageOf<ECouponNotAllowed>([&] { service_.VoidCoupon(coupons[0].coupon_id, "manual"); }), notAllowed);
  std::vector<TIssuedCoupon> listed;
  TIssuedCouponFilter filter;
  filter.store_profile_id = store_;
  service_.ListIssued(filter, listed);
  EXPECT_EQ(listed.size(), 1u);
  // The coupon is still issued after the refused void, and the table still holds just this one
  // row.
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons"), "issued");
}

TEST_F(CouponIssueServiceTest, QuantitiesOutsideOneToTenAndUnfitTypesAreRefusedBeforeAnyRow) {
  const TCouponDefinition type = Saved(AmountType());
  TCouponDefinition inactive = AmountType("Old");
  inactive.is_active = false;
  inactive = Saved(inactive);
  TCouponDefinition foreign = AmountType("Elsewhere");
  // A store id that is set is kept on saving; only a blank one is replaced by the current store.
  foreign.store_profile_id = "another-store";
  foreign = Saved(foreign);
  TCouponDefinition zero = Saved(AmountType("Zero"));
  // SaveDefinition refuses an amount of 0, so the row is spoiled by SQL. Issuing has to check the
  // discount again and cannot rely on the check at saving.
  ExecSql("UPDATE coupon_definitions SET discount_amount_minor = 0 WHERE definition_id = '" + zero.definition_id +
          "'");
  struct TCase {
    const char* Name;
    std::string DefinitionId;
    int Quantity;
    const char* Message;
  };
  // Ten is the largest batch, so 0 and 11 are the nearest quantities outside the range. A blank
  // type id and an unknown one get different messages.
  const TCase cases[] = {
      {"quantity 0", type.definition_id, 0, "발급 수량은 1~10장입니다."},
      {"quantity 11", type.definition_id, 11, "발급 수량은 1~10장입니다."},
      {"no type", "  ", 1, "쿠폰 종류를 선택하세요."},
      {"unknown type", "nope", 1, "쿠폰 종류를 찾을 수 없습니다."},
      {"another store's type", foreign.definition_id, 1, "이 매장의 쿠폰 종류가 아닙니다."},
      {"inactive type", inactive.definition_id, 1, "비활성 쿠폰 종류는 발급할 수 없습니다."},
      {"type without a discount", zero.definition_id, 1, "쿠폰 할인 설정을 확인하세요."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts with two entries, so a refused batch must also empty the caller's list and leave
    // nothing that could be printed by mistake.
    std::vector<TIssuedCoupon> coupons(2);
    EXPECT_EQ(MessageOf<ECouponInvalid>([&] { service_.IssueManualBatch(store_, c.DefinitionId, coupons, c.Quantity); }),
              c.Message);
    EXPECT_TRUE(coupons.empty());
  }
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM issued_coupons"), "0");
}

TEST_F(CouponIssueServiceTest, TenCouponsGetTenDistinctCodesInOneWrite) {
  const TCouponDefinition type = Saved(AmountType("Ten pack", 2500));
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 10));
  ASSERT_EQ(coupons.size(), 10u);
  std::set<std::string> codes;
  const std::string alphabet = CouponCodeAlphabet;
  for (const TIssuedCoupon& c : coupons) {
    codes.insert(c.coupon_code);
    ASSERT_EQ(c.coupon_code.size(), 8u);
    for (char ch : c.coupon_code) EXPECT_NE(alphabet.find(ch), std::string::npos) << c.coupon_code;
    // The payload is the bare code, without the "coupon:" prefix that BuildCouponQrPayload puts in
    // front.
    EXPECT_EQ(c.qr_payload, c.coupon_code);
    EXPECT_EQ(c.issued_at, coupons[0].issued_at) << "one time stamp for the batch";
    EXPECT_EQ(c.definition_name, "Ten pack");
    EXPECT_FALSE(c.coupon_id.empty());
  }
  EXPECT_EQ(codes.size(), 10u);
  // Distinct codes over all rows: a repeated code would give 9/10.
  EXPECT_EQ(Shell("SELECT COUNT(DISTINCT coupon_code) || '/' || COUNT(*) FROM issued_coupons"), "10/10");
  // DISTINCT gives a single line only if all ten rows agree in these columns, so one comparison
  // covers the whole batch.
  EXPECT_EQ(Shell("SELECT DISTINCT issued_by || ' ' || status || ' ' || sync_status || ' ' || discount_amount_minor "
                  "FROM issued_coupons"),
            "manual issued pending_sync 2500");
}

TEST_F(CouponIssueServiceTest, AFailureAtTheSeventhInsertLeavesNoCouponOfTheBatch) {
  const TCouponDefinition type = Saved(AmountType());
  // The count is taken before each insert and includes the rows this batch has already written.
  // With six present the seventh is refused, and those six must go when the transaction rolls
  // back.
  ExecSql(
      "CREATE TRIGGER refuse_seventh BEFORE INSERT ON issued_coupons "
      "WHEN (SELECT COUNT(*) FROM issued_coupons) >= 6 BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  std::vector<TIssuedCoupon> coupons;
  EXPECT_ANY_THROW(service_.IssueManualBatch(store_, type.definition_id, coupons, 10));
  EXPECT_TRUE(coupons.empty());
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM issued_coupons"), "0");
  ExecSql("DROP TRIGGER refuse_seventh");
  // Shows that the failed batch left no open transaction behind. Three inserts would stay below
  // the trigger's limit anyway; it is dropped so that it cannot play a part.
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 3)) << "the next batch still works";
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM issued_coupons"), "3");
}

TEST_F(CouponIssueServiceTest, ExpiryIsTheEndOfTheLastValidDay) {
  TFakeClock clock;
  // Half an hour before midnight, to show that whole calendar days are counted from the date of
  // issue: 10 March plus 7 is 17 March, and the coupon runs to the end of that day whatever the
  // hour.
  clock.SetLocal(2025, 3, 10, 23, 30, 0);
  SetAppClockSource(&clock);
  TCouponDefinition week = AmountType("Week");
  week.valid_days = 7;
  week = Saved(week);
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, week.definition_id, coupons, 1));
  // The first 19 characters are the date and time down to the second; what may follow them is not
  // compared.
  EXPECT_EQ(coupons[0].issued_at.substr(0, 19), "2025-03-10T23:30:00");
  EXPECT_EQ(coupons[0].expires_at, "2025-03-17T23:59:59");
  EXPECT_EQ(Shell("SELECT expires_at FROM issued_coupons"), "2025-03-17T23:59:59");

  struct TCase {
    const char* IssuedAt;
    int Days;
    const char* Expires;
  };
  // 10 March plus 30 days is 9 April. 0 days count as 1, so the second and third rows agree. The
  // next two cross a leap day and the end of a year. An unreadable issue time falls back to the
  // clock, here still 10 March, which gives 17 March.
  const TCase cases[] = {
      {"2025-03-10T15:20:00", 30, "2025-04-09T23:59:59"},
      {"2025-03-10T15:20:00", 1, "2025-03-11T23:59:59"},
      {"2025-03-10T15:20:00", 0, "2025-03-11T23:59:59"},
      {"2024-02-28T00:00:00", 1, "2024-02-29T23:59:59"},
      {"2025-12-31T23:59:59", 1, "2026-01-01T23:59:59"},
      {"not a time", 7, "2025-03-17T23:59:59"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.IssuedAt);
    EXPECT_EQ(TCouponIssueService::CalcExpiresAt(c.IssuedAt, c.Days), c.Expires);
  }
}

TEST_F(CouponIssueServiceTest, OnlyAnIssuedCouponIsVoidedEvenWhenExpired) {
  const TCouponDefinition type = Saved(AmountType());
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 3));
  // A reference into the list, so coupons must not be resized while it is in use.
  const std::string& expired = coupons[1].coupon_id;
  // Only the date moves into the past; the status stays issued, and the status alone decides
  // whether a coupon can be voided.
  ExecSql("UPDATE issued_coupons SET expires_at = '2000-01-01T23:59:59' WHERE coupon_id = '" + expired + "'");
  ASSERT_TRUE(TCouponRepository().MarkRedeemed(coupons[2].coupon_id, "order-1", TAppClock::NowIso()));

  // The blanks around the reason are trimmed, as the stored "manual" below shows.
  EXPECT_TRUE(service_.VoidCoupon(coupons[0].coupon_id, "  manual  "));
  EXPECT_TRUE(service_.VoidCoupon(expired, "manual"));
  const std::string onlyUnused = "미사용 쿠폰만 폐기할 수 있습니다.";
  EXPECT_EQ(MessageOf<ECouponInvalid>([&] { service_.VoidCoupon(coupons[0].coupon_id, "manual"); }), onlyUnused)
      << "twice";
  EXPECT_EQ(MessageOf<ECouponInvalid>([&] { service_.VoidCoupon(coupons[2].coupon_id, "manual"); }), onlyUnused)
      << "redeemed";
  EXPECT_EQ(MessageOf<ECouponInvalid>([&] { service_.VoidCoupon("missing", "manual"); }), "쿠폰을 찾을 수 없습니다.");
  // In SQL one NULL makes the whole joined text NULL, so IFNULL keeps the rest readable when no
  // reason was stored. The last column is 1 when voided_at is filled. The sync status is read as
  // well, because a voided coupon must wait for sync again.
  EXPECT_EQ(Shell("SELECT status || ' ' || IFNULL(void_reason, '') || ' ' || sync_status || ' ' || "
                  "(voided_at <> '') FROM issued_coupons WHERE coupon_id = '" +
                  coupons[0].coupon_id + "'"),
            "voided manual pending_sync 1");
  EXPECT_EQ(Shell("SELECT status FROM issued_coupons WHERE coupon_id = '" + coupons[2].coupon_id + "'"), "redeemed");
}

TEST_F(CouponIssueServiceTest, TickedCouponsAreVoidedAllOrNone) {
  const TCouponDefinition type = Saved(AmountType());
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 3));
  ASSERT_TRUE(TCouponRepository().MarkRedeemed(coupons[2].coupon_id, "order-1", TAppClock::NowIso()));
  // Sorted by code, so both readings list the coupons in the same order and can be compared as
  // text.
  const std::string statuses = "SELECT group_concat(status, ' ') FROM (SELECT status FROM issued_coupons ORDER BY "
                               "coupon_code)";
  const std::string before = Shell(statuses);
  // The third was redeemed meanwhile: none of the three is voided.
  EXPECT_EQ(MessageOf<ECouponInvalid>([&] {
              // The redeemed coupon comes last, so two coupons that could be voided stand before
              // the one that is refused.
              service_.VoidCoupons({coupons[0].coupon_id, coupons[1].coupon_id, coupons[2].coupon_id}, "manual");
            }),
            "미사용 쿠폰만 폐기할 수 있습니다.");
  EXPECT_EQ(Shell(statuses), before);
  EXPECT_EQ(service_.VoidCoupons({coupons[0].coupon_id, coupons[1].coupon_id}, "manual"), 2);
  EXPECT_EQ(Shell("SELECT count(*) FROM issued_coupons WHERE status = 'voided'"), "2");
  // An empty selection is no error and voids nothing.
  EXPECT_EQ(service_.VoidCoupons({}, "manual"), 0);
}

TEST_F(CouponIssueServiceTest, ASlipCarriesTheBareCodeInItsQrSymbol) {
  TCouponDefinition type = AmountType("Lunch deal", 3000);
  type = Saved(type);
  std::vector<TIssuedCoupon> coupons;
  ASSERT_TRUE(service_.IssueManualBatch(store_, type.definition_id, coupons, 1));
  // A copy, because the test blanks its definition_name further down.
  TIssuedCoupon coupon = coupons[0];

  std::string error;
  EXPECT_FALSE(service_.PrintCouponSlip(coupon, error)) << "no receipt printer yet";
  // A missing printer is reported through the result and the text, not by an exception. The text
  // is English because the fixture sets that language for the thread.
  EXPECT_EQ(error, "Set up a receipt printer.");

  TTcpPrinterDouble printer;
  // Points the receipt printer at the double's port, so the slip goes over a real TCP connection.
  UseTcpReceiptPrinter(printer.Port());
  coupon.definition_name = "";  // the type's name is looked up
  ASSERT_TRUE(service_.PrintCouponSlip(coupon, error)) << error;
  // The text still held the message of the failed attempt, so a successful print has to clear it.
  EXPECT_TRUE(error.empty());
  // The bytes arrive over the network, so the double must fall quiet before its jobs are counted
  // and read.
  ASSERT_TRUE(printer.WaitForQuiet());
  ASSERT_EQ(printer.JobCount(), 1u);
  const std::vector<uint8_t> job = printer.JobBytes();
  const std::string text = PrintedText(job);
  EXPECT_NE(text.find("Lunch deal"), std::string::npos) << text;
  EXPECT_NE(text.find(coupon.coupon_code), std::string::npos) << text;
  const std::vector<std::string> qr = QrPayloads(job);
  // Exactly one symbol is on the slip, so a scanner cannot pick up a wrong one.
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_EQ(ZbarReadQr(qr[0]), coupon.coupon_code);

  printer.Refuse();
  EXPECT_FALSE(service_.PrintCouponSlip(coupon, error));
  EXPECT_FALSE(error.empty()) << "the cashier is told why";
}

}  // namespace
}  // namespace varnel::test
