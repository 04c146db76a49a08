#pragma once
// The one way the web-order and guest QR services reach the back office's
// web-order API under "/api/pos/web-orders/": one request per call through
// TServerHttpClient (with its failover), the session token as the whole
// "Authorization" value, the main token in "X-Web-Order-Main-Token", the
// answer's "data" unwrapped, and every outcome reduced to one result record.
// No call raises and none retries; callers look at Ok, then ErrorCode, then
// ErrorMessage. Any thread: a call shares nothing but the transport's
// failover state.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel {

struct TWebOrderApiResult {
  bool Ok = false;
  int HttpStatus = 0;         // 0: no answer arrived
  std::string ErrorCode;      // the answer's "err", trimmed
  std::string ErrorMessage;   // the failure text; empty on success
  // The answer's "data" object, or the whole answer when it has no "data".
  std::optional<nlohmann::json> Data;
  // The answer's "data" array, only for the calls that accept one.
  std::optional<nlohmann::json> DataArray;
};

class TWebOrderApiClient {
 public:
  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kIoTimeoutMs = 12000;

  // The common request. An empty body sends none; an empty main token sends
  // no token header.
  static void Call(const std::string& method, const std::string& address, const std::string& authToken,
                   TWebOrderApiResult& result, bool acceptDataArray, const std::string& body,
                   const std::string& mainToken);
  static void ReleaseResult(TWebOrderApiResult& result);

  static void GetMode(const std::string& baseAddress, const std::string& authToken, TWebOrderApiResult& result);
  static void PostModeTransition(const std::string& baseAddress, const std::string& authToken,
                                 TWebOrderApiResult& result, const std::string& body, const std::string& mainToken);
  static void PostModeAck(const std::string& baseAddress, const std::string& authToken, TWebOrderApiResult& result,
                          const std::string& body, const std::string& mainToken);
  static void PostMainBootstrap(const std::string& baseAddress, const std::string& authToken,
                                TWebOrderApiResult& result, const std::string& terminalId);
  static void RequestRealtimeToken(const std::string& baseAddress, const std::string& authToken,
                                   TWebOrderApiResult& result, const std::string& mainToken);
  static void PutMainSnapshot(const std::string& baseAddress, const std::string& authToken,
                              TWebOrderApiResult& result, const std::string& body, const std::string& mainToken);
  static void GetMainPending(const std::string& baseAddress, const std::string& authToken,
                             TWebOrderApiResult& result, const std::string& mainToken);
  static void PostCommandResult(const std::string& baseAddress, const std::string& authToken,
                                TWebOrderApiResult& result, const std::string& commandId, const std::string& body,
                                const std::string& mainToken);
  static void CreateGuestLink(const std::string& baseAddress, const std::string& authToken,
                              TWebOrderApiResult& result, const std::string& orderId, const std::string& tableId,
                              const std::string& mainToken);
  static void CreateFixedGuestLink(const std::string& baseAddress, const std::string& authToken,
                                   TWebOrderApiResult& result, bool regenerate, const std::string& tableId,
                                   const std::string& mainToken);
  static void RevokeGuestLinks(const std::string& baseAddress, const std::string& authToken,
                               TWebOrderApiResult& result, const std::string& tableId, const std::string& mainToken);
  static void ApproveGuestLink(const std::string& baseAddress, const std::string& authToken,
                               TWebOrderApiResult& result, const std::string& linkId, const std::string& mainToken);
  static void ApproveGuestLinks(const std::string& baseAddress, const std::string& authToken,
                                TWebOrderApiResult& result, const std::vector<std::string>& linkIds,
                                const std::string& mainToken);
  static void SetGuestFirstOrderApproval(const std::string& baseAddress, const std::string& authToken,
                                         TWebOrderApiResult& result, bool enabled, const std::string& mainToken);
  static void PostGuestSettings(const std::string& baseAddress, const std::string& authToken,
                                TWebOrderApiResult& result, const std::string& body, const std::string& mainToken);
  static void GetGuestSettings(const std::string& baseAddress, const std::string& authToken,
                               TWebOrderApiResult& result, const std::string& mainToken);
  static void ListGuestCalls(const std::string& baseAddress, const std::string& authToken,
                             TWebOrderApiResult& result, const std::string& mainToken);
  static void AckGuestCall(const std::string& baseAddress, const std::string& authToken, TWebOrderApiResult& result,
                           const std::string& callId, const std::string& mainToken);

  // The trimmed text, CR and LF as blanks, cut to 80 characters plus "...".
  static std::string ShortenForLog(const std::string& body);
};

}  // namespace varnel
