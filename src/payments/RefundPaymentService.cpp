/*
 * Reverses a card approval on the terminal when a sale is refunded, and records the outcome.
 * RefundCardPayment looks up the stored attempt, stops early where nothing can or may be voided,
 * and otherwise sends the void through VoidCardApproval. The attempt row changes only after the
 * void counts as successful, so a failed void leaves its states as they were. An answer saying the
 * approval was already cancelled counts as success only once the operator confirms it.
 */
#include "payments/RefundPaymentService.h"

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "core/Database.h"
#include "payments/PaymentAttemptRepository.h"
#include "payments/VanPaymentService.h"

namespace varnel {

namespace {

// Matched as substrings of lowercased text, so the English entries must be lower case. Stems such
// as "already cancel" cover both "canceled" and "cancelled".
const char* const kAlreadyCancelledTexts[] = {"이미 취소",       "기취소",         "취소된 거래",      "취소 완료",
                                              "취소완료",        "already cancel", "already void",     "already reversed",
                                              "duplicate void",  "duplicate cancel"};

bool OperatorSeesCancelled(const TVanApprovalResponse& response) {
  std::string answer = TrimText(response.ResponseMessage);
  if (answer.empty()) answer = TrimText(response.Result.Message);
  const std::string text = UiTextFormat(
      "단말 응답: %s\r\n\r\n카드 단말에서 이 승인이 취소된 것으로 확인됩니까? 단말에서 확인한 경우에만 [예]를 누르세요.",
      "Terminal answer: %s\r\n\r\nDoes the card terminal show this approval as cancelled? Choose Yes only after "
      "checking it on the terminal.",
      {answer});
  // Any result other than Yes counts as not confirmed.
  return AppMessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes;
}

}  // namespace

void TRefundPaymentService::FormatOriginalApprovalDate(const std::string& text, TDateTime fallback,
                                                       std::string& date) {
  date.clear();
  TDateTime value = 0;
  // Values up to 1.0 count as no date at all, for the parsed text and the fallback alike. If
  // neither is usable, the date stays empty.
  if (!TAppClock::TryParseTimestamp(text, value) || value <= 1.0) {
    if (fallback <= 1.0) return;
    value = fallback;
  }
  date = FormatDateTime("yyyymmdd", value);
}

// Also true for a plain success, so a caller that needs to tell the two apart must test
// VanResponseSucceeded first, as VoidCardApproval does.
bool TRefundPaymentService::IsAlreadyCancelledResponse(const TVanApprovalResponse& response) {
  if (VanResponseSucceeded(response)) return true;
  const std::string text = LowerAscii(TrimText(response.ResponseCode) + " " + TrimText(response.ResponseMessage) +
                                      " " + TrimText(response.Result.Message));
  for (const char* phrase : kAlreadyCancelledTexts)
    if (ContainsText(text, phrase)) return true;
  return false;
}

void TRefundPaymentService::VoidCardApproval(const std::string& orderId, const std::string& attemptId,
                                             int64_t amount, const std::string& approvalNo,
                                             const std::string& originalDate, TVanApprovalResponse& response) {
  TVanApprovalRequest request;
  request.Operation = TVanOperation::voCreditVoid;
  request.Amount = amount;
  request.OriginalApprovalNo = TrimText(approvalNo);
  request.OriginalApprovalDate = TrimText(originalDate);
  request.AttemptId = attemptId;
  request.OrderId = orderId;
  LogLine(FormatSafe("[Refund] void order=%s attempt=%s amount=%d origNo=%s origDate=%s",
                     {orderId, attemptId, amount, request.OriginalApprovalNo, request.OriginalApprovalDate}));

  response = TVanPaymentService().Execute(request);
  // Plain successes and real failures leave here with the answer untouched; only an "already
  // cancelled" answer goes on to the operator's question.
  if (VanResponseSucceeded(response) || !IsAlreadyCancelledResponse(response)) return;

  if (!OperatorSeesCancelled(response)) {
    LogLine(FormatSafe("[Refund] already-voided answer not confirmed by the operator order=%s attempt=%s code=%s",
                       {orderId, attemptId, response.ResponseCode}));
    // The response keeps its failure, so RefundCardPayment reports VoidFailed with the terminal's
    // message.
    return;
  }
  LogLine(FormatSafe("[Refund] treat already-voided as success order=%s attempt=%s code=%s msg=%s",
                     {orderId, attemptId, response.ResponseCode, response.ResponseMessage}));
  // RefundCardPayment tests this same response again, so the result itself has to be rewritten.
  // The code and any message of the terminal stay as received and are stored with the attempt.
  response.Result = VanResultOk(std::string());
  if (TrimText(response.ResponseMessage).empty()) response.ResponseMessage = "Already voided (treated as success).";
}

// Each early return names its reason in Step; a payment that is not by card returns the default
// value. The order matters: an already voided or absent attempt is reported even when voiding was
// not asked for, whereas an unmatched one is then reported as LeftApproved.
TCardRefund TRefundPaymentService::RefundCardPayment(const std::string& orderId, const TOrderPaymentEntry& p,
                                                     bool voidApproved, const char* who) {
  TCardRefund r;
  if (!SameTextAscii(p.PaymentMethod, "CARD")) return r;
  if (IsBlank(p.ApprovalNo)) {
    r.Step = TCardRefundStep::RecordedManually;
    return r;
  }
  const TRefundAttemptRef ref = TPaymentAttemptRepository::FindApprovedCardAttempt(orderId, p.ApprovalNo);
  if (ref.Status == 1) {
    r.Step = TCardRefundStep::AlreadyVoided;
    return r;
  }
  if (ref.Status == 2) {
    r.Step = TCardRefundStep::NoAttempt;
    return r;
  }
  if (!voidApproved) {
    r.Step = TCardRefundStep::LeftApproved;
    return r;
  }
  // Without an attempt matched to this payment, a void might reverse a different approval, so
  // nothing is sent to the terminal.
  if (ref.Status == 3) {
    LogLine(std::string(who) + ": no attempt of its own for card payment " + TrimText(p.ApprovalNo) + " on order " +
            orderId + "; refund stopped");
    r.Step = TCardRefundStep::Unmatched;
    return r;
  }
  std::string date;
  // The approval time stored with the attempt is preferred; the payment's own time is used only
  // when that text gives no usable date.
  FormatOriginalApprovalDate(ref.ApprovedAt, p.PaidAt, date);
  TVanApprovalResponse response;
  VoidCardApproval(orderId, ref.PaymentAttemptId, p.Amount, p.ApprovalNo, date, response);
  if (!VanResponseSucceeded(response)) {
    std::string message = TrimText(response.ResponseMessage);
    if (message.empty()) message = response.Result.Message;
    LogLine(std::string(who) + ": Card void failed for order " + orderId + ": " + message);
    r.Step = TCardRefundStep::VoidFailed;
    r.TerminalAnswer = TrimText(message);
    return r;
  }
  r.Step = TCardRefundStep::Voided;
  r.Manual = response.Manual;
  if (!IsBlank(ref.PaymentAttemptId))
    DbWrite([&] {
      TPaymentAttemptRepository::UpdateAttemptStatus(ref.PaymentAttemptId, PaymentAttemptStatus::kCancelled,
                                                     PaymentAttemptStatus::kFinalized,
                                                     PaymentAttemptStatus::kRecovered, "", response.ResponseCode,
                                                     response.ResponseMessage, "");
    });
  return r;
}

}  // namespace varnel
