#include "backoffice/OperatorNoticeService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/AppVersion.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"

namespace varnel {

namespace {

using json = nlohmann::json;

constexpr const char* kNotesVersionKey = "update_notes_pending_version";
constexpr const char* kNotesBodyKey = "update_notes_pending_body";
constexpr const char* kEtagKey = "pos_update_check_etag";
constexpr const char* kStatesKey = "operator_notices_state_json";

struct TNoticeState {
  std::string NoticeId;
  int32_t Revision = 1;
  std::string Status;  // "dismissed", "acked" or "snoozed"
  int64_t SnoozeUntilMs = 0;  // Unix ms; 0: none
};

struct TNoticeModule {
  std::vector<TOperatorNotice> Notices;
  std::vector<TNoticeState> States;
  bool StatesLoaded = false;
  std::vector<std::string> SessionKeys;  // lower-case "id#revision"
};

TNoticeModule& Module() {
  static TNoticeModule m;
  return m;
}

int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(AppClockSource().Now().time_since_epoch()).count();
}

std::string FormatUtc(int64_t unixMs) {
  const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// "yyyy-mm-ddThh:nn:ss" with "Z" (fractions allowed); 0 when unreadable.
int64_t ParseUtc(const std::string& text) {
  std::tm tm{};
  int y, mo, d, h, mi, s;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
  if (text.empty() || ((tail = text.back()) != 'Z' && tail != 'z')) return 0;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  const std::time_t t = timegm(&tm);
  return t <= 0 ? 0 : static_cast<int64_t>(t) * 1000;
}

// A number or numeric text; another type gives the default; a text that is
// not a number, a fraction or a number outside 32 bits fails the whole parse.
int32_t IntMember(const json& obj, const char* name, int32_t def) {
  const auto it = obj.find(name);
  if (it == obj.end()) return def;
  if (it->is_number()) {
    int64_t v = 0;
    std::string error;
    if (!JsonValueToInt64(*it, name, INT32_MIN, INT32_MAX, v, error)) throw std::runtime_error(error);
    return static_cast<int32_t>(v);
  }
  if (it->is_string()) {
    const std::string t = TrimText(it->get<std::string>());
    const auto v = TryStrToInt64(t);
    if (v && *v >= INT32_MIN && *v <= INT32_MAX) return static_cast<int32_t>(*v);
    throw std::runtime_error(std::string("\"") + name + "\" is not a 32-bit number: " +
                             DescribeJsonValue(*it, 40));
  }
  return def;
}

std::string TextMember(const json& obj, const char* name) {
  const auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ParseNotice(const json& o, TOperatorNotice& n) {
  n = TOperatorNotice{};
  n.Id = TrimText(TextMember(o, "id"));
  if (n.Id.empty()) return false;
  n.Revision = IntMember(o, "revision", 1);
  n.Kind = TextMember(o, "kind");
  const std::string severity = LowerAscii(TextMember(o, "severity"));
  n.Severity = severity == "critical" ? 2 : severity == "warning" ? 1 : 0;
  const std::string presentation = LowerAscii(TextMember(o, "presentation"));
  n.Presentation = presentation == "modal" ? 2 : presentation == "toast" ? 1 : 0;
  n.Priority = IntMember(o, "priority", 0);
  const auto messages = o.find("messages");
  if (messages != o.end() && messages->is_object()) {
    const char* lang = GetEffectiveAppLang() == TAppLang::English ? "en" : "ko";
    const json* m = nullptr;
    for (const char* code : {lang, "ko", "en"}) {
      const auto it = messages->find(code);
      if (it != messages->end() && it->is_object()) {
        m = &*it;
        break;
      }
    }
    if (m) {
      // Shown as they are: only printable text, no bidirectional controls.
      n.Title = TrimText(PrintableDisplayText(TextMember(*m, "title")));
      n.Body = TrimText(PrintableDisplayText(TextMember(*m, "body"), true));
    }
  }
  const auto dismiss = o.find("dismiss");
  if (dismiss != o.end() && dismiss->is_object()) {
    const std::string mode = LowerAscii(TextMember(*dismiss, "mode"));
    n.DismissMode = mode == "snooze" ? 1 : mode == "session" ? 2 : mode == "until_end" ? 3 : 0;
    n.SnoozeSecs = std::clamp(IntMember(*dismiss, "snoozeSecs", 2700), 60, 86400);
  }
  n.RelatedReleaseId = TextMember(o, "relatedReleaseId");
  return !n.Title.empty() && !n.Body.empty();
}

void LoadStates() {
  TNoticeModule& m = Module();
  if (m.StatesLoaded) return;
  m.StatesLoaded = true;
  m.States.clear();
  const std::string text = TrimText(TServerSessionService::GetAppSetting(kStatesKey));
  if (text.empty()) return;
  try {
    const json arr = ParseJsonInput(text);
    if (!arr.is_array()) return;
    for (const auto& e : arr) {
      if (!e.is_object()) continue;
      TNoticeState s;
      s.NoticeId = TextMember(e, "id");
      if (s.NoticeId.empty()) continue;
      s.Revision = IntMember(e, "revision", 1);
      s.Status = LowerAscii(TextMember(e, "status"));
      s.SnoozeUntilMs = ParseUtc(TextMember(e, "snooze_until_utc"));
      m.States.push_back(s);
    }
  } catch (const std::exception& e) {
    LogLine(std::string("OperatorNotice: state load failed ") + e.what());
  }
}

void SaveStates() {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& s : Module().States) {
    nlohmann::ordered_json o;
    o["id"] = s.NoticeId;
    o["revision"] = s.Revision;
    o["status"] = s.Status;
    o["snooze_until_utc"] = s.SnoozeUntilMs > 0 ? nlohmann::ordered_json(FormatUtc(s.SnoozeUntilMs)) : nlohmann::ordered_json(nullptr);
    arr.push_back(o);
  }
  TServerSessionService::SetAppSetting(kStatesKey, arr.dump());
}

void SetState(const TOperatorNotice& n, const std::string& status, int64_t snoozeUntilMs) {
  LoadStates();
  auto& states = Module().States;
  auto it = std::find_if(states.begin(), states.end(),
                         [&](const TNoticeState& s) { return SameTextAscii(s.NoticeId, n.Id); });
  if (it == states.end()) it = states.insert(states.end(), TNoticeState{});
  *it = {n.Id, n.Revision, status, snoozeUntilMs};
  SaveStates();
}

std::string SessionKey(const TOperatorNotice& n) { return LowerAscii(n.Id) + "#" + std::to_string(n.Revision); }

bool IsHidden(const TOperatorNotice& n) {
  TNoticeModule& m = Module();
  if (std::find(m.SessionKeys.begin(), m.SessionKeys.end(), SessionKey(n)) != m.SessionKeys.end()) return true;
  const auto it = std::find_if(m.States.begin(), m.States.end(),
                               [&](const TNoticeState& s) { return SameTextAscii(s.NoticeId, n.Id); });
  if (it == m.States.end() || it->Revision < n.Revision) return false;
  if (it->Status == "dismissed" || it->Status == "acked") return true;
  return it->Status == "snoozed" && it->SnoozeUntilMs > 0 && NowUnixMs() < it->SnoozeUntilMs;
}

}  // namespace

std::string TOperatorNoticeService::GetUpdateCheckEtag() {
  return TrimText(TServerSessionService::GetAppSetting(kEtagKey));
}

void TOperatorNoticeService::ApplyCheckResult(const TAppUpdateCheckResult& result) {
  LoadStates();
  if (result.NotModified) return;
  const std::string etag = TrimText(result.ETag);
  if (!etag.empty()) TServerSessionService::SetAppSetting(kEtagKey, etag);
  auto& list = Module().Notices;
  list.clear();
  const std::string text = TrimText(result.NoticesJson);
  if (text.empty()) return;
  try {
    const json arr = ParseJsonInput(text);
    if (!arr.is_array()) return;
    for (const auto& e : arr) {
      TOperatorNotice n;
      if (e.is_object() && ParseNotice(e, n)) list.push_back(n);
    }
    for (const auto& e : arr) {
      if (!e.is_object()) continue;
      const auto sup = e.find("supersedes");
      if (sup == e.end() || !sup->is_array()) continue;
      for (const auto& idValue : *sup) {
        if (!idValue.is_string()) continue;
        const std::string id = TrimText(idValue.get<std::string>());
        if (id.empty()) continue;
        for (size_t i = 0; i < list.size();) {
          if (SameTextAscii(list[i].Id, id)) {
            list[i] = list.back();
            list.pop_back();
          } else {
            ++i;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    LogLine(std::string("OperatorNotice: parse failed ") + e.what());
  }
}

bool TOperatorNoticeService::GetCurrentNotice(TOperatorNotice& notice) {
  LoadStates();
  const TOperatorNotice* best = nullptr;
  for (const auto& n : Module().Notices) {
    if (n.Presentation == 0 || IsHidden(n)) continue;
    if (!best || n.Priority > best->Priority || (n.Priority == best->Priority && n.Id < best->Id)) best = &n;
  }
  if (!best) return false;
  notice = *best;
  return true;
}

void TOperatorNoticeService::Dismiss(const TOperatorNotice& notice) {
  if (notice.DismissMode == 2) {
    auto& keys = Module().SessionKeys;
    const std::string key = SessionKey(notice);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return;
  }
  SetState(notice, "dismissed", 0);
}

void TOperatorNoticeService::Snooze(const TOperatorNotice& notice) {
  const int64_t secs = std::clamp<int64_t>(notice.SnoozeSecs, 60, 86400);
  SetState(notice, "snoozed", NowUnixMs() + secs * 1000);
}

void TOperatorNoticeService::Acknowledge(const TOperatorNotice& notice) { SetState(notice, "acked", 0); }

void TOperatorNoticeService::ResetForTests() { Module() = TNoticeModule{}; }

void TAppUpdateNotesService::SavePendingNotes(const std::string& version, const std::string& notes) {
  const std::string v = TrimText(version);
  const std::string body = TrimText(notes);
  if (v.empty() || body.empty() || CompareAppVersions(v, AppProductVersion) <= 0) return;
  SetAppSettings({kNotesVersionKey, kNotesBodyKey}, {v, std::string(Utf8CutToBytes(body, kMaxNotesBytes))});
}

bool TAppUpdateNotesService::TakePendingNotes(std::string& version, std::string& notes) {
  version.clear();
  notes.clear();
  const std::string v = TrimText(TServerSessionService::GetAppSetting(kNotesVersionKey));
  if (v.empty()) return false;
  // Kept by the version before, which may have stored them unfiltered.
  const std::string body = TrimText(PrintableDisplayText(TServerSessionService::GetAppSetting(kNotesBodyKey), true));
  ClearPendingNotes();
  if (!SameTextAscii(v, AppProductVersion) || body.empty()) return false;
  version = v;
  notes = body;
  return true;
}

void TAppUpdateNotesService::ClearPendingNotes() { SetAppSettings({kNotesVersionKey, kNotesBodyKey}, {"", ""}); }

}  // namespace varnel
