#pragma once
// A migrated database, the English UI language and a clean settings cache
// for the coupon tests, with a helper that stores a ready-made coupon.
#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/CouponRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/TestEnv.h"

namespace varnel::test {

class CouponTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }

  static void SetRole(const char* role) { TServerSessionService::SetAppSetting("multi_pos_role", role); }

  // An amount coupon of the current store, valid far into the future.
  static TIssuedCoupon MakeCoupon(const std::string& code, int64_t amount = 1000) {
    TIssuedCoupon c;
    c.definition_id = "def-1";
    c.store_profile_id = TStoreContextService::GetStoreId();
    c.issued_by = "manual";
    c.coupon_code = code;
    c.discount_kind = dkAmount;
    c.discount_amount_minor = amount;
    c.currency_code = "KRW";
    c.issued_at = "2025-03-10T15:20:00";
    c.expires_at = "2999-12-31T23:59:59";
    c.status = csIssued;
    return c;
  }

  static TIssuedCoupon StoreCoupon(TIssuedCoupon c) {
    TCouponRepository().InsertIssued(c);
    return c;
  }

  TThreadAppLangScope english_{TAppLang::English};
};

}  // namespace varnel::test
