/*
 * Reduces a payment incident to a number from 0 to 15 and turns that number into ready-made texts.
 * ClassifyAttemptState yields 0 to 9 from stored states and ClassifyVanResponse yields 10 to 15
 * from a terminal answer. BuildIncidentGuide uses the number as an index into four parallel
 * tables, and FormatGuideText joins the result into one message. The number is the only link
 * between these steps, so a new kind needs an entry at the same position in all four tables.
 */
#include "payments/PaymentGuidanceMessages.h"

#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// Kinds 0..15 in order; the declined (6, 10) and invalid-request (13) texts
// are built with the detail, and an empty pair stands for no text.
const char* const kCodes[] = {"G1",       "G2",          "G3",       "G4",         "G5",          "G6",
                              "G7",       "G8",          "G9",       "G10",        "VAN_DECLINED", "VAN_BUSY",
                              "VAN_DEVICE", "VAN_INVALID", "VAN_UNSUPPORTED", "VAN_TIMEOUT"};

// Entries 6, 10 and 13 are empty because BuildIncidentGuide takes those texts from DeclinedText
// and InvalidText instead. Kinds 5 and 15 read the same: both mean an unknown outcome, one seen
// from stored states and the other from a terminal answer.
const TUiTextPair kOperatorTexts[] = {
    {"결제가 완료되었습니다.", "Payment completed."},
    {"카드는 승인되었지만 결제 내역이 저장되지 않았습니다.", "Card was approved but the payment was not saved."},
    {"카드는 승인되었지만 저장 중 오류가 발생했습니다.", "Card was approved but saving failed."},
    {"카드는 승인되었지만 저장 재시도도 실패했습니다.", "Card was approved but save retries also failed."},
    {"카드가 승인된 뒤 결제 창이 닫혔습니다.", "The payment window closed after card approval."},
    {"단말 응답을 받지 못해 승인 여부를 알 수 없습니다.",
     "No terminal response was received, so approval status is unknown."},
    {"", ""},
    {"카드 승인이 취소되었습니다(환불 완료).", "Card approval was cancelled (refund completed)."},
    {"카드 승인 결과가 기록되지 않았습니다.", "No card approval result was recorded."},
    {"결제 기록이 서로 맞지 않습니다.", "Payment records are inconsistent."},
    {"", ""},
    {"다른 카드 작업이 아직 끝나지 않았습니다.", "Another card operation is still in progress."},
    {"카드 단말에 연결할 수 없습니다.", "Cannot connect to the card terminal."},
    {"", ""},
    {"이 단말은 요청한 작업을 지원하지 않습니다.", "This terminal does not support the requested operation."},
    {"단말 응답을 받지 못해 승인 여부를 알 수 없습니다.",
     "No terminal response was received, so approval status is unknown."},
};

// No entry is empty here, not even for the kinds whose operator text is built with the detail. For
// kinds 5 and 15 the inquiry has to come before a new payment: the first attempt may have been
// approved, and a second one could charge the customer twice.
const TUiTextPair kNextActions[] = {
    {"필요 시 영수증을 재인쇄하세요.", "Reprint the receipt if needed."},
    {"주문을 열어 승인번호를 확인한 뒤 결제 내역 저장을 다시 시도하세요.",
     "Open the order, confirm the approval number, then retry saving the payment."},
    {"결제 내역 저장을 한 번 다시 시도하고, 실패하면 승인 취소(환불)로 되돌리세요.",
     "Retry saving once. If it fails again, void/refund the approval."},
    {"관리자가 승인번호와 금액을 확인한 뒤 환불 또는 저장을 결정하세요.",
     "Have a manager verify the approval number and amount, then decide refund or save."},
    {"환불(승인 취소)을 눌러 승인을 되돌리세요.", "Use refund/void to reverse the approval."},
    {"카드를 다시 꽂지 말고 승인 조회로 먼저 확인하세요. 승인이 있으면 망취소, 없으면 새로 결제하세요.",
     "Do not insert the card again. Check with inquiry first. If approved, network-cancel; otherwise start a new "
     "payment."},
    {"다른 카드 또는 현금으로 다시 결제하세요.", "Retry with another card or cash."},
    {"필요 시 환불 영수증을 재인쇄하세요.", "Reprint the refund receipt if needed."},
    {"승인 조회로 단말에 승인이 남았는지 확인하세요.", "Use inquiry to check whether an approval remains on the terminal."},
    {"관리자가 주문·결제 시도·환불 이력을 대조하세요.",
     "Have a manager compare the order, payment attempt, and refund history."},
    {"다른 카드 또는 현금으로 다시 결제하세요.", "Retry with another card or cash."},
    {"잠시 기다린 뒤 다시 시도하세요.", "Wait a moment and try again."},
    {"단말 전원과 연결선을 확인한 뒤 다시 시도하세요. 계속 실패하면 현금으로 받으세요.",
     "Check terminal power and cables, then retry. If it keeps failing, accept cash."},
    {"금액과 단말 설정을 확인하세요.", "Check the amount and terminal settings."},
    {"수동 승인 모드 또는 다른 결제 수단을 사용하세요.", "Use manual approval mode or another payment method."},
    {"카드를 다시 꽂지 말고 승인 조회로 먼저 확인하세요. 승인이 있으면 망취소, 없으면 새로 결제하세요.",
     "Do not insert the card again. Check with inquiry first. If approved, network-cancel; otherwise start a new "
     "payment."},
};

// Kinds 13 and 14 have nothing for the customer, and FormatGuideText then leaves out that
// paragraph with its heading. Kinds 5, 8 and 15 share one script, as do 1 and 2, and 6 and 10, so
// a change of wording has to be repeated in each copy.
const TUiTextPair kCustomerScripts[] = {
    {"결제가 정상 완료되었습니다.", "Payment completed successfully."},
    {"카드 승인은 확인되었습니다. 결제 기록을 마무리하고 있으니 잠시만 기다려 주세요. 카드를 다시 꽂지 않으셔도 됩니다.",
     "Card approval is confirmed. We are finishing the payment record. You do not need to insert the card again."},
    {"카드 승인은 확인되었습니다. 결제 기록을 마무리하고 있으니 잠시만 기다려 주세요. 카드를 다시 꽂지 않으셔도 됩니다.",
     "Card approval is confirmed. We are finishing the payment record. You do not need to insert the card again."},
    {"결제 확인에 시간이 걸리고 있습니다. 승인 내역을 확인해 처리해 드리겠습니다. 카드는 다시 사용하지 마세요.",
     "Payment verification is taking longer. We will check the approval and handle it. Please do not use the card "
     "again yet."},
    {"결제가 마무리되지 않아 카드 승인을 취소해 드리겠습니다. 승인 취소 안내는 카드사에서 별도로 발송됩니다.",
     "Payment was not finished, so we will cancel the card approval. The card company will send a separate notice."},
    {"단말 응답이 늦어 승인 여부를 확인하고 있습니다. 확인이 끝날 때까지 카드를 다시 꽂지 마세요.",
     "The terminal response is delayed. Please wait while we verify approval. Do not insert the card again."},
    {"카드사에서 승인을 거절했습니다. 다른 카드나 현금으로 결제 부탁드립니다.",
     "The card issuer declined approval. Please pay with another card or cash."},
    {"환불이 완료되었습니다. 카드사 반영은 영업일 기준으로 며칠 걸릴 수 있습니다.",
     "Refund completed. Card company settlement may take several business days."},
    {"단말 응답이 늦어 승인 여부를 확인하고 있습니다. 확인이 끝날 때까지 카드를 다시 꽂지 마세요.",
     "The terminal response is delayed. Please wait while we verify approval. Do not insert the card again."},
    {"확인이 필요한 결제입니다. 내역을 확인해 안내드리겠습니다.",
     "This payment needs verification. We will check the details and guide you."},
    {"카드사에서 승인을 거절했습니다. 다른 카드나 현금으로 결제 부탁드립니다.",
     "The card issuer declined approval. Please pay with another card or cash."},
    {"단말 준비 중입니다. 잠시만 기다려 주세요.", "The terminal is preparing. Please wait a moment."},
    {"카드 단말 연결을 확인하고 있습니다. 잠시만 기다려 주세요.",
     "We are checking the card terminal connection. Please wait a moment."},
    {"", ""},
    {"", ""},
    {"단말 응답이 늦어 승인 여부를 확인하고 있습니다. 확인이 끝날 때까지 카드를 다시 꽂지 마세요.",
     "The terminal response is delayed. Please wait while we verify approval. Do not insert the card again."},
};

// Comes to 16. The asserts below stop the build when another table differs in length, so a kind
// under this count is a valid index into all four. They compare lengths only: two swapped entries
// would still compile.
constexpr uint8_t kKindCount = sizeof(kCodes) / sizeof(kCodes[0]);
static_assert(sizeof(kOperatorTexts) / sizeof(kOperatorTexts[0]) == kKindCount);
static_assert(sizeof(kNextActions) / sizeof(kNextActions[0]) == kKindCount);
static_assert(sizeof(kCustomerScripts) / sizeof(kCustomerScripts[0]) == kKindCount);
// Replaces a number outside the tables. Its code is G10, because the G codes run one ahead of the
// kind.
constexpr uint8_t kInconsistentKind = 9;

// The English half alone decides whether there is a text, so a pair with only the Korean half
// filled in would give an empty string.
std::string Text(const TUiTextPair& pair) { return *pair.English ? UiText(pair) : std::string(); }

// Expects the detail already trimmed, as BuildIncidentGuide passes it, since blanks alone would
// count as a detail. With detail 51 the English text ends in "(Response: 51)".
std::string DeclinedText(const std::string& detail) {
  if (detail.empty()) return UiText("카드 승인이 거절되었습니다.", "Card approval was declined.");
  return UiTextFormat("카드 승인이 거절되었습니다. (응답: %s)", "Card approval was declined. (Response: %s)", {detail});
}

std::string InvalidText(const std::string& detail) {
  if (detail.empty()) return UiText("결제 요청 값이 잘못되었습니다.", "Invalid payment request.");
  return UiTextFormat("결제 요청 값이 잘못되었습니다. (%s)", "Invalid payment request. (%s)", {detail});
}

}  // namespace

void InitIncidentGuide(TPaymentIncidentGuide& guide) { guide = TPaymentIncidentGuide(); }

// The first match wins, so the order matters. Approved with finalized gives 0 even if the recovery
// state still says required, and unknown gives 5 whatever the other two say. Approved, failed,
// required passes the tests on the approval and ends at 2.
uint8_t ClassifyAttemptState(const std::string& approvalStatus, const std::string& finalizationStatus,
                             const std::string& recoveryStatus) {
  const std::string approval = LowerAscii(approvalStatus);
  const std::string finalization = LowerAscii(finalizationStatus);
  const std::string recovery = LowerAscii(recoveryStatus);
  if (approval == "approved" && finalization == "finalized") return 0;
  if (approval == "cancelled" && finalization == "finalized") return 7;
  if (approval == "unknown") return 5;
  if (approval == "declined") return 6;
  // Only a pending attempt that nobody has flagged counts as having no recorded result. Pending,
  // pending, manual_review does not match and becomes 9 on the next line.
  if (approval == "pending" && finalization == "pending" && (recovery == "none" || IsBlank(recovery))) return 8;
  // Catches what is left without an approval, such as cancelled but not finalized, or an
  // unrecognised text. Below this line the card is approved and the sale is not finalized, so the
  // recovery state alone picks the kind.
  if (approval != "approved") return 9;
  if (recovery == "cancel_requested") return 4;
  if (recovery == "manual_review") return 3;
  if (recovery == "required") return 2;
  return 1;
}

uint8_t ClassifyVanResponse(const TVanApprovalResponse& response) {
  std::string text = TrimText(response.ResponseMessage);
  if (text.empty()) text = TrimText(response.Result.Message);
  switch (response.Result.Status) {
    case TVanResultStatus::vrsDeclined:
      // A decline without a message, or with "failed (" in it, is treated as an unknown outcome,
      // so the cashier is told to check by inquiry instead of trying another card. Lowercasing
      // lets "Failed (" match too.
      return text.empty() || ContainsText(LowerAscii(text), "failed (") ? 15 : 10;
    case TVanResultStatus::vrsNoResponse:
    case TVanResultStatus::vrsBadResponse:
      return 15;
    case TVanResultStatus::vrsUnavailable:
      // One status covers both a busy terminal (11) and an unreachable one (12), and only the
      // message tells them apart. If the wording of the busy message changes in either language,
      // this test has to follow, or busy answers turn into 12.
      return ContainsText(text, "Another VAN operation") ||
                     (ContainsText(text, "다른") && ContainsText(text, "작업"))
                 ? 11
                 : 12;
    case TVanResultStatus::vrsInvalidRequest:
      return 13;
    case TVanResultStatus::vrsNotSupported:
    case TVanResultStatus::vrsNotImplemented:
      return 14;
    // A status without a case of its own ends as declined, so this function suits only answers
    // already known to have failed.
    default:
      return 10;
  }
}

// The detail must not refer to a string inside guide, because guide is cleared before the detail
// is read. Kinds other than 6, 10 and 13 ignore it.
void BuildIncidentGuide(uint8_t kind, const std::string& detail, TPaymentIncidentGuide& guide) {
  InitIncidentGuide(guide);
  // Has to precede the table lookups. The guide then carries the replacement, not the number
  // passed in: 200 gives kind 9 and code G10.
  if (kind >= kKindCount) kind = kInconsistentKind;
  const std::string trimmed = TrimText(detail);
  guide.Code = kCodes[kind];
  guide.Kind = kind;
  if (kind == 6 || kind == 10)
    guide.OperatorMessage = DeclinedText(trimmed);
  else if (kind == 13)
    guide.OperatorMessage = InvalidText(trimmed);
  else
    guide.OperatorMessage = Text(kOperatorTexts[kind]);
  guide.NextAction = Text(kNextActions[kind]);
  guide.CustomerScript = Text(kCustomerScripts[kind]);
}

// Overwrites text. Kind 12 gives three paragraphs parted by empty lines, while kind 13 gives two
// because it has no customer script.
void FormatGuideText(const TPaymentIncidentGuide& guide, std::string& text) {
  text = guide.OperatorMessage;
  if (!IsBlank(guide.NextAction)) text += "\r\n\r\n" + guide.NextAction;
  if (!IsBlank(guide.CustomerScript))
    text += "\r\n\r\n" + UiText("손님 안내:", "Customer script:") + " " + guide.CustomerScript;
}

}  // namespace varnel
