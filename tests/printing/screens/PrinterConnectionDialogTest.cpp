// The printer connection dialog offscreen, driven as a user would: stored
// connections shown (with missing ports, baud rates and printers appended),
// the cards switched, saves refused with the dialog kept open, cancel, and
// test pages that reach the TCP printer double, the socat serial double and a
// raw CUPS queue. The port list follows the real-serial-device rule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/AppClock.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterTestPage.h"
#include "printing/receipts/ReceiptTestSupport.h"
#include "printing/screens/untPrinterConnectionDialog.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

namespace varnel::test {
namespace {

using D = TfrmPrinterConnectionDialog;
using TAct = std::function<void(D*, TAppPopupHostForm*)>;

// The captured bytes are split into printer tokens first, so the tests search the page's text and
// not the raw command stream.
std::string Text(const std::vector<uint8_t>& bytes) {
  const auto text = EscPosText(TokenizeEscPos(bytes));
  return std::string(text.begin(), text.end());
}

// A finger on the radio button's dot.
void TapRadio(QRadioButton* r) {
  const QPoint dot(8, r->height() / 2);
  Press(r, dot);
  Release(r, dot);
  // Lets the events caused by the tap run before the caller looks at the cards.
  Pump();
}

std::vector<std::string> Items(QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count(); ++i) out.push_back(FromQ(box->itemText(i)));
  return out;
}

// Points CUPS at a loopback port where nothing listens, so no printer is installed.
class TNoCupsPrinters {
 public:
  // The old value is copied into a string because the pointer from getenv may not survive the
  // setenv below.
  TNoCupsPrinters() {
    const char* old = std::getenv("CUPS_SERVER");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(TTcpPrinterDouble::UnusedPort())).c_str(), 1);
  }
  // A variable that was not set before is removed again and not left empty, which is what had_ is
  // kept for.
  ~TNoCupsPrinters() {
    if (had_)
      ::setenv("CUPS_SERVER", old_.c_str(), 1);
    else
      ::unsetenv("CUPS_SERVER");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Fixture for the dialog tests: it fixes the clock and the language, records message boxes instead
// of waiting for a user, and keeps what the save handler was given. Tests go through Run, which
// opens the dialog, hands it to the test's action and returns the answer.
class PrinterConnectionDialogTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    // The TCP test page prints the time, and its test expects exactly this one.
    clock_.SetLocal(2026, 3, 14, 9, 26, 53);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    TAppPrinterManager::ResetForTests();
    // Must be in place before a dialog opens, as the refusals and test print results are read from
    // the boxes it records.
    boxes_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // A test that failed halfway can leave a window up. Such windows are hidden and their events
    // run while the recorder and the clock still exist.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    Pump();
    boxes_.reset();
    TAppPrinterManager::ResetForTests();
    SetAppLang(TAppLang::Korean);
    // clock_ dies with the fixture, so the global source must stop pointing at it.
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }

  // Opens the dialog through Execute, lets act drive it and cancels when
  // act left it open; Execute's answer.
  bool Run(TPrinterConnectionConfig& connection, const TAct& act, const std::string& caption = "",
           bool cannotReportStatus = false) {
    // Set only once the dialog was found, since a failed assert in the handler would not end Run
    // itself.
    bool acted = false;
    WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
      D* d = host->findChild<D*>();
      ASSERT_NE(d, nullptr);
      acted = true;
      act(d, host);
      // An action that saved has already set a modal result, and a second tap would then go to a
      // dialog that is closing. Only a dialog still waiting for an answer is cancelled, so Execute
      // can return.
      if (host->isVisible() && host->ModalResult() == mrNone) Tap(d->btnCancel);
    });
    // The handler records the connection before it may throw, so a refused save is counted too.
    // The exception's text is what the refusal test expects to see in the message box.
    const bool ok = D::Execute(nullptr, connection, caption, [this](const TPrinterConnectionConfig& c) {
      saved_.push_back(c);
      if (!handlerRefusal_.empty()) throw std::runtime_error(handlerRefusal_);
    }, cannotReportStatus);
    EXPECT_TRUE(acted) << "the dialog never showed";
    return ok;
  }
  // Gives an empty text when no box was shown, so a comparison fails cleanly instead of reading
  // past an empty list.
  std::string LastBox() const { return boxes_->Shown.empty() ? "" : boxes_->Shown.back().Text; }
  // Both parts are needed: a form can still be visible after its result was set and it is about to
  // close.
  static bool StaysOpen(TAppPopupHostForm* host) { return host->isVisible() && host->ModalResult() == mrNone; }

  TFakeClock clock_;
  std::unique_ptr<TScriptedMessageDialogs> boxes_;
  // Connections passed to the save handler, in order, including those it refused.
  std::vector<TPrinterConnectionConfig> saved_;
  // Empty means the handler accepts; any other text is thrown as the reason for refusing.
  std::string handlerRefusal_;
};

TEST_F(PrinterConnectionDialogTest, StoredComConnectionIsAppendedAndCancelLeavesTheRecord) {
  // Neither this port nor this baud rate is among the dialog's own entries, so both have to be
  // added for the stored values to show.
  TPrinterConnectionConfig c{"com", "/dev/ttyUSB9", "4800"};
  const bool ok = Run(
      c,
      [&](D* d, TAppPopupHostForm*) {
        EXPECT_EQ(FromQ(d->Caption()), "Printer Connection Settings");
        EXPECT_TRUE(d->rbCom->isChecked());
        EXPECT_FALSE(d->rbTcp->isChecked());
        EXPECT_FALSE(d->rbWindowsPrinter->isChecked());
        // The third card prints through the system's printers (CUPS here), named so.
        EXPECT_EQ(FromQ(d->rbWindowsPrinter->text()), "Use a system printer");
        EXPECT_EQ(FromQ(d->cbComPort->currentText()), "/dev/ttyUSB9");
        EXPECT_EQ(Items(d->cbComPort).back(), "/dev/ttyUSB9");
        // The five usual rates keep their order and the stored one goes to the end; it is not
        // sorted in before 9600.
        EXPECT_EQ(Items(d->cbBaudRate), (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200", "4800"}));
        EXPECT_EQ(FromQ(d->cbBaudRate->currentText()), "4800");
        // The other cards keep their defaults, greyed.
        EXPECT_EQ(FromQ(d->edtIpAddress->text()), "192.168.0.100");
        EXPECT_EQ(FromQ(d->edtTcpPort->text()), "9100");
        // The chosen card is told apart by a 2 pixel blue outline, the others by 1 pixel, and only
        // the chosen card's fields are enabled.
        EXPECT_EQ(d->pnlComSettings->BorderWidth(), 2);
        EXPECT_EQ(d->pnlComSettings->BorderColor(), 0x3B82F6u);
        EXPECT_EQ(d->pnlTcpSettings->BorderWidth(), 1);
        EXPECT_TRUE(d->cbComPort->isEnabled());
        EXPECT_FALSE(d->edtIpAddress->isEnabled());
        EXPECT_EQ(d->edtIpAddress->palette().color(QPalette::Base), QColor(0xE8, 0xEE, 0xF5));
        EXPECT_EQ(FromQ(d->btnOk->Caption()), "Save");
        SaveScreenshot(d, "printer-connection-dialog-com");
      });
  // Run cancelled here because the action left the dialog open, so the caller's record must be as
  // it was.
  EXPECT_FALSE(ok);
  EXPECT_EQ(c.ConnectionType, "com");
  EXPECT_EQ(c.ConnectionValue1, "/dev/ttyUSB9");
  EXPECT_TRUE(saved_.empty());
}

TEST_F(PrinterConnectionDialogTest, SwitchingCardsAndSavingTcp) {
  TPrinterConnectionConfig c;  // nothing stored: the COM card
  const bool ok = Run(
      c,
      [&](D* d, TAppPopupHostForm*) {
        EXPECT_TRUE(d->rbCom->isChecked());
        EXPECT_EQ(FromQ(d->cbBaudRate->currentText()), "9600");
        TapRadio(d->rbTcp);
        EXPECT_TRUE(d->rbTcp->isChecked());
        EXPECT_FALSE(d->rbCom->isChecked()) << "one card at a time";
        EXPECT_TRUE(d->edtIpAddress->isEnabled());
        EXPECT_FALSE(d->cbComPort->isEnabled());
        EXPECT_EQ(d->pnlTcpSettings->BorderWidth(), 2);
        // Tapping a chosen radio button must not clear it, or no card would be left to save.
        TapRadio(d->rbTcp);
        EXPECT_TRUE(d->rbTcp->isChecked()) << "a second tap keeps the card chosen";
        EXPECT_FALSE(d->rbCom->isChecked());
        d->edtIpAddress->setText("  10.1.2.3 ");
        d->edtTcpPort->setText(" 9101");
        SaveScreenshot(d, "printer-connection-dialog-tcp");
        Tap(d->btnOk);
      },
      "Kitchen printer");
  ASSERT_TRUE(ok);
  EXPECT_EQ(c.ConnectionType, "tcp");
  EXPECT_EQ(c.ConnectionValue1, "10.1.2.3");
  EXPECT_EQ(c.ConnectionValue2, "9101");
  // One tap on Save calls the handler once, with the trimmed values that the caller's record also
  // receives.
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].ConnectionValue1, "10.1.2.3");
}

TEST_F(PrinterConnectionDialogTest, RefusedSavesKeepTheDialogOpen) {
  // A row holds what the user enters, what the handler throws, the box expected and how often the
  // handler runs. The first two rows fail the dialog's own checks, so the handler is not reached;
  // the third passes them and is refused by the handler.
  struct {
    const char* Name;
    std::function<void(D*)> Enter;
    std::string HandlerRefusal;
    std::string Expected;
    size_t HandlerCalls;
  } cases[] = {
      {"port 70000",
       [](D* d) {
         TapRadio(d->rbTcp);
         d->edtTcpPort->setText("70000");
       },
       "", "Enter a port from 1 to 65535.", 0},
      {"empty address",
       [](D* d) {
         TapRadio(d->rbTcp);
         d->edtIpAddress->setText("   ");
       },
       "", "Enter a printer connection target.", 0},
      {"handler refuses", [](D* d) { TapRadio(d->rbTcp); }, "Disk is full.", "Disk is full.", 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    // The rows share one fixture, so calls and boxes of the row before must be cleared or the
    // counts and the last box would mislead.
    saved_.clear();
    boxes_->Shown.clear();
    handlerRefusal_ = k.HandlerRefusal;
    // The record starts as a COM connection while the rows switch to the TCP card, so a refused
    // save that still wrote its input would show up as a changed type.
    TPrinterConnectionConfig c{"com", "COM1", "9600"};
    const TPrinterConnectionConfig before = c;
    const bool ok = Run(c, [&](D* d, TAppPopupHostForm* host) {
      k.Enter(d);
      Tap(d->btnOk);
      Pump();
      EXPECT_TRUE(StaysOpen(host));
      EXPECT_TRUE(d->btnOk->isEnabled()) << "Save comes back after a refusal";
      EXPECT_EQ(LastBox(), k.Expected);
      EXPECT_EQ(FromQ(d->edtTcpPort->text()).empty(), false) << "the input stays";
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.ConnectionType, before.ConnectionType);
    EXPECT_EQ(c.ConnectionValue1, before.ConnectionValue1);
    EXPECT_EQ(saved_.size(), k.HandlerCalls);
  }
}

TEST_F(PrinterConnectionDialogTest, WithoutInstalledPrintersTheWindowsCardCannotSave) {
  // Must exist before Run, because the dialog fills its printer list when it opens.
  TNoCupsPrinters none;
  TPrinterConnectionConfig c{"win", "", ""};
  const bool ok = Run(c, [&](D* d, TAppPopupHostForm* host) {
    EXPECT_EQ(Items(d->cbWindowsPrinter), std::vector<std::string>{"No available printers found"});
    EXPECT_TRUE(d->rbWindowsPrinter->isChecked());
    Tap(d->btnOk);
    Pump();
    // The entry saying that no printers were found is only a notice, and Save must not take it for
    // a printer's name.
    EXPECT_EQ(LastBox(), "Select a printer.");
    EXPECT_TRUE(StaysOpen(host));
    SaveScreenshot(d, "printer-connection-dialog-no-printers");
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(saved_.empty());
}

TEST_F(PrinterConnectionDialogTest, AStoredPrinterNoLongerInstalledStaysSelectable) {
  TNoCupsPrinters none;
  // The type is stored in capitals to show that the right card is found regardless of case; saving
  // writes it back as "win".
  TPrinterConnectionConfig c{"WIN", "Old Kitchen", ""};
  const bool ok = Run(c, [&](D* d, TAppPopupHostForm*) {
    // The stored name is added after the notice and selected, so saving without touching anything
    // keeps the printer.
    EXPECT_EQ(Items(d->cbWindowsPrinter), (std::vector<std::string>{"No available printers found", "Old Kitchen"}));
    EXPECT_EQ(FromQ(d->cbWindowsPrinter->currentText()), "Old Kitchen");
    Tap(d->btnOk);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(c.ConnectionType, "win");
  EXPECT_EQ(c.ConnectionValue1, "Old Kitchen");
  EXPECT_EQ(c.ConnectionValue2, "");
}

// Follows a test page over TCP from the button to the bytes received. The page must name the
// connection as typed in the dialog, and printing it must not count as saving.
TEST_F(PrinterConnectionDialogTest, TcpTestPageReachesThePrinterAndStoresNothing) {
  TTcpPrinterDouble printer;
  TPrinterConnectionConfig c{"tcp", "127.0.0.1", std::to_string(printer.Port())};
  Run(c, [&](D* d, TAppPopupHostForm* host) {
    Tap(d->btnTestPrintTcp);
    EXPECT_EQ(LastBox(), "Test print command sent.");
    EXPECT_TRUE(StaysOpen(host));
  });
  ASSERT_TRUE(printer.WaitForSessions(2));  // the status probe, then the page
  const std::string page = Text(printer.JobBytes());
  for (const std::string& line : {std::string("[ Test Print ]"), std::string("Test print completed successfully."),
                                  std::string("Connection Type: TCP/IP"), std::string("IP: 127.0.0.1"),
                                  "Port: " + std::to_string(printer.Port()), std::string("2026-03-14 09:26:53")})
    EXPECT_TRUE(ContainsText(page, line)) << line << " in " << page;
  EXPECT_TRUE(saved_.empty());
}

// A printer that cannot report its status is asked nothing: its test page
// says, on the paper as on the screen, that it was sent and not confirmed,
// in English and in Korean; a queue of the spooler still confirms its page.
TEST_F(PrinterConnectionDialogTest, TheTestPageOfAPrinterThatCannotReportItsStatusSaysItWasSentNotConfirmed) {
  // Box is the message on the screen and Paper the sentence on the page. NotOnPaper is the usual
  // success line, which would claim more than is known about such a printer.
  const struct {
    TAppLang Lang;
    const char* Box;
    const char* Paper;
    const char* NotOnPaper;
  } cases[] = {
      {TAppLang::English,
       "Test print sent. This printer cannot report its status, so the print is not confirmed: check that the page "
       "came out.",
       "Test print sent; this printer cannot report its status, so it is not confirmed.",
       "Test print completed successfully."},
      {TAppLang::Korean,
       "테스트 인쇄를 보냈습니다. 이 프린터는 상태를 알려 주지 않아 인쇄를 확인할 수 없으니, 용지가 나왔는지 직접 "
       "확인하세요.",
       "테스트 인쇄를 보냈습니다. 상태를 알려 주지 않는 프린터라 확인되지 않았습니다.",
       "테스트 인쇄가 정상적으로 완료되었습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Box);
    SetAppLang(c.Lang);
    // The double gives no status replies, so waiting for one would not end in a confirmation.
    TTcpPrinterDouble printer(TStatusScript::Quiet());
    TPrinterConnectionConfig config{"tcp", "127.0.0.1", std::to_string(printer.Port())};
    Run(config, [&](D* d, TAppPopupHostForm* host) {
      Tap(d->btnTestPrintTcp);
      EXPECT_EQ(LastBox(), c.Box);
      EXPECT_TRUE(StaysOpen(host));
    }, "", true);
    ASSERT_TRUE(printer.WaitForJobs(1));
    // The probe count is read only after the line has gone quiet, so that a late probe would still
    // be counted.
    ASSERT_TRUE(printer.WaitForQuiet());
    EXPECT_EQ(printer.ProbeCount(), 0u);
    const std::string page = PrintedText(printer.JobBytes());
    EXPECT_TRUE(ContainsText(page, c.Paper)) << page;
    EXPECT_FALSE(ContainsText(page, c.NotOnPaper)) << page;
  }
  SetAppLang(TAppLang::English);
  // The last argument is the same "cannot report" flag as above, yet the page for a spooler queue
  // keeps its success line.
  const std::string queuePage =
      PrintedText(TPrinterTestPage::BuildTestPage(TPrinterTestTransport::Windows, "Kitchen queue", "", true));
  EXPECT_TRUE(ContainsText(queuePage, "Test print completed successfully.")) << queuePage;
}

// The test page waits for the printer on a worker while the dialog is
// served: it tells "sent" only once the printer confirmed the page.
TEST_F(PrinterConnectionDialogTest, TheTestPageWaitsForThePrinterOffTheUiThreadAndTellsWhatItConfirmed) {
  const std::string unconfirmed =
      "The printer did not confirm this print. It may have come out in part or not at all: check the printer, and "
      "print again only if it did not come out.";
  // Silence and a cancelled wait share one message, since in both cases the page may or may not
  // have come out.
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    std::string Box;
  } cases[] = {
      {TUiWaitPrinter::Confirms, "Test print command sent."},
      {TUiWaitPrinter::NeverAnswers, unconfirmed},
      {TUiWaitPrinter::UserCancels, unconfirmed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Box);
    TUiWaitPrinter printer(c.Answer);
    TPrinterConnectionConfig config{"tcp", "127.0.0.1", std::to_string(printer.Port())};
    Run(config, [&](D* d, TAppPopupHostForm* host) {
      Tap(d->btnTestPrintTcp);
      EXPECT_EQ(LastBox(), c.Box);
      EXPECT_TRUE(StaysOpen(host));
    });
    // A correct message alone would not show where the wait took place, so the double is asked
    // about that as well.
    EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
  }
}

TEST_F(PrinterConnectionDialogTest, TestPrintFailuresAreReported) {
  // An open cover is reported by the status probe, so the test print must stop there, which the
  // job count of 0 at the end confirms.
  TTcpPrinterDouble coverOpen(TStatusScript::CoverOpen());
  TPrinterConnectionConfig c{"tcp", "127.0.0.1", std::to_string(coverOpen.Port())};
  Run(c, [&](D* d, TAppPopupHostForm*) {
    Tap(d->btnTestPrintTcp);
    // The detail is read from the manager and compared with the box, so this test does not fix its
    // wording.
    const std::string detail = TAppPrinterManager::GetLastStatusDetail();
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(LastBox(), detail) << "the probe says why";
    // A port that is no number tries 9100.
    d->edtTcpPort->setText("abc");
    Tap(d->btnTestPrintTcp);
    EXPECT_TRUE(ContainsText(TAppPrinterManager::GetLastError(), "127.0.0.1:9100")) << TAppPrinterManager::GetLastError();
    EXPECT_EQ(LastBox(), "TCP/IP printing failed. Please check the IP and port.");
  });
  EXPECT_EQ(coverOpen.JobCount(), 0u);
}

TEST_F(PrinterConnectionDialogTest, SerialTestPageReachesTheSocatPtyAndOtherFilesAreRefused) {
  // The serial double needs socat, so without it the test is skipped and not failed.
  if (!TSerialPrinterDouble::Available()) GTEST_SKIP() << "socat is not installed";
  TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  TPrinterConnectionConfig c{"com", printer.PortName(), "19200"};
  Run(c, [&](D* d, TAppPopupHostForm*) {
    EXPECT_EQ(FromQ(d->cbComPort->currentText()), printer.PortName());
    Tap(d->btnTestPrintCom);
    EXPECT_EQ(LastBox(), "Test print command sent.");
  });
  ASSERT_TRUE(printer.WaitForJobBytes(40));
  const std::string page = Text(printer.Bytes());
  EXPECT_TRUE(ContainsText(page, "Connection Type: COM (Serial)")) << page;
  EXPECT_TRUE(ContainsText(page, "Port: " + printer.PortName())) << page;
  EXPECT_TRUE(ContainsText(page, "Baud Rate: 19200")) << page;

  // A stored name that is no terminal device is never opened.
  TTempDir dir;
  // An ordinary file stands in the place of a port. Its content is compared at the end, because
  // opening it as a port could have written the page into it.
  const std::string file = dir.File("not-a-port");
  WriteFileBytes(file, "keep");
  TPrinterConnectionConfig bad{"com", file, "9600"};
  Run(bad, [&](D* d, TAppPopupHostForm*) {
    Tap(d->btnTestPrintCom);
    EXPECT_EQ(LastBox(), "COM serial printing failed. Please check the settings.");
  });
  EXPECT_EQ(ReadFileBytes(file), "keep");
}

TEST_F(PrinterConnectionDialogTest, WindowsTestPageReachesARawCupsQueue) {
  // The test needs a running CUPS scheduler and fails with the reported problem if there is none.
  const TCupsScheduler cups;
  ASSERT_EQ(cups.Problem(), "");
  TTcpPrinterDouble printer;
  const std::string queue = "varnel-conn-test";
  // The raw queue passes the job on unchanged to the TCP double, so the page can be read there as
  // if from a printer.
  TCupsRawQueue raw(queue, "socket://127.0.0.1:" + std::to_string(printer.Port()));
  ASSERT_EQ(raw.Problem(), "");
  TPrinterConnectionConfig c{"win", queue, ""};
  Run(c, [&](D* d, TAppPopupHostForm*) {
    EXPECT_EQ(FromQ(d->cbWindowsPrinter->currentText()), queue);
    Tap(d->btnTestPrintWindows);
    EXPECT_EQ(LastBox(), "Test print command sent.");
  });
  // "Sent" only means the queue took the job. CUPS delivers it later through its own backend,
  // hence the separate time limit and a single session to wait for.
  ASSERT_TRUE(printer.WaitForSessions(1, 60000)) << "the CUPS backend never connected";
  const std::string page = Text(printer.JobBytes());
  EXPECT_TRUE(ContainsText(page, "Connection Type: System printer")) << page;
  EXPECT_TRUE(ContainsText(page, "Printer: " + queue)) << page;
}

TEST_F(PrinterConnectionDialogTest, KoreanTexts) {
  // The language has to change before Run, since the dialog is created there; SetUp had chosen
  // English.
  SetAppLang(TAppLang::Korean);
  TPrinterConnectionConfig c{"tcp", "10.0.0.1", "9100"};
  Run(c, [&](D* d, TAppPopupHostForm*) {
    EXPECT_EQ(FromQ(d->Caption()), "프린터 연결 설정");
    EXPECT_EQ(FromQ(d->rbCom->text()), "COM (시리얼) 사용");
    EXPECT_EQ(FromQ(d->rbWindowsPrinter->text()), "시스템 프린터 사용");
    EXPECT_EQ(FromQ(d->lblTcpPort->text()), "포트번호");
    EXPECT_EQ(FromQ(d->btnTestPrintWindows->Caption()), "인쇄 테스트");
    EXPECT_EQ(FromQ(d->btnOk->Caption()), "저장");
    SaveScreenshot(d, "printer-connection-dialog-ko");
  });
}

// ---- the port list --------------------------------------------------------------------

class SerialPortListTest : public DataDirTest {};

// Builds a small copy of the system's device directories in a temporary folder, so the result does
// not depend on the machine's own ports. The empty folders are checked first, then filled with one
// usable device under several names and with entries that must be refused.
TEST_F(SerialPortListTest, OnlyRealTerminalDevicesAreOffered) {
  if (!TSerialPrinterDouble::Available()) GTEST_SKIP() << "socat is not installed";
  TSerialPrinterDouble printer;
  ASSERT_TRUE(printer.Started());
  TTempDir root;
  const std::string byId = root.File("by-id");
  const std::string cls = root.File("tty");
  const std::string dev = root.File("dev");
  for (const auto& d : {byId, cls, dev}) ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  auto link = [](const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0); };
  // Mimics a tty class entry: a device folder stands for hardware behind the port, and a null type
  // writes no type file at all.
  auto classEntry = [&](const std::string& name, bool device, const char* type) {
    ASSERT_EQ(::mkdir((cls + "/" + name).c_str(), 0700), 0);
    if (device) {
      ASSERT_EQ(::mkdir((cls + "/" + name + "/device").c_str(), 0700), 0);
    }
    if (type) WriteFileBytes(cls + "/" + name + "/type", type);
  };

  // No ports at all: the list still offers COM1.
  EXPECT_EQ(TPrinterTestPage::ListSerialPorts(byId, cls, dev), std::vector<std::string>{"COM1"});

  // Both names lead to the same pty, and only "again" is expected in the result, the earlier of
  // the two by name.
  link(printer.PortName(), byId + "/usb-Printer_A-if00");
  link(printer.PortName(), byId + "/usb-Printer_A-again");  // the same device once
  // The name looks like a printer, but its target is an ordinary file, so the check must go by the
  // target.
  link("/etc/passwd", byId + "/usb-Evil-if00");
  link(printer.PortName(), dev + "/ttyUSB3");  // same pty: already offered by its stable name
  link("/dev/null", dev + "/ttyACM0");
  classEntry("ttyUSB3", true, nullptr);
  classEntry("ttyACM0", true, nullptr);  // resolves to /dev/null: refused
  classEntry("ttyUSB7", true, nullptr);  // nothing in dev
  classEntry("tty0", true, nullptr);     // no serial port
  classEntry("ttyS5", true, "0");        // legacy slot without a UART
  classEntry("ttyUSB4", false, nullptr);  // no hardware behind it
  link(printer.PortName(), dev + "/ttyUSB4");

  // Seven class and link names lead to one entry. COM1 is not listed either, as it is only offered
  // when nothing real was found.
  EXPECT_EQ(TPrinterTestPage::ListSerialPorts(byId, cls, dev),
            std::vector<std::string>{byId + "/usb-Printer_A-again"});
}

}  // namespace
}  // namespace varnel::test
