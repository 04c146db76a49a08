// The catalog import preview on a real X server without a window manager,
// captured from the screen itself: the dialog centred over its window, the
// dark Import button off while errors remain.
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/screens/untMenuCatalogImportPreview.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class MenuCatalogImportPreviewRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  MenuCatalogImportPreviewRealScreenTest() : RealScreenMainWindowTest(test::kLargeMainWindow) {}
};

TEST_F(MenuCatalogImportPreviewRealScreenTest, ThePreviewShowsOverItsWindow) {
  SetAppLang(TAppLang::English);
  const std::string store = TStoreContextService::GetStoreId();
  TMenuCatalogImportPackage p;
  p.Manifest = {1, "T", store, "Main", TStoreContextService::GetCurrencyCode(),
                TStoreContextService::GetCurrencyMinorUnit(), 0, "merge_upsert"};
  TMenuCatalogImportMenuRow m;
  m.Row = {"menus.csv", 2};
  m.MenuCode = "AME";
  m.Name = "Americano";
  m.CategoryCode = "NONE";
  m.BasePrice = "4500";
  p.MenuRows.push_back(m);
  TMenuCatalogImportService service;
  TMenuCatalogImportValidationResult v;
  service.ValidatePackage(p, store, v);
  ASSERT_TRUE(HasImportErrors(v));
  bool captured = false;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmMenuCatalogImportPreview*>();
    ASSERT_NE(d, nullptr);
    test::SettleScreen();
    const QImage shot = test::SaveScreenCapture("real-menu-import-preview", QRect(0, 0, 1104, 828));
    ASSERT_FALSE(shot.isNull());
    captured = true;
    EXPECT_FALSE(d->ImportButton()->isEnabled());
    // The grid's first error row is inside the captured dialog, not the desktop.
    const QPoint grid = d->grdIssues->mapToGlobal(QPoint(d->grdIssues->width() / 2, 40));
    EXPECT_FALSE(test::ColorNear(shot.pixelColor(grid), test::kDesktopColor)) << test::ColorText(shot.pixelColor(grid));
    const QPoint centre = d->window()->mapToGlobal(QPoint(d->window()->width() / 2, d->window()->height() / 2));
    const QPoint mainCentre = main_->mapToGlobal(QPoint(512, 384));
    EXPECT_LE(std::abs(centre.x() - mainCentre.x()), 2);
    EXPECT_LE(std::abs(centre.y() - mainCentre.y()), 40);
    host->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(TfrmMenuCatalogImportPreview::Execute(main_.get(), &service, v, store, p));
  EXPECT_TRUE(captured);
}

}  // namespace
}  // namespace varnel
