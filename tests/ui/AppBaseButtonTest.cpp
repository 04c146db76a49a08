// The owner-drawn base button: its colours by state, both painting paths,
// icons with their disabled and tint rules, and clicks as a finger makes them.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "support/UiTestSupport.h"
#include "ui/AppBaseButton.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

// Paints the button off screen and compares single pixels with exact colours, so each state is
// judged by what reaches the screen as well as by the getters. The fixture puts a preset button on
// a coloured parent and counts its OnClick calls. An ordinary click is posted to the event queue,
// so tests call Pump() before they read the counter; the fire-on-press mode is the exception. The
// two icon hooks are global and outlive a test, so they are cleared on both sides of each one.
constexpr QRgb kOuter = qRgb(0xE8, 0xEE, 0xF5);

// A parent that paints #E8EEF5 and counts presses that reach it.
class TPanel : public QWidget {
 public:
  TPanel() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(kOuter));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(400, 200);
  }
  // Qt passes a mouse press that a child ignores on to its parent, so a count above zero means the
  // button let one through.
  int Presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

class BaseButtonTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    GetDisabledIconList = nullptr;
    GetTintedIconList = nullptr;
    panel = std::make_unique<TPanel>();
    // The panel owns the button as its Qt parent; this raw pointer dangles once the panel is
    // reset.
    button = new TAppBaseButton(panel.get());
    button->setGeometry(20, 20, 160, 48);
    button->SetBaseColor(0xFFFFFF);
    button->SetHoverColor(0xF3F4F6);
    button->SetPressedColor(0xE5E7EB);
    button->SetBorderColor(0xCBD5E1);
    button->SetTextColor(0x1F2937);
    button->OnClick = [this](TAppBaseButton*) { ++clicks; };
    panel->show();
  }
  void TearDown() override {
    // The widgets go before the base class tears down, and the button goes with its panel.
    panel.reset();
    GetDisabledIconList = nullptr;
    GetTintedIconList = nullptr;
    UiTest::TearDown();
  }
  // Coordinates are the button's own. Every call renders the button again, so a colour set just
  // before is already visible.
  QRgb Pixel(int x, int y) { return button->grab().toImage().pixel(x, y); }
  // For the 160 x 48 fixture button this is (80, 24), where a centred caption would be drawn.
  // Tests therefore empty the caption before they read the fill here.
  QRgb Centre() { return Pixel(button->width() / 2, button->height() / 2); }

  std::unique_ptr<TPanel> panel;
  TAppBaseButton* button = nullptr;
  int clicks = 0;
};

QImage SolidIcon(QRgb colour, int size = 24) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(colour);
  return img;
}

TEST_F(BaseButtonTest, StartsAsTheContractSays) {
  // A second button without parent or setters, because the fixture's one no longer has its default
  // colours.
  TAppBaseButton fresh;
  EXPECT_EQ(fresh.size(), QSize(160, 40));
  EXPECT_EQ(fresh.BaseColor(), 0xFFFFFFu);
  EXPECT_EQ(fresh.HoverColor(), 0xFFFFFFu);
  EXPECT_EQ(fresh.BorderColor(), 0xC0C0C0u);
  EXPECT_EQ(fresh.TextColor(), 0x000000u);
  EXPECT_EQ(fresh.CornerRadius(), 12);
  EXPECT_EQ(fresh.IconSpacing(), 10);
  EXPECT_EQ(fresh.ShadowOffset(), 2);
  EXPECT_EQ(fresh.ShadowAlpha(), 30);
  EXPECT_EQ(fresh.StrokeWidth(), 1);
  EXPECT_EQ(fresh.DisabledBorderColor(), clDefault);
  EXPECT_EQ(fresh.ImageIndex(), -1);
  EXPECT_TRUE(fresh.font().bold());
  EXPECT_EQ(fresh.font().family(), QString(kUiFontFamily));
  EXPECT_EQ(fresh.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(fresh.focusPolicy(), Qt::NoFocus);
}

TEST_F(BaseButtonTest, BaseColorAndColorFollowEachOther) {
  button->SetBaseColor(0x3B82F6);
  EXPECT_EQ(button->Color(), 0x3B82F6u);
  button->SetColor(0x7FCC8B);
  EXPECT_EQ(button->BaseColor(), 0x7FCC8Bu);
  // Setting the same value again must leave the two properties equal.
  button->SetColor(0x7FCC8B);
  EXPECT_EQ(button->BaseColor(), 0x7FCC8Bu);
}

TEST_F(BaseButtonTest, FillFollowsNormalHoverPressedAndDisabled) {
  button->SetCaption("");
  test::SaveScreenshot(button, "base-button-normal");
  EXPECT_EQ(Centre(), qRgb(0xFF, 0xFF, 0xFF));
  test::Hover(button, true);
  EXPECT_TRUE(button->IsHover());
  EXPECT_EQ(Centre(), qRgb(0xF3, 0xF4, 0xF6));
  // The pointer is still over the button, so this also shows that pressed wins over hover.
  test::Press(button);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(Centre(), qRgb(0xE5, 0xE7, 0xEB));
  button->SetCaption(QString::fromUtf8("결제 Pay"));
  test::SaveScreenshot(button, "base-button-pressed");
  test::Release(button);
  test::Pump();
  EXPECT_EQ(clicks, 1);
  button->SetCaption("");
  EXPECT_EQ(Centre(), qRgb(0xF3, 0xF4, 0xF6));  // still under the finger
  test::Hover(button, false);
  EXPECT_EQ(Centre(), qRgb(0xFF, 0xFF, 0xFF));

  button->SetDisabledBorderColor(0x97897B);
  button->setEnabled(false);
  test::Hover(button, true);
  EXPECT_EQ(Centre(), qRgb(0xF3, 0xF4, 0xF6)) << "the toolkit's disabled face, hovered or not";
  // (80, 1) lies in the middle of the top edge, away from the rounded corners, so it shows the
  // border colour alone.
  EXPECT_EQ(Pixel(80, 1), qRgb(0x97, 0x89, 0x7B));
  test::Tap(button);
  EXPECT_EQ(clicks, 1);
  button->SetCaption(QString::fromUtf8("결제 Pay"));
  test::SaveScreenshot(button, "base-button-disabled");
}

// No leave event follows when a finger lifts: a tapped key must not keep
// its hover colour, while a real mouse still hovers.
TEST_F(BaseButtonTest, AFingerLeavesNoHoverBehind) {
  button->SetCaption("");
  test::Hover(button, true);  // the pointer that moves with the finger enters first
  test::TouchPress(button);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_FALSE(button->IsHover());
  EXPECT_EQ(Centre(), qRgb(0xE5, 0xE7, 0xEB));
  test::TouchRelease(button);
  test::Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_FALSE(button->IsHover());
  EXPECT_EQ(Centre(), qRgb(0xFF, 0xFF, 0xFF));

  test::TouchTap(button);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(button->IsHover());

  // The same button goes back to a mouse after two touches: the touch handling must not switch
  // hover off for good.
  test::Hover(button, true);
  test::Tap(button);
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(button->IsHover());
  EXPECT_EQ(Centre(), qRgb(0xF3, 0xF4, 0xF6));
}

TEST_F(BaseButtonTest, ClickArrivesAfterTheReleaseAndOnlyInside) {
  test::Press(button);
  test::Release(button);
  EXPECT_EQ(clicks, 0);  // posted, not run inside the release
  test::Pump();
  EXPECT_EQ(clicks, 1);

  // Press, slide off, release outside: no click, normal fill again.
  test::Press(button);
  // 160 + 30 = 190, so the pointer is 30 pixels past the right edge when the button is let go.
  QTest::mouseMove(button, QPoint(button->width() + 30, 10));
  test::Release(button, QPoint(button->width() + 30, 10));
  // Without this a wrongly posted click would still be waiting in the queue and the count below
  // would pass anyway.
  test::Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->IsPressed());
  button->SetCaption("");
  EXPECT_EQ(Centre(), qRgb(0xFF, 0xFF, 0xFF));

  // A right-button tap does nothing; presses never reach the parent.
  QTest::mouseClick(button, Qt::RightButton);
  test::Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(panel->Presses, 0);
}

TEST_F(BaseButtonTest, FireClickOnPressClicksOnceOnPress) {
  button->SetFireClickOnPress(true);
  test::Press(button);
  // Read before any Pump(): in this mode the handler runs inside the press itself.
  EXPECT_EQ(clicks, 1);
  test::Release(button);
  test::Pump();
  // The pump gives a second, posted click the chance to show up after the release.
  EXPECT_EQ(clicks, 1);
}

TEST_F(BaseButtonTest, PlainPathOfATinyButtonPaintsOnlyTheOuterColour) {
  // Two pixels of width leave no room for a body, so all 80 pixels must match the parent.
  button->setGeometry(0, 0, 2, 40);
  QImage img = button->grab().toImage();
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(img.pixel(x, y), kOuter) << x << "," << y;
  TAppBaseButton orphan;  // no parent: the button face colour
  orphan.resize(2, 2);
  EXPECT_EQ(orphan.grab().toImage().pixel(0, 0), qRgb(0xF0, 0xF0, 0xF0));
}

TEST_F(BaseButtonTest, LargeRadiusIsACapsuleOnlyInTheAntiAliasedPath) {
  button->setGeometry(0, 0, 120, 40);
  button->SetCornerRadius(40);
  button->SetBaseColor(0x3B82F6);
  button->SetBorderColor(0x3B82F6);
  EXPECT_EQ(Pixel(5, 5), qRgb(0x3B, 0x82, 0xF6));  // clamped corner: still body here
  button->SetStrokeWidth(2);
  // A capsule 40 high has a corner radius of 20 centred on (20, 20). (5, 5) is about 21.2 away
  // from that centre, so it lies outside the body. Only the stroke width changed since the last
  // check, and that selects the other painting path.
  EXPECT_EQ(Pixel(5, 5), kOuter);  // capsule
  EXPECT_EQ(Pixel(60, 20), qRgb(0x3B, 0x82, 0xF6));
  test::SaveScreenshot(button, "base-button-capsule");
}

TEST_F(BaseButtonTest, ShadowSitsBelowALiftedBody) {
  button->setGeometry(0, 0, 120, 48);
  button->SetBaseColor(0xFFFFFF);
  button->SetBorderColor(clNone);
  button->SetShadow(true);
  // Rows 44 to 47 are the offset's depth at the bottom of the 48 high button, and the shadow is
  // sampled from row 45.
  button->SetShadowOffset(4);
  QImage img = button->grab().toImage();
  // Under the body's new bottom the shadow darkens the outer colour.
  QRgb below = img.pixel(60, 45);
  EXPECT_LT(qGray(below), qGray(kOuter));
  EXPECT_EQ(img.pixel(60, 20), qRgb(0xFF, 0xFF, 0xFF));
  test::SaveScreenshot(button, "base-button-shadow");
}

TEST_F(BaseButtonTest, IconRulesForDisabledTintedAndIconOnlyButtons) {
  TAppImageList list(24, 24);
  list.Add(SolidIcon(qRgb(0x1F, 0x29, 0x37)));
  TAppImageList tinted(24, 24);
  tinted.Add(SolidIcon(qRgb(0xFF, 0x00, 0x00)));
  int tintCalls = 0;
  // The lambda refers to this test's locals, so the hook must not outlive the test; TearDown
  // clears it. It answers only for this list together with the button's text colour, which proves
  // both arguments.
  GetTintedIconList = [&](TAppImageList* l, TColor c) -> TAppImageList* {
    ++tintCalls;
    return l == &list && c == 0x1F2937 ? &tinted : nullptr;
  };
  button->setGeometry(0, 0, 160, 48);
  button->SetImages(&list);
  button->SetImageIndex(0);
  button->SetIconSpacing(10);
  button->SetCaption("");
  // Icon at left 14, vertically centred: (14 .. 38, 12 .. 36).
  EXPECT_EQ(Pixel(26, 24), qRgb(0x1F, 0x29, 0x37));
  EXPECT_EQ(tintCalls, 0);  // an icon-only button never asks the tint hook
  button->SetCaption("Add");
  EXPECT_EQ(Pixel(26, 24), qRgb(0xFF, 0x00, 0x00));
  EXPECT_GT(tintCalls, 0);

  button->setEnabled(false);
  QRgb greyed = Pixel(26, 24);
  EXPECT_EQ(qRed(greyed), qGreen(greyed));
  // The dark icon has a qGray of 39 and the red one 87. Both are under 0x60 (96), so neither
  // passes if it is drawn unchanged.
  EXPECT_GT(qGray(greyed), 0x60);  // lighter than the dark icon

  TAppImageList disabledList(24, 24);
  disabledList.Add(SolidIcon(qRgb(0x8F, 0x93, 0xD8)));
  button->SetDisabledImages(&disabledList);
  // An own disabled list is drawn as it is: the exact colour comes back, with no greying on top.
  EXPECT_EQ(Pixel(26, 24), qRgb(0x8F, 0x93, 0xD8));

  button->SetImageIndex(1);  // equal to the count: no icon, caption centred
  button->setEnabled(true);
  EXPECT_FALSE(button->HasIcon());
  EXPECT_EQ(Pixel(26, 24), qRgb(0xFF, 0xFF, 0xFF));
}

TEST_F(BaseButtonTest, FreedImageListIsDropped) {
  // Allocated on the heap so that it can be deleted while the button still refers to it.
  auto* list = new TAppImageList(24, 24);
  list->Add(SolidIcon(qRgb(0, 0, 0)));
  button->SetImages(list);
  button->SetImageIndex(0);
  delete list;
  EXPECT_EQ(button->Images(), nullptr);
  // The image index is still 0 here, so painting has to cope with an index that has no list.
  EXPECT_NO_THROW(button->grab());
}

TEST_F(BaseButtonTest, MeasureWidthScalesWithTheFormAndKeepsTheMinimum) {
  button->SetCaption("OK");
  QFont f = button->font();
  int text = MeasureTextWidth(&f, "OK");
  // 28 is the left and right padding of 14 each.
  EXPECT_EQ(button->MeasureWidth(0), text + 28 + 2);
  EXPECT_EQ(button->MeasureWidth(200), 200);
  SetFormPixelsPerInch(panel.get(), 144);
  button->UpdatePixelsPerInch();
  EXPECT_EQ(button->Scale(14), 21);
  // 144 against 96 is a factor of 1.5, which turns 28 into 42 and 2 into 3. The text width is the
  // one measured before the change, so the font must not grow here.
  EXPECT_EQ(button->MeasureWidth(0), text + 42 + 3);
}

}  // namespace
}  // namespace varnel
