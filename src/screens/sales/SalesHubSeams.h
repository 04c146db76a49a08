#pragma once
// What the sales screen asks of the hub, behind two seams:
//  - ISubTableOrderClientService: a sub terminal's calls to the main
//    terminal's hub (edit lock, loading and saving a table order, interim
//    bills), by default THubSubTableOrderClient, the sub terminal's hub
//    client.
//  - ITableKitchenService: the kitchen tickets that follow a table save or
//    cancellation, and the table board refresh; THubTableKitchenService
//    passes them to the hub's table-order service.
// The sales screen holds one of each and can be given others (the main
// window at start-up, tests with their recording doubles). Plain C++.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "data/TableLayoutTypes.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

class TCartService;

// What a save of a table order on the hub answered.
struct TSubTableSaveResult {
  std::string TableOrderId;
  int64_t Revision = 0;
  std::string Error;
  int Status = 0;  // the hub's HTTP status; 409 on a revision conflict
  std::string Code;  // the hub's error code; "menu_changed" for a line off the main's catalog
  // Sent, and no answer came: the main may hold the order or not.
  bool OutcomeUnknown = false;
};

class ISubTableOrderClientService {
 public:
  virtual ~ISubTableOrderClientService() = default;
  // Takes (or extends) this terminal's lock on the table on the main
  // terminal's hub; the error is the message the cashier reads.
  virtual bool AcquireEditLock(const TTableInfo& table, std::string& error) = 0;
  // The renewal runs on a worker: what it needs is read now, on the UI
  // thread, and the call returned asks the hub from any thread.
  virtual std::function<bool(std::string& error)> RenewEditLockCall(const TTableInfo& table) = 0;
  virtual bool ReleaseEditLock(const TTableInfo& table, std::string& error) = 0;
  // Fills the cart with the table's order (its TableOrderId) as the main
  // terminal has it; an answer for another order or table is refused.
  virtual bool LoadOrderIntoCart(const TTableInfo& table, TCartService& cart, std::string& message,
                                 int64_t& revision, int32_t& guestCount) = 0;
  virtual bool SaveTableOrder(const TTableInfo& table, int32_t guestCount, const TCartLineList& lines,
                              const TOrderDiscountState& orderDiscount, int64_t expectedRevision,
                              TSubTableSaveResult& result) = 0;
  // The main terminal's interim-bill data of the table order; false with
  // code "no_response" when it did not answer, else the code it answered.
  virtual bool FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision, std::string& tableName,
                                       std::string& tableId, std::string& code,
                                       std::vector<TTablePriorPaymentEntry>& priorPayments) = 0;
  // Asks the main terminal to print the interim bill; the code it answered
  // ("no_response" when it did not), and for "already_printed" the seconds
  // since that print.
  virtual void RequestInterimBillOnMain(const std::string& tableOrderId, const std::string& requestId,
                                        int32_t& printedSecondsAgo, std::string& code, bool force,
                                        bool localAttemptFailed) = 0;
  // Takes the main terminal's menus and prices into this terminal's catalog
  // off the UI thread (force: all of it); onDone on the UI thread, with
  // false and the cashier's text when nothing was taken. False when no take
  // was started (onDone is then not called).
  using TCatalogTakeDone = std::function<void(bool taken, const std::string& error)>;
  virtual bool TakeMainCatalog(bool force, TCatalogTakeDone onDone) {
    (void)force;
    (void)onDone;
    return false;
  }
};

// The text a sub terminal shows for a lock the hub refused: the table's
// split or dutch pay on the main terminal, else another terminal editing.
std::string SubTableLockErrorText(const std::string& code);

// The sub terminal's hub client.
class THubSubTableOrderClient : public ISubTableOrderClientService {
 public:
  bool AcquireEditLock(const TTableInfo& table, std::string& error) override;
  std::function<bool(std::string& error)> RenewEditLockCall(const TTableInfo& table) override;
  bool ReleaseEditLock(const TTableInfo& table, std::string& error) override;
  bool LoadOrderIntoCart(const TTableInfo& table, TCartService& cart, std::string& message,
                         int64_t& revision, int32_t& guestCount) override;
  bool SaveTableOrder(const TTableInfo& table, int32_t guestCount, const TCartLineList& lines,
                      const TOrderDiscountState& orderDiscount, int64_t expectedRevision,
                      TSubTableSaveResult& result) override;
  bool FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision, std::string& tableName,
                               std::string& tableId, std::string& code,
                               std::vector<TTablePriorPaymentEntry>& priorPayments) override;
  void RequestInterimBillOnMain(const std::string& tableOrderId, const std::string& requestId,
                                int32_t& printedSecondsAgo, std::string& code, bool force,
                                bool localAttemptFailed) override;
  bool TakeMainCatalog(bool force, TCatalogTakeDone onDone) override;
};

class ITableKitchenService {
 public:
  virtual ~ITableKitchenService() = default;
  // Kitchen tickets of what a save changed against the previous snapshot.
  virtual bool PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot& previous, const std::string& tableId,
                                        std::string& error) = 0;
  // The draft of the table's active order for its void slip.
  virtual bool PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) = 0;
  // Inside the cancel's write: the void tickets go to the print pool, which
  // journals them in that write while it stages them and prints them once
  // it committed. False (with the message) when some could not be queued.
  virtual bool PrintKitchenVoid(const TOrderDraft& draft, const TActiveTableOrderSnapshot& snapshot,
                                std::string& error) = 0;
  // The table board should read the tables again.
  virtual void NotifyTablesChanged() = 0;
};

// The hub's table-order service: the kitchen delta of a save, the void of
// a cancelled table, and the tables-changed notice.
class THubTableKitchenService : public ITableKitchenService {
 public:
  bool PrintKitchenDeltaForSave(const TActiveTableOrderSnapshot& previous, const std::string& tableId,
                                std::string& error) override;
  bool PrepareKitchenVoid(const std::string& tableId, TOrderDraft& draft) override;
  bool PrintKitchenVoid(const TOrderDraft& draft, const TActiveTableOrderSnapshot& snapshot,
                        std::string& error) override;
  void NotifyTablesChanged() override;
};

}  // namespace varnel
