// The table order behind the cart: restoring it into the cart, saving it
// under the revision it was loaded with, cancelling it, and the table
// amounts the guards and checkouts ask for.
#include <exception>
#include <stdexcept>

#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/SalesSyncSignal.h"
#include "core/StoreContextService.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "data/OrderRule.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "i18n/UiText.h"
#include "printing/ReceiptTableContextService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel {

namespace {

// The save's own write or, inside a caller's write (the web-order loop
// records a command's result with it), a savepoint of that write: a failed
// save takes back only what it wrote, and commits nothing of its caller.
class TSaveWrite {
 public:
  void Start() {
    // Decided once and remembered, so that Commit and Rollback end the same kind of write that
    // Start opened.
    joined_ = dmDatabase->IsWriteActive();
    if (joined_)
      dmDatabase->Connection().ExecuteDirect("SAVEPOINT save_table_order");
    else
      dmDatabase->StartWrite();
    // Set after the write has opened. If opening throws, Rollback does nothing and leaves a
    // caller's write alone.
    started_ = true;
  }
  void Commit() {
    if (joined_)
      dmDatabase->Connection().ExecuteDirect("RELEASE save_table_order");
    else
      dmDatabase->CommitWrite();
    // Cleared last: if the commit or release throws, the write still counts as started and the
    // caller's Rollback can undo it.
    started_ = false;
  }
  void Rollback() {
    // Lets a catch block call Rollback without knowing how far the save came; before Start or
    // after Commit it has no effect.
    if (!started_) return;
    started_ = false;
    if (joined_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint in place, so a RELEASE has to
      // follow to remove it from the caller's write.
      dmDatabase->ExecRawQuiet("ROLLBACK TO save_table_order");
      dmDatabase->ExecRawQuiet("RELEASE save_table_order");
    } else {
      dmDatabase->RollbackWrite();
    }
  }

 private:
  bool joined_ = false;
  bool started_ = false;
};

}  // namespace

std::string TSalesFlowService::TableOrderConflictMessage() {
  if (TWebOrderSettingsService::IsWebOrderModeActive())
    return UiText("웹 오더에서 먼저 이 주문이 변경되었습니다. 화면을 새로고침한 뒤 다시 시도해 주세요.",
                  "A web order changed this table order first. Refresh the screen and try again.");
  return UiText("다른 단말에서 테이블 주문이 변경되었습니다. 화면을 새로고침한 뒤 다시 시도해 주세요.",
                "Another terminal changed this table order. Refresh the screen and try again.");
}

bool TSalesFlowService::RestoreActiveTableOrder(const std::string& tableId, int32_t& guestCount) {
  TActiveTableOrderSnapshot snapshot;
  TableOrderRepository->LoadActiveTableOrder(tableId, snapshot);
  return RestoreActiveTableOrder(snapshot, guestCount);
}

bool TSalesFlowService::RestoreActiveTableOrder(const TActiveTableOrderSnapshot& snapshot, int32_t& guestCount) {
  // Without an active table order the guest count is 0 and the method returns false, with the
  // cart, the customer and the order id as they were.
  guestCount = 0;
  if (!snapshot.Found) return false;
  const std::string& tableId = snapshot.TableId;
  guestCount = snapshot.GuestCount;
  // SaveTableOrderChecked passes this revision on, so a save is accepted only if the table order
  // is still the one loaded here.
  ExpectedTableOrderRevision = snapshot.LocalRevision;

  OrderId = snapshot.OrderId;
  if (IsBlank(OrderId)) {
    // Items saved before the table order was linked still name their order.
    std::vector<std::string> itemIds;
    for (const auto& line : snapshot.Lines) itemIds.push_back(line.TableOrderItemId);
    OrderRepository->FindOrderIdByItemIds(itemIds, OrderId);
  }
  // Last resort when neither the table order nor its items name an order. A fresh id lets the next
  // save create the order and link it.
  if (IsBlank(OrderId)) OrderId = TAppId::NewId();
  // Each write of a sub terminal restores the order first: counted for the device.
  LogDeviceLine("[RestoreActiveTableOrder]", "[RestoreActiveTableOrder] table=" + tableId + " snapshot_order_id=" +
                                                 snapshot.OrderId + " active_order_id=" + OrderId +
                                                 " items=" + std::to_string(snapshot.Lines.size()));

  // From here on the state of the previously open order is dropped: approvals, saved quantities,
  // numbers, customer, coupon and cart. Order numbers are ensured after the reset and after
  // OrderId is settled, so they belong to the restored order.
  ApprovalOutcomes.clear();
  SavedLineQuantities->clear();
  ResetOrderNumbers();
  ClearCustomer();
  EnsureOrderNumbers(TStoreContextService::GetStoreId());
  ClearCoupon();
  Cart->Clear();

  // The member is kept in the table's own order row, which every save writes.
  TOrderDraft draft;
  // Looks for the draft by order id first and by table order id second. If neither is found, the
  // customer stays cleared and the restore goes on.
  if (OrderRepository->LoadOrderDraft(OrderId, false, draft) ||
      OrderRepository->LoadOrderDraft(snapshot.TableOrderId, true, draft)) {
    CustomerId = draft.CustomerId;
    CustomerName = draft.CustomerName;
    CustomerPhone = draft.CustomerPhone;
    CustomerPointBalance = 0;
    RefreshCustomerPoints();
  }

  {
    // The bulk append ends with this block, so it is finished before the range check and the order
    // discount below work on the cart.
    TCartBulkAppend bulk(*Cart);
    for (const TTableOrderLineSnapshot& line : snapshot.Lines) {
      std::vector<TCartLineOption> options;
      for (const TTableOrderLineOptionSnapshot& o : line.Options)
        options.push_back({o.OptionGroupId, o.OptionItemId, o.OptionGroupName, o.OptionItemName, o.PriceDelta,
                           o.Quantity});
      // The stored item id goes along with the line, so the restored line stays tied to its table
      // order item instead of looking like a new one.
      TCartLine& restored = Cart->AppendLine(line.MenuId, line.MenuName, line.UnitPrice, options, line.Quantity,
                                             line.AutoDiscount, line.ManualDiscount, line.TableOrderItemId,
                                             line.TaxTreatment, line.TaxDefinitionId);
      // The next save writes the flag back; the kitchen and the receipt print it.
      restored.IsTakeaway = line.IsTakeaway;
    }
  }
  // Checked once over the complete cart, since stored amounts come from the database and have not
  // passed through input on this screen.
  CheckCartAmountsInRange(Cart->Lines);
  Cart->SetOrderDiscount(snapshot.OrderDiscount);
  return true;
}

bool TSalesFlowService::SaveCurrentTableOrder(const std::string& storeProfileId, const std::string& tableId,
                                              int32_t guestCount, const std::string& orderType,
                                              const std::string& salesChannel, int64_t expectedRevision,
                                              int64_t& newRevision) {
  // Builds the draft anew on each pass, because skipping a taken display number changes what goes
  // into it. A false from the store step is a refused revision and is returned at once: trying
  // again with the same revision could not succeed.
  for (int retries = 0;;) {
    TOrderDraft draft;
    BuildTableOrderDraft(storeProfileId, tableId, guestCount, orderType, salesChannel, draft);
    try {
      return StoreTableOrderDraft(draft, storeProfileId, tableId, guestCount, expectedRevision, newRevision);
    } catch (const EOrderRuleBreach&) {
      // A broken order rule is an answer for the user, so it passes through without a retry and
      // without an incident report.
      throw;
    } catch (const std::exception& e) {
      // Two retries are allowed. A number conflict on the first and second attempt skips to
      // another number; a third conflict is reported and thrown like any other failure.
      if (IsDisplayOrderNoConflict(e.what()) && retries < 2) {
        ++retries;
        SkipTakenDisplayNumber(storeProfileId);
        continue;
      }
      ReportTableOrderSaveFailure();
      throw;
    }
  }
}

void TSalesFlowService::BuildTableOrderDraft(const std::string& storeProfileId, const std::string& tableId,
                                             int32_t guestCount, const std::string& orderType,
                                             const std::string& salesChannel, TOrderDraft& draft) {
  BuildOrderDraft(storeProfileId, draft);
  draft.OrderType = orderType;
  draft.SalesChannel = salesChannel;
  // Overrides what BuildOrderDraft filled in: a saved table order is still unpaid, so it must not
  // carry a payment method.
  draft.PaymentMethod.clear();
  draft.PaymentStatus = "pending";
  TReceiptTableContextService::FillTableContext(draft, tableId);
  draft.GuestCount = guestCount;
  CopyEmployeeToDraft(draft);
}

// Returns false when the table order is no longer the one that was loaded, and throws when the
// write itself fails. On false newRevision stays 0, so read it only after true.
bool TSalesFlowService::StoreTableOrderDraft(const TOrderDraft& draft, const std::string& storeProfileId,
                                             const std::string& tableId, int32_t guestCount,
                                             int64_t expectedRevision, int64_t& newRevision) {
  newRevision = 0;
  TActiveTableOrderSnapshot current;
  TableOrderRepository->LoadActiveTableOrderHead(tableId, current);
  if (current.Found) {
    // A negative revision stands for none known, which cannot match an existing table order. For a
    // table without an active order the whole block is skipped and the save creates one.
    if (expectedRevision < 0) return false;
    if (current.LocalRevision != expectedRevision) return false;
    // A matching revision is not enough if the table now belongs to another order. The ids are
    // compared only when both are present, because a table order may not be linked yet.
    if (!IsBlank(current.OrderId) && !IsBlank(OrderId) && !SameTextAscii(current.OrderId, OrderId)) return false;
    // Paid lines stay as they were paid; only the member can still change.
    if (TableOrderRepository->HasPaidItems(current.TableOrderId)) {
      DbWrite([&] { OrderRepository->UpdateOrderCustomer(current.OrderId, CustomerId, CustomerName, CustomerPhone); });
      // The table order itself was not written here, so its revision stays the same and the caller
      // can go on saving with it.
      newRevision = current.LocalRevision;
      return true;
    }
  }
  // Every terminal reads a table's total: one past the order rule is not
  // stored, unless it is what the table already owed or less (an order
  // kept from before the rule can still be brought down).
  if (draft.Totals.Total > kMaxOrderAmount && !(current.Found && draft.Totals.Total <= current.TotalAmount))
    throw EOrderRuleBreach(TOrderRuleBreach::OrderTotal);
  LogLine("[SaveCurrentTableOrder] table=" + tableId + " active_order_id=" + draft.OrderId +
          " cart_items=" + std::to_string(Cart->Lines.size()) + " expected_rev=" + std::to_string(expectedRevision));
  TSaveWrite write;
  try {
    write.Start();
    // The order and the table order are stored in one write, so neither can be stored without the
    // other.
    OrderRepository->SaveOrder(draft, Cart->Lines);
    int64_t revision = 0;
    // The expected revision is passed into the write as well, because the check above ran before
    // the write began and another terminal may have saved in between. A refusal here takes back
    // the order saved just before.
    if (!TableOrderRepository->SaveActiveTableOrder(storeProfileId, tableId, draft.OrderId, guestCount,
                                                    draft.Totals.Total, Cart->OrderDiscount, Cart->Lines,
                                                    expectedRevision, revision)) {
      write.Rollback();
      return false;
    }
    write.Commit();
    newRevision = revision;
    // Moves on with the save; the next one from this service would otherwise still expect the old
    // revision and be refused.
    ExpectedTableOrderRevision = revision;
    return true;
  } catch (...) {
    write.Rollback();
    throw;
  }
}

void TSalesFlowService::ReportTableOrderSaveFailure() {
  DiagIncidentBus::Report("order", "error", "save_table_order", "{}", "SaveCurrentTableOrder transaction rolled back.");
}

void TSalesFlowService::SaveTableOrderChecked(const std::string& storeProfileId, const std::string& tableId,
                                              int32_t guestCount, const std::string& orderType,
                                              const std::string& salesChannel) {
  // Turns a refused revision into an exception, for callers that cannot go on without the save.
  // The new revision needs no return, since the store step has already put it into
  // ExpectedTableOrderRevision.
  int64_t revision = 0;
  if (!SaveCurrentTableOrder(storeProfileId, tableId, guestCount, orderType, salesChannel, ExpectedTableOrderRevision,
                             revision))
    throw ETableOrderRevisionConflict(TableOrderConflictMessage());
}

bool TSalesFlowService::CancelActiveTableOrder(const std::string& tableId, std::string& reason,
                                               int64_t expectedRevision) {
  reason.clear();
  if (IsBlank(tableId)) {
    reason = "not_found";
    return false;
  }
  // Cancelling needs the revision that the caller has seen; a negative one is refused before a
  // write is opened.
  if (expectedRevision < 0) {
    reason = "revision_conflict";
    return false;
  }
  bool cancelled = false;
  // Joins the caller's write (which may carry the kitchen's void tickets);
  // a refusal writes nothing.
  const bool started = DbBeginWrite();
  try {
    cancelled = TableOrderRepository->CancelActiveTableOrder(tableId, expectedRevision, reason);
    if (cancelled)
      DbCommitIfStarted(started);
    else
      DbRollbackIfStarted(started);
  } catch (...) {
    // Undoes the write only if this method opened it. Inside a caller's write the exception goes
    // on, and the caller decides about the whole.
    DbRollbackIfStarted(started);
    throw;
  }
  if (cancelled) TSalesSyncSignal::MarkSalesDataChanged();
  return cancelled;
}

void TSalesFlowService::ListTablePrePayments(const std::string& tableId,
                                             std::vector<TTablePriorPaymentEntry>& entries) {
  std::string tableOrderId;
  GetActiveTableOrderId(tableId, tableOrderId);
  ListPrePaymentEntries(tableOrderId, entries);
}

// May be 0 or less when the table is paid up, so callers test for <= 0 and do not compare with 0
// alone.
int64_t TSalesFlowService::GetTableRemainingAmount(const std::string& tableId) {
  return DutchPayService->GetTableBalance(tableId);
}

int64_t TSalesFlowService::GetTableSettledAmount(const std::string& tableId) {
  return TableOrderRepository->GetSettledAmountForTable(tableId);
}

// Leaves the id empty for a blank table id and for a table without an active order. The callers
// use that as their sign that there is nothing to ask for.
void TSalesFlowService::GetActiveTableOrderId(const std::string& tableId, std::string& tableOrderId) {
  tableOrderId.clear();
  if (IsBlank(tableId)) return;
  TActiveTableOrderSnapshot snapshot;
  TableOrderRepository->LoadActiveTableOrder(tableId, snapshot);
  if (snapshot.Found) tableOrderId = snapshot.TableOrderId;
}

bool TSalesFlowService::HasOpenSplit(const std::string& tableId) {
  std::string tableOrderId;
  GetActiveTableOrderId(tableId, tableOrderId);
  // The empty test comes first, so the repository is not asked about a blank table order.
  return !tableOrderId.empty() && TableOrderRepository->HasOpenSplitSettlement(tableOrderId);
}

bool TSalesFlowService::IsPrepaidInFull(const std::string& tableId) {
  if (IsBlank(tableId)) return false;
  std::string tableOrderId;
  GetActiveTableOrderId(tableId, tableOrderId);
  if (tableOrderId.empty()) return false;
  // A balance of 0 alone would also fit a table whose order costs nothing, so an open pre-payment
  // is required too. An order of 20000 with 20000 prepaid counts; with 15000 prepaid, 5000 remains
  // and it does not. BuildBalanceCore tests the same pair before it allows a close at amount 0.
  return GetTableRemainingAmount(tableId) <= 0 && TableOrderRepository->HasOpenPrePayment(tableOrderId);
}

}  // namespace varnel
