#pragma once
// The hub's HTTP transport: cpp-httplib parses requests and writes answers,
// this class owns the connections. A pool of reader threads serves them, so a
// slow or silent client holds one reader and blocks no other; each request
// must arrive whole within the read time-out, an idle keep-alive connection
// is closed after its idle time, and Stop closes every connection that is not
// being answered at once, so stopping never waits on a client.
//
// Every target that includes httplib.h links varnel_httplib, so all of them
// are built with the same OpenSSL setting (the classes differ without it).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "httplib.h without CPPHTTPLIB_OPENSSL_SUPPORT: link the varnel_httplib target"
#endif
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>

namespace varnel {

struct THubHttpLimits {
  int ReadTimeoutMs = 5000;      // to read one whole request, from its first byte
  int WriteTimeoutMs = 5000;     // per write of the answer
  int KeepAliveIdleMs = 5000;    // waiting for the next request on a connection
  size_t KeepAliveMaxCount = 100;
  size_t MaxBodyBytes = 1u << 20;  // larger bodies are answered 413
  size_t ReaderThreads = 8;
};

class THubHttpTransport : public httplib::Server {
 public:
  explicit THubHttpTransport(const THubHttpLimits& limits);
  ~THubHttpTransport() override;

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
  // request the HTTP library refused cannot be read as the next one.
  static void CloseAfterAnswer();

 private:
  struct TConnection {
    int Fd = -1;
    bool Answering = false;
    bool Closed = false;
    bool CloseAfter = false;
  };
  bool process_and_close_socket(socket_t sock) override;
  bool WaitForRequest(int fd, TConnection& connection);

  THubHttpLimits limits_;
  std::atomic<bool> closing_{false};
  mutable std::mutex connectionsLock_;
  std::set<TConnection*> connections_;
};

}  // namespace varnel
