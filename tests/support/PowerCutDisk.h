#pragma once
// A disk that keeps only what was synced, for tests that cut the power.
//
// In the process under test, Install registers an SQLite VFS as the default
// (before the program opens its database) and watches a few folders. Writes
// through SQLite reach the real files, as the page cache would, but count as
// on disk only once the file is synced; the names in a watched folder count
// as on disk only as they were at the folder's last sync. Files written
// outside SQLite (the program's file helper) are caught at their fsync: the
// process's fsync and fdatasync are replaced while the disk is installed, and
// skip the real sync, which a simulated disk does not need.
//
// The durable state is kept under a state folder as the process goes, so
// that it outlives a SIGKILL. After the process died, Cut puts every watched
// folder back to that state: what a power cut at that moment would have left.
#include <string>
#include <vector>

namespace varnel::test {

struct TPowerCutOptions {
  // Drop the folder sync SQLite asks for when it deletes a journal: the
  // commit then runs as at synchronous = FULL whatever the pragma says.
  bool IgnoreDeleteFolderSync = false;
};

class TPowerCutDisk {
 public:
  // Once per process, before anything opens the files of the folders.
  static void Install(const std::string& stateDir, const std::vector<std::string>& folders,
                      const TPowerCutOptions& options = {});
  // In another process, once the one that used the disk is gone.
  static void Cut(const std::string& stateDir);
};

}  // namespace varnel::test
