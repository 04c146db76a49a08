#pragma once
// The kind of a libcurl transfer that failed, for the sentence the staff
// reads (TransportFailureText). Every client of ours names it through this.
#include <curl/curl.h>

#include "core/CurlIdleWatch.h"
#include "core/TransportError.h"

namespace varnel {

// watch: the transfer's TCurlIdleWatch, asked before its handle is cleaned
// up: whether it ended the transfer, and whether the peer took the
// connection (a time-out after that is a peer that did not answer).
inline TTransportFailure CurlTransportFailure(CURLcode rc, const TCurlIdleWatch& watch) {
  if (watch.TimedOut()) return TTransportFailure::NoAnswer;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return TTransportFailure::UnknownAddress;
    case CURLE_COULDNT_CONNECT: return TTransportFailure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return watch.Connected() ? TTransportFailure::NoAnswer : TTransportFailure::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return TTransportFailure::Insecure;
    default: return TTransportFailure::Other;
  }
}

}  // namespace varnel
