#include "support/BackOfficeDouble.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel::test {

std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : Headers)
    if (SameTextAscii(k, name)) return v;
  return std::string();
}

bool TRecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : Headers)
    if (SameTextAscii(k, name)) return true;
  return false;
}

TBackOfficeDouble::TBackOfficeDouble() : server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  for (const char* pattern : {R"(/.*)"}) {
    server_->Get(pattern, handler);
    server_->Post(pattern, handler);
    server_->Put(pattern, handler);
    server_->Patch(pattern, handler);
    server_->Delete(pattern, handler);
  }
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("back-office double: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TBackOfficeDouble::~TBackOfficeDouble() { Stop(); }

void TBackOfficeDouble::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TBackOfficeDouble::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

int TBackOfficeDouble::UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);  // bound but never listening: the port refuses, and closing frees it
  return port;
}

void TBackOfficeDouble::AddStore(const std::string& storeId, const std::string& token) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& s = stores_[storeId];
  s.StoreId = storeId;
  s.Token = token;
}

std::optional<TStoreState> TBackOfficeDouble::Store(const std::string& storeId) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = stores_.find(storeId);
  if (it == stores_.end()) return std::nullopt;
  return it->second;
}

void TBackOfficeDouble::SetFault(const std::string& method, const std::string& path, const TRouteFault& fault) {
  std::lock_guard<std::mutex> g(lock_);
  faults_[UpperAscii(method) + " " + path] = fault;
}

void TBackOfficeDouble::ClearFaults() {
  std::lock_guard<std::mutex> g(lock_);
  faults_.clear();
}

std::vector<TRecordedRequest> TBackOfficeDouble::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

std::vector<TRecordedRequest> TBackOfficeDouble::RequestsTo(const std::string& method, const std::string& path) const {
  std::vector<TRecordedRequest> out;
  for (const auto& r : Requests())
    if (r.Method == method && r.Path == path) out.push_back(r);
  return out;
}

void TBackOfficeDouble::ClearRequests() {
  std::lock_guard<std::mutex> g(lock_);
  requests_.clear();
}

TStoreState* TBackOfficeDouble::StoreByToken(const std::string& authorization) {
  if (authorization.empty()) return nullptr;
  for (auto& [id, s] : stores_)
    if (s.Token == authorization) return &s;  // exact: no scheme word, no trimming
  return nullptr;
}

bool TBackOfficeDouble::ApplyFault(const std::string& method, const std::string& path, httplib::Response& res) {
  TRouteFault fault;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = faults_.find(method + " " + path);
    if (it == faults_.end() || it->second.Times == 0) return false;
    fault = it->second;
    if (it->second.Times > 0) --it->second.Times;
  }
  for (int waited = 0; waited < fault.DelayMs; waited += 10) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (stopping_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fault.Status == 0 && !fault.DropConnection && !fault.BadJson) return false;  // a delay only
  res.status = fault.Status > 0 ? fault.Status : 200;
  if (!fault.RetryAfter.empty()) res.set_header("Retry-After", fault.RetryAfter);
  if (fault.DropConnection) {
    // The provider fails at once: the status line and headers are out, the body never comes.
    res.set_content_provider(
        64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; }, nullptr);
    return true;
  }
  std::string body = fault.BadJson ? std::string("{\"data\": not json") : fault.Body;
  if (body.empty()) body = R"({"message":"injected fault"})";
  res.set_content(body, "application/json");
  return true;
}

void TBackOfficeDouble::Handle(const httplib::Request& req, httplib::Response& res) {
  TRecordedRequest r;
  r.Method = req.method;
  r.Path = req.path;
  r.Body = req.body;
  r.RawTarget = req.target;
  for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
  for (const auto& [k, v] : req.params) r.Query += (r.Query.empty() ? "" : "&") + k + "=" + v;
  {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(r);
  }
  if (ApplyFault(req.method, req.path, res)) return;
  if (req.method == "PUT" && req.path == "/stores/store-currency") return StoreCurrency(req, res);
  if (req.method == "POST" && req.path == "/coupons/issued") return IssuedCouponUpsert(req, res);
  if (StartsWith(req.path, "/api/pos/multi-pos/")) return MultiPos(req, res);
  static const std::string kIssuedPrefix = "/coupons/issued/";
  if (req.method == "POST" && StartsWith(req.path, kIssuedPrefix)) {
    const std::string rest = req.path.substr(kIssuedPrefix.size());
    const size_t slash = rest.find('/');
    if (slash != std::string::npos && slash > 0 && rest.find('/', slash + 1) == std::string::npos)
      return IssuedCouponStatus(req, res, rest.substr(0, slash), rest.substr(slash + 1));
  }
  res.status = 404;
  res.set_content(R"({"message":"not found"})", "application/json");
}

void TBackOfficeDouble::StoreCurrency(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) {
    res.status = 401;
    res.set_content(R"({"message":"unauthorized"})", "application/json");
    return;
  }
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("currencyCode") || !body["currencyCode"].is_string() ||
      !body.contains("currencyMinorUnit") || !body["currencyMinorUnit"].is_number_integer() ||
      !body.contains("currencyDisplayDecimals") || !body["currencyDisplayDecimals"].is_number_integer()) {
    res.status = 400;
    res.set_content(R"({"message":"invalid store currency"})", "application/json");
    return;
  }
  store->CurrencyCode = body["currencyCode"].get<std::string>();
  store->CurrencyMinorUnit = body["currencyMinorUnit"].get<int>();
  store->CurrencyDisplayDecimals = body["currencyDisplayDecimals"].get<int>();
  ++store->CurrencyUpdates;
  nlohmann::ordered_json answer;
  answer["data"]["storeId"] = store->StoreId;
  answer["data"]["currencyCode"] = store->CurrencyCode;
  res.status = 200;
  res.set_content(answer.dump(), "application/json");
}

namespace {

void Answer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

std::string DataWithId(const std::string& id) {
  nlohmann::ordered_json answer;
  answer["data"]["id"] = id;
  return answer.dump();
}

}  // namespace

void TBackOfficeDouble::IssuedCouponUpsert(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Answer(res, 401, R"({"message":"unauthorized"})");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("storeId") || !body["storeId"].is_string() ||
      body["storeId"].get<std::string>() != store->StoreId || !body.contains("posUid") ||
      !body["posUid"].is_string() || body["posUid"].get<std::string>().empty() || !body.contains("couponCode") ||
      !body["couponCode"].is_string())
    return Answer(res, 400, R"({"message":"invalid issued coupon"})");
  const std::string posUid = body["posUid"].get<std::string>();
  TCouponState& c = store->Coupons[posUid];
  c.PosUid = posUid;
  if (c.ServerId.empty()) c.ServerId = "srv-" + posUid;
  c.LastUpsertBody = req.body;
  ++c.Upserts;
  Answer(res, 200, DataWithId(c.ServerId));
}

void TBackOfficeDouble::IssuedCouponStatus(const httplib::Request& req, httplib::Response& res,
                                           const std::string& posUid, const std::string& action) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Answer(res, 401, R"({"message":"unauthorized"})");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("storeId") || !body["storeId"].is_string() ||
      body["storeId"].get<std::string>() != store->StoreId)
    return Answer(res, 400, R"({"message":"invalid coupon status"})");
  auto it = store->Coupons.find(posUid);
  if (it == store->Coupons.end()) return Answer(res, 404, R"({"message":"coupon not found"})");
  TCouponState& c = it->second;
  auto text = [&](const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
  };
  if (action == "redeem") {
    ++c.RedeemCalls;
    c.Status = "redeemed";
    c.RedeemedOrderId = text("redeemedOrderId");
  } else if (action == "void") {
    ++c.VoidCalls;
    c.Status = "voided";
  } else if (action == "restore") {
    ++c.RestoreCalls;
    c.Status = "issued";
    c.RedeemedOrderId.clear();
  } else {
    return Answer(res, 404, R"({"message":"not found"})");
  }
  Answer(res, 200, DataWithId(c.ServerId));
}

}  // namespace varnel::test
