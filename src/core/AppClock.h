#pragma once
// Time stamps of the program: the local and UTC texts it stores and sends,
// reading stored and server stamps back into local time, and the UTC offset.
#include <chrono>
#include <cstdint>
#include <string>

namespace varnel {

// Days since 1899-12-30, the fraction being the time of day; local wall-clock
// time unless a routine says otherwise.
using TDateTime = double;

// Injectable clock: a monotonic millisecond tick and the wall clock, and the
// waits that rules measured on them make (a fake clock advances instead).
class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint64_t TickMs() = 0;
  virtual std::chrono::system_clock::time_point Now() = 0;
  // Waits on this clock for ms milliseconds (nothing for 0 or less); a test
  // clock moves on instead of sleeping.
  virtual void SleepMs(int64_t ms);
};

// The process clock; tests install their own (nullptr restores the system clock).
IClock& AppClockSource();
void SetAppClockSource(IClock* clock);
// Monotonic milliseconds of the process clock.
uint64_t GetTickCount64();
// Waits on the process clock.
void AppSleepMs(int64_t ms);

struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsValidDateParts(const TDateParts& p);
TDateTime EncodeDateTime(const TDateParts& p);
TDateParts DecodeDateTime(TDateTime value);
// Unix milliseconds to local wall-clock time with the zone rules of that instant.
TDateTime UnixMsToLocal(int64_t unixMs);
// Local wall-clock time to Unix milliseconds (zone rules of that local time).
int64_t LocalToUnixMs(TDateTime local);
// Minutes local time is ahead of UTC at the given instant.
int UtcOffsetMinutesAt(int64_t unixMs);
// Current local wall-clock time of the process clock.
TDateTime NowLocal();
// Formats with the date-time pattern letters yyyy yy mm m dd d hh h nn n ss s zzz,
// ":" and "/" separators and double-quoted literal text.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

class TAppClock {
 public:
  static std::string FormatIso(TDateTime value);
  static std::string NowIso();
  static std::string NowUtcIso();
  static bool TryParseTimestamp(const std::string& text, TDateTime& value);
  static std::string FormatTimestampText(const std::string& text, const std::string& pattern);
  static int UtcOffsetMinutes();
  static std::string FormatUtcOffset(int minutes);
  static std::string NowLocalWithOffsetText();

  // Exposed for the readers that need the ISO rules directly.
  static bool TryParseIsoTimestamp(const std::string& text, TDateTime& value);
  static bool TryParsePlainTimestamp(const std::string& text, TDateTime& value);
  static bool HasTimeZoneDesignator(const std::string& text);
};

}  // namespace varnel
