// The barcode dialog offscreen, driven as a cashier with a scanner would:
// Enter adds, the 64-character limit, case duplicates, other menus' codes,
// removal, OK with a value left in the edit; the menu dialog's barcode
// button; and the menu screen's save, whose failing barcode step leaves the
// menu, its links and its barcodes as they were, and which leaves stored
// barcodes alone while barcode sale is off.
#include <QListWidget>

#include "core/StoreContextService.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untMenuBarcodeDialog.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuManagement.h"
#include "printing/OrderPrintSettingsService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Tests product barcodes from the single dialog up to the saved menu, on a database with three
// menus that own one barcode each. SetUp writes those rows; Scan then enters values like a
// scanner, and Rows and LiveBarcodes read the list on screen and the stored rows. The barcode
// dialog works on the caller's list and stores nothing, the menu dialog keeps that list until it
// is asked for, and the menu screen's save writes it. Barcode sale must be switched on before a
// menu dialog is built if its button is to exist.
class MenuBarcodeDialogTest : public MenuDialogTest {
 protected:
  void SetUp() override {
    MenuDialogTest::SetUp();
    // Read after the base SetUp; the inserts below need the store id.
    store_ = TStoreContextService::GetStoreId();
    TMultiPosSettingsService::ResetForTests();
    // Menus go before the categories they point to.
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, is_active, created_at, "
         "updated_at) VALUES ('c-1', :s, 'Coffee', 1, 1, 'x', 'x')",
         {{"s", store_}});
    Menu("m-1", "Latte");
    Menu("m-2", "Mocha");
    // Hidden, so its code is the one that the look-up in the dialog misses but the save refuses.
    Menu("m-3", "Old special", true);
    Barcode("b-1", "m-1", "OWN-1");
    Barcode("b-2", "m-2", "Other-1");
    Barcode("b-3", "m-3", "HIDDEN-1");
  }
  void TearDown() override {
    // Undoes what single tests switch on, so that the next one starts with barcode sale off again.
    TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(false);
    TMultiPosSettingsService::ResetForTests();
    MenuDialogTest::TearDown();
  }
  void Menu(const std::string& id, const std::string& name, bool hidden = false) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, is_hidden, "
         "created_at, updated_at) VALUES (:id, :s, 'c-1', :n, 4500, 1, :h, 'x', 'x')",
         {{"id", id}, {"s", store_}, {"n", name}, {"h", hidden ? "1" : "0"}});
  }
  // The stamp is the letter 'x', which sorts after text that starts with a digit. In an ordering
  // by created_at, such a row therefore follows one saved with a normal date.
  void Barcode(const std::string& id, const std::string& menu, const std::string& value) {
    Exec("INSERT INTO menu_barcodes (barcode_id, store_profile_id, menu_id, barcode_value, created_at, updated_at) "
         "VALUES (:id, :s, :m, :v, 'x', 'x')",
         {{"id", id}, {"s", store_}, {"m", menu}, {"v", value}});
  }
  // Reads the texts in display order, so comparisons cover order as well as content.
  static std::vector<std::string> Rows(const QListWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(FromQ(list->item(i)->text()));
    return rows;
  }
  // Types the value and ends it with Enter, as a scanner does; the status shown after.
  static std::string Scan(TfrmMenuBarcodeDialog* d, const std::string& value) {
    // Type replaces what the field holds, so text left by a refused scan does not become part of
    // the next value.
    Type(d->edtBarcode, value);
    QTest::keyClick(d->edtBarcode, Qt::Key_Return);
    // An empty result means the value was added or was blank; where that matters, the test checks
    // the list as well.
    return FromQ(d->lblStatus->text());
  }
  // Leaves out rows marked as deleted and joins the rest with semicolons, oldest stamp first.
  std::string LiveBarcodes(const std::string& menu) {
    return Column("SELECT barcode_value FROM menu_barcodes WHERE menu_id = :m AND is_deleted = 0 ORDER BY "
                  "created_at, barcode_id",
                  {{"m", menu}});
  }

  std::string store_;
};

// Follows one long session: the loaded list, a series of scans, removal, and OK with text still in
// the field.
TEST_F(MenuBarcodeDialogTest, ScansAreCheckedAgainstTheListAndOtherMenus) {
  // Of these four, two remain: " OWN-1 " is trimmed, "own-1" then counts as its duplicate, and the
  // blank is dropped. The first spelling wins.
  std::vector<std::string> barcodes{" OWN-1 ", "own-1", "", "8801234567890"};
  bool stayedOpen = false;
  std::string title;
  const bool saved = Run<TfrmMenuBarcodeDialog>(
      [&](TfrmMenuBarcodeDialog* d) {
        title = FromQ(d->lblTitle->text());
        EXPECT_EQ(Rows(d->lstBarcodes), (std::vector<std::string>{"OWN-1", "8801234567890"}))
            << "trimmed, blanks and case duplicates dropped";
        EXPECT_EQ(d->focusWidget(), d->edtBarcode);
        // Exactly at the limit: 64 digits are added, and the same value with one more is refused.
        const std::string b64(64, '7');
        const struct {
          std::string Value;
          const char* Status;  // empty: added
        } scans[] = {
            {b64, ""},
            {b64 + "8", "A barcode can have up to 64 characters."},
            {"8801234567890", "This barcode is already in the list."},
            {"Own-1", "This barcode is already in the list."},
            {"Other-1", "This barcode is registered to another menu."},
            {"other-1", ""},  // values compare exactly against other menus
        };
        // The order matters: the added value of 64 digits is part of the list that later scans are
        // checked against.
        for (const auto& s : scans) {
          EXPECT_EQ(Scan(d, s.Value), s.Status) << s.Value;
          if (*s.Status) {
            EXPECT_EQ(d->lblStatus->palette().color(QPalette::WindowText), QColor(0xB8, 0x2A, 0x2A));
            // A single key is enough to clear the status, so an old refusal is not taken for the
            // answer to the next scan.
            QTest::keyClicks(d->edtBarcode, "x");
            EXPECT_TRUE(d->lblStatus->text().isEmpty()) << "typing clears the message";
          }
        }
        EXPECT_EQ(Rows(d->lstBarcodes), (std::vector<std::string>{"OWN-1", "8801234567890", b64, "other-1"}));
        EXPECT_EQ(d->lstBarcodes->currentRow(), 3) << "the added row is selected";
        EXPECT_TRUE(d->edtBarcode->text().isEmpty());
        EXPECT_EQ(Scan(d, "   "), "") << "a blank value does nothing";
        // The empty status alone would look like an added value, so the count has to show that
        // nothing came in.
        EXPECT_EQ(d->lstBarcodes->count(), 4);
        SaveScreenshot(d, "menu-barcode-dialog-en");

        d->lstBarcodes->setCurrentRow(1);
        Tap(d->btnRemove);
        EXPECT_EQ(Rows(d->lstBarcodes), (std::vector<std::string>{"OWN-1", b64, "other-1"}));
        // The next row moves up into the gap and is selected, here the long value that was at
        // index 2.
        EXPECT_EQ(d->lstBarcodes->currentRow(), 1);
        d->lstBarcodes->clearSelection();
        // With no current row, Remove has nothing to act on and must say so instead of taking some
        // row.
        d->lstBarcodes->setCurrentRow(-1);
        Tap(d->btnRemove);
        EXPECT_EQ(FromQ(d->lblStatus->text()), "Select the barcode to remove.");

        // OK with a refused value stays open; cleared, it closes.
        Type(d->edtBarcode, "OWN-1");
        Tap(d->OkButton());
        // Noted while the dialog runs, because after Execute returns it could no longer be told
        // apart from a dialog that closed at the first OK.
        stayedOpen = d->isVisible();
        EXPECT_EQ(FromQ(d->lblStatus->text()), "This barcode is already in the list.");
        Type(d->edtBarcode, "");
        // An empty field adds nothing, so OK has no reason left to stay open.
        Tap(d->OkButton());
      },
      [&] { return TfrmMenuBarcodeDialog::Execute(nullptr, store_, barcodes, "  Latte ", "m-1 "); });
  EXPECT_TRUE(saved);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(title, "Latte");
  // The caller's list takes the final state: the loaded value removed above is gone and the two
  // added ones follow in scan order.
  EXPECT_EQ(barcodes, (std::vector<std::string>{"OWN-1", std::string(64, '7'), "other-1"}));
  EXPECT_TRUE(boxes_->Shown.empty()) << "problems show on the status line only";
  EXPECT_EQ(LiveBarcodes("m-1"), "OWN-1") << "the dialog stores nothing";
}

// With an empty menu id no stored code counts as the menu's own, so even OWN-1 belongs to another
// menu.
TEST_F(MenuBarcodeDialogTest, ANewMenuRefusesEveryStoredBarcodeAndOkAddsTheEdit) {
  SetAppLang(TAppLang::Korean);
  std::vector<std::string> barcodes;
  std::string title, hidden;
  const bool saved = Run<TfrmMenuBarcodeDialog>(
      [&](TfrmMenuBarcodeDialog* d) {
        title = FromQ(d->lblTitle->text());
        EXPECT_EQ(Scan(d, "OWN-1"), "다른 메뉴에 등록된 바코드입니다.");
        // A hidden menu's code is not found by the look-up; saving refuses it later.
        hidden = Scan(d, "HIDDEN-1");
        Type(d->edtBarcode, "NEW-9");
        Tap(d->btnAdd);
        EXPECT_EQ(d->focusWidget(), d->edtBarcode) << "the focus returns to the edit";
        // Left in the field without Enter or Add; OK must take it in, which the third value in the
        // result proves.
        Type(d->edtBarcode, "NEW-10");
        SaveScreenshot(d, "menu-barcode-dialog-ko");
        Tap(d->OkButton());
      },
      [&] { return TfrmMenuBarcodeDialog::Execute(nullptr, store_, barcodes, " ", ""); });
  EXPECT_TRUE(saved);
  // A blank menu name falls back to the general title.
  EXPECT_EQ(title, "바코드");
  EXPECT_EQ(hidden, "");
  EXPECT_EQ(barcodes, (std::vector<std::string>{"HIDDEN-1", "NEW-9", "NEW-10"}));

  std::vector<std::string> kept{"A-1"};
  EXPECT_FALSE(Run<TfrmMenuBarcodeDialog>(
      [](TfrmMenuBarcodeDialog* d) {
        // The scan puts B-2 into the dialog's list, so Cancel has a change to throw away.
        Scan(d, "B-2");
        Tap(d->CancelButton());
      },
      [&] { return TfrmMenuBarcodeDialog::Execute(nullptr, store_, kept, "Latte", "m-1"); }));
  EXPECT_EQ(kept, std::vector<std::string>{"A-1"}) << "Cancel leaves the list";
}

// Builds the menu dialog with barcode sale off and on, then follows the list through the button's
// caption and GetBarcodes.
TEST_F(MenuBarcodeDialogTest, TheMenuDialogShowsTheButtonOnlyWithBarcodeSale) {
  TMenuCatalogItem menu;
  menu.MenuId = "m-1";
  menu.Name = "Latte";
  menu.CategoryId = "c-1";
  std::vector<TMenuOptionGroupLinkInfo> links;
  {
    TfrmMenuEditDialog off(nullptr, store_, {});
    EXPECT_EQ(off.btnMenuBarcodes, nullptr);
    // Searching by name as well proves that no button was created at all, not merely that the
    // pointer is unset.
    EXPECT_EQ(off.findChild<QWidget*>("btnMenuBarcodes"), nullptr);
  }
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  TMenuCategoryInfo coffee;
  coffee.CategoryId = "c-1";
  coffee.Name = "Coffee";
  // The switch is already on here, since the button is made or left out when the dialog is built.
  TfrmMenuEditDialog dialog(nullptr, store_, {coffee});
  ASSERT_NE(dialog.btnMenuBarcodes, nullptr);
  std::string before, after, titleSeen;
  const bool saved = Run<TfrmMenuEditDialog>(
      [&](TfrmMenuEditDialog* d) {
        before = FromQ(d->btnMenuBarcodes->Caption());
        Type(d->edtName, " Iced Latte ");
        // The inner hook is set before the tap, because the barcode dialog runs modally inside
        // that click and the caption is read right after it.
        WhenDialogShows<TfrmMenuBarcodeDialog>([&](TfrmMenuBarcodeDialog* b) {
          titleSeen = FromQ(b->lblTitle->text());
          Scan(b, "OWN-2");
          Tap(b->OkButton());
        });
        Tap(d->btnMenuBarcodes);
        after = FromQ(d->btnMenuBarcodes->Caption());
        SaveScreenshot(d, "menu-edit-dialog-barcodes-en");
        Tap(d->OkButton());
      },
      [&] { return dialog.Execute(menu, links); });
  EXPECT_TRUE(saved);
  EXPECT_EQ(before, "Barcodes: 1");
  // The title comes from the name being typed, trimmed, and not from the stored "Latte".
  EXPECT_EQ(titleSeen, "Iced Latte");
  EXPECT_EQ(after, "Barcodes: 2");
  std::vector<std::string> barcodes;
  // Returns the stored code together with the scanned one, in the order shown, for the caller to
  // save.
  dialog.GetBarcodes(barcodes);
  EXPECT_EQ(barcodes, (std::vector<std::string>{"OWN-1", "OWN-2"}));

  // No menu id means no stored barcodes, and the caption then invites adding one instead of
  // showing a count of 0.
  TMenuCatalogItem fresh;
  fresh.CategoryId = "c-1";
  TfrmMenuEditDialog empty(nullptr, store_, {coffee});
  std::string caption;
  Run<TfrmMenuEditDialog>([&](TfrmMenuEditDialog* d) { caption = FromQ(d->btnMenuBarcodes->Caption()); },
                          [&] { return empty.Execute(fresh, links); });
  EXPECT_EQ(caption, "Add barcode");
}

// Adds the whole menu screen, so that an edit runs through the real save.
class MenuBarcodeSaveScreenTest : public MenuBarcodeDialogTest {
 protected:
  void TearDown() override {
    // The screen goes first, while the settings and the database it was opened on are still there.
    screen_.reset();
    MenuBarcodeDialogTest::TearDown();
  }
  // Call it after the settings and extra rows are in place, since the screen is built and filled
  // here.
  TfrmMenuManagement& Open() {
    screen_ = std::make_unique<TfrmMenuManagement>(nullptr);
    screen_->resize(1024, 768);
    screen_->show();
    Pump();
    screen_->SelectGridRow(0);  // Latte
    return *screen_;
  }
  std::unique_ptr<TfrmMenuManagement> screen_;
};

// Makes one edit that changes name, links and barcodes and lets the barcodes fail, then repeats it
// without the refused code.
TEST_F(MenuBarcodeSaveScreenTest, AFailingBarcodeStepLeavesMenuLinksAndBarcodesAsBefore) {
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
       "max_select_count, sort_order, created_at, updated_at) VALUES ('g-1', :s, 'Size', 'single', 0, 1, 1, 'x', "
       "'x')",
       {{"s", store_}});
  Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, created_at, "
       "updated_at) VALUES "
       "('l-1', 'm-1', 'g-1', 1, 'x', 'x')");
  TfrmMenuManagement& s = Open();
  ASSERT_EQ(s.VisibleMenus().front().MenuId, "m-1");
  // Taken after the screen is open, so anything written while opening it does not count as a
  // difference.
  const std::string before = SqliteShell(DbPath(), ".dump");
  // Without this, a dialog that never opened would leave the database unchanged and look like a
  // successful rollback.
  bool acted = false;
  WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog* d) {
    acted = true;
    Type(d->edtName, "Renamed");
    d->lstOptionGroups->setCurrentRow(0);
    // Removing the link as well gives the failed save a second kind of change to undo.
    d->btnUnlinkOptionGroupClick();
    WhenDialogShows<TfrmMenuBarcodeDialog>([](TfrmMenuBarcodeDialog* b) {
      Scan(b, "NEW-1");
      Scan(b, "HIDDEN-1");  // the look-up misses it; the save refuses it
      Tap(b->OkButton());
    });
    Tap(d->btnMenuBarcodes);
    Tap(d->OkButton());
  });
  Tap(s.btnEditMenu);
  ASSERT_TRUE(acted);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"이미 다른 상품에 등록된 바코드입니다."});
  // The full dump covers tables the test does not name, so a half-written save is found wherever
  // it left a row.
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), before) << "menu, links and barcodes as before";
  EXPECT_EQ(Text("SELECT name FROM menus WHERE menu_id = 'm-1'"), "Latte");

  // The same edit without the refused code stands, barcodes included.
  WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog* d) {
    // Starts again from the stored menu, as the failed attempt left nothing behind.
    Type(d->edtName, "Renamed");
    WhenDialogShows<TfrmMenuBarcodeDialog>([](TfrmMenuBarcodeDialog* b) {
      Scan(b, "NEW-1");
      Tap(b->OkButton());
    });
    Tap(d->btnMenuBarcodes);
    Tap(d->OkButton());
  });
  Tap(s.btnEditMenu);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Text("SELECT name FROM menus WHERE menu_id = 'm-1'"), "Renamed");
  EXPECT_EQ(LiveBarcodes("m-1"), "NEW-1;OWN-1") << "OWN-1's stored stamp sorts last";
}

// A save made without the barcode button must not read the missing list as an empty one and delete
// what is stored.
TEST_F(MenuBarcodeSaveScreenTest, WithBarcodeSaleOffStoredBarcodesStay) {
  TfrmMenuManagement& s = Open();
  // The deletion mark and the change stamp are included, so rewriting a barcode with the same
  // value would be noticed too.
  const std::string rows = Column("SELECT barcode_id || barcode_value || is_deleted || updated_at FROM menu_barcodes");
  WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog* d) {
    EXPECT_EQ(d->btnMenuBarcodes, nullptr);
    Type(d->edtName, "Flat white");
    Tap(d->OkButton());
  });
  Tap(s.btnEditMenu);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Text("SELECT name FROM menus WHERE menu_id = 'm-1'"), "Flat white");
  EXPECT_EQ(Column("SELECT barcode_id || barcode_value || is_deleted || updated_at FROM menu_barcodes"), rows);
}

}  // namespace
}  // namespace varnel::test
