#pragma once
// The one HTTP(S) client of every back-office request (libcurl, TLS through
// OpenSSL). A request to the official endpoint that fails on the socket
// (name resolution, connect refused, connect timed out) is sent once to the
// backup endpoint, and the backup route is kept for a while (ServerHttpFailover).
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/TransportError.h"

namespace varnel {

// A request of this client that failed: on its way, of the kind of its
// transport failure (what the staff reads for it is the program's sentence
// for that kind, UserErrorText), or with an answer whose status the call
// does not take.
class EServerHttpError : public ETransportError {
 public:
  EServerHttpError(const std::string& message, TTransportFailure failure, int httpStatus = 0)
      : ETransportError(message, failure), httpStatus_(httpStatus) {}
  static EServerHttpError UnexpectedStatus(int httpStatus) {
    EServerHttpError e("HTTP/1.1 " + std::to_string(httpStatus) + " (status not expected)", TTransportFailure::Other,
                       httpStatus);
    e.unexpectedStatus_ = true;
    return e;
  }
  bool IsUnexpectedStatus() const { return unexpectedStatus_; }
  int HttpStatus() const { return httpStatus_; }
  // The time ran out before the connection (its TLS handshake included) stood.
  bool IsConnectTimedOut() const { return connectTimedOut_; }
  void SetConnectTimedOut(bool value) { connectTimedOut_ = value; }

 private:
  int httpStatus_;
  bool unexpectedStatus_ = false;
  bool connectTimedOut_ = false;
};

// What the staff reads when a request failed: UserErrorText, the program's
// sentence for the kind of a transport failure ("HTTP <status>" for a status
// the call does not take), with the failure's own words logged first as
// "<where>: HTTP error <words>".
std::string LoggedRequestFailureText(const std::string& where, const std::exception& e);

class TServerHttpClient {
 public:
  TServerHttpClient();

  // Replaces a header of the same name (compared ignoring case).
  void SetRequestHeader(const std::string& name, const std::string& value);
  const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const { return headers_; }
  int ConnectTimeoutMs = 0;  // 0: no limit of our own
  int IoTimeoutMs = 0;       // longest wait without any byte moving; 0: no limit
  int TotalTimeoutMs = 0;    // the whole exchange, however its bytes move; 0: no limit
  // False for a plain client: the address is used as given, never the backup.
  bool UseFailover = true;
  // True: no proxy for any address (the store's LAN peers), not only loopback.
  bool BypassProxy = false;
  // A larger answer body ends the request with an error; 0: no limit.
  size_t MaxResponseBytes = 0;
  // When set, the answer body streams to it instead of ResponseBody; false
  // from it ends the request with an error.
  std::function<bool(const char* data, size_t size)> BodySink;

  // One request, with the failover of the official endpoint. Statuses not in
  // accepted raise EServerHttpError (kind Status) with an empty body; an
  // empty set accepts every status. Transport failures raise as well. Asked
  // on the UI thread it goes through CheckTransferOffUiThread first.
  void Send(const std::string& method, const std::string& url, const std::string& body,
            const std::set<int>& accepted);

  // Status of the last answer, 0 when none arrived (also after a failure).
  int ResponseCode() const { return responseCode_; }
  const std::string& ResponseBody() const { return responseBody_; }
  // Header lines of the last answer, without the status line.
  const std::vector<std::string>& ResponseHeaderLines() const { return responseHeaders_; }
  // The URL the last attempt went to (the backup's after a failover).
  const std::string& LastUrl() const { return lastUrl_; }

  static std::string OfficialBaseUrl();
  static std::string BackupBaseUrl();
  static uint64_t NowMs();
  static int FailoverConnectTimeoutMs() { return 10000; }

  static bool TryMapToBackupUrl(const std::string& url, std::string& backupUrl);
  // Host name resolution failed, connect failed, connect timed out.
  static bool IsFailoverError(const std::exception& e);

  // Tests point the two endpoints at local doubles; empty texts restore the
  // built-in addresses.
  static void SetEndpointsForTests(const std::string& official, const std::string& backup);
  // Tests trust their own certificate authority (a PEM file) instead of the
  // system's; peers are still verified. Empty restores the system store.
  static void SetCaFileForTests(const std::string& pemPath);
  // Tests shorten every I/O time-out (the whole exchange's too) to at most
  // this; 0 restores them.
  static void SetIoTimeoutCapForTests(int ms);
  // For the other libcurl clients of the back office's services: the test
  // CA file (empty: the system store), an I/O time-out under the test cap,
  // and a "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" mapping (empty: none)
  // that tests set so a named host reaches a loopback double.
  static std::string CaFileOverride();
  static int CappedIoTimeoutMs(int ms);
  static std::string ConnectToOverride();
  static void SetConnectToForTests(const std::string& mapping);
  // How many transfers are under way at this moment: a test checks that the
  // UI thread kept turning while one was.
  static int TransfersUnderWay();

 private:
  void PerformRequest(const std::string& method, const std::string& url, const std::string& body,
                      const std::set<int>& accepted);
  bool TryBackupRequest(const std::string& method, const std::string& backupUrl, const std::string& body,
                        const std::set<int>& accepted);
  // One exchange with one URL.
  void SendOnce(const std::string& method, const std::string& url, const std::string& body,
                const std::set<int>& accepted);

  std::vector<std::pair<std::string, std::string>> headers_;
  int responseCode_ = 0;
  std::string responseBody_;
  std::vector<std::string> responseHeaders_;
  std::string lastUrl_;
};

}  // namespace varnel
