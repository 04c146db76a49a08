// The payment road of the sales screen, tapped as a cashier would: products
// with an option, Pay, the payment window (cash with change, a card through
// this terminal's provider), the order as the sqlite3 shell reads it, the
// receipt and kitchen ticket on loopback printers, the drawer pulse, the
// customer display and a new sale; the sale stored and its kitchen ticket
// sent before the completion page shows; closing over approvals; a save that
// fails in the popup or after an approval; and what the cashier is told when
// printing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SalesTestSupport.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "i18n/AppLanguage.h"
#include "payments/VanBootstrap.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "payments/VanProviderClipPinPad.h"
#include "payments/VanProviderMercadoPagoPoint.h"
#include "payments/VanProviderRegistry.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/screens/untReceiptPreview.h"
#include "reports/ShiftCloseService.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "support/FakeScreens.h"
#include "ui/ControlCompat.h"
#include "screens/payment/PaymentPopupTaps.h"
#include "screens/payment/untPaymentPopup.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/untDiscountEditDialog.h"
#include "screens/sales/untMenuOptionSelectorFrame.h"
#include "screens/sales/CartItemRenderer.h"
#include "sales/CartService.h"
#include "core/Database.h"
#include "support/AfterCommitFault.h"
#include "support/ClipDouble.h"
#include "support/DaouAgentDouble.h"
#include "support/HostileCardAnswers.h"
#include "support/MercadoPagoDouble.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "payments/VanTerminalRepository.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedPaymentPopup.h"
#include "support/ScriptedVanProvider.h"
#include "support/TestDb.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "ui/PopupHost.h"
#include "tables/TableLayoutRepository.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"

namespace varnel::test {
namespace {

// The text a printer received, line by line.
std::string Printed(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const TEscPosToken& t : TokenizeEscPos(bytes)) {
    if (t.Name == "TEXT") out.append(t.Data.begin(), t.Data.end());
    if (t.Name == "LF") out += "\n";
  }
  return out;
}

class SalesPaymentTest : public SalesScreenTest {
 protected:
  void SetUp() override {
    SalesScreenTest::SetUp();
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    DiagIncidentBus::ResetForTests();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TOrderPrintSettingsService::SetReceiptLanguageCode("en");
    TOrderPrintSettingsService::SetKitchenLanguageCode("en");
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Auto);
    TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
    TOrderPrintSettingsService::SetCashDrawerAutoOpen(true);
    Printer("p-receipt", "receipt", "receipt_main", receipt_.Port());
    Printer("p-kitchen", "kitchen", "hot", kitchen_.Port());
  }
  void TearDown() override {
    TPrintPoolService::WaitForPendingJobs(10000);
    CloseScreen();
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    TVanPaymentGate::Leave();
    DiagIncidentBus::ResetForTests();
    TCustomerDisplayService::ClearPendingPaymentComplete();
    SalesScreenTest::TearDown();
  }
  static void Printer(const std::string& id, const std::string& role, const std::string& code, int port) {
    AddTcpPrinter(id, role, code, port);
  }
  // A latte with the Grande size and an americano: 9,000 won.
  TfrmSalesMain* RingUpLatteAndAmericano() {
    TfrmSalesMain* s = OpenScreen(1024, 768);
    Tap(Tab("Coffee"));
    Tap(Card("Cafe Latte"));
    TfraMenuOptionSelector* sel = s->OptionSelector();
    EXPECT_NE(sel, nullptr);
    if (sel) {
      Tap(sel->OptionRow(0, 1));
      Tap(sel->ConfirmButton());
    }
    Tap(Card("Americano"));
    EXPECT_EQ(CartText().size(), 2u);
    return s;
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_->Shown) texts.push_back(b.Text);
    return texts;
  }
  std::string Sql(const std::string& query) const { return SqliteShell(DbPath(), query); }

  TTcpPrinterDouble receipt_;
  TTcpPrinterDouble kitchen_;
};

TEST_F(SalesPaymentTest, CounterSaleInCashRunsFromTapToANewSale) {
  struct TCase {
    TReceiptAfterPaymentMode Mode;
    const char* Look;
  };
  for (const TCase c : {TCase{TReceiptAfterPaymentMode::Auto, "auto"}, TCase{TReceiptAfterPaymentMode::Preview, "preview"}}) {
    SCOPED_TRACE(c.Look);
    Exec("DELETE FROM order_payments");
    Exec("DELETE FROM cash_drawer_events");
    TTcpPrinterDouble receipt;
    TTcpPrinterDouble kitchen;
    Printer("p-receipt", "receipt", "receipt_main", receipt.Port());
    Printer("p-kitchen", "kitchen", "hot", kitchen.Port());
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(c.Mode);
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    std::string popupSeen;
    bool previewShown = false;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      popupSeen = p->FSummaryValueLabels[0]->text().toStdString();
      Tap(p->FSmartCashButtons[1]);  // 10,000
      SaveScreenshot(p, std::string("sales-payment-popup-cash-10000-") + c.Look);
      Tap(p->FWorkActionButton);
      SaveScreenshot(p, std::string("sales-payment-popup-complete-") + c.Look);
      Tap(p->FCompleteConfirmButton);
    });
    if (c.Mode == TReceiptAfterPaymentMode::Preview)
      WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* p) {
        previewShown = true;
        SaveScreenshot(p, "sales-payment-receipt-preview");
        Tap(p->PrintButton());
      });
    Tap(s->btnPayment);
    EXPECT_EQ(popupSeen, "9,000");
    EXPECT_EQ(previewShown, c.Mode == TReceiptAfterPaymentMode::Preview);
    EXPECT_FALSE(s->PaymentBusy());
    EXPECT_EQ(s->PaymentMode(), 0);
    // A new sale: the cart is empty.
    EXPECT_TRUE(CartText().empty());
    SaveScreenshot(s, std::string("sales-payment-new-sale-") + c.Look);
    // The order, as the sqlite3 shell reads it.
    EXPECT_EQ(SqliteShell(DbPath(),
                          "SELECT o.order_status || '|' || o.total_amount FROM orders o JOIN order_payments p ON "
                          "p.order_id = o.order_id;"),
              "CONFIRMED|9000\n");
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT payment_method || '|' || amount FROM order_payments;"), "cash|9000\n");
    // The receipt and the kitchen ticket on their printers, the drawer pulse with its row.
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(receipt.WaitForSessions(2));
    const std::string printed = Printed(receipt.JobBytes());
    EXPECT_NE(printed.find("Cafe Latte"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Americano"), std::string::npos);
    const std::vector<uint8_t> kick = {0x1B, 0x70, 0x00};
    const std::vector<uint8_t> all = receipt.JobBytes();
    EXPECT_NE(std::search(all.begin(), all.end(), kick.begin(), kick.end()), all.end());
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM cash_drawer_events;"), "1\n");
    ASSERT_TRUE(kitchen.WaitForJobs(1));
    const std::string ticket = Printed(kitchen.JobBytes());
    EXPECT_NE(ticket.find("Cafe Latte"), std::string::npos) << ticket;
    EXPECT_TRUE(Shown().empty()) << Shown().front();
  }
}

// The kitchen never waits for the receipt preview: once the sale is stored
// its ticket leaves, and reaches the kitchen printer while the cashier still
// looks at the preview, at the counter and at a table. A table's ticket goes
// with the save that Pay makes, before the payment popup: it reaches the
// kitchen while the popup is still open, and the payment sends no second one.
TEST_F(SalesPaymentTest, TheKitchenTicketArrivesWhileTheReceiptPreviewIsOpen) {
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Preview);
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  for (const bool atTable : {false, true}) {
    SCOPED_TRACE(atTable ? "table" : "counter");
    TTcpPrinterDouble kitchen;
    Printer("p-kitchen", "kitchen", "hot", kitchen.Port());
    TfrmSalesMain* s = OpenScreen(1024, 768);
    if (atTable) s->OpenWithContext(TableEntry(table, "T1", 2));
    Tap(Tab("Coffee"));
    Tap(Card("Americano"));
    bool previewShown = false, previewOpenWithTicket = false, popupOpenWithTicket = false;
    std::string ticket;
    const auto untilTicket = [&](QWidget* open) {
      // The cashier takes their time; the kitchen does not wait for them.
      return PumpUntil([&] { return kitchen.JobCount() >= 1; }) && open->isVisible();
    };
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      if (atTable) popupOpenWithTicket = untilTicket(p);
      Tap(p->FSmartCashButtons[1]);
      Tap(p->FWorkActionButton);
      WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* preview) {
        previewShown = true;
        previewOpenWithTicket = untilTicket(preview);
        ticket = Printed(kitchen.JobBytes());
        SaveScreenshot(preview, std::string("sales-payment-preview-kitchen-sent-") + (atTable ? "table" : "counter"));
        Tap(preview->PrintButton());
      });
      Tap(p->FCompleteConfirmButton);
    });
    Tap(s->btnPayment);
    ASSERT_TRUE(previewShown);
    EXPECT_TRUE(previewOpenWithTicket) << "the ticket waited for the preview";
    EXPECT_NE(ticket.find("Americano"), std::string::npos) << ticket;
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    if (atTable) {
      EXPECT_TRUE(popupOpenWithTicket) << "the table's ticket waited for the payment";
      ASSERT_TRUE(kitchen.WaitForQuiet());
      EXPECT_EQ(kitchen.JobCount(), 1u) << "the payment sent the table's lines again";
    }
    EXPECT_TRUE(Shown().empty()) << Shown().front();
    CloseScreen();
  }
}

// What the completion page calls paid is already stored: the order and its
// payment are in the file (as the sqlite3 shell reads it) and the kitchen
// ticket has reached the kitchen printer while the page still shows, before
// the drawer, the receipt or the new sale. Closing the page with its close
// button ends the sale just as Confirm does: one order, its drawer pulse,
// its receipt, a new sale; at a table the screen leaves the table.
TEST_F(SalesPaymentTest, ASaleIsStoredWithItsKitchenTicketSentBeforeTheCompletionPageShows) {
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  struct TCase {
    const char* Name;
    bool AtTable;
    bool CloseButton;
  };
  const TCase cases[] = {
      {"counter, Confirm", false, false},
      {"counter, close button", false, true},
      {"table, Confirm", true, false},
      {"table, close button", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTcpPrinterDouble receipt;
    TTcpPrinterDouble kitchen;
    Printer("p-receipt", "receipt", "receipt_main", receipt.Port());
    Printer("p-kitchen", "kitchen", "hot", kitchen.Port());
    boxes_->Shown.clear();
    const int64_t paidBefore = Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'");
    const int64_t drawerBefore = Count("SELECT COUNT(*) FROM cash_drawer_events");
    TfrmSalesMain* s = OpenScreen(1024, 768);
    if (c.AtTable) s->OpenWithContext(TableEntry(table, "T1", 2));
    Tap(Tab("Coffee"));
    Tap(Card("Americano"));
    std::string storedOnPage, drawerOnPage;
    bool ticketOnPage = false;
    size_t cartOnPage = 0;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FSmartCashButtons[1]);  // 5,000 for 4,000
      Tap(p->FWorkActionButton);
      ASSERT_TRUE(p->FCompleteWorkPanel->isVisible());
      storedOnPage = Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';") +
                     Sql("SELECT o.order_type || '|' || p.payment_method || '|' || p.amount FROM orders o JOIN "
                         "order_payments p ON p.order_id = o.order_id ORDER BY o.placed_at DESC, o.rowid DESC "
                         "LIMIT 1;");
      drawerOnPage = Sql("SELECT COUNT(*) FROM cash_drawer_events;");
      cartOnPage = CartText().size();
      // The kitchen does not wait for the cashier to close the page.
      ticketOnPage = PumpUntil([&] { return kitchen.JobCount() >= 1; }) && p->isVisible();
      SaveScreenshot(p, std::string("sales-payment-stored-on-completion-page-") + (c.AtTable ? "table" : "counter"));
      Tap(c.CloseButton ? p->FCloseButton : p->FCompleteConfirmButton);
    });
    Tap(s->btnPayment);
    EXPECT_EQ(storedOnPage, std::to_string(paidBefore + 1) + "\n" + (c.AtTable ? "table" : "store") + "|cash|4000\n")
        << "the page showed a sale not stored";
    EXPECT_EQ(drawerOnPage, std::to_string(drawerBefore) + "\n") << "the drawer waits for the page to close";
    EXPECT_EQ(cartOnPage, 1u);
    EXPECT_TRUE(ticketOnPage) << "the kitchen ticket waited for the page";
    EXPECT_NE(Printed(kitchen.JobBytes()).find("Americano"), std::string::npos);
    // The steps after the page, whichever way it closed; one sale, not two.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'"), paidBefore + 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_drawer_events"), drawerBefore + 1);
    EXPECT_TRUE(CartText().empty());
    EXPECT_FALSE(s->TableEntryActive());
    EXPECT_FALSE(s->PaymentBusy());
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(receipt.WaitForSessions(2));
    EXPECT_NE(Printed(receipt.JobBytes()).find("Americano"), std::string::npos);
    EXPECT_EQ(kitchen.JobCount(), 1u);
    EXPECT_TRUE(Shown().empty()) << Shown().front();
    CloseScreen();
  }
}

// The database fails the statement right after the sale's write committed
// (a lost disk, a broken lock, the program stopped): the sale's kitchen
// ticket was stored in that write, so it still reaches the kitchen; nothing
// of the kitchen waits for a write of its own after the sale.
TEST_F(SalesPaymentTest, ASalesKitchenTicketIsStoredInTheSalesOwnWrite) {
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  for (const bool atTable : {false, true}) {
    SCOPED_TRACE(atTable ? "table" : "counter");
    TTcpPrinterDouble kitchen;
    Printer("p-kitchen", "kitchen", "hot", kitchen.Port());
    boxes_->Shown.clear();
    const int64_t paidBefore = Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'");
    TfrmSalesMain* s = OpenScreen(1024, 768);
    if (atTable) s->OpenWithContext(TableEntry(table, "T1", 2));
    Tap(Tab("Coffee"));
    Tap(Card("Americano"));
    int raised = 0;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      TAfterCommitFault fault(dmDatabase->RawHandle());
      Tap(p->FSmartCashButtons[1]);
      Tap(p->FWorkActionButton);
      if (!p->Model().Completed()) Tap(p->FWorkActionButton);
      fault.Disarm();
      raised = fault.Raised();
      boxes_->Answers = {IDYES, IDYES};
      Tap(p->Model().Completed() ? p->FCompleteConfirmButton : p->FCloseButton);
    });
    Tap(s->btnPayment);
    boxes_->Answers.clear();
    EXPECT_EQ(raised, 1) << "the fault was injected";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'"), paidBefore + 1);
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(kitchen.WaitForJobs(1, 20000)) << "the ticket stored with the sale was printed";
    EXPECT_NE(Printed(kitchen.JobBytes()).find("Americano"), std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
    CloseScreen();
  }
}

// The same for a table order the cashier saves with Complete Order: the
// database fails right after the save's write, and the order's kitchen
// ticket, stored in it, still reaches the kitchen.
TEST_F(SalesPaymentTest, ASavedTableOrdersKitchenTicketIsStoredInTheSavesOwnWrite) {
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  TfrmSalesMain* s = OpenScreen(1024, 768);
  s->OpenWithContext(TableEntry(table, "T1", 2));
  Tap(Tab("Coffee"));
  Tap(Card("Americano"));
  int raised = 0;
  {
    TAfterCommitFault fault(dmDatabase->RawHandle(), std::string(), "table_orders");
    s->CompleteOrder();
    raised = fault.Raised();
  }
  EXPECT_EQ(raised, 1) << "the fault was injected";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE status = 'active'"), 1) << "the order is saved";
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(kitchen_.WaitForJobs(1, 20000)) << "the ticket stored with the order was printed";
  EXPECT_NE(Printed(kitchen_.JobBytes()).find("Americano"), std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_pool_journal"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);
}

// A store the database refuses: the popup shows the program's sentence
// (never the database's), keeps the tenders on its work page and stores
// nothing; once the fault is gone its Confirm stores the sale, once.
TEST_F(SalesPaymentTest, AStoreRefusedInThePopupIsTriedAgainAndStoredOnce) {
  struct TCase {
    const char* Name;
    bool Card;
    const char* Heading;
    const char* AttemptWhileRefused;
  };
  const TCase cases[] = {
      {"cash", false, "Payment processing error: ", ""},
      {"card", true,
       "The card was approved, but saving the payment failed.\r\nCheck approval history and recovery status before "
       "retrying.",
       "approved|pending|required"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DiagIncidentBus::ResetForTests();
    boxes_->Shown.clear();
    Exec("DELETE FROM payment_attempts");
    const int64_t paidBefore = Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'");
    const int64_t paymentsBefore = Count("SELECT COUNT(*) FROM order_payments");
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    Exec("CREATE TRIGGER refuse_payment BEFORE INSERT ON order_payments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    bool completedWhileRefused = true, lineOnPage = false;
    size_t keptWhileRefused = 0;
    std::string storedWhileRefused, attemptWhileRefused, storedOnPage, lineWhileRefused;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      PayInPopup(p, c.Card);  // cash: 10,000
      completedWhileRefused = p->Model().Completed();
      keptWhileRefused = p->Model().Payments().size();
      // The box is closed: the page the cashier sees still says so.
      lineWhileRefused = FromQ(p->FCardStatusLabel->text());
      lineOnPage = p->FCardStatusLabel->isVisible() &&
                   p->FCardStatusLabel->parentWidget() == (c.Card ? p->FCardWorkPanel : p->FCashWorkPanel);
      storedWhileRefused = Sql("SELECT COUNT(*) FROM order_payments;");
      if (c.Card) attemptWhileRefused = Text("SELECT approval_status || '|' || finalization_status || '|' || "
                                             "recovery_status FROM payment_attempts");
      SaveScreenshot(p, std::string("sales-payment-store-refused-") + c.Name);
      Exec("DROP TRIGGER refuse_payment");
      Tap(p->FWorkActionButton);  // Confirm tries again
      EXPECT_TRUE(p->FCompleteWorkPanel->isVisible());
      storedOnPage = Sql("SELECT COUNT(*) FROM order_payments;");
      Tap(p->FCloseButton);
    });
    Tap(s->btnPayment);
    EXPECT_FALSE(completedWhileRefused);
    EXPECT_EQ(keptWhileRefused, 1u) << "the tender stays in the popup";
    EXPECT_EQ(lineWhileRefused, "The payment was not saved. Press Confirm to save it again.");
    EXPECT_TRUE(lineOnPage);
    // The log has the refusal with its cause, in the database's own words.
    const std::string log = ReadLog();
    EXPECT_NE(log.find("SalesMain: the payment was not stored (finalize_payment): "), std::string::npos);
    EXPECT_NE(log.find("disk full"), std::string::npos);
    EXPECT_EQ(storedWhileRefused, std::to_string(paymentsBefore) + "\n");
    EXPECT_EQ(attemptWhileRefused, c.AttemptWhileRefused);
    EXPECT_EQ(storedOnPage, std::to_string(paymentsBefore + 1) + "\n");
    ASSERT_EQ(Shown().size(), 1u) << "only the refusal, and no approved-card question for the stored sale";
    EXPECT_EQ(Shown()[0].rfind(c.Heading, 0), 0u) << Shown()[0];
    EXPECT_NE(Shown()[0].find("A database rule refused this change."), std::string::npos) << Shown()[0];
    EXPECT_EQ(Shown()[0].find("disk full"), std::string::npos) << Shown()[0];
    EXPECT_EQ(boxes_->Shown[0].Caption, "Payment");
    const auto incidents = DiagIncidentBus::PendingIncidents();
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].ErrorCode, "finalize_payment");
    // One sale, whole: the new sale started after the close.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'"), paidBefore + 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), paymentsBefore + 1);
    if (c.Card) {
      EXPECT_EQ(Text("SELECT approval_status || '|' || finalization_status FROM payment_attempts"),
                "approved|finalized");
    }
    EXPECT_TRUE(CartText().empty());
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  }
}

// A faulty popup cannot make one payment two sales or leave a stored sale
// in the cart: asked to store again, the screen answers with the sale it
// stored; failing after the store, the sale still ends with a new one.
TEST_F(SalesPaymentTest, AFaultyPopupNeverMakesAStoredSaleTwo) {
  struct TCase {
    const char* Name;
    bool StoreAgain;
    bool RaiseAfterStore;
  };
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 10 WHERE menu_id = 'm-americano'");
  for (const TCase c : {TCase{"asks to store again", true, false}, TCase{"fails once stored", false, true}}) {
    SCOPED_TRACE(c.Name);
    TTcpPrinterDouble kitchen;
    Printer("p-kitchen", "kitchen", "hot", kitchen.Port());
    const int64_t left = Count("SELECT remaining_qty FROM menus WHERE menu_id = 'm-americano'");
    const int64_t paidBefore = Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'");
    const int64_t paymentsBefore = Count("SELECT COUNT(*) FROM order_payments");
    auto popup = std::make_shared<TScriptedPaymentPopup>();
    TScriptedPaymentPopup::TScript script = TScriptedPaymentPopup::Cash();
    script.StoreAgain = c.StoreAgain;
    script.RaiseAfterStore = c.RaiseAfterStore;
    popup->Scripts = {script};
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    s->SetPaymentPopup(popup);
    Tap(s->btnPayment);
    ASSERT_EQ(popup->Calls.size(), 1u);
    EXPECT_TRUE(popup->Calls[0].StoreErrors.empty()) << popup->Calls[0].StoreErrors.front();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid'"), paidBefore + 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), paymentsBefore + 1);
    EXPECT_EQ(Count("SELECT remaining_qty FROM menus WHERE menu_id = 'm-americano'"), left - 1);
    EXPECT_TRUE(CartText().empty()) << "the stored sale ended with a new one";
    EXPECT_FALSE(s->PaymentBusy());
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(kitchen.WaitForQuiet());
    EXPECT_EQ(kitchen.JobCount(), 1u) << "one kitchen ticket";
  }
}

// After the day's close no sale slips into the closed day: Pay first asks
// for a shift through the shift open dialog. Closing that dialog refuses the
// payment in words that say the shift is closed and to open one, and leaves
// the cart as it was; opening the shift lets the sale through, and closing
// the day again counts every order of it.
TEST_F(SalesPaymentTest, ASaleAfterTheDailyCloseFirstOpensAShift) {
  const std::string day = TStoreContextService::GetBusinessDate();
  const auto payInCash = [] {
    WhenModalShows<TfrmPaymentPopup>([](TfrmPaymentPopup* p) {
      Tap(p->FSmartCashButtons[1]);  // 10,000
      Tap(p->FWorkActionButton);
      Tap(p->FCompleteConfirmButton);
    });
  };
  // A sale, then the close of the day with it.
  TfrmSalesMain* s = RingUpLatteAndAmericano();
  payInCash();
  Tap(s->btnPayment);
  ASSERT_TRUE(CartText().empty());
  std::string error;
  ASSERT_TRUE(TShiftCloseService::CloseShift(day, error, 0, 0)) << error;
  ASSERT_EQ(Sql("SELECT order_count FROM daily_closings;"), "1\n");

  // The next sale: the dialog shows, and the cashier closes it.
  TfrmSalesMain* next = RingUpLatteAndAmericano();
  auto popup = std::make_shared<TScriptedPaymentPopup>();
  popup->Scripts = {TScriptedPaymentPopup::Cancelled(), TScriptedPaymentPopup::Cash()};
  next->SetPaymentPopup(popup);
  bool asked = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    TfrmShiftOpenDialog* d = host->findChild<TfrmShiftOpenDialog*>();
    ASSERT_NE(d, nullptr);
    asked = true;
    SaveScreenshot(d, "sales-payment-shift-open-after-close");
    Tap(d->CloseButton());
  });
  Tap(next->btnPayment);
  Pump();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(popup->Calls.empty()) << "no payment before the shift question";
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown().front(),
            "Today's business has been closed. Open a shift with its opening cash before the next sale.");
  // Refused: the cashier is told why and what opens the way again.
  EXPECT_EQ(Shown().back(),
            "The shift is closed, so the payment was not taken. Open a shift first (menu > Shift Open) to take "
            "payments.");
  EXPECT_EQ(boxes_->Shown.back().DialogType, mtWarning);
  EXPECT_EQ(CartText().size(), 2u) << "the cart stays as it was";
  EXPECT_FALSE(next->PaymentBusy());
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"), "1\n");
  // The close kept its count on a closed shift of its own; no shift was opened.
  EXPECT_EQ(Sql("SELECT shift_status FROM shift_sessions;"), "closed\n");

  // Again, and this time the shift opens with a 10,000 float; the sale goes through.
  boxes_->Shown.clear();
  asked = false;
  popup->Scripts = {TScriptedPaymentPopup::Cash()};
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    TfrmShiftOpenDialog* d = host->findChild<TfrmShiftOpenDialog*>();
    ASSERT_NE(d, nullptr);
    asked = true;
    d->CountEdit(1)->setText("1");
    EXPECT_EQ(d->CountedTotal(), 10000);
    Tap(d->ConfirmButton());
  });
  Tap(next->btnPayment);
  Pump();
  ASSERT_TRUE(asked);
  EXPECT_EQ(popup->Calls.size(), 1u);
  EXPECT_TRUE(CartText().empty()) << "sold";
  EXPECT_EQ(Sql("SELECT shift_status || '|' || opening_cash_amount FROM shift_sessions WHERE shift_status = 'open';"),
            "open|10000\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) || '|' || SUM(total_amount) FROM orders WHERE payment_status = 'paid';"),
            "2|18000\n");
  // An open shift asks nothing more.
  boxes_->Shown.clear();
  RingUpLatteAndAmericano();
  payInCash();
  Tap(screen_->btnPayment);
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(Shown().empty()) << Shown().front();

  // The second close of the day covers all three orders, in the one closing row.
  ASSERT_TRUE(TShiftCloseService::CloseShift(day, error, 0, 0)) << error;
  EXPECT_EQ(Sql("SELECT business_date || '|' || order_count || '|' || total_sales_amount FROM daily_closings;"),
            day + "|3|27000\n");
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
}

// A complimentary sale: the order discount takes the whole amount, and Pay
// still stores, prints and takes the sale from stock, through the popup
// that opens already completed.
TEST_F(SalesPaymentTest, AFullyDiscountedCartCompletesAsAPaidSaleOfZero) {
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 5 WHERE menu_id = 'm-americano'");
  TfrmSalesMain* s = OpenScreen(1024, 768);
  // An empty cart is no sale.
  Tap(s->btnPayment);
  Pump();
  EXPECT_EQ(LastMessage(), "There are no items in the order.");
  boxes_->Shown.clear();
  Tap(Card("Americano"));
  Tap(Card("Americano"));
  WhenModalShows<TfrmDiscountEditDialog>([](TfrmDiscountEditDialog* d) {
    d->KindClick(dkAmount);
    d->ValueEdit()->setText("8,000");
    d->ApplyClick();
  });
  Tap(s->btnDiscount);
  Pump();
  TCartTotals totals;
  s->SalesFlow().GetCartTotals(totals);
  ASSERT_EQ(totals.Total, 0);
  bool completedAtOnce = false;
  std::string dueShown;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    completedAtOnce = p->Model().Completed();
    dueShown = FromQ(p->FSummaryValueLabels[0]->text());
    SaveScreenshot(p, "sales-payment-popup-zero-amount");
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  EXPECT_TRUE(completedAtOnce);
  EXPECT_EQ(dueShown, "0");
  EXPECT_TRUE(Shown().empty()) << Shown().front();
  EXPECT_TRUE(CartText().empty());
  EXPECT_EQ(Sql("SELECT order_status || '|' || payment_status || '|' || payment_method || '|' || subtotal_amount || "
                "'|' || total_amount FROM orders;"),
            "CONFIRMED|paid|cash|8000|0\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM order_payments WHERE amount <> 0;"), "0\n");
  EXPECT_EQ(Sql("SELECT quantity FROM order_items;"), "2\n");
  EXPECT_EQ(Sql("SELECT remaining_qty FROM menus WHERE menu_id = 'm-americano';"), "3\n");
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(receipt_.WaitForJobs(1));
  EXPECT_NE(Printed(receipt_.JobBytes()).find("Americano"), std::string::npos);
  ASSERT_TRUE(kitchen_.WaitForJobs(1));
  EXPECT_NE(Printed(kitchen_.JobBytes()).find("Americano"), std::string::npos);
}

// A menu whose remaining quantity ran out is not marked sold out: its card
// still adds it, and the payment is refused in the popup with the shortage
// named, the cash kept there, the cart kept and nothing stored or taken
// from stock; the cashier closes the popup.
TEST_F(SalesPaymentTest, AMenuWithNothingLeftIsRefusedAtPaymentWithTheShortageShown) {
  Exec("UPDATE menus SET track_remaining_qty = 1, remaining_qty = 0 WHERE menu_id = 'm-americano'");
  TfrmSalesMain* s = OpenScreen(1024, 768);
  Tap(Card("Americano"));
  ASSERT_EQ(CartText().size(), 1u);
  bool completed = true;
  std::string kept;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    Tap(p->FSmartCashButtons[1]);  // 10,000
    Tap(p->FWorkActionButton);
    completed = p->Model().Completed();
    kept = FromQ(p->FHistoryGrid->item(0, 1)->text());
    SaveScreenshot(p, "sales-payment-refused-nothing-left");
    Tap(p->FCloseButton);
  });
  Tap(s->btnPayment);
  Pump();
  EXPECT_FALSE(completed) << "no completion page for a sale not stored";
  EXPECT_EQ(kept, "4,000") << "the cash stays in the popup";
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown().front().find("Payment processing error: "), std::string::npos) << Shown().front();
  EXPECT_NE(Shown().front().find("Not enough remaining quantity."), std::string::npos) << Shown().front();
  EXPECT_NE(Shown().front().find("Americano: 필요 1 / 남은 수량 0"), std::string::npos) << Shown().front();
  EXPECT_EQ(CartText().size(), 1u) << "the cart is kept";
  EXPECT_FALSE(s->PaymentBusy());
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"), "0\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM order_payments;"), "0\n");
  EXPECT_EQ(Sql("SELECT remaining_qty FROM menus WHERE menu_id = 'm-americano';"), "0\n");
}

TEST_F(SalesPaymentTest, CardPaymentFinalisesTheApprovedAttempt) {
  struct TCase {
    bool Scripted;  // a terminal with approval numbers, else the manual provider
    const char* ApprovalNo;
  };
  for (const TCase c : {TCase{false, ""}, TCase{true, "A-1"}}) {
    if (c.Scripted) InstallScriptedTerminal();
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    size_t toCheckWhileOpen = 99;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FCardButton);
      Tap(p->FWorkActionButton);
      p->Model().WaitForCardResponse();
      Pump();
      // What the header's payment check counts while the cashier is still here.
      std::vector<std::string> ids;
      TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(ids);
      toCheckWhileOpen = ids.size();
      Tap(p->FCompleteConfirmButton);
    });
    Tap(s->btnPayment);
    EXPECT_EQ(toCheckWhileOpen, 0u) << "an open payment is no payment to check";
    std::vector<std::string> after;
    TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(after);
    EXPECT_TRUE(after.empty()) << "a stored card sale leaves nothing to check";
    EXPECT_TRUE(CartText().empty()) << c.Scripted;
    const std::string order = Sql("SELECT order_id FROM orders ORDER BY placed_at DESC, rowid DESC LIMIT 1;");
    EXPECT_EQ(Sql("SELECT payment_method || '|' || amount || '|' || IFNULL(approval_no, '') FROM order_payments "
                  "WHERE order_id = '" + TrimText(order) + "';"),
              std::string("card|9000|") + c.ApprovalNo + "\n");
    EXPECT_EQ(Sql("SELECT approval_status || '|' || finalization_status FROM payment_attempts WHERE order_id = '" +
                  TrimText(order) + "';"),
              "approved|finalized\n");
    TPrintPoolService::WaitForPendingJobs(10000);
  }
}

// The agent's numbers as they are, and padded with NUL bytes to their
// fields' width: either way the sale is paid with the numbers themselves.
TEST_F(SalesPaymentTest, CardThroughTheDaouAgentCarriesItsApprovalIntoTheOrder) {
  TDaouAgentScript padded;
  padded.ApprovalNo = "30012345" + std::string(4, '\0');
  padded.TransactionNo = std::string("00012345\0\0\0\0", 12);
  padded.Message = std::string("APPROVED\r\n\0", 11);
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "padded with NUL" : "as they are");
    TDaouAgentDouble agent(pad ? padded : TDaouAgentScript());
    SaveCounterTerminal("daou_vc", "Daou", "1234567", "127.0.0.1", std::to_string(agent.Port()));
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    std::string status;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FCardButton);
      Tap(p->FWorkActionButton);
      EXPECT_TRUE(p->Model().AwaitingCardResponse());  // the terminal answers on a worker
      p->Model().WaitForCardResponse();
      Pump();
      status = p->Model().CardStatusText();
      if (!pad) SaveScreenshot(p, "sales-payment-popup-daou-approved");
      // An open outcome locks the popup: it is closed, and the checks below say so.
      if (p->Model().Completed())
        Tap(p->FCompleteConfirmButton);
      else
        Tap(p->FCloseButton);
    });
    Tap(s->btnPayment);
    ASSERT_EQ(agent.Requests().size(), 1u) << status;
    const TDaouAgentRequest r = agent.Requests()[0];
    EXPECT_TRUE(r.Problems.empty()) << r.Problems.front();
    EXPECT_EQ(r.Tid, "1234567");
    EXPECT_TRUE(CartText().empty()) << status;
    EXPECT_EQ(Text("SELECT payment_method || '|' || amount || '|' || approval_no FROM order_payments "
                   "ORDER BY rowid DESC LIMIT 1"),
              "card|9000|30012345");
    EXPECT_EQ(Text("SELECT approval_status || '|' || finalization_status || '|' || approval_no || '|' || "
                   "van_transaction_no FROM payment_attempts ORDER BY rowid DESC LIMIT 1"),
              std::string("approved|finalized|30012345|") + (pad ? "00012345" : "000123456789"));
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts WHERE approval_status <> 'approved'"), 0)
      << "nothing left for recovery";
}

// A card cloud's answer that is no approval of the amount asked (9,000 won
// go out as 90.00), or whose ids a receipt cannot print: the popup locks,
// the attempt waits for recovery as unknown, and nothing is paid or
// approved. An honest refusal is stored as declined.
TEST_F(SalesPaymentTest, ACloudAnswerThatIsNoApprovalOfTheAmountAskedIsNeverStoredAsApproved) {
  TMercadoPagoDouble mp("APP_USR-sale-token");
  TClipDouble clip("clip-sale-key", "");
  TVanProviderRegistry::RegisterProvider("mx_mercadopago_point", [&mp] {
    auto p = std::make_shared<TVanProviderMercadoPagoPoint>();
    p->BaseUrl = mp.BaseUrl();
    return p;
  });
  TVanProviderRegistry::RegisterProvider("mx_clip_pinpad", [&clip] {
    auto p = std::make_shared<TVanProviderClipPinPad>();
    p->PaymentBaseUrl = clip.PaymentBaseUrl();
    p->DeviceBaseUrl = clip.DeviceBaseUrl();
    p->RefundBaseUrl = clip.RefundBaseUrl();
    return p;
  });
  struct TRow {
    std::string Provider;
    THostileCardAnswer Answer;
  };
  std::vector<TRow> rows;
  for (const auto& a : HostileMercadoPagoOrders("ORD-S", "90.00")) rows.push_back({"mx_mercadopago_point", a});
  for (const auto& a : HostileClipPayments("PRQ-S", "90.0")) rows.push_back({"mx_clip_pinpad", a});

  TfrmSalesMain* s = RingUpLatteAndAmericano();
  int64_t attempts = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Provider + ": " + row.Answer.Name);
    TRouteFault answer = TRouteFault::Answer(201, "", row.Answer.Body);
    answer.Times = 1;
    if (row.Provider == "mx_mercadopago_point") {
      SaveCounterTerminal(row.Provider, row.Provider, "PAX_A910__SMARTPOS1234", "APP_USR-sale-token");
      mp.Host().SetFault(TMercadoPagoDouble::kCreateRoute, answer);
    } else {
      SaveCounterTerminal(row.Provider, row.Provider, "P8SN0042", "clip-sale-key");
      clip.PaymentHost().SetFault(TClipDouble::kStartRoute, answer);
    }
    bool locked = false;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FCardButton);
      Tap(p->FWorkActionButton);
      p->Model().WaitForCardResponse();
      Pump();
      locked = p->Model().CardLocked();
      if (attempts == 0) SaveScreenshot(p, "sales-payment-popup-cloud-amount-not-asked");
      // Taken as approved, the sale goes through and the checks below say so.
      if (p->Model().Completed())
        Tap(p->FCompleteConfirmButton);
      else
        Tap(p->FCloseButton);
    });
    Tap(s->btnPayment);
    ++attempts;
    ASSERT_EQ(Count("SELECT COUNT(*) FROM payment_attempts"), attempts);
    const std::string last =
        "SELECT approval_status || '|' || finalization_status || '|' || recovery_status FROM payment_attempts "
        "ORDER BY created_at DESC, rowid DESC LIMIT 1";
    const std::string stored =
        "SELECT IFNULL(approval_no, '<none>') || '|' || IFNULL(response_message, '') FROM payment_attempts "
        "ORDER BY created_at DESC, rowid DESC LIMIT 1";
    if (row.Answer.Declined) {
      EXPECT_FALSE(locked);
      EXPECT_EQ(Text(last), "declined|failed|none");
    } else {
      EXPECT_TRUE(locked) << "an open outcome shuts every tender";
      EXPECT_EQ(Text(last), "unknown|pending|manual_review");
      if (row.Answer.UnprintableText)
        EXPECT_EQ(Text(stored), std::string("<none>|") + kVanUnreadableAnswerMessage);
      else
        EXPECT_EQ(Text(stored).substr(0, 6), row.Provider == "mx_clip_pinpad" ? "PRQ-S|" : "ORD-S|")
            << "the processor's id kept to look the payment up";
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payment_attempts WHERE approval_status = 'approved'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
    ASSERT_EQ(CartText().size(), 2u) << "nothing was sold";
  }
  std::vector<std::string> open;
  TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(open);
  EXPECT_EQ(static_cast<int64_t>(open.size()),
            Count("SELECT COUNT(*) FROM payment_attempts WHERE approval_status = 'unknown'"))
      << "every open outcome is on the recovery list";
}

// A card sale with a takeaway line: the kitchen packs that line, and the
// ticket says when the order was placed although the approval took 95 s.
TEST_F(SalesPaymentTest, ACardSalesKitchenTicketMarksTheTakeawayLineAndTheTimeOfTheOrder) {
  TFakeClock clock;
  clock.SetLocal(2025, 6, 2, 12, 0, 0);
  SetAppClockSource(&clock);
  struct TRestoreClock {
    ~TRestoreClock() { SetAppClockSource(nullptr); }
  } restore;
  TfrmSalesMain* s = RingUpLatteAndAmericano();
  TapAndPump(s->CartRenderer()->TakeoutButton());  // the americano, the line just added
  ASSERT_TRUE(s->SalesFlow().Cart->Lines[1]->IsTakeaway);
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    Tap(p->FCardButton);
    Tap(p->FWorkActionButton);
    p->Model().WaitForCardResponse();
    Pump();
    clock.AdvanceMs(95000);
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  EXPECT_TRUE(CartText().empty());
  EXPECT_EQ(Sql("SELECT payment_method || '|' || amount FROM order_payments;"), "card|9000\n");
  EXPECT_EQ(Sql("SELECT placed_at FROM orders;").substr(0, 19), "2025-06-02T12:00:00");

  // The pool's wait runs on the program clock, the test's here: the prints are waited for as they end.
  ASSERT_TRUE(PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }, 30000));
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(0), 0);
  ASSERT_TRUE(kitchen_.WaitForQuiet());
  const std::string ticket = PrintedText(kitchen_.JobBytes());
  // Double-size lines wrap at half the columns.
  std::string joined = ticket;
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_NE(joined.find("1 X Americano [Takeout]"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find("1 X Cafe Latte\n"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find("Ordered At: 2025-06-02 12:00:00"), std::string::npos) << ticket;
  ASSERT_TRUE(receipt_.WaitForQuiet());
  const std::string paper = PrintedText(receipt_.JobBytes());
  EXPECT_NE(paper.find("Americano [Takeout]"), std::string::npos) << paper;
  EXPECT_NE(paper.find("2025-06-02 12:00"), std::string::npos) << paper;
}

TEST_F(SalesPaymentTest, ClosingOverAnApprovalKeepsTheCartAndHandsTheAttemptsOn) {
  struct TCase {
    bool Scripted;
    bool HeaderButton;
    const char* Attempt;
  };
  const TCase cases[] = {
      {false, true, "cancelled|failed"},                      // a manual entry is abandoned
      {false, false, "cancelled|failed"},                     // also by the window's own close box
      {true, true, "approved|pending|cancel_requested"},  // a terminal approval waits for recovery
      {true, false, "approved|pending|cancel_requested"},
  };
  for (const TCase& c : cases) {
    Exec("DELETE FROM payment_attempts");
    Exec("DELETE FROM van_terminals");
    TVanProviderRegistry::Clear();
    TVanBootstrap::RegisterAllProviders();
    if (c.Scripted) InstallScriptedTerminal();
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    boxes_->Answers.push_back(IDYES);
    WhenModalShows<TfrmPaymentPopup>([c](TfrmPaymentPopup* p) {
      Tap(p->FCardButton);
      p->Model().ClearInput();
      for (int key : {4, 10, 10, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);  // 5,000 of 9,000
      Tap(p->FWorkActionButton);
      p->Model().WaitForCardResponse();
      Pump();
      if (c.HeaderButton)
        Tap(p->FCloseButton);
      else
        p->close();
    });
    Tap(s->btnPayment);
    EXPECT_EQ(CartText().size(), 2u);  // nothing was sold
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), 0);
    std::string status = Text("SELECT approval_status || '|' || finalization_status FROM payment_attempts");
    if (c.Scripted) status += "|" + Text("SELECT recovery_status FROM payment_attempts");
    EXPECT_EQ(status, c.Attempt) << c.Scripted << c.HeaderButton;
    EXPECT_EQ(boxes_->Shown.back().Caption, "Approved Card Payment");
    // The approval left for recovery is counted and listed alike; a manual entry cancelled is neither.
    std::vector<std::string> ids;
    TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(ids);
    std::vector<TRecoveryAttemptSummary> listed;
    TPaymentRecoveryService::ListAttemptsNeedingRecovery(listed);
    EXPECT_EQ(ids.size(), c.Scripted ? 1u : 0u);
    ASSERT_EQ(listed.size(), ids.size());
    if (!ids.empty()) EXPECT_EQ(listed[0].PaymentAttemptId, ids[0]);
  }
}

TEST_F(SalesPaymentTest, SaveFailingAfterAnApprovalReportsTheIncidentAndKeepsTheCart) {
  struct TCase {
    std::string Method;
    const char* Heading;
  };
  const TCase cases[] = {
      {"card", "The card was approved, but saving the payment failed.\r\nCheck approval history and recovery status "
               "before retrying."},
      {"cash", "Payment processing error: "},
  };
  for (const TCase& c : cases) {
    DiagIncidentBus::ResetForTests();
    boxes_->Shown.clear();
    auto popup = std::make_shared<TScriptedPaymentPopup>();
    popup->Scripts.push_back(c.Method == "card" ? TScriptedPaymentPopup::Card() : TScriptedPaymentPopup::Cash());
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    s->SetPaymentPopup(popup);
    const int64_t paymentsBefore = Count("SELECT COUNT(*) FROM order_payments");
    Exec("CREATE TRIGGER refuse_payment BEFORE INSERT ON order_payments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Tap(s->btnPayment);
    Exec("DROP TRIGGER refuse_payment");
    ASSERT_FALSE(boxes_->Shown.empty());
    const std::string text = boxes_->Shown.back().Text;
    EXPECT_EQ(text.rfind(c.Heading, 0), 0u) << text;
    // The cashier reads the program's sentence, the incident the database's text.
    EXPECT_NE(text.find("A database rule refused this change."), std::string::npos) << text;
    EXPECT_EQ(text.find("disk full"), std::string::npos) << text;
    const auto incidents = DiagIncidentBus::PendingIncidents();
    ASSERT_EQ(incidents.size(), 1u) << c.Method;
    EXPECT_EQ(incidents[0].Domain, "payment");
    EXPECT_EQ(incidents[0].ErrorCode, "finalize_payment");
    EXPECT_NE(incidents[0].Message.find("disk full"), std::string::npos) << incidents[0].Message;
    EXPECT_EQ(CartText().size(), 2u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM order_payments"), paymentsBefore);
    // The cashier pays again once the fault is gone.
    popup->Scripts.push_back(TScriptedPaymentPopup::Cash());
    Tap(s->btnPayment);
    EXPECT_TRUE(CartText().empty());
    TPrintPoolService::WaitForPendingJobs(10000);
  }
}

TEST_F(SalesPaymentTest, PrintFailuresAreNamedInOneMessageAfterTheSale) {
  struct TCase {
    const char* Name;
    bool ReceiptPrinter;
    bool KitchenRefuses;
    TReceiptAfterPaymentMode Mode;
    std::string Message;  // "" none
  };
  const std::string noPrinter = "Set up a receipt printer.\r\nSave the connection in Settings > Receipt Printer.";
  const TCase cases[] = {
      {"receipt off", true, false, TReceiptAfterPaymentMode::Off, ""},
      {"no receipt printer in preview", false, false, TReceiptAfterPaymentMode::Preview,
       "Payment completed. Receipt printing failed.\r\n\r\n" + noPrinter},
      {"kitchen refused only", true, true, TReceiptAfterPaymentMode::Off, "Payment completed.\r\n\r\n"},
      {"both", false, true, TReceiptAfterPaymentMode::Preview,
       "Payment completed. Receipt printing failed.\r\n\r\n" + noPrinter + "\r\n\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes_->Shown.clear();
    TOrderPrintSettingsService::SetReceiptAfterPaymentMode(c.Mode);
    Exec(std::string("UPDATE printer_profiles SET is_enabled = ") + (c.ReceiptPrinter ? "1" : "0") +
         " WHERE printer_id = 'p-receipt'");
    // A kitchen route to a printer that does not exist refuses the ticket.
    Exec(std::string("UPDATE menus SET kitchen_route_mode = '") + (c.KitchenRefuses ? "profile" : "legacy") +
         "', kitchen_printer_profile_code = 'bar'");
    auto popup = std::make_shared<TScriptedPaymentPopup>();
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    s->SetPaymentPopup(popup);
    if (c.Mode == TReceiptAfterPaymentMode::Preview)
      WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* p) { p->PrintClicked(); });
    Tap(s->btnPayment);
    EXPECT_TRUE(CartText().empty());
    if (c.Message.empty()) {
      EXPECT_TRUE(boxes_->Shown.empty()) << boxes_->Shown.front().Text;
    } else {
      ASSERT_EQ(boxes_->Shown.size(), 1u);
      EXPECT_EQ(boxes_->Shown[0].Text.rfind(c.Message, 0), 0u) << boxes_->Shown[0].Text;
      if (c.KitchenRefuses) EXPECT_GT(boxes_->Shown[0].Text.size(), c.Message.size());
    }
    TPrintPoolService::WaitForPendingJobs(10000);
  }
}

// A sale's receipt its printer refuses is listed with the sale's receipt
// number and its items, so that the cashier knows which one to print again.
TEST_F(SalesPaymentTest, AReceiptThatFailsIsListedWithItsReceiptNumberAndItems) {
  TOrderPrintSettingsService::SetCashDrawerAutoOpen(false);
  TTcpPrinterDouble refusing;
  refusing.Refuse();
  Printer("p-receipt", "receipt", "receipt_main", refusing.Port());
  auto popup = std::make_shared<TScriptedPaymentPopup>();
  TfrmSalesMain* s = RingUpLatteAndAmericano();
  s->SetPaymentPopup(popup);
  Tap(s->btnPayment);
  EXPECT_TRUE(CartText().empty());
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  TPrintPoolService::DrainNow();
  const std::string number = TrimText(Sql("SELECT display_order_no FROM orders ORDER BY rowid DESC LIMIT 1;"));
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(Sql("SELECT job_kind || '|' || ticket_table || '|' || ticket_no || '|' || ticket_items || '|' || "
                "ticket_more_items FROM print_failures;"),
            "receipt||" + number + "|Cafe Latte, Americano|0\n");
  std::string listed;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* list = host->findChild<TfrmPrintFailedDialog*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Grid()->rowCount(), 1);
    listed = FromQ(list->Grid()->item(0, 2)->text());
    Tap(list->CloseButton());
  });
  TfrmPrintFailedDialog::Execute(s);
  EXPECT_EQ(listed, "#" + number + "\nCafe Latte, Americano");
}

// The receipt printed from the preview after a payment waits for the
// printer on a worker while the screen is served; the next sale and the
// message follow what the printer confirmed, and a receipt it did not
// confirm (no answer, or the cashier stopped waiting) is told as failed.
TEST_F(SalesPaymentTest, TheReceiptAfterAPaymentWaitsForThePrinterOffTheUiThread) {
  const std::string failed =
      "Payment completed. Receipt printing failed.\r\n\r\nReceipt copies: 1 requested, 0 sent; stopped at copy 1.";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    std::string Message;  // how it begins; "" none
  } cases[] = {
      {TUiWaitPrinter::Confirms, ""},
      {TUiWaitPrinter::NeverAnswers, failed},
      {TUiWaitPrinter::UserCancels, failed},
  };
  TOrderPrintSettingsService::SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode::Preview);
  TOrderPrintSettingsService::SetCashDrawerAutoOpen(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    boxes_->Shown.clear();
    Exec("DELETE FROM order_payments");
    TUiWaitPrinter receipt(c.Answer);
    Printer("p-receipt", "receipt", "receipt_main", receipt.Port());
    auto popup = std::make_shared<TScriptedPaymentPopup>();
    TfrmSalesMain* s = RingUpLatteAndAmericano();
    s->SetPaymentPopup(popup);
    WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* p) { Tap(p->PrintButton()); });
    Tap(s->btnPayment);
    EXPECT_TRUE(receipt.WaitedOffTheUiThread()) << receipt.Seen();
    EXPECT_TRUE(CartText().empty()) << "the next sale";
    EXPECT_EQ(Sql("SELECT payment_method || '|' || amount FROM order_payments;"), "cash|9000\n");
    if (c.Message.empty()) {
      EXPECT_TRUE(boxes_->Shown.empty()) << boxes_->Shown.front().Text;
      ASSERT_TRUE(receipt.Printer.WaitForJobs(1));
      EXPECT_NE(Printed(receipt.Printer.JobBytes()).find("Cafe Latte"), std::string::npos);
    } else {
      ASSERT_EQ(boxes_->Shown.size(), 1u);
      EXPECT_EQ(boxes_->Shown[0].Text.rfind(c.Message, 0), 0u) << boxes_->Shown[0].Text;
    }
    TPrintPoolService::WaitForPendingJobs(10000);
    CloseScreen();
  }
}

TEST_F(SalesPaymentTest, ReceiptChoiceIsTakenWhileThePopupIsOpenAndIsOnAgainAfterwards) {
  TStoreContextService::SetReceiptTaxBranchEnabled(true);
  auto popup = std::make_shared<TScriptedPaymentPopup>();
  TScriptedPaymentPopup::TScript cancelled = TScriptedPaymentPopup::Cancelled();
  popup->Scripts.push_back(cancelled);
  TfrmSalesMain* s = RingUpLatteAndAmericano();
  s->SetPaymentPopup(popup);
  bool issueSeen = false;
  bool omitTaken = false;
  popup->WhileOpen = [&] {
    issueSeen = s->SalesFlow().GetIssueReceipt();
    s->IssueReceiptChanged(false);
    omitTaken = !s->SalesFlow().GetIssueReceipt();
    EXPECT_TRUE(s->PaymentBusy());
    EXPECT_EQ(s->PaymentMode(), 1);
  };
  Tap(s->btnPayment);
  ASSERT_EQ(popup->Calls.size(), 1u);
  EXPECT_EQ(popup->Calls[0].Total, 9000);
  EXPECT_EQ(popup->Calls[0].Options.TaxAmount, 819);
  EXPECT_TRUE(issueSeen);
  EXPECT_TRUE(omitTaken);
  EXPECT_TRUE(s->SalesFlow().GetIssueReceipt());
  EXPECT_FALSE(s->PaymentBusy());
  EXPECT_EQ(CartText().size(), 2u);
}

TEST_F(SalesPaymentTest, CustomerDisplayFollowsTheReceiptChoiceAndShowsTheCompletedSale) {
  TStoreContextService::SetReceiptTaxBranchEnabled(true);
  TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  screens.Add(1920, 0, 1920, 1080, 40, false);
  TAppForm main;
  main.setGeometry(100, 100, 1024, 768);
  main.show();
  SetApplicationMainForm(&main);
  TStoreContextService::SetCustomerDisplayMonitor(2);
  TCustomerDisplayService::ApplyMonitorSetting();
  TfrmCustomerDisplay* d = TCustomerDisplayService::Display();
  ASSERT_NE(d, nullptr);
  TfrmSalesMain* s = RingUpLatteAndAmericano();
  EXPECT_EQ(d->Rows().size(), 2u);
  std::vector<std::pair<std::string, std::string>> withTax, withoutTax;
  bool completeWhileOpen = true;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    withTax = d->TotalsPairs();
    Tap(p->FBtnReceiptOmit);
    withoutTax = d->TotalsPairs();
    Tap(p->FSmartCashButtons[1]);
    Tap(p->FWorkActionButton);
    completeWhileOpen = d->PaymentCompleteShown();
    Tap(p->FCompleteConfirmButton);
  });
  Tap(s->btnPayment);
  EXPECT_NE(withTax, withoutTax);  // "No receipt" takes the tax off what the customer sees at once
  EXPECT_FALSE(completeWhileOpen);  // only a stored sale is shown as paid
  EXPECT_TRUE(d->PaymentCompleteShown());
  EXPECT_TRUE(CartText().empty());
  EXPECT_TRUE(s->SalesFlow().GetIssueReceipt());
  SaveScreenshot(d, "sales-payment-customer-display-complete");
  TCustomerDisplayService::ReleaseDisplay();
  SetApplicationMainForm(nullptr);
}

}  // namespace
}  // namespace varnel::test
