/*
 * Checks the store currency from the stored columns to the push to the server: how a profile is
 * read, upgraded, saved and refused, and when a save drops exchange rates. The fixture puts
 * recording peers in front of the real ones, so the database work is real but no upload goes out.
 * Pushes run on a background worker, so a test signs in, saves or pushes, waits for the worker to
 * go idle and then looks at the uploads and the log. Odd stored values are written by direct SQL,
 * because a save would normalise or refuse them.
 */
#include <gtest/gtest.h>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/StoreCurrencyPushWorker.h"
#include "hub/MultiPosSettingsService.h"
#include "payments/ForeignTenderRepository.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "SettingsTestSupport.h"
#include "StoreContextTestSupport.h"

namespace varnel::test {
namespace {

using C = TStoreContextService;

class StoreCurrencyTest : public SettingsDbTest {
 protected:
  void SetUp() override {
    SettingsDbTest::SetUp();
    // Installed before the first service call, so that whatever the service asks of its neighbours
    // goes through peers_.
    SetStoreContextPeers(&peers_);
    C::EnsureDefaultContext();
  }
  void TearDown() override {
    // Has to come before the wait: an upload still held would keep the worker busy for the full 10
    // seconds, and the worker must be done with peers_ before the fixture is destroyed.
    peers_.Release();
    TStoreCurrencyPushWorker::WaitIdle(10000);
    SettingsDbTest::TearDown();
  }
  // Has no WHERE clause, so every profile row is changed; the tests rely on there being one.
  static void SetCurrencyColumns(const std::string& code, int minor, int decimals) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "UPDATE store_profiles SET currency_code = :c, currency_minor_unit = :m, currency_display_decimals = :d");
      q->ParamByName("c").SetAsString(code);
      q->ParamByName("m").SetAsInteger(minor);
      q->ParamByName("d").SetAsInteger(decimals);
      q->ExecSQL();
    });
  }
  static void AddForeignRate(const std::string& code) {
    TForeignTenderRepository::EnsureTable();
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql(
          "INSERT INTO foreign_tender_currencies (currency_code, minor_unit, rate_num, rate_den, sort_order, "
          "created_at, updated_at) VALUES (:c, 2, 1350, 1, 10, 't', 't')");
      q->ParamByName("c").SetAsString(code);
      q->ExecSQL();
    });
  }
  TRecordingPeers peers_;
};

TEST_F(StoreCurrencyTest, ANewStoreTradesInWon) {
  TStoreCurrencyProfile p = C::GetCurrencyProfile();
  EXPECT_EQ(p.CurrencyCode, "KRW");
  EXPECT_EQ(p.MinorUnit, 0);
  EXPECT_EQ(p.DisplayDecimals, 0);
  const std::vector<std::string> expected = {"KRW", "USD", "AUD", "JPY", "CAD", "EUR",
                                             "GBP", "VND", "MXN", "MMK", "BRL"};
  EXPECT_EQ(C::GetSupportedCurrencies(), expected);
}

struct TUpgradeCase {
  const char* Code;
  const char* DecimalPlaces;  // nullptr: no setting
  const char* Marker;         // nullptr: no marker
  int Minor, Decimals;        // columns after the start
};

// A start fits the old currency_decimal_places to the currency: 2 stays 2 for USD but becomes 0
// for KRW, which has no minor unit. Text that is not a number, a value such as 5 and a missing row
// all give 0, not the 2 that USD would allow.
TEST_F(StoreCurrencyTest, AnOlderDatabaseMovesToTheMinorUnitModelOnce) {
  const TUpgradeCase cases[] = {
      {"USD", "2", nullptr, 2, 2},
      {"KRW", "2", nullptr, 0, 0},
      {"USD", "5", nullptr, 2, 0},
      {"USD", "abc", nullptr, 2, 0},
      {"BHD", "3", nullptr, 3, 3},
      {"USD", nullptr, nullptr, 2, 0},
      {"USD", "2", " ISO_MINOR_UNIT_V1 ", 9, 9},  // done already: the columns stay as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + (c.DecimalPlaces ? c.DecimalPlaces : "-"));
    // No upgrade in the table yields 9, so finding 9 afterwards proves that the columns were left
    // alone.
    SetCurrencyColumns(c.Code, 9, 9);
    if (c.DecimalPlaces)
      RawWrite("currency_decimal_places", c.DecimalPlaces);
    else
      RawDelete("currency_decimal_places");
    // The case before has left a marker behind; unless it goes, the start would take the upgrade
    // as done and skip it.
    Exec("DELETE FROM schema_meta WHERE key = 'money_currency_model'");
    if (c.Marker) {
      DbWrite([&] {
        auto q = dmDatabase->NewQuery();
        q->SetSql("INSERT INTO schema_meta (key, value, updated_at) VALUES ('money_currency_model', :v, 't')");
        q->ParamByName("v").SetAsString(c.Marker);
        q->ExecSQL();
      });
    }
    C::EnsureDefaultContext();
    EXPECT_EQ(Count("SELECT currency_minor_unit FROM store_profiles"), c.Minor);
    EXPECT_EQ(Count("SELECT currency_display_decimals FROM store_profiles"), c.Decimals);
    // One row either way: an upgrade writes the marker, and a marker that was already there is not
    // doubled.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM schema_meta WHERE key = 'money_currency_model'"), 1);
  }
}

// Display decimals are settled in steps: a column value in 0..3 is used, cut to the minor unit;
// failing that, the older setting if it is in range; failing that, 0. So -1 in the column with 1
// in the setting gives 1, while 7 with 9 gives 0.
TEST_F(StoreCurrencyTest, ReadersFallBackOnOddStoredValues) {
  struct TCase {
    const char* Code;
    int StoredMinor, StoredDecimals;
    const char* DecimalPlaces;
    const char* ExpCode;
    int ExpMinor, ExpDecimals;
  } cases[] = {
      {"USD", 2, 3, nullptr, "USD", 2, 2},   // never above the minor unit
      {"USD", 2, -1, "1", "USD", 2, 1},      // outside 0..3: the older setting
      {"USD", 2, -1, nullptr, "USD", 2, 0},
      {"USD", 2, 7, "9", "USD", 2, 0},
      {"JPY", -1, 0, nullptr, "JPY", 0, 0},  // negative minor unit: the currency's standard
      {"BHD", -1, 3, nullptr, "BHD", 3, 3},
      {" usd ", 2, 2, nullptr, "usd", 2, 2},  // trimmed, case kept
      {"  ", -1, 0, nullptr, "KRW", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    SetCurrencyColumns(c.Code, c.StoredMinor, c.StoredDecimals);
    if (c.DecimalPlaces)
      RawWrite("currency_decimal_places", c.DecimalPlaces);
    else
      RawDelete("currency_decimal_places");
    TStoreCurrencyProfile p = C::GetCurrencyProfile();
    EXPECT_EQ(p.CurrencyCode, c.ExpCode);
    EXPECT_EQ(p.MinorUnit, c.ExpMinor);
    EXPECT_EQ(p.DisplayDecimals, c.ExpDecimals);
  }
  Exec("DELETE FROM restaurant_tables");
  Exec("DELETE FROM table_layouts");
  Exec("DELETE FROM store_profiles");
  // With the profile row gone, the readers have to answer with the won defaults instead of
  // failing.
  EXPECT_EQ(C::GetCurrencyCode(), "KRW");
  EXPECT_EQ(C::GetCurrencyMinorUnit(), 0);
  EXPECT_EQ(C::GetCurrencyDisplayDecimals(), 0);
}

// A request of -1 asks for the currency's standard, 2 for USD and 0 for KRW. A request above the
// minor unit is cut to it (5 becomes 2 for USD, 2 becomes 0 for JPY), and a smaller one is kept,
// as 1 is for USD. An empty code means KRW.
TEST_F(StoreCurrencyTest, SavingAChoiceNormalisesItsCodeAndDecimals) {
  struct TCase {
    const char* Code;
    int Requested;
    const char* ExpCode;
    int ExpMinor, ExpDecimals;
  } cases[] = {
      {" usd ", -1, "USD", 2, 2}, {"usd", 5, "USD", 2, 2}, {"USD", 1, "USD", 2, 1}, {"JPY", 2, "JPY", 0, 0},
      {"", -1, "KRW", 0, 0},      {"brl", 0, "BRL", 2, 0},
  };
  TStoreInfo info{"Cafe", "1", "Kim", "010", "Addr"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TStoreCurrencyProfile p;
    C::SaveStoreProfile(info, c.Code, c.Requested, false, p);
    EXPECT_EQ(p.CurrencyCode, c.ExpCode);
    EXPECT_EQ(p.MinorUnit, c.ExpMinor);
    EXPECT_EQ(p.DisplayDecimals, c.ExpDecimals);
    // Read back separately, since p is filled by the save itself and could look right even if the
    // row had not been written.
    TStoreCurrencyProfile stored = C::GetCurrencyProfile();
    EXPECT_EQ(stored.CurrencyCode, c.ExpCode);
    EXPECT_EQ(stored.MinorUnit, c.ExpMinor);
    EXPECT_EQ(stored.DisplayDecimals, c.ExpDecimals);
  }
  EXPECT_EQ(C::GetStoreInfo().OwnerName, "Kim");
}

TEST_F(StoreCurrencyTest, AnUnsupportedCurrencyIsRefusedAndNothingChanges) {
  for (const char* code : {" CLP ", "xyz", "WON"}) {
    // Earlier work may have marked the snapshot already, so what counts is the difference across
    // the refused save.
    const int marksBefore = peers_.DirtyMarks;
    TStoreCurrencyProfile p;
    try {
      C::SaveStoreProfile(TStoreInfo{"Changed", "", "", "", ""}, code, -1, true, p);
      // By default FAIL returns from the test instead of throwing, so the catch below does not
      // swallow it.
      FAIL() << code;
    } catch (const std::runtime_error& e) {
      // The message carries the code trimmed but otherwise as typed: CLP loses its spaces, xyz
      // keeps its small letters.
      EXPECT_EQ(std::string(e.what()), "Unsupported store currency: " + TrimText(code));
    }
    EXPECT_EQ(C::GetStoreInfo().StoreName, "Local Store");
    EXPECT_EQ(peers_.DirtyMarks, marksBefore);
  }
  EXPECT_TRUE(peers_.UploadsCopy().empty());
}

TEST_F(StoreCurrencyTest, OnlyAChangeOfCurrencyDropsTheExchangeRates) {
  AddForeignRate("USD");
  // Written past the service, so that the stored code and the KRW saved next differ in letter case
  // alone.
  Exec("UPDATE store_profiles SET currency_code = 'krw'");
  const int32_t generation = TWebOrderSnapshotDirty::GetGeneration();
  TStoreCurrencyProfile p;
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "KRW", -1, false, p);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM foreign_tender_currencies"), 1) << "the same currency in other letters";
  EXPECT_TRUE(TWebOrderSnapshotDirty::IsDirty());
  // The flag alone would prove little, as it may have been set earlier; the generation has to move
  // during this save.
  EXPECT_NE(TWebOrderSnapshotDirty::GetGeneration(), generation);

  AddForeignRate("EUR");
  // The table holds a USD and an EUR rate by now, and the move from KRW to USD clears both, not
  // just the one for the new currency.
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "USD", -1, false, p);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM foreign_tender_currencies"), 0);
  EXPECT_EQ(C::GetCurrencyCode(), "USD");
}

TEST_F(StoreCurrencyTest, APushNeedsASignInAndAMainOrStandaloneTerminal) {
  C::TryPushCurrencyToServer();  // signed out
  TServerSessionService::SaveSession("tok-1", "store-1", "Cafe", "0001");
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  C::TryPushCurrencyToServer();
  // Checked without waiting: a skipped push must not even be queued, so the worker is idle right
  // after the call.
  EXPECT_FALSE(TStoreCurrencyPushWorker::IsBusy());
  EXPECT_TRUE(peers_.UploadsCopy().empty());
  EXPECT_EQ(ReadLog().find("TryPushCurrencyToServer"), std::string::npos) << "skipped pushes leave no trace";

  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  // Put in by SQL because a save refuses CLP. Unlike a missing sign-in or a sub terminal, this
  // skip does leave a log line.
  Exec("UPDATE store_profiles SET currency_code = 'CLP'");
  C::TryPushCurrencyToServer();
  EXPECT_NE(ReadLog().find("StoreContextService.TryPushCurrencyToServer: skip unsupported CLP"), std::string::npos);
  EXPECT_TRUE(peers_.UploadsCopy().empty());

  TStoreCurrencyProfile p;
  // With true as the fourth argument the save starts the push itself.
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "USD", 2, true, p);
  ASSERT_TRUE(TStoreCurrencyPushWorker::WaitIdle(10000));
  auto uploads = peers_.UploadsCopy();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Body, R"({"currencyCode":"USD","currencyMinorUnit":2,"currencyDisplayDecimals":2})");
  EXPECT_EQ(uploads[0].Body.size(), 72u);
  // The session token is handed over bare, with no scheme word in front.
  EXPECT_EQ(uploads[0].Authorization, "tok-1");
  EXPECT_EQ(uploads[0].BaseUrl, TServerSessionService::OfficialApiEndpoint());
  EXPECT_NE(ReadLog().find("StoreContextService.TryPushCurrencyToServer: ok USD"), std::string::npos);
}

TEST_F(StoreCurrencyTest, PushesNeverOvertakeEachOtherAndTheLastOneWins) {
  TServerSessionService::SaveSession("tok-1", "store-1", "Cafe", "0001");
  TStoreCurrencyProfile p;
  // Set before the first save, while the worker has nothing to do, so that the USD upload is sure
  // to stop at the hold.
  peers_.Hold = true;
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "USD", -1, true, p);
  // Without this wait EUR could arrive before the worker had picked up USD and take its place, and
  // fewer uploads would be seen at the end.
  peers_.WaitForUploads(1);  // the first push is on the wire
  // Both saves must return while the first upload is held. If a save sent on the calling thread,
  // the test would hang here, since Release comes later.
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "EUR", -1, true, p);
  C::SaveStoreProfile(TStoreInfo{"Cafe", "", "", "", ""}, "JPY", -1, true, p);
  EXPECT_EQ(peers_.UploadsCopy().size(), 1u) << "one sender at a time";
  peers_.Release();
  ASSERT_TRUE(TStoreCurrencyPushWorker::WaitIdle(10000));
  auto uploads = peers_.UploadsCopy();
  ASSERT_EQ(uploads.size(), 2u) << "the waiting EUR push was replaced by the later JPY one";
  EXPECT_NE(uploads[0].Body.find("\"USD\""), std::string::npos);
  EXPECT_EQ(uploads[1].Body, R"({"currencyCode":"JPY","currencyMinorUnit":0,"currencyDisplayDecimals":0})");
}

TEST_F(StoreCurrencyTest, TheOutcomeOfAPushIsOneLogLine) {
  TServerSessionService::SaveSession("tok-1", "store-1", "Cafe", "0001");
  // A failed upload comes back as a value, not an exception, and both its status and its message
  // have to reach the log.
  peers_.Outcome = TStoreCurrencyUploadOutcome{false, 500, "통화 동기화 실패 (HTTP 500)."};
  C::TryPushCurrencyToServer();
  ASSERT_TRUE(TStoreCurrencyPushWorker::WaitIdle(10000));
  EXPECT_EQ(CountOccurrences(ReadLog(),
                             "StoreContextService.TryPushCurrencyToServer: fail http=500 통화 동기화 실패 (HTTP 500)."),
            1);
  EXPECT_EQ(peers_.UploadsCopy().size(), 1u) << "no retry";

  // This one is thrown on the worker's side, where it has to be caught, turned into a log line and
  // leave the worker able to go idle again.
  peers_.Throw = "upload exploded";
  C::TryPushCurrencyToServer();
  ASSERT_TRUE(TStoreCurrencyPushWorker::WaitIdle(10000));
  EXPECT_NE(ReadLog().find("StoreContextService.TryPushCurrencyToServer: upload exploded"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
