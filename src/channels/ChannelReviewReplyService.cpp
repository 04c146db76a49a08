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
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_worker;
}  // namespace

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
  if (jobs.empty()) return 0;
  try {
    DbWrite([&] {
      for (const auto& id : jobs) {
        auto u = dmDatabase->NewQuery();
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
    return 0;
  }
  return static_cast<int>(jobs.size());
}

void TChannelReviewReplyService::StartWorker(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_worker) g_worker = std::make_unique<TBackgroundWorker>(std::move(body));
}

void TChannelReviewReplyService::Shutdown(const std::function<void()>& pumpSynchronised) {
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(g_lock);
    worker = std::move(g_worker);
  }
  if (worker && !StopWorkerBounded(worker, 2000, 10, pumpSynchronised))
    LogLine("[ChannelReviewReply] shutdown wait timed out, abandoning worker");
}

}  // namespace varnel
