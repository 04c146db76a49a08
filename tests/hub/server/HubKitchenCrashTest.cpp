// A sub terminal's save answered 200 by a main terminal that is killed
// (kill -9) before its UI thread drains the kitchen work: the next start
// turns the saved change into a failed print with its bytes, announced once
// and printed by nobody until the cashier reprints it from the failed-print
// dialog, which sends its bytes to the TCP printer double once.
#include "hub/server/HubServerTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/AppCrypto.h"
#include "hub/server/HubClients.h"
#include "hub/server/HubRawHttp.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

extern char** environ;

namespace varnel::test {
namespace {

using json = nlohmann::json;
using D = TfrmPrintFailedDialog;

// hub_kitchen_crash_child on this test's data folder, killed with SIGKILL when it goes.
class TCrashingMain {
 public:
  explicit TCrashingMain(const std::string& dataFolder) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = HUB_KITCHEN_CRASH_CHILD_PATH;
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(dataFolder.c_str()), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 60000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') first_ += c;
    ::close(out[0]);
  }
  ~TCrashingMain() { Kill(); }
  const std::string& FirstLine() const { return first_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string first_;
};

class HubKitchenCrashTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    ResetUiState();
    SetAppLang(TAppLang::English);
    TPrintPoolService::SetFailureHandler([this](const std::string& kind, const std::string& ref, const std::string& message) {
      notices_.push_back(kind + "|" + ref + "|" + message);
    });
  }
  void TearDown() override {
    ResetUiState();
    HubTest::TearDown();
  }
  // Created and its kitchen ticket printed, as a running main terminal does.
  json CreatePrinted() {
    json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"guestCount", 2},
              {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
    const TLocalHubWriteResult r = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
    EXPECT_EQ(r.Status, 201) << r.Err;
    TLocalHubTableOrderService::EnqueueKitchenPrint(r.Previous, kTable1);
    dispatcher_->RunPending();
    EXPECT_EQ(TicketText(), "ADD Coffee x2");
    ForgetTickets();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0) << "a drained job leaves no record";
    // The child runs on the real clock: its grace starts from its own now.
    TMultiPosSettingsService::ClearGraceAnchor();
    // This process's reads keep the file's shared lock until its next write; the child has to write.
    dmDatabase->ResetToIdle();
    return json::parse(r.Answer.dump());
  }
  // The sub terminal's save of these lines, sent to the child main terminal; its answer.
  THubAnswer SaveOnChild(const json& order, const json& items) {
    const json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"expectedRevision", order["revision"]},
                    {"items", items}};
    const std::string path = "/hub/v1/table-orders/" + order["tableOrderId"].get<std::string>();
    return RawExchange(port_, RawRequest("PUT", path, {Bearer(kToken1)}, body.dump()));
  }
  // The next start, as the main window runs it.
  static void NextStart(int deferred, int unprinted) {
    EXPECT_EQ(TLocalHubTableOrderService::RecoverDeferredKitchenJobs(), deferred);
    EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), unprinted);
    TPrintPoolService::DrainNow();
  }
  std::vector<std::string> notices_;
};

TEST_F(HubKitchenCrashTest, ASaveAnsweredBeforeAKillIsAFailedPrintWithItsBytesAndReprintsOnce) {
  const json order = CreatePrinted();
  json items = ItemsOf(order);
  items.push_back(Line("m-cake", "Cake", 5000, 1));
  {
    TCrashingMain main(std::getenv("LOCALAPPDATA"));
    ASSERT_EQ(main.FirstLine(), "ready");
    const THubAnswer answer = SaveOnChild(order, items);
    main.Kill();
    ASSERT_EQ(answer.Status, 200) << answer.Body << answer.Error;
  }
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  EXPECT_TRUE(Tickets().empty()) << "the killed run printed nothing";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 1);

  NextStart(1, 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  EXPECT_EQ(Column("SELECT job_kind || '|' || printer_id || '|' || status FROM print_failures"),
            "kitchen|p-kitchen|failed");
  std::string bytes;
  ASSERT_TRUE(Base64Decode(Text("SELECT payload_b64 FROM print_failures"), bytes));
  const std::string ticket = PrintedText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_NE(ticket.find("Table 1"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find("1 X Cake"), std::string::npos) << "only the change goes to the kitchen: " << ticket;
  EXPECT_EQ(ticket.find("Coffee"), std::string::npos) << ticket;
  const std::string orderId = order["orderId"].get<std::string>();
  EXPECT_EQ(notices_, std::vector<std::string>{"kitchen|" + orderId +
                                               "|This kitchen ticket had not printed when the program closed. Check "
                                               "with the kitchen, then reprint it if needed."});
  EXPECT_EQ(TPrintPoolService::PendingCount(), 0) << "nothing is printed by itself";
  EXPECT_TRUE(Tickets().empty());
  NextStart(0, 0);
  EXPECT_EQ(notices_.size(), 1u) << "announced once";

  bool shown = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    D* d = host->findChild<D*>();
    ASSERT_NE(d, nullptr);
    shown = true;
    ASSERT_EQ(d->Grid()->rowCount(), 1);
    Tap(d->ReprintButton());
    EXPECT_EQ(FromQ(d->HeaderLabel()->text()), "Reprinted");
    SaveScreenshot(d->window(), "print-failed-dialog-hub-save-before-kill");
    Tap(d->CloseButton());
  });
  D::Execute(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(TicketText(), "ADD Cake x1");
  EXPECT_EQ(Column("SELECT status FROM print_failures"), "reprinted");
}

TEST_F(HubKitchenCrashTest, ASaveThatChangedNothingForTheKitchenShowsNothingAtTheNextStart) {
  const json order = CreatePrinted();
  {
    TCrashingMain main(std::getenv("LOCALAPPDATA"));
    ASSERT_EQ(main.FirstLine(), "ready");
    const THubAnswer answer = SaveOnChild(order, ItemsOf(order));
    main.Kill();
    ASSERT_EQ(answer.Status, 200) << answer.Body << answer.Error;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 1);
  NextStart(1, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(Tickets().empty());
}

}  // namespace
}  // namespace varnel::test
