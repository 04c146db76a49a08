/*
 * Turns icon files and built-in SVG text into tinted images, and keeps the icon lists that buttons
 * share. LoadIconBitmap finds a PNG, shrinks it with BoxResample and uses only its alpha, so one
 * file serves every colour. TdmUiAssets builds the common lists in its constructor and the others
 * on first request, and owns them all. A single instance sits behind UiAssets(); EnsureUiAssets
 * creates it and installs two global hooks through which other code can ask for recoloured lists.
 * Icons are addressed by their position in the name sets, so the order of those sets is part of
 * the contract.
 */
#include "ui/UiAssets.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/MenuItemStyle.h"
#include "core/PathUtils.h"
#include "ui/ControlCompat.h"
#include "core/PlatformCompat.h"

namespace varnel {

// Positions here are the indexes in PrimaryIcons and its white, disabled and recoloured variants.
// Add new names at the end, or every later index shifts.
const std::vector<std::string>& NavigationIconSet() {
  static const std::vector<std::string> set = {
      "description_24dp_1F1F1F.svg",
      "shopping_bag_24dp_1F1F1F.svg",
      "settings_24dp_1F1F1F.svg",
      "table_restaurant_24dp_1F1F1F.svg",
      "shopping_bag_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "shopping_bag_off_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "settings_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "storefront_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "assignment_turned_in_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "receipt_long_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "monitoring_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "confirmation_number_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "smart_toy_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
  };
  return set;
}

// SetAddIcon and SetRemoveIcon use positions 0 and 1 of this set through WhiteIcons.
const std::vector<std::string>& ActionIconSet() {
  static const std::vector<std::string> set = {
      "add_24dp_1F1F1F.svg",
      "delete_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "login_24dp_1F1F1F.svg",
      "logout_24dp_1F1F1F.svg",
      "pending_actions_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "nav_chevron_left_48px.svg",
      "nav_chevron_right_48px.svg",
      "hide_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
  };
  return set;
}

// SetAddIcon and SetRemoveIcon rely on positions 11 (add) and 12 (remove). The dark list and its
// variants all share this order.
const std::vector<std::string>& GeneralIconSet() {
  static const std::vector<std::string> set = {
      "refresh_24dp_1F1F1F.svg",
      "edit_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "delete_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "person_outline_24dp_1F1F1F.svg",
      "percent_discount_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "card_giftcard_24dp_1F1F1F.svg",
      "pending_actions_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "close_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "arrow_back_ios_new_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "keyboard_arrow_down_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "keyboard_arrow_up_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "add_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "remove_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "hide_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "nav_chevron_left_48px.svg",
      "nav_chevron_right_48px.svg",
      "more_vert_24dp_1F1F1F.svg",
      "nav_chevron_up_48px.svg",
      "nav_chevron_down_48px.svg",
      "backspace_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
      "menu_24dp_1F1F1F.svg",
  };
  return set;
}

namespace {

// Swaps the extension for ".png", or appends it when there is none. A dot counts only after the
// last slash: "a.b/icon" becomes "a.b/icon.png", not "a.png".
std::string PngNameOf(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name.substr(0, dot) + ".png";
  return name + ".png";
}

}  // namespace

// Shrinks by averaging, for each target pixel, the source area it covers; enlarging in either
// direction goes to Qt's smooth scaling instead. The result is premultiplied ARGB on each path,
// which LoadIconBitmap needs to read its scan lines as QRgb.
QImage BoxResample(const QImage& source, int width, int height) {
  // With premultiplied colour, transparent pixels add nothing to the sums, so edges don't pick up
  // the hidden colour of clear pixels.
  QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (src.width() == width && src.height() == height) return src;
  if (src.width() < width || src.height() < height)
    return src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  const double sx = static_cast<double>(src.width()) / width;
  const double sy = static_cast<double>(src.height()) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double a = 0, r = 0, g = 0, b = 0, area = 0;
      // Partly covered rows and columns count by their covered share. Going from 48 to 20 pixels,
      // sx is 2.4, so x = 0 takes source columns 0 and 1 whole and 0.4 of column 2. The min with
      // the source size stops rounding in y1 or x1 from reading past the edge.
      for (int yy = static_cast<int>(y0); yy < std::min(src.height(), static_cast<int>(std::ceil(y1))); ++yy) {
        const double wy = std::min(y1, yy + 1.0) - std::max(y0, static_cast<double>(yy));
        const auto* sl = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
        for (int xx = static_cast<int>(x0); xx < std::min(src.width(), static_cast<int>(std::ceil(x1))); ++xx) {
          const double w = wy * (std::min(x1, xx + 1.0) - std::max(x0, static_cast<double>(xx)));
          const QRgb px = sl[xx];
          a += qAlpha(px) * w;
          r += qRed(px) * w;
          g += qGreen(px) * w;
          b += qBlue(px) * w;
          area += w;
        }
      }
      if (area <= 0) area = 1;
      // Adding 0.5 before the cast rounds to the nearest value; the cast alone would cut down and
      // darken the icon slightly.
      line[x] = qRgba(static_cast<int>(r / area + 0.5), static_cast<int>(g / area + 0.5),
                      static_cast<int>(b / area + 0.5), static_cast<int>(a / area + 0.5));
    }
  }
  return out;
}

namespace {

// The mask keeps the number to six digits, which with the closing zero fit the buffer.
// GetRecoloredIconList uses the result as part of its cache key.
std::string HexOf(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(CompatColorToRGB(c) & 0xFFFFFF));
  return buf;
}

// Owns the one module. It is null before EnsureUiAssets and again after FreeUiAssets.
std::unique_ptr<TdmUiAssets> gAssets;

// The four-colour "G" and the Kakao speech bubble, drawn for this program.
const char kGoogleLogoSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 48 48\">"
    "<g fill=\"none\" stroke-width=\"8\">"
    "<path stroke=\"#EA4335\" d=\"M9.90 18.87A15 15 0 0 1 35.49 14.36\"/>"
    "<path stroke=\"#FBBC05\" d=\"M13.39 34.61A15 15 0 0 1 9.90 18.87\"/>"
    "<path stroke=\"#34A853\" d=\"M34.61 34.61A15 15 0 0 1 13.39 34.61\"/>"
    "<path stroke=\"#4285F4\" d=\"M39 24A15 15 0 0 1 34.61 34.61\"/>"
    "</g><rect x=\"24\" y=\"20\" width=\"19\" height=\"8\" fill=\"#4285F4\"/></svg>";
const char kKakaoLogoSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
    "<ellipse cx=\"12\" cy=\"10.5\" rx=\"9.5\" ry=\"7.5\" fill=\"#000000\"/>"
    "<path d=\"M7 15.5L5.8 21l5.2-3.6z\" fill=\"#000000\"/></svg>";

}  // namespace

// Looks beside the program first and then in each parent folder up to the root, so the nearest
// copy wins: from "/opt/app/bin" it tries that folder, "/opt/app", "/opt" and "/". On failure path
// is left empty.
bool FindIconFile(const std::string& name, std::string& path) {
  path.clear();
  const std::string relative = "assets/icons/png/" + PngNameOf(name);
  std::string folder = GetExeDirectory();
  while (!folder.empty()) {
    std::string candidate = CombinePath(folder, relative);
    if (CompatFileExists(candidate)) {
      path = candidate;
      return true;
    }
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string parent = ExtractFileDir(trimmed);
    if (parent.empty()) parent = "/";
    // At the root the parent is the folder itself; without this test the loop would never end.
    if (parent == trimmed || parent == folder) break;
    folder = parent;
  }
  return false;
}

// Sizes below 1 become 1, so callers get an image they can paint on.
QImage PrepareTransparentBitmap(int width, int height) {
  QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// Gives a clear image of the requested size when the file is missing or can't be read. AddIcon
// still adds that image, so later icons keep their indexes.
QImage LoadIconBitmap(const std::string& name, int width, int height, TColor color) {
  QImage result = PrepareTransparentBitmap(width, height);
  std::string path;
  if (!FindIconFile(name, path)) return result;
  QImage png;
  if (!png.load(ToQ(path), "PNG") || png.isNull()) return result;
  QImage sized = BoxResample(png, result.width(), result.height());
  const TColor rgb = CompatColorToRGB(color);
  const int cr = RedOf(rgb), cg = GreenOf(rgb), cb = BlueOf(rgb);
  for (int y = 0; y < sized.height(); ++y) {
    const auto* sl = reinterpret_cast<const QRgb*>(sized.constScanLine(y));
    auto* dl = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < sized.width(); ++x) {
      const int a = qAlpha(sl[x]);
      // The target format is premultiplied, so each channel is scaled by alpha: red 59 at alpha
      // 128 is stored as 59 * 128 / 255 = 29.
      dl[x] = qRgba(cr * a / 255, cg * a / 255, cb * a / 255, a);
    }
  }
  return result;
}

void SetupImageList(TAppImageList* list, int width, int height) {
  if (list) list->SetSize(width, height);
}

void AddIcon(TAppImageList* list, const std::string& name, TColor color) {
  if (list) list->Add(LoadIconBitmap(name, list->Width(), list->Height(), color));
}

// A null label or list, or an index outside the list, leaves the label as it was. The icon is
// fitted into the label only if the label already has a size, so set its bounds first.
void AssignIconToImage(QLabel* image, TAppImageList* list, int index) {
  if (!image || !list || index < 0 || index >= list->Count()) return;
  QImage icon = PrepareTransparentBitmap(list->Width(), list->Height());
  {
    // The inner scope ends the painter before the image is converted to a pixmap.
    QPainter p(&icon);
    list->Draw(p, 0, 0, index, true);
  }
  QPixmap pm = QPixmap::fromImage(icon);
  if (image->width() > 0 && image->height() > 0)
    pm = pm.scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  image->setAttribute(Qt::WA_TranslucentBackground, false);
  image->setAlignment(Qt::AlignCenter);
  image->setPixmap(pm);
}

int IconBrightness(TColor color) { return ColorLuma(color); }

// Builds the fixed lists up front, which loads and tints each file named in them; the variants in
// other colours wait for their getters.
TdmUiAssets::TdmUiAssets() {
  PrimaryIcons = BuildSet(NavigationIconSet(), 0x3B82F6);
  AddPrimaryIcons = BuildSet({"add_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg"}, 0x3B82F6);
  RemoveDangerIcons = BuildSet({"remove_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
                                "delete_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg"},
                               0xEF4444);
  WhiteIcons = BuildSet(ActionIconSet(), 0xFFFFFF);
  DarkIcons = BuildSet(GeneralIconSet(), 0x1F2937);
  ChevronsWhite = BuildSet({"nav_chevron_left_48px.svg", "nav_chevron_right_48px.svg"}, 0xFFFFFF);
  ChevronsMuted =
      BuildSet({"nav_chevron_left_48px.svg", "nav_chevron_right_48px.svg", "search_24dp_1F1F1F.svg"}, 0x6B7280);
  HideDark16 = BuildSet({"hide_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg"}, 0x1F2937, 16);
  HideWhite16 = BuildSet({"hide_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg"}, 0xFFFFFF, 16);
}

TdmUiAssets::~TdmUiAssets() = default;  // every list is a child of the module

TAppImageList* TdmUiAssets::NewList(int size) { return new TAppImageList(size, size, this); }

TAppImageList* TdmUiAssets::BuildSet(const std::vector<std::string>& names, TColor color, int size) {
  TAppImageList* list = NewList(size);
  SetupImageList(list, size, size);
  for (const auto& n : names) AddIcon(list, n, color);
  return list;
}

// Built on the first call and then reused, so repeated calls return the same pointer.
// GetRecoloredIconList and GetContrastIconList depend on that, as they recognise lists by address.
TAppImageList* TdmUiAssets::GetDarkIconsWhite() {
  if (!FDarkIconsWhite) FDarkIconsWhite = BuildSet(GeneralIconSet(), 0xFFFFFF);
  return FDarkIconsWhite;
}
TAppImageList* TdmUiAssets::GetDarkIconsDisabled() {
  if (!FDarkIconsDisabled) FDarkIconsDisabled = BuildSet(GeneralIconSet(), 0x8F93D8);
  return FDarkIconsDisabled;
}
TAppImageList* TdmUiAssets::GetDarkIconsDanger() {
  if (!FDarkIconsDanger) FDarkIconsDanger = BuildSet(GeneralIconSet(), 0xFFB4AB);
  return FDarkIconsDanger;
}
TAppImageList* TdmUiAssets::GetPrimaryIconsWhite() {
  if (!FPrimaryIconsWhite) FPrimaryIconsWhite = BuildSet(NavigationIconSet(), 0xFFFFFF);
  return FPrimaryIconsWhite;
}
TAppImageList* TdmUiAssets::GetPrimaryIconsDisabled() {
  if (!FPrimaryIconsDisabled) FPrimaryIconsDisabled = BuildSet(NavigationIconSet(), 0xD4D6F6);
  return FPrimaryIconsDisabled;
}

// Works out which name set a list came from and returns that set in the given colour, or nullptr
// for a reserved colour or a list it doesn't know. Lists it built itself are not recognised
// either, so pass the original list, not an earlier result.
TAppImageList* TdmUiAssets::GetRecoloredIconList(TAppImageList* list, TColor color) {
  if (!list || IsReservedColor(color)) return nullptr;
  std::string variant;
  // The variants may still be null, but list is not, so an unbuilt one can't match by accident.
  if (list == DarkIcons || (list && (list == FDarkIconsWhite || list == FDarkIconsDisabled || list == FDarkIconsDanger)))
    variant = "dark";
  else if (list == PrimaryIcons || list == FPrimaryIconsWhite || list == FPrimaryIconsDisabled)
    variant = "primary";
  else if (list == WhiteIcons)
    variant = "white";
  else
    return nullptr;
  // All dark variants share one key per colour, such as "dark:1F2937", so recolouring the white
  // variant finds the list made for DarkIcons. Entries stay, with their lists, as long as the
  // module.
  const std::string key = variant + ":" + HexOf(color);
  auto it = FRecolorCache.find(key);
  if (it != FRecolorCache.end()) return it->second;
  const std::vector<std::string>& set =
      variant == "dark" ? GeneralIconSet() : variant == "primary" ? NavigationIconSet() : ActionIconSet();
  TAppImageList* built = BuildSet(set, CompatColorToRGB(color));
  FRecolorCache[key] = built;
  return built;
}

// Returns a recoloured list only where the icons would clash with the given colour's brightness;
// nullptr means no replacement. White icons are replaced at 96 or less and dark ones at 176 or
// more, so dark icons at 175 get nullptr.
TAppImageList* TdmUiAssets::GetContrastIconList(TAppImageList* list, TColor color) {
  if (!list || IsReservedColor(color)) return nullptr;
  const bool light = list == WhiteIcons || (FDarkIconsWhite && list == FDarkIconsWhite);
  const bool dark = list == DarkIcons;
  if (!light && !dark) return nullptr;
  const int b = IconBrightness(color);
  if ((light && b <= 96) || (dark && b >= 176)) return GetRecoloredIconList(list, color);
  return nullptr;
}

TdmUiAssets& UiAssets() {
  EnsureUiAssets();
  return *gAssets;
}

// Further calls do nothing while the module exists. The hooks test gAssets themselves and answer
// nullptr without it.
void EnsureUiAssets() {
  if (gAssets) return;
  gAssets = std::make_unique<TdmUiAssets>();
  GetDisabledIconList = [](TAppImageList* list, TColor color) -> TAppImageList* {
    return gAssets ? gAssets->GetRecoloredIconList(list, color) : nullptr;
  };
  GetTintedIconList = [](TAppImageList* list, TColor color) -> TAppImageList* {
    return gAssets ? gAssets->GetContrastIconList(list, color) : nullptr;
  };
}

bool UiAssetsCreated() { return gAssets != nullptr; }

// The hooks go first, so nobody can reach the module while it is being destroyed. Its lists die
// with it, so pointers obtained earlier must not be used afterwards; a later UiAssets() builds a
// new module.
void FreeUiAssets() {
  GetDisabledIconList = nullptr;
  GetTintedIconList = nullptr;
  gAssets.reset();
}

namespace {
// Does nothing for a null button. Without clearCaption the button keeps its caption beside the
// icon.
void SetIconOn(TAppBaseButton* button, TAppImageList* list, int index, bool clearCaption, int iconSpacing) {
  if (!button) return;
  button->SetImages(list);
  button->SetImageIndex(index);
  button->SetIconSpacing(iconSpacing);
  if (clearCaption) button->SetCaption(QString());
}
}  // namespace

// Style 0 is white, 1 the primary colour, and any other value dark. The index changes with the
// list because each follows its own name set.
void SetAddIcon(TAppBaseButton* button, int style, bool clearCaption, int iconSpacing) {
  TdmUiAssets& a = UiAssets();
  if (style == 0)
    SetIconOn(button, a.WhiteIcons, 0, clearCaption, iconSpacing);
  else if (style == 1)
    SetIconOn(button, a.AddPrimaryIcons, 0, clearCaption, iconSpacing);
  else
    SetIconOn(button, a.DarkIcons, 11, clearCaption, iconSpacing);
}

// The white set has no minus sign, so style 0 shows the delete icon at index 1; the other styles
// show "remove".
void SetRemoveIcon(TAppBaseButton* button, int style, bool clearCaption, int iconSpacing) {
  TdmUiAssets& a = UiAssets();
  if (style == 0)
    SetIconOn(button, a.WhiteIcons, 1, clearCaption, iconSpacing);
  else if (style == 1)
    SetIconOn(button, a.RemoveDangerIcons, 0, clearCaption, iconSpacing);
  else
    SetIconOn(button, a.DarkIcons, 12, clearCaption, iconSpacing);
}

// Text that isn't valid SVG leaves just the background, which is clear for a reserved colour. The
// drawing is stretched to the full square.
QImage RenderSvgText(const QByteArray& svgText, int size, TColor background) {
  const int s = std::max(size, 1);
  QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
  img.fill(IsReservedColor(background) ? QColor(Qt::transparent) : ToQColor(background));
  QSvgRenderer svg(svgText);
  if (svg.isValid()) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    svg.render(&p, QRectF(0, 0, s, s));
  }
  return img;
}

QImage SocialLogoBitmap(bool isGoogle, int size, TColor background) {
  return RenderSvgText(QByteArray(isGoogle ? kGoogleLogoSvg : kKakaoLogoSvg), size, background);
}

QImage SocialLogoBadge(bool isGoogle, int size, TColor background) {
  const int s = std::max(size, 1);
  QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
  img.fill(IsReservedColor(background) ? QColor(Qt::transparent) : ToQColor(background));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(isGoogle ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xFE, 0xE5, 0x00));
  // Half a pixel short of the edge on each side, so the smoothed rim isn't cut off: at size 40 the
  // disc runs from 0.5 to 39.5.
  const double radius = (s - 1) * 0.5;
  p.drawEllipse(QPointF(s * 0.5, s * 0.5), radius, radius);
  const int side = static_cast<int>(std::lround(s * (isGoogle ? 0.62 : 0.6)));
  QImage logo = SocialLogoBitmap(isGoogle, side, clNone);
  p.drawImage((s - side) / 2, (s - side) / 2, logo);
  return img;
}

}  // namespace varnel
