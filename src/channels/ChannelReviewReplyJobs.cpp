// Local review reply jobs: queuing one and the pass that hands them to a poster.
#include <mutex>
#include <vector>

#include "channels/ChannelReviewReplyService.h"
#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Caps the jobs read in one pass; the rest wait for a later one.
constexpr int kPassSize = 20;

// Guards the poster and the running flag; it is not held while a pass runs.
std::mutex g_posterLock;
TChannelReplyPoster g_poster;
bool g_passRunning = false;

// Sets the state whatever it was before, and overwrites both error columns: passing empty texts
// clears the error of an earlier attempt.
void SetJobState(const std::string& jobId, const char* state, const char* errorCode, const std::string& error) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE channel_review_reply_jobs SET local_state = :state, last_error_code = :code, last_error_message = "
        ":error, updated_at = :now WHERE job_id = :id");
    q->ParamByName("state").SetAsString(state);
    q->ParamByName("code").SetAsString(errorCode);
    q->ParamByName("error").SetAsString(error);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("id").SetAsString(jobId);
    q->ExecSQL();
  });
}

// The intent is on disk before the post, so that a crash mid-post is
// verified after the restart instead of posted again.
void MarkSending(const std::string& jobId) {
  // The WHERE touches only a live job still PENDING. Each change counts one attempt, so attempt_no
  // also includes attempts whose post failed.
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "UPDATE channel_review_reply_jobs SET local_state = 'SENDING', intent_written_at = :now, attempt_no = "
        "attempt_no + 1, updated_at = :now WHERE job_id = :id AND local_state = 'PENDING' AND IFNULL(dry_run, 0) = 0");
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ParamByName("id").SetAsString(jobId);
    q->ExecSQL();
  });
}

}  // namespace

// Checks the arguments, then the stored review, then jobs already under way, and inserts only when
// all pass. jobId stays empty on every false return.
bool TChannelReviewReplyService::EnqueueLocalReply(const std::string& channelCode, const std::string& shopId,
                                                   std::string& jobId, std::string& error,
                                                   const std::string& replyContent,
                                                   const std::string& channelReviewId, bool dryRun) {
  jobId.clear();
  error.clear();
  const std::string channel = UpperAscii(TrimText(channelCode));
  const std::string contents = TrimText(replyContent);
  const std::string reviewId = TrimText(channelReviewId);
  if (channel != "BAEMIN" && channel != "COUPANG_EATS") {
    error = "지원 채널: BAEMIN, COUPANG_EATS";
    return false;
  }
  if (contents.empty()) {
    error = "답글 내용이 비어 있습니다";
    return false;
  }
  auto review = dmDatabase->NewQuery(
      "SELECT shop_id, has_reply, is_deleted FROM channel_reviews WHERE channel_code = :code AND channel_review_id = "
      ":review_id");
  review->ParamByName("code").SetAsString(channel);
  review->ParamByName("review_id").SetAsString(reviewId);
  review->Open();
  // An empty review id is treated as not found even if a stored row has an empty id.
  const bool found = !reviewId.empty() && !review->Eof();
  const std::string storedShop = found ? FieldText(*review, "shop_id") : "";
  const bool replied = found && FieldInt(*review, "has_reply") != 0;
  const bool deleted = found && FieldInt(*review, "is_deleted") != 0;
  review->Close();
  // The first matching reason is reported: a review both deleted and replied to is called deleted.
  // The shop is compared only when the caller and the stored review both name one.
  if (!found) error = "로컬에 해당 리뷰가 없습니다";
  else if (deleted) error = "삭제된 리뷰입니다";
  else if (replied) error = "이미 답글이 있는 리뷰입니다";
  else if (!TrimText(shopId).empty() && !storedShop.empty() && TrimText(shopId) != storedShop) error = "shop_id 불일치";
  if (!error.empty()) return false;

  // Dry-run jobs are left out, so a test does not stand in the way of a real reply. Finished jobs
  // do not count either; a review already answered is caught by has_reply above.
  auto live = dmDatabase->NewQuery(
      "SELECT local_state FROM channel_review_reply_jobs WHERE channel_code = :code AND channel_review_id = "
      ":review_id AND IFNULL(dry_run, 0) = 0 AND local_state IN ('PENDING', 'SENDING', 'VERIFYING') LIMIT 1");
  live->ParamByName("code").SetAsString(channel);
  live->ParamByName("review_id").SetAsString(reviewId);
  live->Open();
  const std::string state = live->Eof() ? "" : FieldText(*live, "local_state");
  live->Close();
  if (state == "PENDING") error = "이미 대기 중인 답글 job이 있습니다";
  else if (state == "SENDING") error = "이미 전송 중인 답글 job이 있습니다";
  else if (state == "VERIFYING") error = "이미 확인 중인 답글 job이 있습니다";
  if (!error.empty()) return false;

  const std::string id = TAppId::NewId();
  // A failed write is caught here: the exception's text goes to the log and the caller gets a
  // short message.
  try {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery(
          "INSERT INTO channel_review_reply_jobs (job_id, source, channel_code, shop_id, channel_review_id, contents, "
          "contents_sha256, local_state, dry_run, created_at, updated_at) VALUES (:id, 'local', :code, :shop_id, "
          ":review_id, :contents, :sha, 'PENDING', :dry_run, :now, :now)");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("code").SetAsString(channel);
      // A blank shop from the caller is filled in from the stored review.
      q->ParamByName("shop_id").SetAsString(TrimText(shopId).empty() ? storedShop : TrimText(shopId));
      q->ParamByName("review_id").SetAsString(reviewId);
      q->ParamByName("contents").SetAsString(contents);
      // Hashes the trimmed text, the same bytes as stored in contents.
      q->ParamByName("sha").SetAsString(Sha256Hex(contents));
      q->ParamByName("dry_run").SetAsInteger(dryRun ? 1 : 0);
      q->ParamByName("now").SetAsString(TAppClock::NowIso());
      q->ExecSQL();
    });
  } catch (const std::exception& e) {
    LogLine(std::string("[ChannelReviewReply] enqueue failed: ") + e.what());
    error = "job 저장 실패";
    return false;
  }
  LogLine("[ChannelReviewReply] queued job " + id + " channel=" + channel + (dryRun ? " (dry run)" : ""));
  jobId = id;
  return true;
}

int TChannelReviewReplyService::RunReplyPass(const TChannelReplyPoster& poster) {
  // The jobs are copied out and the query closed before any post or state change, so the loop does
  // not update a table it is still reading.
  std::vector<std::pair<TChannelReviewReplyJob, bool>> jobs;
  {
    // job_id settles ties between jobs created at the same time, giving a fixed order.
    auto q = dmDatabase->NewQuery(
        "SELECT job_id, channel_code, shop_id, channel_review_id, contents, IFNULL(dry_run, 0) AS dry_run FROM "
        "channel_review_reply_jobs WHERE local_state = 'PENDING' ORDER BY created_at, job_id LIMIT :n");
    q->ParamByName("n").SetAsInteger(kPassSize);
    for (q->Open(); !q->Eof(); q->Next()) {
      TChannelReviewReplyJob job{FieldText(*q, "job_id"), FieldText(*q, "channel_code"), FieldText(*q, "shop_id"),
                                 FieldText(*q, "channel_review_id"), FieldText(*q, "contents")};
      jobs.emplace_back(std::move(job), FieldInt(*q, "dry_run") != 0);
    }
    q->Close();
  }
  int posted = 0;
  for (const auto& [job, dryRun] : jobs) {
    // Tested before the poster, so dry runs are settled even when none is installed.
    if (dryRun) {
      SetJobState(job.JobId, "DRY_RUN_OK", "", "");
      LogLine("[ChannelReviewReply] job " + job.JobId + " is a dry run: not posted");
      continue;
    }
    // The live job is left untouched: still PENDING, with no attempt counted.
    if (!poster) continue;
    // Must come before the poster call. If the program ends during the post, the row is found as
    // SENDING and RecoverSendingJobs moves it to VERIFYING; a row still PENDING would be picked up
    // and posted again.
    MarkSending(job.JobId);
    std::string error;
    bool ok = false;
    // A throwing poster counts as a failed post, with the exception's text as the error, and the
    // remaining jobs still run.
    try {
      ok = poster(job, error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (ok) {
      // A successful post is not the end of the job: VERIFYING still blocks another live reply to
      // the same review in EnqueueLocalReply.
      SetJobState(job.JobId, "VERIFYING", "", "");
      ++posted;
    } else {
      // Back in PENDING, the job is selected again by a later pass, with its last error kept in
      // the row.
      SetJobState(job.JobId, "PENDING", "POST_FAILED", error);
    }
  }
  return posted;
}

void TChannelReviewReplyService::SetReplyPoster(TChannelReplyPoster poster) {
  std::lock_guard<std::mutex> g(g_posterLock);
  // A pass already running keeps the copy it took; the new poster serves from the next StartTick.
  g_poster = std::move(poster);
}

void TChannelReviewReplyService::StartTick() {
  TChannelReplyPoster poster;
  {
    std::lock_guard<std::mutex> g(g_posterLock);
    // A tick that arrives during a pass returns at once instead of waiting, so two ticks do not
    // hand the same job to the poster.
    if (g_passRunning || !dmDatabase) return;
    g_passRunning = true;
    // Copied under the lock so that slow posts do not hold up SetReplyPoster.
    poster = g_poster;
  }
  // The error is caught here so that the flag below is still cleared; left set, it would turn away
  // every later tick.
  try {
    RunReplyPass(poster);
  } catch (const std::exception& e) {
    LogLine(std::string("[ChannelReviewReply] pass failed: ") + e.what());
  }
  std::lock_guard<std::mutex> g(g_posterLock);
  g_passRunning = false;
}

}  // namespace varnel
