#include "support/EventStreamDouble.h"

#include <chrono>

#include "support/HttpLib.h"
#include "support/HttpsDouble.h"
#include "support/TestEnv.h"

namespace varnel::test {

struct TEventStreamDouble::TStream {
  std::string Queue;
  bool Dropped = false;
  bool Clean = true;
};

TEventStreamDouble::TEventStreamDouble() : dir_(std::make_unique<TTempDir>()) {
  caFile_ = dir_->File("stream-ca.pem");
  const TLoopbackTls tls = MakeLoopbackTls(caFile_);
  server_ = std::make_unique<httplib::SSLServer>(tls.Cert.get(), tls.Key.get());
  server_->Get("/sse", [this](const httplib::Request& req, httplib::Response& res) {
    auto stream = std::make_shared<TStream>();
    {
      std::lock_guard<std::mutex> g(lock_);
      ++requests_;
      lastQuery_.clear();
      for (const auto& [k, v] : req.params) lastQuery_[k] = v;
      const std::string token = req.get_param_value("accessToken");
      int refuse = refuseAll_;
      if (!refuse && check_ && !check_(token)) refuse = refuseStatus_;
      if (refuse) {
        res.status = refuse;
        res.set_content(R"({"error":"refused"})", "application/json");
        changed_.notify_all();
        return;
      }
      ++opened_;
      stream->Queue = greeting_ + backlog_;
      backlog_.clear();
      streams_.push_back(stream);
      changed_.notify_all();
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) {
          std::string bytes;
          {
            std::unique_lock<std::mutex> g(lock_);
            changed_.wait_for(g, std::chrono::milliseconds(50),
                              [&] { return stopping_ || stream->Dropped || !stream->Queue.empty(); });
            if (stopping_) return false;
            bytes.swap(stream->Queue);
            if (stream->Dropped) {
              if (!bytes.empty()) sink.write(bytes.data(), bytes.size());
              if (stream->Clean) sink.done();
              return stream->Clean;
            }
          }
          if (!bytes.empty() && !sink.write(bytes.data(), bytes.size())) return false;
          return sink.is_writable();
        },
        [this, stream](bool) {
          std::lock_guard<std::mutex> g(lock_);
          std::erase(streams_, stream);
          changed_.notify_all();
        });
  });
  port_ = ListenOnLoopback(*server_, thread_, "event-stream double");
}

TEventStreamDouble::~TEventStreamDouble() { Stop(); }

void TEventStreamDouble::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TEventStreamDouble::ConnectTo() const { return "localhost:443:127.0.0.1:" + std::to_string(port_); }

void TEventStreamDouble::SetTokenCheck(std::function<bool(const std::string&)> check, int refuseStatus) {
  std::lock_guard<std::mutex> g(lock_);
  check_ = std::move(check);
  refuseStatus_ = refuseStatus;
}

void TEventStreamDouble::SetRefuseAll(int status) {
  std::lock_guard<std::mutex> g(lock_);
  refuseAll_ = status;
}

void TEventStreamDouble::Push(const std::string& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  if (streams_.empty()) backlog_ += bytes;
  for (auto& s : streams_) s->Queue += bytes;
  changed_.notify_all();
}

void TEventStreamDouble::SetGreeting(const std::string& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  greeting_ = bytes;
}

void TEventStreamDouble::DropAll(bool clean) {
  std::lock_guard<std::mutex> g(lock_);
  for (auto& s : streams_) {
    s->Dropped = true;
    s->Clean = clean;
  }
  changed_.notify_all();
}

int TEventStreamDouble::Opened() const {
  std::lock_guard<std::mutex> g(lock_);
  return opened_;
}

int TEventStreamDouble::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

int TEventStreamDouble::OpenNow() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(streams_.size());
}

std::map<std::string, std::string> TEventStreamDouble::LastQuery() const {
  std::lock_guard<std::mutex> g(lock_);
  return lastQuery_;
}

bool TEventStreamDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace varnel::test
