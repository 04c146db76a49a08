// The sales screen serving tables: the edit lock with two terminals, its
// renewal and release, guest counts, revision conflicts, Complete Order,
// cancelling with the kitchen void, held sales and stored orders; on a main
// terminal against the real table store (rows checked with sqlite3) and on
// a sub terminal through the scripted hub.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/EmployeeRepository.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "core/AppCrypto.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "sales/CartService.h"
#include "sales/flow/HeldSaleTestSupport.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/CartItemRenderer.h"
#include "screens/sales/SalesHubSeams.h"
#include "screens/sales/untEmployeeSelectPrompt.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/ScriptedPaymentPopup.h"
#include "support/ScriptedSubTableOrderClient.h"
#include "support/DroppingProxy.h"
#include "support/HubMainProcess.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "tables/TableLayoutRepository.h"
#include "ui/QtUiDispatcher.h"
#include "ui/TouchInputDialog.h"
#include "weborders/WebOrderSettingsService.h"
#include "SalesTestSupport.h"

namespace varnel::test {
namespace {

// The lock tests play a second terminal by calling TLocalHubEditLockService directly with this id
// and name. The id comes back as the owner from FindForeignLock, and the name is what the screen
// puts into its messages.
const char* const kOtherTerminal = "term-bar";
const char* const kOtherName = "Bar POS";

// The terminal's multi-terminal role as the settings store it.
void AnswerNumberDialog(const std::string& value) {
  // Has to be arranged before the call that opens the dialog, because that call does not return
  // until the dialog is closed. The text is captured by copy since the callback runs after this
  // function has returned and its argument is gone.
  WhenModalShows<TfrmTouchInputDialog>([value](TfrmTouchInputDialog* d) {
    d->Edit()->setText(ToQ(value));
    Tap(d->OkButton());
  });
}

// Arranged ahead of the cancel that asks for the password. Each character becomes a digit by
// subtracting '0', so "4321" is entered as 4, 3, 2, 1 and the text may hold decimal digits only.
// SetUp stores that same password.
void AnswerAdminPassword(const std::string& digits) {
  WhenModalShows<TfrmAdminPasswordPrompt>([digits](TfrmAdminPasswordPrompt* p) {
    for (char c : digits) p->AppendDigit(c - '0');
    p->Confirm();
  });
}

// Fixture of a main terminal with one table, T1, in the real table store and the real lock
// service, while a recorder stands in for the kitchen. The sub terminal's fixture below derives
// from it and changes the role and the order client.
class SalesTableOrderTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    // The lock service keeps its locks in static state, so a lock left by an earlier test would
    // refuse the first entry here. TearDown clears them again for the tests that follow.
    TLocalHubEditLockService::ClearAll();
    SetRole("main");
    auto layouts = TTableLayoutRepository::Create();
    const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
    table_ = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
    kitchen_ = std::make_shared<TRecordingTableKitchen>();
    TAdminPasswordService::SetPassword("4321");
  }
  void TearDown() override {
    TLocalHubEditLockService::ClearAll();
    // The web order modes are cached outside the fixture. The web order conflict test sets them,
    // and without this reset its wording could carry over into other tests.
    TWebOrderSettingsService::SetCachedModes("", "", "");
    SalesScreenTest::TearDown();
  }
  // The kitchen recorder and the close callback are attached before a table is entered, so an
  // entry that is refused at once is counted in left_ too.
  TfrmSalesMain* Open() {
    TfrmSalesMain* s = OpenScreen(1024, 768);
    s->SetTableKitchenService(kitchen_);
    s->FOnTableEntryClosed = [this](TfrmSalesMain*) { ++left_; };
    return s;
  }
  TSalesEntryContext TableContext() const { return TableEntry(table_, "T1"); }
  // The active order of T1 as guests|revision|total, for example "3|1|4000", or an empty string
  // when the table has none. It queries the database beside the screen, so it shows what was
  // stored and not what the screen believes.
  std::string ActiveRow() const {
    return Shell("SELECT guest_count || '|' || local_revision || '|' || total_amount FROM table_orders WHERE table_id = '" +
                 table_ + "' AND status = 'active';");
  }
  // The table with an order of the given menus, saved through the screen.
  void SaveTableWith(const std::vector<std::string>& menus) {
    // Needs Open() first, since it works on screen_. CompleteOrder leaves the table, so a
    // successful save also raises left_ by one and frees the lock, and a test that goes on with
    // the order has to enter the table again.
    screen_->OpenWithContext(TableContext());
    for (const std::string& m : menus) Tap(Card(m));
    screen_->CompleteOrder();
  }
  // Turns the kitchen switch on and adds an enabled printer with the kitchen role. The void ticket
  // test reads this profile back and replaces ConnectionValue2 with the port of its printer
  // double.
  static void EnableKitchenPrinting() {
    TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
    TPrinterProfile p;
    p.PrinterId = "kp-1";
    p.PrinterRole = "kitchen";
    p.ProfileCode = "kitchen_main";
    p.DisplayName = "Kitchen";
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = "127.0.0.1";
    p.ConnectionValue2 = "9100";
    p.IsEnabled = true;
    TPrinterProfileRepository::Upsert(p);
  }

  // Id the store gave T1 in SetUp. Lock calls, SQL checks and entry contexts all have to use this
  // id, as the name "T1" is for display.
  std::string table_;
  std::shared_ptr<TRecordingTableKitchen> kitchen_;
  // How often the screen reported that it left a table entry. It is not reset within a test, and
  // saves made through SaveTableWith count too, so later checks compare with an earlier value or
  // include those saves.
  int left_ = 0;
};

// ---- the edit lock ----

TEST_F(SalesTableOrderTest, ACounterSaleTakesNoLock) {
  TfrmSalesMain* s = Open();
  // Starts filled so that the empty text expected below proves the call cleared it, rather than
  // left it untouched.
  std::string error = "x";
  EXPECT_TRUE(s->AcquireTableEditLock(error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(s->EditLockHeld());
  // Passes when ConfirmForeignEditLock returns true: a counter sale has no table another terminal
  // could hold, so the cashier is not asked.
  EXPECT_FALSE(s->ConfirmForeignEditLock() == false);
}

TEST_F(SalesTableOrderTest, ATableHeldByAnotherTerminalIsLoadedThenLeft) {
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  nlohmann::ordered_json answer;
  int status = 0;
  // Taken after the save, because CompleteOrder gave this terminal's own lock back. While the
  // screen still held it, the other terminal would be refused.
  ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(table_, "", kOtherTerminal, kOtherName, answer, status));
  const int before = left_;
  s->OpenWithContext(TableContext());
  EXPECT_EQ(LastMessage(), "다른 단말에서 편집 중입니다: Bar POS");
  // The order was read before the lock was refused, then the screen let go of it.
  EXPECT_NE(ReadLog().find("[RestoreActiveTableOrder] table=" + table_), std::string::npos);
  EXPECT_TRUE(CartText().empty());
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_FALSE(s->EditLockHeld());
  EXPECT_EQ(left_, before + 1);
  // The other terminal's lock is untouched.
  std::string ownerId, ownerName;
  // Asks under a third id, since a lock counts as foreign only to terminals other than its owner.
  // Asking as the owner itself would find nothing.
  EXPECT_TRUE(TLocalHubEditLockService::FindForeignLock(table_, "", "someone-else", ownerId, ownerName));
  EXPECT_EQ(ownerId, kOtherTerminal);
}

// A sub that kept its role's default name holds the table: the screen names
// it in its own language, when the lock is refused and when it asks.
TEST_F(SalesTableOrderTest, AHolderWithoutANameOfItsOwnIsNamedInTheScreensLanguage) {
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  for (TAppLang lang : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(lang);
    const std::string sub = lang == TAppLang::English ? "Order sub" : "주문 서브";
    nlohmann::ordered_json answer;
    int status = 0;
    // The holder's stored name is the same Korean word in both rounds. What changes is the name
    // shown, "Order sub" or "주문 서브", so the translation happens when the message is built and not
    // when the lock is taken.
    ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(table_, "", kOtherTerminal, "서브", answer, status));
    s->OpenWithContext(TableContext());
    // The sentence itself is expected in Korean in both rounds; only the name after the colon
    // follows the chosen language.
    EXPECT_EQ(LastMessage(), "다른 단말에서 편집 중입니다: " + sub);
    EXPECT_FALSE(s->TableEntryActive());
    TLocalHubEditLockService::ClearAll();
    s->OpenWithContext(TableContext());
    ASSERT_TRUE(s->TableEntryActive());
    // Gives the lock back but keeps the table entry. The other terminal can then take the table
    // while ConfirmForeignEditLock still has an open table to ask about.
    s->ReleaseHeldEditLock();
    ASSERT_TRUE(TLocalHubEditLockService::AcquireTableLocks(table_, "", kOtherTerminal, "서브", answer, status));
    boxes_->Answers.push_back(mrNo);
    EXPECT_FALSE(s->ConfirmForeignEditLock());
    EXPECT_EQ(LastMessage(), lang == TAppLang::English ? "Order sub is editing this table. Continue anyway?"
                                                       : "주문 서브에서 이 테이블을 편집 중입니다. 계속할까요?");
    // Ends the entry, and the next line drops the other terminal's lock, so the second language
    // starts from a free table and a screen without one.
    s->LeaveTableEntry();
    TLocalHubEditLockService::ClearAll();
  }
}

TEST_F(SalesTableOrderTest, TheLockIsRenewedWhileShownAndFreedOnceHidden) {
  TfrmSalesMain* s = Open();
  s->OpenWithContext(TableContext());
  ASSERT_TRUE(s->EditLockHeld());
  ASSERT_NE(s->EditLockRenewTimer(), nullptr);
  // Milliseconds, so the lock is renewed every 15 seconds. The test calls EditLockRenewTick itself
  // instead of waiting that long.
  EXPECT_EQ(s->EditLockRenewTimer()->interval(), 15000);
  EXPECT_TRUE(s->EditLockRenewTimer()->isActive());
  const std::string me = TMultiPosSettingsService::GetTerminalId();
  std::string ownerId, ownerName;
  // Looking from the other terminal's side makes this terminal's own lock the foreign one, which
  // shows who owns it.
  ASSERT_TRUE(TLocalHubEditLockService::FindForeignLock(table_, "", kOtherTerminal, ownerId, ownerName));
  EXPECT_TRUE(SameTextAscii(ownerId, me));
  // Another terminal asks before working on it.
  boxes_->Answers.push_back(mrNo);
  nlohmann::ordered_json answer;
  int status = 0;
  EXPECT_FALSE(TLocalHubEditLockService::AcquireTableLocks(table_, "", kOtherTerminal, kOtherName, answer, status));
  // The HTTP status for a conflict. The lock service fills it in along with the JSON answer, even
  // when it is called directly as here.
  EXPECT_EQ(status, 409);
  s->EditLockRenewTick();
  EXPECT_TRUE(s->EditLockHeld());
  // Hidden without leaving: the next tick gives the lock back.
  s->hide();
  // Hiding alone does not free the lock; the tick does, when it finds the screen hidden. It also
  // stops the timer, so an entry left in the background cannot block the table for the other
  // terminals.
  s->EditLockRenewTick();
  EXPECT_FALSE(s->EditLockHeld());
  EXPECT_FALSE(s->EditLockRenewTimer()->isActive());
  EXPECT_FALSE(TLocalHubEditLockService::FindForeignLock(table_, "", kOtherTerminal, ownerId, ownerName));
  // Freeing the lock reports one table change through the kitchen service. The renewal before it,
  // which changed nothing for others, reported none.
  EXPECT_EQ(kitchen_->TablesChanged, 1);
  // The same call was refused with 409 above. It succeeds now, and the lock it takes is the one
  // the screen asks about at the end.
  EXPECT_TRUE(TLocalHubEditLockService::AcquireTableLocks(table_, "", kOtherTerminal, kOtherName, answer, status));
  // The entry itself stays.
  EXPECT_TRUE(s->TableEntryActive());
  // From here the other terminal's lock makes this one ask first.
  s->show();
  boxes_->Answers.push_back(mrNo);
  EXPECT_FALSE(s->ConfirmForeignEditLock());
  EXPECT_EQ(LastMessage(), "Bar POS is editing this table. Continue anyway?");
}

TEST_F(SalesTableOrderTest, TheNextEntryGivesTheTablesLockBackWhereverItGoes) {
  TfrmSalesMain* s = Open();
  const TTableLayoutInfo terrace =
      TTableLayoutRepository::Create()->AddLayout(TStoreContextService::GetStoreId(), "Terrace", 2);
  const std::string second = TTableLayoutRepository::Create()->AddTable(terrace.LayoutId, "T9", 1).TableId;
  // Owner of a table's lock as the other terminal sees it, or empty text when the table is free. A
  // lock held by kOtherTerminal itself would also read as empty, but this test takes none.
  auto lockedBy = [](const std::string& table) {
    std::string ownerId, ownerName;
    TLocalHubEditLockService::FindForeignLock(table, "", kOtherTerminal, ownerId, ownerName);
    return ownerId;
  };
  const std::string me = TMultiPosSettingsService::GetTerminalId();
  s->OpenWithContext(TableContext());
  ASSERT_TRUE(SameTextAscii(lockedBy(table_), me));
  // Straight to another table: the first one is free, the second held.
  TSalesEntryContext next = TableContext();
  next.TableId = second;
  next.TableName = "T9";
  // Goes from T1 to T9 without leaving T1 first, so OpenWithContext has to give the old lock back
  // itself. Otherwise T1 would stay blocked with nobody working on it.
  s->OpenWithContext(next);
  EXPECT_EQ(lockedBy(table_), "");
  EXPECT_TRUE(SameTextAscii(lockedBy(second), me));
  EXPECT_TRUE(s->EditLockHeld());
  // To the counter: nothing stays held.
  TSalesEntryContext counter;
  InitSalesEntryContext(counter);
  s->OpenWithContext(counter);
  EXPECT_EQ(lockedBy(second), "");
  EXPECT_FALSE(s->EditLockHeld());
  // A table entry given up at its guest count lets the previous one go too.
  s->OpenWithContext(TableContext());
  // Switched on this late because the entries above have no answer arranged for a guest dialog and
  // would wait in it.
  TStoreContextService::SetGuestCountPromptEnabled(true);
  TStoreContextService::SetGuestCountRequired(true);
  WhenModalShows<TfrmTouchInputDialog>([](TfrmTouchInputDialog* d) { Tap(d->CancelButton()); });
  s->OpenWithContext(next);
  EXPECT_TRUE(s->IsEntryCancelled());
  // The entry to T9 was given up before it opened, yet T1 must be free as well. The previous
  // table's lock is not kept for an entry that fails.
  EXPECT_EQ(lockedBy(table_), "");
  EXPECT_EQ(lockedBy(second), "");
}

// ---- guests ----

TEST_F(SalesTableOrderTest, TheGuestPromptAcceptsAndRefuses) {
  TfrmSalesMain* s = Open();
  struct TCase {
    const char* Typed;
    bool Required;
    bool Ok;
    // The value expected in the count afterwards. The count starts at 7, so a 7 here means a
    // refused input left the caller's number alone.
    int Count;
    const char* Message;
  };
  // Zero passes unless guests are required, 1500 is cut to the upper limit of 999, and blanks
  // around a number are ignored. Text and negative numbers are refused with the same message.
  const TCase cases[] = {
      {"0", false, true, 0, ""},
      {"0", true, false, 7, "Guest count must be at least 1."},
      {"1500", false, true, 999, ""},
      {" 4 ", true, true, 4, ""},
      {"abc", false, false, 7, "Enter a number of 0 or greater."},
      {"-1", false, false, 7, "Enter a number of 0 or greater."},
  };
  for (const TCase& c : cases) {
    const size_t before = boxes_->Shown.size();
    int32_t count = 7;
    AnswerNumberDialog(c.Typed);
    EXPECT_EQ(s->PromptGuestCount(count, c.Required), c.Ok) << c.Typed;
    EXPECT_EQ(count, c.Count) << c.Typed;
    // An empty message in the table means that no box may appear at all. That is checked by the
    // number of boxes, since LastMessage could still hold the text of an earlier case.
    if (*c.Message)
      EXPECT_EQ(LastMessage(), c.Message) << c.Typed;
    else
      EXPECT_EQ(boxes_->Shown.size(), before) << c.Typed;
  }
}

TEST_F(SalesTableOrderTest, ANewTableWithRequiredGuestsCancelledGoesBack) {
  TStoreContextService::SetGuestCountPromptEnabled(true);
  TStoreContextService::SetGuestCountRequired(true);
  TfrmSalesMain* s = Open();
  WhenModalShows<TfrmTouchInputDialog>([](TfrmTouchInputDialog* d) { Tap(d->CancelButton()); });
  s->OpenWithContext(TableContext());
  EXPECT_TRUE(s->IsEntryCancelled());
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_FALSE(s->EditLockHeld());
  // Counted although the entry never became active: the owner of the screen needs the callback to
  // go back to the tables even when the guest dialog is cancelled.
  EXPECT_EQ(left_, 1);
  // Answered, the count goes with the order and shows on the header.
  AnswerNumberDialog("3");
  s->OpenWithContext(TableContext());
  EXPECT_FALSE(s->IsEntryCancelled());
  EXPECT_EQ(s->Table().GuestCount, 3);
  EXPECT_EQ(FromQ(s->btnGuestsChip->Caption()), "Guests 3");
  Tap(Card("Americano"));
  s->CompleteOrder();
  // Three guests, revision 1 for the first save, and one Americano at 4000.
  EXPECT_EQ(ActiveRow(), "3|1|4000");
  // The chip changes it on the stored order.
  s->OpenWithContext(TableContext());
  AnswerNumberDialog("5");
  Tap(s->btnGuestsChip);
  Pump();
  // The chip stores the new count at once, without Complete Order: guests go from 3 to 5 and the
  // revision from 1 to 2, while the total stays 4000. The screen has to take over revision 2, or
  // its own next save would look like a conflict.
  EXPECT_EQ(ActiveRow(), "5|2|4000");
  EXPECT_EQ(s->Table().Revision, 2);
}

// ---- Complete Order and conflicts (main terminal) ----

TEST_F(SalesTableOrderTest, CompleteOrderSavesUnderTheRevisionAndSendsTheKitchenThePreviousOrder) {
  EnableKitchenPrinting();
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano", "Green Tea"});
  EXPECT_EQ(left_, 1);
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_FALSE(s->EditLockHeld());
  // No guests because the prompt is off, the first revision, and 4000 + 3800 for the two drinks.
  EXPECT_EQ(ActiveRow(), "0|1|7800");
  EXPECT_EQ(Shell("SELECT o.order_type || '|' || o.sales_channel FROM orders o JOIN table_orders t ON t.order_id = "
                  "o.order_id WHERE t.status = 'active';"),
            "table|pos_table");
  ASSERT_EQ(kitchen_->Deltas.size(), 1u);
  // A new table has no earlier order, so the kitchen is told that none was found and can treat all
  // lines as new.
  EXPECT_FALSE(kitchen_->Deltas[0].PreviousFound);
  // The second save: the kitchen gets the order as it was before it.
  s->OpenWithContext(TableContext());
  EXPECT_EQ(CartText().size(), 2u);
  EXPECT_EQ(s->Table().Revision, 1);
  // Equal signatures mean the cart holds nothing unsaved. Loading the order makes them equal, and
  // the tap below makes them differ.
  EXPECT_EQ(s->SavedCartSignature(), s->CartSignature());
  Tap(Card("Americano"));
  EXPECT_NE(s->SavedCartSignature(), s->CartSignature());
  s->CompleteOrder();
  EXPECT_EQ(ActiveRow(), "0|2|11800");
  ASSERT_EQ(kitchen_->Deltas.size(), 2u);
  EXPECT_TRUE(kitchen_->Deltas[1].PreviousFound);
  EXPECT_EQ(kitchen_->Deltas[1].PreviousRevision, 1);
  // The order as stored before this save, at revision 1, without the Americano just added. Had it
  // been read after the save, the kitchen would find no difference and the new drink would be
  // missed.
  EXPECT_EQ(kitchen_->Deltas[1].PreviousLines, (std::vector<std::string>{"m-americano x1", "m-green x1"}));
  // A kitchen that failed: the order is saved all the same and the cashier is told.
  kitchen_->FailDelta = true;
  s->OpenWithContext(TableContext());
  Tap(Card("Cheesecake"));
  s->CompleteOrder();
  // 11800 + 6500 at revision 3. The order is stored before the kitchen is called, so a printer
  // failure changes the message and not the saved order.
  EXPECT_EQ(ActiveRow(), "0|3|18300");
  EXPECT_NE(LastMessage().find("The order is saved. The kitchen slip did not print."), std::string::npos);
  EXPECT_NE(LastMessage().find("printer offline"), std::string::npos);
}

TEST_F(SalesTableOrderTest, WithKitchenPrintingOffNothingGoesToTheKitchen) {
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  s->OpenWithContext(TableContext());
  Tap(Card("Green Tea"));
  // Stores the cart without leaving the table, unlike CompleteOrder. The saved signature therefore
  // has to be brought up to date here, or the same cart would still count as changed.
  EXPECT_TRUE(s->SaveTableCartWithKitchen());
  EXPECT_EQ(ActiveRow(), "0|2|7800");
  EXPECT_EQ(s->SavedCartSignature(), s->CartSignature());
  boxes_->Answers.push_back(mrYes);
  AnswerAdminPassword("4321");
  s->CancelButtonClick();
  // Covers both paths after one run: neither the two saves nor the cancel may reach the kitchen
  // service while kitchen printing is off.
  EXPECT_TRUE(kitchen_->Deltas.empty());
  EXPECT_TRUE(kitchen_->VoidsPrepared.empty());
  EXPECT_TRUE(kitchen_->VoidsPrinted.empty());
}

TEST_F(SalesTableOrderTest, AWebOrderChangingTheTableFirstReloadsIt) {
  // With these modes cached, the conflict below is expected to be put down to a web order.
  TWebOrderSettingsService::SetCachedModes("web_order", "web_order", "1");
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  s->OpenWithContext(TableContext());
  Tap(Card("Green Tea"));
  // Someone else saves the table meanwhile.
  {
    // A second flow service with a cart and an expected revision of its own. It loads revision 1
    // and saves revision 2, while the screen goes on expecting 1, and that mismatch is what
    // CompleteOrder runs into.
    TSalesFlowService other;
    int32_t guests = 0;
    ASSERT_TRUE(other.RestoreActiveTableOrder(table_, guests));
    other.Cart->AddItem("m-cake", "Cheesecake", 6500, {}, 1, TTaxTreatment::ttTaxable, "");
    other.SaveTableOrderChecked(TStoreContextService::GetStoreId(), table_, guests, "table", "pos_table");
  }
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(), "A web order changed this table order first.\r\n\r\nReloading the latest order.");
  // The reload replaces the cart, so the Green Tea tapped before the conflict is gone and has to
  // be rung up again.
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Americano x1 @4000", "Cheesecake x1 @6500"}));
  EXPECT_EQ(s->Table().Revision, 2);
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 2);
  EXPECT_TRUE(s->TableEntryActive());
  // 4000 + 6500 at the other writer's revision 2. The refused save wrote nothing, neither the
  // Green Tea nor a new revision.
  EXPECT_EQ(ActiveRow(), "0|2|10500");
}

// ---- cancelling (main terminal) ----

TEST_F(SalesTableOrderTest, CancellingATableOrderVoidsItInTheKitchen) {
  EnableKitchenPrinting();
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  s->OpenWithContext(TableContext());
  EXPECT_EQ(FromQ(s->btnCancel->Caption()), "Cancel order");
  // No: nothing happens. Yes with the admin password: cancelled.
  boxes_->Answers.push_back(mrNo);
  s->CancelButtonClick();
  EXPECT_EQ(LastMessage(), "Cancel this order and clear the table?\r\nCheck any items already sent to the kitchen.");
  EXPECT_NE(ActiveRow(), "");
  kitchen_->FailVoid = true;
  boxes_->Answers.push_back(mrYes);
  AnswerAdminPassword("4321");
  s->CancelButtonClick();
  EXPECT_EQ(ActiveRow(), "");
  EXPECT_EQ(Shell("SELECT status FROM table_orders WHERE table_id = '" + table_ + "';"), "cancelled");
  // One entry after two cancel attempts: the one answered No stopped before the void was prepared.
  EXPECT_EQ(kitchen_->VoidsPrepared, (std::vector<std::string>{table_}));
  ASSERT_EQ(kitchen_->VoidsPrinted.size(), 1u);
  // The void has to be prepared while the order still exists, as its lines are needed for the
  // slip, and printed after the cancel. A failed slip therefore leaves the order cancelled and
  // only adds a message.
  EXPECT_FALSE(kitchen_->VoidsPrinted[0].empty());
  EXPECT_NE(LastMessage().find("The table order is cancelled. The kitchen void slip did not print."),
            std::string::npos);
  EXPECT_FALSE(s->TableEntryActive());
  // One for the save that created the order and one for the cancel. The answer No did not leave
  // the table.
  EXPECT_EQ(left_, 2);
}

// A table order cancelled on the main terminal, its kitchen ticket printed
// before: the void ticket is journalled in the cancel's own write (the file
// holds it while the printer has yet to confirm it) and goes to the kitchen
// printer once that committed. A printer that never confirms it leaves it a
// failed print with its bytes; with printing stopped before the cancel (the
// program closing), the next start lists it.
TEST_F(SalesTableOrderTest, ACancelledTableOrdersVoidTicketIsJournalledWithTheCancelAndPrintedOrListed) {
  // The pool hands its outcomes to the UI thread through the dispatcher.
  TQtUiDispatcher dispatcher;
  SetUiDispatcher(&dispatcher);
  enum TCase { Printed, NotConfirmed, StoppedFirst };
  for (const TCase c : {Printed, NotConfirmed, StoppedFirst}) {
    SCOPED_TRACE(c == Printed ? "printed" : c == NotConfirmed ? "not confirmed" : "printing stopped first");
    // The printer manager and the print pool keep static state. Both are reset in each round so
    // that a stopped pool or an open job does not carry over into the next case.
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    TTcpPrinterDouble printer;
    EnableKitchenPrinting();
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    TPrinterProfile kitchen;
    ASSERT_TRUE(TPrinterProfileRepository::FindFirstUsableKitchenPrinter(kitchen));
    // Points the stored kitchen printer at this round's double, whose port differs from the one
    // EnableKitchenPrinting wrote. It has to be saved before the first order sends a ticket.
    kitchen.ConnectionValue2 = std::to_string(printer.Port());
    TPrinterProfileRepository::Upsert(kitchen);
    TfrmSalesMain* s = Open();
    // Replaces the recorder that Open() attached with the service that really queues tickets,
    // before the order is saved.
    s->SetTableKitchenService(std::make_shared<THubTableKitchenService>());
    SaveTableWith({"Americano"});
    // Waits until the first ticket is through before the cancel: nothing pending, one job at the
    // printer, one route row stored. Otherwise its journal row could be mistaken for the void's
    // below.
    ASSERT_TRUE(PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }));
    ASSERT_TRUE(printer.WaitForJobs(1));
    ASSERT_TRUE(PumpUntil([this] { return Shell("SELECT COUNT(*) FROM kitchen_route_snapshots;") == "1"; }))
        << "the ticket printed and its line is with the kitchen";
    // Stopped after the order's ticket but before the cancel, so the void is written to the
    // journal and no printing follows.
    if (c == StoppedFirst) TPrintPoolService::ShutdownAtExit(0);
    // Holds back the printer's confirmation, which keeps the job open long enough to read its
    // journal row. Once confirmed, the row is gone.
    if (c == Printed) printer.HoldAnswers();
    if (c == NotConfirmed) {
      // This printer never confirms, so the job ends at its deadline. The deadline is cut to 500
      // ms to keep the round short.
      printer.SetScript(TStatusScript::Quiet());
      TAppPrinterManager::SetConfirmDeadlineForTests(500);
    }
    s->OpenWithContext(TableContext());
    boxes_->Answers.push_back(mrYes);
    AnswerAdminPassword("4321");
    s->CancelButtonClick();
    EXPECT_EQ(ActiveRow(), "") << "cancelled";
    if (c == Printed) {
      ASSERT_TRUE(printer.WaitForHeldAnswers());
      EXPECT_EQ(Shell("SELECT job_kind || '|' || printer_id FROM print_pool_journal;"), "kitchen_void|kp-1")
          << "in the file with the cancel, before the printer confirmed it";
      printer.ReleaseAnswers();
    }
    if (c == StoppedFirst) {
      EXPECT_EQ(Shell("SELECT job_kind FROM print_pool_journal;"), "kitchen_void");
      // The next start.
      TPrintPoolService::ResetForTests();
      // The reset pool stands for a new start of the program, while the journal in the database
      // survived it. The one job found is the void, which becomes a listed failure and is not
      // printed unasked.
      EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 1);
    }
    ASSERT_TRUE(PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }, 30000));
    TPrintPoolService::DrainNow();
    // Waits until the printer receives nothing more, so that a late void would still be among the
    // sessions read below.
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    std::string voids;
    for (const TPrinterSession& session : printer.Sessions())
      if (session.IsJob() && ContainsText(std::string(session.Bytes.begin(), session.Bytes.end()), "Kitchen VOID"))
        voids += std::string(session.Bytes.begin(), session.Bytes.end());
    // Empty in all three cases: a confirmed void is done, and the other two have moved to
    // print_failures. A row left here would be recovered again at the next start.
    EXPECT_EQ(Shell("SELECT COUNT(*) FROM print_pool_journal;"), "0");
    const std::string listed = Shell("SELECT job_kind || '|' || status FROM print_failures;");
    if (c == Printed) {
      EXPECT_TRUE(ContainsText(voids, "Americano")) << voids;
      EXPECT_EQ(listed, "");
    } else {
      EXPECT_EQ(listed, "kitchen_void|failed");
      // The failure keeps the ticket's bytes in base64, so it can be printed later although the
      // order itself is already cancelled.
      const std::string payload = Shell("SELECT payload_b64 FROM print_failures;");
      std::string bytes;
      ASSERT_TRUE(Base64Decode(payload, bytes));
      EXPECT_TRUE(ContainsText(bytes, "Kitchen VOID")) << bytes;
      EXPECT_TRUE(ContainsText(bytes, "Americano")) << bytes;
      // Checked for the stopped case alone. An unconfirmed ticket may well have reached the
      // printer, so its round makes no claim about the paper.
      if (c == StoppedFirst) EXPECT_EQ(voids, "") << "nothing printed by itself";
    }
    EXPECT_TRUE(boxes_->Shown.empty() || !ContainsText(LastMessage(), "did not print"))
        << "the void was queued, not refused: " << LastMessage();
    CloseScreen();
    TAppPrinterManager::SetConfirmDeadlineForTests(0);
    // The next round expects exactly one failure at most and exactly one route row, so the rows of
    // this round have to go.
    Exec("DELETE FROM print_failures");
    Exec("DELETE FROM kitchen_route_snapshots");
  }
  // The pool is reset before the dispatcher is taken away, because it hands its outcomes over
  // through that dispatcher, which is a local object of this test.
  TPrintPoolService::ResetForTests();
  TAppPrinterManager::ResetForTests();
  SetUiDispatcher(nullptr);
}

TEST_F(SalesTableOrderTest, APaidTableOrderIsNotCancelledAndAVanishedOneIsLeft) {
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano", "Green Tea"});
  s->OpenWithContext(TableContext());
  TPartialSettlementResult paid;
  TOrderPaymentEntry cash;
  cash.PaymentMethod = "cash";
  cash.Amount = 2000;
  // Pays 2000 of the 7800 through the flow service, not through the payment popup. The table is
  // then entered again so that the screen loads the order with its payment.
  s->SalesFlow().PayPrePayment(TStoreContextService::GetStoreId(), table_, paid, {}, {}, {cash}, "cash", 0);
  s->OpenWithContext(TableContext());
  s->CancelButtonClick();
  EXPECT_EQ(LastMessage(), "This order already has a payment. Refund it in Sales History.");
  EXPECT_NE(ActiveRow(), "");
  // The prepaid chip shows beside the name, which keeps at least 40 pixels.
  s->resize(800, 600);
  Pump();
  EXPECT_FALSE(s->btnPrepaidChip->isHidden());
  EXPECT_FALSE(s->btnHelpChip->isHidden());
  EXPECT_GE(s->lblTableName->width(), 40);
  // QRect's right() is the last pixel inside the chip, so being no greater than the next chip's x
  // means the two do not overlap.
  EXPECT_LE(s->btnPrepaidChip->geometry().right(), s->btnHelpChip->x());
  SaveScreenshot(s, "sales-table-prepaid-800x600-classic-en");
}

TEST_F(SalesTableOrderTest, NotFoundOnCancelSimplyLeavesTheTable) {
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano"});
  s->OpenWithContext(TableContext());
  // Another terminal cancels the order while this one asks for the password.
  boxes_->Answers.push_back(mrYes);
  WhenModalShows<TfrmAdminPasswordPrompt>([this](TfrmAdminPasswordPrompt* p) {
    TSalesFlowService other;
    std::string code;
    // Runs inside the password prompt, after the cashier answered Yes and before the screen's own
    // cancel. The order is there when the question is asked and gone when the password is
    // confirmed.
    EXPECT_TRUE(other.CancelActiveTableOrder(table_, code, 1));
    for (char c : std::string("4321")) p->AppendDigit(c - '0');
    p->Confirm();
  });
  const int before = left_;
  const size_t messages = boxes_->Shown.size();
  s->CancelButtonClick();
  EXPECT_EQ(left_, before + 1);
  EXPECT_FALSE(s->TableEntryActive());
  // An order that has vanished is what the cashier wanted anyway, so leaving the table brings no
  // error box.
  EXPECT_EQ(boxes_->Shown.size(), messages + 1);  // the question only
}

// ---- counter, held sales, stored orders ----

TEST_F(SalesTableOrderTest, CounterCancelHeldSalesAndStoredOrders) {
  TfrmSalesMain* s = Open();
  Tap(Card("Americano"));
  boxes_->Answers.push_back(mrYes);
  // No password is arranged here: dropping counter input that was never stored needs the Yes
  // alone, unlike cancelling a stored table order.
  s->CancelButtonClick();
  EXPECT_EQ(LastMessage(), "Cancel current input?");
  EXPECT_TRUE(CartText().empty());
  // A held sale into a cart that has lines is refused and the cart stays.
  InsertHeldSale("held-1", HeldSnapshot({HeldLine("l1", "m-cake", 6500, 2)}));
  Tap(Card("Americano"));
  TSalesEntryContext held;
  InitSalesEntryContext(held);
  held.Kind = kSalesEntryHeldOrder;
  held.HeldSaleId = "held-1";
  s->OpenWithContext(held);
  EXPECT_EQ(LastMessage(), "There is a current order. Hold it before loading another order.");
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Americano x1 @4000"}));
  // The refused load must leave the held sale in its list, or it would be lost to both the cart
  // and the list. Its status changes to restored only after the lines are in the cart.
  EXPECT_EQ(HeldRow("held-1").substr(0, 5), "held|");
  // Empties the cart, which is the condition the refused attempt above did not meet.
  s->StartNewSale();
  s->OpenWithContext(held);
  EXPECT_EQ(CartText(), (std::vector<std::string>{"m-cake x2 @6500"}));
  EXPECT_EQ(HeldRow("held-1").substr(0, 9), "restored|");
  held.HeldSaleId = "nope";
  s->StartNewSale();
  s->OpenWithContext(held);
  EXPECT_EQ(LastMessage(), "Could not load the held order. Refresh the list and try again.");
  // A stored order is shown locked; Cancel closes the view.
  s->StartNewSale();
  SaveTableWith({"Green Tea"});
  const std::string orderId = Shell("SELECT table_order_id FROM table_orders WHERE status = 'active';");
  TSalesEntryContext review;
  BuildOrderReviewEntryContext(orderId, true, review);
  s->OpenWithContext(review);
  EXPECT_TRUE(s->OrderViewMode());
  EXPECT_EQ(CartText().size(), 1u);
  EXPECT_FALSE(s->btnDiscount->isEnabled());
  // Cancel stays usable in the locked view because it is the way out of it; it closes the view and
  // leaves the stored order as it is.
  EXPECT_TRUE(s->btnCancel->isEnabled());
  Tap(s->btnCancel);
  Pump();
  EXPECT_FALSE(s->OrderViewMode());
  EXPECT_TRUE(CartText().empty());
}

TEST_F(SalesTableOrderTest, AnEntryWaitsForItsEmployee) {
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  TEmployee e;
  e.Name = "Ana";
  e.IsActive = true;
  std::string id;
  SaveEmployee(e, id);
  TfrmSalesMain* s = Open();
  // Giving up the employee choice cancels the entry just as a cancelled guest count does: no table
  // open, and one callback to go back to the tables.
  WhenModalShows<TfrmEmployeeSelectPrompt>([](TfrmEmployeeSelectPrompt* d) { Tap(d->CancelButton()); });
  s->OpenWithContext(TableContext());
  EXPECT_TRUE(s->IsEntryCancelled());
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_EQ(left_, 1);
  // Select is tapped without choosing a row first, and the entry is expected to go on with Ana.
  WhenModalShows<TfrmEmployeeSelectPrompt>([](TfrmEmployeeSelectPrompt* d) { Tap(d->SelectButton()); });
  s->OpenWithContext(TableContext());
  EXPECT_FALSE(s->IsEntryCancelled());
  EXPECT_EQ(s->SalesFlow().EmployeeName, "Ana");
  Tap(Card("Americano"));
  s->CompleteOrder();
  // The order stores the employee's name as text at the time of the sale, not just a reference to
  // the employee.
  EXPECT_EQ(Shell("SELECT o.employee_name_snapshot FROM orders o JOIN table_orders t ON t.order_id = o.order_id;"), "Ana");
}

TEST_F(SalesTableOrderTest, MovingTheOpenTableIsRefusedWithTheReason) {
  TfrmSalesMain* s = Open();
  std::string message;
  EXPECT_FALSE(s->GetTableMoveBlockReason(table_, message));
  s->OpenWithContext(TableContext());
  // Only the table open on this screen is blocked; any other table may be moved meanwhile.
  EXPECT_FALSE(s->GetTableMoveBlockReason("another", message));
  EXPECT_TRUE(s->GetTableMoveBlockReason(table_, message));
  EXPECT_EQ(message, "The sales screen is open for this table. Return to the table board before moving or merging.");
  // This menu asks for options first. While that choice is open its reason takes precedence over
  // the general one, because the cashier has to finish it before leaving the table.
  Tap(Card("Cafe Latte"));
  EXPECT_TRUE(s->GetTableMoveBlockReason(table_, message));
  EXPECT_EQ(message, "Finish option selection before you move or merge the table.");
}

TEST_F(SalesTableOrderTest, TheTableHeaderInEveryLook) {
  TStoreContextService::SetGuestCountPromptEnabled(true);
  TStoreContextService::SetEmployeeFeatureEnabled(true);
  TEmployee e;
  e.Name = "Ana";
  e.IsActive = true;
  std::string id;
  SaveEmployee(e, id);
  for (const TAppUiTheme theme : {TAppUiTheme::Classic, TAppUiTheme::Scoreboard, TAppUiTheme::Storybook}) {
    SetUiTheme(theme, false);
    TfrmSalesMain* s = Open();
    // Set before the entry so that no employee prompt opens, since only the guest dialog has an
    // answer arranged.
    s->SalesFlow().SetEmployee(id, "Ana");
    AnswerNumberDialog("2");
    s->OpenWithContext(TableContext());
    Tap(Card("Americano"));
    s->SelectLine(s->SalesFlow().Cart->Lines[0]->LineId);
    EXPECT_FALSE(s->pnlTableHeader->isHidden());
    EXPECT_EQ(FromQ(s->lblTableName->text()), "T1");
    EXPECT_EQ(FromQ(s->btnStaffChip->Caption()), "Ana");
    // The order header starts 44 pixels down, below the table header, in each of the three themes.
    EXPECT_EQ(s->pnlOrderHeader->y(), 44);
    Pump();
    SaveScreenshot(s, "sales-table-1024x768-" + UiThemeToText(theme) + "-en");
    CloseScreen();
  }
  // The theme is shared by the whole program, so the tests that follow must find Classic again.
  SetUiTheme(TAppUiTheme::Classic, false);
}

// ---- a sub terminal through the hub ----

class SalesSubTableOrderTest : public SalesTableOrderTest {
 protected:
  void SetUp() override {
    SalesTableOrderTest::SetUp();
    SetUiDispatcher(&ui_);
    // Replaces the main role that the base SetUp has just stored, so it has to come after that
    // call.
    SetRole("sub");
    hub_ = std::make_shared<TScriptedSubTableOrderClient>();
    // The order the hub already holds: two Americanos at 4000 in line hl-1. The tests below expect
    // it at revision 5.
    hub_->Lines = {{"hl-1", "m-americano", "Americano", 4000, 2}};
  }
  void TearDown() override {
    // The screen goes before the dispatcher it works with. The base TearDown then finds it already
    // closed.
    CloseScreen();
    SetUiDispatcher(nullptr);
    SalesTableOrderTest::TearDown();
  }
  // Serves the screen until pred holds; generous, so a loaded machine only waits longer.
  static bool ServeUntil(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asks once more after the loop, so running into the 20 second limit returns false instead of
    // passing unnoticed.
    return pred();
  }
  // One renewal, its answer in.
  void Renew(TfrmSalesMain* s) {
    s->EditLockRenewTick();
    // A renewal on a sub runs in the background and the tick returns before its answer is in. An
    // ASSERT in a helper ends the helper alone, so the calling test still goes on to its own
    // checks.
    ASSERT_TRUE(ServeUntil([s] { return !s->EditLockRenewalPending(); }));
  }
  TfrmSalesMain* OpenSub() {
    TfrmSalesMain* s = Open();
    s->SetSubTableOrderClient(hub_);
    return s;
  }
  // This terminal as an approved sub of the main on 127.0.0.1:port.
  static void BecomeSubOf(int port) { BecomeApprovedSubOf(port, "sub-terminal-1", "SubOne", "dev-token-1"); }
  // The entry as the tables board would open it. The order id comes from the hub, because the
  // local database of a sub has no row for this order.
  TSalesEntryContext HubTable() const {
    TSalesEntryContext c;
    InitSalesEntryContext(c);
    c.Kind = kSalesEntryTable;
    c.TableId = table_;
    c.TableName = "T1";
    c.HasExistingOrder = true;
    c.OrderId = hub_->TableOrderId;
    return c;
  }
  // The hub's table opened through the scripted client, then the sub's real
  // client for what follows: it talks to the main BecomeSubOf named.
  TfrmSalesMain* OpenHubTableThenTalkToTheMain() {
    // The lock and the order at revision 5 come from the scripted client, so the requests the real
    // client sends begin with the step under test. The screen keeps table, lock mark and revision
    // across the swap.
    TfrmSalesMain* s = OpenSub();
    s->OpenWithContext(HubTable());
    s->SetSubTableOrderClient(std::make_shared<THubSubTableOrderClient>());
    return s;
  }
  std::shared_ptr<TScriptedSubTableOrderClient> hub_;
  TQtUiDispatcher ui_;
};

TEST_F(SalesSubTableOrderTest, TheSubTerminalLocksLoadsAndSavesThroughTheHub) {
  TfrmSalesMain* s = OpenSub();
  s->OpenWithContext(HubTable());
  // The lock comes before the load, so that nobody can change the order between reading it and
  // owning it.
  EXPECT_EQ(hub_->Calls, (std::vector<std::string>{"acquire " + table_, "load to-hub-1"}));
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Americano x2 @4000"}));
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 5);
  EXPECT_TRUE(s->EditLockHeld());
  // Saved lines can only grow here.
  std::string message;
  EXPECT_FALSE(s->SalesFlow().CanChangeLineQuantity(table_, "hl-1", message, false, 1));
  // Renewal goes to the hub; a failure there is only logged.
  hub_->LockAnswers.push_back(TScriptedSubTableOrderClient::TAnswer::Failure);
  Renew(s);
  EXPECT_EQ(hub_->Calls.back(), "renew " + table_);
  EXPECT_TRUE(s->EditLockHeld());
  EXPECT_NE(ReadLog().find("SalesMain edit-lock renew failed: The main POS did not answer."), std::string::npos);
  Tap(Card("Green Tea"));
  s->CompleteOrder();
  // The save carries the revision that was loaded, 5, and the hub moves to 6. This is how the hub
  // can tell a save based on an outdated order.
  EXPECT_EQ(hub_->LastExpectedRevision, 5);
  EXPECT_EQ(hub_->Revision, 6);
  EXPECT_EQ(hub_->Lines.size(), 2u);
  // The lock is released last, after the order is stored. Released earlier, another terminal could
  // enter and load the order without the new line.
  EXPECT_EQ(hub_->Calls.back(), "release " + table_);
  EXPECT_FALSE(s->TableEntryActive());
  EXPECT_EQ(left_, 1);
  // Nothing was written locally, and no kitchen ticket printed here.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders"), 0);
  EXPECT_TRUE(kitchen_->Deltas.empty());
}

// The 15-second renewal on a sub terminal goes to the main terminal's hub,
// which here takes the request and holds its answer: the renewal returns at
// once, the screen's timer keeps ticking, no wait card shows and the cashier
// keeps ringing up; the hub's refusal is logged when it is let go.
TEST_F(SalesSubTableOrderTest, ARenewalTheMainHoldsNeverHoldsTheCashier) {
  // Declared before the server so that they outlive it, as its handler refers to them from another
  // thread.
  std::mutex lock;
  std::condition_variable released;
  bool open = false;
  std::atomic<int> taken{0};
  test::TLoopbackHttpServer main([&](const httplib::Request&, httplib::Response& res) {
    ++taken;
    std::unique_lock<std::mutex> g(lock);
    // Waits no longer than 30 seconds, so a test that fails before letting go cannot hang on the
    // server. That is still longer than the 20 seconds of ServeUntil, which keeps the answer held
    // during the checks.
    released.wait_for(g, std::chrono::seconds(30), [&] { return open; });
    test::TLoopbackHttpServer::AnswerJson(res, 409, R"({"ok":false,"err":"edit_lock_held"})");
  });
  auto let = [&] {
    std::lock_guard<std::mutex> g(lock);
    open = true;
    released.notify_all();
  };
  BecomeSubOf(main.Port());
  TfrmSalesMain* s = OpenHubTableThenTalkToTheMain();
  ASSERT_TRUE(s->EditLockHeld());

  QTimer timer;
  int ticks = 0;
  bool cardShown = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    // Once true it stays true, so a wait card that shows only briefly between two checks is still
    // caught, as long as a tick falls into it.
    cardShown = cardShown || QApplication::activeModalWidget() != nullptr;
  });
  timer.start(10);
  s->EditLockRenewTick();
  EXPECT_TRUE(ServeUntil([&] { return taken.load() == 1; })) << "the renewal reached the hub";
  const int before = ticks;
  // Twenty more ticks of 10 ms, about 200 ms at least, while the main holds its answer. A renewal
  // that blocked the UI thread would stop them.
  EXPECT_TRUE(ServeUntil([&] { return ticks >= before + 20; })) << "the timer ticks on";
  const size_t lines = CartText().size();
  TapAndPump(Card("Green Tea"));
  EXPECT_EQ(CartText().size(), lines + 1) << "the tap was served";
  // Proves that the tap above was served during the renewal and not after it.
  EXPECT_TRUE(s->EditLockRenewalPending());
  EXPECT_FALSE(cardShown) << "no wait card";
  SaveScreenshot(s, "sales-sub-renewal-held");

  let();
  EXPECT_TRUE(ServeUntil([&] { return !s->EditLockRenewalPending(); }));
  EXPECT_NE(ReadLog().find("SalesMain edit-lock renew failed: "), std::string::npos);
  // A refused renewal is logged but does not take the table away from the cashier in the middle of
  // an order.
  EXPECT_TRUE(s->EditLockHeld()) << "the lock stays marked as held";
  EXPECT_FALSE(cardShown);
}

TEST_F(SalesSubTableOrderTest, TheCounterGivesTheHubsLockBackForItsTable) {
  TfrmSalesMain* s = OpenSub();
  s->OpenWithContext(HubTable());
  ASSERT_TRUE(s->EditLockHeld());
  TSalesEntryContext counter;
  InitSalesEntryContext(counter);
  s->OpenWithContext(counter);
  EXPECT_EQ(hub_->Calls.back(), "release " + table_);
  EXPECT_FALSE(s->EditLockHeld());
}

TEST_F(SalesSubTableOrderTest, AConflictOnTheHubReloadsItsOrder) {
  TfrmSalesMain* s = OpenSub();
  s->OpenWithContext(HubTable());
  Tap(Card("Green Tea"));
  // The queued conflict and the hub's changed order belong together: the save sent at revision 5
  // is refused, and the reload then finds revision 7 with the cake. The tapped Green Tea is not
  // part of it.
  hub_->SaveAnswers.push_back(TScriptedSubTableOrderClient::TAnswer::Conflict409);
  hub_->Lines.push_back({"hl-2", "m-cake", "Cheesecake", 6500, 1});
  hub_->Revision = 7;
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(), "Another terminal changed this table order.\r\n\r\nReloading the latest order.");
  EXPECT_EQ(CartText(), (std::vector<std::string>{"Americano x2 @4000", "Cheesecake x1 @6500"}));
  EXPECT_EQ(s->SalesFlow().ExpectedTableOrderRevision, 7);
  EXPECT_TRUE(s->TableEntryActive());
  // Any other failure is reported and the cart stays.
  hub_->SaveAnswers.push_back(TScriptedSubTableOrderClient::TAnswer::Failure);
  s->CompleteOrder();
  EXPECT_EQ(LastMessage(), "The main POS did not take the order. The order is kept on this POS.\r\n\r\nhub write failed");
  EXPECT_EQ(CartText().size(), 2u);
}

// The main is down when the cashier completes the order: the screen says
// the order was not sent and is kept, and it is: the lines stay on the
// table's screen. A send whose answer is lost says the outcome is not known.
// Once the main answers, the same tap sends the kept order.
TEST_F(SalesSubTableOrderTest, AnOrderTheMainDidNotGetIsKeptAndSentOnceItAnswers) {
  std::mutex lock;
  std::vector<std::string> bodies;
  test::TLoopbackHttpServer main([&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> g(lock);
      bodies.push_back(req.method + " " + req.path + " " + req.body);
    }
    test::TLoopbackHttpServer::AnswerJson(res, 200, R"({"ok":true,"tableOrderId":"to-hub-1","revision":6})");
  });
  TDroppingProxy proxy(main.Port());
  // A port that refuses connections means the order certainly never arrived, so the screen may say
  // it was not sent. A lost answer, further down, gets a different text because the main may have
  // stored the order.
  BecomeSubOf(RefusingLoopbackPort());
  TfrmSalesMain* s = OpenHubTableThenTalkToTheMain();
  ASSERT_TRUE(s->TableEntryActive());
  Tap(Card("Green Tea"));
  const std::vector<std::string> cart = CartText();
  ASSERT_EQ(cart.size(), 2u);

  Tap(s->btnOrderComplete);
  EXPECT_EQ(LastMessage(),
            "The order was not sent to the main POS. It is kept on this POS. Check the connection to the main POS, "
            "then tap [Complete Order] again.\r\n\r\n메인 Hub에 연결할 수 없습니다. 메인 POS가 켜져 있는지, 같은 "
            "Wi\u2011Fi인지 확인하세요.");
  EXPECT_EQ(LastMessage().find("Payment"), std::string::npos);
  EXPECT_EQ(CartText(), cart) << "kept on the screen";
  EXPECT_TRUE(s->TableEntryActive());
  EXPECT_EQ(left_, 0);

  // The request reaches the main but its answer is lost on the way back.
  TServerSessionService::SetAppSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  // The proxy passes the request on and drops one answer. The port was changed while the table was
  // open, so the client has to read it from the settings for each send.
  proxy.DropNextAnswers(1);
  Tap(s->btnOrderComplete);
  // Compares the beginning only, as the reason for the failure may follow the sentence.
  EXPECT_EQ(LastMessage().rfind("The main POS did not answer, so it is not known whether it got the order. The order "
                                "is kept on this POS. Check the table on the main POS before sending it again.",
                                0),
            0u)
      << LastMessage();
  EXPECT_EQ(CartText(), cart);
  EXPECT_TRUE(s->TableEntryActive());

  // The main answers: the kept order goes, and the screen leaves the table.
  TServerSessionService::SetAppSetting("multi_pos_manual_main_port", std::to_string(main.Port()));
  Tap(s->btnOrderComplete);
  EXPECT_EQ(left_, 1);
  EXPECT_FALSE(s->TableEntryActive());
  std::lock_guard<std::mutex> g(lock);
  std::vector<std::string> puts;
  // The server also gets other requests, such as the lock release, so only the saves of this order
  // are counted. The first tap met a refusing port and left nothing here: two saves remain.
  for (const std::string& b : bodies)
    if (b.rfind("PUT /hub/v1/table-orders/to-hub-1 ", 0) == 0) puts.push_back(b);
  ASSERT_EQ(puts.size(), 2u) << "the lost answer's and the last one";
  const std::string& sent = puts.back();
  EXPECT_NE(sent.find("\"menuName\":\"Americano\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("\"menuName\":\"Green Tea\""), std::string::npos) << sent;
  // Still the revision loaded at the start. The screen never received an answer to the lost send,
  // so it must not assume that the main has moved on.
  EXPECT_NE(sent.find("\"expectedRevision\":5"), std::string::npos) << sent;
}

// A main that did nothing with the order (busy, closing, or a request number
// it holds for another send): the screen says which, the cart stays on the
// table's screen, and the same tap sends it once the main takes it.
TEST_F(SalesSubTableOrderTest, AnOrderABusyOrClosingMainDidNotTakeIsKeptWithItsOwnText) {
  struct TRefusal {
    int Status;
    const char* Err;
    const char* Text;
  };
  const TRefusal refusals[] = {
      {503, "hub_stopping",
       "The main POS is closing and did not take the order. The order is kept on this POS. Once the main POS is "
       "running again, tap [Complete Order] again."},
      {503, "hub_busy",
       "The main POS was busy and did not take the order. The order is kept on this POS. Tap [Complete Order] "
       "again in a moment."},
      {422, "request_key_reused",
       "The main POS did not take the order: its request number was already used for another order. The order "
       "is kept on this POS. Tap [Complete Order] again in a moment."},
  };
  std::mutex lock;
  size_t next = 0;
  test::TLoopbackHttpServer main([&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> g(lock);
    // Each request uses up one refusal and everything after the third is accepted. The loop below
    // therefore relies on one request per tap: a silent second try would shift the texts.
    if (next < std::size(refusals)) {
      const TRefusal& r = refusals[next++];
      test::TLoopbackHttpServer::AnswerJson(res, r.Status, nlohmann::json({{"ok", false}, {"err", r.Err}}).dump());
      return;
    }
    test::TLoopbackHttpServer::AnswerJson(res, 200, R"({"ok":true,"tableOrderId":"to-hub-1","revision":6})");
  });
  BecomeSubOf(main.Port());
  TfrmSalesMain* s = OpenHubTableThenTalkToTheMain();
  ASSERT_TRUE(s->TableEntryActive());
  Tap(Card("Green Tea"));
  const std::vector<std::string> cart = CartText();
  for (const TRefusal& r : refusals) {
    SCOPED_TRACE(r.Err);
    Tap(s->btnOrderComplete);
    EXPECT_EQ(LastMessage(), r.Text);
    EXPECT_EQ(CartText(), cart) << "kept on the screen";
    EXPECT_TRUE(s->TableEntryActive());
    EXPECT_EQ(left_, 0);
  }
  // The fourth tap, with the cart never rung up again, meets the accepting answer.
  Tap(s->btnOrderComplete);
  EXPECT_EQ(left_, 1);
  EXPECT_FALSE(s->TableEntryActive());
}

TEST_F(SalesSubTableOrderTest, RefusedLocksMissingIdsAndFailedLoadsLeaveTheTable) {
  TfrmSalesMain* s = OpenSub();
  struct TCase {
    TScriptedSubTableOrderClient::TAnswer Lock;
    TScriptedSubTableOrderClient::TAnswer Load;
    bool MissingId;
    const char* Message;
  };
  using A = TScriptedSubTableOrderClient::TAnswer;
  const TCase cases[] = {
      {A::EditLockHeld, A::Ok, false, "다른 단말에서 편집 중입니다."},
      {A::Failure, A::Ok, false, "The main POS did not answer."},
      {A::Ok, A::Ok, true, "Table order ID is missing. Refresh the table list."},
      {A::Ok, A::Failure, false, "The main POS did not answer."},
  };
  int expectedLeft = 0;
  for (const TCase& c : cases) {
    // Assigned and not appended: when the lock is refused, the load answer of that round is never
    // used and would otherwise be played in the next one.
    hub_->LockAnswers = {c.Lock};
    hub_->LoadAnswers = {c.Load};
    TSalesEntryContext ctx = HubTable();
    if (c.MissingId) ctx.OrderId.clear();
    s->OpenWithContext(ctx);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_FALSE(s->TableEntryActive());
    // In the last two cases the lock was granted before the id or the load failed, so it has to be
    // given back as well.
    EXPECT_FALSE(s->EditLockHeld());
    EXPECT_TRUE(CartText().empty());
    EXPECT_EQ(left_, ++expectedLeft);
  }
  // Coupons stay on the main terminal.
  Tap(Card("Americano"));
  EXPECT_FALSE(s->btnCoupon->isEnabled());
  // The button is disabled and cannot be tapped, so the handler is called directly to show that it
  // refuses by itself too.
  s->CouponButtonClick();
  EXPECT_EQ(LastMessage(), "Coupons can only be used on the main POS.");
}

TEST_F(SalesSubTableOrderTest, DiscardingOnASubTerminalKeepsTheSavedOrder) {
  TfrmSalesMain* s = OpenSub();
  s->OpenWithContext(HubTable());
  Tap(Card("Green Tea"));
  boxes_->Answers.push_back(mrYes);
  // No password is arranged, because discarding on a sub does not cancel the stored order.
  s->CancelButtonClick();
  EXPECT_EQ(LastMessage(), "Discard input and return to tables?\r\nSaved items will be kept.");
  EXPECT_FALSE(s->TableEntryActive());
  // The hub keeps its one saved line; the Green Tea existed in the cart alone and was never sent.
  EXPECT_EQ(hub_->Lines.size(), 1u);
  EXPECT_EQ(hub_->Calls.back(), "release " + table_);
}

// ---- paying the whole table ----

TEST_F(SalesTableOrderTest, PayingTheWholeTableFinalisesItsOrderAndLeavesTheTable) {
  // Keeps receipt printing out of this test, which has no printer double.
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Off);
  TfrmSalesMain* s = Open();
  SaveTableWith({"Americano", "Espresso"});
  s->OpenWithContext(TableContext());
  auto popup = std::make_shared<TScriptedPaymentPopup>();
  s->SetPaymentPopup(popup);
  const int leftBefore = left_;
  Tap(s->btnPayment);
  ASSERT_EQ(popup->Calls.size(), 1u) << LastMessage();
  // The popup is asked for the whole stored order, 4000 + 3900 = 7900. With no earlier payments
  // the amount due and the order total are the same.
  EXPECT_EQ(popup->Calls[0].Total, 4000 + 3900);
  EXPECT_EQ(popup->Calls[0].Options.OrderTotal, 4000 + 3900);
  EXPECT_TRUE(popup->Calls[0].Options.PriorPayments.empty());
  EXPECT_EQ(Shell("SELECT order_type || '|' || sales_channel || '|' || total_amount FROM orders;"), "table|pos_table|7900");
  // Paying closes the table's order, so no active row may remain. Otherwise the table would still
  // show as occupied and could be paid again.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM table_orders WHERE table_id = '" + table_ + "' AND status = 'active';"), "0");
  EXPECT_EQ(left_, leftBefore + 1);  // back to the tables
}

}  // namespace
}  // namespace varnel::test
