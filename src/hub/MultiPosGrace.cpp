// The grace rule: a main or sub terminal keeps working for 7 days after its
// grace anchor while the store is not signed in. Every grace time is in the
// back office's clock; its distance to the local clock is kept as a skew.
#include <cmath>

#include "backoffice/ServerApiClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosServerCall.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

namespace {

constexpr const char* kAnchorKey = "multi_pos_grace_anchor_at";
constexpr const char* kSkewKey = "multi_pos_grace_skew_secs";
constexpr int64_t kDayMs = 86400000;

// Whole milliseconds, rounded: TDateTime counts days as a double, and comparing raw values would
// let rounding noise decide at the limit.
int64_t ToMs(TDateTime value) { return std::llround(value * static_cast<double>(kDayMs)); }

std::string FormatAnchor(TDateTime value) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value); }

}  // namespace

// Reads date and time up to the seconds, 19 characters as FormatAnchor writes them; a fraction or
// zone mark after them is dropped, not applied. Shorter texts go to the parser unchanged.
bool TMultiPosSettingsService::TryReadGraceTime(const std::string& text, TDateTime& value) {
  std::string s = TrimText(text);
  if (s.size() > 18) s.resize(19);
  return TAppClock::TryParsePlainTimestamp(s, value);
}

std::string TMultiPosSettingsService::GetGraceAnchorAt() {
  EnsureDefaults();
  return TrimText(TServerSessionService::GetAppSetting(kAnchorKey));
}

void TMultiPosSettingsService::SetGraceAnchorAt(const std::string& text) {
  TServerSessionService::SetAppSetting(kAnchorKey, TrimText(text));
}

void TMultiPosSettingsService::ClearGraceAnchor() { TServerSessionService::SetAppSetting(kAnchorKey, ""); }

// True only when this call set the anchor. A running grace keeps its start, so calling again does
// not prolong it.
bool TMultiPosSettingsService::StartGraceAnchorIfNone() {
  if (!GetGraceAnchorAt().empty()) return false;
  SetGraceAnchorAt(FormatAnchor(GetServerNow()));
  return true;
}

// Seconds to add to the local clock; 0 when none is stored or the text is no number.
int64_t TMultiPosSettingsService::GetGraceSkewSecs() {
  return TryStrToInt64(TrimText(TServerSessionService::GetAppSetting(kSkewKey))).value_or(0);
}

TDateTime TMultiPosSettingsService::GetServerNow() {
  return NowLocal() + static_cast<double>(GetGraceSkewSecs()) / 86400.0;
}

// None means the rule does not apply: the terminal has no multi-terminal role, or the store is
// signed in and no anchor is set. A stored anchor counts even while signed in, so signing in does
// not by itself end a grace.
TMultiPosGraceState TMultiPosSettingsService::ComputeGraceState(bool createAnchor) {
  if (!IsMultiPosRole()) return TMultiPosGraceState::None;
  const std::string anchorText = GetGraceAnchorAt();
  if (anchorText.empty()) {
    if (TServerSessionService::IsSignedIn()) return TMultiPosGraceState::None;
    // The database is the UI thread's: a worker counts the grace as running
    // and leaves the anchor to it.
    if (createAnchor && dmDatabase && IsMainThread()) SetGraceAnchorAt(FormatAnchor(GetServerNow()));
    return TMultiPosGraceState::InGrace;
  }
  TDateTime anchor = 0;
  // An unreadable anchor counts as in grace and stays stored.
  if (!TryReadGraceTime(anchorText, anchor)) {
    LogLine("MultiPosSettingsService: invalid grace anchor " + anchorText);
    return TMultiPosGraceState::InGrace;
  }
  // With 7 days the limit is the anchor plus 604,800,000 ms: that very millisecond is still in
  // grace, the next one is expired.
  const int64_t expiresMs = ToMs(anchor) + kGraceDays * kDayMs;
  return ToMs(GetServerNow()) > expiresMs ? TMultiPosGraceState::Expired : TMultiPosGraceState::InGrace;
}

// Asking has a side effect: on the UI thread it may store a new anchor and so start the grace.
// IsWriteAllowed comes through here too.
TMultiPosGraceState TMultiPosSettingsService::GetGraceState() { return ComputeGraceState(true); }

bool TMultiPosSettingsService::IsWriteAllowed() { return GetGraceState() != TMultiPosGraceState::Expired; }

// A failed result changes nothing, so the last known anchor and skew go on.
void TMultiPosSettingsService::SyncGraceFromServer(const TMultiPosGraceResult& result) {
  if (!result.Ok) {
    LogLine("MultiPosSettingsService.SyncGraceFromServer: " + result.ErrorMessage);
    return;
  }
  std::vector<std::string> keys, values;
  TDateTime serverNow = 0;
  // Without a readable server time the old skew stays, while the anchor is still taken. A server
  // at 10:00:30 against a local 10:00:00 gives 30; one that is 1500 ms behind gives -1.
  if (TryReadGraceTime(result.ServerNow, serverNow)) {
    // Whole seconds, cut toward zero; negative when the server is behind.
    const int64_t skew = (ToMs(serverNow) - ToMs(NowLocal())) / 1000;
    keys.push_back(kSkewKey);
    values.push_back(std::to_string(skew));
  }
  // The server's anchor replaces the local one even when it is empty, which leaves this terminal
  // without an anchor.
  keys.push_back(kAnchorKey);
  values.push_back(TrimText(result.GraceAnchorAt));
  SetAppSettings(keys, values);
}

void TMultiPosSettingsService::RefreshGraceFromServer() {
  if (!TServerSessionService::IsSignedIn() || !IsMultiPosRole()) return;
  SyncGraceFromServer(GuardedServerCall<TMultiPosGraceResult>([] {
    return TServerApiClient::GetMultiPosGrace(TServerSessionService::GetServerBaseUrl(),
                                              TServerSessionService::GetAuthToken(),
                                              TServerSessionService::GetServerStoreId(), "");
  }));
}

void TMultiPosSettingsService::PushLocalGraceAnchorToServer() {
  if (!TServerSessionService::IsSignedIn() || GetRole() != TMultiPosRole::Main) return;
  const std::string anchor = GetGraceAnchorAt();
  if (anchor.empty()) return;
  const TMultiPosGraceResult result = GuardedServerCall<TMultiPosGraceResult>([&] {
    return TServerApiClient::PutMultiPosGrace(TServerSessionService::GetServerBaseUrl(),
                                              TServerSessionService::GetAuthToken(),
                                              TServerSessionService::GetServerStoreId(), anchor, false);
  });
  // The server may answer with another anchor than the one sent, and the answer is what is kept.
  // An empty one leaves the local anchor alone.
  if (result.Ok && !TrimText(result.GraceAnchorAt).empty()) {
    SetGraceAnchorAt(result.GraceAnchorAt);
  } else if (!result.Ok) {
    LogLine("MultiPosSettingsService.PushLocalGraceAnchorToServer: " + result.ErrorMessage);
  }
}

}  // namespace varnel
