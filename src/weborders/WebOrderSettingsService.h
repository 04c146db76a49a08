#pragma once
// Web-order settings of the main terminal in the settings cache: the main
// token the back office issued to this terminal (sealed at rest), the store's
// web-order mode as the back office last reported it, and the flag that makes
// the hub refuse table-order writes from sub terminals while the mode changes.
// Called on the UI thread; none raises on a missing key.
#include <string>

namespace varnel {

class TWebOrderSettingsService {
 public:
  // Trimmed (codes up to 32) and ASCII lower-cased, on the way in and out.
  static std::string GetMainToken();
  // An empty text clears the token.
  static void SetMainToken(const std::string& token);
  // Exactly 64 characters of 0-9 and a-f.
  static bool HasValidMainToken();

  // "web_order_hub_writes_blocked": true only for "true" in any case.
  static bool IsHubWritesBlockedFlag();
  static void SetHubWritesBlocked(bool blocked);

  // "web_order_cached_active_mode", trimmed; empty reads "sub_pos".
  static std::string GetCachedActiveMode();
  // Trimmed; empty when no switch is pending.
  static std::string GetCachedTargetMode();
  // Trimmed; empty reads "0".
  static std::string GetCachedModeVersion();
  // Three writes of their own: active (empty as "sub_pos"), target, version
  // (empty as "0").
  static void SetCachedModes(const std::string& active, const std::string& target, const std::string& version);
  // The three mode keys and the hub flag (blocked exactly while a target is
  // pending) in one transaction, writing only the keys whose text changes.
  static void SaveCachedModeState(const std::string& active, const std::string& target, const std::string& version);

  // The cached mode is "web_order" or "hybrid" (any letter case).
  static bool IsWebOrderModeActive();
  // The flag, or a pending target mode.
  static bool AreHubWritesBlocked();
};

}  // namespace varnel
