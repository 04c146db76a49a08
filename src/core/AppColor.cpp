#include "core/AppColor.h"

#include <cstdio>

namespace varnel {

namespace {

// The classic light scheme: screens were designed against these values.
TColor SystemColorValue(uint32_t index) {
  switch (index) {
    case 0x00: return 0xC8C8C8;  // scroll bar
    case 0x01: return 0x000000;  // desktop
    case 0x02: return 0x99B4D1;  // active caption
    case 0x03: return 0xBFCDDB;  // inactive caption
    case 0x04: return 0xF0F0F0;  // menu
    case 0x05: return 0xFFFFFF;  // window
    case 0x06: return 0x646464;  // window frame
    case 0x07: return 0x000000;  // menu text
    case 0x08: return 0x000000;  // window text
    case 0x09: return 0x000000;  // caption text
    case 0x0A: return 0xB4B4B4;  // active border
    case 0x0B: return 0xF4F7FC;  // inactive border
    case 0x0C: return 0xABABAB;  // application workspace
    case 0x0D: return 0x0078D7;  // highlight
    case 0x0E: return 0xFFFFFF;  // highlight text
    case 0x0F: return 0xF0F0F0;  // button face
    case 0x10: return 0xA0A0A0;  // button shadow
    case 0x11: return 0x6D6D6D;  // grey text
    case 0x12: return 0x000000;  // button text
    case 0x13: return 0x000000;  // inactive caption text
    case 0x14: return 0xFFFFFF;  // button highlight
    case 0x15: return 0x696969;  // 3-D dark shadow
    case 0x16: return 0xE3E3E3;  // 3-D light
    case 0x17: return 0x000000;  // info text
    case 0x18: return 0xFFFFE1;  // info background
    default: return 0x000000;
  }
}

}  // namespace

TColor CompatColorToRGB(TColor color) {
  if (IsReservedColor(color)) return color;
  if (IsSystemColor(color)) return SystemColorValue(color & 0xFF);
  return color & 0xFFFFFF;
}

std::string ColorToText(TColor color) {
  if (color == clNone) return "none";
  if (color == clDefault) return "default";
  TColor c = CompatColorToRGB(color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

}  // namespace varnel
