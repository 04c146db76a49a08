// The table card drawn offscreen: its states in the three palettes, the
// elapsed-time chip on a fake clock, the title rules, the item lines and
// the taps on the card and its menu button.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/UiTestSupport.h"
#include "tables/screens/AppTableCard.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

// Gives a TAppTableCard a table state, paints it without a window and checks what was painted.
// Most tests follow one order: SetTableState, then Render, then the Painted... getters, which tell
// what the latest painting drew; colours of the header are read from the pixels instead. The
// fixture fixes the language to English and the time to 18:00 on a set day, so the elapsed texts
// come out the same on each run. The last test goes through the main states in the three palettes
// and saves a picture of each palette.
class AppTableCardTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    clock_.SetLocal(2026, 3, 14, 18, 0, 0);
    SetAppClockSource(&clock_);
  }
  // The clock source is a pointer to the member clock_, so it is taken away before the fixture is
  // destroyed; later code would otherwise read a dead object.
  void TearDown() override {
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }
  // Times are counted in days, and a day has 1440 minutes: 30 minutes is 30 / 1440 of a day, which
  // gives 17:30 on the fake clock. A negative number gives a stamp in the future.
  static std::string MinutesAgo(int minutes) { return TAppClock::FormatIso(NowLocal() - minutes / 1440.0); }
  // grab() makes the widget paint itself into a pixmap even when it is not shown. The picture is
  // dropped; the painting is what brings the Painted... values up to date.
  static void Render(TAppTableCard& card) { (void)card.grab(); }
  // Paints the card again on each call, so no Render is needed between a change and the pixel
  // check.
  static QColor PixelAt(TAppTableCard& card, int x, int y) { return card.grab().toImage().pixelColor(x, y); }

  test::TFakeClock clock_;
};

TEST_F(AppTableCardTest, ElapsedChipTextAndColourFollowTheMinutes) {
  struct TCase {
    std::string Stamp;
    const char* Text;
    TColor Chip;
  };
  const TTableCardStyle st = DefaultTableCardStyle();
  // The pairs 29/30 and 59/60 sit on both sides of the colour limits. Whole hours drop the
  // minutes, so 120 is "2h" while 90 is "1h 30m". A future, unreadable or empty stamp counts as no
  // time passed.
  const std::vector<TCase> cases = {
      {MinutesAgo(0), "Just now", st.RecentChipColor},  {MinutesAgo(29), "29m", st.RecentChipColor},
      {MinutesAgo(30), "30m", st.WaitingChipColor},     {MinutesAgo(59), "59m", st.WaitingChipColor},
      {MinutesAgo(60), "1h", st.LongChipColor},         {MinutesAgo(90), "1h 30m", st.LongChipColor},
      {MinutesAgo(120), "2h", st.LongChipColor},        {MinutesAgo(-15), "Just now", st.RecentChipColor},
      {"not a time", "Just now", st.RecentChipColor},   {"", "Just now", st.RecentChipColor},
  };
  // One card serves all cases, so text or colour left over from the case before would show up as a
  // failure.
  TAppTableCard card;
  for (const TCase& c : cases) {
    card.SetTableState("3", "active", c.Stamp, "Beer", 2, 12000, true, false, false, false, false, "");
    Render(card);
    EXPECT_EQ(card.PaintedElapsedText().toStdString(), c.Text) << c.Stamp;
    EXPECT_EQ(card.PaintedElapsedChipColor(), c.Chip) << c.Stamp;
  }
  SetAppLang(TAppLang::Korean);
  // The text function takes the minutes directly, so the Korean wording is checked without
  // painting a card.
  EXPECT_EQ(TableCardElapsedText(0), "방금");
  EXPECT_EQ(TableCardElapsedText(29), "29분");
  EXPECT_EQ(TableCardElapsedText(60), "1시간");
  EXPECT_EQ(TableCardElapsedText(90), "1시간 30분");
}

TEST_F(AppTableCardTest, TitleCarriesTheTableWordAndTheGuests) {
  struct TCase {
    std::string Name;
    bool Occupied;
    int Guests;
    const char* English;
    const char* Korean;
  };
  // The table word is added unless the name already starts with it, in either language and in any
  // case; a blank name leaves the word alone. Guests are added only when the table is occupied and
  // the count is above zero, so "Terrace" with 4 guests but not occupied shows none.
  const std::vector<TCase> cases = {
      {"5", false, 0, "Table 5", "테이블 5"},
      {"  ", false, 0, "Table", "테이블"},
      {"table 7", true, 0, "table 7", "table 7"},
      {"Table 8", true, 3, "Table 8 · 3", "Table 8 · 3명"},
      {"테이블 9", true, 4, "테이블 9 · 4", "테이블 9 · 4명"},
      {"Terrace", false, 4, "Table Terrace", "테이블 Terrace"},
  };
  for (const TCase& c : cases) {
    SetAppLang(TAppLang::English);
    EXPECT_EQ(TableCardTitle(c.Name, c.Occupied, c.Guests), c.English) << c.Name;
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(TableCardTitle(c.Name, c.Occupied, c.Guests), c.Korean) << c.Name;
  }
  SetAppLang(TAppLang::English);
  TAppTableCard card;
  // An occupied table with an empty item text still gets one line, which says that there are no
  // items.
  card.SetTableState("12", "active", MinutesAgo(5), "", 2, 5000, true, false, false, false, false, "");
  Render(card);
  EXPECT_EQ(card.PaintedTitle().toStdString(), "Table 12 · 2");
  ASSERT_EQ(card.PaintedItemLines().size(), 1u);
  EXPECT_EQ(card.PaintedItemLines()[0].toStdString(), "No order items");
}

TEST_F(AppTableCardTest, ItemsThatDoNotFitEndWithTheCountLeftOver) {
  TAppTableCard card;
  // The text splits at the commas into eight pieces; the empty one is dropped and spaces are
  // trimmed, which leaves seven items.
  card.SetTableState("1", "active", MinutesAgo(3), "Beer, Soju,, Fries , Wings,Salad,Nachos,Tea", 2, 42000, true,
                     false, false, false, false, "");
  Render(card);
  const auto& lines = card.PaintedItemLines();
  // How many lines fit is not fixed here, only that it is at least one and fewer than seven.
  ASSERT_GE(lines.size(), 1u);
  ASSERT_LT(lines.size(), 7u);
  EXPECT_EQ(lines[0].toStdString(), "Beer");
  const std::string last = lines.back().toStdString();
  // The last painted line names its own item and counts only those after it: with 4 lines painted
  // it must end in " +3 more".
  const std::string suffix = " +" + std::to_string(7 - lines.size()) + " more";
  // The size check comes first because the subtraction is unsigned and would wrap on a shorter
  // text. It also demands an item name before the suffix.
  EXPECT_TRUE(last.size() > suffix.size() && last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0)
      << last;

  // Both items fit, so the last line is the bare name with no count.
  card.SetTableState("1", "active", MinutesAgo(3), "Beer, Soju", 2, 42000, true, false, false, false, false, "");
  Render(card);
  ASSERT_EQ(card.PaintedItemLines().size(), 2u);
  EXPECT_EQ(card.PaintedItemLines()[1].toStdString(), "Soju");

  // A huge amount shrinks to 9 points and no further.
  card.resize(120, 168);
  card.SetTableState("1", "active", MinutesAgo(3), "Beer", 2, 900000000000000LL, true, true, true, false, false, "");
  Render(card);
  EXPECT_EQ(card.PaintedAmountPoints(), 9);
}

TEST_F(AppTableCardTest, FreeCardsNameTheirStateAndLockOwner) {
  TAppTableCard card;
  card.SetTableState("2", "empty", "", "", 0, 0, false, false, false, false, false, "");
  Render(card);
  EXPECT_EQ(card.PaintedStateText().toStdString(), "Available");
  // The owner's name is trimmed and put on a second line under the state.
  card.SetTableState("2", "In use", "", "", 0, 0, false, false, false, false, true, "  POS 2  ");
  Render(card);
  EXPECT_EQ(card.LockOwnerText(), "POS 2");
  EXPECT_EQ(card.PaintedStateText().toStdString(), "In use\nPOS 2");
  // The waiting QR order takes the place of the state line only; the lock owner stays below it.
  card.SetGuestQrPending(true);
  Render(card);
  EXPECT_EQ(card.PaintedStateText().toStdString(), "QR order waiting\nPOS 2");
  // On an occupied card the QR flag paints nothing.
  card.SetTableState("2", "active", MinutesAgo(1), "Beer", 1, 1000, true, false, false, false, false, "");
  Render(card);
  EXPECT_TRUE(card.PaintedStateText().isEmpty());
}

TEST_F(AppTableCardTest, SelectedOccupiedHeaderFollowsThePalette) {
  TAppTableCard card;
  card.SetTableState("4", "active", MinutesAgo(10), "Beer", 2, 9000, true, false, false, true, false, "");
  Render(card);
  // The point is in the header band, at half the width. The colours are written out here instead
  // of being read from the style, so a changed palette value makes the test fail.
  EXPECT_EQ(FromQColor(PixelAt(card, card.width() / 2, 6)), 0x3B82F6u);
  // Only the style changes; the table state set before must carry over to the new palette.
  card.ApplyStyle(ScoreboardTableCardStyle());
  EXPECT_EQ(FromQColor(PixelAt(card, card.width() / 2, 6)), 0xF2E33Au);
  card.ApplyStyle(StorybookTableCardStyle());
  EXPECT_EQ(FromQColor(PixelAt(card, card.width() / 2, 6)), 0xFFE27Au);
  // Locked wins over the selected look.
  card.SetTableState("4", "active", MinutesAgo(10), "Beer", 2, 9000, true, false, false, true, true, "POS 2");
  EXPECT_EQ(FromQColor(PixelAt(card, card.width() / 2, 6)), 0xFFAE33u);
}

TEST_F(AppTableCardTest, TapsFireTheCardOrItsMenuButton) {
  TAppPanel host;
  host.resize(240, 200);
  // The host is the card's parent and deletes it, so the bare pointer needs no delete.
  auto* card = new TAppTableCard(&host);
  card->move(10, 10);
  int clicks = 0, menus = 0;
  card->OnClick = [&](TAppTableCard*) { ++clicks; };
  card->OnMenuClick = [&](TAppTableCard*) { ++menus; };
  host.show();
  test::Tap(card);
  EXPECT_EQ(clicks, 1);
  card->SetShowMenuButton(true);
  // A point near the top right corner, where the menu button is. Press and Release take the point
  // so that they hit the button.
  const QPoint menu(card->width() - 10, 8);
  test::Press(card, menu);
  test::Release(card, menu);
  EXPECT_EQ(menus, 1);
  // Still 1: a tap on the menu button must not count as a tap on the card too.
  EXPECT_EQ(clicks, 1);
  card->SetShowResizeGrip(true);
  // The grip is in the bottom right corner: 5 pixels from both edges is inside, 40 pixels from the
  // right edge is not.
  EXPECT_TRUE(card->IsInResizeGrip(card->width() - 5, card->height() - 5));
  EXPECT_FALSE(card->IsInResizeGrip(card->width() - 40, card->height() - 5));
}

TEST_F(AppTableCardTest, StatesInEachPalette) {
  enum TChip { None, Recent, Waiting, Long };
  struct TState {
    const char* Name;
    std::function<void(TAppTableCard&)> Apply;
    const char* Title;
    const char* StateText;  // what an empty table says; "" for an occupied one
    const char* Elapsed;
    TChip Chip;
    std::vector<const char*> Items;
  };
  // Each entry pairs a state with what must be painted for it. Free tables have a state text but
  // no chip and no items; occupied ones have it the other way round.
  const std::vector<TState> states = {
      {"empty", [](TAppTableCard& c) { c.SetTableState("1", "", "", "", 0, 0, false, false, false, false, false, ""); },
       "Table 1", "Available", "", None, {}},
      {"occupied",
       [](TAppTableCard& c) {
         c.SetTableState("2", "", MinutesAgo(12), "Beer, Fries, Wings", 3, 38000, true, false, false, false, false,
                         "");
       },
       "Table 2 · 3", "", "12m", Recent, {"Beer", "Fries", "Wings"}},
      {"prepaid_split",
       [](TAppTableCard& c) {
         c.SetTableState("3", "", MinutesAgo(45), "Soju, Tofu", 4, 52000, true, true, true, false, false, "");
       },
       // The prepaid and split chips take a line: the second item is counted.
       "Table 3 · 4", "", "45m", Waiting, {"Soju"}},
      {"long",
       [](TAppTableCard& c) {
         c.SetTableState("4", "", MinutesAgo(95), "Steak", 2, 81000, true, false, false, false, false, "");
       },
       "Table 4 · 2", "", "1h 35m", Long, {"Steak"}},
      {"locked",
       [](TAppTableCard& c) { c.SetTableState("5", "", "", "", 0, 0, false, false, false, false, true, "POS 2"); },
       "Table 5", "In use\nPOS 2", "", None, {}},
      {"qr_waiting",
       [](TAppTableCard& c) {
         c.SetTableState("6", "", "", "", 0, 0, false, false, false, false, false, "");
         c.SetGuestQrPending(true);
       },
       "Table 6", "QR order waiting", "", None, {}},
      {"selected",
       [](TAppTableCard& c) {
         c.SetTableState("7", "", MinutesAgo(5), "Tea", 1, 4000, true, false, false, true, false, "");
       },
       "Table 7 · 1", "", "5m", Recent, {"Tea"}},
  };
  const std::vector<std::pair<const char*, TTableCardStyle>> palettes = {
      {"classic", DefaultTableCardStyle()},
      {"scoreboard", ScoreboardTableCardStyle()},
      {"storybook", StorybookTableCardStyle()}};
  // Matched to the palettes by index, so a new palette needs a background here at the same
  // position.
  const std::vector<TColor> boards = {0xE2E8F0, 0x2A2F9A, 0xF7F4EB};
  for (size_t p = 0; p < palettes.size(); ++p) {
    const TTableCardStyle& st = palettes[p].second;
    TAppPanel sheet;
    sheet.SetColor(boards[p]);
    // Seven cards at a step of 202 plus the left margin of 12 give a width of 1426.
    sheet.resize(static_cast<int>(states.size()) * 202 + 12, 192);
    int x = 12;
    for (const TState& s : states) {
      SCOPED_TRACE(std::string(palettes[p].first) + " " + s.Name);
      auto* card = new TAppTableCard(&sheet);
      card->ApplyStyle(st);
      s.Apply(*card);
      card->move(x, 12);
      x += 202;
      const QImage image = card->grab().toImage();
      EXPECT_EQ(FromQ(card->PaintedTitle()), s.Title);
      EXPECT_EQ(FromQ(card->PaintedStateText()), s.StateText);
      EXPECT_EQ(FromQ(card->PaintedElapsedText()), s.Elapsed);
      // Turns the expected chip into this palette's colour; a card without a chip must report
      // clNone.
      const TColor chip = s.Chip == Recent    ? st.RecentChipColor
                          : s.Chip == Waiting ? st.WaitingChipColor
                          : s.Chip == Long    ? st.LongChipColor
                                              : clNone;
      EXPECT_EQ(card->PaintedElapsedChipColor(), chip);
      // The items, in order, each on its line.
      ASSERT_EQ(card->PaintedItemLines().size(), s.Items.size());
      // Only the start is compared because the last line may carry a count: "Soju, Tofu" with room
      // for one line gives "Soju +1 more".
      for (size_t i = 0; i < s.Items.size(); ++i)
        EXPECT_TRUE(card->PaintedItemLines()[i].startsWith(ToQ(s.Items[i]))) << FromQ(card->PaintedItemLines()[i]);
      // The header band is drawn in the palette's colour, not left transparent.
      EXPECT_NE(image.pixelColor(card->width() / 2, 4), QColor(0, 0, 0, 0));
    }
    // Saved once all cards are placed; the palette's name in the file name keeps the pictures from
    // overwriting each other.
    test::SaveScreenshot(&sheet, std::string("table_card_states_") + palettes[p].first);
  }
}

}  // namespace
}  // namespace varnel
