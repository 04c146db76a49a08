#include "backoffice/ServerHttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "backoffice/ServerHttpFailover.h"
#include "core/CurlIdleWatch.h"
#include "core/CurlTransportFailure.h"
#include "core/NetworkThreadGuard.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UserErrorText.h"

#ifndef VARNEL_BACKUP_API_URL
#define VARNEL_BACKUP_API_URL "https://api-backup.varnel.ai"
#endif

namespace varnel {

namespace {

std::mutex g_endpointLock;
std::string g_officialOverride;
std::string g_backupOverride;
std::string g_caFileOverride;
std::atomic<int> g_ioTimeoutCap{0};
std::string g_connectTo;
std::atomic<int> g_transfersUnderWay{0};

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
  std::string* body;
  std::vector<std::string>* headers;
  size_t maxBody = 0;
  size_t received = 0;
  bool tooLarge = false;
  const std::function<bool(const char*, size_t)>* sink = nullptr;
  bool sinkRefused = false;
  TCurlIdleWatch idle;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  if (t->maxBody > 0 && t->received + size * n > t->maxBody) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  t->received += size * n;
  if (t->sink && *t->sink) {
    if (!(*t->sink)(data, size * n)) {
      t->sinkRefused = true;
      return 0;
    }
    return size * n;
  }
  t->body->append(data, size * n);
  return size * n;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (StartsWith(line, "HTTP/"))
    t->headers->clear();  // a new answer begins
  else if (!line.empty())
    t->headers->push_back(line);
  return size * n;
}

bool HasHeaderBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

TServerHttpClient::TServerHttpClient() { GlobalInit(); }

void TServerHttpClient::SetRequestHeader(const std::string& name, const std::string& value) {
  for (auto& h : headers_)
    if (SameTextAscii(h.first, name)) {
      h.second = value;
      return;
    }
  headers_.emplace_back(name, value);
}

std::string TServerHttpClient::OfficialBaseUrl() {
  std::lock_guard<std::mutex> g(g_endpointLock);
  return g_officialOverride.empty() ? TServerSessionService::OfficialApiEndpoint() : g_officialOverride;
}

std::string TServerHttpClient::BackupBaseUrl() {
  std::lock_guard<std::mutex> g(g_endpointLock);
  return g_backupOverride.empty() ? std::string(VARNEL_BACKUP_API_URL) : g_backupOverride;
}

void TServerHttpClient::SetEndpointsForTests(const std::string& official, const std::string& backup) {
  std::lock_guard<std::mutex> g(g_endpointLock);
  g_officialOverride = official;
  g_backupOverride = backup;
}

void TServerHttpClient::SetCaFileForTests(const std::string& pemPath) {
  std::lock_guard<std::mutex> g(g_endpointLock);
  g_caFileOverride = pemPath;
}

void TServerHttpClient::SetIoTimeoutCapForTests(int ms) { g_ioTimeoutCap = ms > 0 ? ms : 0; }

int TServerHttpClient::TransfersUnderWay() { return g_transfersUnderWay.load(); }

std::string TServerHttpClient::CaFileOverride() {
  std::lock_guard<std::mutex> g(g_endpointLock);
  return g_caFileOverride;
}

int TServerHttpClient::CappedIoTimeoutMs(int ms) {
  const int cap = g_ioTimeoutCap.load();
  return cap > 0 && (ms <= 0 || ms > cap) ? cap : ms;
}

std::string TServerHttpClient::ConnectToOverride() {
  std::lock_guard<std::mutex> g(g_endpointLock);
  return g_connectTo;
}

void TServerHttpClient::SetConnectToForTests(const std::string& mapping) {
  std::lock_guard<std::mutex> g(g_endpointLock);
  g_connectTo = mapping;
}

uint64_t TServerHttpClient::NowMs() { return GetTickCount64(); }

bool TServerHttpClient::TryMapToBackupUrl(const std::string& url, std::string& backupUrl) {
  backupUrl.clear();
  const std::string official = OfficialBaseUrl();
  if (url.size() < official.size() || !SameTextAscii(url.substr(0, official.size()), official)) return false;
  const std::string rest = url.substr(official.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return false;
  // Social sign-in always goes to the official endpoint.
  if (rest.size() >= 17 && SameTextAscii(rest.substr(0, 17), "/api/auth/social/")) return false;
  backupUrl = BackupBaseUrl() + rest;
  return true;
}

bool TServerHttpClient::IsFailoverError(const std::exception& e) {
  const auto* h = dynamic_cast<const EServerHttpError*>(&e);
  if (!h) return false;
  return h->Failure() == TTransportFailure::UnknownAddress || h->Failure() == TTransportFailure::Unreachable ||
         h->IsConnectTimedOut();
}

void TServerHttpClient::Send(const std::string& method, const std::string& url, const std::string& body,
                             const std::set<int>& accepted) {
  responseCode_ = 0;
  responseBody_.clear();
  responseHeaders_.clear();
  CheckTransferOffUiThread("ServerHttpClient", UpperAscii(method), url);
  PerformRequest(method, url, body, accepted);
}

void TServerHttpClient::PerformRequest(const std::string& method, const std::string& url, const std::string& body,
                                       const std::set<int>& accepted) {
  std::string backupUrl;
  if (!UseFailover || !TryMapToBackupUrl(url, backupUrl)) {
    SendOnce(method, url, body, accepted);
    return;
  }
  const int state = FailoverRouteState(NowMs());
  if (state == 2) {
    try {
      SendOnce(method, backupUrl, body, accepted);
    } catch (const std::exception& e) {
      if (!IsFailoverError(e)) throw;
      FailoverEndBackupRoute();
      LogLine(std::string("ServerHttpFailover: backup route ended: ") + e.what());
      SendOnce(method, url, body, accepted);
    }
    return;
  }
  try {
    SendOnce(method, url, body, accepted);
  } catch (const std::exception& e) {
    if (state == 1 && responseCode_ > 0) {
      FailoverEndBackupRoute();
      LogLine("ServerHttpFailover: official host works again");
    }
    if (IsFailoverError(e) && FailoverBackupAllowed(NowMs())) {
      LogLine(std::string("ServerHttpFailover: official host failed: ") + e.what());
      if (TryBackupRequest(method, backupUrl, body, accepted)) return;
    }
    throw;
  }
  if (state == 1 && responseCode_ > 0) {
    FailoverEndBackupRoute();
    LogLine("ServerHttpFailover: official host works again");
  }
}

bool TServerHttpClient::TryBackupRequest(const std::string& method, const std::string& backupUrl,
                                         const std::string& body, const std::set<int>& accepted) {
  try {
    SendOnce(method, backupUrl, body, accepted);
  } catch (const std::exception& e2) {
    if (IsFailoverError(e2)) {
      FailoverDeferBackup(NowMs());
      LogLine(std::string("ServerHttpFailover: backup host failed: ") + e2.what());
      return false;
    }
    if (responseCode_ > 0) {
      FailoverStartBackupRoute(NowMs());
      LogLine("ServerHttpFailover: using backup host");
    }
    throw;
  }
  if (responseCode_ > 0) {
    FailoverStartBackupRoute(NowMs());
    LogLine("ServerHttpFailover: using backup host");
  }
  return true;
}

void TServerHttpClient::SendOnce(const std::string& method, const std::string& url, const std::string& body,
                                 const std::set<int>& accepted) {
  responseCode_ = 0;
  responseBody_.clear();
  responseHeaders_.clear();
  lastUrl_ = url;

  curl_slist* list = nullptr;
  bool hasContentType = false;
  for (const auto& [name, value] : headers_) {
    // A line break would start another header of the caller's choosing.
    if (HasHeaderBreak(name) || HasHeaderBreak(value))
      throw EServerHttpError("Invalid request header " + name, TTransportFailure::Other);
    if (SameTextAscii(name, "Content-Type")) hasContentType = true;
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  list = curl_slist_append(list, "Expect:");
  if (!hasContentType && !body.empty()) list = curl_slist_append(list, "Content-Type:");

  CURL* h = curl_easy_init();
  if (!h) {
    curl_slist_free_all(list);
    throw EServerHttpError("HTTP client could not be created", TTransportFailure::Other);
  }
  int ioTimeoutMs = IoTimeoutMs;
  if (const int cap = g_ioTimeoutCap.load(); cap > 0 && (ioTimeoutMs <= 0 || ioTimeoutMs > cap)) ioTimeoutMs = cap;
  int totalTimeoutMs = TotalTimeoutMs;
  if (const int cap = g_ioTimeoutCap.load(); cap > 0 && totalTimeoutMs > cap) totalTimeoutMs = cap;
  TTransfer t{};
  t.body = &responseBody_;
  t.headers = &responseHeaders_;
  t.maxBody = MaxResponseBytes;
  t.sink = &BodySink;
  char errbuf[CURL_ERROR_SIZE] = {};
  const bool tls = StartsWith(LowerAscii(url), "https://");
  long connectMs = ConnectTimeoutMs;
  // The TLS handshake is bounded by the I/O time-out, at most the failover connect time-out.
  if (tls && connectMs > 0) {
    int handshake = ioTimeoutMs <= 0 || ioTimeoutMs > FailoverConnectTimeoutMs() ? FailoverConnectTimeoutMs()
                                                                                  : ioTimeoutMs;
    connectMs += handshake;
  }

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, BypassProxy ? "*" : "localhost,127.0.0.1");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  t.idle.Install(h, ioTimeoutMs);
  if (connectMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  if (totalTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
  std::string caFile;
  {
    std::lock_guard<std::mutex> g(g_endpointLock);
    caFile = g_caFileOverride;
  }
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  const std::string upper = UpperAscii(method);
  if (upper == "GET" && body.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (upper == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, upper.c_str());
    if (!body.empty() || upper == "POST" || upper == "PUT" || upper == "PATCH") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    }
  }

  g_transfersUnderWay.fetch_add(1);
  const CURLcode rc = curl_easy_perform(h);
  g_transfersUnderWay.fetch_sub(1);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Read before the handle goes. A time-out while libcurl was still
  // connecting (its TLS handshake included) falls over as a connect time-out
  // does, though a peer that took the connection is told as not answering.
  const TTransportFailure failure = CurlTransportFailure(rc, t.idle);
  curl_off_t connectUs = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs);
  const bool connectTimedOut = rc == CURLE_OPERATION_TIMEDOUT && !t.idle.TimedOut() && connectUs == 0;
  curl_easy_cleanup(h);
  curl_slist_free_all(list);
  responseCode_ = static_cast<int>(status);

  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.idle.TimedOut())
      detail = "Read timed out after " + std::to_string(ioTimeoutMs) + " ms";
    if (rc == CURLE_WRITE_ERROR) {
      if (t.tooLarge) detail = "Response larger than " + std::to_string(t.maxBody) + " bytes";
      if (t.sinkRefused) detail = "Response body could not be stored";
    }
    EServerHttpError error(detail, failure, responseCode_);
    error.SetConnectTimedOut(connectTimedOut);
    throw error;
  }
  if (!accepted.empty() && accepted.count(responseCode_) == 0) {
    responseBody_.clear();
    throw EServerHttpError::UnexpectedStatus(responseCode_);
  }
}

std::string LoggedRequestFailureText(const std::string& where, const std::exception& e) {
  LogLine(where + ": HTTP error " + e.what());
  // An answer with a status the call does not take is told by its status.
  if (const auto* http = dynamic_cast<const EServerHttpError*>(&e);
      http && http->IsUnexpectedStatus() && http->HttpStatus() != 0)
    return "HTTP " + std::to_string(http->HttpStatus());
  return UserErrorText(e);
}

}  // namespace varnel
