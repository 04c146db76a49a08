#pragma once
// suspended_sales: held sales, one row each, bound to a store profile and a
// terminal. A row is "held" while it waits and "restored" while the sale it
// became is being paid on the terminal that restored it (one such row per
// terminal). Every write runs inside the scope's healthy write transaction
// and is guarded by the row's expected revision; any failed or lost write
// poisons the scope, so the caller can only roll back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/SuspendedSaleTransactionScope.h"
#include "data/SuspendedSaleTypes.h"

namespace varnel {

class TSqlQuery;

class ISuspendedSaleRepository {
 public:
  virtual ~ISuspendedSaleRepository() = default;
  // Newest first, ties by id; page from 0, page size 1..100.
  virtual std::vector<TSuspendedSaleSummary> ListHeldPage(const std::string& storeProfileId, int32_t page,
                                                          int32_t pageSize) = 0;
  virtual int64_t CountHeld(const std::string& storeProfileId) = 0;
  virtual bool FindHeld(const std::string& storeProfileId, const std::string& suspendedSaleId,
                        TSuspendedSaleRecord& record) = 0;
  virtual bool FindRestoredForTerminal(const std::string& storeProfileId, const std::string& terminalId,
                                       TSuspendedSaleRecord& record) = 0;
  virtual bool InsertHeld(const TSuspendedSaleRecord& record) = 0;
  // Moves a held row to the restoring terminal with the order it became.
  virtual bool MarkRestored(const std::string& storeProfileId, const std::string& suspendedSaleId,
                            const std::string& restoredAt, const std::string& restoredOrderId,
                            const std::string& terminalId, int64_t expectedRevision) = 0;
  // Returns the terminal's restored row to held with a fresh payload.
  virtual bool ReclaimToHeld(const std::string& storeProfileId, const std::string& terminalId,
                             const TSuspendedSalePayload& payload, const std::string& updatedAt,
                             int64_t expectedRevision, const std::string& suspendedSaleId) = 0;
  // A restored row only by its own terminal; a held row by any.
  virtual bool DeleteByRevision(const std::string& storeProfileId, const std::string& suspendedSaleId,
                                const std::string& terminalId, int64_t expectedRevision, const std::string& status) = 0;
  // False without poisoning when the terminal has no restored row for the order.
  virtual bool DeleteRestoredByOrder(const std::string& storeProfileId, const std::string& terminalId,
                                     const std::string& restoredOrderId) = 0;
};

using ISuspendedSaleRepositoryRef = std::shared_ptr<ISuspendedSaleRepository>;

class TSuspendedSaleRepository : public ISuspendedSaleRepository {
 public:
  // Raises "Transaction scope is required" without a scope.
  explicit TSuspendedSaleRepository(ISuspendedSaleTransactionScopeRef scope);

  std::vector<TSuspendedSaleSummary> ListHeldPage(const std::string& storeProfileId, int32_t page,
                                                  int32_t pageSize) override;
  int64_t CountHeld(const std::string& storeProfileId) override;
  bool FindHeld(const std::string& storeProfileId, const std::string& suspendedSaleId,
                TSuspendedSaleRecord& record) override;
  bool FindRestoredForTerminal(const std::string& storeProfileId, const std::string& terminalId,
                               TSuspendedSaleRecord& record) override;
  bool InsertHeld(const TSuspendedSaleRecord& record) override;
  bool MarkRestored(const std::string& storeProfileId, const std::string& suspendedSaleId,
                    const std::string& restoredAt, const std::string& restoredOrderId, const std::string& terminalId,
                    int64_t expectedRevision) override;
  bool ReclaimToHeld(const std::string& storeProfileId, const std::string& terminalId,
                     const TSuspendedSalePayload& payload, const std::string& updatedAt, int64_t expectedRevision,
                     const std::string& suspendedSaleId) override;
  bool DeleteByRevision(const std::string& storeProfileId, const std::string& suspendedSaleId,
                        const std::string& terminalId, int64_t expectedRevision, const std::string& status) override;
  bool DeleteRestoredByOrder(const std::string& storeProfileId, const std::string& terminalId,
                             const std::string& restoredOrderId) override;

 private:
  [[noreturn]] void Fail(const std::string& message);
  void CheckCanonical(const std::string& value, const char* name);
  void CheckRevision(int64_t expectedRevision);
  std::unique_ptr<TSqlQuery> NewQuery();
  bool ExecuteOneRow(TSqlQuery& query);
  int64_t Read64(const TSqlQuery& query, const char* name);
  int32_t ReadVersion(const TSqlQuery& query);
  void BindPayload(TSqlQuery& query, const TSuspendedSalePayload& payload);
  bool FindOne(const std::string& sql, const std::string& storeProfileId, const char* keyParam,
               const std::string& keyValue, TSuspendedSaleRecord& record);

  ISuspendedSaleTransactionScopeRef Scope;
};

}  // namespace varnel
