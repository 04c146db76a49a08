#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/AppClock.h"
#include "core/NetworkThreadGuard.h"
#include "i18n/AppLanguage.h"
#include "support/BackOfficeDouble.h"
#include "support/ConnectProxy.h"
#include "support/FakeClock.h"
#include "support/HttpsDouble.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

class HttpClientTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // Midday: the tests move the clock ten minutes and read one day's log.
    clock_.SetLocal(2026, 6, 15, 12, 0, 0);
    SetAppClockSource(&clock_);
    FailoverResetForTests();
    deadOfficial_ = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
    deadBackup_ = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  }
  void TearDown() override {
    TServerHttpClient::SetEndpointsForTests("", "");
    FailoverResetForTests();
    DataDirTest::TearDown();
  }
  // One GET to the official base + path; the status, or -1 when it raised.
  int Get(const std::string& url, std::string* error = nullptr) {
    TServerHttpClient client;
    client.ConnectTimeoutMs = 2000;
    client.IoTimeoutMs = 2000;
    try {
      client.Send("GET", url, "", {});
      return client.ResponseCode();
    } catch (const std::exception& e) {
      if (error) *error = e.what();
      return -1;
    }
  }
  // This drives the client itself, as its worker would (one test plays the UI thread).
  std::optional<TPlayWorkerForTests> playsWorker_{std::in_place};
  TFakeClock clock_;
  TBackOfficeDouble official_, backup_;
  std::string deadOfficial_, deadBackup_;
};

TEST_F(HttpClientTest, OnlyAddressesUnderTheOfficialBaseMapToTheBackup) {
  TServerHttpClient::SetEndpointsForTests("https://api.example.com", "https://backup.example.com");
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.com", "https://backup.example.com"},
      {"https://api.example.com/stores/login", "https://backup.example.com/stores/login"},
      {"HTTPS://API.EXAMPLE.COM/x?y=1", "https://backup.example.com/x?y=1"},
      {"https://api.example.com?q=1", "https://backup.example.com?q=1"},
      {"https://api.example.com#frag", "https://backup.example.com#frag"},
      {"https://api.example.com.evil.example/x", nullptr},
      {"https://api.example.comx", nullptr},
      {"https://api.example.com/api/auth/social/flows", nullptr},
      {"https://api.example.com/API/AUTH/SOCIAL/flows/1/poll", nullptr},
      {"https://other.example.com/x", nullptr},
  };
  for (const auto& [url, mapped] : cases) {
    std::string backup;
    EXPECT_EQ(TServerHttpClient::TryMapToBackupUrl(url, backup), mapped != nullptr) << url;
    EXPECT_EQ(backup, mapped ? mapped : "") << url;
  }
}

TEST_F(HttpClientTest, SendsTheHeadersAndBodyAndRefusesUnexpectedStatuses) {
  TServerHttpClient client;
  client.SetRequestHeader("Content-Type", "application/json");
  client.SetRequestHeader("Authorization", "tok en");
  client.SetRequestHeader("authorization", "tok-1");  // replaces, names ignore case
  client.ConnectTimeoutMs = 2000;
  client.IoTimeoutMs = 2000;
  client.Send("PUT", official_.BaseUrl() + "/stores/store-currency", R"({"a":1})", {200, 401});
  EXPECT_EQ(client.ResponseCode(), 401) << "no store is known";
  auto reqs = official_.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Method, "PUT");
  EXPECT_EQ(reqs[0].Path, "/stores/store-currency");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].Header("Authorization"), "tok-1");
  EXPECT_FALSE(reqs[0].HasHeader("Expect"));
  EXPECT_EQ(reqs[0].Body, R"({"a":1})");

  official_.SetFault("PUT", "/stores/store-currency", TRouteFault::Answer(422));
  try {
    client.Send("PUT", official_.BaseUrl() + "/stores/store-currency", "{}", {200, 401});
    FAIL() << "no exception";
  } catch (const EServerHttpError& e) {
    EXPECT_TRUE(e.IsUnexpectedStatus());
    EXPECT_EQ(e.HttpStatus(), 422);
  }
  EXPECT_EQ(client.ResponseCode(), 422);
  EXPECT_EQ(client.ResponseBody(), "") << "the body of an unexpected status is not read";

  client.SetRequestHeader("Authorization", "tok\r\nX-Injected: 1");
  EXPECT_THROW(client.Send("GET", official_.BaseUrl() + "/x", "", {}), EServerHttpError);
  EXPECT_EQ(official_.Requests().size(), 2u) << "a header with a line break is never sent";
}

TEST_F(HttpClientTest, AnIoTimeOutAfterConnectingDoesNotFallOver) {
  TServerHttpClient::SetEndpointsForTests(official_.BaseUrl(), backup_.BaseUrl());
  official_.SetFault("GET", "/slow", TRouteFault::Delay(3000));
  TServerHttpClient client;
  client.ConnectTimeoutMs = 2000;
  client.IoTimeoutMs = 300;
  try {
    client.Send("GET", official_.BaseUrl() + "/slow", "", {});
    FAIL() << "no time-out";
  } catch (const EServerHttpError& e) {
    EXPECT_EQ(e.Failure(), TTransportFailure::NoAnswer) << e.what();
    EXPECT_FALSE(TServerHttpClient::IsFailoverError(e));
  }
  EXPECT_EQ(client.ResponseCode(), 0);
  EXPECT_TRUE(backup_.Requests().empty());
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 0);
}

TEST_F(HttpClientTest, ARefusedOfficialHostMovesEveryRequestToTheBackupForTenMinutes) {
  TServerHttpClient::SetEndpointsForTests(deadOfficial_, backup_.BaseUrl());
  backup_.SetFault("GET", "/stores/ping", TRouteFault::Answer(503));
  EXPECT_EQ(Get(deadOfficial_ + "/stores/ping"), 503) << "the backup's answer";
  std::string log = ReadLog();
  size_t failed = log.find("ServerHttpFailover: official host failed: ");
  size_t using_ = log.find("ServerHttpFailover: using backup host");
  ASSERT_NE(failed, std::string::npos);
  ASSERT_NE(using_, std::string::npos);
  EXPECT_LT(failed, using_);
  ASSERT_EQ(backup_.RequestsTo("GET", "/stores/ping").size(), 1u);

  clock_.AdvanceMs(599000);
  EXPECT_EQ(Get(deadOfficial_ + "/stores/next?x=1"), 404) << "straight to the backup";
  EXPECT_EQ(backup_.RequestsTo("GET", "/stores/next").size(), 1u);
  EXPECT_EQ(Count(ReadLog(), "official host failed"), 1) << "the official host was not tried";

  // Social sign-in never goes to the backup.
  std::string error;
  EXPECT_EQ(Get(deadOfficial_ + "/api/auth/social/flows", &error), -1);
  EXPECT_TRUE(backup_.RequestsTo("GET", "/api/auth/social/flows").empty());

  // Ten minutes on: the official host is probed and, answering, ends the route.
  clock_.AdvanceMs(1000);
  TServerHttpClient::SetEndpointsForTests(official_.BaseUrl(), backup_.BaseUrl());
  EXPECT_EQ(Get(official_.BaseUrl() + "/stores/probe"), 404);
  EXPECT_EQ(official_.RequestsTo("GET", "/stores/probe").size(), 1u);
  EXPECT_NE(ReadLog().find("ServerHttpFailover: official host works again"), std::string::npos);
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 0);
}

TEST_F(HttpClientTest, AProbeThatStillFailsFallsOverAgain) {
  TServerHttpClient::SetEndpointsForTests(deadOfficial_, backup_.BaseUrl());
  EXPECT_EQ(Get(deadOfficial_ + "/a"), 404);
  clock_.AdvanceMs(600000);
  EXPECT_EQ(Get(deadOfficial_ + "/b"), 404);
  EXPECT_EQ(Count(ReadLog(), "official host failed"), 2) << "probed, failed, then the backup";
  EXPECT_EQ(backup_.RequestsTo("GET", "/b").size(), 1u);
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 2);
}

TEST_F(HttpClientTest, WithBothHostsDownTheBackupRestsForAMinute) {
  TServerHttpClient::SetEndpointsForTests(deadOfficial_, deadBackup_);
  std::string error;
  EXPECT_EQ(Get(deadOfficial_ + "/a", &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Count(ReadLog(), "ServerHttpFailover: backup host failed: "), 1);
  clock_.AdvanceMs(59000);
  EXPECT_EQ(Get(deadOfficial_ + "/a"), -1);
  EXPECT_EQ(Count(ReadLog(), "official host failed"), 1) << "within the minute the backup is not tried";
  clock_.AdvanceMs(1000);
  EXPECT_EQ(Get(deadOfficial_ + "/a"), -1);
  EXPECT_EQ(Count(ReadLog(), "ServerHttpFailover: backup host failed: "), 2);
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 0) << "no route without a backup answer";
}

TEST_F(HttpClientTest, ABackupThatGoesDownEndsTheRouteAndTheOfficialHostIsAskedAgain) {
  TServerHttpClient::SetEndpointsForTests(deadOfficial_, backup_.BaseUrl());
  EXPECT_EQ(Get(deadOfficial_ + "/a"), 404);
  ASSERT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 2);
  TServerHttpClient::SetEndpointsForTests(official_.BaseUrl(), deadBackup_);
  EXPECT_EQ(Get(official_.BaseUrl() + "/c"), 404);
  EXPECT_NE(ReadLog().find("ServerHttpFailover: backup route ended: "), std::string::npos);
  EXPECT_EQ(official_.RequestsTo("GET", "/c").size(), 1u);
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 0);
}

TEST_F(HttpClientTest, ADroppedConnectionIsAFailureWithTheStatusThatArrived) {
  official_.SetFault("GET", "/drop", TRouteFault::Drop(503));
  TServerHttpClient client;
  client.ConnectTimeoutMs = 2000;
  client.IoTimeoutMs = 2000;
  try {
    client.Send("GET", official_.BaseUrl() + "/drop", "", {});
    FAIL() << "no failure";
  } catch (const EServerHttpError& e) {
    EXPECT_FALSE(TServerHttpClient::IsFailoverError(e)) << e.what();
  }
  EXPECT_EQ(client.ResponseCode(), 503);
}

TEST_F(HttpClientTest, APlainClientNeverTakesTheBackupRoute) {
  TServerHttpClient::SetEndpointsForTests(deadOfficial_, backup_.BaseUrl());
  TServerHttpClient client;
  client.UseFailover = false;
  client.ConnectTimeoutMs = 2000;
  try {
    client.Send("GET", deadOfficial_ + "/api/public/pos-runtime", "", {});
    FAIL() << "the official host is down";
  } catch (const EServerHttpError& e) {
    EXPECT_EQ(e.Failure(), TTransportFailure::Unreachable);
  }
  EXPECT_TRUE(backup_.Requests().empty());
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 0);
}

// A back office that takes the connection and never answers its TLS
// handshake did answer the connection: the staff read that it did not answer
// in time, never that it cannot be reached, directly and through a proxy's
// tunnel. A connect refused is still unreachable.
TEST_F(HttpClientTest, APeerThatTakesTheConnectionAndNeverAnswersTlsDidNotAnswerInTime) {
  SetAppLang(TAppLang::English);
  TSilentPeer silent;
  TConnectProxy proxy(silent.Port());
  const std::string noAnswer = "The server did not answer in time. Try again in a moment.";
  const struct {
    const char* Case;
    std::string Url;
    const char* Proxy;
    TTransportFailure Failure;
    std::string Text;
  } cases[] = {
      {"direct", "https://127.0.0.1:" + std::to_string(silent.Port()) + "/stores/ping", nullptr,
       TTransportFailure::NoAnswer, noAnswer},
      {"through a proxy", "https://backoffice.invalid/stores/ping", "proxy", TTransportFailure::NoAnswer, noAnswer},
      {"refused", deadOfficial_ + "/stores/ping", nullptr, TTransportFailure::Unreachable,
       "The server cannot be reached. Check the internet connection and try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    if (c.Proxy)
      ::setenv("https_proxy", proxy.Url().c_str(), 1);
    else
      ::unsetenv("https_proxy");
    TServerHttpClient client;
    client.UseFailover = false;
    client.ConnectTimeoutMs = 300;
    client.IoTimeoutMs = 300;
    try {
      client.Send("GET", c.Url, "", {});
      ADD_FAILURE() << "a silent peer answered";
    } catch (const EServerHttpError& e) {
      EXPECT_EQ(e.Failure(), c.Failure) << e.what();
      EXPECT_EQ(LoggedRequestFailureText("HttpClientTest", e), c.Text);
    }
  }
  ::unsetenv("https_proxy");
  EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"backoffice.invalid:443"});
  EXPECT_EQ(proxy.Tunnels(), 1);
  EXPECT_EQ(silent.Accepted(), 2) << "the direct connection and the tunnel's";
}

// A silent handshake still ends the connect time: the official host is left
// for the backup, as with a connect that timed out.
TEST_F(HttpClientTest, AnOfficialHostWhoseTlsNeverAnswersFallsOverToTheBackup) {
  TSilentPeer silent;
  const std::string official = "https://127.0.0.1:" + std::to_string(silent.Port());
  TServerHttpClient::SetEndpointsForTests(official, backup_.BaseUrl());
  TServerHttpClient client;
  client.ConnectTimeoutMs = 300;
  client.IoTimeoutMs = 300;
  client.Send("GET", official + "/stores/ping", "", {});
  ASSERT_EQ(backup_.Requests().size(), 1u);
  EXPECT_EQ(backup_.Requests()[0].Path, "/stores/ping");
  EXPECT_EQ(FailoverRouteState(TServerHttpClient::NowMs()), 2);
}

TEST_F(HttpClientTest, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
  THttpsDouble https;
  https.SetRoute("/hello", {200, "text/plain", "hello over TLS"});
  TServerHttpClient client;
  client.ConnectTimeoutMs = 3000;
  client.IoTimeoutMs = 3000;
  // The system's authorities do not know the fixture's: refused as a TLS failure, never a failover.
  try {
    client.Send("GET", https.BaseUrl() + "/hello", "", {});
    FAIL() << "an unknown certificate was accepted";
  } catch (const EServerHttpError& e) {
    EXPECT_EQ(e.Failure(), TTransportFailure::Insecure) << e.what();
    EXPECT_FALSE(TServerHttpClient::IsFailoverError(e));
  }
  TServerHttpClient::SetCaFileForTests(https.CaFile());
  client.Send("GET", https.BaseUrl() + "/hello", "", {200});
  EXPECT_EQ(client.ResponseBody(), "hello over TLS");
  TServerHttpClient::SetCaFileForTests("");
}

TEST_F(HttpClientTest, AnAnswerLargerThanTheLimitEndsTheRequest) {
  official_.SetFault("GET", "/big", TRouteFault::Answer(200, "", std::string(5000, ' ') + "{}"));
  TServerHttpClient client;
  client.MaxResponseBytes = 1000;
  try {
    client.Send("GET", official_.BaseUrl() + "/big", "", {});
    FAIL() << "no limit";
  } catch (const EServerHttpError& e) {
    EXPECT_STREQ(e.what(), "Response larger than 1000 bytes");
  }
  client.MaxResponseBytes = 5002;
  client.Send("GET", official_.BaseUrl() + "/big", "", {});
  EXPECT_EQ(client.ResponseBody().size(), 5002u);
}

// Every back-office request passes here: asked on the UI thread it is refused
// before a byte leaves, and the same request from a worker goes out.
TEST_F(HttpClientTest, TheUiThreadIsRefusedBeforeAnythingIsSent) {
  playsWorker_.reset();
  const TUiThreadTransferRule saved = UiThreadTransferRule();
  SetUiThreadTransferRule(TUiThreadTransferRule::Refuse);
  TServerHttpClient client;
  EXPECT_THROW(client.Send("POST", official_.BaseUrl() + "/coupons/issued", "{}", {}), ETransferOnUiThread);
  EXPECT_EQ(client.ResponseCode(), 0);
  EXPECT_TRUE(official_.Requests().empty());
  EXPECT_EQ(TakeUiThreadTransfers().size(), 1u);

  int status = -1;
  std::thread worker([&] { status = Get(official_.BaseUrl() + "/coupons/issued"); });
  worker.join();
  SetUiThreadTransferRule(saved);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(official_.Requests().size(), 1u);
  EXPECT_TRUE(TakeUiThreadTransfers().empty());
}

}  // namespace
}  // namespace varnel::test
