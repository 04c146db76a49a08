// Card voids for refunds: the void request, the approval date, and an
// "already cancelled" answer that counts only when the operator confirms it
// on the terminal.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "payments/PaymentsTestSupport.h"
#include "payments/RefundPaymentService.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/ScriptedVanProvider.h"

namespace varnel::test {
namespace {

// Puts scripted dialogs and English texts in place for each test, so a question to the operator is
// recorded and answered without a screen and messages can be compared literally.
class RefundPaymentTest : public PaymentsDbTest {
 protected:
  // The approval number and date are padded with blanks on purpose; the request test below expects
  // them trimmed.
  TVanApprovalResponse Void(const std::string& approvalNo = " 12345678 ") {
    TVanApprovalResponse r;
    TRefundPaymentService::VoidCardApproval("order-1", "att-1", 15000, approvalNo, " 20250602 ", r);
    return r;
  }
  TScriptedMessageDialogs dialogs_;
  TThreadAppLangScope english_{TAppLang::English};
};

// One phrase in one of the three texts is enough, and it is matched as text, not by meaning: "취소완료
// 불가" says the cancel is not possible, yet it matches. A match is therefore only a reason to ask
// the operator.
TEST_F(RefundPaymentTest, AlreadyCancelledPhrasesAreFoundInCodeMessageOrResultInAnyCase) {
  const struct {
    const char *code, *message, *result;
    bool expected;
  } cases[] = {
      {"", "이미 취소된 거래입니다", "", true},  {"DUPLICATE VOID", "", "", true},
      {"", "", "Already Voided", true},          {"E1", "취소완료 불가", "", true},
      {"", "기취소", "", true},                  {"", "LIMIT EXCEEDED", "declined", false},
      {"", "", "", false},
  };
  for (const auto& c : cases) {
    TVanApprovalResponse r = TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, c.code, c.message);
    r.Result.Message = c.result;
    EXPECT_EQ(TRefundPaymentService::IsAlreadyCancelledResponse(r), c.expected) << c.code << c.message << c.result;
  }
  // A successful answer also returns true here, without such a phrase.
  EXPECT_TRUE(TRefundPaymentService::IsAlreadyCancelledResponse(
      TScriptedTerminal::Answer(TVanResultStatus::vrsSuccess, "00", "ok")));
}

// The time stamp wins when it can be read. Otherwise the fallback date is used, and a fallback of
// 0 means there is none, which gives an empty text rather than a made-up date.
TEST_F(RefundPaymentTest, TheApprovalDateComesFromTheTimeStampOrTheFallback) {
  std::string date = "x";
  TRefundPaymentService::FormatOriginalApprovalDate("", 0, date);
  EXPECT_EQ(date, "");
  TRefundPaymentService::FormatOriginalApprovalDate("2025-03-04T10:15:00", 0, date);
  EXPECT_EQ(date, "20250304");
  TDateParts p;
  p.Year = 2024;
  p.Month = 12;
  p.Day = 31;
  TRefundPaymentService::FormatOriginalApprovalDate("not a time", EncodeDateTime(p), date);
  EXPECT_EQ(date, "20241231");
}

TEST_F(RefundPaymentTest, TheVoidRequestCarriesTheOriginalApproval) {
  auto terminal = InstallScriptedTerminal();
  const TVanApprovalResponse r = Void();
  EXPECT_TRUE(VanResponseSucceeded(r));
  // Stops the test here if no request arrived, since the next line indexes the first one.
  ASSERT_EQ(terminal->Requests.size(), 1u);
  const TVanApprovalRequest& q = terminal->Requests[0];
  EXPECT_EQ(q.Operation, TVanOperation::voCreditVoid);
  EXPECT_EQ(q.Amount, 15000);
  EXPECT_EQ(q.OriginalApprovalNo, "12345678");
  EXPECT_EQ(q.OriginalApprovalDate, "20250602");
  EXPECT_EQ(q.AttemptId, "att-1");
  EXPECT_EQ(q.OrderId, "order-1");
  EXPECT_TRUE(dialogs_.Shown.empty());
}

// operatorAnswer holds the button to press, 0 when no question may appear, or -1 when the question
// appears but gets no scripted answer. Only mrYes turns the refusal into a success; mrNo and no
// answer leave it refused.
TEST_F(RefundPaymentTest, AnAlreadyCancelledRefusalCountsOnlyWhenTheOperatorSaysYes) {
  auto terminal = InstallScriptedTerminal();
  const struct {
    const char* name;
    TVanApprovalResponse answer;
    int operatorAnswer;  // 0: no question expected
    bool success;
    const char* message;
  } cases[] = {
      {"confirmed on the terminal", TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "7001", "이미 취소된 거래"),
       mrYes, true, "이미 취소된 거래"},
      {"not seen on the terminal", TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "7001", "취소완료 불가 (카드사)"),
       mrNo, false, "취소완료 불가 (카드사)"},
      {"closed without an answer", TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "DUPLICATE VOID", "x"),
       -1, false, "x"},
      {"confirmed, no message of its own", TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "duplicate cancel", ""),
       mrYes, true, "Already voided (treated as success)."},
      {"a plain refusal asks nothing", TScriptedTerminal::Answer(TVanResultStatus::vrsDeclined, "51", "LIMIT"), 0, false,
       "LIMIT"},
  };
  for (const auto& c : cases) {
    // The dialogs are shared by all rows, so both lists are emptied; otherwise earlier questions
    // would add to the count checked below.
    dialogs_.Shown.clear();
    dialogs_.Answers.clear();
    // For -1 nothing is queued, which is how the closed dialog is played.
    if (c.operatorAnswer > 0) dialogs_.Answers.push_back(c.operatorAnswer);
    terminal->VoidAnswers.push_back(c.answer);
    const TVanApprovalResponse r = Void();
    EXPECT_EQ(VanResponseSucceeded(r), c.success) << c.name;
    EXPECT_EQ(r.ResponseMessage, c.message) << c.name;
    // The code stays that of the terminal even when the void is accepted: a confirmed "7001"
    // succeeds and still reads "7001". The message is likewise kept, and filled in only when it
    // was empty.
    EXPECT_EQ(r.ResponseCode, c.answer.ResponseCode) << c.name;
    ASSERT_EQ(dialogs_.Shown.size(), c.operatorAnswer == 0 ? 0u : 1u) << c.name;
    if (c.operatorAnswer != 0) {
      EXPECT_NE(dialogs_.Shown[0].Text.find("Does the card terminal show this approval as cancelled?"),
                std::string::npos);
    }
  }
}

// No scripted terminal is installed here, so the manual provider answers. It accepts an empty
// approval number, and its plain success never leads to the operator's question.
TEST_F(RefundPaymentTest, TheManualProviderVoidsWithoutAQuestion) {
  const TVanApprovalResponse r = Void("");
  EXPECT_TRUE(VanResponseSucceeded(r));
  EXPECT_EQ(r.ResponseMessage, "Manual void/cancel bypass.");
  EXPECT_TRUE(dialogs_.Shown.empty());
}

}  // namespace
}  // namespace varnel::test
