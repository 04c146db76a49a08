// The catalog's small dialogs, the preset picture picker the menu dialog
// opens and the CSV help, each in its popup host over the main window on a
// real X server without a window manager or compositing manager, captured
// from the screen itself.
#include <gtest/gtest.h>

#include <QTest>

#include "core/StoreContextService.h"
#include "core/ValueLimits.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuCatalogImportExportHelp.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionGroupSelectDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"
#include "ui/AppMessageDialog.h"

namespace varnel {
namespace {

// Each test arms a capture, then opens its dialog with a call that blocks until the dialog closes.
// While it is up, a first callback notes the areas that must be visible and a second one closes
// it; the noted capture is checked after the call returns. Arming must come first, or nothing
// would be there to close the dialog. The dialogs are cancelled, so those with a result must
// return false.
class MenuDialogsRealScreenTest : public test::RealScreenDialogTest {
 protected:
  MenuDialogsRealScreenTest() : RealScreenDialogTest(test::kLargeMainWindow) {}
  // The menu dialog on a latte of the one category, left as the test's
  // hands leave it; true when it was saved.
  bool EditLatte(TMenuCatalogItem& menu) {
    // The single category has the same id as the menu's CategoryId, so the dialog has a matching
    // entry to select.
    std::vector<TMenuCategoryInfo> categories(1);
    categories[0].CategoryId = "c-1";
    categories[0].Name = "Coffee";
    TfrmMenuEditDialog dialog(main_.get(), TStoreContextService::GetStoreId(), categories);
    // Whatever the caller passed in is discarded. After the call the menu holds what the dialog
    // left in it, which lets a test check that a refused price was not stored.
    menu = TMenuCatalogItem();
    menu.MenuId = "m-1";
    menu.CategoryId = "c-1";
    menu.Name = "Latte";
    menu.BasePrice = 4500;
    std::vector<TMenuOptionGroupLinkInfo> links;
    return dialog.Execute(menu, links);
  }
};

TEST_F(MenuDialogsRealScreenTest, TheCategoryDialogShowsItsFields) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmCategoryEditDialog>(
      "real-menu-category-dialog", c,
      [](TfrmCategoryEditDialog* d, test::TDialogCapture& c) {
        NoteForm(d, c, {d->lblName, d->edtName, d->lblSortOrder, d->edtSortOrder, d->cboTaxTreatment, d->chkActive});
      },
      [](TfrmCategoryEditDialog* d) { test::Tap(d->CancelButton()); });
  TMenuCategoryInfo category;
  category.CategoryId = "c-1";
  category.Name = "Coffee";
  category.SortOrder = 3;
  TfrmCategoryEditDialog dialog(main_.get());
  // Blocks until the closing callback taps Cancel.
  EXPECT_FALSE(dialog.Execute(category));
  ExpectHosted(c);
}

TEST_F(MenuDialogsRealScreenTest, TheOptionGroupDialogShowsTheLinksRules) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmOptionGroupEditDialog>(
      "real-menu-option-group-dialog", c,
      [](TfrmOptionGroupEditDialog* d, test::TDialogCapture& c) {
        NoteForm(d, c,
                 {d->lblName, d->edtName, d->cboSelectionType, d->chkRequired, d->edtMinSelect, d->edtMaxSelect,
                  d->edtSortOrder});
      },
      [](TfrmOptionGroupEditDialog* d) { test::Tap(d->CancelButton()); });
  // The rules (required, at least 1, at most 1) belong to the link, while the name sits in the
  // nested group. Both carry the group id "g-1" and must agree.
  TMenuOptionGroupLinkInfo link;
  link.MenuOptionGroupId = "l-1";
  link.OptionGroupId = "g-1";
  link.IsRequired = true;
  link.MinSelect = 1;
  link.MaxSelect = 1;
  link.SortOrder = 10;
  link.Group.OptionGroupId = "g-1";
  link.Group.Name = "Size";
  TfrmOptionGroupEditDialog dialog(main_.get());
  EXPECT_FALSE(dialog.Execute(link));
  ExpectHosted(c);
}

TEST_F(MenuDialogsRealScreenTest, TheOptionGroupChoiceShowsTheChosenGroup) {
  std::vector<TOptionGroupInfo> groups(2);
  groups[0].OptionGroupId = "g-1";
  groups[0].Name = "Size";
  groups[1].OptionGroupId = "g-2";
  groups[1].Name = "Milk";
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmOptionGroupSelectDialog>(
      "real-menu-option-group-select", c,
      [](TfrmOptionGroupSelectDialog* d, test::TDialogCapture& c) {
        // Index 1 is "Milk", so the choice shown is not simply the first group in the list.
        d->cboGroups->setCurrentIndex(1);
        NoteForm(d, c, {d->lblGroup, d->cboGroups});
      },
      [](TfrmOptionGroupSelectDialog* d) { test::Tap(d->CancelButton()); });
  TOptionGroupInfo chosen;
  TfrmOptionGroupSelectDialog dialog(main_.get(), groups);
  EXPECT_FALSE(dialog.Execute(chosen));
  ExpectHosted(c);
}

TEST_F(MenuDialogsRealScreenTest, TheOptionItemDialogShowsItsFieldsAndTheDefaultChoice) {
  test::TDialogCapture c;
  test::WhenDialogCaptured<TfrmOptionItemEditDialog>(
      "real-menu-option-item-dialog", c,
      [](TfrmOptionItemEditDialog* d, test::TDialogCapture& c) {
        NoteForm(d, c, {d->lblName, d->edtName, d->lblPriceDelta, d->edtPriceDelta, d->edtSortOrder, d->chkDefault});
      },
      [](TfrmOptionItemEditDialog* d) { test::Tap(d->CancelButton()); });
  TOptionItemInfo item;
  item.OptionItemId = "i-1";
  item.Name = "Large";
  item.PriceDelta = 500;
  item.SortOrder = 2;
  TfrmOptionItemEditDialog dialog(main_.get());
  // The second argument is true here, and the default check box is among the noted widgets.
  EXPECT_FALSE(dialog.Execute(item, true));
  ExpectHosted(c);
}

// Two captures are nested: the picker opens from inside the menu dialog's own callback, is
// captured and cancelled there, and only then is the menu dialog's capture finished.
TEST_F(MenuDialogsRealScreenTest, ThePresetPickerOpensOverTheMenuDialog) {
  const auto presets = TAppMenuPresetAssets::GetPresets();
  // Stops here when there are no presets, as the callbacks below take the first and last tiles.
  ASSERT_FALSE(presets.empty());
  test::TDialogCapture c, menuDialog;
  bool picked = false;
  test::WhenDialogCaptured<TfrmMenuEditDialog>(
      "real-menu-edit-dialog-after-picker", menuDialog,
      [&](TfrmMenuEditDialog* d, test::TDialogCapture&) {
        // Armed before the click on the picture tile, because that click opens the picker and
        // returns only after it has closed.
        test::WhenDialogCaptured<TfrmMenuPresetPicker>(
            "real-menu-preset-picker", c,
            [](TfrmMenuPresetPicker* p, test::TDialogCapture& c) {
              // The sample point lies 4 pixels in from the left and 4 up from the bottom, so a
              // picker 600 high is sampled at y 596, in the margin and away from the captions and
              // tiles.
              c.Fill(p, QPoint(4, p->height() - 4), ToQColor(p->Color()), "the picker's body");
              c.Text(p->NoImageButton(), "the No Image caption");
              c.Text(p->CancelButton(), "the Cancel caption");
              c.Text(p->Tiles().at(0), "the first preset's picture");
              c.Text(p->Tiles().back(), "the last preset's picture");
            },
            [&](TfrmMenuPresetPicker* p) {
              picked = true;
              test::Tap(p->CancelButton());
            });
        QTest::mouseClick(d->pnlImageTile, Qt::LeftButton);
      },
      [](TfrmMenuEditDialog* d) { test::Tap(d->CancelButton()); });
  TMenuCatalogItem menu;
  EXPECT_FALSE(EditLatte(menu));
  // Set only in the picker's closing callback, so a picker that never opened fails here, before
  // its empty capture is examined.
  ASSERT_TRUE(picked);
  ExpectHosted(c);
  ExpectHosted(menuDialog);
}

TEST_F(MenuDialogsRealScreenTest, TheCsvHelpShowsItsTextAndScrollButtons) {
  test::TDialogCapture c;
  std::string shown;
  test::WhenDialogCaptured<TfrmMenuCatalogImportExportHelp>(
      "real-menu-import-export-help", c,
      [&shown](TfrmMenuCatalogImportExportHelp* d, test::TDialogCapture& c) {
        // The text is copied out now because the dialog can be reached only from within these
        // callbacks.
        shown = test::ShownTexts(d->sbxHelp);
        c.Text(d->sbxHelp->viewport(), "the help text");
        // The text wraps at the box's width, not at a narrow column.
        QWidget* v = d->sbxHelp->viewport();
        // Areas are in global coordinates, as the capture is taken from the screen. With a
        // viewport 600 wide the area starts 300 in and is 300 wide; a narrow column of text would
        // leave it empty.
        c.Texts.push_back({QRect(v->mapToGlobal(QPoint(v->width() / 2, 0)), QSize(v->width() / 2, v->height())),
                           "the right half of the help text"});
        c.Text(d->btnScrollUp, "the scroll up button");
        c.Text(d->btnScrollDown, "the scroll down button");
      },
      [](TfrmMenuCatalogImportExportHelp* d) { static_cast<TAppForm*>(d->window())->SetModalResult(mrCancel); });
  TfrmMenuCatalogImportExportHelp::ShowHelp(main_.get());
  ExpectHosted(c);
  EXPECT_NE(shown.find("CSV"), std::string::npos) << "the help explains the CSV package:\n" << shown;
}

TEST_F(MenuDialogsRealScreenTest, AMoneyRefusalSaysWhatThePriceFieldTakes) {
  // "1.5" in a store whose won has no decimals: the card box over the menu
  // dialog says what a price may hold, whole and on the screen.
  InstallCardMessageBox();
  test::TDialogCapture dialogShot, box;
  std::string shown;
  bool wholeText = false;
  test::WhenDialogCaptured<TfrmMenuEditDialog>(
      "real-menu-edit-dialog-money-refused", dialogShot,
      [&](TfrmMenuEditDialog* d, test::TDialogCapture&) {
        // Must be armed before OK is tapped, since the refusal box blocks that tap until its
        // button is pressed.
        test::WhenDialogCaptured<TfrmAppMessageDialog>(
            "real-menu-price-refusal", box,
            [&](TfrmAppMessageDialog* m, test::TDialogCapture& c) {
              shown = FromQ(m->MessageLabel()->text());
              QLabel* label = m->MessageLabel();
              // heightForWidth gives the height the wrapped text needs at the label's present
              // width. If it needs 60 and the label is 40 high, the text is cut off and this is
              // false. It is measured here because the label is at hand only while the box is up.
              wholeText = label->height() >= label->heightForWidth(label->width());
              c.Text(label, "the refusal and the rule");
            },
            [](TfrmAppMessageDialog* m) { test::Tap(m->Buttons().at(0)); });
        test::TypeInto(d->edtPrice, "1.5");
        // The refusal leaves the menu dialog open, so the outer closing callback still has to
        // cancel it.
        test::Tap(d->OkButton());
      },
      [](TfrmMenuEditDialog* d) { test::Tap(d->CancelButton()); });
  TMenuCatalogItem menu;
  EXPECT_FALSE(EditLatte(menu));
  // Removed before the first ASSERT, which may leave the test early and would otherwise keep the
  // card box installed for later tests.
  UninstallCardMessageBox();
  // Without a shot there are no noted texts either, and the lookup of the first one below would
  // fail.
  ASSERT_FALSE(box.Shot.isNull()) << "the refusal never showed";
  for (const auto& t : box.Texts) test::ExpectInk(box.Shot, t.Area, t.What.c_str());
  // The last line of the rule, at the label's foot, is drawn too.
  const QRect& label = box.Texts.at(0).Area;
  // A strip 20 high at the label's foot: with a bottom of 300 it covers 280 to 299. The check of
  // the whole label would pass on its first line alone.
  test::ExpectInk(box.Shot, QRect(label.left(), label.bottom() - 20, label.width(), 20), "the rule's last line");
  EXPECT_TRUE(test::OnScreen(main_.get()).contains(box.Frame)) << "the box lies within the main window";
  EXPECT_TRUE(wholeText) << "the label is tall enough for its wrapped text";
  EXPECT_EQ(shown, "Please enter a valid price.\n" + MoneyEntryRuleTextUpTo(kMaxCatalogPriceMinor));
  // The expected text above comes from a helper, so the limit is also pinned as a literal, with
  // its separators.
  EXPECT_NE(shown.find("At most 2,147,483,647."), std::string::npos) << shown;
  // Still the price set by EditLatte: neither the refused entry nor the cancel may write back.
  EXPECT_EQ(menu.BasePrice, 4500);
}

}  // namespace
}  // namespace varnel
