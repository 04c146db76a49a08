/*
 * Seeds a test database with one local store and a small cafe catalogue, and runs the sales screen
 * on top of it. The Add helpers write rows straight through SQL, while printers and card terminals
 * go through their repositories. The fixture's SetUp seeds the data before a test opens a screen,
 * and TearDown takes the screen down before the state beneath it. Tests then act on the widgets
 * and read results back as plain strings from the screen, its cart, the scripted message boxes or
 * the database. The lookup and cart helpers dereference the open screen, so OpenScreen must come
 * first.
 */
#include "SalesTestSupport.h"

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "payments/VanTerminalRepository.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "sales/CartService.h"
#include "sales/TaxService.h"
#include "sales/flow/SalesFlowService.h"
#include "support/TestDb.h"
#include "tables/TableLayoutRepository.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {

namespace {
// Ties the seeded rows together: AddLocalStore creates the profile under this id, and the
// categories, menus, option groups and barcodes carry it. Option items and links have no store
// column here and hang on their group or menu.
const char* const kStoreId = "local-default-store";
}

// The 'x' timestamps are filler, so rows can't be told apart by creation time; order comes from
// sort.
void AddCategory(const std::string& id, const std::string& name, int sort) {
  Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
       "VALUES (:id, :s, :name, :sort, 'x', 'x')",
       {{"id", id}, {"s", kStoreId}, {"name", name}, {"sort", std::to_string(sort)}});
}

void AddMenu(const std::string& id, const std::string& category, const std::string& name, int64_t price, int sort,
             const std::string& extra) {
  // An empty category is stored as NULL, which gives a menu without a category. The price is bound
  // as a string and cast back to an integer in SQL.
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, created_at, "
       "updated_at) VALUES (:id, :s, NULLIF(:cat, ''), :name, CAST(:price AS INTEGER), :sort, 'x', 'x')",
       {{"id", id}, {"s", kStoreId}, {"cat", category}, {"name", name}, {"price", std::to_string(price)},
        {"sort", std::to_string(sort)}});
  // The extra text is pasted in as a SET list, not bound, so it must be valid SQL such as
  // "is_sold_out = 1". It runs after the insert and can therefore override any column set there.
  if (!extra.empty()) Exec("UPDATE menus SET " + extra + " WHERE menu_id = :id", {{"id", id}});
}

// The minimum decides whether a choice is required: 1 and 1 with single selection force exactly
// one item, 0 and 2 with multiple allow none, one or two.
void AddGroup(const std::string& id, const std::string& name, bool multiple, int minSelect, int maxSelect) {
  Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
       "max_select_count, sort_order, created_at, updated_at) VALUES (:id, :s, :name, :type, :min, :max, 0, 'x', "
       "'x')",
       {{"id", id}, {"s", kStoreId}, {"name", name}, {"type", multiple ? "multiple" : "single"},
        {"min", std::to_string(minSelect)}, {"max", std::to_string(maxSelect)}});
}

void AddItem(const std::string& id, const std::string& group, const std::string& name, int64_t delta, int sort,
             const std::string& extra) {
  Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, sort_order, created_at, "
       "updated_at) VALUES (:id, :g, :name, CAST(:delta AS INTEGER), :sort, 'x', 'x')",
       {{"id", id}, {"g", group}, {"name", name}, {"delta", std::to_string(delta)}, {"sort", std::to_string(sort)}});
  if (!extra.empty()) Exec("UPDATE option_items SET " + extra + " WHERE option_item_id = :id", {{"id", id}});
}

// The link is its own row, so one group can serve several menus, each with its own sort position
// for it.
void AddLink(const std::string& id, const std::string& menu, const std::string& group, int sort,
             const std::string& extra) {
  Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
       "updated_at) VALUES (:id, :m, :g, :sort, 'x', 'x')",
       {{"id", id}, {"m", menu}, {"g", group}, {"sort", std::to_string(sort)}});
  if (!extra.empty())
    Exec("UPDATE menu_option_groups SET " + extra + " WHERE menu_option_group_id = :id", {{"id", id}});
}

void AddBarcode(const std::string& id, const std::string& menu, const std::string& value) {
  Exec("INSERT INTO menu_barcodes (barcode_id, store_profile_id, menu_id, barcode_value, created_at, updated_at) "
       "VALUES (:id, :s, :m, :v, 'x', 'x')",
       {{"id", id}, {"s", kStoreId}, {"m", menu}, {"v", value}});
}

// Tables that point at others go first: barcodes and links before menus, items before groups,
// menus before categories. Another order could trip foreign keys where they are enforced.
void ClearCatalog() {
  for (const char* table :
       {"menu_barcodes", "menu_option_groups", "option_items", "option_groups", "menus", "menu_categories"})
    Exec(std::string("DELETE FROM ") + table);
}

void SeedCafeCatalog() {
  ClearCatalog();
  AddCategory("c-coffee", "Coffee", 1);
  AddCategory("c-tea", "Tea", 2);
  AddCategory("c-dessert", "Dessert", 3);
  AddMenu("m-latte", "c-coffee", "Cafe Latte", 4500, 1);
  AddMenu("m-americano", "c-coffee", "Americano", 4000, 2);
  // The stored price is 0 because this menu is flagged as open price.
  AddMenu("m-special", "c-coffee", "Barista Special", 0, 3, "is_open_price = 1");
  const char* coffees[] = {"Espresso",  "Cappuccino", "Flat White", "Mocha",      "Macchiato", "Cortado",
                           "Cold Brew", "Affogato",   "Ristretto",  "Lungo",      "Doppio",    "Red Eye",
                           "Vienna",    "Con Panna",  "Dolce Latte", "Caramel Latte", "Hazelnut Latte"};
  int sort = 4;
  for (const char* name : coffees) {
    // The sort number also makes the id and the price: Espresso is m-c4 at 3,900 and Hazelnut
    // Latte, the last of 17, is m-c20 at 5,500. With the three menus above, Coffee holds 20.
    AddMenu("m-c" + std::to_string(sort), "c-coffee", name, 3500 + 100 * sort, sort);
    ++sort;
  }
  AddMenu("m-green", "c-tea", "Green Tea", 3800, 1);
  AddMenu("m-earl", "c-tea", "Earl Grey", 3800, 2);
  AddMenu("m-chai", "c-tea", "Chai & Milk", 4800, 3);
  AddMenu("m-cake", "c-dessert", "Cheesecake", 6500, 1);
  AddMenu("m-tart", "c-dessert", "Egg Tart", 3000, 2, "is_sold_out = 1");
  // The latte: a required size (Tall is the default) and up to two extras.
  AddGroup("g-size", "Size", false, 1, 1);
  AddItem("i-tall", "g-size", "Tall", 0, 1, "is_default = 1");
  AddItem("i-grande", "g-size", "Grande", 500, 2);
  AddItem("i-venti", "g-size", "Venti", 1000, 3);
  AddGroup("g-extra", "Extras", true, 0, 2);
  AddItem("i-shot", "g-extra", "Extra Shot", 500, 1);
  AddItem("i-syrup", "g-extra", "Vanilla Syrup", 300, 2);
  AddItem("i-oat", "g-extra", "Oat Milk", 600, 3);
  // Hidden, so the group has four rows but only three are meant to be offered.
  AddItem("i-secret", "g-extra", "Staff Only", 0, 4, "is_hidden = 1");
  AddLink("l-1", "m-latte", "g-size", 1);
  AddLink("l-2", "m-latte", "g-extra", 2);
  AddBarcode("b-1", "m-latte", kLatteBarcode);
  AddBarcode("b-2", "m-cake", "CAKE-01");
}

// The profile points at this machine, so a test must listen on the given port to receive what is
// printed. The code doubles as the display name.
void AddTcpPrinter(const std::string& id, const std::string& role, const std::string& code, int port) {
  TPrinterProfile p;
  p.PrinterId = id;
  p.PrinterRole = role;
  p.ProfileCode = code;
  p.DisplayName = code;
  p.ConnectionType = "tcp";
  p.ConnectionValue1 = "127.0.0.1";
  p.ConnectionValue2 = std::to_string(port);
  p.IsEnabled = true;
  TPrinterProfileRepository::Upsert(p);
}

// The row id is fixed at vt-1, so this helper describes one terminal, not several. It belongs to
// the terminal that AddLocalStore inserts.
void SaveCounterTerminal(const std::string& provider, const std::string& name, const std::string& tid,
                         const std::string& value1, const std::string& value2) {
  TVanTerminalConfig c;
  c.VanTerminalId = "vt-1";
  c.TerminalId = "local-default-terminal";
  c.ProviderId = provider;
  c.DisplayName = name;
  c.TerminalTid = tid;
  c.ConnectionKind = TVanConnectionKind::vckTcpAgent;
  c.ConnectionValue1 = value1;
  c.ConnectionValue2 = value2;
  TVanTerminalRepository::Save(c);
}

void AddLocalStore() {
  TTaxService::ForgetEnsuredStandardVat();
  Exec("INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES (:id, 'Cafe', "
       "'t', 't')",
       {{"id", kStoreId}});
  Exec("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES "
       "('local-default-terminal', '01', 't', 't')");
  // Start-up creates the table-order tables; the tests do it here.
  DbWrite([] { TTableLayoutRepository::Create()->EnsureSchema(); });
}

// The base comes first because the seeding needs its database, and the store row precedes the
// catalogue that refers to it. The message script is new for each test, so LastMessage starts out
// empty.
void SalesScreenTest::SetUp() {
  UiDatabaseTest::SetUp();
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
  TOrderPrintSettingsService::ResetForTests();
  AddLocalStore();
  SeedCafeCatalog();
  boxes_ = std::make_unique<TScriptedMessageDialogs>();
}

// Runs roughly backwards: the screen goes while the message script and the UI assets still exist,
// and the base is torn down last.
void SalesScreenTest::TearDown() {
  CloseScreen();
  boxes_.reset();
  TOrderPrintSettingsService::ResetForTests();
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
  FreeUiAssets();
  UiDatabaseTest::TearDown();
}

// The fixture keeps ownership, and a second call destroys the earlier screen, so pointers to it or
// its widgets go stale. The size is set before showing so that the first layout already uses it.
TfrmSalesMain* SalesScreenTest::OpenScreen(int width, int height) {
  CloseScreen();
  screen_ = std::make_unique<TfrmSalesMain>(nullptr);
  screen_->resize(width, height);
  screen_->show();
  Pump();
  return screen_.get();
}

// Does nothing when no screen is open, so OpenScreen and TearDown can call it freely. The last
// pump handles events left over from the closing.
void SalesScreenTest::CloseScreen() {
  if (!screen_) return;
  screen_->hide();
  screen_.reset();
  Pump();
}

// Searches only the cards now visible, so nullptr can also mean that the menu exists but is not on
// view.
TAppProductCard* SalesScreenTest::Card(const std::string& name) const {
  for (TAppProductCard* c : screen_->VisibleProductCards())
    if (FromQ(c->MenuName()) == name) return c;
  return nullptr;
}

TAppCategoryButton* SalesScreenTest::Tab(const std::string& name) const {
  for (TAppCategoryButton* t : screen_->VisibleCategoryTabs())
    if (FromQ(t->Caption()) == name) return t;
  return nullptr;
}

std::vector<std::string> SalesScreenTest::ShownMenuNames() const {
  std::vector<std::string> names;
  for (TAppProductCard* c : screen_->VisibleProductCards()) names.push_back(FromQ(c->MenuName()));
  return names;
}

// Replaces any earlier role, then resets both services after the write so that neither carries on
// with state from before it.
void SalesScreenTest::SetRole(const char* role) {
  Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES "
       "('multi_pos_role', :r, 'string', 'x')",
       {{"r", role}});
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
}

// An order already saved for the table wins over the arguments: with guests 2 and a saved order
// for 4, the entry says 4. The guests argument counts only when no active order is found.
TSalesEntryContext SalesScreenTest::TableEntry(const std::string& tableId, const std::string& tableName,
                                               int32_t guests) {
  TSalesEntryContext c;
  InitSalesEntryContext(c);
  c.Kind = kSalesEntryTable;
  c.TableId = tableId;
  c.TableName = tableName;
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().LoadActiveTableOrder(tableId, snapshot);
  c.HasExistingOrder = snapshot.Found;
  c.OrderId = snapshot.TableOrderId;
  c.GuestCount = snapshot.Found ? snapshot.GuestCount : guests;
  return c;
}

// Queries the database file by its path and trims the output, so a trailing newline does not spoil
// comparisons.
std::string SalesScreenTest::Shell(const std::string& sql) const { return TrimText(SqliteShell(DbPath(), sql)); }

// Gives the newest box's text, or an empty string when none has been shown.
std::string SalesScreenTest::LastMessage() const {
  return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text;
}

// One string per cart line, in cart order. Two lattes with a unit price of 4500 and the Tall
// option read "Cafe Latte x2 @4500 [Tall]"; without options the brackets are left out.
std::vector<std::string> SalesScreenTest::CartText() const {
  std::vector<std::string> rows;
  for (const auto& line : screen_->SalesFlow().Cart->Lines) {
    std::string s = line->MenuName + " x" + std::to_string(line->Quantity) + " @" + std::to_string(line->UnitPrice);
    if (!line->Options.empty()) {
      s += " [";
      for (size_t i = 0; i < line->Options.size(); ++i)
        s += (i ? ", " : "") + line->Options[i].OptionItemName;
      s += "]";
    }
    rows.push_back(s);
  }
  return rows;
}

// Pumping after the tap lets queued events run before the test looks at the result.
void SalesScreenTest::TapAndPump(QWidget* w) {
  Tap(w);
  Pump();
}

}  // namespace varnel::test
