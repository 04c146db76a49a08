#pragma once
// Data access for remaining quantities: the count on the menu row, the event
// ledger, the outbox the back-office sync sends, payment guards and claims of
// back-office adjustments. No state; one statement per operation. Writes
// join the caller's write transaction, or run in their own.
#include <map>
#include <string>
#include <vector>

#include "data/MenuRemainingQtyTypes.h"

namespace varnel {

class TMenuRemainingQtyRepository {
 public:
  // False, with a cleared state, for a blank id or no row.
  bool TryGetMenuState(const std::string& menuId, TMenuRemainingQtyState& state);
  // The states of the given menus read in one statement, by menu id; blank
  // ids and menus without a row have no entry.
  void GetMenuStates(const std::vector<std::string>& menuIds, std::map<std::string, TMenuRemainingQtyState>& states);
  bool HasIdempotencyKey(const std::string& key);
  int32_t SumRestored(const std::string& settlementKey, const std::string& menuId);
  // The absolute delta of the first sale decrement; 0 without one.
  int32_t FirstDecrementQty(const std::string& settlementKey, const std::string& menuId);
  void ListDecrementsForOrder(const std::string& orderId, std::vector<TMenuRemainingDecrementRef>& refs);
  // Oldest first; a limit below 1 means 50.
  void ListPendingOutbox(int limit, std::vector<TMenuRemainingOutboxRow>& rows);
  bool TryGetPaymentGuard(const std::string& paymentAttemptId, std::string& settlementKey,
                          std::string& tableOrderId, std::string& requirementsJson);

  void UpdateMenuRemaining(const std::string& menuId, int32_t remainingQty, int32_t revision,
                           const std::string& updatedAt);
  // A repeated idempotency key raises (UNIQUE constraint).
  void InsertEvent(const std::string& eventId, const std::string& menuId, const std::string& eventType,
                   int32_t qtyDelta, int32_t balanceAfter, int32_t revisionAfter, const std::string& orderId,
                   const std::string& tableOrderId, const std::string& settlementKey,
                   const std::string& lineMenuKey, const std::string& adjustmentId,
                   const std::string& idempotencyKey, const std::string& restorePolicy,
                   const std::string& reasonCode, const std::string& note, const std::string& source,
                   const std::string& actor, const std::string& createdAt);
  void InsertOutbox(const std::string& outboxId, const std::string& payloadJson, const std::string& createdAt);
  void MarkOutboxSent(const std::string& outboxId, const std::string& sentAt);
  // A second guard for the same attempt keeps the first row's id and time.
  void UpsertPaymentGuard(const std::string& guardId, const std::string& paymentAttemptId,
                          const std::string& settlementKey, const std::string& tableOrderId,
                          const std::string& requirementsJson, const std::string& createdAt);
  // The stored claim of a back-office adjustment: false when there is none.
  bool TryGetAdjustmentClaim(const std::string& adjustmentId, std::string& status, std::string& resultJson);
  // claimed_at keeps its first value.
  void UpsertAdjustmentClaim(const std::string& adjustmentId, const std::string& status,
                             const std::string& resultJson, const std::string& appliedEventId,
                             const std::string& claimedAt, const std::string& completedAt);
};

}  // namespace varnel
