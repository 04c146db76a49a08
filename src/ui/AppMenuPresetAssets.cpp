/*
 * Looks up preset pictures by key and scales picture files to exact sizes, keeping the results of
 * both. The manifest is read at the first lookup, and FindPreset serves the path, picture and
 * label queries. The scaler works from file paths alone: DrawImage and CreateBitmap go through
 * GetScaledBitmap, which calls LoadScaledBitmap on a cache miss. Failed loads are cached too, so a
 * repaired file is seen only after Reset or, for scaled pictures, InvalidateFile or ClearCache.
 */
#include "ui/AppMenuPresetAssets.h"

#include <QImageReader>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "core/JsonInput.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

struct TPresetState {
  bool Read = false;
  std::vector<TMenuPresetItemInfo> Presets;
  std::map<std::string, QImage> Pictures;
};

TPresetState& Presets() {
  static TPresetState state;
  return state;
}

// Key "<file>|<w>|<h>|<contain>"; a null image stands for "nothing".
std::map<std::string, QImage>& ScaledCache() {
  static std::map<std::string, QImage> cache;
  return cache;
}

// A member that is absent or not a string reads as empty, so it does not cost the entry its place
// in the list.
std::string TextMember(const nlohmann::json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_string()) return std::string();
  return it->get<std::string>();
}

void ReadManifest(TPresetState& s) {
  // Set before anything can fail, so a missing or broken manifest is tried once and not again at
  // every lookup until Reset.
  s.Read = true;
  s.Presets.clear();
  const std::string path = CombinePath(TAppMenuPresetAssets::GetPresetsDirectory(), "manifest.json");
  if (!FileExists(path)) return;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json root = ParseJsonInput(text.str());
    if (!root.is_object()) return;
    auto presets = root.find("presets");
    if (presets == root.end()) return;
    if (!presets->is_array()) return;
    // Filled aside and moved over at the end: one entry that is not an object rejects the whole
    // manifest, and no partial list is left behind.
    std::vector<TMenuPresetItemInfo> list;
    for (const auto& e : *presets) {
      if (!e.is_object()) return;
      list.push_back({TextMember(e, "key"), TextMember(e, "labelKo"), TextMember(e, "labelEn"),
                      TextMember(e, "category"), TextMember(e, "file")});
    }
    s.Presets = std::move(list);
  } catch (...) {
    s.Presets.clear();
  }
}

TPresetState& LoadedPresets() {
  TPresetState& s = Presets();
  if (!s.Read) ReadManifest(s);
  return s;
}

// The first match in manifest order wins, and a blank key matches nothing. The pointer leads into
// the preset list, so it must not be kept across Reset.
const TMenuPresetItemInfo* FindPreset(const std::string& key) {
  const std::string k = TrimText(key);
  if (k.empty()) return nullptr;
  for (const auto& p : LoadedPresets().Presets)
    if (SameTextAscii(p.Key, k)) return &p;
  return nullptr;
}

std::string PresetFilePath(const TMenuPresetItemInfo& p) {
  return CombinePath(TAppMenuPresetAssets::GetPresetsDirectory(), p.FileName);
}

}  // namespace

QImage LoadPictureFile(const std::string& fileName) {
  if (fileName.empty() || !FileExists(fileName)) return QImage();
  QImageReader reader(ToQ(fileName));
  // The content decides, not the extension: a PNG named "a.jpg" still loads. The list below then
  // turns away other formats that Qt's plugins could read.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format().toLower();
  if (format != "png" && format != "jpeg" && format != "jpg" && format != "bmp" && format != "gif") return QImage();
  QImage img;
  if (!reader.read(&img) || img.isNull()) return QImage();
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- presets ----

std::string TAppMenuPresetAssets::GetPresetsDirectory() {
  const std::string exeDir = GetExeDirectory();
  std::string up;
  // Tries five folders, nearest first, as the climb grows from nothing to "../../../../".
  for (int level = 0; level <= 4; ++level) {
    const std::string candidate = ExpandFileName(CombinePath(exeDir + up, "assets/menu-presets"));
    if (DirectoryExists(candidate)) return candidate;
    up += "../";
  }
  return ExpandFileName(CombinePath(exeDir, "assets/menu-presets"));
}

std::vector<TMenuPresetItemInfo> TAppMenuPresetAssets::GetPresets() { return LoadedPresets().Presets; }

std::string TAppMenuPresetAssets::GetPresetImagePath(const std::string& key) {
  const TMenuPresetItemInfo* p = FindPreset(key);
  return p ? PresetFilePath(*p) : std::string();
}

const QImage* TAppMenuPresetAssets::GetPresetPicture(const std::string& key) {
  const TMenuPresetItemInfo* p = FindPreset(key);
  if (!p) return nullptr;
  auto& pictures = LoadedPresets().Pictures;
  auto it = pictures.find(p->Key);
  // Stored under the manifest's spelling of the key, so " star " and "STAR" share one entry. A
  // failed load is stored as a null image, so callers must check isNull as well as the pointer.
  if (it == pictures.end()) it = pictures.emplace(p->Key, LoadPictureFile(PresetFilePath(*p))).first;
  return &it->second;
}

std::string TAppMenuPresetAssets::GetPresetLabel(const std::string& key) {
  const TMenuPresetItemInfo* p = FindPreset(key);
  return p ? p->LabelKo : TrimText(key);
}

// Pictures handed out by GetPresetPicture die here; the next lookup reads the manifest again.
// Scaled bitmaps are kept elsewhere and stay.
void TAppMenuPresetAssets::Reset() {
  TPresetState& s = Presets();
  s.Read = false;
  s.Presets.clear();
  s.Pictures.clear();
}

// ---- scaler ----

QImage TAppMenuImageScaler::LoadScaledBitmap(const std::string& fileName, int width, int height, bool contain) {
  if (fileName.empty() || width < 1 || height < 1) return QImage();
  const QImage picture = LoadPictureFile(fileName);
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return QImage();
  const double fx = static_cast<double>(width) / picture.width();
  const double fy = static_cast<double>(height) / picture.height();
  // For 200 x 100 into 50 x 50 the factors are 0.25 and 0.5. Contain takes 0.25 and gives 50 x 25;
  // cover takes 0.5 and gives 100 x 50.
  const double factor = contain ? std::min(fx, fy) : std::max(fx, fy);
  const int nw = std::max(1, static_cast<int>(std::lround(picture.width() * factor)));
  const int nh = std::max(1, static_cast<int>(std::lround(picture.height() * factor)));
  const QImage resampled = factor < 1 ? BoxResample(picture, nw, nh)
                                      : picture.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // Centres the result. In that example contain starts at y = 12, leaving clear bands, while cover
  // starts at x = -25, so 25 pixels are cut off on both sides.
  p.drawImage((width - nw) / 2, (height - nh) / 2, resampled);
  // The painter must let go of the image before it is returned.
  p.end();
  return out;
}

QImage TAppMenuImageScaler::GetScaledBitmap(const std::string& fileName, int width, int height, bool contain) {
  if (fileName.empty()) return QImage();
  // File names keep their case: the file system here tells "A.png" from "a.png".
  const std::string key = fileName + "|" + std::to_string(width) + "|" + std::to_string(height) + "|" +
                          (contain ? "1" : "0");
  auto& cache = ScaledCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // Empties everything instead of evicting one entry: with 96 stored, the next new key starts a
  // fresh cache. Images already returned stay usable, as QImage shares its pixel data by reference
  // count.
  if (static_cast<int>(cache.size()) >= kCacheLimit) cache.clear();
  QImage scaled = LoadScaledBitmap(fileName, width, height, contain);
  // A null result is stored as well, which saves reading a bad file at every repaint.
  cache.emplace(key, scaled);
  return scaled;
}

bool TAppMenuImageScaler::DrawImage(QPainter& canvas, const std::string& fileName, const QRect& rect, bool contain) {
  const QImage img = GetScaledBitmap(fileName, rect.width(), rect.height(), contain);
  if (img.isNull()) return false;
  canvas.drawImage(rect.topLeft(), img);
  return true;
}

QImage TAppMenuImageScaler::CreateBitmap(const std::string& fileName, int width, int height, bool contain,
                                         TColor background) {
  const QImage img = GetScaledBitmap(fileName, width, height, contain);
  if (img.isNull()) return QImage();
  // This format has no alpha, so the background has to be filled in before the picture is blended
  // over it.
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(ToQColor(CompatColorToRGB(background)));
  QPainter p(&out);
  p.drawImage(0, 0, img);
  p.end();
  return out;
}

void TAppMenuImageScaler::InvalidateFile(const std::string& fileName) {
  if (fileName.empty()) return;
  auto& cache = ScaledCache();
  // The map is sorted, so all sizes and modes of a file are neighbours starting at this prefix.
  // The "|" keeps "a.png" from also matching "a.png2".
  const std::string prefix = fileName + "|";
  for (auto it = cache.lower_bound(prefix); it != cache.end() && StartsWith(it->first, prefix);) it = cache.erase(it);
}

int TAppMenuImageScaler::CacheSize() { return static_cast<int>(ScaledCache().size()); }

void TAppMenuImageScaler::ClearCache() { ScaledCache().clear(); }

}  // namespace varnel
