// Which sub terminals called the hub and when, on the program's clock, and
// the status texts built from that.
#include <gtest/gtest.h>

#include "hub/LocalHubSubPresenceService.h"
#include "i18n/AppLanguage.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class SubPresenceTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // Ages and online states are worked out from this clock, and the texts are compared in English
    // unless a test switches the language for a block.
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    TLocalHubSubPresenceService::Clear();
  }
  void TearDown() override {
    TLocalHubSubPresenceService::Clear();
    // Language and clock are set for the whole program, so both are put back for the tests that
    // follow. The clock also has to be let go before clock_ is destroyed.
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    DataDirTest::TearDown();
  }
  TFakeClock clock_;
};

TEST_F(SubPresenceTest, RowsAreKeyedByTerminalIdElseAddressAndKeepWhatLaterCallsLeaveOut) {
  // Without an id the trimmed address becomes the row's key, so the lookup by terminal id finds it
  // under the address.
  TLocalHubSubPresenceService::Touch("", "", " 192.168.0.23 ");
  TMultiPosSubPresence p;
  ASSERT_TRUE(TLocalHubSubPresenceService::FindByTerminalId("192.168.0.23", p));
  EXPECT_EQ(p.RemoteAddress, "192.168.0.23");
  EXPECT_EQ(p.SecondsAgo, 0);
  EXPECT_TRUE(p.Online);
  // With neither id nor address the call is still recorded, under the key "unknown".
  TLocalHubSubPresenceService::Touch("", "", "");
  EXPECT_TRUE(TLocalHubSubPresenceService::FindByTerminalId("unknown", p));

  TLocalHubSubPresenceService::Touch("Sub-A", "Counter", "10.0.0.5");
  TLocalHubSubPresenceService::Touch("sub-a", "", "");
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 4) << "ids differing in case are two terminals";
  clock_.AdvanceMs(2000);
  // This call makes Sub-A the newest row; the other three are now 2 s old, so GetLatest has one
  // clear answer.
  TLocalHubSubPresenceService::Touch("Sub-A", " ", "");
  ASSERT_TRUE(TLocalHubSubPresenceService::FindByTerminalId("Sub-A", p));
  EXPECT_EQ(p.TerminalName, "Counter") << "an empty name leaves the known one";
  EXPECT_EQ(p.RemoteAddress, "10.0.0.5");
  TMultiPosSubPresence latest;
  TLocalHubSubPresenceService::GetLatest(latest);
  EXPECT_EQ(latest.TerminalId, "Sub-A");
  // p still holds Sub-A's data from the lookup above. A failed lookup must reset it, so that a
  // caller does not take the old row for the one it asked for.
  EXPECT_FALSE(TLocalHubSubPresenceService::FindByTerminalId(" ", p));
  EXPECT_FALSE(p.Found);
  EXPECT_EQ(p.SecondsAgo, -1);
}

TEST_F(SubPresenceTest, StatusTextsFollowTheClock) {
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "No sub connected");
  EXPECT_EQ(TLocalHubSubPresenceService::StatusSuffix(), " · no sub connected");
  EXPECT_TRUE(TLocalHubSubPresenceService::NoSubOnline());

  TLocalHubSubPresenceService::Touch("sub-1", "Terrace", "10.0.0.7");
  clock_.AdvanceMs(3000);
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "Sub connected");
  EXPECT_EQ(TLocalHubSubPresenceService::StatusSuffix(), " · sub connected (Terrace · just now)");
  // 91 s is shown as "1m", since minutes are rounded down. The row is kept when it goes offline,
  // which is why the text says offline and not that no sub connected.
  clock_.AdvanceMs(88000);  // 91 s
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "Sub offline");
  EXPECT_EQ(TLocalHubSubPresenceService::StatusSuffix(), " · sub offline (Terrace · last 1m ago)");
  EXPECT_TRUE(TLocalHubSubPresenceService::NoSubOnline());

  // A new call brings sub-1 back online. With two online the suffix gives just their number,
  // without a name or an age.
  TLocalHubSubPresenceService::Touch("sub-1", "", "");
  TLocalHubSubPresenceService::Touch("sub-2", "", "");
  EXPECT_EQ(TLocalHubSubPresenceService::OnlineCount(), 2);
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "2 subs connected");
  EXPECT_EQ(TLocalHubSubPresenceService::StatusSuffix(), " · 2 subs connected");
  {
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "서브 2대 연결됨");
  }
  TLocalHubSubPresenceService::Clear();
  EXPECT_EQ(TLocalHubSubPresenceService::Count(), 0);
  EXPECT_EQ(TLocalHubSubPresenceService::StatusText(), "No sub connected");
}

TEST_F(SubPresenceTest, AgeTextsAndDisplayNames) {
  struct TAge {
    int Seconds;
    const char* Korean;
    const char* English;
  };
  // The rows sit on both sides of each change of unit: 4 and 5, 59 and 60, 3599 and 3600. Hours
  // are the largest unit, so 90000 s gives 25h and not a day. -1 is the age of a terminal that was
  // not found and has no text.
  const TAge ages[] = {{-1, "", ""},
                       {0, "방금", "just now"},
                       {4, "방금", "just now"},
                       {5, "5초 전", "5s ago"},
                       {59, "59초 전", "59s ago"},
                       {60, "1분 전", "1m ago"},
                       {3599, "59분 전", "59m ago"},
                       {3600, "1시간 전", "1h ago"},
                       {90000, "25시간 전", "25h ago"}};
  for (const TAge& a : ages) {
    EXPECT_EQ(TLocalHubSubPresenceService::AgeText(a.Seconds), a.English) << a.Seconds;
    // Declared after the English check and ended with each pass, so the next row starts in English
    // again.
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(TLocalHubSubPresenceService::AgeText(a.Seconds), a.Korean) << a.Seconds;
  }
  // The fields are filled from the weakest source to the strongest: address, then id, then name,
  // each one replacing the one before.
  TMultiPosSubPresence p;
  EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "Order sub");
  p.RemoteAddress = " 10.0.0.9 ";
  EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "10.0.0.9");
  p.TerminalId = "sub-9";
  EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "sub-9");
  p.TerminalName = "Bar";
  EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "Bar");
  // The names the program gives a terminal without one of its own are no
  // name of the sub's: the main names it in its own language.
  for (const char* roleDefault : {"서브", " 메인 ", "POS"}) {
    // p still has its id and address. A default name does not fall back to them but gives the
    // general wording, and blanks around it do not hide it.
    p.TerminalName = roleDefault;
    EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "Order sub") << roleDefault;
    TThreadAppLangScope korean(TAppLang::Korean);
    EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "주문 서브") << roleDefault;
  }
  // The whole name has to match a default; starting with one is not enough.
  p.TerminalName = "서브 2";
  EXPECT_EQ(TLocalHubSubPresenceService::DisplayName(p), "서브 2") << "a name the owner gave is kept";
  // The same rule through a stored row: the suffix shows the display name, not the name the sub
  // sent.
  TLocalHubSubPresenceService::Touch("sub-9", "서브", "10.0.0.9");
  EXPECT_EQ(TLocalHubSubPresenceService::StatusSuffix(), " · sub connected (Order sub · just now)");
}

}  // namespace
}  // namespace varnel::test
