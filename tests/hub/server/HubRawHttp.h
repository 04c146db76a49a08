#pragma once
// Requests to the hub byte by byte over plain sockets, for what no HTTP
// client library would send: broken framing, bodies that never come, one
// byte a second, thousands of connections.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/StrUtils.h"
#include "hub/server/HubClients.h"
#include "support/LoopbackSockets.h"

namespace varnel::test {

// The first answer on the connection: up to the end of its body (its
// Content-Length), or the close; status 0 when none came within the time,
// at once for a connection that was never made.
inline THubAnswer ReadAnswer(int fd, int timeoutMs = 30000) {
  THubAnswer a;
  // poll() skips a negative descriptor: it would wait the whole time for nothing.
  if (fd < 0) {
    a.Error = "no connection";
    return a;
  }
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

// A connection holding a request the hub has not answered yet (a body that
// never comes, a refusal held back).
struct THeldRequest {
  THeldRequest(const std::string& source, int port, const std::string& request)
      : Fd(ConnectLoopbackFrom(source.c_str(), port)) {
    if (Fd >= 0) SendAll(Fd, request);
  }
  ~THeldRequest() {
    if (Fd >= 0) ::close(Fd);
  }
  THeldRequest(const THeldRequest&) = delete;
  THeldRequest& operator=(const THeldRequest&) = delete;
  // Nothing has come back yet.
  bool Unanswered() const {
    pollfd p{Fd, POLLIN, 0};
    return Fd >= 0 && ::poll(&p, 1, 0) == 0;
  }
  int Fd;
};

// Connections from one source address to the hub, each on a thread of its
// own: the work has one until it is over (the hub answered or ended it, or
// the holder stops), then it is closed and opened again at once, without
// spinning the machine. The holder's end shuts down what is open and waits
// for its threads. A class that holds one declares it last, so that the
// threads end before what their work uses.
class TRenewedConnections {
 public:
  // One connection's work: the slot's round-th connection, and whether the
  // holder stops.
  using TWork = std::function<void(int fd, size_t slot, int round, const std::atomic<bool>& stop)>;

  TRenewedConnections(std::string source, int port, int connections, TWork work)
      : source_(std::move(source)), port_(port), work_(std::move(work)), fds_(static_cast<size_t>(connections), -1) {
    for (size_t i = 0; i < fds_.size(); ++i) threads_.emplace_back([this, i] { Hold(i); });
  }
  ~TRenewedConnections() {
    stop_ = true;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (int fd : fds_)
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : threads_) t.join();
  }
  TRenewedConnections(const TRenewedConnections&) = delete;
  TRenewedConnections& operator=(const TRenewedConnections&) = delete;

 private:
  void Hold(size_t i) {
    for (int round = 0; !stop_; ++round) {
      const int fd = ConnectLoopbackFrom(source_.c_str(), port_);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      {
        std::lock_guard<std::mutex> g(lock_);
        fds_[i] = fd;
      }
      work_(fd, i, round, stop_);
      {
        std::lock_guard<std::mutex> g(lock_);
        fds_[i] = -1;
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string source_;
  int port_;
  TWork work_;
  std::mutex lock_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A device that holds as many connections to the hub as it may open, each
// with the same request; as soon as one is answered it opens it again.
class THoldingDevice {
 public:
  THoldingDevice(const char* source, int port, std::string request, int connections)
      : request_(std::move(request)),
        connections_(source, port, connections, [this](int fd, size_t, int, const std::atomic<bool>& stop) {
          if (!stop) SendAll(fd, request_);
          const THubAnswer a = stop ? THubAnswer{} : ReadAnswer(fd, 30000);
          if (!stop && a.Status > 0) {
            const nlohmann::json body = nlohmann::json::parse(a.Body, nullptr, false);
            const std::string err = body.is_object() && body.contains("err") ? body["err"].dump() : a.Body;
            std::lock_guard<std::mutex> g(lock_);
            ++byAnswer_[std::to_string(a.Status) + " " + err];
          }
          if (a.Status > 0) ++answers_;
        }) {}
  int AnswerCount() const { return answers_; }
  // How often each answer came: "503 hub_busy" and the like.
  std::map<std::string, int> Answers() const {
    std::lock_guard<std::mutex> g(lock_);
    return byAnswer_;
  }

 private:
  std::string request_;
  mutable std::mutex lock_;
  std::map<std::string, int> byAnswer_;
  std::atomic<int> answers_{0};
  TRenewedConnections connections_;
};

}  // namespace varnel::test
