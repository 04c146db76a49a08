// From an empty store to a sale, in the real main window: Menu Management
// behind the admin password, a category and a menu with a new required
// option group of two items typed in, back to the sales screen, the tab and
// card there, the option selector, a cash payment, and the rows as the
// sqlite3 shell reads them.
#include <QApplication>
#include <QTest>

#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuManagement.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "printing/screens/untReceiptPreview.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/payment/untPaymentPopup.h"
#include "screens/sales/SalesTestSupport.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "shell/MainWindowFixture.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Builds a category, a menu and an option group through the management dialogs, sells the result
// on the sales screen and then compares the stored rows. Each modal dialog is driven by a handler
// that must be registered before the tap that opens it, since that tap does not return until the
// dialog closes. The typed values carry through to the end: a 4,500 menu with a 500 option has to
// become a 5,000 cash order.
class MenuManagementEndToEndTest : public MainWindowFixture {
 protected:
  // Static, so that the dialog handlers can call it without capturing the fixture.
  static void Type(QLineEdit* edit, const std::string& text) { TypeInto(edit, text); }
  // Queries join their columns with '|' themselves and each row ends in a newline. In SQLite a
  // NULL in such a join makes the whole row NULL, so a missing value shows up as a mismatch.
  std::string Sql(const std::string& query) const { return SqliteShell(DbPath(), query); }
};

TEST_F(MenuManagementEndToEndTest, AMenuMadeOnTheScreenIsSoldInCash) {
  AddLocalStore();
  // This terminal's row as start-up writes it: the master terminal.
  Exec("UPDATE terminals SET is_master = 1");
  TAdminPasswordService::SetPassword(kPassword);
  // Both steps are needed for the password prompt: a password must exist and this entry must be
  // marked as guarded.
  TAdminPasswordService::SetEntryProtected(TAdminGuardedEntry::ageMenuManagement, true);
  TfrmMain& w = Shown();
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_NE(sales, nullptr);
  // Starting with no menus means that the card found later can only come from this test.
  EXPECT_TRUE(sales->SaleMenus().empty());

  AnswerPassword(kPassword);
  ASSERT_TRUE(w.ShowMenuManagementScreen());
  TfrmMenuManagement* screen = w.MenuManagementScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisible());

  WhenDialogShows<TfrmCategoryEditDialog>([](TfrmCategoryEditDialog* d) {
    Type(d->edtName, "Coffee");
    Tap(d->OkButton());
  });
  Tap(screen->btnAddCategory);
  // The last dialog is printed on failure, because a refused entry would most likely have
  // explained itself there.
  ASSERT_EQ(screen->Categories().size(), 1u) << LastDialog();

  WhenDialogShows<TfrmMenuEditDialog>([](TfrmMenuEditDialog* d) {
    Type(d->edtName, "Latte");
    // Typed with a thousands separator on purpose; the menus row must hold plain 4500.
    Type(d->edtPrice, "4,500");
    // Registered while the menu dialog is open, as the group dialog opens on top of it.
    WhenDialogShows<TfrmOptionGroupEditDialog>([](TfrmOptionGroupEditDialog* g) {
      Type(g->edtName, "Size");
      // The box is left as it comes, so a new group is required by default. The stored minimum of
      // 1 and the override of 1 follow from it.
      EXPECT_TRUE(g->chkRequired->isChecked());
      Tap(g->OkButton());
    });
    Tap(d->btnAddOptionGroup);
    // The first entry is the one that opens the dialog for a new group. Triggering an action from
    // code does not close its popup menu, hence the hide() after it.
    d->AddGroupMenu()->actions().at(0)->trigger();
    d->AddGroupMenu()->hide();
    // The order matters: Tall becomes row 0 and Grande row 1 in the selector, and sort_order must
    // give the same order.
    const std::pair<const char*, const char*> items[] = {{"Tall", "0"}, {"Grande", "500"}};
    for (const auto& item : items) {
      // One handler is registered for each tap. The item is captured by value, and its pointers
      // refer to string literals, so they stay valid whenever the handler runs.
      WhenDialogShows<TfrmOptionItemEditDialog>([item](TfrmOptionItemEditDialog* i) {
        Type(i->edtName, item.first);
        Type(i->edtPriceDelta, item.second);
        Tap(i->OkButton());
      });
      Tap(d->btnAddOptionItem);
    }
    Tap(d->OkButton());
  });
  Tap(screen->btnAddMenu);
  ASSERT_EQ(screen->Menus().size(), 1u);
  SaveScreenshot(&w, "menu-management-end-to-end-en");

  // Back on the sales screen the new tab and card are there.
  Tap(screen->BackButton());
  Pump();
  ASSERT_TRUE(sales->isVisible());
  TAppCategoryButton* tab = nullptr;
  for (TAppCategoryButton* t : sales->VisibleCategoryTabs())
    if (FromQ(t->Caption()) == "Coffee") tab = t;
  ASSERT_NE(tab, nullptr);
  // The tab is chosen before the search for the card, so that the product grid shows this
  // category.
  Tap(tab);
  TAppProductCard* card = nullptr;
  for (TAppProductCard* c : sales->VisibleProductCards())
    if (FromQ(c->MenuName()) == "Latte") card = c;
  ASSERT_NE(card, nullptr);
  Tap(card);
  TfraMenuOptionSelector* selector = sales->OptionSelector();
  ASSERT_NE(selector, nullptr);
  ASSERT_NE(selector->OptionRow(0, 0), nullptr);
  ASSERT_NE(selector->OptionRow(0, 1), nullptr);
  // Asking one place past the end, for items and then for groups, proves that no extra rows came
  // in.
  EXPECT_EQ(selector->OptionRow(0, 2), nullptr) << "the group has exactly its two items";
  EXPECT_EQ(selector->OptionRow(1, 0), nullptr);
  // Group 0, item 1 is Grande, which adds 500 to the base price of 4,500.
  Tap(selector->OptionRow(0, 1));
  Tap(selector->ConfirmButton());
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u);

  // Payment and receipt preview both run inside the single tap on btnPayment, so both handlers
  // have to be ready before it.
  WhenModalShows<TfrmPaymentPopup>([](TfrmPaymentPopup* p) {
    Tap(p->FSmartCashButtons[1]);
    Tap(p->FWorkActionButton);
    Tap(p->FCompleteConfirmButton);
  });
  // No receipt printer here: the receipt shows on screen and is closed.
  bool previewed = false;
  WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* p) {
    previewed = true;
    Tap(p->CloseButton());
  });
  Tap(sales->btnPayment);
  EXPECT_TRUE(previewed);
  // The cart is emptied once the sale is complete, so the next sale starts from nothing.
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty());

  // The rows, as the sqlite3 shell reads them.
  EXPECT_EQ(Sql("SELECT name || '|' || is_active FROM menu_categories WHERE is_deleted = 0;"), "Coffee|1\n");
  EXPECT_EQ(Sql("SELECT m.name || '|' || m.base_price || '|' || c.name FROM menus m JOIN menu_categories c ON "
                "c.category_id = m.category_id;"),
            "Latte|4500|Coffee\n");
  EXPECT_EQ(Sql("SELECT og.name || '|' || og.min_select_count || '|' || mog.is_required_override FROM "
                "menu_option_groups mog JOIN option_groups og ON og.option_group_id = mog.option_group_id;"),
            "Size|1|1\n");
  EXPECT_EQ(Sql("SELECT name || '|' || price_delta FROM option_items WHERE is_deleted = 0 ORDER BY sort_order;"),
            "Tall|0\nGrande|500\n");
  // 4,500 + 500 = 5,000. The order total includes the option, while the order line below keeps the
  // base price of 4,500 and the option row keeps its 500 separately.
  EXPECT_EQ(Sql("SELECT o.total_amount || '|' || p.payment_method FROM orders o JOIN order_payments p ON "
                "p.order_id = o.order_id;"),
            "5000|cash\n");
  EXPECT_EQ(Sql("SELECT menu_name_snapshot || '|' || base_price_snapshot || '|' || quantity FROM order_items;"),
            "Latte|4500|1\n");
  EXPECT_EQ(Sql("SELECT option_group_name_snapshot || '|' || option_item_name_snapshot || '|' || "
                "price_delta_snapshot FROM order_item_options;"),
            "Size|Grande|500\n");
}

}  // namespace
}  // namespace varnel::test
