#pragma once
// One loopback HTTP host of a processor double (cpp-httplib on 127.0.0.1).
// It records every request with the route the double's handler named, and
// applies the fault set for that route after the route has done its work:
// the processor acted, then its answer is lost, late or replaced.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/BackOfficeDouble.h"
#include "support/LoopbackHttpServer.h"

namespace varnel::test {

struct THostRequest : TRecordedRequest {
  std::string Route;   // "METHOD /pattern", as the handler named it
  std::string Target;  // the request target as sent, still percent-encoded
};

class THttpDoubleHost {
 public:
  // Does the route's work, fills the answer and returns the route's name.
  using THandler = std::function<std::string(const httplib::Request&, httplib::Response&)>;

  explicit THttpDoubleHost(THandler handler);
  THttpDoubleHost(const THttpDoubleHost&) = delete;
  THttpDoubleHost& operator=(const THttpDoubleHost&) = delete;

  std::string BaseUrl() const { return server_.BaseUrl(); }
  void Stop() { server_.Stop(); }

  // Status, delay, dropped connection or bad JSON for the next Times
  // requests of the route (-1: all).
  void SetFault(const std::string& route, const TRouteFault& fault);
  std::vector<THostRequest> Requests() const;
  std::vector<THostRequest> RequestsTo(const std::string& route) const;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  void ApplyFault(const std::string& route, httplib::Response& res);

  THandler handler_;
  mutable std::mutex lock_;
  std::map<std::string, TRouteFault> faults_;
  std::vector<THostRequest> requests_;
  TLoopbackHttpServer server_;  // last: it serves once the rest exists
};

}  // namespace varnel::test
