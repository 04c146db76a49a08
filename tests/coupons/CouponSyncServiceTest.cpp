/*
 * Runs the coupon sync against a loopback back-office double and a test database, and checks three
 * things: the requests the double recorded, the sync columns of the rows, and the log. The fixture
 * signs a store in and drives the steps of a run (type push, type pull, issued push, restored
 * push) one at a time on a worker, while later tests go through the asynchronous requests and
 * serve the UI thread themselves. The sync service is static, so its run and back-off state is
 * shared between tests and reset in TearDown. Faults set on the double's routes decide which call
 * fails, and row order decides which coupon meets the fault. The last two tests check the JSON
 * helpers without fixture or network.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/Database.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponSyncService.h"
#include "coupons/CouponTestSupport.h"
#include "backoffice/ServerHttpClient.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/HostileJson.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

// Pending issued-coupon changes pushed to the back-office double on loopback.
class CouponSyncTest : public CouponTest {
 protected:
  // The base fixture comes first because the session and coupon calls build on it. The double's
  // address is in the environment before the session is saved, and the session carries the same
  // token and store id that AddStore registered, so requests are accepted unless a test sets a
  // fault.
  void SetUp() override {
    CouponTest::SetUp();
    FailoverResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kToken);
    TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001");
  }
  // Goes in reverse of SetUp: the sync's static state is reset while the base fixture is still up,
  // and the address is unset so that the next test does not inherit this double's port.
  void TearDown() override {
    TCouponSyncService::ResetForTests();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    CouponTest::TearDown();
  }

  // The steps of a run, on a worker as the coupon worker runs them.
  int PushIssued(int batch) { return ui_.RunOnWorker([&] { return TCouponSyncService::RunIssuedPush(batch); }); }
  int PushTypes(int batch) { return ui_.RunOnWorker([&] { return TCouponSyncService::RunDefinitionPush(batch); }); }
  // Returns the number of usable types in the answer. A type whose local row is kept because of an
  // unsent change is counted too.
  int PullTypes() { return ui_.RunOnWorker([] { return TCouponSyncService::RunDefinitionPull(); }); }
  // The coupons and the order id come from the caller, as after a refund, so this step does not
  // depend on pending_restore_order_id being set on the rows.
  int PushRestored(const std::vector<TIssuedCoupon>& coupons, const std::string& orderId) {
    return ui_.RunOnWorker([&] { return TCouponSyncService::RunRestoredPush(coupons, orderId); });
  }
  // A whole run: type push, type pull, then issued push. It gives no count, and a failing step
  // shows up in the log, so tests read rows, requests and log afterwards.
  void Sync() { ui_.RunOnWorker([] { TCouponSyncService::RunSync(); }); }

  // Stored in this order of updated_at, which is the push order.
  TIssuedCoupon Pending(const std::string& code, TCouponStatus status, int second) {
    // Only a redeemed coupon gets its order and time here, because the redeem call sends both. A
    // voided coupon is made by storing it as issued and then calling UpdateIssuedStatus.
    TIssuedCoupon c = MakeCoupon(code);
    c.status = status;
    if (status == csRedeemed) {
      c.redeemed_order_id = "order-" + code;
      c.redeemed_at = "2025-03-10T16:00:00";
    }
    c = StoreCoupon(c);
    // Written by SQL after the store so that the test decides the stamp. The padding keeps text
    // order equal to time order: 2 becomes "02", which sorts before "10", while a bare "2" would
    // sort after it. The second must lie in 0 to 59. The returned object does not carry the new
    // stamp.
    ExecSql("UPDATE issued_coupons SET updated_at = '2025-03-10T16:00:" + std::string(second < 10 ? "0" : "") +
            std::to_string(second) + "' WHERE coupon_id = '" + c.coupon_id + "'");
    return c;
  }

  // Gives "sync_status|server_id|pending_restore_order_id", for example "pending_sync||order-y"
  // for an unsent coupon with a restore waiting. COALESCE is needed because in SQL joining a NULL
  // makes the whole text NULL.
  std::string SyncState(const TIssuedCoupon& c) {
    return QueryText("SELECT sync_status || '|' || COALESCE(server_id, '') || '|' || "
                     "COALESCE(pending_restore_order_id, '') FROM issued_coupons WHERE coupon_id = '" +
                     c.coupon_id + "'");
  }

  // The percent kind is 15 percent capped at 5000, the other a fixed 2000, and the members of the
  // unused kind keep their defaults. definition_id is not set, so a test that needs a known id
  // assigns it before saving. The store id comes from the store context, so call this after SetUp.
  static TCouponDefinition Definition(const std::string& name, TDiscountKind kind) {
    TCouponDefinition d;
    d.store_profile_id = TStoreContextService::GetStoreId();
    d.name = name;
    d.discount_kind = kind;
    if (kind == dkPercent) {
      d.discount_percent = 15;
      d.max_discount_amount_minor = 5000;
    } else {
      d.discount_amount_minor = 2000;
    }
    d.min_order_amount_minor = 10000;
    d.valid_days = 45;
    d.currency_code = "KRW";
    return d;
  }

  // Joins the row in a fixed column order that the tests compare by prefix, because the two time
  // stamps at the end are not known in advance for some rows. Only server_id may be NULL; a NULL
  // in another column would turn the whole text into NULL.
  std::string DefinitionRow(const std::string& id) {
    return QueryText(
        "SELECT name || '|' || discount_kind || '|' || discount_amount_minor || '|' || discount_percent || '|' || "
        "max_discount_amount_minor || '|' || min_order_amount_minor || '|' || valid_days || '|' || currency_code || "
        "'|' || currency_minor_unit || '|' || is_active || '|' || COALESCE(server_id, '') || '|' || sync_status || "
        "'|' || created_at || '|' || updated_at FROM coupon_definitions WHERE definition_id = '" + id + "'");
  }

  // Status calls address a coupon by its local coupon_id, the value the upsert sent as posUid, and
  // not by the server id that comes back.
  static std::string StatusPath(const TIssuedCoupon& c, const char* action) {
    return "/coupons/issued/" + c.coupon_id + "/" + action;
  }

  // Shared by the double's store and the saved session. It is also searched for in the log, to
  // show that the token is not written there.
  static constexpr const char* kToken = "tok-Coupon-42";
  TTestUiDispatcher ui_;
  TBackOfficeDouble office_;
};

// Covers both ways of having no target: no session, and a session whose store id is blank. The
// rows and the remote type are there so that a call slipping through would have something to send
// or store.
TEST_F(CouponSyncTest, SignedOutOrWithoutAStoreNothingIsSent) {
  Pending("AAAA2345", csIssued, 1);
  TServerSessionService::ClearSession();
  TCouponDefinition d = Definition("Ten off", dkAmount);
  TCouponRepository().SaveDefinition(d);
  office_.PutCouponDefinition("store-1", R"({"posUid":"srv-only","name":"Remote"})");
  const std::vector<TIssuedCoupon> restored = {MakeCoupon("REST2345")};
  // Each step is tried directly and through its asynchronous request. The direct ones must report
  // 0, and the requests must not leave a run behind.
  auto runAll = [&] {
    EXPECT_EQ(PushIssued(20), 0);
    EXPECT_EQ(PushTypes(20), 0);
    EXPECT_EQ(PullTypes(), 0);
    EXPECT_EQ(PushRestored(restored, "order-1"), 0);
    Sync();
    TCouponSyncService::SyncNow();
    TCouponSyncService::PushIssuedCoupons(20);
    TCouponSyncService::PushRestoredCoupons(restored, "order-1");
    EXPECT_FALSE(TCouponSyncService::IsRunning()) << "a request signed out starts no run";
  };
  TServerSessionService::ClearSession();
  runAll();
  // The token is valid here but the store id is two spaces, which has to count as no store.
  TServerSessionService::SaveSession(kToken, "  ", "Cafe One", "0001");
  runAll();
  EXPECT_TRUE(office_.Requests().empty());
  // The one row is the type saved above. Had a pull gone through, "srv-only" would make it 2.
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions"), "1");
}

// Four pending rows take the four paths of the issued push: upsert alone, then upsert followed by
// redeem, void or restore. One run must handle all of them and mark them synced.
TEST_F(CouponSyncTest, EachStatePushesTheUpsertAndItsOneStatusCall) {
  TIssuedCoupon issued = Pending("ISSU2345", csIssued, 1);
  TIssuedCoupon redeemed = Pending("REDM2345", csRedeemed, 2);
  TIssuedCoupon voided = Pending("VOID2345", csIssued, 3);
  voided.status = csVoided;
  voided.voided_at = "2025-03-10T16:10:00";
  // Holds a quote, a backslash, a carriage return and a line feed, the characters that break a
  // body put together without JSON escaping.
  voided.void_reason = "printed \"twice\" \\ by mistake\r\nsorry";
  TCouponRepository repo;
  repo.UpdateIssuedStatus(voided);
  TIssuedCoupon restored = Pending("REST2345", csIssued, 4);
  // Puts the voided row back between the redeemed one at second 2 and the restored one at second
  // 4, whatever stamp the status update left.
  ExecSql("UPDATE issued_coupons SET updated_at = '2025-03-10T16:00:03' WHERE coupon_id = '" + voided.coupon_id +
          "'");
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-refunded' WHERE coupon_id = '" +
          restored.coupon_id + "'");
  // The back office must know the coupons before their status calls.
  ASSERT_EQ(PushIssued(20), 4);

  auto upserts = office_.RequestsTo("POST", "/coupons/issued");
  ASSERT_EQ(upserts.size(), 4u);
  EXPECT_EQ(upserts[0].Header("Authorization"), kToken);
  EXPECT_EQ(upserts[0].Header("Content-Type"), "application/json");
  // Compared as text, not as parsed JSON, so the order of the members and the absence of others
  // are fixed too. upserts[0] is the plain issued coupon because it has the oldest stamp.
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
  // Parsed before comparing, so the check is that the reason comes back unchanged, however the
  // special characters were escaped.
  auto voidBody = nlohmann::json::parse(voidCall[0].Body);
  EXPECT_EQ(voidBody["reason"], voided.void_reason) << "a quote, a backslash and a line break survive";
  EXPECT_EQ(voidBody["storeId"], "store-1");
  auto restore = office_.RequestsTo("POST", StatusPath(restored, "restore"));
  ASSERT_EQ(restore.size(), 1u);
  EXPECT_EQ(restore[0].Body, R"({"storeId":"store-1","redeemedOrderId":"order-refunded"})");
  EXPECT_TRUE(office_.RequestsTo("POST", StatusPath(issued, "redeem")).empty());
  // Four upserts plus one redeem, one void and one restore make seven.
  EXPECT_EQ(office_.Requests().size(), 7u) << "an issued coupon needs no status call";

  EXPECT_EQ(SyncState(issued), "synced|srv-" + issued.coupon_id + "|");
  EXPECT_EQ(SyncState(restored), "synced|srv-" + restored.coupon_id + "|") << "a confirmed push ends the restore";
  auto store = office_.Store("store-1");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Coupons.at(redeemed.coupon_id).Status, "redeemed");
  EXPECT_EQ(store->Coupons.at(voided.coupon_id).Status, "voided");

  EXPECT_EQ(PushIssued(20), 0) << "nothing left pending";
}

// The older row meets the fault and the younger one shows whether the run went on. These statuses
// concern the session or the whole client, not one coupon, so the row is not marked as an error.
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
    // The cases reuse the same codes and count requests from zero, so rows, recorded requests and
    // faults of the case before must be gone.
    ExecSql("DELETE FROM issued_coupons");
    office_.ClearRequests();
    office_.ClearFaults();
    TIssuedCoupon first = Pending("FRST2345", csRedeemed, 1);
    TIssuedCoupon second = Pending("SCND2345", csIssued, 2);
    office_.SetFault("POST", std::string(c.Route) == "upsert" ? "/coupons/issued" : StatusPath(first, "redeem"),
                     TRouteFault::Answer(c.Status, "30"));
    EXPECT_EQ(PushIssued(20), 0) << c.Status;
    // A refused upsert is the only call of its run. With a refused redeem, the first coupon's
    // accepted upsert came before it, which makes two.
    EXPECT_EQ(office_.Requests().size(), std::string(c.Route) == "upsert" ? 1u : 2u) << "no call after " << c.Status;
    // Also holds in the redeem case, where the upsert had succeeded: neither the status nor the
    // server id is stored until the coupon's status call is through as well.
    EXPECT_EQ(SyncState(first), "pending_sync||");
    EXPECT_EQ(SyncState(second), "pending_sync||") << "the remaining rows are untouched";
    EXPECT_NE(ReadLog().find(c.Log), std::string::npos);
  }
}

// Contrast to the statuses that end a run: a 400 or 500 concerns one row. The 400 turns the row
// into sync_error and the 500 leaves it pending, and the rows behind are still sent.
TEST_F(CouponSyncTest, OtherFailuresStayWithTheirRowAndTheRunGoesOn) {
  TIssuedCoupon rejected = Pending("BADX2345", csIssued, 1);
  TIssuedCoupon failing = Pending("FAIL2345", csRedeemed, 2);
  TIssuedCoupon fine = Pending("FINE2345", csIssued, 3);
  TRouteFault once = TRouteFault::Answer(400);
  // One use, so only the first upsert is refused. That is the oldest row, and the upserts of the
  // other two get the normal answer.
  once.Times = 1;
  office_.SetFault("POST", "/coupons/issued", once);
  office_.SetFault("POST", StatusPath(failing, "redeem"), TRouteFault::Answer(500));
  // Three rows were tried and just the last one counts: the first failed its upsert, the second
  // its redeem.
  EXPECT_EQ(PushIssued(20), 1);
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
  // The rejected and the failing row; the third is synced and not sent again.
  EXPECT_EQ(PushIssued(20), 2);
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(failing, "redeem")).size(), 1u);
  // The first run's upsert was accepted before its redeem failed, so repeating the row gives a
  // second upsert of the same coupon. The back office therefore has to accept repeats.
  EXPECT_EQ(office_.Store("store-1")->Coupons.at(failing.coupon_id).Upserts, 2);
  EXPECT_EQ(SyncState(rejected), "synced|srv-" + rejected.coupon_id + "|");
}

// A 404 to a restore has two meanings. After an accepted upsert it counts as done, because there
// is no redemption to undo. After a skipped upsert it is a failure, because the back office did
// not take the coupon in that run.
TEST_F(CouponSyncTest, RestoreAnswersAndSkippedUpserts) {
  TIssuedCoupon unknown = Pending("UNKN2345", csIssued, 1);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-x'");
  office_.SetFault("POST", StatusPath(unknown, "restore"), TRouteFault::Answer(404));
  EXPECT_EQ(PushIssued(20), 1) << "the back office never had it redeemed";
  EXPECT_EQ(SyncState(unknown), "synced|srv-" + unknown.coupon_id + "|");

  ExecSql("DELETE FROM issued_coupons");
  office_.ClearFaults();
  TIssuedCoupon skippedPlain = Pending("SKP12345", csIssued, 1);
  TIssuedCoupon skippedRestore = Pending("SKP22345", csIssued, 2);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-y' WHERE coupon_id = '" +
          skippedRestore.coupon_id + "'");
  // The answer is a 200 with an id, yet "s-9" must not reach the rows. The fault also replaces the
  // double's own handling, so the double does not store these coupons and the restore that follows
  // finds nothing.
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Answer(200, "", R"({"skipped":true,"data":{"id":"s-9"}})"));
  EXPECT_EQ(PushIssued(20), 0) << "the restore 404s: the double holds no such coupon";
  // Skipped and with no restore to explain it, the coupon becomes an error. The other one stays
  // pending with its order id, so a later run can try the restore again.
  EXPECT_EQ(SyncState(skippedPlain), "sync_error||");
  EXPECT_EQ(SyncState(skippedRestore), "pending_sync||order-y");
  EXPECT_NE(ReadLog().find("CouponSyncService: upsert skipped without restore order id=" + skippedPlain.coupon_id),
            std::string::npos);
  EXPECT_NE(ReadLog().find("CouponSyncService: restore after skip failed id=" + skippedRestore.coupon_id),
            std::string::npos);
}

// With no answer at all the fault lies with the connection, so trying the next row would only
// repeat the wait. Neither row may be marked as an error, since the back office has not judged
// them.
TEST_F(CouponSyncTest, AnUnreachableBackOfficeEndsTheRunAtItsFirstRowAndLeavesEveryRowPending) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  ::setenv("VARNEL_SERVER_BASE_URL", dead.c_str(), 1);
  // The address changed after SetUp saved the session, so cached settings are dropped to make the
  // run use the dead port.
  TServerSessionService::ClearSettingsCache();
  TIssuedCoupon a = Pending("NETA2345", csIssued, 1);
  TIssuedCoupon b = Pending("NETB2345", csRedeemed, 2);
  EXPECT_EQ(PushIssued(20), 0);
  EXPECT_EQ(SyncState(a), "pending_sync||");
  EXPECT_EQ(SyncState(b), "pending_sync||");
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService: no answer from the back office, run ended"), std::string::npos) << log;
  // find and rfind giving the same position means that the text does not occur a second time, so
  // no second POST was logged.
  EXPECT_EQ(log.find("ServerApiClient.PushIssuedCoupons: POST " + dead), log.rfind("ServerApiClient.PushIssuedCoupons: POST " + dead))
      << "the second row waits for a later run instead of the same time-outs";
}

TEST_F(CouponSyncTest, SyncNowPushesIssuedCouponsAndKeepsItsFailuresToTheLog) {
  TIssuedCoupon c = Pending("SYNC2345", csIssued, 1);
  Sync();
  // The first seven characters are "synced|"; the server id behind them is not of interest here.
  EXPECT_EQ(SyncState(c).substr(0, 7), "synced|");
  // A database failure inside the step is logged and goes no further.
  ExecSql("DROP TABLE issued_coupons");
  EXPECT_NO_THROW(Sync());
  EXPECT_NE(ReadLog().find("CouponSyncService.SyncNow issued push: "), std::string::npos);
}

// Saves one type of each kind, the percent one inactive and with quotes in its name, and checks
// the order of the pushes, the order of the members and the values.
TEST_F(CouponSyncTest, PendingTypesArePushedWithTheirMembersInOrder) {
  TCouponRepository repo;
  TCouponDefinition amount = Definition("Two thousand off", dkAmount);
  repo.SaveDefinition(amount);
  TCouponDefinition percent = Definition("Fifteen \"percent\"", dkPercent);
  percent.is_active = false;
  repo.SaveDefinition(percent);
  // Backdates the fixed-amount type so that it is the older of the two and lands in pushes[0].
  ExecSql("UPDATE coupon_definitions SET updated_at = '2025-03-10T10:00:00' WHERE definition_id = '" +
          amount.definition_id + "'");
  ASSERT_EQ(PushTypes(50), 2);

  const auto pushes = office_.RequestsTo("POST", "/coupons/definitions");
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes[0].Header("Authorization"), kToken);
  EXPECT_EQ(pushes[0].Header("Content-Type"), "application/json");
  const std::vector<std::string> keys = {"storeId",        "posUid",          "name",
                                         "discountKind",   "discountAmountMinor", "discountPercent",
                                         "maxDiscountAmountMinor", "minOrderAmountMinor", "validDays",
                                         "currencyCode",   "currencyMinorUnit", "isActive"};
  for (const auto& push : pushes) {
    // ordered_json keeps the members as they stand in the text. Plain nlohmann::json sorts them by
    // key and would hide a changed order.
    const auto body = nlohmann::ordered_json::parse(push.Body);
    std::vector<std::string> order;
    for (const auto& [key, value] : body.items()) order.push_back(key);
    EXPECT_EQ(order, keys) << push.Body;
  }
  EXPECT_EQ(pushes[0].Body, "{\"storeId\":\"store-1\",\"posUid\":\"" + amount.definition_id +
                                "\",\"name\":\"Two thousand off\",\"discountKind\":\"amount\",\"discountAmountMinor\":"
                                "2000,\"discountPercent\":0,\"maxDiscountAmountMinor\":0,\"minOrderAmountMinor\":10000,"
                                "\"validDays\":45,\"currencyCode\":\"KRW\",\"currencyMinorUnit\":0,\"isActive\":true}")
      << "the oldest change goes first";
  const auto second = nlohmann::json::parse(pushes[1].Body);
  EXPECT_EQ(second["name"], "Fifteen \"percent\"");
  EXPECT_EQ(second["discountKind"], "percent");
  EXPECT_EQ(second["discountPercent"], 15);
  EXPECT_EQ(second["maxDiscountAmountMinor"], 5000);
  EXPECT_EQ(second["isActive"], false);

  // server_id is joined without COALESCE, so the comparison also fails if no id was stored.
  EXPECT_EQ(QueryText("SELECT sync_status || '|' || server_id FROM coupon_definitions WHERE definition_id = '" +
                      amount.definition_id + "'"),
            "synced|def-srv-" + amount.definition_id);
  office_.ClearRequests();
  EXPECT_EQ(PushTypes(50), 0) << "nothing left pending";
  EXPECT_TRUE(office_.RequestsTo("POST", "/coupons/definitions").empty());
}

// Runs the same two types through five statuses, with the older type meeting the fault. 400 and
// 409 mark it as an error, 500 leaves it pending, and in these three cases the second type still
// goes out. 429 and 401 stop the run after one call.
TEST_F(CouponSyncTest, ATypePushRefusedOrFailedStaysAndALimitEndsTheRun) {
  TCouponRepository repo;
  TCouponDefinition first = Definition("First", dkAmount);
  repo.SaveDefinition(first);
  // Has no WHERE because only the first type exists yet. Saving the second afterwards keeps its
  // later stamp, so the first is pushed first.
  ExecSql("UPDATE coupon_definitions SET updated_at = '2025-03-10T10:00:00'");
  TCouponDefinition second = Definition("Second", dkAmount);
  repo.SaveDefinition(second);
  auto state = [&](const TCouponDefinition& d) {
    return QueryText("SELECT sync_status FROM coupon_definitions WHERE definition_id = '" + d.definition_id + "'");
  };
  struct TCase {
    int Status;
    int Synced;
    size_t Calls;
    const char* FirstState;
  } cases[] = {{400, 1, 2, "sync_error"}, {409, 1, 2, "sync_error"}, {500, 1, 2, "pending_sync"},
               {429, 0, 1, "pending_sync"}, {401, 0, 1, "pending_sync"}};
  for (const auto& c : cases) {
    // Returns both rows to unsent without touching updated_at, so the first stays the older one in
    // every case.
    ExecSql("UPDATE coupon_definitions SET sync_status = 'pending_sync', server_id = NULL");
    office_.ClearRequests();
    office_.ClearFaults();
    // Limited to one use: the second push of a run that goes on gets the normal answer and can end
    // as synced.
    office_.SetFault("POST", "/coupons/definitions", TRouteFault::Answer(c.Status, "30").Limit(1));
    EXPECT_EQ(PushTypes(50), c.Synced) << c.Status;
    EXPECT_EQ(office_.RequestsTo("POST", "/coupons/definitions").size(), c.Calls) << c.Status;
    EXPECT_EQ(state(first), c.FirstState) << c.Status;
    EXPECT_EQ(state(second), c.Synced ? "synced" : "pending_sync") << c.Status;
  }
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService: definition push failed id=" + first.definition_id + " http=500"),
            std::string::npos);
  EXPECT_NE(log.find("CouponSyncService: abort def push http=429"), std::string::npos);
}

// The pull meets a type with an unsent local edit, a complete one, one with nothing but an id, and
// three entries without a usable id. The unusable ones are passed over without failing the answer,
// and the unsent edit wins until it has been pushed.
TEST_F(CouponSyncTest, ThePullStoresTheStoresTypesAndKeepsUnsentLocalChanges) {
  TCouponRepository repo;
  TCouponDefinition local = Definition("Local edit", dkAmount);
  // Fixed by hand so that the local row and the server's entry below are the same type.
  local.definition_id = "def-shared";
  repo.SaveDefinition(local);  // pending_sync
  office_.PutCouponDefinition(
      "store-1",
      R"({"posUid":"def-shared","name":"Server copy","discountKind":"amount","discountAmountMinor":99,"isActive":false})");
  office_.PutCouponDefinition(
      "store-1",
      R"({"posUid":"def-full","id":"srv-7","name":"Weekend","discountKind":"percent","discountAmountMinor":0,)"
      R"("discountPercent":20,"maxDiscountAmountMinor":3000,"minOrderAmountMinor":15000,"validDays":14,)"
      R"("currencyCode":"USD","currencyMinorUnit":2,"isActive":false,"createdAt":"2025-01-02T09:00:00",)"
      R"("updatedAt":"2025-02-03T10:00:00"})");
  office_.PutCouponDefinition("store-1", R"({"posUid":"def-bare"})");
  office_.PutCouponDefinition("store-1", R"({"posUid":"  ","name":"No id"})");
  office_.PutCouponDefinition("store-1", R"({"name":"Missing id"})");
  office_.PutCouponDefinition("store-1", R"("not an object")");

  EXPECT_EQ(PullTypes(), 3) << "the shared, full and bare types";
  const auto pulls = office_.RequestsTo("GET", "/coupons/definitions");
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_EQ(pulls[0].RawTarget, "/coupons/definitions?storeId=store-1") << "no activeOnly";
  EXPECT_EQ(pulls[0].Header("Authorization"), kToken);

  EXPECT_EQ(DefinitionRow("def-full"),
            "Weekend|percent|0|20|3000|15000|14|USD|2|0|srv-7|synced|2025-01-02T09:00:00|2025-02-03T10:00:00");
  // The name is empty, so the row starts with the separator. The defaults are kind amount, zero
  // amounts, 30 valid days, KRW with minor unit 0, active, and no server id. The 8 added to the
  // position is the length of "|synced|".
  const std::string bare = DefinitionRow("def-bare");
  EXPECT_EQ(bare.substr(0, bare.find("|synced|") + 8), "|amount|0|0|0|0|30|KRW|0|1||synced|") << "the defaults";
  // What remains is "created_at|updated_at", and the halves on both sides of the bar must match.
  // The actual time is not known to the test.
  const std::string stamps = bare.substr(bare.find("|synced|") + 8);
  EXPECT_EQ(stamps.substr(0, stamps.find('|')), stamps.substr(stamps.find('|') + 1)) << "created_at is updated_at";
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions WHERE definition_id = '  '"), "0");

  EXPECT_EQ(DefinitionRow("def-shared").substr(0, 35), "Local edit|amount|2000|0|0|10000|45") << "unsent change kept";
  office_.ClearRequests();
  EXPECT_EQ(PushTypes(50), 1);
  const auto push = office_.RequestsTo("POST", "/coupons/definitions");
  ASSERT_EQ(push.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(push[0].Body)["name"], "Local edit") << "the next push sends the local values";

  // Once pushed, the server's copy replaces it on the next pull.
  office_.PutCouponDefinition("store-1", R"({"posUid":"def-shared","name":"Renamed there","discountAmountMinor":500})");
  // Again three: the new entry takes the place of the shared one. The local row is synced by now,
  // so the pull may overwrite it.
  EXPECT_EQ(PullTypes(), 3);
  EXPECT_EQ(DefinitionRow("def-shared").substr(0, 24), "Renamed there|amount|500");
}

// First checks a store id full of reserved characters, then the failing pulls. Refused statuses
// and answers of the wrong shape give 0, while an answer that is not JSON throws. The table stays
// empty in all of them.
TEST_F(CouponSyncTest, ThePullsStoreIdIsEncodedAndItsFailuresChangeNothing) {
  office_.AddStore("st re/1&x=2", "tok-odd");
  TServerSessionService::SaveSession("tok-odd", "st re/1&x=2", "Odd", "0002");
  office_.PutCouponDefinition("st re/1&x=2", R"({"posUid":"def-odd","name":"Odd"})");
  EXPECT_EQ(PullTypes(), 1);
  const auto pulls = office_.RequestsTo("GET", "/coupons/definitions");
  ASSERT_EQ(pulls.size(), 1u);
  // The space becomes %20, "/" %2F, "&" %26 and "=" %3D. Sent raw, the "&" would end the storeId
  // value and start a second parameter "x".
  EXPECT_EQ(pulls[0].RawTarget, "/coupons/definitions?storeId=st%20re%2F1%26x%3D2");

  ExecSql("DELETE FROM coupon_definitions");
  struct TCase {
    TRouteFault Fault;
    const char* Log;
  } cases[] = {{TRouteFault::Answer(429, "30"), "CouponSyncService: pull definitions failed http=429"},
               {TRouteFault::Answer(401), "CouponSyncService: pull definitions failed http=401"},
               {TRouteFault::Answer(500), "CouponSyncService: pull definitions failed http=500"}};
  for (const auto& c : cases) {
    office_.ClearFaults();
    office_.SetFault("GET", "/coupons/definitions", c.Fault);
    EXPECT_EQ(PullTypes(), 0);
    EXPECT_NE(ReadLog().find(c.Log), std::string::npos);
  }
  office_.ClearFaults();
  office_.SetFault("GET", "/coupons/definitions", TRouteFault::NotJson());
  // The exception leaves the pull step and reaches the caller through RunOnWorker. In a whole run,
  // RunSync catches and logs it.
  EXPECT_THROW(PullTypes(), std::exception) << "an unparsable answer raises";
  // Valid JSON without a list under "data": a bare list, an object where the list belongs, and no
  // "data" member. Each counts as an answer with no types.
  for (const char* body : {R"([{"posUid":"a"}])", R"({"data":{"posUid":"a"}})", R"({"items":[]})"}) {
    office_.ClearFaults();
    office_.SetFault("GET", "/coupons/definitions", TRouteFault::Answer(200, "", body));
    EXPECT_EQ(PullTypes(), 0) << body;
  }
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions"), "0");
}

// A row can owe two status calls at once. The restore must go out before the redeem, and its order
// id is cleared only when the whole row has succeeded, so each failed run starts again from the
// upsert.
TEST_F(CouponSyncTest, ARestoreLeftByARefundGoesOutBeforeTheNextRedeem) {
  // Redeemed, refunded (restore pending), redeemed again before the restore went out.
  TIssuedCoupon again = Pending("AGN12345", csRedeemed, 1);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-refunded'");
  // Fails the first restore only, so the second run gets past it and reaches the redeem.
  office_.SetFault("POST", StatusPath(again, "restore"), TRouteFault::Answer(500).Limit(1));
  EXPECT_EQ(PushIssued(20), 0);
  EXPECT_TRUE(office_.RequestsTo("POST", StatusPath(again, "redeem")).empty()) << "no redeem before the restore";
  EXPECT_EQ(SyncState(again), "pending_sync||order-refunded") << "the restore is kept";
  EXPECT_NE(ReadLog().find("CouponSyncService: restore failed id=" + again.coupon_id), std::string::npos);

  office_.ClearRequests();
  office_.SetFault("POST", StatusPath(again, "redeem"), TRouteFault::Answer(500).Limit(1));
  EXPECT_EQ(PushIssued(20), 0);
  EXPECT_EQ(SyncState(again), "pending_sync||order-refunded") << "a failed redeem keeps the restore too";

  office_.ClearRequests();
  EXPECT_EQ(PushIssued(20), 1);
  std::vector<std::string> calls;
  for (const auto& r : office_.Requests()) calls.push_back(r.Path);
  // Upsert, then restore, then redeem. The restore names the refunded order, not the one that
  // redeemed the coupon now.
  EXPECT_EQ(calls, (std::vector<std::string>{"/coupons/issued", StatusPath(again, "restore"),
                                             StatusPath(again, "redeem")}));
  EXPECT_EQ(office_.Requests()[1].Body, R"({"storeId":"store-1","redeemedOrderId":"order-refunded"})");
  EXPECT_EQ(SyncState(again), "synced|srv-" + again.coupon_id + "|");
  EXPECT_EQ(office_.Store("store-1")->Coupons.at(again.coupon_id).Status, "redeemed");

  // A voided one after a refund, which the back office never saw redeemed: the 404 counts as done.
  TIssuedCoupon voided = Pending("VDA12345", csIssued, 2);
  voided.status = csVoided;
  voided.void_reason = "torn";
  TCouponRepository().UpdateIssuedStatus(voided);
  ExecSql("UPDATE issued_coupons SET pending_restore_order_id = 'order-r2' WHERE coupon_id = '" + voided.coupon_id +
          "'");
  office_.SetFault("POST", StatusPath(voided, "restore"), TRouteFault::Answer(404));
  office_.ClearRequests();
  EXPECT_EQ(PushIssued(20), 1);
  // The restore's 404 must not swallow the void that is also due.
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(voided, "void")).size(), 1u);
  EXPECT_EQ(SyncState(voided), "synced|srv-" + voided.coupon_id + "|");
}

// The direct restore push after a refund has three outcomes: accepted, unknown to the back office
// and therefore uploaded, or refused and marked as an error.
TEST_F(CouponSyncTest, RefundRestoresAreReportedAndAnUnknownCouponIsUploaded) {
  TIssuedCoupon known = Pending("KNWN2345", csRedeemed, 1);
  TIssuedCoupon unknown = Pending("UNKW2345", csRedeemed, 2);
  TIssuedCoupon rejected = Pending("REJD2345", csRedeemed, 3);
  // The back office holds the first and the third.
  for (const auto* c : {&known, &rejected}) {
    office_.ClearFaults();
    // Seeds the double by calling the client directly, so the local rows keep their pending state.
    // The second coupon is left out, which is why its restore gets a 404.
    ASSERT_EQ(ui_.RunOnWorker([&] {
                return TServerApiClient::PushIssuedCoupons(
                           office_.BaseUrl(), kToken, TCouponSyncService::BuildIssuedCouponJson(*c, "store-1").dump())
                    .HttpStatus;
              }),
              200);
  }
  office_.ClearRequests();
  office_.SetFault("POST", StatusPath(rejected, "restore"), TRouteFault::Answer(409));
  // No coupons, or an order id of blanks only, ends the step before a request is made.
  EXPECT_EQ(PushRestored({}, "order-9"), 0);
  EXPECT_EQ(PushRestored({known}, "   "), 0);
  EXPECT_TRUE(office_.Requests().empty());

  // The accepted restore and the uploaded coupon count; the 409 does not.
  EXPECT_EQ(PushRestored({known, unknown, rejected}, "order-9"), 2);
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(known, "restore"))[0].Body,
            R"({"storeId":"store-1","redeemedOrderId":"order-9"})");
  EXPECT_EQ(SyncState(known), "synced|srv-" + known.coupon_id + "|");
  const auto uploads = office_.RequestsTo("POST", "/coupons/issued");
  ASSERT_EQ(uploads.size(), 1u) << "the restore of the unknown coupon 404s, so it is uploaded";
  EXPECT_EQ(nlohmann::json::parse(uploads[0].Body)["posUid"], unknown.coupon_id);
  EXPECT_EQ(SyncState(unknown), "synced|srv-" + unknown.coupon_id + "|");
  EXPECT_EQ(SyncState(rejected), "sync_error||");

  // A rate limit ends the run: the rows after it are untouched.
  office_.ClearFaults();
  office_.ClearRequests();
  office_.SetFault("POST", StatusPath(known, "restore"), TRouteFault::Answer(429, "30"));
  EXPECT_EQ(PushRestored({known, unknown}, "order-9"), 0);
  EXPECT_EQ(office_.Requests().size(), 1u);
}

// Fixes the order of a run's steps and their independence. A coupon's body names its type in
// definitionPosUid, and with this order the types are sent first.
TEST_F(CouponSyncTest, SyncNowPushesTypesThenPullsThenPushesCouponsAndLogsEachStepsFailure) {
  TCouponDefinition d = Definition("Local", dkAmount);
  TCouponRepository().SaveDefinition(d);
  TIssuedCoupon c = Pending("ORDR2345", csIssued, 1);
  office_.PutCouponDefinition("store-1", R"({"posUid":"def-remote","name":"Remote"})");
  Sync();
  std::vector<std::string> calls;
  for (const auto& r : office_.Requests()) calls.push_back(r.Method + " " + r.Path);
  EXPECT_EQ(calls, (std::vector<std::string>{"POST /coupons/definitions", "GET /coupons/definitions",
                                             "POST /coupons/issued"}));
  EXPECT_EQ(DefinitionRow("def-remote").substr(0, 7), "Remote|");
  EXPECT_EQ(SyncState(c).substr(0, 7), "synced|");

  // A failing step is logged and the next still runs.
  TCouponRepository().SaveDefinition(d);
  Pending("ORDR3456", csIssued, 2);
  // From here on an UPDATE of a type's row aborts, so the type push fails when it tries to mark
  // the row. The trigger has to come after SaveDefinition, which must still be able to write.
  ExecSql("CREATE TRIGGER refuse_definitions BEFORE UPDATE ON coupon_definitions "
          "BEGIN SELECT RAISE(ABORT, 'definitions refused'); END");
  office_.SetFault("GET", "/coupons/definitions", TRouteFault::NotJson());
  office_.ClearRequests();
  EXPECT_NO_THROW(Sync());
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService.SyncNow def push: "), std::string::npos);
  EXPECT_NE(log.find("CouponSyncService.SyncNow pull: "), std::string::npos);
  EXPECT_EQ(office_.RequestsTo("POST", "/coupons/issued").size(), 1u) << "the coupon push still ran";
}

// The sale, the void and the main window's timer only ask for a run: the call
// returns at once, the worker waits for the back office, and the UI thread
// only serves the run's database steps. A request made meanwhile is served by
// the same run.
TEST_F(CouponSyncTest, ARequestReturnsAtOnceAndTheWorkerWaitsForTheBackOffice) {
  TIssuedCoupon redeemed = Pending("HOLD2345", csRedeemed, 1);
  office_.PutCouponDefinition("store-1", R"({"posUid":"def-later","name":"Later"})");
  // The upsert is received but gets no answer, which holds the worker in the middle of its run for
  // as long as the test needs.
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Silent());
  TCouponSyncService::PushIssuedCoupons(20);
  EXPECT_TRUE(TCouponSyncService::IsRunning());
  // Serves the UI thread while waiting. The run's database steps are handed to that thread, so a
  // plain wait here would keep the worker from ever reaching the upsert.
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 20000));
  int done = 0;
  TCouponSyncService::SyncNow([&] { ++done; });
  EXPECT_EQ(SyncState(redeemed), "pending_sync||") << "nothing is marked before the answer";
  EXPECT_EQ(done, 0);

  // Faults go before the release, otherwise later upserts would be held as well.
  office_.ClearFaults();
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([] { return !TCouponSyncService::IsRunning(); }, 20000));
  // Runs what is still queued for the UI thread once the worker has finished, so that the callback
  // has been called before done is read.
  ui_.RunPending();
  EXPECT_EQ(done, 1) << "the waiting request was served by the same run";
  EXPECT_EQ(SyncState(redeemed), "synced|srv-" + redeemed.coupon_id + "|");
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(redeemed, "redeem")).size(), 1u);
  // Shows that the run did the full sync asked for by the second request: the first one asked for
  // coupons only, and this row can only come from a pull.
  EXPECT_EQ(DefinitionRow("def-later").substr(0, 6), "Later|");
}

// A call that gets no answer ends the run at once; later requests wait out
// the back-off without a call, and the first run after it sends everything
// that stayed pending.
TEST_F(CouponSyncTest, NoAnswerEndsTheRunAndBacksOffAndNothingPendingIsLost) {
  // The back-off is measured on the app clock, so a fake one lets the test pass over it without
  // waiting.
  TFakeClock clock;
  SetAppClockSource(&clock);
  // Puts back the global clock and time-out even when an ASSERT leaves the test early. It is
  // declared after clock and so destroyed before it, which keeps the global pointer from outliving
  // the clock it points to.
  struct TRestore {
    ~TRestore() {
      SetAppClockSource(nullptr);
      TServerHttpClient::SetIoTimeoutCapForTests(0);
    }
  } restore;
  // Shortens the wait for the silent double, which would otherwise last for the client's normal
  // time-out.
  TServerHttpClient::SetIoTimeoutCapForTests(200);
  const TIssuedCoupon a = Pending("LATE2345", csIssued, 1);
  const TIssuedCoupon b = Pending("LATF2345", csRedeemed, 2);
  const TIssuedCoupon c = Pending("LATG2345", csIssued, 3);
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Silent());
  TCouponSyncService::PushIssuedCoupons(20);
  ASSERT_TRUE(ui_.ServeUntil([] { return !TCouponSyncService::IsRunning(); }, 20000));
  EXPECT_EQ(office_.RequestsTo("POST", "/coupons/issued").size(), 1u) << "the other rows were not tried";
  EXPECT_TRUE(TCouponSyncService::IsBackingOff());
  EXPECT_NE(ReadLog().find("CouponSyncService: back office unreachable, next run in 30 s"), std::string::npos);

  office_.ClearFaults();
  office_.ReleaseHeld();
  // The double would answer again by now. That the request count stays at 1 is therefore due to
  // the back-off and not to another failure.
  TCouponSyncService::PushIssuedCoupons(20);
  TCouponSyncService::SyncNow();
  EXPECT_FALSE(TCouponSyncService::IsRunning()) << "no run while backing off";
  EXPECT_EQ(office_.RequestsTo("POST", "/coupons/issued").size(), 1u);
  for (const TIssuedCoupon& row : {a, b, c}) EXPECT_EQ(SyncState(row), "pending_sync||");

  // Moves the clock by exactly the first back-off. The end point itself already counts as over, so
  // the next request starts a run.
  clock.AdvanceMs(TCouponSyncService::kFirstBackoffMs);
  EXPECT_FALSE(TCouponSyncService::IsBackingOff());
  TCouponSyncService::PushIssuedCoupons(20);
  ASSERT_TRUE(ui_.ServeUntil([] { return !TCouponSyncService::IsRunning(); }, 20000));
  for (const TIssuedCoupon& row : {a, b, c}) EXPECT_EQ(SyncState(row).substr(0, 7), "synced|") << row.coupon_code;
  EXPECT_EQ(office_.RequestsTo("POST", StatusPath(b, "redeem")).size(), 1u);
}

// What no coupon type can hold is refused, never clamped or defaulted: the
// whole answer is dropped with its reason logged, the good types beside it
// included, and the database is as it was.
TEST_F(CouponSyncTest, AnAnswerWithATypeNoStoreCouldHoldIsRefusedWhole) {
  const std::string good = R"({"posUid":"def-good","name":"Good","discountAmountMinor":500})";
  struct TCase {
    std::string Type;
    const char* Reason;
  };
  // Each entry breaks one member. 4294967297 is 2^32 + 1 and would become a plausible 1 if cut to
  // 32 bits, and 5000.9 would become 5000. The text "14" is refused as well, although
  // JsonInt64OrDefault accepts numbers in text, so the pull is stricter than that helper.
  const TCase cases[] = {
      {R"({"posUid":"def-x","discountPercent":150,"discountKind":"percent"})", "\"discountPercent\""},
      {R"({"posUid":"def-x","validDays":0})", "\"validDays\""},
      {R"({"posUid":"def-x","validDays":4294967297})", "\"validDays\""},
      {R"({"posUid":"def-x","validDays":"14"})", "\"validDays\""},
      {R"({"posUid":"def-x","discountAmountMinor":-5000})", "\"discountAmountMinor\""},
      {R"({"posUid":"def-x","discountAmountMinor":5000.9})", "\"discountAmountMinor\""},
      {R"({"posUid":"def-x","minOrderAmountMinor":1e300})", "\"minOrderAmountMinor\""},
      {R"({"posUid":"def-x","maxDiscountAmountMinor":"lots"})", "\"maxDiscountAmountMinor\""},
      {R"({"posUid":"def-x","currencyMinorUnit":9})", "\"currencyMinorUnit\""},
      {R"({"posUid":"def-x","currencyCode":"KRWX"})", "\"currencyCode\""},
      {R"({"posUid":"def-x","discountKind":"free"})", "\"discountKind\""},
      {R"({"posUid":"def-x","isActive":"yes"})", "\"isActive\""},
      {R"({"posUid":"def-x","name":)" + LongJsonText(1024 * 1024) + "}", "\"name\""},
      {R"({"posUid":"def-x","name":)" + LongJsonText(81) + "}", "\"name\""},
      {R"({"posUid":"def-x","name":{"text":"Ten off"}})", "\"name\""},
      {R"({"posUid":"def\"x\u0001"})", "\"posUid\""},
      {R"({"posUid":7})", "\"posUid\""},
      {R"({"posUid":"def-x","id":["srv-1"]})", "\"id\""},
      {R"({"posUid":"def-x","updatedAt":"yesterday"})", "\"updatedAt\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type.substr(0, 80));
    // The good type stands first, so the bad one has index 1 counted from zero, which is the "type
    // 1" in the log. It also shows that a type already read is not stored when a later one is
    // refused.
    const std::string body = R"({"data":[)" + good + "," + c.Type + "]}";
    office_.SetFault("GET", "/coupons/definitions", TRouteFault::Raw(body));
    EXPECT_EQ(PullTypes(), 0);
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions"), "0");
    const std::string log = ReadLog();
    // The log still holds the cases before, so the last refusal is looked up and the reason
    // searched from there. Searching from the start could find the same member name from an
    // earlier case.
    const size_t refused = log.rfind("CouponSyncService: pull refused, type 1");
    ASSERT_NE(refused, std::string::npos);
    EXPECT_NE(log.find(c.Reason, refused), std::string::npos) << log.substr(refused, 200);
  }
  // An answer larger than any store's types is not even read.
  office_.SetFault("GET", "/coupons/definitions",
                   TRouteFault::Raw(R"({"data":[{"posUid":"def-x","name":)" + LongJsonText(10 * 1024 * 1024) + "}]}"));
  EXPECT_EQ(PullTypes(), 0);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions"), "0");
  // The logged status is 200: the call fails on the size of the answer alone, and the pull treats
  // that like a refused status.
  EXPECT_NE(ReadLog().find("CouponSyncService: pull definitions failed http=200"), std::string::npos);
  // The same answer without the bad type is stored.
  office_.SetFault("GET", "/coupons/definitions", TRouteFault::Raw(R"({"data":[)" + good + "]}"));
  EXPECT_EQ(PullTypes(), 1);
  EXPECT_EQ(DefinitionRow("def-good").substr(0, 16), "Good|amount|500|");
}

// Nesting far beyond any limit, inside the size limit, in every answer the
// coupon sync reads: the answer is an error of its own and nothing is dumped
// back, so the program stays alive and the rows are as they were.
TEST_F(CouponSyncTest, DeeplyNestedAnswersAreRefusedAndTheRowsStayAsTheyWere) {
  const std::string deep = NestedArrays(kHostileDepth);
  // Inside the size limit of an answer to one pushed coupon.
  const std::string deepSmall = NestedArrays(20000);
  TCouponDefinition local = Definition("Local", dkAmount);
  TCouponRepository().SaveDefinition(local);
  TIssuedCoupon c = Pending("DEEP2345", csRedeemed, 1);
  const std::string before = SyncState(c);
  // The nesting is put into members the sync reads: the id of a pushed type, the name of a pulled
  // one, and the skipped flag of an upsert.
  office_.SetFault("POST", "/coupons/definitions", TRouteFault::Raw(R"({"data":{"id":)" + deepSmall + "}}"));
  office_.SetFault("GET", "/coupons/definitions",
                   TRouteFault::Raw(R"({"data":[{"posUid":"def-deep","name":)" + deep + "}]}"));
  office_.SetFault("POST", "/coupons/issued", TRouteFault::Raw(R"({"skipped":)" + deepSmall + "}"));
  // The pushes turn the unreadable answer into a logged failure of the row and return 0, while the
  // pull throws, as it does for an answer that is not JSON.
  EXPECT_EQ(PushTypes(50), 0);
  EXPECT_THROW(PullTypes(), std::exception) << "an answer too deep to read is no answer";
  EXPECT_EQ(PushIssued(20), 0);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM coupon_definitions WHERE definition_id = 'def-deep'"), "0");
  EXPECT_EQ(QueryText("SELECT sync_status FROM coupon_definitions"), "pending_sync");
  EXPECT_EQ(SyncState(c), before);
  EXPECT_TRUE(office_.RequestsTo("POST", StatusPath(c, "redeem")).empty()) << "an unreadable upsert answer ends the row";
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CouponSyncService: answer refused id=" + local.definition_id), std::string::npos);
  EXPECT_NE(log.find("CouponSyncService: answer refused id=" + c.coupon_id), std::string::npos);

  // An error answer as deep: its text is the generic one, the row stays pending.
  office_.ClearFaults();
  // The wildcard covers the redeem route of whichever coupon is sent. With the other faults
  // cleared the upsert succeeds, so it is the error answer to the redeem that gets read.
  office_.SetFault("POST", "*/redeem", TRouteFault::Raw(R"({"message":)" + deepSmall + "}", 500));
  EXPECT_EQ(PushIssued(20), 0);
  EXPECT_EQ(SyncState(c), before);
  EXPECT_NE(ReadLog().find("CouponSyncService: redeem failed id=" + c.coupon_id), std::string::npos);
}

// The default of -1 appears nowhere in the object, so it shows clearly when a value was not taken.
TEST(CouponSyncHelpers, JsonInt64OrDefaultReadsOnlyWholeNumbers) {
  const auto object = nlohmann::json::parse(
      R"({"int":42,"neg":-7,"big":9223372036854775807,"over":9223372036854775808,"float":12.0,"frac":12.5,)"
      R"("huge":1e30,"text":" 77 ","word":"seven","flag":true,"nil":null,"list":[1],"obj":{"a":1}})");
  // "over" is one more than INT64_MAX and gives the default instead of wrapping. 12.0 is whole and
  // gives 12, 12.5 is not rounded. Text is read with the blanks around it ignored, so " 77 " gives
  // 77, and true does not count as 1.
  const std::pair<const char*, int64_t> cases[] = {
      {"int", 42},   {"neg", -7},   {"big", INT64_MAX}, {"over", -1}, {"float", 12}, {"frac", -1}, {"huge", -1},
      {"text", 77},  {"word", -1},  {"flag", -1},       {"nil", -1},  {"list", -1},  {"obj", -1},  {"missing", -1}};
  for (const auto& [key, expected] : cases)
    EXPECT_EQ(TCouponSyncService::JsonInt64OrDefault(object, key, -1), expected) << key;
  // An array has no members to look up, so the default comes back instead of an exception.
  EXPECT_EQ(TCouponSyncService::JsonInt64OrDefault(nlohmann::json::array(), "int", 5), 5);
}

TEST(CouponSyncHelpers, ResponseDataAndSkippedFlag) {
  nlohmann::json data;
  EXPECT_TRUE(TCouponSyncService::ParseResponseData(R"({"data":{"id":"x1"}})", data));
  EXPECT_EQ(data["id"], "x1");
  // Empty text, broken JSON, a list at the top, a "data" that is no object and a missing "data"
  // are all reported by false, without throwing.
  for (const char* body : {"", "not json", "[1]", R"({"data":[1]})", R"({"id":"x"})"})
    EXPECT_FALSE(TCouponSyncService::ParseResponseData(body, data)) << body;
  EXPECT_TRUE(TCouponSyncService::IsSkippedResponse(R"({"skipped":true})"));
  // Only a JSON true in an object counts. The text "true" does not, and unreadable input means not
  // skipped.
  for (const char* body : {"", "{", R"({"skipped":false})", R"({"skipped":"true"})", "[true]"})
    EXPECT_FALSE(TCouponSyncService::IsSkippedResponse(body)) << body;

  TIssuedCoupon c;
  c.coupon_id = "c1";
  c.source_order_id = "  order-1 ";
  c.discount_kind = dkPercent;
  auto j = TCouponSyncService::BuildIssuedCouponJson(c, "store-9");
  // The id is sent with its blanks, exactly as stored. Trimming serves only to decide whether
  // there is an id: three blanks leave the member out altogether.
  EXPECT_EQ(j["sourceOrderId"], "  order-1 ");
  EXPECT_EQ(j["discountKind"], "percent");
  c.source_order_id = "   ";
  EXPECT_FALSE(TCouponSyncService::BuildIssuedCouponJson(c, "store-9").contains("sourceOrderId"));
}

}  // namespace
}  // namespace varnel::test
