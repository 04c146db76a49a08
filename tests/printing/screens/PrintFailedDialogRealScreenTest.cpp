// The failed-print dialog on a real X server without a window manager:
// what the screen shows over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include <QCursor>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "printing/PrintFailureRepository.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "support/FakeClock.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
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
                                    TPrintBytes(data.begin(), data.end()),
                                    {"", "001" + std::to_string(i), "Americano x2, Cappuccino", i - 1});
    clock_.AdvanceMs(1000);
  }
  // The newest: a kitchen ticket of table T1 whose reason wraps to several lines.
  TPrintFailureRepository::Insert(
      "kitchen", "order-4", "p-2", "Hot kitchen", "hot",
      "Failed to print the kitchen ticket for Hot kitchen. The printer took the ticket but did not confirm it within "
      "15 seconds, so it may or may not have printed. Check the paper, then reprint it only if it did not come out.",
      TPrintBytes{'K'}, {"T1", "", "Soup x2, Beer", 0});
  QImage shot;
  QRect dialog, reprint, header, order, reason;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    test::WaitUntilShown(host);
    auto* d = host->findChild<TfrmPrintFailedDialog*>();
    ASSERT_NE(d, nullptr);
    dialog = QRect(d->mapToGlobal(QPoint(0, 0)), d->size());
    reprint = QRect(d->ReprintButton()->mapToGlobal(QPoint(0, 0)), d->ReprintButton()->size());
    header = QRect(d->HeaderPanel()->mapToGlobal(QPoint(0, 0)), d->HeaderPanel()->size());
    auto cellOnScreen = [d](int row, int column) {
      const QRect r = d->Grid()->visualRect(d->Grid()->model()->index(row, column));
      return QRect(d->Grid()->viewport()->mapToGlobal(r.topLeft()), r.size());
    };
    order = cellOnScreen(0, 2);
    reason = cellOnScreen(0, 4);
    // Moved off, so that no row shows its hover.
    QCursor::setPos(0, 0);
    test::SettleScreen();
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
  // The selected kitchen ticket's row holds its reason to its last line (ink
  // in the top and the bottom quarter of its cell, inside the dialog), and
  // its table and items on two lines about the row's middle.
  ASSERT_TRUE(dialog.contains(reason)) << "the reason's cell lies inside the dialog";
  EXPECT_GE(reason.height(), 4 * 17) << "a row as tall as its wrapped reason";
  const int quarter = reason.height() / 4;
  test::ExpectInk(shot, QRect(reason.left(), reason.top(), reason.width(), quarter), "the reason's first line");
  test::ExpectInk(shot, QRect(reason.left(), reason.bottom() - quarter, reason.width(), quarter),
                  "the reason's last line");
  const int line = 17;
  test::ExpectInk(shot, QRect(order.left(), order.center().y() - line, order.width(), line), "the table");
  test::ExpectInk(shot, QRect(order.left(), order.center().y(), order.width(), line), "the items");
}

}  // namespace
}  // namespace varnel
