// The shift dialogs on a real X server without a window manager, in its
// popup host over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "i18n/AppLanguage.h"
#include "reports/screens/untShiftCloseDialog.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using ShiftDialogsRealScreenTest = test::RealScreenMainWindowTest;

TEST_F(ShiftDialogsRealScreenTest, TheOpenDialogShowsCentredOverTheMainWindow) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect host, confirm;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    auto* d = h->findChild<TfrmShiftOpenDialog*>();
    ASSERT_NE(d, nullptr);
    test::Tap(d->Keypad()->DigitKey(4));
    test::SettleScreen();
    host = h->geometry();
    confirm = QRect(d->ConfirmButton()->mapToGlobal(QPoint(0, 0)), d->ConfirmButton()->size());
    shot = test::SaveScreenCapture("real-shift-open-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->CloseButton());
  });
  EXPECT_FALSE(TfrmShiftOpenDialog::Execute(main_.get()));
  ASSERT_FALSE(shot.isNull());
  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  const QPoint blue(confirm.left() + 6, confirm.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
}

// The close dialog as its entry point shows it once the password is given.
TEST_F(ShiftDialogsRealScreenTest, TheCloseDialogShowsTheDifferenceInRed) {
  SetAppLang(TAppLang::English);
  TShiftCloseSummary summary;
  summary.BusinessDate = "20261228";
  summary.ExpectedCash = 35000;
  summary.TotalSales = 15000;
  summary.OrderCount = 1;
  TfrmShiftCloseDialog dialog(main_.get(), "20261228", summary);
  QImage shot;
  QRect difference;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    test::Tap(dialog.Keypad()->DigitKey(3));
    test::SettleScreen();
    difference = QRect(dialog.DifferenceLabel()->mapToGlobal(QPoint(0, 0)), dialog.DifferenceLabel()->size());
    shot = test::SaveScreenCapture("real-shift-close-dialog", QRect(0, 0, 1080, 740));
    test::Tap(dialog.CloseButton());
  });
  EXPECT_EQ(ShowInPopupHost(&dialog), mrCancel);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(dialog.DifferenceLabel()->text().toStdString(), "Difference: +115,000 KRW");
  int red = 0;
  for (int y = difference.top(); y <= difference.bottom(); ++y)
    for (int x = difference.left(); x <= difference.right(); ++x)
      red += test::ColorNear(shot.pixelColor(x, y), QColor(0xEF, 0x44, 0x44), 40) ? 1 : 0;
  EXPECT_GT(red, 0) << "the difference is not drawn in red";
}

}  // namespace
}  // namespace varnel
