#pragma once
// Types of the multi-terminal setup: the role, this terminal's registration
// status, the grace state, their stored texts, and the records the settings,
// the hub client and the back office's multi-terminal calls pass around.
// They sit in a module of their own below the back-office client, which
// fills the records, and the hub, which calls it.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

enum class TMultiPosRole : std::uint8_t { Standalone = 0, Main = 1, Sub = 2 };

enum class TMultiPosDeviceStatus : std::uint8_t { None = 0, Pending = 1, Approved = 2, Rejected = 3, Revoked = 4 };

// None: not a main or sub terminal, or signed in without a grace anchor.
enum class TMultiPosGraceState : std::uint8_t { None = 0, InGrace = 1, Expired = 2 };

// Trimmed and lower-cased: "main", "sub"; anything else is standalone.
TMultiPosRole TextToMultiPosRole(const std::string& text);
std::string MultiPosRoleToText(TMultiPosRole role);
// Trimmed and lower-cased, exact: "pending", "approved", "rejected",
// "revoked"; anything else is none.
TMultiPosDeviceStatus TextToMultiPosDeviceStatus(const std::string& text);
std::string MultiPosDeviceStatusToText(TMultiPosDeviceStatus status);

// "/hub/v1/health" and "/hub/v1/session" as a sub terminal reads them.
struct TLocalHubHealthResult {
  bool Ok = false;
  int HttpStatus = 0;
  std::string Role;
  std::string StoreId;
  std::string TerminalId;
  int HubPort = 0;
  std::string GraceState;
  bool WriteAllowed = true;
  std::string ErrorMessage;
  std::string RawBody;
};

// The main terminal's published address as the back office returns it.
struct TMultiPosMainEndpoint {
  bool Ok = false;
  int HttpStatus = 0;
  std::string LanIpv4;      // the first address
  std::string LanIpv4List;  // every address, one a line
  int HubPort = 0;
  std::string UpdatedAt;
  int PendingDeviceCount = 0;  // sub devices waiting for approval
  std::string ErrorMessage;
};

struct TMultiPosPairingResult {
  bool Ok = false;
  int HttpStatus = 0;
  std::string PairingCode;
  std::string PairingToken;
  std::string ExpiresAt;
  std::string ErrorMessage;
};

struct TMultiPosGraceResult {
  bool Ok = false;
  int HttpStatus = 0;
  std::string GraceAnchorAt;
  std::string ExpiresAt;
  std::string GraceState;
  std::string ServerNow;  // the server's current time
  std::string ErrorMessage;
};

// One approved sub device.
struct TMultiPosDeviceTokenEntry {
  std::string TerminalId;
  std::string DeviceName;
  std::string DeviceToken;
  bool operator==(const TMultiPosDeviceTokenEntry&) const = default;
};
using TMultiPosDeviceTokenArray = std::vector<TMultiPosDeviceTokenEntry>;

struct TMultiPosDeviceTokensResult {
  bool Ok = false;
  int HttpStatus = 0;
  bool HasDeviceList = false;  // the answer carried a device array (perhaps empty)
  TMultiPosDeviceTokenArray Devices;
  std::string ErrorMessage;
};

// One registered device.
struct TMultiPosDeviceInfo {
  int64_t Id = 0;
  std::string TerminalId;
  std::string DeviceName;
  TMultiPosDeviceStatus Status = TMultiPosDeviceStatus::None;
  std::string ConfirmCode;
  std::string DeviceToken;
  std::string HostName;
  std::string LanIpv4;
  std::string IdentifyUntil;
  std::string RequestedAt;
  std::string LastSeenAt;
  bool DuplicateName = false;
  std::string MainLanIpv4;      // the main endpoint's first address
  std::string MainLanIpv4List;  // the main endpoint's address list
  int MainHubPort = 0;
};
using TMultiPosDeviceArray = std::vector<TMultiPosDeviceInfo>;

struct TMultiPosDeviceResult {
  bool Ok = false;
  int HttpStatus = 0;
  TMultiPosDeviceInfo Device;
  std::string ErrorMessage;
};

struct TMultiPosDeviceListResult {
  bool Ok = false;
  int HttpStatus = 0;
  TMultiPosDeviceArray Devices;
  std::string ErrorMessage;
};

}  // namespace varnel
