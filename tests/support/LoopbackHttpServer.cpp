/*
 * Hands GET, POST, PUT, PATCH and DELETE requests for any path to one handler, on a background
 * thread that starts in the constructor and ends in Stop. The handler can slow or break its answer
 * with the helpers here; the waiting ones watch stopping_, so that Stop need not sit out a long
 * delay.
 */
#include "support/LoopbackHttpServer.h"

#include "support/HttpLib.h"

#include <chrono>
#include <memory>

namespace varnel::test {

TLoopbackHttpServer::TLoopbackHttpServer(THandler handler)
    : handler_(std::move(handler)), server_(std::make_unique<httplib::Server>()) {
  auto route = [this](const httplib::Request& req, httplib::Response& res) { handler_(req, res); };
  const char* every = R"(/.*)";
  server_->Get(every, route);
  server_->Post(every, route);
  server_->Put(every, route);
  server_->Patch(every, route);
  server_->Delete(every, route);
  port_ = ListenOnLoopback(*server_, thread_, "HTTP double");
}

TLoopbackHttpServer::~TLoopbackHttpServer() { Stop(); }

void TLoopbackHttpServer::Stop() {
  // Set before the join, so that waiting handlers give up early.
  stopping_ = true;
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TLoopbackHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TLoopbackHttpServer::Pause(int ms) const {
  for (int waited = 0; waited < ms && !stopping_; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TLoopbackHttpServer::TrickleBody(httplib::Response& res, int ms) const {
  // Shared with the provider, which runs after this call has returned.
  auto body = std::make_shared<std::string>(std::move(res.body));
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "application/json";
  res.body.clear();
  // set_content_provider adds this header itself, so the old one goes first.
  res.headers.erase("Content-Type");
  res.set_content_provider(
      body->size(), type,
      [this, body, ms](size_t offset, size_t, httplib::DataSink& sink) {
        // One pause for each byte: 5 bytes at 20 ms take about 100 ms.
        Pause(ms);
        if (stopping_ || offset >= body->size()) return false;
        return sink.write(body->data() + offset, 1);
      },
      nullptr);
}

void TLoopbackHttpServer::DropBody(httplib::Response& res) {
  res.body.clear();
  // Announces 64 bytes and sends none, so the client sees a body cut short.
  res.set_content_provider(
      64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; }, nullptr);
}

void TLoopbackHttpServer::AnswerJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

}  // namespace varnel::test
