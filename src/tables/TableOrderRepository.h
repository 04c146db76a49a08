#pragma once
// The active table order store: one open bill per table, guarded by an
// optimistic revision. It starts no transaction; callers run each change
// inside their own write.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "data/TableLayoutTypes.h"
#include "data/TaxTypes.h"

namespace varnel {

struct TTableOrderLineOptionSnapshot {
  std::string OptionGroupId;
  std::string OptionItemId;
  std::string OptionGroupName;
  std::string OptionItemName;
  int64_t PriceDelta = 0;
  int32_t Quantity = 0;
};

struct TTableOrderLineSnapshot {
  std::string TableOrderItemId;
  std::string MenuId;
  std::string MenuName;
  int64_t UnitPrice = 0;
  // The unpaid rest in an active order's snapshot, whose discounts are then
  // the rest's share of the line's (CutCartLine); every unit in LoadOrderedLine.
  int32_t Quantity = 0;
  int32_t PaidQuantity = 0;
  std::vector<TTableOrderLineOptionSnapshot> Options;
  TLineDiscountState AutoDiscount;
  TLineDiscountState ManualDiscount;
  TTaxTreatment TaxTreatment = TTaxTreatment::ttTaxable;
  std::string TaxDefinitionCode;
  std::string TaxDefinitionId;
  int32_t TaxRateBp = 0;
  bool HasTaxRate = false;
  bool IsTakeaway = false;
};

struct TActiveTableOrderSnapshot {
  bool Found = false;
  std::string TableOrderId;
  std::string TableId;
  std::string OrderId;
  int32_t GuestCount = 0;
  int64_t TotalAmount = 0;
  std::string Status;
  int64_t LocalRevision = 0;
  std::string UpdatedAt;
  TOrderDiscountState OrderDiscount;
  std::vector<TTableOrderLineSnapshot> Lines;
};

struct TTableSettlementRow {
  std::string OrderId;
  std::string SettlementKind;
  std::string MetaJson;
  bool IsPaid = false;
};

// The line as the cart holds it, at the snapshot's quantity: price, options,
// discounts and tax.
TCartLine CartLineOf(const TTableOrderLineSnapshot& line);

class TTableOrderRepository {
 public:
  void LoadActiveTableOrder(const std::string& tableId, TActiveTableOrderSnapshot& snapshot);
  // The same without its lines: for a check of its revision or ids.
  void LoadActiveTableOrderHead(const std::string& tableId, TActiveTableOrderSnapshot& snapshot);
  // The active order of the table that holds this table order, only when it
  // is this table order; otherwise (and for a blank id) an empty snapshot.
  void LoadActiveSnapshotOfTableOrder(const std::string& tableOrderId, TActiveTableOrderSnapshot& snapshot);
  void GetTableIdOfTableOrder(const std::string& tableOrderId, TActiveTableOrderSnapshot& snapshot) {
    LoadActiveSnapshotOfTableOrder(tableOrderId, snapshot);
  }
  // False with newRevision 0 and nothing written when expectedRevision (-1: no
  // guard) no longer matches the stored order, or names an order that is gone.
  bool SaveActiveTableOrder(const std::string& storeProfileId, const std::string& tableId, const std::string& orderId,
                            int32_t guestCount, int64_t totalAmount, const TOrderDiscountState& orderDiscount,
                            TCartLineList& lines, int64_t expectedRevision, int64_t& newRevision);
  void SaveActiveTableOrderOrRaise(const std::string& storeProfileId, const std::string& tableId,
                                   const std::string& orderId, int32_t guestCount, int64_t totalAmount,
                                   const TOrderDiscountState& orderDiscount, TCartLineList& lines);
  bool HasActiveTableOrder(const std::string& tableId);
  // The store has a table of this id (its layouts hold it).
  bool TableExists(const std::string& tableId);
  int32_t CountActiveTableOrders(const std::string& tableId);
  // Table orders in status "active", over all tables and stores.
  static int CountAllActiveTableOrders();
  void ListTableOrdersUpdatedSince(const std::string& storeProfileId, const std::string& sinceUpdatedAt,
                                   std::vector<TActiveTableOrderSnapshot>& rows);
  void CloseActiveTableOrder(const std::string& tableId, const std::string& orderId);
  int32_t CloseStaleActiveTableOrders();

  // Part payments of a table order.
  void InsertSettlement(const std::string& tableOrderId, const std::string& orderId, const std::string& settlementKind,
                        int32_t guestCount, int32_t shareCount, int64_t quotedAmount,
                        const std::string& paymentAttemptId, const std::string& metaJson);
  void ListSettlements(const std::string& tableOrderId, std::vector<TTableSettlementRow>& rows);
  // True only while the settlement found is not completely refunded.
  bool FindSettlementByOrderId(const std::string& orderId, std::string& settlementId, std::string& settlementKind,
                               std::string& tableOrderId, std::string& refundStatus, std::string& metaJson);
  void GetLatestOpenSettlementOrderId(const std::string& tableOrderId, std::string& orderId);
  void SetSettlementRefundStatus(const std::string& settlementId, const std::string& refundStatus);
  void MarkSettlementRefunded(const std::string& settlementId, const std::string& refundedAt);
  // A refunded part whose table order could not be made active again: the
  // part then names the order that still owes.
  void MarkSettlementReopenRefused(const std::string& settlementId, const std::string& at);
  bool HasOpenSplitSettlement(const std::string& tableOrderId);
  bool HasOpenPrePayment(const std::string& tableOrderId);
  void ListPaidPrePaymentOrderIds(const std::string& tableOrderId, std::vector<std::string>& orderIds);
  int32_t GetPaidShareCount(const std::string& tableOrderId);
  int32_t GetEqualSplitGuestCount(const std::string& tableOrderId);
  int64_t GetRemainingAmount(const std::string& tableOrderId);
  // What the paid parts not refunded came to, all of them or those that
  // paid no items (a prepayment, shares by amount or equal, the balance).
  int64_t GetPaidPartsAmount(const std::string& tableOrderId, bool besideItemsOnly = false);
  // What a closed table order still owes (its total less the parts paid and
  // not refunded); 0 for an order that is active again or is missing.
  int64_t GetOwedByClosedTableOrder(const std::string& tableOrderId);
  // The current name of the table the order sits at; empty when unknown.
  std::string GetTableNameOfTableOrder(const std::string& tableOrderId);
  int64_t GetRemainingAmountForTable(const std::string& tableId);
  int64_t GetSettledAmountForTable(const std::string& tableId);
  // Both raise the owning order's revision, so an editor's older view is refused.
  void AddPaidQuantity(const std::string& tableOrderItemId, int32_t delta);
  void SubtractPaidQuantity(const std::string& tableOrderItemId, int32_t delta);
  int32_t GetUnpaidItemQuantity(const std::string& tableOrderItemId);
  // The item of that table order as ordered, every unit in Quantity beside
  // the paid ones, with the line's own discounts (its options are not read:
  // the division of a line needs none); false when it holds none.
  bool LoadOrderedLine(const std::string& tableOrderId, const std::string& tableOrderItemId,
                       TTableOrderLineSnapshot& line);
  // The item is a line of that table order (ids compared exactly).
  bool IsItemOfTableOrder(const std::string& tableOrderId, const std::string& tableOrderItemId);
  // The stored revision of a table order in any status; -1 when there is none.
  int64_t GetLocalRevision(const std::string& tableOrderId);
  bool HasPaidItems(const std::string& tableOrderId);
  // False with reason "not_found" (no closed order of that id) or
  // "active_order_exists" (the table already has another active order).
  bool ReopenTableOrder(const std::string& tableOrderId, std::string& reason);
  bool CancelActiveTableOrder(const std::string& tableId, int64_t expectedRevision, std::string& reason);

  // Table moves. A validation answers a check code (0: the move may go
  // ahead) and never raises for a refused move. The writes start no
  // transaction and may leave partial changes when they answer false: the
  // caller rolls back. Each write raises the revision of every table order it
  // changes, so an editor's older view of it is refused.
  uint8_t ValidateTableTransfer(const std::string& fromTableId, const std::string& toTableId,
                                std::string& tableOrderId);
  bool MoveTableOrderToTable(const std::string& tableOrderId, const std::string& toTableId);
  uint8_t ValidateTableMerge(const std::string& primaryTableId, const std::string& secondaryTableId,
                             std::string& primaryTableOrderId, std::string& secondaryTableOrderId,
                             TActiveTableOrderSnapshot& primarySnapshot, TActiveTableOrderSnapshot& secondarySnapshot);
  bool MergeTableOrders(const std::string& primaryTableOrderId, const std::string& secondaryTableOrderId,
                        int32_t guestCount, int64_t totalAmount);
  // Code 14 after the others: a part of a line would change what the two
  // tables owe together (an automatic discount neither part still earns).
  uint8_t ValidateTableSplit(const std::string& fromTableId, const std::string& toTableId,
                             const std::vector<TSplitItemInput>& items, std::string& tableOrderId,
                             TActiveTableOrderSnapshot& snapshot, std::string& storeProfileId);
  bool SplitTableOrder(const std::string& sourceTableOrderId, const std::string& fromTableId,
                       const std::string& toTableId, const std::string& storeProfileId,
                       const std::vector<TSplitItemInput>& items, std::string& newTableOrderId);
  bool SetTableOrderOrderId(const std::string& tableOrderId, const std::string& orderId);
  // The total as the order row computes it (tax, service charge, rounding).
  bool SetTableOrderTotal(const std::string& tableOrderId, int64_t totalAmount);
  void GetStoreProfileIdOfTableOrder(const std::string& tableOrderId, std::string& storeProfileId);
  // The lines' net amounts: no order discount, service charge or tax.
  int64_t ComputeTableOrderTotal(const std::string& tableOrderId);
  // Copies Quantity of the line to the table order, its discounts as stored.
  // The allocated amounts belong to the whole line: the copy takes its share
  // of them (rounded down); a split leaves the rest on the line. newItemId,
  // when given, receives the copy's id.
  bool CopyItemToTableOrder(const std::string& itemId, const std::string& destTableOrderId, int32_t quantity,
                            std::string* newItemId = nullptr);
  void RekeyTableOrderItems(const std::string& tableOrderId);
};

}  // namespace varnel
