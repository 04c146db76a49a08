/*
 * Saves a store's currency as usd and follows it through the push worker to an in-process back
 * office. SaveUsd starts the push and waits for the worker to go idle, so a test reads requests,
 * store state and log only after that. The session token, the base URL variable and the store
 * context peers are process-wide, so SetUp puts them in place and TearDown takes them away. The
 * cases cover a push that arrives, answers that fail it, and states in which nothing is sent.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "backoffice/ServerHttpFailover.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StoreContextService.h"
#include "core/startup/StoreContextWiring.h"
#include "core/StoreCurrencyPushWorker.h"
#include "hub/MultiPosSettingsService.h"
#include "support/BackOfficeDouble.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The currency push from the store save to the back office and back into the log.
class CurrencyPushTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    FailoverResetForTests();
    InstallStoreContextPeers();
    ::setenv("VARNEL_SERVER_BASE_URL", (office_.BaseUrl() + "/").c_str(), 1);
    TStoreContextService::EnsureDefaultContext();
    office_.AddStore("store-1", kToken);
    TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001");
  }
  void TearDown() override {
    // Waiting comes first: a push still under way would otherwise run on while the URL, the peers
    // and the database are taken from under it.
    TStoreCurrencyPushWorker::WaitIdle(20000);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    SetStoreContextPeers(nullptr);
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  void SaveUsd() {
    TStoreCurrencyProfile p;
    // The code goes in as lower-case usd with -1 for a number; the body checked below carries USD
    // and 2 in both number fields.
    TStoreContextService::SaveStoreProfile(TStoreInfo{"Cafe One", "", "", "", ""}, "usd", -1, true, p);
    ASSERT_TRUE(TStoreCurrencyPushWorker::WaitIdle(20000));
  }
  static constexpr const char* kToken = "tok-7Hq2-Secret";
  TBackOfficeDouble office_;
};

TEST_F(CurrencyPushTest, TheSavedCurrencyReachesTheBackOffice) {
  SaveUsd();
  auto reqs = office_.RequestsTo("PUT", "/stores/store-currency");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Authorization"), kToken) << "the clear token as saved, no scheme word";
  EXPECT_EQ(reqs[0].Body, R"({"currencyCode":"USD","currencyMinorUnit":2,"currencyDisplayDecimals":2})");
  auto store = office_.Store("store-1");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->CurrencyCode, "USD");
  EXPECT_EQ(store->CurrencyMinorUnit, 2);
  EXPECT_EQ(store->CurrencyDisplayDecimals, 2);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("StoreContextService.TryPushCurrencyToServer: ok USD"), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

// A Fault whose Status is 0 sets no fault on the route; Refused points the base URL at an unused
// port, so no HTTP answer comes and the line says http=0.
struct TPushAnswer {
  TRouteFault Fault;
  bool Refused;
  const char* LogLine;  // the start of the worker's line
};

TEST_F(CurrencyPushTest, EveryAnswerEndsInOneLogLineAndNoRetry) {
  const TPushAnswer cases[] = {
      {TRouteFault::Answer(401), false, "fail http=401 서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {TRouteFault::Answer(419), false, "fail http=419 서버 로그인이 만료되었습니다. 다시 로그인해 주세요."},
      {TRouteFault::Answer(429, "120"), false, "fail http=429 서버가 혼잡합니다 (HTTP 429)."},
      {TRouteFault::Answer(500), false, "fail http=500 통화 동기화 실패 (HTTP 500)."},
      {TRouteFault(), true, "fail http=0 "},
  };
  // The refused case has to stay last, because nothing in the loop points the base URL back at
  // office_.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LogLine);
    office_.ClearFaults();
    office_.ClearRequests();
    if (c.Fault.Status) office_.SetFault("PUT", "/stores/store-currency", c.Fault);
    if (c.Refused) {
      ::setenv("VARNEL_SERVER_BASE_URL",
               ("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort())).c_str(), 1);
    }
    TServerSessionService::ResetForTests();  // the override is read again
    const std::string line = std::string("StoreContextService.TryPushCurrencyToServer: ") + c.LogLine;
    // The log keeps growing over the cases, so its length before the save marks where this case's
    // own lines begin.
    const std::string logBefore = ReadLog();
    SaveUsd();
    const std::string added = ReadLog().substr(logBefore.size());
    EXPECT_NE(added.find(line), std::string::npos) << added;
    EXPECT_EQ(added.find("TryPushCurrencyToServer: ok"), std::string::npos);
    // Requests were cleared for this case, so a count of 1 rules out a retry. A refused push never
    // reaches office_ and has nothing to count.
    if (!c.Refused) {
      EXPECT_EQ(office_.RequestsTo("PUT", "/stores/store-currency").size(), 1u);
    }
    EXPECT_EQ(office_.Store("store-1")->CurrencyUpdates, 0);
  }
}

TEST_F(CurrencyPushTest, ASubTerminalOrASignedOutStoreSendsNothing) {
  TServerSessionService::SetAppSetting("multi_pos_role", " SUB ");
  SaveUsd();
  // The role is put back so that the second save is held back by the missing session alone.
  TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
  TServerSessionService::ClearSession();
  SaveUsd();
  // Nothing clears the requests between the two saves, so this one check covers both, on any
  // route.
  EXPECT_TRUE(office_.Requests().empty());
}

}  // namespace
}  // namespace varnel::test
