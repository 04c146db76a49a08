#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BackOfficeFixture.h"
#include "SalesOrderRows.h"
#include "backoffice/SalesSyncService.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

class SalesSyncTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    TSalesSyncService::ResetForTests();
    SignIn();
    TServerHttpClient::SetIoTimeoutCapForTests(800);
  }
  void TearDown() override {
    TSalesSyncService::ResetForTests();
    SetAppLang(TAppLang::Korean);
    BackOfficeTest::TearDown();
  }

  // One run to its end; false when Start started none.
  bool Run(int maxCount = 20) {
    bool done = false;
    TSalesSyncService::Start([&done] { done = true; }, maxCount);
    if (!TSalesSyncService::IsRunning()) return false;
    EXPECT_TRUE(ui_.ServeUntil([&] { return done; }, 30000)) << "the run did not end";
    return done;
  }
  // Runs until nothing is due any more (a few runs at most).
  void RunUntilQuiet() {
    for (int i = 0; i < 6 && Run(); ++i) {
    }
  }
  static std::string Status(const std::string& id) {
    return Text("SELECT sync_status FROM orders WHERE order_id = :id", {{"id", id}});
  }
  std::map<std::string, TPosSaleState> Sales() const { return office_.Store(kStoreId)->Sales; }
  size_t Uploads() const { return office_.RequestsTo("POST", "/posSales").size(); }
  double SecondsUntilCooldownEnds() const { return (TSalesSyncService::CooldownUntil() - NowLocal()) * 86400.0; }
  static void ClearOrders() {
    Exec("DELETE FROM order_payments");
    Exec("DELETE FROM order_items");
    Exec("DELETE FROM orders");
  }
};

// Every fault of the upload route, one at a time, then the faults clear.
struct TFaultCase {
  const char* Name;
  TRouteFault Fault;
  int SchemaVersion;          // what the double acknowledges while the fault lasts
  int SyncedInFaultyRun;      // of the three orders
  const char* FirstStatus;    // ord-1 after the faulty run
  const char* LogLine;
  double CooldownMin, CooldownMax;  // seconds; 0: no cool-down
  int64_t DeferredMs;         // ord-1 held back this long; 0: not held back
  int FirstStores;            // how often the double stored ord-1 in the end
  const char* FinalFirstStatus;
  const char* Incident;       // an incident of the bus after the faulty run, or nullptr
};

TEST_F(SalesSyncTest, EachFaultOfTheServerEndsWithEverySaleStoredOncePerCart) {
  const TFaultCase cases[] = {
      {"500", TRouteFault::Answer(500).Limit(1), 2, 0, "local_only",
       "server unavailable (HTTP 500), aborting batch", 0, 0, 0, 1, "synced", nullptr},
      {"io time-out", TRouteFault::Delay(2500).Limit(1), 2, 0, "local_only",
       "server unavailable (HTTP 0), aborting batch", 0, 0, 0, 2, "synced", nullptr},
      {"dropped after storing", TRouteFault::DropAfterStore().Limit(1), 2, 0, "local_only",
       "server unavailable (HTTP 201), aborting batch", 0, 0, 0, 2, "synced", nullptr},
      {"429 retry-after 5", TRouteFault::Answer(429, "5").Limit(1), 2, 0, "local_only",
       "rate limited (429), aborting batch, cooldown set", 5, 10, 0, 1, "synced", nullptr},
      {"429 retry-after 1000", TRouteFault::Answer(429, "1000").Limit(1), 2, 0, "local_only",
       "rate limited (429), aborting batch, cooldown set", 600, 900, 0, 1, "synced", nullptr},
      {"2xx without id", TRouteFault::Answer(201, "", R"({"data":{}})").Limit(1), 2, 0, "local_only",
       "server unavailable (HTTP 201), aborting batch", 0, 0, 0, 1, "synced", nullptr},
      {"schema 1", TRouteFault(), 1, 0, "local_only",
       "server did not acknowledge schema v2; keep pending and abort batch", 600, 900, 0, 2, "synced", nullptr},
      {"409", TRouteFault::Answer(409, "", R"({"errorMessage":"duplicate sale"})").Limit(1), 2, 2, "sync_error",
       "quarantined order ord-1 (HTTP 409): duplicate sale", 0, 0, 0, 0, "sync_error", "sales_upload_fail"},
      {"413", TRouteFault::Answer(413, "", R"({"errorMessage":"too large"})").Limit(1), 2, 2, "local_only",
       "upload failed for ord-1 (HTTP 413), deferred: 서버 응답 형식이 올바르지 않습니다.", 0, 0, 10 * 60000, 1, "synced", nullptr},
      {"401", TRouteFault::Answer(401).Limit(1), 2, 0, "local_only",
       "token expired, aborting remaining uploads", 0, 0, 0, 1, "synced", nullptr},
  };
  int round = 0;
  for (const TFaultCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ++round;
    ClearOrders();
    TSalesSyncService::ResetForTests();
    DiagIncidentBus::ResetForTests();
    const std::string store = "store-r" + std::to_string(round);
    office_.AddStore(store, kToken + std::string("-") + std::to_string(round));
    TServerSessionService::SaveSession(kToken + std::string("-") + std::to_string(round), store, "Cafe", "0001");
    InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
    InsertPaidOrder("ord-2", "2025-03-07T10:00:02");
    InsertPaidOrder("ord-3", "2025-03-07T10:00:03");
    office_.ClearFaults();
    office_.SetFault("POST", "/posSales", c.Fault);
    office_.SetPosSaleSchemaVersion(c.SchemaVersion);
    const int logBefore = CountLog(c.LogLine);

    ASSERT_TRUE(Run());
    EXPECT_EQ(CountLog(c.LogLine), logBefore + 1) << c.LogLine;
    EXPECT_EQ(Status("ord-1"), c.FirstStatus);
    const int synced = static_cast<int>(Count("SELECT COUNT(*) FROM orders WHERE sync_status = 'synced'"));
    EXPECT_EQ(synced, c.SyncedInFaultyRun);
    if (c.Incident) {
      bool found = false;
      for (const auto& i : DiagIncidentBus::PendingIncidents()) found |= i.ErrorCode == c.Incident;
      EXPECT_TRUE(found) << c.Incident;
    }
    office_.ClearFaults();
    office_.SetPosSaleSchemaVersion(2);
    if (c.CooldownMax > 0) {
      const double left = SecondsUntilCooldownEnds();
      EXPECT_GE(left, c.CooldownMin - 0.01);
      EXPECT_LE(left, c.CooldownMax + 0.01);
      clock_.AdvanceMs(static_cast<int64_t>(c.CooldownMin * 1000) - 100);
      EXPECT_FALSE(Run()) << "refused during the cool-down";
      EXPECT_GE(CountLog("SalesSyncService: skip, rate-limit cooldown active"), 1);
      clock_.AdvanceMs(static_cast<int64_t>((c.CooldownMax - c.CooldownMin) * 1000) + 200);
    }
    if (c.DeferredMs > 0) {
      clock_.AdvanceMs(c.DeferredMs - 1000);
      const size_t before = Uploads();
      EXPECT_TRUE(Run()) << "ord-1 is still due";
      EXPECT_EQ(Uploads(), before) << "but held back";
      clock_.AdvanceMs(2000);
    }
    RunUntilQuiet();
    ASSERT_TRUE(ui_.ServeUntil([&] { return office_.InFlight() == 0; }, 10000));
    EXPECT_EQ(Status("ord-1"), c.FinalFirstStatus);
    EXPECT_EQ(Status("ord-2"), "synced");
    EXPECT_EQ(Status("ord-3"), "synced");
    const auto sales = office_.Store(store)->Sales;
    EXPECT_EQ(sales.size(), c.FirstStores > 0 ? 3u : 2u) << "one sale per cartCode";
    for (const auto& [cart, sale] : sales) {
      EXPECT_EQ(sale.Stores, cart == "ord-1" ? c.FirstStores : 1) << cart;
      EXPECT_EQ(sale.LocalRevision, 1) << cart;
      EXPECT_EQ(Text("SELECT server_id FROM orders WHERE order_id = :id", {{"id", cart}}), sale.ServerId) << cart;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_items WHERE sync_status = 'synced'"),
              Count("SELECT COUNT(*) FROM orders WHERE sync_status = 'synced'"))
        << "the lines go with their order";
  }
}

TEST_F(SalesSyncTest, ServerErrorsOnThreeRunsDeferTheOrderForTenThirtyOneHundredTwentyThenThreeHundredSixty) {
  clock_.SetLocal(2025, 3, 7, 0, 10, 0);  // the 14 hours of waiting stay within one day's log
  InsertPaidOrder("ord-1", "2025-03-07T00:00:01");
  office_.SetFault("POST", "/posSales", TRouteFault::Answer(503));
  int deferrals = 0;
  for (int minutes : {10, 30, 120, 360, 360}) {
    SCOPED_TRACE(minutes);
    for (int run = 1; run <= 3; ++run) {
      const size_t before = Uploads();
      ASSERT_TRUE(Run());
      EXPECT_EQ(Uploads(), before + 1);
    }
    ++deferrals;
    EXPECT_EQ(CountLog("ord-1 got 5xx on repeated sweeps; deferred so later sales can upload"), deferrals);
    int level = 0, sweeps = 0;
    int64_t revision = 0;
    TDateTime retryAt = 0;
    ASSERT_TRUE(TSalesUploadDeferral::Peek("ord-1", level, sweeps, revision, retryAt));
    EXPECT_EQ(level, deferrals);
    EXPECT_EQ(sweeps, 0);
    EXPECT_NEAR((retryAt - NowLocal()) * 1440.0, minutes, 0.01);
    // While held back a run starts, uploads nothing and still ends with the handler.
    const size_t before = Uploads();
    ASSERT_TRUE(Run());
    EXPECT_EQ(Uploads(), before);
    clock_.AdvanceMs(int64_t{minutes} * 60000 + 1000);
  }
  EXPECT_GE(CountLog("TSalesSyncThread.Execute: Thread finished. Synced=0/0"), 5);
  bool httpIncident = false;
  for (const auto& i : DiagIncidentBus::PendingIncidents()) httpIncident |= i.ErrorCode == "sales_upload_http";
  EXPECT_TRUE(httpIncident) << "three failed runs in a row reach the incident bus";
  EXPECT_EQ(Status("ord-1"), "local_only");
}

TEST_F(SalesSyncTest, AnAnswerWithoutTheServerIdNoLongerBlocksTheSalesBehindIt) {
  InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
  InsertPaidOrder("ord-2", "2025-03-07T10:00:02");
  office_.SetFault("POST", "/posSales", TRouteFault::Answer(201, "", R"({"data":{"id":null}})").Limit(3));
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(Run());
  EXPECT_EQ(CountLog("ord-1 got answers without a server id on repeated sweeps; deferred so later sales can upload"),
            1);
  EXPECT_EQ(Status("ord-2"), "local_only") << "every run stopped at ord-1 so far";
  ASSERT_TRUE(Run());
  EXPECT_EQ(Status("ord-2"), "synced") << "ord-1 is held back now";
  EXPECT_EQ(Status("ord-1"), "local_only");
  clock_.AdvanceMs(10 * 60000 + 1000);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Status("ord-1"), "synced");
}

TEST_F(SalesSyncTest, AnEditDuringTheUploadKeepsTheOrderPendingForItsNextRevision) {
  InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
  office_.SetFault("POST", "/posSales", TRouteFault::Silent().Limit(1));
  bool done = false;
  TSalesSyncService::Start([&done] { done = true; }, 20);
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  Exec("UPDATE orders SET local_revision = local_revision + 1, total_amount = 5000 WHERE order_id = 'ord-1'");
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }, 20000));
  EXPECT_EQ(Status("ord-1"), "local_only");
  EXPECT_EQ(CountLog("TSalesSyncThread.Execute: local revision changed during upload; keep pending ord-1"), 1);
  EXPECT_EQ(Sales().at("ord-1").LocalRevision, 1);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Status("ord-1"), "synced");
  EXPECT_EQ(Sales().at("ord-1").LocalRevision, 2) << "the edited order went up again";
  EXPECT_EQ(Sales().at("ord-1").Stores, 2);
  EXPECT_EQ(Sales().size(), 1u);
}

TEST_F(SalesSyncTest, ARunTakesTheTwentyOldestOfTwentyFiveDueOrders) {
  for (int i = 25; i >= 1; --i) {
    char at[32];
    std::snprintf(at, sizeof at, "2025-03-07T10:%02d:00", i);
    char id[16];
    std::snprintf(id, sizeof id, "ord-%02d", i);
    InsertPaidOrder(id, at);
  }
  // Never uploaded: restored, imported, unpaid.
  InsertPaidOrder("ord-restored", "2025-03-07T09:00:00");
  InsertPaidOrder("ord-legacy", "2025-03-07T09:00:01");
  InsertPaidOrder("ord-open", "2025-03-07T09:00:02");
  Exec("UPDATE orders SET is_restored = 1 WHERE order_id = 'ord-restored'");
  Exec("UPDATE orders SET legacy_cart_code = 'L-1' WHERE order_id = 'ord-legacy'");
  Exec("UPDATE orders SET payment_status = 'pending', order_status = 'OPEN' WHERE order_id = 'ord-open'");

  ASSERT_TRUE(Run(20));
  EXPECT_EQ(Column("SELECT order_id FROM orders WHERE sync_status = 'local_only' AND order_id LIKE 'ord-__' "
                   "ORDER BY order_id"),
            "ord-21;ord-22;ord-23;ord-24;ord-25");
  EXPECT_EQ(CountLog("TSalesSyncThread.Execute: Thread started. 20 order(s) pending"), 1);
  EXPECT_EQ(CountLog("TSalesSyncThread.Execute: Thread finished. Synced=20/20"), 1);
  ASSERT_TRUE(Run(20));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE sync_status = 'synced'"), 25);
  EXPECT_FALSE(Run(20)) << "nothing is due";
  EXPECT_EQ(Sales().size(), 25u);
  EXPECT_EQ(Sales().count("ord-restored") + Sales().count("ord-legacy") + Sales().count("ord-open"), 0u);
  // Each request carried the signed-in store and the exact token.
  for (const auto& r : office_.RequestsTo("POST", "/posSales")) {
    EXPECT_EQ(r.Header("Authorization"), kToken);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
  }
}

TEST_F(SalesSyncTest, ShutdownDuringPreparationAbandonsTheRunAfterItsWait) {
  InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
  bool done = false;
  TSalesSyncService::Start([&done] { done = true; }, 20);
  ASSERT_TRUE(TSalesSyncService::IsRunning());
  // The worker now waits for the UI thread to build the payloads; nobody serves it.
  ASSERT_TRUE(WaitUntil([&] { return ui_.PendingCount() > 0; }));
  ASSERT_EQ(ui_.PendingCount(), 1u);
  TSalesSyncService::Shutdown();
  EXPECT_FALSE(TSalesSyncService::IsRunning());
  // Its own bound ended the wait, the step still unserved.
  EXPECT_EQ(CountLog("SalesSyncService: shutdown wait timed out, abandoning thread"), 1);
  EXPECT_EQ(ui_.PendingCount(), 1u);
  // The step it waited for does nothing once served; the run ends without uploading.
  ui_.RunPending();
  ASSERT_TRUE(ui_.ServeUntil([&] { return CountLog("Thread finished. Synced=0/0") == 1; }));
  ui_.RunPending();
  EXPECT_FALSE(done) << "no completion handler after shutdown";
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_EQ(Status("ord-1"), "local_only");
}

TEST_F(SalesSyncTest, StartSkipsWithItsReasonAndOnlyAStartedRunCallsTheHandler) {
  bool done = false;
  TSalesSyncService::Start([&done] { done = true; }, 20);  // nothing due
  EXPECT_FALSE(TSalesSyncService::IsRunning());
  InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
  TSalesSyncService::Start([&done] { done = true; }, 20);
  ASSERT_TRUE(TSalesSyncService::IsRunning());
  TSalesSyncService::Start([] {}, 20);
  EXPECT_EQ(CountLog("SalesSyncService: skip, sync already running"), 1);
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }));
  TServerSessionService::ClearSession();
  Exec("UPDATE orders SET sync_status = 'local_only'");
  EXPECT_FALSE(Run());
  EXPECT_EQ(CountLog("SalesSyncService: skip, not logged in to server"), 1);
  EXPECT_EQ(Uploads(), 1u);
}

TEST_F(SalesSyncTest, TheStatusLineCountsPendingOrdersAndTheLastUpload) {
  InsertPaidOrder("ord-1", "2025-03-07T10:00:01");
  InsertPaidOrder("ord-2", "2025-03-07T10:00:02");
  InsertPaidOrder("ord-3", "2025-03-07T10:00:03");
  InsertPaidOrder("ord-4", "2025-03-07T10:00:04");
  InsertPaidOrder("ord-5", "2025-03-07T10:00:05");
  Exec("UPDATE orders SET sync_status = 'synced', last_synced_at = '2025-03-07T14:05:09' WHERE order_id = 'ord-4'");
  Exec("UPDATE orders SET sync_status = 'synced', last_synced_at = '2025-03-06T09:00:00' WHERE order_id = 'ord-5'");
  InsertPaidOrder("ord-err", "2025-03-07T10:00:06");
  Exec("UPDATE orders SET sync_status = 'sync_error' WHERE order_id = 'ord-err'");
  InsertPaidOrder("ord-restored", "2025-03-07T10:00:07");
  Exec("UPDATE orders SET is_restored = 1, sync_status = 'synced', last_synced_at = '2025-03-09T00:00:00' WHERE "
       "order_id = 'ord-restored'");
  const TSalesSyncSummary summary = TSalesSyncService::GetSyncSummary();
  EXPECT_TRUE(summary.LoggedIn);
  EXPECT_EQ(summary.PendingCount, 3);
  EXPECT_EQ(summary.LastSyncedAt, "2025-03-07T14:05:09");
  // The refused sale is not pending, and not uploaded either: it is counted apart.
  EXPECT_EQ(summary.RefusedCount, 1);

  struct TCase {
    TSalesSyncSummary Summary;
    TAppLang Lang;
    const char* Text;
  } cases[] = {
      {{true, 3, "2025-03-07T14:05:09"}, TAppLang::English, "Not uploaded: 3 · last upload 03/07 14:05"},
      {{true, 3, "2025-03-07T14:05:09"}, TAppLang::Korean, "서버 미전송 3건 · 마지막 전송 03/07 14:05"},
      {{true, 0, ""}, TAppLang::English, "Uploaded to server · no upload yet"},
      {{true, 0, ""}, TAppLang::Korean, "서버 전송 완료 · 전송 기록 없음"},
      {{true, 0, "2025-12-31T23:59:00"}, TAppLang::English, "Uploaded to server · last upload 12/31 23:59"},
      {{false, 7, "2025-03-07T14:05:09"}, TAppLang::English, ""},
      // Never "uploaded" while a refused sale is missing on the server.
      {{true, 0, "2025-03-07T14:05:09", 1}, TAppLang::English,
       "1 sales refused by the server · last upload 03/07 14:05"},
      {{true, 0, "", 2}, TAppLang::Korean, "서버가 거부한 매출 2건 · 전송 기록 없음"},
      {{true, 3, "2025-03-07T14:05:09", 1}, TAppLang::English,
       "1 sales refused by the server · Not uploaded: 3 · last upload 03/07 14:05"},
      {{false, 0, "", 4}, TAppLang::English, ""},
  };
  for (const TCase& c : cases) {
    SetAppLang(c.Lang);
    EXPECT_EQ(TSalesSyncService::FormatSyncStatus(c.Summary), c.Text);
  }
  TServerSessionService::ClearSession();
  EXPECT_FALSE(TSalesSyncService::GetSyncSummary().LoggedIn);
  EXPECT_EQ(TSalesSyncService::GetSyncSummary().PendingCount, 0);
}

// A sale answered 400, 409 or 422 is set aside for good: the status line
// counts it apart from the pending ones and the list names it with the
// server's words, made printable and bounded (the program's sentence for a
// 422 whose body is no JSON), while the next sale goes up.
TEST_F(SalesSyncTest, ASaleRefusedForGoodIsCountedApartAndListedWithTheServersReason) {
  SetAppLang(TAppLang::English);
  // Escapes of JSON: the server's words hold a control character, a line break and a bidirectional override.
  const std::string hostile = R"(bad\u001b[31m line\r\nnext \u202e)" + std::string(3000, 'x');
  struct TCase {
    int Status;
    std::string Body;
    std::string Reason;  // as kept and listed
  } cases[] = {
      {400, R"({"errorMessage":"missing payments"})", "missing payments"},
      {409, R"({"message":"duplicate cartCode"})", "duplicate cartCode"},
      {400, R"({"errorMessage":")" + hostile + R"("})",
       "bad[31m line  next " + std::string(kMaxRecordTextChars - 19, 'x')},
      {409, R"({})", "업로드 실패 (HTTP 409)"},
      // A 422 says why in its body too; one that is no JSON gets the program's own sentence.
      {422, R"({"errorMessage":"totalAmount does not match the items"})", "totalAmount does not match the items"},
      {422, "<html>unprocessable</html>", "서버 응답 형식이 올바르지 않습니다."},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Status);
    const std::string id = "refused-" + std::to_string(++n), next = "behind-" + std::to_string(n);
    InsertPaidOrder(id, "2025-03-07T10:00:0" + std::to_string(n));
    InsertPaidOrder(next, "2025-03-07T10:00:1" + std::to_string(n));
    office_.SetFault("POST", "/posSales", TRouteFault::Answer(c.Status, "", c.Body).Limit(1));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Status(id), "sync_error");
    EXPECT_EQ(Status(next), "synced") << "the sale behind it still goes up";
    const std::vector<TRefusedSale> refused = TSalesSyncService::ListRefusedSales(50);
    ASSERT_EQ(refused.size(), static_cast<size_t>(n));
    EXPECT_EQ(refused[0].OrderId, id) << "the latest refusal first";
    EXPECT_EQ(refused[0].HttpStatus, c.Status);
    EXPECT_EQ(refused[0].Reason, c.Reason);
    EXPECT_TRUE(IsPrintableText(refused[0].Reason, kMaxRecordTextChars));
    EXPECT_EQ(refused[0].TotalAmount, 4500);
    EXPECT_FALSE(refused[0].RefusedAt.empty());
  }
  EXPECT_EQ(TSalesSyncService::ListRefusedSales(2).size(), 2u);
  const TSalesSyncSummary summary = TSalesSyncService::GetSyncSummary();
  EXPECT_EQ(summary.PendingCount, 0);
  EXPECT_EQ(summary.RefusedCount, 6);
  const std::string line = TSalesSyncService::FormatSyncStatus(summary);
  EXPECT_EQ(line.rfind("6 sales refused by the server · last upload ", 0), 0u) << line;
  EXPECT_EQ(line.find("Uploaded"), std::string::npos) << line;
  // None of them is sent again.
  const size_t uploads = Uploads();
  EXPECT_FALSE(Run());
  EXPECT_EQ(Uploads(), uploads);
}

TEST(SalesUploadDeferral, WaitingTimesSweepsAndRevisions) {
  TSalesUploadDeferral::ClearAll();
  const std::pair<int, int> minutes[] = {{-1, 360}, {0, 10}, {1, 10}, {2, 30}, {3, 120}, {4, 360}, {9, 360}};
  for (const auto& [level, m] : minutes) EXPECT_EQ(TSalesUploadDeferral::DeferMinutes(level), m) << level;

  const TDateTime now = 45000.5;
  const double minute = 1.0 / 1440.0;
  // Three sweeps of one revision defer; an edit restarts the count but keeps the level.
  EXPECT_FALSE(TSalesUploadDeferral::RecordServerErrorSweep("Ord-A", now, 1));
  EXPECT_FALSE(TSalesUploadDeferral::RecordServerErrorSweep("ord-a", now, 1));
  EXPECT_TRUE(TSalesUploadDeferral::RecordServerErrorSweep("ORD-A", now, 1)) << "ids compare ignoring case";
  EXPECT_TRUE(TSalesUploadDeferral::IsDeferred("ord-a", now + 9 * minute, 1));
  EXPECT_FALSE(TSalesUploadDeferral::IsDeferred("ord-a", now + 10.01 * minute, 1));
  EXPECT_FALSE(TSalesUploadDeferral::IsDeferred("ord-a", now, 2)) << "an edited order is due at once";
  EXPECT_FALSE(TSalesUploadDeferral::RecordServerErrorSweep("ord-a", now, 2));
  int level = 0, sweeps = 0;
  int64_t revision = 0;
  TDateTime retryAt = 0;
  ASSERT_TRUE(TSalesUploadDeferral::Peek("ord-a", level, sweeps, revision, retryAt));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(revision, 2);
  EXPECT_FALSE(TSalesUploadDeferral::RecordServerErrorSweep("ord-a", now, 2));
  EXPECT_TRUE(TSalesUploadDeferral::RecordServerErrorSweep("ord-a", now, 2));
  ASSERT_TRUE(TSalesUploadDeferral::Peek("ord-a", level, sweeps, revision, retryAt));
  EXPECT_EQ(level, 2);
  EXPECT_NEAR((retryAt - now) / minute, 30, 1e-6);

  // A build failure recorded with an unknown revision holds any revision.
  TSalesUploadDeferral::RecordFailure("ord-b", now, -1);
  EXPECT_TRUE(TSalesUploadDeferral::IsDeferred("ord-b", now, 7));
  TSalesUploadDeferral::RecordFailure("   ", now, 1);
  EXPECT_FALSE(TSalesUploadDeferral::RecordServerErrorSweep("", now, 1));
  EXPECT_EQ(TSalesUploadDeferral::Count(), 2);
  TSalesUploadDeferral::Clear("ORD-B");
  EXPECT_EQ(TSalesUploadDeferral::Count(), 1);
  TSalesUploadDeferral::ClearAll();
  EXPECT_EQ(TSalesUploadDeferral::Count(), 0);
}

TEST(SalesSyncCooldown, RetryAfterSecondsWithTheirRandomShare) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  struct TCase {
    int Seconds;
    double Share;
    int Expected;
  } cases[] = {{0, 0, 30}, {0, 1, 60}, {-3, 0.5, 45}, {5, 0, 5}, {5, 1, 10}, {1000, 0, 600}, {1000, 1, 900},
               {700, 0.4, 840}, {600, 1, 900}};
  for (const TCase& c : cases) {
    TSalesSyncService::SetCooldownJitterForTests(c.Share);
    const double seconds = (TSalesSyncService::ComputeCooldownUntil(c.Seconds) - NowLocal()) * 86400.0;
    EXPECT_NEAR(seconds, c.Expected, 0.01) << c.Seconds << " " << c.Share;
  }
  TSalesSyncService::SetCooldownJitterForTests(-1);
  for (int i = 0; i < 50; ++i) {
    const double seconds = (TSalesSyncService::ComputeCooldownUntil(5) - NowLocal()) * 86400.0;
    EXPECT_GE(seconds, 5 - 0.01);
    EXPECT_LE(seconds, 10 + 0.01);
  }
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
