/*
 * Sends the back-office requests and turns each answer into a result record of flags, status and a
 * text for the staff. Sales, currency and catalog calls go through SendServerFrame, which
 * separates "no answer" from "an answer with a bad status"; login, social sign-in, device and
 * coupon calls set up their own client. The readers in the middle take fields, error texts and
 * Retry-After from answers without raising. Transport failures come back in the result, but
 * UploadPosSale, Login and SendJson can raise on a malformed body, so their callers must catch.
 */
#include "backoffice/ServerApiClient.h"

#include <chrono>
#include <cmath>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpOffUi.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

// Shared by the catalog, currency and sales calls for both 401 and 419, together with the
// AuthExpired flag.
const char* const kSessionExpiredText = "서버 로그인이 만료되었습니다. 다시 로그인해 주세요.";
const char* const kServerBusyText = "서버가 혼잡합니다 (HTTP 429).";
const char* const kBadAnswerFormatText = "서버 응답 형식이 올바르지 않습니다.";

namespace {

// Drops the three-byte UTF-8 mark some servers put before the JSON; Login calls it before parsing.
std::string StripBom(const std::string& s) {
  if (s.size() > 2 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) return s.substr(3);
  return s;
}

// Size and nesting are bounded before anything is built.
// The longest error text of an answer shown or logged.
constexpr size_t kMaxErrorTextChars = 500;

// The sales upload also takes a 422: its body says why the sale was refused.
const std::set<int>& UploadStatusSet() {
  // Works on a copy, so 422 is not added to the shared set that the catalog sync also uses.
  static const std::set<int> s = [] {
    std::set<int> statuses = AcceptedStatusSet2();
    statuses.insert(422);
    return statuses;
  }();
  return s;
}

// The longest reason of a refused sale that is read; a longer one is not.
constexpr size_t kMaxRefusalReasonChars = 4000;

// What a refusal says in its "errorMessage", else in its "message": text
// within the bound, as a screen may show it; empty when it says nothing.
std::string RefusalReason(const nlohmann::json& root) {
  // The order matters: "message" is read only when "errorMessage" is missing, no text, too long or
  // blank.
  for (const char* key : {"errorMessage", "message"}) {
    std::string text, refused;
    if (!ReadJsonString(root, key, kMaxRefusalReasonChars, text, refused, TJsonNeed::Optional)) continue;
    // Trimmed after the clean-up, so a text with nothing printable left counts as empty and the
    // next key gets its turn.
    text = TrimText(PrintableDisplayText(text));
    if (!text.empty()) return text;
  }
  return std::string();
}

// The reader that does not raise: an HTML error page, broken JSON or a top-level list gives false.
// Use out only after true, since a list may already have been parsed into it.
bool ParseObject(const std::string& text, nlohmann::json& out) {
  if (!LooksLikeJson(text)) return false;
  std::string error;
  return TryParseJsonInput(text, out, error) && out.is_object();
}

// Returns 1 to 12, ignoring ASCII case, or 0 for any other word, which ParseRetryAfter takes as an
// unreadable date.
int MonthOf(const std::string& word) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (SameTextAscii(word, names[i])) return i + 1;
  return 0;
}

// "store"."storeId" and "store"."storeName" of an answer, when "store" is an object.
void ReadStore(const nlohmann::json& root, std::string& storeId, std::string& storeName) {
  auto store = root.find("store");
  // Both outputs keep what they had, so a missing store leaves the result's fields at their
  // defaults.
  if (store == root.end() || !store->is_object()) return;
  storeId = JsonStr(&*store, "storeId");
  storeName = JsonStr(&*store, "storeName");
}

using TFrameAnswer = TServerFrameAnswer;

// The short form for the sales and currency uploads: logging, the Authorization rule and the size
// bound come from the defaults of SendServerFrame.
bool SendFrame(const std::string& logName, const std::string& method, const std::string& url,
               const std::string& token, const std::string& body, int connectMs, int ioMs,
               const std::set<int>& accepted, TFrameAnswer& answer) {
  return SendServerFrame(logName, method, url, token, body, connectMs, ioMs, accepted, answer);
}

}  // namespace

// Returns false only when no status was received. True means that a status is known, not that the
// call succeeded: ErrorMessage may still be set, for a status outside accepted or a body that
// broke off.
bool SendServerFrame(const std::string& logName, const std::string& method, const std::string& url,
                     const std::string& token, const std::string& body, int connectMs, int ioMs,
                     const std::set<int>& accepted, TServerFrameAnswer& answer, TServerFrameLog log,
                     bool authorizationWhenEmpty, size_t maxResponseBytes,
                     const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
  TServerHttpClient client;
  client.MaxResponseBytes = maxResponseBytes;
  for (const auto& [name, value] : extraHeaders) client.SetRequestHeader(name, value);
  client.SetRequestHeader("Content-Type", "application/json");
  // With authorizationWhenEmpty the header is sent even for an empty token; without it, an empty
  // token sends no header.
  if (authorizationWhenEmpty || !token.empty()) client.SetRequestHeader("Authorization", token);
  client.ConnectTimeoutMs = connectMs;
  client.IoTimeoutMs = ioMs;
  // Logs method and url, not the token or the body.
  if (log != TServerFrameLog::None) LogLine("ServerApiClient." + logName + ": " + method + " " + url);
  try {
    client.Send(method, url, body, accepted);
    answer.Body = client.ResponseBody();
  } catch (const std::exception& e) {
    answer.Status = client.ResponseCode();
    // The transport's words go to the log whatever the call logs besides.
    answer.ErrorMessage = LoggedRequestFailureText("ServerApiClient." + logName, e);
    // Status 0 means nothing came back, so there is no body or header to read. With a status, what
    // did arrive is kept, so a caller can still act on a 401 or a 429.
    if (answer.Status == 0) return false;
    answer.Body = client.ResponseBody();
  }
  answer.Status = client.ResponseCode();
  // Kept for the callers, which look up Retry-After in it.
  answer.Headers = client.ResponseHeaderLines();
  if (log == TServerFrameLog::WithLength)
    LogLine("ServerApiClient." + logName + ": HTTP " + std::to_string(answer.Status) +
            " body len=" + std::to_string(answer.Body.size()));
  else if (log == TServerFrameLog::StatusOnly)
    LogLine("ServerApiClient." + logName + ": HTTP " + std::to_string(answer.Status));
  return true;
}

// Social sign-in statuses whose body is read for an error text. It has 410 but not 419.
const std::set<int>& AcceptedStatusSetSocial() {
  static const std::set<int> s = {200, 400, 401, 403, 404, 409, 410, 429, 500, 502, 503};
  return s;
}

// Used by the remaining-quantity calls and by SendJson.
const std::set<int>& AcceptedStatusSet1() {
  static const std::set<int> s = {200, 201, 400, 401, 403, 404, 409, 419, 429, 500, 502, 503};
  return s;
}
// The first set plus 204, for calls whose success may have no body; the sales upload builds its
// own set on it.
const std::set<int>& AcceptedStatusSet2() {
  static const std::set<int> s = {200, 201, 204, 400, 401, 403, 404, 409, 419, 429, 500, 502, 503};
  return s;
}
// Takes 200 as the only success and has no 409.
const std::set<int>& AcceptedStatusSet3() {
  static const std::set<int> s = {200, 400, 401, 403, 404, 419, 429, 500, 502, 503};
  return s;
}
// The first set without 409, used by the currency upload.
const std::set<int>& AcceptedStatusSet4() {
  static const std::set<int> s = {200, 201, 400, 401, 403, 404, 419, 429, 500, 502, 503};
  return s;
}

// Every path here starts with a slash, so the base must not end in one: "host/api//" becomes
// "host/api".
std::string NormalizeBaseUrl(const std::string& base) {
  std::string s = TrimText(base);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A cheap test of the first character only: "[broken" passes, while plain text and HTML do not. A
// true answer does not promise that parsing will succeed.
bool LooksLikeJson(const std::string& text) {
  std::string s = TrimText(text);
  if (s.empty()) return false;
  // Blanks may also follow the byte order mark, hence the second trim.
  if (s.size() > 2 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s = TrimText(s.substr(3));
  return !s.empty() && (s[0] == '{' || s[0] == '[');
}

// Reads a scalar as text: 42 gives "42" and true gives "true", so an id sent as a number still
// works. Missing, null, list and object give an empty string, which callers cannot tell from an
// empty text.
std::string JsonStr(const nlohmann::json* obj, const std::string& key) {
  if (!obj || !obj->is_object()) return std::string();
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  // A list or an object is no text: it is never written back out.
  if (it->is_array() || it->is_object()) return std::string();
  return it->dump();
}

// Gives 0 for anything it cannot read, so a result of 0 may also mean that the field is missing.
// 12 and " 12 " give 12, true gives 1, and 1.5 gives 0.
int64_t JsonInt64(const nlohmann::json* obj, const std::string& key) {
  if (!obj || !obj->is_object()) return 0;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return 0;
  if (it->is_number()) {
    // Out of range or with a fraction: not a number this reads.
    int64_t v = 0;
    std::string error;
    return JsonValueToInt64(*it, key, INT64_MIN, INT64_MAX, v, error) ? v : 0;
  }
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) return TryStrToInt64(TrimText(it->get<std::string>())).value_or(0);
  return 0;
}

// Numbers count as true unless zero, but a text counts only when it reads "true" in any case: 1 is
// true, "1" is false.
bool JsonBool(const nlohmann::json* obj, const std::string& key) {
  if (!obj || !obj->is_object()) return false;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return SameTextAscii(TrimText(it->get<std::string>()), "true");
  return false;
}

// Prefers the body's "err", then its "message", then the fallback. With an empty fallback and an
// unreadable body, status 500 gives "HTTP 500".
std::string ErrorTextFromBody(const std::string& body, int status, const std::string& fallback) {
  std::string result = fallback.empty() ? "HTTP " + std::to_string(status) : fallback;
  nlohmann::json root;
  if (ParseObject(body, root)) {
    // Only a text is an error text; anything else is never written back out.
    std::string err, message, refused;
    ReadJsonString(root, "err", kMaxErrorTextChars, err, refused, TJsonNeed::Optional);
    ReadJsonString(root, "message", kMaxErrorTextChars, message, refused, TJsonNeed::Optional);
    if (!err.empty())
      result = err;
    else if (!message.empty())
      result = message;
  }
  return result;
}

// Empty when the body is no JSON object or has no "code"; a numeric code comes back as its digits.
std::string ErrorCodeFromBody(const std::string& body) {
  nlohmann::json root;
  return ParseObject(body, root) ? JsonStr(&root, "code") : std::string();
}

// The first line with that name wins, compared ignoring ASCII case. An absent header and an empty
// one both give an empty string.
std::string FindResponseHeader(const std::vector<std::string>& headerLines, const std::string& name) {
  for (const std::string& line : headerLines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Splits at the first colon only, so a date value keeps the colons of its time.
    if (SameTextAscii(TrimText(line.substr(0, colon)), name)) return TrimText(line.substr(colon + 1));
  }
  return std::string();
}

// Seconds to wait, from either form the header allows: a plain number or an HTTP date. 0 means no
// usable wait: header missing, unreadable, negative or already past.
int ParseRetryAfter(const std::string& value) {
  std::string s = TrimText(value);
  if (s.empty()) return 0;
  // "120" gives 120 and "-5" gives 0. A number too large to read falls through to the date form
  // and ends as 0.
  if (auto n = TryStrToInt(s)) return *n > 0 ? *n : 0;
  // Drops the weekday, which leaves day, month, year and time. What follows the time, normally
  // GMT, is not looked at.
  size_t comma = s.find(',');
  if (comma != std::string::npos) s = TrimText(s.substr(comma + 1));
  std::vector<std::string> parts;
  for (const std::string& p : SplitString(s, ' '))
    if (!p.empty()) parts.push_back(p);
  if (parts.size() < 4) return 0;
  auto day = TryStrToInt(parts[0]);
  auto year = TryStrToInt(parts[2]);
  int month = MonthOf(parts[1]);
  if (!day || !year || month == 0) return 0;
  std::vector<std::string> hms = SplitString(parts[3], ':');
  if (hms.size() != 3) return 0;
  auto hh = TryStrToInt(hms[0]), mm = TryStrToInt(hms[1]), ss = TryStrToInt(hms[2]);
  if (!hh || !mm || !ss) return 0;
  TDateParts p{*year, month, *day, *hh, *mm, *ss, 0};
  // Checked before encoding, because the fields were so far only tested for being numbers; day 31
  // of a 30-day month stops here.
  if (!IsValidDateParts(p)) return 0;
  // TDateTime of the UTC moment, as days since 1899-12-30.
  const double momentSec = (EncodeDateTime(p) - 25569.0) * 86400.0;
  const double nowSec = std::chrono::duration<double>(AppClockSource().Now().time_since_epoch()).count();
  // Day fractions in a double are not exact; rounding brings 89.9999 back to 90.
  const double diff = std::round(momentSec - nowSec);
  // Capped before the cast, because a date far in the future would not fit an int.
  return diff > 0 ? static_cast<int>(std::min(diff, 2147483647.0)) : 0;
}

// Shared by the catalog and coupon calls. HttpStatus must be set beforehand, as it alone picks the
// branch. Success is set for 2xx only, and the body is kept for every status so that callers can
// read refusals too.
void MapCatalogResult(TServerCatalogResult& result, const std::string& body, const std::string& retryAfterHeader) {
  result.Body = body;
  const int status = result.HttpStatus;
  if (status == 401 || status == 419) {
    result.AuthExpired = true;
    result.ErrorMessage = kSessionExpiredText;
  } else if (status == 304) {
    // Neither Success nor an error text: the caller has to test NotModified itself.
    result.NotModified = true;
  } else if (status == 429) {
    result.RateLimited = true;
    result.RetryAfterSec = ParseRetryAfter(retryAfterHeader);
    result.ErrorMessage = kServerBusyText;
  } else if (status < 200 || status > 299) {
    // Marks the answers that refuse the request itself. A 404 or 500 also fails and gets a text,
    // but without this flag.
    result.Rejected = status == 400 || status == 409;
    result.ErrorMessage = ErrorTextFromBody(body, status, "카탈로그 동기화 실패 (HTTP " + std::to_string(status) + ")");
  } else {
    result.Success = true;
  }
}

// Judged by the status alone; the answer's body is not read.
TServerUploadResult TServerApiClient::UploadStoreCurrency(const std::string& baseUrl, const std::string& token,
                                                          const std::string& body) {
  TServerUploadResult result;
  TFrameAnswer answer;
  const bool answered = SendFrame("UploadStoreCurrency", "PUT", NormalizeBaseUrl(baseUrl) + "/stores/store-currency",
                                  token, body, 5000, 8000, AcceptedStatusSet4(), answer);
  result.HttpStatus = answer.Status;
  result.ErrorMessage = answer.ErrorMessage;
  if (!answered) return result;
  const int status = answer.Status;
  if (status == 401 || status == 419) {
    result.AuthExpired = true;
    result.ErrorMessage = kSessionExpiredText;
  } else if (status == 429) {
    result.RateLimited = true;
    // 0 when the header is missing or unreadable, so RateLimited, not the seconds, tells that the
    // server asked for a pause.
    result.RetryAfterSec = ParseRetryAfter(FindResponseHeader(answer.Headers, "Retry-After"));
    result.ErrorMessage = kServerBusyText;
  } else if (status >= 200 && status <= 299) {
    result.Success = true;
  } else if (TrimText(result.ErrorMessage).empty()) {
    result.ErrorMessage = "통화 동기화 실패 (HTTP " + std::to_string(status) + ").";
  }
  return result;
}

// Success needs both a 2xx and an id from the server, since the caller stores that id with the
// order. Other outcomes are told apart by HttpStatus, the flags and the text.
TServerUploadResult TServerApiClient::UploadPosSale(const std::string& baseUrl, const std::string& token,
                                                    const std::string& body) {
  static const char* const kNoServerId = "매출 업로드 응답에 서버 ID가 없습니다.";
  TServerUploadResult result;
  TFrameAnswer answer;
  const bool answered = SendFrame("UploadPosSale", "POST", NormalizeBaseUrl(baseUrl) + "/posSales", token, body,
                                  10000, 25000, UploadStatusSet(), answer);
  result.HttpStatus = answer.Status;
  result.ErrorMessage = answer.ErrorMessage;
  if (!answered) return result;
  const int status = answer.Status;
  const bool ok = status >= 200 && status <= 299;
  // Session and rate-limit answers are settled before the body is parsed, so a 429 with an HTML
  // page is still a 429 and does not raise.
  if (status == 401 || status == 419) {
    result.AuthExpired = true;
    result.ErrorMessage = kSessionExpiredText;
    return result;
  }
  if (status == 429) {
    result.RateLimited = true;
    result.RetryAfterSec = ParseRetryAfter(FindResponseHeader(answer.Headers, "Retry-After"));
    result.ErrorMessage = kServerBusyText;
    return result;
  }
  const std::string trimmed = TrimText(answer.Body);
  // An empty 2xx acknowledges nothing that could be stored, so it is not a success.
  if (ok && trimmed.empty()) {
    result.ErrorMessage = kNoServerId;
    return result;
  }
  nlohmann::json root;
  // An empty body of a failed status leaves root null, which ends in the format text below with
  // HttpStatus kept.
  if (!trimmed.empty()) {
    if (status == 422) {
      // A refusal that is no JSON is told as such, never as a dropped run.
      std::string error;
      // Reset, so that nothing of a failed parse is read; the object test below then reports the
      // bad format with status 422.
      if (!TryParseJsonInput(trimmed, root, error)) root = nlohmann::json();
    } else {
      root = ParseJsonInput(trimmed);  // not JSON: raises to the run
    }
  }
  if (!root.is_object()) {
    result.ErrorMessage = kBadAnswerFormatText;
    return result;
  }
  if (!ok) {
    // Taken from the body, replacing any text of the transport, because this is what explains the
    // refusal.
    result.ErrorMessage = RefusalReason(root);
    if (result.ErrorMessage.empty()) result.ErrorMessage = "업로드 실패 (HTTP " + std::to_string(status) + ")";
    return result;
  }
  auto data = root.find("data");
  if (data != root.end() && data->is_object()) {
    // JsonStr also takes a numeric id, so 981 is stored as "981".
    result.ServerId = JsonStr(&*data, "id");
    // Optional: without it the result keeps its default version, and Success does not depend on
    // it.
    auto v = data->find("syncSchemaVersion");
    if (v != data->end() && !v->is_null()) {
      int64_t n = 0;
      if (v->is_number_integer())
        n = v->get<int64_t>();
      else if (v->is_number_float())
        n = static_cast<int64_t>(v->get<double>());
      else if (v->is_string())
        n = TryStrToInt64(TrimText(v->get<std::string>())).value_or(0);
      // A value that does not fit an int becomes 0 instead of wrapping: 3000000000 gives 0.
      result.SyncSchemaVersion = n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : 0;
    }
  }
  result.ErrorMessage.clear();
  if (!result.ServerId.empty())
    result.Success = true;
  else
    result.ErrorMessage = kNoServerId;
  return result;
}

// Checks the input, sends the request and reads token and store. Empty input and transport
// failures come back as a text, but an answer that is not a JSON object raises.
TServerLoginResult TServerApiClient::Login(const std::string& baseUrl, const TServerLoginRequest& request) {
  TServerLoginResult result;
  const std::string storeId = TrimText(request.StoreId);
  const std::string loginId = TrimText(request.LoginId);
  // The three checks run in this order and stop at the first gap, so the staff sees one message at
  // a time and no request is sent.
  if (storeId.empty()) {
    result.ErrorMessage = "매장 ID를 입력해 주세요.";
    return result;
  }
  if (loginId.empty()) {
    result.ErrorMessage = "로그인 ID를 입력해 주세요.";
    return result;
  }
  // Not trimmed, unlike the two ids: blanks may belong to the password, so one made of blanks only
  // is still sent.
  if (request.Password.empty()) {
    result.ErrorMessage = "비밀번호를 입력해 주세요.";
    return result;
  }
  const std::string url = NormalizeBaseUrl(baseUrl) + "/stores/login";
  nlohmann::ordered_json body;
  body["storeId"] = storeId;
  body["storeLoginId"] = loginId;
  body["storeLoginPw"] = request.Password;  // as typed; never logged
  TServerHttpClient client;
  client.SetRequestHeader("Content-Type", "application/json");
  client.ConnectTimeoutMs = 10000;
  client.IoTimeoutMs = 25000;
  LogLine("ServerApiClient.Login: POST " + url);
  try {
    // The empty set lets every status through, so the body of a refused login can be read for its
    // message below.
    client.Send("POST", url, body.dump(), {});
  } catch (const std::exception& e) {
    // The transport's words go to the log; the staff reads the program's own sentence.
    result.ErrorMessage = LoggedRequestFailureText("ServerApiClient.Login", e);
    return result;
  }
  result.HttpStatus = client.ResponseCode();
  const std::string& text = client.ResponseBody();
  // Logs only the length, because the body carries the token.
  LogLine("ServerApiClient.Login: HTTP " + std::to_string(result.HttpStatus) +
          " body len=" + std::to_string(text.size()));
  const std::string trimmed = StripBom(TrimText(text));
  if (trimmed.empty()) {
    result.ErrorMessage = kBadAnswerFormatText;
    return result;
  }
  const nlohmann::json root = ParseJsonInput(trimmed);
  if (!root.is_object()) throw std::runtime_error("ServerApiClient.Login: the answer is not a JSON object");
  result.Token = JsonStr(&root, "token");
  ReadStore(root, result.StoreId, result.StoreName);
  // A token under another status, even 201, does not count as a login.
  if (result.HttpStatus == 200 && !result.Token.empty()) {
    result.Success = true;
    return result;
  }
  // Here "message" comes before "errorMessage", the reverse of RefusalReason.
  result.ErrorMessage = JsonStr(&root, "message");
  if (result.ErrorMessage.empty()) result.ErrorMessage = JsonStr(&root, "errorMessage");
  if (result.ErrorMessage.empty()) result.ErrorMessage = "로그인 실패 (HTTP " + std::to_string(result.HttpStatus) + ")";
  return result;
}

// The common step of start, poll and cancel. True only for a 200 whose "data" is an object, which
// is then copied out; on false, data stays null and errorText holds the reason.
bool TServerApiClient::SocialAuth(const std::string& method, const std::string& url, const std::string& flowSecret,
                                  const std::string& body, std::string& errorText, nlohmann::json& data,
                                  int& status) {
  errorText.clear();
  data = nlohmann::json();
  // Stays 0 when Send raises, because the catch returns before the status is read.
  status = 0;
  TServerHttpClient client;
  client.ConnectTimeoutMs = 5000;
  client.IoTimeoutMs = 8000;
  // Starting a flow has no secret yet, so the header goes out only with the later calls.
  if (!flowSecret.empty()) client.SetRequestHeader("X-Social-Flow-Secret", flowSecret);
  if (!body.empty()) client.SetRequestHeader("Content-Type", "application/json");
  try {
    client.Send(method, url, body, AcceptedStatusSetSocial());
  } catch (const std::exception& e) {
    errorText = e.what();
    LogLine(std::string("ServerApiClient.SocialAuth: HTTP error ") + e.what());
    return false;
  }
  status = client.ResponseCode();
  const std::string& text = client.ResponseBody();
  if (status != 200) {
    errorText = ErrorTextFromBody(text, status, "");
    return false;
  }
  nlohmann::json root;
  if (!ParseObject(text, root) || !root.contains("data") || !root["data"].is_object()) {
    // A code rather than a sentence: the callers pass it on as ErrorCode.
    errorText = "invalid_response";
    return false;
  }
  data = root["data"];
  return true;
}

namespace {
std::string SocialFlowUrl(const std::string& baseUrl, const std::string& flowId, const char* action) {
  return NormalizeBaseUrl(baseUrl) + "/api/auth/social/flows/" + PercentEncode(flowId) + "/" + action;
}
}  // namespace

// Opens a flow. FlowId and FlowSecret have to be kept by the caller, as PollSocialFlow and
// CancelSocialFlow need both.
TServerSocialFlowResult TServerApiClient::StartSocialFlow(const std::string& baseUrl, const std::string& provider) {
  TServerSocialFlowResult result;
  nlohmann::ordered_json body;
  body["provider"] = provider;
  body["client"] = "pos";
  std::string error;
  nlohmann::json data;
  const bool ok = SocialAuth("POST", NormalizeBaseUrl(baseUrl) + "/api/auth/social/flows", "", body.dump(), error,
                             data, result.HttpStatus);
  if (!ok) {
    result.ErrorCode = error;
    return result;
  }
  result.FlowId = JsonStr(&data, "flowId");
  result.FlowSecret = JsonStr(&data, "flowSecret");
  result.StartUrl = JsonStr(&data, "startUrl");
  result.ConfirmCode = JsonStr(&data, "confirmCode");
  // The flow is unusable with any of the four missing, so a partial answer counts as invalid; the
  // fields that did arrive stay in the result.
  if (!result.FlowId.empty() && !result.FlowSecret.empty() && !result.StartUrl.empty() && !result.ConfirmCode.empty())
    result.Success = true;
  else
    result.ErrorCode = "invalid_response";
  return result;
}

// One poll, with no waiting or repeating here. Success says only that the server told a status;
// whether the sign-in is finished, failed or still open has to be read from Status, Error and
// Token.
TServerSocialPollResult TServerApiClient::PollSocialFlow(const std::string& baseUrl, const std::string& flowId,
                                                         const std::string& flowSecret) {
  TServerSocialPollResult result;
  std::string error;
  nlohmann::json data;
  const bool ok = SocialAuth("GET", SocialFlowUrl(baseUrl, flowId, "poll"), flowSecret, "", error, data,
                             result.HttpStatus);
  if (!ok) {
    result.ErrorCode = error;
    return result;
  }
  result.Status = JsonStr(&data, "status");
  result.Error = JsonStr(&data, "error");
  result.Token = JsonStr(&data, "token");
  ReadStore(data, result.StoreId, result.StoreName);
  auto social = data.find("social");
  // Provider, name and picture are optional; without this object they stay at their defaults and
  // the poll still succeeds.
  if (social != data.end() && social->is_object()) {
    result.Provider = JsonStr(&*social, "provider");
    result.DisplayName = JsonStr(&*social, "displayName");
    result.AvatarUrl = JsonStr(&*social, "avatarUrl");
  }
  if (!result.Status.empty())
    result.Success = true;
  else
    result.ErrorCode = "invalid_response";
  return result;
}

void TServerApiClient::CancelSocialFlow(const std::string& baseUrl, const std::string& flowId,
                                        const std::string& flowSecret) {
  // Without both values no flow can be addressed, so nothing is sent.
  if (flowId.empty() || flowSecret.empty()) return;
  try {
    std::string error;
    nlohmann::json data;
    int status = 0;
    // Best effort: the outcome is dropped and the catch below swallows what is raised, so
    // cancelling cannot disturb the caller. The "{}" body makes SocialAuth send a Content-Type.
    SocialAuth("POST", SocialFlowUrl(baseUrl, flowId, "cancel"), flowSecret, "{}", error, data, status);
  } catch (...) {
  }
}

// Has three ways to end: true with hasData for a JSON answer, true without it for a success with
// no JSON, and false with errorText. Broken JSON in a success raises instead.
bool TServerApiClient::SendJson(const std::string& method, const std::string& url, const std::string& authorization,
                                const std::string& body, std::string& errorText, nlohmann::json& data, bool& hasData,
                                std::string& bodyText, int& status) {
  errorText.clear();
  data = nlohmann::json();
  hasData = false;
  bodyText.clear();
  status = 0;
  TServerHttpClient client;
  client.SetRequestHeader("Authorization", authorization);
  client.ConnectTimeoutMs = 5000;
  client.IoTimeoutMs = 8000;
  if (!body.empty()) client.SetRequestHeader("Content-Type", "application/json");
  LogLine("ServerApiClient: " + method + " " + url);
  try {
    // The device calls are started from the settings screen: off its thread.
    SendOffUiThread(client, method, url, body, AcceptedStatusSet1(), MultiPosWaitText());
    status = client.ResponseCode();
    bodyText = client.ResponseBody();
  } catch (const std::exception& e) {
    status = client.ResponseCode();
    // Logged for every failure, but its text is returned only when no usable answer exists.
    const std::string failure = LoggedRequestFailureText("ServerApiClient: " + method + " " + url, e);
    // No answer, or one whose body did not arrive whole: nothing of it is read.
    if (status == 0 || status == 200 || status == 201) {
      errorText = failure;
      return false;
    }
    // A status outside the call's set: told by the status, as every other one.
    bodyText = client.ResponseBody();
  }
  const bool ok = status == 200 || status == 201;
  if (ok && LooksLikeJson(bodyText)) {
    // A body that claims to be JSON and is not raises to the caller.
    nlohmann::json root = ParseJsonInput(bodyText);
    // Unwraps "data" only when it is an object. With {"data":[1,2]} the caller gets the whole root
    // and has to look up the list itself.
    if (root.is_object() && root.contains("data") && root["data"].is_object())
      data = root["data"];
    else
      data = root;
    hasData = true;
    return true;
  }
  // An empty or plain-text success: hasData stays false and bodyText holds what came.
  if (ok) return true;
  // errorText is still empty here, so without a text in the body a 404 reads "HTTP 404".
  errorText = ErrorTextFromBody(bodyText, status, errorText);
  return false;
}

namespace {

// The pulled coupon types of one store; a larger answer is refused.
constexpr size_t kCouponDefinitionsMaxBytes = 4 * 1024 * 1024;
// The answer to one pushed coupon or status call.
constexpr size_t kCouponAnswerMaxBytes = 64 * 1024;

// One coupon call: every status comes back in the record; a transport
// failure keeps the status it got (0 without an answer) and no flags.
TServerCatalogResult SendCouponCall(const char* operation, const std::string& url, const std::string& token,
                                    const std::string& json, const char* method = "POST",
                                    size_t maxBytes = kCouponAnswerMaxBytes) {
  // Starts with no flag set; only the mapping at the end sets one. A body that broke off returns
  // from the catch before it, so it cannot count as a success.
  TServerCatalogResult result;
  TServerHttpClient client;
  client.SetRequestHeader("Content-Type", "application/json");
  client.SetRequestHeader("Authorization", token);
  client.ConnectTimeoutMs = 10000;
  client.IoTimeoutMs = 30000;
  client.MaxResponseBytes = maxBytes;
  LogLine(std::string("ServerApiClient.") + operation + ": " + method + " " + url);
  try {
    // The empty set accepts every status, which leaves the judgement to MapCatalogResult.
    client.Send(method, url, json, {});
  } catch (const std::exception& e) {
    result.HttpStatus = client.ResponseCode();
    result.Body = client.ResponseBody();
    result.ErrorMessage = LoggedRequestFailureText(std::string("ServerApiClient.") + operation, e);
    return result;
  }
  result.HttpStatus = client.ResponseCode();
  MapCatalogResult(result, client.ResponseBody(),
                   FindResponseHeader(client.ResponseHeaderLines(), "Retry-After"));
  return result;
}

// The trimmed id is encoded as one path segment: " A/1 " with "redeem" ends in
// "/coupons/issued/A%2F1/redeem".
std::string IssuedCouponUrl(const std::string& baseUrl, const std::string& couponId, const char* action) {
  return NormalizeBaseUrl(baseUrl) + "/coupons/issued/" + PercentEncode(TrimText(couponId)) + "/" + action;
}

}  // namespace

TServerCatalogResult TServerApiClient::PushCouponDefinitions(const std::string& baseUrl, const std::string& token,
                                                             const std::string& json) {
  return SendCouponCall("PushCouponDefinitions", NormalizeBaseUrl(baseUrl) + "/coupons/definitions", token, json);
}

TServerCatalogResult TServerApiClient::DownloadCouponDefinitions(const std::string& baseUrl, const std::string& token,
                                                                 const std::string& storeId, bool activeOnly) {
  std::string url = NormalizeBaseUrl(baseUrl) + "/coupons/definitions?storeId=" + PercentEncode(TrimText(storeId));
  // Left out rather than sent as 0 when inactive types are wanted too.
  if (activeOnly) url += "&activeOnly=1";
  // The one GET among the coupon calls, with the 4 MiB bound because it returns a whole list
  // instead of one answer.
  return SendCouponCall("DownloadCouponDefinitions", url, token, std::string(), "GET", kCouponDefinitionsMaxBytes);
}

TServerCatalogResult TServerApiClient::PushIssuedCoupons(const std::string& baseUrl, const std::string& token,
                                                         const std::string& json) {
  return SendCouponCall("PushIssuedCoupons", NormalizeBaseUrl(baseUrl) + "/coupons/issued", token, json);
}

// Redeem, void and restore differ only in the last path segment. The coupon is named by couponId
// in the path; json is sent as given and not compared with it.
TServerCatalogResult TServerApiClient::RedeemIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                          const std::string& json, const std::string& couponId) {
  return SendCouponCall("RedeemIssuedCoupon", IssuedCouponUrl(baseUrl, couponId, "redeem"), token, json);
}

TServerCatalogResult TServerApiClient::VoidIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                        const std::string& json, const std::string& couponId) {
  return SendCouponCall("VoidIssuedCoupon", IssuedCouponUrl(baseUrl, couponId, "void"), token, json);
}

TServerCatalogResult TServerApiClient::RestoreIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                           const std::string& json, const std::string& couponId) {
  return SendCouponCall("RestoreIssuedCoupon", IssuedCouponUrl(baseUrl, couponId, "restore"), token, json);
}

}  // namespace varnel
