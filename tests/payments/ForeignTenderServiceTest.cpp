// Foreign-currency cash: rate texts, exact conversion, the stored list and
// its limits, and the store settings' save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PaymentsTestSupport.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextPeers.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "payments/ForeignTenderRepository.h"
#include "payments/ForeignTenderService.h"

namespace varnel::test {
namespace {

using F = TForeignTenderService;

// Also the expected answer to a bad amount, bad digits or an unusable fraction in the conversion,
// not just to a mistyped rate.
const std::string kRateMessage = "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)";
// Expected when the converted result passes 1000000000000000 minor units of the store currency;
// that value itself is still accepted.
const std::string kAmountMessage = "The converted amount is too large. Check the rate and the amount received.";

// What the store context needs of the other subsystems here.
class TForeignTenderPeers : public IStoreContextPeers {
 public:
  // The empty overrides cut the store context off from order numbers, counters and table layouts,
  // which these tests do not set up.
  void BackfillOrderNumbers(const std::string&, int) override {}
  void RebuildDailyCounters(const std::string&, const std::string&) override {}
  void EnsureTableLayoutSchema() override {}
  void SeedDefaultHall(const std::string&) override {}
  int CountAllActiveTableOrders() override { return 0; }
  // Passed on to the real repository, so a deletion asked for by the store context reaches the
  // table that the tests read.
  void DeleteAllForeignTenders() override { TForeignTenderRepository::DeleteAll(); }
  void MarkWebOrderSnapshotDirty() override {}
  // Asks for the role at each call instead of keeping it, so a test can change the role halfway
  // through.
  bool IsSubTerminal() override { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }
  TStoreCurrencyUploadOutcome UploadStoreCurrency(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

// Gives each test a won store, an existing and empty currency table, and English messages. The
// services hold process-wide state, so it is reset both before and after each test.
class ForeignTenderTest : public PaymentsDbTest {
 protected:
  // The base class comes first because the steps below need its database. The peers are registered
  // before the store currency and the table are prepared.
  void SetUp() override {
    PaymentsDbTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    SetStoreContextPeers(&peers_);
    // Won has no minor unit, so store amounts are whole won unless a test stores another currency.
    StoreCurrency("KRW", 0);
    // Stored and the direct INSERTs below use the table without going through the service, so it
    // has to exist already.
    TForeignTenderRepository::EnsureTable();
  }
  void TearDown() override {
    // The registered pointer refers to a member of this fixture and would dangle once the fixture
    // is destroyed, so it is cleared first.
    SetStoreContextPeers(nullptr);
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::ResetForTests();
    PaymentsDbTest::TearDown();
  }
  // Writes to the profile row directly, without the checks of the settings save; that is how a
  // test can store 5 minor digits. The code is pasted into the SQL, so it must not contain quotes.
  static void StoreCurrency(const std::string& code, int minorUnit) {
    Exec("UPDATE store_profiles SET currency_code = '" + code +
         "', currency_minor_unit = " + std::to_string(minorUnit) + " WHERE store_profile_id = 'local-default-store'");
  }
  // One text per row, such as USD:2:5201/4:10 for code, digits, fraction and sort order, with rows
  // joined by semicolons. Comparing it checks values, order and row count together.
  static std::string Stored() {
    return test::Column(
        "SELECT currency_code || ':' || minor_unit || ':' || rate_num || '/' || rate_den || ':' || sort_order FROM "
        "foreign_tender_currencies ORDER BY sort_order, currency_code");
  }
  // The message of the foreign-tender error the call raises; "" when none.
  template <typename Fn>
  static std::string Refusal(Fn&& fn) {
    // Only the foreign-tender error is caught. Another exception type leaves this helper and fails
    // the test, so it cannot pass for a refusal.
    try {
      fn();
    } catch (const EForeignTenderError& e) {
      return e.what();
    }
    return "";
  }

  // As a member it holds for the whole test, including SetUp. The expected messages are literal
  // English and would not match in another language.
  TThreadAppLangScope english_{TAppLang::English};
  TForeignTenderPeers peers_;
};

// Covers both what is accepted and the values left behind on refusal, since callers receive the
// fraction through output parameters.
TEST(ForeignTenderRates, RateTextsBecomeFractionsInLowestTerms) {
  // Point and comma both mark decimals, but only one may appear. 1300.25 is 130025/100, which
  // reduces by 25 to 5201/4. The limits are nine digits before the mark and six after it. Signs,
  // exponents, inner blanks and full-width digits are refused, and so is a zero rate.
  const struct {
    const char* text;
    bool ok;
    int64_t num, den;
  } cases[] = {
      {"17,5", true, 35, 2},
      {"17.5", true, 35, 2},
      {".5", true, 1, 2},
      {" 1300.25 ", true, 5201, 4},
      {"0.125", true, 1, 8},
      {"20", true, 20, 1},
      {"5.", true, 5, 1},
      {"0.000001", true, 1, 1000000},
      {"999999999.999999", true, 999999999999999, 1000000},
      {"0.1234567", false, 0, 1},
      {"1234567890", false, 0, 1},
      {"-1", false, 0, 1},
      {"+1", false, 0, 1},
      {"1.2.3", false, 0, 1},
      {"1,2.3", false, 0, 1},
      {"0", false, 0, 1},
      {"0.000", false, 0, 1},
      {".", false, 0, 1},
      {"", false, 0, 1},
      {"   ", false, 0, 1},
      {"1e3", false, 0, 1},
      {"1 000", false, 0, 1},
      {"１", false, 0, 1},
  };
  for (const auto& c : cases) {
    // Starting from -7 shows that both outputs are written even on failure, where they must become
    // 0/1.
    int64_t num = -7, den = -7;
    EXPECT_EQ(F::TryParseRate(c.text, num, den), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(num, c.num) << '"' << c.text << '"';
    EXPECT_EQ(den, c.den) << '"' << c.text << '"';
  }
}

TEST(ForeignTenderRates, RatesAreWrittenWithSixDecimalsAtMostCutNotRounded) {
  // The digits are cut, so 2/3 gives 0.666666 and not 0.666667, and trailing zeros are dropped. A
  // positive rate below the sixth decimal, such as 1/10000000, prints as "0", while a zero or
  // negative numerator or a zero denominator gives no text.
  const struct {
    int64_t num, den;
    const char* text;
  } cases[] = {{35, 2, "17.5"},
               {20, 1, "20"},
               {1, 3, "0.333333"},
               {2, 3, "0.666666"},
               {0, 1, ""},
               {5, 0, ""},
               {-1, 2, ""},
               {5201, 4, "1300.25"},
               {1, 8, "0.125"},
               {1, 10000000, "0"},
               {999999999999999, 1000000, "999999999.999999"},
               {39, 2, "19.5"}};
  for (const auto& c : cases) EXPECT_EQ(F::FormatRate(c.num, c.den), c.text) << c.num << "/" << c.den;
}

TEST_F(ForeignTenderTest, ConversionIsExactAndRoundsDown) {
  // Amounts are in minor units, so the result is amount x num x 10^store digits / (den x
  // 10^foreign digits), rounded down once at the end. For 10.50 dollars at 1300.25: 1050 x 5201 /
  // (4 x 100) = 13652.625, giving 13652. For 1000 yen at 0.125 in pesos: 1000 x 100 / 8 = 12500
  // centavos.
  const struct {
    const char* store;
    int storeDigits;
    const char* foreign;
    int foreignDigits;
    const char* rate;
    int64_t amount;
    int64_t expected;
  } cases[] = {
      {"KRW", 0, "USD", 2, "1300.25", 1050, 13652},  // 13652.625 won
      {"MXN", 2, "JPY", 0, "0.125", 1000, 12500},    {"MXN", 2, "USD", 2, "17.5", 1, 17},
      {"USD", 2, "KRW", 0, "0.00075", 100000, 7500}, {"KRW", 0, "USD", 2, "1300.25", 1, 13},
      {"KRW", 0, "USD", 2, "0.000001", 99, 0},       {"KRW", 0, "EUR", 2, "999999999", 100000, 999999999000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.foreign) + " into " + c.store + " at " + c.rate);
    // The conversion takes the store's digits from the stored profile, not from an argument, so
    // they must be saved before each call.
    StoreCurrency(c.store, c.storeDigits);
    TForeignTenderCurrency cur;
    cur.CurrencyCode = c.foreign;
    cur.MinorUnit = c.foreignDigits;
    // Fills the fraction from the rate text, so each case runs parsing and conversion together.
    ASSERT_TRUE(F::TryParseRate(c.rate, cur.RateNum, cur.RateDen));
    EXPECT_EQ(F::ConvertToStoreAmount(cur, c.amount), c.expected);
  }
}

TEST_F(ForeignTenderTest, ConversionRefusesBadInputAndAmountsPastTheLimit) {
  // The valid starting point, 1300.25 as a fraction. Each refused case below changes the amount or
  // parts of the currency.
  TForeignTenderCurrency usd{"USD", 2, 5201, 4};
  // Products too big for 64 bits must end in the amount message and not wrap to a plausible
  // number. The last row is just past the limit: 66666666666666800 x 3 / (2 x 100) =
  // 1000000000000002.
  const struct {
    TForeignTenderCurrency cur;
    int64_t amount;
    const std::string& message;
  } cases[] = {
      {usd, 0, kRateMessage},
      {usd, -100, kRateMessage},
      {{"USD", 2, 0, 4}, 100, kRateMessage},
      {{"USD", 2, 5201, 0}, 100, kRateMessage},
      {{"USD", 4, 5201, 4}, 100, kRateMessage},
      {{"USD", -1, 5201, 4}, 100, kRateMessage},
      {{"USD", 2, 1, 4000000000}, 100, kRateMessage},               // denominator past 3,000,000,000
      {{"USD", 2, 1, int64_t(1) << 62}, 100, kRateMessage},         // a denominator no typed rate makes
      {{"USD", 2, 999999999, 1}, 100000000000000, kAmountMessage},  // 10^21 won
      {{"USD", 2, INT64_MAX, 1}, 100, kAmountMessage},
      {{"USD", 0, 1, 1}, 1000000000000001, kAmountMessage},
      {{"USD", 2, 3, 2}, 66666666666666800, kAmountMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cur.RateNum) + "/" + std::to_string(c.cur.RateDen) + " x " +
                 std::to_string(c.amount));
    EXPECT_EQ(Refusal([&] { F::ConvertToStoreAmount(c.cur, c.amount); }), c.message);
  }
  EXPECT_EQ(F::ConvertToStoreAmount({"USD", 0, 1, 1}, 1000000000000000), 1000000000000000) << "the limit itself";

  // The same currency and amount convert well with valid store digits, so this refusal can only
  // come from the stored 5.
  StoreCurrency("KRW", 5);
  EXPECT_EQ(Refusal([&] { F::ConvertToStoreAmount(usd, 100); }), kRateMessage) << "store digits outside 0..3";
}

TEST_F(ForeignTenderTest, AtMostThreeCurrenciesAreKeptInTheirOrderAndRatesChangeInPlace) {
  // Codes are trimmed and put in upper case before they are stored. Sort orders go up in tens in
  // the order of saving.
  F::SaveCurrencyRate("usd", "1300.25");
  // One second between saves gives JPY a creation time of its own, which the timestamp check below
  // relies on.
  clock_.AdvanceMs(1000);
  F::SaveCurrencyRate(" JPY ", "9,5");
  F::SaveCurrencyRate("EUR", "1450");
  EXPECT_EQ(Stored(), "USD:2:5201/4:10;JPY:0:19/2:20;EUR:2:1450/1:30");

  EXPECT_EQ(Refusal([] { F::SaveCurrencyRate("GBP", "1700"); }), "Up to 3 foreign currencies can be set.");
  clock_.AdvanceMs(1000);
  // Allowed although the list is full, because JPY is already in it and no row is added.
  F::SaveCurrencyRate("jpy", "9.25");
  EXPECT_EQ(Stored(), "USD:2:5201/4:10;JPY:0:37/4:20;EUR:2:1450/1:30") << "a new rate keeps the place";
  // A rate change moves updated_at but keeps created_at: added one second in, changed at two.
  EXPECT_EQ(Value("SELECT created_at || '|' || updated_at FROM foreign_tender_currencies WHERE currency_code = 'JPY'"),
            "2025-06-02T12:00:01|2025-06-02T12:00:02");

  std::vector<TForeignTenderCurrency> list;
  F::ListCurrencies(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].CurrencyCode, "JPY");
  EXPECT_EQ(list[1].RateNum, 37);
  TForeignTenderCurrency found;
  EXPECT_TRUE(F::FindCurrency("eur", found));
  EXPECT_EQ(found.RateNum, 1450);
  // The output still holds EUR from the lookup before, so the empty code after this miss shows
  // that it was cleared.
  EXPECT_FALSE(F::FindCurrency("GBP", found));
  EXPECT_EQ(found.CurrencyCode, "");

  // The list is full at this point, yet each case gets its own message and not the one about the
  // limit of three. USD is already listed, so only its rate can be at fault.
  const struct {
    const char* code;
    const char* rate;
    const char* message;
  } refusals[] = {
      {"KRW", "1", "The store currency cannot be added as a foreign currency."},
      {"  ", "1", "Choose the foreign currency to accept."},
      {"XYZ", "1", "Choose the foreign currency to accept."},
      {"USD", "0", "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
      {"USD", "1.1234567", "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
  };
  for (const auto& r : refusals) EXPECT_EQ(Refusal([&] { F::SaveCurrencyRate(r.code, r.rate); }), r.message) << r.code;
  EXPECT_EQ(Stored(), "USD:2:5201/4:10;JPY:0:37/4:20;EUR:2:1450/1:30") << "nothing stored by a refusal";
}

TEST_F(ForeignTenderTest, TheListLeavesOutTheStoreCurrencyAndRatesThatAreNotAboveZero) {
  // The inserts bypass the service to store rows it would refuse: the store currency, a zero rate
  // and a negative denominator. Only JPY is usable.
  Exec("INSERT INTO foreign_tender_currencies VALUES ('KRW', 0, 1, 1, 10, 't', 't')");
  Exec("INSERT INTO foreign_tender_currencies VALUES ('USD', 2, 0, 1, 20, 't', 't')");
  Exec("INSERT INTO foreign_tender_currencies VALUES ('EUR', 2, 7, -1, 30, 't', 't')");
  Exec("INSERT INTO foreign_tender_currencies VALUES ('JPY', 0, 9, 1, 40, 't', 't')");
  std::vector<TForeignTenderCurrency> list;
  F::ListCurrencies(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].CurrencyCode, "JPY");
  // Rows the list leaves out do not count towards the three.
  F::SaveCurrencyRate("USD", "1300");
  // USD and EUR now have usable rates and join JPY, which makes three. The KRW row is still in the
  // table but does not count.
  F::SaveCurrencyRate("EUR", "1450");
  F::ListCurrencies(list);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(Refusal([] { F::SaveCurrencyRate("GBP", "1700"); }), "Up to 3 foreign currencies can be set.");
}

// The list is read without a write; a store without the table gets it in a
// write of its own, stored at once, and the idle read after holds no lock.
TEST_F(ForeignTenderTest, ListingMakesAMissingTableInAWriteOfItsOwnAndOtherwiseOnlyReads) {
  // Undoes the table creation of SetUp, so the first listing meets a store without it.
  Exec("DROP TABLE foreign_tender_currencies");
  const std::string table = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'foreign_tender_currencies';";
  // The first round has to create the table, and the second finds it and only reads. Both must
  // leave the same state behind.
  for (int listing = 0; listing < 2; ++listing) {
    SCOPED_TRACE(listing);
    std::vector<TForeignTenderCurrency> list;
    F::ListCurrencies(list);
    EXPECT_TRUE(list.empty());
    // An empty refusal means the write lock could be had, so the listing left no transaction open.
    EXPECT_EQ(WriteLockRefusal(DbPath()), "");
    // Looks at the database file from outside the service, so a table that was created but not
    // committed would not be counted.
    EXPECT_EQ(TrimText(SqliteShell(DbPath(), table)), "1");
  }
  // The log is checked as well, because a CREATE outside a write would still leave the table in
  // place and pass the checks above.
  EXPECT_FALSE(ContainsText(ReadLog(), "[DB] a statement that writes ran outside a write"));
}

TEST_F(ForeignTenderTest, ASubTerminalSetsNoCurrencies) {
  // The role is changed through the stored setting, and the next save must already follow it.
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  EXPECT_EQ(Refusal([] { F::SaveCurrencyRate("USD", "1300"); }), "Foreign currencies are set on the main POS only.");
  // Replacing the whole list is a second way to change it and needs the same refusal as saving a
  // single rate.
  EXPECT_EQ(Refusal([] { F::ReplaceCurrencies({"USD"}, {"1300"}); }),
            "Foreign currencies are set on the main POS only.");
  EXPECT_EQ(Stored(), "");
  // The same save that was refused now succeeds, so the role was the only obstacle.
  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  F::SaveCurrencyRate("USD", "1300");
  EXPECT_EQ(Stored(), "USD:2:1300/1:10");
}

TEST_F(ForeignTenderTest, TheSettingsRowsAreCheckedInOrder) {
  using V = std::vector<std::string>;
  // Codes are compared after trimming and upper-casing, so "usd" repeats "USD". Lists of different
  // length are refused with the rate message. A row with a blank code is skipped together with its
  // rate, so "not a rate" does no harm and the three remaining currencies fit the limit.
  const struct {
    V codes;
    V rates;
    const char* message;
  } cases[] = {
      {{"USD", "usd"}, {"1300", "1301"}, "USD is chosen twice. Use one line for each currency."},
      {{"USD", " krw "}, {"1300", "1"}, "KRW is the store currency. Remove it from the foreign currencies."},
      {{"USD", "XXX"}, {"1300", "1"}, "Choose the foreign currency to accept."},
      {{"JPY", "USD"},
       {"9.5", "13,00,1"},
       "Check the rate of USD. It must be greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
      {{"USD", "JPY", "EUR", "GBP"}, {"1", "2", "3", "4"}, "Up to 3 foreign currencies can be set."},
      {{"USD"}, {"1", "2"}, "Enter a rate greater than 0, with at most 6 decimal places. (e.g. 17.5)"},
      {{"USD", " ", "JPY", "EUR"}, {"1", "not a rate", "2", "3"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Refusal([&] { F::ValidateCurrencyRows(c.codes, "KRW", c.rates); }), c.message);
  }
  {
    // Overrides the fixture's English for this block only, showing that the message is made in the
    // language active when the error is raised.
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(Refusal([] {
                F::ValidateCurrencyRows({"USD", "USD"}, "KRW", {"1", "1"});
              }),
              "USD을(를) 두 번 골랐습니다. 외화마다 한 줄만 쓰세요.");
  }
}

TEST_F(ForeignTenderTest, ReplacingTheListRenumbersItAndARefusalKeepsTheOldOne) {
  F::SaveCurrencyRate("EUR", "1450");
  // EUR disappears because the list is replaced, not merged. The blank row leaves no gap, so the
  // two others are numbered 10 and 20.
  F::ReplaceCurrencies({"jpy", "", "USD"}, {"9,5", "", "1300.25"});
  EXPECT_EQ(Stored(), "JPY:0:19/2:10;USD:2:5201/4:20");
  // Only the fact of a refusal matters here; the check after it shows that the old rows were not
  // deleted first.
  EXPECT_NE(Refusal([] { F::ReplaceCurrencies({"USD", "USD"}, {"1", "2"}); }), "");
  EXPECT_EQ(Stored(), "JPY:0:19/2:10;USD:2:5201/4:20");
  // An empty list is valid and clears the table.
  F::ReplaceCurrencies({}, {});
  EXPECT_EQ(Stored(), "");
}

TEST_F(ForeignTenderTest, TheStoreSettingsSaveTheCurrencyAndTheListInOneWrite) {
  F::SaveCurrencyRate("USD", "1300");
  TStoreInfo info;
  info.StoreName = "Tacos";
  TStoreCurrencyProfile profile;
  // The new store currency arrives in the same call as the list, and the stored profile comes back
  // through the last argument. USD changes from 1300 to 19,50, which is 39/2.
  F::SaveStoreSettingsWithForeignTenders(info, "MXN", 2, {"USD", "EUR"}, {"19,50", "21"}, profile);
  EXPECT_EQ(profile.CurrencyCode, "MXN");
  EXPECT_EQ(Value("SELECT currency_code || '|' || store_name FROM store_profiles"), "MXN|Tacos");
  EXPECT_EQ(Stored(), "USD:2:39/2:10;EUR:2:21/1:20");

  // The list is checked against the new store currency; a refusal undoes the profile too.
  info.StoreName = "Tacos y mas";
  // USD would be acceptable under the stored MXN, so the refusal shows that the list is compared
  // with the currency being saved.
  EXPECT_EQ(Refusal([&] { F::SaveStoreSettingsWithForeignTenders(info, "USD", 2, {"USD"}, {"1"}, profile); }),
            "USD is the store currency. Remove it from the foreign currencies.");
  // Neither the new name nor the new currency remains, so the profile and the list are stored
  // together or not at all.
  EXPECT_EQ(Value("SELECT currency_code || '|' || store_name FROM store_profiles"), "MXN|Tacos");
  EXPECT_EQ(Stored(), "USD:2:39/2:10;EUR:2:21/1:20");
}

// Only the pair of a peso store and dollars gets a suggested rate among those tried; codes are
// matched without regard to case or outer blanks.
TEST(ForeignTenderRates, AMexicanStoreStartsDollarsAtNineteenFifty) {
  std::string text = "x";
  F::DefaultRateText(" mxn ", "Usd ", text);
  EXPECT_EQ(text, "19.50");
  // The text still holds 19.50 from the call before, so the empty result shows that a pair without
  // a default clears it.
  F::DefaultRateText("KRW", "USD", text);
  EXPECT_EQ(text, "");
  F::DefaultRateText("MXN", "EUR", text);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace varnel::test
