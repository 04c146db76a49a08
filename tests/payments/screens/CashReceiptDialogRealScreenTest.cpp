// The cash receipt dialog on a real X server without a window manager or
// compositing manager, in its popup host over a main window, captured from
// the screen itself.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "i18n/AppLanguage.h"
#include "payments/screens/untCashReceiptDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using CashReceiptRealScreenTest = test::RealScreenMainWindowTest;

TEST_F(CashReceiptRealScreenTest, TheDialogShowsCentredOverTheMainWindow) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect host, issue, keypadKey, page;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    TfrmCashReceiptDialog* d = h->findChild<TfrmCashReceiptDialog*>();
    ASSERT_NE(d, nullptr);
    test::Tap(d->PurposeButton(1));
    test::SettleScreen();
    host = h->geometry();
    issue = QRect(d->IssueButton()->mapToGlobal(QPoint(0, 0)), d->IssueButton()->size());
    keypadKey = QRect(d->Keypad()->DigitKey(5)->mapToGlobal(QPoint(0, 0)), d->Keypad()->DigitKey(5)->size());
    page = QRect(d->mapToGlobal(QPoint(0, 0)), d->size());
    shot = test::SaveScreenCapture("real-cash-receipt-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->CloseButton());
  });
  EXPECT_EQ(TfrmCashReceiptDialog::Execute(main_.get(), "order-1", 11000, 1000), mrClose);
  ASSERT_FALSE(shot.isNull());

  // Centred on the main window, within a pixel.
  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  // Nothing of the desktop shows inside the dialog.
  int desktop = 0;
  for (int y = host.top(); y <= host.bottom(); y += 8)
    for (int x = host.left(); x <= host.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The white page, the blue Issue button (read beside its caption) and
  // the keypad's keys.
  const QPoint white(page.left() + 500, page.bottom() - 10);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(white), Qt::white)) << test::ColorText(shot.pixelColor(white));
  const QPoint blue(issue.left() + 6, issue.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
  int dark = 0;
  for (int y = keypadKey.top(); y <= keypadKey.bottom(); ++y)
    for (int x = keypadKey.left(); x <= keypadKey.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 10) << "the key's digit was drawn";
}

}  // namespace
}  // namespace varnel
