// The AI sales assistant offscreen, driven as a cashier would: a question
// typed and sent with Send or Enter is answered with today's figures read
// from the store's paid orders; a blank question sends nothing; a question
// handed over by another screen is sent the same way. Screenshots in both
// languages.
#include <gtest/gtest.h>

#include <QTest>

#include <string>

#include "ai/screens/untSalesAiAssistant.h"
#include "core/StoreContextService.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

class SalesAiAssistantTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    const std::string today = TStoreContextService::GetBusinessDate();
    const std::string store = TStoreContextService::GetStoreId();
    // Two paid orders today, one cancelled and one of yesterday left out.
    for (const auto& [id, status, total, date] :
         std::initializer_list<std::tuple<const char*, const char*, int, std::string>>{
             {"a", "COMPLETED", 12000, today},
             {"b", "COMPLETED", 3500, today},
             {"c", "CANCELLED", 9000, today},
             {"d", "COMPLETED", 7000, "20200101"}})
      ExecSql(std::string("INSERT INTO orders (order_id, store_profile_id, display_order_no, order_type, order_status, "
                          "payment_status, payment_method, subtotal_amount, discount_amount, total_amount, "
                          "business_date, placed_at) VALUES ('") +
              id + "', '" + store + "', '" + id + "', 'TAKEOUT', '" + status + "', 'paid', 'cash', " +
              std::to_string(total) + ", 0, " + std::to_string(total) + ", '" + date + "', '2020-01-01T09:00:00')");
    screen_ = std::make_unique<TfrmSalesAiAssistant>(nullptr);
    screen_->resize(1024, 700);
    screen_->show();
    Pump();
  }
  void TearDown() override {
    screen_.reset();
    SetAppLang(TAppLang::Korean);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  std::string Conversation() const { return FromQ(screen_->ConversationBox()->toPlainText()); }
  std::unique_ptr<TfrmSalesAiAssistant> screen_;
};

TEST_F(SalesAiAssistantTest, AQuestionIsAnsweredWithTodaysPaidSales) {
  SetAppLang(TAppLang::English);
  screen_->ApplyLanguageStrings();
  screen_->Activate();
  EXPECT_EQ(FromQ(screen_->QuestionEdit()->placeholderText()), "Ask about your store...");
  EXPECT_EQ(FromQ(screen_->TitleLabel()->text()), "AI Sales Assistant");

  QTest::keyClicks(screen_->QuestionEdit(), "How were sales today?");
  Tap(screen_->SendButton());
  const std::string text = Conversation();
  EXPECT_NE(text.find("You: How were sales today?"), std::string::npos) << text;
  EXPECT_NE(text.find("Today: " + FormatMoneyWithSuffix(15500) + " in sales from 2 orders"), std::string::npos)
      << text;
  EXPECT_TRUE(screen_->QuestionEdit()->text().isEmpty()) << "the box is ready for the next question";
  SaveScreenshot(screen_.get(), "ai-assistant-en");

  // Blank questions send nothing; Enter sends like the button.
  QTest::keyClicks(screen_->QuestionEdit(), "   ");
  Tap(screen_->SendButton());
  EXPECT_EQ(Conversation(), text);
  screen_->QuestionEdit()->clear();
  QTest::keyClicks(screen_->QuestionEdit(), "And cash?");
  QTest::keyClick(screen_->QuestionEdit(), Qt::Key_Return);
  EXPECT_NE(Conversation().find("You: And cash?"), std::string::npos);
}

TEST_F(SalesAiAssistantTest, AQuestionHandedOverIsSentAndTheBackButtonCloses) {
  screen_->SubmitQuestion("오늘 매출 어때?");
  const std::string text = Conversation();
  EXPECT_NE(text.find("나: 오늘 매출 어때?"), std::string::npos) << text;
  EXPECT_NE(text.find("주문 2건"), std::string::npos) << text;
  EXPECT_FALSE(screen_->IsBusy());
  SaveScreenshot(screen_.get(), "ai-assistant-ko");
  int closed = 0;
  screen_->OnClose = [&] { ++closed; };
  Tap(screen_->BackButton());
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace varnel::test
