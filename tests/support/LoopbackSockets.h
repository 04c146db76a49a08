#pragma once
// Plain TCP on 127.0.0.1 for the tests that speak to a server byte by byte.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel::test {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Sends what it can of bytes; false when the connection refused the rest.
inline bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A socket listening on 127.0.0.1 at a port the system picked (in port);
// raises when there is none.
inline int ListeningLoopbackSocket(int& port, int backlog = 16) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = LoopbackAddress(0);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// A connected socket, or -1.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket connected from the given loopback source address (127.0.0.2 and
// so on are all this machine), or -1: a client of its own to the server.
inline int ConnectLoopbackFrom(const char* sourceIp, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, sourceIp, &source.sin_addr);
  // Its port, lingering after the close, must not keep a server of a later
  // test from binding every address on that port.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr = LoopbackAddress(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The second number of this process's own block of loopback addresses,
// 127.<n>.x.y: taken through a lock file in the temporary folder, held for
// the process's life, so that tests running side by side (and two runs of
// the suite) never send from the same address. Their ports would come from
// one range, and what one test's churn leaves behind would meet the other.
inline int OwnLoopbackBlock() {
  static const int block = [] {
    for (int n = 1; n < 255; ++n) {
      const std::string path =
          (std::filesystem::temp_directory_path() / ("varnel-test-loopback-" + std::to_string(n) + ".lock")).string();
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return n;  // the descriptor stays open: the block stays ours
      ::close(fd);
    }
    return 0;
  }();
  return block;
}

// 127.<this process's block>.<third>.<fourth>: a source address of its own.
inline std::string OwnLoopbackAddress(int third, int fourth) {
  return "127." + std::to_string(OwnLoopbackBlock()) + "." + std::to_string(third) + "." + std::to_string(fourth);
}

// A port held bound and not listening for the rest of the test process:
// on 127.0.0.1, or with reuse on every address (a server the program starts
// itself can still bind it then: the hub binds every address with address
// reuse, the doubles one address with port reuse).
inline int HeldLoopbackPort(bool reuse) {
  static std::mutex lock;
  static std::vector<int> held;  // closed when the process ends
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr = LoopbackAddress(0);
  if (reuse) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
  }
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return 0;
  }
  std::lock_guard<std::mutex> g(lock);
  held.push_back(fd);
  return ntohs(addr.sin_port);
}

// A port for a server the program starts itself, held on every address: the
// system hands it to no other socket that asks for any free port, on any
// address (a client bound to 127.0.0.5 before it connects included), nor to
// an outgoing connection, so nothing running beside this test takes it
// before the server binds it, whatever addresses the server binds.
inline int FreeLoopbackPort() { return HeldLoopbackPort(true); }

// A port that refuses connections for the rest of the test process, so no
// double of a test running beside this one can be handed it and receive
// what was meant to fail.
inline int RefusingLoopbackPort() { return HeldLoopbackPort(false); }

// Keeps a port a double stopped listening on bound, so it goes on refusing
// instead of passing to another test's double. The socket to close later, or -1.
inline int HoldRefusingLoopbackPort(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // past the closed connections' TIME_WAIT
  sockaddr_in addr = LoopbackAddress(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace varnel::test
