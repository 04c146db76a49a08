// Kitchen tickets queued when the program is killed (kill -9): the next
// start finds each one as a failed print with its bytes, announces them
// once, prints none by itself, and a reprint from the failed-print dialog
// sends each ticket's bytes to the TCP printer double exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintPoolService.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "support/LoopbackSockets.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"

extern char** environ;

namespace varnel::test {
namespace {

using D = TfrmPrintFailedDialog;

// A loopback port whose connections never complete: its one-place backlog
// is taken, so every later connect waits, as a printer gone from the LAN.
class TBlackholePort {
 public:
  TBlackholePort() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = LoopbackAddress(0);
    socklen_t len = sizeof addr;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    filler_ = ConnectLoopback(port_);
  }
  ~TBlackholePort() {
    ::close(filler_);
    ::close(listen_);
  }
  int Port() const { return port_; }

 private:
  int listen_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// Runs the child, waits for its "queued" line and kills it with SIGKILL.
std::string QueueAndKill(const std::string& dataFolder, int printerPort, const std::vector<std::string>& tickets) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string program = PRINT_POOL_CRASH_CHILD_PATH;
  const std::string port = std::to_string(printerPort);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(dataFolder.c_str()),
                          const_cast<char*>(port.c_str())};
  for (const auto& t : tickets) argv.push_back(const_cast<char*>(t.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string line;
  if (rc == 0) {
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return rc == 0 ? line : "cannot start " + program;
}

class PrintPoolCrashTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TPrintPoolService::SetFailureHandler([this](const std::string& kind, const std::string& ref, const std::string& message) {
      notices_.push_back(kind + "|" + ref + "|" + message);
    });
  }
  void TearDown() override {
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  std::vector<std::string> notices_;
};

TEST_F(PrintPoolCrashTest, TicketsQueuedAtAKillAreFailedPrintsWithTheirBytesAndReprintOnce) {
  TBlackholePort gone;
  const std::vector<std::string> tickets{"TICKET-ONE", "TICKET-TWO", "TICKET-THREE"};
  // The child works on this test's data folder and database.
  ASSERT_EQ(QueueAndKill(std::string(std::getenv("LOCALAPPDATA")), gone.Port(), tickets), "queued");

  // The next start: what the killed run left is found, stored and announced once.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 3);
  EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 3);
  TPrintPoolService::DrainNow();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || route_code || '|' || "
                   "payload_b64 || '|' || status FROM print_failures ORDER BY ref_id"),
            "kitchen|order-1|p-kitchen|kitchen_hot|" + Base64Encode("TICKET-ONE") + "|failed;kitchen|order-2|p-kitchen|kitchen_hot|" +
                Base64Encode("TICKET-TWO") + "|failed;kitchen|order-3|p-kitchen|kitchen_hot|" +
                Base64Encode("TICKET-THREE") + "|failed");
  EXPECT_EQ(notices_, std::vector<std::string>{"kitchen|order-1|3 kitchen tickets had not printed when the program "
                                               "closed. Check with the kitchen, then reprint the ones needed from the "
                                               "failed print jobs."});
  // A later start finds nothing more: nothing is announced or printed twice.
  EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 0);
  EXPECT_EQ(TPrintPoolService::PendingCount(), 0) << "nothing is printed again by itself";

  // The printer is back (on another port); the cashier reprints each one.
  TTcpPrinterDouble kitchen;
  Exec("UPDATE printer_profiles SET connection_value2 = :port WHERE printer_id = 'p-kitchen'",
       {{"port", std::to_string(kitchen.Port())}});
  bool shown = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    D* d = host->findChild<D*>();
    ASSERT_NE(d, nullptr);
    shown = true;
    ASSERT_EQ(d->Grid()->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
      Tap(d->ReprintButton());
      EXPECT_EQ(FromQ(d->HeaderLabel()->text()), "Reprinted");
    }
    EXPECT_FALSE(d->ReprintButton()->isEnabled());
    SaveScreenshot(d->window(), "print-failed-dialog-after-crash-reprinted");
    Tap(d->CloseButton());
  });
  D::Execute(nullptr);
  EXPECT_TRUE(shown);
  ASSERT_TRUE(kitchen.WaitForSessions(6));
  std::map<std::string, int> printed;
  for (const auto& session : kitchen.Sessions())
    if (session.IsJob()) ++printed[std::string(session.Bytes.begin(), session.Bytes.end())];
  EXPECT_EQ(printed, (std::map<std::string, int>{{"TICKET-ONE", 1}, {"TICKET-THREE", 1}, {"TICKET-TWO", 1}}));
  EXPECT_EQ(Column("SELECT status FROM print_failures"), "reprinted;reprinted;reprinted");
}

}  // namespace
}  // namespace varnel::test
