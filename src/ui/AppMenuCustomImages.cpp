/*
 * Brings users' picture files into one folder and serves them decoded from a process-wide cache.
 * ImportImage checks the source, writes it under a cleaned name, then drops what the caches knew
 * of that name and deletes the base name's files with other extensions. GetPicture loads on first
 * use and remembers failures as well, so a changed file shows up only after InvalidateImage or
 * ClearCaches.
 */
#include "ui/AppMenuCustomImages.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "core/LocalSchemaManager.h"
#include "core/MenuItemStyle.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"
#include "ui/AppMenuPresetAssets.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// A name is in at most one of the two: GetPicture files it under Pictures or Missing after one
// load attempt.
struct TCustomImageCache {
  std::map<std::string, QImage> Pictures;
  std::set<std::string> Missing;
};

TCustomImageCache& Cache() {
  static TCustomImageCache cache;
  return cache;
}

constexpr size_t kMaxBaseNameChars = 96;

bool IsBaseNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The folder part is cut off first, so a dot in a folder name is not taken for an extension.
// "Photo.JPEG" gives ".jpeg", dot included; a name without a dot gives an empty string.
std::string LowerExtension(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot));
}

// The stored name and its path, both empty when the name is refused.
bool StoredTarget(const std::string& name, std::string& stored, std::string& path) {
  stored = SanitizeImageFileName(name);
  path = stored.empty() ? std::string() : TAppMenuCustomImages::GetImagePath(stored);
  return !stored.empty() && !path.empty();
}

// A picture shrunk so that its longer side is the limit, as a BMP file.
void WriteShrunkBmp(const QImage& picture, const std::string& target) {
  // A 1024 x 512 picture gives r = 4 and so 256 x 128. The floor of 1 below matters for thin
  // pictures: at 2000 x 2 the short side would round to 0.
  const double r = std::max(picture.width(), picture.height()) / static_cast<double>(TAppMenuCustomImages::kMaxStoredSide);
  const int nw = std::max(1, static_cast<int>(std::lround(picture.width() / r)));
  const int nh = std::max(1, static_cast<int>(std::lround(picture.height() / r)));
  const QImage shrunk = BoxResample(picture, nw, nh).convertToFormat(QImage::Format_ARGB32);
  if (!shrunk.save(ToQ(target), "BMP")) throw std::runtime_error("could not write the picture");
}

}  // namespace

std::string TAppMenuCustomImages::GetImagesDirectory() {
  return ExpandFileName(CombinePath(TLocalSchemaManager::GetDataDirectory(), "menu-images"));
}

std::string TAppMenuCustomImages::GetImagePath(const std::string& fileName) {
  const std::string name = SanitizeImageFileName(fileName);
  if (name.empty()) return std::string();
  // The trailing separator is part of the guard: without it a sibling folder such as
  // "menu-images2" would pass the prefix test.
  const std::string folder = IncludeTrailingPathDelimiter(GetImagesDirectory());
  const std::string path = ExpandFileName(folder + name);
  // The second guard: whatever the name, the path stays inside the folder.
  if (path.size() <= folder.size() || !StartsWith(path, folder)) return std::string();
  return path;
}

const QImage* TAppMenuCustomImages::GetPicture(const std::string& fileName) {
  const std::string name = SanitizeImageFileName(fileName);
  if (name.empty()) return nullptr;
  TCustomImageCache& c = Cache();
  if (c.Missing.count(name)) return nullptr;
  auto it = c.Pictures.find(name);
  if (it != c.Pictures.end()) return &it->second;
  const std::string path = GetImagePath(name);
  QImage picture = path.empty() ? QImage() : LoadPictureFile(path);
  if (picture.isNull()) {
    c.Missing.insert(name);
    return nullptr;
  }
  // Map entries stay put while others are added, so the returned pointer lasts until this name is
  // invalidated or the caches are cleared.
  return &c.Pictures.emplace(name, std::move(picture)).first->second;
}

// Refused characters are dropped, not replaced: "My Icon #1" becomes "MyIcon1". A name made only
// of non-ASCII letters comes out empty, and ImportImage then refuses it.
std::string TAppMenuCustomImages::SanitizeBaseName(const std::string& baseName) {
  std::string out;
  for (char ch : TrimText(baseName))
    if (IsBaseNameChar(ch) && out.size() < kMaxBaseNameChars) out += ch;
  return out;
}

std::string TAppMenuCustomImages::ImportImage(const std::string& baseName, const std::string& sourceFile) {
  const std::string base = SanitizeBaseName(baseName);
  if (TrimText(baseName).empty() || base.empty() || !FileExists(sourceFile)) return std::string();
  try {
    const int64_t size = GetFileSize64(sourceFile);
    if (size < 0 || size > kMaxImportBytes) return std::string();
    const QImage picture = LoadPictureFile(sourceFile);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return std::string();
    const std::string folder = GetImagesDirectory();
    ForceDirectories(folder);

    std::string stored, target;
    // One side over the limit is enough. A 256 x 256 picture is still copied byte for byte and
    // keeps its format.
    const bool large = picture.width() > kMaxStoredSide || picture.height() > kMaxStoredSide;
    if (large) {
      if (!StoredTarget(base + ".bmp", stored, target)) return std::string();
    } else {
      std::string ext = LowerExtension(sourceFile);
      // The clean-up loop below looks for ".jpg" only, so ".jpeg" must not be stored as a separate
      // spelling.
      if (ext == ".jpeg") ext = ".jpg";
      if (!StoredTarget(base + ext, stored, target)) return std::string();
    }
    WriteFileWhole(target, [&](const std::string& temp) {
      if (large)
        WriteShrunkBmp(picture, temp);
      else
        CopyFileBytes(sourceFile, temp);
      return true;
    });

    // Comes after the write: an old picture or a "missing" mark under this name would otherwise go
    // on being served.
    InvalidateImage(stored);
    // Leaves one file per base name: importing a PNG as "logo" deletes an earlier "logo.jpg". The
    // test against the stored name spares the file just written.
    for (const char* ext : {".png", ".jpg", ".bmp", ".gif"}) {
      const std::string other = SanitizeImageFileName(base + ext);
      if (!other.empty() && other != stored) DeleteImage(other);
    }
    return stored;
  } catch (...) {
    return std::string();
  }
}

void TAppMenuCustomImages::DeleteImage(const std::string& fileName) {
  InvalidateImage(fileName);
  const std::string path = GetImagePath(fileName);
  if (!path.empty() && FileExists(path)) DeleteFileCompat(path);
}

void TAppMenuCustomImages::InvalidateImage(const std::string& fileName) {
  const std::string name = SanitizeImageFileName(fileName);
  if (name.empty()) return;
  TCustomImageCache& c = Cache();
  c.Pictures.erase(name);
  c.Missing.erase(name);
  const std::string path = GetImagePath(name);
  // The scaler keys its cache by full path, so the scaled sizes have to be dropped separately,
  // under the path GetImagePath gives.
  if (!path.empty()) TAppMenuImageScaler::InvalidateFile(path);
}

void TAppMenuCustomImages::ClearCaches() {
  Cache().Pictures.clear();
  Cache().Missing.clear();
}

}  // namespace varnel
