// The orders board's buttons tapped as a cashier would, with the message
// boxes and the admin password answered from a script: the status steps of
// takeout, delivery and eat-in orders as the sqlite3 shell reads them back
// with their order_status_logs rows, cancelling with the password and the
// kitchen void slip read from the TCP printer double (journalled with the
// cancel, printed through the print pool or listed as a failed print), a
// stale paid flag, the order sheet on main and sub terminals, and the bar's
// row of buttons.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "core/AppCrypto.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/screens/untPrintSelectionPopup.h"
#include "printing/screens/untReceiptPreview.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/RecordingPaintDevice.h"
#include "support/ScriptedMessageDialogs.h"
#include "tables/screens/OrdersBoardTestSupport.h"
#include "tables/screens/untTableOrderHelp.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/QtUiDispatcher.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

constexpr const char* kPassword = "2580";

class OrdersBoardActionsTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    clock_.SetLocal(2026, 12, 27, 14, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    // The print pool hands its outcomes to the UI thread through the dispatcher.
    SetUiDispatcher(&dispatcher_);
    TAdminPasswordService::SetPassword(kPassword);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    kitchen_ = std::make_unique<TTcpPrinterDouble>();
    TPrinterProfile p;
    p.PrinterId = "p-hot";
    p.PrinterRole = "kitchen";
    p.ProfileCode = "hot";
    p.DisplayName = "Hot kitchen";
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = "127.0.0.1";
    p.ConnectionValue2 = std::to_string(kitchen_->Port());
    p.IsEnabled = true;
    p.TextEncoding = "cp949";
    TPrinterProfileRepository::Upsert(p);
    SeedBoardDay();
  }
  void TearDown() override {
    host_.reset();
    dialogs_.reset();
    kitchen_.reset();
    TPrintPoolService::ResetForTests();
    SetUiDispatcher(nullptr);
    TAppPrinterManager::SetConfirmDeadlineForTests(0);
    TAppPrinterManager::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TServerSessionService::ResetForTests();
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  TfrmOrdersMain* Board() {
    host_ = std::make_unique<QWidget>();
    host_->resize(1280, 800);
    board_ = new TfrmOrdersMain(host_.get());
    board_->setGeometry(0, 0, 1280, 800);
    host_->show();
    Pump();
    board_->ReloadData();
    return board_;
  }
  void Role(const char* role) {
    TServerSessionService::SetAppSetting("multi_pos_role", role);
    TMultiPosSettingsService::ResetForTests();
  }
  std::string Sql(const std::string& sql) { return TrimText(SqliteShell(DbPath(), sql)); }
  std::string StatusInDb(const std::string& id) {
    return Sql("SELECT order_status FROM orders WHERE order_id = '" + id + "';");
  }
  std::string LogsInDb(const std::string& id) {
    return Sql("SELECT coalesce(from_status, '-') || '>' || to_status || '|' || coalesce(remark, '') || '|' || "
               "sync_status FROM order_status_logs WHERE order_id = '" + id + "' ORDER BY rowid;");
  }
  int DialogsWith(const std::string& text) const {
    int n = 0;
    for (const auto& d : dialogs_->Shown) n += ContainsText(d.Text, text) ? 1 : 0;
    return n;
  }
  // Taps the button while the password prompt is answered.
  void TapWithPassword(TAppBaseButton* button, const std::string& digits, int* prompts = nullptr) {
    auto live = std::make_shared<bool>(true);
    WhenModalShows<TfrmAdminPasswordPrompt>([live, digits, prompts](TfrmAdminPasswordPrompt* p) {
      if (!*live) return;
      if (prompts) ++*prompts;
      if (digits.empty()) {
        Tap(p->CancelButton());
        return;
      }
      for (char c : digits) Tap(p->DigitButton(c - '0'));
      Tap(p->OkButton());
      Pump();
      // A wrong password keeps the prompt open: give up.
      if (p->isVisible()) Tap(p->CancelButton());
    });
    Tap(button);
    Pump();
    *live = false;
  }
  // Taps Order Sheet and answers the print choice with the button the
  // picker returns; records which choices were offered.
  std::vector<std::string> OrderSheet(std::function<TAppTileButton*(TfrmPrintSelectionPopup*)> pick) {
    std::vector<std::string> offered;
    WhenModalShows<TAppPopupHostForm>([&offered, pick](TAppPopupHostForm* host) {
      auto* p = host->findChild<TfrmPrintSelectionPopup*>();
      if (!p) return;
      for (TAppTileButton* b : {p->CustomerReceiptButton(), p->InterimBillButton(), p->KitchenButton()})
        if (b->isVisible()) offered.push_back(FromQ(b->Caption()));
      Tap(pick(p));
    });
    Tap(board_->OrderSheetButton());
    Pump();
    return offered;
  }

  // The kitchen tickets of the order the board last cancelled that went to
  // the printer, as the kitchen reads them.
  static std::string VoidsPrinted(TTcpPrinterDouble& printer) {
    std::string voids;
    for (const TPrinterSession& session : printer.Sessions()) {
      if (!session.IsJob()) continue;
      const std::vector<uint8_t> text = EscPosText(TokenizeEscPos(session.Bytes));
      const std::string printed(text.begin(), text.end());
      if (ContainsText(printed, "VOID")) voids += printed;
    }
    return voids;
  }
  // Points the hot kitchen's profile at the printer.
  static void HotKitchenAt(const TTcpPrinterDouble& printer) {
    Exec("UPDATE printer_profiles SET connection_value2 = :port WHERE printer_id = 'p-hot'",
         {{"port", std::to_string(printer.Port())}});
  }
  // The order's lines went to the hot kitchen when it was placed.
  static void SentToTheKitchen(const std::string& orderId, const std::string& route = "hot") {
    for (const auto& line : TOrderRepository().LoadCartLines(orderId, false))
      TKitchenPrintRepository().InsertSnapshot(orderId, TKitchenPrintService::LineKey(*line), route);
  }

  TFakeClock clock_;
  TQtUiDispatcher dispatcher_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  std::unique_ptr<TTcpPrinterDouble> kitchen_;
  std::unique_ptr<QWidget> host_;
  TfrmOrdersMain* board_ = nullptr;
};

struct TFlowCase {
  const char* Order;
  std::vector<std::pair<std::string, std::string>> Steps;  // caption tapped, status written
  bool StaysWorking;
};

// An order of the largest amount keeps its first digits on its row card,
// in the detail's total and on its line: made smaller, then ended with "…".
TEST_F(OrdersBoardActionsTest, TheLargestAmountKeepsItsFirstDigitsInTheListAndTheDetail) {
  BoardOrder({"o-gold", "0021", "PENDING", "TAKEOUT", "pos", "pending", kMaxAmountMinor});
  BoardOrderItem("i-gold", "o-gold", "m-gold", "Gold set", 1, kMaxAmountMinor, 1);
  TfrmOrdersMain* board = Board();
  ASSERT_TRUE(TapBoardRow(board, "o-gold"));
  QListWidget* list = board->WorkingList();
  QRect rowRect;
  for (int i = 0; i < list->count(); ++i)
    if (board->Rows()[static_cast<size_t>(list->item(i)->data(Qt::UserRole).toInt())].UniqueId == "o-gold")
      rowRect = list->visualItemRect(list->item(i));
  ASSERT_FALSE(rowRect.isEmpty());
  TRecordingPaintDevice device(list->viewport()->size());
  list->viewport()->render(&device);
  EXPECT_TRUE(PaintsAmountKeepingItsStart(device, rowRect, FormatMoney(kMaxAmountMinor))) << "the row card";
  EXPECT_TRUE(LabelKeepsAmountStart(board->TotalLabel())) << FromQ(board->TotalLabel()->text());
  ASSERT_EQ(board->ItemRenderer().RowCount(), 1);
  auto* price = board->ItemRenderer().Row(0)->findChild<QLabel*>(TOrderItemViewRenderer::kPriceLabel);
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(FromQ(price->text()), FormatMoney(kMaxAmountMinor));
  EXPECT_TRUE(LabelKeepsAmountStart(price)) << "the line's amount";
  SaveScreenshot(board, "orders-board-largest-amount");
}

TEST_F(OrdersBoardActionsTest, StatusStepsWriteEachStatusWithItsLogRow) {
  const TFlowCase flows[] = {
      {"o-pending",
       {{"Confirm Order", "CONFIRMED"}, {"Start Cooking", "COOKING"}, {"Finish Cooking", "READY"},
        {"Pickup Complete", "PICKED_UP"}},
       false},
      {"o-ready-dlv", {{"Dispatch", "DISPATCHED"}, {"Pickup Complete", "PICKED_UP"}, {"Delivery Complete", "DELIVERED"}},
       false},
      {"o-cooking", {{"Finish Cooking", "READY"}, {"Serve Complete", "SERVED"}}, false},
  };
  TfrmOrdersMain* b = Board();
  for (const TFlowCase& flow : flows) {
    SCOPED_TRACE(flow.Order);
    std::string from = StatusInDb(flow.Order);
    std::string expectedLogs;
    for (const auto& [caption, status] : flow.Steps) {
      ASSERT_TRUE(TapBoardRow(b, flow.Order)) << "before " << status;
      ASSERT_FALSE(b->NextStatusButton()->isHidden());
      EXPECT_EQ(FromQ(b->NextStatusButton()->Caption()), caption);
      EXPECT_EQ(b->ActionBar()->height(), TfrmOrdersMain::kBarHeightWithStep);
      EXPECT_EQ(b->NextStatusButton()->geometry(), QRect(0, 60, b->ActionBar()->width(), 44));
      Tap(b->NextStatusButton());
      Pump();
      EXPECT_EQ(StatusInDb(flow.Order), status);
      if (!expectedLogs.empty()) expectedLogs += "\n";
      expectedLogs += from + ">" + status + "|Status changed via Order Management UI|local_only";
      from = status;
    }
    EXPECT_EQ(LogsInDb(flow.Order), expectedLogs);
    EXPECT_EQ(Sql("SELECT sync_status FROM orders WHERE order_id = '" + std::string(flow.Order) + "';"), "local_only");
    const std::vector<std::string> working = BoardListIds(b, b->WorkingList());
    EXPECT_EQ(std::find(working.begin(), working.end(), flow.Order) != working.end(), flow.StaysWorking);
    // Completed, it offers no further step.
    Tap(b->ExpandButton());
    if (!b->CompletedExpanded()) Tap(b->ExpandButton());
    ASSERT_TRUE(TapBoardRow(b, flow.Order));
    EXPECT_TRUE(b->NextStatusButton()->isHidden());
    EXPECT_EQ(b->ActionBar()->height(), TfrmOrdersMain::kBarHeight);
  }
  EXPECT_NE(Sql("SELECT completed_at FROM orders WHERE order_id = 'o-pending';"), "");
  EXPECT_NE(Sql("SELECT confirmed_at FROM orders WHERE order_id = 'o-pending';"), "");
  EXPECT_EQ(DialogsWith("Failed"), 0);
  // The table session shows Order Sheet and Help; its step is its order's.
  ASSERT_TRUE(TapBoardRow(b, "to-5"));
  EXPECT_FALSE(b->OrderSheetButton()->isHidden());
  EXPECT_FALSE(b->HelpButton()->isHidden());
  EXPECT_TRUE(b->ViewOrderButton()->isHidden());
  EXPECT_TRUE(b->CancelButton()->isHidden());
  EXPECT_EQ(FromQ(b->NextStatusButton()->Caption()), "Confirm Order");
  SaveScreenshot(host_.get(), "orders_board_actions_table_session");
}

TEST_F(OrdersBoardActionsTest, AStatusWriteThatFailsSaysSoAndLeavesTheBoard) {
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  Exec("DELETE FROM orders WHERE order_id = 'o-confirmed'");
  Tap(b->NextStatusButton());
  Pump();
  EXPECT_EQ(DialogsWith("Failed to save order status.\r\nOrder was not found: o-confirmed"), 1);
  EXPECT_NE(ReadLog().find("Orders.StatusAction: ERROR std::runtime_error: Order was not found: o-confirmed"),
            std::string::npos);
  EXPECT_EQ(b->SelectedRow()->UniqueId, "o-confirmed") << "not reloaded";
}

TEST_F(OrdersBoardActionsTest, CancelAsksChecksThePasswordAndPrintsTheVoidSlip) {
  // The lines went to the hot kitchen when the order was placed.
  TCartLineList lines = TOrderRepository().LoadCartLines("o-pending", false);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines)
    TKitchenPrintRepository().InsertSnapshot("o-pending", TKitchenPrintService::LineKey(*line), "hot");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-pending"));
  ASSERT_FALSE(b->CancelButton()->isHidden());

  // No to the question: nothing asked, nothing written.
  dialogs_->Answers.push_back(mrNo);
  int prompts = 0;
  TapWithPassword(b->CancelButton(), kPassword, &prompts);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(StatusInDb("o-pending"), "PENDING");
  // Yes, then Cancel on the password prompt.
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), "", &prompts);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(StatusInDb("o-pending"), "PENDING");
  EXPECT_EQ(kitchen_->JobCount(), 0u);
  // Yes and the password: cancelled, logged, and the kitchen's void slip.
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword, &prompts);
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(DialogsWith("Are you sure you want to cancel this order?"), 3);
  EXPECT_EQ(StatusInDb("o-pending"), "CANCELLED");
  EXPECT_NE(Sql("SELECT cancelled_at FROM orders WHERE order_id = 'o-pending';"), "");
  EXPECT_EQ(LogsInDb("o-pending"), "PENDING>CANCELLED|Order cancelled via Order Management UI|local_only");
  ASSERT_TRUE(kitchen_->WaitForJobs(1));
  const std::vector<TEscPosToken> tokens = TokenizeEscPos(kitchen_->JobBytes());
  const std::vector<uint8_t> text = EscPosText(tokens);
  const std::string printed(text.begin(), text.end());
  EXPECT_NE(printed.find("VOID"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Cafe Latte"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Cheese cake"), std::string::npos) << printed;
  EXPECT_EQ(tokens.front().Name, "ESC @");
  EXPECT_EQ(DialogsWith("kitchen void slip did not print"), 0);
  // Reloaded: the order is with the completed ones now.
  const std::vector<std::string> completed = BoardListIds(b, b->CompletedList());
  EXPECT_NE(std::find(completed.begin(), completed.end(), "o-pending"), completed.end());
}

// With kitchen printing off no VOID is tried. On, a printer that refuses
// the connection does not hold the cancel: the VOID was queued, and the
// print pool lists it as a failed print with its bytes (the main window's
// toast and badge come from there), the board saying nothing of it. A line
// whose kitchen has no printer any more leaves nothing to queue: the board
// says so.
TEST_F(OrdersBoardActionsTest, CancelWithKitchenPrintingOffOrAFailingPrinter) {
  std::vector<std::string> told;
  TPrintPoolService::SetFailureHandler([&told](const std::string& kind, const std::string& ref,
                                               const std::string&) { told.push_back(kind + "|" + ref); });
  TOrderPrintSettingsService::SetKitchenPrintEnabled(false);
  SentToTheKitchen("o-ready-take");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-ready-take"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-ready-take"), "CANCELLED");
  EXPECT_EQ(kitchen_->JobCount(), 0u) << "no void attempted";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM print_pool_journal;"), "0");
  EXPECT_EQ(DialogsWith("kitchen void slip did not print"), 0);

  // On, with the kitchen printer refusing: cancelled all the same, and listed.
  TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
  kitchen_->Refuse();
  SentToTheKitchen("o-ready-dlv");
  ASSERT_TRUE(TapBoardRow(b, "o-ready-dlv"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-ready-dlv"), "CANCELLED");
  ASSERT_TRUE(PumpUntil([&told] { return !told.empty(); }, 30000));
  EXPECT_EQ(told, std::vector<std::string>{"kitchen_void|o-ready-dlv"});
  EXPECT_EQ(Sql("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || status FROM print_failures;"),
            "kitchen_void|o-ready-dlv|p-hot|failed");
  std::string bytes;
  ASSERT_TRUE(Base64Decode(Sql("SELECT payload_b64 FROM print_failures;"), bytes));
  EXPECT_TRUE(ContainsText(bytes, "Cheese cake")) << bytes;
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM print_pool_journal;"), "0");
  EXPECT_EQ(DialogsWith("kitchen void slip did not print"), 0) << "queued, not refused";

  // A line sent to a kitchen whose printer is gone: nothing to queue, and said.
  Exec("DELETE FROM print_failures");
  SentToTheKitchen("o-confirmed", "bar");
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-confirmed"), "CANCELLED");
  EXPECT_EQ(DialogsWith("The order is cancelled. The kitchen void slip did not print. Tell the kitchen about the "
                        "cancellation.\r\n\r\nKitchen printer (bar) is not available."),
            1);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM print_pool_journal;") + Sql("SELECT COUNT(*) FROM print_failures;"), "00");
}

// An unpaid order cancelled on the board, its kitchen ticket printed
// before (a kiosk order, a web order, a guest QR order): the VOID ticket is
// journalled in the cancel's own write (the sqlite3 shell reads it while the
// printer holds its answer, the board waiting for nothing) and goes to the
// kitchen printer once that committed. A printer that never confirms it
// leaves it a failed print with its bytes; with printing stopped before the
// cancel (the program closing), the next start lists it.
TEST_F(OrdersBoardActionsTest, ACancelledOrdersVoidTicketIsJournalledWithTheCancelAndPrintedOrListed) {
  BoardOrderItem("i-qr", "o-cooking", "m-cake", "Cheese cake", 3, 6000, 1);
  enum TCase { Printed, NotConfirmed, StoppedFirst };
  const struct {
    TCase Case;
    const char* Order;
    const char* Line;
  } cases[] = {{Printed, "o-pending", "Cafe Latte"},
               {NotConfirmed, "o-ready-dlv", "Cheese cake"},
               {StoppedFirst, "o-cooking", "Cheese cake"}};
  TfrmOrdersMain* b = Board();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Order);
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    std::vector<std::string> told;
    TPrintPoolService::SetFailureHandler([&told](const std::string& kind, const std::string& ref,
                                                 const std::string&) { told.push_back(kind + "|" + ref); });
    TTcpPrinterDouble printer;
    HotKitchenAt(printer);
    SentToTheKitchen(c.Order);
    dialogs_->Shown.clear();
    if (c.Case == StoppedFirst) TPrintPoolService::ShutdownAtExit(0);
    if (c.Case == Printed) printer.HoldAnswers();
    if (c.Case == NotConfirmed) {
      printer.SetScript(TStatusScript::Quiet());
      TAppPrinterManager::SetConfirmDeadlineForTests(500);
    }
    ASSERT_TRUE(TapBoardRow(b, c.Order));
    dialogs_->Answers.push_back(mrYes);
    TapWithPassword(b->CancelButton(), kPassword);
    EXPECT_EQ(StatusInDb(c.Order), "CANCELLED");
    const std::string journal = "kitchen_void|" + std::string(c.Order) + "|p-hot";
    if (c.Case == Printed) {
      ASSERT_TRUE(printer.WaitForHeldAnswers());
      EXPECT_EQ(Sql("SELECT job_kind || '|' || ref_id || '|' || printer_id FROM print_pool_journal;"), journal)
          << "in the file with the cancel, before the printer confirmed it";
      printer.ReleaseAnswers();
    }
    if (c.Case == StoppedFirst) {
      EXPECT_EQ(Sql("SELECT job_kind || '|' || ref_id || '|' || printer_id FROM print_pool_journal;"), journal);
      // The next start.
      TPrintPoolService::ResetForTests();
      TPrintPoolService::SetFailureHandler([&told](const std::string& kind, const std::string& ref,
                                                   const std::string&) { told.push_back(kind + "|" + ref); });
      EXPECT_EQ(TPrintPoolService::RecoverUnprintedJobs(), 1);
    }
    ASSERT_TRUE(PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }, 30000));
    TPrintPoolService::DrainNow();
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM print_pool_journal;"), "0");
    const std::string listed = Sql("SELECT job_kind || '|' || ref_id || '|' || status FROM print_failures;");
    const std::string voids = VoidsPrinted(printer);
    if (c.Case == Printed) {
      EXPECT_TRUE(ContainsText(voids, c.Line)) << voids;
      EXPECT_EQ(listed, "");
      EXPECT_TRUE(told.empty());
    } else {
      EXPECT_EQ(listed, "kitchen_void|" + std::string(c.Order) + "|failed");
      EXPECT_EQ(told, std::vector<std::string>{"kitchen_void|" + std::string(c.Order)});
      std::string bytes;
      ASSERT_TRUE(Base64Decode(Sql("SELECT payload_b64 FROM print_failures;"), bytes));
      EXPECT_TRUE(ContainsText(bytes, "VOID")) << bytes;
      EXPECT_TRUE(ContainsText(bytes, c.Line)) << bytes;
      if (c.Case == StoppedFirst) EXPECT_EQ(voids, "") << "nothing printed by itself";
    }
    EXPECT_EQ(DialogsWith("did not print"), 0) << "the void was queued, not refused";
    TAppPrinterManager::SetConfirmDeadlineForTests(0);
    Exec("DELETE FROM print_failures");
  }
}

// The VOID ticket's journal row is part of the cancel's write: one the file
// refuses leaves the order as it was, said, and nothing goes to the kitchen.
TEST_F(OrdersBoardActionsTest, AVoidThatCannotBeJournalledLeavesTheOrderUncancelled) {
  SentToTheKitchen("o-pending");
  Exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON print_pool_journal BEGIN SELECT RAISE(ABORT, 'disk full'); "
       "END");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-pending"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-pending"), "PENDING");
  EXPECT_EQ(LogsInDb("o-pending"), "");
  EXPECT_EQ(DialogsWith("Failed to save order cancellation.\r\n"), 1);
  EXPECT_EQ(DialogsWith("disk full"), 0) << "the program's words, not the database's";
  EXPECT_EQ(TPrintPoolService::PendingCount(), 0);
  EXPECT_EQ(kitchen_->JobCount(), 0u);
  // The journal back: the cancel goes through with its VOID.
  Exec("DROP TRIGGER refuse_journal");
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-pending"), "CANCELLED");
  ASSERT_TRUE(kitchen_->WaitForJobs(1));
  EXPECT_TRUE(ContainsText(VoidsPrinted(*kitchen_), "Cheese cake"));
}

// The kitchen ticket printed at once from the order sheet waits for the
// printer on a worker while the board is served; what the board then says
// is what the printer confirmed. (A cancel's VOID goes through the print
// pool and waits for nothing.)
TEST_F(OrdersBoardActionsTest, TheOrderSheetsKitchenTicketWaitsForThePrinterOffTheUiThreadAndTellsWhatItConfirmed) {
  const TUiWaitPrinter::TAnswer answers[] = {TUiWaitPrinter::Confirms, TUiWaitPrinter::NeverAnswers,
                                             TUiWaitPrinter::UserCancels};
  TfrmOrdersMain* b = Board();
  for (const TUiWaitPrinter::TAnswer answer : answers) {
    const bool confirmed = answer == TUiWaitPrinter::Confirms;
    SCOPED_TRACE(static_cast<int>(answer));
    TUiWaitPrinter printer(answer);
    HotKitchenAt(printer.Printer);
    dialogs_->Shown.clear();
    ASSERT_TRUE(TapBoardRow(b, "o-pending"));
    WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* f) {
      Tap(f->PrintButton());
      Pump();
      Tap(f->CloseButton());
    });
    OrderSheet([](TfrmPrintSelectionPopup* p) { return p->KitchenButton(); });
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
    ASSERT_FALSE(dialogs_->Shown.empty());
    EXPECT_EQ(dialogs_->Shown.back().Text,
              confirmed ? "Sent to the printer." : "Failed to print the kitchen ticket for Hot kitchen.");
  }
}

TEST_F(OrdersBoardActionsTest, CancelIsGuardedOnASubTerminalToo) {
  Role("sub");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  int prompts = 0;
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), "", &prompts);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(StatusInDb("o-confirmed"), "CONFIRMED");
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), "1111", &prompts);
  EXPECT_EQ(StatusInDb("o-confirmed"), "CONFIRMED") << "a wrong password cancels nothing";
}

TEST_F(OrdersBoardActionsTest, AStalePaidFlagGetsThePaidMessageAndAReload) {
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  ASSERT_FALSE(b->CancelButton()->isHidden());
  Exec("UPDATE orders SET payment_status = 'paid' WHERE order_id = 'o-confirmed'");
  int prompts = 0;
  TapWithPassword(b->CancelButton(), kPassword, &prompts);
  EXPECT_EQ(DialogsWith("A paid order cannot be cancelled here.\r\n\r\nRefund it in [Sales history]."), 1);
  EXPECT_EQ(DialogsWith("Are you sure"), 0);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(StatusInDb("o-confirmed"), "CONFIRMED");
  // Reloaded: the row is paid now and offers no Cancel.
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  EXPECT_TRUE(b->SelectedRow()->IsPaid);
  EXPECT_TRUE(b->CancelButton()->isHidden());
}

TEST_F(OrdersBoardActionsTest, TheOrderSheetOffersWhatTheOrderAndTheTerminalAllow) {
  TfrmOrdersMain* b = Board();
  // An unpaid order's customer receipt is refused.
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  EXPECT_EQ(OrderSheet([](TfrmPrintSelectionPopup* p) { return p->CustomerReceiptButton(); }),
            (std::vector<std::string>{"Customer Receipt", "Kitchen Order Ticket"}));
  EXPECT_EQ(DialogsWith("Only paid orders can be reprinted as customer receipts."), 1);
  // Closing the choice prints nothing.
  OrderSheet([](TfrmPrintSelectionPopup* p) { return p->CloseButton(); });
  EXPECT_EQ(DialogsWith("Only paid orders"), 1);

  // The kitchen ticket on the main terminal: previewed with the direct print.
  ASSERT_TRUE(TapBoardRow(b, "o-pending"));
  std::vector<std::string> preview;
  WhenModalShows<TfrmReceiptPreview>([&preview](TfrmReceiptPreview* f) {
    preview = f->Lines();
    Tap(f->PrintButton());
    Pump();
    Tap(f->CloseButton());
  });
  EXPECT_EQ(OrderSheet([](TfrmPrintSelectionPopup* p) { return p->KitchenButton(); }),
            (std::vector<std::string>{"Customer Receipt", "Kitchen Order Ticket"}));
  EXPECT_EQ(b->KitchenReprintOrderId(), "o-pending");
  EXPECT_FALSE(b->KitchenReprintIsTable());
  std::string all;
  for (const std::string& l : preview) all += l + "\n";
  EXPECT_NE(all.find("Cafe Latte"), std::string::npos) << all;
  ASSERT_TRUE(kitchen_->WaitForJobs(1));
  const std::vector<uint8_t> text = EscPosText(TokenizeEscPos(kitchen_->JobBytes()));
  EXPECT_NE(std::string(text.begin(), text.end()).find("Cheese cake"), std::string::npos);

  // A paid order's customer receipt, its amount above 2^31 in full.
  Tap(b->ExpandButton());
  ASSERT_TRUE(TapBoardRow(b, "o-big"));
  WhenModalShows<TfrmReceiptPreview>([&preview](TfrmReceiptPreview* f) {
    preview = f->Lines();
    Tap(f->CloseButton());
  });
  OrderSheet([](TfrmPrintSelectionPopup* p) { return p->CustomerReceiptButton(); });
  all.clear();
  for (const std::string& l : preview) all += l + "\n";
  EXPECT_NE(all.find("Catering set"), std::string::npos) << all;
  EXPECT_NE(all.find("3,000,000,000"), std::string::npos) << all;
  EXPECT_EQ(DialogsWith("Only paid orders"), 1);

  // A table session on the main terminal: the interim bill, not the receipt.
  ASSERT_TRUE(TapBoardRow(b, "to-5"));
  WhenModalShows<TfrmReceiptPreview>([&preview](TfrmReceiptPreview* f) {
    preview = f->Lines();
    Tap(f->CloseButton());
  });
  EXPECT_EQ(OrderSheet([](TfrmPrintSelectionPopup* p) { return p->InterimBillButton(); }),
            (std::vector<std::string>{"Interim bill", "Kitchen Order Ticket"}));
  all.clear();
  for (const std::string& l : preview) all += l + "\n";
  EXPECT_NE(all.find("Pasta"), std::string::npos) << all;
  EXPECT_NE(all.find("21,000"), std::string::npos) << all;
}

TEST_F(OrdersBoardActionsTest, OnASubTerminalNoInterimBillAndNoDirectKitchenPrint) {
  Role("sub");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "to-5"));
  bool previewed = false;
  WhenModalShows<TfrmReceiptPreview>([&previewed](TfrmReceiptPreview* f) {
    previewed = true;
    Tap(f->CloseButton());
  });
  EXPECT_EQ(OrderSheet([](TfrmPrintSelectionPopup* p) { return p->KitchenButton(); }),
            (std::vector<std::string>{"Kitchen Order Ticket"}));
  EXPECT_TRUE(previewed);
  EXPECT_EQ(b->KitchenReprintOrderId(), "") << "no direct print offered";
}

TEST_F(OrdersBoardActionsTest, HelpShowsTheActiveTableSessionPage) {
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "to-5"));
  std::string caption, text;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* help = host->findChild<TfrmTableOrderHelp*>();
    if (!help) return;
    caption = FromQ(help->Caption());
    text = FromQ(help->TextLabel()->text());
    Tap(host->CloseButton());
  });
  Tap(b->HelpButton());
  Pump();
  EXPECT_EQ(caption, "Active Table Session Help");
  EXPECT_TRUE(StartsWith(text, "■ Overview\nActive table sessions appear")) << text;
}

TEST_F(OrdersBoardActionsTest, TheBarsButtonsShareItsWidth) {
  // On the board: three buttons share the bar's width with 12 between them.
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-confirmed"));
  const int width = b->ActionBar()->width();
  EXPECT_EQ(b->OrderSheetButton()->x(), 0);
  EXPECT_EQ(b->ViewOrderButton()->x(), b->OrderSheetButton()->geometry().right() + 1 + 12);
  EXPECT_EQ(b->CancelButton()->geometry().right() + 1, width);
  EXPECT_EQ(b->CancelButton()->y(), 8);
  EXPECT_EQ(b->OrderSheetButton()->height(), 44);
}

}  // namespace
}  // namespace varnel::test
