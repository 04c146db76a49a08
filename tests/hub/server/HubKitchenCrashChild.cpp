// A main terminal in a process of its own whose UI thread answers hub
// requests but never gets to its next turn: calls carried to it and waited
// for run, posted ones (the deferred kitchen drain among them) wait for ever.
// It opens the database of the given data folder (LOCALAPPDATA), which the
// test has set up, starts the hub on the port stored there, says "ready" and
// serves until it is killed.
// Arguments: data folder.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "core/UiDispatcher.h"
#include "hub/server/LocalHubHttpServer.h"

using namespace varnel;

namespace {

class THeldTurnDispatcher final : public IUiDispatcher {
 public:
  THeldTurnDispatcher() : ui_(std::this_thread::get_id()) { SetUiDispatcher(this); }

  void SendSync(const std::function<void()>& fn) override {
    if (std::this_thread::get_id() == ui_) {
      fn();
      return;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(m_);
    calls_.push_back([&] {
      fn();
      std::lock_guard<std::mutex> g(m_);
      done = true;
      cv_.notify_all();
    });
    cv_.notify_all();
    cv_.wait(lock, [&] { return done; });
  }
  // The UI thread's next turn never comes.
  void Post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> g(m_);
    held_.push_back(std::move(fn));
  }
  void ProcessPending() override { ServeWaiting(); }

  [[noreturn]] void ServeForever() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return !calls_.empty(); });
      }
      ServeWaiting();
    }
  }

 private:
  void ServeWaiting() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> g(m_);
        if (calls_.empty()) return;
        fn = std::move(calls_.front());
        calls_.pop_front();
      }
      fn();
    }
  }

  std::thread::id ui_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> calls_;
  std::deque<std::function<void()>> held_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hub_kitchen_crash_child <data folder>\n");
    return 2;
  }
  ::setenv("LOCALAPPDATA", argv[1], 1);
  THeldTurnDispatcher dispatcher;  // this thread is the UI thread
  try {
    TdmDatabase::Initialize();
    TLocalMigrationRunner::Run();
    std::string error;
    if (!TLocalHubHttpServer::Start(error)) {
      std::cout << "err " << error << std::endl;
      return 1;
    }
  } catch (const std::exception& e) {
    std::cout << "err " << e.what() << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  dispatcher.ServeForever();
}
