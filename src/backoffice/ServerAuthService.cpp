#include "backoffice/ServerAuthService.h"

#include <memory>

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "backoffice/AccountAvatarCache.h"
#include "backoffice/PosLaunchTelemetryService.h"
#include "core/UserWait.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

// ---- TSocialPollWorker ----

struct TSocialPollWorker::TPollState {
  TServerSocialPollResult Result;
};

TSocialPollWorker::TSocialPollWorker(std::string baseUrl, std::string flowId, std::string flowSecret)
    : baseUrl_(std::move(baseUrl)), flowId_(std::move(flowId)), flowSecret_(std::move(flowSecret)) {
  auto state = std::make_shared<TPollState>();
  state_ = state;
  thread_ = std::make_unique<TBackgroundWorker>(
      [state, base = baseUrl_, id = flowId_, secret = flowSecret_](const TWorkerToken&) {
        state->Result = TServerApiClient::PollSocialFlow(base, id, secret);
      });
}

TSocialPollWorker::~TSocialPollWorker() = default;

bool TSocialPollWorker::Finished() const { return !thread_ || thread_->Finished(); }

void TSocialPollWorker::WaitFor() {
  while (!Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

const TServerSocialPollResult& TSocialPollWorker::PollResult() const { return state_->Result; }

void TSocialPollWorker::Abandon() {
  if (thread_) thread_->Abandon();
}

// ---- module state ----

namespace {

constexpr int kReapWaitMs = 2000;

struct TAuthModule {
  std::mutex Lock;
  std::list<std::unique_ptr<TSocialPollWorker>> Retired;
  std::list<std::unique_ptr<TBackgroundWorker>> Cancels;

  // Module end: waits a bounded time, then leaves what still runs behind.
  ~TAuthModule() {
    TServerAuthService::ReapPollWorkers(true);
    std::lock_guard<std::mutex> g(Lock);
    for (auto& w : Retired) w->Abandon();
    for (auto& c : Cancels) c->Abandon();
  }
};

TAuthModule& Module() {
  static TAuthModule module;
  return module;
}

bool WaitBounded(const std::function<bool()>& finished) {
  // Real time: a frozen test clock must not stop the wait from ending.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReapWaitMs);
  while (!finished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return finished();
}

const TUiTextPair kCancelledText{"로그인 정보를 저장하지 못했습니다. 다시 시도해 주세요.",
                                 "Could not save the sign-in. Please try again."};

}  // namespace

// ---- TServerAuthService ----

bool TServerAuthService::Login(const std::string& storeId, const std::string& loginId, std::string& errorText,
                               const std::string& password) {
  errorText.clear();
  TServerLoginRequest request;
  request.StoreId = TrimText(storeId);
  request.LoginId = TrimText(loginId);
  request.Password = password;
  // The request waits on a worker while the user sees the wait and may cancel it.
  auto answer = std::make_shared<TServerLoginResult>();
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  TUserWork work;
  work.Run = [answer, baseUrl, request] {
    try {
      *answer = TServerApiClient::Login(baseUrl, request);
    } catch (const std::exception& e) {
      // An answer that is not JSON (a proxy's page, say) is a failed sign-in, not a crash.
      LogLine(std::string("ServerAuthService.Login: unreadable answer: ") + e.what());
      answer->ErrorMessage = kBadAnswerFormatText;
    }
  };
  if (!RunUserWait(UiText("서버에 로그인하는 중...", "Signing in to the server..."), std::move(work))) return false;
  const TServerLoginResult& result = *answer;
  if (result.Success) {
    ApplySignedInSession(result.Token, result.StoreId, result.StoreName, "", "", "store_id", loginId);
    return true;
  }
  errorText = result.ErrorMessage.empty() ? "서버 로그인에 실패했습니다." : result.ErrorMessage;
  return false;
}

void TServerAuthService::Logout() {
  TServerSessionService::ClearSession();
  TAccountAvatarCache::ClearCache();
}

bool TServerAuthService::IsLoggedIn() { return TServerSessionService::IsSignedIn(); }

bool TServerAuthService::StartSocialLogin(const std::string& provider, TServerSocialFlowResult& flow,
                                          std::string& errorText) {
  errorText.clear();
  auto answer = std::make_shared<TServerSocialFlowResult>();
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  TUserWork work;
  work.Run = [answer, baseUrl, provider] { *answer = TServerApiClient::StartSocialFlow(baseUrl, provider); };
  // Cancelled: no flow and no text; the flow the server may still open expires there.
  if (!RunUserWait(UiText("로그인 창을 여는 중...", "Opening the sign-in page..."), std::move(work))) {
    flow = TServerSocialFlowResult();
    return false;
  }
  flow = *answer;
  if (flow.Success) return true;
  errorText = SocialErrorText(flow.HttpStatus > 0 ? flow.ErrorCode : std::string());
  return false;
}

std::unique_ptr<TSocialPollWorker> TServerAuthService::StartPollWorker(const TServerSocialFlowResult& flow) {
  ReapPollWorkers(false);
  return std::make_unique<TSocialPollWorker>(TServerSessionService::GetServerBaseUrl(), flow.FlowId,
                                             flow.FlowSecret);
}

void TServerAuthService::RetirePollWorker(std::unique_ptr<TSocialPollWorker> worker) {
  if (!worker) return;
  {
    std::lock_guard<std::mutex> g(Module().Lock);
    Module().Retired.push_back(std::move(worker));
  }
  ReapPollWorkers(false);
}

void TServerAuthService::CancelSocialLogin(const TServerSocialFlowResult& flow) {
  if (flow.FlowId.empty() || flow.FlowSecret.empty()) return;
  const std::string base = TServerSessionService::GetServerBaseUrl();
  auto worker = std::make_unique<TBackgroundWorker>(
      [base, id = flow.FlowId, secret = flow.FlowSecret](const TWorkerToken&) {
        try {
          TServerApiClient::CancelSocialFlow(base, id, secret);
        } catch (...) {
        }
      });
  std::lock_guard<std::mutex> g(Module().Lock);
  Module().Cancels.push_back(std::move(worker));
}

bool TServerAuthService::CompleteSocialLogin(const TServerSocialPollResult& poll, std::string& errorText) {
  errorText.clear();
  if (poll.Token.empty() || poll.StoreId.empty()) {
    errorText = SocialErrorText("invalid_response");
    return false;
  }
  try {
    ApplySignedInSession(poll.Token, poll.StoreId, poll.StoreName, poll.AvatarUrl, poll.DisplayName, poll.Provider,
                         TServerSessionService::GetDefaultLoginId());
    return true;
  } catch (const std::exception& e) {
    LogLine(std::string("CompleteSocialLogin failed: ") + e.what());
    try {
      Logout();
    } catch (...) {
    }
    errorText = UiText(kCancelledText);
    return false;
  }
}

void TServerAuthService::ApplySignedInSession(const std::string& token, const std::string& storeId,
                                              const std::string& storeName, const std::string& avatarUrl,
                                              const std::string& displayName, const std::string& method,
                                              const std::string& loginId) {
  const std::string name = TrimText(storeName).empty() ? storeId : storeName;
  TServerSessionService::SaveSession(token, storeId, name, loginId);
  TServerSessionService::SetLastLogin(method, storeId);
  TAccountAvatarCache::ClearCache();
  if (method != "store_id") {
    TServerSessionService::SetSocialProfile(method, displayName, avatarUrl);
    if (!TrimText(avatarUrl).empty()) TAccountAvatarCache::StartDownload(avatarUrl);
  }
  try {
    TPosLaunchTelemetryService::ReportSignedInStart();
  } catch (...) {
  }
}

void TServerAuthService::ReapPollWorkers(bool wait) {
  TAuthModule& m = Module();
  std::lock_guard<std::mutex> g(m.Lock);
  for (auto it = m.Retired.end(); it != m.Retired.begin();) {
    --it;
    TSocialPollWorker& w = **it;
    if (wait && !w.Finished()) WaitBounded([&] { return w.Finished(); });
    if (w.Finished()) it = m.Retired.erase(it);
  }
  for (auto it = m.Cancels.begin(); it != m.Cancels.end();) {
    TBackgroundWorker& c = **it;
    if (wait && !c.Finished()) WaitBounded([&] { return c.Finished(); });
    it = c.Finished() ? m.Cancels.erase(it) : std::next(it);
  }
}

int TServerAuthService::RetiredWorkerCountForTests() {
  std::lock_guard<std::mutex> g(Module().Lock);
  return static_cast<int>(Module().Retired.size());
}

std::string TServerAuthService::SocialErrorText(const std::string& code) {
  struct TCodeText {
    const char* Code;
    TUiTextPair Text;
  };
  static const TUiTextPair kNotConfigured{"이 소셜 로그인은 아직 준비 중입니다.",
                                          "This sign-in option is not available yet."};
  static const TUiTextPair kDenied{"로그인이 취소되었습니다.", "Sign-in was cancelled."};
  static const TUiTextPair kLinked{"이 소셜 계정은 이미 다른 매장에 연결되어 있습니다.",
                                   "This social account is already linked to another store."};
  static const TUiTextPair kProvider{"소셜 로그인 인증에 실패했습니다. 잠시 후 다시 시도해 주세요.",
                                     "Social sign-in failed. Please try again shortly."};
  static const TUiTextPair kConfirm{"확인 코드를 여러 번 잘못 입력해 로그인을 중단했습니다. 다시 시도해 주세요.",
                                    "Too many wrong confirmation codes. Please start again."};
  static const TUiTextPair kIncomplete{"로그인 처리를 완료하지 못했습니다. 다시 시도해 주세요.",
                                       "The sign-in could not be completed. Please try again."};
  static const TUiTextPair kPasswords{"비밀번호를 여러 번 잘못 입력했습니다. 다시 시도해 주세요.",
                                      "Too many wrong passwords. Please start again."};
  static const TUiTextPair kExpired{"로그인 시간이 초과되었습니다. 다시 시도해 주세요.",
                                    "The sign-in request expired. Please try again."};
  static const TUiTextPair kUnreachable{"서버에 연결할 수 없습니다.", "Unable to reach the server."};
  static const TCodeText table[] = {
      {"provider_not_configured", kNotConfigured}, {"access_denied", kDenied},
      {"identity_linked_other_store", kLinked},    {"provider_token_failed", kProvider},
      {"provider_profile_failed", kProvider},      {"provider_authorize_failed", kProvider},
      {"pos_confirm_failed", kConfirm},            {"consumed", kIncomplete},
      {"flow_not_found", kIncomplete},             {"invalid_response", kIncomplete},
      {"too_many_attempts", kPasswords},           {"expired", kExpired},
      {"flow_expired", kExpired},
  };
  if (code.empty()) return UiText(kUnreachable);
  for (const TCodeText& t : table)
    if (code == t.Code) return UiText(t.Text);
  return UiText("소셜 로그인 처리 중 오류가 발생했습니다. (", "Social sign-in failed. (") + code + ")";
}

std::string TServerAuthService::ProviderDisplayName(const std::string& provider) {
  if (provider == "kakao") return UiText("카카오", "Kakao");
  if (provider == "naver") return UiText("네이버", "Naver");
  if (provider == "google") return "Google";
  return provider;
}

}  // namespace varnel
