#pragma once
// The main window for the sign-in, header and recovery tests: a migrated
// database, the recording services, scripted message boxes and opener, the
// fake clock, and the back-office double behind the local address override.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "backoffice/ServerAuthService.h"
#include "core/AppClock.h"
#include "core/ProgramStop.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "shell/FakeShellServices.h"
#include "shell/untMain.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class MainWindowFixture : public UiDatabaseTest {
 protected:
  static constexpr const char* kPassword = "2580";
  static constexpr const char* kToken = "tok-store-1-Qx7";

  void SetUp() override {
    UiDatabaseTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    SetAppClockSource(&clock_);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    opener_ = std::make_unique<TRecordingOpener>();
    TServerSessionService::SetAppSetting("shell_display_mode", "fixed");
    SetAppLang(TAppLang::English);
    TServerSessionService::SetAppSetting("app_language", "en");
    office_.AddStore("store-1", kToken);
    office_.SetStoreLogin("store-1", "0001", "pw 1", "Cafe One");
  }
  void TearDown() override {
    window_.reset();
    // A test that stopped the window leaves the next one a program that runs.
    ResetProgramStopForTests();
    TServerAuthService::ReapPollWorkers(true);
    opener_.reset();
    dialogs_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetAppClockSource(nullptr);
    TServerSessionService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  TfrmMain& Shown() {
    window_ = std::make_unique<TfrmMain>(&services_);
    window_->tmrClock->stop();
    window_->show();
    Pump();
    return *window_;
  }
  static void SignedIn() {
    TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001");
    TServerSessionService::SetLastLogin("store_id", "store-1");
  }
  // Answers the admin password prompt that shows next: the digits, or Cancel when empty.
  static void AnswerPassword(const std::string& digits) {
    WhenModalShows<TfrmAdminPasswordPrompt>([digits](TfrmAdminPasswordPrompt* d) {
      if (digits.empty()) {
        Tap(d->CancelButton());
        return;
      }
      for (char c : digits) Tap(d->DigitButton(c - '0'));
      Tap(d->OkButton());
    });
  }
  int DialogsWith(const std::string& text) const {
    int n = 0;
    for (const auto& d : dialogs_->Shown) n += ContainsText(d.Text, text) ? 1 : 0;
    return n;
  }
  std::string LastDialog() const { return dialogs_->Shown.empty() ? std::string() : dialogs_->Shown.back().Text; }

  TFakeClock clock_;
  TBackOfficeDouble office_;
  TFakeShellServices services_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TRecordingOpener> opener_;
  std::unique_ptr<TfrmMain> window_;
};

}  // namespace varnel::test
