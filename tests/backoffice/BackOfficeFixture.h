/*
 * SetUp puts process-wide state into a known condition and TearDown undoes much of it: the
 * session, failover and incident-bus statics are reset, and the app clock reads clock_. Code under
 * test finds the double through an environment variable, so no address has to be passed to it. A
 * test starts signed out, although office_ already knows the store and its token; SignIn saves the
 * session that matches them.
 */
#pragma once
// The back-office tests' fixture: a migrated database, the back-office double
// reached through the local base-address override, a pumped UI dispatcher on
// the test thread and a clock the test moves by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/AppClock.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StoreContextService.h"
#include "core/startup/StoreContextWiring.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {

class BackOfficeTest : public DatabaseTest {
 protected:
  static constexpr const char* kToken = "tok-7Hq2-Secret";
  static constexpr const char* kStoreId = "store-1";

  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    FailoverResetForTests();
    DiagIncidentBus::ResetForTests();
    clock_.SetLocal(2025, 3, 7, 14, 0, 0);
    SetAppClockSource(&clock_);
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    InstallStoreContextPeers();
    TStoreContextService::EnsureDefaultContext();
    office_.AddStore(kStoreId, kToken);
  }
  void TearDown() override {
    // Callbacks still queued run now, while the database and the double are there to serve them.
    ui_.RunPending();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    TServerHttpClient::SetCaFileForTests("");
    SetStoreContextPeers(nullptr);
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  void SignIn() { TServerSessionService::SaveSession(kToken, kStoreId, "Cafe One", "0001"); }
  int CountLog(const std::string& text) const {
    const std::string log = ReadLog();
    int n = 0;
    // The search goes on after the whole match, so "aa" in "aaaa" counts 2, not 3. The text must
    // not be empty, or the position would never advance.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
  }

  TTestUiDispatcher ui_;
  TFakeClock clock_;
  TBackOfficeDouble office_;
};

}  // namespace varnel::test
