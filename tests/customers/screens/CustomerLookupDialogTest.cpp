// The member lookup dialog offscreen as a cashier uses it: last digits on
// the keypad or keyboard, one match selected at once, several listed and
// scrolled, registration from it, the sub terminal's rules and Cancel.
#include <gtest/gtest.h>

#include <QTest>

#include "CustomerDialogsTestSupport.h"
#include "customers/screens/untCustomerLookupDialog.h"
#include "customers/screens/untCustomerRegisterDialog.h"

namespace varnel::test {
namespace {

using TDialog = TfrmCustomerLookupDialog;

// Each test opens the real modal dialog through Run, works it from a callback while it is open,
// and checks the chosen member once it has closed.
class CustomerLookupDialogTest : public CustomerDialogTest {
 protected:
  static bool Run(const std::function<void(TDialog*)>& act, TCustomerSummary& chosen) {
    // The callback has to be registered before Execute, which returns only when the dialog closes.
    // So act must end with something that closes it, such as Select or Cancel.
    WhenModalShows<TDialog>(act);
    return TDialog::Execute(nullptr, chosen);
  }
  static std::vector<std::string> Captions(TDialog* d) {
    std::vector<std::string> rows;
    for (TAppTileButton* b : d->ResultButtons()) rows.push_back(FromQ(b->Caption()));
    return rows;
  }
  static void Find(TDialog* d, const std::string& digits) {
    TapDigits(d->Keypad(), digits);
    Tap(d->FindButton());
    // Lets pending events run, so the caller checks the dialog after the search has been shown.
    Pump();
  }
};

TEST_F(CustomerLookupDialogTest, OneMatchIsSelectedAtOnceAndAShortSearchClearsIt) {
  const TCustomerSummary kim = Member("Kim", "010-1234-5678", 1200);
  Member("Lee", "010-2222-0000");
  TCustomerSummary chosen;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        // Text already in the field shows the replacement: the search runs for 5678, not 995678.
        d->PhoneEdit()->setText("99");
        Find(d, "5678");  // the first key replaces the text
        EXPECT_TRUE(d->HasSelection());
        EXPECT_EQ(MessageCount(), 0u) << "one match needs no message";
        EXPECT_EQ(FromQ(d->PhoneEdit()->text()), "01012345678") << "the full stored phone";
        EXPECT_EQ(FromQ(d->NameValue()->text()), "Kim");
        EXPECT_EQ(FromQ(d->PointsValue()->text()), "1,200 P");
        EXPECT_TRUE(d->SelectButton()->isEnabled());
        SaveScreenshot(d, "customer-lookup-one-match-classic-en");

        // Two digits are below the minimum of four. The refused search also drops Kim, so Select
        // cannot return a member who no longer fits the text.
        Find(d, "78");  // replaces the selected phone
        EXPECT_EQ(LastMessage(), "Enter at least 4 digits to search.");
        EXPECT_FALSE(d->HasSelection());
        EXPECT_EQ(FromQ(d->NameValue()->text()), "-");
        EXPECT_EQ(FromQ(d->PointsValue()->text()), "-");
        EXPECT_FALSE(d->SelectButton()->isEnabled());
        EXPECT_EQ(FromQ(d->PhoneEdit()->text()), "78") << "the typed text stays";

        d->PhoneEdit()->clear();
        // The dash does not prevent the match, although the phone is stored as plain digits.
        QTest::keyClicks(d->PhoneEdit(), "1234-5678");
        QTest::keyClick(d->PhoneEdit(), Qt::Key_Return);
        Pump();
        EXPECT_TRUE(d->HasSelection()) << "Enter searches too";
        Tap(d->SelectButton());
      },
      chosen));
  EXPECT_EQ(chosen.CustomerId, kim.CustomerId);
  // Compared with the literal because kim was filled before Member wrote the 1200 points.
  EXPECT_EQ(chosen.PointBalance, 1200);
}

TEST_F(CustomerLookupDialogTest, FiveMatchesScrollFourDoNotAndATapSelectsOne) {
  Member("Ahn", "010-1000-4321");
  Member("", "010-2000-4321");
  Member("Cho", "010-3000-4321");
  Member("Do", "010-4000-4321");
  Member("Eun", "010-5000-4321", 30);
  TCustomerSummary chosen;
  std::string lastRowId;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        Find(d, "4321");
        EXPECT_EQ(LastMessage(), "Several customers matched. Confirm with the guest, then pick from the list.");
        EXPECT_FALSE(d->HasSelection());
        ASSERT_EQ(d->ResultButtons().size(), 5u);
        const auto rows = Captions(d);
        // The middle four digits are masked, so 010-2000-4321 and 010-3000-4321 look the same and
        // only the name tells the rows apart. The search is by caption, so no row order is
        // assumed.
        EXPECT_NE(std::find(rows.begin(), rows.end(), "(No name) · 010****4321"), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), "Cho · 010****4321"), rows.end());
        EXPECT_TRUE(d->ResultsBox()->isVisible());
        EXPECT_EQ(d->ResultsBox()->geometry(), QRect(24, 258, 280, 176));
        EXPECT_TRUE(d->ResultsBox()->verticalScrollBar()->isVisible());
        // Rows are 40 high and 44 apart. Five need 4 * 44 + 40 = 216 and overflow the 176 high
        // box; four need 172 and fit, which is why the second run expects no scroll bar.
        EXPECT_EQ(d->ResultButtons()[1]->geometry(), QRect(0, 44, 272, 40));
        const int keypadBottom = 110 + KeypadNumericHeight(DefaultKeypadMetrics()) + 16;
        // The bottom buttons sit below whichever column is taller, the keypad or the one with the
        // list. With the list open that column ends at 258 + 176 + 12 + 110 = 556; once it closes,
        // at 234 + 110 = 344.
        const int bottom = std::max(keypadBottom, 258 + 176 + 12 + 110);
        EXPECT_EQ(d->CancelButton()->y(), bottom);
        EXPECT_EQ(d->height(), bottom + 64);
        SaveScreenshot(d, "customer-lookup-five-matches-classic-en");

        // The last row is reached by scrolling; tapping it selects that member.
        TAppTileButton* lastRow = d->ResultButtons()[4];
        // Results and ResultButtons share their index. The id is read before the tap, because the
        // pick closes the list.
        lastRowId = d->Results()[4].CustomerId;
        // The fifth row starts at 4 * 44 = 176, just past the visible height, so it has to be
        // scrolled into view before the tap.
        d->ResultsBox()->ensureWidgetVisible(lastRow);
        Tap(lastRow);
        Pump();
        EXPECT_TRUE(d->HasSelection());
        EXPECT_FALSE(d->ResultsBox()->isVisible()) << "the list closes after a pick";
        EXPECT_EQ(d->CancelButton()->y(), std::max(keypadBottom, 234 + 110));
        Tap(d->SelectButton());
      },
      chosen));
  EXPECT_EQ(chosen.CustomerId, lastRowId);

  // One match fewer gives exactly four rows, the largest list that fits without scrolling.
  Exec("DELETE FROM customers WHERE name = 'Ahn'");
  EXPECT_FALSE(Run(
      [&](TDialog* d) {
        Find(d, "4321");
        ASSERT_EQ(d->ResultButtons().size(), 4u);
        EXPECT_EQ(d->ResultsBox()->height(), 176);
        EXPECT_FALSE(d->ResultsBox()->verticalScrollBar()->isVisible());
        Tap(d->ResultButtons()[0]);
        Pump();
        EXPECT_TRUE(d->HasSelection());
        Tap(d->CancelButton());
      },
      chosen));
  // chosen still held the member from the first run, so an empty id shows that a cancelled Execute
  // clears it.
  EXPECT_TRUE(chosen.CustomerId.empty()) << "Cancel after a selection returns nothing";
}

TEST_F(CustomerLookupDialogTest, AMemberWithoutANameIsListedInKorean) {
  SetAppLang(TAppLang::Korean);
  Member("", "010-7777-2468");
  Member("박지민", "010-8888-2468");
  TCustomerSummary chosen;
  EXPECT_FALSE(Run(
      [&](TDialog* d) {
        Find(d, "2468");
        EXPECT_EQ(LastMessage(), "여러 명이 검색되었습니다. 손님에게 확인한 뒤 목록에서 선택하세요.");
        const auto rows = Captions(d);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "(이름 없음) · 010****2468"), rows.end());
        EXPECT_NE(std::find(rows.begin(), rows.end(), "박지민 · 010****2468"), rows.end());
        SaveScreenshot(d, "customer-lookup-two-matches-classic-ko");
        Tap(d->CancelButton());
      },
      chosen));
}

TEST_F(CustomerLookupDialogTest, MessagesForEmptyInputNoMatchAndNoSelection) {
  TCustomerSummary chosen;
  EXPECT_FALSE(Run(
      [&](TDialog* d) {
        EXPECT_TRUE(d->CanRegister());
        EXPECT_TRUE(d->RegisterButton()->isVisible());
        EXPECT_EQ(d->FindButton()->geometry(), QRect(24, 178, 135, 44));
        EXPECT_EQ(d->RegisterButton()->geometry(), QRect(169, 178, 135, 44));
        // Blanks alone count as no input and get their own message, not the one about four digits.
        d->PhoneEdit()->setText("   ");
        Tap(d->FindButton());
        Pump();
        EXPECT_EQ(LastMessage(), "Enter a phone number.");
        Find(d, "9090");
        EXPECT_EQ(LastMessage(), "No matching customer. Tap Register new member to add one.");
        Tap(d->SelectButton());  // disabled: nothing happens
        Pump();
        // Calls the handler directly, because the disabled button cannot reach it. The handler has
        // its own check for a missing selection and leaves the modal result at mrNone, so the
        // dialog stays open.
        d->SelectClick();
        EXPECT_EQ(LastMessage(), "Find a customer first, or tap Register new member.");
        EXPECT_EQ(d->ModalResult(), mrNone);
        Tap(d->CancelButton());
      },
      chosen));
}

TEST_F(CustomerLookupDialogTest, ASubTerminalHidesRegistrationAndItsMessage) {
  SetSubTerminal();
  TCustomerSummary chosen;
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    EXPECT_FALSE(Run(
        [&](TDialog* d) {
          EXPECT_FALSE(d->CanRegister());
          EXPECT_FALSE(d->RegisterButton()->isVisible());
          // Without Register, Find takes the whole row: 135 + 10 + 135 = 280. The same geometry is
          // expected in the three themes.
          EXPECT_EQ(d->FindButton()->geometry(), QRect(24, 178, 280, 44));
          Find(d, "9090");
          EXPECT_EQ(LastMessage(), "No matching customer.");
          SaveScreenshot(d, "customer-lookup-sub-terminal-" + UiThemeToText(theme) + "-en");
          Tap(d->CancelButton());
        },
        chosen));
  }
}

TEST_F(CustomerLookupDialogTest, ANewMemberRegisteredFromItGoesStraightBack) {
  TCustomerSummary chosen;
  std::string registerPhone, nameAfterNine, nameAfterEleven;
  EXPECT_TRUE(Run(
      [&](TDialog* d) {
        Find(d, "1234567");
        EXPECT_EQ(LastMessage(), "No matching customer. Tap Register new member to add one.");
        // Registered before the tap below, since that tap opens the second modal dialog and does
        // not return until it closes.
        WhenModalShows<TfrmCustomerRegisterDialog>([&](TfrmCustomerRegisterDialog* r) {
          Pump();
          registerPhone = FromQ(r->PhoneEdit()->text());
          EXPECT_EQ(FromQ(r->NameEdit()->text()), "") << "seven digits fill no name";
          // The first key replaces the 1234567 carried over from the search. Nine digits are still
          // too few for a name; the last two make 01098765432, and its final four digits give the
          // name.
          TapDigits(r->Keypad(), "010987654");
          nameAfterNine = FromQ(r->NameEdit()->text());
          TapDigits(r->Keypad(), "32");
          nameAfterEleven = FromQ(r->NameEdit()->text());
          Tap(r->RegisterButton());
        });
        // Nothing taps Select or Cancel afterwards: a successful registration closes the lookup
        // too and returns the new member.
        Tap(d->RegisterButton());
      },
      chosen));
  EXPECT_EQ(registerPhone, "1234567");
  EXPECT_EQ(nameAfterNine, "") << "the first digit started a new number";
  EXPECT_EQ(nameAfterEleven, "손님-5432");
  EXPECT_EQ(chosen.Phone, "01098765432");
  EXPECT_EQ(chosen.Name, "손님-5432");
  EXPECT_EQ(Text("SELECT COUNT(*) FROM customers"), "1");
}

}  // namespace
}  // namespace varnel::test
