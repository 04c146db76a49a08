#pragma once
// What the cloud card-terminal providers share: the polling and call
// time-outs (fields tests shorten), the wait between polls and the time-out
// on the injectable clock, the mapping of operations onto a payment, a void
// or the terminal check, and the answers they build.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "payments/VanCloudHttp.h"
#include "payments/VanProviderBase.h"

namespace varnel {

class TVanCloudProvider : public TVanProviderBase {
 public:
  int PollIntervalMs = 1500;
  int TimeoutMs = 90000;
  int MinorUnitsPerMajor = 100;
  int ConnectTimeoutMs = 8000;
  int IoTimeoutMs = 15000;

  // tcp_agent, as the settings screen lists them.
  TVanConnectionKind GetConnectionKind() override;
  // Approve, void, network cancel and terminal check.
  TVanCapabilities GetCapabilities() override;

  // credit_approve and credit_approve_sign.
  virtual TVanApprovalResponse Approve(const TVanApprovalRequest& request) = 0;
  // credit_void and credit_network_cancel.
  virtual TVanApprovalResponse RefundOrCancel(const TVanApprovalRequest& request) = 0;

 protected:
  // The name in "Operation is not supported by %s." and the log tag.
  virtual std::string ServiceName() = 0;
  virtual std::string LogTag() = 0;
  // The processor's error text of an answer's body.
  virtual std::string ApiError(const std::string& body, int statusCode) = 0;

  TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) override;

  // One call with this provider's time-outs; logs the method, the address
  // path (never a header or a body) and the outcome.
  TVanHttpResponse Send(const std::string& method, const std::string& url,
                        std::vector<std::pair<std::string, std::string>> headers, const std::string& body);
  void PauseBetweenPolls();
  bool HasTimedOut(uint64_t startTick) const;
  // MinorUnitsPerMajor, 100 when it is below 1.
  int64_t UnitsPerMajor() const { return MinorUnitsPerMajor < 1 ? 100 : MinorUnitsPerMajor; }
  // The amount in hundredths of a major unit, rounded half away from zero or
  // half to even; exact integer arithmetic.
  int64_t AmountHundredths(int64_t amount, bool tiesToEven) const;
  // Whether an answer's amount is exactly the amount asked, in minor units:
  // a JSON number, or a decimal text ("100.00") in major units with no sign,
  // exponent, grouping or blank. No rounding: 99.999 is not 100.00.
  bool IsAmountAsked(const nlohmann::json& value, int64_t amount) const;

  // A failure through VanResponseFromResult with the two raw texts.
  static TVanApprovalResponse Failure(const TVanApprovalRequest& request, TVanResultStatus status,
                                      const std::string& message, const std::string& rawRequest = {},
                                      const std::string& rawResponse = {});
  // A success: the message is also ResponseMessage, ResponseCode "0000".
  static TVanApprovalResponse Success(const TVanApprovalRequest& request, const std::string& message,
                                      const std::string& approvalNo, const std::string& vanTransactionNo = {});
  // A payment the terminal ended without approving: status and detail as
  // the message, the status as response code.
  static TVanApprovalResponse Ended(const TVanApprovalRequest& request, const std::string& status,
                                    const std::string& detail, const std::string& approvalNo,
                                    const std::string& vanTransactionNo, const std::string& rawRequest,
                                    const std::string& rawResponse);
  // The processor calls the payment done, but not as a payment of the
  // amount asked with its id: the outcome stays open (status 7), for
  // recovery to compare with the terminal.
  static TVanApprovalResponse NotAsAsked(const TVanApprovalRequest& request, const std::string& message,
                                         const std::string& approvalNo, const std::string& vanTransactionNo,
                                         const std::string& rawRequest, const std::string& rawResponse);
  // No answer in time: the outcome stays open (status 2), code "TIMEOUT".
  static TVanApprovalResponse TimedOut(const TVanApprovalRequest& request, const std::string& message,
                                       const std::string& approvalNo, const std::string& rawRequest,
                                       const std::string& rawResponse);
  // A call that failed or was refused: a decline with the error text and
  // the HTTP status as response code.
  TVanApprovalResponse Refused(const TVanApprovalRequest& request, const TVanHttpResponse& answer,
                               const std::string& rawRequest);

  // For the terminal checks: true for a 2xx answer; else false with the
  // call's error or the processor's error text.
  bool AnswerSucceeded(const TVanHttpResponse& answer, std::string& message);

  // The void: the payment's id is OriginalApprovalNo, else
  // OriginalTransactionNo. A network cancel tries the cancel first; a refund
  // refused with one of openStatuses (the payment is still open on the
  // terminal) falls back to the cancel.
  TVanApprovalResponse VoidPayment(const TVanApprovalRequest& request, const std::string& missingIdMessage,
                                   const std::function<bool(const std::string&)>& cancel,
                                   const std::function<TVanHttpResponse(const std::string&)>& refund,
                                   std::initializer_list<int> openStatuses);
};

}  // namespace varnel
