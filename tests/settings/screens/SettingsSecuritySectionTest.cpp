// The "Security" settings section in its host, offscreen, driven as a store
// manager would: the password change with scripted digit prompts, the guard
// switches behind the admin password, and the employee list, read back
// with the sqlite3 shell. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsSecuritySection.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;
using TPrompt = TfrmAdminPasswordPrompt;

// The password of a store that has not changed it. Several expected texts in this fixture spell
// out the same digits, so they must change together with it.
const char* const kFactoryDefault = "6837";
// Contains characters that are not digits, so it can't be mistaken for a password. It must be
// checked before the digits are tapped, because they are turned into button indexes.
const char* const kCancel = "<cancel>";

// Answers the digit prompts in order, one answer per prompt (kCancel taps
// Cancel); what each prompt asked is kept.
struct TPromptScript {
  std::deque<std::string> Answers;
  // Grows by one for each prompt that was answered, so its size also tells how many prompts came
  // up. A prompt met with no answers left is not recorded.
  std::vector<std::string> Captions;
};

// Waits for the next password prompt and answers it. Each watcher serves one prompt and arms its
// successor while answers remain. The callback holds its own reference to the script, so the
// script outlives the local variable of the test that made it.
void Arm(const std::shared_ptr<TPromptScript>& script) {
  test::WhenModalShows<TPrompt>([script](TPrompt* d) {
    // A prompt already answered can still be on screen when the next watcher looks. The mark tells
    // it apart, and the watcher goes back to waiting for a new one.
    if (d->property("scripted").toBool()) {
      Arm(script);
      return;
    }
    // A watcher whose prompt never came stays armed. Clearing its answers makes it step aside
    // here, and the next script can deal with the prompt.
    if (script->Answers.empty()) return;
    d->setProperty("scripted", true);
    const std::string answer = script->Answers.front();
    script->Answers.pop_front();
    script->Captions.push_back(FromQ(d->CaptionLabel()->text()));
    // The successor is armed before any button is tapped, because tapping OK may open the next
    // prompt before the tap returns. After the last answer nothing is armed, so no watcher is left
    // over.
    if (!script->Answers.empty()) Arm(script);
    if (answer == kCancel) {
      Tap(d->CancelButton());
      return;
    }
    // Turns a digit character into its button: "2468" taps 2, 4, 6 and 8, and then OK.
    for (char c : answer) Tap(d->DigitButton(c - '0'));
    Tap(d->OkButton());
  });
}

// Call this before the tap or click that opens the first prompt. The returned script is needed
// just for reading the captions or clearing unused answers; otherwise it may be dropped.
std::shared_ptr<TPromptScript> Prompts(std::deque<std::string> answers) {
  auto script = std::make_shared<TPromptScript>();
  script->Answers = std::move(answers);
  Arm(script);
  return script;
}

// rfind with position 0 can match at the very start alone, so the rest of the text isn't searched.
bool Starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The role is written before the service is reset. A test may also call this while the section is
// on screen, to change the role under it.
void SetRole(const char* role) {
  TServerSessionService::SetAppSetting("multi_pos_role", role);
  TMultiPosSettingsService::ResetForTests();
}

// Unlike a fixture that opens on demand, this one has the section on screen when a test begins. A
// test that needs other settings changes them afterwards and reloads or refreshes the section.
class SecuritySectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    test::UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    scripted_ = std::make_unique<test::TScriptedMessageDialogs>();
    SetRole("standalone");
    // The clock stands still until a test moves it, so a lock-out can't run out halfway through a
    // slow test. It is installed before the host is made.
    clock_.SetUnixMs(1767225600000);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    host_ = new TfrmSettings(nullptr);
    host_->resize(1024, 768);
    host_->show();
    host_->ShowSection(TfrmSettings::kSecuritySection);
    section_ = qobject_cast<TfraSettingsSecuritySection*>(host_->CreatedSectionFrame(TfrmSettings::kSecuritySection));
    ASSERT_NE(section_, nullptr);
    Pump();
  }
  void TearDown() override {
    delete host_;
    scripted_.reset();
    // clock_ is a member of the fixture and dies with it, so the global clock source must let go
    // of it. The host is deleted before that, while the clock is still in place.
    SetAppClockSource(nullptr);
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }
  std::string Sql(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }
  std::string Status() const { return FromQ(section_->lblAdminPasswordStatus->text()); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& shown : scripted_->Shown) texts.push_back(shown.Text);
    return texts;
  }
  std::string LastText() const { return scripted_->Shown.empty() ? std::string() : scripted_->Shown.back().Text; }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < section_->lstEmployees->count(); ++i) rows.push_back(FromQ(section_->lstEmployees->item(i)->text()));
    return rows;
  }
  // Runs the whole password change with the given answers in the order current, new, confirm. A
  // shorter list fits a run that is refused early. The script is dropped at the end, so a test
  // that wants the captions calls Prompts itself.
  void ChangePassword(std::deque<std::string> answers) {
    auto script = Prompts(std::move(answers));
    Tap(section_->btnChangeAdminPassword);
    Pump();
  }
  // The name goes in as typed, blanks included. The prompt is answered with the factory default,
  // so this works as long as the password has not been changed.
  void AddEmployee(const std::string& name) {
    section_->edtEmployeeName->setText(ToQ(name));
    auto script = Prompts({kFactoryDefault});
    Tap(section_->btnEmployeeAdd);
    Pump();
  }

  test::TFakeClock clock_;
  std::unique_ptr<test::TScriptedMessageDialogs> scripted_;
  TfrmSettings* host_ = nullptr;
  TfraSettingsSecuritySection* section_ = nullptr;
};

TEST_F(SecuritySectionTest, ThePasswordChangeRefusesEachBadStepThenStoresTheNewPassword) {
  // A new owner reads the factory default where it is changed.
  EXPECT_EQ(Status(), "The default password (6837) is in use. Change it before use.");
  // The status is red while the default is in use and turns dark grey once it has been changed,
  // which is checked again below.
  EXPECT_EQ(section_->lblAdminPasswordStatus->palette().color(QPalette::WindowText), QColor(0xEF, 0x44, 0x44));

  // One answer is enough: a wrong current password ends the change before a new one is asked for.
  ChangePassword({"1111"});
  EXPECT_EQ(LastText(), "The current password is not correct.");
  // Length is checked before the confirmation, so a third prompt never opens for "123".
  ChangePassword({kFactoryDefault, "123"});
  EXPECT_EQ(LastText(), "Enter 4 to 12 digits.");
  ChangePassword({kFactoryDefault, kFactoryDefault});
  EXPECT_EQ(LastText(), "The default password (6837) cannot be the new password.");
  auto mismatch = Prompts({kFactoryDefault, "2468", "1357"});
  Tap(section_->btnChangeAdminPassword);
  Pump();
  EXPECT_EQ(LastText(), "The new passwords do not match. The password was not changed.");
  EXPECT_EQ(mismatch->Captions, (std::vector<std::string>{"Current password", "New password", "Confirm new password"}));
  // A Cancel ends silently.
  const size_t shown = scripted_->Shown.size();
  ChangePassword({kFactoryDefault, kCancel});
  EXPECT_EQ(scripted_->Shown.size(), shown);
  // Four of the five attempts so far passed the current password and still failed later on. None
  // of them may have left a hash behind.
  EXPECT_TRUE(TAdminPasswordService::IsHashUnset());
  // The condition on the value allows for a row that exists but is empty, so this counts real
  // hashes.
  EXPECT_EQ(Sql("SELECT count(*) FROM app_settings WHERE setting_key = 'admin_password_hash' AND setting_value <> ''"),
            "0");

  ChangePassword({kFactoryDefault, "2468", "2468"});
  EXPECT_EQ(LastText(), "The admin password was changed.");
  EXPECT_EQ(Status(), "A changed password is in use.");
  EXPECT_EQ(section_->lblAdminPasswordStatus->palette().color(QPalette::WindowText), QColor(0x1F, 0x29, 0x37));
  const std::string hash = Sql("SELECT setting_value FROM app_settings WHERE setting_key = 'admin_password_hash'");
  // What is stored is a derived hash with its scheme in front, not the digits. That the new
  // password works and the old one doesn't is then checked through the service.
  EXPECT_TRUE(Starts(hash, "pbkdf2-sha256$")) << hash;
  EXPECT_EQ(hash.find("2468"), std::string::npos);
  EXPECT_TRUE(TAdminPasswordService::Verify("2468"));
  EXPECT_FALSE(TAdminPasswordService::Verify(kFactoryDefault));
  // A new password equal to the current one is accepted.
  ChangePassword({"2468", "2468", "2468"});
  EXPECT_EQ(LastText(), "The admin password was changed.");
}

TEST_F(SecuritySectionTest, AFactoryDefaultTheStoreReplacedIsNeverShown) {
  // Only the hash of a store's own factory password is kept: it stays masked.
  TServerSessionService::SetAppSetting("admin_password_factory_hash",
                                       "pbkdf2-sha256$50000$0000000000000000000000000000000000000000000000000000000000000000");
  // The hash was written behind the section's back, so it has to load again before the status can
  // change.
  section_->LoadSection();
  EXPECT_EQ(Status(), "The default password (****) is in use. Change it before use.");
  EXPECT_EQ(TAdminPasswordService::ShownFactoryDefault(), "");
}

TEST_F(SecuritySectionTest, EachWrongCurrentPasswordCountsTowardsTheLockOut) {
  // Runs one time fewer than the limit, so every attempt here still gets the ordinary refusal. The
  // attempt after the loop is the one that reaches the limit.
  for (int i = 1; i < TAdminPasswordService::kFailuresToLock; ++i) {
    ChangePassword({"9999"});
    EXPECT_EQ(LastText(), "The current password is not correct.") << "attempt " << i;
  }
  ChangePassword({"9999"});
  // Two empty texts would compare equal in the next check, so the lock-out must be proved first.
  // As the clock stands still, the text asked for here can't have moved on since the dialog showed
  // it.
  ASSERT_FALSE(AdminPasswordLockoutText().empty());
  EXPECT_EQ(LastText(), AdminPasswordLockoutText());
  // While locked even the right password is refused, and says so.
  ChangePassword({kFactoryDefault});
  EXPECT_EQ(LastText(), AdminPasswordLockoutText());
  // One second past the lock time, to be clear of the boundary. The cast comes before the
  // multiplication, so the milliseconds are worked out in 64 bits.
  clock_.AdvanceMs(int64_t(TAdminPasswordService::kLockSeconds + 1) * 1000);
  ChangePassword({kFactoryDefault, "5555", "5555"});
  EXPECT_EQ(LastText(), "The admin password was changed.");
  EXPECT_TRUE(TAdminPasswordService::Verify("5555"));
}

TEST_F(SecuritySectionTest, ASwitchStaysAtItsStoredValueWhenThePasswordIsRefused) {
  // A click ticks the box before the section hears of it. After the cancelled prompt the section
  // therefore has to untick it, and the stored value must not have changed.
  auto refused = Prompts({kCancel});
  section_->chkAdminPasswordCartRemoval->click();
  Pump();
  EXPECT_EQ(refused->Captions.size(), 1u);
  EXPECT_FALSE(section_->chkAdminPasswordCartRemoval->isChecked());
  EXPECT_FALSE(TAdminPasswordService::IsCartRemovalGuarded());

  auto passed = Prompts({kFactoryDefault});
  section_->chkAdminPasswordCartRemoval->click();
  Pump();
  EXPECT_TRUE(section_->chkAdminPasswordCartRemoval->isChecked());
  EXPECT_EQ(Sql("SELECT setting_value FROM app_settings WHERE setting_key = 'admin_password_cart_removal'"), "true");

  auto coupons = Prompts({kFactoryDefault});
  // The guard boxes are indexed by the value of the enum, so the order of the one must follow the
  // other.
  section_->chkGuards[static_cast<int>(TAdminGuardedEntry::ageCouponScreen)]->click();
  Pump();
  EXPECT_TRUE(TAdminPasswordService::IsEntryProtected(TAdminGuardedEntry::ageCouponScreen));
  EXPECT_TRUE(scripted_->Shown.empty()) << "only the settings guard warns";
}

TEST_F(SecuritySectionTest, TheSettingsGuardWarnsBeforeItAsksThePassword) {
  QCheckBox* settings = section_->chkGuards[static_cast<int>(TAdminGuardedEntry::ageSettings)];
  // The script holds a valid answer although no prompt is expected. Had one come up, it would have
  // been answered and its caption recorded, and the check below would fail.
  auto none = Prompts({kFactoryDefault});
  scripted_->Answers.push_back(mrNo);
  settings->click();
  Pump();
  ASSERT_EQ(scripted_->Shown.size(), 1u);
  EXPECT_TRUE(Starts(scripted_->Shown[0].Text, "With this check on, Settings cannot be opened"));
  EXPECT_TRUE(none->Captions.empty()) << "No asks no password";
  EXPECT_FALSE(settings->isChecked());
  EXPECT_FALSE(TAdminPasswordService::IsEntryProtected(TAdminGuardedEntry::ageSettings));
  // The watcher is still armed. Without this it would compete with the next script for the prompt
  // that the Yes brings up.
  none->Answers.clear();

  // The answer to the warning has to be queued before the click, since the dialog appears during
  // it.
  scripted_->Answers.push_back(mrYes);
  auto on = Prompts({kFactoryDefault});
  settings->click();
  Pump();
  EXPECT_EQ(on->Captions.size(), 1u);
  EXPECT_TRUE(settings->isChecked());
  EXPECT_TRUE(TAdminPasswordService::IsEntryProtected(TAdminGuardedEntry::ageSettings));

  // Switching it off asks only the password.
  auto off = Prompts({kFactoryDefault});
  settings->click();
  Pump();
  // Still two warnings, one from the No and one from the Yes: switching off added none.
  EXPECT_EQ(scripted_->Shown.size(), 2u);
  EXPECT_FALSE(TAdminPasswordService::IsEntryProtected(TAdminGuardedEntry::ageSettings));
}

TEST_F(SecuritySectionTest, EmployeesAreAddedRenamedToggledGivenAPinAndDeleted) {
  // The feature is on in a new store; switched off, the list and its
  // controls go and the layout closes up.
  ASSERT_TRUE(section_->chkEmployeeFeatureEnabled->isChecked());
  EXPECT_TRUE(section_->lstEmployees->isVisible());
  const int listedHeight = section_->pnlSecurityContent->height();
  auto off = Prompts({kFactoryDefault});
  section_->chkEmployeeFeatureEnabled->click();
  Pump();
  ASSERT_FALSE(TStoreContextService::IsEmployeeFeatureEnabled());
  // The element type is written out because the widgets are of different classes and no common
  // type could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{section_->lstEmployees, section_->edtEmployeeName,
                                                    section_->btnEmployeeAdd, section_->btnEmployeeClearPin,
                                                    section_->lblEmployeeHint})
    EXPECT_FALSE(w->isVisible()) << FromQ(w->objectName());
  // Hiding the widgets isn't enough: the content must also get shorter than it was with the list.
  EXPECT_LT(section_->pnlSecurityContent->height(), listedHeight);
  auto on = Prompts({kFactoryDefault});
  section_->chkEmployeeFeatureEnabled->click();
  Pump();
  ASSERT_TRUE(TStoreContextService::IsEmployeeFeatureEnabled());
  EXPECT_TRUE(section_->lstEmployees->isVisible());
  EXPECT_GT(section_->lstEmployees->y(), section_->lblEmployeeFeatureHint->y());

  // A name of blanks counts as empty. No script is armed, since the refusal comes before the
  // password is asked.
  section_->edtEmployeeName->setText("   ");
  Tap(section_->btnEmployeeAdd);
  EXPECT_EQ(LastText(), "Enter an employee name.");
  AddEmployee("  Kim Minsu  ");
  AddEmployee("Lee");
  // The blanks around the first name are gone, the order numbers run from 1 and both employees
  // start active.
  EXPECT_EQ(Sql("SELECT name || '|' || sort_order || '|' || is_active FROM employees ORDER BY sort_order"),
            "Kim Minsu|1|1\nLee|2|1");
  EXPECT_TRUE(section_->edtEmployeeName->text().isEmpty());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Kim Minsu · No PIN", "Lee · No PIN"}));

  // Without a selection the buttons say what is missing.
  section_->lstEmployees->setCurrentRow(-1);
  Tap(section_->btnEmployeeToggle);
  EXPECT_EQ(LastText(), "Select an employee in the list.");

  section_->lstEmployees->setCurrentRow(0);
  // The rename opens two dialogs of different classes, one for the name and one for the password.
  // Each has its own watcher, so the test doesn't depend on which comes first.
  test::WhenModalShows<TfrmTouchInputDialog>([](TfrmTouchInputDialog* d) {
    d->Edit()->setText("  Kim Jisu ");
    Tap(d->OkButton());
  });
  auto rename = Prompts({kFactoryDefault});
  Tap(section_->btnEmployeeRename);
  Pump();
  EXPECT_EQ(Sql("SELECT name FROM employees WHERE sort_order = 1"), "Kim Jisu");

  auto toggle = Prompts({kFactoryDefault});
  Tap(section_->btnEmployeeToggle);
  Pump();
  EXPECT_EQ(Sql("SELECT is_active FROM employees WHERE sort_order = 1"), "0");
  EXPECT_EQ(section_->lstEmployees->currentRow(), 0) << "the selection survives the refresh";

  // Set PIN: three digits, then two different entries, then a match.
  auto shortPin = Prompts({kFactoryDefault, "123"});
  Tap(section_->btnEmployeeSetPin);
  Pump();
  EXPECT_EQ(LastText(), "Enter 4 to 12 digits.");
  auto differ = Prompts({kFactoryDefault, "4321", "4322"});
  Tap(section_->btnEmployeeSetPin);
  Pump();
  EXPECT_EQ(LastText(), "The PINs do not match. Nothing was saved.");
  // The first caption belongs to the admin password prompt, so the two PIN prompts are at
  // positions 1 and 2.
  ASSERT_EQ(differ->Captions.size(), 3u);
  EXPECT_EQ(differ->Captions[1], "Employee PIN");
  EXPECT_EQ(differ->Captions[2], "Confirm employee PIN");
  // IFNULL makes a missing and an empty hash look the same; either means that no PIN is set.
  EXPECT_EQ(Sql("SELECT IFNULL(password_hash, '') FROM employees WHERE sort_order = 1"), "");
  auto pin = Prompts({kFactoryDefault, "4321", "4321"});
  Tap(section_->btnEmployeeSetPin);
  Pump();
  EXPECT_EQ(LastText(), "The employee PIN was saved.");
  EXPECT_TRUE(Starts(Sql("SELECT password_hash FROM employees WHERE sort_order = 1"), "pbkdf2-sha256$"));
  // The ids run in the same order as the rows of the list, so position 0 is the employee in the
  // first row.
  EXPECT_TRUE(VerifyEmployeePassword(section_->EmployeeIds()[0], "4321"));
  EXPECT_EQ(Rows()[0], "Kim Jisu [Off] · PIN");

  // Clearing a PIN asks for a yes before it is done, in addition to the password.
  scripted_->Answers.push_back(mrYes);
  auto clear = Prompts({kFactoryDefault});
  Tap(section_->btnEmployeeClearPin);
  Pump();
  EXPECT_EQ(Sql("SELECT IFNULL(password_hash, '') FROM employees WHERE sort_order = 1"), "");
  EXPECT_EQ(Rows()[0], "Kim Jisu [Off] · No PIN");

  section_->lstEmployees->setCurrentRow(1);
  scripted_->Answers.push_back(mrYes);
  auto remove = Prompts({kFactoryDefault});
  Tap(section_->btnEmployeeDelete);
  Pump();
  // The last text is the question itself, so a successful deletion adds no message after it.
  EXPECT_EQ(LastText().rfind("Delete employee \"Lee\"?", 0), 0u) << LastText();
  // Deleting marks the row and keeps it in the table; the list leaves out marked rows.
  EXPECT_EQ(Sql("SELECT is_deleted FROM employees WHERE name = 'Lee'"), "1");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Kim Jisu [Off] · No PIN"}));
  SaveScreenshot(host_, "settings-security-employees");
}

TEST_F(SecuritySectionTest, OnASubTerminalOnlyThePasswordChangeStaysOpen) {
  // The employee has to be added while the terminal is still standalone, because a sub terminal
  // refuses it.
  AddEmployee("Kim");
  section_->lstEmployees->setCurrentRow(0);

  // The terminal becomes a sub terminal while the section is on screen.
  SetRole("sub");
  auto none = Prompts({kFactoryDefault});
  Tap(section_->btnEmployeeToggle);
  Pump();
  // The section hasn't been refreshed yet, so its button can still be tapped. The refusal thus
  // comes from a check of the role at the moment of use, ahead of the password prompt.
  EXPECT_EQ(LastText(), "Employees can be added or changed on the main POS only.");
  EXPECT_TRUE(none->Captions.empty());
  EXPECT_EQ(Sql("SELECT is_active FROM employees"), "1");
  none->Answers.clear();

  // Only now do the controls follow the new role: all but the password change are switched off.
  host_->RefreshSectionAvailability();
  EXPECT_TRUE(section_->btnChangeAdminPassword->isEnabled());
  EXPECT_FALSE(section_->chkAdminPasswordCartRemoval->isEnabled());
  for (QCheckBox* box : section_->chkGuards) EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(section_->chkEmployeeFeatureEnabled->isEnabled());
  EXPECT_FALSE(section_->btnEmployeeAdd->isEnabled());
  EXPECT_FALSE(section_->edtEmployeeName->isEnabled());
  EXPECT_FALSE(section_->lblSubTerminalNote->isVisible());
  ChangePassword({kFactoryDefault, "8080", "8080"});
  EXPECT_EQ(LastText(), "The admin password was changed.");
}

TEST_F(SecuritySectionTest, ANarrowFrameWrapsTheEmployeeButtons) {
  // At the full width the last button shares a line with the first; this is the state the narrow
  // frame has to break.
  EXPECT_EQ(section_->btnEmployeeClearPin->y(), section_->btnEmployeeRename->y());
  host_->resize(560, 768);
  Pump();
  const int top = section_->btnEmployeeRename->y();
  EXPECT_EQ(section_->btnEmployeeRename->x(), 20);
  const int drop = section_->btnEmployeeClearPin->y() - top;
  EXPECT_GT(drop, 0);
  // Buttons may wrap into more than two lines, so any multiple passes: a drop of 52 means the
  // second line, 104 the third.
  EXPECT_EQ(drop % 52, 0) << "each new line lies 52 lower";
  // Every button must end inside the row: 20 from the left and the viewport less 40, but at least
  // 120 wide. A viewport of 400 gives a limit of 380, one of 100 gives 140. QRect::right() is one
  // less than x plus width, hence the + 1.
  for (TAppBaseButton* b : {section_->btnEmployeeRename, section_->btnEmployeeDelete, section_->btnEmployeeToggle,
                            section_->btnEmployeeSetPin, section_->btnEmployeeClearPin})
    EXPECT_LE(b->geometry().right() + 1, 20 + std::max(section_->scrollSecurity->viewport()->width() - 40, 120));
  // The wrapped lines push the hint down, and the content must grow with it or the hint would be
  // cut off.
  EXPECT_GE(section_->pnlSecurityContent->height(), section_->lblEmployeeHint->geometry().bottom());
  SaveScreenshot(host_, "settings-security-narrow");
}

TEST_F(SecuritySectionTest, ScreenshotsInBothLanguagesAndSizes) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    // The same host is kept throughout, so its texts have to be applied again after each language
    // change.
    host_->ApplyLanguageStrings();
    EXPECT_EQ(FromQ(section_->lblSecurityTitle->text()), lang == TAppLang::Korean ? "보안" : "Security");
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      // Resizing the open host also tests that the layout follows, from small to large and back
      // for the second language.
      host_->resize(size);
      Pump();
      SaveScreenshot(host_, std::string("settings-security-") + (lang == TAppLang::Korean ? "ko-" : "en-") +
                                std::to_string(size.width()) + "x" + std::to_string(size.height()));
    }
  }
}

}  // namespace
}  // namespace varnel
