// A sub terminal and its main terminal's menu catalog, through a real main
// (hub_main_double, its hub on loopback, a database of its own): the main
// raises a price, a line the sub sends at the old one is refused with the
// program's sentence and nothing is stored, the sub takes the main's menus
// and prices from the hub (merged here in steps of at most 200 rows, menus
// the main does not sell hidden; a catalog larger than one answer in its
// pages), and the line sent again at the main's price is stored. A line the
// main stored before keeps its price. A scripted hub plays a main whose
// catalog no store could hold, one whose catalog changes while it is taken,
// and one that sends its answer too slowly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/sync/CatalogPullMerger.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/client/SubTableOrderClientService.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "sales/CartService.h"
#include "support/HttpLib.h"
#include "support/HubMainProcess.h"
#include "support/LoopbackHttpServer.h"
#include "support/FakeClock.h"
#include "support/LoopbackSockets.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

using C = TSubTableOrderClientService;
using TOutcome = TSubCatalogTakeResult::TOutcome;
using json = nlohmann::json;

constexpr const char* kToken = "devtok-sub-one-0123456789";
constexpr const char* kSubId = "sub-terminal-1";
constexpr const char* kSubName = "SubOne";
constexpr const char* kTable1 = "local-hall-table-1";
constexpr const char* kMenuChanged =
    "메뉴 정보가 바뀌었습니다. 메인 POS의 메뉴와 가격으로 주문을 확인한 뒤 다시 보내 주세요.";

void BecomeSubOf(int port) { BecomeApprovedSubOf(port, kSubId, kSubName, kToken); }

// The sub's own catalog before it took the main's: seven menus as the back
// office last gave them (one the main no longer has).
void SeedSubCatalog() {
  const std::string store = TStoreContextService::GetStoreId();
  const struct {
    const char* Id;
    const char* Name;
    int64_t Price;
  } menus[] = {{"m-coffee", "Coffee", 4000}, {"m-cake", "Cake", 5000},       {"m-tracked", "Limited", 7000},
               {"m-tea", "Tea", 3500},       {"m-juice", "Juice", 4000},     {"m-open", "Market price", 0},
               {"m-ghost", "Ghost", 2000}};
  for (const auto& m : menus)
    Exec("INSERT INTO menus (menu_id, store_profile_id, name, base_price, sync_status, created_at, updated_at) "
         "VALUES (:id, :s, :name, CAST(:price AS INTEGER), 'synced', 'x', 'x')",
         {{"id", m.Id}, {"s", store}, {"name", m.Name}, {"price", std::to_string(m.Price)}});
  // The back office's own id of a menu, which the main's catalog does not carry.
  Exec("UPDATE menus SET server_id = '501' WHERE menu_id = 'm-coffee'");
}

// "name:price" of the menus this terminal offers, by name.
std::string OfferedMenus() {
  return Column("SELECT name || ':' || base_price FROM menus WHERE is_hidden = 0 AND IFNULL(is_deleted, 0) = 0 "
                "ORDER BY name");
}

// A take of the main's catalog to its end, this thread serving the UI steps.
TSubCatalogTakeResult TakeCatalog(TTestUiDispatcher& ui, bool force) {
  bool done = false;
  TSubCatalogTakeResult result;
  EXPECT_TRUE(TSubMenuCatalogTake::Start(force, [&](const TSubCatalogTakeResult& r) {
    result = r;
    done = true;
  }));
  EXPECT_TRUE(ui.ServeUntil([&] { return done; }, 120000)) << "the take never ended";
  return result;
}

void Add(TCartService& cart, const std::string& menuId, const std::string& name, int64_t price, int qty) {
  cart.AddItem(menuId, name, price, {}, qty, TTaxTreatment::ttTaxable, "");
}

class SubMenuCatalogTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    C::ResetForTests();
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    TSubMenuCatalogTake::ResetForTests();
    port_ = FreeLoopbackPort();
    main_ = std::make_unique<THubMainProcess>(mainDir_.Path(), port_, kToken, kSubId, kSubName);
    // The main sells eight menus; the price it raises comes later.
    ASSERT_EQ(main_->Command("menu m-bagel Bagel 3000"), "ok");
    ASSERT_EQ(main_->Command("menu m-scone Scone 2500"), "ok");
    BecomeSubOf(port_);
    SeedSubCatalog();
  }
  void TearDown() override {
    TSubMenuCatalogTake::ResetForTests();
    main_.reset();
    dispatcher_.reset();
    C::ResetForTests();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }

  TSubCatalogTakeResult Take(bool force) { return TakeCatalog(*dispatcher_, force); }
  TTableInfo Table1() {
    std::vector<TTableInfo> tables;
    std::string error;
    EXPECT_TRUE(C::LoadTables(tables, error, false)) << error;
    for (const TTableInfo& t : tables)
      if (t.TableId == kTable1) return t;
    ADD_FAILURE() << "no table 1";
    return TTableInfo{};
  }
  struct TSave {
    bool Ok = false;
    int Status = 0;
    std::string Error, Answer, TableOrderId, Err;
    int64_t Revision = 0;
  };
  static TSave Save(const TTableInfo& table, const TCartService& cart, int64_t expectedRevision) {
    TSave s;
    s.Ok = C::SaveTableOrder(table, 2, s.Answer, s.Error, s.Status, s.TableOrderId, s.Revision, cart.OrderDiscount,
                             cart.Lines, expectedRevision);
    const json answer = json::parse(s.Answer, nullptr, false);
    if (answer.is_object() && answer.contains("err")) s.Err = answer["err"].get<std::string>();
    return s;
  }

  TTempDir mainDir_;
  int port_ = 0;
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
  std::unique_ptr<THubMainProcess> main_;
};

TEST_F(SubMenuCatalogTest, AStalePriceIsRefusedUntilTheSubTakesTheMainsCatalogAndTheLineSentAgainIsStored) {
  ASSERT_EQ(main_->Command("price m-coffee 4800"), "ok");
  EXPECT_EQ(OfferedMenus(), "Cake:5000;Coffee:4000;Ghost:2000;Juice:4000;Limited:7000;Market price:0;Tea:3500");

  TCartService cart(nullptr);
  Add(cart, "m-coffee", "Coffee", 4000, 1);
  const TSave stale = Save(Table1(), cart, -1);
  EXPECT_FALSE(stale.Ok);
  EXPECT_EQ(stale.Status, 403);
  EXPECT_EQ(stale.Err, "menu_changed");
  EXPECT_EQ(stale.Error, kMenuChanged);
  EXPECT_EQ(main_->Ask("orders"), "0") << "the main stored nothing";

  const TSubCatalogTakeResult taken = Take(true);
  EXPECT_EQ(taken.Outcome, TOutcome::Taken) << taken.Error;
  EXPECT_EQ(OfferedMenus(),
            "Bagel:3000;Cake:5000;Coffee:4800;Juice:4000;Limited:7000;Market price:0;Scone:2500;Tea:3500")
      << "the main's eight menus at its prices; the one it does not sell is no longer offered";

  const TCartCatalogChanges changes = TSubMenuCatalogTake::HoldCartToCatalog(cart, {});
  EXPECT_EQ(changes.Repriced, std::vector<std::string>{"Coffee"});
  EXPECT_TRUE(changes.NotSold.empty());
  ASSERT_EQ(cart.Lines.size(), 1u);
  EXPECT_EQ(cart.Lines[0]->UnitPrice, 4800);
  const TSave fresh = Save(Table1(), cart, -1);
  ASSERT_TRUE(fresh.Ok) << fresh.Error;
  EXPECT_EQ(fresh.Status, 201);
  EXPECT_EQ(main_->Ask(std::string("prices ") + kTable1), "Coffee@4800:1");
}

// The catalog merged is the main's: its categories, option groups and links,
// the prices typed at the sale; the back office's ids of the rows stay.
TEST_F(SubMenuCatalogTest, TheCatalogTakenIsTheMainsWithItsCategoriesOptionsAndLinks) {
  ASSERT_EQ(Take(false).Outcome, TOutcome::Taken);
  EXPECT_EQ(Text("SELECT c.name FROM menus m JOIN menu_categories c ON c.category_id = m.category_id WHERE "
                 "m.menu_id = 'm-tea'"),
            "Leaves");
  EXPECT_EQ(Column("SELECT g.name || '/' || i.name || ':' || i.price_delta FROM option_items i JOIN option_groups g "
                   "ON g.option_group_id = i.option_group_id ORDER BY g.name, i.name"),
            "Shot/Extra shot:300;Size/Large:500");
  EXPECT_EQ(Column("SELECT menu_id || '~' || option_group_id FROM menu_option_groups"), "m-juice~g-size");
  EXPECT_EQ(Text("SELECT is_open_price FROM menus WHERE menu_id = 'm-open'"), "1");
  EXPECT_EQ(Text("SELECT server_id FROM menus WHERE menu_id = 'm-coffee'"), "501");
  EXPECT_EQ(Text("SELECT server_id FROM menus WHERE menu_id = 'm-bagel'"), "<null>");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE sync_status <> 'synced'"), 0);
}

TEST_F(SubMenuCatalogTest, AMenuTheMainDoesNotSellIsRefusedAndNamedOnceTheCatalogIsTaken) {
  TCartService cart(nullptr);
  Add(cart, "m-coffee", "Coffee", 4000, 1);
  Add(cart, "m-ghost", "Ghost", 2000, 1);
  const TSave refused = Save(Table1(), cart, -1);
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.Status, 403);
  EXPECT_EQ(refused.Err, "menu_changed");
  EXPECT_EQ(main_->Ask("orders"), "0");

  ASSERT_EQ(Take(true).Outcome, TOutcome::Taken);
  EXPECT_EQ(Text("SELECT is_hidden FROM menus WHERE menu_id = 'm-ghost'"), "1");
  const TCartCatalogChanges changes = TSubMenuCatalogTake::HoldCartToCatalog(cart, {});
  EXPECT_TRUE(changes.Repriced.empty());
  EXPECT_EQ(changes.NotSold, std::vector<std::string>{"Ghost"});
  EXPECT_EQ(cart.Lines.size(), 2u) << "the cart keeps the line for the cashier to take out";
  cart.RemoveLine(cart.Lines[1]->LineId);
  const TSave sent = Save(Table1(), cart, -1);
  ASSERT_TRUE(sent.Ok) << sent.Error;
  EXPECT_EQ(main_->Ask(std::string("prices ") + kTable1), "Coffee@4000:1");
}

// The rule for what the main stored before: a line sent back as stored keeps
// the price it was ordered at; units added to it, and new lines, are sold now.
TEST_F(SubMenuCatalogTest, AStoredLineKeepsItsPriceAndWhatIsAddedIsSoldAtTheMainsPrice) {
  TCartService first(nullptr);
  Add(first, "m-coffee", "Coffee", 4000, 2);
  const TSave created = Save(Table1(), first, -1);
  ASSERT_TRUE(created.Ok) << created.Error;
  ASSERT_EQ(main_->Command("price m-coffee 4800"), "ok");
  ASSERT_EQ(Take(true).Outcome, TOutcome::Taken);

  TCartService cart(nullptr);
  int64_t revision = 0;
  int32_t guests = 0;
  std::string error;
  ASSERT_TRUE(C::LoadOrderIntoCart(created.TableOrderId, cart, error, revision, guests)) << error;
  const std::map<std::string, int32_t> saved{{cart.Lines[0]->LineId, 2}};
  // One more of the stored line, at its stored price: those units are sold now.
  cart.SetLineQuantity(cart.Lines[0]->LineId, 3);
  const TSave raised = Save(Table1(), cart, revision);
  EXPECT_FALSE(raised.Ok);
  EXPECT_EQ(raised.Err, "menu_changed");
  EXPECT_EQ(main_->Ask(std::string("prices ") + kTable1), "Coffee@4000:2") << "nothing of the raise stored";

  const TCartCatalogChanges changes = TSubMenuCatalogTake::HoldCartToCatalog(cart, saved);
  EXPECT_EQ(changes.Repriced, std::vector<std::string>{"Coffee"});
  ASSERT_EQ(cart.Lines.size(), 2u);
  EXPECT_EQ(cart.Lines[0]->Quantity, 2);
  EXPECT_EQ(cart.Lines[0]->UnitPrice, 4000) << "the stored line as stored";
  EXPECT_EQ(cart.Lines[1]->Quantity, 1);
  EXPECT_EQ(cart.Lines[1]->UnitPrice, 4800);
  Add(cart, "m-tea", "Tea", 3500, 1);
  const TSave sent = Save(Table1(), cart, revision);
  ASSERT_TRUE(sent.Ok) << sent.Error;
  EXPECT_EQ(main_->Ask(std::string("prices ") + kTable1), "Coffee@4000:2;Coffee@4800:1;Tea@3500:1");
}

TEST_F(SubMenuCatalogTest, ATakeThatIsNotForcedWritesNothingWhileBothCatalogsAreAsTheLastTakeLeftThem) {
  ASSERT_EQ(Take(false).Outcome, TOutcome::Taken);
  const std::string etag = Text("SELECT setting_value FROM app_settings WHERE setting_key = :k",
                                {{"k", TSubMenuCatalogTake::kEtagKey}});
  EXPECT_EQ(etag.size(), 66u) << etag;
  EXPECT_EQ(Take(false).Outcome, TOutcome::Unchanged);
  EXPECT_EQ(Take(true).Outcome, TOutcome::Taken) << "a forced take takes it whole";

  // The main changed: taken.
  ASSERT_EQ(main_->Command("price m-tea 3600"), "ok");
  EXPECT_EQ(Take(false).Outcome, TOutcome::Taken);
  EXPECT_EQ(Text("SELECT base_price FROM menus WHERE menu_id = 'm-tea'"), "3600");
  // This terminal's catalog changed since (another sync wrote an older price): taken again.
  Exec("UPDATE menus SET base_price = 3500 WHERE menu_id = 'm-tea'");
  EXPECT_EQ(Take(false).Outcome, TOutcome::Taken);
  EXPECT_EQ(Text("SELECT base_price FROM menus WHERE menu_id = 'm-tea'"), "3600");
}

// A catalog larger than one answer is taken whole, in its pages.
TEST_F(SubMenuCatalogTest, ACatalogLargerThanOneAnswerIsTakenWholeInItsPages) {
  // 6,000 menus of 500-character descriptions: more than one answer holds.
  ASSERT_EQ(main_->Command("menus 6000 500"), "ok");
  const TSubCatalogTakeResult taken = Take(false);
  ASSERT_EQ(taken.Outcome, TOutcome::Taken) << taken.Error;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE menu_id LIKE 'm-bulk-%' AND is_hidden = 0"), 6000);
  EXPECT_EQ(Text("SELECT length(description) FROM menus WHERE menu_id = 'm-bulk-5999'"), "500");
  EXPECT_NE(ReadLog().find("/hub/v1/menu-catalog?of="), std::string::npos) << "its second page was asked for";
  EXPECT_EQ(Take(false).Outcome, TOutcome::Unchanged);
}

// Each step of the merge is one write of at most 200 rows: between two of
// them the UI thread serves the screens.
TEST_F(SubMenuCatalogTest, TheCatalogIsMergedInStepsOfAtMostTwoHundredRows) {
  ASSERT_EQ(main_->Command("menus 1000 0"), "ok");
  // The clock stands: a step ends for its rows, never for its time.
  TFakeClock clock;
  SetAppClockSource(&clock);
  bool done = false;
  TSubCatalogTakeResult result;
  ASSERT_TRUE(TSubMenuCatalogTake::Start(true, [&](const TSubCatalogTakeResult& r) {
    result = r;
    done = true;
  }));
  auto merged = [] { return Count("SELECT COUNT(*) FROM menus WHERE menu_id LIKE 'm-bulk-%'"); };
  int64_t before = merged(), most = 0;
  int steps = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done && std::chrono::steady_clock::now() < giveUp) {
    if (!dispatcher_->RunOne()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const int64_t now = merged();
    if (now > before) ++steps;
    most = std::max(most, now - before);
    before = now;
  }
  SetAppClockSource(nullptr);
  ASSERT_TRUE(done) << "the take never ended";
  EXPECT_EQ(result.Outcome, TOutcome::Taken) << result.Error;
  EXPECT_EQ(merged(), 1000);
  EXPECT_LE(most, TSubMenuCatalogTake::kChunkRows) << "rows merged in one step";
  EXPECT_GE(steps, 1000 / TSubMenuCatalogTake::kChunkRows);
}

// A main whose catalog no store could hold, or that answers no catalog:
// nothing of it is taken, and the cashier reads why.
class SubMenuCatalogBoundsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    dispatcher_ = std::make_unique<TTestUiDispatcher>();
    TSubMenuCatalogTake::ResetForTests();
    SeedSubCatalog();
  }
  void TearDown() override {
    TSubMenuCatalogTake::ResetForTests();
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    dispatcher_.reset();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  TSubCatalogTakeResult Take() { return TakeCatalog(*dispatcher_, true); }
  // A page of a catalog of that etag, with these menus.
  static std::string CatalogPage(int page, int pages, const std::string& etag, const json& menus) {
    return json{{"ok", true}, {"etag", etag}, {"page", page}, {"pages", pages}, {"menus", menus}}.dump();
  }
  static json Menus(size_t count, const std::string& prefix = "m-", const std::string& description = "") {
    json rows = json::array();
    for (size_t i = 0; i < count; ++i) {
      json row{{"posUid", prefix + std::to_string(i)}, {"name", "M"}};
      if (!description.empty()) row["description"] = description;
      rows.push_back(row);
    }
    return rows;
  }
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
};

TEST_F(SubMenuCatalogBoundsTest, ACatalogPastTheBoundsOrNoCatalogIsRefusedWholeAndNothingIsWritten) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::vector<std::string> Pages = {};  // page 1 on
  };
  auto menus = [](size_t count) {
    json rows = json::array();
    for (size_t i = 0; i < count; ++i) rows.push_back({{"posUid", "m-" + std::to_string(i)}, {"name", "M"}});
    return json{{"ok", true}, {"etag", "\"x\""}, {"menus", rows}}.dump();
  };
  auto menu = [](json row) {
    row["posUid"] = "m-1";
    if (!row.contains("name")) row["name"] = "M";
    return json{{"ok", true}, {"menus", json::array({row})}}.dump();
  };
  std::string deep = "{\"ok\":true,\"menus\":";
  for (int i = 0; i < 20; ++i) deep += "[";
  for (int i = 0; i < 20; ++i) deep += "]";
  deep += "}";
  // Rows a store holds, more of them than one answer is: 6,000 of 500 characters.
  std::string longText;
  for (int i = 0; i < 500; ++i) longText += "\xEA\xB0\x80";
  const std::vector<TCase> cases{
      {"more rows than a catalog holds", menus(TLocalHubMenuCatalog::kMaxRows + 1)},
      {"larger than one answer is", CatalogPage(0, 1, "\"x\"", Menus(6000, "m-", longText))},
      {"more rows than a catalog holds in its pages",
       CatalogPage(0, 2, "\"a\"", Menus(15000)),
       {CatalogPage(1, 2, "\"a\"", Menus(TLocalHubMenuCatalog::kMaxRows - 15000 + 1, "n-"))}},
      {"more pages than a catalog has", CatalogPage(0, TLocalHubMenuCatalog::kMaxPages + 1, "\"a\"", Menus(1))},
      {"a page of another catalog", CatalogPage(0, 2, "\"a\"", Menus(1)), {CatalogPage(1, 2, "\"b\"", Menus(1, "n-"))}},
      {"a page out of its place", CatalogPage(0, 2, "\"a\"", Menus(1)), {CatalogPage(0, 2, "\"a\"", Menus(1, "n-"))}},
      {"a first answer that is no first page", CatalogPage(1, 2, "\"a\"", Menus(1))},
      {"pages without an etag", json{{"ok", true}, {"pages", 2}, {"menus", Menus(1)}}.dump()},
      {"a group continued without its items",
       json{{"ok", true}, {"etag", "\"a\""}, {"page", 0}, {"pages", 2},
            {"optionGroups", json::array({{{"posUid", "g-1"}, {"name", "G"}, {"items", json::array()}}})}}
           .dump(),
       {json{{"ok", true}, {"etag", "\"a\""}, {"page", 1}, {"pages", 2},
             {"optionGroups", json::array({{{"posUid", "g-1"}, {"name", "G"}, {"items", 5}}})}}
            .dump()}},
      {"nested deeper than a catalog", deep},
      {"a price no store holds", menu({{"basePrice", -5}})},
      {"a name no card shows", menu({{"name", "a\u202Eb"}})},
      {"a category that is no record id", menu({{"categoryPosUid", "a b\n"}})},
      {"not JSON", "<html>"},
      {"no catalog", R"({"ok":false,"err":"catalog_too_large"})"},
  };
  const std::string before = OfferedMenus();
  auto Refusals = [this] {
    const std::string log = ReadLog();
    int n = 0;
    for (size_t at = log.find("Sub.MenuCatalog refused: "); at != std::string::npos;
         at = log.find("Sub.MenuCatalog refused: ", at + 1))
      ++n;
    return n;
  };
  int refusals = Refusals();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopbackHttpServer hub([&](const httplib::Request& req, httplib::Response& res) {
      const std::string page = req.get_param_value("page");
      if (page.empty()) return TLoopbackHttpServer::AnswerJson(res, 200, c.Body);
      const size_t at = std::stoul(page);
      if (at < 1 || at > c.Pages.size()) return TLoopbackHttpServer::AnswerJson(res, 400, R"({"ok":false})");
      TLoopbackHttpServer::AnswerJson(res, 200, c.Pages[at - 1]);
    });
    BecomeSubOf(hub.Port());
    bool done = false;
    TSubCatalogTakeResult result;
    ASSERT_TRUE(TSubMenuCatalogTake::Start(true, [&](const TSubCatalogTakeResult& r) {
      result = r;
      done = true;
    }));
    ASSERT_TRUE(dispatcher_->ServeUntil([&] { return done; }, 120000));
    EXPECT_EQ(result.Outcome, TOutcome::Failed);
    EXPECT_EQ(result.Error, "메인 POS의 메뉴 목록을 읽을 수 없습니다.");
    EXPECT_EQ(OfferedMenus(), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM menus"), 7);
    EXPECT_EQ(Refusals(), ++refusals) << "refused as it was read";
  }
}

// A catalog the main changed while its pages were taken is taken again,
// whole, from its first page.
TEST_F(SubMenuCatalogBoundsTest, ACatalogChangedWhileItIsTakenIsTakenAgainWhole) {
  std::atomic<int> firsts{0};
  TLoopbackHttpServer hub([&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("page").empty()) {
      const bool second = ++firsts > 1;
      return TLoopbackHttpServer::AnswerJson(
          res, 200, CatalogPage(0, 2, second ? "\"b\"" : "\"a\"", Menus(1, second ? "b-" : "a-")));
    }
    if (req.get_param_value("of") == "\"a\"")
      return TLoopbackHttpServer::AnswerJson(res, 409, R"({"ok":false,"err":"catalog_changed"})");
    TLoopbackHttpServer::AnswerJson(res, 200, CatalogPage(1, 2, "\"b\"", Menus(1, "c-")));
  });
  BecomeApprovedSubOf(hub.Port(), kSubId, kSubName, kToken);
  const TSubCatalogTakeResult taken = Take();
  EXPECT_EQ(taken.Outcome, TOutcome::Taken) << taken.Error;
  EXPECT_EQ(firsts.load(), 2);
  EXPECT_EQ(Column("SELECT menu_id FROM menus WHERE is_hidden = 0 ORDER BY menu_id"), "b-0;c-0");
  EXPECT_EQ(Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", TSubMenuCatalogTake::kEtagKey}}),
            "\"b\"");
}

// An answer whose bytes keep coming, each before the wait for a byte ends,
// is given up once the whole answer's time has passed: nothing is taken.
TEST_F(SubMenuCatalogBoundsTest, AnAnswerSentTooSlowlyIsGivenUpOnceItsTimeHasPassed) {
  // Each time-out shortened to a second; a byte comes every 40 ms, the answer in about 3 s.
  TServerHttpClient::SetIoTimeoutCapForTests(1000);
  TLoopbackHttpServer* self = nullptr;
  TLoopbackHttpServer hub([&](const httplib::Request&, httplib::Response& res) {
    TLoopbackHttpServer::AnswerJson(res, 200, CatalogPage(0, 1, "\"slow\"", Menus(1, "slow-")));
    self->TrickleBody(res, 40);
  });
  self = &hub;
  BecomeApprovedSubOf(hub.Port(), kSubId, kSubName, kToken);
  const std::string before = OfferedMenus();
  const TSubCatalogTakeResult taken = Take();
  EXPECT_EQ(taken.Outcome, TOutcome::Failed);
  EXPECT_TRUE(TLocalHubApiClient::IsNoAnswerText(taken.Error)) << taken.Error;
  EXPECT_EQ(OfferedMenus(), before);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE menu_id LIKE 'slow-%'"), 0);
}

// One bound on both sides agrees with the store's: the largest menu a store
// holds (every text at its longest, in four-byte characters) is a row the
// sub takes, and the row bound's worth of them fits in the pages a catalog
// may have.
TEST_F(SubMenuCatalogBoundsTest, TheRowBoundsWorthOfTheLargestMenusFitsInTheBytesOfACatalog) {
  const std::string letter = "\xF0\xA0\x80\x80";  // U+20000, four bytes
  auto longest = [&](size_t chars) {
    std::string text;
    for (size_t i = 0; i < chars; ++i) text += letter;
    return text;
  };
  const std::string id(kMaxRecordIdChars, 'i');
  Exec("DELETE FROM menus");
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, menu_code, name, description, base_price, "
       "tax_treatment, auto_discount_kind, auto_discount_value, auto_discount_min_quantity, auto_discount_reason, "
       "kitchen_printer_profile_code, image_preset_key, button_color, font_color, sort_order, created_at, updated_at) "
       "VALUES (:id, :s, :id, :id, :name, :d, 2147483647, :tax, 'percent', 100, 2147483647, :name, :id, :id, "
       "'#FFFFFF', '#FFFFFF', 2147483647, 'x', 'x')",
       {{"id", id},
        {"s", TStoreContextService::GetStoreId()},
        {"name", longest(kMaxCatalogNameChars)},
        {"d", longest(500)},
        {"tax", longest(40)}});
  const nlohmann::ordered_json document = TLocalHubMenuCatalog::Document(TStoreContextService::GetStoreId());
  ASSERT_EQ(document["menus"].size(), 1u);
  std::string reason;
  EXPECT_TRUE(TCatalogPullMerger::CheckSnapshot(json::parse(document.dump()), reason)) << reason;
  const size_t row = document["menus"][0].dump().size() + 1;
  const size_t perPage = (TLocalHubMenuCatalog::kMaxBytes - 1024) / row;
  const size_t pages = (TLocalHubMenuCatalog::kMaxRows + perPage - 1) / perPage;
  EXPECT_LE(pages, static_cast<size_t>(TLocalHubMenuCatalog::kMaxPages)) << "a row of " << row << " bytes";
}

}  // namespace
}  // namespace varnel::test
