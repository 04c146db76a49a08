// The server login dialog: the recent marks of the last sign-in, what OK
// hands back, button widths for long captions, the sign-up page, and a
// social sign-in cancelled in its wait dialog.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/ServerSessionService.h"
#include "i18n/AppLanguage.h"
#include "shell/untServerLoginDialog.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Runs the server login dialog against a local back office double, with message boxes and browser
// calls recorded instead of shown. Tests of appearance build the dialog and inspect it directly,
// while tests of its result call Execute, which blocks, so the steps to perform inside are
// registered beforehand through WhenLoginShows. Session data and the server address are
// process-wide, so every test sets them up afresh and clears them afterwards.
class ServerLoginDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    opener_ = std::make_unique<TRecordingOpener>();
    SetAppLang(TAppLang::English);
  }
  // Undoes SetUp with the base class last, as it was set up first. The address is unset too, or
  // later tests in this process would point at a double that no longer exists.
  void TearDown() override {
    opener_.reset();
    dialogs_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    TServerSessionService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Acts on the login dialog once its host shows.
  static void WhenLoginShows(std::function<void(TfrmServerLoginDialog*)> act) {
    // The action is copied into the handler, because the handler runs after this function has
    // returned. The dialog is looked up inside its popup host, which is the window that is
    // actually modal.
    WhenModalShows<TAppPopupHostForm>([act](TAppPopupHostForm* host) {
      auto* d = host->findChild<TfrmServerLoginDialog*>();
      ASSERT_NE(d, nullptr);
      act(d);
    });
  }

  TBackOfficeDouble office_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TRecordingOpener> opener_;
};

TEST_F(ServerLoginDialogTest, TheRecentMarksFollowTheLastSignIn) {
  struct TCase {
    const char* Method;
    const char* KakaoBadge;
    const char* GoogleBadge;
    const char* StoreLabel;
  };
  // Each sign-in method marks just its own place: a badge on one of the two buttons, or a suffix
  // on the store label.
  const TCase cases[] = {
      {"google", "", "Recent", "Store ID"},
      {"kakao", "Recent", "", "Store ID"},
      {"store_id", "", "", "Store ID (recent)"},
  };
  for (const TCase& c : cases) {
    // Saving and then clearing leaves a signed-out session, and the last login is set after that
    // so the clearing cannot affect it. The dialog still has to fill in store-42.
    TServerSessionService::SaveSession("tok", "store-42", "Cafe", "0001");
    TServerSessionService::ClearSession();
    TServerSessionService::SetLastLogin(c.Method, "store-42");
    // A new dialog for each case, since the marks are checked straight after construction without
    // showing it.
    TfrmServerLoginDialog d(nullptr);
    EXPECT_EQ(d.btnKakao->BadgeText().toStdString(), c.KakaoBadge) << c.Method;
    EXPECT_EQ(d.btnGoogle->BadgeText().toStdString(), c.GoogleBadge) << c.Method;
    EXPECT_EQ(d.lblStoreId->text().toStdString(), c.StoreLabel) << c.Method;
    EXPECT_EQ(d.edtStoreId->text().toStdString(), "store-42");
    EXPECT_EQ(d.size(), QSize(460, 444));
    SaveScreenshot(&d, std::string("server-login-recent-") + c.Method);
  }
}

TEST_F(ServerLoginDialogTest, OkGivesTheTrimmedStoreIdTheFixedLoginIdAndThePasswordAsTyped) {
  TfrmServerLoginDialog d(nullptr);
  WhenLoginShows([](TfrmServerLoginDialog* dlg) {
    // Spaces around the store id are dropped, but those in the password are kept, as they may be
    // part of it.
    dlg->edtStoreId->setText("  store-7 ");
    dlg->edtPassword->setText(" pass word ");
    EXPECT_EQ(dlg->edtPassword->echoMode(), QLineEdit::Password);
    Tap(dlg->btnLogin);
  });
  std::string storeId, loginId, password;
  EXPECT_TRUE(d.Execute(storeId, loginId, password));
  EXPECT_EQ(storeId, "store-7");
  EXPECT_EQ(loginId, TServerSessionService::GetDefaultLoginId());
  EXPECT_EQ(password, " pass word ");
  EXPECT_FALSE(d.SocialLoginDone);

  TfrmServerLoginDialog cancelled(nullptr);
  WhenLoginShows([](TfrmServerLoginDialog* dlg) {
    dlg->edtStoreId->setText("store-7");
    Tap(dlg->btnCancel);
  });
  // The strings still hold the values of the first run, so finding them empty shows that a cancel
  // clears them and does not merely leave them alone.
  EXPECT_FALSE(cancelled.Execute(storeId, loginId, password));
  EXPECT_EQ(storeId, "");
  EXPECT_EQ(password, "");
}

TEST_F(ServerLoginDialogTest, LongCaptionsWidenTheButtonsAndSignUpNeverReachesLogin) {
  TfrmServerLoginDialog d(nullptr);
  EXPECT_GE(d.btnCancel->width(), 105);
  EXPECT_GE(d.btnLogin->width(), 105);
  // QRect::right() is x + width - 1, hence the extra 1. With a margin of 28 the last pixel is 460
  // - 28 - 1 = 431, and Login ends 10 pixels before Cancel.
  EXPECT_EQ(d.btnCancel->geometry().right(), 460 - 28 - 1);
  EXPECT_EQ(d.btnLogin->geometry().right(), d.btnCancel->x() - 10 - 1);
  d.btnLogin->SetCaption("Sign in to the back office now");
  d.btnSignUp->SetCaption("Create a new account for this store today");
  // New captions take effect on the widths once the layout is run again.
  d.LayoutControls();
  EXPECT_GT(d.btnLogin->width(), 105);
  // Sign-up starts at 28, so a width of at most x - 38 ends it at x - 10, which keeps a gap of 10
  // before Login however long its caption is.
  EXPECT_LE(d.btnSignUp->width(), d.btnLogin->x() - 38);
  EXPECT_LT(d.btnSignUp->geometry().right(), d.btnLogin->x());
  EXPECT_EQ(d.btnSignUp->x(), 28);
  // 404 is the width between the margins, 460 - 2 * 28. A label 40 wide would start at (404 - 40)
  // / 2 + 28 = 210.
  EXPECT_EQ(d.lblOr->x(), (404 - d.lblOr->width()) / 2 + 28);
  SaveScreenshot(&d, "server-login-long-captions");
}

TEST_F(ServerLoginDialogTest, SignUpOpensThePageOrSaysTheBrowserDidNotOpen) {
  TfrmServerLoginDialog d(nullptr);
  Tap(d.btnSignUp);
  Pump();
  ASSERT_EQ(opener_->Urls.size(), 1u);
  EXPECT_EQ(opener_->Urls[0], TServerSessionService::GetBackofficeSignupUrl());
  EXPECT_TRUE(dialogs_->Shown.empty());
  // The opener now reports failure, which must lead to a message. The successful tap before it
  // showed none.
  opener_->Answer = false;
  Tap(d.btnSignUp);
  Pump();
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text, "Unable to open the web browser.");
}

TEST_F(ServerLoginDialogTest, ASocialSignInCancelledInItsWaitDialogLeavesTheLoginOpen) {
  TSocialFlowScript script;
  // The flow reports nothing but "pending", so the sign-in cannot complete before the test cancels
  // it.
  script.Statuses = {"pending"};
  office_.ScriptSocialFlows(script);
  TfrmServerLoginDialog d(nullptr);
  bool stillOpen = false;
  WhenLoginShows([&stillOpen](TfrmServerLoginDialog* dlg) {
    // The wait dialog comes up above this one once the flow has started on
    // its worker, however long a loaded machine takes: look for it until it
    // shows, then cancel it there.
    auto* look = new QTimer(dlg);
    // Shared, because the timer's handler goes on using it after this function has returned.
    // stillOpen can be captured by reference, as the test body is waiting in Execute meanwhile.
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(look, &QTimer::timeout, dlg, [dlg, look, since, &stillOpen] {
      QWidget* top = QApplication::activeModalWidget();
      auto* wait = top ? top->findChild<TfrmSocialLoginWaitDialog*>() : nullptr;
      if (!wait || !wait->isVisible()) {
        // Keeps looking every 5 ms for up to 60 seconds. After that the test fails and cancels the
        // login itself, so that Execute returns instead of hanging.
        if (since->elapsed() < 60000) return;
        look->stop();
        ADD_FAILURE() << "the wait dialog never showed";
        Tap(dlg->btnCancel);
        return;
      }
      // Stopped before the tap, so that the timer cannot fire again and act on a dialog that is
      // closing.
      look->stop();
      Tap(wait->CancelButton());
      // The short delay lets the cancel unwind back to the login dialog. mrNone means that nothing
      // has ended that dialog, and the final tap then closes it so that Execute can return.
      QTimer::singleShot(50, dlg, [dlg, &stillOpen] {
        stillOpen = dlg->isVisible() && dlg->ModalResult() == mrNone;
        Tap(dlg->btnCancel);
      });
    });
    // Started before the tap, because the tap may lead straight into the wait dialog's own event
    // loop, where the timer still fires.
    look->start(5);
    Tap(dlg->btnKakao);
  });
  std::string storeId, loginId, password;
  EXPECT_FALSE(d.Execute(storeId, loginId, password));
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(d.SocialLoginDone);
  EXPECT_TRUE(dialogs_->Shown.empty()) << "a cancel has no text to show";
}

}  // namespace
}  // namespace varnel::test
