// The coordinator's cycle against the back-office double: one whole cycle at
// a time on this thread (steps A and B and the network step) on the injected
// clock, then the worker itself for start and shutdown.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "MultiPosTestSupport.h"

namespace varnel::test {
namespace {

using K = TMultiPosCoordinator;
using S = TMultiPosSettingsService;
constexpr const char* kGracePath = "/api/pos/multi-pos/grace";
constexpr const char* kEndpointPath = "/api/pos/multi-pos/main-endpoint";
constexpr const char* kTokensPath = "/api/pos/multi-pos/devices/tokens";
constexpr const char* kMePath = "/api/pos/multi-pos/devices/me";

class CoordinatorTest : public MultiPosTest {
 protected:
  void BecomeMain() {
    Set("multi_pos_role", "main");
    lan_.SetRows({"127.0.0.1", "10.0.0.4", "192.168.0.20"});
  }
  size_t Count(const std::string& method, const std::string& path) { return office_.RequestsTo(method, path).size(); }
  // The query of the last grace fetch, as sent.
  std::string LastGraceQuery() {
    const auto requests = office_.RequestsTo("GET", kGracePath);
    return requests.empty() ? std::string() : requests.back().RawTarget;
  }
};

TEST_F(CoordinatorTest, AMainPublishesItsEndpointSavesTheDeviceTokensAndRefreshesTheHub) {
  BecomeMain();
  AddDevice("sub-a", "Sub A", "approved", "devtok-sub-a");
  AddDevice("sub-b", "Sub B", "pending");
  EXPECT_EQ(K::RunCycleForTests(), 60) << "a main cycles with the heartbeat";
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());

  const TMultiPosStoreState office = Office();
  EXPECT_TRUE(office.HasMainEndpoint);
  EXPECT_EQ(office.MainLanIpv4List, (std::vector<std::string>{"192.168.0.20", "10.0.0.4"}));
  EXPECT_EQ(office.MainHubPort, hubPort_);
  EXPECT_EQ(office.MainTerminalId, kThisTerminal);
  EXPECT_EQ(office.MainAppVersion, "1.7.26-rls");
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.168.0.20");
  EXPECT_EQ(S::GetPendingDeviceCount(), 1);
  ASSERT_EQ(S::LoadApprovedDevices().size(), 1u);
  EXPECT_TRUE(HubSession("devtok-sub-a").Ok);

  std::string line;
  K::GetStatusLine(line);
  const std::string hub = "192.168.0.20:" + std::to_string(hubPort_);
  EXPECT_EQ(line, "연결됨 · 등록 IP 2개 · Hub " + hub + " · 서브 연결됨 (Sub A · 방금)");
  SetAppLang(TAppLang::English);
  K::GetStatusLine(line);
  EXPECT_EQ(line, "Connected · 2 published IP(s) · Hub " + hub + " · sub connected (Sub A · just now)");

  // The back office revokes the sub: the next cycle's token list shuts it out.
  office_.EditMultiPos(kStoreId, [](TMultiPosStoreState& m) { m.Devices.begin()->second.Status = "revoked"; });
  K::RunCycleForTests();
  EXPECT_TRUE(S::LoadApprovedDevices().empty());
  EXPECT_EQ(HubSession("devtok-sub-a").HttpStatus, 401);
}

TEST_F(CoordinatorTest, TheGraceIsFetchedOncePerHeartbeat) {
  BecomeMain();
  K::RunCycleForTests();
  K::RunCycleForTests();
  EXPECT_EQ(Count("GET", kGracePath), 1u) << "two cycles closer than the heartbeat";
  clock_.AdvanceMs(60000);
  K::RunCycleForTests();
  EXPECT_EQ(Count("GET", kGracePath), 2u);
  EXPECT_EQ(LastGraceQuery(), "/api/pos/multi-pos/grace?storeId=store-1") << "a main adds no heartbeat";
  EXPECT_EQ(Count("PUT", kEndpointPath), 3u) << "the endpoint is published every cycle";
}

TEST_F(CoordinatorTest, AFailedPublishStartsTheGraceAnchorInServerTimeAndPushesIt) {
  BecomeMain();
  // The back office's clock runs an hour ahead of this PC's.
  office_.EditMultiPos(kStoreId, [](TMultiPosStoreState& m) { m.ServerNow = "2025-06-02T13:00:00"; });
  office_.SetFault("PUT", kEndpointPath, TRouteFault::Answer(500));
  K::RunCycleForTests();
  EXPECT_EQ(S::GetGraceAnchorAt(), "2025-06-02T13:00:00") << "server now, not local now";
  EXPECT_NE(ReadLog().find("MultiPosCoordinator: endpoint publish failed: main-endpoint 등록 실패 (HTTP 500)"),
            std::string::npos);
  EXPECT_EQ(Office().GracePuts, 0);

  clock_.AdvanceMs(5000);
  office_.ClearFaults();
  K::RunCycleForTests();
  EXPECT_EQ(Office().GracePuts, 1) << "the pending anchor is pushed";
  EXPECT_EQ(Office().GraceAnchorAt, "2025-06-02T13:00:00");
  EXPECT_EQ(S::GetGraceAnchorAt(), "") << "a good publish clears it again";
  K::RunCycleForTests();
  EXPECT_EQ(Office().GracePuts, 1) << "pushed once";
}

TEST_F(CoordinatorTest, DeviceTokensThatDoNotComeKeepTheCache) {
  BecomeMain();
  S::UpsertApprovedDevice("sub-a", "Sub A", "devtok-kept");
  struct TCase {
    TRouteFault Fault;
    const char* Log;
  };
  const TCase cases[] = {
      {TRouteFault::Answer(404), "MultiPosCoordinator: device tokens 404; keep approved-token cache"},
      {TRouteFault::Answer(503), "MultiPosCoordinator: device tokens keep cache: device tokens 조회 실패 (HTTP 503)"},
  };
  for (const TCase& c : cases) {
    office_.SetFault("GET", kTokensPath, c.Fault);
    K::RunCycleForTests();
    EXPECT_NE(ReadLog().find(c.Log), std::string::npos) << c.Log;
    ASSERT_EQ(S::LoadApprovedDevices().size(), 1u);
    EXPECT_EQ(S::LoadApprovedDevices()[0].DeviceToken, "devtok-kept");
    EXPECT_TRUE(HubSession("devtok-kept").Ok) << "an approved sub keeps its access";
  }
  std::string error;
  EXPECT_FALSE(K::RefreshDeviceTokensNow(error));
  EXPECT_EQ(error, "device tokens 조회 실패 (HTTP 503)");
  office_.ClearFaults();
  EXPECT_TRUE(K::RefreshDeviceTokensNow(error)) << error;
  EXPECT_TRUE(S::LoadApprovedDevices().empty()) << "the back office knows no approved device";
}

TEST_F(CoordinatorTest, AMainWithoutALanAddressPublishesNothingButKeepsItsHubAndTokens) {
  BecomeMain();
  lan_.SetRows({"127.0.0.1", "169.254.1.9"});
  AddDevice("sub-a", "Sub A", "approved", "devtok-sub-a");
  K::RunCycleForTests();
  EXPECT_EQ(Count("PUT", kEndpointPath), 0u);
  EXPECT_EQ(Count("GET", kTokensPath), 1u);
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_EQ(S::LoadApprovedDevices().size(), 1u);
  EXPECT_NE(ReadLog().find("MultiPosCoordinator: no LAN IPv4 candidates; skip endpoint publish"), std::string::npos);
  std::string line;
  K::GetStatusLine(line);
  EXPECT_EQ(line, "연결됨 · 메인 Hub 수신 중 · 서브 미연결");
  S::SetAdvertiseIpv4("192.168.0.77");
  K::GetStatusLine(line);
  EXPECT_EQ(line, "연결됨 · 메인 Hub 수신 중 · 192.168.0.77:" + std::to_string(hubPort_) + " · 서브 미연결");
}

// The address the owner set the main up on, private or not, is published
// first every cycle and by the direct publish, and stays the published
// address; the ones found on this PC follow it.
TEST_F(CoordinatorTest, TheOwnersAddressIsPublishedFirstAndKept) {
  BecomeMain();
  S::SetChosenAdvertiseIpv4("192.0.2.2");
  K::RunCycleForTests();
  EXPECT_EQ(Office().MainLanIpv4List, (std::vector<std::string>{"192.0.2.2", "192.168.0.20", "10.0.0.4"}));
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.0.2.2");

  lan_.SetRows({"127.0.0.1"});
  std::string error;
  ASSERT_TRUE(K::PublishMainEndpointNow(error)) << error;
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"192.0.2.2"}) << "nothing private found: still published";
  K::RunCycleForTests();
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"192.0.2.2"});
  EXPECT_EQ(S::GetAdvertiseIpv4(), "192.0.2.2");
}

// An address the main found (or an older install stored, with no word of
// who chose it) goes first only while this PC has it: once the PC's address
// changed, the cycle publishes what it finds now and stores the first of
// it; the direct publish does the same. The owner's choice is kept.
TEST_F(CoordinatorTest, AFoundAddressThePcNoLongerHasIsNotPublishedAndIsReplaced) {
  BecomeMain();
  struct TCase {
    const char* Name;
    std::function<void()> Store;  // the address stored before the PC's address changed
    bool Direct;                  // the direct publish, not the cycle
    std::vector<std::string> Published;
    const char* Stored;
  };
  const std::vector<TCase> cases = {
      {"an older install's", [] { Set("multi_pos_advertise_ipv4", "192.168.0.9"); }, false,
       {"192.168.0.20", "10.0.0.4"}, "192.168.0.20"},
      {"one the cycle found", [] { S::SetAdvertiseIpv4("192.168.0.9"); }, false, {"192.168.0.20", "10.0.0.4"},
       "192.168.0.20"},
      {"one the cycle found, by the direct publish", [] { S::SetAdvertiseIpv4("192.168.0.9"); }, true,
       {"192.168.0.20", "10.0.0.4"}, "192.168.0.20"},
      {"one found that the PC still has, though not first", [] { S::SetAdvertiseIpv4("10.0.0.4"); }, false,
       {"10.0.0.4", "192.168.0.20"}, "10.0.0.4"},
      {"the owner's", [] { S::SetChosenAdvertiseIpv4("192.168.0.9"); }, false,
       {"192.168.0.9", "192.168.0.20", "10.0.0.4"}, "192.168.0.9"},
      {"the owner's, by the direct publish", [] { S::SetChosenAdvertiseIpv4("192.168.0.9"); }, true,
       {"192.168.0.9", "192.168.0.20", "10.0.0.4"}, "192.168.0.9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Set("multi_pos_advertise_ipv4_chosen", "");
    c.Store();
    if (c.Direct) {
      std::string error;
      ASSERT_TRUE(K::PublishMainEndpointNow(error)) << error;
    } else {
      K::RunCycleForTests();
    }
    EXPECT_EQ(Office().MainLanIpv4List, c.Published);
    EXPECT_EQ(S::GetAdvertiseIpv4(), c.Stored);
    K::RunCycleForTests();
    EXPECT_EQ(Office().MainLanIpv4List, c.Published) << "the next cycle publishes the same";
    EXPECT_EQ(S::GetAdvertiseIpv4(), c.Stored);
  }
}

// A pending sub is polled with back-off; once approved it probes the main,
// and the first probe that reaches it asks for the main's catalog at once.
TEST_F(CoordinatorTest, APendingSubIsPolledWithBackOffThenProbesTheMainOnceApproved) {
  TScriptedMainHub hub;
  Set("multi_pos_role", "sub");
  Set("multi_pos_device_status", "pending");
  const int64_t device = AddDevice(kThisTerminal, "Sub 1", "pending");
  EXPECT_EQ(K::RunCycleForTests(), 10);
  EXPECT_EQ(LastGraceQuery(), "/api/pos/multi-pos/grace?storeId=store-1&role=sub&terminalId=terminal-this"
                              "&appVersion=1.7.26-rls&hubProbe=none");
  office_.SetFault("GET", kMePath, TRouteFault::Answer(500));
  for (int expected : {20, 40, 60, 60}) EXPECT_EQ(K::RunCycleForTests(), expected);
  office_.ClearFaults();
  EXPECT_EQ(K::RunCycleForTests(), 10);

  SetMainEndpoint({"127.0.0.1"}, hub.Port());
  SetDeviceStatus(device, "approved", "devtok-this");
  EXPECT_EQ(K::RunCycleForTests(), 1) << "the cycle after the approval follows at once";
  EXPECT_EQ(S::GetDeviceToken(), "devtok-this");
  EXPECT_EQ(hub.Calls(), 0) << "the probe comes with the next cycle";
  EXPECT_FALSE(K::TakeCatalogAsked()) << "no catalog before the main is reached";

  // The main does not answer yet: every 5 seconds until it does.
  hub.SetStatus(503);
  EXPECT_EQ(K::RunCycleForTests(), 5);
  EXPECT_EQ(hub.Calls(), 1);
  EXPECT_EQ(hub.Authorization(), "Bearer devtok-this");
  EXPECT_NE(ReadLog().find("MultiPosCoordinator: approved sub Hub probe failed: Hub session 실패 HTTP 503"),
            std::string::npos);
  clock_.AdvanceMs(60000);
  EXPECT_EQ(K::RunCycleForTests(), 5);
  EXPECT_EQ(LastGraceQuery(), "/api/pos/multi-pos/grace?storeId=store-1&role=sub&terminalId=terminal-this"
                              "&appVersion=1.7.26-rls&hubProbe=fail&hubError=Hub%20session%20%EC%8B%A4%ED%8C%A8"
                              "%20HTTP%20503");

  EXPECT_FALSE(K::TakeCatalogAsked());
  hub.SetStatus(200);
  EXPECT_EQ(K::RunCycleForTests(), 60);
  // Reached with the approval: its catalog is taken now, once.
  EXPECT_TRUE(K::TakeCatalogAsked());
  EXPECT_FALSE(K::TakeCatalogAsked());
  EXPECT_EQ(S::GetLastSessionOkAt(), "2025-06-02 12:01:00");
  EXPECT_EQ(S::GetManualMainHost(), "127.0.0.1");
  clock_.AdvanceMs(61000);
  K::RunCycleForTests();
  EXPECT_EQ(LastGraceQuery(), "/api/pos/multi-pos/grace?storeId=store-1&role=sub&terminalId=terminal-this"
                              "&appVersion=1.7.26-rls&hubProbe=ok&hubOkAgeSec=61");
  EXPECT_FALSE(K::TakeCatalogAsked()) << "the next probes ask for nothing";
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
}

TEST_F(CoordinatorTest, TheHeartbeatEncodesWhatItSendsAndASignedOutSubStartsItsGrace) {
  Set("multi_pos_role", "sub");
  Set("multi_pos_device_status", "pending");
  Set("multi_pos_instance_terminal_id", "sub 1&a=b");
  Set("multi_pos_last_session_ok_at", "2025-06-02 11:58:20");
  AddDevice("sub 1&a=b", "Sub 1", "pending");
  K::RunCycleForTests();
  EXPECT_EQ(LastGraceQuery(), "/api/pos/multi-pos/grace?storeId=store-1&role=sub&terminalId=sub%201%26a%3Db"
                              "&appVersion=1.7.26-rls&hubProbe=none&hubOkAgeSec=100");

  TServerSessionService::ClearSession();
  office_.ClearRequests();
  K::RunCycleForTests();
  EXPECT_TRUE(office_.Requests().empty()) << "signed out: no back-office call";
  EXPECT_EQ(S::GetGraceAnchorAt(), "2025-06-02T12:00:00");
}

TEST_F(CoordinatorTest, TheStatusLineNamesTheRoleAndWhatIsWrong) {
  std::string line;
  K::GetStatusLine(line);
  EXPECT_EQ(line, "멀티 POS 사용 안 함");
  SetAppLang(TAppLang::English);
  K::GetStatusLine(line);
  EXPECT_EQ(line, "Multi POS disabled");

  Set("multi_pos_role", "sub");
  struct TCase {
    const char* Host;
    const char* LastOk;
    const char* Korean;
    const char* English;
  };
  const TCase cases[] = {
      {"", "", "설정 오류 · 메인 주소 없음", "Setup error · main address missing"},
      {"10.0.0.4", "", "페어링됨 · 메인 연결 미확인 · 10.0.0.4:12100 · 후보 2개",
       "Paired · main not verified · 10.0.0.4:12100 · 2 candidate(s)"},
      {"10.0.0.4", "2025-06-02 11:00:00", "페어링됨 · 메인 10.0.0.4:12100 · 후보 2개 · 마지막 확인 2025-06-02 11:00:00",
       "Paired · main 10.0.0.4:12100 · 2 candidate(s) · last ok 2025-06-02 11:00:00"},
  };
  Set("multi_pos_main_hosts", "10.0.0.4\r\n10.0.0.5");
  Set("multi_pos_manual_main_port", "12100");
  for (const TCase& c : cases) {
    Set("multi_pos_manual_main_host", c.Host);
    Set("multi_pos_last_session_ok_at", c.LastOk);
    SetAppLang(TAppLang::Korean);
    K::GetStatusLine(line);
    EXPECT_EQ(line, c.Korean);
    SetAppLang(TAppLang::English);
    K::GetStatusLine(line);
    EXPECT_EQ(line, c.English);
  }

  // A main whose hub cannot take its port.
  Set("multi_pos_role", "main");
  httplib::Server other;
  const int taken = other.bind_to_any_port("0.0.0.0");
  std::thread otherThread([&] { other.listen_after_bind(); });
  Set("multi_pos_hub_port", std::to_string(taken));
  K::RunCycleForTests();
  K::GetStatusLine(line);
  EXPECT_EQ(line.rfind("Setup error · Hub: ", 0), 0u) << line;
  SetAppLang(TAppLang::Korean);
  K::GetStatusLine(line);
  EXPECT_EQ(line.rfind("설정 오류 · Hub: ", 0), 0u) << line;
  other.stop();
  otherThread.join();
}

TEST_F(CoordinatorTest, TheDirectOperationsPublishClearAndFollowTheRole) {
  std::string error;
  Set("multi_pos_role", "main");
  lan_.SetRows({"127.0.0.1"});
  EXPECT_FALSE(K::PublishMainEndpointNow(error));
  EXPECT_EQ(error, "등록할 LAN IP 후보가 없습니다. (No private LAN IPv4 found)");

  lan_.SetRows({"10.0.0.4"});
  AddDevice("sub-b", "Sub B", "pending");
  ASSERT_TRUE(K::PublishMainEndpointNow(error)) << error;
  EXPECT_EQ(Office().MainLanIpv4List, std::vector<std::string>{"10.0.0.4"});
  EXPECT_EQ(S::GetPendingDeviceCount(), 1);
  EXPECT_EQ(S::GetAdvertiseIpv4(), "10.0.0.4");

  office_.SetFault("PUT", kEndpointPath, TRouteFault::Answer(500).Limit(1));
  EXPECT_FALSE(K::PublishMainEndpointNow(error));
  EXPECT_EQ(error, "main-endpoint 등록 실패 (HTTP 500)");
  EXPECT_EQ(Office().GracePuts, 1) << "the new anchor goes to the back office at once";
  EXPECT_FALSE(Office().GraceAnchorAt.empty());

  ASSERT_TRUE(K::ClearMainEndpointNow(error)) << error;
  EXPECT_FALSE(Office().HasMainEndpoint);

  K::ApplyRoleChange();
  EXPECT_TRUE(TLocalHubHttpServer::IsRunning());
  EXPECT_TRUE(Office().HasMainEndpoint) << "a new main publishes at once";
  EXPECT_TRUE(K::EnsureHubRunning(error));
  Set("multi_pos_role", "standalone");
  K::ApplyRoleChange();
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
  EXPECT_TRUE(K::RefreshDeviceTokensNow(error)) << "nothing to do off a main";

  TServerSessionService::ClearSession();
  Set("multi_pos_role", "main");
  EXPECT_FALSE(K::PublishMainEndpointNow(error));
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
  EXPECT_FALSE(S::GetGraceAnchorAt().empty());
  EXPECT_FALSE(K::ClearMainEndpointNow(error));
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
  EXPECT_FALSE(K::RefreshDeviceTokensNow(error));
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
}

TEST_F(CoordinatorTest, ShutdownServesAWaitingStepAndEndsTheWorkerAndTheHub) {
  BecomeMain();
  TServerSessionService::ClearSession();
  K::Start();
  K::Start();
  // The worker now waits for this thread to run its step A.
  for (int i = 0; i < 2000 && dispatcher_->PendingCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(dispatcher_->PendingCount(), 1u);
  K::Shutdown();
  const std::string log = ReadLog();
  EXPECT_EQ(log.find("MultiPosCoordinator: started"), log.rfind("MultiPosCoordinator: started"))
      << "a second Start does nothing";
  EXPECT_NE(log.find("MultiPosCoordinator.Shutdown: worker stopped"), std::string::npos);
  EXPECT_EQ(log.find("worker wait timed out"), std::string::npos);
  EXPECT_NE(log.find("MultiPosCoordinator.Shutdown: LocalHubHttpServer.Stop"), std::string::npos);
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());

  K::Start();
  K::Shutdown();
  const std::string after = ReadLog();
  EXPECT_NE(after.find("MultiPosCoordinator.Start: ignored after shutdown"), std::string::npos);
  EXPECT_NE(after.find("MultiPosCoordinator.Shutdown: already started; Hub Stop only"), std::string::npos);
}

TEST_F(CoordinatorTest, TheWorkerRunsItsStepsOnTheUiThread) {
  BecomeMain();
  TServerSessionService::ClearSession();
  K::Start();
  ASSERT_TRUE(dispatcher_->ServeUntil([] { return TLocalHubHttpServer::IsRunning(); }, 10000))
      << "step A starts the main's hub";
  EXPECT_TRUE(dispatcher_->ServeUntil([&] { return !S::GetGraceAnchorAt().empty(); }, 10000))
      << "signed out, a main starts its grace";
  K::Shutdown();
  EXPECT_FALSE(TLocalHubHttpServer::IsRunning());
}

}  // namespace
}  // namespace varnel::test
