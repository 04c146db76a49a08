#pragma once
// Files the program writes whole, made to survive a power cut: the content
// goes to a temporary file in the same folder, is synced, is renamed over the
// old file, and the folder is synced so that the rename itself is on disk.
// A cut at any moment leaves either the old file or the new one.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace varnel {

enum class TWholeFilePlacing {
  // The new file takes the place of any old one.
  Replace,
  // An existing file wins: for writers that may race to create the same file.
  KeepExisting,
};

struct TWholeFileOptions {
  TWholeFilePlacing Placing = TWholeFilePlacing::Replace;
  // Permissions of a file the helper creates itself.
  mode_t Mode = 0644;
};

// The temporary name beside path: path + ".tmp" for a replacing writer (the
// file's one writer; a leftover of a crash is simply overwritten), with the
// process id added for KeepExisting, whose writers may run side by side.
std::string WholeFileTempPath(const std::string& path, TWholeFilePlacing placing = TWholeFilePlacing::Replace);

// fill writes the whole content into the temporary path it is given, in any
// way it likes (bytes, a toolkit's save, an SQLite backup); it throws, or
// returns false, to give up, and the temporary file is removed. Returns false
// when KeepExisting found a file already in place (the new one is dropped).
// Throws std::runtime_error naming the file on every failure.
bool WriteFileWhole(const std::string& path, const std::function<bool(const std::string& tempPath)>& fill,
                    const TWholeFileOptions& options = {});
bool WriteFileWhole(const std::string& path, std::string_view bytes, const TWholeFileOptions& options = {});
// A byte copy of source that takes the place of target.
void CopyFileWhole(const std::string& source, const std::string& target);

// Syncs a folder, so that names created, renamed or removed in it are on disk.
// Throws std::runtime_error when the folder cannot be opened or synced.
void SyncFolder(const std::string& folder);

}  // namespace varnel
