// The table help pages in the popup host: each kind's caption and text in
// both languages, an unknown kind showing the table order help, the
// scroll buttons over a long and a short text, and the dialog freed after
// it closes. Screenshots of every kind.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>

#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "support/UiTestSupport.h"
#include "tables/screens/untTableOrderHelp.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using H = TfrmTableOrderHelp;

// Run drives the dialog while it is modal, so the tests put their checks in a callback instead of
// after the call.
class TableOrderHelpTest : public UiDatabaseTest {
 protected:
  void TearDown() override {
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // Opens the kind through its entry point and lets act drive the dialog.
  static void Run(int kind, const std::function<void(H*, TAppPopupHostForm*)>& act) {
    // Without this flag a dialog that never opened would skip the checks in act and the test would
    // still pass.
    bool shown = false;
    // Registered before Execute, because the callback has to act while the dialog is up and shown
    // is read as soon as Execute returns.
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      H* h = host->findChild<H*>();
      ASSERT_NE(h, nullptr);
      shown = true;
      act(h, host);
      // act may have closed the host itself. A failed ASSERT inside act leaves only act, so the
      // dialog is still closed here.
      if (host->isVisible()) Tap(host->CloseButton());
    });
    H::Execute(nullptr, kind);
    EXPECT_TRUE(shown);
  }
};

// Caption and Sections are checked in both languages; FirstEn and LastEn are compared with the
// English page only.
struct TKindCase {
  int Kind;
  const char* Name;
  const char* CaptionKo;
  const char* CaptionEn;
  const char* FirstEn;
  const char* LastEn;
  int Sections;
};

TEST_F(TableOrderHelpTest, EachKindShowsItsPageAndAnyOtherKindTheTableOrderHelp) {
  const TKindCase cases[] = {
      {0, "table_orders", "테이블 주문 도움말", "Table Order Help", "■ Overview",
       "  The board refreshes about every 30 seconds.", 7},
      {1, "table_layout", "테이블 편집 도움말", "Table Layout Help", "■ Overview",
       "  Corner drag — drag the bottom-right of the selected card to change its grid size.", 3},
      {2, "checkout", "테이블 주문·결제 도움말", "Table Checkout Help", "■ Basic flow",
       "  Use the main POS to split orders. Orders with payment history or an order discount cannot be split.", 5},
      {3, "active_sessions", "진행 중 테이블 주문 도움말", "Active Table Session Help", "■ Overview",
       "  Refund partial payments from Sales History, latest first.", 4},
      {7, "kind7", "테이블 주문 도움말", "Table Order Help", "■ Overview",
       "  The board refreshes about every 30 seconds.", 7},
  };
  for (const TKindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
      SetAppLang(lang);
      Run(c.Kind, [&](H* h, TAppPopupHostForm* host) {
        // Kinds 0 to 3 report themselves, while 7 has no page and reports 0, so its row above
        // repeats the texts of kind 0.
        EXPECT_EQ(h->HelpKind(), c.Kind == 7 ? 0 : c.Kind);
        EXPECT_EQ(FromQ(h->Caption()), lang == TAppLang::English ? c.CaptionEn : c.CaptionKo);
        EXPECT_EQ(FromQ(host->Title()->text()), FromQ(h->Caption()));
        const std::string text = FromQ(h->TextLabel()->text());
        const std::vector<std::string> lines = SplitString(text, '\n');
        int sections = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
          if (!StartsWith(lines[i], "■")) continue;
          ++sections;
          // The first line has no line before it, so the check starts at index 1.
          if (i > 0) EXPECT_EQ(lines[i - 1], "") << "a new section starts after an empty line";
        }
        EXPECT_EQ(sections, c.Sections);
        // A trailing newline would leave an empty last entry in lines, and the comparison with
        // LastEn would meet that instead of the text.
        EXPECT_FALSE(EndsWith(text, "\n"));
        if (lang == TAppLang::English) {
          EXPECT_EQ(lines.front(), c.FirstEn);
          EXPECT_EQ(lines.back(), c.LastEn);
        } else {
          EXPECT_TRUE(StartsWith(lines.front(), "■ ")) << lines.front();
        }
        EXPECT_EQ(h->width(), H::kClientWidth);
        EXPECT_EQ(h->height(), H::kClientHeight);
        // The box ends at x 660 (20 + 640), and so does the down button (612 + 48). The buttons
        // start 12 pixels below the box's bottom edge at 500.
        EXPECT_EQ(h->ScrollBox()->geometry(), QRect(20, 16, 640, 484));
        EXPECT_EQ(h->UpButton()->geometry(), QRect(556, 512, 48, 36));
        EXPECT_EQ(h->DownButton()->geometry(), QRect(612, 512, 48, 36));
        SaveScreenshot(host, std::string("table_help_") + c.Name + (lang == TAppLang::English ? "_en" : "_ko"));
      });
    }
  }
}

TEST_F(TableOrderHelpTest, TheButtonsScrollBy160WithinTheText) {
  SetAppLang(TAppLang::Korean);
  for (int kind : {H::kTableOrders, H::kCheckout}) {
    Run(kind, [](H* h, TAppPopupHostForm*) {
      QScrollBar* bar = h->ScrollBox()->verticalScrollBar();
      const int range = bar->maximum();
      ASSERT_GT(range, 0) << "the page is longer than the box";
      // At the bar's maximum the label's bottom edge meets the bottom of the viewport, so no text
      // is cut off and no empty space follows.
      EXPECT_EQ(range, h->TextLabel()->height() - h->ScrollBox()->viewport()->height());
      EXPECT_EQ(bar->value(), 0);
      // The label may be at most 618 wide (640 - 22); the lower bound also allows for the scroll
      // bar's width and 2 pixels.
      EXPECT_GE(h->TextLabel()->width(), 640 - 22 - bar->width() - 2);
      EXPECT_LE(h->TextLabel()->width(), 640 - 22);
      Tap(h->UpButton());
      EXPECT_EQ(bar->value(), 0) << "never above the top";
      Tap(h->DownButton());
      // A page less than 160 pixels longer than the box stops at its end on the first tap.
      EXPECT_EQ(bar->value(), std::min(160, range));
      // With the tap before, eleven steps cover up to 1,760 pixels, enough to run into the end of
      // these pages.
      for (int i = 0; i < 10; ++i) Tap(h->DownButton());
      EXPECT_EQ(bar->value(), range) << "never past the end";
      Tap(h->UpButton());
      EXPECT_EQ(bar->value(), std::max(0, range - 160));
      SaveScreenshot(h, "table_help_scrolled_" + std::to_string(h->HelpKind()));
    });
  }
}

TEST_F(TableOrderHelpTest, AShortTextStillGetsItsMinimumHeightAndDoesNotScroll) {
  SetAppLang(TAppLang::English);
  Run(H::kActiveTableOrders, [](H* h, TAppPopupHostForm*) {
    EXPECT_GE(h->TextLabel()->height(), 120 + 12);
    QScrollBar* bar = h->ScrollBox()->verticalScrollBar();
    Tap(h->DownButton());
    // A tap would move a longer page, so a value still at 0 means there was nothing to scroll.
    EXPECT_EQ(bar->value(), 0);
  });
}

TEST_F(TableOrderHelpTest, TheDialogIsFreedAfterItCloses) {
  // QPointer turns null by itself when its object is destroyed, so it can be read after the dialog
  // is gone.
  QPointer<H> seen;
  Run(H::kCheckout, [&seen](H* h, TAppPopupHostForm*) { seen = h; });
  // Gives the event loop a turn, so that a deletion deferred to it is done before the check.
  Pump();
  EXPECT_TRUE(seen.isNull());
}

}  // namespace
}  // namespace varnel::test
