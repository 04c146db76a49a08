// The card payment service: provider choice from this terminal's
// registration, manual mode and the single busy gate.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PaymentsTestSupport.h"
#include "core/PathUtils.h"
#include "payments/VanProviderBase.h"
#include "payments/VanTerminalRepository.h"

namespace varnel::test {
namespace {

using S = TVanResultStatus;

// Runs the payment service over a test database, from the stored terminal registration to the
// answer the caller gets. Configure sets the registration, the service reads it to pick a
// provider, and Script puts a scripted provider behind that id so a test can see the request or
// make it fail. Each operation must pass a process-wide gate, which has to be free again after a
// success, a refusal or an exception. The last test works on that gate alone, with several threads
// competing for it.
class VanPaymentServiceTest : public PaymentsDbTest {
 protected:
  // The tax is a whole-number division that drops the remainder: 15000 gives 1363 and 1 gives 0.
  static TVanApprovalResponse Approve(int64_t amount) {
    return TVanPaymentService().ApproveCard(amount, amount / 11, "attempt-1", "order-1");
  }
};

TEST_F(VanPaymentServiceTest, OnlyTheFiveImplementedIdsAreUsedAndEveryOtherIdMeansManual) {
  // Case is folded but spaces are kept, so "daou_vc " with its trailing space falls back to manual
  // just as an unknown id does.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"manual", "manual"},
      {"DAOU_VC", "daou_vc"},
      {"kcp_cat", "kcp_cat"},
      {"Mx_MercadoPago_Point", "mx_mercadopago_point"},
      {"mx_clip_pinpad", "mx_clip_pinpad"},
      {" daou_vc", "manual"},
      {"daou_vc ", "manual"},
      {"kis_vc", "manual"},
      {"daou_cat", "manual"},
      {"", "manual"},
      {"unheard_of", "manual"},
  };
  for (const auto& c : cases) EXPECT_EQ(TVanPaymentService::NormalizeProviderId(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(VanPaymentServiceTest, AFirstOperationCreatesTheManualRegistrationAndApprovesWithoutADevice) {
  ASSERT_EQ(Count("SELECT COUNT(*) FROM van_terminals"), 0);
  TVanApprovalResponse r = Approve(15000);
  EXPECT_EQ(r.Result.Status, S::vrsSuccess);
  EXPECT_EQ(r.ResponseCode, "00");
  EXPECT_EQ(r.ResponseMessage, "Manual card payment bypass.");
  EXPECT_EQ(r.ApprovalNo, "");
  // In SQLite, joining text with a NULL makes the whole result NULL. IFNULL keeps the row readable
  // and tells an unset column from an empty one.
  EXPECT_EQ(Value("SELECT provider_id || '|' || display_name || '|' || connection_type || '|' || "
                  "IFNULL(terminal_tid, '<null>') || '|' || IFNULL(connection_value1, '<null>') || '|' || "
                  "allow_manual_fallback || '|' || created_at || '|' || updated_at FROM van_terminals "
                  "WHERE terminal_id = 'local-default-terminal'"),
            "manual|수동 승인|manual|<null>|<null>|1|2025-06-02T12:00:00|2025-06-02T12:00:00");
  Approve(1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM van_terminals"), 1) << "the default row is made once";
  EXPECT_EQ(TVanPaymentService().GetActiveProviderId(), "manual");
  // The amount is checked in manual mode too, although no device is involved.
  EXPECT_EQ(Approve(0).Result.Status, S::vrsInvalidRequest);
  EXPECT_EQ(Approve(0).ResponseMessage, "Amount must be greater than zero.");
}

TEST_F(VanPaymentServiceTest, TheRegisteredProviderIdPicksTheProvider) {
  // The device providers are stopped by their own checks before reaching
  // for a terminal: Daou by the blank TID, KCP by the missing library.
  const struct {
    // The stored id and the active id are kept apart because an unusable stored id is not an
    // error: it runs as manual and succeeds.
    const char* stored;
    const char* tid;
    const char* active;
    S status;
    std::string message;
  } cases[] = {
      {"kis_vc", "TID-1", "manual", S::vrsSuccess, "Manual card payment bypass."},
      {"not_a_provider", "TID-1", "manual", S::vrsSuccess, "Manual card payment bypass."},
      {"DAOU_VC", "", "daou_vc", S::vrsInvalidRequest, "Terminal TID is required for Daou VC."},
      {" daou_vc", "", "manual", S::vrsSuccess, "Manual card payment bypass."},
      {"kcp_cat", "TID-1", "kcp_cat", S::vrsUnavailable,
       "libKCP.so not found. Expected: " + temp_->Path() + "/program/libKCP.so"},
      {"manual", "TID-1", "manual", S::vrsSuccess, "Manual card payment bypass."},
  };
  // The library is looked for beside the program, so moving the program's path into the temporary
  // folder guarantees that it is missing and fixes the path in the message.
  SetExePathOverrideForTests(temp_->Path() + "/program/varnel");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Configure(c.stored, c.tid);
    EXPECT_EQ(TVanPaymentService().GetActiveProviderId(), c.active);
    TVanApprovalResponse r = Approve(5000);
    EXPECT_EQ(r.Result.Status, c.status);
    EXPECT_EQ(r.ResponseMessage, c.message);
  }
}

TEST_F(VanPaymentServiceTest, TheProviderGetsTheStoredRegistrationAndTheRequestAsBuilt) {
  Configure("mx_clip_pinpad", "PINPAD-SERIAL-9", "clip-api-key-0123456789", "clip-bearer-0123456789");
  auto p = Script("mx_clip_pinpad");
  TVanApprovalRequest seen;
  TVanTerminalConfig seenConfig;
  // The references are safe to read afterwards because ApproveCard returns only once the provider
  // has answered.
  p->Body = [&](const TVanApprovalRequest& r, const TVanTerminalConfig& c) {
    seen = r;
    seenConfig = c;
    return VanResponseFromResult(VanResultOk("ok"), r.Operation);
  };
  TVanPaymentService().ApproveCard(12345, 1122, "att-7", "ord-7");
  EXPECT_EQ(seen.Operation, TVanOperation::voCreditApprove);
  EXPECT_EQ(seen.Amount, 12345);
  EXPECT_EQ(seen.TaxAmount, 1122);
  // ApproveCard takes no extra amount, instalments or customer identity, so these must reach the
  // provider as zero or empty, not as leftovers.
  EXPECT_EQ(seen.ExtraAmount, 0);
  EXPECT_EQ(seen.InstallmentMonths, 0);
  EXPECT_EQ(seen.AttemptId, "att-7");
  EXPECT_EQ(seen.OrderId, "ord-7");
  EXPECT_EQ(seen.CustomerIdentity, "");
  EXPECT_EQ(seenConfig.TerminalTid, "PINPAD-SERIAL-9");
  EXPECT_EQ(seenConfig.ConnectionValue1, "clip-api-key-0123456789") << "opened from its sealed form";
  EXPECT_EQ(seenConfig.ConnectionValue2, "clip-bearer-0123456789");
}

// Asked on the UI thread (a refund, a cash receipt), the operation runs on a
// worker while the UI thread keeps serving; its answer, or what it raised,
// comes back to the caller.
TEST_F(VanPaymentServiceTest, AnOperationAskedOnTheUiThreadRunsOnAWorkerAndItsOutcomeComesBack) {
  Configure("mx_clip_pinpad", "PINPAD-SERIAL-9", "clip-api-key-0123456789", "clip-bearer-0123456789");
  auto p = Script("mx_clip_pinpad");
  // A default thread id stands for no thread. The first check below therefore proves that the body
  // ran at all, the second that it ran elsewhere.
  std::thread::id ranOn;
  p->Body = [&](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    ranOn = std::this_thread::get_id();
    return VanResponseFromResult(VanResultOk("approved"), r.Operation);
  };
  const TVanApprovalResponse r = TVanPaymentService().ApproveCard(5000, 455, "att-8", "ord-8");
  EXPECT_EQ(r.Result.Status, TVanResultStatus::vrsSuccess);
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id()) << "the terminal is never waited for on the UI thread";
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
  // The return type must be written out: a lambda that only throws would be deduced as void and
  // would not fit the provider's body.
  p->Body = [](const TVanApprovalRequest&, const TVanTerminalConfig&) -> TVanApprovalResponse {
    throw std::runtime_error("terminal gone");
  };
  // The exception is raised on the worker but reaches the caller with its type intact.
  EXPECT_THROW(TVanPaymentService().ApproveCard(5000, 455, "att-9", "ord-9"), std::runtime_error);
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

TEST_F(VanPaymentServiceTest, ANestedOperationIsRefusedAndTheGateStaysWithTheOuterOne) {
  Configure("daou_vc");
  auto p = Script("daou_vc");
  TVanApprovalResponse inner;
  bool busyAfterInner = false;
  int calls = 0;
  p->Body = [&](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    ++calls;
    TVanApprovalRequest voidRequest;
    voidRequest.Operation = TVanOperation::voCreditVoid;
    // This call is made while the outer operation still holds the gate. It must be refused at
    // once, since waiting for the gate here would never end.
    inner = TVanPaymentService().Execute(voidRequest);
    // Read inside the body, because after the outer call returns the gate is free either way.
    busyAfterInner = TVanPaymentGate::IsBusy();
    return VanResponseFromResult(VanResultOk("outer"), r.Operation);
  };
  TVanApprovalResponse outer = Approve(1000);
  EXPECT_EQ(calls, 1) << "the inner call never reached a provider";
  EXPECT_EQ(inner.Result.Status, S::vrsUnavailable);
  EXPECT_EQ(inner.ResponseMessage, "Another VAN operation is already in progress.");
  // The refusal carries the operation of the refused request, not that of the one in progress.
  EXPECT_EQ(inner.Operation, TVanOperation::voCreditVoid);
  EXPECT_TRUE(busyAfterInner);
  EXPECT_EQ(outer.Result.Status, S::vrsSuccess);
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
}

TEST_F(VanPaymentServiceTest, AnExceptionLeavesThroughTheGateWithoutLockingIt) {
  Configure("kcp_cat");
  auto p = Script("kcp_cat");
  p->Body = [](const TVanApprovalRequest&, const TVanTerminalConfig&) -> TVanApprovalResponse {
    throw std::runtime_error("library crashed");
  };
  EXPECT_THROW(Approve(1000), std::runtime_error);
  EXPECT_FALSE(TVanPaymentGate::IsBusy());

  // A refused initialisation raises its message, also behind the gate.
  p->InitResult = [] { return MakeVanResult(TVanResultStatus::vrsInvalidRequest, "Terminal TID is required."); };
  // The text matters here as well as the type, so the exception is caught by hand.
  try {
    Approve(1000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Terminal TID is required.");
  }
  EXPECT_FALSE(TVanPaymentGate::IsBusy());

  // The refusing initialisation has to be removed first, or the next operation would fail for that
  // reason and say nothing about the gate.
  p->InitResult = nullptr;
  p->Body = [](const TVanApprovalRequest& r, const TVanTerminalConfig&) {
    return VanResponseFromResult(VanResultOk("fine"), r.Operation);
  };
  EXPECT_EQ(Approve(1000).Result.Status, S::vrsSuccess) << "the next operation is not refused as busy";
}

TEST(VanPaymentGate, OnlyOneHolderAtATimeAcrossThreads) {
  // The gate is static and outlives single tests, so it is opened first in case an earlier one
  // left it closed.
  TVanPaymentGate::Leave();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> holders{0};
  std::atomic<int> maxHolders{0};
  std::atomic<int> entered{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Threads spin until all eight exist, so that they really overlap instead of finishing one
    // after another.
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        // A refused try uses up its round. Of the 160000 rounds an unknown share gets in, so the
        // end only asks for more than zero.
        if (!TVanPaymentGate::TryEnter()) continue;
        int now = holders.fetch_add(1) + 1;
        int seen = maxHolders.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once the stored value is at least now.
        while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {
        }
        entered.fetch_add(1);
        // The count must drop before the gate opens. The other way round, the next holder could
        // count 2 although the gate had worked.
        holders.fetch_sub(1);
        TVanPaymentGate::Leave();
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxHolders.load(), 1);
  EXPECT_GT(entered.load(), 0);
  EXPECT_FALSE(TVanPaymentGate::IsBusy());
  ASSERT_TRUE(TVanPaymentGate::TryEnter());
  // The gate does not know its holder, so the same thread is refused a second entry too.
  EXPECT_FALSE(TVanPaymentGate::TryEnter());
  TVanPaymentGate::Leave();
}

}  // namespace
}  // namespace varnel::test
