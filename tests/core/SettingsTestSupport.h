/*
 * Resets the static state of the settings services around each test and offers a way into
 * app_settings that passes those services by. Setup opens the database first, then clears caches
 * and loaded keys and connects the neighbouring services; teardown takes this apart while the
 * database is still open.
 */
#pragma once
// Fixture of the settings and store context tests: a migrated database, an
// empty settings cache, no address overrides and the real neighbouring services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/startup/StoreContextWiring.h"
#include "hub/MultiPosSettingsService.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {

class SettingsDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    ::unsetenv("VARNEL_BACKOFFICE_WEB_URL");
    // A subclass that overrides SetUp has to call this one before using the Raw helpers, since
    // they work through dmDatabase.
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    InstallStoreContextPeers();
  }
  void TearDown() override {
    // A test may have installed a peers object from its own stack, which is gone by now, so the
    // pointer is replaced and not used.
    SetStoreContextPeers(nullptr);
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    ::unsetenv("VARNEL_BACKOFFICE_WEB_URL");
    DatabaseTest::TearDown();
  }

  // The stored text of a row, bypassing every cache; "<none>" without a row.
  static std::string RawSetting(const std::string& key) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT setting_value FROM app_settings WHERE setting_key = :k");
    q->ParamByName("k").SetAsString(key);
    q->Open();
    std::string v = q->Eof() ? std::string("<none>") : q->FieldByName("setting_value").AsString();
    q->Close();
    return v;
  }
  static std::string RawColumn(const std::string& key, const std::string& column) {
    auto q = dmDatabase->NewQuery();
    // A column name cannot be bound as a parameter, so it is joined into the SQL text; callers
    // pass a plain column name.
    q->SetSql("SELECT " + column + " AS c FROM app_settings WHERE setting_key = :k");
    q->ParamByName("k").SetAsString(key);
    q->Open();
    std::string v = q->Eof() ? std::string("<none>") : q->FieldByName("c").AsString();
    q->Close();
    return v;
  }
  // Another module writing the row directly.
  static void RawWrite(const std::string& key, const std::string& value) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      // Replaces the whole row, so value_type and updated_at are overwritten too.
      q->SetSql(
          "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES (:k, :v, "
          "'string', 'x')");
      q->ParamByName("k").SetAsString(key);
      q->ParamByName("v").SetAsString(value);
      q->ExecSQL();
    });
  }
  static void RawDelete(const std::string& key) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("DELETE FROM app_settings WHERE setting_key = :k");
      q->ParamByName("k").SetAsString(key);
      q->ExecSQL();
    });
  }
  static void Exec(const std::string& sql) { test::Exec(sql); }
  static int64_t Count(const std::string& sql) { return test::Count(sql); }
  static int CountOccurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // Continues behind each match, so overlapping ones count once: "aa" occurs once in "aaa". part
    // must not be empty, or the position would stop advancing.
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
    return n;
  }
};

}  // namespace varnel::test
