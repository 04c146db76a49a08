/*
 * Keeps one in-memory row per calling sub terminal and turns the rows into counts, copies and
 * status texts. Touch writes the rows; age and online state are worked out from LastSeenUnixMs at
 * the moment of asking, so no online flag is stored and a silent sub goes offline without a timer.
 * Rows leave g_lock only as TMultiPosSubPresence copies, and names and ages are put into words
 * from those copies after the lock is released. Only Clear removes rows.
 */
#include "hub/LocalHubSubPresenceService.h"

#include <chrono>
#include <map>
#include <mutex>

#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

struct TPresenceItem {
  std::string TerminalId;
  std::string TerminalName;
  std::string RemoteAddress;
  int64_t LastSeenUnixMs = 0;  // 0: never
};

// Guards g_rows. It is not recursive, so the helpers named Locked expect it held and do not take
// it themselves.
std::mutex g_lock;
std::map<std::string, TPresenceItem> g_rows;  // ordered by key, compared byte by byte

int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(AppClockSource().Now().time_since_epoch()).count();
}

// Whole seconds since the last request, cut down: 90,999 ms gives 90 and still counts as online,
// 91,000 ms gives 91 and does not. A time ahead of now, as after the clock was set back, counts as
// 0, because a negative age means never seen.
int SecondsAgo(const TPresenceItem& row, int64_t nowMs) {
  if (row.LastSeenUnixMs <= 0) return -1;
  if (row.LastSeenUnixMs > nowMs) return 0;
  return static_cast<int>((nowMs - row.LastSeenUnixMs) / 1000);
}

bool IsOnline(int secondsAgo) { return secondsAgo >= 0 && secondsAgo <= TLocalHubSubPresenceService::kOnlineSeconds; }

TMultiPosSubPresence CopyOf(const TPresenceItem& row, int64_t nowMs) {
  TMultiPosSubPresence p;
  p.Found = true;
  p.TerminalId = row.TerminalId;
  p.TerminalName = row.TerminalName;
  p.RemoteAddress = row.RemoteAddress;
  p.LastSeen = row.LastSeenUnixMs > 0 ? UnixMsToLocal(row.LastSeenUnixMs) : 0;
  p.SecondsAgo = SecondsAgo(row, nowMs);
  p.Online = IsOnline(p.SecondsAgo);
  return p;
}

// Caller holds g_lock.
int OnlineCountLocked(int64_t nowMs) {
  int n = 0;
  for (const auto& [key, row] : g_rows)
    if (IsOnline(SecondsAgo(row, nowMs))) ++n;
  return n;
}

// Caller holds g_lock. The pointer aims into g_rows, so it is good only until the lock is
// released; null when there are no rows.
const TPresenceItem* LatestLocked() {
  const TPresenceItem* latest = nullptr;
  for (const auto& [key, row] : g_rows)
    if (!latest || row.LastSeenUnixMs > latest->LastSeenUnixMs) latest = &row;
  return latest;
}

}  // namespace

void TLocalHubSubPresenceService::Touch(const std::string& terminalId, const std::string& terminalName,
                                        const std::string& remoteAddress) {
  const std::string id = TrimText(terminalId), name = TrimText(terminalName), address = TrimText(remoteAddress);
  // A terminal seen first without an id and later with one gets a second row, since its key
  // changes from the address to the id.
  const std::string key = !id.empty() ? id : !address.empty() ? address : std::string("unknown");
  const int64_t now = NowUnixMs();
  std::lock_guard<std::mutex> g(g_lock);
  TPresenceItem& row = g_rows[key];
  // A row without an id shows its key as the id, so FindByTerminalId finds it by address or as
  // "unknown". An empty name or address leaves what earlier requests told.
  if (!id.empty())
    row.TerminalId = id;
  else if (row.TerminalId.empty())
    row.TerminalId = key;
  if (!name.empty()) row.TerminalName = name;
  if (!address.empty()) row.RemoteAddress = address;
  row.LastSeenUnixMs = now;
}

void TLocalHubSubPresenceService::Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_rows.clear();
}

void TLocalHubSubPresenceService::GetLatest(TMultiPosSubPresence& presence) {
  presence = TMultiPosSubPresence{};
  const int64_t now = NowUnixMs();
  std::lock_guard<std::mutex> g(g_lock);
  if (const TPresenceItem* row = LatestLocked()) presence = CopyOf(*row, now);
}

bool TLocalHubSubPresenceService::FindByTerminalId(const std::string& terminalId, TMultiPosSubPresence& presence) {
  presence = TMultiPosSubPresence{};
  const std::string id = TrimText(terminalId);
  if (id.empty()) return false;
  const int64_t now = NowUnixMs();
  std::lock_guard<std::mutex> g(g_lock);
  for (const auto& [key, row] : g_rows)
    if (row.TerminalId == id) {
      presence = CopyOf(row, now);
      return true;
    }
  return false;
}

int TLocalHubSubPresenceService::OnlineCount() {
  const int64_t now = NowUnixMs();
  std::lock_guard<std::mutex> g(g_lock);
  return OnlineCountLocked(now);
}

int TLocalHubSubPresenceService::Count() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<int>(g_rows.size());
}

// Units are cut down, not rounded: 59 stays seconds, 119 gives one minute, 7199 gives one hour.
// There is no unit above hours, so two days read as 48 hours.
std::string TLocalHubSubPresenceService::AgeText(int seconds) {
  if (seconds < 0) return std::string();
  if (seconds < 5) return UiText("방금", "just now");
  if (seconds < 60) return UiTextFormat("%d초 전", "%ds ago", {seconds});
  if (seconds < 3600) return UiTextFormat("%d분 전", "%dm ago", {seconds / 60});
  return UiTextFormat("%d시간 전", "%dh ago", {seconds / 3600});
}

std::string TLocalHubSubPresenceService::DisplayName(const TMultiPosSubPresence& presence) {
  // A sub without a name of its own sends its role's Korean default: that is
  // the program's word, named here in this screen's language.
  if (IsRoleDefaultTerminalName(presence.TerminalName)) return UiTextUnnamedSub();
  for (const std::string* text : {&presence.TerminalName, &presence.TerminalId, &presence.RemoteAddress}) {
    std::string t = TrimText(*text);
    if (!t.empty()) return t;
  }
  return UiTextUnnamedSub();
}

std::string TLocalHubSubPresenceService::StatusSuffix() {
  const int64_t now = NowUnixMs();
  int online = 0;
  TMultiPosSubPresence latest;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_rows.empty()) return UiText(" · 서브 미연결", " · no sub connected");
    online = OnlineCountLocked(now);
    // The newest time has the smallest age, so with exactly one sub online this is that sub, and
    // with none it is the one heard from last. The pointer is not null, as the rows were found not
    // empty under this same lock.
    if (online < 2) latest = CopyOf(*LatestLocked(), now);
  }
  if (online >= 2) return UiTextFormat(" · 서브 %d대 연결됨", " · %d subs connected", {online});
  const std::string name = DisplayName(latest);
  const std::string age = AgeText(latest.SecondsAgo);
  if (latest.Online)
    return age.empty() ? UiTextFormat(" · 서브 연결됨 (%s)", " · sub connected (%s)", {name})
                       : UiTextFormat(" · 서브 연결됨 (%s · %s)", " · sub connected (%s · %s)", {name, age});
  return age.empty() ? UiTextFormat(" · 서브 끊김 (%s)", " · sub offline (%s)", {name})
                     : UiTextFormat(" · 서브 끊김 (%s · 마지막 %s)", " · sub offline (%s · last %s)", {name, age});
}

std::string TLocalHubSubPresenceService::StatusText() {
  const int64_t now = NowUnixMs();
  int online = 0;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_rows.empty()) return UiText("서브 미연결", "No sub connected");
    online = OnlineCountLocked(now);
  }
  if (online == 0) return UiText("서브 끊김", "Sub offline");
  if (online == 1) return UiText("서브 연결됨", "Sub connected");
  return UiTextFormat("서브 %d대 연결됨", "%d subs connected", {online});
}

bool TLocalHubSubPresenceService::NoSubOnline() { return OnlineCount() == 0; }

}  // namespace varnel
