#pragma once
// What the section tests share: a fresh database on a standalone terminal in
// English, scripted message boxes, the host opened on one section, and the
// stored rows read back with the sqlite3 shell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "settings/screens/untSettings.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"

namespace varnel::test {

class SettingsSectionTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::ResetForTests();
    SetAppLang(TAppLang::English);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    delete host_;
    host_ = nullptr;
    dialogs_.reset();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }

  // A new host of the size, prepared (events set) before it shows the section.
  template <typename T>
  T* OpenSection(int section, int width, int height, const std::function<void(TfrmSettings*)>& prepare = {}) {
    delete host_;
    host_ = new TfrmSettings(nullptr);
    if (prepare) prepare(host_);
    host_->resize(width, height);
    host_->show();
    host_->ShowSection(section);
    Pump();
    return qobject_cast<T*>(host_->CreatedSectionFrame(section));
  }

  static void UseCurrency(const std::string& code) {
    ExecSql("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('" +
            TStoreContextService::GetStoreId() + "', 'now', 'now')");
    ExecSql("UPDATE store_profiles SET currency_code = '" + code +
            "', currency_minor_unit = 2, currency_display_decimals = 2");
    ASSERT_EQ(TStoreContextService::GetCurrencyCode(), code);
  }
  // The program's own terminal row, which per-terminal rows refer to.
  static void AddOwnTerminal() {
    ExecSql("INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES ('" +
            TStoreContextService::GetTerminalId() + "', '01', 't', 't')");
  }

  std::string Sql(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  std::string Stored(const std::string& key) {
    return Sql("SELECT setting_value FROM app_settings WHERE setting_key = '" + key + "'");
  }
  std::string AllSettings() {
    return Sql("SELECT setting_key || '=' || IFNULL(setting_value, '') FROM app_settings ORDER BY setting_key");
  }
  std::string LastMessage() const { return dialogs_->Shown.empty() ? "" : dialogs_->Shown.back().Text; }

  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  TfrmSettings* host_ = nullptr;
};

}  // namespace varnel::test
