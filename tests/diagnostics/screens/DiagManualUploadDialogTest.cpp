// The "Send diagnostic log" card in its popup host, driven as a cashier
// would: the store name comes in prefilled and can be corrected, a blank name
// is refused and keeps the card open, Send gives the trimmed values, Cancel
// gives nothing. Screenshots in both languages.
#include <gtest/gtest.h>

#include <QTest>

#include <string>

#include "diagnostics/screens/untDiagManualUploadDialog.h"
#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TDialog = TfrmDiagManualUploadDialog;

class DiagManualUploadDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    boxes_.InstallCardHook();
  }
  void TearDown() override {
    SetAppMessageBoxHook(nullptr);
    SetAppLang(TAppLang::Korean);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Opens the card through its entry point and lets act drive it.
  bool Run(std::string& name, std::string& memo, const std::function<void(TDialog*)>& act) {
    bool acted = false;
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      TDialog* d = host->findChild<TDialog*>();
      ASSERT_NE(d, nullptr);
      acted = true;
      act(d);
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->btnCancel);
    });
    const bool sent = TDialog::Execute(nullptr, name, memo);
    EXPECT_TRUE(acted) << "the card never showed";
    return sent;
  }
  TScriptedMessageDialogs boxes_;
};

TEST_F(DiagManualUploadDialogTest, SendGivesTheCorrectedNameAndMemo) {
  SetAppLang(TAppLang::English);
  std::string name = "Cafe One";
  std::string memo;
  const bool sent = Run(name, memo, [](TDialog* d) {
    EXPECT_EQ(FromQ(d->edtStoreName->text()), "Cafe One");
    EXPECT_EQ(FromQ(d->lblTitle->text()), "Send diagnostic log");
    d->edtStoreName->selectAll();
    QTest::keyClicks(d->edtStoreName, "  Cafe Two ");
    QTest::keyClicks(d->memMemo, "printer stops ");
    SaveScreenshot(d, "diag_manual_upload_dialog_en");
    Tap(d->btnSend);
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(name, "Cafe Two");
  EXPECT_EQ(memo, "printer stops");
  EXPECT_TRUE(boxes_.Shown.empty());
}

TEST_F(DiagManualUploadDialogTest, ABlankNameIsRefusedAndCancelSendsNothing) {
  std::string name;
  std::string memo = "kept";
  const bool sent = Run(name, memo, [this](TDialog* d) {
    EXPECT_EQ(FromQ(d->lblTitle->text()), "진단 로그 보내기");
    QTest::keyClicks(d->edtStoreName, "   ");
    Tap(d->btnSend);
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "매장명을 입력하세요.");
    EXPECT_TRUE(d->isVisible()) << "the card stays open";
    SaveScreenshot(d, "diag_manual_upload_dialog_ko");
    Tap(d->btnCancel);
  });
  EXPECT_FALSE(sent);
  EXPECT_EQ(name, "");
  EXPECT_EQ(memo, "kept");
}

}  // namespace
}  // namespace varnel::test
