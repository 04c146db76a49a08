// The delivery accounts, the channel adapter behind the scraper's account
// tasks (a scripted adapter program), the import of collected sales and
// reviews, and local reply jobs with the pass that posts them.
#include <gtest/gtest.h>

#include "support/HostileJson.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "channels/ChannelCollectRules.h"
#include "channels/ChannelCredentialRepository.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelReviewRepository.h"
#include "channels/ChannelSalesRepository.h"
#include "channels/ChannelSalesSyncService.h"
#include "channels/ChannelScraperService.h"
#include "channels/ChannelScraperTasks.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "support/ScriptedChannelAdapter.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

constexpr const char* kOrders = R"({"channel_code":"baemin","orders":[
  {"channel_order_no":"B-1","order_timestamp":"2026-12-27T12:00:00","sale_date":"2026-12-27","pay_type":"CARD",
   "total_amount":23000,"commission_fee":1500,"net_payout":21500,"shop_name":"Main",
   "items":[{"menu_name":"Bibimbap","quantity":2,"unit_price":9000,"options":[{"name":"Egg","unit_price":500}]},
            {"menu_name":"Cola","quantity":1,"unit_price":2000}]},
  {"channel_order_no":"B-2","sale_date":"2026-12-26","order_status":"cancelled","total_amount":8000}],
  "daily":[{"sale_date":"2026-12-27","gross_sales":23000,"net_payout":21500,"order_count":1}]})";

class ChannelDeliveryTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TSecretSeal::ForgetLoadedKeys();
    TServerSessionService::ResetForTests();
  }
  void TearDown() override {
    TChannelScraperService::Shutdown();
    TChannelScraperService::SetTaskRunner(nullptr);
    TChannelScraperTaskResult left;
    TChannelScraperService::TryTakeResult(left);
    DatabaseTest::TearDown();
  }
  static int64_t Count(const std::string& sql) { return dmDatabase->QueryScalarInt64(sql); }
  static void AddReview(const std::string& id, int hasReply, int deleted) {
    ExecSql("INSERT INTO channel_reviews (id, channel_code, channel_review_id, shop_id, has_reply, is_deleted, "
            "collected_at, created_at, updated_at) VALUES ('" + id + "', 'BAEMIN', '" + id + "', 'shop-1', " +
            std::to_string(hasReply) + ", " + std::to_string(deleted) + ", 'now', 'now', 'now')");
  }
};

TEST_F(ChannelDeliveryTest, PasswordAndSessionAreSealedAtRestAndOpenInMemory) {
  TChannelCredentialRepository repo;
  TChannelCredential c;
  c.channel_code = "baemin";
  c.account_id = "owner01";
  c.password = "Sup3r-Secret!";
  c.session_data = "cookie=abc123";
  c.auth_status = "AUTH_REQUIRED";
  ASSERT_TRUE(repo.Save(c));
  const std::string row = SqliteShell(DbPath(), "SELECT channel_code, encrypted_password, encrypted_session_data "
                                                "FROM channel_credentials;");
  EXPECT_NE(row.find("BAEMIN"), std::string::npos) << row;
  EXPECT_EQ(row.find("Sup3r-Secret!"), std::string::npos) << row;
  EXPECT_EQ(row.find("abc123"), std::string::npos) << row;
  EXPECT_NE(row.find("seal:v1:"), std::string::npos) << row;

  TChannelCredential back;
  repo.GetByChannel("BAEMIN", back);
  EXPECT_EQ(back.password, "Sup3r-Secret!");
  EXPECT_EQ(back.session_data, "cookie=abc123");
  EXPECT_EQ(back.account_id, "owner01");
  // A second save of the channel updates its one row.
  back.account_id = "owner02";
  ASSERT_TRUE(repo.Save(back));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_credentials"), 1);
  // A sealed value moved to another channel's row does not open there.
  ExecSql("INSERT INTO channel_credentials (id, channel_code, account_id, encrypted_password, created_at, "
          "updated_at) SELECT 'x', 'YOGIYO', 'y', encrypted_password, 'a', 'a' FROM channel_credentials");
  TChannelCredential moved;
  repo.GetByChannel("YOGIYO", moved);
  EXPECT_EQ(moved.account_id, "y");
  EXPECT_EQ(moved.password, "");
  EXPECT_TRUE(repo.UpdateAuthStatus("yogiyo", "NEEDS_LOGIN", "expired"));
  repo.GetByChannel("YOGIYO", moved);
  EXPECT_EQ(moved.auth_status, "NEEDS_LOGIN");
  EXPECT_FALSE(moved.last_sync_at.empty()) << "a needed login stamps the sync time";
  EXPECT_FALSE(repo.UpdateAuthStatus("COUPANG_EATS", "ERROR", "")) << "no row";
}

TEST_F(ChannelDeliveryTest, WithoutAnAdapterAnAccountTaskAnswersAdapterNotInstalled) {
  TChannelScraperService::SetAdapterPath(temp_->File("missing-adapter"));
  ASSERT_TRUE(TChannelScraperService::StartAuthenticate("BAEMIN", "owner", "pw"));
  TChannelScraperTaskResult r;
  ASSERT_TRUE(TScriptedChannelAdapter::Await(r));
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.ErrorCode, "adapter_not_installed");
  EXPECT_EQ(r.TaskKind, "authenticate");
  TChannelScraperService::SetAdapterPath("");
}

TEST_F(ChannelDeliveryTest, TheAdapterGetsTheRequestOnStdinAndItsResultLineIsTaken) {
  TScriptedChannelAdapter adapter(temp_->Path());
  adapter.AnswerResult(R"("success":true,"collection":{"channel_code":"BAEMIN","orders":[]},"reviews":{"reviews":[]})");
  ASSERT_TRUE(
      TChannelScraperService::StartCollect("BAEMIN", "owner", "pw \"quoted\"", 7, "2026-12-21", "2026-12-27", 30));
  TChannelScraperTaskResult r;
  ASSERT_TRUE(TScriptedChannelAdapter::Await(r));
  EXPECT_TRUE(r.Success) << r.ErrorCode << " " << r.Message;
  EXPECT_EQ(r.TaskKind, "collect");
  EXPECT_EQ(nlohmann::json::parse(r.PayloadJson)["channel_code"], "BAEMIN");
  EXPECT_EQ(r.ReviewsPayloadJson, R"({"reviews":[]})");
  const nlohmann::json request = nlohmann::json::parse(adapter.Request());
  EXPECT_EQ(request["task"], "collect");
  EXPECT_EQ(request["password"], "pw \"quoted\"");
  EXPECT_EQ(request["lookback_days"], 7);
  EXPECT_EQ(request["start_date"], "2026-12-21");
  EXPECT_EQ(request["review_lookback_days"], 30);
}

TEST_F(ChannelDeliveryTest, AdapterAnswersWithoutAResultOrWithAFailureAreFailures) {
  struct TCase {
    const char* Output;
    bool Success;
    const char* Code;
  } cases[] = {
      {"", false, "adapter_protocol_error"},
      {"not json\n{\"type\":\"progress\"}\n", false, "adapter_protocol_error"},
      {R"({"type":"result","success":false,"error_code":"credentials_required","message":"m"})", false,
       "credentials_required"},
      {R"({"type":"result","success":false})", false, "task_failed"},
      {R"({"type":"result","success":"yes"})", false, "task_failed"},
      {"{\"type\":\"result\",\"success\":false}\n{\"type\":\"result\",\"success\":true}\n", true, ""},
  };
  for (const TCase& c : cases) {
    const TChannelScraperTaskResult r = ParseChannelAdapterOutput(c.Output);
    EXPECT_EQ(r.Success, c.Success) << c.Output;
    EXPECT_EQ(r.ErrorCode, c.Code) << c.Output;
  }
  // A result line nested past every bound is no result (and its collection is never written out).
  const TChannelScraperTaskResult deep = ParseChannelAdapterOutput(
      R"({"type":"result","success":true,"collection":)" + NestedArrays(kHostileDepth) + "}\n");
  EXPECT_FALSE(deep.Success);
  EXPECT_EQ(deep.ErrorCode, "adapter_protocol_error");
  EXPECT_TRUE(deep.PayloadJson.empty());
}

TEST_F(ChannelDeliveryTest, ACollectionImportStoresOrdersItemsAndDailyRowsOnceEach) {
  TChannelSalesRepository sales;
  TChannelSalesSyncService sync(&sales);
  TChannelSalesImportResult result;
  ASSERT_TRUE(sync.ImportCollectionPayload("BAEMIN", kOrders, result)) << result.ErrorMessage;
  EXPECT_EQ(result.OrdersImported, 2);
  EXPECT_EQ(result.DailyRowsImported, 1);
  std::vector<TSaleHistorySummary> orders;
  sales.ListOrders("baemin", "2026-12-27", "2026-12-27", orders);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].ChannelOrderNo, "B-1");
  EXPECT_EQ(orders[0].TotalAmount, 23000);
  EXPECT_EQ(orders[0].NetPayout, 21500);
  TCartLineList lines = sales.LoadOrderCartLines(orders[0].OrderId);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->MenuName, "Bibimbap");
  EXPECT_EQ(lines[0]->Quantity, 2);
  ASSERT_EQ(lines[0]->Options.size(), 1u);
  EXPECT_EQ(lines[0]->Options[0].OptionItemName, "Egg");
  EXPECT_EQ(QueryText("SELECT order_status FROM channel_orders WHERE channel_order_no = 'B-2'"), "CANCELLED");

  ASSERT_TRUE(sync.ImportCollectionPayload("BAEMIN", kOrders, result));
  EXPECT_EQ(result.OrdersImported, 0);
  EXPECT_EQ(result.OrdersUnchanged, 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_orders"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_order_items"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_sales_daily"), 1);
  EXPECT_EQ(Count("SELECT MAX(local_revision) FROM channel_orders"), 1) << "an unchanged order is not sent again";
}

TEST_F(ChannelDeliveryTest, ARefusedPayloadStoresNothingAndSaysWhy) {
  struct TCase {
    const char* Channel;
    std::string Payload;
    const char* Error;
  } cases[] = {
      {"YOGIYO", kOrders, "Collection payload channel mismatch"},
      {"BAEMIN", "[1,2]", "Collection payload is not a JSON object"},
      {"BAEMIN", R"({"orders":{}})", "orders must be a list"},
      {"BAEMIN", R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27"},{"sale_date":"2026-12-27"}]})",
       "order channel_order_no is missing"},
      {"BAEMIN", R"({"orders":[{"channel_order_no":"A","sale_date":"tomorrow"}]})", "order sale_date is not a date"},
      {"BAEMIN", R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27","total_amount":1e30}]})",
       "order total_amount must be a whole number"},
      {"BAEMIN", R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27","total_amount":9223372036854775807}]})",
       "order total_amount is out of range"},
      {"BAEMIN",
       R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27","items":[{"menu_name":"x","quantity":0}]}]})",
       "item quantity is out of range"},
      {"BAEMIN",
       R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27","items":[{"menu_name":"x",)"
       R"("unit_price":1000000000000000,"quantity":100000}]}]})",
       "item total_price is out of range"},
      {"BAEMIN", std::string(17 * 1024 * 1024, ' '), "Collection payload is too large"},
      // Nested past every bound: refused before it is built, never written back out.
      {"BAEMIN",
       R"({"orders":[{"channel_order_no":"A","sale_date":"2026-12-27","extra":)" + NestedArrays(kHostileDepth) + "}]}",
       "Collection payload is not a JSON object"},
  };
  TChannelSalesRepository sales;
  TChannelSalesSyncService sync(&sales);
  for (const TCase& c : cases) {
    TChannelSalesImportResult result;
    EXPECT_FALSE(sync.ImportCollectionPayload(c.Channel, c.Payload, result));
    EXPECT_EQ(result.ErrorMessage, c.Error);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_orders"), 0);
  EXPECT_THROW(TChannelSalesSyncService(nullptr), std::invalid_argument);
}

TEST_F(ChannelDeliveryTest, ReviewsImportCountsUnrepliedAndStampsTheSyncTime) {
  TChannelReviewRepository reviews;
  EXPECT_FALSE(reviews.HasAnyReviews("BAEMIN"));
  int count = 0;
  std::string error;
  ASSERT_TRUE(ImportChannelReviewsPayload("baemin", R"({"reviews":[
      {"channel_review_id":"r1","rating":5,"contents":"good"},
      {"channel_review_id":"r2","rating":4,"reply_content":"thanks"},
      {"channel_review_id":"r3","is_deleted":true}]})",
                                          count, error))
      << error;
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(reviews.HasAnyReviews("BAEMIN"));
  EXPECT_EQ(reviews.CountUnreplied("BAEMIN"), 1);
  EXPECT_FALSE(TServerSessionService::GetAppSetting("channel_review_last_sync_at_BAEMIN").empty());
  EXPECT_FALSE(ImportChannelReviewsPayload("BAEMIN", R"({"reviews":[{"channel_review_id":"r9","rating":6}]})", count,
                                           error));
  EXPECT_EQ(error, "review rating is out of range");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM channel_reviews"), 3);
}

TEST_F(ChannelDeliveryTest, LocalReplyJobsAreCheckedAndADryRunIsNeverPosted) {
  AddReview("open", 0, 0);
  AddReview("replied", 1, 0);
  AddReview("gone", 0, 1);
  struct TCase {
    const char* Channel;
    const char* Shop;
    const char* Review;
    const char* Reply;
    const char* Error;
  } refused[] = {
      {"YOGIYO", "", "open", "hi", "지원 채널: BAEMIN, COUPANG_EATS"},
      {"BAEMIN", "", "open", "   ", "답글 내용이 비어 있습니다"},
      {"BAEMIN", "", "none", "hi", "로컬에 해당 리뷰가 없습니다"},
      {"BAEMIN", "", "gone", "hi", "삭제된 리뷰입니다"},
      {"BAEMIN", "", "replied", "hi", "이미 답글이 있는 리뷰입니다"},
      {"BAEMIN", "shop-2", "open", "hi", "shop_id 불일치"},
  };
  for (const TCase& c : refused) {
    std::string jobId, error;
    EXPECT_FALSE(TChannelReviewReplyService::EnqueueLocalReply(c.Channel, c.Shop, jobId, error, c.Reply, c.Review));
    EXPECT_EQ(error, c.Error) << c.Review;
    EXPECT_TRUE(jobId.empty());
  }
  std::string testJob, liveJob, error;
  ASSERT_TRUE(TChannelReviewReplyService::EnqueueLocalReply("baemin", "", testJob, error, "test", "open", true));
  ASSERT_TRUE(TChannelReviewReplyService::EnqueueLocalReply("BAEMIN", "shop-1", liveJob, error, "real", "open"))
      << "a dry run does not block a real reply: " << error;
  std::string again;
  EXPECT_FALSE(TChannelReviewReplyService::EnqueueLocalReply("BAEMIN", "", again, error, "twice", "open"));
  EXPECT_EQ(error, "이미 대기 중인 답글 job이 있습니다");
  EXPECT_EQ(QueryText("SELECT dry_run FROM channel_review_reply_jobs WHERE job_id = '" + testJob + "'"), "1");

  // Without a poster nothing is posted and the live job waits.
  EXPECT_EQ(TChannelReviewReplyService::RunReplyPass({}), 0);
  EXPECT_EQ(QueryText("SELECT local_state FROM channel_review_reply_jobs ORDER BY dry_run"), "PENDING;DRY_RUN_OK");
  std::vector<std::string> posted;
  auto poster = [&](const TChannelReviewReplyJob& job, std::string&) {
    posted.push_back(job.JobId);
    return true;
  };
  EXPECT_EQ(TChannelReviewReplyService::RunReplyPass(poster), 1);
  EXPECT_EQ(posted, std::vector<std::string>{liveJob});
  EXPECT_EQ(QueryText("SELECT local_state FROM channel_review_reply_jobs WHERE job_id = '" + liveJob + "'"),
            "VERIFYING");
  EXPECT_EQ(QueryText("SELECT contents FROM channel_review_reply_jobs WHERE job_id = '" + liveJob + "'"), "real");
}

TEST_F(ChannelDeliveryTest, CollectWindowsAndSmallRules) {
  TChannelCollectDateRange w;
  ComputeCollectWindow("", true, false, w);
  EXPECT_EQ(w.Days, 90);
  ComputeCollectWindow("2026-12-20T10:00:00Z", false, false, w);
  EXPECT_EQ(w.Days, 90) << "nothing stored yet";
  ComputeCollectWindow("2026-12-20T10:00:00Z", true, true, w);
  EXPECT_EQ(w.Days, 90) << "cancel sweep";
  ComputeCollectWindow("2026-12-20T10:00:00Z", true, false, w);
  EXPECT_EQ(w.Days, 7);
  EXPECT_EQ(w.EndDate.size(), 10u);
  EXPECT_LT(w.StartDate, w.EndDate);
  TChannelReviewDateRange r;
  ComputeReviewWindow(true, r);
  EXPECT_EQ(r.Days, 30);
  ComputeReviewWindow(false, r);
  EXPECT_EQ(r.Days, 90);
  EXPECT_EQ(ReviewLastSyncKey(" coupang_eats "), "channel_review_last_sync_at_COUPANG_EATS");
  SetBaeminCollectMode(" WV2_Direct ");
  EXPECT_TRUE(IsBaeminDirectCollectMode());
  SetBaeminCollectMode("other");
  EXPECT_EQ(TServerSessionService::GetAppSetting("baemin_collect_mode"), "spa_rewrite");
  EXPECT_TRUE(IsChannelAuthFailureCode(" Login_Failed "));
  EXPECT_FALSE(IsChannelAuthFailureCode("collect_partial"));
}

}  // namespace
}  // namespace varnel::test
