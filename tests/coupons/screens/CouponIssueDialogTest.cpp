// The coupon issue dialog offscreen: its two-digit keypad, the 1-to-10 rule,
// a real batch through the issue service and the summary of both kinds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponIssueDialog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "support/CardDialogTest.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCouponIssueDialog;

// A saved amount type and one service are shared by the tests. The dialogs hold a plain pointer to
// service_, so none may outlive the fixture; those from Make are locals of the test body and go
// first.
class CouponIssueDialogTest : public CardDialogTest {
 protected:
  void SetUp() override {
    CardDialogTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
    type_.name = "Welcome";
    type_.discount_kind = dkAmount;
    type_.discount_amount_minor = 3000;
    type_.valid_days = 30;
    // Comes after the base's SetUp, which prepares the database. Saving also fills in
    // type_.definition_id, which is not set by hand.
    service_.SaveDefinition(type_);
  }
  void TearDown() override {
    TMultiPosSettingsService::ResetForTests();
    CardDialogTest::TearDown();
  }
  // Builds the dialog without running it modally, so a test can tap, look and tap again in a
  // straight line.
  std::unique_ptr<TDialog> Make() {
    return std::make_unique<TDialog>(TStoreContextService::GetStoreId(), type_, &service_);
  }
  static std::string Text(TDialog& d) { return FromQ(d.edtQuantity->text()); }

  TCouponIssueService service_;
  TCouponDefinition type_;
};

TEST_F(CouponIssueDialogTest, TheFirstDigitReplacesThePresetAndAThirdIsIgnored) {
  auto d = Make();
  EXPECT_EQ(Text(*d), "1");
  // The preset 1 counts as replaceable, so the 3 takes its place.
  Tap(d->btnDigits[3]);
  EXPECT_EQ(Text(*d), "3") << "3, not 13";
  Tap(d->btnClear);
  Tap(d->btnDigits[1]);
  Tap(d->btnDigits[0]);
  EXPECT_EQ(Text(*d), "10");
  Tap(d->btnDigits[5]);
  EXPECT_EQ(Text(*d), "10") << "two digits at most";
  // Deletes work from the end: 10, then 1, then empty.
  Tap(d->btnDelete);
  EXPECT_EQ(Text(*d), "1");
  Tap(d->btnDelete);
  EXPECT_EQ(Text(*d), "");
  // 72 is far above the limit and is still accepted here. The keypad limits just the number of
  // digits; the range is checked on confirming.
  Tap(d->btnDigits[7]);
  Tap(d->btnDigits[2]);
  EXPECT_EQ(Text(*d), "72") << "after emptying, the next digit starts a new number";
}

TEST_F(CouponIssueDialogTest, QuantitiesOutsideOneToTenAreRefusedBeforeAnyRow) {
  // 0 and 11 lie right beside the allowed range; the other three hold no number at all.
  for (const char* typed : {"0", "11", "", "x", " "}) {
    SCOPED_TRACE(typed);
    auto d = Make();
    d->edtQuantity->setText(typed);
    const size_t before = boxes_->Shown.size();
    Tap(d->btnConfirmIssue);
    ASSERT_EQ(boxes_->Shown.size(), before + 1);
    EXPECT_EQ(LastMessage(), "Issue quantity must be 1 to 10.");
    EXPECT_EQ(d->IssuedCount(), 0);
    // Appending would give 04 after the 0, and after 11 the key would be ignored as a third digit.
    Tap(d->btnDigits[4]);
    EXPECT_EQ(Text(*d), "4") << "the next key replaces the refused text";
  }
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM issued_coupons"), "0");
}

TEST_F(CouponIssueDialogTest, IssueMakesTheBatchAndReportsItsSize) {
  // Starts at a value no batch can have, so the 4 must come from Execute.
  int issued = -1;
  std::string summary;
  WhenModalShows<TDialog>([&](TDialog* d) {
    summary = FromQ(d->lblSummary->text());
    Tap(d->btnDigits[4]);
    SaveScreenshot(d, "coupon-issue-dialog");
    Tap(d->btnConfirmIssue);
  });
  EXPECT_TRUE(TDialog::Execute(TStoreContextService::GetStoreId(), type_, &service_, issued));
  EXPECT_EQ(issued, 4);
  EXPECT_EQ(summary, "Welcome · 3,000");
  // Counting distinct codes checks two things at once: four rows were written and no two share a
  // code.
  EXPECT_EQ(QueryText("SELECT COUNT(DISTINCT coupon_code) FROM issued_coupons"), "4");

  // Cancel issues nothing.
  WhenModalShows<TDialog>([](TDialog* d) { Tap(d->btnCancel); });
  EXPECT_FALSE(TDialog::Execute(TStoreContextService::GetStoreId(), type_, &service_, issued));
  // The variable still held 4 from the first run, so a cancelled dialog must write the 0 itself.
  EXPECT_EQ(issued, 0);
}

TEST_F(CouponIssueDialogTest, APercentSummaryAndAServiceRefusalThatKeepsTheDialogOpen) {
  TCouponDefinition percent = type_;
  // The copy carries the first type's id. Cleared, it is saved as a type of its own and does not
  // overwrite Welcome.
  percent.definition_id.clear();
  percent.name = "Ten off";
  percent.discount_kind = dkPercent;
  // The copied amount of 3000 is still set, yet the summary shows 10%: the kind decides which
  // value is used.
  percent.discount_percent = 10;
  service_.SaveDefinition(percent);
  SetAppLang(TAppLang::Korean);
  auto d = std::make_unique<TDialog>(TStoreContextService::GetStoreId(), percent, &service_);
  EXPECT_EQ(FromQ(d->lblSummary->text()), "Ten off · 10%");
  SaveScreenshot(d.get(), "coupon-issue-dialog-ko");

  // The role changes after the type is saved and the dialog is built, so that the refusal comes at
  // the moment of issuing. The reset makes the service take up the new role.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TMultiPosSettingsService::ResetForTests();
  // The preset quantity of 1 is valid, so the dialog's own range check lets it through to the
  // service.
  Tap(d->btnConfirmIssue);
  EXPECT_EQ(LastMessage(), "쿠폰은 메인 포스에서만 관리할 수 있습니다.");
  EXPECT_EQ(d->IssuedCount(), 0);
  EXPECT_FALSE(d->Busy());
  EXPECT_TRUE(d->btnConfirmIssue->isEnabled()) << "the controls work again";
  EXPECT_TRUE(d->lblStatus->text().isEmpty());
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM issued_coupons"), "0");
}

}  // namespace
}  // namespace varnel::test
