#pragma once
// A peer on 127.0.0.1 that takes every connection and never says a word
// (a back office whose TLS never answers), and a small loopback HTTP proxy
// that answers CONNECT by opening a tunnel to one port of 127.0.0.1,
// whatever host it was asked for, and relays both ways.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

class TSilentPeer {
 public:
  TSilentPeer();
  ~TSilentPeer();
  TSilentPeer(const TSilentPeer&) = delete;
  TSilentPeer& operator=(const TSilentPeer&) = delete;

  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  void Serve();

  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
};

class TConnectProxy {
 public:
  explicit TConnectProxy(int upstreamPort);
  ~TConnectProxy();
  TConnectProxy(const TConnectProxy&) = delete;
  TConnectProxy& operator=(const TConnectProxy&) = delete;

  // http://127.0.0.1:<port>, as a proxy setting reads it.
  std::string Url() const;
  // The "host:port" of every CONNECT asked, in order.
  std::vector<std::string> Targets() const;
  // Tunnels that stood (the proxy answered 200).
  int Tunnels() const { return tunnels_; }

 private:
  void Serve();
  void Handle(int client);

  int upstreamPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  mutable std::mutex lock_;
  std::vector<std::string> targets_;
  std::vector<std::thread> relays_;
};

}  // namespace varnel::test
