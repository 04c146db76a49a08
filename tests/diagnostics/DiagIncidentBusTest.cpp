// The incident queue: what it keeps, its bound, the log line and shutdown.
#include <gtest/gtest.h>

#include <string>

#include "core/AppClock.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The bus is one shared state for the whole process, so its queue, counts and shutdown mark would
// carry over from test to test. It is reset on both sides: before, to start empty, and after, to
// leave nothing for tests that don't use this fixture.
class DiagIncidentBusTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    DiagIncidentBus::ResetForTests();
  }
  void TearDown() override {
    DiagIncidentBus::ResetForTests();
    DataDirTest::TearDown();
  }
};

TEST_F(DiagIncidentBusTest, AReportIsQueuedAndLoggedWithoutItsContext) {
  // The context carries a phone number to show the split: the queued incident keeps it in full,
  // the log line leaves it out. The message is logged word for word, so personal details belong in
  // the context.
  ASSERT_TRUE(DiagIncidentBus::Report("payment", "error", "local_table_finalize", "{\"phone\":\"01012345678\"}",
                                      "Local table payment finalize rolled back."));
  auto queued = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Domain, "payment");
  EXPECT_EQ(queued[0].Severity, "error");
  EXPECT_EQ(queued[0].ErrorCode, "local_table_finalize");
  EXPECT_EQ(queued[0].ContextJson, "{\"phone\":\"01012345678\"}");
  EXPECT_EQ(queued[0].Message, "Local table payment finalize rolled back.");
  EXPECT_EQ(queued[0].IncidentId.size(), 36u);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("[DiagIncident] domain=payment severity=error code=local_table_finalize message=Local table "
                     "payment finalize rolled back."),
            std::string::npos);
  EXPECT_EQ(log.find("01012345678"), std::string::npos) << "the context stays out of the log";
  EXPECT_TRUE(DiagIncidentBus::Report("order", "error", "save_table_order", "", "x"));
  // An empty context is stored as an empty JSON object, so a reader of the queue can parse the
  // field without a special case.
  EXPECT_EQ(DiagIncidentBus::PendingIncidents().back().ContextJson, "{}");
}

TEST_F(DiagIncidentBusTest, TheQueueIsBoundedAndDrainedOldestFirst) {
  // Five more than the queue holds, so c0 to c4 are pushed out and c5 becomes the oldest. Every
  // report is still accepted. Each has a code of its own, which keeps the limit per kind out of
  // this test.
  const size_t total = DiagIncidentBus::kMaxQueuedIncidents + 5;
  for (size_t i = 0; i < total; ++i)
    ASSERT_TRUE(DiagIncidentBus::Report("d", "warning", "c" + std::to_string(i), "{}", "m"));
  auto queued = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(queued.size(), DiagIncidentBus::kMaxQueuedIncidents);
  EXPECT_EQ(queued.front().ErrorCode, "c5") << "the oldest are dropped";
  // TakePending removes what it returns, here c5 to c7, while PendingIncidents leaves the queue as
  // it was.
  auto first = DiagIncidentBus::TakePending(3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].ErrorCode, "c5");
  EXPECT_EQ(first[2].ErrorCode, "c7");
  EXPECT_EQ(DiagIncidentBus::PendingIncidents().size(), DiagIncidentBus::kMaxQueuedIncidents - 3);
}

TEST_F(DiagIncidentBusTest, AfterShutdownReportsAreRefusedAndTheQueueIsKept) {
  ASSERT_TRUE(DiagIncidentBus::Report("d", "error", "before", "{}", "m"));
  // Shutdown closes the intake and doesn't empty the queue, so what was reported before can still
  // be collected.
  DiagIncidentBus::Shutdown();
  EXPECT_FALSE(DiagIncidentBus::Report("d", "error", "after", "{}", "m"));
  auto queued = DiagIncidentBus::PendingIncidents();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].ErrorCode, "before");
}

TEST_F(DiagIncidentBusTest, RepeatedFailuresReportOnceTheirThresholdIsReached) {
  // A threshold below 1 counts as 3, as the cases 0 and -2 show. ReportsAfter is the number of the
  // failure that puts the incident in the queue.
  struct TCase {
    int Threshold;
    int ReportsAfter;  // the failure that reports
  } cases[] = {{3, 3}, {1, 1}, {0, 3}, {-2, 3}, {5, 5}};
  for (const auto& c : cases) {
    DiagIncidentBus::ResetForTests();
    for (int i = 1; i <= c.ReportsAfter; ++i) {
      // Checked ahead of each call, so the queue has to be empty right up to the last failure:
      // with threshold 5, four failures leave nothing and the fifth reports.
      EXPECT_TRUE(DiagIncidentBus::PendingIncidents().empty()) << c.Threshold << " at " << i;
      DiagIncidentBus::ReportRepeatedFailure("sync", "sales_upload_http", "HTTP 503 busy", "{\"n\":1}", c.Threshold);
    }
    auto queued = DiagIncidentBus::PendingIncidents();
    ASSERT_EQ(queued.size(), 1u) << c.Threshold;
    EXPECT_EQ(queued[0].Domain, "sync");
    EXPECT_EQ(queued[0].Severity, "error");
    EXPECT_EQ(queued[0].ErrorCode, "sales_upload_http");
    EXPECT_EQ(queued[0].Message, "HTTP 503 busy");
    EXPECT_EQ(queued[0].ContextJson, "{\"n\":1}");
    EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("sync", "sales_upload_http"), 0) << "counting starts again";
  }
  // Counts are per domain and code, and a clear forgets one of them.
  DiagIncidentBus::ResetForTests();
  // Leaves sync/a at 2, sync/b at 1 and catalog/a at 1. A count that went by the code alone would
  // have brought "a" to its threshold of 3 here.
  DiagIncidentBus::ReportRepeatedFailure("sync", "a", "m", "{}", 3);
  DiagIncidentBus::ReportRepeatedFailure("sync", "a", "m", "{}", 3);
  DiagIncidentBus::ReportRepeatedFailure("sync", "b", "m", "{}", 3);
  DiagIncidentBus::ReportRepeatedFailure("catalog", "a", "m", "{}", 3);
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("sync", "a"), 2);
  DiagIncidentBus::ClearRepeatedFailure("sync", "a");
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("sync", "a"), 0);
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("sync", "b"), 1);
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("catalog", "a"), 1);
  // The first failure since the clear, so one of three. Had the count of 2 stayed, this call would
  // have reported.
  DiagIncidentBus::ReportRepeatedFailure("sync", "a", "m", "{}", 3);
  EXPECT_TRUE(DiagIncidentBus::PendingIncidents().empty());
  // A bus that no longer accepts counts nothing.
  DiagIncidentBus::Shutdown();
  // With a threshold of 1 the first of these calls would report if the bus were still open.
  for (int i = 0; i < 3; ++i) DiagIncidentBus::ReportRepeatedFailure("sync", "c", "m", "{}", 1);
  EXPECT_EQ(DiagIncidentBus::RepeatedFailureCount("sync", "c"), 0);
  EXPECT_TRUE(DiagIncidentBus::PendingIncidents().empty());
}

TEST_F(DiagIncidentBusTest, OneKindIsRecordedAtMostSoOftenAndSoManyOfItWaitUnsent) {
  TFakeClock clock;
  // Time moves just when the test says so, which lets it stop one millisecond short of a window's
  // end.
  SetAppClockSource(&clock);
  using namespace DiagIncidentBus;
  auto countOf = [](const std::string& code) {
    size_t n = 0;
    for (const TDiagIncident& i : PendingIncidents()) n += i.ErrorCode == code ? 1 : 0;
    return n;
  };
  // The steps run on one after another and share the clock and the queue. The second ends one
  // millisecond before the window does and records nothing more; the third adds that millisecond
  // and opens the next window. From the fourth window on, the cap on unsent incidents holds, and a
  // new window no longer helps.
  struct TStep {
    const char* name;
    int64_t advanceMs;  // before the reports
    size_t reports;
    size_t unsentAfter;  // of the kind
  } steps[] = {
      {"a burst in one window", 0, 30, kMaxIncidentsPerKindPerWindow},
      {"the rest of the window", static_cast<int64_t>(kIncidentKindWindowMs) - 1, 3, kMaxIncidentsPerKindPerWindow},
      {"the next window", 1, 30, 2 * kMaxIncidentsPerKindPerWindow},
      {"a third window", static_cast<int64_t>(kIncidentKindWindowMs), 30, 3 * kMaxIncidentsPerKindPerWindow},
      {"a fourth window", static_cast<int64_t>(kIncidentKindWindowMs), 30, kMaxUnsentIncidentsPerKind},
      {"while as many wait unsent", static_cast<int64_t>(kIncidentKindWindowMs), 30, kMaxUnsentIncidentsPerKind},
  };
  // Each of the first four windows adds one window's allowance, and together they must fill the
  // cap exactly. If either constant changes so that this fails, the build stops here and the steps
  // have to be worked out again.
  static_assert(4 * kMaxIncidentsPerKindPerWindow == kMaxUnsentIncidentsPerKind, "the steps reach the cap");
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.name);
    clock.AdvanceMs(s.advanceMs);
    for (size_t i = 0; i < s.reports; ++i)
      ASSERT_TRUE(Report("order", "error", "save_table_order", "{}", "rolled back")) << "left out, not refused";
    EXPECT_EQ(countOf("save_table_order"), s.unsentAfter);
  }
  // Another kind is not held back by this one.
  ASSERT_TRUE(Report("order", "error", "sync_table_cart", "{}", "m"));
  EXPECT_EQ(countOf("sync_table_cart"), 1u);
  // Once what waited is taken away (stored and sent), the kind is recorded
  // again, and the first one says how many were left out since the last.
  TakePending(kMaxQueuedIncidents);
  clock.AdvanceMs(static_cast<int64_t>(kIncidentKindWindowMs));
  ASSERT_TRUE(Report("order", "error", "save_table_order", "{}", "rolled back"));
  const auto pending = PendingIncidents();
  ASSERT_EQ(pending.size(), 1u);
  // The number covers what was left out since the last recorded one, not since the start. That was
  // in the fourth window, where 5 of 30 were kept and 25 left out; all 30 of the fifth followed,
  // which makes 55.
  EXPECT_EQ(pending[0].Message, "rolled back (55 more of this kind were not recorded)");
  const std::string log = ReadLog();
  size_t notes = 0;
  for (size_t at = log.find("too many of this kind"); at != std::string::npos; at = log.find("too many of this kind", at + 1))
    ++notes;
  // The kind went over its limit in each of the first four windows. In the fifth it was still
  // over, with nothing recorded in between, so no further note was written.
  EXPECT_EQ(notes, 4u) << "logged once each time the kind went over, not once per incident";
  // The fake clock is a local variable, so the app clock must let go of it before the test
  // returns.
  SetAppClockSource(nullptr);
}

}  // namespace
}  // namespace varnel::test
