// The cart actions of the sales screen driven as a cashier drives them: row
// buttons and the keypad change quantities, lines go (with the admin
// password when the store guards it), takeaway, line and order discounts,
// coupons, the member, Hold, stepping through lines; the keypad's range,
// its Enter state and where it shows.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponTypes.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "coupons/screens/untCouponUseDialog.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

std::string Text(QLabel* l) { return FromQ(l->text()); }

// Adds to the sales screen fixture the helpers that answer modal dialogs. Those helpers only arm
// an answer, so they must be called before the action that opens the dialog.
class SalesCartActionsTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const TShownDialog& d : boxes_->Shown) texts.push_back(d.Text);
    return texts;
  }
  // Reads the cart behind the screen, not the painted rows. at() throws on a missing line, so a
  // wrong index fails the test instead of reading past the end.
  std::string LineId(size_t i) const { return screen_->SalesFlow().Cart->Lines.at(i)->LineId; }
  int Quantity(size_t i) const { return screen_->SalesFlow().Cart->Lines.at(i)->Quantity; }
  // Answers the next admin password prompt with the digits, or cancels it when empty.
  static void AnswerAdminPassword(int& prompts, const std::string& digits) {
    // The counter is captured by reference and has to outlive the prompt, while the digits are
    // copied. The count rises when the prompt really shows, not when the answer is armed.
    WhenModalShows<TfrmAdminPasswordPrompt>([&prompts, digits](TfrmAdminPasswordPrompt* p) {
      ++prompts;
      if (digits.empty()) {
        Tap(p->CancelButton());
        return;
      }
      // Turns a character into its number, '4' into 4, so the text may hold digits only.
      for (char c : digits) p->AppendDigit(c - '0');
      p->Confirm();
    });
  }
  // Issues a coupon to the current store and commits it, so that the screen can look it up like
  // any other. The kind decides which value counts: dkAmount goes with the amount, and the
  // percentage is then passed as 0.
  static TIssuedCoupon StoreCoupon(const std::string& code, TDiscountKind kind, int64_t amount, int32_t percent) {
    TIssuedCoupon c;
    c.store_profile_id = TStoreContextService::GetStoreId();
    c.coupon_code = code;
    c.qr_payload = code;
    c.discount_kind = kind;
    c.discount_amount_minor = amount;
    c.discount_percent = percent;
    c.issued_at = "2025-06-01T09:00:00";
    // Far enough ahead that expiry plays no part in the coupon cases.
    c.expires_at = "2099-01-01T00:00:00";
    c.status = csIssued;
    // The insert runs inside its own write transaction, which must be committed before the screen
    // looks for the coupon.
    dmDatabase->StartWrite();
    TCouponRepository().InsertIssued(c);
    dmDatabase->CommitWrite();
    // Returned after the insert, because the coupon test compares the coupon_id it then holds with
    // the id the sale reports as applied.
    return c;
  }
  // Arms the code entry dialog: when it opens, the code is typed and applied at once.
  static void TypeCoupon(const std::string& code) {
    WhenModalShows<TfrmCouponUseDialog>([code](TfrmCouponUseDialog* d) {
      d->CodeEdit()->setText(ToQ(code));
      d->ApplyClick();
    });
  }
};

TEST_F(SalesCartActionsTest, LoweringAGuardedQuantityAsksTheAdminPasswordRaisingItDoesNot) {
  TAdminPasswordService::SetPassword("4321");
  // Needs the password set above. From here on lowering a quantity or removing a line asks for it,
  // and raising one does not.
  TAdminPasswordService::SetCartRemovalGuarded(true);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  int prompts = 0;
  // The row's plus button raises without asking.
  TapAndPump(s->CartRenderer()->PlusButton());
  EXPECT_EQ(Quantity(0), 2);
  // A jump from 2 to 5 in one call is still a raise, so the guard stays out of it.
  s->SetLineQuantity(LineId(0), 5);
  EXPECT_EQ(Quantity(0), 5);
  EXPECT_EQ(prompts, 0);
  struct TCase {
    const char* Digits;
    int Target;
    int Expected;
  };
  // Cancelled, then the right password.
  for (const TCase& c : {TCase{"", 3, 5}, TCase{"4321", 3, 3}}) {
    // Armed again for each case, as one call answers one prompt. The cancelled attempt leaves 5
    // and the correct password lowers it to 3, which brings the count to 2.
    AnswerAdminPassword(prompts, c.Digits);
    s->SetLineQuantity(LineId(0), c.Target);
    EXPECT_EQ(Quantity(0), c.Expected) << c.Digits;
  }
  EXPECT_EQ(prompts, 2);
  // Removing asks too; quantity 0 means removing.
  AnswerAdminPassword(prompts, "4321");
  s->SetLineQuantity(LineId(0), 0);
  EXPECT_EQ(prompts, 3);
  EXPECT_TRUE(CartText().empty());
  // With the guard off the same removal goes through without a prompt, so the count stays at 3.
  TAdminPasswordService::SetCartRemovalGuarded(false);
  Tap(Card("Americano"));
  s->SelectLine(LineId(0));
  TapAndPump(s->CartRenderer()->RemoveButton());
  EXPECT_TRUE(CartText().empty());
  // Removing the selected line also drops the selection, so that no id of a missing line is kept.
  EXPECT_TRUE(s->SelectedLineId().empty());
  EXPECT_EQ(prompts, 3);
}

TEST_F(SalesCartActionsTest, DiscountsGoToTheSelectedLineOrToTheOrder) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  // An empty cart has nothing to discount.
  Tap(s->btnDiscount);
  Pump();
  EXPECT_EQ(LastMessage(), "There are no items in the order.");
  Tap(Card("Americano"));
  Tap(Card("Green Tea"));
  // Filled in while the dialog is open, because its title and base amount have to be read before
  // Apply closes it.
  struct TSeen {
    std::string Title;
    int64_t Base = 0;
  } seen;
  // A preset of -1 presses no preset, and an empty value leaves the kind and value as the preset
  // set them. So (-1, "500") enters an amount of 500 and (1, "") takes the second preset.
  auto answer = [&seen](int preset, const std::string& value) {
    WhenModalShows<TfrmDiscountEditDialog>([&seen, preset, value](TfrmDiscountEditDialog* d) {
      seen.Title = FromQ(d->TitleLabel()->text());
      seen.Base = d->BaseAmount();
      if (preset >= 0) d->PresetClick(preset);
      if (!value.empty()) {
        // The kind is chosen before the value is typed, so that 500 is entered as an amount and
        // not as a percentage.
        d->KindClick(dkAmount);
        d->ValueEdit()->setText(ToQ(value));
      }
      d->ApplyClick();
    });
  };
  // The line's discount: the row's discount button.
  s->SelectLine(LineId(0));
  answer(-1, "500");
  TapAndPump(s->CartRenderer()->DiscountButton());
  EXPECT_EQ(seen.Title, "라인 할인 설정 - Americano");
  EXPECT_EQ(seen.Base, 4000);
  const TCartLine& americano = *s->SalesFlow().Cart->Lines[0];
  EXPECT_EQ(americano.ManualDiscount.Kind, dkAmount);
  EXPECT_EQ(americano.ManualDiscount.Value, 500);
  EXPECT_EQ(americano.ManualDiscount.Source, dsManual);
  // Applying a discount to the line releases the selection, so the discount button of the order
  // panel would address the order again.
  EXPECT_TRUE(s->SelectedLineId().empty());
  // A selected line that left the cart meanwhile: the order discount is edited.
  s->SelectLine(LineId(1));
  // Goes straight to the cart, past the screen, which leaves the screen holding the id of a line
  // that no longer exists.
  s->SalesFlow().Cart->RemoveLine(LineId(1));
  answer(1, "");
  Tap(s->btnDiscount);
  Pump();
  EXPECT_EQ(seen.Title, "주문 전체 할인 설정");
  // The order discount works on what the line discount leaves: 4000 - 500 = 3500.
  EXPECT_EQ(seen.Base, 3500);
  EXPECT_EQ(s->SalesFlow().Cart->OrderDiscount.Kind, dkPercent);
  EXPECT_EQ(s->SalesFlow().Cart->OrderDiscount.Value, 20);
  EXPECT_EQ(s->SalesFlow().Cart->OrderDiscount.Reason, "20% off");
  // The total joins both discounts: 500 on the line and 20% of 3500, which is 700, together 1200.
  EXPECT_EQ(Text(s->lblDiscountValue), "-" + FormatMoney(500 + 700));
}

TEST_F(SalesCartActionsTest, CouponsAreCheckedBeforeTheyApply) {
  // Stored as issued and unexpired but with an amount of 0, so its value is what gets it refused.
  StoreCoupon("ZXRQKPN1", dkAmount, 0, 0);
  const TIssuedCoupon good = StoreCoupon("TWENTY22", dkAmount, 1000, 0);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  // A coupon worth nothing on this cart is refused and nothing changes.
  TypeCoupon("zxrqkpn1");
  // The code was typed in lower case and stored in upper case. The refusal speaks of the amount,
  // so the coupon was found all the same.
  Tap(s->btnCoupon);
  Pump();
  EXPECT_EQ(LastMessage(), "Coupon discount amount is invalid.");
  EXPECT_FALSE(s->SalesFlow().HasCoupon());
  // A manual order discount blocks coupons.
  TOrderDiscountState manual;
  manual.Kind = dkAmount;
  manual.Value = 300;
  manual.Reason = "regular";
  // A free-text reason marks this as a discount entered by hand. The button then refuses before
  // the code entry opens, which is why no coupon answer is armed here.
  s->SalesFlow().SetOrderDiscount(manual);
  Tap(s->btnCoupon);
  Pump();
  EXPECT_EQ(LastMessage(), "An order discount is already applied. Clear it before using a coupon.");
  // A discount that a coupon made does not: the code entry opens.
  TOrderDiscountState fromCoupon = manual;
  // Kind and value stay those of the manual discount; the reason alone, in the form of a coupon
  // payload, makes it count as a coupon's.
  fromCoupon.Reason = BuildCouponQrPayload("OLDCODE1");
  s->SalesFlow().Cart->SetOrderDiscount(fromCoupon);
  TypeCoupon("TWENTY22");
  Tap(s->btnCoupon);
  Pump();
  std::string applied;
  s->SalesFlow().GetAppliedCouponId(applied);
  EXPECT_EQ(applied, good.coupon_id);
  // The coupon's 1000 replaces the 300 that was there; the two are not added.
  EXPECT_EQ(s->SalesFlow().Cart->OrderDiscount.Value, 1000);
  // With a coupon applied the button offers to remove it.
  boxes_->Answers.push_back(mrNo);
  Tap(s->btnCoupon);
  Pump();
  EXPECT_EQ(LastMessage(), "Remove the applied coupon?");
  EXPECT_TRUE(s->SalesFlow().HasCoupon());
  // Answers are queued before the tap, because the question is asked and answered while the tap is
  // handled.
  boxes_->Answers.push_back(mrYes);
  Tap(s->btnCoupon);
  Pump();
  EXPECT_FALSE(s->SalesFlow().HasCoupon());
  // Removing the coupon takes the order discount it made along with it.
  EXPECT_EQ(s->SalesFlow().Cart->OrderDiscount.Kind, dkNone);
}

TEST_F(SalesCartActionsTest, MemberHoldAndTakeaway) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  EXPECT_EQ(FromQ(s->btnMember->Caption()), "Member");
  struct TCase {
    int64_t Points;
    const char* Caption;
  };
  // Points appear in the caption only when there are some: 0 gives the bare name, 1200 adds
  // "(1200P)".
  for (const TCase& c : {TCase{0, "Member Kim"}, TCase{1200, "Member Kim (1200P)"}}) {
    s->SalesFlow().SetCustomer("cust-1", "Kim", c.Points, "01012345678");
    // The customer is set on the sale directly, so the button has to be told to refresh its
    // caption.
    s->UpdateMemberButton();
    EXPECT_EQ(FromQ(s->btnMember->Caption()), c.Caption);
  }
  // An attached member alone makes the screen busy, although the cart is still empty.
  EXPECT_FALSE(s->IsIdle());
  // Attached: [No] clears, [Cancel] keeps.
  boxes_->Answers.push_back(mrCancel);
  Tap(s->btnMember);
  Pump();
  EXPECT_EQ(LastMessage(), "Attached: Kim\n[Yes] Look up another  [No] Clear  [Cancel] Keep");
  EXPECT_TRUE(s->SalesFlow().HasCustomer());
  boxes_->Answers.push_back(mrNo);
  Tap(s->btnMember);
  Pump();
  EXPECT_FALSE(s->SalesFlow().HasCustomer());
  // Here the click refreshes the caption itself, with no separate update call.
  EXPECT_EQ(FromQ(s->btnMember->Caption()), "Member");
  s->HoldButtonClick();
  EXPECT_EQ(LastMessage(), "Order hold is not available right now.");
  Tap(Card("Americano"));
  TapAndPump(s->CartRenderer()->TakeoutButton());
  EXPECT_TRUE(s->SalesFlow().Cart->Lines[0]->IsTakeaway);
}

TEST_F(SalesCartActionsTest, LineSteppingStopsAtBothEnds) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  // An empty cart: nothing to step to.
  s->NextLineClick();
  EXPECT_TRUE(s->SelectedLineId().empty());
  EXPECT_FALSE(s->btnPrevLine->isEnabled());
  EXPECT_EQ(Text(s->lblSelectedLineName), "No item selected");
  Tap(Card("Americano"));
  Tap(Card("Green Tea"));
  Tap(Card("Cheesecake"));
  // Adding items leaves a line selected, and the steps below have to start from no selection.
  s->ClearSelectedLine();
  struct TStep {
    // A pointer to the click method, so that one table can mix both directions. Each step starts
    // from the selection the previous one left, so the order of the rows matters.
    void (TfrmSalesMain::*Click)();
    int Expected;  // selected index after the click
  };
  // Previous with nothing selected takes the last line; next on the last does nothing.
  for (const TStep& step : {TStep{&TfrmSalesMain::PrevLineClick, 2}, TStep{&TfrmSalesMain::NextLineClick, 2},
                            TStep{&TfrmSalesMain::PrevLineClick, 1}, TStep{&TfrmSalesMain::PrevLineClick, 0},
                            TStep{&TfrmSalesMain::PrevLineClick, 0}}) {
    (s->*step.Click)();
    EXPECT_EQ(s->SelectedLineIndex(), step.Expected);
  }
  // At the first line only the way back is closed; Next stays available.
  EXPECT_FALSE(s->btnPrevLine->isEnabled());
  EXPECT_TRUE(s->btnNextLine->isEnabled());
  EXPECT_EQ(Text(s->lblSelectedLineName), "Americano");
  EXPECT_EQ(Text(s->lblSelectedLineAmount), "×1 · " + FormatMoney(4000));
  s->ClearSelectedLine();
  // With nothing selected Next takes the first line, the mirror of Previous taking the last.
  TapAndPump(s->btnNextLine);
  EXPECT_EQ(s->SelectedLineIndex(), 0);
  // A step beyond the end is clamped: 0 + 10 lands on 2, the last of three lines.
  s->MoveLineSelection(10);
  EXPECT_EQ(s->SelectedLineIndex(), 2);
  EXPECT_FALSE(s->btnNextLine->isEnabled());
  SaveScreenshot(s, "sales-selected-line-1024x768-classic-en");
  // A tap on the panel itself clears the selection.
  Tap(s->pnlSelectedLine);
  EXPECT_TRUE(s->SelectedLineId().empty());
  EXPECT_EQ(Text(s->lblSelectedLineName), "No item selected");
}

// Repeats the cart fixture with the keypad switched on. The setting is stored before a test opens
// its screen, so the keypad is there from the start.
class SalesKeypadTest : public SalesCartActionsTest {
 protected:
  void SetUp() override {
    SalesCartActionsTest::SetUp();
    TStoreContextService::SetSalesKeypadEnabled(true);
  }
  static void Type(TAppOnScreenKeypad* k, const std::string& text) {
    // Sends one key at a time, as taps would, so the keypad's own length limit applies to the
    // text.
    for (char c : text) k->AppendKey(QString(QChar(c)));
  }
};

TEST_F(SalesKeypadTest, TheKeypadTakesOneToNineHundredNinetyNine) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  ASSERT_TRUE(s->KeypadBuilt());
  ASSERT_TRUE(s->WideKeypadLayout());
  TAppOnScreenKeypad* k = s->QuantityKeypad();
  EXPECT_FALSE(s->pnlKeypadCard->isHidden());
  // The caption is cut to its label.
  EXPECT_EQ(Text(s->lblKeypadCaption).rfind("Qty:", 0), 0u);
  Tap(Card("Americano"));
  // Tapping the card selected its new line, and the caption changes with it.
  EXPECT_EQ(Text(s->lblKeypadCaption), "Qty");
  struct TCase {
    const char* Typed;
    int Expected;
    bool Refused;
  };
  // A refused entry leaves the quantity alone, so the first two cases still expect the 1 the line
  // began with. The upper end, 999, is accepted.
  for (const TCase& c : {TCase{"0", 1, true}, TCase{"1000", 1, true}, TCase{"999", 999, false},
                         TCase{"12", 12, false}}) {
    const size_t before = boxes_->Shown.size();
    Type(k, c.Typed);
    EXPECT_EQ(Text(s->lblKeypadValue), c.Typed);
    // Enter is enabled for "0" and "1000" too: the range is checked when it is pressed, not while
    // typing.
    EXPECT_TRUE(k->EnterKey()->isEnabled());
    TapAndPump(k->EnterKey());
    EXPECT_EQ(Quantity(0), c.Expected) << c.Typed;
    // Counted against the number before the entry, so a refusal must add exactly one message and
    // an accepted value none.
    EXPECT_EQ(boxes_->Shown.size(), before + (c.Refused ? 1 : 0)) << c.Typed;
    if (c.Refused) EXPECT_EQ(LastMessage(), "Enter a quantity from 1 to 999.");
    // The text is cleared either way, and an empty keypad displays "0".
    EXPECT_TRUE(k->GetText().isEmpty());
    EXPECT_EQ(Text(s->lblKeypadValue), "0");
  }
  // At most nine characters.
  Type(k, "12345678901");
  EXPECT_EQ(k->GetText(), "123456789");
  SaveScreenshot(s, "sales-keypad-1024x768-classic-en");
}

TEST_F(SalesKeypadTest, EnterStaysOffWithoutALineTextOrWhileLocked) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TAppOnScreenKeypad* k = s->QuantityKeypad();
  Tap(Card("Americano"));
  // Typing a number is not enough: without a selected line there is nothing to apply it to.
  s->ClearSelectedLine();
  Type(k, "3");
  EXPECT_FALSE(k->EnterKey()->isEnabled()) << "no line";
  // Emptied so that the next check has a line but no text, the opposite half of the condition.
  k->Clear();
  s->SelectLine(LineId(0));
  EXPECT_FALSE(k->EnterKey()->isEnabled()) << "empty keypad";
  Type(k, "3");
  EXPECT_TRUE(k->EnterKey()->isEnabled());
  // The option selector open.
  Tap(Card("Cafe Latte"));
  // This item has options to choose, so tapping it opens the selector, which locks the keypad
  // although a line and the text "3" are both present.
  ASSERT_EQ(s->SubMode(), 1);
  EXPECT_FALSE(k->EnterKey()->isEnabled()) << "option selector";
  // Called directly, past the disabled key, so the handler has to refuse by itself. The quantity
  // stays 1 in spite of the typed "3".
  s->KeypadEnter();
  EXPECT_EQ(Quantity(0), 1);
}

TEST_F(SalesKeypadTest, OneKeypadAfterTwoTogglesAndNoneOnSmallScreens) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  TAppOnScreenKeypad* first = s->QuantityKeypad();
  // Counted by object name, so that a second card built by a later toggle would show up even if
  // the screen's pointer ignored it.
  const int cards = s->findChildren<TAppRoundPanel*>("pnlKeypadCard").size();
  // Ends with the keypad on, which the size cases below need.
  for (bool on : {false, true, false, true}) {
    TStoreContextService::SetSalesKeypadEnabled(on);
    s->ApplySalesKeypadSetting();
    EXPECT_EQ(s->WideKeypadLayout(), on);
    EXPECT_EQ(s->pnlKeypadCard->isHidden(), !on);
  }
  // Switching off hides the keypad and switching on shows the same one again, so pointers to it
  // remain valid.
  EXPECT_EQ(s->QuantityKeypad(), first);
  EXPECT_EQ(s->findChildren<TAppRoundPanel*>("pnlKeypadCard").size(), cards);
  struct TSize {
    int W, H;
    bool Shown;
  };
  // Both limits must be met: 959 is one too narrow and 639 one too short, while exactly 960 by 640
  // is enough. The last case also shows the keypad coming back after being hidden.
  for (const TSize& size : {TSize{959, 768, false}, TSize{1024, 639, false}, TSize{960, 640, true}}) {
    s->resize(size.W, size.H);
    Pump();
    EXPECT_EQ(s->WideKeypadLayout(), size.Shown) << size.W << "x" << size.H;
    EXPECT_EQ(s->pnlKeypadCard->isHidden(), !size.Shown);
    EXPECT_EQ(s->QuantityKeypad()->DigitKey(5)->isHidden(), !size.Shown);
  }
}

TEST_F(SalesKeypadTest, TheKeypadInEveryLook) {
  std::vector<QImage> keys;
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SCOPED_TRACE(UiThemeToText(theme));
    // Set before the screen opens, so that it is built in this look from the start.
    SetUiTheme(theme, false);
    TfrmSalesMain* s = OpenScreen(1280, 800);
    Tap(Card("Americano"));
    Tap(Card("Green Tea"));
    s->SelectLine(LineId(0));
    TAppOnScreenKeypad* k = s->QuantityKeypad();
    Type(k, "4");
    Pump();
    SaveScreenshot(s, "sales-keypad-1280x800-" + UiThemeToText(theme) + "-en");
    // The wide layout shows the keypad whole, beside the cart, with what was typed.
    EXPECT_TRUE(s->WideKeypadLayout());
    EXPECT_TRUE(s->pnlKeypadCard->isVisible());
    // The card's corner is mapped into the screen's coordinates first, because its own position is
    // relative to its parent.
    EXPECT_TRUE(s->rect().contains(QRect(s->pnlKeypadCard->mapTo(s, QPoint(0, 0)), s->pnlKeypadCard->size())));
    EXPECT_EQ(Text(s->lblKeypadValue), "4");
    EXPECT_TRUE(k->EnterKey()->isEnabled());
    const QImage key = k->DigitKey(5)->grab().toImage();
    // Samples a point near the left edge at mid-height, to the side of the digit. The mask drops
    // the alpha byte, which BaseColor does not carry.
    EXPECT_EQ(key.pixel(6, key.height() / 2) & 0xFFFFFF, k->DigitKey(5)->BaseColor()) << "the key's body";
    keys.push_back(key);
    TapAndPump(k->EnterKey());
    EXPECT_EQ(Quantity(0), 4);
    CloseScreen();
  }
  // Stops here if an image is missing, since the comparisons below index all three.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NE(keys[0], keys[1]) << "each look paints its own keys";
  EXPECT_NE(keys[1], keys[2]);
  // The theme belongs to the application, not to the screen, so it would otherwise carry over into
  // whatever runs next.
  SetUiTheme(TAppUiTheme::Classic, false);
}

}  // namespace
}  // namespace varnel::test
