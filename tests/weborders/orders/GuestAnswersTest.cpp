// The staff's answers to guest orders and calls, sent by the guest queue's
// background thread to the back office double, and applied by the next poll.
#include "weborders/orders/WebOrderTestSupport.h"

#include "weborders/orders/WebOrderTickWorker.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using G = TGuestQrOrderService;

// Matches the link ids that Guest() makes, "link-" plus the request id, so a fault set on this
// path hits one guest order only.
std::string ApprovePath(const std::string& link) { return "/api/pos/web-orders/main/guest-links/" + link + "/approve"; }

class GuestAnswersTest : public WebOrderTest {
 protected:
  void SetUp() override {
    WebOrderTest::SetUp();
    InstallWebOrderTickWorker();
  }
  // Shutdown runs before the base teardown, so the queue stops sending while the base fixture it
  // talks to is still up.
  void TearDown() override {
    G::Shutdown();
    WebOrderTest::TearDown();
  }
  // Turns an ordinary create command with one cake into a guest order that needs approval. The
  // link id travels as client_id, and it is what the back office double later lists in
  // ApprovedLinks.
  static json Guest(const std::string& requestId, const std::string& tableId) {
    json c = Create(requestId, tableId, {Change("m-cake")});
    c["source"] = "Guest";
    c["client_id"] = "link-" + requestId;
    c["age_ms"] = 1000;
    c["approval_required"] = true;
    return c;
  }
  // Guest orders waiting for the staff, queued through the command loop.
  void Waiting(const std::vector<std::pair<std::string, std::string>>& orders) {
    // The check is relative because a test may call this with orders already queued: with g2 still
    // there, adding g3 must move the count from 1 to 2.
    const int before = G::CountPendingApprovals();
    for (const auto& [id, table] : orders) office_->QueueWebOrderCommand(kServerStore, Guest(id, table).dump());
    std::string error;
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(TWebOrderCommandLoop::DrainPendingCommands(error)) << error;
    ASSERT_EQ(G::CountPendingApprovals(), before + static_cast<int>(orders.size()));
  }
  // Returns a copy of the queued item as it stands now, so each call sees the current state and
  // error.
  TGuestApprovalItem Item(const std::string& requestId) {
    std::vector<TGuestApprovalItem> items;
    G::SnapshotPendingApprovals(items);
    for (const auto& i : items)
      if (i.RequestId == requestId) return i;
    // The placeholder says Waiting, so a wait for AcceptFailed cannot be met by an order that has
    // left the queue.
    TGuestApprovalItem gone;  // answered meanwhile
    gone.RequestId = requestId;
    gone.State = TGuestApprovalState::Waiting;
    gone.LastError = "gone";
    return gone;
  }
  // Waits up to ms milliseconds while the dispatcher is served on the test's own thread; a plain
  // sleep would leave work handed to the dispatcher undone.
  bool Until(const std::function<bool()>& pred, int ms = 30000) { return dispatcher_->ServeUntil(pred, ms); }
  bool Applied(const std::string& id) {
    // A result at the back office is not enough: the tick worker must also have ended, or the
    // assertions that follow would read the store while it still runs.
    return Until([&] { return Office().Results.count(id) == 1 && !TWebOrderConsumerService::TickWorkerRunning(); });
  }
  TGuestApprovalState StateOf(const std::string& id) { return Item(id).State; }
};

TEST_F(GuestAnswersTest, AnApprovalIsSentOnceAndTheNextPollAppliesIt) {
  Waiting({{"g1", kTable1}});
  const int version = G::GetQueueVersion();
  G::AcceptApprovalAsync(Item("g1"));
  // Both calls are made before the dispatcher is served. The single entry in ApprovedLinks below
  // shows that the second one sent nothing.
  G::AcceptApprovalAsync(Item("g1"));  // already accepting: nothing more
  EXPECT_GT(G::GetQueueVersion(), version);
  ASSERT_TRUE(Applied("g1")) << ReadLog();
  EXPECT_EQ(Office().ApprovedLinks, std::vector<std::string>{"link-g1"});
  EXPECT_EQ(json::parse(Office().Results.at("g1"))["code"], "applied");
  EXPECT_EQ(StoredLines(), "Cake:1");
  EXPECT_EQ(G::CountPendingApprovals(), 0);
}

TEST_F(GuestAnswersTest, ABatchTakesTheWaitingAndTheFailedAndTellsHowMany) {
  Waiting({{"g1", kTable1}, {"g2", kTable2}});
  // The fault is limited to one answer and to g2's own path, so g2 fails while g1 stays waiting,
  // which gives the batch one item of each kind.
  office_->SetFault("POST", ApprovePath("link-g2"), TRouteFault::Answer(500).Limit(1));
  G::AcceptApprovalAsync(Item("g2"));
  ASSERT_TRUE(Until([&] { return StateOf("g2") == TGuestApprovalState::AcceptFailed; }));
  EXPECT_NE(Item("g2").LastError.find("500"), std::string::npos) << Item("g2").LastError;
  EXPECT_NE(ReadLog().find("GuestQr: async approve link failed http=500"), std::string::npos);

  int count = 0;
  G::AcceptAllApprovalsAsync(count);
  // One waiting and one failed item make 2. Both travel in a single request, in queue order,
  // although g2 was tried first.
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(Applied("g1"));
  ASSERT_TRUE(Applied("g2"));
  ASSERT_EQ(Office().BatchBodies.size(), 1u);
  EXPECT_EQ(json::parse(Office().BatchBodies[0])["link_ids"], json::array({"link-g1", "link-g2"}));
  // The count is set afresh on each call: with nothing left to accept it goes from 2 back to 0.
  G::AcceptAllApprovalsAsync(count);
  EXPECT_EQ(count, 0);
}

TEST_F(GuestAnswersTest, ABatchAnswerNamingOneItemFailsTheOtherAndA404GoesOneByOne) {
  Waiting({{"g1", kTable1}, {"g2", kTable2}});
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
    // The answer names one of the two links, and in capitals. That g1 is still applied shows that
    // link ids are matched ignoring case.
    w.BatchResults = R"([{"link_id":"LINK-G1","status":"approved","error":""}])";
  });
  int count = 0;
  G::AcceptAllApprovalsAsync(count);
  ASSERT_TRUE(Applied("g1"));
  ASSERT_TRUE(Until([&] { return StateOf("g2") == TGuestApprovalState::AcceptFailed; }));
  // The HTTP status was 200, so the failure comes from the content: an item left out of the
  // results is marked as an invalid response and can be tried again.
  EXPECT_EQ(Item("g2").LastError, G::GuestQrErrorText("invalid_response", 200))
      << "an item no result names does not wait as accepting";

  // The server has no batch route: the items go one by one.
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) {
    // The canned results are dropped along with the route, so the rest of the test depends on the
    // missing route alone.
    w.BatchResults.clear();
    w.NoBatchRoute = true;
  });
  Waiting({{"g3", kTable1}});
  ASSERT_EQ(G::CountPendingApprovals(), 2) << "g2 failed, g3 waits";
  G::AcceptAllApprovalsAsync(count);
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(Applied("g2"));
  ASSERT_TRUE(Applied("g3"));
  // The list holds links approved through the single route, in queue order. g1 was approved by the
  // batch and is therefore absent.
  EXPECT_EQ(Office().ApprovedLinks, (std::vector<std::string>{"link-g2", "link-g3"}));
}

TEST_F(GuestAnswersTest, AnApprovalWhoseAnswerWasLostIsRetriedAndAppliedOnce) {
  Waiting({{"g1", kTable1}});
  TRouteFault lost;
  // The back office records the approval and then drops the connection, so the POS sees a failure
  // for something that did happen.
  lost.DropAfterHandling = true;
  office_->SetFault("POST", ApprovePath("link-g1"), lost.Limit(1));
  G::AcceptApprovalAsync(Item("g1"));
  ASSERT_TRUE(Until([&] { return StateOf("g1") == TGuestApprovalState::AcceptFailed; }));
  EXPECT_EQ(Office().ApprovedLinks.size(), 1u) << "the back office approved it";
  G::AcceptApprovalAsync(Item("g1"));
  ASSERT_TRUE(Applied("g1"));
  // The retry reaches the back office as a second approval of the same link, yet one result and
  // one cake are stored, so repeating an approval must not repeat the order.
  EXPECT_EQ(Office().ApprovedLinks.size(), 2u);
  EXPECT_EQ(StoredResults(), 1);
  EXPECT_EQ(StoredLines(), "Cake:1");
}

TEST_F(GuestAnswersTest, AFailedAcknowledgeShowsTheCallAgain) {
  G::SetStaffCalls({TGuestCallItem{"c1", kTable1, "Table 1", "water", "2025-06-01T12:00:00", false}});
  ASSERT_EQ(G::CountOpenStaffCalls(), 1);
  office_->SetFault("POST", "/api/pos/web-orders/main/guest-calls/c1/ack", TRouteFault::Answer(500).Limit(1));
  int version = G::GetQueueVersion();
  TGuestCallItem call;
  ASSERT_TRUE(G::GetOpenStaffCallAt(0, call));
  G::AckStaffCallAsync(call);
  EXPECT_EQ(G::CountOpenStaffCalls(), 0) << "hidden while it is sent";
  // Hiding the call moves the version once and the answer moves it again. Waiting for just one
  // step would end before the answer arrived.
  ASSERT_TRUE(Until([&] { return G::GetQueueVersion() > version + 1; }));
  EXPECT_EQ(G::CountOpenStaffCalls(), 1) << "the failure shows it again";

  version = G::GetQueueVersion();
  // The call id alone is enough to acknowledge; the other fields stay empty.
  G::AckStaffCallAsync(TGuestCallItem{"c1"});
  ASSERT_TRUE(Until([&] { return G::GetQueueVersion() > version + 1; }));
  EXPECT_EQ(G::CountOpenStaffCalls(), 0);
  std::vector<TGuestCallItem> calls;
  G::SnapshotOpenStaffCalls(calls);
  EXPECT_TRUE(calls.empty());
  // The attempt answered with 500 is not recorded, so one entry remains after two tries.
  EXPECT_EQ(Office().AckedCalls, std::vector<std::string>{"c1"});
}

TEST_F(GuestAnswersTest, ClearingTheQueueDuringACallDropsItsResult) {
  Waiting({{"g1", kTable1}});
  G::SetStaffCalls({TGuestCallItem{"c1", kTable1, "Table 1", "water", "2025-06-01T12:00:00", false}});
  // The request is held unanswered until ReleaseHeld, which leaves time to clear the queue in
  // between.
  office_->SetFault("POST", ApprovePath("link-g1"), TRouteFault::Silent());
  office_->SetFault("POST", "/api/pos/web-orders/main/guest-calls/c1/ack", TRouteFault::Answer(500).Limit(1));
  G::AcceptApprovalAsync(Item("g1"));
  // Clearing before the request has reached the back office would test an unsent answer instead of
  // a late one.
  ASSERT_TRUE(Until([&] { return office_->Held() == 1; }));
  G::ClearQueue();  // while the call is on its way
  // One thread sends the answers in turn: once this failed acknowledge shows
  // the call again, the approval's answer has been handled.
  TGuestCallItem call;
  // ClearQueue leaves the staff calls in place, so c1 can still be fetched here.
  ASSERT_TRUE(G::GetOpenStaffCallAt(0, call));
  G::AckStaffCallAsync(call);
  // Read after the acknowledge has hidden the call, so that step is already counted and the
  // failure accounts for the one step left.
  const int version = G::GetQueueVersion();
  office_->ReleaseHeld();
  ASSERT_TRUE(Until([&] { return Office().ApprovedLinks.size() == 1; }));
  ASSERT_TRUE(Until([&] { return G::CountOpenStaffCalls() == 1; }));
  EXPECT_EQ(G::GetQueueVersion(), version + 1) << "only the acknowledge's failure changed the queue";
  EXPECT_EQ(G::CountPendingApprovals(), 0);
  EXPECT_FALSE(G::IsRequestApproved("g1")) << "the answer of the old queue is not kept";
}

TEST_F(GuestAnswersTest, ADeclineIsRecordedAndReportedAndLeavesTheQueue) {
  Waiting({{"g1", kTable1}, {"g2", kTable2}});
  std::string error;
  // Index 0 gives the code "sold_out". The decline has reported its result by the time it returns,
  // so no wait is needed before reading it.
  ASSERT_TRUE(G::DeclineGuestOrder("g1", DeclineReasonCode(0), error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(G::HasPendingApproval("g1"));
  const json result = json::parse(Office().Results.at("g1"));
  EXPECT_EQ(result["code"], "guest_order_declined");

  // No limit is set on this fault, so a repeated report would fail as well.
  office_->SetFault("POST", "/api/pos/web-orders/main/commands/g2/result", TRouteFault::Answer(500));
  // True means that the decline was recorded here; a failed report shows only in the error text,
  // so callers have to look at both.
  ASSERT_TRUE(G::DeclineGuestOrder("g2", "not_now", error));
  EXPECT_FALSE(error.empty()) << "recorded, but the report failed";
  EXPECT_FALSE(G::HasPendingApproval("g2"));
  EXPECT_EQ(StoredResults(), 2);
}

}  // namespace
}  // namespace varnel::test
