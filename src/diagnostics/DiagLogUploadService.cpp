#include "diagnostics/DiagLogUploadService.h"

#include <filesystem>
#include <mutex>

#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"

namespace fs = std::filesystem;

namespace varnel {

namespace {
std::mutex g_lock;
std::function<void(int)> g_progress;
bool g_cancelRequested = false;
}  // namespace

std::string TDiagLogUploadService::GetDiagnosticsDirectory() {
  return IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "as-diag";
}

int TDiagLogUploadService::CleanupStaleFolders() {
  const std::string dir = GetDiagnosticsDirectory();
  if (!DirectoryExists(dir)) return 0;
  int removed = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // Never follow a link out of the diagnostics folder.
    if (e.is_symlink() || !e.is_directory()) continue;
    if (!StartsWith(e.path().filename().string(), "manual-log-")) continue;
    fs::remove_all(e.path());
    ++removed;
  }
  return removed;
}

void TDiagLogUploadService::SetProgressCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> g(g_lock);
  g_progress = std::move(callback);
}

bool TDiagLogUploadService::HasProgressCallback() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_progress);
}

void TDiagLogUploadService::Shutdown() {
  std::lock_guard<std::mutex> g(g_lock);
  g_progress = nullptr;
  g_cancelRequested = true;
}

}  // namespace varnel
