// Table T1's cart in English on a real X server without a window manager,
// captured from the screen: its VAT with the rate before anything is paid,
// and what remains once a part is paid, every caption in English.
#include <gtest/gtest.h>

#include "SalesPaymentTestSupport.h"
#include "support/RealScreen.h"
#include "support/RealScreenChecks.h"
#include "tables/screens/untDutchPaySectionFrame.h"

namespace varnel::test {
namespace {

class SalesTableRealScreenTest : public SalesPaymentTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SalesPaymentTest::SetUp());
    ASSERT_TRUE(OnRealXServer());
    SetDesktopColor(kDesktopColor);
  }
  // The screen at the desktop's top left, laid out and painted.
  TfrmSalesMain* Show() {
    TfrmSalesMain* s = Open();
    s->move(0, 0);
    EXPECT_TRUE(WaitUntilShown(s));
    return s;
  }
  // A first share of 3,000 through the split-payment panel and the scripted popup.
  void PayAFirstShare(TfrmSalesMain* s) {
    s->DutchPayClick();
    for (char c : std::string("3000")) Tap(s->DutchPaySection()->Key(std::string(1, c)));
    Tap(s->DutchPaySection()->ProceedButton());
    Tap(s->DutchPaySection()->CancelButton());
  }
};

TEST_F(SalesTableRealScreenTest, ATablesCartInEnglishShowsNoKoreanBeforeOrAfterAPartIsPaid) {
  TfrmSalesMain* s = Show();
  OpenSavedTable();
  SettleScreen();
  QImage shot = SaveScreenCapture("real-sales-table-en-vat", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(FromQ(s->lblTaxLabel->text()), "VAT (10%)");
  ASSERT_TRUE(s->lblTaxLabel->isVisible());
  ExpectInk(shot, OnScreen(s->lblTaxLabel), "the VAT caption");
  EXPECT_EQ(KoreanShownIn(s), std::vector<std::string>{});

  PayAFirstShare(s);
  ASSERT_EQ(s->SalesFlow().GetTableRemainingAmount(table_), 9000);
  SettleScreen();
  shot = SaveScreenCapture("real-sales-table-en-remaining", QRect(0, 0, 1024, 768));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(FromQ(s->lblTotalLabel->text()), "Remaining");
  ASSERT_TRUE(s->lblTotalLabel->isVisible());
  ExpectInk(shot, OnScreen(s->lblTotalLabel), "the remaining caption");
  EXPECT_EQ(FromQ(s->lblTotalValue->text()), "9,000");
  EXPECT_EQ(KoreanShownIn(s), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnel::test
