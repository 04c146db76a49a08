// The receipt printer settings section in its host, offscreen: loading
// stores nothing, the character set sample reaches a TCP printer double in
// the code page iconv gives, every switch and text is stored through its
// service (read back with the sqlite3 shell), and the country blocks follow
// the store currency. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <QTest>
#include <iconv.h>

#include <string>
#include <vector>

#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterProfileRepository.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsReceiptSection.h"
#include "ConnectionDialogDriver.h"
#include "support/PrinterDoubles.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;

// The line in the code page as iconv converts it; empty when it cannot.
std::string Iconv(const std::string& text, const char* codePage) {
  // iconv_open takes the target code page first and the source second, so this converts from
  // UTF-8. Failure comes back as the value -1 cast to iconv_t, not as a null pointer.
  iconv_t cd = iconv_open(codePage, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  // Four output bytes per input byte plus eight leave ample room for the single-byte and
  // double-byte code pages used here. For "á", two bytes in UTF-8, the buffer has 16 bytes; in
  // CP1252 one is used, dstLeft ends at 15 and the resize cuts the string to 1.
  std::string out(in.size() * 4 + 8, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  // iconv moves src and dst forward and lowers both counts as it goes. The result is kept so that
  // the descriptor is closed on the failing path too.
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

// Fixture for the section inside its real host. A test prepares the currency and the printer first
// and then calls Open, because the section reads them as it loads. Results are checked in two
// places: the dialogs caught by scripted_ and the database file.
class ReceiptSectionTest : public test::UiDatabaseTest {
 protected:
  // The message double stands ready before a test can call Open, so a dialog raised while the host
  // is being built is caught as well.
  void SetUp() override {
    test::UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    SetAppLang(TAppLang::English);
    scripted_ = std::make_unique<test::TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The host goes first, while the message double still catches what it may say. Pending print
    // jobs are waited for next, so that no job is still running when the printer manager is reset.
    // A test that deleted the host itself must have set host_ to null, or it would be deleted
    // twice here.
    delete host_;
    TPrintPoolService::WaitForPendingJobs(10000);
    scripted_.reset();
    TAppPrinterManager::ResetForTests();
    // The language is shared by the whole process, so the English set in SetUp must not leak into
    // the next test.
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }
  // Makes a new host without a parent, so the fixture owns it. Open doesn't delete an earlier
  // host: a test that opens more than once deletes the old one before. section_ belongs to the
  // latest host and must not be used after that host is gone.
  void Open(int width = 1024, int height = 768) {
    host_ = new TfrmSettings(nullptr);
    host_->resize(width, height);
    host_->show();
    host_->ShowSection(TfrmSettings::kReceiptSection);
    // qobject_cast gives null when the frame is missing or of another class, which the assertion
    // below reports.
    section_ = qobject_cast<TfraSettingsReceiptSection*>(host_->CreatedSectionFrame(TfrmSettings::kReceiptSection));
    ASSERT_NE(section_, nullptr);
    Pump();
  }
  static void UseCurrency(const std::string& code) {
    // The insert makes sure a profile row exists, as an UPDATE on an empty table would change
    // nothing and raise no error. If the row is already there, OR IGNORE leaves it alone. The
    // update has no WHERE and so sets the currency on every profile row.
    ExecSql("INSERT OR IGNORE INTO store_profiles (store_profile_id, created_at, updated_at) VALUES ('" +
            TStoreContextService::GetStoreId() + "', 'now', 'now')");
    ExecSql("UPDATE store_profiles SET currency_code = '" + code +
            "', currency_minor_unit = 2, currency_display_decimals = 2");
    ASSERT_EQ(TStoreContextService::GetCurrencyCode(), code);
  }
  // Stores a TCP receipt printer that points at the port of a printer double. It must run before
  // Open if the section is to load with a printer; the queries find the row under the id
  // p-receipt.
  static TPrinterProfile ReceiptPrinter(int port) {
    TPrinterProfile p = test::TcpReceiptPrinter(port);
    p.PaperWidthMm = 80;
    TPrinterProfileRepository::Upsert(p);
    return p;
  }
  // Reads the file through a separate connection, so it sees what has been committed and not what
  // the application merely holds in memory. Trimming removes the newline the shell puts at the
  // end.
  std::string Sql(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }
  // A missing key and a stored empty value both come back as an empty string. The key goes into
  // the SQL unescaped, so pass plain literals.
  std::string Stored(const std::string& key) {
    return Sql("SELECT setting_value FROM app_settings WHERE setting_key = '" + key + "'");
  }
  std::string Everything() {
    // A snapshot in one string for comparing before and after. The ORDER BY clauses keep two
    // snapshots of the same data equal. Without IFNULL, joining a NULL value would make the whole
    // line NULL and the key would vanish from the snapshot.
    return Sql("SELECT setting_key || '=' || IFNULL(setting_value, '') FROM app_settings ORDER BY setting_key") +
           "|" + Sql("SELECT * FROM printer_profiles ORDER BY printer_id");
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : scripted_->Shown) texts.push_back(shown.Text);
    return texts;
  }
  // Gives an empty string before the first dialog, since back() on an empty list is undefined.
  std::string LastMessage() const { return scripted_->Shown.empty() ? "" : scripted_->Shown.back().Text; }

  std::unique_ptr<test::TScriptedMessageDialogs> scripted_;
  TfrmSettings* host_ = nullptr;
  TfraSettingsReceiptSection* section_ = nullptr;
};

TEST_F(ReceiptSectionTest, LoadingStoresNothingAndEnablesNoSave) {
  // KRW shows neither country block, MXN shows the factura block and BRL the Pix block.
  for (const char* currency : {"KRW", "MXN", "BRL"}) {
    SCOPED_TRACE(currency);
    UseCurrency(currency);
    // An invalid key is stored before loading: a load that corrected, cleared or rewrote it would
    // show up as a difference between the snapshots.
    TServerSessionService::SetAppSetting("pix_key", "not a key");
    TServerSessionService::SetAppSetting("receipt_columns", "48");
    Open();
    // The host and the other section seed their defaults when first made;
    // after that a loading of this section must store nothing at all.
    host_->ShowSection(TfrmSettings::kOrderPrintSection);
    host_->ShowSection(TfrmSettings::kReceiptSection);
    const std::string before = Everything();
    EXPECT_EQ(section_->edtReceiptColumns->value(), 48);
    // Filling the fields while loading changes their values just as typing does, so these checks
    // prove that a load doesn't count as an edit.
    EXPECT_FALSE(section_->btnSaveReceiptContent->isEnabled());
    EXPECT_FALSE(section_->btnSaveAutofactura->isEnabled());
    EXPECT_FALSE(section_->btnSavePix->isEnabled());
    // The currency is wrapped in std::string because == on two char pointers would compare
    // addresses, not letters.
    EXPECT_EQ(section_->lblFacturaHeading->isVisible(), std::string(currency) == "MXN");
    EXPECT_EQ(section_->btnSavePix->isVisible(), std::string(currency) == "BRL");
    EXPECT_EQ(section_->chkMxSuggestedTip->isVisible(), std::string(currency) != "KRW");
    EXPECT_EQ(FromQ(section_->fraConnectionCard->lblChip->text()).empty(), false);
    // Leaving and coming back is the step under test: the snapshot was taken before it and must be
    // the same after it.
    host_->ShowSection(TfrmSettings::kOrderPrintSection);
    host_->ShowSection(TfrmSettings::kReceiptSection);
    Pump();
    EXPECT_EQ(Everything(), before);
    EXPECT_TRUE(scripted_->Shown.empty());
    SaveScreenshot(host_, std::string("settings-receipt-") + currency + "-en");
    // Each currency needs a fresh host. The pointer is cleared so that TearDown doesn't delete it
    // again.
    delete host_;
    host_ = nullptr;
  }
}

TEST_F(ReceiptSectionTest, WithoutAPrinterTheCharacterSetAndTheSampleAskForTheConnection) {
  Open();
  const std::string before = Everything();
  EXPECT_EQ(section_->cboReceiptPrinterEncoding->count(), PrinterEncodingCount());
  // A combo box signals a change made from code too, provided the row differs from the current
  // one. So this stands for a user picking a character set.
  section_->cboReceiptPrinterEncoding->setCurrentIndex(3);
  EXPECT_EQ(LastMessage(), "Set the receipt printer connection first.");
  Tap(section_->btnPrintReceiptEncodingSample);
  // Comparing the whole list proves that the combo box and the button each speak exactly once.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Set the receipt printer connection first.",
                                                  "Set the receipt printer connection first."}));
  EXPECT_EQ(Everything(), before);
  // Test open speaks even when the pulse cannot go out.
  Tap(section_->btnTestCashDrawer);
  ASSERT_EQ(scripted_->Shown.size(), 3u);
  EXPECT_FALSE(LastMessage().empty());
}

TEST_F(ReceiptSectionTest, TheCardOpensTheConnectionDialogWhoseSaveStoresTheReceiptPrinter) {
  test::TTcpPrinterDouble printer;
  Open();
  bool shown = false;
  // The steps for the dialog are set up before the tap that opens it. The flag tells whether they
  // ran, so a dialog that did not open fails the test.
  test::WhenConnectionDialogShows(
      [&](TfrmPrinterConnectionDialog* d) { test::SaveTcpConnection(d, "127.0.0.1", std::to_string(printer.Port())); },
      &shown);
  Tap(section_->fraConnectionCard->lblDetailLine1);
  Pump();
  EXPECT_TRUE(shown);
  // The query has no WHERE, so a second profile row would add a line to the result and fail the
  // comparison.
  EXPECT_EQ(Sql("SELECT printer_role || ' ' || connection_type || ' ' || connection_value1 || ' ' || connection_value2 "
                "FROM printer_profiles"),
            "receipt tcp 127.0.0.1 " + std::to_string(printer.Port()));
  EXPECT_TRUE(section_->fraConnectionCard->pnlSavedStatus->isVisible());
  EXPECT_NE(FromQ(section_->fraConnectionCard->lblDetailLine2->text()).find(std::to_string(printer.Port())),
            std::string::npos)
      << FromQ(section_->fraConnectionCard->lblDetailLine2->text());
  // The stored connection is the one the sample goes to.
  Tap(section_->btnPrintReceiptEncodingSample);
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(printer.WaitForQuiet());
  EXPECT_EQ(printer.JobCount(), 1u);
}

// The card's box marks the receipt printer as one that cannot report its
// status: stored at once, the card says what it means, and the connection
// dialog's test print to the printer, silent, is told as sent at once,
// while the printer still keeps every answer back.
TEST_F(ReceiptSectionTest, TheCardMarksAPrinterThatCannotReportItsStatusAndItsTestPrintIsToldAsSent) {
  test::TTcpPrinterDouble printer;
  // With the answers held back and the deadline put far off, neither a reply nor a timeout can end
  // a wait for confirmation. The message checked below can then come from the mark alone.
  printer.HoldAnswers();
  TAppPrinterManager::SetConfirmDeadlineForTests(600000);
  ReceiptPrinter(printer.Port());
  Open();
  TfraPrinterConnectionCard* card = section_->fraConnectionCard;
  ASSERT_TRUE(card->chkCannotReportStatus->isVisible());
  EXPECT_FALSE(card->chkCannotReportStatus->isChecked());
  // The click lands near the left edge, on the box itself. A check box reacts to clicks on its
  // indicator and text, and the middle of a wide one may lie beyond both.
  QTest::mouseClick(card->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card->chkCannotReportStatus->height() / 2));
  Pump();
  EXPECT_EQ(Sql("SELECT cannot_report_status FROM printer_profiles WHERE printer_id = 'p-receipt'"), "1");
  EXPECT_TRUE(card->pnlSavedStatus->isVisible());
  EXPECT_TRUE(card->lblSentOnlyNote->isVisible());
  EXPECT_GE(section_->lblReceiptColumns->y(), card->y() + card->height()) << "the section makes room for the note";
  SaveScreenshot(host_, "settings-receipt-cannot-report-status-en");

  bool shown = false;
  std::string told;
  test::WhenConnectionDialogShows(
      [&](TfrmPrinterConnectionDialog* d) {
        Tap(d->btnTestPrintTcp);
        // The message is copied while the dialog is still open and the answers are still held,
        // which shows that it didn't wait for the printer.
        told = LastMessage();
        // Cancel closes the dialog, so the tap on the card can end without saving a connection.
        d->btnCancelClick();
      },
      &shown);
  Tap(card->lblDetailLine1);
  Pump();
  ASSERT_TRUE(shown);
  EXPECT_EQ(told,
            "Test print sent. This printer cannot report its status, so the print is not confirmed: check that the "
            "page came out.");
  // Unconfirmed doesn't mean unsent: the double must have received exactly one job. The answers
  // are released after this check.
  EXPECT_TRUE(printer.WaitForQuiet());
  EXPECT_EQ(printer.JobCount(), 1u);
  printer.ReleaseAnswers();

  // Read again, it is still marked; cleared, it is stored so.
  section_->LoadSection();
  EXPECT_TRUE(card->chkCannotReportStatus->isChecked());
  QTest::mouseClick(card->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card->chkCannotReportStatus->height() / 2));
  Pump();
  EXPECT_EQ(Sql("SELECT cannot_report_status FROM printer_profiles WHERE printer_id = 'p-receipt'"), "0");
  EXPECT_FALSE(card->lblSentOnlyNote->isVisible());

  // A write the database refuses leaves the box as stored and says so.
  test::SqliteShellWrite(DbPath(),
                         "CREATE TRIGGER refuse_mark BEFORE UPDATE OF cannot_report_status ON printer_profiles BEGIN "
                         "SELECT RAISE(ABORT, 'mark refused'); END;");
  // The trigger fires for updates that name this one column, and RAISE(ABORT) undoes the
  // statement. The click has already ticked the box by then, so the section must untick it to
  // agree with the stored 0.
  QTest::mouseClick(card->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card->chkCannotReportStatus->height() / 2));
  Pump();
  EXPECT_FALSE(card->chkCannotReportStatus->isChecked());
  EXPECT_EQ(Sql("SELECT cannot_report_status FROM printer_profiles WHERE printer_id = 'p-receipt'"), "0");
  EXPECT_NE(LastMessage().find("Could not save the printer's status setting."), std::string::npos) << LastMessage();
}

TEST_F(ReceiptSectionTest, TheSampleReachesThePrinterInTheChosenCodePage) {
  test::TTcpPrinterDouble printer;
  ReceiptPrinter(printer.Port());
  Open();
  // Row is the position in the combo box, Code the value expected in text_encoding, and IconvName
  // the name iconv knows the same code page by.
  struct TCase {
    int Row;
    const char* Code;
    const char* IconvName;
  };
  // Neighbouring cases have different rows, so every selection is a real change and gets stored.
  // Row 0 comes last for a reason: picking a row that is already current would signal nothing.
  const TCase cases[] = {{2, "pc858", "CP858"},
                         {3, "wpc1252", "CP1252"},
                         {4, "pc850", "CP850"},
                         {5, "pc437", "CP437"},
                         {0, "cp949", "CP949"}};
  const char* lines[] = {"ABC abc 0123456789", "á é í ó ú ü ñ Ñ ¿ ¡", "à è ç ã õ â ê ô º ª", "한글 가나다"};
  // The double keeps its sessions through all the cases, so the expected count is a running total.
  size_t jobs = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    section_->cboReceiptPrinterEncoding->setCurrentIndex(c.Row);
    EXPECT_EQ(Sql("SELECT text_encoding FROM printer_profiles WHERE printer_id = 'p-receipt'"), c.Code);
    Tap(section_->btnPrintReceiptEncodingSample);
    EXPECT_EQ(LastMessage(),
              "The sample print job was queued. If the letters are wrong, select another encoding.");
    // The order matters: first the pool has to finish its jobs, then the double has to fall quiet.
    // Reading the sessions earlier could catch half a job.
    ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
    ASSERT_TRUE(printer.WaitForQuiet());
    ++jobs;
    ASSERT_EQ(printer.JobCount(), jobs);
    std::string job;
    // Sessions that carried no print job are skipped. Each job overwrites the one before, so what
    // remains is the newest, the one for this case.
    for (const auto& session : printer.Sessions())
      if (session.IsJob()) job.assign(session.Bytes.begin(), session.Bytes.end());
    int checked = 0;
    for (const char* line : lines) {
      // In CP1252 "á é" becomes the bytes E1 20 E9, while in UTF-8 "á" alone is C3 A1. A job sent
      // without conversion would not contain the expected bytes.
      const std::string expected = Iconv(line, c.IconvName);
      if (expected.empty()) continue;  // the code page lacks some letter: the printer gets look-alikes
      EXPECT_NE(job.find(expected), std::string::npos) << line;
      ++checked;
    }
    // Keeps the skipping above from emptying the test. CP437 lacks ã and õ and has no Hangul, so
    // two lines remain; CP949 keeps the plain and the Hangul line, also two; CP850, CP858 and
    // CP1252 keep three.
    EXPECT_GE(checked, 2);
  }
  SaveScreenshot(host_, "settings-receipt-sample-en");

  // In Korean too the screen says only that the job is queued, never that it went out.
  SetAppLang(TAppLang::Korean);
  // The section is not reopened after the language change, so the message has to be looked up when
  // it is shown. The five cases above plus this print make six jobs.
  Tap(section_->btnPrintReceiptEncodingSample);
  EXPECT_EQ(LastMessage(), "견본 인쇄를 대기열에 넣었습니다. 글자가 깨져 보이면 다른 인코딩을 선택하세요.");
  ASSERT_EQ(TPrintPoolService::WaitForPendingJobs(10000), 0);
  ASSERT_TRUE(printer.WaitForQuiet());
  EXPECT_EQ(printer.JobCount(), jobs + 1);
}

TEST_F(ReceiptSectionTest, SwitchesColumnsAndTextsAreStoredThroughTheirServices) {
  Open();
  // The column count has no save button: changing the value stores it at once.
  section_->edtReceiptColumns->setValue(32);
  EXPECT_EQ(Stored("receipt_columns"), "32");
  section_->chkCashDrawerAutoOpen->setChecked(true);
  // setChecked doesn't raise the clicked signal, so it is emitted by hand with the same value. The
  // switches further down need the same pair of calls.
  emit section_->chkCashDrawerAutoOpen->clicked(true);
  EXPECT_TRUE(section_->chkCashDrawerOpenOnCard->isEnabled());
  section_->chkCashDrawerOpenOnCard->setChecked(true);
  emit section_->chkCashDrawerOpenOnCard->clicked(true);
  EXPECT_EQ(Stored("cash_drawer_auto_open"), "true");
  EXPECT_EQ(Stored("cash_drawer_open_on_card"), "true");
  // Unchecking automatic opening keeps the stored card value.
  section_->chkCashDrawerAutoOpen->setChecked(false);
  emit section_->chkCashDrawerAutoOpen->clicked(false);
  EXPECT_FALSE(section_->chkCashDrawerOpenOnCard->isEnabled());
  EXPECT_EQ(Stored("cash_drawer_auto_open"), "false");
  EXPECT_EQ(Stored("cash_drawer_open_on_card"), "true");
  // The switch is flipped from whatever it loaded as, so the test holds for either default.
  section_->chkPrinterStatusCheck->setChecked(!section_->chkPrinterStatusCheck->isChecked());
  emit section_->chkPrinterStatusCheck->clicked(section_->chkPrinterStatusCheck->isChecked());
  EXPECT_EQ(TOrderPrintSettingsService::GetPrinterStatusCheckEnabled(), section_->chkPrinterStatusCheck->isChecked());

  // None of the switches above belongs to the receipt text block, so its save button must still be
  // off.
  EXPECT_FALSE(section_->btnSaveReceiptContent->isEnabled());
  section_->memReceiptHeader->setFocus();
  QTest::keyClicks(section_->memReceiptHeader, "Open daily 9-22");
  EXPECT_TRUE(section_->btnSaveReceiptContent->isEnabled());
  section_->memReceiptFooter->setPlainText(ToQ("고맙습니다"));
  Tap(section_->chkReceiptTwoLineItems);
  Tap(section_->btnSaveReceiptContent);
  // The button turning off again marks the three edits, header, footer and two-line items, as
  // saved together.
  EXPECT_FALSE(section_->btnSaveReceiptContent->isEnabled());
  TReceiptContentSettings content;
  TOrderPrintSettingsService::GetReceiptContentSettings(content);
  EXPECT_EQ(content.ReceiptHeaderText, "Open daily 9-22");
  EXPECT_EQ(content.ReceiptFooterText, "고맙습니다");
  EXPECT_EQ(content.AlwaysTwoLineItems, section_->chkReceiptTwoLineItems->isChecked());
  EXPECT_TRUE(scripted_->Shown.empty());
}

TEST_F(ReceiptSectionTest, MexicanStoresSaveFacturaAndGetTheDefaultPortalBack) {
  UseCurrency("MXN");
  Open();
  EXPECT_EQ(FromQ(section_->chkMxSuggestedTip->text()),
            "Print suggested tip on receipt (Propina sugerida 10% / 15% / 20%)");
  Tap(section_->chkAutofacturaEnabled);
  EXPECT_TRUE(section_->btnSaveAutofactura->isEnabled());
  // An empty address is what makes the save fall back to the default portal and write it back into
  // the field.
  section_->edtAutofacturaPortalUrl->clear();
  section_->edtAutofacturaWindowDays->setValue(45);
  Tap(section_->btnSaveAutofactura);
  EXPECT_FALSE(section_->btnSaveAutofactura->isEnabled());
  // Tap flips a box whose starting state isn't fixed here, so the expected value is taken from the
  // box.
  EXPECT_EQ(Stored("autofactura_enabled"), section_->chkAutofacturaEnabled->isChecked() ? "true" : "false");
  EXPECT_EQ(Stored("autofactura_window_days"), "45");
  EXPECT_EQ(FromQ(section_->edtAutofacturaPortalUrl->text()), TOrderPrintSettingsService::DefaultAutofacturaPortalUrl());
  // The comparison above would also pass if both texts were empty; this one would not.
  EXPECT_TRUE(EndsWith(FromQ(section_->edtAutofacturaPortalUrl->text()), "/factura"));
  // The block lies far down the page and must be scrolled into view, or the screenshot would miss
  // it.
  section_->scrollContent->ensureWidgetVisible(section_->btnSaveAutofactura);
  Pump();
  SaveScreenshot(host_, "settings-receipt-factura-en");
}

TEST_F(ReceiptSectionTest, BrazilianStoresCheckThePixKeyBeforeSaving) {
  UseCurrency("BRL");
  Open();
  EXPECT_EQ(FromQ(section_->chkMxSuggestedTip->text()), "Print suggested tip on receipt (Gorjeta 10%)");
  EXPECT_EQ(FromQ(section_->lblPixKeyFeedback->text()),
            "Enter a CPF, CNPJ, e-mail or random key. Start a phone number with +55.");
  section_->edtPixKey->setFocus();
  // The two last digits of a CPF are check digits. For 123456789 the first sum is 210, and 2100
  // mod 11 is 10, which counts as 0; the second sum is 255, and 2550 mod 11 is 9. So 09 is right,
  // and the 00 tried further down is wrong.
  QTest::keyClicks(section_->edtPixKey, "123.456.789-09");
  EXPECT_TRUE(StartsWith(FromQ(section_->lblPixKeyFeedback->text()), "Key type: ")) << FromQ(section_->lblPixKeyFeedback->text());
  EXPECT_TRUE(ContainsText(FromQ(section_->lblPixKeyFeedback->text()), "(12345678909)"));
  EXPECT_TRUE(section_->btnSavePix->isEnabled());
  section_->edtPixKey->setText("123.456.789-00");
  EXPECT_EQ(FromQ(section_->lblPixKeyFeedback->text()), "This is not a Pix key. Start a phone number with +55.");
  section_->chkPixQrEnabled->setChecked(true);
  Tap(section_->btnSavePix);
  EXPECT_EQ(LastMessage(), "Check the Pix key. Start a phone number with +55.");
  // The refused save must write nothing at all. The button stays on so that the user can correct
  // the key and try again.
  EXPECT_EQ(Stored("pix_key"), "");
  EXPECT_TRUE(section_->btnSavePix->isEnabled());
  // With the switch off the key is stored as typed.
  section_->chkPixQrEnabled->setChecked(false);
  section_->edtPixMerchantCity->setText("São Paulo");
  Tap(section_->btnSavePix);
  // The key keeps its dots and dash: the bare digits shown in the feedback are not what is stored.
  EXPECT_EQ(Stored("pix_key"), "123.456.789-00");
  EXPECT_EQ(Stored("pix_merchant_city"), "São Paulo");
  EXPECT_FALSE(section_->btnSavePix->isEnabled());
  section_->scrollContent->ensureWidgetVisible(section_->btnSavePix);
  Pump();
  SaveScreenshot(host_, "settings-receipt-pix-en");
}

TEST_F(ReceiptSectionTest, ScreenshotsInKoreanAndEnglishAtBothSizes) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      // The language is set before the host is made, so that every text is built in it from the
      // start.
      SetAppLang(lang);
      Open(size.width(), size.height());
      const bool korean = lang == TAppLang::Korean;
      EXPECT_EQ(FromQ(section_->lblPrinterTitle->text()), korean ? "영수증 프린터 (이 POS)" : "Receipt printer (this POS)");
      // The sample button has to end within the panel at the small size too, in both languages.
      EXPECT_LE(section_->btnPrintReceiptEncodingSample->geometry().right(), section_->pnlRoot->width());
      SaveScreenshot(host_, std::string("settings-receipt-") + (korean ? "ko-" : "en-") +
                                std::to_string(size.width()) + "x" + std::to_string(size.height()));
      delete host_;
      host_ = nullptr;
    }
  }
}

}  // namespace
}  // namespace varnel
