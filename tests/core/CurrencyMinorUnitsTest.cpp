/*
 * Checks the currency rules for money kept as whole minor units: digits per currency, code
 * clean-up, the list of store currencies, and conversion to and from major units. Having known
 * digits and being a store currency are separate: CLP has 0 digits but is not supported.
 */
#include <gtest/gtest.h>

#include "core/CurrencyMinorUnits.h"

namespace varnel {
namespace {

TEST(CurrencyMinorUnits, StandardDigitsAndStoreCurrencies) {
  // Case and outer spaces are ignored. An unknown code gets 2 digits, while a blank one gets 0, in
  // line with blank normalizing to KRW.
  const std::pair<const char*, int> digits[] = {{" jpy ", 0}, {"KRW", 0}, {"VND", 0}, {"MMK", 0}, {"clp", 0},
                                                {"KWD", 3},   {"bhd", 3}, {"JOD", 3}, {"OMR", 3}, {"MXN", 2},
                                                {"XYZ", 2},   {"", 0},    {"  ", 0}};
  for (const auto& [code, n] : digits) EXPECT_EQ(StandardCurrencyMinorUnit(code), n) << '"' << code << '"';
  EXPECT_EQ(DefaultCurrencyDisplayDecimals("KWD"), 3);
  EXPECT_EQ(DefaultCurrencyDisplayDecimals("USD"), 2);
  EXPECT_EQ(NormalizeCurrencyCode(" usd "), "USD");
  EXPECT_EQ(NormalizeCurrencyCode(" "), "KRW");
  const std::pair<const char*, bool> supported[] = {{"", true},    {"brl", true}, {" MMK ", true},
                                                    {"CLP", false}, {"KWD", false}, {"US D", false}};
  for (const auto& [code, ok] : supported) EXPECT_EQ(IsSupportedCurrencyCode(code), ok) << '"' << code << '"';
  EXPECT_EQ(SupportedStoreCurrencies().size(), 11u);
  // The order of the list is checked too, at both ends.
  EXPECT_EQ(SupportedStoreCurrencies().front(), "KRW");
  EXPECT_EQ(SupportedStoreCurrencies().back(), "BRL");
}

TEST(CurrencyMinorUnits, ScaleConversionAndDisplayDecimals) {
  // Digits outside 0 to 3 are clamped, so -1 scales by 1 and 5 by 1000.
  const std::pair<int, int64_t> scales[] = {{-1, 1}, {0, 1}, {1, 10}, {2, 100}, {3, 1000}, {5, 1000}};
  for (const auto& [d, s] : scales) EXPECT_EQ(MinorUnitScale(d), s) << d;
  EXPECT_DOUBLE_EQ(MinorUnitsToMajor(2, 123456), 1234.56);
  EXPECT_DOUBLE_EQ(MinorUnitsToMajor(0, -5), -5.0);
  // Ties go to the even neighbour: 0.125 at 2 digits is 12.5 and gives 12, 3.5 at 0 digits gives
  // 4.
  const struct {
    int Digits;
    double Value;
    int64_t Minor;
  } toMinor[] = {{2, 0.125, 12}, {0, 2.5, 2}, {0, 3.5, 4}, {2, 12.34, 1234}, {2, 0.135, 14}, {3, 1.0005, 1000}};
  for (const auto& c : toMinor) EXPECT_EQ(MajorToMinorUnits(c.Digits, c.Value), c.Minor) << c.Value;
  // A negative request means the currency's own digits, and a larger one is cut to them. The
  // currency's digits are clamped first: {5, -1} gives 3, {-2, 1} gives 0.
  const struct {
    int Minor, Requested, Result;
  } clamp[] = {{2, 3, 2}, {2, 0, 0}, {2, -1, 2}, {5, -1, 3}, {0, 2, 0}, {3, 1, 1}, {-2, 1, 0}};
  for (const auto& c : clamp)
    EXPECT_EQ(ClampDisplayDecimals(c.Minor, c.Requested), c.Result) << c.Minor << "," << c.Requested;
}

}  // namespace
}  // namespace varnel
