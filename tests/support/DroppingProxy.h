#pragma once
// A loopback HTTP proxy in front of one server on 127.0.0.1: it forwards each
// request whole (one request per connection) and passes the answer back, or,
// while told to, waits for the whole answer and drops it, closing the
// client's connection without a byte. The client then sees a lost answer for
// a request the server has carried out.
#include <atomic>
#include <string>
#include <thread>

namespace varnel::test {

class TDroppingProxy {
 public:
  explicit TDroppingProxy(int upstreamPort);
  ~TDroppingProxy();
  TDroppingProxy(const TDroppingProxy&) = delete;
  TDroppingProxy& operator=(const TDroppingProxy&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const;  // http://127.0.0.1:<port>
  // The answers of the next count requests are dropped.
  void DropNextAnswers(int count) { toDrop_ = count; }
  // The next pass answers go through, then count answers are dropped.
  void DropAnswersAfter(int pass, int count) {
    toPass_ = pass;
    toDrop_ = count;
  }
  int Forwarded() const { return forwarded_; }
  int Dropped() const { return dropped_; }
  void Stop();

 private:
  void Serve();
  void Handle(int client);

  int upstreamPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> toDrop_{0};
  std::atomic<int> toPass_{0};
  std::atomic<int> forwarded_{0};
  std::atomic<int> dropped_{0};
};

}  // namespace varnel::test
