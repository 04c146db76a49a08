/*
 * Turns integer amounts in minor units into display text and reads typed text back into minor
 * units, checking both directions against tables. The first test passes digit counts directly,
 * while the fixture tests depend on two pieces of shared state: the saved store profile, which
 * decides the digits, and the screen language, which helps decide the suffix. A test therefore
 * saves its currency and sets its language before it formats or parses. Entry text and parser are
 * also checked against each other, so that an edited amount comes back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "i18n/MoneyFormat.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "core/SettingsTestSupport.h"

namespace varnel::test {
namespace {

// Minor is how many decimal digits the amount carries, Decimals how many are shown: 123456 with 2
// and 2 gives 1,234.56, and 123450 with 2 and 0 is 1234.50, shown as 1,235.
struct TFormatCase {
  int Minor, Decimals;
  int64_t Amount;
  const char* Expected;
};

// The extremes matter as much as the rounding. The smallest int64_t has no positive counterpart,
// so negating it before taking its digits would overflow. A negative Minor counts as zero, and
// asking for more decimals than the amount holds pads with zeros: 1 with 2 and 3 is 0.010.
TEST(MoneyFormat, MinorUnitsAreShownWithGroupingAndRoundedDecimals) {
  const TFormatCase cases[] = {
      {0, 0, 1234567, "1,234,567"},
      {2, 2, 123456, "1,234.56"},
      {2, 0, 123450, "1,235"},  // half away from zero
      {2, 0, -123450, "-1,235"},
      {0, 0, -5000, "-5,000"},
      {0, 0, 0, "0"},
      {0, 0, 999, "999"},
      {0, 0, 1000, "1,000"},
      {2, 2, -5, "-0.05"},
      {2, 0, -4, "0"},  // rounds to zero: no sign
      {2, 1, 125, "1.3"},
      {2, 1, 124, "1.2"},
      {3, 2, 1005, "1.01"},  // exact decimal rounding, not the binary 1.00499...
      {3, 3, 1234567, "1,234.567"},
      {5, 3, 1234567, "1,234.567"},  // the scale counts at most three digits
      {0, 2, 1500, "1,500.00"},
      {2, 3, 1, "0.010"},
      {-1, 0, 42, "42"},
      {0, 0, std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
      {2, 2, std::numeric_limits<int64_t>::max(), "92,233,720,368,547,758.07"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatMinorUnits(c.Minor, c.Decimals, c.Amount), c.Expected)
        << c.Minor << "/" << c.Decimals << " " << c.Amount;
  EXPECT_EQ(FormatPoints(12500, true), "12,500 P");
  EXPECT_EQ(FormatPoints(12500, false), "12,500");
  EXPECT_EQ(FormatPoints(-3, true), "-3 P");
}

class MoneyStoreTest : public SettingsDbTest {
 protected:
  // The base class sets up first, because the default store context is created on top of what it
  // prepares.
  void SetUp() override {
    SettingsDbTest::SetUp();
    TStoreContextService::EnsureDefaultContext();
  }
  // The screen language outlives a single test, so it goes back to Korean here; otherwise the last
  // language of one test would decide the suffixes in the next.
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    SettingsDbTest::TearDown();
  }
  // The -1 leaves the number of shown decimals to the currency: USD then shows two and KRW none. A
  // test that wants another number has to save the profile itself, as the one with 0 decimals
  // does.
  static void UseCurrency(const std::string& code) {
    TStoreCurrencyProfile p;
    TStoreContextService::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, code, -1, false, p);
  }
};

struct TCurrencyCase {
  const char* Code;
  const char* Korean;   // FormatMoneyWithSuffix(123456) with the Korean screen
  const char* English;  // and with every other language
};

// The same 123456 is used throughout, so the digit count of each currency shows in the result:
// two-decimal currencies give 1,234.56, the others 123,456. Only the suffix may change with the
// language.
TEST_F(MoneyStoreTest, EveryStoreCurrencyFormatsInEveryLanguage) {
  const TCurrencyCase cases[] = {
      {"KRW", "123,456원", "123,456 KRW"},     {"USD", "1,234.56 USD", "1,234.56 USD"},
      {"AUD", "1,234.56 AUD", "1,234.56 AUD"}, {"JPY", "123,456 JPY", "123,456 JPY"},
      {"CAD", "1,234.56 CAD", "1,234.56 CAD"}, {"EUR", "1,234.56 EUR", "1,234.56 EUR"},
      {"GBP", "1,234.56 GBP", "1,234.56 GBP"}, {"VND", "123,456₫", "123,456 VND"},
      {"MXN", "1,234.56 MXN", "1,234.56 MXN"}, {"MMK", "123,456K", "123,456K"},
      {"BRL", "1,234.56 BRL", "1,234.56 BRL"},
  };
  const TAppLang others[] = {TAppLang::English, TAppLang::Japanese, TAppLang::Chinese,
                             TAppLang::Vietnamese, TAppLang::Spanish, TAppLang::Portuguese};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    UseCurrency(c.Code);
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(FormatMoneyWithSuffix(123456), c.Korean);
    EXPECT_EQ(FormatMoneyWithSuffixInt(123456), c.Korean);
    for (TAppLang lang : others) {
      SetAppLang(lang);
      EXPECT_EQ(FormatMoneyWithSuffix(123456), c.English) << AppLangCode(lang);
    }
  }
}

// No currency is saved here, so the amounts come out in won, the currency of the default context.
TEST_F(MoneyStoreTest, ThePrintLanguageOfAThreadPicksTheSuffix) {
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(FormatMoneyWithSuffix(15000), "15,000원");
  {
    // The scope overrides the language for this thread until the block ends; the screen language
    // stays Korean meanwhile.
    TThreadAppLangScope print(TAppLang::English);
    EXPECT_EQ(FormatMoneyWithSuffix(15000), "15,000 KRW");
  }
  // 15000 keeps the zero decimals of the won although USD has two; a currency argument changes the
  // suffix and not the scale.
  EXPECT_EQ(FormatMoneyWithSuffix(15000, "usd"), "15,000 USD") << "digits by the store, suffix by the code";
  // A code without a suffix of its own is trimmed, gets one leading blank and keeps its letter
  // case, unlike "usd" above, which comes out in capitals.
  EXPECT_EQ(CurrencySuffixText(" chf "), " chf");
  EXPECT_EQ(FormatMoney(-2500), "-2,500");
  EXPECT_EQ(FormatMoneyInt(2500), "2,500");
}

// Amount is in minor units, so "1" in GBP is 100. Refused texts expect 0, which is what the parser
// writes on failure.
struct TParseCase {
  const char* Currency;
  const char* Text;
  bool Ok;
  int64_t Amount;
};

TEST_F(MoneyStoreTest, TypedAmountsAreReadInTheStoreCurrency) {
  // Digits, "," between groups of three and, with decimals, one "." with at
  // most the currency's digits: nothing is dropped, rounded or guessed.
  const TParseCase cases[] = {
      {"USD", "1,234.5", true, 123450},
      {"USD", " 7.50 ", true, 750},
      {"USD", ".5", true, 50},
      {"USD", "5.", true, 500},
      {"USD", "0", true, 0},
      {"USD", "10,000,000,000,000.00", true, 1000000000000000},  // the largest amount
      {"USD", "10,000,000,000,000.01", false, 0},
      {"USD", " $ 7.5 USD ", false, 0},
      {"USD", "1e3", false, 0},
      {"USD", "0.125", false, 0},  // a third decimal is another price, not a rounding
      {"USD", "+2", false, 0},
      {"USD", "-1", false, 0},
      {"USD", "abc", false, 0},
      {"USD", "1.2.3", false, 0},
      {"USD", "1,2", false, 0},  // a grouping mark between groups of three only
      {"USD", "12,34.5", false, 0},
      {"USD", ",123", false, 0},
      {"USD", "123,", false, 0},
      {"USD", "1 000", false, 0},
      {"USD", "inf", false, 0},
      {"USD", "nan", false, 0},
      {"USD", "", false, 0},
      {"USD", ".", false, 0},
      {"USD", " USD ", false, 0},
      {"EUR", "€12.34", false, 0},
      {"GBP", "1", true, 100},
      {"BRL", "R$ 10.50", false, 0},
      {"MXN", "1,000.00", true, 100000},
      {"KRW", "1,000", true, 1000},
      {"KRW", "1,000,000,000,000,000", true, 1000000000000000},
      {"KRW", "1,000,000,000,000,001", false, 0},
      {"KRW", "99999999999999999999999", false, 0},
      {"KRW", "1.5", false, 0},    // once read as 15
      {"KRW", "12.34", false, 0},  // once read as 1234
      {"KRW", "1.000", false, 0},
      {"KRW", "1USD000", false, 0},  // once read as 1000
      {"KRW", "15,000원", false, 0},
      {"KRW", "₩1000", false, 0},
      {"KRW", "1500K", false, 0},
      {"KRW", "-100", false, 0},
      {"JPY", "500", true, 500},
      {"VND", "5.000", false, 0},
      {"VND", "5,000", true, 5000},
      {"MMK", "1500K", false, 0},
      {"MMK", "1500", true, 1500},
  };
  for (const auto& c : cases) {
    UseCurrency(c.Currency);
    // Starting at -1 shows that a refusal really writes 0 rather than leaving the caller's old
    // value in place.
    int64_t amount = -1;
    EXPECT_EQ(TryParseMoney(c.Text, amount), c.Ok) << c.Currency << " '" << c.Text << "'";
    EXPECT_EQ(amount, c.Amount) << c.Currency << " '" << c.Text << "'";
  }
  UseCurrency("KRW");
  int32_t small = -1;
  // 3,000,000,000 is a valid amount for the 64-bit parser but exceeds 2,147,483,647, so the narrow
  // one refuses it and writes 0 instead of a wrapped value.
  EXPECT_FALSE(TryParseMoneyInt("3,000,000,000", small));
  EXPECT_EQ(small, 0);
  EXPECT_TRUE(TryParseMoneyInt("2,147,483,647", small));
  EXPECT_EQ(small, 2147483647);
  UseCurrency("USD");
  // The limit applies to minor units: 30,000,000.00 is 3,000,000,000 cents and does not fit,
  // though the typed figure itself would.
  EXPECT_FALSE(TryParseMoneyInt("30,000,000.00", small));
}

// The largest amount is 1,000,000,000,000,000 minor units whatever the currency, so the rule text
// names a figure a hundred times smaller when there are two decimals.
TEST_F(MoneyStoreTest, TheRuleSaysWhatAMoneyFieldTakesAndTheLargestAmount) {
  SetAppLang(TAppLang::English);
  EXPECT_EQ(MoneyEntryRuleText(2),
            "Enter the amount in digits; \",\" may separate thousands and \".\" may come before at most 2 decimals. "
            "At most 10,000,000,000,000.00.");
  EXPECT_EQ(MoneyEntryRuleText(0),
            "Enter the amount in digits only; \",\" may separate thousands, no decimal point. At most "
            "1,000,000,000,000,000.");
  UseCurrency("KRW");
  // Without an argument the rule follows the store currency, here won with no decimals.
  EXPECT_EQ(MoneyEntryRuleText(), MoneyEntryRuleText(0));
  SetAppLang(TAppLang::Korean);
  EXPECT_NE(MoneyEntryRuleText(0).find("1,000,000,000,000,000"), std::string::npos);
  // More decimals than any currency has: nothing is read.
  int64_t amount = -1;
  EXPECT_FALSE(TryParseMoneyText("1", 5, amount));
  EXPECT_EQ(amount, 0);
  EXPECT_TRUE(TryParseMoneyText("1.2345", 4, amount));
  EXPECT_EQ(amount, 12345);
}

TEST_F(MoneyStoreTest, AnEditedAmountShowsEveryDigitOfTheMinorUnit) {
  // Display decimals fewer than the unit's: the field still holds the cents,
  // so saving the field unchanged keeps the price.
  TStoreCurrencyProfile p;
  TStoreContextService::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "USD", 0, false, p);
  EXPECT_EQ(FormatMoney(123456), "1,235");
  EXPECT_EQ(FormatMoneyEntry(123456), "1,234.56");
  int64_t back = 0;
  // The entry text includes grouping marks, so the parser has to accept what the formatter writes
  // for this round trip to hold.
  EXPECT_TRUE(TryParseMoney(FormatMoneyEntry(123456), back));
  EXPECT_EQ(back, 123456);
  UseCurrency("KRW");
  EXPECT_EQ(FormatMoneyEntry(1234567), "1,234,567");
}

}  // namespace
}  // namespace varnel::test
