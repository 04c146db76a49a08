#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channels/ChannelAutoCollect.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelScraperService.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class ReviewReplyRecoveryTest : public DatabaseTest {
 protected:
  static void AddJob(const std::string& id, const std::string& state, int minute) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("INSERT INTO channel_review_reply_jobs (job_id, channel_code, channel_review_id, contents, "
                "local_state, created_at, updated_at) VALUES (:id, 'baemin', :review, 'thanks', :state, :at, :at)");
      q->ParamByName("id").SetAsString(id);
      q->ParamByName("review").SetAsString("r-" + id);
      q->ParamByName("state").SetAsString(state);
      q->ParamByName("at").SetAsString("2025-03-14T09:" + std::string(minute < 10 ? "0" : "") +
                                       std::to_string(minute) + ":00");
      q->ExecSQL();
    });
  }
  static int64_t Count(const std::string& where) {
    return dmDatabase->QueryScalarInt64("SELECT COUNT(*) FROM channel_review_reply_jobs WHERE " + where);
  }
};

TEST_F(ReviewReplyRecoveryTest, JobsLeftSendingAreVerifiedNeverPostedAgain) {
  AddJob("a", "SENDING", 1);
  AddJob("b", "PENDING", 2);
  AddJob("c", "SENDING", 3);
  AddJob("d", "DONE", 4);
  EXPECT_EQ(TChannelReviewReplyService::RecoverSendingJobs(), 2);
  EXPECT_EQ(Count("local_state = 'VERIFYING' AND last_error_code = 'RECOVERED_SENDING' AND last_error_message = "
                  "'app restart: do not re-POST'"),
            2);
  EXPECT_EQ(Count("local_state = 'PENDING'"), 1);
  EXPECT_EQ(Count("local_state = 'DONE'"), 1);
  EXPECT_EQ(TChannelReviewReplyService::RecoverSendingJobs(), 0);
  std::string log = ReadLog();
  EXPECT_TRUE(ContainsText(log, "[ChannelReviewReply] recover: job a SENDING -> VERIFYING"));
  EXPECT_TRUE(ContainsText(log, "[ChannelReviewReply] recover: job c SENDING -> VERIFYING"));
}

TEST_F(ReviewReplyRecoveryTest, AtMostFiftyJobsPerStart) {
  for (int i = 0; i < 55; ++i) AddJob("j" + std::to_string(100 + i), "SENDING", i);
  EXPECT_EQ(TChannelReviewReplyService::RecoverSendingJobs(), 50);
  EXPECT_EQ(Count("local_state = 'SENDING'"), 5);
}

TEST_F(DataDirTest, StopsWaitBoundedAndAbandonAWorkerThatDoesNotEnd) {
  std::atomic<bool> release{false};
  TChannelScraperService::StartTask([&](const TWorkerToken&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_TRUE(TChannelScraperService::IsRunning());
  TChannelScraperService::Shutdown();
  EXPECT_FALSE(TChannelScraperService::IsRunning());
  EXPECT_TRUE(ContainsText(ReadLog(), "ChannelScraper: shutdown wait timed out, abandoning scraper thread"));
  release = true;

  // A worker that honours the request finishes and is freed quietly.
  int pumped = 0;
  TChannelReviewReplyService::StartWorker([](const TWorkerToken& t) {
    while (!t.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  TChannelReviewReplyService::Shutdown([&] { ++pumped; });
  EXPECT_FALSE(ContainsText(ReadLog(), "[ChannelReviewReply] shutdown wait timed out"));

  TChannelSalesAutoCollectService::Stop();
  EXPECT_EQ(TChannelSalesAutoCollectService::StatusText(), "stopped");
  EXPECT_FALSE(TChannelSalesAutoCollectService::IsRunning());
  TChannelReviewsAutoCollectService::Stop();
}

}  // namespace
}  // namespace varnel::test
