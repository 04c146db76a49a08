// The transports against their doubles: a loopback TCP printer, a serial
// printer on a socat pty pair and, where CUPS lets us, a raw queue. Status
// probes, their ten-minute suppression and the 500 ms gap run on a fake clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterSerialPort.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using M = TAppPrinterManager;
using test::TStatusScript;

const char* kCoverOpenEn = "The printer cover is open. Close it and print again.";
const char* kPaperOutEn = "The printer is out of paper. Load paper and print again.";

// A 30-line receipt, as the templates will build it.
TPrintBytes Receipt(const std::string& encoding = "cp949") {
  TAppEscPosBuilder b(42, encoding);
  b.Initialize();
  b.SetAlign(1);
  b.SetBold(true);
  b.WriteLine("카페 바르넬");
  b.SetBold(false);
  b.WriteLine("서울시 강남구 테헤란로 1");
  b.SetAlign(0);
  b.WriteSeparator(0);
  for (int i = 1; i <= 20; ++i) b.WriteItemRow("아메리카노 " + std::to_string(i), "1", "4,500", false);
  b.WriteSeparator(0);
  b.WriteLeftRight("합계", "90,000");
  b.WriteLeftRight("받은 금액", "100,000");
  b.WriteLeftRight("거스름돈", "10,000");
  b.WriteBarcode("20240115-0001");
  b.WriteLine("감사합니다");
  b.FeedAndCut();
  return b.GetBytes();
}

TPrinterSetting Tcp(int port) {
  TPrinterSetting s;
  s.ConnectionType = "tcp";
  s.ConnectionValue1 = "127.0.0.1";
  s.ConnectionValue2 = std::to_string(port);
  s.Enabled = true;
  return s;
}

TPrinterSetting Com(const std::string& port) {
  TPrinterSetting s;
  s.ConnectionType = "com";
  s.ConnectionValue1 = port;
  s.ConnectionValue2 = "115200";
  s.Enabled = true;
  return s;
}

class PrinterManagerTest : public test::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    SetAppClockSource(&clock_);
    M::ResetForTests();
    lang_ = std::make_unique<TThreadAppLangScope>(TAppLang::English);
  }
  void TearDown() override {
    lang_.reset();
    M::ResetForTests();
    DataDirTest::TearDown();
  }
  test::TFakeClock clock_;
  std::unique_ptr<TThreadAppLangScope> lang_;
};

// ---- rules -------------------------------------------------------------------

TEST(PrinterManagerRules, StatusBytes) {
  TThreadAppLangScope english(TAppLang::English);
  struct {
    int Replies;
    uint8_t Status, Offline, Paper;
    const char* Text;  // empty: not blocked
  } cases[] = {
      {3, 0x1A, 0x16, 0x12, kCoverOpenEn}, {3, 0x1A, 0x32, 0x72, kPaperOutEn},
      {3, 0x1A, 0x16, 0x72, kCoverOpenEn},  // the cover is named first
      {3, 0x12, 0x16, 0x72, ""},            // online: never blocked
      {2, 0x1A, 0x16, 0x72, ""},            // too few replies
      {3, 0x1A, 0x1A, 0x1A, ""},            // the same byte thrice
      {3, 0x1B, 0x16, 0x72, ""},            // bit 0 set: not a status byte
      {3, 0x1A, 0x16, 0xFF, ""},            // paper byte invalid
      {3, 0x1A, 0x12, 0x32, ""},            // offline for another reason
      {3, 0x1A, 0x12, 0x52, ""},            // only one paper-end bit
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(M::InterpretStatusBytes(c.Replies, c.Status, c.Offline, c.Paper, text), *c.Text != 0)
        << int(c.Status) << "/" << int(c.Offline) << "/" << int(c.Paper);
    EXPECT_EQ(text, c.Text);
  }
  TThreadAppLangScope korean(TAppLang::Korean);
  std::string text;
  M::InterpretStatusBytes(3, 0x1A, 0x32, 0x72, text);
  EXPECT_EQ(text, "프린터에 용지가 없습니다. 용지를 넣은 뒤 다시 인쇄하세요.");
}

TEST(PrinterManagerRules, SerialWriteTimeoutAndPrinterKeys) {
  EXPECT_EQ(M::ComWriteTimeoutMs(1000, 9600), 3290u);
  EXPECT_EQ(M::ComWriteTimeoutMs(200000, 9600), 120000u);
  EXPECT_EQ(M::ComWriteTimeoutMs(1000, 0), 3290u);
  EXPECT_EQ(M::ComWriteTimeoutMs(0, 115200), 1000u);
  TPrinterSetting s;
  s.ConnectionType = " TCP ";
  s.ConnectionValue1 = "192.168.0.50 ";
  s.ConnectionValue2 = " 9100";
  EXPECT_EQ(M::PrinterKey(s), "tcp|192.168.0.50|9100");
  s.ConnectionType = "com";
  s.ConnectionValue1 = "COM3";
  EXPECT_EQ(M::PrinterKey(s), "com|com3");
}

TEST(PrinterManagerRules, ComposeErrorWithStatus) {
  M::ClearLastError();
  EXPECT_EQ(M::ComposeErrorWithStatus("failed"), "failed");
}

// ---- TCP -------------------------------------------------------------------------

TEST_F(PrinterManagerTest, AReceiptReachesTheTcpPrinterInFull) {
  test::TTcpPrinterDouble printer;
  const TPrintBytes receipt = Receipt();
  std::string error = "stale";
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << M::GetLastError();
  EXPECT_EQ(error, "");
  ASSERT_TRUE(printer.WaitForSessions(2));
  EXPECT_EQ(printer.ProbeCount(), 1u);
  EXPECT_EQ(printer.JobBytes(), receipt);
  for (const auto& s : printer.Sessions()) {
    if (!s.IsJob()) {
      EXPECT_EQ(s.Bytes, (std::vector<uint8_t>{0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04}));
    }
  }
}

TEST_F(PrinterManagerTest, CoverOpenOrPaperOutSendsNothing) {
  struct {
    TStatusScript Script;
    const char* Text;
  } cases[] = {{TStatusScript::CoverOpen(), kCoverOpenEn}, {TStatusScript::PaperOut(), kPaperOutEn}};
  for (const auto& c : cases) {
    M::ResetForTests();
    test::TTcpPrinterDouble printer(c.Script);
    std::string error;
    EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), true, &error));
    EXPECT_EQ(error, c.Text);
    EXPECT_EQ(M::GetLastError(), c.Text);
    EXPECT_EQ(M::GetLastStatusDetail(), c.Text);
    EXPECT_EQ(M::ComposeErrorWithStatus("Receipt not printed"), std::string(c.Text) + "\r\nReceipt not printed");
    EXPECT_EQ(M::ComposeErrorWithStatus(" "), c.Text);
    ASSERT_TRUE(printer.WaitForSessions(1));
    EXPECT_EQ(printer.JobCount(), 0u) << c.Text;
    EXPECT_TRUE(ContainsText(ReadLog(), std::string("AppPrinterManager.PrintViaTcp: not sent: ") + c.Text));
  }
  EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.status tcp 127.0.0.1:"));
}

TEST_F(PrinterManagerTest, StatusCheckOffOrNotAskedSkipsTheProbe) {
  test::TTcpPrinterDouble printer(TStatusScript::CoverOpen());
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), false));
  M::SetStatusCheckEnabled(false);
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), true));
  ASSERT_TRUE(printer.WaitForSessions(2));
  EXPECT_EQ(printer.ProbeCount(), 0u);
  EXPECT_EQ(printer.JobCount(), 2u);
}

TEST_F(PrinterManagerTest, APrinterAnsweringTheSameByteEverywherePrints) {
  test::TTcpPrinterDouble printer(TStatusScript::SameByte(0x1A));
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), true)) << M::GetLastError();
}

TEST_F(PrinterManagerTest, APrinterThatNeverAnswersIsPrintedToAndNotProbedForTenMinutes) {
  test::TTcpPrinterDouble printer(TStatusScript::Quiet());
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true)) << M::GetLastError();
  clock_.AdvanceMs(60000);
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  clock_.AdvanceMs(600000 - 60000 - 1);
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  ASSERT_TRUE(printer.WaitForSessions(4));
  EXPECT_EQ(printer.ProbeCount(), 1u) << "suppressed for ten minutes";
  clock_.AdvanceMs(1);
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  ASSERT_TRUE(printer.WaitForSessions(6));
  EXPECT_EQ(printer.ProbeCount(), 2u) << "probed again after ten minutes";
  EXPECT_EQ(printer.JobCount(), 4u);
  EXPECT_TRUE(ContainsText(ReadLog(), "replies=0 status=$00 offline=$00 paper=$00 block=False"));
}

TEST_F(PrinterManagerTest, ARefusedProbeIsNotSuppressedAndTheJobSaysWhy) {
  const int port = test::TTcpPrinterDouble::UnusedPort();
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(port), Receipt(), true, &error));
  EXPECT_EQ(error, "tcp 127.0.0.1:" + std::to_string(port) + " failed: Connection refused");
  EXPECT_TRUE(M::GetLastStatusDetail().empty());
  // Now a printer listens there: its probe runs, as the refusal suppressed nothing.
  test::TTcpPrinterDouble elsewhere(TStatusScript::CoverOpen());
  EXPECT_FALSE(M::PrintReceipt(Tcp(elsewhere.Port()), Receipt(), true));
  EXPECT_EQ(M::GetLastError(), kCoverOpenEn);
}

TEST_F(PrinterManagerTest, TwoJobsToOnePrinterAreFiveHundredMillisecondsApart) {
  test::TTcpPrinterDouble a, b;
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(Tcp(a.Port()), receipt, false));
  const uint64_t firstEnded = clock_.TickMs();
  clock_.AdvanceMs(120);
  ASSERT_TRUE(M::PrintReceipt(Tcp(a.Port()), receipt, false));
  EXPECT_EQ(clock_.SleptMs(), 380u);
  ASSERT_TRUE(a.WaitForSessions(2));
  uint64_t second = 0;
  for (const auto& s : a.Sessions()) second = std::max(second, s.StartTick);
  EXPECT_GE(second, firstEnded + 500);

  // Another printer in between: only the last printer counts.
  ASSERT_TRUE(M::PrintReceipt(Tcp(b.Port()), receipt, false));
  ASSERT_TRUE(M::PrintReceipt(Tcp(a.Port()), receipt, false));
  EXPECT_EQ(clock_.SleptMs(), 380u);

  // A job that never reached a transport leaves no mark.
  clock_.AdvanceMs(1000);
  ASSERT_TRUE(M::PrintReceipt(Tcp(b.Port()), receipt, false));
  TPrinterSetting disabled = Tcp(a.Port());
  disabled.Enabled = false;
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(disabled, receipt, false, &error));
  EXPECT_EQ(error, "printer_disabled");
  EXPECT_FALSE(M::PrintReceipt(Tcp(b.Port()), {}, false, &error));
  EXPECT_EQ(error, "empty_data");
  ASSERT_TRUE(M::PrintReceipt(Tcp(b.Port()), receipt, false));
  EXPECT_EQ(clock_.SleptMs(), 880u) << "still measured from the last real job to b";
}

TEST_F(PrinterManagerTest, ConnectionValuesAndEmptyTargets) {
  test::TTcpPrinterDouble printer;
  struct {
    TPrinterSetting Setting;
    const char* Error;
  } cases[] = {
      {[] {
         TPrinterSetting s = Tcp(0);
         s.ConnectionValue1 = " ";
         return s;
       }(),
       "target_empty_or_no_data"},
      {[] {
         TPrinterSetting s = Tcp(0);
         s.ConnectionType = "com";
         s.ConnectionValue1 = "";
         return s;
       }(),
       "com_port_empty_or_no_data"},
      {[] {
         TPrinterSetting s = Tcp(0);
         s.ConnectionType = "WIN";
         s.ConnectionValue1 = "";
         return s;
       }(),
       "printer_name_empty_or_no_data"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(M::PrintReceipt(c.Setting, Receipt(), true, &error));
    EXPECT_EQ(error, c.Error);
  }
  // A port that is no number prints to 9100: nothing listens there on this machine's loopback.
  TPrinterSetting s = Tcp(0);
  s.ConnectionValue2 = "abc";
  std::string error;
  M::PrintReceipt(s, Receipt(), false, &error);
  if (!error.empty()) {
    EXPECT_TRUE(StartsWith(error, "tcp 127.0.0.1:9100 ")) << error;
  }
}

TEST_F(PrinterManagerTest, EachThreadReadsTheReasonOfItsOwnPrint) {
  test::TTcpPrinterDouble printer;
  const int refused = test::TTcpPrinterDouble::UnusedPort();
  std::promise<void> failed, otherPrinted;
  auto failedSeen = failed.get_future();
  std::string seenAfterwards, returned;
  std::thread worker([&] {
    M::PrintReceipt(Tcp(refused), Receipt(), false, &returned);
    failed.set_value();
    otherPrinted.get_future().wait();
    seenAfterwards = M::GetLastError();
  });
  failedSeen.wait();
  // The UI thread prints meanwhile; its success clears only its own reason.
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), false));
  EXPECT_EQ(M::GetLastError(), "");
  otherPrinted.set_value();
  worker.join();
  const std::string expected = "tcp 127.0.0.1:" + std::to_string(refused) + " failed: Connection refused";
  EXPECT_EQ(returned, expected);
  EXPECT_EQ(seenAfterwards, expected);
}

// ---- spooler -----------------------------------------------------------------------

TEST_F(PrinterManagerTest, AnUnknownSpoolerPrinterFailsWithItsName) {
  TPrinterSetting s;
  s.ConnectionType = "win";
  s.ConnectionValue1 = "varnel-no-such-queue";
  s.Enabled = true;
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(s, Receipt(), true, &error));
  EXPECT_TRUE(StartsWith(error, "win printer OpenPrinterW failed for \"varnel-no-such-queue\" (win32 error ")) << error;
  EXPECT_TRUE(ContainsText(ReadLog(), "OpenPrinterW failed printer=\"varnel-no-such-queue\""));
}

TEST_F(PrinterManagerTest, AReceiptReachesARawCupsQueueInFull) {
  test::TTcpPrinterDouble printer;
  const std::string queue = "varnel-test-raw-" + std::to_string(::getpid());
  test::TCupsRawQueue raw(queue, "socket://127.0.0.1:" + std::to_string(printer.Port()));
  if (!raw.Problem().empty()) GTEST_SKIP() << raw.Problem();
  TPrinterSetting s;
  s.ConnectionType = "win";
  s.ConnectionValue1 = queue;
  s.Enabled = true;
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(s, receipt, true)) << M::GetLastError();
  ASSERT_TRUE(printer.WaitForSessions(1, 60000)) << "the CUPS backend never connected";
  EXPECT_EQ(printer.JobBytes(), receipt);
}

// ---- serial ------------------------------------------------------------------------

TEST(PrinterSerialPort, OnlyTerminalDevicesOpen) {
  test::TTempDir dir;
  const std::string toNull = dir.File("null-link");
  ASSERT_EQ(::symlink("/dev/null", toNull.c_str()), 0);
  test::WriteFileBytes(dir.File("plain"), "x");
  for (const std::string& name : {std::string("/etc/passwd"), std::string("/dev/null"), toNull, dir.File("plain"),
                                  std::string("ttyS0"), std::string("../dev/ttyS0"), std::string("COM0"),
                                  std::string("COM1; rm -rf /"), std::string("/dev/ttyS"), std::string("/dev/tty")})
    EXPECT_EQ(TPrinterSerialPort::ResolveDevicePath(name), "") << name;
  struct stat st {};
  if (::stat("/dev/ttyS0", &st) == 0) {
    EXPECT_EQ(TPrinterSerialPort::ResolveDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(TPrinterSerialPort::ResolveDevicePath("\\\\.\\com1"), "/dev/ttyS0");
  }
}

TEST_F(PrinterManagerTest, ANameThatIsNoTerminalFailsLikeAMissingPort) {
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Com("/etc/passwd"), Receipt(), true, &error));
  EXPECT_EQ(error, "Port /etc/passwd was not found. Check the printer cable and the port number.");
}

class SerialPrinterTest : public PrinterManagerTest {
 protected:
  void SetUp() override {
    PrinterManagerTest::SetUp();
    if (!test::TSerialPrinterDouble::Available()) GTEST_SKIP() << "socat is not installed";
  }
};

TEST_F(SerialPrinterTest, AReceiptReachesTheSerialPrinterInFull) {
  test::TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(Com(printer.PortName()), receipt, true)) << M::GetLastError();
  ASSERT_TRUE(printer.WaitForJobBytes(receipt.size()));
  EXPECT_EQ(printer.StatusRequests(), 3);
  const auto bytes = printer.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.end()), receipt);
  EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.status com:" + UpperAscii(printer.PortName()) + " replies=3"));
}

TEST_F(SerialPrinterTest, APortInUseIsRefused) {
  test::TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  TPrinterSerialPort holder;
  int err = 0;
  ASSERT_EQ(holder.Open(printer.PortName(), err), TSerialOpenResult::Opened);
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), Receipt(), false, &error));
  EXPECT_EQ(error, "Port " + printer.PortName() + " is in use by another program. Close that program and try again.");
}

TEST_F(SerialPrinterTest, CoverOpenIsRefusedWithThePrefix) {
  test::TSerialPrinterDouble printer(TStatusScript::CoverOpen());
  ASSERT_TRUE(printer.Started());
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), Receipt(), true, &error));
  EXPECT_EQ(error, std::string("printer_status_blocked: ") + kCoverOpenEn);
  EXPECT_EQ(M::GetLastStatusDetail(), kCoverOpenEn);
  EXPECT_EQ(printer.Bytes().size(), 9u) << "only the status requests went out";
}

TEST_F(SerialPrinterTest, ASilentSerialPrinterIsProbedOncePerTenMinutes) {
  test::TSerialPrinterDouble printer(TStatusScript::Quiet());
  ASSERT_TRUE(printer.Started());
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(Com(printer.PortName()), receipt, true)) << M::GetLastError();
  clock_.AdvanceMs(1000);
  ASSERT_TRUE(M::PrintReceipt(Com(printer.PortName()), receipt, true)) << M::GetLastError();
  ASSERT_TRUE(printer.WaitForJobBytes(2 * receipt.size()));
  EXPECT_EQ(printer.StatusRequests(), 1) << "one unanswered request, then no more";
}

TEST_F(SerialPrinterTest, CancellingFailsTheWriteInProgressAndEveryLaterSerialJob) {
  test::TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  printer.StopReading();
  const TPrintBytes big(4 << 20, 'x');  // far more than the pty buffers hold
  std::string error;
  auto job =
      std::async(std::launch::async, [&] { return M::PrintReceipt(Com(printer.PortName()), big, false, &error); });
  ASSERT_TRUE(printer.WaitForUnreadBytes()) << "the write is under way";
  M::CancelComWrites();
  ASSERT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the cancel ends the wait";
  EXPECT_FALSE(job.get());
  EXPECT_TRUE(StartsWith(error, "com " + printer.PortName() + " WriteFile failed (written ")) << error;

  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), Receipt(), true, &error));
  EXPECT_EQ(error, "com_write_cancelled_shutdown");
  test::TTcpPrinterDouble tcp;
  EXPECT_TRUE(M::PrintReceipt(Tcp(tcp.Port()), Receipt(), false)) << "TCP is not affected";
}

}  // namespace
}  // namespace varnel
