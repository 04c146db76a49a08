#pragma once
// Requests to the hub byte by byte over plain sockets, for what no HTTP
// client library would send: broken framing, bodies that never come, one
// byte a second, thousands of connections.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/StrUtils.h"
#include "hub/server/HubClients.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {

// The first answer on the connection: up to the end of its body (its
// Content-Length), or the close; status 0 when none came within the time.
inline THubAnswer ReadAnswer(int fd, int timeoutMs = 30000) {
  THubAnswer a;
  std::string in;
  char buf[8192];
  size_t end = std::string::npos, length = 0;
  while (end == std::string::npos || in.size() < end + 4 + length) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    if (end == std::string::npos && (end = in.find("\r\n\r\n")) != std::string::npos) {
      const std::string head = LowerAscii(in.substr(0, end));
      const size_t cl = head.find("\r\ncontent-length:");
      length = cl == std::string::npos ? 0 : std::strtoull(head.c_str() + cl + 17, nullptr, 10);
    }
  }
  if (in.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) {
    a.Error = "no answer: " + in.substr(0, 80);
    return a;
  }
  a.Status = TryStrToInt(in.substr(9, 3)).value_or(0);
  a.Body = in.substr(end + 4, length);
  return a;
}

// One raw request on its own connection and its answer.
inline THubAnswer RawExchange(int port, const std::string& bytes) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) {
    THubAnswer a;
    a.Error = "connect failed";
    return a;
  }
  SendAll(fd, bytes);
  THubAnswer a = ReadAnswer(fd);
  ::close(fd);
  return a;
}

// A request with a Content-Length that matches its body (and one for the
// writing methods even when empty).
inline std::string RawRequest(const std::string& method, const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const std::string& body) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) r += name + ": " + value + "\r\n";
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

}  // namespace varnel::test
