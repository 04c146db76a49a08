// The hall snapshot: its content against a golden copy, the phased build of
// the background publish, the catalog left out while unchanged, the dirty
// flag across uploads and the synchronous publish with its work slot.
#include "weborders/orders/WebOrderTestSupport.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "core/AppCrypto.h"
#include "core/BackgroundWorker.h"
#include "core/StoreContextService.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;
using P = TWebOrderSnapshotPublisher;

// Points into the source tree, so regenerating the copy changes the file kept with the tests.
std::string GoldenPath() { return SourceDir() + "/tests/weborders/orders/golden/hall_snapshot.json"; }

// Generated ids and clock stamps become stable names, in order of appearance.
using ojson = nlohmann::ordered_json;

// Works on its own copy of the document and walks it depth first. Equal ids get equal names, so a
// table's reference to its order is still compared: ids A, B, A become <id-1>, <id-2>, <id-1>. The
// ordered JSON type keeps members in the order they were written, which the numbering and the text
// comparison depend on.
ojson Normalised(ojson j) {
  static const std::regex guid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  std::map<std::string, std::string> names;
  std::function<void(ojson&)> walk = [&](ojson& v) {
    if (v.is_object() || v.is_array()) {
      for (auto& child : v) walk(child);
    } else if (v.is_string() && std::regex_match(v.get<std::string>(), guid)) {
      // The new name is formed from the size before insertion. For an id already seen, emplace
      // changes nothing and returns the earlier entry, so its first name is used again.
      auto [it, added] = names.emplace(v.get<std::string>(), "<id-" + std::to_string(names.size() + 1) + ">");
      v = it->second;
    }
  };
  walk(j);
  // Replaced whatever it holds, so a missing or odd time does not show up in the golden
  // comparison.
  for (auto& o : j["orders"]) o["updatedAt"] = "<time>";
  return j;
}

// Publishes reach the office in two ways here: Publish runs the background path on a worker, and
// PublishSnapshotNow is called directly. Both leave their bodies in the office's Snapshots, which
// LastUpload reads.
class SnapshotTest : public WebOrderTest {
 protected:
  // Fills the first and third table and leaves the second free, so the snapshot shows both kinds.
  // The line ids are fixed and not shaped like generated ones, so they stay readable in the golden
  // copy. A failed assertion returns from this helper only; the calling test goes on.
  void OpenTwoTables() {
    ASSERT_EQ(Apply(Create("o1", kTable1, {Change("m-coffee", 2, "line-1", {Option("g-size", "i-large")}),
                                           Change("m-cake", 1, "line-2")},
                           3))
                  .ResultJson()["code"],
              "applied");
    ASSERT_EQ(Apply(Create("o2", kTable3, {Change("m-cake", 2, "line-3")}, 1)).ResultJson()["code"], "applied");
  }
  // One background publish as the tick worker runs it.
  TWebOrderPublishWork Publish() {
    TWebOrderPublishWork work(TWebOrderConsumerService::WorkerGeneration());
    // Credentials are captured here, before the hand-over to the worker.
    work.Credentials = TWebOrderCredentials::Capture();
    // The worker fills in its own copy of the work, which is why the lambda is mutable and returns
    // it. The local object above never sees the results.
    return OnWorker([work]() mutable {
      TWebOrderSnapshotPublisher::RunBackgroundPublish(work, {});
      return work;
    });
  }
  // Needs at least one upload: back() on an empty list is undefined.
  json LastUpload() { return json::parse(Office().Snapshots.back()); }
};

TEST_F(SnapshotTest, TheHallSnapshotMatchesTheGoldenCopy) {
  // Gives one table a place on the grid, so the golden copy covers the grid members too.
  Exec("UPDATE restaurant_tables SET grid_page = 0, grid_col = 1, grid_row = 2, grid_col_span = 2 WHERE table_id = :t",
       {{"t", kTable1}});
  OpenTwoTables();
  std::string error;
  const auto snapshot = P::BuildHallSnapshot(error);
  ASSERT_TRUE(snapshot) << error;
  const ojson actual = Normalised(*snapshot);
  // Setting this variable, to whatever value, rewrites the golden copy. The comparison below then
  // reads back what was just written, so such a run proves nothing about the content.
  if (std::getenv("VARNEL_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath()) << actual.dump(2) << "\n";
  }
  std::ifstream in(GoldenPath());
  ASSERT_TRUE(in) << GoldenPath();
  std::stringstream golden;
  golden << in.rdbuf();
  // The line break matches the one written after the dump when the copy is generated.
  EXPECT_EQ(actual.dump(2) + "\n", golden.str());
  // What the copy shows, said once more in words.
  EXPECT_TRUE(actual["catalog_revision"].is_string());
  EXPECT_TRUE(actual["tables"][0]["revision"].is_string());
  EXPECT_TRUE(actual["orders"][0]["revision"].is_string());
  EXPECT_FALSE(actual.contains("catalog_hash")) << "the whole snapshot sends no hash";
  for (const auto& m : actual["catalog"]["menus"]) {
    EXPECT_NE(m["id"], "m-hidden");
    EXPECT_NE(m["id"], "m-tracked") << "a menu the web cannot order is not offered";
  }
}

TEST_F(SnapshotTest, TaxMembersFollowTheStoresFirstDefinitionOrTheDefaults) {
  // The profile's rate is set to 0, yet the catalog below must still carry 1000.
  Exec("UPDATE store_profiles SET vat_rate_bp = 0");
  int64_t counter = 0;
  std::string error;
  auto catalog = P::BuildCatalogJson(counter, error);
  ASSERT_TRUE(catalog);
  EXPECT_EQ((*catalog)["tax_name"], "VAT");
  EXPECT_EQ((*catalog)["tax_rate_bp"], 1000);
  EXPECT_EQ((*catalog)["tax_calc_mode"], "included");
  EXPECT_EQ((*catalog)["features"], json::array({"print_bill"}));
  // The builder adds to the caller's counter: 1 + 4 menus + 3 groups = 8. The 1 is there even with
  // nothing on offer, as the revision "1" of the emptied store shows.
  EXPECT_EQ(counter, 1 + 4 + 3) << "four offered menus and three groups";

  // The table linking menus and groups is emptied first and the categories last, so no row is left
  // pointing at a deleted one.
  for (const char* table : {"menu_option_groups", "option_items", "option_groups", "menus", "menu_categories"})
    Exec(std::string("DELETE FROM ") + table);
  Exec("DELETE FROM restaurant_tables");
  const auto empty = P::BuildHallSnapshot(error);
  ASSERT_TRUE(empty) << error;
  EXPECT_EQ((*empty)["catalog_revision"], "1");
  EXPECT_EQ((*empty)["layout_revision"], "1");
  EXPECT_EQ((*empty)["tables"], json::array());
  EXPECT_EQ((*empty)["orders"], json::array());
}

TEST_F(SnapshotTest, TheBackgroundBuildTakesThreeOrdersAStep) {
  auto layouts = TTableLayoutRepository::Create();
  // Three more tables bring the hall to seven, enough for the largest case.
  for (int i = 5; i <= 7; ++i) layouts->AddTable("local-layout-hall", "Extra " + std::to_string(i), i);
  std::vector<std::string> tables;
  for (const auto& t : layouts->ListTables("local-layout-hall")) tables.push_back(t.TableId);
  ASSERT_EQ(tables.size(), 7u);
  struct TCase {
    size_t occupied;
    int phase2Steps;
  };
  // Steps are the orders divided by three, rounded up: 3 orders take 1, 4 take 2, 7 take 3. The
  // numbers must rise from case to case, because orders are added and never removed.
  for (const TCase c : {TCase{0, 0}, TCase{3, 1}, TCase{4, 2}, TCase{7, 3}}) {
    SCOPED_TRACE(c.occupied);
    // Starts at the orders already open, so the case with 4 adds just one to the 3 before it. The
    // index also keeps the request ids distinct.
    for (size_t i = ActiveOrders(); i < c.occupied; ++i)
      ASSERT_EQ(Apply(Create("t" + std::to_string(i), tables[i], {Change("m-cake")})).ResultJson()["code"],
                "applied");
    TWebOrderSnapshotBuild build(TWebOrderConsumerService::WorkerGeneration());
    std::vector<int> phases;
    while (!build.PhaseDone) {
      // Noted before the step, so the list tells which phase each step started in.
      phases.push_back(build.Phase);
      build.Step();
    }
    ASSERT_TRUE(build.Built) << build.Error;
    EXPECT_EQ(build.Phase2Steps, c.phase2Steps);
    EXPECT_EQ(phases.front(), 0);
    EXPECT_EQ(phases[1], 1);
    // Without orders the phases end 1, 3; with 4 orders phase 2 runs twice in between, for three
    // orders and then for one.
    EXPECT_EQ(phases.back(), 3) << "phase 1 goes straight to 3 without an occupied table";
    const json body = json::parse(build.Body);
    EXPECT_EQ(body["orders"].size(), c.occupied);
    // 1 + 7 tables = 8 in each case, since opening orders does not change the layout.
    EXPECT_EQ(body["layout_revision"], "8");
    size_t withOrder = 0;
    // A bool adds 0 or 1, so this counts the tables that name an order.
    for (const auto& t : body["tables"]) withOrder += t.contains("order_id");
    EXPECT_EQ(withOrder, c.occupied);
    EXPECT_EQ(body.contains("catalog_hash"), true);
  }
}

TEST_F(SnapshotTest, ATableWithoutAPlaceOnTheGridGetsNoGridMembers) {
  Exec("UPDATE restaurant_tables SET grid_page = 1, grid_col = sort_order, grid_row = 0");
  // Only the column is missing for this table; its page and row are still set. One missing
  // coordinate must drop all three members, or the web would receive half a position.
  Exec("UPDATE restaurant_tables SET grid_col = NULL WHERE table_id = :t", {{"t", kTable2}});
  std::string error;
  const auto snapshot = P::BuildHallSnapshot(error);
  ASSERT_TRUE(snapshot) << error;
  for (const auto& t : (*snapshot)["tables"]) {
    const bool placed = t["id"] != kTable2;
    EXPECT_EQ(t.contains("grid_col"), placed) << t.dump();
    EXPECT_EQ(t.contains("grid_row"), placed);
    EXPECT_EQ(t.contains("grid_page"), placed);
  }
}

TEST_F(SnapshotTest, AnUnchangedCatalogIsLeftOutUntilAnUploadFails) {
  TWebOrderSnapshotDirty::MarkDirty();
  TWebOrderPublishWork first = Publish();
  ASSERT_TRUE(first.Published) << first.PublishError;
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
  const json full = LastUpload();
  ASSERT_TRUE(full.contains("catalog"));
  const std::string hash = full["catalog_hash"];
  // Parsed with the ordered type on purpose. Plain json sorts the members by name, so its dump
  // would be a different text with a different hash.
  const ojson sentAsIs = ojson::parse(Office().Snapshots.back());
  EXPECT_EQ(hash, Sha256Hex(sentAsIs["catalog"].dump())) << "the hash of the catalog's text";

  TWebOrderSnapshotDirty::MarkDirty();
  ASSERT_TRUE(Publish().Published);
  EXPECT_FALSE(LastUpload().contains("catalog")) << "unchanged: only its hash";
  EXPECT_EQ(LastUpload()["catalog_hash"], hash);

  TWebOrderSnapshotDirty::MarkDirty();
  // One failure only, so the publish after it succeeds without removing the fault.
  office_->SetFault("PUT", "/api/pos/web-orders/main/snapshots", TRouteFault::Answer(503).Limit(1));
  const TWebOrderPublishWork failed = Publish();
  EXPECT_FALSE(failed.Published);
  EXPECT_EQ(failed.PublishError, "HTTP 503");
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty()) << "still to be sent";
  // The failure also forgets the last hash, and that is what makes the next upload carry the
  // catalog although it did not change.
  EXPECT_EQ(P::LastPublishedCatalogHash(), "");
  // No new mark is needed before this publish, because the failed one left the flag set.
  ASSERT_TRUE(Publish().Published);
  EXPECT_TRUE(LastUpload().contains("catalog")) << "after a failure the catalog goes again";
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());

  Exec("UPDATE menus SET base_price = 4200 WHERE menu_id = 'm-coffee'");
  TWebOrderSnapshotDirty::MarkDirty();
  ASSERT_TRUE(Publish().Published);
  EXPECT_TRUE(LastUpload().contains("catalog")) << "a changed catalog is sent";
  EXPECT_NE(LastUpload()["catalog_hash"], hash);
  EXPECT_NE(ReadLog().find("WebOrder publish: ok catalog=omitted bytes="), std::string::npos);
}

TEST_F(SnapshotTest, ACleanSnapshotIsNotUploaded) {
  // Nothing has been marked dirty in this test, so the run ends before any upload.
  const TWebOrderPublishWork work = Publish();
  EXPECT_FALSE(work.Uploaded);
  EXPECT_TRUE(Office().Snapshots.empty());
}

TEST_F(SnapshotTest, AMarkDuringTheUploadKeepsTheFlagSet) {
  // Holds the upload at the office, which opens a window for the second mark.
  office_->SetFault("PUT", "/api/pos/web-orders/main/snapshots", TRouteFault::Silent().Limit(1));
  TWebOrderSnapshotDirty::MarkDirty();
  TWebOrderPublishWork work(TWebOrderConsumerService::WorkerGeneration());
  work.Credentials = TWebOrderCredentials::Capture();
  // Runs on another thread because this one has to serve the dispatcher meanwhile. The work is
  // captured by reference, unlike in Publish, so it must not be read before done.get() returns.
  auto done = std::async(std::launch::async, [&] { P::RunBackgroundPublish(work, {}); });
  bool marked = false;
  dispatcher_->ServeUntil([&] {
    // The predicate runs many times, but the mark must be made once. It comes before the release,
    // so it surely falls while the upload is still travelling; after the release the publish might
    // already have finished.
    if (!marked && office_->Held() > 0) {
      TWebOrderSnapshotDirty::MarkDirty();  // a table changed while the snapshot travelled
      marked = true;
      office_->ReleaseHeld();
    }
    // A zero wait only looks whether the publish is done. Blocking here would stop the dispatcher
    // from being served.
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }, 60000);
  done.get();
  ASSERT_TRUE(marked);
  EXPECT_TRUE(work.Published);
  // Success may clear only the marks made before the snapshot was built. Clearing the later one
  // too would leave the office with an old hall until the next change.
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty()) << "the change is not in what was sent";
  ASSERT_TRUE(Publish().Published);
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
}

TEST_F(SnapshotTest, ARejectedUploadDropsTheTokenUnlessStale) {
  TWebOrderSnapshotDirty::MarkDirty();
  office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.RejectMainToken = true; });
  const TWebOrderPublishWork work = Publish();
  EXPECT_TRUE(work.CredentialRejected);
  // The stored token is still the one the upload was sent with, so the rejection applies to it and
  // it is dropped.
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "");
  EXPECT_NE(ReadLog().find("WebOrder publish: main_credential_invalid"), std::string::npos);
}

TEST_F(SnapshotTest, PublishingNowSendsEverythingAndClearsTheFlag) {
  OpenTwoTables();
  TWebOrderSnapshotDirty::MarkDirty();
  std::string error;
  ASSERT_TRUE(P::PublishSnapshotNow(error)) << error;
  EXPECT_FALSE(TWebOrderSnapshotDirty::IsDirty());
  EXPECT_TRUE(TStoreContextService::IsWebOrderHallSnapshotPublished());
  const json sent = LastUpload();
  EXPECT_TRUE(sent.contains("catalog"));
  EXPECT_EQ(sent["orders"].size(), 2u);
  std::string build;
  // Each side is normalised on its own, so they match only if the ids appear in the same pattern.
  // The whole snapshot has no catalog_hash, so the match also shows that none was sent.
  EXPECT_EQ(Normalised(ojson::parse(Office().Snapshots.back())), Normalised(*P::BuildHallSnapshot(build)));
  // A wait of 0 succeeds only when the slot is free at that moment. It has to be released again,
  // or the publishes below would end as busy.
  EXPECT_TRUE(TWebOrderConsumerService::TryAcquireWorkSlot(0, error)) << "the slot was given back";
  TWebOrderConsumerService::ReleaseWorkSlot();

  // The error code comes from the answer's body this time, not from the status. The next call no
  // longer gets as far as the office: with the token dropped it ends as disabled.
  office_->SetFault("PUT", "/api/pos/web-orders/main/snapshots",
                    TRouteFault::Answer(401, "", R"({"err":"main_credential_invalid"})"));
  EXPECT_FALSE(P::PublishSnapshotNow(error));
  EXPECT_EQ(error, "main_credential_invalid");
  EXPECT_EQ(TWebOrderSettingsService::GetMainToken(), "") << "dropped";
  EXPECT_FALSE(P::PublishSnapshotNow(error));
  EXPECT_EQ(error, "web_order_consumer_disabled");
}

TEST_F(SnapshotTest, PublishingNowWaitsThreeSecondsForAHeldSlot) {
  std::string error;
  ASSERT_TRUE(TWebOrderConsumerService::TryAcquireWorkSlot(0, error));  // a worker's run
  // The wait is measured as the clock's slept time since this point, so sleeps during the set-up
  // do not count.
  const uint64_t before = clock_.SleptMs();
  EXPECT_FALSE(P::PublishSnapshotNow(error));
  EXPECT_EQ(error, "snapshot_publish_busy");
  EXPECT_GE(clock_.SleptMs() - before, 3000u);
  EXPECT_TRUE(Office().Snapshots.empty());
  // Released before the shutdown, so the last refusal can only come from shutting down and not
  // from a busy slot.
  TWebOrderConsumerService::ReleaseWorkSlot();
  TWebOrderConsumerService::Shutdown();
  EXPECT_FALSE(P::PublishSnapshotNow(error));
  EXPECT_EQ(error, "shutting_down");
}

}  // namespace
}  // namespace varnel::test
