/*
 * Sends single HTTP requests from a sub terminal to the main terminal's hub and turns each outcome
 * into a flag, a status, the answer's text and a Korean sentence for the screen. The table, order,
 * lock and catalog calls only build a path and pass through Request, most of them by way of Route.
 * Health and Session send by themselves because they fill a result record instead. All of them
 * take a fresh client from MakeClient, set headers before sending, and read status and body from
 * that client afterwards; an exception from the send ends there as a failure text.
 */
#include "hub/LocalHubApiClient.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpOffUi.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/TransportError.h"
#include "core/UrlParts.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

namespace {

// Being listed here does not make a status a success: Request returns true for 200 and 201 only. A
// 409 that comes back without an exception yields false, with the hub's body in answerText.
const std::set<int> kRouteStatuses = {200, 201, 400, 401, 403, 404, 409, 422, 500, 502, 503};
// For Health and Session, which accept 200 alone as good.
const std::set<int> kProbeStatuses = {200, 400, 401, 403, 404, 500, 502, 503};
// The hub's answers are small; a larger one is not a hub.
constexpr size_t kMaxAnswerBytes = 16u << 20;

// This text and the next refuse a call before anything is sent, so httpStatus stays 0 with them.
const char* const kEmptyBase = "메인 POS 주소가 비어 있습니다.";
const char* const kEmptyToken = "페어링 토큰이 없습니다.";
// U+2011 is the non-breaking hyphen; it keeps "Wi-Fi" on one line when the message wraps.
const char* const kNoConnection =
    "메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 Wi\u2011Fi인지 확인하세요.";
// IsNoAnswerText recognises a failure by this beginning. No other failure text may start with it,
// or callers would take a plain refusal for a request the hub may have carried out.
const char* const kNoAnswer = "메인 Hub 응답 없음";
// Goes after kNoAnswer, never before it, so that the prefix test still matches.
const char* const kTimeoutSuffix =
    " — 메인 Hub 연결 실패/시간 초과. 메인 화면이 멈칫했는지, 주방이 응답하는지 확인하세요.";
// Health alone uses this one, and IsNoAnswerText is false for it.
const char* const kReadFailed = "로컬 Hub 응답을 읽지 못했습니다. 앱을 다시 시작한 뒤 메인 설정을 재시도하세요.";
// Shown while a request the cashier started waits for the main terminal.
const char* const kWaitText = "메인 POS에 연결하는 중입니다…";

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Trimmed first, so stray blanks around an id do not become "%20". It also encodes the etags put
// into query strings.
std::string Segment(const std::string& id) { return PercentEncode(TrimText(id)); }

// Who is calling, for the identity headers. An empty TerminalId means that neither header is sent.
struct TIdentity {
  std::string TerminalId;
  std::string TerminalName;
};

// The settings shared by every request here: no failover and no proxy, since the hub is reached
// directly on the LAN, and a body limit of 16 << 20 = 16777216 bytes. Mind the argument order: the
// I/O time-out comes before the connect time-out.
TServerHttpClient MakeClient(int ioTimeoutMs, int connectTimeoutMs) {
  TServerHttpClient http;
  http.UseFailover = false;
  http.BypassProxy = true;
  http.MaxResponseBytes = kMaxAnswerBytes;
  http.IoTimeoutMs = ioTimeoutMs;
  http.ConnectTimeoutMs = connectTimeoutMs;
  return http;
}

// Must run before the send. The token is trimmed so that a pasted line end cannot get into the
// header.
void SetAuthHeaders(TServerHttpClient& http, const std::string& token, const TIdentity& who) {
  http.SetRequestHeader("Authorization", "Bearer " + TrimText(token));
  if (!who.TerminalId.empty()) {
    http.SetRequestHeader("X-Hub-Terminal-Id", who.TerminalId);
    // A terminal without a name goes by its id: id "T2" with an empty name sends "T2" in both
    // headers.
    http.SetRequestHeader("X-Hub-Terminal-Name", who.TerminalName.empty() ? who.TerminalId : who.TerminalName);
  }
}

// The read failures of the HTTP client, which the health call words as one.
bool IsReadFailure(const std::exception& e) {
  // The typed failure is the sure sign. Exceptions that carry no such type are judged by their
  // wording below.
  if (const auto* t = dynamic_cast<const ETransportError*>(&e); t && t->Failure() == TTransportFailure::NoAnswer)
    return true;
  const std::string text = LowerAscii(e.what());
  // The parts must stay in lower case, because the message is lowered before the search.
  for (const char* part : {"reading data from socket", "recv failure", "empty reply from server", "transfer closed",
                           "read timed out"})
    if (ContainsText(text, part)) return true;
  return false;
}

// What the cashier reads when a request to the main terminal failed on its
// way: the terminal's own sentence for the kind of failure, a status the
// request did get told as a status. The transport's words go to the log.
std::string HubFailureText(const std::exception& e, int status) {
  // A status outside 2xx outranks the kind of exception: 504 is told as "HTTP 504". Status 0 means
  // none arrived. A 200 whose body then broke off also passes this line and ends as "no answer",
  // since the hub had already acted on the request.
  if (status != 0 && (status < 200 || status > 299)) return "Hub 호출 실패 HTTP " + std::to_string(status);
  // No connection was made, so the hub cannot have carried the request out. This must not share
  // the no-answer wording.
  if (const auto* t = dynamic_cast<const ETransportError*>(&e);
      t && (t->Failure() == TTransportFailure::Unreachable || t->Failure() == TTransportFailure::UnknownAddress))
    return kNoConnection;
  // The cautious default: an exception of unknown kind also counts as a request that may have been
  // carried out.
  return std::string(kNoAnswer) + kTimeoutSuffix;
}

// A text member as text (strings, numbers and Booleans); empty otherwise.
std::string TextField(const nlohmann::json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  // A number keeps its JSON spelling, so an id sent as 12 is read as "12".
  if (it->is_number()) return it->dump();
  return std::string();
}

// Fills the result from a health or session body as far as the body allows. Both callers set
// WriteAllowed to false beforehand, and a blank or unreadable body leaves it so. They also decide
// Ok themselves after this call.
void ReadHealthAnswer(const std::string& text, int status, TLocalHubHealthResult& r) {
  // Kept before any parsing, so a body that is no JSON can still be looked at.
  r.RawBody = text;
  if (TrimText(text).empty()) return;
  nlohmann::json o;
  std::string error;
  if (!TryParseJsonInput(text, o, error, {kMaxAnswerBytes, 64}) || !o.is_object()) return;
  // Once the body is a JSON object, writing counts as allowed unless "writeAllowed" is the Boolean
  // false. A missing member, or one of another type, leaves true.
  r.WriteAllowed = true;
  r.Role = TextField(o, "role");
  r.StoreId = TextField(o, "storeId");
  r.TerminalId = TextField(o, "terminalId");
  // A port is a whole number up to 65535; anything else is no port.
  if (!ReadJsonInt(o, "hubPort", 0, 65535, r.HubPort, error, TJsonNeed::Optional)) r.HubPort = 0;
  r.GraceState = TextField(o, "graceState");
  if (auto it = o.find("writeAllowed"); it != o.end() && it->is_boolean()) r.WriteAllowed = it->get<bool>();
  auto ok = o.find("ok");
  r.Ok = (ok != o.end() && ok->is_boolean() && ok->get<bool>()) || status == 200;
}

// The session answer's own success flag, read from its text.
bool SessionAnswerFlag(const std::string& text, int status) {
  // Blanks and control characters are dropped so that "ok" : true matches the compact form. The
  // cast to unsigned keeps UTF-8 bytes above 127 from comparing as negative and being dropped too.
  std::string compact;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32) compact += c;
  compact = LowerAscii(compact);
  // The order of the three tests decides: a true flag wins, a body without "ok" falls back to the
  // status, and otherwise only an explicit false fails. So "ok": 1 counts as success.
  if (ContainsText(compact, "\"ok\":true")) return true;
  if (!ContainsText(LowerAscii(text), "\"ok\"")) return status == 200;
  return !ContainsText(compact, "\"ok\":false");
}

// Puts the arguments in Request's order and fixes the log mode to Always. Calls that need a quiet
// log go to Request directly.
bool Route(const char* method, const std::string& baseAddress, const std::string& path, int ioTimeoutMs,
           int connectTimeoutMs, const std::string& token, const std::string& body, std::string& errorText,
           int& httpStatus, std::string& answerText, int totalTimeoutMs = 0) {
  return TLocalHubApiClient::Request(method, baseAddress, path, ioTimeoutMs, connectTimeoutMs, errorText, httpStatus,
                                     answerText, body, token, THubRequestLog::Always, totalTimeoutMs);
}

}  // namespace

bool TLocalHubApiClient::IsNoAnswerText(const std::string& errorText) { return StartsWith(errorText, kNoAnswer); }

// The path must bring its own leading "/": a base ending in "//" loses both, and "/hub/v1/tables"
// then supplies the one that is needed.
std::string TLocalHubApiClient::JoinUrl(const std::string& baseAddress, const std::string& path) {
  std::string base = TrimText(baseAddress);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + path;
}

// Checks, sends and judges one request. False comes with errorText filled, and httpStatus tells
// whether the hub gave a status at all.
bool TLocalHubApiClient::Request(const std::string& method, const std::string& baseAddress, const std::string& path,
                                 int ioTimeoutMs, int connectTimeoutMs, std::string& errorText, int& httpStatus,
                                 std::string& answerText, const std::string& requestBody, const std::string& token,
                                 THubRequestLog log, int totalTimeoutMs) {
  // Cleared before the first check, so a refused or failed call cannot hand back the values of an
  // earlier one.
  errorText.clear();
  httpStatus = 0;
  answerText.clear();
  const uint64_t start = GetTickCount64();
  if (TrimText(baseAddress).empty()) {
    errorText = kEmptyBase;
    return false;
  }
  if (TrimText(token).empty()) {
    errorText = kEmptyToken;
    return false;
  }
  // Normalised before the default time-out is chosen: " put " becomes "PUT" and gets 30000 ms.
  const std::string verb = UpperAscii(TrimText(method));
  if (connectTimeoutMs <= 0) connectTimeoutMs = 5000;
  // The whole chain of comparisons is the condition, as || binds tighter than ?:. DELETE therefore
  // takes 15000.
  if (ioTimeoutMs <= 0) ioTimeoutMs = verb == "POST" || verb == "PUT" || verb == "PATCH" ? 30000 : 15000;
  const std::string url = JoinUrl(baseAddress, path);

  TServerHttpClient http = MakeClient(ioTimeoutMs, connectTimeoutMs);
  http.TotalTimeoutMs = totalTimeoutMs > 0 ? totalTimeoutMs : 0;
  // The identity comes from the settings here, while Session takes it from its caller.
  TIdentity who{TMultiPosSettingsService::GetTerminalId(), TMultiPosSettingsService::GetTerminalDisplayName()};
  SetAuthHeaders(http, token, who);
  http.SetRequestHeader("Content-Type", "application/json");
  const bool always = log == THubRequestLog::Always;
  if (always) LogLine("LocalHubApiClient: " + verb + " " + url);
  try {
    // A body of blanks goes out as no body; any other is sent exactly as given, untrimmed.
    SendOffUiThread(http, verb, url, TrimText(requestBody).empty() ? std::string() : requestBody, kRouteStatuses,
                    kWaitText);
  } catch (const std::exception& e) {
    // The client is declared outside the try so that a status received before the failure can
    // still be read.
    httpStatus = http.ResponseCode();
    errorText = HubFailureText(e, httpStatus);
    if (always) LogElapsed("LocalHubApiClient: " + verb + " failed: " + TrimText(e.what()), start);
    return false;
  }
  httpStatus = http.ResponseCode();
  // Handed over before success is judged, so the caller can read the hub's reason for a refusal.
  answerText = http.ResponseBody();
  const bool ok = httpStatus == 200 || httpStatus == 201;
  // Status 0 without an exception is told as no connection.
  if (!ok) errorText = httpStatus != 0 ? "Hub 호출 실패 HTTP " + std::to_string(httpStatus) : std::string(kNoConnection);
  // A quiet poll leaves no line when it fails, but errorText and httpStatus are already set for
  // its caller.
  if (!always && !ok) return false;
  // In the quiet mode the request line is written only now, so a success still leaves the same
  // pair of lines.
  if (!always) LogLine("LocalHubApiClient: " + verb + " " + url);
  LogElapsed(FormatSafe("LocalHubApiClient: %s done http=%d ok=%s bytes=%d",
                        {verb, httpStatus, BoolText(ok), static_cast<int64_t>(answerText.size())}),
             start);
  return ok;
}

// A probe that needs no token. The result is the only outcome, so callers look at Ok and
// ErrorMessage.
void TLocalHubApiClient::Health(const std::string& baseAddress, TLocalHubHealthResult& result) {
  result = TLocalHubHealthResult{};
  // Set by hand so that each early return below reports writing as not allowed.
  result.WriteAllowed = false;
  if (TrimText(baseAddress).empty()) {
    result.ErrorMessage = kEmptyBase;
    return;
  }
  const std::string url = JoinUrl(baseAddress, "/hub/v1/health");
  TServerHttpClient http = MakeClient(5000, 3000);
  LogLine("LocalHubApiClient.Health: GET " + url);
  try {
    SendOffUiThread(http, "GET", url, std::string(), kProbeStatuses, kWaitText);
  } catch (const std::exception& e) {
    result.HttpStatus = http.ResponseCode();
    // Read failures are tested first. They would otherwise get the no-answer text, or the status
    // text if a status had arrived.
    result.ErrorMessage = IsReadFailure(e) ? std::string(kReadFailed) : HubFailureText(e, result.HttpStatus);
    LogLine(std::string("LocalHubApiClient.Health: ") + e.what());
    return;
  }
  result.HttpStatus = http.ResponseCode();
  ReadHealthAnswer(http.ResponseBody(), result.HttpStatus, result);
  // The status alone decides: 200 with "ok": false is still healthy, and 500 with "ok": true is
  // not. The fields read from the body stay filled either way.
  result.Ok = result.HttpStatus == 200;
  if (!result.Ok) result.ErrorMessage = "Hub health 실패 HTTP " + std::to_string(result.HttpStatus);
}

// Checks token and identity against the hub and makes sure that the hub is a main terminal. Name
// and id come from the caller, not from the settings.
void TLocalHubApiClient::Session(const std::string& baseAddress, const std::string& token,
                                 TLocalHubHealthResult& result, int ioTimeoutMs, int connectTimeoutMs,
                                 const std::string& terminalName, const std::string& terminalId) {
  result = TLocalHubHealthResult{};
  result.WriteAllowed = false;
  if (TrimText(baseAddress).empty()) {
    result.ErrorMessage = kEmptyBase;
    return;
  }
  if (TrimText(token).empty()) {
    result.ErrorMessage = kEmptyToken;
    return;
  }
  const std::string url = JoinUrl(baseAddress, "/hub/v1/session");
  // Unlike in Request, 0 or less does not choose a default here; it becomes 200 ms.
  TServerHttpClient http = MakeClient(std::max(ioTimeoutMs, 200), std::max(connectTimeoutMs, 200));
  // Trimmed here because SetAuthHeaders tests only for empty: an id of blanks would otherwise be
  // sent.
  SetAuthHeaders(http, token, TIdentity{TrimText(terminalId), TrimText(terminalName)});
  LogLine("LocalHubApiClient.Session: GET " + url);
  try {
    SendOffUiThread(http, "GET", url, std::string(), kProbeStatuses, kWaitText);
  } catch (const std::exception& e) {
    result.HttpStatus = http.ResponseCode();
    result.ErrorMessage = HubFailureText(e, result.HttpStatus);
    result.Ok = false;
    LogLine(std::string("LocalHubApiClient.Session: ") + e.what());
    return;
  }
  result.HttpStatus = http.ResponseCode();
  const std::string& text = http.ResponseBody();
  ReadHealthAnswer(text, result.HttpStatus, result);
  // Both are needed: a 200 whose body says "ok": false is a refused session. This must follow
  // ReadHealthAnswer, which writes Ok as well.
  result.Ok = result.HttpStatus == 200 && SessionAnswerFlag(text, result.HttpStatus);
  const std::string role = TrimText(result.Role);
  // A hub that names no role is accepted, and "Main" equals "main". Returning at once keeps the
  // role message from being replaced by the general one below.
  if (result.Ok && !role.empty() && !SameTextAscii(role, "main")) {
    result.Ok = false;
    result.ErrorMessage = "Hub 역할이 main이 아닙니다.";
    return;
  }
  if (result.HttpStatus == 401)
    result.ErrorMessage = "페어링 토큰이 올바르지 않습니다.";
  else if (!result.Ok)
    result.ErrorMessage = "Hub session 실패 HTTP " + std::to_string(result.HttpStatus);
}

bool TLocalHubApiClient::GetTables(const std::string& baseAddress, const std::string& token, std::string& errorText,
                                   int& httpStatus, std::string& answerText) {
  return GetTables(baseAddress, token, 15000, 5000, errorText, httpStatus, answerText);
}

// Calls Request itself because Route would fix the log mode, and a poll passes WhenOk.
bool TLocalHubApiClient::GetTables(const std::string& baseAddress, const std::string& token, int ioTimeoutMs,
                                   int connectTimeoutMs, std::string& errorText, int& httpStatus,
                                   std::string& answerText, THubRequestLog log) {
  return Request("GET", baseAddress, "/hub/v1/tables", ioTimeoutMs, connectTimeoutMs, errorText, httpStatus,
                 answerText, std::string(), token, log);
}

bool TLocalHubApiClient::GetMenuCatalog(const std::string& baseAddress, const std::string& token,
                                        const std::string& heldEtag, std::string& errorText, int& httpStatus,
                                        std::string& answerText) {
  // A blank etag leaves the parameter out, which asks for the catalog unconditionally; " a1 "
  // gives "?paged=1&etag=a1".
  const std::string etag = TrimText(heldEtag);
  return Route("GET", baseAddress,
               "/hub/v1/menu-catalog?paged=1" + (etag.empty() ? std::string() : "&etag=" + Segment(etag)), 15000,
               5000, token, std::string(), errorText, httpStatus, answerText, kMenuCatalogAnswerMs);
}

// Here the etag names the catalog that the page belongs to and is sent in each call: etag "a1" and
// page 2 give "?of=a1&page=2". It should be the etag of the catalog whose pages are being
// collected.
bool TLocalHubApiClient::GetMenuCatalogPage(const std::string& baseAddress, const std::string& token,
                                            const std::string& etag, int page, std::string& errorText,
                                            int& httpStatus, std::string& answerText) {
  return Route("GET", baseAddress,
               "/hub/v1/menu-catalog?of=" + Segment(etag) + "&page=" + std::to_string(page), 15000, 5000, token,
               std::string(), errorText, httpStatus, answerText, kMenuCatalogAnswerMs);
}

bool TLocalHubApiClient::GetTableOrder(const std::string& baseAddress, const std::string& token,
                                       const std::string& tableOrderId, std::string& errorText, int& httpStatus,
                                       std::string& answerText) {
  return Route("GET", baseAddress, "/hub/v1/table-orders/" + Segment(tableOrderId), 15000, 5000, token,
               std::string(), errorText, httpStatus, answerText);
}

// After a failure that IsNoAnswerText recognises, the hub may already hold the new order, so the
// caller should find out before sending it again.
bool TLocalHubApiClient::CreateTableOrder(const std::string& baseAddress, const std::string& token,
                                          const std::string& body, std::string& errorText, int& httpStatus,
                                          std::string& answerText) {
  return Route("POST", baseAddress, "/hub/v1/table-orders", 30000, 5000, token, body, errorText, httpStatus,
               answerText);
}

bool TLocalHubApiClient::UpdateTableOrder(const std::string& baseAddress, const std::string& token,
                                          const std::string& tableOrderId, const std::string& body,
                                          std::string& errorText, int& httpStatus, std::string& answerText) {
  return Route("PUT", baseAddress, "/hub/v1/table-orders/" + Segment(tableOrderId), 30000, 5000, token, body,
               errorText, httpStatus, answerText);
}

// As with a new order, a no-answer failure leaves open whether the hub has already added the
// content.
bool TLocalHubApiClient::AppendTableOrder(const std::string& baseAddress, const std::string& token,
                                          const std::string& tableOrderId, const std::string& body,
                                          std::string& errorText, int& httpStatus, std::string& answerText) {
  return Route("POST", baseAddress, "/hub/v1/table-orders/" + Segment(tableOrderId) + "/append", 30000, 5000, token,
               body, errorText, httpStatus, answerText);
}

// Shorter bounds than the other reads: at most about 3 + 8 = 11 seconds of waiting instead of 5 +
// 15 = 20.
bool TLocalHubApiClient::GetInterimBill(const std::string& baseAddress, const std::string& token,
                                        const std::string& tableOrderId, std::string& errorText, int& httpStatus,
                                        std::string& answerText) {
  return Route("GET", baseAddress, "/hub/v1/table-orders/" + Segment(tableOrderId) + "/interim-bill", 8000, 3000,
               token, std::string(), errorText, httpStatus, answerText);
}

// The same path as GetInterimBill; only the verb tells asking for a bill from reading it.
bool TLocalHubApiClient::RequestInterimBill(const std::string& baseAddress, const std::string& token,
                                            const std::string& tableOrderId, const std::string& body,
                                            std::string& errorText, int& httpStatus, std::string& answerText) {
  return Route("POST", baseAddress, "/hub/v1/table-orders/" + Segment(tableOrderId) + "/interim-bill", 15000, 3000,
               token, body, errorText, httpStatus, answerText);
}

// Callers should look at answerText on false too, as a refusal can say there who holds the table.
bool TLocalHubApiClient::AcquireTableEditLock(const std::string& baseAddress, const std::string& token,
                                              const std::string& tableId, const std::string& body,
                                              std::string& errorText, int& httpStatus, std::string& answerText) {
  return Route("POST", baseAddress, "/hub/v1/tables/" + Segment(tableId) + "/edit-lock", 30000, 5000, token, body,
               errorText, httpStatus, answerText);
}

// A DELETE that carries a body, on the same path as the acquiring POST.
bool TLocalHubApiClient::ReleaseTableEditLock(const std::string& baseAddress, const std::string& token,
                                              const std::string& tableId, const std::string& body,
                                              std::string& errorText, int& httpStatus, std::string& answerText) {
  return Route("DELETE", baseAddress, "/hub/v1/tables/" + Segment(tableId) + "/edit-lock", 15000, 5000, token, body,
               errorText, httpStatus, answerText);
}

}  // namespace varnel
