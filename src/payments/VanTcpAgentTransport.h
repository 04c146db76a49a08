#pragma once
// One request and reply with a local terminal agent over TCP. Connecting
// waits at most ConnectTimeoutMs; the first reply byte at most ReadTimeoutMs,
// every later one at most InterByteTimeoutMs, and the whole reply at most
// ReplyDeadlineMs on the process clock. A quiet agent ends the reply
// normally with what has arrived; a reply still coming at the deadline, or
// not yet looked at by then, fails.
#include <cstdint>
#include <string>

namespace varnel {

class TVanTcpAgentTransport {
 public:
  // The reply length read when the caller gives none.
  static constexpr int kDefaultReplyLength = 1305;

  TVanTcpAgentTransport(std::string host, uint16_t port, int32_t connectTimeoutMs, int32_t readTimeoutMs);

  // Connects and disconnects. On failure "TCP connect failed (%s:%d): %s".
  bool Probe(std::string& message);
  // Sends the request and reads up to expectedReplyLength bytes (1305 when
  // below 1). True for a reply of 6 bytes or more. RequestSent tells
  // afterwards whether the whole request went out, AgentErrorCode whether
  // the agent answered with its own error code. Reply keeps whatever
  // arrived, also on failure.
  bool Exchange(const std::string& request, int expectedReplyLength, std::string& reply, std::string& message);

  std::string Host;
  uint16_t Port = 0;
  int32_t ConnectTimeoutMs = 0;
  int32_t ReadTimeoutMs = 0;
  int32_t InterByteTimeoutMs = 1000;
  int32_t ReplyDeadlineMs = 60000;
  bool RequestSent = false;
  // Exactly 4 bytes, then the agent's pause: its whole error frame. Four
  // bytes cut off by a close, by the deadline, or that are a reply's own
  // length field are not: those leave the outcome open.
  bool AgentErrorCode = false;

 private:
  std::string Where() const;
  // A connected socket, or -1 with the socket layer's text.
  int Connect(std::string& error) const;
};

}  // namespace varnel
