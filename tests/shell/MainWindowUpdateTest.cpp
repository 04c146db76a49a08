// The update flow of the main window with scripted check and download
// results on the fake clock: the badge's state table, a required release
// downloaded without asking and prompted once no modal window is open, "No"
// silencing it for 45 minutes, the installer launch closing the window
// through its close steps without a question, manual checks, operator
// notices and the notes shown once.
#include <gtest/gtest.h>

#include <QDialog>

#include "core/AppVersion.h"
#include "core/MessageBoxCompat.h"
#include "hub/LocalHubEditLockService.h"
#include "core/StoreContextService.h"
#include "data/SalesEntryTypes.h"
#include "screens/sales/SalesTestSupport.h"
#include "shell/MainWindowFixture.h"
#include "shell/untUpdateNotes.h"
#include "tables/TableLayoutRepository.h"

namespace varnel::test {
namespace {

// Scripts the results of update checks and downloads, hands them to the main window as its job
// scheduler would, and checks what the window does with them. Release and Downloaded build the
// results, ShowUpdateCheckResult and Deliver feed them in, and each test then reads the badge
// state, the calls recorded in services_ and the dialogs recorded in dialogs_. The states run 0
// idle, 1 available, 2 downloading, 3 ready to install and 4 failed. Kinds 1 and 2 stand for
// automatic checks here and kind 3 for a manual one, which reports its outcome in a dialog.
TAppUpdateCheckResult Release(const std::string& id, const std::string& version, bool required, uint8_t kind) {
  TAppUpdateCheckResult r;
  r.Success = true;
  r.ReleaseId = id;
  r.Version = version;
  r.ReleaseNotes = "- Faster receipts";
  // The capital R matters to the tests that rely on it: the window has to take this spelling as
  // required too.
  r.UpdateMode = required ? "Required" : "optional";
  r.CheckKind = kind;
  return r;
}

// A failed result carries an error text and an empty installer path, but keeps its version and
// kind, because the window chooses between badge and dialog by the kind.
TAppUpdateDownloadResult Downloaded(const std::string& version, uint8_t kind, bool ok = true) {
  TAppUpdateDownloadResult d;
  d.Success = ok;
  d.InstallerPath = ok ? "/var/tmp/varnel-setup-" + version + ".bin" : "";
  d.Version = version;
  d.ReleaseNotes = "- Faster receipts";
  d.CheckKind = kind;
  d.ErrorText = ok ? "" : "signature mismatch";
  return d;
}

class MainWindowUpdateTest : public MainWindowFixture {
 protected:
  static IJobSchedulerHost& Host(TfrmMain& w) { return w; }
  // Matches by prefix, so "StartUpdateDownload" counts the starts for any release, while
  // "StartUpdateDownload(rel-2)" counts those for that one release.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : services_.Calls) n += StartsWith(c, call) ? 1 : 0;
    return n;
  }
  // The result has to be in place and flagged before the window collects it. The Pump afterwards
  // lets queued work, such as a prompt, run before the caller checks anything.
  void Deliver(TfrmMain& w, const TAppUpdateDownloadResult& d) {
    services_.DownloadResult = d;
    services_.HasDownloadResult = true;
    Host(w).CollectUpdateDownloadResult();
    Pump();
  }
  std::string Caption(TfrmMain& w) const { return FromQ(w.btnUpdate->Caption()); }
};

TEST_F(MainWindowUpdateTest, TheBadgeFollowsTheStateTable) {
  TfrmMain& w = Shown();
  EXPECT_TRUE(w.btnUpdate->isHidden());
  Host(w).ShowUpdateCheckResult(Release("rel-2", "1.8.0", false, 2));
  EXPECT_EQ(w.UpdateState(), 1);
  EXPECT_FALSE(w.btnUpdate->isHidden());
  EXPECT_EQ(Caption(w), "Update available");
  EXPECT_TRUE(dialogs_->Shown.empty()) << "an automatic check asks nothing";
  SaveScreenshot(&w, "main-update-available-en");

  // The button asks; a refused start goes back to "available".
  services_.DownloadStarts = false;
  dialogs_->Answers = {mrYes};
  Tap(w.btnUpdate);
  Pump();
  EXPECT_EQ(LastDialog(), "Download update version 1.8.0?\r\nSales can continue during the download.");
  // The start is recorded even though it was refused, so this proves that the window tried and
  // then fell back from state 2 to 1.
  EXPECT_EQ(Count("StartUpdateDownload(rel-2)"), 1);
  EXPECT_EQ(w.UpdateState(), 1);

  services_.DownloadStarts = true;
  dialogs_->Answers = {mrYes};
  Tap(w.btnUpdate);
  Pump();
  EXPECT_EQ(w.UpdateState(), 2);
  EXPECT_EQ(Caption(w), "Downloading");
  EXPECT_FALSE(w.btnUpdate->isEnabled());
  // A different, newer release arrives in mid-download. Taking it would turn the badge back to
  // "available" while rel-2 is still being fetched.
  Host(w).ShowUpdateCheckResult(Release("rel-3", "1.8.1", false, 2));
  EXPECT_EQ(w.UpdateState(), 2) << "nothing replaces a running download";

  // A failure leaves no installer path behind, and the button is enabled again because it now
  // serves as the retry.
  Deliver(w, Downloaded("1.8.0", 2, false));
  EXPECT_EQ(w.UpdateState(), 4);
  EXPECT_EQ(Caption(w), "Update failed · Retry");
  EXPECT_TRUE(w.btnUpdate->isEnabled());
  EXPECT_EQ(w.InstallerPath(), "");

  // Retry goes through the same question as the first download, so it needs its own scripted Yes.
  dialogs_->Answers = {mrYes};
  Tap(w.btnUpdate);
  Deliver(w, Downloaded("1.8.0", 2));
  EXPECT_EQ(w.UpdateState(), 3);
  EXPECT_EQ(Caption(w), "Ready to install");
  EXPECT_EQ(w.InstallerPath(), "/var/tmp/varnel-setup-1.8.0.bin");
  const size_t shown = dialogs_->Shown.size();
  Host(w).PromptRequiredUpdate();
  EXPECT_EQ(dialogs_->Shown.size(), shown) << "an optional release is not prompted";
}

TEST_F(MainWindowUpdateTest, ARequiredReleaseDownloadsWithoutAskingAndWaitsForNoModalWindow) {
  TfrmMain& w = Shown();
  // The id is in upper case here and in lower case in the next check. Both must count as the same
  // release, or the second check would start a second download.
  Host(w).ShowUpdateCheckResult(Release("REL-9", "1.9.0", true, 1));
  EXPECT_EQ(Count("StartUpdateDownload"), 1);
  EXPECT_TRUE(dialogs_->Shown.empty());
  EXPECT_EQ(w.UpdateState(), 2);
  Host(w).ShowUpdateCheckResult(Release("rel-9", "1.9.0", true, 2));
  EXPECT_EQ(Count("StartUpdateDownload"), 1) << "the same release does not download again";

  // Verified while a modal window is open: the prompt waits for it to close.
  QDialog modal;
  // show() returns at once, unlike exec(), so the test can go on delivering results while the
  // window counts as blocked by a modal one.
  modal.setModal(true);
  modal.show();
  Pump();
  ASSERT_FALSE(w.IsModalFree());
  Deliver(w, Downloaded("1.9.0", 1));
  // Only the prompt is held back. The state and the caption already change while the modal window
  // is open.
  EXPECT_EQ(w.UpdateState(), 3);
  EXPECT_EQ(Caption(w), "Install required update");
  EXPECT_TRUE(dialogs_->Shown.empty());
  Host(w).ShowUpdateCheckResult(Release("rel-9", "1.9.0", true, 2));
  EXPECT_EQ(Count("StartUpdateDownload"), 1) << "nor while it waits to be installed";
  modal.hide();
  Pump();

  // Exactly one dialog after this call also shows that closing the modal window did not raise the
  // prompt by itself.
  dialogs_->Answers = {IDNO};
  Host(w).PromptRequiredUpdate();
  ASSERT_EQ(dialogs_->Shown.size(), 1u);
  EXPECT_EQ(dialogs_->Shown[0].Caption, "Notice");
  EXPECT_TRUE(ContainsText(dialogs_->Shown[0].Text, "A required update is ready.\r\nVersion 1.9.0\r\n"));
  EXPECT_EQ(dialogs_->Shown[0].Flags & MB_ICONMASK, MB_ICONWARNING);
  // 45 minutes are 2,700,000 ms. This step stops at 2,699,000 ms, still silent, and the next 1,000
  // ms land exactly on the limit, where the prompt must come back. A comparison that needed more
  // than 45 minutes would fail there.
  clock_.AdvanceMs(2700000 - 1000);
  Host(w).PromptRequiredUpdate();
  EXPECT_EQ(dialogs_->Shown.size(), 1u) << "silent for 45 minutes";
  clock_.AdvanceMs(1000);
  dialogs_->Answers = {IDNO};
  Host(w).PromptRequiredUpdate();
  EXPECT_EQ(dialogs_->Shown.size(), 2u);
}

TEST_F(MainWindowUpdateTest, AnInstallerLaunchClosesThroughTheCloseStepsAndReleasesTheTableLock) {
  // Locks are cleared before and after the test, so that one left over from another test cannot
  // keep this table from opening and none is passed on.
  TLocalHubEditLockService::ClearAll();
  // The store comes first because the layout and its table are filed under the current store id.
  AddLocalStore();
  auto layouts = TTableLayoutRepository::Create();
  const TTableLayoutInfo hall = layouts->AddLayout(TStoreContextService::GetStoreId(), "Hall", 1);
  const std::string table = layouts->AddTable(hall.LayoutId, "T1", 1).TableId;
  TfrmMain& w = Shown();
  TSalesEntryContext c;
  InitSalesEntryContext(c);
  c.Kind = kSalesEntryTable;
  c.TableId = table;
  c.TableName = "T1";
  c.GuestCount = 2;
  w.SalesScreen()->OpenWithContext(c);
  // Without a held lock at this point, the later check that closing releases it would pass for no
  // reason.
  ASSERT_TRUE(w.SalesScreen()->EditLockHeld());

  // A required release from an automatic check goes straight to downloading, so no answer is
  // scripted until the install prompt.
  Host(w).ShowUpdateCheckResult(Release("rel-9", "1.9.0", true, 1));
  // A failed launch keeps the installer, clears the notes and says so.
  services_.InstallerLaunches = false;
  // This Yes answers the install prompt that Deliver brings up, as no modal window is open to
  // delay it.
  dialogs_->Answers = {IDYES};
  Deliver(w, Downloaded("1.9.0", 1));
  // The notes saved for the launch are withdrawn again when it fails. The second launch succeeds
  // and leaves 1.9.0 pending.
  EXPECT_EQ(Count("SavePendingUpdateNotes(1.9.0)"), 1);
  EXPECT_EQ(Count("ClearPendingUpdateNotes"), 1);
  EXPECT_EQ(LastDialog(), "Could not launch the update installer.");
  EXPECT_EQ(w.UpdateState(), 3);
  EXPECT_FALSE(w.Closing());

  services_.InstallerLaunches = true;
  const size_t before = dialogs_->Shown.size();
  dialogs_->Answers = {IDYES};
  Tap(w.btnUpdate);  // state 3: the install question
  Pump();
  // Two launches in all: the refused one and this one, both with the same path, so the verified
  // installer was reused without another download.
  EXPECT_EQ(Count("LaunchUpdateInstaller(/var/tmp/varnel-setup-1.9.0.bin)"), 2);
  EXPECT_EQ(services_.PendingNotesVersion, "1.9.0");
  EXPECT_TRUE(w.Closing());
  EXPECT_EQ(dialogs_->Shown.size(), before + 1) << "the install question only, no exit question";
  EXPECT_FALSE(w.SalesScreen()->EditLockHeld());
  // Counts of exactly one show that the close steps ran, and did not run twice.
  EXPECT_EQ(Count("WaitForPendingPrintJobs"), 1);
  EXPECT_EQ(Count("ShutdownWebOrders"), 1);
  TLocalHubEditLockService::ClearAll();
}

TEST_F(MainWindowUpdateTest, ManualChecksAskAndSayWhatTheyFound) {
  TfrmMain& w = Shown();
  services_.UpdateCheckStarts = false;
  w.ShowSideMenu();
  Tap(w.fraSidebar->btnForceUpdate);
  Pump();
  EXPECT_EQ(services_.LastUpdateCheck, "https://api.example.test|store-7|3|1||main");
  EXPECT_EQ(LastDialog(), "An update check is already running.");

  // Taking the version from AppProductVersion keeps this a reinstall of the same version whenever
  // the product version is raised.
  TAppUpdateCheckResult same = Release("rel-77", std::string(AppProductVersion), false, 3);
  same.Force = true;
  dialogs_->Answers = {IDNO};
  Host(w).ShowUpdateCheckResult(same);
  EXPECT_TRUE(StartsWith(LastDialog(), "[Force reinstall of the same version]\r\nRelease ID: rel-77\r\nThe "
                                       "server-assigned POS release"))
      << LastDialog();
  EXPECT_EQ(Count("StartUpdateDownload"), 0);

  // 1.6.0 has to stay below AppProductVersion for the rollback wording to appear. The release is
  // also required, yet a manual check still asks before downloading, unlike an automatic one.
  TAppUpdateCheckResult older = Release("rel-1", "1.6.0", true, 3);
  older.Force = true;
  services_.DownloadStarts = false;
  // Two dialogs follow: IDYES accepts the download and IDOK closes the message that it could not
  // start. That is why the question is read from the last place but one.
  dialogs_->Answers = {IDYES, IDOK};
  Host(w).ShowUpdateCheckResult(older);
  EXPECT_TRUE(StartsWith(dialogs_->Shown[dialogs_->Shown.size() - 2].Text,
                         "[필수 업데이트]\r\n[Force rollback to an older version]\r\nRelease ID: rel-1\r\n"));
  EXPECT_EQ(LastDialog(), "Another update download is in progress or being completed.");
  EXPECT_EQ(w.UpdateState(), 0) << "a manual download leaves the badge alone";

  TAppUpdateCheckResult failed;
  failed.CheckKind = 3;
  failed.ErrorText = "timeout";
  Host(w).ShowUpdateCheckResult(failed);
  EXPECT_EQ(LastDialog(), "Failed to check for updates.\r\ntimeout");
  // A check that succeeds but finds no assigned release gets its own message, distinct from a
  // failed check.
  TAppUpdateCheckResult none;
  none.Success = true;
  none.NoRelease = true;
  none.CheckKind = 3;
  Host(w).ShowUpdateCheckResult(none);
  EXPECT_EQ(LastDialog(), "No update release is currently assigned by the server.");
  // The same two results are sent again with kind 2 in place of 3, so the silence can come from
  // the kind alone.
  const size_t shown = dialogs_->Shown.size();
  failed.CheckKind = 2;
  none.CheckKind = 2;
  Host(w).ShowUpdateCheckResult(failed);
  Host(w).ShowUpdateCheckResult(none);
  EXPECT_EQ(dialogs_->Shown.size(), shown) << "automatic checks keep quiet";

  // A manual download ends in a dialog either way: an install question, declined here, or the
  // failure heading with the error text below it.
  dialogs_->Answers = {IDNO};
  Deliver(w, Downloaded("1.8.0", 3));
  EXPECT_TRUE(StartsWith(LastDialog(), "The installer for version 1.8.0 was verified."));
  Deliver(w, Downloaded("1.8.0", 3, false));
  EXPECT_EQ(LastDialog(), "Update download or verification failed.\r\nsignature mismatch");
}

TEST_F(MainWindowUpdateTest, OperatorNoticesFollowTheirDismissModes) {
  // The last number differs, 1, 3 and 2, and each notice is closed through a different service
  // call: snooze, acknowledge and dismiss.
  TOperatorNotice snooze{"n-1", 1, "", 0, 2, 5, "Maintenance", "Tonight 2 am", 1};
  TOperatorNotice untilEnd{"n-2", 1, "", 2, 2, 4, "Card outage", "Use cash", 3};
  TOperatorNotice session{"n-3", 1, "", 0, 1, 3, "Tip", "New menu", 2};
  TfrmMain& w = Shown();
  services_.Notices = {snooze, untilEnd, session};
  // One answer is enough, because just the first notice is a Yes/No question. The calls below show
  // the notices one at a time, in list order.
  dialogs_->Answers = {mrNo};
  Host(w).ShowOperatorNotice();
  EXPECT_EQ(LastDialog(), "Maintenance\r\n\r\nTonight 2 am\r\n\r\nYes = OK, No = later");
  EXPECT_EQ(dialogs_->Shown.back().DialogType, mtInformation);
  Host(w).ShowOperatorNotice();
  EXPECT_EQ(LastDialog(), "Card outage\r\n\r\nUse cash");
  EXPECT_EQ(dialogs_->Shown.back().DialogType, mtWarning) << "critical";
  Host(w).ShowOperatorNotice();
  EXPECT_EQ(Count("SnoozeOperatorNotice(n-1)"), 1);
  EXPECT_EQ(Count("AcknowledgeOperatorNotice(n-2)"), 1);
  EXPECT_EQ(Count("DismissOperatorNotice(n-3)"), 1);

  // A required update waiting to be installed goes first, unless snoozed.
  services_.Notices = {snooze};
  Host(w).ShowUpdateCheckResult(Release("rel-9", "1.9.0", true, 1));
  // The modal window holds back the install prompt, which leaves a required update ready but not
  // yet answered.
  QDialog modal;
  modal.setModal(true);
  modal.show();
  Pump();
  Deliver(w, Downloaded("1.9.0", 1));
  const size_t shown = dialogs_->Shown.size();
  // This call meets both the modal window and the waiting update. The one after modal.hide() meets
  // just the update, which must be enough to hold the notice back.
  Host(w).ShowOperatorNotice();
  modal.hide();
  Pump();
  Host(w).ShowOperatorNotice();
  EXPECT_EQ(dialogs_->Shown.size(), shown) << "the required prompt goes first";
  // Answers are used in order: IDNO snoozes the required prompt, which lets the notice through,
  // and mrYes then dismisses n-1 where mrNo snoozed it earlier.
  dialogs_->Answers = {IDNO, mrYes};
  Host(w).PromptRequiredUpdate();
  Host(w).ShowOperatorNotice();
  EXPECT_EQ(LastDialog(), "Maintenance\r\n\r\nTonight 2 am\r\n\r\nYes = OK, No = later");
  EXPECT_EQ(Count("DismissOperatorNotice(n-1)"), 1);
}

TEST_F(MainWindowUpdateTest, PendingNotesShowOnce) {
  // The pending version equals the running one, as it would after a successful install.
  services_.PendingNotesVersion = std::string(AppProductVersion);
  services_.PendingNotes = "- Faster receipts";
  TfrmMain& w = Shown();
  int shown = 0;
  // The handler is set before the call, because the notes window is modal and needs something to
  // press its OK button.
  WhenModalShows<TfrmUpdateNotes>([&](TfrmUpdateNotes* d) {
    ++shown;
    Tap(d->OkButton());
  });
  Host(w).ShowPendingUpdateNotes();
  Pump();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Host(w).UpdateNotesArmed());
  Host(w).ShowPendingUpdateNotes();
  Pump();
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace varnel::test
