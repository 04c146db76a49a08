#pragma once
// The common base of the card-terminal providers: keeps the configuration it
// was initialised with and refuses to run an operation before that.
#include <cstddef>
#include <string>

#include "payments/VanProviderIntf.h"

namespace varnel {

// The longest texts of a terminal's answer that are stored and printed, in
// code points. Approval and transaction numbers: the processors' ids run to
// about 40 (order ids, UUIDs), a terminal's numbers to 12.
inline constexpr size_t kMaxVanNumberChars = 64;
// Response codes: "0000", "TIMEOUT", an HTTP status, a processor's status word.
inline constexpr size_t kMaxVanCodeChars = 32;
// Messages, shown to the cashier and kept with the attempt.
inline constexpr size_t kMaxVanMessageChars = 1000;

// What every provider's answer becomes when one of its texts could not be
// stored, shown or printed as it is.
inline constexpr const char* kVanUnreadableAnswerMessage =
    "The terminal answered with text that cannot be stored or printed. Check the terminal before retrying.";

// What an approval of a terminal whose voids need its numbers becomes when
// it carries no approval number or no transaction number.
inline constexpr const char* kVanApprovalWithoutNumbersMessage =
    "The terminal reported an approval without an approval number and a transaction number. Check the terminal "
    "before retrying.";

// Whether a number of the terminal's answer names something: at least one
// letter or digit ("", "  " and "." do not).
bool VanNumberNamesApproval(const std::string& number);

// Whether the answer's texts can be stored and printed as they are: numbers
// and codes printable on one line, messages printable with line breaks, each
// within its bound. Otherwise false, with the name of the first field that
// is not.
bool VanResponseTextsPrintable(const TVanApprovalResponse& response, std::string& field);

class TVanProviderBase : public IVanProvider {
 public:
  TVanResult Initialize(const TVanTerminalConfig& config) override;
  bool CheckReady(std::string& message) override;
  // Raises "VAN provider not initialized: %s" before Initialize; otherwise
  // runs the provider's own operation. An answer whose texts are not
  // printable (VanResponseTextsPrintable) comes back as an open outcome
  // (status 7) with kVanUnreadableAnswerMessage and nothing of the peer's:
  // never an approval, never a silent decline. So does an approval without
  // its numbers from a provider whose approvals carry them
  // (kVanApprovalWithoutNumbersMessage): nothing could void it.
  TVanApprovalResponse Execute(const TVanApprovalRequest& request) final;

  bool IsInitialized() const { return Initialized; }
  const TVanTerminalConfig& GetConfig() const { return Config; }

 protected:
  virtual TVanApprovalResponse DoExecute(const TVanApprovalRequest& request) = 0;
  // Whether every approval (card or cash receipt) names an approval number
  // and a transaction number: true for the terminals on the counter, whose
  // voids send them back.
  virtual bool ApprovalsCarryNumbers() const { return false; }

  // A success built from a result: the result's fields, then the four texts
  // (an empty message replaces the result's message).
  static TVanApprovalResponse BuildResponse(const TVanApprovalRequest& request, const TVanResult& result,
                                            const std::string& approvalNo, const std::string& vanTransactionNo,
                                            const std::string& responseCode, const std::string& responseMessage);

  TVanTerminalConfig Config;
  bool Initialized = false;
};

// The answer of a provider that is registered but cannot talk to its
// terminal or processor yet: "%s provider is registered but not implemented yet."
TVanApprovalResponse VanNotImplementedResponse(const TVanApprovalRequest& request, const std::string& displayName);
std::string VanNotImplementedMessage(const std::string& displayName);

}  // namespace varnel
