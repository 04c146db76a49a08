#include "support/ConnectProxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSockets.h"

namespace varnel::test {

namespace {

// The next connection, or -1 after 100 ms without one.
int AcceptSoon(int listenFd) {
  pollfd p{listenFd, POLLIN, 0};
  if (::poll(&p, 1, 100) <= 0) return -1;
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

TSilentPeer::TSilentPeer() {
  listenFd_ = ListeningLoopbackSocket(port_);
  thread_ = std::thread([this] { Serve(); });
}

TSilentPeer::~TSilentPeer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

void TSilentPeer::Serve() {
  std::vector<int> held;  // kept open and unanswered until the peer stops
  while (!stopping_) {
    const int fd = AcceptSoon(listenFd_);
    if (fd < 0) continue;
    held.push_back(fd);
    ++accepted_;
  }
  for (int fd : held) ::close(fd);
}

TConnectProxy::TConnectProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
  listenFd_ = ListeningLoopbackSocket(port_);
  thread_ = std::thread([this] { Serve(); });
}

TConnectProxy::~TConnectProxy() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  for (std::thread& t : relays_) t.join();
  ::close(listenFd_);
}

std::string TConnectProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TConnectProxy::Targets() const {
  std::lock_guard<std::mutex> g(lock_);
  return targets_;
}

void TConnectProxy::Serve() {
  while (!stopping_) {
    const int client = AcceptSoon(listenFd_);
    if (client < 0) continue;
    std::lock_guard<std::mutex> g(lock_);
    relays_.emplace_back([this, client] { Handle(client); });
  }
}

void TConnectProxy::Handle(int client) {
  // The request head, at most 8 KiB, within the proxy's life.
  std::string head;
  char buf[8192];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < sizeof buf && !stopping_) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  const size_t space = head.find(' ');
  if (head.compare(0, 8, "CONNECT ") != 0 || head.find("\r\n\r\n") == std::string::npos) {
    SendAll(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    targets_.push_back(head.substr(space + 1, head.find(' ', space + 1) - space - 1));
  }
  const int upstream = ConnectLoopback(upstreamPort_);
  if (upstream < 0) {
    SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  ++tunnels_;
  // Both ways until one side closes or the proxy stops.
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  bool open = true;
  while (open && !stopping_) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      open = n > 0 && SendAll(fds[1 - i].fd, std::string(buf, static_cast<size_t>(n)));
    }
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace varnel::test
