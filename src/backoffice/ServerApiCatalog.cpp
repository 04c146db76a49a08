// The catalog, remaining-quantity and sales-restore calls. They share one
// shape: the common request frame, then the catalog status mapping; the
// callers read the body themselves.
#include "backoffice/ServerApiClient.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"

namespace varnel {

namespace {

// Answers larger than these are refused: a catalog or a restore page of one
// store stays well below them.
constexpr size_t kCatalogMaxBytes = 64 * 1024 * 1024;
// Bounds the pending list and also the short answers to claim, ack and snapshot pushes, which
// share one call record.
constexpr size_t kQtyMaxBytes = 8 * 1024 * 1024;
constexpr size_t kRestorePageMaxBytes = 32 * 1024 * 1024;

// The only set here with 304: the snapshot call may send If-None-Match, and a 304 must then reach
// the mapping as "not modified" instead of ending as a request failure.
const std::set<int>& SnapshotStatuses() {
  static const std::set<int> s = {200, 201, 204, 304, 400, 401, 403, 404, 409, 419, 429, 500, 502, 503};
  return s;
}

// The fixed part of a call; url, token, body and etag vary per request. Accepted points at a
// function-local static set, which is built on first use, so the constants below work in whatever
// order the source files are initialised.
struct TCatalogCall {
  const char* Name;
  const char* Method;
  int IoMs;
  const std::set<int>* Accepted;
  TServerFrameLog Log;
  size_t MaxBytes;
};

// Sends one call and turns the answer into flags. With no answer at all the result has status 0,
// the transport's text and no flag. With a status, even one outside Accepted, MapCatalogResult
// decides.
TServerCatalogResult SendCatalogCall(const TCatalogCall& call, const std::string& url, const std::string& token,
                                     const std::string& body, const std::string& etag = {}) {
  TServerCatalogResult result;
  TServerFrameAnswer answer;
  std::vector<std::pair<std::string, std::string>> extra;
  if (!etag.empty()) extra.emplace_back("If-None-Match", etag);
  const bool answered = SendServerFrame(call.Name, call.Method, url, token, body, 10000, call.IoMs, *call.Accepted,
                                        answer, call.Log, true, call.MaxBytes, extra);
  // Copied before the answered check, so a failed request still tells its status and error text.
  result.HttpStatus = answer.Status;
  result.ErrorMessage = answer.ErrorMessage;
  if (!answered) return result;
  // The mapping sets no text for a 304 or a 2xx, so a leftover transport text would otherwise stay
  // on them. The copy in answer.ErrorMessage is kept for the check below.
  result.ErrorMessage.clear();
  MapCatalogResult(result, answer.Body, FindResponseHeader(answer.Headers, "Retry-After"));
  if (result.Success && !answer.ErrorMessage.empty()) {
    // A 2xx whose body did not arrive whole is no answer to act on.
    result.Success = false;
    // HttpStatus stays, so a 200 cut off halfway comes back as status 200 with Success false, an
    // empty body and the transport's text.
    result.Body.clear();
    result.ErrorMessage = answer.ErrorMessage;
  }
  return result;
}

// Trims first, so stray blanks around an id are not sent as %20.
std::string Encoded(const std::string& value) { return PercentEncode(TrimText(value)); }

// The id is encoded, so a slash inside it cannot add a path segment; action is a literal from the
// callers and goes in as it is.
std::string AdjustmentUrl(const std::string& baseUrl, const std::string& adjustmentId, const char* action) {
  return NormalizeBaseUrl(baseUrl) + "/menuRemainingQty/adjustments/" + Encoded(adjustmentId) + "/" + action;
}

const TCatalogCall kSnapshot{"DownloadMenuCatalogSnapshot", "GET", 25000, &SnapshotStatuses(),
                             TServerFrameLog::WithLength, kCatalogMaxBytes};
// Allows 120 s of I/O, against 25 to 30 s for the other calls here.
const TCatalogCall kSync{"SyncMenuCatalog", "POST", 120000, &AcceptedStatusSet2(), TServerFrameLog::WithLength,
                         kCatalogMaxBytes};
const TCatalogCall kQtyGet{"ListPendingRemainingQtyAdjustments", "GET", 30000, &AcceptedStatusSet1(),
                           TServerFrameLog::None, kQtyMaxBytes};
// Shared by claim, ack and snapshot push. With logging off, the name is handed on only for the
// text of a failure.
const TCatalogCall kQtyPost{"RemainingQty", "POST", 30000, &AcceptedStatusSet1(), TServerFrameLog::None,
                            kQtyMaxBytes};
// Its set has neither 201, 204 nor 409, so a 200 is the one success it takes; RequestOnly logs the
// url but not the outcome.
const TCatalogCall kRestore{"DownloadSalesRestorePage", "GET", 30000, &AcceptedStatusSet3(),
                            TServerFrameLog::RequestOnly, kRestorePageMaxBytes};

}  // namespace

// A blank etag sends no If-None-Match and asks for the full catalog. With one, an unchanged
// catalog comes back with NotModified set and Success false, so test NotModified before treating
// the result as a failure.
TServerCatalogResult TServerApiClient::DownloadMenuCatalogSnapshot(const std::string& baseUrl,
                                                                   const std::string& token,
                                                                   const std::string& storeId,
                                                                   const std::string& etag) {
  const std::string url = NormalizeBaseUrl(baseUrl) + "/menuCatalog/snapshot?storeId=" + Encoded(storeId);
  return SendCatalogCall(kSnapshot, url, token, std::string(), TrimText(etag));
}

TServerCatalogResult TServerApiClient::SyncMenuCatalog(const std::string& baseUrl, const std::string& token,
                                                       const std::string& body) {
  return SendCatalogCall(kSync, NormalizeBaseUrl(baseUrl) + "/menuCatalog/sync", token, body);
}

TServerCatalogResult TServerApiClient::ListPendingRemainingQtyAdjustments(const std::string& baseUrl,
                                                                          const std::string& token,
                                                                          const std::string& storeId) {
  const std::string url =
      NormalizeBaseUrl(baseUrl) + "/menuRemainingQty/adjustments/pending?storeId=" + Encoded(storeId);
  return SendCatalogCall(kQtyGet, url, token, std::string());
}

TServerCatalogResult TServerApiClient::ClaimRemainingQtyAdjustment(const std::string& baseUrl,
                                                                   const std::string& token,
                                                                   const std::string& adjustmentId,
                                                                   const std::string& body) {
  return SendCatalogCall(kQtyPost, AdjustmentUrl(baseUrl, adjustmentId, "claim"), token, body);
}

TServerCatalogResult TServerApiClient::AckRemainingQtyAdjustment(const std::string& baseUrl,
                                                                 const std::string& token,
                                                                 const std::string& adjustmentId,
                                                                 const std::string& body) {
  return SendCatalogCall(kQtyPost, AdjustmentUrl(baseUrl, adjustmentId, "ack"), token, body);
}

TServerCatalogResult TServerApiClient::PushRemainingQtySnapshots(const std::string& baseUrl,
                                                                 const std::string& token,
                                                                 const std::string& body) {
  return SendCatalogCall(kQtyPost, NormalizeBaseUrl(baseUrl) + "/menuRemainingQty/snapshots", token, body);
}

// Fetches one page. The first page is asked for without a position; later ones pass the business
// date and id to continue after. Success means only that the page arrived; the caller reads the
// body for its rows.
TServerCatalogResult TServerApiClient::DownloadSalesRestorePage(
    const std::string& baseUrl, const std::string& token, const std::string& storeId, const std::string& terminalId,
    const std::string& fromBusinessDate, const std::string& afterBusinessDate, const std::string& afterId,
    int pageSize) {
  std::string url = NormalizeBaseUrl(baseUrl) + "/posSales/restore?storeId=" + Encoded(storeId) +
                    "&terminalId=" + Encoded(terminalId) + "&fromBusinessDate=" + Encoded(fromBusinessDate) +
                    "&pageSize=" + std::to_string(pageSize);
  // The two position parts are tested separately and left out when blank, so the server sees no
  // empty parameter.
  if (!TrimText(afterBusinessDate).empty()) url += "&afterBusinessDate=" + Encoded(afterBusinessDate);
  if (!TrimText(afterId).empty()) url += "&afterId=" + Encoded(afterId);
  return SendCatalogCall(kRestore, url, token, std::string());
}

}  // namespace varnel
