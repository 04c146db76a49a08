/*
 * Tests the dictionaries that turn English keys into five other languages, both as raw data and as
 * lookups at run time. The data tests read the built-in tables row by row; the lookup tests set
 * the app language, ask for a text, and then judge the returned string, the counters and the log
 * lines. Language, dictionary and counters are state shared between calls, so the order of the
 * calls inside a test is part of what it checks. The tests of the statistics also replace the
 * clock, which makes window lengths and elapsed times exact.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "I18nTestEnv.h"
#include "core/AppClock.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslations.h"
#include "i18n/AppUiText.h"
#include "i18n/TranslationData.h"
#include "i18n/UiText.h"
#include "support/FakeClock.h"

namespace varnel {
namespace {

using test::I18nTest;

// The order must match the columns of Expected in TellingRowsInEveryLanguage, which is indexed by
// position here. Korean and English are left out because their tables are empty.
const TAppLang kTranslated[] = {TAppLang::Japanese, TAppLang::Chinese, TAppLang::Vietnamese, TAppLang::Spanish,
                                TAppLang::Portuguese};

// Leaves the app language switched, so a later lookup in the same test runs in this language until
// something sets another.
std::string Translate(TAppLang lang, const std::string& english) {
  SetAppLang(lang);
  return TranslateFromEnglish(english);
}

// Every registration of a language in order, and the final dictionary.
std::vector<std::pair<std::string, std::string>> Registrations(TAppLang lang) {
  std::vector<std::pair<std::string, std::string>> out;
  TTranslationTable table = BuiltInTranslationTable(lang);
  // Group order first, then row order, with repeated keys kept. Both FinalDictionary and
  // TheLaterRegistrationWins rely on this to tell which row came last.
  for (size_t g = 0; g < table.Count; ++g)
    for (size_t i = 0; i < table.Groups[g].Count; ++i)
      out.emplace_back(table.Groups[g].Rows[i].English, table.Groups[g].Rows[i].Translation);
  return out;
}

std::map<std::string, std::string> FinalDictionary(TAppLang lang) {
  std::map<std::string, std::string> dict;
  // Assignment lets a later row replace an earlier one; emplace would keep the first and give a
  // different dictionary from the one the lookup uses.
  for (const auto& [en, tr] : Registrations(lang)) dict[en] = tr;
  return dict;
}

class TranslationTest : public I18nTest {};

TEST_F(TranslationTest, TellingRowsInEveryLanguage) {
  // Keys that differ in case or trailing blanks are separate entries: "Sold out" and "sold out"
  // have different Japanese texts, and "Port   " keeps its three blanks. A text without an entry
  // comes back unchanged.
  struct TRow {
    const char* English;
    const char* Expected[5];
  } rows[] = {
      {"Cancel", {"キャンセル", "取消", "Hủy", "Cancelar", "Cancelar"}},
      {"Card terminal",
       {"VAN / 端末設定", "VAN / 终端设置", "Cài đặt VAN / Thiết bị", "Configuración VAN / Terminal",
        "Configurações de VAN / Terminal"}},
      {"Port", {"ポート", "端口", "Cổng", "Puerto", "Porta"}},
      {"Port   ", {"ポート   ", "端口   ", "Cổng   ", "Puerto   ", "Porta   "}},
      {"Sold out", {"売切", "售罄", "Hết hàng", "Agotado", "Esgotado"}},
      {"sold out", {"品切れ", "售罄", "hết hàng", "agotado", "esgotado"}},
      {"Discount type", {"割引種別", "折扣类型", "Loại giảm giá", "Tipo de descuento", "Tipo de desconto"}},
      {"Discount Type", {"割引方式", "折扣方式", "Loại giảm giá", "Tipo de descuento", "Tipo de Desconto"}},
      {"&Yes", {"はい(&Y)", "是(&Y)", "Có(&Y)", "&Sí", "&Sim"}},
      {"You can select up to %1:d options for %0:s.",
       {"%sのオプションは最大%d個まで選択できます。", "%s选项最多只能选择%d个。", "Tùy chọn %s chỉ được chọn tối đa %d.",
        "Puede seleccionar hasta %1:d opciones para %0:s.", "Você pode selecionar até %1:d opções para %0:s."}},
      {"VAT (%s%%)", {"消費税 (%s%%)", "增值税 (%s%%)", "VAT (%s%%)", "IVA (%s%%)", "IVA (%s%%)"}},
      {" KRW", {" KRW", " KRW", " KRW", " KRW", " KRW"}},
      {"No such text anywhere", {"No such text anywhere", "No such text anywhere", "No such text anywhere",
                                 "No such text anywhere", "No such text anywhere"}},
  };
  for (const auto& row : rows)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Translate(kTranslated[i], row.English), row.Expected[i]) << row.English;
  // "Sold Out" is a third, separate entry; keys are never trimmed.
  EXPECT_EQ(Translate(TAppLang::Japanese, "Sold Out"), "売り切れ");
  // The leading blank makes this a key with no entry, so even the blank comes back as it was.
  EXPECT_EQ(Translate(TAppLang::Japanese, " Port"), " Port");
  // Korean and English have no dictionary: the English text comes back.
  EXPECT_EQ(Translate(TAppLang::Korean, "Cancel"), "Cancel");
  EXPECT_EQ(Translate(TAppLang::English, "Cancel"), "Cancel");
}

TEST_F(TranslationTest, TheIndexedTranslationFormatsBothArguments) {
  // The key names its arguments by index, the count (1) before the name (0). The Japanese text has
  // plain %s and then %d, which take arguments 0 and 1 in turn, so the same argument list fits
  // both.
  std::string text = Translate(TAppLang::Japanese, "You can select up to %1:d options for %0:s.");
  EXPECT_EQ(FormatSafe(text, {"サイズ", 2}), "サイズのオプションは最大2個まで選択できます。");
  // The Spanish text keeps the indexes: %1:d prints the 2 first and %0:s prints "Tamaño" after it.
  text = Translate(TAppLang::Spanish, "You can select up to %1:d options for %0:s.");
  EXPECT_EQ(FormatSafe(text, {"Tamaño", 2}), "Puede seleccionar hasta 2 opciones para Tamaño.");
}

TEST_F(TranslationTest, TheLaterRegistrationWins) {
  // The data registers some keys more than once; the dictionary keeps the last.
  for (TAppLang lang : kTranslated) {
    // Rebuilds the expected result from the raw rows, so the lookup is compared with the data and
    // not with a copy of its texts.
    std::map<std::string, std::string> last;
    std::map<std::string, int> times;
    for (const auto& [en, tr] : Registrations(lang)) {
      last[en] = tr;
      ++times[en];
    }
    // Counts the keys that were really compared. Without the check after the loop, a table with no
    // repeated key would pass without testing anything.
    int repeated = 0;
    for (const auto& [en, n] : times) {
      if (n < 2) continue;
      ++repeated;
      EXPECT_EQ(Translate(lang, en), last[en]) << AppLangCode(lang) << ": " << en;
    }
    EXPECT_GT(repeated, 0) << AppLangCode(lang);
  }
  // "Cancel" in Japanese is registered as "取消" first and "キャンセル" last.
  std::vector<std::string> cancels;
  for (const auto& [en, tr] : Registrations(TAppLang::Japanese))
    if (en == "Cancel") cancels.push_back(tr);
  // Has to stop the test on failure, because front() and back() on an empty vector are undefined.
  ASSERT_GE(cancels.size(), 2u);
  EXPECT_EQ(cancels.front(), "取消");
  EXPECT_EQ(cancels.back(), "キャンセル");

  // A registration made after the tables replaces their text too.
  ResetTranslationsForTests();
  // The hook's pair is added during the fill, after the rows of the tables, so "Grabar" takes the
  // place of "Guardar". It is added for Spanish alone, which is why Portuguese still reads
  // "Salvar".
  SetTranslationFillHookForTests([](TAppLang lang) {
    if (lang == TAppLang::Spanish) AddTranslationPair("Save", "Grabar");
  });
  EXPECT_EQ(Translate(TAppLang::Spanish, "Save"), "Grabar");
  EXPECT_EQ(Translate(TAppLang::Portuguese, "Save"), "Salvar");
}

TEST_F(TranslationTest, AddingOutsideAFillDoesNothing) {
  // One call comes before the first lookup and one after it, so the pair is refused both when no
  // lookup has been made yet and when the Spanish dictionary is in use.
  AddTranslationPair("Save", "Nope");
  EXPECT_EQ(Translate(TAppLang::Spanish, "Save"), "Guardar");
  AddTranslationPair("Save", "Nope");
  // Leaving Spanish and coming back must not bring the refused pair in either.
  SetAppLang(TAppLang::Portuguese);
  SetAppLang(TAppLang::Spanish);
  EXPECT_EQ(TranslateFromEnglish("Save"), "Guardar");
}

// The kinds each argument index is read as.
std::map<int, TFormatArg::TKind> ArgumentKinds(const std::vector<TFormatSlot>& slots) {
  std::map<int, TFormatArg::TKind> kinds;
  // If an index is read twice, the last kind stays. "%0:s %0:d" would look like a single d
  // argument, so KindsConsistent has to be checked as well.
  for (const auto& s : slots) kinds[s.ArgIndex] = s.Kind;
  return kinds;
}

// emplace keeps the first kind seen for an index, and a later slot with another kind for that
// index ends the check with false. An empty list is consistent.
bool KindsConsistent(const std::vector<TFormatSlot>& slots) {
  std::map<int, TFormatArg::TKind> kinds;
  for (const auto& s : slots) {
    auto [it, inserted] = kinds.emplace(s.ArgIndex, s.Kind);
    if (!inserted && it->second != s.Kind) return false;
  }
  return true;
}

// Counts occurrences that do not overlap, since the search goes on behind the last match: "%%" is
// found twice in "%%%%". The part must not be empty, or the position would stay where it is and
// the loop would not end.
size_t CountOf(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t pos = s.find(part); pos != std::string::npos; pos = s.find(part, pos + part.size())) ++n;
  return n;
}

TEST(TranslationData, EveryTranslationFitsItsKey) {
  for (TAppLang lang : kTranslated) {
    for (const auto& [en, tr] : Registrations(lang)) {
      SCOPED_TRACE(AppLangCode(lang) + ": " + en);
      std::vector<TFormatSlot> keySlots, trSlots;
      bool keyIsFormat = ParseFormatSlots(en, keySlots);
      // A key that does not parse as a format, or that has neither a slot nor "%%", is plain text,
      // and its translation is not held to the format rules.
      if (keyIsFormat && (!keySlots.empty() || en.find("%%") != std::string::npos)) {
        // The same arguments with the same kinds; the indexes may go where the order fits.
        ASSERT_TRUE(ParseFormatSlots(tr, trSlots)) << tr;
        EXPECT_TRUE(KindsConsistent(trSlots)) << tr;
        // Comparing maps by index ignores the order in the sentence: "%1:d ... %0:s" and "%s ...
        // %d" both read argument 0 as s and argument 1 as d.
        EXPECT_EQ(ArgumentKinds(trSlots), ArgumentKinds(keySlots)) << tr;
        EXPECT_EQ(CountOf(tr, "%%"), CountOf(en, "%%")) << tr;
      }
      // Blanks at either end and line breaks are part of the text.
      size_t keyLead = en.find_first_not_of(' ');
      // For a text made of blanks alone the result is npos, so key and translation then have to be
      // all blank together.
      size_t trLead = tr.find_first_not_of(' ');
      EXPECT_EQ(trLead, keyLead) << "[" << tr << "]";
      // Size minus one minus the last non-blank position gives the trailing blanks: "Port   " has
      // 7 bytes and its last letter at 3, which leaves 3. For an all-blank text npos wraps round
      // in the unsigned arithmetic and gives the full size.
      EXPECT_EQ(tr.size() - 1 - tr.find_last_not_of(' '), en.size() - 1 - en.find_last_not_of(' ')) << "[" << tr << "]";
      EXPECT_EQ(CountOf(tr, "\r\n"), CountOf(en, "\r\n")) << tr;
      // The mark may move but not vanish or double: "&Yes" becomes "はい(&Y)", with one "&" in both.
      EXPECT_EQ(CountOf(tr, "&"), CountOf(en, "&")) << tr;
      EXPECT_FALSE(tr.empty());
    }
  }
}

TEST(TranslationData, TheLargeTableIsSortedAndEveryGroupInStepOrder) {
  for (TAppLang lang : kTranslated) {
    TTranslationTable table = BuiltInTranslationTable(lang);
    ASSERT_GT(table.Count, 0u);
    // Starting at 0 with a strict comparison demands that steps are positive and rise from group
    // to group, so no two groups share a step.
    int lastStep = 0;
    for (size_t g = 0; g < table.Count; ++g) {
      EXPECT_GT(table.Groups[g].Step, lastStep);
      lastStep = table.Groups[g].Step;
      // Sorting is required of the group with step 1 alone; other groups may list their rows in
      // any order.
      if (table.Groups[g].Step != 1) continue;
      // Strictly rising keys also rule out a repeated key inside this group. The strings compare
      // byte by byte, so capitals come before small letters.
      for (size_t i = 1; i < table.Groups[g].Count; ++i)
        EXPECT_LT(std::string(table.Groups[g].Rows[i - 1].English), std::string(table.Groups[g].Rows[i].English));
    }
  }
  EXPECT_EQ(BuiltInTranslationTable(TAppLang::Korean).Count, 0u);
  EXPECT_EQ(BuiltInTranslationTable(TAppLang::English).Count, 0u);
}

TEST(TranslationData, EveryBuiltInTextIsTranslatedInEveryLanguage) {
  // Texts that are rightly the same as the English key.
  const std::set<std::pair<std::string, std::string>> sameAsEnglish = {
      {"ja", "OK"}, {"pt", "OK"},        {"pt", "&OK"},       {"es", "No"},         {"es", "&No"},
      {"es", "Error"}, {"es", "Total: %s"}, {"pt", "Total: %s"}, {"vi", "VAT (%s%%)"}};
  std::set<std::string> keys;
  // Pairs not marked as dictionary keys need no translation. The set folds texts used in several
  // places into one key.
  for (const auto& p : BuiltInTextPairs())
    if (p.DictionaryKey) keys.insert(p.English);
  // Guards against a nearly empty key list, with which the loops below would pass while checking
  // next to nothing.
  ASSERT_GT(keys.size(), 200u);
  for (TAppLang lang : kTranslated) {
    // Searches the dictionary itself because a lookup answers a missing key with the English text,
    // which would look the same as an entry equal to its key.
    auto dict = FinalDictionary(lang);
    std::string code = AppLangCode(lang);
    for (const auto& key : keys) {
      auto it = dict.find(key);
      if (it == dict.end()) {
        ADD_FAILURE() << code << ": no translation of \"" << key << "\"";
        continue;
      }
      // An entry that repeats its key counts as untranslated unless this language and text are
      // listed above, as "No" is for Spanish.
      if (it->second == key && !sameAsEnglish.count({code, key}))
        ADD_FAILURE() << code << ": \"" << key << "\" is not translated";
    }
  }
}

TEST_F(TranslationTest, RebuildsOnlyWhenTheScreenLanguageChangesBetweenTranslatedOnes) {
  // Taken from the data, so the expected log line stays right when rows are added.
  const std::string keys = std::to_string(BuiltInDictionaryKeyCount(TAppLang::Japanese));
  SetAppLang(TAppLang::Japanese);
  UiText("저장", "Save");
  SetAppLang(TAppLang::Korean);
  UiText("저장", "Save");
  SetAppLang(TAppLang::Japanese);
  UiText("저장", "Save");
  // Korean needs no dictionary and leaves the Japanese one in place, so coming back to Japanese
  // costs nothing.
  EXPECT_EQ(TranslationCountersForTests().Rebuilds, 1);
  EXPECT_EQ(CountLogLines("[i18n] dict rebuild lang=ja keys=" + keys + " elapsed="), 1);

  SetAppLang(TAppLang::Chinese);
  UiText("저장", "Save");
  SetAppLang(TAppLang::Japanese);
  UiText("저장", "Save");
  // Chinese replaces the Japanese dictionary, and the return to Japanese has to build it again: 1
  // + 1 + 1 = 3, two of them Japanese.
  EXPECT_EQ(TranslationCountersForTests().Rebuilds, 3);
  EXPECT_EQ(CountLogLines("[i18n] dict rebuild lang=ja keys=" + keys + " elapsed="), 2);
  EXPECT_EQ(CountLogLines("rebuild#=3"), 1);
}

TEST_F(TranslationTest, APrintThreadUsesItsOwnDictionaryAndCountsNothing) {
  SetAppLang(TAppLang::Japanese);
  EXPECT_EQ(UiText("취소", "Cancel"), "キャンセル");
  // Taken after the first Japanese lookup, so the screen's own rebuild is already in the numbers
  // and a difference later could come from the print thread alone.
  TTranslationCounters before = TranslationCountersForTests();
  std::string first, second;
  std::thread printer([&] {
    // The scope sets the language for this thread; the screen stays Japanese, as the last lookup
    // of the test confirms.
    TThreadAppLangScope scope(TAppLang::Chinese);
    first = UiText("취소", "Cancel");
    second = UiText("저장", "Save");
  });
  // The strings written by the thread may be read only after the join.
  printer.join();
  EXPECT_EQ(first, "取消");
  EXPECT_EQ(second, "保存");
  TTranslationCounters after = TranslationCountersForTests();
  EXPECT_EQ(after.TotalTranslations, before.TotalTranslations);
  EXPECT_EQ(after.Rebuilds, before.Rebuilds);
  EXPECT_EQ(after.BuiltLanguage, TAppLang::Japanese);
  // The single line belongs to the Japanese build; the dictionary of the print thread is not
  // reported as a rebuild.
  EXPECT_EQ(CountLogLines("[i18n] dict rebuild"), 1);
  EXPECT_EQ(UiText("취소", "Cancel"), "キャンセル");
}

TEST_F(TranslationTest, MissesAreCountedInTheScreenLanguage) {
  SetAppLang(TAppLang::Vietnamese);
  EXPECT_EQ(TranslateFromEnglish("Save"), "Lưu");
  EXPECT_EQ(TranslateFromEnglish("Never translated"), "Never translated");
  TTranslationCounters c = TranslationCountersForTests();
  // A lookup that finds nothing still counts as a translation, so two calls give 2 translations
  // and 1 miss.
  EXPECT_EQ(c.TotalTranslations, 2);
  EXPECT_EQ(c.WindowTranslate, 2);
  EXPECT_EQ(c.WindowMiss, 1);
}

TEST_F(TranslationTest, AFailedRebuildGivesEnglishUntilTheLanguageChanges) {
  bool fail = true;
  // Captures fail by reference, so the test can mend the fill later without setting a new hook.
  SetTranslationFillHookForTests([&](TAppLang lang) {
    if (fail && lang == TAppLang::Japanese) throw std::runtime_error("broken table");
  });
  SetAppLang(TAppLang::Japanese);
  EXPECT_EQ(UiText("저장", "Save"), "Save");
  EXPECT_EQ(UiText("취소", "Cancel"), "Cancel");
  EXPECT_EQ(CountLogLines("[i18n] dict rebuild FAILED lang=ja err=broken table"), 1);
  TTranslationCounters c = TranslationCountersForTests();
  // The failed build is not counted as a rebuild, yet BuiltLanguage already says Japanese. That
  // agrees with the lookup further down, which still gets English after the fault is gone.
  EXPECT_EQ(c.Rebuilds, 0);
  EXPECT_EQ(c.WindowMiss, 2);
  EXPECT_EQ(c.BuiltLanguage, TAppLang::Japanese);
  fail = false;
  EXPECT_EQ(UiText("저장", "Save"), "Save");  // no new attempt in the same language
  // Going through another translated language is what allows a new attempt. Spanish and the second
  // Japanese build make the 2 rebuilds at the end.
  SetAppLang(TAppLang::Spanish);
  EXPECT_EQ(UiText("저장", "Save"), "Guardar");
  SetAppLang(TAppLang::Japanese);
  EXPECT_EQ(UiText("저장", "Save"), "保存");
  EXPECT_EQ(TranslationCountersForTests().Rebuilds, 2);
}

TEST_F(TranslationTest, AFailedSlotBuildStaysEmptyAndLeavesTheScreenDictionaryAlone) {
  SetTranslationFillHookForTests([](TAppLang lang) {
    // The pair is added before the throw, so the Chinese fill fails with something already
    // registered.
    AddTranslationPair("Marker", AppLangCode(lang));
    if (lang == TAppLang::Chinese) throw std::runtime_error("no zh today");
  });
  SetAppLang(TAppLang::Spanish);
  std::string onPrinter;
  std::thread printer([&] {
    TThreadAppLangScope scope(TAppLang::Chinese);
    onPrinter = UiText("저장", "Save");
  });
  printer.join();
  EXPECT_EQ(onPrinter, "Save");
  EXPECT_EQ(CountLogLines("[i18n] scoped dict build FAILED lang=zh err=no zh today"), 1);
  // The screen dictionary, built after the failed slot, got its own pairs.
  EXPECT_EQ(TranslateFromEnglish("Marker"), "es");
  EXPECT_EQ(TranslateFromEnglish("Save"), "Guardar");
}

class TranslationStatsTest : public I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so it must be taken out before the fixture is
    // destroyed, or the app would keep a pointer to a dead object.
    SetAppClockSource(nullptr);
    I18nTest::TearDown();
  }
  test::TFakeClock clock_;
};

TEST_F(TranslationStatsTest, AFlushBeforeAnythingOnlyOpensTheWindow) {
  FlushTranslateStats("after-language-change");
  EXPECT_EQ(CountLogLines("[i18n] window"), 0);
  EXPECT_TRUE(TranslationCountersForTests().WindowOpen);
  FlushTranslateStats("after-language-change");  // same millisecond
  // No time has passed, yet the window is given as 1 ms long. Nothing was looked up in a
  // dictionary, hence dict=0.
  EXPECT_EQ(CountLogLines("[i18n] window reason=after-language-change lang=ko dict=0 win_ms=1 translate=0 miss=0 "
                          "direct=0 cps=0.0 total_tr=0 total_direct=0 rebuilds=0 last_rebuild_ms=0"),
            1);
}

TEST_F(TranslationStatsTest, TheWindowLineComesAfterTwoSeconds) {
  SetAppLang(TAppLang::Japanese);
  const std::string keys = std::to_string(BuiltInDictionaryKeyCount(TAppLang::Japanese));
  UiText("저장", "Save");              // opens the window, one translation
  UiText("없음", "Not in any table");  // a miss
  clock_.AdvanceMs(1999);
  SetAppLang(TAppLang::English);
  UiText("저장", "Save");  // direct, 1999 ms: no line yet
  EXPECT_EQ(CountLogLines("[i18n] window"), 0);
  clock_.AdvanceMs(1);
  UiText("저장", "Save");  // direct, 2000 ms: the line
  // The rate covers dictionary translations alone: 2 in 2000 ms is 1.0, while the two direct texts
  // would have made it 2.0. The dictionary size is still the Japanese one, because switching to
  // English does not drop it.
  EXPECT_EQ(CountLogLines("[i18n] window reason=auto lang=en dict=" + keys +
                          " win_ms=2000 translate=2 miss=1 direct=2 cps=1.0 total_tr=2 total_direct=2 rebuilds=1 "
                          "last_rebuild_ms=0"),
            1)
      << ReadLog();
  // Writing the line starts the window counts again from zero. The call that set it off is already
  // in the line, as direct=2 shows.
  TTranslationCounters c = TranslationCountersForTests();
  EXPECT_EQ(c.WindowTranslate, 0);
  EXPECT_EQ(c.WindowDirect, 0);
}

TEST_F(TranslationStatsTest, SamplesAreLoggedWhenTheyTranslatedOrTookTime) {
  SetAppLang(TAppLang::Portuguese);
  TTranslateSample idle = BeginTranslateSample();
  clock_.AdvanceMs(7);
  EndTranslateSample("Main.ApplyLanguageStrings", idle);
  EXPECT_EQ(CountLogLines("[i18n] sample"), 0);

  // Time alone is enough from 8 ms on; the 7 ms sample above, also without a translation, left no
  // line.
  TTranslateSample slow = BeginTranslateSample();
  clock_.AdvanceMs(8);
  EndTranslateSample("Main.ApplyLanguageStrings", slow);
  EXPECT_EQ(CountLogLines("[i18n] sample tag=Main.ApplyLanguageStrings translate_calls=0 elapsed=8ms lang=pt"), 1);

  // Two translations are enough for a line although the clock has not moved.
  TTranslateSample busy = BeginTranslateSample();
  UiText("저장", "Save");
  UiText("닫기", "Close");
  EndTranslateSample("SalesMain.RefreshTotals", busy);
  EXPECT_EQ(CountLogLines("[i18n] sample tag=SalesMain.RefreshTotals translate_calls=2 elapsed=0ms lang=pt"), 1);
}

}  // namespace
}  // namespace varnel
