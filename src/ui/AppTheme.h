#pragma once
// The program's three looks (classic, scoreboard, storybook) and whether
// menu tiles use each menu item's own colours. Set at start-up from the
// settings, read by every control when it builds itself.
#include <cstdint>
#include <string>

#include "ui/AppColor.h"

namespace varnel {

enum class TAppUiTheme : uint8_t { Classic = 0, Scoreboard = 1, Storybook = 2 };

// Classic and theme colours first, then ui_theme and ui_theme_menu_colors
// through the cached settings reader.
void LoadUiTheme();
// Writes both keys in one transaction; the values in effect stay until the
// next LoadUiTheme.
void SaveUiTheme(TAppUiTheme theme, bool menuColors);
// What is stored now (cached settings reader), whatever is in effect.
struct TStoredUiTheme {
  TAppUiTheme Theme = TAppUiTheme::Classic;
  bool MenuColors = false;
};
TStoredUiTheme ReadStoredUiTheme();
// The values in effect, set directly (start-up code and tests).
void SetUiTheme(TAppUiTheme theme, bool menuColors);

TAppUiTheme GetUiTheme();
bool IsScoreboardTheme();
bool IsStorybookTheme();
bool IsStyledTheme();
bool UseMenuColors();

// "scoreboard" and "storybook" in any case; anything else is classic.
TAppUiTheme ParseUiTheme(const std::string& text);
std::string UiThemeToText(TAppUiTheme theme);
// "menu" in any case.
bool ParseMenuColors(const std::string& text);

// WCAG 2.0 relative luminance of an 8-bit colour.
double RelativeLuminance(int r, int g, int b);
// A light colour (luminance above 0.1833) darkened step by step until white
// text reads on it; a dark one unchanged.
TColor DarkenForContrast(TColor color, bool& isLight);

// Theme-dependent colour tables pick their column with this.
template <typename T>
const T& ByTheme(const T& classic, const T& scoreboard, const T& storybook) {
  switch (GetUiTheme()) {
    case TAppUiTheme::Scoreboard: return scoreboard;
    case TAppUiTheme::Storybook: return storybook;
    default: return classic;
  }
}

}  // namespace varnel
