#pragma once
// Back-office REST calls: one class operation per endpoint, each with its own
// client, one request and a result record. Calls never raise for HTTP or
// transport failures; they report them in the record (HttpStatus 0: no answer).
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/UrlParts.h"
#include "hub/types/MultiPosTypes.h"

namespace varnel {

struct TServerUploadResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string ServerId;
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool RateLimited = false;
  int RetryAfterSec = 0;
  int SyncSchemaVersion = 0;
};

struct TServerLoginRequest {
  std::string StoreId;
  std::string LoginId;
  std::string Password;
};

struct TServerLoginResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string Token;
  std::string StoreId;
  std::string StoreName;
  std::string ErrorMessage;
};

// The start of a browser social sign-in.
struct TServerSocialFlowResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string FlowId;
  std::string FlowSecret;
  std::string StartUrl;
  std::string ConfirmCode;
  std::string ErrorCode;
};

// One poll of a social sign-in flow.
struct TServerSocialPollResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string Status;
  std::string Error;
  std::string Token;
  std::string StoreId;
  std::string StoreName;
  std::string Provider;
  std::string DisplayName;
  std::string AvatarUrl;
  std::string ErrorCode;
};

struct TServerCatalogResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string Body;
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool Rejected = false;
  bool RateLimited = false;
  int RetryAfterSec = 0;
  bool NotModified = false;
};

// Accepted status sets of the calls.
const std::set<int>& AcceptedStatusSet1();
const std::set<int>& AcceptedStatusSet2();
const std::set<int>& AcceptedStatusSet3();
const std::set<int>& AcceptedStatusSet4();
// The statuses the social sign-in calls read.
const std::set<int>& AcceptedStatusSetSocial();

// Trimmed, every trailing "/" removed.
std::string NormalizeBaseUrl(const std::string& base);
// Starts with "{" or "[" after blanks and a UTF-8 byte-order mark.
bool LooksLikeJson(const std::string& text);
// The member as text (numbers and booleans in their text form); empty when
// the object or member is missing or null.
std::string JsonStr(const nlohmann::json* obj, const std::string& key);
int64_t JsonInt64(const nlohmann::json* obj, const std::string& key);
bool JsonBool(const nlohmann::json* obj, const std::string& key);
// The body's "err", else its "message", else Fallback, else "HTTP <status>".
std::string ErrorTextFromBody(const std::string& body, int status, const std::string& fallback);
std::string ErrorCodeFromBody(const std::string& body);
std::string FindResponseHeader(const std::vector<std::string>& headerLines, const std::string& name);
// Seconds of a Retry-After value (a number or an HTTP date); 0 for none.
int ParseRetryAfter(const std::string& value);
void MapCatalogResult(TServerCatalogResult& result, const std::string& body, const std::string& retryAfterHeader);

// What one request of the common frame brought back.
struct TServerFrameAnswer {
  int Status = 0;
  std::string Body;
  std::vector<std::string> Headers;
  std::string ErrorMessage;
};
// Which log lines follow the request line.
enum class TServerFrameLog { WithLength, StatusOnly, RequestOnly, None };
// One request with the JSON content type and the token as the whole
// "Authorization" value, with the call's log lines. False when no answer
// arrived (the call ends there, failed).
bool SendServerFrame(const std::string& logName, const std::string& method, const std::string& url,
                     const std::string& token, const std::string& body, int connectMs, int ioMs,
                     const std::set<int>& accepted, TServerFrameAnswer& answer,
                     TServerFrameLog log = TServerFrameLog::WithLength, bool authorizationWhenEmpty = true,
                     size_t maxResponseBytes = 0,
                     const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});

struct TServerDeliverySalesUploadResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string Body;
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool RateLimited = false;
  int RetryAfterSec = 0;
};

struct TDiagLogRegisterResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string UploadUrl;
  std::string UploadContentType;
  int64_t UploadContentLength = 0;
  std::string ExpiresAt;
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool RateLimited = false;
};

struct TDiagLogFilePutResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string ErrorMessage;
};

struct TDiagLogCompleteResult {
  bool Success = false;
  int HttpStatus = 0;
  std::string ErrorMessage;
  bool AuthExpired = false;
  bool RateLimited = false;
  int RetryAfterSec = 0;
  std::string ErrorCode;
};

class TServerApiClient {
 public:
  // POST "/stores/login". Validation failures send nothing. A body that is
  // not JSON, or not a JSON object, raises to the caller.
  static TServerLoginResult Login(const std::string& baseUrl, const TServerLoginRequest& request);

  // The common request of the social sign-in calls: true with the "data"
  // object of a 200 answer; false with the error text otherwise.
  static bool SocialAuth(const std::string& method, const std::string& url, const std::string& flowSecret,
                         const std::string& body, std::string& errorText, nlohmann::json& data, int& status);
  static TServerSocialFlowResult StartSocialFlow(const std::string& baseUrl, const std::string& provider);
  static TServerSocialPollResult PollSocialFlow(const std::string& baseUrl, const std::string& flowId,
                                                const std::string& flowSecret);
  // Sends nothing unless both the id and the secret are set; every outcome is ignored.
  static void CancelSocialFlow(const std::string& baseUrl, const std::string& flowId, const std::string& flowSecret);

  // POST "/posSales" with one order document. A 2xx body that is not JSON raises.
  static TServerUploadResult UploadPosSale(const std::string& baseUrl, const std::string& token,
                                           const std::string& body);

  // PUT "/stores/store-currency" with the store currency object.
  static TServerUploadResult UploadStoreCurrency(const std::string& baseUrl, const std::string& token,
                                                 const std::string& body);

  // Coupon calls (one coupon per call): POST with the JSON body, the token as
  // given in Authorization. The coupon id in a path is the local coupon_id.
  static TServerCatalogResult PushCouponDefinitions(const std::string& baseUrl, const std::string& token,
                                                    const std::string& json);
  // GET "/coupons/definitions?storeId=" with the trimmed, percent-encoded
  // store id, then "&activeOnly=1" when asked. The answer body is bounded.
  static TServerCatalogResult DownloadCouponDefinitions(const std::string& baseUrl, const std::string& token,
                                                        const std::string& storeId, bool activeOnly);
  static TServerCatalogResult PushIssuedCoupons(const std::string& baseUrl, const std::string& token,
                                                const std::string& json);
  static TServerCatalogResult RedeemIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                 const std::string& json, const std::string& couponId);
  static TServerCatalogResult VoidIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                               const std::string& json, const std::string& couponId);
  static TServerCatalogResult RestoreIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                  const std::string& json, const std::string& couponId);

  // ---- catalog, remaining-quantity and restore calls (ServerApiCatalog.cpp) ----
  // Every id and query value is trimmed and percent-encoded; an empty
  // optional value leaves its key out. Bodies are sent as given.
  static TServerCatalogResult DownloadMenuCatalogSnapshot(const std::string& baseUrl, const std::string& token,
                                                          const std::string& storeId, const std::string& etag);
  static TServerCatalogResult SyncMenuCatalog(const std::string& baseUrl, const std::string& token,
                                              const std::string& body);
  static TServerCatalogResult ListPendingRemainingQtyAdjustments(const std::string& baseUrl,
                                                                 const std::string& token,
                                                                 const std::string& storeId);
  static TServerCatalogResult ClaimRemainingQtyAdjustment(const std::string& baseUrl, const std::string& token,
                                                          const std::string& adjustmentId, const std::string& body);
  static TServerCatalogResult AckRemainingQtyAdjustment(const std::string& baseUrl, const std::string& token,
                                                        const std::string& adjustmentId, const std::string& body);
  static TServerCatalogResult PushRemainingQtySnapshots(const std::string& baseUrl, const std::string& token,
                                                        const std::string& body);
  static TServerCatalogResult DownloadSalesRestorePage(const std::string& baseUrl, const std::string& token,
                                                       const std::string& storeId, const std::string& terminalId,
                                                       const std::string& fromBusinessDate,
                                                       const std::string& afterBusinessDate,
                                                       const std::string& afterId, int pageSize);

  // ---- multi-terminal calls (ServerApiMultiPos.cpp) ----
  // Every id and query value is trimmed and percent-encoded; the grace
  // query suffix is appended as given (its builder encodes its values).
  static TMultiPosMainEndpoint PutMultiPosMainEndpoint(const std::string& baseUrl, const std::string& token,
                                                       const std::string& storeId, const std::string& terminalId,
                                                       const std::string& lanIpv4ListText, int hubPort,
                                                       const std::string& appVersion);
  static TMultiPosMainEndpoint GetMultiPosMainEndpoint(const std::string& baseUrl, const std::string& token,
                                                       const std::string& storeId);
  static TMultiPosMainEndpoint ClearMultiPosMainEndpoint(const std::string& baseUrl, const std::string& token,
                                                         const std::string& storeId);
  static TMultiPosPairingResult CreateMultiPosPairing(const std::string& baseUrl, const std::string& token,
                                                      const std::string& storeId, const std::string& pairingToken);
  static TMultiPosGraceResult GetMultiPosGrace(const std::string& baseUrl, const std::string& token,
                                               const std::string& storeId, const std::string& querySuffix);
  static TMultiPosGraceResult PutMultiPosGrace(const std::string& baseUrl, const std::string& token,
                                               const std::string& storeId, const std::string& graceAnchorAt,
                                               bool clear);
  static TMultiPosDeviceTokensResult GetMultiPosDeviceTokens(const std::string& baseUrl, const std::string& token,
                                                             const std::string& storeId,
                                                             const std::string& terminalId);
  // The device registry, through SendJson.
  static TMultiPosDeviceResult RequestMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                     const std::string& storeId, const std::string& terminalId,
                                                     const std::string& deviceName, const std::string& hostName,
                                                     const std::string& lanIpv4, const std::string& appVersion);
  static TMultiPosDeviceResult GetMultiPosDeviceStatus(const std::string& baseUrl, const std::string& token,
                                                       const std::string& storeId, const std::string& terminalId);
  static TMultiPosDeviceResult RenameMultiPosDeviceSelf(const std::string& baseUrl, const std::string& token,
                                                        const std::string& storeId, const std::string& terminalId,
                                                        const std::string& deviceName);
  static TMultiPosDeviceResult CancelMultiPosDeviceRequest(const std::string& baseUrl, const std::string& token,
                                                           const std::string& storeId, const std::string& terminalId);
  static TMultiPosDeviceListResult ListMultiPosDevices(const std::string& baseUrl, const std::string& token,
                                                       const std::string& storeId);
  static TMultiPosDeviceResult MultiPosDeviceAction(const std::string& baseUrl, const std::string& token,
                                                    const std::string& storeId, int64_t deviceId,
                                                    const std::string& action, const std::string& deviceName,
                                                    const std::string& replaceTerminalId);
  static TMultiPosDeviceResult ApproveMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                     const std::string& storeId, int64_t deviceId,
                                                     const std::string& deviceName,
                                                     const std::string& replaceTerminalId);
  static TMultiPosDeviceResult RejectMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                    const std::string& storeId, int64_t deviceId);
  static TMultiPosDeviceResult RevokeMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                    const std::string& storeId, int64_t deviceId);
  static TMultiPosDeviceResult IdentifyMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                      const std::string& storeId, int64_t deviceId);
  static TMultiPosDeviceResult RenameMultiPosDevice(const std::string& baseUrl, const std::string& token,
                                                    const std::string& storeId, int64_t deviceId,
                                                    const std::string& deviceName);

  // Diagnostics (ServerApiDiagnostics.cpp). An empty token sends no
  // "Authorization" to the log-upload calls.
  static TServerUploadResult UploadDiagIncident(const std::string& baseUrl, const std::string& token,
                                                const std::string& body);
  static TDiagLogRegisterResult RegisterDiagLogUpload(const std::string& baseUrl, const std::string& token,
                                                      const std::string& body);
  // PUT of the file to the storage address, without failover or "Authorization".
  static TDiagLogFilePutResult UploadDiagLogFile(const std::string& uploadUrl, const std::string& contentType,
                                                 int64_t contentLength, const std::string& filePath);
  static TDiagLogCompleteResult CompleteDiagLogUpload(const std::string& baseUrl, const std::string& token,
                                                      const std::string& incidentId);
  // Delivery channels.
  static TServerDeliverySalesUploadResult UploadDeliverySalesOrders(const std::string& baseUrl,
                                                                    const std::string& token, const std::string& body);
  static TServerDeliverySalesUploadResult UploadDeliveryReviews(const std::string& baseUrl, const std::string& token,
                                                                const std::string& body);
  static TServerDeliverySalesUploadResult ClaimDeliveryReviewReplyJob(const std::string& baseUrl,
                                                                      const std::string& token,
                                                                      const std::string& body);
  static TServerDeliverySalesUploadResult ReportDeliveryReviewReplyJob(const std::string& baseUrl,
                                                                       const std::string& token,
                                                                       const std::string& jobId,
                                                                       const std::string& body);

  // The common request of the device calls: the "data" envelope of a 2xx
  // JSON answer (else its root) in data; false with ErrorText otherwise.
  static bool SendJson(const std::string& method, const std::string& url, const std::string& authorization,
                       const std::string& body, std::string& errorText, nlohmann::json& data, bool& hasData,
                       std::string& bodyText, int& status);
};

// What the wait for a multi-terminal call the user started shows.
std::string MultiPosWaitText();

extern const char* const kSessionExpiredText;
extern const char* const kServerBusyText;
extern const char* const kBadAnswerFormatText;

// Gives the diagnostics library its back-office calls: log packages and incidents (start-up).
void InstallServerDiagLogUploadApi();

}  // namespace varnel
