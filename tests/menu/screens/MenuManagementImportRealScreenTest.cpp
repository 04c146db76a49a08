// The export mode popup and the delivery store picker on a real X server
// without a window manager, captured from the screen itself: each centred
// over its window, its buttons inside it.
#include <gtest/gtest.h>

#include <QListWidget>

#include "i18n/AppLanguage.h"
#include "menu/screens/untMenuCatalogExportModePopup.h"
#include "menu/screens/untMenuManagement.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"

namespace varnel {
namespace {

class MenuManagementImportRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  MenuManagementImportRealScreenTest() : RealScreenMainWindowTest(test::kLargeMainWindow) {}
  // Captures the popup, checks that the widget's middle is drawn and the
  // popup is centred over the main window.
  void Capture(QWidget* popup, QWidget* inner, const std::string& name) {
    test::SettleScreen();
    const QImage shot = test::SaveScreenCapture(name, QRect(0, 0, 1104, 828));
    ASSERT_FALSE(shot.isNull());
    const QPoint middle = inner->mapToGlobal(QPoint(inner->width() / 2, inner->height() / 2));
    EXPECT_FALSE(test::ColorNear(shot.pixelColor(middle), test::kDesktopColor)) << test::ColorText(shot.pixelColor(middle));
    const QPoint centre = popup->window()->mapToGlobal(QPoint(popup->window()->width() / 2, popup->window()->height() / 2));
    const QPoint mainCentre = main_->mapToGlobal(QPoint(512, 384));
    EXPECT_LE(std::abs(centre.x() - mainCentre.x()), 2);
    EXPECT_LE(std::abs(centre.y() - mainCentre.y()), 40);
  }
};

TEST_F(MenuManagementImportRealScreenTest, TheExportModePopupAndTheStorePickerShowOverTheWindow) {
  SetAppLang(TAppLang::English);
  bool captured = false;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* popup = host->findChild<TfrmMenuCatalogExportModePopup*>();
    ASSERT_NE(popup, nullptr);
    Capture(popup, popup->btnFull, "real-menu-export-mode-popup");
    captured = true;
    host->SetModalResult(mrCancel);
  });
  EXPECT_EQ(TfrmMenuCatalogExportModePopup::Execute(main_.get()), 0);
  EXPECT_TRUE(captured);

  TfrmMenuManagement screen(main_.get());
  captured = false;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* list = host->findChild<QListWidget*>("lstStores");
    ASSERT_NE(list, nullptr);
    Capture(list, list, "real-menu-delivery-store-picker");
    captured = true;
    host->SetModalResult(2);
  });
  EXPECT_EQ(screen.PickDeliveryStore({{"a", "One", "o1"}, {"b", "Two", "o2"}}), -1);
  EXPECT_TRUE(captured);
}

}  // namespace
}  // namespace varnel
