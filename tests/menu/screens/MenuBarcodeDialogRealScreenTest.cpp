// The barcode dialog on a real X server without a window manager, captured
// from the screen itself: centred over its window, the list inside it.
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "menu/screens/untMenuBarcodeDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"

namespace varnel {
namespace {

// Opens the barcode dialog modally over a large main window and judges it by a picture of the
// screen and by global coordinates. The base class provides the window; the test's callback runs
// while Execute waits, takes the picture, measures, and then cancels so that Execute returns.
class MenuBarcodeDialogRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  MenuBarcodeDialogRealScreenTest() : RealScreenMainWindowTest(test::kLargeMainWindow) {}
};

TEST_F(MenuBarcodeDialogRealScreenTest, TheDialogShowsOverItsWindow) {
  SetAppLang(TAppLang::English);
  std::vector<std::string> barcodes{"8801234567890", "SHOP-7"};
  bool captured = false;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmMenuBarcodeDialog*>();
    ASSERT_NE(d, nullptr);
    // The screen has to come to rest first, or the picture could show a dialog that is not fully
    // painted.
    test::SettleScreen();
    const QImage shot = test::SaveScreenCapture("real-menu-barcode-dialog", QRect(0, 0, 1104, 828));
    ASSERT_FALSE(shot.isNull());
    captured = true;
    EXPECT_EQ(d->lstBarcodes->count(), 2);
    // A point half way across the list and 60 px down; the desktop colour there would mean the
    // list was not drawn.
    const QPoint list = d->lstBarcodes->mapToGlobal(QPoint(d->lstBarcodes->width() / 2, 60));
    EXPECT_FALSE(test::ColorNear(shot.pixelColor(list), test::kDesktopColor)) << test::ColorText(shot.pixelColor(list));
    const QPoint centre = d->window()->mapToGlobal(QPoint(d->window()->width() / 2, d->window()->height() / 2));
    const QPoint mainCentre = main_->mapToGlobal(QPoint(512, 384));
    EXPECT_LE(std::abs(centre.x() - mainCentre.x()), 2);
    // Height gets 40 px of tolerance against 2 px for the width.
    EXPECT_LE(std::abs(centre.y() - mainCentre.y()), 40);
    host->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(TfrmMenuBarcodeDialog::Execute(main_.get(), TStoreContextService::GetStoreId(), barcodes, "Latte", ""));
  EXPECT_TRUE(captured);
}

}  // namespace
}  // namespace varnel
