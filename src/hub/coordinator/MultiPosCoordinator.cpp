#include "hub/coordinator/MultiPosCoordinator.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

#include "backoffice/RuntimePolicyService.h"
#include "backoffice/ServerApiClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/UrlParts.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/MultiPosServerCall.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using S = TMultiPosSettingsService;
using TRegistry = TMultiPosDeviceRegistryService;

constexpr const char* kSignInText = "서버 로그인이 필요합니다.";
constexpr const char* kPublishFailedText = "서버에 메인 주소 등록 실패";
constexpr const char* kNoLanLog = "MultiPosCoordinator: no LAN IPv4 candidates; skip endpoint publish";
constexpr int kInitialWaitSec = 60;

// Guards the worker slot's use and the last hub start error.
std::mutex g_lock;
TWorkerSlot g_worker;
std::string g_lastHubError;
std::atomic<bool> g_shutdown{false};

// Touched by steps A and B and the network step of one cycle, one after the other.
std::atomic<int> g_nextWaitSec{kInitialWaitSec};
std::atomic<uint64_t> g_lastGraceFetchTick{0};  // 0: never
std::atomic<bool> g_gracePushPending{false};
std::mutex g_probeLock;
std::string g_probeOutcome = "none";  // "none", "ok" or "fail"
std::string g_probeError;
// The first probe that reached the main after the approval asks for its catalog.
std::atomic<bool> g_catalogAsked{false};

void SetLastHubError(const std::string& text) {
  std::lock_guard<std::mutex> g(g_lock);
  g_lastHubError = text;
}

std::string LastHubError() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_lastHubError;
}

void SetProbe(const std::string& outcome, const std::string& error) {
  std::lock_guard<std::mutex> g(g_probeLock);
  g_probeOutcome = outcome;
  g_probeError = error;
}

void GetProbe(std::string& outcome, std::string& error) {
  std::lock_guard<std::mutex> g(g_probeLock);
  outcome = g_probeOutcome;
  error = g_probeError;
}

// Quietly: a terminal that runs no hub gets no stop lines every cycle.
void StopHubIfAny() {
  if (TLocalHubHttpServer::HasServer()) TLocalHubHttpServer::Stop();
}

bool IsWaitingStatus(TMultiPosDeviceStatus status) {
  return status == TMultiPosDeviceStatus::Pending || status == TMultiPosDeviceStatus::Rejected ||
         status == TMultiPosDeviceStatus::Revoked;
}

// Whole seconds since the last good hub session (local time); none when no
// time is stored or it does not parse.
bool LastSessionAgeSec(int64_t& age) {
  TDateTime last = 0;
  if (!TAppClock::TryParsePlainTimestamp(S::GetLastSessionOkAt(), last)) return false;
  const int64_t ms = std::llround((NowLocal() - last) * 86400000.0);
  age = ms > 0 ? ms / 1000 : 0;
  return true;
}

// The sub terminal's heartbeat, appended to the grace query.
std::string HeartbeatQuery(const std::string& terminalId, TMultiPosDeviceStatus status) {
  std::string outcome, error;
  GetProbe(outcome, error);
  if (status != TMultiPosDeviceStatus::Approved) outcome = "none";
  int64_t age = 0;
  const bool hasAge = LastSessionAgeSec(age);
  const std::string id = TrimText(terminalId);
  if (id.empty()) return std::string();
  std::string word = LowerAscii(TrimText(outcome));
  if (word != "ok" && word != "fail") word = "none";
  std::string query = "&role=sub&terminalId=" + PercentEncode(id) +
                      "&appVersion=" + PercentEncode(TrimText(AppProductVersion)) + "&hubProbe=" + word;
  if (hasAge) query += "&hubOkAgeSec=" + std::to_string(age);
  if (word == "fail" && !TrimText(error).empty()) query += "&hubError=" + PercentEncode(TrimText(error));
  return query;
}

// Device tokens that did not come: the log line that applies; the cache stays.
void LogTokensKept(const TMultiPosDeviceTokensResult& tokens) {
  if (tokens.HttpStatus == 404)
    LogLine("MultiPosCoordinator: device tokens 404; keep approved-token cache");
  else if (!TrimText(tokens.ErrorMessage).empty())
    LogLine("MultiPosCoordinator: device tokens keep cache: " + tokens.ErrorMessage);
  else if (tokens.HttpStatus != 200)
    LogLine("MultiPosCoordinator: device tokens HTTP " + std::to_string(tokens.HttpStatus) +
            "; keep approved-token cache");
}

bool TokensUsable(const TMultiPosDeviceTokensResult& tokens) { return tokens.HttpStatus == 200 && tokens.HasDeviceList; }

// ---- the three steps ---------------------------------------------------------------

void StepA(TMultiPosTickInput& in, TMultiPosTickNet& net) {
  in = TMultiPosTickInput{};
  net = TMultiPosTickNet{};
  in.Role = S::GetRole();
  in.SignedIn = TServerSessionService::IsSignedIn();
  in.MultiPosEnabled = S::IsMultiPosRole();
  in.BaseUrl = TServerSessionService::GetServerBaseUrl();
  in.AuthToken = TServerSessionService::GetAuthToken();
  in.StoreId = TServerSessionService::GetServerStoreId();
  in.TerminalId = S::GetTerminalId();
  in.HubPort = S::GetHubPort();
  in.AppVersion = AppProductVersion;
  in.HeartbeatSec = RuntimePolicy::GetMultiPosHeartbeatIntervalSec();
  switch (in.Role) {
    case TMultiPosRole::Main:
      in.AdvertiseIpv4 = S::GetAdvertiseIpv4();
      in.AdvertiseChosen = S::IsAdvertiseIpv4Chosen();
      if (!TLocalHubHttpServer::IsRunning()) {
        std::string error;
        SetLastHubError(TLocalHubHttpServer::Start(error) ? std::string() : error);
      }
      if (!in.SignedIn) {
        S::StartGraceAnchorIfNone();
      } else if (g_gracePushPending) {
        in.GraceAnchorAt = S::GetGraceAnchorAt();
        in.PushGraceAnchor = !TrimText(in.GraceAnchorAt).empty();
      }
      break;
    case TMultiPosRole::Sub:
      StopHubIfAny();
      if (in.SignedIn) {
        in.DeviceStatus = TRegistry::GetDeviceStatus();
        in.PollDeviceStatus = IsWaitingStatus(in.DeviceStatus);
        in.ProbeMainHub = in.DeviceStatus == TMultiPosDeviceStatus::Approved;
        if (in.ProbeMainHub) {
          in.MainHosts = S::GetMainHosts();
          in.ManualMainHost = S::GetManualMainHost();
          in.ManualMainPort = S::GetManualMainPort();
          in.DeviceToken = S::GetDeviceToken();
          in.SubTerminalId = in.TerminalId;
          in.TerminalName = S::GetTerminalDisplayName();
        }
      }
      in.HubProbeQuery = HeartbeatQuery(in.TerminalId, in.DeviceStatus);
      break;
    default:
      StopHubIfAny();
      break;
  }
}

void NetworkStep(const TMultiPosTickInput& in, TMultiPosTickNet& net) {
  if (!in.SignedIn) return;
  if (in.MultiPosEnabled) {
    const uint64_t now = GetTickCount64();
    const uint64_t last = g_lastGraceFetchTick;
    const bool recent = last != 0 && now - last < static_cast<uint64_t>(std::max(in.HeartbeatSec, 0)) * 1000u;
    if (!recent) {
      net.Grace = GuardedServerCall<TMultiPosGraceResult>([&] {
        return TServerApiClient::GetMultiPosGrace(in.BaseUrl, in.AuthToken, in.StoreId, in.HubProbeQuery);
      });
      net.GraceFetched = true;
      g_lastGraceFetchTick = now != 0 ? now : 1;
    }
  }
  if (in.PushGraceAnchor) {
    net.GracePush = GuardedServerCall<TMultiPosGraceResult>([&] {
      return TServerApiClient::PutMultiPosGrace(in.BaseUrl, in.AuthToken, in.StoreId, in.GraceAnchorAt, false);
    });
    net.GracePushed = true;
  }
  if (in.Role == TMultiPosRole::Main) {
    std::string discovered;
    S::DiscoverLanIpv4List(net.LanDiscoverError, discovered);
    net.KeptAdvertiseIpv4 = S::KeptAdvertiseIpv4(in.AdvertiseIpv4, in.AdvertiseChosen, discovered);
    net.LanIpv4List = S::PublishedLanIpv4List(net.KeptAdvertiseIpv4, discovered);
    std::string firstError;
    S::DiscoverFirstLanIpv4(firstError, net.AdvertiseIpv4);
    if (net.LanDiscoverError.empty()) net.LanDiscoverError = firstError;
    if (S::CountHostList(net.LanIpv4List) > 0) {
      net.Endpoint = GuardedServerCall<TMultiPosMainEndpoint>([&] {
        return TServerApiClient::PutMultiPosMainEndpoint(in.BaseUrl, in.AuthToken, in.StoreId, in.TerminalId,
                                                         net.LanIpv4List, in.HubPort, in.AppVersion);
      });
      net.EndpointPublished = true;
    }
    net.Tokens = GuardedServerCall<TMultiPosDeviceTokensResult>([&] {
      return TServerApiClient::GetMultiPosDeviceTokens(in.BaseUrl, in.AuthToken, in.StoreId, in.TerminalId);
    });
    net.TokensFetched = true;
  } else if (in.Role == TMultiPosRole::Sub) {
    if (in.PollDeviceStatus) {
      net.DevicePollOk = TRegistry::FetchDeviceStatus(in.BaseUrl, in.AuthToken, in.TerminalId, in.StoreId, net.Device,
                                                      net.DevicePollError);
      net.DevicePolled = true;
    }
    if (in.ProbeMainHub) {
      net.HubProbeOk = S::TryMainHosts(in.MainHosts, in.ManualMainHost, net.HubProbeError, net.HubProbeStopped,
                                       net.ConnectedHost, in.TerminalName, in.SubTerminalId, in.StoreId,
                                       in.DeviceToken, in.ManualMainPort);
      net.HubProbed = true;
    }
  }
}

// One part of step B; a setting it cannot write is logged and the rest goes on.
template <typename F>
void Guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    LogLine(std::string("MultiPosCoordinator: ") + what + ": " + e.what());
  }
}

void StepBMain(const TMultiPosTickInput& in, const TMultiPosTickNet& net) {
  if (!in.SignedIn) {
    TLocalHubHttpServer::RefreshAuthSnapshot();
    return;
  }
  S::ClearGraceAnchor();
  if (S::CountHostList(net.LanIpv4List) > 0) {
    // The address the owner chose stays, and so does one found before
    // while this PC still has it; otherwise the first one found now.
    Guarded("advertise address", [&] {
      if (S::IsAdvertiseIpv4Chosen()) return;
      const std::string stored = TrimText(S::GetAdvertiseIpv4());
      if (!stored.empty() && SameTextAscii(stored, TrimText(net.KeptAdvertiseIpv4))) return;
      if (!TrimText(net.AdvertiseIpv4).empty()) S::SetAdvertiseIpv4(net.AdvertiseIpv4);
    });
    if (net.EndpointPublished) {
      if (net.Endpoint.Ok) {
        S::ClearGraceAnchor();
        S::SetPendingDeviceCount(net.Endpoint.PendingDeviceCount);
      } else {
        std::string error = TrimText(net.Endpoint.ErrorMessage);
        if (error.empty()) error = kPublishFailedText;
        LogLine("MultiPosCoordinator: endpoint publish failed: " + error);
        S::StartGraceAnchorIfNone();
        g_gracePushPending = true;
      }
    }
  } else {
    LogLine(kNoLanLog);
  }
  if (net.TokensFetched) {
    if (TokensUsable(net.Tokens))
      S::SaveApprovedDevices(net.Tokens.Devices);
    else
      LogTokensKept(net.Tokens);
  }
  TLocalHubHttpServer::RefreshAuthSnapshot();
}

// True when this cycle's poll brought the approval.
bool StepBSub(const TMultiPosTickInput& in, const TMultiPosTickNet& net) {
  if (!in.SignedIn) {
    S::GetGraceState();
    return false;
  }
  bool justApproved = false;
  if (net.DevicePolled) {
    Guarded("sub device poll", [&] {
      std::string message;
      const TMultiPosDeviceStatus status =
          TRegistry::ApplyDeviceStatusPoll(net.DevicePollOk, net.Device, net.DevicePollError, message);
      if (!message.empty()) LogLine("MultiPosCoordinator: sub device poll: " + message);
      justApproved = status == TMultiPosDeviceStatus::Approved && in.DeviceStatus != TMultiPosDeviceStatus::Approved;
    });
  }
  if (net.HubProbed) {
    if (net.HubProbeOk) {
      Guarded("connected main host", [&] { S::SetConnectedMainHost(net.ConnectedHost); });
      SetProbe("ok", std::string());
      if (TRegistry::TakeApprovalCatalogDue()) g_catalogAsked = true;
    } else {
      LogLine("MultiPosCoordinator: approved sub Hub probe failed: " + net.HubProbeError);
      SetProbe("fail", net.HubProbeError);
    }
  }
  return justApproved;
}

void StepB(const TMultiPosTickInput& in, const TMultiPosTickNet& net) {
  if (net.GraceFetched) S::SyncGraceFromServer(net.Grace);
  if (net.GracePushed) {
    if (net.GracePush.Ok) {
      if (!TrimText(net.GracePush.GraceAnchorAt).empty()) S::SetGraceAnchorAt(net.GracePush.GraceAnchorAt);
      g_gracePushPending = false;
    } else {
      LogLine("MultiPosCoordinator: grace anchor push: " + net.GracePush.ErrorMessage);
    }
  }
  bool justApproved = false;
  if (in.Role == TMultiPosRole::Main) StepBMain(in, net);
  if (in.Role == TMultiPosRole::Sub) justApproved = StepBSub(in, net);

  int wait = RuntimePolicy::GetMultiPosHeartbeatIntervalSec();
  if (in.Role == TMultiPosRole::Sub) {
    const TMultiPosDeviceStatus stored = TRegistry::GetDeviceStatus();
    if (justApproved)
      wait = 1;
    else if (stored == TMultiPosDeviceStatus::Pending)
      wait = TRegistry::GetStatusPollIntervalSec();
    else if (stored == TMultiPosDeviceStatus::Approved && S::GetLastSessionOkAt().empty())
      wait = 5;
  }
  g_nextWaitSec = wait;
}

// A step on the UI thread; a failure is logged and the cycle goes on.
void OnUiThread(const char* what, const std::function<void()>& step) {
  UiDispatcher().SendSync([&] {
    try {
      step();
    } catch (const std::exception& e) {
      LogLine(std::string("MultiPosCoordinator: ") + what + " failed: " + e.what());
    }
  });
}

int CycleWaitSec() {
  int wait = g_nextWaitSec;
  if (wait < 1) wait = RuntimePolicy::GetMultiPosHeartbeatIntervalSec();
  return wait;
}

void WorkerExecute(const TWorkerToken& token) {
  while (!token.Terminated()) {
    TMultiPosTickInput in;
    TMultiPosTickNet net;
    OnUiThread("step A", [&] { StepA(in, net); });
    if (token.Terminated()) break;
    try {
      NetworkStep(in, net);
    } catch (const std::exception& e) {
      LogLine(std::string("MultiPosCoordinator: network step failed: ") + e.what());
    }
    if (token.Terminated()) break;
    OnUiThread("step B", [&] { StepB(in, net); });
    const int wait = CycleWaitSec();
    for (int i = 0; i < wait && !token.Terminated(); ++i) AppSleepMs(1000);
  }
}

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------

void TMultiPosCoordinator::Start() {
  if (g_shutdown) {
    LogLine("MultiPosCoordinator.Start: ignored after shutdown");
    return;
  }
  bool started;
  {
    std::lock_guard<std::mutex> g(g_lock);
    started = g_worker.Start(WorkerExecute);
  }
  if (started) LogLine("MultiPosCoordinator: started");
}

void TMultiPosCoordinator::Shutdown(const std::function<void()>& pumpSynchronised) {
  const uint64_t begin = GetTickCount64();
  LogLine("MultiPosCoordinator.Shutdown: begin");
  if (g_shutdown.exchange(true)) {
    LogLine("MultiPosCoordinator.Shutdown: already started; Hub Stop only");
  } else {
    const std::function<void()> pump =
        pumpSynchronised ? pumpSynchronised : std::function<void()>([] { UiDispatcher().ProcessPending(); });
    const uint64_t workerStart = GetTickCount64();
    switch (g_worker.Stop(kShutdownWaitMs, 10, pump)) {
      case TWorkerSlot::TStopResult::Finished:
        LogElapsed("MultiPosCoordinator.Shutdown: worker stopped", workerStart);
        break;
      case TWorkerSlot::TStopResult::Abandoned:
        LogElapsed("MultiPosCoordinator.Shutdown: worker wait timed out", workerStart);
        break;
      case TWorkerSlot::TStopResult::NoWorker:
        LogLine("MultiPosCoordinator.Shutdown: no worker");
        break;
    }
  }
  const uint64_t hubStart = GetTickCount64();
  TLocalHubHttpServer::Stop();
  LogElapsed("MultiPosCoordinator.Shutdown: LocalHubHttpServer.Stop", hubStart);
  LogElapsed("MultiPosCoordinator.Shutdown: done", begin);
}

bool TMultiPosCoordinator::TakeCatalogAsked() { return g_catalogAsked.exchange(false); }

void TMultiPosCoordinator::ResetForTests() {
  g_worker.Stop(kShutdownWaitMs, 10, [] { UiDispatcher().ProcessPending(); });
  g_shutdown = false;
  SetLastHubError(std::string());
  g_nextWaitSec = kInitialWaitSec;
  g_lastGraceFetchTick = 0;
  g_gracePushPending = false;
  g_catalogAsked = false;
  SetProbe("none", std::string());
}

int TMultiPosCoordinator::RunCycleForTests() {
  TMultiPosTickInput in;
  TMultiPosTickNet net;
  StepA(in, net);
  NetworkStep(in, net);
  StepB(in, net);
  return CycleWaitSec();
}

// ---- direct operations ------------------------------------------------------------------

bool TMultiPosCoordinator::EnsureHubRunning(std::string& errorText) {
  errorText.clear();
  if (TLocalHubHttpServer::IsRunning()) {
    SetLastHubError(std::string());
    return true;
  }
  if (!TLocalHubHttpServer::Start(errorText)) {
    SetLastHubError(errorText);
    return false;
  }
  SetLastHubError(std::string());
  return true;
}

void TMultiPosCoordinator::ApplyRoleChange() {
  std::string error;
  if (S::GetRole() == TMultiPosRole::Main) {
    if (!EnsureHubRunning(error)) {
      LogLine("MultiPosCoordinator.ApplyRoleChange: " + error);
      return;
    }
    std::string ignored;
    PublishMainEndpointNow(ignored);
    RefreshDeviceTokensNow(ignored);
    return;
  }
  TLocalHubHttpServer::Stop();
}

bool TMultiPosCoordinator::PublishMainEndpointNow(std::string& errorText) {
  errorText.clear();
  if (!TServerSessionService::IsSignedIn()) {
    S::StartGraceAnchorIfNone();
    S::PushLocalGraceAnchorToServer();
    errorText = kSignInText;
    return false;
  }
  S::RefreshGraceFromServer();
  S::ClearGraceAnchor();
  std::string discoverError, discovered;
  S::DiscoverLanIpv4List(discoverError, discovered);
  const std::string chosen = S::KeptAdvertiseIpv4(S::GetAdvertiseIpv4(), S::IsAdvertiseIpv4Chosen(), discovered);
  const std::string list = S::PublishedLanIpv4List(chosen, discovered);
  if (S::CountHostList(list) == 0) {
    errorText = "등록할 LAN IP 후보가 없습니다.";
    if (!discoverError.empty()) errorText += " (" + discoverError + ")";
    LogLine(kNoLanLog);
    return false;
  }
  if (chosen.empty()) {
    std::string first;
    S::DiscoverFirstLanIpv4(discoverError, first);
    if (first.empty()) {
      errorText = "메인 LAN IP가 비어 있습니다.";
      return false;
    }
    S::SetAdvertiseIpv4(first);
  }
  const TMultiPosMainEndpoint endpoint = GuardedServerCall<TMultiPosMainEndpoint>([&] {
    return TServerApiClient::PutMultiPosMainEndpoint(
        TServerSessionService::GetServerBaseUrl(), TServerSessionService::GetAuthToken(),
        TServerSessionService::GetServerStoreId(), S::GetTerminalId(), list, S::GetHubPort(), AppProductVersion);
  });
  if (endpoint.Ok) {
    S::ClearGraceAnchor();
    S::SetPendingDeviceCount(endpoint.PendingDeviceCount);
    return true;
  }
  errorText = TrimText(endpoint.ErrorMessage);
  if (errorText.empty()) errorText = kPublishFailedText;
  LogLine("MultiPosCoordinator: endpoint publish failed: " + errorText);
  S::StartGraceAnchorIfNone();
  S::PushLocalGraceAnchorToServer();
  return false;
}

bool TMultiPosCoordinator::RefreshDeviceTokensNow(std::string& errorText) {
  errorText.clear();
  if (S::GetRole() != TMultiPosRole::Main) return true;
  if (!TServerSessionService::IsSignedIn()) {
    TLocalHubHttpServer::RefreshAuthSnapshot();
    errorText = kSignInText;
    return false;
  }
  const TMultiPosDeviceTokensResult tokens = GuardedServerCall<TMultiPosDeviceTokensResult>([] {
    return TServerApiClient::GetMultiPosDeviceTokens(TServerSessionService::GetServerBaseUrl(),
                                                     TServerSessionService::GetAuthToken(),
                                                     TServerSessionService::GetServerStoreId(), S::GetTerminalId());
  });
  if (TokensUsable(tokens)) {
    S::SaveApprovedDevices(tokens.Devices);
    TLocalHubHttpServer::RefreshAuthSnapshot();
    return true;
  }
  LogTokensKept(tokens);
  TLocalHubHttpServer::RefreshAuthSnapshot();
  errorText = TrimText(tokens.ErrorMessage);
  if (errorText.empty()) errorText = "device tokens HTTP " + std::to_string(tokens.HttpStatus);
  return false;
}

bool TMultiPosCoordinator::ClearMainEndpointNow(std::string& errorText) {
  errorText.clear();
  if (!TServerSessionService::IsSignedIn()) {
    errorText = kSignInText;
    return false;
  }
  const TMultiPosMainEndpoint r = GuardedServerCall<TMultiPosMainEndpoint>([] {
    return TServerApiClient::ClearMultiPosMainEndpoint(TServerSessionService::GetServerBaseUrl(),
                                                       TServerSessionService::GetAuthToken(),
                                                       TServerSessionService::GetServerStoreId());
  });
  if (r.Ok) return true;
  errorText = TrimText(r.ErrorMessage);
  if (errorText.empty()) errorText = "메인 주소 해제 실패";
  return false;
}

void TMultiPosCoordinator::GetStatusLine(std::string& text) {
  switch (S::GetRole()) {
    case TMultiPosRole::Main: {
      const std::string hubError = LastHubError();
      std::string discoverError, list;
      S::DiscoverLanIpv4List(discoverError, list);
      const int count = S::CountHostList(list);
      std::string advertise = TrimText(S::GetAdvertiseIpv4());
      if (!advertise.empty()) advertise += ":" + std::to_string(S::GetHubPort());
      if (!hubError.empty()) {
        text = UiText("설정 오류 · Hub: ", "Setup error · Hub: ") + hubError;
      } else if (!TLocalHubHttpServer::IsRunning()) {
        text = UiText("연결 안 됨 · 메인 Hub 미기동", "Not connected · main Hub not running");
      } else if (count > 0) {
        text = UiTextFormat("연결됨 · 등록 IP %d개 · Hub %s", "Connected · %d published IP(s) · Hub %s",
                            {count, advertise}) +
               TLocalHubSubPresenceService::StatusSuffix();
      } else if (!advertise.empty()) {
        text = UiText("연결됨 · 메인 Hub 수신 중 · ", "Connected · main Hub listening · ") + advertise +
               TLocalHubSubPresenceService::StatusSuffix();
      } else {
        text = UiText("연결됨 · 메인 Hub 수신 중", "Connected · main Hub listening") +
               TLocalHubSubPresenceService::StatusSuffix();
      }
      return;
    }
    case TMultiPosRole::Sub: {
      std::string main = S::GetMainBaseUrl();
      if (StartsWith(LowerAscii(main), "http://")) main.erase(0, 7);
      if (main.empty()) {
        text = UiText("설정 오류 · 메인 주소 없음", "Setup error · main address missing");
        return;
      }
      const int candidates = S::CountHostList(S::GetMainHosts());
      const std::string last = S::GetLastSessionOkAt();
      if (!last.empty())
        text = UiTextFormat("페어링됨 · 메인 %s · 후보 %d개 · 마지막 확인 %s",
                            "Paired · main %s · %d candidate(s) · last ok %s", {main, candidates, last});
      else
        text = UiTextFormat("페어링됨 · 메인 연결 미확인 · %s · 후보 %d개", "Paired · main not verified · %s · %d candidate(s)",
                            {main, candidates});
      return;
    }
    default:
      text = UiText("멀티 POS 사용 안 함", "Multi POS disabled");
      return;
  }
}

}  // namespace varnel
