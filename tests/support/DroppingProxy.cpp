#include "support/DroppingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "core/StrUtils.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {

namespace {

constexpr int kIoTimeoutMs = 20000;

bool ReadSome(int fd, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kIoTimeoutMs) <= 0) return false;
  char buf[8192];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  into.append(buf, static_cast<size_t>(n));
  return true;
}

// One whole HTTP message (headers and a Content-Length body) from the socket.
bool ReadMessage(int fd, std::string& message) {
  message.clear();
  size_t headerEnd;
  while ((headerEnd = message.find("\r\n\r\n")) == std::string::npos)
    if (!ReadSome(fd, message)) return false;
  size_t length = 0;
  for (const std::string& line : SplitLines(message.substr(0, headerEnd))) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameTextAscii(TrimText(line.substr(0, colon)), "content-length"))
      length = static_cast<size_t>(std::strtoull(TrimText(line.substr(colon + 1)).c_str(), nullptr, 10));
  }
  while (message.size() < headerEnd + 4 + length)
    if (!ReadSome(fd, message)) return false;
  return true;
}

}  // namespace

TDroppingProxy::TDroppingProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
  listenFd_ = ListeningLoopbackSocket(port_);
  thread_ = std::thread([this] { Serve(); });
}

TDroppingProxy::~TDroppingProxy() { Stop(); }

std::string TDroppingProxy::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TDroppingProxy::Stop() {
  if (stopping_.exchange(true)) return;
  ::shutdown(listenFd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

void TDroppingProxy::Serve() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int client = ::accept(listenFd_, nullptr, nullptr);
    if (client < 0) continue;
    Handle(client);
    ::close(client);
  }
}

void TDroppingProxy::Handle(int client) {
  std::string request;
  if (!ReadMessage(client, request)) return;
  const int upstream = ConnectLoopback(upstreamPort_);
  if (upstream < 0) return;
  std::string answer;
  const bool answered = SendAll(upstream, request) && ReadMessage(upstream, answer);
  ::close(upstream);
  ++forwarded_;
  if (!answered) return;
  int pass = toPass_.load();
  while (pass > 0 && !toPass_.compare_exchange_weak(pass, pass - 1)) {
  }
  if (pass > 0) {
    SendAll(client, answer);
    return;
  }
  int left = toDrop_.load();
  while (left > 0 && !toDrop_.compare_exchange_weak(left, left - 1)) {
  }
  if (left > 0) {
    ++dropped_;
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  SendAll(client, answer);
}

}  // namespace varnel::test
