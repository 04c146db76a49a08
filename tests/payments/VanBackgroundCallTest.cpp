// A terminal operation loaded on the UI thread and run on a worker: the
// busy gate is held from loading until the run ends (or the operation is
// dropped unrun), and the outcome comes back once, on the UI thread, with
// an exception of the provider as an outcome of its own.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "PaymentsTestSupport.h"
#include "support/TestUiDispatcher.h"
#include "support/WaitUntil.h"

namespace varnel::test {
namespace {

using S = TVanResultStatus;

class VanBackgroundCallTest : public PaymentsDbTest {
 protected:
  void SetUp() override {
    PaymentsDbTest::SetUp();
    Configure("daou_vc");
    provider_ = Script("daou_vc");
  }
  static std::unique_ptr<TVanPreparedOperation> Load(int64_t amount = 1000) {
    return TVanPaymentService().LoadCardApproval(amount, 0, "att-1", "ord-1");
  }
  std::shared_ptr<TScriptedProvider> provider_;
};

TEST_F(VanBackgroundCallTest, GateIsHeldFromLoadingUntilTheRunEndsOrTheOperationIsDropped) {
  {
    auto op = Load();
    EXPECT_FALSE(op->RefusedAsBusy());
    EXPECT_EQ(op->ProviderId(), "daou_vc");
    EXPECT_TRUE(TVanPaymentGate::IsBusy());
    // A second operation loaded meanwhile never reaches a provider.
    auto second = Load();
    EXPECT_TRUE(second->RefusedAsBusy());
    const TVanApprovalResponse busy = second->Run();
    EXPECT_EQ(busy.Result.Status, S::vrsUnavailable);
    EXPECT_EQ(busy.ResponseMessage, TVanPaymentService::kBusyMessage);
    EXPECT_TRUE(TVanPaymentGate::IsBusy());  // the busy answer leaves the first one's gate alone
    EXPECT_EQ(op->Run().Result.Status, S::vrsSuccess);
    EXPECT_FALSE(TVanPaymentGate::IsBusy());
    EXPECT_THROW(op->Run(), std::logic_error);
  }
  {
    auto dropped = Load();
    EXPECT_TRUE(TVanPaymentGate::IsBusy());
  }
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
  // A provider that cannot start leaves the gate as it found it.
  provider_->InitResult = [] { return MakeVanResult(S::vrsUnavailable, "agent missing"); };
  EXPECT_ANY_THROW(Load());
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

TEST_F(VanBackgroundCallTest, OutcomeComesBackOnceOnTheUiThreadWhateverTheProviderDid) {
  struct TCase {
    bool Raises;
    const char* Text;
  };
  for (const TCase c : {TCase{false, "approved"}, TCase{true, "socket reset"}}) {
    TTestUiDispatcher dispatcher;
    provider_->Body = [c](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
      if (c.Raises) throw std::runtime_error(c.Text);
      return VanResponseFromResult(VanResultOk(c.Text), r.Operation);
    };
    int delivered = 0;
    std::thread::id on;
    TVanCallOutcome seen;
    TVanBackgroundCall call(Load(), [&](const TVanCallOutcome& o) {
      ++delivered;
      on = std::this_thread::get_id();
      seen = o;
    });
    ASSERT_TRUE(dispatcher.ServeUntil([&] { return delivered > 0; }));
    EXPECT_EQ(on, std::this_thread::get_id());
    EXPECT_TRUE(call.Delivered());
    EXPECT_EQ(seen.Raised, c.Raises);
    if (c.Raises)
      EXPECT_EQ(seen.Error, c.Text);
    else
      EXPECT_EQ(seen.Response.Result.Status, S::vrsSuccess);
    call.Wait();
    dispatcher.RunPending();
    EXPECT_FALSE(call.Poll());
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(TVanPaymentGate::IsBusy());
  }
}

TEST_F(VanBackgroundCallTest, WithoutAQueueingDispatcherTheAnswerWaitsForPollOnTheUiThread) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  provider_->Body = [released](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    released.wait();
    return VanResponseFromResult(VanResultOk("late"), r.Operation);
  };
  int delivered = 0;
  std::thread::id on;
  TVanBackgroundCall call(Load(), [&](const TVanCallOutcome&) {
    ++delivered;
    on = std::this_thread::get_id();
  });
  EXPECT_FALSE(call.Poll());  // still running
  release.set_value();
  ASSERT_TRUE(WaitUntil([&] { return call.Finished(); }));
  EXPECT_EQ(delivered, 0);  // the inline post ran on the worker and left it
  EXPECT_TRUE(call.Poll());
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(on, std::this_thread::get_id());
}

TEST_F(VanBackgroundCallTest, FreeingACallStillRunningTakesItsAnswerInFirst) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  provider_->Body = [released](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    released.wait();
    return VanResponseFromResult(VanResultOk("late"), r.Operation);
  };
  int delivered = 0;
  std::thread releaser;
  {
    TVanBackgroundCall call(Load(), [&](const TVanCallOutcome&) { ++delivered; });
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
  }
  releaser.join();
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

}  // namespace
}  // namespace varnel::test
