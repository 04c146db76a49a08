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
// What a line carries of one outside value (an id, a name, a peer's
// message) by default, in code points.
inline constexpr size_t kLogValueChars = 200;

void LogLine(const std::string& message);
// An outside value as a log line carries it: at most maxChars code points,
// cut at a whole character and followed by "…(+N bytes)" when longer, so
// that one value cannot fill the line or the day's file.
std::string LogValue(std::string_view text, size_t maxChars = kLogValueChars);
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
// Closes the open stream (module end).
void CloseLogStream();
// For tests: forget the fallback switch and the open stream.
void ResetLogStateForTests();
bool IsLogFallbackActive();

}  // namespace varnel
