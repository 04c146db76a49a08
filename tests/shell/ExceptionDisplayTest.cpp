// The exception display in the program's own application object, over the
// real main window: an exception that escapes a tap is logged with the
// action's name and shown once as a warning in the program's words, and the
// program goes on. For each kind of screen a write is refused by a trigger
// made in the sqlite3 shell: the program stays up, a message names the
// failure, and the database is as it was.
#include <QCheckBox>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/SqlLayer.h"
#include "menu/screens/untMenuManagement.h"
#include "printing/screens/untReceiptPreview.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/payment/untPaymentPopup.h"
#include "screens/sales/SalesTestSupport.h"
#include "settings/screens/untSettings.h"
#include "settings/screens/untSettingsOrderPrintSection.h"
#include "shell/AppExceptionDisplay.h"
#include "shell/MainWindowFixture.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

constexpr const char* kNotCompleted = "The action could not be completed: ";
constexpr const char* kRuleRefused = "A database rule refused this change.";

// The display is installed after the base SetUp and removed before the base TearDown, so it is in
// place only while the window fixture stands. Dialogs land in dialogs_->Shown, where the tests
// read them.
class ExceptionDisplayTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallExceptionDisplay();
  }
  void TearDown() override {
    UninstallExceptionDisplay();
    MainWindowFixture::TearDown();
  }
  // The warnings the display showed, emptied.
  std::vector<TShownDialog> TakeWarnings() {
    std::vector<TShownDialog> warnings;
    // Matching on the program's opening words leaves other dialogs out, such as a delete question.
    // The list is then cleared whole, so those are dropped too and the next call returns just what
    // came up since.
    for (const TShownDialog& d : dialogs_->Shown)
      if (StartsWith(d.Text, kNotCompleted)) warnings.push_back(d);
    dialogs_->Shown.clear();
    return warnings;
  }
  // A tap on a check box's mark: the middle of its row may lie past its caption.
  static void TapMark(QCheckBox* box) {
    const QPoint mark(8, box->height() / 2);
    Press(box, mark);
    Release(box, mark);
    Pump();
  }
  // A separate sqlite3 connection reads the file, so the tests compare what is committed and not
  // what the program's own connection holds.
  std::string Sql(const std::string& query) const { return TrimText(SqliteShell(DbPath(), query)); }
  void ShellWrite(const std::string& statement) const { SqliteShellWrite(DbPath(), statement); }
  // Folds the whole table into one string, for example a=1;b=2. The inner ORDER BY sorts by key so
  // that two snapshots can be compared as text. A row with a NULL value drops out, because || with
  // NULL gives NULL and group_concat skips it.
  std::string Settings() const {
    return Sql("SELECT group_concat(setting_key || '=' || setting_value, ';') FROM (SELECT * FROM app_settings "
               "ORDER BY setting_key)");
  }
};

TEST_F(ExceptionDisplayTest, WhatEscapesATapIsLoggedWithTheActionAndShownOnceAndTheProgramGoesOn) {
  QWidget form;
  form.setObjectName("frmProbe");
  auto* box = new QCheckBox("Probe", &form);
  box->setObjectName("chkProbe");
  (new QVBoxLayout(&form))->addWidget(box);
  int taps = 0;
  // The count rises before the throw, so each click is seen even though the handler never returns
  // normally. Click 2 raises a database error; clicks 1, 3 and 4 raise the plain one.
  QObject::connect(box, &QCheckBox::clicked, [&taps] {
    ++taps;
    // SQLite's extended code for a foreign key failure is 787, which is the general constraint
    // code 19 plus 3 * 256.
    if (taps == 2) throw ESqlDatabaseError("FOREIGN KEY constraint failed", 19, 787);
    throw std::runtime_error("the probe failed");
  });
  form.show();
  Pump();

  Tap(box);
  std::vector<TShownDialog> shown = TakeWarnings();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "The action could not be completed: the probe failed");
  EXPECT_EQ(shown[0].Caption, "Warning");
  // The mask keeps the icon bits of the MessageBox flags, so the choice of buttons does not matter
  // here.
  EXPECT_EQ(shown[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
  // Qt emits clicked on the release, hence the event name in the log line. The place is built from
  // the two object names set above.
  EXPECT_NE(ReadLog().find("Application exception in frmProbe/chkProbe (MouseButtonRelease): the probe failed"),
            std::string::npos);

  // Two failures before the first warning is up: one warning, both logged.
  Press(box);
  Release(box);
  Press(box);
  Release(box);
  Pump();
  shown = TakeWarnings();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, std::string(kNotCompleted) + "Other records still use this item, so it cannot be changed "
                                                         "or deleted.")
      << "a database error reads as the program's sentence";
  EXPECT_NE(ReadLog().find("FOREIGN KEY constraint failed"), std::string::npos) << "its own text is in the log";
  EXPECT_NE(ReadLog().find("ExceptionDisplay: a warning is already up; not shown again for frmProbe/chkProbe"),
            std::string::npos);

  // Still running: the next failure is shown again.
  Tap(box);
  EXPECT_EQ(TakeWarnings().size(), 1u);
  // One tap, two without a pump and one more make 1 + 2 + 1 = 4, so no failure kept a later click
  // from arriving.
  EXPECT_EQ(taps, 4);
}

// A widget that cannot paint itself, as a broken screen would.
class TFailingPaint : public QWidget {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Counted ahead of the throw, so the test can tell repeated failures from a widget that is no
    // longer painted.
    ++Paints;
    throw std::runtime_error("the picture is missing");
  }
};

TEST_F(ExceptionDisplayTest, AWidgetThatFailsToPaintIsShownOnceNotEachTimeItRepaints) {
  TFailingPaint broken;
  broken.setObjectName("pnlBroken");
  broken.resize(120, 80);
  broken.show();
  Pump();
  for (int i = 0; i < 3; ++i) {
    // repaint() calls paintEvent at once instead of queueing it, so the loop gives three failures
    // whatever the first show painted.
    broken.repaint();
    Pump();
  }
  // A lower bound, since the window system may ask for further paints.
  EXPECT_GE(broken.Paints, 3);
  EXPECT_EQ(TakeWarnings().size(), 1u);
  EXPECT_NE(ReadLog().find("Application exception in pnlBroken (Paint) (shown before): the picture is missing"),
            std::string::npos);
}

TEST_F(ExceptionDisplayTest, ARefusedSwitchOfTheOrdersAndPrintingSectionIsShownAndPutBack) {
  TfrmMain& w = Shown();
  ASSERT_TRUE(w.ShowSettingsScreen());
  w.SettingsScreen()->ShowSection(TfrmSettings::kOrderPrintSection);
  auto* section = qobject_cast<TfraSettingsOrderPrintSection*>(
      w.SettingsScreen()->CreatedSectionFrame(TfrmSettings::kOrderPrintSection));
  ASSERT_NE(section, nullptr);
  Pump();
  ASSERT_TRUE(section->chkKitchenAutoPrint->isChecked());
  // WHEN limits the refusal to one key, so other settings can still be written. SQLite also runs
  // BEFORE INSERT triggers for an upsert, so the write is refused even if the key is already
  // stored.
  ShellWrite("CREATE TRIGGER refuse_settings BEFORE INSERT ON app_settings WHEN NEW.setting_key = "
             "'kitchen_print_enabled' BEGIN SELECT RAISE(ABORT, 'kitchen switch refused'); END;");
  const std::string before = Settings();
  // Dialogs from opening the screen must not be counted as the tap's.
  dialogs_->Shown.clear();

  TapMark(section->chkKitchenAutoPrint);
  std::vector<TShownDialog> shown = TakeWarnings();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, std::string(kNotCompleted) + kRuleRefused);
  EXPECT_TRUE(section->chkKitchenAutoPrint->isChecked()) << "the box shows what is stored";
  EXPECT_EQ(Settings(), before);
  EXPECT_NE(ReadLog().find("Application exception in OrderPrint.chkKitchenAutoPrint: kitchen switch refused"),
            std::string::npos);
  SaveScreenshot(&w, "exception-display-order-print-en");

  // The program goes on: with the trigger gone the same tap is stored.
  ShellWrite("DROP TRIGGER refuse_settings;");
  TapMark(section->chkKitchenAutoPrint);
  EXPECT_TRUE(TakeWarnings().empty());
  EXPECT_FALSE(section->chkKitchenAutoPrint->isChecked());
  EXPECT_EQ(Sql("SELECT setting_value FROM app_settings WHERE setting_key = 'kitchen_print_enabled'"), "false");
}

TEST_F(ExceptionDisplayTest, TheMenuScreenShowsARefusedDeleteAndALostMasterRoleAndKeepsItsRows) {
  AddLocalStore();
  // As master the terminal passes the role check, so the first delete gets as far as the database
  // and meets the trigger.
  Exec("UPDATE terminals SET is_master = 1");
  AddCategory("cat-coffee", "Coffee", 1);
  AddMenu("menu-latte", "cat-coffee", "Latte", 4500, 1);
  TfrmMain& w = Shown();
  ASSERT_TRUE(w.ShowMenuManagementScreen());
  TfrmMenuManagement* screen = w.MenuManagementScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Categories().size(), 1u);
  // The only category answers to tab 1, so a tab index here is one above the position in
  // Categories().
  screen->CategoryTabClick(1);
  ASSERT_EQ(screen->CategoryFilter(), "cat-coffee");
  // An UPDATE trigger can stop this delete because the row is marked through is_deleted and not
  // removed.
  ShellWrite("CREATE TRIGGER keep_categories BEFORE UPDATE ON menu_categories BEGIN SELECT RAISE(ABORT, "
             "'categories are kept'); END;");
  // Each part joins an id to its deleted flag, so cat-coffee0/menu-latte0 means that both rows are
  // live.
  const std::string before = Sql("SELECT category_id || is_deleted FROM menu_categories") + "/" +
                             Sql("SELECT menu_id || is_deleted FROM menus");
  dialogs_->Shown.clear();

  // The answer is queued before the tap, because the confirmation is asked while the tap is
  // handled.
  dialogs_->Answers.push_back(IDYES);
  Tap(screen->btnDeleteCategory);
  std::vector<TShownDialog> shown = TakeWarnings();
  ASSERT_EQ(shown.size(), 1u) << LastDialog();
  EXPECT_EQ(shown[0].Text, std::string(kNotCompleted) + kRuleRefused);
  EXPECT_EQ(screen->Categories().size(), 1u);
  EXPECT_NE(ReadLog().find("Application exception in MenuManagement.DeleteCategory: categories are kept"),
            std::string::npos);

  // This terminal stops being the master after the screen was built.
  ShellWrite("DROP TRIGGER keep_categories; UPDATE terminals SET is_master = 0;");
  dialogs_->Answers.push_back(IDYES);
  Tap(screen->btnDeleteMenu);
  shown = TakeWarnings();
  ASSERT_EQ(shown.size(), 1u);
  // With the trigger dropped, this refusal comes from the role check and carries that exception's
  // own message instead of the database sentence.
  EXPECT_EQ(shown[0].Text, std::string(kNotCompleted) + EMenuCatalogEditNotAllowed::kMessage);
  EXPECT_EQ(Sql("SELECT category_id || is_deleted FROM menu_categories") + "/" +
                Sql("SELECT menu_id || is_deleted FROM menus"),
            before);
  SaveScreenshot(&w, "exception-display-menu-en");
}

TEST_F(ExceptionDisplayTest, AFinishedPaymentTheDatabaseRefusesNamesTheFailureAndKeepsTheSale) {
  AddLocalStore();
  AddCategory("cat-coffee", "Coffee", 1);
  AddMenu("menu-latte", "cat-coffee", "Latte", 4500, 1);
  TfrmMain& w = Shown();
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_NE(sales, nullptr);
  TAppProductCard* card = nullptr;
  for (TAppProductCard* c : sales->VisibleProductCards())
    if (FromQ(c->MenuName()) == "Latte") card = c;
  ASSERT_NE(card, nullptr);
  Tap(card);
  ASSERT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u);
  ShellWrite("CREATE TRIGGER closed_till BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'the till is closed'); "
             "END;");
  dialogs_->Shown.clear();

  // The refusal shows in the popup, which keeps the cash; the cashier closes it.
  bool completed = true;
  // The handler must be registered first, as the payment tap below runs the modal popup. completed
  // starts as true, so the check after it also fails if the popup never came up.
  WhenModalShows<TfrmPaymentPopup>([&completed](TfrmPaymentPopup* p) {
    Tap(p->FSmartCashButtons[1]);
    Tap(p->FWorkActionButton);
    completed = p->Model().Completed();
    Tap(p->FCloseButton);
  });
  WhenModalShows<TfrmReceiptPreview>([](TfrmReceiptPreview* p) { Tap(p->CloseButton()); }, 400, false);
  Tap(sales->btnPayment);
  EXPECT_FALSE(completed) << "no completion page for a sale not stored";
  // The popup reports this failure under its own prefix, so TakeWarnings, which looks for the
  // display's prefix, would not find it.
  EXPECT_EQ(DialogsWith("Payment processing error: " + std::string(kRuleRefused)), 1) << LastDialog();
  EXPECT_EQ(DialogsWith("the till is closed"), 0) << "the database's text stays in the log";
  // Both tables are counted, so a payment row stored without its order would show as 0/1.
  EXPECT_EQ(Sql("SELECT count(*) FROM orders") + "/" + Sql("SELECT count(*) FROM order_payments"), "0/0");
  EXPECT_EQ(sales->SalesFlow().Cart->Lines.size(), 1u) << "the sale is still on the screen";
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace varnel::test
