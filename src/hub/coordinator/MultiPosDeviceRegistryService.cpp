/*
 * Carries out both sides of sub terminal registration: an action builds a server context, makes a
 * guarded back-office call and, where the reply changes local state, copies it into the settings.
 * On a sub, the replies to registration, rename and poll all pass through ApplyDeviceInfo, so
 * status, token and main address move together. On a main, approve, revoke and rename edit the
 * cache of approved devices first and refresh the hub's auth snapshot after it. A worker's poll is
 * split into SubContext, FetchDeviceStatus and ApplyDeviceStatusPoll, with only the middle one off
 * the UI thread.
 */
#include "hub/coordinator/MultiPosDeviceRegistryService.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "core/AppVersion.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LanAddressTable.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosServerCall.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using S = TMultiPosSettingsService;

constexpr const char* kSignInText = "서버 로그인이 필요합니다.";
constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a TDateTime

// Seconds to wait between status polls. Held in memory only, so a restart begins at the minimum
// again.
std::atomic<int> g_pollIntervalSec{TMultiPosDeviceRegistryService::kMinPollIntervalSec};

void ResetBackOff() { g_pollIntervalSec = TMultiPosDeviceRegistryService::kMinPollIntervalSec; }

// Doubles the wait up to the cap: 10, 20, 40, then 60, because 80 would exceed
// kMaxPollIntervalSec.
void IncreaseBackOff() {
  int interval = std::max(g_pollIntervalSec.load(), TMultiPosDeviceRegistryService::kMinPollIntervalSec);
  g_pollIntervalSec = std::min(interval * 2, TMultiPosDeviceRegistryService::kMaxPollIntervalSec);
}

// The limit counts bytes, not characters: a Hangul syllable takes three bytes in UTF-8, so 20
// bytes have room for six of them. Trimming comes first so that leading blanks do not use up the
// limit.
std::string CutName(const std::string& name) { return std::string(Utf8CutToBytes(TrimText(name), TMultiPosDeviceRegistryService::kMaxNameBytes)); }

// Compares whole trimmed lines without regard to ASCII case, so a host that is merely the
// beginning of a longer one does not count as present.
bool ContainsLine(const std::string& list, const std::string& host) {
  for (const std::string& line : SplitLines(list))
    if (SameTextAscii(TrimText(line), host)) return true;
  return false;
}

// Set when a poll brought the approval, until the coordinator reaches the main with it.
std::atomic<bool> g_approvalCatalogDue{false};

// What the back office says of this terminal's own registration.
void ApplyDeviceInfo(const TMultiPosDeviceInfo& d) {
  // Must run before SetDeviceStatus below, because it compares the new status with the stored one.
  // Only the change to approved sets the flag; a repeated approved answer leaves it alone.
  if (d.Status == TMultiPosDeviceStatus::Approved && S::GetDeviceStatus() != TMultiPosDeviceStatus::Approved)
    g_approvalCatalogDue = true;
  S::SetDeviceStatus(d.Status);
  // A blank name in the reply keeps the stored one, while the confirm code and identify time are
  // overwritten even with empty values.
  if (!TrimText(d.DeviceName).empty()) S::SetDeviceName(d.DeviceName);
  S::SetConfirmCode(d.ConfirmCode);
  S::SetIdentifyUntil(d.IdentifyUntil);
  // Any status but approved drops the token, so a revoked or rejected terminal keeps no
  // credential, and the main's address in the reply is not applied.
  if (d.Status != TMultiPosDeviceStatus::Approved) {
    S::SetDeviceToken("");
    return;
  }
  // An approved reply may come without a token; the stored one then stays and is used for the
  // connection below.
  if (!TrimText(d.DeviceToken).empty()) S::SetDeviceToken(d.DeviceToken);
  std::string token = TrimText(d.DeviceToken);
  if (token.empty()) token = S::GetDeviceToken();
  // The full address list is preferred, and the single address stands in when the list is blank.
  std::string hosts = TrimText(d.MainLanIpv4List);
  if (hosts.empty()) hosts = TrimText(d.MainLanIpv4);
  int port = d.MainHubPort;
  // A reply without a usable hub port falls back to the port stored for the manual main.
  if (port < 1) port = S::GetManualMainPort();
  // The connection is configured only when token, host and port are all known; otherwise the
  // previous connection settings stay as they are.
  if (!token.empty() && !hosts.empty() && port > 0) S::ConfigureSubConnection(hosts, port, TrimText(d.MainLanIpv4));
}

// Before a registration: the main terminal's hub must answer, found through
// the back office's main endpoint and the manual main host.
bool ProbeMainHub(std::string& errorText) {
  if (!TServerSessionService::IsSignedIn()) {
    errorText = kSignInText;
    return false;
  }
  int port = S::GetManualMainPort();
  // The stored manual host counts only while its use is switched on; an empty string here means
  // there is none.
  const std::string manualHost = S::GetUseManualMain() ? S::GetManualMainHost() : std::string();
  const TMultiPosMainEndpoint endpoint = GuardedServerCall<TMultiPosMainEndpoint>([] {
    return TServerApiClient::GetMultiPosMainEndpoint(TServerSessionService::GetServerBaseUrl(),
                                                     TServerSessionService::GetAuthToken(),
                                                     TServerSessionService::GetServerStoreId());
  });
  std::string hosts;
  // The back office's answer replaces the stored hosts and port. If the call fails, a manual host
  // is still enough to go on with; without one there is nothing to probe, and the function ends
  // with an error.
  if (endpoint.Ok) {
    hosts = TrimText(endpoint.LanIpv4List);
    if (hosts.empty()) hosts = TrimText(endpoint.LanIpv4);
    if (endpoint.HubPort > 0) port = endpoint.HubPort;
    // Stored before the manual host is put in front, so the saved list holds only what the back
    // office returned.
    S::SetMainHosts(hosts);
    S::SetManualMainPort(port);
  } else if (manualHost.empty()) {
    errorText = TrimText(endpoint.ErrorMessage);
    if (errorText.empty())
      errorText = "등록된 메인 POS 주소가 없습니다. 메인에서 「이 PC를 메인으로 설정」을 먼저 하세요.";
    return false;
  }
  // A host already in the list is not put in front again (whole lines compare).
  if (!manualHost.empty()) {
    if (hosts.empty())
      hosts = manualHost;
    else if (!ContainsLine(hosts, manualHost))
      hosts = manualHost + "\r\n" + hosts;
  }
  std::string lastError;
  // Hosts are tried in list order, the manual one first if it was added, and the first healthy
  // answer wins. Each failure overwrites lastError, so the user sees the error of the last host
  // tried.
  for (const std::string& line : SplitLines(hosts)) {
    const std::string host = TrimText(line);
    if (host.empty()) continue;
    TLocalHubHealthResult health;
    TLocalHubApiClient::Health(FormatSafe("http://%s:%d", {host, port}), health);
    if (health.Ok) {
      // The hub has answered by now, so a settings error while remembering the host must not turn
      // the probe into a failure.
      try {
        S::SetManualMainHost(host);
        S::SetUseManualMain(true);
      } catch (const EMultiPosSettingsError&) {
      }
      return true;
    }
    lastError = health.ErrorMessage;
  }
  errorText = !TrimText(lastError).empty() ? lastError : std::string("메인 Hub에 연결하지 못했습니다.");
  return false;
}

// The device action's answer, or false with its error text.
bool MainAction(std::string& errorText, TMultiPosDeviceResult& result,
                TMultiPosDeviceResult (*call)(const std::string&, const std::string&, const std::string&, int64_t),
                int64_t deviceId) {
  // Shared path for the actions that need nothing but the device id. The function pointer selects
  // the server call; result stays as the caller passed it when the context cannot be built, and
  // otherwise holds the reply even if the call failed.
  TMultiPosServerContext c;
  if (!TMultiPosDeviceRegistryService::MainContext(c, errorText)) return false;
  result = GuardedServerCall<TMultiPosDeviceResult>([&] { return call(c.BaseUrl, c.Token, c.StoreId, deviceId); });
  if (!result.Ok) errorText = result.ErrorMessage;
  return result.Ok;
}

}  // namespace

// ---- this terminal -------------------------------------------------------------

TMultiPosDeviceStatus TMultiPosDeviceRegistryService::GetDeviceStatus() { return S::GetDeviceStatus(); }
std::string TMultiPosDeviceRegistryService::GetDeviceName() { return S::GetDeviceName(); }
std::string TMultiPosDeviceRegistryService::GetConfirmCode() { return S::GetConfirmCode(); }

std::string TMultiPosDeviceRegistryService::GetDeviceNameOrDefault() {
  const std::string name = TrimText(S::GetDeviceName());
  return name.empty() ? std::string("주문포스1") : name;
}

// A missing or unreadable time makes the parse fail, which counts as not active.
bool TMultiPosDeviceRegistryService::IsIdentifyActive() {
  TDateTime until = 0;
  return TryReadServerTime(S::GetIdentifyUntil(), until) && until > NowLocal();
}

bool TMultiPosDeviceRegistryService::NeedsApproval() {
  if (S::GetRole() != TMultiPosRole::Sub) return false;
  switch (S::GetDeviceStatus()) {
    case TMultiPosDeviceStatus::Pending:
    case TMultiPosDeviceStatus::Rejected:
    case TMultiPosDeviceStatus::Revoked:
      return true;
    // Covers the states without an explicit refusal, including approved: without a token the
    // terminal still cannot work as a sub, so approval counts as outstanding.
    default:
      return S::GetDeviceToken().empty();
  }
}

int TMultiPosDeviceRegistryService::GetStatusPollIntervalSec() {
  return std::max(g_pollIntervalSec.load(), kMinPollIntervalSec);
}

// The checks run from local to remote, and the role changes only after all have passed: a main
// must have no approved subs left, the main's hub must answer, and the sign-in and store must be
// present. Until then a failure leaves the role untouched.
bool TMultiPosDeviceRegistryService::RequestRegistration(const std::string& deviceName, std::string& errorText) {
  errorText.clear();
  if (S::GetRole() == TMultiPosRole::Main && !CanLeaveMainRole(errorText)) return false;
  if (!ProbeMainHub(errorText)) return false;
  TMultiPosServerContext c;
  if (!SubContext(c, errorText)) return false;
  bool roleChanged = false;
  // Remembers whether this call made the terminal a sub. Only then does a refused request reset it
  // to standalone; a terminal that was a sub already keeps its role and device fields.
  if (S::GetRole() != TMultiPosRole::Sub) {
    S::SetRole(TMultiPosRole::Sub);
    roleChanged = true;
  }
  std::string discoverError, lanIpv4;
  // The address merely accompanies the request. discoverError is not examined, so a failed
  // discovery does not stop the registration.
  S::DiscoverFirstLanIpv4(discoverError, lanIpv4);
  const std::string hostName = TrimText(LanAddressProvider().HostName());
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>([&] {
    return TServerApiClient::RequestMultiPosDevice(c.BaseUrl, c.Token, c.StoreId, TrimText(c.TerminalId),
                                                   TrimText(deviceName), hostName, TrimText(lanIpv4),
                                                   AppProductVersion);
  });
  if (r.Ok) {
    ApplyDeviceInfo(r.Device);
    // A fresh registration is polled at the shortest interval again, whatever earlier failures had
    // raised it to.
    ResetBackOff();
    return true;
  }
  errorText = r.ErrorMessage;
  if (roleChanged) ResetToStandalone();
  return false;
}

// Runs context, fetch and apply in one go on the calling thread. A missing sign-in or store takes
// the same path as a failed call, so it lengthens the poll interval too.
TMultiPosDeviceStatus TMultiPosDeviceRegistryService::PollDeviceStatusNow(std::string& errorText) {
  TMultiPosServerContext c;
  TMultiPosDeviceInfo device;
  std::string pollError;
  const bool ok =
      SubContext(c, pollError) && FetchDeviceStatus(c.BaseUrl, c.Token, c.TerminalId, c.StoreId, device, pollError);
  return ApplyDeviceStatusPoll(ok, device, pollError, errorText);
}

bool TMultiPosDeviceRegistryService::RenameThisDevice(const std::string& newName, std::string& errorText) {
  errorText.clear();
  // The check follows the trimming, so a name made only of blanks is refused before any server
  // call.
  const std::string name = CutName(newName);
  if (name.empty()) {
    errorText = "이름을 입력하세요.";
    return false;
  }
  TMultiPosServerContext c;
  if (!SubContext(c, errorText)) return false;
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>([&] {
    return TServerApiClient::RenameMultiPosDeviceSelf(c.BaseUrl, c.Token, c.StoreId, c.TerminalId, name);
  });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  // The reply carries the whole registration, so a rename can also bring in a new status or token.
  ApplyDeviceInfo(r.Device);
  return true;
}

bool TMultiPosDeviceRegistryService::CancelRegistration(std::string& errorText) {
  errorText.clear();
  TMultiPosServerContext c;
  if (!SubContext(c, errorText)) return false;
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>(
      [&] { return TServerApiClient::CancelMultiPosDeviceRequest(c.BaseUrl, c.Token, c.StoreId, c.TerminalId); });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  // Cleared only after the back office has confirmed; on failure the local registration remains
  // and the cancel can be repeated.
  S::ClearDeviceFields();
  return true;
}

// Clears the local state first and then tries to cancel at the back office, so the terminal
// becomes standalone even when signed out or offline. The cancel's error is dropped for that
// reason. It does not ask CanLeaveMainRole; callers that need the check make it beforehand.
void TMultiPosDeviceRegistryService::ResetToStandalone() {
  S::ForceStandaloneRole();
  S::ClearDeviceFields();
  S::ClearPairingToken();
  S::ClearLastSessionOkAt();
  S::SetLastPairingCode("", "");
  if (TServerSessionService::IsSignedIn()) {
    std::string ignored;
    CancelRegistration(ignored);
  }
}

// ---- the main terminal ----------------------------------------------------------

bool TMultiPosDeviceRegistryService::ListDevices(TMultiPosDeviceArray& devices, std::string& errorText) {
  devices.clear();
  errorText.clear();
  TMultiPosServerContext c;
  return MainContext(c, errorText) && FetchDeviceList(c, devices, errorText);
}

bool TMultiPosDeviceRegistryService::ApproveDevice(const std::string& deviceName, const std::string& replaceTerminalId,
                                                   int64_t deviceId, std::string& errorText) {
  errorText.clear();
  TMultiPosServerContext c;
  if (!MainContext(c, errorText)) return false;
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>([&] {
    return TServerApiClient::ApproveMultiPosDevice(c.BaseUrl, c.Token, c.StoreId, deviceId, deviceName, replaceTerminalId);
  });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  // The replaced terminal goes before the new one is stored. In the opposite order, a replacement
  // with the same terminal id would delete the entry just written.
  if (!TrimText(replaceTerminalId).empty()) S::RemoveApprovedDevice(replaceTerminalId);
  // Without a token in the reply there is nothing the hub could accept, so no entry is written.
  if (!TrimText(r.Device.DeviceToken).empty())
    S::UpsertApprovedDevice(r.Device.TerminalId, r.Device.DeviceName, r.Device.DeviceToken);
  // Comes after both cache edits, so that the hub picks up the removal and the addition together.
  TLocalHubHttpServer::RefreshAuthSnapshot();
  return true;
}

// Leaves the approved cache and the hub snapshot alone; the reply is needed only for its success
// and error text.
bool TMultiPosDeviceRegistryService::RejectDevice(int64_t deviceId, std::string& errorText) {
  errorText.clear();
  TMultiPosDeviceResult r;
  return MainAction(errorText, r, &TServerApiClient::RejectMultiPosDevice, deviceId);
}

bool TMultiPosDeviceRegistryService::RevokeDevice(int64_t deviceId, std::string& errorText) {
  errorText.clear();
  TMultiPosDeviceResult r;
  if (!MainAction(errorText, r, &TServerApiClient::RevokeMultiPosDevice, deviceId)) return false;
  // The caller knows only the device id, while the cache is keyed by terminal id, which therefore
  // comes from the reply.
  S::RemoveApprovedDevice(r.Device.TerminalId);
  TLocalHubHttpServer::RefreshAuthSnapshot();
  return true;
}

bool TMultiPosDeviceRegistryService::IdentifyDevice(int64_t deviceId, std::string& errorText) {
  errorText.clear();
  TMultiPosDeviceResult r;
  return MainAction(errorText, r, &TServerApiClient::IdentifyMultiPosDevice, deviceId);
}

bool TMultiPosDeviceRegistryService::RenameDevice(const std::string& newName, int64_t deviceId,
                                                  std::string& errorText) {
  errorText.clear();
  const std::string name = CutName(newName);
  if (name.empty()) {
    errorText = "이름이 비어 있습니다.";
    return false;
  }
  TMultiPosServerContext c;
  if (!MainContext(c, errorText)) return false;
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>(
      [&] { return TServerApiClient::RenameMultiPosDevice(c.BaseUrl, c.Token, c.StoreId, deviceId, name); });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  // The cache takes the name from the reply rather than the one typed, and a reply without a
  // terminal id has no entry to address.
  if (!TrimText(r.Device.TerminalId).empty())
    S::UpsertApprovedDevice(r.Device.TerminalId, r.Device.DeviceName, r.Device.DeviceToken);
  TLocalHubHttpServer::RefreshAuthSnapshot();
  return true;
}

// Counts the approved subs from a fresh list and falls back to the local cache when the list
// cannot be fetched, so being offline does not open the way out of the main role. Two approved and
// one pending device give a count of 2 and a refusal. The list error itself is not shown.
bool TMultiPosDeviceRegistryService::CanLeaveMainRole(std::string& message) {
  message.clear();
  if (S::GetRole() != TMultiPosRole::Main) return true;
  TMultiPosDeviceArray devices;
  std::string listError;
  int approved = 0;
  if (ListDevices(devices, listError))
    approved = static_cast<int>(std::count_if(devices.begin(), devices.end(), [](const TMultiPosDeviceInfo& d) {
      return d.Status == TMultiPosDeviceStatus::Approved;
    }));
  else
    approved = static_cast<int>(S::LoadApprovedDevices().size());
  if (approved <= 0) return true;
  message = FormatSafe("승인된 주문 서브가 %d대 있습니다. 먼저 해지하거나 다른 PC를 메인으로 승격하세요.", {approved});
  return false;
}

// ---- display --------------------------------------------------------------------

bool TMultiPosDeviceRegistryService::TryReadServerTime(const std::string& text, TDateTime& localTime) {
  localTime = 0;
  std::string s = TrimText(text);
  bool utc = false;
  if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) {
    s.pop_back();
    utc = true;
  }
  if (const size_t dot = s.find('.'); dot != std::string::npos) s.erase(dot);
  // The date fills the first 10 characters, so only a plus sign from index 10 on can begin an
  // offset.
  if (s.size() > 10) {
    const size_t plus = s.rfind('+');
    if (plus != std::string::npos && plus >= 10) {
      s.erase(plus);
      utc = true;
    }
  }
  for (char& c : s)
    if (c == 'T') c = ' ';
  // 19 characters hold the date, the separator and the time down to the second.
  if (s.size() > 19) s.resize(19);
  TDateTime value = 0;
  if (!TAppClock::TryParsePlainTimestamp(s, value)) return false;
  if (utc) {
    // A TDateTime counts days, so the distance from the epoch times 86400000 gives milliseconds:
    // 25570.5 is 1.5 days after it, or 129600000. Rounding absorbs the inexact binary day
    // fraction, where truncation could lose a millisecond.
    const int64_t unixMs = std::llround((value - static_cast<double>(kUnixEpochDays)) * 86400000.0);
    value = UnixMsToLocal(unixMs);
  }
  localTime = value;
  return true;
}

std::string TMultiPosDeviceRegistryService::FormatAgo(const std::string& timeText) {
  TDateTime when = 0;
  if (!TryReadServerTime(timeText, when)) return std::string();
  const int64_t ms = std::llround((NowLocal() - when) * 86400000.0);
  // A time ahead of the local clock counts as zero seconds and reads as just now, so clock
  // differences never show a negative age.
  const int64_t seconds = ms > 0 ? ms / 1000 : 0;
  if (seconds <= 4) return UiText("방금", "just now");
  if (seconds < 60) return UiTextFormat("%d초 전", "%ds ago", {seconds});
  // Units are cut, not rounded: 119 seconds show as 1 minute and 3599 as 59.
  if (seconds < 3600) return UiTextFormat("%d분 전", "%dm ago", {seconds / 60});
  if (seconds < 86400) return UiTextFormat("%d시간 전", "%dh ago", {seconds / 3600});
  return UiTextFormat("%d일 전", "%dd ago", {seconds / 86400});
}

// ---- calls made on a worker -----------------------------------------------------

bool TMultiPosDeviceRegistryService::SubContext(TMultiPosServerContext& c, std::string& errorText) {
  if (!MainContext(c, errorText)) return false;
  // Set after MainContext, which empties the whole context first; set earlier, the id would be
  // lost.
  c.TerminalId = S::GetTerminalId();
  if (TrimText(c.StoreId).empty()) {
    errorText = "매장 정보가 없습니다.";
    return false;
  }
  return true;
}

bool TMultiPosDeviceRegistryService::MainContext(TMultiPosServerContext& c, std::string& errorText) {
  // Starting from an empty context means a signed-out caller is not left with an earlier token or
  // store.
  c = TMultiPosServerContext{};
  if (!TServerSessionService::IsSignedIn()) {
    errorText = kSignInText;
    return false;
  }
  c.BaseUrl = TServerSessionService::GetServerBaseUrl();
  c.Token = TServerSessionService::GetAuthToken();
  c.StoreId = TServerSessionService::GetServerStoreId();
  return true;
}

// Works only from the context it is given. The list is emptied first, so a failure never leaves
// old devices behind.
bool TMultiPosDeviceRegistryService::FetchDeviceList(const TMultiPosServerContext& c, TMultiPosDeviceArray& devices,
                                                     std::string& errorText) {
  devices.clear();
  errorText.clear();
  const TMultiPosDeviceListResult r = GuardedServerCall<TMultiPosDeviceListResult>(
      [&] { return TServerApiClient::ListMultiPosDevices(c.BaseUrl, c.Token, c.StoreId); });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  devices = r.Devices;
  return true;
}


bool TMultiPosDeviceRegistryService::FetchDeviceStatus(const std::string& baseUrl, const std::string& token,
                                                       const std::string& terminalId, const std::string& storeId,
                                                       TMultiPosDeviceInfo& device, std::string& errorText) {
  // Reset first, so a failed call hands back a default device instead of the previous poll's data.
  device = TMultiPosDeviceInfo{};
  errorText.clear();
  const TMultiPosDeviceResult r = GuardedServerCall<TMultiPosDeviceResult>(
      [&] { return TServerApiClient::GetMultiPosDeviceStatus(baseUrl, token, storeId, terminalId); });
  if (!r.Ok) {
    errorText = r.ErrorMessage;
    return false;
  }
  device = r.Device;
  return true;
}

// Puts a finished poll into the settings and adjusts the interval. A failed poll changes no stored
// field, so a lost connection does not withdraw an approval; it only lengthens the wait.
TMultiPosDeviceStatus TMultiPosDeviceRegistryService::ApplyDeviceStatusPoll(bool pollOk,
                                                                            const TMultiPosDeviceInfo& device,
                                                                            const std::string& pollError,
                                                                            std::string& errorText) {
  errorText.clear();
  if (pollOk) {
    ApplyDeviceInfo(device);
    ResetBackOff();
    return device.Status;
  }
  errorText = pollError;
  IncreaseBackOff();
  return S::GetDeviceStatus();
}

// The exchange reads and clears in one atomic step, so two callers cannot both take the same
// approval.
bool TMultiPosDeviceRegistryService::TakeApprovalCatalogDue() { return g_approvalCatalogDue.exchange(false); }

// Resets the in-memory state only; the stored settings stay.
void TMultiPosDeviceRegistryService::ResetForTests() {
  ResetBackOff();
  g_approvalCatalogDue = false;
}

}  // namespace varnel
