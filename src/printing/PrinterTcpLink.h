#pragma once
// One raw TCP connection to a network printer: a connect with a time-out,
// sends and one-byte reads bounded by an I/O time-out, and reads of what the
// printer sent back without waiting (poll, never blocking).
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel {

class TPrinterTcpLink {
 public:
  TPrinterTcpLink() = default;
  ~TPrinterTcpLink();
  TPrinterTcpLink(const TPrinterTcpLink&) = delete;
  TPrinterTcpLink& operator=(const TPrinterTcpLink&) = delete;

  // False with the reason ("Connection refused", "connect timed out") on
  // failure. Refused on the UI thread (core/NetworkThreadGuard.h): a printer
  // that takes the connection and never answers would hold the screen.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string& error);
  void SetIoTimeoutMs(int ms) { ioTimeoutMs_ = ms; }
  // Bytes written, or 0 or less when nothing could be written in time (see LastSocketError).
  long Send(const uint8_t* data, size_t size);
  // One byte within the I/O time-out; false on time-out or a closed connection.
  bool ReceiveByte(uint8_t& byte);
  // Waits up to timeoutMs until the printer sent something (or the link
  // broke, which Receive then tells), when asked until a send can go on,
  // or until stopFd (when not -1) turns readable.
  static constexpr int kReadable = 1;
  static constexpr int kWritable = 2;
  static constexpr int kStopped = 4;
  int WaitReady(bool wantWrite, int timeoutMs, int stopFd = -1);
  // What already arrived, without waiting: the count read; 0 when the
  // printer closed the connection; -1 when nothing is there (LastSocketError
  // EAGAIN) or the link broke.
  long Receive(uint8_t* buffer, size_t size);
  // Drops what the printer sent so far, at most limit bytes.
  size_t DiscardInput(size_t limit);
  int LastSocketError() const { return lastError_; }
  // Ends this side of the connection: the printer reads the end after the
  // last byte sent and may end its side too, which Receive then tells.
  void ShutdownSend();
  void Close();
  // Ends the connection with a reset: what is not sent yet is dropped, so a
  // job given up on never prints later.
  void Abort();

 private:
  int fd_ = -1;
  int ioTimeoutMs_ = 3000;
  int lastError_ = 0;
};

}  // namespace varnel
