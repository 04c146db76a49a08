// The back office's multi-terminal routes: the main terminal's address,
// pairing codes, the grace anchor and the registry of sub devices.
#include <httplib.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "support/BackOfficeDouble.h"

namespace varnel::test {

namespace {

using ojson = nlohmann::ordered_json;

// MultiPos cuts this many characters off the path without comparing them, so only paths that begin
// with this prefix may be passed to it.
constexpr const char* kPrefix = "/api/pos/multi-pos/";

void Reply(httplib::Response& res, int status, const ojson& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& res, int status, const char* err) { Reply(res, status, ojson{{"err", err}}); }

// The double's own clock: UTC with milliseconds and "Z", as a server writes it.
std::string UtcIso(int64_t addSeconds = 0) {
  std::time_t t = std::time(nullptr) + static_cast<std::time_t>(addSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // The milliseconds are a literal ".000", as time_t is used here in whole seconds.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

// A missing key and a value that is not a string both give an empty string, so callers need just
// one emptiness test and a wrong type does not throw.
std::string Text(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The single lanIpv4 is the first entry of the stored list, not the lanIpv4 that the PUT sent. The
// pending count is taken afresh from the devices on each call.
ojson EndpointJson(const TMultiPosStoreState& m, const std::string& storeId) {
  int pending = 0;
  for (const auto& [id, d] : m.Devices) pending += d.Status == "pending";
  return ojson{{"storeId", storeId},
               {"terminalId", m.MainTerminalId},
               {"lanIpv4", m.MainLanIpv4List.empty() ? std::string() : m.MainLanIpv4List.front()},
               {"lanIpv4List", m.MainLanIpv4List},
               {"hubPort", m.MainHubPort},
               {"updatedAt", m.MainUpdatedAt},
               {"pendingDeviceCount", pending}};
}

ojson GraceJson(const TMultiPosStoreState& m) {
  ojson d;
  std::string expires;
  TDateTime anchor = 0;
  // TDateTime counts in days, so adding 7 moves the anchor one week on: 1 March 08:00 expires on 8
  // March 08:00. An anchor that cannot be parsed leaves expiresAt null.
  if (TAppClock::TryParsePlainTimestamp(m.GraceAnchorAt, anchor))
    expires = FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", anchor + 7);
  d["graceAnchorAt"] = m.GraceAnchorAt.empty() ? ojson(nullptr) : ojson(m.GraceAnchorAt);
  d["expiresAt"] = expires.empty() ? ojson(nullptr) : ojson(expires);
  // The state depends only on whether an anchor is set; passing expiresAt does not change it.
  d["graceState"] = m.GraceAnchorAt.empty() ? "none" : "in_grace";
  // A test can pin the reported time by setting ServerNow; when it is empty, the real clock is
  // used.
  d["serverNow"] = m.ServerNow.empty() ? UtcIso() : m.ServerNow;
  return ojson{{"data", d}};
}

// A name counts as duplicate when another stored device has the same one, whatever that device's
// status. Empty names never count. The device passed in may be a copy already erased from the map,
// as in the DELETE of "me".
ojson DeviceJson(const TMultiPosStoreState& m, const TMultiPosDeviceState& d) {
  bool duplicate = false;
  for (const auto& [id, other] : m.Devices)
    duplicate = duplicate || (id != d.Id && !d.DeviceName.empty() && other.DeviceName == d.DeviceName);
  ojson j{{"id", d.Id},
          {"terminalId", d.TerminalId},
          {"deviceName", d.DeviceName},
          {"status", d.Status},
          {"confirmCode", d.ConfirmCode},
          {"hostName", d.HostName},
          {"lanIpv4", d.LanIpv4},
          {"identifyUntil", d.IdentifyUntil},
          {"requestedAt", d.RequestedAt},
          {"lastSeenAt", d.LastSeenAt},
          {"duplicateName", duplicate}};
  // The token is left out for other statuses, so a device learns it only after approval.
  if (d.Status == "approved") j["deviceToken"] = d.DeviceToken;
  return j;
}

// The pointer refers to the entry inside m.Devices, so changes through it are kept, and it must
// not be used once that entry is erased.
TMultiPosDeviceState* DeviceByTerminal(TMultiPosStoreState& m, const std::string& terminalId) {
  for (auto& [id, d] : m.Devices)
    if (d.TerminalId == terminalId) return &d;
  return nullptr;
}

}  // namespace

void TBackOfficeDouble::EditMultiPos(const std::string& storeId,
                                     const std::function<void(TMultiPosStoreState&)>& edit) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& s = stores_[storeId];
  // MultiPos compares the request's storeId with this field, so it must be filled in for a store
  // that is first created here. The edit then runs under lock_ and must not call back into a
  // method that takes it.
  s.StoreId = storeId;
  edit(s.MultiPos);
}

// Checks run in a fixed order: token (401), body (400), store (403), then the route. The role is
// tested inside the routes that need it, since a sub device may use "request" and "me" without it.
void TBackOfficeDouble::MultiPos(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) return Reply(res, 401, ojson{{"message", "unauthorized"}});
  TMultiPosStoreState& m = store->MultiPos;
  const std::string route = req.path.substr(std::string(kPrefix).size());
  const std::string& method = req.method;

  nlohmann::json body = nlohmann::json::object();
  // GET and DELETE take their parameters from the query. For them body stays an empty object, so
  // later Text calls on it simply give empty strings.
  if (method != "GET" && method != "DELETE") {
    body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Refuse(res, 400, "invalid_body");
  }
  // The store named by the query or the body must be the caller's own.
  const std::string storeId =
      (method == "GET" || method == "DELETE") ? req.get_param_value("storeId") : Text(body, "storeId");
  if (storeId != store->StoreId) return Refuse(res, 403, "store_mismatch");
  // Both places are read because requests without a parsed body can state the role only in the
  // query.
  const bool asMain = Text(body, "role") == "main" || req.get_param_value("role") == "main";

  if (route == "main-endpoint" && method == "GET") {
    if (!m.HasMainEndpoint) return Refuse(res, 404, "main_endpoint_not_found");
    return Reply(res, 200, ojson{{"data", EndpointJson(m, store->StoreId)}});
  }
  if (route == "main-endpoint" && method == "PUT") {
    if (!asMain) return Refuse(res, 400, "role_required");
    if (body.value("clear", false)) {
      // This flag alone decides whether the GET finds an endpoint; the old terminal id and port
      // remain stored but are no longer served.
      m.HasMainEndpoint = false;
      m.MainLanIpv4List.clear();
      return Reply(res, 200, ojson{{"ok", true}});
    }
    auto list = body.find("lanIpv4List");
    auto port = body.find("hubPort");
    // Everything is checked before the first assignment, so a request refused here leaves the
    // previous endpoint intact.
    if (list == body.end() || !list->is_array() || list->empty() || port == body.end() ||
        !port->is_number_integer() || Text(body, "lanIpv4").empty() || Text(body, "terminalId").empty())
      return Refuse(res, 400, "invalid_main_endpoint");
    m.HasMainEndpoint = true;
    m.MainTerminalId = Text(body, "terminalId");
    m.MainLanIpv4List = list->get<std::vector<std::string>>();
    m.MainHubPort = port->get<int>();
    m.MainAppVersion = Text(body, "appVersion");
    m.MainUpdatedAt = UtcIso();
    return Reply(res, 200, ojson{{"data", EndpointJson(m, store->StoreId)}});
  }
  if (route == "pairing" && method == "POST") {
    if (!asMain || Text(body, "pairingToken").empty()) return Refuse(res, 400, "pairing_token_required");
    // Counted before the code is built, so each pairing gets a new number: a count that becomes 1
    // gives 482911, the next 482912. The new code and token replace the earlier pair.
    ++m.Pairings;
    m.PairingToken = Text(body, "pairingToken");
    m.PairingCode = std::to_string(482910 + m.Pairings);
    return Reply(res, 201, ojson{{"data",
                                  {{"pairingCode", m.PairingCode},
                                   {"pairingToken", m.PairingToken},
                                   {"expiresAt", UtcIso(600)}}}});
  }
  if (route == "grace" && method == "GET") return Reply(res, 200, GraceJson(m));
  if (route == "grace" && method == "PUT") {
    if (!asMain) return Refuse(res, 400, "role_required");
    // Counts each PUT from the main terminal, including one refused below for lacking an anchor.
    ++m.GracePuts;
    // A true clear wins over an anchor sent in the same body.
    if (body.value("clear", false))
      m.GraceAnchorAt.clear();
    else if (!Text(body, "graceAnchorAt").empty())
      m.GraceAnchorAt = Text(body, "graceAnchorAt");
    else
      return Refuse(res, 400, "grace_anchor_required");
    return Reply(res, 200, GraceJson(m));
  }

  static const std::string kDevices = "devices";
  // The slash is part of the test so that a longer word starting with "devices" is not taken for
  // this group.
  if (route != kDevices && !StartsWith(route, kDevices + "/")) return Refuse(res, 404, "not_found");
  // "devices" and "devices/" both give an empty rest, while "devices/12/approve" gives
  // "12/approve".
  const std::string rest = route.size() > kDevices.size() ? route.substr(kDevices.size() + 1) : std::string();

  if (rest.empty() && method == "GET") {
    if (!asMain) return Refuse(res, 403, "main_only");
    ojson list = ojson::array();
    for (const auto& [id, d] : m.Devices) list.push_back(DeviceJson(m, d));
    return Reply(res, 200, ojson{{"data", {{"devices", list}}}});
  }
  if (rest == "tokens" && method == "GET") {
    if (!asMain) return Refuse(res, 403, "main_only");
    ojson list = ojson::array();
    for (const auto& [id, d] : m.Devices)
      if (d.Status == "approved")
        list.push_back({{"terminalId", d.TerminalId}, {"deviceName", d.DeviceName}, {"deviceToken", d.DeviceToken}});
    return Reply(res, 200, ojson{{"data", {{"devices", list}}}});
  }
  if (rest == "request" && method == "POST") {
    const std::string terminalId = Text(body, "terminalId");
    if (terminalId.empty()) return Refuse(res, 400, "terminalId_required");
    TMultiPosDeviceState* d = DeviceByTerminal(m, terminalId);
    // A terminal that asks again reuses its entry, so repeated requests do not create a second
    // device.
    if (!d) {
      const int64_t id = m.NextDeviceId++;
      d = &m.Devices[id];
      d->Id = id;
      d->TerminalId = terminalId;
    }
    // An approved device keeps its status and code when it asks again; a rejected or revoked one
    // goes back to pending and waits for a new decision.
    if (d->Status != "approved") {
      d->Status = "pending";
      // Multiplication and remainder come before the addition, which keeps the code within 100 to
      // 999 for positive ids: id 1 gives 137, and id 30 gives 1110 % 900 = 210, so 310.
      d->ConfirmCode = std::to_string(100 + d->Id * 37 % 900);
    }
    // Fields that are missing or empty leave the stored value alone, so a repeated request may
    // send only what changed.
    for (auto [key, field] : {std::pair{"deviceName", &d->DeviceName}, std::pair{"hostName", &d->HostName},
                              std::pair{"lanIpv4", &d->LanIpv4}, std::pair{"appVersion", &d->AppVersion}})
      if (!Text(body, key).empty()) *field = Text(body, key);
    d->RequestedAt = UtcIso();
    return Reply(res, 201, ojson{{"data", DeviceJson(m, *d)}});
  }
  if (rest == "me") {
    // A PATCH names the terminal in its body, the other methods in the query.
    const std::string terminalId = method == "PATCH" ? Text(body, "terminalId") : req.get_param_value("terminalId");
    TMultiPosDeviceState* d = DeviceByTerminal(m, terminalId);
    if (!d) return Refuse(res, 404, "device_not_found");
    if (method == "GET") {
      // Among these routes only this GET refreshes LastSeenAt, so a device counts as seen by
      // polling it.
      d->LastSeenAt = UtcIso();
      ojson j = DeviceJson(m, *d);
      // The main terminal's address is added only for an approved device, and only while an
      // endpoint is published.
      if (d->Status == "approved" && m.HasMainEndpoint) {
        ojson main = EndpointJson(m, store->StoreId);
        j["mainEndpoint"] = {{"lanIpv4", main["lanIpv4"]}, {"lanIpv4List", main["lanIpv4List"]},
                             {"hubPort", main["hubPort"]}};
      }
      return Reply(res, 200, ojson{{"data", j}});
    }
    if (method == "PATCH") {
      // Unlike "request", this also accepts an empty name, which clears the stored one.
      d->DeviceName = Text(body, "deviceName");
      return Reply(res, 200, ojson{{"data", DeviceJson(m, *d)}});
    }
    if (method == "DELETE") {
      // Copied first because erasing destroys the entry d points to, while the reply still has to
      // show the device. The "cancelled" status exists only in that reply.
      TMultiPosDeviceState gone = *d;
      gone.Status = "cancelled";
      m.Devices.erase(gone.Id);
      return Reply(res, 200, ojson{{"data", DeviceJson(m, gone)}});
    }
  }
  // devices/<id> and devices/<id>/<action>, main terminal only.
  const size_t slash = rest.find('/');
  // With no slash, substr takes the whole rest, so "12" and "12/approve" both yield 12. Text that
  // does not parse as a number ends in a 404.
  const auto id = TryStrToInt64(rest.substr(0, slash));
  if (!id) return Refuse(res, 404, "not_found");
  if (!asMain) return Refuse(res, 403, "main_only");
  auto it = m.Devices.find(*id);
  if (it == m.Devices.end()) return Refuse(res, 404, "device_not_found");
  TMultiPosDeviceState& d = it->second;
  if (slash == std::string::npos && method == "PATCH") {
    d.DeviceName = Text(body, "deviceName");
    return Reply(res, 200, ojson{{"data", DeviceJson(m, d)}});
  }
  const std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  if (method != "POST") return Refuse(res, 404, "not_found");
  if (action == "approve") {
    if (!Text(body, "deviceName").empty()) d.DeviceName = Text(body, "deviceName");
    const std::string replaced = Text(body, "replaceTerminalId");
    // Approval can retire the terminal being replaced: it is revoked and loses its token. The id
    // test keeps a device from revoking itself when it names its own terminal.
    for (auto& [otherId, other] : m.Devices)
      if (otherId != d.Id && !replaced.empty() && other.TerminalId == replaced) {
        other.Status = "revoked";
        other.DeviceToken.clear();
      }
    d.Status = "approved";
    // Built from the id and the next free id: device 3 with NextDeviceId 4 gets "devtok-3-31676".
    // Approving it again gives the same token until another device registers.
    d.DeviceToken = "devtok-" + std::to_string(d.Id) + "-" + std::to_string(m.NextDeviceId * 7919);
  } else if (action == "reject" || action == "revoke") {
    // The entry stays in the map, so the terminal can still read its new status through "me".
    d.Status = action == "reject" ? "rejected" : "revoked";
    d.DeviceToken.clear();
  } else if (action == "identify") {
    // Sets a moment 30 seconds ahead and leaves status and token alone.
    d.IdentifyUntil = UtcIso(30);
  } else {
    return Refuse(res, 404, "not_found");
  }
  return Reply(res, 200, ojson{{"data", DeviceJson(m, d)}});
}

}  // namespace varnel::test
