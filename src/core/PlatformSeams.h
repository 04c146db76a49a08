#pragma once
// Where the platform differs, core and screens call these small providers;
// the UI layer installs the Qt ones at start-up and tests install doubles.
// Without an installed provider each call gets a harmless fallback: no
// monitors, 96 dpi, nothing opened, an in-memory clipboard, a cancelled
// chooser.
#include <string>
#include <vector>

#include "core/PlatformCompat.h"

namespace varnel {

struct TMonitorInfo {
  int Index = 0;
  std::string Name;
  TRect Bounds;
  TRect WorkArea;  // the bounds less task bars and docks
  bool Primary = false;
  int PixelsPerInch = 96;
};

class IScreensProvider {
 public:
  virtual ~IScreensProvider() = default;
  // Every monitor, in the platform's order.
  virtual std::vector<TMonitorInfo> Monitors() = 0;
  // The screen's logical pixels per inch (what layouts scale by).
  virtual int PixelsPerInch() = 0;
};

class IDesktopOpener {
 public:
  virtual ~IDesktopOpener() = default;
  // Called only with addresses that passed IsBrowsableUrl.
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual bool OpenFolder(const std::string& path) = 0;
};

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
};

class IFileChooser {
 public:
  virtual ~IFileChooser() = default;
  // True with the chosen folder, false when cancelled.
  virtual bool ChooseFolder(const std::string& caption, const std::string& initialFolder, std::string& folder) = 0;
  // Filter as "Label (*.csv *.txt)"; true with the chosen file.
  virtual bool ChooseOpenFile(const std::string& caption, const std::string& initialFolder,
                              const std::string& filter, std::string& file) = 0;
};

// Not owned; nullptr restores the fallback.
void SetScreensProvider(IScreensProvider* provider);
void SetDesktopOpener(IDesktopOpener* opener);
void SetClipboardProvider(IClipboard* clipboard);
void SetFileChooser(IFileChooser* chooser);
IScreensProvider& ScreensProvider();
IDesktopOpener& DesktopOpener();
IClipboard& ClipboardProvider();
IFileChooser& FileChooser();

std::vector<TMonitorInfo> GetMonitors();
// The primary monitor, else the first one; false when there are none.
bool GetPrimaryMonitor(TMonitorInfo& monitor);

// True for an absolute http or https address with a host and no blanks or
// control characters in it.
bool IsBrowsableUrl(const std::string& url);
// Trims the address; false when nothing is left or it is not an http or
// https address; otherwise opens it in the default browser and returns
// whether that worked.
bool OpenUrlInBrowser(const std::string& url);
// Drops a trailing delimiter and opens what is left with the desktop's file
// manager; an empty path opens nothing.
void OpenFolderInShell(const std::string& path);

// Creates a missing initial folder (with its parents), shows the folder
// chooser there and returns the choice made absolute with a trailing "/";
// on cancel Folder is empty and the result false. An empty initial folder
// creates nothing.
bool PickFolder(const std::string& caption, const std::string& initialFolder, std::string& folder);

}  // namespace varnel
