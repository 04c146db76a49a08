#pragma once
// What to tell the cashier when a card payment goes wrong: a failed terminal
// answer, or the stored states of a payment attempt, become an incident kind,
// and a kind becomes its guide (what happened, what to do, what to tell the
// customer) in the interface language. Pure functions, no state.
#include <cstdint>
#include <string>

#include "data/VanTypes.h"

namespace varnel {

void InitIncidentGuide(TPaymentIncidentGuide& guide);
// Kinds 0..9; states compared ignoring ASCII case.
uint8_t ClassifyAttemptState(const std::string& approvalStatus, const std::string& finalizationStatus,
                             const std::string& recoveryStatus);
// Kinds 10..15.
uint8_t ClassifyVanResponse(const TVanApprovalResponse& response);
// The trimmed detail goes into the declined and invalid-request texts; an
// unknown kind gives the inconsistent-records guide.
void BuildIncidentGuide(uint8_t kind, const std::string& detail, TPaymentIncidentGuide& guide);
// The text of a message box: what happened, the next step, the customer script.
void FormatGuideText(const TPaymentIncidentGuide& guide, std::string& text);

}  // namespace varnel
