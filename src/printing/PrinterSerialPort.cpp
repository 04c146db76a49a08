/*
 * Drives a printer on a serial line through a non-blocking file descriptor. Open resolves the
 * name, claims the device and stores the descriptor; Configure then sets the line before Write and
 * ReadByte are used. Both transfers wait in WaitFor, which also watches a cancel and a stop
 * descriptor, so a stalled printer can be abandoned before the time-out. Close gives the port back
 * and also runs at the start of Open and on destruction.
 */
#include "printing/PrinterSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "core/NetworkThreadGuard.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

bool AllDigits(std::string_view s) {
  // An empty rest is refused, so "/dev/ttyS" without a number is no terminal path.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsTerminalDevicePath(const std::string& path) {
  for (const char* prefix : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/pts/"}) {
    const std::string_view p(prefix);
    if (StartsWith(path, p) && AllDigits(std::string_view(path).substr(p.size()))) return true;
  }
  return false;
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      // Zero marks an unsupported rate. Configure must refuse it, because a speed of B0 means hang
      // up.
      return 0;
  }
}

int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Never negative, since poll takes a negative time-out as waiting forever.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events on fd; false on time-out (ETIMEDOUT), cancel or stop
// (ECANCELED) or error. A descriptor of -1 is not polled.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline, int cancelFd, int stopFd) {
  for (;;) {
    pollfd p[3] = {{fd, events, 0}, {cancelFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int rc = ::poll(p, 3, MsLeft(deadline));
    // The deadline is a fixed point in time, so restarting after a signal does not lengthen the
    // wait.
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return false;
    // Looked at before the port's own state, so a cancel wins even when the port is ready.
    if ((p[1].revents | p[2].revents) & POLLIN) {
      errno = ECANCELED;
      return false;
    }
    if (rc == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    // A hang-up alone is not treated as an error here; the read or write that follows shows the
    // outcome.
    if (p[0].revents & (POLLERR | POLLNVAL)) {
      errno = EIO;
      return false;
    }
    return true;
  }
}

}  // namespace

TPrinterSerialPort::~TPrinterSerialPort() { Close(); }

std::string TPrinterSerialPort::ResolveDevicePath(const std::string& portName) {
  std::string name = TrimText(portName);
  // Accepts the Windows device form: "\\.\COM3" loses its four-character prefix and becomes
  // "/dev/ttyS2" below, as COM ports count from 1 and ttyS devices from 0.
  if (StartsWith(name, "\\\\.\\")) name = name.substr(4);
  if (name.size() > 3 && SameTextAscii(name.substr(0, 3), "COM") && AllDigits(name.substr(3))) {
    const auto number = TryStrToInt(name.substr(3));
    if (!number || *number < 1 || *number > 256) return {};
    name = "/dev/ttyS" + std::to_string(*number - 1);
  }
  // Only absolute names: a relative one would depend on the working folder.
  if (!StartsWith(name, "/")) return {};
  char resolved[PATH_MAX];
  // Follows symbolic links, so the checks below apply to the real device. A link to /dev/ttyUSB0
  // passes under any absolute name.
  if (!::realpath(name.c_str(), resolved)) return {};
  const std::string path = resolved;
  struct stat st {};
  if (!IsTerminalDevicePath(path) || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  return path;
}

TSerialOpenResult TPrinterSerialPort::Open(const std::string& portName, int& errorCode) {
  Close();
  errorCode = 0;
  CheckTransferOffUiThread("PrinterSerialPort", "PRINT", "serial:" + portName);
  const std::string path = ResolveDevicePath(portName);
  if (path.empty()) {
    errorCode = ENOENT;
    return TSerialOpenResult::NotFound;
  }
  // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK avoids waiting for
  // a carrier, and O_CLOEXEC keeps the descriptor out of programs started by this one.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    errorCode = errno;
    if (errorCode == ENOENT || errorCode == ENODEV || errorCode == ENXIO) return TSerialOpenResult::NotFound;
    if (errorCode == EACCES || errorCode == EBUSY || errorCode == EPERM) return TSerialOpenResult::InUse;
    return TSerialOpenResult::Failed;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    errorCode = ENOTTY;
    return TSerialOpenResult::NotFound;
  }
  // One program at a time on a port, as the port is not shared.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, which may overwrite it.
    errorCode = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return TSerialOpenResult::InUse;
  }
  ::ioctl(fd, TIOCEXCL);
  // Stored only after every check has passed; the failure paths above close the local descriptor
  // themselves.
  fd_ = fd;
  return TSerialOpenResult::Opened;
}

bool TPrinterSerialPort::Configure(int baud, int& errorCode) {
  errorCode = 0;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    errorCode = errno;
    return false;
  }
  ::cfmakeraw(&tio);
  // Gives 8 data bits, no parity and one stop bit. CLOCAL ignores the modem control lines and
  // CREAD enables receiving.
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  const speed_t speed = SpeedOf(baud);
  // Nothing has been applied to the device yet, so an unsupported rate leaves its settings alone.
  if (speed == 0) {
    errorCode = EINVAL;
    return false;
  }
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    errorCode = errno;
    return false;
  }
  return true;
}

// Drops bytes received but not yet read, such as an old status reply.
void TPrinterSerialPort::PurgeInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void TPrinterSerialPort::DiscardOutput() {
  if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

// The time-out covers the whole buffer, not each piece. If the first write takes 600 of 1000
// bytes, the next continues at offset 600 with the time that remains. The result counts bytes the
// driver accepted, and errorCode tells why it fell short.
size_t TPrinterSerialPort::Write(const uint8_t* data, size_t size, int timeoutMs, int cancelFd, int& errorCode) {
  errorCode = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t written = 0;
  while (written < size) {
    if (!WaitFor(fd_, POLLOUT, deadline, cancelFd, stopFd_)) {
      errorCode = errno;
      break;
    }
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      errorCode = errno;
      break;
    }
  }
  return written;
}

// False covers time-out, cancel, error and end of input alike.
bool TPrinterSerialPort::ReadByte(uint8_t& byte, int timeoutMs, int cancelFd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!WaitFor(fd_, POLLIN, deadline, cancelFd, stopFd_)) return false;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return true;
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
  }
}

void TPrinterSerialPort::Close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  // Makes a second Close, including the destructor's, do nothing.
  fd_ = -1;
}

}  // namespace varnel
