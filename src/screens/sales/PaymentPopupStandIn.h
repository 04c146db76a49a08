#pragma once
// What the sales screen hands the payment popup and the popup's four
// callbacks into the screen, behind a seam the screen holds (tests give it
// a scripted popup). The popup itself is being written; until it lands the
// screen starts with TCashOnlyPaymentPopup, a STAND-IN that only asks
// whether the amount was taken in cash. Delete the stand-in, and take these
// records from the popup's module, once it exists.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "tables/DutchPayService.h"

namespace varnel {

struct TPaymentPopupOptions {
  bool IsPrePayment = false;
  std::vector<TTablePriorPaymentEntry> PriorPayments;
  int32_t OrderTotal = 0;
  int32_t TaxAmount = 0;
  int64_t PointBalance = 0;
  std::string CustomerId;
  bool ReceiptChoiceEnabled = false;
};

// Every field zero, empty or false.
TPaymentPopupOptions DefaultPaymentPopupOptions();

// Before every card approval: the caller records a pending attempt and gives
// it back, or an error text that stops the approval.
using TPaymentAttemptBeginEvent =
    std::function<void(TPaymentAttemptDraft& draft, int64_t amount, std::string& error)>;
// After every approval whose draft has an attempt id.
using TPaymentAttemptStatusEvent = std::function<void(
    const std::string& attemptId, const std::string& approvalStatus, const std::string& recoveryStatus,
    const std::string& approvalNo, const std::string& transactionNo, const std::string& responseCode,
    const std::string& responseMessage)>;
// When the cashier closes the popup over approved attempts.
using TPaymentAttemptsAbandonEvent = std::function<void(const std::vector<std::string>& attemptIds)>;
using TPaymentReceiptModeEvent = std::function<void(bool issueReceipt)>;

struct TPaymentPopupCallbacks {
  TPaymentAttemptBeginEvent OnBeginAttempt;
  TPaymentAttemptStatusEvent OnAttemptStatus;
  TPaymentAttemptsAbandonEvent OnAbandonAttempts;
  TPaymentReceiptModeEvent OnReceiptModeChanged;
};

class IPaymentPopup {
 public:
  virtual ~IPaymentPopup() = default;
  // Modal; true only when the cashier confirmed the completion page, with
  // the summary method and the entries taken. Both are cleared first.
  virtual bool Execute(QWidget* owner, int32_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
                       const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
                       const TPaymentPopupCallbacks& callbacks) = 0;
};

// STAND-IN: asks whether the whole amount was received in cash.
class TCashOnlyPaymentPopup : public IPaymentPopup {
 public:
  bool Execute(QWidget* owner, int32_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
               const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
               const TPaymentPopupCallbacks& callbacks) override;
};

}  // namespace varnel
