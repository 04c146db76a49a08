#pragma once
// Qt implementations of the platform providers: monitors from QScreen, the
// browser and file manager through QDesktopServices, the system clipboard
// and the toolkit's folder and file dialogs.
#include "core/PlatformSeams.h"

namespace varnel {

class TQtScreensProvider final : public IScreensProvider {
 public:
  std::vector<TMonitorInfo> Monitors() override;
  int PixelsPerInch() override;
};

class TQtDesktopOpener final : public IDesktopOpener {
 public:
  bool OpenUrl(const std::string& url) override;
  bool OpenFolder(const std::string& path) override;
};

class TQtClipboard final : public IClipboard {
 public:
  std::string GetText() override;
  void SetText(const std::string& text) override;
};

class TQtFileChooser final : public IFileChooser {
 public:
  bool ChooseFolder(const std::string& caption, const std::string& initialFolder, std::string& folder) override;
  bool ChooseOpenFile(const std::string& caption, const std::string& initialFolder, const std::string& filter,
                      std::string& file) override;
};

// Installs the four and the raster text (after QApplication exists) /
// restores the fallbacks.
void InstallQtPlatformSeams();
void UninstallQtPlatformSeams();

}  // namespace varnel
