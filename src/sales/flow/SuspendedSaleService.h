#pragma once
// Brings a held sale back into the sale of this terminal and keeps the
// terminal's held-sale slot consistent afterwards. A restore binds the held
// row to the terminal and to the order id the sale will carry; the paid
// checkout deletes the row itself. Otherwise the row is settled from the
// stored payment state of that order alone (a terminal can stop at any
// time): after a restart it is deleted once the order is paid and returned
// to held when nothing was paid; an operator's decision on a card attempt
// settles it through ResolveAfterPayment. No operation here raises: every
// failure is in the result. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "data/SuspendedSaleRepository.h"
#include "data/SuspendedSaleTransactionScope.h"
#include "sales/SuspendedSaleGuardService.h"

namespace varnel {

class TSalesFlowService;

struct TRestoreSaleResult {
  bool Success = false;
  uint8_t Code = 0;  // the guard's eligibility code; 12 not found or failed
  std::string SuspendedSaleId;
  std::string RestoredOrderId;
  std::string Message;
  std::vector<TSuspendedSaleNotice> Notices;
};

struct TRestartReclaimResult {
  bool Success = false;
  uint8_t Code = 0;  // the payment class 0, 1 or 2; 2 after an error
  std::string SuspendedSaleId;
  std::string RestoredOrderId;
  std::string Message;
};

struct THoldSaleResult {
  bool Success = false;
  uint8_t Code = 0;
  std::string SuspendedSaleId;
  std::string Message;
};

// What an operator decided about the payment of a restored sale.
namespace HeldSaleOutcome {
inline constexpr uint8_t kPaid = 0;
inline constexpr uint8_t kNotPaid = 1;
inline constexpr uint8_t kUnresolved = 2;
}  // namespace HeldSaleOutcome

class TSuspendedSaleService {
 public:
  // Raises std::invalid_argument "Suspended-sale dependencies are required",
  // "Store profile id is required" or "Terminal id is required".
  TSuspendedSaleService(ISuspendedSaleTransactionScopeRef scope, const std::string& terminalId,
                        const std::string& storeProfileId, TSalesFlowService* salesFlow,
                        ISuspendedSaleGuardServiceRef guard, ISuspendedSaleRepositoryRef repository);

  void RestoreHeldSale(const std::string& suspendedSaleId, TRestoreSaleResult& result);
  void ReclaimAfterRestart(TRestartReclaimResult& result);
  // Builds its own objects for this installation's slot; nothing on a sub
  // terminal or without a store or terminal id.
  static void RecoverAfterRestart(TRestartReclaimResult& result);
  // Joins the caller's write transaction; Success false tells the caller to
  // roll its own transaction back.
  void ResolveAfterPayment(const std::string& suspendedSaleId, uint8_t outcome, THoldSaleResult& result,
                           int64_t expectedRevision);

  const std::string& GetCurrentRestoredSaleId() const { return CurrentRestoredSaleId; }

 private:
  ISuspendedSaleTransactionScopeRef Scope;
  ISuspendedSaleRepositoryRef Repository;
  ISuspendedSaleGuardServiceRef Guard;
  TSalesFlowService* SalesFlow;
  std::string StoreProfileId;
  std::string TerminalId;
  std::string CurrentRestoredSaleId;
};

}  // namespace varnel
