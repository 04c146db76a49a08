/*
 * Exercises the language setting at three levels: the screen language set by SetAppLang, a
 * thread's override that GetEffectiveAppLang prefers to it, and the code stored in app_settings.
 * The screen language is shared by the whole process, so tests that change it put Korean back,
 * either in their last line or through the fixture's TearDown. The database tests write a row with
 * Store or SaveAppLangToDb, load it, and read the result back by file path through StoredRow.
 */
#include <gtest/gtest.h>

#include <thread>

#include "I18nTestEnv.h"
#include "core/AppClock.h"
#include "core/Database.h"
#include "i18n/AppLanguage.h"

namespace varnel {
namespace {

using test::I18nTest;

TEST(AppLang, CodesNamesAndClamp) {
  const char* codes[] = {"ko", "en", "ja", "zh", "vi", "es", "pt"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(AppLangCode(static_cast<TAppLang>(i)), codes[i]);
  EXPECT_EQ(AppLangNativeName(TAppLang::Chinese), "中文(简体)");
  EXPECT_EQ(AppLangNativeName(TAppLang::Vietnamese), "Tiếng Việt");
  // An enum value out of range is named as English, whereas ClampAppLang moves a number to the
  // nearest end: -3 becomes 0 (Korean) and 7 becomes 6 (Portuguese).
  EXPECT_EQ(AppLangCode(static_cast<TAppLang>(9)), "en");
  EXPECT_EQ(AppLangNativeName(static_cast<TAppLang>(9)), "English");
  EXPECT_EQ(AppLangCount(), 7);
  EXPECT_EQ(ClampAppLang(-3), TAppLang::Korean);
  EXPECT_EQ(ClampAppLang(7), TAppLang::Portuguese);
  EXPECT_EQ(ClampAppLang(4), TAppLang::Vietnamese);
}

TEST(AppLang, ParsesCodes) {
  struct TCase {
    const char* Text;
    bool Ok;
    TAppLang Lang;
  } cases[] = {
      {" JA\t", true, TAppLang::Japanese}, {"pt", true, TAppLang::Portuguese}, {"Ko", true, TAppLang::Korean},
      {"", false, TAppLang::Korean},       {"   ", false, TAppLang::Korean},  {"fr", false, TAppLang::Korean},
      {"e n", false, TAppLang::Korean},
  };
  for (const auto& c : cases) {
    // Starting from Spanish shows that a failed parse writes Korean to the output instead of
    // leaving it untouched.
    TAppLang lang = TAppLang::Spanish;
    EXPECT_EQ(TryParseAppLangCode(c.Text, lang), c.Ok) << c.Text;
    EXPECT_EQ(lang, c.Lang) << c.Text;
  }
}

TEST(AppLang, NestedPushesRestoreTheStateBeforeTheFirst) {
  SetAppLang(TAppLang::Korean);
  // The returned token packs the state before the push: the language number in the high byte and 1
  // in the low byte when an override was set. Korean is number 0, so only the low byte tells a
  // Korean override from none.
  uint16_t outer = PushThreadAppLang(TAppLang::English);
  EXPECT_EQ(outer, 0);  // no override before
  uint16_t inner = PushThreadAppLang(TAppLang::Japanese);
  EXPECT_EQ(inner, 1 * 256 + 1);  // English, override set
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::Japanese);
  // Tokens go back in reverse order, since each pop restores exactly the state its token holds.
  PopThreadAppLang(inner);
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::English);
  PopThreadAppLang(outer);
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::Korean);
  // Without an override the thread follows the screen.
  SetAppLang(TAppLang::Spanish);
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::Spanish);
  SetAppLang(TAppLang::Korean);
}

TEST(AppLang, AThreadOverrideStaysOnItsThread) {
  SetAppLang(TAppLang::Japanese);
  TAppLang seenOnWorker{}, seenAfterScreenChange{};
  std::string clockOnWorker;
  const TDateTime sunday = EncodeDateTime(TDateParts{2024, 3, 3, 9, 7, 0, 0});
  std::thread worker([&] {
    TThreadAppLangScope scope(TAppLang::Korean);
    seenOnWorker = GetEffectiveAppLang();
    clockOnWorker = FormatShortDateTimeForAppLang(sunday);
  });
  // The worker writes to captured locals, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(seenOnWorker, TAppLang::Korean);
  EXPECT_EQ(GetEffectiveAppLang(), TAppLang::Japanese);
  // The clock text follows the screen, not the thread.
  EXPECT_EQ(clockOnWorker, "3/3(日) 09:07");

  std::thread second([&] {
    TThreadAppLangScope scope(TAppLang::Vietnamese);
    // The worker changes the shared screen language here, yet its own override still wins.
    SetAppLang(TAppLang::English);
    seenAfterScreenChange = GetEffectiveAppLang();
  });
  second.join();
  EXPECT_EQ(seenAfterScreenChange, TAppLang::Vietnamese);
  SetAppLang(TAppLang::Korean);
}

TEST(AppLang, ShortDateTimeUsesTheWeekdayOfEachLanguage) {
  // Month and day are written without padding, hour and minute with two digits.
  const TDateTime tuesday = EncodeDateTime(TDateParts{2024, 3, 5, 14, 5, 0, 0});
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(FormatShortDateTimeForAppLang(tuesday), "3/5(화) 14:05");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(FormatShortDateTimeForAppLang(tuesday), "3/5(Tue) 14:05");
  SetAppLang(TAppLang::Vietnamese);
  EXPECT_EQ(FormatShortDateTimeForAppLang(tuesday), "3/5(T3) 14:05");

  const TDateTime sunday = EncodeDateTime(TDateParts{2024, 12, 29, 0, 0, 0, 0});
  // Indexed by language number; Japanese and Chinese share one name, as do Spanish and Portuguese.
  const char* sundayNames[] = {"일", "Sun", "日", "日", "CN", "Dom", "Dom"};
  for (int i = 0; i < 7; ++i) {
    SetAppLang(static_cast<TAppLang>(i));
    EXPECT_EQ(FormatShortDateTimeForAppLang(sunday), std::string("12/29(") + sundayNames[i] + ") 00:00");
  }
  SetAppLang(TAppLang::Korean);
}

// This fixture doesn't derive from I18nTest, so it sets Korean itself before and after each test.
class AppLangDbTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppLang(TAppLang::Korean);
  }
  void TearDown() override {
    SetAppLang(TAppLang::Korean);
    DatabaseTest::TearDown();
  }
  // Writes the row directly, so a test can store codes that SaveAppLangToDb wouldn't produce, such
  // as "xx".
  void Store(const std::string& value) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) "
                "VALUES ('app_language', :v, 'string', '')");
      q->ParamByName("v").SetAsString(value);
      q->ExecSQL();
    });
  }
  // Gives an empty string when there is no row; otherwise the output ends in a line break, as in
  // "zh|string\n".
  std::string StoredRow() {
    return test::SqliteShell(DbPath(), "SELECT setting_value || '|' || value_type FROM app_settings "
                                       "WHERE setting_key = 'app_language'");
  }
};

// Loading ignores case but doesn't trim: " en" falls back to Korean, although TryParseAppLangCode
// accepts " JA\t".
TEST_F(AppLangDbTest, LoadsTheStoredCodeExactly) {
  struct TCase {
    const char* Stored;
    TAppLang Expected;
  } cases[] = {{"EN", TAppLang::English}, {" en", TAppLang::Korean}, {"pt", TAppLang::Portuguese},
               {"fr", TAppLang::Korean},  {"", TAppLang::Korean},    {"ko", TAppLang::Korean}};
  for (const auto& c : cases) {
    // A language that no row expects, so a Korean result must come from the load.
    SetAppLang(TAppLang::Vietnamese);
    Store(c.Stored);
    LoadAppLangFromDb();
    EXPECT_EQ(GetAppLang(), c.Expected) << c.Stored;
  }
}

TEST_F(AppLangDbTest, NoRowGivesKoreanAndWritesNothing) {
  SetAppLang(TAppLang::Japanese);
  LoadAppLangFromDb();
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
  EXPECT_EQ(StoredRow(), "");
}

TEST_F(AppLangDbTest, SavesTheScreenLanguageAndAnUnknownCodeBecomesKo) {
  SetAppLang(TAppLang::Chinese);
  SaveAppLangToDb();
  EXPECT_EQ(StoredRow(), "zh|string\n");
  Store("xx");
  LoadAppLangFromDb();
  SaveAppLangToDb();
  EXPECT_EQ(StoredRow(), "ko|string\n");
}

TEST_F(AppLangDbTest, SaveJoinsAnOuterWriteAndRollsBackWithIt) {
  SetAppLang(TAppLang::Spanish);
  try {
    // The save runs inside the outer write, so the exception has to undo it too; a save that
    // committed on its own would leave a row behind.
    DbWrite([] {
      SaveAppLangToDb();
      throw std::runtime_error("outer writer fails");
    });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(StoredRow(), "");
}

}  // namespace
}  // namespace varnel
