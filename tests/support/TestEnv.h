#pragma once
// Shared test fixtures: every test gets its own data folder (LOCALAPPDATA)
// and, when it asks, its own open database.
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace varnel::test {

// A fresh temporary folder, removed at the end.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What a test cannot make its own, because the program names it (the hub's
// default port, the card agent's program name that is looked for among the
// machine's processes), is this test's alone while the object lives: it
// holds a lock named after the resource in the temporary folder, which
// every test process of every build on this machine takes for it, so tests
// and two runs of the suite take turns instead of meeting on it.
class TMachineTurn {
 public:
  explicit TMachineTurn(const std::string& resource);
  ~TMachineTurn();
  TMachineTurn(const TMachineTurn&) = delete;
  TMachineTurn& operator=(const TMachineTurn&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Points LOCALAPPDATA at a fresh folder and clears the other locations.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string DataDir() const;  // <LOCALAPPDATA>/VarnelAI
  std::string DbPath() const;
  std::string ReadLog() const;  // the log files of the test, every day's, oldest first
  std::unique_ptr<TTempDir> temp_;
};

// DataDirTest with the database module created and migrated.
class DatabaseTest : public DataDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void OpenAndMigrate();
  // One statement in its own write transaction.
  static void ExecSql(const std::string& sql);
  // The first column of every row, joined with ";" ("null" for NULL).
  static std::string QueryText(const std::string& sql);
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The "sqlite3" shell's output for a statement on a database file.
std::string SqliteShell(const std::string& dbPath, const std::string& sql);
// A change made through the "sqlite3" shell beside the program's connection
// (a trigger that refuses a write, a row another program wrote): the
// program's idle read is ended first so that the shell gets the file, and a
// statement the shell could not run fails the test's step with an exception.
void SqliteShellWrite(const std::string& dbPath, const std::string& sql);
std::string SourceDir();
std::string InitialScriptPath();
// The first of the words a transport or the database uses for its failures
// (libcurl's, the HTTP client's own, SQLite's) that the text holds; empty
// when it holds none. What the staff or a peer reads holds none of them.
std::string TransportWordIn(const std::string& text);

}  // namespace varnel::test
