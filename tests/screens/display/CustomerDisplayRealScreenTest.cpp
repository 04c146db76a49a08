// The customer display on a real X server without a window manager: the
// X screen split into two monitors, the display over the second one, on top
// and without taking the focus from the main window on the first, captured
// from the screen itself.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "support/FakeScreens.h"
#include "support/RealScreen.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

class CustomerDisplayRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    SetAppLang(TAppLang::English);
    test::Exec(
        "INSERT OR REPLACE INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('local-default-store', 'Cafe Varnel', 't', 't')");
    test::SetDesktopColor(test::kDesktopColor);
    screens_ = std::make_unique<test::TFakeScreens>();
    screens_->Add(0, 0, 640, 800, 0, true);
    screens_->Add(640, 0, 640, 800, 0, false);
    main_ = std::make_unique<TAppForm>();
    main_->SetColor(0xF8FAFC);
    main_->setGeometry(0, 0, 640, 800);
    main_->show();
    ASSERT_TRUE(test::WaitUntilShown(main_.get()));
    main_->activateWindow();
    SetApplicationMainForm(main_.get());
  }
  void TearDown() override {
    TCustomerDisplayService::ReleaseDisplay();
    SetApplicationMainForm(nullptr);
    main_.reset();
    screens_.reset();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  std::unique_ptr<test::TFakeScreens> screens_;
  std::unique_ptr<TAppForm> main_;
};

TEST_F(CustomerDisplayRealScreenTest, TheDisplayFillsTheSecondMonitorWithoutTakingTheFocus) {
  TStoreContextService::SetCustomerDisplayMonitor(2);
  TCartLineList lines;
  auto line = std::make_unique<TCartLine>();
  line->LineId = "a";
  line->MenuName = "Americano";
  line->UnitPrice = 4500;
  line->Quantity = 2;
  lines.push_back(std::move(line));
  TCartTotals totals;
  totals.Total = 9000;
  TCustomerDisplayService::UpdateCart(lines, totals, "");
  TfrmCustomerDisplay* d = TCustomerDisplayService::Display();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(test::WaitUntilShown(d));
  const QImage shot = test::SaveScreenCapture("real-customer-display");
  EXPECT_EQ(QRect(d->mapToGlobal(QPoint(0, 0)), d->size()), QRect(640, 0, 640, 800));
  EXPECT_NE(QApplication::activeWindow(), d) << "the cashier keeps the keyboard";
  // Header band, the highlighted row and the totals band, all on the second half.
  const int header = d->HeaderHeight();
  ASSERT_GT(header, 0);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(640 + 2, header / 2), QColor(0x22, 0x22, 0x22)))
      << test::ColorText(shot.pixelColor(640 + 2, header / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(640 + 640 * 40 / 100 + 4, header + 2 * std::max((800 - header - 144) / 22, 16) + 4),
                              QColor(0x1E, 0x4A, 0x70)))
      << "the line just added is highlighted";
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(640 + 4, 800 - 4), QColor(0x22, 0x22, 0x22)));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(320, 400), QColor(0xF8, 0xFA, 0xFC))) << "the main window stays";
}

}  // namespace
}  // namespace varnel
