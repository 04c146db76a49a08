// A sub terminal and its main terminal's menu catalog, through a real main
// (hub_main_double, its hub on loopback, a database of its own): the main
// raises a price, a line the sub sends at the old one is refused with the
// program's sentence and nothing is stored, the sub takes the main's menus
// and prices from the hub (merged here, menus the main does not sell
// hidden), and the line sent again at the main's price is stored. A line the
// main stored before keeps its price. A scripted hub plays a main whose
// catalog no store could hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubMenuCatalogTake.h"
#include "hub/client/SubTableOrderClientService.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "sales/CartService.h"
#include "support/HttpLib.h"
#include "support/HubMainProcess.h"
#include "support/LoopbackHttpServer.h"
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

  TSubCatalogTakeResult Take(bool force) {
    bool done = false;
    TSubCatalogTakeResult result;
    EXPECT_TRUE(TSubMenuCatalogTake::Start(force, [&](const TSubCatalogTakeResult& r) {
      result = r;
      done = true;
    }));
    EXPECT_TRUE(dispatcher_->ServeUntil([&] { return done; }, 120000)) << "the take never ended";
    return result;
  }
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
    dispatcher_.reset();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  std::unique_ptr<TTestUiDispatcher> dispatcher_;
};

TEST_F(SubMenuCatalogBoundsTest, ACatalogPastTheBoundsOrNoCatalogIsRefusedWholeAndNothingIsWritten) {
  struct TCase {
    const char* Name;
    std::string Body;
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
  const std::vector<TCase> cases{
      {"more rows than a catalog holds", menus(TLocalHubMenuCatalog::kMaxRows + 1)},
      {"larger than a catalog is", menu({{"description", std::string(TLocalHubMenuCatalog::kMaxBytes, 'a')}})},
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
    TLoopbackHttpServer hub(
        [&](const httplib::Request&, httplib::Response& res) { TLoopbackHttpServer::AnswerJson(res, 200, c.Body); });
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

}  // namespace
}  // namespace varnel::test
