/*
 * Converts the card-terminal enums to and from their texts and builds the small result and
 * response records. Both text tables are indexed by the enum's number, so their order must follow
 * the enum declarations, and the numeric limits in the functions must grow with them.
 */
#include "data/VanTypes.h"

#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr const char* kConnectionTexts[] = {"manual", "tcp_agent", "com_dll", "com_port", "com_ocx", "cloud_api"};

constexpr const char* kOperationTexts[] = {
    "credit_approve",       "credit_void",       "credit_network_cancel",       "credit_approve_sign",
    "cash_receipt_approve", "cash_receipt_void", "cash_receipt_network_cancel", "check_terminal",
    "key_download",         "check_card",        "inquiry_by_approval"};

}  // namespace

void InitVanCapabilities(TVanCapabilities& caps) { caps = TVanCapabilities{}; }

TVanResult VanResultOk(const std::string& message) { return MakeVanResult(TVanResultStatus::vrsSuccess, message); }

TVanResult MakeVanResult(TVanResultStatus status, const std::string& message) {
  TVanResult r;
  r.Status = status;
  r.Message = message;
  return r;
}

bool VanResultSucceeded(const TVanResult& result) { return result.Status == TVanResultStatus::vrsSuccess; }

std::string VanConnectionKindToText(TVanConnectionKind kind) {
  auto v = static_cast<unsigned>(kind);
  // Index 0 fails the range test yet still gives "manual" through the fallback; 5 gives
  // "cloud_api" and 6 gives "manual".
  return v >= 1 && v <= 5 ? kConnectionTexts[v] : "manual";
}

TVanConnectionKind VanConnectionKindFromText(const std::string& text) {
  // The search starts at 1 because "manual" needs no match: it falls through to the same return as
  // an unknown text.
  for (unsigned v = 1; v <= 5; ++v)
    if (SameTextAscii(text, kConnectionTexts[v])) return static_cast<TVanConnectionKind>(v);
  return TVanConnectionKind::vckManual;
}

std::string VanOperationToText(TVanOperation operation) {
  auto v = static_cast<unsigned>(operation);
  return v <= 10 ? kOperationTexts[v] : "unknown";
}

TVanApprovalResponse VanResponseFromResult(const TVanResult& result, TVanOperation operation) {
  TVanApprovalResponse r;
  r.Result = result;
  r.Operation = operation;
  r.ResponseMessage = result.Message;
  return r;
}

bool VanResponseSucceeded(const TVanApprovalResponse& response) { return VanResultSucceeded(response.Result); }

}  // namespace varnel
