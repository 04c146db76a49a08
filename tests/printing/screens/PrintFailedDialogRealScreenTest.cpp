// The failed-print dialog on a real X server without a window manager:
// what the screen shows over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/PrintFailureRepository.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/AppPanel.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using PrintFailedRealScreenTest = test::PrintingRealScreenTest;

TEST_F(PrintFailedRealScreenTest, TheDialogShowsItsFailuresOverTheMainWindow) {
  for (int i = 1; i <= 3; ++i) {
    const std::string data = "R" + std::to_string(i);
    TPrintFailureRepository::Insert("receipt", "order-" + std::to_string(i), "p-1", "Counter", "",
                                    "Receipt copies: 1 requested, 0 sent; stopped at copy 1.",
                                    TPrintBytes(data.begin(), data.end()));
    clock_.AdvanceMs(1000);
  }
  QImage shot;
  QRect dialog, reprint, header;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    test::WaitUntilShown(host);
    auto* d = host->findChild<TfrmPrintFailedDialog*>();
    ASSERT_NE(d, nullptr);
    dialog = QRect(d->mapToGlobal(QPoint(0, 0)), d->size());
    reprint = QRect(d->ReprintButton()->mapToGlobal(QPoint(0, 0)), d->ReprintButton()->size());
    header = QRect(d->HeaderPanel()->mapToGlobal(QPoint(0, 0)), d->HeaderPanel()->size());
    shot = test::SaveScreenCapture("real-print-failed-dialog");
    d->SetModalResult(mrClose);
  });
  TfrmPrintFailedDialog::Execute(main_.get());
  ASSERT_FALSE(shot.isNull());
  // The dialog lies on the screen whole, over the main window.
  EXPECT_EQ(dialog.size(), QSize(820, 520));
  ASSERT_TRUE(QRect(0, 0, 1024, 768).contains(dialog)) << dialog.x() << "," << dialog.y();
  int desktop = 0;
  for (int y = dialog.top(); y <= dialog.bottom(); y += 8)
    for (int x = dialog.left(); x <= dialog.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(header.left() + 4, header.top() + 4), QColor(0xF3, 0xF4, 0xF6), 4))
      << test::ColorText(shot.pixelColor(header.left() + 4, header.top() + 4));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(reprint.center().x(), reprint.top() + 6), QColor(0x3B, 0x82, 0xF6), 8))
      << test::ColorText(shot.pixelColor(reprint.center().x(), reprint.top() + 6));
  // Text was drawn in the grid's rows.
  int dark = 0;
  for (int y = dialog.top() + 36; y < dialog.top() + 36 + 4 * 34; ++y)
    for (int x = dialog.left(); x < dialog.right(); ++x) dark += test::Brightness(shot.pixelColor(x, y)) < 90;
  EXPECT_GT(dark, 300);
}

}  // namespace
}  // namespace varnel
