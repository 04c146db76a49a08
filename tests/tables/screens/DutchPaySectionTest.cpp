// The split-payment panel on its own: keyed amounts, equal shares with the
// shares already paid, ticked items, and what Proceed and Cancel hand on.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "DutchPayTestLines.h"
#include "i18n/AppLanguage.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untDutchPaySectionFrame.h"

namespace varnel {
namespace {

// Taps through a TfraDutchPaySection as a cashier would and checks the request and quote it hands
// to OnProceed. SetUp builds a new frame for each test and wires its callbacks to request_, quote_
// and cancels_. Each payment starts with BeginSplitPayment, then a tab, the taps and Proceed.
// request_ is empty until a Proceed goes through, so a test can tell a refused tap from an
// accepted one, as long as it resets request_ in between.
class DutchPaySectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    frame_ = std::make_unique<TfraDutchPaySection>();
    frame_->resize(620, 640);
    frame_->OnProceed = [this](TfraDutchPaySection*, const TDutchPayRequest& r, const TDutchPayQuote& q) {
      request_ = r;
      quote_ = q;
    };
    frame_->OnCancel = [this](TfraDutchPaySection*) { ++cancels_; };
  }
  // The frame goes first, while the rest of the fixture still stands. Setting the language back
  // keeps English from leaking into later tests.
  void TearDown() override {
    frame_.reset();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
  // The two defaults of 0 describe a table on which no equal share has been paid yet.
  static TDutchPaySessionInfo Session(int64_t balance, int32_t guests, int32_t paidShares = 0,
                                      int32_t splitGuests = 0) {
    TDutchPaySessionInfo s;
    s.TableId = "t1";
    s.TableName = "Table 1";
    s.GuestCount = guests;
    s.TableBalance = balance;
    s.PaidShareCount = paidShares;
    s.EqualSplitGuestCount = splitGuests;
    return s;
  }
  // Keys are looked up by name and a digit's name is the digit itself. Keys with longer names,
  // such as "back", are tapped on their own.
  void Keys(const std::string& digits) {
    for (char c : digits) test::Tap(frame_->Key(std::string(1, c)));
  }

  std::unique_ptr<TfraDutchPaySection> frame_;
  std::optional<TDutchPayRequest> request_;
  std::optional<TDutchPayQuote> quote_;
  int cancels_ = 0;
};

TEST_F(DutchPaySectionTest, AKeyedAmountIsPaidAndWhatStaysIsShown) {
  test::TScriptedMessageDialogs dialogs;
  frame_->BeginSplitPayment(Session(30000, 3));
  EXPECT_FALSE(frame_->ProceedButton()->isEnabled());
  Keys("12000");
  // Takes back the last digit, 12000 to 1200, and the 0 keyed next makes it 12000 again.
  test::Tap(frame_->Key("back"));
  Keys("0");
  EXPECT_EQ(frame_->EnteredAmount(), 12000);
  EXPECT_TRUE(frame_->ProceedButton()->isEnabled());
  test::SaveScreenshot(frame_.get(), "dutch_pay_amount");
  test::Tap(frame_->ProceedButton());
  ASSERT_TRUE(request_ && quote_);
  EXPECT_EQ(request_->Mode, dpmAmount);
  EXPECT_EQ(request_->Amount, 12000);
  EXPECT_EQ(quote_->PayAmount, 12000);
  EXPECT_EQ(quote_->BalanceAfter, 18000);

  // More than the balance is refused with a message; the full-balance key takes all of it.
  request_.reset();
  // These digits go on after the 12000 already keyed. On their own, 99 would be well within the
  // balance of 30000.
  Keys("99");
  test::Tap(frame_->ProceedButton());
  EXPECT_FALSE(request_.has_value());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  test::Tap(frame_->FullBalanceButton());
  test::Tap(frame_->ProceedButton());
  ASSERT_TRUE(quote_);
  // quote_ was not reset, so it is the new amount that proves this Proceed went through: the
  // earlier quote said 12000.
  EXPECT_EQ(quote_->PayAmount, 30000);
  EXPECT_EQ(quote_->BalanceAfter, 0);
  test::Tap(frame_->Key("C"));
  EXPECT_EQ(frame_->EnteredAmount(), 0);
  test::Tap(frame_->CancelButton());
  EXPECT_EQ(cancels_, 1);
}

TEST_F(DutchPaySectionTest, EqualSharesCountTheGuestsAndKeepTheCountOnceASharePaid) {
  struct TCase {
    const char* Name;
    TDutchPaySessionInfo Info;
    int GuestTaps;   // + (positive) or - (negative) on the guests
    int ShareTaps;   // + on the shares
    int32_t Guests;  // counter after the taps
    int32_t Shares;
  };
  // One guest is raised to two, and three taps on minus leave it there. In the last case 1 of 3
  // shares is paid: the guest count is locked, and five taps on plus stop at the 2 shares still
  // open.
  const TCase cases[] = {
      {"fresh table, three guests, one more", Session(30000, 3), 1, 0, 4, 1},
      {"fresh table, two shares of three", Session(30000, 3), 0, 1, 3, 2},
      {"never fewer than two guests", Session(30000, 1), -3, 0, 2, 1},
      {"a share paid keeps the guest count", Session(20000, 3, 1, 3), 2, 5, 3, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    request_.reset();
    // The same frame is used for all cases, so starting a payment has to reset the counters of the
    // one before.
    frame_->BeginSplitPayment(c.Info);
    test::Tap(frame_->TabButton(dptEqualShares));
    ASSERT_EQ(frame_->Tab(), dptEqualShares);
    for (int i = 0; i < std::abs(c.GuestTaps); ++i)
      test::Tap(c.GuestTaps > 0 ? frame_->GuestsPlusButton() : frame_->GuestsMinusButton());
    for (int i = 0; i < c.ShareTaps; ++i) test::Tap(frame_->SharesPlusButton());
    EXPECT_EQ(frame_->GuestCounter(), c.Guests);
    EXPECT_EQ(frame_->ShareCounter(), c.Shares);
    test::Tap(frame_->ProceedButton());
    ASSERT_TRUE(request_ && quote_);
    EXPECT_EQ(request_->Mode, dpmEqualShares);
    EXPECT_EQ(request_->GuestCount, c.Guests);
    EXPECT_EQ(request_->ShareCount, c.Shares);
    // Holds however a share is rounded: what is paid and what stays must add up to the balance.
    EXPECT_EQ(quote_->PayAmount + quote_->BalanceAfter, c.Info.TableBalance);
  }
  test::SaveScreenshot(frame_.get(), "dutch_pay_equal_shares");
}

TEST_F(DutchPaySectionTest, TickedItemsArePaidByTheirQuantity) {
  test::TScriptedMessageDialogs dialogs;
  // 2 x 4000 + 6000 = 14000, the balance used in the sessions below.
  TCartLineList lines = test::CartLinesOf({{"l1", "Americano", 4000, 2}, {"l2", "Cake", 6000, 1}});
  // Without lines the items tab does not open.
  frame_->BeginSplitPayment(Session(14000, 2));
  test::Tap(frame_->TabButton(dptItems));
  EXPECT_EQ(frame_->Tab(), dptAmount);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "There are no items to pay.");

  frame_->SetCart(&lines, TOrderDiscountState(), 14000);
  // Begun again after SetCart, so that this payment starts with lines and the items tab can open.
  frame_->BeginSplitPayment(Session(14000, 2));
  test::Tap(frame_->TabButton(dptItems));
  ASSERT_EQ(frame_->Tab(), dptItems);
  ASSERT_EQ(frame_->ItemRowCount(), 2);
  EXPECT_EQ(frame_->ItemSelectableQuantity(0), 2);
  // Nothing ticked: refused with a message, nothing handed on.
  test::Tap(frame_->ProceedButton());
  EXPECT_FALSE(request_.has_value());
  // Ticking takes the whole quantity, 2, and the minus then brings it to 1.
  frame_->ItemCheck(0)->click();
  test::Tap(frame_->ItemMinus(0));
  EXPECT_EQ(frame_->ItemSelectedQuantity(0), 1);
  test::SaveScreenshot(frame_.get(), "dutch_pay_items");
  test::Tap(frame_->ProceedButton());
  ASSERT_TRUE(request_ && quote_);
  EXPECT_EQ(request_->Mode, dpmItems);
  ASSERT_EQ(request_->Selections.size(), 1u);
  // One Americano of the two: 4000 is paid and 14000 - 4000 = 10000 stays.
  EXPECT_EQ(quote_->PayAmount, 4000);
  EXPECT_EQ(quote_->BalanceAfter, 10000);

  // "+" on a row not ticked ticks it with one; the offer is what the ticked rows owe.
  test::Tap(frame_->ItemPlus(1));
  EXPECT_TRUE(frame_->ItemCheck(1)->isChecked());
  EXPECT_EQ(frame_->ItemSelectedQuantity(1), 1);
  // 4000 for the first row and 6000 for the second. Only the first six characters are compared, so
  // text after the figure is left open.
  EXPECT_EQ(frame_->ItemsPayLabel()->text().toStdString().substr(0, 6), "10,000");
}

}  // namespace
}  // namespace varnel
