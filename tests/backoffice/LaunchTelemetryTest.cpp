/*
 * Launch reports are sent to the double and then judged by the requests it recorded, the stored
 * rows and the log. ReportLaunch leaves the sending to a worker, so a test calls it, pumps the
 * dispatcher through WaitForReport and then reads Events(). The service keeps its once-per-process
 * state in statics, which is why the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "BackOfficeFixture.h"
#include "backoffice/PosLaunchTelemetryService.h"
#include "core/Database.h"
#include "core/MigrationRunner.h"

namespace varnel::test {
namespace {

class LaunchTelemetryTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    TPosLaunchTelemetryService::ResetForTests();
  }
  void TearDown() override {
    TPosLaunchTelemetryService::ResetForTests();
    BackOfficeTest::TearDown();
  }
  // The runtime events in the order they arrived.
  std::vector<TRecordedRequest> Events() const {
    std::vector<TRecordedRequest> out;
    // Both routes go into one list, so a test can tell which of the two starts came first. Other
    // requests to the double are left out.
    for (const auto& r : office_.Requests())
      if (r.Path == "/api/public/pos-runtime" || r.Path == "/api/pos/runtime-event") out.push_back(r);
    return out;
  }
  // False means that the report was still running after 15 seconds of serving the UI queue.
  bool WaitForReport() {
    return ui_.ServeUntil([] { return !TPosLaunchTelemetryService::StartReportRunningForTests(); }, 15000);
  }
  // The body is compared as text, so the order of members counts: ordered_json writes them as
  // inserted, where plain json would sort the keys. The authenticated start differs from the
  // anonymous one by its terminalId.
  static std::string Body(const std::string& installId, bool withTerminal) {
    nlohmann::ordered_json b;
    b["installId"] = installId;
    b["event"] = "start";
    b["appCode"] = "varnel-ai";
    b["appVersion"] = "1.7.26-rls";
    b["platform"] = "win32-i386";
    if (withTerminal) b["terminalId"] = "local-default-terminal";
    return b.dump();
  }
};

// The base address ends in "//" here, and neither the request target nor the logged URL may keep
// the extra slashes.
TEST_F(LaunchTelemetryTest, SignedOutTheStartGoesOutAnonymouslyOncePerProcess) {
  ::setenv("VARNEL_SERVER_BASE_URL", (office_.BaseUrl() + "//").c_str(), 1);
  ASSERT_TRUE(TPosLaunchTelemetryService::ReportLaunch());
  ASSERT_TRUE(WaitForReport());
  const std::string id = TPosLaunchTelemetryService::GetInstallId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Target, "/api/public/pos-runtime") << "one '/' before the path";
  EXPECT_EQ(events[0].Body, Body(id, false));
  EXPECT_EQ(events[0].Header("Content-Type"), "application/json");
  EXPECT_FALSE(events[0].HasHeader("Authorization"));
  // The clock has stood still since SetUp, so the stored time is exactly the fixture's 14:00:00.
  EXPECT_EQ(Text("SELECT last_started_at FROM app_instance WHERE app_instance_id = 'local-default-app'"),
            "2025-03-07T14:00:00");
  EXPECT_EQ(Text("SELECT updated_at FROM app_instance WHERE app_instance_id = 'local-default-app'"),
            "2025-03-07T14:00:00");
  EXPECT_NE(ReadLog().find("PosRuntime: POST " + office_.BaseUrl() + "/api/public/pos-runtime event=start"),
            std::string::npos);
  EXPECT_NE(ReadLog().find("PosRuntime: HTTP 200"), std::string::npos);

  // A minute passes first, so that a second write of last_started_at would show as 14:01:00.
  clock_.AdvanceMs(60000);
  EXPECT_FALSE(TPosLaunchTelemetryService::ReportLaunch()) << "once per process";
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_EQ(Text("SELECT last_started_at FROM app_instance WHERE app_instance_id = 'local-default-app'"),
            "2025-03-07T14:00:00");
}

TEST_F(LaunchTelemetryTest, SignedInTheAnonymousStartComesFirstThenTheAuthenticatedOne) {
  SignIn();
  ASSERT_TRUE(TPosLaunchTelemetryService::ReportLaunch());
  ASSERT_TRUE(WaitForReport());
  const std::string id = TPosLaunchTelemetryService::GetInstallId();
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Path, "/api/public/pos-runtime");
  EXPECT_EQ(events[0].Body, Body(id, false));
  EXPECT_FALSE(events[0].HasHeader("Authorization"));
  EXPECT_EQ(events[1].Path, "/api/pos/runtime-event");
  EXPECT_EQ(events[1].Body, Body(id, true));
  // The token is the whole header value, with no scheme word before it.
  EXPECT_EQ(events[1].Header("Authorization"), kToken);
  EXPECT_EQ(ReadLog().find(kToken), std::string::npos);

  // Right after a sign-in: the authenticated start alone, from a worker of its own.
  office_.ClearRequests();
  EXPECT_TRUE(TPosLaunchTelemetryService::ReportSignedInStart());
  ASSERT_TRUE(WaitForReport());
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].Path, "/api/pos/runtime-event");
  TServerSessionService::ClearSession();
  // Without a session the call reports false, and the count stays at the one request made since
  // ClearRequests.
  EXPECT_FALSE(TPosLaunchTelemetryService::ReportSignedInStart());
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(LaunchTelemetryTest, FailuresAreLoggedAndDropped) {
  SignIn();
  // The two statuses are logged differently: 503 by its number alone, 404 by the text of its
  // status line.
  office_.SetFault("POST", "/api/public/pos-runtime", TRouteFault::Answer(503));
  office_.SetFault("POST", "/api/pos/runtime-event", TRouteFault::Answer(404));
  ASSERT_TRUE(TPosLaunchTelemetryService::ReportLaunch());
  ASSERT_TRUE(WaitForReport());
  EXPECT_EQ(Events().size(), 2u) << "a failed anonymous start does not stop the authenticated one";
  EXPECT_NE(ReadLog().find("PosRuntime: HTTP 503"), std::string::npos);
  EXPECT_NE(ReadLog().find("PosRuntime: HTTP/1.1 404"), std::string::npos) << "outside the accepted statuses";
}

TEST_F(LaunchTelemetryTest, TheInstallIdSurvivesARestart) {
  const std::string id = TPosLaunchTelemetryService::GetInstallId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(TPosLaunchTelemetryService::GetInstallId(), id);
  // The restart is played inside the process: the database instance is dropped and the session
  // state reset, then the database is opened and migrated again. The query at the end shows that
  // the id is kept in app_settings.
  Database::FinalizeInstance();
  TServerSessionService::ResetForTests();
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
  EXPECT_EQ(TPosLaunchTelemetryService::GetInstallId(), id);
  EXPECT_EQ(Text("SELECT setting_value FROM app_settings WHERE setting_key = 'telemetry_install_id'"), id);
}

TEST_F(LaunchTelemetryTest, ShutdownWaitsBrieflyForTheStartReport) {
  office_.SetFault("POST", "/api/public/pos-runtime", TRouteFault::Silent().Limit(1));
  ASSERT_TRUE(TPosLaunchTelemetryService::ReportLaunch());
  // Shutdown has to meet a report already under way, so the test waits until the double holds the
  // request.
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  TPosLaunchTelemetryService::Shutdown();
  EXPECT_EQ(office_.Held(), 1) << "returned before the answer";
  EXPECT_NE(ReadLog().find("PosRuntime: start-report left FreeOnTerminate on shutdown"), std::string::npos);
  // The worker still waits for its answer, so the request is let go and finished before the
  // fixture takes the double down.
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.InFlight() == 0; }, 30000));
}

}  // namespace
}  // namespace varnel::test
