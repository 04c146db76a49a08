// The exception display on a real X server without a window manager or
// compositing manager: a switch of the settings whose write the database
// refuses (a trigger made in the sqlite3 shell) brings up the program's
// warning card over the main window, captured from the screen itself.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsOrderPrintSection.h"
#include "shell/AppExceptionDisplay.h"
#include "support/RealScreenChecks.h"
#include "support/RealScreenMainWindow.h"
#include "support/TestEnv.h"
#include "ui/AppMessageDialog.h"

namespace varnel {
namespace {

class ExceptionDisplayRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    SetAppLang(TAppLang::English);
    InstallCardMessageBox();
    InstallExceptionDisplay();
  }
  void TearDown() override {
    UninstallExceptionDisplay();
    UninstallCardMessageBox();
    TServerSessionService::ResetForTests();
    RealScreenMainWindowTest::TearDown();
  }
};

TEST_F(ExceptionDisplayRealScreenTest, ARefusedWriteShowsTheWarningCardOverTheMainWindow) {
  auto* settings = new TfrmSettings(main_.get());
  settings->setGeometry(main_->rect());
  settings->show();
  settings->ShowSection(TfrmSettings::kOrderPrintSection);
  auto* section =
      qobject_cast<TfraSettingsOrderPrintSection*>(settings->CreatedSectionFrame(TfrmSettings::kOrderPrintSection));
  ASSERT_NE(section, nullptr);
  test::SettleScreen();
  ASSERT_TRUE(section->chkKitchenAutoPrint->isChecked());
  test::SqliteShellWrite(DbPath(), "CREATE TRIGGER refuse_settings BEFORE INSERT ON app_settings BEGIN SELECT "
                                   "RAISE(ABORT, 'settings refused'); END;");

  test::TDialogCapture c;
  std::string title, message;
  int iconKind = -1;
  test::WhenDialogCaptured<TfrmAppMessageDialog>(
      "real-exception-display", c,
      [&](TfrmAppMessageDialog* d, test::TDialogCapture& c) {
        title = d->TitleLabel()->text().toStdString();
        message = d->MessageLabel()->text().toStdString();
        iconKind = d->IconKind();
        c.Fill(d->Icon(), QPoint(10, d->Icon()->height() / 2), QColor(0xFE, 0xF3, 0xC7), "the warning icon's disc");
        c.Text(d->TitleLabel(), "the title");
        c.Text(d->MessageLabel(), "the message");
        c.Text(d->Buttons().at(0), "the OK caption");
      },
      [](TfrmAppMessageDialog* d) { test::Tap(d->Buttons().at(0)); });
  // On the box's mark: the middle of its row lies past its caption.
  const QPoint mark(8, section->chkKitchenAutoPrint->height() / 2);
  test::Press(section->chkKitchenAutoPrint, mark);
  test::Release(section->chkKitchenAutoPrint, mark);
  test::Pump();

  test::ExpectCapture(c);
  test::ExpectCentredOver(c.Frame, test::OnScreen(main_.get()));
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(message, "The action could not be completed: A database rule refused this change.");
  EXPECT_EQ(iconKind, 1) << "the warning icon";
  // Closed, the program goes on with the stored value on the screen.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(section->chkKitchenAutoPrint->isChecked());
  EXPECT_EQ(TrimText(test::SqliteShell(DbPath(), "SELECT count(*) FROM app_settings WHERE setting_key = "
                                                 "'kitchen_print_enabled'")),
            "0");
}

}  // namespace
}  // namespace varnel
