#pragma once
// Fetches a menu picture named by a delivery platform. The address is
// outside input: only http and https, at most 5 redirects, no address of
// this machine (any of its interfaces) or of private and local networks
// (checked on every connection, after name resolution), TLS verified, at
// most 5 MiB counted while receiving, a deadline for the whole transfer,
// and the body must be a PNG, JPEG or BMP picture. Never on the UI thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace varnel {

class TMenuImageDownloader {
 public:
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kIoTimeoutMs = 5000;
  static constexpr int kMaxRedirects = 5;
  static constexpr int64_t kMaxBytes = 5242880;
  static constexpr int kTransferDeadlineMs = 20000;

  // Writes the picture to targetFile; false (and no file) on any refusal.
  // A set cancel flag ends the transfer at once.
  static bool Download(const std::string& url, const std::string& targetFile,
                       const std::atomic<bool>* cancel = nullptr);

  // The pictures of an import: the row's position names its file.
  struct TAddress {
    size_t Index = 0;
    std::string MenuCode;
    std::string Url;
  };
  // Downloads each address in order into folder (index + extension); a
  // picture that cannot be had is skipped. Stops once cancel is set; done
  // counts the addresses handled. Menu code to file of those saved.
  static std::map<std::string, std::string> DownloadAll(const std::vector<TAddress>& addresses,
                                                        const std::string& folder,
                                                        const std::atomic<bool>* cancel = nullptr,
                                                        std::atomic<int>* done = nullptr);
  // ".png", ".jpg", ".jpeg" or ".bmp" from the address's last segment, else ".jpg".
  static std::string ExtensionFromUrl(const std::string& url);
  // A fresh private folder under the temporary folder, made by mkdtemp.
  static std::string MakeTempFolder();
  // Removes the files directly inside the folder, then the folder.
  static void RemoveTempFolder(const std::string& folder);

  // Tests only: admits the loopback peer on this one port (0 admits none).
  static void AllowLoopbackPortForTests(int port);
  // Tests only: a shorter deadline for the whole transfer (0 restores it).
  static void SetTransferDeadlineForTests(int ms);
};

}  // namespace varnel
