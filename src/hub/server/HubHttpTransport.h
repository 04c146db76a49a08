#pragma once
// The hub's HTTP transport: cpp-httplib parses requests and writes answers,
// this class owns the connections. A connection waits in one watcher thread
// (no reader held) until the whole head of its next request has arrived;
// the head check (SetHeadCheck) then judges the head there, so a request it
// refuses, one without an approved device's token above all, is answered
// at once and never holds a reader. Only then does a reader of the fixed
// pool serve it, so a silent or trickling client holds no reader.
//
// Until a connection has shown an approved device's token it is
// unauthenticated: those are bounded in all and per address, and their head
// is due within a short deadline from their acceptance. The other
// connection slots are only ever taken by approved devices (a bounded
// number each). A newcomer always gets its head judged: when the
// unauthenticated ones are at their bound, the oldest waiting one of the
// newcomer's address (at the address's bound) or of the address holding
// most of them goes, answered 503 "hub_busy" (a refusal held back is closed
// unanswered). So however many addresses hold connections that never send,
// trickle their head or wait on a held refusal, an approved device is served.
//
// A request's head and body must arrive within one deadline for the whole
// request, and its answer within one deadline for the whole answer; the
// readers one address, or one device (whatever addresses it calls from),
// holds at once are bounded (a quarter of them: reading a body, or waiting
// on its answer); a chunk size beyond the body limit fails the read at once,
// not at the deadline. Refusals for the token are held back per address and
// for the hub as a whole (THubAddressFailures), holding no reader.
// When no reader is free a ready request is answered 503 "hub_busy" at once
// (after at most 100 ms for a reader that is just finishing), never queued
// without bound; one whose address holds its share waits, holding no
// reader, for one of its own until its deadline, then is told the same.
// Stop closes every connection that is not being answered, so stopping never
// waits on a client. Replies go out without Nagle's delay (TCP_NODELAY).
//
// Every target that includes httplib.h links varnel_httplib, so all of them
// are built with the same OpenSSL setting (the classes differ without it).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "httplib.h without CPPHTTPLIB_OPENSSL_SUPPORT: link the varnel_httplib target"
#endif
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hub/server/HubAddressFailures.h"

namespace varnel {

struct THubHttpLimits {
  int RequestDeadlineMs = 5000;  // head and body of one request, from its first byte
  // A request's head, from its first byte; on an unauthenticated connection
  // from its acceptance, or from the end of its last answer.
  int HeadDeadlineMs = 2000;
  int WriteTimeoutMs = 5000;     // per write of the answer
  // The whole answer, from its first byte: what a sub waits for it at most.
  int AnswerDeadlineMs = 15000;
  // An approved device's connection waiting for the first byte of its next request.
  int KeepAliveIdleMs = 5000;
  size_t KeepAliveMaxCount = 100;
  size_t MaxBodyBytes = 1u << 20;   // larger bodies are answered 413
  size_t MaxHeadBytes = 64u << 10;  // request line and headers
  size_t ReaderThreads = 32;
  // Readers one address holds at once, in every phase, and so many one
  // device's token holds: the others stay for the other terminals whatever
  // one device does.
  size_t MaxReadersPerAddress = 8;
  // An address that keeps failing waits for each refusal of its token a
  // step longer than for the one before, up to the longest hold.
  int RefusalHoldStepMs = 250;
  int RefusalHoldMaxMs = 5000;
  // Connections that have not shown an approved device's token yet, in all
  // and per address; the rest of MaxConnections is the approved devices',
  // MaxConnectionsPerDevice at most each.
  size_t MaxUnauthenticatedConnections = 256;
  size_t MaxUnauthenticatedPerAddress = 32;
  size_t MaxConnectionsPerDevice = 32;
  size_t MaxConnections = 1024;
  // A connection's send buffer; 0 leaves the system's.
  int SendBufferBytes = 0;
};

// The limits a hub starts with: the defaults, or what a test set.
THubHttpLimits HubHttpLimitsForStart();
void SetHubHttpLimitsForTests(const THubHttpLimits& limits);
void ResetHubHttpLimitsForTests();

// What the head check makes of a request's head: 0 to serve it, or the
// status and error code it is refused with; and the device it speaks for
// (empty for none), whose readers are bounded like an address's.
struct THubHeadVerdict {
  int Status = 0;
  std::string Err;
  std::string Device;
};

// What the connection slots hold now.
struct THubConnectionCounts {
  size_t Unauthenticated = 0;
  size_t Approved = 0;
  // Unauthenticated connections let go for a newcomer since the start.
  size_t Evicted = 0;
};

class THubHttpTransport : public httplib::Server {
 public:
  // Runs on the watcher thread for every request whose head is whole, given
  // its method, target and headers (no body): quick, from memory only.
  using THeadCheck = std::function<THubHeadVerdict(const httplib::Request& head)>;
  // Told that an address was refused for its token: at its first refusal of
  // a window, with its refusals since its last report and the addresses
  // left unreported meanwhile (THubAddressFailures bounds the reports).
  using TRefusalReport =
      std::function<void(const std::string& address, size_t refusedBefore, size_t addressesUnreported)>;

  explicit THubHttpTransport(const THubHttpLimits& limits);
  ~THubHttpTransport() override;

  // Both before the server listens.
  void SetHeadCheck(THeadCheck check) { headCheck_ = std::move(check); }
  void SetRefusalReport(TRefusalReport report) { refusalReport_ = std::move(report); }

  const THubHttpLimits& Limits() const { return limits_; }
  // Binds every local address on the port (a port another listener holds is
  // refused; no SO_REUSEPORT).
  bool BindAll(int port);
  // No new requests: connections waiting for or reading a request are closed
  // now; one whose answer is being made finishes it, then closes.
  void CloseConnections();
  size_t OpenConnectionCount() const;
  THubConnectionCounts Counts() const;
  // The counts of the transport whose workers run (all 0 when none).
  static THubConnectionCounts RunningCountsForTests();
  // In a request handler: marks the calling reader's connection as being
  // answered; false when Stop has closed it already (answer nothing then).
  static bool BeginAnswer();
  // The calling reader's connection closes after this answer: what follows a
  // request whose body was not read cannot be read as the next one.
  static void CloseAfterAnswer();
  // In a request handler: the request read more bytes than any request
  // within the limits can take, or a chunk size of its body announced more
  // than the body limit.
  static bool RequestBudgetExceeded();
  // In a request handler: the whole request was due by now.
  static bool RequestDeadlinePassed();

  struct TConnection;

 private:
  class TAcceptQueue;
  friend class TAcceptQueue;

  bool process_and_close_socket(socket_t sock) override;
  void Admit(int fd);
  void StartWorkers();
  void StopWorkers();
  void WatcherLoop();
  void ReaderLoop();
  // readerDevice: the device whose share the serving reader counts in.
  void Serve(const std::shared_ptr<TConnection>& c, std::string& readerDevice);
  // Judges the whole head buffered: true to serve it (c->Device set), false
  // when it has been refused or put on hold for its refusal.
  bool Screen(const std::shared_ptr<TConnection>& c);
  // Waits in the watcher for the rest of its head, or of its last answer;
  // an unauthenticated one may be evicted meanwhile.
  void Park(std::shared_ptr<TConnection> c);
  void Hold(std::shared_ptr<TConnection> c, std::chrono::steady_clock::time_point until);
  enum class THandOff { Handed, NoReader, AddressShare };
  THandOff TryHandOff(const std::shared_ptr<TConnection>& c);
  // Answers 503 "hub_busy" (or another refusal) without reading and lets
  // the watcher close the connection once the client has seen it.
  void Refuse(const std::shared_ptr<TConnection>& c, int status, const char* err);
  // Shuts the sending side and lets the watcher read what still arrives
  // for a moment before closing.
  void CloseWhenRead(const std::shared_ptr<TConnection>& c);
  void Forget(TConnection& c);
  // The watcher takes a waiting connection up (no eviction then); false
  // when it was evicted already.
  bool Claim(TConnection& c);
  // The connection has shown the device's token: it takes an approved
  // device's slot; false when the device holds all of its own.
  bool Approve(TConnection& c, const std::string& device);
  // Under the connections lock.
  void ReleaseSlotLocked(TConnection& c);
  void MakeEvictableLocked(TConnection& c);
  // Lets go the oldest waiting unauthenticated connection of the address,
  // or (nullptr) of the address that has most of them waiting.
  bool EvictLocked(const std::string* address);
  void Wake();

  THubHttpLimits limits_;
  std::atomic<bool> closing_{false};
  mutable std::mutex connectionsLock_;
  std::set<TConnection*> connections_;
  size_t unauthenticated_ = 0;
  std::map<std::string, size_t> unauthenticatedPerAddress_;
  size_t approved_ = 0;
  std::map<std::string, size_t> approvedPerDevice_;
  // Unauthenticated connections waiting in the watcher, oldest first.
  std::map<uint64_t, TConnection*> evictable_;
  uint64_t waitSeq_ = 0;
  size_t evicted_ = 0;

  // Hand-over to the watcher.
  std::mutex parkLock_;
  std::vector<std::shared_ptr<TConnection>> parkIncoming_;
  std::vector<std::shared_ptr<TConnection>> drainIncoming_;
  // Refusals held back, each until its time.
  std::vector<std::pair<std::shared_ptr<TConnection>, std::chrono::steady_clock::time_point>> holdIncoming_;
  THeadCheck headCheck_;
  TRefusalReport refusalReport_;
  std::unique_ptr<THubAddressFailures> failures_;
  int wakeFd_ = -1;

  // The reader pool.
  std::mutex poolLock_;
  std::condition_variable poolCv_;
  std::condition_variable readersReady_;  // StartWorkers waits for every reader
  std::deque<std::shared_ptr<TConnection>> handOff_;
  // Readers taken per address and per device, from the hand-off until the
  // reader lets go.
  std::map<std::string, size_t> readersPerAddress_;
  std::map<std::string, size_t> readersPerDevice_;
  size_t idleReaders_ = 0;
  bool poolStop_ = false;
  std::vector<std::thread> readers_;
  std::thread watcher_;
  std::atomic<bool> watcherStop_{false};
  bool workersStarted_ = false;
};

}  // namespace varnel
