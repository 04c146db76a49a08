#pragma once
// The UI thread's wait for work it handed to a worker, as a test sees it: it
// installs itself, records each wait's caption, serves the dispatcher like an
// event loop whose timer ticks between turns (reporting each turn to the
// gate a peer holds its answer on), and can play a user who cancels.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/UserWait.h"
#include "core/UiDispatcher.h"
#include "support/UiTurnGate.h"

namespace varnel::test {

class TRecordingUserWait final : public IUserWait {
 public:
  TRecordingUserWait() : previous_(&UserWait()) { SetUserWait(this); }
  ~TRecordingUserWait() override { SetUserWait(previous_); }

  // The user cancels once a wait has lasted this long; -1: never.
  int CancelAfterMs = -1;
  // The user cancels once this holds (checked between turns); empty: never.
  std::function<bool()> CancelWhen;
  std::vector<std::string> Texts;  // one per wait that could show
  int BriefWaits = 0;
  // A poll's brief wait lasts until its answer came: a loaded machine may
  // answer after the program's short wait, and a test that checks what the
  // answer changed must not depend on how fast it came.
  bool BriefWaitsUntilDone = false;
  // The gate a peer holds its answer on until the UI thread has turned: a
  // UI thread held by the transfer never opens it.
  TUiTurnGate* Gate = nullptr;
  // One turn of the loop when set (a test that counts its turns serves one
  // call a turn); otherwise a turn serves every pending call.
  std::function<void()> ServeTurn;

  bool Wait(const std::string& caption, const TUserWork&, const std::function<bool()>& done) override {
    Texts.push_back(caption);
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (CancelAfterMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(CancelAfterMs))
        return false;
      if (CancelWhen && CancelWhen()) return false;
      Turn();
    }
    return true;
  }
  bool WaitBriefly(int maxMs, const std::function<bool()>& done) override {
    ++BriefWaits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BriefWaitsUntilDone ? 60000 : maxMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) Turn();
    return done();
  }

 private:
  IUserWait* previous_;
  void Turn() {
    if (ServeTurn) {
      ServeTurn();
      return;
    }
    const bool mayCount = Gate && Gate->TurnMayCount();
    UiDispatcher().ProcessPending();
    if (Gate) Gate->TurnEnded(mayCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

}  // namespace varnel::test
