// Display mode: the stored choice, the first-run default by monitor size,
// placing the main window on its monitor with DPI scaling, and the relayout
// request the main window answers.
#include <gtest/gtest.h>

#include <QWidget>

#include "support/UiTestSupport.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "support/FakeScreens.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"

namespace varnel {
namespace {

// Tests the display mode from its stored text to the geometry of a window. Each test has a
// database for the shell_display_mode setting and fake screens for the monitors; it usually saves
// a mode, applies it to a plain QWidget and compares the result with the work area. The screens
// start out empty, so a test that needs a monitor has to add one first.
class DisplayModeTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    test::ResetUiState();
    screens = std::make_unique<test::TFakeScreens>();
  }
  // Undoes SetUp in reverse: the fake screens go first and the base fixture's database last.
  void TearDown() override {
    screens.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    test::ResetUiState();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Reads the raw text, past the parser, so a test can tell a stored "kiosk" from "borderless"
  // although both mean the same mode.
  std::string Stored() { return TStoreContextService::ReadSetting("shell_display_mode"); }
  std::unique_ptr<test::TFakeScreens> screens;
};

TEST_F(DisplayModeTest, StoredTextsAndTheirModes) {
  struct Case {
    const char* text;
    TShellDisplayMode mode;
  } cases[] = {
      {" Kiosk ", TShellDisplayMode::Borderless}, {"borderless", TShellDisplayMode::Borderless},
      {"FILL", TShellDisplayMode::WorkArea},      {"WorkArea", TShellDisplayMode::WorkArea},
      {"work_area", TShellDisplayMode::WorkArea}, {"design", TShellDisplayMode::Fixed},
      {"fullscreen", TShellDisplayMode::Fixed},   {"", TShellDisplayMode::Fixed},
  };
  // Case and surrounding spaces do not matter, and several words share a mode. An unknown word
  // such as "fullscreen" falls back to Fixed, as does an empty text.
  for (const auto& c : cases) EXPECT_EQ(ParseDisplayMode(c.text), c.mode) << c.text;
  for (auto mode : {TShellDisplayMode::Fixed, TShellDisplayMode::WorkArea, TShellDisplayMode::Borderless}) {
    SaveShellDisplayMode(mode);
    // Saving writes one canonical word per mode, whichever alias was read before.
    EXPECT_EQ(Stored(), DisplayModeToText(mode));
    EXPECT_EQ(LoadShellDisplayMode(), mode);
  }
  EXPECT_EQ(DisplayModeToText(TShellDisplayMode::WorkArea), "work_area");
}

TEST_F(DisplayModeTest, FirstRunPicksTheDefaultFromThePrimaryWorkArea) {
  struct Case {
    int width, height;
    const char* expected;
  } cases[] = {{1920, 1080, "work_area"}, {1366, 768, "fixed"}, {1024, 808, "fixed"}, {1025, 809, "work_area"}};
  for (const auto& c : cases) {
    screens->List.clear();
    // The 40 rows are taken off the work area. 1024 x 808 leaves exactly 1024 x 768 and stays
    // fixed, while 1025 x 809 leaves one pixel more each way and fills. 1366 x 768 leaves only 728
    // rows, so extra width alone is not enough.
    screens->Add(0, 0, c.width, c.height, 40, true);
    SaveShellDisplayMode(TShellDisplayMode::Fixed);
    // A value of nothing but spaces counts as not chosen yet, so the default is still worked out.
    SetAppSettings({"shell_display_mode"}, {"  "});
    EnsureDefaultDisplayMode();
    EXPECT_EQ(Stored(), c.expected) << c.width << "x" << c.height;
  }
  screens->List.clear();
  SetAppSettings({"shell_display_mode"}, {""});
  EnsureDefaultDisplayMode();
  EXPECT_EQ(Stored(), "fixed");  // no monitor at all
  SetAppSettings({"shell_display_mode"}, {"kiosk"});
  screens->Add(0, 0, 1920, 1080, 40, true);
  EnsureDefaultDisplayMode();
  EXPECT_EQ(Stored(), "kiosk");  // a stored choice is kept
}

TEST_F(DisplayModeTest, ScalingFollowsTheScreen) {
  // Sizes are meant for 96 dpi: 1024 * 144 / 96 = 1536.
  EXPECT_EQ(ScaleForPpi(1024, 144), 1536);
  EXPECT_EQ(ScaleForPpi(768, 144), 1152);
  // 1 * 50 / 96 is about 0.52; cutting it off would make the size vanish.
  EXPECT_EQ(ScaleForPpi(1, 50), 1);
  screens->Ppi = 120;
  EXPECT_EQ(ScreenPixelsPerInch(), 120);
  // A resolution of zero or less means the screen's own: 1024 * 120 / 96 = 1280.
  EXPECT_EQ(ScaleForPpi(1024, 0), 1280);
  screens->Ppi = 0;
  EXPECT_EQ(ScreenPixelsPerInch(), 96);
  EXPECT_EQ(ScaleForPpi(1024, -1), 1024);
}

TEST_F(DisplayModeTest, FixedWindowIsCentredOrTakesTheWholeWorkArea) {
  screens->Add(0, 0, 1920, 1080, 40, true);
  SaveShellDisplayMode(TShellDisplayMode::Fixed);
  QWidget form;
  ApplyShellDisplayMode(&form);
  EXPECT_EQ(form.size(), QSize(1024, 768));
  // Centred in the work area of 1920 x 1040, not in the whole monitor: the window lands at 448,
  // 136.
  EXPECT_EQ(form.pos(), QPoint((1920 - 1024) / 2, (1040 - 768) / 2));
  EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);

  screens->Ppi = 144;  // 1536 x 1152 does not fit a 1040-high work area
  ApplyShellDisplayMode(&form);
  // Only the height is too large, yet the window takes the full width as well instead of staying
  // 1536 wide.
  EXPECT_EQ(form.geometry(), QRect(0, 0, 1920, 1040));
}

TEST_F(DisplayModeTest, BorderlessCoversTheWorkAreaOfItsMonitor) {
  screens->Add(0, 0, 1920, 1080, 40, true);
  screens->Add(1920, 0, 1280, 1024, 0, false);
  SaveShellDisplayMode(TShellDisplayMode::Borderless);
  QWidget form;
  // Lies wholly on the second monitor, which spans x from 1920 to 3200, so the mode has to pick
  // that one and not the primary.
  form.setGeometry(2000, 100, 800, 600);
  form.show();
  test::Pump();
  EXPECT_EQ(MonitorIndexOf(&form), 1);
  ApplyShellDisplayMode(&form);
  test::Pump();
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.geometry(), QRect(1920, 0, 1280, 1024));
  // Without a window the first monitor is the answer.
  EXPECT_EQ(MonitorIndexOf(nullptr), 0);
}

// Also where no window manager maximises it, the window covers the work area.
TEST_F(DisplayModeTest, WorkAreaPullsALostWindowBackOntoTheWorkAreaAndMaximises) {
  screens->Add(0, 0, 1920, 1080, 40, true);
  SaveShellDisplayMode(TShellDisplayMode::WorkArea);
  QWidget form;
  form.setGeometry(5000, 3000, 1024, 768);  // where a disconnected monitor used to be
  ApplyShellDisplayMode(&form);
  EXPECT_EQ(form.geometry(), QRect(0, 0, 1920, 1040));
  // The form is never shown, so both the maximised state and the full geometry must come from the
  // mode itself.
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(DisplayModeTest, CaptionsInBothLanguages) {
  EXPECT_EQ(DisplayModeCaption(TShellDisplayMode::WorkArea), "화면 채우기");
  EXPECT_EQ(DisplayModeCaption(TShellDisplayMode::Fixed), "창 크기 고정 (1024×768)");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(DisplayModeCaption(TShellDisplayMode::Borderless), "Fill the screen · no border");
  // rfind() with position 0 can only match at the very start, so this is a prefix test and the
  // rest of the hint may change freely.
  EXPECT_EQ(DisplayModeHint().rfind("Applies to this terminal only.", 0), 0u);
}

// Stands in for the main window: it counts the relayout events it receives and passes other events
// on to QWidget.
class TRelayoutCounter : public QWidget {
 public:
  int Requests = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == static_cast<QEvent::Type>(kShellRelayoutMessage)) {
      ++Requests;
      return true;
    }
    return QWidget::event(e);
  }
};

TEST_F(DisplayModeTest, RelayoutIsPostedToTheMainForm) {
  RequestShellRelayout();  // no main form: nothing happens
  TRelayoutCounter main;
  SetApplicationMainForm(&main);
  RequestShellRelayout();
  // Still zero, because the request is posted: the caller finishes its own work before the main
  // window lays itself out again.
  EXPECT_EQ(main.Requests, 0);
  test::Pump();
  EXPECT_EQ(main.Requests, 1);
}

}  // namespace
}  // namespace varnel
