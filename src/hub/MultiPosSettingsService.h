#pragma once
// Multi-terminal settings: every "multi_pos_" key, read and written through
// the settings cache, and the grace rule that keeps a main or sub terminal
// working for 7 days without a back-office sign-in.
//
// Setters check, in this order, the value's range, the sign-in and (role and
// pairing token) the grace state, and raise EMultiPosSettingsError with a
// text the settings screen shows before anything is written. Readers never
// raise, except GetPairingToken when it has to make a token.
//
// Meant for the UI thread. A worker thread reads what the settings cache
// gives it (a key not read lately reads empty, that is its default) and never
// creates the terminal id, the pairing token or a grace anchor.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "hub/types/MultiPosTypes.h"

namespace varnel {

class EMultiPosSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMultiPosSettingsService {
 public:
  static constexpr int kDefaultHubPort = 12021;
  static constexpr int kGraceDays = 7;

  // Once per process and database: writes the default role, manual-main
  // switch and the two ports where they are empty. Main thread only.
  static void EnsureDefaults();

  // ---- role ----
  static TMultiPosRole GetRole();
  static bool IsMultiPosRole();
  static void SetRole(TMultiPosRole role);
  // No checks: the device registry resets a terminal with it.
  static void ForceStandaloneRole();
  // The role as the settings show it.
  static std::string RoleDisplayText(TMultiPosRole role);

  // ---- hub port and the main terminal's address ----
  // A stored port outside 1 to 65535 or not a number reads 12021.
  static int GetHubPort();
  static void SetHubPort(int port);
  static int GetManualMainPort();
  static void SetManualMainPort(int port);
  static std::string GetManualMainHost();
  static void SetManualMainHost(const std::string& host);
  static bool GetUseManualMain();
  static void SetUseManualMain(bool useManual);
  // The main's published address: one the discovery found (SetAdvertiseIpv4)
  // is replaced once this PC no longer has it; the owner's own choice
  // (SetChosenAdvertiseIpv4) is kept whatever the PC has. An address stored
  // before the choice was recorded counts as found.
  static std::string GetAdvertiseIpv4();
  static void SetAdvertiseIpv4(const std::string& text);
  static void SetChosenAdvertiseIpv4(const std::string& text);  // empty: none, the discovery's again
  static bool IsAdvertiseIpv4Chosen();

  // ---- pairing token (sealed at rest; screens show the masked form) ----
  static std::string ReadPairingToken();
  // Makes one when none is stored (main thread; a worker gets an empty text).
  static std::string GetPairingToken();
  static std::string RegeneratePairingToken();
  static void SetPairingToken(const std::string& token);
  static void ClearPairingToken();
  static std::string GetMaskedPairingToken();
  static void SetLastPairingCode(const std::string& code, const std::string& expiresAt);
  static std::string GetLastPairingCode();
  static std::string GetLastPairingExpiresAt();

  // ---- identity ----
  // This installation's terminal id ("multi_pos_instance_terminal_id"),
  // created and stored on the first read on the main thread. The UI thread
  // keeps a copy of the id and the name each time it reads them or sets the
  // name or role; a worker thread reads that copy under its lock, and only
  // without one the settings (where it may read empty and creates nothing).
  static std::string GetTerminalId();
  // The device name, else "메인", "서브" or "POS" by role (the role defaults
  // of i18n/AppUiText.h; a screen names a peer by UiTextTerminalName).
  static std::string GetTerminalDisplayName();

  // ---- connection bookkeeping ----
  static void MarkSessionOk();
  static std::string GetLastSessionOkAt();
  static void ClearLastSessionOkAt();

  // ---- approved sub devices (sealed at rest) ----
  static TMultiPosDeviceTokenArray LoadApprovedDevices();
  static void SaveApprovedDevices(const TMultiPosDeviceTokenArray& devices);
  static void UpsertApprovedDevice(const std::string& terminalId, const std::string& deviceName,
                                   const std::string& deviceToken);
  static void RemoveApprovedDevice(const std::string& terminalId);
  static int GetPendingDeviceCount();
  static void SetPendingDeviceCount(int count);

  // ---- this terminal's registration (no checks) ----
  static TMultiPosDeviceStatus GetDeviceStatus();
  static void SetDeviceStatus(TMultiPosDeviceStatus status);
  static std::string GetDeviceName();
  static void SetDeviceName(const std::string& name);
  static std::string GetDeviceToken();
  static void SetDeviceToken(const std::string& token);
  static std::string GetConfirmCode();
  static void SetConfirmCode(const std::string& code);
  static std::string GetIdentifyUntil();
  static void SetIdentifyUntil(const std::string& text);
  static void ClearDeviceFields();

  // ---- grace (MultiPosGrace.cpp) ----
  // The anchor is kept in the server's clock ("yyyy-mm-ddThh:nn:ss", or the
  // back office's text as received); server now is local now plus the skew.
  static std::string GetGraceAnchorAt();
  static void SetGraceAnchorAt(const std::string& text);
  static void ClearGraceAnchor();
  // Stores server now as the anchor when none is stored; true when it did.
  static bool StartGraceAnchorIfNone();
  static int64_t GetGraceSkewSecs();
  static TDateTime GetServerNow();
  static TMultiPosGraceState ComputeGraceState(bool createAnchor);
  static TMultiPosGraceState GetGraceState();
  static bool IsWriteAllowed();
  static void SyncGraceFromServer(const TMultiPosGraceResult& result);
  // Both ask the back office with the stored session; they do nothing when
  // the role or the sign-in does not call for it.
  static void RefreshGraceFromServer();
  static void PushLocalGraceAnchorToServer();
  // A grace time text: its first 19 characters, "T" read as a blank, as
  // "yyyy-mm-dd hh:nn:ss" (a fraction or zone after the seconds is ignored).
  static bool TryReadGraceTime(const std::string& text, TDateTime& value);

  // ---- the main terminal's addresses (MultiPosHosts.cpp) ----
  // A host list: at most 8 hosts, one a line (CR LF between, none at the
  // end); "," also separates, pieces are trimmed, empty ones and repeats
  // (ignoring case) are dropped.
  static constexpr int kMaxHosts = 8;
  static std::string NormalizeHostList(const std::string& text);
  static int CountHostList(const std::string& text);
  // The stored candidates, else the manual main host, else empty.
  static std::string GetMainHosts();
  static void SetMainHosts(const std::string& text);
  // "http://host:port" of the manual main host; empty without one.
  static std::string GetMainBaseUrl();
  // Makes this terminal a sub of the given main; raises its setting texts.
  static void ConfigureSubConnection(const std::string& hostsText, int port, const std::string& preferredHost);
  // This PC's private LAN addresses, best first, at most 8, one a line. No
  // settings are read: safe on a worker thread.
  static void DiscoverLanIpv4List(std::string& errorText, std::string& listText);
  static void DiscoverFirstLanIpv4(std::string& errorText, std::string& firstAddress);
  // True for a private IPv4 text the main terminal may publish.
  static bool IsUsableLanIpv4(const std::string& address);
  // What the owner may set up the main on. The discovery above publishes
  // only private addresses and leaves the virtual machines' nets out; the
  // owner may pick or type any address a sub could reach, with a warning.
  enum class TMainAddressKind : uint8_t {
    Private,         // 10/8, 172.16/12, 192.168/16 (not the two below)
    VirtualAdapter,  // 192.168.56.x and 192.168.57.x, VirtualBox's nets
    NotPrivate,      // any other unicast address, link-local included
    Unusable,        // no dotted IPv4 (four numbers 0 to 255, no leading
                     // zeros), or one no sub reaches: 0.x, 127.x, 224 and up
  };
  static TMainAddressKind ClassifyMainAddress(const std::string& address);
  // Every IPv4 address of this PC a sub could reach (loopback and 0.0.0.0
  // left out), private ones first in the discovery's order, then the rest
  // in text order, each once, at most kMaxMainChoices. No settings are read.
  static constexpr int kMaxMainChoices = 8;
  static void ListMainAddressChoices(std::string& errorText, std::vector<std::string>& addresses);
  // What a main publishes: the address the owner set it up on first (the
  // stored published address, when there is one), then the discovered
  // private ones, as a host list of at most 8.
  static std::string PublishedLanIpv4List(const std::string& chosen, const std::string& discovered);
  // The stored address that goes first in what the main publishes: the
  // owner's choice always, a found one only while it is among the addresses
  // discovered now; else empty. No settings are read.
  static std::string KeptAdvertiseIpv4(const std::string& stored, bool chosenByOwner, const std::string& discovered);
  // Probes the preferred host, then each candidate, through the hub's
  // session route. stopped: a hub refused the token (401); the search ends
  // there. Reads no settings: the coordinator's worker runs it.
  static bool TryMainHosts(const std::string& candidateHosts, const std::string& preferredHost,
                           std::string& errorText, bool& stopped, std::string& connectedHost,
                           const std::string& terminalName, const std::string& terminalId,
                           const std::string& storeId, const std::string& deviceToken, int port);
  // Remembers the host that answered and stamps the session time.
  static void SetConnectedMainHost(const std::string& host);
  // The candidates, then (allowed and signed in) the back office's main
  // endpoint; true when a main hub answered.
  static bool ConnectToMainHub(bool allowServerLookup, std::string& errorText);

  // Tests start over with a fresh database.
  static void ResetForTests();
};

}  // namespace varnel
