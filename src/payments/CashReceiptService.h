#pragma once
// Korean cash receipts of an order, issued and cancelled through the active
// card terminal. Every attempt is stored (and committed) before the terminal
// is asked, so an answer lost to a crash or time-out leaves a row that an
// operator settles by hand. Only database errors raise; texts for the
// operator follow the display language.
#include <cstdint>
#include <string>

namespace varnel {

enum class TCashReceiptPurpose : int32_t {
  IncomeDeduction = 0,  // the customer's phone number
  ExpenseProof = 1,     // a business registration number
  SelfIssue = 2,        // no customer identifier
};

class TCashReceiptService {
 public:
  // What a self-issue always sends ("010-000-1234" on screen).
  static constexpr const char* kSelfIssueIdentity = "0100001234";

  // "INCOME", "EXPENSE", "SELF"; a value outside the three counts as income deduction.
  static std::string PurposeText(TCashReceiptPurpose purpose);
  // The terminal's code for the purpose: 0, 1 or 2.
  static int32_t PurposeCode(TCashReceiptPurpose purpose);

  // True when the terminal approved the receipt. In manual mode (no
  // terminal linked) the receipt is only recorded, true as well; message
  // then says so and that staff issue it on their own terminal.
  static bool IssueReceipt(const std::string& orderId, TCashReceiptPurpose purpose, int64_t amount, int64_t taxAmount,
                           const std::string& identity, std::string& message);
  // True when the order's live issue was cancelled at the terminal, or in
  // manual mode recorded as cancelled (manual true; message says that staff
  // cancel it on their own terminal).
  static bool CancelReceipt(const std::string& orderId, std::string& message);
  static bool CancelReceipt(const std::string& orderId, std::string& message, bool& manual);
  // Settles a row still awaiting resolution; true when it changed.
  static bool ResolveManually(const std::string& id, bool approved, const std::string& approvalNo,
                              const std::string& approvalDate);
};

}  // namespace varnel
