#pragma once
// The hub's HTTP transport: cpp-httplib parses requests and writes answers,
// this class owns the connections. A connection waits in one watcher thread
// (no reader held) until the whole head of its next request has arrived;
// only then does a reader of the fixed pool serve it, so a silent or
// trickling client holds no reader. A request's head and body must arrive
// within one deadline for the whole request; connections per client address
// and in all are bounded, and so are the readers one address holds at once
// (a quarter of them: reading a body, or waiting on its answer); a chunk
// size beyond the body limit fails the read at once, not at the deadline.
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
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varnel {

struct THubHttpLimits {
  int RequestDeadlineMs = 5000;  // head and body of one request, from its first byte
  int WriteTimeoutMs = 5000;     // per write of the answer
  int KeepAliveIdleMs = 5000;    // waiting for the first byte of the next request
  size_t KeepAliveMaxCount = 100;
  size_t MaxBodyBytes = 1u << 20;   // larger bodies are answered 413
  size_t MaxHeadBytes = 64u << 10;  // request line and headers
  size_t ReaderThreads = 32;
  // Readers one address holds at once, in every phase: the others stay for
  // the other terminals whatever one device does.
  size_t MaxReadersPerAddress = 8;
  size_t MaxConnectionsPerAddress = 32;
  size_t MaxConnections = 1024;
};

class THubHttpTransport : public httplib::Server {
 public:
  explicit THubHttpTransport(const THubHttpLimits& limits);
  ~THubHttpTransport() override;

  const THubHttpLimits& Limits() const { return limits_; }
  // Binds every local address on the port (a port another listener holds is
  // refused; no SO_REUSEPORT).
  bool BindAll(int port);
  // No new requests: connections waiting for or reading a request are closed
  // now; one whose answer is being made finishes it, then closes.
  void CloseConnections();
  size_t OpenConnectionCount() const;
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
  void Serve(const std::shared_ptr<TConnection>& c);
  void Park(std::shared_ptr<TConnection> c);
  enum class THandOff { Handed, NoReader, AddressShare };
  THandOff TryHandOff(const std::shared_ptr<TConnection>& c);
  // Answers 503 "hub_busy" (or another refusal) without reading and lets
  // the watcher close the connection once the client has seen it.
  void Refuse(const std::shared_ptr<TConnection>& c, int status, const char* err);
  // Shuts the sending side and lets the watcher read what still arrives
  // for a moment before closing.
  void CloseWhenRead(const std::shared_ptr<TConnection>& c);
  void Forget(TConnection& c);
  void Wake();

  THubHttpLimits limits_;
  std::atomic<bool> closing_{false};
  mutable std::mutex connectionsLock_;
  std::set<TConnection*> connections_;
  std::map<std::string, size_t> perAddress_;

  // Hand-over to the watcher.
  std::mutex parkLock_;
  std::vector<std::shared_ptr<TConnection>> parkIncoming_;
  std::vector<std::shared_ptr<TConnection>> drainIncoming_;
  int wakeFd_ = -1;

  // The reader pool.
  std::mutex poolLock_;
  std::condition_variable poolCv_;
  std::condition_variable readersReady_;  // StartWorkers waits for every reader
  std::deque<std::shared_ptr<TConnection>> handOff_;
  // Readers taken per address, from the hand-off until the reader lets go.
  std::map<std::string, size_t> readersPerAddress_;
  size_t idleReaders_ = 0;
  bool poolStop_ = false;
  std::vector<std::thread> readers_;
  std::thread watcher_;
  std::atomic<bool> watcherStop_{false};
  bool workersStarted_ = false;
};

}  // namespace varnel
