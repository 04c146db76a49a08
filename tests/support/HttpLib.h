#pragma once
// The one way the tests include cpp-httplib. Its classes differ in layout
// with and without OpenSSL support, so every target that includes it must be
// built with the same setting: link varnel_httplib (cmake/VarnelHttplib.cmake),
// which sets CPPHTTPLIB_OPENSSL_SUPPORT.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "httplib.h without CPPHTTPLIB_OPENSSL_SUPPORT: link the varnel_httplib target"
#endif
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/WaitUntil.h"

namespace varnel::test {

// Binds the server to a free port of 127.0.0.1, serves it on the thread and
// waits until it runs; the port.
inline int ListenOnLoopback(httplib::Server& server, std::thread& thread, const char* who) {
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error(std::string(who) + ": cannot bind 127.0.0.1");
  thread = std::thread([&server] { server.listen_after_bind(); });
  WaitUntil([&server] { return server.is_running(); });
  return port;
}

}  // namespace varnel::test
