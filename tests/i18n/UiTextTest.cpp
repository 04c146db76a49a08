/*
 * Tests how a pair of Korean and English texts becomes the one that is shown. An override for the
 * current language comes first; without one, Korean and English return their own text, and the
 * other languages look up the English text and fall back to it. UiTextPlain passes over the
 * overrides, and UiTextFormat also passes over a text whose specifiers do not fit the arguments.
 * Overrides are stored for the language in force when they are set, so the SetAppLang calls before
 * them matter.
 */
#include <gtest/gtest.h>

#include <thread>

#include "I18nTestEnv.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "i18n/UiText.h"

namespace varnel {
namespace {

class UiTextTest : public test::I18nTest {};

TEST_F(UiTextTest, KoreanAndEnglishComeDirectlyAndOthersTranslateOrFallBack) {
  struct TCase {
    TAppLang Lang;
    const char* Korean;
    const char* English;
    const char* Expected;
  } cases[] = {
      {TAppLang::Korean, "저장", "Save", "저장"},
      {TAppLang::English, "저장", "Save", "Save"},
      {TAppLang::Japanese, "저장", "Save", "保存"},
      {TAppLang::Chinese, "닫기", "Close", "关闭"},
      {TAppLang::Vietnamese, "삭제", "Delete", "Xóa"},
      {TAppLang::Spanish, "취소", "Cancel", "Cancelar"},
      {TAppLang::Portuguese, "테이블", "Table", "Mesa"},
      {TAppLang::Japanese, "새 문구", "A text no dictionary has", "A text no dictionary has"},
      {TAppLang::Korean, "", "Close", ""},
      {TAppLang::English, "닫기", "", ""},
      {TAppLang::Japanese, "닫기", "", ""},  // the Korean text is never a key
  };
  // With no override set, both functions must agree. An empty text for the current language is
  // returned empty and not replaced by the other one.
  for (const auto& c : cases) {
    SetAppLang(c.Lang);
    EXPECT_EQ(UiText(c.Korean, c.English), c.Expected) << AppLangCode(c.Lang) << " " << c.English;
    EXPECT_EQ(UiTextPlain(c.Korean, c.English), c.Expected) << AppLangCode(c.Lang) << " " << c.English;
  }
}

// A print worker pushes its print language and gets it, while the UI thread
// keeps its own; an override wins in both; the other languages translate.
TEST_F(UiTextTest, TheRoadOfOneText) {
  SetAppLang(TAppLang::Korean);
  SetTextOverride("합계", "Total", "총액");  // the user's own Korean text
  SetAppLang(TAppLang::Spanish);
  SetTextOverride("합계", "Total", "Importe total");
  // Back to Korean, so that the UI thread has a language of its own to keep while the print thread
  // changes.
  SetAppLang(TAppLang::Korean);

  struct TLine {
    TAppLang PrintLang;
    const char* Expected[2];  // "Total" (overridden in ko and es), "Cancel"
  } lines[] = {
      {TAppLang::English, {"Total", "Cancel"}},
      {TAppLang::Spanish, {"Importe total", "Cancelar"}},
      {TAppLang::Japanese, {"Total", "キャンセル"}},  // no entry for "Total": English
      {TAppLang::Korean, {"총액", "취소"}},
  };
  for (const auto& line : lines) {
    // Each thread writes to its own array, so the lookups can overlap without a race on the
    // results. onPrinter is read only after the join.
    std::string onPrinter[2], onUi[2];
    std::thread printer([&] {
      TThreadAppLangScope scope(line.PrintLang);
      onPrinter[0] = UiText("합계", "Total");
      onPrinter[1] = UiText("취소", "Cancel");
    });
    onUi[0] = UiText("합계", "Total");
    onUi[1] = UiText("취소", "Cancel");
    printer.join();
    EXPECT_EQ(onPrinter[0], line.Expected[0]) << AppLangCode(line.PrintLang);
    EXPECT_EQ(onPrinter[1], line.Expected[1]) << AppLangCode(line.PrintLang);
    EXPECT_EQ(onUi[0], "총액");
    EXPECT_EQ(onUi[1], "취소");
  }
}

TEST_F(UiTextTest, AnOverrideWinsAlsoInKoreanAndEnglishAndIsNotCounted) {
  SetTextOverride("저장", "Save", "보관하기");
  SetAppLang(TAppLang::English);
  SetTextOverride("저장", "Save", "Store");
  SetAppLang(TAppLang::Korean);
  // Later checks are made against this starting value, so they do not depend on what was counted
  // before.
  int64_t direct = TranslationCountersForTests().TotalDirect;
  EXPECT_EQ(UiText("저장", "Save"), "보관하기");
  EXPECT_EQ(TranslationCountersForTests().TotalDirect, direct);
  EXPECT_EQ(UiTextPlain("저장", "Save"), "저장");  // the built-in text beside the override
  EXPECT_EQ(UiText("닫기", "Close"), "닫기");
  // Exactly one more: the "Close" lookup counted, while the overridden text and the UiTextPlain
  // call before it did not.
  EXPECT_EQ(TranslationCountersForTests().TotalDirect, direct + 1);
  SetAppLang(TAppLang::English);
  EXPECT_EQ(UiText("저장", "Save"), "Store");
  EXPECT_EQ(UiTextPlain("저장", "Save"), "Save");
}

TEST_F(UiTextTest, FormattedTextsFallBackToTheBuiltInTextWhenTheirSpecifiersDoNotFit) {
  SetTextOverride("인원: %d명", "Guests: %d", "손님 %s명");  // wrong kind
  EXPECT_EQ(UiTextFormat("인원: %d명", "Guests: %d", {3}), "인원: 3명");
  SetTextOverride("인원: %d명", "Guests: %d", "손님 %d명");
  EXPECT_EQ(UiTextFormat("인원: %d명", "Guests: %d", {3}), "손님 3명");
  // The second %d would read argument 1, but the list holds only argument 0, so the override is
  // dropped as a whole and not half filled.
  SetTextOverride("인원: %d명", "Guests: %d", "%d명 %d팀");  // reads past the arguments
  EXPECT_EQ(UiTextFormat("인원: %d명", "Guests: %d", {3}), "인원: 3명");

  // Puts a wrong kind into the dictionary itself. With no Chinese override either, the English
  // text is the one left to format.
  SetTranslationFillHookForTests([](TAppLang lang) {
    if (lang == TAppLang::Chinese) AddTranslationPair("Guests: %d", "人数: %s");
  });
  SetAppLang(TAppLang::Chinese);
  EXPECT_EQ(UiTextFormat("인원: %d명", "Guests: %d", {3}), "Guests: 3");
  SetAppLang(TAppLang::Japanese);
  SetTextOverride("인원: %d명", "Guests: %d", "%x%y");
  // A rejected override gives way to the dictionary before English is tried, so the result is not
  // "Guests: 3".
  EXPECT_EQ(UiTextFormat("인원: %d명", "Guests: %d", {3}), "人数: 3名");  // the dictionary's text
}

}  // namespace
}  // namespace varnel
