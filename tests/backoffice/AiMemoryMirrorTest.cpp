// The owner's memory mirror against the back-office double: who may send,
// which entries go, and what the owner is told.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/NetworkThreadGuard.h"
#include "BackOfficeFixture.h"
#include "backoffice/AiMemoryServerMirrorService.h"
#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/SqlLayer.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"

namespace varnel::test {
namespace {

// Rows are written straight into ai_store_memory and the client is called on the test's own
// thread, so a test controls each column that decides what is sent and reads the outcome as soon
// as the call returns.
class AiMemoryMirrorTest : public BackOfficeTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  // The language is set through a free function and outlives the fixture object. A test that left
  // it at English would break later tests in the same process that compare Korean sentences, so it
  // is put back whatever the test did.
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    BackOfficeTest::TearDown();
  }
  // Key and content are derived from the id: Add(7, ...) stores "k7" and "memo 7". An expected
  // entry can thus be worked out from its id alone.
  void Add(int64_t id, bool pinned, bool active, const std::string& at) {
    DbWrite([&] {
      TAppDbUtils::ExecBound(
          "INSERT INTO ai_store_memory (id, scope, memory_key, content_text, source, pinned, is_active, updated_at) "
          "VALUES (:id, 'store', :key, :content, 'owner', :pinned, :active, :at)",
          [&](TSqlQuery& q) {
            q.ParamByName("id").SetAsLargeInt(id);
            q.ParamByName("key").SetAsString("k" + std::to_string(id));
            q.ParamByName("content").SetAsString("memo " + std::to_string(id));
            q.ParamByName("pinned").SetAsLargeInt(pinned ? 1 : 0);
            q.ParamByName("active").SetAsLargeInt(active ? 1 : 0);
            q.ParamByName("at").SetAsString(at);
          });
    });
  }
  // Counts what reached the double, whatever answer it gave, so a failed sync counts and a refused
  // one does not.
  size_t Puts() { return office_.RequestsTo("PUT", "/api/ai/memory/mirror").size(); }
};

TEST_F(AiMemoryMirrorTest, TwentyActivePinnedEntriesGoInListOrder) {
  SetAppLang(TAppLang::English);
  // The leading zero matters because the time is stored as text: "10:00:09" sorts before
  // "10:00:10", while "10:00:9" would sort after "10:00:25" and upset the expected order.
  for (int i = 1; i <= 25; ++i) Add(i, true, true, "2025-03-07 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  // This row and the next are dated a day later than the 25 above. If either filter were missing,
  // the row would come first in the list and entry 0 would no longer be 25.
  Add(100, false, true, "2025-03-08 00:00:00");  // active, not pinned
  Add(101, true, false, "2025-03-08 00:00:00");  // pinned, inactive
  SignIn();
  std::string message;
  ASSERT_TRUE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "Synced non-sensitive store memories to server.");
  const auto puts = office_.RequestsTo("PUT", "/api/ai/memory/mirror");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Header("Authorization"), kToken);
  EXPECT_EQ(puts[0].Header("Content-Type"), "application/json; charset=utf-8");
  const auto body = nlohmann::json::parse(puts[0].Body);
  ASSERT_EQ(body["entries"].size(), 20u);
  // The whole object is compared, so an extra or missing field fails here too.
  EXPECT_EQ(body["entries"][0], nlohmann::json::parse(
                                    R"({"localEntryId":25,"scope":"store","memoryKey":"k25","content":"memo 25","pinned":true,"active":true})"));
  // Newest first, the ids run from 25 down to 6, which makes twenty; 5 to 1 are cut off.
  EXPECT_EQ(body["entries"][19]["localEntryId"], 6) << "the newest twenty";

  std::string json;
  // An empty list still has to give an "entries" array, not null or a missing key.
  TAiMemoryServerMirrorService::BuildMirrorJson({}, json);
  EXPECT_EQ(json, R"({"entries":[]})");
}

TEST_F(AiMemoryMirrorTest, RefusalsSendNothingAndFailuresSayWhy) {
  SetAppLang(TAppLang::English);
  std::string message;
  EXPECT_FALSE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "Please sign in to sync with the server.");
  SignIn();
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  EXPECT_FALSE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "Server memory sync is only available on the main POS.");
  // Checked before any answer is scripted, so it covers both refusals above: no session, and the
  // sub role.
  EXPECT_EQ(Puts(), 0u);
  TServerSessionService::SetAppSetting("multi_pos_role", "main");

  // The body is 12 + 200 + 2 = 214 characters. The message keeps the first 120 after the two
  // leading blanks are trimmed, that is the 12 opening characters and 108 times x.
  const std::string longBody = "{\"message\":\"" + std::string(200, 'x') + "\"}";
  office_.ScriptAiMirror(401, "  " + longBody);
  EXPECT_FALSE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "Server sync failed (HTTP 401): " + longBody.substr(0, 120));
  office_.ScriptAiMirror(500, "서버 오류");
  // Switched after the answer is scripted but before the sync: the sentence follows the language
  // at the time of the call, while the server's text is passed on as it came.
  SetAppLang(TAppLang::Korean);
  EXPECT_FALSE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "서버 동기화 실패 (HTTP 500): 서버 오류");
  SetAppLang(TAppLang::English);
  office_.SetFault("PUT", "/api/ai/memory/mirror", TRouteFault::Answer(404, "", "{}"));
  EXPECT_FALSE(TAiMemoryServerMirrorService::SyncToServer(message));
  EXPECT_EQ(message, "Server sync failed: HTTP 404") << "told by its status, not the HTTP client's words";
  // One request each for 401, 500 and 404, so a failure is not retried.
  EXPECT_EQ(Puts(), 3u);
}

}  // namespace
}  // namespace varnel::test
