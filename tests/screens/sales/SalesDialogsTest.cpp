// The small dialogs of the sales screen offscreen: the discount dialog's
// presets, kinds and checks, the employee prompt with its PIN, and the
// member lookup the screen's member button opens; each in the three looks.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

#include "customers/CustomerRepository.h"
#include "customers/screens/untCustomerLookupDialog.h"
#include "data/EmployeeRepository.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/sales/untEmployeeSelectPrompt.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/TestDb.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

// The order and the number of looks matter: the discount dialog test compares its pictures by
// index and expects exactly three.
const TAppUiTheme kLooks[] = {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook};

// Opens the dialogs for real and works them from handlers armed beforehand, since each dialog
// blocks its caller until it closes. SetUp picks English but leaves the theme alone, so TearDown
// puts back both the Classic theme and Korean for whatever test runs next.
class SalesDialogsTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
  }
  void TearDown() override {
    SetUiTheme(TAppUiTheme::Classic, false);
    SetAppLang(TAppLang::Korean);
    SalesScreenTest::TearDown();
  }
  // The PIN is stored in a second step because it needs the id that SaveEmployee fills in. With an
  // empty pin that step is skipped and the employee has none.
  static std::string AddEmployee(const std::string& name, int order, const std::string& pin = "") {
    TEmployee e;
    e.Name = name;
    e.SortOrder = order;
    e.IsActive = true;
    std::string id;
    SaveEmployee(e, id);
    if (!pin.empty()) SetEmployeePassword(id, pin);
    return id;
  }
  // Answers the next PIN prompt; an empty PIN cancels it.
  static void AnswerPin(const std::string& pin, int* prompts = nullptr) {
    // The handler runs after AnswerPin has returned, so pin is captured by value, while the
    // counter behind prompts must outlive the prompt. A cancelled prompt is counted too.
    WhenModalShows<TfrmAdminPasswordPrompt>([pin, prompts](TfrmAdminPasswordPrompt* p) {
      if (prompts) ++*prompts;
      if (pin.empty()) {
        p->CancelPrompt();
        return;
      }
      // Turns a character into its digit, '7' into 7, so pin may hold decimal digits and nothing
      // else.
      for (char c : pin) p->AppendDigit(c - '0');
      p->Confirm();
    });
  }
};

// ---- discount dialog ----

struct TDiscountRun {
  bool Ok = false;
  TDiscountKind Kind = dkNone;
  int64_t Value = 0;
  std::string Reason;
};

// Runs the dialog once and returns what it left behind. The starting discount is copied into run
// and Execute works on those same fields, so a cancelled run shows whether the caller's values
// survived. The act handler must close the dialog, or Execute does not return.
TDiscountRun RunDiscount(TDiscountKind kind, int64_t value, const std::string& reason,
                         std::function<void(TfrmDiscountEditDialog*)> act, int64_t base = 12000) {
  TDiscountRun run;
  run.Kind = kind;
  run.Value = value;
  run.Reason = reason;
  std::unique_ptr<TfrmDiscountEditDialog> d(TfrmDiscountEditDialog::CreateNew());
  WhenModalShows<TfrmDiscountEditDialog>(act);
  run.Ok = d->Execute("", base, run.Kind, run.Value, run.Reason);
  return run;
}

TEST_F(SalesDialogsTest, DiscountPresetsKindsAndChecks) {
  // The 20 % preset in English.
  TDiscountRun r = RunDiscount(dkNone, 0, "", [](TfrmDiscountEditDialog* d) {
    EXPECT_EQ(FromQ(d->TitleLabel()->text()), "Discount");
    EXPECT_EQ(FromQ(d->BaseLabel()->text()), "Discount base amount: " + FormatMoney(12000));
    EXPECT_EQ(FromQ(d->PresetButton(1)->Caption()), "20% off");
    EXPECT_EQ(FromQ(d->PresetButton(3)->Caption()), FormatMoney(5000) + " off");
    // One tap on a preset sets the kind, the value and the reason together, as the checks below
    // show.
    Tap(d->PresetButton(1));
    Pump();
    EXPECT_EQ(d->SelectedKind(), dkPercent);
    EXPECT_EQ(FromQ(d->ValueEdit()->text()), "20");
    EXPECT_EQ(FromQ(d->ReasonEdit()->text()), "20% off");
    EXPECT_EQ(FromQ(d->ValueLabel()->text()), "Discount rate (%)");
    Tap(d->ApplyButton());
  });
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Kind, dkPercent);
  EXPECT_EQ(r.Value, 20);
  EXPECT_EQ(r.Reason, "20% off");

  // Checks on Apply: the dialog stays open on each refusal.
  struct TCase {
    TDiscountKind Kind;
    const char* Value;
    const char* Warning;  // empty: closes
  };
  const TCase cases[] = {
      {dkPercent, "150", "Enter a percentage discount between 0 and 100."},
      {dkPercent, "-5", "Enter the discount value as a number greater than or equal to 0."},
      {dkAmount, "abc", "Enter the discount value as a number greater than or equal to 0."},
      {dkPercent, "100", ""},
      {dkAmount, "1,500", ""},
  };
  for (const TCase& c : cases) {
    const size_t before = boxes_->Shown.size();
    bool stayedOpen = false;
    r = RunDiscount(dkNone, 0, "", [&](TfrmDiscountEditDialog* d) {
      d->KindClick(c.Kind);
      d->ValueEdit()->setText(c.Value);
      d->ApplyClick();
      // A refused Apply leaves the modal result at mrNone. The handler then cancels by itself,
      // because Execute would otherwise wait forever on the open dialog.
      stayedOpen = d->ModalResult() == mrNone;
      if (stayedOpen) d->SetModalResult(mrCancel);
    });
    // An empty Warning marks an input that must be accepted, so staying open and having a warning
    // text have to go together.
    EXPECT_EQ(stayedOpen, *c.Warning != '\0') << c.Value;
    if (*c.Warning) {
      ASSERT_EQ(boxes_->Shown.size(), before + 1);
      EXPECT_EQ(boxes_->Shown.back().Text, c.Warning);
      EXPECT_EQ(boxes_->Shown.back().Caption, "Notice");
      EXPECT_FALSE(r.Ok);
    } else {
      EXPECT_TRUE(r.Ok);
      EXPECT_EQ(r.Kind, c.Kind);
    }
  }
  // r still holds the last case of the table, where "1,500" is read as 1500 with its separator
  // dropped. A case added after it would change what this line checks.
  EXPECT_EQ(r.Value, 1500);

  // None: value 0, the edit and the keypad off, and an empty reason back.
  r = RunDiscount(dkAmount, 700, "regular", [](TfrmDiscountEditDialog* d) {
    EXPECT_EQ(FromQ(d->ValueEdit()->text()), "700");
    Tap(d->KindButton(dkNone));
    Pump();
    EXPECT_EQ(FromQ(d->ValueEdit()->text()), "0");
    EXPECT_FALSE(d->ValueEdit()->isEnabled());
    EXPECT_FALSE(d->Keypad()->Enabled());
    d->ApplyClick();
  });
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Kind, dkNone);
  EXPECT_EQ(r.Value, 0);
  EXPECT_EQ(r.Reason, "");

  // Percent with 0 shows "0"; Cancel leaves the values alone.
  r = RunDiscount(dkPercent, 0, "keep", [](TfrmDiscountEditDialog* d) {
    EXPECT_EQ(FromQ(d->ValueEdit()->text()), "0");
    EXPECT_EQ(d->SelectedKind(), dkPercent);
    Tap(d->CancelButton());
  });
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Kind, dkPercent);
  EXPECT_EQ(r.Reason, "keep");
}

TEST_F(SalesDialogsTest, DiscountAmountsBeyondThirtyTwoBitsStayWhole) {
  // Larger than 32 bits can hold: cut to 32 bits, 5,000,000,000 would turn into 705,032,704. The
  // base is twice as much, so the discount stays below it.
  constexpr int64_t kBig = 5'000'000'000;
  TDiscountRun r = RunDiscount(
      dkAmount, kBig, "",
      [&](TfrmDiscountEditDialog* d) {
        EXPECT_EQ(FromQ(d->ValueEdit()->text()), "5000000000");
        EXPECT_EQ(FromQ(d->BaseLabel()->text()), "Discount base amount: " + FormatMoney(2 * kBig));
        d->ApplyClick();
      },
      2 * kBig);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Value, kBig);
}

TEST_F(SalesDialogsTest, TheFiveThousandPresetInKoreanUsesTheWonSuffix) {
  // The language is switched before RunDiscount creates the dialog, so its captions and the
  // preset's reason are built in Korean.
  SetAppLang(TAppLang::Korean);
  TDiscountRun r = RunDiscount(dkNone, 0, "", [](TfrmDiscountEditDialog* d) {
    Tap(d->PresetButton(3));
    Pump();
    EXPECT_EQ(d->SelectedKind(), dkAmount);
    EXPECT_EQ(FromQ(d->ValueEdit()->text()), "5,000");
    EXPECT_EQ(FromQ(d->ReasonEdit()->text()), FormatMoneyWithSuffix(5000) + " 할인");
    d->ApplyClick();
  });
  EXPECT_EQ(r.Value, 5000);
}

TEST_F(SalesDialogsTest, TheDiscountDialogInEveryLook) {
  std::vector<QImage> looks;
  for (const TAppUiTheme theme : kLooks) {
    SCOPED_TRACE(UiThemeToText(theme));
    SetUiTheme(theme, false);
    bool shown = false;
    // The picture is taken inside the handler because RunDiscount destroys the dialog on return.
    // Cancelling also lets each pass check that the 10 percent it passed in is kept.
    const TDiscountRun r = RunDiscount(dkPercent, 10, "10% off", [&](TfrmDiscountEditDialog* d) {
      Pump();
      shown = true;
      SaveScreenshot(d, "sales-discount-dialog-" + UiThemeToText(theme) + "-en");
      // The dialog opens on the discount it was given, whole on the screen.
      EXPECT_EQ(d->SelectedKind(), dkPercent);
      EXPECT_EQ(FromQ(d->ValueEdit()->text()), "10");
      EXPECT_EQ(FromQ(d->ReasonEdit()->text()), "10% off");
      const QScreen* screen = d->screen();
      ASSERT_NE(screen, nullptr);
      EXPECT_TRUE(screen->geometry().contains(d->frameGeometry()));
      looks.push_back(d->grab().toImage());
      Tap(d->CancelButton());
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(r.Ok) << "cancelled";
    EXPECT_EQ(r.Kind, dkPercent) << "a cancel keeps the discount";
    EXPECT_EQ(r.Value, 10);
  }
  ASSERT_EQ(looks.size(), 3u);
  EXPECT_NE(looks[0], looks[1]) << "each look paints its own dialog";
  EXPECT_NE(looks[1], looks[2]);
}

// ---- employee prompt ----

TEST_F(SalesDialogsTest, WithoutActiveEmployeesNothingShows) {
  AddEmployee("Gone", 1);
  std::vector<TEmployee> all;
  ListEmployees(all);
  // The employee is switched off rather than removed, so the table is not empty and the prompt has
  // to look at the active flag.
  SetEmployeeActive(all.front().Id, false);
  int shown = 0;
  // The returned flag stays true while the watcher is still looking for the dialog. Waiting for it
  // to clear, further down, lets a count of zero stand for the whole watch and not just its start.
  const std::shared_ptr<bool> watching = WhenModalShows<TfrmEmployeeSelectPrompt>(
      [&](TfrmEmployeeSelectPrompt* d) {
        ++shown;
        d->SetModalResult(mrCancel);
      },
      20, false);
  // Both start out filled, so finding them empty afterwards proves that the prompt clears them
  // when there is nobody to choose.
  std::string id = "x";
  std::string name = "y";
  EXPECT_FALSE(PromptEmployeeSelection(id, name));
  EXPECT_EQ(id, "");
  EXPECT_EQ(name, "");
  // Every try of the watcher above has looked.
  ASSERT_TRUE(PumpUntil([&] { return !*watching; }));
  EXPECT_EQ(shown, 0);
}

TEST_F(SalesDialogsTest, TheFirstEmployeeIsPreselectedAndAskedForTheirPin) {
  const std::string ana = AddEmployee("Ana", 1, "1234");
  AddEmployee("Ben", 2);
  int prompts = 0;
  WhenModalShows<TfrmEmployeeSelectPrompt>([&](TfrmEmployeeSelectPrompt* d) {
    // Ana has sort order 1 and Ben 2, so row 0 is Ana, the employee whose PIN is asked for.
    EXPECT_EQ(d->List()->currentRow(), 0);
    EXPECT_EQ(d->Employees().size(), 2u);
    // Three wrong PINs, each refused with the dialog still open, then a cancelled prompt.
    for (int i = 0; i < 3; ++i) {
      // The answer is armed anew for every attempt, and before ChooseSelected, which opens the PIN
      // prompt on top of this dialog.
      AnswerPin("9999", &prompts);
      d->ChooseSelected();
      EXPECT_EQ(d->ModalResult(), mrNone);
      EXPECT_EQ(boxes_->Shown.back().Text, "The PIN is not correct.");
    }
    // Cancelling the PIN prompt is not an error: the dialog stays open and the number of messages
    // must not grow.
    const size_t messages = boxes_->Shown.size();
    AnswerPin("", &prompts);
    d->ChooseSelected();
    EXPECT_EQ(d->ModalResult(), mrNone);
    EXPECT_EQ(boxes_->Shown.size(), messages);
    AnswerPin("1234", &prompts);
    Tap(d->SelectButton());
  });
  std::string id;
  std::string name;
  EXPECT_TRUE(PromptEmployeeSelection(id, name));
  EXPECT_EQ(id, ana);
  EXPECT_EQ(name, "Ana");
  // Three wrong PINs, one cancelled prompt and one correct PIN make five.
  EXPECT_EQ(prompts, 5);
  // The PIN is in no log line.
  EXPECT_EQ(ReadLog().find("1234"), std::string::npos);
  EXPECT_EQ(ReadLog().find("9999"), std::string::npos);
}

TEST_F(SalesDialogsTest, AnEmployeeWithoutPinIsChosenAtOnce) {
  AddEmployee("Ana", 1, "1234");
  const std::string ben = AddEmployee("Ben", 2);
  int prompts = 0;
  WhenModalShows<TfrmEmployeeSelectPrompt>([&](TfrmEmployeeSelectPrompt* d) {
    // Row -1 clears the list's selection, which gets round the preselected first row and reaches
    // the "Select an employee." message.
    d->List()->setCurrentRow(-1);
    d->ChooseSelected();
    EXPECT_EQ(boxes_->Shown.back().Text, "Select an employee.");
    d->List()->setCurrentRow(1);
    d->ChooseSelected();
  });
  std::string id;
  std::string name;
  EXPECT_TRUE(PromptEmployeeSelection(id, name));
  EXPECT_EQ(id, ben);
  EXPECT_EQ(prompts, 0);
}

TEST_F(SalesDialogsTest, TheEmployeePromptInEveryLook) {
  AddEmployee("Ana", 1, "1234");
  AddEmployee("Ben", 2);
  for (const TAppUiTheme theme : kLooks) {
    SetUiTheme(theme, false);
    // The handler cancels after its screenshot, so the prompt must return false under each theme.
    WhenModalShows<TfrmEmployeeSelectPrompt>([theme](TfrmEmployeeSelectPrompt* d) {
      Pump();
      SaveScreenshot(d, "sales-employee-prompt-" + UiThemeToText(theme) + "-en");
      Tap(d->CancelButton());
    });
    std::string id;
    std::string name;
    EXPECT_FALSE(PromptEmployeeSelection(id, name));
  }
}

// ---- member lookup from the member button ----

TEST_F(SalesDialogsTest, TheMemberButtonAttachesTheMemberFoundByLastDigits) {
  TCustomerRepository customers;
  std::string message;
  TCustomerSummary kim;
  TCustomerSummary lee;
  TCustomerSummary park;
  ASSERT_TRUE(customers.SaveMember("Kim", "010-1111-5678", message, kim, ""));
  ASSERT_TRUE(customers.SaveMember("Lee", "010-2222-5678", message, lee, ""));
  // The name is blanked directly in the table after the member was saved with one, which gives the
  // lookup a row to show as "(No name)".
  Exec("UPDATE customers SET name = '' WHERE customer_id = :id", {{"id", lee.CustomerId}});
  ASSERT_TRUE(customers.SaveMember("Park", "010-3333-9999", message, park, ""));
  TfrmSalesMain* s = OpenScreen(1024, 768);
  for (const TAppUiTheme theme : kLooks) {
    SetUiTheme(theme, false);
    // Drops the member attached in the previous pass; otherwise HasCustomer() would hold under the
    // next theme without anything being selected.
    s->SalesFlow().ClearCustomer();
    WhenModalShows<TfrmCustomerLookupDialog>([&, theme](TfrmCustomerLookupDialog* d) {
      // Two digits are below the minimum of four, so the search is refused and nothing gets
      // selected.
      d->PhoneEdit()->setText("56");
      Tap(d->FindButton());
      Pump();
      EXPECT_EQ(LastMessage(), "Enter at least 4 digits to search.");
      EXPECT_FALSE(d->HasSelection());
      // Kim and Lee both end in 5678, so the dialog lists them and asks the cashier to pick.
      d->PhoneEdit()->setText("5678");
      Tap(d->FindButton());
      Pump();
      EXPECT_EQ(LastMessage(), "Several customers matched. Confirm with the guest, then pick from the list.");
      std::vector<std::string> rows;
      for (TAppTileButton* b : d->ResultButtons()) rows.push_back(FromQ(b->Caption()));
      // The list masks the middle of the number: 010-2222-5678 appears as 010****5678.
      EXPECT_NE(std::find(rows.begin(), rows.end(), "(No name) · 010****5678"), rows.end());
      Pump();
      SaveScreenshot(d, "sales-member-lookup-" + UiThemeToText(theme) + "-en");
      // Park alone ends in 9999. A single match is selected without a pick from the list, and the
      // four typed digits are replaced by the full number, 01033339999.
      d->PhoneEdit()->setText("9999");
      Tap(d->FindButton());
      Pump();
      EXPECT_TRUE(d->HasSelection());
      EXPECT_EQ(FromQ(d->NameValue()->text()), "Park");
      EXPECT_EQ(FromQ(d->PhoneEdit()->text()), "01033339999");
      Tap(d->SelectButton());
    });
    Tap(s->btnMember);
    Pump();
    EXPECT_TRUE(s->SalesFlow().HasCustomer()) << UiThemeToText(theme);
    EXPECT_EQ(s->SalesFlow().GetCustomerName(), "Park");
    EXPECT_EQ(FromQ(s->btnMember->Caption()), "Member Park");
  }
}

}  // namespace
}  // namespace varnel::test
