#pragma once
// The only reader and writer of coupon_definitions and issued_coupons. It
// holds no state and never starts, commits or rolls back a transaction:
// callers that write several rows wrap the calls in DbBeginWrite /
// DbCommitIfStarted / DbRollbackIfStarted, so a sale's redemption joins the
// sale's own write.
#include <cstdint>
#include <string>
#include <vector>

#include "coupons/CouponTypes.h"

namespace varnel {

// Where the next page of a store's coupon types starts: after the last type
// read, in the list's order (active first, newest change first, then by
// name and id). A fresh cursor starts at the first type.
struct TCouponDefinitionCursor {
  bool Started = false;
  bool IsActive = true;
  std::string UpdatedAt;
  std::string Name;
  std::string DefinitionId;
  bool AtEnd = false;
};

class ICouponRepository {
 public:
  virtual ~ICouponRepository() = default;

  virtual bool GetDefinition(const std::string& definitionId, TCouponDefinition& definition) = 0;
  virtual void ListDefinitions(const std::string& storeProfileId, bool activeOnly,
                               std::vector<TCouponDefinition>& definitions) = 0;
  // Appends up to limit types of the store after the cursor, in the order of
  // ListDefinitions, and moves the cursor past them; limit 0 reads the rest.
  // A page shorter than asked marks the end.
  virtual void ListDefinitionPage(const std::string& storeProfileId, TCouponDefinitionCursor& cursor, int32_t limit,
                                  std::vector<TCouponDefinition>& definitions) = 0;
  virtual int32_t CountDefinitions(const std::string& storeProfileId) = 0;
  // Types not yet accepted by the back office, oldest change first (limit 1..200, default 50).
  virtual void ListPendingDefinitions(const std::string& storeProfileId, int32_t limit,
                                      std::vector<TCouponDefinition>& definitions) = 0;
  // A local edit: assigns the id and time stamps and marks the row pending.
  virtual void SaveDefinition(TCouponDefinition& definition) = 0;
  virtual void MarkDefinitionSynced(const std::string& definitionId, const std::string& serverId,
                                    const std::string& syncedAt) = 0;
  virtual void MarkDefinitionSyncError(const std::string& definitionId) = 0;
  // A pulled type; a local row with unsent changes is left alone.
  virtual void UpsertDefinitionFromServer(TCouponDefinition& definition) = 0;

  virtual void ListPendingIssued(const std::string& storeProfileId, int32_t limit,
                                 std::vector<TIssuedCoupon>& coupons) = 0;
  // Also ends a pending refund restore.
  virtual void MarkIssuedSynced(const std::string& couponId, const std::string& serverId,
                                const std::string& syncedAt) = 0;
  virtual void MarkIssuedSyncError(const std::string& couponId) = 0;
  virtual bool GetIssued(const std::string& couponId, TIssuedCoupon& coupon) = 0;
  // The code is trimmed and upper-cased before the lookup.
  virtual bool FindIssuedByCode(const std::string& storeProfileId, const std::string& code,
                                TIssuedCoupon& coupon) = 0;
  virtual bool CodeExists(const std::string& storeProfileId, const std::string& code) = 0;
  // A duplicate code of the store raises the database error.
  virtual void InsertIssued(TIssuedCoupon& coupon) = 0;
  virtual void UpdateIssuedStatus(const TIssuedCoupon& coupon) = 0;
  // Only a coupon still in status issued changes; false otherwise.
  virtual bool MarkRedeemed(const std::string& couponId, const std::string& orderId,
                            const std::string& redeemedAt) = 0;
  virtual void ListRedeemedByOrder(const std::string& orderId, std::vector<TIssuedCoupon>& coupons) = 0;
  virtual void RestoreRedeemedByOrder(const std::string& orderId) = 0;
  virtual void ListIssued(const TIssuedCouponFilter& filter, std::vector<TIssuedCoupon>& coupons) = 0;
};

class TCouponRepository : public ICouponRepository {
 public:
  bool GetDefinition(const std::string& definitionId, TCouponDefinition& definition) override;
  void ListDefinitions(const std::string& storeProfileId, bool activeOnly,
                       std::vector<TCouponDefinition>& definitions) override;
  void ListDefinitionPage(const std::string& storeProfileId, TCouponDefinitionCursor& cursor, int32_t limit,
                          std::vector<TCouponDefinition>& definitions) override;
  int32_t CountDefinitions(const std::string& storeProfileId) override;
  // SQLite's plan for a page after a cursor, one step a line.
  static std::string ExplainDefinitionPage(const std::string& storeProfileId);
  void ListPendingDefinitions(const std::string& storeProfileId, int32_t limit,
                              std::vector<TCouponDefinition>& definitions) override;
  void SaveDefinition(TCouponDefinition& definition) override;
  void MarkDefinitionSynced(const std::string& definitionId, const std::string& serverId,
                            const std::string& syncedAt) override;
  void MarkDefinitionSyncError(const std::string& definitionId) override;
  void UpsertDefinitionFromServer(TCouponDefinition& definition) override;

  void ListPendingIssued(const std::string& storeProfileId, int32_t limit,
                         std::vector<TIssuedCoupon>& coupons) override;
  void MarkIssuedSynced(const std::string& couponId, const std::string& serverId,
                        const std::string& syncedAt) override;
  void MarkIssuedSyncError(const std::string& couponId) override;
  bool GetIssued(const std::string& couponId, TIssuedCoupon& coupon) override;
  bool FindIssuedByCode(const std::string& storeProfileId, const std::string& code, TIssuedCoupon& coupon) override;
  bool CodeExists(const std::string& storeProfileId, const std::string& code) override;
  void InsertIssued(TIssuedCoupon& coupon) override;
  void UpdateIssuedStatus(const TIssuedCoupon& coupon) override;
  bool MarkRedeemed(const std::string& couponId, const std::string& orderId, const std::string& redeemedAt) override;
  void ListRedeemedByOrder(const std::string& orderId, std::vector<TIssuedCoupon>& coupons) override;
  void RestoreRedeemedByOrder(const std::string& orderId) override;
  void ListIssued(const TIssuedCouponFilter& filter, std::vector<TIssuedCoupon>& coupons) override;
};

}  // namespace varnel
