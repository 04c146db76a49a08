// Guidance for card payments that went wrong: attempt states and terminal
// answers become incident kinds, kinds become the cashier's texts.
#include <gtest/gtest.h>

#include "i18n/AppLanguage.h"
#include "payments/PaymentGuidanceMessages.h"

namespace varnel::test {
namespace {

// Rows hold approval, finalization, recovery and the expected kind, and they fix the order in
// which the rules win. A finalized approval is 0 even with recovery "required", while approved and
// pending is split by recovery: "manual_review" gives 3, "required" 2, and "none" or
// "operator_resolved" 1. Letter case doesn't matter, and a blank recovery counts as "none", so
// pending/pending/" " gives 8.
TEST(PaymentGuidanceTest, AttemptStatesClassifyByTheFirstRuleThatApplies) {
  const struct {
    const char *approval, *finalization, *recovery;
    uint8_t kind;
  } cases[] = {
      {"approved", "finalized", "none", 0},   {"APPROVED", "Finalized", "required", 0},
      {"cancelled", "finalized", "none", 7},  {"unknown", "pending", "none", 5},
      {"declined", "failed", "none", 6},      {"pending", "pending", "none", 8},
      {"pending", "pending", " ", 8},         {"pending", "pending", "required", 9},
      {"cancelled", "failed", "none", 9},     {"approved", "failed", "cancel_requested", 4},
      {"approved", "pending", "manual_review", 3}, {"approved", "pending", "required", 2},
      {"approved", "pending", "none", 1},     {"approved", "pending", "operator_resolved", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyAttemptState(c.approval, c.finalization, c.recovery), c.kind)
        << c.approval << "/" << c.finalization << "/" << c.recovery;
}

// A declined status alone doesn't settle the kind. The response text is judged first and the
// result text only when that is empty: "한도초과" gives 10 although the result says "x failed (1)". No
// text at all, or a "failed (-3)" text, gives 15. An unavailable status is 11 when its text,
// English or Korean, tells of an operation in progress, and 12 otherwise.
TEST(PaymentGuidanceTest, TerminalAnswersClassifyByStatusAndText) {
  const struct {
    TVanResultStatus status;
    const char* responseMessage;
    const char* resultMessage;
    uint8_t kind;
  } cases[] = {
      {TVanResultStatus::vrsDeclined, "KcpCatTrans failed (-3).", "", 15},
      {TVanResultStatus::vrsDeclined, "", "", 15},
      {TVanResultStatus::vrsDeclined, "", "LIMIT EXCEEDED", 10},
      {TVanResultStatus::vrsDeclined, "한도초과", "x failed (1)", 10},
      {TVanResultStatus::vrsNoResponse, "", "", 15},
      {TVanResultStatus::vrsBadResponse, "garbled", "", 15},
      {TVanResultStatus::vrsUnavailable, "Another VAN operation is already in progress.", "", 11},
      {TVanResultStatus::vrsUnavailable, "다른 카드 작업이 진행 중", "", 11},
      {TVanResultStatus::vrsUnavailable, "agent not running", "", 12},
      {TVanResultStatus::vrsInvalidRequest, "", "", 13},
      {TVanResultStatus::vrsNotSupported, "", "", 14},
      {TVanResultStatus::vrsNotImplemented, "", "", 14},
      {TVanResultStatus::vrsSuccess, "", "", 10},
  };
  // The two texts are set separately, so a row can fill either one and show which is used.
  for (const auto& c : cases) {
    TVanApprovalResponse r;
    r.Result = MakeVanResult(c.status, c.resultMessage);
    r.ResponseMessage = c.responseMessage;
    EXPECT_EQ(ClassifyVanResponse(r), c.kind) << static_cast<int>(c.status) << " " << c.responseMessage;
  }
}

// One guide object is refilled again and again, so a field left over from an earlier kind would
// show up in the next check.
TEST(PaymentGuidanceTest, GuidesCarryTheirCodesTextsAndDetails) {
  // The texts follow the thread's language, so it is pinned for the whole test; the English
  // literals below rely on it.
  TThreadAppLangScope english(TAppLang::English);
  TPaymentIncidentGuide g;
  // The detail is trimmed before it goes into the brackets: "  51 LIMIT  " becomes "(Response: 51
  // LIMIT)". With an empty detail, as for kind 10 below, the brackets are left out too.
  BuildIncidentGuide(6, "  51 LIMIT  ", g);
  EXPECT_EQ(g.Code, "G7");
  EXPECT_EQ(g.Kind, 6);
  EXPECT_EQ(g.OperatorMessage, "Card approval was declined. (Response: 51 LIMIT)");
  EXPECT_EQ(g.NextAction, "Retry with another card or cash.");
  BuildIncidentGuide(10, "", g);
  EXPECT_EQ(g.Code, "VAN_DECLINED");
  EXPECT_EQ(g.OperatorMessage, "Card approval was declined.");

  // Kind 5 drops the detail it is given, since its message speaks of a missing response.
  BuildIncidentGuide(5, "ignored", g);
  EXPECT_EQ(g.Code, "G6");
  EXPECT_EQ(g.OperatorMessage, "No terminal response was received, so approval status is unknown.");
  EXPECT_EQ(g.CustomerScript,
            "The terminal response is delayed. Please wait while we verify approval. Do not insert the card again.");

  // These two kinds have no customer script, so the formatted text ends after the next action,
  // with no trailing separator or empty script label.
  for (uint8_t kind : {13, 14}) {
    BuildIncidentGuide(kind, kind == 13 ? "amount" : "", g);
    EXPECT_TRUE(g.CustomerScript.empty());
    std::string text;
    FormatGuideText(g, text);
    EXPECT_EQ(text, g.OperatorMessage + "\r\n\r\n" + g.NextAction) << int(kind);
  }
  // Kind 13 puts the bare detail in brackets, without the "Response:" label that kind 6 uses.
  BuildIncidentGuide(13, "amount", g);
  EXPECT_EQ(g.OperatorMessage, "Invalid payment request. (amount)");

  // A guide with a script gets a third block, joined by the same blank line and opened by its
  // label.
  BuildIncidentGuide(0, "", g);
  std::string text;
  FormatGuideText(g, text);
  EXPECT_EQ(text, "Payment completed.\r\n\r\nReprint the receipt if needed.\r\n\r\nCustomer script: Payment completed "
                  "successfully.");

  // The index is the kind, so the G codes run one ahead of it: kind 0 is G1, kind 6 is G7, kind 9
  // is G10. A kind inserted in the middle would shift the codes after it.
  const char* codes[] = {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10", "VAN_DECLINED", "VAN_BUSY",
                         "VAN_DEVICE", "VAN_INVALID", "VAN_UNSUPPORTED", "VAN_TIMEOUT"};
  for (uint8_t kind = 0; kind < 16; ++kind) {
    BuildIncidentGuide(kind, "", g);
    EXPECT_EQ(g.Code, codes[kind]);
    EXPECT_FALSE(g.OperatorMessage.empty()) << int(kind);
    EXPECT_FALSE(g.NextAction.empty()) << int(kind);
  }
}

// The script label is translated along with the texts, so the search includes it and the blank
// line before it.
TEST(PaymentGuidanceTest, KoreanTextsComeFromThePairs) {
  TThreadAppLangScope korean(TAppLang::Korean);
  TPaymentIncidentGuide g;
  BuildIncidentGuide(11, "", g);
  EXPECT_EQ(g.OperatorMessage, "다른 카드 작업이 아직 끝나지 않았습니다.");
  std::string text;
  FormatGuideText(g, text);
  EXPECT_NE(text.find("\r\n\r\n손님 안내: 단말 준비 중입니다."), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
