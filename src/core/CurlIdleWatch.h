#pragma once
// A libcurl transfer's read/write time-out: the transfer ends when no byte
// has moved for IoTimeoutMs once it is connected (connecting has its own
// time-out). Every client of ours that sets a read time-out uses this one.
// It also tells whether the peer took the connection, for the kind of a
// transfer that failed (CurlTransportFailure).
#include <curl/curl.h>

#include <atomic>
#include <cstdint>

namespace varnel {

class TCurlIdleWatch {
 public:
  // Installs itself as the progress callback of the handle (and, for TLS, on
  // the handshake); 0 or less never ends the transfer. The watch must
  // outlive the transfer.
  void Install(CURL* handle, int ioTimeoutMs);
  // A flag another thread sets to end the transfer at the next progress call.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
  // The transfer ended because nothing moved for the time-out.
  bool TimedOut() const { return timedOut_; }
  // The peer took the connection: libcurl counts it connected, or its TLS
  // handshake began (libcurl counts the handshake as part of connecting, so
  // a peer that takes the connection and never answers the handshake is
  // never "connected" to it; through a proxy the handshake begins only once
  // the tunnel stands). Asked before the handle is cleaned up.
  bool Connected() const;

 private:
  static int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);
  static CURLcode OnTlsContext(CURL*, void* sslContext, void* user);

  CURL* handle_ = nullptr;
  int ioTimeoutMs_ = 0;
  uint64_t lastActivity_ = 0;
  curl_off_t lastDown_ = -1;
  curl_off_t lastUp_ = -1;
  bool timedOut_ = false;
  bool handshakeBegan_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace varnel
