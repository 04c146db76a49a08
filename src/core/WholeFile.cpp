#include "core/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/PathUtils.h"

namespace varnel {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Cannot write file \"" + name + "\". " + ErrnoText(errno));
    done += static_cast<size_t>(n);
  }
}

// Syncs a file whatever wrote it; a read-only descriptor is enough for fsync.
void SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open file \"" + path + "\". " + ErrnoText(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) throw std::runtime_error("Cannot write file \"" + path + "\". " + ErrnoText(err));
}

std::string FolderOf(const std::string& path) {
  std::string dir = ExtractFileDir(path);
  return dir.empty() ? std::string(".") : dir;
}

// Two threads writing the same file would share its temporary name: they
// take turns. Writers of other files do not wait for each other.
std::shared_ptr<std::mutex> PathLock(const std::string& path) {
  static std::mutex guard;
  static std::map<std::string, std::weak_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(guard);
  for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
  std::weak_ptr<std::mutex>& slot = locks[path];
  std::shared_ptr<std::mutex> lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

}  // namespace

std::string WholeFileTempPath(const std::string& path, TWholeFilePlacing placing) {
  if (placing == TWholeFilePlacing::KeepExisting) return path + ".tmp" + std::to_string(::getpid());
  return path + ".tmp";
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot open folder \"" + folder + "\". " + ErrnoText(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) throw std::runtime_error("Cannot sync folder \"" + folder + "\". " + ErrnoText(err));
}

bool WriteFileWhole(const std::string& path, const std::function<bool(const std::string& tempPath)>& fill,
                    const TWholeFileOptions& options) {
  const std::string tmp = WholeFileTempPath(path, options.Placing);
  const std::shared_ptr<std::mutex> lock = PathLock(tmp);
  std::lock_guard<std::mutex> turn(*lock);
  // A leftover of an earlier crash must not be taken for the new content
  // (an SQLite backup would open it as a database).
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    throw std::runtime_error("Cannot create file \"" + tmp + "\". " + ErrnoText(errno));
  try {
    if (!fill(tmp)) throw std::runtime_error("Cannot write file \"" + tmp + "\".");
    SyncFile(tmp);
    if (options.Placing == TWholeFilePlacing::KeepExisting) {
      // link, unlike rename, refuses to replace what another writer placed.
      if (::link(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        if (err != EEXIST) throw std::runtime_error("Cannot place file \"" + path + "\". " + ErrnoText(err));
        ::unlink(tmp.c_str());
        return false;
      }
      ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
      throw std::runtime_error("Could not save " + path);
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  SyncFolder(FolderOf(path));
  return true;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, const TWholeFileOptions& options) {
  return WriteFileWhole(
      path,
      [&](const std::string& tmp) {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.Mode);
        if (fd < 0) throw std::runtime_error("Cannot create file \"" + tmp + "\". " + ErrnoText(errno));
        try {
          WriteAll(fd, bytes, tmp);
        } catch (...) {
          ::close(fd);
          throw;
        }
        if (::close(fd) != 0) throw std::runtime_error("Cannot write file \"" + tmp + "\". " + ErrnoText(errno));
        return true;
      },
      options);
}

void CopyFileWhole(const std::string& source, const std::string& target) {
  WriteFileWhole(target, [&](const std::string& tmp) {
    CopyFileBytes(source, tmp);
    return true;
  });
}

}  // namespace varnel
