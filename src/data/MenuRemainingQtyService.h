#pragma once
// The rules of menus that track a remaining quantity: the shortage check
// before payment, payment guards, the decrement when a sale is settled, the
// give-back on refund and count changes made here or by the back office.
// Every change of a count goes through ApplyEvent, which writes the menu row,
// a ledger event with an idempotency key and an outbox message. The writing
// operations join the caller's write transaction (the checkout holds one);
// without one each runs in its own, whole or not at all.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/MenuRemainingQtyRepository.h"
#include "data/MenuRemainingQtyTypes.h"

namespace varnel {

class TMenuRemainingQtyService {
 public:
  // Without a repository the service makes and owns one; a given one stays the caller's.
  explicit TMenuRemainingQtyService(TMenuRemainingQtyRepository* repository = nullptr);
  ~TMenuRemainingQtyService();
  TMenuRemainingQtyService(const TMenuRemainingQtyService&) = delete;
  TMenuRemainingQtyService& operator=(const TMenuRemainingQtyService&) = delete;

  // True when nothing is short.
  bool CheckShortages(const std::vector<TMenuRemainingSaleLine>& lines,
                      std::vector<TMenuRemainingShortage>& shortages);
  void FormatShortageMessage(const std::vector<TMenuRemainingShortage>& shortages, std::string& text);
  // Some line's menu exists and tracks its remaining quantity.
  bool HasTrackedMenus(const std::vector<TMenuRemainingSaleLine>& lines);
  bool TableOrderHasTrackedMenus(const std::string& tableOrderId);

  void RegisterPaymentGuard(const std::string& paymentAttemptId, const std::string& settlementKey,
                            const std::string& tableOrderId, const std::vector<TMenuRemainingSaleLine>& lines);
  bool LoadPaymentGuard(const std::string& paymentAttemptId, std::string& settlementKey, std::string& tableOrderId,
                        std::vector<TMenuRemainingSaleLine>& lines);

  // A settlement key takes a menu's quantity once; a repeat is ignored.
  void DecrementForSale(const std::string& settlementKey, const std::string& orderId,
                        const std::string& tableOrderId, const std::vector<TMenuRemainingSaleLine>& lines);
  // Gives back everything the order's sale decrements took (once).
  void RestoreForSettlement(const std::string& orderId, const std::string& reasonCode, const std::string& note,
                            const std::string& actor);
  void AdjustLocal(const TMenuRemainingAdjustRequest& request, int32_t& balance, int32_t& revision);

  void ApplyEvent(const std::string& menuId, const std::string& eventType, int32_t qtyDelta,
                  const std::string& orderId, const std::string& tableOrderId, const std::string& settlementKey,
                  const std::string& adjustmentId, const std::string& idempotencyKey,
                  const std::string& restorePolicy, const std::string& reasonCode, const std::string& note,
                  const std::string& source, const std::string& actor, int32_t& balanceAfter,
                  int32_t& revisionAfter, std::string& eventId);
  void RestoreOne(const std::string& settlementKey, const std::string& orderId, const std::string& menuId,
                  int32_t quantity, const std::string& reasonCode, const std::string& note,
                  const std::string& actor);

  // The outbox message of a count change:
  // {"menuId":"…","remainingQty":n,"revision":n,"updatedAt":"…"}.
  static std::string BuildOutboxPayload(const std::string& menuId, int32_t remainingQty, int32_t revision,
                                        const std::string& updatedAt);
  // {"balanceAfter":n,"revisionAfter":n}.
  static std::string BuildClaimResult(int32_t balanceAfter, int32_t revisionAfter);

  TMenuRemainingQtyRepository& Repository() { return *repository_; }

 private:
  void ReadStates(const std::vector<TMenuRemainingSaleLine>& lines,
                  std::map<std::string, TMenuRemainingQtyState>& states);

  TMenuRemainingQtyRepository* repository_;
  std::unique_ptr<TMenuRemainingQtyRepository> owned_;
};

}  // namespace varnel
