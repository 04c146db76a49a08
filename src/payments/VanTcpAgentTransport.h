#pragma once
// One request and reply with a local terminal agent over TCP. Connecting
// waits at most ConnectTimeoutMs; the first reply byte at most ReadTimeoutMs,
// every later one at most InterByteTimeoutMs. A quiet agent ends the reply
// normally with what has arrived.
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
  // below 1). True for a reply of 6 bytes or more; exactly 4 bytes are the
  // agent's error code. RequestSent tells afterwards whether the whole
  // request went out. Reply keeps whatever arrived, also on failure.
  bool Exchange(const std::string& request, int expectedReplyLength, std::string& reply, std::string& message);

  std::string Host;
  uint16_t Port = 0;
  int32_t ConnectTimeoutMs = 0;
  int32_t ReadTimeoutMs = 0;
  int32_t InterByteTimeoutMs = 1000;
  bool RequestSent = false;

 private:
  std::string Where() const;
  // A connected socket, or -1 with the socket layer's text.
  int Connect(std::string& error) const;
};

}  // namespace varnel
