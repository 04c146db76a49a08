// The menu management screen offscreen on a real catalog: tabs and their
// pages, the grid's filter and search, pills, the option panel, the actions
// through their dialogs down to the database, a failed save that keeps the
// pictures, and the buttons of a terminal that may not edit.
#include <QFile>
#include <QHeaderView>
#include <QDir>
#include <QImage>

#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuManagement.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "printing/PrinterProfileRepository.h"
#include "support/RecordingPaintDevice.h"
#include "support/TestDb.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/AppTheme.h"

namespace varnel::test {
namespace {

// Seeds catalog rows with plain SQL, opens the real screen over them, works its widgets, then
// checks widget state, message boxes and the database. The screen shows what it last loaded, so
// rows go in before Open, or LoadCatalog must follow a change made behind its back. The fixture
// owns one screen at a time, and the reading helpers go through that pointer, so they need an Open
// first. Dialogs are driven from callbacks that are registered before the click that opens them.
class MenuManagementTest : public MenuDialogTest {
 protected:
  // The base set-up runs first because the store id and the SQL below build on it. Menus and
  // categories are emptied so that exact tab lists and counts, such as "All · 0 menus", do not
  // depend on rows already there. The file chooser gets the address of files_, which TearDown must
  // take back.
  void SetUp() override {
    MenuDialogTest::SetUp();
    store_ = TStoreContextService::GetStoreId();
    TMultiPosSettingsService::ResetForTests();
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
    SetFileChooser(&files_);
  }
  // The screen goes first, while everything it was opened on still stands. The chooser is unset
  // because files_ dies with the fixture and the pointer would otherwise dangle. The base
  // tear-down comes last.
  void TearDown() override {
    screen_.reset();
    SetFileChooser(nullptr);
    TMultiPosSettingsService::ResetForTests();
    MenuDialogTest::TearDown();
  }
  // An inactive category still gets its tab on this screen, only with a mark, so active = false
  // does not hide the row from TabCaptions.
  void Category(const std::string& id, const std::string& name, int sort, bool active = true) {
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, is_active, created_at, "
         "updated_at) VALUES (:id, :s, :n, :o, :a, 'x', 'x')",
         {{"id", id}, {"s", store_}, {"n", name}, {"o", std::to_string(sort)}, {"a", active ? "1" : "0"}});
  }
  // Every menu gets sort_order 1, so within one category the order seen in the grid comes from the
  // name and not from the order of the inserts. The default pending_sync does not count as an
  // error and shows as "Selling".
  void Menu(const std::string& id, const std::string& category, const std::string& name, int64_t price,
            const std::string& sync = "pending_sync", bool soldOut = false) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, is_sold_out, "
         "sync_status, created_at, updated_at) VALUES (:id, :s, :c, :n, :p, 1, :so, :sy, 'x', 'x')",
         {{"id", id}, {"s", store_}, {"c", category}, {"n", name}, {"p", std::to_string(price)},
          {"so", soldOut ? "1" : "0"}, {"sy", sync}});
  }
  // The group is always 'single' with at most one choice, so minSelect makes sense as 0 (optional)
  // or 1 (required).
  void OptionGroup(const std::string& id, const std::string& name, int minSelect, int sort) {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES (:id, :s, :n, 'single', :min, 1, :o, 'x', "
         "'x')",
         {{"id", id}, {"s", store_}, {"n", name}, {"min", std::to_string(minSelect)}, {"o", std::to_string(sort)}});
  }
  void OptionItem(const std::string& id, const std::string& group, const std::string& name, int64_t price,
                  bool isDefault, int sort) {
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, is_default, sort_order, "
         "created_at, updated_at) VALUES (:id, :g, :n, :p, :d, :o, 'x', 'x')",
         {{"id", id}, {"g", group}, {"n", name}, {"p", std::to_string(price)}, {"d", isDefault ? "1" : "0"},
          {"o", std::to_string(sort)}});
  }
  // This link row is what puts a group in a menu's option panel; a group and its items without a
  // link stay out of it.
  void OptionLink(const std::string& id, const std::string& menu, const std::string& group, int sort) {
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
         "updated_at) VALUES (:id, :m, :g, :o, 'x', 'x')",
         {{"id", id}, {"m", menu}, {"g", group}, {"o", std::to_string(sort)}});
  }
  // Assigning to screen_ destroys the screen of an earlier Open, so a reference returned before is
  // dead after the next call. Tests that open in a loop take a new reference on each pass.
  TfrmMenuManagement& Open(int width = 1024, int height = 768) {
    screen_ = std::make_unique<TfrmMenuManagement>(nullptr);
    screen_->resize(width, height);
    screen_->show();
    Pump();
    return *screen_;
  }
  // Reads every tab, also those on other pages of the strip; ShownTabs is the one that leaves
  // those out.
  std::vector<std::string> TabCaptions() {
    std::vector<std::string> out;
    for (TAppCategoryButton* t : screen_->CategoryTabs()) out.push_back(FromQ(t->Caption()));
    return out;
  }
  // isVisibleTo asks whether the tab would show inside the screen, so the answer does not depend
  // on the top window itself being visible.
  std::vector<std::string> ShownTabs() {
    std::vector<std::string> out;
    for (TAppCategoryButton* t : screen_->CategoryTabs())
      if (t->isVisibleTo(screen_.get())) out.push_back(FromQ(t->Caption()));
    return out;
  }
  // Column 0 is the category, 2 the price and 3 the status. An invalid index also reads as an
  // empty string, so an expected "" proves something only once the row is known to exist.
  std::string Cell(int row, int column) {
    // What the grid draws in the cell.
    return FromQ(screen_->grdMenus->model()->index(row, column).data().toString());
  }
  // The rows left after both the tab filter and the search, in the order of the grid.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& m : screen_->VisibleMenus()) out.push_back(m.Name);
    return out;
  }
  // Runs the action while act drives the dialog of type T.
  template <typename T>
  void WithDialog(const std::function<void()>& action, const std::function<void(T*)>& act) {
    // The callback holds references to acted and act, so the dialog has to show before action()
    // returns. It is registered first because the action runs the dialog, and act must do its work
    // while that dialog is up. If no dialog shows, acted stays false and the test fails instead of
    // silently skipping its checks.
    bool acted = false;
    WhenDialogShows<T>([&](T* d) {
      acted = true;
      act(d);
    });
    action();
    EXPECT_TRUE(acted) << "the dialog never showed";
  }

  std::string store_;
  std::unique_ptr<TfrmMenuManagement> screen_;
  // A test sets File before it taps the dialog's picture button; the chooser then answers with
  // that path and no system dialog opens.
  TFixedFileChooser files_;
};

TEST_F(MenuManagementTest, AStoreWithoutCategories) {
  TfrmMenuManagement& s = Open();
  // The All tab stands even without a single category.
  EXPECT_EQ(TabCaptions(), std::vector<std::string>{"All"});
  EXPECT_EQ(FromQ(s.lblProductTitle->text()), "All · 0 menus");
  EXPECT_EQ(FromQ(s.lblMenuOptionTitle->text()), "Menu Options - Select a menu");
  // With no category, All is the active tab and no row is selected, so none of these taps has a
  // target. Each answers with a message, and the list below checks them in the order of the taps.
  Tap(s.btnAddMenu);
  Tap(s.btnEditCategory);
  Tap(s.btnDeleteCategory);
  Tap(s.btnEditMenu);
  Tap(s.btnDeleteMenu);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Please add a category first.", "Please select a category to edit.",
                                                      "Please select a category to delete.",
                                                      "Please select a menu to edit.",
                                                      "Please select a menu to delete."}));
  SaveScreenshot(&s, "menu-management-empty-en");
}

TEST_F(MenuManagementTest, TabsFilterTheGridAndTheSearchIsFoldedAndTrimmed) {
  Category("c-1", "Coffee", 1);
  Category("c-2", "Dessert", 2, false);
  Menu("m-1", "c-1", "iced latte", 4500);
  Menu("m-2", "c-1", "Americano", 4000, "sync_error", true);
  Menu("m-3", "c-2", "Cheesecake", 6000, "synced", true);
  TfrmMenuManagement& s = Open();
  // The errors tab is there only while a menu has a sync error, and it sits between All and the
  // categories. Here it pushes Coffee to index 2 and Dessert to index 3; without it they would be
  // 1 and 2.
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"All", "Errors (1)", "Coffee", "Dessert"}));
  // Categories come by their sort order, then menus by name: Americano stands before iced latte
  // although it was inserted after it, and Cheesecake is last because Dessert sorts second.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Americano", "iced latte", "Cheesecake"}));
  EXPECT_EQ(Cell(0, 0), "Coffee");
  EXPECT_EQ(Cell(0, 2), FormatMoneyWithSuffix(4000));
  // A sync error outranks the other states, and being sold out is then added in brackets.
  // Cheesecake is sold out but synced, so row 2 shows the plain "Sold Out".
  EXPECT_EQ(Cell(0, 3), "Error (Sold Out)");
  EXPECT_EQ(Cell(1, 3), "Selling");
  EXPECT_EQ(Cell(2, 3), "Sold Out");
  // The first row is selected by the load itself. It is the menu with the sync error, so the
  // option title shows the hint for resolving it instead of the menu's name.
  EXPECT_EQ(s.CurrentGridRow(), 0);
  EXPECT_EQ(FromQ(s.lblMenuOptionTitle->text()), "Sync error menu (Click [Edit] or dbl-click to resolve)");

  s.CategoryTabClick(1);
  EXPECT_EQ(FromQ(s.lblProductTitle->text()), "Sync Error · 1 menus");
  // The hidden category carries its mark, white on the active tab.
  EXPECT_EQ(s.CategoryTabs()[3]->ImageIndex(), 13);
  EXPECT_EQ(s.CategoryTabs()[2]->ImageIndex(), -1);
  // The errors tab is active at this point, so Dessert still draws from the dark icon list. The
  // tap makes it active, and only then does it switch to the white one.
  EXPECT_EQ(s.CategoryTabs()[3]->Images(), UiAssets().DarkIcons);
  Tap(s.CategoryTabs()[3]);
  EXPECT_EQ(s.CategoryTabs()[3]->Images(), UiAssets().GetDarkIconsWhite());
  EXPECT_EQ(Names(), std::vector<std::string>{"Cheesecake"});
  EXPECT_TRUE(s.CategoryTabs()[3]->Active());
  EXPECT_FALSE(s.CategoryTabs()[0]->Active());
  // Back to All first, so that the search runs over all three menus and not just over Dessert.
  s.CategoryTabClick(0);
  QTest::keyClicks(s.edtSearch, "  LATTE ");
  EXPECT_EQ(Names(), std::vector<std::string>{"iced latte"});
  // A search of blanks only is trimmed to nothing and filters nothing out.
  s.edtSearch->setText("   ");
  EXPECT_EQ(Names().size(), 3u);
  s.edtSearch->clear();

  // The error goes away while its tab is active: All at the next load.
  s.CategoryTabClick(1);
  // The row is changed behind the screen, which notices at LoadCatalog. The active tab at index 1
  // is then gone and Coffee moves into its place, so the filter must fall back to "all" and not
  // keep the index.
  Exec("UPDATE menus SET sync_status = 'synced' WHERE menu_id = 'm-2'");
  s.LoadCatalog();
  EXPECT_EQ(s.CategoryFilter(), "all");
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"All", "Coffee", "Dessert"}));

  // Hover follows the mouse; the header row counts as none.
  QTest::mouseMove(s.grdMenus->viewport(), QPoint(100, 56 + 20));
  EXPECT_EQ(s.HoverRow(), 1);
  // sendEvent delivers the event before it returns, so the hover row can be read straight after
  // it.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(s.grdMenus->viewport(), &leave);
  EXPECT_EQ(s.HoverRow(), -1);

  // Pills: green for selling, red for sold out (read at the pill's middle).
  const QImage shot = s.grab().toImage();
  SaveScreenshot(&s, "menu-management-en");
  // Row 1 is iced latte, the one menu that is selling.
  const QRect selling = s.grdMenus->visualRect(s.grdMenus->model()->index(1, 3));
  // visualRect is in viewport coordinates while the picture is of the whole screen, hence mapTo.
  // The point lies 20 pixels left of the cell's centre. Logical coordinates match the pixels of
  // the picture at a device pixel ratio of 1.
  const QPoint at = s.grdMenus->viewport()->mapTo(&s, selling.center() + QPoint(-20, 0));
  EXPECT_EQ(shot.pixelColor(at), QColor(0xDC, 0xFC, 0xE7));
}

TEST_F(MenuManagementTest, TabsWiderThanTheStripArePagedWithArrows) {
  for (int i = 0; i < 14; ++i)
    Category("c-" + std::to_string(i), "Category number " + std::to_string(i), i);
  TfrmMenuManagement& s = Open();
  // Fourteen categories and All make 15 tabs, too many for one page at the default width of 1024.
  // The paging steps below mean nothing with a single page, so this is an ASSERT.
  ASSERT_GE(s.PageCount(), 2);
  EXPECT_EQ(s.CategoryPage(), 0);
  EXPECT_FALSE(s.btnPrevCategories->isVisibleTo(&s));
  EXPECT_TRUE(s.btnNextCategories->isVisibleTo(&s));
  // The strip starts at 60 on the first page too, where the previous arrow is hidden.
  EXPECT_EQ(s.sbCategoryList->x(), 60);
  const std::vector<std::string> first = ShownTabs();
  EXPECT_EQ(first.front(), "All");
  while (s.btnNextCategories->isVisibleTo(&s)) Tap(s.btnNextCategories);
  // The loop above ends only because the next arrow hides on the last page.
  EXPECT_EQ(s.CategoryPage(), s.PageCount() - 1);
  EXPECT_TRUE(s.btnPrevCategories->isVisibleTo(&s));
  EXPECT_FALSE(s.btnNextCategories->isVisibleTo(&s));
  EXPECT_EQ(ShownTabs().back(), "Category number 13");
  // The page follows the active tab on a rebuild.
  s.CategoryTabClick(static_cast<int>(s.CategoryTabs().size()) - 1);
  s.CategoryPage();
  // This pages away from the active last tab. Without it the page would already be the last one,
  // and the check after LoadCatalog would hold even if the rebuild ignored the active tab.
  Tap(s.btnPrevCategories);
  s.LoadCatalog();
  EXPECT_EQ(s.CategoryPage(), s.PageCount() - 1);
  SaveScreenshot(&s, "menu-management-tabs-en");
}

TEST_F(MenuManagementTest, TheOptionPanelShowsTheSelectedMenusGroups) {
  Category("c-1", "Coffee", 1);
  Menu("m-1", "c-1", "Latte", 4500);
  Menu("m-2", "c-1", "Mocha", 5000);
  OptionGroup("g-1", "Size", 1, 1);
  OptionGroup("g-2", "Milk", 0, 2);
  OptionItem("i-1", "g-1", "Tall", 0, true, 1);
  OptionItem("i-2", "g-1", "Venti", 1000, false, 2);
  OptionItem("i-3", "g-2", "Oat", 500, false, 1);
  OptionLink("l-1", "m-1", "g-1", 1);
  OptionLink("l-2", "m-1", "g-2", 2);
  // The language is set before Open, so the screen builds its texts in Korean from the start.
  SetAppLang(TAppLang::Korean);
  TfrmMenuManagement& s = Open();
  EXPECT_EQ(FromQ(s.lblMenuOptionTitle->text()), "메뉴 옵션 - Latte");
  ASSERT_EQ(s.lbMenuOptionGroups->count(), 2);
  // The first group is selected on its own, which fills the item list without a click.
  EXPECT_EQ(s.lbMenuOptionGroups->currentRow(), 0);
  ASSERT_EQ(s.lbMenuOptionItems->count(), 2);
  EXPECT_EQ(FromQ(s.lbMenuOptionItems->item(0)->text()), "[기본] Tall");
  s.lbMenuOptionGroups->setCurrentRow(1);
  ASSERT_EQ(s.lbMenuOptionItems->count(), 1);
  // Oat is not a default item, so it has no prefix. Its price of 500 is not in the item's text
  // either; amounts in this list are painted beside the name.
  EXPECT_EQ(FromQ(s.lbMenuOptionItems->item(0)->text()), "Oat");
  Pump();
  SaveScreenshot(&s, "menu-management-ko");
  // Mocha has no linked groups, so the panel must empty itself and not keep the groups of Latte.
  s.SelectGridRow(1);
  EXPECT_EQ(FromQ(s.lblMenuOptionTitle->text()), "메뉴 옵션 - Mocha");
  EXPECT_EQ(s.lbMenuOptionGroups->count(), 0);
}

// An amount wider than its cell (the most a price may be) is painted made
// smaller or ended with "…", always with its first digits, in the grid and
// in the option items beside it.
TEST_F(MenuManagementTest, AnAmountTooWideForItsCellKeepsItsFirstDigits) {
  Category("c-1", "Coffee", 1);
  // Gold carries the largest amount allowed; Latte is the ordinary amount that goes through the
  // same checks.
  Menu("m-1", "c-1", "Gold", kMaxAmountMinor);
  Menu("m-2", "c-1", "Latte", 4500);
  OptionGroup("g-1", "Size", 0, 1);
  OptionItem("i-1", "g-1", "Bar of gold", kMaxAmountMinor, false, 1);
  OptionLink("l-1", "m-1", "g-1", 1);
  // The expected strings are formatted inside the loop, after the language is set, so they are
  // built under the same language as the screen.
  for (const TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    TfrmMenuManagement& s = Open();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Gold", "Latte"}));
    ASSERT_EQ(s.lbMenuOptionItems->count(), 1);
    const std::string whole = FormatMoneyWithSuffix(kMaxAmountMinor, std::string());
    // The grid shows amounts with the money suffix and the option list without it, so each cell
    // brings its own expected text.
    struct {
      QWidget* viewport;
      QRect cell;
      std::string amount;
    } cells[] = {
        {s.grdMenus->viewport(), s.grdMenus->visualRect(s.grdMenus->model()->index(0, 2)), whole},
        {s.grdMenus->viewport(), s.grdMenus->visualRect(s.grdMenus->model()->index(1, 2)),
         FormatMoneyWithSuffix(4500, std::string())},
        {s.lbMenuOptionItems->viewport(), s.lbMenuOptionItems->visualItemRect(s.lbMenuOptionItems->item(0)),
         FormatMoney(kMaxAmountMinor)},
    };
    for (const auto& c : cells) {
      SCOPED_TRACE(c.amount);
      // Cell would return the whole amount even if half of it were cut off on screen, so the test
      // records the text as it is painted. The device has the viewport's size, so the cell
      // rectangles fit its coordinates unchanged.
      TRecordingPaintDevice device(c.viewport->size());
      c.viewport->render(&device);
      const std::vector<TPaintedText> texts = device.TextsIn(c.cell);
      ASSERT_FALSE(texts.empty());
      std::string painted;
      // One cell may be painted in several pieces, and the option item has its name in there too,
      // so the pieces are joined and the amount is searched for inside them.
      for (const TPaintedText& t : texts) painted += FromQ(t.Text);
      const size_t at = painted.find(c.amount.substr(0, 5));
      ASSERT_NE(at, std::string::npos) << painted << " does not show the amount's start";
      // Finds the leftmost start of any piece, beginning from the cell's right edge. Text that
      // starts left of the cell would lose its first digits there, although the recorded string
      // still holds them.
      double left = c.cell.right();
      for (const TPaintedText& t : texts) left = std::min(left, t.At.x());
      EXPECT_GE(left, c.cell.left()) << painted << " starts left of its cell: its start is cut";
      const std::string shown = painted.substr(at);
      // "…" takes three bytes in UTF-8, so three bytes are compared and later cut off. For an
      // amount "123,456" painted as "123…", the remaining "123" must be a prefix of the amount;
      // rfind from position 0 matches only at the very start. An amount without the ellipsis has
      // to be there in full, whatever its font size.
      const bool shortened = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "\u2026") == 0;
      if (!shortened) EXPECT_EQ(shown.substr(0, c.amount.size()), c.amount);
      else EXPECT_EQ(c.amount.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
    }
    SaveScreenshot(&s, lang == TAppLang::English ? "menu-management-largest-price-en"
                                                 : "menu-management-largest-price-ko");
  }
}

TEST_F(MenuManagementTest, CategoriesAndMenusAreAddedEditedAndDeleted) {
  // The steps build on each other: the category added first is renamed, takes the menu and is
  // deleted at the end, all on one screen without an explicit LoadCatalog. Each check of the tabs
  // or the grid thus also proves that the screen refreshed after the save.
  TfrmMenuManagement& s = Open();
  WithDialog<TfrmCategoryEditDialog>([&] { Tap(s.btnAddCategory); }, [](TfrmCategoryEditDialog* d) {
    Type(d->edtName, "Coffee");
    Tap(d->OkButton());
  });
  EXPECT_EQ(Text("SELECT name FROM menu_categories WHERE is_deleted = 0"), "Coffee");
  ASSERT_EQ(TabCaptions(), (std::vector<std::string>{"All", "Coffee"}));
  // Editing a category needs its tab to be active. With no sync error in the catalog, the first
  // category is at index 1.
  s.CategoryTabClick(1);
  WithDialog<TfrmCategoryEditDialog>([&] { Tap(s.btnEditCategory); }, [](TfrmCategoryEditDialog* d) {
    EXPECT_EQ(FromQ(d->edtName->text()), "Coffee");
    Type(d->edtName, "Coffee Bar");
    Tap(d->OkButton());
  });
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"All", "Coffee Bar"}));

  // A menu with a new required group of two items.
  WithDialog<TfrmMenuEditDialog>([&] { Tap(s.btnAddMenu); }, [](TfrmMenuEditDialog* d) {
    Type(d->edtName, "Latte");
    // Typed with a grouping comma; the check below expects the plain 4500 in the database.
    Type(d->edtPrice, "4,500");
    // The hook for the inner dialog is set from within the outer one's callback, just before the
    // click that opens it. The item loop below likewise sets a hook before each tap.
    WhenDialogShows<TfrmOptionGroupEditDialog>([](TfrmOptionGroupEditDialog* g) {
      Type(g->edtName, "Size");
      Tap(g->OkButton());
    });
    d->miAddNewGroupClick();
    for (const char* name : {"Tall", "Grande"}) {
      WhenDialogShows<TfrmOptionItemEditDialog>([name](TfrmOptionItemEditDialog* i) {
        Type(i->edtName, name);
        Tap(i->OkButton());
      });
      Tap(d->btnAddOptionItem);
    }
    Tap(d->OkButton());
  });
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"Latte"});
  EXPECT_EQ(Text("SELECT base_price FROM menus"), "4500");
  EXPECT_EQ(Text("SELECT kitchen_route_mode FROM menus"), "none");
  // Reads the items through the link table, so it also proves that the new group was linked to the
  // menu and that the items kept the order they were added in.
  EXPECT_EQ(Column("SELECT oi.name FROM menu_option_groups mog JOIN option_items oi ON oi.option_group_id = "
                   "mog.option_group_id WHERE oi.is_deleted = 0 ORDER BY oi.sort_order"),
            "Tall;Grande");
  EXPECT_EQ(s.lbMenuOptionGroups->count(), 1);

  // Edit through a double-click on the row.
  WithDialog<TfrmMenuEditDialog>(
      [&] { emit s.grdMenus->doubleClicked(s.grdMenus->model()->index(0, 1)); },
      [](TfrmMenuEditDialog* d) {
        EXPECT_EQ(FromQ(d->Caption()), "Edit Menu");
        Type(d->edtName, "Cafe Latte");
        Tap(d->OkButton());
      });
  EXPECT_EQ(Text("SELECT name FROM menus"), "Cafe Latte");

  // Deleting the category keeps its menus; under All their category is empty.
  boxes_->Answers.push_back(IDYES);
  // The renamed category is still the active tab after the saves in between, so the delete is
  // aimed at it.
  Tap(s.btnDeleteCategory);
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Text, "Delete category \"Coffee Bar\"?\r\nMenus in this category will not be deleted.");
  boxes_->Shown.clear();
  // The tab that was the filter no longer exists, so the screen goes back to All, where the
  // orphaned menu can still be reached.
  EXPECT_EQ(s.CategoryFilter(), "all");
  EXPECT_EQ(Names(), std::vector<std::string>{"Cafe Latte"});
  EXPECT_EQ(Cell(0, 0), "");
  boxes_->Answers.push_back(IDNO);
  // The queued No must leave both the row and its selection alone, since the second tap deletes
  // the same menu without selecting it again.
  Tap(s.btnDeleteMenu);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE is_deleted = 0"), 1);
  boxes_->Answers.push_back(IDYES);
  Tap(s.btnDeleteMenu);
  EXPECT_EQ(boxes_->Shown.back().Text, "Delete menu \"Cafe Latte\"?");
  // A deleted menu is counted by its is_deleted flag, as in the screen's other deletes, and not by
  // the row being gone.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE is_deleted = 0"), 0);
  EXPECT_TRUE(Names().empty());
}

// A new menu starts with its category's kitchen printer, else the store's
// only one, as the dialog shows and the saved menu holds; a change of
// category moves it along until the staff picks a printer themselves.
TEST_F(MenuManagementTest, ANewMenuTakesItsCategorysOrTheStoresKitchenPrinter) {
  const auto printer = [](const std::string& id, const std::string& code, const std::string& name, int sort) {
    TPrinterProfile p;
    p.PrinterId = id;
    p.PrinterRole = "kitchen";
    p.ProfileCode = code;
    p.DisplayName = name;
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = "127.0.0.1";
    p.ConnectionValue2 = "9100";
    p.IsEnabled = true;
    p.SortOrder = sort;
    TPrinterProfileRepository::Upsert(p);
  };
  // Two enabled kitchen printers, so the fallback to the store's only one cannot apply until p-bar
  // is deleted further down.
  printer("p-hot", "kitchen_hot", "Hot kitchen", 1);
  printer("p-bar", "kitchen_bar", "Bar", 2);
  Category("c-drinks", "Drinks", 1);
  Category("c-food", "Food", 2);
  // The code is stored with blanks and in capitals, while the profile is called kitchen_bar. The
  // match must ignore both, and the saved menu must hold the profile's own spelling.
  Exec("UPDATE menu_categories SET kitchen_printer_profile_code = ' KITCHEN_BAR ' WHERE category_id = 'c-drinks'");
  TfrmMenuManagement& s = Open();
  // The active tab decides the category the dialog starts with: 1 is Drinks, 2 is Food. act runs
  // after the name and price are typed and before OK, so it sees the preselected printer and can
  // still change it.
  const auto add = [&](int tab, const std::string& name, const std::function<void(TfrmMenuEditDialog*)>& act) {
    s.CategoryTabClick(tab);
    WithDialog<TfrmMenuEditDialog>([&] { Tap(s.btnAddMenu); }, [&](TfrmMenuEditDialog* d) {
      Type(d->edtName, name);
      Type(d->edtPrice, "1,000");
      act(d);
      Tap(d->OkButton());
    });
  };
  // IFNULL is needed because joining NULL with || gives NULL for the whole text; a menu without a
  // printer thus reads "none|".
  const auto route = [this](const std::string& name) {
    return Text("SELECT kitchen_route_mode || '|' || IFNULL(kitchen_printer_profile_code, '') FROM menus WHERE name = '" +
                name + "'");
  };
  const auto shown = [](TfrmMenuEditDialog* d) { return FromQ(d->cboKitchenPrinter->currentText()); };

  add(1, "Lemonade", [&](TfrmMenuEditDialog* d) { EXPECT_EQ(shown(d), "Bar") << "the category's printer"; });
  EXPECT_EQ(route("Lemonade"), "profile|kitchen_bar");
  // Two printers and none named by the category: no guess.
  add(2, "Soup", [&](TfrmMenuEditDialog* d) { EXPECT_EQ(shown(d), "Do not print"); });
  EXPECT_EQ(route("Soup"), "none|");
  // The category changed in the dialog: the printer follows.
  add(2, "Iced tea", [&](TfrmMenuEditDialog* d) {
    // The dialog's list has no All entry, so its indexes are one below those of the tabs: 0 is
    // Drinks and 1 is Food.
    d->cboCategory->setCurrentIndex(0);
    EXPECT_EQ(shown(d), "Bar");
  });
  EXPECT_EQ(route("Iced tea"), "profile|kitchen_bar");
  // A printer picked by hand stays when the category changes.
  add(1, "Cocoa", [&](TfrmMenuEditDialog* d) {
    d->cboKitchenPrinter->setCurrentIndex(d->cboKitchenPrinter->findText("Hot kitchen"));
    // Food names no printer, so a printer that still followed the category would fall to "Do not
    // print" here.
    d->cboCategory->setCurrentIndex(1);
    EXPECT_EQ(shown(d), "Hot kitchen");
  });
  EXPECT_EQ(route("Cocoa"), "profile|kitchen_hot");

  // One kitchen printer in the store: every new menu prints there.
  TPrinterProfileRepository::Delete("p-bar");
  // Food is used because it names no printer of its own, which leaves only the store's fallback to
  // fill the field.
  add(2, "Stew", [&](TfrmMenuEditDialog* d) { EXPECT_EQ(shown(d), "Hot kitchen") << "the store's only printer"; });
  EXPECT_EQ(route("Stew"), "profile|kitchen_hot");
  // A disabled printer is none to take.
  Exec("UPDATE printer_profiles SET is_enabled = 0 WHERE printer_id = 'p-hot'");
  add(2, "Salad", [&](TfrmMenuEditDialog* d) { EXPECT_EQ(shown(d), "Do not print"); });
  EXPECT_EQ(route("Salad"), "none|");
  EXPECT_TRUE(TakeMessages().empty());
}

// A refused save keeps the dialog open with what was typed and the picture
// picked; the stored picture stays, and the one imported for the refused
// try is not left behind.
TEST_F(MenuManagementTest, AFailedSaveKeepsTheDialogOpenAndTheStoredPicture) {
  Category("c-1", "Coffee", 1);
  const std::string source = DataDir() + "/latte.png";
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(ToQ(source)));
  const std::string stored = TAppMenuCustomImages::ImportImage("m-1-old", source);
  ASSERT_FALSE(stored.empty());
  // The menu tracks its quantity: 5 left, at revision 5. The screen remembers this revision when
  // it loads and the save is checked against it.
  Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, track_remaining_qty, "
       "remaining_qty, remaining_qty_revision, image_custom_file, created_at, updated_at) VALUES ('m-1', :s, 'c-1', "
       "'Latte', 4500, 1, 5, 5, :f, 'x', 'x')",
       {{"s", store_}, {"f", stored}});
  TfrmMenuManagement& s = Open();
  // Someone else moves the count on after the screen loaded it.
  Exec("UPDATE menus SET remaining_qty_revision = 6");
  files_.File = source;
  // These are filled inside the callback, where the dialog is sure to exist, and compared after it
  // has ended.
  bool stayed = false;
  std::string typed, caption;
  WithDialog<TfrmMenuEditDialog>([&] { Tap(s.btnEditMenu); }, [&](TfrmMenuEditDialog* d) {
    Type(d->edtRemaining, "9");
    Tap(d->btnSelectFile);
    Tap(d->OkButton());
    stayed = d->isVisible();
    typed = FromQ(d->edtRemaining->text());
    caption = FromQ(d->lblImageCaption->text());
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(typed, "9");
  EXPECT_EQ(caption, "Custom file");
  // The size is asserted before Shown[0] is read, and the flags are read before TakeMessages,
  // which empties the list.
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  // The mask 0xF0 keeps only the icon bits of the message box flags, so the kind of buttons does
  // not matter.
  EXPECT_EQ(boxes_->Shown[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Remaining qty revision conflict"});
  EXPECT_EQ(Text("SELECT image_custom_file FROM menus"), stored);
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus"), "5");
  EXPECT_TRUE(QFile::exists(ToQ(TAppMenuCustomImages::GetImagePath(stored)))) << "the stored picture stays";
  // The stored picture was imported under "m-1-old", so it counts as one. A leftover from the
  // refused try would make it two.
  int pictures = 0;
  for (const QString& f : QDir(ToQ(TAppMenuCustomImages::GetImagesDirectory())).entryList(QDir::Files))
    pictures += f.startsWith("m-1-") ? 1 : 0;
  EXPECT_EQ(pictures, 1) << "the picture imported for the refused save is not kept";

  // The same edit once the count is read again stands, and the old file goes.
  s.LoadCatalog();
  // LoadCatalog has read revision 6, so the same typed 9 is now accepted.
  WithDialog<TfrmMenuEditDialog>([&] { Tap(s.btnEditMenu); }, [](TfrmMenuEditDialog* d) {
    Type(d->edtRemaining, "9");
    Tap(d->btnSelectFile);
    Tap(d->OkButton());
  });
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Text("SELECT remaining_qty FROM menus"), "9");
  // The new import gets a file name of its own, so the old file can be removed once the row points
  // to the new one.
  EXPECT_NE(Text("SELECT image_custom_file FROM menus"), stored);
  EXPECT_FALSE(QFile::exists(ToQ(TAppMenuCustomImages::GetImagePath(stored))));
}

// The database refuses a new menu: the refusal is told in the program's words
// as a warning, the dialog stays open with what was typed, and once the
// database takes it the same Save stores it and closes the dialog.
TEST_F(MenuManagementTest, ARefusedSaveOfANewMenuKeepsItsFieldsForTheNextSave) {
  Category("c-1", "Coffee", 1);
  // The trigger aborts every insert into menus, so from here on the Menu helper would be refused
  // as well. The callback drops it between the two saves.
  Exec("CREATE TRIGGER refuse_menus BEFORE INSERT ON menus BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TfrmMenuManagement& s = Open();
  std::vector<std::string> kept;
  bool closed = false;
  WithDialog<TfrmMenuEditDialog>([&] { Tap(s.btnAddMenu); }, [&](TfrmMenuEditDialog* d) {
    Type(d->edtName, "Latte");
    Type(d->edtPrice, "4,500");
    d->chkSoldOut->setChecked(true);
    Tap(d->OkButton());
    // If the dialog closed despite the refusal, nothing more is done with it; kept stays empty and
    // the check below reports the failure.
    if (!d->isVisible()) return;
    kept = {FromQ(d->edtName->text()), FromQ(d->edtPrice->text()), d->chkSoldOut->isChecked() ? "sold out" : ""};
    Exec("DROP TRIGGER refuse_menus");
    Tap(d->OkButton());
    // The callback still runs inside the dialog, so a successful save may show as mrOk before the
    // window is hidden; either one counts as closed.
    closed = !d->window()->isVisible() || d->ModalResult() == mrOk;
  });
  EXPECT_EQ(kept, (std::vector<std::string>{"Latte", "4,500", "sold out"}));
  EXPECT_TRUE(closed);
  // Exactly one box for two saves: the second one went through without a message.
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  // The user sees the general sentence and not the trigger's own word 'refused'; the log names the
  // action that failed.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"A database rule refused this change."});
  EXPECT_EQ(Text("SELECT name || '|' || base_price || '|' || is_sold_out FROM menus"), "Latte|4500|1");
  EXPECT_EQ(Names(), std::vector<std::string>{"Latte"});
  EXPECT_TRUE(ContainsText(ReadLog(), "MenuManagement.AddMenu save failed"));
}

// The same for a category: refused, its dialog keeps the name typed.
TEST_F(MenuManagementTest, ARefusedSaveOfACategoryKeepsItsDialogOpen) {
  Exec("CREATE TRIGGER refuse_categories BEFORE INSERT ON menu_categories BEGIN SELECT RAISE(ABORT, 'no'); END");
  TfrmMenuManagement& s = Open();
  std::string kept;
  WithDialog<TfrmCategoryEditDialog>([&] { Tap(s.btnAddCategory); }, [&](TfrmCategoryEditDialog* d) {
    Type(d->edtName, "Coffee");
    Tap(d->OkButton());
    // As with the menu, a dialog that closed too early leaves kept empty, and the check below
    // fails.
    if (!d->isVisible()) return;
    kept = FromQ(d->edtName->text());
    Exec("DROP TRIGGER refuse_categories");
    Tap(d->OkButton());
  });
  EXPECT_EQ(kept, "Coffee");
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"A database rule refused this change."});
  EXPECT_EQ(Text("SELECT name FROM menu_categories WHERE is_deleted = 0"), "Coffee");
  EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"All", "Coffee"}));
}

TEST_F(MenuManagementTest, ATerminalThatMayNotEditHasItsButtonsOff) {
  // Two separate reasons to forbid editing: a terminal row that is not the master, and the role
  // "sub".
  const struct {
    const char* Case;
    std::function<void()> Setup;
  } cases[] = {
      {"is_master 0",
       [] {
         Exec("INSERT INTO terminals (terminal_id, is_master, created_at, updated_at) VALUES "
              "('local-default-terminal', 0, 'x', 'x')");
       }},
      {"sub role", [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Each case starts from no terminal row and the role "standalone". Otherwise the row left by
    // the first case could switch the buttons off in the second and hide a fault there.
    Exec("DELETE FROM terminals");
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::ResetForTests();
    // Runs before Open, so the restriction already holds when the screen is built.
    c.Setup();
    Category("c-1", "Coffee", 1);
    Menu("m-1", "c-1", "Latte", 4500);
    TfrmMenuManagement& s = Open();
    for (TAppTileButton* b : {s.btnAddCategory, s.btnEditCategory, s.btnDeleteCategory, s.btnAddMenu, s.btnEditMenu,
                              s.btnDeleteMenu})
      EXPECT_FALSE(b->isEnabled()) << FromQ(b->objectName());
    // Only editing is barred: the search stays usable and the menus are still listed.
    EXPECT_TRUE(s.edtSearch->isEnabled());
    EXPECT_EQ(Names(), std::vector<std::string>{"Latte"});
    // The next pass inserts the same ids again, so the rows must be gone by then.
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
  }
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

TEST_F(MenuManagementTest, TheStyledLooksRecolourTheButtons) {
  Category("c-1", "Coffee", 1);
  const struct {
    TAppUiTheme Theme;
    const char* Shot;
  } looks[] = {{TAppUiTheme::Classic, "classic"}, {TAppUiTheme::Scoreboard, "scoreboard"},
               {TAppUiTheme::Storybook, "storybook"}};
  std::vector<TColor> adds;
  for (const auto& look : looks) {
    SCOPED_TRACE(look.Shot);
    // The look is set before Open, so each screen is built under it from the start.
    SetUiTheme(look.Theme, false);
    TfrmMenuManagement& s = Open();
    adds.push_back(s.btnAddMenu->BaseColor());
    SaveScreenshot(&s, std::string("menu-management-") + look.Shot);
  }
  // Goes back to the classic look so that tests running later in the same process do not inherit
  // the last one.
  SetUiTheme(TAppUiTheme::Classic, false);
  // Only the classic colour is fixed to an exact value; the other two looks just have to differ
  // from it.
  EXPECT_EQ(adds[0], 0x3B82F6u);
  EXPECT_NE(adds[1], adds[0]);
  EXPECT_NE(adds[2], adds[0]);
}

}  // namespace
}  // namespace varnel::test
