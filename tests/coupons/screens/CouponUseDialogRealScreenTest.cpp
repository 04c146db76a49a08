// The coupon use dialog on a real X server without a window manager or
// compositing manager, over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include <QTest>

#include "core/MessageBoxCompat.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using CouponUseRealScreenTest = test::RealScreenMainWindowTest;

TEST_F(CouponUseRealScreenTest, TheCardShowsCentredOverTheMainWindowWithTheTypedCode) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect card, apply, key;
  // Armed before Execute, which blocks until the dialog closes. Positions and picture are taken in
  // here, because the dialog is no longer on the screen afterwards.
  test::WhenModalShows<TfrmCouponUseDialog>([&](TfrmCouponUseDialog* d) {
    test::WaitUntilShown(d);
    // Typed in small letters; Execute has to hand the code back in capitals.
    QTest::keyClicks(d->CodeEdit(), "tw3nty22");
    test::SettleScreen();
    card = QRect(d->mapToGlobal(QPoint(0, 0)), d->size());
    apply = QRect(d->ApplyButton()->mapToGlobal(QPoint(0, 0)), d->ApplyButton()->size());
    key = QRect(d->Keypad()->LetterKey(10)->mapToGlobal(QPoint(0, 0)), d->Keypad()->LetterKey(10)->size());
    // The capture starts at the screen's origin, so global positions serve directly as pixel
    // positions in the picture.
    shot = test::SaveScreenCapture("real-coupon-use-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->ApplyButton());
  });
  std::string code;
  EXPECT_TRUE(TfrmCouponUseDialog::Execute(code));
  EXPECT_EQ(code, "TW3NTY22");
  ASSERT_FALSE(shot.isNull());

  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // One pixel of play for the rounding of centres when sizes are odd or even.
  EXPECT_LE(std::abs(card.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(card.center().y() - mainRect.center().y()), 1);
  int desktop = 0;
  // Every eighth pixel in both directions is enough to find a patch that was not painted.
  for (int y = card.top(); y <= card.bottom(); y += 8)
    for (int x = card.left(); x <= card.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0) << "nothing of the desktop shows inside the card";
  // Near the left edge, to meet the button's fill and not its text.
  const QPoint blue(apply.left() + 6, apply.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
  int dark = 0;
  for (int y = key.top(); y <= key.bottom(); ++y)
    for (int x = key.left(); x <= key.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 100;
  // Counts dark pixels instead of comparing shapes, so the font does not matter.
  EXPECT_GT(dark, 10) << "the key's letter was drawn";
}

}  // namespace
}  // namespace varnel
