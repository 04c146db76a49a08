// The failed-print dialog offscreen, driven as a cashier would: the list of
// open failures, a reprint from the stored bytes onto the TCP printer double
// (on the current printer when the first one is gone), a reprint that fails,
// dismissing one and all, with screenshots in English and Korean.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <functional>
#include <set>
#include <string>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/Database.h"
#include "core/ProgramStop.h"
#include "core/WholeFile.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintFailureRepository.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

namespace varnel::test {
namespace {

using D = TfrmPrintFailedDialog;

// The grid's columns.
constexpr int kTime = 0, kType = 1, kOrder = 2, kPrinter = 3, kReason = 4;

TPrintBytes Bytes(const std::string& s) { return TPrintBytes(s.begin(), s.end()); }

class PrintFailedDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
  }
  void TearDown() override {
    TAppPrinterManager::ResetForTests();
    SetAppLang(TAppLang::Korean);
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }
  static TPrinterProfile Printer(const std::string& id, const std::string& role, const std::string& name, int port,
                                 bool enabled = true) {
    return SaveTcpPrinter(id, role, name, port, enabled);
  }
  // One failure a second, so that the newest is first.
  void Fail(const std::string& kind, const std::string& ref, const std::string& printerId,
            const std::string& printerName, const std::string& message, const std::string& data,
            const TPrintJobSummary& summary = {}) {
    TPrintFailureRepository::Insert(kind, ref, printerId, printerName, "", message, Bytes(data), summary);
    clock_.AdvanceMs(1000);
  }
  static std::string Cell(D* d, int row, int column) {
    QTableWidgetItem* item = d->Grid()->item(row, column);
    return item ? FromQ(item->text()) : "<none>";
  }
  static std::string HeaderText(D* d) { return FromQ(d->HeaderLabel()->text()); }
  static std::string Status() {
    return Column("SELECT ref_id || ':' || status FROM print_failures ORDER BY rowid");
  }
  // A tap on a row of the grid, as a finger selects it.
  static void TapRow(D* d, int row) {
    QWidget* vp = d->Grid()->viewport();
    const QRect cell = d->Grid()->visualRect(d->Grid()->model()->index(row, 1));
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell.center());
    Pump();
  }
  // Runs the dialog as the main window opens it, with act driving it.
  static void RunDialog(const std::function<void(D*)>& act) {
    bool shown = false;
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      D* d = host->findChild<D*>();
      ASSERT_NE(d, nullptr);
      shown = true;
      act(d);
      if (host->isVisible()) Tap(d->CloseButton());
    });
    D::Execute(nullptr);
    EXPECT_TRUE(shown);
  }
  TFakeClock clock_;
};

TEST_F(PrintFailedDialogTest, TheDialogListsTheOpenFailuresNewestFirstInItsDesignedLayout) {
  Printer("p-receipt", "receipt", "Counter", 9100);
  Fail("receipt", "order-1", "p-receipt", "Counter", "Receipt copies: 2 requested, 1 sent; stopped at copy 2.", "r");
  Fail("kitchen_void", "order-2", "p-k", "", "Failed to print the kitchen ticket for Hot.", "k");
  Fail("drawer", "drawer-1", "p-receipt", "Counter", "tcp 127.0.0.1:9100 failed", "d");
  Fail("odd_kind", "x", "", "", "?", "");
  Exec("UPDATE print_failures SET status = 'dismissed' WHERE ref_id = 'x'");
  Fail("kitchen", "order-3", "p-k2", "Bar", "Configure", "");

  D d;
  d.LoadList(1);
  EXPECT_EQ(d.Caption(), "Failed Print Jobs");
  EXPECT_EQ(d.size(), QSize(820, 520));
  EXPECT_EQ(d.HeaderPanel()->geometry(), QRect(0, 0, 820, 36));
  EXPECT_EQ(d.HeaderLabel()->pos(), QPoint(20, 9));
  EXPECT_EQ(d.FooterPanel()->geometry(), QRect(0, 452, 820, 68));
  EXPECT_EQ(d.ReprintButton()->geometry(), QRect(20, 12, 140, 44));
  EXPECT_EQ(d.DismissButton()->geometry(), QRect(172, 12, 110, 44));
  EXPECT_EQ(d.DismissAllButton()->geometry(), QRect(294, 12, 120, 44));
  EXPECT_EQ(d.CloseButton()->geometry(), QRect(680, 12, 120, 44));
  EXPECT_EQ(d.ReprintButton()->CornerRadius(), 8);
  EXPECT_EQ(d.ReprintButton()->BaseColor(), 0x3B82F6u) << "Reprint is the primary button";
  EXPECT_EQ(d.DismissButton()->BaseColor(), 0xFFFFFFu);
  EXPECT_EQ(d.Grid()->geometry(), QRect(0, 36, 820, 416));
  ASSERT_EQ(d.Grid()->columnCount(), 5);
  const int widths[] = {118, 100, 220, 120};
  const char* titles[] = {"Time", "Type", "Order", "Printer", "Error"};
  for (int c = 0; c < 5; ++c) {
    if (c < 4) EXPECT_EQ(d.Grid()->columnWidth(c), widths[c]);
    EXPECT_EQ(FromQ(d.Grid()->horizontalHeaderItem(c)->text()), titles[c]);
  }
  EXPECT_TRUE(d.Grid()->horizontalHeader()->stretchLastSection()) << "the reason takes the rest";
  EXPECT_EQ(d.Grid()->rowHeight(0), 34) << "a row of one line each";
  EXPECT_EQ(d.Grid()->horizontalHeader()->height(), 34);

  EXPECT_EQ(HeaderText(&d), "4 items");
  ASSERT_EQ(d.Grid()->rowCount(), 4);
  EXPECT_EQ(Cell(&d, 0, kTime), "6/2(Mon) 12:00") << "as the header's clock writes it";
  EXPECT_EQ(Cell(&d, 0, kType), "Kitchen");
  EXPECT_EQ(Cell(&d, 0, kOrder), "-") << "nothing known of what it was for";
  EXPECT_EQ(Cell(&d, 0, kPrinter), "Bar");
  EXPECT_EQ(Cell(&d, 1, kType), "Cash Drawer");
  EXPECT_EQ(Cell(&d, 2, kType), "Kitchen Void");
  EXPECT_EQ(Cell(&d, 2, kPrinter), "p-k") << "the printer id when it has no name";
  EXPECT_EQ(Cell(&d, 3, kType), "Receipt");
  EXPECT_EQ(Cell(&d, 3, kReason), "Receipt copies: 2 requested, 1 sent; stopped at copy 2.");
  EXPECT_EQ(d.CurrentRecordRow(), 1);
  // The newest has no bytes: no reprint, but it can be dismissed.
  EXPECT_FALSE(d.ReprintButton()->isEnabled());
  EXPECT_TRUE(d.DismissButton()->isEnabled());
  EXPECT_TRUE(d.DismissAllButton()->isEnabled());
  d.show();
  Pump();
  SaveScreenshot(&d, "print-failed-dialog-list");

  TapRow(&d, 1);
  EXPECT_EQ(d.CurrentRecordRow(), 2);
  EXPECT_TRUE(d.ReprintButton()->isEnabled());
  d.hide();

  SetAppLang(TAppLang::Korean);
  D ko;
  ko.LoadList(1);
  EXPECT_EQ(ko.Caption(), "출력 실패 내역");
  EXPECT_EQ(HeaderText(&ko), "4건");
  EXPECT_EQ(Cell(&ko, 0, kTime), "6/2(월) 12:00");
  EXPECT_EQ(Cell(&ko, 0, kType), "주방 주문서");
  EXPECT_EQ(Cell(&ko, 1, kType), "돈통");
  EXPECT_EQ(Cell(&ko, 2, kType), "주방 취소");
  EXPECT_EQ(Cell(&ko, 3, kType), "영수증");
  EXPECT_EQ(FromQ(ko.ReprintButton()->Caption()), "재출력");
  EXPECT_EQ(FromQ(ko.DismissAllButton()->Caption()), "전체 삭제");
  ko.show();
  Pump();
  SaveScreenshot(&ko, "print-failed-dialog-list-ko");
}

// A cashier tells the failed jobs apart by the table or receipt number and
// the first items of each, and reads each reason whole: a row is as tall as
// its wrapped texts.
TEST_F(PrintFailedDialogTest, EachFailureNamesWhatItWasForAndShowsItsWholeReason) {
  const std::string reason =
      "Failed to print the kitchen ticket for Hot kitchen. The printer at 192.168.0.50:9100 took the ticket but did "
      "not confirm it within 15 seconds, so it may or may not have printed. Check the paper and the cable, ask the "
      "kitchen, and reprint it from here only if it did not come out.";
  Fail("receipt", "order-1", "p-r", "Counter", "Receipt copies: 1 requested, 0 sent.", "r",
       {"", "0012", "Americano x2, Cappuccino, Cafe Latte", 2});
  Fail("kitchen", "order-2", "p-k", "Hot kitchen", reason, "k", {"T1", "", "Americano x2", 0});
  Fail("receipt", "order-3", "p-r", "Counter", "failed", "r", {"테이블 5", "A-0042", "Cheesecake", 0});
  Fail("receipt", "sample", "p-r", "Counter", "failed", "s");
  Fail("receipt", "quick-report", "p-r", "Counter", "failed", "q");
  Fail("drawer", "order-1", "p-r", "Counter", "failed", "d");
  // A time that cannot be read (sorted first, as the list reads the stored text).
  Exec("UPDATE print_failures SET created_at = 'unknown' WHERE ref_id = 'quick-report'");

  D d;
  d.LoadList(1);
  d.show();
  Pump();
  SaveScreenshot(&d, "print-failed-dialog-what-for");
  ASSERT_EQ(d.Grid()->rowCount(), 6);
  const struct {
    int Row;
    const char* Order;
  } orders[] = {{0, "Quick report"},
                {1, "-"},
                {2, "Character set sample"},
                {3, "테이블 5 \xC2\xB7 #A-0042\nCheesecake"},
                {4, "Table T1\nAmericano x2"},
                {5, "#0012\nAmericano x2, Cappuccino, Cafe Latte +2 more"}};
  for (const auto& o : orders) EXPECT_EQ(Cell(&d, o.Row, kOrder), o.Order) << o.Row;
  EXPECT_EQ(Cell(&d, 0, kTime), "unknown") << "a time it cannot read is shown as stored";
  EXPECT_EQ(Cell(&d, 1, kTime), "6/2(Mon) 12:00");
  EXPECT_EQ(Cell(&d, 4, kReason), reason) << "the whole reason";
  // Each row holds its texts wrapped in their columns, none cut.
  const QFontMetrics metrics(d.Grid()->font());
  for (int row = 0; row < d.Grid()->rowCount(); ++row)
    for (int column : {kOrder, kReason}) {
      const QRect wrapped = metrics.boundingRect(QRect(0, 0, d.Grid()->columnWidth(column) - 8, 10000),
                                                 Qt::TextWordWrap, d.Grid()->item(row, column)->text());
      EXPECT_GE(d.Grid()->rowHeight(row), wrapped.height()) << row << "/" << column;
    }
  EXPECT_GE(d.Grid()->rowHeight(4), 4 * metrics.lineSpacing()) << "the long reason takes its lines";
  EXPECT_EQ(d.Grid()->rowHeight(1), 34) << "a row of single lines keeps its height";
  const int shown = d.Grid()->horizontalHeader()->sectionPosition(kReason) + d.Grid()->columnWidth(kReason);
  EXPECT_LE(shown, d.Grid()->viewport()->width()) << "the reason's column ends inside the grid";
  d.hide();

  SetAppLang(TAppLang::Korean);
  D ko;
  ko.LoadList(1);
  EXPECT_EQ(FromQ(ko.Grid()->horizontalHeaderItem(kOrder)->text()), "주문");
  EXPECT_EQ(Cell(&ko, 4, kOrder), "테이블 T1\nAmericano x2");
  EXPECT_EQ(Cell(&ko, 5, kOrder), "#0012\nAmericano x2, Cappuccino, Cafe Latte 외 2개");
  EXPECT_EQ(Cell(&ko, 3, kOrder), "테이블 5 \xC2\xB7 #A-0042\nCheesecake");
  EXPECT_EQ(Cell(&ko, 2, kOrder), "문자 세트 견본");
  EXPECT_EQ(Cell(&ko, 0, kOrder), "영업속보");
  ko.show();
  Pump();
  SaveScreenshot(&ko, "print-failed-dialog-what-for-ko");
}

// Whoever counts the open failures hears of each change of the list at
// once, while it is still open, and counts what the list shows.
TEST_F(PrintFailedDialogTest, EveryChangeOfTheListIsToldAtOnce) {
  TTcpPrinterDouble receiptPrinter;
  Printer("p-receipt", "receipt", "Counter", receiptPrinter.Port());
  for (int i = 1; i <= 4; ++i) Fail("receipt", "order-" + std::to_string(i), "p-receipt", "Counter", "failed", "R");
  std::vector<int> counts;
  std::vector<int> listed;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    D* d = host->findChild<D*>();
    ASSERT_NE(d, nullptr);
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted");
    Tap(d->DismissButton());
    Tap(d->DismissAllButton());
    Tap(d->CloseButton());
  });
  D::Execute(nullptr, [&] { counts.push_back(TPrintFailureRepository::CountFailed()); });
  EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 0})) << "on opening, and after the reprint and each dismissal";
  EXPECT_EQ(Status(), "order-1:dismissed;order-2:dismissed;order-3:dismissed;order-4:reprinted");
}

// A receipt whose printer was deleted reprints on the current receipt
// printer, a kitchen ticket on the first usable kitchen printer, and a
// drawer pulse without a status probe, each from the bytes stored.
TEST_F(PrintFailedDialogTest, AReprintSendsTheStoredBytesToThePrinterOrItsReplacement) {
  TTcpPrinterDouble receiptPrinter;
  TTcpPrinterDouble kitchenPrinter;
  Printer("p-receipt", "receipt", "Counter", receiptPrinter.Port());
  Printer("p-kitchen", "kitchen", "Hot kitchen", kitchenPrinter.Port());
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  Fail("drawer", "drawer-1", "p-receipt", "Counter", "failed", std::string(pulse.begin(), pulse.end()));
  Fail("kitchen", "order-k", "p-deleted-kitchen", "Old kitchen", "failed", "KITCHEN-TICKET");
  Fail("receipt", "order-r", "p-deleted", "Old counter", "failed", "RECEIPT-BYTES");

  RunDialog([&](D* d) {
    ASSERT_EQ(d->Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(d, 0, kPrinter), "Old counter");
    SaveScreenshot(d->window(), "print-failed-dialog-in-host");
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted");
    EXPECT_EQ(d->Grid()->rowCount(), 2);
    EXPECT_EQ(d->CurrentRecordRow(), 1) << "the same row, now the next record";
    EXPECT_EQ(Cell(d, 0, kPrinter), "Old kitchen");
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted");
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted");
    EXPECT_EQ(Cell(d, 0, kReason), "No failed print jobs.");
    EXPECT_EQ(HeaderText(d), "Reprinted");
    EXPECT_FALSE(d->ReprintButton()->isEnabled());
    EXPECT_FALSE(d->DismissButton()->isEnabled());
    EXPECT_FALSE(d->DismissAllButton()->isEnabled());
    SaveScreenshot(d->window(), "print-failed-dialog-all-reprinted");
  });
  EXPECT_EQ(Status(), "drawer-1:reprinted;order-k:reprinted;order-r:reprinted");
  ASSERT_TRUE(receiptPrinter.WaitForSessions(3));
  std::set<std::string> receiptJobs;
  for (const auto& session : receiptPrinter.Sessions())
    if (session.IsJob()) receiptJobs.emplace(session.Bytes.begin(), session.Bytes.end());
  EXPECT_EQ(receiptJobs, (std::set<std::string>{"RECEIPT-BYTES", std::string(pulse.begin(), pulse.end())}));
  const auto kitchenJobs = kitchenPrinter.JobBytes();
  EXPECT_EQ(std::string(kitchenJobs.begin(), kitchenJobs.end()), "KITCHEN-TICKET");
  // The receipt was probed before it printed; the drawer pulse was not.
  EXPECT_EQ(receiptPrinter.ProbeCount(), 1u);
  EXPECT_EQ(kitchenPrinter.ProbeCount(), 1u);
}

TEST_F(PrintFailedDialogTest, AReprintThatCannotPrintSaysWhyInTheHeaderAndKeepsTheRecord) {
  Fail("receipt", "order-1", "p-receipt", "Counter", "failed", "R");
  // No printer at all.
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "No enabled printer found.");
  });
  // A disabled one, then one that refuses the connection.
  Printer("p-receipt", "receipt", "Counter", TTcpPrinterDouble::UnusedPort(), false);
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "No enabled printer found.");
  });
  Printer("p-receipt", "receipt", "Counter", TTcpPrinterDouble::UnusedPort(), true);
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d).rfind("Reprint failed: tcp 127.0.0.1:", 0), 0u) << HeaderText(d);
    EXPECT_EQ(d->Grid()->rowCount(), 1);
    SaveScreenshot(d->window(), "print-failed-dialog-reprint-failed");
  });
  // Stored text that is no Base64.
  Exec("UPDATE print_failures SET payload_b64 = 'not base64!'");
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "No print data to reprint.");
  });
  EXPECT_EQ(Status(), "order-1:failed");
}

// A kitchen ticket its printer never confirmed: reprinted while the printer
// still does not answer, the header says so and the record stays; once the
// printer answers again, one reprint prints it and the record is done.
TEST_F(PrintFailedDialogTest, AnUnconfirmedTicketPrintsOnceWhenThePrinterIsBack) {
  TTcpPrinterDouble kitchen(TStatusScript::Quiet());
  Printer("p-kitchen", "kitchen", "Hot kitchen", kitchen.Port());
  Fail("kitchen", "order-k", "p-kitchen", "Hot kitchen", "The printer did not confirm this print.", "KITCHEN-TICKET");
  TAppPrinterManager::SetConfirmDeadlineForTests(500);
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d).rfind("Reprint failed: The printer did not confirm this print. It may have come out in "
                                  "part or not at all: check the printer, and print again only if it did not come "
                                  "out.\r\ntcp 127.0.0.1:",
                                  0),
              0u)
        << HeaderText(d);
    EXPECT_EQ(d->Grid()->rowCount(), 1);
    EXPECT_TRUE(d->ReprintButton()->isEnabled());
    SaveScreenshot(d->window(), "print-failed-dialog-reprint-unconfirmed");
  });
  EXPECT_EQ(Status(), "order-k:failed");
  ASSERT_TRUE(kitchen.WaitForQuiet(20000));
  const size_t before = kitchen.JobCount();

  kitchen.SetScript(TStatusScript::Online());
  TAppPrinterManager::SetConfirmDeadlineForTests(0);
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted");
    EXPECT_FALSE(d->ReprintButton()->isEnabled()) << "nothing left to print twice";
  });
  EXPECT_EQ(Status(), "order-k:reprinted");
  ASSERT_TRUE(kitchen.WaitForQuiet(20000));
  EXPECT_EQ(kitchen.JobCount(), before + 1);
  const auto sessions = kitchen.Sessions();
  EXPECT_EQ(std::string(sessions.back().Bytes.begin(), sessions.back().Bytes.end()), "KITCHEN-TICKET");
  EXPECT_EQ(sessions.back().ConfirmRequests, 3);
}

// Reprinted on a printer that cannot report its status, a ticket is sent,
// not confirmed, and the header says so; its record is done all the same.
// A reprint the program's stop cuts short stays its own record: it is not
// listed a second time.
TEST_F(PrintFailedDialogTest, AReprintToAPrinterThatCannotReportItsStatusIsToldAsSentAndAStoppedOneIsListedOnce) {
  TTcpPrinterDouble kitchen;
  kitchen.HoldAnswers();
  TAppPrinterManager::SetConfirmDeadlineForTests(600000);
  Printer("p-kitchen", "kitchen", "Hot kitchen", kitchen.Port());
  TPrinterProfileRepository::SetCannotReportStatus("p-kitchen", true);
  Fail("kitchen", "order-k", "p-kitchen", "Hot kitchen", "failed", "KITCHEN-TICKET");
  RunDialog([&](D* d) {
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprint sent. This printer does not confirm prints.");
  });
  EXPECT_EQ(Status(), "order-k:reprinted");
  ASSERT_TRUE(kitchen.WaitForQuiet(20000));
  ASSERT_EQ(kitchen.JobCount(), 1u);
  EXPECT_EQ(kitchen.Sessions().back().ConfirmRequests, 0);

  TPrinterProfileRepository::SetCannotReportStatus("p-kitchen", false);
  Fail("kitchen", "order-2", "p-kitchen", "Hot kitchen", "failed", "SECOND-TICKET");
  RunDialog([&](D* d) {
    RequestProgramStop();
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d).rfind("Reprint failed: ", 0), 0u) << HeaderText(d);
  });
  ResetProgramStopForTests();
  EXPECT_EQ(Status(), "order-k:reprinted;order-2:failed") << "listed once, as its own record";
  kitchen.ReleaseAnswers();
}

// A reprint waits for the printer on a worker while the dialog is served:
// the header tells what the printer confirmed, and a print it did not
// confirm (no answer, or the cashier stopped waiting) keeps its record.
TEST_F(PrintFailedDialogTest, AReprintWaitsForThePrinterOffTheUiThreadAndTellsWhatItConfirmed) {
  const std::string unconfirmed =
      "Reprint failed: The printer did not confirm this print. It may have come out in part or not at all: check the "
      "printer, and print again only if it did not come out.\r\n";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    std::string Header;  // how it begins
    const char* Status;
  } cases[] = {
      {TUiWaitPrinter::Confirms, "Reprinted", "order-k:reprinted"},
      {TUiWaitPrinter::NeverAnswers, unconfirmed + "tcp 127.0.0.1:", "order-k:failed"},
      {TUiWaitPrinter::UserCancels, unconfirmed + "print_wait_cancelled", "order-k:failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Header);
    Exec("DELETE FROM print_failures");
    TUiWaitPrinter kitchen(c.Answer);
    Printer("p-kitchen", "kitchen", "Hot kitchen", kitchen.Port());
    Fail("kitchen", "order-k", "p-kitchen", "Hot kitchen", "failed", "KITCHEN-TICKET");
    RunDialog([&](D* d) {
      Tap(d->ReprintButton());
      EXPECT_EQ(HeaderText(d).rfind(c.Header, 0), 0u) << HeaderText(d);
    });
    EXPECT_TRUE(kitchen.WaitedOffTheUiThread()) << kitchen.Seen();
    EXPECT_EQ(Status(), c.Status);
  }
}

// A kitchen ticket that printed again is never offered again, though the
// database refused its new status: the header says it printed and that its
// record was not saved, and the status is stored once the database takes it.
TEST_F(PrintFailedDialogTest, AReprintWhoseRecordIsRefusedIsNeverOfferedAgain) {
  TTcpPrinterDouble kitchenPrinter;
  Printer("p-kitchen", "kitchen", "Hot kitchen", kitchenPrinter.Port());
  Fail("kitchen", "order-k", "p-kitchen", "Hot kitchen", "failed", "KITCHEN-TICKET");
  Exec("CREATE TRIGGER refuse BEFORE UPDATE ON print_failures BEGIN SELECT RAISE(ABORT, 'refused'); END");
  RunDialog([&](D* d) {
    ASSERT_EQ(d->Grid()->rowCount(), 1);
    Tap(d->ReprintButton());
    EXPECT_EQ(HeaderText(d), "Reprinted. Its record could not be saved: A database rule refused this change.");
    EXPECT_EQ(Cell(d, 0, kReason), "No failed print jobs.");
    EXPECT_FALSE(d->ReprintButton()->isEnabled());
    EXPECT_EQ(TPrintFailureRepository::CountFailed(), 0) << "counted as the list shows it";
  });
  RunDialog([&](D* d) {
    EXPECT_EQ(Cell(d, 0, kReason), "No failed print jobs.") << "not offered when the dialog opens again";
    EXPECT_FALSE(d->ReprintButton()->isEnabled());
  });
  ASSERT_TRUE(kitchenPrinter.WaitForQuiet());
  const auto jobs = kitchenPrinter.JobBytes();
  EXPECT_EQ(std::string(jobs.begin(), jobs.end()), "KITCHEN-TICKET") << "printed once";
  EXPECT_EQ(Status(), "order-k:failed");
  EXPECT_NE(ReadLog().find("PrintFailedDialog.Reprint record: failed: "), std::string::npos);
  // Kept on disk, beside the database, for the next start as much as for this run.
  const std::string failureId = Column("SELECT failure_id FROM print_failures");
  EXPECT_EQ(ReadFileBytes(TPrintFailureRepository::KeptReprintedPath()), failureId + "\n");
  Exec("DROP TRIGGER refuse");
  RunDialog([&](D* d) { EXPECT_EQ(Cell(d, 0, kReason), "No failed print jobs."); });
  EXPECT_EQ(Status(), "order-k:reprinted");
  EXPECT_EQ(ReadFileBytes(TPrintFailureRepository::KeptReprintedPath()), "") << "stored, and kept no longer";
}

// The kept file is read as outside input: bounded, and only ids the program
// makes count; a line of anything else keeps nothing from the list.
TEST_F(PrintFailedDialogTest, TheKeptReprintsFileTakesOnlyIdsAndABoundedSize) {
  Fail("receipt", "order-1", "p", "Counter", "failed", "R");
  const std::string failureId = Column("SELECT failure_id FROM print_failures");
  const std::string path = TPrintFailureRepository::KeptReprintedPath();
  const struct {
    const char* Name;
    std::string Text;
    const char* Listed;
  } cases[] = {
      {"an id of another shape", "x' OR '1'='1\n" + failureId.substr(1) + "\n", "order-1:failed"},
      {"the id past the bound", std::string(70 * 1024, '\n') + failureId + "\n", "order-1:failed"},
      {"the id", "junk\n" + failureId + "\r\n", "order-1:reprinted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileWhole(path, c.Text);
    RunDialog([&](D*) {});
    EXPECT_EQ(Status(), c.Listed);
  }
}

TEST_F(PrintFailedDialogTest, DismissOneThenAllAndTheEmptyList) {
  for (int i = 1; i <= 4; ++i) Fail("receipt", "order-" + std::to_string(i), "p", "Counter", "failed", "R");
  RunDialog([&](D* d) {
    TapRow(d, 2);  // order-2
    EXPECT_EQ(d->CurrentRecordRow(), 3);
    Tap(d->DismissButton());
    EXPECT_EQ(HeaderText(d), "3 items");
    EXPECT_EQ(d->CurrentRecordRow(), 3) << "the row stays, the next record moves up";
    EXPECT_EQ(Cell(d, 2, kTime), "6/2(Mon) 12:00");
    ASSERT_EQ(d->Records().size(), 3u);
    EXPECT_EQ(d->Records()[2].ref_id, "order-1");
    TapRow(d, 2);
    Tap(d->DismissButton());
    EXPECT_EQ(HeaderText(d), "2 items");
    EXPECT_EQ(d->CurrentRecordRow(), 2) << "held to the last record";
    Tap(d->DismissAllButton());
    EXPECT_EQ(HeaderText(d), "0 items");
    ASSERT_EQ(d->Grid()->rowCount(), 1);
    EXPECT_EQ(Cell(d, 0, kTime), "-");
    EXPECT_EQ(Cell(d, 0, kReason), "No failed print jobs.");
    EXPECT_EQ(d->CurrentRecordRow(), 0) << "no record behind the placeholder row";
    EXPECT_FALSE(d->DismissButton()->isEnabled());
    EXPECT_FALSE(d->DismissAllButton()->isEnabled());
    SaveScreenshot(d->window(), "print-failed-dialog-empty");
  });
  EXPECT_EQ(Status(), "order-1:dismissed;order-2:dismissed;order-3:dismissed;order-4:dismissed");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM print_failures WHERE resolved_at = ''"), 0);
}

TEST_F(PrintFailedDialogTest, CloseEndsTheDialogWithTheCloseResult) {
  D d;
  d.LoadList(1);
  int result = -1;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm*) { Tap(d.CloseButton()); });
  result = ShowInPopupHost(&d);
  EXPECT_EQ(result, mrClose);
  EXPECT_EQ(HeaderText(&d), "0 items");
}

}  // namespace
}  // namespace varnel::test
