#pragma once
// Web-order settings kept in the settings cache. What exists now: the
// store's cached web-order mode, which the sale flow asks when it words a
// table-order conflict.
#include <string>

namespace varnel {

class TWebOrderSettingsService {
 public:
  // "web_order_cached_active_mode", trimmed; empty reads "sub_pos".
  static std::string GetCachedActiveMode();
  // The cached mode is "web_order" or "hybrid" (any letter case).
  static bool IsWebOrderModeActive();
};

}  // namespace varnel
