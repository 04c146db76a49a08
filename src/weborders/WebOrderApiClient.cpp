/*
 * Builds the address and JSON body for each web-order endpoint and hands them to Call, which sends
 * the request and sorts the outcome. A finished exchange with status 200 to 202 goes to
 * ReadSuccess, which unwraps the answer; any other answer goes to ReadFailure, which looks for the
 * most telling error text. When no answer arrived, Call keeps the sentence made from the
 * transport's exception. Nothing is held between calls: the result record belongs to the caller
 * and is overwritten at the start of each one, and a new transport client serves each request.
 */
#include "weborders/WebOrderApiClient.h"

#include <set>
#include <stdexcept>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpOffUi.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

// Begins and ends with a slash, so Address strips the base's trailing slashes and the endpoint
// paths start without one.
constexpr const char* kPrefix = "/api/pos/web-orders/";

// Statuses read as answers; any other counts as a transport failure.
const std::set<int>& AnswerStatuses() {
  // Membership only decides which branch of Call handles the answer; success is narrower, 200 to
  // 202. A 204 or a 504 is not listed and goes through ReadFailure.
  static const std::set<int> statuses = {200, 201, 202, 400, 401, 403, 404, 409, 413, 419, 429, 500, 502, 503};
  return statuses;
}

std::string Address(const std::string& baseAddress, const std::string& path) {
  // A base ending in two slashes loses both, so exactly one separates it from the prefix. A blank
  // base yields a path with no host.
  std::string base = TrimText(baseAddress);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + kPrefix + path;
}

// An id inside a path: trimmed and percent-encoded, so it can never add a
// path step or a query of its own.
std::string PathId(const std::string& id) { return PercentEncode(TrimText(id)); }

// The answers of these calls are small; a larger one is refused on the way in.
constexpr size_t kMaxAnswerBytes = 16u * 1024u * 1024u;

// Looks at the first character only and expects trimmed text. A bare true or a quoted string
// therefore does not count, while a broken object does and fails later in the parser.
bool LooksLikeJson(const std::string& trimmed) {
  return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}

void ReadSuccess(const std::string& body, bool acceptDataArray, TWebOrderApiResult& r) {
  const std::string trimmed = TrimText(body);
  // An answer without a body is a success with neither Data nor DataArray, so Ok alone does not
  // promise data.
  if (trimmed.empty()) {
    r.Ok = true;
    return;
  }
  // A web page sent with status 200 ends here: it shows that something other than the API
  // answered.
  if (!LooksLikeJson(trimmed)) {
    r.Ok = false;
    r.ErrorCode = r.ErrorMessage = "endpoint_not_found";
    LogLine("WebOrderApiClient non-JSON success body: " + TWebOrderApiClient::ShortenForLog(body));
    return;
  }
  nlohmann::json parsed;
  std::string error;
  if (!TryParseJsonInput(trimmed, parsed, error, {kMaxAnswerBytes, 64, true})) {
    r.Ok = false;
    r.ErrorMessage = error;
    return;
  }
  // A top-level array passes LooksLikeJson but is refused here, even for calls that accept an
  // array: that one must sit under "data".
  if (!parsed.is_object()) {
    r.Ok = false;
    r.ErrorMessage = "invalid_json_object";
    return;
  }
  r.Ok = true;
  // {"data":{"a":1}} gives Data {"a":1}, while {"a":1} is kept whole. A "data" that is null, text
  // or an unaccepted array leaves both fields empty with Ok still true.
  auto data = parsed.find("data");
  if (data == parsed.end())
    r.Data = std::move(parsed);
  else if (data->is_object())
    r.Data = *data;
  else if (acceptDataArray && data->is_array())
    r.DataArray = *data;
}

// Picks the message in a fixed order: the answer's own "err", then endpoint_not_found, then the
// bare status. Each path sets ErrorMessage, so whatever Call put there before is replaced.
void ReadFailure(const std::string& body, TWebOrderApiResult& r) {
  const std::string trimmed = TrimText(body);
  r.Ok = false;
  r.ErrorCode.clear();
  if (LooksLikeJson(trimmed)) {
    nlohmann::json parsed;
    std::string error;
    if (TryParseJsonInput(trimmed, parsed, error, {kMaxAnswerBytes, 64}) && parsed.is_object()) {
      // A code is text or a number; a list or an object is never written back out.
      auto err = parsed.find("err");
      if (err != parsed.end() && !err->is_null() && !err->is_array() && !err->is_object()) {
        // The number 17 becomes the text 17. The cut counts code points, so it does not split a
        // multi-byte character.
        const std::string code = TrimText(err->is_string() ? err->get<std::string>() : err->dump());
        r.ErrorCode = std::string(Utf8FirstCodePoints(code, 200));
      }
    }
  }
  // A code wins over the status: a 404 whose "err" is "no_table" reports no_table, not
  // endpoint_not_found.
  if (!r.ErrorCode.empty()) {
    r.ErrorMessage = r.ErrorCode;
    return;
  }
  // Leaves ErrorCode empty, unlike the same text in ReadSuccess, so callers have to look at
  // ErrorMessage to recognise it.
  if (r.HttpStatus == 404 || (!trimmed.empty() && trimmed.front() == '<')) {
    r.ErrorMessage = "endpoint_not_found";
    return;
  }
  r.ErrorMessage = r.HttpStatus < 1 ? std::string("http_failed") : "HTTP " + std::to_string(r.HttpStatus);
  if (!trimmed.empty()) LogLine("WebOrderApiClient body: " + TWebOrderApiClient::ShortenForLog(body));
}

// Invalid UTF-8 in a setting or an id is replaced, never raised.
std::string Dump(const ojson& body) { return body.dump(-1, ' ', false, ojson::error_handler_t::replace); }

}  // namespace

// Line ends become blanks so that a body stays on one log line. The limit counts code points: 80
// pass unchanged, 81 become the first 80 plus the dots.
std::string TWebOrderApiClient::ShortenForLog(const std::string& body) {
  std::string text = TrimText(body);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  if (Utf8CodePointCount(text) <= 80) return text;
  return std::string(Utf8FirstCodePoints(text, 80)) + "...";
}

// Frees only the parsed JSON; Ok, HttpStatus and the error texts stay readable.
void TWebOrderApiClient::ReleaseResult(TWebOrderApiResult& result) {
  result.Data.reset();
  result.DataArray.reset();
}

void TWebOrderApiClient::Call(const std::string& method, const std::string& address, const std::string& authToken,
                              TWebOrderApiResult& result, bool acceptDataArray, const std::string& body,
                              const std::string& mainToken) {
  // A record reused from an earlier call must not show that call's data or error.
  result = TWebOrderApiResult{};
  // The client lives outside the try block because the catch block still needs its status and
  // body.
  TServerHttpClient client;
  try {
    // Sent exactly as given, with no scheme word added and no trimming, unlike the main token
    // below.
    client.SetRequestHeader("Authorization", authToken);
    const std::string token = TrimText(mainToken);
    if (!token.empty()) client.SetRequestHeader("X-Web-Order-Main-Token", token);
    if (!body.empty()) client.SetRequestHeader("Content-Type", "application/json");
    client.ConnectTimeoutMs = kConnectTimeoutMs;
    client.IoTimeoutMs = kIoTimeoutMs;
    client.MaxResponseBytes = kMaxAnswerBytes;
    LogLine("WebOrderApiClient: " + method + " " + address);
    // Every status is taken here, so the body of one outside the list is still read.
    // Asked on the UI thread, the exchange runs on a worker while the screen lives on.
    SendOffUiThread(client, method, address, body, {},
                    UiText("웹 주문 서버에 연결하는 중입니다…", "Contacting the web-order server…"));
  } catch (const std::exception& e) {
    result.HttpStatus = client.ResponseCode();
    // The transport's words go to the log; the screens read the program's sentence.
    result.ErrorMessage = LoggedRequestFailureText("WebOrderApiClient: " + method + " " + address, e);
    // Without a status there is no answer to read, and ReadFailure would replace the sentence just
    // stored with http_failed.
    if (result.HttpStatus == 0) return;
    ReadFailure(client.ResponseBody(), result);
    return;
  }
  result.HttpStatus = client.ResponseCode();
  if (AnswerStatuses().count(result.HttpStatus) == 0) {
    // A transport failure that still had an answer (a gateway's 504, say).
    ReadFailure(client.ResponseBody(), result);
    return;
  }
  if (result.HttpStatus >= 200 && result.HttpStatus <= 202)
    ReadSuccess(client.ResponseBody(), acceptDataArray, result);
  else
    ReadFailure(client.ResponseBody(), result);
}

// ---- endpoints -------------------------------------------------------------------

void TWebOrderApiClient::GetMode(const std::string& baseAddress, const std::string& authToken,
                                 TWebOrderApiResult& result) {
  Call("GET", Address(baseAddress, "mode"), authToken, result, false, std::string(), std::string());
}

void TWebOrderApiClient::PostModeTransition(const std::string& baseAddress, const std::string& authToken,
                                            TWebOrderApiResult& result, const std::string& body,
                                            const std::string& mainToken) {
  Call("POST", Address(baseAddress, "mode/transition"), authToken, result, false, body, mainToken);
}

void TWebOrderApiClient::PostModeAck(const std::string& baseAddress, const std::string& authToken,
                                     TWebOrderApiResult& result, const std::string& body,
                                     const std::string& mainToken) {
  Call("POST", Address(baseAddress, "mode/ack"), authToken, result, false, body, mainToken);
}

// No main token is given, so the request goes out without that header.
void TWebOrderApiClient::PostMainBootstrap(const std::string& baseAddress, const std::string& authToken,
                                           TWebOrderApiResult& result, const std::string& terminalId) {
  Call("POST", Address(baseAddress, "main/bootstrap"), authToken, result, false,
       Dump(ojson{{"terminal_id", TrimText(terminalId)}}), std::string());
}

void TWebOrderApiClient::RequestRealtimeToken(const std::string& baseAddress, const std::string& authToken,
                                              TWebOrderApiResult& result, const std::string& mainToken) {
  // The body is an empty object rather than no body, which also makes Call send the JSON content
  // type.
  Call("POST", Address(baseAddress, "realtime-token"), authToken, result, false, "{}", mainToken);
}

void TWebOrderApiClient::PutMainSnapshot(const std::string& baseAddress, const std::string& authToken,
                                         TWebOrderApiResult& result, const std::string& body,
                                         const std::string& mainToken) {
  Call("PUT", Address(baseAddress, "main/snapshots"), authToken, result, false, body, mainToken);
}

// The list may arrive as a "data" object or a "data" array, so callers look in both Data and
// DataArray.
void TWebOrderApiClient::GetMainPending(const std::string& baseAddress, const std::string& authToken,
                                        TWebOrderApiResult& result, const std::string& mainToken) {
  Call("GET", Address(baseAddress, "main/pending"), authToken, result, true, std::string(), mainToken);
}

void TWebOrderApiClient::PostCommandResult(const std::string& baseAddress, const std::string& authToken,
                                           TWebOrderApiResult& result, const std::string& commandId,
                                           const std::string& body, const std::string& mainToken) {
  // The id must not be blank, or the path gets an empty step between its slashes.
  Call("POST", Address(baseAddress, "main/commands/" + PathId(commandId) + "/result"), authToken, result, false, body,
       mainToken);
}

void TWebOrderApiClient::CreateGuestLink(const std::string& baseAddress, const std::string& authToken,
                                         TWebOrderApiResult& result, const std::string& orderId,
                                         const std::string& tableId, const std::string& mainToken) {
  Call("POST", Address(baseAddress, "main/guest-links"), authToken, result, false,
       Dump(ojson{{"table_id", TrimText(tableId)}, {"order_id", TrimText(orderId)}}), mainToken);
}

void TWebOrderApiClient::CreateFixedGuestLink(const std::string& baseAddress, const std::string& authToken,
                                              TWebOrderApiResult& result, bool regenerate,
                                              const std::string& tableId, const std::string& mainToken) {
  ojson body{{"table_id", TrimText(tableId)}, {"kind", "fixed"}};
  // The key is left out, rather than sent as false, when no regeneration is wanted.
  if (regenerate) body["regenerate"] = true;
  Call("POST", Address(baseAddress, "main/guest-links"), authToken, result, false, Dump(body), mainToken);
}

void TWebOrderApiClient::RevokeGuestLinks(const std::string& baseAddress, const std::string& authToken,
                                          TWebOrderApiResult& result, const std::string& tableId,
                                          const std::string& mainToken) {
  // A blank table id sends {} and not an empty "table_id", so the two cases look different to the
  // server.
  const std::string id = TrimText(tableId);
  Call("POST", Address(baseAddress, "main/guest-links/revoke"), authToken, result, false,
       id.empty() ? std::string("{}") : Dump(ojson{{"table_id", id}}), mainToken);
}

void TWebOrderApiClient::ApproveGuestLink(const std::string& baseAddress, const std::string& authToken,
                                          TWebOrderApiResult& result, const std::string& linkId,
                                          const std::string& mainToken) {
  Call("POST", Address(baseAddress, "main/guest-links/" + PathId(linkId) + "/approve"), authToken, result, false,
       "{}", mainToken);
}

void TWebOrderApiClient::ApproveGuestLinks(const std::string& baseAddress, const std::string& authToken,
                                           TWebOrderApiResult& result, const std::vector<std::string>& linkIds,
                                           const std::string& mainToken) {
  // Started as an array because a default JSON value is null: a list holding only blank ids still
  // sends "link_ids": [].
  ojson ids = ojson::array();
  for (const std::string& id : linkIds)
    if (!TrimText(id).empty()) ids.push_back(TrimText(id));
  Call("POST", Address(baseAddress, "main/guest-links/approve-batch"), authToken, result, false,
       Dump(ojson{{"link_ids", ids}}), mainToken);
}

// Posts to the same path as PostGuestSettings, with this one key and nothing about the other
// settings.
void TWebOrderApiClient::SetGuestFirstOrderApproval(const std::string& baseAddress, const std::string& authToken,
                                                    TWebOrderApiResult& result, bool enabled,
                                                    const std::string& mainToken) {
  Call("POST", Address(baseAddress, "main/guest-settings"), authToken, result, false,
       Dump(ojson{{"first_order_approval", enabled}}), mainToken);
}

void TWebOrderApiClient::PostGuestSettings(const std::string& baseAddress, const std::string& authToken,
                                           TWebOrderApiResult& result, const std::string& body,
                                           const std::string& mainToken) {
  Call("POST", Address(baseAddress, "main/guest-settings"), authToken, result, false, body, mainToken);
}

void TWebOrderApiClient::GetGuestSettings(const std::string& baseAddress, const std::string& authToken,
                                          TWebOrderApiResult& result, const std::string& mainToken) {
  Call("GET", Address(baseAddress, "main/guest-settings"), authToken, result, false, std::string(), mainToken);
}

void TWebOrderApiClient::ListGuestCalls(const std::string& baseAddress, const std::string& authToken,
                                        TWebOrderApiResult& result, const std::string& mainToken) {
  // The calls come as an object with "calls" or as the array itself.
  Call("GET", Address(baseAddress, "main/guest-calls"), authToken, result, true, std::string(), mainToken);
}

void TWebOrderApiClient::AckGuestCall(const std::string& baseAddress, const std::string& authToken,
                                      TWebOrderApiResult& result, const std::string& callId,
                                      const std::string& mainToken) {
  Call("POST", Address(baseAddress, "main/guest-calls/" + PathId(callId) + "/ack"), authToken, result, false, "{}",
       mainToken);
}

}  // namespace varnel
