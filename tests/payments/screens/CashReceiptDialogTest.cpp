// The cash receipt dialog in its popup host, driven offscreen as a cashier
// would with a scripted card terminal: the four states read from
// cash_receipts, the purpose buttons and keypad, issue, cancel and the
// manual settlement of lost answers, with the admin password typed on the
// real prompt. Screenshots in both languages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/CashReceiptRepository.h"
#include "payments/CashReceiptService.h"
#include "payments/PaymentsTestSupport.h"
#include "payments/screens/untCashReceiptDialog.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/PopupHost.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCashReceiptDialog;
using S = TVanResultStatus;

// The order that the dialog is opened for unless a test passes another one to Run.
constexpr const char* kOrder = "order-1";
// The dialog shows this as the eligible amount, and it reaches the terminal unchanged together
// with kTax.
constexpr int64_t kAmount = 11000;
constexpr int64_t kTax = 1000;
// The password the admin prompt accepts in these tests. It is tapped digit by digit, so it may
// hold digits only.
constexpr const char* kFactoryPassword = "6837";

// What the cashier does while the dialog is open.
using TAct = std::function<void(TDialog*, TAppPopupHostForm*)>;

// Fixture that runs the real dialog in its modal host. Run opens it and hands it to a test's
// function, which taps the controls. Prompts that open on top are modal too, so their answers are
// armed before the tap that brings them up. Reply decides what the terminal says next. asked_,
// prompts_ and numberDialogs_ record what was requested along the way, and the tests compare these
// with the rows in cash_receipts.
class CashReceiptDialogTest : public PaymentsDbTest {
 protected:
  // UI state and the two settings services are reset so that nothing carries over from an earlier
  // test. By default the terminal approves with AP-1001.
  void SetUp() override {
    PaymentsDbTest::SetUp();
    ResetUiState();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    // The provider configured here and the one scripted next must be the same id, or the dialog
    // would not talk to terminal_.
    Configure("mx_clip_pinpad", "PINPAD-1", "clip-key-0001", "");
    terminal_ = Script("mx_clip_pinpad");
    Reply(S::vrsSuccess, "OK", "AP-1001");
  }
  // Undoes the set-up from the windows inwards: hide what is still open, let pending events run,
  // then drop the scripted boxes and assets, and the base comes last.
  void TearDown() override {
    // A test that failed halfway may leave a window up, which would get in the way of the next
    // test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
    boxes_.reset();
    FreeUiAssets();
    ResetUiState();
    PaymentsDbTest::TearDown();
  }

  // The scripted terminal records what it was asked and answers this.
  void Reply(S status, const std::string& message, const std::string& approvalNo = "") {
    // The terminal calls this long after Reply has returned, so the arguments are captured by
    // copy. A later Reply replaces the function and thereby the answer to the following requests.
    terminal_->Body = [=, this](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
      asked_.push_back(r);
      // The outcome comes from the status alone. The response code is "00" for refusals too, so it
      // says nothing about success here.
      TVanApprovalResponse a = VanResponseFromResult(MakeVanResult(status, message), r.Operation);
      a.ApprovalNo = approvalNo;
      a.VanTransactionNo = approvalNo.empty() ? "" : "T-" + approvalNo;
      a.ResponseCode = "00";
      return a;
    };
  }

  // Opens the dialog for the order through its entry point, lets act drive
  // it, and closes it with Close when act left it open; the modal result.
  static int Run(const TAct& act, const std::string& order = kOrder) {
    // Tells whether the function was reached at all. Without it a dialog that never showed would
    // pass with none of its checks run.
    bool acted = false;
    // Armed before Execute, because Execute returns only when the dialog has closed.
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      TDialog* d = host->findChild<TDialog*>();
      ASSERT_NE(d, nullptr);
      acted = true;
      act(d, host);
      // Ends the modal loop for tests that do not close the dialog themselves. When one did, the
      // result is already set and a second tap would be wrong.
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->CloseButton());
    });
    const int result = TDialog::Execute(nullptr, order, kAmount, kTax);
    EXPECT_TRUE(acted) << "the dialog never showed";
    return result;
  }

  // Answers the next admin password prompt that shows while the returned
  // flag is up: the digits and OK, or Cancel without digits. Records the
  // prompt's message.
  std::shared_ptr<bool> AnswerPassword(const std::string& digits) {
    // The flag is shared with the waiting function, which may still be pending after the caller
    // has finished. Lowering it turns a prompt that was never answered into a no-op instead of a
    // surprise in a later step.
    auto live = std::make_shared<bool>(true);
    WhenModalShows<TfrmAdminPasswordPrompt>([this, live, digits](TfrmAdminPasswordPrompt* p) {
      if (!*live) return;
      // Recorded before the answer, so a prompt that gets cancelled counts in prompts_ as well.
      prompts_.push_back(FromQ(p->MessageLabel()->text()));
      if (digits.empty()) {
        Tap(p->CancelButton());
        return;
      }
      // Subtracting '0' turns the character into the index of its key, so '6' taps button 6.
      for (char c : digits) Tap(p->DigitButton(c - '0'));
      Tap(p->OkButton());
    });
    return live;
  }
  // Taps the button with the password answered; the prompt's flag goes down after.
  void TapGuarded(TAppBaseButton* button, const std::string& digits) {
    // The answer must be armed first: the tap opens the prompt and comes back only after the
    // prompt has closed.
    auto live = AnswerPassword(digits);
    Tap(button);
    *live = false;
  }
  // Answers the approval number dialog: the value and Confirm, or Cancel.
  std::shared_ptr<bool> AnswerApprovalNo(const std::string& value, bool confirm = true) {
    // Works like AnswerPassword, with a flag the caller lowers once the tap is over.
    auto live = std::make_shared<bool>(true);
    WhenModalShows<TfrmTouchInputDialog>([this, live, value, confirm](TfrmTouchInputDialog* t) {
      if (!*live) return;
      // Stored as "title | prompt | kind of keyboard", so one comparison covers both texts and
      // shows whether letters may be typed.
      numberDialogs_.push_back(FromQ(t->TitleLabel()->text()) + " | " + FromQ(t->PromptLabel()->text()) +
                               (t->Numeric() ? " | numeric" : " | text"));
      // Set directly instead of typed, which also allows values with spaces around them or nothing
      // but spaces.
      t->Edit()->setText(ToQ(value));
      Tap(confirm ? t->OkButton() : t->CancelButton());
    });
    return live;
  }

  // Goes through the real keys, so a locked keypad swallows the digits just as it would for a
  // cashier.
  static void TypeOnKeypad(TDialog* d, const std::string& digits) {
    for (char c : digits) Tap(d->Keypad()->DigitKey(c - '0'));
  }
  static std::string Title(TDialog* d) { return FromQ(d->TitleLabel()->text()); }
  static std::string Info(TDialog* d) { return FromQ(d->InfoLabel()->text()); }
  // Which of the state's controls show: purpose panel, Issue, Cancel,
  // Approved, Not Approved, Close.
  static std::string Shown(TDialog* d) {
    // Builds the list in a fixed order, for example "purpose issue close" or "approved
    // not-approved close". One string thus checks both what shows and what is hidden.
    std::string s;
    const std::pair<const char*, QWidget*> parts[] = {
        {"purpose ", d->PurposePanel()}, {"issue ", d->IssueButton()},          {"cancel ", d->CancelButton()},
        {"approved ", d->ApprovedButton()}, {"not-approved ", d->NotApprovedButton()}, {"close", d->CloseButton()},
    };
    for (const auto& [name, w] : parts)
      if (w->isVisible()) s += name;
    return s;
  }

  // The newest ISSUE row by insertion. Cancels have rows of their own in the same table and are
  // left out.
  std::string IssueId() const {
    return Value("SELECT cash_receipt_id FROM cash_receipts WHERE kind = 'ISSUE' ORDER BY rowid DESC LIMIT 1");
  }
  // columns goes into the SELECT as it stands, so a test can join several values with bars and
  // compare them in one go.
  std::string Row(const std::string& id, const std::string& columns) const {
    return Value("SELECT " + columns + " FROM cash_receipts WHERE cash_receipt_id = '" + id + "'");
  }
  // An approved issue of the order, as a sale's earlier visit left it.
  void Issued(const std::string& identity = "01012345678") {
    // Goes through the service without any dialog, so it needs a terminal that approves: call it
    // before a Reply that refuses.
    std::string message;
    ASSERT_TRUE(TCashReceiptService::IssueReceipt(kOrder, TCashReceiptPurpose::IncomeDeduction, kAmount, kTax,
                                                  identity, message));
    // The request for this earlier issue is dropped, so that asked_ holds only what the dialog
    // sends.
    asked_.clear();
  }
  // An issue sent to the terminal when the program stopped: checked at start-up.
  std::string InterruptedIssue() {
    // Stores a row as it is before any answer has come and then runs the start-up step that marks
    // such rows, which leaves it in CHECK_REQUIRED.
    TCashReceiptRecord r;
    r.CashReceiptId = "cr-interrupted";
    r.OrderId = kOrder;
    r.Kind = "ISSUE";
    r.Purpose = "INCOME";
    r.IdentityMasked = "010****5678";
    r.Amount = kAmount;
    r.TaxAmount = kTax;
    r.VanProvider = "mx_clip_pinpad";
    TCashReceiptRepository::Insert(r);
    TCashReceiptRepository::MarkInterruptedAsCheckRequired(TCashReceiptRepository::kRestartMessage);
    return r.CashReceiptId;
  }

  // Held by pointer so that TearDown can remove the scripted boxes at a set moment, before the UI
  // assets are freed.
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::shared_ptr<TScriptedProvider> terminal_;
  // Every request that reached the scripted terminal, in order. Empty means that the terminal was
  // left alone.
  std::vector<TVanApprovalRequest> asked_;
  // The messages of the admin password prompts that were answered or cancelled, in order.
  std::vector<std::string> prompts_;
  std::vector<std::string> numberDialogs_;
};

// Checks the form without its host or a modal loop, so positions and colours are read as the
// constructor leaves them.
TEST_F(CashReceiptDialogTest, TheFormIsLaidOutBesideTheNumericPad) {
  TDialog d(nullptr, kOrder, kAmount, kTax);
  const TAppKeypadMetrics m = DefaultKeypadMetrics();
  // The keypad starts at x = 520. Its own width and a margin of 24 after it, the same as on the
  // left, make up 544 plus the keypad's width.
  EXPECT_EQ(d.size(), QSize(544 + KeypadNumericWidth(m), 400));
  EXPECT_EQ(d.Color(), clWhite);
  // The purpose buttons and the edit are placed relative to their panel, the rest to the form.
  // Issue, Cancel and Approved share one rectangle, which works because each state shows only one
  // of them.
  const std::pair<QWidget*, QRect> places[] = {
      {d.TitleLabel(), QRect(24, 20, 472, 26)},        {d.InfoLabel(), QRect(24, 54, 472, 60)},
      {d.PurposePanel(), QRect(24, 124, 472, 110)},    {d.PurposeButton(0), QRect(0, 0, 150, 42)},
      {d.PurposeButton(1), QRect(160, 0, 152, 42)},    {d.PurposeButton(2), QRect(322, 0, 150, 42)},
      {d.IdentifierEdit(), QRect(0, 56, 472, 36)},     {d.IssueButton(), QRect(24, 256, 220, 46)},
      {d.CancelButton(), QRect(24, 256, 220, 46)},     {d.ApprovedButton(), QRect(24, 256, 220, 46)},
      {d.NotApprovedButton(), QRect(256, 256, 150, 46)}, {d.CloseButton(), QRect(376, 330, 120, 44)},
      {d.Keypad()->DigitKey(1), QRect(520, 124, m.KeyWidth, m.KeyHeight)},
  };
  int n = 0;
  for (const auto& [w, r] : places) EXPECT_EQ(w->geometry(), r) << "control " << n++;
  // Digits tapped on the pad have to land in the identifier edit without it being focused first.
  EXPECT_EQ(d.Keypad()->TargetEdit(), d.IdentifierEdit());
  EXPECT_TRUE(d.InfoLabel()->wordWrap());
  // The tag equals the number of the purpose, the same number that SelectedPurpose returns and the
  // terminal request carries.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.PurposeButton(i)->Tag(), i);

  // The styles: primary, secondary and danger, every one with radius 8.
  const struct {
    // The colours of one button in each of its states. Purpose button 0 is listed as primary
    // because Personal is selected when the form opens, while button 1 has the plain white look.
    TAppBaseButton* Button;
    TColor Base, Hover, Pressed, Border, Text;
  } styles[] = {
      {d.IssueButton(), 0x3B82F6, 0x1964D2, 0x1254B8, 0x3B82F6, 0xFFFFFF},
      {d.ApprovedButton(), 0x3B82F6, 0x1964D2, 0x1254B8, 0x3B82F6, 0xFFFFFF},
      {d.PurposeButton(0), 0x3B82F6, 0x1964D2, 0x1254B8, 0x3B82F6, 0xFFFFFF},
      {d.PurposeButton(1), 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937},
      {d.NotApprovedButton(), 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937},
      {d.CloseButton(), 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937},
      {d.CancelButton(), 0xEF4444, 0xDC2626, 0xB91C1C, 0xEF4444, 0xFFFFFF},
  };
  for (const auto& s : styles) {
    SCOPED_TRACE(FromQ(s.Button->Caption()));
    EXPECT_EQ(s.Button->BaseColor(), s.Base);
    EXPECT_EQ(s.Button->HoverColor(), s.Hover);
    EXPECT_EQ(s.Button->PressedColor(), s.Pressed);
    EXPECT_EQ(s.Button->BorderColor(), s.Border);
    EXPECT_EQ(s.Button->TextColor(), s.Text);
    EXPECT_EQ(s.Button->CornerRadius(), 8);
  }
}

// Runs the same state once per language, so a text left untranslated fails in one of the two
// cases.
TEST_F(CashReceiptDialogTest, AnOrderWithoutReceiptsOpensReadyToIssueInKoreanAndEnglish) {
  const struct {
    TAppLang Lang;
    const char* Caption;
    const char* Title;
    const char* Info;
    const char* Purposes;
    const char* Hint;
    const char* Shot;
  } cases[] = {
      {TAppLang::Korean, "현금영수증", "현금영수증 미발급", "발급 가능 금액: 11,000원",
       "개인 소득공제|사업자 지출증빙|자진발급", "휴대폰 번호 또는 사업자 번호 입력", "cash_receipt_not_issued_ko"},
      {TAppLang::English, "Cash Receipt", "No Cash Receipt Issued", "Eligible amount: 11,000",
       "Personal|Business|Self-issue", "Phone or business number", "cash_receipt_not_issued_en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shot);
    // Set before Run, since the dialog is created in there with the texts of the current language.
    SetAppLang(c.Lang);
    EXPECT_EQ(Run([&](TDialog* d, TAppPopupHostForm* host) {
                EXPECT_EQ(FromQ(host->Title()->text()), c.Caption);
                EXPECT_EQ(Title(d), c.Title);
                EXPECT_EQ(Info(d), c.Info);
                EXPECT_EQ(FromQ(d->PurposeButton(0)->Caption() + "|" + d->PurposeButton(1)->Caption() + "|" +
                                d->PurposeButton(2)->Caption()),
                          c.Purposes);
                EXPECT_EQ(FromQ(d->IdentifierEdit()->placeholderText()), c.Hint);
                EXPECT_EQ(Shown(d), "purpose issue close");
                EXPECT_EQ(d->SelectedPurpose(), 0);
                EXPECT_EQ(d->PurposeButton(0)->BaseColor(), 0x3B82F6u) << "Personal is selected";
                EXPECT_EQ(d->PurposeButton(2)->BaseColor(), 0xFFFFFFu);
                EXPECT_TRUE(d->IdentifierEdit()->isEnabled());
                EXPECT_TRUE(d->Keypad()->Enabled());
                EXPECT_EQ(d->PendingReceiptId(), "");
                SaveScreenshot(host, c.Shot);
              }),
              mrClose);
  }
  // Counted after both runs. A row written on opening would make an order look as if a receipt had
  // been tried.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts"), 0) << "opening stores nothing";
}

// Self-issue uses the store's fixed number, so the edit and the keypad are locked while it is
// chosen. The test types before, during and after to show which text survives each change of
// purpose.
TEST_F(CashReceiptDialogTest, SelfIssueFillsTheStoreNumberAndLocksEditAndKeypad) {
  SetAppLang(TAppLang::English);
  Run([&](TDialog* d, TAppPopupHostForm* host) {
    TypeOnKeypad(d, "0101234");
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "0101234");
    Tap(d->PurposeButton(1));
    EXPECT_EQ(d->SelectedPurpose(), 1);
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "0101234") << "a typed number stays for Business";
    EXPECT_EQ(d->PurposeButton(1)->BaseColor(), 0x3B82F6u);
    EXPECT_EQ(d->PurposeButton(0)->BaseColor(), 0xFFFFFFu);

    Tap(d->PurposeButton(2));
    EXPECT_EQ(d->SelectedPurpose(), 2);
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "010-000-1234");
    EXPECT_FALSE(d->IdentifierEdit()->isEnabled());
    EXPECT_FALSE(d->Keypad()->Enabled());
    EXPECT_FALSE(d->Keypad()->DigitKey(5)->isEnabled());
    EXPECT_FALSE(d->Keypad()->ClearKey()->isEnabled());
    // Tapping disabled keys must have no effect. Without the lock the 5 would be added or Clear
    // would empty the number.
    TypeOnKeypad(d, "5");
    Tap(d->Keypad()->ClearKey());
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "010-000-1234") << "the locked keypad types nothing";
    EXPECT_EQ(d->PurposeButton(2)->BaseColor(), 0x3B82F6u);
    EXPECT_EQ(d->PurposeButton(1)->BaseColor(), 0xFFFFFFu);
    SaveScreenshot(host, "cash_receipt_self_issue_en");

    // Leaving self-issue clears the edit, so the store's number cannot be sent as a customer's by
    // mistake.
    Tap(d->PurposeButton(0));
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "") << "Personal again empties the edit";
    EXPECT_TRUE(d->IdentifierEdit()->isEnabled());
    EXPECT_TRUE(d->Keypad()->Enabled());
    TypeOnKeypad(d, "7");
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "7");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts"), 0);
  });
}

// In a styled theme the host's look of primary and white buttons holds
// for a purpose chosen while the dialog is open; Cancel keeps its red.
TEST_F(CashReceiptDialogTest, AStyledThemeKeepsItsLookWhenThePurposeChanges) {
  // The scoreboard theme paints selected and unselected buttons both white, so SelectedText is
  // there to tell the chosen button apart.
  const struct {
    TAppUiTheme Theme;
    TColor Selected, Other, SelectedText;
    const char* Shot;
  } cases[] = {
      {TAppUiTheme::Storybook, 0x7FCC8B, 0xFFFDF8, 0x1C1714, "cash_receipt_storybook_business"},
      {TAppUiTheme::Scoreboard, 0xFFFFFF, 0xFFFFFF, 0x23287F, "cash_receipt_scoreboard_business"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shot);
    SetUiTheme(c.Theme, false);
    Run([&](TDialog* d, TAppPopupHostForm* host) {
      EXPECT_EQ(d->PurposeButton(0)->BaseColor(), c.Selected);
      Tap(d->PurposeButton(1));
      // The look has to move with the selection. Were the dialog to use its own blue here, the
      // chosen button would fall out of the theme.
      EXPECT_EQ(d->PurposeButton(1)->BaseColor(), c.Selected);
      EXPECT_EQ(d->PurposeButton(0)->BaseColor(), c.Other);
      EXPECT_EQ(d->PurposeButton(1)->TextColor(), c.SelectedText);
      // Cancel is not visible in this state, but its colour can be read all the same.
      EXPECT_EQ(d->CancelButton()->BaseColor(), 0xEF4444u);
      SaveScreenshot(host, c.Shot);
    });
  }
}

TEST_F(CashReceiptDialogTest, IssueWithoutAnIdentifierOnlyChangesTheInfoText) {
  // Purpose 2 is missing because it fills in its own number. The blank entries show that spaces
  // and tabs do not count as an identifier.
  const struct {
    int Purpose;
    const char* Typed;
    TAppLang Lang;
    const char* Message;
  } cases[] = {
      {0, "", TAppLang::English, "Enter a phone or business number."},
      {1, "", TAppLang::English, "Enter a phone or business number."},
      {0, "   ", TAppLang::Korean, "식별번호(휴대폰 또는 사업자번호)를 입력하세요."},
      {1, " \t ", TAppLang::Korean, "식별번호(휴대폰 또는 사업자번호)를 입력하세요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Purpose) + " '" + c.Typed + "'");
    SetAppLang(c.Lang);
    Run([&](TDialog* d, TAppPopupHostForm* host) {
      // The purpose is chosen before the text is set, because changing the purpose may alter the
      // edit.
      Tap(d->PurposeButton(c.Purpose));
      d->IdentifierEdit()->setText(ToQ(c.Typed));
      // Kept to show that only the info line changes and the dialog stays in the same state.
      const std::string title = Title(d);
      Tap(d->IssueButton());
      EXPECT_EQ(Info(d), c.Message);
      EXPECT_EQ(Title(d), title);
      EXPECT_EQ(Shown(d), "purpose issue close");
      EXPECT_EQ(d->SelectedPurpose(), c.Purpose);
      if (c.Purpose == 1 && c.Lang == TAppLang::English) SaveScreenshot(host, "cash_receipt_issue_without_number_en");
    });
  }
  // Checked once after all four cases, so it covers each of them: the missing number is noticed
  // before a row or a request is made.
  EXPECT_TRUE(asked_.empty()) << "the terminal was never asked";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts"), 0) << "nothing stored";
  EXPECT_TRUE(prompts_.empty());
}

// Follows one number from the keypad to the terminal and into the stored row, then opens the
// dialog twice more to read that row back in both languages.
TEST_F(CashReceiptDialogTest, IssueSendsTheTypedNumberAndShowsTheIssuedReceipt) {
  SetAppLang(TAppLang::English);
  Run([&](TDialog* d, TAppPopupHostForm* host) {
    TypeOnKeypad(d, "01012345678");
    Tap(d->IssueButton());
    EXPECT_EQ(Title(d), "Cash Receipt Issued");
    // Right after issuing, the info line holds the service's message. Reopened, it is built from
    // the stored row and reads differently.
    EXPECT_EQ(Info(d), "Cash receipt issued. (Approval: AP-1001)") << "the service's message";
    EXPECT_EQ(Shown(d), "cancel close");
    EXPECT_FALSE(d->Keypad()->Enabled()) << "no keypad without the purpose panel";
    SaveScreenshot(host, "cash_receipt_issued_en");
  });
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].Operation, TVanOperation::voCashReceiptApprove);
  // The terminal gets the full number, while the row keeps only the first three and last four
  // digits, shown later as 010****5678.
  EXPECT_EQ(asked_[0].CustomerIdentity, "01012345678");
  EXPECT_EQ(asked_[0].CashReceiptPurpose, 0);
  EXPECT_EQ(asked_[0].Amount, kAmount);
  EXPECT_EQ(asked_[0].TaxAmount, kTax);
  EXPECT_TRUE(prompts_.empty()) << "issuing asks no password";

  // Opened again, the dialog shows what is stored.
  const struct {
    // Both cases read the same row, so only the wording and the currency suffix differ. The
    // purpose is shown as stored, INCOME, in either language.
    TAppLang Lang;
    const char* Info;
    const char* Shot;
  } reopened[] = {
      {TAppLang::English, "Purpose: INCOME · ID: 010****5678\nApproval: AP-1001 · Amount: 11,000",
       "cash_receipt_issued_reopened_en"},
      {TAppLang::Korean, "구분: INCOME · 식별번호: 010****5678\n승인번호: AP-1001 · 금액: 11,000원",
       "cash_receipt_issued_reopened_ko"},
  };
  for (const auto& r : reopened) {
    SetAppLang(r.Lang);
    Run([&](TDialog* d, TAppPopupHostForm* host) {
      EXPECT_EQ(Info(d), r.Info);
      EXPECT_EQ(Shown(d), "cancel close");
      EXPECT_EQ(d->PendingReceiptId(), "");
      SaveScreenshot(host, r.Shot);
    });
  }
}

// Manual mode (no terminal linked): the receipt is recorded, never told as
// issued with an approval number it does not have; reopened, the dialog says
// it is only recorded, and its cancel is only recorded too.
TEST_F(CashReceiptDialogTest, InManualModeTheReceiptIsRecordedAndTheTerminalIsNamedForIt) {
  SetAppLang(TAppLang::English);
  // Replaces the provider from SetUp. terminal_ is still scripted, so a request sent by mistake
  // would show up in asked_.
  Configure("manual");
  Run([&](TDialog* d, TAppPopupHostForm* host) {
    TypeOnKeypad(d, "01012345678");
    Tap(d->IssueButton());
    EXPECT_EQ(Title(d), "Cash Receipt Recorded (Manual Mode)");
    EXPECT_EQ(Info(d),
              "The cash receipt is recorded here only. In manual mode no request went to a terminal: issue it on the "
              "card terminal itself.");
    EXPECT_EQ(Shown(d), "cancel close");
    SaveScreenshot(host, "cash_receipt_manual_recorded_en");
  });
  // A second opening has only the row to go by. It must still know that the receipt was recorded
  // by hand, and it shows no approval number.
  Run([&](TDialog* d, TAppPopupHostForm*) {
    EXPECT_EQ(Title(d), "Cash Receipt Recorded (Manual Mode)");
    EXPECT_EQ(Info(d), "Purpose: INCOME · ID: 010****5678\nAmount: 11,000\nNo request went to a terminal.");
    // Cancelling asks for the password in manual mode as well, although no terminal is involved.
    TapGuarded(d->CancelButton(), kFactoryPassword);
    EXPECT_EQ(Title(d), "No Cash Receipt Issued");
    EXPECT_EQ(Info(d),
              "The cash receipt cancel is recorded here only. In manual mode no request went to a terminal: cancel "
              "it on the card terminal itself.");
  });
  EXPECT_TRUE(asked_.empty()) << "no terminal was asked";
}

TEST_F(CashReceiptDialogTest, ASelfIssueSendsTheStoreNumberWithoutTyping) {
  Run([&](TDialog* d, TAppPopupHostForm*) {
    Tap(d->PurposeButton(2));
    Tap(d->IssueButton());
    EXPECT_EQ(Shown(d), "cancel close");
  });
  ASSERT_EQ(asked_.size(), 1u);
  // The edit shows the store's number with hyphens, and they are removed before it is sent.
  EXPECT_EQ(asked_[0].CustomerIdentity, "0100001234");
  EXPECT_EQ(asked_[0].CashReceiptPurpose, 2);
  // The third purpose is stored as SELF, and an approved issue as APPROVED.
  EXPECT_EQ(Row(IssueId(), "purpose || '|' || status"), "SELF|APPROVED");
}

TEST_F(CashReceiptDialogTest, ADeclinedIssueStaysReadyToIssueWithTheTerminalsMessage) {
  SetAppLang(TAppLang::English);
  // Takes the place of the approval set in SetUp.
  Reply(S::vrsDeclined, "Card company refused");
  Run([&](TDialog* d, TAppPopupHostForm*) {
    TypeOnKeypad(d, "01012345678");
    Tap(d->IssueButton());
    EXPECT_EQ(Title(d), "No Cash Receipt Issued");
    EXPECT_EQ(Info(d), "Card company refused");
    EXPECT_EQ(Shown(d), "purpose issue close");
    EXPECT_TRUE(d->Keypad()->Enabled());
  });
  // The refused attempt stays in the table as FAILED. Such a row does not block the order, so the
  // dialog offers Issue again.
  EXPECT_EQ(Row(IssueId(), "status"), "FAILED");
}

// Cancel asks the password on every terminal role, also a sub terminal; a
// refused password does nothing, the right one cancels at the terminal and
// the order may be issued again.
TEST_F(CashReceiptDialogTest, CancelAsksTheAdminPasswordOnEveryRole) {
  SetAppLang(TAppLang::English);
  for (const char* role : {"standalone", "main", "sub"}) {
    SCOPED_TRACE(role);
    // The role is stored first and the service reset after, so that it picks up the new role
    // instead of one it has already read.
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    TMultiPosSettingsService::ResetForTests();
    // The same order is issued again in every round, which works because the round before
    // cancelled its receipt.
    Issued();
    prompts_.clear();
    Run([&](TDialog* d, TAppPopupHostForm* host) {
      // Empty digits make the helper cancel the prompt, so nothing may happen.
      TapGuarded(d->CancelButton(), "");
      EXPECT_EQ(Title(d), "Cash Receipt Issued") << "a refused password does nothing";
      EXPECT_EQ(Shown(d), "cancel close");
      // Shows that the password comes before the request: the terminal hears nothing until it is
      // accepted.
      EXPECT_TRUE(asked_.empty());

      TapGuarded(d->CancelButton(), kFactoryPassword);
      EXPECT_EQ(Title(d), "No Cash Receipt Issued");
      EXPECT_EQ(Info(d), "Cash receipt cancelled.");
      EXPECT_EQ(Shown(d), "purpose issue close");
      EXPECT_TRUE(d->Keypad()->Enabled());
      if (std::string(role) == "sub") SaveScreenshot(host, "cash_receipt_cancelled_en");
    });
    // Two entries per role, one for the cancelled prompt and one for the accepted password.
    EXPECT_EQ(prompts_, (std::vector<std::string>{"Cancel Cash Receipt: enter the admin password.",
                                                  "Cancel Cash Receipt: enter the admin password."}));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].Operation, TVanOperation::voCashReceiptVoid);
    // The void names the approval it takes back, which comes from the stored issue.
    EXPECT_EQ(asked_[0].OriginalApprovalNo, "AP-1001");
    // A cancel is stored twice over: as a row of its own, counted below, and as a time on the
    // issue it cancels.
    EXPECT_NE(Row(IssueId(), "cancelled_at"), "");
    asked_.clear();
  }
  // One per role. The cancelled prompts have left no row behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts WHERE kind = 'CANCEL'"), 3);

  // After the cancel a new issue for the same order goes through.
  Run([&](TDialog* d, TAppPopupHostForm*) {
    TypeOnKeypad(d, "01099998888");
    Tap(d->IssueButton());
    EXPECT_EQ(Shown(d), "cancel close");
  });
  // The text ends in a bar because the new issue has no cancel time; the cancelled ones before it
  // do not get in its way.
  EXPECT_EQ(Row(IssueId(), "status || '|' || identity_masked || '|' || cancelled_at"), "APPROVED|010****8888|");
}

// The outcome of the issue is unknown, so neither Issue nor Cancel is offered, only the two ways
// to settle it. Approved asks for the approval number first and the password second, and the row
// changes only when both are given.
TEST_F(CashReceiptDialogTest, AnIssueLeftCheckRequiredByARestartIsApprovedByHand) {
  const std::string id = InterruptedIssue();
  SetAppLang(TAppLang::English);
  Run([&](TDialog* d, TAppPopupHostForm* host) {
    EXPECT_EQ(Title(d), "Cash Receipt Issue Pending Review");
    EXPECT_EQ(Info(d), "Terminal response was lost. Check the receipt or VAN log and resolve.");
    EXPECT_EQ(Shown(d), "approved not-approved close");
    EXPECT_EQ(d->PendingReceiptId(), id);
    EXPECT_FALSE(d->Keypad()->Enabled());
    SaveScreenshot(host, "cash_receipt_issue_pending_en");

    // Each way out before the password leaves the row as it was.
    auto n = AnswerApprovalNo("CR-1", false);
    Tap(d->ApprovedButton());
    *n = false;
    // A number of nothing but spaces is treated like no number and ends the step before the
    // password.
    n = AnswerApprovalNo("   ");
    Tap(d->ApprovedButton());
    *n = false;
    EXPECT_TRUE(prompts_.empty()) << "no number, no password";
    // The third way out has a valid number but a cancelled password, which also leaves the row in
    // CHECK_REQUIRED.
    n = AnswerApprovalNo("CR-1");
    TapGuarded(d->ApprovedButton(), "");
    *n = false;
    EXPECT_EQ(Row(id, "status"), "CHECK_REQUIRED");
    EXPECT_EQ(Title(d), "Cash Receipt Issue Pending Review");

    // The spaces around the number are removed before it is stored, as the info text and the row
    // show.
    n = AnswerApprovalNo("  CR-777 ");
    TapGuarded(d->ApprovedButton(), kFactoryPassword);
    *n = false;
    EXPECT_EQ(Title(d), "Cash Receipt Issued");
    EXPECT_EQ(Info(d), "Purpose: INCOME · ID: 010****5678\nApproval: CR-777 · Amount: 11,000");
    EXPECT_EQ(Shown(d), "cancel close");
    EXPECT_EQ(d->PendingReceiptId(), "");
  });
  // Four taps on Approved asked for a number: cancelled, blank, CR-1 and CR-777. Only the last two
  // went on to the password.
  EXPECT_EQ(numberDialogs_.size(), 4u);
  EXPECT_EQ(numberDialogs_.at(0), "Enter Approval No | Enter the approval number from the receipt. | text");
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Confirm Cash Receipt: enter the admin password.",
                                                "Confirm Cash Receipt: enter the admin password."}));
  // Settled by hand, the row ends as RESOLVED and not as APPROVED, so it can be told from an
  // answer that came from the terminal.
  EXPECT_EQ(Row(id, "status || '|' || resolution || '|' || approval_no || '|' || approval_date"),
            "RESOLVED|APPROVED_MANUAL|CR-777|20250602");
  EXPECT_TRUE(asked_.empty()) << "settling by hand never asks the terminal";
}

TEST_F(CashReceiptDialogTest, NotApprovedAsksThePasswordAndLetsTheOrderBeIssuedAgain) {
  SetAppLang(TAppLang::Korean);
  // No answer is different from a refusal: the receipt may exist, so the row waits in
  // CHECK_REQUIRED instead of becoming FAILED.
  Reply(S::vrsNoResponse, "No answer");
  Run([&](TDialog* d, TAppPopupHostForm*) {
    TypeOnKeypad(d, "01012345678");
    Tap(d->IssueButton());
    EXPECT_EQ(Title(d), "현금영수증 발급 결과 확인 필요");
    EXPECT_EQ(Info(d), "No answer") << "the service's message after the state";
    // Kept from the pending state, because the dialog moves on once the row is settled.
    const std::string id = d->PendingReceiptId();
    EXPECT_EQ(id, IssueId());

    TapGuarded(d->NotApprovedButton(), "");
    EXPECT_EQ(Row(id, "status"), "CHECK_REQUIRED");
    TapGuarded(d->NotApprovedButton(), kFactoryPassword);
    // The status is the same FAILED as after a refusal, so the order can be issued again. The
    // resolution records that a person decided it.
    EXPECT_EQ(Row(id, "status || '|' || resolution"), "FAILED|NOT_APPROVED_MANUAL");
    EXPECT_EQ(Title(d), "현금영수증 미발급");
    EXPECT_EQ(Shown(d), "purpose issue close");
    EXPECT_EQ(FromQ(d->IdentifierEdit()->text()), "01012345678") << "the number typed stays for a new try";

    // The terminal answers again from here, so the second try goes through with the number still
    // in the edit.
    Reply(S::vrsSuccess, "OK", "AP-2");
    Tap(d->IssueButton());
    EXPECT_EQ(Title(d), "현금영수증 발급됨");
  });
  EXPECT_EQ(prompts_, (std::vector<std::string>{"현금영수증 수동 확정: 관리자 비밀번호를 입력해 주세요.",
                                                "현금영수증 수동 확정: 관리자 비밀번호를 입력해 주세요."}));
  // The two issue attempts. Settling the first by hand sent nothing.
  EXPECT_EQ(asked_.size(), 2u);
}

// A cancel without an answer leaves a CANCEL row to settle, and the two buttons now speak about
// the cancel: Approved means that the receipt is gone, Not Approved that it still stands. The test
// takes both ways, one after the other.
TEST_F(CashReceiptDialogTest, ALostCancelAnswerIsSettledEitherWay) {
  Issued();
  const std::string issue = IssueId();
  SetAppLang(TAppLang::English);
  // Set only after Issued, which needs an approval to store its receipt.
  Reply(S::vrsNoResponse, "No answer");
  Run([&](TDialog* d, TAppPopupHostForm* host) {
    TapGuarded(d->CancelButton(), kFactoryPassword);
    EXPECT_EQ(Title(d), "Cash Receipt Cancel Pending Review");
    EXPECT_EQ(Info(d), "No answer");
    EXPECT_EQ(Shown(d), "approved not-approved close");
    const std::string cancel = d->PendingReceiptId();
    // What waits to be settled is the cancel's own row, which points back to the issue it belongs
    // to.
    EXPECT_NE(cancel, issue);
    EXPECT_EQ(Row(cancel, "kind || '|' || original_cash_receipt_id"), "CANCEL|" + issue);
    // Shown again, the state's own text replaces the service's message.
    d->RefreshState();
    // The service's message lasts only until the state is read again, and the standing text then
    // explains what to do.
    EXPECT_EQ(Info(d), "Cancel response was lost. Confirm whether cancellation succeeded.");
    SaveScreenshot(host, "cash_receipt_cancel_pending_en");

    // Not cancelled after all: the issue stands and may be cancelled again.
    TapGuarded(d->NotApprovedButton(), kFactoryPassword);
    // The failed cancel has not touched the issue, so the dialog falls back to the issued state
    // and offers Cancel again.
    EXPECT_EQ(Title(d), "Cash Receipt Issued");
    EXPECT_EQ(Shown(d), "cancel close");
    EXPECT_EQ(Row(cancel, "status"), "FAILED");

    TapGuarded(d->CancelButton(), kFactoryPassword);
    // The terminal still gives no answer, so the new cancel is pending in turn, this time to be
    // settled as done.
    const std::string second = d->PendingReceiptId();
    ASSERT_NE(second, "");
    // Both answers are armed before the one tap, because the number dialog and the password prompt
    // open one after the other during it.
    auto n = AnswerApprovalNo("CX-9");
    TapGuarded(d->ApprovedButton(), kFactoryPassword);
    *n = false;
    EXPECT_EQ(Title(d), "No Cash Receipt Issued") << "the cancel went through";
    EXPECT_EQ(Shown(d), "purpose issue close");
    EXPECT_EQ(Row(second, "status || '|' || approval_no"), "RESOLVED|CX-9");
  });
  // Confirming the cancel by hand marks the issue as cancelled, just as a void answered by the
  // terminal does.
  EXPECT_NE(Row(issue, "cancelled_at"), "");
}

// Wrong entries end in a lock that holds beyond the prompt itself: the next tap on Cancel is
// refused before any password can be typed.
TEST_F(CashReceiptDialogTest, RepeatedWrongPasswordsLockAndCancelNothing) {
  Issued();
  SetAppLang(TAppLang::English);
  Run([&](TDialog* d, TAppPopupHostForm*) {
    // AnswerPassword enters one password per prompt, while here several wrong ones go into the
    // same prompt, so the test arms its own.
    auto live = std::make_shared<bool>(true);
    WhenModalShows<TfrmAdminPasswordPrompt>([live](TfrmAdminPasswordPrompt* p) {
      if (!*live) return;
      // Stops as soon as the prompt closes, because tapping a hidden prompt would prove nothing.
      // Five is the upper limit, so the loop ends in any case.
      for (int i = 0; i < 5 && p->isVisible(); ++i) {
        for (char c : std::string("1111")) Tap(p->DigitButton(c - '0'));
        Tap(p->OkButton());
      }
    });
    Tap(d->CancelButton());
    *live = false;
    EXPECT_EQ(Title(d), "Cash Receipt Issued");
    // One box for the lock, and none for each wrong try.
    ASSERT_EQ(boxes_->Shown.size(), 1u);
    EXPECT_EQ(boxes_->Shown[0].Text,
              "The password was wrong too many times, so entry is locked. Try again in 5 min.");

    // While locked the guard refuses at once: no prompt, no cancel.
    bool prompted = false;
    auto seen = std::make_shared<bool>(true);
    // This prompt should not appear. If it does, it is noted and cancelled, so the test fails on
    // its check instead of hanging in a modal loop.
    WhenModalShows<TfrmAdminPasswordPrompt>([seen, &prompted](TfrmAdminPasswordPrompt* p) {
      if (!*seen) return;
      prompted = true;
      p->CancelPrompt();
    });
    Tap(d->CancelButton());
    // Lets pending events run while the flag is still up, so a prompt that opens late is noticed
    // too.
    Pump();
    *seen = false;
    EXPECT_FALSE(prompted);
    // The refusal is not silent: a second box tells the cashier why nothing happens.
    EXPECT_EQ(boxes_->Shown.size(), 2u);
    EXPECT_EQ(Shown(d), "cancel close");
  });
  // Holds because Issued emptied the list, so neither the wrong passwords nor the locked tap
  // reached the terminal.
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_receipts WHERE kind = 'CANCEL'"), 0);
  EXPECT_EQ(Row(IssueId(), "cancelled_at"), "");
}

// The dialog's own Close button and the one on its host give different results, so a caller can
// tell them apart. In both cases Run finds the dialog closed and adds no tap of its own.
TEST_F(CashReceiptDialogTest, CloseAndTheHostsCloseButtonEndTheDialog) {
  EXPECT_EQ(Run([](TDialog* d, TAppPopupHostForm*) { Tap(d->CloseButton()); }), mrClose);
  EXPECT_EQ(Run([](TDialog*, TAppPopupHostForm* host) { Tap(host->CloseButton()); }), mrCancel);
}

}  // namespace
}  // namespace varnel::test
