#pragma once
// Colours of the program: the toolkit's controls and the colour texts of the
// menu catalog. A colour is written #RRGGBB and held as 0x00RRGGBB; two
// reserved values stand for "draw nothing" and "use the built-in fallback",
// and system colours carry 0xFF in the top byte with their index below (they
// resolve to fixed RGB values, the same everywhere).
#include <cstdint>
#include <string>

namespace varnel {

using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clSystemColorFlag = 0xFF000000;
constexpr TColor clScrollBar = 0xFF000000;
constexpr TColor clBackground = 0xFF000001;
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;
constexpr TColor clBtnHighlight = 0xFF000014;

constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == clSystemColorFlag; }
constexpr bool IsReservedColor(TColor c) { return c == clNone || c == clDefault; }
constexpr TColor RgbColor(int r, int g, int b) {
  return (static_cast<TColor>(r & 0xFF) << 16) | (static_cast<TColor>(g & 0xFF) << 8) | static_cast<TColor>(b & 0xFF);
}
constexpr int RedOf(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr int GreenOf(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(TColor c) { return static_cast<int>(c & 0xFF); }

// A colour resolved to plain RGB: system colours take their fixed value;
// none and default stay as they are (the caller decides what they mean).
TColor CompatColorToRGB(TColor color);

// "#RRGGBB" of a resolved colour (none and default give "none" / "default").
std::string ColorToText(TColor color);

}  // namespace varnel
