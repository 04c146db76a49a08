/*
 * Checks the plain coupon rules with no database: how random bytes become a coupon code, how a
 * scanned QR text is recognised and read, how status texts map to values, and how discounts,
 * validity and expiry are decided. Code generation is tested twice, once without a given source,
 * for its spread of symbols, and once with a scripted byte source, for the exact mapping of bits
 * to symbols. The payload and discount tests walk tables of inputs and results, so another case
 * there is one more row. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "coupons/CouponTypes.h"

namespace varnel {
namespace {

TEST(CouponCode, EightSymbolsOfTheCouponAlphabetOnly) {
  const std::string alphabet = CouponCodeAlphabet;
  ASSERT_EQ(alphabet.size(), 32u);
  // 2000 codes of 8 symbols are 16000 draws, about 500 for each symbol, so a symbol missing from
  // this set points to the generator and not to bad luck.
  std::set<char> seen;
  std::set<std::string> codes;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = GenerateCouponCode();
    ASSERT_EQ(code.size(), 8u);
    for (char c : code) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << code;
      seen.insert(c);
    }
    codes.insert(code);
  }
  // Pins the alphabet constant as well: if one of these letters were added to it, the membership
  // check in the loop would still pass.
  for (char banned : {'I', 'L', 'O', 'U'}) EXPECT_EQ(seen.count(banned), 0u);
  EXPECT_EQ(seen.size(), 32u) << "every symbol is reachable";
  // Eight symbols of 5 bits span 2^40 codes, so even one repeat in 2000 is very unlikely and the
  // margin of ten is wide.
  EXPECT_GT(codes.size(), 1990u) << "codes are spread, not repeated";
}

// The bytes a scripted source hands out, packed 5 bits per value, most
// significant bit first.
std::vector<uint8_t> PackFiveBitValues(const std::vector<int>& values) {
  // Rounds up to whole bytes: 32 values are 160 bits and fill 20 bytes exactly, while a count that
  // does not fill its last byte leaves zero bits at its end.
  std::vector<uint8_t> bytes((values.size() * 5 + 7) / 8, 0);
  for (size_t i = 0; i < values.size(); ++i)
    for (int b = 0; b < 5; ++b)
      if ((values[i] >> (4 - b)) & 1) {
        // Value 1 at index 0 is 00001, so only b = 4 is set: bit 4 falls in byte 0 as 0x80 >> 4 =
        // 0x08.
        const size_t bit = i * 5 + static_cast<size_t>(b);
        bytes[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
      }
  return bytes;
}

TEST(CouponCode, EachFiveBitValueGivesItsSymbolOfTheAlphabet) {
  std::vector<int> values;
  for (int v = 0; v < 32; ++v) values.push_back(v);
  const std::vector<uint8_t> script = PackFiveBitValues(values);
  size_t next = 0;
  int calls = 0;
  const TCouponByteSource source = [&](uint8_t* data, size_t size) {
    ++calls;
    // A failed ASSERT leaves only this lambda, not the test, so the comparisons after the loop
    // still run.
    ASSERT_EQ(size, 5u) << "40 bits make one code";
    ASSERT_LE(next + size, script.size());
    std::copy_n(script.begin() + static_cast<std::ptrdiff_t>(next), size, data);
    next += size;
  };
  std::string joined;
  // Four codes of 5 bytes use up the 20 scripted bytes, so the joined text shows the symbols for 0
  // to 31 in order.
  for (int i = 0; i < 4; ++i) joined += GenerateCouponCode(source);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(joined, CouponCodeAlphabet) << "value v gives symbol v, all 32 reached";

  // Extremes: all zero bits and all one bits.
  const TCouponByteSource zeros = [](uint8_t* data, size_t size) { std::fill_n(data, size, 0x00); };
  const TCouponByteSource ones = [](uint8_t* data, size_t size) { std::fill_n(data, size, 0xFF); };
  EXPECT_EQ(GenerateCouponCode(zeros), "00000000");
  EXPECT_EQ(GenerateCouponCode(ones), "ZZZZZZZZ");
}

TEST(CouponPayload, PrefixTestParseAndBuild) {
  struct TCase {
    const char* Text;
    bool IsPayload;
    const char* Code;
  };
  // The prefix matches in any case but only at the very start, so a leading blank rules the text
  // out. The rest is trimmed and put in upper case while inner blanks stay. A bare "coupon:" is a
  // payload with an empty code, so a positive prefix test does not promise a code.
  const TCase cases[] = {
      {"coupon:", true, ""},
      {" coupon:ABCD2345", false, ""},
      {"COUPON: ab cd ", true, "AB CD"},
      {"Coupon:k7m2p9qa", true, "K7M2P9QA"},
      {"coupon", false, ""},
      {"coupo", false, ""},
      {"K7M2P9QA", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCouponQrPayload(c.Text), c.IsPayload) << '"' << c.Text << '"';
    EXPECT_EQ(ParseCouponQrPayload(std::string(c.Text)), c.Code) << '"' << c.Text << '"';
    // Starts filled, so a text without a code must clear it.
    std::string out = "stale";
    ParseCouponQrPayload(c.Text, out);
    EXPECT_EQ(out, c.Code);
  }
  EXPECT_EQ(BuildCouponQrPayload("  k7m2p9qa "), "coupon:K7M2P9QA");
  EXPECT_EQ(ParseCouponQrPayload(BuildCouponQrPayload("abc")), "ABC");
}

TEST(CouponStatus, TextsReadTrimmedInAnyCaseAndUnknownIsIssued) {
  EXPECT_EQ(TextToCouponStatus("  REDEEMED "), csRedeemed);
  EXPECT_EQ(TextToCouponStatus("Voided"), csVoided);
  // There is no expired status: the text falls to issued like an unknown one, and expiry is
  // decided from expires_at alone.
  EXPECT_EQ(TextToCouponStatus("expired"), csIssued);
  EXPECT_EQ(TextToCouponStatus(""), csIssued);
  for (TCouponStatus s : {csIssued, csRedeemed, csVoided}) EXPECT_EQ(TextToCouponStatus(CouponStatusToText(s)), s);
  EXPECT_EQ(CouponStatusToText(csRedeemed), "redeemed");
}

TEST(CouponDiscount, AmountAndPercentRules) {
  struct TCase {
    TDiscountKind Kind;
    int32_t Percent;
    int64_t Base, Max, Amount, Expected;
  };
  // Percent results are cut, not rounded: 12345 * 15 / 100 = 1851.75 gives 1851. A cap of 0 means
  // no cap. An amount is held between 0 and the base, so 5000 off 3000 gives 3000 and -10 gives 0.
  const TCase cases[] = {
      {dkPercent, 10, 15000, 0, 0, 1500},
      {dkPercent, 10, 15000, 1000, 0, 1000},
      {dkPercent, 15, 12345, 0, 0, 1851},
      {dkPercent, 100, 8800, 0, 0, 8800},
      {dkPercent, 10, 5, 0, 0, 0},  // truncates to nothing
      {dkPercent, 10, 0, 0, 0, 0},
      {dkAmount, 0, 3000, 0, 5000, 3000},
      {dkAmount, 50, 3000, 100, 2000, 2000},  // percent and cap do not touch an amount coupon
      {dkAmount, 0, 0, 0, 5000, 0},
      {dkAmount, 0, 3000, 0, -10, 0},
      {dkNone, 10, 3000, 0, 700, 700},  // anything but percent acts as an amount
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalcCouponDiscount(c.Kind, c.Percent, c.Base, c.Max, c.Amount), c.Expected)
        << "kind " << int(c.Kind) << " pct " << c.Percent << " base " << c.Base << " max " << c.Max;
  EXPECT_EQ(CouponDiscountKind(dkNone), dkAmount);
  EXPECT_EQ(CouponDiscountKind(dkPercent), dkPercent);

  TIssuedCoupon coupon;
  coupon.discount_kind = dkPercent;
  coupon.discount_percent = 20;
  coupon.max_discount_amount_minor = 1500;
  // 20 percent of 10000 is 2000, so the cap of 1500 decides.
  EXPECT_EQ(CalcIssuedCouponDiscount(coupon, 10000), 1500);
}

TEST(CouponDiscount, DefinitionValidity) {
  auto def = [](TDiscountKind kind, int64_t amount, int32_t percent, int64_t max) {
    TCouponDefinition d;
    d.discount_kind = kind;
    d.discount_amount_minor = amount;
    d.discount_percent = percent;
    d.max_discount_amount_minor = max;
    return d;
  };
  EXPECT_TRUE(IsCouponDiscountValid(def(dkAmount, 1, 0, 0)));
  // The other kind's field cannot make up for a missing value: 10 percent does not rescue an
  // amount of 0, nor does an amount of 5000 rescue 0 percent below.
  EXPECT_FALSE(IsCouponDiscountValid(def(dkAmount, 0, 10, 0)));
  EXPECT_TRUE(IsCouponDiscountValid(def(dkPercent, 0, 1, 0)));
  EXPECT_TRUE(IsCouponDiscountValid(def(dkPercent, 0, 100, 500)));
  EXPECT_FALSE(IsCouponDiscountValid(def(dkPercent, 5000, 0, 0)));
  EXPECT_FALSE(IsCouponDiscountValid(def(dkPercent, 0, 101, 0)));
  EXPECT_FALSE(IsCouponDiscountValid(def(dkPercent, 0, 10, -1)));
}

TEST(CouponExpiry, ValidThroughTheLastSecondAndUnparsableNeverExpires) {
  TIssuedCoupon c;
  c.expires_at = "2025-04-09T23:59:59";
  EXPECT_FALSE(IsCouponExpired(c, "2025-04-09T23:59:58"));
  // The coupon already counts as expired at the very second in expires_at.
  EXPECT_TRUE(IsCouponExpired(c, "2025-04-09T23:59:59"));
  EXPECT_TRUE(IsCouponExpired(c, "2025-04-10T00:00:00"));
  c.expires_at = "";
  EXPECT_FALSE(IsCouponExpired(c, "2025-04-10T00:00:00"));
  c.expires_at = "soon";
  EXPECT_FALSE(IsCouponExpired(c, "2025-04-10T00:00:00"));
  c.expires_at = "2000-01-01T00:00:00";
  // An expiry in 2000 is past on a real clock, so true shows that the unreadable time was replaced
  // and not taken as "never expires".
  EXPECT_TRUE(IsCouponExpired(c, "not a time")) << "an unreadable now is the current time";
}

}  // namespace
}  // namespace varnel
