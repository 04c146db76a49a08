#pragma once
// The server under every HTTP double: cpp-httplib on 127.0.0.1, one handler
// for every method and path, started on a free port and stopped without
// waiting out a staged delay.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace varnel::test {

class TLoopbackHttpServer {
 public:
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Serves GET, POST, PUT, PATCH and DELETE of every path with the handler.
  explicit TLoopbackHttpServer(THandler handler);
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const;  // http://127.0.0.1:<port>
  void Stop();

  // Waits the milliseconds, or less once the server is stopping.
  void Pause(int ms) const;
  bool Stopping() const { return stopping_; }
  // The answer's body leaves one byte every ms (the connection ends early
  // once the server stops).
  void TrickleBody(httplib::Response& res, int ms) const;
  // The answer's status line and headers leave, its body never does.
  static void DropBody(httplib::Response& res);
  static void AnswerJson(httplib::Response& res, int status, const std::string& body);

 private:
  THandler handler_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace varnel::test
