// The manual log-package upload against a scripted back office: the zip of
// the log folder goes through register, put and complete; each failure
// gives its result code (a missing store name before anything is sent); a running upload refuses another at once; the pause
// after a start; detached callbacks hear nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "diagnostics/DiagLogUploadService.h"
#include "support/TestEnv.h"
#include "support/TestUiDispatcher.h"

namespace varnel::test {
namespace {

using S = TDiagLogUploadService;

// Stands in for the back office and the storage. The three steps note their call and give the
// scripted answer, which starts out as success, so a test changes only the step it wants to fail.
class TScriptedApi : public IDiagLogUploadApi {
 public:
  TDiagLogRegisterAnswer RegisterAnswer{true, 200, "http://127.0.0.1:1/put", "application/zip", 0, "", false};
  TDiagLogPutAnswer PutAnswer{true, 200, ""};
  std::vector<TDiagLogCompleteAnswer> CompleteAnswers{{true, 200, "", false, 0, ""}};
  std::vector<std::string> Calls;
  std::string PutBytes;
  // Runs inside Register on the upload's thread; a hook that blocks keeps the upload in its first
  // step.
  std::function<void()> OnRegister;

  TDiagLogRegisterAnswer Register(const std::string& baseUrl, const std::string&, const std::string& body) override {
    // Only the first character is kept: "{" shows that a JSON object was sent, while the rest of
    // the body may differ from run to run.
    Record("register " + body.substr(0, 1));
    if (OnRegister) OnRegister();
    return RegisterAnswer;
  }
  TDiagLogPutAnswer PutFile(const std::string& url, const std::string& type, int64_t length,
                            const std::string& path) override {
    // The comparison is written as a number: "put application/zip 1" means the announced length
    // equals the size of the file.
    Record("put " + type + " " + std::to_string(length == GetFileSize64(path)));
    // Copied during the call, because the package folder does not outlast the upload.
    PutBytes = ReadFileBytes(path);
    return PutAnswer;
  }
  // Starts counting from the first answer again. The list must hold at least one answer, as
  // Complete takes size() - 1.
  void ScriptCompletes(std::vector<TDiagLogCompleteAnswer> answers) {
    CompleteAnswers = std::move(answers);
    completes_ = 0;
  }
  TDiagLogCompleteAnswer Complete(const std::string&, const std::string&, const std::string& id) override {
    Record("complete");
    // The last answer repeats: with two scripted, calls one, two and three get entries 0, 1 and 1.
    const size_t n = std::min<size_t>(completes_++, CompleteAnswers.size() - 1);
    return CompleteAnswers[n];
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> g(lock_);
    Calls.push_back(call);
  }
  std::mutex lock_;
  size_t completes_ = 0;
};

struct TDone {
  int Calls = 0;
  bool Success = false;
  std::string Reference;
  // Success is code 0, so -1 shows that the finish callback has not run.
  int Code = -1;
  std::string Detail;
  std::vector<int> Stages;
};

class DiagLogUploadServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ::setenv("VARNEL_SERVER_BASE_URL", "http://127.0.0.1:1", 1);
    S::ResetForTests();
    SetDiagLogUploadApi(&api_);
  }
  void TearDown() override {
    S::ResetForTests();
    SetDiagLogUploadApi(nullptr);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    DatabaseTest::TearDown();
  }
  // Returns while the upload is still running. The callbacks write into done by reference, so it
  // must live until they have run or been detached.
  void Start(TDone& done, const std::string& storeName = "Cafe") {
    S::StartManualUpload(
        storeName, " memo ", [&done](int stage, int) { done.Stages.push_back(stage); },
        [&done](bool success, const std::string& reference, int code, const std::string& detail) {
          ++done.Calls;
          done.Success = success;
          done.Reference = reference;
          done.Code = code;
          done.Detail = detail;
        });
  }
  // Waits for the worker first and then serves the UI queue, so a finish callback still queued
  // there reaches done before it is returned.
  TDone Run(const std::string& storeName = "Cafe") {
    TDone done;
    Start(done, storeName);
    EXPECT_TRUE(S::WaitIdleForTests(10000));
    ui_.RunPending();
    S::ResetForTests();  // the next run starts without the pause
    return done;
  }
  TTestUiDispatcher ui_;
  TScriptedApi api_;
};

TEST_F(DiagLogUploadServiceTest, APackageGoesThroughRegisterPutAndComplete) {
  LogLine("first line");
  TDone done;
  Start(done);
  EXPECT_TRUE(S::IsUploadRunning());
  int seconds = 0;
  ASSERT_TRUE(S::GetCooldownRemaining(seconds));
  // The pause is 120 seconds; 119 allows for a second passing between the start and this check.
  EXPECT_GE(seconds, 119);
  EXPECT_LE(seconds, 120);
  ASSERT_TRUE(S::WaitIdleForTests(10000));
  ui_.RunPending();
  EXPECT_FALSE(S::IsUploadRunning());
  ASSERT_EQ(done.Calls, 1);
  EXPECT_TRUE(done.Success);
  EXPECT_EQ(done.Code, 0);
  // The reference has the length of a UUID written with hyphens.
  EXPECT_EQ(done.Reference.size(), 36u);
  EXPECT_EQ(done.Stages, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(api_.Calls, (std::vector<std::string>{"register {", "put application/zip 1", "complete"}));
  // A zip file with at least one entry begins with these four bytes.
  EXPECT_EQ(api_.PutBytes.substr(0, 4), "PK\x03\x04");
  EXPECT_TRUE(S::GetCooldownRemaining(seconds)) << "the pause holds after the upload";
}

TEST_F(DiagLogUploadServiceTest, EachFailureGivesItsCode) {
  struct TCase {
    const char* Name;
    std::function<void()> Script;
    int Code;
  };
  // Each script spoils one step. A refused registration is told apart by its status: 0, 429 and
  // 503 have codes of their own, 400 gives the general one. A completion refused with 409 is a
  // failure, but after a timeout or a 503 the file is already stored and only the confirmation is
  // missing.
  const TCase cases[] = {
      {"unreachable", [this] { api_.RegisterAnswer = {false, 0, "", "", 0, "refused", false}; }, S::kServerUnreachable},
      {"rate limited", [this] { api_.RegisterAnswer = {false, 429, "", "", 0, "x", true}; }, S::kRateLimited},
      {"no storage", [this] { api_.RegisterAnswer = {false, 503, "", "", 0, "x", false}; }, S::kStorageNotConfigured},
      {"refused", [this] { api_.RegisterAnswer = {false, 400, "", "", 0, "bad", false}; }, S::kRegisterFailed},
      {"put", [this] { api_.PutAnswer = {false, 500, "HTTP 500"}; }, S::kStorageUploadFailed},
      {"complete refused", [this] { api_.ScriptCompletes({{false, 409, "disabled", false, 0, "x"}}); },
       S::kCompleteFailed},
      {"complete lost", [this] { api_.ScriptCompletes({{false, 0, "timeout", false, 0, ""}}); },
       S::kStoredNotConfirmed},
      {"complete busy", [this] { api_.ScriptCompletes({{false, 503, "busy", false, 30, ""}}); },
       S::kStoredNotConfirmed},
  };
  LogLine("a line");
  const TDiagLogRegisterAnswer okRegister = api_.RegisterAnswer;
  for (const TCase& c : cases) {
    // All three steps are set back to success before each script. Otherwise the refused
    // registration of an earlier case would end the "put" case before it reached the storage.
    api_.RegisterAnswer = okRegister;
    api_.PutAnswer = {true, 200, ""};
    api_.ScriptCompletes({{true, 200, "", false, 0, ""}});
    c.Script();
    const TDone done = Run();
    EXPECT_EQ(done.Calls, 1) << c.Name;
    EXPECT_FALSE(done.Success) << c.Name;
    EXPECT_EQ(done.Code, c.Code) << c.Name;
  }
  // A completion asked to come back shortly is asked once more.
  api_.ScriptCompletes({{false, 429, "later", true, 1, ""}, {true, 200, "", false, 0, ""}});
  api_.Calls.clear();
  // The first completion gets 429 with a wait of 1, the second gets 200, so the upload succeeds
  // after two calls.
  const TDone retried = Run();
  EXPECT_TRUE(retried.Success);
  EXPECT_EQ(std::count(api_.Calls.begin(), api_.Calls.end(), "complete"), 2);
}

TEST_F(DiagLogUploadServiceTest, NoStoreNameSendsNothing) {
  LogLine("a line");
  // A name of blanks counts as missing. The refusal still arrives through the finish callback, but
  // not even the registration is called.
  TDone noName = Run("  ");
  EXPECT_EQ(noName.Code, S::kNoStoreName);
  EXPECT_FALSE(noName.Success);
  EXPECT_TRUE(api_.Calls.empty());
}

TEST_F(DiagLogUploadServiceTest, ARunningUploadRefusesAnotherAndDetachedCallbacksHearNothing) {
  LogLine("a line");
  // Locked before the upload starts, so the worker stops in Register until the test unlocks it.
  // The first upload is therefore certain to be running when the second is tried.
  std::mutex gate;
  gate.lock();
  api_.OnRegister = [&gate] {
    gate.lock();
    gate.unlock();
  };
  TDone first;
  Start(first);
  TDone second;
  Start(second);
  // Delivers the refusal of the second upload while the first is still held at the gate.
  ui_.RunPending();
  EXPECT_EQ(second.Calls, 1);
  EXPECT_FALSE(second.Success);
  EXPECT_EQ(second.Code, S::kAlreadyRunning);
  EXPECT_EQ(second.Reference, "");
  // Detached before the gate opens, so the first upload cannot finish and report in between.
  S::ClearCallbacks();
  gate.unlock();
  ASSERT_TRUE(S::WaitIdleForTests(10000));
  ui_.RunPending();
  EXPECT_EQ(first.Calls, 0) << "detached";
  EXPECT_FALSE(S::IsUploadRunning());
}

TEST_F(DiagLogUploadServiceTest, ShutdownEndsAnUploadWaitingToAskForItsCompletionAgain) {
  LogLine("a line");
  // Outlives the fixture: a worker left running would still call it.
  static TScriptedApi* api = new TScriptedApi();
  // The second answer would be a success. Were the completion asked again after the wait of 10, it
  // would show up as a second "complete" call.
  api->ScriptCompletes({{false, 503, "busy", false, 10, ""}, {true, 200, "", false, 0, ""}});
  SetDiagLogUploadApi(api);
  TDone done;
  Start(done);
  auto completes = [] {
    return std::count(api->Calls.begin(), api->Calls.end(), std::string("complete"));
  };
  // Serves the UI queue until the first completion has been asked, so that Shutdown meets the
  // worker in its wait before the next try.
  ASSERT_TRUE(ui_.ServeUntil([&] { return completes() == 1; }, 10000));
  S::Shutdown();
  // The worker has ended: its package folder is gone and no second completion was asked.
  bool packageLeft = false;
  std::error_code ec;
  // With ec given, a missing diagnostics folder yields an empty range instead of an exception and
  // counts as nothing left.
  for (const auto& e : std::filesystem::directory_iterator(S::GetDiagnosticsDirectory(), ec))
    if (StartsWith(e.path().filename().string(), "manual-log-")) packageLeft = true;
  EXPECT_FALSE(packageLeft);
  EXPECT_EQ(completes(), 1);
  EXPECT_EQ(done.Calls, 0) << "shutdown detaches the callbacks";
}

}  // namespace
}  // namespace varnel::test
