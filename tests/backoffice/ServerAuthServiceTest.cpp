#include <gtest/gtest.h>

#include <filesystem>

#include "BackOfficeFixture.h"
#include "backoffice/AccountAvatarCache.h"
#include "backoffice/PosLaunchTelemetryService.h"
#include "backoffice/ServerAuthService.h"
#include "i18n/AppLanguage.h"
#include "i18n/UserErrorText.h"
#include "support/HttpsDouble.h"

namespace varnel::test {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p');

class ServerAuthTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    TAccountAvatarCache::ResetForTests();
    TPosLaunchTelemetryService::ResetForTests();
    TServerHttpClient::SetCaFileForTests(https_.CaFile());
    https_.SetRoute("/me.png", {200, "image/png", kPng});
    office_.SetStoreLogin(kStoreId, "0001", " pw 1 ", "Cafe One");
  }
  void TearDown() override {
    TServerAuthService::ReapPollWorkers(true);
    TAccountAvatarCache::ResetForTests();
    SetAppLang(TAppLang::Korean);
    BackOfficeTest::TearDown();
  }
  static std::string Setting(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  std::unique_ptr<TSocialPollWorker> FinishedPoll(const TServerSocialFlowResult& flow) {
    auto worker = TServerAuthService::StartPollWorker(flow);
    EXPECT_TRUE(ui_.ServeUntil([&] { return worker->Finished(); }));
    worker->WaitFor();
    return worker;
  }

  THttpsDouble https_;
};

TEST_F(ServerAuthTest, StoreIdSignInStoresTheSessionAndReportsTheStart) {
  std::string error = "stale";
  ASSERT_TRUE(TServerAuthService::Login("  store-1 ", " 0001", error, " pw 1 ")) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(TServerSessionService::GetAuthToken(), kToken);
  EXPECT_EQ(TServerSessionService::GetServerStoreId(), kStoreId);
  EXPECT_EQ(TServerSessionService::GetServerStoreName(), "Cafe One");
  EXPECT_EQ(TServerSessionService::GetLastLoginMethod(), "store_id");
  EXPECT_EQ(TServerSessionService::GetLastLoginStoreId(), kStoreId);
  EXPECT_EQ(Setting("server_login_id"), "0001");
  EXPECT_EQ(Setting("server_enabled"), "true");
  EXPECT_EQ(TServerSessionService::GetSocialProvider(), "");
  ASSERT_TRUE(ui_.ServeUntil([] { return !TPosLaunchTelemetryService::StartReportRunningForTests(); }));
  const auto events = office_.RequestsTo("POST", "/api/pos/runtime-event");
  ASSERT_EQ(events.size(), 1u) << "the signed-in start goes out from its own worker";
  EXPECT_EQ(events[0].Header("Authorization"), kToken);
  const std::string log = ReadLog();
  EXPECT_EQ(log.find(" pw 1 "), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

TEST_F(ServerAuthTest, ASignInFailureGivesItsTextAndStoresNothing) {
  office_.SetStoreLogin("store-2", "0001", "pw", "");
  office_.AddStore("store-2", "tok-2");
  std::string error;
  ASSERT_TRUE(TServerAuthService::Login("store-2", "0001", error, "pw"));
  EXPECT_EQ(TServerSessionService::GetServerStoreName(), "store-2") << "no name: the store id stands in";

  TServerAuthService::Logout();
  struct TCase {
    const char* Name;
    TRouteFault Fault;
    const char* Password;
    const char* Error;
  } cases[] = {
      {"wrong password", {}, "nope", "매장 ID 또는 비밀번호가 올바르지 않습니다."},
      {"no text", TRouteFault::Answer(200, "", R"({"token":""})"), "pw", "로그인 실패 (HTTP 200)"},
      {"not json", TRouteFault::Answer(200, "", "<html>login</html>"), "pw", "서버 응답 형식이 올바르지 않습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearFaults();
    if (c.Fault.Status) office_.SetFault("POST", "/stores/login", c.Fault);
    EXPECT_FALSE(TServerAuthService::Login("store-1", "0001", error, c.Password));
    EXPECT_EQ(error, c.Error);
    EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  }
}

// A sign-in that fails on its way to the back office reads the program's own
// sentence for what went wrong; the transport's words go to the log only.
TEST_F(ServerAuthTest, ASignInThatFailsOnTheWayGivesTheProgramsSentence) {
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  const std::string refused = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  struct TCase {
    const char* Name;
    std::string BaseUrl;
    bool Silent;
    bool TrustTls;
    const char* Error;
    const char* Logged;
  } cases[] = {
      {"no answer", office_.BaseUrl(), true, true, "서버가 제시간에 응답하지 않았습니다. 잠시 후 다시 시도해 주세요.",
       "Read timed out after 300 ms"},
      {"refused", refused, false, true, "서버에 연결할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.",
       "127.0.0.1"},
      {"untrusted certificate", https_.BaseUrl(), false, false,
       "서버와 안전하게 연결하지 못했습니다. 이 PC의 날짜와 시간을 확인한 뒤 다시 시도해 주세요.", "SSL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.ClearFaults();
    if (c.Silent) office_.SetFault("POST", "/stores/login", TRouteFault::Silent());
    TServerHttpClient::SetCaFileForTests(c.TrustTls ? https_.CaFile() : "");
    ::setenv("VARNEL_SERVER_BASE_URL", c.BaseUrl.c_str(), 1);
    const int logged = CountLog("ServerApiClient.Login: HTTP error ");
    std::string error;
    EXPECT_FALSE(TServerAuthService::Login("store-1", "0001", error, "pw 1"));
    EXPECT_EQ(error, c.Error);
    EXPECT_FALSE(TServerAuthService::IsLoggedIn());
    EXPECT_EQ(CountLog("ServerApiClient.Login: HTTP error "), logged + 1);
    EXPECT_GT(CountLog(c.Logged), 0) << "the transport's words, in the log";
    office_.ReleaseHeld();
  }
  // A name that does not resolve cannot be made on loopback alone; its kind reads as such.
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UserErrorText(EServerHttpError("Could not resolve host: x", TTransportFailure::UnknownAddress)),
            "The server's address could not be found. Check the internet connection and try again.");
  EXPECT_EQ(UserErrorText(EServerHttpError("Response larger than 5 bytes", TTransportFailure::Other)),
            "The server could not be reached. Try again in a moment.");
}

TEST_F(ServerAuthTest, ASocialSignInStoresTheProfileAndFetchesTheAvatar) {
  TSocialFlowScript script;
  script.Statuses = {"pending", "completed"};
  script.StoreId = kStoreId;
  script.Provider = "google";
  script.DisplayName = "Jin Park";
  script.AvatarUrl = https_.BaseUrl() + "/me.png";
  office_.ScriptSocialFlows(script);
  bool avatarReady = false;
  TAccountAvatarCache::SetOnAvatarReady([&] { avatarReady = true; });

  TServerSocialFlowResult flow;
  std::string error;
  ASSERT_TRUE(TServerAuthService::StartSocialLogin("google", flow, error)) << error;
  EXPECT_EQ(flow.ConfirmCode, "K7P2QX");
  auto first = FinishedPoll(flow);
  EXPECT_EQ(first->PollResult().Status, "pending");
  auto second = FinishedPoll(flow);
  ASSERT_EQ(second->PollResult().Status, "completed");
  ASSERT_TRUE(TServerAuthService::CompleteSocialLogin(second->PollResult(), error)) << error;

  EXPECT_EQ(TServerSessionService::GetAuthToken(), kToken);
  EXPECT_EQ(TServerSessionService::GetServerStoreName(), "Cafe One");
  EXPECT_EQ(TServerSessionService::GetLastLoginMethod(), "google");
  EXPECT_EQ(Setting("server_login_id"), "0001");
  EXPECT_EQ(Setting("server_social_provider"), "google");
  EXPECT_EQ(Setting("server_social_display_name"), "Jin Park");
  EXPECT_EQ(Setting("server_social_avatar_url"), script.AvatarUrl);
  ASSERT_TRUE(ui_.ServeUntil([&] { return avatarReady; }, 10000)) << "the avatar arrives on the UI thread";
  EXPECT_EQ(std::filesystem::path(TAccountAvatarCache::GetCachedAvatarPath()).filename(), "avatar.png");
  EXPECT_EQ(office_.RequestsTo("POST", "/api/pos/runtime-event").size(), 1u);
  const std::string log = ReadLog();
  EXPECT_EQ(log.find(flow.FlowSecret), std::string::npos) << "the flow secret is never logged";
  EXPECT_EQ(log.find(kToken), std::string::npos);

  // A later store-ID sign-in drops the picture and the social profile.
  ASSERT_TRUE(TServerAuthService::Login("store-1", "0001", error, " pw 1 "));
  EXPECT_EQ(TAccountAvatarCache::GetCachedAvatarPath(), "");
  EXPECT_EQ(Setting("server_social_provider"), "");
}

TEST_F(ServerAuthTest, ACompletedFlowWithoutTokenOrStoreIsNoSignIn) {
  SetAppLang(TAppLang::English);
  TServerSocialPollResult poll;
  poll.Success = true;
  poll.Status = "completed";
  poll.StoreId = kStoreId;
  std::string error;
  EXPECT_FALSE(TServerAuthService::CompleteSocialLogin(poll, error));
  EXPECT_EQ(error, "The sign-in could not be completed. Please try again.");
  poll.Token = "t";
  poll.StoreId = "";
  EXPECT_FALSE(TServerAuthService::CompleteSocialLogin(poll, error));
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
}

TEST_F(ServerAuthTest, AFailureWhileStoringTheSocialSignInLeavesTheTerminalSignedOut) {
  SignIn();
  Exec("CREATE TRIGGER refuse_token BEFORE UPDATE ON app_settings WHEN NEW.setting_key = 'server_auth_token' AND "
       "NEW.setting_value <> '' BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
  Exec("CREATE TRIGGER refuse_token_insert BEFORE INSERT ON app_settings WHEN NEW.setting_key = "
       "'server_auth_token' AND NEW.setting_value <> '' BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
  TServerSocialPollResult poll;
  poll.Token = "tok-new";
  poll.StoreId = "store-new";
  poll.Provider = "kakao";
  std::string error;
  EXPECT_FALSE(TServerAuthService::CompleteSocialLogin(poll, error));
  EXPECT_EQ(error, "로그인 정보를 저장하지 못했습니다. 다시 시도해 주세요.");
  EXPECT_FALSE(TServerAuthService::IsLoggedIn()) << "the old session is cleared too";
  EXPECT_NE(ReadLog().find("CompleteSocialLogin failed: "), std::string::npos);
}

TEST_F(ServerAuthTest, StartFailuresGiveTheUserText) {
  SetAppLang(TAppLang::English);
  TServerSocialFlowResult flow;
  std::string error;
  office_.SetFault("POST", "/api/auth/social/flows",
                   TRouteFault::Answer(400, "", R"({"err":"provider_not_configured"})"));
  EXPECT_FALSE(TServerAuthService::StartSocialLogin("kakao", flow, error));
  EXPECT_EQ(error, "This sign-in option is not available yet.");
  office_.SetFault("POST", "/api/auth/social/flows", TRouteFault::Answer(200, "", R"({"data":{"flowId":"f"}})"));
  EXPECT_FALSE(TServerAuthService::StartSocialLogin("kakao", flow, error));
  EXPECT_EQ(error, "The sign-in could not be completed. Please try again.");
  ::setenv("VARNEL_SERVER_BASE_URL", ("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort())).c_str(),
           1);
  EXPECT_FALSE(TServerAuthService::StartSocialLogin("kakao", flow, error));
  EXPECT_EQ(error, "Unable to reach the server.");
}

TEST_F(ServerAuthTest, CancelAndRetiredPollWorkers) {
  TServerSocialFlowResult flow;
  std::string error;
  ASSERT_TRUE(TServerAuthService::StartSocialLogin("kakao", flow, error));
  TServerSocialFlowResult noSecret = flow;
  noSecret.FlowSecret.clear();
  office_.ClearRequests();
  TServerAuthService::CancelSocialLogin(noSecret);
  TServerAuthService::ReapPollWorkers(true);
  EXPECT_TRUE(office_.Requests().empty()) << "no secret, nothing sent";

  // A poll the dialog no longer waits for is taken over and freed once it ends.
  office_.SetFault("GET", "/api/auth/social/flows/" + flow.FlowId + "/poll", TRouteFault::Silent().Limit(1));
  auto worker = TServerAuthService::StartPollWorker(flow);
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  TServerAuthService::RetirePollWorker(std::move(worker));
  TServerAuthService::RetirePollWorker(nullptr);
  EXPECT_EQ(TServerAuthService::RetiredWorkerCountForTests(), 1);
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.InFlight() == 0; }, 30000));
  TServerAuthService::ReapPollWorkers(true);
  EXPECT_EQ(TServerAuthService::RetiredWorkerCountForTests(), 0);

  TServerAuthService::CancelSocialLogin(flow);
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.SocialFlows()[0].Cancels == 1; }));
  const auto cancels = office_.Requests();
  EXPECT_EQ(cancels.back().Header("X-Social-Flow-Secret"), flow.FlowSecret);
}

TEST_F(ServerAuthTest, LogoutClearsTheSessionAndTheAvatarButKeepsTheLastStore) {
  ASSERT_TRUE(ui_.RunOnWorker([&] { return TAccountAvatarCache::Download(https_.BaseUrl() + "/me.png"); }));
  SignIn();
  TServerAuthService::Logout();
  EXPECT_FALSE(TServerAuthService::IsLoggedIn());
  EXPECT_EQ(TServerSessionService::GetAuthToken(), "");
  EXPECT_EQ(Setting("server_enabled"), "false");
  EXPECT_EQ(TServerSessionService::GetLastStoreId(), kStoreId);
  EXPECT_EQ(TAccountAvatarCache::GetCachedAvatarPath(), "");
}

TEST(ServerAuthTexts, SocialErrorTextsInBothLanguages) {
  struct TCase {
    const char* Code;
    const char* Korean;
    const char* English;
  } cases[] = {
      {"provider_not_configured", "이 소셜 로그인은 아직 준비 중입니다.", "This sign-in option is not available yet."},
      {"access_denied", "로그인이 취소되었습니다.", "Sign-in was cancelled."},
      {"identity_linked_other_store", "이 소셜 계정은 이미 다른 매장에 연결되어 있습니다.",
       "This social account is already linked to another store."},
      {"provider_token_failed", "소셜 로그인 인증에 실패했습니다. 잠시 후 다시 시도해 주세요.",
       "Social sign-in failed. Please try again shortly."},
      {"provider_profile_failed", "소셜 로그인 인증에 실패했습니다. 잠시 후 다시 시도해 주세요.",
       "Social sign-in failed. Please try again shortly."},
      {"provider_authorize_failed", "소셜 로그인 인증에 실패했습니다. 잠시 후 다시 시도해 주세요.",
       "Social sign-in failed. Please try again shortly."},
      {"pos_confirm_failed", "확인 코드를 여러 번 잘못 입력해 로그인을 중단했습니다. 다시 시도해 주세요.",
       "Too many wrong confirmation codes. Please start again."},
      {"consumed", "로그인 처리를 완료하지 못했습니다. 다시 시도해 주세요.",
       "The sign-in could not be completed. Please try again."},
      {"flow_not_found", "로그인 처리를 완료하지 못했습니다. 다시 시도해 주세요.",
       "The sign-in could not be completed. Please try again."},
      {"invalid_response", "로그인 처리를 완료하지 못했습니다. 다시 시도해 주세요.",
       "The sign-in could not be completed. Please try again."},
      {"too_many_attempts", "비밀번호를 여러 번 잘못 입력했습니다. 다시 시도해 주세요.",
       "Too many wrong passwords. Please start again."},
      {"expired", "로그인 시간이 초과되었습니다. 다시 시도해 주세요.", "The sign-in request expired. Please try again."},
      {"flow_expired", "로그인 시간이 초과되었습니다. 다시 시도해 주세요.",
       "The sign-in request expired. Please try again."},
      {"rate_limited", "소셜 로그인 처리 중 오류가 발생했습니다. (rate_limited)", "Social sign-in failed. (rate_limited)"},
      {"Expired", "소셜 로그인 처리 중 오류가 발생했습니다. (Expired)", "Social sign-in failed. (Expired)"},
      {"", "서버에 연결할 수 없습니다.", "Unable to reach the server."},
  };
  for (const auto& c : cases) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(TServerAuthService::SocialErrorText(c.Code), c.Korean) << c.Code;
    SetAppLang(TAppLang::English);
    EXPECT_EQ(TServerAuthService::SocialErrorText(c.Code), c.English) << c.Code;
  }
  SetAppLang(TAppLang::Korean);
}

TEST(ServerAuthTexts, ProviderNamesCompareExactly) {
  struct TCase {
    const char* Provider;
    const char* Korean;
    const char* English;
  } cases[] = {{"kakao", "카카오", "Kakao"}, {"naver", "네이버", "Naver"}, {"google", "Google", "Google"},
               {"Kakao", "Kakao", "Kakao"}, {"apple", "apple", "apple"},   {"", "", ""}};
  for (const auto& c : cases) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(TServerAuthService::ProviderDisplayName(c.Provider), c.Korean) << c.Provider;
    SetAppLang(TAppLang::English);
    EXPECT_EQ(TServerAuthService::ProviderDisplayName(c.Provider), c.English) << c.Provider;
  }
  SetAppLang(TAppLang::Korean);
}

}  // namespace
}  // namespace varnel::test
