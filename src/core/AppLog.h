#pragma once
// The program's diagnostic log: one UTF-8 file a day under the data folder.
// LogLine never throws and may be called from any thread.
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

void LogLine(const std::string& message);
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
