// Answers no honest back office sends, taught to the double for each answer
// the program reads: nesting far past every bound, members of the wrong kind
// and numbers out of range. The program stays up, reads nothing of them and
// keeps what it had.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BackOfficeFixture.h"
#include "backoffice/AiPolicyService.h"
#include "backoffice/AppUpdateClient.h"
#include "backoffice/OperatorNoticeService.h"
#include "backoffice/RuntimePolicyService.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerApiMultiPos.h"
#include "core/AppVersion.h"
#include "core/ServerSessionService.h"
#include "core/NetworkThreadGuard.h"
#include "support/HostileJson.h"
#include "support/JsonSplice.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

class HostileAnswersTest : public BackOfficeTest {
 protected:
  // The clients are called straight from the test, as their workers do.
  TPlayWorkerForTests playsWorker_;
  void SetUp() override {
    BackOfficeTest::SetUp();
    TOperatorNoticeService::ResetForTests();
  }
  void TearDown() override {
    TOperatorNoticeService::ResetForTests();
    BackOfficeTest::TearDown();
  }
};

// The error of a refused call is its own text, never a value dumped back.
TEST_F(HostileAnswersTest, TheErrorOfARefusedCallIsNeverAValueWrittenBackOut) {
  const std::string deep = NestedArrays(kHostileDepth, "");
  struct TCase {
    const char* name;
    int status;
    std::string body;
  } cases[] = {
      {"409 with a deep err", 409, SpliceJson(R"({"err":"@D@"})", "@D@", deep)},
      {"500 with a deep message", 500, SpliceJson(R"({"message":"@D@"})", "@D@", deep)},
      {"409 with an err that is an object", 409, R"({"err":{"code":"x","more":[1,2,3]}})"},
      {"500 with a message that is a list", 500, R"({"message":["disk","full"]})"},
      {"500 deep as a whole", 500, deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    office_.SetFault("POST", "/menuRemainingQty/snapshots", TRouteFault::Answer(c.status, "", c.body));
    const TServerCatalogResult r =
        TServerApiClient::PushRemainingQtySnapshots(office_.BaseUrl(), kToken, R"({"items":[]})");
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.HttpStatus, c.status);
    EXPECT_EQ(r.ErrorMessage, "카탈로그 동기화 실패 (HTTP " + std::to_string(c.status) + ")");
    EXPECT_EQ(ErrorTextFromBody(c.body, c.status, ""), "HTTP " + std::to_string(c.status));
  }
}

TEST_F(HostileAnswersTest, AnUpdateManifestWithDeepNoticesIsNoManifest) {
  const std::string manifest = SpliceJson(
      R"({"schemaVersion":2,"release":null,"notices":"@D@"})", "@D@", "[" + NestedArrays(kHostileDepth, "") + "]");
  office_.ScriptUpdateCheck({200, manifest, ""});
  TAppUpdateCheckResult r;
  EXPECT_THROW(TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r),
               std::runtime_error);
  EXPECT_FALSE(r.HasNotices);

  // A schema number that does not fit 32 bits is no schema, not schema 2.
  office_.ScriptUpdateCheck({200, R"({"schemaVersion":4294967298,"release":null,"notices":[]})", ""});
  TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorText, "Unsupported update manifest schema");
}

TEST_F(HostileAnswersTest, NoticeNumbersOutOfRangeFailTheWholeList) {
  const auto notices = [](const std::string& extra) {
    TAppUpdateCheckResult r;
    r.Success = true;
    r.NoticesJson = R"([{"id":"n1","presentation":"modal","messages":{"ko":{"title":"T","body":"B"}})" + extra +
                    "}]";
    return r;
  };
  const char* cases[] = {R"(,"revision":4294967297)", R"(,"priority":1.5)", R"(,"priority":1e300)",
                         R"(,"dismiss":{"mode":"snooze","snoozeSecs":"99999999999"})"};
  for (const char* extra : cases) {
    SCOPED_TRACE(extra);
    TOperatorNoticeService::ApplyCheckResult(notices(extra));
    TOperatorNotice n;
    EXPECT_FALSE(TOperatorNoticeService::GetCurrentNotice(n));
  }
  // The same list with sound numbers is shown.
  TOperatorNoticeService::ApplyCheckResult(notices(R"(,"revision":2,"priority":7)"));
  TOperatorNotice n;
  ASSERT_TRUE(TOperatorNoticeService::GetCurrentNotice(n));
  EXPECT_EQ(n.Revision, 2);
  EXPECT_EQ(n.Priority, 7);
}

// A notice is shown as printable text: NUL, escapes, C1 controls and the
// bidirectional controls that would turn it around are taken out of the
// title and the body; the body keeps its line breaks, the title reads on one
// line. A title of nothing printable is no notice.
TEST_F(HostileAnswersTest, ANoticeShowsOnlyPrintableTextWithoutBidirectionalControls) {
  const struct {
    const char* name;
    std::string title, body;
    const char* shownTitle;
    const char* shownBody;
  } cases[] = {
      {"NUL, ESC and a right-to-left override", std::string("Upd\0ate \x1b[31mnow\u202E!", 20),
       "Tonight \u2066at\u2069 ten", "Update [31mnow!", "Tonight at ten"},
      {"C1 controls and DEL", "Cl\xc2\x9b" "osed\x7f", "Back\xc2\x85 soon", "Closed", "Back soon"},
      {"line breaks", "Two\r\nlines", "First\r\nsecond\tthird", "Two  lines", "First\r\nsecond\tthird"},
      {"marks and isolates", "\u200Fabc\u200E\u061C", "\u202Adef\u202C", "abc", "def"},
      {"sound text stays", "점검 안내", "오늘 밤 10시", "점검 안내", "오늘 밤 10시"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json manifest = {
        {"schemaVersion", 2},
        {"release", nullptr},
        {"notices",
         json::array({{{"id", "n1"},
                       {"presentation", "modal"},
                       {"messages", {{"ko", {{"title", c.title}, {"body", c.body}}}}}}})}};
    office_.ScriptUpdateCheck({200, manifest.dump(-1, ' ', false, json::error_handler_t::replace), ""});
    TAppUpdateCheckResult r;
    TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r);
    ASSERT_TRUE(r.HasNotices) << r.ErrorText;
    TOperatorNoticeService::ApplyCheckResult(r);
    TOperatorNotice n;
    ASSERT_TRUE(TOperatorNoticeService::GetCurrentNotice(n));
    EXPECT_EQ(n.Title, c.shownTitle);
    EXPECT_EQ(n.Body, c.shownBody);
  }
  const json bare = {{"schemaVersion", 2},
                     {"release", nullptr},
                     {"notices", json::array({{{"id", "n2"},
                                               {"presentation", "modal"},
                                               {"messages", {{"ko", {{"title", "\u202E\u0007 "}, {"body", "B"}}}}}}})}};
  office_.ScriptUpdateCheck({200, bare.dump(), ""});
  TAppUpdateCheckResult r;
  TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r);
  TOperatorNoticeService::ApplyCheckResult(r);
  TOperatorNotice n;
  EXPECT_FALSE(TOperatorNoticeService::GetCurrentNotice(n)) << "nothing printable to show";
}

// A release's notes are shown as printable text too: the update check
// takes the controls and bidirectional marks out, so the notes kept for the
// new version are clean; and notes an earlier version kept as they came are
// cleaned when they are taken to be shown. Line breaks stay.
// The version is shown in the install prompts: a release whose version is
// no short printable text is no release to offer.
TEST_F(HostileAnswersTest, AReleaseWhoseVersionCannotBeShownIsRefused) {
  const struct {
    const char* name;
    std::string version;
    bool offered;
  } cases[] = {
      {"a plain version", "9.0.1", true},
      {"ESC", "9.0\x1b[2J", false},
      {"a right-to-left override", "9.0\u202E1", false},
      {"NUL", std::string("9.0") + '\0' + "1", false},
      {"too long", std::string(33, '9'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json manifest = {{"schemaVersion", 2},
                           {"release",
                            {{"id", "42"},
                             {"version", c.version},
                             {"downloadUrl", "https://cdn.example/varnel-9.0.1.exe"},
                             {"packageSize", 1000},
                             {"sha256", std::string(64, 'a')}}},
                           {"policy", {{"updateMode", "optional"}}}};
    office_.ScriptUpdateCheck({200, manifest.dump(-1, ' ', false, json::error_handler_t::replace), ""});
    TAppUpdateCheckResult r;
    TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r);
    EXPECT_EQ(r.Success, c.offered) << r.ErrorText;
    if (c.offered) EXPECT_EQ(r.Version, c.version);
    else EXPECT_EQ(r.ErrorText, "Incomplete update manifest");
  }
}

TEST_F(HostileAnswersTest, ReleaseNotesShowOnlyPrintableTextWithoutBidirectionalControls) {
  const struct {
    const char* name;
    std::string notes;
    const char* shown;
  } cases[] = {
      {"NUL, ESC and a right-to-left override", std::string("- Fast") + '\0' + "er \x1b[31mreceipts\u202E!",
       "- Faster [31mreceipts!"},
      {"C1 controls and DEL", "- Clo\xc2\x9bsed\x7f tabs", "- Closed tabs"},
      {"isolates and marks around a line", "\u2066- New\u2069 menu\r\n\u200F- Fixes\u200E\u061C",
       "- New menu\r\n- Fixes"},
      {"sound notes stay", "- 영수증 출력 개선\n- Faster\tsync", "- 영수증 출력 개선\n- Faster\tsync"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json manifest = {{"schemaVersion", 2},
                           {"release",
                            {{"id", "42"},
                             {"version", "9.0.0"},
                             {"downloadUrl", "https://cdn.example/varnel-9.0.0.exe"},
                             {"packageSize", 1000},
                             {"sha256", std::string(64, 'a')},
                             {"releaseNotes", c.notes}}},
                           {"policy", {{"updateMode", "optional"}}}};
    office_.ScriptUpdateCheck({200, manifest.dump(-1, ' ', false, json::error_handler_t::replace), ""});
    TAppUpdateCheckResult r;
    TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, "", "", "", "", 2, "", r);
    ASSERT_TRUE(r.Success) << r.ErrorText;
    EXPECT_EQ(r.ReleaseNotes, c.shown);
    // Kept across the installer's restart as the check gave them.
    TAppUpdateNotesService::SavePendingNotes(r.Version, r.ReleaseNotes);
    EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), c.shown);

    // Notes an earlier version kept unfiltered are shown filtered.
    TServerSessionService::SetAppSetting("update_notes_pending_version", AppProductVersion);
    TServerSessionService::SetAppSetting("update_notes_pending_body", c.notes);
    std::string version, notes;
    ASSERT_TRUE(TAppUpdateNotesService::TakePendingNotes(version, notes));
    EXPECT_EQ(notes, c.shown);
  }
}

TEST_F(HostileAnswersTest, PoliciesThatAreDeepOrCarryFractionsAreNotTaken) {
  EXPECT_THROW(RuntimePolicy::ParsePolicy(SpliceJson(R"({"data":{"intervals_sec":{},"x":"@D@"}})", "@D@",
                                                     NestedArrays(kHostileDepth, ""))),
               std::runtime_error);
  const json profile = {{"model", "solar-pro4"}, {"maxTokens", 300}, {"reasoningEffort", "minimal"}};
  json policy = {{"schemaVersion", 1},
                 {"policyVersion", "v2"},
                 {"cacheTtlSeconds", 3600},
                 {"profiles", {{"routing", profile}, {"summary", profile}}}};
  TAiRuntimePolicy p;
  ASSERT_TRUE(TAiPolicyService::ParsePolicy(policy.dump(), p));
  for (const char* member : {"maxTokens"}) {
    json fraction = policy;
    fraction["profiles"]["routing"][member] = 300.5;
    EXPECT_FALSE(TAiPolicyService::ParsePolicy(fraction.dump(), p)) << member;
  }
  json ttl = policy;
  ttl["cacheTtlSeconds"] = 3600.25;
  EXPECT_FALSE(TAiPolicyService::ParsePolicy(ttl.dump(), p));
  EXPECT_FALSE(TAiPolicyService::ParsePolicy(SpliceJson(policy.dump(), "v2", NestedArrays(kHostileDepth, "")), p));
}

TEST_F(HostileAnswersTest, AMainEndpointWithAPortOrListNoStoreUsesReadsAsNone) {
  struct TCase {
    const char* name;
    std::string body;
    int port;
    std::string list;
  } cases[] = {
      {"port beyond 32 bits", R"({"data":{"lanIpv4":"192.168.0.5","hubPort":4294979317}})", 0, "192.168.0.5"},
      {"port of 70000", R"({"data":{"lanIpv4":"192.168.0.5","hubPort":70000}})", 0, "192.168.0.5"},
      {"port with a fraction", R"({"data":{"lanIpv4":"192.168.0.5","hubPort":12021.5}})", 0, "192.168.0.5"},
      {"address list of lists",
       SpliceJson(R"({"data":{"lanIpv4":"192.168.0.5","lanIpv4List":["@D@"],"hubPort":12021}})", "@D@",
                  "[[1],{\"a\":[2]}]"),
       12021, "192.168.0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    office_.SetFault("GET", "/api/pos/multi-pos/main-endpoint", TRouteFault::Answer(200, "", c.body));
    const TMultiPosMainEndpoint r = TServerApiClient::GetMultiPosMainEndpoint(office_.BaseUrl(), kToken, kStoreId);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.HubPort, c.port);
    EXPECT_EQ(r.LanIpv4List, c.list);
  }
  office_.SetFault("GET", "/api/pos/multi-pos/main-endpoint",
                   TRouteFault::Answer(200, "", SpliceJson(R"({"data":"@D@"})", "@D@", NestedArrays(kHostileDepth, ""))));
  EXPECT_THROW(TServerApiClient::GetMultiPosMainEndpoint(office_.BaseUrl(), kToken, kStoreId), std::runtime_error);
}

}  // namespace
}  // namespace varnel::test
