// The menu screen's catalog sync: the header's sync and errors buttons, a
// run started by hand and what its outcome means to the manager, and the
// refused rows worked through in the sync errors dialog.
#include <QPointer>

#include "backoffice/sync/MenuCatalogSyncService.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "menu/screens/MenuDialogKit.h"
#include "menu/screens/untCatalogSyncErrors.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuCatalogImportExportHelp.h"
#include "menu/screens/untMenuManagement.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using TSync = TMenuCatalogSyncService;

int Ask(const std::string& text, unsigned flags) { return AppMessageBox(nullptr, text, UiTextNotice(), flags); }
void Tell(const std::string& text, unsigned icon) { AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | icon); }

// Only the master terminal, and never a sub terminal, changes the catalog.
bool MayChangeCatalog() {
  return TStoreContextService::IsMasterTerminal() && TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
}

TAppTileButton* HeaderButton(QWidget* bar, const char* name, int width, std::function<void()> click) {
  auto* b = new TAppTileButton(bar);
  b->setObjectName(name);
  b->resize(width, 35);
  b->setFont(MakeUiFont(9, true));
  b->setCursor(Qt::PointingHandCursor);
  b->OnClick = [click](TAppBaseButton*) { click(); };
  return b;
}

// Why the last run took nothing of the server's menus, logged as it is told:
// the answer's status, the dropped transfer or the merge the database refused.
std::string PullFailureCause() {
  std::string cause = TSync::LastPullFailure();
  if (cause.empty()) cause = UiText("원인을 알 수 없습니다.", "The cause is not known.");
  LogLine("MenuManagement.OnManualSyncDone: server menus not received: " + cause);
  return cause;
}

}  // namespace

void TfrmMenuManagement::BuildSyncButtons() {
  btnSyncErrors = HeaderButton(FBar, "btnSyncErrors", 124, [this] { Guarded("MenuManagement.ShowSyncErrors", [this] { ShowSyncErrors(); }); });
  ApplyMenuDangerStyle(btnSyncErrors);
  btnSyncErrors->hide();
  btnServerSync = HeaderButton(FBar, "btnServerSync", 154, [this] { Guarded("MenuManagement.ServerSync", [this] { ServerSyncClick(); }); });
  ApplyMenuNormalStyle(btnServerSync);
  btnCatalogHelp = HeaderButton(FBar, "btnCatalogHelp", 88, [this] { TfrmMenuCatalogImportExportHelp::ShowHelp(this); });
  btnCatalogHelp->setFont(MakeUiFont(10, true));
  ApplyMenuNormalStyle(btnCatalogHelp);
}

std::vector<QWidget*> TfrmMenuManagement::HeaderButtons() const {
  return {btnSyncErrors, btnServerSync, btnImportDelivery, btnImportCsv, btnExportCsv, btnCatalogHelp};
}

TfrmMenuManagement::TSyncCounts TfrmMenuManagement::RefreshSyncButton() {
  TSyncCounts n;
  const std::string store = TStoreContextService::GetStoreId();
  n.Ok = TSync::GetSyncPendingSummary(store, n.Pending, n.Errors, &n.Failure);
  n.Held = TSync::GetSyncHoldCount(store);
  // The rows a refused pull named are listed with the errors.
  n.Refused = TSync::GetPullRefusalCount(store);
  if (!btnServerSync) return n;
  btnServerSync->resize(154, btnServerSync->height());
  const bool running = TSync::IsRunning();

  const bool showErrors = n.Ok && n.Errors + n.Held + n.Refused > 0;
  if (showErrors)
    btnSyncErrors->SetCaption(ToQ(n.Errors + n.Refused >= 1
                                      ? UiTextFormat("오류 내역 (%d)", "Errors (%d)", {n.Errors + n.Held + n.Refused})
                                      : UiTextFormat("확인 필요 (%d)", "Needs decision (%d)", {n.Held})));
  btnSyncErrors->setVisible(showErrors);
  btnSyncErrors->setEnabled(!running);

  if (running) {
    btnServerSync->SetCaption(ToQ(UiText("동기화 진행 중...", "Syncing...")));
    btnServerSync->setEnabled(false);
    ApplyMenuNormalStyle(btnServerSync);
  } else {
    btnServerSync->setEnabled(true);
    if (n.Ok && n.Errors >= 1) {
      btnServerSync->SetCaption(ToQ(UiTextFormat("서버 동기화 (오류 %d)", "Sync (Err %d)", {n.Errors})));
      ApplyMenuDangerStyle(btnServerSync);
    } else if (n.Ok && n.Pending >= 1) {
      btnServerSync->SetCaption(ToQ(UiTextFormat("서버 동기화 (대기 %d)", "Sync (%d Pending)", {n.Pending})));
      ApplyMenuPrimaryStyle(btnServerSync);
    } else {
      btnServerSync->SetCaption(ToQ(UiText("서버 동기화", "Server Sync")));
      ApplyMenuNormalStyle(btnServerSync);
    }
  }
  LayoutDialogBar(FBar, FBack, FTitle, HeaderButtons());
  return n;
}

bool TfrmMenuManagement::CanStartManualSync() {
  if (!TServerSessionService::IsSignedIn()) {
    Tell(UiText("서버와 연결(로그인)되어 있지 않아 동기화를 진행할 수 없습니다.\r\n\r\n"
                "1. 메인 화면 또는 [설정 > 서버 연결]에서 서버 계정으로 로그인해 주세요.\r\n"
                "2. 로그인 후 다시 [서버 동기화]를 실행하면 등록된 메뉴가 서버로 전송됩니다.",
                "Not logged in to the server.\r\n\r\nPlease log in with your store account before syncing."),
         MB_ICONWARNING);
    return false;
  }
  if (!MayChangeCatalog()) {
    Tell(UiText("서버 동기화(업로드)는 메인 포스에서만 가능합니다.\r\n\r\n"
                "서브 포스는 카탈로그를 서버로 전송할 수 없습니다.\r\n"
                "메인 포스(터미널 01)에서 동기화를 진행해 주세요.",
                "Catalog sync is only allowed on the Master terminal.\r\n\r\n"
                "A sub terminal cannot send the catalog to the server.\r\nPlease run sync on the main POS."),
         MB_ICONWARNING);
    return false;
  }
  if (TSync::IsRunning()) {
    Tell(UiText("현재 서버와 동기화가 진행 중입니다.\r\n잠시 후 완료되면 다시 확인해 주세요.",
                "Sync is already in progress. Please wait a moment."),
         MB_ICONINFORMATION);
    return false;
  }
  return true;
}

void TfrmMenuManagement::ServerSyncClick() {
  if (!CanStartManualSync()) return;
  const std::string store = TStoreContextService::GetStoreId();
  int pending = 0, errors = 0;
  TSync::GetSyncPendingSummary(store, pending, errors);
  if (errors >= 1) {
    if (Ask(UiTextFormat("서버에 반영되지 않은 항목이 %d건 있습니다.\r\n\r\n"
                         "오류 상태를 초기화하고 서버로 재전송하시겠습니까?",
                         "There are %d failed sync item(s).\r\n\r\nDo you want to retry sending these items?",
                         {errors}),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    TSync::RetrySyncErrors(store);
    StartManualSync();
    return;
  }
  if (pending > 0) {
    StartManualSync();
    return;
  }
  if (Ask(UiText("현재 변경되거나 대기 중인 로컬 상품이 없습니다.\r\n\r\n"
                 "서버의 최신 카탈로그를 가져와서 로컬과 동기화하시겠습니까?",
                 "All items are synced. Fetch latest from server?"),
          MB_YESNO | MB_ICONQUESTION) == IDYES)
    StartManualSync();
}

void TfrmMenuManagement::StartManualSync() {
  TSync::ClearCooldown();
  RefreshSyncButton();
  try {
    QPointer<TfrmMenuManagement> self(this);
    TSync::Start([self](TMenuCatalogSyncThread*) {
      if (self) self->OnManualSyncDone();
    });
    RefreshSyncButton();
  } catch (const std::exception& e) {
    LogLine(std::string("MenuManagement.StartManualSync failed: ") + e.what());
    RefreshSyncButton();
    Tell(UserErrorText(e), MB_ICONERROR);
  }
}

void TfrmMenuManagement::OnManualSyncDone() {
  const TSyncCounts n = RefreshSyncButton();
  // Nothing moves under the open errors dialog.
  if (FSyncErrorsOpen) return;
  LoadCatalog();
  // A run that took nothing of the server's catalog is never a success: the
  // owner's prices have not reached this POS.
  const bool pullFailed = !TSync::WasPullApplied() && !TSync::WasPullRefused();
  const auto tellPullFailed = [] {
    const std::string cause = PullFailureCause();
    Tell(UiTextFormat("서버의 메뉴를 받지 못했습니다: %s\r\n\r\n"
                      "백오피스의 메뉴와 가격이 이 포스에 반영되지 않았습니다. 잠시 후 [서버 동기화]를 다시 실행해 주세요.",
                      "The menus from the server were not received: %s\r\n\r\n"
                      "The back office's menus and prices have not reached this POS. Run [Server Sync] again in a "
                      "moment.",
                      {cause}),
         MB_ICONWARNING);
  };
  if (!n.Ok) {
    if (pullFailed) return tellPullFailed();
    // What the run did cannot be read back: never told as done.
    LogLine("MenuManagement.OnManualSyncDone: sync state not read: " + n.Failure);
    return Tell(UiTextFormat("서버 동기화 결과를 확인하지 못했습니다: %s\r\n\r\n"
                             "잠시 후 [서버 동기화]를 다시 실행해 주세요.",
                             "The result of the server sync could not be checked: %s\r\n\r\n"
                             "Run [Server Sync] again in a moment.",
                             {n.Failure}),
                MB_ICONWARNING);
  }
  // What is left to check: the owner may open the errors list at once.
  const auto offerErrors = [this](const std::string& question) {
    if (Ask(question, MB_YESNO | MB_ICONWARNING) == IDYES) ShowSyncErrors();
  };
  // Nothing of a refused pull was taken: never a success.
  if (TSync::WasPullRefused())
    return offerErrors(UiTextFormat("서버의 메뉴를 받지 못했습니다. 이 포스가 받을 수 없는 항목이 있습니다 (%d건).\r\n\r\n"
                                    "오류 내역에서 대상과 이유를 확인하시겠습니까?",
                                    "The menus from the server were not taken: some items are beyond what this POS "
                                    "can hold (%d).\r\n\r\nOpen the error list to check the items and reasons?",
                                    {n.Refused}));
  if (n.Errors >= 1)
    return offerErrors(UiTextFormat("서버에 반영되지 않은 항목이 %d건 있습니다.\r\n\r\n"
                                    "오류 내역에서 대상과 실패 이유를 확인하시겠습니까?",
                                    "%d item(s) were not applied on the server.\r\n\r\n"
                                    "Open the error list to check the items and failure reasons?",
                                    {n.Errors}));
  if (n.Pending >= 1) return ShowPendingAfterSync(n.Pending);
  if (pullFailed) return tellPullFailed();
  if (n.Held >= 1)
    return offerErrors(UiTextFormat("서버와 동기화했습니다. 확인이 필요한 항목이 %d건 있습니다.\r\n\r\n"
                                    "서버가 받지 않은 옵션 연결입니다. 내역에서 처리 방법을 선택하시겠습니까?",
                                    "Synced with the server. %d item(s) need a decision.\r\n\r\n"
                                    "The server did not accept these option links. Open the list to choose what to "
                                    "do?",
                                    {n.Held}));
  Tell(UiText("서버와 동기화가 성공적으로 완료되었습니다.\r\n\r\n"
              "백오피스(웹) 상품관리에서 최신 정보를 확인하실 수 있습니다.",
              "Server sync completed successfully."),
       MB_ICONINFORMATION);
}

void TfrmMenuManagement::ShowPendingAfterSync(int pending) {
  unsigned icon = MB_ICONWARNING;
  std::string ko, en;
  switch (TSync::GetLastOutcome()) {
    case 1:
      if (TSync::WasPullApplied()) {
        icon = MB_ICONINFORMATION;
        ko = "이번에는 서버의 메뉴만 받았습니다. 항목 %d건이 대기 중입니다.\r\n\r\n"
             "대기 중인 항목을 전송하려면 [서버 동기화]를 한 번 더 실행해 주세요.";
        en = "This run only received the menus from the server. %d item(s) are pending.\r\n\r\n"
             "To send the pending items, run [Server Sync] once more.";
      } else {
        // Told with its cause, as a run with nothing pending is.
        const std::string cause = PullFailureCause();
        return Tell(UiTextFormat("서버의 메뉴를 받지 못했습니다: %s\r\n\r\n항목 %d건이 대기 중입니다. "
                                 "서버의 메뉴를 먼저 받아야 전송할 수 있습니다. [서버 동기화]를 다시 실행해 주세요.",
                                 "The menus were not received from the server: %s\r\n\r\n%d item(s) are pending. "
                                 "The items are sent after the server menus are received. Run [Server Sync] again.",
                                 {cause, pending}),
                    MB_ICONWARNING);
      }
      break;
    case 4:
      ko = "서버로 전송하지 못했습니다. 항목 %d건이 대기 중입니다.\r\n\r\n"
           "네트워크 연결을 확인한 후 [서버 동기화]를 다시 실행해 주세요.";
      en = "The items were not sent to the server. %d item(s) are pending.\r\n\r\n"
           "Check the network connection, then run [Server Sync] again.";
      break;
    case 5:
      ko = "서버 로그인이 만료되어 전송하지 못했습니다. 항목 %d건이 대기 중입니다.\r\n\r\n"
           "다시 로그인한 후 [서버 동기화]를 실행해 주세요.";
      en = "The server login expired, so the items were not sent. %d item(s) are pending.\r\n\r\n"
           "Log in again, then run [Server Sync].";
      break;
    case 6:
      ko = "서버가 혼잡하여 전송하지 못했습니다. 항목 %d건이 대기 중입니다.\r\n\r\n"
           "잠시 후 [서버 동기화]를 다시 실행해 주세요.";
      en = "The server is busy, so the items were not sent. %d item(s) are pending.\r\n\r\n"
           "Run [Server Sync] again after a short time.";
      break;
    default:
      // Sent, but the server's menus did not come back: that first, with its cause.
      if (!TSync::WasPullApplied() && !TSync::WasPullRefused()) {
        const std::string cause = PullFailureCause();
        return Tell(UiTextFormat("서버의 메뉴를 받지 못했습니다: %s\r\n\r\n항목 %d건이 대기 중입니다. "
                                 "[서버 동기화]를 다시 실행해 주세요.",
                                 "The menus were not received from the server: %s\r\n\r\n%d item(s) are pending. "
                                 "Run [Server Sync] again.",
                                 {cause, pending}),
                    MB_ICONWARNING);
      }
      if (TSync::WasMenuBatchCapped()) {
        icon = MB_ICONINFORMATION;
        ko = "메뉴는 한 번에 80개까지 전송합니다. 항목 %d건이 대기 중입니다.\r\n\r\n"
             "남은 항목을 전송하려면 [서버 동기화]를 한 번 더 실행해 주세요.";
        en = "Up to 80 menus are sent at a time. %d item(s) are pending.\r\n\r\n"
             "To send the remaining items, run [Server Sync] once more.";
      } else {
        ko = "전송 후에도 대기 중인 항목이 %d건 있습니다.\r\n\r\n[서버 동기화]를 한 번 더 실행해 주세요.\r\n"
             "같은 안내가 계속 나오면 Varnel AI 웹사이트의 문의하기로 알려 주세요.";
        en = "%d item(s) are still pending after sending.\r\n\r\nRun [Server Sync] once more.\r\n"
             "If the same notice keeps coming back, please write to us through the contact form on the Varnel AI "
             "web site.";
      }
  }
  Tell(UiTextFormat(ko, en, {pending}), icon);
}

void TfrmMenuManagement::ShowSyncErrors() {
  if (FSyncErrorsOpen) return;
  FSyncErrorsOpen = true;
  const std::string store = TStoreContextService::GetStoreId();
  int action = TfrmCatalogSyncErrors::kClose;
  try {
    do {
      const bool mayAct = MayChangeCatalog() && !TSync::IsRunning();
      TCatalogSyncErrorInfo chosen;
      {
        // The grid reads the issues it shows before it paints and the
        // rest a page at a time as it is scrolled.
        TCatalogSyncIssueCursor cursor;
        TfrmCatalogSyncErrors dialog(this);
        dialog.SetIssueSource(
            [this, &store, &cursor](int n, std::vector<TCatalogSyncErrorInfo>& rows) {
              const size_t before = rows.size();
              FCatalog->ListCatalogSyncIssuePage(store, cursor, n, rows);
              return static_cast<int>(rows.size() - before);
            },
            FCatalog->HasRefusedCatalogRows(store), mayAct, mayAct);
        action = dialog.Execute(chosen);
      }
      try {
        if (action == TfrmCatalogSyncErrors::kEdit) EditSyncIssue(chosen);
        else if (action == TfrmCatalogSyncErrors::kRemoveLink) RemoveSyncLink(chosen);
      } catch (const std::exception& e) {
        LogLine("MenuManagement.SyncErrors action failed result=" + std::to_string(action) +
                " type=" + chosen.EntityType + " id=" + chosen.LocalId + ": " + e.what());
        Tell(UserErrorText(e), MB_ICONERROR);
      }
    } while (action == TfrmCatalogSyncErrors::kEdit || action == TfrmCatalogSyncErrors::kRemoveLink);
  } catch (...) {
    FSyncErrorsOpen = false;
    throw;
  }
  FSyncErrorsOpen = false;
  RefreshSyncButton();
  if (action == TfrmCatalogSyncErrors::kRetryAll && CanStartManualSync()) {
    TSync::RetrySyncErrors(store);
    StartManualSync();
  }
}

void TfrmMenuManagement::EditSyncIssue(const TCatalogSyncErrorInfo& issue) {
  const std::string store = TStoreContextService::GetStoreId();
  if (issue.EntityType == "category") {
    for (const TMenuCategoryInfo& c : FCategories) {
      if (!SameTextAscii(c.CategoryId, issue.LocalId)) continue;
      TMenuCategoryInfo category = c;
      RunCategoryDialog(category, "EditSyncIssue");
      return;
    }
  } else {
    const TMenuCatalogItem* menu = nullptr;
    auto findMenu = [this](const std::string& id) -> const TMenuCatalogItem* {
      for (const TMenuCatalogItem& m : FMenus)
        if (SameTextAscii(m.MenuId, id)) return &m;
      return nullptr;
    };
    if (!issue.MenuId.empty()) {
      menu = findMenu(issue.MenuId);
    } else {
      std::vector<TMenuOptionGroupLinkInfo> links;
      FCatalog->ListOptionGroupLinks(store, links);
      for (const TMenuOptionGroupLinkInfo& link : links) {
        if (!SameTextAscii(link.OptionGroupId, issue.OptionGroupId)) continue;
        if ((menu = findMenu(link.MenuId))) break;
      }
    }
    if (menu) {
      const TMenuCatalogItem copy = *menu;
      if (issue.EntityType != "menu")
        Tell(UiTextFormat("옵션은 메뉴 수정 화면에서 수정합니다.\r\n\r\n\"%s\" 메뉴의 수정 화면을 엽니다.",
                          "Options are edited on the menu edit screen.\r\n\r\nThe edit screen for menu \"%s\" opens.",
                          {copy.Name}),
             MB_ICONINFORMATION);
      EditMenu(copy);
      return;
    }
  }
  Tell(UiText("이 항목의 수정 화면을 열 수 없습니다.\r\n\r\n[전체 오류 재시도]로 다시 전송해 주세요.",
              "The edit screen for this item cannot be opened.\r\n\r\nUse [Retry all errors] to send it again."),
       MB_ICONWARNING);
}

void TfrmMenuManagement::RemoveSyncLink(const TCatalogSyncErrorInfo& issue) {
  if (!issue.IsHold) return;
  // The other held links of the group, read now: the dialog read only the
  // issues it showed.
  std::vector<TCatalogSyncErrorInfo> held;
  FCatalog->ListHeldLinksOfGroup(TStoreContextService::GetStoreId(), issue.OptionGroupId, held);
  std::vector<std::string> others;
  for (const TCatalogSyncErrorInfo& other : held)
    if (other.IsHold && SameTextAscii(other.OptionGroupId, issue.OptionGroupId) &&
        !SameTextAscii(other.LocalId, issue.LocalId))
      others.push_back(other.LocalId);
  bool all = false;
  if (others.empty()) {
    if (Ask(UiTextFormat("\"%s\" 연결을 제외하시겠습니까?\r\n\r\n이 메뉴에서 옵션 그룹 연결이 삭제됩니다.",
                         "Remove the link \"%s\"?\r\n\r\nThe option group link is deleted from this menu.",
                         {issue.DisplayName}),
            MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  } else {
    const int answer = Ask(UiTextFormat("같은 옵션 그룹의 연결이 %d건 더 있습니다.\r\n\r\n"
                                        "[예]: 모두 제외합니다.\r\n[아니요]: 선택한 연결만 제외합니다.",
                                        "%d more link(s) use the same option group.\r\n\r\n"
                                        "[Yes]: Removes all of them.\r\n[No]: Removes the selected link only.",
                                        {static_cast<int>(others.size())}),
                           MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer != IDYES && answer != IDNO) return;
    all = answer == IDYES;
  }
  FCatalog->DeleteMenuOptionGroupLink(issue.LocalId);
  if (all)
    for (const std::string& id : others) FCatalog->DeleteMenuOptionGroupLink(id);
  LoadCatalog();
}

}  // namespace varnel
