/*
 * Runs the account picture cache against a local HTTPS server and checks which answers are stored,
 * under which name, and when the ready handler is called. StartDownload works in the background,
 * so a test waits with WaitForDownloads before it looks at the folder or at ready_, while Download
 * gives its result directly. The cache and the client's CA file are shared by the whole process,
 * so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/NetworkThreadGuard.h"
#include "backoffice/AccountAvatarCache.h"
#include "backoffice/ServerHttpClient.h"
#include "core/PathUtils.h"
#include "support/HttpsDouble.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

// On its own this is also the smallest picture the cases expect to be kept, at exactly eight
// bytes.
const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);
const std::string kJpegHead("\xFF\xD8\xFF\xE0", 4);

class AvatarCacheTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  void SetUp() override {
    DataDirTest::SetUp();
    TAccountAvatarCache::ResetForTests();
    // The server's certificate is unknown to the system's authorities, so without this file every
    // download would fail.
    TServerHttpClient::SetCaFileForTests(https_.CaFile());
    TAccountAvatarCache::SetOnAvatarReady([this] { ++ready_; });
  }
  void TearDown() override {
    // Queued calls run first, while the fixture that the ready handler captured still exists.
    ui_.RunPending();
    TAccountAvatarCache::ResetForTests();
    TServerHttpClient::SetCaFileForTests("");
    DataDirTest::TearDown();
  }
  std::string Url(const std::string& path) const { return https_.BaseUrl() + path; }
  // Gives the bare file name, or an empty string when nothing is cached, to match the Cached
  // column of the cases.
  std::string CachedName() const {
    const std::string path = TAccountAvatarCache::GetCachedAvatarPath();
    return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
  }
  // A count of zero does not show that the ready call has been delivered, so the queue is run once
  // more afterwards. A failed ASSERT leaves only this helper; the calling test goes on.
  void WaitForDownloads() {
    ASSERT_TRUE(ui_.ServeUntil([] { return TAccountAvatarCache::ActiveDownloadsForTests() == 0; }, 15000));
    ui_.RunPending();
  }

  TTestUiDispatcher ui_;
  THttpsDouble https_;
  int ready_ = 0;
};

TEST_F(AvatarCacheTest, OnlyAPngOrJpegOfEightBytesToOneMebibyteIsKept) {
  // The sizes sit on both sides of the limits: 8 + (1048576 - 8) bytes is exactly 1048576 and
  // kept, 8 + (1048576 - 7) is one more and refused, as are seven bytes.
  struct TCase {
    const char* Name;
    THttpsRoute Route;
    const char* Cached;  // "" for none
  } cases[] = {
      {"png", {200, "image/png", kPngHead + std::string(100, 'x')}, "avatar.png"},
      {"jpeg", {200, "image/jpeg", kJpegHead + std::string(100, 'y')}, "avatar.jpg"},
      {"png of eight bytes", {200, "image/png", kPngHead}, "avatar.png"},
      {"one mebibyte", {200, "image/png", kPngHead + std::string(1048576 - 8, 'z')}, "avatar.png"},
      {"gif", {200, "image/gif", "GIF89a" + std::string(100, 'g')}, ""},
      {"seven bytes", {200, "image/png", kPngHead.substr(0, 7)}, ""},
      {"html error page", {200, "text/html", "<html><body>Not here</body></html>"}, ""},
      {"one mebibyte and one byte", {200, "image/png", kPngHead + std::string(1048576 - 7, 'z')}, ""},
      {"404", {404, "image/png", kPngHead + std::string(100, 'x')}, ""},
  };
  // Runs up over the cases because ready_ is not set back between them.
  int expectedReady = 0;
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A path of its own for each case lets the hit count of 1 speak for that case alone.
    const std::string path = "/a" + std::to_string(++n);
    https_.SetRoute(path, c.Route);
    // A picture from before is gone once a new download begins.
    ForceDirectories(TAccountAvatarCache::CacheFolder());
    // This matters most for the refused answers: an empty CachedName there shows that the old
    // picture went even though no new one came.
    WriteFileBytes(TAccountAvatarCache::CacheFolder() + "/avatar.jpg", kJpegHead + "old!");
    // The spaces around the address must be trimmed, or the route would not be hit.
    TAccountAvatarCache::StartDownload("  " + Url(path) + " ");
    WaitForDownloads();
    EXPECT_EQ(https_.Hits(path), 1);
    EXPECT_EQ(CachedName(), c.Cached);
    if (*c.Cached) {
      ++expectedReady;
      EXPECT_EQ(ReadFileBytes(TAccountAvatarCache::GetCachedAvatarPath()), c.Route.Body);
    }
    EXPECT_EQ(ready_, expectedReady) << "the handler hears only of a stored picture";
  }
  EXPECT_EQ(TAccountAvatarCache::CacheFolder(), DataDir() + "/account");
}

TEST_F(AvatarCacheTest, OnlyHttpsAddressesAreFetched) {
  https_.SetRoute("/p.png", {200, "image/png", kPngHead + "12345678"});
  const std::string plain = "http://127.0.0.1:" + std::to_string(https_.Port()) + "/p.png";
  std::string upper = Url("/p.png");
  // Turns "https" into "HTTPS"; the scheme is expected in lower case, so this address is refused
  // like the others.
  upper.replace(0, 5, "HTTPS");
  for (const std::string& address : {plain, upper, std::string("   "), std::string("ftp://x/p.png")}) {
    TAccountAvatarCache::StartDownload(address);
    // Read without waiting: a refused address must not even start a download.
    EXPECT_EQ(TAccountAvatarCache::ActiveDownloadsForTests(), 0) << address;
    EXPECT_FALSE(TAccountAvatarCache::Download(address)) << address;
  }
  EXPECT_EQ(https_.Hits("/p.png"), 0);
}

TEST_F(AvatarCacheTest, APngAfterAJpegLeavesOnlyThePngAndThePngIsPreferred) {
  https_.SetRoute("/j", {200, "image/jpeg", kJpegHead + "jjjjjjjj"});
  https_.SetRoute("/p", {200, "image/png", kPngHead + "pppppppp"});
  ASSERT_TRUE(TAccountAvatarCache::Download(Url("/j")));
  EXPECT_EQ(CachedName(), "avatar.jpg");
  ASSERT_TRUE(TAccountAvatarCache::Download(Url("/p")));
  EXPECT_EQ(CachedName(), "avatar.png");
  EXPECT_FALSE(FileExists(TAccountAvatarCache::CacheFolder() + "/avatar.jpg"));
  // The PNG download has just removed the JPEG, so one is put back by hand to have both files
  // there and test the order of the lookup.
  WriteFileBytes(TAccountAvatarCache::CacheFolder() + "/avatar.jpg", kJpegHead + "both");
  EXPECT_EQ(CachedName(), "avatar.png");
  TAccountAvatarCache::ClearCache();
  TAccountAvatarCache::ClearCache();  // missing files are no error
  EXPECT_EQ(TAccountAvatarCache::GetCachedAvatarPath(), "");
}

TEST_F(AvatarCacheTest, TheServerMustBeTrustedNothingIsTakenFromAnUnknownCertificate) {
  https_.SetRoute("/p", {200, "image/png", kPngHead + "pppppppp"});
  TServerHttpClient::SetCaFileForTests("");  // the system's authorities do not know the fixture's
  EXPECT_FALSE(TAccountAvatarCache::Download(Url("/p")));
  EXPECT_NE(ReadLog().find("AccountAvatarCache.Download failed: "), std::string::npos);
  // The same address now succeeds, which pins the failure above on the certificate and not on the
  // route.
  TServerHttpClient::SetCaFileForTests(https_.CaFile());
  EXPECT_TRUE(TAccountAvatarCache::Download(Url("/p")));
}

TEST_F(AvatarCacheTest, ShutdownStopsTheDownloadAndDropsItsLateReadyCall) {
  https_.SetRoute("/slow", {200, "image/png", kPngHead + "ssssssss", 1800});
  TAccountAvatarCache::StartDownload(Url("/slow"));
  // Makes sure that the download is still running when Shutdown is called; otherwise the checks
  // below would prove nothing.
  ASSERT_EQ(TAccountAvatarCache::ActiveDownloadsForTests(), 1);
  TAccountAvatarCache::Shutdown();
  EXPECT_EQ(TAccountAvatarCache::ActiveDownloadsForTests(), 1) << "left behind after the bounded wait";
  EXPECT_NE(ReadLog().find("AccountAvatarCache: shutdown wait timed out, abandoning download"), std::string::npos);
  // The abandoned download has to finish before ready_ means anything, since a late call could
  // only come after it.
  WaitForDownloads();
  EXPECT_EQ(ready_, 0) << "no ready call after shutdown";
  TAccountAvatarCache::StartDownload(Url("/slow"));
  EXPECT_EQ(TAccountAvatarCache::ActiveDownloadsForTests(), 0) << "nothing starts after shutdown";
}

}  // namespace
}  // namespace varnel::test
