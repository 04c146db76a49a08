// The admin password prompt and its guards, driven offscreen as a cashier
// would: taps on the digit pad and keys, the lock-out and its messages, the
// store's switches and the entry mode, with screenshots in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TPrompt = TfrmAdminPasswordPrompt;

// Opens the password prompt through the guards that callers use and drives it from inside its own
// modal loop. A test arms a callback, then calls the guard, which blocks until the callback or the
// dialog itself closes the prompt; the result is checked afterwards. OnPrompt and Guard hold that
// pattern, together with a flag that disarms a callback nobody used. The fake clock and the
// settings table are shared with the password service, so tests can prepare failures, locks and
// switches there before a prompt opens.
class AdminPromptTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    // The lock-out tests write lock ends relative to this moment, as 1767225600 in seconds.
    clock_.SetUnixMs(1767225600000);
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    // The app clock must not keep pointing at the fixture's member once the test is over.
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  static void TapDigits(TPrompt* d, const std::string& digits) {
    // Takes the characters 0 to 9 only: '7' - '0' gives key 7, while another character would ask
    // for a key that does not exist.
    for (char c : digits) Tap(d->DigitButton(c - '0'));
  }
  // A key as the keyboard sends it: to the focused control inside the dialog.
  static void Key(TPrompt* d, Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    // The focus can be absent or in another window; the key then goes to the dialog itself instead
    // of getting lost.
    QWidget* target = focus && (focus == d || d->isAncestorOf(focus)) ? focus : d;
    QTest::keyClick(target, key);
    Pump();
  }
  static std::string Setting(const std::string& key) {
    return Text("SELECT setting_value FROM app_settings WHERE setting_key = :k", {{"k", key}});
  }
  // Acts on the next prompt that shows while the returned flag is up; a
  // wait left over never acts on a later dialog.
  static std::shared_ptr<bool> OnPrompt(std::function<void(TPrompt*)> act, bool* shown = nullptr) {
    // The flag is shared because the waiting callback may outlive the caller's scope; whichever of
    // them ends last frees it.
    auto live = std::make_shared<bool>(true);
    WhenModalShows<TPrompt>([live, act, shown](TPrompt* d) {
      // Checked before anything else, since shown points to a local of the caller that may be gone
      // once the flag is down.
      if (!*live) return;
      if (shown) *shown = true;
      act(d);
    });
    return live;
  }
  // Runs the guard with act driving the dialog; true when a dialog showed.
  static bool Guard(const std::string& label, std::function<void(TPrompt*)> act, bool& result) {
    bool shown = false;
    auto live = OnPrompt(std::move(act), &shown);
    // Blocks while the prompt is open; act runs inside this call. If no prompt opens, the guard
    // returns at once and act is not run.
    result = RequireAdminPassword(label);
    *live = false;
    // Runs after the flag is lowered, so whatever is still queued finds the callback disarmed.
    Pump();
    return shown;
  }
  TFakeClock clock_;
};

TEST_F(AdminPromptTest, TheDialogIsLaidOutAsAFixedCard) {
  std::unique_ptr<TPrompt> d(TPrompt::CreateNew());
  // The height without the note on the factory default. No password is set here either, but this
  // card is only created, not opened through a guard, which makes it 616 high.
  EXPECT_EQ(d->size(), QSize(364, 564));
  EXPECT_EQ(d->CaptionLabel()->geometry(), QRect(28, 24, 308, 28));
  EXPECT_EQ(d->MessageLabel()->geometry(), QRect(28, 58, 308, 44));
  EXPECT_TRUE(d->MessageLabel()->wordWrap());
  EXPECT_EQ(d->DisplayPanel()->geometry(), QRect(28, 108, 308, 56));
  EXPECT_EQ(d->DisplayLabel()->objectName(), "lblAdminPasswordDisplay");
  EXPECT_EQ(d->DisplayLabel()->geometry(), QRect(0, 0, 308, 56));
  EXPECT_EQ(d->ErrorLabel()->geometry(), QRect(28, 170, 308, 22));
  EXPECT_EQ(d->ErrorLabel()->text(), "");
  // The keys form three columns with gaps of 10: 28 + 96 + 10 = 134, and 134 + 96 + 10 = 240. The
  // last column ends at 336, which leaves the same margin of 28 as on the left. Rows follow every
  // 70 pixels from 200.
  const std::pair<int, QRect> digits[] = {
      {1, QRect(28, 200, 96, 60)},  {2, QRect(134, 200, 96, 60)}, {3, QRect(240, 200, 96, 60)},
      {4, QRect(28, 270, 96, 60)},  {6, QRect(240, 270, 96, 60)}, {7, QRect(28, 340, 96, 60)},
      {9, QRect(240, 340, 96, 60)}, {0, QRect(134, 410, 96, 60)},
  };
  for (const auto& [digit, r] : digits) {
    EXPECT_EQ(d->DigitButton(digit)->geometry(), r) << digit;
    EXPECT_EQ(d->DigitButton(digit)->objectName(), QString("btnAdminPasswordDigit%1").arg(digit));
    EXPECT_EQ(d->DigitButton(digit)->Tag(), digit);
    EXPECT_EQ(d->DigitButton(digit)->Caption(), QString::number(digit));
  }
  EXPECT_EQ(d->ClearButton()->geometry(), QRect(28, 410, 96, 60));
  EXPECT_EQ(d->DeleteButton()->geometry(), QRect(240, 410, 96, 60));
  // Two buttons of 149 and a gap of 10 fill the same 308 pixels as the pad: 28 + 149 + 10 = 187,
  // and 187 + 149 = 336.
  EXPECT_EQ(d->CancelButton()->geometry(), QRect(28, 488, 149, 52));
  EXPECT_EQ(d->OkButton()->geometry(), QRect(187, 488, 149, 52));
  EXPECT_EQ(d->CancelButton()->objectName(), "btnAdminPasswordCancel");
  EXPECT_EQ(d->OkButton()->objectName(), "btnAdminPasswordOk");
  EXPECT_EQ(d->OkButton()->BaseColor(), 0x3B82F6u) << "OK is the accent button";
  EXPECT_EQ(d->CancelButton()->BaseColor(), 0xFFFFFFu);
}

TEST_F(AdminPromptTest, TheFactoryDefaultOpensTheActionInKoreanAndEnglish) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    const bool english = lang == TAppLang::English;
    bool ok = false;
    // Asserts that a prompt really opened; otherwise the checks in the callback would be skipped
    // without a trace.
    ASSERT_TRUE(Guard(english ? "Cancel Cash Receipt" : "현금영수증 취소",
                      [english](TPrompt* d) {
                        EXPECT_EQ(d->CaptionLabel()->text(), english ? "Admin password" : "관리자 비밀번호");
                        // The guard puts the caller's label in front of its own sentence, so the
                        // caller has to pass the label in the current language.
                        EXPECT_EQ(d->MessageLabel()->text(), english
                                                                 ? "Cancel Cash Receipt: enter the admin password."
                                                                 : "현금영수증 취소: 관리자 비밀번호를 입력해 주세요.");
                        TapDigits(d, "68");
                        // One asterisk per digit, so the display gives away the length but not the
                        // digits.
                        EXPECT_EQ(d->DisplayLabel()->text(), "**");
                        TapDigits(d, "37");
                        SaveScreenshot(d, english ? "admin_password_prompt_en" : "admin_password_prompt_ko");
                        Tap(d->OkButton());
                      },
                      ok));
    EXPECT_TRUE(ok);
  }
}

TEST_F(AdminPromptTest, AStoreStillAtTheDefaultIsToldWhereToChangeIt) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    SetAppLang(lang);
    const bool english = lang == TAppLang::English;
    bool ok = false;
    ASSERT_TRUE(Guard(english ? "Refund payment" : "결제 환불",
                      [english](TPrompt* d) {
                        ASSERT_NE(d->NoteLabel(), nullptr);
                        EXPECT_TRUE(d->NoteLabel()->isVisible());
                        EXPECT_EQ(d->NoteLabel()->text().toStdString(),
                                  english ? "The factory default password is still in use. See it and change it in "
                                            "Settings > Security."
                                          : "아직 기본 비밀번호를 사용 중입니다. [환경 설정] > [보안]에서 확인하고 바꿔 "
                                            "주세요.");
                        // The card grows for the note; nothing of the pad moves.
                        EXPECT_EQ(d->size(), QSize(364, 616));
                        // The note adds 52 to the height, 564 + 52 = 616, and all of it goes below
                        // the buttons, which keep their place.
                        EXPECT_EQ(d->OkButton()->geometry(), QRect(187, 488, 149, 52));
                        EXPECT_GE(d->NoteLabel()->geometry().top(), d->OkButton()->geometry().bottom());
                        EXPECT_LE(d->NoteLabel()->geometry().bottom(), d->height());
                        SaveScreenshot(d, english ? "admin_password_prompt_default_en"
                                                  : "admin_password_prompt_default_ko");
                        Tap(d->CancelButton());
                      },
                      ok));
    EXPECT_FALSE(ok);
  }
  // Once the store has its own password the note is gone.
  TAdminPasswordService::SetPassword("2580");
  bool ok = false;
  ASSERT_TRUE(Guard("Refund payment",
                    [](TPrompt* d) {
                      // Has to be asked while the prompt is open: in a dialog that is not shown,
                      // every label counts as invisible.
                      EXPECT_FALSE(d->NoteLabel()->isVisible());
                      EXPECT_EQ(d->size(), QSize(364, 564));
                      Tap(d->CancelButton());
                    },
                    ok));
}

TEST_F(AdminPromptTest, DigitsDeleteAndClearFromTapsAndKeys) {
  // Starts as true, so that the cancel has to change it for the check at the end to pass.
  bool ok = true;
  ASSERT_TRUE(Guard("x",
                    [](TPrompt* d) {
                      // Taps 0 to 9 and then 0, 1, 2. The first twelve are kept, and the final 2
                      // has no room.
                      for (int i = 0; i < 13; ++i) Tap(d->DigitButton(i % 10));
                      EXPECT_EQ(d->Digits(), "012345678901") << "the thirteenth digit is ignored";
                      EXPECT_EQ(d->DisplayLabel()->text(), QString(12, '*'));
                      Tap(d->DeleteButton());
                      EXPECT_EQ(d->Digits(), "01234567890");
                      // Backspace takes off the last digit, just as the Delete button does.
                      Key(d, Qt::Key_Backspace);
                      EXPECT_EQ(d->Digits(), "0123456789");
                      Tap(d->ClearButton());
                      EXPECT_EQ(d->Digits(), "");
                      Tap(d->DeleteButton());  // nothing left to remove
                      Key(d, Qt::Key_4);
                      Key(d, Qt::Key_2);
                      EXPECT_EQ(d->Digits(), "42");
                      Key(d, Qt::Key_A);
                      EXPECT_EQ(d->Digits(), "42") << "other keys pass on";
                      // Escape closes the prompt as a cancel, so it has to be the last step.
                      Key(d, Qt::Key_Escape);
                    },
                    ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(Setting("admin_password_failures"), "<none>") << "a cancel counts nothing";
}

TEST_F(AdminPromptTest, OkWithoutDigitsAsksForThemAndAWrongEntryEmptiesTheDisplay) {
  bool ok = false;
  ASSERT_TRUE(Guard("x",
                    [](TPrompt* d) {
                      // An empty entry is answered by the prompt itself: it stays open and asks
                      // for digits.
                      Tap(d->OkButton());
                      EXPECT_TRUE(d->isVisible());
                      EXPECT_EQ(d->ErrorLabel()->text(), "비밀번호를 입력해 주세요.");
                      TapDigits(d, "1111");
                      // Return here and the keypad's Enter at the end both work as OK.
                      Key(d, Qt::Key_Return);
                      EXPECT_TRUE(d->isVisible());
                      EXPECT_EQ(d->Digits(), "");
                      EXPECT_EQ(d->DisplayLabel()->text(), "");
                      EXPECT_EQ(d->ErrorLabel()->text(), "비밀번호가 맞지 않습니다.");
                      // The display is already empty, so this removes nothing and must not clear
                      // the message either.
                      Key(d, Qt::Key_Backspace);
                      EXPECT_EQ(d->ErrorLabel()->text(), "비밀번호가 맞지 않습니다.") << "stays until a digit";
                      SaveScreenshot(d, "admin_password_prompt_wrong");
                      TapDigits(d, "6");
                      EXPECT_EQ(d->ErrorLabel()->text(), "");
                      TapDigits(d, "837");
                      Key(d, Qt::Key_Enter);
                    },
                    ok));
  EXPECT_TRUE(ok);
  // The value is 0 and not a missing row, because the wrong entry was stored and the success after
  // it set the count back.
  EXPECT_EQ(Setting("admin_password_failures"), "0");
}

TEST_F(AdminPromptTest, TheFifthWrongEntryLocksAndTheLockOutMessageFollows) {
  TAdminPasswordService::SetPassword("2580");
  TScriptedMessageDialogs dialogs;
  // Four failures are made directly on the service, so a single wrong entry in the prompt is the
  // fifth.
  for (int i = 0; i < 4; ++i) TAdminPasswordService::Verify("0000");
  bool ok = true;
  // The callback does not cancel, so the guard can return only because the prompt closes itself
  // when the lock begins.
  ASSERT_TRUE(Guard("x",
                    [](TPrompt* d) {
                      TapDigits(d, "1111");
                      Tap(d->OkButton());
                    },
                    ok));
  EXPECT_FALSE(ok);
  // Exactly one message box, raised for the lock; a wrong entry before that shows only the text in
  // the prompt.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "비밀번호를 여러 번 틀려 입력이 잠겼습니다. 5분 뒤에 다시 입력해 주세요.");
  EXPECT_EQ(dialogs.Shown[0].DialogType, mtWarning);

  // While locked no dialog opens at all.
  dialogs.Shown.clear();
  // Of 300 s, 60 are left, which the message gives as 1 min.
  clock_.AdvanceMs(240 * 1000);
  SetAppLang(TAppLang::English);
  // False from Guard means that no prompt appeared. The callback would cancel one, so that a
  // failure here does not leave the test hanging.
  EXPECT_FALSE(Guard("x", [](TPrompt* d) { d->CancelPrompt(); }, ok));
  EXPECT_FALSE(ok);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "The password was wrong too many times, so entry is locked. Try again in 1 min.");
}

TEST_F(AdminPromptTest, FiveWrongEntriesLockEvenWhenTheCounterCannotBeStored) {
  // The service cannot store its counter: it still counts and locks in memory.
  Exec("CREATE TRIGGER refuse_counter BEFORE INSERT ON app_settings "
       "WHEN NEW.setting_key = 'admin_password_failures' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TScriptedMessageDialogs dialogs;
  bool ok = true;
  // No failure row exists yet and the trigger refuses to create one, so a trigger on inserts is
  // enough. Other settings can still be written.
  ASSERT_TRUE(Guard("x",
                    [](TPrompt* d) {
                      for (int i = 0; i < 5; ++i) {
                        // The prompt must still be open before each try, the fifth included; only
                        // that one closes it.
                        EXPECT_TRUE(d->isVisible()) << i;
                        TapDigits(d, "9999");
                        Tap(d->OkButton());
                      }
                    },
                    ok));
  EXPECT_FALSE(ok);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "비밀번호를 여러 번 틀려 입력이 잠겼습니다. 5분 뒤에 다시 입력해 주세요.");
  EXPECT_EQ(TAdminPasswordService::LockRemainingSeconds(), 300);
  EXPECT_FALSE(TAdminPasswordService::Verify("6837")) << "the right digits are refused during the lock";
  EXPECT_NE(ReadLog().find("AdminPassword: could not record attempt: "), std::string::npos);
}

TEST_F(AdminPromptTest, TheLockOutTextRoundsTheRemainingTimeUpToMinutes) {
  SetAppLang(TAppLang::English);
  const std::pair<int, const char*> cases[] = {{300, "5"}, {299, "5"}, {241, "5"}, {240, "4"},
                                               {61, "2"},  {60, "1"},  {1, "1"}};
  // Minutes are rounded up: 241 s give 5 and 240 s give 4, and a single second left still reads as
  // 1, never 0. No case exceeds 300, the longest lock the service reports.
  for (const auto& [remaining, minutes] : cases) {
    Exec("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
         "VALUES ('admin_password_locked_until', :v, 'integer', '')",
         {{"v", std::to_string(1767225600 + remaining)}});
    EXPECT_EQ(AdminPasswordLockoutText(),
              std::string("The password was wrong too many times, so entry is locked. Try again in ") + minutes +
                  " min.")
        << remaining;
  }
  // The end now equals the clock's time, which is no longer a lock; the text is empty then.
  Exec("UPDATE app_settings SET setting_value = :v WHERE setting_key = 'admin_password_locked_until'",
       {{"v", std::to_string(1767225600)}});
  EXPECT_EQ(AdminPasswordLockoutText(), "");
}

TEST_F(AdminPromptTest, ASubTerminalIsAskedTooAgainstItsOwnPassword) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  // Makes sure the role took effect, or the rest would only test an ordinary terminal. The guard
  // must ask although the terminal rule does not apply here.
  ASSERT_FALSE(TAdminPasswordService::AppliesToTerminal());
  bool ok = true;
  EXPECT_TRUE(Guard("x", [](TPrompt* d) { Tap(d->CancelButton()); }, ok));
  EXPECT_FALSE(ok) << "no pass without the password";
  // This terminal has no password of its own yet, so the factory default opens the action.
  EXPECT_TRUE(Guard("x",
                    [](TPrompt* d) {
                      TapDigits(d, "6837");
                      Tap(d->OkButton());
                    },
                    ok));
  EXPECT_TRUE(ok);
}

TEST_F(AdminPromptTest, AGuardedEntryAsksOnlyWhenTheStoreSwitchedItOn) {
  bool shown = false;
  // Armed although no prompt is expected: should one open, it is cancelled and noted instead of
  // blocking the test.
  auto live = OnPrompt([](TPrompt* d) { d->CancelPrompt(); }, &shown);
  EXPECT_TRUE(RequireAdminPasswordFor(TAdminGuardedEntry::ageSettings, "Open Settings"));
  *live = false;
  EXPECT_FALSE(shown);

  TAdminPasswordService::SetEntryProtected(TAdminGuardedEntry::ageSettings, true);
  // Replaces the flag lowered above. The earlier callback holds its own reference to the old flag
  // and stays disarmed.
  live = OnPrompt(
      [](TPrompt* d) {
        // The label stays in English inside the Korean sentence, since it is inserted as passed
        // and not translated.
        EXPECT_EQ(d->MessageLabel()->text(), "Open Settings: 관리자 비밀번호를 입력해 주세요.");
        d->CancelPrompt();
      },
      &shown);
  EXPECT_FALSE(RequireAdminPasswordFor(TAdminGuardedEntry::ageSettings, "Open Settings"));
  *live = false;
  EXPECT_TRUE(shown);
}

TEST_F(AdminPromptTest, EntryModeReturnsTheTypedDigitsWithoutChecking) {
  // A leftover value, to show that the call overwrites it.
  std::string digits = "old";
  auto live = OnPrompt([](TPrompt* d) {
    EXPECT_FALSE(d->VerifyMode());
    EXPECT_EQ(d->CaptionLabel()->text(), "사원 비밀번호");
    Tap(d->OkButton());
    EXPECT_EQ(d->ErrorLabel()->text(), "비밀번호를 입력해 주세요.") << "also in entry mode";
    // The leading zeros must survive, so the digits are handed back as text and not as a number.
    TapDigits(d, "0042");
    SaveScreenshot(d, "admin_password_prompt_entry_mode");
    Tap(d->OkButton());
  });
  EXPECT_TRUE(PromptPasswordDigits("사원 비밀번호", "김민수 비밀번호를 입력하세요.", digits));
  *live = false;
  EXPECT_EQ(digits, "0042");
  // The caller does the checking in this mode, so the admin password's failure count stays
  // untouched.
  EXPECT_EQ(Setting("admin_password_failures"), "<none>");

  live = OnPrompt([](TPrompt* d) {
    TapDigits(d, "12");
    Tap(d->CancelButton());
  });
  EXPECT_FALSE(PromptPasswordDigits("c", "p", digits));
  *live = false;
  // A cancel empties the caller's string: neither the 12 just typed nor the earlier 0042 remains.
  EXPECT_EQ(digits, "");
}

}  // namespace
}  // namespace varnel::test
