// The guest order queue: approvals, notices and staff calls, their bounds,
// what the screens count and when the version moves.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "support/TestEnv.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel::test {
namespace {

using G = TGuestQrOrderService;

// The link id is built from the request id as written, so its case tells later which of two
// entries was kept.
TGuestApprovalItem Approval(const std::string& requestId, const std::string& tableId = "t1") {
  TGuestApprovalItem a;
  a.RequestId = requestId;
  a.LinkId = "link-" + requestId;
  a.TableId = tableId;
  a.ItemCount = 2;
  a.TotalAmount = 9000;
  a.State = TGuestApprovalState::AcceptFailed;  // entering resets it
  a.LastError = "old";
  return a;
}

TGuestCallItem Call(const std::string& id, const std::string& reason) {
  TGuestCallItem c;
  c.CallId = id;
  c.TableId = "t1";
  c.Reason = reason;
  return c;
}

// The queue is reached through static calls and outlives a test, so it is reset on both sides:
// nothing comes in from an earlier test and nothing is left for the next.
class GuestQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { G::ResetForTests(); }
  void TearDown() override { G::ResetForTests(); }
};

TEST_F(GuestQueueTest, ARequestIdIsQueuedOnceWhateverItsCase) {
  const int v0 = G::GetQueueVersion();
  // Of these three adds only the first counts: the second is the same id in another case, and the
  // third is blank once trimmed.
  G::AddPendingApproval(Approval("REQ-1"));
  G::AddPendingApproval(Approval("req-1"));
  G::AddPendingApproval(Approval("   "));
  EXPECT_EQ(G::CountPendingApprovals(), 1);
  EXPECT_EQ(G::GetQueueVersion(), v0 + 1) << "only the change counts";
  TGuestApprovalItem item;
  ASSERT_TRUE(G::GetPendingApprovalAt(0, item));
  EXPECT_EQ(item.State, TGuestApprovalState::Waiting);
  EXPECT_EQ(item.LastError, "");
  // The first entry wins; the later duplicate does not replace its link id.
  EXPECT_EQ(item.LinkId, "link-REQ-1");
  EXPECT_TRUE(G::HasPendingApproval("Req-1"));
  // Table ids are matched ignoring case too: the item was queued for "t1".
  EXPECT_TRUE(G::HasPendingApprovalForTable("T1"));
  EXPECT_EQ(G::IndexOfPendingApproval("req-1"), 0);
  // With one item, index 1 is past the end and gives false.
  EXPECT_FALSE(G::GetPendingApprovalAt(1, item));

  G::AddPendingApproval(Approval("req-2", "t2"));
  std::vector<TGuestApprovalItem> items;
  G::SnapshotPendingApprovals(items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].RequestId, "req-2") << "in arrival order";
  EXPECT_EQ(G::IndexOfPendingApproval("req-2"), 1);

  const int v1 = G::GetQueueVersion();
  G::RemovePendingApproval("REQ-1");
  EXPECT_EQ(G::GetQueueVersion(), v1 + 1);
  EXPECT_FALSE(G::HasPendingApproval("req-1"));
  G::RemovePendingApproval("req-1");
  EXPECT_EQ(G::GetQueueVersion(), v1 + 1) << "nothing removed, nothing to show";
}

TEST_F(GuestQueueTest, AnApprovedRequestIsRememberedAndLeavesTheQueue) {
  G::AddPendingApproval(Approval("req-1"));
  EXPECT_FALSE(G::IsRequestApproved("req-1"));
  // Remembering an approval also takes the request out of the queue; no separate remove is needed.
  G::RememberApprovedRequest("req-1");
  EXPECT_TRUE(G::IsRequestApproved("REQ-1"));
  EXPECT_EQ(G::CountPendingApprovals(), 0);
  G::AddPendingApproval(Approval("req-3"));
  // The two counters differ: the epoch moves on every clear, even of an empty queue, while the
  // version moves only when the screens have something new to show. Over two clears the epoch
  // gains 2 and the version 1.
  const int epoch = G::GetQueueEpoch(), version = G::GetQueueVersion();
  G::ClearQueue();
  EXPECT_EQ(G::GetQueueEpoch(), epoch + 1);
  EXPECT_EQ(G::GetQueueVersion(), version + 1);
  EXPECT_EQ(G::CountPendingApprovals(), 0);
  EXPECT_TRUE(G::IsRequestApproved("req-1")) << "approved ids outlive a cleared queue";
  G::ClearQueue();
  EXPECT_EQ(G::GetQueueVersion(), version + 1) << "an empty queue cleared shows nothing new";
  EXPECT_EQ(G::GetQueueEpoch(), epoch + 2);
}

TEST_F(GuestQueueTest, RememberedIdsAreBoundedToTheNewest) {
  // Of 201 ids added in turn, 101 are left, numbers 101 to 201. Seen notices and approved requests
  // are kept in separate sets with the same bound.
  for (int i = 1; i <= 201; ++i) {
    TGuestNoticeItem n;
    n.RequestId = "n-" + std::to_string(i);
    G::AddNotice(n);
    G::RememberApprovedRequest("a-" + std::to_string(i));
  }
  EXPECT_EQ(G::SeenNoticeIdCountForTests(), 101u);
  EXPECT_EQ(G::ApprovedIdCountForTests(), 101u);
  EXPECT_FALSE(G::IsRequestApproved("a-100")) << "the oldest hundred went";
  EXPECT_TRUE(G::IsRequestApproved("a-101"));
  EXPECT_TRUE(G::IsRequestApproved("a-201"));
  // A notice whose id was forgotten is announced again; a remembered one is not.
  TGuestNoticeItem n;
  // Number 150 lies within the kept range, so adding it changes nothing; number 1 does not, so it
  // counts as new and moves the version by one.
  const int v = G::GetQueueVersion();
  n.RequestId = "n-150";
  G::AddNotice(n);
  EXPECT_EQ(G::GetQueueVersion(), v);
  n.RequestId = "n-1";
  G::AddNotice(n);
  EXPECT_EQ(G::GetQueueVersion(), v + 1);
}

TEST_F(GuestQueueTest, ASeenNoticeIsDroppedEvenAfterItWasTaken) {
  TGuestNoticeItem n;
  n.RequestId = "g-1";
  n.ItemsSummary = "Coffee 2";
  G::AddNotice(n);
  TGuestNoticeItem taken;
  const int v = G::GetQueueVersion();
  // Taking removes the notice from the list, but its id stays among the seen ones. Without that,
  // the same order arriving in a later poll would be announced again.
  ASSERT_TRUE(G::TakeNextNotice(taken));
  EXPECT_EQ(taken.ItemsSummary, "Coffee 2");
  EXPECT_EQ(G::GetQueueVersion(), v) << "taking does not move the version";
  G::AddNotice(n);
  EXPECT_FALSE(G::TakeNextNotice(taken));
}

// The version tells the screens to redraw, so a poll that brings the same calls must leave it
// alone.
TEST_F(GuestQueueTest, TheStaffCallListMovesTheVersionOnlyWhenItChanged) {
  struct TStep {
    const char* name;
    std::vector<TGuestCallItem> calls;
    bool moves;
  };
  // The call is passed by value, so stamping it changes only the copy used in that step.
  auto with = [](TGuestCallItem c, const char* created) {
    c.CreatedAt = created;
    return c;
  };
  // Each step is compared with the list the step before it left, so the steps depend on their
  // order. A different reason or position counts as a change; a different creation time does not.
  const TStep steps[] = {
      {"first list", {Call("c1", "water"), Call("c2", "bill")}, true},
      {"the same calls again", {Call("c1", "water"), Call("c2", "bill")}, false},
      {"only a time stamp differs", {with(Call("c1", "water"), "later"), Call("c2", "bill")}, false},
      {"a reason changed at one place", {Call("c1", "water"), Call("c2", "help")}, true},
      {"the order changed", {Call("c2", "help"), Call("c1", "water")}, true},
      {"one call fewer", {Call("c2", "help")}, true},
      {"empty", {}, true},
      {"empty again", {}, false},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.name);
    const int v = G::GetQueueVersion();
    G::SetStaffCalls(s.calls);
    EXPECT_EQ(G::GetQueueVersion(), s.moves ? v + 1 : v);
    // The count follows the list in each step, whether or not the version moved.
    EXPECT_EQ(G::CountOpenStaffCalls(), static_cast<int>(s.calls.size()));
  }
  G::SetStaffCalls({Call("c1", "water"), Call("c2", "side")});
  std::vector<TGuestCallItem> open;
  G::SnapshotOpenStaffCalls(open);
  ASSERT_EQ(open.size(), 2u);
  TGuestCallItem call;
  ASSERT_TRUE(G::GetOpenStaffCallAt(1, call));
  EXPECT_EQ(call.Reason, "side");
  EXPECT_FALSE(G::GetOpenStaffCallAt(2, call));
}

TEST_F(GuestQueueTest, StaffCallReasonsReadAsLabels) {
  SetAppLang(TAppLang::English);
  // Known reasons are matched trimmed and ignoring case, so " side " reads "Side dish". An unknown
  // one is shown as sent, only trimmed: " napkins " gives "napkins".
  const std::pair<const char*, const char*> cases[] = {
      {"WATER", "Water"}, {" side ", "Side dish"}, {"bill", "Bill"}, {"Help", "Help"}, {" napkins ", "napkins"}};
  for (const auto& [reason, label] : cases) {
    std::string text;
    G::StaffCallReasonLabel(reason, text);
    EXPECT_EQ(text, label) << reason;
  }
  // The label follows the app language at the time of the call, not the one set when the reason
  // arrived.
  SetAppLang(TAppLang::Korean);
  std::string text;
  G::StaffCallReasonLabel("water", text);
  EXPECT_EQ(text, "물");
}

// Adds a store profile and its default hall to the test database, because table names are looked
// up there. The hall is seeded under the same store id as the profile row.
class GuestQueueTablesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ExecSql("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
            "('local-default-store', 'Store', 't', 't')");
    DbWrite([] {
      TTableLayoutRepository().EnsureSchema();
      TTableLayoutRepository().SeedDefaultHall("local-default-store");
    });
  }
};

TEST_F(GuestQueueTablesTest, TableLabelsComeFromTheHubsTablesList) {
  std::string label;
  G::LookupTableName("LOCAL-HALL-TABLE-2", label);
  // An unknown id comes back as its own label, so a label that differs from the id is the sign
  // that the table was found.
  EXPECT_NE(label, "LOCAL-HALL-TABLE-2") << "found ignoring case";
  EXPECT_FALSE(label.empty());
  G::LookupTableName("no-such-table", label);
  EXPECT_EQ(label, "no-such-table");
  EXPECT_FALSE(G::TableHasActiveOrder("local-hall-table-2"));
  EXPECT_FALSE(G::TableHasActiveOrder(""));
  // With the table gone the lookup itself fails. The label must then still be usable and the
  // active order check must answer false, with no exception reaching the caller.
  ExecSql("DROP TABLE restaurant_tables");
  G::LookupTableName("local-hall-table-2", label);
  EXPECT_EQ(label, "local-hall-table-2") << "a failing list falls back to the id";
  EXPECT_FALSE(G::TableHasActiveOrder("local-hall-table-2"));
}

// Index and code convert both ways, but unknown input is treated differently: an index out of
// range still gives a code the guest can be sent, while unknown text gives -1, meaning that no
// reason is preselected.
TEST(GuestDeclineReasonTest, ThePanelsReasonIndexGivesTheGuestsCode) {
  const std::pair<int, const char*> reasons[] = {{0, "sold_out"}, {1, "not_now"}, {2, "ask_staff"}};
  for (const auto& [index, code] : reasons) {
    EXPECT_EQ(DeclineReasonCode(index), code);
    EXPECT_EQ(DeclineReasonIndex(code), index) << "a default reason's index";
  }
  EXPECT_EQ(DeclineReasonCode(7), "ask_staff");
  // The text is trimmed and compared ignoring case before the lookup.
  EXPECT_EQ(DeclineReasonIndex(" NOT_NOW "), 1);
  EXPECT_EQ(DeclineReasonIndex(""), -1) << "no default";
  EXPECT_EQ(DeclineReasonIndex("later"), -1);
}

}  // namespace
}  // namespace varnel::test
