// The sync errors dialog on a real X server without a window manager,
// captured from the screen: centred over the main window, the status pills
// and the blue Edit button drawn, and Escape closing it with 2.
#include <gtest/gtest.h>

#include <QTest>

#include "i18n/AppLanguage.h"
#include "menu/screens/untCatalogSyncErrors.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Opens the sync errors dialog over a real main window and judges it by the pixels on the screen.
// Execute blocks while the dialog is up, so a callback set beforehand records positions, takes the
// capture and presses Escape. The checks follow once Execute has returned, working from those
// saved rectangles and the image.
class CatalogSyncErrorsRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  CatalogSyncErrorsRealScreenTest() : RealScreenMainWindowTest(test::kLargeMainWindow) {}
};

TEST_F(CatalogSyncErrorsRealScreenTest, TheDialogShowsOverTheWindowAndEscapeCloses) {
  SetAppLang(TAppLang::English);
  TCatalogSyncErrorInfo menu;
  menu.EntityType = "menu";
  menu.LocalId = "m-1";
  menu.DisplayName = "Latte";
  menu.Code = "LATTE";
  menu.ErrorMessage = "menuCode already used";
  TCatalogSyncErrorInfo deleted = menu;
  deleted.LocalId = "m-2";
  deleted.DisplayName = "Old menu";
  // The two rows differ in their status: the live menu in row 0 gets the orange pill, this deleted
  // one in row 1 the red.
  deleted.IsDeleted = true;
  TfrmCatalogSyncErrors dialog(main_.get());
  dialog.SetIssues({menu, deleted}, true, true);
  QImage shot;
  QRect host, edit, orange, red;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    test::SettleScreen();
    host = h->geometry();
    edit = QRect(dialog.SyncErrorEdit->mapToGlobal(QPoint(0, 0)), dialog.SyncErrorEdit->size());
    // Cell rectangles are relative to the grid's viewport, so they are mapped through it to screen
    // coordinates. The capture starts at 0,0, which lets the same coordinates index the image.
    QTableView* g = dialog.SyncErrorsGrid;
    orange = QRect(g->viewport()->mapToGlobal(g->visualRect(g->model()->index(0, 3)).topLeft()),
                   g->visualRect(g->model()->index(0, 3)).size());
    red = QRect(g->viewport()->mapToGlobal(g->visualRect(g->model()->index(1, 3)).topLeft()),
                g->visualRect(g->model()->index(1, 3)).size());
    shot = test::SaveScreenCapture("real-catalog-sync-errors", QRect(0, 0, 1104, 828));
    // Must come last in the callback, as it closes the dialog whose widgets are measured above.
    QTest::keyClick(g, Qt::Key_Escape);
  });
  TCatalogSyncErrorInfo row;
  EXPECT_EQ(dialog.Execute(row), 2);
  // Leaving by Escape hands back no issue, so the row keeps its empty id.
  EXPECT_EQ(row.LocalId, "");
  ASSERT_FALSE(shot.isNull());
  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // One pixel of slack, because the centre of a rectangle with an even size is rounded.
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  // Samples the dialog's area every 8 pixels; a single point in the desktop colour would mean that
  // part was not covered.
  int desktop = 0;
  for (int y = host.top(); y <= host.bottom(); y += 8)
    for (int x = host.left(); x <= host.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // Close to the left edge, to meet the button's fill and not its caption.
  const QPoint blue(edit.left() + 6, edit.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(shot.pixelColor(blue));
  // Inside each pill, above its text: the orange and the red fill.
  const QPoint o(orange.center().x(), orange.center().y() - 10);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(o), QColor(0xFF, 0xF1, 0xDD), 6)) << test::ColorText(shot.pixelColor(o));
  const QPoint r(red.center().x(), red.center().y() - 10);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(r), QColor(0xFE, 0xE2, 0xE2), 6)) << test::ColorText(shot.pixelColor(r));
}

}  // namespace
}  // namespace varnel
