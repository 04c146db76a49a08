#pragma once
// The registry of order sub terminals at the back office, from both sides.
// A sub terminal asks to be registered, follows its status until the main
// terminal approves it, and keeps its local device fields (status, name,
// confirm code, identify window, device token, main endpoint) in step. The
// main terminal lists, approves, rejects, revokes, identifies and renames the
// devices, and keeps its cache of approved devices, whose tokens the hub
// accepts, in step with them.
//
// Everything but the Fetch calls reads or writes settings and runs on the
// UI thread. Actions return false with the error text the settings screen
// shows; only the settings setters they use raise (their own texts).
#include <cstdint>
#include <string>

#include "core/AppClock.h"
#include "hub/types/MultiPosTypes.h"

namespace varnel {

// The sign-in a back-office call is made for, read on the UI thread so that
// a worker can make the call.
struct TMultiPosServerContext {
  std::string BaseUrl;
  std::string Token;
  std::string StoreId;
  std::string TerminalId;
};

class TMultiPosDeviceRegistryService {
 public:
  static constexpr int kMinPollIntervalSec = 10;
  static constexpr int kMaxPollIntervalSec = 60;
  static constexpr size_t kMaxNameBytes = 20;

  // ---- this terminal (sub) ----
  static TMultiPosDeviceStatus GetDeviceStatus();
  static std::string GetDeviceName();
  static std::string GetConfirmCode();
  // The trimmed name, or "주문포스1".
  static std::string GetDeviceNameOrDefault();
  // The stored identify-until time lies in the future.
  static bool IsIdentifyActive();
  // False unless the role is sub; for a sub, true while the status is
  // pending, rejected or revoked, and otherwise exactly when no device token
  // is stored.
  static bool NeedsApproval();
  // Never below 10; failed polls double it up to 60, a success resets it.
  static int GetStatusPollIntervalSec();

  static bool RequestRegistration(const std::string& deviceName, std::string& errorText);
  // The status after the poll (the stored one when the poll failed).
  static TMultiPosDeviceStatus PollDeviceStatusNow(std::string& errorText);
  static bool RenameThisDevice(const std::string& newName, std::string& errorText);
  static bool CancelRegistration(std::string& errorText);
  // Standalone again, with the device fields, pairing token, last-session
  // time and last pairing code cleared; the registration is cancelled when
  // signed in.
  static void ResetToStandalone();

  // ---- the main terminal ----
  static bool ListDevices(TMultiPosDeviceArray& devices, std::string& errorText);
  static bool ApproveDevice(const std::string& deviceName, const std::string& replaceTerminalId, int64_t deviceId,
                            std::string& errorText);
  static bool RejectDevice(int64_t deviceId, std::string& errorText);
  static bool RevokeDevice(int64_t deviceId, std::string& errorText);
  static bool IdentifyDevice(int64_t deviceId, std::string& errorText);
  static bool RenameDevice(const std::string& newName, int64_t deviceId, std::string& errorText);
  // False with the message while approved subs remain on a main terminal.
  static bool CanLeaveMainRole(std::string& message);

  // ---- display ----
  // A back-office time as local time: a final "Z", or a "+" offset after the
  // date, marks UTC (the offset's value is not applied); a fraction is dropped.
  static bool TryReadServerTime(const std::string& text, TDateTime& localTime);
  // "방금", "%d초 전", "%d분 전", "%d시간 전" or "%d일 전" in the UI language
  // ("just now", "%ds ago", ...); empty when the time does not parse.
  static std::string FormatAgo(const std::string& timeText);

  // ---- calls made on a worker: the context read on the UI thread first ----
  // This terminal's own registration calls; false with the error when signed
  // out or without a store.
  static bool SubContext(TMultiPosServerContext& c, std::string& errorText);
  // The main terminal's calls; false with the error when signed out.
  static bool MainContext(TMultiPosServerContext& c, std::string& errorText);
  // Touch no setting: safe on a worker thread.
  static bool FetchDeviceList(const TMultiPosServerContext& c, TMultiPosDeviceArray& devices, std::string& errorText);
  static bool FetchDeviceStatus(const std::string& baseUrl, const std::string& token, const std::string& terminalId,
                                const std::string& storeId, TMultiPosDeviceInfo& device, std::string& errorText);
  // UI thread: the new status; errorText is the poll's error to log.
  static TMultiPosDeviceStatus ApplyDeviceStatusPoll(bool pollOk, const TMultiPosDeviceInfo& device,
                                                     const std::string& pollError, std::string& errorText);
  // True once after a poll brought this terminal's approval (the main's
  // catalog is owed to it from then): the first to ask takes it.
  static bool TakeApprovalCatalogDue();

  static void ResetForTests();
};

}  // namespace varnel
