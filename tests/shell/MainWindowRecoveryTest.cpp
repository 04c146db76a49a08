// The main window's payment check and notices: the badge and the held-sale
// reclaim behind it, the start-up warning once, the recovery menu with its
// three answers behind the admin password, and the toasts of failed prints,
// hub kitchen slips and interim bills, timed on the fake clock.
#include <QAction>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "core/AppCrypto.h"
#include "core/Database.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintFailureRepository.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "reports/QuickReportService.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsReceiptSection.h"
#include "shell/MainWindowFixture.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "support/TestUiDispatcher.h"
#include "tables/TableLayoutRepository.h"
#include "ui/QtUiDispatcher.h"
#include "ui/TouchInputDialog.h"

namespace varnel::test {
namespace {

// Builds a card attempt that is approved but not finalized, the state these tests put in the
// recovery list. The callers vary only the id, the order number, the order id and the amount; a
// blank order number is allowed and makes the menu fall back to the order id.
TRecoveryAttemptSummary Attempt(const std::string& id, const std::string& orderNo, const std::string& orderId,
                                int64_t amount) {
  TRecoveryAttemptSummary a;
  a.PaymentAttemptId = id;
  a.DisplayOrderNo = orderNo;
  a.OrderId = orderId;
  a.Amount = amount;
  a.PaymentMethod = "card";
  a.ApprovalStatus = "approved";
  a.FinalizationStatus = "pending";
  return a;
}

// Adds to the main window fixture an admin password, two open attempts, a lookup in the recovery
// menu and a scripted approval number. Dialog answers are armed before the action that opens the
// dialog, since the modal call returns only once it has been answered.
class MainWindowRecoveryTest : public MainWindowFixture {
 protected:
  // With the password stored here, AnswerPassword(kPassword) is accepted and AnswerPassword("") is
  // refused in the tests below.
  void SetUp() override {
    MainWindowFixture::SetUp();
    TAdminPasswordService::SetPassword(kPassword);
  }
  // Must run before Shown(), because the badge is read from CheckIds while the window comes up.
  // Recovery holds the attempts themselves. The second order number is two spaces on purpose: it
  // has to count as blank, so that its menu entry shows "order-2".
  void Attempts() {
    services_.Recovery = {Attempt("a1", "A&B-7", "order-1", 12000), Attempt("a2", "  ", "order-2", 5500)};
    services_.CheckIds = {"a1", "a2"};
  }
  // The menu's sub-item of the attempt's entry with that caption.
  QAction* MenuAction(TfrmMain& w, int entry, const std::string& caption) {
    // The actions are those of the menu last built. They stay usable after the menu is hidden,
    // which is how the tests trigger an answer without an open popup.
    const auto entries = w.mnuPaymentRecovery->actions();
    // The bound is checked before the entry is read, so an index past the end gives nullptr.
    // Negative indexes are not covered; callers pass 0 or 1.
    if (entry >= entries.size() || !entries[entry]->menu()) return nullptr;
    for (QAction* a : entries[entry]->menu()->actions())
      if (a->text().toStdString() == caption) return a;
    return nullptr;
  }
  // Only arms the answer; the dialog opens later, from the triggered menu action. The number is
  // captured by value because the lambda runs after this function has returned.
  static void EnterApprovalNo(const std::string& number) {
    WhenModalShows<TfrmTouchInputDialog>([number](TfrmTouchInputDialog* d) {
      d->Edit()->setText(QString::fromStdString(number));
      Tap(d->OkButton());
    });
  }
};

// The reclaim fails here in two ways, first by a returned result and then by an exception. Both
// must end in a log line and an updated badge, since a reclaim problem must not hide payments that
// wait for a check.
TEST_F(MainWindowRecoveryTest, TheBadgeCountsTheAttemptsAndTheHeldSaleReclaimNeverStopsIt) {
  Attempts();
  services_.Reclaim.Success = false;
  services_.Reclaim.Message = "Restored sale revision changed";
  TfrmMain& w = Shown();
  EXPECT_FALSE(w.btnPaymentCheck->isHidden());
  EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 2");
  EXPECT_NE(ReadLog().find("SuspendedSale reclaim: Restored sale revision changed"), std::string::npos);

  // Makes the fake throw when the method of that name is called. The log wording tells the two
  // failures apart: "reclaim: <message>" for the returned one, "reclaim failed: <exception>" for
  // the thrown one.
  services_.Raise.insert("ReclaimHeldSales");
  // Only the id list shrinks, while Recovery still holds two attempts. The caption falling to 1
  // shows both that the refresh ran to its end and that the badge counts the ids.
  services_.CheckIds = {"a1"};
  static_cast<IJobSchedulerHost&>(w).RefreshPaymentCheckBadge();
  EXPECT_NE(ReadLog().find("SuspendedSale reclaim failed: ReclaimHeldSales failed"), std::string::npos);
  EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 1") << "the refresh went on";
  EXPECT_GE(w.btnPaymentCheck->width(), 94);

  services_.Raise.clear();
  // With no ids left the button is hidden rather than captioned with a zero.
  services_.CheckIds.clear();
  static_cast<IJobSchedulerHost&>(w).RefreshPaymentCheckBadge();
  EXPECT_TRUE(w.btnPaymentCheck->isHidden());
}

// The warning is posted to the UI dispatcher during the show and runs later, so a modal dialog
// does not interrupt the window while it is still coming up.
TEST_F(MainWindowRecoveryTest, TheStartUpWarningComesOnceAfterTheShowIsDone) {
  Attempts();
  // Has to exist before Shown(), because the warning is posted during the show. It holds the
  // posted work until RunPending(), which lets the test look at the state in between.
  TTestUiDispatcher ui;
  TfrmMain& w = Shown();
  EXPECT_EQ(DialogsWith("Notice:"), 0) << "queued, not shown during the show";
  EXPECT_FALSE(w.StartupWarningShown());
  ui.RunPending();
  EXPECT_TRUE(w.StartupWarningShown());
  // One dialog covers both attempts. This is an ASSERT because the next lines read the last
  // dialog, which needs a non-empty list.
  ASSERT_EQ(DialogsWith("Notice: a1 a2"), 1);
  EXPECT_EQ(dialogs_->Shown.back().Text, "Notice: a1 a2\r\n\r\nHint");
  EXPECT_EQ(dialogs_->Shown.back().DialogType, mtWarning);
  EXPECT_EQ(w.Scheduler().Countdowns().PaymentCheck, 15);
  // Hiding and showing the window goes through the show path a second time. The count must stay at
  // 1 even after the dispatcher has run whatever was queued.
  w.hide();
  w.show();
  Pump();
  ui.RunPending();
  EXPECT_EQ(DialogsWith("Notice:"), 1) << "once per process";
}

// The two halves check different guards: the start-up check does not even build a notice without
// ids, and the menu request answers with a message instead of popping up an empty menu.
TEST_F(MainWindowRecoveryTest, NothingToCheckGivesNoWarningAndAnEmptyMenuSaysSo) {
  TTestUiDispatcher ui;
  TfrmMain& w = Shown();
  ui.RunPending();
  // The flag means that the start-up check has run, not that a dialog appeared: it is true here
  // although no dialog was shown.
  EXPECT_TRUE(w.StartupWarningShown());
  EXPECT_EQ(services_.Count("BuildStartupNotice"), 0);
  EXPECT_TRUE(dialogs_->Shown.empty());
  w.ShowPaymentRecoveryMenu();
  EXPECT_EQ(LastDialog(), "There are no payment attempts requiring recovery.");
  // The menu object is created only when there is something to list, so it is still null here.
  EXPECT_EQ(w.mnuPaymentRecovery, nullptr);
}

TEST_F(MainWindowRecoveryTest, TheMenuListsEachAttemptByItsNumberOrOrderWithItsThreeAnswers) {
  Attempts();
  TfrmMain& w = Shown();
  Tap(w.btnPaymentCheck);
  Pump();
  ASSERT_NE(w.mnuPaymentRecovery, nullptr);
  const auto entries = w.mnuPaymentRecovery->actions();
  // The size is asserted first because the entries are indexed right after.
  ASSERT_EQ(entries.size(), 2);
  // Qt takes a single ampersand in a menu text as the mark of a shortcut letter and does not draw
  // it. The order number "A&B-7" is therefore doubled to "A&&B-7", which the user sees as "A&B-7".
  EXPECT_EQ(entries[0]->text().toStdString(), "A&&B-7 / " + FormatMoneyWithSuffix(12000)) << "a literal ampersand";
  EXPECT_EQ(entries[1]->text().toStdString(), "order-2 / " + FormatMoneyWithSuffix(5500)) << "by its order id";
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(entries[i]->menu(), nullptr);
    std::vector<std::string> captions;
    for (QAction* a : entries[i]->menu()->actions()) captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Open order", "Approved (Enter Approval No)", "Mark as checked"}));
  }
  // Closes the popup so that it does not stay over the window; its actions are triggered directly
  // below.
  w.mnuPaymentRecovery->hide();

  // Open order: the notice, then the order on the orders screen, found on
  // the board though it is of another day.
  DbWrite([] { TTableLayoutRepository().EnsureSchema(); });
  // The row is made hard to find: its business date is 20250101 and its status COMPLETED, so the
  // orders screen must look beyond the current day and open the completed group.
  Exec("INSERT INTO orders (order_id, store_profile_id, display_order_no, business_date, order_status, "
       "payment_status, order_type, sales_channel, total_amount, placed_at) VALUES ('order-2', "
       "'local-default-store', '20250101-01-0002', '20250101', 'COMPLETED', 'pending', 'TAKEOUT', 'pos', 5500, "
       "'2025-01-01T10:00:00')");
  MenuAction(w, 1, "Open order")->trigger();
  // The notice names a2 alone, unlike the start-up warning, which names all the open ids in one
  // text.
  EXPECT_EQ(DialogsWith("Notice: a2"), 1);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Orders);
  ASSERT_NE(w.OrdersScreen(), nullptr);
  ASSERT_NE(w.OrdersScreen()->SelectedRow(), nullptr);
  EXPECT_EQ(w.OrdersScreen()->SelectedRow()->UniqueId, "order-2");
  // A selected row inside a collapsed group would be out of sight, so the group has to be expanded
  // as well.
  EXPECT_TRUE(w.OrdersScreen()->CompletedExpanded());
  EXPECT_EQ(DialogsWith("could not be found in the order screen"), 0);
}

// The number is asked first and the password second, and the service is called only when both were
// given. The three passes stop at the password, stop at the number and go through.
TEST_F(MainWindowRecoveryTest, AnApprovalIsConfirmedOnlyAfterTheAdminPassword) {
  Attempts();
  TfrmMain& w = Shown();
  // Builds the menu whose first entry is used for all three passes. It stays valid because the
  // first two leave the attempt unresolved.
  w.ShowPaymentRecoveryMenu();
  w.mnuPaymentRecovery->hide();

  // A refused password: nothing recorded.
  EnterApprovalNo(" 30012345 ");
  AnswerPassword("");
  MenuAction(w, 0, "Approved (Enter Approval No)")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("ConfirmCardApproval"), 0);

  // No number: not even the password is asked.
  EnterApprovalNo("   ");
  MenuAction(w, 0, "Approved (Enter Approval No)")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("ConfirmCardApproval"), 0);

  // The number is typed with a space on each side and must reach the service trimmed: " 30012345 "
  // is recorded as "30012345".
  EnterApprovalNo(" 30012345 ");
  AnswerPassword(kPassword);
  MenuAction(w, 0, "Approved (Enter Approval No)")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("ConfirmCardApproval(a1,30012345)"), 1);
  EXPECT_EQ(LastDialog(), "Approval number recorded and recovery item resolved.");
  // The badge is refreshed after the confirmation, so it goes from 2 to 1 without waiting for the
  // next scheduled check.
  EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 1");
}

// The service can record the number and still report that the order was not completed. The attempt
// then has to stay in the badge and in the menu, and the user must be told so by a warning instead
// of the success text.
TEST_F(MainWindowRecoveryTest, AnApprovalLeftForManualReviewIsToldAndStaysListed) {
  Attempts();
  // False stands for "recorded, but not completed"; the call itself is still made once with the
  // number.
  services_.ConfirmAnswer = false;
  TfrmMain& w = Shown();
  w.ShowPaymentRecoveryMenu();
  w.mnuPaymentRecovery->hide();
  EnterApprovalNo("30012345");
  AnswerPassword(kPassword);
  MenuAction(w, 0, "Approved (Enter Approval No)")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("ConfirmCardApproval(a1,30012345)"), 1);
  ASSERT_FALSE(dialogs_->Shown.empty());
  EXPECT_TRUE(StartsWith(LastDialog(), "The approval number was recorded, but the order could not be completed"))
      << LastDialog();
  EXPECT_NE(LastDialog().find("stays in the recovery list"), std::string::npos);
  EXPECT_EQ(dialogs_->Shown.back().DialogType, mtWarning);
  EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 2");
  // Opens the menu anew, so the two entries come from the current list and not from the menu built
  // before the approval.
  w.ShowPaymentRecoveryMenu();
  ASSERT_NE(w.mnuPaymentRecovery, nullptr);
  EXPECT_EQ(w.mnuPaymentRecovery->actions().size(), 2);
  w.mnuPaymentRecovery->hide();
}

// Four passes over the same entry, each getting one step further: the question is declined, the
// password is refused, the service finds the attempt changed, and the marking succeeds. The
// attempt stays open until the last one, so the same menu action can be used throughout.
TEST_F(MainWindowRecoveryTest, MarkingCheckedAsksThenNeedsThePasswordAndReportsAChangedAttempt) {
  Attempts();
  TfrmMain& w = Shown();
  w.ShowPaymentRecoveryMenu();
  w.mnuPaymentRecovery->hide();

  // Queued answers are used up by the message dialogs in order. With No the flow ends at the
  // question, so no password answer is armed for this pass.
  dialogs_->Answers.push_back(mrNo);
  MenuAction(w, 0, "Mark as checked")->trigger();
  EXPECT_TRUE(StartsWith(LastDialog(), "Notice: a1\r\n\r\nSelect [Yes] if you compared"));
  EXPECT_EQ(services_.Count("MarkRecoveryChecked"), 0);

  dialogs_->Answers.push_back(mrYes);
  AnswerPassword("");
  MenuAction(w, 0, "Mark as checked")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("MarkRecoveryChecked"), 0) << "refused password";

  // False means that the attempt was no longer in the state the user had looked at. The service is
  // called, which the count of 1 confirms, but the user is sent back to the list instead of being
  // told it was marked.
  services_.MarkAnswer = false;
  dialogs_->Answers.push_back(mrYes);
  AnswerPassword(kPassword);
  MenuAction(w, 0, "Mark as checked")->trigger();
  Pump();
  EXPECT_EQ(services_.Count("MarkRecoveryChecked(a1)"), 1);
  EXPECT_EQ(LastDialog(), "The payment attempt changed, so it was not marked. Check the recovery list again.");

  services_.MarkAnswer = true;
  dialogs_->Answers.push_back(mrYes);
  AnswerPassword(kPassword);
  MenuAction(w, 0, "Mark as checked")->trigger();
  Pump();
  EXPECT_EQ(LastDialog(), "The payment recovery item is marked as checked.");
  EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 1");
}

// An open menu can be older than the data. Each answer looks the attempt up again before it does
// anything, so a number or a password is not asked for an attempt that is already resolved.
TEST_F(MainWindowRecoveryTest, AnAttemptHandledElsewhereIsReportedAndTheBadgeRefreshed) {
  Attempts();
  TfrmMain& w = Shown();
  w.ShowPaymentRecoveryMenu();
  w.mnuPaymentRecovery->hide();
  services_.Resolve("a1");  // another terminal resolved it meanwhile
  for (const char* answer : {"Approved (Enter Approval No)", "Mark as checked"}) {
    // The expected growth is exactly one message, the report itself. For "Mark as checked" this
    // also shows that the yes/no question was not put.
    const size_t before = dialogs_->Shown.size();
    MenuAction(w, 0, answer)->trigger();
    Pump();
    ASSERT_EQ(dialogs_->Shown.size(), before + 1) << answer;
    EXPECT_EQ(LastDialog(), "This payment attempt is already handled.");
    EXPECT_EQ(w.btnPaymentCheck->Caption().toStdString(), "Check payments: 1");
  }
  const size_t before = dialogs_->Shown.size();
  MenuAction(w, 0, "Open order")->trigger();
  EXPECT_EQ(dialogs_->Shown.size(), before) << "open order only refreshes";
  EXPECT_EQ(services_.Count("ConfirmCardApproval"), 0);
  EXPECT_EQ(services_.Count("MarkRecoveryChecked"), 0);
}

// Drives the window's failure handler directly, without a print pool, to check the wording for
// each kind of job, the sticky state and the click that opens the list.
TEST_F(MainWindowRecoveryTest, PrintFailuresShowAStickyToastThatOpensTheFailedPrintList) {
  TfrmMain& w = Shown();
  ASSERT_TRUE(services_.PrintFailure) << "registered by the constructor";
  // Kitchen tickets an earlier run left unprinted are looked for once the
  // handler that announces them is there.
  EXPECT_EQ(services_.Count("RecoverUnprintedPrintJobs"), 1);
  // The fake records its calls in order as text, so positions in this list show which came first.
  const auto& calls = services_.Calls;
  const auto handler = std::find(calls.begin(), calls.end(), "SetPrintFailureHandler(set)");
  const auto recover = std::find(calls.begin(), calls.end(), "RecoverUnprintedPrintJobs");
  // Both ends are checked before the comparison: with the recovery call missing, its position
  // would be the end and "handler < recover" would still hold.
  EXPECT_TRUE(handler != calls.end() && recover != calls.end() && handler < recover);
  struct TCase {
    const char* Kind;
    const char* Ref;
    const char* Message;
    std::string Text;
  };
  // The kind is matched without regard to case and the reference is trimmed first. For a receipt
  // the reference picks the text: "sample" and "quick-report" have their own, a blank one makes no
  // claim of a payment, and any other counts as a sale. A drawer needs a non-blank reference for
  // the payment claim. A message is added after an empty line, and an unknown kind such as "label"
  // gets the general text.
  const TCase cases[] = {
      {"receipt", "o-1", "", "Payment completed. Receipt printing failed."},
      {"receipt", "sample", "", "Character set sample printing failed."},
      {"RECEIPT", " quick-report ", "", "Quick report printing failed."},
      {"receipt", " ", "", "Receipt printing failed."},
      {"KITCHEN", "", "",
       "The order is saved. Kitchen slip printing failed. Reprint with [Order Sheet] in the Orders tab."},
      {"kitchen_void", "", "paper out",
       "The kitchen void slip did not print. Tell the kitchen about the cancellation.\r\n\r\npaper out"},
      {"drawer", " o-2 ", "",
       "Payment completed. The cash drawer open command was not sent. Check the receipt printer connection."},
      {"drawer", "  ", "", "The cash drawer open command was not sent. Check the receipt printer connection."},
      {"label", "", "", "Printing failed."},
  };
  // The cases run on one window without hiding the toast in between, so each failure must replace
  // the text of the one before.
  for (const TCase& c : cases) {
    services_.PrintFailure(c.Kind, c.Ref, c.Message);
    ASSERT_NE(w.pnlToast, nullptr);
    EXPECT_FALSE(w.pnlToast->isHidden()) << c.Kind;
    EXPECT_EQ(w.lblToast->text().toStdString(), c.Text) << c.Kind;
    EXPECT_EQ(w.pnlToast->height(), 112);
    EXPECT_EQ(w.pnlToast->Color(), static_cast<TColor>(0xB82A2A));
    EXPECT_TRUE(w.ToastOpensFailures());
  }
  EXPECT_NE(ReadLog().find("[PrintPerf] pool.fail kind=receipt ref=o-1"), std::string::npos);
  // The case passed " o-2 " and the log holds "o-2", so the log line also uses the trimmed
  // reference.
  EXPECT_NE(ReadLog().find("[PrintPerf] pool.fail kind=drawer ref=o-2"), std::string::npos);
  SaveScreenshot(&w, "main-window-print-failure-toast");

  // Sticky: the clock moving on does not hide it.
  clock_.AdvanceMs(60000);
  // The tick is called by hand because time comes from the fake clock. A toast with a time limit
  // would be hidden by this call.
  w.ToastTimerTick();
  EXPECT_FALSE(w.pnlToast->isHidden());

  // A click hides it and opens the failed-print list.
  bool listed = false;
  // Armed before the tap, since the list opens as a modal host. The lambda writes to a local
  // variable, so the test waits for it below before it goes on.
  WhenModalShows<TAppPopupHostForm>([&listed](TAppPopupHostForm* host) {
    auto* list = host->findChild<TfrmPrintFailedDialog*>();
    listed = list != nullptr;
    if (list) Tap(list->CloseButton());
  });
  Tap(w.pnlToast);
  EXPECT_TRUE(PumpUntil([&] { return listed; }));
  EXPECT_TRUE(w.pnlToast->isHidden());
  // The flag is cleared with the toast, so a later toast does not inherit the click that opens the
  // list.
  EXPECT_FALSE(w.ToastOpensFailures());
}

// Failed prints an earlier run left wait in the header after a restart: the
// badge counts the open ones, a tap opens their list with them, and it goes
// once they are dealt with; a new failure brings it back with the toast.
TEST_F(MainWindowRecoveryTest, OpenFailedPrintsWaitInTheHeaderAndOpenTheirList) {
  // Ten failures are stored and one is dismissed before the window is created, so the badge must
  // come up at 9: it counts open rows, not all rows.
  const TPrintBytes bytes(120, 'k');
  for (int i = 1; i <= 9; ++i)
    TPrintFailureRepository::Insert("kitchen", "order-" + std::to_string(i), "p-kitchen", "Hot kitchen", "hot",
                                    "This kitchen ticket had not printed when the program closed.", bytes);
  TPrintFailureRepository::Insert("receipt", "order-r", "p-receipt", "Counter", "", "Receipt copies", bytes);
  std::vector<TPrintFailureRecord> open;
  // The stored rows are read back because a status change needs the failure's id, which the insert
  // calls here do not give.
  TPrintFailureRepository::ListFailed(100, open);
  for (const TPrintFailureRecord& r : open)
    if (r.ref_id == "order-r") TPrintFailureRepository::SetStatus(r.failure_id, "dismissed");

  TfrmMain& w = Shown();
  ASSERT_NE(w.btnPrintFailures, nullptr);
  EXPECT_FALSE(w.btnPrintFailures->isHidden());
  EXPECT_EQ(w.btnPrintFailures->Caption().toStdString(), "Failed prints: 9");
  // The button's position is relative to its parent, so it is mapped to the window before it is
  // compared with the window's rectangle.
  const QRect badge(w.btnPrintFailures->mapTo(&w, QPoint(0, 0)), w.btnPrintFailures->size());
  EXPECT_TRUE(w.rect().contains(badge)) << "on the window";
  EXPECT_GE(w.btnPrintFailures->width(),
            QFontMetrics(w.btnPrintFailures->font()).horizontalAdvance(w.btnPrintFailures->Caption()))
      << "its caption fits";
  SaveScreenshot(&w, "main-window-failed-prints-badge");

  std::vector<std::string> listed;
  std::string header;
  // An ASSERT in here leaves only the lambda. If the list were not found, "listed" would stay
  // empty and the wait after the tap would fail the test.
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* list = host->findChild<TfrmPrintFailedDialog*>();
    ASSERT_NE(list, nullptr);
    // The records are copied before "Dismiss all" is tapped, as that empties the list.
    for (const TPrintFailureRecord& r : list->Records()) listed.push_back(r.ref_id);
    header = list->HeaderLabel()->text().toStdString();
    Tap(list->DismissAllButton());
    Tap(list->CloseButton());
  });
  Tap(w.btnPrintFailures);
  ASSERT_TRUE(PumpUntil([&] { return !listed.empty(); }));
  // The order in the dialog is not under test. With single-digit numbers the sorted text also runs
  // from order-1 to order-9.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"order-1", "order-2", "order-3", "order-4", "order-5", "order-6",
                                              "order-7", "order-8", "order-9"}));
  EXPECT_EQ(header, "9 items");
  EXPECT_TRUE(PumpUntil([&] { return w.btnPrintFailures->isHidden(); })) << "nothing waits any more";

  // The row is stored before the handler is called, because the badge refreshed by the notice
  // counts the stored rows.
  TPrintFailureRepository::Insert("receipt", "order-10", "p-receipt", "Counter", "", "", bytes);
  services_.PrintFailure("receipt", "order-10", "");
  EXPECT_FALSE(w.pnlToast->isHidden());
  EXPECT_FALSE(w.btnPrintFailures->isHidden());
  EXPECT_EQ(w.btnPrintFailures->Caption().toStdString(), "Failed prints: 1");
}

// While the failed-print list is open the badge counts what it shows: a
// reprint and each dismissal count at once, not when the list closes.
TEST_F(MainWindowRecoveryTest, TheBadgeFollowsTheFailedPrintListWhileItIsOpen) {
  // A working printer, so that the reprint succeeds and its row leaves the list; the job count at
  // the end proves that the ticket really went out.
  TTcpPrinterDouble printer;
  UseTcpReceiptPrinter(printer.Port());
  for (int i = 1; i <= 4; ++i)
    TPrintFailureRepository::Insert("receipt", "order-" + std::to_string(i), "p-receipt", "Counter", "",
                                    "Receipt copies: 1 requested, 0 sent; stopped at copy 1.", TPrintBytes(16, 'r'));
  TfrmMain& w = Shown();
  ASSERT_EQ(w.btnPrintFailures->Caption().toStdString(), "Failed prints: 4");
  std::vector<std::string> seen;  // the badge and the list after each answer, the list still open
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* list = host->findChild<TfrmPrintFailedDialog*>();
    ASSERT_NE(list, nullptr);
    // Takes the badge and the list length at the same moment, while the dialog is still open.
    // Looking after it closed could not tell an immediate update from a late one.
    auto look = [&] {
      seen.push_back((w.btnPrintFailures->isHidden() ? std::string("no badge")
                                                      : w.btnPrintFailures->Caption().toStdString()) +
                     " | " + std::to_string(list->Records().size()) + " listed");
    };
    Tap(list->ReprintButton());
    EXPECT_EQ(list->HeaderLabel()->text().toStdString(), "Reprinted");
    look();
    Tap(list->DismissButton());
    look();
    Tap(list->DismissAllButton());
    look();
    Tap(list->CloseButton());
  });
  Tap(w.btnPrintFailures);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  // From four rows the reprint leaves 3, the single dismissal 2 and "Dismiss all" none, at which
  // point the badge disappears instead of showing 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"Failed prints: 3 | 3 listed", "Failed prints: 2 | 2 listed",
                                            "no badge | 0 listed"}));
  EXPECT_EQ(printer.JobCount(), 1u) << "the reprint";
}

// A printer's full queue drops its oldest job: the staff are told at once by
// the window's toast, as for every failed print, and the job is listed as a
// failed print with its bytes, counted by the badge. The other jobs print.
TEST_F(MainWindowRecoveryTest, AJobDroppedFromAFullPrintQueueIsToldAndListed) {
  // The window comes first because its constructor registers the failure handler that is passed to
  // the print pool below.
  TfrmMain& w = Shown();
  TQtUiDispatcher ui;
  SetUiDispatcher(&ui);
  TAppPrinterManager::ResetForTests();
  // The kitchen holds the confirmation of its first ticket while the queue fills.
  TAppPrinterManager::SetStatusCheckEnabled(false);
  // The deadline is longer than the waits of up to 60000 ms in this test. With a short one the
  // held ticket would itself become a failed print and spoil the count of one.
  TAppPrinterManager::SetConfirmDeadlineForTests(120000);
  TPrintPoolService::SetFailureHandler(services_.PrintFailure);
  TTcpPrinterDouble kitchen;
  kitchen.HoldAnswers();
  // Runs on every way out, a failed ASSERT included. The answers are released first, as the
  // pending jobs could not finish otherwise; then the handler and the dispatcher are taken away.
  // It is declared after the dispatcher and the printer, so it is destroyed before them and both
  // are still alive while it works.
  struct TUnhook {
    TTcpPrinterDouble& Kitchen;
    ~TUnhook() {
      Kitchen.ReleaseAnswers();
      PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000);
      TPrintPoolService::SetFailureHandler(nullptr);
      TPrintPoolService::DrainNow();
      SetUiDispatcher(nullptr);
      TAppPrinterManager::ResetForTests();
    }
  } unhook{kitchen};
  TPrinterProfile profile = TcpReceiptPrinter(kitchen.Port());
  profile.PrinterId = "p-kitchen";
  profile.PrinterRole = "kitchen";
  profile.DisplayName = "Hot kitchen";
  auto ticket = [](int i) {
    const std::string text = "ticket " + std::to_string(i);
    return TPrintBytes(text.begin(), text.end());
  };
  TPrintPoolService::EnqueueKitchenTicket(profile, ticket(0), false, nullptr, "hot", "order-0", {}, {});
  // Waits until the printer has ticket 0 in hand. From then on that ticket is being printed and
  // takes no place in the queue, so the loop below fills exactly the waiting places.
  ASSERT_TRUE(kitchen.WaitForHeldAnswers());
  for (int i = 1; i <= TPrintPoolService::kMaxQueuedJobs; ++i)
    TPrintPoolService::EnqueueKitchenTicket(profile, ticket(i), false, nullptr, "hot", "order-" + std::to_string(i),
                                            {}, {});
  Pump();
  EXPECT_TRUE(!w.pnlToast || w.pnlToast->isHidden()) << "nothing dropped yet";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 0);

  // One more than the queue holds: tickets 1 to 64 are waiting, so ticket 65 pushes out the oldest
  // of them, ticket 1. Ticket 0 is not touched because it is already at the printer.
  TPrintPoolService::EnqueueKitchenTicket(profile, ticket(65), false, nullptr, "hot", "order-65", {}, {});
  ASSERT_TRUE(PumpUntil([&] { return w.pnlToast && !w.pnlToast->isHidden(); })) << "the staff are told";
  EXPECT_EQ(w.lblToast->text().toStdString(),
            "The order is saved. Kitchen slip printing failed. Reprint with [Order Sheet] in the Orders tab.\r\n\r\n"
            "The print queue was full so printing was cancelled. Print again.");
  EXPECT_TRUE(w.ToastOpensFailures());
  EXPECT_EQ(Column("SELECT job_kind || '|' || ref_id || '|' || printer_id || '|' || status FROM print_failures"),
            "kitchen|order-1|p-kitchen|failed");
  // The stored payload is the dropped ticket's own bytes in Base64, so it can be printed again
  // from the list without the order being rendered anew.
  EXPECT_EQ(Text("SELECT payload_b64 FROM print_failures"), Base64Encode("ticket 1"));
  EXPECT_EQ(w.btnPrintFailures->Caption().toStdString(), "Failed prints: 1");

  kitchen.ReleaseAnswers();
  ASSERT_TRUE(PumpUntil([] { return TPrintPoolService::PendingCount() == 0; }, 60000));
  ASSERT_TRUE(kitchen.WaitForQuiet());
  std::vector<std::string> printed;
  // Sessions that carried no print job are left out, so only tickets are counted.
  for (const auto& session : kitchen.Sessions())
    if (session.IsJob()) printed.emplace_back(session.Bytes.begin(), session.Bytes.end());
  // 66 tickets were queued, 0 to 65, and one was dropped, which leaves 65. The size is asserted
  // because the list is indexed next.
  ASSERT_EQ(printed.size(), 65u);
  EXPECT_EQ(printed.front(), "ticket 0");
  EXPECT_EQ(printed[1], "ticket 2") << "in order, without the dropped one";
  EXPECT_EQ(printed.back(), "ticket 65");
  // Still a single row after the queue has run empty: the held ticket and the other waiting ones
  // did not turn into failures.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures"), 1);
}

// The receipt printer also prints the character set sample of the settings
// and the quick report: when the printer drops them, the window's toast says
// what did not print and claims a payment only for a sale's receipt; each
// stays in the failed-print list as a receipt.
TEST_F(MainWindowRecoveryTest, AFailedSampleOrQuickReportOnTheReceiptPrinterClaimsNoPayment) {
  // The pool, the dispatcher and a TCP printer double are used together here, so the reference
  // that picks the toast's text comes from the code that queues each job and not from the test.
  TfrmMain& w = Shown();
  TQtUiDispatcher ui;
  SetUiDispatcher(&ui);
  TAppPrinterManager::ResetForTests();
  TPrintPoolService::SetFailureHandler(services_.PrintFailure);
  // Waits for the jobs before it removes the handler and the dispatcher. It is declared after the
  // dispatcher, so that one still exists when this runs.
  struct TUnhook {
    ~TUnhook() {
      TPrintPoolService::WaitForPendingJobs(10000);
      TPrintPoolService::SetFailureHandler(nullptr);
      TPrintPoolService::DrainNow();
      SetUiDispatcher(nullptr);
      TAppPrinterManager::ResetForTests();
    }
  } unhook;
  // The printer breaks the connection off during a job, so all three cases end as failed prints
  // although the printer was reached.
  TTcpPrinterDouble printer(TStatusScript::ResetsAfter(16));
  UseTcpReceiptPrinter(printer.Port());
  const TPrintBytes bytes(200, 'x');
  // Lives outside the case that fills it: the form must still exist while the test waits for the
  // toast after the lambda has returned.
  std::unique_ptr<TfrmSettings> settings;
  struct TCase {
    const char* Name;
    std::function<void()> Print;
    const char* Ref;
    std::string Text;
  };
  const TCase cases[] = {
      {"a sale's receipt",
       [&] {
         TPrinterProfile receipt;
         TPrinterProfileRepository::GetReceiptPrinter(receipt);
         TPrintPoolService::EnqueueReceipt(receipt, bytes, "order-7", 1);
       },
       "order-7", "Payment completed. Receipt printing failed."},
      {"the character set sample",
       [&] {
         settings = std::make_unique<TfrmSettings>(nullptr);
         settings->resize(1024, 768);
         settings->show();
         settings->ShowSection(TfrmSettings::kReceiptSection);
         // The cast gives null when the frame is missing or of another class. The ASSERT then
         // leaves only this lambda, and the wait for the toast in the loop fails the case.
         auto* section = qobject_cast<TfraSettingsReceiptSection*>(
             settings->CreatedSectionFrame(TfrmSettings::kReceiptSection));
         ASSERT_NE(section, nullptr);
         Pump();
         Tap(section->btnPrintReceiptEncodingSample);
         EXPECT_EQ(LastDialog(), "The sample print job was queued. If the letters are wrong, select another encoding.");
       },
       "sample", "Character set sample printing failed."},
      {"the quick report",
       [&] {
         std::string error;
         EXPECT_TRUE(TDailyQuickReportService::PrintReport(bytes, error)) << error;
       },
       "quick-report", "Quick report printing failed."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without this the sticky toast of the case before would satisfy the wait below at once, and
    // its old text would be compared.
    w.HideToast();
    const size_t jobs = printer.JobCount();
    c.Print();
    ASSERT_TRUE(PumpUntil([&] { return w.pnlToast && !w.pnlToast->isHidden(); })) << "no toast";
    EXPECT_TRUE(PumpUntil([&] { return printer.JobCount() > jobs; })) << "the job reached the printer";
    const std::string toast = w.lblToast->text().toStdString();
    // Only the start is compared, because the reason for the failure may follow the sentence.
    EXPECT_EQ(toast.rfind(c.Text, 0), 0u) << toast;
    EXPECT_EQ(w.pnlToast->Color(), static_cast<TColor>(0xB82A2A));
    EXPECT_TRUE(w.ToastOpensFailures());
    // All three are stored under the kind "receipt", so it is the reference alone that tells a
    // sale from a sample or a report.
    EXPECT_EQ(Column("SELECT job_kind FROM print_failures WHERE ref_id = :ref", {{"ref", c.Ref}}), "receipt");
  }
  settings.reset();
}

TEST_F(MainWindowRecoveryTest, InterimBillToastsGoAfterSixOrTwentySecondsAndKitchenFailuresStay) {
  TfrmMain& w = Shown();
  ASSERT_TRUE(services_.InterimBillPrinted);
  services_.InterimBillPrinted(TInterimBillNotice{true, "T4"}, "Sub 1");
  EXPECT_EQ(w.lblToast->text().toStdString(), "The interim bill of T4 was sent to the receipt printer. Requested by: Sub 1");
  EXPECT_EQ(w.pnlToast->height(), 64);
  EXPECT_EQ(w.pnlToast->Color(), static_cast<TColor>(0x1E4B66));
  EXPECT_EQ(w.tmrToast->interval(), 6000);
  // The limit is tested on both sides: at 5999 ms a tick leaves the toast, at 6000 ms it hides it.
  // The clock decides, not the tick itself, so an early tick does no harm.
  clock_.AdvanceMs(5999);
  w.ToastTimerTick();
  EXPECT_FALSE(w.pnlToast->isHidden());
  clock_.AdvanceMs(1);
  w.ToastTimerTick();
  EXPECT_TRUE(w.pnlToast->isHidden());

  // A failed bill stays longer than a printed one, 20000 ms against 6000 ms, and an empty table
  // name is replaced by the word "Table".
  services_.InterimBillPrinted(TInterimBillNotice{false, ""}, "Web order");
  EXPECT_EQ(w.lblToast->text().toStdString(),
            "The interim bill of Table was not printed. Check the receipt printer. Requested by: Web order");
  EXPECT_EQ(w.tmrToast->interval(), 20000);
  clock_.AdvanceMs(19999);
  w.ToastTimerTick();
  EXPECT_FALSE(w.pnlToast->isHidden());
  clock_.AdvanceMs(1);
  w.ToastTimerTick();
  EXPECT_TRUE(w.pnlToast->isHidden());

  // A hub kitchen failure: sticky, and a click only hides it.
  ASSERT_TRUE(services_.HubKitchenPrintFailed);
  // The message is trimmed and follows on the next line, without the empty line that the window's
  // own print failures put before theirs.
  services_.HubKitchenPrintFailed("", "  printer offline ");
  EXPECT_EQ(w.lblToast->text().toStdString(),
            "The kitchen slip of Table was not printed. The order is saved. Print it again with [Order Sheet] in the "
            "Orders tab.\r\nprinter offline");
  // This failure comes from the hub notice and does not lead to the window's failed-print list, so
  // the click below may only hide the toast.
  EXPECT_FALSE(w.ToastOpensFailures());
  clock_.AdvanceMs(60000);
  w.ToastTimerTick();
  EXPECT_FALSE(w.pnlToast->isHidden());
  Tap(w.pnlToast);
  Pump();
  EXPECT_TRUE(w.pnlToast->isHidden());
}

// The toast sits at the right below the header: the clock and the badges,
// the failed prints' among them, stay in sight while it waits to be tapped.
TEST_F(MainWindowRecoveryTest, TheToastSitsTopRightBelowTheHeaderOrSixteenPixelsInOnANarrowWindow) {
  // Stored before the window is shown so that the badge has a failure to count and takes up its
  // place in the header.
  TPrintFailureRepository::Insert("receipt", "order-1", "p-receipt", "Counter", "", "failed", TPrintBytes(8, 'r'));
  TfrmMain& w = Shown();
  w.resize(1024, 768);
  Pump();
  w.ShowToast("Saved", false, false);
  // 476 is the toast's width of 460 plus a margin of 16 to the right edge. With a root 1024 wide
  // the toast starts at 548 and ends at 1008.
  EXPECT_EQ(w.pnlToast->geometry(), QRect(w.pnlRoot->width() - 476, 68, 460, 64));
  services_.PrintFailure("receipt", "order-1", "Receipt copies: 1 requested, 0 sent; stopped at copy 1.");
  Pump();
  ASSERT_FALSE(w.btnPrintFailures->isHidden());
  const QRect toast = w.pnlToast->geometry();
  // QRect::bottom() is the last row inside the rectangle, so "greater than" already allows a toast
  // that starts directly under the header.
  EXPECT_GT(toast.top(), w.pnlHeader->geometry().bottom()) << "below the header";
  for (QWidget* badge : std::initializer_list<QWidget*>{w.btnHeaderClock, w.btnPrintFailures}) {
    // The badges sit deeper in the header, so they are mapped to pnlRoot, whose coordinates the
    // toast's geometry uses.
    const QRect at(badge->mapTo(w.pnlRoot, QPoint(0, 0)), badge->size());
    EXPECT_FALSE(toast.intersects(at)) << FromQ(badge->objectName());
  }
  SaveScreenshot(&w, "main-window-toast-below-the-header");
  w.resize(480, 600);
  Pump();
  // 492 is 460 plus 16 on both sides, the least width at which the full toast fits. The check is
  // conditional because the window may not shrink as far as asked. With a root of 480 the toast
  // would be 448 wide.
  if (w.pnlRoot->width() < 492) {
    EXPECT_EQ(w.pnlToast->x(), 16);
    EXPECT_EQ(w.pnlToast->width(), std::min(w.pnlRoot->width() - 32, 460));
  }
}

// A failure with a long message: the toast grows with its text, so its
// label holds every wrapped line, the first and the last inside the toast;
// on a narrower window the text wraps more and the toast grows again. A
// short text keeps the toast's least height.
TEST_F(MainWindowRecoveryTest, TheToastIsAsTallAsItsText) {
  TfrmMain& w = Shown();
  w.resize(1024, 768);
  Pump();
  const std::string detail =
      "Kitchen printer \"Hot kitchen\" (192.168.0.50:9100) did not answer. Check that it is switched on, that its "
      "cable is in and that it has paper, then print again from the failed-print list.";
  // Checks one toast as it stands, so it is called after each change of text or width. The label
  // must be at least as tall as its wrapped text and keep 10 pixels above and below.
  const auto holdsItsText = [&](const char* what) {
    SCOPED_TRACE(what);
    // Despite its name this is a height in pixels: what the label needs for its text at its
    // present width.
    const int lines = w.lblToast->heightForWidth(w.lblToast->width());
    EXPECT_GE(w.lblToast->height(), lines) << "the label is shorter than its wrapped text";
    EXPECT_TRUE(QRect(QPoint(0, 0), w.pnlToast->size()).contains(w.lblToast->geometry()));
    EXPECT_EQ(w.lblToast->geometry().top(), 10);
    // QRect::bottom() is one less than the true lower edge, hence the extra 1. A label from 10 to
    // 101 in a toast 112 high leaves 10.
    EXPECT_EQ(w.pnlToast->height() - w.lblToast->geometry().bottom() - 1, 10);
  };
  // Two languages, because the sentence before the detail differs in length and wraps at other
  // places.
  for (const TAppLang language : {TAppLang::English, TAppLang::Korean}) {
    SetAppLang(language);
    services_.PrintFailure("kitchen", "o-9", detail);
    ASSERT_FALSE(w.pnlToast->isHidden());
    EXPECT_GT(w.pnlToast->height(), 112) << "a long text makes the toast taller";
    holdsItsText(language == TAppLang::English ? "English" : "Korean");
  }
  SetAppLang(TAppLang::English);
  // The height at the full width, kept for comparison with the narrow window. The toast is still
  // up from the last pass of the loop.
  const int wide = w.pnlToast->height();
  w.resize(420, 768);
  Pump();
  EXPECT_GT(w.pnlToast->height(), wide) << "narrower, the text takes more lines";
  holdsItsText("narrow");
  w.resize(1024, 768);
  Pump();
  // After the tall toast a short text must bring the height back down, to 64 for a plain notice
  // and 112 for a failure; the earlier height must not stick.
  w.ShowToast("Saved", false, false);
  EXPECT_EQ(w.pnlToast->height(), 64);
  services_.PrintFailure("receipt", "o-1", "");
  EXPECT_EQ(w.pnlToast->height(), 112);
}

}  // namespace
}  // namespace varnel::test
