#include "payments/VanProviderDaouVC.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/StrUtils.h"
#include "payments/DaouWireCodec.h"
#include "payments/VanLocalTerminal.h"

namespace varnel {

namespace {

using O = TVanOperation;
using S = TVanResultStatus;

bool FitsFrame(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

TVanProviderDaouVC::TVanProviderDaouVC(TDaouTimings timings) : Timings(std::move(timings)) {}

std::string TVanProviderDaouVC::GetProviderId() { return kProviderId; }
std::string TVanProviderDaouVC::GetDisplayName() { return "DAOU (IC)"; }
TVanConnectionKind TVanProviderDaouVC::GetConnectionKind() { return TVanConnectionKind::vckComDll; }

TVanCapabilities TVanProviderDaouVC::GetCapabilities() { return VanLocalTerminalCapabilities(); }

bool TVanProviderDaouVC::CheckReady(std::string& message) { return EnsureAgent(message); }

std::string TVanProviderDaouVC::GetAgentHost() const {
  std::string host = TrimText(Config.ConnectionValue1);
  return host.empty() ? kDefaultHost : host;
}

uint16_t TVanProviderDaouVC::GetAgentPort() const {
  std::optional<int64_t> port = TryStrToInt64(TrimText(Config.ConnectionValue2));
  if (!port || *port < 1 || *port > 65535) return kDefaultPort;
  return static_cast<uint16_t>(*port);
}

std::string TVanProviderDaouVC::GetTerminalTid() const { return TrimText(Config.TerminalTid); }

std::unique_ptr<TVanTcpAgentTransport> TVanProviderDaouVC::CreateTransport() const {
  auto transport = std::make_unique<TVanTcpAgentTransport>(GetAgentHost(), GetAgentPort(), Timings.ConnectTimeoutMs,
                                                           Timings.ReadTimeoutMs);
  transport->InterByteTimeoutMs = Timings.InterByteTimeoutMs;
  transport->ReplyDeadlineMs = Timings.ReplyDeadlineMs;
  return transport;
}

bool TVanProviderDaouVC::EnsureAgent(std::string& message) {
  return TVanAgentLauncher::EnsureAgentRunning(kProviderId, GetAgentHost(), GetAgentPort(), message, Timings.Agent);
}

TVanApprovalResponse TVanProviderDaouVC::DoExecute(const TVanApprovalRequest& request) {
  if (request.Operation == O::voCheckTerminal) {
    std::string message;
    if (!CheckReady(message)) return VanFailureResponse(request, S::vrsUnavailable, message);
    return BuildResponse(request, VanResultOk(std::string()), "", "", "0000", message);
  }
  std::string tid = GetTerminalTid();
  if (tid.empty()) return VanFailureResponse(request, S::vrsInvalidRequest, "Terminal TID is required for Daou VC.");
  if (request.Amount <= 0)
    return VanFailureResponse(request, S::vrsInvalidRequest, "Amount must be greater than zero.");
  // The frame's number fields hold 32 bits; a larger amount is refused here
  // rather than sent cut.
  if (!FitsFrame(request.Amount) || !FitsFrame(request.TaxAmount) || !FitsFrame(request.ExtraAmount))
    return VanFailureResponse(request, S::vrsInvalidRequest, "Amount exceeds the Daou VC limit of 2147483647.");

  std::string frame = TDaouWireCodec::BuildRequest(tid, request);
  if (frame.empty()) return VanFailureResponse(request, S::vrsNotSupported, "Operation is not supported by Daou VC.");

  std::unique_ptr<TVanTcpAgentTransport> transport = CreateTransport();
  std::string message;
  if (!EnsureAgent(message)) return VanFailureResponse(request, S::vrsUnavailable, message);

  std::string reply;
  if (!transport->Exchange(frame, TDaouWireCodec::ExpectedReplyLength(request.Operation), reply, message)) {
    // Once the request is out the card may have been charged: only the
    // agent's whole error frame says it was not; a reply cut short, late or
    // unreadable leaves the outcome open.
    if (transport->RequestSent && !transport->AgentErrorCode)
      return VanFailureResponse(request, S::vrsNoResponse, message);
    return VanFailureResponse(request, S::vrsUnavailable, message);
  }

  std::string approvalNo, transactionNo, code, replyMessage;
  if (TDaouWireCodec::ParseReply(reply, request.Operation, approvalNo, transactionNo, code, replyMessage)) {
    TVanApprovalResponse response =
        BuildResponse(request, VanResultOk(std::string()), approvalNo, transactionNo, code,
                      IsBlank(replyMessage) ? std::string("Daou VC approval completed.") : replyMessage);
    response.RawRequest = Cp949ToUtf8(frame);
    response.RawResponse = Cp949ToUtf8(reply);
    response.PaymentMetaJson = VanPaymentMetaJson(kProviderId, request.Operation);
    return response;
  }
  if (!IsBlank(code))
    return VanFailureResponse(request, S::vrsDeclined,
                              IsBlank(replyMessage) ? std::string("Daou VC response parsing failed.") : replyMessage);
  return VanFailureResponse(request, S::vrsNoResponse, "Daou VC response could not be read.");
}

}  // namespace varnel
