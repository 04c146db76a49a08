// The UI thread's wait for a request the cashier started: nothing shows
// while the answer is quick; a lasting wait shows its card, which closes by
// itself when the answer comes and gives up when Cancel is tapped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/AppThread.h"
#include "core/OffUiThread.h"
#include "core/PlatformSeams.h"
#include "support/UiTestSupport.h"
#include "ui/AppBusyWait.h"
#include "ui/ControlCompat.h"

namespace varnel {
namespace {

class AppBusyWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUiBusyWait(&wait_); }
  void TearDown() override { SetUiBusyWait(nullptr); }
  TQtUiBusyWait wait_;
};

TEST_F(AppBusyWaitTest, AQuickAnswerShowsNothingAndALastingWaitShowsItsCard) {
  // The answer is already in: no card, no wait.
  EXPECT_TRUE(wait_.Wait("x", [] { return true; }));
  EXPECT_EQ(TQtUiBusyWait::Current(), nullptr);

  // A lasting wait: once the card shows, the answer comes and it closes.
  bool answered = false;
  bool cardSeen = false;
  std::string text;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    TfrmAppBusyWait* card = TQtUiBusyWait::Current();
    if (card && card->isVisible() && !cardSeen) {
      cardSeen = true;
      text = FromQ(card->TextLabel()->text());
      test::SaveScreenshot(card, "busy-wait-card");
      answered = true;
    }
  });
  ticker.start(10);
  EXPECT_TRUE(wait_.Wait("메인 POS에 연결하는 중입니다…", [&] { return answered; }));
  EXPECT_TRUE(cardSeen);
  EXPECT_EQ(text, "메인 POS에 연결하는 중입니다…");
  EXPECT_GT(ticks, 20) << "the screen's timers ran throughout";
  EXPECT_EQ(TQtUiBusyWait::Current(), nullptr);
}

TEST_F(AppBusyWaitTest, CancelGivesUpTheWaitAndTheWorkersOutcomeIsDropped) {
  ASSERT_TRUE(IsMainThread());
  test::WhenModalShows<TfrmAppBusyWait>([](TfrmAppBusyWait* card) { test::Tap(card->CancelButton()); });
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto outcome = std::make_shared<std::atomic<int>>(0);
  const bool finished = RunOffUiThread("wait", [release, outcome] {
    // Held until the test lets it go: it finishes only after the cancel.
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *outcome = 1;
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(*outcome, 0);
  *release = true;
}

}  // namespace
}  // namespace varnel
