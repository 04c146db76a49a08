#pragma once
// Fixture of the sales screen's tests: a migrated database with the local
// store (won, 10 % VAT included) and this terminal, a small café catalog,
// scripted message boxes, and the screen built at a window size in a look
// and a language.
#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "screens/sales/untSalesMain.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"

namespace varnel::test {

inline constexpr const char* kLatteBarcode = "8801234567890";

// Catalog rows; extra assignments are the tests' own SQL constants.
void AddCategory(const std::string& id, const std::string& name, int sort);
void AddMenu(const std::string& id, const std::string& category, const std::string& name, int64_t price, int sort,
             const std::string& extra = "");
void AddGroup(const std::string& id, const std::string& name, bool multiple, int minSelect, int maxSelect);
void AddItem(const std::string& id, const std::string& group, const std::string& name, int64_t delta, int sort,
             const std::string& extra = "");
void AddLink(const std::string& id, const std::string& menu, const std::string& group, int sort,
             const std::string& extra = "");
void AddBarcode(const std::string& id, const std::string& menu, const std::string& value);
// The local store (won, 10 % VAT included), this terminal and the
// table-order tables that start-up creates.
void AddLocalStore();
// No catalog at all.
void ClearCatalog();
// An enabled printer profile of the role on a loopback TCP port.
void AddTcpPrinter(const std::string& id, const std::string& role, const std::string& code, int port);
// The café: Coffee (20 menus, the first a latte with a required size and
// optional extras, one an open price), Tea (3) and Dessert (2, one sold out).
void SeedCafeCatalog();
// This terminal's counter card terminal: its provider, reached as value1 and value2 say.
void SaveCounterTerminal(const std::string& provider, const std::string& name, const std::string& tid,
                         const std::string& value1, const std::string& value2 = std::string());

class SalesScreenTest : public UiDatabaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new screen of the size, shown as a window, laid out.
  TfrmSalesMain* OpenScreen(int width, int height);
  void CloseScreen();

  // The shown card of the menu name, or nullptr.
  TAppProductCard* Card(const std::string& name) const;
  TAppCategoryButton* Tab(const std::string& name) const;
  std::vector<std::string> ShownMenuNames() const;
  // "name xqty @unit [opt, opt]" per cart line.
  std::vector<std::string> CartText() const;
  // Taps and lets the posted click and the selector's deferred build run.
  static void TapAndPump(QWidget* w);
  // The terminal's multi-POS role ("main", "sub"), read again by the services.
  static void SetRole(const char* role);
  // The entry to the table: its open order when it has one, else a new one
  // for the guests.
  static TSalesEntryContext TableEntry(const std::string& tableId, const std::string& tableName,
                                       int32_t guests = 0);
  std::string Shell(const std::string& sql) const;
  // The text of the last message box, or "".
  std::string LastMessage() const;

  std::unique_ptr<TfrmSalesMain> screen_;
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
};

}  // namespace varnel::test
