#pragma once
// Monitors for tests: a scripted list of monitors and a pixels-per-inch,
// installed as the screens provider for the double's lifetime.
#include <string>
#include <vector>

#include "core/PlatformSeams.h"

namespace varnel::test {

class TFakeScreens : public IScreensProvider {
 public:
  TFakeScreens() { SetScreensProvider(this); }
  ~TFakeScreens() override { SetScreensProvider(nullptr); }

  std::vector<TMonitorInfo> List;
  int Ppi = 96;

  // One monitor at (left, top) with a work area shortened by a task bar.
  TMonitorInfo& Add(int left, int top, int width, int height, int taskBar, bool primary) {
    TMonitorInfo m;
    m.Index = static_cast<int>(List.size());
    m.Name = "fake-" + std::to_string(m.Index);
    m.Bounds = MakeRect(left, top, width, height);
    m.WorkArea = MakeRect(left, top, width, height - taskBar);
    m.Primary = primary;
    m.PixelsPerInch = Ppi;
    List.push_back(m);
    return List.back();
  }

  std::vector<TMonitorInfo> Monitors() override { return List; }
  int PixelsPerInch() override { return Ppi; }
};

// Records what would have been opened.
class TRecordingOpener : public IDesktopOpener {
 public:
  TRecordingOpener() { SetDesktopOpener(this); }
  ~TRecordingOpener() override { SetDesktopOpener(nullptr); }
  std::vector<std::string> Urls;
  std::vector<std::string> Folders;
  bool Answer = true;
  bool OpenUrl(const std::string& url) override {
    Urls.push_back(url);
    return Answer;
  }
  bool OpenFolder(const std::string& path) override {
    Folders.push_back(path);
    return Answer;
  }
};

// Answers the folder chooser from a script and records what it was asked.
class TScriptedFileChooser : public IFileChooser {
 public:
  TScriptedFileChooser() { SetFileChooser(this); }
  ~TScriptedFileChooser() override { SetFileChooser(nullptr); }
  std::string AnswerFolder;  // empty: cancelled
  std::string AskedCaption;
  std::string AskedFolder;
  int Calls = 0;
  bool ChooseFolder(const std::string& caption, const std::string& initialFolder, std::string& folder) override {
    ++Calls;
    AskedCaption = caption;
    AskedFolder = initialFolder;
    folder = AnswerFolder;
    return !folder.empty();
  }
  // The file the open dialog answers; empty: cancelled.
  std::string AnswerFile;
  std::string AskedFilter;
  bool ChooseOpenFile(const std::string& caption, const std::string&, const std::string& filter,
                      std::string& file) override {
    ++Calls;
    AskedCaption = caption;
    AskedFilter = filter;
    file = AnswerFile;
    return !file.empty();
  }
};

}  // namespace varnel::test
