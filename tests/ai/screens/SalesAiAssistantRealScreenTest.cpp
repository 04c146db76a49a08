// The AI sales assistant on a real X server, captured from the screen: the
// page colour, the blue Send button, the question and its answer drawn.
#include <gtest/gtest.h>

#include <QTest>

#include "ai/screens/untSalesAiAssistant.h"
#include "i18n/AppLanguage.h"
#include "support/RealScreen.h"
#include "support/UiTestSupport.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

class SalesAiAssistantRealScreenTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ASSERT_TRUE(test::OnRealXServer());
    test::SetDesktopColor(test::kDesktopColor);
  }
  void TearDown() override {
    FreeUiAssets();
    SetAppLang(TAppLang::Korean);
    UiDatabaseTest::TearDown();
  }
};

TEST_F(SalesAiAssistantRealScreenTest, TheConversationAndSendButtonFillTheWindow) {
  SetAppLang(TAppLang::English);
  TfrmSalesAiAssistant screen(nullptr);
  screen.setGeometry(0, 0, 1024, 700);
  screen.show();
  ASSERT_TRUE(test::WaitUntilShown(&screen));
  screen.SubmitQuestion("How were sales today?");
  test::SettleScreen();
  const QImage shot = test::SaveScreenCapture("real-ai-assistant", QRect(0, 0, 1024, 700));
  ASSERT_FALSE(shot.isNull());
  const QPoint page = screen.mapToGlobal(QPoint(8, screen.height() - 8));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(page), QColor(0xE8, 0xEE, 0xF5))) << test::ColorText(shot.pixelColor(page));
  QWidget* send = screen.SendButton();
  const QPoint fill = send->mapToGlobal(QPoint(8, send->height() / 2));
  EXPECT_TRUE(test::ColorNear(shot.pixelColor(fill), QColor(0x3B, 0x82, 0xF6), 8)) << test::ColorText(shot.pixelColor(fill));
  // The question and its answer are drawn in the conversation box.
  QWidget* box = screen.ConversationBox()->viewport();
  const QRect lines(box->mapToGlobal(QPoint(0, 0)), QSize(box->width(), 60));
  int ink = 0;
  for (int y = lines.top(); y < lines.bottom(); ++y)
    for (int x = lines.left(); x < lines.right(); x += 2)
      if (qGray(shot.pixel(x, y)) < 128) ++ink;
  EXPECT_GT(ink, 50) << "the conversation's text is drawn";
  EXPECT_TRUE(screen.ConversationBox()->toPlainText().contains("You: How were sales today?"));
}

}  // namespace
}  // namespace varnel
