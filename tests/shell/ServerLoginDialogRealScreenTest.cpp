// The server login dialog on a real X server without a window manager or
// compositing manager, in its popup host over a main window, captured from
// the screen itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "shell/untServerLoginDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"

namespace varnel {
namespace {

class ServerLoginDialogRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    TServerSessionService::ResetForTests();
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    RealScreenMainWindowTest::TearDown();
  }
};

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

TEST_F(ServerLoginDialogRealScreenTest, TheDialogShowsCentredOverTheMainWindow) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect host, page, login, storeId, title;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    auto* d = h->findChild<TfrmServerLoginDialog*>();
    ASSERT_NE(d, nullptr);
    test::SettleScreen();
    host = h->geometry();
    page = GlobalRect(d);
    login = GlobalRect(d->btnLogin);
    storeId = GlobalRect(d->edtStoreId);
    title = GlobalRect(d->lblTitle);
    shot = test::SaveScreenCapture("real-server-login-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->btnCancel);
  });
  TfrmServerLoginDialog dialog(main_.get());
  std::string store, loginId, password;
  EXPECT_FALSE(dialog.Execute(store, loginId, password)) << "cancelled";
  ASSERT_FALSE(shot.isNull());

  // Centred on the main window, within a pixel, with nothing of the desktop inside.
  const QRect mainRect = GlobalRect(main_.get());
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  EXPECT_EQ(test::CountDesktopPixels(shot, host), 0);

  // The white page, the blue Login button beside its caption, the store-ID
  // field and the dark title.
  const QPoint white(page.left() + 8, page.bottom() - 8);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(white), Qt::white)) << test::ColorText(shot.pixelColor(white));
  const QPoint blue(login.left() + 8, login.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
  int dark = 0;
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 20) << "the title was drawn";
  int edge = 0;
  for (int x = storeId.left(); x <= storeId.right(); ++x)
    edge += test::Brightness(shot.pixelColor(x, storeId.top())) < 240 ? 1 : 0;
  EXPECT_GT(edge, storeId.width() / 2) << "the field's outline was drawn";
}

}  // namespace
}  // namespace varnel
