#include "hub/MultiPosSettingsService.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

std::mutex g_lock;
std::string g_seededFor;  // database name the defaults were written to

constexpr const char* kRoleKey = "multi_pos_role";
constexpr const char* kHubPortKey = "multi_pos_hub_port";
constexpr const char* kUseManualMainKey = "multi_pos_use_manual_main";
constexpr const char* kManualMainHostKey = "multi_pos_manual_main_host";
constexpr const char* kManualMainPortKey = "multi_pos_manual_main_port";
constexpr const char* kAdvertiseKey = "multi_pos_advertise_ipv4";
constexpr const char* kAdvertiseChosenKey = "multi_pos_advertise_ipv4_chosen";
constexpr const char* kPairingTokenKey = "multi_pos_pairing_token";
constexpr const char* kTerminalIdKey = "multi_pos_instance_terminal_id";
constexpr const char* kLastSessionOkKey = "multi_pos_last_session_ok_at";
constexpr const char* kLastPairingCodeKey = "multi_pos_last_pairing_code";
constexpr const char* kLastPairingExpiresKey = "multi_pos_last_pairing_expires_at";
constexpr const char* kApprovedTokensKey = "multi_pos_approved_tokens";
constexpr const char* kPendingCountKey = "multi_pos_pending_device_count";
constexpr const char* kDeviceStatusKey = "multi_pos_device_status";
constexpr const char* kDeviceNameKey = "multi_pos_device_name";
constexpr const char* kDeviceTokenKey = "multi_pos_device_token";
constexpr const char* kConfirmCodeKey = "multi_pos_device_confirm_code";
constexpr const char* kIdentifyUntilKey = "multi_pos_device_identify_until";

constexpr const char* kSignInSettingsText = "멀티 POS 설정 변경은 서버 로그인 후에만 가능합니다.";

std::string Read(const char* key) {
  TMultiPosSettingsService::EnsureDefaults();
  return TrimText(TServerSessionService::GetAppSetting(key));
}

void Write(const char* key, const std::string& value) { TServerSessionService::SetAppSetting(key, TrimText(value)); }

int ReadPort(const char* key) {
  auto port = TryStrToInt(Read(key));
  return port && *port >= 1 && *port <= 65535 ? *port : TMultiPosSettingsService::kDefaultHubPort;
}

void RequireSignedIn(const char* text) {
  if (!TServerSessionService::IsSignedIn()) throw EMultiPosSettingsError(text);
}

// The grace check of the role and pairing setters never makes an anchor.
void RequireGraceOpen(const char* text) {
  if (TMultiPosSettingsService::ComputeGraceState(false) == TMultiPosGraceState::Expired)
    throw EMultiPosSettingsError(text);
}

void SetPort(const char* key, int port, const char* rangeText) {
  if (port < 1 || port > 65535) throw EMultiPosSettingsError(rangeText);
  RequireSignedIn(kSignInSettingsText);
  Write(key, std::to_string(port));
}

// A part of a stored device line: no TAB, CR or LF inside.
std::string CleanPart(const std::string& text) {
  std::string s = TrimText(text);
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

// The identity as the UI thread last loaded or set it, for the hub client's
// workers: the settings cache goes stale and a worker may not read the table.
struct TIdentityCopy {
  std::mutex Lock;
  uint64_t Opening = 0;  // the database's opening it was read from
  std::string TerminalId;
  std::string TerminalName;
};

TIdentityCopy& IdentityCopy() {
  static TIdentityCopy copy;
  return copy;
}

enum class TIdentityPart { Id, Name };

void KeepIdentity(TIdentityPart part, const std::string& value) {
  if (!dmDatabase || !IsMainThread()) return;
  const uint64_t opening = dmDatabase->Connection().OpenSerial();
  TIdentityCopy& c = IdentityCopy();
  std::lock_guard<std::mutex> g(c.Lock);
  if (c.Opening != opening) {
    c.Opening = opening;
    c.TerminalId.clear();
    c.TerminalName.clear();
  }
  (part == TIdentityPart::Id ? c.TerminalId : c.TerminalName) = value;
}

// Empty when the UI thread has not loaded it from this database.
std::string KeptIdentity(TIdentityPart part) {
  // The opening, not the path: the UI thread may be opening the file again.
  const uint64_t opening = dmDatabase ? dmDatabase->Connection().OpenSerial() : 0;
  TIdentityCopy& c = IdentityCopy();
  std::lock_guard<std::mutex> g(c.Lock);
  if (opening == 0 || c.Opening != opening) return std::string();
  return part == TIdentityPart::Id ? c.TerminalId : c.TerminalName;
}

std::string ReadDisplayName() {
  const std::string name = TMultiPosSettingsService::GetDeviceName();
  if (!name.empty()) return name;
  switch (TMultiPosSettingsService::GetRole()) {
    case TMultiPosRole::Main:
      return kMainTerminalDefaultName;
    case TMultiPosRole::Sub:
      return kSubTerminalDefaultName;
    default:
      return kStandaloneTerminalDefaultName;
  }
}

// A write of the name or the role: the UI thread names itself anew; a
// worker's write leaves the next worker to the settings.
void RenewKeptName() {
  if (dmDatabase && IsMainThread()) {
    KeepIdentity(TIdentityPart::Name, ReadDisplayName());
    return;
  }
  TIdentityCopy& c = IdentityCopy();
  std::lock_guard<std::mutex> g(c.Lock);
  c.TerminalName.clear();
}
}  // namespace

// ---- defaults and role ------------------------------------------------------

void TMultiPosSettingsService::EnsureDefaults() {
  if (!dmDatabase || !IsMainThread()) return;
  const std::string db = dmDatabase->Connection().DatabaseName;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_seededFor == db) return;
    g_seededFor = db;
  }
  try {
    const std::string port = std::to_string(kDefaultHubPort);
    const std::pair<const char*, std::string> defaults[] = {
        {kRoleKey, "standalone"},
        {kHubPortKey, port},
        {kUseManualMainKey, "false"},
        {kManualMainPortKey, port},
    };
    for (const auto& [key, value] : defaults)
      if (TrimText(TServerSessionService::GetAppSetting(key)).empty())
        TServerSessionService::SetAppSetting(key, value);
  } catch (...) {
    std::lock_guard<std::mutex> g(g_lock);
    g_seededFor.clear();
    throw;
  }
}

TMultiPosRole TMultiPosSettingsService::GetRole() { return TextToMultiPosRole(Read(kRoleKey)); }

bool TMultiPosSettingsService::IsMultiPosRole() { return GetRole() != TMultiPosRole::Standalone; }

void TMultiPosSettingsService::SetRole(TMultiPosRole role) {
  RequireSignedIn("멀티 POS 역할 변경은 서버 로그인 후에만 가능합니다.");
  RequireGraceOpen("유예기간이 만료되어 역할/페어링을 변경할 수 없습니다. 서버에 다시 로그인해 주세요.");
  Write(kRoleKey, MultiPosRoleToText(role));
  RenewKeptName();
}

void TMultiPosSettingsService::ForceStandaloneRole() {
  Write(kRoleKey, "standalone");
  RenewKeptName();
}

std::string TMultiPosSettingsService::RoleDisplayText(TMultiPosRole role) {
  switch (role) {
    case TMultiPosRole::Main:
      return UiText("메인 POS", "Main POS");
    case TMultiPosRole::Sub:
      return UiText("주문 서브 POS", "Order sub POS");
    default:
      return UiText("사용 안 함", "Not in use");
  }
}

// ---- hub port and manual main address --------------------------------------

int TMultiPosSettingsService::GetHubPort() { return ReadPort(kHubPortKey); }

void TMultiPosSettingsService::SetHubPort(int port) { SetPort(kHubPortKey, port, "Hub 포트가 올바르지 않습니다."); }

int TMultiPosSettingsService::GetManualMainPort() { return ReadPort(kManualMainPortKey); }

void TMultiPosSettingsService::SetManualMainPort(int port) {
  SetPort(kManualMainPortKey, port, "메인 Hub 포트가 올바르지 않습니다.");
}

std::string TMultiPosSettingsService::GetManualMainHost() { return Read(kManualMainHostKey); }

void TMultiPosSettingsService::SetManualMainHost(const std::string& host) {
  RequireSignedIn(kSignInSettingsText);
  Write(kManualMainHostKey, host);
}

bool TMultiPosSettingsService::GetUseManualMain() { return SameTextAscii(Read(kUseManualMainKey), "true"); }

void TMultiPosSettingsService::SetUseManualMain(bool useManual) {
  RequireSignedIn(kSignInSettingsText);
  Write(kUseManualMainKey, useManual ? "true" : "false");
}

std::string TMultiPosSettingsService::GetAdvertiseIpv4() { return Read(kAdvertiseKey); }

void TMultiPosSettingsService::SetAdvertiseIpv4(const std::string& text) {
  RequireSignedIn(kSignInSettingsText);
  DbWrite([&] {
    Write(kAdvertiseKey, text);
    Write(kAdvertiseChosenKey, "false");
  });
}

void TMultiPosSettingsService::SetChosenAdvertiseIpv4(const std::string& text) {
  RequireSignedIn(kSignInSettingsText);
  DbWrite([&] {
    Write(kAdvertiseKey, text);
    Write(kAdvertiseChosenKey, TrimText(text).empty() ? "false" : "true");
  });
}

bool TMultiPosSettingsService::IsAdvertiseIpv4Chosen() {
  return SameTextAscii(Read(kAdvertiseChosenKey), "true") && !Read(kAdvertiseKey).empty();
}

// ---- pairing token ------------------------------------------------------------

std::string TMultiPosSettingsService::ReadPairingToken() { return Read(kPairingTokenKey); }

std::string TMultiPosSettingsService::GetPairingToken() {
  std::string token = ReadPairingToken();
  if (!token.empty()) return token;
  // A worker's empty read may only be a cold cache; the token is made by the UI thread.
  if (!dmDatabase || !IsMainThread()) {
    LogLine("MultiPosSettingsService.GetPairingToken: empty on a worker thread; none made there");
    return std::string();
  }
  return RegeneratePairingToken();
}

std::string TMultiPosSettingsService::RegeneratePairingToken() {
  const std::string token = ReplaceAll(TAppId::NewId(), "-", "");
  SetPairingToken(token);
  return token;
}

void TMultiPosSettingsService::SetPairingToken(const std::string& token) {
  RequireSignedIn(kSignInSettingsText);
  RequireGraceOpen("유예기간이 만료되어 페어링을 변경할 수 없습니다. 서버에 다시 로그인해 주세요.");
  Write(kPairingTokenKey, token);
}

void TMultiPosSettingsService::ClearPairingToken() { Write(kPairingTokenKey, ""); }

std::string TMultiPosSettingsService::GetMaskedPairingToken() {
  const std::string token = ReadPairingToken();
  if (token.empty()) return "(없음)";
  if (Utf8CodePointCount(token) <= 8) return "********";
  return std::string(Utf8FirstCodePoints(token, 4)) + "********" + std::string(Utf8LastCodePoints(token, 4));
}

void TMultiPosSettingsService::SetLastPairingCode(const std::string& code, const std::string& expiresAt) {
  SetAppSettings({kLastPairingCodeKey, kLastPairingExpiresKey}, {TrimText(code), TrimText(expiresAt)});
}

std::string TMultiPosSettingsService::GetLastPairingCode() { return Read(kLastPairingCodeKey); }

std::string TMultiPosSettingsService::GetLastPairingExpiresAt() { return Read(kLastPairingExpiresKey); }

// ---- identity -------------------------------------------------------------------

std::string TMultiPosSettingsService::GetTerminalId() {
  if (!IsMainThread()) {
    std::string kept = KeptIdentity(TIdentityPart::Id);
    return kept.empty() ? Read(kTerminalIdKey) : kept;
  }
  std::string id = Read(kTerminalIdKey);
  if (id.empty() && dmDatabase) {
    id = TAppId::NewId();
    TServerSessionService::SetAppSetting(kTerminalIdKey, id);
  }
  KeepIdentity(TIdentityPart::Id, id);
  return id;
}

std::string TMultiPosSettingsService::GetTerminalDisplayName() {
  if (!IsMainThread()) {
    std::string kept = KeptIdentity(TIdentityPart::Name);
    return kept.empty() ? ReadDisplayName() : kept;
  }
  std::string name = ReadDisplayName();
  KeepIdentity(TIdentityPart::Name, name);
  return name;
}

// ---- connection bookkeeping -------------------------------------------------------

void TMultiPosSettingsService::MarkSessionOk() {
  Write(kLastSessionOkKey, FormatDateTime("yyyy-mm-dd hh:nn:ss", NowLocal()));
}

std::string TMultiPosSettingsService::GetLastSessionOkAt() { return Read(kLastSessionOkKey); }

void TMultiPosSettingsService::ClearLastSessionOkAt() { Write(kLastSessionOkKey, ""); }

// ---- approved sub devices -------------------------------------------------------
// One device a line, CR LF after each: token TAB terminal id TAB name.

TMultiPosDeviceTokenArray TMultiPosSettingsService::LoadApprovedDevices() {
  TMultiPosDeviceTokenArray devices;
  for (const std::string& raw : SplitLines(Read(kApprovedTokensKey))) {
    const std::string line = TrimText(raw);
    TMultiPosDeviceTokenEntry e;
    const size_t tab1 = line.find('\t');
    e.DeviceToken = TrimText(line.substr(0, tab1));
    if (tab1 != std::string::npos) {
      const std::string rest = line.substr(tab1 + 1);
      const size_t tab2 = rest.find('\t');
      e.TerminalId = TrimText(rest.substr(0, tab2));
      if (tab2 != std::string::npos) e.DeviceName = TrimText(rest.substr(tab2 + 1));
    }
    if (!e.DeviceToken.empty()) devices.push_back(std::move(e));
  }
  return devices;
}

void TMultiPosSettingsService::SaveApprovedDevices(const TMultiPosDeviceTokenArray& devices) {
  std::string text;
  for (const auto& d : devices) {
    const std::string token = CleanPart(d.DeviceToken);
    if (token.empty()) continue;
    text += token + "\t" + CleanPart(d.TerminalId) + "\t" + CleanPart(d.DeviceName) + "\r\n";
  }
  // Stored as built: the last line keeps its CR LF.
  TServerSessionService::SetAppSetting(kApprovedTokensKey, text);
}

void TMultiPosSettingsService::UpsertApprovedDevice(const std::string& terminalId, const std::string& deviceName,
                                                    const std::string& deviceToken) {
  const std::string id = TrimText(terminalId), name = TrimText(deviceName), token = TrimText(deviceToken);
  TMultiPosDeviceTokenArray devices = LoadApprovedDevices();
  auto byId = [&](const TMultiPosDeviceTokenEntry& e) { return e.TerminalId == id; };
  if (!token.empty()) {
    auto it = devices.end();
    if (!id.empty()) it = std::find_if(devices.begin(), devices.end(), byId);
    if (it == devices.end())
      it = std::find_if(devices.begin(), devices.end(),
                        [&](const TMultiPosDeviceTokenEntry& e) { return e.DeviceToken == token; });
    if (it == devices.end()) it = devices.insert(devices.end(), TMultiPosDeviceTokenEntry{});
    it->DeviceToken = token;
    if (!id.empty()) it->TerminalId = id;
    if (!name.empty()) it->DeviceName = name;
    SaveApprovedDevices(devices);
  } else if (!id.empty() && !name.empty()) {
    auto it = std::find_if(devices.begin(), devices.end(), byId);
    if (it == devices.end()) return;
    it->DeviceName = name;
    SaveApprovedDevices(devices);
  }
}

void TMultiPosSettingsService::RemoveApprovedDevice(const std::string& terminalId) {
  const std::string id = TrimText(terminalId);
  if (id.empty()) return;
  TMultiPosDeviceTokenArray devices = LoadApprovedDevices();
  std::erase_if(devices, [&](const TMultiPosDeviceTokenEntry& e) { return e.TerminalId == id; });
  SaveApprovedDevices(devices);
}

int TMultiPosSettingsService::GetPendingDeviceCount() {
  auto count = TryStrToInt(Read(kPendingCountKey));
  return count && *count > 0 ? *count : 0;
}

void TMultiPosSettingsService::SetPendingDeviceCount(int count) {
  Write(kPendingCountKey, std::to_string(std::max(count, 0)));
}

// ---- this terminal's registration ----------------------------------------------------

TMultiPosDeviceStatus TMultiPosSettingsService::GetDeviceStatus() {
  return TextToMultiPosDeviceStatus(Read(kDeviceStatusKey));
}

void TMultiPosSettingsService::SetDeviceStatus(TMultiPosDeviceStatus status) {
  Write(kDeviceStatusKey, MultiPosDeviceStatusToText(status));
}

std::string TMultiPosSettingsService::GetDeviceName() { return Read(kDeviceNameKey); }
void TMultiPosSettingsService::SetDeviceName(const std::string& name) {
  Write(kDeviceNameKey, name);
  RenewKeptName();
}
std::string TMultiPosSettingsService::GetDeviceToken() { return Read(kDeviceTokenKey); }
void TMultiPosSettingsService::SetDeviceToken(const std::string& token) { Write(kDeviceTokenKey, token); }
std::string TMultiPosSettingsService::GetConfirmCode() { return Read(kConfirmCodeKey); }
void TMultiPosSettingsService::SetConfirmCode(const std::string& code) { Write(kConfirmCodeKey, code); }
std::string TMultiPosSettingsService::GetIdentifyUntil() { return Read(kIdentifyUntilKey); }
void TMultiPosSettingsService::SetIdentifyUntil(const std::string& text) { Write(kIdentifyUntilKey, text); }

void TMultiPosSettingsService::ClearDeviceFields() {
  SetAppSettings({kDeviceStatusKey, kDeviceNameKey, kDeviceTokenKey, kConfirmCodeKey, kIdentifyUntilKey},
                 {"", "", "", "", ""});
  RenewKeptName();
}

void TMultiPosSettingsService::ResetForTests() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_seededFor.clear();
  }
  TIdentityCopy& c = IdentityCopy();
  std::lock_guard<std::mutex> g(c.Lock);
  c.Opening = 0;
  c.TerminalId.clear();
  c.TerminalName.clear();
}

}  // namespace varnel
