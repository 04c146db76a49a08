#pragma once
// The small rules around a delivery collection: which dates it covers, the
// setting keys it keeps, the Baemin collect mode and which error codes mean
// the account must sign in again.
#include <string>

namespace varnel {

struct TChannelCollectDateRange {
  int Days = 0;
  std::string StartDate;  // "yyyy-mm-dd", inclusive
  std::string EndDate;    // today
};
using TChannelReviewDateRange = TChannelCollectDateRange;

inline constexpr int kInitialCollectDays = 90;
inline constexpr int kRegularCollectDays = 7;
inline constexpr int kFirstReviewDays = 90;
inline constexpr int kRegularReviewDays = 30;

// 90 days for a first collection (never collected, or nothing stored yet)
// and for a cancel sweep, else 7, ending today.
void ComputeCollectWindow(const std::string& lastCollectAt, bool hasHistory, bool cancelSweepDue,
                          TChannelCollectDateRange& range);
// 30 days for a regular review collection, 90 for the first one.
void ComputeReviewWindow(bool regular, TChannelReviewDateRange& range);
// "channel_review_last_sync_at_" + the trimmed, upper-cased code.
void ReviewLastSyncKey(const std::string& channelCode, std::string& key);
std::string ReviewLastSyncKey(const std::string& channelCode);

// baemin_collect_mode: "wv2_direct" or "spa_rewrite".
void SetBaeminCollectMode(const std::string& mode);
bool IsBaeminDirectCollectMode();

bool IsChannelAuthFailureCode(const std::string& code);
std::string FirstNonEmpty(const std::string& first, const std::string& second);

}  // namespace varnel
