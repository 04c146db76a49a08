#pragma once
// A wait the user started (a sign-in, a terminal check, picture downloads)
// runs through here: the work runs on a worker thread, and the calling UI
// thread goes on serving the screen meanwhile. The toolkit installs a card
// with the caption, a status line and Cancel; without it the caller waits
// serving the UI dispatcher. The work must own everything it touches (share
// it, or copy it in): after a cancel it ends on its own and is not waited for.
#include <functional>
#include <memory>
#include <string>

namespace varnel {

class TBackgroundWorker;

struct TUserWork {
  std::function<void()> Run;            // on the worker thread
  std::function<std::string()> Status;  // on the UI thread, each look; may be empty
  std::function<void()> Cancel;         // on the UI thread when the user cancels; may be empty
  // False: the work cannot be abandoned halfway (a card operation); the
  // wait offers no Cancel and ends with the work.
  bool Cancellable = true;
};

using TUserWaitHook = bool (*)(const std::string& caption, TUserWork work);

// True once the work ended; false when the user cancelled first.
bool RunUserWait(const std::string& caption, TUserWork work);
// The worker of a wait: runs the work once, logging what it raised.
std::unique_ptr<TBackgroundWorker> StartUserWorker(std::function<void()> run);
// nullptr restores the plain wait.
void SetUserWaitHook(TUserWaitHook hook);

}  // namespace varnel
