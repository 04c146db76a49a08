// Where a sub terminal looks for its main terminal, and what a main terminal
// publishes: host lists, this PC's private LAN addresses, and the search for
// a main hub that answers with this terminal's device token.
#include <algorithm>
#include <string>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LanAddressTable.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosServerCall.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

namespace {

constexpr const char* kMainHostsKey = "multi_pos_main_hosts";
constexpr const char* kSignInSettingsText = "멀티 POS 설정 변경은 서버 로그인 후에만 가능합니다.";
constexpr const char* kEmptyMainText = "메인 주소가 비어 있습니다.";
constexpr const char* kNoDeviceTokenText = "기기 토큰이 없습니다. 메인에서 이 기기를 승인해 주세요.";
constexpr const char* kTokenMismatchText = "토큰 불일치(재페어링 필요)";

// Splits at commas and line breaks, trims, drops empty entries and repeats, and keeps the first
// kMaxHosts in the order given: "a, b, ,a" gives a and b. Callers rely on no entry being empty.
std::vector<std::string> HostsOf(const std::string& text) {
  std::vector<std::string> hosts;
  for (const std::string& line : SplitLines(ReplaceAll(text, ",", "\n"))) {
    if (static_cast<int>(hosts.size()) >= TMultiPosSettingsService::kMaxHosts) break;
    std::string host = TrimText(line);
    if (host.empty()) continue;
    const bool known =
        std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return SameTextAscii(h, host); });
    if (!known) hosts.push_back(std::move(host));
  }
  return hosts;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// Sort rank of an address, lower first. The 172. case asks IsUsableLanIpv4 because only part of
// that range is private: 172.20. ranks 2, 172.40. ranks 3.
int LanRank(const std::string& address) {
  if (StartsWith(address, "192.168.")) return 0;
  if (StartsWith(address, "10.")) return 1;
  if (StartsWith(address, "172.") && TMultiPosSettingsService::IsUsableLanIpv4(address)) return 2;
  return 3;
}

std::string BaseAddress(const std::string& host, int port) { return FormatSafe("http://%s:%d", {TrimText(host), port}); }

// One host of the search; stopped when the hub refused the token.
bool ProbeHost(const std::string& host, int connectTimeoutMs, int ioTimeoutMs, const std::string& terminalName,
               const std::string& terminalId, const std::string& storeId, const std::string& deviceToken, int port,
               std::string& errorText, bool& stopped, std::string& connectedHost) {
  if (TrimText(host).empty()) {
    errorText.clear();
    return false;
  }
  if (TrimText(deviceToken).empty()) {
    errorText = kNoDeviceTokenText;
    return false;
  }
  TLocalHubHealthResult session;
  TLocalHubApiClient::Session(BaseAddress(host, port), deviceToken, session, ioTimeoutMs, connectTimeoutMs,
                              terminalName, terminalId);
  // A refused token ends the whole search, while the other failures here let the caller try the
  // next host.
  if (session.HttpStatus == 401) {
    stopped = true;
    errorText = kTokenMismatchText;
    return false;
  }
  if (session.Ok) {
    // The store ids are compared only when both sides name one. A hub of another store is no
    // match, but the search goes on to the next host.
    const std::string expected = TrimText(storeId), answered = TrimText(session.StoreId);
    if (!expected.empty() && !answered.empty() && !SameTextAscii(expected, answered)) {
      errorText = "Hub storeId가 일치하지 않습니다.";
      return false;
    }
    connectedHost = TrimText(host);
    errorText.clear();
    return true;
  }
  errorText = session.ErrorMessage;
  return false;
}

}  // namespace

std::string TMultiPosSettingsService::NormalizeHostList(const std::string& text) { return JoinLines(HostsOf(text)); }

int TMultiPosSettingsService::CountHostList(const std::string& text) { return static_cast<int>(HostsOf(text).size()); }

std::string TMultiPosSettingsService::GetMainHosts() {
  EnsureDefaults();
  const std::string hosts = NormalizeHostList(TServerSessionService::GetAppSetting(kMainHostsKey));
  // Without a stored list the manual host stands in as a list of one.
  return hosts.empty() ? GetManualMainHost() : hosts;
}

void TMultiPosSettingsService::SetMainHosts(const std::string& text) {
  if (!TServerSessionService::IsSignedIn()) throw EMultiPosSettingsError(kSignInSettingsText);
  TServerSessionService::SetAppSetting(kMainHostsKey, NormalizeHostList(text));
}

std::string TMultiPosSettingsService::GetMainBaseUrl() {
  const std::string host = GetManualMainHost();
  if (host.empty()) return std::string();
  int port = GetManualMainPort();
  if (port < 1) port = kDefaultHubPort;
  return BaseAddress(host, port);
}

// The checks come before the first write, so a refused call leaves the stored connection as it
// was. The role is set last, after the hosts and port that a sub connects with.
void TMultiPosSettingsService::ConfigureSubConnection(const std::string& hostsText, int port,
                                                      const std::string& preferredHost) {
  if (!TServerSessionService::IsSignedIn()) throw EMultiPosSettingsError(kSignInSettingsText);
  const std::vector<std::string> hosts = HostsOf(hostsText);
  if (hosts.empty()) throw EMultiPosSettingsError(kEmptyMainText);
  if (port < 1 || port > 65535) throw EMultiPosSettingsError("메인 Hub 포트가 올바르지 않습니다.");
  std::string host = TrimText(preferredHost);
  if (host.empty()) host = hosts.front();
  if (host.empty()) throw EMultiPosSettingsError(kEmptyMainText);
  SetMainHosts(JoinLines(hosts));
  SetManualMainHost(host);
  SetManualMainPort(port);
  SetUseManualMain(true);
  SetRole(TMultiPosRole::Sub);
}

// True for private addresses outside the excluded ranges. The exclusions are tested first because
// 192.168.56. and 192.168.57. would otherwise pass as 192.168. addresses; 169.254. is the
// link-local range.
bool TMultiPosSettingsService::IsUsableLanIpv4(const std::string& address) {
  const std::string s = TrimText(address);
  if (s.empty() || s == "0.0.0.0" || s == "127.0.0.1") return false;
  for (const char* excluded : {"169.254.", "192.168.56.", "192.168.57."})
    if (StartsWith(s, excluded)) return false;
  const std::vector<std::string> parts = SplitString(s, '.');
  if (parts.size() != 4) return false;
  const auto first = TryStrToInt(parts[0]), second = TryStrToInt(parts[1]);
  if (!first || !second || *first < 0 || *second < 0) return false;
  return *first == 10 || (*first == 172 && *second >= 16 && *second <= 31) || (*first == 192 && *second == 168);
}

// Stricter in form than IsUsableLanIpv4 but wider in result: each of the four parts must be a
// plain decimal from 0 to 255, yet an address outside the private ranges is classed as NotPrivate
// rather than turned down.
TMultiPosSettingsService::TMainAddressKind TMultiPosSettingsService::ClassifyMainAddress(const std::string& address) {
  const std::vector<std::string> parts = SplitString(TrimText(address), '.');
  if (parts.size() != 4) return TMainAddressKind::Unusable;
  int n[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::string& p = parts[i];
    const bool digits = !p.empty() && p.size() <= 3 &&
                        std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "010" reads as eight to some programs and as ten to others: refused.
    if (!digits || (p.size() > 1 && p[0] == '0')) return TMainAddressKind::Unusable;
    n[i] = std::stoi(p);
    if (n[i] > 255) return TMainAddressKind::Unusable;
  }
  // 0 and 127 are the this-host and loopback networks, 224 and above are multicast and reserved:
  // none of them can name a main terminal.
  if (n[0] == 0 || n[0] == 127 || n[0] >= 224) return TMainAddressKind::Unusable;
  // Must stand before the private test, which these two networks would also pass.
  if (n[0] == 192 && n[1] == 168 && (n[2] == 56 || n[2] == 57)) return TMainAddressKind::VirtualAdapter;
  if (n[0] == 10 || (n[0] == 172 && n[1] >= 16 && n[1] <= 31) || (n[0] == 192 && n[1] == 168))
    return TMainAddressKind::Private;
  return TMainAddressKind::NotPrivate;
}

// Lists this PC's IPv4 addresses in order of preference, without repeats. Unlike
// DiscoverLanIpv4List it keeps VirtualAdapter and NotPrivate addresses, placed behind the private
// ones, so the cut to kMaxMainChoices drops those first. On return either errorText or the list is
// filled, not both.
void TMultiPosSettingsService::ListMainAddressChoices(std::string& errorText, std::vector<std::string>& addresses) {
  errorText.clear();
  addresses.clear();
  std::vector<TIpv4Bytes> rows;
  int code = 0;
  if (!LanAddressProvider().ListIpv4(rows, code)) {
    errorText = FormatSafe("getifaddrs failed (%d)", {code});
    return;
  }
  for (const TIpv4Bytes& row : rows) {
    const std::string text = FormatSafe("%d.%d.%d.%d", {row[0], row[1], row[2], row[3]});
    if (ClassifyMainAddress(text) == TMainAddressKind::Unusable) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
  }
  // Private first, as the discovery ranks them; the rest after, by text.
  auto key = [](const std::string& a) {
    const bool privateNet = ClassifyMainAddress(a) == TMainAddressKind::Private;
    // Private addresses get rank 0 to 2 and the others 4, so the pair sorts by rank and then by
    // text. Text order is not number order: a last part of 10 comes before a 9.
    return std::make_pair(privateNet ? LanRank(a) : 4, a);
  };
  std::stable_sort(addresses.begin(), addresses.end(),
                   [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  if (static_cast<int>(addresses.size()) > kMaxMainChoices) addresses.resize(kMaxMainChoices);
  if (addresses.empty()) errorText = "No IPv4 address found";
}

// The chosen address goes first, so it survives the cap on hosts; its repeat among the discovered
// ones is dropped.
std::string TMultiPosSettingsService::PublishedLanIpv4List(const std::string& chosen, const std::string& discovered) {
  return NormalizeHostList(chosen + "\n" + discovered);
}

// An address the owner chose is kept even when this PC does not show it now. Another one is kept
// only while it is among the discovered addresses; otherwise the answer is empty.
std::string TMultiPosSettingsService::KeptAdvertiseIpv4(const std::string& stored, bool chosenByOwner,
                                                         const std::string& discovered) {
  const std::string address = TrimText(stored);
  if (address.empty() || chosenByOwner) return address;
  for (const std::string& found : SplitLines(NormalizeHostList(discovered)))
    if (SameTextAscii(TrimText(found), address)) return address;
  return std::string();
}

// Narrows the PC's addresses to those IsUsableLanIpv4 accepts and ranks them before the cut to
// kMaxHosts, so the lowest ranked are the ones lost. On failure the list is empty and errorText
// says why.
void TMultiPosSettingsService::DiscoverLanIpv4List(std::string& errorText, std::string& listText) {
  errorText.clear();
  listText.clear();
  std::vector<TIpv4Bytes> rows;
  int code = 0;
  if (!LanAddressProvider().ListIpv4(rows, code)) {
    errorText = FormatSafe("getifaddrs failed (%d)", {code});
    return;
  }
  if (rows.empty()) {
    errorText = "No IP address table";
    return;
  }
  std::vector<std::string> list;
  for (const TIpv4Bytes& row : rows) {
    const std::string text = FormatSafe("%d.%d.%d.%d", {row[0], row[1], row[2], row[3]});
    if (!IsUsableLanIpv4(text)) continue;
    if (std::none_of(list.begin(), list.end(), [&](const std::string& known) { return SameTextAscii(known, text); }))
      list.push_back(text);
  }
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    const int ra = LanRank(a), rb = LanRank(b);
    return ra != rb ? ra < rb : LowerAscii(a) < LowerAscii(b);
  });
  if (static_cast<int>(list.size()) > kMaxHosts) list.resize(kMaxHosts);
  listText = TrimText(JoinLines(list));
  if (listText.empty()) errorText = "No private LAN IPv4 found";
}

void TMultiPosSettingsService::DiscoverFirstLanIpv4(std::string& errorText, std::string& firstAddress) {
  firstAddress.clear();
  std::string list;
  DiscoverLanIpv4List(errorText, list);
  // The list is already ranked, so its first line is the best address. Without one, the error text
  // of DiscoverLanIpv4List stays in place.
  for (const std::string& line : SplitLines(list)) {
    firstAddress = TrimText(line);
    if (!firstAddress.empty()) {
      errorText.clear();
      return;
    }
  }
}

// Tries the preferred host, then the candidates in order, one at a time, until one answers or
// refuses the token. On false, errorText holds what the last tried host left, and stopped tells a
// refused token from hosts that did not fit. Nothing is stored here; that is left to the caller.
bool TMultiPosSettingsService::TryMainHosts(const std::string& candidateHosts, const std::string& preferredHost,
                                            std::string& errorText, bool& stopped, std::string& connectedHost,
                                            const std::string& terminalName, const std::string& terminalId,
                                            const std::string& storeId, const std::string& deviceToken, int port) {
  errorText.clear();
  stopped = false;
  connectedHost.clear();
  // Keeps a candidate equal to the preferred host from being probed twice and costing its timeouts
  // again.
  std::vector<std::string> tried;
  // A probe gets an I/O timeout of 1500 ms besides its connect timeout, which is 800 ms for the
  // preferred host and 1000 ms for a candidate.
  auto probe = [&](const std::string& host, int connectTimeoutMs) {
    tried.push_back(host);
    return ProbeHost(host, connectTimeoutMs, 1500, terminalName, terminalId, storeId, deviceToken, port, errorText,
                     stopped, connectedHost);
  };
  const std::string preferred = TrimText(preferredHost);
  if (!preferred.empty()) {
    if (probe(preferred, 800)) return true;
    if (stopped) return false;
  }
  for (const std::string& host : HostsOf(candidateHosts)) {
    if (std::any_of(tried.begin(), tried.end(), [&](const std::string& t) { return SameTextAscii(t, host); }))
      continue;
    if (probe(host, 1000)) return true;
    if (stopped) return false;
  }
  return false;
}

// Makes the host that answered the manual one, so the next ConnectToMainHub tries it first. The
// port is not touched here.
void TMultiPosSettingsService::SetConnectedMainHost(const std::string& host) {
  SetManualMainHost(TrimText(host));
  SetUseManualMain(true);
  MarkSessionOk();
}

// Searches the stored hosts first and asks the back office only when that pass settles nothing,
// the caller allows it and the store is signed in. A refused token settles the search as false, so
// no lookup follows it. Fetched hosts and port stay stored even when the result is false.
bool TMultiPosSettingsService::ConnectToMainHub(bool allowServerLookup, std::string& errorText) {
  errorText.clear();
  const std::string terminalId = GetTerminalId();
  const std::string terminalName = GetTerminalDisplayName();
  const std::string candidates = GetMainHosts();
  int port = GetManualMainPort();
  std::string deviceToken = GetDeviceToken();
  std::string storeId = TServerSessionService::GetServerStoreId();
  const std::string preferred = GetManualMainHost();

  // One pass over a host list: true when it settles the search (a hub
  // answered, or one refused the token).
  bool connected = false;
  // Captures port, deviceToken and storeId by reference, so the second pass uses the values
  // refreshed below.
  auto pass = [&](const std::string& hosts, const std::string& preferredHost) {
    bool stopped = false;
    std::string host;
    if (TryMainHosts(hosts, preferredHost, errorText, stopped, host, terminalName, terminalId, storeId, deviceToken,
                     port)) {
      SetConnectedMainHost(host);
      connected = true;
      return true;
    }
    if (stopped) errorText = kTokenMismatchText;
    return stopped;
  };
  // A settled pass is not yet a success: connected tells an answering hub from a refused token.
  if (pass(candidates, preferred)) return connected;
  if (allowServerLookup && TServerSessionService::IsSignedIn()) {
    const TMultiPosMainEndpoint endpoint = GuardedServerCall<TMultiPosMainEndpoint>([&] {
      return TServerApiClient::GetMultiPosMainEndpoint(TServerSessionService::GetServerBaseUrl(),
                                                       TServerSessionService::GetAuthToken(), storeId);
    });
    std::string fresh;
    if (endpoint.Ok) {
      fresh = NormalizeHostList(endpoint.LanIpv4List);
      if (fresh.empty()) fresh = NormalizeHostList(endpoint.LanIpv4);
    }
    if (!fresh.empty()) {
      // Stored before they are tried, so the next search starts from them even if this one fails.
      SetMainHosts(fresh);
      if (endpoint.HubPort > 0) {
        SetManualMainPort(endpoint.HubPort);
        port = endpoint.HubPort;
      }
      deviceToken = GetDeviceToken();
      storeId = TServerSessionService::GetServerStoreId();
      errorText.clear();
      // No preferred host this time, as the stored one already had its turn. TryMainHosts starts a
      // new list of tried hosts, so one that failed before is probed again, now with the fetched
      // port.
      if (pass(fresh, std::string())) return connected;
    }
  }
  // Fills in a general message when no host was there to try or the last one left no text.
  if (errorText.empty()) errorText = "메인 Hub에 연결하지 못했습니다. 후보 IP를 모두 시도했습니다.";
  return false;
}

}  // namespace varnel
