// The guest panels on a real X server without a window manager or
// compositing manager, over a main window, captured from the screen itself:
// the floating card docked at the bottom right with its dark header, amber
// strip, blue Accept button and a shadow that is a light shade of the
// window, not a black band; the QR desk's queue at the right edge with its
// white header and accept-all strip, the grey-blue list with white cards and
// their accent bars, and nothing dark below the last card.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/UiTestSupport.h"
#include "ui/AppPanel.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/screens/untGuestOrderPanel.h"
#include "weborders/screens/untQrDeskQueuePanel.h"

namespace varnel {
namespace {

class GuestPanelsRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    TGuestQrOrderService::ResetForTests();
  }
  void TearDown() override {
    TGuestQrOrderService::ResetForTests();
    RealScreenMainWindowTest::TearDown();
  }
};

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

TEST_F(GuestPanelsRealScreenTest, TheCardSitsAtTheBottomRightWithAFaintShadow) {
  SetAppLang(TAppLang::English);
  TGuestApprovalItem a;
  a.RequestId = "r1";
  a.LinkId = "l1";
  a.TableId = "t3";
  a.TableLabel = "T3";
  a.ItemsSummary = "Latte x2";
  a.ItemCount = 2;
  a.TotalAmount = 9000;
  TGuestQrOrderService::AddPendingApproval(a);
  TGuestOrderPanel panel(main_.get(), main_.get());
  panel.RefreshFromQueue(false);
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-guest-order-panel", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());

  const QRect card = GlobalRect(&panel);
  const QRect window = GlobalRect(main_.get());
  EXPECT_EQ(card.size(), QSize(380, 196));
  EXPECT_EQ(card.right(), window.right() - 16);
  EXPECT_EQ(card.bottom(), window.bottom() - 16);

  auto at = [&](QPoint p) { return shot.pixelColor(p); };
  const QRect header = GlobalRect(panel.TitleLabel()->parentWidget());
  const QPoint dark(header.right() - 60, header.top() + 3);
  EXPECT_TRUE(test::ColorNear(at(dark), QColor(0x1F, 0x29, 0x37), 6)) << test::ColorText(at(dark));
  const QRect strip = GlobalRect(panel.StatusStrip());
  const QPoint amber(strip.center().x(), strip.bottom() - 2);
  EXPECT_TRUE(test::ColorNear(at(amber), QColor(0xF5, 0x9E, 0x0B), 6)) << test::ColorText(at(amber));
  const QRect accept = GlobalRect(panel.ActionButton(3));
  const QPoint blue(accept.left() + 10, accept.center().y());
  EXPECT_TRUE(test::ColorNear(at(blue), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(at(blue));
  const QPoint white(card.left() + 100, card.top() + 130);
  EXPECT_TRUE(test::ColorNear(at(white), Qt::white)) << test::ColorText(at(white));

  // The bottom 4 px are the shadow: darker than the window beside the card,
  // yet far from black, across the card's whole width.
  const QColor window_ = at(QPoint(card.left() - 20, card.bottom() - 1));
  EXPECT_TRUE(test::ColorNear(window_, QColor(0xF8, 0xFA, 0xFC), 3)) << test::ColorText(window_);
  for (int x = card.left() + 8; x < card.right() - 8; x += 40) {
    const QColor shade = at(QPoint(x, card.bottom() - 1));
    EXPECT_LT(test::Brightness(shade), test::Brightness(window_)) << x << " " << test::ColorText(shade);
    EXPECT_GT(test::Brightness(shade), 200) << "no black band: " << test::ColorText(shade);
  }
  int dim = 0;
  const QRect title = GlobalRect(panel.TitleLabel());
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x) dim += test::Brightness(at(QPoint(x, y))) > 200;
  EXPECT_GT(dim, 20) << "the white title was drawn";
}

TEST_F(GuestPanelsRealScreenTest, ThePanelFillsTheRightEdgeWithItsCards) {
  SetAppLang(TAppLang::English);
  for (const char* id : {"r1", "r2"}) {
    TGuestApprovalItem a;
    a.RequestId = id;
    a.LinkId = std::string("l-") + id;
    a.TableId = std::string("t-") + id;
    a.TableLabel = std::string("T") + id;
    a.ItemsSummary = "Latte x2";
    a.ItemCount = 2;
    a.TotalAmount = 9000;
    TGuestQrOrderService::AddPendingApproval(a);
  }
  TGuestCallItem call;
  call.CallId = "c1";
  call.TableId = "t-2";
  call.TableLabel = "T2";
  call.Reason = "water";
  TGuestQrOrderService::SetStaffCalls({call});

  TAppPanel* workspace = NewNamedPanel(main_.get(), "pnlWorkspace", 0xF8FAFC);
  SetAlign(workspace, TAlign::Client);
  workspace->show();
  TQrDeskQueuePanel panel(main_.get(), workspace);
  panel.Refresh();
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-qr-desk-queue", QRect(0, 0, 1080, 740));
  ASSERT_FALSE(shot.isNull());

  const QRect window = GlobalRect(main_.get());
  const QRect box = GlobalRect(&panel);
  EXPECT_EQ(box.right(), window.right());
  EXPECT_EQ(box.width(), 384);
  EXPECT_EQ(box.height(), window.height());
  auto at = [&](QPoint p) { return shot.pixelColor(p); };

  const QPoint header(box.left() + 200, box.top() + 3);
  EXPECT_TRUE(test::ColorNear(at(header), Qt::white)) << test::ColorText(at(header));
  const QRect all = GlobalRect(panel.AcceptAllButton());
  const QPoint blue(all.left() + 12, all.center().y());
  EXPECT_TRUE(test::ColorNear(at(blue), QColor(0x3B, 0x82, 0xF6), 6)) << test::ColorText(at(blue));
  ASSERT_EQ(panel.ApprovalRows().size(), 2u);
  const QRect card = GlobalRect(panel.ApprovalRows()[0].Card);
  const QPoint accent(card.left() + 2, card.center().y());
  EXPECT_TRUE(test::ColorNear(at(accent), QColor(0xF5, 0x9E, 0x0B), 6)) << test::ColorText(at(accent));
  const QPoint cardWhite(card.right() - 4, card.top() + 4);
  EXPECT_TRUE(test::ColorNear(at(cardWhite), Qt::white)) << test::ColorText(at(cardWhite));
  const QRect callCard = GlobalRect(panel.CallRows()[0].Card);
  const QPoint callAccent(callCard.left() + 2, callCard.center().y());
  EXPECT_TRUE(test::ColorNear(at(callAccent), QColor(0x0B, 0x9E, 0xF5), 6)) << test::ColorText(at(callAccent));

  // Below the last card the list shows its own colour to the bottom: no
  // black band and nothing of the desktop.
  const QRect last = GlobalRect(panel.ApprovalRows()[1].Card);
  for (int y = last.bottom() + 4; y < box.bottom(); y += 16) {
    const QColor c = at(QPoint(box.left() + 190, y));
    EXPECT_TRUE(test::ColorNear(c, QColor(0xE8, 0xEE, 0xF5), 3)) << y << " " << test::ColorText(c);
  }
  EXPECT_EQ(test::CountDesktopPixels(shot, box), 0);
  int dark = 0;
  const QRect title = GlobalRect(panel.TitleLabel());
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x) dark += test::Brightness(at(QPoint(x, y))) < 100;
  EXPECT_GT(dark, 20) << "the title was drawn";
}

}  // namespace
}  // namespace varnel
