// The menu screen's catalog sync offscreen on a real catalog: the header's
// two buttons from the counts, the refusals before a run, each completion
// message by the last run's outcome, a completion under the open errors
// dialog, Retry checked with the sqlite3 shell, the errors dialog's
// actions (edit, remove link) down to the database, and a long list of
// errors that the dialog reads as it is scrolled.
#include <QApplication>
#include <QScrollBar>
#include <QThread>

#include <optional>

#include "backoffice/ServerHttpFailover.h"
#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untCatalogSyncErrors.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuCatalogImportExportHelp.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untMenuManagement.h"
#include "support/BackOfficeDouble.h"
#include "support/ExternalTools.h"
#include "support/FirstPaintProbe.h"
#include "support/QueryRowCounter.h"
#include "support/TestDb.h"
#include "ui/QtUiDispatcher.h"

namespace varnel::test {
namespace {

using TSync = TMenuCatalogSyncService;

// Acts on each sync errors dialog as it shows, one act per showing; a
// showing without an act left is closed.
class TErrorsDialogDriver {
 public:
  using TAct = std::function<void(TfrmCatalogSyncErrors*)>;
  // Polling starts at once, so a driver has to be built before the call that opens the dialog:
  // that call blocks until the dialog is closed.
  explicit TErrorsDialogDriver(std::vector<TAct> acts) : FState(std::make_shared<TState>()) {
    FState->Acts = std::move(acts);
    Poll(FState);
  }
  // A timer may still be waiting when the driver goes. It holds the state, not the driver, so it
  // finds Done set and stops without touching the test's acts, whose captures may be gone by then.
  ~TErrorsDialogDriver() { FState->Done = true; }
  int Shown() const { return FState->Shown; }

 private:
  // Shared between the driver and the waiting timer, so it lives as long as the later of the two.
  struct TState {
    std::vector<TAct> Acts;
    // Counts the showings handled, those without an act included; it also serves as the index of
    // the next act.
    int Shown = 0;
    int Tries = 0;
    bool Done = false;
  };
  // A single-shot timer that arms itself again. The next round is armed only after the act has
  // returned, so an act that pumps events is not entered a second time. It stops after 2000
  // rounds, at least 10 seconds.
  static void Poll(std::shared_ptr<TState> state) {
    QTimer::singleShot(5, [state] {
      if (state->Done) return;
      // When another dialog is on top, or none is open, no errors dialog is found here and the
      // round just waits.
      auto* host = qobject_cast<TAppPopupHostForm*>(QApplication::activeModalWidget());
      auto* d = host && host->isVisible() ? host->findChild<TfrmCatalogSyncErrors*>() : nullptr;
      // A dialog that already has a result is on its way out. Without this test a later round
      // could count the same showing twice and use up the next act.
      if (d && d->ModalResult() == mrNone) {
        const size_t n = static_cast<size_t>(state->Shown++);
        if (n < state->Acts.size()) state->Acts[n](d);
        // Closes the dialog when the act left it open or there was no act. Otherwise the test
        // would stay in the modal loop.
        if (d->ModalResult() == mrNone) Tap(d->SyncErrorClose);
      }
      if (++state->Tries < 2000) Poll(state);
    });
  }
  std::shared_ptr<TState> FState;
};

// Runs are scripted by default, so a test chooses how a sync ends without a server. Tests that
// need the real run clear the script and point the program at a back-office double.
class MenuManagementSyncTest : public MenuDialogTest {
 protected:
  void SetUp() override {
    MenuDialogTest::SetUp();
    // The sync thread hands its last step to the UI thread through this dispatcher, so it must be
    // in place before a run starts.
    SetUiDispatcher(&dispatcher_);
    store_ = TStoreContextService::GetStoreId();
    TMultiPosSettingsService::ResetForTests();
    // The counts in the header cover the whole store, so rows that were there before would be
    // added to what a test seeds.
    ClearCatalog();
    // A manual sync is refused when signed out, so each test starts with a session; the tests of
    // that refusal clear it themselves.
    TServerSessionService::SaveSession("token-1", "srv-store", "Cafe", "owner");
    // A run that took the server's catalog unless a test says otherwise.
    TSync::ScriptRunsForTests(TSync::TScriptedRun{0, false, true});
  }
  // The screen goes first, then one pump serves calls that are still posted while the dispatcher
  // exists, and only then are the script and the dispatcher taken away.
  void TearDown() override {
    screen_.reset();
    Pump();
    TSync::ScriptRunsForTests(std::nullopt);
    SetUiDispatcher(nullptr);
    TMultiPosSettingsService::ResetForTests();
    MenuDialogTest::TearDown();
  }

  static void ClearCatalog() {
    // Rows that point at others come first: links before groups and menus, items before groups,
    // menus before categories.
    for (const char* t : {"menu_option_groups", "option_items", "option_groups", "menus", "menu_categories",
                          "catalog_sync_issues"})
      Exec(std::string("DELETE FROM ") + t);
  }
  // A link on a menu of its own.
  void LinkOnOwnMenu(const std::string& id, const std::string& group, const std::string& sync,
                     const std::string& holdCode = "") {
    // Each link gets a menu of its own, so the many links a test puts on one group never repeat a
    // pair of menu and group. Link "l-hold-0" sits on menu "m-for-l-hold-0".
    Menu("m-for-" + id, "synced");
    Link(id, "m-for-" + id, group, sync, holdCode);
  }
  // One row of a catalog table in the given state; other stores' rows are
  // made by passing their store.
  void Category(const std::string& id, const std::string& sync, const std::string& store = "") {
    // The id doubles as the name, so the names shown in the errors dialog are known from the ids.
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, sync_status, created_at, "
         "updated_at) VALUES (:id, :s, :id, 1, :sy, 'x', 'x')",
         {{"id", id}, {"s", store.empty() ? store_ : store}, {"sy", sync}});
  }
  // All menus use category "c-1", so a test that opens a menu's editor or lists menus by category
  // adds that category as well.
  void Menu(const std::string& id, const std::string& sync, const std::string& store = "", bool deleted = false) {
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, name, base_price, sort_order, sync_status, "
         "is_deleted, created_at, updated_at) VALUES (:id, :s, 'c-1', :id, 1000, 1, :sy, :d, 'x', 'x')",
         {{"id", id}, {"s", store.empty() ? store_ : store}, {"sy", sync}, {"d", deleted ? "1" : "0"}});
  }
  void Group(const std::string& id, const std::string& sync, const std::string& store = "") {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, sync_status, "
         "created_at, updated_at) VALUES (:id, :s, :id, 'single', :sy, 'x', 'x')",
         {{"id", id}, {"s", store.empty() ? store_ : store}, {"sy", sync}});
  }
  // An item carries no store of its own and belongs to the store of its group.
  void Item(const std::string& id, const std::string& group, const std::string& sync) {
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, sync_status, created_at, updated_at) "
         "VALUES (:id, :g, :id, :sy, 'x', 'x')",
         {{"id", id}, {"g", group}, {"sy", sync}});
  }
  // Like an item, a link has no store column; its store follows from the rows it joins. With a
  // hold code, an open issue that gives the reason is written beside the link.
  void Link(const std::string& id, const std::string& menu, const std::string& group, const std::string& sync,
            const std::string& holdCode = "") {
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sync_status, created_at, "
         "updated_at) VALUES (:id, :m, :g, :sy, 'x', 'x')",
         {{"id", id}, {"m", menu}, {"g", group}, {"sy", sync}});
    // The issue's id is made of the entity type, the link's id and the change number, so link
    // "l-2" gives "menu_option_group:l-2:0", in step with the 0 stored as local_change_seq.
    if (!holdCode.empty())
      Exec("INSERT INTO catalog_sync_issues (issue_id, store_profile_id, entity_type, local_id, pos_uid, "
           "local_change_seq, error_code, status, created_at, updated_at) VALUES (:iid, :s, 'menu_option_group', "
           ":id, :id, 0, :c, 'open', 'x', 'x')",
           {{"iid", "menu_option_group:" + id + ":0"}, {"s", store_}, {"id", id}, {"c", holdCode}});
  }
  // Errors, pending and held rows spread over the five tables.
  void Seed(int errors, int pending, int held) {
    // The base rows are synced and add nothing to the counts. The ids are fixed, so the catalog
    // has to be cleared before Seed is called again.
    Category("c-1", "synced");
    Menu("m-base", "synced");
    Group("g-base", "synced");
    for (int i = 0; i < errors; ++i) {
      const std::string n = std::to_string(i);
      // The errors rotate through menus, option items and links: 3 errors give one of each, 2 give
      // a menu and an item.
      switch (i % 3) {
        case 0: Menu("m-err-" + n, "sync_error"); break;
        case 1: Item("i-err-" + n, "g-base", "sync_error"); break;
        default: LinkOnOwnMenu("l-err-" + n, "g-base", "sync_error"); break;
      }
    }
    for (int i = 0; i < pending; ++i) {
      const std::string n = std::to_string(i);
      // The pending rows rotate through groups, categories and links and mix both waiting states.
      // With 4 rows that is a pending_sync group, a local_only category, a pending_sync link and a
      // local_only group, all four counted as pending.
      switch (i % 3) {
        case 0: Group("g-pend-" + n, i % 2 ? "local_only" : "pending_sync"); break;
        case 1: Category("c-pend-" + n, "local_only"); break;
        default: LinkOnOwnMenu("l-pend-" + n, "g-base", "pending_sync"); break;
      }
    }
    for (int i = 0; i < held; ++i) LinkOnOwnMenu("l-hold-" + std::to_string(i), "g-base", "sync_hold", "group_missing");
    // Another store's rows, its items and links included, never count.
    Category("c-other", "sync_error", "other-store");
    // One row of the other store in each of the five tables. The item and the link are the telling
    // ones, since their store can only be found through their group or menu.
    Group("g-other", "pending_sync", "other-store");
    Item("i-other", "g-other", "sync_error");
    Menu("m-other", "pending_sync", "other-store");
    Link("l-other", "m-other", "g-other", "sync_hold");
  }
  // The new screen is built before the old one is destroyed, so tests that open several reset
  // screen_ at the end of each round to keep them apart.
  TfrmMenuManagement& Open() {
    screen_ = std::make_unique<TfrmMenuManagement>(nullptr);
    screen_->resize(1024, 768);
    screen_->show();
    Pump();
    return *screen_;
  }
  // Starts a run as the sync button does and lets its completion arrive;
  // during runs while the run is active. (A tap would let the completion
  // in at once: its pump serves posted calls.)
  void SyncAndFinish(TfrmMenuManagement& s, const std::function<void()>& during = {}) {
    // The scripted run stays active until posted calls are served, which gives during a moment
    // between the start and the completion that does not depend on timing.
    s.ServerSyncClick();
    if (during) during();
    WaitForRunEnd();
    EXPECT_FALSE(TSync::IsRunning());
  }
  // The run ends on the sync thread, which hands its last step to the UI
  // thread: serve posted calls until it has, for a few seconds at most.
  static void WaitForRunEnd() {
    // Gives up after 1000 rounds with 5 ms of sleep each, about 5 seconds plus the pumping. It
    // reports nothing itself; the caller checks IsRunning. Message boxes and dialogs opened by the
    // completion are dealt with inside Pump.
    for (int i = 0; i < 1000 && TSync::IsRunning(); ++i) {
      Pump();
      if (TSync::IsRunning()) QThread::msleep(5);
    }
  }
  static std::string Caption(TAppTileButton* b) { return FromQ(b->Caption()); }
  // Through the sqlite3 shell, beside the program's own connection.
  std::string Shell(const std::string& sql) {
    // A process of its own sees only what is committed, so a change the program still held in an
    // open transaction would not show up here.
    const std::string cli = FindProgram("sqlite3");
    EXPECT_FALSE(cli.empty()) << "the sqlite3 shell is installed by install-deps";
    const TChildProcessResult r = RunTool({cli, DbPath(), sql});
    EXPECT_EQ(r.ExitCode, 0) << r.Error;
    return TrimText(r.StdOut);
  }
  // Unlike TakeMessages this leaves the list as it is, so it has to be called before it. The mask
  // 0xF0 keeps the icon bits of the flags.
  std::vector<unsigned> TakeIcons() {
    std::vector<unsigned> icons;
    for (const auto& s : boxes_->Shown) icons.push_back(s.Flags & 0xF0u);
    return icons;
  }

  TQtUiDispatcher dispatcher_;
  std::string store_;
  std::unique_ptr<TfrmMenuManagement> screen_;
};

TEST_F(MenuManagementSyncTest, TheHeaderButtonsFollowTheCounts) {
  // The errors button shows errors and held rows together, while the sync button names errors
  // first, then pending rows, and never held ones. With 3 errors and 2 held that is "Errors (5)"
  // beside "Sync (Err 3)"; with 1 error and 5 pending it is "Sync (Err 1)".
  const struct {
    const char* Case;
    int Errors, Pending, Held;
    bool CountFails;
    const char* ErrorsButton;  // empty: hidden
    const char* SyncButton;
  } cases[] = {
      {"nothing", 0, 0, 0, false, "", "Server Sync"},
      {"pending", 0, 4, 0, false, "", "Sync (4 Pending)"},
      {"held only", 0, 0, 2, false, "Needs decision (2)", "Server Sync"},
      {"errors and held", 3, 0, 2, false, "Errors (5)", "Sync (Err 3)"},
      {"errors over pending", 1, 5, 0, false, "Errors (1)", "Sync (Err 1)"},
      {"count failed", 3, 2, 2, true, "", "Server Sync"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    ClearCatalog();
    Seed(c.Errors, c.Pending, c.Held);
    // Takes away one of the tables the count reads, so the count fails although there are rows to
    // report. The header then falls back to its plain state instead of showing a part of the
    // numbers.
    if (c.CountFails) Exec("ALTER TABLE option_items RENAME TO option_items_away");
    TfrmMenuManagement& s = Open();
    // Compares the first character: an empty text begins with the terminating zero and means the
    // button is hidden.
    EXPECT_EQ(s.btnSyncErrors->isVisible(), *c.ErrorsButton != 0);
    if (*c.ErrorsButton) {
      EXPECT_EQ(Caption(s.btnSyncErrors), c.ErrorsButton);
    }
    EXPECT_EQ(Caption(s.btnServerSync), c.SyncButton);
    EXPECT_TRUE(s.btnServerSync->isEnabled());
    // The width does not follow the caption, so the neighbours stay put when the counts change.
    EXPECT_EQ(s.btnServerSync->width(), 154);
    // Right-aligned in order, a hidden errors button taking no room.
    EXPECT_EQ(s.btnCatalogHelp->geometry().right(), s.width() - 24 - 1);
    // The gap between neighbours is 8 pixels; the extra 1 is again QRect's inclusive right edge.
    EXPECT_EQ(s.btnServerSync->geometry().right(), s.btnImportDelivery->x() - 8 - 1);
    EXPECT_EQ(s.btnExportCsv->geometry().right(), s.btnCatalogHelp->x() - 8 - 1);
    if (*c.ErrorsButton) {
      EXPECT_EQ(s.btnSyncErrors->geometry().right(), s.btnServerSync->x() - 8 - 1);
    }
    if (c.CountFails) {
      EXPECT_TRUE(ContainsText(ReadLog(), "GetSyncPendingSummary failed: "));
      // The table has to be back before the next round, whose ClearCatalog deletes from it.
      Exec("ALTER TABLE option_items_away RENAME TO option_items");
    }
    screen_.reset();
  }
}

TEST_F(MenuManagementSyncTest, NothingWaitingAsksBeforeFetchingAndARunShowsSyncing) {
  // Held rows are not waiting to be sent, so with only those the button asks before it fetches.
  Seed(0, 0, 2);
  TfrmMenuManagement& s = Open();
  // One answer is queued for each question the next step will ask, here a No to the fetch.
  boxes_->Answers = {IDNO};
  Tap(s.btnServerSync);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"All items are synced. Fetch latest from server?"});
  EXPECT_FALSE(TSync::IsRunning());

  boxes_->Answers = {IDYES};
  s.ServerSyncClick();
  // Drops the question, so the next check sees only the notice for the second start.
  TakeMessages();
  ASSERT_TRUE(TSync::IsRunning());
  EXPECT_EQ(Caption(s.btnServerSync), "Syncing...");
  EXPECT_FALSE(s.btnServerSync->isEnabled());
  // The errors button is off during a run even though two held rows are there to show.
  EXPECT_FALSE(s.btnSyncErrors->isEnabled());
  // A second start while one runs is refused with its notice.
  s.ServerSyncClick();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Sync is already in progress. Please wait a moment."});
  // For the completion's question whether to open the list; a Yes would open the errors dialog,
  // with nothing here to close it.
  boxes_->Answers = {IDNO};
  WaitForRunEnd();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                "Synced with the server. 2 item(s) need a decision.\r\n\r\nThe server did not accept "
                                "these option links. Open the list to choose what to do?"});
  // The two held rows change neither the sync caption nor the end of the run, and the errors
  // button can be used again.
  EXPECT_EQ(Caption(s.btnServerSync), "Server Sync");
  EXPECT_TRUE(s.btnSyncErrors->isEnabled());
}

TEST_F(MenuManagementSyncTest, EachCompletionMessageByTheLastOutcome) {
  const std::string pull = "This run only received the menus from the server. 2 item(s) are pending.\r\n\r\nTo send "
                           "the pending items, run [Server Sync] once more.";
  // The outcome alone does not settle the message. Outcome 2 appears five times and reads
  // differently by whether the batch was capped, the server menus were taken, and pending or held
  // rows remain.
  const struct {
    const char* Case;
    int Outcome;
    bool Capped, Pulled;
    int Errors, Pending, Held;
    std::string Text;
    unsigned Icon;
  } cases[] = {
      {"pull only, pulled", 1, false, true, 0, 2, 0, pull, MB_ICONINFORMATION},
      {"pull only, not pulled", 1, false, false, 0, 2, 0,
       "The menus were not received from the server: The cause is not known.\r\n\r\n2 item(s) are pending. The "
       "items are sent after the server menus are received. Run [Server Sync] again.",
       MB_ICONWARNING},
      {"push failed", 4, true, true, 0, 2, 0,
       "The items were not sent to the server. 2 item(s) are pending.\r\n\r\nCheck the network connection, then run "
       "[Server Sync] again.",
       MB_ICONWARNING},
      {"sign-in expired", 5, false, false, 0, 2, 0,
       "The server login expired, so the items were not sent. 2 item(s) are pending.\r\n\r\nLog in again, then run "
       "[Server Sync].",
       MB_ICONWARNING},
      {"rate limited", 6, false, false, 0, 2, 0,
       "The server is busy, so the items were not sent. 2 item(s) are pending.\r\n\r\nRun [Server Sync] again after "
       "a short time.",
       MB_ICONWARNING},
      {"pushed, batch capped", 2, true, true, 0, 2, 0,
       "Up to 80 menus are sent at a time. 2 item(s) are pending.\r\n\r\nTo send the remaining items, run [Server "
       "Sync] once more.",
       MB_ICONINFORMATION},
      {"pushed, not pulled", 2, false, false, 0, 2, 0,
       "The menus were not received from the server: The cause is not known.\r\n\r\n2 item(s) are pending. Run "
       "[Server Sync] again.",
       MB_ICONWARNING},
      {"pushed, still pending", 2, false, true, 0, 2, 0,
       "2 item(s) are still pending after sending.\r\n\r\nRun [Server Sync] once more.\r\nIf the same notice keeps "
       "coming back, please write to us through the contact form on the Varnel AI web site.",
       MB_ICONWARNING},
      {"errors left", 3, false, true, 2, 0, 0,
       "2 item(s) were not applied on the server.\r\n\r\nOpen the error list to check the items and failure "
       "reasons?",
       MB_ICONWARNING},
      {"held left", 2, false, true, 0, 0, 1,
       "Synced with the server. 1 item(s) need a decision.\r\n\r\nThe server did not accept these option links. "
       "Open the list to choose what to do?",
       MB_ICONWARNING},
      {"all sent", 2, false, true, 0, 0, 0, "Server sync completed successfully.", MB_ICONINFORMATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    ClearCatalog();
    Seed(0, c.Pending, c.Held);
    // Set before the run starts, because the run takes its outcome from the script.
    TSync::ScriptRunsForTests(TSync::TScriptedRun{c.Outcome, c.Capped, c.Pulled});
    TfrmMenuManagement& s = Open();
    // Nothing waiting asks first (Yes); the completion's question gets No.
    boxes_->Answers = c.Pending ? std::deque<int>{IDNO} : std::deque<int>{IDYES, IDNO};
    // The errors appear during the run, as a dead-lettered push leaves them.
    SyncAndFinish(s, [&] {
      // Added while the run is active and not seeded beforehand: errors present at the click would
      // bring up the retry question in place of the fetch question.
      for (int i = 0; i < c.Errors; ++i) Menu("m-err-" + std::to_string(i), "sync_error");
    });
    ASSERT_FALSE(boxes_->Shown.empty());
    // Read before TakeMessages, which empties the list.
    EXPECT_EQ(boxes_->Shown.back().Flags & 0xF0u, c.Icon);
    std::vector<std::string> texts = TakeMessages();
    EXPECT_EQ(texts.back(), c.Text);
    // With pending rows the run starts without a question and leaves just the completion;
    // otherwise the question about fetching comes first.
    EXPECT_EQ(texts.size(), c.Pending ? 1u : 2u);
    screen_.reset();
  }
  // A rate-limited run holds further runs, but a manual one clears that first.
  TSync::ScriptRunsForTests(TSync::TScriptedRun{6, false, false});
  ClearCatalog();
  Seed(0, 1, 0);
  TfrmMenuManagement& s = Open();
  SyncAndFinish(s);
  // A start that does not come from the button is skipped while the cooldown from the run before
  // is active, and the log says so.
  TSync::Start(nullptr);
  EXPECT_FALSE(TSync::IsRunning());
  EXPECT_TRUE(ContainsText(ReadLog(), "MenuCatalogSyncService: skip, rate-limit cooldown active"));
  TakeMessages();
  // The same cooldown does not stop a manual run, which ends with one completion message.
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages().size(), 1u);
}

TEST_F(MenuManagementSyncTest, CompletionIconsAndTheFailedCountNotice) {
  Seed(0, 2, 0);
  TSync::ScriptRunsForTests(TSync::TScriptedRun{1, false, true});
  TfrmMenuManagement& s = Open();
  SyncAndFinish(s);
  EXPECT_EQ(TakeIcons(), std::vector<unsigned>{MB_ICONINFORMATION});
  // TakeIcons has left the entries in place, so they are removed by hand before the next run.
  boxes_->Shown.clear();
  // The count fails during the run: what the run did cannot be read back,
  // so it is told as not checked, with its cause, as a warning and in the log.
  TSync::ScriptRunsForTests(TSync::TScriptedRun{2, false, true});
  s.ServerSyncClick();
  ASSERT_TRUE(TSync::IsRunning());
  // Done after the start and before the completion is served, so it is the completion's reading of
  // the counts that fails and not the check before the run.
  Exec("ALTER TABLE option_items RENAME TO option_items_away");
  WaitForRunEnd();
  EXPECT_EQ(TakeIcons(), std::vector<unsigned>{MB_ICONWARNING});
  const std::string cause = "The database could not complete this action.";
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The result of the server sync could not be checked: " + cause +
                                                     "\r\n\r\nRun [Server Sync] again in a moment."});
  EXPECT_TRUE(ContainsText(ReadLog(), "MenuManagement.OnManualSyncDone: sync state not read: " + cause));
  // With no counts to show, the header falls back to the plain caption and hides the errors
  // button.
  EXPECT_EQ(Caption(s.btnServerSync), "Server Sync");
  EXPECT_FALSE(s.btnSyncErrors->isVisible());
  Exec("ALTER TABLE option_items_away RENAME TO option_items");
}

TEST_F(MenuManagementSyncTest, ManualSyncIsRefusedSignedOutOffTheMasterAndOnASubTerminal) {
  // Shared by two cases: a terminal row that is not the master and the sub role lead to the same
  // refusal.
  const std::string master =
      "Catalog sync is only allowed on the Master terminal.\r\n\r\nA sub terminal cannot send the catalog to the "
      "server.\r\nPlease run sync on the main POS.";
  const struct {
    const char* Case;
    std::function<void()> Setup;
    std::string Text;
  } cases[] = {
      {"signed out", [] { TServerSessionService::ClearSession(); },
       "Not logged in to the server.\r\n\r\nPlease log in with your store account before syncing."},
      {"is_master 0",
       [] {
         Exec("INSERT INTO terminals (terminal_id, is_master, created_at, updated_at) VALUES "
              "('local-default-terminal', 0, 'x', 'x')");
       },
       master},
      {"sub role", [] { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }, master},
  };
  // The two errors are one menu and one option item, so the count of refused menus below is 1. The
  // other store's menu is pending and does not add to it.
  Seed(2, 1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Puts back a state in which a sync is allowed, so that each case fails for the one reason its
    // Setup brings in.
    Exec("DELETE FROM terminals");
    TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
    TServerSessionService::SaveSession("token-1", "srv-store", "Cafe", "owner");
    TMultiPosSettingsService::ResetForTests();
    c.Setup();
    TfrmMenuManagement& s = Open();
    Tap(s.btnServerSync);
    // The refusal is the only message, so it comes before the question about retrying the errors.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Text});
    EXPECT_FALSE(TSync::IsRunning());
    // The refused menu is still marked as refused: nothing was reset for a run that could not
    // start.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM menus WHERE sync_status = 'sync_error'"), "1");
    screen_.reset();
  }
  // The Korean notice names the sub terminal too (the role is still sub).
  SetAppLang(TAppLang::Korean);
  TfrmMenuManagement& s = Open();
  Tap(s.btnServerSync);
  ASSERT_EQ(boxes_->Shown.size(), 1u);
  EXPECT_EQ(boxes_->Shown[0].Caption, "알림");
  EXPECT_TRUE(ContainsText(boxes_->Shown[0].Text, "서브 포스는 카탈로그를 서버로 전송할 수 없습니다."));
}

TEST_F(MenuManagementSyncTest, RetryPutsEveryRefusedRowOfTheStoreBackToPending) {
  // One refused row of this store in each of the five tables, one held link, and a refused
  // category and item of another store. A reset that missed a table or went past the store would
  // show in the counts.
  Category("c-1", "sync_error");
  Group("g-1", "sync_error");
  Item("i-1", "g-1", "sync_error");
  Menu("m-1", "sync_error");
  Link("l-1", "m-1", "g-1", "sync_error");
  Menu("m-2", "synced");
  Link("l-2", "m-2", "g-1", "sync_hold", "group_deleted");
  Category("c-other", "sync_error", "other-store");
  Group("g-other", "synced", "other-store");
  Item("i-other", "g-other", "sync_error");
  // Five numbers in the order categories, groups, items, menus, links, for all stores together. At
  // the start that is "2,1,2,1,1", where the second category and the second item belong to the
  // other store.
  const std::string errorsByTable =
      "SELECT (SELECT COUNT(*) FROM menu_categories WHERE sync_status = 'sync_error') || ',' || "
      "(SELECT COUNT(*) FROM option_groups WHERE sync_status = 'sync_error') || ',' || "
      "(SELECT COUNT(*) FROM option_items WHERE sync_status = 'sync_error') || ',' || "
      "(SELECT COUNT(*) FROM menus WHERE sync_status = 'sync_error') || ',' || "
      "(SELECT COUNT(*) FROM menu_option_groups WHERE sync_status = 'sync_error');";
  TfrmMenuManagement& s = Open();
  // Five refused rows and the held link make 6 here, while the sync button counts the refused ones
  // alone.
  EXPECT_EQ(Caption(s.btnSyncErrors), "Errors (6)");
  EXPECT_EQ(Caption(s.btnServerSync), "Sync (Err 5)");

  boxes_->Answers = {IDNO};
  Tap(s.btnServerSync);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"There are 5 failed sync item(s).\r\n\r\nDo you want to retry "
                                                     "sending these items?"});
  EXPECT_EQ(Shell(errorsByTable), "2,1,2,1,1");
  EXPECT_FALSE(TSync::IsRunning());

  boxes_->Answers = {IDYES};
  // The click handler is called directly, so the tables can be read while the run has started but
  // its completion has not been served yet.
  s.ServerSyncClick();
  EXPECT_EQ(Shell(errorsByTable), "1,0,1,0,0") << "only the other store's rows stay refused";
  EXPECT_EQ(Shell("SELECT group_concat(sync_status || ':' || updated_at, ' ') FROM menu_option_groups ORDER BY "
                  "menu_option_group_id;")
                .substr(0, 13),
            "pending_sync:");
  // A held link waits for a decision, so the retry leaves it alone.
  EXPECT_EQ(Shell("SELECT sync_status FROM menu_option_groups WHERE menu_option_group_id = 'l-2';"), "sync_hold");
  // The seeded rows carry 'x' as their time, so any other value shows that the reset also stamped
  // the row. Menu m-2 was synced and is not touched, which leaves 1.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus WHERE sync_status = 'pending_sync' AND updated_at <> 'x';"), "1");
  EXPECT_TRUE(TSync::IsRunning()) << "the retry starts a run";
  // Answers the question the completion may ask, because the held link is still there.
  boxes_->Answers = {IDNO};
  WaitForRunEnd();
}

TEST_F(MenuManagementSyncTest, RetryFromTheDialogSignedOutResetsNothing) {
  Seed(2, 0, 0);
  TfrmMenuManagement& s = Open();
  // The session is cleared after the screen is open, so Retry is still enabled and the refusal has
  // to come when it is pressed.
  TServerSessionService::ClearSession();
  {
    TErrorsDialogDriver driver({[](TfrmCatalogSyncErrors* d) {
      ASSERT_TRUE(d->SyncErrorRetry->isEnabled());
      Tap(d->SyncErrorRetry);
    }});
    Tap(s.btnSyncErrors);
    // After a refused retry the dialog is not shown again. The block around the driver ends its
    // polling before the second driver below starts its own.
    EXPECT_EQ(driver.Shown(), 1);
  }
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                "Not logged in to the server.\r\n\r\nPlease log in with your store account before "
                                "syncing."});
  // The refused item seeded here and the other store's, both unchanged.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM option_items WHERE sync_status = 'sync_error';"), "2")
      << "ours and the other store's";
  EXPECT_FALSE(TSync::IsRunning());

  // Signed in, Retry all errors resets them and starts a run at once.
  TServerSessionService::SaveSession("token-1", "srv-store", "Cafe", "owner");
  // Opened through the method and not by a tap, so the pump of a tap does not serve the completion
  // before the tables have been read.
  TErrorsDialogDriver again({[](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorRetry); }});
  boxes_->Answers = {IDNO};
  s.ShowSyncErrors();
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus WHERE sync_status = 'sync_error';"), "0");
  // What remains is the other store's item.
  EXPECT_EQ(Shell("SELECT COUNT(*) FROM option_items WHERE sync_status = 'sync_error';"), "1");
  WaitForRunEnd();
  // The run started at once, without a question; its completion reports what waits.
  EXPECT_EQ(TakeMessages().size(), 1u);
}

TEST_F(MenuManagementSyncTest, ACompletionUnderTheErrorsDialogShowsAndReloadsNothing) {
  Seed(1, 1, 0);
  TfrmMenuManagement& s = Open();
  // Taken before the run; together with the menu added below it shows whether the list was
  // reloaded.
  const size_t menus = s.Menus().size();
  // Starts the run without the question about the error that a click would ask first.
  s.StartManualSync();
  ASSERT_TRUE(TSync::IsRunning());
  // Written straight to the database after the screen has loaded, so a reload would show one more
  // menu than before.
  Menu("m-new", "pending_sync");
  bool checked = false;
  TErrorsDialogDriver driver({[&](TfrmCatalogSyncErrors* d) {
    // Opened while the run was active: nothing may be acted on.
    WaitForRunEnd();
    EXPECT_FALSE(TSync::IsRunning());
    // The run is over by now, but the dialog keeps the state it was opened with; its actions are
    // not switched on under the user.
    EXPECT_FALSE(d->SyncErrorEdit->isEnabled());
    EXPECT_FALSE(d->SyncErrorRetry->isEnabled());
    EXPECT_TRUE(ContainsText(d->DetailsText(), "Items can be edited and retried on the main POS while no sync is "
                                               "running."));
    // The completion has been served, and its message is left out while the dialog is open.
    EXPECT_TRUE(boxes_->Shown.empty());
    EXPECT_EQ(s.Menus().size(), menus) << "not reloaded under the dialog";
    EXPECT_EQ(Caption(s.btnServerSync), "Sync (Err 1)") << "the button still refreshes";
    checked = true;
  }});
  s.ShowSyncErrors();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(s.SyncErrorsOpen());
  // Closing the dialog does not bring the message or the reload afterwards either.
  EXPECT_TRUE(boxes_->Shown.empty());
  EXPECT_EQ(s.Menus().size(), menus);
}

TEST_F(MenuManagementSyncTest, RemoveLinkWithYesNoAndCancel) {
  // Three held links share group g-a. The synced link l-free in the same group and the held link
  // in group g-b must stay whatever the answer is.
  const struct {
    const char* Case;
    int Answer;
    const char* Left;  // links left, in id order
  } cases[] = {
      {"Yes removes all of the group's held links", IDYES, "l-free,l-other-group"},
      {"No removes the selected one", IDNO, "l-a2,l-a3,l-free,l-other-group"},
      {"Cancel removes none", IDCANCEL, "l-a1,l-a2,l-a3,l-free,l-other-group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    ClearCatalog();
    for (const char* m : {"m-1", "m-2", "m-3", "m-4"}) Menu(m, "synced");
    Group("g-a", "synced");
    Group("g-b", "synced");
    Link("l-a1", "m-1", "g-a", "sync_hold", "group_deleted");
    Link("l-a2", "m-2", "g-a", "sync_hold", "group_deleted");
    Link("l-a3", "m-3", "g-a", "sync_hold", "group_deleted");
    Link("l-free", "m-4", "g-a", "synced");
    Link("l-other-group", "m-1", "g-b", "sync_hold", "group_missing");
    TfrmMenuManagement& s = Open();
    boxes_->Answers = {c.Answer};
    TErrorsDialogDriver driver({[](TfrmCatalogSyncErrors* d) {
      // Makes sure the selected row is l-a1; the link that No removes depends on it.
      ASSERT_EQ(d->CellText(0, 1), "m-1 / g-a");
      ASSERT_TRUE(d->SyncErrorUnlink->isEnabled());
      Tap(d->SyncErrorUnlink);
    }});
    Tap(s.btnSyncErrors);
    // The dialog comes back after each of the three answers, Cancel included. The second showing
    // has no act, so the driver closes it.
    EXPECT_EQ(driver.Shown(), 2) << "shown again after the removal";
    // The selected link is not counted: 3 held links in the group make "2 more".
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"2 more link(s) use the same option group.\r\n\r\n[Yes]: "
                                                       "Removes all of them.\r\n[No]: Removes the selected link "
                                                       "only."});
    // The inner query sorts the ids first, so the joined text has a fixed order.
    EXPECT_EQ(Text("SELECT group_concat(menu_option_group_id) FROM (SELECT menu_option_group_id FROM "
                   "menu_option_groups ORDER BY 1)"),
              c.Left);
    screen_.reset();
  }
  // A held link alone in its group asks Yes/No with its name.
  ClearCatalog();
  Menu("m-1", "synced");
  Group("g-b", "synced");
  Link("l-other-group", "m-1", "g-b", "sync_hold", "group_missing");
  TfrmMenuManagement& s = Open();
  // No on the first showing keeps the link, so the second showing can ask the same question again
  // and remove it on Yes.
  boxes_->Answers = {IDNO, IDYES};
  TErrorsDialogDriver driver({[](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorUnlink); },
                              [](TfrmCatalogSyncErrors* d) { Tap(d->SyncErrorUnlink); }});
  Tap(s.btnSyncErrors);
  const std::string ask = "Remove the link \"m-1 / g-b\"?\r\n\r\nThe option group link is deleted from this menu.";
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{ask, ask}));
  EXPECT_EQ(Text("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l-other-group'"), "0");
  // One showing for each answer, and a last one after the removal that the driver closes.
  EXPECT_EQ(driver.Shown(), 3);
  // That was the last held link, so the header has nothing left to report.
  EXPECT_FALSE(s.btnSyncErrors->isVisible());
}

TEST_F(MenuManagementSyncTest, EditOpensTheRightEditorOrSaysItCannot) {
  Category("c-1", "sync_error");
  Menu("m-1", "sync_error");
  // This group has a menu through l-1, so its Edit can open that menu's editor. The group of the
  // lonely item is on no menu, so there is no editor to open for it.
  Group("g-linked", "sync_error");
  Link("l-1", "m-1", "g-linked", "synced");
  Group("g-lonely", "synced");
  Item("i-lonely", "g-lonely", "sync_error");
  TfrmMenuManagement& s = Open();
  // Rows are ordered by type, then name: category, menu, option_group, option_item.
  auto pick = [](const std::string& type) {
    // The type is captured by value because the returned function is used after pick has returned.
    return [type](TfrmCatalogSyncErrors* d) {
      for (int r = 0; r < d->RowCount(); ++r)
        if (d->CellText(r, 0) == type) d->SelectRow(r);
      // Also guards the loop above: the selected row must be one that can be edited before the
      // tap.
      ASSERT_TRUE(d->SyncErrorEdit->isEnabled()) << type;
      Tap(d->SyncErrorEdit);
    };
  };
  bool categoryShown = false;
  int menuDialogs = 0;
  // Armed before the dialog opens, because the editor comes up while the tap on the errors button
  // has not returned yet.
  WhenDialogShows<TfrmCategoryEditDialog>([&](TfrmCategoryEditDialog*) { categoryShown = true; });
  TErrorsDialogDriver driver({pick("Category"), [&](TfrmCatalogSyncErrors* d) {
                                // Armed inside the act, right before the tap that leads to the
                                // editor. The act for the group does the same, so the two openings
                                // are counted one by one.
                                WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog*) { ++menuDialogs; });
                                pick("Menu")(d);
                              },
                              [&](TfrmCatalogSyncErrors* d) {
                                WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog*) { ++menuDialogs; });
                                pick("Option group")(d);
                              },
                              pick("Option item")});
  Tap(s.btnSyncErrors);
  EXPECT_TRUE(categoryShown);
  // Once for the menu itself and once for the option group, which is edited through the menu it is
  // linked to.
  EXPECT_EQ(menuDialogs, 2);
  // Four acts, each followed by a new showing, and a fifth without an act that the driver closes.
  EXPECT_EQ(driver.Shown(), 5);
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{
                "Options are edited on the menu edit screen.\r\n\r\nThe edit screen for menu \"m-1\" opens.",
                "The edit screen for this item cannot be opened.\r\n\r\nUse [Retry all errors] to send it again."}));
}

// A pull the program refuses (through the back-office double) is reported
// as refused, never as a success; the errors list names the refused row and
// why, and the stored row the same bounds refuse, which Edit opens. Once the
// back office sends what the store can hold, the run is a success again.
TEST_F(MenuManagementSyncTest, ARefusedPullIsToldWithItsRowsAndAStoredRowBeyondTheBoundsIsListed) {
  // Lives for the whole test, since the runs send their requests to its address. Its store and
  // token match the session saved in SetUp.
  TBackOfficeDouble office;
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  // Drops what the failover remembers from earlier tests, so the runs below start with the address
  // just set.
  FailoverResetForTests();
  office.AddStore("srv-store", "token-1");
  // Removes the script from SetUp, so the runs really talk to the double.
  TSync::ScriptRunsForTests(std::nullopt);
  Category("c-1", "synced");
  Menu("m-old", "synced");
  // Written by SQL because 90 characters are past the limit of 80. The row stays marked as synced,
  // so the button still asks whether to fetch.
  Exec("UPDATE menus SET name = :n WHERE menu_id = 'm-old'", {{"n", std::string(90, 'O')}});
  office.EditStore("srv-store", [](TStoreState& st) {
    st.Catalog.SnapshotBody = R"({"etag":"v1","menus":[{"id":6,"posUid":"m-srv","name":"Espresso",)"
                              R"("menuCode":"E-1","basePrice":2000000000000000}]})";
  });

  TfrmMenuManagement& s = Open();
  std::vector<std::string> rows;
  std::string details;
  bool edited = false;
  // Each row is joined into one text of type, name, code, state and reason. The name is cut to 6
  // characters, which turns "Espresso" into "Espres" and keeps the 90-letter name readable.
  TErrorsDialogDriver driver({[&](TfrmCatalogSyncErrors* d) {
    for (int r = 0; r < d->RowCount(); ++r)
      rows.push_back(d->CellText(r, 0) + "|" + d->CellText(r, 1).substr(0, 6) + "|" + d->CellText(r, 2) + "|" +
                     d->CellText(r, 3) + "|" + d->CellText(r, 4));
    details = d->DetailsText();
    SaveScreenshot(d->window(), "menu-sync-errors-refused-pull-en");
    // The stored row opens in its editor, where a shorter name is saved.
    d->SelectRow(1);
    // Armed before Edit is tapped, because the editor opens only after the errors dialog has
    // closed.
    WhenDialogShows<TfrmMenuEditDialog>([&](TfrmMenuEditDialog* e) {
      TypeInto(e->edtName, "Old house blend");
      Tap(e->OkButton());
      edited = true;
    });
    Tap(d->SyncErrorEdit);
  }});
  // The first Yes fetches, the second opens the error list, so the driver's act runs while the
  // completion is still being served.
  boxes_->Answers = {IDYES, IDYES};
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages(),
            (std::vector<std::string>{"All items are synced. Fetch latest from server?",
                                      "The menus from the server were not taken: some items are beyond what this POS "
                                      "can hold (2).\r\n\r\nOpen the error list to check the items and reasons?"}));
  // The refused server row comes first and has the code "E-1". The stored row has no code, which
  // leaves an empty place between the bars.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Menu|Espres|E-1|Refused in pull|\"basePrice\" is out of range: 2000000000000000.",
                      "Menu|OOOOOO||Over limits|\"name\" is longer than 80 characters.",
                  }));
  EXPECT_NE(details.find("Correct the value in the back office (web), or edit and save the item on this POS"),
            std::string::npos)
      << details;
  EXPECT_TRUE(edited);
  EXPECT_EQ(driver.Shown(), 2) << "shown again after the edit";
  // Saving a name within the limit also marks the row as waiting to be sent.
  EXPECT_EQ(Shell("SELECT name || '|' || sync_status FROM menus WHERE menu_id = 'm-old'"),
            "Old house blend|pending_sync");
  // The row refused in the pull is still listed; it goes when a pull is accepted.
  EXPECT_EQ(Caption(s.btnSyncErrors), "Errors (1)") << "the edited row left the list";
  EXPECT_TRUE(s.btnSyncErrors->isVisible());

  // The back office corrects its row: the next run takes the menus (the
  // edited row waits for the run after it, the first with a baseline), and
  // the one after sends it and is a success.
  office.EditStore("srv-store", [](TStoreState& st) {
    // The price is now one the program can hold, and the snapshot carries a new etag, so it counts
    // as a changed catalog.
    st.Catalog.SnapshotBody = R"({"etag":"v2","menus":[{"id":6,"posUid":"m-srv","name":"Espresso",)"
                              R"("menuCode":"E-1","basePrice":2000}]})";
    st.Catalog.ETag = "v2";
  });
  // No answers are queued: the edited menu is pending, so the run starts without a question.
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"This run only received the menus from the server. 1 item(s) "
                                                     "are pending.\r\n\r\nTo send the pending items, run [Server "
                                                     "Sync] once more."});
  EXPECT_FALSE(s.btnSyncErrors->isVisible());
  // The server's posUid has become the id of the stored menu.
  EXPECT_EQ(Shell("SELECT name FROM menus WHERE menu_id = 'm-srv'"), "Espresso");
  // With the server's menus taken by the run before, this one sends the pending menu and ends as a
  // success.
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Server sync completed successfully."});
  EXPECT_EQ(Shell("SELECT sync_status FROM menus WHERE menu_id = 'm-old'"), "synced");
  ::unsetenv("VARNEL_SERVER_BASE_URL");
}

// A run that took nothing of the server's catalog, through the back-office
// double, is told as failed with its cause in the program's words, as a
// warning and in the log; no server menu is stored. Once the back office
// and the database take it, the same run is a success.
TEST_F(MenuManagementSyncTest, ARunThatTookNothingOfTheServerIsToldAsFailedWithItsCause) {
  TBackOfficeDouble office;
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  FailoverResetForTests();
  office.AddStore("srv-store", "token-1");
  // A snapshot the program can take, so each failure below comes from the fault that is set and
  // not from the data.
  office.EditStore("srv-store", [](TStoreState& st) {
    st.Catalog.SnapshotBody = R"({"etag":"v1","menus":[{"id":6,"posUid":"m-srv","name":"Espresso",)"
                              R"("menuCode":"E-1","basePrice":4500}]})";
  });
  TSync::ScriptRunsForTests(std::nullopt);
  Category("c-1", "synced");
  const std::string snapshot = "/menuCatalog/snapshot";
  // Each case brings in one fault and its Mend takes it away again. Three faults sit in the
  // server's answer; the fourth is a trigger that aborts each insert into menus, so the snapshot
  // arrives but cannot be stored.
  const struct {
    const char* Case;
    std::function<void()> Fault, Mend;
    std::string Cause;
  } cases[] = {
      {"the snapshot answered 500", [&] { office.SetFault("GET", snapshot, TRouteFault::Answer(500)); },
       [&] { office.ClearFaults(); },
       "The server could not handle the request (HTTP 500). Try again in a moment."},
      {"the connection dropped", [&] { office.SetFault("GET", snapshot, TRouteFault::Drop(200)); },
       [&] { office.ClearFaults(); },
       "The server could not be reached. Try again in a moment."},
      {"the server was busy", [&] { office.SetFault("GET", snapshot, TRouteFault::Answer(429)); },
       [&] { office.ClearFaults(); }, "The server is busy. Try again in a moment."},
      {"the database refused the merge",
       [] { Exec("CREATE TRIGGER refuse_menus BEFORE INSERT ON menus BEGIN SELECT RAISE(ABORT, 'refused'); END"); },
       [] { Exec("DROP TRIGGER refuse_menus"); }, "A database rule refused this change."},
  };
  TfrmMenuManagement& s = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    c.Fault();
    // Nothing is pending in any round, so each run begins with the question about fetching.
    boxes_->Answers = {IDYES};
    SyncAndFinish(s);
    ASSERT_EQ(boxes_->Shown.size(), 2u);
    // The question and then the warning. It is read before TakeMessages empties the list.
    EXPECT_EQ(TakeIcons(), (std::vector<unsigned>{MB_ICONQUESTION, MB_ICONWARNING}));
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{"All items are synced. Fetch latest from server?",
                                        "The menus from the server were not received: " + c.Cause +
                                            "\r\n\r\nThe back office's menus and prices have not reached this "
                                            "POS. Run [Server Sync] again in a moment."}));
    // The cause is different in each case, so a line logged in an earlier round cannot satisfy
    // this check.
    EXPECT_TRUE(ContainsText(ReadLog(), "MenuManagement.OnManualSyncDone: server menus not received: " + c.Cause));
    EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus WHERE menu_id = 'm-srv'"), "0");
    // The fault has to be gone before the next case sets its own, or the two would act together.
    c.Mend();
  }
  // The same screen with no fault left: the failed runs have left nothing behind that stops a
  // later one.
  boxes_->Answers = {IDYES};
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"All items are synced. Fetch latest from server?",
                                                      "Server sync completed successfully."}));
  EXPECT_EQ(Shell("SELECT name || '|' || base_price FROM menus WHERE menu_id = 'm-srv'"), "Espresso|4500");
  ::unsetenv("VARNEL_SERVER_BASE_URL");
}

// The same failed pulls with items waiting to be sent (the first run only
// pulls): each is told with its cause beside the count, as a warning and in
// the log; once the pull is taken the run says so.
TEST_F(MenuManagementSyncTest, APullThatFailedWithItemsPendingIsToldWithItsCause) {
  TBackOfficeDouble office;
  ::setenv("VARNEL_SERVER_BASE_URL", office.BaseUrl().c_str(), 1);
  FailoverResetForTests();
  office.AddStore("srv-store", "token-1");
  office.EditStore("srv-store", [](TStoreState& st) {
    st.Catalog.SnapshotBody = R"({"etag":"v1","menus":[{"id":6,"posUid":"m-srv","name":"Espresso",)"
                              R"("menuCode":"E-1","basePrice":4500}]})";
  });
  TSync::ScriptRunsForTests(std::nullopt);
  // Two pending rows, a group and a category. They are what makes the run start without a question
  // and what the messages count.
  Seed(0, 2, 0);
  const std::string snapshot = "/menuCatalog/snapshot";
  const struct {
    const char* Case;
    std::function<void()> Fault, Mend;
    std::string Cause;
  } cases[] = {
      {"the snapshot answered 500", [&] { office.SetFault("GET", snapshot, TRouteFault::Answer(500)); },
       [&] { office.ClearFaults(); },
       "The server could not handle the request (HTTP 500). Try again in a moment."},
      {"the connection dropped", [&] { office.SetFault("GET", snapshot, TRouteFault::Drop(200)); },
       [&] { office.ClearFaults(); }, "The server could not be reached. Try again in a moment."},
      {"the database refused the merge",
       [] { Exec("CREATE TRIGGER refuse_menus BEFORE INSERT ON menus BEGIN SELECT RAISE(ABORT, 'refused'); END"); },
       [] { Exec("DROP TRIGGER refuse_menus"); }, "A database rule refused this change."},
  };
  TfrmMenuManagement& s = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    c.Fault();
    // Each failed run leaves both rows pending, so the next round starts from the same counts.
    SyncAndFinish(s);
    ASSERT_EQ(boxes_->Shown.size(), 1u) << "items wait: no question before the run";
    EXPECT_EQ(TakeIcons(), (std::vector<unsigned>{MB_ICONWARNING}));
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{"The menus were not received from the server: " + c.Cause +
                                        "\r\n\r\n2 item(s) are pending. The items are sent after the server menus "
                                        "are received. Run [Server Sync] again."}));
    // The log line is the same as for a failed run with nothing pending; only the message to the
    // user differs.
    EXPECT_TRUE(ContainsText(ReadLog(), "MenuManagement.OnManualSyncDone: server menus not received: " + c.Cause));
    EXPECT_EQ(Shell("SELECT COUNT(*) FROM menus WHERE menu_id = 'm-srv'"), "0");
    c.Mend();
  }
  // The pull is taken now, but this run still sends nothing, so the count stays at 2.
  SyncAndFinish(s);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                "This run only received the menus from the server. 2 item(s) are pending.\r\n\r\nTo "
                                "send the pending items, run [Server Sync] once more."}));
  // The server's menu is stored by this run even though the store's own rows are still waiting.
  EXPECT_EQ(Shell("SELECT name || '|' || base_price FROM menus WHERE menu_id = 'm-srv'"), "Espresso|4500");
  ::unsetenv("VARNEL_SERVER_BASE_URL");
}

TEST_F(MenuManagementSyncTest, OffTheMasterTheDialogOpensWithItsActionsOff) {
  // Two refused rows and a held link, so Retry, Edit and Unlink would each have something to act
  // on if the terminal were allowed to.
  Seed(2, 0, 1);
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  TMultiPosSettingsService::ResetForTests();
  TfrmMenuManagement& s = Open();
  // Looking at the list is allowed on a sub terminal; only its actions are not.
  EXPECT_TRUE(s.btnSyncErrors->isEnabled());
  TErrorsDialogDriver driver({[](TfrmCatalogSyncErrors* d) {
    EXPECT_FALSE(d->SyncErrorRetry->isEnabled());
    EXPECT_FALSE(d->SyncErrorEdit->isEnabled());
    EXPECT_FALSE(d->SyncErrorUnlink->isEnabled());
    // The result stays mrNone after this tap, so the driver then closes the dialog itself.
    Tap(d->SyncErrorEdit);
    EXPECT_EQ(d->ModalResult(), mrNone) << "a disabled button does nothing";
  }});
  // The links' states in id order, compared with the same text after the dialog to show that
  // opening and closing it changed none of them.
  const std::string before = Text("SELECT group_concat(sync_status) FROM (SELECT sync_status FROM menu_option_groups "
                                  "ORDER BY menu_option_group_id)");
  Tap(s.btnSyncErrors);
  EXPECT_EQ(driver.Shown(), 1);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Text("SELECT group_concat(sync_status) FROM (SELECT sync_status FROM menu_option_groups ORDER BY "
                 "menu_option_group_id)"),
            before);
}

TEST_F(MenuManagementSyncTest, HelpOpensTheImportExportHelp) {
  TfrmMenuManagement& s = Open();
  EXPECT_EQ(Caption(s.btnCatalogHelp), "Help");
  EXPECT_EQ(s.btnCatalogHelp->width(), 88);
  bool shown = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    // The result of the search is stored and the host is cancelled either way, so a wrong popup
    // fails the test without holding it up.
    shown = host->findChild<TfrmMenuCatalogImportExportHelp*>() != nullptr;
    host->SetModalResult(mrCancel);
  });
  Tap(s.btnCatalogHelp);
  EXPECT_TRUE(shown);
}

TEST_F(MenuManagementSyncTest, HeaderScreenshotsInKoreanAndEnglish) {
  Category("c-1", "synced");
  Menu("m-1", "sync_error");
  Menu("m-2", "pending_sync");
  // The group g-1 is not added, in line with the code group_missing. The held link still counts
  // and makes "Errors (2)" together with the refused menu.
  Link("l-1", "m-2", "g-1", "sync_hold", "group_missing");
  for (const auto& [lang, tag, errors, sync, syncing] :
       {std::tuple{TAppLang::English, "en", "Errors (2)", "Sync (Err 1)", "Syncing..."},
        std::tuple{TAppLang::Korean, "ko", "오류 내역 (2)", "서버 동기화 (오류 1)", "동기화 진행 중..."}}) {
    SCOPED_TRACE(tag);
    // Set before the screen is opened, so the captions are built in this language from the start.
    SetAppLang(lang);
    TfrmMenuManagement& s = Open();
    // The errors tab is chosen, as a manager working through them would.
    for (int i = 0; i < static_cast<int>(s.CategoryTabs().size()); ++i)
      if (FromQ(s.CategoryTabs()[static_cast<size_t>(i)]->objectName()) == "tab_sync_error") s.CategoryTabClick(i);
    // Proves that the loop above found the tab; if it had not, the screenshot would show another
    // filter without notice.
    EXPECT_EQ(s.CategoryFilter(), "sync_error");
    EXPECT_EQ(Caption(s.btnSyncErrors), errors);
    EXPECT_EQ(Caption(s.btnServerSync), sync);
    SaveScreenshot(&s, std::string("menu-management-sync-errors-") + tag);
    // Starts the run without the retry question, and the completion waits for a pump, so the
    // running state can be captured.
    s.StartManualSync();
    EXPECT_EQ(Caption(s.btnServerSync), syncing);
    SaveScreenshot(&s, std::string("menu-management-sync-running-") + tag);
    // The held link and the refused menu are still there at the end of the run, so the completion
    // may ask whether to open the list.
    boxes_->Answers = {IDNO};
    WaitForRunEnd();
    boxes_->Shown.clear();
    screen_.reset();
  }
}

TEST_F(MenuManagementSyncTest, ALongErrorListIsReadAsItScrollsAndAHeldLinkOutOfSightStillCountsForItsGroup) {
  // Two held links of one group at both ends of 302 links, then a thousand
  // refused option items.
  DbWrite([this] {
    Category("c-1", "synced");
    Group("g-a", "synced");
    Group("g-base", "synced");
    for (const char* m : {"m-a", "m-mid", "m-z"}) Menu(m, "synced");
    // The rows are sorted by name within a type, so "m-a / g-a" is the first link, the 300 links
    // of m-mid follow, and "m-z / g-a" is the last.
    Link("l-a", "m-a", "g-a", "sync_hold", "group_deleted");
    Link("l-z", "m-z", "g-a", "sync_hold", "group_deleted");
    for (int i = 0; i < 300; ++i) {
      char group[16];
      // Padded to three digits, so the order by text is also the order by number, from g-b000 to
      // g-b299.
      std::snprintf(group, sizeof group, "g-b%03d", i);
      Group(group, "synced");
      Link(std::string("l-") + group, "m-mid", group, "sync_hold", "group_missing");
    }
    // Starting at 1000 gives each id four digits, so i-err-1999 is last both by text and by
    // number.
    for (int i = 0; i < 1000; ++i) Item("i-err-" + std::to_string(1000 + i), "g-base", "sync_error");
  });
  TfrmMenuManagement& s = Open();
  // Counts the rows read by queries that contain this text, which shows how much of the list the
  // dialog really fetched.
  TQueryRowCounter read("AS row_change_seq FROM");
  // Takes the count at the first paint of an object whose parent is the grid, so later reading
  // does not blur the number.
  TFirstPaintProbe firstPaint(
      [](QObject* o) { return o->parent() && o->parent()->objectName() == "SyncErrorsGrid"; },
      [&read] { return read.Rows(); });
  boxes_->Answers = {IDNO};
  bool checkedFirst = false, checkedLast = false;
  TErrorsDialogDriver driver(
      {[&](TfrmCatalogSyncErrors* d) {
         // The number of rows that fit, plus one that may be partly shown. A grid 524 high would
         // give (524 - 44) / 48 + 1 = 11.
         const int fits = (d->SyncErrorsGrid->height() - 44) / 48 + 1;
         ASSERT_TRUE(firstPaint.WaitForPaint());
         EXPECT_GE(firstPaint.Sample(), 1);
         EXPECT_LE(firstPaint.Sample(), fits) << "before its first paint the grid read the rows it shows";
         EXPECT_LT(d->Issues().size(), 302u) << "not the list";
         for (const TCatalogSyncErrorInfo& i : d->Issues()) EXPECT_NE(i.LocalId, "l-z") << "the other end is unread";
         // The rows read so far are held links, so Retry cannot take its state from them alone; it
         // has to know of the refused items below.
         EXPECT_TRUE(d->SyncErrorRetry->isEnabled()) << "refused items are further down";
         ASSERT_EQ(d->CellText(0, 1), "m-a / g-a");
         ASSERT_TRUE(d->SyncErrorUnlink->isEnabled());
         checkedFirst = true;
         // The queued No removes only the selected link l-a, and the dialog is shown again for the
         // second act.
         Tap(d->SyncErrorUnlink);
       },
       [&](TfrmCatalogSyncErrors* d) {
         QTableView* grid = d->SyncErrorsGrid;
         ASSERT_TRUE(DragGridToItsEnd(grid, d->GridModel()));
         // The first removal leaves 301 of the 302 links, followed by the 1000 items.
         ASSERT_EQ(d->RowCount(), 301 + 1000) << "l-a removed";
         // With l-a gone, the links of m-mid fill rows 0 to 299, so the last link is in row 300.
         EXPECT_EQ(d->CellText(300, 1), "m-z / g-a");
         grid->scrollToBottom();
         Pump();
         // The last of the 1301 rows has the index 1300. It is tapped on the screen and not
         // selected by code, so the view and the model must agree on what is there.
         ASSERT_TRUE(TapGridRow(grid, 1300));
         EXPECT_EQ(d->CurrentRow(), 1300);
         // The first 26 characters are 13 for the label, 10 for the id, the line break and the
         // "No" that begins the next line.
         EXPECT_EQ(d->DetailsText().substr(0, 26), "Option item: i-err-1999\nNo");
         EXPECT_TRUE(d->SyncErrorEdit->isEnabled());
         // Removing a link applies to held links, and this row is an option item.
         EXPECT_FALSE(d->SyncErrorUnlink->isEnabled());
         SaveScreenshot(d, "menu-sync-errors-long-list-last");
         checkedLast = true;
       }});
  Tap(s.btnSyncErrors);
  // An ASSERT inside an act leaves only that act, so these flags show that both acts ran to their
  // ends.
  EXPECT_TRUE(checkedFirst);
  EXPECT_TRUE(checkedLast);
  // The other held link of the group was counted though the dialog had not read it; No kept it.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"1 more link(s) use the same option group.\r\n\r\n[Yes]: "
                                                     "Removes all of them.\r\n[No]: Removes the selected link "
                                                     "only."});
  EXPECT_EQ(Text("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l-a'"), "0");
  // No removed the selected link only, so the other held link of the group is still there.
  EXPECT_EQ(Text("SELECT COUNT(*) FROM menu_option_groups WHERE menu_option_group_id = 'l-z'"), "1");
}

}  // namespace
}  // namespace varnel::test
