/*
 * Keeps, beside the real files, a record of what a disk would still hold after losing power, and
 * can put the folders back to that state. SQLite's writes and truncations pass through a shim VFS
 * that notes them per inode; a sync copies them into an image file in the state folder. This
 * process's fsync and fdatasync are replaced too, so a folder sync records its names and a sync of
 * a file written outside SQLite images it whole. Install must run before the databases are opened;
 * Cut later rebuilds the folders from the state folder alone.
 */
#include "support/PowerCutDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace varnel::test {
namespace {

// One file as the disk holds it: its synced content lives in the state
// folder as "img-<id>"; writes since its last sync are only ranges to copy.
struct TInstance {
  // 0 marks an entry just made by the map; real ids start at 1.
  long Id = 0;
  // Set once SQLite has opened the file. Its syncs then go by the ranges below, and NoteSync
  // leaves its content alone.
  bool ViaSqlite = false;
  std::string Path;                    // where SQLite opened it
  // The ranges neither overlap nor touch: ShimWrite merges them as they come.
  std::map<int64_t, int64_t> Dirty;    // start -> end of bytes written since the last sync
  int64_t TruncatedTo = -1;            // the smallest size it was cut to since the last sync
};

// Path is resolved by realpath, so lookups compare resolved paths. Number names the map file,
// "folder-1" for the first.
struct TFolder {
  std::string Path;
  int Number = 0;
};

// Lock guards ByInode, its instances and NextId. The other fields are set during Install and only
// read afterwards.
struct TDisk {
  std::mutex Lock;
  std::string StateDir;
  TPowerCutOptions Options;
  std::vector<TFolder> Folders;
  // Keyed by inode, not name: a rename keeps the file's image, and two connections to one database
  // share one set of unsynced ranges.
  std::map<ino_t, TInstance> ByInode;
  long NextId = 1;
  sqlite3_vfs* Real = nullptr;
};

std::atomic<bool> g_installed{false};
// Never freed, since the VFS and the fsync replacements use it for the rest of the process.
TDisk* g_disk = nullptr;

// Goes to the kernel directly: calling fsync here would reach the replacement at the end of the
// code and recurse.
int RealFsync(int fd) { return static_cast<int>(::syscall(SYS_fsync, fd)); }

std::string ImagePath(long id) { return g_disk->StateDir + "/img-" + std::to_string(id); }

// Always throws. It reads errno, so nothing that may change errno belongs between the failed call
// and this one.
void Fail(const std::string& what) {
  throw std::runtime_error("power-cut disk: " + what + ": " + std::strerror(errno));
}

// Bytes keep their offset, and neither descriptor's position moves. 150000 bytes go as 65536,
// 65536 and 18928; an empty range copies nothing.
void CopyRange(int from, int to, int64_t start, int64_t end) {
  char buf[65536];
  while (start < end) {
    const ssize_t want = static_cast<ssize_t>(std::min<int64_t>(end - start, sizeof buf));
    const ssize_t got = ::pread(from, buf, static_cast<size_t>(want), start);
    if (got < 0) Fail("read");
    // The file ends before the range does, so there is nothing more to copy.
    if (got == 0) break;
    if (::pwrite(to, buf, static_cast<size_t>(got), start) != got) Fail("write image");
    start += got;
  }
}

// The whole file as it is now becomes what the disk holds for it.
void ImageWhole(const std::string& path, long id) {
  const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) Fail("open " + path);
  struct stat st {};
  ::fstat(from, &st);
  const int to = ::open(ImagePath(id).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (to < 0) Fail("create image");
  CopyRange(from, to, 0, st.st_size);
  ::close(from);
  ::close(to);
}

// What SQLite wrote since the last sync reaches the image. Called as the sync
// starts: a disk may write dirty data at any moment before the sync returns.
void FlushLocked(TInstance& in) {
  // Nothing changed since the last sync. A file that has no image yet gets none here, and Cut
  // restores it empty.
  if (in.Dirty.empty() && in.TruncatedTo < 0) return;
  const int from = ::open(in.Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) Fail("open " + in.Path);
  struct stat st {};
  ::fstat(from, &st);
  const int to = ::open(ImagePath(in.Id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (to < 0) Fail("open image");
  // The cut comes before the copies. A file cut from 8192 bytes to 4096 and grown again must lose
  // its old second half in the image; done after, the cut would drop the fresh bytes.
  if (in.TruncatedTo >= 0 && ::ftruncate(to, in.TruncatedTo) != 0) Fail("truncate image");
  for (const auto& [start, end] : in.Dirty) CopyRange(from, to, start, std::min<int64_t>(end, st.st_size));
  // Brings the image to the file's present length, whether the ranges left it shorter or longer.
  if (::ftruncate(to, st.st_size) != 0) Fail("size image");
  ::close(from);
  ::close(to);
  in.Dirty.clear();
  in.TruncatedTo = -1;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Matches the folder itself, not its subfolders. The pointer stays valid because Folders does not
// change after Install.
const TFolder* WatchedFolder(const std::string& dir) {
  char real[4096];
  const std::string path = ::realpath(dir.c_str(), real) ? std::string(real) : dir;
  for (const auto& f : g_disk->Folders)
    if (f.Path == path) return &f;
  return nullptr;
}

// Finds or creates the entry; the caller holds Lock. References into a std::map survive later
// insertions, so callers may keep the result while they hold the lock.
TInstance& InstanceLocked(ino_t ino) {
  TInstance& in = g_disk->ByInode[ino];
  if (in.Id == 0) in.Id = g_disk->NextId++;
  return in;
}

// The folder's names as they are now are what the disk holds: written as a
// whole file under the state folder, renamed into place (a SIGKILL cannot tear that).
void SyncFolderLocked(const TFolder& folder) {
  // The first line is the folder's path, then one line per regular file such as "3<tab>a.db". A
  // file replaced by a rename that no folder sync followed is still listed under its old id, so a
  // cut brings back the old content.
  std::ostringstream map;
  map << folder.Path << "\n";
  if (DIR* d = ::opendir(folder.Path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      struct stat st {};
      if (::lstat((folder.Path + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      map << InstanceLocked(st.st_ino).Id << "\t" << name << "\n";
    }
    ::closedir(d);
  }
  const std::string target = g_disk->StateDir + "/folder-" + std::to_string(folder.Number);
  // The dot in ".new" matters: Cut skips names with a dot, so a map left half written is never
  // read.
  const std::string temp = target + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << map.str();
    if (!out) Fail("write folder map");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) Fail("place folder map");
}

// ---- the VFS ----

struct TShimFile {
  sqlite3_file Base;
  ino_t Inode = 0;
  bool Tracked = false;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<TShimFile*>(f); }

// Closing does not flush. The unsynced ranges belong to the inode, so they outlive this handle and
// a later sync through another one still covers them.
int ShimClose(sqlite3_file* f) { return Shim(f)->Real()->pMethods->xClose(Shim(f)->Real()); }
// Reads go to the real file, so the running program sees its own unsynced writes, as it would
// through the system's cache.
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  return Shim(f)->Real()->pMethods->xRead(Shim(f)->Real(), p, n, off);
}
// Only a write that succeeded is noted, and only for a tracked file.
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  TShimFile* s = Shim(f);
  int rc = s->Real()->pMethods->xWrite(s->Real(), p, n, off);
  if (rc == SQLITE_OK && s->Tracked) {
    std::lock_guard<std::mutex> g(g_disk->Lock);
    auto& dirty = InstanceLocked(s->Inode).Dirty;
    int64_t start = off, end = off + n;
    // Finds the first range to merge, stepping back one if the range before reaches the new start.
    // With 0-4096 and 8192-12288 noted, a write of 4096 bytes at 4096 touches both and leaves the
    // single range 0-12288.
    auto it = dirty.upper_bound(start);
    if (it != dirty.begin() && std::prev(it)->second >= start) --it;
    while (it != dirty.end() && it->first <= end) {
      start = std::min(start, it->first);
      end = std::max(end, it->second);
      it = dirty.erase(it);
    }
    dirty[start] = end;
  }
  return rc;
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  TShimFile* s = Shim(f);
  int rc = s->Real()->pMethods->xTruncate(s->Real(), size);
  if (rc == SQLITE_OK && s->Tracked) {
    std::lock_guard<std::mutex> g(g_disk->Lock);
    TInstance& in = InstanceLocked(s->Inode);
    // The smallest size counts: cut to 4096 and then to 8192, everything old past 4096 is gone.
    in.TruncatedTo = in.TruncatedTo < 0 ? size : std::min<int64_t>(in.TruncatedTo, size);
    // Ranges past the new end are dropped and one across it is shortened: after a cut to 4096,
    // 0-8192 becomes 0-4096.
    for (auto it = in.Dirty.begin(); it != in.Dirty.end();) {
      if (it->first >= size) {
        it = in.Dirty.erase(it);
        continue;
      }
      it->second = std::min<int64_t>(it->second, size);
      ++it;
    }
  }
  return rc;
}
int ShimSync(sqlite3_file* f, int flags) {
  TShimFile* s = Shim(f);
  if (s->Tracked) {
    try {
      // The lock must be released before the real sync below: that sync comes back through
      // NoteSync, which takes the same mutex, and std::mutex is not recursive.
      std::lock_guard<std::mutex> g(g_disk->Lock);
      FlushLocked(InstanceLocked(s->Inode));
    } catch (const std::exception&) {
      // An exception must not cross SQLite's C code, so a failed image becomes a failed sync.
      return SQLITE_IOERR_FSYNC;
    }
  }
  // The real sync also syncs the folder of a new journal, which the fsync
  // below this VFS reports.
  return s->Real()->pMethods->xSync(s->Real(), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Shim(f)->Real()->pMethods->xFileSize(Shim(f)->Real(), size);
}
int ShimLock(sqlite3_file* f, int l) { return Shim(f)->Real()->pMethods->xLock(Shim(f)->Real(), l); }
int ShimUnlock(sqlite3_file* f, int l) { return Shim(f)->Real()->pMethods->xUnlock(Shim(f)->Real(), l); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) {
  return Shim(f)->Real()->pMethods->xCheckReservedLock(Shim(f)->Real(), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  return Shim(f)->Real()->pMethods->xFileControl(Shim(f)->Real(), op, arg);
}
int ShimSectorSize(sqlite3_file* f) { return Shim(f)->Real()->pMethods->xSectorSize(Shim(f)->Real()); }
int ShimDeviceCharacteristics(sqlite3_file* f) {
  return Shim(f)->Real()->pMethods->xDeviceCharacteristics(Shim(f)->Real());
}
int ShimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  return Shim(f)->Real()->pMethods->xShmMap(Shim(f)->Real(), page, size, extend, p);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Shim(f)->Real()->pMethods->xShmLock(Shim(f)->Real(), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) { Shim(f)->Real()->pMethods->xShmBarrier(Shim(f)->Real()); }
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Shim(f)->Real()->pMethods->xShmUnmap(Shim(f)->Real(), deleteFlag);
}
int ShimFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
  return Shim(f)->Real()->pMethods->xFetch(Shim(f)->Real(), off, n, p);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return Shim(f)->Real()->pMethods->xUnfetch(Shim(f)->Real(), off, p);
}

// The order is fixed by sqlite3_io_methods. Version 3 promises the shared memory calls and xFetch
// and xUnfetch as well, so none of these entries may be left out.
const sqlite3_io_methods kMethods = {3,
                                     ShimClose,
                                     ShimRead,
                                     ShimWrite,
                                     ShimTruncate,
                                     ShimSync,
                                     ShimFileSize,
                                     ShimLock,
                                     ShimUnlock,
                                     ShimCheckReservedLock,
                                     ShimFileControl,
                                     ShimSectorSize,
                                     ShimDeviceCharacteristics,
                                     ShimShmMap,
                                     ShimShmLock,
                                     ShimShmBarrier,
                                     ShimShmUnmap,
                                     ShimFetch,
                                     ShimUnfetch};

int VfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  TShimFile* s = Shim(f);
  // SQLite calls xClose after a failed open when pMethods is set, so it stays null until the real
  // open has succeeded.
  s->Base.pMethods = nullptr;
  s->Inode = 0;
  s->Tracked = false;
  int rc = g_disk->Real->xOpen(g_disk->Real, name, s->Real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  s->Base.pMethods = &kMethods;
  // Nameless temporary files and those deleted on close are forwarded but not recorded.
  if (name && !(flags & SQLITE_OPEN_DELETEONCLOSE)) {
    struct stat st {};
    std::lock_guard<std::mutex> g(g_disk->Lock);
    // The stat follows the open because a new file has no inode before it.
    if (WatchedFolder(FolderOf(name)) && ::stat(name, &st) == 0) {
      TInstance& in = InstanceLocked(st.st_ino);
      in.ViaSqlite = true;
      in.Path = name;
      s->Inode = st.st_ino;
      s->Tracked = true;
    }
  }
  return SQLITE_OK;
}

// With IgnoreDeleteFolderSync the real VFS is told not to sync the folder. The last map then still
// lists the deleted name, and a cut brings the file back, for instance a journal.
int VfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
  struct stat st {};
  // Read before the delete, as the inode cannot be found by name afterwards.
  const bool known = ::stat(name, &st) == 0;
  const int rc = g_disk->Real->xDelete(g_disk->Real, name, g_disk->Options.IgnoreDeleteFolderSync ? 0 : syncDir);
  if (rc == SQLITE_OK && known) {
    // The inode number may come back for the next journal: that is another file.
    std::lock_guard<std::mutex> g(g_disk->Lock);
    // Only the entry goes; the image stays, because a folder map may still refer to its id.
    g_disk->ByInode.erase(st.st_ino);
  }
  return rc;
}

int VfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_disk->Real->xAccess(g_disk->Real, name, flags, out);
}
int VfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_disk->Real->xFullPathname(g_disk->Real, name, n, out);
}
void* VfsDlOpen(sqlite3_vfs*, const char* name) { return g_disk->Real->xDlOpen(g_disk->Real, name); }
void VfsDlError(sqlite3_vfs*, int n, char* msg) { g_disk->Real->xDlError(g_disk->Real, n, msg); }
void (*VfsDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_disk->Real->xDlSym(g_disk->Real, h, sym); }
void VfsDlClose(sqlite3_vfs*, void* h) { g_disk->Real->xDlClose(g_disk->Real, h); }
int VfsRandomness(sqlite3_vfs*, int n, char* out) { return g_disk->Real->xRandomness(g_disk->Real, n, out); }
int VfsSleep(sqlite3_vfs*, int us) { return g_disk->Real->xSleep(g_disk->Real, us); }
int VfsCurrentTime(sqlite3_vfs*, double* t) { return g_disk->Real->xCurrentTime(g_disk->Real, t); }
int VfsGetLastError(sqlite3_vfs*, int n, char* msg) { return g_disk->Real->xGetLastError(g_disk->Real, n, msg); }
int VfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
  return g_disk->Real->xCurrentTimeInt64(g_disk->Real, t);
}

sqlite3_vfs g_vfs{};

// An fsync reaching this process's fsync: a watched folder's names, or a file
// written outside SQLite, become what the disk holds.
int NoteSync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buf[4096];
  // The path comes from the descriptor, since fsync gets no name. readlink adds no terminating
  // zero, so the string is built from the length.
  const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return 0;
  const std::string path(buf, static_cast<size_t>(n));
  try {
    std::lock_guard<std::mutex> g(g_disk->Lock);
    if (S_ISDIR(st.st_mode)) {
      if (const TFolder* folder = WatchedFolder(path)) SyncFolderLocked(*folder);
    } else if (S_ISREG(st.st_mode) && WatchedFolder(FolderOf(path))) {
      TInstance& in = InstanceLocked(st.st_ino);
      if (!in.ViaSqlite) ImageWhole(path, in.Id);  // SQLite's own files were flushed by the VFS
    }
  } catch (const std::exception&) {
    // Callers of fsync expect an errno, not an exception.
    errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace

// Runs once per process; a second call throws. Each folder must exist already, as realpath fails
// otherwise.
void TPowerCutDisk::Install(const std::string& stateDir, const std::vector<std::string>& folders,
                            const TPowerCutOptions& options) {
  if (g_installed) throw std::logic_error("power-cut disk: installed twice");
  g_disk = new TDisk();
  g_disk->StateDir = stateDir;
  g_disk->Options = options;
  ::mkdir(stateDir.c_str(), 0700);
  int number = 0;
  for (const auto& f : folders) {
    char real[4096];
    if (!::realpath(f.c_str(), real)) Fail("folder " + f);
    g_disk->Folders.push_back({real, ++number});
  }
  // What is there already was put there before the cut could happen.
  {
    std::lock_guard<std::mutex> g(g_disk->Lock);
    for (const auto& folder : g_disk->Folders) {
      if (DIR* d = ::opendir(folder.Path.c_str())) {
        while (dirent* e = ::readdir(d)) {
          const std::string path = folder.Path + "/" + e->d_name;
          struct stat st {};
          if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
          // Existing files are imaged before the folder's map is written, so each name in that
          // first map has its content.
          ImageWhole(path, InstanceLocked(st.st_ino).Id);
        }
        ::closedir(d);
      }
      SyncFolderLocked(folder);
    }
  }
  sqlite3_initialize();
  // Looked up before the shim becomes the default, or Real would be the shim itself and each call
  // would recurse.
  g_disk->Real = sqlite3_vfs_find(nullptr);
  g_vfs.iVersion = 2;
  // SQLite allocates this many bytes per open file: the shim's part first, then the real VFS's
  // file right behind it, where TShimFile::Real() looks.
  g_vfs.szOsFile = static_cast<int>(sizeof(TShimFile)) + g_disk->Real->szOsFile;
  g_vfs.mxPathname = g_disk->Real->mxPathname;
  g_vfs.zName = "power-cut";
  g_vfs.xOpen = VfsOpen;
  g_vfs.xDelete = VfsDelete;
  g_vfs.xAccess = VfsAccess;
  g_vfs.xFullPathname = VfsFullPathname;
  g_vfs.xDlOpen = VfsDlOpen;
  g_vfs.xDlError = VfsDlError;
  g_vfs.xDlSym = VfsDlSym;
  g_vfs.xDlClose = VfsDlClose;
  g_vfs.xRandomness = VfsRandomness;
  g_vfs.xSleep = VfsSleep;
  g_vfs.xCurrentTime = VfsCurrentTime;
  g_vfs.xGetLastError = VfsGetLastError;
  g_vfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
  // The 1 makes it the default, so databases opened without naming a VFS go through it.
  if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) throw std::runtime_error("power-cut disk: VFS not registered");
  // Set last: until here the replaced fsync still goes to the real device, and once it is true
  // g_disk is complete.
  g_installed = true;
}

// Uses only the state folder, not g_disk, so it can run in a process that never installed the
// disk. The program that wrote the folders must have ended, since their files are rewritten in
// place.
void TPowerCutDisk::Cut(const std::string& stateDir) {
  DIR* d = ::opendir(stateDir.c_str());
  if (!d) Fail("state folder " + stateDir);
  std::vector<std::string> maps;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("folder-", 0) == 0 && name.find('.') == std::string::npos) maps.push_back(stateDir + "/" + name);
  }
  ::closedir(d);
  for (const auto& mapPath : maps) {
    std::ifstream in(mapPath, std::ios::binary);
    std::string folder, line;
    std::getline(in, folder);
    std::map<std::string, long> names;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) names[line.substr(tab + 1)] = std::stol(line.substr(0, tab));
    }
    // Names the folder never synced are gone; the others hold what was synced.
    if (DIR* f = ::opendir(folder.c_str())) {
      // Collected first and unlinked after the listing is closed, so the folder does not change
      // while it is being read.
      std::vector<std::string> gone;
      while (dirent* e = ::readdir(f)) {
        struct stat st {};
        const std::string path = folder + "/" + e->d_name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !names.count(e->d_name)) gone.push_back(path);
      }
      ::closedir(f);
      for (const auto& p : gone) ::unlink(p.c_str());
    }
    for (const auto& [name, id] : names) {
      const std::string target = folder + "/" + name;
      const std::string image = stateDir + "/img-" + std::to_string(id);
      // O_CREAT brings back a name deleted or renamed since the last folder sync; O_TRUNC drops
      // content that was never synced.
      const int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (to < 0) Fail("restore " + target);
      // No image: created but never synced, so empty.
      const int from = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
      if (from >= 0) {
        struct stat st {};
        ::fstat(from, &st);
        CopyRange(from, to, 0, st.st_size);
        ::close(from);
      }
      ::close(to);
    }
  }
}

}  // namespace varnel::test

// While the disk is installed this process's syncs are the disk's: they are
// recorded instead of waiting for a real device.
extern "C" int fsync(int fd) {
  // Before Install the call behaves as usual, through the direct system call.
  if (!varnel::test::g_installed) return varnel::test::RealFsync(fd);
  return varnel::test::NoteSync(fd);
}

// Treated like fsync while installed: the record makes no difference between data and metadata.
extern "C" int fdatasync(int fd) {
  if (!varnel::test::g_installed) return static_cast<int>(::syscall(SYS_fdatasync, fd));
  return varnel::test::NoteSync(fd);
}
