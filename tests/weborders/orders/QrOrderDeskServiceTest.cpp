// The QR order desk's readiness facts read from a main terminal that is set
// up for guest orders, each case taking one fact away.
#include "weborders/orders/WebOrderTestSupport.h"

#include <functional>

#include "core/StoreContextService.h"
#include "core/Database.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "support/TestEnv.h"
#include "weborders/orders/QrOrderDeskService.h"

namespace varnel::test {
namespace {

using D = TQrOrderDeskService;

// Only CRLF splits, and the text after the last separator is pushed too, so n separators give n +
// 1 entries and an empty text gives one empty entry. Eight checklist lines without a trailing
// break thus contain seven separators.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Takes the marker from the service, so the expected lines follow whatever UI language is set; the
// last test compares the marker wording itself.
std::string Mark(bool done) {
  std::string m;
  D::CheckMark(done, m);
  return m;
}

class QrOrderDeskServiceTest : public WebOrderTest {
 protected:
  void SetUp() override {
    WebOrderTest::SetUp();
    // These three settings complete what the base setup provides. Together they must make the desk
    // ready, because the first test asserts Ready straight after SetUp().
    TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "1");
    TStoreContextService::SetWebOrderHallSnapshotPublished(true);
    TWebOrderSnapshotDirty::SetStateForTests(false, 0);
  }
  static TQrOrderDeskStatus Status() {
    TQrOrderDeskStatus s;
    // A GetStatus that only ever raised the flag would pass unnoticed with a default false, so the
    // flag starts out wrong on purpose.
    s.Ready = true;  // GetStatus must start over
    D::GetStatus(s);
    return s;
  }
};

TEST_F(QrOrderDeskServiceTest, EachMissingFactKeepsTheDeskFromBeingReady) {
  struct Case {
    const char* Name;
    std::function<void(const std::string& db)> Break;
    // A pointer to member lets the one loop below read a different fact in each case, through
    // before.*c.Field and s.*c.Field.
    bool TQrOrderDeskStatus::* Field;  // the fact that must read false (or true for the dirty flag)
    // The eighth checklist line speaks of the hall screen alone. The first eight cases leave the
    // hall published and expect it done, whichever other fact is missing; only the last case
    // changes it.
    std::string LastLine;
  };
  const std::string resend = UiText("홀 주문 화면 다시 보내기", "Resend hall order screen");
  const std::string published = UiText("홀 주문 화면 반영", "Hall order screen published");
  const std::string unconfirmed =
      UiText("홀 주문 화면 다시 보내기 (아직 확인 안 됨)", "Resend hall order screen (not confirmed yet)");
  const Case cases[] = {
      {"signed out", [](const std::string&) { TServerSessionService::ClearSession(); }, &TQrOrderDeskStatus::SignedIn,
       Mark(true) + published},
      {"sub terminal", [](const std::string&) { TMultiPosSettingsService::SetRole(TMultiPosRole::Sub); },
       &TQrOrderDeskStatus::MainRole, Mark(true) + published},
      {"standalone", [](const std::string&) { TMultiPosSettingsService::SetRole(TMultiPosRole::Standalone); },
       &TQrOrderDeskStatus::MainRole, Mark(true) + published},
      {"web order off",
       [](const std::string&) { TServerSessionService::SetAppSetting("web_order_cached_active_mode", "pos"); },
       &TQrOrderDeskStatus::WebOrderOn, Mark(true) + published},
      {"guest QR off", [](const std::string&) { TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "0"); },
       &TQrOrderDeskStatus::GuestQrOn, Mark(true) + published},
      {"layouts without tables",
       [](const std::string& db) {
         // The tables go while their layouts stay, and the two counts confirm it. HasTables must
         // therefore read false even though layouts are still stored.
         SqliteShell(db, "DELETE FROM restaurant_tables");
         EXPECT_EQ(TrimText(SqliteShell(db, "SELECT COUNT(*) FROM restaurant_tables")), "0");
         EXPECT_NE(TrimText(SqliteShell(db, "SELECT COUNT(*) FROM table_layouts")), "0");
       },
       &TQrOrderDeskStatus::HasTables, Mark(true) + published},
      {"no menus", [](const std::string& db) {
         SqliteShell(db, "DELETE FROM menus");
         EXPECT_EQ(TrimText(SqliteShell(db, "SELECT COUNT(*) FROM menus")), "0");
       },
       &TQrOrderDeskStatus::HasMenus, Mark(true) + published},
      {"no main token", [](const std::string&) { TWebOrderSettingsService::SetMainToken(""); },
       &TQrOrderDeskStatus::MainTokenValid, Mark(true) + published},
      {"hall not published", [](const std::string&) { TStoreContextService::SetWebOrderHallSnapshotPublished(false); },
       &TQrOrderDeskStatus::HallPublished, Mark(false) + unconfirmed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // GoogleTest calls SetUp() and TearDown() once around the whole test body, not around a loop
    // pass. Calling them by hand gives each case a terminal with every fact in place, and the
    // framework's own final TearDown() pairs with the last SetUp() here.
    TearDown();
    SetUp();
    const TQrOrderDeskStatus before = Status();
    ASSERT_TRUE(before.Ready);
    // Checked before the break, so a false reading afterwards can only come from what c.Break
    // changed.
    ASSERT_TRUE(before.*c.Field);
    dmDatabase->ResetToIdle();  // let the sqlite3 shell write
    c.Break(DbPath());
    const TQrOrderDeskStatus s = Status();
    EXPECT_FALSE(s.*c.Field);
    EXPECT_FALSE(s.Ready);
    std::string text;
    D::BuildChecklist(s, text);
    const auto lines = SplitCrLf(text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[7], c.LastLine);
    // SplitCrLf does not split at a bare newline, but this count includes it. Eight lines and
    // exactly seven newlines together mean that no line holds a stray one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  }
}

TEST_F(QrOrderDeskServiceTest, DirtySnapshotBlocksReadinessAndAsksForAResend) {
  TWebOrderSnapshotDirty::MarkDirty();
  const TQrOrderDeskStatus s = Status();
  // All eight facts hold, so the dirty flag alone must be what keeps Ready false.
  EXPECT_TRUE(s.SignedIn && s.MainRole && s.WebOrderOn && s.GuestQrOn && s.HasTables && s.HasMenus &&
              s.MainTokenValid && s.HallPublished);
  EXPECT_TRUE(s.SnapshotDirty);
  EXPECT_FALSE(s.Ready);
  std::string text;
  D::BuildChecklist(s, text);
  const auto lines = SplitCrLf(text);
  ASSERT_EQ(lines.size(), 8u);
  // A published but dirty hall asks for a plain resend. The "not confirmed yet" wording belongs to
  // a hall that was never marked as published.
  EXPECT_EQ(lines[7], Mark(false) + UiText("홀 주문 화면 다시 보내기", "Resend hall order screen"));
}

TEST_F(QrOrderDeskServiceTest, ChecklistLinesFollowTheFactsInOrder) {
  TQrOrderDeskStatus s;
  s.SignedIn = true;
  s.WebOrderOn = true;
  s.HasTables = true;
  s.MainTokenValid = true;
  std::string text;
  D::BuildChecklist(s, text);
  EXPECT_EQ(text, Mark(true) + UiText("서버 로그인", "Server sign-in") + "\r\n" +
                      Mark(false) + UiText("메인 POS", "Main POS") + "\r\n" +
                      Mark(true) + UiText("웹 오더 켜짐", "Web order on") + "\r\n" +
                      Mark(false) + UiText("손님 QR 주문 사용", "Guest QR order on") + "\r\n" +
                      Mark(true) + UiText("테이블 1개 이상", "At least one table") + "\r\n" +
                      Mark(false) +
                      UiText("메뉴 1개 이상 (CSV/Cafe 가져오기 가능)", "At least one menu (CSV/Cafe import OK)") +
                      "\r\n" + Mark(true) + UiText("웹 오더 메인 토큰", "Web-order main token") + "\r\n" +
                      Mark(false) +
                      UiText("홀 주문 화면 다시 보내기 (아직 확인 안 됨)", "Resend hall order screen (not confirmed yet)"));
  // The lines above were compared with Mark() on both sides, so a wrong marker text would not show
  // there. These two checks pin it.
  EXPECT_EQ(Mark(true), UiText("[완료] ", "[Done] "));
  EXPECT_EQ(Mark(false), UiText("[대기] ", "[Todo] "));
}

}  // namespace
}  // namespace varnel::test
