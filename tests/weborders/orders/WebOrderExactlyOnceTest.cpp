// Exactly once: whatever fails between the back office and the table order
// (a refetch, an exception between the write and its result, lost or refused
// reports, a throttled or dropped answer), every command is applied once and
// ends with one result, the same one everywhere.
#include "weborders/orders/WebOrderTestSupport.h"

#include "core/UiDispatcher.h"
#include "support/WaitUntil.h"
#include "weborders/orders/WebOrderResultReport.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

// Commands reach the tables here by two routes that must agree. Drain() fetches, applies and
// reports in one call, while Tick() goes through the same three stages with a batch handed from
// one to the next.
class WebOrderExactlyOnceTest : public WebOrderTest {
 protected:
  bool Drain(std::string* error = nullptr) {
    std::string e;
    const bool ok = TWebOrderCommandLoop::DrainPendingCommands(e);
    if (error) *error = e;
    return ok;
  }
  // The double keeps every queued command, so a command counts as pending as long as no result is
  // filed under its request id. An order may already be on the table while its command is still
  // pending here.
  size_t PendingAtOffice() {
    const TWebOrderStoreState w = Office();
    size_t n = 0;
    for (const std::string& c : w.Commands)
      if (!w.Results.count(json::parse(c)["request_id"].get<std::string>())) ++n;
    return n;
  }
  // One tick worker pass: fetch and report on a worker thread, apply on this one.
  TWebOrderPollBatch Tick(int generation = -1) {
    TWebOrderPollBatch batch;
    // A negative value stands for the current worker generation; any other value lets a test pose
    // as a worker that has been replaced.
    batch.Generation = generation < 0 ? TWebOrderConsumerService::WorkerGeneration() : generation;
    // Credentials and the permission to poll are captured on the calling thread before the worker
    // starts, so the batch reflects the settings at that moment.
    batch.Credentials = TWebOrderCredentials::Capture();
    batch.PollAllowed = TWebOrderConsumerService::IsConsumerActive();
    // The lambda owns its copy and is mutable because every step writes into it: the fetch fills
    // in the commands, applying them collects results, and reporting sends those. The order of the
    // three calls cannot change.
    return OnWorker([batch]() mutable {
      TWebOrderCommandLoop::FetchPending(batch);
      TWebOrderCommandLoop::ApplyPolledBatch(batch, {});
      TWebOrderCommandLoop::ReportCollectedResults(batch, {});
      return batch;
    });
  }
};

TEST_F(WebOrderExactlyOnceTest, TheSameCommandFetchedTwiceIsAppliedOnceAndItsResultSentAgainUnchanged) {
  const json command = Create("r1", kTable1, {Change("m-coffee", 2)});
  const TApplied first = Apply(command);
  const TApplied second = Apply(command, true);
  EXPECT_TRUE(first.Finished && second.Finished);
  EXPECT_EQ(second.Result, first.Result) << "the stored result, byte for byte";
  EXPECT_EQ(second.ResultJson()["code"], "applied") << "not table_occupied";
  EXPECT_EQ(StoredLines(), "Coffee:2");
  EXPECT_EQ(StoredResults(), 1);

  // The first report is lost: the command is listed again and answered from the store.
  office_->QueueWebOrderCommand(kServerStore, Create("r2", kTable2, {Change("m-cake")}).dump());
  // Only the first report fails. The cake is on the table by then, so the second drain has to send
  // the stored result again; applying the command anew would find the table occupied.
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/r2/result", TRouteFault::Answer(500).Limit(1));
  ASSERT_TRUE(Drain());
  EXPECT_EQ(PendingAtOffice(), 1u);
  const std::string stored = StoredResult("r2");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(PendingAtOffice(), 0u);
  EXPECT_EQ(Office().Results.at("r2"), stored);
  EXPECT_EQ(StoredLines(kTable2), "Cake:1");
  EXPECT_TRUE(Office().Conflicts.empty());
}

TEST_F(WebOrderExactlyOnceTest, ACommandWithoutARequestIdIsNeverApplied) {
  // An id made of blanks is treated like a missing one, which the erased key below confirms.
  // Without an id no result could be stored or matched, so nothing may be written.
  json command = Create("  ", kTable1, {Change("m-cake")});
  const TApplied a = Apply(command, true);
  EXPECT_FALSE(a.Finished);
  EXPECT_EQ(a.Error, "request_id_missing");
  command.erase("request_id");
  EXPECT_FALSE(Apply(command).Finished);
  EXPECT_EQ(StoredLines(), "");
  EXPECT_EQ(StoredResults(), 0);
  // An empty id would leave two slashes in a row in the report path, so this looks for exactly
  // such a request.
  EXPECT_TRUE(office_->RequestsTo("POST", "/api/pos/web-orders/main/commands//result").empty());
}

TEST_F(WebOrderExactlyOnceTest, AnExceptionBetweenTheWriteAndItsResultLeavesNothingAndTheRefetchAppliesOnce) {
  office_->QueueWebOrderCommand(kServerStore, Create("r1", kTable1, {Change("m-coffee", 2), Change("m-cake")}).dump());
  int calls = 0;
  // The hook runs after the order is written and before its result is stored, the one point where
  // a half-finished command could be left behind.
  TWebOrderCommandLoop::SetAfterWriteHookForTests([&] {
    ++calls;
    throw std::runtime_error("disk full");
  });
  ASSERT_TRUE(Drain());
  // Both attempts throw, so neither the shared write nor the separate one may leave anything in
  // the database.
  EXPECT_EQ(calls, 2) << "once in its step's shared write, once in a write of its own";
  EXPECT_EQ(StoredLines(), "") << "the write went back with the result";
  EXPECT_EQ(ActiveOrders(), 0);
  EXPECT_EQ(StoredResults(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM orders"), 0) << "no order row was left behind either";
  EXPECT_EQ(PendingAtOffice(), 1u) << "the command is still pending";
  EXPECT_NE(ReadLog().find("WebOrderConsumerService.ApplyOneCommand: disk full"), std::string::npos);
  EXPECT_EQ(TLocalHubTableOrderService::KitchenQueueCount(), 0u) << "no kitchen ticket for what was not kept";

  // Nothing is queued again. The command is still on the double's list, and this drain picks it up
  // as if for the first time.
  TWebOrderCommandLoop::SetAfterWriteHookForTests(nullptr);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  EXPECT_EQ(json::parse(Office().Results.at("r1"))["code"], "applied");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(StoredLines(), "Coffee:2;Cake:1");
  // The last drain found nothing pending, so the result was posted a single time.
  EXPECT_EQ(Office().ResultPosts.at("r1"), 1);
}

TEST_F(WebOrderExactlyOnceTest, ARunOfCommandsWithFaultsEndsWithOneResultEach) {
  // A low cap keeps the silent answer below from holding up the run for the client's normal
  // time-out.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  const char* tables[] = {kTable1, kTable2, kTable3, "local-hall-table-4"};
  // Each table gets its own quantity, from 1 for c0 to 4 for c3, so a command applied twice or to
  // the wrong table would show in the lines.
  for (int i = 0; i < 4; ++i)
    office_->QueueWebOrderCommand(kServerStore,
                                  Create("c" + std::to_string(i), tables[i], {Change("m-coffee", i + 1)}).dump());
  const std::string result = "/api/pos/web-orders/main/commands/";
  // The poll fails first, before any command is seen. That is why the first drain returns false
  // with this error and applies nothing.
  office_->SetFault("GET", "/api/pos/web-orders/main/pending", TRouteFault::Answer(500).Limit(1));
  // With two refusals, c0 needs three reports. Its order is written in the first round and must
  // not be written again in the next two.
  office_->SetFault("POST", result + "c0/result", TRouteFault::Answer(500).Limit(2));
  office_->SetFault("POST", result + "c1/result", TRouteFault::Silent().Limit(1));  // taken after the time-out
  office_->SetFault("POST", result + "c2/result", TRouteFault::DropAfterStore().Limit(1));
  office_->SetFault("POST", result + "c3/result", TRouteFault::Answer(429, "5").Limit(1));

  std::string error;
  EXPECT_FALSE(Drain(&error));
  EXPECT_EQ(error, "HTTP 500");
  // The limit of six rounds makes a command that never settles fail the checks below instead of
  // looping forever.
  for (int round = 0; round < 6 && PendingAtOffice() > 0; ++round) {
    // An update on the first table joins the run once it is open.
    if (round == 1) {
      // By round 1 the order of c0 is on the table even though its report has failed, so there is
      // an order id and a revision for the update to name.
      const TActiveTableOrderSnapshot open = Active(kTable1);
      office_->QueueWebOrderCommand(kServerStore,
                                    Update("u0", kTable1, open.OrderId, open.LocalRevision, {Change("m-cake")}).dump());
      office_->SetFault("POST", result + "u0/result", TRouteFault::Drop(200).Limit(1));
    }
    Drain();
  }
  // The report the client gave up on is taken only now, after its retry.
  ASSERT_TRUE(WaitUntil([&] { return office_->Held() == 1; }));
  // The held report for c1 reaches the double after the retry has already been filed. It must
  // carry the same body, or the double records a conflict.
  office_->ReleaseHeld();
  // The late report has to be fully handled before Office() is read, or a conflict it caused could
  // be missed.
  ASSERT_TRUE(WaitUntil([&] { return office_->InFlight() == 0; }));
  EXPECT_EQ(PendingAtOffice(), 0u);
  const TWebOrderStoreState w = Office();
  EXPECT_TRUE(w.Conflicts.empty());
  // Four creates and the one update. There are still only four orders at the end, because u0 adds
  // its cake to the order of c0.
  EXPECT_EQ(w.Results.size(), 5u);
  for (const auto& [id, body] : w.Results) {
    SCOPED_TRACE(id);
    EXPECT_EQ(body, StoredResult(id));
    EXPECT_EQ(json::parse(body)["code"], "applied");
  }
  EXPECT_EQ(StoredResults(), 5);
  EXPECT_EQ(StoredLines(kTable1), "Coffee:1;Cake:1");
  EXPECT_EQ(StoredLines(kTable2), "Coffee:2");
  EXPECT_EQ(StoredLines(kTable3), "Coffee:3");
  EXPECT_EQ(StoredLines("local-hall-table-4"), "Coffee:4");
  EXPECT_EQ(ActiveOrders(), 4);
}

TEST_F(WebOrderExactlyOnceTest, ADeclineAfterAnAppliedResultSendsTheAppliedOne) {
  json guest = Create("g1", kTable1, {Change("m-cake")});
  guest["source"] = "guest";
  ASSERT_EQ(Apply(guest).ResultJson()["code"], "applied");
  std::string error;
  // The order is already on the table, so the decline comes too late. The call still succeeds, but
  // what goes out is the stored "applied" result.
  EXPECT_TRUE(TWebOrderResultReport::ReportGuestDecline("g1", "sold_out", error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(json::parse(Office().Results.at("g1"))["code"], "applied") << "the guest hears what happened";
  EXPECT_EQ(json::parse(StoredResult("g1"))["code"], "applied");

  // A decline that comes first is stored and is the answer from then on.
  EXPECT_TRUE(TWebOrderResultReport::ReportGuestDecline("g2", "  not_now ", error));
  const json declined = json::parse(Office().Results.at("g2"));
  EXPECT_EQ(declined, json::parse(R"({"status":"rejected","code":"guest_order_declined","reason":"not_now"})"));
  json late = Create("g2", kTable2, {Change("m-cake")});
  late["source"] = "guest";
  // The stored decline answers the command when it arrives, so the create is never tried. The
  // result check runs before anything is written.
  const TApplied again = Apply(late, true);
  EXPECT_EQ(again.ResultJson()["code"], "guest_order_declined");
  EXPECT_EQ(StoredLines(kTable2), "") << "a declined order is never added";
  EXPECT_TRUE(Office().Conflicts.empty());

  EXPECT_TRUE(TWebOrderResultReport::ReportGuestDecline("g3", " ", error));
  EXPECT_FALSE(json::parse(StoredResult("g3")).contains("reason")) << "a blank reason is left out";
  // This fault has no limit, so the report cannot get through. The return value stays true all the
  // same, and the failure shows only in the error text and the log.
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/g4/result", TRouteFault::Answer(503));
  EXPECT_TRUE(TWebOrderResultReport::ReportGuestDecline("g4", "", error)) << "always true";
  EXPECT_EQ(error, "HTTP 503");
  EXPECT_NE(ReadLog().find("WebOrder: guest decline report failed: HTTP 503"), std::string::npos);
}

TEST_F(WebOrderExactlyOnceTest, TheTickWorkersPassAppliesOnUiThreadAndReportsFromItsOwn) {
  office_->QueueWebOrderCommand(kServerStore, Create("t1", kTable1, {Change("m-coffee")}).dump());
  office_->QueueWebOrderCommand(kServerStore, Create("t2", kTable1, {Change("m-cake")}).dump());
  const TWebOrderPollBatch batch = Tick();
  EXPECT_TRUE(batch.PollSucceeded);
  // Both creates are for table 1 and are applied in the order they were queued. The second finds
  // the table taken, and its rejection is collected and reported like any other result.
  ASSERT_EQ(batch.ResultsToReport.size(), 2u);
  EXPECT_EQ(batch.ReportError, "");
  EXPECT_EQ(json::parse(Office().Results.at("t1"))["code"], "applied");
  EXPECT_EQ(json::parse(Office().Results.at("t2"))["code"], "table_occupied");
  EXPECT_EQ(StoredLines(), "Coffee:1");

  // A drain and a tick that both saw one command apply it once.
  office_->QueueWebOrderCommand(kServerStore, Create("t3", kTable2, {Change("m-cake")}).dump());
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/t3/result", TRouteFault::Answer(500).Limit(1));
  Drain();
  // The drain has applied t3 and lost its report, so the tick finds the command still listed. It
  // collects the stored result for sending and leaves the single cake alone.
  const TWebOrderPollBatch retry = Tick();
  EXPECT_EQ(retry.ResultsToReport.size(), 1u);
  EXPECT_EQ(StoredLines(kTable2), "Cake:1");
  EXPECT_TRUE(Office().Conflicts.empty());
}

TEST_F(WebOrderExactlyOnceTest, AnOldWorkerOrAnInactiveModeAppliesNothing) {
  office_->QueueWebOrderCommand(kServerStore, Create("t1", kTable1, {Change("m-coffee")}).dump());
  // The fetch itself works, but a batch whose generation is not the current one is dropped before
  // it is applied. The command stays pending for the worker that is current.
  const TWebOrderPollBatch stale = Tick(TWebOrderConsumerService::WorkerGeneration() + 1);
  EXPECT_TRUE(stale.PollSucceeded);
  EXPECT_TRUE(stale.ResultsToReport.empty());
  EXPECT_EQ(StoredLines(), "");

  // t1 is still waiting at the double. The mode is changed before Tick() captures its permission
  // to poll, so the batch passes through all three steps without a fetch and still counts as a
  // successful poll.
  TServerSessionService::SetAppSetting("web_order_cached_active_mode", "sub_pos");
  const int fetches = Office().PendingFetches;
  const TWebOrderPollBatch idle = Tick();
  EXPECT_TRUE(idle.PollSucceeded);
  EXPECT_EQ(Office().PendingFetches, fetches) << "the pending list is not fetched outside web-order mode";
  EXPECT_EQ(StoredLines(), "");
}

TEST_F(WebOrderExactlyOnceTest, ARejectedReportStopsTheRestAndDropsTheToken) {
  for (const char* id : {"t1", "t2"})
    office_->QueueWebOrderCommand(kServerStore, Create(id, std::string(id) == "t1" ? kTable1 : kTable2,
                                                       {Change("m-cake")})
                                                    .dump());
  // All commands of a batch are applied before the first report goes out. Both results are
  // therefore stored when t1 is refused, even though t2 is never sent.
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/t1/result",
                    TRouteFault::Answer(401, "", R"({"err":"main_credential_invalid"})"));
  const TWebOrderPollBatch batch = Tick();
  EXPECT_TRUE(batch.CredentialRejected);
  EXPECT_EQ(batch.ReportError, "main_credential_invalid");
  EXPECT_EQ(Office().ResultPosts.count("t2"), 0u) << "nothing more is sent after the rejection";
  EXPECT_EQ(StoredResults(), 2) << "both results stay stored";
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "");
  EXPECT_NE(ReadLog().find("WebOrderConsumerService: result report failed: main_credential_invalid"),
            std::string::npos);
}

}  // namespace
}  // namespace varnel::test
