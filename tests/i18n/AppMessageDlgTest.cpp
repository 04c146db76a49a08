/*
 * Pins down which dialog the message entry points open and what they return, with a scripted fake
 * in place of the screen. Tests queue replies in Answers, call an entry point and inspect what the
 * fake recorded in Shown. With the card hook installed, the common button sets go to it as
 * message-box flags, and its ID reply is turned into an mr result. Without the hook they open a
 * question dialog with localised captions. Other button sets go to the standard dialog.
 */
#include <gtest/gtest.h>

#include "I18nTestEnv.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "support/ScriptedMessageDialogs.h"

namespace varnel {
namespace {

using test::TScriptedMessageDialogs;
using test::TShownDialog;
using TKind = TShownDialog::TKind;

class AppMessageDlgTest : public test::I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    // Has to follow the base SetUp, which clears the dialogs pointer. The base TearDown clears it
    // again before dialogs_ is destroyed.
    SetMessageDialogs(&dialogs_);
  }
  TScriptedMessageDialogs dialogs_;
};

TEST_F(AppMessageDlgTest, TitlesByDialogType) {
  // Both tables are indexed by the dialog type number; types 4 and 5 share the notice title.
  const char* korean[] = {"경고", "오류", "정보", "확인", "알림", "알림"};
  const char* english[] = {"Warning", "Error", "Information", "Confirmation", "Notice", "Notice"};
  for (int type = 0; type <= 5; ++type) {
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(UiTextDialogTitle(type), korean[type]);
    SetAppLang(TAppLang::English);
    EXPECT_EQ(UiTextDialogTitle(type), english[type]);
  }
  SetAppLang(TAppLang::Spanish);
  EXPECT_EQ(UiTextDialogTitle(mtWarning), "Advertencia");
}

// Each row gives the flags a button set turns into and the mr result for one reply. Closing the
// box counts as the cautious choice: No for yes/no, Cancel where there is one, Abort for
// abort/retry/ignore.
TEST_F(AppMessageDlgTest, OnTheCardBoxFlagsAndResults) {
  dialogs_.InstallCardHook();
  struct TCase {
    int Type;
    TMsgDlgButtons Buttons;
    int Answer;  // 0: closed without a button
    unsigned Flags;
    int Expected;
  } cases[] = {
      {mtConfirmation, mbYesNo, IDYES, MB_ICONQUESTION | MB_YESNO, mrYes},
      {mtConfirmation, mbYesNo, 0, MB_ICONQUESTION | MB_YESNO, mrNo},
      {mtWarning, mbYesNoCancel, IDNO, MB_ICONWARNING | MB_YESNOCANCEL, mrNo},
      {mtWarning, mbYesNoCancel, 0, MB_ICONWARNING | MB_YESNOCANCEL, mrCancel},
      {mtError, mbOKCancel, IDOK, MB_ICONERROR | MB_OKCANCEL, mrOk},
      {mtError, mbOKCancel, 0, MB_ICONERROR | MB_OKCANCEL, mrCancel},
      {mtInformation, mbAbortRetryIgnore, IDRETRY, MB_ICONINFORMATION | MB_ABORTRETRYIGNORE, mrRetry},
      {mtInformation, mbAbortRetryIgnore, IDIGNORE, MB_ICONINFORMATION | MB_ABORTRETRYIGNORE, mrIgnore},
      {mtInformation, mbAbortRetryIgnore, 0, MB_ICONINFORMATION | MB_ABORTRETRYIGNORE, mrAbort},
      {mtCustom, mbOK, IDCANCEL, MB_ICONWARNING | MB_OK, mrOk},  // OK whatever the box says
      {17, mbOK, 0, MB_ICONWARNING | MB_OK, mrOk},
  };
  for (const auto& c : cases) {
    dialogs_.Shown.clear();
    // With nothing queued the fake answers as a closed box would, so rows with 0 leave the queue
    // empty.
    if (c.Answer) dialogs_.Answers.push_back(c.Answer);
    EXPECT_EQ(AppMessageDlg("저장할까요?", c.Type, c.Buttons, 77), c.Expected) << c.Flags;
    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    EXPECT_EQ(dialogs_.Shown[0].Kind, TKind::Hook);
    EXPECT_EQ(dialogs_.Shown[0].Flags, c.Flags);
    EXPECT_EQ(dialogs_.Shown[0].Text, "저장할까요?");
  }
  dialogs_.Shown.clear();
  // A custom dialog carries the warning icon, as the table shows, but has the notice title.
  AppMessageDlg("m", mtCustom, mbOK, 0);
  EXPECT_EQ(dialogs_.Shown[0].Caption, "알림");
}

TEST_F(AppMessageDlgTest, OtherButtonSetsGoToTheStandardDialogEvenWithTheCardBox) {
  dialogs_.InstallCardHook();
  dialogs_.Answers.push_back(mrHelp);
  // A set with Help has no message-box flags to match, so the hook is passed over. The reply is
  // already an mr value and comes back unchanged, and the help context and localised title are
  // handed on.
  EXPECT_EQ(AppMessageDlg("Help?", mtConfirmation, mbYes | mbNo | mbHelp, 12), mrHelp);
  ASSERT_EQ(dialogs_.Shown.size(), 1u);
  const TShownDialog& d = dialogs_.Shown[0];
  EXPECT_EQ(d.Kind, TKind::Standard);
  EXPECT_EQ(d.Buttons, mbYes | mbNo | mbHelp);
  EXPECT_EQ(d.HelpContext, 12);
  EXPECT_EQ(d.DialogType, mtConfirmation);
  EXPECT_EQ(d.Caption, "확인");
}

TEST_F(AppMessageDlgTest, BeforeTheHookTheQuestionDialogHasLocalisedButtons) {
  using B = std::vector<TMsgDlgButtonDef>;
  struct TCase {
    TAppLang Lang;
    TMsgDlgButtons Buttons;
    B Expected;
  } cases[] = {
      {TAppLang::Korean, mbYesNo, B{{mrYes, "예(&Y)"}, {mrNo, "아니오(&N)"}}},
      {TAppLang::English, mbYesNo, B{{mrYes, "&Yes"}, {mrNo, "&No"}}},
      {TAppLang::Japanese, mbYesNo, B{{mrYes, "はい(&Y)"}, {mrNo, "いいえ(&N)"}}},
      {TAppLang::Korean, mbOK, B{{mrOk, "확인(&O)"}}},
      {TAppLang::English, mbOKCancel, B{{mrOk, "&OK"}, {mrCancel, "Cancel"}}},
      {TAppLang::Korean, mbYesNoCancel, B{{mrYes, "예(&Y)"}, {mrNo, "아니오(&N)"}, {mrCancel, "취소"}}},
      {TAppLang::English, mbAbortRetryIgnore, B{{mrAbort, "Abort"}, {mrRetry, "Retry"}, {mrIgnore, "Ignore"}}},
      {TAppLang::Portuguese, mbAbortRetryIgnore,
       B{{mrAbort, "Anular"}, {mrRetry, "Tentar novamente"}, {mrIgnore, "Ignorar"}}},
  };
  for (const auto& c : cases) {
    SetAppLang(c.Lang);
    dialogs_.Shown.clear();
    // The reply is the last button of each set, for example mrIgnore for abort/retry/ignore, and
    // has to come back unchanged.
    dialogs_.Answers.push_back(c.Expected.back().ModalResult);
    EXPECT_EQ(AppMessageDlg("?", mtConfirmation, c.Buttons, 5), c.Expected.back().ModalResult);
    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    EXPECT_EQ(dialogs_.Shown[0].Kind, TKind::Question);
    // Compares order, results and captions at once, including which captions carry a shortcut
    // letter.
    EXPECT_EQ(dialogs_.Shown[0].ButtonDefs, c.Expected) << AppLangCode(c.Lang);
    EXPECT_EQ(dialogs_.Shown[0].HelpContext, 5);
  }
  SetAppLang(TAppLang::Korean);
  // The loop answers with the last button each time, so a first button is checked here.
  dialogs_.Answers.push_back(mrYes);
  EXPECT_EQ(AppMessageDlg("?", mtConfirmation, mbYesNo, 0), mrYes);
}

TEST_F(AppMessageDlgTest, ShowMessageIsAnInformationBoxWithOneOk) {
  // No reply is queued: the fake closes the box, and AppShowMessage has no result to check.
  AppShowMessage("저장했습니다.");
  ASSERT_EQ(dialogs_.Shown.size(), 1u);
  EXPECT_EQ(dialogs_.Shown[0].Kind, TKind::Question);
  EXPECT_EQ(dialogs_.Shown[0].DialogType, mtInformation);
  EXPECT_EQ(dialogs_.Shown[0].Caption, "정보");
  EXPECT_EQ(dialogs_.Shown[0].ButtonDefs, (std::vector<TMsgDlgButtonDef>{{mrOk, "확인(&O)"}}));
  dialogs_.InstallCardHook();
  AppShowMessage("done");
  EXPECT_EQ(dialogs_.Shown.back().Kind, TKind::Hook);
  EXPECT_EQ(dialogs_.Shown.back().Flags, MB_ICONINFORMATION | MB_OK);
}

TEST_F(AppMessageDlgTest, AppMessageBoxUsesTheHookElseTheDefaultBox) {
  dialogs_.Answers.push_back(IDRETRY);
  // AppMessageBox returns the ID value itself, without the change to mr values that AppMessageDlg
  // makes.
  EXPECT_EQ(AppMessageBox(nullptr, "text", "Varnel AI", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  EXPECT_EQ(dialogs_.Shown.back().Kind, TKind::MessageBox);
  EXPECT_EQ(DefaultMessageBox(nullptr, "", "Varnel AI", MB_OK | MB_ICONINFORMATION), IDOK);
  dialogs_.InstallCardHook();
  EXPECT_TRUE(IsAppMessageBoxHookInstalled());
  // Nothing is queued, so this is the result of a closed yes/no box.
  EXPECT_EQ(AppMessageBox(nullptr, "text", "Varnel AI", MB_YESNO), IDNO);
  EXPECT_EQ(dialogs_.Shown.back().Kind, TKind::Hook);
  EXPECT_EQ(DefaultMessageBox(nullptr, "text", "Varnel AI", MB_OK), IDOK);  // never the hook
  EXPECT_EQ(dialogs_.Shown.back().Kind, TKind::MessageBox);
  SetAppMessageBoxHook(nullptr);
  EXPECT_FALSE(IsAppMessageBoxHookInstalled());
}

// The flags version looks at the buttons and ignores the icon bits. For a dialog's button set, No
// comes before Yes and Help, OK before Help, and Retry before Ignore.
TEST(MessageBoxClosed, DefaultResultsOfTheBoxes) {
  EXPECT_EQ(MessageBoxClosedResult(MB_OK), IDOK);
  EXPECT_EQ(MessageBoxClosedResult(MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxClosedResult(MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxClosedResult(MB_ABORTRETRYIGNORE), IDABORT);
  EXPECT_EQ(MessageBoxClosedResult(MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageDialogClosedResult(mbYes | mbNo | mbHelp), mrNo);
  EXPECT_EQ(MessageDialogClosedResult(mbOK | mbHelp), mrOk);
  EXPECT_EQ(MessageDialogClosedResult(mbRetry | mbIgnore), mrRetry);
}

}  // namespace
}  // namespace varnel
