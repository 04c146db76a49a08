// The deferred kitchen delta after hub writes and the tables-changed notice:
// jobs wait for the UI thread, one per table, at most 50 (a full queue runs
// its oldest at once), and a failed print is reported without stopping the
// others.
#include "hub/server/HubServerTestSupport.h"

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "core/AppCrypto.h"
#include "hub/LocalHubApiClient.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintFailureRepository.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class HubKitchenQueueTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TLocalHubTableOrderService::SetOnKitchenPrintFailed([this](const std::string& table, const std::string& error) {
      failures_.push_back(table + ": " + error);
    });
  }
  static TActiveTableOrderSnapshot Snapshot(const std::string& tableId) {
    TActiveTableOrderSnapshot s;
    TTableOrderRepository().LoadActiveTableOrder(tableId, s);
    return s;
  }
  // What a hub write does after answering.
  static void Queue(const TLocalHubWriteResult& r, const std::string& tableId) {
    ASSERT_TRUE(r.KitchenPrintWanted) << r.Err;
    TLocalHubTableOrderService::EnqueueKitchenPrint(r.Previous, tableId);
  }
  static TLocalHubWriteResult Patch(const std::string& tableId, const json& order, json items) {
    json body{{"terminalId", kSub1}, {"tableId", tableId}, {"expectedRevision", order["revision"]}, {"items", items}};
    return TLocalHubTableOrderService::WriteTableOrder(&body, false, false);
  }
  std::vector<std::string> failures_;
};

TEST_F(HubKitchenQueueTest, TwoWritesToOneTableBeforeADrainPrintEachLineOnce) {
  json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
  const auto created = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
  Queue(created, kTable1);
  const json order = json::parse(created.Answer.dump());
  json items = ItemsOf(order);
  items.push_back(Line("m-cake", "Cake", 5000, 1));
  const auto second = Patch(kTable1, order, items);
  Queue(second, kTable1);
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 1u) << "one job per table, against the older state";
  EXPECT_EQ(Column("SELECT table_id || '|' || json_extract(previous_json, '$.found') FROM hub_kitchen_deferred"),
            std::string(kTable1) + "|0")
      << "one record per table, with the older state";
  EXPECT_TRUE(Tickets().empty()) << "nothing prints inside the request";
  dispatcher_->RunPending();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0) << "the drain clears the record";
  // Through the pool: the route snapshots wait for the pool's hand-over.
  EXPECT_EQ(SnapshotCount(), 0);
  EXPECT_EQ(TicketText(), "ADD Coffee x2, Cake x1");
  ASSERT_EQ(Tickets().size(), 1u);
  EXPECT_EQ(SnapshotCount(), 2);
  EXPECT_EQ(Tickets()[0].Table, "Table 1");
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u);

  // The next write after the drain is a delta of its own.
  const json now = json::parse(second.Answer.dump());
  items = ItemsOf(now);
  items[0]["quantity"] = 3;
  Queue(Patch(kTable1, now, items), kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2, Cake x1; ADD Coffee x1");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0) << "printed tickets leave no journal row";
}

TEST_F(HubKitchenQueueTest, AtTheNextStartOnlyAnEarlierRunsReadableRecordsBecomeFailedPrints) {
  std::vector<std::string> notices;
  TPrintPoolService::SetFailureHandler(
      [&](const std::string& kind, const std::string&, const std::string&) { notices.push_back(kind); });
  const json two = CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1)});
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable2);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Cake x1");
  ForgetTickets();
  // An earlier run saved this and died before its drain: a record and no job.
  json items = ItemsOf(two);
  items[0]["quantity"] = 2;
  items.push_back(Line("m-coffee", "Coffee", 4000, 1));
  ASSERT_EQ(Patch(kTable2, two, items).Status, 200);
  Exec("INSERT INTO hub_kitchen_deferred (table_id, previous_json, created_at) VALUES ('local-hall-table-3', "
       "'{\"found\": tru', 'x')");
  // This run's own job, not drained yet.
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);

  EXPECT_EQ(TLocalHubTableOrderService::RecoverDeferredKitchenJobs(), 2);
  EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 1);
  TPrintPoolService::DrainNow();
  EXPECT_EQ(notices, std::vector<std::string>{"kitchen"});
  EXPECT_TRUE(Tickets().empty()) << "nothing is printed by itself";
  std::string bytes;
  ASSERT_TRUE(Base64Decode(Text("SELECT payload_b64 FROM print_failures WHERE status = 'failed'"), bytes));
  const std::string ticket = PrintedText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_NE(ticket.find("Table 2"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find("1 X Cake"), std::string::npos) << "against the recorded state: " << ticket;
  EXPECT_NE(ticket.find("1 X Coffee"), std::string::npos) << ticket;
  EXPECT_NE(ReadLog().find("unreadable deferred kitchen record, table=local-hall-table-3"), std::string::npos);
  EXPECT_EQ(Column("SELECT table_id FROM hub_kitchen_deferred"), kTable1) << "this run's job keeps its record";

  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_TRUE(failures_.empty());
}

// A sub terminal's order answered 201 while the main terminal stops: its
// printing stopped before the order came, or while the order was in its
// write. Nothing prints in that run; the order's kitchen ticket is kept with
// its bytes and the next start lists it as a failed print, announced once.
TEST_F(HubKitchenQueueTest, AnOrderAnsweredWhileTheMainStopsIsAFailedPrintAtTheNextStart) {
  struct {
    const char* Name;
    bool DuringWrite;
    const char* Table;
  } cases[] = {{"printing stopped before the order came", false, kTable1},
               {"printing stopped while the order was in its write", true, kTable2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPrintPoolService::ResetForTests();
    TLocalHubTableOrderService::ResetForTests();
    StartHub();
    std::atomic<bool> inWrite{false}, goOn{false};
    if (c.DuringWrite) {
      TLocalHubTableOrderService::SetStoreHookForTests([&] {
        inWrite = true;
        while (!goOn) std::this_thread::yield();
      });
    } else {
      TPrintPoolService::ShutdownAtExit();
    }
    const json body{{"terminalId", kSub1}, {"tableId", c.Table}, {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
    std::string error, answer;
    int status = 0;
    auto save = std::async(std::launch::async, [&] {
      return TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
    });
    if (c.DuringWrite) {
      ASSERT_TRUE(dispatcher_->ServeUntil([&] { return inWrite.load(); }));
      // The program's stop, on the UI thread, while the order is being written.
      TPrintPoolService::ShutdownAtExit();
      goOn = true;
    }
    ASSERT_TRUE(dispatcher_->ServeUntil(
        [&] { return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120000));
    TLocalHubTableOrderService::SetStoreHookForTests(nullptr);
    ASSERT_TRUE(save.get()) << error;
    ASSERT_EQ(status, 201) << answer;
    const std::string orderId = json::parse(answer).at("orderId").get<std::string>();
    // What the stop still serves, then the hub goes.
    dispatcher_->RunPending();
    TLocalHubHttpServer::Stop();
    EXPECT_EQ(StoredLines(c.Table), "Coffee:2");
    EXPECT_EQ(kitchen_.JobCount(), 0u) << "nothing prints once printing stopped";

    // The next start over the same data.
    TPrintPoolService::ResetForTests();
    TLocalHubTableOrderService::ResetForTests();
    std::vector<std::string> notices;
    TPrintPoolService::SetFailureHandler([&](const std::string& kind, const std::string& ref, const std::string& m) {
      notices.push_back(kind + "|" + ref + "|" + m);
    });
    TLocalHubTableOrderService::RecoverDeferredKitchenJobs();
    TPrintPoolService::RecoverUnprintedJobs();
    TPrintPoolService::DrainNow();
    EXPECT_EQ(notices, std::vector<std::string>{"kitchen|" + orderId +
                                                "|This kitchen ticket had not printed when the program closed. Check "
                                                "with the kitchen, then reprint it if needed."});
    EXPECT_EQ(Column("SELECT job_kind || '|' || printer_id || '|' || status FROM print_failures WHERE ref_id = :o",
                     {{"o", orderId}}),
              "kitchen|p-kitchen|failed");
    std::string bytes;
    ASSERT_TRUE(Base64Decode(Text("SELECT payload_b64 FROM print_failures WHERE ref_id = :o", {{"o", orderId}}), bytes));
    const std::string ticket = PrintedText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_NE(ticket.find("2 X Coffee"), std::string::npos) << ticket;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
    EXPECT_EQ(TPrintPoolService::PendingCount(), 0) << "nothing is printed by itself";
    EXPECT_EQ(kitchen_.JobCount(), 0u);
    TPrintPoolService::SetFailureHandler(nullptr);
  }
}

// Kitchen tickets of sub terminals' orders, saved through the hub, to a
// kitchen printer that reports its status the moment it takes a connection:
// that is no answer to a ticket. One that then never answers prints none of
// the three orders' tickets for sure, and each is a failed print with its
// bytes; one that answers every request prints all three.
TEST_F(HubKitchenQueueTest, StatusBytesTheKitchenPrinterSendsAsItTakesTheConnectionConfirmNoTicket) {
  const std::vector<uint8_t> online = {0x12, 0x12, 0x12};
  const char* tables[] = {kTable1, kTable2, "local-hall-table-3"};
  StartHub();
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "then answers every request" : "then never answers");
    TAppPrinterManager::ResetForTests();
    if (!answers) TAppPrinterManager::SetConfirmDeadlineForTests(500);
    kitchen_.SetScript((answers ? TStatusScript::Online() : TStatusScript::Quiet()).SayingOnAccept(online));
    ForgetTickets();
    std::vector<std::string> orders;
    for (const char* table : tables) {
      const json body{{"terminalId", kSub1}, {"tableId", table}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
      std::string error, answer;
      int status = 0;
      ASSERT_TRUE(OnWorker([&] {
        return TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
      })) << error;
      ASSERT_EQ(status, 201) << answer;
      orders.push_back(json::parse(answer).at("orderId").get<std::string>());
    }
    ASSERT_TRUE(dispatcher_->ServeUntil(
        [] { return TLocalHubTableOrderService::KitchenQueueCount() == 0 && TPrintPoolService::PendingCount() == 0; },
        60000));
    const std::vector<TTicket> sent = Tickets();
    EXPECT_EQ(sent.size(), 3u) << "every ticket went to the printer";
    std::string listed;
    for (const std::string& order : orders)
      listed += Text("SELECT job_kind || '|' || status FROM print_failures WHERE ref_id = :o", {{"o", order}}) + ";";
    if (answers) {
      EXPECT_EQ(listed, "<none>;<none>;<none>;");
      EXPECT_EQ(Count("SELECT COUNT(*) FROM kitchen_route_snapshots WHERE order_id IN (:a, :b, :c)",
                      {{"a", orders[0]}, {"b", orders[1]}, {"c", orders[2]}}),
                3)
          << "each line counts as sent to the kitchen";
    } else {
      EXPECT_EQ(listed, "kitchen|failed;kitchen|failed;kitchen|failed;");
      std::string bytes;
      ASSERT_TRUE(Base64Decode(Text("SELECT payload_b64 FROM print_failures WHERE ref_id = :o", {{"o", orders[1]}}),
                               bytes));
      const std::string ticket = PrintedText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      EXPECT_NE(ticket.find("Table 2"), std::string::npos) << ticket;
      EXPECT_NE(ticket.find("1 X Coffee"), std::string::npos) << ticket;
      EXPECT_EQ(Count("SELECT COUNT(*) FROM kitchen_route_snapshots"), 0) << "no line counts as sent to the kitchen";
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
    // The next round's orders are new ones.
    for (const char* table : tables) DbWrite([&] { TTableOrderRepository().CloseActiveTableOrder(table, ""); });
  }
}

// Another connection holds the file (a backup, a support tool) when the
// drain builds a sub's tickets: their write, which reads the order first, is
// refused at once ("database is locked"), and the other connection lets the
// file go right after. The job keeps its record and tries again: its ticket
// prints. Should the program stop before that, the next start lists the
// ticket as a failed print with its bytes, which the badge counts.
TEST_F(HubKitchenQueueTest, AJobWhoseWriteTheDatabaseRefusedKeepsItsRecordUntilItsTicketPrintsOrIsListed) {
  const char* refused = "LocalHubTableOrderService: deferred kitchen enqueue exception: database is locked";
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "the program stops before the next try" : "the program runs on");
    const std::string table = restart ? kTable2 : kTable1;
    ForgetTickets();
    json body{{"terminalId", kSub1}, {"tableId", table}, {"items", {Line("m-coffee", "Coffee", 4000, 2)}}};
    const auto saved = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
    ASSERT_EQ(saved.Status, 201) << saved.Err;
    Queue(saved, table);
    const std::string orderId = json::parse(saved.Answer.dump()).at("orderId").get<std::string>();
    const size_t refusalsBefore = CountOf(ReadLog(), refused);
    TOtherWriter other(DbPath());
    ASSERT_EQ(other.Problem(), "");
    // The other connection lets go once the job's write was refused.
    std::thread letGo([&] {
      WaitUntil([&] { return CountOf(ReadLog(), refused) != refusalsBefore; });
      other.Release();
    });
    dispatcher_->RunPending();
    letGo.join();
    EXPECT_GT(CountOf(ReadLog(), refused), refusalsBefore) << "the write was refused";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred WHERE table_id = :t", {{"t", table}}), 1)
        << "the job keeps its record";
    if (!restart) {
      ASSERT_TRUE(dispatcher_->ServeUntil(
          [] { return Count("SELECT COUNT(*) FROM hub_kitchen_deferred") == 0 && TPrintPoolService::PendingCount() == 0; },
          20000));
      EXPECT_EQ(TicketText(), "ADD Coffee x2");
      EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
      EXPECT_TRUE(failures_.empty()) << "nothing failed to tell";
    } else {
      // The next start over the same data.
      TPrintPoolService::ResetForTests();
      TLocalHubTableOrderService::ResetForTests();
      dispatcher_->RunPending();
      EXPECT_EQ(TLocalHubTableOrderService::RecoverDeferredKitchenJobs(), 1);
      EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 1);
      TPrintPoolService::DrainNow();
      EXPECT_EQ(Column("SELECT job_kind || '|' || status FROM print_failures WHERE ref_id = :o", {{"o", orderId}}),
                "kitchen|failed");
      std::string bytes;
      ASSERT_TRUE(
          Base64Decode(Text("SELECT payload_b64 FROM print_failures WHERE ref_id = :o", {{"o", orderId}}), bytes));
      const std::string ticket = PrintedText(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      EXPECT_NE(ticket.find("Table 2"), std::string::npos) << ticket;
      EXPECT_NE(ticket.find("2 X Coffee"), std::string::npos) << ticket;
      EXPECT_EQ(TPrintFailureRepository::CountFailed(), 1) << "the failed-print badge counts it";
      EXPECT_TRUE(Tickets().empty()) << "nothing is printed by itself";
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  }
}

// Sub terminals save through the hub while another connection writes the
// file every 0.2 s and holds it 0.1 s each time: some of the drain's writes
// are refused, and still every coffee stored goes to the kitchen once, none
// lost and none listed. (A save the hub refuses is answered so and stores
// nothing; the UI thread's read ends between saves, as its turns end it.)
TEST_F(HubKitchenQueueTest, SavesWhileAnotherConnectionWritesTheFileEveryFifthOfASecondPrintEveryTicket) {
  StartHub();
  const char* tables[] = {kTable1, kTable2, "local-hall-table-3", "local-hall-table-4"};
  std::map<std::string, std::string> orders;
  int answered = 0;
  {
    TPeriodicWriter other(DbPath(), 200, 100);
    for (int attempt = 0; attempt < 96 && answered < 24; ++attempt) {
      const char* table = tables[attempt % 4];
      const json body{{"terminalId", kSub1}, {"tableId", table}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
      std::string error, answer;
      int status = 0;
      if (!dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
      const bool sent = OnWorker([&] {
        return orders.count(table) ? TLocalHubApiClient::AppendTableOrder(BaseUrl(), kToken1, orders[table],
                                                                           body.dump(), error, status, answer)
                                   : TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error,
                                                                           status, answer);
      });
      if (!sent || (status != 200 && status != 201)) continue;
      ++answered;
      if (!orders.count(table)) orders[table] = json::parse(answer).at("tableOrderId").get<std::string>();
    }
    ASSERT_TRUE(dispatcher_->ServeUntil(
        [] { return TLocalHubTableOrderService::KitchenQueueCount() == 0 && TPrintPoolService::PendingCount() == 0; },
        60000));
  }
  ASSERT_TRUE(dispatcher_->ServeUntil(
      [] {
        return Count("SELECT COUNT(*) FROM hub_kitchen_deferred") == 0 &&
               Count("SELECT COUNT(*) FROM print_pool_journal") == 0 && TPrintPoolService::PendingCount() == 0;
      },
      60000));
  int printed = 0;
  for (const TTicket& t : Tickets())
    for (const std::string& line : t.Lines) printed += std::stoi(line.substr(line.rfind('x') + 1));
  const int64_t stored = Count(
      "SELECT COALESCE(SUM(i.quantity), 0) FROM table_order_items i JOIN table_orders o ON o.table_order_id = "
      "i.table_order_id WHERE o.status = 'active'");
  EXPECT_GT(answered, 0);
  EXPECT_GE(stored, answered) << "every save answered is stored";
  EXPECT_EQ(printed, stored) << "every coffee stored went to the kitchen once";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
  EXPECT_TRUE(failures_.empty());
  RecordProperty("RefusedDrainWrites", static_cast<int>(CountOf(ReadLog(), "the database refused its write")));
}

// A save stored while an earlier job of its table waits (for its turn, or
// for its next try after a refused write) is covered by that job, which
// reads the table as it is then: the save's own job, queued after that job
// ran, prints nothing again.
TEST_F(HubKitchenQueueTest, ASaveAnEarlierJobOfItsTableCoveredIsNotPrintedAgain) {
  json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  const auto first = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
  Queue(first, kTable1);
  const json order = json::parse(first.Answer.dump());
  json items = ItemsOf(order);
  items[0]["quantity"] = 2;
  const auto second = Patch(kTable1, order, items);
  ASSERT_EQ(second.Status, 200) << second.Err;
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2") << "the first job reads the table as the second save left it";
  // The second save's job comes only now.
  Queue(second, kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2") << "nothing printed twice";
  // A later save is a delta of its own again.
  const json now = json::parse(second.Answer.dump());
  items = ItemsOf(now);
  items[0]["quantity"] = 3;
  Queue(Patch(kTable1, now, items), kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x2; ADD Coffee x1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
}

// Two saves of one table whose jobs reach the queue in the other order (the
// saves' threads wake together from a shared commit): the later save's job
// runs first, from the table's record, the state before the earlier save,
// so the earlier save's lines reach the kitchen too, and once.
TEST_F(HubKitchenQueueTest, SavesOfOneTableWhoseJobsComeInTheOtherOrderPrintEveryLineOnce) {
  json body{{"terminalId", kSub1}, {"tableId", kTable1}, {"items", {Line("m-coffee", "Coffee", 4000, 1)}}};
  const auto first = TLocalHubTableOrderService::WriteTableOrder(&body, true, false);
  const json order = json::parse(first.Answer.dump());
  json items = ItemsOf(order);
  items.push_back(Line("m-cake", "Cake", 5000, 1));
  const auto second = Patch(kTable1, order, items);
  ASSERT_EQ(second.Status, 200) << second.Err;
  Queue(second, kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1, Cake x1") << "the first save's coffee went missing";
  Queue(first, kTable1);
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1, Cake x1") << "nothing printed twice";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM hub_kitchen_deferred"), 0);
  EXPECT_TRUE(failures_.empty());
}

// The oldest job of a full queue belongs to a stored order: it is run at
// once, never dropped, and the queue stays at 50.
TEST_F(HubKitchenQueueTest, JobsForFiftyOneTablesKeepFiftyAndRunTheOldestAtOnce) {
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1)});
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  for (int i = 2; i <= 50; ++i)
    TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, "no-such-table-" + std::to_string(i));
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 50u);
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable2);
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 50u);
  // Read off the printer alone: serving the UI queue would run the drain.
  ASSERT_TRUE(kitchen_.WaitForJobs(1));
  const std::string first = PrintedText(kitchen_.JobBytes());
  EXPECT_NE(first.find("1 X Coffee"), std::string::npos) << "the first table's job ran before the drain: " << first;
  EXPECT_EQ(first.find("Cake"), std::string::npos) << first;
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, "  ");
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 50u) << "a blank table queues nothing";
  const std::string log = ReadLog();
  size_t hits = 0;
  for (size_t at = 0; (at = log.find("kitchen print queue full (50), running the oldest now", at)) != std::string::npos;
       ++at)
    ++hits;
  EXPECT_EQ(hits, 1u);
  // The pool hands the printed ticket's route snapshots over once it is done with it.
  for (int i = 0; i < 10000 && TPrintPoolService::PendingCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(dispatcher_->PendingCount(), 2u) << "one posted drain serves the whole queue, beside that hand-over";
  dispatcher_->RunPending();
  EXPECT_EQ(TicketText(), "ADD Coffee x1; ADD Cake x1") << "every job printed once";
  EXPECT_TRUE(failures_.empty());
}

TEST_F(HubKitchenQueueTest, ClosedOrdersAndKitchenPrintingOffPrintAndReportNothing) {
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1)});
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  DbWrite([] { TTableOrderRepository().CloseActiveTableOrder(kTable1, ""); });
  dispatcher_->RunPending();
  EXPECT_TRUE(Tickets().empty());

  TOrderPrintSettingsService::SetKitchenPrintEnabled(false);
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable2);
  dispatcher_->RunPending();
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u);
  EXPECT_TRUE(Tickets().empty());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(HubKitchenQueueTest, AFailedPrintIsReportedAndTheNextJobsStillPrint) {
  CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 1)});
  const json two = CreateOrder(kTable2, {Line("m-cake", "Cake", 5000, 1)});
  // The coffee goes to a bar printer the store does not have.
  Exec("UPDATE menus SET kitchen_route_mode = 'profile', kitchen_printer_profile_code = 'bar' WHERE menu_id = "
       "'m-coffee'");
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  dispatcher_->RunPending();
  Exec("UPDATE menus SET kitchen_route_mode = 'legacy' WHERE menu_id = 'm-coffee'");
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable2);
  dispatcher_->RunPending();
  EXPECT_EQ(failures_, std::vector<std::string>{"1: Kitchen printer (bar) is not available."});
  EXPECT_EQ(TicketText(), "ADD Cake x1");
  EXPECT_NE(ReadLog().find("LocalHubTableOrderService: deferred kitchen enqueue: Kitchen printer (bar) is not "
                           "available."),
            std::string::npos);

  // A job that raises in the middle of one drain: the table's stored line
  // no longer fits an amount, so its order cannot be read back.
  ForgetTickets();
  Exec("UPDATE table_order_items SET price_snapshot = 4611686018427387904, quantity = 4 WHERE table_order_id IN "
       "(SELECT table_order_id FROM table_orders WHERE table_id = :t)",
       {{"t", kTable1}});
  TLocalHubTableOrderService::EnqueueKitchenPrint(TActiveTableOrderSnapshot{}, kTable1);
  // Table 2's cake is with the kitchen already: its next save adds a coffee.
  json items = ItemsOf(two);
  items.push_back(Line("m-coffee", "Coffee", 4000, 1));
  Queue(Patch(kTable2, two, items), kTable2);
  dispatcher_->RunPending();
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_.back().rfind("1: ", 0), 0u) << failures_.back();
  EXPECT_NE(ReadLog().find("LocalHubTableOrderService: deferred kitchen enqueue exception: "), std::string::npos);
  EXPECT_EQ(TicketText(), "ADD Coffee x1");
}

TEST_F(HubKitchenQueueTest, TheDeltaVoidsWhatWentAndAddsWhatCame) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 2), Line("m-cake", "Cake", 5000, 1)});
  TActiveTableOrderSnapshot before = Snapshot(kTable1);
  before.Lines[0].Quantity = 3;  // the kitchen had three coffees
  before.Lines.erase(before.Lines.begin() + 1);
  std::string error;
  // A delta for the order board prints only for an order the kitchen has seen.
  TOrderDraft draft;
  ASSERT_TRUE(TLocalHubTableOrderService::BuildTableOrderDraft(kTable1, draft));
  EXPECT_EQ(draft.TableName, "1");
  EXPECT_TRUE(TLocalHubTableOrderService::QueueKitchenDelta(draft, before, error));
  EXPECT_TRUE(Tickets().empty());

  EXPECT_TRUE(TLocalHubTableOrderService::PrintKitchenForTable(before, kTable1, false, error)) << error;
  // Printed at once: the route snapshot of the added cake is already there.
  EXPECT_EQ(SnapshotCount(), 1);
  EXPECT_EQ(TicketText(), "VOID Coffee x1; ADD Cake x1");

  // Now the kitchen has seen the order.
  ForgetTickets();
  EXPECT_TRUE(TLocalHubTableOrderService::QueueKitchenDelta(draft, Snapshot(kTable1), error));
  EXPECT_EQ(TicketText(), "VOID Coffee x2, Cake x1") << "no current lines: everything of the state is voided";
  EXPECT_FALSE(TLocalHubTableOrderService::BuildTableOrderDraft(kTable2, draft));
  EXPECT_FALSE(TLocalHubTableOrderService::BuildTableOrderDraft(" ", draft));
}

TEST_F(HubKitchenQueueTest, TablesChangedNoticesRunLaterOnTheUiThreadOncePerCall) {
  TLocalHubTableOrderService::NotifyTablesChanged();
  EXPECT_EQ(dispatcher_->PendingCount(), 0u) << "without a handler nothing is posted";
  int calls = 0;
  TLocalHubTableOrderService::SetOnTablesChanged([&] { ++calls; });
  TLocalHubTableOrderService::NotifyTablesChanged();
  std::thread([] { TLocalHubTableOrderService::NotifyTablesChanged(); }).join();
  EXPECT_EQ(calls, 0);
  dispatcher_->RunPending();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace varnel::test
