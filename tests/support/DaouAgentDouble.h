#pragma once
// A loopback stand-in for the Daou agent: listens on 127.0.0.1, checks every
// field of the 144- and 176-byte request frames it receives and answers as
// scripted: an approval or decline, a reply of the wrong type, a 4-byte
// error code, silence, part of a reply (then closed, reset or left open), or
// a reply dripped one byte at a time. It can start late, refusing
// connections until then. Texts it sends are CP949 bytes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

enum class TDaouAgentAnswer : uint8_t {
  Reply,         // a reply of the request's reply type carrying Code
  WrongType,     // a well-formed reply of another type
  ErrorCode,     // exactly the 4 bytes of ErrorCode, connection left open
  Silence,       // reads the request and never answers
  PartialClose,  // the first PartialBytes of the reply, then closes
  PartialOpen,   // the first PartialBytes of the reply, then stays quiet
  PartialReset,  // the first PartialBytes of the reply, then resets the connection
  Drip,          // the whole reply one byte at a time, BeforeEachByte before each
};

struct TDaouAgentScript {
  TDaouAgentAnswer Answer = TDaouAgentAnswer::Reply;
  std::string Code = "0000";
  std::string TransactionNo = "000123456789";
  std::string ApprovalNo = "30012345";
  std::string Message;  // bytes at offset 182, cut to 67
  std::string ErrorCode = "E101";
  size_t PartialBytes = 120;
  size_t ReplyLength = 0;  // 0: 1305 for card frames, 1310 for cash receipts
  int StartDelayMs = 0;    // the port refuses connections until then
  // Drip: runs on the double's thread before each byte goes out (a test
  // moves its clock there); the byte's number counts from 0.
  std::function<void(size_t)> BeforeEachByte;
};

// One frame as the double read it: its fields trimmed, and every rule of the
// layout it breaks ("offset 14: ..."), empty for a sound frame.
struct TDaouAgentRequest {
  std::string Frame;
  std::string Type, Tid, Field32, Amount, ExtraAmount, TaxAmount, Zero, OrigDate, OrigNo;
  std::vector<std::string> Problems;
};

class TDaouAgentDouble {
 public:
  // Port 0 takes a free one.
  explicit TDaouAgentDouble(TDaouAgentScript script = {}, uint16_t port = 0);
  ~TDaouAgentDouble();
  TDaouAgentDouble(const TDaouAgentDouble&) = delete;
  TDaouAgentDouble& operator=(const TDaouAgentDouble&) = delete;

  uint16_t Port() const { return port_; }
  void SetScript(const TDaouAgentScript& script);
  std::vector<TDaouAgentRequest> Requests() const;
  // Accepted connections, probes without a request included.
  int Connections() const { return connections_.load(); }
  // Reply bytes the last dripped reply got out before the program stopped reading.
  size_t DrippedBytes() const { return dripped_.load(); }
  // Waits up to timeoutMs until `count` connections have been accepted.
  bool WaitForConnections(int count, int timeoutMs = 30000) const;
  void Stop();

  static TDaouAgentRequest CheckFrame(const std::string& frame);
  // A reply of `type` with the script's fields, `length` bytes long; bytes
  // the program does not read are filled with '#'.
  static std::string BuildReply(const std::string& type, const TDaouAgentScript& script, size_t length);
  // "011010" for "010010" and so on; empty for an unknown type.
  static std::string ReplyTypeFor(const std::string& requestType);
  static size_t FrameLengthFor(const std::string& requestType);
  // A port on 127.0.0.1 nothing listens on: held bound for the rest of the
  // process, so it refuses connections and no other test's double or
  // outgoing connection is handed it; an agent of this test may still open it.
  static uint16_t FreePort();

 private:
  void Run(int listenFd);
  void Serve(int fd);
  // Waits until the peer closes or the double stops.
  void HoldOpen(int fd);

  uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<size_t> dripped_{0};
  mutable std::mutex m_;
  TDaouAgentScript script_;
  std::vector<TDaouAgentRequest> requests_;
  std::thread thread_;
};

}  // namespace varnel::test
