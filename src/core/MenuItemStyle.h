#pragma once
// What the menu catalog stores about an item's looks, as text: its tile and
// text colours ("#RRGGBB") and the file name of its own picture. These
// routines read, write and check those texts; screens, the catalog sync and
// the product card share them.
#include <string>

#include "core/AppColor.h"

namespace varnel {

// "#" and six upper-case hex digits; six digits without "#" are accepted.
// Anything else gives an empty text.
std::string NormalizeHexColor(const std::string& text);
// The colour of a text NormalizeHexColor accepts; otherwise false and white.
bool TryParseHexColor(const std::string& text, TColor& color);
// "#RRGGBB" of the colour resolved to RGB.
std::string ColorToHex(TColor color);
// Delta added to each channel, clamped to 0..255 (negative darkens).
TColor LightenColor(TColor color, int delta);
// The price colour of a tile: the item's own text colour when it parses;
// else blue on a light tile and white on a dark one; blue without colours.
TColor ResolveMenuTextColor(const std::string& buttonHex, const std::string& fontHex);
// (299 R + 587 G + 114 B) / 1000 of a resolved colour.
int ColorLuma(TColor color);

// The bare file name of the text (after the last "\", "/" or drive colon),
// when it is 1 to 128 characters of A-Z, a-z, 0-9, ".", "_" and "-" without
// ".."; otherwise empty. Nothing that passes can name another folder.
std::string SanitizeImageFileName(const std::string& text);

}  // namespace varnel
