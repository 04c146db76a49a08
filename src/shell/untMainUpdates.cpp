// Program updates and operator notices: the badge's states, the prompts of
// a required update, manual checks and downloads, the installer launch and
// the notes shown once by the new version. The update services are reached
// through the shell services.
#include <QApplication>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "shell/untMain.h"
#include "shell/untUpdateNotes.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {

constexpr uint64_t kRequiredSnoozeMs = 2700000;  // 45 minutes
// RefreshUpdateButton sets kNone while no release is pending. Finding an optional release, or a
// refused download start, gives kAvailable; StartUpdateDownload sets kDownloading, and
// CollectUpdateDownloadResult ends in kReady or kFailed.
constexpr uint8_t kNone = 0, kAvailable = 1, kDownloading = 2, kReady = 3, kFailed = 4;
// Compared with the CheckKind of check and download results. It is not a badge state, although it
// has the same value as kReady.
constexpr uint8_t kManualCheck = 3;

// Blanks around the mode and its letter case do not matter. Any other text, an empty one included,
// makes the update optional.
bool IsRequired(const TAppUpdateCheckResult& r) { return SameTextAscii(TrimText(r.UpdateMode), "required"); }
// Releases are matched by id and not by version, so a reinstall of the same version under a new id
// counts as a different release.
bool SameRelease(const TAppUpdateCheckResult& a, const TAppUpdateCheckResult& b) {
  return SameTextAscii(TrimText(a.ReleaseId), TrimText(b.ReleaseId));
}

// The plain system box of the update flow, captioned "Notice".
int NoticeBox(QWidget* owner, const std::string& text, unsigned flags) {
  return DefaultMessageBox(static_cast<TAppWindowHandle>(owner), text, UiText("알림", "Notice"), flags);
}

// Runs body with the flag up, and lowers it also when body raises.
template <typename F>
void WithFlag(bool& flag, F&& body) {
  // The boxes shown inside body let events through, so timers can call the prompts again
  // meanwhile. The raised flag is what turns those calls away, and a flag left up would block them
  // for good.
  flag = true;
  try {
    body();
  } catch (...) {
    flag = false;
    throw;
  }
  flag = false;
}

}  // namespace

// Sorts a check result by who asked. A background check never opens a box here: errors and a
// missing release pass silently, a required release is downloaded and an optional one only appears
// on the badge. A manual check reports its outcome, except for NotModified, which is silent in
// both cases.
void TfrmMain::ShowUpdateCheckResult(const TAppUpdateCheckResult& r) {
  const bool manual = r.CheckKind == kManualCheck;
  if (!r.Success) {
    if (manual)
      NoticeBox(this, UiText("업데이트 확인에 실패했습니다.", "Failed to check for updates.") + "\r\n" + r.ErrorText,
                MB_OK | MB_ICONERROR);
    return;
  }
  if (r.NotModified) return;
  if (r.NoRelease) {
    if (manual)
      NoticeBox(this, UiText("서버에 배포 중인 업데이트가 없습니다.", "No update release is currently assigned by the server."),
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!manual) {
    if (IsRequired(r)) {
      // Repeated checks report the same release again. One that is being downloaded or is ready
      // must not be started anew, but after kFailed the next check does start it again.
      const bool busy = FHasPendingRelease && SameRelease(FPendingRelease, r) &&
                        (FUpdateState == kDownloading || FUpdateState == kReady);
      if (!busy) StartUpdateDownload(r);
    } else {
      NoteAvailableRelease(r);
    }
    return;
  }

  const int order = CompareAppVersions(r.Version, AppProductVersion);
  std::string text =
      r.Force ? UiTextFormat("서버 지정 POS 릴리스 %s을(를) 수동으로 설치합니다.\r\n현재 버전: %s\r\n\r\n지금 다운로드하시겠습니까? "
                             "다운로드 중에도 판매는 계속할 수 있습니다.",
                             "The server-assigned POS release %s will be installed manually.\r\nCurrent version: "
                             "%s\r\n\r\nDownload it now? Sales can continue during the download.",
                             {r.Version, std::string(AppProductVersion)})
              : UiTextFormat("새 POS 버전 %s을(를) 사용할 수 있습니다.\r\n현재 버전: %s\r\n\r\n지금 다운로드하시겠습니까? "
                             "다운로드 중에도 판매는 계속할 수 있습니다.",
                             "A new POS version %s is available.\r\nCurrent version: %s\r\n\r\nDownload it now? Sales "
                             "can continue during the download.",
                             {r.Version, std::string(AppProductVersion)});
  // order is below 0 when the offered version is older than the running one. With 2.4.0 running, a
  // forced 2.3.1 gets the rollback heading and a forced 2.4.0 the reinstall heading. A forced
  // newer version gets neither.
  if (r.Force && order <= 0) {
    const std::string head = order == 0 ? UiText("[같은 버전 강제 재설치]", "[Force reinstall of the same version]")
                                        : UiText("[낮은 버전으로 강제 롤백]", "[Force rollback to an older version]");
    text = head + "\r\n" + UiTextFormat("릴리스 ID: %s", "Release ID: %s", {r.ReleaseId}) + "\r\n" + text;
  }
  // Added last so that it stands above any reinstall or rollback heading.
  if (IsRequired(r)) text = "[필수 업데이트]\r\n" + text;
  if (NoticeBox(this, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Calls the service directly and not this class's StartUpdateDownload, so a manual download
  // leaves the pending release and the badge as they are.
  if (!FServices->StartUpdateDownload(r))
    NoticeBox(this,
              UiText("다른 업데이트 다운로드가 진행 중이거나 완료 처리 중입니다.",
                     "Another update download is in progress or being completed."),
              MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::NoteAvailableRelease(const TAppUpdateCheckResult& r) {
  // CollectUpdateDownloadResult applies a background result to FPendingRelease, so the release
  // must not be exchanged while its download runs.
  if (FUpdateState == kDownloading) return;
  if (FHasPendingRelease && SameRelease(FPendingRelease, r) && (FUpdateState == kDownloading || FUpdateState == kReady))
    return;
  // A different release replaces even one that is ready. The old installer path is dropped with
  // it, so that it cannot be launched under the new version's name.
  FPendingRelease = r;
  FHasPendingRelease = true;
  FUpdateState = kAvailable;
  FInstallerPath.clear();
  RefreshUpdateButton();
}

void TfrmMain::StartUpdateDownload(const TAppUpdateCheckResult& r) {
  FPendingRelease = r;
  FHasPendingRelease = true;
  FInstallerPath.clear();
  // The state changes before the service is asked, which disables the button at once. If the
  // service refuses, the state goes back to kAvailable and the cashier can try again from the
  // badge.
  FUpdateState = kDownloading;
  RefreshUpdateButton();
  if (!FServices->StartUpdateDownload(r)) {
    FUpdateState = kAvailable;
    RefreshUpdateButton();
  }
}

void TfrmMain::CollectUpdateDownloadResult() {
  TAppUpdateDownloadResult d;
  // Nothing happens until a result is there to be taken.
  if (!FServices->TakeUpdateDownloadResult(d)) return;
  const bool manual = d.CheckKind == kManualCheck;
  if (d.Success && !manual) {
    FHasPendingRelease = true;
    FInstallerPath = d.InstallerPath;
    FUpdateState = kReady;
    RefreshUpdateButton();
    if (IsRequired(FPendingRelease)) {
      // Ends a snooze left from an earlier prompt, so a newly downloaded required update is asked
      // about right away.
      FRequiredPromptSnoozeUntil = 0;
      PromptRequiredUpdate();
    }
  } else if (d.Success) {
    // A manual result carries its own version, path and notes and goes straight to the install
    // question, without changing the badge.
    PromptInstallVerifiedUpdate(d.Version, d.InstallerPath, d.ReleaseNotes);
  } else if (manual) {
    NoticeBox(this,
              UiText("업데이트 다운로드 또는 검증에 실패했습니다.", "Update download or verification failed.") + "\r\n" +
                  d.ErrorText,
              MB_OK | MB_ICONERROR);
  } else {
    // RefreshUpdateButton turns the state back to kNone when no release is pending, so this flag
    // must be up for the retry caption to show.
    FHasPendingRelease = true;
    FUpdateState = kFailed;
    FInstallerPath.clear();
    RefreshUpdateButton();
  }
}

void TfrmMain::PromptRequiredUpdate() {
  // Steps aside while this prompt or an operator notice is open. The further checks also return
  // without changing any state, so the method can be called again and again until the prompt fits.
  if (FRequiredPromptOpen || FNoticeOpen) return;
  if (!FHasPendingRelease || FUpdateState != kReady || !IsRequired(FPendingRelease)) return;
  if (FRequiredPromptSnoozeUntil != 0 && GetTickCount64() < FRequiredPromptSnoozeUntil) return;
  if (!IsModalFree()) return;
  WithFlag(FRequiredPromptOpen, [&] {
    const int answer = NoticeBox(
        this,
        UiTextFormat("필수 업데이트가 준비되었습니다.\r\n버전 %s\r\n\r\n지금 POS를 종료하고 설치할까요?\r\n진행 중인 판매가 "
                     "없는지 확인하세요.\r\n\r\n예 = 지금 설치, 아니요 = 나중에",
                     "A required update is ready.\r\nVersion %s\r\n\r\nExit POS and install now?\r\nMake sure no sale "
                     "is in progress.\r\n\r\nYes = install now, No = later",
                     {FPendingRelease.Version}),
        MB_YESNO | MB_ICONWARNING);
    // A later answer sets the snooze to the present tick count plus 2700000. At tick 10000000 the
    // prompt stays quiet until 12700000. Yes sets no snooze, so after a failed launch the prompt
    // can return at the next call.
    if (answer == IDYES)
      LaunchUpdateInstaller(FPendingRelease.Version, FInstallerPath, FPendingRelease.ReleaseNotes);
    else
      FRequiredPromptSnoozeUntil = GetTickCount64() + kRequiredSnoozeMs;
  });
}

void TfrmMain::PromptInstallVerifiedUpdate(const std::string& version, const std::string& installerPath,
                                           const std::string& notes) {
  const int answer = NoticeBox(
      this,
      UiTextFormat("버전 %s 설치파일 검증이 완료되었습니다.\r\n지금 POS를 종료하고 업데이트를 설치하시겠습니까?\r\n진행 중인 "
                   "판매가 없는지 확인해주세요.",
                   "The installer for version %s was verified.\r\nExit POS and install the update now?\r\nPlease make "
                   "sure there are no sales in progress.",
                   {version}),
      MB_YESNO | MB_ICONQUESTION);
  // Reached from a manual download and from the badge in its ready state. Declining also snoozes
  // the required prompt if a required release is pending, so the same question does not come back
  // at once.
  if (answer == IDYES) {
    LaunchUpdateInstaller(version, installerPath, notes);
  } else if (FHasPendingRelease && IsRequired(FPendingRelease)) {
    FRequiredPromptSnoozeUntil = GetTickCount64() + kRequiredSnoozeMs;
  }
}

bool TfrmMain::LaunchUpdateInstaller(const std::string& version, const std::string& installerPath,
                                     const std::string& notes) {
  // Stored before the launch, because this program closes afterwards and the next version reads
  // the notes in ShowPendingUpdateNotes.
  FServices->SavePendingUpdateNotes(version, notes);
  if (!FServices->LaunchUpdateInstaller(installerPath)) {
    // The installer did not start, so the notes are removed again. Otherwise the unchanged version
    // would present them as its own at a later start.
    FServices->ClearPendingUpdateNotes();
    NoticeBox(this, UiText("업데이트 설치기를 실행하지 못했습니다.", "Could not launch the update installer."),
              MB_OK | MB_ICONERROR);
    return false;
  }
  LogLine("Main.LaunchUpdateInstaller: installer started for " + version + ", closing");
  // The installer replaces the program: close through the close steps
  // (edit lock, print wait, web orders) without asking.
  CloseWithoutAsking();
  return true;
}

// In the available and failed states a click asks before it downloads, and in the ready state it
// leads to the install question. In the other states it does nothing.
void TfrmMain::HandleUpdateButtonClick() {
  if (FUpdateState == kAvailable || FUpdateState == kFailed) {
    if (AppMessageDlg(UiTextFormat("버전 %s 업데이트를 다운로드하시겠습니까?\r\n다운로드 중에도 판매는 계속할 수 있습니다.",
                                   "Download update version %s?\r\nSales can continue during the download.",
                                   {FPendingRelease.Version}),
                      mtConfirmation, mbYesNo, 0) == mrYes)
      StartUpdateDownload(FPendingRelease);
  } else if (FUpdateState == kReady) {
    PromptInstallVerifiedUpdate(FPendingRelease.Version, FInstallerPath, FPendingRelease.ReleaseNotes);
  }
}

void TfrmMain::HandleSideMenuUpdateCheck() {
  HideSideMenu();
  // False means that another check is still running. No second one is started, and the cashier is
  // told so.
  if (!FServices->StartUpdateCheck(FServices->ServerBaseUrl(), FServices->ServerStoreId(), kManualCheck, true, "",
                                   TerminalRoleText()))
    AppMessageDlg(UiText("이미 업데이트를 확인하고 있습니다.", "An update check is already running."), mtInformation, mbOK,
                  0);
}

void TfrmMain::RefreshUpdateButton() {
  // Done before the button is tested, so the state is put right even when there is no button.
  if (!FHasPendingRelease) FUpdateState = kNone;
  if (!btnUpdate) return;
  const uint8_t state = FUpdateState;
  btnUpdate->setVisible(state != kNone);
  btnUpdate->setEnabled(state != kDownloading);
  btnUpdate->setCursor(state == kDownloading ? Qt::ArrowCursor : Qt::PointingHandCursor);
  struct TLook {
    const char* Korean;
    const char* English;
    TColor Base, Hover, Pressed, Border, Text;
  };
  // The look for kNone, where the button is hidden and its caption empty. The values in each of
  // these lists follow the field order of TLook, so a field added there must be added to every
  // list.
  TLook look{"", "", 0xF3F4F6, 0xF3F4F6, 0xF3F4F6, 0xF3F4F6, 0x1F2937};
  switch (state) {
    case kAvailable:
      look = {"업데이트 있음", "Update available", 0xEFF6FF, 0xDCEEFC, 0xC1E2F9, 0x3B82F6, 0x3B82F6};
      break;
    case kDownloading:
      look = {"다운로드 중", "Downloading", 0xFAFAFA, 0xFAFAFA, 0xFAFAFA, 0xCBD5E1, 0x6B7280};
      break;
    case kReady:
      look = IsRequired(FPendingRelease)
                 ? TLook{"필수 업데이트 설치", "Install required update", 0xE8F4EB, 0xD7EAD9, 0xC3DEC7, 0x2F6B55, 0x2F6B55}
                 : TLook{"설치 준비 완료", "Ready to install", 0xE8F4EB, 0xD7EAD9, 0xC3DEC7, 0x2F6B55, 0x2F6B55};
      break;
    case kFailed:
      look = {"업데이트 실패 · 재시도", "Update failed · Retry", 0xFEF2F2, 0xFEF2F2, 0xFEF2F2, 0xEF4444, 0xEF4444};
      break;
    default:
      break;
  }
  // These two themes replace the colours chosen above but keep the captions. While downloading,
  // the hover colour is fixed apart from the ready and available states, since the button cannot
  // be used then.
  if (IsScoreboardTheme()) {
    const TColor text = state == kDownloading ? 0x8F93D8 : state == kReady ? 0x7ED321 : state == kFailed ? 0xFFB4AB : 0xFFFFFF;
    look.Base = 0x2A2F9A;
    look.Hover = state == kDownloading ? 0x2A2F9A : 0x363CB0;
    look.Pressed = 0x464CC4;
    look.Border = look.Text = text;
    // The button is disabled only while downloading, so this matches the text colour chosen above
    // for that state.
    btnUpdate->SetDisabledTextColor(0x8F93D8);
  } else if (IsStorybookTheme()) {
    look.Base = 0xFFFDF8;
    look.Hover = state == kDownloading ? 0xF7F4EB : 0xE2D9C8;
    look.Pressed = 0xEDE6D8;
    look.Border = 0x2E2620;
    look.Text = state == kDownloading ? 0x9E968D : state == kReady ? 0x27703F : state == kFailed ? 0xD43C36 : 0x1C1714;
    btnUpdate->SetStrokeWidth(2);
    btnUpdate->SetDisabledTextColor(0x9E968D);
  }
  btnUpdate->SetBaseColor(look.Base);
  btnUpdate->SetHoverColor(look.Hover);
  btnUpdate->SetPressedColor(look.Pressed);
  btnUpdate->SetBorderColor(look.Border);
  btnUpdate->SetTextColor(look.Text);
  btnUpdate->SetCaption(state == kNone ? QString() : ToQ(UiText(look.Korean, look.English)));
  // The caption and visibility change the width the button needs, so the header is laid out last.
  LayoutHeader();
}

void TfrmMain::ShowOperatorNotice() {
  if (FNoticeOpen || FRequiredPromptOpen) return;
  // A required update that is ready goes before an operator notice. Once the cashier has put it
  // off, notices may appear until the snooze runs out.
  const bool requiredWaits = FHasPendingRelease && FUpdateState == kReady && IsRequired(FPendingRelease);
  const bool snoozed = FRequiredPromptSnoozeUntil != 0 && GetTickCount64() < FRequiredPromptSnoozeUntil;
  if (requiredWaits && !snoozed) return;
  TOperatorNotice notice;
  if (!FServices->GetCurrentOperatorNotice(notice)) return;
  // The notice is neither dismissed nor snoozed when another modal window is in the way, so a
  // later call can show it.
  if (!IsModalFree()) return;
  WithFlag(FNoticeOpen, [&] {
    std::string text = notice.Title + "\r\n\r\n" + notice.Body;
    const int type = notice.Severity == 1 || notice.Severity == 2 ? mtWarning : mtInformation;
    // Mode 1 leaves a choice: Yes dismisses the notice, and any other answer, closing the box
    // included, snoozes it.
    if (notice.DismissMode == 1) {
      text += "\r\n\r\n" + UiText("예 = 확인, 아니요 = 나중에", "Yes = OK, No = later");
      if (AppMessageDlg(text, type, mbYesNo, 0) == mrYes)
        FServices->DismissOperatorNotice(notice);
      else
        FServices->SnoozeOperatorNotice(notice);
      // Leaves only the lambda, so WithFlag still lowers FNoticeOpen.
      return;
    }
    AppMessageDlg(text, type, mbOK, 0);
    // With a single OK button, mode 3 is acknowledged and the remaining modes are dismissed.
    if (notice.DismissMode == 3)
      FServices->AcknowledgeOperatorNotice(notice);
    else
      FServices->DismissOperatorNotice(notice);
  });
}

void TfrmMain::ShowPendingUpdateNotes() {
  // Lowered before the notes are taken and shown, so a call arriving while their window is open
  // does not find the request still set.
  FShowUpdateNotes = false;
  std::string version, notes;
  if (FServices->TakePendingUpdateNotes(version, notes)) TfrmUpdateNotes::ShowNotes(this, version, notes);
}

}  // namespace varnel
