#pragma once
// The payment popup as a cashier would work it, scripted: each call takes
// the next script's tenders (cash, or a card approved through this
// terminal's card provider, the manual one without a registration), reports
// every approval through the screen's callbacks like the popup does, stores
// the sale through the store callback the moment the tenders cover what is
// due (a refusal shown in a message box, as the popup shows it, and tried
// again as often as the script says), and records what it was given. Closed
// unstored over approvals, it abandons them, as the cashier's Yes to the
// popup's question does. Header only; the screen tests link the seam.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/MessageBoxCompat.h"
#include "payments/VanPaymentService.h"
#include "screens/sales/PaymentPopupSeam.h"

namespace varnel::test {

class TScriptedPaymentPopup : public IPaymentPopup {
 public:
  struct TTender {
    std::string Method = "cash";
    int64_t Amount = -1;  // -1: what is still due
    bool ReportApproval = true;
  };
  struct TScript {
    // The completion page is closed by its Confirm (true) or its close button.
    bool Confirm = true;
    std::vector<TTender> Tenders = {TTender{}};
    std::string Method;  // empty: from the tenders, as the popup sums them up
    // How often Confirm tries a refused store again before the popup is closed.
    int StoreRetries = 0;
    // A faulty popup: asks to store the stored sale again, or fails once it is stored.
    bool StoreAgain = false;
    bool RaiseAfterStore = false;
  };
  struct TCall {
    int64_t Total = 0;
    TPaymentPopupOptions Options;
    TDutchPayContext Split;
    std::vector<std::string> AttemptIds;
    std::vector<std::string> StoreErrors;
    bool Stored = false;
  };

  std::deque<TScript> Scripts;
  std::vector<TCall> Calls;
  // Called while the popup is open, after the tenders and their store (a
  // test's look at the screen while the completion page would show).
  std::function<void()> WhileOpen;
  // Called after a refused store, before Confirm tries it again.
  std::function<void()> AfterStoreRefused;

  static TScript Cash() { return TScript{}; }
  static TScript Card(bool reportApproval = true) {
    TScript s;
    s.Tenders = {TTender{"card", -1, reportApproval}};
    return s;
  }
  static TScript Cancelled() {
    TScript s;
    s.Confirm = false;
    s.Tenders.clear();
    return s;
  }

  bool Execute(QWidget*, int64_t total, std::string& method, std::vector<TOrderPaymentEntry>& payments,
               const TDutchPayContext& dutchPay, const TPaymentPopupOptions& options,
               const TPaymentPopupCallbacks& callbacks) override {
    method.clear();
    payments.clear();
    TCall call{total, options, dutchPay, {}, {}, false};
    if (callbacks.OnReceiptModeChanged) callbacks.OnReceiptModeChanged(true);
    TScript script = Cash();
    if (!Scripts.empty()) {
      script = Scripts.front();
      Scripts.pop_front();
    }
    int64_t due = total;
    bool cash = false;
    bool card = false;
    bool covered = true;
    std::vector<std::string> approved;
    for (const TTender& t : script.Tenders) {
      const int64_t amount = t.Amount < 0 ? due : t.Amount;
      TOrderPaymentEntry e;
      e.PaymentMethod = t.Method;
      e.Amount = amount;
      e.PaidAt = NowLocal();
      if (t.Method == "card") {
        card = true;
        TPaymentAttemptDraft draft;
        std::string error;
        if (callbacks.OnBeginAttempt) callbacks.OnBeginAttempt(draft, amount, error);
        if (!error.empty()) {
          covered = false;
          break;
        }
        call.AttemptIds.push_back(draft.PaymentAttemptId);
        const TVanApprovalResponse r =
            TVanPaymentService().ApproveCard(amount, 0, draft.PaymentAttemptId, draft.OrderId);
        e.ApprovalNo = r.ApprovalNo;
        if (t.ReportApproval && !draft.PaymentAttemptId.empty() && callbacks.OnAttemptStatus) {
          callbacks.OnAttemptStatus(draft.PaymentAttemptId, "approved", "none", r.ApprovalNo, r.VanTransactionNo,
                                    r.ResponseCode, r.ResponseMessage);
          approved.push_back(draft.PaymentAttemptId);
        }
      } else {
        cash = true;
      }
      due -= amount;
      if (amount > 0 || t.Method != "cash") payments.push_back(e);
    }
    method = !script.Method.empty() ? script.Method : (cash && card ? "mixed" : (card ? "card" : "cash"));
    // What a cancelled script handed over does not cover the amount.
    covered = covered && due <= 0 && (script.Confirm || !script.Tenders.empty() || total <= 0);
    for (int tries = script.StoreRetries + 1; covered && tries > 0 && !call.Stored; --tries) {
      std::string error;
      call.Stored = !callbacks.OnStoreSale || callbacks.OnStoreSale(method, payments, error);
      if (call.Stored) break;
      call.StoreErrors.push_back(error);
      AppMessageBox(nullptr, error, "Payment", MB_OK | MB_ICONERROR);
      if (tries > 1 && AfterStoreRefused) AfterStoreRefused();
    }
    if (call.Stored && script.StoreAgain) {
      std::string error;
      if (!callbacks.OnStoreSale(method, payments, error)) call.StoreErrors.push_back(error);
    }
    Calls.push_back(call);
    if (WhileOpen) WhileOpen();
    if (call.Stored && script.RaiseAfterStore) throw std::runtime_error("the payment window failed");
    if (call.Stored) return true;
    if (!approved.empty() && callbacks.OnAbandonAttempts) callbacks.OnAbandonAttempts(approved);
    method.clear();
    payments.clear();
    return false;
  }
};

}  // namespace varnel::test
