/*
 * Backs the core's platform providers with Qt: screens, links and folders, clipboard, file
 * dialogs, raster text, menu pictures and user waits. The providers are static objects in this
 * file; installing passes their addresses to the core's setters and uninstalling passes null, so
 * ownership never moves. Strings are converted at this border, and a failure or a cancelled dialog
 * shows as false or an empty string.
 */
#include "ui/QtPlatformSeams.h"

#include "ui/QtRasterText.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "core/MenuImageStore.h"
#include "ui/AppWaitDialog.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/ControlCompat.h"

namespace varnel {

std::vector<TMonitorInfo> TQtScreensProvider::Monitors() {
  std::vector<TMonitorInfo> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  int i = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    TMonitorInfo m;
    m.Index = i++;
    m.Name = FromQ(s->name());
    m.Bounds = ToTRect(s->geometry());
    m.WorkArea = ToTRect(s->availableGeometry());
    m.Primary = (s == primary);
    // Adding 0.5 before the cast rounds to the nearest integer: 95.7 becomes 96, not 95.
    m.PixelsPerInch = static_cast<int>(s->logicalDotsPerInch() + 0.5);
    out.push_back(m);
  }
  return out;
}

int TQtScreensProvider::PixelsPerInch() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen the usual 96 is reported, so callers never scale by zero.
  return s ? static_cast<int>(s->logicalDotsPerInch() + 0.5) : 96;
}

bool TQtDesktopOpener::OpenUrl(const std::string& url) {
  // Checked again here: this opener must never start anything but a browser.
  if (!IsBrowsableUrl(url)) return false;
  // Strict mode rejects a malformed address instead of repairing it. QUrl stores the scheme in
  // lower case, which is why the plain comparisons below are enough.
  QUrl u(ToQ(url), QUrl::StrictMode);
  if (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty()) return false;
  return QDesktopServices::openUrl(u);
}

bool TQtDesktopOpener::OpenFolder(const std::string& path) {
  if (path.empty()) return false;
  // fromLocalFile keeps characters such as # and % as part of the path; parsed as a URL they would
  // change its meaning.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
}

std::string TQtClipboard::GetText() {
  QClipboard* c = QGuiApplication::clipboard();
  return c ? FromQ(c->text()) : std::string();
}

void TQtClipboard::SetText(const std::string& text) {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(ToQ(text));
}

bool TQtFileChooser::ChooseFolder(const std::string& caption, const std::string& initialFolder, std::string& folder) {
  QString dir = QFileDialog::getExistingDirectory(CompatActiveForm(), ToQ(caption), ToQ(initialFolder));
  // The output is overwritten on cancel as well and is then empty, so a caller that wants its old
  // folder must check the result.
  folder = FromQ(dir);
  return !dir.isEmpty();
}

bool TQtFileChooser::ChooseOpenFile(const std::string& caption, const std::string& initialFolder,
                                    const std::string& filter, std::string& file) {
  // The filter is passed through unchanged and so must be in Qt's form, with entries separated by
  // ";;".
  QString f = QFileDialog::getOpenFileName(CompatActiveForm(), ToQ(caption), ToQ(initialFolder), ToQ(filter));
  file = FromQ(f);
  return !f.isEmpty();
}

namespace {
TQtScreensProvider gScreens;
TQtDesktopOpener gOpener;
TQtClipboard gClipboard;
TQtFileChooser gChooser;
TQtRasterText gRasterText;

// Menu pictures for code below the toolkit (the catalog import).
class TQtMenuImageStore final : public IMenuImageStore {
 public:
  std::string ImportImage(const std::string& baseName, const std::string& sourceFile) override {
    return TAppMenuCustomImages::ImportImage(baseName, sourceFile);
  }
  void DeleteImage(const std::string& fileName) override { TAppMenuCustomImages::DeleteImage(fileName); }
};
TQtMenuImageStore gMenuImages;
TQtUserWait gUserWait;
}  // namespace

void InstallQtPlatformSeams() {
  SetUserWait(&gUserWait);
  SetScreensProvider(&gScreens);
  SetDesktopOpener(&gOpener);
  SetClipboardProvider(&gClipboard);
  SetFileChooser(&gChooser);
  SetRasterText(&gRasterText);
  SetMenuImageStore(&gMenuImages);
}

// Mirrors the install function setter by setter; a provider added there needs its null here.
void UninstallQtPlatformSeams() {
  SetUserWait(nullptr);
  SetScreensProvider(nullptr);
  SetDesktopOpener(nullptr);
  SetClipboardProvider(nullptr);
  SetFileChooser(nullptr);
  SetRasterText(nullptr);
  SetMenuImageStore(nullptr);
}

}  // namespace varnel
