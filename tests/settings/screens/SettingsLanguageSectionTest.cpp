// The "Translation text" settings section in its host, offscreen, driven as
// a manager would: typing a search, picking the language to edit, tapping a
// row, typing a text and pressing Save. The overrides file is read back with
// Python's json module; screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationCatalog.h"
#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppTranslations.h"
#include "i18n/UiText.h"
#include "settings/screens/untSettings.h"
#include "support/ExternalTools.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::Pump;
using test::SaveScreenshot;
using test::Tap;

// Works the section with key presses and clicks, then checks the grid, the detail labels, the
// status line and the overrides file. The usual path is to pick the edited language, search, find
// the pair's row with RowOf, tap it, type and press Save. Two languages are in play: that of the
// screen (GetAppLang) and the one being edited (EditLang), and saving in one must not switch the
// other. Rows are numbered in two ways: grid rows count what the filter shows, while
// FilteredIndexes() and SelectedIndex() point into Catalog(), with -1 for no selection. Overrides
// and translations live outside the fixture, so they are reset before and after each test.
class LanguageSectionTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    // Both resets come before the host is built, so that its labels start from the default texts.
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    host_ = new TfrmSettings(nullptr);
    host_->resize(1024, 768);
    host_->show();
    host_->ShowSection(TfrmSettings::kLanguageSection);
    section_ = host_->LanguageSection();
    ASSERT_NE(section_, nullptr);
    Pump();
  }
  void TearDown() override {
    // The host goes first, so that no window is left showing texts when they are reset.
    delete host_;
    ResetTextOverridesForTests();
    ResetTranslationsForTests();
    test::UiTest::TearDown();
  }

  // The place the program itself uses: a file planted here is picked up after
  // ResetTextOverridesForTests.
  std::string OverridesPath() const { return GetTranslationOverridesPath(); }

  // Replaces the text by keys, as a user would, so the reactions to each keystroke run. An empty
  // text just clears the box, which is how a test removes an override.
  static void ClearAndType(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    TypeText(edit, text);
    Pump();
  }

  // One key press per character; letters beyond ASCII arrive as the input
  // method delivers them, as text without a key code.
  static void TypeText(QWidget* w, const std::string& text) {
    const QString q = ToQ(text);
    for (qsizetype i = 0; i < q.size();) {
      // QString counts UTF-16 units. A character outside the basic plane takes two, and both must
      // travel in one event: "찾" moves i by 1, an emoji by 2.
      const qsizetype n = q.at(i).isHighSurrogate() ? 2 : 1;
      const QString ch = q.mid(i, n);
      i += n;
      // Plain ASCII goes through keyClicks, which finds the key for it; 0x7F, the delete code, is
      // left out.
      if (ch.size() == 1 && ch.at(0).unicode() < 0x7F) {
        QTest::keyClicks(w, ch);
        continue;
      }
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
      // sendEvent delivers at once and does not take ownership, so an event on the stack will do.
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
      QApplication::sendEvent(w, &release);
    }
  }

  void Search(const std::string& text) { ClearAndType(section_->edtLanguageSearch, text); }

  // The list's arrow keys, as on the touch keyboard's cursor block.
  void PickEditLanguage(TAppLang lang) {
    QComboBox* combo = section_->cmbLanguageEditing;
    combo->setFocus();
    // The combo box lists the languages in the order of the enum, so the enum value serves as the
    // index.
    const int target = static_cast<int>(lang);
    // Each press moves one step, so going from index 0 to 2 takes two presses of Down. The guard
    // ends the loop after 10 presses if the box does not respond, and the check below then fails
    // instead of the test hanging.
    for (int guard = 0; guard < 10 && combo->currentIndex() != target; ++guard)
      QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    Pump();
    ASSERT_EQ(combo->currentIndex(), target);
    // The box having moved is not enough; the section must have taken over the language too.
    ASSERT_EQ(section_->EditLang(), lang);
  }

  // A search without a hit still gives 1, as the grid then shows one blank row. FilteredIndexes()
  // tells the two cases apart.
  int ShownRows() const { return section_->GridModel()->rowCount(); }
  QString Cell(int row, int column) const { return section_->GridModel()->Cell(row, column); }

  // The grid row (0 = first below the titles) of a pair, or -1.
  int RowOf(const std::string& korean, const std::string& english) const {
    // Looks only at rows that pass the present filter, so -1 can also mean that the pair is
    // filtered out.
    const auto& rows = section_->FilteredIndexes();
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto& e = section_->Catalog()[rows[r]];
      // Korean and English must both match, as the two together name an entry. With filtered
      // indexes {4, 17} and the pair at catalog entry 17, the result is row 1.
      if (e.KoText == korean && e.EnText == english) return static_cast<int>(r);
    }
    return -1;
  }

  void TapRow(int row) {
    QTableView* grid = section_->grdLanguageCatalog;
    const QModelIndex index = grid->model()->index(row, 1);
    // visualRect gives a usable rectangle only for a cell in view, so the row is scrolled there
    // first. The rectangle is in viewport coordinates, which is why the click goes to the viewport
    // and not to the grid.
    grid->scrollTo(index);
    Pump();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(index).center());
    Pump();
  }

  void SelectPair(const std::string& korean, const std::string& english) {
    // The search narrows the list, but other entries may contain the same words, so RowOf then
    // picks the exact pair.
    Search(english);
    const int row = RowOf(korean, english);
    ASSERT_GE(row, 0) << english;
    TapRow(row);
    // SelectedIndex() is a place in the catalog, not a grid row, so it is looked up in Catalog().
    ASSERT_EQ(section_->Catalog()[section_->SelectedIndex()].EnText, english);
  }

  void PressSave() { Tap(section_->btnSaveLanguageOverride); }
  // On the box itself, where a finger ticks it.
  void TapCustomizedOnly() {
    QCheckBox* box = section_->chkLanguageCustomizedOnly;
    // The box is laid out as wide as the section, so its middle can lie past the label, where
    // QCheckBox ignores a click.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    Pump();
  }

  std::string Status() const { return FromQ(section_->lblLanguageStatus->text()); }

  // The overrides file as Python's json module reads it: for each language
  // its entries as [member names, member values]; plus whether every line
  // ends with CR LF and no byte-order mark starts it.
  nlohmann::json ReadOverridesWithPython() {
    // Reading with Python checks the file with a parser outside the program. For one saved text
    // the "langs" part looks like {"en": [[["k", "e", "v"], [korean, english, text]]]}.
    const std::string python = test::FindDebianPython();
    EXPECT_FALSE(python.empty()) << "python3 is needed";
    const std::string script = temp_->File("read_overrides.py");
    // object_pairs_hook keeps each object as a list of pairs, so member order and repeated members
    // stay visible; a dict would merge repeats. For the line ends, every CR LF is removed and a
    // line feed that remains is a bare one: "a\r\nb\n" leaves "ab\n" and fails.
    test::WriteFileBytes(script,
                         "import json, sys\n"
                         "raw = open(sys.argv[1], 'rb').read()\n"
                         "text = raw.decode('utf-8')\n"
                         "crlf = text.endswith('\\r\\n') and '\\n' not in text.replace('\\r\\n', '')\n"
                         "data = json.loads(text, object_pairs_hook=lambda pairs: pairs)\n"
                         "langs = {}\n"
                         "for lang, entries in data:\n"
                         "    langs[lang] = [[[k for k, _ in e], [v for _, v in e]] for e in entries]\n"
                         "print(json.dumps({'bom': text.startswith('\\ufeff'), 'crlf': crlf, 'langs': langs}))\n");
    auto r = test::RunTool({python, script, OverridesPath()});
    EXPECT_EQ(r.ExitCode, 0) << r.Error << r.StdOut;
    // After a failed run there may be no JSON to parse, so an empty object is returned and the
    // caller's comparisons fail normally.
    if (r.ExitCode != 0) return nlohmann::json::object();
    return nlohmann::json::parse(r.StdOut);
  }

  // The expected form of one entry in ReadOverridesWithPython(). Arrays compare in order, so the
  // members must be written as k, e, v.
  static nlohmann::json Entry(const std::string& k, const std::string& e, const std::string& v) {
    return nlohmann::json::array({nlohmann::json::array({"k", "e", "v"}), nlohmann::json::array({k, e, v})});
  }

  TfrmSettings* host_ = nullptr;
  TfraSettingsLanguageSection* section_ = nullptr;
};

TEST_F(LanguageSectionTest, SearchFindsTextsTypedInCapitalsAndAroundBlanks) {
  const int total = static_cast<int>(GetTranslationCatalog().size());
  // With an empty search and the box unticked the whole catalog is listed.
  EXPECT_EQ(ShownRows(), total);
  EXPECT_EQ(FromQ(section_->lblLanguageCount->text()),
            std::to_string(total) + "개 표시 (전체 " + std::to_string(total) + "개)");
  SaveScreenshot(host_, "settings_language_section");

  // Each keystroke filters; capitals find lower-case texts, blanks around the search do not count.
  Search("  TABLE");
  // The expected list is made with the search already trimmed and in lower case, so the section
  // has to do both to "  TABLE".
  const std::vector<int> expected = FilterTranslationCatalog(GetTranslationCatalog(), "table", false);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(section_->FilteredIndexes(), expected);
  ASSERT_EQ(ShownRows(), static_cast<int>(expected.size()));
  bool lowerCaseFound = false;
  // Checks the rows without FilterTranslationCatalog, on which the expected list rests: the word
  // must stand in the Korean or the English column.
  for (int r = 0; r < ShownRows(); ++r) {
    const std::string english = FromQ(Cell(r, 1));
    EXPECT_TRUE(ContainsText(LowerAscii(english), "table") || ContainsText(LowerAscii(FromQ(Cell(r, 0))), "table"))
        << english;
    // This looks at the text as spelled. If the search minded capitals, the loop could still pass
    // on entries written "TABLE"; one in lower case shows that it does not.
    lowerCaseFound = lowerCaseFound || ContainsText(english, "table");
  }
  EXPECT_TRUE(lowerCaseFound) << "an entry spelled in lower case";
  EXPECT_EQ(FromQ(section_->lblLanguageCount->text()),
            std::to_string(expected.size()) + "개 표시 (전체 " + std::to_string(total) + "개)");
  SaveScreenshot(host_, "settings_language_search_capitals");

  Search("테이블 ");
  EXPECT_EQ(section_->FilteredIndexes(), FilterTranslationCatalog(GetTranslationCatalog(), "테이블", false));

  // Nothing found: one empty row, and the empty row selects nothing.
  Search("no such text anywhere");
  EXPECT_TRUE(section_->FilteredIndexes().empty());
  ASSERT_EQ(ShownRows(), 1);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(Cell(0, c).isEmpty());
  EXPECT_EQ(FromQ(section_->lblLanguageCount->text()), "0개 표시 (전체 " + std::to_string(total) + "개)");
  TapRow(0);
  // The blank row stands for no catalog entry, so tapping it must leave -1 and keep the edit box
  // off.
  EXPECT_EQ(section_->SelectedIndex(), -1);
  EXPECT_FALSE(section_->edtLanguageCustom->isEnabled());
  EXPECT_TRUE(section_->lblLanguageDetailKorean->text().isEmpty());
  SaveScreenshot(host_, "settings_language_search_nothing");
}

TEST_F(LanguageSectionTest, SavesChangesAndClearsTextsOfTheEditedLanguage) {
  const std::string ko = "문구 검색", en = "Search text";
  PickEditLanguage(TAppLang::English);
  SelectPair(ko, en);
  EXPECT_EQ(FromQ(section_->lblLanguageDetailKorean->text()), "한국어: " + ko);
  EXPECT_EQ(FromQ(section_->lblLanguageDetailEnglish->text()), "English: " + en);
  // This label is worded in the edited language, while the two above it follow the screen, which
  // is still Korean.
  EXPECT_EQ(FromQ(section_->lblLanguageDetailDefault->text()), "Default text: " + en);
  EXPECT_TRUE(section_->edtLanguageCustom->isEnabled());
  // Nothing has been typed yet, so there is nothing to save. The button comes on with the first
  // edit and goes off again after a save.
  EXPECT_FALSE(section_->btnSaveLanguageOverride->isEnabled());

  ClearAndType(section_->edtLanguageCustom, "Find a text");
  EXPECT_TRUE(section_->btnSaveLanguageOverride->isEnabled());
  PressSave();
  // Saved in English while the screen stays Korean.
  EXPECT_EQ(Status(), "Saved.");
  // The status is worded in English, the edited language, yet the language of the program must
  // still be Korean after the save.
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
  EXPECT_EQ(FromQ(section_->lblLanguageTitle->text()), "번역 문구 설정");
  EXPECT_EQ(UiText(ko, en), ko);
  EXPECT_FALSE(section_->btnSaveLanguageOverride->isEnabled());
  // Kept for the steps below: the search stays as it is, so the pair keeps this row while the
  // edited language changes.
  const int row = RowOf(ko, en);
  EXPECT_EQ(FromQ(Cell(row, 3)), "Find a text");
  SaveScreenshot(host_, "settings_language_saved_english");
  {
    const auto file = ReadOverridesWithPython();
    EXPECT_FALSE(file["bom"]);
    EXPECT_TRUE(file["crlf"]);
    EXPECT_EQ(file["langs"], nlohmann::json({{"en", {Entry(ko, en, "Find a text")}}}));
  }

  // Changing it keeps one entry for the pair.
  ClearAndType(section_->edtLanguageCustom, " Look up ");
  PressSave();
  EXPECT_EQ(Status(), "Saved.");
  // The blanks around the text are stored as typed, unlike those around a search, which do not
  // count.
  EXPECT_EQ(ReadOverridesWithPython()["langs"], nlohmann::json({{"en", {Entry(ko, en, " Look up ")}}}));

  // Japanese: the default column shows the Japanese text, the custom one the Japanese overrides.
  PickEditLanguage(TAppLang::Japanese);
  ASSERT_EQ(RowOf(ko, en), row);
  EXPECT_EQ(FromQ(Cell(row, 2)), "テキスト検索");
  // The English override exists by now, but each language has its own, so the Japanese column is
  // still empty.
  EXPECT_TRUE(Cell(row, 3).isEmpty());
  EXPECT_TRUE(ContainsText(FromQ(section_->lblLanguageCount->text()), "개 표시 (전체 ")) << "the count stays in Korean";
  TapRow(row);
  EXPECT_EQ(FromQ(section_->lblLanguageDetailDefault->text()), "既定のテキスト: テキスト検索");
  ClearAndType(section_->edtLanguageCustom, "文言検索");
  PressSave();
  EXPECT_EQ(Status(), "保存しました。");
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
  EXPECT_EQ(FromQ(Cell(row, 3)), "文言検索");
  SaveScreenshot(host_, "settings_language_saved_japanese");

  // Korean, the screen language itself: the section shows the new text at once.
  PickEditLanguage(TAppLang::Korean);
  TapRow(row);
  ClearAndType(section_->edtLanguageCustom, "찾기");
  PressSave();
  EXPECT_EQ(Status(), "저장되었습니다.");
  // Korean is the screen language, so this override reaches UiText at once; the English one saved
  // earlier did not change this result.
  EXPECT_EQ(UiText(ko, en), "찾기");
  host_->ApplyLanguageStrings();
  // The placeholder of the search box is this very pair, so the new text shows on the section
  // itself.
  EXPECT_EQ(FromQ(section_->edtLanguageSearch->placeholderText()), "찾기");
  EXPECT_EQ(ReadOverridesWithPython()["langs"],
            nlohmann::json({{"en", {Entry(ko, en, " Look up ")}},
                            {"ja", {Entry(ko, en, "文言検索")}},
                            {"ko", {Entry(ko, en, "찾기")}}}));

  // "Show edited text only" with an empty search lists the edited language's overrides.
  PickEditLanguage(TAppLang::English);
  // The search would narrow the list together with the tick, so it is emptied first.
  Search("");
  TapCustomizedOnly();
  ASSERT_TRUE(section_->chkLanguageCustomizedOnly->isChecked());
  ASSERT_EQ(ShownRows(), 1);
  ASSERT_EQ(RowOf(ko, en), 0);
  SaveScreenshot(host_, "settings_language_edited_only");

  // Clearing removes the override; the row stays until the next filter.
  TapRow(0);
  EXPECT_EQ(FromQ(section_->edtLanguageCustom->text()), " Look up ");
  ClearAndType(section_->edtLanguageCustom, "");
  PressSave();
  EXPECT_EQ(Status(), "Saved.");
  // The row no longer has an override, yet stays: saving does not filter anew, so the user does
  // not lose the row just edited.
  ASSERT_EQ(ShownRows(), 1);
  EXPECT_EQ(RowOf(ko, en), 0);
  EXPECT_TRUE(Cell(0, 3).isEmpty());
  // Removing the last English text leaves "en" with an empty list; the other two languages keep
  // theirs.
  EXPECT_EQ(ReadOverridesWithPython()["langs"],
            nlohmann::json({{"en", nlohmann::json::array()},
                            {"ja", {Entry(ko, en, "文言検索")}},
                            {"ko", {Entry(ko, en, "찾기")}}}));
  // Unticking and ticking again runs the filter twice and ends in the same state as before.
  TapCustomizedOnly();
  TapCustomizedOnly();
  // Japanese and Korean still hold a text for this pair, but the tick counts the edited language,
  // which is English.
  EXPECT_TRUE(section_->FilteredIndexes().empty());
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
}

TEST_F(LanguageSectionTest, AFailedWriteSaysWhyAndKeepsEverything) {
  const std::string ko = "수정할 언어", en = "Language to edit";
  // A folder where the temporary file must go makes the write fail.
  fs::create_directories(OverridesPath() + ".tmp");
  PickEditLanguage(TAppLang::English);
  SelectPair(ko, en);
  const int row = RowOf(ko, en);
  ClearAndType(section_->edtLanguageCustom, "Edit in");
  PressSave();
  // The status gives the cause after the prefix, and the next check wants the blocked path in it.
  EXPECT_TRUE(StartsWith(Status(), "Save failed: ")) << Status();
  EXPECT_TRUE(ContainsText(Status(), OverridesPath() + ".tmp")) << Status();
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
  EXPECT_EQ(FromQ(section_->lblLanguageTitle->text()), "번역 문구 설정");
  // The grid must not show a text that the file lacks, while the edit box keeps what was typed.
  EXPECT_TRUE(Cell(row, 3).isEmpty());
  EXPECT_EQ(FromQ(section_->edtLanguageCustom->text()), "Edit in");
  EXPECT_TRUE(section_->btnSaveLanguageOverride->isEnabled()) << "the user can retry";
  // The write begins with the temporary file, so a failure there leaves no overrides file behind.
  EXPECT_FALSE(fs::exists(OverridesPath()));
  EXPECT_EQ(UiText(ko, en), ko);
  SaveScreenshot(host_, "settings_language_save_failed");

  // Once the folder is gone the same press saves.
  fs::remove_all(OverridesPath() + ".tmp");
  // Nothing is typed again: the text and the enabled button from the failed try are enough.
  PressSave();
  EXPECT_EQ(Status(), "Saved.");
  EXPECT_EQ(FromQ(Cell(row, 3)), "Edit in");
  EXPECT_EQ(ReadOverridesWithPython()["langs"], nlohmann::json({{"en", {Entry(ko, en, "Edit in")}}}));
}

TEST_F(LanguageSectionTest, TextsThatDoNotFitThePairsPlaceholdersAreRefused) {
  const std::string ko = "%d개 표시 (전체 %d개)", en = "%d shown (%d total)";
  // No edited language is picked, so it is still Korean, and the refusals below are expected in
  // Korean.
  SelectPair(ko, en);
  // The pair takes two whole numbers. The first text reads a string where a number is passed, the
  // second reads three values, and the third ends in a lone percent sign.
  struct TCase {
    std::string Text, Status;
  } refused[] = {
      {"%s개 표시", "저장 실패: 원래 문구의 서식 기호와 맞지 않습니다."},
      {"%d / %d / %d", "저장 실패: 원래 문구의 서식 기호와 맞지 않습니다."},
      {"%d개 표시 100%", "저장 실패: 서식 기호가 올바르지 않습니다. 퍼센트 기호는 두 번 적으세요."},
  };
  for (const auto& c : refused) {
    ClearAndType(section_->edtLanguageCustom, c.Text);
    PressSave();
    EXPECT_EQ(Status(), c.Status) << c.Text;
    // As after a failed write, the button stays on, so the text can be corrected and saved.
    EXPECT_TRUE(section_->btnSaveLanguageOverride->isEnabled());
    EXPECT_FALSE(fs::exists(OverridesPath())) << "nothing is written";
    EXPECT_EQ(GetAppLang(), TAppLang::Korean);
  }
  SaveScreenshot(host_, "settings_language_placeholders_refused");

  // A text that reads the same arguments is saved, and the count line uses it.
  ClearAndType(section_->edtLanguageCustom, "%d / %d");
  PressSave();
  EXPECT_EQ(Status(), "저장되었습니다.");
  // Emptying the search fills the list again, and that writes the count line with the new text: a
  // catalog of 500 would read "500 / 500".
  Search("");
  const int total = static_cast<int>(GetTranslationCatalog().size());
  EXPECT_EQ(FromQ(section_->lblLanguageCount->text()), std::to_string(total) + " / " + std::to_string(total));

  // In English the reason is English too.
  PickEditLanguage(TAppLang::English);
  SelectPair(ko, en);
  ClearAndType(section_->edtLanguageCustom, "%s");
  PressSave();
  // The same kind of refusal as above, now in English because the edited language is English,
  // while the screen stays Korean.
  EXPECT_EQ(Status(), "Save failed: The placeholders do not match the original text.");
  EXPECT_EQ(GetAppLang(), TAppLang::Korean);
}

TEST_F(LanguageSectionTest, AFormerWordingsOverrideShowsOnTheCurrentRowAndLabel) {
  // The file names the pair by a wording other than the catalog's "수정할 언어" and "Language to edit";
  // the override still has to be found for the current pair.
  test::WriteFileBytes(OverridesPath(), R"({"ko": [{"k": "편집 언어", "e": "Editing language", "v": "고칠 언어"}]})");
  // SetUp may already have loaded the overrides, so they are dropped for the planted file to be
  // read. ShowSection then renews the grid and ApplyLanguageStrings the labels.
  ResetTextOverridesForTests();
  host_->ShowSection(TfrmSettings::kLanguageSection);
  host_->ApplyLanguageStrings();
  Search("Language to edit");
  const int row = RowOf("수정할 언어", "Language to edit");
  ASSERT_GE(row, 0);
  EXPECT_EQ(FromQ(Cell(row, 3)), "고칠 언어");
  EXPECT_EQ(FromQ(section_->lblLanguageEditing->text()), "고칠 언어");
  // Saving on the row writes the current wording and drops the former one.
  TapRow(row);
  EXPECT_EQ(FromQ(section_->edtLanguageCustom->text()), "고칠 언어");
  ClearAndType(section_->edtLanguageCustom, "편집할 언어");
  PressSave();
  // One entry is left, under the current wording. Had the former one stayed, two texts would
  // compete for the same label.
  EXPECT_EQ(ReadOverridesWithPython()["langs"],
            nlohmann::json({{"ko", {Entry("수정할 언어", "Language to edit", "편집할 언어")}}}));
}

TEST_F(LanguageSectionTest, ShowingTheSectionAgainFiltersAnewAndClearsTheSelection) {
  SelectPair("문구 검색", "Search text");
  ASSERT_GE(section_->SelectedIndex(), 0);
  // Set past the section, so the section learns of it when it is shown again.
  SetTextOverride("문구 검색", "Search text", "찾을 문구");
  host_->ShowSection(TfrmSettings::kLanguageSection);
  EXPECT_EQ(section_->SelectedIndex(), -1);
  EXPECT_FALSE(section_->edtLanguageCustom->isEnabled());
  EXPECT_TRUE(section_->edtLanguageCustom->text().isEmpty());
  // The search stays; a search that matches only the new override finds it.
  Search("찾을 문구");
  ASSERT_EQ(ShownRows(), 1);
  // The Korean column still holds the original wording, so the hit came from the custom text.
  EXPECT_EQ(FromQ(Cell(0, 0)), "문구 검색");
  // Numbers outside the range of sections throw and do not fall back to some section; 10 is too
  // high and -1 too low.
  EXPECT_THROW(host_->ShowSection(10), std::out_of_range);
  EXPECT_THROW(host_->GetSectionFrame(-1), std::out_of_range);
}

TEST_F(LanguageSectionTest, TheHostsBackButtonAndRefreshServeTheMainWindow) {
  int backs = 0;
  // The callback holds a reference to the local counter; it is taken off again below, before the
  // counter goes out of scope.
  host_->OnBack = [&] { ++backs; };
  EXPECT_EQ(host_->lblTitle->text(), "환경 설정");
  EXPECT_EQ(host_->pnlHeader->height(), 52);
  EXPECT_GE(host_->pnlContent->y(), 52) << "the sections sit below the header bar";
  Tap(host_->btnBack);
  EXPECT_EQ(backs, 1);
  // Showing the screen again reloads the current section.
  SelectPair("문구 검색", "Search text");
  ASSERT_GE(section_->SelectedIndex(), 0);
  // The lost selection is the sign of the reload, as the section clears it whenever it is shown
  // anew.
  host_->RefreshSectionAvailability();
  EXPECT_EQ(host_->CurrentSection(), TfrmSettings::kLanguageSection);
  EXPECT_EQ(section_->SelectedIndex(), -1);
  host_->OnBack = nullptr;
  // With no callback set, the tap must do nothing rather than call an empty function.
  Tap(host_->btnBack);
  EXPECT_EQ(backs, 1);
}

TEST_F(LanguageSectionTest, AChangeOfTheScreenLanguageRetitlesButKeepsTheEditedLanguage) {
  SelectPair("문구 검색", "Search text");
  // Taken while the screen is still Korean, to compare with after the change.
  const std::string count = FromQ(section_->lblLanguageCount->text());
  SetAppLang(TAppLang::English);
  // Setting the language does not touch labels that are already on screen; this call writes them
  // anew.
  host_->ApplyLanguageStrings();
  EXPECT_EQ(FromQ(host_->SectionButton(TfrmSettings::kLanguageSection)->Caption()), "Translation text");
  EXPECT_EQ(FromQ(section_->lblLanguageTitle->text()), "Translation text");
  EXPECT_EQ(FromQ(section_->lblLanguageEditing->text()), "Language to edit");
  EXPECT_EQ(FromQ(section_->chkLanguageCustomizedOnly->text()), "Show edited text only");
  EXPECT_EQ(FromQ(section_->btnSaveLanguageOverride->Caption()), "Save");
  const QStringList titles = {"Korean", "English", "Default text", "Custom text"};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(section_->GridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
  // The details follow the screen language; the default text stays in the edited one.
  EXPECT_EQ(FromQ(section_->lblLanguageDetailKorean->text()), "Korean: 문구 검색");
  EXPECT_EQ(FromQ(section_->lblLanguageDetailDefault->text()), "기본 문구: 문구 검색");
  EXPECT_EQ(section_->EditLang(), TAppLang::Korean);
  // The count keeps its language until the next fill.
  EXPECT_EQ(FromQ(section_->lblLanguageCount->text()), count);
  // Typing filters again, and that fill words the count in the new screen language.
  Search("Search");
  EXPECT_TRUE(ContainsText(FromQ(section_->lblLanguageCount->text()), " shown (")) << "filled in English";
  SaveScreenshot(host_, "settings_language_english_screen");
}

TEST_F(LanguageSectionTest, LaysOutByItsMeasures) {
  // The 420 wide host is there for the limits in the formulas, where a narrow section takes the
  // other side of std::min and std::max.
  struct TCase {
    int HostWidth, HostHeight;
  } cases[] = {{1024, 768}, {1280, 900}, {420, 600}};
  for (const auto& c : cases) {
    host_->resize(c.HostWidth, c.HostHeight);
    Pump();
    SCOPED_TRACE(std::to_string(c.HostWidth) + "x" + std::to_string(c.HostHeight));
    // W is the width of the content, D what is left with 12 on each side, T the height of the
    // title and Y the line from which the parts below are measured. T follows the font, so Y is
    // worked out: a title of 28 gives 52, which puts the search box at 74, the grid at 174 and the
    // height of the content at 716.
    const int W = section_->pnlLanguageContent->width();
    const int D = W - 24;
    const int T = section_->lblLanguageTitle->height();
    const int Y = T + 24;
    EXPECT_GE(T, 28);
    // A width below zero makes no sense, so a section narrower than its margins gives 0.
    EXPECT_EQ(section_->lblLanguageTitle->geometry(), QRect(24, 12, std::max(0, W - 48), T));
    // With W at 300, D is 276: the search box shrinks from 320 to 276, and the language list
    // beside it moves to x 300.
    EXPECT_EQ(section_->edtLanguageSearch->geometry(), QRect(12, Y + 22, std::min(D, 320), 32));
    EXPECT_EQ(section_->lblLanguageEditing->geometry(), QRect(12 + std::min(D, 320) + 12, Y, 160, 22));
    EXPECT_EQ(section_->cmbLanguageEditing->geometry(), QRect(12 + std::min(D, 320) + 12, Y + 22, 160, 32));
    EXPECT_EQ(section_->chkLanguageCustomizedOnly->geometry(), QRect(12, Y + 62, std::max(D, 220), 24));
    EXPECT_EQ(section_->lblLanguageCount->geometry(), QRect(24, Y + 94, std::max(0, W - 48), 20));
    // The tick box above and the grid have least widths, 220 and 200, so in a very narrow section
    // they reach past D instead of shrinking further.
    EXPECT_EQ(section_->grdLanguageCatalog->geometry(), QRect(12, Y + 122, std::max(D, 200), 320));
    EXPECT_EQ(section_->lblLanguageDetailDefault->geometry(), QRect(24, Y + 514, std::max(0, W - 48), 22));
    EXPECT_EQ(section_->edtLanguageCustom->geometry(), QRect(12, Y + 548, std::min(D, 480), 32));
    EXPECT_EQ(section_->btnSaveLanguageOverride->geometry(), QRect(12, Y + 588, 100, 36));
    EXPECT_EQ(section_->lblLanguageStatus->geometry(), QRect(24, Y + 632, std::max(0, W - 48), 20));
    // The section's client is the scroll box's, which scrolls when the section is taller.
    EXPECT_EQ(W, section_->scrollLanguageContent->viewport()->width());
    // The status line ends at Y + 652, and 12 more close the section.
    EXPECT_EQ(section_->pnlLanguageContent->height(), Y + 664);
    // Three equal columns of a quarter each, the fourth takes the rest.
    QHeaderView* header = section_->grdLanguageCatalog->horizontalHeader();
    const int w = header->sectionSize(0);
    EXPECT_EQ(header->sectionSize(1), w);
    EXPECT_EQ(header->sectionSize(2), w);
    EXPECT_GE(w, 60);
    // The viewport leaves out the scroll bar, so the columns share just the visible width.
    const int gw = section_->grdLanguageCatalog->viewport()->width();
    // Dividing whole numbers drops the remainder, and the last column takes it up: 1001 gives 250
    // three times and then 251. At 200 each column stops at 60, so together they are wider than
    // the view.
    EXPECT_EQ(w, std::max(gw / 4, 60));
    EXPECT_EQ(header->sectionSize(3), std::max(gw - 3 * w, 60));
  }
  // Taken after the loop, so it shows the last size, 420 by 600.
  SaveScreenshot(host_, "settings_language_narrow");
}

}  // namespace
}  // namespace varnel
