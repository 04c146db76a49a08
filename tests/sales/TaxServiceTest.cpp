// Store tax settings, tax definitions and the tax service against a real,
// migrated database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/AmountMath.h"
#include "sales/CartBuilder.h"
#include "data/StoreTaxSettingsRepository.h"
#include "i18n/AppLanguage.h"
#include "sales/TaxDefinitionRepository.h"
#include "sales/TaxService.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::AmountOff;
using test::MakeCart;
using test::PercentOff;

constexpr const char* kStore = "local-default-store";

// Adds one store row and a set of small SQL helpers to the database fixture. The tests look at the
// tables directly, so they check what was stored and not what a repository reports about itself.
class TaxDbTest : public test::DatabaseTest {
 protected:
  // The database must exist before the store row can go in. The service remembers for the whole
  // process which stores already have their standard VAT; without forgetting that, an earlier test
  // would keep it from writing the VAT into this test's tables.
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TTaxService::ForgetEnsuredStandardVat();
    InsertStore(kStore);
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    TTaxService::ForgetEnsuredStandardVat();
    DatabaseTest::TearDown();
  }

  // The timestamps are set to 'x' as a marker: a later value other than 'x' proves that a save
  // touched the row. The tax columns are left to their defaults.
  static void InsertStore(const std::string& id) {
    Exec("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES (:id, 'x', 'x')", {{"id", id}});
  }

  // Runs one statement with text parameters in its own write.
  static void Exec(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {}) {
    // This also runs inside another DbWrite in the test of changing settings, so it relies on
    // writes being nestable. Parameters are bound as text; a statement that needs a number or a
    // NULL has to convert them, with CAST or NULLIF.
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(sql);
      for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
      q->ExecSQL();
    });
  }

  // Returns the first column of the first row. A missing row and a NULL both read as "<null>",
  // which keeps them apart from an empty text but not from each other.
  static std::string Text(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {}) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
    q->Open();
    std::string v = q->Eof() || q->Field(0).IsNull() ? "<null>" : q->Field(0).AsString();
    q->Close();
    return v;
  }

  // Meant for queries that return a number. On "<null>" std::stoll throws, which fails the test
  // instead of passing for a count of 0.
  static int64_t Count(const std::string& sql) { return std::stoll(Text(sql)); }

  // SQLite counts the rows changed through this connection since it was opened. Equal values
  // before and after a call therefore mean that it changed no row; writes made by another
  // connection are not seen here.
  static int TotalChanges() { return sqlite3_total_changes(dmDatabase->RawHandle()); }

  // Joins the codes in assignment order, so one comparison covers both membership and order. It
  // filters on the flag of the assignment and not on that of the definition.
  static std::string ActiveCodes(const std::string& store = kStore) {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT d.tax_code FROM store_tax_assignments a JOIN tax_definitions d "
        "ON d.tax_definition_id = a.tax_definition_id WHERE a.store_profile_id = :s AND a.is_active = 1 "
        "ORDER BY a.sort_order, d.tax_code");
    q->ParamByName("s").SetAsString(store);
    q->Open();
    std::string codes;
    for (; !q->Eof(); q->Next()) codes += (codes.empty() ? "" : ",") + q->Field(0).AsString();
    q->Close();
    return codes;
  }

  TStoreTaxSettings Settings(TStoreTaxMode mode) {
    TStoreTaxSettings s;
    s.TaxMode = mode;
    return s;
  }
};

// ---- store tax settings ----

TEST_F(TaxDbTest, SettingsLoadReadsTheRowAndRepairsTheRate) {
  TStoreTaxSettingsRepository repo;
  // A rate of 0 or below is read as 1000, while 800 is kept. Mode texts are matched without regard
  // to case or surrounding blanks. The text "included" ends as tax included. Any number other than
  // 0, such as the 7 in the update, counts as true for a receipt flag.
  const struct {
    const char* vat;
    int32_t expectedVat;
    const char* mode;
    TStoreTaxMode expectedMode;
  } cases[] = {
      {"0", 1000, "Item_Exclusive", TStoreTaxMode::tmItemExclusive},
      {"-5", 1000, "included", TStoreTaxMode::tmTaxIncluded},
      {"800", 800, " tax_excluded", TStoreTaxMode::tmTaxExcluded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vat);
    Exec(
        "UPDATE store_profiles SET vat_rate_bp = CAST(:v AS INTEGER), tax_mode = :m, default_tax_treatment = "
        "'EXEMPT', receipt_show_supply = 0, receipt_show_tax_detail = 7 WHERE store_profile_id = :id",
        {{"v", c.vat}, {"m", c.mode}, {"id", kStore}});
    TStoreTaxSettings s;
    EXPECT_TRUE(repo.Load(kStore, s));
    EXPECT_EQ(s.VatRateBp, c.expectedVat);
    EXPECT_EQ(s.TaxMode, c.expectedMode);
    EXPECT_EQ(s.DefaultTaxTreatment, TTaxTreatment::ttExempt);
    EXPECT_FALSE(s.ReceiptShowSupply);
    EXPECT_TRUE(s.ReceiptShowTaxDetail);
  }

  TStoreTaxSettings none;
  // Set to the opposite of its default first, to show that a failed Load still resets the
  // settings. A caller that ignores the result false gets defaults, not values from an earlier
  // store.
  none.ReceiptShowSupply = false;
  EXPECT_FALSE(repo.Load("no-such-store", none));
  EXPECT_TRUE(none.ReceiptShowSupply);
  EXPECT_EQ(none.VatRateBp, 1000);
  EXPECT_FALSE(repo.Load("  ", none));
  EXPECT_EQ(none.TaxMode, TStoreTaxMode::tmTaxIncluded);
}

TEST_F(TaxDbTest, SettingsSaveWritesTextsAndRepairsTheRate) {
  TStoreTaxSettingsRepository repo;
  TStoreTaxSettings s;
  s.TaxMode = TStoreTaxMode::tmTaxAdditive;
  s.DefaultTaxTreatment = TTaxTreatment::ttExempt;
  // The repair happens on saving too, so the row holds 1000 and other readers of the table never
  // meet the 0.
  s.VatRateBp = 0;
  s.ReceiptShowSupply = false;
  repo.Save(kStore, s);
  EXPECT_EQ(Text("SELECT tax_mode || '|' || default_tax_treatment || '|' || vat_rate_bp || '|' || "
                 "receipt_show_supply || '|' || receipt_show_tax_detail FROM store_profiles"),
            "tax_additive|exempt|1000|0|1");
  EXPECT_NE(Text("SELECT updated_at FROM store_profiles"), "x");

  // A blank id and an unknown id must both leave the row counter alone, and no write may stay open
  // afterwards.
  int before = TotalChanges();
  repo.Save("", s);
  repo.Save("no-such-store", s);  // no row: not an error
  EXPECT_EQ(TotalChanges(), before);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
}

// ---- tax definitions ----

TEST_F(TaxDbTest, IntlTaxesUpdateOneRowPerCode) {
  TTaxDefinitionRepository repo;
  repo.SaveIntlTaxes(kStore, {{"CITY", "City tax", 250}, {"STATE", "State tax", 600}});
  std::string cityId = Text("SELECT tax_definition_id FROM tax_definitions WHERE tax_code = 'CITY'");
  EXPECT_EQ(ActiveCodes(), "CITY,STATE");

  // Switches the definition off so that the next save has to bring it back. The code with blanks
  // around it must find the same row: the id stays, name and rate change, and the existing
  // assignment is used again rather than doubled.
  Exec("UPDATE tax_definitions SET is_active = 0 WHERE tax_code = 'CITY'");
  repo.SaveIntlTaxes(kStore, {{" CITY ", "City levy", 300}});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tax_definitions WHERE tax_code = 'CITY'"), 1);
  EXPECT_EQ(Text("SELECT tax_definition_id FROM tax_definitions WHERE tax_code = 'CITY'"), cityId);
  EXPECT_EQ(Text("SELECT display_name || '|' || rate_bp || '|' || is_active || '|' || calc_mode FROM "
                 "tax_definitions WHERE tax_code = 'CITY'"),
            "City levy|300|1|additive");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_tax_assignments WHERE tax_definition_id = '" + cityId + "'"), 1);
  // The dropped code stays defined but is no longer assigned.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tax_definitions WHERE tax_code = 'STATE'"), 1);
  EXPECT_EQ(ActiveCodes(), "CITY");

  repo.SaveIntlTaxes(kStore, {});  // an empty list changes nothing
  EXPECT_EQ(ActiveCodes(), "CITY");

  // A blank code becomes TAX_ plus the position counted from 1, and a blank name becomes "Tax".
  // The stored sort order of the definition is 0 even for the second one; the order within the
  // store lives in the assignment.
  repo.SaveIntlTaxes(kStore, {{"", "", 100}, {" ", "Second", 200}});
  EXPECT_EQ(ActiveCodes(), "TAX_1,TAX_2");
  EXPECT_EQ(Text("SELECT display_name FROM tax_definitions WHERE tax_code = 'TAX_1'"), "Tax");
  EXPECT_EQ(Text("SELECT jurisdiction_level || '|' || jurisdiction_code || '|' || stack_group || '|' || sort_order "
                 "|| '|' || is_compound || '|' || vat_classification FROM tax_definitions WHERE tax_code = 'TAX_2'"),
            "country||1|0|0|standard");
}

TEST_F(TaxDbTest, ItemGroupValidation) {
  TTaxDefinitionRepository repo;
  // The classification is compared without regard to case but not trimmed, so "REDUCED" passes and
  // " standard" is refused. The code is trimmed before it is checked and quoted: " VAT " appears
  // as "VAT", and two blanks count as empty.
  const struct {
    const char* code;
    const char* classification;
    int32_t rate;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"EXM", "Exempt", 0, nullptr},
      {"ZR", "zero_rated", 0, nullptr},
      {"RED", "REDUCED", 500, nullptr},
      {"EXM", "exempt", 500,
       "Item-exclusive tax group 0 (\"EXM\") is classified as exempt and must have a 0% rate, not 500 bp."},
      {" VAT ", "vat", 1000, "Item-exclusive tax group 0 (\"VAT\") has an unknown VAT classification \"vat\"."},
      {"STD", "", 1000, "Item-exclusive tax group 0 (\"STD\") has an unknown VAT classification \"\"."},
      {"STD", " standard", 1000,
       "Item-exclusive tax group 0 (\"STD\") has an unknown VAT classification \" standard\"."},
      {"  ", "standard", 1000, "Item-exclusive tax group 0 requires a non-empty tax code."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classification);
    TItemExclusiveTaxGroupDraft g{c.code, "", c.rate, c.classification, "", ""};
    if (!c.error) {
      EXPECT_NO_THROW(repo.SaveItemExclusiveGroups(kStore, {g}));
      // Each accepted group replaces the one before it, so one code is active at a time. RED is
      // the last accepted case, and the end of the test relies on that.
      EXPECT_EQ(ActiveCodes(), c.code);
      continue;
    }
    try {
      repo.SaveItemExclusiveGroups(kStore, {g});
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // The position counts from 0 and names the group that failed.
  try {
    // The first group is valid and the second is not. If groups were stored as they are checked, A
    // would be left behind; that RED is still the active code shows it was not.
    repo.SaveItemExclusiveGroups(kStore, {{"A", "", 1000, "standard", "", ""}, {"B", "", 1, "exempt", "", ""}});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Item-exclusive tax group 1 (\"B\") is classified as exempt and must have a 0% rate, not 1 bp.");
  }
  // Standing alone, the failed save was all-or-nothing.
  EXPECT_EQ(ActiveCodes(), "RED");
  EXPECT_FALSE(dmDatabase->IsWriteActive());
}

TEST_F(TaxDbTest, DroppedItemGroupsClearTheirMenus) {
  TTaxDefinitionRepository repo;
  repo.SaveItemExclusiveGroups(
      kStore, {{"STD", "Standard", 1000, "standard", "", ""}, {"RED", "Reduced", 500, "reduced", "2020-01-01", ""}});
  std::string stdId = Text("SELECT tax_definition_id FROM tax_definitions WHERE tax_code = 'STD'");
  std::string redId = Text("SELECT tax_definition_id FROM tax_definitions WHERE tax_code = 'RED'");
  EXPECT_EQ(Text("SELECT valid_from || '|' || IFNULL(valid_to, 'null') FROM tax_definitions WHERE tax_code = 'RED'"),
            "2020-01-01|null");
  for (const auto& [menu, def] : std::vector<std::pair<std::string, std::string>>{
           {"m-std", stdId}, {"m-red", redId}, {"m-none", ""}, {"m-other", redId}}) {
    // NULLIF turns the empty text into a NULL for the menu without a group, since Exec can bind
    // nothing but text.
    Exec(
        "INSERT INTO menus (menu_id, store_profile_id, name, tax_definition_id, created_at, updated_at) VALUES "
        "(:id, :store, 'n', NULLIF(:def, ''), 'x', 'x')",
        {{"id", menu}, {"store", menu == "m-other" ? "other-store" : kStore}, {"def", def}});
  }
  // RED is missing from the new list, so menus of this store that pointed to it lose their group
  // and get a new timestamp. The menu without a group stays untouched, and so does the one of the
  // other store, even though it refers to the same definition.
  repo.SaveItemExclusiveGroups(kStore, {{"STD", "Standard", 1000, "standard", "", ""}});
  EXPECT_EQ(Text("SELECT tax_definition_id FROM menus WHERE menu_id = 'm-std'"), stdId);
  EXPECT_EQ(Text("SELECT tax_definition_id FROM menus WHERE menu_id = 'm-red'"), "<null>");
  EXPECT_NE(Text("SELECT updated_at FROM menus WHERE menu_id = 'm-red'"), "x");
  EXPECT_EQ(Text("SELECT updated_at FROM menus WHERE menu_id = 'm-none'"), "x");
  EXPECT_EQ(Text("SELECT tax_definition_id FROM menus WHERE menu_id = 'm-other'"), redId);  // another store
}

TEST_F(TaxDbTest, ListActiveForStoreHonoursDatesAndOrder) {
  TTaxDefinitionRepository repo;
  std::string id;
  // UpsertDefinition hands back the id through its last argument, and AssignToStore needs it at
  // once, because the variable is overwritten by the next call.
  auto add = [&](const std::string& code, const std::string& from, const std::string& to, int sort) {
    repo.UpsertDefinition(code, code + " name", 100, "", from, to, TTaxCalcMode::tcmAdditive, id);
    repo.AssignToStore(kStore, id, sort);
  };
  add("LATER", "2024-01-02", "", 0);
  add("ENDS", "", "2024-01-01", 1);
  add("BETA", "", "", 1);
  add("ALPHA", "", "", 1);
  add("FIRST", "2023-01-01", "2030-12-31", 0);
  // Without this, ALPHA would come before BETA by its code. With 5 against 0 it moves behind both
  // BETA and ENDS, which shows that the definition's own order is weighed before the code.
  Exec("UPDATE tax_definitions SET sort_order = 5 WHERE tax_code = 'ALPHA'");

  std::vector<TTaxDefinition> defs;
  // Both ends of the validity count as valid days. On 2024-01-01 ENDS is on its last day and still
  // listed, while LATER starts a day later and is left out.
  repo.ListActiveForStore(kStore, "2024-01-01", defs);
  std::vector<std::string> codes;
  for (const auto& d : defs) codes.push_back(d.TaxCode);
  // Equal assignment order: the definition's own order, then the code.
  EXPECT_EQ(codes, (std::vector<std::string>{"FIRST", "BETA", "ENDS", "ALPHA"}));
  const TTaxDefinition& first = defs.front();
  EXPECT_EQ(first.DisplayName, "FIRST name");
  EXPECT_EQ(first.CalcMode, TTaxCalcMode::tcmAdditive);
  EXPECT_EQ(first.JurisdictionLevel, "country");
  EXPECT_EQ(first.StackGroup, 1);
  EXPECT_EQ(first.ValidFrom, "2023-01-01");
  EXPECT_EQ(first.VatClassification, "standard");
  EXPECT_TRUE(first.IsActive);
  EXPECT_FALSE(first.IsCompound);
  EXPECT_TRUE(defs[1].ValidTo.empty());

  repo.ListActiveForStore(kStore, "2024-01-02", defs);
  EXPECT_EQ(defs.size(), 4u);  // LATER in, ENDS out
  // The list still holds four entries from the call above, so this shows that a blank store clears
  // the output instead of leaving it as it was.
  repo.ListActiveForStore("", "2024-01-02", defs);
  EXPECT_TRUE(defs.empty());
}

TEST_F(TaxDbTest, EnsureStandardVatRepairsTheRateAndReplacesAssignments) {
  TTaxDefinitionRepository repo;
  repo.SaveIntlTaxes(kStore, {{"CITY", "City", 250}});
  // A rate of 0 is stored as 1000. The city tax is switched off in the assignments but its row is
  // kept, which is why two assignments are counted at the end.
  repo.EnsureStandardVat(kStore, 0);
  EXPECT_EQ(ActiveCodes(), "KR_VAT");
  EXPECT_EQ(Text("SELECT display_name || '|' || rate_bp || '|' || calc_mode FROM tax_definitions WHERE tax_code = "
                 "'KR_VAT'"),
            "부가세|1000|included");
  // Without a store the shared definition gets the new rate and no assignment is added.
  repo.EnsureStandardVat("", 800);  // definition only
  EXPECT_EQ(Text("SELECT rate_bp FROM tax_definitions WHERE tax_code = 'KR_VAT'"), "800");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_tax_assignments"), 2);
}

// ---- tax service ----

TEST_F(TaxDbTest, DefaultModeKeepsOneStandardVatFollowingTheRate) {
  TTaxService service;
  TStoreTaxSettings s;
  service.GetStoreTaxSettings(kStore, s);
  service.GetStoreTaxSettings(kStore, s);
  EXPECT_EQ(ActiveCodes(), "KR_VAT");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_tax_assignments"), 1);

  Exec("UPDATE store_profiles SET vat_rate_bp = 700");
  service.GetStoreTaxSettings(kStore, s);
  EXPECT_EQ(Text("SELECT rate_bp FROM tax_definitions WHERE tax_code = 'KR_VAT'"), "700");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_tax_assignments WHERE is_active = 1"), 1);
}

TEST_F(TaxDbTest, StandardVatIsWrittenOncePerProcessAndTaxingNeverWrites) {
  TTaxService service;
  auto cart = MakeCart({{"1", 4500, 2}, {"2", 6000, 1, 500}, {"3", 1000, 1, 0, true}});
  TCartTaxBreakdown b;
  TCartTotals totals;
  std::string label;

  // Computing a tax and its label must not write, even while no standard VAT is stored yet. The
  // tax of 1178 comes from the settings, which do not need the definition row.
  int start = TotalChanges();
  service.CalculateCartTax(cart, PercentOff(10), b, kStore);
  service.BreakdownToCartTotals(b, totals);
  // With the lines gone the label can no longer be taken from the totals and has to come from the
  // store's settings.
  totals.TaxLines.clear();
  service.GetTaxLabel(kStore, totals, label);
  EXPECT_EQ(label, "부가세(10%)");
  EXPECT_EQ(b.TaxAmount, 1178);
  EXPECT_EQ(TotalChanges(), start);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tax_definitions"), 0);

  // Start-up ensures it; later reads and every tap after that write nothing.
  service.EnsureStoreTaxDefaults(kStore);
  EXPECT_EQ(ActiveCodes(), "KR_VAT");
  int afterEnsure = TotalChanges();
  TStoreTaxSettings s;
  // A second service object shows that the memory of ensured stores belongs to the process and not
  // to the object. The counter must stand still through all twenty rounds.
  TTaxService other;
  for (int i = 0; i < 20; ++i) {
    other.GetStoreTaxSettings(kStore, s);
    other.CalculateCartTax(cart, PercentOff(10), b, kStore);
  }
  EXPECT_EQ(TotalChanges(), afterEnsure);
  EXPECT_FALSE(dmDatabase->IsWriteActive());

  // Moving to added taxes and back brings the standard VAT back.
  service.SaveIntlTaxSettings(kStore, Settings(TStoreTaxMode::tmTaxExcluded), {{"CITY", "City tax", 250}});
  EXPECT_EQ(ActiveCodes(), "CITY");
  // Saved through the repository, past the service, so nothing assigns the standard VAT at this
  // point. The next read has to notice that the store is back in the included mode and replace the
  // city tax, although this store had been ensured before.
  TStoreTaxSettingsRepository().Save(kStore, Settings(TStoreTaxMode::tmTaxIncluded));
  service.GetStoreTaxSettings(kStore, s);
  EXPECT_EQ(ActiveCodes(), "KR_VAT");

  s.VatRateBp = 900;
  service.SaveKoreanVatSettings(kStore, s);
  EXPECT_EQ(Text("SELECT rate_bp FROM tax_definitions WHERE tax_code = 'KR_VAT'"), "900");
  // Saving the Korean settings has already updated the definition to 900, so the read that follows
  // finds nothing left to write.
  int afterSave = TotalChanges();
  service.GetStoreTaxSettings(kStore, s);
  EXPECT_EQ(TotalChanges(), afterSave);
}

TEST_F(TaxDbTest, UnknownStoreIsNotEnsured) {
  TTaxService service;
  TStoreTaxSettings s;
  // An unknown store is answered without an exception, and no assignment is created for a store
  // that has no row.
  EXPECT_NO_THROW(service.GetStoreTaxSettings("no-such-store", s));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM store_tax_assignments"), 0);
}

TEST_F(TaxDbTest, ModesDispatchToTheirCalculators) {
  TTaxService service;
  TCartTaxBreakdown b;

  // tax_excluded without definitions is charged like a Korean store.
  TStoreTaxSettingsRepository().Save(kStore, Settings(TStoreTaxMode::tmTaxExcluded));
  auto cart = MakeCart({{"1", 4500, 2}, {"2", 6000, 1, 500}, {"3", 1000, 1, 0, true}});
  service.CalculateCartTax(cart, PercentOff(10), b, kStore);
  ASSERT_EQ(b.TaxLines.size(), 1u);
  EXPECT_EQ(b.TaxLines[0].TaxCode, "KR_VAT");
  EXPECT_EQ(b.TaxAmount, 1178);

  // With added taxes: the stacked example.
  service.SaveIntlTaxSettings(kStore, Settings(TStoreTaxMode::tmTaxAdditive),
                              {{"TAX_1", "Sales tax", 800}, {"TAX_2", "City tax", 250}});
  auto burger = MakeCart({{"a", 1200}, {"b", 300}, {"c", 2000, 1, 0, true}});
  service.CalculateCartTax(burger, AmountOff(150), b, kStore);
  EXPECT_EQ(b.TaxAmount, 142);
  EXPECT_EQ(b.TotalAmount, 3492);

  // item_exclusive without groups refuses every cart, the empty one too.
  TStoreTaxSettingsRepository().Save(kStore, Settings(TStoreTaxMode::tmItemExclusive));
  // Any assigned tax would count as a group, so those left from the step before are switched off
  // first.
  Exec("UPDATE store_tax_assignments SET is_active = 0");
  TCartLineList empty;
  try {
    // The refusal comes from the service, before any line is looked at. Called directly, the
    // calculator accepts an empty cart without groups.
    service.CalculateCartTax(empty, TOrderDiscountState{}, b, kStore);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Item-exclusive tax mode requires at least one active tax group to be configured for this store.");
  }

  // With groups: the item-exclusive example, service charge from the store's setting.
  service.SaveItemExclusiveTaxSettings(kStore, Settings(TStoreTaxMode::tmTaxIncluded),
                                       {{"STD", "Standard", 1000, "standard", "", ""},
                                        {"RED", "Reduced", 500, "reduced", "", ""},
                                        {"EXM", "Exempt", 0, "exempt", "", ""}});
  std::vector<TTaxDefinition> groups;
  service.ListActiveTaxDefinitions(kStore, groups);
  ASSERT_EQ(groups.size(), 3u);
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "1000");
  // The ids are created by the save, so the cart has to take them from the list. That works
  // because the groups come back in the order in which they were saved.
  auto steak = MakeCart({{"a", 30000, 1, 0, false, groups[0].TaxDefinitionId},
                         {"b", 12000, 1, 0, false, groups[1].TaxDefinitionId},
                         {"c", 1000, 1, 0, false, groups[2].TaxDefinitionId}});
  service.CalculateCartTax(steak, AmountOff(1000), b, kStore);
  EXPECT_EQ(b.ServiceChargeAmount, 4200);
  EXPECT_EQ(b.TaxAmount, 3868);
  EXPECT_EQ(b.TotalAmount, 50068);
}

// The service reads the settings once for many totals, but never past a
// change: made through this connection, inside or outside a write, or by
// another program while this one holds no read transaction.
TEST_F(TaxDbTest, TotalsFollowEveryChangeOfTheTaxSettingsWhereverItIsMade) {
  TTaxService service;
  auto cart = MakeCart({{"1", 11000, 1}});
  TCartTaxBreakdown b;
  // Each call computes the total anew through the same service object, so a setting that was
  // remembered and has gone stale would show in the result. The gross of 11000 gives a different
  // VAT for each rate used below.
  auto tax = [&] {
    service.CalculateCartTax(cart, TOrderDiscountState{}, b, kStore);
    return b.TaxAmount;
  };
  EXPECT_EQ(tax(), 1000);
  EXPECT_EQ(tax(), 1000);
  Exec("UPDATE store_profiles SET vat_rate_bp = 500");
  // 11000 * 500 / 10500 is 523.8, which rounds to 524. At 2000 bp it is 11000 * 2000 / 12000,
  // which gives 1833.
  EXPECT_EQ(tax(), 524);
  // The total is taken before the surrounding write ends, so remembered settings must give way to
  // a change that is not yet committed.
  DbWrite([&] {
    Exec("UPDATE store_profiles SET vat_rate_bp = 2000");
    EXPECT_EQ(tax(), 1833) << "a change inside the running write";
  });
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "1000");
  EXPECT_EQ(tax(), 1833);
  EXPECT_EQ(b.ServiceChargeAmount, 1100);

  // An open read transaction in SQLite keeps showing the state from its start. It has to end
  // before the other program writes, or the new rate could not be seen by this connection.
  dmDatabase->ResetToIdle();
  test::SqliteShell(DbPath(), "UPDATE store_profiles SET vat_rate_bp = 1000;");
  EXPECT_EQ(tax(), 1000) << "a change by another program";

  service.SaveItemExclusiveTaxSettings(kStore, Settings(TStoreTaxMode::tmTaxIncluded),
                                       {{"STD", "Standard", 1000, "standard", "", ""}});
  std::vector<TTaxDefinition> groups;
  service.ListActiveTaxDefinitions(kStore, groups);
  ASSERT_EQ(groups.size(), 1u);
  cart.front()->TaxDefinitionId = groups[0].TaxDefinitionId;
  // The charge is set back to 0 because this mode taxes it: with 10 % the base would be 12100 and
  // the tax 1210 instead of 1100.
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "0");
  EXPECT_EQ(tax(), 1100);
  dmDatabase->ResetToIdle();
  // Here the definition changes and not the store row. The service must therefore notice foreign
  // changes to the groups as well as to the settings.
  test::SqliteShell(DbPath(), "UPDATE tax_definitions SET rate_bp = 500 WHERE tax_code = 'STD';");
  EXPECT_EQ(tax(), 550) << "a group's rate changed by another program";
}

// The calculator takes the rate as an argument, and the service fills it from the app setting. 500
// bp of 13950 is 697.5, so the charge is 698 and the total 14648.
TEST_F(TaxDbTest, ServiceChargeComesFromTheStoreSetting) {
  TTaxService service;
  TServerSessionService::SetAppSetting("service_charge_rate_bp", "500");
  auto cart = MakeCart({{"1", 4500, 2}, {"2", 6000, 1, 500}, {"3", 1000, 1, 0, true}});
  TCartTaxBreakdown b;
  service.CalculateCartTax(cart, PercentOff(10), b, kStore);
  EXPECT_EQ(b.ServiceChargeAmount, 698);
  EXPECT_EQ(b.TotalAmount, 14648);
}

TEST_F(TaxDbTest, FailedItemGroupSaveLeavesTheSettingsRow) {
  TTaxService service;
  try {
    // The first group is valid and the second has an unknown classification. Neither the valid
    // group nor the new mode may be stored, since a store in the item-exclusive mode without
    // groups would refuse every cart.
    service.SaveItemExclusiveTaxSettings(kStore, Settings(TStoreTaxMode::tmTaxIncluded),
                                         {{"STD", "", 1000, "standard", "", ""}, {"BAD", "", 1000, "vat", "", ""}});
    FAIL();
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Text("SELECT tax_mode FROM store_profiles"), "tax_included");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM tax_definitions"), 0);
  EXPECT_FALSE(dmDatabase->IsWriteActive());
}

TEST_F(TaxDbTest, OversizedCartIsRefused) {
  TTaxService service;
  // Half the maximum fits as a unit price, but three pieces exceed 64 bits. The service has to
  // pass the exception on to the caller instead of returning a wrapped total.
  auto cart = MakeCart({{"a", std::numeric_limits<int64_t>::max() / 2, 3}});
  TCartTaxBreakdown b;
  EXPECT_THROW(service.CalculateCartTax(cart, TOrderDiscountState{}, b, kStore), EAmountOutOfRange);
}

// Each label in Korean and in English; a tax's own name stays as it is named.
TEST_F(TaxDbTest, TaxLabels) {
  TTaxService service;
  const TOrderTaxLine vat10{"KR_VAT", "부가세", TTaxCalcMode::tcmIncluded, 1000, 0, 0, 0};
  const TOrderTaxLine vat12{"KR_VAT", "부가세", TTaxCalcMode::tcmIncluded, 1250, 0, 0, 0};
  const TOrderTaxLine city{"CITY", "City tax", TTaxCalcMode::tcmAdditive, 250, 0, 0, 0};
  // One line with the standard VAT code gets a translated name and its rate in whole percent, cut
  // down, so 1250 bp shows as 12 %. One other tax is shown by its own name in both languages, and
  // several lines share a general word. Without lines, mode and rate come from the store.
  const struct {
    const char* name;
    std::vector<TOrderTaxLine> lines;
    TStoreTaxMode mode;  // the store's, read when the totals carry no line
    const char* korean;
    const char* english;
  } cases[] = {
      {"one VAT line", {vat10}, TStoreTaxMode::tmTaxIncluded, "부가세(10%)", "VAT (10%)"},
      {"one VAT line of 12.5 %", {vat12}, TStoreTaxMode::tmTaxIncluded, "부가세(12%)", "VAT (12%)"},
      {"one named added tax", {city}, TStoreTaxMode::tmTaxIncluded, "City tax", "City tax"},
      {"two lines", {city, city}, TStoreTaxMode::tmTaxIncluded, "세금", "Tax"},
      {"no line, prices with VAT at 8 %", {}, TStoreTaxMode::tmTaxIncluded, "부가세(8%)", "VAT (8%)"},
      {"no line, taxes added", {}, TStoreTaxMode::tmTaxExcluded, "세금", "Tax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStoreTaxSettingsRepository().Save(kStore, Settings(c.mode));
    // This has to follow the Save, which writes the default rate of the settings object and would
    // replace the 800 again.
    Exec("UPDATE store_profiles SET vat_rate_bp = 800");
    TCartTotals totals;
    totals.TaxLines = c.lines;
    std::string label;
    service.GetTaxLabel(kStore, totals, label);
    EXPECT_EQ(label, c.korean);
    // The language holds until the end of this loop pass. The scope then ends, and the next case
    // starts in Korean again.
    TThreadAppLangScope english(TAppLang::English);
    service.GetTaxLabel(kStore, totals, label);
    EXPECT_EQ(label, c.english);
  }
}

TEST_F(TaxDbTest, ResultsReachTheLinesAndTotals) {
  TTaxService service;
  TCartTaxBreakdown b;
  // The amounts are chosen not to add up as 80 + 8 + 5, so a total of 95 shows that the value is
  // copied and not summed again from net, tax and service charge.
  b.SubtotalAmount = 100;
  b.DiscountAmount = 10;
  b.ServiceChargeAmount = 5;
  b.SupplyAmount = 80;
  b.TaxAmount = 8;
  b.TotalAmount = 95;
  b.TaxLines = {{"STD", "Standard", TTaxCalcMode::tcmAdditive, 1000, 80, 8, 0}};
  TCartLineTax e;
  e.SupplyAmount = 80;
  e.TaxAmount = 8;
  e.TaxCode = "STD";
  e.RateBp = 1000;
  e.OrderDiscountShare = 10;
  e.ServiceChargeShare = 5;
  e.TaxableBase = 80;
  b.Lines = {e};

  TCartTotals totals;
  // Given values beforehand to show that both fields are set to 0. A fee or rounding that belongs
  // to the totals must therefore be added after this call, not before.
  totals.DeliveryFee = 300;
  totals.RoundingAdjustment = 50;
  service.BreakdownToCartTotals(b, totals);
  EXPECT_EQ(totals.Subtotal, 100);
  EXPECT_EQ(totals.Discount, 10);
  EXPECT_EQ(totals.ServiceAmount, 5);
  EXPECT_EQ(totals.Net, 80);
  EXPECT_EQ(totals.Tax, 8);
  EXPECT_EQ(totals.Total, 95);
  EXPECT_EQ(totals.DeliveryFee, 0);
  EXPECT_EQ(totals.RoundingAdjustment, 0);
  EXPECT_EQ(totals.TaxLines, b.TaxLines);

  // The cart has two lines and the breakdown has one entry; they are matched by position. The
  // second line gets old values first, so the test can tell which fields are cleared and which
  // survive.
  auto cart = MakeCart({{"a", 100}, {"b", 50}});
  cart[1]->NetAmount = 77;
  cart[1]->TaxAmount = 7;
  cart[1]->TaxRateBp = 300;
  cart[1]->HasTaxRateBp = true;
  cart[1]->OrderDiscountAllocated = 9;
  service.ApplyLineTaxes(cart, b);
  EXPECT_EQ(cart[0]->NetAmount, 80);
  EXPECT_EQ(cart[0]->TaxAmount, 8);
  EXPECT_EQ(cart[0]->TaxDefinitionCode, "STD");
  EXPECT_EQ(cart[0]->TaxRateBp, 1000);
  EXPECT_TRUE(cart[0]->HasTaxRateBp);
  EXPECT_EQ(cart[0]->OrderDiscountAllocated, 10);
  EXPECT_EQ(cart[0]->ServiceChargeAllocated, 5);
  EXPECT_EQ(cart[0]->TaxableBase, 80);
  // Beyond the breakdown only the net and tax amounts are cleared.
  EXPECT_EQ(cart[1]->NetAmount, 0);
  EXPECT_EQ(cart[1]->TaxAmount, 0);
  EXPECT_EQ(cart[1]->TaxRateBp, 300);
  EXPECT_EQ(cart[1]->OrderDiscountAllocated, 9);

  // An entry without a code keeps the line's rate.
  b.Lines[0].TaxCode = "";
  b.Lines[0].RateBp = 0;
  service.ApplyLineTaxes(cart, b);
  EXPECT_EQ(cart[0]->TaxDefinitionCode, "");
  EXPECT_EQ(cart[0]->TaxRateBp, 1000);
}

// The first text is asked, then the second, then the store's default, and a text of blanks counts
// as missing. An unknown word is not blank, so it ends the search and means taxable, even where
// the store's default is exempt.
TEST(ResolveTaxTreatment, FirstNonBlankTextWins) {
  TStoreTaxSettings exemptDefault;
  exemptDefault.DefaultTaxTreatment = TTaxTreatment::ttExempt;
  EXPECT_EQ(ResolveTaxTreatment("taxable", "exempt", exemptDefault), TTaxTreatment::ttTaxable);
  EXPECT_EQ(ResolveTaxTreatment(" ", "EXEMPT", TStoreTaxSettings{}), TTaxTreatment::ttExempt);
  EXPECT_EQ(ResolveTaxTreatment("", "", exemptDefault), TTaxTreatment::ttExempt);
  EXPECT_EQ(ResolveTaxTreatment("", "", TStoreTaxSettings{}), TTaxTreatment::ttTaxable);
  EXPECT_EQ(ResolveTaxTreatment("bogus", "", exemptDefault), TTaxTreatment::ttTaxable);
}

}  // namespace
}  // namespace varnel
