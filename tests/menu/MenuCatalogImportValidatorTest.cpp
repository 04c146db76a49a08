// Every finding of the import check, with its file, row and column, on a
// package that is valid until one case spoils it.
#include <gtest/gtest.h>

#include <functional>

#include "data/MenuCatalogImportTypes.h"
#include "i18n/AppLanguage.h"
#include "menu/MenuCatalogImportValidator.h"
#include "support/NameRuleTexts.h"

namespace varnel {
namespace {


// Checks the import validator on packages built in memory, without files or a database. This
// method gives a package that passes; a spoil case edits a fresh one, ValidateSpoiled runs the
// check on it, and Describe turns the findings into one text that is compared whole. An extra
// finding or a changed order therefore fails a case just as a missing finding does. Cells not set
// here stay blank and are accepted so, and the upper-case SINGLE shows that the selection type is
// read without regard to case.
TMenuCatalogImportPackage ValidPackage() {
  TMenuCatalogImportPackage p;
  p.Manifest = {1, "T", "S1", "Main", "USD", 2, 2, "merge_upsert"};
  TMenuCatalogImportCategoryRow c;
  c.Row = {"categories.csv", 2};
  c.CategoryCode = "CAFE";
  c.Name = "Cafe";
  p.CategoryRows.push_back(c);
  TMenuCatalogImportMenuRow m;
  m.Row = {"menus.csv", 2};
  m.MenuCode = "AME";
  m.Name = "Americano";
  m.CategoryCode = "CAFE";
  m.BasePrice = "4.50";
  p.MenuRows.push_back(m);
  TMenuCatalogImportOptionGroupRow g;
  g.Row = {"option_groups.csv", 2};
  g.GroupCode = "SIZE";
  g.Name = "Size";
  g.SelectionType = "SINGLE";
  p.OptionGroupRows.push_back(g);
  TMenuCatalogImportOptionItemRow i;
  i.Row = {"option_items.csv", 2};
  i.GroupCode = "SIZE";
  i.ItemCode = "L";
  i.Name = "Large";
  p.OptionItemRows.push_back(i);
  TMenuCatalogImportMenuOptionLinkRow l;
  l.Row = {"menu_option_links.csv", 2};
  l.MenuCode = "AME";
  l.GroupCode = "SIZE";
  p.LinkRows.push_back(l);
  return p;
}

// Agrees with the manifest of ValidPackage in store, currency and digits. A change to one of the
// two without the other would raise mismatch flags in the tests that expect none.
TMenuCatalogImportValidationContext Store() { return {"S1", "USD", 2}; }

// Keeps the order of the findings and gives each a line of its own, so a whole list compares with
// one literal. No findings give an empty text.
std::string Describe(const std::vector<TMenuCatalogImportIssue>& issues) {
  std::string out;
  for (const auto& i : issues)
    out += i.FileName + ":" + std::to_string(i.LineNo) + ":" + i.FieldName + ": " + i.Message + "\n";
  return out;
}

// One spoiled package: what is spoiled, how, and the findings in order.
struct TSpoilCase {
  const char* What;
  // Gets a package made for this case alone, so an edit cannot leak into the next case.
  std::function<void(TMenuCatalogImportPackage&)> Spoil;
  // The findings in the form Describe gives them, each with its line break; empty when the spoiled
  // package must still pass.
  std::string Want;
};

// The check's result on the valid package as the case spoils it.
TMenuCatalogImportValidationResult ValidateSpoiled(const TSpoilCase& c) {
  TMenuCatalogImportPackage p = ValidPackage();
  c.Spoil(p);
  // An empty list of printer codes switches the printer check off, so these cases need no kitchen
  // printers.
  TMenuCatalogImportValidator v({});
  TMenuCatalogImportValidationResult r;
  v.Validate(p, Store(), r);
  return r;
}

TEST(MenuCatalogImportValidator, AValidPackageHasNoFindings) {
  TMenuCatalogImportValidator v({});
  TMenuCatalogImportValidationResult r;
  v.Validate(ValidPackage(), Store(), r);
  EXPECT_EQ(Describe(r.Issues), "");
  EXPECT_FALSE(r.StoreMismatch);
  EXPECT_FALSE(r.CurrencyMismatch);
  EXPECT_FALSE(HasImportErrors(r));
}

TEST(MenuCatalogImportValidator, EveryFindingNamesFileRowAndColumn) {
  using P = TMenuCatalogImportPackage;
  // The return types are spelled out as references. Without them the lambdas would return copies,
  // and the edits would not reach the package. The first row is looked up at each call, so no
  // reference is kept across a push_back.
  auto cat = [](P& p) -> TMenuCatalogImportCategoryRow& { return p.CategoryRows[0]; };
  auto menu = [](P& p) -> TMenuCatalogImportMenuRow& { return p.MenuRows[0]; };
  auto group = [](P& p) -> TMenuCatalogImportOptionGroupRow& { return p.OptionGroupRows[0]; };
  auto item = [](P& p) -> TMenuCatalogImportOptionItemRow& { return p.OptionItemRows[0]; };
  auto link = [](P& p) -> TMenuCatalogImportMenuOptionLinkRow& { return p.LinkRows[0]; };
  // One character over the limit of 80.
  const std::string name81(81, 'n');
  std::string korean80;
  // Each of these letters takes three bytes in UTF-8, so the name has 240 bytes and passes because
  // characters are counted, not bytes.
  for (int i = 0; i < 80; ++i) korean80 += "가";
  // The lambdas refer to the helpers and names above, so the table must not outlive this test. A
  // spoiled key can bring follow-up findings: a blank code is not registered, and rows that name
  // the old one are then unknown. The blank group code, for example, gives one finding in its own
  // file and one each for the item and the link.
  const std::vector<TSpoilCase> cases = {
      // A row kept with a blank key is named, not dropped.
      {"blank category key", [&](P& p) { cat(p).CategoryCode = ""; },
       "categories.csv:2:category_code: category_code is required\n"
       "menus.csv:2:category_code: unknown category 'CAFE'\n"},
      {"bad category code", [&](P& p) { cat(p).CategoryCode = "CA FE"; p.MenuRows[0].CategoryCode = "CA FE"; },
       "categories.csv:2:category_code: invalid category_code format\n"},
      {"duplicate category",
       [&](P& p) {
         p.CategoryRows.push_back(cat(p));
         p.CategoryRows[1].Row.LineNo = 3;
       },
       "categories.csv:3:category_code: duplicate category_code 'CAFE'\n"},
      {"codes differ by case, menu refers to a third spelling",
       [&](P& p) {
         // CAFE and cafe count as two codes, so neither is a duplicate. Cafe equals neither and is
         // refused instead of being matched to one of them.
         p.CategoryRows.push_back(cat(p));
         p.CategoryRows[1].CategoryCode = "cafe";
         menu(p).CategoryCode = "Cafe";
       },
       "menus.csv:2:category_code: unknown category 'Cafe'\n"},
      {"category name", [&](P& p) { cat(p).Name = ""; }, "categories.csv:2:name: name is required\n"},
      {"long name", [&](P& p) { cat(p).Name = name81; },
       "categories.csv:2:name: name must be 80 characters or fewer\n"},
      {"80 Korean letters pass", [&](P& p) { cat(p).Name = korean80; }, ""},
      {"category sort", [&](P& p) { cat(p).SortOrder = "x"; },
       "categories.csv:2:sort_order: sort_order must be an integer\n"},
      {"category sort negative", [&](P& p) { cat(p).SortOrder = "-1"; },
       "categories.csv:2:sort_order: sort_order must be >= 0\n"},
      {"is_active", [&](P& p) { cat(p).IsActive = "maybe"; },
       "categories.csv:2:is_active: is_active must be true or false\n"},
      {"Booleans of every spelling", [&](P& p) { cat(p).IsActive = " YES "; menu(p).IsHidden = "0"; }, ""},
      {"tax", [&](P& p) { cat(p).DefaultTaxTreatment = "zero"; },
       "categories.csv:2:default_tax_treatment: must be taxable, exempt, or blank\n"},
      {"group key", [&](P& p) { group(p).GroupCode = ""; },
       "option_groups.csv:2:group_code: group_code is required\n"
       "option_items.csv:2:group_code: unknown option group 'SIZE'\n"
       "menu_option_links.csv:2:group_code: unknown option group 'SIZE'\n"},
      {"group name and selection", [&](P& p) { group(p).Name = ""; group(p).SelectionType = "any"; },
       "option_groups.csv:2:name: name is required\noption_groups.csv:2:selection_type: must be single or multiple\n"},
      {"min count", [&](P& p) { group(p).MinSelectCount = "100"; group(p).MaxSelectCount = "100"; },
       "option_groups.csv:2:min_select_count: must be between 0 and 99\n"},
      {"min not a number", [&](P& p) { group(p).MinSelectCount = "one"; },
       "option_groups.csv:2:min_select_count: must be an integer\n"},
      {"blank max below min", [&](P& p) { group(p).MinSelectCount = "1"; },
       "option_groups.csv:2:max_select_count: must be >= min_select_count\n"},
      {"max not a number", [&](P& p) { group(p).MaxSelectCount = "x"; },
       "option_groups.csv:2:max_select_count: must be an integer\n"},
      {"group flags and sort",
       [&](P& p) {
         // Three bad cells in one row give three findings, since the check does not stop at the
         // first. They come in the order allow_duplicate, sort_order, is_active.
         group(p).AllowDuplicate = "x";
         group(p).SortOrder = "-3";
         group(p).IsActive = "x";
       },
       "option_groups.csv:2:allow_duplicate: must be true or false\noption_groups.csv:2:sort_order: must be >= 0\n"
       "option_groups.csv:2:is_active: must be true or false\n"},
      {"item keys", [&](P& p) { item(p).GroupCode = ""; item(p).ItemCode = ""; },
       "option_items.csv:2:group_code: group_code is required\noption_items.csv:2:item_code: item_code is required\n"},
      {"item code format", [&](P& p) { item(p).ItemCode = "L!"; },
       "option_items.csv:2:item_code: invalid item_code format\n"},
      {"duplicate item",
       [&](P& p) {
         // The item code repeats within the same group, so the finding names both the code and the
         // group.
         p.OptionItemRows.push_back(item(p));
         p.OptionItemRows[1].Row.LineNo = 3;
       },
       "option_items.csv:3:item_code: duplicate item_code 'L' for group 'SIZE'\n"},
      {"item name, price, sort, hidden",
       [&](P& p) {
         item(p).Name = "";
         // This reads as a valid amount and fails the range afterwards, so the message is about
         // the range and not about an invalid money value.
         item(p).PriceDelta = "-1";
         item(p).SortOrder = "s";
         item(p).IsHidden = "h";
       },
       "option_items.csv:2:name: name is required\noption_items.csv:2:price_delta: must be >= 0\n"
       "option_items.csv:2:sort_order: must be an integer\noption_items.csv:2:is_hidden: must be true or false\n"},
      // Extra fraction digits are a different price, not a rounding.
      {"price with three digits", [&](P& p) { item(p).PriceDelta = "1.239"; },
       "option_items.csv:2:price_delta: invalid money value\n"},
      {"comma price with three digits", [&](P& p) { menu(p).BasePrice = "12,345"; },
       "menus.csv:2:base_price: invalid money value\n"},
      {"two defaults in a single group",
       [&](P& p) {
         item(p).IsDefault = "true";
         p.OptionItemRows.push_back(item(p));
         // Without a code of its own the copy would bring a duplicate finding as well.
         p.OptionItemRows[1].ItemCode = "M";
         p.OptionItemRows[1].Row.LineNo = 3;
       },
       "option_items.csv:0:is_default: single-select group 'SIZE' allows only one default item\n"},
      {"two defaults in a multiple group",
       [&](P& p) {
         group(p).SelectionType = "multiple";
         item(p).IsDefault = "1";
         p.OptionItemRows.push_back(item(p));
         p.OptionItemRows[1].ItemCode = "M";
       },
       ""},
      {"defaults of an unknown group",
       [&](P& p) {
         // Two defaults in a group that does not exist: each row gets its unknown group finding,
         // and nothing is added about the number of defaults.
         item(p).GroupCode = "NOPE";
         item(p).IsDefault = "yes";
         p.OptionItemRows.push_back(item(p));
         p.OptionItemRows[1].ItemCode = "M";
         p.OptionItemRows[1].Row.LineNo = 3;
       },
       "option_items.csv:2:group_code: unknown option group 'NOPE'\n"
       "option_items.csv:3:group_code: unknown option group 'NOPE'\n"},
      {"default not Boolean", [&](P& p) { item(p).IsDefault = "x"; },
       "option_items.csv:2:is_default: must be true or false\n"},
      {"blank menu key", [&](P& p) { menu(p).MenuCode = ""; },
       "menus.csv:2:menu_code: menu_code is required\nmenu_option_links.csv:2:menu_code: unknown menu 'AME'\n"},
      {"duplicate menu",
       [&](P& p) {
         p.MenuRows.push_back(menu(p));
         p.MenuRows[1].Row.LineNo = 3;
       },
       "menus.csv:3:menu_code: duplicate menu_code 'AME'\n"},
      {"menu name, category, price",
       [&](P& p) {
         menu(p).Name = name81;
         // A blank category is reported as required and not also as unknown, and the blank price
         // below as required and not also as invalid: one finding for each cell.
         menu(p).CategoryCode = "";
         menu(p).BasePrice = "";
       },
       "menus.csv:2:name: name must be 80 characters or fewer\nmenus.csv:2:category_code: category_code is required\n"
       "menus.csv:2:base_price: base_price is required\n"},
      {"menu price text", [&](P& p) { menu(p).BasePrice = "abc"; }, "menus.csv:2:base_price: invalid money value\n"},
      {"menu negative price", [&](P& p) { menu(p).BasePrice = "-1"; }, "menus.csv:2:base_price: must be >= 0\n"},
      {"description", [&](P& p) { menu(p).Description = std::string(501, 'd'); },
       "menus.csv:2:description: description must be 500 characters or fewer\n"},
      {"menu flags",
       [&](P& p) {
         menu(p).SortOrder = "-1";
         menu(p).IsSoldOut = "x";
         menu(p).IsHidden = "x";
         menu(p).IsRecommended = "x";
         // This text is no Boolean, yet the expected list has no finding for the column, unlike
         // for the three flags before it.
         menu(p).IsOpenPrice = "unread";
         menu(p).TaxTreatment = "x";
       },
       "menus.csv:2:sort_order: must be >= 0\nmenus.csv:2:is_sold_out: must be true or false\n"
       "menus.csv:2:is_hidden: must be true or false\nmenus.csv:2:is_recommended: must be true or false\n"
       "menus.csv:2:tax_treatment: must be taxable, exempt, or blank\n"},
      {"discount kind", [&](P& p) { menu(p).AutoDiscountKind = "bogo"; menu(p).AutoDiscountValue = "x"; },
       "menus.csv:2:auto_discount_kind: must be none, amount, or percent\n"},
      {"percent not whole", [&](P& p) { menu(p).AutoDiscountKind = "Percent"; menu(p).AutoDiscountValue = "5.5"; },
       "menus.csv:2:auto_discount_value: percent discount must be an integer\n"},
      {"percent range", [&](P& p) { menu(p).AutoDiscountKind = "percent"; menu(p).AutoDiscountValue = "101"; },
       "menus.csv:2:auto_discount_value: percent discount must be between 0 and 100\n"},
      {"amount money", [&](P& p) { menu(p).AutoDiscountKind = "AMOUNT"; menu(p).AutoDiscountValue = "1.001"; },
       "menus.csv:2:auto_discount_value: invalid money value\n"},
      {"amount negative", [&](P& p) { menu(p).AutoDiscountKind = "amount"; menu(p).AutoDiscountValue = "-2"; },
       "menus.csv:2:auto_discount_value: must be >= 0\n"},
      {"none ignores its value", [&](P& p) { menu(p).AutoDiscountValue = "junk"; }, ""},
      {"min quantity", [&](P& p) { menu(p).AutoDiscountMinQuantity = "q"; },
       "menus.csv:2:auto_discount_min_quantity: must be an integer\n"},
      {"link keys", [&](P& p) { link(p).MenuCode = ""; link(p).GroupCode = "X"; },
       "menu_option_links.csv:2:menu_code: menu_code is required\n"
       "menu_option_links.csv:2:group_code: unknown option group 'X'\n"},
      {"link group blank", [&](P& p) { link(p).GroupCode = ""; },
       "menu_option_links.csv:2:group_code: group_code is required\n"},
      {"duplicate link",
       [&](P& p) {
         // A link is identified by its pair of codes, so the copy is a duplicate although each
         // code alone is valid.
         p.LinkRows.push_back(link(p));
         p.LinkRows[1].Row.LineNo = 3;
       },
       "menu_option_links.csv:3:group_code: duplicate menu/group link 'AME' + 'SIZE'\n"},
      {"link values",
       [&](P& p) {
         link(p).LinkSortOrder = "-1";
         link(p).RequiredOverride = "x";
         // A text that is no number and a number below zero get different messages: x must be an
         // integer or blank, while the -1 below is an integer and must be >= 0.
         link(p).MinSelectOverride = "x";
         link(p).MaxSelectOverride = "-1";
       },
       "menu_option_links.csv:2:link_sort_order: must be >= 0\n"
       "menu_option_links.csv:2:required_override: must be true, false, or blank\n"
       "menu_option_links.csv:2:min_select_override: must be an integer or blank\n"
       "menu_option_links.csv:2:max_select_override: must be >= 0\n"},
  };
  for (const auto& c : cases) {
    const TMenuCatalogImportValidationResult r = ValidateSpoiled(c);
    EXPECT_EQ(Describe(r.Issues), c.Want) << c.What;
    // Each finding in the table counts as an error, so HasImportErrors must be false exactly where
    // the expected text is empty.
    EXPECT_EQ(HasImportErrors(r), !c.Want.empty()) << c.What;
  }
}

TEST(MenuCatalogImportValidator, KitchenPrinterCodesAreCheckedOnlyWhenSomeAreKnown) {
  auto p = ValidPackage();
  // Lower case against the known K1. The code is accepted, as printer codes are compared without
  // regard to case, while K2 below is not known at all.
  p.CategoryRows[0].KitchenPrinterProfileCode = "k1";
  p.MenuRows[0].KitchenPrinterProfileCode = "K2";
  TMenuCatalogImportValidationResult r;
  TMenuCatalogImportValidator open({});
  // With no known codes there is nothing to compare with, and both codes pass.
  open.Validate(p, Store(), r);
  EXPECT_EQ(Describe(r.Issues), "");
  TMenuCatalogImportValidator known({"K1"});
  known.Validate(p, Store(), r);
  EXPECT_EQ(Describe(r.Issues), "menus.csv:2:kitchen_printer_profile_code: unknown kitchen printer 'K2'\n");
  // The same validator again starts from an empty list.
  known.Validate(ValidPackage(), Store(), r);
  EXPECT_TRUE(r.Issues.empty());
}

TEST(MenuCatalogImportValidator, MismatchesAreFlagsNotFindings) {
  struct {
    // Compared with S1, USD and 2 in the manifest. Case makes no difference to the store id or the
    // currency. A blank id raises no flag, nor does a blank currency with -1 digits, but differing
    // digits are enough for a mismatch, as USD with 0 shows.
    TMenuCatalogImportValidationContext Store;
    bool StoreMismatch, CurrencyMismatch;
  } cases[] = {
      {{"s1", "usd", 2}, false, false}, {{"S2", "USD", 2}, true, false}, {{"", "USD", 2}, false, false},
      {{"S1", "KRW", 2}, false, true},  {{"S1", "USD", 0}, false, true}, {{"S1", "", -1}, false, false},
  };
  for (const auto& c : cases) {
    TMenuCatalogImportValidator v({});
    TMenuCatalogImportValidationResult r;
    auto p = ValidPackage();
    p.MenuRows[0].BasePrice = "4.00";  // exact in every unit tried
    v.Validate(p, c.Store, r);
    EXPECT_EQ(r.StoreMismatch, c.StoreMismatch) << c.Store.StoreProfileId;
    EXPECT_EQ(r.CurrencyMismatch, c.CurrencyMismatch) << c.Store.CurrencyCode << c.Store.CurrencyMinorUnit;
    // The list stays empty even in the cases where a flag is set.
    EXPECT_EQ(Describe(r.Issues), "");
  }
}

TEST(MenuCatalogImportValidator, MoneyMustFitTheStoresUnitExactly) {
  // A package of whole units read by a store with cents: 1.50 is refused by
  // the package's own digits; a cent price into a whole-unit store is not exact.
  auto p = ValidPackage();
  // With 0 digits declared by the package, 1.50 already has too many fraction digits, although the
  // store's two would hold it.
  p.Manifest.CurrencyMinorUnit = 0;
  p.MenuRows[0].BasePrice = "1.50";
  TMenuCatalogImportValidator v({});
  TMenuCatalogImportValidationResult r;
  v.Validate(p, Store(), r);
  EXPECT_TRUE(r.CurrencyMismatch);
  EXPECT_EQ(Describe(r.Issues), "menus.csv:2:base_price: invalid money value\n");
  p = ValidPackage();
  p.MenuRows[0].BasePrice = "4.50";
  // 4.50 is 450 in the package's two digits but four and a half in the store's whole units, so it
  // is refused and not rounded.
  v.Validate(p, {"S1", "KRW", 0}, r);
  EXPECT_EQ(Describe(r.Issues), "menus.csv:2:base_price: invalid money value\n");
  // 400 hundredths are exactly 4 whole units, so this amount converts without a rest.
  p.MenuRows[0].BasePrice = "4.00";
  v.Validate(p, {"S1", "KRW", 0}, r);
  EXPECT_EQ(Describe(r.Issues), "");
}

TEST(MenuCatalogImportValidator, ValuesNoStoreCanHoldAreRefused) {
  // The expected texts hold the name rule in English, so the language of this thread is fixed
  // until the test ends.
  const TThreadAppLangScope english(TAppLang::English);
  using P = TMenuCatalogImportPackage;
  const std::string name81(81, 'n');
  // Texts with a NUL are built with an explicit length, because a plain literal would end at the
  // NUL and leave just Ca, which passes. The literal before 001 is split, or the digits would be
  // read as part of the hex escape.
  const std::vector<TSpoilCase> cases = {
      {"NUL in a category name", [](P& p) { p.CategoryRows[0].Name = std::string("Ca\0fe", 5); },
       "categories.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"escape in a menu name", [](P& p) { p.MenuRows[0].Name = "Ame\x1B[31mricano"; },
       "menus.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"line break in a group name", [](P& p) { p.OptionGroupRows[0].Name = "Si\nze"; },
       "option_groups.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"C1 control in an item name", [](P& p) { p.OptionItemRows[0].Name = "Lar\xC2\x85ge"; },
       "option_items.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"right-to-left override in a menu name", [](P& p) { p.MenuRows[0].Name = "Latte\xE2\x80\xAE" "001"; },
       "menus.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"zero-width space in an item name", [](P& p) { p.OptionItemRows[0].Name = "Lar\xE2\x80\x8B" "ge"; },
       "option_items.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"soft hyphen in a menu name", [](P& p) { p.MenuRows[0].Name = "Cof\u00ADfee"; },
       "menus.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"an item name that is a Hangul filler", [](P& p) { p.OptionItemRows[0].Name = "\u3164"; },
       "option_items.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"a private-use character in a group name", [](P& p) { p.OptionGroupRows[0].Name = "\uE000Size"; },
       "option_groups.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"a category name that is the blank braille pattern", [](P& p) { p.CategoryRows[0].Name = "\u2800"; },
       "categories.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"a category name of combining acutes stacked on one letter",
       [](P& p) {
         // One letter and 79 accents are 80 code points, so the length limit is not what refuses
         // this name; the name rule is.
         p.CategoryRows[0].Name = "e";
         for (int i = 0; i < 79; ++i) p.CategoryRows[0].Name += "\u0301";
       },
       "categories.csv:2:name: " + std::string(test::kNameRule) + "\n"},
      {"decomposed Hangul in a menu name", [](P& p) { p.MenuRows[0].Name = "\u1100\u1161\u11A8"; }, ""},
      // Counted as they show: 41 syllables of three code points each.
      {"41 decomposed Hangul syllables in a menu name",
       [](P& p) {
         p.MenuRows[0].Name.clear();
         // 41 times three code points are 123, yet the name counts as 41 characters and passes the
         // limit of 80.
         for (int i = 0; i < 41; ++i) p.MenuRows[0].Name += "\u1100\u1161\u11A8";
       },
       ""},
      {"17 family emoji in a menu name",
       [](P& p) {
         p.MenuRows[0].Name.clear();
         // One family is four figures and three joiners, seven code points. 17 of them come to 119
         // code points but count as 17 characters.
         for (int i = 0; i < 17; ++i)
           p.MenuRows[0].Name += "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
       },
       ""},
      {"81 letters with an accent each in a menu name",
       [](P& p) {
         p.MenuRows[0].Name.clear();
         // 162 code points count as 81 characters, one over the limit. A single accent on each
         // letter does not break the name rule, so the length is the one finding.
         for (int i = 0; i < 81; ++i) p.MenuRows[0].Name += "e\u0301";
       },
       "menus.csv:2:name: name must be 80 characters or fewer\n"},
      {"an emoji sequence in a menu name",
       [](P& p) { p.MenuRows[0].Name = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3 Special"; }, ""},
      {"long group name", [&](P& p) { p.OptionGroupRows[0].Name = name81; },
       "option_groups.csv:2:name: name must be 80 characters or fewer\n"},
      {"long item name", [&](P& p) { p.OptionItemRows[0].Name = name81; },
       "option_items.csv:2:name: name must be 80 characters or fewer\n"},
      {"description keeps its line breaks", [](P& p) { p.MenuRows[0].Description = "one\r\ntwo\tthree"; }, ""},
      {"but not a NUL", [](P& p) { p.MenuRows[0].Description = std::string("a\0b", 3); },
       "menus.csv:2:description: description must not contain control characters\n"},
      {"a discount reason is one line",
       [](P& p) {
         // The percent value stays blank and brings no finding, so the reason is the one cell
         // refused. A line break, which the description may hold, is not accepted there.
         p.MenuRows[0].AutoDiscountKind = "percent";
         p.MenuRows[0].AutoDiscountReason = "happy\nhour";
       },
       "menus.csv:2:auto_discount_reason: auto_discount_reason must not contain control characters\n"},
      // A catalog price meets the bound the editors and the back office's
      // catalog meet: 32 bits of minor units, here cents.
      {"the largest 64-bit price", [](P& p) { p.MenuRows[0].BasePrice = "92233720368547758.07"; },
       "menus.csv:2:base_price: must be at most 21474836.47\n"},
      {"the bound of every amount", [](P& p) { p.MenuRows[0].BasePrice = "10000000000000.00"; },
       "menus.csv:2:base_price: must be at most 21474836.47\n"},
      {"one cent beyond the bound", [](P& p) { p.MenuRows[0].BasePrice = "21474836.48"; },
       "menus.csv:2:base_price: must be at most 21474836.47\n"},
      {"the bound itself", [](P& p) { p.MenuRows[0].BasePrice = "21474836.47"; }, ""},
      {"an option price beyond", [](P& p) { p.OptionItemRows[0].PriceDelta = "21474836.48"; },
       "option_items.csv:2:price_delta: must be at most 21474836.47\n"},
      {"an option price at the bound", [](P& p) { p.OptionItemRows[0].PriceDelta = "21474836.47"; }, ""},
      {"an amount discount beyond",
       [](P& p) {
         // The bound is 2147483647 cents, or 21474836.47, and the value below is one cent more. An
         // amount discount meets the same bound as the menu price and the option price.
         p.MenuRows[0].AutoDiscountKind = "amount";
         p.MenuRows[0].AutoDiscountValue = "21474836.48";
       },
       "menus.csv:2:auto_discount_value: must be at most 21474836.47\n"},
      {"a minor unit no currency has", [](P& p) { p.Manifest.CurrencyMinorUnit = 2000000000; },
       "manifest.csv:0:currency_minor_unit: currency_minor_unit must be between 0 and 4\n"
       "menus.csv:2:base_price: invalid money value\n"},
  };
  for (const auto& c : cases) {
    const TMenuCatalogImportValidationResult r = ValidateSpoiled(c);
    EXPECT_EQ(Describe(r.Issues), c.Want) << c.What;
    EXPECT_EQ(HasImportErrors(r), !c.Want.empty()) << c.What;
  }
}

}  // namespace
}  // namespace varnel
