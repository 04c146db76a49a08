#pragma once
// The hub's turns on the UI thread. Every route but health and the edit
// locks runs its steps there, through the dispatcher's synchronous call.
// However many subs call at once, one hub turn at a time is queued there:
// a call the screens post, a cashier's tap among them, waits behind one hub
// turn at most, and the UI's own events run between two of them. The other
// requests wait on their reader threads, holding nothing of the UI thread;
// the devices waiting take the turns in rotation, so that no one sub has
// them all; a request whose wait for a turn outlasts its bound is told so
// and runs nothing. No worker's commit runs during a hub turn
// (DbBeginUiReadTurn): a read there that met one would hold the UI thread.
// A turn that reaches the UI thread while one waits or is under way hands
// back at once and is sent again once it has ended; a turn only queued
// there holds no commit back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

class THubUiTurns {
 public:
  enum class TResult {
    Ran,       // fn ran on the UI thread
    TimedOut,  // no turn within the bound: fn did not run
    Refused,   // refuse held while it waited: fn did not run
  };
  // Runs fn on the UI thread as one turn of the device's, once the turns
  // before it have ended. waitMs bounds the wait for the turn on the
  // process clock (0: no bound, for a step owed to what is stored already);
  // refuse, when given, is asked while waiting and ends the wait when true.
  // Any thread but the UI thread itself.
  static TResult Run(const std::string& device, const std::function<void()>& fn, uint64_t waitMs = 0,
                     const std::function<bool()>& refuse = {});
  // The waiters ask refuse again now (the hub stops).
  static void WakeWaiters();

  // Tests: what the turns came to since ResetForTests.
  struct TCounts {
    int Waiting = 0;      // requests in Run whose turn has not begun
    int Queued = 0;       // turns handed to the UI thread and not ended
    int MostQueued = 0;   // the most that ever were at once
    uint64_t Begun = 0;   // turns that began on the UI thread
  };
  static TCounts CountsForTests();
  // The device of each turn begun, in order (the latest 1,024).
  static std::vector<std::string> DevicesOfTurnsForTests();
  static void ResetForTests();
};

}  // namespace varnel
