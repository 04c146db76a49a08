// The member lookup dialog and the register dialog it opens, on a real X
// server without a window manager or compositing manager, over a main
// window, each captured from the screen itself.
#include <gtest/gtest.h>

#include "core/MessageBoxCompat.h"
#include "customers/CustomerRepository.h"
#include "customers/screens/untCustomerLookupDialog.h"
#include "customers/screens/untCustomerRegisterDialog.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/RealScreenMainWindow.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class CustomerDialogsRealScreenTest : public test::RealScreenMainWindowTest {
 protected:
  void SetUp() override {
    RealScreenMainWindowTest::SetUp();
    boxes_ = std::make_unique<test::TScriptedMessageDialogs>();
    boxes_->InstallCardHook();
  }
  void TearDown() override {
    SetAppMessageBoxHook(nullptr);
    boxes_.reset();
    RealScreenMainWindowTest::TearDown();
  }
  // The card is centred on the main window and no desktop shows through it.
  void ExpectCentredCard(const QImage& shot, const QRect& card) {
    test::ExpectCentredOver(card, test::OnScreen(main_.get()));
    EXPECT_EQ(test::CountNear(shot, card, test::kDesktopColor), 0) << "desktop shows inside the card";
  }
  std::unique_ptr<test::TScriptedMessageDialogs> boxes_;
};

TEST_F(CustomerDialogsRealScreenTest, TheLookupListsMatchesAndTheRegisterCardOpensFromIt) {
  SetAppLang(TAppLang::English);
  std::string message;
  TCustomerSummary s;
  for (const char* phone : {"010-1000-4321", "010-2000-4321", "010-3000-4321", "010-4000-4321", "010-5000-4321"})
    ASSERT_TRUE(TCustomerRepository().SaveMember("Member", phone, message, s, ""));
  QImage lookupShot, registerShot;
  QRect lookupCard, registerCard, findButton, firstRow;
  test::WhenModalShows<TfrmCustomerLookupDialog>([&](TfrmCustomerLookupDialog* d) {
    test::WaitUntilShown(d);
    d->PhoneEdit()->setText("4321");
    test::Tap(d->FindButton());
    test::SettleScreen();
    lookupCard = test::OnScreen(d);
    findButton = test::OnScreen(d->FindButton());
    firstRow = test::OnScreen(d->ResultButtons()[0]);
    lookupShot = test::SaveScreenCapture("real-customer-lookup-dialog", QRect(0, 0, 1080, 740));
    test::WhenModalShows<TfrmCustomerRegisterDialog>([&](TfrmCustomerRegisterDialog* r) {
      test::WaitUntilShown(r);
      r->PhoneEdit()->setText("01077778888");
      r->FillName();
      test::SettleScreen();
      registerCard = test::OnScreen(r);
      registerShot = test::SaveScreenCapture("real-customer-register-dialog", QRect(0, 0, 1080, 740));
      test::Tap(r->RegisterButton());
    });
    test::Tap(d->RegisterButton());
  });
  TCustomerSummary chosen;
  EXPECT_TRUE(TfrmCustomerLookupDialog::Execute(nullptr, chosen));
  EXPECT_EQ(chosen.Name, "손님-8888");
  ASSERT_FALSE(lookupShot.isNull());
  ASSERT_FALSE(registerShot.isNull());

  ExpectCentredCard(lookupShot, lookupCard);
  ExpectCentredCard(registerShot, registerCard);
  // Opened over the lookup, the register card covers it: no edge of the
  // lookup sticks out beside it.
  EXPECT_LE(registerCard.left(), lookupCard.left()) << "the lookup shows on the left";
  EXPECT_GE(registerCard.right(), lookupCard.right()) << "the lookup shows on the right";
  // The tapped Find button shows one of its primary blues.
  const QColor find = lookupShot.pixelColor(findButton.left() + 6, findButton.center().y());
  EXPECT_TRUE(test::ColorNear(find, QColor(0x3B, 0x82, 0xF6), 6) || test::ColorNear(find, QColor(0x25, 0x78, 0xE9), 6) ||
              test::ColorNear(find, QColor(0x12, 0x61, 0xD2), 6))
      << test::ColorText(find);
  int dark = 0;
  for (int y = firstRow.top(); y <= firstRow.bottom(); ++y)
    for (int x = firstRow.left(); x <= firstRow.right(); ++x) dark += test::Brightness(lookupShot.pixelColor(x, y)) < 100;
  EXPECT_GT(dark, 10) << "the first result's caption was drawn";
}

}  // namespace
}  // namespace varnel
