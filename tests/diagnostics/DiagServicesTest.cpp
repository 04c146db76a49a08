/*
 * Checks the housekeeping around diagnostic uploads: clearing old package folders on disk, and
 * shutting the services down. The cleanup test builds a folder with matching and non-matching
 * entries and compares what is left, while the shutdown test watches a worker and a registered
 * callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/BackgroundWorker.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "diagnostics/DiagLogUploadService.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace varnel::test {
namespace {

class DiagServicesTest : public DataDirTest {};

TEST_F(DiagServicesTest, OnlyLeftoverLogPackageFoldersAreRemoved) {
  EXPECT_EQ(TDiagLogUploadService::CleanupStaleFolders(), 0) << "no diagnostics folder yet";
  const std::string dir = TDiagLogUploadService::GetDiagnosticsDirectory();
  EXPECT_EQ(dir, DataDir() + "/as-diag");
  fs::create_directories(dir + "/manual-log-20250314-1/nested");
  fs::create_directories(dir + "/manual-log-x");
  fs::create_directories(dir + "/incident-1");
  WriteFileBytes(dir + "/manual-log-file.txt", "a file, not a folder");
  fs::create_directories(temp_->Path() + "/outside/keep");
  // The name matches the prefix, but the link leads outside the diagnostics folder; its target
  // must survive.
  fs::create_directory_symlink(temp_->Path() + "/outside", dir + "/manual-log-link");
  // Counts the two real folders with the prefix, the nested one included with its parent.
  EXPECT_EQ(TDiagLogUploadService::CleanupStaleFolders(), 2);
  EXPECT_FALSE(fs::exists(dir + "/manual-log-20250314-1"));
  EXPECT_FALSE(fs::exists(dir + "/manual-log-x"));
  EXPECT_TRUE(fs::exists(dir + "/incident-1"));
  EXPECT_TRUE(fs::exists(dir + "/manual-log-file.txt"));
  EXPECT_TRUE(fs::exists(temp_->Path() + "/outside/keep"));
}

TEST_F(DiagServicesTest, ShutdownSignalsWithoutWaiting) {
  std::atomic<bool> sawStop{false};
  TDiagIncidentUploadService::StartUpload([&](const TWorkerToken& t) {
    while (!t.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawStop = true;
  });
  TDiagIncidentUploadService::Shutdown();
  // The worker loops until its token is terminated, so sawStop can turn true only through the
  // shutdown signal.
  EXPECT_TRUE(WaitUntil([&] { return sawStop.load(); }));
  TDiagLogUploadService::SetProgressCallback([](int) {});
  TDiagLogUploadService::Shutdown();
  EXPECT_FALSE(TDiagLogUploadService::HasProgressCallback());
  DiagIncidentBus::Shutdown();
}

}  // namespace
}  // namespace varnel::test
