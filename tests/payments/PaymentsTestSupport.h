#pragma once
// Fixture of the payment tests: a migrated database with this terminal's
// rows, a fake clock, the providers registered and the seal key forgotten
// between tests.
#include <gtest/gtest.h>

#include <string>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "payments/VanBootstrap.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderRegistry.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {

class PaymentsDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TSecretSeal::ForgetLoadedKeys();
    SetAppClockSource(&clock_);
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('local-default-store', 'Store', 't', 't')");
    AddTerminal("local-default-terminal");
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
  }
  void TearDown() override {
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TVanPaymentGate::Leave();
    TSecretSeal::ForgetLoadedKeys();
    DatabaseTest::TearDown();
  }

  static void Exec(const std::string& sql) { test::Exec(sql); }
  static void AddTerminal(const std::string& id) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO terminals (terminal_id, terminal_code, created_at, updated_at) VALUES (:id, '01', 't', 't')");
      q->ParamByName("id").SetAsString(id);
      q->ExecSQL();
    });
  }
  // One column of one row as text; "<null>" for NULL, "<none>" without a row.
  static std::string Value(const std::string& sql) { return test::Text(sql); }
  static int64_t Count(const std::string& sql) { return test::Count(sql); }

  TFakeClock clock_;
};

}  // namespace varnel::test
