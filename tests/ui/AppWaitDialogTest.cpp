// The UI thread's wait for work it handed to a worker, through RunUserWait
// as every caller uses it: nothing shows while the answer is quick; a lasting
// wait shows its card with the caption and the work's status, which closes
// by itself when the work ends, gives up when Cancel is tapped, and offers
// no Cancel for work that cannot be abandoned. A poll's brief wait never
// shows the card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/AppThread.h"
#include "core/ProgramStop.h"
#include "core/UserWait.h"
#include "support/UiTestSupport.h"
#include "ui/AppWaitDialog.h"
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

// Work held on its worker until the test lets it go.
struct THeldWork {
  std::shared_ptr<std::atomic<bool>> Release = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> Outcome = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> Cancels = std::make_shared<std::atomic<int>>(0);

  TUserWork Work(bool cancellable = true) const {
    TUserWork w;
    w.Run = [release = Release, outcome = Outcome] {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      *outcome = 1;
    };
    w.Status = [outcome = Outcome] { return std::string(*outcome ? "done" : "step 1 / 2"); };
    w.Cancel = [cancels = Cancels] { ++*cancels; };
    w.Cancellable = cancellable;
    return w;
  }
};

class AppWaitDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    ASSERT_TRUE(IsMainThread());
  }
};

TEST_F(AppWaitDialogTest, AQuickAnswerShowsNothingAndALastingWaitShowsItsCard) {
  // The work ends at once: no card.
  bool cardSeen = false;
  TUserWork quick;
  quick.Run = [] {};
  EXPECT_TRUE(RunUserWait("x", std::move(quick)));
  EXPECT_EQ(TQtUserWait::Current(), nullptr);

  // A lasting wait: once the card shows, the work is let go and it closes.
  THeldWork held;
  std::string caption, status;
  bool cancelShown = true;
  int ticks = 0;
  int ticksBeforeCard = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    TAppWaitDialog* card = TQtUserWait::Current();
    if (!card) ticksBeforeCard = ticks;
    if (card && card->isVisible() && !cardSeen) {
      cardSeen = true;
      caption = FromQ(card->CaptionLabel()->text());
      status = FromQ(card->StatusLabel()->text());
      cancelShown = !IsHiddenOnPurpose(card->CancelButton());
      test::SaveScreenshot(card, "wait-card");
      *held.Release = true;
    }
  });
  ticker.start(10);
  EXPECT_TRUE(RunUserWait("메인 POS에 연결하는 중입니다…", held.Work()));
  EXPECT_TRUE(cardSeen);
  EXPECT_EQ(caption, "메인 POS에 연결하는 중입니다…");
  EXPECT_EQ(status, "step 1 / 2");
  EXPECT_TRUE(cancelShown);
  EXPECT_EQ(*held.Outcome, 1);
  EXPECT_EQ(*held.Cancels, 0);
  EXPECT_GT(ticksBeforeCard, 10) << "the screen's timers ran through the quiet moment";
  EXPECT_EQ(TQtUserWait::Current(), nullptr);
}

// A stop of the program ends a wait that may be abandoned at once, in its
// quiet moment or with its card up, as a Cancel would; a card operation's
// wait goes on until its work ends.
TEST_F(AppWaitDialogTest, AStopOfTheProgramEndsAWaitThatMayBeAbandonedAndNoOther) {
  struct TCase {
    const char* Name;
    bool Cancellable;
    bool OnTheCard;
  };
  const TCase cases[] = {{"in the quiet moment", true, false},
                         {"with the card up", true, true},
                         {"a card operation in its quiet moment", false, false},
                         {"a card operation with its card up", false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramStopForTests();
    THeldWork held;
    bool waitingAtStop = false;
    int looksAfterStop = 0;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
      if (!ProgramStopRequested()) {
        if (c.OnTheCard && !TQtUserWait::Current()) return;
        waitingAtStop = TQtUserWait::Waiting();
        RequestProgramStop();
        return;
      }
      // A card operation's wait goes on to its card, which stays through many
      // of its looks; then its work ends.
      if (TQtUserWait::Current() && ++looksAfterStop == 10 * TAppWaitDialog::kLookMs / 5) *held.Release = true;
    });
    stop.start(5);
    const bool ended = RunUserWait("x", held.Work(c.Cancellable));
    EXPECT_TRUE(waitingAtStop);
    EXPECT_EQ(ended, !c.Cancellable);
    EXPECT_EQ(*held.Cancels, c.Cancellable ? 1 : 0);
    EXPECT_FALSE(TQtUserWait::Waiting());
    EXPECT_EQ(TQtUserWait::Current(), nullptr);
    *held.Release = true;
  }
  ResetProgramStopForTests();
}

TEST_F(AppWaitDialogTest, CancelGivesUpTheWaitAndTheWorkersOutcomeIsDropped) {
  struct TCase {
    const char* Name;
    bool ByEscape;
  };
  for (const TCase& c : {TCase{"tap", false}, TCase{"escape", true}}) {
    SCOPED_TRACE(c.Name);
    THeldWork held;
    test::WhenModalShows<TAppWaitDialog>([&c](TAppWaitDialog* card) {
      if (c.ByEscape)
        QTest::keyClick(card, Qt::Key_Escape);
      else
        test::Tap(card->CancelButton());
    });
    EXPECT_FALSE(RunUserWait("wait", held.Work()));
    EXPECT_EQ(*held.Outcome, 0);
    EXPECT_EQ(*held.Cancels, 1) << "the work is told";
    *held.Release = true;
  }
}

TEST_F(AppWaitDialogTest, WorkThatCannotBeAbandonedShowsNoCancelAndEndsWithTheWork) {
  THeldWork held;
  bool cancelShown = true;
  bool endedWhileShown = true;
  test::WhenModalShows<TAppWaitDialog>([&](TAppWaitDialog* card) {
    cancelShown = !IsHiddenOnPurpose(card->CancelButton());
    QTest::keyClick(card, Qt::Key_Escape);
    test::Tap(card->CancelButton());
    test::Pump();
    endedWhileShown = !card->isVisible();
    test::SaveScreenshot(card, "wait-card-no-cancel");
    *held.Release = true;
  });
  EXPECT_TRUE(RunUserWait("카드 단말기의 응답을 기다리는 중...", held.Work(false)));
  EXPECT_FALSE(cancelShown);
  EXPECT_FALSE(endedWhileShown) << "neither Escape nor a tap ends it";
  EXPECT_EQ(*held.Outcome, 1);
  EXPECT_EQ(*held.Cancels, 0);
}

TEST_F(AppWaitDialogTest, APollsBriefWaitNeverShowsTheCard) {
  bool cardSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { cardSeen = cardSeen || TQtUserWait::Current() != nullptr; });
  watch.start(5);
  EXPECT_FALSE(UserWait().WaitBriefly(200, [] { return false; }));
  int looks = 0;
  EXPECT_TRUE(UserWait().WaitBriefly(60000, [&] { return ++looks > 3; }));
  EXPECT_FALSE(cardSeen);
}

}  // namespace
}  // namespace varnel
