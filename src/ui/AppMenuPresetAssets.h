#pragma once
// Pictures of menu items: the preset pictures that ship with the program
// (listed by "manifest.json" in assets/menu-presets beside the program), and
// the scaler that turns any picture file into a bitmap of an exact size, in
// cover or contain mode, with one process-wide cache of scaled bitmaps for
// preset and user pictures alike. UI thread only; the caches have no lock.
// Nothing here raises: missing or broken files give empty results.
#include <QImage>
#include <QPainter>
#include <QRect>

#include <string>
#include <vector>

#include "ui/AppColor.h"

namespace varnel {

struct TMenuPresetItemInfo {
  std::string Key;
  std::string LabelKo;
  std::string LabelEn;
  std::string Category;
  std::string FileName;
};

class TAppMenuPresetAssets {
 public:
  // assets/menu-presets beside the program, else the same folders up to
  // four levels higher (a build tree), else the path beside the program.
  static std::string GetPresetsDirectory();
  // The manifest's presets in order; read once per process.
  static std::vector<TMenuPresetItemInfo> GetPresets();
  // The picture path of the preset whose key matches (ignoring case and
  // surrounding blanks); empty when none does. The file may be missing.
  static std::string GetPresetImagePath(const std::string& key);
  // The preset's loaded picture (cached, owned by the cache), or nullptr for
  // an unknown key. A missing or broken file gives an empty picture.
  static const QImage* GetPresetPicture(const std::string& key);
  // The Korean label of the preset; the trimmed key when none matches.
  static std::string GetPresetLabel(const std::string& key);

  // Forgets the manifest and pictures (shutdown, tests).
  static void Reset();
};

class TAppMenuImageScaler {
 public:
  // The picture scaled into width x height: cover fills the box and cuts
  // the overflow, contain fits inside with transparent margins. A null image
  // when there is nothing to draw (remembered until InvalidateFile).
  static QImage GetScaledBitmap(const std::string& fileName, int width, int height, bool contain);
  // Blends the scaled picture at the rectangle's top-left; false without one.
  static bool DrawImage(QPainter& canvas, const std::string& fileName, const QRect& rect, bool contain);
  // The scaled picture over the background colour, as a new opaque image;
  // a null image without one.
  static QImage CreateBitmap(const std::string& fileName, int width, int height, bool contain, TColor background);
  // Drops every cached size and mode of the file.
  static void InvalidateFile(const std::string& fileName);

  // The picture scaled as above, without the cache.
  static QImage LoadScaledBitmap(const std::string& fileName, int width, int height, bool contain);
  static int CacheSize();
  static void ClearCache();
  // More entries than this empty the cache before the next one is added.
  static constexpr int kCacheLimit = 96;
};

// A picture file decoded with alpha (PNG, JPEG, BMP, GIF); null on failure.
QImage LoadPictureFile(const std::string& fileName);

}  // namespace varnel
