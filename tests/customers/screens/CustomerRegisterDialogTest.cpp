// The member register dialog offscreen: the name fill from the phone, the
// keypad's first key starting a new number, typed names kept, a stored
// phone keeping its stored name (read back with the sqlite3 shell), the
// refusals and the sub terminal.
#include <gtest/gtest.h>

#include <QTest>

#include "CustomerDialogsTestSupport.h"
#include "customers/screens/untCustomerRegisterDialog.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCustomerRegisterDialog;

// Run opens the dialog with a starting phone, and the tests compare what the fields show, what
// Execute returns and what the database holds. Shell reads the file from outside the application's
// connection, so it sees committed rows only.
class CustomerRegisterDialogTest : public CustomerDialogTest {
 protected:
  static bool Run(const std::string& phone, const std::function<void(TDialog*)>& act, TCustomerSummary& saved) {
    WhenModalShows<TDialog>([act](TDialog* d) {
      // Pending events run first, so act meets the dialog with its opening work done.
      Pump();
      act(d);
    });
    return TDialog::Execute(nullptr, phone, saved);
  }
  static std::string Name(TDialog* d) { return FromQ(d->NameEdit()->text()); }
  static std::string Phone(TDialog* d) { return FromQ(d->PhoneEdit()->text()); }
  std::string Shell(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
};

TEST_F(CustomerRegisterDialogTest, AFullNumberFillsTheNameAndTheFirstKeyStartsANewNumber) {
  TCustomerSummary saved;
  EXPECT_TRUE(Run(
      "010-1234-5678",
      [&](TDialog* d) {
        // The field keeps the dashes it was given; they are dropped only in the saved phone.
        EXPECT_EQ(Phone(d), "010-1234-5678");
        EXPECT_EQ(Name(d), "손님-5678") << "filled at once";
        const int keypadBottom = 110 + KeypadNumericHeight(DefaultKeypadMetrics()) + 16;
        EXPECT_EQ(d->width(), KeypadNumericWidth(DefaultKeypadMetrics()) + 344) << "as wide as the lookup it covers";
        // The buttons sit below the keypad, but never higher than 254.
        EXPECT_EQ(d->CancelButton()->y(), std::max(keypadBottom, 254));
        SaveScreenshot(d, "customer-register-filled-classic-en");
        TapDigits(d->Keypad(), "0");
        EXPECT_EQ(Phone(d), "0") << "the first keypad digit replaces the whole phone";
        // These ten digits join the 0 to make 01055556666, a full number again, so the name is
        // filled anew from 6666.
        TapDigits(d->Keypad(), "1055556666");
        EXPECT_EQ(Name(d), "손님-6666") << "a filled name follows the phone";
        Tap(d->RegisterButton());
      },
      saved));
  EXPECT_EQ(saved.Phone, "01055556666");
  EXPECT_EQ(saved.Name, "손님-6666");
}

TEST_F(CustomerRegisterDialogTest, ATypedNameIsKeptWhileMoreDigitsAreTyped) {
  TCustomerSummary saved;
  EXPECT_TRUE(Run(
      "0109",
      [&](TDialog* d) {
        EXPECT_EQ(Name(d), "");
        d->NameEdit()->setFocus();
        QTest::keyClicks(d->NameEdit(), "Minji Kim");
        // The name field has the focus, yet the keypad still writes to the phone. Eleven digits
        // are enough to trigger the fill, which must leave a typed name alone.
        TapDigits(d->Keypad(), "01098761234");
        EXPECT_EQ(Name(d), "Minji Kim");
        Tap(d->RegisterButton());
      },
      saved));
  EXPECT_EQ(saved.Name, "Minji Kim");
}

TEST_F(CustomerRegisterDialogTest, AStoredPhoneKeepsItsNameUnlessANameIsTyped) {
  const TCustomerSummary stored = Member("Kim Minji", "010-1234-5678", 500);
  TCustomerSummary saved;
  EXPECT_TRUE(Run(
      "01012345678",
      [&](TDialog* d) {
        // The dialog shows the filled name even though the phone belongs to a member; the stored
        // name comes back only with the saved result.
        EXPECT_EQ(Name(d), "손님-5678");
        Tap(d->RegisterButton());
      },
      saved));
  EXPECT_EQ(saved.CustomerId, stored.CustomerId);
  EXPECT_EQ(saved.Name, "Kim Minji");
  EXPECT_EQ(saved.PointBalance, 500);
  EXPECT_EQ(Shell("SELECT name || '|' || phone FROM customers;"), "Kim Minji|01012345678")
      << "the guest name did not replace the stored one";

  // A name cleared and left empty is filled, and still keeps the stored one.
  EXPECT_TRUE(Run(
      "010-1234-5678",
      [&](TDialog* d) {
        d->NameEdit()->clear();
        Tap(d->RegisterButton());
      },
      saved));
  EXPECT_EQ(Shell("SELECT name FROM customers;"), "Kim Minji");

  // A typed name updates the member.
  EXPECT_TRUE(Run(
      "010-1234-5678",
      [&](TDialog* d) {
        // Cleared first, or the typed letters would be added to the filled name.
        d->NameEdit()->clear();
        QTest::keyClicks(d->NameEdit(), "Kim Min-ji");
        Tap(d->RegisterButton());
      },
      saved));
  EXPECT_EQ(saved.CustomerId, stored.CustomerId);
  // Count and name together show that the existing row was changed and no second member was added
  // for the phone.
  EXPECT_EQ(Shell("SELECT COUNT(*) || '|' || name FROM customers;"), "1|Kim Min-ji");
}

TEST_F(CustomerRegisterDialogTest, ShortPhonesFailuresAndTheSubTerminalAreRefusedAndTheDialogStays) {
  TCustomerSummary saved;
  // Eleven characters but only nine digits: the length check counts digits, so the dashes do not
  // help.
  EXPECT_FALSE(Run(
      "010-123-456",
      [&](TDialog* d) {
        QTest::keyClicks(d->NameEdit(), "Lee");
        Tap(d->RegisterButton());
        Pump();
        EXPECT_EQ(LastMessage(), "Phone number must be at least 10 digits.");
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_EQ(Name(d), "Lee");
        EXPECT_EQ(Phone(d), "010-123-456") << "the typed phone and name are kept";

        // Makes the insert fail with words the test can recognise, so it can check that they reach
        // the log and not the cashier's message.
        Exec("CREATE TRIGGER refuse_members BEFORE INSERT ON customers "
             "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        d->PhoneEdit()->setText("01033334444");
        Tap(d->RegisterButton());
        Pump();
        // rfind from position 0 returns 0 only when the message starts with this text.
        EXPECT_EQ(LastMessage().rfind("Failed to register: ", 0), 0u) << LastMessage();
        EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning) << "a refused registration is a warning";
        EXPECT_EQ(LastMessage().find("disk is full"), std::string::npos) << "the database's words stay in the log";
        EXPECT_NE(ReadLog().find("disk is full"), std::string::npos);
        // mrNone means the dialog is still open after both refusals, so the test has to cancel it
        // itself.
        EXPECT_EQ(d->ModalResult(), mrNone);
        Tap(d->CancelButton());
      },
      saved));
  EXPECT_TRUE(saved.CustomerId.empty());
  // With the trigger gone an insert would succeed again, so the final count of 0 rests on the sub
  // terminal's refusal.
  Exec("DROP TRIGGER refuse_members");

  SetSubTerminal();
  EXPECT_FALSE(Run(
      "010-3333-4444",
      [&](TDialog* d) {
        Tap(d->RegisterButton());
        Pump();
        EXPECT_EQ(LastMessage(), "Member registration is available only on the main POS.");
        SaveScreenshot(d, "customer-register-sub-terminal-classic-en");
        Tap(d->CancelButton());
      },
      saved));
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM customers;"), "0");
}

TEST_F(CustomerRegisterDialogTest, EveryLookInBothLanguages) {
  TCustomerSummary saved;
  for (const TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
      SetUiTheme(theme, false);
      // Each of the six runs is cancelled, so nothing is stored and the same phone serves them
      // all. Theme and language are in the screenshot's name, so no picture overwrites another.
      EXPECT_FALSE(Run(
          "01024681357",
          [&](TDialog* d) {
            EXPECT_EQ(FromQ(d->RegisterButton()->Caption()), lang == TAppLang::English ? "Register" : "등록");
            SaveScreenshot(d, "customer-register-" + UiThemeToText(theme) +
                                  (lang == TAppLang::English ? "-en" : "-ko"));
            Tap(d->CancelButton());
          },
          saved));
    }
  }
}

}  // namespace
}  // namespace varnel::test
