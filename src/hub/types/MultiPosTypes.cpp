/*
 * Converts the multi-terminal role and device status between their enum values and lower-case
 * words. Both directions end in a fallback, so odd input raises no error: unknown text becomes
 * Standalone or None, and an enum value outside the named ones is written as "standalone" or
 * "none".
 */
#include "hub/types/MultiPosTypes.h"

#include "core/StrUtils.h"

namespace varnel {

TMultiPosRole TextToMultiPosRole(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  if (t == "main") return TMultiPosRole::Main;
  if (t == "sub") return TMultiPosRole::Sub;
  // Empty text and a misspelling such as "mian" both end here, so the caller cannot tell them
  // apart.
  return TMultiPosRole::Standalone;
}

std::string MultiPosRoleToText(TMultiPosRole role) {
  switch (role) {
    case TMultiPosRole::Main:
      return "main";
    case TMultiPosRole::Sub:
      return "sub";
    default:
      return "standalone";
  }
}

TMultiPosDeviceStatus TextToMultiPosDeviceStatus(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  if (t == "pending") return TMultiPosDeviceStatus::Pending;
  if (t == "approved") return TMultiPosDeviceStatus::Approved;
  if (t == "rejected") return TMultiPosDeviceStatus::Rejected;
  if (t == "revoked") return TMultiPosDeviceStatus::Revoked;
  return TMultiPosDeviceStatus::None;
}

std::string MultiPosDeviceStatusToText(TMultiPosDeviceStatus status) {
  switch (status) {
    case TMultiPosDeviceStatus::Pending:
      return "pending";
    case TMultiPosDeviceStatus::Approved:
      return "approved";
    case TMultiPosDeviceStatus::Rejected:
      return "rejected";
    case TMultiPosDeviceStatus::Revoked:
      return "revoked";
    default:
      return "none";
  }
}

}  // namespace varnel
