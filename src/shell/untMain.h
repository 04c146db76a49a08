#pragma once
// The program's one top-level window. It owns the header (side-menu button,
// the Sales, Tables and Orders tabs and the status badges), the workspace
// in which every screen is shown, the side-menu overlay and the one-second
// timer that drives all background work.
//
// Construction loads the UI language and theme, publishes the window for
// the single-instance guard, lays the shell out, registers its handlers
// with the services and picks the start screen. The first show places the
// window on its monitor, applies the display mode and starts the services
// of the first show (launch report, sync schedule, channel collection,
// multi-terminal coordinator, daily backup). Screens are created on first
// use and kept; the admin password guards the screens that need it. The
// window is the program's navigator (core/NavigationSeam.h) while it lives.
//
// Sources: untMain.cpp (shell, keyboard, side menu, language, theme, first
// show), untMainNavigation.cpp (screens and returning), untMainHeader.cpp
// (sign-in, account area, header badges and clock), untMainRecovery.cpp
// (payment check, recovery menu, held-sale reclaim, toasts and failure
// notices), untMainGuest.cpp (guest QR alerts and their panels),
// untMainUpdates.cpp (program updates and operator notices), the
// scheduler in MainJobScheduler, the services behind ShellServices.
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/NavigationSeam.h"
#include "coupons/screens/untCouponManagement.h"
#include "data/SalesEntryTypes.h"
#include "data/TableLayoutTypes.h"
#include "menu/screens/untMenuManagement.h"
#include "reports/screens/untDailyQuickReport.h"
#include "reports/screens/untSalesHistory.h"
#include "screens/sales/untSalesMain.h"
#include "settings/screens/untSettings.h"
#include "shell/MainJobScheduler.h"
#include "shell/ShellServices.h"
#include "ai/screens/untSalesAiAssistant.h"
#include "shell/untSidebarMenu.h"
#include "tables/screens/untOrdersMain.h"
#include "tables/screens/untTableManagement.h"
#include "tables/screens/untTablesMain.h"
#include "ui/AppNavButton.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"
#include "weborders/screens/untGuestOrderPanel.h"
#include "weborders/screens/untQrDeskQueuePanel.h"

namespace varnel {

class TProductScanRouter;
class TAppEventHook;

// Private messages the window handles as queued events of these types.
constexpr int WM_APP_STARTUP_PAYMENT_WARNING = 32869;
constexpr int WM_APP_DISPLAY_MODE_CHANGED = 32978;

class TfrmMain : public QMainWindow, public IAppNavigator, public IJobSchedulerHost {
  Q_OBJECT
 public:
  // Services: nullptr for the program's own (TShellServices).
  explicit TfrmMain(IShellServices* services = nullptr, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Restores a minimised window and raises it above the others (a second start).
  void BringToFront();

  // ---- closing ----
  // Asks whether to exit; on Yes brings the window's work to rest (timer,
  // table edit lock, print pool, web orders, channel collection) and stores
  // the monitor. The rest of the program stops after the run loop ends.
  void HandleFormCloseQuery(bool& canClose);
  // Closes without the question, through the same steps.
  void CloseWithoutAsking();
  // A terminate signal: the program is stopping (nothing asks a person any
  // more, so a payment not yet covered is cancelled without its question);
  // every open modal ends through its own close (a refused close, such as a
  // card answer still awaited, is asked again until it lets go), then the
  // window closes without the question. The window cannot end while a
  // modal's loop still runs above the main one.
  void CloseOnSignal();
  bool Closing() const { return FClosing; }
  bool FirstShowDone() const { return FFirstShowDone; }

  // ---- shell ----
  void InitializeShellLayout();
  void WireEvents();
  void ChooseStartScreen();
  void ApplyRoleNavigation();
  void ApplyDisplayMode();
  void ReapplyShellLayout();
  void HandleDisplayModeChanged();
  void ApplyLanguageStrings();
  // Raised by the side menu after the language was set.
  void HandleLanguageChanged();
  void ShowSideMenu();
  void HideSideMenu();
  void ToggleSideMenu();
  void LayoutSideMenu();
  void LayoutHeader();
  void ApplyHeaderSpacing();
  void RefreshNavHighlight();
  void SyncSideMenuSelection();
  // Keys as the window sees them before the focused control; true when consumed.
  bool HandleFormKeyDown(int key);
  bool HandleFormKeyPress(char32_t ch);
  void HandleBarcodeScanned(const std::string& code);
  bool IsTextInputFocused() const;

  // ---- the one-second timer ----
  void ClockTimerTick();
  void ScheduleSyncs(int base, int spread);
  int NextSyncInterval();
  TMainJobScheduler& Scheduler() { return *FScheduler; }

  // ---- screens ----
  void ShowSalesScreen(const TSalesEntryContext& context);
  void ShowCounterSalesScreen();
  void ShowTablesScreen(bool force);
  void ShowTablesScreenForTable(const std::string& tableId) override;
  void ShowOrdersScreen(bool force);
  void ShowOrdersScreenForOrder(const std::string& orderId) override;
  // False when the admin password was refused.
  bool ShowSettingsScreen();
  bool ShowSalesHistoryScreen();
  bool ShowMenuManagementScreen();
  bool ShowCouponsScreen();
  void ShowQuickReportScreen();
  void ShowTableManagementScreen();
  void ShowAiAssistantScreen();
  void ReturnToPreviousScreen() override;
  TAppScreen GetReturnScreen() const;
  void MarkTablesDirty() override;
  void MarkOrdersDirty() override;
  void MarkSalesCatalogDirty() override;
  bool ShowScreen(TAppScreen screen) override;
  TAppScreen CurrentScreen() const override { return static_cast<TAppScreen>(FCurrentScreen); }
  // Entry points of other screens.
  void OpenAiIntegrationSettings() override;
  bool OpenMenuManagement();
  bool OpenSalesHistory();
  void OpenDailyQuickReport();
  void OpenAiAssistantWithText(const std::string& text) override;

  // Tabs and side-menu items.
  void HandleNavSalesClick();
  void HandleNavTablesClick();
  void HandleNavOrdersClick();
  void HandleSideMenuHistory();
  void HandleSideMenuQuickReport();
  void HandleSideMenuShiftOpen();
  void HandleSideMenuShiftClose();
  void HandleSideMenuMenu();
  void HandleSideMenuCoupons();
  void HandleSideMenuTableManagement();
  void HandleSideMenuSettings();
  void HandleSideMenuAiAssistant();

  // Events the screens and the hub raise.
  void HandleTableChosen(const TTableInfo& table);
  void HandleOrderReviewRequested(const std::string& orderId, const std::string& title, bool isTableOrder);
  void HandleSalesTableLeft();
  void HandleSalesChanged();
  void HandleSettingsClose();
  void HandleScreenClose();
  void HandleHubTableBoardChanged();

  // The screens, null until first use.
  TfrmSalesMain* SalesScreen() const { return FSalesMain; }
  TfrmTablesMain* TablesScreen() const { return FTablesMain; }
  TfrmOrdersMain* OrdersScreen() const { return FOrdersMain; }
  TfrmSettings* SettingsScreen() const { return FSettings; }
  TfrmSalesHistory* SalesHistoryScreen() const { return FSalesHistory; }
  TfrmDailyQuickReport* QuickReportScreen() const { return FQuickReport; }
  TfrmMenuManagement* MenuManagementScreen() const { return FMenuManagement; }
  TfrmCouponManagement* CouponsScreen() const { return FCoupons; }
  TfrmTableManagement* TableManagementScreen() const { return FTableManagement; }
  TfrmSalesAiAssistant* AiAssistantScreen() const { return FAiAssistant; }
  QWidget* ScreenWidget(TAppScreen screen) const;

  uint8_t ReturnScreen() const { return FReturnScreen; }
  bool TablesDirty() const { return FTablesDirty; }
  bool OrdersDirty() const { return FOrdersDirty; }
  bool SalesCatalogDirty() const { return FSalesCatalogDirty; }
  // The side-menu item highlighted for the current screen (0: none).
  int SideMenuActiveItem() const { return FSideMenuActiveItem; }
  bool SideMenuWatchInstalled() const { return FSideMenuWatch; }
  bool UpdatesArmed() const { return FUpdatesArmed; }
  bool ServicesStarted() const { return FServicesStarted; }
  bool StartupWarningShown() const { return FStartupWarningShown; }

  // ---- sign-in and account area ----
  // True when signed in (already, or now); false with the server's error
  // text, or an empty one when the dialog was cancelled.
  bool EnsureServerLogin(std::string& errorText);
  void AfterServerSignIn();
  void HandleSideMenuLoginLogout();
  void HandleSideMenuSocialLogin(const std::string& provider);
  void HandleSideMenuWebAdmin();
  void HandleSideMenuRemoteHelp();
  void HandleSettingsSessionChanged();
  void HandleSettingsLoginRequest();
  void RefreshAccountArea();

  // ---- header ----
  // The widest of the badge's caption and the candidates in its font, plus padding.
  int MeasureBadgeWidth(TAppTileButton* badge, const std::vector<std::string>& candidates) const;
  void ForceChannelAuthRefresh();
  void HandleChannelLoginBadgeClick();
  void HandleQueueBadgeClick();
  void HandleUpdateButtonClick();

  // ---- program updates and operator notices ----
  // The side menu's forced check.
  void HandleSideMenuUpdateCheck();
  void RefreshUpdateButton();
  void StartUpdateDownload(const TAppUpdateCheckResult& release);
  void NoteAvailableRelease(const TAppUpdateCheckResult& release);
  void PromptInstallVerifiedUpdate(const std::string& version, const std::string& installerPath,
                                   const std::string& notes);
  // True when the installer started; the window then closes through its close steps.
  bool LaunchUpdateInstaller(const std::string& version, const std::string& installerPath, const std::string& notes);
  // 0 none, 1 available, 2 downloading, 3 ready to install, 4 failed.
  uint8_t UpdateState() const { return FUpdateState; }
  const std::string& InstallerPath() const { return FInstallerPath; }
  uint64_t RequiredPromptSnoozeUntil() const { return FRequiredPromptSnoozeUntil; }
  // The floating guest order panel, made on first need.
  void EnsureGuestOrderPanel();
  int GuestOrderPanelRequests() const { return FGuestOrderPanelRequests; }

  // ---- guest QR alerts ----
  void FlashForAttention();
  void EnsureQrDeskQueuePanel();
  void HandleGuestOrderAccept(const TGuestApprovalItem& item);
  void HandleGuestOrderDecline(const TGuestApprovalItem& item, int reasonIndex);
  void HandleGuestOrderOpenTable(const std::string& tableId);
  void ConfirmAcceptAllGuestOrders();
  // No modal window is open over the main window.
  bool IsModalFree() const;
  TGuestOrderPanel* GuestOrderPanel() const { return FGuestOrderPanel; }
  TQrDeskQueuePanel* QrDeskQueuePanel() const { return FQrDeskQueuePanel; }
  uint64_t GuestRealertDue() const { return FGuestRealertDue; }
  uint64_t GuestRepeatDue() const { return FGuestRepeatDue; }

  // ---- payment recovery and notices ----
  void ShowPaymentRecoveryMenu();
  bool FindRecoveryAttempt(const std::string& attemptId, TRecoveryAttemptSummary& summary);
  void HandleRecoveryOpenOrder(const std::string& attemptId);
  void HandleRecoveryEnterApproval(const std::string& attemptId);
  void HandleRecoveryMarkChecked(const std::string& attemptId);
  void ShowToast(const std::string& text, bool isError, bool sticky);
  void PositionToast();
  void HideToast();
  void HandleToastClick();
  // The toast timer's tick: hides the toast once its time on the clock is up.
  void ToastTimerTick();
  bool ToastOpensFailures() const { return FToastOpensFailures; }
  void HandlePrintPoolFailure(const std::string& kind, const std::string& reference, const std::string& message);
  void HandleHubKitchenPrintFailed(const std::string& tableLabel, const std::string& detail);
  void HandleInterimBillPrinted(const TInterimBillNotice& notice, const std::string& requester);
  const std::vector<std::string>& CheckAttempts() const { return FCheckAttempts; }
  const std::vector<TRecoveryAttemptSummary>& RecoveryAttempts() const { return FRecoveryAttempts; }

  // Controls, by their names.
  TAppPanel* pnlRoot = nullptr;
  TAppPanel* pnlWorkspace = nullptr;
  TAppPanel* pnlOverlay = nullptr;
  TAppPanel* pnlOverlayEdge = nullptr;
  TAppPanel* pnlOverlayShade = nullptr;
  TfraSidebarMenu* fraSidebar = nullptr;
  TAppPanel* pnlHeader = nullptr;
  TAppPanel* pnlRightInfo = nullptr;
  TAppPanel* pnlClock = nullptr;
  QLabel* lblClock = nullptr;
  TAppPanel* pnlVersion = nullptr;
  QLabel* lblVersion = nullptr;
  TAppPanel* pnlMenuButton = nullptr;
  TAppTileButton* btnMenuButton = nullptr;
  TAppPanel* pnlNavSales = nullptr;
  TAppNavButton* btnNavSales = nullptr;
  TAppPanel* pnlNavTables = nullptr;
  TAppNavButton* btnNavTables = nullptr;
  TAppPanel* pnlNavOrders = nullptr;
  TAppNavButton* btnNavOrders = nullptr;
  TAppPanel* pnlHeaderDivider = nullptr;
  TAppTileButton* btnHeaderClock = nullptr;
  TAppTileButton* btnPaymentCheck = nullptr;
  // Failed prints waiting for a reprint: shown while there are any, opens their list.
  TAppTileButton* btnPrintFailures = nullptr;
  TAppTileButton* btnUpdate = nullptr;
  TAppTileButton* btnChannelLogin = nullptr;
  TAppTileButton* btnSubStatus = nullptr;
  TAppTileButton* btnGuestQueue = nullptr;
  QTimer* tmrClock = nullptr;
  QMenu* mnuPaymentRecovery = nullptr;
  TAppPanel* pnlToast = nullptr;
  QLabel* lblToast = nullptr;
  QTimer* tmrToast = nullptr;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Construct();
  void UnregisterHandlers();
  void HandleFormShow();
  void HandleFormResize();
  void PlaceOnConfiguredMonitor();
  void BuildHeaderBadges();
  void BuildSideMenu();
  void SetupNavButton(TAppNavButton* button, const std::string& caption, void (TfrmMain::*handler)());
  void ApplyNavCaptions();
  void ApplyScoreboardTheme();
  void ApplyStorybookTheme();
  void SetSideMenuClickWatch(bool on);
  bool HandleAppUserInput(QObject* watched, QEvent* event);
  bool HandleKeyPreview(QObject* watched, QEvent* event);
  void QueueStartupPaymentWarning();
  void ShowStartupPaymentWarning();
  void EnsureToast();
  void ApplyBadgeState(TAppTileButton* badge, std::string& applied, const std::string& state, bool visible,
                       const std::string& caption);

  // Navigation helpers.
  bool GuardSubApproval();
  void PrepareWorkHost();
  void HostWorkControl(QWidget* control);
  void HostFullWindow(QWidget* control);
  void EndNavInteraction();
  void AbortSalesScreenOpen(uint64_t start);
  void HideFullWindowScreens();
  bool IsSubTerminal() const;
  bool IsQrDeskMain() const;
  bool IsQrDeskTablesView() const;
  void RefreshGuestPanels(bool increased, int approvals, int calls);
  void EnsureTablesScreen();
  const char* ScreenLogName(uint8_t screen) const;

  // IJobSchedulerHost: what the timer asks of the window.
  void RefreshClock() override;
  void RefreshChannelAuthStatus() override;
  void RefreshSubPresence() override;
  void RefreshApprovalBadge() override;
  void WatchGuestQueue() override;
  void RefreshPaymentCheckBadge() override;
  void RefreshPrintFailureBadge();
  void OpenPrintFailureList();
  void PromptRequiredUpdate() override;
  void ShowOperatorNotice() override;
  bool UpdateNotesArmed() override { return FShowUpdateNotes; }
  void ShowPendingUpdateNotes() override;
  void CollectUpdateDownloadResult() override;
  void ShowUpdateCheckResult(const TAppUpdateCheckResult& result) override;
  std::string TerminalRoleText() override;
  void RefreshMenuSyncButtonIfShown() override;
  void ReloadMenuCatalogIfShown() override;
  void ReloadCouponScreenIfShown() override;
  void RefreshSalesHistoryUploadStatusIfShown() override;
  void RefreshSettingsDeliveryIfShown() override;
  bool IsSalesCartIdle() override;
  bool ReloadSalesCatalog() override;

  std::unique_ptr<IShellServices> FOwnServices;
  IShellServices* FServices = nullptr;
  std::unique_ptr<TMainJobScheduler> FScheduler;
  std::unique_ptr<TProductScanRouter> FScanRouter;
  TAppEventHook* FKeyPreview = nullptr;
  TAppEventHook* FClickWatch = nullptr;
  TAppEventHook* FMenuPanelClick = nullptr;

  QPointer<TfrmSalesMain> FSalesMain;
  bool FCloseWithoutAsking = false;
  QPointer<QWidget> FSignalClosedModal;  // the modal a terminate signal last closed
  bool FClosing = false;
  QPointer<TfrmTablesMain> FTablesMain;
  QPointer<TfrmOrdersMain> FOrdersMain;
  QPointer<TfrmSettings> FSettings;
  QPointer<TfrmSalesHistory> FSalesHistory;
  QPointer<TfrmDailyQuickReport> FQuickReport;
  QPointer<TfrmMenuManagement> FMenuManagement;
  QPointer<TfrmCouponManagement> FCoupons;
  QPointer<TfrmTableManagement> FTableManagement;
  QPointer<TfrmSalesAiAssistant> FAiAssistant;

  // Shell state.
  bool FFirstShowDone = false;
  bool FUpdatesArmed = false;
  bool FServicesStarted = false;
  bool FApplyingDisplayMode = false;
  bool FSideMenuWatch = false;
  bool FStartupWarningShown = false;
  bool FStartupWarningQueued = false;
  bool FInShow = false;
  // The update flow's: show the notes of a just-installed version.
  bool FShowUpdateNotes = false;
  uint8_t FUpdateState = 0;
  bool FHasPendingRelease = false;
  TAppUpdateCheckResult FPendingRelease;
  std::string FInstallerPath;
  bool FRequiredPromptOpen = false;
  uint64_t FRequiredPromptSnoozeUntil = 0;
  bool FNoticeOpen = false;

  // Navigation state.
  uint8_t FCurrentScreen = 0;
  uint8_t FReturnScreen = 0;
  bool FTablesDirty = true;
  bool FOrdersDirty = true;
  bool FSalesCatalogDirty = false;
  // The sales screen is taking an entry (inside its OpenWithContext).
  bool FOpeningSalesEntry = false;
  int FSideMenuActiveItem = 0;

  // Header badge state: what each refresh last applied.
  uint64_t FChannelAuthDue = 0;
  std::string FChannelAuthState;
  std::string FSubStatusState;
  std::string FQueueBadgeState;
  bool FSubStatusVisible = false;
  int FGuestOrderPanelRequests = 0;

  // Guest QR alerts.
  int FGuestQueueVersion = 0;
  int FGuestApprovalCount = 0;
  int FGuestCallCount = 0;
  uint64_t FGuestRealertDue = 0;
  uint64_t FGuestRepeatDue = 0;
  QPointer<TGuestOrderPanel> FGuestOrderPanel;
  QPointer<TQrDeskQueuePanel> FQrDeskQueuePanel;

  // Payment recovery and the notice toast.
  std::vector<std::string> FCheckAttempts;
  std::vector<TRecoveryAttemptSummary> FRecoveryAttempts;
  bool FToastOpensFailures = false;
  uint64_t FToastHideAt = 0;
};

}  // namespace varnel
