/*
 * Turns a role into text and back; after trimming and lowercasing, anything but "main" or "sub"
 * reads as Standalone, so " MAIN " gives Main and blank text gives Standalone.
 */
#include "hub/MultiPosTypes.h"

#include "core/StrUtils.h"

namespace varnel {

TMultiPosRole TextToMultiPosRole(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  if (t == "main") return TMultiPosRole::Main;
  if (t == "sub") return TMultiPosRole::Sub;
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

}  // namespace varnel
