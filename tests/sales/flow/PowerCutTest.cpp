// Power cuts during a stream of counter sales: a child process sells on a
// disk that keeps only what was synced and is killed at a random moment;
// the disk is then put back to what it held. No sale the program reported
// stored may be missing and the database must pass integrity_check (both
// read with the sqlite3 shell). Run as at synchronous = FULL the same cuts
// do lose sales, which shows the disk is strict enough to tell. Files the
// program writes whole survive a cut as soon as the helper returns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "core/ChildProcess.h"
#include "core/Database.h"
#include "core/LocalSchemaManager.h"
#include "core/MigrationRunner.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "support/PowerCutDisk.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"

extern char** environ;

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStore = "local-default-store";

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

void Exec(const std::string& sql) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    q->ExecSQL();
  });
}

// ---- the child ----

void OpenDatabaseIn(const std::string& root) {
  ::setenv("LOCALAPPDATA", root.c_str(), 1);
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();
}

int ChildSetup(const std::string& root) {
  OpenDatabaseIn(root);
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
       "('local-default-store', 'Store', 'x', 'x')");
  Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, track_remaining_qty, remaining_qty, "
       "created_at, updated_at) VALUES ('menu-0', 'local-default-store', 'Menu 0', 4500, 1, 100000000, 'x', 'x')");
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  Database::FinalizeInstance();
  return 0;
}

// Sells until killed, naming each sale once FinalizeSale has returned.
int ChildSales(const std::string& root, const std::string& state, bool asFull, unsigned seed) {
  ::setenv("LOCALAPPDATA", root.c_str(), 1);
  TPowerCutOptions options;
  options.IgnoreDeleteFolderSync = asFull;
  TPowerCutDisk::Install(state, {ExtractFileDir(TLocalSchemaManager::GetDatabasePath())}, options);
  OpenDatabaseIn(root);
  std::mt19937 random(seed);
  TSalesFlowService flow;
  Say("ready");
  for (;;) {
    flow.ResetSale();
    const int lines = std::uniform_int_distribution<int>(1, 5)(random);
    for (int i = 0; i < lines; ++i)
      flow.Cart->AddItem("menu-" + std::to_string(i), "Menu " + std::to_string(i), 4500 + 500 * i, {}, 1 + i % 3,
                         TTaxTreatment::ttTaxable, "");
    TPaymentAttemptDraft attempt;
    flow.FinalizeSale(kStore, "cash", {}, attempt);
    Say(flow.OrderId);
    // The cashier's moment before the next sale.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
  }
}

// Writes the file again and again through the helper ("helper"), or once
// renamed into place without the folder sync ("bare"), naming each version.
int ChildFile(const std::string& dir, const std::string& state, const std::string& mode) {
  TPowerCutDisk::Install(state, {dir}, {});
  const std::string path = dir + "/settings.json";
  WriteFileWhole(path, std::string("version 1 ") + std::string(5000, '1'));
  Say("1");
  if (mode == "bare") {
    const std::string temp = path + ".tmp";
    WriteFileBytes(temp, std::string("version 2 ") + std::string(5000, '2'));
    const int fd = ::open(temp.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), path.c_str());
    Say("2");
    for (;;) ::pause();
  }
  for (int v = 2;; ++v) {
    WriteFileWhole(path, "version " + std::to_string(v) + " " + std::string(5000 + v % 7, static_cast<char>('0' + v % 10)));
    Say(std::to_string(v));
  }
}

// ---- the parent ----

class TChild {
 public:
  explicit TChild(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all{SelfPath(), "--power-cut-child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    fd_ = fds[0];
    if (rc != 0) throw std::runtime_error("spawn");
  }
  ~TChild() {
    Kill();
    ::close(fd_);
  }
  // Complete lines until the deadline; false once the child's output ended.
  bool ReadUntil(std::chrono::steady_clock::time_point deadline, std::vector<std::string>& lines) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (ready <= 0) return true;
      if (!Drain(lines)) return false;
    }
  }
  // Lines up to and including the first that is wanted (or the end).
  bool WaitFor(const std::string& wanted, std::vector<std::string>& lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const size_t before = lines.size();
      if (!ReadUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), lines)) return false;
      for (size_t i = before; i < lines.size(); ++i)
        if (lines[i] == wanted) return true;
    }
    return false;
  }
  // Reads until lines holds count lines (or the end, or a minute).
  bool WaitForCount(size_t count, std::vector<std::string>& lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline)
      if (!ReadUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), lines)) break;
    return lines.size() >= count;
  }
  // The power goes: nothing after this moment reaches the disk.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // What the child said before it died: a line cut short was never said.
  void Rest(std::vector<std::string>& lines) {
    while (Drain(lines)) {
    }
  }

 private:
  bool Drain(std::vector<std::string>& lines) {
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
      lines.push_back(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
    }
    return true;
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
};

struct TCutsResult {
  int Cuts = 0;
  size_t Reported = 0;
  size_t Lost = 0;
  std::vector<std::string> Faults;
};

// One folder, cut after cut: every sale reported so far must still be there.
TCutsResult RunCuts(int cuts, bool asFull, unsigned seed) {
  TCutsResult result;
  TTempDir root;
  const std::string state = root.File("disk-state");
  RunChildProcess({SelfPath(), "--power-cut-child", "setup", root.Path()}, 120000);
  const std::string db = root.Path() + "/VarnelAI/varnel-ai.db";
  std::mt19937 random(seed);
  std::set<std::string> reported;
  for (int cut = 0; cut < cuts; ++cut) {
    std::vector<std::string> lines;
    {
      TChild child({"sales", root.Path(), state, asFull ? "full" : "extra", std::to_string(seed * 1000 + cut)});
      if (!child.WaitFor("ready", lines)) {
        result.Faults.push_back("cut " + std::to_string(cut) + ": the child never got ready");
        return result;
      }
      // A few sales counted, then a random moment of the stream after them:
      // counted, not timed, so a loaded machine that sells slower is cut as
      // far into its stream.
      const size_t sales = std::uniform_int_distribution<size_t>(1, 9)(random);
      if (!child.WaitForCount(lines.size() + sales, lines)) {
        result.Faults.push_back("cut " + std::to_string(cut) + ": the child stopped selling");
        return result;
      }
      const int delayMs = std::uniform_int_distribution<int>(0, 20)(random);
      child.ReadUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), lines);
      child.Kill();
      child.Rest(lines);
    }
    TPowerCutDisk::Cut(state);
    fs::remove_all(state);
    for (const auto& l : lines)
      if (l != "ready") reported.insert(l);
    ++result.Cuts;

    const std::string check = TrimText(SqliteShell(db, "PRAGMA integrity_check"));
    if (check != "ok") result.Faults.push_back("cut " + std::to_string(cut) + ": integrity_check " + check);
    std::set<std::string> stored;
    std::istringstream rows(SqliteShell(db, "SELECT order_id FROM orders WHERE payment_status = 'paid'"));
    for (std::string row; std::getline(rows, row);) stored.insert(TrimText(row));
    size_t lost = 0;
    for (const auto& id : reported) lost += stored.count(id) == 0;
    if (lost > 0) {
      result.Lost += lost;
      // A lost sale stays lost: count it once.
      for (auto it = reported.begin(); it != reported.end();) it = stored.count(*it) ? std::next(it) : reported.erase(it);
    }
  }
  result.Reported = reported.size() + result.Lost;
  return result;
}

TCutsResult RunCutsInParallel(int workers, int cutsEach, bool asFull) {
  std::vector<TCutsResult> results(static_cast<size_t>(workers));
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&, w] { results[static_cast<size_t>(w)] = RunCuts(cutsEach, asFull, 7919u * (w + 1) + asFull); });
  for (auto& t : threads) t.join();
  TCutsResult all;
  for (const auto& r : results) {
    all.Cuts += r.Cuts;
    all.Reported += r.Reported;
    all.Lost += r.Lost;
    all.Faults.insert(all.Faults.end(), r.Faults.begin(), r.Faults.end());
  }
  return all;
}

TEST(PowerCutTest, NoSaleReportedStoredIsLostAndTheDatabaseStaysWhole) {
  const TCutsResult r = RunCutsInParallel(8, 38, false);
  std::printf("%d cuts, %zu sales reported stored, %zu lost\n", r.Cuts, r.Reported, r.Lost);
  EXPECT_EQ(r.Cuts, 304);
  EXPECT_GT(r.Reported, static_cast<size_t>(r.Cuts) * 4) << "the cuts fell in the middle of a stream of sales";
  EXPECT_EQ(r.Lost, 0u) << r.Lost << " of " << r.Reported << " sales reported stored were lost";
  for (const auto& f : r.Faults) ADD_FAILURE() << f;
}

// Without the folder sync after the journal's delete, a cut between two
// sales brings the committed journal back and the next start rolls the sale
// back: the disk catches what the mend is for.
TEST(PowerCutTest, WithoutTheFolderSyncAfterTheJournalSalesAreLost) {
  const TCutsResult r = RunCutsInParallel(4, 12, true);
  std::printf("%d cuts, %zu sales reported stored, %zu lost\n", r.Cuts, r.Reported, r.Lost);
  EXPECT_EQ(r.Cuts, 48);
  EXPECT_GT(r.Reported, static_cast<size_t>(r.Cuts) * 4);
  EXPECT_GT(r.Lost, 0u) << "of " << r.Reported << " sales";
  for (const auto& f : r.Faults) ADD_FAILURE() << f;
}

std::string Version(const std::string& content) {
  const size_t space = content.find(' ', 8);
  return content.rfind("version ", 0) == 0 && space != std::string::npos ? content.substr(8, space - 8) : "?";
}

TEST(PowerCutTest, AFileWrittenWholeSurvivesACutTheMomentTheHelperReturns) {
  TTempDir dir;
  const std::string state = dir.File("disk-state");
  fs::create_directories(dir.File("files"));
  const std::string folder = dir.File("files");
  const std::string file = folder + "/settings.json";

  // Renamed into place without the folder sync: the cut takes the rename back.
  {
    std::vector<std::string> lines;
    TChild child({"file", folder, state, "bare"});
    ASSERT_TRUE(child.WaitFor("2", lines));
    child.Kill();
  }
  TPowerCutDisk::Cut(state);
  fs::remove_all(state);
  EXPECT_EQ(Version(ReadFileBytes(file)), "1") << "the disk drops a rename its folder never synced";
  EXPECT_FALSE(fs::exists(file + ".tmp"));

  // Through the helper, cut at random: the last version it returned from, or
  // the one after, and whole.
  std::mt19937 random(4242);
  for (int cut = 0; cut < 20; ++cut) {
    std::vector<std::string> lines;
    {
      TChild child({"file", folder, state, "helper"});
      ASSERT_TRUE(child.WaitFor("1", lines));
      child.ReadUntil(std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(random)),
                      lines);
      child.Kill();
      child.Rest(lines);
    }
    TPowerCutDisk::Cut(state);
    fs::remove_all(state);
    const std::string content = ReadFileBytes(file);
    const std::string v = Version(content);
    const int last = std::stoi(lines.back());
    EXPECT_TRUE(v == std::to_string(last) || v == std::to_string(last + 1)) << "cut " << cut << ": " << v << " after "
                                                                            << last;
    const int n = v == "?" ? -1 : std::stoi(v);
    const std::string whole = n == 1 ? "version 1 " + std::string(5000, '1')
                                     : "version " + v + " " + std::string(5000 + n % 7, static_cast<char>('0' + n % 10));
    EXPECT_EQ(content, whole) << "cut " << cut;
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string(), "settings.json") << "cut " << cut << ": nothing else stays";
  }
}

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
  using namespace varnel::test;
  if (argc >= 3 && std::string(argv[1]) == "--power-cut-child") {
    const std::string mode = argv[2];
    try {
      if (mode == "setup" && argc == 4) return ChildSetup(argv[3]);
      if (mode == "sales" && argc == 7)
        return ChildSales(argv[3], argv[4], std::string(argv[5]) == "full", static_cast<unsigned>(std::stoul(argv[6])));
      if (mode == "file" && argc == 6) return ChildFile(argv[3], argv[4], argv[5]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "power-cut child: %s\n", e.what());
      return 2;
    }
    return 64;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
