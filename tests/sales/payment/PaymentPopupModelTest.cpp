// The payment popup without its window: the typed amount, cash suggestions,
// cash with change, foreign cash, custom tenders, the receipt choice, the
// card approval on a worker with every attempt reported, points, the sale
// stored through the caller before the completion page, and the rules for
// completing and closing.
#include <gtest/gtest.h>

#include <future>

#include "PaymentPopupTestSupport.h"
#include "core/ProgramStop.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"

namespace varnel::test {
namespace {

// Plays the cashier's keys and clicks on the popup's model, while a recording host stands for the
// window, a list of shown boxes for the dialogs and a callback log for the caller. A tender is
// chosen, an amount typed and Confirm pressed, which adds a payment entry. A card first passes
// through the caller's attempt and the terminal's answer. When the entries cover what is due, the
// caller stores the sale, and the completion page follows only if that succeeded. The recorders
// keep what earlier steps left in them, so many checks clear them or note their size before
// acting.
TEST_F(PaymentPopupTest, KeypadBuildsTheTypedAmountWithinItsLimits) {
  struct TCase {
    const char* Currency;
    int Minor;
    // Amounts are in the currency's smallest unit, so a due amount of 4500 is 45.00 dollars but
    // 4,500 won.
    int64_t Due;
    const char* Keys;
    const char* Text;
    int64_t Entered;
  };
  // Digits typed without a point count as smallest units, so in dollars 1250 and 12.5 both come to
  // 1250. A key that would break a rule is dropped and the text before it stays: 2147483648 loses
  // its last digit because the tenth would pass 2,147,483,647.
  const TCase cases[] = {
      {"KRW", 0, 45000, "", "45000", 45000},          // pre-filled
      {"KRW", 0, 45000, "1", "1", 1},                 // the first key replaces it
      {"KRW", 0, 45000, "C0", "", 0},                 // no leading zero
      {"KRW", 0, 45000, "1234567890123", "1234567890", 1234567890},  // the limit refuses the 11th digit
      {"KRW", 0, 45000, "2147483648", "214748364", 214748364},  // above the typed limit
      {"KRW", 0, 45000, "2147483647", "2147483647", 2147483647},
      {"KRW", 0, 45000, "12<", "1", 1},
      {"KRW", 0, 45000, "<", "", 0},                  // backspace over a pre-filled amount clears it
      {"USD", 2, 4500, "12.5", "12.5", 1250},
      {"USD", 2, 4500, "12.505", "12.50", 1250},      // a third decimal is refused
      {"USD", 2, 4500, "1250", "1250", 1250},
      {"USD", 2, 4500, ".5", "0.5", 50},
      {"USD", 2, 4500, "1..2", "1.2", 120},
  };
  for (const TCase& c : cases) {
    StoreCurrency(c.Currency, c.Minor);
    TPaymentPopupModel& m = Open(c.Due);
    Type(m, c.Keys);
    EXPECT_EQ(m.InputText(), c.Text) << c.Currency << " " << c.Keys;
    EXPECT_EQ(m.EnteredAmount(), c.Entered) << c.Currency << " " << c.Keys;
    // The same key clears in a currency without decimals and types the point in one that has them,
    // which is why the case with C is in won.
    EXPECT_EQ(m.ClearKeyCaption(), c.Minor > 0 ? "." : "C");
  }
}

TEST_F(PaymentPopupTest, CashSuggestionsRoundTheRemainderUp) {
  struct TCase {
    int64_t Due;
    std::vector<int64_t> Amounts;
  };
  // The first amount is the remainder itself, followed by the remainder rounded up to 1,000,
  // 5,000, 10,000 and 50,000, with equal results listed once. 12,300 gives 13,000, 15,000, 20,000
  // and 50,000; 4,500 reaches 5,000 twice but shows it once; 50,000 leaves a single amount.
  const TCase cases[] = {
      {4500, {4500, 5000, 10000, 50000}},
      {12300, {12300, 13000, 15000, 20000, 50000}},
      {50000, {50000}},
      {60001, {60001, 61000, 65000, 70000, 100000}},
      {999, {999, 1000, 5000, 10000, 50000}},
  };
  for (const TCase& c : cases) {
    TPaymentPopupModel& m = Open(c.Due);
    EXPECT_EQ(m.BuildSmartCashAmounts(), c.Amounts) << c.Due;
    const auto states = m.ControlStates();
    // There are six buttons but at most five amounts in these cases. A button without an amount
    // must be hidden and carry tag 0, so no amount from an earlier list stays on it.
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(m.SuggestionTags()[i], i < c.Amounts.size() ? c.Amounts[i] : 0) << c.Due;
      EXPECT_EQ(states.SuggestionVisible[i], i < c.Amounts.size()) << c.Due;
    }
  }
  // A suggestion only fills the amount; Confirm takes it.
  TPaymentPopupModel& m = Open(12300);
  // The index counts from the exact amount: 12,300 is 0, 13,000 is 1 and 15,000 is 2.
  m.SmartCashPress(2);
  EXPECT_EQ(m.EnteredAmount(), 15000);
  EXPECT_TRUE(m.Payments().empty());
  m.ActionButtonClick();
  // The entry is what the sale takes, not what was handed over: 15,000 against 12,300 records
  // 12,300 and gives 2,700 back.
  EXPECT_EQ(Methods(m), "cash:12300");
  EXPECT_EQ(m.ChangeAmount(), 2700);
  // None once nothing remains, none while a foreign currency is chosen.
  EXPECT_TRUE(m.BuildSmartCashAmounts().empty());
}

TEST_F(PaymentPopupTest, CashTakesWhatIsHandedOverAndGivesChange) {
  struct TCase {
    int64_t Due;
    std::vector<int64_t> Handed;
    const char* Entries;
    int64_t Received;
    int64_t Change;
    bool Completed;
  };
  // In the third case 20,000 is taken whole and leaves 25,000, so of the next 30,000 only 25,000
  // becomes an entry. Received still counts 50,000, and the change is 5,000.
  const TCase cases[] = {
      {45000, {50000}, "cash:45000", 50000, 5000, true},
      {45000, {45000}, "cash:45000", 45000, 0, true},
      {45000, {20000, 30000}, "cash:20000,cash:25000", 50000, 5000, true},
      {45000, {20000}, "cash:20000", 20000, 0, false},
  };
  for (const TCase& c : cases) {
    TPaymentPopupModel& m = Open(c.Due);
    for (int64_t h : c.Handed) {
      Type(m, std::to_string(h));
      m.ActionButtonClick();
    }
    EXPECT_EQ(Methods(m), c.Entries) << c.Due;
    EXPECT_EQ(m.ReceivedAmount(), c.Received);
    EXPECT_EQ(m.ChangeAmount(), c.Change);
    EXPECT_EQ(m.Completed(), c.Completed);
    if (!c.Completed) {
      EXPECT_EQ(m.InputText(), std::to_string(c.Due - m.PaidAmount()));  // pre-filled with what remains
      continue;
    }
    EXPECT_EQ(m.ResultMethod(), "cash");
    EXPECT_EQ(m.Page(), TPopupPage::Complete);
    const auto rows = m.CompleteRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Value, "Cash Payment");
    EXPECT_EQ(rows[2].Value, FormatMoney(c.Received));
    EXPECT_EQ(rows[3].Value, FormatMoney(c.Change));
    m.CompleteConfirmClick();
    // The flag given to the host's close tells whether the sale was paid: true here, false when
    // the popup is left without a completed payment.
    EXPECT_EQ(host_.Closes.back(), true);
  }
}

// Each of the store's own methods is a kind of tender of its own: alone it
// names the order ("custom:<id>", its name on the completion page), with
// any other kind the order is "mixed".
TEST_F(PaymentPopupTest, ResultMethodCountsTheKindsOfTender) {
  // The second argument puts the voucher first and the coupon second, which the clicks below rely
  // on when they use indexes 0 and 1.
  const std::string voucher = CustomTender("Voucher", 1);
  const std::string coupon = CustomTender("Town coupon", 2);
  // The member has to exist with this balance. The popup reads the points again before using them
  // and doesn't rely on the figure in its options.
  Member("c-1", 100000);
  struct TCase {
    std::vector<std::pair<const char*, int64_t>> Tenders;  // tender, amount
    std::string Result;
    std::string Shown;  // the completion page's method
  };
  // Kinds are counted, not entries. Two voucher entries are still one kind and name the voucher,
  // while a voucher with a coupon makes two kinds, and the order is mixed although both are the
  // store's own methods.
  const TCase cases[] = {
      {{{"card", 10000}}, "card", "Card Payment"},
      {{{"card", 4000}, {"cash", 6000}}, "mixed", "Mixed Payment"},
      {{{"points", 3000}, {"voucher", 7000}}, "mixed", "Mixed Payment"},
      {{{"voucher", 10000}}, "custom:" + voucher, "Voucher"},
      {{{"voucher", 4000}, {"voucher", 6000}}, "custom:" + voucher, "Voucher"},
      {{{"voucher", 4000}, {"coupon", 6000}}, "mixed", "Mixed Payment"},
      {{{"coupon", 4000}, {"cash", 6000}}, "mixed", "Mixed Payment"},
      {{{"points", 3000}, {"card", 3000}, {"cash", 4000}}, "mixed", "Mixed Payment"},
  };
  for (const TCase& c : cases) {
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.PointBalance = 100000;
    // The blanks around the id must not keep the popup from finding the member, or the points
    // cases would be refused.
    o.CustomerId = " c-1 ";
    TPaymentPopupModel& m = Open(10000, o);
    for (const auto& [tender, amount] : c.Tenders) {
      const std::string t = tender;
      if (t == "cash") m.CashClick();
      if (t == "card") m.CardClick();
      if (t == "points") m.PointsClick();
      if (t == "voucher") m.CustomTenderClick(0);
      if (t == "coupon") m.CustomTenderClick(1);
      // Drops the pre-filled remainder, so that the typed text is exactly the case's amount.
      m.ClearInput();
      Type(m, std::to_string(amount));
      // A card is answered on a worker, so the test has to wait for the entry. The other tenders
      // are added within the click itself.
      if (t == "card")
        ConfirmCardAndWait(m);
      else
        m.ActionButtonClick();
    }
    EXPECT_TRUE(m.Completed()) << c.Result;
    EXPECT_EQ(m.ResultMethod(), c.Result);
    ASSERT_FALSE(m.CompleteRows().empty());
    EXPECT_EQ(m.CompleteRows()[0].Value, c.Shown) << c.Result;
  }
}

TEST_F(PaymentPopupTest, ForeignCashIsConvertedAtItsRateAndRecordedWithItsTender) {
  StoreCurrency("MXN", 2);
  Foreign("USD", 2, 39, 2);  // 19.50 pesos a dollar
  TPaymentPopupModel& m = Open(15000);
  const auto chips = m.CurrencyChips();
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].Code, "MXN");
  EXPECT_TRUE(chips[0].Selected);
  EXPECT_EQ(chips[1].Code, "USD");
  // The click takes the index among the foreign currencies, not among the chips. 0 therefore picks
  // USD, although USD is the second chip.
  m.CurrencyChipClick(0);
  EXPECT_EQ(m.ForeignIndex(), 0);
  EXPECT_EQ(m.InputText(), "");  // a foreign currency starts empty
  EXPECT_TRUE(m.BuildSmartCashAmounts().empty());
  Type(m, "10.00");
  EXPECT_EQ(m.EnteredAmount(), 1000);
  EXPECT_EQ(m.CurrencyLabelText(), "USD");
  EXPECT_NE(m.RateLineText().find("1 USD = 19.5 [T.C.]"), std::string::npos) << m.RateLineText();
  // Ten dollars at 19.50 pesos are 195.00 pesos, shown while the amount is being typed.
  EXPECT_NE(m.RateLineText().find("195.00"), std::string::npos) << m.RateLineText();
  m.ActionButtonClick();
  ASSERT_EQ(m.Payments().size(), 1u);
  const TOrderPaymentEntry& e = m.Payments()[0];
  EXPECT_EQ(e.PaymentMethod, "cash");
  // The entry keeps two amounts: 15,000 in the store's smallest unit, capped at what is due, and
  // the 1,000 cents that were really handed over.
  EXPECT_EQ(e.Amount, 15000);
  EXPECT_EQ(e.TenderCurrency, "USD");
  EXPECT_EQ(e.TenderMinorUnit, 2);
  EXPECT_EQ(e.TenderAmount, 1000);
  // The rate is kept as the fraction 39/2 and not as a decimal, so 1,000 cents convert in whole
  // numbers: 1,000 x 39 / 2 = 19,500.
  EXPECT_EQ(e.TenderRateNum, 39);
  EXPECT_EQ(e.TenderRateDen, 2);
  EXPECT_EQ(m.CashTendered(), 19500);
  // 19,500 received against 15,000 due leaves 4,500, given back in the store's currency.
  EXPECT_EQ(m.ChangeAmount(), 4500);
  // After the payment the popup is back on the store's currency, so the next amount typed isn't
  // read as dollars.
  EXPECT_EQ(m.ForeignIndex(), -1);
  EXPECT_EQ(m.HistoryRows()[0].Method, "Cash Payment (USD 10.00)");
}

TEST_F(PaymentPopupTest, ForeignCashTooSmallOrTooLargeIsRefusedWithItsMessage) {
  StoreCurrency("KRW", 0);
  Foreign("JPY", 0, 1, 1000);  // a thousandth of a won a yen: one yen converts to nothing
  // With this rate the product passes the 64-bit range: nine nines times 100,000,000,000 is
  // already about 10 to the 20th, and the limit is near 9.2 times 10 to the 18th.
  Foreign("USD", 2, 100000000000, 1);
  struct TCase {
    int Chip;
    const char* Keys;
    const char* Message;
  };
  const TCase cases[] = {
      {0, "1", "JPY 1 converts to less than the smallest unit of the store currency. Enter a larger amount."},
      {1, "99999999999", "The converted amount is too large. Check the rate and the amount received."},
  };
  for (const TCase& c : cases) {
    TPaymentPopupModel& m = Open(45000);
    m.CurrencyChipClick(c.Chip);
    Type(m, c.Keys);
    const size_t shown = boxes_->Shown.size();
    m.ActionButtonClick();
    ASSERT_EQ(boxes_->Shown.size(), shown + 1) << c.Keys;
    EXPECT_EQ(boxes_->Shown.back().Text, c.Message);
    EXPECT_TRUE(m.Payments().empty());
    // The refusal has to come before anything is counted. Otherwise the cash total would include
    // money that belongs to no entry.
    EXPECT_EQ(m.CashTendered(), 0);
  }
}

TEST_F(PaymentPopupTest, CustomTenderPaysAtMostWhatRemainsAndShowsItsQr) {
  const std::string id = CustomTender("Gift card", 1);
  TPaymentPopupModel& m = Open(8000);
  ASSERT_EQ(m.CustomTenders().size(), 1u);
  m.CustomTenderClick(0);
  EXPECT_EQ(m.Method(), TPopupTender::Custom);
  EXPECT_EQ(m.MethodChipText(), "Gift card");
  ASSERT_FALSE(host_.Qrs.empty());
  EXPECT_EQ(host_.Qrs.back().Id, id);
  EXPECT_EQ(host_.Qrs.back().Title, "Gift card");
  // The QR is shown as soon as the tender is chosen, for the whole remainder, before an amount is
  // typed.
  EXPECT_EQ(host_.Qrs.back().Amount, 8000);
  m.ClearInput();
  Type(m, "10000");
  const int hides = host_.Hides;
  m.ActionButtonClick();
  // A custom tender gives no change. 10,000 typed against 8,000 due becomes an entry of 8,000, and
  // the rest is not treated as received.
  EXPECT_EQ(Methods(m), "custom:" + id + ":8000");
  EXPECT_EQ(m.ChangeAmount(), 0);
  EXPECT_EQ(m.ResultMethod(), "custom:" + id) << "the order names the store's method, never cash";
  EXPECT_EQ(m.CompleteRows()[0].Value, "Gift card");
  EXPECT_GT(host_.Hides, hides);  // completed: the customer's QR goes
  EXPECT_EQ(m.HistoryRows()[0].Method, "Gift card");
}

TEST_F(PaymentPopupTest, ReceiptChoiceTakesTheTaxOffUntilAPaymentIsTaken) {
  struct TCase {
    int64_t Tax;
    bool Offered;
    int64_t TotalWithout;
  };
  // A tax of 4,091 off 45,000 leaves 40,909. A tax above the total stops at 0 instead of going
  // negative, and with a zero or negative tax there is nothing to take off, so the choice isn't
  // offered.
  const TCase cases[] = {{4091, true, 40909}, {50000, true, 0}, {-5, false, 45000}, {0, false, 45000}};
  for (const TCase& c : cases) {
    log_.ReceiptModes.clear();
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.TaxAmount = c.Tax;
    o.ReceiptChoiceEnabled = true;
    TPaymentPopupModel& m = Open(45000, o);
    EXPECT_EQ(m.ReceiptChoiceOffered(), c.Offered) << c.Tax;
    EXPECT_EQ(m.ControlStates().ReceiptButtonsVisible, c.Offered);
    // Called in the cases without the choice too. There it must change neither the total nor what
    // the caller was told.
    m.SetIssueReceipt(false);
    EXPECT_EQ(m.Total(), c.TotalWithout) << c.Tax;
    // The caller hears the mode once when the popup opens, even if no choice is offered, and again
    // only when the choice really changes it.
    EXPECT_EQ(log_.ReceiptModes, c.Offered ? std::vector<bool>({true, false}) : std::vector<bool>({true}));
  }
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  o.TaxAmount = 4091;
  o.ReceiptChoiceEnabled = true;
  TPaymentPopupModel& m = Open(45000, o);
  m.SetIssueReceipt(false);
  // The pre-filled amount follows the new total. If it stayed at 45,000, Confirm would take the
  // tax the customer no longer pays.
  EXPECT_EQ(m.InputText(), "40909");
  Type(m, "10000");
  m.ActionButtonClick();
  m.SetIssueReceipt(true);  // refused once a payment exists
  EXPECT_EQ(m.Total(), 40909);
  EXPECT_FALSE(m.ControlStates().ReceiptButtonsEnabled);
}

TEST_F(PaymentPopupTest, NothingDueOpensOnTheCompletionPage) {
  TPaymentPopupModel& m = Open(0);
  // With nothing to collect the popup completes as it opens. The order still needs a method, which
  // is cash, and the list of payments stays empty.
  EXPECT_TRUE(m.Completed());
  EXPECT_EQ(m.ResultMethod(), "cash");
  EXPECT_TRUE(m.Payments().empty());
  m.CompleteConfirmClick();
  EXPECT_EQ(host_.Closes, std::vector<bool>({true}));
}

// ---- storing the sale ----

// The caller stores the sale the moment the tenders cover what is due, once,
// before the completion page says paid; Confirm and the close button then
// both close it as paid.
TEST_F(PaymentPopupTest, TheSaleIsStoredTheMomentTheTendersCoverIt) {
  struct TCase {
    const char* Name;
    int64_t Due;
    bool PrePayment;
    std::vector<std::pair<const char*, int64_t>> Tenders;  // the last one covers
    const char* Stored;
    bool CloseButton;
  };
  // The stored text is the method, a bar and then the entries. A prepayment of 5,000 covers itself
  // although 30,000 is due, and a sale with nothing due is stored with no entries at all.
  const TCase cases[] = {
      {"cash with change", 45000, false, {{"cash", 50000}}, "cash|cash:45000", false},
      {"cash in two", 45000, false, {{"cash", 20000}, {"cash", 30000}}, "cash|cash:20000,cash:25000", true},
      {"card", 12000, false, {{"card", 12000}}, "card|card:12000", true},
      {"card and cash", 12000, false, {{"card", 2000}, {"cash", 10000}}, "mixed|card:2000,cash:10000", false},
      {"prepayment", 30000, true, {{"cash", 5000}}, "cash|cash:5000", true},
      {"nothing due", 0, false, {}, "cash|", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    log_ = TCallbackLog();
    host_.Closes.clear();
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.IsPrePayment = c.PrePayment;
    TPaymentPopupModel& m = Open(c.Due, o);
    for (size_t i = 0; i < c.Tenders.size(); ++i) {
      // Checked before each tender goes in, so a store made by a part payment would show up at the
      // next one.
      EXPECT_TRUE(log_.Stores.empty()) << "stored before the tenders covered it";
      EXPECT_FALSE(m.Completed());
      const std::string tender = c.Tenders[i].first;
      if (tender == "card") m.CardClick();
      if (tender == "cash") m.CashClick();
      m.ClearInput();
      Type(m, std::to_string(c.Tenders[i].second));
      if (tender == "card")
        ConfirmCardAndWait(m);
      else
        m.ActionButtonClick();
    }
    EXPECT_EQ(log_.Stores, std::vector<std::string>({c.Stored}));
    // The log notes whether the popup already called itself completed while the store callback
    // ran. False proves the order: stored first, shown as paid afterwards.
    EXPECT_EQ(log_.CompletedAtStore, std::vector<bool>({false})) << "paid shown before it was stored";
    EXPECT_TRUE(m.Completed());
    EXPECT_TRUE(m.SaleStored());
    EXPECT_EQ(m.Page(), TPopupPage::Complete);
    const size_t boxes = boxes_->Shown.size();
    // Both ways out are tried on a stored sale, and both must report it as paid.
    if (c.CloseButton)
      m.CloseButtonClick();
    else
      m.CompleteConfirmClick();
    EXPECT_EQ(host_.Closes, std::vector<bool>({true}));
    EXPECT_EQ(boxes_->Shown.size(), boxes) << "a stored sale closes without a question";
    EXPECT_TRUE(log_.Abandoned.empty()) << "nothing of a stored sale is abandoned";
    // Late clicks on a finished popup must not reach the store again, or one sale would be written
    // twice.
    m.ActionButtonClick();
    m.CompleteConfirmClick();
    EXPECT_EQ(log_.Stores.size(), 1u) << "stored once";
  }
}

// A refused store shows the caller's sentence and keeps the popup on its
// work page with every tender; nothing more can be taken, and Confirm tries
// the store again until it succeeds or the cashier closes the popup.
TEST_F(PaymentPopupTest, ARefusedStoreKeepsTheTendersAndConfirmTriesAgain) {
  struct TCase {
    const char* Name;
    std::string Refusal;
    bool Raises;
    std::string Shown;
  };
  // The caller's sentence is shown as it stands. A refusal without one gets the popup's own text,
  // and an exception from the store is caught and its message shown.
  const TCase cases[] = {
      {"refused", "The sale could not be saved: the disk is full.", false,
       "The sale could not be saved: the disk is full."},
      {"refused without a word", "", false, "The payment could not be saved. Try again or cancel."},
      {"the store raised", "", true, "database is locked"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    log_ = TCallbackLog();
    host_.Closes.clear();
    TPaymentPopupModel& m = Open(45000);
    log_.StoreRefuses = !c.Raises;
    log_.StoreRefusal = c.Refusal;
    log_.StoreRaises = c.Raises;
    Type(m, "50000");
    // The 50,000 becomes an entry of 45,000 and 5,000 in change before the store is asked, so the
    // refusal arrives with the money already counted and kept.
    m.ActionButtonClick();
    EXPECT_EQ(log_.Stores.size(), 1u);
    EXPECT_FALSE(m.Completed());
    EXPECT_FALSE(m.SaleStored());
    EXPECT_TRUE(m.StorePending());
    EXPECT_EQ(m.Page(), TPopupPage::Cash);
    ASSERT_FALSE(boxes_->Shown.empty());
    EXPECT_EQ(boxes_->Shown.back().Caption, "Payment");
    EXPECT_EQ(boxes_->Shown.back().Text, c.Shown);
    EXPECT_EQ(Methods(m), "cash:45000");
    EXPECT_EQ(m.ChangeAmount(), 5000);
    // Nothing more is taken while the tenders cover the amount.
    const TPopupControlStates states = m.ControlStates();
    EXPECT_FALSE(states.CashButton);
    EXPECT_FALSE(states.CardButton);
    EXPECT_TRUE(states.ActionEnabled);
    // The click is tried as well as the button's state, because the model itself has to refuse a
    // further tender and not only grey the button out.
    m.CardClick();
    EXPECT_EQ(m.Method(), TPopupTender::Cash);
    // Confirm tries again: still refused, then stored.
    m.ActionButtonClick();
    // With the amount covered, Confirm goes straight to the store. It adds no entry, however often
    // it is pressed.
    EXPECT_EQ(log_.Stores.size(), 2u);
    EXPECT_FALSE(m.Completed());
    log_.StoreRefuses = false;
    log_.StoreRaises = false;
    m.ActionButtonClick();
    EXPECT_EQ(log_.Stores.size(), 3u);
    // Stores counts the calls and Stored the ones that went through: three calls, one sale.
    EXPECT_EQ(log_.Stored, 1);
    EXPECT_TRUE(m.Completed());
    EXPECT_EQ(Methods(m), "cash:45000") << "Confirm added no tender";
    // Storing the sale doesn't close the popup. It waits on the completion page for the cashier.
    EXPECT_TRUE(host_.Closes.empty());
  }
}

// While the caller stores the sale (a box of its own may let taps through),
// the popup takes nothing, stores nothing twice and cannot close.
TEST_F(PaymentPopupTest, WhileTheSaleIsStoredThePopupTakesNothingAndCannotClose) {
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  // Starts as true, so the check below also fails if the taps inside the callback never ran.
  bool closable = true;
  int taps = 0;
  TPaymentPopupCallbacks callbacks = Callbacks();
  const TPaymentStoreEvent store = callbacks.OnStoreSale;
  callbacks.OnStoreSale = [&](const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                              std::string& error) {
    // The counter limits the taps to the first call. If the nested Confirm did reach the store,
    // this callback would be entered again, and the second store would appear in the log instead
    // of looping.
    if (taps++ == 0) {  // the cashier's taps, once
      model_->ActionButtonClick();
      model_->CloseButtonClick();
      closable = model_->CanClose(false);
    }
    return store(method, payments, error);
  };
  // Built directly because the store callback is replaced. The callback reaches the popup through
  // model_, which is set by the time Confirm starts the store.
  model_ = std::make_unique<TPaymentPopupModel>(45000, TDutchPayContext(), o, callbacks, &host_);
  TPaymentPopupModel& m = *model_;
  m.ActionButtonClick();
  EXPECT_EQ(log_.Stores, std::vector<std::string>({"cash|cash:45000"}));
  EXPECT_FALSE(closable);
  EXPECT_TRUE(host_.Closes.empty());
  EXPECT_TRUE(m.Completed());
}

// Once stored, the close button closes as paid without the approved-card
// question and abandons nothing; while the store is refused the approvals
// are still an open payment, and closing asks first.
TEST_F(PaymentPopupTest, ApprovedCardsOfAStoredSaleAreNeverAbandonedByTheClose) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "stored");
    log_ = TCallbackLog();
    host_.Closes.clear();
    TPaymentPopupModel& m = Open(12000);
    log_.StoreRefuses = refused;
    log_.StoreRefusal = "The card was approved, but saving the payment failed.";
    m.CardClick();
    ConfirmCardAndWait(m);
    ASSERT_EQ(m.ApprovedAttemptIds().size(), 1u);
    EXPECT_EQ(m.SaleStored(), !refused);
    const size_t boxes = boxes_->Shown.size();
    // Queued in both rounds. Only the refused one asks and uses it up, so the stored round clears
    // it to keep it from answering some later box.
    boxes_->Answers.push_back(IDYES);
    m.CloseButtonClick();
    if (refused) {
      EXPECT_EQ(m.CardStatusText(), "The payment was not saved. Press Confirm to save it again.");
      ASSERT_EQ(boxes_->Shown.size(), boxes + 1);
      EXPECT_EQ(boxes_->Shown.back().Caption, "Approved Card Payment");
      // The sale was not stored, so closing hands the approved attempt back to the caller, who
      // would otherwise not learn that the charge has no sale.
      EXPECT_EQ(log_.Abandoned, std::vector<std::vector<std::string>>({{"att-1"}}));
      EXPECT_EQ(host_.Closes, std::vector<bool>({false}));
    } else {
      boxes_->Answers.clear();
      EXPECT_EQ(boxes_->Shown.size(), boxes);
      EXPECT_TRUE(log_.Abandoned.empty());
      EXPECT_EQ(host_.Closes, std::vector<bool>({true}));
      EXPECT_TRUE(m.CanClose(false)) << "the window's own close box too";
    }
  }
}

TEST_F(PaymentPopupTest, AmountsAboveThirtyTwoBitsAreTakenInPartsWithoutWrapping) {
  TPaymentPopupModel& m = Open(3000000000);
  // One amount can't pass 2,147,483,647, so the popup fills in that much of the 3,000,000,000 and
  // not a wrapped number.
  EXPECT_EQ(m.EnteredAmount(), 2147483647);
  m.ActionButtonClick();
  // 3,000,000,000 less 2,147,483,647 leaves 852,516,353, which fits into a second payment.
  EXPECT_EQ(m.RemainingAmount(), 852516353);
  EXPECT_EQ(m.InputText(), "852516353");
  m.ActionButtonClick();
  EXPECT_TRUE(m.Completed());
  EXPECT_EQ(m.PaidAmount(), 3000000000);
  EXPECT_EQ(m.ChangeAmount(), 0);
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  TTablePriorPaymentEntry prior;
  prior.PaymentMethod = "card";
  prior.Amount = 5000000000;
  o.PriorPayments = {prior};
  TPaymentPopupModel& p = Open(1000, o);
  EXPECT_EQ(p.PriorPaidAmount(), 5000000000);
  // The order total adds the earlier 5,000,000,000 to the 1,000 due now. The sum needs 64 bits,
  // and so does the earlier amount alone.
  EXPECT_EQ(p.OrderTotalAmount(), 5000001000);
}

TEST_F(PaymentPopupTest, SummaryFollowsTheFirstMatchingContext) {
  TTablePriorPaymentEntry prior;
  prior.PaymentMethod = "cash";
  prior.DisplayLabel = "Prepayment";
  prior.Amount = 10000;
  struct TCase {
    bool Split;
    bool Pre;
    bool Prior;
    std::array<const char*, 4> Titles;
  };
  // The contexts are tried in the order split, prepayment, earlier payments, plain sale. The first
  // case sets three of them at once and the second sets two, so the titles show which one wins.
  const TCase cases[] = {
      {true, true, true, {"This Payment", "Received", "Remaining", "Split payment"}},
      {false, true, true, {"Prepayment Amount", "Received", "Remaining", "Change"}},
      {false, false, true, {"Order Total", "Previously paid", "This Payment", "Remaining"}},
      {false, false, false, {"Total Amount", "Received", "Remaining", "Change"}},
  };
  for (const TCase& c : cases) {
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.IsPrePayment = c.Pre;
    if (c.Prior) o.PriorPayments = {prior};
    TDutchPayContext split;
    split.Active = c.Split;
    split.Label = "2 of 3";
    TPaymentPopupModel& m = Open(30000, o, split);
    const auto s = m.Summary();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s[i].Title, c.Titles[i]) << i;
    if (c.Split) EXPECT_EQ(s[3].Value, "2 of 3");
    if (c.Prior && !c.Pre && !c.Split) {
      // The order total is what is due now plus what was paid before: 30,000 + 10,000.
      EXPECT_EQ(s[0].Value, FormatMoney(40000));
      // The bytes C2 B7 are the UTF-8 middle dot. It joins the label of the earlier payment to its
      // method.
      EXPECT_EQ(m.HistoryRows()[0].Method, "Prepayment \xC2\xB7 Cash Payment");
    }
  }
  // A prepayment completes on its first payment, whatever remains.
  TPaymentPopupOptions pre = DefaultPaymentPopupOptions();
  pre.IsPrePayment = true;
  TPaymentPopupModel& m = Open(30000, pre);
  // A prepayment opens without a pre-filled amount. The 30,000 is what the table owes, not what
  // the guest is about to pay.
  EXPECT_EQ(m.InputText(), "");
  Type(m, "5000");
  m.ActionButtonClick();
  EXPECT_TRUE(m.Completed());
  EXPECT_EQ(m.CompleteRows()[1].Value, FormatMoney(5000));
}

// ---- card ----

TEST_F(PaymentPopupTest, ApprovedCardIsReportedBeforeItsEntryWithItsTaxShare) {
  auto terminal = Terminal();
  struct TCase {
    int64_t Due;
    int64_t Tax;
    bool Omit;
    int64_t Share;
  };
  // One card pays the full amount here, so its share is the whole tax, or 0 once the receipt is
  // left out. In the last case amount times tax is about 90.9 billion, more than 32 bits hold.
  const TCase cases[] = {{45000, 4091, false, 4091}, {45000, 4091, true, 0}, {1000000, 90909, false, 90909}};
  for (const TCase& c : cases) {
    // The terminal is shared by the cases, so its requests are cleared to make the count below
    // belong to this case.
    terminal->Requests.clear();
    log_ = TCallbackLog();
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.TaxAmount = c.Tax;
    o.ReceiptChoiceEnabled = true;
    TPaymentPopupModel& m = Open(c.Due, o);
    if (c.Omit) m.SetIssueReceipt(false);
    m.CardClick();
    EXPECT_EQ(m.Page(), TPopupPage::Card);
    ConfirmCardAndWait(m);
    ASSERT_EQ(terminal->Requests.size(), 1u);
    EXPECT_EQ(terminal->Requests[0].TaxAmount, c.Share) << c.Due;
    // The id handed out by the caller when the attempt begins must travel unchanged through the
    // request, the reported status and the approved list. It is what ties a charge to its order.
    EXPECT_EQ(terminal->Requests[0].AttemptId, "att-1");
    EXPECT_EQ(terminal->Requests[0].OrderId, "ord-1");
    // The attempt is opened for the total after the receipt choice, so for 40,909 in the case that
    // leaves the tax out.
    EXPECT_EQ(log_.BeginAmounts, std::vector<int64_t>({m.Total()}));
    EXPECT_EQ(log_.Statuses, std::vector<std::string>({"att-1|approved|none|A-1"}));
    ASSERT_EQ(m.Payments().size(), 1u);
    EXPECT_EQ(m.Payments()[0].ApprovalNo, "A-1");
    EXPECT_EQ(m.ApprovedAttemptIds(), std::vector<std::string>({"att-1"}));
    EXPECT_EQ(m.ManualCardCount(), 0);
    EXPECT_EQ(m.ResultMethod(), "card");
  }
}

TEST_F(PaymentPopupTest, ManualProviderApprovesWithoutApprovalNumber) {
  // No terminal is set up in this test, so the popup takes the card by hand: the cashier vouches
  // for the charge, and there is no approval number.
  TPaymentPopupModel& m = Open(12000);
  m.CardClick();
  ConfirmCardAndWait(m);
  ASSERT_EQ(m.Payments().size(), 1u);
  EXPECT_EQ(m.Payments()[0].ApprovalNo, "");
  EXPECT_EQ(m.ManualCardCount(), 1);
  ASSERT_EQ(log_.Statuses.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so this checks the beginning and
  // leaves the last field open.
  EXPECT_EQ(log_.Statuses[0].rfind("att-1|approved|none|", 0), 0u) << log_.Statuses[0];
}

TEST_F(PaymentPopupTest, FailedCardOutcomesAddNothingAndAnUnknownOneLocksEveryTender) {
  struct TCase {
    std::function<TVanApprovalResponse(const TVanApprovalRequest&)> Answer;
    const char* Status;
    bool Locked;
  };
  // A decline is a clear no. No answer, an unreadable answer and an exception all leave it open
  // whether the card was charged, so they are reported as unknown and marked for manual review.
  const TCase cases[] = {
      {[](const TVanApprovalRequest&) { return TPopupTerminal::Status(TVanResultStatus::vrsDeclined); },
       "att-1|declined|none|", false},
      {[](const TVanApprovalRequest&) { return TPopupTerminal::Status(TVanResultStatus::vrsNoResponse); },
       "att-1|unknown|manual_review|", true},
      {[](const TVanApprovalRequest&) { return TPopupTerminal::Status(TVanResultStatus::vrsBadResponse); },
       "att-1|unknown|manual_review|", true},
      // The terminal call raised: nobody knows whether the card was charged.
      {[](const TVanApprovalRequest&) -> TVanApprovalResponse { throw std::runtime_error("socket reset"); },
       "att-1|unknown|manual_review|", true},
  };
  for (const TCase& c : cases) {
    // A new terminal for each case, so its list of requests starts empty and the count after the
    // second try is exact.
    auto terminal = Terminal();
    terminal->Answers.push_back(c.Answer);
    log_ = TCallbackLog();
    TPaymentPopupModel& m = Open(20000);
    m.CardClick();
    const size_t shown = boxes_->Shown.size();
    ConfirmCardAndWait(m);
    EXPECT_EQ(log_.Statuses, std::vector<std::string>({c.Status}));
    EXPECT_TRUE(m.Payments().empty());
    EXPECT_EQ(m.CardLocked(), c.Locked) << c.Status;
    ASSERT_EQ(boxes_->Shown.size(), shown + 1);
    EXPECT_EQ(boxes_->Shown.back().Caption, "Card Approval");
    EXPECT_FALSE(m.CardStatusText().empty());
    // A decline lets the cashier try again; an unknown outcome charges nothing more, by any tender.
    ConfirmCardAndWait(m);
    // After a decline the second Confirm sends a second request. After an unknown outcome it must
    // not, because the first one may already have charged the card.
    EXPECT_EQ(terminal->Requests.size(), c.Locked ? 1u : 2u) << c.Status;
    if (c.Locked) {
      // Each way of paying is tried in turn, since the lock has to hold for every tender and not
      // only for the card.
      m.CashClick();
      m.ActionButtonClick();
      m.PointsClick();
      m.CustomTenderClick(0);
      m.SmartCashPress(0);
      EXPECT_TRUE(m.Payments().empty());
      EXPECT_EQ(m.Method(), TPopupTender::Card);
      const auto s = m.ControlStates();
      EXPECT_FALSE(s.ActionEnabled);
      EXPECT_FALSE(s.CashButton);
      EXPECT_FALSE(s.CardButton);
      EXPECT_FALSE(s.PointsButton);
    }
  }
}

TEST_F(PaymentPopupTest, TerminalIsNeverAskedWithoutAStoredAttempt) {
  auto terminal = Terminal();
  struct TCase {
    const char* Error;
    bool Blank;
    bool Raises;
  };
  // Three ways to fail before the terminal is reached: the caller gives a reason, returns a blank
  // attempt id without one, or raises. In each of them a charge would have no stored attempt to
  // belong to.
  const TCase cases[] = {{"The order could not be stored.", false, false}, {"", true, false}, {"", false, true}};
  for (const TCase& c : cases) {
    log_ = TCallbackLog();
    log_.BeginError = c.Error;
    log_.BlankAttemptId = c.Blank;
    log_.BeginRaises = c.Raises;
    TPaymentPopupModel& m = Open(20000);
    m.CardClick();
    const size_t shown = boxes_->Shown.size();
    ConfirmCardAndWait(m);
    EXPECT_TRUE(terminal->Requests.empty());
    EXPECT_TRUE(log_.Statuses.empty());
    EXPECT_TRUE(m.Payments().empty());
    // The popup must leave its waiting state after the failure, or it would refuse to close while
    // no answer is on its way.
    EXPECT_FALSE(m.AwaitingCardResponse());
    EXPECT_EQ(m.CardStatusText(), "Could not prepare the card approval.");
    ASSERT_EQ(boxes_->Shown.size(), shown + 1);
    if (*c.Error) EXPECT_EQ(boxes_->Shown.back().Text, c.Error);
  }
}

TEST_F(PaymentPopupTest, WhileTheTerminalAnswersThePopupRefusesEverythingAndCannotClose) {
  auto terminal = Terminal();
  std::promise<void> release;
  // A shared future, because the answer is stored as a std::function, which needs a copyable
  // lambda, and a plain std::future can't be copied.
  std::shared_future<void> released = release.get_future().share();
  terminal->Answers.push_back([released](const TVanApprovalRequest& r) {
    released.wait();
    TVanApprovalResponse ok = TPopupTerminal::Status(TVanResultStatus::vrsSuccess, "");
    ok.ApprovalNo = "A-9";
    ok.Operation = r.Operation;
    return ok;
  });
  TPaymentPopupModel& m = Open(20000);
  m.CardClick();
  // Returns while the worker still waits on the promise, so the clicks that follow really fall
  // inside the terminal's answer time.
  m.ActionButtonClick();
  EXPECT_TRUE(m.AwaitingCardResponse());
  EXPECT_EQ(m.CardStatusText(), "Processing card approval...");
  m.CashClick();
  m.ActionButtonClick();
  m.CloseButtonClick();
  EXPECT_FALSE(m.CanClose(false));
  EXPECT_EQ(m.CardStatusText(), "Waiting for card approval response. Please wait until it finishes.");
  EXPECT_EQ(m.Method(), TPopupTender::Card);
  EXPECT_TRUE(host_.Closes.empty());
  EXPECT_TRUE(TVanPaymentGate::IsBusy());  // a second terminal operation stays out
  // Has to come before the wait below. The worker is blocked on this promise, and no answer would
  // arrive without it.
  release.set_value();
  // The answer comes from the worker but is applied through the dispatcher, so the test must serve
  // the dispatcher until the popup has taken it in.
  ASSERT_TRUE(dispatcher_->ServeUntil([&] { return !m.AwaitingCardResponse(); }));
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
  EXPECT_EQ(Methods(m), "card:20000");
  EXPECT_EQ(m.Payments()[0].ApprovalNo, "A-9");
  EXPECT_EQ(terminal->Requests.size(), 1u);
}

TEST_F(PaymentPopupTest, ClosingOverApprovedCardsAsksFirstHoweverThePopupCloses) {
  auto terminal = Terminal();
  struct TCase {
    bool Manual;
    bool HeaderButton;
    int Answer;
  };
  const TCase cases[] = {{true, true, IDYES}, {true, false, IDYES}, {false, true, IDNO}, {false, false, IDYES}};
  for (const TCase& c : cases) {
    // Without a terminal row the next card is a manual one, and the question has another text:
    // closing drops the cashier's entry, while a terminal's approval stays valid until it is
    // voided.
    if (c.Manual)
      Exec("DELETE FROM van_terminals");
    else
      terminal = Terminal();
    // 10,000 of 30,000 is approved, so the sale stays open. A covered sale would be stored and
    // would close without a question.
    TPaymentPopupModel& m = OpenWithApprovedCard(30000, "10000");
    ASSERT_EQ(m.ApprovedAttemptIds().size(), 1u);
    boxes_->Answers.push_back(c.Answer);
    const size_t shown = boxes_->Shown.size();
    bool closes = false;
    if (c.HeaderButton) {
      m.CloseButtonClick();
      closes = !host_.Closes.empty();
    } else {
      // The window's own close only asks whether it may go, so the return value counts here and
      // not a close sent to the host.
      closes = m.CanClose(false);  // the window's own close box
    }
    ASSERT_EQ(boxes_->Shown.size(), shown + 1);
    const TShownDialog& box = boxes_->Shown.back();
    EXPECT_EQ(box.Caption, "Approved Card Payment");
    const std::string amount = FormatMoney(10000);
    if (c.Manual)
      EXPECT_EQ(box.Text, "A manual card payment of " + amount +
                              " is entered.\r\nClosing this window cancels this entry.\r\nIf the card terminal "
                              "already charged the card, cancel it on the terminal too.\r\nClose this window?");
    else
      EXPECT_EQ(box.Text, "A card payment of " + amount +
                              " has already been approved.\r\nClosing does not automatically cancel that approval - "
                              "a separate void/refund is required.\r\nClose anyway?");
    EXPECT_EQ(closes, c.Answer == IDYES);
    if (c.Answer == IDYES) {
      EXPECT_EQ(log_.Abandoned, std::vector<std::vector<std::string>>({{"att-1"}}));
      // The list is emptied when the ids are handed over, so a further close can't hand them over
      // twice or ask again. After No they stay, and so does the payment.
      EXPECT_TRUE(m.ApprovedAttemptIds().empty());
      if (c.HeaderButton) EXPECT_EQ(host_.Closes, std::vector<bool>({false}));
    } else {
      EXPECT_TRUE(log_.Abandoned.empty());
      EXPECT_EQ(m.ApprovedAttemptIds().size(), 1u);
    }
  }
  // Completed and confirmed, or with no approval, the popup closes without a question.
  TPaymentPopupModel& m = Open(5000);
  const size_t shown = boxes_->Shown.size();
  m.CloseButtonClick();
  EXPECT_EQ(host_.Closes.back(), false);
  EXPECT_EQ(boxes_->Shown.size(), shown);
}

// Once the program is stopping nobody is asked: the close hands the
// approvals on as the cashier's Yes would, whichever way the popup closes.
TEST_F(PaymentPopupTest, ClosingWhileTheProgramStopsAsksNobodyAndHandsTheApprovalsOn) {
  auto terminal = Terminal();
  // Its destructor clears the stop flag even when an ASSERT leaves the test early. Left set, the
  // flag would change how the popups of later tests close.
  struct TRestore {
    ~TRestore() { ResetProgramStopForTests(); }
  } restore;
  for (const bool headerButton : {true, false}) {
    SCOPED_TRACE(headerButton);
    ResetProgramStopForTests();
    TPaymentPopupModel& m = OpenWithApprovedCard(30000, "10000");
    ASSERT_EQ(m.ApprovedAttemptIds().size(), 1u);
    // Requested only after the approval, so that the popup closes with a charge already in hand.
    RequestProgramStop();
    const size_t shown = boxes_->Shown.size();
    bool closes = false;
    if (headerButton) {
      m.CloseButtonClick();
      closes = host_.Closes == std::vector<bool>({false});
    } else {
      closes = m.CanClose(false);
    }
    EXPECT_TRUE(closes);
    EXPECT_EQ(boxes_->Shown.size(), shown) << "nobody is asked";
    EXPECT_EQ(log_.Abandoned, std::vector<std::vector<std::string>>({{"att-1"}}));
    EXPECT_TRUE(m.ApprovedAttemptIds().empty());
  }
}

// ---- points ----

TEST_F(PaymentPopupTest, PointsAreLimitedToTheBalanceReadAgainBeforeUse) {
  Member("c-1", 3000);
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  o.PointBalance = 3000;
  o.CustomerId = "c-1";
  TPaymentPopupModel& m = Open(5000, o);
  EXPECT_TRUE(m.ControlStates().PointsVisible);
  m.PointsClick();
  // The pre-filled points are the smaller of the balance and what is due: 3,000 against 5,000.
  EXPECT_EQ(m.InputText(), "3000");
  m.ActionButtonClick();
  EXPECT_EQ(Methods(m), "points:3000");
  EXPECT_FALSE(m.ControlStates().PointsButton);
  // The balance drops meanwhile: the card is not attempted.
  SetBalance("c-1", 1000);
  m.CardClick();
  const size_t shown = boxes_->Shown.size();
  ConfirmCardAndWait(m);
  // The points are checked before the attempt begins. If the card were charged first, the sale
  // could end up with a charge and points that no longer exist.
  EXPECT_TRUE(log_.BeginAmounts.empty());
  ASSERT_EQ(boxes_->Shown.size(), shown + 1);
  EXPECT_EQ(boxes_->Shown.back().Text, "Insufficient point balance. Re-apply the points payment.");
  // A member whose balance cannot be read has none.
  TPaymentPopupOptions gone = DefaultPaymentPopupOptions();
  gone.PointBalance = 500;
  gone.CustomerId = "c-unknown";
  TPaymentPopupModel& g = Open(5000, gone);
  // The options promise 500 points, but this member has no row. The balance read again decides,
  // and one that can't be read counts as none.
  g.PointsClick();
  g.ActionButtonClick();
  EXPECT_EQ(boxes_->Shown.back().Text, "No points available.");
  EXPECT_TRUE(g.Payments().empty());
}

// The points are read again before the sale is stored on them: a balance
// that dropped meanwhile stores nothing and shows no completion page; the
// tenders stay, and Confirm stores once the balance covers them again.
TEST_F(PaymentPopupTest, CompletionWithPointsNoLongerCoveredStoresNothing) {
  Member("c-1", 5000);
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  o.PointBalance = 5000;
  o.CustomerId = "c-1";
  TPaymentPopupModel& m = Open(5000, o);
  m.PointsClick();
  m.ClearInput();
  Type(m, "3000");
  m.ActionButtonClick();
  // The balance falls below the 3,000 points already entered while the sale is still open, and the
  // remaining cash would complete it.
  SetBalance("c-1", 100);
  m.CashClick();
  m.ActionButtonClick();  // the 2,000 left in cash
  EXPECT_FALSE(m.Completed());
  EXPECT_TRUE(m.StorePending());
  EXPECT_TRUE(log_.Stores.empty());
  ASSERT_FALSE(boxes_->Shown.empty());
  EXPECT_EQ(boxes_->Shown.back().Caption, "Points");
  EXPECT_EQ(boxes_->Shown.back().Text, "Insufficient point balance. Re-apply the points payment.");
  EXPECT_EQ(Methods(m), "points:3000,cash:2000");
  EXPECT_TRUE(m.ControlStates().ActionEnabled) << "Confirm tries again";
  // The balance is still 100, so trying again reads it again and still stores nothing.
  m.ActionButtonClick();
  EXPECT_TRUE(log_.Stores.empty());
  // Exactly the points entered, which is enough. The store then gets the two entries made before,
  // not new ones.
  SetBalance("c-1", 3000);
  m.ActionButtonClick();
  EXPECT_TRUE(m.Completed());
  EXPECT_EQ(log_.Stores, std::vector<std::string>({"mixed|points:3000,cash:2000"}));
  EXPECT_EQ(Methods(m), "points:3000,cash:2000") << "Confirm added no tender";
  EXPECT_TRUE(host_.Closes.empty());
}

// ---- exchange rates ----

TEST_F(PaymentPopupTest, AddingTheDollarRateInAPesoStoreSelectsIt) {
  StoreCurrency("MXN", 2);
  TPaymentPopupModel& m = Open(15000);
  EXPECT_TRUE(m.ControlStates().AddUsdVisible);
  host_.QueryAnswers.push_back("18.25");
  m.AddUsdRateClick();
  ASSERT_EQ(host_.Prompts.size(), 1u);
  // The prompt names the store's currency as the unit of the rate and offers 19.50 as a starting
  // value, although no rate is stored yet.
  EXPECT_EQ(host_.Prompts[0], "Update Exchange Rate | Enter the USD rate (MXN per 1 unit): | 19.50");
  ASSERT_EQ(m.ForeignCurrencies().size(), 1u);
  // The new currency is selected at once, and the button that adds it disappears because the
  // dollar is now in the list.
  EXPECT_EQ(m.ForeignIndex(), 0);
  EXPECT_FALSE(m.ControlStates().AddUsdVisible);
  // A bad rate shows the service's message and keeps the old one.
  host_.QueryAnswers.push_back("abc");
  m.ExchangeRateLabelClick();
  EXPECT_EQ(boxes_->Shown.back().Text, "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)");
  // The rate is held as a fraction, so it is formatted for the check. 18.25 shows that the refused
  // text replaced nothing.
  EXPECT_EQ(TForeignTenderService::FormatRate(m.ForeignCurrencies()[0].RateNum, m.ForeignCurrencies()[0].RateDen),
            "18.25");
}

// A rate the database refuses shows the program's sentence for the
// refusal; the trigger's words go to the log.
TEST_F(PaymentPopupTest, ARateTheDatabaseRefusesShowsTheProgramsSentence) {
  StoreCurrency("MXN", 2);
  Foreign("USD", 2, 1825, 100);
  TPaymentPopupModel& m = Open(15000);
  ASSERT_EQ(m.ForeignCurrencies().size(), 1u);
  m.SelectForeignCurrency(0);
  // Both statements are blocked, so the save is refused whichever of the two it uses for a
  // currency that already has a row.
  for (const char* when : {"INSERT", "UPDATE"})
    Exec(std::string("CREATE TRIGGER refuse_rate_") + when + " BEFORE " + when +
         " ON foreign_tender_currencies BEGIN SELECT RAISE(ABORT, 'rate refused 9Zk'); END");
  host_.QueryAnswers.push_back("19.5");
  m.ExchangeRateLabelClick();
  ASSERT_FALSE(boxes_->Shown.empty());
  EXPECT_EQ(boxes_->Shown.back().Text, "A database rule refused this change.");
  EXPECT_NE(ReadLog().find("PaymentPopup.SaveCurrencyRate: failed: rate refused 9Zk"), std::string::npos);
  // The popup's own list must keep 1825/100 as well. Showing 19.5 after a refused save would
  // convert at a rate the store doesn't have.
  EXPECT_EQ(TForeignTenderService::FormatRate(m.ForeignCurrencies()[0].RateNum, m.ForeignCurrencies()[0].RateDen),
            "18.25");
}

TEST_F(PaymentPopupTest, SubTerminalOffersNoForeignCash) {
  // A rate is stored on purpose, so the empty list below can only come from the terminal's role.
  Foreign("USD", 2, 1300, 1);
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  // Makes sure the setting took effect before the popup opens. On a terminal with another role the
  // test would say nothing about sub terminals.
  ASSERT_EQ(TMultiPosSettingsService::GetRole(), TMultiPosRole::Sub);
  TPaymentPopupModel& m = Open(15000);
  EXPECT_TRUE(m.ForeignCurrencies().empty());
  EXPECT_TRUE(m.CurrencyChips().empty());
}

}  // namespace
}  // namespace varnel::test
