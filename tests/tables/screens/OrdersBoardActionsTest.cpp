// The orders board's buttons tapped as a cashier would, with the message
// boxes and the admin password answered from a script: the status steps of
// takeout, delivery and eat-in orders as the sqlite3 shell reads them back
// with their order_status_logs rows, cancelling with the password and the
// kitchen void slip read from the TCP printer double, a stale paid flag,
// the order sheet on main and sub terminals, and the bar's row of buttons.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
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

  TFakeClock clock_;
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

TEST_F(OrdersBoardActionsTest, CancelWithKitchenPrintingOffOrAFailingPrinter) {
  TOrderPrintSettingsService::SetKitchenPrintEnabled(false);
  TCartLineList lines = TOrderRepository().LoadCartLines("o-ready-take", false);
  for (const auto& line : lines)
    TKitchenPrintRepository().InsertSnapshot("o-ready-take", TKitchenPrintService::LineKey(*line), "hot");
  TfrmOrdersMain* b = Board();
  ASSERT_TRUE(TapBoardRow(b, "o-ready-take"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-ready-take"), "CANCELLED");
  EXPECT_EQ(kitchen_->JobCount(), 0u) << "no void attempted";
  EXPECT_EQ(DialogsWith("kitchen void slip did not print"), 0);

  // On, with the kitchen printer gone: cancelled all the same, and said.
  TOrderPrintSettingsService::SetKitchenPrintEnabled(true);
  kitchen_->Refuse();
  lines = TOrderRepository().LoadCartLines("o-ready-dlv", false);
  for (const auto& line : lines)
    TKitchenPrintRepository().InsertSnapshot("o-ready-dlv", TKitchenPrintService::LineKey(*line), "hot");
  ASSERT_TRUE(TapBoardRow(b, "o-ready-dlv"));
  dialogs_->Answers.push_back(mrYes);
  TapWithPassword(b->CancelButton(), kPassword);
  EXPECT_EQ(StatusInDb("o-ready-dlv"), "CANCELLED");
  EXPECT_EQ(DialogsWith("The order is cancelled. The kitchen void slip did not print.\r\n\r\n"), 1);
}

// The kitchen ticket printed at once from the order sheet, and a cancelled
// order's VOID, wait for the printer on a worker while the board is served;
// what the board then says is what the printer confirmed.
TEST_F(OrdersBoardActionsTest, KitchenPrintsWaitForThePrinterOffTheUiThreadAndTellWhatItConfirmed) {
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    const char* Cancelled;  // the order cancelled in this case
  } cases[] = {{TUiWaitPrinter::Confirms, "o-pending"},
               {TUiWaitPrinter::NeverAnswers, "o-ready-take"},
               {TUiWaitPrinter::UserCancels, "o-ready-dlv"}};
  TfrmOrdersMain* b = Board();
  for (const auto& c : cases) {
    const bool confirmed = c.Answer == TUiWaitPrinter::Confirms;
    SCOPED_TRACE(c.Cancelled);
    for (const auto& line : TOrderRepository().LoadCartLines(c.Cancelled, false))
      TKitchenPrintRepository().InsertSnapshot(c.Cancelled, TKitchenPrintService::LineKey(*line), "hot");
    {
      // The order sheet's kitchen ticket, from its preview.
      TUiWaitPrinter printer(c.Answer);
      Exec("UPDATE printer_profiles SET connection_value2 = :port WHERE printer_id = 'p-hot'",
           {{"port", std::to_string(printer.Port())}});
      dialogs_->Shown.clear();
      ASSERT_TRUE(TapBoardRow(b, c.Cancelled));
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
    {
      // The cancel's VOID.
      TUiWaitPrinter printer(c.Answer);
      Exec("UPDATE printer_profiles SET connection_value2 = :port WHERE printer_id = 'p-hot'",
           {{"port", std::to_string(printer.Port())}});
      dialogs_->Shown.clear();
      ASSERT_TRUE(TapBoardRow(b, c.Cancelled));
      dialogs_->Answers.push_back(mrYes);
      TapWithPassword(b->CancelButton(), kPassword);
      EXPECT_EQ(StatusInDb(c.Cancelled), "CANCELLED");
      EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
      EXPECT_EQ(DialogsWith("The order is cancelled. The kitchen void slip did not print.\r\n\r\nFailed to print "
                            "the void ticket for Hot kitchen."),
                confirmed ? 0 : 1);
    }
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
