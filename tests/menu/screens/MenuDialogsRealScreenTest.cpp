// The catalog's small dialogs, the preset picture picker the menu dialog
// opens and the CSV help, each in its popup host over the main window on a
// real X server without a window manager or compositing manager, captured
// from the screen itself.
#include <gtest/gtest.h>

#include <QTest>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuCatalogImportExportHelp.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionGroupSelectDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"

namespace varnel {
namespace {

class MenuDialogsRealScreenTest : public test::RealScreenDialogTest {
 protected:
  MenuDialogsRealScreenTest() : RealScreenDialogTest(test::kLargeMainWindow) {}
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
  EXPECT_FALSE(dialog.Execute(item, true));
  ExpectHosted(c);
}

TEST_F(MenuDialogsRealScreenTest, ThePresetPickerOpensOverTheMenuDialog) {
  const auto presets = TAppMenuPresetAssets::GetPresets();
  ASSERT_FALSE(presets.empty());
  std::vector<TMenuCategoryInfo> categories(1);
  categories[0].CategoryId = "c-1";
  categories[0].Name = "Coffee";
  test::TDialogCapture c, menuDialog;
  bool picked = false;
  test::WhenDialogCaptured<TfrmMenuEditDialog>(
      "real-menu-edit-dialog-after-picker", menuDialog,
      [&](TfrmMenuEditDialog* d, test::TDialogCapture&) {
        test::WhenDialogCaptured<TfrmMenuPresetPicker>(
            "real-menu-preset-picker", c,
            [](TfrmMenuPresetPicker* p, test::TDialogCapture& c) {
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
  TfrmMenuEditDialog dialog(main_.get(), TStoreContextService::GetStoreId(), categories);
  TMenuCatalogItem menu;
  menu.MenuId = "m-1";
  menu.CategoryId = "c-1";
  menu.Name = "Latte";
  menu.BasePrice = 4500;
  std::vector<TMenuOptionGroupLinkInfo> links;
  EXPECT_FALSE(dialog.Execute(menu, links));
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
        shown = test::ShownTexts(d->sbxHelp);
        c.Text(d->sbxHelp->viewport(), "the help text");
        // The text wraps at the box's width, not at a narrow column.
        QWidget* v = d->sbxHelp->viewport();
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

}  // namespace
}  // namespace varnel
