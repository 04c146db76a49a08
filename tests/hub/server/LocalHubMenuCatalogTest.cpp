// The main terminal's catalog and its sub terminals: every line a sub adds,
// or raises, is judged by the main's own catalog (the menu sold here now, at
// this price, with these option prices), reading only the menus and options
// the lines name, and refused whole with the program's sentence when it is
// not; a stored line sent back as stored keeps its price. The catalog itself
// is served on the hub from its reader threads (the UI thread serves nothing
// of it), bounded, in pages of one answer each when it is larger, with an
// etag that answers "unchanged" to a sub that holds it, and read again only
// once the file changed.
#include "hub/server/HubServerTestSupport.h"

#include "core/UrlParts.h"
#include "hub/LocalHubApiClient.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "support/JsonMembers.h"
#include "support/QueryRowCounter.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

constexpr const char* kMenuChanged =
    "메뉴 정보가 바뀌었습니다. 메인 POS의 메뉴와 가격으로 주문을 확인한 뒤 다시 보내 주세요.";

json Option(const std::string& group, const std::string& item, int64_t priceDelta) {
  return {{"optionGroupId", group}, {"optionItemId", item}, {"optionGroupName", group},
          {"optionName", item},     {"priceDelta", priceDelta}, {"quantity", 1}};
}

json WithOptions(json line, const json& options) {
  line["options"] = options;
  return line;
}

class HubMenuCatalogTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    AddSubTerminalsCatalog();
    Menu("m-hidden", "Hidden", 1000);
    Exec("UPDATE menus SET is_hidden = 1 WHERE menu_id = 'm-hidden'");
    Menu("m-soldout", "Sold out", 1000);
    Exec("UPDATE menus SET is_sold_out = 1 WHERE menu_id = 'm-soldout'");
    Menu("m-deleted", "Deleted", 1000);
    Exec("UPDATE menus SET is_deleted = 1, is_hidden = 1 WHERE menu_id = 'm-deleted'");
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, is_active, created_at, updated_at) "
         "VALUES ('c-closed', :s, 'Closed', 0, 'x', 'x')",
         {{"s", kStore}});
    Menu("m-closed", "Closed", 1000);
    Exec("UPDATE menus SET category_id = 'c-closed' WHERE menu_id = 'm-closed'");
  }
  static TLocalHubWriteResult Write(const std::string& tableId, const json& items, bool create = true,
                                    int64_t expected = -1, bool bypass = false) {
    json body{{"terminalId", kSub1}, {"tableId", tableId}, {"guestCount", 2}, {"items", items}};
    if (!create) body["expectedRevision"] = expected;
    return TLocalHubTableOrderService::WriteTableOrder(&body, create, bypass);
  }
  static TLocalHubWriteResult Append(const std::string& orderId, const json& items) {
    json body{{"terminalId", kSub1}, {"items", items}};
    return TLocalHubTableOrderService::AppendTableOrder(orderId, &body);
  }
  // Menus m-more-0 on ("More", at 1000), in one write.
  static void MoreMenus(int count, const std::string& categoryId = std::string()) {
    DbWrite([&] {
      for (int i = 0; i < count; ++i)
        Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, created_at, updated_at) "
             "VALUES (:id, :s, NULLIF(:c, ''), 'More', 1000, 'x', 'x')",
             {{"id", "m-more-" + std::to_string(i)}, {"s", kStore}, {"c", categoryId}});
    });
  }
  struct TGet {
    bool Ok = false;
    int Status = 0;
    std::string Text;
    json Answer;
  };
  // A sub's GET of the catalog (or of a path of it) through the hub client,
  // while this thread, the UI thread, serves nothing: a request that waited
  // for a turn there is served once 30 seconds have passed, and told.
  TGet Ask(const std::string& path, const std::string& token = kToken1) {
    auto done = std::async(std::launch::async, [this, path, token] {
      TGet g;
      std::string error;
      g.Ok = TLocalHubApiClient::Request("GET", BaseUrl(), path, 60000, 5000, error, g.Status, g.Text, "", token);
      g.Answer = json::parse(g.Text, nullptr, false);
      return g;
    });
    const bool alone = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!alone)
      dispatcher_->ServeUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              120000);
    EXPECT_TRUE(alone) << path << ": answered only once the UI thread served it";
    return done.get();
  }
  TGet Catalog(const std::string& etag = std::string()) {
    return Ask("/hub/v1/menu-catalog?paged=1" + (etag.empty() ? std::string() : "&etag=" + PercentEncode(etag)));
  }
  TGet Page(const std::string& etag, int page) {
    return Ask("/hub/v1/menu-catalog?of=" + PercentEncode(etag) + "&page=" + std::to_string(page));
  }
  static void ExpectRefused(const TLocalHubWriteResult& r) {
    EXPECT_EQ(r.Status, 403);
    EXPECT_EQ(r.Err, "menu_changed");
    EXPECT_EQ(r.Answer, (nlohmann::ordered_json{{"ok", false}, {"err", "menu_changed"}, {"message", kMenuChanged}}));
    EXPECT_FALSE(r.KitchenPrintWanted);
  }
};

TEST_F(HubMenuCatalogTest, ALineNotSoldHereAsItIsPricedHereIsRefusedAndNothingIsStored) {
  const struct {
    const char* Name;
    json Line;
  } cases[] = {
      {"the price the main had before", Line("m-coffee", "Coffee", 3900, 1)},
      {"a menu the main does not have", Line("m-none", "Gone", 4000, 1)},
      {"a hidden menu", Line("m-hidden", "Hidden", 1000, 1)},
      {"a sold-out menu", Line("m-soldout", "Sold out", 1000, 1)},
      {"a deleted menu", Line("m-deleted", "Deleted", 1000, 1)},
      {"a menu of a closed category", Line("m-closed", "Closed", 1000, 1)},
      {"an option at another price", WithOptions(Line("m-coffee", "Coffee", 4000, 1), json::array({Option("g-shot", "shot", 400)}))},
      {"an option the main does not sell", WithOptions(Line("m-coffee", "Coffee", 4000, 1), json::array({Option("g-shot", "x", 500)}))},
      {"an option of another group", WithOptions(Line("m-coffee", "Coffee", 4000, 1), json::array({Option("g-size", "shot", 500)}))},
  };
  // What any first write seeds (the settings' defaults, the grace anchor) is there already.
  TServerSessionService::EnsureDefaults();
  ASSERT_TRUE(TMultiPosSettingsService::IsWriteAllowed());
  const std::string before = SqliteShell(DbPath(), ".dump");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Beside a line the main sells: the write is refused whole.
    ExpectRefused(Write(kTable2, json::array({Line("m-cake", "Cake", 5000, 1), c.Line})));
  }
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before) << "a refused write stored something";
  EXPECT_NE(ReadLog().find("LocalHub: write for table local-hall-table-2 refused: menu m-coffee at another price "
                           "(3900 sent, 4000 here)"),
            std::string::npos);

  // What the main sells, as it sells it: a price typed at the sale is the cashier's.
  const auto sold = Write(kTable2, json::array({WithOptions(Line("m-coffee", "Coffee", 4000, 1),
                                                            json::array({Option("g-shot", "shot", 500), Option("g-size", "o-3", 500)})),
                                                Line("m-open", "Flowers", 12345, 1)}));
  EXPECT_EQ(sold.Status, 201) << sold.Err;
  EXPECT_EQ(StoredLines(kTable2), "Coffee:1;Flowers:1");
  // The web-order loop builds its lines from the catalog itself: not judged again.
  const auto loop = Write(kTable1, json::array({Line("m-coffee", "Coffee", 3900, 1)}), true, -1, true);
  EXPECT_EQ(loop.Status, 201) << loop.Err;
}

// A line the main stored keeps the price it was ordered at when it comes back
// as stored; what a sub adds to it, and every new line, is sold at the main's
// price now.
TEST_F(HubMenuCatalogTest, AStoredLineKeepsItsPriceAndOnlyWhatIsAddedIsJudged) {
  const json order = CreateOrder(kTable1, {Line("m-coffee", "Coffee", 4000, 2, "line-coffee")});
  const std::string orderId = order["tableOrderId"];
  Exec("UPDATE menus SET base_price = 4800 WHERE menu_id = 'm-coffee'");

  json items = ItemsOf(order);
  items.push_back(Line("m-coffee", "Coffee", 4800, 1, "line-new"));
  const auto added = Write(kTable1, items, false, 1);
  ASSERT_EQ(added.Status, 200) << added.Err;
  EXPECT_EQ(Column("SELECT price_snapshot || ':' || quantity FROM table_order_items ORDER BY created_at, rowid"),
            "4000:2;4800:1");

  const json current = json::parse(added.Answer.dump());
  json raised = ItemsOf(current);
  raised[0]["quantity"] = 3;
  ExpectRefused(Write(kTable1, raised, false, 2));
  json stale = ItemsOf(current);
  stale.push_back(Line("m-cake", "Cake", 4500, 1));
  ExpectRefused(Write(kTable1, stale, false, 2));
  ExpectRefused(Append(orderId, json::array({Line("m-coffee", "Coffee", 4000, 1)})));
  EXPECT_EQ(Revision(), "2");
  EXPECT_EQ(StoredLines(), "Coffee:2;Coffee:1");

  // An append the main already applied is answered as applied, not judged again.
  const auto appended = Append(orderId, json::array({Line("m-cake", "Cake", 5000, 1, "line-cake")}));
  ASSERT_EQ(appended.Status, 200) << appended.Err;
  Exec("UPDATE menus SET base_price = 5500 WHERE menu_id = 'm-cake'");
  const auto again = Append(orderId, json::array({Line("m-cake", "Cake", 5000, 1, "line-cake")}));
  EXPECT_EQ(again.Status, 200) << again.Err;
  EXPECT_EQ(StoredLines(), "Coffee:2;Coffee:1;Cake:1");
}

// The catalog's rows carry their members in the order the merger writes
// them back, so that a sub's document of what it merged, and its etag,
// equal the main's; the back office's push shares the runs between them.
TEST_F(HubMenuCatalogTest, EachRowOfTheCatalogCarriesItsMembersInTheMergersOrder) {
  Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, created_at, updated_at) "
       "VALUES ('l-coffee-shot', 'm-coffee', 'g-shot', 'x', 'x')");
  const nlohmann::ordered_json document = TLocalHubMenuCatalog::Document(kStore);
  EXPECT_EQ(MemberNames(document), "categories,optionGroups,menus,menuOptionGroups");
  ASSERT_FALSE(document["categories"].empty());
  EXPECT_EQ(MemberNames(document["categories"][0]),
            "posUid,categoryCode,name,sortOrder,isActive,isDeleted,defaultTaxTreatment,kitchenPrinterProfileCode");
  ASSERT_FALSE(document["optionGroups"].empty());
  EXPECT_EQ(MemberNames(document["optionGroups"][0]),
            "posUid,groupCode,name,selectionType,minSelectCount,maxSelectCount,allowDuplicate,sortOrder,isActive,"
            "isDeleted,items");
  ASSERT_FALSE(document["optionGroups"][0]["items"].empty());
  EXPECT_EQ(MemberNames(document["optionGroups"][0]["items"][0]),
            "posUid,itemCode,name,priceDelta,isDefault,isHidden,sortOrder,isDeleted");
  ASSERT_FALSE(document["menus"].empty());
  EXPECT_EQ(MemberNames(document["menus"][0]),
            "posUid,categoryPosUid,menuCode,name,description,basePrice,isOpenPrice,hasExplicitTaxTreatment,"
            "taxTreatment,autoDiscountKind,autoDiscountValue,autoDiscountMinQuantity,autoDiscountReason,"
            "isRecommended,isSoldOut,isHidden,isDeleted,sortOrder,kitchenPrinterProfileCode,imagePresetKey,"
            "buttonColor,fontColor");
  ASSERT_EQ(document["menuOptionGroups"].size(), 1u);
  EXPECT_EQ(MemberNames(document["menuOptionGroups"][0]),
            "posUid,menuPosUid,optionGroupPosUid,sortOrder,isRequiredOverride,minSelectOverride,maxSelectOverride");
}

TEST_F(HubMenuCatalogTest, TheCatalogIsServedWithItsEtagAndAnsweredUnchangedToASubThatHoldsIt) {
  StartHub();
  const std::string document = TLocalHubMenuCatalog::Etag(TLocalHubMenuCatalog::Document(kStore));
  // The UI thread reads nothing of it: every GET below is answered while it serves nothing.
  TQueryRowCounter uiReads("FROM menus");
  const TGet first = Catalog();
  ASSERT_TRUE(first.Ok) << first.Status;
  ASSERT_TRUE(first.Answer.is_object());
  EXPECT_EQ(first.Answer["ok"], true);
  EXPECT_EQ(first.Answer["page"], 0);
  EXPECT_EQ(first.Answer["pages"], 1);
  const std::string etag = first.Answer["etag"];
  EXPECT_EQ(etag.size(), 66u);
  EXPECT_EQ(etag, document);
  json coffee;
  for (const json& m : first.Answer["menus"])
    if (m["posUid"] == "m-coffee") coffee = m;
  EXPECT_EQ(coffee["basePrice"], 4000);
  EXPECT_EQ(coffee["isHidden"], false);
  json shot;
  for (const json& g : first.Answer["optionGroups"])
    if (g["posUid"] == "g-shot") shot = g;
  ASSERT_EQ(shot["items"].size(), 1u);
  EXPECT_EQ(shot["items"][0]["priceDelta"], 500);
  // A sub that takes no pages gets a catalog of one page as before.
  const TGet whole = Ask("/hub/v1/menu-catalog", kToken2);
  EXPECT_EQ(whole.Status, 200);
  EXPECT_EQ(whole.Text, first.Text);

  // While the file is as it was, the catalog is not read again.
  const int reads = TLocalHubMenuCatalog::ReadsForTests();
  const TGet same = Catalog(etag);
  EXPECT_EQ(same.Answer, json({{"ok", true}, {"unchanged", true}, {"etag", etag}}));
  EXPECT_EQ(TLocalHubMenuCatalog::ReadsForTests(), reads);
  EXPECT_EQ(Ask("/hub/v1/menu-catalog?etag=" + PercentEncode(etag), kToken2).Answer["unchanged"], true);
  EXPECT_EQ(TLocalHubMenuCatalog::ReadsForTests(), reads);
  Exec("UPDATE menus SET base_price = 4800 WHERE menu_id = 'm-coffee'");
  const TGet changed = Catalog(etag);
  EXPECT_EQ(TLocalHubMenuCatalog::ReadsForTests(), reads + 1);
  EXPECT_NE(changed.Answer["etag"], etag);
  EXPECT_FALSE(changed.Answer.contains("unchanged"));
  // Another write leaves the catalog as it was: read again, and still the same.
  TServerSessionService::SetAppSetting("multi_pos_hub_note", "x");
  EXPECT_EQ(Catalog(changed.Answer["etag"]).Answer["unchanged"], true);
  EXPECT_EQ(uiReads.Statements(), 0) << "the UI thread's connection read the catalog";
  EXPECT_EQ(Ask("/hub/v1/menu-catalog", "not-a-device-token").Status, 401);

  // More rows than a sub reads: the main serves none of them.
  DbWrite([] {
    for (size_t i = 0; i < TLocalHubMenuCatalog::kMaxRows; ++i)
      Exec("INSERT INTO option_items (option_item_id, option_group_id, name, created_at, updated_at) VALUES (:id, "
           "'g-size', 'Extra', 'x', 'x')",
           {{"id", "many-" + std::to_string(i)}});
  });
  const TGet large = Catalog();
  EXPECT_EQ(large.Status, 500);
  EXPECT_EQ(large.Answer, json({{"ok", false}, {"err", "catalog_too_large"}}));
  EXPECT_NE(ReadLog().find("LocalHub.MenuCatalog refused: the catalog holds more than 20000 rows"), std::string::npos);
}

// A catalog larger than one answer goes in pages, none of them larger than
// the bound a sub reads, that together are the document (a group whose
// items go on past a page continued at the head of the next); a page is of
// the catalog of one etag, and one changed since is refused.
TEST_F(HubMenuCatalogTest, ACatalogLargerThanOneAnswerIsServedInPagesOfAtMostThatBoundThatMakeItWhole) {
  const std::string longName(2000, 'n');
  const size_t items = TLocalHubMenuCatalog::kMaxBytes / 2000 + 100;
  Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, created_at, updated_at) "
       "VALUES ('g-big', :s, 'Big', 'multiple', 'x', 'x')",
       {{"s", kStore}});
  DbWrite([&] {
    for (size_t i = 0; i < items; ++i)
      Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, created_at, updated_at) "
           "VALUES (:id, 'g-big', :name, 100, 'x', 'x')",
           {{"id", "big-" + std::to_string(100000 + i)}, {"name", longName}});
  });
  StartHub();
  const TGet first = Catalog();
  ASSERT_EQ(first.Status, 200) << first.Text.substr(0, 200);
  const std::string etag = first.Answer["etag"];
  const int pages = first.Answer["pages"];
  EXPECT_EQ(pages, 2);
  EXPECT_LE(first.Text.size(), TLocalHubMenuCatalog::kMaxBytes);
  // The pages put together, as a sub puts them.
  json whole = first.Answer;
  for (int p = 1; p < pages; ++p) {
    const TGet page = Page(etag, p);
    ASSERT_EQ(page.Status, 200) << page.Text.substr(0, 200);
    EXPECT_LE(page.Text.size(), TLocalHubMenuCatalog::kMaxBytes);
    EXPECT_EQ(page.Answer["page"], p);
    EXPECT_EQ(page.Answer["etag"], etag);
    for (const char* key : {"categories", "optionGroups", "menus", "menuOptionGroups"}) {
      json rows = page.Answer[key];
      if (std::string(key) == "optionGroups" && !rows.empty() && rows[0]["posUid"] == whole[key].back()["posUid"]) {
        for (const json& item : rows[0]["items"]) whole[key].back()["items"].push_back(item);
        rows.erase(rows.begin());
      }
      for (const json& row : rows) whole[key].push_back(row);
    }
  }
  const nlohmann::ordered_json document = TLocalHubMenuCatalog::Document(kStore);
  for (const char* key : {"categories", "optionGroups", "menus", "menuOptionGroups"})
    EXPECT_EQ(whole[key], json::parse(document[key].dump())) << key;
  EXPECT_EQ(etag, TLocalHubMenuCatalog::Etag(document));

  // A sub that takes it whole gets none of it; a page out of range, or of another catalog, is refused.
  const TGet unpaged = Ask("/hub/v1/menu-catalog");
  EXPECT_EQ(unpaged.Status, 500);
  EXPECT_EQ(unpaged.Answer, json({{"ok", false}, {"err", "catalog_too_large"}}));
  EXPECT_NE(ReadLog().find("LocalHub.MenuCatalog refused: the catalog takes 2 pages, the sub takes it whole"),
            std::string::npos);
  for (const std::string& path :
       {"/hub/v1/menu-catalog?of=" + PercentEncode(etag) + "&page=2", "/hub/v1/menu-catalog?of=" + PercentEncode(etag) +
        "&page=-1", "/hub/v1/menu-catalog?of=" + PercentEncode(etag) + "&page=x", std::string("/hub/v1/menu-catalog?page=1")}) {
    const TGet refused = Ask(path);
    EXPECT_EQ(refused.Status, 400) << path;
    EXPECT_EQ(refused.Answer, json({{"ok", false}, {"err", "invalid_request"}})) << path;
  }
  Exec("UPDATE option_items SET price_delta = 200 WHERE option_item_id = 'big-100000'");
  const TGet stale = Page(etag, 1);
  EXPECT_EQ(stale.Status, 409);
  EXPECT_EQ(stale.Answer, json({{"ok", false}, {"err", "catalog_changed"}}));
}

// No answer is larger than the bound: a row that fits in no page, or a
// catalog of more pages than a sub takes, is refused whole.
TEST_F(HubMenuCatalogTest, ARowLargerThanAnAnswerOrACatalogOfMorePagesThanASubTakesIsRefused) {
  StartHub();
  const struct {
    const char* Name;
    int Menus;
    size_t DescriptionBytes;
    const char* Logged;
  } cases[] = {
      {"a row larger than an answer", 1, TLocalHubMenuCatalog::kMaxBytes, "a row of the catalog is larger than an answer"},
      {"more pages than a sub takes", TLocalHubMenuCatalog::kMaxPages + 1, TLocalHubMenuCatalog::kMaxBytes / 2 + 1024,
       "the catalog takes more than 16 pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("DELETE FROM menus WHERE menu_id LIKE 'm-long-%'");
    DbWrite([&] {
      for (int i = 0; i < c.Menus; ++i)
        Exec("INSERT INTO menus (menu_id, store_profile_id, name, description, base_price, created_at, updated_at) "
             "VALUES (:id, :s, 'Long', :d, 1000, 'x', 'x')",
             {{"id", "m-long-" + std::to_string(i)}, {"s", kStore}, {"d", std::string(c.DescriptionBytes, 'd')}});
    });
    const TGet refused = Catalog();
    EXPECT_EQ(refused.Status, 500);
    EXPECT_EQ(refused.Answer, json({{"ok", false}, {"err", "catalog_too_large"}}));
    EXPECT_NE(ReadLog().find(std::string("LocalHub.MenuCatalog refused: ") + c.Logged), std::string::npos);
  }
  Exec("DELETE FROM menus WHERE menu_id LIKE 'm-long-%'");
  EXPECT_EQ(Catalog().Status, 200);
}

// The catalog is read in groups of rows, the read ended between two of them:
// a commit of another connection (the UI thread's) never waits for the
// whole read, and one that comes between two groups makes the read begin
// again, so that no answer mixes the catalog before it with the one after.
TEST_F(HubMenuCatalogTest, ACommitBetweenTwoGroupsOfTheReadWaitsForNoneAndTheReadBeginsAgain) {
  Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, is_active, created_at, updated_at) "
       "VALUES ('c-first', :s, 'Before', 1, 'x', 'x')",
       {{"s", kStore}});
  MoreMenus(1200, "c-first");
  StartHub();
  std::vector<std::string> refusals;
  int breaks = 0;
  TLocalHubMenuCatalog::SetBetweenReadsHookForTests([&] {
    // The category is read before the menus: renamed between two groups.
    refusals.push_back(breaks++ == 0 ? CommitRefusal(DbPath(), "UPDATE menu_categories SET name = 'After' WHERE "
                                                               "category_id = 'c-first'")
                                     : WriteLockRefusal(DbPath(), true));
  });
  const TGet first = Catalog();
  TLocalHubMenuCatalog::SetBetweenReadsHookForTests({});
  ASSERT_EQ(first.Status, 200);
  EXPECT_GE(breaks, 4) << "three groups of rows, and the read begun again";
  EXPECT_EQ(refusals, std::vector<std::string>(static_cast<size_t>(breaks))) << "a commit waited for the read";
  json category;
  for (const json& c : first.Answer["categories"])
    if (c["posUid"] == "c-first") category = c;
  EXPECT_EQ(category["name"], "After");
  EXPECT_EQ(first.Answer["etag"], TLocalHubMenuCatalog::Etag(TLocalHubMenuCatalog::Document(kStore)));
}

// A write's lines are judged by reading the menus and options they name,
// never the whole catalog, however large.
TEST_F(HubMenuCatalogTest, AWritesLinesAreJudgedByReadingOnlyTheMenusAndOptionsTheyName) {
  MoreMenus(2000);
  StartHub();
  const json coffee = WithOptions(Line("m-coffee", "Coffee", 4000, 1),
                                  json::array({Option("g-shot", "shot", 500), Option("g-size", "o-3", 500)}));
  auto send = [&](const json& items, const std::string& orderId) {
    return OnWorker([&] {
      std::string error, answer;
      int status = 0;
      json body{{"terminalId", kSub1}, {"tableId", kTable2}, {"guestCount", 2}, {"items", items}};
      if (orderId.empty())
        TLocalHubApiClient::CreateTableOrder(BaseUrl(), kToken1, body.dump(), error, status, answer);
      else
        TLocalHubApiClient::AppendTableOrder(BaseUrl(), kToken1, orderId, body.dump(), error, status, answer);
      return std::make_pair(status, json::parse(answer, nullptr, false));
    });
  };
  std::string orderId;
  {
    TQueryRowCounter menus("FROM menus m LEFT JOIN menu_categories c");
    const auto created = send(json::array({coffee, Line("m-more-7", "More", 1000, 2), coffee}), std::string());
    ASSERT_EQ(created.first, 201);
    orderId = created.second["tableOrderId"];
    EXPECT_EQ(menus.Statements(), 1);
    EXPECT_EQ(menus.Rows(), 2) << "the two menus the lines name";
  }
  {
    TQueryRowCounter options("FROM option_items i JOIN option_groups g");
    EXPECT_EQ(send(json::array({coffee, coffee}), orderId).first, 200);
    EXPECT_EQ(options.Statements(), 1);
    EXPECT_EQ(options.Rows(), 2) << "the two options the lines name";
  }
  EXPECT_EQ(StoredLines(kTable2), "Coffee:1;More:2;Coffee:1;Coffee:1;Coffee:1");
}

}  // namespace
}  // namespace varnel::test
