/*
 * Stores the web-order settings as plain text through the app settings of TServerSessionService.
 * Reads are trimmed, so a blank value counts as missing, and the same default helpers serve
 * reading and writing, so an empty mode or version is stored and compared as its default.
 * SaveCachedModeState compares the wanted values with what the getters return and hands the
 * differing keys to a single call, while SetCachedModes writes key by key and leaves the hub flag
 * alone.
 */
#include "weborders/WebOrderSettingsService.h"

#include <vector>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr const char* kMainTokenKey = "web_order_main_token";
constexpr const char* kHubBlockedKey = "web_order_hub_writes_blocked";
constexpr const char* kActiveModeKey = "web_order_cached_active_mode";
constexpr const char* kTargetModeKey = "web_order_cached_target_mode";
constexpr const char* kModeVersionKey = "web_order_cached_mode_version";

std::string Read(const char* key) { return TrimText(TServerSessionService::GetAppSetting(key)); }

std::string ActiveOrDefault(const std::string& text) {
  std::string v = TrimText(text);
  return v.empty() ? std::string("sub_pos") : v;
}

std::string VersionOrDefault(const std::string& text) {
  std::string v = TrimText(text);
  return v.empty() ? std::string("0") : v;
}

}  // namespace

std::string TWebOrderSettingsService::GetMainToken() { return LowerAscii(Read(kMainTokenKey)); }

void TWebOrderSettingsService::SetMainToken(const std::string& token) {
  TServerSessionService::SetAppSetting(kMainTokenKey, LowerAscii(TrimText(token)));
}

bool TWebOrderSettingsService::HasValidMainToken() {
  const std::string token = GetMainToken();
  // GetMainToken has already trimmed and lower-cased the text, so a token stored in upper-case hex
  // passes the check below; a missing token has size 0 and fails here.
  if (token.size() != 64) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool TWebOrderSettingsService::IsHubWritesBlockedFlag() { return SameTextAscii(Read(kHubBlockedKey), "true"); }

void TWebOrderSettingsService::SetHubWritesBlocked(bool blocked) {
  TServerSessionService::SetAppSetting(kHubBlockedKey, blocked ? "true" : "false");
}

std::string TWebOrderSettingsService::GetCachedActiveMode() { return ActiveOrDefault(Read(kActiveModeKey)); }

std::string TWebOrderSettingsService::GetCachedTargetMode() { return Read(kTargetModeKey); }

std::string TWebOrderSettingsService::GetCachedModeVersion() { return VersionOrDefault(Read(kModeVersionKey)); }

void TWebOrderSettingsService::SetCachedModes(const std::string& active, const std::string& target,
                                              const std::string& version) {
  TServerSessionService::SetAppSetting(kActiveModeKey, ActiveOrDefault(active));
  TServerSessionService::SetAppSetting(kTargetModeKey, TrimText(target));
  TServerSessionService::SetAppSetting(kModeVersionKey, VersionOrDefault(version));
}

void TWebOrderSettingsService::SaveCachedModeState(const std::string& active, const std::string& target,
                                                   const std::string& version) {
  const std::string newTarget = TrimText(target);
  // Must keep the order of current below, because the loop pairs the two arrays by index.
  const std::pair<const char*, std::string> wanted[] = {
      {kActiveModeKey, ActiveOrDefault(active)},
      {kTargetModeKey, newTarget},
      {kModeVersionKey, VersionOrDefault(version)},
      {kHubBlockedKey, newTarget.empty() ? "false" : "true"},
  };
  // Read through the getters, so defaults take part in the comparison: with nothing stored, a save
  // of "", "" and "0" finds all four values equal and writes nothing.
  const std::string current[] = {GetCachedActiveMode(), GetCachedTargetMode(), GetCachedModeVersion(),
                                 IsHubWritesBlockedFlag() ? "true" : "false"};
  std::vector<std::string> keys, values;
  for (size_t i = 0; i < 4; ++i)
    if (wanted[i].second != current[i]) {
      keys.push_back(wanted[i].first);
      values.push_back(wanted[i].second);
    }
  if (!keys.empty()) SetAppSettings(keys, values);
}

bool TWebOrderSettingsService::IsWebOrderModeActive() {
  const std::string mode = GetCachedActiveMode();
  return SameTextAscii(mode, "web_order") || SameTextAscii(mode, "hybrid");
}

bool TWebOrderSettingsService::AreHubWritesBlocked() {
  // A target alone is enough, so a switch recorded through SetCachedModes blocks writes although
  // the flag was not set.
  return IsHubWritesBlockedFlag() || !GetCachedTargetMode().empty();
}

}  // namespace varnel
