// The colour texts and picture file names of menu items: normalising and
// parsing "#RRGGBB", writing colours back, lightening, the readable price
// colour, and the file-name check that keeps pictures in their folder.
#include <gtest/gtest.h>

#include "core/MenuItemStyle.h"

namespace varnel {
namespace {

// Outer blanks are trimmed, one leading # is optional, and exactly six hex digits must remain;
// anything else gives an empty text. "##3B82F" fails because after the first # the six characters
// still include a #.
TEST(MenuItemStyleTest, HexColoursAreNormalisedAndParsed) {
  const std::pair<const char*, const char*> cases[] = {
      {"#3b82f6", "#3B82F6"}, {"3b82f6", "#3B82F6"}, {"  #A0b1C2 ", "#A0B1C2"}, {"#3B82F", ""},
      {"#3B82F6A", ""},       {"3B82FG", ""},        {"#GGGGGG", ""},           {"", ""},
      {"##3B82F", ""},        {"red", ""},           {"#3B 2F6", ""},
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(NormalizeHexColor(text), hex) << '"' << text << '"';

  TColor c = 0;
  EXPECT_TRUE(TryParseHexColor("3b82f6", c));
  EXPECT_EQ(c, 0x3B82F6u);
  c = 0;
  // c is set to 0 beforehand to show that a failed parse writes white into it and does not leave
  // the old value.
  EXPECT_FALSE(TryParseHexColor("", c));
  EXPECT_EQ(c, 0xFFFFFFu);
  c = 0;
  EXPECT_FALSE(TryParseHexColor("#12345Z", c));
  EXPECT_EQ(c, 0xFFFFFFu);
}

TEST(MenuItemStyleTest, ColoursAreWrittenLightenedAndClamped) {
  EXPECT_EQ(ColorToHex(0x0A0B0C), "#0A0B0C");
  EXPECT_EQ(ColorToHex(clBtnFace), "#F0F0F0") << "system colours resolve";
  // The amount is added to each channel and held within 0 to 255: 240 + 24 = 264 becomes 255,
  // while 240 - 24 = 216 is D8.
  EXPECT_EQ(LightenColor(0xF0F0F0, 24), 0xFFFFFFu);
  EXPECT_EQ(LightenColor(0xF0F0F0, -24), 0xD8D8D8u);
  // Channel by channel: 59 - 10 = 49 (31), 130 - 10 = 120 (78), 246 - 10 = 236 (EC).
  EXPECT_EQ(LightenColor(0x3B82F6, -10), 0x3178ECu);
  EXPECT_EQ(LightenColor(0x3B82F6, -24), 0x236ADEu);
  EXPECT_EQ(LightenColor(0x100510, -24), 0x000000u);
  EXPECT_EQ(ColorToHex(LightenColor(clBtnFace, 15)), "#FFFFFF");
}

TEST(MenuItemStyleTest, ThePriceColourFollowsTheItemsColours) {
  struct TCase {
    const char* Button;
    const char* Font;
    TColor Expected;
  } cases[] = {
      {"", "", 0x3B82F6},             {"#FFE58F", "", 0x3B82F6},  // yellow: light
      {"#1E3A8A", "", 0xFFFFFF},      {"#3B82F6", "", 0xFFFFFF},  // luma 121
      {"#8C8C8C", "", 0x3B82F6},      {"#8B8B8B", "", 0xFFFFFF},  // 140 and 139
      {"#1E3A8A", "#FF0000", 0xFF0000}, {"", "00FF00", 0x00FF00},
      {"#1E3A8A", "bad", 0xFFFFFF},
  };
  // A valid font colour wins. Otherwise the button decides: luma 140 or more, or no button colour,
  // gives the blue 3B82F6, and 139 or less gives white. The font "bad" does not parse, so the dark
  // button turns the text white.
  for (const auto& c : cases) EXPECT_EQ(ResolveMenuTextColor(c.Button, c.Font), c.Expected) << c.Button << "/" << c.Font;
  EXPECT_EQ(ColorLuma(0x3B82F6), 121);
}

// What follows the last slash, backslash or colon is kept and trimmed, then checked. Inner blanks,
// percent signs, Korean letters and ".." anywhere in the name give an empty text. The limit is 128
// characters: 124 + 4 passes, 125 + 4 does not.
TEST(MenuItemStyleTest, OnlyBareSafeFileNamesPass) {
  const std::pair<std::string, std::string> cases[] = {
      {"latte.png", "latte.png"},
      {"  Latte_2-b.JPG ", "Latte_2-b.JPG"},
      {"C:\\Users\\pos\\latte.png", "latte.png"},
      {"/etc/menu/latte.png", "latte.png"},
      {"C:latte.png", "latte.png"},
      {"../x.png", "x.png"},
      {"..\\..\\x.png", "x.png"},
      {"..", ""},
      {"a..b.png", ""},
      {"x.png/..", ""},
      {"my latte.png", ""},
      {"라떼.png", ""},
      {"latte.png\n", "latte.png"},
      {"lat%te.png", ""},
      {"", ""},
      {"folder/", ""},
      {std::string(124, 'a') + ".png", std::string(124, 'a') + ".png"},
      {std::string(125, 'a') + ".png", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(SanitizeImageFileName(text), name) << '"' << text << '"';
}

}  // namespace
}  // namespace varnel
