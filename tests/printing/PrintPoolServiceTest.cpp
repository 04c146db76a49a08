// The print pool: its bounded queue and the reports of dropped and
// discarded jobs, receipt copies on the TCP printer double, a dead printer
// beside a live one, kitchen fallbacks and route snapshots, the hand-over of
// failures to the UI thread (the pumped dispatcher double) and into
// print_failures, and the shutdown with a worker stuck in a print.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintFailureRepository.h"
#include "printing/PrintPoolService.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel {
namespace {

using P = TPrintPoolService;
using test::Column;
using test::Count;
using test::Text;

const char* kQueueFull = "The print queue was full so printing was cancelled. Print again.";
const char* kDiscarded = "Printing was cancelled after the exit wait timed out. Reopen the app and reprint.";

// The pool's print step under the test's control: it records every call,
// fails for the printers it is told to, and holds calls while it is shut.
class TScriptedPrinter {
 public:
  struct TCall {
    std::string PrinterId;
    std::string Data;
    bool CheckStatus = false;
  };

  bool Print(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus) {
    std::unique_lock<std::mutex> l(m_);
    calls_.push_back({profile.PrinterId, std::string(bytes.begin(), bytes.end()), checkStatus});
    ++entered_;
    cv_.notify_all();
    cv_.wait(l, [&] { return open_; });
    if (delayMs_ > 0) {
      l.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
      l.lock();
    }
    const bool ok = failing_.count(profile.PrinterId) == 0 && failingData_.count(std::string(bytes.begin(), bytes.end())) == 0;
    if (ok) ++printed_[std::string(bytes.begin(), bytes.end())];
    return ok;
  }
  void Shut() {
    std::lock_guard<std::mutex> g(m_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> g(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Fail(const std::string& printerId) {
    std::lock_guard<std::mutex> g(m_);
    failing_.insert(printerId);
  }
  void FailData(const std::string& data) {
    std::lock_guard<std::mutex> g(m_);
    failingData_.insert(data);
  }
  void SetDelayMs(int ms) {
    std::lock_guard<std::mutex> g(m_);
    delayMs_ = ms;
  }
  // Waits (real time) until this many calls have reached the printer.
  bool WaitEntered(int count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return entered_ >= count; });
  }
  std::vector<TCall> Calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  std::map<std::string, int> Printed() {
    std::lock_guard<std::mutex> g(m_);
    return printed_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = true;
  int delayMs_ = 0;
  int entered_ = 0;
  std::set<std::string> failing_;
  std::set<std::string> failingData_;
  std::vector<TCall> calls_;
  std::map<std::string, int> printed_;
};

class TRecordingRouteWriter : public IKitchenRouteSnapshotWriter {
 public:
  void InsertSnapshot(const std::string& orderId, const std::string& lineKey, const std::string& profileCode) override {
    Rows.push_back(orderId + "|" + lineKey + "|" + profileCode);
  }
  std::vector<std::string> Rows;
};

TPrinterProfile Printer(const std::string& id, const std::string& name, bool enabled = true) {
  TPrinterProfile p;
  p.PrinterId = id;
  p.DisplayName = name;
  p.ConnectionType = "tcp";
  p.ConnectionValue1 = "127.0.0.1";
  p.ConnectionValue2 = "9100";
  p.IsEnabled = enabled;
  return p;
}

TPrinterProfile TcpPrinter(const std::string& id, int port) {
  TPrinterProfile p = Printer(id, "Printer " + id);
  p.ConnectionValue2 = std::to_string(port);
  return p;
}

TPrintBytes Bytes(const std::string& text) { return TPrintBytes(text.begin(), text.end()); }

// Real time: what a printer double receives arrives on its own threads.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
  for (int waited = 0; !pred(); waited += 10) {
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PrintPoolTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
    P::ResetForTests();
    P::SetPrintStepForTests(
        [this](const TPrinterProfile& p, const TPrintBytes& b, bool check) { return printer_.Print(p, b, check); });
    P::SetFailureHandler([this](const std::string& kind, const std::string& ref, const std::string& message) {
      RecordHandled(kind, ref, message);
    });
    P::SetRouteSnapshotWriter(&routes_);
  }
  void TearDown() override {
    printer_.Open();
    P::ResetForTests();
    TAppPrinterManager::ResetForTests();
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }

  // Serves the UI queue until nothing is pending in the pool.
  bool WaitIdle(int timeoutMs = 10000) {
    const bool idle = dispatcher_.ServeUntil([] { return P::PendingCount() == 0; }, timeoutMs);
    dispatcher_.RunPending();
    return idle;
  }
  // job_kind|ref_id|error_message of every failure row, in insertion order.
  static std::string Failures() {
    return Column(
        "SELECT job_kind || '|' || ref_id || '|' || error_message FROM print_failures ORDER BY rowid");
  }
  void RecordHandled(const std::string& kind, const std::string& ref, const std::string& message) {
    std::lock_guard<std::mutex> g(handledLock_);
    handled_.push_back(kind + "|" + ref + "|" + message);
  }
  std::vector<std::string> Handled() {
    std::lock_guard<std::mutex> g(handledLock_);
    return handled_;
  }
  void ClearHandled() {
    std::lock_guard<std::mutex> g(handledLock_);
    handled_.clear();
  }
  std::string Log() { return ReadLog(); }

  test::TTestUiDispatcher dispatcher_;
  test::TFakeClock clock_;
  TScriptedPrinter printer_;
  TRecordingRouteWriter routes_;
  std::mutex handledLock_;
  std::vector<std::string> handled_;
};

// The worker holds the first receipt while the test fills the queue.
TEST_F(PrintPoolTest, TheSixtyFifthQueuedJobDropsTheOldestWithTheQueueFullMessage) {
  const TPrinterProfile receipt = Printer("p-receipt", "Counter");
  printer_.Shut();
  P::EnqueueReceipt(receipt, Bytes("r0"), "order-0", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  for (int i = 1; i <= 64; ++i) P::EnqueueReceipt(receipt, Bytes("r" + std::to_string(i)), "order-" + std::to_string(i), 1);
  EXPECT_EQ(P::PendingCount(), 65) << "64 queued and one printing";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);

  P::EnqueueReceipt(receipt, Bytes("r65"), "order-65", 1);
  EXPECT_EQ(P::PendingCount(), 65);
  // Nothing is stored before the UI thread takes the hand-over.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  dispatcher_.RunPending();
  EXPECT_EQ(Failures(), std::string("receipt|order-1|") + kQueueFull);
  // The dropped job keeps its bytes and its printer, so that it can be printed again.
  EXPECT_EQ(Text("SELECT payload_b64 || '|' || status || '|' || printer_id FROM print_failures"),
            Base64Encode("r1") + "|failed|p-receipt");
  EXPECT_EQ(Handled(), std::vector<std::string>{std::string("receipt|order-1|") + kQueueFull});
  EXPECT_NE(Log().find("[PrintPerf] pool.drop oldest count=1"), std::string::npos);
  EXPECT_NE(Log().find("[PrintPerf] pool.drop kind=receipt ref=order-1"), std::string::npos);

  printer_.Open();
  ASSERT_TRUE(WaitIdle());
  std::map<std::string, int> printed = printer_.Printed();
  EXPECT_EQ(printed.size(), 65u);
  EXPECT_EQ(printed.count("r1"), 0u);
  for (const auto& [data, times] : printed) EXPECT_EQ(times, 1) << data;
  // Oldest first.
  const auto calls = printer_.Calls();
  EXPECT_EQ(calls[0].Data, "r0");
  EXPECT_EQ(calls[1].Data, "r2");
  EXPECT_EQ(calls.back().Data, "r65");
}

// One enqueue drops one job, so a dropped kitchen ticket is reported on its
// own; a queue discarded at exit announces its kitchen tickets as one, and
// each keeps a record of its own with its bytes.
TEST_F(PrintPoolTest, DroppedAndDiscardedJobsAreReportedOnceAndKitchenTicketsTogether) {
  const TPrinterProfile receipt = Printer("p-receipt", "Counter");
  const TPrinterProfile kitchen = Printer("p-kitchen", "Kitchen A");
  printer_.Shut();
  P::EnqueueReceipt(receipt, Bytes("hold"), "order-hold", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  P::EnqueueKitchenTicket(kitchen, Bytes("k-drop"), false, nullptr, "hot", "order-k0", {}, {});
  for (int i = 1; i < 64; ++i) P::EnqueueReceipt(receipt, Bytes("fill"), "order-fill-" + std::to_string(i), 1);
  P::EnqueueReceipt(receipt, Bytes("push"), "order-push", 1);
  dispatcher_.RunPending();
  EXPECT_EQ(Failures(), std::string("kitchen|order-k0|") + kQueueFull);
  EXPECT_EQ(Handled(), std::vector<std::string>{std::string("kitchen|order-k0|") + kQueueFull});

  // What remains is discarded: 63 receipts and the last one, then three
  // kitchen tickets, a VOID and a drawer pulse.
  P::EnqueueKitchenTicket(kitchen, Bytes("k1"), false, nullptr, "hot", "order-k1", {}, {});
  P::EnqueueKitchenTicket(kitchen, Bytes("k2"), false, nullptr, "hot", "order-k2", {}, {});
  P::EnqueueKitchenTicket(kitchen, Bytes("v1"), true, nullptr, "hot", "order-v1", {}, {});
  P::EnqueueKitchenTicket(kitchen, Bytes("k3"), false, nullptr, "cold", "order-k3", {}, {});
  ASSERT_TRUE(P::EnqueueDrawerPulse(receipt, "drawer-1"));
  // Each of them dropped one of the oldest receipts.
  dispatcher_.RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures WHERE job_kind = 'receipt'"), 5);
  test::Exec("DELETE FROM print_failures");
  {
    std::lock_guard<std::mutex> g(handledLock_);
    handled_.clear();
  }
  const int discarded = P::DiscardPending();
  EXPECT_EQ(discarded, 64);
  EXPECT_EQ(P::PendingCount(), 1) << "the printing job is left alone";
  // DiscardPending stores and announces at once: 58 receipts, the last
  // receipt, the three kitchen tickets, the VOID and the pulse; the three
  // kitchen tickets are announced in one notice.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 64);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures WHERE job_kind = 'receipt'"), 59);
  EXPECT_EQ(Text("SELECT ref_id || '|' || error_message FROM print_failures WHERE job_kind = 'kitchen_void'"),
            std::string("order-v1|") + kDiscarded);
  EXPECT_EQ(Text("SELECT ref_id || '|' || error_message FROM print_failures WHERE job_kind = 'drawer'"),
            std::string("drawer-1|") + kDiscarded);
  EXPECT_EQ(Column("SELECT ref_id || '|' || error_message || '|' || payload_b64 || '|' || printer_id || '|' || "
                   "route_code FROM print_failures WHERE job_kind = 'kitchen' ORDER BY rowid"),
            std::string("order-k1|") + kDiscarded + "|" + Base64Encode("k1") + "|p-kitchen|hot;order-k2|" + kDiscarded +
                "|" + Base64Encode("k2") + "|p-kitchen|hot;order-k3|" + kDiscarded + "|" + Base64Encode("k3") +
                "|p-kitchen|cold");
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT ref_id) FROM print_failures"), 64);
  EXPECT_EQ(Handled().size(), 62u);
  const auto handled = Handled();
  EXPECT_EQ(std::count(handled.begin(), handled.end(),
                       "kitchen|order-k1|Exit wait timed out; 3 kitchen slips were cancelled. Reopen the app and "
                       "reprint with [Order Sheet] in the Orders tab."),
            1);
  EXPECT_EQ(P::DiscardPending(), 0);

  printer_.Open();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(printer_.Printed(), (std::map<std::string, int>{{"hold", 1}}));
}

// A kitchen ticket is on record from its queueing to its print: a printed
// one leaves nothing, a failed one becomes one failure with its bytes.
TEST_F(PrintPoolTest, KitchenTicketsAreJournalledUntilTheyPrintAndAFailureTakesTheirRow) {
  const TPrinterProfile kitchen = Printer("p-kitchen", "Kitchen A");
  const TPrinterProfile receipt = Printer("p-receipt", "Counter");
  printer_.Shut();
  P::EnqueueKitchenTicket(kitchen, Bytes("k1"), false, nullptr, "hot", "order-1", {}, {});
  ASSERT_TRUE(printer_.WaitEntered(1));
  P::EnqueueReceipt(receipt, Bytes("r1"), "order-r", 1);
  printer_.FailData("v2");
  P::EnqueueKitchenTicket(kitchen, Bytes("v2"), true, nullptr, "hot", "order-2", {}, {});
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || route_code || '|' || payload_b64 "
                   "FROM print_pool_journal ORDER BY rowid"),
            "kitchen|order-1|p-kitchen|hot|" + Base64Encode("k1") + ";kitchen_void|order-2|p-kitchen|hot|" +
                Base64Encode("v2"))
      << "receipts are not journalled";
  // This run's own tickets are no earlier run's leftovers.
  EXPECT_EQ(P::RecoverUnprintedJobs(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 2);

  printer_.Open();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || payload_b64 || '|' || status FROM print_failures"),
            "kitchen_void|order-2|" + Base64Encode("v2") + "|failed");
  EXPECT_EQ(printer_.Printed(), (std::map<std::string, int>{{"k1", 1}, {"r1", 1}}));
  EXPECT_EQ(Handled(), std::vector<std::string>{"kitchen_void|order-2|Failed to print the kitchen ticket for Kitchen A."});
}

// Another connection holds the file while the outcomes of two kitchen
// tickets are to be stored (one printed, one failed): the database refuses
// both ("database is locked"). Each stays journalled, nothing is told yet,
// and both are stored again once the file is free: the failed one listed
// and told once, the printed one's row cleared with where its lines went.
// When the program stops before that, the next start lists both.
TEST_F(PrintPoolTest, ATicketWhoseOutcomeTheDatabaseRefusedStaysJournalledAndIsStoredLater) {
  // Due after the drains' first retry, which is posted before it.
  constexpr int kRetryMarkerMs = 400;
  const TPrinterProfile kitchen = Printer("p-kitchen", "Kitchen A");
  const std::vector<std::string> keys = {"m1#4500"};
  printer_.FailData("bad");
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "the program stops first" : "the program runs on");
    ClearHandled();
    routes_.Rows.clear();
    test::Exec("DELETE FROM print_failures");
    printer_.Shut();
    P::EnqueueKitchenTicket(kitchen, Bytes("good"), false, &keys, "hot", "order-good", {}, {});
    P::EnqueueKitchenTicket(kitchen, Bytes("bad"), false, &keys, "hot", "order-bad", {}, {});
    ASSERT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 2);
    auto other = std::make_unique<test::TOtherWriter>(DbPath());
    ASSERT_EQ(other->Problem(), "");
    printer_.Open();
    ASSERT_TRUE(WaitFor([] { return P::PendingCount() == 0; }));
    dispatcher_.RunPending();
    EXPECT_EQ(Column("SELECT ref_id FROM print_pool_journal ORDER BY rowid"), "order-good;order-bad")
        << "both stay journalled";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
    EXPECT_TRUE(Handled().empty()) << "told only once it is listed";
    EXPECT_NE(Log().find("pool.fail.persist failed: database is locked kind=kitchen ref=order-bad; stored again later"),
              std::string::npos);
    EXPECT_NE(Log().find("pool.routePersist failed: database is locked order=order-good; stored again later"),
              std::string::npos);
    // Both lists refused, and refused again on the retry: still one retry waits.
    EXPECT_EQ(P::RetriesWaitingForTests(), 1u);
    if (!restart) {
      bool retried = false;
      P::RetryLater(kRetryMarkerMs, [&retried] { retried = true; });
      ASSERT_TRUE(dispatcher_.ServeUntil([&retried] { return retried; }));
      EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 2);
      EXPECT_EQ(P::RetriesWaitingForTests(), 1u) << "the refused retry waits once more, alone";
    }
    if (restart) {
      // The stop's last drain is refused too; the next start finds both in the journal.
      P::Shutdown();
      other->Release();
      P::ResetForTests();
      P::SetPrintStepForTests(
          [this](const TPrinterProfile& p, const TPrintBytes& b, bool check) { return printer_.Print(p, b, check); });
      P::SetFailureHandler([this](const std::string& kind, const std::string& ref, const std::string& message) {
        RecordHandled(kind, ref, message);
      });
      EXPECT_EQ(P::RecoverUnprintedJobs(), 2);
      dispatcher_.RunPending();
      EXPECT_EQ(Column("SELECT ref_id || '|' || status || '|' || payload_b64 FROM print_failures ORDER BY ref_id"),
                "order-bad|failed|" + Base64Encode("bad") + ";order-good|failed|" + Base64Encode("good"));
      EXPECT_EQ(Handled(), std::vector<std::string>{"kitchen|order-good|2 kitchen tickets had not printed when the "
                                                    "program closed. Check with the kitchen, then reprint the ones "
                                                    "needed from the failed print jobs."});
    } else {
      other->Release();
      ASSERT_TRUE(dispatcher_.ServeUntil([] { return Count("SELECT COUNT(*) FROM print_pool_journal") == 0; }));
      EXPECT_EQ(Column("SELECT ref_id || '|' || status || '|' || payload_b64 FROM print_failures"),
                "order-bad|failed|" + Base64Encode("bad"));
      EXPECT_EQ(Handled(), std::vector<std::string>{"kitchen|order-bad|Failed to print the kitchen ticket for Kitchen A."});
      EXPECT_EQ(routes_.Rows, std::vector<std::string>{"order-good|m1#4500|hot"});
    }
    EXPECT_EQ(TPrintFailureRepository::CountFailed(), restart ? 2 : 1) << "the failed-print badge counts it";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  }
}

// Tickets printed before the UI thread stores them share its writes, 32 at
// most to a write; refused, they go back in their order and are stored in
// it later.
TEST_F(PrintPoolTest, PrintedTicketsAreStoredThirtyTwoToAWriteInTheirOrder) {
  const TPrinterProfile kitchen = Printer("p-kitchen", "Kitchen A");
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the first write refused" : "the file free");
    routes_.Rows.clear();
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i) {
      const std::string order = "order-" + std::to_string(i);
      const std::vector<std::string> keys = {"m" + std::to_string(i) + "#100"};
      P::EnqueueKitchenTicket(kitchen, Bytes("ticket " + std::to_string(i)), false, &keys, "hot", order, {}, {});
      expected.push_back(order + "|" + keys[0] + "|hot");
    }
    ASSERT_TRUE(WaitFor([] { return P::PendingCount() == 0; }));
    if (refused) {
      test::TOtherWriter other(DbPath());
      ASSERT_EQ(other.Problem(), "");
      P::DrainNow();
      EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 40);
      EXPECT_TRUE(routes_.Rows.empty());
    }
    const uint64_t before = dmDatabase->CommittedWrites();
    P::DrainNow();
    EXPECT_EQ(dmDatabase->CommittedWrites() - before, 2u);
    EXPECT_EQ(routes_.Rows, expected);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  }
}

TEST_F(PrintPoolTest, AnEarlierRunsUnprintedTicketBecomesAFailureOnceAndIsNeverPrintedByItself) {
  // What a run that ended before its worker reached the ticket left behind.
  TPrintFailureRepository::RecordQueued("kitchen", "order-old", "p-kitchen", "Kitchen A", "hot", Bytes("old ticket"));
  EXPECT_EQ(P::RecoverUnprintedJobs(), 1);
  dispatcher_.RunPending();
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || printer_name || '|' || route_code "
                   "|| '|' || payload_b64 || '|' || error_message FROM print_failures"),
            "kitchen|order-old|p-kitchen|Kitchen A|hot|" + Base64Encode("old ticket") +
                "|This kitchen ticket had not printed when the program closed. Check with the kitchen, then reprint "
                "it if needed.");
  EXPECT_EQ(Handled().size(), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  EXPECT_EQ(P::RecoverUnprintedJobs(), 0);
  dispatcher_.RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 1);
  EXPECT_TRUE(printer_.Calls().empty());
  EXPECT_EQ(P::PendingCount(), 0);
}

TEST_F(PrintPoolTest, KoreanQueueMessagesFollowTheLanguage) {
  SetAppLang(TAppLang::Korean);
  const TPrinterProfile kitchen = Printer("p-kitchen", "주방");
  printer_.Shut();
  P::EnqueueReceipt(kitchen, Bytes("hold"), "order-hold", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  for (int i = 0; i < 2; ++i) P::EnqueueKitchenTicket(kitchen, Bytes("k"), false, nullptr, "hot", "k" + std::to_string(i), {}, {});
  P::DiscardPending();
  EXPECT_EQ(Failures(),
            "kitchen|k0|종료 대기 시간이 지나 출력이 취소되었습니다. 앱을 다시 연 뒤 재인쇄하세요.;"
            "kitchen|k1|종료 대기 시간이 지나 출력이 취소되었습니다. 앱을 다시 연 뒤 재인쇄하세요.");
  EXPECT_EQ(Handled(), std::vector<std::string>{"kitchen|k0|종료 대기 시간이 지나 주방 주문서 2건이 취소되었습니다. "
                                                "앱을 다시 연 뒤 [주문] 탭의 [주문서]로 다시 인쇄하세요."});
}

TEST_F(PrintPoolTest, ReceiptsWithoutAUsablePrinterOrBytes) {
  P::EnqueueReceipt(Printer("p-off", "Counter", false), Bytes("x"), "order-off", 1);
  P::EnqueueReceipt(Printer("  ", "Counter"), Bytes("x"), "order-blank", 1);
  P::EnqueueReceipt(Printer("p-on", "Counter"), {}, "order-empty", 1);
  EXPECT_EQ(P::PendingCount(), 0);
  dispatcher_.RunPending();
  EXPECT_EQ(Failures(), "receipt|order-off|Configure the receipt printer.;receipt|order-blank|Configure the receipt printer.");
  EXPECT_EQ(Text("SELECT group_concat(payload_b64 || printer_id, '') FROM print_failures"), "");
  EXPECT_TRUE(printer_.Calls().empty());

  // A drawer pulse without a usable printer is refused quietly.
  TPrinterProfile noHost = Printer("p-drawer", "Counter");
  noHost.ConnectionValue1 = " ";
  EXPECT_FALSE(P::EnqueueDrawerPulse(noHost, "drawer-1"));
  EXPECT_FALSE(P::EnqueueDrawerPulse(Printer("p-drawer", "Counter", false), "drawer-2"));
  P::EnqueueKitchenTicket(Printer("p-k", "Kitchen", false), Bytes("k"), true, nullptr, "hot", "order-k", {}, {});
  dispatcher_.RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 3);
  EXPECT_EQ(Text("SELECT job_kind || '|' || error_message FROM print_failures WHERE ref_id = 'order-k'"),
            "kitchen_void|No available kitchen printer.");
}

// Copies on the real transport: one TCP job per copy, clamped into 1..9.
TEST_F(PrintPoolTest, ReceiptCopiesAreClampedAndEachCopyIsOneJobOnTheTcpPrinter) {
  P::SetPrintStepForTests(nullptr);
  test::TTcpPrinterDouble tcp;
  const TPrinterProfile printer = TcpPrinter("p-tcp", tcp.Port());
  TAppEscPosBuilder b(42, "cp949");
  b.Initialize();
  b.WriteLine("영수증");
  b.FeedAndCut();
  const TPrintBytes receipt = b.GetBytes();
  struct TCase {
    int Copies;
    size_t Jobs;
  };
  size_t total = 0;
  for (const TCase c : {TCase{0, 1}, TCase{-3, 1}, TCase{3, 3}, TCase{15, 9}}) {
    P::EnqueueReceipt(printer, receipt, "order-" + std::to_string(c.Copies), c.Copies);
    ASSERT_TRUE(WaitIdle()) << c.Copies;
    total += c.Jobs;
    EXPECT_TRUE(WaitFor([&] { return tcp.JobCount() >= total; })) << c.Copies;
    EXPECT_EQ(tcp.JobCount(), total) << c.Copies;
  }
  std::vector<uint8_t> all = tcp.JobBytes();
  EXPECT_EQ(all.size() % receipt.size(), 0u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  EXPECT_NE(Log().find("[PrintPerf] pool.enqueue receipt order=order-15 copies=9 bytes="), std::string::npos);
  EXPECT_NE(Log().find("[PrintPerf] pool.receipt order=order-15 copies=9 ok=True"), std::string::npos);
}

// A refused printer fails its own jobs once each; the live printer's jobs,
// queued around them, all print in order.
TEST_F(PrintPoolTest, ADeadPrinterFailsItsOwnJobsOnceAndTheOthersStillPrint) {
  P::SetPrintStepForTests(nullptr);
  test::TTcpPrinterDouble live;
  const TPrinterProfile dead = TcpPrinter("p-dead", test::TTcpPrinterDouble::UnusedPort());
  const TPrinterProfile good = TcpPrinter("p-live", live.Port());
  P::EnqueueReceipt(dead, Bytes("dead-1"), "order-d1", 2);
  P::EnqueueReceipt(good, Bytes("live-1"), "order-l1", 1);
  ASSERT_TRUE(P::EnqueueDrawerPulse(dead, "drawer-d"));
  P::EnqueueReceipt(good, Bytes("live-2"), "order-l2", 1);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(WaitFor([&] { return live.JobCount() >= 2; }));
  EXPECT_EQ(live.JobCount(), 2u);
  // The double records a connection when it ends, so the order is the pool's business (tested above).
  std::vector<std::string> jobs;
  for (const auto& session : live.Sessions())
    if (session.IsJob()) jobs.emplace_back(session.Bytes.begin(), session.Bytes.end());
  std::sort(jobs.begin(), jobs.end());
  EXPECT_EQ(jobs, (std::vector<std::string>{"live-1", "live-2"}));

  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 2);
  const std::string receipt = Text(
      "SELECT ref_id || '|' || printer_id || '|' || printer_name || '|' || payload_b64 FROM print_failures WHERE "
      "job_kind = 'receipt'");
  EXPECT_EQ(receipt, "order-d1|p-dead|Printer p-dead|" + Base64Encode("dead-1"));
  EXPECT_EQ(Text("SELECT error_message FROM print_failures WHERE job_kind = 'receipt'")
                .rfind("Receipt copies: 2 requested, 0 sent; stopped at copy 1. Check the printed receipts before "
                       "reprinting only the copies needed.",
                       0),
            0u);
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  EXPECT_EQ(Text("SELECT payload_b64 FROM print_failures WHERE job_kind = 'drawer'"),
            Base64Encode(std::string(pulse.begin(), pulse.end())));
  EXPECT_NE(Text("SELECT error_message FROM print_failures WHERE job_kind = 'drawer'"), "");
  // Tried once, never again.
  const std::string log = Log();
  size_t tries = 0;
  for (size_t at = log.find("pool.receipt order=order-d1 "); at != std::string::npos;
       at = log.find("pool.receipt order=order-d1 ", at + 1))
    ++tries;
  EXPECT_EQ(tries, 1u);
  EXPECT_NE(log.find("pool.receipt order=order-d1 copies=2 ok=False"), std::string::npos);
  EXPECT_NE(log.find("pool.drawer ref=drawer-d ok=False"), std::string::npos);
}

// Each printer has its own queue: a kitchen printer that takes its tickets
// and does not confirm them holds only its own, while the receipt printer's
// jobs print, in the order they were queued; once it answers, its tickets
// print in their order too.
TEST_F(PrintPoolTest, APrinterThatDoesNotConfirmHoldsOnlyItsOwnJobs) {
  P::SetPrintStepForTests(nullptr);
  // Only the job's own connection: its confirmation is what the kitchen holds back.
  TAppPrinterManager::SetStatusCheckEnabled(false);
  TAppPrinterManager::SetConfirmDeadlineForTests(120000);
  test::TTcpPrinterDouble silent, receipts;
  silent.HoldAnswers();
  const TPrinterProfile kitchen = TcpPrinter("p-kitchen", silent.Port());
  const TPrinterProfile counter = TcpPrinter("p-receipt", receipts.Port());
  P::EnqueueKitchenTicket(kitchen, Bytes("k1"), false, nullptr, "hot", "order-k1", {}, {});
  ASSERT_TRUE(silent.WaitForHeldAnswers()) << "the kitchen waits for its first ticket's confirmation";
  P::EnqueueKitchenTicket(kitchen, Bytes("k2"), false, nullptr, "hot", "order-k2", {}, {});
  for (int i = 1; i <= 5; ++i) P::EnqueueReceipt(counter, Bytes("r" + std::to_string(i)), "order-r" + std::to_string(i), 1);
  ASSERT_TRUE(receipts.WaitForJobs(5, 30000)) << "the receipts print while the kitchen holds its tickets";
  std::vector<std::string> printed;
  for (const auto& session : receipts.Sessions())
    if (session.IsJob()) printed.emplace_back(session.Bytes.begin(), session.Bytes.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
  EXPECT_EQ(silent.JobCount(), 0u) << "the first ticket still waits for its confirmation";
  EXPECT_TRUE(P::HasPendingJob("order-k1"));
  EXPECT_TRUE(P::HasPendingJob("order-k2"));

  silent.ReleaseAnswers();
  ASSERT_TRUE(WaitIdle(30000));
  ASSERT_TRUE(silent.WaitForQuiet());
  std::vector<std::string> tickets;
  for (const auto& session : silent.Sessions())
    if (session.IsJob()) tickets.emplace_back(session.Bytes.begin(), session.Bytes.end());
  EXPECT_EQ(tickets, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  EXPECT_TRUE(Handled().empty());
}

// A table order's two kitchen tickets on the TCP printer double: a ticket the
// printer did not confirm (it reset mid-ticket, never read, read a byte a
// second or answered noise) is a failed print with its bytes, announced and
// tried once, so that nothing prints by itself once the printer behaves
// again; the staff reprint it from the list. A sound printer's tickets count
// as printed and leave nothing behind.
TEST_F(PrintPoolTest, AKitchenTicketThePrinterDidNotConfirmIsAFailedPrintWithItsBytes) {
  P::SetPrintStepForTests(nullptr);
  const std::string notice =
      "The printer did not confirm this print. It may have come out in part or not at all: check the printer, and "
      "print again only if it did not come out.\r\nFailed to print the kitchen ticket for Printer p-k.";
  const TPrintBytes hot = Bytes("hot ticket for table 3"), bar = Bytes("bar ticket for table 3");
  struct {
    const char* Name;
    test::TStatusScript Script;
    bool Printed;
    bool Whole;  // the printer took both tickets whole
  } cases[] = {
      {"a sound printer", test::TStatusScript::Online(), true, true},
      {"one that resets after 16 bytes", test::TStatusScript::ResetsAfter(16), false, false},
      {"one that never reads", test::TStatusScript::NeverReads(), false, false},
      {"one that reads a byte a second", test::TStatusScript::OneBytePer(1000), false, false},
      {"one that answers with 16 KB of noise", test::TStatusScript::Noise(16 * 1024), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearHandled();
    routes_.Rows.clear();
    TAppPrinterManager::ResetForTests();
    if (!c.Printed) TAppPrinterManager::SetConfirmDeadlineForTests(500);
    test::TTcpPrinterDouble kitchen(c.Script);
    const TPrinterProfile printer = TcpPrinter("p-k", kitchen.Port());
    const std::string order = std::string("order-") + std::to_string(&c - cases);
    const std::vector<std::string> hotKeys = {"m1#4500"}, barKeys = {"m2#3000"};
    P::EnqueueKitchenTicket(printer, hot, false, &hotKeys, "hot", order, {}, {});
    P::EnqueueKitchenTicket(printer, bar, false, &barKeys, "bar", order, {}, {});
    ASSERT_TRUE(WaitIdle(30000));
    const std::string log = Log();
    for (const char* route : {"hot", "bar"}) {
      const std::string line = "[PrintPerf] pool.kitchen order=" + order + " route=" + route + " ok=";
      EXPECT_NE(log.find(line + (c.Printed ? "True" : "False")), std::string::npos) << route;
      EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << route << " tried once";
    }
    const std::string rows = Column(
        "SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || route_code || '|' || payload_b64 || '|' || "
        "status FROM print_failures WHERE ref_id = :order ORDER BY rowid",
        {{"order", order}});
    if (c.Printed) {
      EXPECT_EQ(rows, "");
      EXPECT_TRUE(Handled().empty());
      EXPECT_EQ(routes_.Rows, (std::vector<std::string>{order + "|m1#4500|hot", order + "|m2#3000|bar"}));
    } else {
      EXPECT_EQ(rows, "kitchen|" + order + "|p-k|hot|" + Base64Encode("hot ticket for table 3") + "|failed;kitchen|" +
                          order + "|p-k|bar|" + Base64Encode("bar ticket for table 3") + "|failed");
      EXPECT_EQ(Text("SELECT error_message FROM print_failures WHERE ref_id = :order AND route_code = 'hot'",
                     {{"order", order}}),
                notice);
      const std::string handled = "kitchen|" + order + "|" + notice;
      EXPECT_EQ(Handled(), (std::vector<std::string>{handled, handled}));
      EXPECT_TRUE(routes_.Rows.empty()) << "no line counts as sent to the kitchen";
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);

    // The printer behaves again: nothing is sent to it by itself.
    kitchen.SetScript(test::TStatusScript::Online());
    ASSERT_TRUE(kitchen.WaitForQuiet(20000));
    const auto sessions = kitchen.Sessions();
    std::vector<std::string> tickets;
    for (const auto& session : sessions)
      if (session.IsJob()) tickets.emplace_back(session.Bytes.begin(), session.Bytes.end());
    if (c.Whole) {
      EXPECT_EQ(tickets, (std::vector<std::string>{"hot ticket for table 3", "bar ticket for table 3"}));
    } else {
      for (const std::string& t : tickets) EXPECT_LT(t.size(), hot.size()) << "only a part came out";
    }
    EXPECT_EQ(P::PendingCount(), 0);
    EXPECT_EQ(kitchen.Sessions().size(), sessions.size()) << "nothing tried again";
  }
}

// A printer that reports its status the moment it takes a connection, on
// each connection (the status check's and the job's): that says nothing of
// the job. One that then never answers leaves every receipt and ticket
// unconfirmed, each a failed print with its bytes; one that answers every
// request prints them all.
TEST_F(PrintPoolTest, StatusBytesAPrinterSendsAsItTakesTheConnectionConfirmNoJob) {
  P::SetPrintStepForTests(nullptr);
  const std::vector<uint8_t> online = {0x12, 0x12, 0x12};
  const std::string unconfirmed =
      "The printer did not confirm this print. It may have come out in part or not at all: check the printer, and "
      "print again only if it did not come out.";
  struct {
    const char* Name;
    test::TStatusScript Script;
    bool Printed;
  } cases[] = {
      {"then never answers", test::TStatusScript::Quiet().SayingOnAccept(online), false},
      {"then answers every request", test::TStatusScript::Online().SayingOnAccept(online), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearHandled();
    TAppPrinterManager::ResetForTests();
    if (!c.Printed) TAppPrinterManager::SetConfirmDeadlineForTests(500);
    test::TTcpPrinterDouble tcp(c.Script);
    const TPrinterProfile counter = TcpPrinter("p-counter", tcp.Port());
    const std::string tag = c.Printed ? "answered-" : "silent-";
    for (int i = 1; i <= 3; ++i) {
      P::EnqueueReceipt(counter, Bytes("receipt " + std::to_string(i)), tag + "r" + std::to_string(i), 1);
      P::EnqueueKitchenTicket(counter, Bytes("ticket " + std::to_string(i)), false, nullptr, "hot",
                              tag + "k" + std::to_string(i), {}, {});
    }
    ASSERT_TRUE(WaitIdle(60000));
    ASSERT_TRUE(tcp.WaitForQuiet(20000));
    EXPECT_EQ(tcp.JobCount(), 6u) << "every job went out";
    const std::string listed = Column(
        "SELECT job_kind || '|' || ref_id || '|' || status FROM print_failures WHERE ref_id LIKE :tag ORDER BY rowid",
        {{"tag", tag + "%"}});
    if (c.Printed) {
      EXPECT_EQ(listed, "");
      EXPECT_TRUE(Handled().empty());
    } else {
      EXPECT_EQ(listed, "receipt|silent-r1|failed;kitchen|silent-k1|failed;receipt|silent-r2|failed;kitchen|silent-k2|"
                        "failed;receipt|silent-r3|failed;kitchen|silent-k3|failed");
      EXPECT_EQ(Text("SELECT error_message FROM print_failures WHERE ref_id = 'silent-k2'"),
                unconfirmed + "\r\nFailed to print the kitchen ticket for Printer p-counter.");
      EXPECT_EQ(Text("SELECT payload_b64 FROM print_failures WHERE ref_id = 'silent-r3'"), Base64Encode("receipt 3"));
      EXPECT_EQ(Handled().size(), 6u);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  }
}

TEST_F(PrintPoolTest, KitchenTicketsFallBackAndRecordWhereTheirLinesWent) {
  const TPrinterProfile hot = Printer("p-hot", "Hot kitchen");
  const TPrinterProfile bar = Printer("p-bar", "Bar");
  const std::vector<std::string> keys = {"m1#4500", "m2#3000|o1:1"};
  printer_.Fail("p-hot");

  // The primary fails, the fallback prints: printed, and the lines are recorded.
  P::EnqueueKitchenTicket(hot, Bytes("hot-1"), false, &keys, "hot", "order-1", Bytes("bar-1"), bar);
  // Both fail: one failure naming the primary with its own bytes.
  P::EnqueueKitchenTicket(hot, Bytes("hot-2"), false, &keys, "hot", "order-2", Bytes("hot-2-on-bar"), hot);
  // No usable fallback: no second try.
  P::EnqueueKitchenTicket(hot, Bytes("hot-3"), false, &keys, "hot", "order-3", Bytes("bar-3"),
                          Printer("p-bar", "Bar", false));
  // A VOID keeps no line keys.
  P::EnqueueKitchenTicket(bar, Bytes("void-4"), true, &keys, "bar", "order-4", {}, {});
  // A ticket with nothing to record.
  P::EnqueueKitchenTicket(bar, Bytes("bar-5"), false, nullptr, "bar", "order-5", {}, {});
  ASSERT_TRUE(WaitIdle());

  std::vector<std::string> tried;
  for (const auto& call : printer_.Calls()) {
    tried.push_back(call.PrinterId + ":" + call.Data);
    EXPECT_TRUE(call.CheckStatus) << call.Data;
  }
  EXPECT_EQ(tried, (std::vector<std::string>{"p-hot:hot-1", "p-bar:bar-1", "p-hot:hot-2", "p-hot:hot-2-on-bar",
                                             "p-hot:hot-3", "p-bar:void-4", "p-bar:bar-5"}));
  EXPECT_EQ(routes_.Rows, (std::vector<std::string>{"order-1|m1#4500|hot", "order-1|m2#3000|o1:1|hot"}));
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || route_code || '|' || payload_b64 "
                   "FROM print_failures ORDER BY rowid"),
            "kitchen|order-2|p-hot|hot|" + Base64Encode("hot-2") + ";kitchen|order-3|p-hot|hot|" +
                Base64Encode("hot-3"));
  EXPECT_EQ(Text("SELECT error_message FROM print_failures WHERE ref_id = 'order-2'")
                .rfind("Failed to print the kitchen ticket for Hot kitchen.", 0),
            0u);
  EXPECT_NE(Log().find("[PrintPerf] pool.kitchen.fallback order=order-1 route=hot fallback=Bar ok=True"),
            std::string::npos);
}

TEST_F(PrintPoolTest, RouteSnapshotsWithoutAWriterAreLoggedAndDropped) {
  P::SetRouteSnapshotWriter(nullptr);
  const std::vector<std::string> keys = {"m1#4500"};
  P::EnqueueKitchenTicket(Printer("p-k", "Kitchen"), Bytes("k"), false, &keys, "hot", "order-1", {}, {});
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(Log().find("[PrintPerf] pool.routePersist failed: no route snapshot writer is installed order=order-1"),
            std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
}

TEST_F(PrintPoolTest, PendingKitchenTicketsOfAnOrderAreSeenWhileQueuedOrPrinting) {
  const TPrinterProfile printer = Printer("p-k", "Kitchen");
  printer_.Shut();
  EXPECT_FALSE(P::HasPendingJob("order-1")) << "before the pool exists";
  P::EnqueueReceipt(printer, Bytes("receipt"), "order-1", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  EXPECT_FALSE(P::HasPendingJob("order-1")) << "a receipt is no kitchen ticket";
  P::EnqueueKitchenTicket(printer, Bytes("k"), false, nullptr, "hot", "order-1", {}, {});
  P::EnqueueKitchenTicket(printer, Bytes("v"), true, nullptr, "hot", "order-2", {}, {});
  EXPECT_TRUE(P::HasPendingJob(" order-1 "));
  EXPECT_TRUE(P::HasPendingJob("order-2"));
  EXPECT_FALSE(P::HasPendingJob("ORDER-1")) << "references are compared exactly";
  EXPECT_FALSE(P::HasPendingJob("  "));
  printer_.Open();
  ASSERT_TRUE(printer_.WaitEntered(2));
  // The kitchen ticket is now the one printing, or done.
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(P::HasPendingJob("order-1"));
  EXPECT_FALSE(P::HasPendingJob("order-2"));
}

TEST_F(PrintPoolTest, WaitingWithNoTimeOutDrainsAndReturnsWhatIsPending) {
  const TPrinterProfile printer = Printer("p", "Counter");
  EXPECT_EQ(P::WaitForPendingJobs(0), 0);
  printer_.Shut();
  P::EnqueueReceipt(printer, Bytes("a"), "order-a", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  P::EnqueueReceipt(printer, Bytes("b"), "order-b", 1);
  P::EnqueueReceipt(Printer("p-off", "Off", false), Bytes("c"), "order-c", 1);
  EXPECT_EQ(P::WaitForPendingJobs(0), 2);
  // The failure handed over meanwhile is stored by the wait's drain.
  EXPECT_EQ(Failures(), "receipt|order-c|Configure the receipt printer.");
  // The wait runs on the program clock and serves the UI queue meanwhile.
  const uint64_t before = clock_.TickMs();
  EXPECT_EQ(P::WaitForPendingJobs(-5), 2);
  EXPECT_EQ(P::WaitForPendingJobs(3000), 2);
  EXPECT_GE(clock_.TickMs() - before, 3000u);
  EXPECT_NE(Log().find("[PrintPerf] pool.wait begin pending=2 timeoutMs=3000"), std::string::npos);
  EXPECT_NE(Log().find("[PrintPerf] pool.wait pending=2 elapsedMs="), std::string::npos);
  EXPECT_NE(Log().find("[PrintPerf] pool.wait done remaining=2 elapsedMs="), std::string::npos);
  printer_.Open();
  ASSERT_TRUE(WaitIdle());
}

// Four threads enqueue while the worker prints; the queue overflows and is
// discarded at the end. Every job ends exactly once: printed, or as one
// failure record (failed, dropped or discarded).
TEST_F(PrintPoolTest, EveryJobIsPrintedAtMostOnceAndEveryLostJobReportedOnce) {
  const TPrinterProfile printer = Printer("p", "Counter");
  printer_.SetDelayMs(1);
  std::set<std::string> all;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 150; ++i) {
      const std::string ref = "t" + std::to_string(t) + "-" + std::to_string(i);
      all.insert(ref);
      if (i % 3 == 0) printer_.FailData(ref);
    }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &printer] {
      for (int i = 0; i < 150; ++i) {
        const std::string ref = "t" + std::to_string(t) + "-" + std::to_string(i);
        P::EnqueueReceipt(printer, Bytes(ref), ref, 1);
      }
    });
  for (auto& th : threads) th.join();
  P::DiscardPending();
  ASSERT_TRUE(WaitIdle(30000));
  P::DrainNow();

  std::map<std::string, int> ended;
  for (const auto& [data, times] : printer_.Printed()) {
    EXPECT_EQ(times, 1) << data;
    ended[data] += times;
  }
  auto q = dmDatabase->NewQuery("SELECT ref_id FROM print_failures");
  for (q->Open(); !q->Eof(); q->Next()) ended[q->Field(0).AsString()] += 1;
  q->Close();
  EXPECT_EQ(ended.size(), all.size());
  for (const std::string& ref : all) EXPECT_EQ(ended[ref], 1) << ref;
  EXPECT_EQ(static_cast<int64_t>(Handled().size()), Count("SELECT COUNT(*) FROM print_failures"));
}

// The program's teardown while the database is open: the job printing when
// the program closes fails during the worker's stop and still gets its row.
TEST_F(PrintPoolTest, AJobThatFailsWhileTheProgramClosesStillGetsItsRecord) {
  const TPrinterProfile printer = Printer("p", "Counter");
  printer_.Fail("p");
  printer_.Shut();
  P::EnqueueReceipt(printer, Bytes("last"), "order-last", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  P::EnqueueKitchenTicket(printer, Bytes("k"), false, nullptr, "hot", "order-k", {}, {});
  // The printing job fails once the close has begun: when the discarded
  // ticket is announced.
  P::SetFailureHandler([this](const std::string& kind, const std::string& ref, const std::string& message) {
    RecordHandled(kind, ref, message);
    printer_.Open();
  });
  P::ShutdownAtExit(2000);
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id FROM print_failures ORDER BY job_kind"),
            "kitchen|order-k;receipt|order-last");
  EXPECT_EQ(Text("SELECT error_message FROM print_failures WHERE job_kind = 'kitchen'"), kDiscarded);
  EXPECT_EQ(Handled().front(), std::string("kitchen|order-k|") + kDiscarded);
  // Torn down for good.
  EXPECT_EQ(P::PendingCount(), 0);
  P::EnqueueReceipt(printer, Bytes("late"), "order-late", 1);
  EXPECT_FALSE(P::EnqueueDrawerPulse(printer, "drawer-late"));
  EXPECT_EQ(P::PendingCount(), 0);
  EXPECT_EQ(P::DiscardPending(), 0);
  P::Shutdown();
  EXPECT_EQ(printer_.Calls().size(), 1u);
}

// A worker stuck in a print for longer than the 5000 ms stop wait is left
// behind; what it reports afterwards is logged with its kind and reference
// and never reaches the handler of a window that is gone.
TEST_F(PrintPoolTest, AWorkerStuckAtShutdownIsAbandonedWithTheHandlerCleared) {
  const TPrinterProfile printer = Printer("p", "Counter");
  printer_.Fail("p");
  printer_.Shut();
  P::EnqueueReceipt(printer, Bytes("stuck"), "order-stuck", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  // A failure handed over just before the close still gets its row.
  P::EnqueueReceipt(Printer("p-off", "Off", false), Bytes("x"), "order-off", 1);
  P::Shutdown();
  EXPECT_NE(Log().find("[PrintPerf] pool.shutdown worker still busy after 5000 ms; abandoning it"),
            std::string::npos);
  EXPECT_EQ(Failures(), "receipt|order-off|Configure the receipt printer.");
  EXPECT_TRUE(Handled().empty()) << "the handler was cleared before the drain";
  EXPECT_EQ(P::PendingCount(), 0);

  printer_.Open();
  const std::string line = "[PrintPerf] pool.fail dropped (tornDown) kind=receipt ref=order-stuck";
  bool logged = false;
  for (int i = 0; i < 200 && !logged; ++i) {
    logged = Log().find(line) != std::string::npos;
    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(logged);
  dispatcher_.RunPending();
  EXPECT_TRUE(Handled().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 1);
}

TEST_F(PrintPoolTest, ADrainPostedBeforeDrainNowIsCancelledAndNothingIsStoredTwice) {
  P::EnqueueReceipt(Printer("p-off", "Off", false), Bytes("x"), "order-off", 1);
  EXPECT_EQ(dispatcher_.PendingCount(), 1u);
  P::DrainNow();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 1);
  dispatcher_.RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 1);
  EXPECT_EQ(Handled().size(), 1u);
}

// Without a dispatcher the hand-over would run on the worker; it waits for
// the UI thread instead of touching the database there.
TEST_F(PrintPoolTest, FailuresReachTheDatabaseOnlyOnTheUiThread) {
  SetUiDispatcher(nullptr);
  printer_.Fail("p");
  P::EnqueueReceipt(Printer("p", "Counter"), Bytes("x"), "order-1", 1);
  ASSERT_TRUE(printer_.WaitEntered(1));
  for (int i = 0; i < 200 && P::PendingCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  P::DrainNow();
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id FROM print_failures"), "receipt|order-1");
  SetUiDispatcher(&dispatcher_);
}

}  // namespace
}  // namespace varnel
