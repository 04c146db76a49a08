// The control compatibility layer: margins, alignment and anchors, posted
// messages, shift state and metrics, and the message dialog it forwards to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <cmath>
#include <memory>

#include "support/UiTestSupport.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "core/PlatformSeams.h"

namespace varnel {
namespace {

// Exercises the functions that give plain Qt widgets margins, alignment, anchors, a form
// resolution and posted messages. Window resizes and posted messages travel through the event
// queue, so the tests call test::Pump() before they look at the outcome. Screen metrics come from
// TFakeScreens and dialog answers from TScriptedMessageDialogs, which keeps the expected numbers
// independent of the machine.
class CompatControlTest : public test::UiTest {};

TEST_F(CompatControlTest, MarginsAreOnePerControlAndFreedWithIt) {
  auto* control = new QWidget;
  // FindMargins() only looks, while GetMargins() creates the object on first use and returns the
  // same one from then on.
  EXPECT_EQ(FindMargins(control), nullptr);
  TMargins* m = GetMargins(control);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMargins(control), m);
  EXPECT_FALSE(m->AlignWithMargins());
  SetAlignWithMargins(control, true);
  EXPECT_TRUE(m->AlignWithMargins());
  m->SetBounds(1, 2, 3, 4);
  // Sides are numbered 0 to 3 as left, top, right, bottom, so 2 is Right. The indexes -1 and 4 are
  // out of range and must change nothing.
  m->SetSide(2, 30);
  m->SetSide(-1, 99);
  m->SetSide(4, 99);
  EXPECT_EQ(m->Right, 30);
  EXPECT_EQ(m->Side(3), 4);
  auto* other = new QWidget;
  // Copies from m into the argument, not the other way round.
  m->AssignTo(*GetMargins(other));
  EXPECT_EQ(GetMargins(other)->Left, 1);
  EXPECT_EQ(GetMargins(other)->Right, 30);
  // A QPointer turns null when its object is destroyed, which shows that the margins die with the
  // control; m itself must not be used after that.
  QPointer<TMargins> alive(m);
  delete control;
  EXPECT_TRUE(alive.isNull());
  delete other;
}

TEST_F(CompatControlTest, AlignedChildrenFillEdgesAndAnchoredOnesFollow) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  auto* top = new QWidget(&parent);
  top->resize(10, 52);
  SetAlign(top, TAlign::Top);
  auto* bottom = new QWidget(&parent);
  bottom->resize(10, 40);
  SetAlign(bottom, TAlign::Bottom);
  // Left, top, right, bottom. The bottom control thus takes 2 + 40 + 6 = 48 rows and is 400 - 4 -
  // 4 = 392 wide.
  SetBorderSpacing(bottom, {4, 2, 4, 6});
  auto* hiddenTop = new QWidget(&parent);
  hiddenTop->resize(10, 30);
  // The children are added after parent.show(), so Qt shows none of them by itself, yet they are
  // laid out. Only this explicit hide() takes a control out of the stack.
  hiddenTop->hide();
  SetAlign(hiddenTop, TAlign::Top);
  auto* client = new QWidget(&parent);
  SetAlign(client, TAlign::Client);
  auto* okButton = new QWidget(&parent);
  // The bounds come before the anchors because the distances are taken from them: 400 - 380 = 20
  // to the right and 300 - 230 = 70 to the bottom. At 600 x 500 that puts the button at 600 - 20 -
  // 80 = 500 and 500 - 70 - 30 = 400.
  SetControlBounds(okButton, 300, 200, 80, 30);
  SetAnchors(okButton, akRight | akBottom);
  auto* field = new QWidget(&parent);
  // Anchored left and right with 24 on both sides, so it stretches instead of moving: 600 - 48 =
  // 552.
  SetControlBounds(field, 24, 60, 352, 30);
  SetAnchors(field, akLeft | akTop | akRight);

  // No Pump() is needed here: setting an alignment lays out the parent at once.
  EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 52));
  EXPECT_EQ(bottom->geometry(), QRect(4, 300 - 6 - 40, 392, 40));
  EXPECT_EQ(client->geometry(), QRect(0, 52, 400, 300 - 52 - 48));

  parent.resize(600, 500);
  test::Pump();  // a window's new size arrives through the event queue
  EXPECT_EQ(top->geometry(), QRect(0, 0, 600, 52));
  EXPECT_EQ(bottom->geometry(), QRect(4, 500 - 6 - 40, 592, 40));
  EXPECT_EQ(client->geometry(), QRect(0, 52, 600, 500 - 52 - 48));
  EXPECT_EQ(okButton->geometry(), QRect(500, 400, 80, 30));
  EXPECT_EQ(field->geometry(), QRect(24, 60, 552, 30));

  hiddenTop->show();
  test::Pump();
  EXPECT_EQ(hiddenTop->geometry(), QRect(0, 52, 600, 30));
  EXPECT_EQ(client->geometry().top(), 82);

  // Moving an anchored control by hand re-bases its distances.
  okButton->show();
  // Qt holds back move events of a hidden widget, so the button is shown first. The new right
  // distance is 600 - 480 = 120, which gives 700 - 120 - 80 = 500; the old distance of 20 would
  // give 600.
  okButton->move(400, 300);
  parent.resize(700, 500);
  test::Pump();
  EXPECT_EQ(okButton->geometry(), QRect(500, 300, 80, 30));
}

TEST_F(CompatControlTest, ReparentedControlsStayVisibleUnlessHiddenOnPurpose) {
  QWidget parent;
  parent.show();
  auto* a = new QWidget;
  auto* b = new QWidget;
  // b was never visible, but the explicit call marks it as hidden on purpose. That mark is what
  // separates it from a, which is merely not shown yet.
  b->hide();
  SetControlParent(a, &parent);
  SetControlParent(b, &parent);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
}

class TMessageSink : public QObject {
 public:
  int Type = 0;
  intptr_t W = 0, L = 0;
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TCompatMessageEvent*>(e)) {
      Type = e->type();
      W = m->WParam;
      L = m->LParam;
      return true;
    }
    return QObject::event(e);
  }
};

TEST_F(CompatControlTest, PostedMessagesArriveLaterWithTheirParameters) {
  TMessageSink sink;
  EXPECT_TRUE(CompatPostMessage(&sink, 32978, 0, 0));
  // Still untouched: the message is queued, not delivered inside the call.
  EXPECT_EQ(sink.Type, 0);
  test::Pump();
  EXPECT_EQ(sink.Type, 32978);
  EXPECT_TRUE(CompatPostMessage(&sink, 1425, 5, -6));
  test::Pump();
  EXPECT_EQ(sink.Type, 1425);
  EXPECT_EQ(sink.W, 5);
  EXPECT_EQ(sink.L, -6);
  // The message number doubles as the Qt event type. 1425 and 32978 lie in Qt's user range, which
  // starts at 1000; 513 lies below it and is refused.
  EXPECT_FALSE(CompatPostMessage(&sink, 513, 0, 0));
  EXPECT_FALSE(CompatPostMessage(nullptr, 1425, 0, 0));
}

TEST_F(CompatControlTest, ShiftStateAndSystemMetricsComeFromTheirSources) {
  EXPECT_EQ(CompatKeysToShiftState(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton),
            ssShift | ssCtrl | ssLeft);
  EXPECT_EQ(CompatKeysToShiftState(Qt::AltModifier, Qt::RightButton | Qt::MiddleButton), ssAlt | ssRight | ssMiddle);
  test::TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  screens.Add(1920, -100, 1280, 1024, 0, false);
  EXPECT_EQ(CompatGetSystemMetrics(0), 1920);
  EXPECT_EQ(CompatGetSystemMetrics(1), 1080);
  EXPECT_EQ(CompatGetSystemMetrics(17), 1040);
  EXPECT_EQ(CompatGetSystemMetrics(77), -100);
  EXPECT_EQ(CompatGetSystemMetrics(78), 3200);
  // The desktop reaches from the second monitor's top at -100 to the first one's bottom at 1080,
  // hence 1180. The second ends higher, at 924.
  EXPECT_EQ(CompatGetSystemMetrics(79), 1180);
  EXPECT_EQ(CompatGetSystemMetrics(80), 2);
  EXPECT_EQ(CompatGetSystemMetrics(9999), 0);
}

TEST_F(CompatControlTest, FormPixelsPerInchWinsOverTheScreen) {
  test::TFakeScreens screens;
  screens.Ppi = 120;
  QWidget form;
  auto* child = new QWidget(&form);
  EXPECT_EQ(ControlPixelsPerInch(child), 120);
  SetFormPixelsPerInch(&form, 144);
  EXPECT_EQ(ControlPixelsPerInch(child), 144);
  // With the form's own value cleared and no usable screen value, the last resort is 96.
  screens.Ppi = 0;
  SetFormPixelsPerInch(&form, 0);
  EXPECT_EQ(ControlPixelsPerInch(child), 96);
}

TEST_F(CompatControlTest, CompatMessageDlgForwardsToTheProgramDialog) {
  test::TScriptedMessageDialogs dialogs;
  dialogs.Answers = {mrYes};
  EXPECT_EQ(CompatMessageDlg("삭제할까요?", mtConfirmation, mbYesNo, 0), mrYes);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Kind, test::TShownDialog::TKind::Question);
  CompatShowMessage("저장했습니다.");
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[1].Text, "저장했습니다.");
}

}  // namespace
}  // namespace varnel
