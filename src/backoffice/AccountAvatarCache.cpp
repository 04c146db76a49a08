/*
 * Keeps one account picture on disk and tells a registered handler, through the UI dispatcher,
 * when a new one has been stored. StartDownload puts a worker on the shared list, the worker runs
 * Download, and a stored picture leads to a posted OnReady, which calls the handler. The handler
 * and the worker list are shared under one lock, while the shutdown flag and the running count are
 * atomics that workers touch without it. After Shutdown, StartDownload ignores requests until
 * ResetForTests lowers the flag again.
 */
#include "backoffice/AccountAvatarCache.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "backoffice/ServerHttpClient.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

constexpr size_t kMinBytes = 8;
constexpr size_t kMaxBytes = 1048576;

// Guards g_handler and g_downloads. It is not recursive, so neither the handler nor a wait for a
// worker may run while it is held.
std::mutex g_lock;
TAccountAvatarCache::TReadyHandler g_handler;
std::list<std::unique_ptr<TBackgroundWorker>> g_downloads;
// Raised at shutdown; a download that ends later posts nothing.
std::atomic<bool> g_shutDown{false};
// Raised before a worker is created and lowered as the last step of its body, so a finished worker
// still on the list no longer counts.
std::atomic<int> g_active{0};

// The caller must hold g_lock. Finished workers stay on the list until the next StartDownload
// comes through here, or until Shutdown or ResetForTests takes the list.
void ReapFinishedLocked() {
  g_downloads.remove_if([](const std::unique_ptr<TBackgroundWorker>& w) { return w->Finished(); });
}

void OnReady() {
  if (g_shutDown) return;
  TAccountAvatarCache::TReadyHandler handler;
  {
    // The handler is copied under the lock and called outside it, so it can itself call
    // SetOnAvatarReady or StartDownload without deadlock.
    std::lock_guard<std::mutex> g(g_lock);
    handler = g_handler;
  }
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    LogLine(std::string("AccountAvatarCache.OnReady failed: ") + e.what());
  }
}


}  // namespace

std::string TAccountAvatarCache::CacheFolder() {
  return ExpandFileName(IncludeTrailingPathDelimiter(TLocalSchemaManager::GetDataDirectory()) + "account");
}

std::string TAccountAvatarCache::GetCachedAvatarPath() {
  const std::string folder = IncludeTrailingPathDelimiter(CacheFolder());
  if (FileExists(folder + "avatar.png")) return folder + "avatar.png";
  if (FileExists(folder + "avatar.jpg")) return folder + "avatar.jpg";
  return std::string();
}

void TAccountAvatarCache::SetOnAvatarReady(TReadyHandler handler) {
  std::lock_guard<std::mutex> g(g_lock);
  g_handler = std::move(handler);
}

bool TAccountAvatarCache::HasAvatarReadyHandler() {
  std::lock_guard<std::mutex> g(g_lock);
  return static_cast<bool>(g_handler);
}

void TAccountAvatarCache::ClearCache() {
  const std::string folder = IncludeTrailingPathDelimiter(CacheFolder());
  DeleteFileCompat(folder + "avatar.png");
  DeleteFileCompat(folder + "avatar.jpg");
}

bool TAccountAvatarCache::Download(const std::string& url) {
  try {
    ClearCache();  // the old picture is gone as soon as a new download begins
    if (!StartsWith(url, "https://")) return false;
    TServerHttpClient client;
    client.UseFailover = false;
    client.ConnectTimeoutMs = 3000;
    client.IoTimeoutMs = 4000;
    client.MaxResponseBytes = kMaxBytes + 1;  // enough to tell "too large"
    client.Send("GET", url, "", {200});
    const std::string& bytes = client.ResponseBody();
    // The lower bound also makes the reads of b[0] to b[3] below valid.
    if (bytes.size() < kMinBytes || bytes.size() > kMaxBytes) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string extension;
    // The type comes from the leading bytes, not from the address or a header: 137 followed by
    // "PNG", or 255 216 for JPEG. Anything else is refused, and the old picture is already gone by
    // then.
    if (b[0] == 137 && b[1] == 80 && b[2] == 78 && b[3] == 71)
      extension = ".png";
    else if (b[0] == 255 && b[1] == 216)
      extension = ".jpg";
    else
      return false;
    const std::string folder = CacheFolder();
    ForceDirectories(folder);
    WriteFileWhole(IncludeTrailingPathDelimiter(folder) + "avatar" + extension, bytes);
    return true;
  } catch (const std::exception& e) {
    LogLine(std::string("AccountAvatarCache.Download failed: ") + e.what());
    return false;
  }
}

void TAccountAvatarCache::StartDownload(const std::string& url) {
  const std::string address = TrimText(url);
  if (address.empty() || !StartsWith(address, "https://") || g_shutDown) return;
  std::lock_guard<std::mutex> g(g_lock);
  ReapFinishedLocked();
  ++g_active;
  g_downloads.push_back(std::make_unique<TBackgroundWorker>([address](const TWorkerToken& token) {
    try {
      // A download that finishes after termination may have stored its file, but it announces
      // nothing.
      if (Download(address) && !token.Terminated() && !g_shutDown) UiDispatcher().Post(OnReady);
    } catch (const std::exception& e) {
      LogLine(std::string("AccountAvatarCache.DownloadInBackground failed: ") + e.what());
    }
    --g_active;
  }));
}

void TAccountAvatarCache::Shutdown() {
  g_shutDown = true;
  std::list<std::unique_ptr<TBackgroundWorker>> downloads;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The list is moved out so that the wait below runs without the lock, which OnReady and the
    // other methods need.
    downloads.swap(g_downloads);
    g_handler = nullptr;
  }
  for (auto& w : downloads) w->Terminate();
  // One deadline covers the whole list: three slow downloads share the 1000 ms rather than getting
  // 1000 ms each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  for (auto& w : downloads) {
    while (!w->Finished() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!w->Finished()) {
      w->Abandon();
      LogLine("AccountAvatarCache: shutdown wait timed out, abandoning download");
    }
  }
}

int TAccountAvatarCache::ActiveDownloadsForTests() { return g_active.load(); }

void TAccountAvatarCache::ResetForTests() {
  std::list<std::unique_ptr<TBackgroundWorker>> downloads;
  {
    std::lock_guard<std::mutex> g(g_lock);
    downloads.swap(g_downloads);
    g_handler = nullptr;
  }
  // The flag is lowered only after the old workers are gone, so after a Shutdown none of them can
  // post into the fresh state.
  downloads.clear();  // waits for each
  g_shutDown = false;
}

}  // namespace varnel
