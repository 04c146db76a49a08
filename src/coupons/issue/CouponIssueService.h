#pragma once
// The manager's side of coupons: saves coupon types, issues batches of
// coupons with unique codes, voids unused coupons and prints coupon slips.
// Writes are refused on a sub terminal; listing and printing are not.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "coupons/CouponRepository.h"

namespace varnel {

// Coupon management attempted on a sub terminal. The message is a fixed
// Korean text, the same in every UI language.
class ECouponNotAllowed : public std::runtime_error {
 public:
  explicit ECouponNotAllowed(const std::string& message) : std::runtime_error(message) {}
};

// A type or issue request that fails its checks; fixed Korean text.
class ECouponInvalid : public std::runtime_error {
 public:
  explicit ECouponInvalid(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr int CouponIssueMaxQuantity = 10;

class TCouponIssueService {
 public:
  // Uses the caller's repository, which must outlive the service; nullptr
  // makes an own one.
  explicit TCouponIssueService(ICouponRepository* repository = nullptr);
  ~TCouponIssueService();
  TCouponIssueService(const TCouponIssueService&) = delete;
  TCouponIssueService& operator=(const TCouponIssueService&) = delete;

  void ListDefinitions(const std::string& storeProfileId, bool activeOnly, std::vector<TCouponDefinition>& definitions);
  // A page of the types at a time, for a list that shows only some of them.
  void ListDefinitionPage(const std::string& storeProfileId, TCouponDefinitionCursor& cursor, int32_t limit,
                          std::vector<TCouponDefinition>& definitions);
  int32_t CountDefinitions(const std::string& storeProfileId);
  bool GetDefinition(const std::string& definitionId, TCouponDefinition& definition);
  void ListIssued(const TIssuedCouponFilter& filter, std::vector<TIssuedCoupon>& coupons);

  // Normalises and checks the type, stores it in its own write and then
  // runs a coupon sync, whose failures are left to the next run.
  void SaveDefinition(TCouponDefinition& definition);
  // 1..10 coupons of one type in one write: all of them or none.
  bool IssueManualBatch(const std::string& storeProfileId, const std::string& definitionId,
                        std::vector<TIssuedCoupon>& coupons, int quantity);
  // Only a coupon still issued (expired or not) may be voided.
  bool VoidCoupon(const std::string& couponId, const std::string& reason);
  // Voids unused coupons in one write, all or none (a refusal of any voids
  // none), then sends them to the server once. The number voided.
  int VoidCoupons(const std::vector<std::string>& couponIds, const std::string& reason);
  // One slip on the receipt printer; false with the cashier's text when it
  // did not print. Exceptions of the printing layer reach the caller.
  bool PrintCouponSlip(const TIssuedCoupon& coupon, std::string& errorText);

  static void EnsureMainPos();
  void ValidateDefinitionForIssue(const std::string& storeProfileId, const std::string& definitionId,
                                  TCouponDefinition& definition);
  std::string GenerateUniqueCode(const std::string& storeProfileId);
  // The end (23:59:59) of the day valid-days days after the issue date.
  static std::string CalcExpiresAt(const std::string& issuedAt, int validDays);

 private:
  std::unique_ptr<ICouponRepository> owned_;
  ICouponRepository* repository_;
};

}  // namespace varnel
