#pragma once
// How a sub terminal talks to the main terminal's hub over plain HTTP on the
// store's LAN: the routes under "/hub/v1/", the token and identity headers,
// the time-outs, and the Korean failure texts the screens show as they are.
// It reads no table or order content; the bodies are the callers'.
//
// No shared state: every call makes its own HTTP client and may run on any
// thread, blocking it for at most its connect plus I/O time-out. Nothing
// raises; a call never retries by itself.
#include <cstdint>
#include <string>

#include "hub/types/MultiPosTypes.h"

namespace varnel {

// Which requests write their lines: every one, or only one that got
// through (200 or 201), for a poll whose caller logs once when the main goes
// and once when it is back instead of a line each try.
enum class THubRequestLog : uint8_t { Always, WhenOk };

class TLocalHubApiClient {
 public:
  // A time-out of 0 or less takes the default: connect 5000 ms; I/O 30000 ms
  // for POST, PUT and PATCH and 15000 ms otherwise. The body is sent only
  // when it is not blank. True for 200 and 201. totalTimeoutMs bounds the
  // whole exchange, however slowly its bytes come (0: only the I/O bound).
  static bool Request(const std::string& method, const std::string& baseAddress, const std::string& path,
                      int ioTimeoutMs, int connectTimeoutMs, std::string& errorText, int& httpStatus,
                      std::string& answerText, const std::string& requestBody, const std::string& token,
                      THubRequestLog log = THubRequestLog::Always, int totalTimeoutMs = 0);

  // GET "/hub/v1/health" without headers (connect 3000 ms, I/O 5000 ms).
  static void Health(const std::string& baseAddress, TLocalHubHealthResult& result);
  // GET "/hub/v1/session" with this token and identity; time-outs below 200 ms become 200 ms.
  static void Session(const std::string& baseAddress, const std::string& token, TLocalHubHealthResult& result,
                      int ioTimeoutMs, int connectTimeoutMs, const std::string& terminalName,
                      const std::string& terminalId);

  // ---- routes; ids are trimmed and sent percent-encoded as one path segment ----
  static bool GetTables(const std::string& baseAddress, const std::string& token, std::string& errorText,
                        int& httpStatus, std::string& answerText);
  static bool GetTables(const std::string& baseAddress, const std::string& token, int ioTimeoutMs,
                        int connectTimeoutMs, std::string& errorText, int& httpStatus, std::string& answerText,
                        THubRequestLog log = THubRequestLog::Always);
  // The main terminal's menu catalog, in pages ("paged=1"); with the etag
  // the sub holds, an unchanged catalog is answered as such. Then its
  // further pages, each of the catalog of that etag. Each answer whole
  // within kMenuCatalogAnswerMs, beside the I/O bound.
  static constexpr int kMenuCatalogAnswerMs = 15000;
  static bool GetMenuCatalog(const std::string& baseAddress, const std::string& token, const std::string& heldEtag,
                             std::string& errorText, int& httpStatus, std::string& answerText);
  static bool GetMenuCatalogPage(const std::string& baseAddress, const std::string& token, const std::string& etag,
                                 int page, std::string& errorText, int& httpStatus, std::string& answerText);
  static bool GetTableOrder(const std::string& baseAddress, const std::string& token, const std::string& tableOrderId,
                            std::string& errorText, int& httpStatus, std::string& answerText);
  static bool CreateTableOrder(const std::string& baseAddress, const std::string& token, const std::string& body,
                               std::string& errorText, int& httpStatus, std::string& answerText);
  static bool UpdateTableOrder(const std::string& baseAddress, const std::string& token,
                               const std::string& tableOrderId, const std::string& body, std::string& errorText,
                               int& httpStatus, std::string& answerText);
  static bool AppendTableOrder(const std::string& baseAddress, const std::string& token,
                               const std::string& tableOrderId, const std::string& body, std::string& errorText,
                               int& httpStatus, std::string& answerText);
  static bool GetInterimBill(const std::string& baseAddress, const std::string& token, const std::string& tableOrderId,
                             std::string& errorText, int& httpStatus, std::string& answerText);
  static bool RequestInterimBill(const std::string& baseAddress, const std::string& token,
                                 const std::string& tableOrderId, const std::string& body, std::string& errorText,
                                 int& httpStatus, std::string& answerText);
  static bool AcquireTableEditLock(const std::string& baseAddress, const std::string& token,
                                   const std::string& tableId, const std::string& body, std::string& errorText,
                                   int& httpStatus, std::string& answerText);
  static bool ReleaseTableEditLock(const std::string& baseAddress, const std::string& token,
                                   const std::string& tableId, const std::string& body, std::string& errorText,
                                   int& httpStatus, std::string& answerText);

  // The base address without its trailing "/" characters, then the path.
  static std::string JoinUrl(const std::string& baseAddress, const std::string& path);
  // The failure text of a request that may have reached the hub but got no
  // answer: the hub may have carried it out. A hub that could not be
  // reached, or that answered, gives another text.
  static bool IsNoAnswerText(const std::string& errorText);
};

}  // namespace varnel
