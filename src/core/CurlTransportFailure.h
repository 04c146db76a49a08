#pragma once
// The kind of a libcurl transfer that failed, for the sentence the staff
// reads (TransportFailureText). Every client of ours names it through this.
#include <curl/curl.h>

#include "core/TransportError.h"

namespace varnel {

// idleTimedOut: the transfer's TCurlIdleWatch ended it; connected: a
// connection was made before it failed (CURLINFO_CONNECT_TIME_T not 0).
inline TTransportFailure CurlTransportFailure(CURLcode rc, bool idleTimedOut, bool connected) {
  if (idleTimedOut) return TTransportFailure::NoAnswer;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return TTransportFailure::UnknownAddress;
    case CURLE_COULDNT_CONNECT: return TTransportFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return connected ? TTransportFailure::NoAnswer : TTransportFailure::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return TTransportFailure::Insecure;
    default: return TTransportFailure::Other;
  }
}

}  // namespace varnel
