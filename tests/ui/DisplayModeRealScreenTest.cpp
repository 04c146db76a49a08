// The display modes on a real X server without a window manager, where no
// one maximises a window for the program: the fill modes still cover their
// area, as the screen capture shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <memory>

#include "core/ServerSessionService.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/DisplayMode.h"

namespace varnel {
namespace {

class DisplayModeRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    TServerSessionService::ResetForTests();
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    form_.reset();
    TServerSessionService::ResetForTests();
    UiDatabaseTest::TearDown();
  }
  // A light window shown at the fixed size in a corner, then placed by the mode.
  QImage ShowIn(TShellDisplayMode mode, const std::string& shot) {
    SaveShellDisplayMode(mode);
    form_ = std::make_unique<TAppForm>();
    form_->SetColor(0xF8FAFC);
    form_->setGeometry(0, 0, 1024, 768);
    form_->show();
    EXPECT_TRUE(test::WaitUntilShown(form_.get()));
    ApplyShellDisplayMode(form_.get());
    test::SettleScreen();
    return test::SaveScreenCapture(shot);
  }
  static int DesktopPixels(const QImage& shot) {
    int desktop = 0;
    for (int y = 0; y < shot.height(); y += 8)
      for (int x = 0; x < shot.width(); x += 8) desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor);
    return desktop;
  }
  std::unique_ptr<TAppForm> form_;
};

TEST_F(DisplayModeRealScreenTest, TheFillModesCoverTheMonitorWithoutAWindowManager) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  ASSERT_GT(work.width(), 1024);
  struct TCase {
    TShellDisplayMode Mode;
    const char* Shot;
  };
  for (const TCase c : {TCase{TShellDisplayMode::WorkArea, "real-display-mode-work-area"},
                        TCase{TShellDisplayMode::Borderless, "real-display-mode-borderless"}}) {
    SCOPED_TRACE(c.Shot);
    const QImage shot = ShowIn(c.Mode, c.Shot);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(form_->frameGeometry(), work);
    EXPECT_EQ(DesktopPixels(shot.copy(work)), 0) << "the desktop shows inside the work area";
    EXPECT_TRUE(test::ColorNear(shot.pixelColor(work.right() - 2, work.bottom() - 2), QColor(0xF8, 0xFA, 0xFC)));
    EXPECT_EQ(static_cast<bool>(form_->windowFlags() & Qt::FramelessWindowHint),
              c.Mode == TShellDisplayMode::Borderless);
  }
  // The fixed window stays its size, centred, the desktop around it.
  const QImage fixed = ShowIn(TShellDisplayMode::Fixed, "real-display-mode-fixed");
  EXPECT_EQ(form_->size(), QSize(1024, 768));
  EXPECT_GT(DesktopPixels(fixed), 0);
}

}  // namespace
}  // namespace varnel
