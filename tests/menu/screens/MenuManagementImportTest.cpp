// The menu screen's catalog packages and delivery-menu import offscreen:
// the export into a "yyyymmdd-hhnnss" folder under a scripted chooser and
// the fake clock, cancelled choices writing nothing, a package imported
// through the real preview into what the sales screen reads, and the
// delivery import's stages over a scripted scraper.
#include <QDir>
#include <QListWidget>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "channels/ChannelScraperService.h"
#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/PathUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "hub/MultiPosSettingsService.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogFolders.h"
#include "menu/MenuCatalogService.h"
#include "menu/screens/MenuDialogsTestSupport.h"
#include "menu/screens/untMenuCatalogExportModePopup.h"
#include "menu/screens/untMenuCatalogImportPreview.h"
#include "menu/screens/untMenuManagement.h"
#include "support/FakeClock.h"
#include "support/FakeScreens.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The answer the scripted collect_menu task returns: one category and one menu joined by
// category_id "c1". Its menu name differs from the seeded "Latte", so a row called "Delivery
// Latte" in the database can only have come from the import.
const char* const kDeliveryMenu = R"js({"channel_code": "BAEMIN", "store_name": "Hana",
  "categories": [{"id": "c1", "name": "Coffee"}],
  "menus": [{"id": "m1", "category_id": "c1", "name": "Delivery Latte", "price": 5200}]})js";

// Each test begins with one category and one menu in the store. The chooser, opener, clock,
// scraper runner and profile variable are process-wide, so whatever a test or SetUp replaces here
// has to be given back in TearDown, or the next test would run with it.
class MenuManagementImportTest : public MenuDialogTest {
 protected:
  void SetUp() override {
    MenuDialogTest::SetUp();
    // The seeded rows and the tests' direct service calls share this id, so they speak of the same
    // store as the screen under test.
    store_ = TStoreContextService::GetStoreId();
    TMultiPosSettingsService::ResetForTests();
    SetFileChooser(&chooser_);  // after the UI fixture installed its own seams
    SetDesktopOpener(&opener_);
    const char* profile = std::getenv("USERPROFILE");
    // The value is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable. The optional keeps "not set" apart from "set to an empty text"; TearDown needs
    // that to choose between setenv and unsetenv.
    savedProfile_ = profile ? std::optional<std::string>(profile) : std::nullopt;
    setenv("USERPROFILE", DataDir().c_str(), 1);  // the default folders stay inside the test's own folder
    // Menus go before categories, so no menu row is left pointing at a category that is gone.
    Exec("DELETE FROM menus");
    Exec("DELETE FROM menu_categories");
    Exec("INSERT INTO menu_categories (category_id, store_profile_id, category_code, name, sort_order, is_active, "
         "created_at, updated_at) VALUES ('c-1', :s, 'COF', 'Coffee', 1, 1, 'x', 'x')",
         {{"s", store_}});
    // The only menu of the store, so it is row 0 of the grid, and the name "Latte" is what the
    // tests look for in the exported files and after an import.
    Exec("INSERT INTO menus (menu_id, store_profile_id, category_id, menu_code, name, base_price, sort_order, "
         "created_at, updated_at) VALUES ('m-1', :s, 'c-1', 'LAT', 'Latte', 4500, 1, 'x', 'x')",
         {{"s", store_}});
  }
  // The order matters: the screen goes first so that nothing polls the scraper any more, then a
  // blocked task is let go, then the service is shut down, and only then is the runner, which
  // holds a pointer to this fixture, taken away.
  void TearDown() override {
    screen_.reset();
    // The runner of the busy-scraper test loops until this is true. A shutdown that waits for its
    // task would not come back if the flag were set later.
    release_ = true;
    TChannelScraperService::Shutdown();
    TChannelScraperService::SetTaskRunner(nullptr);
    TChannelScraperTaskResult left;
    // Takes a result the screen never collected, as after an import that was hidden halfway. The
    // service is static, so the result could otherwise turn up in the next test's import. The
    // return value does not matter: there may be none.
    TChannelScraperService::TryTakeResult(left);
    SetAppClockSource(nullptr);
    if (savedProfile_) setenv("USERPROFILE", savedProfile_->c_str(), 1);
    else unsetenv("USERPROFILE");
    TMultiPosSettingsService::ResetForTests();
    MenuDialogTest::TearDown();
  }
  // Builds the screen at a fixed size, so that header positions are the same in each run, and
  // pumps once so that its show events are handled. The reference is good until screen_ is reset
  // or Open is called again.
  TfrmMenuManagement& Open() {
    screen_ = std::make_unique<TfrmMenuManagement>(nullptr);
    screen_->resize(1024, 768);
    screen_->show();
    Pump();
    return *screen_;
  }
  // QDir sorts by name by default, so folders named by time come back oldest first. A folder that
  // does not exist gives an empty list just as an empty one does, which is why the cancel test
  // also asks DirectoryExists.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const QString& n : QDir(ToQ(folder)).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
      names.push_back(FromQ(n));
    return names;
  }
  // Answers the export mode popup with the button, or closes it without a choice.
  static void AnswerExportMode(int mode) {
    // Must be armed before the button is tapped: the tap does not return until the modal popup is
    // closed, so the answer has to come from inside the popup's own event loop. The mode is
    // captured by value because this function has returned by then.
    WhenModalShows<TAppPopupHostForm>([mode](TAppPopupHostForm* host) {
      auto* popup = host->findChild<TfrmMenuCatalogExportModePopup*>();
      ASSERT_NE(popup, nullptr);
      EXPECT_EQ(FromQ(popup->windowTitle()), "Export CSV");
      EXPECT_EQ(FromQ(popup->lblPrompt->text()), "Select an export mode.");
      SaveScreenshot(host, "menu-export-mode-popup-en");
      // kNone matches neither button and so falls to the last branch, which closes the host as a
      // cancel.
      if (mode == TfrmMenuCatalogExportModePopup::kFullCatalog) Tap(popup->btnFull);
      else if (mode == TfrmMenuCatalogExportModePopup::kEmptyTemplate) Tap(popup->btnTemplate);
      else host->SetModalResult(mrCancel);
    });
  }
  // Pumps until the screen's delivery import is back to idle.
  void RunDeliveryToIdle() {
    // Gives up after 4000 rounds of up to about 5 ms of events and 1 ms of sleep, some 24 seconds.
    // A modal dialog opened by the import runs nested inside processEvents, so its round lasts
    // until the armed callback closes it.
    for (int i = 0; i < 4000 && !screen_->DeliveryStage().empty(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tells a finished import from a loop that merely ran out of rounds.
    EXPECT_EQ(screen_->DeliveryStage(), "");
  }
  // The scraper answers each task kind from the script.
  void ScriptScraper(std::map<std::string, TChannelScraperTaskResult> answers) {
    // The runner is called later and off the UI thread, so it owns a copy of the answers, which it
    // only reads. It also uses the fixture through this, so it must be removed before the fixture
    // goes.
    TChannelScraperService::SetTaskRunner(
        [this, answers](const TChannelScraperTaskRequest& q, const TWorkerToken&) {
          {
            // The worker thread appends here while the UI thread goes on running, so the list is
            // guarded.
            std::lock_guard<std::mutex> g(seenLock_);
            seen_.push_back(q);
          }
          const auto it = answers.find(q.TaskKind);
          // A task kind outside the script gets a default result. That counts as a failure: the
          // failing cases below also leave Success untouched, while Ok has to set it.
          return it == answers.end() ? TChannelScraperTaskResult() : it->second;
        });
  }
  static TChannelScraperTaskResult Ok(const std::string& payload) {
    TChannelScraperTaskResult r;
    r.Success = true;
    r.PayloadJson = payload;
    return r;
  }
  // Returns the message texts in the order shown and empties the list, so each call covers just
  // what came since the call before it. Calling it without using the result drops messages a test
  // does not care about.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& s : boxes_->Shown) texts.push_back(s.Text);
    boxes_->Shown.clear();
    return texts;
  }

  std::string store_;
  std::optional<std::string> savedProfile_;
  // Owned here rather than by the test body, so TearDown can destroy it before the scraper service
  // is shut down.
  std::unique_ptr<TfrmMenuManagement> screen_;
  TScriptedFileChooser chooser_;
  TRecordingOpener opener_;
  // Atomic because the scraper's runner reads it on the worker thread while TearDown writes it on
  // the test's thread.
  std::atomic<bool> release_{false};
  std::mutex seenLock_;
  // The requests in the order the runner received them. The tests look at it once the import is
  // idle again.
  std::vector<TChannelScraperTaskRequest> seen_;
};

TEST_F(MenuManagementImportTest, ExportWritesATimeNamedFolderAndYesOpensIt) {
  TFakeClock clock;
  // Month and day have two digits but hour, minute and second have one, so the expected name
  // "20261228-090507" also proves the zero padding.
  clock.SetLocal(2026, 12, 28, 9, 5, 7);
  SetAppClockSource(&clock);
  TfrmMenuManagement& s = Open();
  SaveScreenshot(&s, "menu-management-import-header-en");
  EXPECT_EQ(FromQ(s.btnExportCsv->Caption()), "Export CSV");
  EXPECT_EQ(FromQ(s.btnImportCsv->Caption()), "Import CSV");
  EXPECT_EQ(FromQ(s.btnImportDelivery->Caption()), "Import Delivery");
  EXPECT_GE(s.btnImportDelivery->width(), 140);
  // The header runs from left to right: delivery import, CSV import, CSV export.
  EXPECT_LT(s.btnImportDelivery->x(), s.btnImportCsv->x());
  EXPECT_LT(s.btnImportCsv->x(), s.btnExportCsv->x());

  const std::string parent = DataDir() + "/chosen";
  // The chooser answers with a trailing delimiter, and the expected path below has exactly one
  // between the parent and the time folder. The parent is not created by the test, so the export
  // has to make it as well.
  chooser_.AnswerFolder = IncludeTrailingPathDelimiter(parent);
  AnswerExportMode(TfrmMenuCatalogExportModePopup::kFullCatalog);
  // Queued before the tap because the whole export, from the popup to the question about opening
  // the folder, takes place inside that one tap.
  boxes_->Answers.push_back(IDYES);
  Tap(s.btnExportCsv);
  EXPECT_EQ(chooser_.AskedCaption, "Select CSV export folder");
  EXPECT_EQ(chooser_.AskedFolder, DefaultCatalogExportFolder());
  EXPECT_TRUE(DirectoryExists(DefaultCatalogExportFolder())) << "the start folder is made";
  const std::string target = IncludeTrailingPathDelimiter(parent) + "20261228-090507";
  ASSERT_EQ(Entries(parent), std::vector<std::string>{"20261228-090507"});
  EXPECT_TRUE(FileExists(target + "/manifest.csv"));
  EXPECT_NE(ReadFileBytes(target + "/menus.csv").find("Latte"), std::string::npos);
  // Reading the texts also empties the list before the second export. The path is shown without a
  // trailing delimiter, the same text the opener then receives.
  EXPECT_EQ(Texts(), std::vector<std::string>{"CSV package saved.\r\n" + target + "\r\nOpen the folder?"});
  EXPECT_EQ(opener_.Folders, std::vector<std::string>{target});

  // The empty template, and No: the folder is not opened.
  clock.AdvanceMs(2000);
  AnswerExportMode(TfrmMenuCatalogExportModePopup::kEmptyTemplate);
  boxes_->Answers.push_back(IDNO);
  Tap(s.btnExportCsv);
  // Two seconds after 09:05:07 gives "090509", so the second export gets a folder of its own and
  // the first one stays as it was.
  EXPECT_EQ(Entries(parent), (std::vector<std::string>{"20261228-090507", "20261228-090509"}));
  EXPECT_EQ(ReadFileBytes(parent + "/20261228-090509/menus.csv").find("Latte"), std::string::npos);
  // Still the single entry from the first export.
  EXPECT_EQ(opener_.Folders.size(), 1u);
}

TEST_F(MenuManagementImportTest, ACancelledPopupOrChooserWritesNothing) {
  TfrmMenuManagement& s = Open();
  const std::string parent = DataDir() + "/chosen";
  // The chooser would hand out a usable folder if it were asked, so the missing folder at the end
  // shows that the popup's cancel stopped the export.
  chooser_.AnswerFolder = parent;
  AnswerExportMode(TfrmMenuCatalogExportModePopup::kNone);
  Tap(s.btnExportCsv);
  EXPECT_EQ(chooser_.Calls, 0) << "no folder is asked for without a mode";
  // An empty answer plays the part of a chooser closed without a choice.
  chooser_.AnswerFolder.clear();
  AnswerExportMode(TfrmMenuCatalogExportModePopup::kFullCatalog);
  Tap(s.btnExportCsv);
  EXPECT_EQ(chooser_.Calls, 1);
  Tap(s.btnImportCsv);
  // The counter runs across both buttons: one call from the second export, one from the import.
  EXPECT_EQ(chooser_.Calls, 2);
  EXPECT_EQ(chooser_.AskedCaption, "Select CSV package folder");
  EXPECT_EQ(chooser_.AskedFolder, DefaultCatalogImportFolder());
  EXPECT_FALSE(DirectoryExists(parent));
  EXPECT_TRUE(Entries(DefaultCatalogExportFolder()).empty());
  EXPECT_TRUE(boxes_->Shown.empty());
  EXPECT_TRUE(opener_.Folders.empty());
}

TEST_F(MenuManagementImportTest, AnImportedPackageReachesThePreviewAndTheSalesMenus) {
  const std::string folder = DataDir() + "/package";
  // The package is written while the menu is still called "Latte", and the row is renamed only
  // afterwards. Without the rename, the checks for "Latte" below would hold even if the import did
  // nothing.
  TMenuCatalogExportService().ExportPackage(store_, folder, false);
  Exec("UPDATE menus SET name = 'Old name'");
  TfrmMenuManagement& s = Open();
  ASSERT_EQ(s.CellText(0, 1), "Old name");
  chooser_.AnswerFolder = IncludeTrailingPathDelimiter(folder);
  bool previewed = false;
  WhenModalShows<TAppPopupHostForm>([&](TAppPopupHostForm* host) {
    auto* d = host->findChild<TfrmMenuCatalogImportPreview*>();
    ASSERT_NE(d, nullptr);
    // Set inside the callback, so the test notices when no preview came up at all; the checks in
    // the callback would then simply not run.
    previewed = true;
    EXPECT_EQ(FromQ(d->windowTitle()), "Import CSV Preview");
    Tap(d->ImportButton());
  });
  Tap(s.btnImportCsv);
  EXPECT_TRUE(previewed);
  EXPECT_EQ(Texts().size(), 1u) << "the import's summary";
  EXPECT_EQ(s.CellText(0, 1), "Latte") << "the screen reloaded";
  std::vector<TMenuCatalogItem> sale;
  // Asks the catalog service directly, so the result does not depend on what the screen has in its
  // grid.
  TMenuCatalogService().ListSaleMenus(store_, sale);
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_EQ(sale[0].Name, "Latte") << "the sales screen reads the imported menu";

  // A folder that holds no package: the error is shown and logged.
  chooser_.AnswerFolder = DataDir() + "/empty/";
  // The folder is made, so the import fails for want of a package and not for want of a folder.
  ForceDirectories(chooser_.AnswerFolder);
  Tap(s.btnImportCsv);
  // A copy of the whole entries is taken because both the flags and the text are needed; Texts
  // would give the text alone.
  const auto shown = boxes_->Shown;
  ASSERT_EQ(shown.size(), 1u);
  // The mask leaves the icon bits and drops those that choose the buttons.
  EXPECT_EQ(shown[0].Flags & MB_ICONMASK, MB_ICONERROR);
  EXPECT_NE(ReadLog().find("MenuManagement.ImportCsv failed: " + shown[0].Text), std::string::npos);
}

TEST_F(MenuManagementImportTest, OneDeliveryStoreGoesStraightToTheMenuAndItsPreview) {
  ScriptScraper({{"list_stores", Ok(R"({"stores": [{"store_id": "st-9", "store_name": "Hana", "owner_id": "ow-9"}]})")},
                 {"collect_menu", Ok(kDeliveryMenu)}});
  TfrmMenuManagement& s = Open();
  boxes_->Answers.push_back(IDYES);
  bool previewed = false, pickerShown = false;
  // One callback serves whichever popup comes first. Had the store picker opened, it would be
  // noted and cancelled, so the test would fail on its checks rather than hang in a modal loop.
  std::function<void(TAppPopupHostForm*)> act = [&](TAppPopupHostForm* host) {
    if (host->findChild<QListWidget*>("lstStores")) pickerShown = true;
    auto* d = host->findChild<TfrmMenuCatalogImportPreview*>();
    if (!d) return host->SetModalResult(mrCancel);
    previewed = true;
    EXPECT_EQ(FromQ(d->windowTitle()), "Import Delivery Menu Preview");
    Tap(d->ImportButton());
  };
  WhenModalShows<TAppPopupHostForm>(act);
  Tap(s.btnImportDelivery);
  // The stage moves on at a tick of the screen and not when the worker finishes, so right after
  // the tap it still names the first task.
  EXPECT_EQ(s.DeliveryStage(), "list_stores");
  EXPECT_FALSE(s.btnImportDelivery->isEnabled());
  EXPECT_EQ(FromQ(s.btnImportDelivery->Caption()), "Loading stores...");
  RunDeliveryToIdle();
  EXPECT_FALSE(pickerShown) << "one store is taken without asking";
  EXPECT_TRUE(previewed);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].ChannelCode, "BAEMIN");
  EXPECT_EQ(seen_[1].TaskKind, "collect_menu");
  // Both ids come from the list_stores answer, which shows that the single store found there was
  // passed on to the second task.
  EXPECT_EQ(seen_[1].TargetStoreId, "st-9");
  EXPECT_EQ(seen_[1].TargetOwnerId, "ow-9");
  const auto texts = Texts();
  // The sign-in question and the message after the import.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Sign in to BAEMIN Self-Service to import menus and options. Continue?");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM menus WHERE name = 'Delivery Latte' AND is_deleted = 0"), 1);
  EXPECT_TRUE(s.btnImportDelivery->isEnabled());
  EXPECT_EQ(FromQ(s.btnImportDelivery->Caption()), "Import Delivery");
}

TEST_F(MenuManagementImportTest, SeveralStoresAreOfferedAndACancelledChoiceEndsQuietly) {
  ScriptScraper({{"list_stores", Ok(R"({"stores": [{"store_id": "a", "store_name": "One", "owner_id": "o1"},
                                                   {"store_id": "b", "store_name": "Two", "owner_id": "o2"}]})")},
                 {"collect_menu", Ok(kDeliveryMenu)}});
  TfrmMenuManagement& s = Open();
  // Both rounds use the same screen, cancel first, so the second one also shows that a cancelled
  // import leaves the screen able to start again.
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose);
    // The counts below are per round.
    seen_.clear();
    boxes_->Answers.push_back(IDYES);
    std::vector<std::string> rows;
    bool previewed = false;
    // The callback arms itself again by reference, which works because it is declared in the loop
    // body and stays alive until RunDeliveryToIdle has returned.
    std::function<void(TAppPopupHostForm*)> act = [&](TAppPopupHostForm* host) {
      if (auto* list = host->findChild<QListWidget*>("lstStores")) {
        for (int i = 0; i < list->count(); ++i) rows.push_back(FromQ(list->item(i)->text()));
        EXPECT_EQ(list->currentRow(), 0);
        SaveScreenshot(host, "menu-delivery-store-picker-en");
        if (!choose) return Tap(host->findChild<TAppTileButton*>("btnCancelStore"));
        // The second row is picked, not the preselected first, so store "b" in the request can
        // only come from the choice.
        list->setCurrentRow(1);
        WhenModalShows<TAppPopupHostForm>(act);  // then the preview
        return Tap(host->findChild<TAppTileButton*>("btnSelectStore"));
      }
      // Reached for the popup after the picker. It is cancelled, so nothing is imported and no
      // summary joins the one question in the texts.
      previewed = host->findChild<TfrmMenuCatalogImportPreview*>() != nullptr;
      host->SetModalResult(mrCancel);
    };
    WhenModalShows<TAppPopupHostForm>(act);
    Tap(s.btnImportDelivery);
    RunDeliveryToIdle();
    EXPECT_EQ(rows, (std::vector<std::string>{"One (a)", "Two (b)"}));
    EXPECT_EQ(Texts().size(), 1u) << "only the question; a cancelled choice shows nothing";
    EXPECT_EQ(previewed, choose);
    // A cancelled picker leaves list_stores as the only task; a choice adds collect_menu.
    ASSERT_EQ(seen_.size(), choose ? 2u : 1u);
    if (choose) EXPECT_EQ(seen_[1].TargetStoreId, "b");
  }
}

TEST_F(MenuManagementImportTest, FailedTasksShowTheirMessages) {
  struct TCase {
    std::optional<TChannelScraperTaskResult> Answer;  // none: no browser here
    std::string Message;
  };
  TChannelScraperTaskResult init;
  // This code is answered with the fixed WebView2 text, and the task's own message "init" does not
  // appear. For the other code below, the task's message is put after "Delivery menu import
  // failed: ".
  init.ErrorCode = "webview2_init_failed";
  init.Message = "init";
  TChannelScraperTaskResult other;
  other.ErrorCode = "login_failed";
  other.Message = "wrong password";
  const std::string webview = "WebView2 is unavailable on this PC. Please use CSV import or Windows 10+.";
  const TCase cases[] = {
      {std::nullopt, webview},
      {init, webview},
      {other, "Delivery menu import failed: wrong password"},
      {Ok(R"({"stores": []})"), "No stores were found in the BAEMIN account."},
  };
  TfrmMenuManagement& s = Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    if (c.Answer) ScriptScraper({{"list_stores", *c.Answer}});
    else TChannelScraperService::SetTaskRunner(nullptr);
    boxes_->Answers.push_back(IDYES);
    Tap(s.btnImportDelivery);
    RunDeliveryToIdle();
    const auto texts = Texts();
    // The sign-in question comes first in each case, so the outcome is always the second text.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], c.Message);
    EXPECT_TRUE(s.btnImportDelivery->isEnabled());
  }
  // A bad menu ends with the normaliser's text.
  ScriptScraper({{"list_stores", Ok(R"({"stores": [{"store_id": "a"}]})")}, {"collect_menu", Ok("")}});
  boxes_->Answers.push_back(IDYES);
  Tap(s.btnImportDelivery);
  RunDeliveryToIdle();
  EXPECT_EQ(Texts().back(), "Empty delivery menu JSON");
  // No to the question starts nothing.
  boxes_->Answers.push_back(IDNO);
  // Emptied so that an empty list at the end proves that no task was started after the No.
  seen_.clear();
  Tap(s.btnImportDelivery);
  EXPECT_EQ(s.DeliveryStage(), "");
  EXPECT_TRUE(seen_.empty());
}

TEST_F(MenuManagementImportTest, HidingEndsTheImportAtTheNextTickAndABusyScraperRefuses) {
  // The runner blocks until TearDown sets release_, so the service stays busy for the whole test
  // whatever the screen does.
  TChannelScraperService::SetTaskRunner([this](const TChannelScraperTaskRequest&, const TWorkerToken&) {
    while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Ok(R"({"stores": []})");
  });
  TfrmMenuManagement& s = Open();
  boxes_->Answers.push_back(IDYES);
  Tap(s.btnImportDelivery);
  ASSERT_EQ(s.DeliveryStage(), "list_stores");
  // Drops the sign-in question, so the next check sees only what the second tap brings.
  Texts();
  Tap(s.btnImportDelivery);
  EXPECT_TRUE(Texts().empty()) << "a disabled button does nothing";
  // Called directly because the disabled button no longer reaches it. This shows that the method
  // refuses by itself and does not lean on the button's state.
  s.StartDeliveryImport();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Another delivery scraper task is running. Please try again shortly."});
  s.hide();
  EXPECT_EQ(s.DeliveryStage(), "list_stores") << "until the next tick";
  RunDeliveryToIdle();
  EXPECT_TRUE(s.btnImportDelivery->isEnabled());
  // The screen has let go of the import, but the blocked runner still holds the service.
  EXPECT_TRUE(TChannelScraperService::IsBusy()) << "the task itself is not cancelled";
  s.show();
  // The screen's own stage is empty by now, so this refusal comes from the service being busy. It
  // is the only text, so it came without the sign-in question.
  s.StartDeliveryImport();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Another delivery scraper task is running. Please try again shortly."})
      << "another task of the program refuses the import";
}

TEST_F(MenuManagementImportTest, TheHeaderButtonsFollowTheLanguage) {
  SetAppLang(TAppLang::Korean);
  TfrmMenuManagement& s = Open();
  EXPECT_EQ(FromQ(s.btnImportDelivery->Caption()), "배달앱 가져오기");
  EXPECT_EQ(FromQ(s.btnImportCsv->Caption()), "CSV 가져오기");
  EXPECT_EQ(FromQ(s.btnExportCsv->Caption()), "CSV 내보내기");
  SaveScreenshot(&s, "menu-management-import-header-ko");
  SetAppLang(TAppLang::English);
  // The screen is already open, so its captions are set again by this call after the language has
  // changed.
  s.ApplyLanguageStrings();
  EXPECT_EQ(FromQ(s.btnImportDelivery->Caption()), "Import Delivery");
  EXPECT_EQ(FromQ(s.btnExportCsv->Caption()), "Export CSV");
}

TEST_F(MenuManagementImportTest, ASubTerminalKeepsTheDeliveryButtonOff) {
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  // Reset after the role is written, so that the screen opened next works from the new role.
  TMultiPosSettingsService::ResetForTests();
  TfrmMenuManagement& s = Open();
  EXPECT_FALSE(s.btnImportDelivery->isEnabled());
  EXPECT_FALSE(s.btnImportCsv->isEnabled());
  // Both imports are off on a sub terminal, while the export stays available.
  EXPECT_TRUE(s.btnExportCsv->isEnabled());
  // Both calls set up the delivery button again, so each could switch it back on if it forgot the
  // role.
  s.ResetDeliveryImport();
  s.ApplyLanguageStrings();
  EXPECT_FALSE(s.btnImportDelivery->isEnabled()) << "after a reset too";
  // Goes round the disabled button. The refusal is the only text and the stage stays empty, so
  // neither the question nor a task came before it.
  s.StartDeliveryImport();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Delivery menu import is allowed on the main POS only."});
  EXPECT_EQ(s.DeliveryStage(), "");
}

}  // namespace
}  // namespace varnel::test
