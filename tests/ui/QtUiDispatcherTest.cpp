// The Qt dispatcher: a worker's Post runs later on the UI thread, its
// SendSync waits for the UI thread to run the call, and the UI thread's own
// SendSync runs at once. The test double of the same seam behaves alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <thread>

#include "support/TestUiDispatcher.h"
#include "support/WaitUntil.h"
#include "ui/QtUiDispatcher.h"

namespace varnel {
namespace {

template <typename Pred>
bool PumpUntil(Pred pred) {
  return test::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
  });
}

TEST(QtUiDispatcher, WorkersPostAndSendToTheUiThread) {
  TQtUiDispatcher dispatcher;
  QThread* ui = QCoreApplication::instance()->thread();
  std::atomic<int> posted{0};
  std::atomic<bool> postedOnUi{false}, sentOnUi{false}, workerDone{false};
  int sentValue = 0;

  std::thread worker([&] {
    dispatcher.Post([&] {
      postedOnUi = QThread::currentThread() == ui;
      ++posted;
    });
    dispatcher.SendSync([&] {
      sentOnUi = QThread::currentThread() == ui;
      sentValue = 42;
    });
    // SendSync returned: its call has run.
    EXPECT_EQ(sentValue, 42);
    workerDone = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_EQ(posted.load(), 1);
  EXPECT_TRUE(postedOnUi);
  EXPECT_TRUE(sentOnUi);

  bool inline_ = false;
  dispatcher.SendSync([&] { inline_ = true; });
  EXPECT_TRUE(inline_);

  dispatcher.Post([&] { ++posted; });
  EXPECT_EQ(posted.load(), 1);  // not before the UI thread serves it
  dispatcher.ProcessPending();
  EXPECT_EQ(posted.load(), 2);
}

TEST(TestUiDispatcher, QueuesPostsAndServesWorkersWhenAsked) {
  test::TTestUiDispatcher dispatcher;
  int ran = 0;
  UiDispatcher().Post([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(dispatcher.PendingCount(), 1u);
  EXPECT_EQ(dispatcher.RunPending(), 1);
  EXPECT_EQ(ran, 1);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    UiDispatcher().SendSync([&] { ++ran; });
    done = true;
  });
  EXPECT_TRUE(dispatcher.ServeUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace varnel
