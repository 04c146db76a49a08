/*
 * Builds a working settings host around the store section and gives the tests short ways to read
 * what came of a save. SetUp() prepares the database, the role, the language, the boxes and the
 * monitor, but does not open the host; a test calls Open() itself, after writing the rows and
 * settings that the section should load. Results are read through the shell, apart from the
 * section's own code. Messages(), LastMessage() and LastBox() share one list and empty it, so a
 * second call sees just the newer boxes.
 */
#pragma once
// The fixture of the "Store and POS" section's tests: the section in its
// host on a fresh database, the real store-context peers, scripted message
// boxes (the card box), one fake monitor that shows the host, and the
// sqlite3 shell to read back what was stored.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/startup/StoreContextWiring.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/ForeignTenderRepository.h"
#include "sales/TaxService.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {

class StoreSectionTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // Static state outlives a single test while the database is new, so what an earlier test left
    // in the services must be dropped.
    TServerSessionService::ResetForTests();
    InstallStoreContextPeers();
    TStoreContextService::EnsureDefaultContext();
    TForeignTenderRepository::EnsureTable();
    TTaxService::ForgetEnsuredStandardVat();
    SetRole("standalone");
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    boxes_->InstallCardHook();
    screens_ = std::make_unique<TFakeScreens>();
    screens_->Add(0, 0, 1920, 1080, 40, true);
  }
  // The order matters: the main form is cleared before the host is deleted, so it does not point
  // to a dead window, and the hook is removed before the boxes it uses. Deleting a null host is
  // allowed, so a test need not have called Open().
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    delete host_;
    host_ = nullptr;
    Pump();
    SetAppMessageBoxHook(nullptr);
    boxes_.reset();
    SetStoreContextPeers(nullptr);
    screens_.reset();
    SetAppLang(TAppLang::Korean);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  static void SetRole(const char* role) {
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    // Makes the service take up the role just written, also when a test changes it halfway.
    TMultiPosSettingsService::ResetForTests();
  }
  void Open(int width = 1024, int height = 768) {
    host_ = new TfrmSettings(nullptr);
    host_->resize(width, height);
    host_->show();
    // Set before the section is shown, because its monitor list marks the one that shows the main
    // form.
    SetApplicationMainForm(host_);
    host_->ShowSection(TfrmSettings::kStoreSection);
    s_ = qobject_cast<TfraSettingsStoreSection*>(host_->CreatedSectionFrame(TfrmSettings::kStoreSection));
    ASSERT_NE(s_, nullptr);
    Pump();
  }
  std::string Sql(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  std::string Stored(const std::string& key) {
    // A missing row, a NULL and an empty value all come back as "". The key is put into the SQL as
    // it stands, so it must not contain a quote.
    return Sql("SELECT setting_value FROM app_settings WHERE setting_key = '" + key + "'");
  }
  std::string AllSettings() {
    // The fixed order lets two snapshots be compared as plain texts, and IFNULL keeps settings
    // without a value in them.
    return Sql("SELECT setting_key || '=' || IFNULL(setting_value, '') FROM app_settings ORDER BY setting_key");
  }
  std::string Profile(const std::string& columns) {
    // The argument is pasted in as SQL, so a caller can pass "*" or an expression that joins
    // columns.
    return Sql("SELECT " + columns + " FROM store_profiles WHERE store_profile_id = 'local-default-store'");
  }
  // The texts the message boxes showed since the last call.
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const TShownDialog& d : boxes_->Shown) texts.push_back(d.Text);
    boxes_->Shown.clear();
    return texts;
  }
  std::string LastMessage() {
    const std::vector<std::string> m = Messages();
    // An empty result stands for no box since the last reading; earlier texts are dropped along
    // with the last.
    return m.empty() ? std::string() : m.back();
  }
  // The last box shown since the last call, with its icon bits; the shown boxes are emptied.
  TShownDialog LastBox() {
    const TShownDialog last = boxes_->Shown.empty() ? TShownDialog() : boxes_->Shown.back();
    boxes_->Shown.clear();
    return last;
  }
  static std::string Text(QWidget* w);

  std::unique_ptr<TFakeScreens> screens_;
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  TfrmSettings* host_ = nullptr;
  TfraSettingsStoreSection* s_ = nullptr;
};

// Tries the kinds of control in turn, since they keep their text under different names. Null or
// another kind of widget gives an empty text.
inline std::string StoreSectionTest::Text(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return FromQ(l->text());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return FromQ(e->text());
  if (auto* c = qobject_cast<QComboBox*>(w)) return FromQ(c->currentText());
  if (auto* b = qobject_cast<TAppBaseButton*>(w)) return FromQ(b->Caption());
  return {};
}

}  // namespace varnel::test
