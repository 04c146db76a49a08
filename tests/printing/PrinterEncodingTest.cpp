// The six printer encodings: the table, folding what a code page lacks, and
// the bytes each code page gives, checked against iconv where it has them.
#include <gtest/gtest.h>

#include "printing/PrinterEncoding.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel {
namespace {

std::string Hex(const TPrintBytes& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

TEST(PrinterEncoding, TableAndLookup) {
  ASSERT_EQ(PrinterEncodingCount(), 6);
  struct {
    const char* Code;
    int CodePage, EscPos;
    bool Fold;
  } rows[] = {{"cp949", 949, -1, false},   {"raster", 65001, -1, false}, {"pc858", 858, 19, true},
              {"wpc1252", 1252, 16, true}, {"pc850", 850, 2, true},      {"pc437", 437, 0, true}};
  for (int i = 0; i < 6; ++i) {
    const TPrinterEncodingInfo e = GetPrinterEncoding(i);
    EXPECT_EQ(e.Code, rows[i].Code);
    EXPECT_EQ(e.CodePage, rows[i].CodePage) << e.Code;
    EXPECT_EQ(e.EscPosTable, rows[i].EscPos) << e.Code;
    EXPECT_EQ(e.FoldToCodePage, rows[i].Fold) << e.Code;
  }
  EXPECT_EQ(GetPrinterEncoding(6).Code, "cp949");
  EXPECT_EQ(GetPrinterEncoding(-1).Code, "cp949");
  EXPECT_EQ(FindPrinterEncoding("  PC437 ").Code, "pc437");
  EXPECT_EQ(FindPrinterEncoding("Raster").Code, "raster");
  EXPECT_EQ(FindPrinterEncoding("utf8").Code, "cp949");
  EXPECT_EQ(FindPrinterEncoding("").Code, "cp949");
}

TEST(PrinterEncoding, FoldsWhatTheCodePageLacks) {
  struct {
    const char* Encoding;
    const char* Text;
    const char* Folded;
  } cases[] = {
      {"pc437", "5€", "5EUR"},
      {"pc437", "₩4,500", "W4,500"},
      {"pc437", "Joe’s “caf”", "Joe's \"caf\""},
      {"pc437", "ã", "a"},          // not in 437: its base letter
      {"pc437", "é", "é"},          // 437 holds it
      {"pc437", "e\xCC\x81", "e"},  // a combining accent goes
      {"pc437", "😀!", "?!"},        // one surrogate pair, one "?"
      {"pc437", "a…b", "a...b"},
      {"pc437", "2×3", "2x3"},
      {"pc437", "Đồng", "Dong"},  // fixed D, then the decomposed o
      {"pc437", "한", "?"},       // no fold for Hangul
      {"pc437", "a—b‐c", "a-b-c"},
      {"pc437", "\xC2\xA0·", "\xC2\xA0·"},  // 437 holds both, no substitution needed
      {"wpc1252", "é€", "é€"},              // 1252 holds both
      {"wpc1252", "₩ ő ł", "W o ?"},        // ő decomposes, ł does not
      {"pc850", "€ ñ", "EUR ñ"},
      {"pc858", "€", "€"},          // 858 is 850 with the euro
      {"cp949", "€é₩한", "€é₩한"},  // no folding for the Korean page
      {"raster", "€é₩한", "€é₩한"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FoldTextForCodePage(FindPrinterEncoding(c.Encoding), c.Text), c.Folded) << c.Encoding << " " << c.Text;
}

TEST(PrinterEncoding, BytesOfEachCodePage) {
  struct {
    const char* Encoding;
    const char* Text;
    const char* Hex;
  } cases[] = {
      {"pc858", "€", "D5"},       {"pc850", "ñ", "A4"},    {"pc437", "é", "82"},
      {"wpc1252", "€é", "80 E9"}, {"pc437", "€", "3F"},  // unfolded, it has no byte: the default character
      {"cp949", "가", "B0 A1"},   {"cp949", "€", "A2 E6"}, {"cp949", "é₩", "3F 3F"},  // code page 949 holds neither
      {"raster", "é", "C3 A9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Hex(EncodeTextForCodePage(FindPrinterEncoding(c.Encoding), c.Text)), c.Hex)
        << c.Encoding << " " << c.Text;
  EXPECT_TRUE(EncodeTextForCodePage(FindPrinterEncoding("cp949"), "").empty());
}

TEST(PrinterEncoding, KoreanMatchesIconv) {
  const std::string iconv = test::FindProgram("iconv");
  if (iconv.empty()) GTEST_SKIP() << "iconv is not installed";
  const std::string text = "아메리카노 (ICE) 2잔 9,000원 · 영수증 № 12";
  test::TTempDir dir;
  test::WriteFileBytes(dir.File("in.txt"), text);
  auto r = test::RunTool({iconv, "-f", "UTF-8", "-t", "CP949", dir.File("in.txt")});
  ASSERT_EQ(r.ExitCode, 0) << r.StdOut;
  const TPrintBytes ours = EncodeTextForCodePage(FindPrinterEncoding("cp949"), text);
  EXPECT_EQ(std::string(ours.begin(), ours.end()), r.StdOut);
}

}  // namespace
}  // namespace varnel
