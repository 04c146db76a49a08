#include <gtest/gtest.h>

#include <QApplication>
#include <QLocalSocket>
#include <QTest>

#include <filesystem>

#include "core/startup/AppSingleInstance.h"
#include "shell/InstanceActivation.h"
#include "shell/untMain.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class MainWindowTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
  }
};

TEST_F(MainWindowTest, PublishesItselfAndComesForwardWhenAsked) {
  std::string error;
  ASSERT_TRUE(TAppSingleInstance::Acquire(error));
  TfrmMain window;
  EXPECT_EQ(window.windowTitle(), "Varnel AI");
  TInstanceBlock block;
  ASSERT_TRUE(TAppSingleInstance::ReadBlock(TAppSingleInstance::InstanceKey(), block));
  EXPECT_NE(block.MainWindow, 0u) << "the constructor publishes the window";

  int asked = 0;
  TInstanceActivationServer server(TAppSingleInstance::InstanceKey(), [&] {
    ++asked;
    window.BringToFront();
  });
  ASSERT_TRUE(server.IsListening());
  window.show();
  window.showMinimized();
  QApplication::processEvents();

  // A later copy's request, answered while the event loop runs.
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(InstanceSocketPath(TAppSingleInstance::InstanceKey())));
  ASSERT_TRUE(socket.waitForConnected(1000));
  socket.write("activate\n");
  socket.flush();
  QByteArray reply;
  for (int i = 0; i < 100 && reply.size() < 3; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
    reply += socket.readAll();
  }
  EXPECT_EQ(reply, QByteArray("ok\n"));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.FirstShowDone());

  std::filesystem::create_directories(VARNEL_SCREENSHOT_DIR);
  window.grab().save(QString(VARNEL_SCREENSHOT_DIR) + "/main-window-empty.png");
  TAppSingleInstance::Release();
}

}  // namespace
}  // namespace varnel::test

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
