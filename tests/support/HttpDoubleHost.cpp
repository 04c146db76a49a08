/*
 * Runs each request through the double's handler, logs it under the route name that the handler
 * returns, then lets a fault set for that name spoil the finished answer. Server threads and the
 * test share the log and the fault table, so lock_ guards both. The handler itself runs outside
 * the lock.
 */
#include "support/HttpDoubleHost.h"

#include "support/HttpLib.h"

namespace varnel::test {

THttpDoubleHost::THttpDoubleHost(THandler handler)
    : handler_(std::move(handler)),
      server_([this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); }) {}

void THttpDoubleHost::SetFault(const std::string& route, const TRouteFault& fault) {
  std::lock_guard<std::mutex> g(lock_);
  faults_[route] = fault;
}

std::vector<THostRequest> THttpDoubleHost::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

std::vector<THostRequest> THttpDoubleHost::RequestsTo(const std::string& route) const {
  std::vector<THostRequest> out;
  // Requests() takes lock_ and returns a copy; holding lock_ here as well would deadlock.
  for (const auto& r : Requests())
    if (r.Route == route) out.push_back(r);
  return out;
}

void THttpDoubleHost::Handle(const httplib::Request& req, httplib::Response& res) {
  THostRequest r;
  r.Method = req.method;
  r.Path = req.path;
  r.Target = req.target;
  r.Body = req.body;
  for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
  // The parameters are sorted by name, so ?b=2&a=1 is logged as a=1&b=2.
  for (const auto& [k, v] : req.params) r.Query += (r.Query.empty() ? "" : "&") + k + "=" + v;
  r.Route = handler_(req, res);
  {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(r);
  }
  ApplyFault(r.Route, res);
}

void THttpDoubleHost::ApplyFault(const std::string& route, httplib::Response& res) {
  TRouteFault fault;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = faults_.find(route);
    if (it == faults_.end() || it->second.Times == 0) return;
    fault = it->second;
    // Times 2 goes to 1, then 0, and the third request passes untouched; -1 is never counted down.
    if (it->second.Times > 0) --it->second.Times;
  }
  // The lock is released by now, so a delayed answer holds up no other request.
  server_.Pause(fault.DelayMs);
  if (fault.Status > 0) res.status = fault.Status;
  if (!fault.RetryAfter.empty()) res.set_header("Retry-After", fault.RetryAfter);
  if (fault.DropConnection) {
    TLoopbackHttpServer::DropBody(res);
    return;
  }
  if (fault.BadJson) {
    res.set_content("{\"id\": not json", "application/json");
  } else if (fault.Status > 0) {
    res.set_content(fault.Body.empty() ? std::string(R"({"message":"injected fault"})") : fault.Body,
                    "application/json");
  }
}

}  // namespace varnel::test
