/*
 * Turns what is known about past collections into date windows, and reads and writes the app
 * settings that steer collection. Codes and modes are trimmed and case-folded before use, so
 * callers may pass them as typed. Nothing is cached here: the Baemin mode goes through the
 * settings service on each call.
 */
#include "channels/ChannelCollectRules.h"

#include <array>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr const char* kBaeminModeKey = "baemin_collect_mode";
constexpr const char* kDirectMode = "wv2_direct";

void WindowEndingToday(int days, TChannelCollectDateRange& range) {
  // The cast drops the time of day. Both ends count, hence days - 1: with days 7 and today the
  // 10th, the window runs from the 4th to the 10th.
  const TDateTime today = static_cast<double>(static_cast<int64_t>(NowLocal()));
  range.Days = days;
  range.StartDate = FormatDateTime("yyyy-mm-dd", today - (days - 1));
  range.EndDate = FormatDateTime("yyyy-mm-dd", today);
}

std::string NormalisedMode(const std::string& mode) { return LowerAscii(TrimText(mode)); }

}  // namespace

void ComputeCollectWindow(const std::string& lastCollectAt, bool hasHistory, bool cancelSweepDue,
                          TChannelCollectDateRange& range) {
  // A stored time alone is not enough: with no history the long window is used again.
  const bool initial = IsBlank(lastCollectAt) || !hasHistory;
  WindowEndingToday(initial || cancelSweepDue ? kInitialCollectDays : kRegularCollectDays, range);
}

void ComputeReviewWindow(bool regular, TChannelReviewDateRange& range) {
  WindowEndingToday(regular ? kRegularReviewDays : kFirstReviewDays, range);
}

void ReviewLastSyncKey(const std::string& channelCode, std::string& key) {
  key = "channel_review_last_sync_at_" + UpperAscii(TrimText(channelCode));
}

std::string ReviewLastSyncKey(const std::string& channelCode) {
  std::string key;
  ReviewLastSyncKey(channelCode, key);
  return key;
}

void SetBaeminCollectMode(const std::string& mode) {
  // Any text other than the direct mode, empty or misspelt included, is stored as "spa_rewrite".
  TServerSessionService::SetAppSetting(kBaeminModeKey, NormalisedMode(mode) == kDirectMode ? kDirectMode
                                                                                             : "spa_rewrite");
}

bool IsBaeminDirectCollectMode() {
  return NormalisedMode(TServerSessionService::GetAppSetting(kBaeminModeKey)) == kDirectMode;
}

bool IsChannelAuthFailureCode(const std::string& code) {
  static constexpr std::array<const char*, 9> kCodes{
      "credentials_required", "authentication_required", "auth_failed",         "login_required",   "login_failed",
      "interactive_login_required", "needs_login",         "orders_api_forbidden", "collect_api_failed"};
  const std::string c = LowerAscii(TrimText(code));
  // Whole codes are compared, so a longer text that merely contains one does not match.
  for (const char* k : kCodes)
    if (c == k) return true;
  return false;
}

std::string FirstNonEmpty(const std::string& first, const std::string& second) {
  // Only a zero-length text counts as empty; a blank one is returned as it is.
  return first.empty() ? second : first;
}

}  // namespace varnel
