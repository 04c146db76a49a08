#include "core/AppLog.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "core/AppClock.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

struct TLogState {
  std::mutex lock;
  bool fallback = false;
  int fd = -1;
  std::string openPath;
  std::function<void(const std::string&)> sink;
  std::mutex sinkLock;
};

TLogState& State() {
  static TLogState* s = new TLogState();  // never destroyed: logging works during exit
  return *s;
}

std::string LogFolder() {
  return IncludeTrailingPathDelimiter(GetUserDataBase()) + "VarnelAI/logs";
}

std::string TodayStamp() { return FormatDateTime("yyyymmdd", NowLocal()); }

std::string BuildDailyPath() {
  std::string folder = LogFolder();
  try {
    ForceDirectories(folder);
  } catch (...) {
  }
  return folder + PathDelim + "varnel-ai-" + TodayStamp() + ".log";
}

std::string BuildFallbackPath() {
  std::string folder = LogFolder();
  try {
    ForceDirectories(folder);
  } catch (...) {
  }
  return folder + PathDelim + "varnel-ai-" + TodayStamp() + "-" + std::to_string(::getpid()) + ".log";
}

void CloseLocked(TLogState& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.openPath.clear();
}

bool AppendLocked(TLogState& s, const std::string& path, const std::string& text) {
  if (path.empty() || text.empty()) return false;
  std::string dir = ExtractFileDir(path);
  if (!dir.empty()) {
    try {
      ForceDirectories(dir);
    } catch (...) {
      return false;
    }
  }
  std::string bytes = text + "\r\n";  // texts are UTF-8 already
  if (s.fd < 0 || s.openPath != path) {
    CloseLocked(s);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    s.fd = fd;
    s.openPath = path;
  }
  ssize_t n;
  do {
    n = ::write(s.fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(bytes.size())) {
    CloseLocked(s);
    return false;
  }
  return true;
}

// The message as its one line shows it: escaped, and cut to the bound. The
// text is cut before it is escaped too, so a huge message costs no more
// than a long one.
std::string LineText(const std::string& message) {
  const std::string_view head = Utf8CutToBytes(message, kMaxLogMessageBytes);
  std::string text = EscapedHiddenText(head);
  size_t left = message.size() - head.size();
  if (text.size() > kMaxLogMessageBytes) {
    const size_t kept = Utf8CutToBytes(text, kMaxLogMessageBytes).size();
    left += text.size() - kept;  // escaped bytes; near enough for a marker
    text.resize(kept);
  }
  if (left > 0) text += " …(+" + std::to_string(left) + " bytes)";
  return text;
}

}  // namespace

std::string LogValue(std::string_view text, size_t maxChars) {
  const std::string_view kept = Utf8FirstCodePoints(text, maxChars);
  if (kept.size() == text.size()) return std::string(text);
  return std::string(kept) + "…(+" + std::to_string(text.size() - kept.size()) + " bytes)";
}

void LogLine(const std::string& message) {
  try {
    std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", NowLocal()) + " " + LineText(message);
    TLogState& s = State();
    {
      std::lock_guard<std::mutex> g(s.lock);
      std::string path = s.fallback ? BuildFallbackPath() : BuildDailyPath();
      if (!AppendLocked(s, path, line) && !s.fallback) {
        s.fallback = true;
        AppendLocked(s, BuildFallbackPath(), line);
      }
    }
    std::function<void(const std::string&)> sink;
    {
      std::lock_guard<std::mutex> g(s.sinkLock);
      sink = s.sink;
    }
    if (sink) sink(line);
  } catch (...) {
  }
}

void LogElapsed(const std::string& message, uint64_t startTick) {
  uint64_t elapsed = GetTickCount64() - startTick;
  LogLine(message + " (" + std::to_string(elapsed) + " ms)");
}

std::string GetLogFilePath() {
  TLogState& s = State();
  bool fallback;
  {
    std::lock_guard<std::mutex> g(s.lock);
    fallback = s.fallback;
  }
  return fallback ? BuildFallbackPath() : BuildDailyPath();
}

std::string GetLogDirectory() { return LogFolder(); }

void SetLogDebugSink(std::function<void(const std::string&)> sink) {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.sinkLock);
  s.sink = std::move(sink);
}

void CloseLogStream() {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  CloseLocked(s);
}

void ResetLogStateForTests() {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  CloseLocked(s);
  s.fallback = false;
}

bool IsLogFallbackActive() {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.fallback;
}

}  // namespace varnel
