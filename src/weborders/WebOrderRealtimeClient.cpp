/*
 * Keeps one event stream open to the realtime host and turns its messages into a single wake flag.
 * The UI thread calls the tick routine, which starts a worker when policy, consumer and
 * credentials allow it and retires the worker when policy or consumer no longer do. The worker's
 * detached thread loops: get a token if needed, run one stream, wait with growing delays. Bytes go
 * from libcurl through the sink to the parser, whose events reach HandleEvent on that same thread.
 * The threads meet in the locked state, the atomics and the worker's stop and finished flags;
 * after shutdown, ticks do nothing.
 */
#include "weborders/WebOrderRealtimeClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backoffice/RuntimePolicyService.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/CurlIdleWatch.h"
#include "core/NetworkThreadGuard.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/JsonInput.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"

namespace varnel {

namespace {

using json = nlohmann::json;

constexpr int kConnectTimeoutMs = 10000;
constexpr uint64_t kHealthyOpenMs = 30000;

std::mutex g_stateLock;
TWebOrderRealtimeState g_state = TWebOrderRealtimeState::Stopped;
// Raised by a worker, taken by WebOrderRealtimeTakeWakeRequest. It is a flag, not a count, so
// several events before the next look make one wake.
std::atomic<int> g_wake{0};
std::atomic<int> g_jitterOverride{-1};
std::atomic<uint64_t> g_bodyBytes{0};

// UI thread only.
struct TModule {
  // Stays false until the first tick, which lets shutdown return at once when no worker can exist.
  bool Ticked = false;
  bool ShuttingDown = false;
  // In GetTickCount64 milliseconds; 0 allows the first start immediately. Set only when a worker
  // ended by itself, not when one is retired.
  uint64_t NextStart = 0;
  std::shared_ptr<TWebOrderSseWorker> Current;
  std::vector<std::shared_ptr<TWebOrderSseWorker>> Retired;
};
TModule& Module() {
  static TModule m;
  return m;
}

int RandomJitter() {
  const int fixed = g_jitterOverride.load();
  if (fixed >= 0) return fixed;
  // A retired worker and its successor can draw at the same time, and the generator is not
  // thread-safe.
  static std::mutex lock;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> g(lock);
  return std::uniform_int_distribution<int>(0, 300)(gen);
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Encode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A missing key or a value that is not a number leaves the caller's preset in place; digits in
// quotes do not count as a number.
bool NumberOf(const json& object, const char* key, int64_t& value) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  // A fraction or a number beyond 64 bits is no code.
  std::string error;
  return JsonValueToInt64(*it, key, INT64_MIN, INT64_MAX, value, error);
}

// An event's data: its size was bounded as it came in; its nesting is here.
json ParseEventData(const std::string& data) {
  json d;
  std::string error;
  if (!TryParseJsonInput(data, d, error)) return json();
  return d;
}

std::string TrimmedString(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? TrimText(it->get<std::string>()) : std::string();
}

void ReapFinished(std::vector<std::shared_ptr<TWebOrderSseWorker>>& workers) {
  workers.erase(std::remove_if(workers.begin(), workers.end(), [](const auto& w) { return w->Finished(); }),
                workers.end());
}

void Retire(TModule& m) {
  if (!m.Current) return;
  // Stop only asks. The worker moves to the retired list so the next one can start without waiting
  // for its thread to end.
  m.Current->Stop();
  m.Retired.push_back(std::move(m.Current));
  m.Current.reset();
}

// What one stream request shares with its callbacks.
struct TTransfer {
  TWebOrderSseWorker* Worker = nullptr;
  TSseSinkStream* Sink = nullptr;
  std::atomic<uint64_t>* OpenTime = nullptr;
  long Status = 0;
  // Tells a size refusal from an abort, since both end the transfer with a short write.
  bool Overflow = false;
};

size_t OnHeader(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  const std::string_view line(buffer, n);
  if (line.substr(0, 5) == "HTTP/") {
    const size_t blank = line.find(' ');
    // In "HTTP/1.1 401 Unauthorized" the blank is at 8 and the three characters after it give 401.
    // A line without a blank gives 0.
    t->Status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
  } else if ((line == "\r\n" || line == "\n") && t->Status == 200) {
    *t->OpenTime = std::max<uint64_t>(GetTickCount64(), 1);
    // The blank line ends the headers, so only now does the stream count as open. The time just
    // stored is at least 1 because 0 means it never opened.
    WebOrderRealtimeSetState(TWebOrderRealtimeState::Connected);
  }
  return n;
}

size_t OnBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (t->Status != 200) return n;  // a refusal's body is not events
  const size_t taken = t->Sink->Write(buffer, n);
  // After the write: its events have been handled when a test sees the count.
  g_bodyBytes += n;
  if (taken != n && !t->Sink->Aborted()) t->Overflow = true;
  // An error event in this chunk ends the stream now, not at the next write.
  return t->Sink->Aborted() ? 0 : taken;
}

}  // namespace

// ---- parser

bool TSseParser::Feed(std::string_view chunk) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string head;  // at a stream's start: the bytes held for the mark, then this chunk
  // Handles a byte-order mark split as EF, then BB BF: the first byte waits in pending_, and the
  // second call joins all three before removing them.
  if (atStreamStart_) {
    head = pending_;
    head.append(chunk);
    // The mark may come split over chunks: hold what could be its start.
    if (head.size() < kBom.size() && kBom.substr(0, head.size()) == head) {
      pending_ = std::move(head);
      return true;
    }
    atStreamStart_ = false;
    pending_.clear();
    // The view now points into head, which is why head is declared outside this block.
    chunk = head;
    if (chunk.substr(0, kBom.size()) == kBom) chunk.remove_prefix(kBom.size());
  }
  // A CR LF pair may be split between chunks. Without this, the LF would read as an empty line and
  // dispatch the event too early.
  if (afterCr_ && !chunk.empty()) {
    afterCr_ = false;
    if (chunk.front() == '\n') chunk.remove_prefix(1);
  }
  // Only the new bytes are scanned: what is pending holds no line end.
  size_t start = 0;
  for (size_t i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (c != '\r' && c != '\n') continue;
    std::string_view line = chunk.substr(start, i - start);
    // The line may now view pending_ itself, so pending_ is cleared only after ProcessLine is done
    // with it.
    if (!pending_.empty()) {
      pending_.append(line);
      line = pending_;
    }
    // Events completed earlier in the chunk have already been delivered when this refuses. The
    // caller ends the stream, and BeginStream prepares the parser for the next one.
    if (pending_.size() > kMaxPendingBytes || line.size() > kMaxPendingBytes || !ProcessLine(line)) {
      pending_.clear();
      DropEvent();
      return false;
    }
    pending_.clear();
    if (c == '\r') {
      if (i + 1 == chunk.size()) {
        afterCr_ = true;
      } else if (chunk[i + 1] == '\n') {
        ++i;
      }
    }
    start = i + 1;
  }
  if (start < chunk.size()) pending_.append(chunk.substr(start));
  if (pending_.size() > kMaxPendingBytes) {
    pending_.clear();
    return false;
  }
  return true;
}

// Leaves lastEventId_ alone: the next stream's URL carries it as lastEvent.
void TSseParser::BeginStream() {
  pending_.clear();
  atStreamStart_ = true;
  afterCr_ = false;
  DropEvent();
}

void TSseParser::DropEvent() {
  eventName_.clear();
  data_.clear();
  hasField_ = false;
  eventLines_ = 0;
  eventIdBytes_ = 0;
}

bool TSseParser::ProcessLine(std::string_view line) {
  if (line.empty()) {
    // An id line alone does not set the field flag, so a block with nothing else updates
    // lastEventId_ and delivers no event.
    if (!hasField_) return true;
    const std::string name = eventName_.empty() ? std::string("message") : eventName_;
    // The event state is taken out and reset before the handler runs, so a handler that throws
    // leaves no half-used event behind.
    const std::string data = std::move(data_);
    DropEvent();
    if (OnEvent) OnEvent(name, data, lastEventId_);
    return true;
  }
  if (line.front() == ':') return true;
  const size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value;
  if (colon != std::string_view::npos) {
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  // Counted before anything is kept, so no event grows past its caps.
  size_t nameBytes = eventName_.size(), dataBytes = data_.size(), idBytes = eventIdBytes_;
  // A new name replaces the old while data adds up, the extra 1 standing for the joining line
  // feed. Data lines "ab" and "cd" count 3, then 2 + 2 + 1 = 5, the length of the joined text.
  if (field == "event") nameBytes = value.size();
  if (field == "data") dataBytes += value.size() + 1;
  if (field == "id") idBytes += value.size();
  if (++eventLines_ > kMaxEventLines || nameBytes + dataBytes + idBytes > kMaxEventBytes ||
      (field == "id" && value.size() > kMaxEventIdBytes))
    return false;
  if (field == "event") {
    eventName_ = std::string(value);
    hasField_ = true;
  } else if (field == "data") {
    if (hasField_ && !data_.empty()) {
      data_ += '\n';
      data_.append(value);
    } else {
      data_ = std::string(value);
    }
    hasField_ = true;
  } else if (field == "id") {
    eventIdBytes_ += value.size();
    // An id containing NUL is ignored, as the event-stream standard asks. An empty id clears the
    // stored one, and BuildSseUrl then leaves lastEvent out.
    if (value.find('\0') == std::string_view::npos) lastEventId_ = std::string(value);
  }
  return true;
}

size_t TSseSinkStream::Write(const char* buffer, size_t count) {
  if (aborted_) return 0;
  if (count == 0) return 0;
  // All or nothing: libcurl takes a count other than the one offered as an error and ends the
  // transfer.
  return parser_.Feed(std::string_view(buffer, count)) ? count : 0;
}

// ---- helpers

std::string BuildSseUrl(const std::string& host, const std::string& channel, const std::string& token,
                        const std::string& lastEventId) {
  // Channel and token are encoded because a reserved character such as & would start a new
  // parameter. The host is not, so it must be a valid name already.
  std::string url = "https://" + TrimText(host) + "/sse?v=1.2" + "&channels=" + Encode(channel) +
                    "&accessToken=" + Encode(token) + "&heartbeats=true";
  const std::string last = TrimText(lastEventId);
  if (!last.empty()) url += "&lastEvent=" + Encode(last);
  return url;
}

// Jitter is in thousandths of the base. Attempt 3 with jitter 300 gives 5000 + 1500 = 6500 ms;
// attempts from 6 on use the base of 120000 ms, so 156000 at most.
int RealtimeBackoffMs(int attempt, int jitter) {
  static const int kBase[] = {1000, 2000, 5000, 15000, 60000, 120000};
  const int index = std::clamp(attempt, 1, 6) - 1;
  const int base = kBase[index];
  jitter = std::clamp(jitter, 0, 300);
  return base + base * jitter / 1000;
}

TWebOrderRealtimeState WebOrderRealtimeGetState() {
  std::lock_guard<std::mutex> g(g_stateLock);
  return g_state;
}

void WebOrderRealtimeSetState(TWebOrderRealtimeState state) {
  std::lock_guard<std::mutex> g(g_stateLock);
  g_state = state;
}

bool WebOrderRealtimeIsConnected() { return WebOrderRealtimeGetState() == TWebOrderRealtimeState::Connected; }

// ---- worker

TWebOrderSseWorker::TWebOrderSseWorker(const std::string& baseUrl, int tokenTtlSec, int heartbeatTimeoutSec,
                                       const std::string& defaultHost, const std::string& mainToken,
                                       const std::string& authToken)
    : baseUrl_(baseUrl),
      authToken_(authToken),
      mainToken_(mainToken),
      defaultHost_(defaultHost),
      heartbeatTimeoutSec_(std::clamp(heartbeatTimeoutSec, 70, 180)),
      tokenTtlSec_(tokenTtlSec) {
  parser_.OnEvent = [this](const std::string& name, const std::string& data, const std::string&) {
    HandleEvent(name, data);
  };
}

TWebOrderSseWorker::~TWebOrderSseWorker() = default;

// The thread holds a shared pointer to the worker, so dropping the module's reference cannot
// destroy it mid-run. The worker must be owned by a shared_ptr, or shared_from_this raises.
void TWebOrderSseWorker::Start() {
  std::thread([self = shared_from_this()] {
    self->Execute();
    self->finished_ = true;
  }).detach();
}

void TWebOrderSseWorker::Stop() {
  // Set before the abort; RunStream depends on this order when it resets the sink.
  stopping_ = true;
  sink_.Abort();
}

bool TWebOrderSseWorker::Terminated() const { return stopping_; }

bool TWebOrderSseWorker::IsTokenUsable() const {
  if (token_.empty() || forceNewToken_) return false;
  // A token counts as used up 120 seconds early. With a life of 3600 seconds it serves until its
  // age reaches 3480; with 120 or less, each stream asks for a new one.
  const uint64_t ageSec = (GetTickCount64() - tokenTime_) / 1000;
  return static_cast<int64_t>(ageSec) + 120 < tokenTtlSec_;
}

bool TWebOrderSseWorker::RequestToken() {
  token_.clear();
  forceNewToken_ = false;
  TWebOrderApiResult r;
  TWebOrderApiClient::RequestRealtimeToken(baseUrl_, authToken_, r, mainToken_);
  if (!r.Ok) {
    LogLine(FormatSafe("WebOrderRealtime: token http=%d code=%s", {r.HttpStatus, r.ErrorCode}));
    // Among failed requests, only these statuses end the worker. The others leave the exit reason
    // at None, and Execute tries again after its wait.
    if (r.HttpStatus == 401 || r.HttpStatus == 403) exitReason_ = TWebOrderSseExitReason::TokenRefused;
    return false;
  }
  if (!r.Data || !r.Data->is_object()) return false;
  const json& d = *r.Data;
  auto enabled = d.find("enabled");
  // A missing "enabled", or one that is not a boolean, counts as off.
  if (enabled == d.end() || !enabled->is_boolean() || !enabled->get<bool>()) {
    // Without a number the pause is 300 seconds; one outside 60 to 86400 is moved to the nearer
    // limit. The tick routine applies it before starting the next worker.
    int64_t retry = 300;
    NumberOf(d, "retry_after_sec", retry);
    retryAfterSec_ = static_cast<int>(std::clamp<int64_t>(retry, 60, 86400));
    exitReason_ = TWebOrderSseExitReason::Disabled;
    return false;
  }
  streamHost_ = defaultHost_;
  token_ = TrimmedString(d, "token");
  channel_ = TrimmedString(d, "channel");
  const std::string host = TrimmedString(d, "sse_host");
  // The host goes into the URL that carries the token: a bare host name only.
  if (RuntimePolicy::IsHostName(host)) {
    streamHost_ = host;
  } else if (!host.empty()) {
    LogLine("WebOrderRealtime: sse_host refused; the policy host is used");
  }
  int64_t heartbeat = 0;
  if (NumberOf(d, "heartbeat_timeout_sec", heartbeat) && heartbeat >= 70 && heartbeat <= 180)
    heartbeatTimeoutSec_ = static_cast<int>(heartbeat);
  if (!token_.empty() && !channel_.empty()) {
    tokenTime_ = GetTickCount64();
    return true;
  }
  // A token without a channel is useless here, and left in place it could pass IsTokenUsable.
  token_.clear();
  return false;
}

void TWebOrderSseWorker::Wait(int ms) {
  LogLine(FormatSafe("WebOrderRealtime: retry in %d ms", {ms}));
  // Sleeps in slices so that a stop is noticed within about 100 ms: 250 ms becomes 100, 100 and
  // 50.
  for (int waited = 0; waited < ms && !Terminated(); waited += 100) AppSleepMs(std::min(100, ms - waited));
}

void TWebOrderSseWorker::HandleEvent(const std::string& name, const std::string& data) {
  // An error event is no sign of a healthy stream.
  if (name != "error") ++eventCount_;
  if (name == "message") {
    const json d = ParseEventData(data);
    if (!d.is_object()) return;
    auto it = d.find("name");
    if (it == d.end() || !it->is_string()) return;
    const std::string event = TrimText(it->get<std::string>());
    if (event == "command.pending" || event == "client.requested") g_wake.exchange(1);
    return;
  }
  if (name == "error") {
    const json d = ParseEventData(data);
    int64_t code = 0;
    // Accepts the code at the top or nested: {"error":{"code":40142}} yields 40142, which falls in
    // the range below and discards the token.
    if (!NumberOf(d, "code", code) && d.is_object() && d.contains("error")) NumberOf(d["error"], "code", code);
    LogLine(FormatSafe("WebOrderRealtime: stream error code=%d", {code}));
    if (code >= 40140 && code <= 40149) forceNewToken_ = true;
    sink_.Abort();
  }
}

void TWebOrderSseWorker::RunStream() {
  eventCount_ = 0;
  openTime_ = 0;
  sink_.Reset();
  // Reset may wipe out an abort from a Stop that came just before. Since Stop sets its flag first,
  // checking the flag here restores the abort.
  if (Terminated()) sink_.Abort();
  parser_.BeginStream();
  // Holds the token: never logged.
  const std::string url = BuildSseUrl(streamHost_, channel_, token_, parser_.LastEventId());
  try {
    CheckTransferOffUiThread("WebOrderRealtime", "GET", url);
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderRealtime: stream ended http=0 ") + e.what());
    return;
  }

  CURL* h = curl_easy_init();
  if (!h) {
    LogLine("WebOrderRealtime: stream ended http=0 no transfer handle");
    return;
  }
  TTransfer t;
  t.Worker = this;
  t.Sink = &sink_;
  t.OpenTime = &openTime_;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: text/event-stream");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Connection: close");
  curl_slist* connectTo = nullptr;
  const std::string mapping = TServerHttpClient::ConnectToOverride();
  if (!mapping.empty()) connectTo = curl_slist_append(connectTo, mapping.c_str());

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Limits only the connection phase. No overall limit is set, since a stream is meant to stay
  // open; silence is the idle watch's concern.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = TServerHttpClient::CaFileOverride();
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  TCurlIdleWatch watch;
  // Gives the watch the flag that Stop raises, so a silent stream need not deliver bytes before it
  // can be cancelled.
  watch.SetCancelFlag(sink_.AbortFlag());
  watch.Install(h, TServerHttpClient::CappedIoTimeoutMs(heartbeatTimeoutSec_ * 1000));

  WebOrderRealtimeSetState(TWebOrderRealtimeState::Connecting);
  LogLine("WebOrderRealtime: connect " + streamHost_ + " " + channel_);
  const CURLcode rc = curl_easy_perform(h);
  const int status = static_cast<int>(t.Status);
  if (rc == CURLE_OK && status == 200) {
    LogLine("WebOrderRealtime: stream closed by server");
  } else if (sink_.Aborted() || (rc == CURLE_ABORTED_BY_CALLBACK && Terminated())) {
    LogLine("WebOrderRealtime: stream aborted");
  } else {
    std::string message;
    if (rc == CURLE_OK)
      message = "HTTP status " + std::to_string(status);
    else if (t.Overflow)
      message = "event too large";
    else if (watch.TimedOut())
      message = "read time-out";
    else
      message = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    LogLine(FormatSafe("WebOrderRealtime: stream ended http=%d %s", {status, message}));
  }
  // Refused before opening: the next round asks for a fresh token even if this one is young
  // enough.
  if ((status == 401 || status == 403) && openTime_ == 0) forceNewToken_ = true;
  // libcurl does not copy these lists, so they have to outlive the transfer.
  curl_slist_free_all(headers);
  curl_slist_free_all(connectTo);
  curl_easy_cleanup(h);
}

void TWebOrderSseWorker::Execute() {
  try {
    attempt_ = 0;
    // One step: at most one token request and one stream, then the wait.
    // Every failure waits the same schedule, a refused or expired token
    // too, so a host that refuses every connect is not asked in a loop.
    while (!Terminated()) {
      if (!IsTokenUsable() && !RequestToken()) {
        if (exitReason_ != TWebOrderSseExitReason::None) break;
      } else {
        if (Terminated()) break;
        RunStream();
        if (Terminated()) break;
        const uint64_t opened = openTime_;
        // A stream that delivered an event, or stayed open 30 seconds, puts the counter back, so
        // the next wait is about 1 second. One that opens and drops at once keeps climbing the
        // schedule.
        if (opened != 0 && (GetTickCount64() - opened >= kHealthyOpenMs || eventCount_ > 0)) attempt_ = 0;
      }
      ++attempt_;
      WebOrderRealtimeSetState(TWebOrderRealtimeState::Waiting);
      Wait(RealtimeBackoffMs(attempt_, RandomJitter()));
    }
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderRealtime: worker failed: ") + e.what());
  }
  // Covers a stop and an exception alike; the tick routine then waits 5 seconds if this worker is
  // still the current one.
  if (exitReason_ == TWebOrderSseExitReason::None) exitReason_ = TWebOrderSseExitReason::Stopped;
  WebOrderRealtimeSetState(exitReason_ == TWebOrderSseExitReason::Disabled ? TWebOrderRealtimeState::Disabled
                                                                           : TWebOrderRealtimeState::Stopped);
}

// ---- module routines

void WebOrderRealtimeTick() {
  TModule& m = Module();
  if (m.ShuttingDown) return;
  try {
    m.Ticked = true;
    ReapFinished(m.Retired);
    const uint64_t now = GetTickCount64();
    // The worker ended by itself. Disabled with 300 seconds blocks new starts for 300000 ms, a
    // refused token for 60000, anything else for 5000.
    if (m.Current && m.Current->Finished()) {
      const TWebOrderSseExitReason reason = m.Current->ExitReason();
      const uint64_t wait = reason == TWebOrderSseExitReason::Disabled
                                ? static_cast<uint64_t>(m.Current->RetryAfterSec()) * 1000
                            : reason == TWebOrderSseExitReason::TokenRefused ? 60000
                                                                             : 5000;
      m.NextStart = now + wait;
      m.Current.reset();
    }
    const bool active = RuntimePolicy::IsRealtimeEnabled() && TWebOrderConsumerService::IsConsumerActive();
    if (active && !m.Current && now >= m.NextStart) {
      const TWebOrderCredentials c = TWebOrderCredentials::Capture();
      std::string host = RuntimePolicy::GetRealtimeHost();
      if (TrimText(host).empty()) host = RuntimePolicy::kDefaultRealtimeSseHost;
      if (!TrimText(c.BaseUrl).empty() && !TrimText(c.AuthToken).empty() && !TrimText(c.MainToken).empty()) {
        m.Current = std::make_shared<TWebOrderSseWorker>(c.BaseUrl, RuntimePolicy::GetRealtimeTokenTtlSec(),
                                                         RuntimePolicy::GetRealtimeHeartbeatTimeoutSec(), host,
                                                         c.MainToken, c.AuthToken);
        // Set before Start; afterwards it could overwrite a state the new thread has already
        // reported.
        WebOrderRealtimeSetState(TWebOrderRealtimeState::Connecting);
        m.Current->Start();
      }
    } else if (!active && m.Current) {
      LogLine("WebOrderRealtime: stop (policy off or consumer inactive)");
      Retire(m);
      WebOrderRealtimeSetState(TWebOrderRealtimeState::Stopped);
    }
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderRealtime.Tick: ") + e.what());
  }
}

// Reads and clears in one step, so a wake raised at the same moment is either returned now or kept
// for the next call.
bool WebOrderRealtimeTakeWakeRequest() { return g_wake.exchange(0) != 0; }

int WebOrderRealtimePollIntervalSeconds() {
  return WebOrderRealtimeIsConnected() ? RuntimePolicy::GetWebOrderPendingPushedIntervalSec()
                                       : RuntimePolicy::GetWebOrderPendingIntervalSec();
}

void WebOrderRealtimeShutdown() {
  TModule& m = Module();
  m.ShuttingDown = true;
  if (!m.Ticked) return;
  Retire(m);
  // Holds the calling thread for about 300 ms at most; a worker busy with a token request may not
  // notice the stop in that time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (ReapFinished(m.Retired); !m.Retired.empty() && std::chrono::steady_clock::now() < deadline;
       ReapFinished(m.Retired))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ReapFinished(m.Retired);
  if (!m.Retired.empty()) {
    LogLine(FormatSafe("WebOrderRealtime: %d worker(s) left to process exit", {static_cast<int>(m.Retired.size())}));
    // Each thread holds its worker and frees it when it ends.
    m.Retired.clear();
  }
  WebOrderRealtimeSetState(TWebOrderRealtimeState::Stopped);
}

void WebOrderRealtimeSetJitterForTests(int jitter) { g_jitterOverride = jitter; }
bool WebOrderRealtimeHasWorkerForTests() { return Module().Current != nullptr; }
uint64_t WebOrderRealtimeBodyBytesForTests() { return g_bodyBytes; }

int WebOrderRealtimeRunningWorkersForTests() {
  TModule& m = Module();
  int n = m.Current && !m.Current->Finished() ? 1 : 0;
  for (const auto& w : m.Retired) n += w->Finished() ? 0 : 1;
  return n;
}

void WebOrderRealtimeResetForTests() {
  TModule& m = Module();
  Retire(m);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (ReapFinished(m.Retired); !m.Retired.empty() && std::chrono::steady_clock::now() < deadline;
       ReapFinished(m.Retired))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Also clears ShuttingDown, so ticks work again after a shutdown. The shared values below are
  // reset after the wait because a running worker can still write them.
  m = TModule{};
  g_wake = 0;
  g_jitterOverride = -1;
  g_bodyBytes = 0;
  WebOrderRealtimeSetState(TWebOrderRealtimeState::Stopped);
}

}  // namespace varnel
