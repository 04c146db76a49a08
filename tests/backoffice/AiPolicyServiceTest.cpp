// The AI policy: which documents validate, and the refresh that caches a
// valid one with its entity tag and keeps the cache on every failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BackOfficeFixture.h"
#include "backoffice/AiPolicyService.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

// The valid document that the rejected ones are made from. It holds an effort in capitals and a
// summary without responseFormat, so accepting it also shows that case is ignored there and that
// the format may be left out.
json Policy(const std::string& version = "p-2") {
  return {{"schemaVersion", 1},
          {"policyVersion", version},
          {"cacheTtlSeconds", 3600},
          {"profiles",
           {{"routing", {{"model", "gpt:mini-1.0_a"}, {"maxTokens", 256}, {"reasoningEffort", "LOW"}, {"responseFormat", "json_object"}}},
            {"summary", {{"model", "solar-pro4"}, {"maxTokens", 32768}, {"reasoningEffort", "high"}}}}}};
}

TEST(AiPolicyParse, OnlyAWhollyValidDocumentIsAccepted) {
  // One object serves all the calls below. It is valid after the first parse, so the first
  // rejected document also shows that a failed parse clears the flag and does not leave the old
  // one standing.
  TAiRuntimePolicy p;
  ASSERT_TRUE(TAiPolicyService::ParsePolicy(Policy().dump(), p));
  EXPECT_TRUE(p.Valid);
  EXPECT_EQ(p.Routing.Model, "gpt:mini-1.0_a");
  EXPECT_EQ(p.Routing.ReasoningEffort, "low") << "lower-cased";
  EXPECT_EQ(p.Summary.MaxTokens, 32768);

  // Each call edits a fresh copy, so changes do not add up and every document made this way has a
  // single reason to be rejected.
  const auto with = [](const std::function<void(json&)>& edit) {
    json d = Policy();
    edit(d);
    return d.dump();
  };
  // The limits are approached from outside: 604801 seconds is one more than a week (7 * 86400 =
  // 604800), and 121 characters is one more than the 120 accepted for a model further down. The
  // last three texts bypass the helper, since they are not objects with a field to edit.
  struct TCase {
    const char* name;
    std::string text;
  } rejected[] = {
      {"schema 2", with([](json& d) { d["schemaVersion"] = 2; })},
      {"schema as text", with([](json& d) { d["schemaVersion"] = "1"; })},
      {"ttl 30", with([](json& d) { d["cacheTtlSeconds"] = 30; })},
      {"ttl above a week", with([](json& d) { d["cacheTtlSeconds"] = 604801; })},
      {"no version", with([](json& d) { d["policyVersion"] = "  "; })},
      {"version of 121", with([](json& d) { d["policyVersion"] = std::string(121, 'v'); })},
      {"40000 tokens", with([](json& d) { d["profiles"]["routing"]["maxTokens"] = 40000; })},
      {"0 tokens", with([](json& d) { d["profiles"]["summary"]["maxTokens"] = 0; })},
      {"tokens as text", with([](json& d) { d["profiles"]["summary"]["maxTokens"] = "300"; })},
      {"effort", with([](json& d) { d["profiles"]["routing"]["reasoningEffort"] = "extreme"; })},
      {"format", with([](json& d) { d["profiles"]["summary"]["responseFormat"] = "text"; })},
      {"model with a blank", with([](json& d) { d["profiles"]["routing"]["model"] = "gpt mini"; })},
      {"model with a slash", with([](json& d) { d["profiles"]["routing"]["model"] = "org/model"; })},
      {"model of 121", with([](json& d) { d["profiles"]["routing"]["model"] = std::string(121, 'm'); })},
      {"no summary", with([](json& d) { d["profiles"].erase("summary"); })},
      {"no profiles", with([](json& d) { d.erase("profiles"); })},
      {"array", "[1]"},
      {"not json", "{"},
      {"empty", "  "},
  };
  for (const auto& c : rejected) {
    EXPECT_FALSE(TAiPolicyService::ParsePolicy(c.text, p)) << c.name;
    EXPECT_FALSE(p.Valid) << c.name;
  }
  // The counterpart of "model of 121": 120 characters still pass, which fixes the limit exactly.
  EXPECT_TRUE(TAiPolicyService::ParsePolicy(with([](json& d) { d["profiles"]["routing"]["model"] = std::string(120, 'm'); }), p));
  // The name is matched without regard to case or the blanks around it, and the line is split at
  // its first colon. The colon inside "a:b" therefore stays in the value, and so do the quotes,
  // which belong to the tag.
  EXPECT_EQ(TAiPolicyService::FindHeaderValue({"Content-Type: x", " etag :  \"a:b\" "}, "ETag"), "\"a:b\"");
}

// Runs whole refreshes: the request goes to the office double, the result is applied on this
// thread, and the outcome is read back from the app settings and from GetPolicy.
class AiPolicyRefreshTest : public BackOfficeTest {
 protected:
  // The service is static and would carry a running refresh into the next test, so it is shut down
  // before the base fixture is taken apart.
  void TearDown() override {
    TAiPolicyService::Shutdown();
    BackOfficeTest::TearDown();
  }
  // One refresh to its apply step on this (the UI) thread.
  void Refresh() {
    TAiPolicyService::StartRefresh();
    // The apply step needs this thread, so it has to serve the UI queue while it waits; merely
    // sleeping would leave the refresh in progress. A failed ASSERT here leaves this helper, not
    // the calling test.
    ASSERT_TRUE(ui_.ServeUntil([] { return !TAiPolicyService::RefreshInProgress(); }, 10000));
  }
  std::string Setting(const char* key) { return TServerSessionService::GetAppSetting(key); }
};

TEST_F(AiPolicyRefreshTest, AValidDocumentIsCachedWithItsTagAndAnUnchangedOneCostsNothing) {
  // Nothing is cached yet, so this is the built-in policy. It must be valid by itself, because it
  // is also what callers get when the cache cannot be used.
  const TAiRuntimePolicy def = TAiPolicyService::GetPolicy();
  EXPECT_TRUE(def.Valid);
  EXPECT_EQ(def.PolicyVersion, "bundled-solar-pro4-v1");
  EXPECT_EQ(def.Routing.MaxTokens, 300);
  EXPECT_EQ(def.Routing.ResponseFormat, "json_object");
  EXPECT_EQ(def.Summary.MaxTokens, 1200);

  // Indented on purpose: parsing and writing the document again in compact form would change the
  // text, and the comparison with the cached setting would show it.
  const std::string body = Policy().dump(2);
  office_.ScriptAiConfig({200, body, "\"ai-1\""});
  Refresh();
  EXPECT_EQ(Setting("ai_policy_cache_json"), body) << "cached exactly as received";
  EXPECT_EQ(Setting("ai_policy_etag"), "\"ai-1\"");
  EXPECT_EQ(Setting("ai_policy_version"), "p-2");
  EXPECT_EQ(Setting("ai_policy_synced_at"), "2025-03-07T14:00:00");
  EXPECT_EQ(TAiPolicyService::GetPolicy().PolicyVersion, "p-2");
  auto reqs = office_.RequestsTo("GET", "/api/public/ai-config");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_FALSE(reqs[0].HasHeader("Authorization")) << "the endpoint is public";
  // No tag is stored before the first success, so there is nothing to make the request conditional
  // on.
  EXPECT_FALSE(reqs[0].HasHeader("If-None-Match"));
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");

  // The scripted answer stays in place and carries the tag now stored, so this refresh is answered
  // with 304. The minute added to the clock, 14:00:00 to 14:01:00, makes the new sync time
  // visible.
  clock_.AdvanceMs(60000);
  Refresh();
  reqs = office_.RequestsTo("GET", "/api/public/ai-config");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].Header("If-None-Match"), "\"ai-1\"");
  EXPECT_EQ(Setting("ai_policy_synced_at"), "2025-03-07T14:01:00") << "304 only moves the sync time";
  EXPECT_EQ(Setting("ai_policy_cache_json"), body);
  EXPECT_EQ(CountLog("AiPolicyService: cached policy is current"), 1);

  // A new document without a tag: the next refresh sends none.
  office_.ScriptAiConfig({200, Policy("p-3").dump(), ""});
  Refresh();
  // The old tag has to be overwritten with nothing. Kept beside p-3 it would describe p-2, and a
  // 304 for it would confirm the wrong document.
  EXPECT_EQ(Setting("ai_policy_etag"), "");
  EXPECT_EQ(TAiPolicyService::GetPolicy().PolicyVersion, "p-3");
  Refresh();
  EXPECT_FALSE(office_.RequestsTo("GET", "/api/public/ai-config").back().HasHeader("If-None-Match"));
}

TEST_F(AiPolicyRefreshTest, FailuresKeepTheCache) {
  office_.ScriptAiConfig({200, Policy().dump(), "\"ai-1\""});
  Refresh();
  // The sync time is noted and the clock then moved on by five seconds; without that step a
  // failure that wrongly stored the time would write the same value and pass unnoticed.
  const std::string synced = Setting("ai_policy_synced_at");
  clock_.AdvanceMs(5000);
  // The cap of 300 ms lies well below the 1500 ms delay used for the time-out case, so the read
  // gives up before the answer comes.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  // The invalid document has a version of its own, so taking it over by mistake would show as p-9
  // instead of p-2.
  json bad = Policy("p-9");
  bad["cacheTtlSeconds"] = 30;
  // Two routes lead to a kept cache. A 500 or a document that fails validation is logged as
  // rejected with its status; a time-out or a 401 is raised by the HTTP client and logged with its
  // words.
  struct TCase {
    const char* name;
    TRouteFault fault;
    std::string log;
  } cases[] = {
      {"500", TRouteFault::Answer(500, "", "{}"), "AiPolicyService: refresh rejected HTTP 500"},
      {"invalid document", TRouteFault::Answer(200, "", bad.dump()), "AiPolicyService: refresh rejected HTTP 200"},
      {"time-out", TRouteFault::Delay(1500), "AiPolicyService: refresh failed; cached policy retained. Read timed out"},
      {"status outside the list", TRouteFault::Answer(401, "", "{}"), "AiPolicyService: refresh failed; cached policy retained. HTTP/1.1 401"},
  };
  for (const auto& c : cases) {
    office_.SetFault("GET", "/api/public/ai-config", c.fault);
    Refresh();
    // Each case looks for a different text, so a line left by an earlier case cannot satisfy a
    // later one.
    EXPECT_NE(ReadLog().find(c.log), std::string::npos) << c.name;
    EXPECT_EQ(Setting("ai_policy_version"), "p-2") << c.name;
    EXPECT_EQ(Setting("ai_policy_etag"), "\"ai-1\"") << c.name;
    EXPECT_EQ(Setting("ai_policy_synced_at"), synced) << c.name;
    EXPECT_EQ(TAiPolicyService::GetPolicy().PolicyVersion, "p-2") << c.name;
  }

  // A stored document that no longer validates gives the built-in policy.
  TServerSessionService::SetAppSetting("ai_policy_cache_json", bad.dump());
  // The stored text is validated when it is read as well, so a cache that was changed or has
  // become invalid is not used; here the lifetime of 30 seconds rules it out.
  EXPECT_EQ(TAiPolicyService::GetPolicy().PolicyVersion, "bundled-solar-pro4-v1");
}

TEST_F(AiPolicyRefreshTest, TwoStartsMakeOneRequest) {
  // The first request is held without an answer, which keeps the refresh in progress for as long
  // as the test needs.
  office_.SetFault("GET", "/api/public/ai-config", TRouteFault::Silent().Limit(1));
  TAiPolicyService::StartRefresh();
  TAiPolicyService::StartRefresh();
  ASSERT_TRUE(ui_.ServeUntil([&] { return office_.Held() == 1; }, 30000));
  office_.ReleaseHeld();
  ASSERT_TRUE(ui_.ServeUntil([] { return !TAiPolicyService::RefreshInProgress(); }, 30000));
  // The second start came while the first was in progress and must have been dropped, not queued.
  EXPECT_EQ(office_.RequestsTo("GET", "/api/public/ai-config").size(), 1u);
}

}  // namespace
}  // namespace varnel::test
