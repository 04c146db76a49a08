/*
 * The runtime policy is tested in two layers. The parse tests hand JSON text to ParsePolicy,
 * without a server, and check clamping, defaults and refusals. The fetch tests run the cycle
 * against the double: Tick or RefreshNow starts a fetch thread, its answer is applied while the
 * test serves the UI queue, and the next fetch tick is set. Due times follow the clock the test
 * moves, so no refresh period is waited out. The policy lives in static state, which the fetch
 * fixture resets around each test.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "BackOfficeFixture.h"
#include "backoffice/RuntimePolicyService.h"

namespace varnel::test {
namespace {

using TJson = nlohmann::json;

// Builds the envelope of a server answer and passes it on as text, so ParsePolicy reads a string
// as it would from the network. With realtime null the member is left out altogether, which is not
// the same as sending a JSON null.
TRuntimePolicyIntervals Parse(const TJson& intervals, const TJson* realtime = nullptr) {
  TJson body;
  body["data"]["intervals_sec"] = intervals;
  if (realtime) body["data"]["realtime"] = *realtime;
  return RuntimePolicy::ParsePolicy(body.dump());
}

// Numbers outside a range move to its nearer bound: 45 for web_order_pending gives 30, and -40
// gives 1. Fractions are cut, so 7.9 gives 7, and numeric text is trimmed and read, so " 12 "
// gives 12. Values that yield no number, such as "ten", true, null or a list, give 1, which is
// both the default and the lower bound of this interval. Digits too long to convert give 1 as
// well, while the number 1e30 is clamped to 30.
TEST(RuntimePolicyParse, EveryIntervalIsClampedIntoItsRange) {
  // Field is a pointer to member, so one loop can check a different interval in each row. The row
  // with 4000000000 does not fit a 32-bit int: it must reach the upper bound of 600, not wrap to a
  // negative number and end at the lower one.
  struct TCase {
    const char* Key;
    TJson Value;
    int TRuntimePolicyIntervals::*Field;
    int Expected;
  } cases[] = {
      {"web_order_pending", 0, &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", 45, &TRuntimePolicyIntervals::WebOrderPendingSec, 30},
      {"web_order_pending", "10", &TRuntimePolicyIntervals::WebOrderPendingSec, 10},
      {"web_order_pending", " 12 ", &TRuntimePolicyIntervals::WebOrderPendingSec, 12},
      {"web_order_pending", "ten", &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", TJson::object(), &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", TJson::array({5}), &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", nullptr, &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", true, &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", 7.9, &TRuntimePolicyIntervals::WebOrderPendingSec, 7},
      {"web_order_pending", -40, &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", "99999999999999999999", &TRuntimePolicyIntervals::WebOrderPendingSec, 1},
      {"web_order_pending", 1e30, &TRuntimePolicyIntervals::WebOrderPendingSec, 30},
      {"web_order_pending_pushed", 30, &TRuntimePolicyIntervals::WebOrderPendingPushedSec, 29},
      {"web_order_pending_pushed", 4, &TRuntimePolicyIntervals::WebOrderPendingPushedSec, 5},
      {"web_order_mode", 9, &TRuntimePolicyIntervals::WebOrderModeSec, 10},
      {"web_order_mode", 301, &TRuntimePolicyIntervals::WebOrderModeSec, 300},
      {"web_order_safety_publish", 29, &TRuntimePolicyIntervals::WebOrderSafetyPublishSec, 30},
      {"web_order_safety_publish", 601, &TRuntimePolicyIntervals::WebOrderSafetyPublishSec, 600},
      {"multi_pos_cloud_heartbeat", 45, &TRuntimePolicyIntervals::MultiPosCloudHeartbeatSec, 45},
      {"multi_pos_cloud_heartbeat", 4000000000LL, &TRuntimePolicyIntervals::MultiPosCloudHeartbeatSec, 600},
      {"update_check_base", 599, &TRuntimePolicyIntervals::UpdateCheckBaseSec, 600},
      {"update_check_base", 86401, &TRuntimePolicyIntervals::UpdateCheckBaseSec, 86400},
      {"runtime_policy_refresh", 10, &TRuntimePolicyIntervals::RuntimePolicyRefreshSec, 60},
      {"runtime_policy_refresh", 7200, &TRuntimePolicyIntervals::RuntimePolicyRefreshSec, 3600},
  };
  for (const auto& c : cases) {
    // The inner pair of a string and a value makes an object with one member, so the other
    // intervals are missing from the body.
    const TRuntimePolicyIntervals p = Parse(TJson{{c.Key, c.Value}});
    EXPECT_EQ(p.*c.Field, c.Expected) << c.Key << " = " << c.Value.dump();
  }
  // An empty intervals_sec is valid and gives the defaults. The numbers are written out instead of
  // being read from Defaults(), so changing a default there fails here too; just the host is
  // compared with it.
  const TRuntimePolicyIntervals empty = Parse(TJson::object());
  const TRuntimePolicyIntervals d = RuntimePolicy::Defaults();
  EXPECT_EQ(empty.WebOrderPendingSec, 1);
  EXPECT_EQ(empty.WebOrderPendingPushedSec, 15);
  EXPECT_EQ(empty.WebOrderModeSec, 30);
  EXPECT_EQ(empty.WebOrderSafetyPublishSec, 60);
  EXPECT_EQ(empty.MultiPosCloudHeartbeatSec, 60);
  EXPECT_EQ(empty.UpdateCheckBaseSec, 21600);
  EXPECT_EQ(empty.RuntimePolicyRefreshSec, 300);
  EXPECT_FALSE(empty.RealtimeEnabled);
  EXPECT_EQ(empty.RealtimeSseHost, d.RealtimeSseHost);
  EXPECT_EQ(empty.RealtimeHeartbeatTimeoutSec, 90);
  EXPECT_EQ(empty.RealtimeTokenTtlSec, 7200);
}

// A host is trimmed, keeps its case and may hold letters, digits, dots and hyphens. A scheme,
// port, path, underscore or non-ASCII letter makes the parser take the default host, as do empty
// text and values that are not strings. The parse itself still succeeds.
TEST(RuntimePolicyParse, RealTimeSettingsAndTheHostRule) {
  const std::string fallback = RuntimePolicy::kDefaultRealtimeSseHost;
  // A host of 253 characters is taken and one of 254 is refused, so the two rows fix the limit
  // from both sides.
  const std::string longest(253, 'a');
  struct TCase {
    TJson Host;
    std::string Expected;
  } hosts[] = {
      {"sse.example.com", "sse.example.com"},
      {"  sse-2.Example.com  ", "sse-2.Example.com"},
      {longest, longest},
      {std::string(254, 'a'), fallback},
      {"sse.example.com/path", fallback},
      {"sse.example.com:443", fallback},
      {"sse_1.example.com", fallback},
      {"https://sse.example.com", fallback},
      {"", fallback},
      {"   ", fallback},
      {"호스트.example", fallback},
      {42, fallback},
      {nullptr, fallback},
  };
  for (const auto& c : hosts) {
    const TJson rt = {{"enabled", true}, {"sse_host", c.Host}};
    EXPECT_EQ(Parse(TJson::object(), &rt).RealtimeSseHost, c.Expected) << c.Host.dump();
  }
  // The flag must be the JSON boolean true. Unlike the intervals it is not converted, so "true"
  // and 1 leave realtime off.
  struct TFlag {
    TJson Enabled;
    bool Expected;
  } flags[] = {{true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
  for (const auto& f : flags) {
    const TJson rt = {{"enabled", f.Enabled}};
    EXPECT_EQ(Parse(TJson::object(), &rt).RealtimeEnabled, f.Expected) << f.Enabled.dump();
  }
  // Both settings are clamped from either side: the heartbeat timeout goes from 60 up to 70 and
  // from 200 down to 180, the token lifetime from 100000 down to 86400. The text "120" is read as
  // a number and then raised to 300.
  const TJson rt = {{"heartbeat_timeout_sec", 60}, {"token_ttl_sec", 100000}};
  EXPECT_EQ(Parse(TJson::object(), &rt).RealtimeHeartbeatTimeoutSec, 70);
  EXPECT_EQ(Parse(TJson::object(), &rt).RealtimeTokenTtlSec, 86400);
  const TJson rt2 = {{"heartbeat_timeout_sec", 200}, {"token_ttl_sec", "120"}};
  EXPECT_EQ(Parse(TJson::object(), &rt2).RealtimeHeartbeatTimeoutSec, 180);
  EXPECT_EQ(Parse(TJson::object(), &rt2).RealtimeTokenTtlSec, 300);
  // A realtime member of the wrong kind does not fail the policy; it reads as switched off.
  const TJson notObject = "on";
  EXPECT_FALSE(Parse(TJson::object(), &notObject).RealtimeEnabled);

  // A bad single value falls back, but a broken envelope throws: data missing or not an object,
  // intervals_sec given as a list, or text that is not JSON.
  for (const char* body : {R"({"data":[1]})", R"({"other":{}})", R"({"data":{"intervals_sec":[]}})", "[1]", "nope"})
    EXPECT_ANY_THROW(RuntimePolicy::ParsePolicy(body)) << body;
}

class RuntimePolicyFetchTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    RuntimePolicy::ResetForTests();
  }
  void TearDown() override {
    RuntimePolicy::ResetForTests();
    BackOfficeTest::TearDown();
  }
  size_t Fetches() const { return office_.RequestsTo("GET", "/api/pos/runtime-policy").size(); }
  // Serves the fetch's apply step until the thread is gone.
  void FinishFetch() {
    // The clock stands still in this loop, so its Ticks bring no further refresh due and tests can
    // count on one fetch. A failed ASSERT leaves this helper but not the calling test, which goes
    // on to its own checks.
    ASSERT_TRUE(ui_.ServeUntil([] {
      RuntimePolicy::Tick();
      return !RuntimePolicy::FetchThreadExistsForTests();
    }, 15000));
  }
  // Each value lies inside its range and differs from the default, for example web_order_mode 45
  // against 30. A getter therefore shows whether this policy was applied, with no clamping in
  // between.
  std::string PolicyBody(bool realtime) {
    TJson body;
    body["data"]["intervals_sec"] = {{"web_order_pending", 3},        {"web_order_pending_pushed", 20},
                                     {"web_order_mode", 45},          {"web_order_safety_publish", 120},
                                     {"multi_pos_cloud_heartbeat", 90}, {"update_check_base", 3600},
                                     {"runtime_policy_refresh", 120}};
    if (realtime)
      body["data"]["realtime"] = {{"enabled", true}, {"sse_host", "sse.test.example"},
                                  {"heartbeat_timeout_sec", 100}, {"token_ttl_sec", 600}};
    return body.dump();
  }
};

TEST_F(RuntimePolicyFetchTest, DefaultsUntilTheFirstAnswerThenTheServersValues) {
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingIntervalSec(), 1);
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingPushedIntervalSec(), 15);
  EXPECT_EQ(RuntimePolicy::GetWebOrderModeIntervalSec(), 30);
  EXPECT_EQ(RuntimePolicy::GetWebOrderSafetyPublishIntervalSec(), 60);
  EXPECT_EQ(RuntimePolicy::GetMultiPosHeartbeatIntervalSec(), 60);
  EXPECT_EQ(RuntimePolicy::GetUpdateCheckBaseIntervalSec(), 21600);
  EXPECT_FALSE(RuntimePolicy::IsRealtimeEnabled());
  EXPECT_EQ(RuntimePolicy::GetRealtimeHost(), RuntimePolicy::kDefaultRealtimeSseHost);
  EXPECT_EQ(RuntimePolicy::GetRealtimeHeartbeatTimeoutSec(), 90);
  EXPECT_EQ(RuntimePolicy::GetRealtimeTokenTtlSec(), 7200);

  SignIn();
  office_.SetRuntimePolicyBody(PolicyBody(true));
  // The first Tick sends nothing; it sets the time at which the first fetch is due.
  RuntimePolicy::Tick();
  EXPECT_EQ(RuntimePolicy::NextFetchTickForTests(), GetTickCount64() + 8000) << "first fetch 8 s after first use";
  // One millisecond short of the due time nothing may be sent. The next millisecond reaches it
  // exactly, and that is enough to start the fetch.
  clock_.AdvanceMs(7999);
  RuntimePolicy::Tick();
  EXPECT_EQ(Fetches(), 0u);
  clock_.AdvanceMs(1);
  RuntimePolicy::Tick();
  FinishFetch();
  ASSERT_EQ(Fetches(), 1u);
  const auto req = office_.RequestsTo("GET", "/api/pos/runtime-policy")[0];
  EXPECT_EQ(req.Header("Authorization"), kToken);
  EXPECT_EQ(req.Header("Accept"), "application/json");
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingIntervalSec(), 3);
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingPushedIntervalSec(), 20);
  EXPECT_EQ(RuntimePolicy::GetWebOrderModeIntervalSec(), 45);
  EXPECT_EQ(RuntimePolicy::GetWebOrderSafetyPublishIntervalSec(), 120);
  EXPECT_EQ(RuntimePolicy::GetMultiPosHeartbeatIntervalSec(), 90);
  EXPECT_EQ(RuntimePolicy::GetUpdateCheckBaseIntervalSec(), 3600);
  EXPECT_TRUE(RuntimePolicy::IsRealtimeEnabled());
  EXPECT_EQ(RuntimePolicy::GetRealtimeHost(), "sse.test.example");
  EXPECT_EQ(RuntimePolicy::GetRealtimeHeartbeatTimeoutSec(), 100);
  EXPECT_EQ(RuntimePolicy::GetRealtimeTokenTtlSec(), 600);
  // The policy's runtime_policy_refresh of 120 has replaced the default 300, and 120 seconds are
  // 120000 ticks.
  EXPECT_EQ(RuntimePolicy::NextFetchTickForTests(), GetTickCount64() + 120000) << "the refresh seconds";
  EXPECT_NE(ReadLog().find("RuntimePolicy: applied pending=3 pushed=20 mode=45 multiPos=90 realtime=True "
                           "refresh=120s"),
            std::string::npos);

  // A policy without "realtime" turns it off again; the rest starts from the defaults, not the last policy.
  office_.SetRuntimePolicyBody(R"({"data":{"intervals_sec":{"web_order_mode":50}}})");
  clock_.AdvanceMs(120000);
  RuntimePolicy::Tick();
  FinishFetch();
  EXPECT_FALSE(RuntimePolicy::IsRealtimeEnabled());
  EXPECT_EQ(RuntimePolicy::GetWebOrderModeIntervalSec(), 50);
  // This was 3 under the policy before; the new one does not name it, so it returns to 1.
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingIntervalSec(), 1);
  EXPECT_EQ(RuntimePolicy::GetRealtimeHost(), RuntimePolicy::kDefaultRealtimeSseHost);
}

TEST_F(RuntimePolicyFetchTest, FailuresKeepTheLastValuesAndRetryInAMinute) {
  SignIn();
  office_.SetRuntimePolicyBody(PolicyBody(false));
  // RefreshNow starts the fetch at once, without the 8 seconds that Tick waits at first.
  RuntimePolicy::RefreshNow();
  FinishFetch();
  // The later checks rest on this 45: a failure that fell back to the defaults would show as 30.
  ASSERT_EQ(RuntimePolicy::GetWebOrderModeIntervalSec(), 45);
  // The rows fail at different stages. The three statuses end the fetch, and 404 also puts its
  // status line into the error text; the last three get as far as the parser, where a wrong or
  // missing envelope member has a named reason.
  struct TCase {
    const char* Name;
    TRouteFault Fault;
    const char* Log;
  } cases[] = {
      {"503", TRouteFault::Answer(503), "RuntimePolicy: fetch failed http=503 err="},
      {"401", TRouteFault::Answer(401), "RuntimePolicy: fetch failed http=401 err="},
      {"404 outside the set", TRouteFault::Answer(404), "RuntimePolicy: fetch failed http=404 err=HTTP/1.1 404"},
      {"data array", TRouteFault::Answer(200, "", R"({"data":[]})"),
       "RuntimePolicy: parse failed: runtime_policy_data_missing"},
      {"no intervals", TRouteFault::Answer(200, "", R"({"data":{}})"),
       "RuntimePolicy: parse failed: runtime_policy_intervals_missing"},
      {"not json", TRouteFault::NotJson(), "RuntimePolicy: parse failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    office_.SetFault("GET", "/api/pos/runtime-policy", c.Fault);
    RuntimePolicy::RefreshNow();
    FinishFetch();
    EXPECT_NE(ReadLog().find(c.Log), std::string::npos) << c.Log;
    EXPECT_EQ(RuntimePolicy::GetWebOrderModeIntervalSec(), 45) << "the previous snapshot stays";
    // After a failure the next try is due in 60 seconds, although the policy in force asks for a
    // refresh every 120.
    EXPECT_EQ(RuntimePolicy::NextFetchTickForTests(), GetTickCount64() + 60000);
  }
  // Down: no answer at all.
  ::setenv("VARNEL_SERVER_BASE_URL", ("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort())).c_str(),
           1);
  // Nothing listens on the unused port, so there is no status to log and the line shows http=0.
  RuntimePolicy::RefreshNow();
  FinishFetch();
  EXPECT_NE(ReadLog().find("RuntimePolicy: fetch failed http=0 err="), std::string::npos);
  EXPECT_EQ(RuntimePolicy::NextFetchTickForTests(), GetTickCount64() + 60000);
}

TEST_F(RuntimePolicyFetchTest, SignedOutNothingIsFetchedAndARunningFetchIsNotDoubled) {
  // Without a session no thread is started, yet the next attempt is still put off by a minute.
  RuntimePolicy::RefreshNow();
  EXPECT_FALSE(RuntimePolicy::FetchThreadExistsForTests());
  EXPECT_EQ(RuntimePolicy::NextFetchTickForTests(), GetTickCount64() + 60000);
  SignIn();
  // The unanswered request keeps the first fetch alive while RefreshNow and Tick are called again.
  // The fault is limited to one request, so a second fetch would not be held and would raise the
  // count to 2.
  office_.SetFault("GET", "/api/pos/runtime-policy", TRouteFault::Silent().Limit(1));
  RuntimePolicy::RefreshNow();
  ASSERT_TRUE(RuntimePolicy::FetchThreadExistsForTests());
  RuntimePolicy::RefreshNow();
  RuntimePolicy::Tick();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  office_.ReleaseHeld();
  FinishFetch();
  EXPECT_EQ(Fetches(), 1u);
}

TEST_F(RuntimePolicyFetchTest, ShutdownWithAHangingFetchReturnsAndAppliesNothing) {
  SignIn();
  office_.SetRuntimePolicyBody(PolicyBody(true));
  office_.SetFault("GET", "/api/pos/runtime-policy", TRouteFault::Silent().Limit(1));
  TServerHttpClient::SetIoTimeoutCapForTests(0);
  RuntimePolicy::RefreshNow();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  // The request is already held by the double, so Shutdown has to give up on a thread that cannot
  // finish yet. The thread must stay referenced, since it is still running when Shutdown returns.
  RuntimePolicy::Shutdown();
  EXPECT_EQ(office_.Held(), 1) << "returned while the request still hangs";
  EXPECT_TRUE(RuntimePolicy::FetchThreadExistsForTests()) << "left running and referenced";
  // The late answer finds the shut-down flag.
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.InFlight() == 0; }, 30000));
  // The condition never holds, so the queue is served for the full 300 ms. A late apply step gets
  // its chance to run, and the checks below would then see its values: 3 instead of the default 1,
  // and realtime on.
  ui_.ServeUntil([] { return false; }, 300);
  EXPECT_EQ(RuntimePolicy::GetWebOrderPendingIntervalSec(), 1);
  EXPECT_FALSE(RuntimePolicy::IsRealtimeEnabled());
  // Both ways of starting a fetch are tried, and the count must stay at the one request made
  // before the shutdown.
  RuntimePolicy::RefreshNow();
  RuntimePolicy::Tick();
  EXPECT_EQ(Fetches(), 1u) << "nothing starts after shutdown";
  EXPECT_EQ(ReadLog().find("RuntimePolicy: applied"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
