// The transports against their doubles: a loopback TCP printer, a serial
// printer on a socat pty pair and, where CUPS lets us, a raw queue. Status
// probes, their ten-minute suppression and the 500 ms gap run on a fake clock;
// a job counts as printed only once the printer confirmed it, within a
// deadline on real time (shortened here for printers that never will). A
// print the UI thread asks for waits for that on a worker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/AppClock.h"
#include "core/AppThread.h"
#include "core/NetworkThreadGuard.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintConfirmation.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterCompat.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterSerialPort.h"
#include "printing/PrinterTestPage.h"
#include "printing/ReceiptPrintService.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/RecordingUserWait.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"
#include "support/UiTurnGate.h"

namespace varnel {
namespace {

using M = TAppPrinterManager;
using test::TStatusScript;

const char* kCoverOpenEn = "The printer cover is open. Close it and print again.";
const char* kPaperOutEn = "The printer is out of paper. Load paper and print again.";
const char* kUnconfirmedEn =
    "The printer did not confirm this print. It may have come out in part or not at all: check the printer, and print "
    "again only if it did not come out.";
const char* kStoppedAfterJobEn =
    "The printer took this print before it stopped: it may come out once the printer is ready. Check, and print again "
    "only if it did not come out.";
// A deadline for printers that will never confirm: they fail at once, and a
// loaded machine can only make them later still.
constexpr uint32_t kShortDeadlineMs = 500;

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

TPrinterSetting Tcp(int port) { return test::TcpPrinterSetting(port); }
TPrinterSetting Com(const std::string& port) { return test::SerialPrinterSetting(port); }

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

TEST(PrinterManagerRules, TheConfirmationDeadlineGrowsWithTheJobAndIsBounded) {
  struct {
    uint64_t Bytes;
    uint32_t Ms, SpoolerMs;
  } cases[] = {{0, 3000, 13000},     {500, 3500, 13500},   {6273, 9273, 19273},
               {27000, 30000, 40000}, {4 << 20, 30000, 40000}};
  for (const auto& c : cases) {
    EXPECT_EQ(M::ConfirmDeadlineMs(c.Bytes), c.Ms) << c.Bytes;
    EXPECT_EQ(M::SpoolerConfirmDeadlineMs(c.Bytes), c.SpoolerMs) << c.Bytes;
  }
}

TEST(PrintConfirmationRules, StatusRequestsAreCountedAsAPrinterReadsThem) {
  struct {
    std::vector<uint8_t> Bytes;
    size_t Requests;
  } cases[] = {
      {{0x10, 0x04, 0x01}, 1},
      {{0x10, 0x10, 0x04, 0x02}, 1},
      {{0x10, 0x04, 0x10, 0x04, 0x04}, 1},
      {{0x10, 0x04, 0x01, 0x10, 0x04, 0x03}, 2},
      {{0x10, 0x04, 0x05}, 0},
      {{0x10, 0x04, 0x00}, 0},
      {{0x1B, 0x40, 0x10, 0x04}, 0},
      {{}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TPrintConfirmation::CountStatusRequests(c.Bytes.data(), c.Bytes.size()), c.Requests);
  EXPECT_EQ(TPrintConfirmation::Trailer(), (TPrintBytes{0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04}));
}

// Only answers to requests already sent, each a status byte, exactly as many
// as were asked, confirm a job.
TEST(PrintConfirmationRules, OnlyTheAnswersOwedAfterTheJobConfirmIt) {
  TThreadAppLangScope english(TAppLang::English);
  const TPrintBytes text = {0x1B, 0x40, 'a', 'b', 'c', 0x0A};
  // A raster row that happens to hold DLE EOT 1: a printer answers it too.
  const TPrintBytes raster = {0x1D, 0x76, 0x30, 0x00, 0x10, 0x04, 0x01, 0xFF, 0x00};
  const size_t textEnd = text.size() + 9, rasterEnd = raster.size() + 9;
  struct TFeed {
    std::vector<uint8_t> Bytes;
    size_t SentSoFar;
  };
  struct {
    const char* Name;
    const TPrintBytes& Job;
    std::vector<TFeed> Feeds;
    TConfirmState State;
    const char* Text;
  } cases[] = {
      {"online", text, {{{0x12, 0x12, 0x12}, textEnd}}, TConfirmState::Confirmed, ""},
      {"in pieces", text, {{{0x12}, textEnd}, {{0x12, 0x12}, textEnd}}, TConfirmState::Confirmed, ""},
      {"cover open after the job", text, {{{0x1A, 0x16, 0x12}, textEnd}}, TConfirmState::Stopped, kCoverOpenEn},
      {"the same byte thrice", text, {{{0x1A, 0x1A, 0x1A}, textEnd}}, TConfirmState::Confirmed, ""},
      {"an answer missing", text, {{{0x12, 0x12}, textEnd}}, TConfirmState::Waiting, ""},
      {"an answer too many", text, {{{0x12, 0x12, 0x12, 0x12}, textEnd}}, TConfirmState::Garbled, ""},
      {"noise", text, {{{0x62, 0x17, 0xB6}, textEnd}}, TConfirmState::Garbled, ""},
      {"an automatic status block", text, {{{0x10, 0x00, 0x00, 0x0F}, textEnd}}, TConfirmState::Garbled, ""},
      // Said before anything was asked: it answers nothing and is dropped.
      {"a status byte before anything went out", text, {{{0x12}, 0}, {{0x12, 0x12, 0x12}, textEnd}},
       TConfirmState::Confirmed, ""},
      {"a status byte before anything went out is no answer", text, {{{0x12}, 0}, {{0x12, 0x12}, textEnd}},
       TConfirmState::Waiting, ""},
      {"an automatic status block as the connection opens", text,
       {{{0x10, 0x00, 0x00, 0x0F}, text.size() - 1}, {{0x12, 0x12, 0x12}, textEnd}}, TConfirmState::Confirmed, ""},
      {"more talk than a printer says unasked", text,
       {{std::vector<uint8_t>(64 * 1024 + 1, 0x12), 0}, {{0x12, 0x12, 0x12}, textEnd}}, TConfirmState::Garbled, ""},
      // Before the trailer went out, nothing was asked: they answer nothing.
      {"answers before the trailer went out", text, {{{0x12, 0x12, 0x12}, text.size()}}, TConfirmState::Waiting, ""},
      {"the row's answer, then the trailer's", raster, {{{0x12}, 7}, {{0x12, 0x12, 0x12}, rasterEnd}},
       TConfirmState::Confirmed, ""},
      {"the row's answer still owed", raster, {{{0x12, 0x12, 0x12}, rasterEnd}}, TConfirmState::Waiting, ""},
  };
  for (const auto& c : cases) {
    TPrintConfirmation confirm(TPrintConfirmation::WithTrailer(c.Job));
    for (const TFeed& f : c.Feeds) confirm.Feed(f.Bytes.data(), f.Bytes.size(), f.SentSoFar);
    EXPECT_EQ(confirm.State(), c.State) << c.Name;
    EXPECT_EQ(confirm.StatusText(), c.Text) << c.Name;
  }
}

TEST(PrinterCompatRules, AQueuedJobCountsOnlyOnceTheQueueSaysItCompleted) {
  struct {
    int State;  // IPP job-state
    bool PrinterStopped;
    bool Ended;
    TCompatJobEnd End;
  } cases[] = {
      {9, false, true, TCompatJobEnd::Completed},  {8, false, true, TCompatJobEnd::Failed},
      {7, false, true, TCompatJobEnd::Failed},     {3, true, true, TCompatJobEnd::NotStarted},
      {4, true, true, TCompatJobEnd::NotStarted},  {3, false, false, TCompatJobEnd::Unknown},
      {5, false, false, TCompatJobEnd::Unknown},   {6, true, false, TCompatJobEnd::Unknown},
      {0, false, false, TCompatJobEnd::Unknown},
  };
  for (const auto& c : cases) {
    TCompatJobEnd end = TCompatJobEnd::Unknown;
    EXPECT_EQ(CompatJobEndOf(c.State, c.PrinterStopped, end), c.Ended) << c.State;
    EXPECT_EQ(end, c.End) << c.State;
  }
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
  // Not asked (a drawer pulse): neither probed nor confirmed.
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), false));
  // Switched off, a document is not probed; the answer after it still says
  // the printer has stopped.
  M::SetStatusCheckEnabled(false);
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), true, &error));
  EXPECT_TRUE(
      ContainsText(error, std::string("the printer did not confirm them: the printer stopped: ") + kCoverOpenEn))
      << error;
  EXPECT_EQ(M::GetLastStatusDetail(), std::string(kCoverOpenEn) + "\r\n" + kStoppedAfterJobEn);
  ASSERT_TRUE(printer.WaitForSessions(2));
  EXPECT_EQ(printer.ProbeCount(), 0u);
  EXPECT_EQ(printer.JobCount(), 2u);
  EXPECT_EQ(printer.Sessions().at(0).ConfirmRequests, 0);
  EXPECT_EQ(printer.Sessions().at(1).ConfirmRequests, 3);
}

TEST_F(PrinterManagerTest, APrinterAnsweringTheSameByteEverywherePrints) {
  test::TTcpPrinterDouble printer(TStatusScript::SameByte(0x1A));
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), Receipt(), true)) << M::GetLastError();
}

// A print counts only once the printer answered the status requests sent
// after the job. A printer that resets mid-ticket, never reads, reads one
// byte a second, answers noise or never answers fails it within the
// deadline, with a detail that says it may have come out in part; what it
// had not taken by then never comes out later.
TEST_F(PrinterManagerTest, APrintCountsOnlyOnceThePrinterConfirmedIt) {
  const TPrintBytes receipt = Receipt();
  constexpr size_t kWhole = SIZE_MAX;
  struct {
    const char* Name;
    TStatusScript Script;
    bool Printed;
    const char* Error;    // part of the last error
    size_t Reached;       // job bytes the printer took (kWhole: all; else at most this)
    bool Reset;           // the printer reset the connection
  } cases[] = {
      {"a sound printer", TStatusScript::Online(), true, "", kWhole, false},
      {"one that resets after 16 bytes", TStatusScript::ResetsAfter(16), false, "(socket error ", 16, true},
      {"one that never reads", TStatusScript::NeverReads(), false, "no answer within 500 ms", 0, false},
      {"one that reads a byte a second", TStatusScript::OneBytePer(1000), false, "no answer within 500 ms", 2, false},
      {"one that answers with 16 KB of noise", TStatusScript::Noise(16 * 1024), false,
       "the printer did not confirm them: its answer is no printer status", kWhole, false},
      {"one that never answers", TStatusScript::Quiet(), false, "no answer within 500 ms", kWhole, false},
      {"one that answers every request twice", TStatusScript::AnswersTwice(), false,
       "the printer did not confirm them: its answer is no printer status", kWhole, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    M::ResetForTests();
    if (!c.Printed) M::SetConfirmDeadlineForTests(kShortDeadlineMs);
    test::TTcpPrinterDouble printer(c.Script);
    std::string error;
    EXPECT_EQ(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error), c.Printed) << error;
    EXPECT_TRUE(ContainsText(error, c.Error)) << error;
    EXPECT_EQ(M::GetLastStatusDetail(), c.Printed ? "" : kUnconfirmedEn);
    if (!c.Printed) {
      EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.PrintViaTcp: " + error));
    }
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    std::vector<test::TPrinterSession> jobs;
    for (const auto& s : printer.Sessions())
      if (s.IsJob() || s.Number > 0) jobs.push_back(s);
    ASSERT_EQ(jobs.size(), 1u) << "one job connection, never tried again";
    if (c.Reached == kWhole) {
      EXPECT_EQ(jobs[0].Bytes, receipt);
    } else {
      EXPECT_LE(jobs[0].Bytes.size(), c.Reached);
    }
    EXPECT_EQ(jobs[0].Reset, c.Reset);
    if (c.Printed) {
      EXPECT_EQ(jobs[0].ConfirmRequests, 3);
    }
  }
}

// The deadline grows with the job: a small ticket to a printer taking one
// byte a second is given 3000 ms and 1 ms a byte, and then fails.
TEST_F(PrinterManagerTest, ASlowPrinterIsGivenTheDeadlineOfTheJobsSizeAndNoMore) {
  test::TTcpPrinterDouble printer(TStatusScript::OneBytePer(1000));
  M::SetStatusCheckEnabled(false);
  const TPrintBytes ticket(400, 'k');
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), ticket, true, &error));
  EXPECT_EQ(error, "tcp 127.0.0.1:" + std::to_string(printer.Port()) +
                       " sent 400/400 bytes; the printer did not confirm them: no answer within 3400 ms");
  ASSERT_TRUE(printer.WaitForQuiet(20000));
  EXPECT_LT(printer.Sessions().at(0).Bytes.size(), ticket.size()) << "the rest never comes out";
}

// The probe of a printer that never answers is suppressed for ten minutes;
// its jobs are still sent, and none counts as printed.
TEST_F(PrinterManagerTest, APrinterThatNeverAnswersIsNotProbedForTenMinutesAndNoJobCountsAsPrinted) {
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  test::TTcpPrinterDouble printer(TStatusScript::Quiet());
  const TPrintBytes receipt = Receipt();
  const std::string unconfirmed = "tcp 127.0.0.1:" + std::to_string(printer.Port()) + " sent " +
                                  std::to_string(receipt.size()) + "/" + std::to_string(receipt.size()) +
                                  " bytes; the printer did not confirm them: no answer within 500 ms";
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error));
  EXPECT_EQ(error, unconfirmed);
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  clock_.AdvanceMs(60000);
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  clock_.AdvanceMs(600000 - 60000 - 1);
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  ASSERT_TRUE(printer.WaitForSessions(4));
  EXPECT_EQ(printer.ProbeCount(), 1u) << "suppressed for ten minutes";
  clock_.AdvanceMs(1);
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error));
  EXPECT_EQ(error, unconfirmed);
  ASSERT_TRUE(printer.WaitForSessions(6));
  EXPECT_EQ(printer.ProbeCount(), 2u) << "probed again after ten minutes";
  EXPECT_EQ(printer.JobCount(), 4u);
  for (const auto& s : printer.Sessions())
    if (s.IsJob()) {
      EXPECT_EQ(s.ConfirmRequests, 3) << "each job was followed by the status requests";
    }
  EXPECT_TRUE(ContainsText(ReadLog(), "replies=0 status=$00 offline=$00 paper=$00 block=False"));
  EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.PrintViaTcp: " + unconfirmed));
}

// What a sender's socket (at most) and a printer's that has not read yet (at
// first) can hold, and more: a job of this size cannot all go out before the
// printer reads.
size_t MoreThanTheSocketsHoldUnread() {
  auto sizes = [](const char* path, size_t& initial, size_t& max) {
    std::ifstream in(path);
    size_t low = 0;
    if (!(in >> low >> initial >> max)) initial = max = 8 << 20;
  };
  size_t sendInitial = 0, sendMax = 0, receiveInitial = 0, receiveMax = 0;
  sizes("/proc/sys/net/ipv4/tcp_wmem", sendInitial, sendMax);
  sizes("/proc/sys/net/ipv4/tcp_rmem", receiveInitial, receiveMax);
  return sendMax + 2 * receiveInitial + (1 << 20);
}

// A printer that reports its status as the connection opens says so before
// it reads the job: that answers nothing and is dropped, and the job counts
// once the printer answered the requests after it. The job is larger than
// the sockets hold unread, so its requests can leave only once the printer
// has read, and so has spoken.
TEST_F(PrinterManagerTest, WhatAPrinterSaysAsTheConnectionOpensAnswersNothing) {
  M::SetStatusCheckEnabled(false);
  const TPrintBytes job(MoreThanTheSocketsHoldUnread(), 'x');
  struct {
    const char* Name;
    std::vector<uint8_t> Talk;
  } cases[] = {
      {"online status bytes", {0x12, 0x12, 0x12}},
      {"a cover-open status", {0x1A, 0x16, 0x12}},
      {"an automatic status block", {0x10, 0x00, 0x00, 0x0F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TTcpPrinterDouble printer(TStatusScript::TalkingFirst(c.Talk));
    std::string error;
    EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), job, true, &error)) << error;
    EXPECT_EQ(M::GetLastStatusDetail(), "");
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    ASSERT_EQ(printer.Sessions().size(), 1u);
    EXPECT_TRUE(printer.Sessions()[0].Bytes == job);
    EXPECT_EQ(printer.Sessions()[0].ConfirmRequests, 3);
  }
}

// What a printer says the moment it takes a connection comes before the
// program could ask anything, however small the job: it answers neither the
// status check before the job nor the job. A printer that then never
// answers confirms no job; one that answers every request confirms each; one
// whose cover is open is found so by the status check, and nothing is sent.
TEST_F(PrinterManagerTest, StatusBytesSentAsTheConnectionIsTakenAnswerNeitherTheCheckNorTheJob) {
  const std::vector<uint8_t> online = {0x12, 0x12, 0x12};
  const TPrintBytes receipt = Receipt();
  {
    SCOPED_TRACE("then never answers");
    M::SetConfirmDeadlineForTests(kShortDeadlineMs);
    test::TTcpPrinterDouble printer(TStatusScript::Quiet().SayingOnAccept(online));
    for (int i = 0; i < 3; ++i) {
      std::string error;
      EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << i;
      EXPECT_EQ(error, FormatSafe("tcp 127.0.0.1:%d sent %d/%d bytes; the printer did not confirm them: no answer "
                                  "within 500 ms",
                                  {printer.Port(), receipt.size(), receipt.size()}));
      EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
    }
    EXPECT_TRUE(ContainsText(ReadLog(), "replies=0 status=$00 offline=$00 paper=$00 block=False"))
        << "the status check got no answer either";
    M::SetConfirmDeadlineForTests(0);
  }
  {
    SCOPED_TRACE("then answers every request");
    M::ResetForTests();
    test::TTcpPrinterDouble printer(TStatusScript::Online().SayingOnAccept(online));
    for (int i = 0; i < 3; ++i) {
      std::string error;
      EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << i << ": " << error;
      EXPECT_EQ(M::GetLastStatusDetail(), "");
    }
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    EXPECT_EQ(printer.JobCount(), 3u);
    EXPECT_EQ(printer.ProbeCount(), 3u);
  }
  {
    SCOPED_TRACE("with its cover open");
    M::ResetForTests();
    test::TTcpPrinterDouble printer(TStatusScript::CoverOpen().SayingOnAccept(online));
    std::string error;
    EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error));
    EXPECT_EQ(error, kCoverOpenEn);
    EXPECT_EQ(M::GetLastStatusDetail(), kCoverOpenEn);
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    EXPECT_EQ(printer.JobCount(), 0u) << "nothing was sent";
  }
}

// Waiting to hear what a printer says as a connection opens would cost
// every job its time: a printer heard saying nothing then is asked at once
// for a minute, and listened to again on its first connection after it. One
// heard talking then is listened to on every connection.
TEST_F(PrinterManagerTest, APrinterQuietAsItsConnectionOpensIsListenedToAgainAfterAMinute) {
  const std::vector<uint8_t> online = {0x12, 0x12, 0x12};
  const TPrintBytes receipt = Receipt();
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  test::TTcpPrinterDouble printer;
  EXPECT_FALSE(M::AsksAtOnceForTests("127.0.0.1", printer.Port())) << "never heard yet";
  std::string error;
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << error;
  EXPECT_TRUE(M::AsksAtOnceForTests("127.0.0.1", printer.Port()));
  clock_.AdvanceMs(59999);
  EXPECT_TRUE(M::AsksAtOnceForTests("127.0.0.1", printer.Port()));

  // Then it starts reporting its status as a connection opens, and answers nothing.
  printer.SetScript(TStatusScript::Quiet().SayingOnAccept(online));
  clock_.AdvanceMs(1);
  EXPECT_FALSE(M::AsksAtOnceForTests("127.0.0.1", printer.Port())) << "listened to again after the minute";
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << "its first connection after the minute";
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);

  // Heard talking, it is listened to from then on, however soon.
  EXPECT_FALSE(M::AsksAtOnceForTests("127.0.0.1", printer.Port()));
  printer.SetScript(TStatusScript::Online().SayingOnAccept(online));
  clock_.AdvanceMs(600000);
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << error;
  printer.SetScript(TStatusScript::Quiet().SayingOnAccept(online));
  EXPECT_FALSE(M::AsksAtOnceForTests("127.0.0.1", printer.Port()));
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << "the next connection at once";
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  ASSERT_TRUE(printer.WaitForQuiet(20000));
  EXPECT_EQ(printer.JobCount(), 4u);
  M::SetConfirmDeadlineForTests(0);
}

// An answer too many gives the answers away also when it comes in a read of
// its own after the others: the printer repeats its last answer once the
// program has ended its side of the connection.
TEST_F(PrinterManagerTest, AnAnswerTooManyInALaterReadIsNoConfirmation) {
  M::SetStatusCheckEnabled(false);
  test::TTcpPrinterDouble printer(TStatusScript::AnsweringAgainAtTheEnd());
  const TPrintBytes receipt = Receipt();
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error));
  EXPECT_EQ(error, FormatSafe("tcp 127.0.0.1:%d sent %d/%d bytes; the printer did not confirm them: its answer is no "
                              "printer status (3 of 3 answers read)",
                              {printer.Port(), receipt.size(), receipt.size()}));
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  // The same printer without the answer too many confirms.
  test::TTcpPrinterDouble sound;
  EXPECT_TRUE(M::PrintReceipt(Tcp(sound.Port()), receipt, true, &error)) << error;
}

// A printer that keeps its side of the connection open after the program
// ended its own: the first job reads on for the printer's end for the whole
// I/O time-out (3000 ms) and learns it; each later job reads on 300 ms only,
// which still catches an answer too many at once after the end, while an
// answer that comes 1500 ms after it meets a connection the program has
// long left, and the job stands confirmed.
TEST_F(PrinterManagerTest, APrinterKnownToKeepItsConnectionOpenIsReadOnBrieflyAfterEachJob) {
  M::SetStatusCheckEnabled(false);
  test::TTcpPrinterDouble printer(TStatusScript::KeepingTheConnectionOpen());
  printer.SetConnectionScript(1, TStatusScript::KeepingTheConnectionOpen(1500));
  printer.SetConnectionScript(2, TStatusScript::KeepingTheConnectionOpen(0));
  const TPrintBytes receipt = Receipt();
  std::string error;
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << error;
  EXPECT_TRUE(ContainsText(ReadLog(), FormatSafe("AppPrinterManager.PrintViaTcp: 127.0.0.1:%d kept the connection "
                                                 "open after its answers",
                                                 {printer.Port()})));
  EXPECT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error))
      << "the answer 1500 ms after the end came once the job was done with: " << error;
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true, &error)) << "the answer at once after the end";
  EXPECT_EQ(error, FormatSafe("tcp 127.0.0.1:%d sent %d/%d bytes; the printer did not confirm them: its answer is no "
                              "printer status (3 of 3 answers read)",
                              {printer.Port(), receipt.size(), receipt.size()}));
  ASSERT_TRUE(printer.WaitForJobs(3));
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

// A printer that confirmed its job has taken every byte of it: the next job
// goes at once. One it did not confirm gets the pause again.
TEST_F(PrinterManagerTest, AJobThePrinterConfirmedOwesTheNextOneNoPause) {
  test::TTcpPrinterDouble printer;
  const TPrintBytes receipt = Receipt();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  EXPECT_EQ(clock_.SleptMs(), 0u);
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, false));
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  EXPECT_EQ(clock_.SleptMs(), 500u) << "a drawer pulse or a plain job is not confirmed";
  printer.SetScript(TStatusScript::Quiet());
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  EXPECT_FALSE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  printer.SetScript(TStatusScript::Online());
  ASSERT_TRUE(M::PrintReceipt(Tcp(printer.Port()), receipt, true));
  EXPECT_EQ(clock_.SleptMs(), 1000u) << "nor is a job the printer did not answer";
  ASSERT_TRUE(printer.WaitForJobs(7));
  for (const auto& s : printer.Sessions())
    if (s.IsJob()) EXPECT_EQ(s.Bytes, receipt);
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

// The spooler's cases run against a CUPS scheduler of their own, on every machine.
TEST_F(PrinterManagerTest, AReceiptReachesARawCupsQueueInFull) {
  const test::TCupsScheduler cups;
  ASSERT_EQ(cups.Problem(), "");
  test::TTcpPrinterDouble printer;
  const std::string queue = "varnel-test-raw";
  test::TCupsRawQueue raw(queue, "socket://127.0.0.1:" + std::to_string(printer.Port()));
  ASSERT_EQ(raw.Problem(), "");
  TPrinterSetting s;
  s.ConnectionType = "win";
  s.ConnectionValue1 = queue;
  s.Enabled = true;
  const TPrintBytes receipt = Receipt();
  ASSERT_TRUE(M::PrintReceipt(s, receipt, true)) << M::GetLastError();
  ASSERT_TRUE(printer.WaitForSessions(1, 60000)) << "the CUPS backend never connected";
  EXPECT_EQ(printer.JobBytes(), receipt);
}

// Queued is not printed: a job on a stopped queue never starts and is
// cancelled; one its printer takes too slowly is cancelled at the deadline,
// its outcome open.
TEST_F(PrinterManagerTest, ARawCupsJobCountsOnlyOnceTheQueueSaysItCompleted) {
  struct {
    const char* Name;
    TStatusScript Script;
    bool StopQueue;
    const char* Error;
    const char* Detail;
  } cases[] = {
      {"a stopped queue", TStatusScript::Online(), true, "did not print (job state 3)", ""},
      {"a printer taking a byte a second", TStatusScript::OneBytePer(1000), false,
       "not completed within 3000 ms (job state 5); cancelled", kUnconfirmedEn},
  };
  const test::TCupsScheduler cups;
  ASSERT_EQ(cups.Problem(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    M::ResetForTests();
    M::SetConfirmDeadlineForTests(3000);
    test::TTcpPrinterDouble printer(c.Script);
    const std::string queue = "varnel-test-raw-" + std::to_string(&c - cases);
    test::TCupsRawQueue raw(queue, "socket://127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_EQ(raw.Problem(), "");
    if (c.StopQueue) {
      ASSERT_TRUE(raw.Stop());
    }
    TPrinterSetting s;
    s.ConnectionType = "win";
    s.ConnectionValue1 = queue;
    s.Enabled = true;
    std::string error;
    EXPECT_FALSE(M::PrintReceipt(s, Receipt(), true, &error));
    EXPECT_TRUE(StartsWith(error, "win printer job ")) << error;
    EXPECT_TRUE(ContainsText(error, " for \"" + queue + "\" " + c.Error)) << error;
    EXPECT_EQ(M::GetLastStatusDetail(), c.Detail);
    EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.PrintViaWindowsPrinter: " + error));
  }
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
  // Printed means answered: everything is there by now.
  EXPECT_EQ(printer.StatusRequests(), 3);
  const auto bytes = printer.Bytes();
  ASSERT_EQ(bytes.size(), 9 + receipt.size() + 9);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.end() - 9), receipt);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 9, bytes.end()), TPrintConfirmation::Trailer());
  EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.status com:" + UpperAscii(printer.PortName()) + " replies=3"));
}

TEST_F(SerialPrinterTest, APortInUseIsRefused) {
  test::TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  // Another program holds the port (not the UI thread's own I/O).
  TPrinterSerialPort holder;
  int err = 0;
  {
    const TPlayWorkerForTests anotherProgram;
    ASSERT_EQ(holder.Open(printer.PortName(), err), TSerialOpenResult::Opened);
  }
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

TEST_F(SerialPrinterTest, ASilentSerialPrinterIsProbedOncePerTenMinutesAndNoJobCountsAsPrinted) {
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  test::TSerialPrinterDouble printer(TStatusScript::Quiet());
  ASSERT_TRUE(printer.Started());
  const TPrintBytes receipt = Receipt();
  const std::string unconfirmed = "com " + printer.PortName() + " sent " + std::to_string(receipt.size()) +
                                  " bytes; the printer did not confirm them: no answer within 500 ms";
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), receipt, true, &error));
  EXPECT_EQ(error, unconfirmed);
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  clock_.AdvanceMs(1000);
  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), receipt, true, &error));
  EXPECT_EQ(error, unconfirmed);
  ASSERT_TRUE(printer.WaitForJobBytes(2 * receipt.size()));
  EXPECT_EQ(printer.StatusRequests(), 1) << "one unanswered request, then no more";
  EXPECT_TRUE(ContainsText(ReadLog(), "AppPrinterManager.PrintViaCom: " + unconfirmed));
}

// A serial printer that stops reading, or is offline after the job, never
// confirms it; a sound one does.
TEST_F(SerialPrinterTest, ASerialJobCountsOnlyOnceThePrinterConfirmedIt) {
  const TPrintBytes receipt = Receipt();
  struct {
    const char* Name;
    TStatusScript Script;
    bool StopReading;
    bool Printed;
    std::string Detail;
  } cases[] = {
      {"a sound printer", TStatusScript::Online(), false, true, ""},
      {"one that stops reading", TStatusScript::Online(), true, false, kUnconfirmedEn},
      {"one whose cover is open after the job", TStatusScript::CoverOpen(), false, false,
       std::string(kCoverOpenEn) + "\r\n" + kStoppedAfterJobEn},
      // Read one by one, the first three look right; the fourth gives them away.
      {"one that answers every request twice", TStatusScript::AnswersTwice(), false, false, kUnconfirmedEn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    M::ResetForTests();
    if (!c.Printed) M::SetConfirmDeadlineForTests(kShortDeadlineMs);
    test::TSerialPrinterDouble printer(c.Script);
    ASSERT_TRUE(printer.Started());
    if (c.StopReading) printer.StopReading();
    // Unprobed, as the probe would stop the job with the cover open.
    M::SetStatusCheckEnabled(false);
    std::string error;
    EXPECT_EQ(M::PrintReceipt(Com(printer.PortName()), receipt, true, &error), c.Printed) << error;
    EXPECT_EQ(M::GetLastStatusDetail(), c.Detail);
  }
}

// Bytes waiting on the line before the job are no answer to it.
TEST_F(SerialPrinterTest, WhatTheLineHeldBeforeTheJobIsNoConfirmation) {
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  M::SetStatusCheckEnabled(false);
  test::TSerialPrinterDouble printer(TStatusScript::Quiet());
  ASSERT_TRUE(printer.Started());
  ASSERT_TRUE(printer.SendUnasked({0x12, 0x12, 0x12}));
  std::string error;
  EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), Receipt(), true, &error));
  EXPECT_TRUE(ContainsText(error, "the printer did not confirm them: no answer within 500 ms")) << error;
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

// ---- a printer that cannot report its status ---------------------------------------
//
// Marked so, a TCP or serial printer is neither probed nor asked after the
// job: a document counts as sent once written whole, through the print pool
// too, and its silence makes no failed print. The doubles keep every answer
// back: each job ends while they still hold them, so no deadline decided.

// Far beyond the test: a job still waiting for an answer never ends by it.
constexpr uint32_t kSilenceDeadlineMs = 600000;
constexpr auto kJobBound = std::chrono::seconds(20);
const char* kTestPageSentOnlyEn =
    "Test print sent. This printer cannot report its status, so the print is not confirmed: check that the page "
    "came out.";

class StatusReportTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    lang_ = std::make_unique<TThreadAppLangScope>(TAppLang::English);
    // The pool's reset stops its workers and the serial writes with them:
    // the manager's reset comes after it.
    TPrintPoolService::ResetForTests();
    M::ResetForTests();
    TPrintPoolService::SetFailureHandler(
        [this](const std::string& kind, const std::string& ref, const std::string&) { handled_ += kind + ref; });
    M::SetConfirmDeadlineForTests(kSilenceDeadlineMs);
  }
  void TearDown() override {
    TPrintPoolService::ResetForTests();
    M::ResetForTests();
    lang_.reset();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  // A print on a worker of its own: whether it went out, and as sent only.
  static std::future<std::pair<bool, bool>> PrintAside(const TPrinterProfile& profile, const TPrintBytes& bytes) {
    return std::async(std::launch::async, [profile, bytes] {
      const bool ok = M::PrintProfile(profile, bytes, true);
      return std::pair{ok, M::LastPrintWasSentOnly()};
    });
  }
  test::TFakeClock clock_;
  test::TTestUiDispatcher dispatcher_;
  std::unique_ptr<TThreadAppLangScope> lang_;
  std::string handled_;
};

TEST_F(StatusReportTest, ATcpPrinterThatCannotReportItsStatusCountsEachJobAsSentAndNoneFails) {
  test::TTcpPrinterDouble printer;
  printer.HoldAnswers();
  test::UseTcpReceiptPrinter(printer.Port());
  TPrinterProfileRepository::SetCannotReportStatus("p-receipt", true);
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  ASSERT_TRUE(profile.CannotReportStatus);
  const TPrintBytes receipt = Receipt();

  auto direct = PrintAside(profile, receipt);
  EXPECT_EQ(direct.wait_for(kJobBound), std::future_status::ready) << "the job waited for an answer";
  TPrintPoolService::EnqueueReceipt(profile, receipt, "order-1", 1);
  EXPECT_TRUE(dispatcher_.ServeUntil([] { return TPrintPoolService::PendingCount() == 0; }, 20000))
      << "the pool's job waited for an answer";
  dispatcher_.RunPending();
  // Whatever happened, nothing may wait for the test's end.
  printer.ReleaseAnswers();
  const auto [printed, sentOnly] = direct.get();
  EXPECT_TRUE(printed) << M::GetLastError();
  EXPECT_TRUE(sentOnly);
  EXPECT_EQ(test::Count("SELECT COUNT(*) FROM print_failures"), 0);
  EXPECT_EQ(handled_, "");
  ASSERT_TRUE(printer.WaitForQuiet(20000));
  EXPECT_EQ(printer.ProbeCount(), 0u) << "never probed, the status check being on";
  ASSERT_EQ(printer.JobCount(), 2u);
  for (const auto& s : printer.Sessions()) {
    EXPECT_TRUE(s.Bytes == receipt);
    EXPECT_EQ(s.ConfirmRequests, 0) << "nothing asked after the job";
  }
  EXPECT_TRUE(ContainsText(ReadLog(), "bytes to a printer that cannot report its status; counted as sent, not confirmed"));

  // Its test page says so.
  std::string shown;
  EXPECT_TRUE(TPrinterTestPage::SendTestPage(TPrinterTestTransport::Tcp, "127.0.0.1", std::to_string(printer.Port()),
                                             shown, true));
  EXPECT_EQ(shown, kTestPageSentOnlyEn);
  // Unmarked, the same silent printer confirms nothing.
  M::SetConfirmDeadlineForTests(kShortDeadlineMs);
  printer.HoldAnswers();
  TPrinterProfileRepository::SetCannotReportStatus("p-receipt", false);
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  EXPECT_FALSE(M::PrintProfile(profile, receipt, true));
  EXPECT_FALSE(M::LastPrintWasSentOnly());
  EXPECT_FALSE(TPrinterTestPage::SendTestPage(TPrinterTestTransport::Tcp, "127.0.0.1", std::to_string(printer.Port()),
                                              shown));
  EXPECT_EQ(shown, kUnconfirmedEn);
  printer.ReleaseAnswers();
}

TEST_F(StatusReportTest, ASerialPrinterThatCannotReportItsStatusCountsItsJobAsSent) {
  if (!test::TSerialPrinterDouble::Available()) GTEST_SKIP() << "socat is not installed";
  test::TSerialPrinterDouble printer(TStatusScript::Quiet());
  ASSERT_TRUE(printer.Started());
  TPrinterProfile profile = test::TcpReceiptPrinter(0);
  profile.ConnectionType = "com";
  profile.ConnectionValue1 = printer.PortName();
  profile.ConnectionValue2 = "115200";
  profile.CannotReportStatus = true;
  const TPrintBytes receipt = Receipt();
  auto job = PrintAside(profile, receipt);
  EXPECT_EQ(job.wait_for(kJobBound), std::future_status::ready) << "the job waited for an answer";
  // Whatever happened, the silent line lets the job go.
  M::CancelComWrites();
  const auto [printed, sentOnly] = job.get();
  EXPECT_TRUE(printed) << M::GetLastError();
  EXPECT_TRUE(sentOnly);
  ASSERT_TRUE(printer.WaitForJobBytes(receipt.size()));
  EXPECT_EQ(printer.StatusRequests(), 0) << "never probed";
  EXPECT_TRUE(printer.Bytes() == receipt) << "nothing asked after the job";
}

// ---- a print the UI thread asks for -------------------------------------------------
//
// It waits for the printer's confirmation on a worker while the screen is
// served: the printer double keeps its answers back until the UI loop has
// turned, which a UI thread blocked on the print never does. The caller then
// reads what the printer confirmed; an answer that never comes, or a user
// who stops waiting, is an unknown outcome, and a job given up on neither
// holds the printers nor prints later.

const char* kWaitCaption = "Waiting for the printer...";
// Only a user's Cancel ends these waits: the printer's deadline lies far beyond any test.
constexpr uint32_t kEndlessDeadlineMs = 600000;
// Turns the UI loop makes while the printer keeps its answer.
constexpr int kTurns = 5;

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
    {"PrintReceipt", 1, [](int port, std::string&) { return M::PrintReceipt(Tcp(port), Receipt(), true); }},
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

// The manager's fixture; the test thread plays the UI thread.
class DirectPrintTest : public PrinterManagerTest {};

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
    EXPECT_FALSE(M::PrintReceipt(Com(printer.PortName()), receipt, true));
  }
  EXPECT_EQ(M::GetLastStatusDetail(), kUnconfirmedEn);
  // A drawer pulse needs no answer; it needs the port and the manager lock the given-up job held.
  test::TRecordingUserWait next;
  next.CancelAfterMs = 20000;
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  EXPECT_TRUE(M::PrintReceipt(Com(printer.PortName()), pulse, false)) << M::GetLastError();
}

// Cancelled while another job holds the printers: the direct job never
// reaches its printer, not even its status check, once its turn comes.
TEST_F(DirectPrintTest, AJobGivenUpBeforeItsTurnIsNeverSent) {
  M::SetConfirmDeadlineForTests(kEndlessDeadlineMs);
  M::SetStatusCheckEnabled(false);
  test::TTcpPrinterDouble kitchen, counter;
  kitchen.HoldAnswers();
  // The print pool's worker, waiting for the kitchen printer with the manager lock.
  auto pool = std::async(std::launch::async, [&] { return M::PrintReceipt(Tcp(kitchen.Port()), Receipt(), true); });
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
    EXPECT_FALSE(M::PrintReceipt(Tcp(counter.Port()), Receipt(), true));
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
