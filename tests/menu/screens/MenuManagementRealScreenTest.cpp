// The menu management screen and the menu edit dialog on a real X server
// without a window manager or compositing manager, captured from the screen
// itself: the screen filling its window, the dialog centred over it.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuManagement.h"
#include "support/RealScreen.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// A bare window at a known place. It spans x 40 to 1064 and y 20 to 788, so the 1104 by 828
// captures below hold all of it with a strip of desktop 40 pixels wide on the right and at the
// bottom.
class TMainWindow : public TAppForm {
 public:
  TMainWindow() {
    SetColor(0xF8FAFC);
    setGeometry(40, 20, 1024, 768);
  }
};

// screen_ is a child of main_ and is deleted with it, so it is a plain pointer that must not be
// used after main_ is reset.
class MenuManagementRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    // Gives the desktop a known colour, so that a pixel the window failed to cover can be
    // recognised in a capture.
    test::SetDesktopColor(test::kDesktopColor);
    const std::string store = TStoreContextService::GetStoreId();
    test::Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, "
               "updated_at) VALUES ('c-1', :s, 'Coffee', 1, 'x', 'x'), ('c-2', :s, 'Dessert', 2, 'x', 'x')",
               {{"s", store}});
    // Latte is on sale and Cheesecake is sold out, so row 0 is the one with the selling pill.
    test::Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, is_sold_out, "
               "created_at, updated_at) VALUES ('m-1', :s, 'c-1', 'Latte', 4500, 0, 'x', 'x'), "
               "('m-2', :s, 'c-2', 'Cheesecake', 6000, 1, 'x', 'x')",
               {{"s", store}});
    main_ = std::make_unique<TMainWindow>();
    screen_ = new TfrmMenuManagement(main_.get());
    screen_->setGeometry(0, 0, 1024, 768);
    main_->show();
    // Positions on the screen are read only after the window is really there.
    ASSERT_TRUE(test::WaitUntilShown(main_.get()));
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    // The global pointer to the main form is cleared before the form it points to is destroyed.
    SetApplicationMainForm(nullptr);
    main_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<TMainWindow> main_;
  TfrmMenuManagement* screen_ = nullptr;
};

TEST_F(MenuManagementRealScreenTest, TheScreenFillsItsWindow) {
  SetAppLang(TAppLang::English);
  screen_->ApplyLanguageStrings();
  test::SettleScreen();
  // The capture starts at screen position (0, 0), so global coordinates can be used directly as
  // pixel positions in the image.
  const QImage shot = test::SaveScreenCapture("real-menu-management", QRect(0, 0, 1104, 828));
  ASSERT_FALSE(shot.isNull());
  const QPoint origin = screen_->mapToGlobal(QPoint(0, 0));
  // The header bar's light blue, the blue Add button and the selling pill.
  const QPoint bar = origin + QPoint(400, 3);  // above the header buttons
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(bar), QColor(0xE8, 0xEE, 0xF5), 4)) << test::ColorText(shot.pixelColor(bar));
  const QPoint add = screen_->btnAddMenu->mapToGlobal(QPoint(6, screen_->btnAddMenu->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(add), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(shot.pixelColor(add));
  const QRect cell = screen_->grdMenus->visualRect(screen_->grdMenus->model()->index(0, 3));
  // Taken 22 pixels left of the cell's centre and turned into screen coordinates through the
  // viewport, since visualRect answers in viewport coordinates.
  const QPoint pill = screen_->grdMenus->viewport()->mapToGlobal(cell.center() + QPoint(-22, 0));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(pill), QColor(0xDC, 0xFC, 0xE7), 6)) << test::ColorText(shot.pixelColor(pill));
  // Nothing of the desktop shows inside the window.
  int desktop = 0;
  // One sample each 16 pixels: 64 across and 48 down, 3072 in all.
  for (int y = origin.y(); y < origin.y() + 768; y += 16)
    for (int x = origin.x(); x < origin.x() + 1024; x += 16)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
}

TEST_F(MenuManagementRealScreenTest, TheMenuDialogShowsCentredOverTheWindow) {
  SetAppLang(TAppLang::Korean);
  QImage shot;
  QRect host, save;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    TfrmMenuEditDialog* d = h->findChild<TfrmMenuEditDialog*>();
    ASSERT_NE(d, nullptr);
    test::SettleScreen();
    // Positions and picture are taken inside the callback because the dialog is closed again by
    // the time Execute returns.
    host = h->geometry();
    save = QRect(d->OkButton()->mapToGlobal(QPoint(0, 0)), d->OkButton()->size());
    shot = test::SaveScreenCapture("real-menu-edit-dialog", QRect(0, 0, 1104, 828));
    test::Tap(d->CancelButton());
  });
  TfrmMenuEditDialog dialog(main_.get(), TStoreContextService::GetStoreId(), screen_->Categories());
  TMenuCatalogItem menu = screen_->Menus().front();
  std::vector<TMenuOptionGroupLinkInfo> links;
  // Cancel was tapped, so Execute answers false.
  EXPECT_FALSE(dialog.Execute(menu, links));
  ASSERT_FALSE(shot.isNull());
  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // One pixel is allowed for rounding when a width or height is halved.
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  int desktop = 0;
  // The bounds are inclusive because QRect's bottom and right are the last row and column inside
  // it.
  for (int y = host.top(); y <= host.bottom(); y += 8)
    for (int x = host.left(); x <= host.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  const QPoint blue(save.left() + 6, save.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(shot.pixelColor(blue));
}

}  // namespace
}  // namespace varnel
