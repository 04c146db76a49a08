/*
 * Keeps a process-wide pointer for each platform service and answers with a built-in fallback
 * object while that pointer is null. The setters swap the pointers and the getters read them under
 * one mutex. The helpers further down tidy or check their input first and then go through the
 * getters, so a provider installed later is picked up by the next call.
 */
#include "core/PlatformSeams.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/StrUtils.h"
#include "core/UrlParts.h"

namespace varnel {

namespace {

class TNoScreens final : public IScreensProvider {
 public:
  std::vector<TMonitorInfo> Monitors() override { return {}; }
  int PixelsPerInch() override { return 96; }
};

class TNoOpener final : public IDesktopOpener {
 public:
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenFolder(const std::string&) override { return false; }
};

// Has a mutex of its own because gMutex is already released when a caller uses the reference from
// ClipboardProvider. The text is copied in and out under the lock.
class TMemoryClipboard final : public IClipboard {
 public:
  std::string GetText() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  void SetText(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

class TCancelChooser final : public IFileChooser {
 public:
  bool ChooseFolder(const std::string&, const std::string&, std::string& folder) override {
    // Emptied so that a cancel cannot leave an earlier value looking like a choice.
    folder.clear();
    return false;
  }
  bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& file) override {
    file.clear();
    return false;
  }
};

// Guards the pointers below, not the objects behind them. A getter unlocks before its caller uses
// the reference, so a provider must outlive calls still running through it, even after it has been
// replaced.
std::mutex gMutex;
IScreensProvider* gScreens = nullptr;
IDesktopOpener* gOpener = nullptr;
IClipboard* gClipboard = nullptr;
IFileChooser* gChooser = nullptr;

TNoScreens gNoScreens;
TNoOpener gNoOpener;
TMemoryClipboard gMemoryClipboard;
TCancelChooser gCancelChooser;

}  // namespace

void SetScreensProvider(IScreensProvider* provider) {
  std::lock_guard<std::mutex> lock(gMutex);
  gScreens = provider;
}
void SetDesktopOpener(IDesktopOpener* opener) {
  std::lock_guard<std::mutex> lock(gMutex);
  gOpener = opener;
}
void SetClipboardProvider(IClipboard* clipboard) {
  std::lock_guard<std::mutex> lock(gMutex);
  gClipboard = clipboard;
}
void SetFileChooser(IFileChooser* chooser) {
  std::lock_guard<std::mutex> lock(gMutex);
  gChooser = chooser;
}

IScreensProvider& ScreensProvider() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gScreens ? *gScreens : static_cast<IScreensProvider&>(gNoScreens);
}
IDesktopOpener& DesktopOpener() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpener ? *gOpener : static_cast<IDesktopOpener&>(gNoOpener);
}
IClipboard& ClipboardProvider() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gClipboard ? *gClipboard : static_cast<IClipboard&>(gMemoryClipboard);
}
IFileChooser& FileChooser() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gChooser ? *gChooser : static_cast<IFileChooser&>(gCancelChooser);
}
std::vector<TMonitorInfo> GetMonitors() { return ScreensProvider().Monitors(); }

bool GetPrimaryMonitor(TMonitorInfo& monitor) {
  std::vector<TMonitorInfo> all = GetMonitors();
  // The first monitor flagged primary wins. When the list is empty, the output is left as it was.
  for (const auto& m : all)
    if (m.Primary) {
      monitor = m;
      return true;
    }
  if (all.empty()) return false;
  monitor = all.front();
  return true;
}

bool IsBrowsableUrl(const std::string& url) { return IsHttpUrl(url); }

bool OpenUrlInBrowser(const std::string& url) {
  std::string trimmed = TrimText(url);
  if (trimmed.empty() || !IsBrowsableUrl(trimmed)) return false;
  return DesktopOpener().OpenUrl(trimmed);
}

void OpenFolderInShell(const std::string& path) {
  std::string p = path;
  // Removes one delimiter at most: "/data/logs/" becomes "/data/logs".
  if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.empty()) return;
  DesktopOpener().OpenFolder(p);
}

bool PickFolder(const std::string& caption, const std::string& initialFolder, std::string& folder) {
  folder.clear();
  if (!initialFolder.empty()) {
    // The error_code overloads report failure without throwing. The result is not checked, so the
    // chooser still opens when the folder could not be created.
    std::error_code ec;
    if (!std::filesystem::exists(initialFolder, ec)) std::filesystem::create_directories(initialFolder, ec);
  }
  // The choice goes into a separate string, so folder stays empty unless the whole call succeeds.
  std::string chosen;
  if (!FileChooser().ChooseFolder(caption, initialFolder, chosen) || chosen.empty()) return false;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(chosen, ec);
  // Normalising works on the text alone: "/srv/a/../b" becomes "/srv/b", then gets its "/". If the
  // absolute path cannot be found, the choice is used as the chooser gave it.
  std::string text = ec ? chosen : abs.lexically_normal().string();
  if (text.empty() || text.back() != '/') text.push_back('/');
  folder = text;
  return true;
}

}  // namespace varnel
