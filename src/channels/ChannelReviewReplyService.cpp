/*
 * Moves interrupted reply jobs on after a restart and owns the slot of the reply worker. Recovery
 * reads the job ids first, then changes them in one DbWrite.
 */
#include "channels/ChannelReviewReplyService.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"

namespace varnel {

namespace {
TWorkerSlot g_worker;
}  // namespace

// Takes any SENDING job as left over, so it has to run before a pass starts posting.
int TChannelReviewReplyService::RecoverSendingJobs() {
  std::vector<std::string> jobs;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT job_id FROM channel_review_reply_jobs WHERE local_state = 'SENDING' ORDER BY created_at "
              "LIMIT 50");
    q->Open();
    for (; !q->Eof(); q->Next()) jobs.push_back(q->FieldByName("job_id").AsString());
    q->Close();
  }
  if (!dmDatabase->IsWriteActive()) dmDatabase->ResetToIdle();
  // With nothing to recover, no write is started.
  if (jobs.empty()) return 0;
  try {
    DbWrite([&] {
      for (const auto& id : jobs) {
        auto u = dmDatabase->NewQuery();
        // The state is tested again, so a job that has moved on since the read is left alone.
        u->SetSql(
            "UPDATE channel_review_reply_jobs SET local_state = 'VERIFYING', last_error_code = 'RECOVERED_SENDING', "
            "last_error_message = 'app restart: do not re-POST', updated_at = :now WHERE job_id = :id AND "
            "local_state = 'SENDING'");
        u->ParamByName("now").SetAsString(TAppClock::NowIso());
        u->ParamByName("id").SetAsString(id);
        u->ExecSQL();
        LogLine("[ChannelReviewReply] recover: job " + id + " SENDING -> VERIFYING (app restart: do not re-POST)");
      }
    });
  } catch (const std::exception& e) {
    LogLine(std::string("[ChannelReviewReply] recover: rolled back: ") + e.what());
    // A failed write reports 0 moved; the jobs stay SENDING for the next recovery.
    return 0;
  }
  return static_cast<int>(jobs.size());
}

void TChannelReviewReplyService::StartWorker(std::function<void(const TWorkerToken&)> body) {
  g_worker.Start(std::move(body));
}

void TChannelReviewReplyService::Shutdown(const std::function<void()>& pumpSynchronised) {
  // Polls with a 10 ms step; a worker that outlasts the wait is logged and left behind.
  if (g_worker.Stop(2000, 10, pumpSynchronised) == TWorkerSlot::TStopResult::Abandoned)
    LogLine("[ChannelReviewReply] shutdown wait timed out, abandoning worker");
}

}  // namespace varnel
