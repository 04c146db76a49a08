#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpFailover.h"
#include "core/Database.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponSyncService.h"
#include "coupons/CouponTestSupport.h"
#include "support/BackOfficeDouble.h"

namespace varnel::test {
namespace {

// Pending issued-coupon changes pushed to the back-office double on loopback.
class CouponSyncTest : public CouponTest {
 protected:
  void SetUp() override {
    CouponTest::SetUp();
    FailoverResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kToken);
    TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001");
  }
  void TearDown() override {
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    CouponTest::TearDown();
  }

  // Stored in this order of updated_at, which is the push order.
  TIssuedCoupon Pending(const std::string& code, TCouponStatus status, int second) {
    TIssuedCoupon c = MakeCoupon(code);
    c.status = status;
    if (status == csRedeemed) {
      c.redeemed_order_id = "order-" + code;
      c.redeemed_at = "2025-03-10T16:00:00";
    }
    c = StoreCoupon(c);
    ExecSql("UPDATE issued_coupons SET updated_at = '2025-03-10T16:00:" + std::string(second < 10 ? "0" : "") +
            std::to_string(second) + "' WHERE coupon_id = '" + c.coupon_id + "'");
    return c;
  }

  std::string SyncState(const TIssuedCoupon& c) {
    return QueryText("SELECT sync_status || '|' || COALESCE(server_id, '') || '|' || "
                     "COALESCE(pending_restore_order_id, '') FROM issued_coupons WHERE coupon_id = '" +
                     c.coupon_id + "'");
  }

  static std::string StatusPath(const TIssuedCoupon& c, const char* action) {
    return "/coupons/issued/" + c.coupon_id + "/" + action;
  }

  static constexpr const char* kToken = "tok-Coupon-42";
  TBackOfficeDouble office_;
};

TEST_F(CouponSyncTest, SignedOutOrWithoutAStoreNothingIsSent) {
  Pending("AAAA2345", csIssued, 1);
  TServerSessionService::ClearSession();
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0);
  TServerSessionService::SaveSession(kToken, "  ", "Cafe One", "0001");
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0);
  EXPECT_TRUE(office_.Requests().empty());
}

TEST_F(CouponSyncTest, EachStatePushesTheUpsertAndItsOneStatusCall) {
  TIssuedCoupon issued = Pending("ISSU2345", csIssued, 1);
  TIssuedCoupon redeemed = Pending("REDM2345", csRedeemed, 2);
  TIssuedCoupon voided = Pending("VOID2345", csIssued, 3);
  voided.status = csVoided;
  voided.voided_at = "2025-03-10T16:10:00";
  voided.void_reason = "printed \"twice\" \\ by mistake\r\nsorry";
  TCouponRepository repo;
  repo.UpdateIssuedStatus(voided);
  TIssuedCoupon restored = Pending("REST2345", csIssued, 4);
  ExecSql("UPDATE issued_coupons SET updated_at = '2025-03-10T16:00:03' WHERE coupon_id = '" + voided.coupon_id +
          "'");
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-refunded' WHERE coupon_id = '" +
          restored.coupon_id + "'");
  // The back office must know the coupons before their status calls.
  ASSERT_EQ(TCouponSyncService::PushIssuedCoupons(20), 4);

  auto upserts = office_.RequestsTo("POST", "/coupons/issued");
  ASSERT_EQ(upserts.size(), 4u);
  EXPECT_EQ(upserts[0].Header("Authorization"), kToken);
  EXPECT_EQ(upserts[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(upserts[0].Body, "{\"storeId\":\"store-1\",\"posUid\":\"" + issued.coupon_id +
                                 "\",\"definitionPosUid\":\"def-1\",\"issuedBy\":\"manual\",\"couponCode\":"
                                 "\"ISSU2345\",\"qrPayload\":\"ISSU2345\",\"discountKind\":\"amount\","
                                 "\"discountAmountMinor\":1000,\"discountPercent\":0,\"maxDiscountAmountMinor\":0,"
                                 "\"minOrderAmountMinor\":0,\"currencyCode\":\"KRW\",\"currencyMinorUnit\":0,"
                                 "\"issuedAt\":\"2025-03-10T15:20:00\",\"expiresAt\":\"2999-12-31T23:59:59\"}")
      << "no sourceOrderId without a source order, no status";

  auto redeem = office_.RequestsTo("POST", StatusPath(redeemed, "redeem"));
  ASSERT_EQ(redeem.size(), 1u);
  EXPECT_EQ(redeem[0].Body,
            R"({"storeId":"store-1","redeemedOrderId":"order-REDM2345","redeemedAt":"2025-03-10T16:00:00"})");
  auto voidCall = office_.RequestsTo("POST", StatusPath(voided, "void"));
  ASSERT_EQ(voidCall.size(), 1u);
  auto voidBody = nlohmann::json::parse(voidCall[0].Body);
  EXPECT_EQ(voidBody["reason"], voided.void_reason) << "a quote, a backslash and a line break survive";
  EXPECT_EQ(voidBody["storeId"], "store-1");
  auto restore = office_.RequestsTo("POST", StatusPath(restored, "restore"));
  ASSERT_EQ(restore.size(), 1u);
  EXPECT_EQ(restore[0].Body, R"({"storeId":"store-1","redeemedOrderId":"order-refunded"})");
  EXPECT_TRUE(office_.RequestsTo("POST", StatusPath(issued, "redeem")).empty());
  EXPECT_EQ(office_.Requests().size(), 7u) << "an issued coupon needs no status call";

  EXPECT_EQ(SyncState(issued), "synced|srv-" + issued.coupon_id + "|");
  EXPECT_EQ(SyncState(restored), "synced|srv-" + restored.coupon_id + "|") << "a confirmed push ends the restore";
  auto store = office_.Store("store-1");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Coupons.at(redeemed.coupon_id).Status, "redeemed");
  EXPECT_EQ(store->Coupons.at(voided.coupon_id).Status, "voided");

  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0) << "nothing left pending";
}

TEST_F(CouponSyncTest, AnExpiredSessionOrARateLimitEndsTheRunAtOnce) {
  struct TCase {
    const char* Route;  // "upsert" or "redeem"
    int Status;
    const char* Log;
  };
  const TCase cases[] = {{"upsert", 429, "CouponSyncService: abort issued push http=429"},
                         {"upsert", 401, "CouponSyncService: abort issued push http=401"},
                         {"redeem", 419, "CouponSyncService: abort issued push http=419"}};
  for (const auto& c : cases) {
    ExecSql("DELETE FROM issued_coupons");
    office_.ClearRequests();
    office_.ClearFaults();
    TIssuedCoupon first = Pending("FRST2345", csRedeemed, 1);
    TIssuedCoupon second = Pending("SCND2345", csIssued, 2);
    office_.SetFault("POST", std::string(c.Route) == "upsert" ? "/coupons/issued" : StatusPath(first, "redeem"),
                     TRouteFault::Answer(c.Status, "30"));
    EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0) << c.Status;
    EXPECT_EQ(office_.Requests().size(), std::string(c.Route) == "upsert" ? 1u : 2u) << "no call after " << c.Status;
    EXPECT_EQ(SyncState(first), "pending_sync||");
    EXPECT_EQ(SyncState(second), "pending_sync||") << "the remaining rows are untouched";
    EXPECT_NE(ReadLog().find(c.Log), std::string::npos);
  }
}

TEST_F(CouponSyncTest, OtherFailuresStayWithTheirRowAndTheRunGoesOn) {
  TIssuedCoupon rejected = Pending("BADX2345", csIssued, 1);
  TIssuedCoupon failing = Pending("FAIL2345", csRedeemed, 2);
  TIssuedCoupon fine = Pending("FINE2345", csIssued, 3);
  TRouteFault once = TRouteFault::Answer(400);
  once.Times = 1;
  office_.SetFault("POST", "/coupons/issued", once);
  office_.SetFault("POST", StatusPath(failing, "redeem"), TRouteFault::Answer(500));
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 1);
  EXPECT_EQ(SyncState(rejected), "sync_error||") << "a bad request marks the row";
  EXPECT_EQ(SyncState(failing), "pending_sync||") << "a server error leaves it pending";
  EXPECT_EQ(SyncState(fine), "synced|srv-" + fine.coupon_id + "|");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService: issued upsert failed id=" + rejected.coupon_id + " http=400"),
            std::string::npos);
  EXPECT_NE(log.find("CouponSyncService: redeem failed id=" + failing.coupon_id), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);

  // The next run repeats both calls of the row left pending; the error row is retried too.
  office_.ClearFaults();
  office_.ClearRequests();
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 2);
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(failing, "redeem")).size(), 1u);
  EXPECT_EQ(office_.Store("store-1")->Coupons.at(failing.coupon_id).Upserts, 2);
  EXPECT_EQ(SyncState(rejected), "synced|srv-" + rejected.coupon_id + "|");
}

TEST_F(CouponSyncTest, RestoreAnswersAndSkippedUpserts) {
  TIssuedCoupon unknown = Pending("UNKN2345", csIssued, 1);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-x'");
  office_.SetFault("POST", StatusPath(unknown, "restore"), TRouteFault::Answer(404));
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 1) << "the back office never had it redeemed";
  EXPECT_EQ(SyncState(unknown), "synced|srv-" + unknown.coupon_id + "|");

  ExecSql("DELETE FROM issued_coupons");
  office_.ClearFaults();
  TIssuedCoupon skippedPlain = Pending("SKP12345", csIssued, 1);
  TIssuedCoupon skippedRestore = Pending("SKP22345", csIssued, 2);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-y' WHERE coupon_id = '" +
          skippedRestore.coupon_id + "'");
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Answer(200, "", R"({"skipped":true,"data":{"id":"s-9"}})"));
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0) << "the restore 404s: the double holds no such coupon";
  EXPECT_EQ(SyncState(skippedPlain), "sync_error||");
  EXPECT_EQ(SyncState(skippedRestore), "pending_sync||order-y");
  EXPECT_NE(ReadLog().find("CouponSyncService: upsert skipped without restore order id=" + skippedPlain.coupon_id),
            std::string::npos);
  EXPECT_NE(ReadLog().find("CouponSyncService: restore after skip failed id=" + skippedRestore.coupon_id),
            std::string::npos);
}

TEST_F(CouponSyncTest, AnUnreachableBackOfficeLeavesEveryRowPending) {
  ::setenv("VARNEL_SERVER_BASE_URL", ("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort())).c_str(),
           1);
  TServerSessionService::ClearSettingsCache();
  TIssuedCoupon a = Pending("NETA2345", csIssued, 1);
  TIssuedCoupon b = Pending("NETB2345", csRedeemed, 2);
  EXPECT_EQ(TCouponSyncService::PushIssuedCoupons(20), 0);
  EXPECT_EQ(SyncState(a), "pending_sync||");
  EXPECT_EQ(SyncState(b), "pending_sync||");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService: issued upsert failed id=" + a.coupon_id + " http=0"), std::string::npos);
  EXPECT_NE(log.find("CouponSyncService: issued upsert failed id=" + b.coupon_id + " http=0"), std::string::npos)
      << "a transport failure is a failure of that row only";
}

TEST_F(CouponSyncTest, SyncNowPushesIssuedCouponsAndKeepsItsFailuresToTheLog) {
  TIssuedCoupon c = Pending("SYNC2345", csIssued, 1);
  TCouponSyncService::SyncNow();
  EXPECT_EQ(SyncState(c).substr(0, 7), "synced|");
  // A database failure inside the step is logged and goes no further.
  ExecSql("DROP TABLE issued_coupons");
  EXPECT_NO_THROW(TCouponSyncService::SyncNow());
  EXPECT_NE(ReadLog().find("CouponSyncService.SyncNow issued push: "), std::string::npos);
}

TEST(CouponSyncHelpers, ResponseDataAndSkippedFlag) {
  nlohmann::json data;
  EXPECT_TRUE(TCouponSyncService::ParseResponseData(R"({"data":{"id":"x1"}})", data));
  EXPECT_EQ(data["id"], "x1");
  for (const char* body : {"", "not json", "[1]", R"({"data":[1]})", R"({"id":"x"})"})
    EXPECT_FALSE(TCouponSyncService::ParseResponseData(body, data)) << body;
  EXPECT_TRUE(TCouponSyncService::IsSkippedResponse(R"({"skipped":true})"));
  for (const char* body : {"", "{", R"({"skipped":false})", R"({"skipped":"true"})", "[true]"})
    EXPECT_FALSE(TCouponSyncService::IsSkippedResponse(body)) << body;

  TIssuedCoupon c;
  c.coupon_id = "c1";
  c.source_order_id = "  order-1 ";
  c.discount_kind = dkPercent;
  auto j = TCouponSyncService::BuildIssuedCouponJson(c, "store-9");
  EXPECT_EQ(j["sourceOrderId"], "  order-1 ");
  EXPECT_EQ(j["discountKind"], "percent");
  c.source_order_id = "   ";
  EXPECT_FALSE(TCouponSyncService::BuildIssuedCouponJson(c, "store-9").contains("sourceOrderId"));
}

}  // namespace
}  // namespace varnel::test
