#pragma once
// What the providers of the card terminals on the counter share (the Daou
// agent and the KCP library): the kinds of operation they carry, what they
// offer, how they fail, and their texts. Both peers speak CP949 bytes; the
// program keeps UTF-8.
#include <string>
#include <string_view>

#include "data/VanTypes.h"

namespace varnel {

// The four kinds of terminal transaction behind the operations.
enum class TVanTransactionKind : uint8_t { None, CreditApproval, CreditCancel, CashReceiptApproval, CashReceiptCancel };

// credit_approve(_sign), credit_void / network cancel, cash_receipt_approve,
// cash_receipt_void / network cancel; None for every other operation.
TVanTransactionKind VanTransactionKindOf(TVanOperation operation);

// Approvals with and without signature, voids, network cancels, cash
// receipts and their voids, and the terminal check.
TVanCapabilities VanLocalTerminalCapabilities();

// A failure: the result alone, with the request's operation.
TVanApprovalResponse VanFailureResponse(const TVanApprovalRequest& request, TVanResultStatus status,
                                        const std::string& message);

// CP949 bytes to UTF-8, one character at a time: a byte or pair that does not
// decode becomes U+FFFD, so the result is always valid UTF-8.
std::string Cp949ToUtf8(std::string_view bytes);

// {"provider":"<id>","operation":"<operation text>"}, the meta data a local
// terminal leaves on an approval.
std::string VanPaymentMetaJson(const std::string& providerId, TVanOperation operation);

}  // namespace varnel
