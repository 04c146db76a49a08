// Release notes kept for the next version (only a newer one, cut whole at
// 4000 bytes, taken once), and operator notices parsed from the update
// check, picked by priority and hidden as the operator answered them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backoffice/OperatorNoticeService.h"
#include "i18n/AppLanguage.h"
#include "core/AppClock.h"
#include "core/AppVersion.h"
#include "core/ServerSessionService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The service reads time through a pointer to clock_, so TearDown detaches it before the fixture
// and its clock are destroyed.
class UpdateNoticesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetAppClockSource(&clock_);
    TOperatorNoticeService::ResetForTests();
  }
  void TearDown() override {
    TOperatorNoticeService::ResetForTests();
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  TFakeClock clock_;
};

TEST_F(UpdateNoticesTest, NotesAreKeptForTheNewerVersionAndShownOnce) {
  using N = TAppUpdateNotesService;
  std::string version, notes;
  // Three saves that must leave no trace: an older version, the running version, and a newer one
  // whose notes are only blanks.
  N::SavePendingNotes("1.7.0", "old");
  N::SavePendingNotes(AppProductVersion, "same");
  N::SavePendingNotes("9.0.0", "   ");
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_version"), "") << "nothing stored";

  // 3999 ASCII bytes and a three-byte character across the limit: the character goes whole.
  const std::string cut = std::string(3999, 'a') + "한";
  N::SavePendingNotes(" 9.0.0 ", cut);
  // 3999 + 3 is 4002 bytes, over the limit, so the character is dropped and 3999 bytes stay.
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), std::string(3999, 'a'));
  // 3997 + 3 is exactly 4000 bytes, which still fits, so nothing is cut.
  const std::string exact = std::string(3997, 'b') + "한";
  N::SavePendingNotes("9.0.0", exact);
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_body"), exact);
  // The notes wait for 9.0.0 while another version is running. Taking them fails and also removes
  // them, so they cannot turn up later.
  EXPECT_FALSE(N::TakePendingNotes(version, notes)) << "stored for another version";
  EXPECT_EQ(TServerSessionService::GetAppSetting("update_notes_pending_version"), "") << "and discarded";

  // Written straight into the settings, because SavePendingNotes refuses the running version, as
  // shown above. This is the state after the update has been installed.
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

// One notice object of an update-check answer.
nlohmann::json Notice(const std::string& id, int priority, const std::string& presentation = "modal",
                      const std::string& mode = "", int revision = 1) {
  // The title starts with a blank on purpose, and only Korean text is given, so these notices suit
  // tests that run in Korean.
  nlohmann::json n = {{"id", id},
                      {"revision", revision},
                      {"presentation", presentation},
                      {"priority", priority},
                      {"messages", {{"ko", {{"title", " T " + id}, {"body", "B " + id}}}}}};
  // Without a mode the whole dismiss object is left out, so the parser has to supply its own
  // default.
  if (!mode.empty()) n["dismiss"] = {{"mode", mode}};
  return n;
}

// An answer that succeeded and offers no release can still carry notices. The list travels as JSON
// text, so parsing happens inside ApplyCheckResult.
TAppUpdateCheckResult WithNotices(const nlohmann::json& notices, const std::string& etag = {}) {
  TAppUpdateCheckResult r;
  r.Success = r.NoRelease = true;
  r.ETag = etag;
  r.NoticesJson = notices.dump();
  r.HasNotices = !notices.empty();
  return r;
}

// The id of the notice on show, or "-" when there is none, so one comparison covers both outcomes.
std::string Current() {
  TOperatorNotice n;
  return TOperatorNoticeService::GetCurrentNotice(n) ? n.Id : std::string("-");
}

TEST_F(UpdateNoticesTest, NoticesAreParsedAsTheAnswerSaysInTheUiLanguage) {
  using S = TOperatorNoticeService;
  // The values are untidy on purpose: a padded id, a revision sent as text, and names in mixed
  // case. They must still come out as n1, 3 and the numeric codes checked below.
  nlohmann::json full = {{"id", " n1 "},
                         {"revision", "3"},
                         {"kind", "maintenance"},
                         {"severity", "WARNING"},
                         {"presentation", "Toast"},
                         {"priority", 7},
                         {"relatedReleaseId", "42"},
                         {"dismiss", {{"mode", "Snooze"}, {"snoozeSecs", 10}}},
                         {"messages", {{"ko", {{"title", "점검"}, {"body", "오늘 밤"}}}, {"en", {{"title", "Maint"}, {"body", "Tonight"}}}}}};
  S::ApplyCheckResult(WithNotices(nlohmann::json::array({full}), " W/\"t1\" "));
  EXPECT_EQ(S::GetUpdateCheckEtag(), "W/\"t1\"");
  TOperatorNotice n;
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "n1");
  EXPECT_EQ(n.Revision, 3);
  EXPECT_EQ(n.Kind, "maintenance");
  EXPECT_EQ(n.Severity, 1);
  EXPECT_EQ(n.Presentation, 1);
  EXPECT_EQ(n.Priority, 7);
  EXPECT_EQ(n.DismissMode, 1);
  EXPECT_EQ(n.SnoozeSecs, 60) << "10 s counts as 60";
  EXPECT_EQ(n.Title, "점검");
  EXPECT_EQ(n.RelatedReleaseId, "42");

  SetAppLang(TAppLang::English);
  // Above the upper bound: 100000 s is cut to 86400, just as 10 s was raised to 60.
  full["dismiss"]["snoozeSecs"] = 100000;
  S::ApplyCheckResult(WithNotices(nlohmann::json::array({full})));
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Title, "Maint");
  EXPECT_EQ(n.SnoozeSecs, 86400);
  // Korean is put back because the notices built below have no English text.
  SetAppLang(TAppLang::Korean);

  // Dropped: no id, no body, a text that is no number fails the rest of the parse.
  auto noId = Notice("", 1);
  auto noBody = Notice("nb", 1);
  noBody["messages"]["ko"]["body"] = "  ";
  auto badRevision = Notice("bad", 9);
  badRevision["revision"] = "two";
  // The order matters. The first two are skipped one by one, "ok" is kept, and "bad" ends the
  // parse, so "late" is never read; with priority 99 it would otherwise have won.
  S::ApplyCheckResult(WithNotices(nlohmann::json::array({noId, noBody, Notice("ok", 1), badRevision, Notice("late", 99)})));
  EXPECT_EQ(Current(), "ok") << "notices parsed before the failure stay";
}

TEST_F(UpdateNoticesTest, PriorityPresentationAndSupersedesPickTheNotice) {
  using S = TOperatorNoticeService;
  auto hidden = Notice("z", 99, "banner");
  // Priority 99 does not help z, since a banner is never picked. The other two tie at 5, and 'B'
  // (0x42) sorts before 'a' (0x61).
  S::ApplyCheckResult(WithNotices(nlohmann::json::array({Notice("alpha", 5), Notice("Beta", 5, "toast"), hidden})));
  EXPECT_EQ(Current(), "Beta") << "same priority: the upper-case id sorts first; presentation 0 never shows";

  auto sup = Notice("c", 1);
  // Ids are matched without regard to case, so BETA removes Beta; the unknown and the empty entry
  // remove nothing.
  sup["supersedes"] = {"BETA", " nothing ", ""};
  S::ApplyCheckResult(WithNotices(nlohmann::json::array({sup, Notice("alpha", 5), Notice("Beta", 6)})));
  // Beta would lead with 6. With it superseded, alpha at 5 beats c at 1, although c is the notice
  // that did the superseding.
  EXPECT_EQ(Current(), "alpha") << "a later notice is superseded too";

  TAppUpdateCheckResult notModified;
  notModified.Success = notModified.NotModified = true;
  notModified.ETag = "ignored";
  S::ApplyCheckResult(notModified);
  EXPECT_EQ(Current(), "alpha") << "304 keeps the list";
  // The list in force came without an ETag, and the one on the 304 answer is not taken over.
  EXPECT_EQ(S::GetUpdateCheckEtag(), "");
  // Success is left at its default here, which is what makes this a failed check.
  TAppUpdateCheckResult failed;
  failed.ErrorText = "Update check failed (HTTP 500)";
  S::ApplyCheckResult(failed);
  EXPECT_EQ(Current(), "-") << "a failed check empties the list";
}

TEST_F(UpdateNoticesTest, AnswersHideNoticesAcrossRestartsUntilANewRevision) {
  using S = TOperatorNoticeService;
  clock_.SetUnixMs(1700000000000);
  // Priorities run 5, 4, 3, 2, so hiding the notice on top uncovers the next: a, s, x, then d.
  // Only the revision of a varies.
  const auto list = [](int revA) {
    return WithNotices(nlohmann::json::array(
        {Notice("a", 5, "modal", "until_end", revA), Notice("s", 4, "modal", "snooze"), Notice("x", 3, "modal", "session"),
         Notice("d", 2)}));
  };
  S::ApplyCheckResult(list(1));
  TOperatorNotice n;
  ASSERT_TRUE(S::GetCurrentNotice(n));
  ASSERT_EQ(n.Id, "a");
  S::Dismiss(n);
  ASSERT_TRUE(S::GetCurrentNotice(n));
  ASSERT_EQ(n.Id, "s");
  S::Snooze(n);  // 2700 s by default
  ASSERT_TRUE(S::GetCurrentNotice(n));
  ASSERT_EQ(n.Id, "x");
  S::Dismiss(n);  // session: only for this run
  EXPECT_EQ(Current(), "d");
  // Only a and s are stored; x was answered for the session and leaves no entry. The clock starts
  // at 22:13:20 UTC, and 2700 s later is 22:58:20.
  EXPECT_EQ(TServerSessionService::GetAppSetting("operator_notices_state_json"),
            R"([{"id":"a","revision":1,"status":"dismissed","snooze_until_utc":null},)"
            R"({"id":"s","revision":1,"status":"snoozed","snooze_until_utc":"2023-11-14T22:58:20Z"}])");

  // 2699 s is one second short of the snooze; the next step reaches 2700 s exactly, and at that
  // moment the notice is back.
  clock_.AdvanceMs(2699000);
  EXPECT_EQ(Current(), "d");
  clock_.AdvanceMs(1000);
  EXPECT_EQ(Current(), "s") << "back after its snooze time";

  // A restart forgets the session answer, keeps the stored ones.
  S::ResetForTests();
  S::ApplyCheckResult(list(1));
  EXPECT_EQ(Current(), "s");
  // Going back to 2690 s hides s again and lets x show, which proves the restart forgot x's
  // answer; until now s outranked it.
  clock_.AdvanceMs(-10000);
  EXPECT_EQ(Current(), "x") << "snoozed again before its end, read back from the stored UTC time";
  clock_.AdvanceMs(10000);

  // Revision 2 of the dismissed notice comes back; acknowledging it hides both.
  S::ApplyCheckResult(list(2));
  ASSERT_TRUE(S::GetCurrentNotice(n));
  EXPECT_EQ(n.Id, "a");
  EXPECT_EQ(n.Revision, 2);
  S::Acknowledge(n);
  // The server goes back to revision 1 after revision 2 was acknowledged, and the older one must
  // stay hidden as well.
  S::ApplyCheckResult(list(1));
  EXPECT_NE(Current(), "a");
}

}  // namespace
}  // namespace varnel::test
