// The update check against the back-office double: the request it sends,
// the manifests of both schemas, the answers it takes as failures, and the
// service's decision which results the main window gets to see.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "core/NetworkThreadGuard.h"
#include "BackOfficeFixture.h"
#include "backoffice/AppUpdateClient.h"
#include "core/AppVersion.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using json = nlohmann::json;

// The hash is in capitals and the thumbprint in small letters, the reverse of how the client
// reports them, so the tests can see both being normalised.
json Release(const std::string& id = "42", const std::string& version = "1.8.0-rls") {
  return {{"id", id},
          {"version", version},
          {"downloadUrl", "https://cdn.example/varnel-1.8.0.exe"},
          {"packageSize", 123456},
          {"sha256", std::string(64, 'A')},
          {"publisherThumbprint", "ab12"},
          {"signature", "c2ln"},
          {"signatureKeyId", "k1"},
          {"releaseNotes", "- Faster"}};
}

// The two nulls act differently: a null release stays in the document as JSON null, while a null
// policy leaves the key out altogether. The tests need both, since an absent policy and an empty
// release are judged separately.
json Manifest(int schema, const json& release, const json& policy = {{"updateMode", "optional"}}) {
  json m = {{"schemaVersion", schema}, {"release", release}};
  if (!policy.is_null()) m["policy"] = policy;
  return m;
}

// Offers two ways in. Check calls the client on this thread and shows the raw result or exception;
// RunService goes through the background service, which decides whether there is a result to take.
class AppUpdateCheckTest : public BackOfficeTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  // The check service is static, so a running check or a result not yet taken would reach the next
  // test. It is shut down before the reset, so that no running check can store a result after it.
  void TearDown() override {
    TAppUpdateCheckService::Shutdown();
    TAppUpdateCheckService::ResetForTests();
    BackOfficeTest::TearDown();
  }
  // The empty arguments leave the client to its defaults, which is why the results name varnel-ai
  // without the test having passed it. Exceptions come straight through to the test.
  TAppUpdateCheckResult Check(const std::string& etag = {}, int schema = 2) {
    TAppUpdateCheckResult r;
    TAppUpdateClient::CheckForUpdate(office_.BaseUrl(), kStoreId, etag, "", "", "", schema, "", r);
    return r;
  }
  // A null body is sent as no body at all, as a 204 needs; dumping it would send the text "null".
  void Answer(int status, const json& body, const std::string& etag = {}) {
    office_.ScriptUpdateCheck({status, body.is_null() ? std::string() : body.dump(), etag});
  }
  // Runs one background check to its end; true when it published a result.
  bool RunService(uint8_t kind, bool force, TAppUpdateCheckResult& r, const std::string& etag = {}) {
    // Start only hands the work over, so the result is asked for once Running is false. Asked
    // earlier, TakeResult could return false merely because the check had not finished.
    EXPECT_TRUE(TAppUpdateCheckService::Start(office_.BaseUrl(), kStoreId, kind, force, etag, "main"));
    EXPECT_TRUE(WaitUntil([] { return !TAppUpdateCheckService::Running(); }));
    return TAppUpdateCheckService::TakeResult(r);
  }
};

// The four rows cover, in turn, everything left empty, blanks and capitals, characters that need
// encoding, and a role passed through.
TEST(AppUpdateCheckUrl, ArgumentsAreDefaultedAndEncoded) {
  struct TCase {
    std::string base, store, app, channel, version;
    int schema;
    std::string role, expected;
  } cases[] = {
      {"https://api.x//", "", "", "", "", 0, "",
       "https://api.x/api/pos-updates/check?appCode=varnel-ai&platform=win32-i386&channel=rls&currentVersion=1.7.26-rls"
       "&manifestSchema=1&terminalRole=main"},
      {" https://api.x ", "   ", " Varnel-Scraper ", " beta ", " 2.0.0 ", 2, " SUB ",
       "https://api.x/api/pos-updates/check?appCode=varnel-scraper&platform=win32-i386&channel=beta&currentVersion=2.0.0"
       "&manifestSchema=2&terminalRole=order_sub"},
      {"https://api.x", " st 1&x=y ", "a/b", "r?c", "1.0#x", 2, "order-sub",
       "https://api.x/api/pos-updates/check?appCode=a%2Fb&platform=win32-i386&channel=r%3Fc&currentVersion=1.0%23x"
       "&manifestSchema=2&terminalRole=order_sub&storeId=st%201%26x%3Dy"},
      {"https://api.x", "s", "", "", "", 2, "Kiosk",
       "https://api.x/api/pos-updates/check?appCode=varnel-ai&platform=win32-i386&channel=rls&currentVersion=1.7.26-rls"
       "&manifestSchema=2&terminalRole=kiosk&storeId=s"},
  };
  // In the first row schema 0 becomes 1, the role becomes main, both slashes at the end of the
  // base go, and storeId is left out. In the second a store of blanks counts as empty too, and
  // "SUB" becomes order_sub, as "order-sub" does in the third. A blank is encoded as %20, not as a
  // plus sign, and "Kiosk" is merely lower-cased.
  for (const auto& c : cases)
    EXPECT_EQ(TAppUpdateClient::BuildCheckUrl(c.base, c.store, c.app, c.channel, c.version, c.schema, c.role),
              c.expected)
        << c.expected;
}

TEST_F(AppUpdateCheckTest, TheRequestCarriesTheProgramsIdentityAndTheTag) {
  Answer(204, nullptr);
  // The blanks around the tag are trimmed, but the W/ prefix and the quotes belong to it and must
  // be sent unchanged, or the server could not match it.
  const TAppUpdateCheckResult r = Check(" W/\"t9\" ");
  EXPECT_TRUE(r.Success);
  const auto reqs = office_.RequestsTo("GET", "/api/pos-updates/check");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("User-Agent"), "Varnel AI/1.7.26-rls");
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].Header("If-None-Match"), "W/\"t9\"");
  EXPECT_NE(reqs[0].RawTarget.find("storeId=store-1"), std::string::npos);
  // Cleared so that index 0 below is the request without a tag and not the one already checked.
  office_.ClearRequests();
  Check();
  EXPECT_FALSE(office_.RequestsTo("GET", "/api/pos-updates/check").at(0).HasHeader("If-None-Match"));
}

TEST_F(AppUpdateCheckTest, ManifestsOfBothSchemasAreRead) {
  const json notices = json::array({{{"id", "n1"}}});
  // Schema 2 accepts a manifest without release and policy, here used just to carry notices.
  // Schema 1 refuses a null release, as the table shows.
  json withNotices = Manifest(2, nullptr, nullptr);
  withNotices["notices"] = notices;
  json required = Manifest(2, Release(), {{"updateMode", "REQUIRED"}, {"minimumSupportedVersion", "1.7.0"}});
  json textSize = Manifest(1, Release());
  textSize["release"]["packageSize"] = "777";
  json badSize = Manifest(1, Release());
  // Not read as 12: a size that is not wholly a number becomes 0. The check still succeeds, but
  // the download service refuses a release of size 0.
  badSize["release"]["packageSize"] = "12kb";
  json numberId = Manifest(1, Release());
  numberId["release"]["id"] = 77;
  json otherMode = Manifest(1, Release(), {{"updateMode", "later"}});
  json noPolicy = Manifest(1, Release(), nullptr);
  json wrongType = Manifest(1, Release());
  wrongType["release"]["version"] = json::array();

  // Two refusals are told apart. A missing release or policy makes the manifest "Invalid"; a
  // release whose id is empty or not made of digits makes it "Incomplete". A schema version must
  // be a number, so the text "2" is unsupported.
  struct TCase {
    const char* name;
    json body;
    bool success, noRelease;
    std::string error;
  } cases[] = {
      {"schema 1 release", Manifest(1, Release()), true, false, ""},
      {"schema 1 null release", Manifest(1, nullptr), false, false, "Invalid update manifest"},
      {"schema 2 null release with notices", withNotices, true, true, ""},
      {"schema 2 required", required, true, false, ""},
      {"size as text", textSize, true, false, ""},
      {"size not a number", badSize, true, false, ""},
      {"numeric id", numberId, true, false, ""},
      {"unknown mode", otherMode, true, false, ""},
      {"no policy", noPolicy, false, false, "Invalid update manifest"},
      {"id with a letter", Manifest(1, Release("4a")), false, false, "Incomplete update manifest"},
      {"empty id", Manifest(1, Release("")), false, false, "Incomplete update manifest"},
      {"schema 3", Manifest(3, Release()), false, false, "Unsupported update manifest schema"},
      {"schema as text", json{{"schemaVersion", "2"}, {"release", nullptr}}, false, false,
       "Unsupported update manifest schema"},
  };
  for (const auto& c : cases) {
    Answer(200, c.body, "\"e-1\"");
    const TAppUpdateCheckResult r = Check();
    EXPECT_EQ(r.Success, c.success) << c.name;
    EXPECT_EQ(r.NoRelease, c.noRelease) << c.name;
    EXPECT_EQ(r.ErrorText, c.error) << c.name;
    // Status, tag, app code and platform are filled in for refused manifests as well, so a caller
    // must go by Success and not by the presence of these fields.
    EXPECT_EQ(r.HttpStatus, 200) << c.name;
    EXPECT_EQ(r.ETag, "\"e-1\"") << c.name;
    EXPECT_EQ(r.AppCode, "varnel-ai") << c.name;
    EXPECT_EQ(r.Platform, "win32-i386") << c.name;
  }

  // Scripted without a tag this time; the fields are now checked one by one on the fullest
  // manifest.
  Answer(200, required);
  TAppUpdateCheckResult r = Check();
  EXPECT_EQ(r.ManifestSchemaVersion, 2);
  EXPECT_EQ(r.ReleaseId, "42");
  EXPECT_EQ(r.Version, "1.8.0-rls");
  EXPECT_EQ(r.DownloadUrl, "https://cdn.example/varnel-1.8.0.exe");
  EXPECT_EQ(r.PackageSize, 123456u);
  // Sent as capital A and reported in small letters; the thumbprint below goes the other way, from
  // "ab12" to "AB12".
  EXPECT_EQ(r.Sha256, std::string(64, 'a'));
  EXPECT_EQ(r.PublisherThumbprint, "AB12");
  EXPECT_EQ(r.Signature, "c2ln");
  EXPECT_EQ(r.SignatureKeyId, "k1");
  EXPECT_EQ(r.ReleaseNotes, "- Faster");
  EXPECT_EQ(r.UpdateMode, "required");
  EXPECT_EQ(r.MinimumSupportedVersion, "1.7.0");
  // A manifest without notices gives an empty array as text, not an empty string, so the value can
  // be parsed in either case.
  EXPECT_EQ(r.NoticesJson, "[]");
  Answer(200, withNotices);
  r = Check();
  EXPECT_EQ(r.NoticesJson, notices.dump());
  EXPECT_TRUE(r.HasNotices);
  Answer(200, textSize);
  EXPECT_EQ(Check().PackageSize, 777u);
  Answer(200, badSize);
  EXPECT_EQ(Check().PackageSize, 0u);
  Answer(200, numberId);
  EXPECT_EQ(Check().ReleaseId, "77");
  Answer(200, otherMode);
  EXPECT_EQ(Check().UpdateMode, "optional");

  // Unlike the refusals above, a value of the wrong type does not come back in ErrorText. It
  // leaves the client as an exception, so whoever calls it directly has to catch.
  Answer(200, wrongType);
  EXPECT_THROW(Check(), std::exception) << "a manifest value of the wrong type raises";
  office_.ScriptUpdateCheck({200, "[1,2]", ""});
  EXPECT_THROW(Check(), std::exception) << "not a JSON object";
}

TEST_F(AppUpdateCheckTest, StatusesAndTimeOutsComeBackInTheResult) {
  Answer(200, Manifest(2, Release()), "\"v7\"");
  // The tag sent equals the one scripted, so the double answers 304 and no manifest arrives. The
  // schema version in the result is then the one asked for.
  TAppUpdateCheckResult r = Check("\"v7\"", 2);
  EXPECT_TRUE(r.Success);
  EXPECT_TRUE(r.NotModified);
  EXPECT_EQ(r.HttpStatus, 304);
  EXPECT_EQ(r.ManifestSchemaVersion, 2);
  EXPECT_EQ(r.NoticesJson, "[]");
  EXPECT_FALSE(r.HasNotices);
  Answer(204, nullptr);
  // With a 204 there is no manifest to read a schema from either: the 0 asked for is raised to 1,
  // the same default as in the address.
  r = Check({}, 0);
  EXPECT_TRUE(r.Success && r.NoRelease);
  EXPECT_EQ(r.ManifestSchemaVersion, 1);

  // These statuses come back as ordinary answers, so the client writes the sentence itself and the
  // text can be compared in full.
  struct TCase {
    int status;
    std::string error;
  } cases[] = {{400, "Update check failed (HTTP 400)"},
               {429, "Update check failed (HTTP 429)"},
               {500, "Update check failed (HTTP 500)"},
               {502, "Update check failed (HTTP 502)"},
               {503, "Update check failed (HTTP 503)"}};
  for (const auto& c : cases) {
    office_.SetFault("GET", "/api/pos-updates/check", TRouteFault::Answer(c.status, "30", "{}"));
    r = Check();
    EXPECT_FALSE(r.Success) << c.status;
    EXPECT_EQ(r.HttpStatus, c.status);
    EXPECT_EQ(r.ErrorText, c.error);
  }
  office_.SetFault("GET", "/api/pos-updates/check", TRouteFault::Answer(404, "", "{}"));
  r = Check();
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.HttpStatus, 404);
  EXPECT_NE(r.ErrorText.find("404"), std::string::npos) << "a status outside the list is the client's error";

  office_.SetFault("GET", "/api/pos-updates/check", TRouteFault::Delay(1500));
  // The read is cut off after 300 ms while the answer takes 1500 ms. As no status line was
  // received, HttpStatus stays 0.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  r = Check();
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.HttpStatus, 0);
  // The owner reads the program's sentence; the transport's words are in the log.
  EXPECT_EQ(r.ErrorText, "서버가 제시간에 응답하지 않았습니다. 잠시 후 다시 시도해 주세요.");
  EXPECT_NE(ReadLog().find("AppUpdateCheck: HTTP error Read timed out"), std::string::npos);
}

TEST_F(AppUpdateCheckTest, TheServicePublishesWhatTheMainWindowNeeds) {
  // The release has the running program's own version, so there is nothing to install, and the
  // service has to decide whether the answer is still worth showing.
  json sameVersion = Manifest(2, Release("5", AppProductVersion));
  json sameWithNotices = sameVersion;
  sameWithNotices["notices"] = json::array({{{"id", "n"}}});
  json noneWithNotices = Manifest(2, nullptr, nullptr);
  noneWithNotices["notices"] = json::array({{{"id", "n"}}});
  // The rule behind the rows: an unforced check publishes a newer release or notices and keeps
  // quiet about everything else, failures included. A forced check publishes its outcome in each
  // case, since somebody is waiting for an answer.
  struct TCase {
    const char* name;
    int status;
    json body;
    bool force;
    bool published, noRelease;
    std::string version;
  } cases[] = {
      {"newer release", 200, Manifest(2, Release()), false, true, false, "1.8.0-rls"},
      {"same version, no notices", 200, sameVersion, false, false, false, ""},
      {"same version, notices", 200, sameWithNotices, false, true, true, ""},
      {"same version, forced", 200, sameVersion, true, true, false, AppProductVersion},
      {"no release", 204, nullptr, false, false, false, ""},
      {"no release, forced", 204, nullptr, true, true, true, ""},
      {"no release with notices", 200, noneWithNotices, false, true, true, ""},
      {"failure", 500, json::object(), false, false, false, ""},
      {"failure, forced", 500, json::object(), true, true, false, ""},
  };
  for (const auto& c : cases) {
    Answer(c.status, c.body);
    TAppUpdateCheckResult r;
    // Forced checks run as kind 3 and the others as kind 2, so the result can be seen to carry
    // back the values it was started with.
    ASSERT_EQ(RunService(c.force ? 3 : 2, c.force, r), c.published) << c.name;
    // Nothing was taken, so r holds no result to compare.
    if (!c.published) continue;
    EXPECT_EQ(r.NoRelease, c.noRelease) << c.name;
    EXPECT_EQ(r.Version, c.version) << c.name;
    EXPECT_EQ(r.Force, c.force) << c.name;
    EXPECT_EQ(r.CheckKind, c.force ? 3 : 2) << c.name;
    // When the same version is published just for its notices, the release is removed from the
    // result. Fields left filled would let the window offer an installer for the version already
    // running.
    if (c.noRelease) EXPECT_TRUE(r.ReleaseId.empty() && r.DownloadUrl.empty()) << c.name;
  }
  Answer(200, Manifest(2, Release()), "\"t\"");
  TAppUpdateCheckResult r;
  // Not forced and without a newer release or notices, yet published: the tag matches, so the
  // answer is a 304.
  ASSERT_TRUE(RunService(1, false, r, "\"t\""));
  EXPECT_TRUE(r.NotModified) << "304 is always published";
  EXPECT_EQ(r.CheckKind, 1);
  EXPECT_FALSE(TAppUpdateCheckService::TakeResult(r)) << "taken once";

  // One check at a time.
  office_.SetFault("GET", "/api/pos-updates/check", TRouteFault::Silent().Limit(1));
  // The answer to this check is held back, so it is certain to be running still when the second
  // one is tried.
  ASSERT_TRUE(TAppUpdateCheckService::Start(office_.BaseUrl(), kStoreId, 2, false, "", "main"));
  // Being forced does not help: the running check keeps its place and the new one is turned down,
  // not queued.
  EXPECT_FALSE(TAppUpdateCheckService::Start(office_.BaseUrl(), kStoreId, 3, true, "", "main"));
  // A lower bound, because the unforced rows of the table above have already logged the same line.
  EXPECT_GE(CountLog("AppUpdateCheck: started kind=2 force=False"), 1);
  // The request has to arrive before it can be released; released too early, it would be held
  // afterwards and the check would not end in time.
  ASSERT_TRUE(WaitUntil([&] { return office_.Held() == 1; }));
  office_.ReleaseHeld();
  EXPECT_TRUE(WaitUntil([] { return !TAppUpdateCheckService::Running(); }));
}

}  // namespace
}  // namespace varnel::test
