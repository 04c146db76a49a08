// The store's web-order mode and the main token: refreshing and switching the
// mode in two steps (begin, then acknowledge), switching web ordering on and
// off for the settings screen, and obtaining the main token by bootstrap, on
// the UI thread or in the background.
#include <nlohmann/json.hpp>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/orders/WebOrderCommandLoop.h"
#include "weborders/orders/WebOrderSnapshotPublisher.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using C = TWebOrderConsumerService;

// The two modes a switch can head for here: disabling goes to kSubPos, enabling to kWebOrder. Only
// a switch to kSubPos drains the pending commands before its acknowledgement.
constexpr const char* kSubPos = "sub_pos";
constexpr const char* kWebOrder = "web_order";

// Reads a text field leniently: a missing, null or non-string value gives empty text, so callers
// have one case to test. A number is not converted, which is why VersionText handles that itself.
std::string Text(const json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return std::string();
  if (it->is_string()) return TrimText(it->get<std::string>());
  return std::string();
}

// "mode_version" is text, or a number sent as one.
std::string VersionText(const json& data) {
  // Text wins when it is not blank, so "7" and the number 7 both give "7". A missing version, a
  // blank one or a fraction such as 7.5 falls through to "0".
  std::string v = Text(data, "mode_version");
  if (!v.empty()) return v;
  auto it = data.find("mode_version");
  if (it != data.end() && it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "0";
}

// A successful answer may still come without a body, so this must hold before *r.Data is read.
bool HasData(const TWebOrderApiResult& r) { return r.Data && r.Data->is_object(); }

// The version comes from the cache, so the body is only as current as the last mode saved there.
// TryBeginModeTransition refreshes the mode before it builds this.
std::string ModeBody(const std::string& target) {
  return nlohmann::ordered_json{{"expected_mode_version", TWebOrderSettingsService::GetCachedModeVersion()},
                                {"target_mode", target}}
      .dump();
}

// Both flags are constants and nothing is checked here: the steps before the acknowledgement have
// to bring that state about. The version is the one the begin step left in the cache.
std::string AckBody() {
  return nlohmann::ordered_json{{"expected_mode_version", TWebOrderSettingsService::GetCachedModeVersion()},
                                {"hub_writes_blocked", true},
                                {"web_writes_drained", true}}
      .dump();
}

// The role is tested first, so a signed-out terminal that is not the main one reports
// main_role_required and not server_login_required.
bool SignedInMain(std::string& errorCode) {
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Main) {
    errorCode = "main_role_required";
    return false;
  }
  if (!TServerSessionService::IsSignedIn()) {
    errorCode = "server_login_required";
    return false;
  }
  return true;
}

void Discard(const char* reason) {
  LogLine(std::string("WebOrderConsumerService: token recovery result discarded (") + reason + ")");
}

// The sign-in a background recovery was started for.
struct TRecoveryCopy {
  // Token starts empty and is filled by the worker; the other four are taken before the worker
  // starts and are compared again before the token is stored.
  std::string StoreId, BaseUrl, AuthToken, TerminalId, Token;
};

// UI thread: the token is stored only for the sign-in, store, server and
// terminal it was obtained for.
void ApplyRecoveredToken(const TRecoveryCopy& copy) {
  // The sign-in can change while the worker waits for the network, so each value is read again
  // here. One difference drops the token, and the log names only the reason, not the values.
  if (C::Stopping()) return Discard("shutting down");
  if (!TServerSessionService::IsSignedIn()) return Discard("logged out");
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Main) return Discard("role is not main");
  if (TServerSessionService::GetServerStoreId() != copy.StoreId) return Discard("store changed during recovery");
  if (TServerSessionService::GetServerBaseUrl() != copy.BaseUrl) return Discard("server url changed");
  if (TServerSessionService::GetAuthToken() != copy.AuthToken) return Discard("auth token changed");
  if (TrimText(TServerSessionService::GetAppSetting("multi_pos_instance_terminal_id")) != copy.TerminalId)
    return Discard("terminal id changed");
  TWebOrderSettingsService::SetMainToken(copy.Token);
  LogLine("WebOrderConsumerService: main token auto-recovered (was blocking auto-publish)");
}

}  // namespace

// Fetching and applying are separate steps: FetchMode works from its arguments alone, while
// ApplyMode writes the cached state.
bool TWebOrderConsumerService::RefreshMode(std::string& errorCode) {
  errorCode.clear();
  if (!TServerSessionService::IsSignedIn()) {
    errorCode = "server_login_required";
    return false;
  }
  return ApplyMode(FetchMode(TServerSessionService::GetServerBaseUrl(), TServerSessionService::GetAuthToken()),
                   errorCode);
}

TWebOrderApiResult TWebOrderConsumerService::FetchMode(const std::string& baseUrl, const std::string& authToken) {
  TWebOrderApiResult r;
  TWebOrderApiClient::GetMode(baseUrl, authToken, r);
  return r;
}

bool TWebOrderConsumerService::ApplyMode(const TWebOrderApiResult& r, std::string& errorCode) {
  errorCode.clear();
  if (r.Ok && HasData(r)) {
    const json& d = *r.Data;
    // Reached only for a successful answer with an object body; otherwise the cached modes and
    // version stay as they were. An absent target_mode is saved as empty text, which the switching
    // code reads as no switch in progress.
    TWebOrderSettingsService::SaveCachedModeState(Text(d, "active_mode"), Text(d, "target_mode"), VersionText(d));
    return true;
  }
  errorCode = r.ErrorMessage.empty() ? std::string("mode_refresh_failed") : r.ErrorMessage;
  return false;
}

bool TWebOrderConsumerService::TryBeginModeTransition(const std::string& targetMode, std::string& errorCode) {
  errorCode.clear();
  if (!IsConsumerEnabled()) {
    errorCode = "web_order_consumer_disabled";
    return false;
  }
  if (!RefreshMode(errorCode)) {
    if (errorCode.empty()) errorCode = "mode_refresh_failed";
    return false;
  }
  const std::string target = TrimText(targetMode);
  const std::string cachedTarget = TWebOrderSettingsService::GetCachedTargetMode();
  // A switch to this target is already open, for example after an earlier acknowledgement failed.
  // Nothing is posted again; the block is set anew and the caller can go on to acknowledge.
  if (SameTextAscii(cachedTarget, target)) {
    TWebOrderSettingsService::SetHubWritesBlocked(true);
    return true;
  }
  // Already in the wanted mode with no switch open: success without a post, and the block is left
  // as it is.
  if (cachedTarget.empty() && SameTextAscii(TWebOrderSettingsService::GetCachedActiveMode(), target)) return true;
  // Captured once, so that a rejection is handled for the very credentials the request was sent
  // with.
  const TWebOrderCredentials used = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::PostModeTransition(used.BaseUrl, used.AuthToken, r, ModeBody(target), used.MainToken);
  if (!r.Ok) {
    errorCode = r.ErrorMessage;
    if (r.ErrorCode == "main_credential_invalid") HandleMainCredentialRejected(used);
    return false;
  }
  if (HasData(r)) {
    const json& d = *r.Data;
    TWebOrderSettingsService::SetCachedModes(Text(d, "active_mode"), Text(d, "target_mode"), VersionText(d));
    // The block follows the answer: a target of "web_order" means the switch is still open and
    // sets it, an empty target lifts it.
    TWebOrderSettingsService::SetHubWritesBlocked(!Text(d, "target_mode").empty());
  } else {
    // Without a body the cached modes are kept, and hub writes are blocked because the switch was
    // accepted.
    TWebOrderSettingsService::SetHubWritesBlocked(true);
  }
  return true;
}

bool TWebOrderConsumerService::TryAckModeTransition(std::string& errorCode) {
  errorCode.clear();
  if (!IsConsumerEnabled()) {
    errorCode = "web_order_consumer_disabled";
    return false;
  }
  if (SameTextAscii(TWebOrderSettingsService::GetCachedTargetMode(), kSubPos)) {
    // Commands the drain leaves pending (a guest approval, a busy bill
    // printer) do not hold the switch back: the drain's answer is enough.
    if (!TWebOrderCommandLoop::DrainPendingCommands(errorCode)) {
      // A drain the user gave up returns no error text, so a code is filled in to keep the failure
      // from looking like none.
      if (errorCode.empty()) errorCode = "web_order_drain_failed";
      return false;
    }
    errorCode.clear();
  }
  // Captured after the drain, which can take a while, so the acknowledgement goes out with the
  // credentials current by then.
  const TWebOrderCredentials used = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::PostModeAck(used.BaseUrl, used.AuthToken, r, AckBody(), used.MainToken);
  if (!r.Ok) {
    errorCode = r.ErrorMessage;
    if (r.ErrorCode == "main_credential_invalid") HandleMainCredentialRejected(used);
    return false;
  }
  if (HasData(r)) {
    const json& d = *r.Data;
    TWebOrderSettingsService::SetCachedModes(Text(d, "active_mode"), Text(d, "target_mode"), VersionText(d));
  }
  // Decided from the cache and not from the answer, so it also works without a body: the block is
  // lifted only once no target is left.
  TWebOrderSettingsService::SetHubWritesBlocked(!TWebOrderSettingsService::GetCachedTargetMode().empty());
  return true;
}

// The order matters: the begin and acknowledge steps send the main token obtained just before
// them. The first failure ends the run and earlier steps are not undone, so a failed
// acknowledgement leaves the switch open. Running this again then finds that target in the
// refreshed mode and carries on from there.
bool TWebOrderConsumerService::TryEnableWebOrder(std::string& errorCode) {
  errorCode.clear();
  if (!SignedInMain(errorCode)) return false;
  std::string text;
  if (!TMultiPosCoordinator::PublishMainEndpointNow(text)) {
    errorCode = text.empty() ? std::string("main_endpoint_publish_failed") : text;
    return false;
  }
  // A fresh token every time, also when a valid one is stored.
  if (!TryRecoverMainTokenNow(errorCode)) return false;
  if (!TryBeginModeTransition(kWebOrder, errorCode)) return false;
  if (!TryAckModeTransition(errorCode)) return false;
  // A failure here returns false although the mode switch has already been acknowledged.
  if (!TWebOrderSnapshotPublisher::PublishSnapshotNow(errorCode)) return false;
  errorCode.clear();
  return true;
}

bool TWebOrderConsumerService::TryDisableWebOrder(std::string& errorCode) {
  errorCode.clear();
  if (!SignedInMain(errorCode)) return false;
  if (!RefreshMode(errorCode)) {
    if (errorCode.empty()) errorCode = "mode_refresh_failed";
    LogLine("WebOrderConsumerService.TryDisableWebOrder: refresh failed code=" + errorCode);
    return false;
  }
  const std::string target = TWebOrderSettingsService::GetCachedTargetMode();
  // Already off: only a block that may remain from an earlier switch is lifted, and neither a
  // token nor a post is needed.
  if (target.empty() && SameTextAscii(TWebOrderSettingsService::GetCachedActiveMode(), kSubPos)) {
    TWebOrderSettingsService::SetHubWritesBlocked(false);
    return true;
  }
  // An open switch to another mode is refused and not redirected. An open switch to kSubPos passes
  // and is finished by the steps below.
  if (!target.empty() && !SameTextAscii(target, kSubPos)) {
    errorCode = "mode_transition_in_progress";
    return false;
  }
  // Shared by the recovery below and both steps, so one call recovers the token once at most: if
  // begin used it up, a rejection at ack is final.
  bool retried = false;
  if (!TWebOrderSettingsService::HasValidMainToken()) {
    LogLine("WebOrderConsumerService.TryDisableWebOrder: local token missing/malformed, recovering");
    if (!TryRecoverMainTokenNow(errorCode)) return false;
    retried = true;
  }
  // Each step gets one recovery when the back office rejects the token.
  auto step = [&](const char* name, const std::function<bool(std::string&)>& run) {
    if (run(errorCode)) return true;
    if (!retried && errorCode == "main_credential_invalid") {
      LogLine(std::string("WebOrderConsumerService.TryDisableWebOrder: server rejected token at ") + name +
              ", recovering once");
      // If the recovery fails, errorCode now holds its error in place of the rejection.
      if (!TryRecoverMainTokenNow(errorCode)) return false;
      retried = true;
      return run(errorCode);
    }
    LogLine(std::string("WebOrderConsumerService.TryDisableWebOrder: ") +
            (std::string(name) == "begin" ? "begin transition failed" : "ack failed") + " code=" + errorCode);
    return false;
  };
  if (!step("begin", [](std::string& e) { return TryBeginModeTransition(kSubPos, e); })) return false;
  if (!step("ack", [](std::string& e) { return TryAckModeTransition(e); })) return false;
  errorCode.clear();
  return true;
}

// Takes what it needs as arguments and hands the token back without storing it, so the background
// worker can run it too. Storing is left to the caller, which may first have to check the sign-in
// again.
bool TWebOrderConsumerService::TryRecoverMainToken(const std::string& baseUrl, const std::string& authToken,
                                                   const std::string& terminalId, std::string& errorCode,
                                                   std::string& token) {
  errorCode.clear();
  token.clear();
  TWebOrderApiResult r;
  TWebOrderApiClient::PostMainBootstrap(baseUrl, authToken, r, terminalId);
  if (r.Ok) {
    token = HasData(r) ? Text(*r.Data, "token") : std::string();
    // Only a trimmed token of exactly 64 characters is accepted. One of 63 is cleared and reported
    // as missing, so a caller never receives a partial token.
    if (token.size() == 64) return true;
    token.clear();
    errorCode = "main_bootstrap_token_missing";
    LogLine("WebOrderConsumerService.TryRecoverMainToken: token_missing_or_malformed");
    return false;
  }
  errorCode = r.ErrorMessage.empty() ? std::string("main_bootstrap_failed") : r.ErrorMessage;
  LogLine(FormatSafe("WebOrderConsumerService.TryRecoverMainToken: http=%d code=%s", {r.HttpStatus, errorCode}));
  return false;
}

bool TWebOrderConsumerService::TryRecoverMainTokenNow(std::string& errorCode) {
  errorCode.clear();
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  const std::string authToken = TServerSessionService::GetAuthToken();
  const std::string terminalId = TMultiPosSettingsService::GetTerminalId();
  // Claims the single recovery slot. From here on EndRecovery has to run on success and failure
  // alike, or later recoveries would be turned away as already in progress.
  if (!BeginRecovery(false)) {
    errorCode = "recovery_already_in_progress";
    return false;
  }
  std::string token;
  const bool ok = TryRecoverMainToken(baseUrl, authToken, terminalId, errorCode, token);
  if (ok) TWebOrderSettingsService::SetMainToken(token);
  EndRecovery();
  return ok;
}

void TWebOrderConsumerService::TryRecoverMainTokenAsync() {
  if (TWebOrderSettingsService::HasValidMainToken() || TMultiPosSettingsService::GetRole() != TMultiPosRole::Main ||
      !TServerSessionService::IsSignedIn() || Stopping())
    return;
  // Copied before the worker starts, so the request and the later comparison use the same sign-in.
  TRecoveryCopy copy{TServerSessionService::GetServerStoreId(), TServerSessionService::GetServerBaseUrl(),
                     TServerSessionService::GetAuthToken(), TMultiPosSettingsService::GetTerminalId(), {}};
  // The checks above return before the slot is claimed, so they have nothing to release.
  if (!BeginRecovery(true)) return;
  try {
    // The lambda is mutable because the worker writes the token into its own captured copy.
    const bool started = StartTokenRecovery([copy](const TWorkerToken&) mutable {
      std::string code;
      if (!TryRecoverMainToken(copy.BaseUrl, copy.AuthToken, copy.TerminalId, code, copy.Token)) {
        LogLine("WebOrderConsumerService: main token recovery attempt failed code=" + code);
      } else if (Stopping()) {
        Discard("shutting down");
      } else {
        // The call waits for the UI thread, so capturing copy by reference is sound and the token
        // is stored or discarded before the slot is released.
        UiDispatcher().SendSync([&] { ApplyRecoveredToken(copy); });
      }
      // Shared by all three outcomes: failed, stopping and applied.
      EndRecovery();
    });
    // A worker that did not start never reaches its own EndRecovery, so the slot is released here,
    // and likewise in the handler below when starting throws.
    if (!started) EndRecovery();
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderConsumerService.TryRecoverMainTokenAsync: failed to start recovery thread: ") +
            e.what());
    EndRecovery();
  }
}

}  // namespace varnel
