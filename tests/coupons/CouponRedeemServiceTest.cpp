/*
 * Follows a coupon through its use at the till: checking a typed code against an order total,
 * redeeming it for an order, and giving it back after a refund. ValidateCode reports an unusable
 * coupon as false with a text, while Redeem raises, so that a sale in the same transaction can be
 * rolled back. Both refuse on a sub terminal before they look at their arguments, but restoring
 * works there. The results are read back from the issued_coupons table as well as from the calls.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "coupons/CouponRedeemService.h"
#include "core/StrUtils.h"
#include "coupons/CouponTestSupport.h"

namespace varnel::test {
namespace {

using CouponRedeemTest = CouponTest;

TEST_F(CouponRedeemTest, ValidateRefusesInOrderWithTheUsersText) {
  TIssuedCoupon voidedExpired = MakeCoupon("VOID2345");
  // This coupon breaks two rules at once, its status and its date. The expected text is the one
  // about voiding, so the status is checked before the expiry. The used coupon below shows the
  // same.
  voidedExpired.status = csVoided;
  voidedExpired.expires_at = "2001-01-01T23:59:59";
  StoreCoupon(voidedExpired);
  TIssuedCoupon usedExpired = MakeCoupon("USED2345");
  usedExpired.status = csRedeemed;
  usedExpired.expires_at = "2001-01-01T23:59:59";
  StoreCoupon(usedExpired);
  TIssuedCoupon expired = MakeCoupon("OLDX2345");
  expired.expires_at = "2001-01-01T23:59:59";
  StoreCoupon(expired);
  TIssuedCoupon minimum = MakeCoupon("MINX2345");
  minimum.min_order_amount_minor = 10000;
  StoreCoupon(minimum);
  TIssuedCoupon percent = MakeCoupon("PCTX2345", 0);
  percent.discount_kind = dkPercent;
  percent.discount_percent = 10;
  StoreCoupon(percent);
  TIssuedCoupon foreign = MakeCoupon("ELSE2345");
  // A coupon of another store gives the same answer as an unknown code.
  foreign.store_profile_id = "other-store";
  StoreCoupon(foreign);

  struct TCase {
    const char* Code;
    int64_t Total;
    const char* Message;  // empty: valid
  };
  // The minimum is inclusive: 9999 is refused and 10000 passes. Ten percent of 9 comes to less
  // than one unit and is refused as a discount of nothing, while 10 gives 1 and passes. " minx2345
  // " with a total of 0 breaks both the minimum and the discount rule and reports the minimum,
  // which is therefore checked first.
  const TCase cases[] = {
      {"   ", 5000, "Enter a coupon code."},
      {"NONE2345", 5000, "Coupon not found."},
      {"ELSE2345", 5000, "Coupon not found."},
      {"VOID2345", 5000, "This coupon was voided."},
      {"USED2345", 5000, "This coupon was already used."},
      {"OLDX2345", 5000, "This coupon has expired."},
      {"MINX2345", 9999, "Order total is below the coupon minimum."},
      {"MINX2345", 10000, ""},
      {"PCTX2345", 9, "Coupon discount amount is invalid."},
      {"PCTX2345", 10, ""},
      {" minx2345 ", 0, "Order total is below the coupon minimum."},
      {"NONE2345", 0, "Coupon not found."},
  };
  TCouponRedeemService service;
  for (const auto& c : cases) {
    // The old text must be gone after a valid code too, since an empty message is expected there.
    std::string message = "stale";
    TIssuedCoupon coupon;
    const bool ok = service.ValidateCode(TStoreContextService::GetStoreId(), c.Code, message, coupon, c.Total);
    EXPECT_EQ(ok, std::string(c.Message).empty()) << c.Code << " " << c.Total;
    EXPECT_EQ(message, c.Message) << c.Code << " " << c.Total;
    if (ok) {
      EXPECT_EQ(coupon.coupon_code, TrimText(UpperAscii(c.Code)));
    }
  }

  // A zero total with no minimum fails on the discount itself.
  StoreCoupon(MakeCoupon("ZERO2345"));
  std::string message;
  TIssuedCoupon coupon;
  EXPECT_FALSE(service.ValidateCode(TStoreContextService::GetStoreId(), "zero2345", message, coupon, 0));
  EXPECT_EQ(message, "Coupon discount amount is invalid.");
}

TEST_F(CouponRedeemTest, KoreanTextsFollowTheUiLanguage) {
  // The scope object has a name so that it lives until the end of the test. An unnamed one would
  // be destroyed at the end of its own statement, before ValidateCode runs.
  TThreadAppLangScope korean(TAppLang::Korean);
  std::string message;
  TIssuedCoupon coupon;
  EXPECT_FALSE(TCouponRedeemService().ValidateCode(TStoreContextService::GetStoreId(), "NONE2345", message, coupon, 1));
  EXPECT_EQ(message, "쿠폰을 찾을 수 없습니다.");
}

TEST_F(CouponRedeemTest, RedeemOnMainAndStandaloneOnceThenRefused) {
  for (const char* role : {"standalone", "main"}) {
    SetRole(role);
    // Both roles store into the same table, so each needs its own code: a code may occur only once
    // per store.
    TIssuedCoupon c = StoreCoupon(MakeCoupon(std::string(role) == "main" ? "MAIN2345" : "SOLO2345"));
    TCouponRedeemService service;
    ASSERT_NO_THROW(service.Redeem(c.coupon_id, "order-" + std::string(role))) << role;
    // The redemption is complete locally and is left as pending_sync, to be sent later.
    EXPECT_EQ(QueryText("SELECT status || '|' || redeemed_order_id || '|' || sync_status FROM issued_coupons "
                        "WHERE coupon_id = '" + c.coupon_id + "'"),
              "redeemed|order-" + std::string(role) + "|pending_sync");
    try {
      service.Redeem(c.coupon_id, "order-again");
      // ADD_FAILURE records the failure and does not throw, so the handler below sees only what
      // Redeem raised.
      ADD_FAILURE() << "a second redemption must raise";
    } catch (const ECouponRedeemInvalid& e) {
      EXPECT_STREQ(e.what(), "Coupon cannot be redeemed. It may already be used or voided.");
    }
  }
  TCouponRedeemService service;
  // A blank coupon id returns quietly, so a caller may pass it for a sale without a coupon. A
  // coupon with a blank order id is an error.
  EXPECT_NO_THROW(service.Redeem("  ", "order-1")) << "a sale without a coupon";
  try {
    service.Redeem("some-coupon", " ");
    ADD_FAILURE() << "no order must raise";
  } catch (const ECouponRedeemInvalid& e) {
    EXPECT_STREQ(e.what(), "Cannot redeem coupon without an order.");
  }
}

TEST_F(CouponRedeemTest, ASubTerminalIsRefusedBeforeAnything) {
  TIssuedCoupon c = StoreCoupon(MakeCoupon("SUBX2345"));
  // The role changes only after the coupon is stored, so the coupon is valid and the refusal can
  // come from the role alone.
  SetRole("sub");
  TCouponRedeemService service;
  std::string message;
  TIssuedCoupon coupon;
  try {
    service.ValidateCode(TStoreContextService::GetStoreId(), "SUBX2345", message, coupon, 5000);
    ADD_FAILURE() << "validation on a sub terminal must raise";
  } catch (const ECouponRedeemNotAllowed& e) {
    EXPECT_STREQ(e.what(), "Coupons can only be used on the main POS.");
  }
  EXPECT_THROW(service.Redeem(c.coupon_id, "order-1"), ECouponRedeemNotAllowed);
  // On a main terminal an empty coupon id is accepted. Here it raises as well, so the role is
  // checked before the blank id.
  EXPECT_THROW(service.Redeem("", "order-1"), ECouponRedeemNotAllowed);
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons"), "issued");
  std::vector<TIssuedCoupon> restored;
  EXPECT_NO_THROW(service.RestoreForRefundedOrder("order-1", restored)) << "restoring is not restricted";
}

TEST_F(CouponRedeemTest, ARefusedRedeemRollsBackTheWholeSale) {
  TIssuedCoupon c = StoreCoupon(MakeCoupon("SALE2345"));
  // The coupon is already spent on another order, which makes the Redeem inside the transaction
  // below fail.
  TCouponRepository().MarkRedeemed(c.coupon_id, "order-elsewhere", "2025-03-10T16:00:00");
  // Declared outside the try block because the handler needs it to roll back what was begun here.
  const bool started = DbBeginWrite();
  try {
    ExecSql("INSERT INTO app_settings (setting_key, setting_value, value_type, updated_at) "
            "VALUES ('sale_marker', 'x', 'string', 'now')");
    TCouponRedeemService().Redeem(c.coupon_id, "order-new");
    DbCommitIfStarted(started);
    ADD_FAILURE() << "must raise";
  } catch (const ECouponRedeemInvalid&) {
    DbRollbackIfStarted(started);
  }
  // The marker row was written before Redeem raised. A count of 0 shows that Redeem left the
  // caller's transaction open and that the rollback reached the whole sale.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM app_settings WHERE setting_key = 'sale_marker'"), "0");
  EXPECT_EQ(QueryText("SELECT redeemed_order_id FROM issued_coupons"), "order-elsewhere");
}

TEST_F(CouponRedeemTest, RefundRestoreReturnsTheCouponsAsTheyWere) {
  TIssuedCoupon a = StoreCoupon(MakeCoupon("REFA2345"));
  TIssuedCoupon b = StoreCoupon(MakeCoupon("REFB2345"));
  TCouponRepository repo;
  // The service works on the repository it is given by pointer. Declared after repo, it is also
  // destroyed before it.
  TCouponRedeemService service(&repo);
  service.Redeem(a.coupon_id, "order-r");
  service.Redeem(b.coupon_id, "order-r");
  // One coupon has been synced since its redemption and the other has not. Both have to be
  // restored alike.
  repo.MarkIssuedSynced(a.coupon_id, "srv-a", "2025-03-10T17:00:00");

  // The list starts with one empty entry. A size of 2 and not 3 below shows that the call replaces
  // the content instead of appending.
  std::vector<TIssuedCoupon> restored{TIssuedCoupon()};
  service.RestoreForRefundedOrder("order-r", restored);
  ASSERT_EQ(restored.size(), 2u);
  for (const auto& r : restored) {
    // The returned rows are read before the change, so they still say redeemed and name their
    // order. The table already says issued, as the query below shows.
    EXPECT_EQ(r.status, csRedeemed) << "as they were before the restore";
    EXPECT_EQ(r.redeemed_order_id, "order-r");
  }
  EXPECT_EQ(QueryText("SELECT status || '|' || pending_restore_order_id FROM issued_coupons ORDER BY coupon_code"),
            "issued|order-r;issued|order-r");

  // restored still holds the two coupons from above, so an empty list means that it was cleared
  // although nothing was found. The blank order id does the same.
  service.RestoreForRefundedOrder("order-without-coupons", restored);
  EXPECT_TRUE(restored.empty());
  service.RestoreForRefundedOrder("  ", restored);
  EXPECT_TRUE(restored.empty());
}

}  // namespace
}  // namespace varnel::test
