/*
 * Plays the main terminal in memory, so that what a screen saves is what it loads next. A load
 * copies Lines into the cart; a successful save replaces them, raises Revision and takes over the
 * guest count. The revision a save presents is recorded but not compared, so a conflict comes only
 * from SaveAnswers. TRecordingTableKitchen stands apart from this order: it records kitchen
 * requests and scripts print failures, but leaves the preparing of a void to the real hub service.
 * Queues are to be filled before the call they answer.
 */
#pragma once
// The main terminal's hub as a sub terminal's sales screen reaches it,
// scripted: lock, load and save answer from queues (ok when empty), the
// table order the "main terminal" holds is kept here, and every call is
// recorded. Header only; the screen tests link the seam it implements.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sales/CartService.h"
#include "screens/sales/SalesHubSeams.h"

namespace varnel::test {

class TScriptedSubTableOrderClient : public ISubTableOrderClientService {
 public:
  // The calls read these differently. A lock gives Conflict409 and EditLockHeld the same text, a
  // load fails alike on everything but Ok, and a save has its own answer only for Ok and
  // Conflict409, so EditLockHeld there ends as status 500.
  enum class TAnswer { Ok, Conflict409, EditLockHeld, Failure };

  struct TLine {
    std::string LineId;
    std::string MenuId;
    std::string MenuName;
    int64_t UnitPrice = 0;
    int32_t Quantity = 1;
  };

  // Acquire and renew share this queue in the order they run: {Ok, EditLockHeld} lets the acquire
  // through and refuses the first renewal. A release takes no answer and succeeds.
  std::deque<TAnswer> LockAnswers;
  std::deque<TAnswer> LoadAnswers;
  std::deque<TAnswer> SaveAnswers;
  std::vector<std::string> Calls;

  // What the main terminal holds.
  std::string TableOrderId = "to-hub-1";
  int64_t Revision = 5;
  int32_t GuestCount = 2;
  std::vector<TLine> Lines;
  // The revision the last save presented.
  int64_t LastExpectedRevision = -100;

  // Interim bills: what the main terminal answers a fetch (its own revision
  // and table when the queue is empty) and a print request ("printed" when
  // empty); every request as "id force=0|1 local=0|1".
  struct TInterimFetch {
    std::string Code;  // empty: answered
    int64_t Revision = -1;  // -1: the held revision above
    std::string TableName = "T1";
    std::string TableId;
    std::vector<TTablePriorPaymentEntry> PriorPayments;
  };
  struct TBillAnswer {
    std::string Code;
    int32_t SecondsAgo = 0;
  };
  std::deque<TInterimFetch> FetchAnswers;
  std::deque<TBillAnswer> BillAnswers;
  std::vector<std::string> BillRequests;
  // The ids alone, in step with BillRequests, so that a test can compare the ids of two requests
  // without taking the text apart.
  std::vector<std::string> BillRequestIds;

  bool AcquireEditLock(const TTableInfo& table, std::string& error) override {
    Calls.push_back("acquire " + table.TableId);
    return LockAnswer(error);
  }
  // The call runs on the screen's worker; a test reads Calls once its answer is in.
  std::function<bool(std::string& error)> RenewEditLockCall(const TTableInfo& table) override {
    // The table id is copied because the caller's table may be gone when the worker runs this. The
    // client itself is held by pointer and must outlive the call. The renewal is recorded, and its
    // answer taken, when the function runs and not when it is made.
    return [this, tableId = table.TableId](std::string& error) {
      Calls.push_back("renew " + tableId);
      return LockAnswer(error);
    };
  }
  bool ReleaseEditLock(const TTableInfo& table, std::string& error) override {
    Calls.push_back("release " + table.TableId);
    error.clear();
    return true;
  }
  bool LoadOrderIntoCart(const TTableInfo& table, TCartService& cart, std::string& message,
                         int64_t& revision, int32_t& guestCount) override {
    Calls.push_back("load " + table.TableOrderId);
    // A failed load returns before the cart, the revision and the guest count are touched, so the
    // screen keeps what it had.
    if (Next(LoadAnswers) != TAnswer::Ok) {
      message = "The main POS did not answer.";
      return false;
    }
    cart.Clear();
    // The held line ids go into the cart, so a line keeps its identity over a save and a load.
    // TLine holds just five fields: whatever else a saved line carried comes back empty, and each
    // line comes back taxable.
    for (const TLine& l : Lines)
      cart.AppendLine(l.MenuId, l.MenuName, l.UnitPrice, {}, l.Quantity, {}, {}, l.LineId, TTaxTreatment::ttTaxable,
                      "");
    revision = Revision;
    guestCount = GuestCount;
    return true;
  }
  bool SaveTableOrder(const TTableInfo& table, int32_t guestCount, const TCartLineList& lines,
                      const TOrderDiscountState&, int64_t expectedRevision, TSubTableSaveResult& result) override {
    Calls.push_back("save " + table.TableId + " guests=" + std::to_string(guestCount) +
                    " lines=" + std::to_string(lines.size()) + " rev=" + std::to_string(expectedRevision));
    // Kept before the answer is chosen, so a refused save can be checked too.
    LastExpectedRevision = expectedRevision;
    result = TSubTableSaveResult();
    switch (Next(SaveAnswers)) {
      case TAnswer::Ok:
        // The cart's lines replace the whole order and are not merged: a line the cart no longer
        // has is gone, and an empty cart leaves an empty order.
        Lines.clear();
        for (const auto& l : lines) Lines.push_back({l->LineId, l->MenuId, l->MenuName, l->UnitPrice, l->Quantity});
        // Raised before it is copied into the result, so the caller learns the new revision: a
        // first save from 5 answers 6.
        ++Revision;
        GuestCount = guestCount;
        result.TableOrderId = TableOrderId;
        result.Revision = Revision;
        result.Status = 200;
        return true;
      case TAnswer::Conflict409:
        // The held lines, guest count and revision stay as they were, so a load after the conflict
        // still gives the main terminal's order.
        result.Status = 409;
        result.Error = "revision_conflict";
        return false;
      default:
        result.Status = 500;
        result.Error = "hub write failed";
        return false;
    }
  }
  bool FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision, std::string& tableName,
                               std::string& tableId, std::string& code,
                               std::vector<TTablePriorPaymentEntry>& priorPayments) override {
    Calls.push_back("fetch bill " + tableOrderId);
    TInterimFetch a;
    if (!FetchAnswers.empty()) {
      a = FetchAnswers.front();
      FetchAnswers.pop_front();
    }
    code = a.Code;
    // Any negative revision means the held one: with Revision at 5 an untouched answer gives 5,
    // while a queued 7 gives 7.
    revision = a.Revision < 0 ? Revision : a.Revision;
    tableName = a.TableName;
    tableId = a.TableId;
    priorPayments = a.PriorPayments;
    // The outputs above are filled even when a code makes the fetch fail.
    return a.Code.empty();
  }
  void RequestInterimBillOnMain(const std::string& tableOrderId, const std::string& requestId,
                                int32_t& printedSecondsAgo, std::string& code, bool force,
                                bool localAttemptFailed) override {
    Calls.push_back("print bill " + tableOrderId);
    BillRequests.push_back(requestId + " force=" + (force ? "1" : "0") + " local=" + (localAttemptFailed ? "1" : "0"));
    BillRequestIds.push_back(requestId);
    // The "printed" default holds only for an empty queue. A queued TBillAnswer has to name its
    // code, since one left at its defaults answers with an empty code.
    TBillAnswer a{"printed", 0};
    if (!BillAnswers.empty()) {
      a = BillAnswers.front();
      BillAnswers.pop_front();
    }
    code = a.Code;
    printedSecondsAgo = a.SecondsAgo;
  }

 private:
  // As an empty queue means Ok, a script needs to run only as far as its last failure: {Ok, Ok,
  // Failure} fails the third call and lets the later ones succeed.
  static TAnswer Next(std::deque<TAnswer>& answers) {
    if (answers.empty()) return TAnswer::Ok;
    const TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool LockAnswer(std::string& error) {
    error.clear();
    switch (Next(LockAnswers)) {
      case TAnswer::Ok: return true;
      case TAnswer::Conflict409:
      case TAnswer::EditLockHeld: error = SubTableLockErrorText("edit_lock_held"); return false;
      default: error = "The main POS did not answer."; return false;
    }
  }
};

// The kitchen side of table orders, recording what it is asked.
class TRecordingTableKitchen : public ITableKitchenService {
 public:
  // What the caller says stood on the table before the save. The new lines are not part of the
  // call and so are not recorded.
  struct TDelta {
    std::string TableId;
    bool PreviousFound = false;
    int64_t PreviousRevision = 0;
    std::vector<std::string> PreviousLines;  // "menu xqty"
  };
  std::vector<TDelta> Deltas;
  std::vector<std::string> VoidsPrepared;
  std::vector<std::string> VoidsPrinted;  // the void draft's order id
  int TablesChanged = 0;
  bool FailDelta = false;
  bool FailVoid = false;

  bool PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot& previous, const std::string& tableId,
                                std::string& error) override {
    TDelta d;
    d.TableId = tableId;
    d.PreviousFound = previous.Found;
    d.PreviousRevision = previous.LocalRevision;
    // A menu id "m1" with quantity 2 becomes "m1 x2".
    for (const auto& l : previous.Lines) d.PreviousLines.push_back(l.MenuId + " x" + std::to_string(l.Quantity));
    Deltas.push_back(d);
    error = FailDelta ? "printer offline" : "";
    return !FailDelta;
  }
  bool PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) override {
    VoidsPrepared.push_back(tableId);
    // The draft comes from the real service, so FailVoid has no effect here; it fails only the
    // printing that follows.
    return hub_.PrepareKitchenVoid(tableId, draft);
  }
  bool PrintKitchenVoid(const TOrderDraft& draft, const TActiveTableOrderSnapshot&, std::string& error) override {
    VoidsPrinted.push_back(draft.OrderId);
    error = FailVoid ? "void printer offline" : "";
    return !FailVoid;
  }
  void NotifyTablesChanged() override { ++TablesChanged; }

 private:
  THubTableKitchenService hub_;
};

}  // namespace varnel::test
