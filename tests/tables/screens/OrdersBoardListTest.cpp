// The orders board of a busy day offscreen: of the day's thousands of
// orders it lists its hundred, reads the item summaries of the rows in
// sight before its lists paint and the others right after, and its last
// row acts like its first.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <cstdio>
#include <memory>
#include <string>

#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/FirstPaintProbe.h"
#include "support/QueryRowCounter.h"
#include "support/ScriptedMessageDialogs.h"
#include "tables/screens/OrdersBoardTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

constexpr int kDayOrders = 3000;

class OrdersBoardListTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    clock_.SetLocal(2026, 12, 27, 14, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    BoardTables();
    // Every fourth order is completed; each has one line named after it.
    DbWrite([] {
      for (int i = 0; i < kDayOrders; ++i) {
        char seq[8];
        std::snprintf(seq, sizeof seq, "%04d", i);
        const std::string id = std::string("o-") + seq;
        BoardOrder({id, seq, i % 4 == 0 ? "COMPLETED" : "PENDING", "TAKEOUT"});
        BoardOrderItem("i-" + std::string(seq), id, "m-1", std::string("Dish ") + seq, 1, 4500, 1);
      }
    });
  }
  void TearDown() override {
    host_.reset();
    dialogs_.reset();
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  static int ItemsInSight(QListWidget* list) { return list->viewport()->height() / TfrmOrdersMain::kItemHeight + 2; }

  TFakeClock clock_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<QWidget> host_;
};

TEST_F(OrdersBoardListTest, SummariesOfTheRowsInSightAreReadBeforeThePaintAndTheLastRowActsLikeTheFirst) {
  host_ = std::make_unique<QWidget>();
  host_->resize(1280, 800);
  auto* board = new TfrmOrdersMain(host_.get());
  board->setGeometry(0, 0, 1280, 800);
  TQueryRowCounter summaries("AS item_summary FROM");
  TFirstPaintProbe firstPaint([board](QObject* o) { return o == board->WorkingList()->viewport(); },
                              [&summaries] { return summaries.Statements(); });
  host_->show();
  board->ReloadData();
  ASSERT_EQ(board->Rows().size(), 100u) << "the board's hundred";
  EXPECT_EQ(board->Rows().front().UniqueId, "o-2999");
  const int inSight = ItemsInSight(board->WorkingList());
  EXPECT_GE(summaries.Statements(), 1);
  EXPECT_LE(summaries.Statements(), inSight) << "only the rows in sight before the lists paint";
  EXPECT_EQ(board->Rows()[1].ItemSummary, "Dish 2998") << "in sight";
  EXPECT_EQ(board->Rows()[99].ItemSummary, "") << "not read yet";
  ASSERT_TRUE(firstPaint.WaitForPaint());
  EXPECT_LE(firstPaint.Sample(), inSight) << "the list painted having read no more";

  // Right after, the rest, the hidden completed list's too, each once.
  Pump();
  EXPECT_EQ(summaries.Statements(), 100);
  for (const TOrderListItem& r : board->Rows())
    EXPECT_EQ(r.ItemSummary, "Dish " + r.UniqueId.substr(2)) << r.UniqueId;
  EXPECT_TRUE(board->CompletedList()->isHidden());
  EXPECT_EQ(board->CompletedList()->count(), 25);
  SaveScreenshot(board, "orders-board-busy-day");

  // The first row and the last row of the working list, each tapped and moved on a step.
  QListWidget* working = board->WorkingList();
  ASSERT_EQ(working->count(), 75);
  const std::string first = board->Rows()[static_cast<size_t>(working->item(0)->data(Qt::UserRole).toInt())].UniqueId;
  const std::string last = board->Rows()[static_cast<size_t>(working->item(74)->data(Qt::UserRole).toInt())].UniqueId;
  EXPECT_EQ(first, "o-2999");
  EXPECT_EQ(last, "o-2901");
  for (const std::string& id : {first, last}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(TapBoardRow(board, id));
    ASSERT_NE(board->SelectedRow(), nullptr);
    EXPECT_EQ(board->SelectedRow()->UniqueId, id);
    EXPECT_EQ(FromQ(board->ItemsCountLabel()->text()), "1 items");
    ASSERT_EQ(board->ItemRenderer().RowCount(), 1);
    EXPECT_EQ(board->ItemRenderer().Items()[0].Name, "Dish " + id.substr(2));
    EXPECT_EQ(FromQ(board->NextStatusButton()->Caption()), "Confirm Order");
    if (id == last) {
      EXPECT_GT(working->verticalScrollBar()->value(), 0) << "scrolled to it";
      SaveScreenshot(board, "orders-board-busy-day-last");
    }
    Tap(board->NextStatusButton());
    Pump();
    EXPECT_EQ(Text("SELECT order_status FROM orders WHERE order_id = :id", {{"id", id}}), "CONFIRMED");
    // Reloaded: the moved row shows its summary again.
    for (const TOrderListItem& r : board->Rows())
      if (r.UniqueId == id) EXPECT_EQ(r.ItemSummary, "Dish " + id.substr(2));
  }
}

}  // namespace
}  // namespace varnel::test
