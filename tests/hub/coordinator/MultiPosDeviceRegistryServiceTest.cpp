// The device registry against the back-office double: a sub terminal's
// registration and status polls on both sides of approval, and the main
// terminal's device actions reaching its approved-device cache and its hub.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MultiPosTestSupport.h"
#include "i18n/AppLanguage.h"

namespace varnel::test {
namespace {

using R = TMultiPosDeviceRegistryService;
using S = TMultiPosSettingsService;

class RegistryTest : public MultiPosTest {
 protected:
  void BecomePendingSub() {
    Set("multi_pos_role", "sub");
    Set("multi_pos_device_status", "pending");
    device_ = AddDevice(kThisTerminal, "Sub 1", "pending");
  }
  nlohmann::json LastBody(const std::string& method, const std::string& path) {
    const auto requests = office_.RequestsTo(method, path);
    return requests.empty() ? nlohmann::json() : nlohmann::json::parse(requests.back().Body);
  }
  int64_t device_ = 0;
};

TEST_F(RegistryTest, FailedPollsDoubleTheIntervalUpToAMinuteAndASuccessResetsIt) {
  BecomePendingSub();
  std::string error;
  EXPECT_EQ(R::GetStatusPollIntervalSec(), 10);
  EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Pending);
  EXPECT_EQ(error, "");
  EXPECT_EQ(R::GetStatusPollIntervalSec(), 10);

  office_.SetFault("GET", std::string(kDevicesPath) + "/me", TRouteFault::Answer(500));
  for (int expected : {20, 40, 60, 60}) {
    EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Pending) << "the stored status";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(R::GetStatusPollIntervalSec(), expected);
  }
  office_.ClearFaults();
  EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Pending);
  EXPECT_EQ(R::GetStatusPollIntervalSec(), 10);

  TServerSessionService::ClearSession();
  EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Pending);
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
  EXPECT_EQ(R::GetStatusPollIntervalSec(), 20) << "no session counts as a failed poll";
}

TEST_F(RegistryTest, ApprovalStoresTheTokenAndTheMainAndARejectionOrRevocationTakesItAway) {
  BecomePendingSub();
  std::string error;
  EXPECT_TRUE(R::NeedsApproval());
  SetMainEndpoint({"192.168.0.20", "10.0.0.4"}, 12100);
  SetDeviceStatus(device_, "approved", "devtok-approved-1");
  EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Approved) << error;
  EXPECT_EQ(S::GetDeviceToken(), "devtok-approved-1");
  EXPECT_EQ(S::GetMainHosts(), "192.168.0.20\r\n10.0.0.4");
  EXPECT_EQ(S::GetMainBaseUrl(), "http://192.168.0.20:12100");
  EXPECT_TRUE(S::GetUseManualMain());
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Sub);
  EXPECT_EQ(R::GetConfirmCode(), "417");
  EXPECT_FALSE(R::NeedsApproval());

  // Approved again, the token not repeated: the stored one stays.
  SetDeviceStatus(device_, "approved", "");
  EXPECT_EQ(R::PollDeviceStatusNow(error), TMultiPosDeviceStatus::Approved);
  EXPECT_EQ(S::GetDeviceToken(), "devtok-approved-1");

  for (const char* status : {"rejected", "revoked"}) {
    SetDeviceStatus(device_, "approved", "devtok-approved-1");
    R::PollDeviceStatusNow(error);
    ASSERT_FALSE(R::NeedsApproval());
    SetDeviceStatus(device_, status, "");
    EXPECT_EQ(R::PollDeviceStatusNow(error), TextToMultiPosDeviceStatus(status));
    EXPECT_EQ(S::GetDeviceToken(), "") << status;
    EXPECT_TRUE(R::NeedsApproval()) << status;
  }
}

TEST_F(RegistryTest, ACoordinatorPollIsFetchedWithoutSettingsAndAppliedOnTheUiThread) {
  BecomePendingSub();
  SetDeviceStatus(device_, "approved", "devtok-approved-2");
  SetMainEndpoint({"10.0.0.4"}, 12021);
  TMultiPosDeviceInfo device;
  std::string error, message;
  ASSERT_TRUE(R::FetchDeviceStatus(office_.BaseUrl(), kOfficeToken, kThisTerminal, kStoreId, device, error)) << error;
  EXPECT_EQ(device.Status, TMultiPosDeviceStatus::Approved);
  EXPECT_EQ(S::GetDeviceToken(), "") << "fetching stores nothing";
  EXPECT_EQ(R::ApplyDeviceStatusPoll(true, device, "", message), TMultiPosDeviceStatus::Approved);
  EXPECT_EQ(message, "");
  EXPECT_EQ(S::GetDeviceToken(), "devtok-approved-2");
  EXPECT_EQ(R::ApplyDeviceStatusPoll(false, TMultiPosDeviceInfo{}, "timed out", message),
            TMultiPosDeviceStatus::Approved);
  EXPECT_EQ(message, "timed out");
  EXPECT_EQ(R::GetStatusPollIntervalSec(), 20);
  EXPECT_FALSE(R::FetchDeviceStatus(office_.BaseUrl(), kOfficeToken, "unknown-terminal", kStoreId, device, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(RegistryTest, ARegistrationFindsTheMainHubAndAsksWithThisPcsNameAndAddress) {
  TScriptedMainHub hub;
  SetMainEndpoint({"127.0.0.1"}, hub.Port());
  lan_.SetRows({"127.0.0.1", "10.0.0.8", "192.168.0.31"});
  lan_.SetHostName("COUNTER-2");
  std::string error;
  ASSERT_TRUE(R::RequestRegistration("  Sub 1 ", error)) << error;
  EXPECT_EQ(hub.Calls(), 1);
  EXPECT_EQ(hub.Path(), "/hub/v1/health");
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Sub);
  EXPECT_EQ(R::GetDeviceStatus(), TMultiPosDeviceStatus::Pending);
  EXPECT_EQ(R::GetDeviceName(), "Sub 1");
  EXPECT_FALSE(R::GetConfirmCode().empty());
  EXPECT_EQ(S::GetManualMainHost(), "127.0.0.1");
  EXPECT_EQ(S::GetManualMainPort(), hub.Port());
  EXPECT_TRUE(S::GetUseManualMain());
  EXPECT_TRUE(R::NeedsApproval());
  const nlohmann::json body = LastBody("POST", std::string(kDevicesPath) + "/request");
  EXPECT_EQ(body["terminalId"], kThisTerminal);
  EXPECT_EQ(body["deviceName"], "Sub 1");
  EXPECT_EQ(body["hostName"], "COUNTER-2");
  EXPECT_EQ(body["lanIpv4"], "192.168.0.31");
  EXPECT_EQ(body["appVersion"], "1.7.26-rls");
  EXPECT_EQ(R::GetDeviceNameOrDefault(), "Sub 1");
}

TEST_F(RegistryTest, ARefusedRegistrationLeavesAStandaloneTerminalStandalone) {
  TScriptedMainHub hub;
  SetMainEndpoint({"127.0.0.1"}, hub.Port());
  Set("multi_pos_device_token", "old-token");
  Set("multi_pos_pairing_token", "pairing-1");
  Set("multi_pos_last_session_ok_at", "2025-06-01 10:00:00");
  office_.SetFault("POST", std::string(kDevicesPath) + "/request", TRouteFault::Answer(500));
  std::string error;
  EXPECT_FALSE(R::RequestRegistration("Sub 1", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_EQ(S::GetDeviceToken(), "");
  EXPECT_EQ(S::ReadPairingToken(), "");
  EXPECT_EQ(S::GetLastSessionOkAt(), "");
  EXPECT_EQ(R::GetDeviceNameOrDefault(), "주문포스1");
}

TEST_F(RegistryTest, TheMainHubProbeTriesTheManualHostOnceAndNeedsAMain) {
  std::string error;
  EXPECT_FALSE(R::RequestRegistration("Sub 1", error)) << "no main endpoint and no manual host";
  EXPECT_EQ(error, "등록된 메인 POS 주소가 없습니다.");

  TScriptedMainHub failing(503);
  SetMainEndpoint({"127.0.0.1"}, failing.Port());
  Set("multi_pos_use_manual_main", "true");
  Set("multi_pos_manual_main_host", "127.0.0.1");
  EXPECT_FALSE(R::RequestRegistration("Sub 1", error));
  EXPECT_EQ(failing.Calls(), 1) << "the manual host is already in the endpoint's list";
  EXPECT_EQ(error, "Hub health 실패 HTTP 503");
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_TRUE(office_.RequestsTo("POST", std::string(kDevicesPath) + "/request").empty());

  // A main terminal with an approved sub may not turn into a sub.
  Set("multi_pos_role", "main");
  AddDevice("sub-a", "Sub A", "approved", "devtok-a");
  EXPECT_FALSE(R::RequestRegistration("Sub 1", error));
  EXPECT_EQ(error, "승인된 주문 서브가 1대 있습니다. 먼저 해지하거나 다른 PC를 메인으로 승격하세요.");
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Main);
}

TEST_F(RegistryTest, ApprovingAndRevokingReachTheCacheAndTheHubAtOnce) {
  Set("multi_pos_role", "main");
  std::string error;
  ASSERT_TRUE(TLocalHubHttpServer::Start(error)) << error;
  const int64_t first = AddDevice("sub-a", "Sub A", "pending");
  const int64_t second = AddDevice("sub-b", "Sub B", "pending");
  TMultiPosDeviceArray devices;
  ASSERT_TRUE(R::ListDevices(devices, error)) << error;
  EXPECT_EQ(devices.size(), 2u);

  ASSERT_TRUE(R::ApproveDevice("Front", "", first, error)) << error;
  TMultiPosDeviceTokenArray cached = S::LoadApprovedDevices();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].TerminalId, "sub-a");
  EXPECT_EQ(cached[0].DeviceName, "Front");
  const std::string tokenA = cached[0].DeviceToken;
  EXPECT_TRUE(HubSession(tokenA).Ok) << "the hub knows the new token at once";

  ASSERT_TRUE(R::RenameDevice("  Terrace  ", first, error)) << error;
  EXPECT_EQ(S::LoadApprovedDevices()[0].DeviceName, "Terrace");
  EXPECT_FALSE(R::RenameDevice("   ", first, error));
  EXPECT_EQ(error, "이름이 비어 있습니다.");

  std::string message;
  EXPECT_FALSE(R::CanLeaveMainRole(message));
  EXPECT_EQ(message, "승인된 주문 서브가 1대 있습니다. 먼저 해지하거나 다른 PC를 메인으로 승격하세요.");

  // Approving the second in place of the first takes the first out of the cache.
  ASSERT_TRUE(R::ApproveDevice("", "sub-a", second, error)) << error;
  cached = S::LoadApprovedDevices();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].TerminalId, "sub-b");
  EXPECT_EQ(HubSession(tokenA).HttpStatus, 401);
  const std::string tokenB = cached[0].DeviceToken;
  EXPECT_TRUE(HubSession(tokenB).Ok);

  ASSERT_TRUE(R::RevokeDevice(second, error)) << error;
  EXPECT_TRUE(S::LoadApprovedDevices().empty());
  EXPECT_EQ(HubSession(tokenB).HttpStatus, 401) << "a revoked token is refused at once";
  EXPECT_TRUE(R::CanLeaveMainRole(message));

  // Reject and identify change nothing here.
  const int64_t third = AddDevice("sub-c", "Sub C", "pending");
  EXPECT_TRUE(R::IdentifyDevice(third, error)) << error;
  EXPECT_TRUE(R::RejectDevice(third, error)) << error;
  EXPECT_TRUE(S::LoadApprovedDevices().empty());
  EXPECT_EQ(Office().Devices[third].Status, "rejected");
  EXPECT_FALSE(R::ApproveDevice("", "", 999, error));
  EXPECT_FALSE(error.empty());

  // A list that cannot be fetched: the cached devices count.
  S::UpsertApprovedDevice("sub-d", "Sub D", "devtok-d");
  office_.SetFault("GET", kDevicesPath, TRouteFault::Answer(500));
  EXPECT_FALSE(R::CanLeaveMainRole(message));
  EXPECT_NE(message.find("1대"), std::string::npos);

  TServerSessionService::ClearSession();
  EXPECT_FALSE(R::RevokeDevice(third, error));
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
}

TEST_F(RegistryTest, RenamingCancellingAndResettingThisDevice) {
  BecomePendingSub();
  std::string error;
  EXPECT_FALSE(R::RenameThisDevice("  ", error));
  EXPECT_EQ(error, "이름을 입력하세요.");
  // Eight Korean letters are 24 bytes: 20 bytes hold six of them whole.
  ASSERT_TRUE(R::RenameThisDevice("주문포스테라스일", error)) << error;
  EXPECT_EQ(LastBody("PATCH", std::string(kDevicesPath) + "/me")["deviceName"], "주문포스테라");
  EXPECT_EQ(R::GetDeviceName(), "주문포스테라");

  ASSERT_TRUE(R::CancelRegistration(error)) << error;
  EXPECT_EQ(R::GetDeviceStatus(), TMultiPosDeviceStatus::None);
  EXPECT_EQ(R::GetDeviceName(), "");
  EXPECT_TRUE(Office().Devices.empty());

  Set("multi_pos_last_pairing_code", "123456");
  R::ResetToStandalone();
  EXPECT_EQ(S::GetRole(), TMultiPosRole::Standalone);
  EXPECT_EQ(S::GetLastPairingCode(), "");
  EXPECT_FALSE(R::NeedsApproval());

  TServerSessionService::ClearSession();
  EXPECT_FALSE(R::CancelRegistration(error));
  EXPECT_EQ(error, "서버 로그인이 필요합니다.");
}

TEST_F(RegistryTest, BackOfficeTimesReadAsLocalTimeAndSayHowLongAgo) {
  struct TRead {
    const char* Text;
    const char* Local;  // nullptr: does not parse
  };
  const TRead reads[] = {
      {"2025-06-02T03:00:00.123Z", "2025-06-02 12:00:00"},   // UTC, Seoul is nine hours ahead
      {" 2025-06-02T03:00:00z ", "2025-06-02 12:00:00"},
      {"2025-06-02T03:00:00+00:00", "2025-06-02 12:00:00"},  // a "+" offset marks UTC, its value is not applied
      {"2025-06-02T03:00:00+05:30", "2025-06-02 12:00:00"},
      {"2025-06-02T12:00:00-05:00", "2025-06-02 12:00:00"},  // a negative offset is cut off: local
      {"2025-06-02 11:59:01", "2025-06-02 11:59:01"},
      {"2025-06-02", nullptr},
      {"yesterday", nullptr},
      {"", nullptr},
  };
  for (const TRead& r : reads) {
    TDateTime local = 0;
    const bool ok = R::TryReadServerTime(r.Text, local);
    EXPECT_EQ(ok, r.Local != nullptr) << r.Text;
    if (ok && r.Local) EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", local), r.Local) << r.Text;
  }

  struct TAgo {
    const char* Text;
    const char* Ago;
    const char* English;
  };
  const TAgo agos[] = {
      {"2025-06-02 12:00:30", "방금", "just now"},    {"2025-06-02 11:59:56", "방금", "just now"},
      {"2025-06-02 11:59:55", "5초 전", "5s ago"},     {"2025-06-02T02:59:01Z", "59초 전", "59s ago"},
      {"2025-06-02 11:59:00", "1분 전", "1m ago"},     {"2025-06-02 11:00:01", "59분 전", "59m ago"},
      {"2025-06-02 11:00:00", "1시간 전", "1h ago"},   {"2025-06-01 12:00:01", "23시간 전", "23h ago"},
      {"2025-05-31 12:00:00", "2일 전", "2d ago"},     {"not a time", "", ""},
  };
  for (const TAgo& a : agos) {
    EXPECT_EQ(R::FormatAgo(a.Text), a.Ago) << a.Text;
    TThreadAppLangScope english(TAppLang::English);
    EXPECT_EQ(R::FormatAgo(a.Text), a.English) << a.Text;
  }

  Set("multi_pos_device_identify_until", "2025-06-02T03:00:30Z");
  EXPECT_TRUE(R::IsIdentifyActive());
  clock_.AdvanceMs(31000);
  EXPECT_FALSE(R::IsIdentifyActive());
}

}  // namespace
}  // namespace varnel::test
