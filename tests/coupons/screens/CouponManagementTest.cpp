// The Coupons screen offscreen as a manager uses it: the column widths, the
// empty states, reselection after a type vanished, paging, the search's
// quiet period on the program's clock, the void and print loops on the TCP
// printer double, the sub terminal's locked buttons, and a store with
// thousands of types whose list reads and builds only what it shows.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "coupons/screens/untCouponIssueDialog.h"
#include "coupons/screens/untCouponManagement.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/PrinterProfileRepository.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/FakeClock.h"
#include "support/FirstPaintProbe.h"
#include "support/PrinterDoubles.h"
#include "support/QueryRowCounter.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

using TScreen = TfrmCouponManagement;
// Must hold digits alone: AnswerPassword turns each character into a key number by subtracting
// '0'.
constexpr const char* kPassword = "6837";

// A test puts its data in first and then calls Open, because the screen reads the store when it
// opens. Data changed later shows up after OpenScreen or ReloadIfShowing. Dialogs are modal, so
// their answers have to be armed before the tap that raises them.
class CouponManagementTest : public UiDatabaseTest {
 protected:
  // The services are reset after the base has set up, so a role set by an earlier test does not
  // carry over. English is set because the tests compare whole message texts.
  void SetUp() override {
    UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    SetAppLang(TAppLang::English);
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
    boxes_->InstallCardHook();
  }
  // The screen goes first, while the message hook, the services and the database it was opened
  // with still stand. The hook is taken out before boxes_ is freed, and the clock source is
  // cleared because a test may have set the address of a clock local to its body.
  void TearDown() override {
    screen_.reset();
    SetAppClockSource(nullptr);
    SetAppMessageBoxHook(nullptr);
    boxes_.reset();
    SetAppLang(TAppLang::Korean);
    TMultiPosSettingsService::ResetForTests();
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }
  // The fixture owns the screen: the returned pointer is good until the next Open or TearDown. The
  // size is set before showing, so the layout under test is the one for that width and height, and
  // Pump lets pending events run before the test looks.
  TScreen* Open(int width = 1100, int height = 720) {
    screen_ = std::make_unique<TScreen>(nullptr);
    screen_->resize(width, height);
    screen_->show();
    screen_->OpenScreen();
    Pump();
    return screen_.get();
  }
  // Returns d as it is after SaveDefinition, since callers use the definition_id that saving puts
  // into it. The id is not set here.
  TCouponDefinition AddType(const std::string& name, int64_t amount = 1000, bool active = true) {
    TCouponDefinition d;
    d.name = name;
    d.discount_kind = dkAmount;
    d.discount_amount_minor = amount;
    d.valid_days = 30;
    d.is_active = active;
    service_.SaveDefinition(d);
    return d;
  }
  // Goes through the service, unlike Bulk. The order of the returned coupons need not be the order
  // of the rows on the screen, so tests find a row by coupon_id.
  std::vector<TIssuedCoupon> Issue(const TCouponDefinition& d, int n) {
    std::vector<TIssuedCoupon> coupons;
    service_.IssueManualBatch(TStoreContextService::GetStoreId(), d.definition_id, coupons, n);
    return coupons;
  }
  // Many coupons at once, straight into the table.
  static void Bulk(const TCouponDefinition& d, int n, int first = 0) {
    DbWrite([&] {
      TCouponRepository repo;
      for (int i = 0; i < n; ++i) {
        TIssuedCoupon c;
        c.definition_id = d.definition_id;
        c.store_profile_id = TStoreContextService::GetStoreId();
        c.issued_by = "manual";
        // first keeps the codes of several calls apart: Bulk(d, 100) makes B1000000 to B1000099,
        // and Bulk(d, 400, 100) goes on from B1000100 to B1000499.
        c.coupon_code = "B" + std::to_string(1000000 + first + i);
        c.discount_amount_minor = 1000;
        c.issued_at = "2025-03-10T15:20:00";
        // So far off that these coupons do not run out under a test that uses the real date.
        c.expires_at = "2999-12-31T23:59:59";
        repo.InsertIssued(c);
      }
    });
  }
  // Many active types at once, straight into the table: "Type 0000" first
  // (all changed at the same moment, so the name orders them).
  static void BulkTypes(int n) {
    DbWrite([&] {
      for (int i = 0; i < n; ++i) {
        char name[16];
        // The zero padding makes the order of the names the order of the numbers: "Type 0002"
        // sorts before "Type 0010". This holds up to 9999.
        std::snprintf(name, sizeof name, "Type %04d", i);
        // Index, id, name and amount belong together: i = 2999 gives def-102999, "Type 2999" and
        // 3999, which the tests further down count on.
        Exec("INSERT INTO coupon_definitions (definition_id, store_profile_id, name, discount_amount_minor, "
             "currency_code, is_active, created_at, updated_at) VALUES (:id, :store, :name, :amount, 'KRW', 1, "
             "'2025-03-01T09:00:00', '2025-03-01T09:00:00')",
             {{"id", "def-" + std::to_string(100000 + i)},
              {"store", TStoreContextService::GetStoreId()},
              {"name", name},
              {"amount", std::to_string(1000 + i)}});
      }
    });
  }
  // How many type cards the list's window can show at once.
  static int CardsInSight(TScreen* s) { return s->sbxTypes->viewport()->height() / 176 + 2; }
  // The type cards the list holds and shows (a freed one is hidden until it goes).
  static int CardsShown(TScreen* s) {
    int n = 0;
    // Direct children only, so a round panel nested inside a card would not be counted. isHidden
    // asks about the card itself and not whether its parents are on show.
    for (auto* c : s->sbxTypes->viewport()->findChildren<TAppRoundPanel*>(QString(), Qt::FindDirectChildrenOnly))
      n += c->isHidden() ? 0 : 1;
    return n;
  }
  // Taps the card's Issue coupon and issues n coupons once the password is in.
  static void IssueFromCard(TScreen* s, int index, int n) {
    // Both answers are armed before the tap, because the tap does not return until the dialogs are
    // done. The second is armed from a zero timer, so it starts once an event loop turns, after
    // the password answer is in place.
    AnswerPassword();
    QTimer::singleShot(0, [n] {
      WhenModalShows<TfrmCouponIssueDialog>([n](TfrmCouponIssueDialog* dlg) {
        // n goes in as one key, so it has to be a single digit.
        dlg->DigitKey(n);
        dlg->IssueClick();
      });
    });
    Tap(s->IssueButton(index));
  }
  // Answers one prompt, so it is called again before each action that asks for the password.
  static void AnswerPassword() {
    WhenModalShows<TfrmAdminPasswordPrompt>([](TfrmAdminPasswordPrompt* p) {
      for (const char* c = kPassword; *c; ++c) p->AppendDigit(*c - '0');
      p->Confirm();
    });
  }
  // Call it before Open. The settings service is reset after the write so that the new role is
  // read, not one it already holds.
  static void Sub() {
    TServerSessionService::SetAppSetting("multi_pos_role", "sub");
    TMultiPosSettingsService::ResetForTests();
  }
  // The newest message, or an empty text when none was shown. Nothing is cleared between steps, so
  // an old message stays here until another one comes.
  std::string LastMessage() const { return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text; }
  static std::string Text(QLabel* l) { return FromQ(l->text()); }

  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  TCouponIssueService service_;
  // Null until a test opens the screen; Open replaces the one before.
  std::unique_ptr<TScreen> screen_;
};

TEST_F(CouponManagementTest, TheBodyIsSplitFortySixty) {
  struct TCase {
    int BodyWidth, Types, Issued;
  };
  // The types card gets 40 percent of the body less 7, half of the gap of 14, rounded down: 1072
  // gives 428.8 - 7 = 421. At 500 that would be 193, so the lower limit of 240 takes over. The
  // issued card gets what is left: 500 - 240 - 14 = 246.
  for (const TCase& c : {TCase{700, 273, 413}, TCase{500, 240, 246}, TCase{1072, 421, 637}}) {
    SCOPED_TRACE(c.BodyWidth);
    // The window is 28 wider than the body it holds, so the case names the body's width and the
    // window's is worked out from it.
    TScreen* s = Open(c.BodyWidth + 28, 640);
    EXPECT_EQ(s->pnlBody->width(), c.BodyWidth);
    EXPECT_EQ(s->pnlTypesCard->width(), c.Types);
    EXPECT_EQ(s->pnlIssuedCard->width(), c.Issued);
    EXPECT_EQ(s->pnlIssuedCard->x(), c.Types + 14);
    EXPECT_EQ(s->pnlBody->height(), 640 - 70);
  }
}

TEST_F(CouponManagementTest, WithoutTypesBothSidesSayWhatToDo) {
  TScreen* s = Open();
  EXPECT_TRUE(s->lblTypesEmpty->isVisible());
  EXPECT_EQ(Text(s->lblTypesEmpty), "Create a coupon type first.\nUse Add type to create one.");
  EXPECT_TRUE(s->lblIssuedEmpty->isVisible());
  EXPECT_EQ(Text(s->lblIssuedEmpty), "Select a coupon type.");
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons for selection");
  EXPECT_FALSE(s->lstIssued->isVisible());
  EXPECT_FALSE(s->btnPrint->isEnabled());
  EXPECT_FALSE(s->btnVoid->isEnabled());
  // -1 stands for no selection; with at least one type the screen selects index 0 when it opens.
  EXPECT_EQ(s->SelectedType(), -1);
  SaveScreenshot(s, "coupon-management-empty");
}

TEST_F(CouponManagementTest, CardsShowTheTypesAndAVanishedTypeReselectsTheFirst) {
  const TCouponDefinition lunch = AddType("Lunch", 3000);
  TCouponDefinition percent;
  percent.name = "Ten off";
  percent.discount_kind = dkPercent;
  percent.discount_percent = 10;
  percent.max_discount_amount_minor = 5000;
  percent.min_order_amount_minor = 20000;
  percent.valid_days = 14;
  service_.SaveDefinition(percent);
  AddType("Retired", 500, false);
  Issue(lunch, 3);
  TScreen* s = Open();
  ASSERT_EQ(s->Definitions().size(), 3u);
  EXPECT_EQ(s->SelectedType(), 0);
  EXPECT_FALSE(s->lblTypesEmpty->isVisible());
  // The two active types are saved one right after the other, so the test looks up which leads
  // instead of counting on their times. The inactive type comes last, so these two share the
  // indexes 0 and 1, and Lunch is at 1 - tenOff.
  const int tenOff = s->Definitions()[0].name == "Ten off" ? 0 : 1;
  TAppRoundPanel* card = s->TypeCard(tenOff);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(Text(card->findChild<QLabel*>("lblAmount")), "10% · max 5,000");
  EXPECT_EQ(Text(card->findChild<QLabel*>("lblMeta")), "Min order 20,000 · Valid 14 days");
  EXPECT_EQ(Text(card->findChild<QLabel*>("badgeStatus")), "Active");
  EXPECT_EQ(Text(s->TypeCard(2)->findChild<QLabel*>("badgeStatus")), "Inactive") << "inactive types come last";
  // An inactive type can still be edited, which is the way to make it active again, but not
  // issued.
  EXPECT_FALSE(s->IssueButton(2)->isEnabled());
  EXPECT_TRUE(s->EditButton(2)->isEnabled());

  // A tap on the card's name selects it.
  const int lunchIndex = 1 - tenOff;
  Press(s->TypeCard(lunchIndex)->findChild<QLabel*>("lblName"));
  Pump();
  EXPECT_EQ(s->SelectedType(), lunchIndex);
  EXPECT_EQ(s->Issued().size(), 3u);
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Lunch)");
  EXPECT_EQ(Text(s->lblSelection), "Selected 0 / 3");
  SaveScreenshot(s, "coupon-management-types");

  ExecSql("DELETE FROM issued_coupons");
  ExecSql("DELETE FROM coupon_definitions WHERE definition_id = '" + lunch.definition_id + "'");
  // Lunch was selected and its row is gone, so the selection cannot be found again and falls back
  // to index 0. That is now "Ten off", which never had a coupon, hence the text about no issues
  // and not the one asking for a selection.
  s->ReloadIfShowing();
  EXPECT_EQ(s->SelectedType(), 0) << "the first type is selected";
  EXPECT_EQ(s->Definitions().size(), 2u);
  EXPECT_EQ(Text(s->lblIssuedEmpty), "No issues yet. Use Issue coupon on the left.");
}

TEST_F(CouponManagementTest, ShowMoreGrowsThePageInStepsUpToFiveHundred) {
  const TCouponDefinition d = AddType("Bulk");
  Bulk(d, 100);
  TScreen* s = Open();
  // 100 rows fill the first page of 100, which is what brings up the button: a full page may have
  // more behind it.
  ASSERT_EQ(s->Issued().size(), 100u);
  EXPECT_TRUE(s->btnShowMore->isVisible());
  EXPECT_EQ(s->lstIssued->height(), s->pnlIssuedCard->height() - 183);
  Tap(s->btnShowMore);
  EXPECT_EQ(s->PageSize(), 200);
  EXPECT_FALSE(s->btnShowMore->isVisible()) << "100 came back for 200";
  // The list grows by 183 - 135 = 48, the room the button took.
  EXPECT_EQ(s->lstIssued->height(), s->pnlIssuedCard->height() - 135);

  Bulk(d, 400, 100);  // now 500
  // Opening the screen again puts the page back to 100, whatever it had grown to.
  s->OpenScreen();
  EXPECT_EQ(s->PageSize(), 100);
  // With 500 coupons the pages of 100, 200, 300 and 400 all come back full, so the button is there
  // before each of the four taps.
  for (int page = 200; page <= 500; page += 100) {
    ASSERT_TRUE(s->btnShowMore->isVisible()) << page;
    Tap(s->btnShowMore);
    EXPECT_EQ(s->PageSize(), page);
  }
  // 500 rows fill the page of 500 too, so a full page alone would show the button again; the upper
  // limit hides it.
  EXPECT_EQ(s->Issued().size(), 500u);
  EXPECT_FALSE(s->btnShowMore->isVisible()) << "never past 500";
}

TEST_F(CouponManagementTest, FiveQuickCharactersRunOneQueryAQuarterSecondAfterTheLast) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  const TCouponDefinition d = AddType("Search");
  const std::vector<TIssuedCoupon> coupons = Issue(d, 3);
  TScreen* s = Open();
  // Opening has already loaded the list, so the loads are counted from here.
  const int before = s->IssuedLoads();
  const std::string code = coupons[1].coupon_code;
  s->edtCodeSearch->setFocus();
  for (int i = 0; i < 5; ++i) {
    // The clock moves before a key and not after the last one, so the quiet period starts at the
    // moment of the fifth key. The keys span 4 x 40 = 160 ms on the program's clock, and each one
    // starts the wait anew.
    if (i > 0) clock.AdvanceMs(40);
    QTest::keyClick(s->edtCodeSearch, code[static_cast<size_t>(i)]);
    // Real time, in which the timer can turn; the program's clock stands still meanwhile.
    QTest::qWait(30);
  }
  EXPECT_EQ(FromQ(s->edtCodeSearch->text()), code.substr(0, 5));
  // The timer's turns are counted after the screen's own slot has run.
  QSignalSpy turns(s->tmrSearch, &QTimer::timeout);
  // Waits for a turn that comes after the call. Without it the next check could pass just because
  // the timer had not yet looked at the moved clock.
  const auto turned = [&] {
    const qsizetype seen = turns.count();
    return PumpUntil([&] { return turns.count() > seen; });
  };
  clock.AdvanceMs(249);
  ASSERT_TRUE(turned());
  EXPECT_EQ(s->IssuedLoads(), before) << "still quiet 249 ms after the last key";
  // 249 + 1 = 250 ms since the last key: the next turn of the timer runs the query.
  clock.AdvanceMs(1);
  ASSERT_TRUE(PumpUntil([&] { return s->IssuedLoads() == before + 1; }));
  EXPECT_FALSE(s->tmrSearch->isActive());
  ASSERT_GE(s->Issued().size(), 1u);
  // Other codes may begin with the same five characters, so the test asks for at least one row and
  // checks the beginning of each.
  for (const TIssuedCoupon& c : s->Issued()) EXPECT_EQ(c.coupon_code.substr(0, 5), code.substr(0, 5));
  clock.AdvanceMs(1000);
  Pump();
  EXPECT_FALSE(s->tmrSearch->isActive()) << "nothing left to turn";
  EXPECT_EQ(s->IssuedLoads(), before + 1) << "one query only";
}

TEST_F(CouponManagementTest, ChecksDecideWhatMayBeVoidedOrPrintedAndTheStatusFilterAgrees) {
  const TCouponDefinition d = AddType("Mixed");
  const std::vector<TIssuedCoupon> c = Issue(d, 4);
  // Only the date is moved, the status column stays as it was: the screen has to tell from
  // expires_at that the coupon has expired.
  ExecSql("UPDATE issued_coupons SET expires_at = '2000-01-01T23:59:59' WHERE coupon_id = '" + c[1].coupon_id + "'");
  ASSERT_TRUE(TCouponRepository().MarkRedeemed(c[2].coupon_id, "order-1", "2025-03-11T10:00:00"));
  TScreen* s = Open();
  ASSERT_EQ(s->Issued().size(), 4u);
  // Finds the row a coupon has on the screen, or -1 when the list does not hold it.
  auto row = [&](const std::string& id) {
    for (size_t i = 0; i < s->Issued().size(); ++i)
      if (s->Issued()[i].coupon_id == id) return static_cast<int>(i);
    return -1;
  };
  const QRect expiredRow = s->lstIssued->visualRect(s->lstIssued->model()->index(row(c[1].coupon_id), 0));
  // A real click in the middle of the row, not on a check box, has to set the mark.
  QTest::mouseClick(s->lstIssued->viewport(), Qt::LeftButton, {}, expiredRow.center());
  EXPECT_TRUE(s->Checked(row(c[1].coupon_id)));
  EXPECT_TRUE(s->btnVoid->isEnabled()) << "an expired coupon may be voided";
  EXPECT_FALSE(s->btnPrint->isEnabled()) << "but not printed";
  Tap(s->btnSelectUnused);
  for (size_t i = 0; i < s->Issued().size(); ++i) {
    const TIssuedCoupon& x = s->Issued()[i];
    // The expired row was checked by the click above and must come out unchecked: the button
    // replaces the marks and does not add to them.
    EXPECT_EQ(s->Checked(static_cast<int>(i)), x.coupon_id == c[0].coupon_id || x.coupon_id == c[3].coupon_id)
        << x.coupon_id;
  }
  EXPECT_EQ(Text(s->lblSelection), "Selected 2 / 4");
  EXPECT_TRUE(s->btnPrint->isEnabled());
  SaveScreenshot(s, "coupon-management-checked");
  Tap(s->btnSelectNone);
  EXPECT_FALSE(s->btnVoid->isEnabled());

  struct TCase {
    int Item;
    std::vector<std::string> Ids;
  };
  // The expired coupon is missing under item 1 although its status was not changed, and turns up
  // under item 4. Item 3 finds none of the four.
  const TCase cases[] = {{1, {c[0].coupon_id, c[3].coupon_id}},
                         {2, {c[2].coupon_id}},
                         {4, {c[1].coupon_id}},
                         {3, {}}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Item);
    // The rows are read right after this without a Pump, so the reload has to happen within the
    // change of the index.
    s->cboStatus->setCurrentIndex(k.Item);
    std::vector<std::string> ids;
    for (const TIssuedCoupon& x : s->Issued()) ids.push_back(x.coupon_id);
    // Both sides are sorted because the filter is tested here, not the order of the rows.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> want = k.Ids;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want);
  }
}

TEST_F(CouponManagementTest, VoidTakesEveryCheckedUnusedCouponAfterThePassword) {
  const TCouponDefinition d = AddType("Void me");
  const std::vector<TIssuedCoupon> c = Issue(d, 3);
  ASSERT_TRUE(TCouponRepository().MarkRedeemed(c[0].coupon_id, "order-1", "2025-03-11T10:00:00"));
  TScreen* s = Open();
  // All three are marked, the redeemed one too. The loop has to pass over it, which gives 2 in the
  // message and leaves its status alone.
  Tap(s->btnSelectAll);
  AnswerPassword();
  Tap(s->btnVoid);
  EXPECT_EQ(LastMessage(), "Voided 2 coupon(s).");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM issued_coupons WHERE status = 'voided' AND void_reason = 'manual'"), "2");
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons WHERE coupon_id = '" + c[0].coupon_id + "'"), "redeemed");
  EXPECT_EQ(Text(s->lblSelection), "Selected 0 / 3") << "reloaded, marks cleared";
}

TEST_F(CouponManagementTest, PrintCountsSuccessesAndFailuresOnThePrinter) {
  TTcpPrinterDouble printer;
  UseTcpReceiptPrinter(printer.Port());
  const TCouponDefinition d = AddType("Print me");
  Issue(d, 3);
  TScreen* s = Open();

  // How many connections a slip takes when it prints and when the paper is
  // out, to fail exactly the second slip of the screen's three.
  std::string error;
  // A trial print to learn the number of connections. The test waits for quiet before it counts,
  // so that a late connection is not missed.
  ASSERT_TRUE(service_.PrintCouponSlip(s->Issued()[0], error)) << error;
  ASSERT_TRUE(printer.WaitForQuiet());
  const size_t perSlip = printer.Sessions().size();
  ASSERT_GE(perSlip, 1u);
  printer.SetScript(TStatusScript::PaperOut());
  EXPECT_FALSE(service_.PrintCouponSlip(s->Issued()[0], error));
  ASSERT_TRUE(printer.WaitForQuiet());
  const size_t perFailure = printer.Sessions().size() - perSlip;
  printer.SetScript(TStatusScript::Online());
  // Index of the first connection of the batch's second slip, counted from 0 over all sessions.
  // With 1 per slip and 2 per failure, 0 is the trial, 1 and 2 the failed trial, 3 the first slip,
  // so the second starts at 1 + 2 + 1 = 4, and 4 and 5 are told that the paper is out.
  const size_t second = perSlip + perFailure + perSlip;
  for (size_t k = 0; k < perFailure; ++k) printer.SetConnectionScript(second + k, TStatusScript::PaperOut());

  Tap(s->btnSelectAll);
  AnswerPassword();
  Tap(s->btnPrint);
  ASSERT_TRUE(printer.WaitForQuiet());
  EXPECT_EQ(LastMessage(), "Printed 2, failed 1.") << "the third printed, so no error line";
  EXPECT_EQ(printer.JobCount(), 3u) << "the first one before and two of the three";
  EXPECT_EQ(Text(s->lblSelection), "Selected 3 / 3") << "marks stay after printing";

  // All printed.
  AnswerPassword();
  // The marks are still set, so no new selection is needed, and the paper-out connections are used
  // up.
  Tap(s->btnPrint);
  ASSERT_TRUE(printer.WaitForQuiet());
  EXPECT_EQ(LastMessage(), "Sent 3 coupon(s) to the printer.");

  // Nothing printable: told before any password.
  Tap(s->btnSelectNone);
  s->ToggleCheck(0);
  ExecSql("UPDATE issued_coupons SET status = 'voided'");
  s->OpenScreen();
  s->ToggleCheck(0);
  // Called directly and with no password answer armed: the message has to come before a prompt
  // could open.
  s->PrintClick();
  EXPECT_EQ(LastMessage(), "No unused coupons selected to print.");
}

// A coupon slip waits for the printer on a worker while the screen is
// served: it counts as printed only once the printer confirmed it.
TEST_F(CouponManagementTest, ASlipWaitsForThePrinterOffTheUiThreadAndCountsOnceConfirmed) {
  const TCouponDefinition d = AddType("Print me");
  Issue(d, 1);
  TScreen* s = Open();
  // The beginning shared by both failures. No answer and a cancel by the user both count the slip
  // as failed, not as printed.
  const char* failed = "Printed 0, failed 1.\nReceipt copies: 1 requested, 0 sent; stopped at copy 1.";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    const char* Message;  // how it begins
  } cases[] = {
      {TUiWaitPrinter::Confirms, "Sent 1 coupon(s) to the printer."},
      {TUiWaitPrinter::NeverAnswers, failed},
      {TUiWaitPrinter::UserCancels, failed},
  };
  // Once is enough for the three rounds, since the marks stay after printing.
  Tap(s->btnSelectAll);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    TUiWaitPrinter printer(c.Answer);
    printer.UseAsReceiptPrinter();
    AnswerPassword();
    Tap(s->btnPrint);
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
    // rfind with position 0 matches only at the start, so the message may go on after the expected
    // words.
    EXPECT_EQ(LastMessage().rfind(c.Message, 0), 0u) << LastMessage();
  }
}

// The database refuses a new coupon type: the refusal is told in the
// program's words with the warning look, the dialog stays open with what was
// typed, and once the database takes it the same Save stores it.
TEST_F(CouponManagementTest, ARefusedSaveOfACouponTypeKeepsTheDialogOpenWithItsFields) {
  // Refuses inserts alone and stays in the database until it is dropped, so the same Save can
  // first fail and then pass.
  ExecSql("CREATE TRIGGER refuse_types BEFORE INSERT ON coupon_definitions BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TScreen* s = Open();
  std::string keptName, keptValue;
  std::vector<TShownDialog> whileOpen;
  bool closed = false;
  AnswerPassword();
  QTimer::singleShot(0, [&] {
    WhenModalShows<TfrmCouponDefinitionDialog>([&](TfrmCouponDefinitionDialog* dlg) {
      dlg->edtName->setText("Lunch");
      Tap(dlg->btnDigits[3]);
      Tap(dlg->btnSave);
      // If the dialog closed despite the refusal there is nothing left to tap. whileOpen then
      // stays empty and the check of its size fails the test.
      if (!dlg->isVisible()) return;
      // Copied now, because the second Save adds a message of its own to the list.
      whileOpen = boxes_->Shown;
      keptName = FromQ(dlg->edtName->text());
      keptValue = FromQ(dlg->edtValue->text());
      ExecSql("DROP TRIGGER refuse_types");
      Tap(dlg->btnSave);
      closed = dlg->ModalResult() == mrOk;
    });
  });
  Tap(s->btnAddType);
  ASSERT_EQ(whileOpen.size(), 1u) << "the refusal, shown over the open dialog";
  EXPECT_EQ(whileOpen[0].Text, "A database rule refused this change.");
  EXPECT_EQ(whileOpen[0].Caption, "Warning");
  // The mask keeps the bits that choose the icon and drops those for the buttons.
  EXPECT_EQ(whileOpen[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  EXPECT_EQ(keptName, "Lunch");
  EXPECT_EQ(keptValue, "3");
  EXPECT_TRUE(closed);
  EXPECT_EQ(LastMessage(), "Coupon type added.");
  EXPECT_EQ(QueryText("SELECT name || '|' || discount_amount_minor FROM coupon_definitions"), "Lunch|3");
  // The box shows plain words; the failure itself goes to the log under the name of the action.
  EXPECT_TRUE(ContainsText(ReadLog(), "Coupon.AddType: failed: "));
}

TEST_F(CouponManagementTest, ASubTerminalSeesTheListsButMayChangeNothing) {
  const TCouponDefinition d = AddType("Counter");
  Issue(d, 2);
  Sub();
  TScreen* s = Open();
  ASSERT_EQ(s->Issued().size(), 2u);
  EXPECT_FALSE(s->EditButton(0)->isEnabled());
  EXPECT_FALSE(s->IssueButton(0)->isEnabled());
  Tap(s->btnSelectAll);
  // Unused coupons are checked, which enables both buttons on a main terminal, so it is the role
  // that keeps them locked.
  EXPECT_FALSE(s->btnPrint->isEnabled());
  EXPECT_FALSE(s->btnVoid->isEnabled());
  // This button can still be tapped and answers with the reason. No password answer is armed, as
  // the refusal comes first.
  Tap(s->btnAddType);
  EXPECT_EQ(LastMessage(), "Coupons can only be managed on the main POS.");
  SaveScreenshot(s, "coupon-management-sub");
}

TEST_F(CouponManagementTest, IssuingFromACardAsksThePasswordAndReloads) {
  const TCouponDefinition d = AddType("Fresh");
  AddType("Off", 100, false);
  TScreen* s = Open();
  // Called directly because the button of an inactive type is disabled; the click handler has to
  // refuse by itself as well. Index 1 is "Off", since inactive types come last.
  s->IssueClick(1);
  EXPECT_EQ(LastMessage(), "Inactive coupon types cannot be issued.");
  IssueFromCard(s, 0, 2);
  EXPECT_EQ(LastMessage(), "Issued 2 coupon(s). You can print from the list.");
  EXPECT_EQ(s->Issued().size(), 2u);
  EXPECT_TRUE(s->Issued()[0].definition_id == d.definition_id);
}

TEST_F(CouponManagementTest, ThousandsOfTypesReadAndBuildOnlyWhatTheListShowsAndTheLastActsLikeTheFirst) {
  BulkTypes(3000);
  // Not through Open, which would load and pump before the row counter and the paint probe are in
  // place.
  screen_ = std::make_unique<TScreen>(nullptr);
  TScreen* s = screen_.get();
  s->resize(1100, 720);
  s->show();
  {
    // Before the first paint: the count, and the types of the cards in sight.
    TQueryRowCounter read("FROM coupon_definitions WHERE store_profile_id = :store_profile_id AND is_active");
    TFirstPaintProbe firstPaint([s](QObject* o) { return o == s->sbxTypes->viewport(); },
                                [&read] { return read.Rows(); });
    s->OpenScreen();
    // Guards the upper limit below: a counter whose text matched no query would stay at 0 and pass
    // it.
    EXPECT_GE(read.Rows(), 1);
    EXPECT_LE(read.Rows(), CardsInSight(s)) << "only the types the list shows";
    ASSERT_TRUE(firstPaint.WaitForPaint());
    EXPECT_LE(firstPaint.Sample(), CardsInSight(s)) << "the list painted having read no more";
  }
  EXPECT_EQ(s->TypeCount(), 3000);
  EXPECT_LE(static_cast<int>(s->Definitions().size()), CardsInSight(s));
  EXPECT_LE(s->BuiltTypeCards(), CardsInSight(s));
  EXPECT_EQ(CardsShown(s), s->BuiltTypeCards()) << "no card made for a type out of sight";
  Pump();
  ASSERT_EQ(s->SelectedType(), 0);
  EXPECT_EQ(Text(s->TypeCard(0)->findChild<QLabel*>("lblName")), "Type 0000");
  // The cards start 12 from the top and are 168 high. With the 8 between them that makes the step
  // of 176 used in CardsInSight and in the scroll positions below.
  EXPECT_EQ(s->TypeCard(0)->geometry(), QRect(12, 12, s->sbxTypes->viewport()->width() - 28, 168));
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Type 0000)");
  SaveScreenshot(s, "coupon-management-3000-types");

  // The first type issues like any.
  IssueFromCard(s, 0, 1);
  EXPECT_EQ(LastMessage(), "Issued 1 coupon(s). You can print from the list.");
  ASSERT_EQ(s->Issued().size(), 1u);
  EXPECT_EQ(s->Issued()[0].definition_id, "def-100000");

  // A finger drags the bar to the bottom: the last type's card is built and
  // in sight, and still only a window of cards exists.
  QScrollBar* bar = s->sbxTypes->verticalScrollBar();
  // The bar covers all 3000 types from their count alone, before most of them are read: 12 +
  // 528000 less the height of the window.
  EXPECT_EQ(bar->maximum(), 12 + 176 * 3000 - s->sbxTypes->viewport()->height());
  bar->setValue(bar->maximum());
  Pump();
  // Jumping to the end reads all the types up to it, but the number of cards stays that of a
  // window.
  EXPECT_EQ(s->Definitions().size(), 3000u);
  EXPECT_LE(s->BuiltTypeCards(), CardsInSight(s));
  EXPECT_EQ(CardsShown(s), s->BuiltTypeCards());
  TAppRoundPanel* last = s->TypeCard(2999);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Text(last->findChild<QLabel*>("lblName")), "Type 2999");
  EXPECT_EQ(Text(last->findChild<QLabel*>("lblAmount")), "3,999");
  EXPECT_TRUE(last->isVisible());
  // QRect's bottom() is the last row inside the card, so 1 is added to get its lower edge.
  EXPECT_EQ(last->geometry().bottom() + 1 + 8, s->sbxTypes->viewport()->height()) << "8 below the last card";
  EXPECT_EQ(s->TypeCard(0), nullptr) << "the first card is freed once out of sight";

  // Selecting it: a tap on its name.
  Press(last->findChild<QLabel*>("lblName"));
  Pump();
  EXPECT_EQ(s->SelectedType(), 2999);
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Type 2999)");
  EXPECT_EQ(Text(s->lblIssuedEmpty), "No issues yet. Use Issue coupon on the left.");
  // Fetched again, as the card from before the tap may have been replaced by a newly built one.
  last = s->TypeCard(2999);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible()) << "the list stays where it was";
  SaveScreenshot(s, "coupon-management-3000-types-last");

  // Issuing from it.
  IssueFromCard(s, 2999, 2);
  EXPECT_EQ(LastMessage(), "Issued 2 coupon(s). You can print from the list.");
  ASSERT_EQ(s->Issued().size(), 2u);
  for (const TIssuedCoupon& c : s->Issued()) EXPECT_EQ(c.definition_id, "def-102999");
  EXPECT_EQ(s->SelectedType(), 2999);

  // Editing it: saved, it is the newest change and leads the list, still selected.
  AnswerPassword();
  QTimer::singleShot(0, [] {
    WhenModalShows<TfrmCouponDefinitionDialog>([](TfrmCouponDefinitionDialog* dlg) {
      dlg->edtName->setText("Last but renamed");
      Tap(dlg->btnSave);
    });
  });
  Tap(s->EditButton(2999));
  EXPECT_EQ(LastMessage(), "Coupon type saved.\nChanges do not affect coupons already issued.");
  EXPECT_EQ(QueryText("SELECT name FROM coupon_definitions WHERE definition_id = 'def-102999'"), "Last but renamed");
  EXPECT_EQ(s->TypeCount(), 3000);
  // The selection follows the type and not its index: the edit moved def-102999 from 2999 to 0,
  // because the other types all still carry the same older time of change.
  ASSERT_EQ(s->SelectedType(), 0);
  EXPECT_EQ(s->Definitions()[0].definition_id, "def-102999");
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Last but renamed)");
  EXPECT_EQ(s->Issued().size(), 2u);
}

TEST_F(CouponManagementTest, ASelectionFarDownTheListIsKeptWhenTheScreenOpensAgain) {
  BulkTypes(600);
  TScreen* s = Open();
  QScrollBar* bar = s->sbxTypes->verticalScrollBar();
  // Puts the top of card 450 at the top of the window: 12 + 176 x 450 = 79212.
  bar->setValue(12 + 176 * 450);
  Pump();
  ASSERT_NE(s->TypeCard(450), nullptr);
  Press(s->TypeCard(450)->findChild<QLabel*>("lblName"));
  Pump();
  ASSERT_EQ(s->SelectedType(), 450);
  s->OpenScreen();
  EXPECT_EQ(s->SelectedType(), 450) << "read on to the selected type";
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Type 0450)");
  // Reading stops soon after index 450 is found, so a selection far down does not cost the whole
  // list.
  EXPECT_LT(s->Definitions().size(), 600u) << "but not past it";
  // Gone: the first type is selected and nothing more is read.
  Exec("DELETE FROM coupon_definitions WHERE definition_id = 'def-100450'");
  s->ReloadIfShowing();
  EXPECT_EQ(s->SelectedType(), 0);
  EXPECT_EQ(Text(s->lblIssuedTitle), "Issued coupons (Type 0000)");
  EXPECT_EQ(s->TypeCount(), 599);
}

}  // namespace
}  // namespace varnel::test
