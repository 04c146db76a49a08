// Menu pictures fetched from a delivery platform's addresses, against
// cpp-httplib doubles on 127.0.0.1: only the double admitted for the test
// may be reached, and every refusal leaves no file behind; the import takes
// the good pictures under fresh names and cleans up after itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/NetworkThreadGuard.h"
#include "backoffice/BackgroundServices.h"
#include "core/MenuImageStore.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuImageDownloader.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

// Runs the picture downloader and the catalog import against small HTTP servers whose answer
// depends on the requested path. Downloads are judged twice, by the returned flag and by whether a
// file exists afterwards. The import tests add a folder-backed picture store, a private TMPDIR and
// a repository that can be made to fail, then compare database, pictures and temporary folders
// before and after. The admitted loopback port is set through a static call, so it must be set
// before a download and put back to 0 when the test ends. The picture bytes carry a real PNG
// signature followed by plain text.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "rest of a picture";

void Serve(TLoopbackHttpServer*& self, const httplib::Request& req, httplib::Response& res, int otherPort) {
  const std::string& p = req.path;
  if (p == "/ok.png" || p == "/noext") {
    res.set_content(kPng, "image/png");
  } else if (p == "/text.png") {
    res.set_content("<html>not a picture</html>", "image/png");
  } else if (p == "/empty.png") {
    // Success with no body at all, so the status alone must not be enough to save a file.
    res.status = 200;
  } else if (p == "/big.png") {
    res.set_content(kPng + std::string(6 * 1000 * 1000, 'x'), "image/png");
  } else if (p == "/chunked-big.png") {
    // No length given: the limit must hold while the bytes arrive.
    res.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
      // The offset counts the body bytes sent so far. After the 25 bytes of the first chunk come
      // pieces of 64 KiB, and the body ends once 7 MiB is passed, so a client that never cut it
      // off would get a complete answer.
      if (offset > 7 * 1024 * 1024) {
        sink.done();
        return true;
      }
      const std::string chunk = offset == 0 ? kPng : std::string(64 * 1024, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  } else if (p == "/stall.png") {
    // The pointer is captured by value, since this provider runs after Serve has returned. The
    // first call sends a valid start, so the client is already in the middle of a body when the
    // silence begins.
    res.set_chunked_content_provider("image/png", [self](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write(kPng.data(), kPng.size());
      self->Pause(9000);
      sink.done();
      return true;
    });
  } else if (p == "/trickle.png") {
    // Never idle, never done: one byte every 100 ms.
    res.set_content(kPng + std::string(1000, 'x'), "image/png");
    // The body is 1,025 bytes, so at this pace it would take about 102 seconds to arrive whole.
    self->TrickleBody(res, 100);
  } else if (p == "/to-file") {
    res.set_redirect("file:///etc/hostname");
  } else if (p == "/to-other") {
    res.set_redirect("http://127.0.0.1:" + std::to_string(otherPort) + "/ok.png");
  } else if (p == "/to-localhost") {
    res.set_redirect("http://localhost:" + std::to_string(otherPort) + "/ok.png");
  } else if (p == "/loop") {
    // Redirects to itself, so nothing but the client's own limit on redirects ends it.
    res.set_redirect("/loop");
  } else if (p.rfind("/hop", 0) == 0) {
    // The number after "/hop" is the count of redirects still to come: /hop5 goes through /hop4
    // down to /hop0, five redirects, and the picture is served there.
    const int n = std::stoi(p.substr(4));
    if (n == 0)
      res.set_content(kPng, "image/png");
    else
      res.set_redirect("/hop" + std::to_string(n - 1));
  } else {
    res.status = 404;
  }
}

class MenuImageDownloaderTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  void SetUp() override {
    DataDirTest::SetUp();
    // The second server comes first because the handler of double_ asks it for its port. TearDown
    // goes the other way round for the same reason.
    other_ = std::make_unique<TLoopbackHttpServer>(
        [this](const httplib::Request& q, httplib::Response& r) { Serve(otherSelf_, q, r, 0); });
    otherSelf_ = other_.get();
    double_ = std::make_unique<TLoopbackHttpServer>(
        [this](const httplib::Request& q, httplib::Response& r) { Serve(self_, q, r, other_->Port()); });
    self_ = double_.get();
    // The port of other_ is not admitted, which makes it the loopback address that must be
    // refused, both directly and as a redirect target.
    TMenuImageDownloader::AllowLoopbackPortForTests(double_->Port());
  }
  void TearDown() override {
    TMenuImageDownloader::AllowLoopbackPortForTests(0);
    double_.reset();
    other_.reset();
    DataDirTest::TearDown();
  }
  std::unique_ptr<TLoopbackHttpServer> other_, double_;
  TLoopbackHttpServer* otherSelf_ = nullptr;
  TLoopbackHttpServer* self_ = nullptr;
};

// Each address goes through the same two checks, so a refusal that left a partial file behind
// would fail just as a wrong result would. The chunked and redirected cases matter most here, as
// they start with an answer that looks acceptable.
TEST_F(MenuImageDownloaderTest, OnlyAPictureFromAnAdmittedHostIsSaved) {
  struct {
    std::string Url;
    bool Saved;
  } cases[] = {
      {double_->BaseUrl() + "/ok.png", true},
      {double_->BaseUrl() + "/hop5", true},  // five redirects are allowed
      {double_->BaseUrl() + "/hop6", false},
      {double_->BaseUrl() + "/loop", false},
      {double_->BaseUrl() + "/missing.png", false},  // 404
      {double_->BaseUrl() + "/big.png", false},      // 6 MB with its length
      {double_->BaseUrl() + "/chunked-big.png", false},
      {double_->BaseUrl() + "/text.png", false},  // not a picture
      {double_->BaseUrl() + "/empty.png", false},
      {double_->BaseUrl() + "/to-file", false},
      {double_->BaseUrl() + "/to-other", false},      // loopback that is not the double
      {double_->BaseUrl() + "/to-localhost", false},  // refused after the name is resolved
      {other_->BaseUrl() + "/ok.png", false},
      {"ftp://127.0.0.1/ok.png", false},
      {"file:///etc/hostname", false},
      {"http://10.0.0.1/ok.png", false},
      {"http://169.254.169.254/latest", false},
      {"http://[::1]:" + std::to_string(double_->Port()) + "/ok.png", false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    const std::string file = dir.File("picture.png");
    EXPECT_EQ(TMenuImageDownloader::Download(c.Url, file), c.Saved) << c.Url;
    EXPECT_EQ(FileExists(file), c.Saved) << c.Url;
    // All cases share one file name, so a picture saved by one case must be gone before the next
    // looks for the file.
    DeleteFileCompat(file);
  }
}

TEST_F(MenuImageDownloaderTest, AStalledAnswerEndsWithinTheIdleTimeOut) {
  TTempDir dir;
  EXPECT_FALSE(TMenuImageDownloader::Download(double_->BaseUrl() + "/stall.png", dir.File("p.png")));
  EXPECT_FALSE(FileExists(dir.File("p.png")));
}

// A body that keeps trickling is cut by the deadline of the whole transfer,
// though no gap between its bytes reaches the idle time-out.
TEST_F(MenuImageDownloaderTest, ATricklingAnswerEndsAtTheDeadlineOfTheWholeTransfer) {
  // The shortened deadline is far below the time the whole body needs. It is static state, hence
  // the return to 0 below, which is reached even when the expectation fails.
  TMenuImageDownloader::SetTransferDeadlineForTests(500);
  TTempDir dir;
  EXPECT_FALSE(TMenuImageDownloader::Download(double_->BaseUrl() + "/trickle.png", dir.File("p.png")));
  TMenuImageDownloader::SetTransferDeadlineForTests(0);
  EXPECT_FALSE(FileExists(dir.File("p.png")));
}

// This machine's own addresses (the hub listens on every one of them) are
// refused like loopback, whatever range they are in: the server bound to
// every address gets no request through them, only through the loopback
// port the test admits.
TEST(MenuImageDownloaderOwnAddress, EveryAddressOfThisMachinesInterfacesIsRefused) {
  const TPlayWorkerForTests playsWorker;
  httplib::Server server;
  int requests = 0;
  server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content(kPng, "image/png");
  });
  // Listening on every IPv4 address makes the server reachable through the machine's own
  // addresses, so a count of 0 requests later can only come from the client holding back.
  const int port = server.bind_to_any_port("0.0.0.0");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  // Waits for the server to run, so that a failed download is not merely one that came too early.
  ASSERT_TRUE(WaitUntil([&] { return server.is_running(); }));
  TMenuImageDownloader::AllowLoopbackPortForTests(port);
  std::vector<std::string> own;
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface may have no address, in which case the pointer is null. Other families are
    // passed over because the server is bound to IPv4 only.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    if (!StartsWith(text, "127.")) own.push_back(text);
  }
  ::freeifaddrs(list);
  TTempDir dir;
  for (const std::string& address : own) {
    EXPECT_FALSE(TMenuImageDownloader::Download("http://" + address + ":" + std::to_string(port) + "/ok.png",
                                                dir.File("own.png")))
        << address;
    EXPECT_FALSE(FileExists(dir.File("own.png"))) << address;
  }
  EXPECT_EQ(requests, 0) << "no request reached the server on this machine's own addresses";
  // The counterpart to the refusals: the same server and port do answer through loopback, and the
  // count goes from 0 to exactly 1.
  EXPECT_TRUE(TMenuImageDownloader::Download("http://127.0.0.1:" + std::to_string(port) + "/ok.png",
                                             dir.File("loop.png")))
      << "the admitted loopback port still works";
  EXPECT_EQ(requests, 1);
  TMenuImageDownloader::AllowLoopbackPortForTests(0);
  server.stop();
  thread.join();
  // With no own address the loop above checked nothing, so the test reports a skip instead of a
  // pass. It comes last because skipping returns at once, and the server thread must be joined
  // before that.
  if (own.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
}

// The query is dropped and the case lowered, so "b.PNG?x=1" gives ".png". A dot in the host or in
// an earlier segment does not count, and an ending that is not accepted, such as ".gif", falls
// back to ".jpg".
TEST(MenuImageDownloaderNames, ExtensionsComeFromTheLastSegment) {
  struct {
    const char* Url;
    const char* Ext;
  } cases[] = {{"http://h/a/b.PNG?x=1", ".png"}, {"http://h/a.jpeg", ".jpeg"}, {"http://h/a.bmp", ".bmp"},
               {"http://h.com/a", ".jpg"},       {"http://h/a.gif", ".jpg"},   {"http://h/a.png/b", ".jpg"}};
  for (const auto& c : cases) EXPECT_EQ(TMenuImageDownloader::ExtensionFromUrl(c.Url), c.Ext) << c.Url;
}

// Keeps pictures in a folder of the test, the way the toolkit's store does.
class TFolderImageStore : public IMenuImageStore {
 public:
  // Registers itself as the current picture store and withdraws in the destructor, so an object of
  // this class must stay in scope for as long as an import runs.
  explicit TFolderImageStore(std::string folder) : folder_(std::move(folder)) { SetMenuImageStore(this); }
  ~TFolderImageStore() override { SetMenuImageStore(nullptr); }
  // The name is the caller's base name plus ".png", whatever the source was called. The same base
  // name would write to the same file, so fresh names have to come from the importer.
  std::string ImportImage(const std::string& baseName, const std::string& sourceFile) override {
    const std::string name = baseName + ".png";
    CopyFileBytes(sourceFile, CombinePath(folder_, name));
    return name;
  }
  void DeleteImage(const std::string& fileName) override { DeleteFileCompat(CombinePath(folder_, fileName)); }
  // Sorted because readdir gives no fixed order, which lets two listings be compared with ==.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string folder_;
};

// Passes saves through until fail_ is set, then throws on the fourth counted one without storing
// it. Three saves have gone through by then, so there is work to undo.
class TThirdMenuFails : public TMenuCatalogRepository {
 public:
  bool fail_ = false;
  int saves_ = 0;
  void SaveMenu(const TMenuCatalogItem& m, const std::string& store) override {
    if (fail_ && ++saves_ == 4) throw std::runtime_error("disk full");  // the picture's save is the second
    TMenuCatalogRepository::SaveMenu(m, store);
  }
};

class MenuImageImportTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::EnsureDefaults();
    Exec("DELETE FROM terminals");
    Exec("DELETE FROM printer_profiles");
    store_ = TStoreContextService::GetStoreId();
    tmp_ = std::make_unique<TTempDir>();
    // The earlier TMPDIR is kept for TearDown. With a private folder in its place, the search for
    // leftovers sees this test's folders and no others.
    oldTmp_ = GetEnv("TMPDIR");
    ::setenv("TMPDIR", tmp_->Path().c_str(), 1);
    pictures_ = std::make_unique<TTempDir>();
    double_ = std::make_unique<TLoopbackHttpServer>(
        [this](const httplib::Request& q, httplib::Response& r) { Serve(self_, q, r, 0); });
    self_ = double_.get();
    TMenuImageDownloader::AllowLoopbackPortForTests(double_->Port());
  }
  void TearDown() override {
    TMenuImageDownloader::AllowLoopbackPortForTests(0);
    double_.reset();
    // An empty saved value is treated as a variable that was not set, so it is removed rather than
    // set to nothing.
    if (oldTmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    TMultiPosSettingsService::ResetForTests();
    DatabaseTest::TearDown();
  }
  // Four menus in one category, of which M0 and M3 have a picture that can be taken, while M1
  // meets a 404 and M2 a body that is too large. The codes are the same on every call, so a second
  // import meets the menus of the first.
  TMenuCatalogImportPackage Package() {
    TMenuCatalogImportPackage p;
    p.Manifest = {1, "T", store_, "Main", TStoreContextService::GetCurrencyCode(),
                  TStoreContextService::GetCurrencyMinorUnit(), 0, "delivery_test"};
    p.CategoryRows.push_back({{}, "C", "Food", "", "", "", ""});
    const char* paths[] = {"/ok.png", "/missing.png", "/big.png", "/noext"};
    for (int i = 0; i < 4; ++i) {
      TMenuCatalogImportMenuRow m;
      m.MenuCode = "M" + std::to_string(i);
      m.Name = "Menu " + std::to_string(i);
      m.CategoryCode = "C";
      m.BasePrice = "1";
      m.ImageUrl = double_->BaseUrl() + paths[i];
      p.MenuRows.push_back(m);
    }
    return p;
  }
  bool TempFoldersLeft() const {
    bool left = false;
    if (DIR* d = ::opendir(tmp_->Path().c_str())) {
      while (dirent* e = ::readdir(d)) left |= StartsWith(e->d_name, "Varnel-dlv-img-");
      ::closedir(d);
    }
    return left;
  }
  std::string store_, oldTmp_;
  std::unique_ptr<TTempDir> tmp_, pictures_;
  std::unique_ptr<TLoopbackHttpServer> double_;
  TLoopbackHttpServer* self_ = nullptr;
};

TEST_F(MenuImageImportTest, GoodPicturesAreTakenUnderFreshNamesAndReplacedOnesGo) {
  TFolderImageStore store(pictures_->Path());
  TMenuCatalogImportService service;
  TMenuCatalogImportCommitResult r;
  service.CommitPackage(Package(), store_, false, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_FALSE(TempFoldersLeft());
  // COALESCE turns a missing picture into an empty string, so each menu still yields a line. "M1="
  // then means no picture, and anything longer than those three characters carries a file name.
  const std::string images =
      TrimText(SqliteShell(DbPath(), "SELECT menu_code || '=' || COALESCE(image_custom_file, '') FROM menus ORDER BY menu_code"));
  const auto lines = SplitLines(images);
  ASSERT_EQ(lines.size(), 4u) << images;
  EXPECT_TRUE(StartsWith(lines[0], "M0=")) << lines[0];
  EXPECT_GT(lines[0].size(), 3u);
  EXPECT_EQ(lines[1], "M1=");  // 404
  EXPECT_EQ(lines[2], "M2=");  // 6 MB
  EXPECT_GT(lines[3].size(), 3u);  // no extension: still a picture
  ASSERT_EQ(store.Files().size(), 2u);
  const auto first = store.Files();

  // A second import gives new names and removes the pictures no menu shows.
  service.CommitPackage(Package(), store_, false, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  const auto second = store.Files();
  ASSERT_EQ(second.size(), 2u);
  // Two files again, none with an earlier name: the new pictures were added and both old ones
  // removed.
  for (const auto& f : first) EXPECT_EQ(std::count(second.begin(), second.end(), f), 0) << f;
  EXPECT_FALSE(TempFoldersLeft());
}

TEST_F(MenuImageImportTest, AFailedImportKeepsTheStoredPicturesAndRemovesItsOwn) {
  TFolderImageStore store(pictures_->Path());
  TMenuCatalogImportCommitResult r;
  TMenuCatalogImportService().CommitPackage(Package(), store_, false, true, r);
  ASSERT_TRUE(r.Success) << r.Message;
  const auto before = store.Files();
  // The first import supplies the state to protect. The dump covers the whole database, so any row
  // the failing import left behind would show up in the comparison.
  const std::string dump = SqliteShell(DbPath(), ".dump");
  auto repo = std::make_shared<TThirdMenuFails>();
  repo->fail_ = true;
  TMenuCatalogImportService failing(repo);
  failing.CommitPackage(Package(), store_, false, true, r);
  EXPECT_FALSE(r.Success);
  // The exception does not escape CommitPackage; its text becomes the message of the result.
  EXPECT_EQ(r.Message, "disk full");
  EXPECT_EQ(SqliteShell(DbPath(), ".dump"), dump);
  EXPECT_EQ(store.Files(), before);  // the menus still show these
  EXPECT_FALSE(TempFoldersLeft());
}

}  // namespace
}  // namespace varnel::test
