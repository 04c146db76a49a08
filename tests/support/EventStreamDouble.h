#pragma once
// A real-time event-stream service on 127.0.0.1 over TLS (the HttpsDouble's
// certificate scheme): GET "/sse" with an access token holds the answer open
// as "text/event-stream" and writes whatever the test pushes, as the bytes
// were given (split line ends included). Tests point a named host at it with
// ConnectTo(). A refused token answers the scripted status.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace varnel::test {

class TTempDir;

class TEventStreamDouble {
 public:
  TEventStreamDouble();
  ~TEventStreamDouble();
  TEventStreamDouble(const TEventStreamDouble&) = delete;
  TEventStreamDouble& operator=(const TEventStreamDouble&) = delete;

  int Port() const { return port_; }
  const std::string& CaFile() const { return caFile_; }
  // "localhost:443:127.0.0.1:<port>": the stream host "localhost" reaches the double.
  std::string ConnectTo() const;

  // Which access tokens are let in (none set: every one); a refused one gets
  // refuseStatus.
  void SetTokenCheck(std::function<bool(const std::string&)> check, int refuseStatus = 401);
  // Every stream refused with this status (0: none refused).
  void SetRefuseAll(int status);
  // Bytes for every open stream, and for streams opened later when none is open.
  void Push(const std::string& bytes);
  // Bytes every stream opened from now on gets first (empty: none), as a
  // host that answers each connect the same way.
  void SetGreeting(const std::string& bytes);
  // Ends every open stream: cleanly (the last chunk sent), or cut off.
  void DropAll(bool clean = true);

  int Opened() const;       // streams answered 200
  int Requests() const;     // every GET of "/sse"
  // Streams not yet ended from this side (a client that left is noticed
  // only at the next write).
  int OpenNow() const;
  // The query parameters of the last request.
  std::map<std::string, std::string> LastQuery() const;
  // Waits (real time) until pred holds or timeoutMs passed.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) const;
  void Stop();

 private:
  struct TStream;
  std::unique_ptr<TTempDir> dir_;
  std::string caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::function<bool(const std::string&)> check_;
  int refuseStatus_ = 401;
  int refuseAll_ = 0;
  std::vector<std::shared_ptr<TStream>> streams_;
  std::string backlog_;
  std::string greeting_;
  std::map<std::string, std::string> lastQuery_;
  int opened_ = 0;
  int requests_ = 0;
  bool stopping_ = false;
};

}  // namespace varnel::test
