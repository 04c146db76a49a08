// The printer connection dialog on a real X server without a window manager,
// in its popup host over a main window, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "i18n/AppLanguage.h"
#include "printing/screens/untPrinterConnectionDialog.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

using PrinterConnectionRealScreenTest = test::RealScreenMainWindowTest;

// The handler only collects rectangles and one picture while the dialog is up. The checks on them
// run after Execute has returned, when the dialog is already gone.
TEST_F(PrinterConnectionRealScreenTest, TheDialogShowsCentredWithTheCheckedCardOutlined) {
  SetAppLang(TAppLang::English);
  QImage shot;
  QRect host, tcpCard, comCard, save;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::WaitUntilShown(h);
    auto* d = h->findChild<TfrmPrinterConnectionDialog*>();
    ASSERT_NE(d, nullptr);
    // The picture is taken from the screen and not from the widget, so drawing has to settle
    // before it is captured.
    test::SettleScreen();
    host = h->geometry();
    // Child widgets know their place only relative to their parent, so it is mapped to screen
    // coordinates.
    auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    tcpCard = global(d->pnlTcpSettings);
    comCard = global(d->pnlComSettings);
    save = global(d->btnOk);
    // The capture starts at the screen's origin, so a global coordinate is also the pixel's place
    // in the picture.
    shot = test::SaveScreenCapture("real-printer-connection-dialog", QRect(0, 0, 1080, 740));
    test::Tap(d->btnCancel);
  });
  TPrinterConnectionConfig c{"tcp", "192.168.0.50", "9100"};
  EXPECT_FALSE(TfrmPrinterConnectionDialog::Execute(main_.get(), c, "", nullptr));
  ASSERT_FALSE(shot.isNull());

  const QRect mainRect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // QRect's centre is rounded to whole pixels, so two centred rectangles may differ by one.
  EXPECT_LE(std::abs(host.center().x() - mainRect.center().x()), 1);
  EXPECT_LE(std::abs(host.center().y() - mainRect.center().y()), 1);
  int desktop = 0;
  // Samples a grid of one point in 8 both ways across the host. A single point in the desktop's
  // colour would mean that part of the popup was not painted.
  for (int y = host.top(); y <= host.bottom(); y += 8)
    for (int x = host.left(); x <= host.right(); x += 8)
      desktop += test::ColorNear(shot.pixelColor(x, y), test::kDesktopColor) ? 1 : 0;
  EXPECT_EQ(desktop, 0);
  // The TCP card's outline is blue, the COM card's grey; Save is blue.
  const QPoint tcpEdge(tcpCard.center().x(), tcpCard.top() + 1);
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(tcpEdge), QColor(0x3B, 0x82, 0xF6), 40))
      << test::ColorText(shot.pixelColor(tcpEdge));
  // The unchecked card is sampled on its very top row, the checked one a row lower, within its
  // thicker outline.
  const QPoint comEdge(comCard.center().x(), comCard.top());
  const QPoint inside(comCard.left() + 2, comCard.top() + 2);  // the white panel around the rounded corner
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(inside), Qt::white, 8)) << test::ColorText(shot.pixelColor(inside));
  EXPECT_FALSE(test::ColorNear(shot.pixelColor(comEdge), QColor(0x3B, 0x82, 0xF6), 40))
      << test::ColorText(shot.pixelColor(comEdge));
  // Mid-height near the left edge hits the button's fill, away from its corners.
  const QPoint blue(save.left() + 6, save.center().y());
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(blue), QColor(0x3B, 0x82, 0xF6), 6))
      << test::ColorText(shot.pixelColor(blue));
}

}  // namespace
}  // namespace varnel
