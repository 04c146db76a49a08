// The update notes dialog: the release notes as they are shown (a table of
// cases), its height with blank, short and long notes, and Escape and Enter
// closing it like OK.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

#include "i18n/AppLanguage.h"
#include "shell/untUpdateNotes.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Frees the UI assets before the base fixture is torn down, so that step still runs with whatever
// the base set up in place.
class UpdateNotesTest : public UiDatabaseTest {
 protected:
  void TearDown() override {
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
};

// Needs no fixture: ExtractReleaseNotes is called on the class, without a dialog.
TEST(UpdateNotesText, ReleaseNotesAreNormalisedAsShown) {
  struct TCase {
    const char* Version;
    const char* Notes;
    const char* Shown;
  };
  // The first row drops the heading, turns both bullet marks into "•" with two spaces, trims line
  // ends and folds three blank lines into one. Rows two to four fix the heading match: "v1.8.0"
  // and "1.8.0-RLS" are dropped, "V1.8.0-RLS" stays.
  const TCase cases[] = {
      // The short version as heading, a "- " bullet, three blank lines, a "* " bullet.
      {"1.8.0-rls", "1.8.0\n- Faster receipts  \n\n\n\n*   Kitchen fix\n", "•  Faster receipts\n\n•  Kitchen fix"},
      {"1.8.0-rls", "v1.8.0\r\nFixed\r\n", "Fixed"},
      {"1.8.0-rls", "1.8.0-RLS\nFixed", "Fixed"},
      {"1.8.0-rls", "V1.8.0-RLS\nFixed", "V1.8.0-RLS\nFixed"},
      {"1.8.0-rls", "Version 1.8.0 is here\nFixed", "Version 1.8.0 is here\nFixed"},
      // Without "-" a version is its own short version.
      {"1.8.0", "1.8.0\n• Drawer\n•Printer", "•  Drawer\n•  Printer"},
      {"1.8.0", "\n\n  \nFirst\n\n\nSecond\n\n\n", "First\n\nSecond"},
      {"1.8.0", "Notes\n-not a bullet\n*also not", "Notes\n-not a bullet\n*also not"},
      // Only the first non-blank line can be a heading.
      {"1.8.0", "Intro\n1.8.0", "Intro\n1.8.0"},
      {"1.8.0", "", ""},
      {"1.8.0", "   \n \n", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TfrmUpdateNotes::ExtractReleaseNotes(c.Version, c.Notes), c.Shown) << c.Notes;
}

TEST_F(UpdateNotesTest, BlankNotesHideTheBoxAndPutOkFortyPixelsBelowTheVersion) {
  SetAppLang(TAppLang::English);
  TfrmUpdateNotes d;
  d.ApplyTexts("1.8.0-rls", "  \n\n ");
  d.LayoutControls();
  EXPECT_TRUE(d.NotesBox()->isHidden());
  EXPECT_TRUE(d.NotesFrame().isEmpty());
  EXPECT_EQ(d.VersionLabel()->text().toStdString(), "Version 1.8.0-rls");
  EXPECT_EQ(d.TitleLabel()->text().toStdString(), "The update is installed");
  // The button ends at 168 + 56 = 224, and 24 pixels below it give the dialog height of 248.
  EXPECT_EQ(d.OkButton()->geometry(), QRect(28, 168, 424, 56));
  EXPECT_EQ(d.OkButton()->y() - d.VersionLabel()->y(), 40);
  EXPECT_EQ(d.size(), QSize(480, 248));
  SaveScreenshot(&d, "update-notes-blank");
}

TEST_F(UpdateNotesTest, ShortNotesGetAtLeastFortyPixelsAndLongOnesAScrollingBoxOf240) {
  TfrmUpdateNotes shortNotes;
  shortNotes.ApplyTexts("1.8.0", "- One fix");
  shortNotes.LayoutControls();
  EXPECT_FALSE(shortNotes.NotesBox()->isHidden());
  EXPECT_EQ(shortNotes.NotesBox()->height(), 40);
  EXPECT_EQ(shortNotes.NotesBox()->geometry(), QRect(42, 182, 396, 40));
  // QRect built from two points includes both: 28 to 451 is 424 wide, 168 to 235 is 68 high. That
  // is the 40 pixel box with 14 pixels of frame on each side.
  EXPECT_EQ(shortNotes.NotesFrame(), QRect(QPoint(28, 168), QPoint(451, 235)));
  EXPECT_EQ(shortNotes.NotesBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(shortNotes.OkButton()->y(), 168 + 40 + 28 + 24);
  SaveScreenshot(&shortNotes, "update-notes-short");

  std::string many;
  for (int i = 1; i <= 30; ++i) many += "- Change number " + std::to_string(i) + " with a longer description\n";
  // The sizes are checked under each theme because they must not change with it.
  for (TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    TfrmUpdateNotes d;
    d.ApplyTexts("1.8.0", many);
    d.LayoutControls();
    EXPECT_EQ(d.NotesBox()->height(), 240);
    EXPECT_EQ(d.NotesBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The final 80 is the button's 56 plus the 24 below it, so the total is 540.
    EXPECT_EQ(d.size(), QSize(480, 168 + 240 + 28 + 24 + 80));
    SaveScreenshot(&d, "update-notes-long-" + UiThemeToText(theme));
  }
}

TEST_F(UpdateNotesTest, EscapeAndEnterCloseLikeOk) {
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    bool shown = false;
    // Registered before ShowNotes, which does not return until the dialog has closed.
    WhenModalShows<TfrmUpdateNotes>([&shown, key](TfrmUpdateNotes* d) {
      shown = true;
      EXPECT_EQ(d->NotesBox()->focusPolicy(), Qt::NoFocus) << "read-only text, no caret";
      QTest::keyClick(d, key);
    });
    TfrmUpdateNotes::ShowNotes(nullptr, "1.8.0", "- Fix");
    // Without this flag the test would also pass if no dialog ever appeared.
    EXPECT_TRUE(shown);
  }
  // The loop above never sees a modal result, so this dialog is run directly to show that Escape
  // yields mrOk.
  auto d = std::make_unique<TfrmUpdateNotes>();
  d->ApplyTexts("1.8.0", "- Fix");
  d->LayoutControls();
  WhenModalShows<TfrmUpdateNotes>([](TfrmUpdateNotes* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
  EXPECT_EQ(d->ShowCardModal(), mrOk);
}

}  // namespace
}  // namespace varnel::test
