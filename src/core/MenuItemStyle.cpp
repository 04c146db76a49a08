/*
 * Turns colour and file name texts into one strict form or an empty result, and does the colour
 * arithmetic for tiles. NormalizeHexColor is the single gate for colours: TryParseHexColor relies
 * on it, and ResolveMenuTextColor builds on both that and ColorLuma. The functions keep no state.
 */
#include "core/MenuItemStyle.h"

#include <algorithm>
#include <cstdio>

#include "core/StrUtils.h"

namespace varnel {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only for characters IsHexDigit accepts; whatever is left at the last line is taken as A to F.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsFileNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

std::string NormalizeHexColor(const std::string& text) {
  std::string s = TrimText(text);
  // " 3b82f6 " becomes "#3B82F6". "#abcde" also has six characters but gets no second "#", so the
  // length test rejects it.
  if (s.size() == 6 && s[0] != '#') s = "#" + s;
  if (s.size() != 7 || s[0] != '#') return std::string();
  if (!std::all_of(s.begin() + 1, s.end(), IsHexDigit)) return std::string();
  return UpperAscii(s);
}

bool TryParseHexColor(const std::string& text, TColor& color) {
  const std::string hex = NormalizeHexColor(text);
  if (hex.empty()) {
    color = clWhite;
    return false;
  }
  // For "#3B82F6", pair(1) is 3 * 16 + 11 = 59.
  auto pair = [&](size_t at) { return HexValue(hex[at]) * 16 + HexValue(hex[at + 1]); };
  color = RgbColor(pair(1), pair(3), pair(5));
  return true;
}

std::string ColorToHex(TColor color) {
  const TColor c = CompatColorToRGB(color) & 0xFFFFFF;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

TColor LightenColor(TColor color, int delta) {
  const TColor c = CompatColorToRGB(color) & 0xFFFFFF;
  auto channel = [delta](int v) { return std::clamp(v + delta, 0, 255); };
  return RgbColor(channel(RedOf(c)), channel(GreenOf(c)), channel(BlueOf(c)));
}

int ColorLuma(TColor color) {
  const TColor c = CompatColorToRGB(color) & 0xFFFFFF;
  // The weights add up to 1000, so the result stays within 0..255.
  return (299 * RedOf(c) + 587 * GreenOf(c) + 114 * BlueOf(c)) / 1000;
}

TColor ResolveMenuTextColor(const std::string& buttonHex, const std::string& fontHex) {
  TColor c = clWhite;
  if (TryParseHexColor(fontHex, c)) return c;
  // "#C0C0C0" has luma 192 and counts as light, "#808080" has 128 and gets white.
  if (TryParseHexColor(buttonHex, c)) return ColorLuma(c) >= 140 ? TColor{0x3B82F6} : clWhite;
  return 0x3B82F6;
}

std::string SanitizeImageFileName(const std::string& text) {
  const std::string s = TrimText(text);
  // "C:\pics\tea.png" gives "tea.png"; text ending in a separator leaves an empty name and is
  // rejected.
  const size_t cut = s.find_last_of("\\/:");
  const std::string name = cut == std::string::npos ? s : s.substr(cut + 1);
  if (name.empty() || name.size() > 128) return std::string();
  if (name.find("..") != std::string::npos) return std::string();
  if (!std::all_of(name.begin(), name.end(), IsFileNameChar)) return std::string();
  return name;
}

}  // namespace varnel
