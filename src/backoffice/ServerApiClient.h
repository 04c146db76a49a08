#pragma once
// Back-office REST calls: one class operation per endpoint, each with its own
// client, one request and a result record. Calls never raise for HTTP or
// transport failures; they report them in the record (HttpStatus 0: no answer).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

class TServerApiClient {
 public:
  // PUT "/stores/store-currency" with the store currency object.
  static TServerUploadResult UploadStoreCurrency(const std::string& baseUrl, const std::string& token,
                                                 const std::string& body);

  // Coupon calls (one coupon per call): POST with the JSON body, the token as
  // given in Authorization. The coupon id in a path is the local coupon_id.
  static TServerCatalogResult PushIssuedCoupons(const std::string& baseUrl, const std::string& token,
                                                const std::string& json);
  static TServerCatalogResult RedeemIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                 const std::string& json, const std::string& couponId);
  static TServerCatalogResult VoidIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                               const std::string& json, const std::string& couponId);
  static TServerCatalogResult RestoreIssuedCoupon(const std::string& baseUrl, const std::string& token,
                                                  const std::string& json, const std::string& couponId);

  // The common request of the device calls: the "data" envelope of a 2xx
  // JSON answer (else its root) in data; false with ErrorText otherwise.
  static bool SendJson(const std::string& method, const std::string& url, const std::string& authorization,
                       const std::string& body, std::string& errorText, nlohmann::json& data, bool& hasData,
                       std::string& bodyText, int& status);
};

extern const char* const kSessionExpiredText;
extern const char* const kServerBusyText;

}  // namespace varnel
