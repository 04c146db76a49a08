// Closing the main window: the question, and on Yes the window's work
// brought to rest in order (the hub told the main's stop began, so it takes
// no sub's order; clock, table edit lock, print pool, web orders, channel
// collection), each step in the log, and the monitor remembered. A terminate
// signal tells the hub at once, before the open modals close.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include "core/AppCrypto.h"
#include "hub/LocalHubEditLockService.h"
#include "core/ProgramStop.h"
#include "core/SchemaUpgrade.h"
#include "core/StoreContextService.h"
#include "data/SalesEntryTypes.h"
#include "payments/VanBootstrap.h"
#include "payments/VanProviderRegistry.h"
#include "payments/recovery/PaymentRecoveryService.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintFailureRepository.h"
#include "printing/screens/untReceiptPreview.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/payment/untPaymentPopup.h"
#include "screens/sales/untSalesMain.h"
#include "screens/sales/SalesTestSupport.h"
#include "shell/MainWindowFixture.h"
#include "support/DaouAgentDouble.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "tables/TableLayoutRepository.h"
#include "ui/AppForm.h"
#include "ui/AppMessageDialog.h"
#include "ui/AppWaitDialog.h"
#include "ui/TextHelpers.h"

namespace varnel::test {
namespace {

// Runs the call when the watched widget gets an event of the type.
class TEventWatch : public QObject {
 public:
  TEventWatch(QObject* watched, QEvent::Type type, std::function<void()> call)
      : type_(type), call_(std::move(call)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) call_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> call_;
};

class MainWindowCloseTest : public MainWindowFixture {
 protected:
  std::vector<std::string> LogLinesWith(const std::string& part) const {
    std::vector<std::string> lines;
    for (const auto& line : SplitLines(ReadLog()))
      if (ContainsText(line, part)) lines.push_back(line.substr(line.find(part)));
    return lines;
  }
  // Where the hub was told the main's stop began among the services' calls; -1 when it was not.
  int HubStopAt() const {
    for (size_t i = 0; i < services_.Calls.size(); ++i)
      if (services_.Calls[i] == "BeginHubStop") return static_cast<int>(i);
    return -1;
  }
  // Where the first wait for the print pool was; -1 when there was none.
  int PrintPoolWaitAt() const {
    for (size_t i = 0; i < services_.Calls.size(); ++i)
      if (StartsWith(services_.Calls[i], "WaitForPendingPrintJobs")) return static_cast<int>(i);
    return -1;
  }
  // The closing calls the services were asked, in order.
  std::vector<std::string> ClosingCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : services_.Calls)
      for (const char* name : {"WaitForPendingPrintJobs", "DiscardPendingPrintJobs", "ShutdownWebOrders",
                               "StopChannelReviewsAutoCollect", "StopChannelSalesAutoCollect"})
        if (StartsWith(c, name)) out.push_back(c);
    return out;
  }
  // A generous bound, so a signal that leaves modals open still ends the
  // test: after 15 s the timer rejects whatever modal is open.
  static void BoundOpenModals(QTimer& bound) {
    bound.setInterval(100);
    QObject::connect(&bound, &QTimer::timeout, [] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    });
    QTimer::singleShot(15000, &bound, qOverload<>(&QTimer::start));
  }
  // The step names of the close query's log, without their times.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    for (std::string line : LogLinesWith("Main.HandleFormCloseQuery: ")) {
      const size_t timed = line.find(" (");
      out.push_back(timed == std::string::npos ? line : line.substr(0, timed));
    }
    return out;
  }
};

TEST_F(MainWindowCloseTest, NoLeavesTheProgramRunningWithEveryServiceUntouched) {
  TfrmMain& w = Shown();
  w.tmrClock->start();
  services_.Clear();
  dialogs_->Answers = {IDNO};
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.tmrClock->isActive());
  EXPECT_FALSE(w.Closing());
  EXPECT_TRUE(ClosingCalls().empty());
  EXPECT_EQ(HubStopAt(), -1) << "the hub still takes the subs' orders";
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Text, "Exit the program?");
  EXPECT_EQ(dialogs_->Shown[0].Caption, "Confirm Exit");
  EXPECT_EQ(dialogs_->Shown[0].Flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(Steps(), (std::vector<std::string>{"Main.HandleFormCloseQuery: begin",
                                               "Main.HandleFormCloseQuery: confirm=False"}));
  w.tmrClock->stop();
}

TEST_F(MainWindowCloseTest, YesStopsTheWindowsWorkInOrderAndDiscardsWhatThePoolCouldNotPrint) {
  struct TCase {
    int Pending;
    std::vector<std::string> Calls;
  };
  const TCase cases[] = {
      {0, {"WaitForPendingPrintJobs(15000)", "ShutdownWebOrders", "StopChannelReviewsAutoCollect",
           "StopChannelSalesAutoCollect"}},
      {3, {"WaitForPendingPrintJobs(15000)", "DiscardPendingPrintJobs", "ShutdownWebOrders",
           "StopChannelReviewsAutoCollect", "StopChannelSalesAutoCollect"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pending);
    const size_t logged = Steps().size();
    TfrmMain& w = Shown();
    w.tmrClock->start();
    services_.Clear();
    services_.PendingPrintJobs = c.Pending;
    dialogs_->Shown.clear();
    dialogs_->Answers = {IDYES};
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.tmrClock->isActive()) << "no background job starts after a confirmed close";
    EXPECT_TRUE(w.Closing());
    EXPECT_EQ(ClosingCalls(), c.Calls);
    EXPECT_EQ(services_.Count("BeginHubStop"), 1);
    EXPECT_GE(HubStopAt(), 0);
    EXPECT_LT(HubStopAt(), PrintPoolWaitAt()) << "no sub's order is taken while the print pool empties";
    std::vector<std::string> steps = {"Main.HandleFormCloseQuery: begin", "Main.HandleFormCloseQuery: confirm=True",
                                      "Main.HandleFormCloseQuery: Hub.BeginStop",
                                      "Main.HandleFormCloseQuery: tmrClock.Enabled := False",
                                      "Main.HandleFormCloseQuery: SalesMain.DeactivateTableEditLock"};
    if (c.Pending > 0)
      steps.push_back("Main.HandleFormCloseQuery: PrintPool still pending=3 after 15000 ms — discarding with notify");
    for (const char* s : {"Main.HandleFormCloseQuery: PrintPool.WaitForPendingJobs",
                          "Main.HandleFormCloseQuery: WebOrder.Shutdown",
                          "Main.HandleFormCloseQuery: ReviewsAutoCollect.Stop",
                          "Main.HandleFormCloseQuery: SalesAutoCollect.Stop", "Main.HandleFormCloseQuery: done"})
      steps.push_back(s);
    const std::vector<std::string> all = Steps();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end()), steps);
    // A close after the confirmed one (the run loop ending) is not asked again.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(dialogs_->Shown.size(), 1u);
    window_.reset();
  }
}

// The question in the program's own message box over the window, answered by a tap.
TEST_F(MainWindowCloseTest, TheQuestionIsAnsweredByATapOnTheWindowsBox) {
  dialogs_.reset();
  InstallCardMessageBox();
  TfrmMain& w = Shown();
  auto tap = [](const std::string& caption) {
    WhenModalShows<TfrmAppMessageDialog>([caption](TfrmAppMessageDialog* box) {
      SaveScreenshot(box, "main_close_question");
      for (TAppTileButton* b : box->Buttons())
        if (FromQ(b->Caption()) == caption) Tap(b);
    });
  };
  tap("No");
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  tap("Yes");
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  UninstallCardMessageBox();
}

TEST_F(MainWindowCloseTest, AFailingServiceDoesNotStopTheClose) {
  TfrmMain& w = Shown();
  services_.Clear();
  services_.Raise = {"WaitForPendingPrintJobs", "ShutdownWebOrders"};
  dialogs_->Answers = {IDYES};
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ClosingCalls(), (std::vector<std::string>{"StopChannelReviewsAutoCollect", "StopChannelSalesAutoCollect"}));
  EXPECT_EQ(LogLinesWith("Main.HandleFormCloseQuery: done").size(), 1u);
}

TEST_F(MainWindowCloseTest, ASignalClosesWithoutTheQuestion) {
  TfrmMain& w = Shown();
  services_.Clear();
  w.CloseWithoutAsking();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(dialogs_->Shown.empty());
  EXPECT_EQ(ClosingCalls().size(), 4u);
  EXPECT_EQ(LogLinesWith("Main.HandleFormCloseQuery: confirm=True").size(), 1u);
}

// A terminate signal while modals are open: each ends through its own close,
// the innermost first; one that refuses is asked again, and the window
// stays open until it lets go. Then the window closes without the question.
TEST_F(MainWindowCloseTest, ASignalEndsTheOpenModalsFirstAndWaitsForOneThatRefuses) {
  TfrmMain& w = Shown();
  services_.Clear();
  TAppForm outer(&w);
  outer.setObjectName("frmOuter");
  int outerAsked = 0;
  bool windowOpenWhileRefused = true, hubStoppedUnderModal = true;
  outer.OnCloseQuery = [&](TAppForm*) {
    if (++outerAsked < 3) {
      windowOpenWhileRefused = windowOpenWhileRefused && w.isVisible() && !w.Closing();
      hubStoppedUnderModal = hubStoppedUnderModal && HubStopAt() >= 0;
      return false;
    }
    return true;
  };
  bool innerEnded = false;
  QTimer::singleShot(0, &outer, [&] {
    TAppForm inner(&outer);
    inner.setObjectName("frmInner");
    QTimer::singleShot(0, &inner, [&] { w.CloseOnSignal(); });
    // A generous bound, so a signal that leaves the modals open still ends the test.
    QTimer::singleShot(15000, &inner, [&] { inner.reject(); });
    EXPECT_EQ(inner.ShowModal(), mrCancel);
    innerEnded = true;
  });
  QTimer::singleShot(20000, &outer, [&] { outer.reject(); });
  EXPECT_EQ(outer.ShowModal(), mrCancel);
  EXPECT_TRUE(innerEnded);
  EXPECT_EQ(outerAsked, 3);
  EXPECT_TRUE(windowOpenWhileRefused) << "the window closed under a modal that refused";
  EXPECT_TRUE(hubStoppedUnderModal) << "the hub took orders while the modals closed";
  ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
  EXPECT_TRUE(w.Closing());
  EXPECT_TRUE(dialogs_->Shown.empty());
  EXPECT_EQ(ClosingCalls().size(), 4u);
  EXPECT_EQ(LogLinesWith("Main: terminate signal; closing the open frmInner first").size(), 1u);
  EXPECT_EQ(LogLinesWith("Main: terminate signal; closing the open frmOuter first").size(), 1u);
}

// A terminate signal while dialogs without an object name are open: the
// program's message box asking the close question, and a form showing a
// title. The log names each by its class (and its title), never by nothing.
TEST_F(MainWindowCloseTest, ASignalNamesTheOpenDialogItClosesThoughTheDialogHasNoName) {
  dialogs_.reset();
  InstallCardMessageBox();
  TfrmMain& w = Shown();
  services_.Clear();
  bool asked = false;
  WhenModalShows<TfrmAppMessageDialog>([&](TfrmAppMessageDialog*) {
    asked = true;
    TAppForm form(&w);
    form.SetCaption("Table 3");
    QTimer::singleShot(0, &form, [&] { w.CloseOnSignal(); });
    QTimer::singleShot(15000, &form, [&] { form.reject(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
  });
  QTimer bound;
  BoundOpenModals(bound);
  EXPECT_FALSE(w.close()) << "the question the signal closed answers No";
  EXPECT_TRUE(asked);
  ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
  EXPECT_EQ(LogLinesWith("Main: terminate signal; closing the open TAppForm \"Table 3\" first").size(), 1u)
      << ReadLog();
  EXPECT_EQ(LogLinesWith("Main: terminate signal; closing the open TfrmAppMessageDialog first").size(), 1u)
      << ReadLog();
  EXPECT_TRUE(LogLinesWith("closing the open  first").empty());
  EXPECT_EQ(ClosingCalls().size(), 4u);
  UninstallCardMessageBox();
}

// A terminate signal while a paid sale's completion page shows: the page
// closes as paid, the sale's last steps run (its receipt preview is closed
// too) and a new sale starts; only then does the window close.
TEST_F(MainWindowCloseTest, ASignalOnThePaidPageEndsTheSaleThenTheWindow) {
  AddLocalStore();
  SeedCafeCatalog();
  TfrmMain& w = Shown();
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_NE(sales, nullptr);
  sales->SalesFlow().Cart->AddItem("m-americano", "Americano", 4000, {}, 1, TTaxTreatment::ttTaxable, "");
  bool pageShown = false, windowOpenWhenPageClosed = false;
  std::string storedOnPage;
  WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
    Tap(p->FSmartCashButtons[1]);
    Tap(p->FWorkActionButton);
    pageShown = p->FCompleteWorkPanel->isVisible();
    storedOnPage = SqliteShell(DbPath(), "SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';");
    QObject::connect(p, &QDialog::finished, [&] { windowOpenWhenPageClosed = w.isVisible() && !w.Closing(); });
    w.CloseOnSignal();
  });
  QTimer bound;
  BoundOpenModals(bound);
  Tap(sales->btnPayment);
  EXPECT_TRUE(pageShown);
  EXPECT_EQ(storedOnPage, "1\n");
  EXPECT_TRUE(windowOpenWhenPageClosed) << "the window closed under the open page";
  ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(sales->SalesFlow().Cart->Lines.empty()) << "the sale's last steps ran";
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) || '|' || SUM(total_amount) FROM orders WHERE payment_status = "
                                  "'paid';"),
            "1|4000\n");
  EXPECT_GE(LogLinesWith("Main: terminate signal; closing the open frmPaymentPopup first").size(), 1u);
  EXPECT_EQ(ClosingCalls().size(), 4u);
}

// A terminate signal while the popup holds a card approving 2,000 of a
// 4,000 sale, through the manual terminal and through the Daou agent's
// double: nobody is asked, the payment is cancelled (the manual entry
// cancelled, the terminal's approval left for payment recovery), no pending
// order that nothing pays is left, and the window closes.
TEST_F(MainWindowCloseTest, ASignalDuringAPaymentNotYetCoveredCancelsItWithoutAsking) {
  struct TCase {
    const char* Name;
    bool Daou;
    const char* Attempt;  // approval | finalization | recovery
    const char* Order;    // the sale's order status afterwards
  };
  const TCase cases[] = {
      {"manual terminal", false, "cancelled|failed|none", "CANCELLED"},
      {"the Daou agent", true, "approved|pending|cancel_requested", "PENDING"},
  };
  AddLocalStore();
  SeedCafeCatalog();
  TVanProviderRegistry::Clear();
  TVanBootstrap::RegisterAllProviders();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramStopForTests();
    Exec("DELETE FROM payment_attempts");
    Exec("DELETE FROM van_terminals");
    TDaouAgentDouble agent;
    if (c.Daou) SaveCounterTerminal("daou_vc", "Daou", "1234567", "127.0.0.1", std::to_string(agent.Port()));
    dialogs_->Shown.clear();
    const size_t logged = ReadLog().size();
    TfrmMain& w = Shown();
    services_.Clear();
    TfrmSalesMain* sales = w.SalesScreen();
    ASSERT_NE(sales, nullptr);
    sales->SalesFlow().Cart->AddItem("m-americano", "Americano", 4000, {}, 1, TTaxTreatment::ttTaxable, "");
    const std::string order = sales->SalesFlow().OrderId;
    size_t approved = 0;
    bool popupOpenAtSignal = false;
    std::string cardStatus;
    WhenModalShows<TfrmPaymentPopup>([&](TfrmPaymentPopup* p) {
      Tap(p->FCardButton);
      p->Model().ClearInput();
      for (int key : {1, 10, 10, 10}) Tap(p->FKeypadButtons[static_cast<size_t>(key)]);  // 2,000 of 4,000
      Tap(p->FWorkActionButton);
      p->Model().WaitForCardResponse();
      Pump();
      approved = p->Model().ApprovedAttemptIds().size();
      cardStatus = p->Model().CardStatusText();
      popupOpenAtSignal = p->isVisible() && !p->Model().Completed();
      w.CloseOnSignal();
    });
    QTimer bound;
    BoundOpenModals(bound);
    Tap(sales->btnPayment);
    ASSERT_EQ(approved, 1u) << "the card approved 2,000: " << cardStatus;
    EXPECT_TRUE(popupOpenAtSignal);
    ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); })) << "the window closes";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dialogs_->Shown.empty()) << LastDialog();
    EXPECT_EQ(ClosingCalls().size(), 4u);
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT approval_status || '|' || finalization_status || '|' || recovery_status "
                                    "|| '|' || amount FROM payment_attempts;"),
              std::string(c.Attempt) + "|2000\n");
    std::vector<std::string> recovery;
    TPaymentRecoveryService::ListAttemptIdsNeedingRecovery(recovery);
    EXPECT_EQ(recovery.size(), c.Daou ? 1u : 0u) << "a terminal's approval waits in payment recovery";
    EXPECT_EQ(SqliteShell(DbPath(), "SELECT order_status || '|' || payment_status FROM orders WHERE order_id = '" +
                                        order + "';"),
              std::string(c.Order) + "|pending\n");
    // No pending order is left that neither a tender nor an approval in recovery could pay.
    EXPECT_EQ(SqliteShell(DbPath(), std::string("SELECT COUNT(*) FROM orders o WHERE upper(o.order_status) = "
                                                "'PENDING' AND NOT EXISTS (SELECT 1 FROM order_payments p WHERE "
                                                "p.order_id = o.order_id) AND NOT EXISTS (SELECT 1 FROM "
                                                "payment_attempts WHERE payment_attempts.order_id = o.order_id AND ") +
                                        kPaymentAttemptNeedsRecovery + ");"),
              "0\n");
    const std::string log = ReadLog().substr(logged);
    EXPECT_NE(log.find("Main: terminate signal; closing the open frmPaymentPopup first"), std::string::npos);
    EXPECT_NE(log.find("PaymentPopup: the program is stopping; the payment is cancelled and 1 approved card "
                       "attempt(s) handed on"),
              std::string::npos);
    window_.reset();
  }
  ResetProgramStopForTests();
}

// A terminate signal while a print waits for its printer, with its wait card
// up or in the quiet moment before it: the wait ends at once, not at the
// print's deadline (the test's own takes far less), the window closes only
// once the wait has ended, while the printer still keeps the job's answers
// back, and the print, its outcome unknown, is listed among the failed
// prints with its bytes.
TEST_F(MainWindowCloseTest, ASignalDuringAPrintsWaitEndsItAtOnceAndListsThePrint) {
  AddLocalStore();
  SeedCafeCatalog();
  TAppPrinterManager::SetConfirmDeadlineForTests(30000);
  // Unprobed: the one connection that holds answers back is the job's.
  TAppPrinterManager::SetStatusCheckEnabled(false);
  for (const bool onTheCard : {true, false}) {
    SCOPED_TRACE(onTheCard ? "on the card" : "before the card");
    ResetProgramStopForTests();
    Exec("DELETE FROM print_failures");
    const size_t logged = ReadLog().size();
    TTcpPrinterDouble printer;
    printer.HoldAnswers();
    UseTcpReceiptPrinter(printer.Port());
    TfrmMain& w = Shown();
    services_.Clear();
    TfrmSalesMain* sales = w.SalesScreen();
    ASSERT_NE(sales, nullptr);
    sales->SalesFlow().Cart->AddItem("m-americano", "Americano", 4000, {}, 1, TTaxTreatment::ttTaxable, "");
    WhenModalShows<TfrmPaymentPopup>([](TfrmPaymentPopup* p) {
      Tap(p->FSmartCashButtons[1]);
      Tap(p->FWorkActionButton);
      Tap(p->FCompleteConfirmButton);
    });
    bool heldAtSignal = false;
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
      // The job is at the printer, which keeps its answers back.
      if (!printer.WaitForHeldAnswers(0)) return;
      const bool card = TQtUserWait::Current() != nullptr;
      // Before the card: unless a loaded machine got the job there only after it showed.
      if (onTheCard && !card) return;
      signal.stop();
      heldAtSignal = true;
      EXPECT_TRUE(TQtUserWait::Waiting());
      if (card) EXPECT_EQ(FromQ(TQtUserWait::Current()->CaptionLabel()->text()), "Waiting for the printer...");
      w.CloseOnSignal();
    });
    WhenModalShows<TfrmReceiptPreview>([&](TfrmReceiptPreview* p) {
      signal.start(5);
      Tap(p->PrintButton());
    });
    // Where the window hides, no wait may be in progress under it.
    bool waitingAtHide = true;
    TEventWatch hidden(&w, QEvent::Hide, [&] { waitingAtHide = TQtUserWait::Waiting(); });
    QTimer bound;
    BoundOpenModals(bound);
    Tap(sales->btnPayment);
    // The printer keeps the answers back to the end: the window closes without them.
    ASSERT_TRUE(PumpUntil([&] { return !w.isVisible(); })) << "the window closes";
    signal.stop();
    EXPECT_TRUE(heldAtSignal) << "the signal came while the printer held the job's answers";
    EXPECT_FALSE(waitingAtHide) << "the window closed under the print's wait";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(ClosingCalls().size(), 4u);

    // Listed, with the bytes the printer was sent, its outcome unknown.
    ASSERT_TRUE(printer.WaitForQuiet(20000));
    std::vector<TPrintFailureRecord> failed;
    TPrintFailureRepository::ListFailed(0, failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].job_kind, "receipt");
    EXPECT_EQ(failed[0].printer_id, "p-receipt");
    EXPECT_EQ(failed[0].error_message,
              "The program closed while this print waited for the printer's confirmation. Check whether it came "
              "out, and print again only if it did not.");
    std::string payload;
    ASSERT_TRUE(Base64Decode(failed[0].payload_b64, payload));
    ASSERT_EQ(printer.JobCount(), 1u);
    const std::vector<uint8_t> sent = printer.JobBytes();
    EXPECT_EQ(payload, std::string(sent.begin(), sent.end()));
    const std::string log = ReadLog().substr(logged);
    EXPECT_NE(log.find("AppWaitDialog: the program is stopping; the wait is cancelled"), std::string::npos);
    EXPECT_NE(log.find("AppPrinterManager: the program is stopping while a print waited for its printer; its "
                       "outcome is unknown"),
              std::string::npos);
    EXPECT_EQ(log.find("no answer within"), std::string::npos) << "the deadline never decided";
    printer.ReleaseAnswers();
    window_.reset();
  }
  EXPECT_EQ(SqliteShell(DbPath(), "SELECT COUNT(*) FROM orders WHERE payment_status = 'paid';"), "2\n");
  TAppPrinterManager::SetConfirmDeadlineForTests(0);
  TAppPrinterManager::SetStatusCheckEnabled(true);
  ResetProgramStopForTests();
}

TEST_F(MainWindowCloseTest, TheWindowsMonitorIsRememberedForTheNextStart) {
  struct TCase {
    int Left;
    int Stored;
  };
  for (const TCase c : {TCase{0, 1}, TCase{1280, 2}}) {
    SCOPED_TRACE(c.Stored);
    TFakeScreens screens;
    screens.Add(0, 0, 1280, 800, 40, true);
    screens.Add(1280, 0, 1280, 800, 40, false);
    TfrmMain& w = Shown();
    w.move(c.Left + 40, 40);
    Pump();
    dialogs_->Answers = {IDYES};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(TStoreContextService::GetMainPosMonitor(), c.Stored);
    window_.reset();
  }
}

TEST_F(MainWindowCloseTest, ClosingReleasesTheTableEditLockForOtherTerminals) {
  TLocalHubEditLockService::ClearAll();
  AddLocalStore();
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  TfrmMain& w = Shown();
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_NE(sales, nullptr);
  TSalesEntryContext c;
  InitSalesEntryContext(c);
  c.Kind = kSalesEntryTable;
  c.TableId = table;
  c.TableName = "T1";
  c.GuestCount = 2;
  sales->OpenWithContext(c);
  ASSERT_TRUE(sales->EditLockHeld());
  nlohmann::ordered_json answer;
  int status = 0;
  EXPECT_FALSE(TLocalHubEditLockService::AcquireTableLocks(table, "", "sub-terminal-2", "Sub Two", answer, status));
  EXPECT_EQ(status, 409);

  dialogs_->Answers = {IDYES};
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(sales->EditLockHeld());
  EXPECT_TRUE(TLocalHubEditLockService::AcquireTableLocks(table, "", "sub-terminal-2", "Sub Two", answer, status))
      << answer.dump();
  TLocalHubEditLockService::ClearAll();
}

}  // namespace
}  // namespace varnel::test
