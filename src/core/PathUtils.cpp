/*
 * Finds the program's own folder and the per-user data folder, joins and splits paths, and wraps
 * basic file operations. Most path work is plain text handling; the folder of the executable comes
 * from GetExePath and is the anchor for files shipped beside the program. The file helpers differ
 * in how they fail: some return false or -1, while ForceDirectories and CopyFileBytes throw.
 */
#include "core/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnel {

namespace {
// Neither string is guarded by a lock, so set them before other threads ask for paths.
std::string g_arg0;
std::string g_exeOverride;
}

void SetExePathOverrideForTests(const std::string& path) { g_exeOverride = path; }

void SetCommandLineArg0(const char* arg0) { g_arg0 = arg0 ? arg0 : ""; }

std::string GetExePath() {
  if (!g_exeOverride.empty()) return g_exeOverride;
  // Grow the buffer like the original did with the module file name.
  for (size_t size = 260; size <= 33280; size *= 2) {
    std::vector<char> buf(size);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) break;
    // readlink cuts a long target without an error, so a completely filled buffer may hold only
    // part of the path. The size then doubles from 260 up to 33280 before argv[0] is used.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
  }
  return ExpandFileName(g_arg0);
}

std::string GetExeDirectory() {
  return IncludeTrailingPathDelimiter(ExtractFileDir(GetExePath()));
}

// An empty path becomes "/", not an empty string.
std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == PathDelim) return path;
  return path + PathDelim;
}

// A relative path is resolved against the current directory. ".." is removed from the text alone,
// so symbolic links are not followed.
std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) p = fs::path(path);
  std::string s = p.lexically_normal().string();
  // lexically_normal keeps a trailing slash for folders; keep that as given.
  return s;
}

// "/opt/app" and "\data\x.db" give "/opt/app/data/x.db". Only the base is normalised; a ".." in
// the relative part stays until the caller expands the result.
std::string CombinePath(const std::string& base, const std::string& relative) {
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\' || c == '/') c = PathDelim;
  if (!rel.empty() && rel.front() == PathDelim) rel.erase(0, 1);
  return IncludeTrailingPathDelimiter(ExpandFileName(base)) + rel;
}

std::string ExtractFileDir(const std::string& path) {
  auto pos = path.find_last_of(PathDelim);
  if (pos == std::string::npos) return std::string();
  // The root keeps its delimiter: "/a" gives "/", while "/a/b" gives "/a" and a bare "a" gives an
  // empty string.
  if (pos == 0) return std::string(1, PathDelim);
  return path.substr(0, pos);
}

std::string ExtractFileName(const std::string& path) {
  auto pos = path.find_last_of(PathDelim);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceDirectories(const std::string& path) {
  if (path.empty()) throw std::runtime_error("Unable to create directory: empty path");
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  // An error is ignored if the folder exists by now, for instance because another process created
  // it meanwhile.
  if (ec && !DirectoryExists(path))
    throw std::runtime_error("Unable to create directory \"" + path + "\": " + ec.message());
}

bool DeleteFileCompat(const std::string& path) {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

int64_t GetFileSize64(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadFileHead(const std::string& path, size_t maxBytes, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  char buf[4096];
  while (bytes.size() < maxBytes) {
    // Each read is capped by what is still wanted: for maxBytes 5000 the first asks for 4096 bytes
    // and, if that is filled, the next for 904.
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A failed read leaves no partial data behind; a file shorter than maxBytes is a success.
  if (!ok) bytes.clear();
  return ok;
}

void CopyFileBytes(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + source + "\": " + std::strerror(errno));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + target + "\": " + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last, short read puts the stream in a failed state but still delivers bytes; they are
    // written before the loop test ends the copy.
    std::streamsize got = in.gcount();
    if (got > 0 && !out.write(buf.data(), got))
      throw std::runtime_error("Cannot write file \"" + target + "\"");
  }
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + source + "\"");
  // Flushing here brings out late write errors, such as a full disk, which the destructor would
  // swallow.
  out.flush();
  if (!out) throw std::runtime_error("Cannot write file \"" + target + "\"");
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace varnel

namespace varnel {
// A variable that is set but empty counts as unset. Only the last fallback is sure to end in a
// delimiter, so callers must join with one.
std::string GetUserDataBase() {
  for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "XDG_DATA_HOME"}) {
    std::string v = GetEnv(name);
    if (!v.empty()) return v;
  }
  std::string home = GetEnv("HOME");
  if (!home.empty()) return IncludeTrailingPathDelimiter(home) + ".local/share";
  return GetExeDirectory();
}
}  // namespace varnel
