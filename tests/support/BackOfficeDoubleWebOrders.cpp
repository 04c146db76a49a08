// The back office's web-order routes for a store's main terminal: the pending
// commands, their results, the hall snapshot, the guests' staff calls and
// the guest links of the table QR slips.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "core/StrUtils.h"
#include "support/BackOfficeDouble.h"

namespace varnel::test {

namespace {

using json = nlohmann::json;

constexpr const char* kPrefix = "/api/pos/web-orders/";

void Reply(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

// Parsing with exceptions off turns bad text into a discarded value, which is not an object. Bad
// text, a missing id and an id that is not a string therefore all give "".
std::string RequestIdOf(const std::string& command) {
  const json c = json::parse(command, nullptr, false);
  return c.is_object() && c.contains("request_id") && c["request_id"].is_string() ? c["request_id"].get<std::string>()
                                                                                 : std::string();
}

}  // namespace

// Creates the store's entry when the id is new, so a test may set up web orders before anything
// else. The edit runs under lock_, which is not recursive: it must not call another method of the
// double that locks, or it would deadlock.
void TBackOfficeDouble::EditWebOrders(const std::string& storeId,
                                      const std::function<void(TWebOrderStoreState&)>& edit) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& s = stores_[storeId];
  s.StoreId = storeId;
  edit(s.WebOrders);
}

void TBackOfficeDouble::QueueWebOrderCommand(const std::string& storeId, const std::string& commandJson) {
  EditWebOrders(storeId, [&](TWebOrderStoreState& w) { w.Commands.push_back(commandJson); });
  // The hook is copied under the lock and called after its release, so it may call back into the
  // double. By then the command is already queued, and a fetch made from the hook finds it.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> g(lock_);
    hook = webOrderCommandHook_;
  }
  if (hook) hook(storeId);
}

void TBackOfficeDouble::SetWebOrderCommandHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> g(lock_);
  webOrderCommandHook_ = std::move(hook);
}

// The checks run in a fixed order: the store's token, the two routes that work without a main
// token, the main token, then the rest. A route placed above the main token check would be open to
// a terminal that has not bootstrapped.
void TBackOfficeDouble::WebOrders(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Reply(res, 401, R"({"message":"unauthorized"})");
  TWebOrderStoreState& w = store->WebOrders;
  // The path must begin with the prefix, as substr throws on a shorter one.
  // "/api/pos/web-orders/main/pending" becomes "main/pending".
  const std::string route = req.path.substr(std::string(kPrefix).size());
  // Reads the state when called, not here, so the transition and ack answers below show the values
  // after their change.
  auto mode = [&] {
    return json{{"ok", true},
                {"data", {{"active_mode", w.ActiveMode}, {"target_mode", w.TargetMode}, {"mode_version", w.ModeVersion}}}}
        .dump();
  };
  // The mode read and the bootstrap need no main token.
  if (req.method == "GET" && route == "mode") {
    ++w.ModeGets;
    return Reply(res, 200, mode());
  }
  if (req.method == "POST" && route == "main/bootstrap") {
    ++w.Bootstraps;
    w.BootstrapBodies.push_back(req.body);
    // A scripted token is only handed out: MainToken keeps its former value, and later requests
    // are checked against that.
    if (!w.BootstrapToken.empty())
      return Reply(res, 200, json{{"ok", true}, {"data", {{"token", w.BootstrapToken}}}}.dump());
    // Room for 64 digits and the closing zero. The first bootstrap gives 63 zeros and a 1, the
    // next one ends in 2, so each new token puts the one before it out of use.
    char token[65];
    std::snprintf(token, sizeof token, "%064d", w.Bootstraps);
    w.MainToken = token;
    return Reply(res, 200, json{{"ok", true}, {"data", {{"token", w.MainToken}}}}.dump());
  }
  // Until a bootstrap or a test sets MainToken, requests pass without the header. RejectMainToken
  // refuses even the right token.
  if (w.RejectMainToken || (!w.MainToken.empty() && req.get_header_value("X-Web-Order-Main-Token") != w.MainToken))
    return Reply(res, 401, R"({"ok":false,"err":"main_credential_invalid"})");

  if (req.method == "GET" && route == "main/pending") {
    ++w.PendingFetches;
    json pending = json::array();
    // Commands stay in the list after their result; they are just left out here once Results holds
    // their id. A command without a readable id is looked up as "". The queued text must be valid
    // JSON, since this parse throws.
    for (const std::string& command : w.Commands)
      if (!w.Results.count(RequestIdOf(command))) pending.push_back(json::parse(command));
    return Reply(res, 200, json{{"ok", true}, {"data", pending}}.dump());
  }
  static const std::string kCommands = "main/commands/";
  static const std::string kResult = "/result";
  // The size check demands an id between the two parts and keeps the length below from wrapping
  // around. "main/commands/result" matches both ends by sharing a slash, but its 20 characters are
  // not more than 14 + 7. "main/commands/42/result" has 23, which leaves the id "42".
  if (req.method == "POST" && StartsWith(route, kCommands) && EndsWith(route, kResult) &&
      route.size() > kCommands.size() + kResult.size()) {
    const std::string id = route.substr(kCommands.size(), route.size() - kCommands.size() - kResult.size());
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Reply(res, 400, R"({"ok":false,"err":"invalid_body"})");
    ++w.ResultPosts[id];
    // The first result for an id is kept. The same text sent again is answered with accepted
    // false, and a different text is also noted as a conflict, still with 200.
    auto [it, first] = w.Results.emplace(id, req.body);
    if (!first && it->second != req.body) w.Conflicts.emplace_back(id, req.body);
    return Reply(res, 200, json{{"ok", true}, {"data", {{"request_id", id}, {"accepted", first}}}}.dump());
  }
  if (req.method == "PUT" && route == "main/snapshots") {
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Reply(res, 400, R"({"ok":false,"err":"invalid_body"})");
    w.Snapshots.push_back(req.body);
    return Reply(res, 200, json{{"ok", true}, {"data", {{"stored", true}}}}.dump());
  }
  if (req.method == "POST" && route == "main/guest-links") {
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_object() && body.value("kind", std::string()) == "fixed") {
      w.FixedBodies.push_back(req.body);
      const std::string table = body.value("table_id", std::string());
      // A scripted fault answers before the table is recorded, so once the fault is lifted the
      // first good request still counts as a new link.
      auto fault = w.FixedFaults.find(table);
      if (fault != w.FixedFaults.end())
        return Reply(res, fault->second.first, json{{"ok", false}, {"err", fault->second.second}}.dump());
      // Worked out before the insert, which would make every table look known. For a new table the
      // first request gives false and the second true; with regenerate set it is false again.
      const bool reused = w.FixedLinks.count(table) && !body.value("regenerate", false);
      w.FixedLinks.insert(table);
      return Reply(res, 200,
                   json{{"ok", true}, {"data", {{"url", "https://order.example/f/" + table}, {"reused", reused}}}}.dump());
    }
    // Any other kind, and a body that is not an object, is recorded and gets the scripted answer.
    w.GuestLinkBodies.push_back(req.body);
    return Reply(res, w.GuestLinkStatus, w.GuestLinkAnswer);
  }
  if (req.method == "POST" && (route == "mode/transition" || route == "mode/ack")) {
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Reply(res, 400, R"({"ok":false,"err":"invalid_body"})");
    if (route == "mode/transition") {
      w.ModeTransitionBodies.push_back(req.body);
      const std::string target = body.value("target_mode", std::string());
      // Asking again for the same target leaves the version alone. From version 3, a new target
      // makes it 4, its ack 5, and a second ack finds no target and keeps 5.
      if (target != w.TargetMode) {
        w.TargetMode = target;
        ++w.ModeVersion;
      }
    } else {
      w.ModeAckBodies.push_back(req.body);
      if (!w.TargetMode.empty()) {
        w.ActiveMode = w.TargetMode;
        w.TargetMode.clear();
        ++w.ModeVersion;
      }
    }
    return Reply(res, 200, mode());
  }
  static const std::string kLinks = "main/guest-links/";
  static const std::string kApprove = "/approve";
  if (req.method == "POST" && route == "main/guest-links/approve-batch") {
    // Answers before the body is recorded, so BatchBodies holds nothing from a call made while the
    // route is off.
    if (w.NoBatchRoute) return Reply(res, 404, R"({"ok":false,"err":"not_found"})");
    w.BatchBodies.push_back(req.body);
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("link_ids") || !body["link_ids"].is_array())
      return Reply(res, 400, R"({"ok":false,"err":"invalid_body"})");
    // The scripted results are JSON text put in as they stand, and no link is marked approved in
    // this case.
    if (!w.BatchResults.empty())
      return Reply(res, 200, "{\"ok\":true,\"data\":{\"results\":" + w.BatchResults + "}}");
    json results = json::array();
    for (const json& id : body["link_ids"]) {
      w.ApprovedLinks.push_back(id.get<std::string>());
      results.push_back({{"link_id", id}, {"status", "approved"}, {"error", ""}});
    }
    return Reply(res, 200, json{{"ok", true}, {"data", {{"results", results}}}}.dump());
  }
  // The batch route does not end in "/approve", so it cannot be taken for a link id here.
  if (req.method == "POST" && StartsWith(route, kLinks) && EndsWith(route, kApprove) &&
      route.size() > kLinks.size() + kApprove.size()) {
    w.ApprovedLinks.push_back(route.substr(kLinks.size(), route.size() - kLinks.size() - kApprove.size()));
    return Reply(res, 200, R"({"ok":true,"data":{"approved":true}})");
  }
  static const std::string kCalls = "main/guest-calls/";
  static const std::string kAck = "/ack";
  if (req.method == "POST" && StartsWith(route, kCalls) && EndsWith(route, kAck) &&
      route.size() > kCalls.size() + kAck.size()) {
    w.AckedCalls.push_back(route.substr(kCalls.size(), route.size() - kCalls.size() - kAck.size()));
    return Reply(res, 200, R"({"ok":true,"data":{}})");
  }
  if (req.method == "POST" && route == "realtime-token") {
    // Neither a refusal nor scripted data issues a token: the counter and RealtimeToken stay as
    // they were. Otherwise the first token is "rt-1", the second "rt-2".
    if (w.RealtimeTokenStatus != 200)
      return Reply(res, w.RealtimeTokenStatus, R"({"ok":false,"err":"realtime_token_refused"})");
    if (!w.RealtimeTokenData.empty()) return Reply(res, 200, "{\"ok\":true,\"data\":" + w.RealtimeTokenData + "}");
    w.RealtimeToken = "rt-" + std::to_string(++w.RealtimeTokensIssued);
    const json data = {{"enabled", true},
                       {"token", w.RealtimeToken},
                       {"channel", "store:" + store->StoreId},
                       {"sse_host", "localhost"}};
    return Reply(res, 200, json{{"ok", true}, {"data", data}}.dump());
  }
  if (route == "main/guest-settings") {
    if (req.method == "POST") {
      w.GuestSettingsPosts.push_back(req.body);
      json stored = json::parse(w.GuestSettings);
      const json body = json::parse(req.body, nullptr, false);
      // Merges the top level only: {"a":1,"b":2} with {"b":3} posted becomes {"a":1,"b":3}, while
      // a nested object is replaced whole. A body that is not an object is recorded but changes
      // nothing.
      if (body.is_object())
        for (auto it = body.begin(); it != body.end(); ++it) stored[it.key()] = it.value();
      w.GuestSettings = stored.dump();
    }
    // GuestSettingsAnswer replaces just what is sent back; a post has already been merged into
    // GuestSettings.
    return Reply(res, 200,
                 "{\"ok\":true,\"data\":" + (w.GuestSettingsAnswer.empty() ? w.GuestSettings : w.GuestSettingsAnswer) + "}");
  }
  if (req.method == "POST" && route == "main/guest-links/revoke") {
    ++w.Revokes;
    // With the tables forgotten, the next fixed link for each is answered as not reused.
    w.FixedLinks.clear();
    return Reply(res, 200, R"({"ok":true,"data":{}})");
  }
  if (req.method == "GET" && route == "main/guest-calls")
    return Reply(res, 200, "{\"ok\":true,\"data\":" + w.GuestCallsData + "}");
  // Also reached by a known route asked with the wrong method.
  Reply(res, 404, R"({"ok":false,"err":"not_found"})");
}

}  // namespace varnel::test
