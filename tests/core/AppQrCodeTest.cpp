/*
 * Checks the QR encoder at level M in byte mode, from its own results outwards. The first tests
 * look at version choice, refusals, module access, mask choice and penalty scores. The later ones
 * compare with outside programs: zbarimg must read the rendered symbols back, and segno must
 * produce the same matrix module for module. Payload makes repeatable text of an exact byte length
 * and kCapacityM gives the length that just fills a version, so together they place a payload on
 * either side of a version boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppQrCode.h"
#include "core/StrUtils.h"
#include "support/ExternalTools.h"
#include "support/QrImage.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Byte-mode capacities at level M, versions 1 to 40 (the standard's table).
constexpr int kCapacityM[41] = {0,    14,   26,   42,   62,   84,   106,  122,  152,  180,  213,  251,  287,  331,
                                362,  412,  450,  504,  560,  624,  666,  711,  779,  857,  911,  997,  1059, 1125,
                                1190, 1264, 1370, 1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};

// Receipt-like printable text of exactly n bytes.
std::string Payload(size_t n, unsigned seed = 1) {
  // The same n and seed give the same text on every run. The fixed start is 27 bytes long, so for
  // n up to 27 it is merely cut and the seed has no effect: Payload(1) is "h" whatever the seed.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=% ";
  std::string s = "https://order.example/r?id=";
  unsigned x = seed * 2654435761u + 12345u;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    // The higher bits are used because the low bits of such a generator repeat after few steps.
    // The - 1 leaves out the literal's closing NUL.
    s.push_back(alphabet[(x >> 16) % (sizeof alphabet - 1)]);
  }
  s.resize(n);
  return s;
}

// Most characters here take more than one byte in UTF-8, so the version follows from the byte
// count and not from the number of characters.
const std::string kKoreanText = "주문번호 A-1024 · 아메리카노(ICE) 2잔, 카페라떼 1잔 — 합계 ₩13,500 감사합니다";

TEST(AppQrCode, SmallestVersionThatHoldsThePayload) {
  // Pairs around a boundary: 14 bytes fill version 1 and 15 need version 2. The last argument
  // forces mask 0, which has no influence on the version. The side is 4 * version + 17, so 21
  // modules for version 1 and 177 for version 40.
  struct TCase {
    size_t Length;
    int Version;
  } cases[] = {{1, 1}, {14, 1}, {15, 2}, {180, 9}, {181, 10}, {213, 10}, {214, 11}, {2213, 39}, {2214, 40}, {2331, 40}};
  for (const auto& c : cases) {
    TAppQrCode qr;
    ASSERT_TRUE(EncodeQrText(Payload(c.Length), qr, 0)) << c.Length;
    EXPECT_EQ(qr.Version, c.Version) << c.Length;
    EXPECT_EQ(qr.Size, c.Version * 4 + 17) << c.Length;
    EXPECT_EQ(qr.Modules.size(), static_cast<size_t>(qr.Size * qr.Size));
  }
  for (int v = 1; v <= 40; ++v) {
    TAppQrCode qr;
    ASSERT_TRUE(EncodeQrText(Payload(static_cast<size_t>(kCapacityM[v])), qr, 0));
    EXPECT_EQ(qr.Version, v);
    // Version 40 has no successor; one byte more than it holds is refused, which the next test
    // checks.
    if (v < 40) {
      ASSERT_TRUE(EncodeQrText(Payload(static_cast<size_t>(kCapacityM[v] + 1)), qr, 0));
      EXPECT_EQ(qr.Version, v + 1);
    }
  }
}

TEST(AppQrCode, RefusedPayloadsLeaveAnEmptyResult) {
  TAppQrCode qr;
  // Filled first, so that the checks below prove a refusal clears an earlier result and does not
  // just leave a new object untouched. 2332 bytes is one more than version 40 holds.
  ASSERT_TRUE(EncodeQrText("filled", qr, -1));
  EXPECT_FALSE(EncodeQrText(Payload(2332), qr, -1));
  EXPECT_EQ(qr.Version, 0);
  EXPECT_EQ(qr.Size, 0);
  EXPECT_EQ(qr.Mask, 0);
  EXPECT_TRUE(qr.Modules.empty());
  EXPECT_FALSE(EncodeQrBytes(std::vector<uint8_t>(100000, 'x'), qr, 3));
  EXPECT_FALSE(EncodeQrText("", qr, -1));
  EXPECT_TRUE(qr.Modules.empty());
  EXPECT_FALSE(QrModuleDark(qr, 0, 0));
  EXPECT_EQ(QrPenaltyScore(qr), -1);
}

TEST(AppQrCode, ModuleAccessStaysInsideTheSymbol) {
  TAppQrCode qr;
  ASSERT_TRUE(EncodeQrText("[QR: 20250101-0001]", qr, -1));
  EXPECT_TRUE(QrModuleDark(qr, 0, 0));  // finder corner, no quiet zone
  EXPECT_TRUE(QrModuleDark(qr, qr.Size - 1, 0));
  EXPECT_TRUE(QrModuleDark(qr, 0, qr.Size - 1));
  EXPECT_FALSE(QrModuleDark(qr, qr.Size - 1, qr.Size - 1) && QrModuleDark(qr, 7, 7));  // separator is light
  // Coordinates are x, then y. The module lies in column 8 and row 4 * version + 9, which equals
  // Size - 8. These 19 bytes give version 2, so Size is 25 and the row is 17.
  EXPECT_TRUE(QrModuleDark(qr, 8, qr.Size - 8));  // the always-dark module
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {-1, -1}, {qr.Size, 0}, {0, qr.Size}, {qr.Size, qr.Size}})
    EXPECT_FALSE(QrModuleDark(qr, x, y)) << x << "," << y;
  // One module short of Size * Size makes the whole symbol unreadable, even at 0,0, whose entry is
  // still there. The case after it has all its modules but a Size of 0.
  TAppQrCode broken = qr;
  broken.Modules.pop_back();
  EXPECT_FALSE(QrModuleDark(broken, 0, 0));
  broken = qr;
  broken.Size = 0;
  EXPECT_FALSE(QrModuleDark(broken, 0, 0));
}

TEST(AppQrCode, ForcedAndAutomaticMasks) {
  const std::string payload = Payload(60, 7);
  TAppQrCode forced[8];
  for (int m = 0; m < 8; ++m) {
    ASSERT_TRUE(EncodeQrText(payload, forced[m], m));
    EXPECT_EQ(forced[m].Mask, m);
  }
  TAppQrCode autoA, autoB, autoC;
  ASSERT_TRUE(EncodeQrText(payload, autoA, -1));
  // Any mask outside 0 to 7 asks for the automatic choice, above the range as well as below it.
  ASSERT_TRUE(EncodeQrText(payload, autoB, 8));
  ASSERT_TRUE(EncodeQrText(payload, autoC, -100));
  EXPECT_EQ(autoA.Mask, autoB.Mask);
  EXPECT_EQ(autoA.Modules, autoB.Modules);
  EXPECT_EQ(autoA.Modules, autoC.Modules);
  EXPECT_EQ(autoA.Modules, forced[autoA.Mask].Modules);

  // The automatic choice is the lowest score, the lower mask number on a tie.
  // The short texts first are ones where two masks share the lowest score.
  std::vector<std::string> texts = {"T113", "T573", "T1182", "T1679"};
  for (unsigned seed = 0; seed < 100; ++seed) texts.push_back(Payload(1 + seed % 40, seed));
  int ties = 0;
  for (const auto& p : texts) {
    const std::string& seed = p;
    TAppQrCode chosen;
    ASSERT_TRUE(EncodeQrText(p, chosen, -1));
    int scores[8];
    for (int m = 0; m < 8; ++m) {
      TAppQrCode q;
      ASSERT_TRUE(EncodeQrText(p, q, m));
      scores[m] = QrPenaltyScore(q);
    }
    for (int m = 0; m < 8; ++m) {
      // Masks below the chosen one must score strictly higher, those above may equal it. With
      // scores 400, 380, 380 for masks 0 to 2, mask 1 is right and mask 2 counts as a tie.
      if (m < chosen.Mask) {
        EXPECT_GT(scores[m], scores[chosen.Mask]) << seed;
      } else if (m > chosen.Mask) {
        EXPECT_GE(scores[m], scores[chosen.Mask]) << seed;
      }
      if (m > chosen.Mask && scores[m] == scores[chosen.Mask]) ++ties;
    }
  }
  // One tie at least from each of the four short texts listed first; without ties the rule for
  // equal scores would go untested.
  EXPECT_GE(ties, 4);
}

// An all-light 21 x 21 field: runs 42 x 19, 2x2 blocks 400 x 3, balance 9 x 10,
// no finder-like pattern.
TEST(AppQrCode, PenaltyScoreOfAPlainField) {
  // Filled by hand, as no payload encodes to a plain field. 21 rows and 21 columns give 42 runs; a
  // run of 21 scores 3 for its first five modules and 1 for each of the other 16, so 19. There are
  // 20 * 20 overlapping blocks. The total is 798 + 1200 + 90 = 2088, the same for all dark.
  TAppQrCode qr;
  qr.Version = 1;
  qr.Size = 21;
  qr.Modules.assign(21 * 21, 0);
  EXPECT_EQ(QrPenaltyScore(qr), 42 * 19 + 400 * 3 + 90);
  qr.Modules.assign(21 * 21, 1);
  EXPECT_EQ(QrPenaltyScore(qr), 42 * 19 + 400 * 3 + 90);
}

TEST(AppQrCode, SymbolsDecodeWithZbarimg) {
  const std::string zbarimg = FindProgram("zbarimg");
  ASSERT_FALSE(zbarimg.empty()) << "zbarimg (Debian package zbar-tools) is needed";
  TTempDir dir;
  std::vector<std::string> payloads;
  // 180 and 181 bytes lie on either side of version 10, where the length field of byte mode grows
  // from 8 to 16 bits; 2331 fills the largest symbol.
  for (size_t n : {1, 14, 15, 180, 181, 213, 2331}) payloads.push_back(Payload(n, static_cast<unsigned>(n)));
  payloads.push_back(kKoreanText);
  for (size_t i = 0; i < payloads.size(); ++i) {
    TAppQrCode qr;
    ASSERT_TRUE(EncodeQrText(payloads[i], qr, -1));
    const std::string image = dir.File("qr-" + std::to_string(i) + ".pgm");
    WriteFileBytes(image, RenderQrPgm(qr, qr.Version > 20 ? 3 : 4));
    auto r = RunTool({zbarimg, "--quiet", "--raw", "-Sbinary", image});
    ASSERT_EQ(r.ExitCode, 0) << "version " << qr.Version << ", " << payloads[i].size() << " bytes: not decoded";
    std::string decoded = r.StdOut;
    // Takes off one line end added by the tool; no payload here ends in one itself.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    EXPECT_EQ(decoded, payloads[i]) << "version " << qr.Version;
  }
}

// Matrices made by another encoder (segno) for the same version, level M, byte
// mode and mask must be identical module for module.
class AppQrCodeSegno : public ::testing::Test {
 protected:
  struct TJob {
    std::string Data;
    int Version;  // 0: the smallest that holds the data
    int Mask;
  };

  // segno 1.4.1 appends a whole zero codeword when the bit stream already ends
  // on a codeword boundary, where ISO/IEC 18004 (7.4.10) adds padding bits only
  // to reach one. Payloads that fill their version need no padding and are
  // checked against segno as shipped; shorter ones against segno with that one
  // step replaced by the standard's rule.
  void ExpectSameMatrices(const std::vector<TJob>& jobs, bool standardPadding) {
    const std::string python = FindDebianPython();
    ASSERT_FALSE(python.empty());
    const std::string script = dir_.File("segno_matrix.py");
    // A version of 0 becomes None, which lets segno pick the smallest. boost_error must be off, or
    // segno raises the level above M where there is room, and micro off, or short data could
    // become a Micro QR symbol. For each job the script prints one line with version and mask,
    // then one line of 0 and 1 per row.
    WriteFileBytes(script,
                   "import sys\n"
                   "import segno, segno.encoder\n"
                   "a = sys.argv[1:]\n"
                   "if a[0] == 'standard-padding':\n"
                   "    def padding_bits(buff, version, length):\n"
                   "        if length % 8:\n"
                   "            buff.extend([0] * (8 - length % 8))\n"
                   "    segno.encoder.write_padding_bits = padding_bits\n"
                   "a = a[1:]\n"
                   "for i in range(0, len(a), 3):\n"
                   "    data = open(a[i], 'rb').read()\n"
                   "    v, m = int(a[i + 1]), int(a[i + 2])\n"
                   "    q = segno.make(data, error='m', mode='byte', version=v or None, mask=m,\n"
                   "                   boost_error=False, micro=False)\n"
                   "    print(q.version, q.mask)\n"
                   "    for row in q.matrix_iter(border=0):\n"
                   "        print(''.join('1' if b else '0' for b in row))\n");
    std::vector<std::string> argv = {python, script, standardPadding ? "standard-padding" : "as-shipped"};
    for (size_t i = 0; i < jobs.size(); ++i) {
      // The data goes through a file because an argument cannot carry a NUL byte, which one of the
      // payloads contains.
      const std::string f = dir_.File("payload-" + std::to_string(standardPadding) + "-" + std::to_string(i));
      WriteFileBytes(f, jobs[i].Data);
      argv.insert(argv.end(), {f, std::to_string(jobs[i].Version), std::to_string(jobs[i].Mask)});
    }
    auto r = RunTool(argv, 240000);
    ASSERT_EQ(r.ExitCode, 0) << "segno (Debian package python3-segno) is needed";
    const auto lines = SplitLines(r.StdOut);
    // One cursor runs through the output of all jobs. The row length check stops the comparison
    // when the sizes differ, since from there on rows would be taken for the wrong job.
    size_t at = 0;
    for (const auto& job : jobs) {
      TAppQrCode qr;
      ASSERT_TRUE(EncodeQrText(job.Data, qr, job.Mask));
      ASSERT_LT(at, lines.size());
      const auto head = SplitString(lines[at++], ' ');
      ASSERT_EQ(head.size(), 2u);
      EXPECT_EQ(std::stoi(head[0]), qr.Version) << job.Data.size() << " bytes";
      EXPECT_EQ(std::stoi(head[1]), job.Mask);
      // The encoder takes no version, so a job that names one must bring data of a length for
      // which that version is the smallest.
      if (job.Version != 0) {
        EXPECT_EQ(qr.Version, job.Version);
      }
      int wrong = 0;
      for (int y = 0; y < qr.Size; ++y) {
        ASSERT_LT(at, lines.size());
        const std::string& row = lines[at++];
        ASSERT_EQ(row.size(), static_cast<size_t>(qr.Size));
        for (int x = 0; x < qr.Size; ++x) wrong += (row[static_cast<size_t>(x)] == '1') != QrModuleDark(qr, x, y);
      }
      EXPECT_EQ(wrong, 0) << "version " << qr.Version << " mask " << job.Mask << ", " << job.Data.size()
                          << " bytes: modules differ";
    }
  }

  TTempDir dir_;
};

// Korean UTF-8 text, filled up to the capacity of the version that holds it.
std::string KoreanFilling() {
  TAppQrCode qr;
  EncodeQrText(kKoreanText, qr, 0);
  std::string s = kKoreanText;
  // The capacity is never below the text's own length, so this only appends one-byte dots and
  // cannot cut a Korean character.
  s.resize(static_cast<size_t>(kCapacityM[qr.Version]), '.');
  return s;
}

TEST_F(AppQrCodeSegno, FullPayloadsEveryVersionAndMask) {
  std::vector<TJob> jobs;
  for (int v = 1; v <= 40; ++v)
    jobs.push_back({Payload(static_cast<size_t>(kCapacityM[v]), static_cast<unsigned>(v)), v, v % 8});
  // Version 1 has no alignment pattern, version 2 has the first one, and from version 7 on the
  // symbol also carries version information.
  for (int v : {1, 2, 7, 32}) {
    for (int m = 0; m < 8; ++m) jobs.push_back({Payload(static_cast<size_t>(kCapacityM[v]), 99u + m), v, m});
  }
  jobs.push_back({KoreanFilling(), 0, 3});
  ExpectSameMatrices(jobs, false);
}

TEST_F(AppQrCodeSegno, PaddedPayloads) {
  std::vector<TJob> jobs;
  for (int v : {1, 2, 6, 7, 9, 10, 21, 32, 40}) {
    // Masks 0, 3 and 6; mask 7 follows below. For version 1 the entry 0 at the table's start makes
    // the lengths 1, 4 and 7.
    for (int m = 0; m < 8; m += 3) {
      // Just over the previous version's capacity: many pad codewords.
      jobs.push_back({Payload(static_cast<size_t>(kCapacityM[v - 1] + 1 + m), 7u + m), v, m});
    }
    jobs.push_back({Payload(static_cast<size_t>(kCapacityM[v] - 1), 5u), v, 7});  // a single pad codeword
  }
  jobs.push_back({kKoreanText, 0, 3});
  // The explicit length keeps the leading NUL. 13 also takes in the literal's closing NUL, so the
  // data begins and ends with a zero byte.
  jobs.push_back({std::string("\x00\xFF\x80\x0A\x0D binary", 13), 0, 6});
  ExpectSameMatrices(jobs, true);
}

}  // namespace
}  // namespace varnel::test
