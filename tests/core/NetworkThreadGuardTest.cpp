/*
 * Checks the guard that logs or refuses network transfers begun on the UI thread. The test's own
 * thread counts as the UI thread, and a std::thread plays the worker. The rule and the list of
 * seen transfers outlive a single test, so the fixture saves the rule, empties the list and puts
 * both in order afterwards.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/NetworkThreadGuard.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class NetworkThreadGuardTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    saved_ = UiThreadTransferRule();
    // Taking the list also empties it; an entry left by an earlier test would spoil the count of
    // one below.
    TakeUiThreadTransfers();
  }
  void TearDown() override {
    SetUiThreadTransferRule(saved_);
    TakeUiThreadTransfers();
    DataDirTest::TearDown();
  }
  TUiThreadTransferRule saved_ = TUiThreadTransferRule::Warn;
};

// What the UI thread asked for is named in the log without its query, and
// remembered; under Refuse the transfer is refused with an error.
TEST_F(NetworkThreadGuardTest, TheUiThreadIsNamedInTheLogAndRefusedUnderTheStrictRule) {
  struct TCase {
    TUiThreadTransferRule Rule;
    bool Raises;
    const char* Logged;
  };
  const TCase cases[] = {
      {TUiThreadTransferRule::Warn, false, "Client A: transfer on the UI thread: POST https://api.example/coupons"},
      {TUiThreadTransferRule::Refuse, true, "Client A: refused on the UI thread: POST https://api.example/coupons"},
  };
  for (const TCase& c : cases) {
    SetUiThreadTransferRule(c.Rule);
    bool raised = false;
    try {
      CheckTransferOffUiThread("Client A", "POST", "https://api.example/coupons?token=secret#x");
    } catch (const ETransferOnUiThread&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.Raises);
    const std::string log = ReadLog();
    // The first case's line is still in the log, but "transfer on" and "refused on" differ, so one
    // case cannot pass on the other's line.
    EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "a query may carry a token";
    const auto seen = TakeUiThreadTransfers();
    // A refused transfer is remembered just like one that was only warned about.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Client A POST https://api.example/coupons");
  }
}

TEST_F(NetworkThreadGuardTest, AWorkerThreadIsNeverStopped) {
  SetUiThreadTransferRule(TUiThreadTransferRule::Refuse);
  bool raised = false;
  std::thread worker([&] {
    // Caught inside the thread, since an exception leaving a std::thread ends the whole program.
    try {
      CheckTransferOffUiThread("Client A", "GET", "https://api.example/x");
    } catch (const ETransferOnUiThread&) {
      raised = true;
    }
  });
  worker.join();
  EXPECT_FALSE(raised);
  EXPECT_TRUE(TakeUiThreadTransfers().empty());
  EXPECT_EQ(ReadLog().find("UI thread"), std::string::npos);
}

}  // namespace
}  // namespace varnel::test
