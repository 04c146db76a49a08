// The round panel: both painting paths, the nested 2-pixel outline, the
// shadow layer, clamped properties and the colour children paint against.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QImage>

#include "support/UiTestSupport.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {
namespace {

// Paints rounded panels on a host with a known background and reads single pixels to tell
// surroundings, outline, body and shadow apart. The border width and the shadow choose between two
// painting paths: the plain one leaves a rim of one pixel around the shape, the anti-aliased one
// starts at the very edge, and the expected rows shift accordingly. The host owns the panel, so
// resetting the host in TearDown deletes both, before the base fixture is taken down.
class RoundPanelTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host = std::make_unique<QWidget>();
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    host->setPalette(pal);
    host->setAutoFillBackground(true);
    host->resize(600, 300);
    panel = new TAppRoundPanel(host.get());
    panel->setGeometry(20, 20, 200, 120);
    host->show();
  }
  void TearDown() override {
    host.reset();
    UiTest::TearDown();
  }
  // Coordinates are the panel's own, not the host's, and each call paints the panel afresh.
  QRgb Pixel(int x, int y) { return panel->grab().toImage().pixel(x, y) & 0xFFFFFF; }
  std::unique_ptr<QWidget> host;
  TAppRoundPanel* panel = nullptr;
};

TEST_F(RoundPanelTest, StartsAsDescribedAndClampsNegatives) {
  TAppRoundPanel fresh;
  EXPECT_EQ(fresh.size(), QSize(200, 120));
  EXPECT_EQ(fresh.BorderColor(), 0xCBD5E1u);
  EXPECT_EQ(fresh.BorderWidth(), 1);
  EXPECT_EQ(fresh.CornerRadius(), 18);
  EXPECT_FALSE(fresh.Shadow());
  EXPECT_EQ(fresh.ShadowOffset(), 4);
  EXPECT_EQ(fresh.ShadowAlpha(), 18);
  EXPECT_EQ(fresh.Color(), 0xFFFFFFu);
  // A negative value is stored as 0 rather than refused or kept.
  fresh.SetBorderWidth(-2);
  fresh.SetCornerRadius(-5);
  fresh.SetShadowOffset(-1);
  EXPECT_EQ(fresh.BorderWidth(), 0);
  EXPECT_EQ(fresh.CornerRadius(), 0);
  EXPECT_EQ(fresh.ShadowOffset(), 0);
  // Without a parent the corners show #E8EEF5.
  EXPECT_EQ(fresh.grab().toImage().pixel(0, 0) & 0xFFFFFF, 0xE8EEF5u);
}

TEST_F(RoundPanelTest, ThinOutlineUsesThePlainPath) {
  EXPECT_EQ(Pixel(0, 60), 0xF8FAFCu);   // the parent's colour around the shape
  EXPECT_EQ(Pixel(2, 2), 0xF8FAFCu);    // outside the rounded corner
  EXPECT_EQ(Pixel(100, 1), 0xCBD5E1u);  // outline
  EXPECT_EQ(Pixel(100, 60), 0xFFFFFFu);
  panel->SetCornerRadius(-5);  // drawn with the smallest corner
  // With the corner of 18 this pixel belonged to the surroundings. With almost no corner, row 0 is
  // the rim, row 1 the outline and row 2 already the body.
  EXPECT_EQ(Pixel(2, 2), 0xFFFFFFu);
}

TEST_F(RoundPanelTest, TwoPixelOutlineIsTwoNestedShapes) {
  panel->SetBorderWidth(2);
  panel->SetBorderColor(0x2E2620);
  panel->SetColor(0xFFFDF8);
  // Row 0 is the rim, rows 1 and 2 the outline and row 3 the body. The right side mirrors this on
  // a panel 200 wide: 199 is the rim, 198 and 197 the outline, 196 the body.
  EXPECT_EQ(Pixel(100, 0), 0xF8FAFCu);
  EXPECT_EQ(Pixel(100, 1), 0x2E2620u);
  EXPECT_EQ(Pixel(100, 2), 0x2E2620u);
  EXPECT_EQ(Pixel(100, 3), 0xFFFDF8u);
  EXPECT_EQ(Pixel(198, 60), 0x2E2620u);
  EXPECT_EQ(Pixel(197, 60), 0x2E2620u);
  EXPECT_EQ(Pixel(196, 60), 0xFFFDF8u);
}

TEST_F(RoundPanelTest, ThickOutlineAndShadowUseTheAntiAliasedPath) {
  panel->SetBorderWidth(3);
  EXPECT_EQ(Pixel(100, 0), 0xCBD5E1u);  // the stroke starts at the very edge
  EXPECT_EQ(Pixel(100, 2), 0xCBD5E1u);
  EXPECT_EQ(Pixel(100, 60), 0xFFFFFFu);

  panel->SetBorderWidth(1);
  // With no outline drawn, a darker pixel near the bottom can only come from the shadow.
  panel->SetBorderColor(clNone);
  panel->SetShadow(true);
  QImage img = panel->grab().toImage();
  // The body is 120 - 4 = 116 rows tall, so row 118 is shadow alone, while row 113 is still body.
  const QRgb shade = img.pixel(100, 118) & 0xFFFFFF;
  EXPECT_NE(shade, 0xF8FAFCu);  // the shadow below the raised body
  EXPECT_LT(qGray(shade), qGray(qRgb(0xF8, 0xFA, 0xFC)));
  EXPECT_EQ(img.pixel(100, 60) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.pixel(100, 113) & 0xFFFFFF, 0xFFFFFFu);  // body ends 4 above the bottom
}

TEST_F(RoundPanelTest, TinyPanelPaintsNothing) {
  panel->setGeometry(0, 0, 2, 50);
  QImage img(2, 50, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 255));
  // The empty flags keep render() from filling the widget's background first, as its default flags
  // would, so the magenta stays unless the panel's own painting touches it.
  panel->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(img.pixel(1, 25) & 0xFFFFFF, 0xFF00FFu);
}

TEST_F(RoundPanelTest, ChildrenPaintAgainstTheBodyColour) {
  panel->SetColor(0x363CB0);
  auto* b = new TAppTileButton(panel);
  b->setGeometry(20, 20, 120, 40);
  b->show();
  // The corner pixel lies outside the button's rounded shape, so the button must fill it with the
  // colour of the panel behind it.
  EXPECT_EQ(b->grab().toImage().pixel(0, 0) & 0xFFFFFF, 0x363CB0u);
}

TEST_F(RoundPanelTest, LooksOfEveryKind) {
  struct Look {
    int border, radius;
    bool shadow;
    TColor colour, outline;
  } looks[] = {{1, 18, false, 0xFFFFFF, 0xCBD5E1}, {2, 12, false, 0xFFFDF8, 0x2E2620},
               {3, 18, false, 0x363CB0, 0x5A60CA}, {1, 18, true, 0xFFFFFF, 0xCBD5E1}};
  int x = 20;
  std::vector<TAppRoundPanel*> panels;
  for (const auto& l : looks) {
    auto* p = new TAppRoundPanel(host.get());
    p->setGeometry(x, 160, 130, 100);
    p->SetBorderWidth(l.border);
    p->SetCornerRadius(l.radius);
    p->SetShadow(l.shadow);
    p->SetColor(l.colour);
    p->SetBorderColor(l.outline);
    p->show();
    panels.push_back(p);
    // Panels are 130 wide with gaps of 10, and the fourth ends at 20 + 3 * 140 + 130 = 570, inside
    // the host's 600.
    x += 140;
  }
  panel->hide();
  test::SaveScreenshot(host.get(), "round-panels");
  const QImage shot = host->grab().toImage();
  // The point lies within the fixture's panel, so it shows the host's colour only because that
  // panel was hidden before the grab.
  EXPECT_EQ(shot.pixel(100, 60) & 0xFFFFFF, 0xF8FAFCu) << "the hidden panel leaves the host's colour";
  for (size_t i = 0; i < panels.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect g = panels[i]->geometry();
    EXPECT_EQ(g, QRect(20 + 140 * static_cast<int>(i), 160, 130, 100));
    EXPECT_EQ(shot.pixel(g.center()) & 0xFFFFFF, looks[i].colour) << "the body";
    // The anti-aliased path (thick outline, shadow) strokes from the very edge.
    const int edge = looks[i].border >= 3 || looks[i].shadow ? 0 : 1;
    // The first look has a thin outline and no shadow and is read at row 1. The last has the same
    // width, but its shadow moves the outline to row 0.
    EXPECT_EQ(shot.pixel(g.center().x(), g.top() + edge) & 0xFFFFFF, looks[i].outline) << "the outline";
    EXPECT_EQ(shot.pixel(g.left() + 1, g.top() + 1) & 0xFFFFFF, 0xF8FAFCu) << "a rounded corner";
  }
}

// A screenshot that cannot be written fails the test that asked for it.
TEST_F(RoundPanelTest, AScreenshotThatIsNotWrittenFailsTheTest) {
  // The macro catches the failure reported inside it and passes only if its text contains the
  // given words. The call after it must report nothing, which shows that the missing folder made
  // the difference.
  EXPECT_NONFATAL_FAILURE(test::SaveScreenshot(panel, "no-such-folder/round-panel"), "screenshot not written");
  test::SaveScreenshot(panel, "round-panel");
}

}  // namespace
}  // namespace varnel
