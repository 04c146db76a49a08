#include "support/DaouAgentDouble.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/LoopbackSockets.h"

namespace varnel::test {

namespace {

std::string RightTrim(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  return RightTrim(s.substr(begin));
}

bool IsDecimal(const std::string& s) {
  size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
  if (i >= s.size()) return false;
  if (s[i] == '0' && s.size() > i + 1) return false;  // no leading zeros
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int Listen(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace

std::string TDaouAgentDouble::ReplyTypeFor(const std::string& requestType) {
  if (requestType == "010010") return "011010";
  if (requestType == "040010") return "041010";
  if (requestType == "020040") return "021040";
  if (requestType == "042040") return "043040";
  return std::string();
}

size_t TDaouAgentDouble::FrameLengthFor(const std::string& requestType) {
  if (requestType == "010010" || requestType == "040010") return 144;
  if (requestType == "020040" || requestType == "042040") return 176;
  return 0;
}

TDaouAgentRequest TDaouAgentDouble::CheckFrame(const std::string& frame) {
  TDaouAgentRequest r;
  r.Frame = frame;
  auto problem = [&](size_t offset, const std::string& text) {
    r.Problems.push_back("offset " + std::to_string(offset) + ": " + text);
  };
  auto at = [&](size_t offset, size_t width) {
    return offset + width <= frame.size() ? frame.substr(offset, width) : std::string();
  };
  // Left-justified and space-filled, never a leading blank before a value.
  auto field = [&](size_t offset, size_t width, std::string& out) {
    std::string raw = at(offset, width);
    if (raw.size() != width) {
      problem(offset, "missing");
      return;
    }
    out = Trim(raw);
    if (!out.empty() && raw[0] == ' ') problem(offset, "not left-justified: [" + raw + "]");
    for (char c : raw)
      if (static_cast<unsigned char>(c) < 32) problem(offset, "control character in [" + raw + "]");
  };
  auto number = [&](size_t offset, size_t width, std::string& out) {
    field(offset, width, out);
    if (!IsDecimal(out)) problem(offset, "not a decimal number: [" + out + "]");
  };
  auto exact = [&](size_t offset, const std::string& expected) {
    if (at(offset, expected.size()) != expected)
      problem(offset, "[" + at(offset, expected.size()) + "] instead of [" + expected + "]");
  };

  r.Type = at(0, 6);
  size_t length = FrameLengthFor(r.Type);
  if (length == 0) {
    problem(0, "unknown message type [" + r.Type + "]");
    return r;
  }
  if (frame.size() != length)
    problem(0, "frame of " + std::to_string(frame.size()) + " bytes, expected " + std::to_string(length));
  const bool cash = length == 176;
  const bool cancel = r.Type == "040010" || r.Type == "042040";
  field(6, 8, r.Tid);
  if (r.Tid.empty()) problem(6, "blank terminal TID");
  exact(14, "0000");
  exact(18, "0" + std::string(13, ' '));
  if (cash) {
    field(32, 2, r.Field32);
    if (r.Field32 != "1" && r.Field32 != "2" && r.Field32 != "3") problem(32, "purpose [" + r.Field32 + "]");
  } else {
    number(32, 2, r.Field32);
  }
  number(34, 12, r.Amount);
  number(46, 12, r.ExtraAmount);
  number(58, 12, r.TaxAmount);
  exact(70, "0" + std::string(11, ' '));
  r.Zero = Trim(at(70, 12));
  field(82, 8, r.OrigDate);
  field(90, 12, r.OrigNo);
  if (!cancel && (!r.OrigDate.empty() || !r.OrigNo.empty())) problem(82, "original approval in an approval frame");
  if (cash) {
    exact(102, "11");
    exact(104, std::string(72, ' '));
  } else {
    exact(102, std::string(42, ' '));
  }
  return r;
}

std::string TDaouAgentDouble::BuildReply(const std::string& type, const TDaouAgentScript& script, size_t length) {
  std::string reply(std::max<size_t>(length, 249), '#');
  auto put = [&](size_t offset, size_t width, const std::string& value) {
    std::string v = value.substr(0, width);
    v.append(width - v.size(), ' ');
    reply.replace(offset, width, v);
  };
  put(0, 4, std::to_string(length).substr(0, 4));
  put(4, 6, type);
  put(22, 4, script.Code);
  put(56, 12, script.TransactionNo);
  put(68, 12, script.ApprovalNo);
  put(182, 67, script.Message);
  reply.resize(length);
  return reply;
}

uint16_t TDaouAgentDouble::FreePort() {
  // Released, the port could go to another test's double before this one's
  // agent opens it, or answer where this test expects a refusal.
  const int port = FreeLoopbackPort();
  if (port <= 0) throw std::runtime_error("no free loopback port");
  return static_cast<uint16_t>(port);
}

TDaouAgentDouble::TDaouAgentDouble(TDaouAgentScript script, uint16_t port) : script_(std::move(script)) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int listenFd = -1;
  if (script_.StartDelayMs <= 0) {
    listenFd = Listen(port);
    if (listenFd < 0) throw std::runtime_error("cannot listen on port " + std::to_string(port));
    port_ = BoundPort(listenFd);
  } else {
    port_ = port ? port : FreePort();
  }
  thread_ = std::thread([this, listenFd] { Run(listenFd); });
}

TDaouAgentDouble::~TDaouAgentDouble() {
  Stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void TDaouAgentDouble::Stop() {
  if (!stop_.exchange(true)) {
    char b = 'x';
    (void)!::write(wake_[1], &b, 1);
  }
  if (thread_.joinable()) thread_.join();
}

bool TDaouAgentDouble::WaitForConnections(int count, int timeoutMs) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (connections_.load() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void TDaouAgentDouble::SetScript(const TDaouAgentScript& script) {
  std::lock_guard<std::mutex> g(m_);
  script_ = script;
}

std::vector<TDaouAgentRequest> TDaouAgentDouble::Requests() const {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}

void TDaouAgentDouble::Run(int listenFd) {
  if (listenFd < 0) {
    int delay;
    {
      std::lock_guard<std::mutex> g(m_);
      delay = script_.StartDelayMs;
    }
    pollfd w{wake_[0], POLLIN, 0};
    if (::poll(&w, 1, delay) != 0) return;  // stopped before it started
    listenFd = Listen(port_);
    if (listenFd < 0) return;
  }
  while (!stop_) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents) break;
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    Serve(fd);
    ::close(fd);
  }
  ::close(listenFd);
}

void TDaouAgentDouble::HoldOpen(int fd) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno == EINTR) continue;
    if (p[1].revents) return;
    char buf[256];
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

void TDaouAgentDouble::Serve(int fd) {
  // The request: until its type's length has arrived, the peer closes, or
  // it has been quiet for a while.
  std::string frame;
  for (;;) {
    size_t wanted = frame.size() >= 6 ? FrameLengthFor(frame.substr(0, 6)) : 0;
    if (wanted && frame.size() >= wanted) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int rc = ::poll(p, 2, 2000);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || p[1].revents) break;
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    frame.append(buf, static_cast<size_t>(n));
  }
  if (frame.empty()) return;  // a probe

  TDaouAgentScript script;
  {
    std::lock_guard<std::mutex> g(m_);
    requests_.push_back(CheckFrame(frame));
    script = script_;
  }
  const std::string type = frame.substr(0, std::min<size_t>(6, frame.size()));
  const bool cash = FrameLengthFor(type) == 176;
  size_t length = script.ReplyLength ? script.ReplyLength : (cash ? 1310 : 1305);
  std::string replyType = ReplyTypeFor(type);
  if (script.Answer == TDaouAgentAnswer::WrongType)
    replyType = cash ? "011010" : (type == "010010" ? "041010" : "011010");
  std::string reply = BuildReply(replyType, script, length);

  switch (script.Answer) {
    case TDaouAgentAnswer::Reply:
    case TDaouAgentAnswer::WrongType:
      SendAll(fd, reply);
      HoldOpen(fd);
      return;
    case TDaouAgentAnswer::ErrorCode:
      SendAll(fd, script.ErrorCode.substr(0, 4));
      HoldOpen(fd);
      return;
    case TDaouAgentAnswer::Silence:
      HoldOpen(fd);
      return;
    case TDaouAgentAnswer::PartialClose:
      SendAll(fd, reply.substr(0, script.PartialBytes));
      return;
    case TDaouAgentAnswer::PartialOpen:
      SendAll(fd, reply.substr(0, script.PartialBytes));
      HoldOpen(fd);
      return;
    case TDaouAgentAnswer::PartialReset: {
      SendAll(fd, reply.substr(0, script.PartialBytes));
      // A zero linger turns the close into a reset, as a broken line ends.
      linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      return;
    }
    case TDaouAgentAnswer::Drip:
      dripped_ = 0;
      for (size_t i = 0; i < reply.size() && !stop_; ++i) {
        if (script.BeforeEachByte) script.BeforeEachByte(i);
        if (::send(fd, reply.data() + i, 1, MSG_NOSIGNAL) != 1) break;
        ++dripped_;
      }
      HoldOpen(fd);
      return;
  }
}

}  // namespace varnel::test
