#pragma once
// What a screen hands the payment popup and the popup's callbacks into the
// screen. The sale screens hold a popup behind a seam of these records,
// so they build and test apart from the popup's window.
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
  int64_t OrderTotal = 0;  // shown when above 0 with prior payments
  int64_t TaxAmount = 0;   // VAT inside the amount due
  int64_t PointBalance = 0;
  std::string CustomerId;
  bool ReceiptChoiceEnabled = false;
};

// Every field zero, empty or false.
TPaymentPopupOptions DefaultPaymentPopupOptions();

// Before every card approval: the caller stores a pending attempt and gives
// it back, or an error to stop the approval.
using TPaymentAttemptBeginEvent =
    std::function<void(TPaymentAttemptDraft& draft, int64_t amount, std::string& error)>;
// After every terminal answer of an attempt: "approved"/"none",
// "declined"/"none" or "unknown"/"manual_review" and the terminal's texts.
using TPaymentAttemptStatusEvent = std::function<void(
    const std::string& attemptId, const std::string& approvalStatus, const std::string& recoveryStatus,
    const std::string& approvalNo, const std::string& transactionNo, const std::string& responseCode,
    const std::string& responseMessage)>;
// The cashier closes with approved attempts; gives how many were handled.
using TPaymentAttemptsAbandonEvent = std::function<int(const std::vector<std::string>& attemptIds)>;
using TPaymentReceiptModeEvent = std::function<void(bool issueReceipt)>;
// The tenders cover what is due: the caller stores the sale with them now,
// before the popup calls it paid. False with the program's own sentence
// when nothing was stored; the popup keeps the tenders for another try.
using TPaymentStoreEvent = std::function<bool(const std::string& method,
                                              const std::vector<TOrderPaymentEntry>& payments, std::string& error)>;

struct TPaymentPopupCallbacks {
  TPaymentAttemptBeginEvent OnBeginAttempt;
  TPaymentAttemptStatusEvent OnAttemptStatus;
  TPaymentAttemptsAbandonEvent OnAbandonAttempts;
  TPaymentReceiptModeEvent OnReceiptModeChanged;
  TPaymentStoreEvent OnStoreSale;
};

}  // namespace varnel
