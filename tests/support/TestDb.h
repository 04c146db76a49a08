#pragma once
// The shared statement helpers of the tests: run a statement with text
// parameters in its own write, read one value, a count or a column back;
// and another connection that writes the same file.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;

namespace varnel::test {

using TTextParams = std::vector<std::pair<std::string, std::string>>;

// One statement in its own write transaction (joins an open one).
void Exec(const std::string& sql, const TTextParams& params = {});
// The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
std::string Text(const std::string& sql, const TTextParams& params = {});
// The first column of the first row as a number; 0 without a row.
int64_t Count(const std::string& sql, const TTextParams& params = {});
// The first column of every row, joined with ";" ("null" for NULL).
std::string Column(const std::string& sql, const TTextParams& params = {});

// Another connection to the file takes its write lock with no busy wait
// ("BEGIN IMMEDIATE"; exclusive: the lock a commit takes, which waits for
// every reader, "BEGIN EXCLUSIVE") and lets it go: empty when it got the
// lock at once, else SQLite's words for the refusal.
std::string WriteLockRefusal(const std::string& dbPath, bool exclusive = false);
// Another connection runs the statement and commits it with no busy wait:
// empty when it is in the file, else SQLite's words for the refusal.
std::string CommitRefusal(const std::string& dbPath, const std::string& sql);

// Another connection to the file in the middle of a write of its own, as a
// backup or a support tool would be: it holds the file's write lock from
// its construction (it waits up to 10 s for it) until Release or its end,
// and writes nothing that stays. A write of the program that read first in
// its transaction is then refused at once ("database is locked").
class TOtherWriter {
 public:
  explicit TOtherWriter(const std::string& dbPath);
  ~TOtherWriter();
  TOtherWriter(const TOtherWriter&) = delete;
  TOtherWriter& operator=(const TOtherWriter&) = delete;
  // Empty once the lock is held; otherwise SQLite's words.
  const std::string& Problem() const { return problem_; }
  // Lets the lock go; from any thread, once.
  void Release();

 private:
  ::sqlite3* db_ = nullptr;
  std::atomic<bool> held_{false};
  std::string problem_;
};

// Another connection writing the file every periodMs on a thread of its
// own, each time holding the write lock holdMs (a row of a table of its own,
// committed, waiting up to 5 s for the program's readers), until it goes.
class TPeriodicWriter {
 public:
  TPeriodicWriter(const std::string& dbPath, int periodMs, int holdMs);
  ~TPeriodicWriter();
  TPeriodicWriter(const TPeriodicWriter&) = delete;
  TPeriodicWriter& operator=(const TPeriodicWriter&) = delete;
  // Its writes so far that committed.
  int Writes() const { return writes_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> writes_{0};
  std::thread thread_;
};

}  // namespace varnel::test
