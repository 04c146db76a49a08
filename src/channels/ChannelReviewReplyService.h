#pragma once
// Review replies posted to the delivery platforms. What exists now: the
// start-up recovery of jobs left in SENDING and the worker's place in shutdown.
#include <functional>

namespace varnel {

class TWorkerToken;

class TChannelReviewReplyService {
 public:
  // Moves up to 50 jobs left in "SENDING" to "VERIFYING" so that they are
  // verified and never posted twice; returns how many moved.
  static int RecoverSendingJobs();
  // Takes the reply worker out, asks it to end and waits up to 2000 ms.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  static void StartWorker(std::function<void(const TWorkerToken&)> body);
  // One review-reply pass unless one still runs. The passes come with the
  // reply work; until then there is nothing to post.
  static void StartTick();
};

}  // namespace varnel
