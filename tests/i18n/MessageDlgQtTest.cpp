// The toolkit's dialogs behind the message-box entry points, driven offscreen
// as a cashier would: find the box, look at it, press a button or a key.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "I18nTestEnv.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "ui/QtMessageDialogs.h"

namespace varnel {
namespace {

// Runs act on the modal message box as soon as it shows.
void WhenBoxShows(std::function<void(QMessageBox*)> act, int triesLeft = 300) {
  // The dialog calls block, so this has to be armed before them; the timer then fires inside the
  // box's own event loop. The first check and 300 retries, 10 ms apart, cover about three seconds
  // before polling stops.
  QTimer::singleShot(10, [act, triesLeft] {
    // The cast gives null both for no modal widget and for one of another kind, and either way
    // polling goes on.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible()) {
      act(box);
    } else if (triesLeft > 0) {
      WhenBoxShows(act, triesLeft - 1);
    }
  });
}

// Compares the full caption, including the & that marks the shortcut letter. Callers reject the
// box on null, so the blocked dialog call returns and the test fails on its result instead of
// hanging.
QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

QStringList ButtonTextsLeftToRight(QMessageBox* box) {
  QList<QAbstractButton*> buttons = box->buttons();
  // The list from buttons() needn't follow the layout, so the buttons are sorted by their x
  // position within the box. That needs a box already laid out, which is why it is called once the
  // box is visible.
  std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
    return a->mapTo(box, QPoint(0, 0)).x() < b->mapTo(box, QPoint(0, 0)).x();
  });
  QStringList texts;
  for (QAbstractButton* b : buttons) texts << b->text();
  return texts;
}

void SaveScreenshot(QMessageBox* box, const char* name) {
  // Creates missing parent folders too, and succeeds if the folder exists.
  QDir().mkpath(VARNEL_SCREENSHOT_DIR);
  box->grab().save(QString(VARNEL_SCREENSHOT_DIR) + "/" + name);
}

class MessageDlgQtTest : public test::I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    // Comes after the base SetUp, which clears any installed dialogs.
    InstallQtMessageDialogs();
  }
  void TearDown() override {
    UninstallQtMessageDialogs();
    I18nTest::TearDown();
  }
};

TEST_F(MessageDlgQtTest, KoreanYesNoQuestionClickNo) {
  QString title, text;
  QStringList buttons;
  // The lambda may capture locals by reference, because it runs while AppMessageDlg below is still
  // blocking in this function.
  WhenBoxShows([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    buttons = ButtonTextsLeftToRight(box);
    SaveScreenshot(box, "app-message-dlg-yes-no-ko.png");
    QAbstractButton* no = ButtonWithText(box, QString::fromUtf8("아니오(&N)"));
    if (!no) return box->reject();
    QTest::mouseClick(no, Qt::LeftButton);
  });
  // Returns only after the click, so the captured title, text and buttons are filled in before the
  // checks that follow.
  EXPECT_EQ(AppMessageDlg("테이블을 비울까요?", mtConfirmation, mbYesNo, 0), mrNo);
  EXPECT_EQ(title, QString::fromUtf8("확인"));
  EXPECT_EQ(text, QString::fromUtf8("테이블을 비울까요?"));
  EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("예(&Y)"), QString::fromUtf8("아니오(&N)")}));
}

TEST_F(MessageDlgQtTest, EnglishYesNoClickYes) {
  SetAppLang(TAppLang::English);
  WhenBoxShows([&](QMessageBox* box) {
    SaveScreenshot(box, "app-message-dlg-yes-no-en.png");
    // The & belongs to the caption; searching for plain "Yes" would find nothing.
    QAbstractButton* yes = ButtonWithText(box, "&Yes");
    if (!yes) return box->reject();
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_EQ(AppMessageDlg("Clear the table?", mtConfirmation, mbYesNo, 0), mrYes);
}

TEST_F(MessageDlgQtTest, EscapeClosesOkCancelWithCancel) {
  SetAppLang(TAppLang::Spanish);
  QStringList buttons;
  WhenBoxShows([&](QMessageBox* box) {
    buttons = ButtonTextsLeftToRight(box);
    // No button is pressed: Escape alone has to give the Cancel result.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(AppMessageDlg("¿Continuar?", mtWarning, mbOKCancel, 0), mrCancel);
  EXPECT_EQ(buttons, (QStringList{"&Aceptar", "Cancelar"}));
}

TEST_F(MessageDlgQtTest, JapaneseAbortRetryIgnoreClickRetry) {
  SetAppLang(TAppLang::Japanese);
  QString title;
  QStringList leftToRight;
  WhenBoxShows([&](QMessageBox* box) {
    title = box->windowTitle();
    leftToRight = ButtonTextsLeftToRight(box);
    SaveScreenshot(box, "app-message-dlg-abort-retry-ignore-ja.png");
    QAbstractButton* retry = ButtonWithText(box, QString::fromUtf8("再試行"));
    if (!retry) return box->reject();
    QTest::mouseClick(retry, Qt::LeftButton);
  });
  EXPECT_EQ(AppMessageDlg("プリンターに接続できません。", mtError, mbAbortRetryIgnore, 0), mrRetry);
  EXPECT_EQ(title, QString::fromUtf8("エラー"));
  // Checks the order on screen, which the captions alone wouldn't show.
  EXPECT_EQ(leftToRight, (QStringList{QString::fromUtf8("中止"), QString::fromUtf8("再試行"), QString::fromUtf8("無視")}));
}

TEST_F(MessageDlgQtTest, ShowMessageEnterPressesOk) {
  WhenBoxShows([&](QMessageBox* box) {
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    // Return goes to the box, not to a button, so OK has to be its default.
    QTest::keyClick(box, Qt::Key_Return);
  });
  AppShowMessage("저장했습니다.");
  // AppShowMessage gives no result; getting here shows that the key closed the box.
  SUCCEED();
}

TEST_F(MessageDlgQtTest, OtherButtonSetsUseTheStandardDialog) {
  int count = 0;
  WhenBoxShows([&](QMessageBox* box) {
    count = static_cast<int>(box->buttons().size());
    // The standard dialog is built from the toolkit's own buttons, so No is found by its role and
    // not by a caption.
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  EXPECT_EQ(AppMessageDlg("Help?", mtConfirmation, mbYes | mbNo | mbHelp, 0), mrNo);
  EXPECT_EQ(count, 3);
}

TEST_F(MessageDlgQtTest, DefaultMessageBoxShowsTheSystemStyleBox) {
  QString title;
  QMessageBox::Icon icon{};
  WhenBoxShows([&](QMessageBox* box) {
    title = box->windowTitle();
    icon = box->icon();
    SaveScreenshot(box, "default-message-box-info.png");
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  EXPECT_EQ(DefaultMessageBox(nullptr, "Varnel AI가 이미 실행 중입니다.", "Varnel AI", MB_OK | MB_ICONINFORMATION),
            IDOK);
  EXPECT_EQ(title, "Varnel AI");
  EXPECT_EQ(icon, QMessageBox::Information);

  // Each call serves a single box, so the second one needs its own.
  WhenBoxShows([&](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(DefaultMessageBox(nullptr, "Retry?", "Varnel AI", MB_RETRYCANCEL | MB_ICONERROR), IDCANCEL);
}

}  // namespace
}  // namespace varnel

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is built, so the variable has to be set before that. A
  // value already set is kept, which lets the tests run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living QApplication, so it is created before the tests run and outlives them
  // all.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
