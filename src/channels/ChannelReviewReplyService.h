#pragma once
// Review replies posted to the delivery platforms: local reply jobs, the
// pass that hands them to a poster, the start-up recovery of jobs left in
// SENDING and the worker's place in shutdown. No poster exists yet, so live
// jobs wait; dry-run jobs are settled without ever being posted.
#include <functional>
#include <string>

namespace varnel {

class TWorkerToken;

struct TChannelReviewReplyJob {
  std::string JobId;
  std::string ChannelCode;
  std::string ShopId;
  std::string ChannelReviewId;
  std::string Contents;
};

// Posts one reply to its platform; false with an error when it was not posted.
using TChannelReplyPoster = std::function<bool(const TChannelReviewReplyJob&, std::string& error)>;

class TChannelReviewReplyService {
 public:
  // Moves up to 50 jobs left in "SENDING" to "VERIFYING" so that they are
  // verified and never posted twice; returns how many moved.
  static int RecoverSendingJobs();
  // Takes the reply worker out, asks it to end and waits up to 2000 ms.
  static void Shutdown(const std::function<void()>& pumpSynchronised = {});
  static void StartWorker(std::function<void(const TWorkerToken&)> body);
  // One review-reply pass with the installed poster (none yet: live jobs
  // wait); errors are logged.
  static void StartTick();
  // Saves a reply job for a collected review; false with a (Korean) error
  // text. A dry-run job is a test: it never reaches a platform and never
  // blocks a real reply.
  static bool EnqueueLocalReply(const std::string& channelCode, const std::string& shopId, std::string& jobId,
                                std::string& error, const std::string& replyContent,
                                const std::string& channelReviewId, bool dryRun = false);
  // Up to 20 waiting jobs, oldest first: dry-run jobs end as "DRY_RUN_OK"
  // without being posted; live ones go to the poster (marked "SENDING"
  // first, "VERIFYING" once posted, waiting again when the post failed).
  // Without a poster live jobs stay waiting. Returns how many were posted.
  static int RunReplyPass(const TChannelReplyPoster& poster);
  // The poster StartTick uses; nullptr: none.
  static void SetReplyPoster(TChannelReplyPoster poster);
};

}  // namespace varnel
