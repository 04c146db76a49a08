// Popups: the drop shadow's image and how it follows its window, dragging,
// hosting a standalone form modally in a themed frame, and the input flush.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

// Drives the popup shadow, dragger, modal host and input flush with real Qt widgets and simulated
// input. A test that hosts a form first registers a callback with WhenModalShows, then calls
// ShowInPopupHost, which returns once the popup has ended. The callback runs while the popup is
// up: it plays the user, copies geometry and state into locals of the test, and does something
// that ends the popup. Checks on those locals follow after the call. The fixture frees the UI
// assets before the base class tears down.
class PopupHostTest : public test::UiTest {
 protected:
  void TearDown() override {
    FreeUiAssets();
    UiTest::TearDown();
  }
};

// A small standalone form with an OK button, as screens build them.
class TSampleForm : public TAppForm {
 public:
  // The buttons and the edit are children of the form, which deletes them, so the handlers can
  // capture this. Ok gets its own colours while Plain keeps its defaults; the theme test checks
  // both kinds.
  TSampleForm() {
    SetCaption(QString::fromUtf8("영수증 미리보기 · Receipt preview"));
    SetColor(0xFFFFFF);
    resize(320, 200);
    Ok = new TAppTileButton(this);
    Ok->setGeometry(180, 140, 120, 44);
    Ok->SetCaption(QString::fromUtf8("확인"));
    Ok->SetBaseColor(0x3B82F6);
    Ok->SetTextColor(0xFFFFFF);
    Ok->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
    Plain = new TAppTileButton(this);
    Plain->setGeometry(20, 140, 120, 44);
    Plain->SetCaption(QString::fromUtf8("취소"));
    Plain->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
    Edit = new QLineEdit(this);
    Edit->setGeometry(20, 20, 280, 40);
    // The host gives this control the focus when it shows the form.
    SetActiveControl(Edit);
  }
  TAppTileButton* Ok;
  TAppTileButton* Plain;
  QLineEdit* Edit;
};

TEST_F(PopupHostTest, ShadowMetricsScaleWithDpi) {
  EXPECT_EQ(TAppPopupShadow::BlurRadius(96), 16);
  EXPECT_EQ(TAppPopupShadow::Offset(96), 4);
  EXPECT_EQ(TAppPopupShadow::BlurRadius(144), 24);
  EXPECT_EQ(TAppPopupShadow::Offset(144), 6);
  EXPECT_EQ(TAppPopupShadow::BlurRadius(50), 16);  // below 96 counts as 96
  // The blur widens each side by 16 and the offset moves the result down by 4: left 100 - 16 = 84,
  // top 100 - 16 + 4 = 88, right 300 + 16 = 316, bottom 200 + 16 + 4 = 220.
  EXPECT_EQ(TAppPopupShadow::ShadowRect(TRect{100, 100, 300, 200}, 96), (TRect{84, 88, 316, 220}));
}

TEST_F(PopupHostTest, ShadowImageFadesOutwardAndShowsBelowTheWindow) {
  QImage img = TAppPopupShadow::BuildShadowImage(100, 50, 96);
  // The blur is added on both sides: 100 + 2 * 16 = 132 and 50 + 2 * 16 = 82. The window-sized
  // area inside it starts at (r, r).
  ASSERT_EQ(img.size(), QSize(132, 82));
  const int r = 16;
  EXPECT_EQ(qAlpha(img.pixel(r + 50, r + 10)), 0);        // covered by the window
  // The shadow sits 4 px lower than the window, so the window hides the first 46 of the area's 50
  // rows. Rows r + 46 to r + 49 stick out underneath at full strength, and r + 45 is the last
  // cleared one.
  EXPECT_EQ(qAlpha(img.pixel(r + 50, r + 50 - 4)), 128);  // the lowest 4 rows of the area
  EXPECT_EQ(qAlpha(img.pixel(r + 50, r + 49)), 128);
  EXPECT_EQ(qAlpha(img.pixel(r + 50, r + 50 - 5)), 0);
  // One pixel outside the area the fall-off gives 0.879 * 128 = 112.5, rounded to 113. At row 0,
  // 16 pixels out, it has reached 0.
  EXPECT_EQ(qAlpha(img.pixel(r + 50, r - 1)), 113);  // (15/16)^2 * 128
  EXPECT_EQ(qAlpha(img.pixel(r + 50, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(r - 1, r - 1)), qAlpha(img.pixel(r + 100, r - 1)));  // symmetric corners
  EXPECT_GT(qAlpha(img.pixel(r - 1, r - 1)), 90);
  EXPECT_EQ(img.pixel(r + 50, r - 1) & 0x00FFFFFFu, 0u);  // black only
}

TEST_F(PopupHostTest, ShadowFollowsItsWindowInsideTheClip) {
  QWidget target(nullptr, Qt::FramelessWindowHint);
  target.setGeometry(100, 100, 200, 100);
  target.show();
  test::Pump();
  TAppPopupShadow shadow(&target, nullptr, TRect{0, 0, 800, 800}, 96);
  test::Pump();
  QRect frame = target.frameGeometry();
  EXPECT_TRUE(shadow.IsShown());
  EXPECT_EQ(shadow.ShownGeometry(), ToQRect(TAppPopupShadow::ShadowRect(ToTRect(frame), 96)));
  EXPECT_EQ(shadow.RenderCount(), 1);

  target.move(300, 250);
  test::Pump();
  // The blur pulls the corner 16 left and up and the offset pushes it 4 down: a frame at (300,
  // 250) has its shadow at (284, 238).
  EXPECT_EQ(shadow.ShownGeometry().topLeft(), target.frameGeometry().topLeft() + QPoint(-16, 4 - 16));
  EXPECT_EQ(shadow.RenderCount(), 1);  // moving only re-positions
  target.resize(260, 120);
  test::Pump();
  EXPECT_EQ(shadow.RenderCount(), 2);

  target.move(4, 300);  // cut at the clip's left edge
  test::Pump();
  // Without the clip the left edge would be 4 - 16 = -12.
  EXPECT_EQ(shadow.ShownGeometry().left(), 0);

  // This clip lies 10 px inside the window on each side, so no part of the shadow beyond the
  // window is left to show.
  TAppPopupShadow covered(&target, nullptr, ToTRect(target.frameGeometry().adjusted(10, 10, -10, -10)), 96);
  EXPECT_FALSE(covered.IsShown());
}

TEST_F(PopupHostTest, ShadowOfAFreedWindowIsInert) {
  auto* target = new QWidget(nullptr, Qt::FramelessWindowHint);
  target->setGeometry(100, 100, 100, 100);
  target->show();
  TAppPopupShadow shadow(target, nullptr, TRect{0, 0, 800, 800}, 144);
  EXPECT_EQ(shadow.PixelsPerInch(), 144);
  // The shadow outlives its window here, so Target() has to turn null with the delete, and a later
  // update has to cope with having no window.
  delete target;
  EXPECT_EQ(shadow.Target(), nullptr);
  EXPECT_NO_FATAL_FAILURE(shadow.UpdateShadow());
}

TEST_F(PopupHostTest, DraggerMovesItsFormWithoutClamping) {
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.setGeometry(100, 100, 300, 200);
  auto* handle = new QLabel("drag", &form);
  handle->setGeometry(0, 0, 300, 40);
  form.show();
  test::Pump();
  AttachPopupDragger(&form, handle);
  AttachPopupDragger(&form, handle);  // one dragger per form
  int draggers = 0;
  for (QObject* o : form.children()) draggers += dynamic_cast<TAppPopupDragger*>(o) != nullptr;
  EXPECT_EQ(draggers, 1);
  const QPoint start = form.pos();
  const QPoint press = handle->mapToGlobal(QPoint(10, 10));
  // The point is mapped to the handle anew in each call, because the handle moves along with the
  // form. A move has no button of its own, so the left button is passed just as the one held down.
  auto moveTo = [&](QPoint global) {
    QMouseEvent e(QEvent::MouseMove, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
  moveTo(press + QPoint(30, 20));
  EXPECT_EQ(form.pos(), start + QPoint(30, 20));
  // Offsets count from the press, not from the last move: the form goes from (100, 100) to (-410,
  // -410), and the earlier (30, 20) plays no part.
  moveTo(press + QPoint(-510, -510));
  EXPECT_EQ(form.pos(), start + QPoint(-510, -510));  // no screen area limits it
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(press + QPoint(-510, -510)));
  // This event still reports the left button as held, so it is the release that ended the drag,
  // not the button state of the move.
  moveTo(press);
  EXPECT_EQ(form.pos(), start + QPoint(-510, -510));
}

TEST_F(PopupHostTest, HostedFormReturnsItsButtonsResultAndGoesBack) {
  TSampleForm form;
  QRect hostGeometry, headerGeometry, titleGeometry, closeGeometry, contentGeometry;
  QWidget* focus = nullptr;
  QString shownTitle;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    shownTitle = LabelShownText(host->Title());
    hostGeometry = host->geometry();
    headerGeometry = host->Header()->geometry();
    titleGeometry = host->Title()->geometry();
    closeGeometry = host->CloseButton()->geometry();
    contentGeometry = form.geometry();
    focus = host->focusWidget();
    test::SaveScreenshot(host, "popup-host-classic");
    test::Tap(form.Ok);
  });
  EXPECT_EQ(ShowInPopupHost(&form), mrOk);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // The frame adds a 1 px border all round and a 48 px header: 320 + 2 = 322 and 200 + 48 + 2 =
  // 250. The form therefore starts at y = 1 + 48 = 49.
  EXPECT_EQ(hostGeometry.size(), QSize(322, 250));
  EXPECT_EQ(headerGeometry, QRect(1, 1, 320, 48));
  EXPECT_EQ(titleGeometry, QRect(20, 0, 248, 47));
  EXPECT_EQ(closeGeometry, QRect(276, 7, 32, 32));
  EXPECT_EQ(contentGeometry, QRect(1, 49, 320, 200));
  EXPECT_EQ(focus, form.Edit);
  // The long caption ends with an ellipsis in the title bar, not mid-word.
  EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026))) << FromQ(shownTitle);
  EXPECT_TRUE(form.Caption().startsWith(shownTitle.chopped(1)));
  // The form has to leave the host again: it lives on the stack, and a Qt parent deletes the
  // children it still has.
  EXPECT_EQ(form.parentWidget(), nullptr);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.isWindow());
}

// Keys that reach the host (its own focus, not the hosted form's edit) go to
// the hosted form's key-down, key-press and key-up handlers, which can also
// consume or replace them.
TEST_F(PopupHostTest, HostForwardsKeyDownPressAndUpToTheHostedForm) {
  TSampleForm form;
  form.SetKeyPreview(true);
  QStringList seen;
  form.OnKeyDown = [&](TAppForm*, int& key, Qt::KeyboardModifiers) {
    seen << QString("down %1").arg(key);
    if (key == Qt::Key_F2) key = 0;
  };
  form.OnKeyPress = [&](TAppForm*, QChar& key) {
    seen << QString("press ") + key;
    if (key == QChar('x')) key = QChar();
  };
  form.OnKeyUp = [&](TAppForm*, int& key, Qt::KeyboardModifiers) { seen << QString("up %1").arg(key); };
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    // Hosting puts the focus on the form's edit. Taking it back makes the keys arrive at the host
    // itself, which is the path under test.
    host->setFocus();
    QTest::keyPress(host, Qt::Key_A);
    QTest::keyRelease(host, Qt::Key_A);
    QTest::keyPress(host, Qt::Key_X);  // consumed by the key-press handler
    QTest::keyPress(host, Qt::Key_F2);  // consumed by the key-down handler: no key press
    host->SetModalResult(mrOk);
  });
  EXPECT_EQ(ShowInPopupHost(&form), mrOk);
  // X and F2 are pressed but not released, so no "up" entry follows them. X is recorded by the
  // key-press handler before that handler clears it, while F2 ends at key-down, where key became
  // 0.
  const QStringList expected = {QString("down %1").arg(Qt::Key_A), "press a", QString("up %1").arg(Qt::Key_A),
                                QString("down %1").arg(Qt::Key_X), "press x", QString("down %1").arg(Qt::Key_F2)};
  EXPECT_EQ(FromQ(seen.join("; ")), FromQ(expected.join("; ")));

  // In the standalone form a replaced character is what the edit receives.
  form.OnKeyPress = [](TAppForm*, QChar& key) {
    if (key == QChar(',')) key = QChar('.');
  };
  form.OnKeyDown = nullptr;
  form.OnKeyUp = nullptr;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Edit->setFocus();
  QTest::keyClicks(form.Edit, "1,5");
  EXPECT_EQ(form.Edit->text(), "1.5");
  form.hide();
}

TEST_F(PopupHostTest, HostedFormThatHidesItselfEndsWithCancel) {
  TSampleForm form;
  // No modal result is set here; hiding the form is enough to end the modal call.
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm*) { form.hide(); });
  EXPECT_EQ(ShowInPopupHost(&form), mrCancel);
}

TEST_F(PopupHostTest, RefusedCloseQueryKeepsThePopupOpen) {
  TSampleForm form;
  bool allow = false;
  int queries = 0;
  form.OnCloseQuery = [&](TAppForm*) {
    ++queries;
    return allow;
  };
  int resultAfterRefusal = -1;
  bool stillVisible = false;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    // On the first tap the query answers false, so the result falls back to mrNone and the host
    // stays up. On the second, with allow true, mrOk ends the popup, which makes two queries in
    // all.
    test::Tap(form.Ok);
    test::Pump();
    resultAfterRefusal = form.ModalResult();
    stillVisible = host->isVisible();
    allow = true;
    test::Tap(form.Ok);
  });
  EXPECT_EQ(ShowInPopupHost(&form), mrOk);
  EXPECT_EQ(resultAfterRefusal, mrNone);
  EXPECT_TRUE(stillVisible);
  EXPECT_EQ(queries, 2);
}

TEST_F(PopupHostTest, ResizedFormIsReframedAndCloseButtonCancels) {
  TSampleForm form;
  QSize reframed;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    form.resize(400, 260);
    test::Pump();
    reframed = host->size();
    test::Tap(host->CloseButton());
  });
  EXPECT_EQ(ShowInPopupHost(&form), mrCancel);
  // The host follows the form's new size with the same frame: 400 + 2 = 402 and 260 + 48 + 2 =
  // 310.
  EXPECT_EQ(reframed, QSize(402, 310));
}

TEST_F(PopupHostTest, StyledThemesRestyleTheHostedButtons) {
  struct Case {
    TAppUiTheme theme;
    const char* shot;
    TColor okBase, okText, plainBase, plainBorder;
    int stroke;
  } cases[] = {
      {TAppUiTheme::Storybook, "popup-host-storybook", 0x7FCC8B, 0x1C1714, 0xFFFDF8, 0x2E2620, 2},
      {TAppUiTheme::Scoreboard, "popup-host-scoreboard", 0xFFFFFF, 0x23287F, 0xFFFFFF, 0xCBD5E1, 1},
  };
  for (const auto& c : cases) {
    SetUiTheme(c.theme, false);
    TSampleForm form;
    if (c.theme == TAppUiTheme::Scoreboard) form.SetColor(0x363CB0);
    if (c.theme == TAppUiTheme::Storybook) form.SetColor(0xFFFDF8);
    int border = 0;
    TColor frame = 0;
    test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      border = host->BorderWidth();
      frame = host->Color();
      test::SaveScreenshot(host, c.shot);
      host->SetModalResult(mrCancel);
    });
    ShowInPopupHost(&form);
    // Read after the popup has ended, so the theme's colours stay on the form. Ok was given
    // 0x3B82F6 in its constructor, and hosting replaced it.
    EXPECT_EQ(form.Ok->BaseColor(), c.okBase);
    EXPECT_EQ(form.Ok->TextColor(), c.okText);
    EXPECT_EQ(form.Plain->BaseColor(), c.plainBase);
    EXPECT_EQ(form.Plain->BorderColor(), c.plainBorder);
    EXPECT_EQ(form.Ok->StrokeWidth(), c.stroke);
    EXPECT_EQ(border, c.theme == TAppUiTheme::Storybook ? 2 : 1);
    EXPECT_EQ(frame, c.theme == TAppUiTheme::Storybook ? 0x2E2620u : 0x5A60CAu);
  }
}

TEST_F(PopupHostTest, HostWithShadowOverTheMainWindow) {
  QWidget main;
  main.setGeometry(0, 0, 800, 600);
  main.setStyleSheet("background: #F8FAFC;");
  main.show();
  SetApplicationMainForm(&main);
  TSampleForm form;
  // Each flag starts as the opposite of what is expected, so a callback that did not run would
  // show up.
  bool shadowShown = false, inMain = false, ownWindow = true;
  QRect host;
  QImage desktop;
  test::WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* h) {
    test::Pump();
    host = h->geometry();
    shadowShown = h->Shadow() && h->Shadow()->IsShown();
    // Over the main window the shadow is painted inside it.
    inMain = h->Shadow() && h->Shadow()->Overlay()->LayerIn(&main);
    ownWindow = h->Shadow() && h->Shadow()->Overlay()->OuterWindow();
    desktop = test::SaveDesktopScreenshot(QRect(0, 0, 800, 600), "popup-host-with-shadow");
    h->SetModalResult(mrOk);
  });
  EXPECT_EQ(ShowInPopupHost(&form), mrOk);
  EXPECT_TRUE(shadowShown);
  EXPECT_TRUE(inMain);
  EXPECT_FALSE(ownWindow);
  // Darkest at the edge, fading to the window's own colour 16 px out.
  const int y = host.center().y();
  int previous = 0;
  // dx = 1 is the column touching the host's left edge and 17 is one past the 16 px blur. Red may
  // stay level or rise from one step to the next, but not fall.
  for (int dx = 1; dx <= 17; ++dx) {
    const int v = desktop.pixelColor(host.left() - dx, y).red();
    EXPECT_GE(v, previous) << dx;
    previous = v;
  }
  // Black at alpha 113 over 0xF8 (248) gives about 248 * 142 / 255 = 138, well under the limit of
  // 208.
  EXPECT_LT(desktop.pixelColor(host.left() - 1, y).red(), 0xF8 - 40);
  EXPECT_EQ(desktop.pixelColor(host.left() - 17, y), QColor(0xF8, 0xFA, 0xFC));
}

class TTapCounter : public TAppTileButton {
 public:
  using TAppTileButton::TAppTileButton;
};

TEST_F(PopupHostTest, FlushDropsQueuedTapsAndKeysButDeliversAnEarlierPressesRelease) {
  QWidget screen;
  screen.resize(300, 200);
  auto* button = new TAppTileButton(&screen);
  button->setGeometry(10, 10, 120, 48);
  auto* edit = new QLineEdit(&screen);
  edit->setGeometry(10, 100, 200, 30);
  screen.show();
  test::Pump();
  int clicks = 0;
  button->OnClick = [&](TAppBaseButton*) { ++clicks; };
  const QPointF at(20, 20);
  // Posted events wait in the queue, as input does while the program is busy, and Qt deletes them
  // after delivery or removal. The buttons argument is the state after the event, hence none for a
  // release.
  auto post = [&](QEvent::Type type) {
    QCoreApplication::postEvent(button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                        Qt::NoModifier));
  };
  // A whole tap made while the screen was busy is thrown away.
  post(QEvent::MouseButtonPress);
  post(QEvent::MouseButtonRelease);
  EXPECT_EQ(FlushPendingInput(1), 2);
  test::Pump();
  EXPECT_EQ(clicks, 0);

  // A press seen before the busy spell still gets its release.
  test::Press(button);
  post(QEvent::MouseButtonRelease);
  // The button has already handled the press, so dropping this release would leave it held down
  // without a click.
  EXPECT_EQ(FlushPendingInput(1), 0);
  test::Pump();
  EXPECT_EQ(clicks, 1);

  edit->setFocus();
  QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5"));
  EXPECT_EQ(FlushPendingInput(1), 0);  // mouse only: the key goes through
  // No Pump comes before this check: the flush itself delivered the key that it let through.
  EXPECT_EQ(edit->text(), "5");
  QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, "6"));
  QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_6, Qt::NoModifier, "6"));
  // With 2 the keys are dropped as well: press and release of 6 count as two, and the text stays
  // "5".
  EXPECT_EQ(FlushPendingInput(2), 2);
  EXPECT_EQ(edit->text(), "5");
  EXPECT_EQ(FlushPendingInput(0), 0);
}

}  // namespace
}  // namespace varnel
