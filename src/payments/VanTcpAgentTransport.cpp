#include "payments/VanTcpAgentTransport.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "core/AppClock.h"
#include "payments/VanLocalTerminal.h"

namespace varnel {

namespace {

class TSocket {
 public:
  explicit TSocket(int fd = -1) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// poll that resumes after a signal with the time that is left; 0 on time-out.
int PollFor(int fd, short events, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

std::string ErrorText(int code) { return std::strerror(code); }

// The first 4 bytes of a reply are its length as text: a reply cut there
// looks like an error code.
bool IsReplyLengthField(const std::string& bytes, int expectedReplyLength) {
  return bytes == std::to_string(expectedReplyLength) || bytes == "1305" || bytes == "1310";
}

}  // namespace

TVanTcpAgentTransport::TVanTcpAgentTransport(std::string host, uint16_t port, int32_t connectTimeoutMs,
                                             int32_t readTimeoutMs)
    : Host(std::move(host)), Port(port), ConnectTimeoutMs(connectTimeoutMs), ReadTimeoutMs(readTimeoutMs) {}

std::string TVanTcpAgentTransport::Where() const { return Host + ":" + std::to_string(Port); }

int TVanTcpAgentTransport::Connect(std::string& error) const {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(Port);
  int rc = ::getaddrinfo(Host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    error = rc == EAI_SYSTEM ? ErrorText(errno) : ::gai_strerror(rc);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
  error = ErrorText(ECONNREFUSED);
  int connected = -1;
  for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = ErrorText(errno);
      continue;
    }
    int code = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      code = errno;
      if (code == EINPROGRESS) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        int ready = PollFor(fd, POLLOUT, static_cast<int>(left.count()));
        if (ready == 0) {
          code = ETIMEDOUT;
        } else if (ready < 0) {
          code = errno;
        } else {
          socklen_t len = sizeof code;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) != 0) code = errno;
        }
      }
    }
    if (code == 0) {
      connected = fd;
    } else {
      error = ErrorText(code);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

bool TVanTcpAgentTransport::Probe(std::string& message) {
  message.clear();
  std::string error;
  TSocket socket(Connect(error));
  if (socket.Fd() < 0) {
    message = "TCP connect failed (" + Where() + "): " + error;
    return false;
  }
  return true;
}

bool TVanTcpAgentTransport::Exchange(const std::string& request, int expectedReplyLength, std::string& reply,
                                     std::string& message) {
  RequestSent = false;
  AgentErrorCode = false;
  reply.clear();
  message.clear();
  if (request.empty()) {
    message = "Send buffer is empty.";
    return false;
  }
  if (expectedReplyLength < 1) expectedReplyLength = kDefaultReplyLength;

  std::string error;
  TSocket socket(Connect(error));
  if (socket.Fd() < 0) {
    message = "TCP connect failed (" + Where() + "): " + error;
    return false;
  }
  try {
    // Taken before the send: the agent may answer before send returns.
    const uint64_t sentAt = GetTickCount64();
    ssize_t written = ::send(socket.Fd(), request.data(), request.size(), MSG_NOSIGNAL);
    if (written < 0) {
      message = "TCP exchange failed (" + Where() + "): " + ErrorText(errno);
      return false;
    }
    if (static_cast<size_t>(written) < request.size()) {
      message = "TCP write failed (" + Where() + "): sent " + std::to_string(written) + " of " +
                std::to_string(request.size()) + " bytes.";
      return false;
    }
    RequestSent = true;
    const std::string late = "TCP read failed (" + Where() + "): reply not complete within " +
                             std::to_string(ReplyDeadlineMs) + " ms.";

    // One byte at a time: the agent's reply has no length of its own, so a
    // pause after the last byte is what ends it. Each byte inside its pause
    // does not make the reply endless: the deadline bounds it whole.
    while (reply.size() < static_cast<size_t>(expectedReplyLength)) {
      const int64_t left = static_cast<int64_t>(ReplyDeadlineMs) - static_cast<int64_t>(GetTickCount64() - sentAt);
      // Late even with nothing read yet: a reply may be waiting unread.
      if (left <= 0) {
        message = late;
        return false;
      }
      const int pause = reply.empty() ? ReadTimeoutMs : InterByteTimeoutMs;
      const bool deadlineFirst = left < pause;
      int ready = PollFor(socket.Fd(), POLLIN, deadlineFirst ? static_cast<int>(left) : pause);
      if (ready == 0) {
        if (deadlineFirst && !reply.empty()) {
          message = late;
          return false;
        }
        break;
      }
      if (ready < 0) {
        message = "TCP read failed (" + Where() + "): socket error " + std::to_string(errno) + ".";
        return false;
      }
      char byte = 0;
      ssize_t n = ::recv(socket.Fd(), &byte, 1, 0);
      if (n == 1) {
        reply += byte;
        continue;
      }
      if (n == 0) {
        message = "TCP read failed (" + Where() + "): connection closed.";
        return false;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      message = "TCP read failed (" + Where() + "): socket error " + std::to_string(errno) + ".";
      return false;
    }

    if (reply.size() >= 6) return true;
    if (reply.size() == 4 && !IsReplyLengthField(reply, expectedReplyLength)) {
      AgentErrorCode = true;
      message = "Daou agent returned error code: " + Cp949ToUtf8(reply);
      return false;
    }
    message = "Daou agent response too short (" + std::to_string(reply.size()) + " bytes).";
    return false;
  } catch (const std::exception& e) {
    message = "TCP exchange failed (" + Where() + "): " + e.what();
    return false;
  }
}

}  // namespace varnel
