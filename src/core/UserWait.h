#pragma once
// Work the UI thread hands to a worker and waits for (a sign-in, a terminal
// check, picture downloads, a request the user started) runs through here:
// the work runs on a worker thread and the UI thread goes on serving the
// screen meanwhile. The toolkit installs its wait at start-up: for a quiet
// moment nothing shows and taps are held back (most answers come in it, and
// a second tap cannot start the same request again); after that a card shows
// the caption, a status line and, where the work allows it, Cancel. Without
// the toolkit the caller serves the UI dispatcher until the work ends.
//
// The work must own everything it touches (share it, or copy it in): after a
// cancel it ends on its own and is not waited for. Off the UI thread the
// work simply runs in place.
#include <functional>
#include <string>

namespace varnel {

struct TUserWork {
  std::function<void()> Run;            // on the worker thread
  std::function<std::string()> Status;  // on the UI thread, each look; may be empty
  std::function<void()> Cancel;         // on the UI thread when the user cancels; may be empty
  // False: the work cannot be abandoned halfway (a card operation); the
  // wait offers no Cancel and ends with the work.
  bool Cancellable = true;
};

// The UI thread's side of a wait; the toolkit implements it, tests replace it.
class IUserWait {
 public:
  virtual ~IUserWait() = default;
  // Serves the UI thread until done() holds (true) or the user cancels
  // (false). Shows the caption, work.Status and, when work.Cancellable,
  // Cancel; work.Run already runs on its worker.
  virtual bool Wait(const std::string& caption, const TUserWork& work, const std::function<bool()>& done) = 0;
  // A poll's short wait that never shows anything: serves the UI's events,
  // user input held back, until done() holds or maxMs passed; returns done().
  virtual bool WaitBriefly(int maxMs, const std::function<bool()>& done) = 0;
};

// True once the work ended; false when the user cancelled first (work.Cancel
// has then been called and the worker is left to end by itself).
bool RunUserWait(const std::string& caption, TUserWork work);

// Not owned; nullptr restores the plain wait, which serves the UI dispatcher
// and is never cancelled.
void SetUserWait(IUserWait* wait);
IUserWait& UserWait();

}  // namespace varnel
