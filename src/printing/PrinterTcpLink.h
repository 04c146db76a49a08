#pragma once
// One raw TCP connection to a network printer: a connect with a time-out and
// sends and one-byte reads bounded by an I/O time-out (poll, never blocking).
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

  // False with the reason ("Connection refused", "connect timed out") on failure.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string& error);
  void SetIoTimeoutMs(int ms) { ioTimeoutMs_ = ms; }
  // Bytes written, or 0 or less when nothing could be written in time (see LastSocketError).
  long Send(const uint8_t* data, size_t size);
  // One byte within the I/O time-out; false on time-out or a closed connection.
  bool ReceiveByte(uint8_t& byte);
  int LastSocketError() const { return lastError_; }
  void Close();

 private:
  int fd_ = -1;
  int ioTimeoutMs_ = 3000;
  int lastError_ = 0;
};

}  // namespace varnel
