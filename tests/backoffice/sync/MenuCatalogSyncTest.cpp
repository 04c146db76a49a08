// The two-way menu catalog sync against the back-office double: the first
// pull-only run, the push batch and what its answer marks (server ids, drops,
// held links, dead letters), rate limits and repeated failures, an answer
// lost after the back office stored the push, the chunked merge with its
// phases, and sign-out and shutdown in the middle of a merge.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "../BackOfficeFixture.h"
#include "backoffice/sync/CatalogPullMerger.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/Database.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"
#include "data/MenuCatalogRepository.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "support/DroppingProxy.h"
#include "support/HostileJson.h"
#include "support/JsonMembers.h"
#include "support/QueryRowCounter.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using Sync = TMenuCatalogSyncService;
using json = nlohmann::json;

// Runs the two-way catalog sync end to end against office_ and checks what it leaves behind: local
// rows, the stored etag, the requests sent and the log. A test seeds rows with the static helpers,
// shapes the answer through Snapshot or office_.EditStore, and lets RunOnce serve one run. Sync
// keeps its state in statics, so it is reset before and after each test. The etag stored under
// EtagKey chooses the path: without one a run only pulls, which is why most push tests begin with
// SetEtag.
class MenuCatalogSyncTest : public BackOfficeTest {
 protected:
  // The order matters: the base fixture comes up first, then the sync's static state is cleared,
  // then the store is signed in, since a start is refused while signed out. The tables are emptied
  // with referring rows first: links before menus and groups, items before groups, menus before
  // categories.
  void SetUp() override {
    BackOfficeTest::SetUp();
    Sync::ResetForTests();
    SignIn();
    for (const char* t : {"menu_option_groups", "option_items", "option_groups", "menus", "menu_categories",
                          "catalog_sync_issues"})
      Exec(std::string("DELETE FROM ") + t);
    // The pattern takes both the images setting and its last-synced baseline. A difference left
    // between the two would count as one pending row and add storeSettings to the next push, which
    // the exact checks on bodies and counts would notice.
    Exec("DELETE FROM app_settings WHERE setting_key LIKE 'sales_menu_images%'");
  }
  // Undoes SetUp in reverse: the sync's static state goes while the base fixture is still up.
  void TearDown() override {
    Sync::ResetForTests();
    BackOfficeTest::TearDown();
  }

  // The local store profile id, which the seeded rows carry. It is a different value from
  // kStoreId, by which the back-office double files its state; the etag key takes both.
  static std::string Store() { return TStoreContextService::GetStoreId(); }
  // Built afresh on each call because the server's base URL is part of the key. A test that
  // changes the URL has to do so before SetEtag, or the baseline would be filed under a key the
  // run does not look up.
  static std::string EtagKey() {
    return Sync::BuildEtagKey(TServerSessionService::GetServerBaseUrl(), kStoreId, Store());
  }
  // Stores the baseline that lets a run push. "v1" matches what the double answers by default, so
  // the pull after the push gets a 304 and merges nothing; "legacy" lets the run push but fetches
  // the whole snapshot.
  static void SetEtag(const std::string& v) {
    Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
         "VALUES (:k, :v, 'string', 'x')",
         {{"k", EtagKey()}, {"v", v}});
  }
  static std::string Etag() {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", EtagKey()}});
  }
  // Sets the body and the double's ETag separately. Tests that pass "" as etag leave the run to
  // find one in the body: its "etag" member, else its catalogVersion, where 42 becomes "v42", else
  // "legacy".
  void Snapshot(const std::string& body, const std::string& etag) {
    office_.EditStore(kStoreId, [&](TStoreState& s) {
      s.Catalog.SnapshotBody = body;
      s.Catalog.ETag = etag;
    });
  }
  // Returns a copy, so a count read before a run stays as it was and can be compared afterwards.
  // To see what a run added, call it again.
  TCatalogStoreState Catalog() const { return office_.Store(kStoreId)->Catalog; }
  // Gives a null json when nothing was pushed, so a check for an object fails cleanly instead of
  // reading the back of an empty list. The plain json type sorts members by name, so checks on
  // member order parse the body as ordered_json instead.
  json LastPush() const {
    const auto bodies = Catalog().SyncBodies;
    return bodies.empty() ? json() : json::parse(bodies.back());
  }

  // The id doubles as the name, so a name that differs from the id shows that something overwrote
  // the row. Empty code and serverId become NULL through NULLIF, and seq is cast because
  // parameters are handed over as text.
  static void Category(const std::string& id, const std::string& status, int seq, const std::string& code = "",
                       const std::string& serverId = "") {
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, is_active, "
         "is_deleted, sync_status, local_change_seq, server_id, created_at, updated_at) VALUES (:id, :s, "
         "NULLIF(:code, ''), :id, 1, 1, 0, :st, CAST(:seq AS INTEGER), NULLIF(:sid, ''), 'x', 'x')",
         {{"id", id}, {"s", Store()}, {"code", code}, {"st", status}, {"seq", std::to_string(seq)},
          {"sid", serverId}});
  }
  // The tax treatment is a single blank on purpose: the push has to treat it as not set and send
  // null with hasExplicitTaxTreatment false. updatedAt decides the place in the push, oldest
  // first, and the default is the same for each menu, so tests on order pass their own.
  static void Menu(const std::string& id, const std::string& status, int seq, const std::string& category = "",
                   const std::string& updatedAt = "2025-01-01T00:00:00") {
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, tax_treatment, "
         "sync_status, local_change_seq, created_at, updated_at) VALUES (:id, :s, NULLIF(:c, ''), :id, 4500, ' ', "
         ":st, CAST(:seq AS INTEGER), 'x', :at)",
         {{"id", id}, {"s", Store()}, {"c", category}, {"st", status}, {"seq", std::to_string(seq)},
          {"at", updatedAt}});
  }
  // A serverId given here is what a link to this group sends as optionGroupServerId; left empty,
  // the column is NULL.
  static void Group(const std::string& id, const std::string& status, int seq, const std::string& serverId = "") {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, sync_status, "
         "local_change_seq, server_id, created_at, updated_at) VALUES (:id, :s, :id, 'single', :st, "
         "CAST(:seq AS INTEGER), NULLIF(:sid, ''), 'x', 'x')",
         {{"id", id}, {"s", Store()}, {"st", status}, {"seq", std::to_string(seq)}, {"sid", serverId}});
  }
  // Items carry no store id of their own; they belong to a store through their group. A pending
  // item therefore has to bring its group into the push.
  static void Item(const std::string& id, const std::string& group, const std::string& status, int seq, int sort) {
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, sort_order, sync_status, "
         "local_change_seq, created_at, updated_at) VALUES (:id, :g, :id, 500, CAST(:sort AS INTEGER), :st, "
         "CAST(:seq AS INTEGER), 'x', 'x')",
         {{"id", id}, {"g", group}, {"st", status}, {"seq", std::to_string(seq)}, {"sort", std::to_string(sort)}});
  }
  // Neither the menu nor the group has to exist, which one test uses to seed a link to a group
  // that is not there.
  static void Link(const std::string& id, const std::string& menu, const std::string& group,
                   const std::string& status, int seq) {
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, sync_status, "
         "local_change_seq, created_at, updated_at) VALUES (:id, :m, :g, 1, :st, CAST(:seq AS INTEGER), 'x', 'x')",
         {{"id", id}, {"m", menu}, {"g", group}, {"st", status}, {"seq", std::to_string(seq)}});
  }
  // Joins status and server id into one value, for example "synced|1000" or "pending_sync|null".
  // IFNULL is needed because in SQL joining text with NULL gives NULL, which would hide the status
  // as well.
  static std::string Status(const char* table, const char* key, const std::string& id) {
    return Text(std::string("SELECT sync_status || '|' || IFNULL(server_id, 'null') FROM ") + table + " WHERE " +
                    key + " = :id",
                {{"id", id}});
  }

  // Starts a run and serves its steps until OnDone ran; false when none started.
  bool RunOnce() {
    bool done = false;
    // The callback runs from the calls ui_ serves, so it cannot have run yet when Start returns.
    // That makes the IsRunning check just below a reliable sign of whether the start was accepted.
    Sync::Start([&](TMenuCatalogSyncThread* sender) {
      EXPECT_NE(sender, nullptr);
      done = true;
    });
    // A refused start leaves nothing running and does not call back, so waiting would only run
    // into the time limit. Tests use the false result to check refusals such as signed out or
    // cooling down.
    if (!Sync::IsRunning()) return false;
    EXPECT_TRUE(ui_.ServeUntil([&] { return done; }, 20000));
    return true;
  }
  // Serves the run's calls one at a time until pred holds.
  void ServeOneByOneUntil(const std::function<bool()>& pred) {
    // The predicate is checked between single UI calls, which lets a test stop right after the
    // first merge chunk; serving everything queued could carry the merge past that point. The
    // deadline turns a run that hangs into a failed check after 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      // An empty queue means the worker is still busy, so the loop sleeps a millisecond instead of
      // spinning.
      if (!ui_.RunOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pred());
  }
  // Counts the incidents still pending on the bus, so a test can tell one report for a series of
  // failures from one report per failure.
  static int IncidentsWithCode(const std::string& code) {
    int n = 0;
    for (const auto& i : DiagIncidentBus::PendingIncidents()) n += i.ErrorCode == code ? 1 : 0;
    return n;
  }
  // A snapshot of n categories "cat-0" ... whose merge takes several chunks.
  static std::string ManyCategories(int n) {
    // At 200 rows a chunk, 450 categories need three chunks (200, 200 and 50), which leaves room
    // to interrupt the merge after the first. The posUids are stable, so a second pull finds the
    // rows stored by the first instead of adding them again.
    json root = {{"etag", "v-big"}, {"categories", json::array()}};
    for (int i = 0; i < n; ++i)
      root["categories"].push_back({{"id", 10000 + i}, {"posUid", "cat-" + std::to_string(i)}, {"name", "C"}});
    return root.dump();
  }
};

// Walks through the three states of the baseline: none stored, a real etag, and "legacy". With
// none stored the local row is not pushed and must stay pending, while the pull stores the etag
// that allows the next run to push.
TEST_F(MenuCatalogSyncTest, TheFirstRunOnlyPullsAndLaterRunsPushAgainstTheStoredEtag) {
  Category("c1", "pending_sync", 1);
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePullOnly);
  EXPECT_TRUE(office_.RequestsTo("POST", "/menuCatalog/sync").empty());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: no baseline etag"), 1);
  EXPECT_EQ(Etag(), "v1");
  EXPECT_TRUE(Sync::WasPullApplied());
  EXPECT_EQ(Status("menu_categories", "category_id", "c1"), "pending_sync|null");

  // Now the push goes first; the unchanged snapshot answers 304.
  office_.ClearRequests();
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePushed);
  const auto gets = office_.RequestsTo("GET", "/menuCatalog/snapshot");
  ASSERT_EQ(gets.size(), 1u);
  // The stored etag goes back as it was received. The 304 that follows counts as an applied pull
  // although nothing is merged.
  EXPECT_EQ(gets[0].Header("If-None-Match"), "v1");
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: catalog unchanged (304), skip merge"), 1);
  EXPECT_TRUE(Sync::WasPullApplied());
  // The double hands out server ids from 1000 upwards in the order it first sees the rows, so c1
  // gets 1000 and c2, pushed later, gets 1001. Other tests rely on the same numbering.
  EXPECT_EQ(Status("menu_categories", "category_id", "c1"), "synced|1000");
  EXPECT_EQ(Text("SELECT last_synced_at FROM menu_categories WHERE category_id = 'c1'"), "2025-03-07T05:00:00Z");

  // "legacy" pushes as usual but asks for the whole snapshot.
  SetEtag("legacy");
  // local_only is pushed just as pending_sync is.
  Category("c2", "local_only", 1);
  office_.ClearRequests();
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePushed);
  ASSERT_EQ(office_.RequestsTo("GET", "/menuCatalog/snapshot").size(), 1u);
  // "legacy" is a local placeholder and not an etag of the server, so it must not be sent as
  // If-None-Match. The full answer then replaces it with the real "v1".
  EXPECT_FALSE(office_.RequestsTo("GET", "/menuCatalog/snapshot")[0].HasHeader("If-None-Match"));
  EXPECT_EQ(Status("menu_categories", "category_id", "c2"), "synced|1001");
  EXPECT_EQ(Etag(), "v1");
}

// Seeds one row for each way into the push and each way to be left out. A pending child takes its
// parent along: i1 brings the synced group g1 with both of its items, and l3 brings the synced
// menu m3. A held link, a row in sync_error and rows without a change stay out.
TEST_F(MenuCatalogSyncTest, ThePushCarriesEveryPendingRowAndItsAnswerMarksThem) {
  SetEtag("v1");
  // The server id 77 is known before the push, so the menu in this category sends it as
  // categoryServerId. The answer then replaces it with the double's own id, 1000.
  Category("c1", "pending_sync", 3, "", "77");
  Category("c-synced", "synced", 1);
  Group("g1", "synced", 1, "55");
  Item("i2", "g1", "synced", 1, 2);
  Item("i1", "g1", "pending_sync", 2, 1);
  Group("g2", "synced", 1);
  Menu("m1", "pending_sync", 4, "c1", "2025-01-02T00:00:00");
  Link("l1", "m1", "g1", "pending_sync", 1);
  Link("l2", "m1", "g2", "sync_hold", 1);
  Menu("m2", "sync_error", 1);
  Menu("m3", "synced", 1, "", "2025-01-01T00:00:00");
  Link("l3", "m3", "g2", "local_only", 1);
  int pending = -1, errors = -1;
  ASSERT_TRUE(Sync::GetSyncPendingSummary(Store(), pending, errors));
  EXPECT_EQ(pending, 5);  // c1, i1, m1, l1, l3; the held link counts nowhere
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(Sync::GetSyncHoldCount(Store()), 1);

  ASSERT_TRUE(RunOnce());
  // The log counts the top-level entries of the batch: one category, one option group and two
  // menus make 4. The summary above counts changed rows wherever they sit and so gives 5.
  EXPECT_EQ(CountLog("MenuCatalogSyncService: starting sync thread, pending rows=4"), 1);
  const json body = LastPush();
  ASSERT_TRUE(body.is_object());
  EXPECT_FALSE(body.contains("storeSettings"));
  ASSERT_EQ(body["categories"].size(), 1u);
  EXPECT_EQ(body["categories"][0],
            json::parse(R"({"posUid":"c1","categoryCode":null,"name":"c1","sortOrder":1,"isActive":true,"isDeleted":false,)"
            R"("defaultTaxTreatment":null,"kitchenPrinterProfileCode":null})"));
  ASSERT_EQ(body["optionGroups"].size(), 1u);
  EXPECT_EQ(body["optionGroups"][0]["posUid"], "g1");
  ASSERT_EQ(body["optionGroups"][0]["items"].size(), 2u);  // all of the group's items, by sort order
  EXPECT_EQ(body["optionGroups"][0]["items"][0],
            json::parse(R"({"posUid":"i1","itemCode":null,"name":"i1","priceDelta":500,"isDefault":false,"isHidden":false,)"
            R"("sortOrder":1,"isDeleted":false})"));
  EXPECT_EQ(body["optionGroups"][0]["items"][1]["posUid"], "i2");
  ASSERT_EQ(body["menus"].size(), 2u);
  // m3 was last changed on 1 January and m1 on 2 January, so m3 goes first although it was seeded
  // later and is sent just for its link.
  EXPECT_EQ(body["menus"][0]["posUid"], "m3");  // oldest change first
  const json& m1 = body["menus"][1];
  EXPECT_EQ(m1["posUid"], "m1");
  EXPECT_EQ(m1["categoryPosUid"], "c1");
  EXPECT_EQ(m1["categoryServerId"], 77);
  EXPECT_EQ(m1["basePrice"], 4500);
  // The blank tax treatment seeded by Menu counts as not set, so the flag is false and the value
  // null instead of a text holding a blank.
  EXPECT_EQ(m1["hasExplicitTaxTreatment"], false);
  EXPECT_TRUE(m1["taxTreatment"].is_null());
  EXPECT_TRUE(m1["description"].is_null());
  // m3 has no category, and then the member is left out altogether instead of being sent as null.
  EXPECT_FALSE(body["menus"][0].contains("categoryServerId"));
  ASSERT_EQ(m1["optionGroupLinks"].size(), 1u);  // the held link stays out
  EXPECT_EQ(m1["optionGroupLinks"][0],
            json::parse(R"({"posUid":"l1","optionGroupPosUid":"g1","optionGroupServerId":55,"sortOrder":1,)"
            R"("isRequiredOverride":null,"minSelectOverride":null,"maxSelectOverride":null})"));
  // Each row's members go in the order the push has always sent them; the
  // hub's catalog shares the runs between this push's own members.
  const auto sent = nlohmann::ordered_json::parse(Catalog().SyncBodies.back());
  EXPECT_EQ(MemberNames(sent["categories"][0]),
            "posUid,categoryCode,name,sortOrder,isActive,isDeleted,defaultTaxTreatment,kitchenPrinterProfileCode");
  EXPECT_EQ(MemberNames(sent["optionGroups"][0]),
            "posUid,groupCode,name,selectionType,minSelectCount,maxSelectCount,allowDuplicate,sortOrder,isActive,"
            "isDeleted,items");
  EXPECT_EQ(MemberNames(sent["optionGroups"][0]["items"][0]),
            "posUid,itemCode,name,priceDelta,isDefault,isHidden,sortOrder,isDeleted");
  EXPECT_EQ(MemberNames(sent["menus"][1]),
            "posUid,categoryPosUid,categoryServerId,menuCode,name,description,basePrice,"
            "hasExplicitTaxTreatment,taxTreatment,autoDiscountKind,autoDiscountValue,autoDiscountMinQuantity,"
            "autoDiscountReason,isRecommended,isSoldOut,isHidden,isDeleted,sortOrder,kitchenPrinterProfileCode,"
            "imagePresetKey,buttonColor,fontColor,optionGroupLinks");
  EXPECT_EQ(MemberNames(sent["menus"][1]["optionGroupLinks"][0]),
            "posUid,optionGroupPosUid,optionGroupServerId,sortOrder,isRequiredOverride,minSelectOverride,"
            "maxSelectOverride");

  // SqliteShell reads the database by its file path and not through the app's own connection, so
  // this shows what was really stored. The connection is put to idle beforehand.
  dmDatabase->ResetToIdle();
  // Ids follow the order of the body: c1 takes 1000, i1 1002, l3 1005, m1 1006 and l1 1007. The
  // gaps 1001, 1003 and 1004 fit g1, i2 and m3, which travelled with a child or a sibling. An
  // answer marks just the rows that were pending when the batch was built, so i2 and m3 keep their
  // missing server id.
  EXPECT_EQ(SqliteShell(DbPath(),
                        "SELECT category_id || '=' || sync_status || '|' || IFNULL(server_id, 'null') FROM "
                        "menu_categories ORDER BY 1;"
                        "SELECT option_item_id || '=' || sync_status || '|' || IFNULL(server_id, 'null') FROM "
                        "option_items ORDER BY 1;"
                        "SELECT menu_id || '=' || sync_status || '|' || IFNULL(server_id, 'null') FROM menus "
                        "ORDER BY 1;"
                        "SELECT menu_option_group_id || '=' || sync_status || '|' || IFNULL(server_id, 'null') "
                        "FROM menu_option_groups ORDER BY 1;"),
            "c-synced=synced|null\nc1=synced|1000\n"
            "i1=synced|1002\ni2=synced|null\n"
            "m1=synced|1006\nm2=sync_error|null\nm3=synced|null\n"  // m3 itself was not pending
            "l1=synced|1007\nl2=sync_hold|null\nl3=synced|1005\n");
  ASSERT_TRUE(Sync::GetSyncPendingSummary(Store(), pending, errors));
  EXPECT_EQ(pending, 0);
  // m2 is still in error: a push does not pick up such rows by itself, RetrySyncErrors has to make
  // them pending first.
  EXPECT_EQ(errors, 1);
}

// Guards against losing an edit made while its row is on the way. The answer may mark a row synced
// only if local_change_seq is still the one that was pushed, and the pull that follows must pass
// over a row that is pending.
TEST_F(MenuCatalogSyncTest, AnEditDuringThePushStaysPendingThroughThePullAndGoesOutNext) {
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  Snapshot(R"({"etag":"v2","categories":[{"id":1000,"posUid":"c1","name":"Server name"}]})", "v2");
  // The fault holds one push without answering, which gives the test a moment when the batch is
  // built and sent but not yet marked.
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Silent().Limit(1));
  bool done = false;
  Sync::Start([&](TMenuCatalogSyncThread*) { done = true; });
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // Raises the sequence from 1 to 2, as an edit does. The answer belongs to sequence 1, so it must
  // leave status and server id alone; marking the row synced here would mean "Tea" is not sent.
  Exec("UPDATE menu_categories SET name = 'Tea', local_change_seq = 2, sync_status = 'pending_sync' "
       "WHERE category_id = 'c1'");
  Sync::MarkLocalChange();
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }, 20000));
  EXPECT_EQ(Text("SELECT name || '|' || sync_status || '|' || local_change_seq || '|' || IFNULL(server_id, "
                 "'null') FROM menu_categories WHERE category_id = 'c1'"),
            "Tea|pending_sync|2|null");
  // The etag moves on although the pull kept the local row. That loses nothing, because the
  // pending row goes out with the next push.
  EXPECT_EQ(Etag(), "v2");
  EXPECT_TRUE(Sync::WasPullApplied());

  EXPECT_FALSE(Sync::HasSettledLocalChange());
  clock_.AdvanceMs(5000);
  EXPECT_TRUE(Sync::HasSettledLocalChange());
  ASSERT_TRUE(RunOnce());
  // The run took the change with it, so the mark is gone. The second push gets 1000 again, since
  // the double keeps one id for a posUid.
  EXPECT_FALSE(Sync::HasSettledLocalChange());
  ASSERT_EQ(Catalog().SyncBodies.size(), 2u);
  EXPECT_EQ(LastPush()["categories"][0]["name"], "Tea");
  EXPECT_EQ(Text("SELECT name || '|' || sync_status || '|' || server_id FROM menu_categories"), "Tea|synced|1000");
}

// A link dropped for a missing group cannot be mended by sending it again, so it waits in
// sync_hold until its group is sent. Three runs show this: the drop, a push of the menu without
// the group, and a push with the group.
TEST_F(MenuCatalogSyncTest, ADroppedLinkIsHeldUntilItsGroupIsSentAndADroppedRowKeepsItsRow) {
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  Group("g1", "synced", 1, "55");
  Menu("m1", "pending_sync", 1);
  Link("l1", "m1", "g1", "pending_sync", 1);
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.DropPosUids = {"l1", "c1"};
    s.Catalog.DropReasons["l1"] = "group_missing";
  });
  ASSERT_TRUE(RunOnce());
  // A dropped category is marked synced without a server id and is not sent again and again.
  // Unlike the link it gets no hold and no issue.
  EXPECT_EQ(Status("menu_categories", "category_id", "c1"), "synced|null");
  EXPECT_EQ(CountLog("MenuCatalogSyncService: server dropped category: c1"), 1);
  EXPECT_EQ(Status("menu_option_groups", "menu_option_group_id", "l1"), "sync_hold|null");
  // The issue id is made of entity type, row id and change sequence, here menu_option_group, l1
  // and 1.
  EXPECT_EQ(Text("SELECT issue_id || '|' || entity_type || '|' || error_code || '|' || status || '|' || "
                 "retry_count FROM catalog_sync_issues"),
            "menu_option_group:l1:1|menu_option_group|group_missing|open|1");
  EXPECT_EQ(CountLog("MenuCatalogSyncService: link held for operator decision (group_missing): l1"), 1);
  EXPECT_EQ(Sync::GetSyncHoldCount(Store()), 1);
  // The drop asks for the whole snapshot.
  ASSERT_EQ(office_.RequestsTo("GET", "/menuCatalog/snapshot").size(), 1u);
  // An answer with a drop means the two sides differ, so the etag is left out of the request. With
  // it, a 304 could leave the difference in place.
  EXPECT_FALSE(office_.RequestsTo("GET", "/menuCatalog/snapshot")[0].HasHeader("If-None-Match"));

  // Edited without its group being sent: the link stays held and out of the push.
  office_.EditStore(kStoreId, [](TStoreState& s) { s.Catalog.DropPosUids.clear(); });
  Exec("UPDATE menus SET sync_status = 'pending_sync', local_change_seq = 2 WHERE menu_id = 'm1'");
  // Editing the menu alone does not release the link: the server still lacks the group, so sending
  // the link would just be dropped again.
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(LastPush()["menus"][0]["optionGroupLinks"].empty());
  EXPECT_EQ(Status("menu_option_groups", "menu_option_group_id", "l1"), "sync_hold|null");

  // The group is pending again: the link goes with it and its issue ends.
  Exec("UPDATE option_groups SET sync_status = 'pending_sync', local_change_seq = 2 WHERE option_group_id = 'g1'");
  // The group's own change is what releases the link. m1 is synced by now, yet it goes into the
  // push because it carries the released link.
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: released 1 held link(s), option group is being sent"), 1);
  ASSERT_EQ(LastPush()["menus"].size(), 1u);
  EXPECT_EQ(LastPush()["menus"][0]["optionGroupLinks"][0]["posUid"], "l1");
  // The id fits what was accepted so far: m1 took 1000 in the first run and g1 1001 in this one,
  // so l1 gets 1002. The dropped rows used up none.
  EXPECT_EQ(Status("menu_option_groups", "menu_option_group_id", "l1"), "synced|1002");
  EXPECT_EQ(Text("SELECT status FROM catalog_sync_issues"), "resolved");
  EXPECT_EQ(Sync::GetSyncHoldCount(Store()), 0);
}

// The same hold as for a plain drop, reached through the conflict list of an answer that gives no
// mapping for the links. A link is held just when the conflict names a row of the batch together
// with a reason.
TEST_F(MenuCatalogSyncTest, ALinkTheServerDroppedInAConflictIsHeldAndADeleteWinnerForcesAFullPull) {
  SetEtag("v1");
  Group("g1", "synced", 1, "55");
  Menu("m1", "pending_sync", 1);
  Link("l1", "m1", "g1", "pending_sync", 1);
  Link("l2", "m1", "g-none", "pending_sync", 1);
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.UnmappedPosUids = {"l1", "l2"};
    // Four entries, one case each: l1 with a reason is held, l-other is not in the batch and
    // leaves no trace, l2 has no reason and stays pending, and the menu entry has "delete" as its
    // winner. The log still counts all four.
    s.Catalog.ConflictsJson =
        R"([{"entityType":"menu_option_group","conflictKind":"link_dropped","posUid":"l1","reason":"group_missing",)"
        R"("winner":"server"},{"entityType":"menu_option_group","conflictKind":"link_dropped","posUid":"l-other",)"
        R"("reason":"group_missing"},{"entityType":"menu_option_group","conflictKind":"link_dropped","posUid":"l2"},)"
        R"({"entityType":"menu","conflictKind":"field","posUid":"m1","reason":"x","winner":"delete"}])";
  });
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: server resolved 4 conflict(s), see server conflict log"), 1);
  EXPECT_EQ(Status("menu_option_groups", "menu_option_group_id", "l1"), "sync_hold|null");
  // Without a reason and without a mapping nothing is known about l2, so it stays pending and goes
  // out again.
  EXPECT_EQ(Status("menu_option_groups", "menu_option_group_id", "l2"), "pending_sync|null");  // no reason given
  EXPECT_EQ(Column("SELECT issue_id || '|' || error_code FROM catalog_sync_issues"), "menu_option_group:l1:1|group_missing");
  EXPECT_EQ(CountLog("MenuCatalogSyncThread.ApplyPushMappings: server-side drop, forcing full pull"), 1);
  ASSERT_EQ(office_.RequestsTo("GET", "/menuCatalog/snapshot").size(), 1u);
  EXPECT_FALSE(office_.RequestsTo("GET", "/menuCatalog/snapshot")[0].HasHeader("If-None-Match"));
}

// A rejected batch should put just the rows at fault into sync_error, so that the others can go
// out next time. If the answer names no row of the batch, the whole batch is marked, since
// resending it unchanged would meet the same answer.
TEST_F(MenuCatalogSyncTest, DeadLettersMarkTheNamedRowsOrElseTheWholeBatch) {
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  Menu("m1", "pending_sync", 2);
  Menu("m2", "pending_sync", 1);
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.SyncStatus = 400;
    // Covers the forms a row can take: type "menu" with "err" and "code", the table name
    // "menu_categories" with "errorCode", a posUid that was not in the batch, and an unknown type.
    // The last carries the posUid of m2, which must not be marked because of it.
    s.Catalog.DeadLetterBody =
        R"({"err":"invalid batch","rows":[{"entityType":"menu","posUid":"m1","err":"price too high",)"
        R"("field":"basePrice","code":"E7"},{"entityType":"menu_categories","posUid":"c1","errorCode":"dup"},)"
        R"({"entityType":"menu","posUid":"zz","message":"unknown"},{"entityType":"coupon","posUid":"m2"}]})";
  });
  const int gets = Catalog().SnapshotGets;
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomeDeadLetter);
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: push dead-letter (invalid batch)"), 1);
  EXPECT_EQ(CountLog("MenuCatalogSyncService: dead-letter marked 2 row(s)"), 1);
  EXPECT_EQ(CountLog("MenuCatalogSyncService: MarkOne skipped for unbatched posUid: zz"), 1);
  EXPECT_EQ(IncidentsWithCode("push_dead_letter"), 1);
  EXPECT_EQ(Catalog().SnapshotGets, gets + 1);  // the pull still runs
  dmDatabase->ResetToIdle();
  // Shows how the fields are filled. c1 has an errorCode but no message and gets a general text.
  // m1 has no errorCode, so its "err" text serves as both error code and message, while its "code"
  // E7 becomes the conflict code. The number at the end of each issue id is the row's change
  // sequence.
  EXPECT_EQ(SqliteShell(DbPath(),
                        "SELECT issue_id || '|' || entity_type || '|' || error_code || '|' || field_name || '|' || "
                        "error_message || '|' || conflict_code || '|' || status FROM catalog_sync_issues ORDER BY 1;"
                        "SELECT menu_id || '=' || sync_status FROM menus ORDER BY 1;"),
            "category:c1:1|category|dup||서버 검증 또는 동기화 오류가 발생했습니다.||open\n"
            "menu:m1:2|menu|price too high|basePrice|price too high|E7|open\n"
            "m1=sync_error\nm2=pending_sync\n");
  int pending = 0, errors = 0;
  ASSERT_TRUE(Sync::GetSyncPendingSummary(Store(), pending, errors));
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(errors, 2);

  // A 409 that names no row marks every unchanged row of the batch, without issues.
  office_.EditStore(kStoreId, [](TStoreState& s) {
    s.Catalog.SyncStatus = 409;
    s.Catalog.DeadLetterBody = R"({"err":"conflict"})";
  });
  // The batch now holds m2 alone, because m1 and c1 are in error and are not sent. Marking the
  // whole batch therefore touches one row.
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: dead-letter names no batch row; marking whole push batch"), 1);
  EXPECT_EQ(Status("menus", "menu_id", "m2"), "sync_error|null");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM catalog_sync_issues"), 2);

  // Retried, the rows go out again and their issues are resolved.
  office_.EditStore(kStoreId, [](TStoreState& s) { s.Catalog.SyncStatus = 200; });
  // Makes the rows in error pending again: m1, c1 and m2, so 3 pending and no errors. Their issues
  // are resolved once the next push goes through.
  Sync::RetrySyncErrors(Store());
  ASSERT_TRUE(Sync::GetSyncPendingSummary(Store(), pending, errors));
  EXPECT_EQ(pending, 3);
  EXPECT_EQ(errors, 0);
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePushed);
  EXPECT_EQ(Column("SELECT sync_status FROM menus ORDER BY menu_id"), "synced;synced");
  EXPECT_EQ(Column("SELECT status FROM catalog_sync_issues ORDER BY issue_id"), "resolved;resolved");
}

// One menu more than a batch takes. The rest has to stay pending and the capped flag has to tell
// the caller that another run is needed; the second run then sends the one left and clears the
// flag.
TEST_F(MenuCatalogSyncTest, EightyOneMenusGoOutOldestFirstEightyAtATime) {
  SetEtag("v1");
  for (int i = 0; i < 81; ++i) {
    char at[32];
    // Higher numbers are older: m80 is at 10:00:00 and m0, 80 seconds later, at 10:01:20. The
    // order of insertion is thus the reverse of the order expected in the push.
    std::snprintf(at, sizeof at, "2025-01-01T10:%02d:%02d", (80 - i) / 60, (80 - i) % 60);
    Menu("m" + std::to_string(i), "local_only", 1, "", at);
  }
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(Sync::WasMenuBatchCapped());
  EXPECT_EQ(CountLog("MenuCatalogSyncService.BuildPushBatch: menu batch capped at 80 (more pending next sweep)"), 1);
  ASSERT_EQ(LastPush()["menus"].size(), 80u);
  EXPECT_EQ(LastPush()["menus"][0]["posUid"], "m80");
  EXPECT_EQ(Column("SELECT menu_id FROM menus WHERE sync_status = 'local_only'"), "m0");  // the newest waits
  ASSERT_TRUE(RunOnce());
  EXPECT_FALSE(Sync::WasMenuBatchCapped());
  ASSERT_EQ(LastPush()["menus"].size(), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE sync_status = 'synced'"), 81);
}

// The images setting has no sync status of its own. It is pending while its value differs from the
// last-synced baseline, and that difference alone is enough to start a push and counts as one row.
TEST_F(MenuCatalogSyncTest, AChangedImagesSettingAloneIsPushedAndItsBaselineMovesOnlyWhenUnchanged) {
  SetEtag("v1");
  // The blanks around the 1 are deliberate: the value is compared and sent trimmed, as true.
  Exec("INSERT INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
       "('sales_menu_images_enabled', ' 1 ', 'boolean', '2025-03-07T13:00:00'), "
       "('sales_menu_images_last_synced', '0', 'boolean', '2025-03-01T00:00:00')");
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: starting sync thread, pending rows=1"), 1);
  EXPECT_EQ(Catalog().SyncBodies.back(),
            R"({"categories":[],"optionGroups":[],"menus":[],"storeSettings":{"salesMenuImagesEnabled":true}})");
  EXPECT_EQ(Text("SELECT TRIM(setting_value) FROM app_settings WHERE setting_key = 'sales_menu_images_last_synced'"),
            "1");

  // Pushed as "0", and touched again while that push was out: the baseline
  // stays, so the setting is still pending and goes out next time.
  Exec("UPDATE app_settings SET setting_value = '0', updated_at = '2025-03-07T13:10:00' "
       "WHERE setting_key = 'sales_menu_images_enabled'");
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Silent().Limit(1));
  bool done = false;
  Sync::Start([&](TMenuCatalogSyncThread*) { done = true; });
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // Changes the time stamp but not the value, as when someone switches the setting back and forth
  // during the push. The baseline may move only if the setting is as it was when the batch was
  // built, so here it stays at 1.
  Exec("UPDATE app_settings SET updated_at = '2025-03-07T13:11:00' WHERE setting_key = 'sales_menu_images_enabled'");
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }, 20000));
  EXPECT_EQ(json::parse(Catalog().SyncBodies.back())["storeSettings"]["salesMenuImagesEnabled"], false);
  EXPECT_EQ(Text("SELECT TRIM(setting_value) FROM app_settings WHERE setting_key = 'sales_menu_images_last_synced'"),
            "1");
  // The value 0 still differs from the baseline 1, so a third push goes out, and this time the
  // baseline follows.
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Catalog().SyncBodies.size(), 3u);
  EXPECT_EQ(Text("SELECT setting_value FROM app_settings WHERE setting_key = 'sales_menu_images_last_synced'"), "0");
}

// Separates two kinds of trouble. Server errors are counted and the third in a row reports one
// incident; a 429 adds no incident, sets a cool-down and skips the pull. Starts are refused until
// the cool-down is over or is cleared.
TEST_F(MenuCatalogSyncTest, ThreeFailedPushesGiveOneIncidentAndARateLimitCoolsDown) {
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  office_.EditStore(kStoreId, [](TStoreState& s) { s.Catalog.SyncStatus = 500; });
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(RunOnce());
    EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomeFailed);
  }
  EXPECT_EQ(IncidentsWithCode("push_fail"), 1);
  EXPECT_EQ(CountLog("retry next sweep"), 3);
  EXPECT_EQ(Catalog().SnapshotGets, 0);  // a failed push skips the pull

  office_.EditStore(kStoreId, [](TStoreState& s) { s.Catalog.SyncStatus = 200; });
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Answer(429, "30").Limit(2));
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomeRateLimited);
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: push rate limited (429), cooldown set, skip pull"), 1);
  // Both times are in days, so the factor 86400 turns the difference into seconds. The range
  // allows for the real length of the cool-down, from about 30 up to 60 seconds.
  const double left = (Sync::CooldownUntil() - NowLocal()) * 86400.0;
  EXPECT_GE(left, 29.5);
  EXPECT_LE(left, 60.5);
  EXPECT_FALSE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, rate-limit cooldown active"), 1);
  // 61 seconds lie beyond the upper bound checked above, so the cool-down is over whatever length
  // was set.
  clock_.AdvanceMs(61000);
  ASSERT_TRUE(RunOnce());  // the second 429
  EXPECT_FALSE(RunOnce());
  // Without this the second 429 would hold back the next start as well, as the refused run just
  // above shows.
  Sync::ClearCooldown();  // a manual sync
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePushed);
  EXPECT_EQ(IncidentsWithCode("push_fail"), 1);
  // A push that succeeds sets the count of failures in a row back to 0, so later failures start a
  // new series.
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("catalog", "push_fail"), 0);
}

// The device cannot tell a lost answer from a lost request, so it has to send again. That works
// because rows are known by posUid: the double gives the second push the ids it assigned in the
// first, and nothing is stored twice.
TEST_F(MenuCatalogSyncTest, APushAnswerLostAfterTheBackOfficeStoredItIsMappedNextRunWithoutDoubling) {
  // The back office is reached through a proxy that loses the first answer.
  TDroppingProxy proxy(office_.Port());
  ::setenv("VARNEL_SERVER_BASE_URL", proxy.BaseUrl().c_str(), 1);
  // Comes after the change of base URL, because the etag key contains that URL.
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  Menu("m1", "pending_sync", 1, "c1");
  proxy.DropNextAnswers(1);
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(proxy.Dropped(), 1);
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomeFailed);
  EXPECT_EQ(Catalog().SyncBodies.size(), 1u);
  EXPECT_EQ(Column("SELECT sync_status FROM menus UNION ALL SELECT sync_status FROM menu_categories"),
            "pending_sync;pending_sync");

  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomePushed);
  const TCatalogStoreState c = Catalog();
  EXPECT_EQ(c.SyncBodies.size(), 2u);
  EXPECT_EQ(c.ServerIds.size(), 2u);  // the same two rows, not four
  // Numbering starts at 1000, so 1002 as the next id means that two were given out over both
  // pushes.
  EXPECT_EQ(c.NextServerId, 1002);
  EXPECT_EQ(Status("menu_categories", "category_id", "c1"), "synced|" + std::to_string(c.ServerIds.at("c1")));
  EXPECT_EQ(Status("menus", "menu_id", "m1"), "synced|" + std::to_string(c.ServerIds.at("m1")));
  proxy.Stop();
}

// One pull-only run through each phase: categories, groups with items, menus, links, and the
// settings. No etag is stored, so the pending rows are not pushed first and the merge has to step
// around them.
TEST_F(MenuCatalogSyncTest, TheMergeKeepsLocalChangesAndAppliesEveryPhase) {
  Category("c-dirty", "pending_sync", 2);
  Category("c-code", "synced", 1, "HOT");
  Category("c-live", "synced", 1, "DEL");
  Category("c-del-uid", "synced", 1);
  Group("g-other", "synced", 1);
  Group("g-other2", "synced", 1);
  // Written out instead of using Item because the name must differ from the id to show which side
  // won. Its group g1 does not exist yet; the snapshot brings it.
  Exec("INSERT INTO option_items (option_item_id, option_group_id, name, sync_status, local_change_seq, "
       "created_at, updated_at) VALUES ('i-dirty', 'g1', 'Mine', 'pending_sync', 1, 'x', 'x')");
  Menu("m-old", "synced", 1);
  Menu("m-dirty", "pending_sync", 3);
  // These three decide the pruning, since the snapshot lists none of them by posUid. l-keep hangs
  // on a pending menu and stays, l-stale is synced on a synced menu and goes, l-pending is itself
  // a local change and stays.
  Link("l-keep", "m-dirty", "g-other", "synced", 1);
  Link("l-stale", "m-old", "g-other", "synced", 1);
  Link("l-pending", "m-old", "g-other2", "pending_sync", 1);
  // Link 903 names a menu the snapshot does not have and is passed over. Link 904 belongs to the
  // pending menu m-dirty and is not added either, and 902 meets the local pending link, which is
  // kept.
  const std::string snapshot = R"({
    "catalogVersion": "42", "serverTime": "2025-03-07T05:30:00Z",
    "storeSettings": {"salesMenuImagesEnabled": true},
    "categories": [
      {"id": 500, "posUid": "c-dirty", "name": "Server", "updated_at": "s1"},
      {"id": 501, "categoryCode": "HOT", "name": "Hot drinks", "sortOrder": "3", "updated_at": "s2"},
      {"id": 502, "categoryCode": "DEL", "name": "Gone", "isDeleted": true},
      {"id": 503, "posUid": "c-del-uid", "name": "Gone too", "isDeleted": true}
    ],
    "optionGroups": [
      {"id": 601, "posUid": "g1", "name": "Size", "selectionType": "single", "maxSelectCount": 2,
       "items": [{"id": 701, "itemCode": "S", "name": "Small", "priceDelta": 300},
                 {"id": 702, "posUid": "i-dirty", "name": "Server item"}]},
      {"id": 602, "posUid": "g-other2", "name": "Other"}
    ],
    "menus": [
      {"id": 801, "menuCode": "M-NEW", "name": "Latte", "categoryId": 501, "basePrice": 5000,
       "remainingQty": 5, "trackRemainingQty": true, "buttonColor": "ff0000", "fontColor": "bad",
       "hasExplicitTaxTreatment": true, "taxTreatment": "tax_free", "autoDiscountKind": ""},
      {"id": 802, "posUid": "m-old", "name": "Old menu", "categoryId": 999, "isHidden": true},
      {"id": 803, "posUid": "m-hidden", "name": "Secret", "isHidden": true, "categoryId": 500},
      {"id": 804, "posUid": "m-dirty", "name": "Server menu"}
    ],
    "menuOptionGroups": [
      {"id": 901, "menuId": 802, "optionGroupId": 601, "sortOrder": 2, "isRequiredOverride": true,
       "maxSelectOverride": 1},
      {"id": 902, "menuId": 802, "optionGroupId": 602},
      {"id": 903, "menuId": 999, "optionGroupId": 601},
      {"id": 904, "menuId": 804, "optionGroupId": 601}
    ]})";
  Snapshot(snapshot, "");
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(Sync::WasPullApplied());
  // Menus are held hidden while the merge is under way, so that none shows before its links are in
  // place. The end state follows the snapshot: Latte is visible, while Old menu and Secret are
  // hidden there and stay hidden.
  EXPECT_EQ(CountLog("MenuCatalogSyncService: unhide staged menus=2"), 1);
  EXPECT_EQ(CountLog("MenuCatalogSyncService: pull merge applied 11 row(s), etag=\"v42\""), 1);
  dmDatabase->ResetToIdle();
  // Values are cleaned on the way in: "ff0000" becomes "#FF0000", the unreadable font colour
  // becomes NULL, and category 999, which is unknown, leaves the menu without one. The remaining
  // quantity 5 is not taken over. The deleted category with code DEL is stored as a row of its
  // own, because matching it by code would have deleted the live c-live.
  EXPECT_EQ(
      SqliteShell(DbPath(),
                  "SELECT category_id, IFNULL(category_code, ''), name, sort_order, is_deleted, sync_status, "
                  "IFNULL(server_id, '') FROM menu_categories WHERE category_id LIKE 'c-%' ORDER BY 1;"
                  "SELECT COUNT(*), MAX(name), MAX(is_deleted) FROM menu_categories WHERE server_id = '502';"
                  "SELECT option_group_id, name, max_select_count, sync_status, server_id FROM option_groups "
                  "WHERE option_group_id = 'g1';"
                  "SELECT IFNULL(item_code, ''), name, price_delta, sync_status FROM option_items WHERE "
                  "option_group_id = 'g1' ORDER BY 1;"
                  "SELECT IFNULL(m.menu_code, ''), m.name, IFNULL(m.category_id, 'none'), m.is_hidden, "
                  "IFNULL(m.button_color, 'null'), IFNULL(m.font_color, 'null'), IFNULL(m.tax_treatment, 'null'), "
                  "m.auto_discount_kind, IFNULL(m.remaining_qty, 'null'), m.track_remaining_qty FROM menus m "
                  "LEFT JOIN menu_categories c ON c.category_id = m.category_id ORDER BY m.server_id;"
                  "SELECT l.menu_option_group_id = 'l-pending', g.option_group_id, l.sort_order, "
                  "IFNULL(l.is_required_override, 'null'), IFNULL(l.min_select_override, 'null'), "
                  "IFNULL(l.max_select_override, 'null'), l.sync_status, IFNULL(l.last_synced_at, '') FROM "
                  "menu_option_groups l JOIN option_groups g ON g.option_group_id = l.option_group_id ORDER BY 2;"
                  "SELECT setting_key, setting_value FROM app_settings WHERE setting_key LIKE 'sales_menu_images%' "
                  "ORDER BY 1;"),
      // The dirty row keeps its values; code matches update; a deleted pull never matches by code.
      "c-code|HOT|Hot drinks|3|0|synced|501\n"
      "c-del-uid||Gone too|0|1|synced|503\n"
      "c-dirty||c-dirty|1|0|pending_sync|\n"
      "c-live|DEL|c-live|1|0|synced|\n"
      "1|Gone|1\n"
      "g1|Size|2|synced|601\n"
      "|Mine|0|pending_sync\n"
      "S|Small|300|synced\n"
      "|m-dirty|none|0|null|null| |none|null|0\n"  // the dirty menu keeps its values
      "M-NEW|Latte|c-code|0|#FF0000|null|tax_free|none|null|0\n"
      "|Old menu|none|1|null|null|null|none|null|0\n"
      "|Secret|c-dirty|1|null|null|null|none|null|0\n"  // a kept category still maps
      "0|g-other|1|null|null|null|synced|\n"  // the dirty menu's links are not pruned
      "1|g-other2|1|null|null|null|pending_sync|\n"
      "0|g1|2|1|null|1|synced|2025-03-07T05:30:00Z\n"
      "sales_menu_images_enabled|1\n"
      "sales_menu_images_last_synced|1\n");
}

// Each successful pull has to leave some etag, or the next run would again only pull and local
// changes would not go out. A refused pull must leave none, or the refused snapshot would pass for
// merged.
TEST_F(MenuCatalogSyncTest, EtagsFallBackToLegacyAndABadValueAbortsTheMergeWithoutStoringOne) {
  Snapshot(R"({"categories":[{"id":1,"posUid":"c1","name":"A"}]})", "");
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Etag(), "legacy");

  // An unreadable value: the snapshot is refused before anything of it is stored.
  Exec("DELETE FROM app_settings WHERE setting_key = :k", {{"k", EtagKey()}});
  // c2 is good and stands before the bad row, so its absence afterwards shows that the whole
  // snapshot is checked before the first row is written.
  Snapshot(R"({"etag":"v9","categories":[{"id":2,"posUid":"c2","name":"B"},)"
           R"({"id":3,"posUid":"c3","name":"C","sortOrder":"first"}]})",
           "");
  ASSERT_TRUE(RunOnce());
  EXPECT_FALSE(Sync::WasPullApplied());
  EXPECT_EQ(
      CountLog("MenuCatalogSyncThread: pull refused: categories[1]: \"sortOrder\" is not an integer: 'first'"), 1);
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: pull merge aborted"), 0) << "no merge started";
  EXPECT_EQ(Etag(), "<none>");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories WHERE category_id = 'c2'"), 0);

  // A body that is no object is no applied pull either.
  Snapshot("[1, 2]", "");
  ASSERT_TRUE(RunOnce());
  EXPECT_FALSE(Sync::WasPullApplied());
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: pull refused: catalog snapshot is not a JSON object"), 1);
}

// Tells a missing list from an empty one and reads values strictly. With menuOptionGroups null
// nothing is known about the links, so l1 stays, whereas an empty list would mean that the menu
// has none.
TEST_F(MenuCatalogSyncTest, ANullLinkListPrunesNoLinkAndValuesOfTheWrongKindAbortTheMerge) {
  Group("g1", "synced", 1, "601");
  Menu("m1", "synced", 1);
  Link("l1", "m1", "g1", "synced", 1);
  // A null list is no list: the menu's links are not pruned.
  // A number read as text keeps its digits, also beyond 64 signed bits.
  Snapshot(R"({"etag":"v1","optionGroups":[{"id":601,"posUid":"g1","name":"G"}],)"
           R"("categories":[{"id":9,"posUid":"c9","name":18446744073709551615}],)"
           R"("menus":[{"id":801,"posUid":"m1","name":"M"}],"menuOptionGroups":null})",
           "");
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(Sync::WasPullApplied());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l1'"), 1);
  // The number is 2 to the power of 64 minus 1, beyond a signed 64-bit integer. As a name it is
  // kept digit for digit; as a price, in the cases below, the same number is refused.
  EXPECT_EQ(Text("SELECT name FROM menu_categories WHERE category_id = 'c9'"), "18446744073709551615");
  EXPECT_EQ(Etag(), "v1");

  // A list of the wrong kind, or a number a 64-bit integer cannot hold exactly,
  // aborts the merge: nothing of its chunk is written and the etag stays.
  const struct {
    const char* Body;
    const char* Log;
  } cases[] = {
      {R"({"etag":"v2","categories":{"id":5,"posUid":"c5","name":"X"}})",
       "MenuCatalogSyncThread: pull refused: \"categories\" is not a list"},
      {R"({"etag":"v3","menus":[{"id":802,"posUid":"m2","name":"N","basePrice":18446744073709551615}]})",
       "MenuCatalogSyncThread: pull refused: menus[0]: \"basePrice\" is not an integer"},
      {R"({"etag":"v4","categories":[{"id":6,"posUid":"c5","name":"Y","sortOrder":2.5}]})",
       "MenuCatalogSyncThread: pull refused: categories[0]: \"sortOrder\" is not an integer"},
      {R"({"etag":"v5","menus":[{"id":804,"posUid":"m4","name":"P"}],"menuOptionGroups":{"id":1}})",
       "MenuCatalogSyncThread: pull refused: \"menuOptionGroups\" is not a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    Snapshot(c.Body, "");
    // Set anew for each case, so that the run asks for the whole snapshot and the check further
    // down can tell that the refused etag, such as "v2", was not stored.
    SetEtag("legacy");
    ASSERT_TRUE(RunOnce());
    EXPECT_FALSE(Sync::WasPullApplied());
    EXPECT_EQ(CountLog(c.Log), 1);
    EXPECT_EQ(Etag(), "legacy");
    // m4 matters most here: its own row is fine and just the link list after it is of the wrong
    // kind, yet it must not be stored.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE menu_id IN ('m2', 'm4')"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories WHERE category_id = 'c5'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l1'"), 1);
  }
}

// The back office's snapshot maps by its server ids, whatever posUids a row
// also names, and hides no menu it leaves out; a main terminal's catalog
// (rows named by posUid alone, no server ids) maps by the posUids, keeps the
// server ids the rows have, and hides the store's menus it does not list.
TEST_F(MenuCatalogSyncTest, ServerIdsMapAsTheyAlwaysHaveAndAMainsCatalogMapsByPosUid) {
  Menu("m-local", "synced", 1);
  Exec("UPDATE menus SET server_id = '777' WHERE menu_id = 'm-local'");
  // Steps the merger directly, without a run or a server. The hub mode is set before the first
  // step. The loop is bounded, so a merge that does not finish fails on the phase check instead of
  // hanging the test.
  auto merge = [&](const std::string& snapshot, bool hub) {
    TCatalogPullMerger merger(snapshot, EtagKey(), Store());
    if (hub) merger.HideMenusNotInSnapshot();
    for (int i = 0; i < 100 && !merger.Step(200); ++i) {
    }
    EXPECT_EQ(merger.Phase(), TCatalogPullMerger::kDone);
  };
  // The ids and the posUids contradict each other on purpose. Menu m1 names category 501, which is
  // c-a, but also the posUid c-b, and the link does the same with its group. In a back-office
  // snapshot the server ids win, so the results are c-a and g-a.
  merge(R"({"categories":[{"id":501,"posUid":"c-a","name":"A"},{"id":502,"posUid":"c-b","name":"B"}],)"
        R"("optionGroups":[{"id":601,"posUid":"g-a","name":"G"},{"id":602,"posUid":"g-b","name":"H"}],)"
        R"("menus":[{"id":801,"posUid":"m1","name":"M","categoryId":501,"categoryPosUid":"c-b"}],)"
        R"("menuOptionGroups":[{"id":901,"posUid":"l1","menuId":801,"optionGroupId":601,"menuPosUid":"x",)"
        R"("optionGroupPosUid":"g-b"}]})",
        false);
  EXPECT_EQ(Text("SELECT category_id FROM menus WHERE menu_id = 'm1'"), "c-a");
  EXPECT_EQ(Text("SELECT menu_id || '~' || option_group_id FROM menu_option_groups WHERE menu_option_group_id = 'l1'"),
            "m1~g-a");
  EXPECT_EQ(Text("SELECT is_hidden FROM menus WHERE menu_id = 'm-local'"), "0") << "the back office hides nothing";

  merge(R"({"categories":[{"posUid":"c-b","name":"B"}],"optionGroups":[{"posUid":"g-b","name":"H"}],)"
        R"("menus":[{"posUid":"m1","name":"M","categoryPosUid":"c-b","isOpenPrice":true}],)"
        R"("menuOptionGroups":[{"posUid":"l2","menuPosUid":"m1","optionGroupPosUid":"g-b"}]})",
        true);
  // With no ids in the catalog the posUids decide, so m1 moves to c-b. It keeps server id 801 from
  // the first merge, since clearing it would cut the row's tie to the back office.
  EXPECT_EQ(Text("SELECT category_id || '|' || is_open_price || '|' || server_id FROM menus WHERE menu_id = 'm1'"),
            "c-b|1|801");
  EXPECT_EQ(Column("SELECT menu_option_group_id || '~' || option_group_id FROM menu_option_groups WHERE menu_id = "
                   "'m1' ORDER BY 1"),
            "l2~g-b") << "the synced link the catalog no longer lists is pruned";
  // Hidden and not deleted, and with its server id 777 still in place.
  EXPECT_EQ(Text("SELECT is_hidden || '|' || server_id FROM menus WHERE menu_id = 'm-local'"), "1|777");
}

// The merge gives up the UI thread between chunks, so a row can change after it was chosen for
// pruning or unhiding. Both steps therefore have to look at the sync status again when they write,
// and not rely on what was collected before.
TEST_F(MenuCatalogSyncTest, AnEditBetweenChunksSurvivesTheStaleLinkPruneAndTheUnhide) {
  Group("g1", "synced", 1, "601");
  Menu("m1", "synced", 1);
  Link("l1", "m1", "g1", "synced", 1);
  // The empty link list says that m1 has no links, which makes the synced link l1 stale. m2 is
  // new, so it is among the menus to be unhidden at the end.
  TCatalogPullMerger merger(R"({"etag":"e1","optionGroups":[{"id":601,"posUid":"g1","name":"G"}],)"
                            R"("menus":[{"id":801,"posUid":"m1","name":"M"},{"id":802,"posUid":"m2","name":"N"}],)"
                            R"("menuOptionGroups":[]})",
                            EtagKey(), Store());
  // One row per chunk; the screen gets its turn between chunks.
  while (merger.Phase() < TCatalogPullMerger::kCollectStale) ASSERT_FALSE(merger.Step(1));
  // l1 is collected as stale by now; the cashier edits it and hides the new menu.
  Exec("UPDATE menu_option_groups SET sync_status = 'pending_sync', sort_order = 7 WHERE menu_option_group_id = "
       "'l1'");
  Exec("UPDATE menus SET sync_status = 'pending_sync', is_hidden = 1 WHERE menu_id = 'm2'");
  for (int i = 0; i < 50 && !merger.Step(1); ++i) {
  }
  EXPECT_EQ(merger.Phase(), TCatalogPullMerger::kDone);
  EXPECT_EQ(Text("SELECT sync_status || '|' || sort_order FROM menu_option_groups WHERE menu_option_group_id = "
                 "'l1'"),
            "pending_sync|7");
  EXPECT_EQ(Text("SELECT sync_status || '|' || is_hidden FROM menus WHERE menu_id = 'm2'"), "pending_sync|1");
  EXPECT_EQ(Etag(), "e1");
}

// The stored etag goes into a request header, where a line break is not allowed. Such an etag is
// replaced by "legacy", so later runs fetch the whole snapshot instead of failing on each request.
// The pull itself still counts as applied.
TEST_F(MenuCatalogSyncTest, AnEtagThatCannotBeSentBackIsNotStoredAndLaterPullsStillWork) {
  for (const char* etag : {"\"a\"\r\nX-Evil: 1", "v\n2"}) {
    SCOPED_TRACE(etag);
    Exec("DELETE FROM app_settings WHERE setting_key = :k", {{"k", EtagKey()}});
    // Built through json so that the line breaks are escaped and the body stays valid; the bad
    // etag is then the one thing wrong with it.
    Snapshot(json({{"etag", etag}, {"categories", json::array({{{"id", 1}, {"posUid", "c1"}, {"name", "A"}}})}})
                 .dump(),
             "");
    ASSERT_TRUE(RunOnce());
    EXPECT_TRUE(Sync::WasPullApplied());
    EXPECT_EQ(Etag(), "legacy");
    // The next run still reaches the snapshot.
    const int gets = Catalog().SnapshotGets;
    ASSERT_TRUE(RunOnce());
    EXPECT_TRUE(Sync::WasPullApplied());
    EXPECT_EQ(Catalog().SnapshotGets, gets + 1);
  }
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: pull HTTP exception"), 0);
  // A catalog version that cannot be sent back is no etag either.
  Exec("DELETE FROM app_settings WHERE setting_key = :k", {{"k", EtagKey()}});
  Snapshot(R"({"catalogVersion":"7\r\n","categories":[]})", "");
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(Etag(), "legacy");
}

// Calls the batch builder and the mapping step directly, with a made-up answer.
// 18446744073709551615 does not fit a signed 64-bit id, so c1 stays pending and is sent again,
// while c2 in the same answer is marked as usual.
TEST_F(MenuCatalogSyncTest, AServerIdBeyondSixtyFourBitsIsRefusedAndTheRowStaysPending) {
  Category("c1", "pending_sync", 1);
  Category("c2", "pending_sync", 1);
  TCatalogPushBatch batch;
  Sync::BuildPushBatch(Store(), batch);
  ASSERT_EQ(batch.CategoryIds.size(), 2u);
  Sync::ApplyPushMappings(R"({"serverTime":"t","mappings":{"categories":[)"
                          R"({"posUid":"c1","serverId":18446744073709551615},{"posUid":"c2","serverId":77}]}})",
                          batch);
  EXPECT_EQ(Status("menu_categories", "category_id", "c1"), "pending_sync|null");
  EXPECT_EQ(Status("menu_categories", "category_id", "c2"), "synced|77");
}

// The session is checked at each chunk, because rows of one sign-in must not go on being written
// after it ended. Chunks already stored stay; that is harmless, as the etag is not stored and the
// next run pulls everything again.
TEST_F(MenuCatalogSyncTest, SigningOutDuringAMergeStopsItAtTheNextChunk) {
  Snapshot(ManyCategories(450), "v-big");
  bool done = false;
  Sync::Start([&](TMenuCatalogSyncThread*) { done = true; });
  // Returns just after the first chunk, since calls are served one at a time. The count of 200
  // below confirms that no second chunk slipped in.
  ServeOneByOneUntil([] { return Count("SELECT COUNT(*) FROM menu_categories") > 0; });
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories"), 200);  // one chunk
  TServerSessionService::ClearSession();
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }, 20000));
  EXPECT_EQ(CountLog("MenuCatalogSyncThread.ApplyPullChunk: session changed, discard merge"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories"), 200);
  EXPECT_FALSE(Sync::WasPullApplied());
  EXPECT_FALSE(Sync::IsRunning());
  SignIn();
  EXPECT_EQ(Etag(), "<none>");
  // Signed in again, the next run merges the rest.
  ASSERT_TRUE(RunOnce());
  // 450 and not 650: the 200 rows of the stopped merge are found again by their posUid.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menu_categories"), 450);
  EXPECT_EQ(Etag(), "v-big");
}

// Shutdown has to end the run for good: no further chunk, no etag and no callback, since the
// caller that waits for it may be gone.
TEST_F(MenuCatalogSyncTest, ShutdownDuringAMergeStopsItBetweenStepsAndWritesNothingMore) {
  Snapshot(ManyCategories(450), "v-big");
  bool done = false;
  Sync::Start([&](TMenuCatalogSyncThread*) { done = true; });
  ServeOneByOneUntil([] { return Count("SELECT COUNT(*) FROM menu_categories") > 0; });
  Sync::Shutdown();
  EXPECT_FALSE(Sync::IsRunning());
  // Serves whatever was still queued. A chunk or a callback left in the queue would show here, in
  // done or in the row count below.
  ui_.RunPending();
  EXPECT_FALSE(done);
  dmDatabase->ResetToIdle();
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM menu_categories;"
                                  "SELECT COUNT(*) FROM app_settings WHERE setting_key LIKE 'menu_catalog_etag:%';"),
            "200\n0\n");
  Sync::Start(nullptr);  // nothing starts after shutdown
  EXPECT_FALSE(Sync::IsRunning());
}

// The stop has to wait for a worker that sits in a request, and must go on serving UI calls while
// it waits.
TEST_F(MenuCatalogSyncTest, ShutdownDuringAPushEndsWithinItsBound) {
  SetEtag("v1");
  Category("c1", "pending_sync", 1);
  office_.SetFault("POST", "/menuCatalog/sync", TRouteFault::Silent());
  Sync::Start(nullptr);
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // The answer comes while the stop waits, serving the UI thread meanwhile.
  bool released = false;
  // Queued before the stop, so it can run only if Shutdown itself serves the queue. It then
  // releases the push the worker is waiting for.
  ui_.Post([&] {
    office_.ReleaseHeld();
    released = true;
  });
  Sync::Shutdown();
  EXPECT_TRUE(released);
  EXPECT_FALSE(Sync::IsRunning());
  dmDatabase->ResetToIdle();
  // The back office has answered, but the answer is no longer applied. The row stays pending and
  // can go out in a later run.
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT sync_status || '|' || IFNULL(server_id, 'null') FROM menu_categories;"),
            "pending_sync|null\n");
}

// A scripted run replaces the exchange with the server by a given outcome and flags, yet goes
// through the normal start, running state and callback. It also starts while signed out, as here,
// and the empty request list at the end shows that nothing was sent.
TEST_F(MenuCatalogSyncTest, StartsAreRefusedWhileRunningOrSignedOutAndScriptedRunsCallNoServer) {
  TServerSessionService::ClearSession();
  EXPECT_FALSE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, not logged in to server"), 1);

  Sync::ScriptRunsForTests(Sync::TScriptedRun{Sync::kOutcomeDeadLetter, true, true});
  bool done = false;
  TMenuCatalogSyncThread* seen = nullptr;
  Sync::Start([&](TMenuCatalogSyncThread* sender) {
    seen = sender;
    done = true;
  });
  ASSERT_TRUE(Sync::IsRunning());
  // The callback of a refused start must not run, so it fails the test if it does. The first run
  // is unaffected and still reports to its own callback.
  Sync::Start([&](TMenuCatalogSyncThread*) { ADD_FAILURE() << "a second run started"; });
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, sync already running"), 1);
  ASSERT_TRUE(ui_.ServeUntil([&] { return done; }));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->Outcome(), Sync::kOutcomeDeadLetter);
  EXPECT_EQ(Sync::GetLastOutcome(), Sync::kOutcomeDeadLetter);
  EXPECT_TRUE(Sync::WasMenuBatchCapped());
  EXPECT_TRUE(Sync::WasPullApplied());
  EXPECT_FALSE(Sync::IsRunning());
  EXPECT_TRUE(office_.Requests().empty());
}

// Offline after a menu edit: the settled change is not due (the main window
// would otherwise start a run every second), and the start the regular
// countdown still makes is logged once for its reason until a run starts.
TEST_F(MenuCatalogSyncTest, OfflineALocalChangeIsNotDueAndTheSkipIsLoggedOnceUntilARunStarts) {
  TServerSessionService::ClearSession();
  Sync::MarkLocalChange();
  // 6 seconds, past the 5 that a mark needs to settle, so it is the missing sign-in and not the
  // waiting time that keeps the push from being due.
  clock_.AdvanceMs(6000);
  ASSERT_TRUE(Sync::HasSettledLocalChange());
  EXPECT_FALSE(Sync::IsPushDue()) << "signed out, nothing can be pushed";
  for (int second = 0; second < 10; ++second) EXPECT_FALSE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, not logged in to server"), 1);

  SignIn();
  EXPECT_TRUE(Sync::IsPushDue());
  // The scripted outcome sets a cool-down as a real 429 would, which the second half of the test
  // needs.
  Sync::ScriptRunsForTests(Sync::TScriptedRun{Sync::kOutcomeRateLimited, false, false});
  EXPECT_TRUE(RunOnce());
  EXPECT_FALSE(Sync::IsPushDue()) << "the change went with the run";
  Sync::MarkLocalChange();
  clock_.AdvanceMs(6000);
  EXPECT_FALSE(Sync::IsPushDue()) << "a rate-limit cool-down holds it";
  for (int second = 0; second < 10; ++second) EXPECT_FALSE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, rate-limit cooldown active"), 1);

  // Turns scripting off again. With it on, a start would be accepted even without a session, and
  // the skip below would not be logged.
  Sync::ScriptRunsForTests(std::nullopt);
  Sync::ClearCooldown();
  TServerSessionService::ClearSession();
  EXPECT_FALSE(RunOnce());
  EXPECT_EQ(CountLog("MenuCatalogSyncService: skip, not logged in to server"), 2) << "the reason changed meanwhile";
}

// What no store could hold refuses the whole snapshot before any of it is
// stored: a bad row deep in the list leaves nothing of the rows before it
// (no menus stored hidden), the etag stays, and the reason is logged.
TEST_F(MenuCatalogSyncTest, ASnapshotWithAValueNoStoreCouldHoldIsRefusedBeforeAnythingIsStored) {
  // Builds n good menus and puts the bad row at badAt. The empty link list makes it a full
  // snapshot with links to prune, and a badAt outside the list would leave every row good.
  auto menus = [](int n, const json& bad, int badAt) {
    json root = {{"etag", "v-bad"}, {"menus", json::array()}, {"menuOptionGroups", json::array()}};
    for (int i = 0; i < n; ++i)
      root["menus"].push_back(i == badAt ? bad
                                         : json{{"id", 20000 + i}, {"posUid", "menu-" + std::to_string(i)},
                                                {"name", "M"}, {"basePrice", 1000}});
    return root.dump();
  };
  // 20000 rows that are all refused, to show that the log names the first one, menus[0].
  json noNames = {{"etag", "v-bad"}, {"menus", json::array()}};
  for (int i = 0; i < 20000; ++i) noNames["menus"].push_back({{"id", 30000 + i}});
  struct TCase {
    std::string Body;
    const char* Reason;
  };
  // In the first case the bad row is number 300. With 200 rows a chunk, a check made chunk by
  // chunk would already have stored the first 200 menus. The prices of 2147483648 are one more
  // than the largest signed 32-bit number.
  const TCase cases[] = {
      {menus(400, {{"id", 1}, {"posUid", "m-neg"}, {"name", "N"}, {"basePrice", -5000}}, 300),
       "menus[300]: \"basePrice\" is out of range: -5000"},
      // A catalog price is 32 bits, whichever door it comes through.
      {menus(3, {{"id", 1}, {"posUid", "m-wide"}, {"name", "N"}, {"basePrice", 2147483648LL}}, 1),
       "menus[1]: \"basePrice\" is out of range: 2147483648"},
      {menus(3, {{"id", 1}, {"posUid", "m-a"}, {"name", "N"}, {"autoDiscountKind", "amount"},
                 {"autoDiscountValue", 2147483648LL}}, 0),
       "menus[0]: \"autoDiscountValue\" is out of range: 2147483648"},
      {R"({"etag":"v-bad","optionGroups":[{"id":1,"posUid":"g-1","name":"G","items":[)"
       R"({"id":2,"posUid":"i-1","name":"I","priceDelta":2147483648}]}]})",
       "optionGroups[0].items[0]: \"priceDelta\" is out of range: 2147483648"},
      {menus(3, {{"id", 1}, {"posUid", "m-big"}, {"name", std::string(10 * 1024 * 1024, 'x')}}, 1),
       "menus[1]: \"name\" is longer than 80"},
      {menus(3, {{"id", 1}, {"posUid", "m\"1\u0007"}, {"name", "N"}}, 2), "menus[2]: \"posUid\""},
      {noNames.dump(), "menus[0]: \"name\" is missing"},
      {menus(3, {{"id", 1}, {"posUid", "m-p"}, {"name", "N"}, {"autoDiscountKind", "percent"},
                 {"autoDiscountValue", 150}}, 0),
       "menus[0]: \"autoDiscountValue\" is out of range: 150"},
      {menus(3, {{"id", -4}, {"posUid", "m-id"}, {"name", "N"}}, 0), "menus[0]: \"id\" is out of range: -4"},
      {menus(3, {{"id", 1}, {"posUid", "m-s"}, {"name", "N"}, {"sortOrder", -1}}, 0),
       "menus[0]: \"sortOrder\" is out of range: -1"},
      {menus(3, {{"id", 1}, {"posUid", "m-n"}, {"name", {{"ko", "N"}}}}, 0), "menus[0]: \"name\" is not a text"},
      {menus(3, {{"id", 1}, {"posUid", "m-r"}, {"name", "Latte\u202E001"}}, 2),
       "menus[2]: \"name\" is no name a card shows"},
      {menus(3, {{"id", 1}, {"posUid", "m-h"}, {"name", "Cof\u00ADfee"}}, 1),
       "menus[1]: \"name\" is no name a card shows"},
      {menus(3, {{"id", 1}, {"posUid", "m-f"}, {"name", "\u3164"}}, 0), "menus[0]: \"name\" is no name a card shows"},
      {menus(3, {{"id", 1}, {"posUid", "m-t"}, {"name", "Lat\tte"}}, 0), "menus[0]: \"name\" is no name a card shows"},
      {R"({"etag":"v-bad","optionGroups":[{"id":1,"posUid":"g-1","name":"G","items":[)"
       R"({"id":2,"posUid":"i-1","name":"I","priceDelta":-500}]}]})",
       "optionGroups[0].items[0]: \"priceDelta\" is out of range: -500"},
      {R"({"etag":"v-bad","categories":[{"id":1,"posUid":"c-1","name":"C","kitchenPrinterProfileCode":"k\u0001"}]})",
       "categories[0]: \"kitchenPrinterProfileCode\""},
      {R"({"etag":"v-bad","menus":[{"id":1,"posUid":"m-d","name":)" + NestedArrays(kHostileDepth) + "}]}",
       "JSON nesting deeper than"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    Snapshot(c.Body, "");
    SetEtag("legacy");
    ASSERT_TRUE(RunOnce());
    EXPECT_FALSE(Sync::WasPullApplied());
    EXPECT_EQ(Etag(), "legacy");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 0) << "no menu of the snapshot, hidden or not";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM option_groups") + Count("SELECT COUNT(*) FROM menu_categories"), 0);
    const std::string log = ReadLog();
    // The log grows from case to case, so the last refusal is looked up first and the reason is
    // searched from there. A reason left by an earlier case cannot satisfy the check.
    const size_t refused = log.rfind("MenuCatalogSyncThread: pull refused: ");
    ASSERT_NE(refused, std::string::npos);
    EXPECT_NE(log.find(c.Reason, refused), std::string::npos) << log.substr(refused, 160);
  }
  // Without the bad row the same list is merged whole.
  Snapshot(menus(400, {{"id", 1}, {"posUid", "m-good"}, {"name", "N"}, {"basePrice", 5000}}, 300), "");
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(Sync::WasPullApplied());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE is_hidden = 0"), 400);
}

// A refused pull names every row it refused, and the store's own rows the
// same bounds refuse (stored before them), in the sync errors; an edit of
// such a row takes it off the list, and a pull that is taken clears the rest.
TEST_F(MenuCatalogSyncTest, ARefusedPullListsTheRowsItRefusedAndTheStoredRowsBeyondTheBounds) {
  // The listed messages are in the app's language, so it is fixed before they are compared word
  // for word.
  SetAppLang(TAppLang::English);
  const std::string longName(90, 'L');
  // Stored before today's bounds: a name of 90 characters the back office
  // has too, and an option item below zero it does not have.
  Menu("m-old", "synced", 1);
  // Written straight into the table, because such a name is beyond the bound of 80 characters that
  // the row should now keep to.
  Exec("UPDATE menus SET name = :n, server_id = '5', menu_code = 'OLD-1' WHERE menu_id = 'm-old'", {{"n", longName}});
  Group("g-here", "synced", 1);
  Item("i-old", "g-here", "synced", 1, 1);
  Exec("UPDATE option_items SET name = 'Refund shot', price_delta = -500 WHERE option_item_id = 'i-old'");
  // Four faulty rows and one good one: a name of 90 characters, a price of twice the limit, a name
  // with a character that reverses the text direction, and an item without a name or posUid.
  // m-fine is in order and is still not stored, as a snapshot is taken whole or not at all.
  const json refused = {
      {"etag", "v-refused"},
      {"menus",
       json::array({{{"id", 5}, {"posUid", "m-old"}, {"name", longName}, {"basePrice", 1000}},
                    {{"id", 6}, {"posUid", "m-srv"}, {"name", "Espresso"}, {"menuCode", "E-1"},
                     {"basePrice", 2 * kMaxAmountMinor}},
                    {{"id", 7}, {"posUid", "m-fine"}, {"name", "Fine"}, {"basePrice", 3000}},
                    {{"id", 10}, {"posUid", "m-rlo"}, {"name", "Latte\u202E001"}, {"basePrice", 3000}}})},
      {"optionGroups",
       json::array({{{"id", 8}, {"posUid", "g-srv"}, {"name", "Size"},
                     {"items", json::array({{{"id", 9}, {"name", ""}, {"priceDelta", 100}}})}}})}};
  Snapshot(refused.dump(), "");
  // The store's own rows are read for the check on the run's worker, not on
  // the UI thread's connection.
  TQueryRowCounter storedRead("FROM option_items WHERE option_group_id = :g AND IFNULL(is_deleted, 0) = 0");
  // The counter watches this one statement on the UI thread's connection and expects to see none,
  // since reading a large catalog there would hold up the screen.
  ASSERT_TRUE(RunOnce());
  EXPECT_EQ(storedRead.Statements(), 0) << "the UI thread read the stored catalog";
  EXPECT_TRUE(Sync::WasPullRefused());
  EXPECT_FALSE(Sync::WasPullApplied());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE menu_id IN ('m-srv', 'm-fine')"), 0) << "nothing of it taken";

  // Each row as the list shows it: kind, name, code, local row, field, reason.
  auto listed = [] {
    std::vector<TCatalogSyncErrorInfo> rows;
    TMenuCatalogRepository().ListCatalogSyncIssues(Store(), rows);
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r.EntityType + "|" + r.DisplayName + "|" + r.Code + "|" + r.LocalId + "|" + r.MenuId + "|" +
                    r.OptionGroupId + "|" + r.ErrorCode + "|" + r.FieldName + "|" + r.ErrorMessage);
    return out;
  };
  // A long name is cut to 80 characters and ended with an ellipsis, whose three UTF-8 bytes are
  // written out here.
  const std::string shownOld = std::string(80, 'L') + "\xE2\x80\xA6";
  // The refused rows come in merge order, groups before menus, followed by stored rows beyond the
  // bounds. m-old breaks the rule on both sides but is listed once, as refused. The item without a
  // posUid gets its name from the server id, server-9.
  EXPECT_EQ(listed(),
            (std::vector<std::string>{
                "option_item|||server-9|||pull_refused|name|\"name\" is missing.",
                "menu|Espresso|E-1|m-srv|m-srv||pull_refused|basePrice|\"basePrice\" is out of range: "
                "2000000000000000.",
                "menu|" + shownOld + "||m-old|m-old||pull_refused|name|\"name\" is longer than 80 characters.",
                // Listed without the mark that would turn the list around.
                "menu|Latte001||m-rlo|m-rlo||pull_refused|name|A name can have at most 80 characters and must be "
                "written in letters or signs that show: no invisible, control or private characters, and no pile of "
                "marks on one letter.",
                "option_item|Refund shot||i-old||g-here|over_limits|priceDelta|\"priceDelta\" is out of range: -500.",
            }));
  // Four refused rows and the stored item i-old together; the stored ones count too.
  EXPECT_EQ(Sync::GetPullRefusalCount(Store()), 5);
  EXPECT_TRUE(TMenuCatalogRepository().HasRefusedCatalogRows(Store()));
  EXPECT_EQ(CountLog("MenuCatalogSyncThread: pull refused: optionGroups[0].items[0]: \"name\" is missing"), 1)
      << "the log names the first";

  // The owner shortens the old name here: that row leaves the list.
  std::vector<TMenuCatalogItem> menus;
  TMenuCatalogRepository().ListManagementMenus(Store(), menus);
  ASSERT_EQ(menus.size(), 1u);
  menus[0].Name = "Long name, shortened";
  // Saving goes through the repository as an edit on screen does, which drops the entry of that
  // row and leaves the other four.
  TMenuCatalogRepository().SaveMenu(menus[0], Store());
  EXPECT_EQ(Sync::GetPullRefusalCount(Store()), 4);

  // A body that is no catalog at all is one row of its own; the last
  // refusal's rows are replaced, the stored row beyond the bounds stays.
  Snapshot("[1, 2]", "");
  ASSERT_TRUE(RunOnce());
  EXPECT_TRUE(Sync::WasPullRefused());
  // The four refused entries would now be three, but the new refusal replaces them all with one
  // entry for the catalog as a whole. i-old is found again by the check of the stored rows.
  EXPECT_EQ(listed(), (std::vector<std::string>{
                          "catalog|||catalog|||pull_refused||The server's catalog cannot be read: catalog snapshot is not "
                          "a JSON object",
                          "option_item|Refund shot||i-old||g-here|over_limits|priceDelta|\"priceDelta\" is out of "
                          "range: -500.",
                      }));

  // A pull that is taken clears them.
  Snapshot(R"({"etag":"v-good","menus":[{"id":7,"posUid":"m-fine","name":"Fine","basePrice":3000}]})", "v-good");
  ASSERT_TRUE(RunOnce());
  EXPECT_FALSE(Sync::WasPullRefused());
  EXPECT_TRUE(Sync::WasPullApplied());
  EXPECT_EQ(Sync::GetPullRefusalCount(Store()), 0);
  EXPECT_TRUE(listed().empty());
}

// A refused row the snapshot names by its server id only is listed as the
// store's own row with that server id, so that Edit opens it and an edit of
// it takes it off the list; a server id the store does not hold names itself.
TEST_F(MenuCatalogSyncTest, ARefusedRowKnownHereByItsServerIdIsListedAsTheStoresRow) {
  Menu("m-here", "synced", 1);
  Exec("UPDATE menus SET server_id = '11' WHERE menu_id = 'm-here'");
  Group("g-here", "synced", 1, "21");
  // None of these rows has a posUid, so the server id is the one way to find the local row: 11 is
  // m-here and 21 is g-here. The store has no row for 12, which is therefore listed as server-12.
  const json refused = {
      {"etag", "v-refused"},
      {"menus", json::array({{{"id", 11}, {"name", std::string(90, 'M')}, {"basePrice", 1000}},
                             {{"id", 12}, {"name", std::string(90, 'N')}, {"basePrice", 1000}}})},
      {"optionGroups", json::array({{{"id", 21}, {"name", std::string(90, 'G')}, {"items", json::array()}}})}};
  Snapshot(refused.dump(), "");
  ASSERT_TRUE(RunOnce());
  ASSERT_TRUE(Sync::WasPullRefused());
  std::vector<TCatalogSyncErrorInfo> rows;
  TMenuCatalogRepository().ListCatalogSyncIssues(Store(), rows);
  std::vector<std::string> listed;
  for (const auto& r : rows) listed.push_back(r.EntityType + "|" + r.LocalId + "|" + r.MenuId + "|" + r.OptionGroupId);
  EXPECT_EQ(listed, (std::vector<std::string>{"option_group|g-here||g-here", "menu|m-here|m-here|",
                                              "menu|server-12|server-12|"}));
}

// The push answer's server ids are held to the same rule: one of the wrong
// kind or out of range leaves its row pending instead of storing 0.
TEST_F(MenuCatalogSyncTest, APushAnswerWithAServerIdOfTheWrongKindLeavesTheRowPending) {
  for (const char* id : {"c1", "c2", "c3", "c4", "c5"}) Category(id, "pending_sync", 1);
  TCatalogPushBatch batch;
  Sync::BuildPushBatch(Store(), batch);
  // One wrong form per row: an object, a negative number, a text without digits and a fraction.
  // The fifth is a text of digits, which is accepted as 78. Storing 0 for the others would tie
  // several rows to the same id.
  Sync::ApplyPushMappings(R"({"serverTime":"t","mappings":{"categories":[)"
                          R"({"posUid":"c1","serverId":{"id":7}},{"posUid":"c2","serverId":-3},)"
                          R"({"posUid":"c3","serverId":"abc"},{"posUid":"c4","serverId":1.5},)"
                          R"({"posUid":"c5","serverId":"78"}]}})",
                          batch);
  for (const char* id : {"c1", "c2", "c3", "c4"}) EXPECT_EQ(Status("menu_categories", "category_id", id), "pending_sync|null") << id;
  EXPECT_EQ(Status("menu_categories", "category_id", "c5"), "synced|78");
  // An answer nested far beyond any limit is no answer: nothing is marked.
  Category("c6", "pending_sync", 1);
  // Builds the batch again so that it includes c6; c1 to c4 are still pending and go in with it.
  Sync::BuildPushBatch(Store(), batch);
  EXPECT_NO_THROW(Sync::ApplyPushMappings(R"({"mappings":{"categories":)" + NestedArrays(kHostileDepth) + "}}", batch));
  EXPECT_FALSE(Sync::HasServerSideDrop(R"({"conflicts":)" + NestedArrays(kHostileDepth) + "}"));
  EXPECT_NO_THROW(Sync::MarkPushDeadLetter(R"({"rows":[{"posUid":)" + NestedArrays(kHostileDepth) + "}]}", batch));
  // The unreadable mapping answer left c6 alone, so the status comes from the dead letter. Leaving
  // the row pending there would send the same rejected batch with each run.
  EXPECT_EQ(Status("menu_categories", "category_id", "c6"), "sync_error|null")
      << "an unreadable dead letter marks the whole batch, as one naming no row does";
}

}  // namespace
}  // namespace varnel::test
