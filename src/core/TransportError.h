#pragma once
// A request that failed on its way to a peer, with the kind of failure. Its
// message holds the transport's own words: they belong in the log, and the
// staff reads the program's sentence for the kind (UserErrorText).
#include <stdexcept>
#include <string>

namespace varnel {

// How a request failed on its way, as its transport tells it.
enum class TTransportFailure {
  NoAnswer,        // connected, but no answer came in time
  Unreachable,     // refused, or no connection in time
  UnknownAddress,  // the peer's name did not resolve
  Insecure,        // no trusted secure connection
  Other,
};

class ETransportError : public std::runtime_error {
 public:
  ETransportError(const std::string& message, TTransportFailure failure)
      : std::runtime_error(message), failure_(failure) {}
  TTransportFailure Failure() const { return failure_; }

 private:
  TTransportFailure failure_;
};

}  // namespace varnel
