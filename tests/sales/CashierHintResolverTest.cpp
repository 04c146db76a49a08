// The cashier's hint line: missing options first, then what is often
// ordered with the menu just rung up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unordered_map>

#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "sales/CashierHintResolver.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Each entry of groups becomes one chosen option, which counts that group as selected; without
// groups the line has no options at all.
std::unique_ptr<TCartLine> Line(const std::string& lineId, const std::string& menuId, const std::string& name,
                                std::vector<std::string> groups = {}) {
  auto line = std::make_unique<TCartLine>();
  line->LineId = lineId;
  line->MenuId = menuId;
  line->MenuName = name;
  for (const auto& g : groups) {
    TCartLineOption o;
    o.OptionGroupId = g;
    o.OptionItemId = g + "-item";
    o.Quantity = 1;
    line->AddOption(o);
  }
  return line;
}

// Confidence and lift are in hundredths of a percent, so a confidence of 1500 is shown as 15%.
// Without a name the resolver has to look elsewhere for one.
TCopurchaseStat Stat(const std::string& menu, int32_t a, int32_t pairs, int32_t confidence, int32_t lift,
                     const std::string& name = "") {
  TCopurchaseStat s;
  s.MenuIdB = menu;
  s.MenuNameB = name;
  s.ACount = a;
  s.PairCount = pairs;
  s.ConfidenceBp = confidence;
  s.LiftBp = lift;
  return s;
}

// Members are public: the case tables arrange them through lambdas.
class CashierHintTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The language is one setting for the whole process: it is kept here and put back in TearDown,
    // and English is set because the expected texts are English.
    lang_ = GetAppLang();
    SetAppLang(TAppLang::English);
    // The input only points to the fixture's containers, so a test can fill or change them later
    // and the next Resolve sees it.
    input.CartLines = &cart;
    input.CartMenuIds = &inCart;
    input.MenuHintPrefs = &prefs;
    input.CatalogItems = &catalog;
    input.OptionGroupNames = &groupNames;
    input.OptionGroupHintWhenEmpty = &whenEmpty;
    input.CopurchaseByHour = &byHour;
    input.CopurchaseAllDay = &allDay;
  }
  void TearDown() override { SetAppLang(lang_); }

  void Add(std::unique_ptr<TCartLine> line) {
    // Must come before the move, which leaves line empty. The map marks menus in the cart so that
    // they are not suggested again.
    inCart[line->MenuId] = true;
    cart.push_back(std::move(line));
  }
  TCashierHint Resolve() {
    TCashierHint hint;
    // Filled with values no case expects, so a resolver that returns without writing its result is
    // caught.
    hint.Kind = 9;
    hint.Text = "stale";
    ResolveCashierHint(input, hint);
    return hint;
  }

  TAppLang lang_ = TAppLang::Korean;
  TCartLineList cart;
  std::unordered_map<std::string, bool> inCart;
  std::unordered_map<std::string, TMenuHintPref> prefs;
  std::unordered_map<std::string, TMenuCatalogItem> catalog;
  std::unordered_map<std::string, std::string> groupNames;
  std::unordered_map<std::string, bool> whenEmpty;
  TCopurchaseStatsByMenu byHour, allDay;
  TCashierHintResolveInput input;
};

TEST_F(CashierHintTest, OptionRemindersComeFromTheNewestLineFirst) {
  // The newest line is the cake, then the tea, then the latte. The tea already has its group
  // chosen, under an id in other letter case.
  Add(Line("l-1", "m-latte", "Latte"));
  Add(Line("l-2", "m-tea", "Tea", {"G-TEMP"}));
  Add(Line("l-3", "m-cake", "Cake"));
  groupNames = {{"g-size", "Size"}, {"g-temp", "Temperature"}, {"g-topping", "Topping"}};
  // The third field marks a group as required. The cake's two groups are optional, so without a
  // hint-when-empty flag they remind nobody and the search goes on to the latte's size.
  input.OptionGroupLinks = {
      {"m-latte", "g-size", true},
      {"M-TEA", "g-temp", true},   // menu and group ids compare without letter case
      {"m-cake", "g-topping", false},
      {"m-cake", "g-candle", false},
  };
  struct {
    const char* Case;
    std::function<void(CashierHintTest&)> Arrange;
    uint8_t Kind;
    const char* MenuId;
    const char* Text;
  } cases[] = {
      {"only the required group of the older line is missing", [](CashierHintTest&) {}, kCashierHintOptionMissing,
       "m-latte", "Latte Size option not selected"},
      {"a group marked hint-when-empty reminds too, on the newest line",
       [](CashierHintTest& t) { t.whenEmpty["g-topping"] = true; }, kCashierHintOptionMissing, "m-cake",
       "Cake Topping option not selected"},
      {"a hint-when-empty flag that is off reminds nothing",
       [](CashierHintTest& t) { t.whenEmpty["g-topping"] = false; }, kCashierHintOptionMissing, "m-latte",
       "Latte Size option not selected"},
      {"a menu with hints off is passed over",
       [](CashierHintTest& t) {
         // Without this flag the cake would have nothing to remind of, and the row would pass even
         // if its preference were ignored.
         t.whenEmpty["g-topping"] = true;
         // The three flags after the id are, in order, hints off, do not recommend and low margin.
         t.prefs["m-cake"] = {"m-cake", true, false, false};
       },
       kCashierHintOptionMissing, "m-latte", "Latte Size option not selected"},
      {"a group missing from the names shows no name",
       [](CashierHintTest& t) { t.groupNames.erase("g-size"); }, kCashierHintOptionMissing, "m-latte",
       "Latte  option not selected"},
      {"without the names the group id is the name",
       [](CashierHintTest& t) { t.input.OptionGroupNames = nullptr; }, kCashierHintOptionMissing, "m-latte",
       "Latte g-size option not selected"},
      {"the option pass can be switched off",
       [](CashierHintTest& t) { t.input.OptionMissingEnabled = false; }, kCashierHintNone, "", ""},
      {"no hint at all when hints are off", [](CashierHintTest& t) { t.input.Enabled = false; }, kCashierHintNone,
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    CashierHintTest& t = *this;
    // A row may change these three maps or the input. The maps are put back from the copies after
    // the checks, and the input is built anew.
    const auto savedNames = groupNames;
    const auto savedPrefs = prefs;
    const auto savedEmpty = whenEmpty;
    c.Arrange(t);
    TCashierHint hint = Resolve();
    EXPECT_EQ(hint.Kind, c.Kind);
    EXPECT_EQ(hint.MenuId, c.MenuId);
    EXPECT_EQ(hint.Text, c.Text);
    groupNames = savedNames;
    prefs = savedPrefs;
    whenEmpty = savedEmpty;
    // The values are given by position, so a field added to or moved in the struct has to be
    // followed here. Reading the links from input itself works because the new value is complete
    // before it is assigned.
    input = TCashierHintResolveInput{true, true, true, false, "", 0, 0, input.OptionGroupLinks, &groupNames,
                                     &whenEmpty, &prefs, &byHour, &allDay, &cart, &catalog, &inCart};
  }
}

TEST_F(CashierHintTest, CoPurchaseThresholdsAndCandidates) {
  // The bagel is added last and so is the anchor, the line whose menu the suggestion starts from.
  Add(Line("l-1", "m-latte", "Latte"));
  Add(Line("l-2", "m-bagel", "Bagel"));
  // Only the cookie gets a name in the catalog; the next two entries are created just to carry
  // their flags.
  catalog["m-cookie"].Name = "Cookie";
  catalog["m-hidden"].IsHidden = true;
  catalog["m-soldout"].IsSoldOut = true;
  struct {
    const char* Case;
    // Hour and Day are both filed under the bagel, the usual anchor. A row that needs another
    // anchor files its own statistics in Arrange.
    std::vector<TCopurchaseStat> Hour;
    std::vector<TCopurchaseStat> Day;
    std::function<void(CashierHintTest&)> Arrange;
    const char* MenuId;  // "" for no hint
    // The percentage is the confidence divided by 100 with the fraction dropped: 3456 reads as
    // 34%. A whole-day candidate is shown with the same "at this hour" text.
    const char* Text;
  } cases[] = {
      {"a candidate at every threshold qualifies", {Stat("m-cookie", 30, 5, 1500, 12000)}, {}, nullptr, "m-cookie",
       "Often ordered with Bagel at this hour: Cookie(15%)"},
      {"ACount 29", {Stat("m-cookie", 29, 5, 1500, 12000)}, {}, nullptr, "", ""},
      {"PairCount 4", {Stat("m-cookie", 30, 4, 1500, 12000)}, {}, nullptr, "", ""},
      {"ConfidenceBp 1499", {Stat("m-cookie", 30, 5, 1499, 12000)}, {}, nullptr, "", ""},
      {"LiftBp 11999", {Stat("m-cookie", 30, 5, 1500, 11999)}, {}, nullptr, "", ""},
      {"the highest lift wins, the earlier one on a tie",
       {Stat("m-a", 40, 9, 3456, 15000, "A"), Stat("m-b", 40, 9, 2000, 18000, "B"), Stat("m-c", 40, 9, 2000, 18000)},
       {}, nullptr, "m-b", "Often ordered with Bagel at this hour: B(20%)"},
      {"candidates in the cart, hidden or sold out are skipped",
       {Stat("m-latte", 90, 50, 9000, 30000), Stat("m-hidden", 90, 50, 9000, 30000),
        Stat("m-soldout", 90, 50, 9000, 30000), Stat("m-scone", 40, 9, 3456, 12500, " Scone ")},
       {}, nullptr, "m-scone", "Often ordered with Bagel at this hour: Scone(34%)"},
      {"a candidate not to recommend is skipped for the next best",
       {Stat("m-a", 40, 9, 5000, 20000, "A"), Stat("m-b", 40, 9, 2000, 13000, "B")}, {},
       [](CashierHintTest& t) { t.prefs["m-a"] = {"m-a", false, true, false}; }, "m-b",
       "Often ordered with Bagel at this hour: B(20%)"},
      {"low-margin candidates are skipped only when asked",
       {Stat("m-a", 40, 9, 5000, 20000, "A"), Stat("m-b", 40, 9, 2000, 13000, "B")}, {},
       [](CashierHintTest& t) {
         // The low-margin flag alone changes nothing; it takes effect together with the switch set
         // on the next line, which the row after this one leaves off.
         t.prefs["m-a"] = {"m-a", false, false, true};
         t.input.ExcludeLowMargin = true;
       },
       "m-b", "Often ordered with Bagel at this hour: B(20%)"},
      {"low margin alone does not skip",
       {Stat("m-a", 40, 9, 5000, 20000, "A")}, {},
       [](CashierHintTest& t) { t.prefs["m-a"] = {"m-a", false, false, true}; }, "m-a",
       "Often ordered with Bagel at this hour: A(50%)"},
      {"the whole day stands in when the hour has no qualifying candidate",
       {Stat("m-a", 10, 9, 5000, 20000, "A")}, {Stat("m-cookie", 50, 20, 4000, 14000)}, nullptr, "m-cookie",
       "Often ordered with Bagel at this hour: Cookie(40%)"},
      {"a name falls back to the catalog, then to the id", {Stat("m-unknown", 50, 20, 4000, 14000, "  ")}, {},
       nullptr, "m-unknown", "Often ordered with Bagel at this hour: m-unknown(40%)"},
      {"hints off on the anchor menu", {Stat("m-cookie", 50, 20, 4000, 14000)}, {},
       [](CashierHintTest& t) { t.prefs["m-bagel"] = {"m-bagel", true, false, false}; }, "", ""},
      {"the co-purchase pass can be switched off", {Stat("m-cookie", 50, 20, 4000, 14000)}, {},
       [](CashierHintTest& t) { t.input.CopurchaseEnabled = false; }, "", ""},
      {"the anchor line is the one changed last", {}, {},
       [](CashierHintTest& t) {
         // The anchor id is matched without its outer spaces and without letter case, so this
         // finds line l-1.
         t.input.AnchorLineId = " L-1 ";
         // Filed under the latte only: the suggestion can appear only if the anchor really moved
         // there from the bagel.
         t.byHour["m-latte"] = {Stat("m-cookie", 50, 20, 4000, 14000)};
       },
       "m-cookie", "Often ordered with Latte at this hour: Cookie(40%)"},
      {"an anchor id not in the cart makes the last line the anchor", {Stat("m-cookie", 50, 20, 4000, 14000)}, {},
       [](CashierHintTest& t) {
         t.input.AnchorLineId = "l-gone";
         // A decoy: the scone would be suggested if the unknown anchor fell back to the first line
         // and not to the last.
         t.byHour["m-latte"] = {Stat("m-scone", 50, 20, 4000, 14000)};
       },
       "m-cookie", "Often ordered with Bagel at this hour: Cookie(40%)"},
      {"without statistics there is nothing to suggest", {}, {},
       [](CashierHintTest& t) {
         // A null pointer to the statistics is accepted and reads like an empty map.
         t.input.CopurchaseByHour = nullptr;
         t.input.CopurchaseAllDay = nullptr;
       },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Undoes what a row's Arrange may have changed. The cart and the catalog are not touched by
    // any row and stay as set above.
    byHour.clear();
    allDay.clear();
    prefs.clear();
    input.AnchorLineId.clear();
    input.ExcludeLowMargin = false;
    input.CopurchaseEnabled = true;
    input.CopurchaseByHour = &byHour;
    input.CopurchaseAllDay = &allDay;
    // Without statistics the key is left out altogether, so these rows also cover a menu that has
    // no entry.
    if (!c.Hour.empty()) byHour["m-bagel"] = c.Hour;
    if (!c.Day.empty()) allDay["m-bagel"] = c.Day;
    // Comes after the resets and the filing so that it has the last word. The check is needed
    // because calling an empty std::function throws.
    if (c.Arrange) c.Arrange(*this);
    TCashierHint hint = Resolve();
    // The table has no column for the kind: an empty expected menu id means that no hint is due.
    EXPECT_EQ(hint.Kind, *c.MenuId ? kCashierHintCopurchase : kCashierHintNone);
    EXPECT_EQ(hint.MenuId, c.MenuId);
    EXPECT_EQ(hint.Text, c.Text);
  }
}

TEST_F(CashierHintTest, AMissingOptionWinsOverASuggestionAndAnEmptyCartGetsNone) {
  // A missing cart and an empty one must give the same result, no hint and no text.
  input.CartLines = nullptr;
  EXPECT_EQ(Resolve().Kind, kCashierHintNone);
  input.CartLines = &cart;
  EXPECT_EQ(Resolve().Kind, kCashierHintNone);
  EXPECT_TRUE(Resolve().Text.empty());

  Add(Line("l-1", "m-latte", "Latte"));
  // The suggestion is available from the start, so the first result below shows that the missing
  // option takes precedence and not that nothing else was there.
  byHour["m-latte"] = {Stat("m-cookie", 50, 20, 4000, 14000)};
  input.OptionGroupLinks = {{"m-latte", "g-size", true}};
  groupNames["g-size"] = "Size";
  EXPECT_EQ(Resolve().Kind, kCashierHintOptionMissing);
  // The same line with its required group chosen; the menu id is unchanged, so inCart still fits.
  // With nothing left to remind of, the suggestion comes through.
  cart[0] = Line("l-1", "m-latte", "Latte", {"g-size"});
  EXPECT_EQ(Resolve().Kind, kCashierHintCopurchase);

  // TearDown puts the earlier language back. The cookie has neither a name nor a catalog entry
  // here, so its id is shown.
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(Resolve().Text, "이 시간대 Latte와 함께 많이 나가는 메뉴: m-cookie(40%)");
  // The option is missing again. Only the sentence is translated: the menu and group names appear
  // as stored.
  cart[0] = Line("l-1", "m-latte", "라떼");
  EXPECT_EQ(Resolve().Text, "라떼 Size 옵션 미선택");
}

TEST(CashierHintBuckets, HourBucketOfATime) {
  // The bucket is the hour divided by the size and the remainder what is left: hour 14 with size 3
  // gives 4 and 2. A size of 0 or below counts as 3, so -2 at hour 10 gives 3 and 1. A size beyond
  // the day, such as 30, puts each hour in bucket 0.
  struct {
    int32_t Size;
    int Hour;
    int32_t Bucket;
    int32_t Remainder;
  } cases[] = {{3, 0, 0, 0}, {3, 14, 4, 2}, {3, 23, 7, 2}, {5, 20, 4, 0}, {30, 23, 0, 23}, {0, 14, 4, 2},
               {-2, 10, 3, 1}, {1, 9, 9, 0}};
  for (const auto& c : cases) {
    // One second before the next hour, so minutes that rounded the hour up would show as a wrong
    // bucket or remainder.
    const THourBucket b = HourBucketOf(c.Size, EncodeDateTime(TDateParts{2026, 3, 10, c.Hour, 59, 59, 0}));
    EXPECT_EQ(b.Bucket, c.Bucket) << c.Size << " " << c.Hour;
    EXPECT_EQ(b.Remainder, c.Remainder) << c.Size << " " << c.Hour;
  }
}

// Needs a database because the switches are read from stored settings, unlike the resolver tests
// above, which work on plain maps.
class CashierHintSettingsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
};

TEST_F(CashierHintSettingsTest, SwitchesReadTheirTextsOrTheirDefaults) {
  // A missing or blank value takes the switch's default. After trimming and without letter case,
  // "true", "yes" and "1" turn a switch on; the other texts, "on" and "2" among them, turn it off
  // even where the default is on.
  struct {
    const char* Value;  // nullptr: the key is absent
    bool OnByDefault;   // the reading of a switch whose default is on
    bool OffByDefault;  // ... and of one whose default is off
  } cases[] = {
      {nullptr, true, false}, {"", true, false},      {"  ", true, false},   {"true", true, true},
      {" YES ", true, true},  {"Yes", true, true},     {"1", true, true},     {"0", false, false},
      {"no", false, false},   {"on", false, false},    {"false", false, false}, {"2", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "<absent>");
    // The first three switches are on by default and the last is off, so every value is read
    // against both defaults.
    for (const char* key : {"cashier_hint_enabled", "cashier_hint_option_missing_enabled",
                            "cashier_hint_copurchase_enabled", "cashier_hint_exclude_low_margin"}) {
      if (c.Value)
        TServerSessionService::SetAppSetting(key, c.Value);
      else
        Exec("DELETE FROM app_settings WHERE setting_key = :k", {{"k", key}});
    }
    // The rows with no value delete the setting directly in the table, past the service. Without
    // this call the reading could still come from its cache.
    TServerSessionService::ClearSettingsCache();
    const TCashierHintSettings s = ReadCashierHintSettings();
    EXPECT_EQ(s.Enabled, c.OnByDefault);
    EXPECT_EQ(s.OptionMissingEnabled, c.OnByDefault);
    EXPECT_EQ(s.CopurchaseEnabled, c.OnByDefault);
    // Differs from the three above only for missing and blank values, where the default decides.
    EXPECT_EQ(s.ExcludeLowMargin, c.OffByDefault);
  }
}

}  // namespace
}  // namespace varnel::test
