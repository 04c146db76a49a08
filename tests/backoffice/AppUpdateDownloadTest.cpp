// The update download against the HTTPS double: only a file proven by size,
// SHA-256 and signature is kept, every refusal leaves nothing behind, and a
// launch runs exactly the proven bytes with the installer's arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "BackOfficeFixture.h"
#include "backoffice/AppUpdateDownloadService.h"
#include "core/AppCrypto.h"
#include "core/PathUtils.h"
#include "support/HttpsDouble.h"
#include "support/UpdateSigningKey.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so callers have to check the
// size or content themselves. Binary mode keeps the bytes exact for hashing.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class AppUpdateDownloadTest : public BackOfficeTest {
 protected:
  void SetUp() override {
    BackOfficeTest::SetUp();
    ASSERT_TRUE(key_.Ready());
    // The client checks certificates, so it has to be told of the double's own authority, or each
    // download would fail before the first byte.
    TServerHttpClient::SetCaFileForTests(https_.CaFile());
    installer_ = ReadFile(VARNEL_TEST_INSTALLER_STANDIN);
    ASSERT_GT(installer_.size(), 1000u);
    https_.SetRoute("/rel/42.exe", {200, "application/octet-stream", installer_});
    record_ = records_.File("args.txt");
    ::setenv("VARNEL_TEST_INSTALLER_RECORD", record_.c_str(), 1);
    ::setenv("VARNEL_TEST_INSTALLER_RECORD_TMP", records_.File("args.tmp").c_str(), 1);
  }
  // The service goes first, so no download is running while the environment is changed and the
  // double is destroyed. The variables belong to the process and would otherwise be inherited by
  // programs started in later tests.
  void TearDown() override {
    TAppUpdateDownloadService::Shutdown();
    TAppUpdateDownloadService::ResetForTests();
    ::unsetenv("VARNEL_TEST_INSTALLER_RECORD");
    ::unsetenv("VARNEL_TEST_INSTALLER_RECORD_TMP");
    BackOfficeTest::TearDown();
  }
  // A release that passes every check. The signature covers app code, platform, version, size and
  // hash, so it is made last; changing one of these afterwards breaks it. The release id and the
  // address are not signed.
  TAppUpdateCheckResult Release() {
    TAppUpdateCheckResult r;
    r.Success = true;
    r.ReleaseId = "42";
    r.Version = "1.8.0-rls";
    r.ReleaseNotes = "- Faster";
    r.CheckKind = 3;
    r.DownloadUrl = https_.BaseUrl() + "/rel/42.exe";
    r.PackageSize = installer_.size();
    r.Sha256 = Sha256Hex(installer_);
    r.AppCode = "varnel-ai";
    r.Platform = "win32-i386";
    r.SignatureKeyId = key_.KeyId();
    r.Signature = key_.SignRelease(r.AppCode, r.Platform, r.Version, r.PackageSize, r.Sha256);
    return r;
  }
  // Starts a download and waits until its result is taken. Taking it matters: a result left lying
  // makes the service refuse the next start.
  TAppUpdateDownloadResult Download(const TAppUpdateCheckResult& release) {
    EXPECT_TRUE(TAppUpdateDownloadService::Start(release));
    TAppUpdateDownloadResult d;
    if (WaitUntil([&] { return TAppUpdateDownloadService::TakeResult(d); })) return d;
    ADD_FAILURE() << "no download result";
    return d;
  }
  std::string Dir() const { return TAppUpdateDownloadService::UpdatesDirectory(); }
  // The name is built from app code and release id, not from the address, so release 42 has the
  // same path however it was served.
  std::string FinalPath() const { return Dir() + "/varnel-ai-release-42.exe"; }
  bool TmpLeft() const { return fs::exists(FinalPath() + ".tmp"); }
  // The stand-in's recorded arguments, waiting a while for it to run.
  std::vector<std::string> RecordedArgs() {
    // The outcome of the wait is ignored: if the program did not run, the list is empty and the
    // caller's check on the number of arguments fails.
    WaitUntil([&] { return fs::exists(record_); });
    std::vector<std::string> args;
    std::ifstream f(record_);
    for (std::string line; std::getline(f, line);) args.push_back(line);
    return args;
  }

  TUpdateSigningKey key_;
  THttpsDouble https_;
  TTempDir records_;
  std::string installer_;
  std::string record_;
};

TEST_F(AppUpdateDownloadTest, AProvenInstallerIsKeptAndLaunchedWithItsArguments) {
  TAppUpdateCheckResult release = Release();
  // Dropping five characters removes "https" and leaves "://" and the rest.
  release.DownloadUrl = "HTTPS" + release.DownloadUrl.substr(5);  // the scheme in capitals passes
  const TAppUpdateDownloadResult d = Download(release);
  ASSERT_TRUE(d.Success) << d.ErrorText;
  EXPECT_EQ(d.InstallerPath, FinalPath());
  EXPECT_EQ(d.ReleaseId, "42");
  EXPECT_EQ(d.Version, "1.8.0-rls");
  EXPECT_EQ(d.ReleaseNotes, "- Faster");
  EXPECT_EQ(d.CheckKind, 3);
  EXPECT_EQ(ReadFile(FinalPath()), installer_);
  EXPECT_FALSE(TmpLeft());
  struct stat st{};
  ASSERT_EQ(::stat(Dir().c_str(), &st), 0);
  // The mask removes the file type bits, leaving the permissions: full access for the owner and
  // none for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the updates folder is the user's only";
  // Counted before the second download, which logs the same line again.
  EXPECT_EQ(CountLog("AppUpdateDownload: verified 1.8.0-rls"), 1);
  EXPECT_EQ(https_.LastGetHeader("/rel/42.exe", "User-Agent"), "Varnel AI/1.7.26-rls");

  // A second download of the same release overwrites the first.
  ASSERT_TRUE(Download(Release()).Success);
  EXPECT_EQ(https_.Hits("/rel/42.exe"), 2);

  // The path comes from the first download, but the file there is now the second's. Name and bytes
  // are the same, so it still counts as verified.
  ASSERT_TRUE(TAppUpdateDownloadService::LaunchInstaller(d.InstallerPath));
  const std::vector<std::string> args = RecordedArgs();
  // The argument carries the folder without a slash at its end, so the expected value is trimmed
  // likewise; the loop stops at one character to keep a bare "/".
  std::string programDir = GetExeDirectory();
  while (programDir.size() > 1 && programDir.back() == '/') programDir.pop_back();
  // Six entries, as the first is the program's own path, followed by five arguments.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], FinalPath());
  EXPECT_EQ(args[1], "/VERYSILENT");
  EXPECT_EQ(args[2], "/SUPPRESSMSGBOXES");
  EXPECT_EQ(args[3], "/NORESTART");
  EXPECT_EQ(args[4], "/DIR=" + programDir);
  ASSERT_TRUE(StartsWith(args[5], "/LOG=" + FinalPath() + "."));
  EXPECT_TRUE(EndsWith(args[5], ".log"));
  // The log name adds a time stamp to the installer's path. Only the length is compared, 24
  // characters for the added part, so the digits themselves may differ.
  EXPECT_EQ(args[5].size(), std::string("/LOG=").size() + FinalPath().size() + std::string(".20250307-140000-000.log").size());
  EXPECT_EQ(CountLog("AppUpdateDownload: installer launch accepted=True"), 1);
}

TEST_F(AppUpdateDownloadTest, EveryRefusalLeavesNothingBehind) {
  // 400 ms is far below the 2000 ms the delayed route waits, so that case ends in a time-out.
  TServerHttpClient::SetIoTimeoutCapForTests(400);
  const std::string body = installer_;
  // The edits are made after signing, so a wrong size or hash also breaks the signature; that its
  // own message is expected shows that size and hash are checked first. One byte too many is
  // stopped by the transport during the download, one too few is found afterwards. The empty error
  // of the dropped connection matches any text, and just requires that there is one.
  struct TCase {
    const char* name;
    std::function<void(TAppUpdateCheckResult&)> edit;
    THttpsRoute route;
    std::string error;  // the start of the message
  } cases[] = {
      {"wrong size", [](TAppUpdateCheckResult& r) { r.PackageSize += 1; }, {200, "", body}, "Installer size verification failed"},
      {"longer than announced", [](TAppUpdateCheckResult& r) { r.PackageSize -= 1; }, {200, "", body},
       "서버와 통신하지 못했습니다. 잠시 후 다시 시도해 주세요."},
      {"wrong sha", [](TAppUpdateCheckResult& r) { r.Sha256 = std::string(64, '0'); }, {200, "", body},
       "Installer SHA-256 verification failed"},
      {"bad signature", [](TAppUpdateCheckResult& r) { r.Signature = Base64Encode(std::string(64, 's')); }, {200, "", body},
       "Installer signature verification failed (4)"},
      {"unknown key", [](TAppUpdateCheckResult& r) { r.SignatureKeyId = "other"; }, {200, "", body},
       "Installer signature verification failed (3)"},
      {"status", [](TAppUpdateCheckResult&) {}, {404, "", "gone"}, "Installer download failed (HTTP 404)"},
      {"drop half-way", [](TAppUpdateCheckResult&) {}, {200, "", body, 0, body.size() / 2}, ""},
      {"time-out", [](TAppUpdateCheckResult&) {}, {200, "", body, 2000},
       "서버가 제시간에 응답하지 않았습니다. 잠시 후 다시 시도해 주세요."},
      {"no size", [](TAppUpdateCheckResult& r) { r.PackageSize = 0; }, {200, "", body}, "Update integrity metadata is incomplete"},
      {"short sha", [](TAppUpdateCheckResult& r) { r.Sha256.pop_back(); }, {200, "", body},
       "Update integrity metadata is incomplete"},
      {"release id with a path", [](TAppUpdateCheckResult& r) { r.ReleaseId = "../42"; }, {200, "", body},
       "Incomplete update manifest"},
  };
  for (const auto& c : cases) {
    // Set anew in each round, since the cases need different answers at the same address.
    https_.SetRoute("/rel/42.exe", c.route);
    TAppUpdateCheckResult release = Release();
    c.edit(release);
    const TAppUpdateDownloadResult d = Download(release);
    EXPECT_FALSE(d.Success) << c.name;
    EXPECT_TRUE(d.InstallerPath.empty()) << c.name;
    EXPECT_FALSE(d.ErrorText.empty()) << c.name;
    EXPECT_TRUE(StartsWith(d.ErrorText, c.error)) << c.name << ": " << d.ErrorText;
    // The owner must not be shown the HTTP client's own wording; that is looked for in the log
    // after the loop.
    EXPECT_EQ(TransportWordIn(d.ErrorText), "") << c.name << ": " << d.ErrorText;
    EXPECT_FALSE(TmpLeft()) << c.name;
    EXPECT_FALSE(fs::exists(FinalPath())) << c.name;
  }
  const std::string log = ReadLog();
  EXPECT_NE(log.find("AppUpdateDownload: Response larger than"), std::string::npos) << "the transport's words, in the log";
  EXPECT_NE(log.find("AppUpdateDownload: Read timed out"), std::string::npos);
  // No refused download left a file or a verified path, so there is nothing to launch.
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(FinalPath()));

  // Plain HTTP is refused before any request.
  https_.SetRoute("/rel/42.exe", {200, "", body});
  // Noted before the attempt, because the earlier cases have already fetched this path.
  const int hits = https_.Hits("/rel/42.exe");
  TAppUpdateCheckResult plain = Release();
  plain.DownloadUrl = "http://127.0.0.1:" + std::to_string(https_.Port()) + "/rel/42.exe";
  const TAppUpdateDownloadResult d = Download(plain);
  EXPECT_EQ(d.ErrorText, "Update download URL must use HTTPS");
  EXPECT_EQ(https_.Hits("/rel/42.exe"), hits);

  // No trusted key: refused as well.
  SetTrustedUpdateKeysForTests({}, true);
  // The number tells the signature failures apart: 1 with no trusted key, 3 for an unknown key id,
  // 4 for a signature that does not match.
  EXPECT_EQ(Download(Release()).ErrorText, "Installer signature verification failed (1)");
  EXPECT_FALSE(TmpLeft());
}

TEST_F(AppUpdateDownloadTest, OnlyTheUnchangedInstallerOfThisRunIsLaunched) {
  ASSERT_TRUE(Download(Release()).Success);
  // A finished result waits: the next start is refused until it is taken.
  ASSERT_TRUE(TAppUpdateDownloadService::Start(Release()));
  EXPECT_FALSE(TAppUpdateDownloadService::Start(Release())) << "one download at a time";
  // Two, as the first download has logged this line already. The second one is now past its checks
  // but its result has not been taken, and that alone must block a new start.
  ASSERT_TRUE(WaitUntil([&] { return CountLog("AppUpdateDownload: verified") >= 2; }));
  EXPECT_FALSE(TAppUpdateDownloadService::Start(Release())) << "its result waits";
  TAppUpdateDownloadResult d;
  ASSERT_TRUE(WaitUntil([&] { return TAppUpdateDownloadService::TakeResult(d); }));
  ASSERT_TRUE(d.Success);

  // Edited after the check.
  std::string edited = installer_;
  // One flipped bit in the middle keeps the length, so a launch that compared just the size would
  // miss it.
  edited[edited.size() / 2] ^= 1;
  { std::ofstream(FinalPath(), std::ios::binary | std::ios::trunc) << edited; }
  // The block above closes the stream, so the edited bytes are in the file before the launch looks
  // at it.
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(FinalPath()));
  EXPECT_EQ(CountLog("AppUpdateDownload: installer changed after verification, not launched"), 1);

  // Replaced by a link to the very same bytes: no link is followed.
  const std::string copy = records_.File("copy.exe");
  { std::ofstream(copy, std::ios::binary) << installer_; }
  // The name has to be free first, since symlink does not replace an existing file.
  ASSERT_EQ(::unlink(FinalPath().c_str()), 0);
  ASSERT_EQ(::symlink(copy.c_str(), FinalPath().c_str()), 0);
  // Reading through the link would find the right bytes and the right hash. The refusal must
  // therefore come from opening the path itself, which is why the log speaks of locking and not of
  // a change.
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(FinalPath()));
  EXPECT_EQ(CountLog("AppUpdateDownload: installer could not be locked"), 1);
  ASSERT_EQ(::unlink(FinalPath().c_str()), 0);

  // Another name is not the verified one; a missing file is reported as such.
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(copy));
  // The copy has the proven content but not the proven path; both have to agree.
  EXPECT_EQ(CountLog("AppUpdateDownload: installer was not verified in this session"), 1);
  // The reverse case: the path is the verified one, but the link was removed above and no file is
  // left.
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(FinalPath()));
  EXPECT_EQ(CountLog("AppUpdateDownload: installer missing"), 1);

  // After a restart nothing counts as verified.
  ASSERT_TRUE(Download(Release()).Success);
  // Forgets what was verified but leaves the file in place, so the refusal below is due to the
  // lost record and not to a missing installer.
  TAppUpdateDownloadService::ResetForTests();
  EXPECT_FALSE(TAppUpdateDownloadService::LaunchInstaller(FinalPath()));
  // The second such line; the copy under another name logged the first.
  EXPECT_EQ(CountLog("AppUpdateDownload: installer was not verified in this session"), 2);
  EXPECT_FALSE(fs::exists(record_)) << "the installer never ran";
}

}  // namespace
}  // namespace varnel::test
