/*
 * Exercises the store of custom texts through its file: which entries a lookup accepts, which
 * exact bytes a save leaves behind, and what survives when reading or writing fails. The file is
 * loaded into memory and later lookups answer from there, so a test that changes the file after a
 * lookup must reset the memory first. Saves go under the screen language, while lookups follow the
 * language of the calling thread. The last test checks the alias table, on which lookups and saves
 * of former wordings rely.
 */
#include <gtest/gtest.h>

#include "support/HostileJson.h"

#include <filesystem>
#include <thread>

#include "I18nTestEnv.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/UiText.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

class OverrideTest : public test::I18nTest {
 protected:
  // Writes the file directly, past the store; texts already loaded into memory stay as they are
  // until a reload.
  void WriteOverrides(const std::string& json) { WriteFileBytes(OverridesPath(), json); }
  // Returns a marker when nothing is found, which GetTextOverride cannot do: it answers with an
  // empty string in that case.
  std::string Lookup(const std::string& k, const std::string& e) {
    std::string text;
    return TryGetTextOverride(k, e, text) ? text : "<none>";
  }
  // Forget what is in memory so the next lookup reads the file.
  void Reload() { ResetTextOverridesForTests(); }
};

// Looking up falls back to the built-in text and must not create the file as a side effect.
TEST_F(OverrideTest, NoFileMeansNoOverrides) {
  EXPECT_EQ(Lookup("저장", "Save"), "<none>");
  EXPECT_EQ(UiText("저장", "Save"), "저장");
  EXPECT_EQ(GetTextOverride("저장", "Save"), "");
  EXPECT_FALSE(fs::exists(OverridesPath()));
}

// Pins the format to the byte: CRLF line ends, two-space indents, non-ASCII text unescaped, and
// one array per language in the order they were first saved. The value keeps its outer blanks.
TEST_F(OverrideTest, TheFileRoundTripsExactly) {
  SetTextOverride("저장", "Save", "보관");
  SetAppLang(TAppLang::English);
  SetTextOverride("저장", "Save", " Keep it ");
  SetTextOverride("닫기", "Close", "Done");
  const std::string expected =
      "{\r\n"
      "  \"ko\": [\r\n"
      "    {\r\n"
      "      \"k\": \"저장\",\r\n"
      "      \"e\": \"Save\",\r\n"
      "      \"v\": \"보관\"\r\n"
      "    }\r\n"
      "  ],\r\n"
      "  \"en\": [\r\n"
      "    {\r\n"
      "      \"k\": \"저장\",\r\n"
      "      \"e\": \"Save\",\r\n"
      "      \"v\": \" Keep it \"\r\n"
      "    },\r\n"
      "    {\r\n"
      "      \"k\": \"닫기\",\r\n"
      "      \"e\": \"Close\",\r\n"
      "      \"v\": \"Done\"\r\n"
      "    }\r\n"
      "  ]\r\n"
      "}\r\n";
  EXPECT_EQ(ReadFileBytes(OverridesPath()), expected);
  EXPECT_FALSE(fs::exists(OverridesPath() + ".tmp"));

  // Without this the next lookups would be answered from memory and say nothing about the file
  // just written.
  Reload();
  EXPECT_EQ(Lookup("저장", "Save"), " Keep it ");  // exactly as stored
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(Lookup("저장", "Save"), "보관");
  EXPECT_EQ(Lookup("닫기", "Close"), "<none>");

  // Saving again what was read gives the same bytes.
  SetAppLang(TAppLang::English);
  SetTextOverride("닫기", "Close", "Done");
  EXPECT_EQ(ReadFileBytes(OverridesPath()), expected);
}

// The byte order mark, the extra "note" member and a language whose value is not an array must not
// keep the good entry from loading.
TEST_F(OverrideTest, ReadsAHandWrittenFileWithAByteOrderMark) {
  WriteOverrides("\xEF\xBB\xBF{\"ko\":[{\"k\":\"저장\",\"e\":\"Save\",\"v\":\"보관\",\"note\":1}],\"zz\":5}");
  EXPECT_EQ(UiText("저장", "Save"), "보관");
}

// Of two entries for the same pair the later wins, but an entry under the current wording beats
// one under a former wording wherever it stands. A blank or non-string value, an empty Korean text
// and a non-object are skipped, while a missing English text is read as empty. Keys are matched
// with their blanks, so "공백" does not find "  공백  ".
TEST_F(OverrideTest, WhichEntriesOfAHandWrittenFileApply) {
  WriteOverrides(R"({"ko": [
    {"k": "수정할 언어", "e": "Language to edit", "v": "current"},
    {"k": "편집 언어", "e": "Editing language", "v": "former, later in the array"},
    {"k": "AI 연동", "e": "AI Integration", "v": "variant"},
    {"k": "저장", "e": "Save", "v": "first"},
    {"k": "저장", "e": "Save", "v": "second"},
    {"k": "닫기", "e": "Close", "v": "   "},
    {"k": "", "e": "Apply", "v": "no korean"},
    {"k": "빈 영어", "v": "empty english"},
    {"k": "삭제", "e": "Delete", "v": 5},
    "not an object",
    {"k": "  공백  ", "e": " pad ", "v": "  kept  "}
  ]})");
  EXPECT_EQ(Lookup("수정할 언어", "Language to edit"), "current");
  EXPECT_EQ(Lookup("편집 언어", "Editing language"), "current");  // the former pair finds it too
  EXPECT_EQ(Lookup("AI 연동", "AI integration"), "variant");
  EXPECT_EQ(Lookup("저장", "Save"), "second");
  EXPECT_EQ(Lookup("닫기", "Close"), "<none>");
  EXPECT_EQ(Lookup("", "Apply"), "<none>");
  EXPECT_EQ(Lookup("빈 영어", ""), "empty english");
  EXPECT_EQ(Lookup("삭제", "Delete"), "<none>");
  EXPECT_EQ(Lookup("  공백  ", " pad "), "  kept  ");
  EXPECT_EQ(Lookup("공백", "pad"), "<none>");
}

TEST_F(OverrideTest, FilesThatHoldNoOverrides) {
  // The last one nests far beyond any limit: it is read as no file, never built.
  const std::string files[] = {"not json at all", "[1, 2]", "{\"ko\": {\"k\": \"저장\"}}", "",
                               "{\"ko\": " + test::NestedArrays(test::kHostileDepth) + "}"};
  for (const std::string& f : files) {
    WriteOverrides(f);
    Reload();
    EXPECT_EQ(Lookup("저장", "Save"), "<none>") << f.substr(0, 40);
  }
  // The last of the files above is still in place, so this save starts from content that could not
  // be used.
  SetAppLang(TAppLang::English);
  SetTextOverride("닫기", "Close", "Done");
  EXPECT_NE(ReadFileBytes(OverridesPath()).find("\"Done\""), std::string::npos) << "saving still works";
}

// A save under a former wording replaces the entries of both wordings with one under the current
// pair. If the old ones stayed, the file would hold competing texts for one pair; the unrelated
// entry is kept.
TEST_F(OverrideTest, SavingAFormerWordingStoresTheCurrentPair) {
  WriteOverrides(R"({"ko": [
    {"k": "편집 언어", "e": "Editing language", "v": "old"},
    {"k": "저장", "e": "Save", "v": "keep me"},
    {"k": "수정할 언어", "e": "Language to edit", "v": "older current"}
  ]})");
  SetTextOverride("편집 언어", "Editing language", "새 문구");
  EXPECT_EQ(ReadFileBytes(OverridesPath()),
            "{\r\n  \"ko\": [\r\n    {\r\n      \"k\": \"저장\",\r\n      \"e\": \"Save\",\r\n      \"v\": \"keep me\"\r\n"
            "    },\r\n    {\r\n      \"k\": \"수정할 언어\",\r\n      \"e\": \"Language to edit\",\r\n"
            "      \"v\": \"새 문구\"\r\n    }\r\n  ]\r\n}\r\n");
  EXPECT_EQ(Lookup("수정할 언어", "Language to edit"), "새 문구");
}

// Removal takes out just the matching entry of the current language. The unknown language "zz",
// the English array and even the stray 7 come back unchanged, so a save does not discard what the
// lookup ignores.
TEST_F(OverrideTest, SavingABlankTextRemovesTheOverrideAndKeepsTheRest) {
  WriteOverrides(R"({"zz": {"keep": true}, "en": [{"k": "저장", "e": "Save", "v": "Keep"}], )"
                 R"("ko": [7, {"k": "저장", "e": "Save", "v": "보관"}]})");
  EXPECT_EQ(UiText("저장", "Save"), "보관");
  SetTextOverride("저장", "Save", " \t ");
  EXPECT_EQ(UiText("저장", "Save"), "저장");
  EXPECT_EQ(ReadFileBytes(OverridesPath()),
            "{\r\n  \"zz\": {\r\n    \"keep\": true\r\n  },\r\n  \"en\": [\r\n    {\r\n      \"k\": \"저장\",\r\n"
            "      \"e\": \"Save\",\r\n      \"v\": \"Keep\"\r\n    }\r\n  ],\r\n  \"ko\": [\r\n    7\r\n  ]\r\n}\r\n");
  SetTextOverride("닫기", "Close", "");
  SetAppLang(TAppLang::Vietnamese);
  SetTextOverride("닫기", "Close", "");  // a pair without an override still writes its language
  EXPECT_NE(ReadFileBytes(OverridesPath()).find("\"vi\": []"), std::string::npos);
}

// The worker's Japanese scope changes what that thread reads, not where its save goes: the text
// lands under "en", the screen language. Joining first ensures the file is complete before it is
// read.
TEST_F(OverrideTest, SavingUsesTheScreenLanguageWhateverTheThread) {
  SetAppLang(TAppLang::English);
  std::thread editorOnWorker([] {
    TThreadAppLangScope scope(TAppLang::Japanese);
    SetTextOverride("저장", "Save", "Store");
  });
  editorOnWorker.join();
  EXPECT_NE(ReadFileBytes(OverridesPath()).find("\"en\": ["), std::string::npos);
  EXPECT_EQ(ReadFileBytes(OverridesPath()).find("\"ja\""), std::string::npos);
  EXPECT_EQ(UiText("저장", "Save"), "Store");
}

TEST_F(OverrideTest, APrintThreadSeesANewOverrideOfItsLanguageAfterASave) {
  // Each call starts a new thread and joins it before returning, since the thread writes to a
  // local variable.
  auto printLookup = [] {
    std::string seen;
    std::thread printer([&] {
      TThreadAppLangScope scope(TAppLang::Japanese);
      seen = UiText("영수증", "Receipt");
    });
    printer.join();
    return seen;
  };
  // This lookup comes before the save on purpose: it makes the store answer for Japanese once, so
  // an answer kept from then would show up in the second call.
  EXPECT_EQ(printLookup(), "Receipt");
  SetAppLang(TAppLang::Japanese);  // the editor edits Japanese ...
  SetTextOverride("영수증", "Receipt", "領収書");
  SetAppLang(TAppLang::Korean);  // ... and switches back
  EXPECT_EQ(printLookup(), "領収書");
  EXPECT_EQ(UiText("영수증", "Receipt"), "영수증");
}

// The cut-off file is set aside byte for byte under ".bad" before a new one takes its place, so
// the texts in it can still be recovered by hand. The second save finds a readable file and must
// not log again.
TEST_F(OverrideTest, AnUnreadableFileIsKeptAsideNotReplaced) {
  const std::string broken = "{\"ko\": [{\"k\": \"저장\", \"e\": \"Save\", \"v\": \"보관\"}";  // cut short
  WriteOverrides(broken);
  SetAppLang(TAppLang::English);
  SetTextOverride("닫기", "Close", "Done");
  EXPECT_EQ(ReadFileBytes(OverridesPath() + ".bad"), broken);
  EXPECT_NE(ReadFileBytes(OverridesPath()).find("\"Done\""), std::string::npos);
  EXPECT_EQ(CountLogLines("TranslationOverrides: could not read " + OverridesPath() + "; kept it as " +
                          OverridesPath() + ".bad"),
            1);
  // A good file is not set aside.
  SetTextOverride("닫기", "Close", "Closed");
  EXPECT_EQ(CountLogLines("TranslationOverrides: could not read"), 1);
}

// A folder under the temporary name makes opening it fail before the real file is touched. The
// lookup afterwards still gives the old text, so memory may change only once the file has been
// written.
TEST_F(OverrideTest, AFailedTemporaryFileLeavesTheOldFileAndTheMemoryAlone) {
  SetTextOverride("저장", "Save", "보관");
  const std::string before = ReadFileBytes(OverridesPath());
  fs::create_directories(OverridesPath() + ".tmp");  // cannot be opened as a file
  try {
    SetTextOverride("저장", "Save", "새것");
    FAIL() << "expected a file error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(OverridesPath() + ".tmp"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(OverridesPath()), before);
  EXPECT_EQ(UiText("저장", "Save"), "보관");
}

TEST_F(OverrideTest, AFailedRenameNamesTheFile) {
  // The folder has content, so the finished temporary file cannot be moved over it. The failure
  // must also clear that temporary file away and leave the memory without the new text.
  fs::create_directories(OverridesPath() + "/occupied");  // a folder where the file should go
  try {
    SetTextOverride("저장", "Save", "보관");
    FAIL() << "expected an error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Could not save " + OverridesPath());
  }
  EXPECT_FALSE(fs::exists(OverridesPath() + ".tmp"));
  EXPECT_EQ(UiText("저장", "Save"), "저장");
}

// Resolving takes a single step, so a current wording must not itself be listed as a former one:
// with rows A to B and B to C, A would stop at B.
TEST(OverrideAliases, TheTableIsOneStepAndHasNoDuplicates) {
  std::set<std::string> former, current;
  for (const auto& [from, to] : OverrideAliasRows()) {
    EXPECT_TRUE(former.insert(from).second) << from;
    current.insert(to);
    EXPECT_EQ(ResolveOverrideAlias(from), to);
  }
  // A second loop is needed because a conflicting row may come later in the table; both sets have
  // to be complete first.
  for (const auto& f : former) EXPECT_FALSE(current.count(f)) << f;
  // A key without an alias resolves to itself.
  EXPECT_EQ(ResolveOverrideAlias(MakeOverrideKey("저장", "Save")), MakeOverrideKey("저장", "Save"));
  // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would be
  // the single byte 0x1B instead of 0x01 and a "b".
  EXPECT_EQ(MakeOverrideKey("가", "b"), std::string("가\x01") + "b");
}

}  // namespace
}  // namespace varnel
