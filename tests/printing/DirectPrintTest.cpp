// A print the UI thread asks for waits for the printer's confirmation on a
// worker while the screen is served: the printer double keeps its answers
// back until the UI loop has turned, which a UI thread blocked on the print
// never does. The caller then reads what the printer confirmed; an answer
// that never comes, or a user who stops waiting, is an unknown outcome, and
// a job given up on neither holds the printers nor prints later.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/AppThread.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterTestPage.h"
#include "printing/ReceiptPrintService.h"
#include "support/PrinterDoubles.h"
#include "support/RecordingUserWait.h"
#include "support/TestEnv.h"
#include "support/UiTurnGate.h"

namespace varnel {
namespace {

using M = TAppPrinterManager;
using test::TStatusScript;

const char* kWaitCaption = "Waiting for the printer...";
const char* kUnconfirmedEn =
    "The printer did not confirm this print. It may have come out in part or not at all: check the printer, and print "
    "again only if it did not come out.";
// Only a user's Cancel ends these waits: the printer's deadline lies far beyond any test.
constexpr uint32_t kEndlessDeadlineMs = 600000;
constexpr uint32_t kShortDeadlineMs = 500;
// Turns the UI loop makes while the printer keeps its answer.
constexpr int kTurns = 5;

TPrintBytes Receipt() {
  TAppEscPosBuilder b(42, "cp949");
  b.Initialize();
  b.WriteLine("카페 바르넬");
  for (int i = 1; i <= 10; ++i) b.WriteItemRow("아메리카노 " + std::to_string(i), "1", "4,500", false);
  b.WriteLeftRight("합계", "45,000");
  b.FeedAndCut();
  return b.GetBytes();
}

TPrinterSetting TcpSetting(int port) {
  TPrinterSetting s;
  s.ConnectionType = "tcp";
  s.ConnectionValue1 = "127.0.0.1";
  s.ConnectionValue2 = std::to_string(port);
  s.Enabled = true;
  return s;
}

TPrinterSetting ComSetting(const std::string& port) {
  TPrinterSetting s;
  s.ConnectionType = "com";
  s.ConnectionValue1 = port;
  s.ConnectionValue2 = "115200";
  s.Enabled = true;
  return s;
}

// One way a caller prints at once: true when it printed, and the text it
// would show (empty where the caller shows the manager's reason).
struct TDirectKind {
  const char* Name;
  int Prints;  // prints, and so waits, of one call
  std::function<bool(int port, std::string& shown)> Print;
};

const TDirectKind kKinds[] = {
    {"PrintProfile", 1,
     [](int port, std::string&) { return M::PrintProfile(test::TcpReceiptPrinter(port), Receipt(), true); }},
    {"PrintReceipt", 1, [](int port, std::string&) { return M::PrintReceipt(TcpSetting(port), Receipt(), true); }},
    {"PrintViaTcp", 1, [](int port, std::string&) { return M::PrintViaTcp("127.0.0.1", port, true, Receipt()); }},
    {"receipt copies", 2,
     [](int port, std::string& shown) {
       TReceiptCopiesResult result;
       TReceiptPrintService::PrintReceiptCopies(test::TcpReceiptPrinter(port), Receipt(), 2, result);
       ReceiptCopiesMessage(result, shown);
       return IsReceiptCopiesComplete(result);
     }},
    {"test page", 1,
     [](int port, std::string& shown) {
       return TPrinterTestPage::SendTestPage(TPrinterTestTransport::Tcp, "127.0.0.1", std::to_string(port), shown);
     }},
};

class DirectPrintTest : public test::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    M::ResetForTests();
    lang_ = std::make_unique<TThreadAppLangScope>(TAppLang::English);
  }
  void TearDown() override {
    lang_.reset();
    M::ResetForTests();
    DataDirTest::TearDown();
  }
  std::unique_ptr<TThreadAppLangScope> lang_;
};

TEST_F(DirectPrintTest, TheScreenGoesOnWhileThePrinterConfirmsAndThePrintCountsOnceItDid) {
  ASSERT_TRUE(IsMainThread()) << "the test thread plays the UI thread";
  for (const TDirectKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    test::TTcpPrinterDouble printer;
    test::TUiTurnGate gate(kTurns);
    printer.HoldConfirmationsOn(&gate);
    test::TRecordingUserWait wait;
    wait.Gate = &gate;
    std::string shown;
    EXPECT_TRUE(kind.Print(printer.Port(), shown)) << M::GetLastError();
    EXPECT_EQ(gate.Opened(), kind.Prints) << "each confirmation came once the UI thread had turned";
    EXPECT_EQ(gate.TimedOut(), 0);
    EXPECT_EQ(wait.Texts, std::vector<std::string>(kind.Prints, kWaitCaption));
    EXPECT_EQ(M::GetLastError(), "");
    EXPECT_EQ(M::GetLastStatusDetail(), "");
    ASSERT_TRUE(printer.WaitForQuiet());
    EXPECT_EQ(printer.JobCount(), static_cast<size_t>(kind.Prints));
  }
}

TEST_F(DirectPrintTest, AnAnswerHeldPastTheDeadlineIsAnUnknownOutcome) {
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  for (const TDirectKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    test::TTcpPrinterDouble printer;
    printer.HoldAnswers();
    test::TRecordingUserWait wait;
    std::string shown;
    EXPECT_FALSE(kind.Print(printer.Port(), shown));
    EXPECT_EQ(wait.Texts, std::vector<std::string>{kWaitCaption}) << "the first copy failed: no second";
    EXPECT_TRUE(ContainsText(M::GetLastError(), "the printer did not confirm them: no answer within 500 ms"))
        << M::GetLastError();
    EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn) << "the caller reads the worker's detail";
    if (std::string(kind.Name) == "test page") {
      EXPECT_EQ(shown, kUnconfirmedEn);
    }
    printer.ReleaseAnswers();
  }
}

TEST_F(DirectPrintTest, TheCallersLanguageTellsWhatThePrinterSaid) {
  test::TTcpPrinterDouble printer(TStatusScript::CoverOpen());
  test::TRecordingUserWait wait;
  const TThreadAppLangScope korean(TAppLang::Korean);
  EXPECT_FALSE(M::PrintViaTcp("127.0.0.1", printer.Port(), true, Receipt()));
  EXPECT_EQ(M::GetLastStatusDetail(), "프린터 덮개가 열려 있습니다. 덮개를 닫은 뒤 다시 인쇄하세요.");
}

// The user stops waiting while the printer keeps its answer: unknown, and
// the worker gives the job up at once instead of at its deadline, so the
// next print is not held behind it.
TEST_F(DirectPrintTest, CancelIsAnUnknownOutcomeAndTheWorkerLetsThePrinterGo) {
  M::SetConfirmDeadlineForTests(kEndlessDeadlineMs);
  test::TTcpPrinterDouble printer;
  test::TUiTurnGate never(1 << 30);
  printer.HoldConfirmationsOn(&never);
  {
    test::TRecordingUserWait wait;
    wait.Gate = &never;
    wait.CancelWhen = [&] { return never.Holding() > 0; };
    EXPECT_FALSE(M::PrintProfile(test::TcpReceiptPrinter(printer.Port()), Receipt(), true));
  }
  EXPECT_EQ(M::GetLastError(), "print_wait_cancelled");
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  ASSERT_TRUE(printer.WaitForJobs(1, 20000)) << "the worker ended the job's connection";
  EXPECT_TRUE(printer.Sessions().back().Bytes == Receipt()) << "what was sent stays sent";

  // The manager lock is free again: the next print goes through.
  printer.HoldConfirmationsOn(nullptr);
  test::TRecordingUserWait next;
  next.CancelAfterMs = 20000;
  EXPECT_TRUE(M::PrintProfile(test::TcpReceiptPrinter(printer.Port()), Receipt(), true)) << M::GetLastError();
  EXPECT_NE(ReadLog().find("AppPrinterManager: the wait for a print was cancelled; its outcome is unknown"),
            std::string::npos);
}

TEST_F(DirectPrintTest, CancelStopsTheWaitOnASilentSerialPrinter) {
  if (!test::TSerialPrinterDouble::Available()) GTEST_SKIP() << "socat is not installed";
  M::SetConfirmDeadlineForTests(kEndlessDeadlineMs);
  M::SetStatusCheckEnabled(false);
  test::TSerialPrinterDouble printer(TStatusScript::Quiet());
  ASSERT_TRUE(printer.Started());
  const TPrintBytes receipt = Receipt();
  {
    test::TRecordingUserWait wait;
    wait.CancelWhen = [&] { return printer.Bytes().size() > receipt.size(); };
    EXPECT_FALSE(M::PrintReceipt(ComSetting(printer.PortName()), receipt, true));
  }
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  // A drawer pulse needs no answer; it needs the port and the manager lock the given-up job held.
  test::TRecordingUserWait next;
  next.CancelAfterMs = 20000;
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  EXPECT_TRUE(M::PrintReceipt(ComSetting(printer.PortName()), pulse, false)) << M::GetLastError();
}

// Cancelled while another job holds the printers: the direct job never
// reaches its printer, not even its status check, once its turn comes.
TEST_F(DirectPrintTest, AJobGivenUpBeforeItsTurnIsNeverSent) {
  M::SetConfirmDeadlineForTests(kEndlessDeadlineMs);
  M::SetStatusCheckEnabled(false);
  test::TTcpPrinterDouble kitchen, counter;
  kitchen.HoldAnswers();
  // The print pool's worker, waiting for the kitchen printer with the manager lock.
  auto pool = std::async(std::launch::async, [&] { return M::PrintReceipt(TcpSetting(kitchen.Port()), Receipt(), true); });
  ASSERT_TRUE(kitchen.WaitForHeldAnswers());
  M::SetStatusCheckEnabled(true);
  // A UI thread that printed by itself would wait for the lock: released then after a while, to fail, not hang.
  std::promise<void> uiDone;
  auto release = std::async(std::launch::async, [&, done = uiDone.get_future()] {
    done.wait_for(std::chrono::seconds(20));
    kitchen.ReleaseAnswers();
  });
  {
    test::TRecordingUserWait wait;
    wait.CancelWhen = [] { return true; };
    EXPECT_FALSE(M::PrintReceipt(TcpSetting(counter.Port()), Receipt(), true));
  }
  uiDone.set_value();
  release.get();
  EXPECT_EQ(M::GetLastError(), "print_wait_cancelled");
  EXPECT_TRUE(pool.get());
  // The given-up job takes its turn and drops itself.
  const std::string dropped = "AppPrinterManager.PrintViaTcp: not sent: the wait for it was cancelled";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadLog().find(dropped) == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(ReadLog().find(dropped), std::string::npos);
  ASSERT_TRUE(counter.WaitForQuiet());
  EXPECT_TRUE(counter.Sessions().empty()) << "neither probed nor printed";
}

}  // namespace
}  // namespace varnel
