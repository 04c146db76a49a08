#include "core/AppClock.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/StrUtils.h"

namespace varnel {

namespace {

class TSystemClock final : public IClock {
 public:
  uint64_t TickMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
};

TSystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

constexpr int64_t kMsPerDay = 86400000LL;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kUnixEpochDelphiDays = 25569;

// Days since 1970-01-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return days[m - 1];
}

// Milliseconds since 1970 of the parts read as if they were UTC.
int64_t PartsToEpochMs(const TDateParts& p) {
  int64_t days = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day));
  return days * kMsPerDay + ((p.Hour * 60LL + p.Minute) * 60LL + p.Second) * 1000LL + p.Millisecond;
}

TDateParts EpochMsToParts(int64_t ms) {
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  int64_t rem = ms - days * kMsPerDay;
  TDateParts p;
  CivilFromDays(days, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(rem / 3600000);
  p.Minute = static_cast<int>(rem / 60000 % 60);
  p.Second = static_cast<int>(rem / 1000 % 60);
  p.Millisecond = static_cast<int>(rem % 1000);
  return p;
}

TDateTime EpochMsToDateTime(int64_t ms) {
  return static_cast<double>(ms) / kMsPerDay + kUnixEpochDelphiDays;
}

int64_t DateTimeToEpochMs(TDateTime v) {
  return static_cast<int64_t>(std::llround((v - kUnixEpochDelphiDays) * kMsPerDay));
}

int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             AppClockSource().Now().time_since_epoch())
      .count();
}

// `v` in at least `width` digits, zeros in front. Written by hand: every
// stored time goes through here, and printf's parsing cost more than the rest.
void AppendPadded(std::string& out, int v, int width) {
  if (v < 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    out += buf;
    return;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int k = n; k < width; ++k) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

std::string Pad(int v, int width) {
  std::string out;
  AppendPadded(out, v, width);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
bool ReadDigits(const std::string& s, size_t& pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  pos += count;
  return true;
}

bool ValidTime(const TDateParts& p) {
  return p.Hour >= 0 && p.Hour <= 23 && p.Minute >= 0 && p.Minute <= 59 && p.Second >= 0 &&
         p.Second <= 59 && p.Millisecond >= 0 && p.Millisecond <= 999;
}

// Offset "+hh", "+hhmm" or "+hh:mm" (or "-"), the whole of `s`.
bool ParseOffset(const std::string& s, int& minutes) {
  if (s.size() < 3 || (s[0] != '+' && s[0] != '-')) return false;
  size_t pos = 1;
  int h = 0, m = 0;
  if (!ReadDigits(s, pos, 2, h)) return false;
  if (pos < s.size()) {
    if (s[pos] == ':') ++pos;
    if (!ReadDigits(s, pos, 2, m)) return false;
  }
  if (pos != s.size() || h > 23 || m > 59) return false;
  minutes = (h * 60 + m) * (s[0] == '-' ? -1 : 1);
  return true;
}

// ISO 8601 date and time: "yyyy-mm-dd" or "yyyymmdd", then optionally "T" or a
// blank and "hh:nn[:ss[.fff]]" or "hhnn[ss]", then the zone when allowed.
bool ParseIsoParts(const std::string& s, bool withZone, TDateParts& p, int& offsetMinutes, bool& hasZone) {
  size_t pos = 0;
  p = TDateParts{};
  hasZone = false;
  offsetMinutes = 0;
  if (!ReadDigits(s, pos, 4, p.Year)) return false;
  bool extended = pos < s.size() && s[pos] == '-';
  if (extended) ++pos;
  if (!ReadDigits(s, pos, 2, p.Month)) return false;
  if (extended) {
    if (pos >= s.size() || s[pos] != '-') return false;
    ++pos;
  }
  if (!ReadDigits(s, pos, 2, p.Day)) return false;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
    ++pos;
    if (!ReadDigits(s, pos, 2, p.Hour)) return false;
    bool colon = pos < s.size() && s[pos] == ':';
    if (colon) ++pos;
    if (!ReadDigits(s, pos, 2, p.Minute)) return false;
    if (pos < s.size() && (colon ? s[pos] == ':' : IsDigit(s[pos]))) {
      if (colon) ++pos;
      if (!ReadDigits(s, pos, 2, p.Second)) return false;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        size_t start = pos;
        int ms = 0, digits = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
          if (digits < 3) ms = ms * 10 + (s[pos] - '0');
          ++digits;
          ++pos;
        }
        if (pos == start) return false;
        while (digits < 3) {
          ms *= 10;
          ++digits;
        }
        p.Millisecond = ms;
      }
    }
  }
  if (pos < s.size()) {
    if (!withZone) return false;
    std::string zone = s.substr(pos);
    if (zone == "Z" || zone == "z") {
      hasZone = true;
    } else if (ParseOffset(zone, offsetMinutes)) {
      hasZone = true;
    } else {
      return false;
    }
  }
  return IsValidDateParts(p);
}

TDateTime UtcEpochMsToLocal(int64_t ms) { return UnixMsToLocal(ms); }

// The user's regional reading; here the year-first forms with "/" or "-".
bool TryRegionalDateTime(const std::string& text, TDateTime& value) {
  std::string s = TrimText(text);
  for (char& c : s)
    if (c == '/') c = '-';
  TDateParts p;
  int offset = 0;
  bool zone = false;
  if (ParseIsoParts(s, false, p, offset, zone)) {
    value = EncodeDateTime(p);
    return true;
  }
  return false;
}

}  // namespace

IClock& AppClockSource() { return *g_clock.load(); }

void SetAppClockSource(IClock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

void IClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t GetTickCount64() { return AppClockSource().TickMs(); }

void AppSleepMs(int64_t ms) { AppClockSource().SleepMs(ms); }

bool IsValidDateParts(const TDateParts& p) {
  return p.Year > 0 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysInMonth(p.Year, p.Month) && ValidTime(p);
}

TDateTime EncodeDateTime(const TDateParts& p) { return EpochMsToDateTime(PartsToEpochMs(p)); }

TDateParts DecodeDateTime(TDateTime value) { return EpochMsToParts(DateTimeToEpochMs(value)); }

TDateTime UnixMsToLocal(int64_t unixMs) {
  int64_t secs = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
  int ms = static_cast<int>(unixMs - secs * 1000);
  time_t t = static_cast<time_t>(secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
  return EncodeDateTime(p);
}

int64_t LocalToUnixMs(TDateTime local) {
  TDateParts p = DecodeDateTime(local);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return static_cast<int64_t>(t) * 1000 + p.Millisecond;
}

int UtcOffsetMinutesAt(int64_t unixMs) {
  time_t t = static_cast<time_t>(unixMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff / 60);
}

TDateTime NowLocal() { return UnixMsToLocal(NowUnixMs()); }

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
  TDateParts p = DecodeDateTime(value);
  std::string out;
  out.reserve(pattern.size() + 8);
  bool lastWasHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pattern.size() && (pattern[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      if (end == std::string::npos) end = pattern.size();
      out.append(pattern, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (lc == 'y') {
      size_t n = run('y');
      n <= 2 ? AppendPadded(out, p.Year % 100, 2) : AppendPadded(out, p.Year, 4);
      i += n;
      lastWasHour = false;
    } else if (lc == 'm') {
      size_t n = run('m');
      int v = lastWasHour ? p.Minute : p.Month;
      AppendPadded(out, v, n >= 2 ? 2 : 1);
      i += n;
      lastWasHour = false;
    } else if (lc == 'd') {
      size_t n = run('d');
      AppendPadded(out, p.Day, n >= 2 ? 2 : 1);
      i += n;
      lastWasHour = false;
    } else if (lc == 'h') {
      size_t n = run('h');
      AppendPadded(out, p.Hour, n >= 2 ? 2 : 1);
      i += n;
      lastWasHour = true;
    } else if (lc == 'n') {
      size_t n = run('n');
      AppendPadded(out, p.Minute, n >= 2 ? 2 : 1);
      i += n;
      lastWasHour = false;
    } else if (lc == 's') {
      size_t n = run('s');
      AppendPadded(out, p.Second, n >= 2 ? 2 : 1);
      i += n;
      lastWasHour = false;
    } else if (lc == 'z') {
      size_t n = run('z');
      AppendPadded(out, p.Millisecond, n >= 3 ? 3 : 1);
      i += n;
      lastWasHour = false;
    } else {
      // ":" and "/" are the regional separators; here they stand for themselves.
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::string TAppClock::FormatIso(TDateTime value) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value); }

std::string TAppClock::NowIso() { return FormatIso(NowLocal()); }

std::string TAppClock::NowUtcIso() {
  return FormatIso(EpochMsToDateTime(NowUnixMs())) + "Z";
}

bool TAppClock::HasTimeZoneDesignator(const std::string& text) {
  std::string s = TrimText(text);
  if (s.empty()) return false;
  if (s.back() == 'Z' || s.back() == 'z') return true;
  for (size_t i = 10; i < s.size(); ++i)
    if (s[i] == '+' || s[i] == '-') return true;
  return false;
}

bool TAppClock::TryParsePlainTimestamp(const std::string& text, TDateTime& value) {
  std::string s = TrimText(text);
  for (char& c : s)
    if (c == 'T') c = ' ';
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
    return false;
  TDateParts p;
  size_t pos = 0;
  if (!ReadDigits(s, pos, 4, p.Year)) return false;
  pos = 5;
  if (!ReadDigits(s, pos, 2, p.Month)) return false;
  pos = 8;
  if (!ReadDigits(s, pos, 2, p.Day)) return false;
  pos = 11;
  if (!ReadDigits(s, pos, 2, p.Hour)) return false;
  pos = 14;
  if (!ReadDigits(s, pos, 2, p.Minute)) return false;
  pos = 17;
  if (!ReadDigits(s, pos, 2, p.Second)) return false;
  if (!IsValidDateParts(p)) return false;
  value = EncodeDateTime(p);
  return true;
}

bool TAppClock::TryParseIsoTimestamp(const std::string& text, TDateTime& value) {
  value = 0;
  std::string s = TrimText(text);
  if (s.empty()) return false;
  const bool designator = HasTimeZoneDesignator(s);
  TDateParts p;
  int offset = 0;
  bool hasZone = false;
  if (designator) {
    if (ParseIsoParts(s, true, p, offset, hasZone) && hasZone) {
      value = UtcEpochMsToLocal(PartsToEpochMs(p) - offset * 60000LL);
      return true;
    }
  } else {
    if (TryParsePlainTimestamp(s, value)) return true;
    if (ParseIsoParts(s, false, p, offset, hasZone)) {
      value = EncodeDateTime(p);
      return true;
    }
  }
  // Reduce the text and try again.
  std::string r = s;
  if (!r.empty() && (r.back() == 'Z' || r.back() == 'z')) r.pop_back();
  auto dot = r.find('.');
  std::string tail;  // what followed the seconds: fraction and offset
  if (dot != std::string::npos) {
    tail = r.substr(dot);
    r.resize(dot);
  }
  int cutOffset = 0;
  bool cutHadOffset = false;
  for (size_t i = r.size(); i > 10; --i) {
    if (r[i - 1] == '+' || r[i - 1] == '-') {
      cutHadOffset = ParseOffset(TrimText(r.substr(i - 1)), cutOffset);
      r.resize(i - 1);
      break;
    }
  }
  if (!cutHadOffset && !tail.empty()) {
    // An offset after a fraction of a second ("…27.870+09:00").
    auto sign = tail.find_first_of("+-");
    if (sign != std::string::npos) {
      std::string off = TrimText(tail.substr(sign));
      if (!off.empty() && (off.back() == 'Z' || off.back() == 'z')) off.pop_back();
      cutHadOffset = ParseOffset(off, cutOffset);
    }
  }
  for (char& c : r)
    if (c == 'T') c = ' ';
  if (r.size() > 19) r.resize(19);
  // A designator means the reduced reading is in the zone the text named:
  // its offset when it carried one, UTC otherwise.
  auto toLocal = [&](TDateTime v) {
    int64_t ms = PartsToEpochMs(DecodeDateTime(v)) - (cutHadOffset ? cutOffset * 60000LL : 0);
    return UtcEpochMsToLocal(ms);
  };
  if (TryParsePlainTimestamp(r, value)) {
    if (designator) value = toLocal(value);
    return true;
  }
  if (TryRegionalDateTime(r, value)) {
    if (designator) value = toLocal(value);
    return true;
  }
  value = 0;
  return false;
}

bool TAppClock::TryParseTimestamp(const std::string& text, TDateTime& value) {
  value = 0;
  std::string s = TrimText(text);
  if (s.empty()) return false;
  if (TryParseIsoTimestamp(s, value)) return true;
  for (char& c : s)
    if (c == 'T') c = ' ';
  if (TryRegionalDateTime(s, value)) return true;
  value = 0;
  return false;
}

std::string TAppClock::FormatTimestampText(const std::string& text, const std::string& pattern) {
  std::string s = TrimText(text);
  if (s.empty()) return std::string();
  TDateTime v = 0;
  if (TryParseIsoTimestamp(s, v) || TryParseTimestamp(s, v)) return FormatDateTime(pattern, v);
  return s;
}

int TAppClock::UtcOffsetMinutes() { return UtcOffsetMinutesAt(NowUnixMs()); }

std::string TAppClock::FormatUtcOffset(int minutes) {
  const char* sign = minutes < 0 ? "-" : "+";
  int a = minutes < 0 ? -minutes : minutes;
  return std::string("UTC") + sign + Pad(a / 60, 2) + ":" + Pad(a % 60, 2);
}

std::string TAppClock::NowLocalWithOffsetText() {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", NowLocal()) + " (" + FormatUtcOffset(UtcOffsetMinutes()) + ")";
}

}  // namespace varnel
