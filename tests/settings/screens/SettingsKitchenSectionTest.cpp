// The kitchen printer section in its host, offscreen: an empty list opens a
// draft, a saved connection stores the whole printer, the use flag, the name
// and the character set reach printer_profiles (read with the sqlite3
// shell), unsaved edits ask before they are dropped, and deleting the last
// printer leaves a fresh draft. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <QTest>

#include <string>

#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterSettingsService.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsKitchenSection.h"
#include "ConnectionDialogDriver.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "ui/TextHelpers.h"

namespace varnel {
namespace {

using test::Pump;
using test::SaveScreenshot;
using test::Tap;


// Puts the section inside its real host window and checks each act on two sides, the widgets and
// the rows of printer_profiles. A test calls Open, acts by taps, key presses or
// HandleConnectionSaved, lets events run with Pump and then compares Rows(). Message boxes are
// answered by scripted_: answers are queued in Answers before the act that asks, and the texts
// shown collect in Shown. In the same way a handler for the connection dialog is set before the
// tap that opens it. The fixture owns host_, and section_ is borrowed from it, so both change
// whenever a test opens a second host.
class KitchenSectionTest : public test::UiDatabaseTest {
 protected:
  void SetUp() override {
    // The base set-up comes first and its tear-down last, so the steps of this fixture run while
    // the test database is there.
    test::UiDatabaseTest::SetUp();
    TServerSessionService::ResetForTests();
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TMultiPosSettingsService::ResetForTests();
    TAppPrinterManager::ResetForTests();
    // The tests compare with English literals such as "Kitchen Printer 1", so the language is
    // fixed before a window is built.
    SetAppLang(TAppLang::English);
    scripted_ = std::make_unique<test::TScriptedMessageDialogs>();
  }
  void TearDown() override {
    // The host goes before the scripted dialogs and the database its widgets may still use.
    // Deleting a null host_ does nothing, so a test that opened none is fine too.
    delete host_;
    scripted_.reset();
    TAppPrinterManager::ResetForTests();
    // The language outlives the fixture, so Korean is put back for the tests that follow.
    SetAppLang(TAppLang::Korean);
    test::UiDatabaseTest::TearDown();
  }
  // Overwrites host_ without deleting an earlier host; a test that opens again deletes the old one
  // first.
  void Open(int width = 1024, int height = 768) {
    host_ = new TfrmSettings(nullptr);
    host_->resize(width, height);
    host_->show();
    host_->ShowSection(TfrmSettings::kKitchenSection);
    // ShowSection has to come first, as it creates the frame. qobject_cast gives null for a frame
    // of another type, which the check below turns into a failure.
    section_ = qobject_cast<TfraSettingsKitchenSection*>(host_->CreatedSectionFrame(TfrmSettings::kKitchenSection));
    ASSERT_NE(section_, nullptr);
    Pump();
  }
  static TPrinterConnectionConfig Tcp(const std::string& port) { return {"tcp", "127.0.0.1", port}; }
  // The shell ends its output with a line break; trimming it lets an empty result equal "".
  std::string Sql(const std::string& sql) { return TrimText(test::SqliteShell(DbPath(), sql)); }
  // One line for each kitchen printer as name, use flag, character set and port, for example
  // "Kitchen Printer 1,0,cp949,9101". In SQL a NULL joined with || makes the whole line NULL,
  // which would print as blank and look like no printer, hence IFNULL around the character set.
  std::string Rows() {
    return Sql(
        "SELECT display_name || ',' || is_enabled || ',' || IFNULL(text_encoding, '') || ',' || connection_value2 "
        "FROM printer_profiles WHERE printer_role = 'kitchen' ORDER BY sort_order, created_at");
  }

  // Made anew in SetUp, so Shown and Answers start empty in each test.
  std::unique_ptr<test::TScriptedMessageDialogs> scripted_;
  TfrmSettings* host_ = nullptr;
  TfraSettingsKitchenSection* section_ = nullptr;
};

TEST_F(KitchenSectionTest, EmptyListOpensDraftThatConnectionSaveStores) {
  Open();
  // While a draft is open neither Add nor Delete can be used; both come on once the connection is
  // stored, as checked further down.
  EXPECT_TRUE(section_->IsNewDraft());
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Kitchen Printer 1");
  EXPECT_FALSE(section_->btnAddKitchen->isEnabled());
  EXPECT_FALSE(section_->btnDeleteKitchen->isEnabled());
  // Edits to a draft store nothing until the connection is saved.
  section_->cboKitchenPrinterEncoding->setCurrentIndex(2);
  // Turns the use flag off in the draft. The 0 in the row expected after the save comes from this
  // click, and its character set from index 2 picked above.
  section_->chkKitchenEnabled->click();
  Pump();
  EXPECT_EQ(Rows(), "");
  // The card opens the connection dialog; a refused port keeps it open with
  // its warning and stores nothing, then a sound one stores the draft.
  bool shown = false;
  test::WhenConnectionDialogShows(
      [this](TfrmPrinterConnectionDialog* d) {
        EXPECT_EQ(FromQ(d->Caption()), "Printer Connection Settings - Kitchen Printer 1");
        // 70000 lies above 65535, the highest TCP port, so this save has to be refused.
        test::SaveTcpConnection(d, "127.0.0.1", "70000");
        Pump();
        EXPECT_TRUE(d->isVisible());
        // Calling back() on an empty list is undefined, so the test stops here if no message came.
        ASSERT_FALSE(scripted_->Shown.empty());
        EXPECT_EQ(scripted_->Shown.back().Text, "Enter a port from 1 to 65535.");
        EXPECT_EQ(Rows(), "");
        test::SaveTcpConnection(d, " 127.0.0.1 ", "9101");
      },
      &shown);
  Tap(section_->fraConnectionCard->btnAction);
  Pump();
  // Without this, a dialog that did not open would skip the checks in the handler without a word.
  EXPECT_TRUE(shown);
  EXPECT_FALSE(section_->IsNewDraft());
  // The code is looked up by the same index the combo box was set to, so list and table have to
  // agree on their order.
  EXPECT_EQ(Rows(), "Kitchen Printer 1,0," + GetPrinterEncoding(2).Code + ",9101");
  EXPECT_EQ(Sql("SELECT connection_type || ' ' || connection_value1 FROM printer_profiles"), "tcp 127.0.0.1");
  EXPECT_TRUE(section_->fraConnectionCard->pnlSavedStatus->isVisible());
  EXPECT_TRUE(section_->btnAddKitchen->isEnabled());
  EXPECT_TRUE(section_->btnDeleteKitchen->isEnabled());
  SaveScreenshot(host_, "settings-kitchen-saved");

  // Cancel leaves the stored printer as it was.
  test::WhenConnectionDialogShows([](TfrmPrinterConnectionDialog* d) {
    // The dialog opens with the stored values. 9200 is typed and then cancelled, so the row must
    // still hold 9101.
    EXPECT_TRUE(d->rbTcp->isChecked());
    EXPECT_EQ(FromQ(d->edtTcpPort->text()), "9101");
    d->edtTcpPort->setText("9200");
    Tap(d->btnCancel);
  });
  Tap(section_->fraConnectionCard->btnAction);
  Pump();
  EXPECT_EQ(Rows(), "Kitchen Printer 1,0," + GetPrinterEncoding(2).Code + ",9101");
}

// A new printer is stored only by its connection: after the connection
// dialog was cancelled, its use box, Enter in its name and Save name keep
// the edit in the draft and say it is not saved yet, in either language;
// once stored, the same say saved.
TEST_F(KitchenSectionTest, ADraftsEditsSayNotSavedYetAndOnlyAStoredPrinterSaysSaved) {
  // One way of editing, with the badge that reports it. The badge is a pointer to member and not a
  // widget pointer, because the section is rebuilt for each language while this table stays.
  struct TWay {
    const char* Name;
    void (*Act)(TfraSettingsKitchenSection*);
    QLabel* TfraSettingsKitchenSection::*Badge;
  };
  // The two name edits use different names, so that each of them changes the row once the printer
  // is stored.
  const TWay ways[] = {
      {"the use box", [](TfraSettingsKitchenSection* s) { s->chkKitchenEnabled->click(); },
       &TfraSettingsKitchenSection::pnlEnabledSaved},
      {"Enter in the name",
       [](TfraSettingsKitchenSection* s) {
         s->edtKitchenName->setFocus();
         s->edtKitchenName->selectAll();
         QTest::keyClicks(s->edtKitchenName, "Grill");
         QTest::keyClick(s->edtKitchenName, Qt::Key_Return);
       },
       &TfraSettingsKitchenSection::pnlNameSaved},
      {"Save name",
       [](TfraSettingsKitchenSection* s) {
         s->edtKitchenName->setText("Bar");
         Tap(s->btnSaveKitchenName);
       },
       &TfraSettingsKitchenSection::pnlNameSaved},
  };
  const struct {
    TAppLang Lang;
    const char* NotSaved;
    const char* Saved;
  } langs[] = {{TAppLang::English, "Not saved yet", "✓ Saved"}, {TAppLang::Korean, "아직 저장되지 않았습니다", "✓ 저장되었습니다"}};
  for (const auto& lang : langs) {
    // Set before the new host is built, so that the section is created in this language.
    SetAppLang(lang.Lang);
    delete host_;
    // Cleared so that no deleted pointer is left in host_ before Open fills it again.
    host_ = nullptr;
    Open();
    ASSERT_TRUE(section_->IsNewDraft());
    // Cancelling must leave the draft open, which the check below makes sure of before the edits
    // begin.
    test::WhenConnectionDialogShows([](TfrmPrinterConnectionDialog* d) { Tap(d->btnCancel); });
    Tap(section_->fraConnectionCard->btnAction);
    Pump();
    ASSERT_TRUE(section_->IsNewDraft());
    for (const TWay& way : ways) {
      SCOPED_TRACE(std::string(way.Name) + (lang.Lang == TAppLang::Korean ? " (ko)" : " (en)"));
      way.Act(section_);
      Pump();
      QLabel* badge = section_->*way.Badge;
      EXPECT_TRUE(badge->isVisible());
      EXPECT_EQ(FromQ(badge->text()), lang.NotSaved);
      EXPECT_EQ(Rows(), "") << "nothing is stored";
    }
    SaveScreenshot(host_, std::string("settings-kitchen-draft-not-saved-") + (lang.Lang == TAppLang::Korean ? "ko" : "en"));
    // Hands over the connection directly, without the dialog. This turns the draft into a stored
    // printer.
    section_->HandleConnectionSaved(Tcp("9101"));
    Pump();
    ASSERT_FALSE(section_->IsNewDraft());
    ASSERT_NE(Rows(), "");
    // The draft pass left the flag off and the name "Bar", so the stored row goes from "Bar" with
    // 0 to "Bar" with 1, then to "Grill", then back to "Bar". Each way differs from the row before
    // it, which the comparison with before relies on.
    for (const TWay& way : ways) {
      SCOPED_TRACE(std::string("stored: ") + way.Name);
      const std::string before = Rows();
      way.Act(section_);
      Pump();
      EXPECT_NE(Rows(), before) << "stored";
      QLabel* badge = section_->*way.Badge;
      EXPECT_TRUE(badge->isVisible());
      EXPECT_EQ(FromQ(badge->text()), lang.Saved);
    }
    // The next language has to start from an empty list again, or Open would show a stored printer
    // instead of a draft.
    ExecSql("DELETE FROM printer_profiles");
  }
}

// The trigger fires on an UPDATE of text_encoding and not on an INSERT, so the refusal arrives
// after the printer's row was added. The save has to take that row back; if it stayed, the second
// save would add another one.
TEST_F(KitchenSectionTest, ARefusedCharacterSetStoresNoPrinterSoSavingAgainMakesOnlyOne) {
  Open();
  section_->cboKitchenPrinterEncoding->setCurrentIndex(2);
  Pump();
  // The character set of the new printer is refused once by the database.
  test::SqliteShellWrite(DbPath(),
                    "CREATE TRIGGER refuse_encoding BEFORE UPDATE OF text_encoding ON printer_profiles BEGIN SELECT "
                    "RAISE(ABORT, 'encoding refused'); END;");
  test::WhenConnectionDialogShows([this](TfrmPrinterConnectionDialog* d) {
    test::SaveTcpConnection(d, "127.0.0.1", "9101");
    Pump();
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open on a refusal";
    ASSERT_FALSE(scripted_->Shown.empty());
    EXPECT_EQ(scripted_->Shown.back().Text, "A database rule refused this change.");
    EXPECT_EQ(Rows(), "") << "the printer is not kept without its character set";
    // The rule is lifted while the dialog is still open, so the second save is a retry from the
    // same dialog and the same draft.
    test::SqliteShellWrite(DbPath(), "DROP TRIGGER refuse_encoding;");
    test::SaveTcpConnection(d, "127.0.0.1", "9101");
  });
  Tap(section_->fraConnectionCard->btnAction);
  Pump();
  EXPECT_EQ(Rows(), "Kitchen Printer 1,1," + GetPrinterEncoding(2).Code + ",9101") << "one printer, not two";
  // The section's own list is checked beside the table, as an entry left over from the refused
  // save would not show in the rows.
  EXPECT_EQ(section_->Printers().size(), 1u);
}

TEST_F(KitchenSectionTest, StoredPrinterSavesFlagEncodingAndNameAtOnce) {
  Open();
  section_->HandleConnectionSaved(Tcp("9101"));
  Pump();
  section_->chkKitchenEnabled->click();
  Pump();
  // With no pick made, the character set is cp949 here, and the flag goes from 1 to 0 with the
  // click.
  EXPECT_EQ(Rows(), "Kitchen Printer 1,0,cp949,9101");
  EXPECT_TRUE(section_->pnlEnabledSaved->isVisible());
  section_->cboKitchenPrinterEncoding->setCurrentIndex(1);
  Pump();
  EXPECT_EQ(Rows(), "Kitchen Printer 1,0," + GetPrinterEncoding(1).Code + ",9101");
  // A typed name waits for Enter.
  section_->edtKitchenName->setFocus();
  // Selecting first makes the typed letters replace the name; otherwise they would be added to the
  // old one.
  section_->edtKitchenName->selectAll();
  QTest::keyClicks(section_->edtKitchenName, "Grill");
  Pump();
  EXPECT_EQ(Rows(), "Kitchen Printer 1,0," + GetPrinterEncoding(1).Code + ",9101");
  QTest::keyClick(section_->edtKitchenName, Qt::Key_Return);
  Pump();
  EXPECT_EQ(Rows(), "Grill,0," + GetPrinterEncoding(1).Code + ",9101");
  EXPECT_TRUE(section_->pnlNameSaved->isVisible());
  ASSERT_EQ(section_->TabButtons.size(), 1u);
  // The tab takes the new name as well, without a reload.
  EXPECT_EQ(FromQ(section_->TabButtons[0]->Caption()), "Grill");
  // A fresh load shows what is stored.
  section_->LoadSection();
  // After the reload these values come from the database and not from what the test left in the
  // widgets.
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Grill");
  EXPECT_FALSE(section_->chkKitchenEnabled->isChecked());
  EXPECT_EQ(section_->cboKitchenPrinterEncoding->currentIndex(), 1);
}

// A stored kitchen printer's card marks it as one that cannot report its
// status, stored at once; a draft, not stored yet, has no box.
TEST_F(KitchenSectionTest, AStoredPrinterIsMarkedAsOneThatCannotReportItsStatus) {
  Open();
  TfraPrinterConnectionCard* card = section_->fraConnectionCard;
  EXPECT_FALSE(card->chkCannotReportStatus->isVisible()) << "a draft has no box";
  section_->HandleConnectionSaved(Tcp("9101"));
  Pump();
  ASSERT_TRUE(card->chkCannotReportStatus->isVisible());
  EXPECT_FALSE(card->chkCannotReportStatus->isChecked());
  // A QCheckBox reacts on its box and label, and the middle of a wide one can lie beyond a short
  // label. The click therefore goes 8 pixels from the left edge, at half the height.
  QTest::mouseClick(card->chkCannotReportStatus, Qt::LeftButton, {}, QPoint(8, card->chkCannotReportStatus->height() / 2));
  Pump();
  EXPECT_EQ(Sql("SELECT cannot_report_status FROM printer_profiles WHERE printer_role = 'kitchen'"), "1");
  EXPECT_TRUE(card->pnlSavedStatus->isVisible());
  EXPECT_TRUE(card->lblSentOnlyNote->isVisible());
  // QRect::bottom() is top + height - 1: a note at y 100 that is 20 high gives 119, so the card
  // must be at least that high.
  EXPECT_GE(card->height(), card->lblSentOnlyNote->geometry().bottom()) << "the card holds its note";
  // A name saved later keeps the mark.
  section_->edtKitchenName->setFocus();
  section_->edtKitchenName->selectAll();
  QTest::keyClicks(section_->edtKitchenName, "Grill");
  QTest::keyClick(section_->edtKitchenName, Qt::Key_Return);
  Pump();
  // Name and mark are read together: a name save that wrote the profile from older values would
  // put the mark back to 0.
  EXPECT_EQ(Sql("SELECT display_name || ',' || cannot_report_status FROM printer_profiles WHERE printer_role = "
                "'kitchen'"),
            "Grill,1");
  section_->LoadSection();
  EXPECT_TRUE(card->chkCannotReportStatus->isChecked());
  SaveScreenshot(host_, "settings-kitchen-cannot-report-status-en");
  // A new draft shows none.
  test::WhenConnectionDialogShows([&](TfrmPrinterConnectionDialog* d) { d->btnCancelClick(); });
  // Adding brings up the connection dialog, so the handler that cancels it is already in place.
  Tap(section_->btnAddKitchen);
  Pump();
  EXPECT_TRUE(section_->IsNewDraft());
  EXPECT_FALSE(card->chkCannotReportStatus->isVisible());
}

TEST_F(KitchenSectionTest, UnsavedNameAsksBeforeAddAndDeleteLastLeavesDraft) {
  Open();
  section_->HandleConnectionSaved(Tcp("9101"));
  Pump();
  // The name now differs from the stored one, which is what counts as an unsaved change here.
  section_->edtKitchenName->setText("Unsaved");
  // No: the edit stays, no draft is opened.
  scripted_->Answers.push_back(mrNo);
  section_->HandleAddKitchenClick();
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().Text, "You have unsaved changes. Discard them?");
  EXPECT_FALSE(section_->IsNewDraft());
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Unsaved");
  // The refused discard wrote nothing: the row keeps its first name, the flag 1 and cp949.
  EXPECT_EQ(Rows(), "Kitchen Printer 1,1,cp949,9101");

  // Delete answered No keeps the printer; Yes deletes it and opens a new draft.
  ASSERT_TRUE(section_->btnDeleteKitchen->isVisible()) << section_->btnDeleteKitchen->width();
  ASSERT_TRUE(section_->btnDeleteKitchen->isEnabled());
  scripted_->Answers.push_back(mrNo);
  Tap(section_->btnDeleteKitchen);
  Pump();
  EXPECT_EQ(Rows(), "Kitchen Printer 1,1,cp949,9101");
  scripted_->Answers.push_back(mrYes);
  Tap(section_->btnDeleteKitchen);
  Pump();
  EXPECT_EQ(Rows(), "");
  // Shown holds plain notices as well as questions, so the last entry is the notice that follows
  // the Yes.
  EXPECT_EQ(scripted_->Shown.back().Text, "Kitchen printer has been deleted.");
  EXPECT_TRUE(section_->IsNewDraft());
  // With the list empty again the suggested name starts over at 1.
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Kitchen Printer 1");
}

TEST_F(KitchenSectionTest, SwitchingTabsAsksOnlyForUnsavedNames) {
  // Stored through the service before Open, so the section loads two tabs: "Grill" at index 0 and
  // "Bar" at index 1. Both share one address and port.
  for (const char* name : {"Grill", "Bar"}) {
    TPrinterProfile p;
    p.DisplayName = name;
    p.IsEnabled = true;
    p.PaperWidthMm = 80;
    p.ConnectionType = "tcp";
    p.ConnectionValue1 = "127.0.0.1";
    p.ConnectionValue2 = "9101";
    TPrinterSettingsService::AddKitchenPrinter(p);
  }
  Open();
  ASSERT_EQ(section_->TabButtons.size(), 2u);
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Grill");
  section_->edtKitchenName->setText("Grill 2");
  scripted_->Answers.push_back(mrNo);
  Tap(section_->TabButtons[1]);
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().Text, "You have unsaved changes. Discard them?");
  // A No leaves the first tab selected, with its edit.
  EXPECT_EQ(section_->SelectedIndex(), 0);
  scripted_->Answers.push_back(mrYes);
  Tap(section_->TabButtons[1]);
  Pump();
  EXPECT_EQ(section_->SelectedIndex(), 1);
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Bar");
  // Nothing unsaved: no question.
  const size_t asked = scripted_->Shown.size();
  Tap(section_->TabButtons[0]);
  Pump();
  // The count is compared because the last text would be the same question from before and prove
  // nothing.
  EXPECT_EQ(scripted_->Shown.size(), asked);
  // "Grill 2" was dropped by the Yes, so coming back shows the stored name.
  EXPECT_EQ(FromQ(section_->edtKitchenName->text()), "Grill");
  EXPECT_EQ(Sql("SELECT group_concat(display_name) FROM printer_profiles WHERE printer_role = 'kitchen'"),
            "Grill,Bar");
}

TEST_F(KitchenSectionTest, AnEmptyNameOpensNoConnectionDialog) {
  Open();
  section_->edtKitchenName->clear();
  // The name is checked before the dialog opens, so no handler for it is set here.
  section_->fraConnectionCard->OnCardClick();
  Pump();
  ASSERT_FALSE(scripted_->Shown.empty());
  EXPECT_EQ(scripted_->Shown.back().Text, "Enter a printer name.");
  EXPECT_EQ(Rows(), "");
  EXPECT_TRUE(section_->IsNewDraft());
}

TEST_F(KitchenSectionTest, ScreenshotsInBothLanguagesAndSizes) {
  for (TAppLang lang : {TAppLang::Korean, TAppLang::English}) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
      SetAppLang(lang);
      delete host_;
      host_ = nullptr;
      Open(w, h);
      section_->HandleConnectionSaved(Tcp("9101"));
      Pump();
      const std::string name = lang == TAppLang::Korean ? "주방 프린터 1" : "Kitchen Printer 1";
      EXPECT_EQ(FromQ(section_->TabButtons.at(0)->Caption()), name);
      SaveScreenshot(host_, std::string("settings-kitchen-") + (lang == TAppLang::Korean ? "ko-" : "en-") +
                                std::to_string(w) + "x" + std::to_string(h));
      // Each of the four rounds needs an empty list, so that the printer stored next is again the
      // draft whose name ends in 1.
      ExecSql("DELETE FROM printer_profiles");
    }
  }
}

}  // namespace
}  // namespace varnel
