#pragma once
// Fixture of the cloud provider tests: a data folder for the log, a fake
// clock that the providers' waits between polls move, and short call time-outs so a
// reply slower than the read time-out is quick to stage.
#include <gtest/gtest.h>

#include <string>

#include "core/NetworkThreadGuard.h"
#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "data/VanTypes.h"
#include "payments/VanCloudProvider.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/HostileCardAnswers.h"
#include "support/TestEnv.h"

namespace varnel::test {

class CloudProviderTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  static constexpr int kIoTimeoutMs = 300;
  static constexpr int kSlowReplyMs = 2500;  // well past the read time-out, polled about once a second

  void SetUp() override {
    DataDirTest::SetUp();
    SetAppClockSource(&clock_);
    Mark();
  }

  // Polls and time-outs on the fake clock; the calls themselves are real.
  void Prepare(TVanCloudProvider& p, const TVanTerminalConfig& config) {
    p.IoTimeoutMs = kIoTimeoutMs;
    p.ConnectTimeoutMs = 2000;
    ASSERT_TRUE(VanResultSucceeded(p.Initialize(config)));
  }

  static TVanApprovalRequest Request(TVanOperation op, int64_t amount, const std::string& attemptId = "a1",
                                     const std::string& orderId = "") {
    TVanApprovalRequest r;
    r.Operation = op;
    r.Amount = amount;
    r.AttemptId = attemptId;
    r.OrderId = orderId;
    return r;
  }

  // What a hostile answer must come to: never an approval; a decline where
  // it is an honest one; else an open outcome (status 7), with nothing of the
  // peer's kept when one of its texts cannot be printed, or notAsAsked as its
  // message. True in that last case, where the caller checks the ids kept
  // for recovery.
  static bool ExpectNoApproval(const THostileCardAnswer& a, const TVanApprovalResponse& r,
                               const std::string& notAsAsked) {
    EXPECT_FALSE(VanResponseSucceeded(r));
    if (a.Declined) {
      EXPECT_EQ(r.Result.Status, TVanResultStatus::vrsDeclined);
      return false;
    }
    EXPECT_EQ(r.Result.Status, TVanResultStatus::vrsBadResponse) << "an open outcome";
    EXPECT_EQ(r.Result.Message, r.ResponseMessage);
    if (a.UnprintableText) {
      EXPECT_EQ(r.ResponseMessage, kVanUnreadableAnswerMessage);
      EXPECT_EQ(r.ApprovalNo + r.VanTransactionNo + r.ResponseCode + r.RawResponse + r.PaymentMetaJson, "")
          << "nothing of the answer is kept";
      return false;
    }
    EXPECT_EQ(r.ResponseMessage, notAsAsked);
    return true;
  }

  static std::string Unreachable() { return "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()); }

  // The fake clock's milliseconds since the mark.
  void Mark() { mark_ = GetTickCount64(); }
  uint64_t Waited() const { return GetTickCount64() - mark_; }

  TFakeClock clock_;
  uint64_t mark_ = 0;
};

}  // namespace varnel::test
