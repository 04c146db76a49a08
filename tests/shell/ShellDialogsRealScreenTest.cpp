// The social sign-in wait dialog in its popup host and the update notes
// card, each over the main window on a real X server without a window
// manager or compositing manager, captured from the screen itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "backoffice/ServerAuthService.h"
#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "shell/untUpdateNotes.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeScreens.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"
#include "support/ScriptedMessageDialogs.h"

namespace varnel {
namespace {

// Opens a real dialog over the main window and judges it from what the screen showed. Each test
// first registers two callbacks for the dialog's type, one that examines it and one that taps it
// shut, and only then makes the call that opens it. What the examination gathers stays in the
// capture record, which is judged after the dialog has closed, together with its place over the
// main window.
class ShellDialogsRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    SetAppLang(TAppLang::English);
  }
};

TEST_F(ShellDialogsRealScreenTest, TheSocialSignInWaitShowsTheCodeCentredOverTheMainWindow) {
  TServerSessionService::ResetForTests();
  test::TBackOfficeDouble office;
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  test::TScriptedMessageDialogs boxes;
  test::TRecordingOpener browser;
  test::TSocialFlowScript script;
  // The flow is scripted with pending alone, so the tap on Cancel ends the dialog and not a
  // finished sign-in.
  script.Statuses = {"pending"};
  office.ScriptSocialFlows(script);
  test::TDialogCapture c;
  // This must stand before Execute, which returns only once the dialog has ended; registered
  // later, nothing would tap Cancel.
  test::WhenDialogCaptured<TfrmSocialLoginWaitDialog>(
      "real-social-login-wait", c,
      [](TfrmSocialLoginWaitDialog* d, test::TDialogCapture& c) {
        EXPECT_EQ(d->CodeLabel()->text().toStdString(), "K7P 2QX");
        // Four pixels in from the left and the bottom edge lies bare body, clear of the texts
        // checked below.
        c.Fill(d, QPoint(4, d->height() - 4), ToQColor(d->Color()), "the dialog's body");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->CodeHintLabel(), "the code hint");
        c.Text(d->CodeLabel(), "the code");
        c.Text(d->StatusLabel(), "the status");
        c.Text(d->ReopenButton(), "the reopen caption");
        c.Text(d->CancelButton(), "the Cancel caption");
      },
      [](TfrmSocialLoginWaitDialog* d) { test::Tap(d->CancelButton()); });
  TfrmSocialLoginWaitDialog dialog(main_.get(), "Kakao", "kakao");
  std::string message;
  // A cancelled wait returns false and leaves the message empty, so the caller has no error to
  // show.
  EXPECT_FALSE(dialog.Execute(message));
  EXPECT_EQ(message, "");
  // The page was opened once by the dialog itself, as the reopen button is never tapped here.
  EXPECT_EQ(browser.Urls.size(), 1u);
  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(main_.get()));
  // The poll workers are reaped while the office double still lives and the base URL still points
  // to it.
  TServerAuthService::ReapPollWorkers(true);
  ::unsetenv("VARNEL_SERVER_BASE_URL");
  TServerSessionService::ResetForTests();
}

TEST_F(ShellDialogsRealScreenTest, TheUpdateNotesCardShowsTheCheckMarkVersionAndNotes) {
  test::TDialogCapture c;
  std::string version, notes;
  test::WhenDialogCaptured<TfrmUpdateNotes>(
      "real-update-notes", c,
      [&](TfrmUpdateNotes* d, test::TDialogCapture& c) {
        // The shown texts are copied out while the card exists; the checks on them run after it
        // has closed.
        version = test::ShownTexts(d->VersionLabel());
        notes = test::ShownTexts(d->NotesBox());
        c.Fill(d, QPoint(d->width() / 2, 6), ToQColor(TAppCardDialog::BackgroundColor()), "the card's body");
        c.ButtonFill(d->OkButton(), d->OkButton()->Color(), "the OK button");
        c.Text(d->IconBox(), "the check mark");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->VersionLabel(), "the version");
        // A scroll area paints its content on its viewport, so that is the widget to look at for
        // the notes.
        c.Text(d->NotesBox()->viewport(), "the notes");
      },
      [](TfrmUpdateNotes* d) { test::Tap(d->OkButton()); });
  TfrmUpdateNotes::ShowNotes(main_.get(), "1.8.0",
                             "1.8.0\n- Receipts print faster\n- The orders board keeps its place\n\n* Fixes");
  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(main_.get()));
  EXPECT_NE(version.find("1.8.0"), std::string::npos) << version;
  EXPECT_NE(notes.find("Receipts print faster"), std::string::npos) << notes;
  EXPECT_NE(notes.find("The orders board keeps its place"), std::string::npos) << notes;
}

}  // namespace
}  // namespace varnel
