// The main window's screens: which one shows, creating each on first use,
// hosting it in the workspace or over the whole window, the admin-password
// and approval gates, and going back when a screen closes.
#include <QApplication>
#include <QScopedValueRollback>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "i18n/UiText.h"
#include "reports/screens/untShiftCloseDialog.h"
#include "reports/screens/untShiftOpenDialog.h"
#include "tables/screens/untTableOrderHelp.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untSettings.h"
#include "shell/untMain.h"
#include "ai/screens/untSalesAiAssistant.h"
#include "tables/OrderStatusLabels.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {

// Switches the main window between its screens, creating them on first use. Work screens (sales,
// tables, orders) are hosted in the workspace under the header, while the others cover the whole
// window and hide both. FCurrentScreen says where the window is, and FReturnScreen where closing a
// whole-window screen leads. Dirty flags carry changes from one screen to the next, which reloads
// when it is shown or returned to. Entry to the work screens is gated by main POS approval, and
// some whole-window screens ask for the admin password first.
constexpr uint8_t kSales = 0, kTables = 1, kOrders = 2, kSettings = 3, kHistory = 4, kQuickReport = 5, kMenu = 6,
                  kCoupons = 7, kTableMgmt = 8, kAi = 9;
// Section numbers passed to the settings screen's ShowSection.
constexpr int kMultiPosSection = 7;
constexpr int kAiIntegrationSection = 5;

const char* YesNo(bool value) { return value ? "True" : "False"; }

// The exception's class and message, as the log names them.
std::string ErrorText(const std::exception& e) {
  // The demangler returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the raw
  // type name is logged instead. typeid on the reference gives the thrown class, so a
  // std::runtime_error caught as std::exception still reads "std::runtime_error: " and its
  // message.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return std::string(status == 0 && name ? name.get() : typeid(e).name()) + ": " + e.what();
}

}  // namespace

// Turns a screen number into its log name. The range test comes before the cast because the number
// is a plain byte; a number above kAi and a screen with an empty name both give "unknown". The
// cast relies on the constants above matching the values of TAppScreen.
const char* TfrmMain::ScreenLogName(uint8_t screen) const {
  const char* name = screen <= kAi ? AppScreenLogName(static_cast<TAppScreen>(screen)) : "";
  return *name ? name : "unknown";
}

// Gives the widget behind a screen, or null for one that has not been created yet. It does not
// create anything.
QWidget* TfrmMain::ScreenWidget(TAppScreen screen) const {
  switch (screen) {
    case TAppScreen::Sales: return FSalesMain;
    case TAppScreen::Tables: return FTablesMain;
    case TAppScreen::Orders: return FOrdersMain;
    case TAppScreen::Settings: return FSettings;
    case TAppScreen::SalesHistory: return FSalesHistory;
    case TAppScreen::QuickReport: return FQuickReport;
    case TAppScreen::MenuManagement: return FMenuManagement;
    case TAppScreen::Coupons: return FCoupons;
    case TAppScreen::TableManagement: return FTableManagement;
    case TAppScreen::AiAssistant: return FAiAssistant;
  }
  return nullptr;
}

// Opens a screen and tells whether it was reached. The three work screens return nothing
// themselves, so FCurrentScreen is checked afterwards: asking for Sales on a sub terminal ends on
// the tables and gives false. The quick report, table management and AI screens have no gate in
// their show methods and report true.
bool TfrmMain::ShowScreen(TAppScreen screen) {
  switch (screen) {
    case TAppScreen::Sales:
      ShowCounterSalesScreen();
      return FCurrentScreen == kSales;
    case TAppScreen::Tables:
      ShowTablesScreen(false);
      return FCurrentScreen == kTables;
    case TAppScreen::Orders:
      ShowOrdersScreen(false);
      return FCurrentScreen == kOrders;
    case TAppScreen::Settings: return ShowSettingsScreen();
    case TAppScreen::SalesHistory: return ShowSalesHistoryScreen();
    case TAppScreen::QuickReport:
      ShowQuickReportScreen();
      return true;
    case TAppScreen::MenuManagement: return ShowMenuManagementScreen();
    case TAppScreen::Coupons: return ShowCouponsScreen();
    case TAppScreen::TableManagement:
      ShowTableManagementScreen();
      return true;
    case TAppScreen::AiAssistant:
      ShowAiAssistantScreen();
      return true;
  }
  return false;
}

// ---- hosting ----

bool TfrmMain::GuardSubApproval() {
  // True means blocked, and the caller must then stop. The user has been told by that time and,
  // unless already in settings, sent to the multi-POS section where the approval can be checked.
  if (!TMultiPosDeviceRegistryService::NeedsApproval()) return false;
  // Someone already in settings stays on the section they chose; just the message differs.
  if (FCurrentScreen != kSettings) {
    AppShowMessage(UiText("메인 POS 승인을 기다리는 동안 주문 화면을 사용할 수 없습니다.\r\n멀티 POS 설정에서 승인 상태를 "
                          "확인하거나 사용 안 함으로 돌아가세요.",
                          "Orders are unavailable while waiting for main POS approval.\r\nCheck the approval status in "
                          "Multi-POS settings or disable the feature."));
    ShowSettingsScreen();
    if (FSettings) FSettings->ShowSection(kMultiPosSection);
  } else {
    AppShowMessage(UiText("메인 POS 승인을 기다리는 동안 주문·테이블 화면을 사용할 수 없습니다.\r\n다른 설정은 왼쪽 메뉴에서 "
                          "선택할 수 있습니다.",
                          "Orders and tables are unavailable while waiting for main POS approval.\r\nYou can choose "
                          "other settings from the left menu."));
  }
  return true;
}

void TfrmMain::HideFullWindowScreens() {
  for (QWidget* w : std::initializer_list<QWidget*>{FSettings, FMenuManagement, FCoupons, FTableManagement,
                                                    FSalesHistory, FQuickReport, FAiAssistant})
    if (w) w->hide();
}

// Brings the header and workspace back after a whole-window screen and hides such screens. The
// work screen itself is put in place later by HostWorkControl.
void TfrmMain::PrepareWorkHost() {
  pnlHeader->show();
  pnlWorkspace->show();
  HideFullWindowScreens();
}

// Makes the given control the one visible screen in the workspace. Siblings are hidden, not
// destroyed, so they keep their contents for the next visit. It does not set FCurrentScreen;
// callers do that themselves.
void TfrmMain::HostWorkControl(QWidget* control) {
  if (!control) return;
  const uint64_t start = GetTickCount64();
  const char* target = control == FSalesMain     ? "sales"
                       : control == FTablesMain  ? "tables"
                       : control == FOrdersMain  ? "orders"
                                                 : control->metaObject()->className();
  LogLine(FormatSafe("Main.HostWorkControl: begin target=%s fromScreen=%d", {target, FCurrentScreen}));
  pnlHeader->show();
  pnlWorkspace->show();
  HideFullWindowScreens();
  for (QObject* o : pnlWorkspace->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && w != control) w->hide();
  // Qt hides a widget when its parent changes, so show() has to come after this step.
  SetControlParent(control, pnlWorkspace);
  SetAlign(control, TAlign::Client);
  control->show();
  control->raise();
  RealignControls(pnlWorkspace);
  // Hosting another screen means the sales screen is being left, so its table edit lock is given
  // up here, in the one place that swaps of work screens pass through.
  if (FSalesMain && control != FSalesMain) {
    const uint64_t t = GetTickCount64();
    FSalesMain->DeactivateTableEditLock();
    LogElapsed("Main.HostWorkControl: DeactivateTableEditLock", t);
  }
  pnlWorkspace->unsetCursor();
  LogElapsed("Main.HostWorkControl: done", start);
}

// Covers the window with one screen by putting it in the root panel. Header and workspace are
// hidden rather than overlapped, and PrepareWorkHost or HostWorkControl brings them back. The
// control being shown is left out of the hiding loop, so re-hosting the current screen does not
// hide it first.
void TfrmMain::HostFullWindow(QWidget* control) {
  if (!control) return;
  pnlHeader->hide();
  pnlWorkspace->hide();
  // One screen at a time: the one it replaces does not stay beneath it.
  for (QWidget* w : std::initializer_list<QWidget*>{FSettings, FMenuManagement, FCoupons, FTableManagement,
                                                    FSalesHistory, FQuickReport, FAiAssistant})
    if (w && w != control) w->hide();
  SetControlParent(control, pnlRoot);
  SetAlign(control, TAlign::Client);
  control->show();
  control->raise();
  RealignControls(pnlRoot);
}

// Clears input state left over from the click that changed the screen: pressed tabs, mouse
// capture, wait cursors and keyboard focus. The early exits call it too, since a click on the
// current tab leaves the same traces.
void TfrmMain::EndNavInteraction() {
  for (TAppNavButton* tab : {btnNavSales, btnNavTables, btnNavOrders}) {
    tab->ResetMouseState();
    tab->update();
  }
  // Bounded to eight tries so that a capture that will not let go cannot hang the window.
  for (int i = 0; i < 8 && CompatGetCapture(); ++i) CompatReleaseCapture();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // Focus in another window, such as an open dialog, is left alone.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == this) focus->clearFocus();
}

// ---- work screens ----

void TfrmMain::ShowSalesScreen(const TSalesEntryContext& context) {
  // Opens the sales screen with an entry context, which may be a counter sale, a table or an order
  // under review. The entry can be given up or can lead elsewhere while it opens, so
  // FCurrentScreen and IsEntryCancelled are checked before the screen is treated as shown.
  const uint64_t start = GetTickCount64();
  LogLine(FormatSafe("[SalesPerf] ShowSalesScreen begin fresh=%s entryMode=%d",
                     {YesNo(!FSalesMain), static_cast<int>(context.Kind)}));
  PrepareWorkHost();
  // Remembered before creation because it decides the order of hosting and opening further down.
  const bool fresh = !FSalesMain;
  if (fresh) {
    const uint64_t t = GetTickCount64();
    FSalesMain = new TfrmSalesMain(this);
    FSalesMain->FOnTableEntryClosed = [this](TfrmSalesMain*) { HandleSalesTableLeft(); };
    FSalesMain->FOnSaleChanged = [this](TfrmSalesMain*) { HandleSalesChanged(); };
    LogElapsed("[SalesPerf] ShowSalesScreen.Create", t);
  }
  // Set before the entry opens. If a callback moves to another screen meanwhile, the value no
  // longer equals kSales and the checks below notice it.
  FCurrentScreen = kSales;
  auto host = [&] {
    const uint64_t t = GetTickCount64();
    HostWorkControl(FSalesMain);
    LogElapsed("[SalesPerf] ShowSalesScreen.Host", t);
  };
  auto open = [&] {
    const uint64_t t = GetTickCount64();
    // Tells HandleSalesTableLeft that a close arriving now belongs to this opening. The old value
    // comes back when the block ends, even by an exception.
    const QScopedValueRollback<bool> opening(FOpeningSalesEntry, true);
    FSalesMain->OpenWithContext(context);
    LogElapsed("[SalesPerf] ShowSalesScreen.OpenWithContext", t);
  };
  // A newly made screen is hosted before it opens its entry. An existing one opens first and is
  // hosted only if the entry held, so a cancelled entry does not flash the sales screen over the
  // one in view.
  if (fresh) {
    host();
    open();
  } else {
    open();
    // Opening may have gone elsewhere, or the entry was given up.
    if (FCurrentScreen != kSales || FSalesMain->IsEntryCancelled()) {
      AbortSalesScreenOpen(start);
      return;
    }
    host();
  }
  if (FCurrentScreen != kSales || FSalesMain->IsEntryCancelled()) {
    AbortSalesScreenOpen(start);
    return;
  }
  FSalesMain->MarkTableEntryTime();
  RefreshNavHighlight();
  SyncSideMenuSelection();
  EndNavInteraction();
  LogElapsed("[SalesPerf] ShowSalesScreen.done", start);
}

// Ends an opening that did not lead to the sales screen. If another screen has already taken over,
// it is kept and just the highlight, menu and input state are brought in line. If the entry was
// cancelled while sales was still current, the window goes back to the order board or the tables.
void TfrmMain::AbortSalesScreenOpen(uint64_t start) {
  const bool cancelled = FSalesMain && FSalesMain->IsEntryCancelled();
  if (FCurrentScreen != kSales || !cancelled) {
    RefreshNavHighlight();
    SyncSideMenuSelection();
    EndNavInteraction();
  } else {
    // A table entry given up: back where the cashier came from.
    if (FReturnScreen == kOrders)
      ShowOrdersScreen(false);
    else
      ShowTablesScreen(false);
  }
  LogElapsed("[SalesPerf] ShowSalesScreen.aborted", start);
}

// Opens a counter sale, after the gates. The approval check comes first; then sub terminals, which
// have no takeaway sales, and QR desks are sent to the tables instead.
void TfrmMain::ShowCounterSalesScreen() {
  if (GuardSubApproval()) {
    EndNavInteraction();
    return;
  }
  if (IsSubTerminal()) {
    AppShowMessage(UiText("서브 POS는 포장 판매 화면을 사용하지 않습니다. 테이블 주문만 가능합니다.",
                          "Sub POS does not use the takeaway sales screen. Table orders only."));
    ShowTablesScreen(false);
    return;
  }
  if (IsQrDeskMain()) {
    ShowTablesScreen(false);
    return;
  }
  // An idle sales screen already in view is left as it is. If it is not idle, the call goes on and
  // opens a fresh counter context.
  if (FCurrentScreen == kSales && FSalesMain && FSalesMain->isVisible() && FSalesMain->IsIdle()) {
    EndNavInteraction();
    return;
  }
  PrepareWorkHost();
  TSalesEntryContext context;
  InitSalesEntryContext(context);
  ShowSalesScreen(context);
}

void TfrmMain::HandleNavSalesClick() {
  if (IsQrDeskMain())
    ShowTablesScreen(false);
  else
    ShowCounterSalesScreen();
}

void TfrmMain::HandleNavTablesClick() { ShowTablesScreen(false); }

void TfrmMain::HandleNavOrdersClick() { ShowOrdersScreen(false); }

bool TfrmMain::IsQrDeskTablesView() const { return FCurrentScreen == kTables && IsQrDeskMain(); }

// Creates the tables screen once and connects it. The move check returns false with no sales
// screen, since then there is none to object to moving a table.
void TfrmMain::EnsureTablesScreen() {
  if (FTablesMain) return;
  FTablesMain = new TfrmTablesMain(this);
  FTablesMain->OnOpenTable = [this](TfrmTablesMain*, const TTableInfo& table) { HandleTableChosen(table); };
  FTablesMain->TableMoveBlockQuery = [this](const std::string& tableId, std::string& message) {
    return FSalesMain && FSalesMain->GetTableMoveBlockReason(tableId, message);
  };
  FTablesMain->OnHelpRequested = [](QWidget* owner, int kind) { TfrmTableOrderHelp::Execute(owner, kind); };
}

// Shows the table board and brings it up to date. Without force, a click on the tab already in
// view changes nothing. FCurrentScreen is set after loading, so when a load throws it still names
// the former screen.
void TfrmMain::ShowTablesScreen(bool force) {
  if (GuardSubApproval()) {
    EndNavInteraction();
    return;
  }
  if (!force && FCurrentScreen == kTables && FTablesMain && FTablesMain->isVisible()) {
    LogLine("Main.ShowTablesScreen: same-tab early-exit");
    EndNavInteraction();
    return;
  }
  try {
    LogLine(FormatSafe("Main.ShowTablesScreen: begin from=%s force=%s dirty=%s role=%s",
                       {ScreenLogName(FCurrentScreen), YesNo(force), YesNo(FTablesDirty),
                        IsSubTerminal() ? "sub" : "main"}));
    PrepareWorkHost();
    const bool created = !FTablesMain;
    if (created) {
      LogLine("Main.ShowTablesScreen: creating frame");
      EnsureTablesScreen();
      LogLine("Main.ShowTablesScreen: frame created");
    }
    HostWorkControl(FTablesMain);
    LogLine("Main.ShowTablesScreen: HostWorkControl");
    if (IsQrDeskMain()) {
      EnsureQrDeskQueuePanel();
      FQrDeskQueuePanel->Refresh();
    }
    // A full reload is done when it was asked for, when a change was marked, or when there is no
    // loaded data. Otherwise a lighter refresh is enough: from the hub on a sub terminal, from
    // remote writes on a main POS.
    if (force || FTablesDirty || created || !FTablesMain->IsDataLoaded()) {
      FTablesMain->ReloadData();
      LogLine("Main.ShowTablesScreen: ReloadData");
    } else if (IsSubTerminal()) {
      FTablesMain->RefreshFromHub();
      LogLine("Main.ShowTablesScreen: PollHubTablesSilent");
    } else {
      FTablesMain->RefreshFromRemoteWrite();
      LogLine("Main.ShowTablesScreen: RefreshFromRemoteWrite");
    }
    // Cleared after the reload has succeeded. If loading threw, the flag stays set and the next
    // visit loads again.
    FTablesDirty = false;
    FCurrentScreen = kTables;
    RefreshNavHighlight();
    SyncSideMenuSelection();
    LogLine("Main.ShowTablesScreen: done");
    EndNavInteraction();
    LogLine("Main.ShowTablesScreen: after EndNavInteraction");
  } catch (const std::exception& e) {
    LogLine("Main.ShowTablesScreen: ERROR " + ErrorText(e));
    // Logged with its class and passed on; deciding what the user sees is left to the caller.
    throw;
  }
}

void TfrmMain::ShowTablesScreenForTable(const std::string& tableId) {
  // Checked here as well, because ShowTablesScreen returns nothing and a refused opening would
  // otherwise go on to select a table.
  if (GuardSubApproval()) return;
  try {
    LogLine("Main.ShowTablesScreenForTable: begin");
    // Forced, so the board is loaded afresh before the table is looked up. A blank ID just shows
    // the board.
    ShowTablesScreen(true);
    if (FTablesMain && !TrimText(tableId).empty()) FTablesMain->SelectTable(TrimText(tableId));
    LogLine("Main.ShowTablesScreenForTable: done");
  } catch (const std::exception& e) {
    LogLine("Main.ShowTablesScreenForTable: ERROR " + ErrorText(e));
    throw;
  }
}

void TfrmMain::ShowOrdersScreen(bool force) {
  if (GuardSubApproval()) {
    EndNavInteraction();
    return;
  }
  // Force works through the dirty flag, so a load that fails leaves the request standing for the
  // next visit.
  if (force) {
    FOrdersDirty = true;
  } else if (FCurrentScreen == kOrders && FOrdersMain && FOrdersMain->isVisible()) {
    EndNavInteraction();
    return;
  }
  try {
    LogLine(std::string("Main.ShowOrdersScreen: begin force=") + YesNo(force));
    PrepareWorkHost();
    const bool created = !FOrdersMain;
    if (created) {
      LogLine("Main.ShowOrdersScreen: creating frame");
      FOrdersMain = new TfrmOrdersMain(this);
      FOrdersMain->OnViewOrder = [this](TfrmOrdersMain*, const TOrderListItem& row) {
        HandleOrderReviewRequested(row.UniqueId, FormatBoardOrderNo(row.DisplayId), row.IsTableSession);
      };
      LogLine("Main.ShowOrdersScreen: frame created");
    }
    HostWorkControl(FOrdersMain);
    LogLine("Main.ShowOrdersScreen: HostWorkControl");
    // Unlike the table board, the order list has no lighter refresh: with nothing marked as
    // changed it reappears as it was left. Changes must therefore reach it through
    // MarkOrdersDirty.
    if (created || FOrdersDirty) {
      FOrdersMain->ReloadData();
      LogLine("Main.ShowOrdersScreen: ReloadData");
    }
    FOrdersDirty = false;
    FCurrentScreen = kOrders;
    RefreshNavHighlight();
    SyncSideMenuSelection();
    LogLine("Main.ShowOrdersScreen: done");
    EndNavInteraction();
  } catch (const std::exception& e) {
    LogLine("Main.ShowOrdersScreen: ERROR " + ErrorText(e));
    throw;
  }
}

void TfrmMain::ShowOrdersScreenForOrder(const std::string& orderId) {
  // Forced because the wanted order may be newer than the list last loaded. If it still is not
  // found, the warning says so and the order screen stays open.
  ShowOrdersScreen(true);
  if (FOrdersMain && !FOrdersMain->FocusOrder(orderId))
    AppMessageDlg(UiText("복구 대상 주문을 주문 화면에서 찾지 못했습니다.\r\n주문이 아직 진행중이거나 목록 갱신이 더 필요할 수 "
                         "있습니다.",
                         "The recovery order could not be found in the order screen.\r\nIt may still be in progress or "
                         "the list may need to be refreshed."),
                  mtWarning, mbOK, 0);
}

// ---- whole-window screens ----

bool TfrmMain::ShowSettingsScreen() {
  if (FCurrentScreen == kSettings) return true;
  if (!RequireAdminPasswordFor(TAdminGuardedEntry::ageSettings, UiText("환경 설정 열기", "Open Settings")))
    return false;
  // Recorded after the password, so a refused attempt does not change where a later close leads.
  FReturnScreen = FCurrentScreen;
  if (!FSettings) {
    FSettings = new TfrmSettings(this);
    FSettings->OnBack = [this] { HandleSettingsClose(); };
    FSettings->OnSessionChanged = [this] { HandleSettingsSessionChanged(); };
    FSettings->OnServerLoginRequest = [this] { HandleSettingsLoginRequest(); };
  }
  FCurrentScreen = kSettings;
  HostFullWindow(FSettings);
  FSettings->RefreshSectionAvailability();
  // Sub terminals have no counter sales screen to go back to, so a return to sales is turned into
  // a return to the tables.
  if (IsSubTerminal() && FReturnScreen == kSales) FReturnScreen = kTables;
  RefreshNavHighlight();
  SyncSideMenuSelection();
  return true;
}

bool TfrmMain::ShowSalesHistoryScreen() {
  if (FCurrentScreen == kHistory) return true;
  if (!RequireAdminPasswordFor(TAdminGuardedEntry::ageSalesHistory, UiText("판매 내역 열기", "Open Sales History")))
    return false;
  FReturnScreen = FCurrentScreen;
  if (!FSalesHistory) {
    FSalesHistory = new TfrmSalesHistory(this);
    FSalesHistory->OnBack = [this] { HandleScreenClose(); };
  }
  FCurrentScreen = kHistory;
  HostFullWindow(FSalesHistory);
  FSalesHistory->OpenScreen();
  RefreshNavHighlight();
  SyncSideMenuSelection();
  return true;
}

bool TfrmMain::ShowMenuManagementScreen() {
  // When already open, the password is not asked again and the return screen is kept; overwriting
  // it would make the screen return to itself. The catalog is loaded again in either case.
  if (FCurrentScreen != kMenu) {
    if (!RequireAdminPasswordFor(TAdminGuardedEntry::ageMenuManagement,
                                 UiText("메뉴 관리 열기", "Open Menu Management")))
      return false;
    FReturnScreen = FCurrentScreen;
  }
  if (!FMenuManagement) {
    FMenuManagement = new TfrmMenuManagement(this);
    FMenuManagement->OnBackRequested = [this](QObject*) { HandleScreenClose(); };
  }
  FCurrentScreen = kMenu;
  HostFullWindow(FMenuManagement);
  FMenuManagement->LoadCatalog();
  // Whatever changes here, the sales screen reloads its catalog on return.
  FSalesCatalogDirty = true;
  RefreshNavHighlight();
  SyncSideMenuSelection();
  return true;
}

bool TfrmMain::ShowCouponsScreen() {
  // Asks for the password on entry but not when the screen is already current, in which case it is
  // just hosted and opened again.
  if (FCurrentScreen != kCoupons) {
    if (!RequireAdminPasswordFor(TAdminGuardedEntry::ageCouponScreen,
                                 UiText("쿠폰 화면 열기", "Open the Coupons screen")))
      return false;
    FReturnScreen = FCurrentScreen;
  }
  if (!FCoupons) {
    FCoupons = new TfrmCouponManagement(this);
    FCoupons->OnBack = [this] { HandleScreenClose(); };
  }
  FCurrentScreen = kCoupons;
  HostFullWindow(FCoupons);
  FCoupons->OpenScreen();
  RefreshNavHighlight();
  SyncSideMenuSelection();
  return true;
}

void TfrmMain::ShowQuickReportScreen() {
  if (FCurrentScreen == kQuickReport) return;
  FReturnScreen = FCurrentScreen;
  if (!FQuickReport) {
    FQuickReport = new TfrmDailyQuickReport(this);
    FQuickReport->OnBack = [this] { HandleScreenClose(); };
    FQuickReport->OnShiftClose = [this](const std::string& businessDate) {
      TfrmShiftCloseDialog::Execute(this, businessDate, false);
    };
  }
  FCurrentScreen = kQuickReport;
  HostFullWindow(FQuickReport);
  FQuickReport->RefreshReport();
  RefreshNavHighlight();
  SyncSideMenuSelection();
}

void TfrmMain::ShowTableManagementScreen() {
  if (FCurrentScreen == kTableMgmt) return;
  FReturnScreen = FCurrentScreen;
  if (!FTableManagement) {
    FTableManagement = new TfrmTableManagement(this);
    FTableManagement->OnBack = [this] { HandleScreenClose(); };
  }
  FCurrentScreen = kTableMgmt;
  HostFullWindow(FTableManagement);
  FTableManagement->ReloadData();
  RefreshNavHighlight();
  SyncSideMenuSelection();
}

void TfrmMain::ShowAiAssistantScreen() {
  // The return screen is taken on entry alone, since a question sent from OpenAiAssistantWithText
  // can arrive while the assistant is already open.
  if (FCurrentScreen != kAi) FReturnScreen = FCurrentScreen;
  if (!FAiAssistant) {
    FAiAssistant = new TfrmSalesAiAssistant(this);
    FAiAssistant->OnClose = [this] { HandleScreenClose(); };
  }
  FCurrentScreen = kAi;
  HostFullWindow(FAiAssistant);
  FAiAssistant->Activate();
  RefreshNavHighlight();
  SyncSideMenuSelection();
}

// ---- entry points of other screens ----

void TfrmMain::OpenAiIntegrationSettings() {
  if (!ShowSettingsScreen() || !FSettings) return;
  FSettings->ShowSection(kAiIntegrationSection);
  FSettings->RefreshIntegrationSection();
}

bool TfrmMain::OpenMenuManagement() { return ShowMenuManagementScreen(); }

bool TfrmMain::OpenSalesHistory() { return ShowSalesHistoryScreen(); }

void TfrmMain::OpenDailyQuickReport() { ShowQuickReportScreen(); }

void TfrmMain::OpenAiAssistantWithText(const std::string& text) {
  // The screen must exist before the question is handed over, and showing it creates it.
  ShowAiAssistantScreen();
  if (FAiAssistant) FAiAssistant->SubmitQuestion(text);
}

// Notes that the table board is out of date; the reload waits until ShowTablesScreen is next
// called.
void TfrmMain::MarkTablesDirty() { FTablesDirty = true; }

void TfrmMain::MarkOrdersDirty() { FOrdersDirty = true; }

void TfrmMain::MarkSalesCatalogDirty() { FSalesCatalogDirty = true; }

// ---- side-menu items ----

void TfrmMain::HandleSideMenuHistory() {
  HideSideMenu();
  ShowSalesHistoryScreen();
}

void TfrmMain::HandleSideMenuQuickReport() {
  HideSideMenu();
  ShowQuickReportScreen();
}

void TfrmMain::HandleSideMenuShiftOpen() {
  HideSideMenu();
  TfrmShiftOpenDialog::Execute(this);
}

void TfrmMain::HandleSideMenuShiftClose() {
  HideSideMenu();
  TfrmShiftCloseDialog::Execute(this, TStoreContextService::GetBusinessDate(), false);
}

void TfrmMain::HandleSideMenuMenu() {
  HideSideMenu();
  ShowMenuManagementScreen();
}

void TfrmMain::HandleSideMenuCoupons() {
  HideSideMenu();
  // Sub terminals are turned away here, at the menu item. ShowCouponsScreen itself checks the
  // password but not the terminal's role.
  if (IsSubTerminal()) {
    AppShowMessage(UiText("쿠폰은 메인 포스에서만 관리할 수 있습니다.", "Coupons can only be managed on the main POS."));
    return;
  }
  ShowCouponsScreen();
}

void TfrmMain::HandleSideMenuTableManagement() {
  HideSideMenu();
  if (IsSubTerminal()) {
    AppShowMessage(
        UiText("테이블 관리는 메인 POS에서만 할 수 있습니다.", "Table management is available on the main POS only."));
    return;
  }
  ShowTableManagementScreen();
}

void TfrmMain::HandleSideMenuSettings() {
  HideSideMenu();
  ShowSettingsScreen();
}

void TfrmMain::HandleSideMenuAiAssistant() {
  HideSideMenu();
  ShowAiAssistantScreen();
}

// ---- closing and returning ----

void TfrmMain::HandleScreenClose() {
  // The catalog is reloaded after menu management or the assistant if it was marked as changed.
  // Without a sales screen there is nothing to reload, and the flag stays set.
  if ((FCurrentScreen == kMenu || FCurrentScreen == kAi) && FSalesCatalogDirty && FSalesMain) {
    FSalesMain->LoadCatalog();
    FSalesCatalogDirty = false;
  }
  if (FCurrentScreen == kHistory) MarkOrdersDirty();
  if (FCurrentScreen == kTableMgmt) MarkTablesDirty();
  if (FCurrentScreen == kSettings) ForceChannelAuthRefresh();
  // While approval is pending the current screen stays open, since the work screens behind it are
  // closed to this terminal.
  if (TMultiPosDeviceRegistryService::NeedsApproval()) {
    AppShowMessage(UiText("메인 POS 승인을 기다리는 동안 주문·테이블 화면으로 돌아갈 수 없습니다.",
                          "You cannot return to orders or tables while waiting for main POS approval."));
    return;
  }
  ReturnToPreviousScreen();
}

void TfrmMain::HandleSettingsClose() {
  if (TMultiPosDeviceRegistryService::NeedsApproval()) {
    AppShowMessage(UiText("메인 POS 승인을 기다리는 동안 주문·테이블 화면으로 돌아갈 수 없습니다.\r\n다른 설정은 왼쪽 메뉴에서 "
                          "선택할 수 있습니다.",
                          "You cannot return to orders or tables while waiting for main POS approval.\r\nYou can "
                          "choose other settings from the left menu."));
    return;
  }
  ForceChannelAuthRefresh();
  ReturnToPreviousScreen();
}

TAppScreen TfrmMain::GetReturnScreen() const {
  // Zero is the number of the sales screen, and sub terminals and QR desks do not use that for
  // counter sales, so for them it becomes the tables.
  if (FReturnScreen != 0) return static_cast<TAppScreen>(FReturnScreen);
  return IsSubTerminal() || IsQrDeskMain() ? TAppScreen::Tables : TAppScreen::Sales;
}

void TfrmMain::ReturnToPreviousScreen() {
  // Applied before the return so that a keypad setting changed in settings already holds when the
  // sales screen appears.
  if (FSalesMain) FSalesMain->ApplySalesKeypadSetting();
  switch (GetReturnScreen()) {
    case TAppScreen::Tables: ShowTablesScreen(false); break;
    case TAppScreen::Orders: ShowOrdersScreen(false); break;
    // Also takes in the whole-window screens, which are not reopened: settings entered from the
    // sales history close to the counter sales screen, whose gates may still lead on to the
    // tables.
    default: ShowCounterSalesScreen(); break;
  }
  HideSideMenu();
}

// ---- screen events ----

void TfrmMain::HandleTableChosen(const TTableInfo& table) {
  TSalesEntryContext context;
  BuildTableEntryContext(table, context);
  ShowSalesScreen(context);
}

void TfrmMain::HandleOrderReviewRequested(const std::string& orderId, const std::string&, bool isTableOrder) {
  TSalesEntryContext context;
  BuildOrderReviewEntryContext(orderId, isTableOrder, context);
  ShowSalesScreen(context);
}

// Runs when a table entry on the sales screen closes, and puts the table board back with fresh
// data. It hosts the board directly instead of going through ShowTablesScreen, so neither the
// approval gate nor the same-tab exit applies. Both flags are marked first, so the order list
// reloads on its next visit even on the early return.
void TfrmMain::HandleSalesTableLeft() {
  MarkOrdersDirty();
  MarkTablesDirty();
  // A table entry given up while it opens: the open's abort returns to
  // where the cashier came from, the tables or the order board.
  if (FOpeningSalesEntry && FSalesMain && FSalesMain->IsEntryCancelled()) return;
  EnsureTablesScreen();
  // If this happens during an opening that was not cancelled, ShowSalesScreen sees the changed
  // value and ends without bringing sales back over the tables.
  FCurrentScreen = kTables;
  HostWorkControl(FTablesMain);
  FTablesMain->ReloadData();
  FTablesDirty = false;
  RefreshNavHighlight();
  SyncSideMenuSelection();
  EndNavInteraction();
}

// A sale may alter both the order list and the table board, and the sales screen is in use at this
// point, so they are marked and reload when next shown.
void TfrmMain::HandleSalesChanged() {
  MarkOrdersDirty();
  MarkTablesDirty();
}

// Reacts to table changes arriving through the hub. The board is refreshed at once if it is the
// current screen; otherwise the change is remembered, so that no loading is spent on a board out
// of view.
void TfrmMain::HandleHubTableBoardChanged() {
  if (FCurrentScreen == kTables && FTablesMain) {
    LogLine("Main.HandleHubTableBoardChanged: refresh tables board");
    if (IsSubTerminal())
      FTablesMain->ReloadData();
    else
      FTablesMain->RefreshFromRemoteWrite();
  } else {
    MarkTablesDirty();
  }
}

}  // namespace varnel
