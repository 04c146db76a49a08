#pragma once
// Users' own menu pictures: imported into "menu-images" in the data folder
// under safe names, served as loaded pictures from a cache, and deleted.
// The catalog keeps only the stored file name. A stored name never leaves
// the folder: it must pass SanitizeImageFileName, and its path must still
// lie inside the folder. UI thread only; nothing here raises.
#include <QImage>

#include <cstdint>
#include <string>

namespace varnel {

class TAppMenuCustomImages {
 public:
  // <data folder>/menu-images, without a trailing separator.
  static std::string GetImagesDirectory();
  // The full path of a stored name; empty for a name that is refused.
  static std::string GetImagePath(const std::string& fileName);
  // The loaded picture (owned by the cache) or nullptr; a name whose file
  // is missing or unreadable is remembered as missing until invalidated.
  static const QImage* GetPicture(const std::string& fileName);
  // Copies (up to 256 px a side) or shrinks (to a 256 px BMP) the source
  // into the folder under the base name; replaces earlier pictures of the
  // base name. The stored name, or empty on any failure.
  static std::string ImportImage(const std::string& baseName, const std::string& sourceFile);
  static void DeleteImage(const std::string& fileName);
  static void InvalidateImage(const std::string& fileName);

  // Letters, digits, "_" and "-" of the base name, at most 96.
  static std::string SanitizeBaseName(const std::string& baseName);
  // Forgets every cached picture (shutdown, tests).
  static void ClearCaches();

  static constexpr int64_t kMaxImportBytes = 5242880;
  static constexpr int kMaxStoredSide = 256;
};

}  // namespace varnel
