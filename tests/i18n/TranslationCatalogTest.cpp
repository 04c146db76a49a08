// The text catalogue: its rules, what it gathers from the sources, how alias
// pairs share overrides, the filter the translation text editor runs, and
// the fit check a custom text passes before it is saved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "I18nTestEnv.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationCatalog.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppUiText.h"
#include "support/ExternalTools.h"

namespace varnel {
namespace {

using TPair = std::pair<std::string, std::string>;
using test::WriteFileBytes;

class CatalogTest : public test::I18nTest {};

// True when the text holds no control character and no line or paragraph separator, judged on its
// UTF-8 bytes. A tab counts as a control character, so "a\tb" is refused, while an empty text
// passes; callers check for emptiness themselves.
bool IsSingleLine(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080 to U+009F, and the line and paragraph separators.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return false;
    // Both separators take three bytes that differ in the last. compare() shortens its range at
    // the end of the string, so a cut-off sequence there simply does not match.
    if (s.compare(i, 3, "\xE2\x80\xA8") == 0 || s.compare(i, 3, "\xE2\x80\xA9") == 0) return false;
  }
  return true;
}

// Collects the catalogue as exact Korean and English pairs for lookup. The set hides duplicates,
// which is why the rules test looks for them on the catalogue itself.
std::set<TPair> CatalogPairs() {
  std::set<TPair> pairs;
  for (const auto& e : GetTranslationCatalog()) pairs.insert({e.KoText, e.EnText});
  return pairs;
}

// Checks what the editor's list relies on: filled single-line texts, no pair twice, and entries
// ordered by Korean text in three runs, first those with a leading blank, then other ASCII starts,
// then the rest. Two entries may share a Korean text if their English differs, hence "less or
// equal" in the order check.
TEST_F(CatalogTest, RulesOfTheCatalogue) {
  const TTranslationCatalog& catalog = GetTranslationCatalog();
  ASSERT_FALSE(catalog.empty());
  // One shared array, built once.
  EXPECT_EQ(&GetTranslationCatalog(), &catalog);
  EXPECT_EQ(GetTranslationCatalog().data(), catalog.data());

  std::set<TPair> seen;
  // Both flags stay set once raised, so a single entry out of its run fails even if its neighbours
  // look right.
  bool pastLeadingBlanks = false;
  bool pastAscii = false;
  for (size_t i = 0; i < catalog.size(); ++i) {
    const auto& e = catalog[i];
    SCOPED_TRACE("entry " + std::to_string(i + 1) + ": \"" + e.KoText + "\" / \"" + e.EnText + "\"");
    EXPECT_FALSE(e.KoText.empty());
    EXPECT_FALSE(e.EnText.empty());
    EXPECT_TRUE(IsSingleLine(e.KoText));
    EXPECT_TRUE(IsSingleLine(e.EnText));
    EXPECT_TRUE(seen.insert({e.KoText, e.EnText}).second) << "listed twice";
    // Code-point order of the Korean text is the order of its UTF-8 bytes.
    if (i > 0) {
      EXPECT_LE(catalog[i - 1].KoText, e.KoText);
    }
    // Reading index 0 is defined even for an empty string, where it yields a zero byte; the
    // emptiness checks above record a failure without stopping the loop.
    const auto first = static_cast<unsigned char>(e.KoText[0]);
    if (first != ' ') pastLeadingBlanks = true;
    if (first >= 0x80) pastAscii = true;
    if (pastLeadingBlanks) {
      EXPECT_NE(first, ' ') << "a leading blank after other entries";
    }
    if (pastAscii) {
      EXPECT_GE(first, 0x80) << "an ASCII entry after the others";
    }
  }
}

// Works in both directions: a pair that qualifies must be listed, and one that does not must be
// absent. To qualify, a pair has to serve as a dictionary key and have two non-empty single-line
// texts.
TEST_F(CatalogTest, EveryNamedSingleLinePairIsListedOnce) {
  const std::set<TPair> listed = CatalogPairs();
  int singleLine = 0;
  for (const auto& p : BuiltInTextPairs()) {
    SCOPED_TRACE(std::string(p.Name));
    const TPair pair{p.Korean, p.English};
    const bool pickable = p.DictionaryKey && IsSingleLine(p.Korean) && IsSingleLine(p.English) &&
                          !pair.first.empty() && !pair.second.empty();
    // A pair formatted before its lookup is never passed as it is, so an
    // override of it would never show: it is not offered.
    EXPECT_EQ(listed.count(pair), pickable ? 1u : 0u);
    singleLine += pickable;
  }
  // Keeps the test from passing on an empty or nearly empty table, where the loop would have
  // little to check.
  EXPECT_GT(singleLine, 200);
}

// Takes samples from different kinds of source, so losing one kind shows up here by name. Pairs
// are compared exactly, including the leading blank of a suffix such as " AUD".
TEST_F(CatalogTest, PairsOfEveryPartOfTheProgramAreGathered) {
  const std::set<TPair> listed = CatalogPairs();
  const TPair expected[] = {
      {"쿠폰을 찾을 수 없습니다.", "Coupon not found."},                     // coupons service
      {"모두 지움", "Clear"},                                                // toolkit keypad
      {"남은 수량이 부족합니다: %s", "Not enough remaining quantity: %s"},  // a formatted pair
      {"Varnel AI가 이미 실행 중입니다.", "Varnel AI is already running."},  // start-up
      {" AUD", " AUD"},                                                      // the currency suffix table
      {"₫", " VND"},
      {"원", " KRW"},
      {"문구 검색", "Search text"},                                          // the editor section
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)"},
      {"번역 문구 설정", "Translation text"},
      {"상호명", "Store Name"},                                              // a settings section's rows
      {"돈통", "Cash drawer"},
      {"웹 오더 켜기", "Turn on web order"},                                 // a table of pairs
  };
  for (const auto& p : expected) EXPECT_EQ(listed.count(p), 1u) << p.first << " / " << p.second;
  // Multi-line messages are not offered.
  EXPECT_EQ(listed.count({"결제된 주문은 여기에서 취소할 수 없습니다.\r\n\r\n[판매 내역]에서 환불해 주세요.",
                          "A paid order cannot be cancelled here.\r\n\r\nRefund it in [Sales history]."}),
            0u);
}

// Undoes the key layout of Korean text, a 0x01 byte, then English text. A key without that byte
// would come back whole in both halves, because npos plus one wraps to 0.
std::pair<std::string, std::string> SplitKey(const std::string& key) {
  const size_t sep = key.find('\x01');
  return {key.substr(0, sep), key.substr(sep + 1)};
}

// Each alias row joins a former wording to its current one. The test saves through the program
// first and then replaces the file by hand, since the two ways reach the lookup by different
// routes: memory for the first, a fresh read for the second.
TEST_F(CatalogTest, AliasPairsShareTheirTargetsOverride) {
  const std::set<TPair> listed = CatalogPairs();
  int touched = 0;
  for (const auto& [formerKey, currentKey] : OverrideAliasRows()) {
    const auto former = SplitKey(formerKey);
    const auto current = SplitKey(currentKey);
    const bool formerListed = listed.count(former) > 0;
    const bool currentListed = listed.count(current) > 0;
    // Rows with neither wording in the catalogue cannot be reached from the editor, so they are
    // passed over and do not count as touched.
    if (!formerListed && !currentListed) continue;
    ++touched;
    SCOPED_TRACE(current.first + " / " + current.second);
    // A save through whichever wording the catalogue lists shows under both.
    const auto& saved = formerListed ? former : current;
    // The number makes the text differ on each pass, so a value left over from an earlier row
    // cannot satisfy the checks.
    SetTextOverride(saved.first, saved.second, "mine " + std::to_string(touched));
    EXPECT_EQ(GetTextOverride(former.first, former.second), "mine " + std::to_string(touched));
    EXPECT_EQ(GetTextOverride(current.first, current.second), "mine " + std::to_string(touched));
    // An entry written by hand under the former wording applies to the listed row.
    nlohmann::ordered_json file = {
        {"ko", {{{"k", former.first}, {"e", former.second}, {"v", "by hand"}}}}};
    WriteFileBytes(OverridesPath(), file.dump(2));
    // The save above left the overrides in memory; without this reset the lookups would still
    // answer "mine" and the new file would go unread.
    ResetTextOverridesForTests();
    EXPECT_EQ(GetTextOverride(current.first, current.second), "by hand");
    EXPECT_EQ(GetTextOverride(former.first, former.second), "by hand");
  }
  // The editor's own texts are current wordings of the alias table.
  EXPECT_GE(touched, 3);
}

// Folding covers A to Z only: "CAFÉ" becomes "cafÉ" with its accented capital intact. Format
// specifiers are folded like other text, and a search of blanks ends up empty, which the filter
// treats as no search.
TEST_F(CatalogTest, SearchNeedleIsTrimmedAndFoldsOnlyLatinCapitals) {
  const std::pair<std::string, std::string> cases[] = {
      {"  SAVE  ", "save"}, {"\t Save\r\n", "save"}, {"저장", "저장"}, {"CAFÉ", "cafÉ"},
      {"ÀB", "Àb"},         {"   ", ""},            {"%D / %D", "%d / %d"},
  };
  for (const auto& [typed, needle] : cases) EXPECT_EQ(CatalogSearchNeedle(typed), needle) << typed;
}

TEST_F(CatalogTest, FilterMatchesTextsBuiltInTextAndOverride) {
  const TTranslationCatalogEntry save{"저장", "Save"};
  const TTranslationCatalogEntry cafe{"카페", "Café"};
  const TTranslationCatalogEntry close{"닫기", "Close"};
  // Saved while the screen language is Korean, so it belongs to Korean alone; the last case
  // switches to English and must not find it.
  SetTextOverride("닫기", "Close", "Done for today");

  // Entry points at the locals above, which outlive the table. Search is what a user types; it
  // becomes a needle only at the call.
  struct TCase {
    TAppLang Lang;
    const TTranslationCatalogEntry* Entry;
    std::string Search;
    bool CustomizedOnly;
    bool Matches;
  } cases[] = {
      {TAppLang::Korean, &save, "SAVE", false, true},   // capitals find lower case
      {TAppLang::Korean, &save, "  sav ", false, true},  // blanks around the search
      {TAppLang::Korean, &save, "저장", false, true},
      {TAppLang::Korean, &save, "저 장", false, false},
      {TAppLang::Korean, &cafe, "CAFÉ", false, false},  // an accented capital stays as typed
      {TAppLang::Korean, &cafe, "café", false, true},
      {TAppLang::Korean, &save, "保存", false, false},
      {TAppLang::Japanese, &save, "保存", false, true},  // the built-in text of the editing language
      {TAppLang::Korean, &close, "TODAY", false, true},  // the override
      {TAppLang::Korean, &close, "", true, true},
      {TAppLang::Korean, &save, "", true, false},
      {TAppLang::Korean, &save, "", false, true},
      {TAppLang::English, &close, "today", false, false},  // the override is Korean's
  };
  for (const auto& c : cases) {
    // The language is set on each pass because the filter searches the built-in text and the
    // override of the current one: "保存" finds the Save entry in Japanese but not in Korean.
    SetAppLang(c.Lang);
    EXPECT_EQ(MatchesCatalogFilter(*c.Entry, CatalogSearchNeedle(c.Search), c.CustomizedOnly), c.Matches)
        << AppLangCode(c.Lang) << " \"" << c.Search << "\" on " << c.Entry->EnText;
  }
}

// The filter returns indices into the catalogue rather than copies, so rising indices mean the
// original order was kept. An empty needle selects everything.
TEST_F(CatalogTest, FilteringTheCatalogueKeepsItsOrder) {
  const TTranslationCatalog& catalog = GetTranslationCatalog();
  const std::vector<int> all = FilterTranslationCatalog(catalog, "", false);
  ASSERT_EQ(all.size(), catalog.size());
  const std::vector<int> some = FilterTranslationCatalog(catalog, CatalogSearchNeedle(" TABLE"), false);
  ASSERT_FALSE(some.empty());
  EXPECT_TRUE(std::is_sorted(some.begin(), some.end()));
  // No override exists in this test and the language is Korean, so a match has to come from one of
  // the entry's own two texts.
  for (int i : some)
    EXPECT_TRUE(ContainsText(LowerAscii(catalog[i].KoText), "table") ||
                ContainsText(LowerAscii(catalog[i].EnText), "table"))
        << catalog[i].EnText;
  EXPECT_TRUE(FilterTranslationCatalog(catalog, "no such text anywhere", false).empty());
  // Asking for customized entries without any override gives an empty result, not the whole
  // catalogue.
  EXPECT_TRUE(FilterTranslationCatalog(catalog, "", true).empty());
}

// Fits means the text can be formatted with the pair's arguments, Unfit that it reads a wrong kind
// or too many, Malformed that it is no valid format. Where the pair takes no arguments, the text
// is shown as typed and a percent sign is harmless. Indexed and plain specifiers may be mixed
// between texts: "%s, %d" reads arguments 0 and 1, just as "%1:d ... %0:s" does. "%*d" fails
// because its star wants an integer where argument 0 is text.
TEST_F(CatalogTest, CustomTextMustReadThePairsArguments) {
  struct TCase {
    std::string Korean, English, Text;
    TOverrideFormatFit Fit;
  } cases[] = {
      {"저장", "Save", "100% 저장", TOverrideFormatFit::Fits},  // shown as it is
      {"저장", "Save", "%s", TOverrideFormatFit::Fits},
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%d / %d", TOverrideFormatFit::Fits},
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%d shown", TOverrideFormatFit::Fits},  // fewer is fine
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "Listed", TOverrideFormatFit::Fits},
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%s shown", TOverrideFormatFit::Unfit},  // wrong kind
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%d of %d of %d", TOverrideFormatFit::Unfit},  // a third
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%d shown, 100%", TOverrideFormatFit::Malformed},
      {"%d개 표시 (전체 %d개)", "%d shown (%d total)", "%d shown, 100%%", TOverrideFormatFit::Fits},
      {"%s 옵션은 최대 %d개까지 선택할 수 있습니다.", "You can select up to %1:d options for %0:s.",
       "%0:s: %1:d", TOverrideFormatFit::Fits},
      {"%s 옵션은 최대 %d개까지 선택할 수 있습니다.", "You can select up to %1:d options for %0:s.",
       "%1:s %0:d", TOverrideFormatFit::Unfit},
      {"%s 옵션은 최대 %d개까지 선택할 수 있습니다.", "You can select up to %1:d options for %0:s.",
       "%s, %d", TOverrideFormatFit::Fits},
      {"할인: %s", "Discount: %s", "   ", TOverrideFormatFit::Fits},  // a removal
      {"할인: %s", "Discount: %s", "%*d", TOverrideFormatFit::Unfit},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckOverrideFormat(c.Korean, c.English, c.Text), c.Fit) << c.English << " <- " << c.Text;
}

// The gathering itself, on sources that show each form it reads or skips.
TEST(CatalogScan, ReadsFixedPairsAndSkipsTheRest) {
  // The gathering is a Python script, so the test has to stop here if no interpreter is found.
  const std::string python = test::FindDebianPython();
  ASSERT_FALSE(python.empty()) << "python3 is needed";
  test::TTempDir dir;
  WriteFileBytes(dir.File("a.cpp"), R"SRC(// UiText("주석", "Comment") in a comment
/* UiText("블록", "Block") */
#include "i18n/UiText.h"
void f(const std::string& name, const std::string& x) {
  UiText("하나", "One");
  UiTextFormat("둘 %d", "Two %d", {2});
  UiText("이어 "
         "붙임", "Joined " "literals");
  UiText("줄\r\n바꿈", "Line\r\nbreak");
  UiText(name, "Variable");
  UiText("더하기" + x, "Plus");
  UiText("", "Empty");
  UiText("탭\t", "Tab");
  UiText("따옴표 \"q\"", "Quote \"q\" \\ back");
  UiText(u8"유니코드", "UTF-8");
  UiText("하나", "One");
  UiTextPlain("셋", "Three");
  UiText("\xEC\x98\xA5", "Octets");
  std::string s = "UiText(\"문자열\", \"In a string\")";
}
constexpr TUiTextPair kPair{"넷", "Four"};
const TUiTextPair kRows[] = {{"다섯", "Five"}, {"여섯", "Six"}};
auto p = TUiTextPair{"일곱", "Seven"};
void g(QLabel* label, QCheckBox* box, const std::vector<QLineEdit*>& edits, const char* en) {
  ApplySectionTexts({
      {label, "열하나", "Eleven"},
      {edits[0], "열둘 "
                 "이어", "Twelve " "joined"},
      {box, kPair},
      {label, "변수", en},
  });
  TSectionText(box, "열셋", "Thirteen").Apply();
  TSectionText(box, en, "Not fixed").Apply();
  RefuseField("열넷", "Fourteen", label);
  AddFieldLabel(card, "열다섯", "Fifteen");
  AcceptCatalogName(edits[0], "열여섯", "Sixteen");
  WarnNotice(en, "Not fixed either");
}
)SRC");
  // A nested folder shows that the scan descends, the .inc file that it is not limited to .cpp,
  // and the .txt file that it leaves other extensions alone.
  std::filesystem::create_directories(dir.File("sub"));
  WriteFileBytes(dir.File("sub/b.inc"), R"SRC(VARNEL_UI_TEXT(UiTextEight, "여덟", "Eight")
VARNEL_UI_PAIR(Nine, "아홉", "Nine")
VARNEL_UI_PAIR_NOT_KEY(Ten, "열 %s", "Ten %s")
)SRC");
  WriteFileBytes(dir.File("sub/notes.txt"), R"(UiText("문서", "Not a source"))");

  // The script runs on the temporary folder and prints its pairs as JSON rows, Korean first, so
  // the result depends on the snippets above and not on the program's real sources.
  auto r = test::RunTool({python, test::SourceDir() + "/src/i18n/data/gen_catalog.py", "--json", dir.Path()});
  // Checked before parsing, because the output of a failed run need not be JSON and the parser
  // would throw, hiding the script's own error text.
  ASSERT_EQ(r.ExitCode, 0) << r.Error << r.StdOut;
  std::vector<TPair> got;
  for (const auto& row : nlohmann::json::parse(r.StdOut)) got.emplace_back(row[0], row[1]);

  // What is absent matters too: texts in comments or string literals, pairs with a variable, a
  // concatenation, an empty half, a tab or a line break, and the pair marked as not a key. "하나"
  // appears once although the source uses it twice, adjacent literals are joined, and escaped
  // octets arrive as the character they encode.
  std::vector<TPair> expected = {
      {"하나", "One"},          {"둘 %d", "Two %d"},  {"이어 붙임", "Joined literals"},
      {"따옴표 \"q\"", "Quote \"q\" \\ back"},      {"유니코드", "UTF-8"},
      {"셋", "Three"},          {"옥", "Octets"},     {"넷", "Four"},
      {"다섯", "Five"},         {"여섯", "Six"},      {"일곱", "Seven"},
      {"여덟", "Eight"},        {"아홉", "Nine"},     {"열하나", "Eleven"},
      {"열둘 이어", "Twelve joined"},               {"열셋", "Thirteen"},
      {"열넷", "Fourteen"},     {"열다섯", "Fifteen"}, {"열여섯", "Sixteen"},
  };
  // Only the expected list is sorted, so the comparison also proves that the script prints its
  // pairs in byte order of the Korean text.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace varnel
