#pragma once
// The account picture of a social sign-in, kept as one file ("avatar.png" or
// "avatar.jpg") in the "account" folder of the data folder. Downloads run on
// tracked worker threads; the registered handler learns of a new picture on
// the UI thread. Shutdown stops the downloads (bounded) and drops any ready
// call that comes later.
#include <functional>
#include <string>

namespace varnel {

class TAccountAvatarCache {
 public:
  using TReadyHandler = std::function<void()>;

  // The ".png" file when it exists, else the ".jpg" file, else empty.
  static std::string GetCachedAvatarPath();
  static void SetOnAvatarReady(TReadyHandler handler);
  static bool HasAvatarReadyHandler();
  // Deletes both files; missing files are no error.
  static void ClearCache();
  // Starts a background download of an "https://" address; anything else is ignored.
  static void StartDownload(const std::string& url);
  // Waits up to 1000 ms for running downloads; later ready calls are dropped.
  static void Shutdown();

  static std::string CacheFolder();
  // The blocking download: true when a PNG or JPEG of 8 bytes to 1 MiB was stored.
  static bool Download(const std::string& url);

  // Tests: downloads whose thread has not ended yet, and a fresh state.
  static int ActiveDownloadsForTests();
  static void ResetForTests();
};

}  // namespace varnel
