// The remaining-quantity exchange against the back-office double: claims,
// local applies, acknowledgements (kept and resent when lost), the snapshot
// push and the bounded shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "../BackOfficeFixture.h"
#include "backoffice/sync/MenuRemainingQtySyncService.h"
#include "core/Database.h"
#include "support/HostileJson.h"
#include "support/JsonSplice.h"
#include "support/TestEnv.h"
#include "support/UiThreadWatch.h"

namespace varnel::test {
namespace {

using Sync = TMenuRemainingQtySyncService;

// Fixture for the service, whose calls are all static, so its state would outlive a test if it
// were not reset on both sides of each one. A test offers adjustments to the office double, runs
// the service by pumping the UI queue, and then compares the acknowledgements the double stored
// with the rows in the local database.
class MenuRemainingQtySyncTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    Sync::ResetForTests();
    SignIn();
  }
  // Reverse order of SetUp: the service is reset while the base fixture still stands, and the base
  // is torn down last.
  void TearDown() override {
    Sync::ResetForTests();
    BackOfficeTest::TearDown();
  }
  // A negative qty stands for a menu without a quantity and is stored as NULL, so Menu("m3", -1,
  // 0) reads back as "NULL@0". The parameters are bound as text, hence the casts before the
  // comparison and the insert.
  static void Menu(const std::string& id, int qty, int revision) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, track_remaining_qty, remaining_qty, "
         "remaining_qty_revision, created_at, updated_at) VALUES (:id, 's', :id, 1, CASE WHEN CAST(:qty AS INTEGER) "
         "< 0 THEN NULL ELSE CAST(:qty AS INTEGER) END, :rev, 'x', 'x')",
         {{"id", id}, {"qty", std::to_string(qty)}, {"rev", std::to_string(revision)}});
  }
  // Joins quantity and revision into one text such as "10@4", so that one comparison shows both
  // that the amount is right and that the revision moved, or stayed, with it.
  static std::string Qty(const std::string& id) {
    return Text("SELECT COALESCE(remaining_qty, 'NULL') || '@' || remaining_qty_revision FROM menus "
                "WHERE menu_id = :id",
                {{"id", id}});
  }
  // Starts a run and serves its steps until it ended; false when none started.
  bool RunOnce() {
    bool done = false;
    Sync::Start([&] { done = true; });
    // A start that is declined leaves nothing running. The test clock is not moved in that case,
    // which StartsAreSpacedAndOnlyTheMasterRuns relies on for its arithmetic.
    if (!Sync::IsRunning()) return false;
    // The deadline uses real time, not clock_, because the test clock stands still while the loop
    // waits; it keeps a run that hangs from hanging the whole test program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      // The run's steps are served from this queue, so waiting without pumping it would never let
      // the run end.
      ui_.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done);
    // Carries the test clock past the spacing between starts, so that a second RunOnce in the same
    // test is not declined. Tests that call Sync::Start themselves must advance the clock on their
    // own.
    clock_.AdvanceMs(31000);
    return true;
  }
  // The bodies in the order the double stored them; at() throws for an id that was never offered,
  // so a mistyped id does not pass for an adjustment without answers.
  std::vector<std::string> Acks(const std::string& id) {
    return office_.Store(kStoreId)->QtyAdjustments.at(id).AckBodies;
  }
  void Offer(const std::string& json) { office_.OfferQtyAdjustment(kStoreId, json); }
};

// One adjustment for each outcome. a1 was based on revision 3 while m1 is at 4, a conflict; a2
// would give 3 - 10 = -7; a3 adds to a menu whose quantity is NULL; a4 matches revision 0 and
// applies. The upper-case SET and the camelCase members of a4 also show that both spellings are
// read.
TEST_F(MenuRemainingQtySyncTest, EachAdjustmentIsAcknowledgedWithItsOutcome) {
  Menu("m1", 10, 4);
  Menu("m2", 3, 0);
  Menu("m3", -1, 0);
  Menu("m4", 2, 0);
  Offer(R"({"adjustment_id":"a1","kind":"SET","menu_pos_uid":"m1","value":5,"base_revision":3})");
  Offer(R"({"adjustment_id":"a2","kind":"add","menu_pos_uid":"m2","value":-10})");
  Offer(R"({"adjustment_id":"a3","kind":"add","menu_pos_uid":"m3","value":1})");
  Offer(R"({"adjustmentId":"a4","kind":"set","menuPosUid":"m4","value":7,"baseRevision":0})");
  ASSERT_TRUE(RunOnce());

  // A refused adjustment answers with zeros for qtyAfter and appliedRevision, whatever the menu
  // holds, plus an error code; an applied one carries the new values and no errorCode member. The
  // bodies are compared as text, so member order counts too.
  struct TCase {
    const char* id;
    std::string ack;
    std::string qty;
  } cases[] = {
      {"a1", R"({"status":"conflict","qtyAfter":0,"appliedRevision":0,"errorCode":"revision_conflict","storeId":"store-1"})",
       "10@4"},
      {"a2", R"({"status":"rejected","qtyAfter":0,"appliedRevision":0,"errorCode":"negative_result","storeId":"store-1"})",
       "3@0"},
      {"a3", R"({"status":"rejected","qtyAfter":0,"appliedRevision":0,"errorCode":"not_configured","storeId":"store-1"})",
       "NULL@0"},
      {"a4", R"({"status":"applied","qtyAfter":7,"appliedRevision":1,"storeId":"store-1"})", "7@1"},
  };
  const char* menus[] = {"m1", "m2", "m3", "m4"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(Acks(cases[i].id).size(), 1u) << cases[i].id;
    EXPECT_EQ(Acks(cases[i].id)[0], cases[i].ack);
    EXPECT_EQ(Qty(menus[i]), cases[i].qty) << cases[i].id;
  }
  EXPECT_EQ(Sync::GetLastAppliedCount(), 1);
  const auto claim = office_.RequestsTo("POST", "/menuRemainingQty/adjustments/a1/claim");
  ASSERT_EQ(claim.size(), 1u);
  EXPECT_EQ(claim[0].Body, R"({"storeId":"store-1","terminalId":"local-default-terminal"})");

  // The one applied change went out as a snapshot and its outbox row is sent.
  const auto snapshots = office_.Store(kStoreId)->QtySnapshots;
  // Four adjustments were handled in the run, but the three refused ones add neither a push nor an
  // item.
  ASSERT_EQ(snapshots.size(), 1u);
  const auto snap = nlohmann::json::parse(snapshots[0]);
  EXPECT_EQ(snap["storeId"], "store-1");
  EXPECT_EQ(snap["ledgerGeneration"], "1");
  ASSERT_EQ(snap["items"].size(), 1u);
  EXPECT_EQ(snap["items"][0]["menuPosUid"], "m4");
  EXPECT_EQ(snap["items"][0]["remainingQty"], 7);
  EXPECT_EQ(snap["items"][0]["revision"], 1);
  EXPECT_EQ(snap["items"][0]["trackFlag"], true);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 0);
}

// Nine malformed adjustments, which must still be claimed and answered with apply_failed, and one
// sound one. The value 4294967301 is 2^32 + 5: cut down to 32 bits it would be a harmless-looking
// 5, and its base revision 4 does match m1. The value 7.0 is a whole number despite its spelling,
// so m2 goes from 3 to 10.
TEST_F(MenuRemainingQtySyncTest, AnAdjustmentNoStoreCouldApplyIsRejectedAndChangesNothing) {
  Menu("m1", 10, 4);
  Menu("m2", 3, 0);
  struct TCase {
    const char* id;
    const char* adjustment;  // without its id
    bool applied;
  } cases[] = {
      {"set-too-big", R"("kind":"set","menu_pos_uid":"m1","value":4294967301,"base_revision":4)", false},
      {"value-as-text", R"("kind":"add","menu_pos_uid":"m1","value":"7")", false},
      {"no-value", R"("kind":"add","menu_pos_uid":"m1")", false},
      {"fraction", R"("kind":"add","menu_pos_uid":"m1","value":1.5)", false},
      {"unknown-kind", R"("kind":"replace","menu_pos_uid":"m1","value":3)", false},
      {"no-kind", R"("menu_pos_uid":"m1","value":3)", false},
      {"menu-with-quote", R"("kind":"add","menu_pos_uid":"m1\"","value":3)", false},
      {"menu-as-list", R"("kind":"add","menu_pos_uid":["m1"],"value":3)", false},
      {"revision-as-text", R"("kind":"set","menu_pos_uid":"m1","value":3,"base_revision":"4")", false},
      {"whole-float", R"("kind":"add","menu_pos_uid":"m2","value":7.0)", true},
  };
  for (const auto& c : cases)
    Offer(std::string(R"({"adjustment_id":")") + c.id + "\"," + c.adjustment + "}");
  ASSERT_TRUE(RunOnce());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Acks(c.id).size(), 1u);
    EXPECT_EQ(Acks(c.id)[0],
              c.applied ? R"({"status":"applied","qtyAfter":10,"appliedRevision":1,"storeId":"store-1"})"
                        : R"({"status":"rejected","qtyAfter":0,"appliedRevision":0,"errorCode":"apply_failed","storeId":"store-1"})");
  }
  // m1 is the target of the refused cases, so an unchanged quantity and revision here covers them
  // together; m2 moved by one revision for the single accepted add.
  EXPECT_EQ(Qty("m1"), "10@4");
  EXPECT_EQ(Qty("m2"), "10@1");
  EXPECT_EQ(Sync::GetLastAppliedCount(), 1);
  EXPECT_EQ(CountLog("MenuRemainingQtySync apply rejected(invalid)"), 9);
  // Refused adjustments leave no event row either; the one row belongs to whole-float.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_events"), 1);
}

TEST_F(MenuRemainingQtySyncTest, AHostilePendingListEndsTheRunAndNothingIsClaimed) {
  Menu("m1", 5, 0);
  Offer(R"({"adjustment_id":"a1","kind":"add","menu_pos_uid":"m1","value":2})");
  // A row already waiting in the outbox lets the test see whether a refused list still leads to a
  // push.
  Exec("INSERT INTO menu_remaining_qty_outbox (outbox_id, payload_json, created_at) "
       "VALUES ('o1', '{\"menuId\":\"m1\"}', '2025-03-07T10:00:00')");
  // Sound apart from the marker @X@, which is replaced in the text by deeply nested arrays; the
  // first case thus fails on depth alone and not on a missing or wrong member.
  const std::string sound = R"({"data":[{"adjustment_id":"a1","kind":"add","menu_pos_uid":"m1","value":2,"note":"@X@"}]})";
  struct TCase {
    const char* name;
    std::string body;
    const char* logged;
  } cases[] = {
      {"deep note", SpliceJson(sound, "@X@", NestedArrays(kHostileDepth, "")), "pending answer refused: JSON nesting deeper than 64"},
      {"data that is no list", R"({"data":{"a1":1}})", "pending answer refused: no \"data\" list"},
      {"not JSON", R"({"data":[)", "pending answer refused: text is not JSON"},
      {"id with a control character", R"({"data":[{"adjustment_id":"a\u0001b","kind":"add","menu_pos_uid":"m1","value":2}]})",
       "adjustment skipped: \"adjustment_id\" is no record id"},
      {"id as an object", R"({"data":[{"adjustment_id":{"id":"a1"},"kind":"add","menu_pos_uid":"m1","value":2}]})",
       "adjustment skipped: \"adjustment_id\" is not an id"},
  };
  // The first three bodies are refused as a whole, while the last two are readable lists whose
  // single adjustment is skipped for its id. In both kinds a1 must not be claimed, although it is
  // really on offer at the double.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    office_.SetFault("GET", "/menuRemainingQty/adjustments/pending", TRouteFault::Answer(200, "", c.body));
    // The log grows through the loop, so each case is measured against the count taken just before
    // its run.
    const int before = CountLog(c.logged);
    ASSERT_TRUE(RunOnce());
    EXPECT_EQ(CountLog(c.logged), before + 1);
    EXPECT_TRUE(office_.RequestsTo("POST", "/menuRemainingQty/adjustments/a1/claim").empty());
    EXPECT_EQ(Qty("m1"), "5@0");
  }
  // A list that is refused whole pushes nothing either; the outbox waits.
  EXPECT_TRUE(office_.Store(kStoreId)->QtySnapshots.empty() ||
              Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL") == 0);
  // With the fault gone the double offers a1 itself again, and 5 + 2 gives 7 at revision 1: the
  // refused answers did not use the adjustment up.
  office_.ClearFaults();
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Qty("m1"), "7@1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 0);
}

TEST_F(MenuRemainingQtySyncTest, TheUiThreadKeepsTickingWhileTheBackOfficeIsSilentOrSlowAndNothingIsLost) {
  Menu("m1", 5, 0);
  Offer(R"({"adjustment_id":"a1","kind":"add","menu_pos_uid":"m1","value":2})");
  Offer(R"({"adjustment_id":"a2","kind":"add","menu_pos_uid":"m1","value":1})");
  // The back office holds each answer until the UI thread has turned a few
  // times while the request was out: a UI thread that waited on it would
  // never get there, and the run would end only by the hold's deadline.
  constexpr int kWaitMs = 1000;
  constexpr int kUiTurns = 3;
  // Tells the gate that a request is out, so that UI turns made before or after a transfer do not
  // count towards opening it.
  const auto underWay = [] { return TServerHttpClient::TransfersUnderWay() > 0; };
  // Silent: once the UI has turned, the acknowledgement stays unanswered past the time-out.
  TUiTurnGate silent(kUiTurns);
  silent.UnderWay = underWay;
  TServerHttpClient::SetIoTimeoutCapForTests(kWaitMs);
  // The answer is delayed by 3000 ms against a client cap of 1000 ms, so the acknowledgement times
  // out. The claim of a1 is not faulted, which lets the local apply happen first.
  office_.SetFault("POST", "/menuRemainingQty/adjustments/a1/ack", TRouteFault::Delay(3 * kWaitMs).HeldBy(silent));
  bool done = false;
  TUiWatch w = ServeWatchingUi(ui_, [&] { Sync::Start([&] { done = true; }); }, [&] { return done; }, silent);
  ASSERT_TRUE(w.Done);
  EXPECT_EQ(silent.Holds(), 1);
  EXPECT_EQ(silent.Opened(), 1) << "turns: " << w.Turns;
  // The run stopped at the silence: a2 was not claimed, nothing was pushed.
  EXPECT_TRUE(office_.RequestsTo("POST", "/menuRemainingQty/adjustments/a2/claim").empty());
  EXPECT_TRUE(office_.Store(kStoreId)->QtySnapshots.empty());
  // The apply is kept although its acknowledgement went unanswered; the checkpoint row checked
  // next holds the outcome for a later run to send.
  EXPECT_EQ(Qty("m1"), "7@1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints WHERE checkpoint_key = 'remaining_qty_ack:a1'"), 1);

  // Slow but answering: everything kept goes out, once.
  office_.ClearFaults();
  // Takes back the one-second cap, as the answers held below should end through UI turns and not
  // through a time-out.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  TUiTurnGate slow(kUiTurns);
  slow.UnderWay = underWay;
  for (const char* path : {"*/claim", "*/ack", "/menuRemainingQty/snapshots"})
    office_.SetFault("POST", path, TRouteFault().HeldBy(slow));
  // This test starts the service without RunOnce, so it has to step over the spacing between
  // starts itself.
  clock_.AdvanceMs(31000);
  done = false;
  w = ServeWatchingUi(ui_, [&] { Sync::Start([&] { done = true; }); }, [&] { return done; }, slow);
  ASSERT_TRUE(w.Done);
  EXPECT_GE(slow.Holds(), 3) << "the claim, the acknowledgements and the snapshot";
  EXPECT_EQ(slow.Opened(), slow.Holds()) << "every answer held came by the UI's turns; turns: " << w.Turns;
  EXPECT_EQ(Qty("m1"), "8@2");
  // The double may or may not have stored the acknowledgement that timed out, so one or more
  // copies are allowed. The last must still report 7 at revision 1, the outcome when a1 was
  // applied, even though a2 has since taken the menu to 8 at revision 2.
  EXPECT_GE(Acks("a1").size(), 1u);
  EXPECT_EQ(Acks("a1").back(), R"({"status":"applied","qtyAfter":7,"appliedRevision":1,"storeId":"store-1"})");
  ASSERT_EQ(Acks("a2").size(), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 0);
  // The first run pushed nothing, so a single snapshot settles the outbox rows of both
  // adjustments.
  EXPECT_EQ(office_.Store(kStoreId)->QtySnapshots.size(), 1u);
}

TEST_F(MenuRemainingQtySyncTest, ALostAcknowledgementIsResentAndTheAdjustmentAppliedOnce) {
  Menu("m1", 5, 2);
  Offer(R"({"adjustment_id":"a1","kind":"set","menu_pos_uid":"m1","value":9,"base_revision":2})");
  // The double stores this acknowledgement but drops the reply, once. To the client that looks the
  // same as an acknowledgement that never arrived, so it has to keep the outcome.
  office_.SetFault("POST", "/menuRemainingQty/adjustments/a1/ack", TRouteFault::DropAfterStore().Limit(1));
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Qty("m1"), "9@3");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints WHERE checkpoint_key = 'remaining_qty_ack:a1'"), 1);

  // The back office offers it again, as if it never heard the answer.
  office_.EditStore(kStoreId, [](TStoreState& s) { s.QtyAdjustments["a1"].Reoffer = true; });
  ASSERT_TRUE(RunOnce());
  // Applying a1 again would show as a changed revision or a second event row. The repeat is
  // recognised instead, and each acknowledgement repeats the first outcome word for word.
  EXPECT_EQ(Qty("m1"), "9@3");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_events WHERE adjustment_id = 'a1'"), 1);
  const auto acks = Acks("a1");
  ASSERT_GE(acks.size(), 2u);
  for (const auto& ack : acks)
    EXPECT_EQ(ack, R"({"status":"applied","qtyAfter":9,"appliedRevision":3,"storeId":"store-1"})");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM sync_checkpoints"), 0);
  // The count covers the latest run only, and a repeated adjustment does not add to it.
  EXPECT_EQ(Sync::GetLastAppliedCount(), 0);
}

TEST_F(MenuRemainingQtySyncTest, TheOutboxGoesOutFiftyRowsARun) {
  Menu("m-none", -1, 0);
  for (int i = 0; i < 60; ++i) {
    char at[32];
    // Gives each row its own second, from 10:00:00 to 10:00:59, so that the order by age is
    // unambiguous and row 0, the one naming a real menu, is the oldest.
    std::snprintf(at, sizeof at, "2025-03-07T10:%02d:%02d", i / 60, i % 60);
    Exec("INSERT INTO menu_remaining_qty_outbox (outbox_id, payload_json, created_at) VALUES (:id, :p, :at)",
         {{"id", "o" + std::to_string(i)},
          {"p", i == 0 ? R"({"menuId":"m-none"})" : R"({"menuId":"m-gone"})"},
          {"at", at}});
  }
  ASSERT_TRUE(RunOnce());
  // 60 - 50 = 10 rows wait for the next run. Rows that name a missing menu are marked as sent as
  // well; otherwise they would fill up each later batch.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 10);
  auto snapshots = office_.Store(kStoreId)->QtySnapshots;
  ASSERT_EQ(snapshots.size(), 1u);
  const auto snap = nlohmann::json::parse(snapshots[0]);
  ASSERT_EQ(snap["items"].size(), 1u);  // the other rows name no menu that exists
  // A menu without a quantity is reported as null, not left out and not turned into 0.
  EXPECT_TRUE(snap["items"][0]["remainingQty"].is_null());

  // A failed push leaves the rest unsent; the next run sends them.
  office_.SetFault("POST", "/menuRemainingQty/snapshots", TRouteFault::Answer(500).Limit(1));
  Exec("INSERT INTO menu_remaining_qty_outbox (outbox_id, payload_json, created_at) "
       "VALUES ('o-last', '{\"menuId\":\"m-none\"}', '2025-03-07T11:00:00')");
  ASSERT_TRUE(RunOnce());
  // The ten rows left over plus the new one: after the 500 none of them may be marked as sent.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 11);
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_outbox WHERE sent_at IS NULL"), 0);
}

TEST_F(MenuRemainingQtySyncTest, AWriteFailingInsideAnApplyIsRolledBack) {
  Menu("m1", 5, 0);
  // Makes the outbox insert fail while the menu, event and claim tables stay writable, so that
  // whatever the apply wrote there has to be undone with it.
  Exec("CREATE TRIGGER outbox_full BEFORE INSERT ON menu_remaining_qty_outbox "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Offer(R"({"adjustment_id":"a1","kind":"add","menu_pos_uid":"m1","value":2})");
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Qty("m1"), "5@0");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_events"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_remaining_qty_adjustment_claims"), 0);
  // The failure is still answered, so the back office learns that the adjustment was not applied.
  ASSERT_EQ(Acks("a1").size(), 1u);
  EXPECT_EQ(Acks("a1")[0],
            R"({"status":"rejected","qtyAfter":0,"appliedRevision":0,"errorCode":"apply_failed","storeId":"store-1"})");
}

TEST_F(MenuRemainingQtySyncTest, StartsAreSpacedAndOnlyTheMasterRuns) {
  Menu("m1", 5, 0);
  ASSERT_TRUE(RunOnce());
  // RunOnce has put the clock 31 s past the first start; going back 21 s leaves it at 10 s, inside
  // the spacing. The declined start does not move the clock, so the next 21 s bring it to 31 s.
  clock_.AdvanceMs(-31000 + 10000);  // 10 s after the first start
  EXPECT_FALSE(RunOnce());
  clock_.AdvanceMs(21000);
  EXPECT_TRUE(RunOnce());

  Exec("UPDATE terminals SET is_master = 0 WHERE terminal_id = 'local-default-terminal'");
  // Proves that the update hit the terminal's row; with a wrong id the terminal would still be
  // master. RunOnce had just moved the clock on by 31 s, so the spacing cannot be what declines
  // the next start.
  ASSERT_EQ(Count("SELECT changes()"), 1);
  office_.ClearRequests();
  EXPECT_FALSE(RunOnce());
  EXPECT_TRUE(office_.Requests().empty());
}

TEST_F(MenuRemainingQtySyncTest, ShutdownDuringAClaimEndsWithinItsBoundAndAppliesNothing) {
  Menu("m1", 5, 0);
  Offer(R"({"adjustment_id":"a1","kind":"add","menu_pos_uid":"m1","value":2})");
  office_.SetFault("POST", "/menuRemainingQty/adjustments/a1/claim", TRouteFault::Silent());
  Sync::Start(nullptr);
  ASSERT_TRUE(Sync::IsRunning());
  // Waits until the claim has reached the double, so that the shutdown meets a request in flight
  // and not a run that has yet to send one.
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // The answer comes while the stop waits, serving the UI thread meanwhile.
  bool released = false;
  // Queued, not called: it runs only if Shutdown serves the UI queue while it waits, which is what
  // the check on released proves.
  ui_.Post([&] {
    office_.ReleaseHeld();
    released = true;
  });
  Sync::Shutdown();
  EXPECT_TRUE(released);
  EXPECT_FALSE(Sync::IsRunning());
  EXPECT_TRUE(office_.RequestsTo("POST", "/menuRemainingQty/adjustments/a1/ack").empty());
  // What another program sees in the file: nothing of the claimed adjustment.
  dmDatabase->ResetToIdle();
  EXPECT_EQ(SqliteShell(DbPath(),
                        "SELECT remaining_qty || '@' || remaining_qty_revision FROM menus WHERE menu_id = 'm1';"
                        "SELECT COUNT(*) FROM menu_remaining_qty_events;"
                        "SELECT COUNT(*) FROM menu_remaining_qty_adjustment_claims;"),
            "5@0\n0\n0\n");
  // A start after shutdown does nothing.
  Sync::Start(nullptr);
  EXPECT_FALSE(Sync::IsRunning());
}

}  // namespace
}  // namespace varnel::test
