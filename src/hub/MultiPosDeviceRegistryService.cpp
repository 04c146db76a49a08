/*
 * Decides from the stored role, device status and device token whether this terminal still needs
 * approval.
 */
#include "hub/MultiPosDeviceRegistryService.h"

#include <string>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

bool TMultiPosDeviceRegistryService::NeedsApproval() {
  if (TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub) return false;
  const std::string status = LowerAscii(TrimText(TServerSessionService::GetAppSetting("multi_pos_device_status")));
  // These statuses win over a stored token; with another status, or none, the token decides.
  if (status == "pending" || status == "rejected" || status == "revoked") return true;
  return TrimText(TServerSessionService::GetAppSetting("multi_pos_device_token")).empty();
}

}  // namespace varnel
