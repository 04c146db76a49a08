// Incidents are stored as they are reported and reach the back office from
// the upload thread: across a restart, once; each answer leaves its mark; the
// store's switch, its sign-in and an opt-out decide what is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "support/BackOfficeDouble.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

// The same value is registered with the scripted office and saved in the session, and the upload
// must send it as the bare Authorization header, with no scheme word in front.
constexpr const char* kToken = "tok-incident-1";
constexpr const char* kPath = "/api/pos/diag-incidents";

using S = TDiagIncidentUploadService;

// Runs the real incident bus, upload service and database against a scripted back office. Reports
// become rows, a drain turns rows into requests that office_ records, and the answers come back as
// a status on each row.
class DiagIncidentUploadTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    FailoverResetForTests();
    Reset();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kToken);
    TServerSessionService::SaveSession(kToken, "store-1", "Server Cafe", "0001");
    InstallServerDiagLogUploadApi();
  }
  // The service and bus are reset first, while the API, the server address and the database they
  // work with are still in place.
  void TearDown() override {
    Reset();
    SetDiagIncidentUploadApi(nullptr);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    DatabaseTest::TearDown();
  }
  // Clears what the service and the bus hold in memory. Stored rows stay, which is why Restart can
  // use it and why the answer test deletes its rows separately.
  static void Reset() {
    S::ResetForTests();
    DiagIncidentBus::ResetForTests();
  }
  // The program ends (its shutdown steps, the database closed last) and starts again.
  void Restart() {
    // The static state outlives a simulated restart, so Reset stands in for the new process.
    // Whatever is found after OpenAndMigrate must therefore have come from the database.
    S::Shutdown();
    DiagIncidentBus::Shutdown();
    Database::FinalizeInstance();
    Reset();
    OpenAndMigrate();
  }
  // Drain hands over at most limit rows, and the wait lets the answers be written back, so
  // statuses can be read afterwards. force passes the store's switch and a server pause, but not a
  // missing sign-in. A timeout fails the test but returns only from this helper.
  void DrainAndWait(int limit = 10, bool force = false) {
    S::Drain(limit, force);
    ASSERT_TRUE(S::WaitIdleForTests(20000));
  }
  // Holds what was recorded since the last ClearRequests, so the counts in a test add up over
  // several drains.
  std::vector<TRecordedRequest> Sent() const { return office_.RequestsTo("POST", kPath); }
  static std::string StatusOf(const std::string& id) {
    return Text("SELECT status FROM diag_incident_uploads WHERE incident_id = :id", {{"id", id}});
  }
  // A NULL column reads as the text "<null>", which the tests compare against to tell "no error"
  // from a kept reason.
  static std::string LastErrorOf(const std::string& id) {
    return Text("SELECT last_error FROM diag_incident_uploads WHERE incident_id = :id", {{"id", id}});
  }
  // Gives an empty string for no rows and for several, so a check on the id also proves that
  // exactly one incident is stored.
  static std::string OnlyId() {
    const auto rows = S::ListStored();
    return rows.size() == 1 ? rows[0].IncidentId : std::string();
  }

  TTestUiDispatcher ui_;
  TBackOfficeDouble office_;
};

TEST_F(DiagIncidentUploadTest, AnIncidentOutlivesARestartAndIsUploadedOnce) {
  ASSERT_TRUE(DiagIncidentBus::Report("payment", "error", "finalize_payment", R"({"order_id":"o-1","amount":45000})",
                                      "card approved, sale not stored"));
  const std::string id = OnlyId();
  ASSERT_EQ(id.size(), 36u) << "stored at once";
  EXPECT_EQ(StatusOf(id), "pending");
  const auto pending = DiagIncidentBus::PendingIncidents();
  // The incident must not be listed a second time from memory now that it has a row.
  ASSERT_EQ(pending.size(), 1u) << "once, from the database";
  EXPECT_EQ(pending[0].IncidentId, id);
  EXPECT_EQ(pending[0].Message, "card approved, sale not stored");
  EXPECT_EQ(pending[0].ContextJson, R"({"order_id":"o-1","amount":45000})");

  Restart();
  EXPECT_TRUE(Sent().empty());
  DrainAndWait();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("Authorization"), kToken);
  const nlohmann::json body = nlohmann::json::parse(sent[0].Body);
  EXPECT_EQ(body.value("incident_id", ""), id);
  EXPECT_EQ(body.value("domain", ""), "payment");
  EXPECT_EQ(body.value("severity", ""), "error");
  EXPECT_EQ(body.value("error_code", ""), "finalize_payment");
  EXPECT_EQ(body.value("message", ""), "card approved, sale not stored");
  // The context has to arrive as a nested object: value() works only on JSON objects and would
  // throw on an escaped string.
  EXPECT_EQ(body["context"].value("order_id", ""), "o-1");
  EXPECT_EQ(body["context"].value("amount", 0), 45000);
  EXPECT_EQ(body.value("store_id", ""), "store-1");
  EXPECT_EQ(body.value("terminal_id", ""), TStoreContextService::GetTerminalId());
  EXPECT_FALSE(body.value("occurred_at", "").empty());
  EXPECT_EQ(StatusOf(id), "sent");

  // Drains once more in the same run and once after a restart. The second shows that the stored
  // status, and not something remembered in memory, holds the incident back.
  DrainAndWait();
  Restart();
  DrainAndWait();
  EXPECT_EQ(Sent().size(), 1u) << "a sent incident is never sent again";
}

TEST_F(DiagIncidentUploadTest, EachAnswerLeavesItsMarkAndOnlyPassingFaultsAreSentAgain) {
  struct TCase {
    int Status;
    const char* Mark;
    // Whether a second, unforced drain sends the row again once the fault is gone.
    bool SentAgain;
  } cases[] = {
      {200, "sent", false},   {202, "sent", false},     {409, "sent", false},  {500, "failed", true},
      {503, "failed", true},  {401, "failed", true},    {400, "rejected", false}, {413, "rejected", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Status);
    // OnlyId needs a single row, so the previous case's row goes before the next report.
    Exec("DELETE FROM diag_incident_uploads");
    Reset();
    office_.ClearRequests();
    // The empty second argument gives the client no time to wait, so even a 503 sets no pause and
    // the unforced drain below may send again.
    office_.SetFault("POST", kPath, TRouteFault::Answer(c.Status, "", R"({"message":"scripted"})"));
    ASSERT_TRUE(DiagIncidentBus::Report("sync", "error", "sales_upload_http", "{}", "HTTP 503 busy"));
    const std::string id = OnlyId();
    DrainAndWait();
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(StatusOf(id), c.Mark);
    if (std::string(c.Mark) == "sent")
      EXPECT_EQ(LastErrorOf(id), "<null>");
    else
      EXPECT_NE(LastErrorOf(id), "<null>") << "the reason is kept";
    office_.ClearFaults();
    DrainAndWait();
    // For 503 the first drain makes one request and the second another, 2 in all. For 409 the row
    // is already "sent" and for 400 "rejected", so the count stays at 1.
    EXPECT_EQ(Sent().size(), c.SentAgain ? 2u : 1u);
    if (c.SentAgain) EXPECT_EQ(StatusOf(id), "sent");
  }
}

TEST_F(DiagIncidentUploadTest, AServerFaultStopsTheBatchAndABusyServerSetsAPause) {
  // Three identical reports give three rows; they are not merged.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(DiagIncidentBus::Report("catalog", "error", "push_http", "{}", "m"));
  office_.SetFault("POST", kPath, TRouteFault::Answer(503));
  DrainAndWait();
  EXPECT_EQ(Sent().size(), 1u) << "the rest wait for the next drain";
  // Sorting by status makes the expected text independent of which of the three rows was tried
  // first.
  EXPECT_EQ(Column("SELECT status FROM diag_incident_uploads ORDER BY status"), "failed;pending;pending");

  office_.ClearRequests();
  // Here the answer names a wait of 120, unlike the plain 503 above, after which the next drain
  // went out at once.
  office_.SetFault("POST", kPath, TRouteFault::Answer(429, "120"));
  DrainAndWait();
  EXPECT_EQ(Sent().size(), 1u);
  office_.ClearFaults();
  DrainAndWait();
  EXPECT_EQ(Sent().size(), 1u) << "the automatic upload waits out the server's pause";
  DrainAndWait(10, true);
  // One request got the 429, the unforced drain added none, and the forced one sends all three
  // rows: 1 + 3 = 4.
  EXPECT_EQ(Sent().size(), 4u) << "a forced one does not";
  EXPECT_EQ(Column("SELECT DISTINCT status FROM diag_incident_uploads"), "sent");
}

TEST_F(DiagIncidentUploadTest, TheSwitchTheSignInAndAnOptOutDecideWhatIsSent) {
  ASSERT_TRUE(DiagIncidentBus::Report("order", "error", "save_table_order", "{}", "rolled back"));
  const std::string id = OnlyId();
  // The switch stays off for the rest of this test, so the later requests go out only because
  // their drains are forced.
  TStoreContextService::SetDiagAutoIncidentEnabled(false);
  DrainAndWait();
  EXPECT_TRUE(Sent().empty()) << "automatic upload is off";
  EXPECT_EQ(StatusOf(id), "pending");

  // An empty token signs the store out. The drain is forced, so the switch cannot be what holds
  // the incident back.
  TServerSessionService::SaveSession("", "", "", "");
  DrainAndWait(10, true);
  EXPECT_TRUE(Sent().empty()) << "a signed-out store sends nothing";
  TServerSessionService::SaveSession(kToken, "store-1", "Server Cafe", "0001");

  office_.SetFault("POST", kPath, TRouteFault::Answer(500));
  ASSERT_TRUE(DiagIncidentBus::Report("order", "error", "sync_table_cart", "{}", "second"));
  // Two rows wait, but the limit of 1 lets one go out. It fails with the 500 and the other stays
  // pending.
  DrainAndWait(1, true);
  ASSERT_EQ(Sent().size(), 1u);
  office_.ClearFaults();
  ASSERT_TRUE(DiagIncidentBus::Report("order", "error", "third", "{}", "third"));
  DrainAndWait(1, true);
  ASSERT_EQ(Sent().size(), 2u);
  // One failed and two pending rows stood before this drain. Had it picked the failed one,
  // "pending;pending;sent" would remain, so the untried row went first.
  EXPECT_EQ(Column("SELECT status FROM diag_incident_uploads ORDER BY status"), "failed;pending;sent");

  S::CancelPendingOnOptOut();
  // Both the failed and the pending row are cancelled, while the sent one keeps its status.
  // COALESCE turns its NULL error into an empty string, since joining with NULL would give NULL
  // for the whole text.
  EXPECT_EQ(Column("SELECT status || ':' || COALESCE(last_error, '') FROM diag_incident_uploads ORDER BY status"),
            "cancelled:opt-out;cancelled:opt-out;sent:");
  DrainAndWait(10, true);
  EXPECT_EQ(Sent().size(), 2u) << "a cancelled incident is never sent";
}

TEST_F(DiagIncidentUploadTest, AnIncidentReportedInsideAWriteOrOnAWorkerIsStoredAfterwards) {
  // Reported while a write runs that then rolls back: the incident is not taken down with it.
  dmDatabase->StartWrite();
  // Report succeeds although no row can be kept yet: the incident waits in memory until the write
  // is over.
  ASSERT_TRUE(DiagIncidentBus::Report("payment", "error", "local_table_finalize", "{}", "rolled back"));
  dmDatabase->RollbackWrite();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM diag_incident_uploads"), 0);
  EXPECT_EQ(DiagIncidentBus::PendingIncidents().size(), 1u);
  // Runs the posted step that stores the waiting incident.
  ui_.RunPending();
  EXPECT_EQ(Column("SELECT error_code FROM diag_incident_uploads"), "local_table_finalize");
  EXPECT_EQ(DiagIncidentBus::PendingIncidents().size(), 1u) << "stored now, and only once";

  // A worker never touches the database: the UI thread stores its incident.
  std::thread worker([] { DiagIncidentBus::ReportRepeatedFailure("catalog", "push_fail", "HTTP 500", "{}", 1); });
  worker.join();
  // The worker has ended, so its report is complete, yet the count is still the one row from
  // before.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM diag_incident_uploads"), 1);
  ui_.RunPending();
  EXPECT_EQ(Column("SELECT error_code FROM diag_incident_uploads ORDER BY error_code"),
            "local_table_finalize;push_fail");

  // Waiting incidents are stored by the next drain as well, even with nothing to send.
  dmDatabase->StartWrite();
  ASSERT_TRUE(DiagIncidentBus::Report("order", "error", "late", "{}", "m"));
  dmDatabase->CommitWrite();
  TStoreContextService::SetDiagAutoIncidentEnabled(false);
  // Called without waiting or serving the UI queue. The row is there when Drain returns, so
  // storing happens inside the call and before the switch can end it.
  S::Drain(3, false);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM diag_incident_uploads WHERE error_code = 'late'"), 1);
}

// Records the thread of every send.
class TThreadRecordingApi : public IDiagIncidentUploadApi {
 public:
  TDiagIncidentSendAnswer Send(const std::string&, const std::string&, const std::string&) override {
    std::lock_guard<std::mutex> g(lock_);
    threads_.push_back(std::this_thread::get_id());
    TDiagIncidentSendAnswer a;
    a.Success = true;
    a.HttpStatus = 200;
    return a;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> g(lock_);
    return threads_;
  }

 private:
  std::mutex lock_;
  std::vector<std::thread::id> threads_;
};

TEST_F(DiagIncidentUploadTest, TheTransferRunsOnTheUploadThreadAndTheUiThreadMarksTheRows) {
  TThreadRecordingApi api;
  SetDiagIncidentUploadApi(&api);
  ASSERT_TRUE(DiagIncidentBus::Report("payment", "error", "a", "not json at all", "m"));
  ASSERT_TRUE(DiagIncidentBus::Report("payment", "error", "b", "{}", "m"));
  // DrainAndWait would not do here: its wait also marks the rows, and the test has to see the
  // state between send and mark.
  S::Drain(5, false);
  // Waits without serving the UI thread: the sends do not need it.
  for (int i = 0; i < 4000 && api.Threads().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above gives up after 4000 x 5 ms = 20 s, and this check then reports the missing
  // sends.
  ASSERT_EQ(api.Threads().size(), 2u);
  for (const auto& t : api.Threads()) EXPECT_NE(t, MainThreadId());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM diag_incident_uploads WHERE status = 'sent'"), 0)
      << "no mark before the UI thread serves it";
  // Serves the UI thread until the marks are written. It also has to finish before api, a local
  // object, goes out of scope.
  ASSERT_TRUE(S::WaitIdleForTests(20000));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM diag_incident_uploads WHERE status = 'sent'"), 2);
  // The context "not json at all" is wrapped as an object with a "text" member, so the stored
  // payload itself still parses.
  const nlohmann::json payload =
      nlohmann::json::parse(Text("SELECT payload_json FROM diag_incident_uploads WHERE error_code = 'a'"));
  EXPECT_EQ(payload["context"].value("text", ""), "not json at all") << "a context that does not read goes as text";
}

}  // namespace
}  // namespace varnel::test
