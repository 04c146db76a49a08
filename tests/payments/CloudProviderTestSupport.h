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

  static std::string Unreachable() { return "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()); }

  // The fake clock's milliseconds since the mark.
  void Mark() { mark_ = GetTickCount64(); }
  uint64_t Waited() const { return GetTickCount64() - mark_; }

  TFakeClock clock_;
  uint64_t mark_ = 0;
};

}  // namespace varnel::test
