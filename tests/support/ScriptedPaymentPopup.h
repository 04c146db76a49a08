#pragma once
// The payment popup as a cashier would work it, scripted: each call takes
// the next script's tenders (cash, or a card approved through this
// terminal's card provider, the manual one without a registration), reports
// every approval through the screen's callbacks like the popup does, and
// records what it was given. Header only; the screen tests link the seam.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/AppClock.h"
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
    bool Confirm = true;
    std::vector<TTender> Tenders = {TTender{}};
    std::string Method;  // empty: from the tenders, as the popup sums them up
  };
  struct TCall {
    int64_t Total = 0;
    TPaymentPopupOptions Options;
    TDutchPayContext Split;
    std::vector<std::string> AttemptIds;
  };

  std::deque<TScript> Scripts;
  std::vector<TCall> Calls;
  // Called while the popup is open, after the tenders (a test's look at the screen).
  std::function<void()> WhileOpen;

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
    TCall call{total, options, dutchPay, {}};
    if (callbacks.OnReceiptModeChanged) callbacks.OnReceiptModeChanged(true);
    TScript script = Cash();
    if (!Scripts.empty()) {
      script = Scripts.front();
      Scripts.pop_front();
    }
    int64_t due = total;
    bool cash = false;
    bool card = false;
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
        if (!error.empty()) break;
        call.AttemptIds.push_back(draft.PaymentAttemptId);
        const TVanApprovalResponse r =
            TVanPaymentService().ApproveCard(amount, 0, draft.PaymentAttemptId, draft.OrderId);
        e.ApprovalNo = r.ApprovalNo;
        if (t.ReportApproval && !draft.PaymentAttemptId.empty() && callbacks.OnAttemptStatus)
          callbacks.OnAttemptStatus(draft.PaymentAttemptId, "approved", "none", r.ApprovalNo, r.VanTransactionNo,
                                    r.ResponseCode, r.ResponseMessage);
      } else {
        cash = true;
      }
      due -= amount;
      if (amount > 0 || t.Method != "cash") payments.push_back(e);
    }
    method = !script.Method.empty() ? script.Method : (cash && card ? "mixed" : (card ? "card" : "cash"));
    Calls.push_back(call);
    if (WhileOpen) WhileOpen();
    if (!script.Confirm) {
      method.clear();
      payments.clear();
    }
    return script.Confirm;
  }
};

}  // namespace varnel::test
