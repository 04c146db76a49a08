// The update services' first pieces: release notes kept for the next
// version (only a newer one, cut whole at 4000 bytes, taken once), operator
// notices picked by priority and hidden as the operator answered them, and
// the download stand-in that fails at once and launches nothing.
#include <gtest/gtest.h>

#include "backoffice/BackgroundServices.h"
#include "core/AppClock.h"
#include "core/AppVersion.h"
#include "core/ServerSessionService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class UpdateNoticesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    TOperatorNoticeService::ResetForTests();
    TAppUpdateDownloadService::ResetForTests();
  }
  void TearDown() override {
    TOperatorNoticeService::ResetForTests();
    TAppUpdateDownloadService::ResetForTests();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  TFakeClock clock_;
};

TEST_F(UpdateNoticesTest, NotesAreKeptForTheNewerVersionAndShownOnce) {
  using N = TAppUpdateNotesService;
  std::string version, notes;
  N::SavePendingNotes("1.7.0", "old");
  N::SavePendingNotes(AppProductVersion, "same");
  N::SavePendingNotes("9.0.0", "   ");
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_version"), "") << "nothing stored";

  // 3999 ASCII bytes and a three-byte character across the limit: the character goes whole.
  const std::string cut = std::string(3999, 'a') + "한";
  N::SavePendingNotes(" 9.0.0 ", cut);
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), std::string(3999, 'a'));
  const std::string exact = std::string(3997, 'b') + "한";
  N::SavePendingNotes("9.0.0", exact);
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), exact);
  EXPECT_FALSE(N::TakePendingNotes(version, notes)) << "stored for another version";
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_version"), "") << "and discarded";

  TServerSessionService::SetAppSetting("update_notes_pending_version", AppProductVersion);
  TServerSessionService::SetAppSetting("update_notes_pending_body", " - Faster receipts ");
  ASSERT_TRUE(N::TakePendingNotes(version, notes));
  EXPECT_EQ(version, AppProductVersion);
  EXPECT_EQ(notes, "- Faster receipts");
  EXPECT_FALSE(N::TakePendingNotes(version, notes)) << "once";
  N::SavePendingNotes("9.0.0", "x");
  N::ClearPendingNotes();
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), "");
}

TEST_F(UpdateNoticesTest, NoticesFollowPriorityAndTheOperatorsAnswers) {
  using S = TOperatorNoticeService;
  TOperatorNotice a{"alpha", 1, "", 0, 2, 5, "B", "b", 0};
  TOperatorNotice b{"Beta", 1, "", 0, 1, 5, "B upper", "b", 3};
  TOperatorNotice hidden{"z", 1, "", 0, 0, 99, "never", "x", 0};
  TOperatorNotice snooze{"s", 1, "", 1, 2, 1, "S", "s", 1};
  snooze.SnoozeSecs = 10;
  TOperatorNotice session{"x", 1, "", 0, 2, 0, "X", "x", 2};
  S::SetNotices({a, b, hidden, snooze, session});
  TOperatorNotice n;
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "Beta") << "same priority: the upper-case id sorts first; presentation 0 never shows";
  S::Acknowledge(n);
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "alpha");
  S::Dismiss(n);
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "s");
  S::Snooze(n);
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "x");
  S::Dismiss(n);
  EXPECT_FALSE(S::GetCurrentNotice(n));
  clock_.AdvanceMs(59000);
  EXPECT_FALSE(S::GetCurrentNotice(n)) << "10 s counts as 60";
  clock_.AdvanceMs(1000);
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "s");

  // A newer revision of a dismissed notice comes back; the session one stays away.
  a.Revision = 2;
  session.Revision = 1;
  S::SetNotices({a, session});
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "alpha");
  EXPECT_EQ(n.Revision, 2);
}

TEST_F(UpdateNoticesTest, TheDownloadStandInFailsAtOnceAndLaunchesNothing) {
  using D = TAppUpdateDownloadService;
  TAppUpdateCheckResult r;
  r.ReleaseId = "rel-9";
  r.Version = "1.9.0";
  r.CheckKind = 1;
  TAppUpdateDownloadResult d;
  EXPECT_FALSE(D::TakeResult(d));
  ASSERT_TRUE(D::Start(r));
  EXPECT_FALSE(D::Start(r)) << "a result waits";
  ASSERT_TRUE(D::TakeResult(d));
  EXPECT_FALSE(d.Success);
  EXPECT_EQ(d.Version, "1.9.0");
  EXPECT_EQ(d.CheckKind, 1);
  EXPECT_FALSE(d.ErrorText.empty());
  EXPECT_FALSE(D::TakeResult(d)) << "once";
  EXPECT_FALSE(D::LaunchInstaller("/tmp/anything"));
}

}  // namespace
}  // namespace varnel::test
