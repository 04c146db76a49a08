/*
 * Keeps the look in effect in two process-wide atomics and converts it to and from the setting
 * texts. Loading runs from the settings through the parsers into SetUiTheme, which the query
 * functions then reflect. The luminance functions at the end do not depend on the theme.
 */
#include "ui/AppTheme.h"

#include <atomic>
#include <cmath>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {
std::atomic<uint8_t> gTheme{0};
std::atomic<bool> gMenuColors{false};

double Linear(int c) {
  // Turns an sRGB channel of 0 to 255 into linear light: 10 (0.0392) is still on the straight
  // part, 11 (0.0431) on the curve.
  double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// White on this luminance has a contrast of 1.05 / (0.1833 + 0.05), about 4.5 to 1.
constexpr double kLightThreshold = 0.1833;
}  // namespace

TAppUiTheme ParseUiTheme(const std::string& text) {
  std::string t = LowerAscii(text);
  if (t == "scoreboard") return TAppUiTheme::Scoreboard;
  if (t == "storybook") return TAppUiTheme::Storybook;
  return TAppUiTheme::Classic;
}

std::string UiThemeToText(TAppUiTheme theme) {
  switch (theme) {
    case TAppUiTheme::Scoreboard: return "scoreboard";
    case TAppUiTheme::Storybook: return "storybook";
    default: return "classic";
  }
}

bool ParseMenuColors(const std::string& text) { return SameTextAscii(text, "menu"); }

void SetUiTheme(TAppUiTheme theme, bool menuColors) {
  gTheme = static_cast<uint8_t>(theme);
  gMenuColors = menuColors;
}

void LoadUiTheme() {
  // Set before reading, so the classic look stays in effect if the reader throws.
  SetUiTheme(TAppUiTheme::Classic, false);
  const TStoredUiTheme stored = ReadStoredUiTheme();
  SetUiTheme(stored.Theme, stored.MenuColors);
}

TStoredUiTheme ReadStoredUiTheme() {
  TStoredUiTheme stored;
  stored.Theme = ParseUiTheme(TServerSessionService::GetAppSetting("ui_theme"));
  stored.MenuColors = ParseMenuColors(TServerSessionService::GetAppSetting("ui_theme_menu_colors"));
  return stored;
}

void SaveUiTheme(TAppUiTheme theme, bool menuColors) {
  // Keys and values pair up by position. "theme" reads back as false because ParseMenuColors
  // accepts only "menu".
  SetAppSettings({"ui_theme", "ui_theme_menu_colors"}, {UiThemeToText(theme), menuColors ? "menu" : "theme"});
}

TAppUiTheme GetUiTheme() { return static_cast<TAppUiTheme>(gTheme.load()); }
bool IsScoreboardTheme() { return GetUiTheme() == TAppUiTheme::Scoreboard; }
bool IsStorybookTheme() { return GetUiTheme() == TAppUiTheme::Storybook; }
bool IsStyledTheme() { return GetUiTheme() != TAppUiTheme::Classic; }
bool UseMenuColors() { return gMenuColors.load(); }

double RelativeLuminance(int r, int g, int b) {
  return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

TColor DarkenForContrast(TColor color, bool& isLight) {
  TColor c = CompatColorToRGB(color);
  if (IsReservedColor(c)) c = 0;
  const int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
  isLight = RelativeLuminance(r, g, b) > kLightThreshold;
  // Returns the argument, not its RGB form, so a reserved colour, counted as black above, comes
  // back as it was.
  if (!isLight) return color;
  // Scaling all channels by n/50 roughly keeps the hue. White stops at n = 23 with 117 in each
  // channel, since 122 at n = 24 is still too light; n = 0 is black and passes in any case.
  for (int n = 49; n >= 0; --n) {
    const int nr = r * n / 50, ng = g * n / 50, nb = b * n / 50;
    if (RelativeLuminance(nr, ng, nb) <= kLightThreshold) return RgbColor(nr, ng, nb);
  }
  return 0;
}

}  // namespace varnel
