/*
 * Checks the grace state that TMultiPosSettingsService derives from the role, the session, the
 * stored anchor and a clock the tests move. Grace runs until the anchor plus seven days, measured
 * against server now, which is the local clock plus a stored skew in seconds. Anchor and skew are
 * rows of app_settings: SyncGraceFromServer fills them from a result built by hand,
 * RefreshGraceFromServer from an answer of the back-office double, and
 * PushLocalGraceAnchorToServer sends the anchor the other way. The steps inside a test build on
 * each other through those rows and the clock, so moving one changes what the later expectations
 * mean.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/AppClock.h"
#include "core/Database.h"
#include "core/SecretSeal.h"
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/BackOfficeDouble.h"
#include "support/FakeClock.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using S = TMultiPosSettingsService;
constexpr const char* kToken = "tok-Grace-1";
constexpr int64_t kSecondMs = 1000;
constexpr int64_t kDayMs = 86400 * kSecondMs;

// The grace rule on a clock the test moves, in a zone nine hours ahead of
// UTC, with the back-office double as the server.
class GraceTest : public DatabaseTest {
 protected:
  // The base fixture goes first because the services read and write the database it opens. The
  // clock is installed before EnsureDefaults, so whatever the services do from there on sees 09:30
  // on 1 March 2026, which is 00:30 UTC in this zone. The base URL has to come from the double,
  // and the store must exist there with kToken before a request can be answered for it.
  void SetUp() override {
    DatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TSecretSeal::ForgetLoadedKeys();
    S::ResetForTests();
    clock_.SetLocal(2026, 3, 1, 9, 30, 0);
    SetAppClockSource(&clock_);
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    office_.AddStore("store-1", kToken);
    TServerSessionService::EnsureDefaults();  // as at start-up (it empties the cache once)
    S::EnsureDefaults();
  }
  // The clock source is a raw pointer to a member of this fixture. It is cleared here, before the
  // fixture is destroyed, or later code would read the time through a dangling pointer.
  void TearDown() override {
    SetAppClockSource(nullptr);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    DatabaseTest::TearDown();
  }
  static void Set(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }
  static void Role(const char* role) { Set("multi_pos_role", role); }
  static void SignIn() { TServerSessionService::SaveSession(kToken, "store-1", "Cafe One", "0001"); }
  static std::string Anchor() { return Text("SELECT setting_value FROM app_settings WHERE setting_key = 'multi_pos_grace_anchor_at'"); }
  static std::string Skew() { return Text("SELECT setting_value FROM app_settings WHERE setting_key = 'multi_pos_grace_skew_secs'"); }

  TScopedTimeZone zone_{"Asia/Seoul"};
  TFakeClock clock_;
  TBackOfficeDouble office_;
};

TEST_F(GraceTest, ASignedOutMainTerminalGetsSevenDaysFromItsAnchor) {
  Role("main");
  // The order of these calls matters: ComputeGraceState(false) reports InGrace without writing,
  // while GetGraceState on a signed-out main terminal stores the anchor from which the rest of the
  // test counts.
  EXPECT_EQ(S::ComputeGraceState(false), TMultiPosGraceState::InGrace);
  EXPECT_EQ(Anchor(), "<none>") << "the checks of the setters never make an anchor";
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::InGrace);
  EXPECT_EQ(Anchor(), "2026-03-01T09:30:00") << "server now, skew 0";
  EXPECT_TRUE(S::IsWriteAllowed());

  // The anchor 2026-03-01T09:30:00 plus seven days is 2026-03-08T09:30:00, and the limit itself
  // still counts as within. One more second, 09:30:01, is the first expired moment.
  clock_.AdvanceMs(7 * kDayMs);
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::InGrace) << "exactly seven days is still within";
  clock_.AdvanceMs(kSecondMs);
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::Expired);
  EXPECT_FALSE(S::IsWriteAllowed());

  SignIn();
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::Expired) << "only a sync with an empty anchor clears it";
  // The clock now stands at 2026-03-08T09:30:01. An anchor of 2026-03-05T00:00:00 moves the end to
  // 2026-03-12T00:00:00, so the same moment is within grace again. ServerNow stays empty here,
  // which leaves the skew at 0.
  TMultiPosGraceResult later;
  later.Ok = true;
  later.GraceAnchorAt = "2026-03-05T00:00:00";
  S::SyncGraceFromServer(later);
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::InGrace) << "a later anchor opens it again";
  // Ok with status 200 and every text empty: the empty anchor is stored as an empty text, not
  // skipped, and this is what takes the signed-in terminal back to None.
  S::SyncGraceFromServer(TMultiPosGraceResult{true, 200, "", "", "", "", ""});
  EXPECT_EQ(Anchor(), "");
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::None);
}

// Now is 09:30:00 on 1 March with skew 0, so the two February 22 anchors sit on either side of the
// limit: 09:29:59 ended one second ago, 09:30:00 ends exactly now. A standalone terminal has no
// grace state even with an anchor from 2020, and a signed-in sub gets one as soon as an anchor is
// stored. A text that is no time counts as InGrace and leaves a line in the log, so a damaged row
// does not block the terminal.
TEST_F(GraceTest, TheStateByRoleSignInAndAnchor) {
  struct TCase {
    const char* Role;
    bool SignedIn;
    const char* Anchor;
    TMultiPosGraceState State;
  } cases[] = {
      {"standalone", false, "", TMultiPosGraceState::None},
      {"standalone", false, "2020-01-01T00:00:00", TMultiPosGraceState::None},
      {"sub", true, "", TMultiPosGraceState::None},
      {"sub", true, "2026-02-28T00:00:00", TMultiPosGraceState::InGrace},
      {"sub", false, "2026-02-22T09:29:59", TMultiPosGraceState::Expired},
      {"main", false, "2026-02-22T09:30:00", TMultiPosGraceState::InGrace},
      {"main", false, "yesterday", TMultiPosGraceState::InGrace},
  };
  for (const auto& c : cases) {
    c.SignedIn ? SignIn() : TServerSessionService::ClearSession();
    Role(c.Role);
    S::SetGraceAnchorAt(c.Anchor);
    EXPECT_EQ(S::GetGraceState(), c.State) << c.Role << " " << c.Anchor;
  }
  EXPECT_NE(ReadLog().find("MultiPosSettingsService: invalid grace anchor yesterday"), std::string::npos);
}

TEST_F(GraceTest, ServerTextsAreReadToTheSecond) {
  // Outer spaces, the fraction and the zone are dropped, not converted: "23:59:59+09:00" reads as
  // 23:59:59, and a "Z" does not shift the time either. Date and time may be parted by "T" or by a
  // space.
  const std::pair<const char*, const char*> readable[] = {
      {"2026-03-01T00:00:00.000Z", "2026-03-01 00:00:00"},
      {" 2026-03-01T00:00:00 ", "2026-03-01 00:00:00"},
      {"2026-03-01 23:59:59+09:00", "2026-03-01 23:59:59"},
  };
  for (const auto& [text, read] : readable) {
    TDateTime v = 0;
    ASSERT_TRUE(S::TryReadGraceTime(text, v)) << text;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", v), read) << text;
  }
  // A date alone is not enough, the date has to exist, and hour 24 is refused even as midnight.
  // The year must come first.
  for (const char* text : {"", "2026-03-01", "2026-02-30T00:00:00", "01.03.2026 00:00:00", "2026-03-01T24:00:00"}) {
    TDateTime v = 0;
    EXPECT_FALSE(S::TryReadGraceTime(text, v)) << text;
  }

  // The back office's anchor is stored as received and read without its fraction and zone.
  Role("sub");
  TMultiPosGraceResult r;
  r.Ok = true;
  r.GraceAnchorAt = "2026-02-22T09:30:00.000Z";
  S::SyncGraceFromServer(r);
  EXPECT_EQ(Anchor(), "2026-02-22T09:30:00.000Z");
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::InGrace);
  // Seven days after the anchor is 2026-03-01T09:30:00, compared directly with the local clock
  // because the skew is 0. If the "Z" were converted, the end would be 18:30 in Seoul, and this
  // one second would not be enough to expire it.
  clock_.AdvanceMs(kSecondMs);
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::Expired);
}

TEST_F(GraceTest, TheSkewPutsServerNowInTheServersClock) {
  // The skew is server time minus local time, so -32400 seconds, nine hours, turns 09:30 local
  // into 00:30. The row is set before the first GetGraceState, because that call writes the anchor
  // from the skewed time.
  Set("multi_pos_grace_skew_secs", "-32400");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", S::GetServerNow()), "2026-03-01 00:30:00");
  Role("main");
  S::GetGraceState();
  EXPECT_EQ(Anchor(), "2026-03-01T00:30:00") << "the anchor is written in server time";
  for (const char* bad : {"", "nine", "1.5"}) {
    Set("multi_pos_grace_skew_secs", bad);
    EXPECT_EQ(S::GetGraceSkewSecs(), 0) << bad;
  }

  // A sync measures the skew in whole seconds, cut toward zero.
  struct TCase {
    // The milliseconds show where the cut happens. With the clock at 09:30:00.600 and the server
    // at 00:30:00 the difference is -32400.6 s, stored as -32400; rounding would give -32401.
    int LocalMs;
    const char* ServerNow;
    const char* Skew;
  } cases[] = {
      {0, "2026-03-01T00:30:00.000Z", "-32400"},
      {600, "2026-03-01T00:30:00Z", "-32400"},
      {0, "2026-03-01T09:31:01", "61"},
  };
  for (const auto& c : cases) {
    clock_.SetLocal(2026, 3, 1, 9, 30, 0, c.LocalMs);
    TMultiPosGraceResult r;
    r.Ok = true;
    r.ServerNow = c.ServerNow;
    S::SyncGraceFromServer(r);
    EXPECT_EQ(Skew(), c.Skew) << c.ServerNow;
  }
  clock_.SetLocal(2026, 3, 1, 9, 29, 59, 400);
  TMultiPosGraceResult r;
  r.Ok = true;
  r.ServerNow = "2026-03-01T00:30:00";
  S::SyncGraceFromServer(r);
  EXPECT_EQ(Skew(), "-32399") << "32399.4 s behind";
  // r is reused, and its anchor is still empty. Each successful sync above has therefore stored an
  // empty anchor, which is why the failed answer further down must leave "" and not the 2020 time
  // it carries.
  r.ServerNow = "soon";
  S::SyncGraceFromServer(r);
  EXPECT_EQ(Skew(), "-32399") << "an unreadable server time keeps the skew";
  r.Ok = false;
  r.ErrorMessage = "grace 조회 실패 (HTTP 503)";
  r.GraceAnchorAt = "2020-01-01T00:00:00";
  S::SyncGraceFromServer(r);
  EXPECT_EQ(Anchor(), "") << "a failed answer changes nothing";
  EXPECT_NE(ReadLog().find("MultiPosSettingsService.SyncGraceFromServer: grace 조회 실패 (HTTP 503)"),
            std::string::npos);
}

TEST_F(GraceTest, RefreshTakesTheBackOfficesAnchorAndClock) {
  office_.EditMultiPos("store-1", [](TMultiPosStoreState& m) {
    m.ServerNow = "2026-03-01T00:30:00.000Z";
    m.GraceAnchorAt = "2026-02-20T00:00:00.000Z";
  });
  // Each guard is tried alone: first a role that would ask but no session, then a session but a
  // standalone role. The double must have seen no request at all before the sub terminal asks.
  Role("main");
  S::RefreshGraceFromServer();
  EXPECT_TRUE(office_.Requests().empty()) << "signed out: nothing asked";
  SignIn();
  Role("standalone");
  S::RefreshGraceFromServer();
  EXPECT_TRUE(office_.Requests().empty()) << "standalone: nothing asked";

  Role("sub");
  S::RefreshGraceFromServer();
  auto reqs = office_.RequestsTo("GET", "/api/pos/multi-pos/grace");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].RawTarget, "/api/pos/multi-pos/grace?storeId=store-1");
  // The back office gets the bare token, without a "Bearer " prefix, and RawTarget includes the
  // query, so a changed parameter name fails here.
  EXPECT_EQ(reqs[0].Header("Authorization"), kToken);
  EXPECT_EQ(Skew(), "-32400");
  EXPECT_EQ(Anchor(), "2026-02-20T00:00:00.000Z");
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::Expired) << "2026-02-27 has passed in server time";

  office_.EditMultiPos("store-1", [](TMultiPosStoreState& m) { m.GraceAnchorAt.clear(); });
  S::RefreshGraceFromServer();
  EXPECT_EQ(Anchor(), "");
  EXPECT_EQ(S::GetGraceState(), TMultiPosGraceState::None);

  // Failures change nothing: an error status, and a body that claims to be JSON and is not.
  S::SetGraceAnchorAt("2026-02-28T00:00:00");
  // The second fault comes with status 200, so checking the status alone would let it through; the
  // body breaks off inside the array and must be treated as a failed answer too.
  for (const TRouteFault& f : {TRouteFault::Answer(503), TRouteFault::Answer(200, "", "{\"data\": [")}) {
    office_.SetFault("GET", "/api/pos/multi-pos/grace", f);
    S::RefreshGraceFromServer();
    EXPECT_EQ(Anchor(), "2026-02-28T00:00:00");
    EXPECT_EQ(Skew(), "-32400");
  }
  EXPECT_NE(ReadLog().find("MultiPosSettingsService.SyncGraceFromServer: grace 조회 실패 (HTTP 503)"),
            std::string::npos);
  EXPECT_EQ(ReadLog().find(kToken), std::string::npos);
}

TEST_F(GraceTest, TheMainTerminalPushesItsLocalAnchor) {
  SignIn();
  Role("main");
  S::PushLocalGraceAnchorToServer();
  EXPECT_TRUE(office_.Requests().empty()) << "no anchor: nothing to push";

  S::SetGraceAnchorAt("2026-03-01T00:30:00");
  Role("sub");
  S::PushLocalGraceAnchorToServer();
  EXPECT_TRUE(office_.Requests().empty()) << "a sub terminal never pushes";

  Role("main");
  S::PushLocalGraceAnchorToServer();
  auto reqs = office_.RequestsTo("PUT", "/api/pos/multi-pos/grace");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Body, R"({"storeId":"store-1","role":"main","graceAnchorAt":"2026-03-01T00:30:00"})");
  EXPECT_EQ(office_.Store("store-1")->MultiPos.GraceAnchorAt, "2026-03-01T00:30:00");

  // The fault replaces the double's own answer with an older anchor than the one pushed. The
  // terminal has to take the anchor from the answer instead of keeping what it sent.
  office_.SetFault("PUT", "/api/pos/multi-pos/grace",
                   TRouteFault::Answer(200, "", R"({"data":{"graceAnchorAt":"2026-02-28T00:00:00.000Z"}})"));
  S::PushLocalGraceAnchorToServer();
  EXPECT_EQ(Anchor(), "2026-02-28T00:00:00.000Z") << "the back office's older anchor wins";

  office_.SetFault("PUT", "/api/pos/multi-pos/grace", TRouteFault::Answer(500));
  S::PushLocalGraceAnchorToServer();
  EXPECT_EQ(Anchor(), "2026-02-28T00:00:00.000Z");
  EXPECT_NE(ReadLog().find("MultiPosSettingsService.PushLocalGraceAnchorToServer: grace 갱신 실패 (HTTP 500)"),
            std::string::npos);

  TServerSessionService::ClearSession();
  // The recorded requests still hold the earlier pushes, so they are dropped first. Role and
  // anchor still qualify for a push, which leaves the missing session as the one thing that stops
  // it.
  office_.ClearRequests();
  S::PushLocalGraceAnchorToServer();
  EXPECT_TRUE(office_.Requests().empty()) << "signed out: nothing pushed";
}

TEST_F(GraceTest, AWorkerThreadNeverMakesAnAnchor) {
  Role("main");
  // What the UI thread read lately is what a worker sees.
  EXPECT_EQ(S::ComputeGraceState(false), TMultiPosGraceState::InGrace);
  // Starts from None, a value the worker must overwrite, so the InGrace below really comes from
  // its call. The join makes the result readable here without a lock. On the main thread the same
  // call would have stored an anchor.
  TMultiPosGraceState fromWorker = TMultiPosGraceState::None;
  std::thread([&] { fromWorker = S::GetGraceState(); }).join();
  EXPECT_EQ(fromWorker, TMultiPosGraceState::InGrace);
  EXPECT_EQ(Anchor(), "<none>");
}

}  // namespace
}  // namespace varnel::test
