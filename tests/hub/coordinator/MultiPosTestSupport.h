#pragma once
// Fixture of the registry and coordinator tests: a migrated database signed
// in to the back-office double as store-1, a clock the test moves (local time
// in Seoul), a UI-thread dispatcher this thread serves, a scripted LAN table,
// this terminal's id, and the hub's port on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "backoffice/RuntimePolicyService.h"
#include "core/AppClock.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "hub/LocalHubApiClient.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/AppLanguage.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/FakeLanAddresses.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {

inline constexpr const char* kOfficeToken = "tok-office-multipos";
inline constexpr const char* kStoreId = "store-1";
inline constexpr const char* kThisTerminal = "terminal-this";
inline constexpr const char* kDevicesPath = "/api/pos/multi-pos/devices";

// A main hub on 127.0.0.1 as a sub terminal sees it: its health and session
// routes answer with a scripted status (a main's answer for 200), and it
// counts the calls.
class TScriptedMainHub {
 public:
  explicit TScriptedMainHub(int status = 200)
      : status_(status), server_([this](const httplib::Request& req, httplib::Response& res) {
          {
            std::lock_guard<std::mutex> g(lock_);
            ++calls_;
            path_ = req.path;
            authorization_ = req.get_header_value("Authorization");
          }
          const int status = status_;
          TLoopbackHttpServer::AnswerJson(res, status,
                                          status == 200 ? R"({"ok":true,"role":"main","storeId":"store-1"})"
                                                        : R"({"ok":false,"err":"hub_stopping"})");
        }) {}
  int Port() const { return server_.Port(); }
  void SetStatus(int status) { status_ = status; }
  int Calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }
  std::string Path() {
    std::lock_guard<std::mutex> g(lock_);
    return path_;
  }
  std::string Authorization() {
    std::lock_guard<std::mutex> g(lock_);
    return authorization_;
  }

 private:
  std::atomic<int> status_;
  std::mutex lock_;
  int calls_ = 0;
  std::string path_, authorization_;
  TLoopbackHttpServer server_;  // last: it serves once the rest exists
};

class MultiPosTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::Korean);
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    TMultiPosSettingsService::ResetForTests();
    TMultiPosDeviceRegistryService::ResetForTests();
    TMultiPosCoordinator::ResetForTests();
    RuntimePolicy::ResetForTests();
    TLocalHubSubPresenceService::Clear();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore(kStoreId, kOfficeToken);
    // The back office's clock reads as this PC's: no skew.
    office_.EditMultiPos(kStoreId, [](TMultiPosStoreState& m) { m.ServerNow = "2025-06-02T12:00:00"; });
    TServerSessionService::EnsureDefaults();
    TMultiPosSettingsService::EnsureDefaults();
    hubPort_ = FreeLoopbackPort();
    Set("multi_pos_hub_port", std::to_string(hubPort_));
    Set("multi_pos_instance_terminal_id", kThisTerminal);
    SignIn();
  }
  void TearDown() override {
    TMultiPosCoordinator::ResetForTests();
    TLocalHubHttpServer::Stop();
    dispatcher_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetAppLang(TAppLang::Korean);
    TServerSessionService::ResetForTests();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  static void Set(const std::string& key, const std::string& value) {
    TServerSessionService::SetAppSetting(key, value);
  }
  static std::string Setting(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  static void SignIn() { TServerSessionService::SaveSession(kOfficeToken, kStoreId, "Cafe One", "0001"); }

  // A device of the back office's registry; its id.
  int64_t AddDevice(const std::string& terminalId, const std::string& name, const std::string& status,
                    const std::string& token = std::string()) {
    int64_t id = 0;
    office_.EditMultiPos(kStoreId, [&](TMultiPosStoreState& m) {
      id = m.NextDeviceId++;
      TMultiPosDeviceState& d = m.Devices[id];
      d.Id = id;
      d.TerminalId = terminalId;
      d.DeviceName = name;
      d.Status = status;
      d.DeviceToken = token;
      d.ConfirmCode = "417";
    });
    return id;
  }
  void SetDeviceStatus(int64_t id, const std::string& status, const std::string& token) {
    office_.EditMultiPos(kStoreId, [&](TMultiPosStoreState& m) {
      m.Devices[id].Status = status;
      m.Devices[id].DeviceToken = token;
    });
  }
  void SetMainEndpoint(const std::vector<std::string>& hosts, int port) {
    office_.EditMultiPos(kStoreId, [&](TMultiPosStoreState& m) {
      m.HasMainEndpoint = !hosts.empty();
      m.MainLanIpv4List = hosts;
      m.MainHubPort = port;
    });
  }
  TMultiPosStoreState Office() { return office_.Store(kStoreId)->MultiPos; }

  // The hub's session answer for a device token, asked from a worker while
  // this thread serves the hub's UI-thread calls.
  TLocalHubHealthResult HubSession(const std::string& token) {
    auto done = std::async(std::launch::async, [&] {
      TLocalHubHealthResult r;
      TLocalHubApiClient::Session("http://127.0.0.1:" + std::to_string(hubPort_), token, r, 5000, 2000, "Sub",
                                  "sub-x");
      return r;
    });
    dispatcher_->ServeUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            30000);
    return done.get();
  }

  TScopedTimeZone zone_{"Asia/Seoul"};
  TFakeClock clock_;
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
  TBackOfficeDouble office_;
  TFakeLanAddresses lan_;
  int hubPort_ = 0;
};

}  // namespace varnel::test
