#include "payments/VanCloudHttp.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "core/CurlIdleWatch.h"
#include "core/CurlTransportFailure.h"
#include "core/JsonInput.h"
#include "core/NetworkThreadGuard.h"
#include "core/StrUtils.h"
#include "i18n/UserErrorText.h"

namespace varnel {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
  std::string Body;
  TCurlIdleWatch Idle;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  static_cast<TTransfer*>(user)->Body.append(data, size * n);
  return size * n;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

struct TCurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool IsVanHttpAcceptedStatus(int status) {
  switch (status) {
    case 200:
    case 201:
    case 202:
    case 204:
    case 400:
    case 401:
    case 403:
    case 404:
    case 409:
    case 422:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

std::string TVanHttpResponse::FailureText() const {
  return Transport ? TransportFailureText(*Transport) : Error;
}

TVanHttpResponse VanHttpSend(const TVanHttpCall& call) {
  TVanHttpResponse out;
  try {
    CheckTransferOffUiThread("VanCloudHttp", call.Method, call.Url);
  } catch (const std::exception& e) {
    out.Error = e.what();
    return out;
  }
  for (const auto& [name, value] : call.Headers) {
    if (HasLineBreak(name) || HasLineBreak(value)) {
      out.Error = "Header " + name + " contains a line break; request not sent.";
      return out;
    }
  }
  GlobalInit();
  std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
  if (!curl) {
    out.Error = "HTTP client could not be created.";
    return out;
  }
  CURL* h = curl.get();
  TTransfer transfer;
  transfer.Idle.Install(h, call.IoTimeoutMs);
  char errorText[CURL_ERROR_SIZE] = {0};

  curl_slist* list = nullptr;
  for (const auto& [name, value] : call.Headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // curl's own defaults would add a form content type to a bare POST and a
  // 100-continue round trip to a larger body.
  if (call.Body.empty()) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, TCurlFree> headers(list);

  curl_easy_setopt(h, CURLOPT_URL, call.Url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.ConnectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (call.Method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.Body.c_str());
  } else if (call.Method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, call.Method.c_str());
    if (!call.Body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.Body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.Body.c_str());
    }
  }

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  out.StatusCode = static_cast<int32_t>(status);
  if (rc != CURLE_OK) {
    // Once the request has been written out the processor may act on it,
    // whatever happens to the answer.
    long requestBytes = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
    out.OutcomeUnknown = requestBytes > 0;
    out.Transport = CurlTransportFailure(rc, transfer.Idle);
    if (transfer.Idle.TimedOut())
      out.Error = "Read timed out.";
    else if (errorText[0] != '\0')
      out.Error = std::string(curl_easy_strerror(rc)) + ": " + errorText;
    else
      out.Error = curl_easy_strerror(rc);
    return out;
  }
  out.OutcomeUnknown = status >= 500;
  if (!IsVanHttpAcceptedStatus(static_cast<int>(status))) {
    out.Error = "HTTP/1.1 " + std::to_string(status) + " is not an expected answer.";
    return out;
  }
  out.Body = std::move(transfer.Body);
  return out;
}

std::optional<nlohmann::json> VanParseJson(const std::string& text) {
  if (IsBlank(text)) return std::nullopt;
  nlohmann::json value;
  std::string error;
  if (!TryParseJsonInput(text, value, error)) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> VanParseJsonObject(const std::string& text) {
  auto value = VanParseJson(text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

std::string VanJsonString(const nlohmann::json& object, const char* name, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  // A list or an object is no text of the answer and is never written back out.
  if (it->is_object() || it->is_array()) return fallback;
  return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string VanJsonFirstText(const nlohmann::json& object, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = TrimText(VanJsonString(object, name));
    if (!value.empty()) return value;
  }
  return std::string();
}

std::string VanJsonText(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace varnel
