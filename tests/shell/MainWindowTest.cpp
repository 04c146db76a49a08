// The main window offscreen, driven as a cashier and a manager would: taps
// on the tabs and the menu button, keys from a keyboard and a barcode
// scanner, the admin password typed on its keypad, and the first show. The
// services are the recording double; screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocalSocket>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/AccountAvatarCache.h"
#include "backoffice/BackgroundServices.h"
#include "core/NavigationSeam.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/StoreContextService.h"
#include "core/startup/AppSingleInstance.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "reports/screens/untSalesHistory.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "ui/PopupHost.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/SalesTestSupport.h"
#include "settings/AdminPasswordService.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untSettings.h"
#include "shell/FakeShellServices.h"
#include "shell/InstanceActivation.h"
#include "shell/untMain.h"
#include "ai/screens/untSalesAiAssistant.h"
#include "support/FakeClock.h"
#include "screens/display/CustomerDisplayService.h"
#include "screens/display/untCustomerDisplay.h"
#include "support/FakeScreens.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/ScriptedSubTableOrderClient.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/UiTestSupport.h"
#include "tables/TableLayoutRepository.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"

namespace varnel::test {
namespace {

// Digits only, because AnswerPrompts turns each character into one button of the prompt's keypad.
// The refusal test enters 1111 as its wrong password, so the two must stay different.
constexpr const char* kPassword = "2580";

// Each test gets a fresh database with a local store and the café catalog, sets what it needs
// through SetSetting, and then builds the window with Make or Shown. Results are read from the
// window's own accessors, from the calls recorded in services_, from the messages kept in dialogs_
// and from the program's log. The order matters: role, start screen, theme and display mode are
// set before the window is built, and a modal dialog's answer is armed before the call that opens
// it.
class MainWindowTest : public UiDatabaseTest {
 protected:
  // The session, multi-POS and edit-lock services are reached through static calls, so what one
  // test leaves in them would be met by the next. They are reset before the first SetSetting. The
  // scripted dialogs are in place before a window exists, so a message raised while it is being
  // built is recorded too.
  void SetUp() override {
    UiDatabaseTest::SetUp();
    ::setenv("XDG_RUNTIME_DIR", temp_->Path().c_str(), 1);
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    TLocalHubEditLockService::ClearAll();
    dialogs_ = std::make_unique<TScriptedMessageDialogs>();
    SetSetting("shell_display_mode", "fixed");
    // The sales screen sells from the café's catalog.
    AddLocalStore();
    SeedCafeCatalog();
  }
  // The window goes first, while the dialogs double and the clock its code may still use are
  // alive. The clock source is cleared here for all tests, though only some set it, because clock_
  // is a member of the fixture and dies with it.
  void TearDown() override {
    window_.reset();
    dialogs_.reset();
    TLocalHubEditLockService::ClearAll();
    SetAppClockSource(nullptr);
    FreeUiAssets();
    UiDatabaseTest::TearDown();
  }

  static void SetSetting(const std::string& key, const std::string& value) {
    TServerSessionService::SetAppSetting(key, value);
  }
  // An approved sub terminal has a device token, a pending one has an empty token. A test that
  // goes from pending to approved calls this again on the running window, which sees the change
  // without being rebuilt.
  static void SetSubTerminal(bool approved) {
    SetSetting("multi_pos_role", "sub");
    SetSetting("multi_pos_device_status", approved ? "approved" : "pending");
    SetSetting("multi_pos_device_token", approved ? "tok-sub-1" : "");
  }
  // Sets the password and protects four entries: settings, sales history, menu management and
  // coupons. These are the four rows marked Guarded in the test that opens every screen, which
  // therefore counts four prompts.
  static void GuardEveryScreen() {
    TAdminPasswordService::SetPassword(kPassword);
    for (auto e : {TAdminGuardedEntry::ageSettings, TAdminGuardedEntry::ageSalesHistory,
                   TAdminGuardedEntry::ageMenuManagement, TAdminGuardedEntry::ageCouponScreen})
      TAdminPasswordService::SetEntryProtected(e, true);
  }

  // The window as the program makes it; its timer is stopped so that the
  // tests run each second themselves.
  TfrmMain& Make() {
    // make_unique builds the new window before the assignment destroys the old one, so two windows
    // would exist for a moment, both registering as navigator and handler. A test that wants a
    // second window calls window_.reset() first.
    window_ = std::make_unique<TfrmMain>(&services_);
    window_->tmrClock->stop();
    return *window_;
  }
  // The pump after show() matters: the first show posts work to the event queue, such as the
  // startup warning's message, and this lets it arrive before the test looks at the window.
  TfrmMain& Shown() {
    TfrmMain& w = Make();
    w.show();
    Pump();
    return w;
  }

  // Acts on the password prompts that show while the returned flag is up.
  struct TPrompts {
    // Held by shared pointer because an armed handler keeps its own copy and can outlive this
    // object. The flag is then still there to be read.
    std::shared_ptr<bool> Live = std::make_shared<bool>(true);
    std::shared_ptr<int> Count = std::make_shared<int>(0);
    // Switches off any handler still armed when the test's scope ends, so that a prompt of a later
    // test is not answered with this one's digits.
    ~TPrompts() { *Live = false; }
  };
  // Arms a handler for the next password prompt and, once that is answered, arms itself again with
  // one fewer to go. With times 2, the first prompt is handled by the handler armed here and the
  // second by the one armed inside it. Empty digits mean Cancel. It must be called before the
  // operation that opens the prompt, because that operation does not return until the prompt
  // closes.
  static void AnswerPrompts(const TPrompts& prompts, const std::string& digits, int times) {
    if (times <= 0) return;
    auto live = prompts.Live;
    auto count = prompts.Count;
    WhenModalShows<TfrmAdminPasswordPrompt>([live, count, digits, times, &prompts](TfrmAdminPasswordPrompt* d) {
      // This check comes before any use of prompts, which is captured by reference and is gone
      // once the flag is down. The copies of live and count are shared, so they stay valid.
      if (!*live) return;
      ++*count;
      if (digits.empty()) {
        Tap(d->CancelButton());
      } else {
        // Taps the keypad as a finger would, one button for each digit: for "2580" the buttons 2,
        // 5, 8 and 0, then OK.
        for (char c : digits) Tap(d->DigitButton(c - '0'));
        Tap(d->OkButton());
      }
      AnswerPrompts(prompts, digits, times - 1);
    });
  }

  // Keys as a keyboard sends them: to the focused control, else the window.
  void Type(const QString& text) {
    for (QChar c : text) {
      // The target is looked up again for every key, since a key may itself move the focus.
      // Without a focused control the window gets the key, which is how a scan reaches the sales
      // screen with no edit active.
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
      if (c == '\r')
        QTest::keyClick(target, Qt::Key_Return);
      else
        QTest::keyClick(target, c.toLatin1());
    }
    Pump();
  }
  void KeyEscape() {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(target, Qt::Key_Escape);
    Pump();
  }

  // Returns each matching log line from the place where part begins, dropping what stands before
  // it. That lets tests compare whole lines for equality, and count events by the number of lines.
  // The log is read anew at each call and covers the test so far, so counts grow and tests compare
  // them with an earlier value.
  std::vector<std::string> LogLinesWith(const std::string& part) const {
    std::vector<std::string> lines;
    for (const auto& line : SplitLines(ReadLog()))
      if (ContainsText(line, part)) lines.push_back(line.substr(line.find(part)));
    return lines;
  }
  // Counts over all messages shown since SetUp, not since the last call. An expected 1 that is
  // still 1 after a further action therefore proves that the action said nothing more.
  int DialogsWith(const std::string& text) const {
    int n = 0;
    for (const auto& d : dialogs_->Shown) n += ContainsText(d.Text, text) ? 1 : 0;
    return n;
  }
  // How often the sales screen took an entry, and read its catalog.
  size_t SalesEntriesTaken() const { return LogLinesWith("[SalesPerf] OpenWithContext.ApplyEntryContext").size(); }
  // Full reloads and remote-write refreshes of the tables screen, as it logs them.
  int TablesReloads() const { return static_cast<int>(LogLinesWith("Tables.ReloadData: begin").size()); }
  int SalesHistoryReloads() const {
    return static_cast<int>(LogLinesWith("SalesHistory.RefreshSalesList: grid_rows=").size());
  }
  int TablesRemoteRefreshes() const {
    return static_cast<int>(LogLinesWith("Tables.RefreshFromRemoteWrite: begin").size());
  }
  size_t SalesCatalogReads() const { return LogLinesWith("[SalesPerf] LoadCatalog.done").size(); }
  // The cart's menu names in order.
  static std::vector<std::string> CartMenus(const TfrmSalesMain* sales) {
    std::vector<std::string> names;
    for (const auto& line : sales->SalesFlow().Cart->Lines) names.push_back(line->MenuName);
    return names;
  }
  // Looks among the cards now visible, so a menu on another page or in another category gives
  // null. Callers that tap the result check it first.
  static TAppProductCard* MenuCard(const TfrmSalesMain* sales, const std::string& name) {
    for (TAppProductCard* card : sales->VisibleProductCards())
      if (FromQ(card->MenuName()) == name) return card;
    return nullptr;
  }
  // Searches the catalog the sales screen has in memory, not the database. A menu just inserted by
  // AddMenu stays unlisted until the screen reads its catalog again, which is what the reload
  // tests rely on.
  static bool SaleMenuListed(const TfrmSalesMain* sales, const std::string& menuId) {
    for (const TMenuCatalogItem& m : sales->SaleMenus())
      if (m.MenuId == menuId) return true;
    return false;
  }
  // The guest-count prompt of the next table entry: cancelled, or the count typed.
  static void AnswerGuestCount(const std::string& count) {
    // Arms the answer for one prompt, so a test calls it again before each entry it expects to
    // ask. The count is put into the edit directly and then confirmed with OK; an empty string
    // taps Cancel, which gives the table entry up.
    WhenModalShows<TfrmTouchInputDialog>([count](TfrmTouchInputDialog* d) {
      if (count.empty()) {
        Tap(d->CancelButton());
        return;
      }
      d->Edit()->setText(ToQ(count));
      Tap(d->OkButton());
    });
  }
  // Builds the entry through the same helper the program offers for it, from a table that has an
  // id and a name and nothing else, so it stands for a table with no order yet.
  static TSalesEntryContext TableEntry(const std::string& id, const std::string& name) {
    TTableInfo table;
    table.TableId = id;
    table.TableName = name;
    TSalesEntryContext context;
    BuildTableEntryContext(table, context);
    return context;
  }
  static bool TableLockedByAnyone(const std::string& tableId) {
    std::string ownerId, ownerName;
    // Asks on behalf of an owner that no terminal uses, so a lock held by the window under test
    // counts as foreign too and is found.
    return TLocalHubEditLockService::FindForeignLock(tableId, "", "nobody", ownerId, ownerName);
  }

  TFakeClock clock_;
  TFakeShellServices services_;
  std::unique_ptr<TScriptedMessageDialogs> dialogs_;
  // Declared last so that it is destroyed first if TearDown has not done it already: the window
  // holds a pointer to services_, which must outlive it.
  std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindowTest, PublishesItselfAndComesForwardWhenAsked) {
  std::string error;
  // The instance is acquired before the window is made, because the constructor writes the window
  // into the instance's block, which is read back below by the same key.
  ASSERT_TRUE(TAppSingleInstance::Acquire(error));
  // Made without arguments, so this window runs on the program's own services and not on the
  // recording double.
  TfrmMain window;
  window.tmrClock->stop();
  EXPECT_EQ(window.windowTitle(), "Varnel AI");
  TInstanceBlock block;
  ASSERT_TRUE(TAppSingleInstance::ReadBlock(TAppSingleInstance::InstanceKey(), block));
  EXPECT_NE(block.MainWindow, 0u) << "the constructor publishes the window";

  int asked = 0;
  TInstanceActivationServer server(TAppSingleInstance::InstanceKey(), [&] {
    ++asked;
    window.BringToFront();
  });
  ASSERT_TRUE(server.IsListening());
  window.show();
  // Minimized so that coming forward leaves a visible trace: after the request isMinimized() must
  // have turned false.
  window.showMinimized();
  QApplication::processEvents();

  // A later copy's request, answered while the event loop runs.
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(InstanceSocketPath(TAppSingleInstance::InstanceKey())));
  ASSERT_TRUE(socket.waitForConnected(30000));
  socket.write("activate\n");
  socket.flush();
  QByteArray reply;
  PumpUntil([&] {
    // A local socket may deliver the reply in pieces, so the bytes are gathered until all three of
    // "ok\n" are there.
    reply += socket.readAll();
    return reply.size() >= 3;
  });
  EXPECT_EQ(reply, QByteArray("ok\n"));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.FirstShowDone());

  std::filesystem::create_directories(VARNEL_SCREENSHOT_DIR);
  window.grab().save(QString(VARNEL_SCREENSHOT_DIR) + "/main-window-empty.png");
  TAppSingleInstance::Release();
}

TEST_F(MainWindowTest, ConstructionLogsItsStepsInOrderRegistersItsHandlersAndDestructionClearsThem) {
  // Set before the window is made: the constructor loads the language from the database, and both
  // the lang=en log line and the English captions below depend on it.
  SetSetting("app_language", "en");
  TfrmMain& w = Make();
  const std::vector<std::string> expected = {
      "Main.Create: begin",
      "Main.Create: after inherited",
      "Main.Create: after LoadAppLangFromDb lang=en",
      "Main.Create: before InitializeShellLayout",
      "Main.Create: after InitializeShellLayout",
      "Main.Create: before ShowSalesScreen",
      "Main.Create: after ShowSalesScreen",
      "Main.Create: done",
  };
  // Compares the whole list, so a step that is missing, doubled or out of order fails, as does a
  // new Main.Create line that is not added here.
  EXPECT_EQ(LogLinesWith("Main.Create: "), expected);
  EXPECT_EQ(w.btnNavSales->Caption(), "Sales");
  EXPECT_EQ(w.btnNavTables->Caption(), "Tables");
  EXPECT_EQ(w.btnNavOrders->Caption(), "Orders");
  EXPECT_EQ(&AppNavigator(), static_cast<IAppNavigator*>(&w)) << "the window is the navigator";
  EXPECT_EQ(ApplicationMainForm(), &w);
  for (const char* call : {"SetOnHubTablesChanged(set)", "SetOnHubKitchenPrintFailed(set)", "SetOnAvatarReady(set)",
                           "ApplyPrinterStatusCheckSetting"})
    EXPECT_EQ(services_.Count(call), 1) << call;
  EXPECT_EQ(w.tmrClock->interval(), 1000);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  ASSERT_NE(w.SalesScreen(), nullptr);
  EXPECT_EQ(w.SalesScreen()->EntryContext().Kind, kSalesEntryCounter);
  EXPECT_FALSE(w.SalesScreen()->TableEntryActive());
  // The countdowns are in seconds, one taken off at each tick of the 1000 ms timer. The payment
  // check and web order jobs are running from construction on, while 0 means that the update check
  // is not armed yet.
  EXPECT_EQ(w.Scheduler().Countdowns().PaymentCheck, 15);
  EXPECT_EQ(w.Scheduler().Countdowns().WebOrderMode, 30);
  EXPECT_EQ(w.Scheduler().Countdowns().UpdateCheck, 0) << "armed only by the first show";
  EXPECT_EQ(services_.Count("RuntimePolicyTick"), 1) << "one tick at once when wired";

  // Forgets the calls made by the constructor, so the counts below belong to the destructor alone.
  services_.Clear();
  window_.reset();
  for (const char* call : {"SetOnHubTablesChanged(clear)", "SetOnHubKitchenPrintFailed(clear)",
                           "SetOnAvatarReady(clear)"})
    EXPECT_EQ(services_.Count(call), 1) << call;
  EXPECT_FALSE(AppNavigator().ShowScreen(TAppScreen::Tables)) << "no navigator once the window is gone";
  const auto destroy = LogLinesWith("Main.Destroy: ");
  ASSERT_EQ(destroy.size(), 2u);
  EXPECT_EQ(destroy[0], "Main.Destroy: begin");
  // Only the start is compared because the text inside the parentheses is left open.
  EXPECT_TRUE(StartsWith(destroy[1], "Main.Destroy: done ("));
}

TEST_F(MainWindowTest, TheProgramsOwnServicesLoseEveryHandlerWithTheWindow) {
  {
    // Lives in its own block so that its destructor has run before the checks after it. Unlike
    // most tests here it uses the real services, whose handlers are static and would otherwise
    // keep pointing at a window that is gone.
    TfrmMain window;
    window.tmrClock->stop();
    EXPECT_TRUE(TLocalHubTableOrderService::HasTablesChangedHandler());
    EXPECT_TRUE(TLocalHubTableOrderService::HasKitchenPrintFailedHandler());
    EXPECT_TRUE(TAccountAvatarCache::HasAvatarReadyHandler());
    // A hub notice still queued when the window goes reaches nothing.
    TLocalHubTableOrderService::NotifyTablesChanged();
  }
  EXPECT_FALSE(TLocalHubTableOrderService::HasTablesChangedHandler());
  EXPECT_FALSE(TLocalHubTableOrderService::HasKitchenPrintFailedHandler());
  EXPECT_FALSE(TAccountAvatarCache::HasAvatarReadyHandler());
  // Runs what is still queued, including the tables notice sent just before the window was
  // destroyed. A handler that still reached for the window would do so here.
  Pump();
}

TEST_F(MainWindowTest, NoServiceCompletionReachesTheDestroyedWindow) {
  TfrmMain& w = Make();
  TJobCountdowns& c = w.Scheduler().Countdowns();
  // A countdown at 1 falls due at the next tick. The other two are held at 100 so that the first
  // tick starts the sales sync alone; they are then set to 1 and start together at the second
  // tick.
  c.SalesSync = 1;
  c.CatalogSync = 100;
  c.ChannelSalesUpload = 100;
  w.ClockTimerTick();
  c.CatalogSync = 1;
  c.ChannelSalesUpload = 1;
  w.ClockTimerTick();
  // Each completion must really have been handed over. With an empty one the calls after the reset
  // would throw instead of testing anything.
  ASSERT_TRUE(services_.SalesSyncDone && services_.CatalogDone && services_.RemainingQtyDone &&
              services_.ChannelSalesDone && services_.HubTablesChanged);
  // The completions are copied out while the window is alive, so they can still be called whatever
  // its destructor does to the ones held by the double.
  auto salesDone = services_.SalesSyncDone;
  auto catalogDone = services_.CatalogDone;
  auto qtyDone = services_.RemainingQtyDone;
  auto channelDone = services_.ChannelSalesDone;
  window_.reset();
  // Gives the remaining-quantity completion a result that is not zero, so there is something to
  // pass on if it still tried to reach a screen.
  services_.RemainingQtyApplied = 3;
  // The services finish after the window is gone, as at shutdown.
  salesDone();
  catalogDone(TCatalogSyncDone{true, true});
  qtyDone();
  channelDone();
  // The log line stands for a completion that got as far as a screen. Its absence, and the four
  // calls returning at all, show that each stopped at the missing window.
  EXPECT_FALSE(ContainsText(ReadLog(), "Main: sales catalog refreshed")) << "nothing reached a screen";
}

TEST_F(MainWindowTest, OpensEveryScreenThroughItsShowOperationAskingThePasswordWhereGuarded) {
  GuardEveryScreen();
  TfrmMain& w = Shown();
  TPrompts prompts;
  struct TStep {
    TAppScreen Screen;
    const char* Shot;
    std::function<bool()> Show;
    bool Guarded;
    bool FullWindow;
    int SideMenuItem;
  };
  // One row per screen, in the order they are opened. The three work screens share the window with
  // the header and have no side menu item (0); the other seven take the full window and mark their
  // item in the side menu.
  const std::vector<TStep> steps = {
      {TAppScreen::Sales, "sales", [&] { w.ShowCounterSalesScreen(); return true; }, false, false, 0},
      {TAppScreen::Tables, "tables", [&] { w.ShowTablesScreen(false); return true; }, false, false, 0},
      {TAppScreen::Orders, "orders", [&] { w.ShowOrdersScreen(false); return true; }, false, false, 0},
      {TAppScreen::Settings, "settings", [&] { return w.ShowSettingsScreen(); }, true, true, 8},
      {TAppScreen::SalesHistory, "sales-history", [&] { return w.ShowSalesHistoryScreen(); }, true, true, 1},
      {TAppScreen::QuickReport, "quick-report", [&] { w.ShowQuickReportScreen(); return true; }, false, true, 2},
      {TAppScreen::MenuManagement, "menu-management", [&] { return w.ShowMenuManagementScreen(); }, true, true, 5},
      {TAppScreen::Coupons, "coupons", [&] { return w.ShowCouponsScreen(); }, true, true, 6},
      {TAppScreen::TableManagement, "table-management", [&] { w.ShowTableManagementScreen(); return true; }, false,
       true, 7},
      {TAppScreen::AiAssistant, "ai-assistant", [&] { w.ShowAiAssistantScreen(); return true; }, false, true, 9},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Shot);
    const int before = *prompts.Count;
    // Armed before Show, which blocks inside the prompt until it is answered. Rows that are not
    // guarded arm nothing, and the count check below then proves that no prompt was handled for
    // them.
    if (s.Guarded) AnswerPrompts(prompts, kPassword, 1);
    EXPECT_TRUE(s.Show());
    Pump();
    EXPECT_EQ(*prompts.Count, before + (s.Guarded ? 1 : 0));
    EXPECT_EQ(w.CurrentScreen(), s.Screen);
    QWidget* screen = w.ScreenWidget(s.Screen);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(w.pnlHeader->isVisible(), !s.FullWindow);
    // A full-window screen hangs on the root panel with the header hidden, a work screen on the
    // workspace beneath the header. A screen on the wrong parent would be sized against the wrong
    // area in the check that follows.
    EXPECT_EQ(screen->parentWidget(), s.FullWindow ? static_cast<QWidget*>(w.pnlRoot) : w.pnlWorkspace);
    EXPECT_EQ(screen->geometry(), s.FullWindow ? w.pnlRoot->contentsRect()
                                               : QRect(QPoint(0, 0), w.pnlWorkspace->size()));
    EXPECT_EQ(w.SideMenuActiveItem(), s.SideMenuItem);
    EXPECT_EQ(w.btnNavSales->Active(), s.Screen == TAppScreen::Sales);
    EXPECT_EQ(w.btnNavTables->Active(), s.Screen == TAppScreen::Tables);
    EXPECT_EQ(w.btnNavOrders->Active(), s.Screen == TAppScreen::Orders);
    // ScreenWidget gives null for a screen not made yet, so the visibility check applies to those
    // already opened in earlier rows.
    for (TAppScreen other : {TAppScreen::Settings, TAppScreen::SalesHistory, TAppScreen::AiAssistant})
      if (other != s.Screen && w.ScreenWidget(other)) EXPECT_FALSE(w.ScreenWidget(other)->isVisible());
    SaveScreenshot(&w, "main-window-screen-" + std::to_string(static_cast<int>(s.Screen)) + "-" + s.Shot);
  }
  // One each for settings, sales history, menu management and coupons.
  EXPECT_EQ(*prompts.Count, 4);
  // Every screen was made once and is kept; showing them again makes none anew.
  TfrmSalesHistory* history = w.SalesHistoryScreen();
  // A visit left on yesterday with a search comes back on today without it.
  history->edtSearch->setText("0001");
  // The history screen is hidden at this point, since the loop ended on the assistant. Changing it
  // behind the scenes leaves the state that the next visit has to clear.
  history->btnYesterdayClick();
  AnswerPrompts(prompts, kPassword, 1);
  EXPECT_TRUE(w.ShowSalesHistoryScreen());
  EXPECT_EQ(w.SalesHistoryScreen(), history);
  // The count stays at two through the repeated open below, which finds the screen already current
  // and neither asks nor reads again.
  EXPECT_EQ(SalesHistoryReloads(), 2);
  EXPECT_EQ(history->edtSearch->text().toStdString(), "");
  EXPECT_EQ(history->RangeStart(), TStoreContextService::GetBusinessDate());
  EXPECT_TRUE(history->btnToday->Active());
  // Opening it twice asks once.
  EXPECT_TRUE(w.ShowSalesHistoryScreen());
  // Four from the loop and one from the return visit. The last call added none, though no answer
  // was armed for it.
  EXPECT_EQ(*prompts.Count, 5);
  EXPECT_EQ(SalesHistoryReloads(), 2);
}

// Whichever screen the window opens, it leaves the file's write lock to
// others once it is shown: another connection takes it at once, and no
// statement that writes ran outside a write. The tables screen closes the
// stale table order the test leaves for it, in the file.
class MainWindowScreenWriteLockTest : public MainWindowTest, public ::testing::WithParamInterface<TAppScreen> {};

TEST_P(MainWindowScreenWriteLockTest, OpeningTheScreenLeavesTheWriteLockFree) {
  DbWrite([] { TTableLayoutRepository().SeedDefaultHall("local-default-store"); });
  // An active table order without an order behind it, which is what makes it stale. It gives the
  // tables screen something to write while it opens, so the lock check covers a write and not just
  // reads.
  Exec("INSERT INTO table_orders (table_order_id, table_id, store_profile_id, order_id, status, created_at, "
       "updated_at) VALUES ('stale-1', 'local-hall-table-1', 'local-default-store', NULL, 'active', 't', 't')");
  TfrmMain& w = Shown();
  EXPECT_EQ(WriteLockRefusal(DbPath()), "") << "the start screen";
  // Two visits because they take different paths: the first makes the screen, the second shows the
  // one that was kept. The counter screen in between makes the second visit a real change of
  // screen.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    EXPECT_TRUE(w.ShowScreen(GetParam()));
    Pump();
    EXPECT_EQ(w.CurrentScreen(), GetParam());
    // An empty answer means that another connection got the write lock; a refusal would put its
    // text into the failure.
    EXPECT_EQ(WriteLockRefusal(DbPath()), "");
    if (visit == 0) w.ShowCounterSalesScreen();
  }
  EXPECT_FALSE(ContainsText(ReadLog(), "[DB] a statement that writes ran outside a write")) << ReadLog();
  // Tables is the one parameter for which the stale order must have been dealt with. The row is
  // looked up by the database's path, so what counts is the state stored in the file.
  if (GetParam() == TAppScreen::Tables)
    EXPECT_EQ(TrimText(SqliteShell(DbPath(), "SELECT status FROM table_orders WHERE table_order_id = 'stale-1';")),
              "closed");
}

std::string ScreenTestName(const ::testing::TestParamInfo<TAppScreen>& info) {
  // The names are picked by the enum's numeric value, so this list must keep the order of
  // TAppScreen and grow with it. They hold letters only, because the test framework accepts no
  // spaces or hyphens in a parameter's name, and each must be unique.
  static const char* const kNames[] = {"Sales",          "Tables",  "Orders",          "Settings",   "SalesHistory",
                                       "QuickReport",    "MenuManagement", "Coupons", "TableManagement", "AiAssistant"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, MainWindowScreenWriteLockTest,
                         ::testing::Values(TAppScreen::Sales, TAppScreen::Tables, TAppScreen::Orders,
                                           TAppScreen::Settings, TAppScreen::SalesHistory, TAppScreen::QuickReport,
                                           TAppScreen::MenuManagement, TAppScreen::Coupons,
                                           TAppScreen::TableManagement, TAppScreen::AiAssistant),
                         ScreenTestName);

TEST_F(MainWindowTest, ARefusedPasswordLeavesTheCurrentScreen) {
  GuardEveryScreen();
  TfrmMain& w = Shown();
  w.ShowTablesScreen(false);
  TPrompts prompts;
  // No digits, so the prompt is cancelled.
  AnswerPrompts(prompts, "", 1);
  EXPECT_FALSE(w.ShowSettingsScreen());
  EXPECT_EQ(*prompts.Count, 1);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  EXPECT_EQ(w.SettingsScreen(), nullptr) << "nothing made behind a refused password";
  EXPECT_TRUE(w.pnlHeader->isVisible());
  // A wrong password, then Cancel.
  auto live = prompts.Live;
  // Written out instead of using AnswerPrompts, because both attempts happen in one dialog: the
  // wrong password leaves it open with one wrong entry counted, and Cancel then ends it.
  WhenModalShows<TfrmAdminPasswordPrompt>([live](TfrmAdminPasswordPrompt* d) {
    if (!*live) return;
    for (char c : std::string("1111")) Tap(d->DigitButton(c - '0'));
    Tap(d->OkButton());
    EXPECT_EQ(d->WrongEntries(), 1);
    Tap(d->CancelButton());
  });
  EXPECT_FALSE(w.ShowMenuManagementScreen());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  // Opening menu management marks the sales catalog for a reload. A refused password must stop
  // before that, or the next change of screen would read the catalog for nothing.
  EXPECT_FALSE(w.SalesCatalogDirty());
}

TEST_F(MainWindowTest, ASubTerminalWaitingForApprovalStartsInSettingsSectionSeven) {
  // Pending and without a token, set before the window is made so that it decides the start
  // screen.
  SetSubTerminal(false);
  TfrmMain& w = Shown();
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Settings);
  ASSERT_NE(w.SettingsScreen(), nullptr);
  EXPECT_EQ(w.SettingsScreen()->CurrentSection(), 7);
  EXPECT_EQ(w.ReturnScreen(), 1) << "tables is where it goes once approved";
  EXPECT_FALSE(w.pnlHeader->isVisible());
  SaveScreenshot(&w, "main-window-sub-waiting-settings");

  // Back is refused while it waits, and so are the work screens.
  Tap(w.SettingsScreen()->btnBack);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Settings);
  // The window runs in Korean here, so the English wording must not appear and the Korean one
  // must, once. The later checks for messages in this language rest on the same setting.
  EXPECT_EQ(DialogsWith("You cannot return to orders or tables while waiting for main POS approval."), 0);
  EXPECT_EQ(DialogsWith("메인 POS 승인을 기다리는 동안 주문·테이블 화면으로 돌아갈 수 없습니다.\r\n다른 설정은"), 1);
  w.ShowTablesScreen(false);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Settings);
  EXPECT_EQ(DialogsWith("메인 POS 승인을 기다리는 동안 주문·테이블 화면을 사용할 수 없습니다."), 1);
  // The refusal comes before the screen is made, not after it.
  EXPECT_EQ(w.TablesScreen(), nullptr);

  // Approved: back goes to the tables.
  SetSubTerminal(true);
  Tap(w.SettingsScreen()->btnBack);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  EXPECT_TRUE(w.pnlHeader->isVisible());
}

TEST_F(MainWindowTest, TheStartScreenFollowsTheRoleAndTheSetting) {
  struct TCase {
    const char* Role;
    const char* Startup;
    const char* ShellMode;
    TAppScreen Screen;
    int ReturnScreen;
    bool SalesTab;
  };
  // The start setting is trimmed and its case ignored (" Table " gives the tables), and both
  // singular and plural are taken. An unknown value under qr_desk leads to the tables and hides
  // the Sales tab, while "orders" under the same mode keeps its screen and the tab. A sub terminal
  // asked to start on sales gets the tables instead. Return screen 0 is sales, 1 tables, 2 orders.
  const TCase cases[] = {
      {"standalone", "", "", TAppScreen::Sales, 0, true},
      {"standalone", "tables", "", TAppScreen::Tables, 0, true},
      {"standalone", " Table ", "", TAppScreen::Tables, 0, true},
      {"main", "order", "", TAppScreen::Orders, 0, true},
      {"main", "anything", "qr_desk", TAppScreen::Tables, 0, false},
      {"standalone", "orders", "qr_desk", TAppScreen::Orders, 0, true},
      {"sub", "sales", "", TAppScreen::Tables, 1, true},
      {"sub", "orders", "", TAppScreen::Orders, 2, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::string(k.Role) + "/" + k.Startup + "/" + k.ShellMode);
    // Every row writes all five settings, so nothing from the row before carries over. The empty
    // strings are needed for that too.
    SetSetting("multi_pos_role", k.Role);
    SetSetting("multi_pos_device_status", "approved");
    SetSetting("multi_pos_device_token", "tok");
    SetSetting("startup_screen", k.Startup);
    SetSetting("ui_shell_mode", k.ShellMode);
    TfrmMain& w = Shown();
    EXPECT_EQ(w.CurrentScreen(), k.Screen);
    EXPECT_EQ(w.ReturnScreen(), k.ReturnScreen);
    EXPECT_EQ(w.pnlNavSales->isVisible(), k.SalesTab);
    EXPECT_EQ(w.SalesScreen() != nullptr, k.Screen == TAppScreen::Sales) << "screens are made on first use";
    // Destroyed inside the loop so that the next row's window is built with no other one alive and
    // reads its settings from the start.
    window_.reset();
  }
}

TEST_F(MainWindowTest, TheTabsNavigateAndReloadOnlyWhatChanged) {
  TfrmMain& w = Shown();
  // A table served on the sales screen holds its edit lock on the hub.
  w.ShowSalesScreen(TableEntry("t-3", "T3"));
  ASSERT_TRUE(w.SalesScreen()->EditLockHeld());
  ASSERT_TRUE(TableLockedByAnyone("t-3"));
  Tap(w.btnNavTables);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  ASSERT_NE(w.TablesScreen(), nullptr);
  // The first show makes the board and reads it once.
  EXPECT_EQ(TablesReloads(), 1);
  EXPECT_FALSE(w.SalesScreen()->EditLockHeld()) << "leaving the sales screen gives its table lock back";
  EXPECT_FALSE(TableLockedByAnyone("t-3"));
  EXPECT_EQ(LogLinesWith("SalesMain.DeactivateTableEditLock: begin").size(), 1u);
  // The same tab again: no reload; a forced show reloads.
  Tap(w.btnNavTables);
  EXPECT_EQ(TablesReloads(), 1);
  EXPECT_EQ(LogLinesWith("Main.ShowTablesScreen: same-tab early-exit").size(), 1u);
  w.ShowTablesScreen(true);
  EXPECT_EQ(TablesReloads(), 2);
  // Back and forth: a clean board only refreshes from the other terminals' writes.
  Tap(w.btnNavOrders);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Orders);
  EXPECT_EQ(LogLinesWith("Orders.ReloadData: rows=").size(), 1u);
  Tap(w.btnNavTables);
  // Still two after coming back from the orders: the board was not marked dirty, so it took the
  // lighter refresh counted on the next line.
  EXPECT_EQ(TablesReloads(), 2);
  EXPECT_EQ(TablesRemoteRefreshes(), 1);
  SaveScreenshot(&w, "main-window-tables-tab");
  Tap(w.btnNavSales);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  EXPECT_TRUE(w.SalesScreen()->isVisible());
  EXPECT_FALSE(w.TablesScreen()->isVisible());
  // Closing sales history marks the board dirty, closing table management the tables.
  w.ShowSalesHistoryScreen();
  Tap(w.SalesHistoryScreen()->BackButton());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales) << "back to where it was opened";
  // Orders may have changed while the history was open, so leaving it marks the order board. The
  // reload itself waits until the board is shown, which is the second rows= line below.
  EXPECT_TRUE(w.OrdersDirty());
  Tap(w.btnNavOrders);
  EXPECT_EQ(LogLinesWith("Orders.ReloadData: rows=").size(), 2u);
  w.ShowTableManagementScreen();
  // The editor read the store's groups when it was shown.
  EXPECT_EQ(w.TableManagementScreen()->LayoutCount(), static_cast<int>(TTableManagementService().ListLayouts().size()));
  Tap(w.TableManagementScreen()->BackButton());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Orders);
  Tap(w.btnNavTables);
  // The third full reload comes from the mark that closing table management left. The tab alone
  // would have caused a refresh.
  EXPECT_EQ(TablesReloads(), 3);
  // Menu management reloads the sales catalog once when it closes: a menu
  // added meanwhile is on sale.
  const size_t loads = SalesCatalogReads();
  w.ShowMenuManagementScreen();
  // The mark is set when menu management opens, whether or not anything is edited there. It is
  // used up when the screen closes.
  EXPECT_TRUE(w.SalesCatalogDirty());
  AddMenu("m-scone", "c-dessert", "Scone", 2800, 3);
  // The menu is in the database already, but the sales screen still works from the catalog it read
  // earlier.
  EXPECT_FALSE(SaleMenuListed(w.SalesScreen(), "m-scone"));
  Tap(w.MenuManagementScreen()->BackButton());
  EXPECT_EQ(SalesCatalogReads(), loads + 1);
  EXPECT_TRUE(SaleMenuListed(w.SalesScreen(), "m-scone"));
  EXPECT_FALSE(w.SalesCatalogDirty());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  // Added while nothing has marked the catalog. Closing the assistant then reads nothing, and the
  // sales screen goes on without this menu, which shows that the mark and not the change of screen
  // brings about a reload.
  AddMenu("m-muffin", "c-dessert", "Muffin", 2500, 4);
  w.ShowAiAssistantScreen();
  Tap(w.AiAssistantScreen()->BackButton());
  EXPECT_EQ(SalesCatalogReads(), loads + 1) << "nothing changed since";
  EXPECT_FALSE(SaleMenuListed(w.SalesScreen(), "m-muffin"));
}

TEST_F(MainWindowTest, TablesAndOrdersLeadIntoTheSalesScreenAndACancelledEntryComesBack) {
  TfrmMain& w = Shown();
  w.ShowTablesScreen(false);
  TTableInfo table;
  table.TableId = "t-3";
  table.TableName = "T3";
  // Calls the window's handler for a tapped table directly, so no card for t-3 has to exist on the
  // board.
  w.TablesScreen()->OnOpenTable(w.TablesScreen(), table);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  EXPECT_EQ(w.SalesScreen()->EntryContext().Kind, kSalesEntryTable);
  EXPECT_EQ(w.SalesScreen()->EntryContext().TableName, "T3");
  EXPECT_TRUE(w.SalesScreen()->TableEntryActive());
  EXPECT_EQ(w.SalesScreen()->Table().TableId, "t-3");
  EXPECT_FALSE(w.TablesScreen()->isVisible());
  SaveScreenshot(&w, "main-window-table-entry");
  // The counter tab on a table sale is a new counter sale.
  Tap(w.btnNavSales);
  EXPECT_EQ(w.SalesScreen()->EntryContext().Kind, kSalesEntryCounter);
  EXPECT_FALSE(w.SalesScreen()->TableEntryActive());
  EXPECT_FALSE(TableLockedByAnyone("t-3")) << "the counter sale keeps no table";
  // Idle already: the tab does nothing more.
  const size_t opened = SalesEntriesTaken();
  // A counter sale is already open and idle. The number of entries taken, read just before, must
  // not grow.
  Tap(w.btnNavSales);
  EXPECT_EQ(SalesEntriesTaken(), opened);

  // A table entry given up at its required guest count returns to the tables...
  TStoreContextService::SetGuestCountPromptEnabled(true);
  TStoreContextService::SetGuestCountRequired(true);
  w.ShowTablesScreen(false);
  // Has to be armed first: the prompt opens inside OnOpenTable, and the call does not return until
  // it is closed.
  AnswerGuestCount("");
  w.TablesScreen()->OnOpenTable(w.TablesScreen(), table);
  EXPECT_TRUE(w.SalesScreen()->IsEntryCancelled());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  EXPECT_TRUE(w.TablesScreen()->isVisible());
  EXPECT_FALSE(w.SalesScreen()->isVisible());
  EXPECT_FALSE(TableLockedByAnyone("t-3"));
  EXPECT_EQ(LogLinesWith("[SalesPerf] ShowSalesScreen.aborted").size(), 1u);
  // ... and to the order board when that is where the cashier came from,
  // from the first entry that makes the screen as from any later one.
  SetSetting("startup_screen", "orders");
  window_.reset();
  // The role and start screen are stored before Shown builds the second window, which takes its
  // return screen from them.
  SetSubTerminal(true);
  TfrmMain& sub = Shown();
  // The return screen is the orders because the terminal started there. Showing the tables next
  // does not change it, so the cancelled entry below goes back to the orders and not to the board
  // it was tapped on.
  EXPECT_EQ(sub.ReturnScreen(), 2);
  sub.ShowTablesScreen(false);
  AnswerGuestCount("");
  sub.TablesScreen()->OnOpenTable(sub.TablesScreen(), table);
  TfrmSalesMain* sales = sub.SalesScreen();
  // Taken after the first cancelled entry: giving up the entry does not undo the making of the
  // screen, and the later entries use the same one.
  ASSERT_NE(sales, nullptr);
  EXPECT_TRUE(sales->IsEntryCancelled());
  EXPECT_EQ(sub.CurrentScreen(), TAppScreen::Orders);
  EXPECT_TRUE(sub.OrdersScreen()->isVisible());
  sub.ShowTablesScreen(false);
  AnswerGuestCount("");
  sub.TablesScreen()->OnOpenTable(sub.TablesScreen(), table);
  EXPECT_EQ(sub.CurrentScreen(), TAppScreen::Orders);
  EXPECT_FALSE(sales->isVisible());

  // Reviewing a stored order from the board (not in this store: said so).
  TOrderListItem missing;
  missing.UniqueId = "order-9";
  missing.DisplayId = "9";
  sub.OrdersScreen()->OnViewOrder(sub.OrdersScreen(), missing);
  EXPECT_EQ(sub.CurrentScreen(), TAppScreen::Sales);
  EXPECT_EQ(sales->EntryContext().Kind, kSalesEntryOrderReview);
  EXPECT_EQ(sales->EntryContext().OrderId, "order-9");
  EXPECT_TRUE(sales->OrderViewMode());
  EXPECT_EQ(DialogsWith("주문을 불러오지 못했습니다."), 1);

  // A table served through the main terminal's hub, its input discarded:
  // the board is marked, the tables reloaded and shown.
  auto hub = std::make_shared<TScriptedSubTableOrderClient>();
  // The double can be put in once the sales screen exists. From here on, table locks go through it
  // and are listed in Calls.
  sales->SetSubTableOrderClient(hub);
  sub.ShowTablesScreen(false);
  AnswerGuestCount("2");
  sub.TablesScreen()->OnOpenTable(sub.TablesScreen(), table);
  ASSERT_EQ(sub.CurrentScreen(), TAppScreen::Sales);
  EXPECT_TRUE(sales->EditLockHeld());
  EXPECT_EQ(sales->Table().GuestCount, 2);
  // Taking the lock is the one call made when the table opens; the matching release must come when
  // it is left.
  EXPECT_EQ(hub->Calls, std::vector<std::string>{"acquire t-3"});
  EXPECT_FALSE(sub.OrdersDirty());
  const int reloads = TablesReloads();
  // Queued before the tap, since the question whether to discard the input is asked inside it.
  dialogs_->Answers.push_back(mrYes);
  Tap(sales->btnCancel);
  EXPECT_EQ(DialogsWith("입력을 취소하고 테이블로 돌아갈까요?"), 1);
  EXPECT_EQ(sub.CurrentScreen(), TAppScreen::Tables);
  EXPECT_TRUE(sub.TablesScreen()->isVisible());
  EXPECT_EQ(TablesReloads(), reloads + 1);
  EXPECT_TRUE(sub.OrdersDirty());
  // The tables were marked and then read again on the way back, so their mark is already used up.
  // The order board has not been shown since and keeps its mark.
  EXPECT_FALSE(sub.TablesDirty());
  EXPECT_FALSE(sales->EditLockHeld());
  EXPECT_EQ(hub->Calls.back(), "release t-3");
}

TEST_F(MainWindowTest, ATableServedOnTheSalesScreenReachesTheBoards) {
  // With the fake clock no time passes unless the test moves it, so the tap guard below sees
  // exactly 0 and then 500 ms.
  SetAppClockSource(&clock_);
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  TTableInfo table = layouts->AddTable(hall.LayoutId, "T1", 1);
  TfrmMain& w = Shown();
  w.ShowOrdersScreen(false);
  w.ShowTablesScreen(false);
  // Both boards have been shown once and are clean, so a mark found later can only come from the
  // sale.
  ASSERT_FALSE(w.OrdersDirty());
  ASSERT_FALSE(w.TablesDirty());
  w.TablesScreen()->OnOpenTable(w.TablesScreen(), table);
  TfrmSalesMain* sales = w.SalesScreen();
  ASSERT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  // A tap that lands just as the table opens is not taken as an order.
  ASSERT_NE(MenuCard(sales, "Americano"), nullptr);
  Tap(MenuCard(sales, "Americano"));
  EXPECT_TRUE(CartMenus(sales).empty());
  // The tap before this came at the same instant as the opening and was ignored. Half a second
  // later the same tap counts, and the cart holds one Americano, not two.
  clock_.AdvanceMs(500);
  Tap(MenuCard(sales, "Americano"));
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Americano"});

  // Complete Order saves the table and returns to the tables, read anew;
  // the order board is marked.
  const int reloads = TablesReloads();
  Tap(sales->btnOrderComplete);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM table_orders WHERE status = 'active'"), 1);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  EXPECT_EQ(TablesReloads(), reloads + 1);
  EXPECT_TRUE(w.OrdersDirty());
  EXPECT_FALSE(w.TablesDirty());
  EXPECT_FALSE(TableLockedByAnyone(table.TableId));

  // A change saved while the table stays open marks both boards.
  w.ShowOrdersScreen(false);
  w.ShowTablesScreen(false);
  TActiveTableOrderSnapshot snapshot;
  // The table info made earlier knows nothing of the order just saved. The order's id is fetched
  // and filled in by hand, because the handler is given the info directly and not by a freshly
  // read card.
  TTableOrderRepository().LoadActiveTableOrder(table.TableId, snapshot);
  table.HasActiveOrder = true;
  table.TableOrderId = snapshot.TableOrderId;
  TStoreContextService::SetGuestCountPromptEnabled(true);
  // The guest prompt is switched on, yet no answer is armed for this entry: a table that already
  // has an order opens without asking. The answer armed below is for the guests chip.
  w.TablesScreen()->OnOpenTable(w.TablesScreen(), table);
  ASSERT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Americano"});
  ASSERT_FALSE(w.OrdersDirty());
  AnswerGuestCount("4");
  Tap(sales->btnGuestsChip);
  EXPECT_EQ(Text("SELECT guest_count FROM table_orders WHERE status = 'active'"), "4");
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  EXPECT_TRUE(w.OrdersDirty());
  // Here the table mark stays up, unlike after Complete Order, because the sales screen is still
  // open and the tables have not been read again.
  EXPECT_TRUE(w.TablesDirty());
}

TEST_F(MainWindowTest, TheTablesScreenPagesSixteenTablesAndOpensTheTappedOne) {
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Terrace", 0);
  std::vector<TTableInfo> tables;
  // One more than a page holds: 15 cards on the first page and the 16th alone on the second.
  for (int i = 1; i <= 16; ++i) tables.push_back(layouts->AddTable(hall.LayoutId, std::to_string(i), i));
  {
    // Saves an order on the first table before the window exists, so the board finds one occupied
    // card among empty ones.
    TSalesFlowService ring;
    ring.Cart->AddItem("m-americano", "Americano", 4000, {}, 2, TTaxTreatment::ttTaxable, "");
    ring.SaveTableCart(TStoreContextService::GetStoreId(), tables[0].TableId, 2);
  }
  TfrmMain& w = Shown();
  w.ShowTablesScreen(false);
  TfrmTablesMain* board = w.TablesScreen();
  ASSERT_NE(board, nullptr);
  const auto tabs = board->VisibleTabs();
  auto tab = std::find_if(tabs.begin(), tabs.end(), [](TAppCategoryButton* t) { return t->Caption() == "Terrace"; });
  ASSERT_NE(tab, tabs.end());
  Tap(*tab);
  EXPECT_TRUE((*tab)->Active());
  EXPECT_EQ(board->PageCount(), 2);
  EXPECT_EQ(board->VisibleCardCount(), 15);
  EXPECT_TRUE(board->PageLabel()->isVisible());
  EXPECT_EQ(board->PageLabel()->text(), "1-15 / 16");
  EXPECT_FALSE(board->PrevPageButton()->isEnabled());
  EXPECT_TRUE(board->NextPageButton()->isEnabled());
  SaveScreenshot(&w, "main-window-tables-board");

  // The 30-second tick repaints the occupied card only.
  Pump();
  TAppTableCard* occupied = board->CardOfTable(tables[0].TableId);
  TAppTableCard* empty = board->CardOfTable(tables[1].TableId);
  ASSERT_TRUE(occupied && empty);
  ASSERT_TRUE(occupied->HasActiveOrder());
  EXPECT_EQ(board->RefreshTimer()->interval(), 30000);
  // Read after the pump above, when painting left over from opening the board is done. Otherwise a
  // late first paint of the empty card would be taken for one caused by the tick.
  const int occupiedPaints = occupied->PaintCount(), emptyPaints = empty->PaintCount();
  // Fires the timer's signal by hand instead of waiting 30 seconds.
  QMetaObject::invokeMethod(board->RefreshTimer(), "timeout");
  Pump();
  EXPECT_GT(occupied->PaintCount(), occupiedPaints);
  EXPECT_EQ(empty->PaintCount(), emptyPaints);

  Tap(board->NextPageButton());
  EXPECT_EQ(board->PageLabel()->text(), "16-16 / 16");
  EXPECT_EQ(board->VisibleCardCount(), 1);
  EXPECT_TRUE(board->PrevPageButton()->isEnabled());
  EXPECT_FALSE(board->NextPageButton()->isEnabled());
  // Index 15 is the 16th table. CardOfTable finds cards of the page now shown, so this comes after
  // the step to the second page.
  TAppTableCard* last = board->CardOfTable(tables[15].TableId);
  ASSERT_NE(last, nullptr);
  Tap(last);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Sales);
  EXPECT_EQ(w.SalesScreen()->Table().TableId, tables[15].TableId);
  EXPECT_EQ(w.SalesScreen()->EntryContext().TableName, "16");

  // While the sales screen holds that table, the board refuses to move it.
  std::string reason;
  // The window puts this query into the board; without it the board could not know which table the
  // sales screen holds.
  ASSERT_TRUE(board->TableMoveBlockQuery);
  EXPECT_TRUE(board->TableMoveBlockQuery(tables[15].TableId, reason));
  EXPECT_EQ(reason, "이 테이블의 판매 화면이 열려 있습니다. 테이블 화면으로 돌아간 뒤 이동하거나 합치세요.");
  // The first table is occupied but not open on the sales screen, so it may be moved. An order
  // alone does not block a move.
  EXPECT_FALSE(board->TableMoveBlockQuery(tables[0].TableId, reason));
}

TEST_F(MainWindowTest, ASubTerminalKeepsToTablesAndOrders) {
  SetSubTerminal(true);
  TfrmMain& w = Shown();
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  Tap(w.btnNavSales);
  EXPECT_EQ(DialogsWith("Sub POS does not use the takeaway sales screen. Table orders only."), 0);
  EXPECT_EQ(DialogsWith("서브 POS는 포장 판매 화면을 사용하지 않습니다. 테이블 주문만 가능합니다."), 1);
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  // The tab was refused before a sales screen was made.
  EXPECT_EQ(w.SalesScreen(), nullptr);
  w.HandleSideMenuCoupons();
  EXPECT_EQ(DialogsWith("쿠폰은 메인 포스에서만 관리할 수 있습니다."), 1);
  EXPECT_EQ(w.CouponsScreen(), nullptr);
  w.HandleSideMenuTableManagement();
  EXPECT_EQ(DialogsWith("테이블 관리는 메인 POS에서만 할 수 있습니다."), 1);
  EXPECT_EQ(w.TableManagementScreen(), nullptr);
  // Settings with a return screen of sales goes back to the tables.
  w.ShowSettingsScreen();
  EXPECT_EQ(w.ReturnScreen(), 1);
  // The window opened on the tables, so settings lead back there, and never to the counter sale
  // that this terminal refuses.
  w.SettingsScreen()->OnBack();
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  // The hub's news reload the board on a sub terminal.
  const int reloads = TablesReloads();
  services_.HubTablesChanged();
  // A sub terminal reads the whole board again on the hub's notice. On a main or standalone
  // terminal the same notice makes the lighter refresh checked in the next test.
  EXPECT_EQ(TablesReloads(), reloads + 1);
}

TEST_F(MainWindowTest, TheHubAndTheOtherScreensReachTheWindow) {
  TfrmMain& w = Shown();
  // Away from the tables the board is only marked.
  w.ShowTablesScreen(false);
  w.ShowOrdersScreen(false);
  EXPECT_FALSE(w.TablesDirty());
  services_.HubTablesChanged();
  EXPECT_TRUE(w.TablesDirty());
  w.ShowTablesScreen(false);
  services_.HubTablesChanged();
  // One refresh in all. The show just above found the board marked and read it in full, so the
  // refresh belongs to the notice that came while the board was visible.
  EXPECT_EQ(TablesRemoteRefreshes(), 1);
  EXPECT_EQ(LogLinesWith("Main.HandleHubTableBoardChanged: refresh tables board").size(), 1u);

  // The navigation seam's entry points.
  EXPECT_TRUE(AppNavigator().ShowScreen(TAppScreen::QuickReport));
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::QuickReport);
  AppNavigator().OpenAiAssistantWithText("How were sales today?");
  ASSERT_NE(w.AiAssistantScreen(), nullptr);
  EXPECT_TRUE(w.AiAssistantScreen()->ConversationBox()->toPlainText().contains("How were sales today?"))
      << "the question was sent";
  EXPECT_EQ(w.ReturnScreen(), static_cast<uint8_t>(TAppScreen::QuickReport));
  AppNavigator().OpenAiIntegrationSettings();
  EXPECT_EQ(w.SettingsScreen()->CurrentSection(), 5);
  const TTableLayoutInfo hall = TTableLayoutRepository::Create()->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const TTableInfo t1 = TTableLayoutRepository::Create()->AddTable(hall.LayoutId, "T1", 1);
  // The spaces around the id must be trimmed for the table to be found. The table was added after
  // the board was last read, so this call also has to bring in the new row before it can select
  // it.
  AppNavigator().ShowTablesScreenForTable(" " + t1.TableId + " ");
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Tables);
  ASSERT_GE(w.TablesScreen()->SelectedTableIndex(), 0);
  EXPECT_EQ(w.TablesScreen()->Tables()[static_cast<size_t>(w.TablesScreen()->SelectedTableIndex())].TableId, t1.TableId);
  AppNavigator().ShowOrdersScreenForOrder("order-404");
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::Orders);
  // The order board is shown even though the order is missing, and the message tells why nothing
  // is selected.
  EXPECT_EQ(DialogsWith("복구 대상 주문을 주문 화면에서 찾지 못했습니다."), 1) << "not on the board";
  AppNavigator().MarkSalesCatalogDirty();
  EXPECT_TRUE(w.SalesCatalogDirty());
  // The side menu's shift entries open the real dialogs: the float count,
  // and the close behind the admin password (refused here).
  bool counted = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    // The shift dialog sits inside a general popup host, so it is looked up among the host's
    // children. The counted flag proves that the handler ran at all.
    auto* d = host->findChild<TfrmShiftOpenDialog*>();
    ASSERT_NE(d, nullptr);
    counted = true;
    Tap(d->CloseButton());
  });
  w.HandleSideMenuShiftOpen();
  EXPECT_TRUE(counted);
  std::string closeAction;
  WhenModalShows<TfrmAdminPasswordPrompt>([&](TfrmAdminPasswordPrompt* p) {
    closeAction = FromQ(p->MessageLabel()->text());
    Tap(p->CancelButton());
  });
  w.HandleSideMenuShiftClose();
  // The text is filled in by the handler, so a text that is not empty shows that the prompt did
  // open. With the password refused, no closing may be stored.
  EXPECT_NE(closeAction, "");
  EXPECT_EQ(Count("SELECT count(*) FROM daily_closings"), 0);
}

TEST_F(MainWindowTest, TheFirstShowStartsItsServicesOnceAndSpreadsTheSyncs) {
  // Set before the window is made so that the first show finds a signed-in store to start the
  // services for.
  services_.LoggedIn = true;
  TfrmMain& w = Make();
  // Drops the calls made during construction; what is counted next comes from the show.
  services_.Clear();
  w.show();
  Pump();
  for (const char* call : {"ReportLaunch", "NoteCopurchaseStart", "PushStoreCurrency", "StartChannelAutoCollect",
                           "StartMultiPosCoordinator", "StartDailyBackup"})
    EXPECT_EQ(services_.Count(call), 1) << call;
  EXPECT_TRUE(w.FirstShowDone());
  EXPECT_TRUE(w.UpdatesArmed());
  EXPECT_TRUE(w.StartupWarningShown()) << "its posted message arrived";
  const TJobCountdowns& c = w.Scheduler().Countdowns();
  EXPECT_EQ(c.UpdateCheck, 5);
  EXPECT_EQ(w.Scheduler().UpdateCheckKind(), 1);
  // The delay is spread over 1 to 120 seconds, so the test checks the range and not one value. The
  // channel upload follows the sales sync by seven seconds: a sync due in 40 puts the upload at
  // 47.
  EXPECT_GE(c.SalesSync, 1);
  EXPECT_LE(c.SalesSync, 120);
  EXPECT_EQ(c.ChannelSalesUpload, c.SalesSync + 7);
  EXPECT_EQ(LogLinesWith("Main: sync scheduled").size(), 1u);
  // Shown again: the once-only steps stay done.
  w.hide();
  w.show();
  Pump();
  EXPECT_EQ(services_.Count("StartMultiPosCoordinator"), 1);
  EXPECT_EQ(services_.Count("StartDailyBackup"), 1);
  // Reporting the launch is the one step here that runs at every show, while the coordinator and
  // the backup stay at one.
  EXPECT_EQ(services_.Count("ReportLaunch"), 2);
  // Five seconds later the first update check, of kind 1.
  for (int i = 0; i < 5; ++i) w.ClockTimerTick();
  // The update countdown stood at 5, and each tick takes one off, so the fifth tick is the one
  // that starts the check.
  EXPECT_EQ(services_.Count("StartUpdateCheck(1)"), 1);
  EXPECT_EQ(services_.LastUpdateCheck, "https://api.example.test|store-7|1|0|W/\"e1\"|main");
}

TEST_F(MainWindowTest, TheWindowGoesToItsMonitorUnlessTheCustomerDisplayIsThere) {
  TFakeScreens screens;
  screens.Add(0, 0, 1920, 1080, 40, true);
  // The second monitor begins at x = 1920, right where the first one ends. A frame whose left edge
  // is at 1920 or beyond is therefore on the second.
  screens.Add(1920, 0, 1280, 1024, 0, false);
  struct TCase {
    const char* Name;
    const char* MainMonitor;
    const char* CustomerMonitor;
    int Monitors;
    bool OnSecond;
  };
  const TCase cases[] = {
      {"monitor 2", "2", "0", 2, true},
      {"monitor 2 holds the customer display", "2", "2", 2, false},
      {"not stored", "0", "0", 2, false},
      {"monitor 2 of one", "2", "0", 1, false},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // The one-monitor row comes last because resize can drop the second screen but could not bring
    // it back with its size and place.
    screens.List.resize(static_cast<size_t>(k.Monitors));
    SetSetting("main_pos_monitor", k.MainMonitor);
    SetSetting("customer_display_monitor", k.CustomerMonitor);
    TfrmMain& w = Shown();
    const QRect frame = w.frameGeometry();
    EXPECT_EQ(frame.left() >= 1920, k.OnSecond) << frame.left();
    // In the fixed mode the size stays the same on whichever monitor the window lands.
    EXPECT_EQ(w.size(), QSize(FixedShellWidth, FixedShellHeight)) << "the fixed window";
    window_.reset();
  }
}

// The customer display comes up on its monitor with the window, before any sale.
TEST_F(MainWindowTest, TheFirstShowPutsTheCustomerDisplayOnItsMonitor) {
  TFakeScreens screens;
  // Releases the display even when the ASSERT below leaves the test early. It is declared after
  // screens and so runs before the fake screens are taken away.
  struct TRelease {
    ~TRelease() { TCustomerDisplayService::ReleaseDisplay(); }
  } release;
  screens.Add(0, 0, 1024, 768, 0, true);
  screens.Add(1024, 0, 1920, 1080, 0, false);
  SetSetting("customer_display_monitor", "2");
  Shown();
  ASSERT_TRUE(TCustomerDisplayService::IsDisplayShown());
  EXPECT_EQ(TCustomerDisplayService::Display()->geometry(), QRect(1024, 0, 1920, 1080));
  window_.reset();
  // The display does not go with the window and has to be released by itself, or the second part
  // would find the old one still shown.
  TCustomerDisplayService::ReleaseDisplay();
  // Without its monitor there is none.
  screens.List.resize(1);
  Shown();
  EXPECT_FALSE(TCustomerDisplayService::IsDisplayShown());
}

TEST_F(MainWindowTest, EscapeClosesTheSideMenuFirstThenLeavesTheBorderlessMode) {
  SetSetting("shell_display_mode", "borderless");
  TfrmMain& w = Shown();
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  Tap(w.btnMenuButton);
  ASSERT_TRUE(w.pnlOverlay->isVisible());
  KeyEscape();
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  EXPECT_EQ(LoadShellDisplayMode(), TShellDisplayMode::Borderless) << "the first Escape only closed the menu";
  EXPECT_TRUE(dialogs_->Shown.empty());
  KeyEscape();
  EXPECT_EQ(LoadShellDisplayMode(), TShellDisplayMode::WorkArea);
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(DialogsWith("화면 표시를 「화면 채우기」로 전환했습니다."), 1);
  // The mode is already the work area one, so this third Escape has nothing to leave, and the
  // message count stays at one.
  KeyEscape();
  EXPECT_EQ(DialogsWith("화면 표시를 「화면 채우기」로 전환했습니다."), 1) << "shown once";
}

TEST_F(MainWindowTest, TheDisplayModeMessageLaysTheShellOutAgain) {
  TfrmMain& w = Shown();
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  SaveShellDisplayMode(TShellDisplayMode::Borderless);
  // The request is posted to the event queue. The frame flag therefore changes only in the pump
  // below, not inside this call.
  RequestShellRelayout();
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint) << "queued, not at once";
  Pump();
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(MainWindowTest, TheSideMenuOpensOverTheLeftEdgeAndClosesOnAClickElsewhere) {
  TfrmMain& w = Shown();
  Tap(w.btnMenuButton);
  ASSERT_TRUE(w.pnlOverlay->isVisible());
  EXPECT_TRUE(w.SideMenuWatchInstalled());
  // The 321 pixels are 320 for the menu and one for its edge line at x = 320. The overlay covers
  // just this strip, so the rest of the window stays uncovered and can be tapped.
  EXPECT_EQ(w.pnlOverlay->geometry(), QRect(0, 0, 321, w.pnlRoot->height()));
  EXPECT_FALSE(w.pnlOverlayShade->isVisible());
  EXPECT_EQ(w.pnlOverlayEdge->geometry(), QRect(320, 0, 1, w.pnlRoot->height()));
  SaveScreenshot(&w, "main-window-side-menu-open");
  // A click inside the menu leaves it open.
  Press(w.fraSidebar);
  Release(w.fraSidebar);
  Pump();
  EXPECT_TRUE(w.pnlOverlay->isVisible());
  // The menu button toggles it closed; the watch does not get there first.
  Tap(w.btnMenuButton);
  // Were the watch to close the menu on the press, the button's own click would find it closed and
  // open it again.
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  EXPECT_FALSE(w.SideMenuWatchInstalled());
  // A click elsewhere closes it.
  Tap(w.btnMenuButton);
  ASSERT_TRUE(w.pnlOverlay->isVisible());
  Tap(w.SalesScreen());
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  // The side menu's items close it first.
  Tap(w.btnMenuButton);
  w.HandleSideMenuQuickReport();
  EXPECT_FALSE(w.pnlOverlay->isVisible());
  EXPECT_EQ(w.CurrentScreen(), TAppScreen::QuickReport);
}

TEST_F(MainWindowTest, AScannersKeysReachTheSalesScreenOnlyWhenNothingElseTakesThem) {
  // Every code typed here sells a menu of its own, so a code that reached
  // the screen when it should not shows in the cart.
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"8801234", "Americano"}, {"4455", "Green Tea"}, {"5566", "Earl Grey"},
      {"6677", "Cheesecake"},   {"7788", "Espresso"},  {"9900", "Mocha"}};
  for (const auto& [code, name] : codes)
    AddBarcode("b-" + code, Text("SELECT menu_id FROM menus WHERE name = :n", {{"n", name}}), code);
  // Keys of one burst arrive in the same millisecond.
  SetAppClockSource(&clock_);
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(true);
  TfrmMain& w = Shown();
  w.activateWindow();
  // Keys go by focus, and focus needs an active window, so the typing waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  TfrmSalesMain* sales = w.SalesScreen();
  Type("8801234\r");
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Americano"});
  // Into a text edit on the sales screen the characters go to the edit.
  auto* edit = new QLineEdit(sales);
  edit->show();
  edit->setFocus();
  Pump();
  Type("4455\r");
  // The edit took the characters and the cart did not grow, so the scan was not taken twice.
  EXPECT_EQ(edit->text(), "4455");
  EXPECT_EQ(CartMenus(sales).size(), 1u);
  edit->clearFocus();
  // Removed so that the scans that follow do not end up in it and stay out of the cart for the
  // wrong reason.
  delete edit;
  // Nor while the side menu is open, nor away from the sales screen.
  Tap(w.btnMenuButton);
  Type("5566\r");
  Tap(w.btnMenuButton);
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Americano"});
  w.ShowTablesScreen(false);
  Type("6677\r");
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Americano"});
  // Back at the counter a new sale takes the next scan.
  w.ShowCounterSalesScreen();
  EXPECT_TRUE(CartMenus(sales).empty());
  Type("7788\r");
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Espresso"});
  // With the setting off nothing is routed.
  TOrderPrintSettingsService::SetProductBarcodeSaleEnabled(false);
  Type("9900\r");
  EXPECT_EQ(CartMenus(sales), std::vector<std::string>{"Espresso"});
  // A code that got through without a matching menu would have raised a message. With none shown,
  // the codes missing from the cart were never handed on.
  EXPECT_TRUE(dialogs_->Shown.empty()) << "no code went unregistered";
}

TEST_F(MainWindowTest, ALanguageChangeRetitlesTheShellAndEveryScreenMade) {
  TfrmMain& w = Shown();
  w.ShowTablesScreen(false);
  w.ShowQuickReportScreen();
  ASSERT_EQ(w.SalesScreen()->btnPayment->Caption(), QString::fromUtf8("결제")) << "made in Korean";
  SetAppLang(TAppLang::English);
  // Setting the language alone does not touch screens already made; this call gives them their new
  // texts.
  w.HandleLanguageChanged();
  EXPECT_EQ(w.btnNavSales->Caption(), "Sales");
  EXPECT_EQ(w.TablesScreen()->MoveButton()->Caption(), "Move");
  EXPECT_EQ(w.QuickReportScreen()->TitleLabel()->text(), "Quick Report");
  EXPECT_EQ(w.SalesScreen()->btnPayment->Caption(), "Pay");
  EXPECT_EQ(w.SalesScreen()->lblHeaderProduct->text(), "Item");
  EXPECT_EQ(w.QuickReportScreen()->btnRefresh->Caption(), "Refresh") << "the report was refreshed in English";
  const auto steps = LogLinesWith("[i18n] ApplyLanguageStrings: ");
  const std::vector<std::string> tags = {"sidebar",  "sales-history", "quick-report", "menu-mgmt", "table-mgmt",
                                         "settings", "orders",        "tables",       "ai",        "sales", "TOTAL"};
  // Ten steps and the total. The list is the same whichever screens exist: settings and orders are
  // logged here although neither was opened.
  ASSERT_EQ(steps.size(), tags.size());
  for (size_t i = 0; i < tags.size(); ++i)
    EXPECT_TRUE(StartsWith(steps[i], "[i18n] ApplyLanguageStrings: " + tags[i] + " (")) << steps[i];
  EXPECT_EQ(LogLinesWith("[i18n] language change begin lang=en").size(), 1u);
  EXPECT_EQ(LogLinesWith("[i18n] language change end lang=en").size(), 1u);
  w.ShowCounterSalesScreen();
  SaveScreenshot(&w, "main-window-english");
}

TEST_F(MainWindowTest, TheStyledLooksRecolourTheHeader) {
  struct TCase {
    TAppUiTheme Theme;
    const char* Shot;
    TColor Header, Divider, Edge, TabText, ActiveText;
  };
  const TCase cases[] = {
      {TAppUiTheme::Classic, "classic", 0xFFFFFF, 0xCBD5E1, 0xCBD5E1, 0x6B7280, 0x3B82F6},
      {TAppUiTheme::Scoreboard, "scoreboard", 0x2A2F9A, 0x2A2F9A, 0x5A60CA, 0xD4D6F6, 0xFFFFFF},
      {TAppUiTheme::Storybook, "storybook", 0xF7F4EB, 0x97897B, 0x2E2620, 0x5E554D, 0x1C1714},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Shot);
    // Saved before the window is built, which takes its colours from the stored theme.
    SaveUiTheme(k.Theme, false);
    TfrmMain& w = Shown();
    EXPECT_EQ(w.pnlHeader->Color(), k.Header);
    EXPECT_EQ(w.pnlNavTables->Color(), k.Header);
    EXPECT_EQ(w.pnlHeaderDivider->Color(), k.Divider);
    EXPECT_EQ(w.pnlOverlayEdge->Color(), k.Edge);
    EXPECT_EQ(w.btnNavTables->NormalTextColor(), k.TabText);
    EXPECT_EQ(w.btnNavSales->ActiveTextColor(), k.ActiveText);
    // The work screens sit on the header's colour; the others on the light one.
    EXPECT_EQ(w.pnlRoot->Color(), k.Theme == TAppUiTheme::Classic ? TColor{0xE8EEF5} : k.Header);
    w.ShowQuickReportScreen();
    // Quick report is a full-window screen, so the root has the light colour under each theme.
    // Going back to the counter must bring the header's colour back before the screenshot.
    EXPECT_EQ(w.pnlRoot->Color(), TColor{0xE8EEF5});
    w.ShowCounterSalesScreen();
    SaveScreenshot(&w, std::string("main-window-theme-") + k.Shot);
    window_.reset();
  }
}

}  // namespace
}  // namespace varnel::test
