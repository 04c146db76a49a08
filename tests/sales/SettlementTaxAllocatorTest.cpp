// The tax a partial settlement of a table order carries out of the order's
// tax: proportional shares, whole-unit splits over several taxes, the final
// settlement's rest, and never more than the order has left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales/SettlementTaxAllocator.h"

namespace varnel::test {
namespace {

TOrderTaxLine Line(const std::string& code, int32_t rate, int64_t base, int64_t tax, int32_t sort = 0) {
  TOrderTaxLine l;
  l.TaxCode = code;
  l.TaxName = code;
  l.RateBp = rate;
  l.BaseAmount = base;
  l.TaxAmount = tax;
  l.SortOrder = sort;
  return l;
}

// "CODE:base/tax" per line, joined with " ".
std::string Text(const std::vector<TOrderTaxLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += " ";
    out += l.TaxCode + ":" + std::to_string(l.BaseAmount) + "/" + std::to_string(l.TaxAmount);
  }
  return out;
}

TSettlementTaxSnapshot KoreanOrder() {
  TSettlementTaxSnapshot s;
  s.OrderTotalAmount = 33000;
  s.OrderTaxAmount = 3000;
  s.OrderTaxLines = {Line("KR_VAT", 1000, 30000, 3000)};
  return s;
}

TEST(SettlementTaxAllocatorTest, DivRoundHalfUp) {
  struct TCase {
    int64_t n, d, expected;
  };
  const TCase cases[] = {{0, 5, 0}, {5, 0, 0}, {-5, 2, 0}, {5, -2, 0}, {5, 2, 3}, {4, 3, 1}, {5, 3, 2}, {1, 2, 1},
                         {1, 3, 0}, {30000000, 33000, 909}, {INT64_MAX - 1, INT64_MAX, 1}};
  for (const TCase& c : cases) EXPECT_EQ(DivRoundHalfUp(c.n, c.d), c.expected) << c.n << "/" << c.d;
  EXPECT_EQ(MulDivRoundHalfUp(int64_t{1} << 40, int64_t{1} << 40, int64_t{1} << 50), int64_t{1} << 30)
      << "the product is formed beyond 64 bits";
}

TEST(SettlementTaxAllocatorTest, TheWorkedExampleOfThreeSettlements) {
  TSettlementTaxSnapshot s = KoreanOrder();
  std::vector<TOrderTaxLine> first;
  AllocateSettlementTax(s, false, first, 10000);
  EXPECT_EQ(Text(first), "KR_VAT:9091/909");

  s.PaidTaxLines = {Line("KR_VAT", 1000, 18182, 1818)};
  std::vector<TOrderTaxLine> last;
  AllocateSettlementTax(s, true, last, 13000);
  EXPECT_EQ(Text(last), "KR_VAT:11818/1182");
  EXPECT_EQ(last[0].TaxName, "KR_VAT") << "name, mode, rate and sort order come from the order's line";
  EXPECT_EQ(last[0].RateBp, 1000);

  std::vector<TOrderTaxLine> derived;
  SplitTaxLinesByTax(s.OrderTaxLines, derived, -1, 909);
  EXPECT_EQ(Text(derived), "KR_VAT:9090/909");
}

TEST(SettlementTaxAllocatorTest, SplitsOverSeveralTaxesInWholeUnits) {
  struct TCase {
    const char* name;
    std::vector<TOrderTaxLine> lines;
    int64_t base, tax;
    const char* expected;
  };
  const TCase cases[] = {
      {"spread by tax, left-over to the larger remainder",
       {Line("A", 800, 10000, 800), Line("B", 700, 10000, 700)},
       0,
       652,
       "A:0/348 B:0/304"},
      {"the base follows the tax weights too",
       {Line("A", 800, 10000, 800), Line("B", 700, 10000, 700)},
       1000,
       0,
       "A:533/0 B:467/0"},
      {"all zero weighs each line 1, left-overs to the smaller keys",
       {Line("B", 0, 0, 0), Line("A", 0, 0, 0, 1), Line("A", 0, 0, 0, 0)},
       0,
       5,
       "B:0/1 A:0/2 A:0/2"},
      {"no tax but a base: weighed by the base",
       {Line("A", 0, 300, 0), Line("B", 0, 100, 0)},
       4,
       0,
       "A:3/0 B:1/0"},
      {"neither total above 0", {Line("A", 100, 10, 1)}, 0, 0, ""},
      {"no lines", {}, 10, 10, ""},
  };
  for (const TCase& c : cases) {
    std::vector<TOrderTaxLine> out;
    SplitTaxLines(c.lines, out, c.base, c.tax);
    EXPECT_EQ(Text(out), c.expected) << c.name;
  }
}

TEST(SettlementTaxAllocatorTest, EdgeCasesOfAllocation) {
  struct TCase {
    const char* name;
    TSettlementTaxSnapshot snapshot;
    bool isFinal;
    int64_t paid;
    const char* expected;
  };
  TSettlementTaxSnapshot overpaid = KoreanOrder();
  overpaid.OrderTaxLines.push_back(Line("LOCAL", 200, 30000, 600, 1));
  overpaid.PaidTaxLines = {Line("KR_VAT", 1000, 31000, 3100), Line("LOCAL", 200, 1000, 20)};
  TSettlementTaxSnapshot otherCase = KoreanOrder();
  otherCase.PaidTaxLines = {Line("kr_vat", 1000, 10000, 1000)};
  TSettlementTaxSnapshot otherRate = KoreanOrder();
  otherRate.PaidTaxLines = {Line("KR_VAT", 500, 10000, 1000)};
  TSettlementTaxSnapshot zeroTotal = KoreanOrder();
  zeroTotal.OrderTotalAmount = 0;
  TSettlementTaxSnapshot noLines;
  noLines.OrderTotalAmount = 33000;
  noLines.OrderTaxAmount = 3000;
  const TCase cases[] = {
      {"nothing paid, also when final", KoreanOrder(), true, 0, ""},
      {"nothing paid, not final", KoreanOrder(), false, 0, ""},
      {"a code paid beyond its tax is dropped from the final", overpaid, true, 1, "LOCAL:29000/580"},
      {"a paid line in another case still matches", otherCase, true, 1, "KR_VAT:20000/2000"},
      {"the same code at another rate does not", otherRate, true, 1, "KR_VAT:30000/3000"},
      {"an order total of 0 gives nothing", zeroTotal, false, 1000, ""},
      {"an order without tax lines gives nothing", noLines, true, 1000, ""},
  };
  for (const TCase& c : cases) {
    std::vector<TOrderTaxLine> out;
    AllocateSettlementTax(c.snapshot, c.isFinal, out, c.paid);
    EXPECT_EQ(Text(out), c.expected) << c.name;
  }
  TOrderTaxLine found;
  FindTaxLine(otherCase.PaidTaxLines, "KR_VAT", 1000, found);
  EXPECT_EQ(found.TaxAmount, 1000);
  FindTaxLine(otherCase.PaidTaxLines, "KR_VAT", 900, found);
  EXPECT_EQ(found, TOrderTaxLine()) << "none: an empty line";
}

// Rounding each small share half up would let the settlements before the
// last one carry more than the order's tax: 19 shares of 5 on an order of 100
// with a tax of 10 would carry 19.
TEST(SettlementTaxAllocatorTest, SettlementsNeverCarryMoreThanTheOrdersTax) {
  TSettlementTaxSnapshot s;
  s.OrderTotalAmount = 100;
  s.OrderTaxAmount = 10;
  s.OrderTaxLines = {Line("VAT", 1000, 90, 10)};
  int64_t carriedTax = 0;
  int64_t carriedBase = 0;
  for (int i = 0; i < 19; ++i) {
    std::vector<TOrderTaxLine> share;
    AllocateSettlementTax(s, false, share, 5);
    for (const auto& l : share) {
      carriedTax += l.TaxAmount;
      carriedBase += l.BaseAmount;
    }
    s.PaidTaxLines = {Line("VAT", 1000, carriedBase, carriedTax)};
    EXPECT_LE(carriedTax, 10) << "after share " << i + 1;
    EXPECT_LE(carriedBase, 90) << "after share " << i + 1;
  }
  std::vector<TOrderTaxLine> last;
  AllocateSettlementTax(s, true, last, 5);
  EXPECT_EQ(carriedTax + SumTaxAmounts(last), 10);
  EXPECT_EQ(carriedBase + SumBaseAmounts(last), 90);

  // The cap on its own: each line keeps at most what is left of its tax.
  TSettlementTaxSnapshot order = KoreanOrder();
  order.PaidTaxLines = {Line("KR_VAT", 1000, 29000, 2950)};
  std::vector<TOrderTaxLine> lines = {Line("KR_VAT", 1000, 600, 60), Line("OTHER", 1000, 100, 10)};
  CapTaxLinesToUnpaid(order, lines);
  EXPECT_EQ(Text(lines), "KR_VAT:610/50")
      << "the tax it cannot carry stays in its base; a tax the order does not have is dropped";
  std::vector<TOrderTaxLine> untouched = {Line("X", 1, 5, 5)};
  CapTaxLinesToUnpaid(TSettlementTaxSnapshot(), untouched);
  EXPECT_EQ(Text(untouched), "X:5/5") << "without the order's lines nothing is measured";
}

// Every part's lines make up exactly its amount, the closing part takes what
// is left of each, and the table's base and tax come out exact: a table of
// 31,700 with 2,882 VAT whose first four parts leave only 3 of the tax.
TEST(SettlementTaxAllocatorTest, EachPartsLinesMakeUpItsAmount) {
  TSettlementTaxSnapshot s;
  s.OrderTotalAmount = 31700;
  s.OrderTaxAmount = 2882;
  s.OrderTaxLines = {Line("KR_VAT", 1000, 28818, 2882)};
  struct TPart {
    int64_t amount;
    bool isFinal;
    const char* expected;
  };
  const TPart parts[] = {{2000, false, "KR_VAT:1818/182"}, {13656, false, "KR_VAT:12414/1242"},
                         {1000, false, "KR_VAT:909/91"},   {15000, false, "KR_VAT:13636/1364"},
                         {39, false, "KR_VAT:36/3"},       {5, true, "KR_VAT:5/0"}};
  TOrderTaxLine paid = Line("KR_VAT", 1000, 0, 0);
  for (const TPart& p : parts) {
    std::vector<TOrderTaxLine> lines;
    AllocateSettlementTax(s, p.isFinal, lines, p.amount);
    EXPECT_EQ(Text(lines), p.expected) << p.amount;
    EXPECT_EQ(SumBaseAmounts(lines) + SumTaxAmounts(lines), p.amount) << p.amount;
    paid.BaseAmount += SumBaseAmounts(lines);
    paid.TaxAmount += SumTaxAmounts(lines);
    s.PaidTaxLines = {paid};
  }
  EXPECT_EQ(paid.BaseAmount, 28818);
  EXPECT_EQ(paid.TaxAmount, 2882);

  // Two taxes: the base is the amount less the tax, spread like the tax.
  TSettlementTaxSnapshot two;
  two.OrderTotalAmount = 11500;
  two.OrderTaxAmount = 1500;
  two.OrderTaxLines = {Line("A", 1000, 8000, 800), Line("B", 1000, 2000, 700, 1)};
  std::vector<TOrderTaxLine> share;
  AllocateSettlementTax(two, false, share, 5000);
  EXPECT_EQ(SumTaxAmounts(share), 652);
  EXPECT_EQ(SumBaseAmounts(share) + SumTaxAmounts(share), 5000);

  // Lines that do not make up the order's total (an untaxed part of the
  // order, say) keep the proportional base.
  TSettlementTaxSnapshot partly = KoreanOrder();
  partly.OrderTotalAmount = 43000;
  AllocateSettlementTax(partly, false, share, 10000);
  EXPECT_EQ(Text(share), "KR_VAT:6977/698");
}

}  // namespace
}  // namespace varnel::test
