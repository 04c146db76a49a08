#pragma once
// Path and file helpers of the core: where the program lives and how paths join.
#include <cstdint>
#include <string>

namespace varnel {

constexpr char PathDelim = '/';

// Full path of the running executable (from /proc/self/exe, else argv[0]).
std::string GetExePath();
// Folder of GetExePath with a trailing delimiter.
std::string GetExeDirectory();
// Base made absolute with a trailing delimiter, followed by Relative with both
// kinds of slash turned into the platform delimiter and one leading one dropped.
std::string CombinePath(const std::string& base, const std::string& relative);
// Absolute, lexically normalised form of a path (no file system access).
std::string ExpandFileName(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Folder part of a path (everything before the last delimiter), without the delimiter.
std::string ExtractFileDir(const std::string& path);
std::string ExtractFileName(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing parent; an existing folder is no error.
// Throws std::runtime_error on failure.
void ForceDirectories(const std::string& path);
bool DeleteFileCompat(const std::string& path);
// Size in bytes, -1 when the file cannot be read.
int64_t GetFileSize64(const std::string& path);
// The first maxBytes bytes of a file, read without raising: false on any
// error (a folder, a /proc file whose process ended while it was read).
bool ReadFileHead(const std::string& path, size_t maxBytes, std::string& bytes);
// Byte-for-byte copy into a newly created (or truncated) target; throws on failure.
void CopyFileBytes(const std::string& source, const std::string& target);
// Environment variable, empty when unset.
std::string GetEnv(const char* name);
// Records argv[0] for GetExePath's fallback.
void SetCommandLineArg0(const char* arg0);
// Tests place the program elsewhere; empty restores the real path.
void SetExePathOverrideForTests(const std::string& path);

}  // namespace varnel

namespace varnel {
// Base folder for every per-user file: LOCALAPPDATA, USERPROFILE, XDG_DATA_HOME,
// $HOME/.local/share, then the executable's folder. Read anew on every call.
std::string GetUserDataBase();
}  // namespace varnel
