// The option selector's rules as tables: single and multiple choice, the
// minimum and maximum, required groups (at least one choice whatever the
// stored minimum), defaults, hidden items; the rule texts, the summary,
// editing a line's options and the cards built on the next pass.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "i18n/AppLanguage.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// The defaults let a table name only what matters, but the fields are positional: {"B", 0, true}
// is a default item, while a hidden one needs all four values, as in {"Secret", 0, false, true}.
struct TItemDef {
  const char* Name;
  int64_t Delta = 0;
  bool Default = false;
  bool Hidden = false;
};

// Builds one group as the selector receives it. Required, minimum and maximum sit on the link and
// the selection type on the nested group, so a rule depends on both. The name becomes "Group "
// plus the id, which the expected messages below rely on.
TMenuOptionGroupLinkInfo Group(const std::string& id, bool multiple, bool required, int min, int max,
                               std::vector<TItemDef> items) {
  TMenuOptionGroupLinkInfo g;
  g.OptionGroupId = id;
  g.IsRequired = required;
  g.MinSelect = min;
  g.MaxSelect = max;
  g.Group.OptionGroupId = id;
  g.Group.Name = "Group " + id;
  g.Group.SelectionType = multiple ? TOptionSelectionType::ostMultiple : TOptionSelectionType::ostSingle;
  int n = 0;
  for (const TItemDef& s : items) {
    TOptionItemInfo it;
    // Ids count from 0 within the group: the third item of group "m" is "m-2". Tests that edit an
    // existing line write these ids by hand, so changing the scheme breaks them.
    it.OptionItemId = id + "-" + std::to_string(n++);
    it.OptionGroupId = id;
    it.Name = s.Name;
    it.PriceDelta = s.Delta;
    it.IsDefault = s.Default;
    it.IsHidden = s.Hidden;
    g.Group.Items.push_back(it);
  }
  return g;
}

// Holds one selector frame with scripted message dialogs, and records what the frame's callbacks
// report so that a test can tell a confirm from a refusal.
class OptionSelectorTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    frame_ = std::make_unique<TfraMenuOptionSelector>();
    // The width feeds the button geometry expected further down, where Confirm starts at 531 - 156
    // = 375.
    frame_->resize(531, 527);
    // Each confirm overwrites the previous result and raises the counter. A refusal leaves
    // confirmed_ as it was, so confirms_ has to be looked at before the recorded options mean
    // anything.
    frame_->OnConfirm = [this](TfraMenuOptionSelector*, const TMenuCatalogItem& item,
                               const std::vector<TCartLineOption>& options) {
      confirmedMenu_ = item.MenuId;
      confirmed_ = options;
      ++confirms_;
    };
    frame_->OnCancel = [this](TfraMenuOptionSelector*) { ++cancels_; };
    item_.MenuId = "m-1";
    item_.Name = "Latte";
  }
  void TearDown() override {
    // Released in the reverse order of SetUp: the frame goes while the dialogs still exist, and
    // the shared assets go once no frame is left.
    frame_.reset();
    boxes_.reset();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // The frame only queues its cards when it opens. Without the Pump there would be no rows to tap
  // yet.
  void Open(const std::vector<TMenuOptionGroupLinkInfo>& groups) {
    frame_->OpenForMenu(item_, groups);
    Pump();
  }
  std::vector<std::string> Names(const std::vector<TCartLineOption>& options) const {
    std::vector<std::string> names;
    for (const auto& o : options) names.push_back(o.OptionItemName);
    return names;
  }
  // Gives an empty text when no dialog was shown, so a missing message fails the comparison
  // instead of reading the back of an empty list.
  std::string LastMessage() const { return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text; }

  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  std::unique_ptr<TfraMenuOptionSelector> frame_;
  TMenuCatalogItem item_;
  std::string confirmedMenu_;
  std::vector<TCartLineOption> confirmed_;
  int confirms_ = 0;
  int cancels_ = 0;
};

TEST_F(OptionSelectorTest, EachGroupNamesItsRule) {
  struct TCase {
    bool Multiple, Required;
    int Min, Max;
    const char* English;
    const char* Korean;
  };
  // A required group raises a minimum of 0 to 1, and a maximum below the minimum is lifted to it:
  // minimum 2 with maximum 0 reads 2~2. An optional group mentions its maximum only when it is
  // above 0.
  const TCase cases[] = {
      {true, true, 2, 3, "Required · Select 2~3", "필수 · 최소 2~3개 선택"},
      {true, true, 0, 3, "Required · Select 1~3", "필수 · 최소 1~3개 선택"},
      {true, true, 2, 0, "Required · Select 2~2", "필수 · 최소 2~2개 선택"},
      {true, false, 0, 0, "Optional", "선택"},
      {true, false, 0, 2, "Optional · Max 2", "선택 · 최대 2개"},
      {false, true, 0, 1, "Required · Select at least 1", "필수 · 최소 1개 선택"},
      {false, false, 0, 1, "Optional · Max 1", "선택 · 최대 1개"},
  };
  for (const TCase& c : cases) {
    const TMenuOptionGroupLinkInfo g = Group("g", c.Multiple, c.Required, c.Min, c.Max, {{"A"}});
    // GroupRuleText takes no language, it reads the application's current one, so the switch must
    // come before each call.
    SetAppLang(TAppLang::English);
    EXPECT_EQ(TfraMenuOptionSelector::GroupRuleText(g), c.English);
    SetAppLang(TAppLang::Korean);
    EXPECT_EQ(TfraMenuOptionSelector::GroupRuleText(g), c.Korean);
  }
}

TEST_F(OptionSelectorTest, TapsFollowTheGroupsChoiceRules) {
  struct TCase {
    const char* Name;
    // The member has the same name as the helper function. Inside the rows Group(...) still calls
    // the helper, because they are written outside the struct.
    TMenuOptionGroupLinkInfo Group;
    std::vector<int> Taps;       // item indexes tapped in order
    std::vector<int> Selected;   // selection afterwards, in selection order
    std::vector<bool> Enabled;   // each row's enabled state afterwards
  };
  // A tap on a chosen item removes it, unless that would empty a required single group. In the
  // last row the taps 0, 1, 2, 1 add three items and take item 1 out again, leaving {0, 2}; its
  // maximum of 0 sets no limit.
  const TCase cases[] = {
      {"single moves the choice", Group("s", false, false, 0, 1, {{"A"}, {"B"}, {"C"}}), {0, 2}, {2},
       {true, true, true}},
      {"optional single clears", Group("s", false, false, 0, 1, {{"A"}, {"B"}}), {1, 1}, {}, {true, true}},
      {"required single keeps its last choice", Group("s", false, true, 1, 1, {{"A"}, {"B"}}), {0, 0}, {0},
       {true, true}},
      {"required single with minimum 0 keeps it too", Group("s", false, true, 0, 1, {{"A"}, {"B"}}), {1, 1}, {1},
       {true, true}},
      {"multiple at its maximum disables the rest", Group("m", true, false, 0, 2, {{"A"}, {"B"}, {"C"}}), {2, 0},
       {2, 0}, {true, false, true}},
      {"removing one enables them again", Group("m", true, false, 0, 2, {{"A"}, {"B"}, {"C"}}), {2, 0, 2}, {0},
       {true, true, true}},
      {"multiple without a maximum", Group("m", true, true, 1, 0, {{"A"}, {"B"}, {"C"}}), {0, 1, 2, 1}, {0, 2},
       {true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open({c.Group});
    for (int j : c.Taps) Tap(frame_->OptionRow(0, j));
    // The comparison is order-sensitive: tapping 2 and then 0 must give {2, 0}, not the items' own
    // order.
    EXPECT_EQ(frame_->Selections()[0], c.Selected);
    // The length of Enabled decides how many rows are looked at, so a new case has to list a state
    // for every item. At the maximum only unchosen rows are disabled; chosen ones stay tappable so
    // that they can be removed.
    for (size_t j = 0; j < c.Enabled.size(); ++j) {
      EXPECT_EQ(frame_->OptionRow(0, static_cast<int>(j))->isEnabled(), c.Enabled[j]) << j;
      EXPECT_EQ(frame_->OptionRow(0, static_cast<int>(j))->Checked(),
                std::find(c.Selected.begin(), c.Selected.end(), static_cast<int>(j)) != c.Selected.end());
    }
    // Closes the selector so that the next case opens it afresh instead of over the last one.
    frame_->CloseSelector();
  }
}

TEST_F(OptionSelectorTest, ConfirmChecksEveryGroupInOrder) {
  struct TCase {
    const char* Name;
    std::vector<TMenuOptionGroupLinkInfo> Groups;
    // Runs after Open, since the rows it taps do not exist when the table is built. It captures
    // the fixture and looks the rows up at that moment.
    std::function<void()> Choose;
    std::string Message;  // empty: confirmed
    std::vector<std::string> Options;
  };
  // Groups are checked from first to last and the first failure stops the confirm. With a choice
  // made in "a" but none in "b", the message names Group b.
  const TCase cases[] = {
      {"an empty optional group adds nothing",
       {Group("a", true, false, 0, 2, {{"A"}, {"B"}})},
       [] {},
       "",
       {}},
      {"a required group needs a choice even with minimum 0",
       {Group("a", true, true, 0, 2, {{"A"}, {"B"}})},
       [] {},
       "Please select option for Group a.",
       {}},
      {"a required minimum of 2",
       {Group("a", true, true, 2, 3, {{"A"}, {"B"}, {"C"}})},
       [this] { Tap(frame_->OptionRow(0, 1)); },
       "Please select option for Group a.",
       {}},
      {"the first failing group is named",
       {Group("a", false, true, 1, 1, {{"A"}}), Group("b", false, true, 1, 1, {{"B"}})},
       [this] { Tap(frame_->OptionRow(0, 0)); },
       "Please select option for Group b.",
       {}},
      {"options in group order, then selection order",
       {Group("a", true, true, 1, 3, {{"A1"}, {"A2"}, {"A3"}}), Group("b", false, false, 0, 1, {{"B1"}, {"B2"}})},
       [this] {
         // Tapped as B2, A3, A1 but confirmed as A3, A1, B2: the group's position comes first, and
         // only within a group does the order of taps count.
         Tap(frame_->OptionRow(1, 1));
         Tap(frame_->OptionRow(0, 2));
         Tap(frame_->OptionRow(0, 0));
       },
       "",
       {"A3", "A1", "B2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both are reset for each case, otherwise a message or confirm left by the previous one would
    // be taken for this one's result.
    boxes_->Shown.clear();
    confirms_ = 0;
    Open(c.Groups);
    c.Choose();
    Tap(frame_->ConfirmButton());
    if (c.Message.empty()) {
      EXPECT_EQ(confirms_, 1);
      EXPECT_TRUE(boxes_->Shown.empty());
      EXPECT_EQ(Names(confirmed_), c.Options);
      EXPECT_EQ(confirmedMenu_, "m-1");
    } else {
      EXPECT_EQ(confirms_, 0);
      EXPECT_EQ(LastMessage(), c.Message);
    }
    // Confirm leaves the frame open for the screen to close.
    EXPECT_FALSE(frame_->isHidden());
    frame_->CloseSelector();
  }
}

TEST_F(OptionSelectorTest, DefaultsApplyOnlyWhenEveryGroupIsSingleWithOneDefault) {
  struct TCase {
    const char* Name;
    std::vector<TMenuOptionGroupLinkInfo> Groups;
    // One inner list per offered group, so {{}, {}} means two groups with nothing chosen, which
    // differs from having no groups.
    std::vector<std::vector<int>> Selections;
  };
  // Defaults are all or nothing. One multiple-choice group, or one group with no visible default
  // or with two, leaves every group empty, even those that would qualify alone.
  const TCase cases[] = {
      {"two single groups with one default each",
       {Group("a", false, true, 1, 1, {{"A"}, {"B", 0, true}}), Group("b", false, false, 0, 1, {{"C", 0, true}})},
       {{1}, {0}}},
      {"a multiple-choice group besides",
       {Group("a", false, true, 1, 1, {{"A", 0, true}}), Group("m", true, false, 0, 2, {{"M", 0, true}})},
       {{}, {}}},
      {"a group with two defaults",
       {Group("a", false, true, 1, 1, {{"A", 0, true}, {"B", 0, true}})},
       {{}}},
      {"a group without one",
       {Group("a", false, true, 1, 1, {{"A", 0, true}}), Group("b", false, false, 0, 1, {{"C"}})},
       {{}, {}}},
      {"a hidden default does not count",
       {Group("a", false, true, 1, 1, {{"A"}, {"B", 0, true, true}})},
       {{}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Groups);
    // No row was tapped, so whatever is selected here was set by opening the selector.
    EXPECT_EQ(frame_->Selections(), c.Selections);
    frame_->CloseSelector();
  }
}

TEST_F(OptionSelectorTest, HiddenItemsAreOfferedOnlyWhenTheLineCarriesThem) {
  const std::vector<TMenuOptionGroupLinkInfo> groups = {
      Group("a", true, false, 0, 3, {{"Shot", 500}, {"Secret", 0, false, true}, {"Syrup", 300}}),
      Group("b", false, true, 1, 1, {{"Gone", 0, false, true}}),
  };
  Open(groups);
  // The second group has no item to offer and is left out.
  ASSERT_EQ(frame_->Groups().size(), 1u);
  ASSERT_EQ(frame_->CardCount(), 1);
  // Row indexes count offered items only. With "Secret" left out, row 1 is "Syrup", although its
  // id still ends in 2.
  EXPECT_EQ(FromQ(frame_->OptionRow(0, 1)->Caption()), "Syrup");
  // An index past the offered rows gives null rather than an error.
  EXPECT_EQ(frame_->OptionRow(0, 2), nullptr);
  frame_->CloseSelector();

  // A line that has the hidden item keeps it offered and chosen; ids match in any case.
  TCartLineOption onLine;
  onLine.OptionItemId = "A-1";
  frame_->OpenForEdit(item_, groups, {onLine});
  Pump();
  // With the hidden item offered again the rows shift back: row 1 is now "Secret" and "Syrup" is
  // row 2.
  ASSERT_EQ(frame_->Groups()[0].Group.Items.size(), 3u);
  EXPECT_TRUE(frame_->OptionRow(0, 1)->Checked());
  Tap(frame_->ConfirmButton());
  // The line supplied nothing but an item id, so the name was filled in from the matching item of
  // the group.
  EXPECT_EQ(Names(confirmed_), (std::vector<std::string>{"Secret"}));
  EXPECT_EQ(confirmed_[0].OptionGroupId, "a");
  EXPECT_EQ(confirmed_[0].Quantity, 1);
  EXPECT_TRUE(TfraMenuOptionSelector::OfferedGroups({groups[1]}).empty());
}

TEST_F(OptionSelectorTest, EditingALineOverItsMaximumIsRefused) {
  TCartLineOption a, b, c;
  a.OptionItemId = "m-0";
  b.OptionItemId = "m-1";
  c.OptionItemId = "m-2";
  frame_->OpenForEdit(item_, {Group("m", true, false, 0, 2, {{"A"}, {"B"}, {"C"}})}, {a, b, c});
  Pump();
  // Opening keeps all three choices although the maximum is 2. Nothing is trimmed silently; the
  // excess is reported on Confirm.
  EXPECT_EQ(frame_->Selections()[0], (std::vector<int>{0, 1, 2}));
  Tap(frame_->ConfirmButton());
  EXPECT_EQ(confirms_, 0);
  EXPECT_EQ(LastMessage(), "You can select up to 2 options for Group m.");
  // Row 2 is chosen, so it can still be tapped above the maximum. Removing it leaves two items and
  // the next confirm goes through.
  Tap(frame_->OptionRow(0, 2));
  Tap(frame_->ConfirmButton());
  EXPECT_EQ(confirms_, 1);
}

TEST_F(OptionSelectorTest, TheSummaryAndPriceTextsCarryTheCurrency) {
  Open({Group("a", true, false, 0, 0, {{"Shot", 500}, {"Large", 1000}, {"Less ice", -300}, {"Plain", 0}})});
  EXPECT_EQ(FromQ(frame_->SummaryValue()->text()), "-");
  EXPECT_EQ(FromQ(frame_->OptionRow(0, 0)->PriceText()), "+500 KRW");
  EXPECT_EQ(FromQ(frame_->OptionRow(0, 2)->PriceText()), "-300 KRW");
  // A zero difference shows no price text at all, not "+0".
  EXPECT_TRUE(frame_->OptionRow(0, 3)->PriceText().isEmpty());
  Tap(frame_->OptionRow(0, 0));
  Tap(frame_->OptionRow(0, 1));
  // The sum of the chosen differences, 500 + 1000, with a sign and a thousands separator.
  EXPECT_EQ(FromQ(frame_->SummaryValue()->text()), "2 selected / +1,500 KRW");
  // The summary is composed anew on each tap, in the language current at that time. The tap below
  // also removes "Large", leaving one item and 500.
  SetAppLang(TAppLang::Korean);
  Tap(frame_->OptionRow(0, 1));
  EXPECT_EQ(FromQ(frame_->SummaryValue()->text()), "총 1개 선택 / +500원");
}

TEST_F(OptionSelectorTest, CardsAreBuiltOnTheNextPassAndCancelCloses) {
  frame_->show();
  frame_->OpenForMenu(item_, {Group("a", false, true, 1, 1, {{"A"}, {"B"}}), Group("b", true, false, 0, 2, {{"C"}})});
  // Nothing is built before the event loop runs.
  EXPECT_TRUE(frame_->BuildQueued());
  EXPECT_EQ(frame_->CardCount(), 0);
  EXPECT_EQ(FromQ(frame_->HeaderLabel()->text()), "Latte Option Selection");
  Pump();
  ASSERT_EQ(frame_->CardCount(), 2);
  EXPECT_FALSE(frame_->BuildQueued());
  // The width used for the last build is remembered, and goes back to -1 when the selector closes.
  EXPECT_EQ(frame_->LastBuiltWidth(), frame_->GroupsScroll()->width());
  // Card: 8 x (n - 1) + 44 x n + 60 high, rows 52 apart from 48.
  const int w = std::max(280, frame_->GroupsScroll()->width() - 32);
  // Two rows make the first card 8 + 88 + 60 = 156 high. The second therefore starts at 12 + 156 +
  // 12 = 180 and, with one row, is 104 high.
  EXPECT_EQ(frame_->GroupCard(0)->geometry(), QRect(16, 12, w, 8 + 88 + 60));
  EXPECT_EQ(frame_->GroupCard(1)->geometry(), QRect(16, 12 + 156 + 12, w, 44 + 60));
  // The second row sits at 48 + 52 = 100, inset 12 on both sides of its card.
  EXPECT_EQ(frame_->OptionRow(0, 1)->geometry(), QRect(12, 100, w - 24, 44));
  EXPECT_EQ(frame_->OptionRow(0, 0)->MarkKind(), TAppOptionMarkKind::omkRadio);
  EXPECT_EQ(frame_->OptionRow(1, 0)->MarkKind(), TAppOptionMarkKind::omkCheck);
  // Both buttons are anchored to the right edge: Confirm spans 375 to 515, leaving 16, and Cancel
  // spans 223 to 363, leaving a gap of 12.
  EXPECT_EQ(frame_->ConfirmButton()->geometry(), QRect(531 - 156, 16, 140, 44));
  EXPECT_EQ(frame_->CancelButton()->geometry(), QRect(531 - 156 - 152, 16, 140, 44));
  SaveScreenshot(frame_.get(), "option-selector-classic-en");
  // A wider frame lays the cards out again without rebuilding them.
  TAppPanel* card = frame_->GroupCard(0);
  frame_->resize(700, 527);
  Pump();
  // The same pointer means that the card was kept and only resized.
  EXPECT_EQ(frame_->GroupCard(0), card);
  EXPECT_EQ(card->width(), std::max(280, frame_->GroupsScroll()->width() - 32));
  Tap(frame_->CancelButton());
  EXPECT_EQ(cancels_, 1);
  EXPECT_TRUE(frame_->isHidden());
  EXPECT_EQ(frame_->LastBuiltWidth(), -1);
  EXPECT_TRUE(frame_->Groups().empty());
}

TEST_F(OptionSelectorTest, TheStyledLooksRebuildTheCardsInTheirColours) {
  frame_->show();
  Open({Group("a", false, true, 1, 1, {{"Tall"}, {"Grande", 500}}), Group("b", true, false, 0, 2, {{"Shot", 500}})});
  // Chosen before the look changes, so that the rebuilt rows have a selection to carry over.
  Tap(frame_->OptionRow(0, 1));
  // The theme is switched first and applied to the frame second, because an open frame is restyled
  // by its own Apply call.
  SetUiTheme(TAppUiTheme::Scoreboard, false);
  frame_->ApplyScoreboardTheme();
  EXPECT_EQ(frame_->Color(), 0x2A2F9A);
  EXPECT_EQ(frame_->GroupCard(0)->Color(), 0x363CB0);
  EXPECT_EQ(frame_->OptionRow(0, 0)->Style().BaseColor, 0x464CC4);
  // Rows are fetched again after every change of look, as a pointer taken earlier may belong to a
  // replaced card. The choice itself survives.
  EXPECT_TRUE(frame_->OptionRow(0, 1)->Checked());
  SaveScreenshot(frame_.get(), "option-selector-scoreboard-en");
  SetUiTheme(TAppUiTheme::Storybook, false);
  frame_->ApplyStorybookTheme();
  EXPECT_EQ(frame_->Color(), 0xF7F4EB);
  EXPECT_EQ(frame_->OptionRow(0, 0)->Style().BaseColor, 0xFFFDF8);
  SaveScreenshot(frame_.get(), "option-selector-storybook-en");
}

}  // namespace
}  // namespace varnel::test
