// The back office's multi-terminal records: where the main terminal is
// reached, pairing codes, the grace anchor, device tokens and the registry
// of sub devices.
#include "backoffice/ServerApiMultiPos.h"

#include <functional>
#include <stdexcept>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpOffUi.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

constexpr const char* kMultiPosPath = "/api/pos/multi-pos";
constexpr const char* kNoMainText = "등록된 메인 POS 주소가 없습니다.";

std::string WithStatus(const std::string& text, int status) { return text + " (HTTP " + std::to_string(status) + ")"; }

}  // namespace

std::string MultiPosWaitText() {
  return UiText("서버에서 매장의 POS 정보를 확인하는 중입니다…", "Checking the store's terminals with the back office…");
}

namespace {

// A trimmed id or query value, made safe for the address.
std::string Enc(const std::string& value) { return PercentEncode(TrimText(value)); }

// A list or an object is no text and is never written back out.
std::string ElementText(const nlohmann::json& e) {
  if (e.is_null() || e.is_array() || e.is_object()) return std::string();
  return e.is_string() ? e.get<std::string>() : e.dump();
}

// The answer of one framed call; Status 0 when none arrived.
struct TFramed {
  int Status = 0;
  std::string Body;
  bool Raised = false;  // the request failed on the way (a status may still have come)
  std::string Error;
};

// The request frame of these calls: the short time-out profile, the session
// token as the whole Authorization value, the JSON type only with a body,
// one request line in the log, and a failure's own words there too.
TFramed SendFramed(const std::string& logPrefix, const std::string& method, const std::string& url,
                   const std::string& token, const ojson* body, const std::set<int>& accepted) {
  TFramed out;
  TServerHttpClient client;
  if (body) client.SetRequestHeader("Content-Type", "application/json");
  client.SetRequestHeader("Authorization", token);
  client.ConnectTimeoutMs = 5000;
  client.IoTimeoutMs = 8000;
  LogLine(logPrefix + url);
  try {
    SendOffUiThread(client, method, url, body ? body->dump() : std::string(), accepted, MultiPosWaitText());
  } catch (const std::exception& e) {
    out.Raised = true;
    out.Error = LoggedRequestFailureText(logPrefix + url, e);
  }
  out.Status = client.ResponseCode();
  out.Body = client.ResponseBody();
  return out;
}

// The frame's status and failure text go into the record; false when no
// answer came (the call ends there).
template <typename TResult>
bool Answered(TResult& r, const TFramed& a) {
  r.HttpStatus = a.Status;
  r.ErrorMessage = a.Error;
  return a.Status != 0;
}

// A JSON body; text that is no JSON raises to the caller.
nlohmann::json ParseBody(const std::string& body) { return ParseJsonInput(body); }

nlohmann::json ParseObjectBody(const std::string& body, const char* operation) {
  nlohmann::json root = ParseBody(body);
  if (!root.is_object()) throw std::runtime_error(std::string(operation) + ": the answer is not a JSON object");
  return root;
}

// The "data" envelope when it is an object, else the root.
const nlohmann::json& DataOrRoot(const nlohmann::json& root) {
  if (root.is_object()) {
    auto it = root.find("data");
    if (it != root.end() && it->is_object()) return *it;
  }
  return root;
}

// A TCP port, 0 when the member is missing or no port.
int PortMember(const nlohmann::json& d, const char* key) {
  int port = 0;
  std::string error;
  return ReadJsonInt(d, key, 0, 65535, port, error) ? port : 0;
}

// A count, 0 when the member is missing or no count.
int CountMember(const nlohmann::json& d, const char* key) {
  int n = 0;
  std::string error;
  return ReadJsonInt(d, key, 0, INT32_MAX, n, error) ? n : 0;
}

void FillEndpoint(TMultiPosMainEndpoint& r, const nlohmann::json& d) {
  r.LanIpv4 = JsonStr(&d, "lanIpv4");
  r.LanIpv4List = ReadLanIpv4List(d);
  r.UpdatedAt = JsonStr(&d, "updatedAt");
  r.PendingDeviceCount = CountMember(d, "pendingDeviceCount");
}

std::string DevicesUrl(const std::string& baseUrl, const std::string& rest) {
  return NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/devices" + rest;
}

std::string StoreTerminalQuery(const std::string& storeId, const std::string& terminalId) {
  return "?storeId=" + Enc(storeId) + "&terminalId=" + Enc(terminalId);
}

void PutIfNotEmpty(ojson& body, const char* key, const std::string& value) {
  std::string v = TrimText(value);
  if (!v.empty()) body[key] = v;
}

// One registry call: the device of a 2xx JSON answer, else the answer's
// error text, else the call's own text with the status.
TMultiPosDeviceResult DeviceCall(const std::string& method, const std::string& url, const std::string& token,
                                 const ojson* body, const std::function<std::string(int)>& fallback) {
  TMultiPosDeviceResult r;
  std::string error, bodyText;
  nlohmann::json data;
  bool hasData = false;
  int status = 0;
  const bool sent = TServerApiClient::SendJson(method, url, token, body ? body->dump() : std::string(), error, data,
                                               hasData, bodyText, status);
  r.HttpStatus = status;
  r.ErrorMessage = error;
  if (sent) {
    if (hasData) {
      r.Device = ParseDeviceInfo(data);
      r.Ok = true;
    }
    return r;
  }
  if (TrimText(r.ErrorMessage).empty()) r.ErrorMessage = fallback(status);
  return r;
}

}  // namespace

std::string ReadLanIpv4List(const nlohmann::json& obj) {
  std::string list;
  if (obj.is_object()) {
    auto it = obj.find("lanIpv4List");
    if (it != obj.end() && it->is_array())
      for (const auto& e : *it) {
        const std::string text = TrimText(ElementText(e));
        if (text.empty()) continue;
        if (!list.empty()) list += "\n";
        list += text;
      }
  }
  return list.empty() ? TrimText(JsonStr(&obj, "lanIpv4")) : list;
}

std::vector<std::string> SplitLanIpv4List(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(ReplaceAll(text, ",", "\n"))) {
    std::string piece = TrimText(line);
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

TMultiPosDeviceInfo ParseDeviceInfo(const nlohmann::json& obj) {
  TMultiPosDeviceInfo d;
  if (!obj.is_object()) return d;
  d.Id = JsonInt64(&obj, "id");
  d.TerminalId = JsonStr(&obj, "terminalId");
  d.DeviceName = JsonStr(&obj, "deviceName");
  d.Status = TextToMultiPosDeviceStatus(JsonStr(&obj, "status"));
  d.ConfirmCode = JsonStr(&obj, "confirmCode");
  d.DeviceToken = JsonStr(&obj, "deviceToken");
  d.HostName = JsonStr(&obj, "hostName");
  d.LanIpv4 = JsonStr(&obj, "lanIpv4");
  d.IdentifyUntil = JsonStr(&obj, "identifyUntil");
  d.RequestedAt = JsonStr(&obj, "requestedAt");
  d.LastSeenAt = JsonStr(&obj, "lastSeenAt");
  d.DuplicateName = JsonBool(&obj, "duplicateName");
  auto main = obj.find("mainEndpoint");
  if (main != obj.end() && main->is_object()) {
    d.MainLanIpv4 = JsonStr(&*main, "lanIpv4");
    d.MainLanIpv4List = ReadLanIpv4List(*main);
    d.MainHubPort = PortMember(*main, "hubPort");
  }
  return d;
}

// ---- main endpoint, pairing, grace, tokens ----------------------------------

TMultiPosMainEndpoint TServerApiClient::PutMultiPosMainEndpoint(const std::string& baseUrl, const std::string& token,
                                                                const std::string& storeId,
                                                                const std::string& terminalId,
                                                                const std::string& lanIpv4ListText, int hubPort,
                                                                const std::string& appVersion) {
  TMultiPosMainEndpoint r;
  const std::vector<std::string> addresses = SplitLanIpv4List(lanIpv4ListText);
  if (addresses.empty()) {
    r.ErrorMessage = "등록할 LAN IP 목록이 비어 있습니다.";
    return r;
  }
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["terminalId"] = TrimText(terminalId);
  body["lanIpv4"] = addresses.front();
  body["lanIpv4List"] = addresses;
  body["hubPort"] = hubPort;
  body["role"] = "main";
  PutIfNotEmpty(body, "appVersion", appVersion);
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/main-endpoint";
  const TFramed a =
      SendFramed("ServerApiClient.PutMultiPosMainEndpoint: PUT ", "PUT", url, token, &body, AcceptedStatusSet4());
  if (!Answered(r, a)) return r;
  if (a.Status != 200 && a.Status != 201) {
    r.ErrorMessage = WithStatus("main-endpoint 등록 실패", a.Status);
    return r;
  }
  const nlohmann::json root = ParseObjectBody(a.Body, "PutMultiPosMainEndpoint");
  const nlohmann::json& d = DataOrRoot(root);
  FillEndpoint(r, d);
  r.HubPort = d.contains("hubPort") ? PortMember(d, "hubPort") : hubPort;
  r.ErrorMessage.clear();
  r.Ok = true;
  return r;
}

TMultiPosMainEndpoint TServerApiClient::GetMultiPosMainEndpoint(const std::string& baseUrl, const std::string& token,
                                                                const std::string& storeId) {
  TMultiPosMainEndpoint r;
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/main-endpoint?storeId=" + Enc(storeId);
  const TFramed a =
      SendFramed("ServerApiClient.GetMultiPosMainEndpoint: GET ", "GET", url, token, nullptr, AcceptedStatusSet3());
  if (!Answered(r, a)) return r;
  if (a.Status == 200) {
    const nlohmann::json root = ParseObjectBody(a.Body, "GetMultiPosMainEndpoint");
    const nlohmann::json& d = DataOrRoot(root);
    FillEndpoint(r, d);
    r.HubPort = PortMember(d, "hubPort");
    r.Ok = !TrimText(r.LanIpv4).empty();
    r.ErrorMessage = r.Ok ? std::string() : kNoMainText;
  } else if (a.Status == 404) {
    r.ErrorMessage = kNoMainText;
  } else {
    r.ErrorMessage = WithStatus("main-endpoint 조회 실패", a.Status);
  }
  return r;
}

TMultiPosMainEndpoint TServerApiClient::ClearMultiPosMainEndpoint(const std::string& baseUrl,
                                                                  const std::string& token,
                                                                  const std::string& storeId) {
  TMultiPosMainEndpoint r;
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["clear"] = true;
  body["role"] = "main";
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/main-endpoint";
  const TFramed a =
      SendFramed("ServerApiClient.ClearMultiPosMainEndpoint: PUT ", "PUT", url, token, &body, AcceptedStatusSet4());
  if (!Answered(r, a)) return r;
  r.Ok = a.Status == 200 || a.Status == 201;
  r.ErrorMessage = r.Ok ? std::string() : WithStatus("main-endpoint 해제 실패", a.Status);
  return r;
}

TMultiPosPairingResult TServerApiClient::CreateMultiPosPairing(const std::string& baseUrl, const std::string& token,
                                                               const std::string& storeId,
                                                               const std::string& pairingToken) {
  TMultiPosPairingResult r;
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["pairingToken"] = TrimText(pairingToken);
  body["role"] = "main";
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/pairing";
  const TFramed a =
      SendFramed("ServerApiClient.CreateMultiPosPairing: POST ", "POST", url, token, &body, AcceptedStatusSet4());
  if (!Answered(r, a)) return r;
  if (a.Status != 200 && a.Status != 201) {
    r.ErrorMessage = ErrorTextFromBody(a.Body, a.Status, WithStatus("페어링 발급 실패", a.Status));
    return r;
  }
  const nlohmann::json root = ParseObjectBody(a.Body, "CreateMultiPosPairing");
  const nlohmann::json& d = DataOrRoot(root);
  r.PairingCode = JsonStr(&d, "pairingCode");
  r.PairingToken = JsonStr(&d, "pairingToken");
  r.ExpiresAt = JsonStr(&d, "expiresAt");
  r.Ok = !TrimText(r.PairingCode).empty();
  r.ErrorMessage = r.Ok ? std::string() : "서버 응답에 페어링 코드가 없습니다.";
  return r;
}

namespace {

// Grace answers: any failure on the way is an answer-less failure; a JSON
// body is read from its "data" member when there is one.
TMultiPosGraceResult GraceCall(const std::string& logPrefix, const std::string& method, const std::string& url,
                               const std::string& token, const ojson* body, const std::set<int>& accepted,
                               const std::set<int>& ok, const char* failureText) {
  TMultiPosGraceResult r;
  const TFramed a = SendFramed(logPrefix, method, url, token, body, accepted);
  if (a.Raised) {
    r.ErrorMessage = a.Error;
    return r;
  }
  r.HttpStatus = a.Status;
  r.Ok = ok.count(a.Status) > 0;
  if (!r.Ok) {
    r.ErrorMessage = WithStatus(failureText, a.Status);
    return r;
  }
  if (LooksLikeJson(a.Body)) {
    const nlohmann::json root = ParseBody(a.Body);
    const nlohmann::json* d = &root;
    if (root.is_object() && root.contains("data")) d = &root["data"];
    r.GraceAnchorAt = JsonStr(d, "graceAnchorAt");
    r.ExpiresAt = JsonStr(d, "expiresAt");
    r.GraceState = JsonStr(d, "graceState");
    r.ServerNow = JsonStr(d, "serverNow");
  }
  return r;
}

}  // namespace

TMultiPosGraceResult TServerApiClient::GetMultiPosGrace(const std::string& baseUrl, const std::string& token,
                                                        const std::string& storeId, const std::string& querySuffix) {
  const std::string url =
      NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/grace?storeId=" + Enc(storeId) + querySuffix;
  return GraceCall("ServerApiClient.GetMultiPosGrace: GET ", "GET", url, token, nullptr, AcceptedStatusSet3(), {200},
                   "grace 조회 실패");
}

TMultiPosGraceResult TServerApiClient::PutMultiPosGrace(const std::string& baseUrl, const std::string& token,
                                                        const std::string& storeId, const std::string& graceAnchorAt,
                                                        bool clear) {
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["role"] = "main";
  if (clear)
    body["clear"] = true;
  else
    body["graceAnchorAt"] = TrimText(graceAnchorAt);
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/grace";
  return GraceCall("ServerApiClient.PutMultiPosGrace: PUT ", "PUT", url, token, &body, AcceptedStatusSet4(),
                   {200, 201}, "grace 갱신 실패");
}

TMultiPosDeviceTokensResult TServerApiClient::GetMultiPosDeviceTokens(const std::string& baseUrl,
                                                                      const std::string& token,
                                                                      const std::string& storeId,
                                                                      const std::string& terminalId) {
  TMultiPosDeviceTokensResult r;
  const std::string url = NormalizeBaseUrl(baseUrl) + kMultiPosPath + "/devices/tokens?storeId=" + Enc(storeId) +
                          "&role=main&terminalId=" + Enc(terminalId);
  const TFramed a =
      SendFramed("ServerApiClient.GetMultiPosDeviceTokens: GET ", "GET", url, token, nullptr, AcceptedStatusSet3());
  if (a.Raised) {
    r.ErrorMessage = a.Error;
    return r;
  }
  r.HttpStatus = a.Status;
  r.Ok = a.Status == 200;
  if (!r.Ok) {
    r.ErrorMessage = WithStatus("device tokens 조회 실패", a.Status);
    return r;
  }
  if (LooksLikeJson(a.Body)) {
    const nlohmann::json root = ParseBody(a.Body);
    const nlohmann::json& d = DataOrRoot(root);
    auto devices = d.is_object() ? d.find("devices") : d.end();
    if (d.is_object() && devices != d.end() && devices->is_array()) {
      r.HasDeviceList = true;
      for (const auto& e : *devices) {
        TMultiPosDeviceTokenEntry entry;
        if (e.is_object()) {
          entry.TerminalId = JsonStr(&e, "terminalId");
          entry.DeviceName = JsonStr(&e, "deviceName");
          entry.DeviceToken = JsonStr(&e, "deviceToken");
        }
        r.Devices.push_back(entry);
      }
    }
  }
  return r;
}

// ---- device registry --------------------------------------------------------

TMultiPosDeviceResult TServerApiClient::RequestMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                              const std::string& storeId,
                                                              const std::string& terminalId,
                                                              const std::string& deviceName,
                                                              const std::string& hostName,
                                                              const std::string& lanIpv4,
                                                              const std::string& appVersion) {
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["terminalId"] = TrimText(terminalId);
  PutIfNotEmpty(body, "deviceName", deviceName);
  PutIfNotEmpty(body, "hostName", hostName);
  PutIfNotEmpty(body, "lanIpv4", lanIpv4);
  PutIfNotEmpty(body, "appVersion", appVersion);
  return DeviceCall("POST", DevicesUrl(baseUrl, "/request"), token, &body,
                    [](int status) { return WithStatus("단말 등록 요청 실패", status); });
}

TMultiPosDeviceResult TServerApiClient::GetMultiPosDeviceStatus(const std::string& baseUrl, const std::string& token,
                                                                const std::string& storeId,
                                                                const std::string& terminalId) {
  return DeviceCall("GET", DevicesUrl(baseUrl, "/me" + StoreTerminalQuery(storeId, terminalId)), token, nullptr,
                    [](int status) { return WithStatus("단말 상태 조회 실패", status); });
}

TMultiPosDeviceResult TServerApiClient::RenameMultiPosDeviceSelf(const std::string& baseUrl, const std::string& token,
                                                                 const std::string& storeId,
                                                                 const std::string& terminalId,
                                                                 const std::string& deviceName) {
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["terminalId"] = TrimText(terminalId);
  body["deviceName"] = TrimText(deviceName);
  return DeviceCall("PATCH", DevicesUrl(baseUrl, "/me"), token, &body,
                    [](int status) { return WithStatus("이름 변경 실패", status); });
}

TMultiPosDeviceResult TServerApiClient::CancelMultiPosDeviceRequest(const std::string& baseUrl,
                                                                    const std::string& token,
                                                                    const std::string& storeId,
                                                                    const std::string& terminalId) {
  return DeviceCall("DELETE", DevicesUrl(baseUrl, "/me" + StoreTerminalQuery(storeId, terminalId)), token, nullptr,
                    [](int status) { return WithStatus("등록 취소 실패", status); });
}

TMultiPosDeviceListResult TServerApiClient::ListMultiPosDevices(const std::string& baseUrl, const std::string& token,
                                                                const std::string& storeId) {
  TMultiPosDeviceListResult r;
  std::string error, bodyText;
  nlohmann::json data;
  bool hasData = false;
  int status = 0;
  const bool sent = SendJson("GET", DevicesUrl(baseUrl, "?storeId=" + Enc(storeId) + "&role=main"), token,
                             std::string(), error, data, hasData, bodyText, status);
  r.HttpStatus = status;
  r.ErrorMessage = error;
  if (!sent) {
    if (TrimText(r.ErrorMessage).empty()) r.ErrorMessage = WithStatus("단말 목록 조회 실패", status);
    return r;
  }
  // A 2xx answer that is no JSON tells nothing about the devices.
  if (!hasData) return r;
  r.Ok = true;
  auto devices = data.is_object() ? data.find("devices") : data.end();
  if (data.is_object() && devices != data.end() && devices->is_array())
    for (const auto& e : *devices) r.Devices.push_back(ParseDeviceInfo(e));
  return r;
}

TMultiPosDeviceResult TServerApiClient::MultiPosDeviceAction(const std::string& baseUrl, const std::string& token,
                                                             const std::string& storeId, int64_t deviceId,
                                                             const std::string& action,
                                                             const std::string& deviceName,
                                                             const std::string& replaceTerminalId) {
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["role"] = "main";
  PutIfNotEmpty(body, "deviceName", deviceName);
  PutIfNotEmpty(body, "replaceTerminalId", replaceTerminalId);
  const std::string act = TrimText(action);
  return DeviceCall("POST", DevicesUrl(baseUrl, "/" + std::to_string(deviceId) + "/" + PercentEncode(act)), token,
                    &body, [act](int status) { return WithStatus("단말 " + act + " 실패", status); });
}

TMultiPosDeviceResult TServerApiClient::ApproveMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                              const std::string& storeId, int64_t deviceId,
                                                              const std::string& deviceName,
                                                              const std::string& replaceTerminalId) {
  return MultiPosDeviceAction(baseUrl, token, storeId, deviceId, "approve", deviceName, replaceTerminalId);
}

TMultiPosDeviceResult TServerApiClient::RejectMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                             const std::string& storeId, int64_t deviceId) {
  return MultiPosDeviceAction(baseUrl, token, storeId, deviceId, "reject", "", "");
}

TMultiPosDeviceResult TServerApiClient::RevokeMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                             const std::string& storeId, int64_t deviceId) {
  return MultiPosDeviceAction(baseUrl, token, storeId, deviceId, "revoke", "", "");
}

TMultiPosDeviceResult TServerApiClient::IdentifyMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                               const std::string& storeId, int64_t deviceId) {
  return MultiPosDeviceAction(baseUrl, token, storeId, deviceId, "identify", "", "");
}

TMultiPosDeviceResult TServerApiClient::RenameMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                             const std::string& storeId, int64_t deviceId,
                                                             const std::string& deviceName) {
  ojson body;
  body["storeId"] = TrimText(storeId);
  body["role"] = "main";
  body["deviceName"] = TrimText(deviceName);
  return DeviceCall("PATCH", DevicesUrl(baseUrl, "/" + std::to_string(deviceId)), token, &body,
                    [](int status) { return WithStatus("단말 이름 변경 실패", status); });
}

}  // namespace varnel
