// The main terminal's catalog and its sub terminals: every line a sub adds,
// or raises, is judged by the main's own catalog (the menu sold here now, at
// this price, with these option prices) and refused whole with the
// program's sentence when it is not; a stored line sent back as stored keeps
// its price. The catalog itself is served on the hub, bounded, with an etag
// that answers "unchanged" to a sub that holds it.
#include "hub/server/HubServerTestSupport.h"

#include "hub/LocalHubApiClient.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "support/JsonMembers.h"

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
  struct TGet {
    bool Ok = false;
    int Status = 0;
    json Answer;
  };
  auto get = [&](const std::string& token, const std::string& etag) {
    return OnWorker([&] {
      TGet g;
      std::string error, text;
      g.Ok = TLocalHubApiClient::GetMenuCatalog(BaseUrl(), token, etag, error, g.Status, text);
      g.Answer = json::parse(text, nullptr, false);
      return g;
    });
  };
  const TGet first = get(kToken1, "");
  ASSERT_TRUE(first.Ok) << first.Status;
  ASSERT_TRUE(first.Answer.is_object());
  EXPECT_EQ(first.Answer["ok"], true);
  const std::string etag = first.Answer["etag"];
  EXPECT_EQ(etag.size(), 66u);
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

  const TGet same = get(kToken2, etag);
  EXPECT_EQ(same.Answer, json({{"ok", true}, {"unchanged", true}, {"etag", etag}}));
  Exec("UPDATE menus SET base_price = 4800 WHERE menu_id = 'm-coffee'");
  const TGet changed = get(kToken1, etag);
  EXPECT_NE(changed.Answer["etag"], etag);
  EXPECT_FALSE(changed.Answer.contains("unchanged"));
  EXPECT_EQ(get("not-a-device-token", "").Status, 401);

  // More rows than a sub reads: the main serves none of them.
  DbWrite([] {
    for (size_t i = 0; i < TLocalHubMenuCatalog::kMaxRows; ++i)
      Exec("INSERT INTO option_items (option_item_id, option_group_id, name, created_at, updated_at) VALUES (:id, "
           "'g-size', 'Extra', 'x', 'x')",
           {{"id", "many-" + std::to_string(i)}});
  });
  const TGet large = get(kToken1, "");
  EXPECT_EQ(large.Status, 500);
  EXPECT_EQ(large.Answer, json({{"ok", false}, {"err", "catalog_too_large"}}));
  EXPECT_NE(ReadLog().find("LocalHub.MenuCatalog refused: the catalog holds more than 20000 rows"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
