// The ESC/POS builder read back through the tokenizer: every command of the
// table, text in the code pages, wrapping and columns, barcodes and native QR
// codes, raster documents, and the preview text beside the bytes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/StrUtils.h"
#include "printing/AppEscPosBuilder.h"
#include "support/EscPosTokens.h"
#include "support/ExternalTools.h"
#include "support/FakeRasterText.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

using test::DescribeEscPos;
using test::EscPosNames;
using test::TokenizeEscPos;

std::vector<test::TEscPosToken> Tokens(TAppEscPosBuilder& b) { return TokenizeEscPos(b.GetBytes()); }

// Relies on each preview line ending in "\r\n". The text "a\r\n\r\n" gives {"a", ""}, so blank
// lines are kept, while an empty text gives no lines at all.
std::vector<std::string> PreviewLines(TAppEscPosBuilder& b) {
  std::vector<std::string> lines;
  std::string text = b.GetPreviewText();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The result holds raw bytes in the builder's code page, not UTF-8, so compare it with code page
// bytes such as "Caf\x82 W" and use PreviewLines for readable text.
std::string Text(const std::vector<test::TEscPosToken>& tokens) {
  const auto bytes = test::EscPosText(tokens);
  return std::string(bytes.begin(), bytes.end());
}

TEST(EscPosBuilder, CommandTable) {
  struct {
    const char* Encoding;
    void (*Build)(TAppEscPosBuilder&);
    const char* Described;
  } cases[] = {
      {"cp949", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\n"},
      {"raster", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\n"},
      {"pc437", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\nESC t 0\n"},
      {"pc850", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\nESC t 2\n"},
      {"wpc1252", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\nESC t 16\n"},
      {"pc858", [](TAppEscPosBuilder& b) { b.Initialize(); }, "ESC @\nESC t 19\n"},
      {"cp949",
       [](TAppEscPosBuilder& b) {
         b.SetAlign(1);
         b.SetAlign(2);
         // Only 0, 1 and 2 are alignments; the row expects 7 to be sent as 0 rather than passed on
         // to the printer.
         b.SetAlign(7);
       },
       "ESC a 1\nESC a 2\nESC a 0\n"},
      {"raster", [](TAppEscPosBuilder& b) { b.SetAlign(1); }, "ESC a 1\n"},
      {"cp949",
       [](TAppEscPosBuilder& b) {
         b.SetBold(true);
         b.SetBold(false);
       },
       "ESC E 1\nESC E 0\n"},
      {"raster",
       [](TAppEscPosBuilder& b) {
         // Raster text reaches the printer as pixels, so bold and size must leave no command in
         // the stream. Alignment is different: the row above expects ESC a even in raster mode.
         b.SetBold(true);
         b.SetTextSize(true, true);
       },
       ""},
      {"cp949",
       [](TAppEscPosBuilder& b) {
         // GS ! packs both flags in one byte: double width adds 16 and double height adds 1. Both
         // together give 17, width alone 16, height alone 1.
         b.SetTextSize(true, true);
         b.SetTextSize(true, false);
         b.SetTextSize(false, true);
         b.SetTextSize(false, false);
       },
       "GS ! 17\nGS ! 16\nGS ! 1\nGS ! 0\n"},
      {"cp949", [](TAppEscPosBuilder& b) { b.FeedLines(2); }, "LF\nLF\n"},
      {"cp949", [](TAppEscPosBuilder& b) { b.FeedAndCut(); }, "ESC d 4\nESC i\n"},
  };
  // A fresh builder for each row keeps alignment, bold or size set by one case from leaking into
  // the next.
  for (const auto& c : cases) {
    TAppEscPosBuilder b(42, c.Encoding);
    c.Build(b);
    EXPECT_EQ(DescribeEscPos(Tokens(b)), c.Described) << c.Encoding;
  }
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  EXPECT_EQ(DescribeEscPos(TokenizeEscPos(pulse)), "ESC p 0 25 250\n");
}

TEST(EscPosBuilder, NativeQrCommandsCarryExactlyThePayload) {
  const std::string payload = "https://varnel.ai/r?o=2024-0001&s=카페";
  TAppEscPosBuilder b(42, "cp949");
  b.SetAlign(1);
  // The sizes 0 and 20 lie on either side of the accepted range 1 to 16, and both are clamped
  // instead of refused.
  b.WriteQrCode(payload, 0);
  b.WriteQrCode("x", 20);
  const auto tokens = Tokens(b);
  // Each code takes seven tokens: the alignment sent again, five GS ( k commands (model, size,
  // level, store, print) and a line feed. SetAlign is token 0, so the first code fills 1 to 7 and
  // the second 8 to 14, which puts the second size command at 10.
  ASSERT_EQ(EscPosNames(tokens),
            "ESC a|ESC a|GS ( k|GS ( k|GS ( k|GS ( k|GS ( k|LF|ESC a|GS ( k|GS ( k|GS ( k|GS ( k|GS ( k|LF");
  EXPECT_EQ(tokens[1].Args, (std::vector<uint8_t>{1}));                       // the current alignment
  EXPECT_EQ(tokens[2].Args, (std::vector<uint8_t>{0x31, 0x41, 0x32, 0x00}));  // model 2
  EXPECT_EQ(tokens[3].Args, (std::vector<uint8_t>{0x31, 0x43, 1}));           // size 0 -> 1
  EXPECT_EQ(tokens[4].Args, (std::vector<uint8_t>{0x31, 0x45, 0x31}));        // level M
  EXPECT_EQ(tokens[5].Args, (std::vector<uint8_t>{0x31, 0x50, 0x30}));
  // The payload holds Korean text and the builder is set to cp949, yet the bytes must match the
  // UTF-8 source: QR data bypasses the code page conversion that text lines go through.
  EXPECT_EQ(std::string(tokens[5].Data.begin(), tokens[5].Data.end()), payload);
  EXPECT_EQ(tokens[6].Args, (std::vector<uint8_t>{0x31, 0x51, 0x30}));  // print
  EXPECT_EQ(tokens[10].Args, (std::vector<uint8_t>{0x31, 0x43, 16}));   // size 20 -> 16
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{"[QR: " + payload + "]", "[QR: x]"}));

  // The store-data length counts the three parameter bytes: 512 bytes go, 513 do not.
  TAppEscPosBuilder limit(42, "cp949");
  limit.WriteQrCode(std::string(512, 'Q'), 4);
  limit.WriteQrCode(std::string(513, 'Q'), 4);
  limit.WriteQrCode("", 4);
  // The header check below builds a vector from two iterators, which must belong to the same
  // container, so the bytes are held in a local.
  const TPrintBytes bytes = limit.GetBytes();
  const auto lt = TokenizeEscPos(bytes);
  // Seven tokens are exactly one code, so the 513-byte and the empty payload wrote nothing, not
  // even an alignment. No SetAlign comes first here, which makes the store command token 4 instead
  // of 5.
  ASSERT_EQ(lt.size(), 7u);
  EXPECT_EQ(lt[4].Data.size(), 512u);
  // Skips ESC a (3 bytes), model (5 header + 4 = 9), size (5 + 3 = 8) and level (8) to reach the
  // store command at offset 28. Its length is sent low byte first, so 515 appears as 03 02.
  const std::vector<uint8_t> header(bytes.begin() + 3 + 9 + 8 + 8, bytes.begin() + 3 + 9 + 8 + 8 + 5);
  EXPECT_EQ(header, (std::vector<uint8_t>{0x1D, 0x28, 0x6B, 0x03, 0x02}));  // 515 = 0x0203
  EXPECT_EQ(PreviewLines(limit).size(), 1u);
}

TEST(EscPosBuilder, KoreanTextIsCodePage949AsIconvGivesIt) {
  const std::string line = "아메리카노 2잔 9,000원";
  TAppEscPosBuilder b(42, "cp949");
  b.WriteLine(line);
  const auto tokens = Tokens(b);
  ASSERT_EQ(EscPosNames(tokens), "TEXT|LF");
  const std::string iconv = test::FindProgram("iconv");
  // GTEST_SKIP returns from the test, so without iconv the token check above still counts but the
  // byte and preview checks below do not run.
  if (iconv.empty()) GTEST_SKIP() << "iconv is not installed";
  test::TTempDir dir;
  // The file gets no trailing newline, so the output of iconv can be compared with the text bytes
  // alone, without the LF token.
  test::WriteFileBytes(dir.File("line.txt"), line);
  auto r = test::RunTool({iconv, "-f", "UTF-8", "-t", "CP949", dir.File("line.txt")});
  ASSERT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Text(tokens), r.StdOut);
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{line}));
}

// For pc850 and pc437 the replacement shows in both outputs: "€" becomes "EUR" and "₩" becomes
// "W". For cp949 only the bytes get "?", and the preview keeps the original characters, so the
// preview is not a mirror of the bytes there.
TEST(EscPosBuilder, CharactersACodePageLacks) {
  struct {
    const char* Encoding;
    const char* Line;
    const char* Bytes;    // as sent
    const char* Preview;  // what the preview shows
  } cases[] = {
      {"pc850", "Total 5,00 €", "Total 5,00 EUR", "Total 5,00 EUR"},
      {"pc437", "Café ₩", "Caf\x82 W", "Café W"},
      {"cp949", "Café ₩500", "Caf? ?500", "Café ₩500"},  // no folding: the default character
  };
  for (const auto& c : cases) {
    TAppEscPosBuilder b(42, c.Encoding);
    b.WriteLine(c.Line);
    EXPECT_EQ(Text(Tokens(b)), c.Bytes) << c.Encoding;
    EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{c.Preview})) << c.Encoding;
  }
}

TEST(EscPosBuilder, WidthAndWrapping) {
  // Widths are printer columns, not bytes or code points. A combining accent adds nothing to its
  // "e", control characters count 0, halfwidth katakana 1 each, and Hangul, Han, fullwidth letters
  // and the emoji 2 each.
  struct {
    const char* Text;
    int Width;
  } widths[] = {{"abc", 3},  {"가나다", 6}, {"e\xCC\x81", 1}, {"\x01\x7F", 0}, {"ｶﾀｶﾅ", 4},
                {"ＡＢ", 4}, {"😀", 2},      {"〿", 1},         {"中文", 4},     {"", 0}};
  for (const auto& w : widths) EXPECT_EQ(TAppEscPosBuilder::DisplayWidth(w.Text), w.Width) << w.Text;

  // CR LF, a lone CR and a lone LF each end one line. A tab becomes a space and other control
  // characters vanish. Empty text still yields one empty line. A wide character is never split: at
  // width 5, "가나" fills 4 columns and the fifth stays unused.
  struct {
    const char* Text;
    int Width;
    std::vector<std::string> Lines;
  } wraps[] = {
      {"hello world foo", 12, {"hello world", "foo"}},
      // A word that ends at the edge with more to come breaks at the space before it.
      {"hello world foo", 11, {"hello", "world foo"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // a long word is cut
      {"a\r\nb\rc\n\nd", 10, {"a", "b", "c", "", "d"}},
      {"x\ty\x01z", 10, {"x yz"}},
      {"", 5, {""}},
      {"가나다라", 5, {"가나", "다라"}},
      {"ab    cd", 3, {"ab", "cd"}},  // spaces after a break are skipped
  };
  for (const auto& w : wraps) {
    std::vector<std::string> lines;
    TAppEscPosBuilder::WrapText(w.Text, w.Width, lines);
    EXPECT_EQ(lines, w.Lines) << w.Text << " @" << w.Width;
  }
  std::vector<std::string> lines;
  try {
    // Width 1 could not hold even one Hangul syllable, which needs two columns, so it has to be
    // refused rather than wrapped.
    TAppEscPosBuilder::WrapText("x", 1, lines);
    FAIL() << "width 1 must raise";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Receipt columns must be at least 2");
  }
  // Padding counts columns: "가" is three bytes but two columns wide, so two fill characters bring
  // it to 4. Text already wider than the target comes back uncut.
  EXPECT_EQ(TAppEscPosBuilder::PadLeft("가", 4), "  가");
  EXPECT_EQ(TAppEscPosBuilder::PadRight("가", 4, '.'), "가..");
  EXPECT_EQ(TAppEscPosBuilder::PadLeft("abcdef", 4), "abcdef");
}

TEST(EscPosBuilder, LinesWrapToTheColumnsAndDoubleWidthHalvesThem) {
  const std::string hangul22 = [] {
    std::string s;
    for (int i = 0; i < 22; ++i) s += "가";
    return s;
  }();
  TAppEscPosBuilder b(42, "cp949");
  // 22 syllables need 44 columns; 21 of them fill the 42 exactly and the last one moves to a
  // second line.
  b.WriteLine(hangul22);
  b.SetTextSize(true, false);
  // Double width leaves 42 / 2 = 21 columns, so 30 characters split into 21 and 9.
  b.WriteLine(std::string(30, 'x'));
  EXPECT_EQ(EscPosNames(Tokens(b)), "TEXT|LF|TEXT|LF|GS !|TEXT|LF|TEXT|LF");
  const auto lines = PreviewLines(b);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(TAppEscPosBuilder::DisplayWidth(lines[0]), 42);
  EXPECT_EQ(lines[1], "가");
  EXPECT_EQ(lines[2], std::string(21, 'x'));
  EXPECT_EQ(lines[3], std::string(9, 'x'));

  TAppEscPosBuilder empty(42, "cp949");
  empty.WriteLine("");
  EXPECT_EQ(EscPosNames(Tokens(empty)), "LF");
  EXPECT_EQ(empty.GetPreviewText(), "\r\n");
}

TEST(EscPosBuilder, PreviewLinesFollowTheAlignment) {
  TAppEscPosBuilder b(20, "cp949");
  b.SetAlign(1);
  b.WriteLine("영수증");  // width 6: 7 spaces before
  b.SetTextSize(true, false);
  b.WriteLine("합계");  // doubled width 8: 6 spaces before
  // Back at normal size, "end" counts 3 columns and right alignment puts 20 - 3 = 17 spaces before
  // it.
  b.SetTextSize(false, false);
  b.SetAlign(2);
  b.WriteLine("end");
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{"       영수증", "      합계", "                 end"}));
}

TEST(EscPosBuilder, LeftRightAndItemRows) {
  TAppEscPosBuilder b(20, "cp949");
  // Outer spaces are trimmed before the gap is worked out: 4 columns left and 5 right leave 20 - 9
  // = 11 spaces between.
  b.WriteLeftRight("합계  ", "  9,000 ");
  b.WriteLeftRight("1234567890", "abcdefghij");  // gap 0: left, then right right-aligned
  b.WriteItemRow("라떼", "2", "9,000", false);
  // "120,000" is 7 wide and needs a space before it, so the amount column grows to 8 and the name
  // column shrinks to 20 - 3 - 8 = 9. The name no longer fits and is wrapped over the full 20
  // columns above the figures.
  b.WriteItemRow("아주 긴 메뉴 이름입니다", "10", "120,000", false);
  // The last argument forces the name onto its own line, even though "물" would fit the 11-column
  // name field.
  b.WriteItemRow("물", "1", "0", true);
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{
                                 "합계           9,000",
                                 "1234567890",
                                 "          abcdefghij",
                                 "라떼         2 9,000",  // name 11, quantity 3, amount 6
                                 "아주 긴 메뉴",          // too long: its own lines
                                 "이름입니다",
                                 "          10 120,000",  // the amount column widened to 8
                                 "물",
                                 "             1     0",
                             }));
}

TEST(EscPosBuilder, SeparatorsUseTheLineWidth) {
  TAppEscPosBuilder b(30, "cp949");
  // A width of 0 means the whole line, here 30 dashes; any other value in this test is taken as it
  // stands.
  b.WriteSeparator(0);
  b.WriteSeparator(5);
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{std::string(30, '-'), "-----"}));
  EXPECT_EQ(EscPosNames(Tokens(b)), "TEXT|LF|TEXT|LF");
}

TEST(EscPosBuilder, BarcodesPrintAsPicturesAndTooWideOnesAsText) {
  test::TTempDir dir;
  struct {
    int Columns;
    const char* Data;
    const char* Printed;  // empty: nothing at all
    bool AsText;
  } cases[] = {
      {42, "ab-12#", "AB-12", false},  // upper-cased, "#" dropped
      {32, "2024011500012", "2024011500012", false},
      {42, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789ABCDEFGHIJKLMNOPQRSTUV", false},  // cut to 32
      {32, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789ABCDEFGHIJKLMNOPQRSTUV", true},   // 442 dots > 384
      {42, "#@!", "", false},
  };
  for (const auto& c : cases) {
    TAppEscPosBuilder b(c.Columns, "cp949");
    b.SetAlign(1);
    b.WriteBarcode(c.Data);
    const auto tokens = Tokens(b);
    const auto preview = PreviewLines(b);
    // When no valid character is left, the only token is the one from SetAlign: no picture, no
    // line feed and no preview line.
    if (std::string(c.Printed).empty()) {
      EXPECT_EQ(EscPosNames(tokens), "ESC a") << c.Data;
      EXPECT_TRUE(preview.empty());
      continue;
    }
    if (c.AsText) {
      EXPECT_EQ(EscPosNames(tokens), "ESC a|TEXT|LF") << c.Data;
      EXPECT_EQ(Text(tokens), c.Printed);
      EXPECT_EQ(preview.size(), 1u);
      EXPECT_EQ(TrimText(preview[0]), c.Printed);
      continue;
    }
    ASSERT_EQ(EscPosNames(tokens), "ESC a|ESC a|GS v 0") << c.Data;
    EXPECT_EQ(tokens[1].Args, (std::vector<uint8_t>{1}));
    // Up to 35 columns the picture is 48 bytes or 384 dots wide, above that 64 bytes or 512 dots.
    // That is why the same 32 characters, 442 dots wide, print as bars at 42 columns but as text
    // at 32.
    EXPECT_EQ(tokens[2].RasterWidthBytes, c.Columns <= 35 ? 48 : 64);
    EXPECT_EQ(preview, (std::vector<std::string>{std::string("[BARCODE:") + c.Printed + "]"}));
    const std::string file = dir.File("barcode.pbm");
    test::WritePbm(test::StackRasterBands(tokens), file);
    EXPECT_EQ(test::ZbarDecode(file), std::string("CODE-39:") + c.Printed);
  }
}

TEST(EscPosBuilder, RasterDocumentsAreOnePictureSplitAtQrCodesAndCuts) {
  test::TFakeRasterText fake;
  TAppEscPosBuilder b(32, "raster");
  b.Initialize();
  b.SetAlign(1);
  b.SetBold(true);
  b.WriteLine("카페 바르넬");
  b.SetBold(false);
  b.SetAlign(0);
  b.WriteSeparator(0);
  b.WriteItemRow("아메리카노", "2", "9,000", false);
  b.WriteLeftRight("합계", "9,000");
  b.WriteLine("");
  b.FeedLines(2);
  b.WriteBarcode("20240115");
  // A native QR code cannot sit inside a picture, so the rows gathered so far are sent first and
  // the line after it starts a second picture, which FeedAndCut sends before the cut.
  b.WriteQrCode("https://varnel.ai", 6);
  b.WriteLine("감사합니다");
  b.FeedAndCut();
  const auto tokens = Tokens(b);
  // One picture of 292 rows, sent as two bands: 8 + text 32 + separator 20 + item 32
  // + two columns 32 + empty text 32 + feed 64 + barcode 64 + 8.
  ASSERT_EQ(EscPosNames(tokens),
            "ESC @|ESC a|ESC a|GS v 0|GS v 0|ESC a|GS ( k|GS ( k|GS ( k|GS ( k|GS ( k|LF|GS v 0|ESC d|ESC i");
  EXPECT_EQ(tokens[3].RasterWidthBytes, 48);
  EXPECT_EQ(tokens[3].RasterRows, 256);
  EXPECT_EQ(tokens[4].RasterRows, 36);
  // The first line keeps the bold and centring in force when it was written, although both were
  // reset long before the bytes were read.
  EXPECT_EQ(fake.Calls[0].Text, "카페 바르넬");
  EXPECT_TRUE(fake.Calls[0].Font.Bold);
  EXPECT_EQ(fake.Calls[0].Align, TRasterAlign::Center);
  // The two blank lines come from FeedLines(2). WriteLine("") takes up rows in the picture but
  // adds nothing to the preview.
  EXPECT_EQ(PreviewLines(b), (std::vector<std::string>{
                                 "          카페 바르넬",
                                 std::string(32, '-'),
                                 "아메리카노  2  9,000",
                                 "합계" + std::string(23, ' ') + "9,000",
                                 "",
                                 "",
                                 "[BARCODE:20240115]",
                                 "[QR: https://varnel.ai]",
                                 "감사합니다",
                             }));
  // The barcode in the first picture scans.
  test::TTempDir dir;
  // By the heights listed above, the barcode block covers rows 220 to 283 and so crosses the band
  // edge at row 256. It can only scan whole if the bands are stacked without a gap.
  test::WritePbm(test::StackRasterBands(tokens), dir.File("doc.pbm"));
  EXPECT_EQ(test::ZbarDecode(dir.File("doc.pbm")), "CODE-39:20240115");
}

TEST(EscPosBuilder, RasterWidthFollowsTheColumns) {
  // 35 and 36 pin the step between the two widths. 0 columns gets the wide picture, while 1 gets
  // the narrow one.
  for (auto [columns, bytes] : {std::pair{35, 48}, std::pair{36, 64}, std::pair{1, 48}, std::pair{0, 64}}) {
    TAppEscPosBuilder b(columns, "raster");
    b.WriteSeparator(0);
    const auto tokens = Tokens(b);
    ASSERT_EQ(tokens.size(), 1u) << columns;
    EXPECT_EQ(tokens[0].RasterWidthBytes, bytes) << columns;
  }
  TAppEscPosBuilder b(42, "raster");
  b.WriteLine("");
  EXPECT_EQ(b.GetPreviewText(), "") << "an empty raster line adds no preview line";
  // Even an empty line takes a full 32-row text height, between the 8-row margins at top and
  // bottom.
  EXPECT_EQ(Tokens(b)[0].RasterRows, 8 + 32 + 8);
  EXPECT_EQ(Tokens(b).size(), 1u) << "rendered once; a second GetBytes adds nothing";
}

}  // namespace
}  // namespace varnel
