/*
 * Gives payment tests a database, clock and provider registry in a known state, and a provider
 * whose answers a test supplies as functions. SetUp builds on the base fixture's database, adds
 * the store and terminal rows and refills the registry; TearDown undoes the shared state before
 * the base closes down. A test usually calls Script to put its provider under an id and Configure
 * to save a terminal naming that id. The registry, payment gate and loaded seal keys are static,
 * so they outlive a single test and must be reset here.
 */
#pragma once
// Fixture of the payment tests: a migrated database with this terminal's
// rows, a fake clock, the providers registered and the seal key forgotten
// between tests; a provider the test scripts and this terminal's registration.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "payments/VanBootstrap.h"
#include "payments/VanPaymentService.h"
#include "payments/VanProviderBase.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanTerminalRepository.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {

// A provider whose operation the test writes.
class TScriptedProvider : public TVanProviderBase {
 public:
  // Must hold a function before an operation runs, as calling an empty std::function throws.
  // Script fills in a default.
  std::function<TVanApprovalResponse(const TVanApprovalRequest&, const TVanTerminalConfig&)> Body;
  // Optional; left empty, Initialize goes straight to the base class.
  std::function<TVanResult()> InitResult;

  std::string GetProviderId() override { return "scripted"; }
  std::string GetDisplayName() override { return "Scripted"; }
  TVanConnectionKind GetConnectionKind() override { return TVanConnectionKind::vckTcpAgent; }
  TVanCapabilities GetCapabilities() override { return TVanCapabilities(); }
  // A failing InitResult is returned before the base class sees the configuration. A successful
  // one is only a gate: the base still runs and its result is what the caller gets.
  TVanResult Initialize(const TVanTerminalConfig& config) override {
    if (InitResult) {
      TVanResult r = InitResult();
      if (!VanResultSucceeded(r)) return r;
    }
    return TVanProviderBase::Initialize(config);
  }

 protected:
  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override { return Body(request, Config); }
};

class PaymentsDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Makes a test load its seal key afresh instead of using one loaded by the test before.
    TSecretSeal::ForgetLoadedKeys();
    SetAppClockSource(&clock_);
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    Exec(
        "INSERT INTO store_profiles (store_profile_id, store_name, created_at, updated_at) VALUES "
        "('local-default-store', 'Store', 't', 't')");
    AddTerminal("local-default-terminal");
    // Clearing first removes a scripted provider registered by an earlier test, so the standard
    // set starts from an empty registry.
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
  }
  // The standard providers are put back because the registry would otherwise keep the test's
  // factory, and with it the scripted provider. The gate is left here so that a test ending inside
  // an operation doesn't block the next one.
  void TearDown() override {
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TVanPaymentGate::Leave();
    TSecretSeal::ForgetLoadedKeys();
    DatabaseTest::TearDown();
  }

  // Registers the scripted provider under an implemented id.
  std::shared_ptr<TScriptedProvider> Script(const std::string& id) {
    auto p = std::make_shared<TScriptedProvider>();
    // Reports success and echoes the requested operation, so a test that only needs a working
    // provider can leave Body alone.
    p->Body = [](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
      return VanResponseFromResult(VanResultOk("scripted"), r.Operation);
    };
    // The factory captures the shared pointer and hands out the same object on each call. That is
    // why a test can change Body or InitResult after registering and still reach the provider in
    // use.
    TVanProviderRegistry::RegisterProvider(id, [p] { return p; });
    return p;
  }
  // The terminal id matches the row SetUp inserts. The configuration id is fixed too, so a second
  // call in one test saves under "vt-1" again, not as a second reader.
  static void Configure(const std::string& providerId, const std::string& tid = "TID-1",
                        const std::string& value1 = "127.0.0.1", const std::string& value2 = "23738") {
    TVanTerminalConfig c;
    c.VanTerminalId = "vt-1";
    c.TerminalId = "local-default-terminal";
    c.ProviderId = providerId;
    c.DisplayName = "Counter reader";
    c.TerminalTid = tid;
    c.ConnectionKind = TVanConnectionKind::vckTcpAgent;
    c.ConnectionValue1 = value1;
    c.ConnectionValue2 = value2;
    TVanTerminalRepository::Save(c);
  }
  static void Exec(const std::string& sql) { test::Exec(sql); }
  // The id must be new in the test, and SetUp has already taken "local-default-terminal". The code
  // is '01' for each terminal added.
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
