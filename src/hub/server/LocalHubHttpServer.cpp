#include "hub/server/LocalHubHttpServer.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/Database.h"
#include "core/UiDispatcher.h"
#include "core/ValueLimits.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubPresenceService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubHttpTransport.h"
#include "hub/server/HubJson.h"
#include "hub/server/HubStoreBatch.h"
#include "hub/server/HubUiTurns.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "sales/flow/SalesFlowService.h"
#include "printing/interim/InterimBillService.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;
using TSteady = std::chrono::steady_clock;

constexpr const char* kHealthPath = "/hub/v1/health";
constexpr const char* kMenuCatalogPath = "/hub/v1/menu-catalog";
constexpr const char* kTablesPrefix = "/hub/v1/tables/";
constexpr const char* kTableOrdersPrefix = "/hub/v1/table-orders/";
constexpr const char* kStoppingBody = R"({"ok":false,"err":"hub_stopping"})";

// One approved sub device; the token is kept only as its digest.
struct THubSnapDevice {
  std::string TokenDigest;
  std::string TerminalId;
  std::string DeviceName;
};

// The thread that owns the accept loop. The reader threads it starts serve
// the connections; it ends once they have.
class TLocalHubListenThread {
 public:
  TLocalHubListenThread(THubHttpTransport* server, int port) : server_(server), port_(port) {}
  ~TLocalHubListenThread() {
    if (thread_.joinable()) thread_.join();
  }
  void Start() { thread_ = std::thread([this] { Execute(); }); }
  void Terminate() { terminated_ = true; }
  bool Finished() const { return finished_; }
  std::string LastError() const {
    std::lock_guard<std::mutex> g(errorLock_);
    return lastError_;
  }

 private:
  void Execute();
  void SetError(const std::string& text) {
    std::lock_guard<std::mutex> g(errorLock_);
    lastError_ = text;
  }

  THubHttpTransport* server_;
  int port_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  mutable std::mutex errorLock_;
  std::string lastError_;
};

struct TServerState {
  std::mutex lock;  // the server lock: short steps only, never across a request
  std::unique_ptr<THubHttpTransport> server;
  std::unique_ptr<TLocalHubListenThread> thread;
  bool listenerActive = false;
  int activePort = 0;
  std::atomic<bool> stopping{false};
  // The main's stop began (BeginStop): no new write is taken; set and read
  // on the UI thread for the write's turns, read on the readers to answer at once.
  std::atomic<bool> closing{false};
  bool stopInProgress = false;
  bool stopBudget = false;
  bool acceptStopped = false;
  TSteady::time_point stopDeadline{};
  // The auth snapshot.
  std::vector<THubSnapDevice> devices;
  std::string storeId;
  std::string storeName;
  std::string terminalId;
  int hubPort = 0;
};

// Lives for the process: a stop that timed out may leave reader threads that
// still reach it.
TServerState& State() {
  static TServerState* state = new TServerState;
  return *state;
}

// UI-thread routes run one at a time, also when no dispatcher moves them to
// the UI thread; recursive for a nested pump on the UI thread.
std::recursive_mutex g_uiRouteLock;

int ValidPort(int port) { return port < 1 || port > 65535 ? TLocalHubHttpServer::kDefaultPort : port; }

void TLocalHubListenThread::Execute() {
  try {
    if (terminated_) {
      finished_ = true;
      return;
    }
    if (!server_->BindAll(port_))
      throw std::runtime_error(FormatSafe("Could not bind 0.0.0.0:%d (address already in use?)", {port_}));
    LogLine(FormatSafe("LocalHubHttpServer: listening on port %d", {port_}));
    if (!terminated_ && !server_->listen_after_bind() && !State().stopping)
      SetError(FormatSafe("Hub accept loop failed on port %d", {port_}));
    LogLine("LocalHubHttpServer: accept loop ended");
  } catch (const std::exception& e) {
    SetError(e.what());
    LogLine(std::string("LocalHubHttpServer: listen failed: ") + e.what());
  }
  {
    std::lock_guard<std::mutex> g(State().lock);
    State().listenerActive = false;
  }
  finished_ = true;
}

void SendJson(httplib::Response& res, int status, const ojson& answer) {
  res.status = status;
  res.set_content(HubJsonDump(answer), "application/json; charset=utf-8");
}

ojson Failure(const std::string& err) { return ojson{{"ok", false}, {"err", err}}; }

// The answer a UI-thread route makes; its text is made on the reader thread
// after the route, so a large order is never dumped on the UI thread.
struct THubReply {
  int Status = 500;
  ojson Json;
  bool Made = false;         // Text holds an answer made whole (an edit lock's)
  std::string Text;
  std::string ContentType;
};

void SendJson(THubReply& out, int status, ojson answer) {
  out.Status = status;
  out.Json = std::move(answer);
  out.Made = false;
}

void SendReply(httplib::Response& res, const THubReply& out) {
  if (out.Made) {
    res.status = out.Status;
    res.set_content(out.Text, out.ContentType);
    return;
  }
  SendJson(res, out.Status, out.Json);
}

// A UI-thread route while the hub stops.
void AnswerStopping(THubReply& out) {
  out.Status = 503;
  out.Made = true;
  out.Text = kStoppingBody;
  out.ContentType = "application/json";
}

std::string Header(const httplib::Request& req, const char* name) { return TrimText(req.get_header_value(name)); }

// A body that is not JSON, or nests deeper than any request does.
class EHubBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed body: an object, or an empty one for an empty body, an array or
// a scalar. Raises EHubBodyError for text that is not JSON.
nlohmann::json ParseBody(const std::string& text) {
  if (TrimText(text).empty()) return nlohmann::json::object();
  // Nesting is bounded before anything is built (the size was bounded as the
  // body came in).
  try {
    nlohmann::json value = ParseJsonInput(text);
    return value.is_object() ? value : nlohmann::json::object();
  } catch (const EJsonInput& e) {
    throw EHubBodyError(e.what());
  }
}

// Runs a route and answers its failure: a body that is not JSON is the
// caller's fault (400 "invalid_json"), anything else the hub's (500
// "internal_error"). What went wrong, the database's text among it, goes to
// the log only.
template <class TSink, class F>
void ServeGuarded(const char* where, TSink& res, F route) {
  try {
    route();
  } catch (const EHubBodyError& e) {
    // The parser's words quote the body.
    // A device can send these as fast as it likes: once a window, with a count.
    LogRepeatedLine(std::string("LocalHubHttpServer: ") + where + " invalid_json",
                    std::string("LocalHubHttpServer: ") + where + ": " + LogValue(e.what()));
    SendJson(res, 400, Failure("invalid_json"));
  } catch (const std::exception& e) {
    LogLine(std::string("LocalHubHttpServer: ") + where + ": " + LogValue(e.what(), 1000));
    SendJson(res, 500, Failure("internal_error"));
  }
}

// Ids and names of a lock request are checked as every route checks them,
// before anything is recorded: an id that is no record id, or a name no
// card shows, is refused 400 "invalid_request" and logged bounded.
template <class TSink>
bool RefuseLockValues(const nlohmann::json& body, const std::string& tableId, const std::string& tableOrderId,
                      const std::string& terminalId, const std::string& terminalName, TSink& res) {
  const char* member = HubJsonTextOutOfRange(body, {{"terminalId", THubText::Id},
                                                    {"terminalName", THubText::Name},
                                                    {"tableId", THubText::Id},
                                                    {"tableOrderId", THubText::Id}});
  if (!member && TLocalHubEditLockService::LockValuesFit(tableId, tableOrderId, terminalId, terminalName))
    return false;
  LogRepeatedLine("LocalHubHttpServer: edit-lock refused",
                  "LocalHubHttpServer: edit-lock refused, out of range: " +
                      (member ? std::string(member)
                              : "table=" + LogValue(tableId, 80) + " order=" + LogValue(tableOrderId, 80) +
                                    " terminal=" + LogValue(terminalId, 80) + " name=" + LogValue(terminalName, 80)));
  SendJson(res, 400, Failure("invalid_request"));
  return true;
}

struct TCaller {
  bool Authorized = false;
  std::string TerminalId;  // the device's
  std::string DeviceName;
  std::string Device;      // the device's token digest: whose turn on the UI thread
};

// The routes that write a table order.
enum class THubWriteRoute { None, Create, Update, Append };

// What the reader thread made of a request's body before the UI thread
// takes it up: the JSON, and for a write its lines read and judged.
struct THubRequestBody {
  nlohmann::json Json = nlohmann::json::object();
  std::optional<TLocalHubWriteBody> Write;
  // A write the first UI turn prepared; its save is the second's.
  std::unique_ptr<TLocalHubPendingWrite> Pending;
  bool CreateOrUpdate = false;
  // The device whose turns on the UI thread the request takes.
  std::string Device;
};

class TLocalHubRequestHandler {
 public:
  // body: what was read of the request's body (empty when it had none).
  static void HandleRequest(const httplib::Request& req, const std::string& body, httplib::Response& res);

  static std::string NormalizePath(const httplib::Request& req);
  // "/hub/v1/tables/{id}/edit-lock" or "/hub/v1/table-orders/{id}/edit-lock";
  // the id percent-decoded, perhaps empty.
  static bool TryParseEditLockPath(const std::string& path, bool& tablesForm, std::string& id);
  static std::string RequestToken(const httplib::Request& req);
  static TCaller TryAuthorize(const httplib::Request& req);
  static TCaller AuthorizeToken(const std::string& token);

 private:
  static void HandleHealth(const httplib::Request& req, httplib::Response& res);
  // Reader thread: the catalog from the hub's own read connection, no UI turn.
  static void HandleMenuCatalog(const httplib::Request& req, const TCaller& caller, THubReply& out);
  static void HandleEditLockFast(const httplib::Request& req, const std::string& bodyText, httplib::Response& res,
                                 bool tablesForm,
                                 const std::string& pathId);
  static THubWriteRoute WriteRouteOf(const std::string& method, const std::string& path, std::string& id);
  // A cancel or a bill to print: refused, as writes are, once the main's stop began.
  static bool RefusedOnceStopBegan(const httplib::Request& req);
  // Reader thread: parses the body (EHubBodyError when it is not JSON) and
  // reads a write's lines, with the writing device's own terminal id.
  static void PrepareBody(const httplib::Request& req, const std::string& bodyText, THubRequestBody& in);
  static void ServeOnUiThread(const httplib::Request& req, THubRequestBody& in, THubReply& out,
                              uint64_t arrivalTick);
  static void Route(const httplib::Request& req, THubRequestBody& in, THubReply& out, uint64_t arrivalTick);
  static void EditLock(const std::string& method, const std::string& tableId, const std::string& tableOrderId,
                       const std::string& terminalId, const std::string& terminalName, httplib::Response& res);
  static void EditLockInto(const std::string& method, const std::string& tableId, const std::string& tableOrderId,
                           const std::string& terminalId, const std::string& terminalName, THubReply& out) {
    httplib::Response res;
    EditLock(method, tableId, tableOrderId, terminalId, terminalName, res);
    out.Status = res.status;
    out.Made = true;
    out.Text = res.body;
    out.ContentType = res.get_header_value("Content-Type");
  }
  // A write's store: its checks in a UI turn, its write on this thread, and
  // on success the tables notice and the kitchen job posted to the UI thread.
  static void StoreOffUiThread(THubRequestBody& in, THubReply& out);
  static bool BeginStoreOnUiThread(THubRequestBody& in, THubReply& out, TDbReadSource& source);
  // One turn of the device's on the UI thread (THubUiTurns); false, with
  // the answer made, when it waited its bound or the hub stops first.
  static bool TakeUiTurn(const std::string& device, THubReply& out, const std::function<void()>& fn);
  // A turn owed to an order already stored: waits without a bound.
  static void TakeOwedUiTurn(const std::string& device, const std::function<void()>& fn);
  static void AfterWrite(const TLocalHubWriteResult& result, const nlohmann::json& body, bool createOrUpdate);
  // AfterWrite posted to the UI thread, with what it reads copied.
  static void PostAfterWrite(const TLocalHubWriteResult& result, const nlohmann::json& body, bool createOrUpdate);
};

std::string TLocalHubRequestHandler::NormalizePath(const httplib::Request& req) {
  std::string path = LowerAscii(TrimText(req.target));
  if (path.empty()) path = LowerAscii(TrimText(req.path));
  if (const size_t q = path.find_first_of("?#"); q != std::string::npos) path.erase(q);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool TLocalHubRequestHandler::TryParseEditLockPath(const std::string& path, bool& tablesForm, std::string& id) {
  std::string rest;
  if (StartsWith(path, kTablesPrefix)) {
    tablesForm = true;
    rest = path.substr(std::char_traits<char>::length(kTablesPrefix));
  } else if (StartsWith(path, kTableOrdersPrefix)) {
    tablesForm = false;
    rest = path.substr(std::char_traits<char>::length(kTableOrdersPrefix));
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || rest.substr(slash + 1) != "edit-lock") return false;
  id = httplib::detail::decode_url(rest.substr(0, slash), false);
  return true;
}

std::string TLocalHubRequestHandler::RequestToken(const httplib::Request& req) {
  std::string token = Header(req, "Authorization");
  if (token.size() >= 7 && SameTextAscii(token.substr(0, 7), "Bearer ")) token = TrimText(token.substr(7));
  if (token.empty()) token = Header(req, "X-Hub-Token");
  return token;
}

TCaller TLocalHubRequestHandler::TryAuthorize(const httplib::Request& req) { return AuthorizeToken(RequestToken(req)); }

TCaller TLocalHubRequestHandler::AuthorizeToken(const std::string& token) {
  TCaller caller;
  if (token.empty()) return caller;
  const std::string digest = Sha256Hex(token);
  std::vector<THubSnapDevice> devices;
  {
    std::lock_guard<std::mutex> g(State().lock);
    devices = State().devices;
  }
  // Every approved token is compared, in constant time, whatever matched before.
  for (const THubSnapDevice& d : devices) {
    if (d.TokenDigest.size() != digest.size()) continue;
    const bool same = CRYPTO_memcmp(d.TokenDigest.data(), digest.data(), digest.size()) == 0;
    if (same && !caller.Authorized) caller = TCaller{true, d.TerminalId, d.DeviceName, d.TokenDigest};
  }
  return caller;
}

void TLocalHubRequestHandler::HandleRequest(const httplib::Request& req, const std::string& body,
                                            httplib::Response& res) {
  // Here, off the UI thread, the token is looked up once.
  const TCaller caller = TryAuthorize(req);
  // What one device makes the log say again and again is counted, not
  // written: an approved device by its terminal id, else by its address.
  const TLogDeviceScope logDevice(caller.Authorized && !caller.TerminalId.empty() ? caller.TerminalId
                                                                                 : req.remote_addr);
  // Stop closed this connection before its answer began: nothing is read or changed.
  if (!THubHttpTransport::BeginAnswer()) {
    res.status = 503;
    res.set_content(kStoppingBody, "application/json");
    return;
  }
  const std::string path = NormalizePath(req);
  bool tablesForm = false;
  std::string id;
  if (path == kHealthPath) {
    ServeGuarded("health fast path", res, [&] { HandleHealth(req, res); });
    return;
  }
  if (TryParseEditLockPath(path, tablesForm, id) && !id.empty()) {
    ServeGuarded("edit-lock fast path", res, [&] { HandleEditLockFast(req, body, res, tablesForm, id); });
    return;
  }
  // Here, off the UI thread: the body parsed, and a write's lines read and
  // judged; after the route, its answer made into text.
  if (!caller.Authorized) {
    SendJson(res, 401, Failure("unauthorized"));
    return;
  }
  THubReply out;
  if (path == kMenuCatalogPath && UpperAscii(TrimText(req.method)) == "GET") {
    ServeGuarded("menu catalog", out, [&] { HandleMenuCatalog(req, caller, out); });
    SendReply(res, out);
    return;
  }
  THubRequestBody in;
  in.Device = caller.Device;
  bool prepared = false;
  ServeGuarded("request body", out, [&] {
    PrepareBody(req, body, in);
    prepared = true;
  });
  // Once the main's stop began a write is not taken up: the sub keeps it.
  // Nor a cancel (a write and a void ticket) or a bill to print.
  if (prepared && (in.Write || RefusedOnceStopBegan(req)) && State().closing) {
    prepared = false;
    AnswerStopping(out);
  }
  if (prepared) {
    // The age of an interim-bill request counts the wait for the UI thread.
    const uint64_t arrival = GetTickCount64();
    if (!TakeUiTurn(in.Device, out, [&] { ServeOnUiThread(req, in, out, arrival); })) in.Pending.reset();
  }
  // A write: between its steps the UI thread serves what else is queued,
  // and the store itself runs here, on a writing connection of its own.
  if (in.Pending && in.Pending->SaveDue()) {
    bool recorded = false;
    ServeGuarded("write kitchen record", out, [&] {
      TLocalHubTableOrderService::PrepareKitchenRecord(*in.Pending);
      recorded = true;
    });
    if (recorded)
      StoreOffUiThread(in, out);
    else
      in.Pending.reset();
  }
  if (in.Pending)
    ServeGuarded("write answer", out, [&] {
      TLocalHubTableOrderService::FinishAnswer(*in.Pending);
      const TLocalHubWriteResult& result = in.Pending->Result;
      SendJson(out, result.Status, result.HasAnswer ? result.Answer : Failure(result.Err));
    });
  SendReply(res, out);
}

bool TLocalHubRequestHandler::RefusedOnceStopBegan(const httplib::Request& req) {
  if (UpperAscii(TrimText(req.method)) != "POST") return false;
  const std::string path = NormalizePath(req);
  if (!StartsWith(path, kTableOrdersPrefix)) return false;
  const std::string rest = path.substr(std::char_traits<char>::length(kTableOrdersPrefix));
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string action = rest.substr(slash + 1);
  return action == "cancel" || action == "interim-bill";
}

THubWriteRoute TLocalHubRequestHandler::WriteRouteOf(const std::string& method, const std::string& path,
                                                     std::string& id) {
  id.clear();
  if (path == "/hub/v1/table-orders") return method == "POST" ? THubWriteRoute::Create : THubWriteRoute::None;
  if (!StartsWith(path, kTableOrdersPrefix)) return THubWriteRoute::None;
  const std::string rest = path.substr(std::char_traits<char>::length(kTableOrdersPrefix));
  const size_t slash = rest.find('/');
  id = httplib::detail::decode_url(rest.substr(0, slash), false);
  if (slash == std::string::npos)
    return method == "PUT" || method == "PATCH" ? THubWriteRoute::Update : THubWriteRoute::None;
  return rest.substr(slash + 1) == "append" && method == "POST" ? THubWriteRoute::Append : THubWriteRoute::None;
}

void TLocalHubRequestHandler::PrepareBody(const httplib::Request& req, const std::string& bodyText,
                                          THubRequestBody& in) {
  in.Json = ParseBody(bodyText);
  std::string id;
  const THubWriteRoute route = WriteRouteOf(UpperAscii(TrimText(req.method)), NormalizePath(req), id);
  if (route == THubWriteRoute::None) return;
  nlohmann::json body = std::move(in.Json);
  in.Json = nlohmann::json::object();
  if (route == THubWriteRoute::Update && !body.contains("tableOrderId")) body["tableOrderId"] = id;
  // Writes belong to the authenticated device, whatever the body says.
  const TCaller caller = TryAuthorize(req);
  body["terminalId"] = caller.TerminalId.empty() ? HubJsonText(body, "terminalId") : caller.TerminalId;
  in.Write = TLocalHubTableOrderService::ReadWriteBody(std::move(body));
}

void TLocalHubRequestHandler::HandleHealth(const httplib::Request& req, httplib::Response& res) {
  const TCaller caller = TryAuthorize(req);
  ojson answer{{"ok", true}, {"role", "main"}};
  std::string storeId, terminalId;
  {
    std::lock_guard<std::mutex> g(State().lock);
    answer["hubPort"] = State().hubPort > 0 ? State().hubPort : State().activePort;
    storeId = State().storeId;
    terminalId = State().terminalId;
  }
  if (caller.Authorized) {
    answer["storeId"] = storeId;
    answer["terminalId"] = terminalId;
  }
  SendJson(res, 200, answer);
}

void TLocalHubRequestHandler::HandleMenuCatalog(const httplib::Request& req, const TCaller& caller,
                                                THubReply& out) {
  if (State().stopping) {
    AnswerStopping(out);
    return;
  }
  const std::string terminalId = !caller.TerminalId.empty() ? caller.TerminalId : Header(req, "X-Hub-Terminal-Id");
  const std::string terminalName = !caller.DeviceName.empty() ? caller.DeviceName : Header(req, "X-Hub-Terminal-Name");
  TLocalHubSubPresenceService::Touch(terminalId, terminalName, req.remote_addr);
  TLocalHubMenuCatalog::TAsk ask;
  ask.HeldEtag = TrimText(req.get_param_value("etag"));
  ask.Of = TrimText(req.get_param_value("of"));
  ask.Paged = TrimText(req.get_param_value("paged")) == "1";
  const std::string page = TrimText(req.get_param_value("page"));
  // An etag is 66 characters; a page a small whole number.
  if (ask.HeldEtag.size() > 128 || ask.Of.size() > 128 || (!page.empty() && !TryParseDigits(page, 3, ask.Page))) {
    SendJson(out, 400, Failure("invalid_request"));
    return;
  }
  const TLocalHubMenuCatalog::TAnswer answer = TLocalHubMenuCatalog::Answer(ask);
  out.Status = answer.Status;
  out.Made = true;
  out.Text = answer.Text;
  out.ContentType = "application/json; charset=utf-8";
}

void TLocalHubRequestHandler::HandleEditLockFast(const httplib::Request& req, const std::string& bodyText,
                                                 httplib::Response& res, bool tablesForm,
                                                 const std::string& pathId) {
  const uint64_t start = GetTickCount64();
  const TCaller caller = TryAuthorize(req);
  if (!caller.Authorized) {
    SendJson(res, 401, Failure("unauthorized"));
    return;
  }
  const nlohmann::json body = ParseBody(bodyText);
  const std::string method = UpperAscii(TrimText(req.method));
  std::string terminalId = TrimText(HubJsonText(body, "terminalId"));
  if (terminalId.empty()) terminalId = Header(req, "X-Hub-Terminal-Id");
  std::string terminalName = TrimText(HubJsonText(body, "terminalName"));
  if (terminalName.empty()) terminalName = Header(req, "X-Hub-Terminal-Name");
  if (!caller.TerminalId.empty()) terminalId = caller.TerminalId;
  if (!caller.DeviceName.empty()) terminalName = caller.DeviceName;
  const std::string tableId = tablesForm ? pathId : TrimText(HubJsonText(body, "tableId"));
  const std::string tableOrderId = tablesForm ? TrimText(HubJsonText(body, "tableOrderId")) : pathId;
  if (RefuseLockValues(body, tableId, tableOrderId, terminalId, terminalName, res)) return;
  TLocalHubSubPresenceService::Touch(terminalId, terminalName, req.remote_addr);

  if (method == "POST" && !tableId.empty()) {
    const TSubTableBlockReason reason = TLocalHubSubTableGuard::GetBlockReason(tableId);
    if (reason != TSubTableBlockReason::None) {
      const std::string text = TLocalHubSubTableGuard::BlockReasonText(reason);
      SendJson(res, 403, Failure(text));
      LogDeviceElapsed("LocalHubHttpServer: edit-lock blocked",
                       "LocalHubHttpServer: edit-lock blocked table=" + tableId + " err=" + text, start);
      return;
    }
  }
  EditLock(method, tableId, tableOrderId, terminalId, terminalName, res);
  // A lock renewed again and again is one kind; each table's lock is its own.
  LogDeviceElapsed(FormatSafe("LocalHubHttpServer: edit-lock fast %s table=%s http=%d",
                              {method == "POST" || method == "DELETE" ? method : std::string("other"),
                               LogValue(tableId, 80), res.status}),
                   FormatSafe("LocalHubHttpServer: edit-lock fast %s table=%s order=%s http=%d ok=%s",
                              {method, tableId, tableOrderId, res.status, res.status == 200 ? "True" : "False"}),
                   start);
}

void TLocalHubRequestHandler::EditLock(const std::string& method, const std::string& tableId,
                                       const std::string& tableOrderId, const std::string& terminalId,
                                       const std::string& terminalName, httplib::Response& res) {
  if (method != "POST" && method != "DELETE") {
    SendJson(res, 405, Failure("method_not_allowed"));
    return;
  }
  if (tableId.empty()) {
    SendJson(res, 400, Failure("tableId_required"));
    return;
  }
  ojson answer;
  int status = 0;
  const bool ok =
      method == "POST"
          ? TLocalHubEditLockService::AcquireTableLocks(tableId, tableOrderId, terminalId, terminalName, answer, status)
          : TLocalHubEditLockService::ReleaseTableLocks(tableId, tableOrderId, terminalId, answer, status);
  if (answer.is_null()) {
    answer = ojson{{"ok", ok}};
    if (!ok) answer["err"] = "lock_failed";
  }
  SendJson(res, status, answer);
  if (status == 200) TLocalHubTableOrderService::NotifyTablesChanged();
}

void TLocalHubRequestHandler::ServeOnUiThread(const httplib::Request& req, THubRequestBody& in, THubReply& out,
                                              uint64_t arrivalTick) {
  std::lock_guard<std::recursive_mutex> g(g_uiRouteLock);
  if (State().stopping) {
    AnswerStopping(out);
    return;
  }
  ServeGuarded("request exception", out, [&] { Route(req, in, out, arrivalTick); });
}

bool TLocalHubRequestHandler::BeginStoreOnUiThread(THubRequestBody& in, THubReply& out, TDbReadSource& source) {
  std::lock_guard<std::recursive_mutex> g(g_uiRouteLock);
  // Nothing is stored once the main's stop began, also for a write that came before.
  if (State().stopping || State().closing) {
    in.Pending.reset();
    AnswerStopping(out);
    return false;
  }
  bool due = false, began = false;
  ServeGuarded("request exception", out, [&] {
    due = TLocalHubTableOrderService::BeginStore(*in.Pending);
    if (due) {
      source = TDbReadConnection::Source();
      // The read this turn left open would keep the store's commit from the file.
      if (!dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
    }
    began = true;
  });
  // A begin that raised has no answer of its own: the failure made above is it.
  if (!began) in.Pending.reset();
  return due;
}

bool TLocalHubRequestHandler::TakeUiTurn(const std::string& device, THubReply& out, const std::function<void()>& fn) {
  switch (THubUiTurns::Run(device, fn, TLocalHubHttpServer::kUiTurnWaitMs, [] { return State().stopping.load(); })) {
    case THubUiTurns::TResult::Ran:
      return true;
    case THubUiTurns::TResult::Refused:
      AnswerStopping(out);
      return false;
    case THubUiTurns::TResult::TimedOut:
      break;
  }
  // Nothing ran for it: a sub may send it again.
  LogRepeatedLine("LocalHubHttpServer: hub_busy", "LocalHubHttpServer: no UI turn within the bound; answered hub_busy");
  SendJson(out, 503, Failure("hub_busy"));
  return false;
}

void TLocalHubRequestHandler::TakeOwedUiTurn(const std::string& device, const std::function<void()>& fn) {
  THubUiTurns::Run(device, fn);
}

void TLocalHubRequestHandler::StoreOffUiThread(THubRequestBody& in, THubReply& out) {
  for (;;) {
    TDbReadSource source;
    bool due = false;
    if (!TakeUiTurn(in.Device, out, [&] { due = BeginStoreOnUiThread(in, out, source); })) {
      in.Pending.reset();
      return;
    }
    if (!due) return;
    bool stored = false, again = false;
    ServeGuarded("request exception", out, [&] {
      try {
        // The UI thread's next write waits for this one; its screens go on.
        // Other subs' stores waiting meanwhile share its commit.
        THubStoreBatch::TStore store;
        store.Device = in.Device;
        store.Weight = 1 + in.Pending->Result.Previous.Lines.size() + (in.Write ? in.Write->Lines.size() : 0);
        store.Source = source;
        store.Body = [&] { TLocalHubTableOrderService::StoreWrite(*in.Pending); };
        THubStoreBatch::Store(store);
        if (store.Failure) std::rethrow_exception(store.Failure);
        TLocalHubTableOrderService::FinishStore(*in.Pending);
        stored = true;
      } catch (const std::exception& e) {
        if (TLocalHubTableOrderService::RetryAfter(*in.Pending, e)) {
          again = true;
          return;
        }
        // Reported where the stored incidents can be counted.
        TakeOwedUiTurn(in.Device, [] { TSalesFlowService::ReportTableOrderSaveFailure(); });
        throw;
      }
    });
    if (again) continue;
    // A store that raised has no answer of its own: the failure made above is it.
    if (!stored) {
      in.Pending.reset();
      return;
    }
    // The order is stored: its notice and kitchen job are due even while the
    // hub stops. Posted, not waited for: the job's record was stored with the
    // order, and the sub's next request reaches the UI thread after it.
    PostAfterWrite(in.Pending->Result, in.Write ? in.Write->Json : in.Json, in.CreateOrUpdate);
    return;
  }
}

void TLocalHubRequestHandler::PostAfterWrite(const TLocalHubWriteResult& result, const nlohmann::json& body,
                                             bool createOrUpdate) {
  const bool success = result.Status == 200 || (createOrUpdate && result.Status == 201);
  if (!success) return;
  // Only what the notice and the kitchen job read is carried.
  TLocalHubWriteResult kept;
  kept.Status = result.Status;
  kept.KitchenPrintWanted = result.KitchenPrintWanted;
  if (result.KitchenPrintWanted) kept.Previous = result.Previous;
  nlohmann::json table{{"tableId", HubJsonText(body, "tableId")}};
  UiDispatcher().Post([kept = std::move(kept), table = std::move(table), createOrUpdate] {
    std::lock_guard<std::recursive_mutex> g(g_uiRouteLock);
    try {
      AfterWrite(kept, table, createOrUpdate);
    } catch (const std::exception& e) {
      LogLine(std::string("LocalHubHttpServer: after a write: ") + LogValue(e.what(), 1000));
    }
  });
}

void TLocalHubRequestHandler::AfterWrite(const TLocalHubWriteResult& result, const nlohmann::json& body,
                                         bool createOrUpdate) {
  const bool success = result.Status == 200 || (createOrUpdate && result.Status == 201);
  if (!success) return;
  // The answer is made; the kitchen work runs in the UI thread's next idle moment.
  TLocalHubTableOrderService::NotifyTablesChanged();
  if (result.KitchenPrintWanted) {
    std::string tableId = TrimText(HubJsonText(body, "tableId"));
    if (tableId.empty()) tableId = result.Previous.TableId;
    TLocalHubTableOrderService::EnqueueKitchenPrint(result.Previous, tableId);
  }
}

void TLocalHubRequestHandler::Route(const httplib::Request& req, THubRequestBody& in, THubReply& out,
                                    uint64_t arrivalTick) {
  const std::string path = NormalizePath(req);
  const std::string method = UpperAscii(TrimText(req.method));
  const TCaller caller = TryAuthorize(req);
  if (!caller.Authorized) {
    SendJson(out, 401, Failure("unauthorized"));
    return;
  }
  const std::string terminalId = !caller.TerminalId.empty() ? caller.TerminalId : Header(req, "X-Hub-Terminal-Id");
  const std::string terminalName = !caller.DeviceName.empty() ? caller.DeviceName : Header(req, "X-Hub-Terminal-Name");
  TLocalHubSubPresenceService::Touch(terminalId, terminalName, req.remote_addr);

  nlohmann::json& body = in.Json;
  // Writes and locks belong to the authenticated device, whatever the body says.
  auto ownTerminal = [&](const std::string& fromBody) { return caller.TerminalId.empty() ? fromBody : caller.TerminalId; };
  // A write's body as the reader thread read it (PrepareBody, by the same routes).
  auto prepared = [&]() -> const TLocalHubWriteBody& {
    if (!in.Write) in.Write = TLocalHubWriteBody{};
    return *in.Write;
  };
  // The write's first turn; its answer, when it needs no save, is final.
  auto beginWrite = [&](THubRequestBody& request, std::unique_ptr<TLocalHubPendingWrite> pending,
                        bool createOrUpdate) {
    request.CreateOrUpdate = createOrUpdate;
    if (!pending->SaveDue()) AfterWrite(pending->Result, prepared().Json, createOrUpdate);
    request.Pending = std::move(pending);
  };

  if (path == "/hub/v1/session") {
    const TMultiPosGraceState grace = TMultiPosSettingsService::GetGraceState();
    SendJson(out, 200,
             ojson{{"ok", true},
                   {"role", "main"},
                   {"storeId", TServerSessionService::GetServerStoreId()},
                   {"storeName", TServerSessionService::GetServerStoreName()},
                   {"terminalId", TMultiPosSettingsService::GetTerminalId()},
                   {"hubPort", TMultiPosSettingsService::GetHubPort()},
                   {"graceState", grace == TMultiPosGraceState::InGrace   ? "in_grace"
                                  : grace == TMultiPosGraceState::Expired ? "expired"
                                                                          : "ok"},
                   {"writeAllowed", TMultiPosSettingsService::IsWriteAllowed()}});
    return;
  }
  if (path == "/hub/v1/tables" && method == "GET") {
    SendJson(out, 200, ojson{{"ok", true}, {"tables", TLocalHubTableOrderService::ListTablesJson()}});
    return;
  }
  if (path == "/hub/v1/tables//edit-lock") {
    // Without a table id in the path: the lock runs without one (and is refused).
    const std::string bodyTerminal = ownTerminal(TrimText(HubJsonText(body, "terminalId")));
    std::string name = TrimText(HubJsonText(body, "terminalName"));
    if (!caller.DeviceName.empty()) name = caller.DeviceName;
    const std::string tableOrderId = TrimText(HubJsonText(body, "tableOrderId"));
    if (RefuseLockValues(body, std::string(), tableOrderId, bodyTerminal, name, out)) return;
    EditLockInto(method, std::string(), tableOrderId, bodyTerminal, name, out);
    return;
  }
  if (path == "/hub/v1/changelog" && method == "GET") {
    SendJson(out, 200,
             ojson{{"ok", true},
                   {"changes", TLocalHubTableOrderService::ChangelogJson(TrimText(req.get_param_value("since")))}});
    return;
  }
  if (path == "/hub/v1/table-orders" && method == "POST") {
    beginWrite(in, TLocalHubTableOrderService::PrepareWrite(prepared(), true, false), true);
    return;
  }
  if (StartsWith(path, kTableOrdersPrefix)) {
    const std::string rest = path.substr(std::char_traits<char>::length(kTableOrdersPrefix));
    const size_t slash = rest.find('/');
    const std::string id = httplib::detail::decode_url(rest.substr(0, slash), false);
    if (slash != std::string::npos) {
      const std::string action = rest.substr(slash + 1);
      if (action == "edit-lock" && id.empty()) {
        std::string tableId = TrimText(HubJsonText(body, "tableId"));
        if (tableId.empty()) {
          SendJson(out, 404, Failure("not_found"));
          return;
        }
        std::string name = TrimText(HubJsonText(body, "terminalName"));
        if (!caller.DeviceName.empty()) name = caller.DeviceName;
        const std::string terminal = ownTerminal(TrimText(HubJsonText(body, "terminalId")));
        if (RefuseLockValues(body, tableId, std::string(), terminal, name, out)) return;
        EditLockInto(method, tableId, std::string(), terminal, name, out);
        return;
      }
      if (action == "cancel" && method == "POST") {
        const TLocalHubWriteResult r = TLocalHubTableOrderService::CancelTableOrder(id, &body);
        SendJson(out, r.Status, Failure(r.Err));
        return;
      }
      if (action == "append" && method == "POST") {
        beginWrite(in, TLocalHubTableOrderService::PrepareAppend(id, prepared()), false);
        return;
      }
      if (action == "interim-bill" && method == "GET") {
        auto summary = TInterimBillService::SummaryToJson(id);
        if (summary)
          SendJson(out, 200, *summary);
        else
          SendJson(out, 404, Failure("order_not_active"));
        return;
      }
      if (action == "interim-bill" && method == "POST") {
        std::string requester = !caller.DeviceName.empty() ? caller.DeviceName : Header(req, "X-Hub-Terminal-Name");
        if (requester.empty()) requester = "Sub POS";
        const int64_t age = static_cast<int64_t>(GetTickCount64() - arrivalTick);
        TInterimBillResult result;
        TInterimBillService::ProcessRemoteRequest(TrimText(HubJsonText(body, "requestId")), "hub", id, std::string(),
                                                  requester, TLocalHubHttpServer::kInterimBillMaxAgeMs, age,
                                                  HubJsonFlag(body, "localAttemptFailed"), HubJsonFlag(body, "force"),
                                                  result);
        ojson answer = TInterimBillService::ResultToJson(result);
        if (result.Code == "invalid_request") {
          // A refusal, like every other one, says so.
          answer["ok"] = false;
          answer["err"] = result.Code;
          SendJson(out, 400, answer);
        } else {
          SendJson(out, 200, answer);
        }
        return;
      }
      SendJson(out, 404, Failure("not_found"));
      return;
    }
    if (method == "GET") {
      int status = 200;
      const ojson answer = TLocalHubTableOrderService::GetTableOrderJson(id, status);
      SendJson(out, status, answer);
      return;
    }
    if (method == "PUT" || method == "PATCH") {
      beginWrite(in, TLocalHubTableOrderService::PrepareWrite(prepared(), false, false), true);
      return;
    }
  }
  SendJson(out, 404, Failure("not_found"));
}

// Fills the answers the HTTP library makes itself (bad request, too large...).
httplib::Server::HandlerResponse FillLibraryAnswer(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  THubHttpTransport::CloseAfterAnswer();
  std::string err;
  switch (res.status) {
    case 400: err = "bad_request"; break;
    case 401: err = "unauthorized"; break;
    case 404: err = "not_found"; break;
    case 413: err = "payload_too_large"; break;
    case 414: err = "uri_too_long"; break;
    case 416: err = "range_not_satisfiable"; break;
    case 408: err = "request_timeout"; break;
    case 503: err = "hub_stopping"; break;
    default: err = "http_" + std::to_string(res.status); break;
  }
  res.set_content(HubJsonDump(Failure(err)), "application/json; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// The checks made on the head alone, before a byte of the body is read: the
// framing (one Content-Length, or chunked alone), the size and the token.
// The transport makes them as soon as the head is whole, before a reader
// takes the request; the reader makes them again for what it serves. The
// verdict names the device whose token the request carries.
THubHeadVerdict CheckHead(const httplib::Request& req, size_t maxBody) {
  const size_t lengths = req.headers.count("Content-Length");
  const size_t encodings = req.headers.count("Transfer-Encoding");
  const std::string length = TrimText(req.get_header_value("Content-Length"));
  const bool chunked = encodings == 1 && SameTextAscii(TrimText(req.get_header_value("Transfer-Encoding")), "chunked");
  auto refuse = [](int status, const char* err) { return THubHeadVerdict{status, err, std::string()}; };
  if (lengths > 1 || encodings > 1 || (lengths == 1 && encodings == 1) || (encodings == 1 && !chunked))
    return refuse(400, "bad_request");
  if (lengths == 1) {
    if (length.empty() || length.size() > 18 || !std::all_of(length.begin(), length.end(), [](char ch) {
          return ch >= '0' && ch <= '9';
        }))
      return refuse(400, "bad_request");
    if (std::stoull(length) > maxBody) return refuse(413, "payload_too_large");
  }
  THubHeadVerdict verdict;
  if (TLocalHubRequestHandler::NormalizePath(req) == kHealthPath) return verdict;
  const TCaller caller = TLocalHubRequestHandler::TryAuthorize(req);
  if (!caller.Authorized) return refuse(401, "unauthorized");
  // One approved device, whatever addresses it calls from.
  verdict.Device = "device:" + Sha256Hex(TLocalHubRequestHandler::RequestToken(req));
  return verdict;
}

// True when the request is answered here; its body then stays unread and
// the connection closes after the answer.
bool RefuseBeforeBody(const httplib::Request& req, httplib::Response& res, size_t maxBody) {
  const THubHeadVerdict verdict = CheckHead(req, maxBody);
  if (verdict.Status != 0) {
    THubHttpTransport::CloseAfterAnswer();
    SendJson(res, verdict.Status, Failure(verdict.Err));
    return true;
  }
  const bool chunked = req.has_header("Transfer-Encoding");
  const std::string length = TrimText(req.get_header_value("Content-Length"));
  const bool hasBody = chunked || (!length.empty() && std::stoull(length) > 0);
  // The library reads no body for these methods: what follows cannot be read
  // as the next request.
  const std::string method = req.method;
  if (hasBody && method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE")
    THubHttpTransport::CloseAfterAnswer();
  // Nor a chunked one for DELETE.
  if (chunked && method == "DELETE") THubHttpTransport::CloseAfterAnswer();
  // Health reads no body: it is not waited for.
  if (hasBody && TLocalHubRequestHandler::NormalizePath(req) == kHealthPath) THubHttpTransport::CloseAfterAnswer();
  return false;
}

// Reads the body through the library's content reader, never more than the
// limit; false (with the answer made) when it is too large or malformed.
bool ReadBoundedBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                     size_t maxBody, std::string& body) {
  const bool chunked = req.has_header("Transfer-Encoding");
  const std::string length = TrimText(req.get_header_value("Content-Length"));
  // Without either there is no body (HTTP/1.1), whatever follows on the connection.
  if (!chunked && (length.empty() || length == "0")) return true;
  bool tooLarge = false;
  const bool read = reader([&](const char* data, size_t n) {
    if (body.size() + n > maxBody) {
      tooLarge = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (read) return true;
  THubHttpTransport::CloseAfterAnswer();
  if (tooLarge || THubHttpTransport::RequestBudgetExceeded())
    SendJson(res, 413, Failure("payload_too_large"));
  else if (THubHttpTransport::RequestDeadlinePassed())
    SendJson(res, 408, Failure("request_timeout"));
  else
    SendJson(res, 400, Failure("bad_request"));
  return false;
}

void InstallRoutes(THubHttpTransport& server) {
  const char* any = "[\\s\\S]*";
  const size_t maxBody = server.Limits().MaxBodyBytes;
  auto handler = [](const httplib::Request& req, httplib::Response& res) {
    TLocalHubRequestHandler::HandleRequest(req, std::string(), res);
  };
  auto bodyHandler = [maxBody](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
    std::string body;
    // Health needs no token and reads no body: a slow one holds no reader.
    if (TLocalHubRequestHandler::NormalizePath(req) == kHealthPath) {
      TLocalHubRequestHandler::HandleRequest(req, body, res);
      return;
    }
    if (ReadBoundedBody(req, res, reader, maxBody, body)) TLocalHubRequestHandler::HandleRequest(req, body, res);
  };
  server.SetHeadCheck([maxBody](const httplib::Request& head) { return CheckHead(head, maxBody); });
  server.SetRefusalReport([](const std::string& address, size_t refusedBefore, size_t addressesUnreported) {
    std::string message =
        "LocalHubHttpServer: refused a request without an approved device's token from " + LogValue(address, 64);
    if (refusedBefore > 0) message += FormatSafe("; %d more from it since its last report", {int64_t(refusedBefore)});
    if (addressesUnreported > 0)
      message += FormatSafe("; %d other addresses refused unreported", {int64_t(addressesUnreported)});
    DiagIncidentBus::Report("hub", "warning", "hub_unauthorized", nlohmann::json{{"address", address}}.dump(),
                            message);
  });
  server.set_pre_routing_handler([maxBody](const httplib::Request& req, httplib::Response& res) {
    return RefuseBeforeBody(req, res, maxBody) ? httplib::Server::HandlerResponse::Handled
                                               : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" is refused before it sends the body.
  server.set_expect_100_continue_handler([maxBody](const httplib::Request& req, httplib::Response& res) {
    // Only the status: the library's own answer path fills the body (FillLibraryAnswer).
    httplib::Response refusal;
    if (!RefuseBeforeBody(req, refusal, maxBody)) return 100;
    res.status = refusal.status;
    return res.status;
  });
  server.Get(any, handler);
  server.Post(any, httplib::Server::HandlerWithContentReader(bodyHandler));
  server.Put(any, httplib::Server::HandlerWithContentReader(bodyHandler));
  server.Patch(any, httplib::Server::HandlerWithContentReader(bodyHandler));
  server.Delete(any, httplib::Server::HandlerWithContentReader(bodyHandler));
  server.Options(any, handler);
  server.set_error_handler(httplib::Server::HandlerWithResponse(FillLibraryAnswer));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string message = "request failed";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    LogLine("LocalHubHttpServer: request exception: " + message);
    SendJson(res, 500, Failure("internal_error"));
  });
}

}  // namespace

std::string TLocalHubHttpServer::BuildStartErrorText(const std::string& err, int port) {
  const std::string lower = LowerAscii(err);
  if (ContainsText(lower, "binding") || ContainsText(lower, "address already in use") || ContainsText(lower, "bind"))
    return FormatSafe(
        "Hub 포트 %d을(를) 열 수 없습니다. 이미 다른 Varnel AI가 실행 중이거나 이전 Hub가 포트를 잡고 있을 수 "
        "있습니다.\r\n\r\nVarnel AI를 모두 종료한 뒤 하나만 다시 실행해 주세요. (작업 관리자에서 varnel.ai.exe 확인)",
        {port});
  if (!TrimText(err).empty()) return err;
  return FormatSafe("Hub 포트 %d 기동에 실패했습니다.", {port});
}

bool TLocalHubHttpServer::IsRunning() {
  TServerState& s = State();
  if (s.stopping) return false;
  std::lock_guard<std::mutex> g(s.lock);
  const bool running = s.server && s.server->is_running();
  if (running) s.listenerActive = true;
  return running;
}

bool TLocalHubHttpServer::HasServer() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().server != nullptr || State().thread != nullptr;
}

int TLocalHubHttpServer::ActivePort() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().activePort;
}

void TLocalHubHttpServer::RefreshAuthSnapshot() {
  std::vector<THubSnapDevice> devices;
  for (const TMultiPosDeviceTokenEntry& d : TMultiPosSettingsService::LoadApprovedDevices())
    devices.push_back(THubSnapDevice{TrimText(d.DeviceToken).empty() ? std::string() : Sha256Hex(d.DeviceToken),
                                     d.TerminalId, d.DeviceName});
  const std::string storeId = TServerSessionService::GetServerStoreId();
  const std::string storeName = TServerSessionService::GetServerStoreName();
  const std::string terminalId = TMultiPosSettingsService::GetTerminalId();
  const int port = ValidPort(TMultiPosSettingsService::GetHubPort());
  std::lock_guard<std::mutex> g(State().lock);
  State().devices = std::move(devices);
  State().storeId = storeId;
  State().storeName = storeName;
  State().terminalId = terminalId;
  State().hubPort = port;
}

bool TLocalHubHttpServer::Start(std::string& errorText) {
  TServerState& s = State();
  errorText.clear();
  if (s.stopInProgress || s.closing) {
    errorText = "Hub shutdown is in progress.";
    return false;
  }
  if (IsRunning()) return true;
  Stop();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.thread || s.server) {
      errorText = "Previous Hub requests are still stopping. Please retry.";
      return false;
    }
  }
  s.stopBudget = false;
  s.stopDeadline = {};
  s.stopping = false;
  s.acceptStopped = false;
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Main) {
    errorText = "메인 POS 역할에서만 Hub를 시작할 수 있습니다.";
    return false;
  }
  const int port = ValidPort(TMultiPosSettingsService::GetHubPort());
  RefreshAuthSnapshot();
  TLocalHubMenuCatalog::ServeFrom(TDbReadConnection::Source());
  TLocalHubListenThread* thread = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.server = std::make_unique<THubHttpTransport>(HubHttpLimitsForStart());
    InstallRoutes(*s.server);
    s.activePort = port;
    s.thread = std::make_unique<TLocalHubListenThread>(s.server.get(), port);
    thread = s.thread.get();
    s.listenerActive = true;
  }
  try {
    thread->Start();
    const auto deadline = TSteady::now() + std::chrono::milliseconds(kStartWaitMs);
    bool active = false;
    std::string err;
    while (TSteady::now() < deadline) {
      err = TrimText(thread->LastError());
      if (!err.empty()) break;
      {
        std::lock_guard<std::mutex> g(s.lock);
        active = s.server && s.server->is_running();
        if (!s.listenerActive) err = TrimText(thread->LastError());
      }
      if (active || !err.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (active) {
      LogLine(FormatSafe("LocalHubHttpServer: started on port %d", {port}));
      return true;
    }
    if (err.empty()) err = TrimText(thread->LastError());
    if (err.empty()) err = FormatSafe("Hub listen did not become active on port %d", {port});
    errorText = BuildStartErrorText(err, port);
  } catch (const std::exception& e) {
    errorText = BuildStartErrorText(e.what(), port);
  }
  Stop();
  return false;
}

void TLocalHubHttpServer::BeginStop() {
  if (State().closing.exchange(true)) return;
  LogLine("LocalHubHttpServer: the main's stop began; new writes are refused (hub_stopping)");
}

void TLocalHubHttpServer::Stop() {
  TServerState& s = State();
  if (s.stopInProgress) {
    LogLine("LocalHubHttpServer.Stop: already in progress");
    return;
  }
  s.stopInProgress = true;
  const uint64_t start = GetTickCount64();
  LogLine("LocalHubHttpServer.Stop: begin");
  if (s.stopBudget) {
    LogLine("LocalHubHttpServer.Stop: reuse existing stop budget");
  } else {
    s.stopBudget = true;
    s.stopDeadline = TSteady::now() + std::chrono::milliseconds(kStopBudgetMs);
    {
      std::lock_guard<std::mutex> g(s.lock);
      s.stopping = true;
      s.listenerActive = false;
      s.activePort = 0;
    }
    // Requests waiting for a UI turn are answered 503 at once, without one.
    THubUiTurns::WakeWaiters();
    TLocalHubMenuCatalog::StopServing();
    if (s.thread) s.thread->Terminate();
    try {
      if (s.server && s.server->is_running()) {
        s.server->stop();
        s.acceptStopped = true;
      }
      if (s.server) s.server->CloseConnections();
    } catch (const std::exception& e) {
      LogLine(std::string("Hub stop accepting: ") + e.what());
    }
    LogElapsed("LocalHubHttpServer.Stop: Active:=False returned", start);
  }
  // Requests waiting for the UI thread are answered (503) meanwhile, so their
  // readers, and with them the listener, can end.
  while (s.thread && !s.thread->Finished() && TSteady::now() < s.stopDeadline) {
    try {
      if (s.server && !s.acceptStopped && s.server->is_running()) {
        s.server->stop();
        s.acceptStopped = true;
      }
      if (s.server) s.server->CloseConnections();
    } catch (const std::exception& e) {
      LogLine(std::string("Hub stop accepting: ") + e.what());
    }
    UiDispatcher().ProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!s.thread || s.thread->Finished()) {
    LogElapsed("LocalHubHttpServer.Stop: thread finished", start);
    std::unique_ptr<TLocalHubListenThread> thread;
    std::unique_ptr<THubHttpTransport> server;
    {
      std::lock_guard<std::mutex> g(s.lock);
      thread = std::move(s.thread);
      server = std::move(s.server);
    }
    thread.reset();  // joins the finished thread
    server.reset();
    TLocalHubEditLockService::ClearAll();
    TLocalHubSubPresenceService::Clear();
    s.stopping = false;
    s.closing = false;
    s.stopBudget = false;
    s.acceptStopped = false;
    s.stopDeadline = {};
    LogElapsed("LocalHubHttpServer.Stop: done", start);
  } else {
    LogElapsed("LocalHubHttpServer.Stop: thread wait TIMED OUT", start);
    LogLine("Hub stop timed out; retaining server until listener finishes");
  }
  s.stopInProgress = false;
}

}  // namespace varnel
