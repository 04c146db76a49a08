// The table layout editor on a real X server without a window manager,
// captured from the screen: the selected group tab's blue face, the board's
// white canvas and a dragged card's ghost washed in blue.
#include <gtest/gtest.h>
#include <QTest>

#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "tables/screens/untTableManagement.h"
#include "ui/AppForm.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Draws the layout editor on the real screen and reads single pixels of the picture to see that
// the colours arrive there. The fixture seeds the default hall so that a tab and cards exist, and
// the test then holds a card in mid-drag while the screen is captured. The window lives in the
// fixture, so that TearDown can destroy it at the right moment.
class TableManagementRealScreenTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ResetUiState();
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
    SetAppLang(TAppLang::English);
    ExecSql("INSERT INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('local-default-store', "
            "'t', 't')");
    auto repo = TTableLayoutRepository::Create();
    DbWrite([&] {
      repo->EnsureSchema();
      repo->SeedDefaultHall("local-default-store");
    });
  }
  void TearDown() override {
    // The window goes first, while the assets its widgets draw with still exist; the database is
    // closed down last.
    window_.reset();
    FreeUiAssets();
    ResetUiState();
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<TAppForm> window_;
};

TEST_F(TableManagementRealScreenTest, TheEditorAndADragGhostAreDrawnOnTheScreen) {
  window_ = std::make_unique<TAppForm>();
  window_->setGeometry(20, 20, 1100, 760);
  auto* editor = new TfrmTableManagement(window_.get());
  editor->setGeometry(0, 0, 1100, 760);
  window_->show();
  ASSERT_TRUE(WaitUntilShown(window_.get()));
  editor->ReloadData();
  auto* card = editor->Card(0);
  QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  const TGridRect free = editor->Board().CellRect({0, 2, 1, 1, 1});
  // Mouse events are given relative to the card, so the card's position is subtracted. A cell at x
  // 500 with the card at 12 gives 500 + 20 - 12 = 508.
  const QPoint target = QPoint(free.Left + 20, free.Top + 20) - card->pos();
  QTest::mouseMove(card, target);
  // The button stays down until the end of the test, because the ghost is shown only during the
  // drag.
  SettleScreen();
  // Covers the whole window, which spans x 20 to 1120 and y 20 to 780.
  const QImage shot = SaveScreenCapture("real-table-management", QRect(0, 0, 1140, 800));
  ASSERT_FALSE(shot.isNull());
  const QPoint tab = editor->Tab(0)->mapToGlobal(QPoint(6, editor->Tab(0)->height() / 2));
  EXPECT_TRUE(ColorNear(shot.pixelColor(tab), QColor(0x3B, 0x82, 0xF6), 8)) << ColorText(shot.pixelColor(tab));
  ASSERT_TRUE(editor->Ghost() && editor->Ghost()->isVisible());
  const QPoint ghost = editor->Ghost()->mapToGlobal(QPoint(editor->Ghost()->width() / 2, editor->Ghost()->height() - 12));
  const QColor g = shot.pixelColor(ghost);
  // A white or grey spot has equal red and blue, so a lead of more than 20 proves the blue wash.
  EXPECT_GT(g.blue(), g.red() + 20) << ColorText(g);
  const QPoint canvas = editor->Canvas()->mapToGlobal(QPoint(editor->Canvas()->width() - 8, 8));
  EXPECT_TRUE(ColorNear(shot.pixelColor(canvas), Qt::white, 4)) << ColorText(shot.pixelColor(canvas));
  QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, target);
}

}  // namespace
}  // namespace varnel::test
