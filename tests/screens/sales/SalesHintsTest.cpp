// Cashier hints on the real sales screen, driven by taps with a fake clock:
// the option reminder of a group that asks to be filled, menus that opt out,
// co-purchase suggestions of the hour's bucket, a new bucket read at the next
// cart change, the label cleared with the cart, and the settings' readings.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/AppClock.h"
#include "core/MessageBoxCompat.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "ui/ControlCompat.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

// Runs the sales screen on a fake local time, in English, with hint preferences and statistics
// written straight into the database. The tests tap cards to change the cart and then compare the
// hint the screen computed (HintText, HintVisible) with what its label really displays (Shown).
// Rows and settings take effect at a later catalog load or cart change, so the order of insert,
// open, reload and tap matters throughout.
class SalesHintsTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    // 14:30 lies in the middle of bucket 4 when buckets are three hours long (14 / 3 = 4), which
    // is the bucket the tests' rows are stored under.
    clock_.SetLocal(2026, 3, 14, 14, 30, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
  }
  void TearDown() override {
    SalesScreenTest::TearDown();
    SetAppLang(TAppLang::Korean);
    // The clock is a member of this fixture, so the global source has to be taken back before the
    // fixture is destroyed, or it would point at a dead object.
    SetAppClockSource(nullptr);
  }
  // Bucket -1 holds the all-day row. The counts are the same for every pair, 12 of 48 being 25%,
  // while the percentage displayed follows confidenceBp in hundredths of a percent: 3000 shows as
  // 30%.
  static void Stat(int bucket, const std::string& a, const std::string& b, int confidenceBp, int liftBp) {
    Exec("INSERT INTO menu_copurchase_stats (store_profile_id, hour_bucket, menu_id_a, menu_id_b, pair_count, "
         "a_count, b_count, total_orders, confidence_bp, lift_bp, computed_at, lookback_days) VALUES "
         "('local-default-store', :h, :a, :b, 12, 48, 30, 400, :c, :l, 'x', 28)",
         {{"h", std::to_string(bucket)}, {"a", a}, {"b", b}, {"c", std::to_string(confidenceBp)},
          {"l", std::to_string(liftBp)}});
  }
  // The latte through its option selector with the size and nothing else.
  void AddLatteWithSize() {
    Tap(Card("Cafe Latte"));
    TfraMenuOptionSelector* sel = screen_->OptionSelector();
    // A fatal assertion leaves this helper alone, and the calling test runs on.
    ASSERT_NE(sel, nullptr);
    Tap(sel->OptionRow(0, 1));
    Tap(sel->ConfirmButton());
    Pump();
  }
  // A missing or hidden label reads as an empty string, so comparing with "" covers both.
  std::string Shown() const {
    QLabel* l = screen_->HintLabel();
    return l && !l->isHidden() ? FromQ(l->text()) : std::string();
  }
  void ClearCart() {
    // The answer is queued before the tap, because the confirmation is asked while the tap is
    // being handled.
    boxes_->Answers.push_back(mrYes);
    Tap(screen_->btnCancel);
    Pump();
  }

  TFakeClock clock_;
};

TEST_F(SalesHintsTest, AGroupThatAsksToBeFilledRemindsUntilAMenuOptsOut) {
  TfrmSalesMain* s = OpenScreen(1024, 768);
  AddLatteWithSize();
  EXPECT_FALSE(s->HintVisible()) << "the extras are optional and do not ask";

  // The preference goes in behind the screen's back; the catalog is loaded again before the
  // reminder is expected.
  Exec("INSERT INTO option_group_hint_prefs (option_group_id, hint_when_empty, updated_at) VALUES ('g-extra', 1, 'x')");
  s->LoadCatalog();
  Tap(Card("Americano"));
  Tap(Card("Cafe Latte"));  // a second latte with a size only
  // Another size than the first latte's, so this one becomes a cart line of its own and the
  // selected one.
  Tap(s->OptionSelector()->OptionRow(0, 0));
  Tap(s->OptionSelector()->ConfirmButton());
  Pump();
  ASSERT_TRUE(s->HintVisible());
  EXPECT_EQ(s->HintText(), "Cafe Latte Extras option not selected");
  EXPECT_EQ(Shown(), "Cafe Latte Extras option not selected");
  const QRect at = s->HintLabel()->geometry();
  EXPECT_EQ(at.topLeft(), QPoint(16, 2));
  EXPECT_EQ(at.height(), 14);
  // The label keeps 16 pixels free on both sides of the summary panel.
  EXPECT_EQ(at.width(), s->pnlOrderSummary->width() - 32);
  EXPECT_EQ(s->HintLabel()->palette().color(QPalette::WindowText), QColor(0x6B, 0x72, 0x80));
  EXPECT_GE(s->lblSubtotalLabel->y(), 18 + 13) << "the summary rows move down";
  SaveScreenshot(s, "sales-hint-option-missing-1024x768-classic-en");

  Exec("INSERT INTO menu_hint_prefs (menu_id, hint_disabled, recommend_disabled, is_low_margin, updated_at) VALUES "
       "('m-latte', 1, 0, 0, 'x')");
  s->LoadCatalog();
  // Another cart change gives the hint a chance to be worked out again under the new preference.
  Tap(Card("Americano"));
  EXPECT_FALSE(s->HintVisible()) << "the latte opts out of reminders";
  EXPECT_EQ(Shown(), "");
  EXPECT_LT(s->lblSubtotalLabel->y(), 18 + 13);
}

TEST_F(SalesHintsTest, CopurchaseSuggestionFollowsTheLineAndClearsWithTheCart) {
  Stat(4, "m-americano", "m-cake", 2500, 15000);
  // Its confidence and lift both beat the cake's, so the cake can win below only because the tart
  // is left out.
  Stat(4, "m-americano", "m-tart", 9000, 30000);  // sold out: never suggested
  Stat(-1, "m-green", "m-cake", 3000, 20000);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  EXPECT_EQ(s->CopurchaseBucket(), 4) << "14:30 with buckets of 3 hours";
  EXPECT_EQ(Shown(), "Often ordered with Americano at this hour: Cheesecake(25%)");
  SaveScreenshot(s, "sales-hint-copurchase-1024x768-classic-en");

  // The cake itself in the cart: nothing left to suggest for it.
  Tap(Tab("Dessert"));
  Tap(Card("Cheesecake"));
  EXPECT_FALSE(s->HintVisible());
  // The all-day statistics stand in when the hour has none.
  Tap(Tab("Tea"));
  Tap(Card("Green Tea"));
  EXPECT_FALSE(s->HintVisible()) << "the cake is already in the cart";

  ClearCart();
  ASSERT_TRUE(CartText().empty());
  Tap(Card("Green Tea"));
  // Green tea has no row in bucket 4, so the 3000 of bucket -1 is used, under the same "at this
  // hour" wording.
  EXPECT_EQ(Shown(), "Often ordered with Green Tea at this hour: Cheesecake(30%)");
  ClearCart();
  EXPECT_FALSE(s->HintVisible()) << "an empty cart shows no hint";
  EXPECT_EQ(s->HintText(), "");
  EXPECT_EQ(Shown(), "");
}

TEST_F(SalesHintsTest, TheNextCartChangeAfterABucketBoundaryReadsTheNewBucket) {
  // Ten seconds before the boundary, and set before the screen opens, so that the first tap still
  // reads bucket 4.
  clock_.SetLocal(2026, 3, 14, 14, 59, 50);
  Stat(4, "m-americano", "m-cake", 2500, 15000);
  Stat(5, "m-americano", "m-green", 4000, 16000);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  EXPECT_EQ(Shown(), "Often ordered with Americano at this hour: Cheesecake(25%)");
  clock_.AdvanceMs(20000);  // 15:00:10
  EXPECT_EQ(s->CopurchaseBucket(), 4) << "nothing is read until the cart changes";
  Tap(Card("Americano"));
  // 15 / 3 = 5: the second tap merges into the same line, yet it counts as a cart change.
  EXPECT_EQ(s->CopurchaseBucket(), 5);
  EXPECT_EQ(Shown(), "Often ordered with Americano at this hour: Green Tea(40%)");
}

TEST_F(SalesHintsTest, SettingsSwitchHintsAndSizeTheBuckets) {
  Stat(4, "m-americano", "m-cake", 2500, 15000);
  Stat(7, "m-americano", "m-green", 4000, 16000);
  TfrmSalesMain* s = OpenScreen(1024, 768);
  struct {
    const char* Enabled;
    bool Shows;
  } switches[] = {{"No", false}, {"NO", false}, {"off", false}, {"", true}, {" YES ", true}, {"1", true}};
  // Case and surrounding blanks do not matter, and an empty value means on. The last entry leaves
  // hints on for the co-purchase switch tested next.
  for (const auto& c : switches) {
    TServerSessionService::SetAppSetting("cashier_hint_enabled", c.Enabled);
    Tap(Card("Americano"));
    EXPECT_EQ(s->HintVisible(), c.Shows) << "'" << c.Enabled << "'";
  }
  TServerSessionService::SetAppSetting("cashier_hint_copurchase_enabled", "false");
  Tap(Card("Americano"));
  EXPECT_FALSE(s->HintVisible()) << "co-purchase suggestions off";
  TServerSessionService::SetAppSetting("cashier_hint_copurchase_enabled", "");

  // Zero, text and an empty value fall back to three hours. At 14:30 a size of 2 gives 14 / 2 = 7
  // and a size of 24 gives 14 / 24 = 0.
  struct {
    const char* Size;
    int Bucket;
  } sizes[] = {{"0", 4}, {"x", 4}, {"", 4}, {"3", 4}, {"2", 7}, {"24", 0}};
  for (const auto& c : sizes) {
    TServerSessionService::SetAppSetting("copurchase_batch_hour_bucket_size", c.Size);
    // The static calculation follows the setting at once, while the screen's own bucket is
    // compared after the tap that makes it read again.
    EXPECT_EQ(TfrmSalesMain::CopurchaseHourBucket(NowLocal()), c.Bucket) << "'" << c.Size << "'";
    Tap(Card("Americano"));
    EXPECT_EQ(s->CopurchaseBucket(), c.Bucket) << "'" << c.Size << "'";
  }
  // Back to two-hour buckets, where the row stored under bucket 7 answers instead of the one under
  // 4.
  TServerSessionService::SetAppSetting("copurchase_batch_hour_bucket_size", "2");
  Tap(Card("Americano"));
  EXPECT_EQ(Shown(), "Often ordered with Americano at this hour: Green Tea(40%)");
}

TEST_F(SalesHintsTest, TheKeypadLayoutGivesTheHintARowOfItsOwn) {
  Stat(4, "m-americano", "m-cake", 2500, 15000);
  // Switched on before the screen is opened, so the screen is laid out with the keypad from the
  // start.
  TStoreContextService::SetSalesKeypadEnabled(true);
  TfrmSalesMain* s = OpenScreen(1280, 800);
  Tap(Card("Americano"));
  ASSERT_TRUE(s->HintVisible());
  ASSERT_TRUE(s->WideKeypadLayout());
  EXPECT_EQ(s->HintLabel()->height(), 14);
  EXPECT_LT(s->HintLabel()->y(), s->lblSubtotalLabel->y());
  SaveScreenshot(s, "sales-hint-keypad-1280x800-classic-en");
}

}  // namespace
}  // namespace varnel::test
