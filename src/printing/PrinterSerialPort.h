#pragma once
// A serial printer port on termios. Only real terminal devices open: a stored
// absolute name must resolve (links followed) to /dev/ttyS*, /dev/ttyUSB*,
// /dev/ttyACM* or /dev/pts/* and be a tty; "COMn" names /dev/ttyS(n-1). Writes and reads
// poll with a deadline and a cancel descriptor, so another thread can stop them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel {

enum class TSerialOpenResult { Opened, NotFound, InUse, Failed };

class TPrinterSerialPort {
 public:
  TPrinterSerialPort() = default;
  ~TPrinterSerialPort();
  TPrinterSerialPort(const TPrinterSerialPort&) = delete;
  TPrinterSerialPort& operator=(const TPrinterSerialPort&) = delete;

  // The terminal device a port name stands for, or empty when it names none.
  static std::string ResolveDevicePath(const std::string& portName);

  // Opens exclusively for reading and writing; errorCode is the errno of a
  // failure. Refused on the UI thread (core/NetworkThreadGuard.h): a printer
  // that never reads or answers would hold the screen.
  TSerialOpenResult Open(const std::string& portName, int& errorCode);
  // Every later write and read also ends once fd (when not -1) turns readable.
  void StopAlsoOn(int fd) { stopFd_ = fd; }
  // Raw 8N1 at the baud rate; false (errorCode set) when the settings could not be applied.
  bool Configure(int baud, int& errorCode);
  // Drops whatever the printer sent before.
  void PurgeInput();
  // Drops output not yet sent, so that a failed job neither prints later nor holds up the close.
  void DiscardOutput();
  // Writes until everything is out, the time-out passes or cancelFd turns
  // readable; returns the bytes written (errorCode set when short).
  size_t Write(const uint8_t* data, size_t size, int timeoutMs, int cancelFd, int& errorCode);
  // One byte within the time-out; false on time-out or cancel.
  bool ReadByte(uint8_t& byte, int timeoutMs, int cancelFd);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
  int stopFd_ = -1;
};

}  // namespace varnel
