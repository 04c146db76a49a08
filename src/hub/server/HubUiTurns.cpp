#include "hub/server/HubUiTurns.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

struct TWaiter {
  bool Granted = false;
};

struct TTurnState {
  std::mutex Lock;
  std::condition_variable Changed;
  // A turn is handed to the UI thread and has not ended.
  bool Busy = false;
  // The waiters of each device, oldest first; a device without any has no entry.
  std::map<std::string, std::deque<TWaiter*>> Waiting;
  // The device served last: the rotation goes on after it.
  std::string Last;
  int WaitingCount = 0;
  int Queued = 0;
  int MostQueued = 0;
  uint64_t Begun = 0;
  // The devices of the latest turns, for the tests; bounded.
  std::deque<std::string> Devices;
};

constexpr size_t kDevicesKept = 1024;

// Lives for the process: a stop that timed out may leave readers that still reach it.
TTurnState& State() {
  static TTurnState* state = new TTurnState;
  return *state;
}

// Under the lock: the free turn goes to the oldest waiter of the next device
// after the last one served, in the order of the devices' keys.
void GrantNext(TTurnState& s) {
  if (s.Busy || s.Waiting.empty()) return;
  auto next = s.Waiting.upper_bound(s.Last);
  if (next == s.Waiting.end()) next = s.Waiting.begin();
  TWaiter* waiter = next->second.front();
  next->second.pop_front();
  s.Last = next->first;
  if (next->second.empty()) s.Waiting.erase(next);
  waiter->Granted = true;
  s.Busy = true;
  s.Changed.notify_all();
}

void Forget(TTurnState& s, const std::string& device, TWaiter* waiter) {
  auto it = s.Waiting.find(device);
  if (it == s.Waiting.end()) return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), waiter), it->second.end());
  if (it->second.empty()) s.Waiting.erase(it);
}

// How often a waiter looks at its bound and its refusal again; the wait
// itself ends the moment its turn is handed to it.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

}  // namespace

THubUiTurns::TResult THubUiTurns::Run(const std::string& device, const std::function<void()>& fn, uint64_t waitMs,
                                      const std::function<bool()>& refuse) {
  TTurnState& s = State();
  TWaiter me;
  const uint64_t deadline = waitMs > 0 ? GetTickCount64() + waitMs : 0;
  {
    std::unique_lock<std::mutex> g(s.Lock);
    ++s.WaitingCount;
    s.Waiting[device].push_back(&me);
    GrantNext(s);
    while (!me.Granted) {
      s.Changed.wait_for(g, kLookAgain, [&] { return me.Granted; });
      if (me.Granted) break;
      TResult gaveUp = TResult::Ran;
      if (refuse) {
        g.unlock();
        const bool refused = refuse();
        g.lock();
        if (refused) gaveUp = TResult::Refused;
      }
      if (gaveUp == TResult::Ran && deadline > 0 && GetTickCount64() >= deadline) gaveUp = TResult::TimedOut;
      if (gaveUp != TResult::Ran && !me.Granted) {
        Forget(s, device, &me);
        --s.WaitingCount;
        return gaveUp;
      }
    }
    --s.WaitingCount;
    ++s.Queued;
    s.MostQueued = std::max(s.MostQueued, s.Queued);
  }
  // Ended once: at the end of fn on the UI thread, so the next turn is handed
  // on while this one's caller wakes; or here, should fn never have run.
  bool ended = false;
  auto end = [&] {
    std::lock_guard<std::mutex> g(s.Lock);
    if (ended) return;
    ended = true;
    --s.Queued;
    s.Busy = false;
    GrantNext(s);
  };
  struct TEndGuard {
    const std::function<void()> End;
    ~TEndGuard() { End(); }
  } endAfterSend{end};
  // Hub work reads the file: kept apart from a worker's commit, which would
  // hold the UI thread on its lock. A turn that reaches the UI thread during
  // one hands back at once and is sent again once it has ended (or, past the
  // bound, runs anyway).
  bool anyway = false;
  // The turn's log lines are the requesting device's, as on its own thread.
  const std::string logDevice = CurrentLogDevice();
  for (;;) {
    bool handedBack = false;
    UiDispatcher().SendSync([&] {
      const TLogDeviceScope turnDevice(logDevice);
      if (!DbBeginUiReadTurn(anyway)) {
        handedBack = true;
        return;
      }
      {
        std::lock_guard<std::mutex> g(s.Lock);
        ++s.Begun;
        s.Devices.push_back(device);
        if (s.Devices.size() > kDevicesKept) s.Devices.pop_front();
      }
      TEndGuard endAfterTurn{[&] {
        DbEndUiReadTurn();
        end();
      }};
      fn();
    });
    if (!handedBack) break;
    anyway = !DbWaitForWorkerCommit();
  }
  return TResult::Ran;
}

void THubUiTurns::WakeWaiters() {
  TTurnState& s = State();
  { std::lock_guard<std::mutex> g(s.Lock); }
  s.Changed.notify_all();
}

THubUiTurns::TCounts THubUiTurns::CountsForTests() {
  TTurnState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return TCounts{s.WaitingCount, s.Queued, s.MostQueued, s.Begun};
}

std::vector<std::string> THubUiTurns::DevicesOfTurnsForTests() {
  TTurnState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  return std::vector<std::string>(s.Devices.begin(), s.Devices.end());
}

void THubUiTurns::ResetForTests() {
  TTurnState& s = State();
  std::lock_guard<std::mutex> g(s.Lock);
  s.MostQueued = s.Queued;
  s.Begun = 0;
  s.Devices.clear();
  s.Last.clear();
}

}  // namespace varnel
