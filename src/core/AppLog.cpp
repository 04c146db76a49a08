#include "core/AppLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/AppClock.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"

namespace varnel {

namespace {

constexpr uint64_t kNoWindow = std::numeric_limits<uint64_t>::max();
// What a count line keeps of the last line it counts.
constexpr size_t kRepeatLastBytes = 2048;
constexpr const char* kOtherDevices = "(other devices)";
constexpr const char* kOtherKinds = "(other kinds)";

thread_local std::string tLogDevice;

struct TLogState {
  std::mutex lock;
  bool fallback = false;
  int fd = -1;
  std::string openPath;
  uint64_t openSize = 0;
  uint64_t maxFileBytes = kMaxLogFileBytes;
  size_t maxFiles = kMaxLogFiles;
  std::function<void(const std::string&)> sink;
  std::mutex sinkLock;
  // Lines of one kind from one device in their window: when it began (tick
  // and wall clock), how many more came and the last of them.
  struct TRepeat {
    uint64_t Start = 0;
    TDateTime StartWall = 0;
    uint64_t Count = 0;
    std::string Last;
  };
  std::mutex repeatLock;
  // By device, then by kind.
  std::map<std::string, std::map<std::string, TRepeat>> repeats;
  // The tick the earliest window ends at; the maximum when none is open.
  std::atomic<uint64_t> nextDue{kNoWindow};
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
  s.openSize = 0;
}

namespace fs = std::filesystem;

bool IsProgramLogName(const std::string& name) {
  return StartsWith(name, "varnel-ai-") && EndsWith(name, ".log");
}

// "<stem>.<n>.log" with n one above the highest part the folder holds.
std::string NextPartPath(const std::string& path) {
  const fs::path p(path);
  const std::string stem = p.stem().string() + ".";
  uint64_t highest = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (!StartsWith(name, stem) || !EndsWith(name, ".log")) continue;
    const std::string number = name.substr(stem.size(), name.size() - stem.size() - 4);
    if (const auto n = TryStrToInt64(number); n && *n > 0) highest = std::max(highest, static_cast<uint64_t>(*n));
  }
  return (p.parent_path() / (stem + std::to_string(highest + 1) + ".log")).string();
}

// The oldest of the program's log files go until `keep` are left.
void PruneLogFiles(const std::string& folder, size_t keep) {
  struct TFile {
    fs::path Path;
    fs::file_time_type Written;
  };
  std::vector<TFile> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::error_code fe;
    if (e.is_symlink(fe) || !e.is_regular_file(fe) || !IsProgramLogName(e.path().filename().string())) continue;
    files.push_back({e.path(), e.last_write_time(fe)});
  }
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) {
    return a.Written != b.Written ? a.Written < b.Written : a.Path.filename() < b.Path.filename();
  });
  for (size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i].Path, ec);
}

// The full file becomes a numbered part, and the next line starts a new one.
void RotateLocked(TLogState& s, const std::string& path) {
  CloseLocked(s);
  std::error_code ec;
  fs::rename(path, NextPartPath(path), ec);
  // The new file the next line opens is one of them.
  PruneLogFiles(ExtractFileDir(path), s.maxFiles > 0 ? s.maxFiles - 1 : 0);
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (s.fd < 0 || s.openPath != path) {
      CloseLocked(s);
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      struct stat st {};
      s.fd = fd;
      s.openPath = path;
      s.openSize = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    if (attempt > 0 || s.openSize == 0 || s.openSize + bytes.size() <= s.maxFileBytes) break;
    RotateLocked(s, path);
  }
  ssize_t n;
  do {
    n = ::write(s.fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(bytes.size())) {
    CloseLocked(s);
    return false;
  }
  s.openSize += bytes.size();
  return true;
}

std::string RepeatSummary(const std::string& device, const std::string& kind, const TLogState::TRepeat& r,
                          uint64_t now) {
  // The window's own times: a count written late still names only its window.
  const uint64_t span = std::min<uint64_t>(now - r.Start, kLogRepeatWindowMs);
  const TDateTime end = r.StartWall + static_cast<double>(span) / 86400000.0;
  return kind + (device.empty() ? std::string() : " from " + LogValue(device, 80)) + ": " + std::to_string(r.Count) +
         " more like this between " + FormatDateTime("hh:nn:ss", r.StartWall) + " and " +
         FormatDateTime("hh:nn:ss", end) + "; the last: " + r.Last;
}

// Windows that have ended give their count, in the order they began.
void SweepRepeatsLocked(TLogState& s, uint64_t now, std::vector<std::string>& lines) {
  if (now < s.nextDue.load()) return;
  struct TEnded {
    uint64_t Start;
    std::string Line;
  };
  std::vector<TEnded> ended;
  uint64_t nextDue = kNoWindow;
  for (auto device = s.repeats.begin(); device != s.repeats.end();) {
    auto& kinds = device->second;
    for (auto it = kinds.begin(); it != kinds.end();) {
      if (now - it->second.Start < kLogRepeatWindowMs) {
        nextDue = std::min(nextDue, it->second.Start + kLogRepeatWindowMs);
        ++it;
        continue;
      }
      if (it->second.Count > 0)
        ended.push_back({it->second.Start, RepeatSummary(device->first, it->first, it->second, now)});
      it = kinds.erase(it);
    }
    device = kinds.empty() ? s.repeats.erase(device) : std::next(device);
  }
  s.nextDue.store(nextDue);
  std::stable_sort(ended.begin(), ended.end(), [](const TEnded& a, const TEnded& b) { return a.Start < b.Start; });
  for (TEnded& e : ended) lines.push_back(std::move(e.Line));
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

namespace {

void WriteLine(const std::string& message) {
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

// The counts of the windows ended by now, written before what follows them.
void WriteEndedRepeats(uint64_t now) {
  TLogState& s = State();
  if (now < s.nextDue.load()) return;
  std::vector<std::string> lines;
  try {
    std::lock_guard<std::mutex> g(s.repeatLock);
    SweepRepeatsLocked(s, now, lines);
  } catch (...) {
  }
  for (const std::string& line : lines) WriteLine(line);
}

}  // namespace

void LogLine(const std::string& message) {
  WriteEndedRepeats(GetTickCount64());
  WriteLine(message);
}

void WriteDueLogRepeats() { WriteEndedRepeats(GetTickCount64()); }

void LogRepeatedLine(const std::string& kind, const std::string& message) {
  std::vector<std::string> lines;
  try {
    TLogState& s = State();
    const uint64_t now = GetTickCount64();
    std::lock_guard<std::mutex> g(s.repeatLock);
    SweepRepeatsLocked(s, now, lines);
    std::string device = tLogDevice;
    if (s.repeats.size() >= kMaxLogRepeatDevices && !s.repeats.count(device)) device = kOtherDevices;
    auto& kinds = s.repeats[device];
    std::string key = kind;
    if (kinds.size() >= kMaxLogRepeatKinds && !kinds.count(key)) key = kOtherKinds;
    auto [it, fresh] = kinds.try_emplace(key);
    if (fresh) {
      it->second.Start = now;
      it->second.StartWall = NowLocal();
      if (now + kLogRepeatWindowMs < s.nextDue.load()) s.nextDue.store(now + kLogRepeatWindowMs);
      lines.push_back(message);
    } else {
      ++it->second.Count;
      it->second.Last = std::string(Utf8CutToBytes(message, kRepeatLastBytes));
      if (it->second.Last.size() < message.size()) it->second.Last += " …";
    }
  } catch (...) {
  }
  for (const std::string& line : lines) WriteLine(line);
}

void LogDeviceLine(const std::string& kind, const std::string& message) {
  if (tLogDevice.empty())
    LogLine(message);
  else
    LogRepeatedLine(kind, message);
}

void LogDeviceElapsed(const std::string& kind, const std::string& message, uint64_t startTick) {
  LogDeviceLine(kind, message + " (" + std::to_string(GetTickCount64() - startTick) + " ms)");
}

TLogDeviceScope::TLogDeviceScope(std::string device) : previous_(std::move(tLogDevice)) {
  tLogDevice = std::move(device);
}

TLogDeviceScope::~TLogDeviceScope() { tLogDevice = std::move(previous_); }

std::string CurrentLogDevice() { return tLogDevice; }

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
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> g(s.repeatLock);
    const uint64_t now = GetTickCount64();
    // Ended windows in their order, then what is still counted.
    SweepRepeatsLocked(s, now, lines);
    for (const auto& [device, kinds] : s.repeats)
      for (const auto& [kind, r] : kinds)
        if (r.Count > 0) lines.push_back(RepeatSummary(device, kind, r, now));
    s.repeats.clear();
    s.nextDue.store(kNoWindow);
  }
  for (const std::string& line : lines) WriteLine(line);
  std::lock_guard<std::mutex> g(s.lock);
  CloseLocked(s);
}

void SetLogFileLimitsForTests(uint64_t maxFileBytes, size_t maxFiles) {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.maxFileBytes = maxFileBytes ? maxFileBytes : kMaxLogFileBytes;
  s.maxFiles = maxFiles ? maxFiles : kMaxLogFiles;
}

void ResetLogStateForTests() {
  TLogState& s = State();
  {
    std::lock_guard<std::mutex> g(s.repeatLock);
    s.repeats.clear();
    s.nextDue.store(kNoWindow);
  }
  std::lock_guard<std::mutex> g(s.lock);
  CloseLocked(s);
  s.fallback = false;
  s.maxFileBytes = kMaxLogFileBytes;
  s.maxFiles = kMaxLogFiles;
}

bool IsLogFallbackActive() {
  TLogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.fallback;
}

}  // namespace varnel
