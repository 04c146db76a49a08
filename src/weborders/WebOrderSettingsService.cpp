#include "weborders/WebOrderSettingsService.h"

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

std::string TWebOrderSettingsService::GetCachedActiveMode() {
  std::string mode = TrimText(TServerSessionService::GetAppSetting("web_order_cached_active_mode"));
  return mode.empty() ? std::string("sub_pos") : mode;
}

bool TWebOrderSettingsService::IsWebOrderModeActive() {
  const std::string mode = GetCachedActiveMode();
  return SameTextAscii(mode, "web_order") || SameTextAscii(mode, "hybrid");
}

}  // namespace varnel
