/*
 * Answers a client's HTTP requests from in-memory records that a test sets up and reads back. Each
 * request is recorded, offered to the injected faults and, unless a fault answers it, dispatched
 * by method and path to a handler that replies in JSON. Test calls and handlers share the stores,
 * flows, faults and counters under one mutex. That mutex is not recursive, so a helper that works
 * on locked data leaves the locking to its caller, and waits take place with the mutex released.
 * Tests get copies of the records, so what they hold does not change under them.
 */
#include "support/BackOfficeDouble.h"

#include "support/LoopbackSockets.h"

#include "support/HttpLib.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel::test {

// Returns the first match. An absent header and one with an empty value both give an empty string;
// HasHeader tells them apart.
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

TBackOfficeDouble::TBackOfficeDouble()
    : server_([this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); }) {}

// Requests waiting in HoldUntilReleased or at a gate watch server_.Stopping(), so stopping also
// ends those waits.
TBackOfficeDouble::~TBackOfficeDouble() { Stop(); }

void TBackOfficeDouble::Stop() { server_.Stop(); }

int TBackOfficeDouble::UnusedPort() { return RefusingLoopbackPort(); }

// Creates the store or updates it in place: sales, coupons and sign-in data already kept under
// this id survive, and only the token changes.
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
  // The key is the upper-case method, a space and the path, so "post" with "/posSales" is kept as
  // "POST /posSales". Setting the same key again replaces the whole fault, including its remaining
  // Times.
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

// Takes no lock itself because Requests() does; locking here as well would deadlock. Method and
// path must match exactly, with the path in its decoded form.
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

// The caller must hold lock_ and keep it for as long as it uses the pointer, which points into
// stores_.
TStoreState* TBackOfficeDouble::StoreByToken(const std::string& authorization) {
  // A store made by SetStoreLogin alone has an empty token. Without this check a request lacking
  // the Authorization header would match it.
  if (authorization.empty()) return nullptr;
  for (auto& [id, s] : stores_)
    if (s.Token == authorization) return &s;  // exact: no scheme word, no trimming
  return nullptr;
}

int TBackOfficeDouble::Held() const {
  std::lock_guard<std::mutex> g(lock_);
  return held_;
}

void TBackOfficeDouble::ReleaseHeld() {
  std::lock_guard<std::mutex> g(lock_);
  ++releases_;
}

// Waits for a change of the release counter rather than for a flag, so one release frees the
// requests already waiting and none that come later. A request that reads 0 leaves once
// ReleaseHeld makes it 1; the next one reads 1 and waits for 2.
void TBackOfficeDouble::HoldUntilReleased() {
  int release = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    release = releases_;
    // Counted under the same lock as the reading of releases_. Once a test sees the request in
    // Held(), a following ReleaseHeld is certain to reach it.
    ++held_;
  }
  // The lock is taken only for each look at the counter. Holding it through the pause would keep
  // ReleaseHeld and the other requests out.
  while (!server_.Stopping()) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (releases_ != release) break;
    }
    server_.Pause(10);
  }
  std::lock_guard<std::mutex> g(lock_);
  --held_;
}

// Returns true when the fault has produced the answer and the route must not run. On false the
// route answers, though the fault may already have delayed it, and the two output values still
// tell Handle how to send the result.
bool TBackOfficeDouble::ApplyFault(const std::string& method, const std::string& path, httplib::Response& res,
                                   bool& dropAfterHandling, int& trickleMs) {
  dropAfterHandling = false;
  trickleMs = 0;
  TRouteFault fault;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = faults_.find(method + " " + path);
    if (it == faults_.end()) {
      // "*suffix" stands for every path that ends so (paths that carry an id).
      for (auto f = faults_.begin(); f != faults_.end(); ++f) {
        const std::string prefix = method + " *";
        if (f->first.rfind(prefix, 0) != 0) continue;
        const std::string suffix = f->first.substr(prefix.size());
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
          it = f;
          break;
        }
      }
    }
    // A fault limited to 2 counts down 2, 1, 0 and then stays in the map without effect, so the
    // third request reaches the route. A spent exact entry still hides a matching pattern. The
    // default of -1 is never counted down.
    if (it == faults_.end() || it->second.Times == 0) return false;
    // Copied because the waits below run without the lock, and a test may replace or clear the
    // faults meanwhile.
    fault = it->second;
    if (it->second.Times > 0) --it->second.Times;
  }
  dropAfterHandling = fault.DropAfterHandling;
  trickleMs = fault.TrickleMs;
  // The waits add up in this order: the hold, then the gate, then the delay.
  if (fault.Hold) HoldUntilReleased();
  if (fault.Gate) fault.Gate->Hold(20000, [this] { return server_.Stopping(); });
  server_.Pause(fault.DelayMs);
  // Body and RetryAfter therefore take effect only together with a status, a drop or BadJson; on
  // their own they leave the route's answer as it is.
  if (fault.Status == 0 && !fault.DropConnection && !fault.BadJson) return false;  // a delay only
  res.status = fault.Status > 0 ? fault.Status : 200;
  if (!fault.RetryAfter.empty()) res.set_header("Retry-After", fault.RetryAfter);
  if (fault.DropConnection) {
    TLoopbackHttpServer::DropBody(res);
    return true;
  }
  std::string body = fault.BadJson ? std::string("{\"data\": not json") : fault.Body;
  // A fault that names only a status still answers with a JSON object.
  if (body.empty()) body = R"({"message":"injected fault"})";
  res.set_content(body, "application/json");
  return true;
}

// The request is recorded before any fault applies, so one that is held, dropped or refused still
// shows in Requests(). inFlight_ covers the whole stay in here, waits included.
void TBackOfficeDouble::Handle(const httplib::Request& req, httplib::Response& res) {
  TRecordedRequest r;
  r.Method = req.method;
  r.Path = req.path;
  r.Target = req.target;
  r.Body = req.body;
  r.RawTarget = req.target;
  for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
  // Rebuilt from the parsed parameters, so values are decoded and the order may differ from the
  // one sent. Target keeps the exact text.
  for (const auto& [k, v] : req.params) r.Query += (r.Query.empty() ? "" : "&") + k + "=" + v;
  {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(r);
    ++inFlight_;
  }
  bool dropAfterHandling = false;
  int trickleMs = 0;
  if (!ApplyFault(req.method, req.path, res, dropAfterHandling, trickleMs)) {
    Route(req, res);
    // The route has already changed the store's records by now and only its answer is lost, which
    // is how a client comes to repeat an upload that was in fact stored.
    if (dropAfterHandling) TLoopbackHttpServer::DropBody(res);
  }
  // Applies to an injected body and to the route's own alike.
  if (trickleMs > 0 && !dropAfterHandling) server_.TrickleBody(res, trickleMs);
  std::lock_guard<std::mutex> g(lock_);
  --inFlight_;
}

// The first match wins, and methods are compared in upper case as sent. A path under a known
// prefix that does not split as expected falls through to the 404 at the end.
void TBackOfficeDouble::Route(const httplib::Request& req, httplib::Response& res) {
  if (req.method == "POST" && req.path == "/stores/login") return StoreLogin(req, res);
  if (req.method == "POST" && req.path == "/api/auth/social/flows") return SocialFlowStart(req, res);
  static const std::string kFlowPrefix = "/api/auth/social/flows/";
  if (StartsWith(req.path, kFlowPrefix)) {
    const std::string rest = req.path.substr(kFlowPrefix.size());
    // Splits at the last slash because flow ids contain one themselves. The decoded rest "flow
    // 1/x/poll" gives the id "flow 1/x" and the action "poll".
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos && slash > 0)
      return SocialFlowAction(req, res, rest.substr(0, slash), rest.substr(slash + 1));
  }
  if (req.method == "POST" && req.path == "/posSales") return PosSale(req, res);
  if (req.method == "GET" && req.path == "/api/pos-updates/check") return UpdateCheck(req, res);
  if (req.method == "GET" && req.path == "/api/public/ai-config") return AiConfig(req, res);
  if (req.method == "PUT" && req.path == "/api/ai/memory/mirror") return AiMirror(req, res);
  if (req.method == "POST" && (StartsWith(req.path, "/api/pos/diag-incidents") || StartsWith(req.path, "/deliverySales/") ||
                               StartsWith(req.path, "/deliveryReviews/")))
    return DiagAndDelivery(req, res);
  if (req.method == "GET" && req.path == "/api/pos/runtime-policy") return RuntimePolicyGet(req, res);
  if (req.method == "POST" && req.path == "/api/public/pos-runtime") return RuntimeEvent(req, res, false);
  if (req.method == "POST" && req.path == "/api/pos/runtime-event") return RuntimeEvent(req, res, true);
  if (req.method == "PUT" && req.path == "/stores/store-currency") return StoreCurrency(req, res);
  if (req.method == "POST" && req.path == "/coupons/definitions") return CouponDefinitionPush(req, res);
  if (req.method == "GET" && req.path == "/coupons/definitions") return CouponDefinitionPull(req, res);
  if (req.method == "POST" && req.path == "/coupons/issued") return IssuedCouponUpsert(req, res);
  // Reports whether it took the request, so the routes below are tried only when it did not.
  if (CatalogRoutes(req, res)) return;
  if (StartsWith(req.path, "/api/pos/multi-pos/")) return MultiPos(req, res);
  if (StartsWith(req.path, "/api/pos/web-orders/")) return WebOrders(req, res);
  static const std::string kIssuedPrefix = "/coupons/issued/";
  if (req.method == "POST" && StartsWith(req.path, kIssuedPrefix)) {
    const std::string rest = req.path.substr(kIssuedPrefix.size());
    const size_t slash = rest.find('/');
    // Unlike flow ids, a coupon's posUid may not contain a slash: "c1/redeem" gives "c1" and
    // "redeem", while "c1/x/redeem" ends in the 404.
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
  // With exceptions turned off, parse returns a discarded value for bad JSON. That lets a
  // malformed body end in a 400 instead of an exception; the other handlers parse the same way.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  // Each key is looked up with contains before it is indexed, since indexing a missing key of a
  // non-const object would insert it. The number check wants a JSON integer: 2 passes, while 2.0
  // and "2" get 400.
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

// Stores the text unchecked, so a test can have the pull serve odd entries. An object without a
// text posUid is filed under the current count: "#0" in an empty store, "#1" when one entry
// exists.
void TBackOfficeDouble::PutCouponDefinition(const std::string& storeId, const std::string& objectJson) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& s = stores_[storeId];
  s.StoreId = storeId;
  const auto body = nlohmann::json::parse(objectJson, nullptr, false);
  std::string posUid = "#" + std::to_string(s.CouponDefinitions.size());
  if (body.is_object() && body.contains("posUid") && body["posUid"].is_string()) posUid = body["posUid"];
  TCouponDefinitionState& d = s.CouponDefinitions[posUid];
  d.PosUid = posUid;
  d.Body = objectJson;
}

void TBackOfficeDouble::CouponDefinitionPush(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Answer(res, 401, R"({"message":"unauthorized"})");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  auto isText = [&](const char* key) { return body.contains(key) && body[key].is_string(); };
  auto isNumber = [&](const char* key) { return body.contains(key) && body[key].is_number_integer(); };
  // The storeId in the body must name the store the token belongs to, so one store cannot push
  // into another's records.
  if (body.is_discarded() || !body.is_object() || !isText("storeId") ||
      body["storeId"].get<std::string>() != store->StoreId || !isText("posUid") ||
      body["posUid"].get<std::string>().empty() || !isText("name") || !isText("discountKind") ||
      !isNumber("discountAmountMinor") || !isNumber("discountPercent") || !isNumber("validDays") ||
      !body.contains("isActive") || !body["isActive"].is_boolean())
    return Answer(res, 400, R"({"message":"invalid coupon definition"})");
  const std::string posUid = body["posUid"].get<std::string>();
  TCouponDefinitionState& d = store->CouponDefinitions[posUid];
  d.PosUid = posUid;
  // The server id is given once and kept: every push of "A1" is answered with "def-srv-A1". The
  // body is replaced each time and Pushes counts the repeats.
  if (d.ServerId.empty()) d.ServerId = "def-srv-" + posUid;
  d.Body = req.body;
  ++d.Pushes;
  Answer(res, 200, DataWithId(d.ServerId));
}

void TBackOfficeDouble::CouponDefinitionPull(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Answer(res, 401, R"({"message":"unauthorized"})");
  // A missing storeId parameter reads as empty and is refused like a wrong one.
  if (req.get_param_value("storeId") != store->StoreId)
    return Answer(res, 403, R"({"message":"store mismatch"})");
  const bool activeOnly = req.get_param_value("activeOnly") == "1";
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [posUid, d] : store->CouponDefinitions) {
    // Text that does not parse is left out of the list, while a valid value that is not an object
    // is served unchanged.
    nlohmann::json item = nlohmann::json::parse(d.Body, nullptr, false);
    if (item.is_discarded()) continue;
    if (item.is_object()) {
      // An "id" already in the stored body takes precedence. Entries that were put by a test and
      // never pushed have no server id and are served without one.
      if (!d.ServerId.empty() && !item.contains("id")) item["id"] = d.ServerId;
      // Only an explicit false hides an entry; one without the flag still counts as active.
      if (activeOnly && item.contains("isActive") && item["isActive"] == false) continue;
    }
    list.push_back(item);
  }
  nlohmann::json answer;
  answer["data"] = list;
  Answer(res, 200, answer.dump());
}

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
  // An upsert leaves Status and RedeemedOrderId alone, so uploading a redeemed coupon again does
  // not turn it back to issued.
  TCouponState& c = store->Coupons[posUid];
  c.PosUid = posUid;
  if (c.ServerId.empty()) c.ServerId = "srv-" + posUid;
  c.LastUpsertBody = req.body;
  ++c.Upserts;
  Answer(res, 200, DataWithId(c.ServerId));
}

// The coupon must have been uploaded first, otherwise the answer is 404. The current status is not
// consulted: redeeming twice succeeds twice, sets RedeemCalls to 2 and keeps the later order id.
// Tests can thus count repeated calls.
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
    // A missing or non-text order id is stored as empty and the call still succeeds.
    c.RedeemedOrderId = text("redeemedOrderId");
  } else if (action == "void") {
    ++c.VoidCalls;
    // The order id of an earlier redemption stays on a voided coupon; only a restore clears it.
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

// Does not touch the token. The sign-in answers with whatever AddStore gave for the same id, so a
// test that needs a usable token calls both, in either order.
void TBackOfficeDouble::SetStoreLogin(const std::string& storeId, const std::string& loginId,
                                      const std::string& password, const std::string& storeName) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& s = stores_[storeId];
  s.StoreId = storeId;
  s.LoginId = loginId;
  s.Password = password;
  s.StoreName = storeName;
}

// Each flow copies the script when it starts, so a new script leaves flows already running
// unchanged.
void TBackOfficeDouble::ScriptSocialFlows(const TSocialFlowScript& script) {
  std::lock_guard<std::mutex> g(lock_);
  flowScript_ = script;
}

std::vector<TSocialFlowState> TBackOfficeDouble::SocialFlows() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<TSocialFlowState> out;
  for (const auto& [id, f] : flows_) out.push_back(f);
  return out;
}

void TBackOfficeDouble::ExpireSocialFlow(const std::string& flowId) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = flows_.find(flowId);
  if (it != flows_.end()) it->second.Expired = true;
}

void TBackOfficeDouble::SetPosSaleSchemaVersion(int version) {
  std::lock_guard<std::mutex> g(lock_);
  posSaleSchemaVersion_ = version;
}

void TBackOfficeDouble::SetRuntimePolicyBody(const std::string& body) {
  std::lock_guard<std::mutex> g(lock_);
  runtimePolicyBody_ = body;
}

int TBackOfficeDouble::InFlight() const {
  std::lock_guard<std::mutex> g(lock_);
  return inFlight_;
}

namespace {

// A missing key and a value that is not text both give an empty string, so callers that require a
// field only test for empty.
std::string JsonText(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void TBackOfficeDouble::StoreLogin(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return Answer(res, 400, R"({"message":"invalid request"})");
  const std::string storeId = JsonText(body, "storeId");
  auto it = stores_.find(storeId);
  // A store that has only been added has an empty password and can never sign in, even with empty
  // credentials. An unknown store and a wrong login id or password get the same 401.
  if (it == stores_.end() || it->second.Password.empty() || JsonText(body, "storeLoginId") != it->second.LoginId ||
      JsonText(body, "storeLoginPw") != it->second.Password)
    return Answer(res, 401, R"({"message":"매장 ID 또는 비밀번호가 올바르지 않습니다."})");
  nlohmann::ordered_json answer;
  answer["token"] = it->second.Token;
  answer["store"]["storeId"] = it->second.StoreId;
  answer["store"]["storeName"] = it->second.StoreName;
  Answer(res, 200, answer.dump());
}

void TBackOfficeDouble::SocialFlowStart(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || JsonText(body, "provider").empty())
    return Answer(res, 400, R"({"err":"provider_required"})");
  TSocialFlowState f;
  // Counted up before use, so ids start at 1 and no two flows of one double share an id.
  ++nextFlow_;
  // Characters a path must carry encoded, so a client that pastes ids shows.
  f.FlowId = "flow " + std::to_string(nextFlow_) + "/x";
  f.FlowSecret = "secret-" + std::to_string(nextFlow_) + "-Zq9";
  f.Provider = JsonText(body, "provider");
  f.Client = JsonText(body, "client");
  f.Script = flowScript_;
  flows_[f.FlowId] = f;
  nlohmann::ordered_json answer;
  answer["data"]["flowId"] = f.FlowId;
  answer["data"]["flowSecret"] = f.FlowSecret;
  answer["data"]["startUrl"] = flowScript_.StartUrl.empty()
                                   ? "https://auth.example/start?flow=" + std::to_string(nextFlow_)
                                   : flowScript_.StartUrl;
  answer["data"]["confirmCode"] = "K7P2QX";
  Answer(res, 200, answer.dump());
}

// The flow must exist and its secret must match before the method and action are looked at.
// Cancelling is accepted at any time, also for an expired flow.
void TBackOfficeDouble::SocialFlowAction(const httplib::Request& req, httplib::Response& res,
                                         const std::string& flowId, const std::string& action) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = flows_.find(flowId);
  if (it == flows_.end()) return Answer(res, 404, R"({"err":"flow_not_found"})");
  TSocialFlowState& f = it->second;
  if (req.get_header_value("X-Social-Flow-Secret") != f.FlowSecret)
    return Answer(res, 403, R"({"err":"flow_secret_invalid"})");
  nlohmann::ordered_json answer;
  if (req.method == "POST" && action == "cancel") {
    ++f.Cancels;
    f.Cancelled = true;
    answer["data"]["status"] = "cancelled";
    return Answer(res, 200, answer.dump());
  }
  if (req.method != "GET" || action != "poll") return Answer(res, 404, R"({"err":"not_found"})");
  // With ExpireAfterPolls at 2, two polls are answered and the third gets 410; with 0 the first
  // one does. Expiry is permanent, comes before a cancelled status, and refused polls do not raise
  // Polls.
  if (f.Expired || (f.Script.ExpireAfterPolls >= 0 && f.Polls >= f.Script.ExpireAfterPolls)) {
    f.Expired = true;
    return Answer(res, 410, R"({"err":"flow_expired"})");
  }
  ++f.Polls;
  std::string status = "pending";
  if (f.Cancelled) {
    status = "cancelled";
  } else if (!f.Script.Statuses.empty()) {
    // Polls has just been raised, so the first poll takes entry 0. With two entries, polls 1, 2
    // and 3 take 0, 1 and 1. The check for an empty list above matters because size() - 1 would
    // wrap around.
    const size_t i = std::min(static_cast<size_t>(f.Polls - 1), f.Script.Statuses.size() - 1);
    status = f.Script.Statuses[i];
  }
  if (status == "drop") {
    res.status = 200;
    TLoopbackHttpServer::DropBody(res);
    return;
  }
  // "http:503:busy" answers 503 with "busy" as its error, and "http:503" answers 503 with
  // "server_error". The status part must start with digits, as std::stoi throws otherwise.
  if (StartsWith(status, "http:")) {
    const std::string rest = status.substr(5);
    const size_t colon = rest.find(':');
    nlohmann::ordered_json error;
    error["err"] = colon == std::string::npos ? std::string("server_error") : rest.substr(colon + 1);
    return Answer(res, std::stoi(rest.substr(0, colon)), error.dump());
  }
  answer["data"]["status"] = status;
  if (status == "failed") answer["data"]["error"] = f.Script.Error;
  if (status == "completed") {
    // The scripted store has to exist for the flow to hand out a token; for an unknown id the flow
    // still completes, with an empty token and store name.
    auto store = stores_.find(f.Script.StoreId);
    answer["data"]["token"] = store == stores_.end() ? std::string() : store->second.Token;
    answer["data"]["store"]["storeId"] = f.Script.StoreId;
    answer["data"]["store"]["storeName"] = store == stores_.end() ? std::string() : store->second.StoreName;
    answer["data"]["social"]["provider"] = f.Script.Provider;
    answer["data"]["social"]["displayName"] = f.Script.DisplayName;
    answer["data"]["social"]["avatarUrl"] = f.Script.AvatarUrl;
  }
  Answer(res, 200, answer.dump());
}

void TBackOfficeDouble::PosSale(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Answer(res, 401, R"({"message":"unauthorized"})");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  // A sale is accepted only for the token's own store, with schemaVersion 2, a cart code, an
  // integer revision and an object as snapshot.
  if (body.is_discarded() || !body.is_object() || JsonText(body, "storeId") != store->StoreId ||
      JsonText(body, "cartCode").empty() || !body.contains("schemaVersion") || body["schemaVersion"] != 2 ||
      !body.contains("localRevision") || !body["localRevision"].is_number_integer() ||
      !body.contains("snapshot") || !body["snapshot"].is_object())
    return Answer(res, 400, R"({"errorMessage":"invalid pos sale"})");
  const std::string cartCode = JsonText(body, "cartCode");
  const int64_t revision = body["localRevision"].get<int64_t>();
  TPosSaleState& sale = store->Sales[cartCode];
  sale.CartCode = cartCode;
  // The entry was already inserted above, so the store's first sale counts as 1 and becomes
  // "sale-1". Later uploads of the cart keep that id.
  if (sale.ServerId.empty()) sale.ServerId = "sale-" + std::to_string(store->Sales.size());
  ++sale.Stores;
  // An upload that arrives late does not overwrite newer data: with revision 3 stored, revision 2
  // raises Stores and is answered 201, but the body stays. An equal revision replaces it.
  if (revision >= sale.LocalRevision) {
    sale.LocalRevision = revision;
    sale.Body = req.body;
  }
  nlohmann::ordered_json answer;
  answer["data"]["id"] = sale.ServerId;
  // Taken from the test's setting and not from the request, so a client can be shown a different
  // schema version than it sent.
  answer["data"]["syncSchemaVersion"] = posSaleSchemaVersion_;
  Answer(res, 201, answer.dump());
}

void TBackOfficeDouble::RuntimePolicyGet(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  if (!StoreByToken(req.get_header_value("Authorization"))) return Answer(res, 401, R"({"message":"unauthorized"})");
  // A body set by the test is sent unparsed, so it may hold anything; without one the policy has
  // no intervals.
  if (!runtimePolicyBody_.empty()) return Answer(res, 200, runtimePolicyBody_);
  Answer(res, 200, R"({"data":{"intervals_sec":{}}})");
}

// Serves two routes that differ only in whether a store's token is required. The event is checked
// for its two required fields but not kept, so tests find it through Requests().
void TBackOfficeDouble::RuntimeEvent(const httplib::Request& req, httplib::Response& res, bool authenticated) {
  std::lock_guard<std::mutex> g(lock_);
  if (authenticated && !StoreByToken(req.get_header_value("Authorization")))
    return Answer(res, 401, R"({"message":"unauthorized"})");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || JsonText(body, "installId").empty() ||
      JsonText(body, "event").empty())
    return Answer(res, 400, R"({"message":"invalid runtime event"})");
  Answer(res, 200, R"({"ok":true})");
}

}  // namespace varnel::test
