#pragma once
// The REST transport of the cloud card-terminal providers (Mercado Pago
// Point, Clip PinPad): one libcurl call per request, failures caught into the
// answer, and the JSON readers both providers use on the processors' answers.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/TransportError.h"
#include "core/UrlParts.h"

namespace varnel {

struct TVanHttpResponse {
  int32_t StatusCode = 0;  // the HTTP status, 0 when none was seen
  std::string Body;        // the response body (UTF-8 as sent)
  std::string Error;       // why the call failed; empty when an accepted status arrived
  // The request may have reached the processor without a usable answer
  // coming back: a failure once the request was on its way (dropped
  // connection, read time-out) or a 5xx status.
  bool OutcomeUnknown = false;
  // Set when the call failed on its way; Error then holds libcurl's words,
  // which belong in the log.
  std::optional<TTransportFailure> Transport;

  bool Failed() const { return !Error.empty(); }
  // What the cashier reads of a failure: the program's sentence for a
  // transport failure, else Error.
  std::string FailureText() const;
  bool IsSuccessStatus() const { return !Failed() && StatusCode >= 200 && StatusCode <= 299; }
};

struct TVanHttpCall {
  std::string Method;  // "GET", "POST" or "DELETE"
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;  // sent as is; a POST without one sends no content type
  int ConnectTimeoutMs = 8000;
  int IoTimeoutMs = 15000;  // the longest wait without a byte moving
};

// The statuses whose body the providers read: 200, 201, 202, 204, 400, 401,
// 403, 404, 409, 422, 429, 500, 502, 503 and 504. Any other status, and every
// transport failure, is a failed call.
bool IsVanHttpAcceptedStatus(int status);
// One call with a new client; never raises. A header value holding a line
// break is refused before anything is sent.
TVanHttpResponse VanHttpSend(const TVanHttpCall& call);


// Any JSON value of the text, or nothing when it is blank or not JSON.
std::optional<nlohmann::json> VanParseJson(const std::string& text);
// The text's JSON object, or nothing when it is blank, not JSON or not an object.
std::optional<nlohmann::json> VanParseJsonObject(const std::string& text);
// A member as text (numbers and booleans written out); the fallback when the
// value is not an object, or the member is missing or null.
std::string VanJsonString(const nlohmann::json& object, const char* name, const std::string& fallback = {});
// The first member of the list whose trimmed text is not blank; empty when none.
std::string VanJsonFirstText(const nlohmann::json& object, std::initializer_list<const char*> names);
// A JSON text of an ordered object; text that is not UTF-8 is replaced.
std::string VanJsonText(const nlohmann::ordered_json& value);

}  // namespace varnel
