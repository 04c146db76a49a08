#pragma once
// The program's diagnostic log: one UTF-8 file a day under the data folder.
// LogLine never throws and may be called from any thread.
//
// One call writes one line: whatever a message holds, outside text included,
// can neither start a line of its own nor hide or turn what the line shows.
// Control characters, invisible marks and malformed bytes are written as
// escapes (EscapedHiddenText of core/ValueLimits.h: a line break reads
// "\r\n"), and a message longer than kMaxLogMessageBytes is cut at a whole
// character and says how much was left out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnel {

inline constexpr size_t kMaxLogMessageBytes = 8192;
// A log file is closed and kept as a numbered part ("varnel-ai-<date>.<n>.log")
// once it holds this much, and the folder keeps at most kMaxLogFiles of the
// program's log files: the oldest go first.
inline constexpr uint64_t kMaxLogFileBytes = 8ull * 1024 * 1024;
inline constexpr size_t kMaxLogFiles = 64;
// A line a peer can make the program write again and again is written
// once a window for its kind and its device; the rest are counted, and the
// count is written as the window ends.
inline constexpr uint64_t kLogRepeatWindowMs = 60000;
// Kinds followed at once for one device; beyond them its lines share one count.
inline constexpr size_t kMaxLogRepeatKinds = 64;
// Devices followed at once; beyond them the lines share one device.
inline constexpr size_t kMaxLogRepeatDevices = 64;
// What a line carries of one outside value (an id, a name, a peer's
// message) by default, in code points.
inline constexpr size_t kLogValueChars = 200;

void LogLine(const std::string& message);
// An outside value as a log line carries it: at most maxChars code points,
// cut at a whole character and followed by "…(+N bytes)" when longer, so
// that one value cannot fill the line or the day's file.
std::string LogValue(std::string_view text, size_t maxChars = kLogValueChars);
// A line another device or program can make us write as often as it likes (a
// refused request): the first of its kind from the device this thread
// serves (TLogDeviceScope; none, a device of its own) in a window is
// written, the others are counted and written as one line with the count,
// the window's times and the last of them once the window has passed: at
// the next line written, at WriteDueLogRepeats, or at CloseLogStream.
void LogRepeatedLine(const std::string& kind, const std::string& message);
// A line a device's request makes, that the store's own work makes too:
// bounded as LogRepeatedLine while this thread serves a device, else written.
void LogDeviceLine(const std::string& kind, const std::string& message);
// LogDeviceLine of "<message> (<n> ms)" (LogElapsed).
void LogDeviceElapsed(const std::string& kind, const std::string& message, uint64_t startTick);
// The device (an approved device's terminal id, or a peer's address before
// it is known) whose request this thread serves while the scope lasts;
// scopes nest. Work done for the request on another thread takes its own.
class TLogDeviceScope {
 public:
  explicit TLogDeviceScope(std::string device);
  ~TLogDeviceScope();
  TLogDeviceScope(const TLogDeviceScope&) = delete;
  TLogDeviceScope& operator=(const TLogDeviceScope&) = delete;

 private:
  std::string previous_;
};
// The device this thread serves now; empty when none.
std::string CurrentLogDevice();
// Writes the counts of the windows that have ended (the one-second timer
// calls it, so that a count waits for no later line).
void WriteDueLogRepeats();
// "<message> (<n> ms)" with the milliseconds since startTick (GetTickCount64).
void LogElapsed(const std::string& message, uint64_t startTick);
// The file the next line goes to (creates the log folder like a write does).
std::string GetLogFilePath();
// The log folder; not created.
std::string GetLogDirectory();

constexpr bool IsCartTraceEnabled() { return false; }
constexpr bool IsVerboseUiLogEnabled() { return false; }

// Every line also goes to this sink (the UI layer points it at its debug
// output); empty by default.
void SetLogDebugSink(std::function<void(const std::string&)> sink);
// Writes what LogRepeatedLine still counts, then closes the open stream
// (module end).
void CloseLogStream();
// For tests: smaller bounds of a file and of the folder (0 for the defaults).
void SetLogFileLimitsForTests(uint64_t maxFileBytes, size_t maxFiles);
// For tests: forget the fallback switch, the open stream and the counts.
void ResetLogStateForTests();
bool IsLogFallbackActive();

}  // namespace varnel
