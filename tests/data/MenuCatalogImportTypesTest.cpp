// The shared pieces of the catalog CSV package: import codes, findings and
// the decimal texts of minor amounts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "data/MenuCatalogImportTypes.h"

namespace varnel::test {
namespace {

// Codes are one to 32 characters of ASCII letters, digits, "_" and "-"; lower case passes too.
// Nothing is trimmed, so " MENU" fails where the trimmed code would pass. The pair of 32 and 33
// characters pins the length limit from both sides.
TEST(MenuCatalogImportTypes, ImportCodes) {
  struct {
    std::string Code;
    bool Valid;
  } cases[] = {
      {"MENU_01", true},          {"a-b", true},   {"Z", true},
      {std::string(32, 'x'), true},
      {"", false},                {std::string(33, 'x'), false},
      {"MENU 01", false},         {" MENU", false}, {"라떼", false},
      {"menu.01", false},         {"menu/01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidImportCode(c.Code), c.Valid) << "'" << c.Code << "'";
}

TEST(MenuCatalogImportTypes, FindingsCountBySeverity) {
  TMenuCatalogImportValidationResult result;
  TMenuCatalogImportIssue warning;
  warning.Severity = kImportIssueWarning;
  warning.FileName = "menus.csv";
  warning.LineNo = 4;
  warning.Message = "unknown kitchen printer 'kp9'";
  result.Issues.push_back(warning);
  EXPECT_FALSE(HasImportErrors(result)) << "warnings alone never block an import";
  EXPECT_EQ(CountImportWarnings(result), 1);
  EXPECT_EQ(CountImportErrors(result), 0);
  // The braces fill the issue's members in declaration order, with the column name between line
  // number and message. Putting a member in between would shift these values.
  result.Issues.push_back(TMenuCatalogImportIssue{kImportIssueError, "menus.csv", 5, "price", "bad price"});
  EXPECT_TRUE(HasImportErrors(result));
  EXPECT_EQ(CountImportErrors(result), 1);

  TMenuCatalogCsvRowRef ref;
  MakeCsvRowRef("options.csv", 12, ref);
  EXPECT_EQ(ref.FileName, "options.csv");
  EXPECT_EQ(ref.LineNo, 12);
  // Callers that catch std::exception must also get this one, so its base class is part of the
  // contract.
  EXPECT_THROW(throw EMenuCatalogCsvException("broken manifest"), std::exception);
}

// Zero or negative decimals give the plain integer. Otherwise the fraction is padded to full
// width, so 5 with 2 decimals is "0.05". The sign has to be handled apart from the whole part: -5
// / 100 is 0, which would lose the minus. The 64-bit minimum has no positive counterpart, so plain
// negation cannot produce its digits.
TEST(MenuCatalogImportTypes, AmountTexts) {
  struct {
    int32_t Decimals;
    int64_t Amount;
    const char* Text;
  } cases[] = {
      {0, 1500, "1500"},          {0, -7, "-7"},         {-1, 1500, "1500"},
      {2, 12345, "123.45"},       {2, 5, "0.05"},        {2, -5, "-0.05"},
      {2, 0, "0.00"},             {3, 7, "0.007"},       {2, -12345, "-123.45"},
      {2, std::numeric_limits<int64_t>::min(), "-92233720368547758.08"},
      {0, std::numeric_limits<int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& c : cases) {
    std::string text;
    FormatMinorAmountText(c.Decimals, text, c.Amount);
    EXPECT_EQ(text, c.Text) << c.Amount << " with " << c.Decimals;
  }
}

TEST(MenuCatalogImportTypes, ParsingAmountTexts) {
  // No row may expect -999 as a real amount, because the loop would then demand a failure.
  constexpr int64_t kFail = -999;  // marks a text that must not parse
  struct {
    const char* Text;
    int32_t Decimals;
    int64_t Amount;
  } cases[] = {
      // decimals 2
      {"12.5", 2, 1250},
      {"12,34", 2, 1234},   // "," is a point
      {"12,345", 2, kFail},  // not a thousands separator: extra digits are refused, not dropped
      {"12.349", 2, kFail},
      {"1.230", 2, kFail},
      {"1.5", 1, 15},
      {"1.55", 1, kFail},
      {"-0.5", 2, -50},
      {".5", 2, 50},
      {"5.", 2, 500},
      {"1 234", 2, 123400},
      {" -1 234.5 ", 2, -123450},
      {"92233720368547758.07", 2, std::numeric_limits<int64_t>::max()},
      {"-92233720368547758.08", 2, std::numeric_limits<int64_t>::min()},
      {"12.3.4", 2, kFail},
      {"92233720368547758.08", 2, kFail},  // one unit beyond 64 bits
      {"123456789012345678901", 2, kFail},
      {"12.34x", 2, kFail},
      {"1e3", 2, kFail},
      {"+5", 2, kFail},
      {"--5", 2, kFail},
      {"12.-5", 2, kFail},
      {"-", 2, kFail},
      {".", 2, kFail},
      {"-.", 2, kFail},
      {"", 2, kFail},
      {"   ", 2, kFail},
      // decimals 0
      {"1 000", 0, 1000},
      {"-7", 0, -7},
      {"1500", 0, 1500},
      {"9223372036854775807", 0, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", 0, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 0, kFail},
      {"1.000", 0, kFail},  // not read as one thousand
      {"1,000", 0, kFail},
      {"-", 0, kFail},
      {"abc", 0, kFail},
      // no currency has more than four digits: refused before a digit is padded
      {"1.5", 4, 15000},
      {"1.5", 5, kFail},
      {"1.5", 2000000000, kFail},
  };
  for (const auto& c : cases) {
    // Starts non-zero, so that a failing parse which leaves its output untouched is noticed.
    int64_t amount = 12345;
    const bool ok = TryParseMinorAmountText(c.Text, c.Decimals, amount);
    if (c.Amount == kFail) {
      EXPECT_FALSE(ok) << "'" << c.Text << "' with " << c.Decimals;
      EXPECT_EQ(amount, 0) << "a failed text gives 0: '" << c.Text << "'";
    } else {
      EXPECT_TRUE(ok) << "'" << c.Text << "' with " << c.Decimals;
      EXPECT_EQ(amount, c.Amount) << "'" << c.Text << "' with " << c.Decimals;
    }
  }
}

TEST(MenuCatalogImportTypes, FormattedAmountsReadBack) {
  const int64_t amounts[] = {0, 1, -1, 5, -5, 99, 100, 12345, -12345, 1000000007, -4294967306LL,
                             std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  // Four digit counts with thirteen amounts: whatever the formatter writes, the parser must accept
  // and turn back into the same number, both 64-bit ends included.
  for (int32_t d = 0; d <= 3; ++d)
    for (int64_t a : amounts) {
      std::string text;
      FormatMinorAmountText(d, text, a);
      int64_t back = 0;
      EXPECT_TRUE(TryParseMinorAmountText(text, d, back)) << text;
      EXPECT_EQ(back, a) << text << " with " << d;
    }
}

// The text is read with the package's digits first and only then rescaled. "12.00" from 2 to 0
// digits is 1200 / 100 = 12, while "12.50" leaves a remainder of 50 and is refused. A store value
// of -1 keeps the package's unit. Going up multiplies: "4500" from 0 to 2 digits is 450000, and a
// product beyond 64 bits is refused. Even "0" fails with an impossible store unit, so the digits
// are checked apart from the amount.
TEST(MenuCatalogImportTypes, ImportMoneyIsRescaledToTheStoresUnitOnlyWhenExact) {
  constexpr int64_t kFail = -999;
  struct {
    const char* Text;
    int32_t PackageDigits, StoreDigits;
    int64_t Amount;
  } cases[] = {
      {"12.50", 2, 2, 1250}, {"12.50", 2, -1, 1250}, {"4500", 0, 2, 450000}, {"12.00", 2, 0, 12},
      {"12.50", 2, 0, kFail}, {"1.5", 1, 3, 1500},  {"-0.10", 2, 1, -1},      {"92233720368547758", 0, 3, kFail},
      {"1.239", 2, 3, kFail},  // the package's own digits already refuse it
      {"0", 0, 2000000000, kFail},  // a store unit no currency has
  };
  for (const auto& c : cases) {
    // Starts at 7 to show that a refusal writes 0.
    int64_t amount = 7;
    const bool ok = TryReadImportMoney(c.Text, c.PackageDigits, c.StoreDigits, amount);
    EXPECT_EQ(ok, c.Amount != kFail) << c.Text << " " << c.PackageDigits << "->" << c.StoreDigits;
    EXPECT_EQ(amount, ok ? c.Amount : 0) << c.Text;
  }
}

}  // namespace
}  // namespace varnel::test
