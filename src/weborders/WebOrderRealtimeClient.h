#pragma once
// The real-time channel: one event stream from the main terminal to the
// real-time service, so that a queued web order wakes the pending poll within
// a second. It applies nothing itself: a matching event raises a wake flag
// that the main window takes each second. The module routines the main
// window calls are declared in WebOrderServices.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace varnel {

// The server-sent-events line parser. The last event id survives dispatches
// and reconnects of the worker that owns it. Each byte is scanned once, so a
// long line that arrives a byte at a time costs no more than its length.
class TSseParser {
 public:
  // A longer line without its end ends the stream.
  static constexpr size_t kMaxPendingBytes = 64 * 1024;
  // An event larger than this (its name, data and id), or of more field
  // lines, ends the stream too: what the channel wakes on is a few bytes.
  static constexpr size_t kMaxEventBytes = 64 * 1024;
  static constexpr size_t kMaxEventLines = 64;
  // An id goes back in the next connect's address.
  static constexpr size_t kMaxEventIdBytes = 1024;
  std::function<void(const std::string& name, const std::string& data, const std::string& lastEventId)> OnEvent;

  // Appends a chunk of the body and handles every complete line; a line
  // ended by CR is handled when the CR arrives, and an LF at the start of
  // the next chunk then ends nothing more. False once a line or the event
  // being read has grown past its cap: the chunk and the event are dropped.
  bool Feed(std::string_view chunk);
  // The bytes held for the line and the event being read.
  size_t HeldBytes() const { return pending_.size() + eventName_.size() + data_.size(); }
  const std::string& LastEventId() const { return lastEventId_; }
  // A new response body: nothing of the last one is pending (its unfinished
  // event included), and a byte-order mark before its first field is dropped.
  void BeginStream();

 private:
  // False when the line makes the event pass its caps.
  bool ProcessLine(std::string_view line);
  void DropEvent();

  std::string pending_;
  bool atStreamStart_ = true;  // a leading byte-order mark may still come
  bool afterCr_ = false;       // the last line ended with a CR: an LF next is its end too
  std::string eventName_;
  std::string data_;
  bool hasField_ = false;
  size_t eventLines_ = 0;
  size_t eventIdBytes_ = 0;
  std::string lastEventId_;
};

// Receives the response body and feeds the parser; once aborted, the next
// write tells the transfer to end (it takes nothing).
class TSseSinkStream {
 public:
  explicit TSseSinkStream(TSseParser& parser) : parser_(parser) {}
  // Returns count, or 0 when aborted or when the parser refused the chunk.
  size_t Write(const char* buffer, size_t count);
  void Abort() { aborted_ = true; }
  bool Aborted() const { return aborted_; }
  void Reset() { aborted_ = false; }
  // The transfer's progress callback ends the transfer once this is set.
  const std::atomic<bool>* AbortFlag() const { return &aborted_; }

 private:
  TSseParser& parser_;
  std::atomic<bool> aborted_{false};
};

enum class TWebOrderSseExitReason : uint8_t { None = 0, Stopped = 1, Disabled = 2, TokenRefused = 3 };
enum class TWebOrderRealtimeState : uint8_t { Stopped = 0, Connecting = 1, Connected = 2, Waiting = 3, Disabled = 4 };

// Made with std::make_shared: its thread holds it, so a worker left to end by
// itself frees itself when its thread ends.
class TWebOrderSseWorker : public std::enable_shared_from_this<TWebOrderSseWorker> {
 public:
  TWebOrderSseWorker(const std::string& baseUrl, int tokenTtlSec, int heartbeatTimeoutSec,
                     const std::string& defaultHost, const std::string& mainToken, const std::string& authToken);
  ~TWebOrderSseWorker();
  TWebOrderSseWorker(const TWebOrderSseWorker&) = delete;
  TWebOrderSseWorker& operator=(const TWebOrderSseWorker&) = delete;

  void Start();
  // Any thread: asks the thread to end; an open stream ends at its next
  // write or progress call.
  void Stop();
  bool Finished() const { return finished_; }
  TWebOrderSseExitReason ExitReason() const { return exitReason_; }
  int RetryAfterSec() const { return retryAfterSec_; }
  int HeartbeatTimeoutSec() const { return heartbeatTimeoutSec_; }

  // The thread body.
  void Execute();

 private:
  bool Terminated() const;
  bool IsTokenUsable() const;
  bool RequestToken();
  void RunStream();
  void HandleEvent(const std::string& name, const std::string& data);
  void Wait(int ms);

  std::string baseUrl_, authToken_, mainToken_, defaultHost_;
  int heartbeatTimeoutSec_;
  int tokenTtlSec_;
  TSseParser parser_;
  TSseSinkStream sink_{parser_};
  std::string token_, channel_, streamHost_;
  uint64_t tokenTime_ = 0;
  bool forceNewToken_ = false;
  int attempt_ = 0;
  std::atomic<uint64_t> openTime_{0};
  int eventCount_ = 0;  // events of the current stream, error events not counted
  int retryAfterSec_ = 0;
  std::atomic<TWebOrderSseExitReason> exitReason_{TWebOrderSseExitReason::None};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
};

// "https://" host "/sse?v=1.2" with the channel, the token and, when there
// is one, the last event id, each percent-encoded.
std::string BuildSseUrl(const std::string& host, const std::string& channel, const std::string& token,
                        const std::string& lastEventId);
// The wait before a reconnect: 1, 2, 5, 15, 60 and then 120 s, up to 30 %
// longer by the jitter (0..300, per mille).
int RealtimeBackoffMs(int attempt, int jitter);

TWebOrderRealtimeState WebOrderRealtimeGetState();
void WebOrderRealtimeSetState(TWebOrderRealtimeState state);
bool WebOrderRealtimeIsConnected();

// Tests: a fixed jitter (-1 restores the random one), and a fresh module.
void WebOrderRealtimeSetJitterForTests(int jitter);
bool WebOrderRealtimeHasWorkerForTests();
// Stream body bytes the workers have handed to their parsers since the last
// reset: a test waits for what it pushed, then reads the wake flag.
uint64_t WebOrderRealtimeBodyBytesForTests();
// The current worker and the retired ones whose threads still run.
int WebOrderRealtimeRunningWorkersForTests();
void WebOrderRealtimeResetForTests();

}  // namespace varnel
