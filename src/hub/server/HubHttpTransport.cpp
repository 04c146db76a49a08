#include "hub/server/HubHttpTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace varnel {

namespace {

using TSteady = std::chrono::steady_clock;

// The connection the calling reader thread is serving, and its transport.
thread_local void* t_currentConnection = nullptr;
thread_local varnel::THubHttpTransport* t_currentTransport = nullptr;

int MsUntil(TSteady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteady::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Waits for the descriptor; false on time-out or error.
bool PollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The numeric address and port of one end of the socket (getpeername or getsockname).
void Endpoint(int fd, int (*name)(int, sockaddr*, socklen_t*), std::string& ip, int& port) {
  ip.clear();
  port = 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (name(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  char host[NI_MAXHOST] = {};
  char serv[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// One connection's bytes: reads are bounded by the request's deadline, writes
// by the write time-out.
class THubSocketStream final : public httplib::Stream {
 public:
  THubSocketStream(int fd, int writeTimeoutMs) : fd_(fd), writeTimeoutMs_(writeTimeoutMs) {}

  void SetReadDeadline(TSteady::time_point deadline) { deadline_ = deadline; }
  bool HasBuffered() const { return pos_ < len_; }

  bool is_readable() const override { return HasBuffered() || PollFor(fd_, POLLIN, MsUntil(deadline_)); }
  bool is_writable() const override { return PollFor(fd_, POLLOUT, writeTimeoutMs_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!HasBuffered()) {
      if (!PollFor(fd_, POLLIN, MsUntil(deadline_))) return -1;
      ssize_t n;
      do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n < 0 ? -1 : 0;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Endpoint(fd_, ::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Endpoint(fd_, ::getsockname, ip, port); }

  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  int writeTimeoutMs_;
  TSteady::time_point deadline_ = TSteady::now();
  char buffer_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace

THubHttpTransport::THubHttpTransport(const THubHttpLimits& limits) : limits_(limits) {
  const size_t threads = std::max<size_t>(1, limits_.ReaderThreads);
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Address reuse after a restart, but never a second live listener on the port.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_idle_interval(0, 200000);  // the accept loop wakes every 200 ms
  set_payload_max_length(limits_.MaxBodyBytes);
  set_keep_alive_max_count(limits_.KeepAliveMaxCount);
  set_keep_alive_timeout(std::max(1, limits_.KeepAliveIdleMs / 1000));
  set_read_timeout(limits_.ReadTimeoutMs / 1000, (limits_.ReadTimeoutMs % 1000) * 1000);
  set_write_timeout(limits_.WriteTimeoutMs / 1000, (limits_.WriteTimeoutMs % 1000) * 1000);
}

THubHttpTransport::~THubHttpTransport() = default;

bool THubHttpTransport::BindAll(int port) { return bind_to_port("0.0.0.0", port); }

void THubHttpTransport::CloseConnections() {
  closing_ = true;
  std::lock_guard<std::mutex> g(connectionsLock_);
  for (TConnection* c : connections_)
    if (!c->Answering && !c->Closed) {
      ::shutdown(c->Fd, SHUT_RDWR);
      c->Closed = true;
    }
}

size_t THubHttpTransport::OpenConnectionCount() const {
  std::lock_guard<std::mutex> g(connectionsLock_);
  return connections_.size();
}

bool THubHttpTransport::BeginAnswer() {
  auto* c = static_cast<TConnection*>(t_currentConnection);
  THubHttpTransport* self = t_currentTransport;
  if (!c || !self) return true;
  std::lock_guard<std::mutex> g(self->connectionsLock_);
  if (c->Closed) return false;
  c->Answering = true;
  return true;
}

void THubHttpTransport::CloseAfterAnswer() {
  if (auto* c = static_cast<TConnection*>(t_currentConnection)) c->CloseAfter = true;
}

bool THubHttpTransport::WaitForRequest(int fd, TConnection& connection) {
  const auto deadline = TSteady::now() + std::chrono::milliseconds(limits_.KeepAliveIdleMs);
  for (;;) {
    if (closing_) return false;
    {
      std::lock_guard<std::mutex> g(connectionsLock_);
      if (connection.Closed) return false;
    }
    const int left = MsUntil(deadline);
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, std::min(left, 100));
    if (r > 0) return (p.revents & POLLIN) != 0 || (p.revents & (POLLHUP | POLLERR)) == 0;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool THubHttpTransport::process_and_close_socket(socket_t sock) {
  TConnection connection;
  connection.Fd = sock;
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    connections_.insert(&connection);
  }
  THubSocketStream stream(sock, limits_.WriteTimeoutMs);
  bool ok = false;
  for (size_t left = std::max<size_t>(1, limits_.KeepAliveMaxCount); left > 0; --left) {
    if (!stream.HasBuffered() && !WaitForRequest(sock, connection)) break;
    stream.SetReadDeadline(TSteady::now() + std::chrono::milliseconds(limits_.ReadTimeoutMs));
    const bool closeAfter = left == 1 || closing_;
    bool closedByClient = false;
    t_currentConnection = &connection;
    t_currentTransport = this;
    ok = process_request(stream, closeAfter, closedByClient,
                         [](httplib::Request& req) { req.ranges.clear(); });
    t_currentConnection = nullptr;
    t_currentTransport = nullptr;
    {
      std::lock_guard<std::mutex> g(connectionsLock_);
      connection.Answering = false;
    }
    if (!ok || closedByClient || connection.CloseAfter || closing_) break;
  }
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    connections_.erase(&connection);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace varnel
