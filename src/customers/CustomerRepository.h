#pragma once
// The only reader and writer of members and their points: customers,
// loyalty_accounts and the append-only loyalty_transactions ledger. Only the
// counter registration opens its own write; every other write joins the
// caller's transaction. Point decrements are conditional updates, so a
// balance never goes below zero.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// A member as listed and as attached to a sale.
struct TCustomerSummary {
  std::string CustomerId;
  std::string CustomerCode;
  std::string Name;
  std::string Phone;
  std::string LoyaltyStatus;
  int64_t PointBalance = 0;  // 0 without an account
  std::string BirthDate;
};

class TCustomerRepository {
 public:
  // Trimmed, every "-" and " " removed; nothing else.
  static std::string NormalizePhone(const std::string& text);

  // The most recently updated member with this phone.
  bool FindByPhone(const std::string& phone, TCustomerSummary& summary);
  // Members whose phone ends in the digits, newest change first (limit below 1: 20).
  std::vector<TCustomerSummary> SearchByPhoneSuffix(const std::string& digits, int32_t limit);
  // A member by the code of the older product.
  bool FindByCode(const std::string& code, TCustomerSummary& summary);
  // Counter registration, an upsert by phone in its own write transaction
  // (joins a running one); false with the message when refused or failed.
  bool SaveMember(const std::string& name, const std::string& phone, std::string& message,
                  TCustomerSummary& summary, const std::string& birthDate);
  // One customer of the legacy import, inside the import's transaction.
  void UpsertLegacyCustomer(const std::string& code, const std::string& name, const std::string& phone,
                            const std::string& birthDate, int64_t pointBalance, bool overwriteBalance,
                            bool& created, bool& balanceKept);

  // False when the member has no account.
  bool TryGetPointBalance(const std::string& customerId, int64_t& balance);
  bool EnsureLoyaltyAccount(const std::string& customerId, std::string& message);
  bool EarnPoints(const std::string& customerId, const std::string& orderId, std::string& message,
                  int64_t& balanceAfter, int64_t points);
  bool RedeemPoints(const std::string& customerId, const std::string& orderId, std::string& message,
                    int64_t& balanceAfter, int64_t points);
  // A signed movement of the given ledger kind; a negative delta never takes
  // the balance below zero.
  bool AdjustPoints(const std::string& customerId, const std::string& orderId, std::string& message,
                    int64_t& balanceAfter, const std::string& remark, const std::string& kind, int64_t delta);
  // The order already has a refund restore or clawback row.
  bool HasRefundReversal(const std::string& orderId);
};

}  // namespace varnel
