// The receipt preview offscreen, driven as a cashier would: the paper laid
// out from the preview text (blank tails, QR and barcode markers, wide
// characters), what zbarimg reads from the painted paper, scrolling, the
// printer of a scope with the kitchen-to-receipt fallback, the three ways
// Print acts (on the TCP printer double) with the reprint audit rows read by
// the sqlite3 shell, and screenshots in the three looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/screens/PrintingScreensTestSupport.h"
#include "printing/screens/untReceiptPreview.h"
#include "support/EscPosTokens.h"
#include "support/FakeClock.h"
#include "support/FakeScreens.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel::test {
namespace {

using F = TfrmReceiptPreview;

// Copies the characters one for one. A string literal given here becomes a std::string first and
// so ends at its first zero byte, which is why the jobs below contain none.
TPrintBytes Bytes(const std::string& s) { return TPrintBytes(s.begin(), s.end()); }

std::string Lines(int count, const std::string& prefix = "Line ") {
  std::string out;
  for (int i = 1; i <= count; ++i) out += prefix + std::to_string(i) + "\r\n";
  return out;
}


// Gives each test a database, a fixed time, English texts, one fake screen and scripted message
// dialogs. The clock source, language, theme and print services are process-wide, so whatever
// SetUp or a test changes there has to be put back in TearDown, or it reaches the next test.
class ReceiptPreviewTest : public UiDatabaseTest {
 protected:
  void SetUp() override {
    UiDatabaseTest::SetUp();
    clock_.SetLocal(2025, 6, 2, 12, 0, 0);
    SetAppClockSource(&clock_);
    SetAppLang(TAppLang::English);
    // Both services keep state between tests of one process, so they are cleared here as well as
    // in TearDown. A job left by another test would otherwise spoil checks such as PendingCount()
    // being 0.
    TAppPrinterManager::ResetForTests();
    TPrintPoolService::ResetForTests();
    screens_ = std::make_unique<TFakeScreens>();
    // The 40 is the height missing from the work area: the scrolling test expects the form to stay
    // within 1080 - 40 less 32 pixels. Change the two together.
    screens_->Add(0, 0, 1920, 1080, 40, true);
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The doubles go in the reverse order of their making, and before the base class tears down
    // what they were built on.
    dialogs_.reset();
    screens_.reset();
    TPrintPoolService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    // Only the test of the three looks changes the theme, but it is put back here so that a
    // failure halfway through that test can't leave it set.
    SetUiTheme(TAppUiTheme::Classic, false);
    SetAppLang(TAppLang::Korean);
    // The source is a plain pointer to clock_, so it must be dropped before the fixture, and
    // clock_ with it, is destroyed.
    SetAppClockSource(nullptr);
    UiDatabaseTest::TearDown();
  }
  // Static so that the lambdas without captures in the case tables can call it.
  static TPrinterProfile Printer(const std::string& id, const std::string& role, const std::string& name, int port,
                                 bool enabled = true, int sort = 0) {
    return SaveTcpPrinter(id, role, name, port, enabled, sort);
  }
  // Returns one line per audit row, in the order written, with the fields joined by "|": target
  // type, order, table order, reprint type, result, comment. Joining with NULL gives NULL in SQL,
  // so the columns that may be empty go through IFNULL; without it one missing id would blank the
  // whole row. A reprint without a table order reads "order|order-7||customer|success|".
  std::string Audit() {
    return SqliteShell(DbPath(),
                       "SELECT target_type || '|' || IFNULL(order_id, '') || '|' || IFNULL(table_order_id, '') || "
                       "'|' || reprint_type || '|' || print_result || '|' || IFNULL(operator_comment, '') FROM "
                       "order_reprints ORDER BY rowid;");
  }
  // The placeholder makes a dialog that never came show up as a readable mismatch; back() on an
  // empty list would be undefined.
  std::string LastMessage() const { return dialogs_->Shown.empty() ? "<none>" : dialogs_->Shown.back().Text; }
  // Shows the form without a modal loop, so the test goes on driving it. The events are run at
  // once because the checks that follow read visibility, geometry and pixels.
  static void Show(F& form) {
    form.show();
    QApplication::processEvents();
  }

  TFakeClock clock_;
  std::unique_ptr<TFakeScreens> screens_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
};

// Pins how the preview text becomes lines: blank lines at the end are dropped but one line always
// remains, the paper is at least 24 columns wide, and a marker without a payload is ordinary text.
TEST_F(ReceiptPreviewTest, TheTextIsLaidOutLineByLine) {
  // Thirty wide characters of two columns each, so 60 columns are expected although the string
  // holds 90 bytes of UTF-8.
  const std::string korean30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "가";
    return s;
  }();
  // 3000 bytes are more than the largest QR symbol can hold (2953), so the marker stays text and
  // is measured as such: 5 characters of "[QR: ", 3000 of payload and the bracket make 3006
  // columns.
  const std::string tooLong = "[QR: " + std::string(3000, 'x') + "]";
  struct TCase {
    const char* Name;
    std::string Text;
    size_t LineCount;
    int Columns;
    // Zero-based indexes of the lines that must be taken as QR codes; the barcode list below works
    // the same way. In the barcode case the middle marker is empty, hence {0, 2}.
    std::vector<int> QrLines;
    std::vector<int> BarcodeLines;
  };
  const TCase cases[] = {
      {"blank tail", "A\r\nB\r\n\r\n   \r\n", 2, 24, {}, {}},
      {"only blank lines", "\r\n  \r\n\r\n", 1, 24, {}, {}},
      {"nothing", "", 1, 24, {}, {}},
      {"shortest QR marker", "[QR: A]\r\nX", 2, 24, {0}, {}},
      {"QR without a payload", "[QR: ]", 1, 24, {}, {}},
      {"unencodable QR is text", tooLong, 1, 3006, {}, {}},
      {"barcode", "[BARCODE:0042]\r\n[BARCODE:]\r\n[BARCODE:1]", 3, 24, {}, {0, 2}},
      {"thirty Korean characters", korean30 + "\r\nabc", 2, 60, {}, {}},
      {"a wide Latin line", std::string(50, '-'), 1, 50, {}, {}},
  };
  for (const TCase& c : cases) {
    F form;
    form.SetupPrintReturns(c.Text, {});
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(form.Lines().size(), c.LineCount);
    EXPECT_EQ(form.Columns(), c.Columns);
    // The character width is fractional, so the whole row is rounded up once, not each cell. With
    // a width of 7.2, 24 columns take 172.8, so 173, and the margins of 12 on both sides make 197.
    EXPECT_EQ(form.PaperWidth(), static_cast<int>(std::ceil(c.Columns * form.CharWidth())) + 24);
    std::vector<int> qr, barcode;
    for (int i = 0; i < static_cast<int>(form.Lines().size()); ++i) {
      // A negative index means the line is no QR code, and an empty string below means it is no
      // barcode.
      if (form.QrIndexOf(i) >= 0) qr.push_back(i);
      if (!form.BarcodeOf(i).empty()) barcode.push_back(i);
    }
    EXPECT_EQ(qr, c.QrLines);
    EXPECT_EQ(barcode, c.BarcodeLines);
  }
  // A QR line takes its modules and a quiet zone of two modules each side.
  F form;
  form.SetupPrintReturns("[QR: A]", {});
  const int s = form.QrModuleSize(0);
  // "A" fits the smallest QR symbol, 21 modules wide. The symbol aims at 45 percent of the content
  // width, in whole pixels per module and kept between 3 and 7: a width of 400 gives 180, then 8,
  // then 7, while 100 gives 45, then 2, then 3.
  EXPECT_EQ(s, std::clamp(form.ContentWidth() * 45 / 100 / 21, 3, 7));
  // With modules of 3 pixels this is 25 * 3 + 24 = 99: the symbol with its quiet zone, and 12
  // pixels of paper above and below.
  EXPECT_EQ(form.PaperHeight(), (21 + 4) * s + 24);
}

// Columns stand where the printer puts them: a run of zeros, zeros between
// spaces and Korean words all end at the same x, the last column's.
TEST_F(ReceiptPreviewTest, LinesOfOneColumnCountEndAtOneX) {
  const std::vector<std::string> lines = FortyTwoColumnLines();
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  F form;
  form.SetupPrintReturns(text, {});
  Show(form);
  // The expectations below count on 42 columns; with another number, column 41 would not be the
  // last one.
  ASSERT_EQ(form.Columns(), 42);
  const QImage paper = form.PaperArea()->grab().toImage();
  SaveImage(paper, "receipt-preview-columns");
  // The paper is centred in its area but stays at least 12 pixels from the left edge, and its text
  // starts 12 pixels further in. An area of 600 with a paper of 400 gives 100 + 12 = 112; a paper
  // of 590 gives 12 + 12 = 24.
  const int left = std::max((form.PaperArea()->width() - form.PaperWidth()) / 2, 12) + 12;
  // The text starts 24 pixels down, 12 above the paper and 12 of its own margin, and each band is
  // one line high. This only holds while the paper isn't scrolled.
  const std::vector<int> edges = RightInkEdges(paper, 24, form.LineHeight(), static_cast<int>(lines.size()));
  // The last "0" ends inside the last column.
  const double lastColumn = left + 41 * form.CharWidth();
  // Columns count from 0, so the 42nd starts after 41 cells. Ink right of that point shows that
  // the last "0" is in its own column and not crowded to the left.
  EXPECT_GT(edges[0], lastColumn);
  EXPECT_LE(edges[0], left + form.ContentWidth());
  // The first line, all zeros, is the measure for the others. One pixel is allowed because glyphs
  // land on whole pixels while the cells have fractional widths.
  for (size_t i = 1; i < edges.size(); ++i) EXPECT_NEAR(edges[i], edges[0], 1) << lines[i];
}

TEST_F(ReceiptPreviewTest, ZbarimgReadsTheQrCodeAndTheBarcodeOffTheScreen) {
  F form;
  form.SetupPrintReturns(SampleReceipt(), {});
  Show(form);
  // Without scrolling, the grab below holds the complete receipt; a symbol cut off at the edge
  // could not be decoded.
  EXPECT_FALSE(form.ScrollUpButton()->isVisible()) << "the whole receipt fits";
  const QImage paper = form.PaperArea()->grab().toImage();
  SaveImage(paper, "receipt-preview-paper");
  TTempDir dir;
  // Saved as plain 8-bit grey, which needs no colour handling by the decoder. The directory is
  // temporary and has to live until ZbarDecode has read the file.
  ASSERT_TRUE(paper.convertToFormat(QImage::Format_Grayscale8).save(ToQ(dir.File("paper.pgm")), "PGM"));
  const std::string decoded = ZbarDecode(dir.File("paper.pgm"));
  // Looked up as parts of the output, so the order in which the two symbols are reported doesn't
  // matter.
  EXPECT_NE(decoded.find("QR-Code:https://varnel.example/r/0042"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("CODE-39:0042"), std::string::npos) << decoded;
}

TEST_F(ReceiptPreviewTest, ALongReceiptScrollsByButtonsAndWheelWithinItsPaper) {
  F form;
  // 150 lines are far more than the fake screen has room for; the assertion on MaxScroll() stops
  // the test if that ever changes.
  form.SetupPrintReturns(Lines(150), {});
  Show(form);
  ASSERT_GT(form.MaxScroll(), 0);
  // The limit is 1008 pixels: the work area of 1040 less 32.
  EXPECT_LE(form.height(), 1080 - 40 - 32) << "no taller than the work area";
  EXPECT_TRUE(form.ScrollUpButton()->isVisible());
  EXPECT_FALSE(form.ScrollUpButton()->isEnabled());
  EXPECT_TRUE(form.ScrollDownButton()->isEnabled());
  // When the receipt scrolls, the paper area gives up 58 pixels of the panel's width for the
  // scroll buttons.
  EXPECT_EQ(form.PaperArea()->width(), form.ContentPanel()->width() - 58);

  Tap(form.ScrollDownButton());
  Pump();
  // A button moves by four fifths of the visible height, so the last fifth stays in view to keep
  // the reader's place: 900 pixels visible move by 720.
  EXPECT_EQ(form.ScrollOffset(), form.PaperArea()->height() * 4 / 5);
  EXPECT_TRUE(form.ScrollUpButton()->isEnabled());
  const int before = form.ScrollOffset();
  // Qt counts 120 per wheel notch and a negative y turns towards the user, so -240 is two notches
  // down. The test expects three lines for each, six in all.
  QWheelEvent down(QPointF(10, 10), form.PaperArea()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.PaperArea(), &down);
  EXPECT_EQ(form.ScrollOffset(), before + 2 * 3 * form.LineHeight());
  // More taps than the receipt needs, so the later ones hit the end: the offset must stop exactly
  // at MaxScroll() and not run past the paper.
  for (int i = 0; i < 40; ++i) {
    Tap(form.ScrollDownButton());
    Pump();
  }
  EXPECT_EQ(form.ScrollOffset(), form.MaxScroll());
  EXPECT_FALSE(form.ScrollDownButton()->isEnabled());
  SaveScreenshot(&form, "receipt-preview-scrolled");
}

// Each case stores its printers, resolves a scope and checks three results: whether a usable
// printer was found, which profile was handed back and which scope it was resolved to. The
// resolved scope keeps the caller's spelling, even blanks, unless the kitchen fell back to
// "receipt".
TEST_F(ReceiptPreviewTest, PrintersOfAScopeFallBackFromKitchenToReceipt) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    const char* Scope;
    bool Found;
    // Checked even when nothing usable is found: a disabled receipt printer is still handed back
    // as "r1" with a false result, so callers must look at the result and not at the id.
    const char* PrinterId;
    const char* Resolved;
  };
  const TCase cases[] = {
      {"receipt in capitals", [] { Printer("r1", "receipt", "Counter", 9100); }, "RECEIPT", true, "r1", "RECEIPT"},
      {"blank is the receipt", [] { Printer("r1", "receipt", "Counter", 9100); }, "  ", true, "r1", "  "},
      {"first kitchen printer",
       [] {
         // Stored in the opposite order of their sort numbers, so that picking k1 proves the sort
         // order decides and not the order of saving.
         Printer("k2", "kitchen", "Bar", 9102, true, 2);
         Printer("k1", "kitchen", "Hot", 9101, true, 1);
       },
       "kitchen", true, "k1", "kitchen"},
      {"disabled first kitchen printer falls back",
       [] {
         Printer("r1", "receipt", "Counter", 9100);
         // Only the first kitchen printer counts. It is disabled here, and the scope goes to the
         // receipt printer although the enabled k2 stands next in line.
         Printer("k1", "kitchen", "Hot", 9101, false, 1);
         Printer("k2", "kitchen", "Bar", 9102, true, 2);
       },
       "Kitchen", true, "r1", "receipt"},
      {"no printer for either", [] { Printer("r1", "receipt", "Counter", 9100, false); }, "kitchen", false, "r1",
       "receipt"},
      {"no receipt printer", [] { Printer("k1", "kitchen", "Hot", 9101); }, "receipt", false, "", "receipt"},
      {"an unknown scope", [] { Printer("r1", "receipt", "Counter", 9100); }, "bar", false, "", "bar"},
  };
  for (const TCase& c : cases) {
    // The cases share one database, so the printers of the case before have to go first.
    Exec("DELETE FROM printer_profiles");
    c.Arrange();
    TPrinterProfile profile;
    std::string resolved;
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(F::ResolvePrinter(c.Scope, profile, resolved), c.Found);
    EXPECT_EQ(profile.PrinterId, c.PrinterId);
    EXPECT_EQ(resolved, c.Resolved);
  }
}

// A printer caption wider than the room the head leaves it keeps its start:
// drawn smaller, and ended with "…" only when even that is too wide; the
// label keeps the whole caption.
TEST_F(ReceiptPreviewTest, APrinterCaptionTooWideForTheHeadKeepsItsStart) {
  struct {
    const char* Name;
    const char* Scope;
    std::string Caption;
    bool Whole;  // shown whole, only smaller
  } cases[] = {
      {"a long printer name", "receipt", "Main Receipt Printer · 80mm", true},
      {"the kitchen's fallback", "kitchen", "Receipt printer instead: Main Receipt Printer · 80mm", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("DELETE FROM printer_profiles");
    Printer("r1", "receipt", "Main Receipt Printer", 9100);
    F form;
    // With a null handler the form finds the printer itself and names it in the head. The kitchen
    // scope has no printer of its own here, which gives the longer caption.
    form.SetupReprint(SampleReceipt(), nullptr, c.Scope, c.Scope, "table-order-9", "order-7", "table_session", {});
    Show(form);
    const QLabel* label = form.PrinterLabel();
    EXPECT_EQ(FromQ(label->text()), c.Caption);
    // Guards the test itself: if the caption fitted in the normal font, showing it whole would
    // prove nothing.
    ASSERT_GT(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << "the caption is wider than its room in the label's own font";
    // What is painted, as opposed to text(), which keeps the whole caption in both cases.
    const std::string shown = FromQ(LabelShownText(label));
    if (c.Whole) {
      EXPECT_EQ(shown, c.Caption);
    } else {
      EXPECT_EQ(shown.rfind("Receipt printer instead: Main", 0), 0u) << shown;
      // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared, not the
      // last character.
      EXPECT_EQ(shown.substr(shown.size() - 3), "…") << shown;
    }
    SaveScreenshot(&form, std::string("receipt-preview-long-printer-") + c.Scope);
  }
}

// Follows a kitchen reprint whose own printer is disabled: the job must go to the receipt printer,
// skip the print queue, and leave an audit row that still says "kitchen" and tells of the
// fallback.
TEST_F(ReceiptPreviewTest, AKitchenReprintFallsBackToTheReceiptPrinterAndPrintsThereAtOnce) {
  TTcpPrinterDouble counter;
  // Listens although its profile is disabled, so that a job sent to the wrong printer would show
  // up as a session.
  TTcpPrinterDouble kitchen;
  Printer("r1", "receipt", "Counter", counter.Port());
  Printer("k1", "kitchen", "Hot", kitchen.Port(), false, 1);
  const TPrintBytes bytes = Bytes("\x1b@KITCHEN TICKET\n");
  F form;
  form.SetupReprint(SampleReceipt(), nullptr, "kitchen", "kitchen", "table-order-9", "order-7", "table_session",
                    bytes);
  Show(form);
  EXPECT_EQ(FromQ(form.PrinterLabel()->text()), "Receipt printer instead: Counter · 80mm");
  SaveScreenshot(&form, "receipt-preview-reprint-fallback");

  Tap(form.PrintButton());
  Pump();
  EXPECT_TRUE(form.isVisible()) << "a reprint leaves the preview open";
  EXPECT_EQ(LastMessage(), "Sent to the printer.");
  // The double takes its connections while the test runs on, so the job bytes may only be compared
  // after this wait.
  ASSERT_TRUE(counter.WaitForSessions(2));
  EXPECT_EQ(counter.JobBytes(), bytes) << "printed, not queued";
  EXPECT_EQ(TPrintPoolService::PendingCount(), 0);
  EXPECT_EQ(kitchen.Sessions().size(), 0u);
  // The reprint type stays "kitchen", what was asked for; where it was really printed is told only
  // in the comment.
  EXPECT_EQ(Audit(), "table_session|order-7|table-order-9|kitchen|success|kitchen printer unavailable, printed via "
                     "receipt fallback\n");

  // The same printer gone quiet: the row says so.
  counter.Refuse();
  Tap(form.PrintButton());
  Pump();
  EXPECT_NE(LastMessage().find("stopped at copy 1"), std::string::npos) << LastMessage();
  // The row of the successful print is still there as rows[0], so the failure is rows[1]. Only its
  // beginning is compared, because the printer's error text follows.
  const std::vector<std::string> rows = SplitString(Audit(), '\n');
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind("table_session|order-7|table-order-9|kitchen|failure|kitchen printer unavailable, receipt "
                          "fallback failed: ",
                          0),
            0u)
      << rows[1];
}

TEST_F(ReceiptPreviewTest, AReprintWithoutAnyPrinterIsAuditedAsAFailure) {
  struct TCase {
    const char* Scope;
    const char* Comment;
  };
  // Saved but disabled, so the cases cover printers that exist and may not be used, not just an
  // empty table.
  Printer("r1", "receipt", "Counter", 9100, false);
  Printer("k1", "kitchen", "Hot", 9101, false);
  // The comment depends on the exact spelling of the scope: "kitchen" gets the fallback wording,
  // while "KITCHEN" is reported by name like any other scope, and a blank one is left out.
  for (const TCase& c : {TCase{"kitchen", "kitchen printer unavailable, fallback receipt printer unavailable"},
                         TCase{"receipt", "no enabled printer setting found for scope receipt"},
                         TCase{"", "no enabled printer setting found"},
                         TCase{"KITCHEN", "no enabled printer setting found for scope KITCHEN"}}) {
    Exec("DELETE FROM order_reprints");
    F form;
    // Scope and reprint type are separate arguments. Here the type is "customer" in all cases, and
    // that is what the audit row shows, whatever the scope.
    form.SetupReprint("Receipt", nullptr, c.Scope, "customer", "", "order-7", "order", Bytes("x"));
    Show(form);
    EXPECT_EQ(FromQ(form.PrinterLabel()->text()), "No printer available");
    Tap(form.PrintButton());
    Pump();
    EXPECT_EQ(LastMessage(), "No available printer configuration was found. Please check Settings.");
    EXPECT_EQ(dialogs_->Shown.back().DialogType, mtWarning);
    EXPECT_EQ(Audit(), std::string("order|order-7||customer|failure|") + c.Comment + "\n") << c.Scope;
  }
}

// With a handler the form doesn't print itself: it calls the handler once, shows its error text
// and writes it to the audit.
TEST_F(ReceiptPreviewTest, AReprintThroughItsHandlerAuditsWhatTheHandlerSays) {
  struct TCase {
    bool Ok;
    const char* Error;
    const char* Message;
    const char* Row;
    int Look;  // a print that did not happen is a warning
  };
  // The second case pins that the dialog trims the error while the audit row keeps it as given,
  // spaces included. The third shows that an empty error gets a general message on the screen but
  // an empty comment in the row.
  for (const TCase& c :
       {TCase{true, "", "Sent to the printer.", "order|order-7||customer|success|", mtInformation},
        TCase{false, "  Paper out  ", "Paper out", "order|order-7||customer|failure|  Paper out  ", mtWarning},
        TCase{false, "", "Printing failed. Please check the printer settings and connection.",
              "order|order-7||customer|failure|", mtWarning}}) {
    Exec("DELETE FROM order_reprints");
    int calls = 0;
    F form;
    // The handler holds references to calls and c, so it may only run while this round of the loop
    // lasts; the form is destroyed before both.
    form.SetupReprint(
        "Receipt",
        [&](std::string& error) {
          ++calls;
          error = c.Error;
          return c.Ok;
        },
        "receipt", "customer", "", "order-7", "order", Bytes("x"));
    Show(form);
    EXPECT_EQ(FromQ(form.PrinterLabel()->text()), "") << "a handler prints where it likes";
    Tap(form.PrintButton());
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(LastMessage(), c.Message);
    EXPECT_EQ(dialogs_->Shown.back().DialogType, c.Look);
    EXPECT_EQ(Audit(), std::string(c.Row) + "\n");
  }
}

// Unlike a reprint, a preview set up for a profile prints straight to that profile and writes no
// audit row. A blank title falls back to "Receipt Preview", and a blank note hides its label.
TEST_F(ReceiptPreviewTest, ThePreviewForAProfilePrintsOneCopyThereAndMayOnlyBeClosed) {
  TTcpPrinterDouble printer;
  const TPrinterProfile profile = Printer("r1", "receipt", "Counter", printer.Port());
  F form;
  // The note and title carry spaces on purpose: both must appear trimmed.
  form.SetupProfile("[QR: https://order.example.com/t/1]\r\nT5", "  Give this to table 5  ", profile, true,
                    "  Guest QR slip ", Bytes("\x1b@SLIP\n"));
  Show(form);
  EXPECT_EQ(FromQ(form.TitleLabel()->text()), "Guest QR slip");
  EXPECT_EQ(FromQ(form.windowTitle()), "Guest QR slip");
  EXPECT_TRUE(form.NoteLabel()->isVisible());
  EXPECT_EQ(FromQ(form.NoteLabel()->text()), "Give this to table 5");
  SaveScreenshot(&form, "receipt-preview-profile");
  Tap(form.PrintButton());
  Pump();
  EXPECT_EQ(LastMessage(), "Sent to the printer.");
  ASSERT_TRUE(printer.WaitForSessions(2));
  EXPECT_EQ(printer.JobBytes(), Bytes("\x1b@SLIP\n"));
  // Checked after a successful print, when a row would have been written if this were a reprint.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_reprints"), 0);
  printer.Refuse();
  Tap(form.PrintButton());
  Pump();
  EXPECT_NE(LastMessage().find("stopped at copy 1"), std::string::npos) << LastMessage();

  F closeOnly;
  closeOnly.SetupProfile("T5", "", profile, false, "", Bytes("x"));
  Show(closeOnly);
  EXPECT_FALSE(closeOnly.PrintButton()->isVisible());
  EXPECT_FALSE(closeOnly.NoteLabel()->isVisible());
  EXPECT_EQ(FromQ(closeOnly.TitleLabel()->text()), "Receipt Preview");
  // Without Print, Close takes over its place, so the panel has no gap where the hidden button
  // would be.
  EXPECT_EQ(closeOnly.CloseButton()->geometry(), closeOnly.PrintButton()->geometry());
  EXPECT_EQ(closeOnly.CloseButton()->x(), closeOnly.BottomPanel()->width() - 120);
}

// Print waits for the printer on a worker while the preview is served: what
// it then says, and a reprint's audit row, is what the printer confirmed.
TEST_F(ReceiptPreviewTest, PrintWaitsForThePrinterOffTheUiThreadAndTellsWhatItConfirmed) {
  // The dialog must show this text word for word, both when the printer stays silent and when the
  // user cancels the wait.
  const std::string stopped =
      "Receipt copies: 1 requested, 0 sent; stopped at copy 1. Check the printed receipts before reprinting only the "
      "copies needed.";
  const struct {
    TUiWaitPrinter::TAnswer Answer;
    std::string Message;
    // Compared as the beginning of the audit text. The confirmed row includes the line end, so its
    // comment must be empty; the failure rows stop before the comment and leave its wording open.
    const char* Row;
  } cases[] = {
      {TUiWaitPrinter::Confirms, "Sent to the printer.", "order|order-7||customer|success|\n"},
      {TUiWaitPrinter::NeverAnswers, stopped, "order|order-7||customer|failure|"},
      {TUiWaitPrinter::UserCancels, stopped, "order|order-7||customer|failure|"},
  };
  for (const auto& c : cases) {
    // Each answer is tried along both ways of printing, as only the reprint has an audit row to
    // check.
    for (const bool reprint : {false, true}) {
      SCOPED_TRACE(c.Message + (reprint ? " (reprint)" : " (profile)"));
      Exec("DELETE FROM order_reprints");
      // Made before the profile is saved, because the profile needs its port. Each round has a new
      // double, and saving r1 again points the printer to it.
      TUiWaitPrinter printer(c.Answer);
      const TPrinterProfile profile = Printer("r1", "receipt", "Counter", printer.Port());
      F form;
      if (reprint)
        form.SetupReprint("Receipt", nullptr, "receipt", "customer", "", "order-7", "order", Bytes("RECEIPT"));
      else
        form.SetupProfile("T5", "", profile, true, "Guest QR slip", Bytes("SLIP"));
      Show(form);
      Tap(form.PrintButton());
      Pump();
      // The dialog's text alone would not reveal a frozen window, so the double also reports where
      // the waiting was done.
      EXPECT_TRUE(printer.WaitedOffTheUiThread()) << printer.Seen();
      EXPECT_EQ(LastMessage(), c.Message);
      EXPECT_EQ(dialogs_->Shown.back().DialogType, c.Answer == TUiWaitPrinter::Confirms ? mtInformation : mtWarning);
      if (reprint) {
        EXPECT_EQ(Audit().rfind(c.Row, 0), 0u) << Audit();
      }
    }
  }
}

TEST_F(ReceiptPreviewTest, ShowPreviewReturnsWhetherPrintWasPressed) {
  for (bool print : {true, false}) {
    // Arranged before the call, since ShowPreview doesn't return until the modal form is closed.
    WhenModalShows<F>([print](F* form) { Tap(print ? form->PrintButton() : form->CloseButton()); });
    EXPECT_EQ(F::ShowPreview(nullptr, SampleReceipt(), Bytes("x")), print);
  }
  // Escape closes like Close.
  WhenModalShows<F>([](F* form) { QTest::keyClick(form, Qt::Key_Escape); });
  // The Escape key must give false, the same as Close, so that a caller doesn't take it for a wish
  // to print.
  EXPECT_FALSE(F::ShowPreview(nullptr, "x", {}));
  // A preview opened for nothing in particular only says so.
  F bare;
  Show(bare);
  Tap(bare.PrintButton());
  Pump();
  EXPECT_EQ(LastMessage(), "This preview has no reprint audit log.");
  EXPECT_TRUE(bare.isVisible());
}

TEST_F(ReceiptPreviewTest, DraggingTheHeaderMovesTheWindow) {
  F form;
  form.SetupPrintReturns("x", {});
  Show(form);
  const QPoint start = form.pos();
  // The points are relative to the title label. From (5, 5) to (45, 25) the pointer travels 40
  // across and 20 down, which is the distance the window must move.
  QTest::mousePress(form.TitleLabel(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(form.TitleLabel(), QPoint(45, 25));
  // The label has moved along with the window, so the same label point now lies further on the
  // screen; the release must not move the window a second time.
  QTest::mouseRelease(form.TitleLabel(), Qt::LeftButton, Qt::NoModifier, QPoint(45, 25));
  EXPECT_EQ(form.pos() - start, QPoint(40, 20));
}

TEST_F(ReceiptPreviewTest, ScreenshotsInTheThreeLooks) {
  // The colours and frame width one theme must show; they are compared with pixels of the painted
  // form, not with the theme's settings.
  struct TLook {
    TAppUiTheme Theme;
    const char* Name;
    TColor Frame;
    int FrameWidth;
    TColor Content;
  };
  TTcpPrinterDouble printer;
  Printer("r1", "receipt", "Counter", printer.Port());
  for (const TLook& look : {TLook{TAppUiTheme::Classic, "classic", 0xCBD5E1, 1, 0xE8EEF5},
                            TLook{TAppUiTheme::Scoreboard, "scoreboard", 0x5A60CA, 1, 0x2A2F9A},
                            TLook{TAppUiTheme::Storybook, "storybook", 0x2E2620, 2, 0xF7F4EB}}) {
    // Set before the form is made, so that the form is built in this look from the start.
    SetUiTheme(look.Theme, false);
    F form;
    form.SetupReprint(SampleReceipt(), nullptr, "receipt", "customer", "", "order-7", "order", Bytes("x"));
    Show(form);
    const QImage shot = form.grab().toImage();
    SaveImage(shot, std::string("receipt-preview-") + look.Name);
    SCOPED_TRACE(look.Name);
    EXPECT_EQ(form.FrameWidth(), look.FrameWidth);
    EXPECT_EQ(shot.pixelColor(0, 0), ToQColor(look.Frame));
    // The innermost column of the frame, halfway down: x 0 for a frame of 1 pixel and x 1 for the
    // Storybook frame of 2, which proves the full width is painted.
    EXPECT_EQ(shot.pixelColor(look.FrameWidth - 1, shot.height() / 2), ToQColor(look.Frame));
    // Three pixels in from the panel's corner there is only content colour, since the paper keeps
    // at least 12 pixels away from the edge.
    const QPoint content = form.ContentPanel()->mapTo(&form, QPoint(3, 3));
    EXPECT_EQ(shot.pixelColor(content), ToQColor(look.Content));
    // 20 pixels down lies between the paper's top edge at 12 and its first line at 24, so no text
    // or symbol can darken this point.
    const QPoint paper = form.PaperArea()->mapTo(&form, QPoint(form.PaperArea()->width() / 2, 20));
    EXPECT_EQ(shot.pixelColor(paper), QColor(Qt::white));
  }
}

}  // namespace
}  // namespace varnel::test
