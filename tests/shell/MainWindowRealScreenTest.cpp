// The main window on a real X server without a window manager or
// compositing manager, captured from the screen itself: the header with its
// tabs over the workspace, the side-menu overlay over both, and a screen
// hosted over the whole window.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "shell/FakeShellServices.h"
#include "shell/untMain.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kDivider(0xCB, 0xD5, 0xE1);
const QColor kAccent(0x3B, 0x82, 0xF6);
const QColor kWorkScreen(0xF8, 0xFA, 0xFC);
const QColor kShell(0xE8, 0xEE, 0xF5);

class MainWindowRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("shell_display_mode", "fixed");
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    window_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // A point of the window in screen coordinates.
  QPoint At(QWidget* w, int x, int y) const { return w->mapToGlobal(QPoint(x, y)); }

  test::TFakeShellServices services_;
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindowRealScreenTest, TheShellShowsItsHeaderWorkspaceAndSideMenuOnTheScreen) {
  window_ = std::make_unique<TfrmMain>(&services_);
  TfrmMain& w = *window_;
  w.tmrClock->stop();
  w.show();
  ASSERT_TRUE(test::WaitUntilShown(&w));
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-main-window");
  // The fixed window sits centred on the screen, the desktop around it.
  const QRect frame(w.mapToGlobal(QPoint(0, 0)), w.size());
  EXPECT_EQ(w.size(), QSize(1024, 768));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(frame.left() / 2, 400), test::kDesktopColor));
  // The header: white, its divider, the Sales tab underlined in blue.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(At(w.pnlHeader, 700, 8)), kWhite));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(At(w.pnlHeaderDivider, 500, 0)), kDivider));
  const QPoint underline = At(w.btnNavSales, w.btnNavSales->width() / 2, w.btnNavSales->height() - 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(underline), kAccent, 8)) << test::ColorText(shot.pixelColor(underline));
  const QPoint tables = At(w.btnNavTables, w.btnNavTables->width() / 2, w.btnNavTables->height() - 2);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tables), kWhite)) << "only the current tab is underlined";
  // The sales screen fills the workspace below the header.
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(At(w.pnlWorkspace, 900, 600)), kWorkScreen));
  EXPECT_EQ(w.pnlWorkspace->mapTo(&w, QPoint(0, 0)), QPoint(0, 60));

  // The side menu lies over the left edge of header and workspace alike.
  test::Tap(w.btnMenuButton);
  test::SettleScreen();
  const QImage menu = test::SaveScreenCapture("real-main-window-side-menu");
  // Its compact header on white, the signed-out account block with the grey
  // person circle and the yellow Kakao button, and the tiles below.
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 250, 8)), kWhite));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->imgAvatar, 24, 8)), QColor(0x94, 0xA3, 0xB8), 8));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->btnKakao, 10, 17)), QColor(0xFE, 0xE5, 0x00), 8));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.fraSidebar->Tile(TfraSidebarMenu::tHistory), 6, 6)),
                              QColor(0xF9, 0xFA, 0xFB)));
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 320, 400)), kDivider)) << "its right edge";
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(&w, 30, 30)), kWhite)) << "over the menu button";
  EXPECT_TRUE(test::ColorNear(menu.pixelColor(At(w.pnlWorkspace, 900, 600)), kWorkScreen)) << "the rest shows";
  // A tap beside it closes it.
  test::Tap(w.SalesScreen());
  test::SettleScreen();
  EXPECT_FALSE(w.pnlOverlay->isVisible());

  // A screen over the whole window hides the header.
  w.ShowQuickReportScreen();
  test::SettleScreen();
  const QImage report = test::SaveScreenCapture("real-main-window-quick-report");
  EXPECT_TRUE(test::ColorNear(report.pixelColor(At(&w, 700, 8)), kShell)) << "no header";
  EXPECT_TRUE(test::ColorNear(report.pixelColor(At(&w, 700, 59)), kShell)) << "no divider";
}

}  // namespace
}  // namespace varnel
