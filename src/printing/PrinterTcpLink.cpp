/*
 * Runs one non-blocking TCP socket, doing its waiting in poll so that each wait can have a limit.
 * Connect replaces any earlier connection and tries the resolved addresses in turn; Send and
 * ReceiveByte then wait up to the I/O time-out, while WaitReady paired with Receive lets a caller
 * run its own loop. fd_ is -1 whenever the link is closed, and the methods test it first. There is
 * no lock, so calls on one link must not overlap.
 */
#include "printing/PrinterTcpLink.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/NetworkThreadGuard.h"

namespace varnel {

namespace {

// Waits for the events on fd; false on time-out (errno ETIMEDOUT) or error.
bool WaitFor(int fd, short events, int timeoutMs) {
  // A signal only restarts the wait; after other failures poll's errno stays for the caller to
  // read.
  pollfd p{fd, events, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc > 0) return true;
    if (rc == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

// Returns a connected descriptor that the caller owns, or -1 with err set and the socket already
// closed.
int ConnectOne(const addrinfo& ai, int timeoutMs, int& err) {
  // Non-blocking makes connect return at once so the time-out can apply. Close-on-exec keeps a
  // started program from inheriting the socket and holding the connection open.
  const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    err = errno;
    ::close(fd);
    return -1;
  }
  if (!WaitFor(fd, POLLOUT, timeoutMs)) {
    err = errno;
    ::close(fd);
    return -1;
  }
  // Poll also wakes when the connect failed, so being writable proves nothing; SO_ERROR holds the
  // real outcome, such as ECONNREFUSED.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
  if (soError != 0) {
    err = soError;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TPrinterTcpLink::~TPrinterTcpLink() { Close(); }

bool TPrinterTcpLink::Connect(const std::string& host, int port, int timeoutMs, std::string& error) {
  Close();
  error.clear();
  // Comes before the name lookup, which can itself block.
  CheckTransferOffUiThread("PrinterTcpLink", "PRINT", "tcp://" + host + ":" + std::to_string(port));
  if (port < 1 || port > 65535) {
    error = "port " + std::to_string(port) + " is out of range";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (gai != 0) {
    error = ::gai_strerror(gai);
    return false;
  }
  // Starts after the lookup and is shared by all addresses: with 3000 ms, a first address that
  // fails after 1200 ms leaves 1800 ms for the next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int err = 0;
  for (addrinfo* ai = list; ai && fd_ < 0; ai = ai->ai_next) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      err = ETIMEDOUT;
      break;
    }
    fd_ = ConnectOne(*ai, static_cast<int>(left.count()), err);
  }
  ::freeaddrinfo(list);
  if (fd_ >= 0) return true;
  // Holds the failure of the last address tried, or ETIMEDOUT when the time ran out before the
  // next one.
  lastError_ = err;
  error = err == ETIMEDOUT ? "connect timed out after " + std::to_string(timeoutMs) + " ms" : std::strerror(err);
  return false;
}

// May take only part of the data: if 4096 of 10000 bytes are accepted it returns 4096, and the
// caller must send the rest from there. A failed wait gives 0, a closed or broken link -1.
long TPrinterTcpLink::Send(const uint8_t* data, size_t size) {
  if (fd_ < 0) {
    lastError_ = ENOTCONN;
    return -1;
  }
  if (!WaitFor(fd_, POLLOUT, ioTimeoutMs_)) {
    lastError_ = errno;
    return 0;
  }
  for (;;) {
    // Without MSG_NOSIGNAL, writing to a connection the printer closed would raise SIGPIPE, which
    // ends the process by default.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    lastError_ = errno;
    return -1;
  }
}

bool TPrinterTcpLink::ReceiveByte(uint8_t& byte) {
  if (fd_ < 0 || !WaitFor(fd_, POLLIN, ioTimeoutMs_)) return false;
  for (;;) {
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Returns a set of flags, 0 on time-out; input waiting and room to send together give 3.
int TPrinterTcpLink::WaitReady(bool wantWrite, int timeoutMs, int stopFd) {
  if (fd_ < 0) return kReadable;  // Receive reports the closed link
  pollfd p[2] = {{fd_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    // A negative time-out would make poll wait forever, so it becomes a plain check without
    // waiting.
    const int rc = ::poll(p, stopFd >= 0 ? 2 : 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (rc > 0) break;
    if (rc == 0) return 0;
    if (errno != EINTR) return kReadable;
  }
  // A stop request wins and is returned alone, even when the printer is ready too.
  if (stopFd >= 0 && (p[1].revents & POLLIN)) return kStopped;
  int ready = 0;
  // Errors and hang-ups count as readable so that the caller goes on to Receive and learns the
  // cause there.
  if (p[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) ready |= kReadable;
  if (p[0].revents & POLLOUT) ready |= kWritable;
  return ready;
}

// The size must not be 0: a zero-byte read returns 0, which reads as the printer having closed.
long TPrinterTcpLink::Receive(uint8_t* buffer, size_t size) {
  if (fd_ < 0) {
    lastError_ = ENOTCONN;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // Both names for "nothing there yet" become one, so callers need to test only EAGAIN.
    lastError_ = errno == EWOULDBLOCK ? EAGAIN : errno;
    return -1;
  }
}

size_t TPrinterTcpLink::DiscardInput(size_t limit) {
  uint8_t sink[512];
  size_t dropped = 0;
  while (fd_ >= 0 && dropped < limit) {
    // The last read is cut to the limit: with 600, the reads ask for at most 512 and then 88
    // bytes.
    const ssize_t n = ::recv(fd_, sink, std::min(sizeof sink, limit - dropped), MSG_DONTWAIT);
    if (n <= 0) break;
    dropped += static_cast<size_t>(n);
  }
  return dropped;
}

void TPrinterTcpLink::ShutdownSend() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Leaves the link closed like Close does, so the destructor has nothing more to do afterwards.
void TPrinterTcpLink::Abort() {
  if (fd_ < 0) return;
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset instead
  // of finishing normally.
  linger off{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  ::close(fd_);
  fd_ = -1;
}

// Safe to repeat, since fd_ is already -1 the second time; Connect and the destructor rely on
// that.
void TPrinterTcpLink::Close() {
  if (fd_ < 0) return;
  // Unread input at close turns the FIN into a reset, which can drop the
  // end of the job still in the send buffer: finish sending, then read off
  // what the printer sent.
  ::shutdown(fd_, SHUT_WR);
  // Bounded: a printer that keeps talking does not keep the close going.
  DiscardInput(64 * 1024);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace varnel
