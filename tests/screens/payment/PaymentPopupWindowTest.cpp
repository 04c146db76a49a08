// The payment popup's window offscreen, tapped as a cashier would: its size
// inside a host, the tender row, each state (cash, card, a locked card,
// foreign cash, the receipt choice, the completion page) in the three looks
// with screenshots, the modal entry point with the sale stored before its
// completion page, a refused store, and closing over an approval.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "core/ValueLimits.h"
#include "i18n/MoneyFormat.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/payment/untPaymentPopup.h"
#include "support/RecordingPaintDevice.h"
#include "ui/AppTheme.h"
#include "PaymentPopupWindowSupport.h"
#include "PaymentPopupTaps.h"

namespace varnel::test {
namespace {

// Drives the payment popup by tapping its buttons, then checks both what the window shows and what
// its model holds. Show() builds a popup as a plain window that the fixture keeps, so those tests
// can look at it between taps. Execute() blocks until the popup closes, so tests of the modal path
// hand their taps to WhenModalShows beforehand, copy what they see into locals and check these
// after the return. The callback log and the message box recorder are shared by a test's cases,
// and looped cases reset them before counting. The size table here expects 40 pixels free on each
// side and a cap of 900 x 650: a host of 1000 x 700 gives 900 x 620.
TEST(PaymentPopupSize, PopupFitsInsideItsHost) {
  struct TCase {
    QSize Host;
    QSize Popup;
  };
  const TCase cases[] = {
      {QSize(800, 600), QSize(720, 520)},
      {QSize(1920, 1080), QSize(900, 650)},
      {QSize(), QSize(900, 650)},
      {QSize(60, 60), QSize(900, 650)},  // a host too small to measure by
      {QSize(1000, 700), QSize(900, 620)},
  };
  for (const TCase& c : cases) EXPECT_EQ(TfrmPaymentPopup::TargetClientSize(c.Host), c.Popup) << c.Host.width();
}

// Cash, Card and Points plus three custom tenders make six equal buttons. The 48 taken from the
// panel is a margin of 24 at both ends, and five gaps of 12 lie between the buttons: 552 of
// content would give (552 - 60) / 6 = 82 each. The division drops any remainder, so the last
// button may end a few pixels short of the right margin.
TEST_F(PaymentPopupWindowTest, TenderButtonsShareTheBottomBandInOneRow) {
  for (int i = 0; i < 3; ++i) CustomTender("Tender " + std::to_string(i + 1), i);
  Member("c-1", 10000);
  // The member's id and the balance in the options match the member created above, which brings
  // the Points button into the row.
  TPaymentPopupOptions o = DefaultPaymentPopupOptions();
  o.PointBalance = 10000;
  o.CustomerId = "c-1";
  TfrmPaymentPopup* p = Show(45000, o);
  std::vector<TAppTileButton*> row = {p->FCashButton, p->FCardButton, p->FPointsButton};
  for (TAppTileButton* b : p->FCustomTenderButtons) row.push_back(b);
  ASSERT_EQ(row.size(), 6u);
  const int content = p->FLeftPanel->width() - 48;
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_TRUE(row[i]->isVisible()) << i;
    EXPECT_EQ(row[i]->width(), (content - 12 * 5) / 6) << i;
    EXPECT_EQ(row[i]->height(), 64);
    EXPECT_EQ(row[i]->y(), row[0]->y());
    // The first button has no left neighbour, so its position is checked on its own after the
    // loop.
    if (i) EXPECT_EQ(row[i]->x(), row[i - 1]->x() + row[i - 1]->width() + 12);
  }
  EXPECT_EQ(row[0]->x(), 24);
  Shot(p, "payment-popup-six-tenders");
  // Without a point balance the Points button leaves the row.
  TfrmPaymentPopup* plain = Show(45000);
  EXPECT_FALSE(plain->FPointsButton->isVisible());
}

TEST_F(PaymentPopupWindowTest, CashByTapsEndsOnTheCompletionPageInEveryLook) {
  for (const auto& [theme, look] : Looks()) {
    // The theme is set before the popup is built, so each look gets a fresh window. Popups of
    // earlier looks stay in popups_ until TearDown.
    SetUiTheme(theme, false);
    TfrmPaymentPopup* p = Show(45000);
    EXPECT_EQ(Text(p->FSummaryValueLabels[0]), FormatMoney(45000));
    EXPECT_EQ(Text(p->FInputAmountLabel), FormatMoney(45000));
    EXPECT_TRUE(p->FCashWorkPanel->isVisible());
    EXPECT_EQ(Text(p->FSmartCashButtons[0]), FormatMoney(45000));
    EXPECT_EQ(Text(p->FSmartCashButtons[1]), FormatMoney(50000));
    Shot(p, "payment-popup-" + look + "-cash");
    // The cashier types 50,000 over the pre-filled amount and confirms.
    for (int key : {4, 10, 10, 10, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);
    // Key index 4 enters 5 and index 10 enters 0. The first digit replaces the pre-filled 45,000
    // instead of being appended to it, so the five taps read 50,000.
    EXPECT_EQ(Text(p->FInputAmountLabel), FormatMoney(50000));
    Tap(p->FWorkActionButton);
    // Asserted, not just expected: the completion rows and the history cell read below have
    // content only once the sale is complete.
    ASSERT_TRUE(p->Model().Completed()) << look;
    EXPECT_TRUE(p->FCompleteWorkPanel->isVisible());
    EXPECT_FALSE(p->FCashWorkPanel->isVisible());
    EXPECT_FALSE(p->FWorkActionButton->isVisible());
    EXPECT_EQ(Text(p->FCompleteTitleLabel), "Payment Complete");
    EXPECT_EQ(Text(p->FCompleteRowValues[0]), "Cash Payment");
    // The fourth row is the change: 50,000 given for 45,000 leaves 5,000.
    EXPECT_EQ(Text(p->FCompleteRowValues[3]), FormatMoney(5000));
    EXPECT_EQ(p->FHistoryGrid->item(0, 0)->text().toStdString(), "Cash Payment");
    EXPECT_FALSE(p->FHistoryEmptyLabel->isVisible());
    Shot(p, "payment-popup-" + look + "-complete");
    Tap(p->FCompleteConfirmButton);
    EXPECT_EQ(p->ModalResult(), mrOk);
  }
}

// The largest amount a sale may reach is drawn made smaller, then ended with
// "…", never cut at its start: the summary, the amount to take and the quick
// cash tiles.
TEST_F(PaymentPopupWindowTest, TheLargestAmountKeepsItsFirstDigits) {
  TfrmPaymentPopup* p = Show(kMaxAmountMinor);
  EXPECT_EQ(Text(p->FSummaryValueLabels[0]), FormatMoney(kMaxAmountMinor));
  for (QLabel* l : p->FSummaryValueLabels)
    if (!l->text().isEmpty()) EXPECT_TRUE(LabelKeepsAmountStart(l)) << FromQ(l->objectName());
  EXPECT_TRUE(LabelKeepsAmountStart(p->FInputAmountLabel));
  // Counts the tiles that were really checked, so the loop cannot pass by skipping every one of
  // them.
  int tiles = 0;
  for (TAppTileButton* b : p->FSmartCashButtons) {
    if (!b->isVisible() || b->Caption().isEmpty()) continue;
    ++tiles;
    // The tile is painted into a recording device of its own size, so the check compares the
    // drawing with the caption instead of trusting the caption alone.
    TRecordingPaintDevice device(b->size());
    b->render(&device);
    EXPECT_TRUE(KeepsAmountStart(device, b->rect(), Text(b))) << FromQ(b->objectName());
  }
  EXPECT_GT(tiles, 0) << "the quick cash tiles offer the amount";
  Shot(p, "payment-popup-largest-amount");
}

TEST_F(PaymentPopupWindowTest, CardPageAndALockedCardInEveryLook) {
  auto terminal = Terminal();
  for (const auto& [theme, look] : Looks()) {
    SetUiTheme(theme, false);
    // One answer is queued for each look, because the terminal is shared by all passes. A reply of
    // no response leaves it open whether the card was charged, which is why the popup must lock
    // rather than offer another try.
    terminal->Answers.push_back(
        [](const TVanApprovalRequest&) { return TPopupTerminal::Status(TVanResultStatus::vrsNoResponse, "timeout"); });
    TfrmPaymentPopup* p = Show(45000);
    Tap(p->FCardButton);
    EXPECT_TRUE(p->FCardWorkPanel->isVisible());
    EXPECT_FALSE(p->FCashWorkPanel->isVisible());
    EXPECT_EQ(p->FKeypadButtons[0]->parentWidget(), p->FCardWorkPanel);  // the keypad moved with the page
    EXPECT_TRUE(p->FCardStatusLabel->isVisible());
    EXPECT_FALSE(p->FSmartCashButtons[0]->isVisible());
    Shot(p, "payment-popup-" + look + "-card");
    Tap(p->FWorkActionButton);
    // The tap only starts the request. The test waits for the reply, runs what the dispatcher
    // holds and pumps the events before it reads the locked state.
    p->Model().WaitForCardResponse();
    dispatcher_->RunPending();
    Pump();
    ASSERT_TRUE(p->Model().CardLocked()) << look;
    EXPECT_FALSE(p->FWorkActionButton->isEnabled());
    EXPECT_FALSE(p->FCashButton->isEnabled());
    EXPECT_FALSE(p->FCardButton->isEnabled());
    Shot(p, "payment-popup-" + look + "-card-locked");
    // Taps on the disabled buttons must change nothing: no payment is added and the terminal still
    // has the single request from before the lock.
    Tap(p->FCashButton);
    Tap(p->FWorkActionButton);
    EXPECT_TRUE(p->Model().Payments().empty());
    EXPECT_EQ(terminal->Requests.size(), 1u);
    // Emptied so that the next look counts its own request from zero.
    terminal->Requests.clear();
  }
}

TEST_F(PaymentPopupWindowTest, ForeignCashAndTheReceiptChoiceInEveryLook) {
  Foreign("USD", 2, 1300, 1);  // 1,300 won a dollar
  const std::string voucher = CustomTender("Voucher", 1);
  for (const auto& [theme, look] : Looks()) {
    SetUiTheme(theme, false);
    TPaymentPopupOptions o = DefaultPaymentPopupOptions();
    o.TaxAmount = 4091;
    o.ReceiptChoiceEnabled = true;
    TfrmPaymentPopup* p = Show(45000, o);
    // Stops the test here if the popup was built without the receipt buttons, since the next line
    // taps this one.
    ASSERT_NE(p->FBtnReceiptOmit, nullptr);
    Tap(p->FBtnReceiptOmit);
    // Leaving out the receipt takes the tax off the total: 45,000 - 4,091 = 40,909.
    EXPECT_EQ(Text(p->FSummaryValueLabels[0]), FormatMoney(40909));
    Shot(p, "payment-popup-" + look + "-no-receipt");
    ASSERT_EQ(p->FCurrencyChips.size(), 2u);
    Tap(p->FCurrencyChips[1]);
    EXPECT_TRUE(p->FRateLabel->isVisible());
    EXPECT_EQ(Text(p->FKeypadButtons[9]), ".");
    for (int key : {1, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);  // 20 dollars
    // Digits enter the currency's smallest unit, so 2 and 0 read as 20 cents. The point key then
    // turns the same digits into whole dollars, 20.00.
    EXPECT_EQ(Text(p->FInputAmountLabel), "0.20");
    Tap(p->FKeypadButtons[9]);
    EXPECT_EQ(Text(p->FInputAmountLabel), "20.00");
    EXPECT_NE(Text(p->FRateLabel).find("1 USD = 1300 [T.C.]"), std::string::npos) << Text(p->FRateLabel);
    Shot(p, "payment-popup-" + look + "-foreign");
    Tap(p->FWorkActionButton);
    ASSERT_EQ(p->Model().Payments().size(), 1u);
    // The payment is kept in won: 20 dollars at 1,300 make 26,000. That leaves 40,909 - 26,000 =
    // 14,909 for the voucher.
    EXPECT_EQ(p->Model().Payments()[0].Amount, 26000);
    EXPECT_EQ(p->Model().Payments()[0].TenderCurrency, "USD");
    EXPECT_FALSE(p->FBtnReceiptOmit->isEnabled());  // the choice is closed once a payment exists
    EXPECT_EQ(Text(p->FKeypadButtons[9]), "C");     // back in won
    // The rest on the voucher, whose QR the customer sees meanwhile.
    Tap(p->FCustomTenderButtons[0]);
    EXPECT_EQ(Text(p->FPaymentMethodChipLabel), "Voucher");
    Shot(p, "payment-popup-" + look + "-custom");
    Tap(p->FWorkActionButton);
    EXPECT_TRUE(p->Model().Completed());
    // A custom tender is recorded by the id CustomTender returned, not by its displayed name.
    EXPECT_EQ(p->Model().Payments().back().PaymentMethod, "custom:" + voucher);
  }
}

// The entries come back for a stored sale, whether its completion page was
// confirmed or closed (by the header button or the window's own close box);
// a popup closed before the tenders covered the amount gives nothing.
TEST_F(PaymentPopupWindowTest, ExecuteGivesTheEntriesOfAStoredSaleHoweverItsPageCloses) {
  enum class TClose { Confirm, HeaderButton, CloseBox };
  struct TCase {
    const char* Name;
    bool Complete;
    TClose Close;
    bool Ok;
  };
  const TCase cases[] = {
      {"confirmed", true, TClose::Confirm, true},
      {"closed by the header button", true, TClose::HeaderButton, true},
      {"closed by the close box", true, TClose::CloseBox, true},
      {"closed before paying", false, TClose::HeaderButton, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh log for each case, so that the stores compared below belong to this case alone.
    log_ = TCallbackLog();
    bool storedOnPage = false;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      if (c.Complete) {
        Tap(p->FSmartCashButtons[1]);
        Tap(p->FWorkActionButton);
        // Read while the page is up: the sale has to be stored already when the completion page
        // shows, not only when it is closed.
        storedOnPage = p->FCompleteWorkPanel->isVisible() && log_.Stored == 1;
      }
      if (c.Close == TClose::Confirm) Tap(p->FCompleteConfirmButton);
      if (c.Close == TClose::HeaderButton) Tap(p->FCloseButton);
      if (c.Close == TClose::CloseBox) p->close();
    });
    // Both outputs start with leftovers, a stale method and two entries, so the checks prove that
    // Execute replaces them, and empties them when nothing was paid.
    std::string method = "stale";
    std::vector<TOrderPaymentEntry> payments(2);
    const bool ok = TfrmPaymentPopup::Execute(owner_.get(), 12300, method, payments, TDutchPayContext(),
                                              DefaultPaymentPopupOptions(), Callbacks());
    EXPECT_EQ(ok, c.Ok);
    EXPECT_EQ(storedOnPage, c.Complete) << "the completion page shows a stored sale";
    // The store gets the 12,300 that was due, not the larger note handed over.
    EXPECT_EQ(log_.Stores, c.Complete ? std::vector<std::string>({"cash|cash:12300"}) : std::vector<std::string>());
    EXPECT_EQ(method, c.Ok ? "cash" : "");
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(payments.size(), c.Ok ? 1u : 0u);
    if (c.Ok) EXPECT_EQ(payments[0].Amount, 12300);
    EXPECT_EQ(log_.ReceiptModes.back(), true);
  }
}

// A refused store: the popup stays on its work page with the tenders, says
// why in a box and then, on whichever page shows, heads it with the line
// that the payment is not saved, in the warning colour, until the work
// area's Confirm stores it once the fault is gone. The refusal is logged.
TEST_F(PaymentPopupWindowTest, ARefusedStoreStaysOnTheWorkPageUntilConfirmStoresIt) {
  struct TCase {
    const char* Name;
    bool Card;
  };
  for (const TCase c : {TCase{"cash", false}, TCase{"card", true}}) {
    SCOPED_TRACE(c.Name);
    log_ = TCallbackLog();
    // The box checked at the end is the first in the list, so boxes of the previous case must go.
    boxes_->Shown.clear();
    log_.StoreRefuses = true;
    log_.StoreRefusal = "Payment processing error: A database rule refused this change.";
    bool onWorkPage = false, confirmOffered = false, tenderShut = false, lineOnPage = false, lineAboveInput = false;
    bool lineHiddenOnceStored = false;
    std::string kept, line;
    QColor lineColor;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      PayInPopup(p, c.Card);  // cash: 13,000 for 12,300
      QWidget* page = c.Card ? p->FCardWorkPanel : p->FCashWorkPanel;
      onWorkPage = page->isVisible() && !p->FCompleteWorkPanel->isVisible();
      confirmOffered = p->FWorkActionButton->isVisible() && p->FWorkActionButton->isEnabled();
      // The tenders already cover the total, so no other may be started; Confirm is the one way
      // on.
      tenderShut = !p->FCashButton->isEnabled() && !p->FCardButton->isEnabled();
      kept = p->FHistoryGrid->item(0, 1)->text().toStdString();
      line = Text(p->FCardStatusLabel);
      // One label serves both pages, so its parent shows which page it is on. Its geometry is
      // relative to that parent, which makes the comparison with the page's rectangle valid.
      lineOnPage = p->FCardStatusLabel->isVisible() && p->FCardStatusLabel->parentWidget() == page &&
                   page->rect().contains(p->FCardStatusLabel->geometry());
      lineAboveInput = p->FCardStatusLabel->geometry().bottom() < p->FInputPanel->geometry().top();
      lineColor = p->FCardStatusLabel->palette().color(QPalette::WindowText);
      Shot(p, std::string("payment-popup-store-refused-") + c.Name);
      // The fault is lifted before the second Confirm, which then stores the tenders kept from the
      // first try without taking payment again.
      log_.StoreRefuses = false;
      Tap(p->FWorkActionButton);
      EXPECT_TRUE(p->FCompleteWorkPanel->isVisible());
      if (!c.Card) {
        // The change outlives the refusal: 13,000 - 12,300 = 700. The card case has no change to
        // check.
        EXPECT_EQ(Text(p->FCompleteRowValues[3]), FormatMoney(700));
      }
      lineHiddenOnceStored = !p->FCardStatusLabel->isVisible();
      Tap(p->FCompleteConfirmButton);
    });
    std::string method;
    std::vector<TOrderPaymentEntry> payments;
    EXPECT_TRUE(TfrmPaymentPopup::Execute(owner_.get(), 12300, method, payments, TDutchPayContext(),
                                          DefaultPaymentPopupOptions(), Callbacks()));
    EXPECT_TRUE(onWorkPage);
    EXPECT_TRUE(confirmOffered);
    EXPECT_TRUE(tenderShut);
    EXPECT_EQ(kept, FormatMoney(12300));
    EXPECT_EQ(line, "The payment was not saved. Press Confirm to save it again.");
    EXPECT_TRUE(lineOnPage) << "the line heads the page that shows";
    EXPECT_TRUE(lineAboveInput);
    EXPECT_EQ(lineColor, QColor(0xDC, 0x26, 0x26)) << "in the warning colour";
    EXPECT_TRUE(lineHiddenOnceStored);
    ASSERT_FALSE(boxes_->Shown.empty());
    EXPECT_EQ(boxes_->Shown[0].Caption, "Payment");
    EXPECT_EQ(boxes_->Shown[0].Text, "Payment processing error: A database rule refused this change.");
    EXPECT_NE(ReadLog().find("PaymentPopup: the payment was not saved (Payment): Payment processing error: A database "
                             "rule refused this change."),
              std::string::npos);
    // Two attempts reached the store, the refused one and the repeat, and only one counts as
    // stored.
    EXPECT_EQ(log_.Stores.size(), 2u);
    EXPECT_EQ(log_.Stored, 1);
  }
}

TEST_F(PaymentPopupWindowTest, WindowCloseBoxOverAnApprovalAsksAndAbandonsOnYes) {
  // One answer for each of the two closes: the first keeps the popup open, the second lets it go.
  boxes_->Answers = {IDNO, IDYES};
  int asked = 0;
  WhenModalShows<TfrmPaymentPopup>([this, &asked](TfrmPaymentPopup* p) {
    Tap(p->FCardButton);
    // Index 0 enters 1, so the card is charged 10,000 of the 30,000 due. The sale stays unfinished
    // with an approval in it, which is the state in which closing has to ask.
    p->Model().ClearInput();
    for (int key : {0, 10, 10, 10, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);
    Tap(p->FWorkActionButton);
    p->Model().WaitForCardResponse();
    dispatcher_->RunPending();
    p->close();  // No: stays open
    // Noted between the two closes, the only moment that shows whether No kept the window open.
    asked = p->isVisible() ? 1 : 0;
    p->close();  // Yes
  });
  std::string method;
  std::vector<TOrderPaymentEntry> payments;
  EXPECT_FALSE(TfrmPaymentPopup::Execute(owner_.get(), 30000, method, payments, TDutchPayContext(),
                                         DefaultPaymentPopupOptions(), Callbacks()));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(payments.empty());
  EXPECT_EQ(log_.Statuses.size(), 1u);
  // Answering Yes reports the approved attempt as abandoned, in one call, while Execute returns
  // false and no entries.
  EXPECT_EQ(log_.Abandoned, std::vector<std::vector<std::string>>({{"att-1"}}));
  int questions = 0;
  // Only boxes with this caption count, so other messages cannot make up the two questions.
  for (const auto& b : boxes_->Shown) questions += b.Caption == "Approved Card Payment";
  EXPECT_EQ(questions, 2);
}

}  // namespace
}  // namespace varnel::test
