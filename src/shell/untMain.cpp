#include "shell/untMain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/PlatformSeams.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/startup/AppSingleInstance.h"
#include "coupons/ProductScanRouter.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "printing/OrderPrintSettingsService.h"
#include "screens/display/CustomerDisplayService.h"
#include "settings/screens/untSettings.h"
#include "shell/AppEventHook.h"
#include "ai/screens/untSalesAiAssistant.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

static_assert(WM_APP_DISPLAY_MODE_CHANGED == kShellRelayoutMessage, "the display-mode module posts this message");

namespace {

constexpr TColor kShellBackground = 0xE8EEF5;
constexpr TColor kDividerColor = 0xCBD5E1;
constexpr TColor kScoreboardHeader = 0x2A2F9A;
constexpr TColor kStorybookHeader = 0xF7F4EB;
constexpr int kOverlayWidth = 321;
constexpr int kMenuIconIndex = 20;

constexpr TUiTextPair kNavSalesPair{"판매", "Sales"};
constexpr TUiTextPair kNavTablesPair{"테이블", "Tables"};
constexpr TUiTextPair kNavOrdersPair{"주문", "Orders"};

TAppPanel* NewPanel(QWidget* parent, const char* name, TColor color) {
  auto* panel = NewNamedPanel(parent, name, color);
  panel->show();
  return panel;
}

QLabel* NewLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  DisableLabelAccelChar(label);
  return label;
}

}  // namespace

// ---- construction ----

TfrmMain::TfrmMain(IShellServices* services, QWidget* parent) : QMainWindow(parent) {
  LogLine("Main.Create: begin");
  if (!services) {
    FOwnServices = std::make_unique<TShellServices>();
    services = FOwnServices.get();
  }
  FServices = services;
  FScheduler = std::make_unique<TMainJobScheduler>(*FServices, *this);
  setObjectName("frmMain");
  // The designed form: a second copy looks for this exact title.
  setWindowTitle("Varnel AI");
  resize(FixedShellWidth, FixedShellHeight);
  LogLine("Main.Create: after inherited");
  try {
    Construct();
  } catch (...) {
    // The half-built window leaves nothing registered behind.
    UnregisterHandlers();
    throw;
  }
  LogLine("Main.Create: done");
}

void TfrmMain::Construct() {
  TAppSingleInstance::PublishMainWindow(static_cast<uint64_t>(winId()));
  SetApplicationMainForm(this);
  try {
    LoadAppLangFromDb();
  } catch (const std::exception& e) {
    SetAppLang(TAppLang::English);
    LogLine(std::string("Main language fallback: ") + e.what());
  }
  LogLine("Main.Create: after LoadAppLangFromDb lang=" + AppLangCode(GetAppLang()));
  try {
    LoadUiTheme();
  } catch (const std::exception& e) {
    LogLine(std::string("Main theme fallback to Classic: ") + e.what());
  }
  setFont(MakeUiFont(10, false));
  // The update flow's fields: the first automatic check after start.
  FShowUpdateNotes = false;
  FScheduler->SetUpdateCheckKind(1);

  LogLine("Main.Create: before InitializeShellLayout");
  InitializeShellLayout();
  LogLine("Main.Create: after InitializeShellLayout");
  WireEvents();

  FServices->SetOnHubTablesChanged([this] { HandleHubTableBoardChanged(); });
  FServices->SetOnInterimBillPrinted([this](const TInterimBillNotice& notice, const std::string& requester) {
    HandleInterimBillPrinted(notice, requester);
  });
  FServices->SetOnHubKitchenPrintFailed(
      [this](const std::string& table, const std::string& error) { HandleHubKitchenPrintFailed(table, error); });
  FServices->SetPrintFailureHandler(
      [this](const std::string& kind, const std::string& ref, const std::string& message) {
        HandlePrintPoolFailure(kind, ref, message);
      });
  try {
    FServices->RecoverUnprintedPrintJobs();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.Create: unprinted kitchen tickets: ") + e.what());
  }
  try {
    FServices->ApplyPrinterStatusCheckSetting();
  } catch (...) {
  }
  SetAppNavigator(this);

  FReturnScreen = 0;
  FTablesDirty = true;
  FOrdersDirty = true;
  FSalesCatalogDirty = false;
  FScheduler->InitCountdowns();

  LogLine("Main.Create: before ShowSalesScreen");
  if (TMultiPosDeviceRegistryService::NeedsApproval()) {
    if (IsSubTerminal()) FReturnScreen = 1;
    ShowSettingsScreen();
    if (FSettings) FSettings->ShowSection(7);
  } else {
    ChooseStartScreen();
  }
  LogLine("Main.Create: after ShowSalesScreen");
  RefreshPaymentCheckBadge();
  FScheduler->Countdowns().PaymentCheck = TMainJobScheduler::kPaymentCheckSec;
  DisableAccelCharsRecursive(this);
}

TfrmMain::~TfrmMain() {
  const uint64_t start = GetTickCount64();
  LogLine("Main.Destroy: begin");
  FScanRouter.reset();
  SetSideMenuClickWatch(false);
  // The failures handed over so far are stored and told while the window
  // can still tell them; the pool's own teardown follows at program end.
  try {
    if (FServices) FServices->DrainPrintFailures();
  } catch (const std::exception& e) {
    LogLine(std::string("Main.Destroy: print failures: ") + e.what());
  }
  UnregisterHandlers();
  if (tmrClock) tmrClock->stop();
  if (tmrToast) tmrToast->stop();
  // The screens and controls go now, so that the last line counts them in.
  if (QWidget* root = takeCentralWidget()) delete root;
  pnlRoot = nullptr;
  FScheduler.reset();
  LogElapsed("Main.Destroy: done", start);
}

void TfrmMain::UnregisterHandlers() {
  if (FKeyPreview) {
    qApp->removeEventFilter(FKeyPreview);
    delete FKeyPreview;
    FKeyPreview = nullptr;
  }
  if (FServices) {
    FServices->SetOnHubTablesChanged(nullptr);
    FServices->SetOnInterimBillPrinted(nullptr);
    FServices->SetOnHubKitchenPrintFailed(nullptr);
    FServices->SetPrintFailureHandler(nullptr);
    FServices->SetOnAvatarReady(nullptr);
  }
  if (&AppNavigator() == static_cast<IAppNavigator*>(this)) SetAppNavigator(nullptr);
  if (ApplicationMainForm() == this) SetApplicationMainForm(nullptr);
}

void TfrmMain::InitializeShellLayout() {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowState(Qt::WindowNoState);

  pnlRoot = NewPanel(this, "pnlRoot", kShellBackground);
  setCentralWidget(pnlRoot);
  pnlHeader = NewPanel(pnlRoot, "pnlHeader", 0xFFFFFF);
  pnlHeader->resize(pnlHeader->width(), 60);
  SetAlign(pnlHeader, TAlign::Top);
  pnlWorkspace = NewPanel(pnlRoot, "pnlWorkspace", kShellBackground);
  SetAlign(pnlWorkspace, TAlign::Client);
  pnlOverlay = NewPanel(pnlRoot, "pnlOverlay", kShellBackground);
  SetControlBounds(pnlOverlay, 0, 0, kOverlayWidth, FixedShellHeight);
  SetAnchors(pnlOverlay, akLeft | akTop | akBottom);
  pnlOverlay->hide();
  pnlOverlayEdge = NewPanel(pnlOverlay, "pnlOverlayEdge", kDividerColor);
  pnlOverlayEdge->resize(1, pnlOverlayEdge->height());
  SetAlign(pnlOverlayEdge, TAlign::Right);

  // In the order they line up: the divider and the right block first, then
  // left to right the menu button and the three tabs.
  pnlHeaderDivider = NewPanel(pnlHeader, "pnlHeaderDivider", kDividerColor);
  pnlHeaderDivider->resize(pnlHeaderDivider->width(), 1);
  SetAlign(pnlHeaderDivider, TAlign::Bottom);
  pnlRightInfo = NewPanel(pnlHeader, "pnlRightInfo", 0xFFFFFF);
  pnlRightInfo->resize(220, pnlRightInfo->height());
  SetAlign(pnlRightInfo, TAlign::Right);
  pnlClock = NewPanel(pnlRightInfo, "pnlClock", 0xF3F4F6);
  lblClock = NewLabel(pnlClock, "lblClock");
  pnlVersion = NewPanel(pnlRightInfo, "pnlVersion", 0xF3F4F6);
  lblVersion = NewLabel(pnlVersion, "lblVersion");
  pnlClock->hide();
  pnlVersion->hide();
  lblClock->hide();
  lblVersion->hide();

  pnlMenuButton = NewPanel(pnlHeader, "pnlMenuButton", 0xFFFFFF);
  pnlMenuButton->resize(68, pnlMenuButton->height());
  SetAlign(pnlMenuButton, TAlign::Left);
  btnMenuButton = new TAppTileButton(pnlMenuButton);
  btnMenuButton->setObjectName("btnMenuButton");
  SetAlign(btnMenuButton, TAlign::Client);
  btnMenuButton->setCursor(Qt::PointingHandCursor);
  btnMenuButton->show();
  auto navPanel = [this](const char* panelName, const char* buttonName, TAppPanel*& panel, TAppNavButton*& button) {
    panel = NewPanel(pnlHeader, panelName, 0xFFFFFF);
    panel->resize(182, panel->height());
    SetAlign(panel, TAlign::Left);
    button = new TAppNavButton(panel);
    button->setObjectName(buttonName);
    SetAlign(button, TAlign::Client);
    button->show();
  };
  navPanel("pnlNavSales", "btnNavSales", pnlNavSales, btnNavSales);
  navPanel("pnlNavTables", "btnNavTables", pnlNavTables, btnNavTables);
  navPanel("pnlNavOrders", "btnNavOrders", pnlNavOrders, btnNavOrders);
  ApplyHeaderSpacing();

  btnMenuButton->SetCaption(QString());
  btnMenuButton->SetImages(UiAssets().DarkIcons);
  btnMenuButton->SetImageIndex(kMenuIconIndex);
  btnMenuButton->SetTextColor(0x3B82F6);
  btnMenuButton->SetBaseColor(0xFFFFFF);
  btnMenuButton->SetHoverColor(0xF3F4F6);
  btnMenuButton->SetPressedColor(0xE5E7EB);
  btnMenuButton->SetBorderColor(0xFFFFFF);
  btnMenuButton->SetCornerRadius(18);
  btnMenuButton->SetCenterText(true);
  btnMenuButton->SetIconSpacing(0);

  BuildHeaderBadges();
  RefreshClock();
  SetupNavButton(btnNavSales, UiText(kNavSalesPair), &TfrmMain::HandleNavSalesClick);
  SetupNavButton(btnNavTables, UiText(kNavTablesPair), &TfrmMain::HandleNavTablesClick);
  SetupNavButton(btnNavOrders, UiText(kNavOrdersPair), &TfrmMain::HandleNavOrdersClick);
  LayoutHeader();
  LayoutSideMenu();
  BuildSideMenu();
  if (IsScoreboardTheme())
    ApplyScoreboardTheme();
  else if (IsStorybookTheme())
    ApplyStorybookTheme();
  RefreshNavHighlight();
}

void TfrmMain::SetupNavButton(TAppNavButton* button, const std::string& caption, void (TfrmMain::*handler)()) {
  button->SetCaption(ToQ(caption));
  button->SetNormalColor(0xFFFFFF);
  button->SetActiveColor(0xFFFFFF);
  button->SetHoverFillColor(0xF3F4F6);
  button->SetUnderlineColor(0x3B82F6);
  button->setFont(MakeUiFont(12, false));
  button->setCursor(Qt::PointingHandCursor);
  button->OnClick = [this, handler](TAppBaseButton*) { (this->*handler)(); };
}

void TfrmMain::WireEvents() {
  FScheduler->SeedRandom(GetTickCount64());
  btnMenuButton->OnClick = [this](TAppBaseButton*) { ToggleSideMenu(); };
  FMenuPanelClick = new TAppEventHook(pnlMenuButton, [this](QObject* watched, QEvent* e) {
    if (watched == pnlMenuButton && e->type() == QEvent::MouseButtonRelease) ToggleSideMenu();
    return false;
  });
  pnlMenuButton->installEventFilter(FMenuPanelClick);
  if (!tmrClock) {
    tmrClock = new QTimer(this);
    tmrClock->setObjectName("tmrClock");
    connect(tmrClock, &QTimer::timeout, this, &TfrmMain::ClockTimerTick);
  }
  tmrClock->setInterval(1000);
  tmrClock->start();
  // The window sees keys before the focused control.
  if (!FKeyPreview) {
    FKeyPreview = new TAppEventHook(nullptr, [this](QObject* w, QEvent* e) { return HandleKeyPreview(w, e); });
    qApp->installEventFilter(FKeyPreview);
  }
  if (!FScanRouter)
    FScanRouter = std::make_unique<TProductScanRouter>(
        [this](TProductScanRouter*, const std::string& code) { HandleBarcodeScanned(code); });
  ClockTimerTick();
}

void TfrmMain::BringToFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

// ---- events ----

bool TfrmMain::event(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    case WM_APP_DISPLAY_MODE_CHANGED:
      HandleDisplayModeChanged();
      return true;
    case WM_APP_STARTUP_PAYMENT_WARNING:
      ShowStartupPaymentWarning();
      return true;
    default:
      return QMainWindow::event(event);
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window coming back from the task bar, or shown again by the display
  // mode changing its frame, is no new show.
  if (!event->spontaneous() && !FApplyingDisplayMode) HandleFormShow();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  HandleFormResize();
}

void TfrmMain::HandleFormShow() {
  // Applying the display mode may show the window again.
  if (FInShow) return;
  FInShow = true;
  struct TLeave {
    bool& flag;
    ~TLeave() { flag = false; }
  } leave{FInShow};
  if (!FFirstShowDone) {
    FFirstShowDone = true;
    PlaceOnConfiguredMonitor();
  }
  ApplyDisplayMode();
  TCustomerDisplayService::ApplyMonitorSetting();
  QueueStartupPaymentWarning();
  if (!FUpdatesArmed) {
    FUpdatesArmed = true;
    FShowUpdateNotes = true;
    FScheduler->ArmFirstUpdateCheck();
  }
  FServices->ReportLaunch();
  FServices->NoteCopurchaseStart();
  ScheduleSyncs(0, 120);
  if (FServices->IsServerLoggedIn()) FServices->PushStoreCurrency();
  FServices->StartChannelAutoCollect();
  if (!FServicesStarted) {
    FServicesStarted = true;
    FServices->StartMultiPosCoordinator();
    FServices->StartDailyBackup();
  }
}

void TfrmMain::PlaceOnConfiguredMonitor() {
  const int n = TStoreContextService::GetMainPosMonitor();
  if (n < 1) return;
  const std::vector<TMonitorInfo> monitors = GetMonitors();
  if (static_cast<int>(monitors.size()) < n) return;
  // Never on the customer display's monitor.
  if (TStoreContextService::GetCustomerDisplayMonitor() == n) return;
  const TRect& area = monitors[static_cast<size_t>(n - 1)].WorkArea;
  setGeometry(area.Left, area.Top, std::min(width(), area.Width()), std::min(height(), area.Height()));
}

void TfrmMain::HandleFormResize() {
  if (!pnlRoot) return;
  LayoutHeader();
  LayoutSideMenu();
  // The guest order panel keeps to the bottom-right corner of the new size.
  if (FGuestOrderPanel) FGuestOrderPanel->DockBottomRight();
  PositionToast();
}

// ---- start screen, role and display mode ----

bool TfrmMain::IsSubTerminal() const { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

bool TfrmMain::IsQrDeskMain() const {
  return TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && TStoreContextService::IsQrDeskShellMode();
}

void TfrmMain::ChooseStartScreen() {
  const bool qrDesk = IsQrDeskMain();
  ApplyRoleNavigation();
  const std::string start = qrDesk ? std::string("tables") : TStoreContextService::GetStartupScreen();
  if (IsSubTerminal()) {
    // A sub terminal never starts in the counter sales screen.
    if (start == "orders") {
      FReturnScreen = 2;
      ShowOrdersScreen(false);
    } else {
      FReturnScreen = 1;
      ShowTablesScreen(false);
    }
    return;
  }
  if (start == "tables") {
    ShowTablesScreen(false);
    // On the QR desk the queue panel joins the tables screen when the guest
    // queue changes (WatchGuestQueue).
  } else if (start == "orders") {
    ShowOrdersScreen(false);
  } else {
    ShowCounterSalesScreen();
  }
}

void TfrmMain::ApplyRoleNavigation() {
  const bool hide = IsQrDeskMain();
  pnlNavSales->setVisible(!hide);
  btnNavSales->setVisible(!hide);
  LayoutHeader();
}

void TfrmMain::ApplyDisplayMode() {
  if (FApplyingDisplayMode) return;
  FApplyingDisplayMode = true;
  struct TLeave {
    bool& flag;
    ~TLeave() { flag = false; }
  } leave{FApplyingDisplayMode};
  ApplyShellDisplayMode(this);
}

void TfrmMain::ReapplyShellLayout() {
  ApplyDisplayMode();
  ApplyRoleNavigation();
  LayoutHeader();
  LayoutSideMenu();
}

void TfrmMain::HandleDisplayModeChanged() { ReapplyShellLayout(); }

// ---- header ----

void TfrmMain::ApplyNavCaptions() {
  btnNavSales->SetCaption(ToQ(UiText(kNavSalesPair)));
  btnNavTables->SetCaption(ToQ(UiText(kNavTablesPair)));
  btnNavOrders->SetCaption(ToQ(UiText(kNavOrdersPair)));
}

void TfrmMain::RefreshNavHighlight() {
  btnNavSales->SetActive(FCurrentScreen == 0);
  btnNavTables->SetActive(FCurrentScreen == 1);
  btnNavOrders->SetActive(FCurrentScreen == 2);
  const bool workScreen = FCurrentScreen <= 2;
  TColor root = kShellBackground;
  if (IsScoreboardTheme() && workScreen)
    root = kScoreboardHeader;
  else if (IsStorybookTheme() && workScreen)
    root = kStorybookHeader;
  pnlRoot->SetColor(root);
}

void TfrmMain::SyncSideMenuSelection() {
  switch (FCurrentScreen) {
    case 4: FSideMenuActiveItem = 1; break;
    case 5: FSideMenuActiveItem = 2; break;
    case 6: FSideMenuActiveItem = 5; break;
    case 7: FSideMenuActiveItem = 6; break;
    case 8: FSideMenuActiveItem = 7; break;
    case 3: FSideMenuActiveItem = 8; break;
    case 9: FSideMenuActiveItem = 9; break;
    default: FSideMenuActiveItem = 0; break;
  }
  if (fraSidebar) fraSidebar->SetActiveItem(FSideMenuActiveItem);
}

void TfrmMain::ApplyScoreboardTheme() {
  const TColor header = kScoreboardHeader;
  pnlRoot->SetColor(header);
  for (TAppPanel* p : {pnlHeader, pnlRightInfo, pnlMenuButton, pnlNavSales, pnlNavTables, pnlNavOrders})
    p->SetColor(header);
  pnlHeaderDivider->SetColor(header);
  pnlOverlayEdge->SetColor(0x5A60CA);
  ApplyScoreboardButtonColors(btnMenuButton, header, 0x363CB0, 0x464CC4, header, 0xFFFFFF);
  ApplyScoreboardIconLists(btnMenuButton);
  for (TAppNavButton* tab : {btnNavSales, btnNavTables, btnNavOrders}) {
    tab->SetNormalColor(header);
    tab->SetActiveColor(header);
    tab->SetHoverFillColor(0x363CB0);
    tab->SetBorderColor(header);
    tab->SetUnderlineColor(0xFFFFFF);
    tab->SetActiveTextColor(0xFFFFFF);
    tab->SetNormalTextColor(0xD4D6F6);
  }
  const std::pair<TAppTileButton*, TColor> badges[] = {
      {btnHeaderClock, 0xFFFFFF}, {btnSubStatus, 0xD4D6F6}, {btnGuestQueue, 0xFFA630}};
  for (const auto& [b, text] : badges) ApplyScoreboardButtonColors(b, 0x363CB0, 0x363CB0, 0x363CB0, 0x363CB0, text);
  ApplyScoreboardButtonColors(btnPaymentCheck, 0xD63A30, 0xB8322A, 0x9E2A23, 0xD63A30, 0xFFFFFF);
  ApplyScoreboardButtonColors(btnPrintFailures, 0xD63A30, 0xB8322A, 0x9E2A23, 0xD63A30, 0xFFFFFF);
  ApplyScoreboardButtonColors(btnChannelLogin, header, 0x363CB0, 0x464CC4, 0xFFA630, 0xFFA630);
}

void TfrmMain::ApplyStorybookTheme() {
  const TColor header = kStorybookHeader;
  pnlRoot->SetColor(header);
  for (TAppPanel* p : {pnlHeader, pnlRightInfo, pnlMenuButton, pnlNavSales, pnlNavTables, pnlNavOrders})
    p->SetColor(header);
  pnlHeaderDivider->SetColor(0x97897B);
  pnlOverlayEdge->SetColor(0x2E2620);
  ApplyStorybookNormalStyle(btnMenuButton);
  btnMenuButton->SetImages(UiAssets().DarkIcons);
  for (TAppNavButton* tab : {btnNavSales, btnNavTables, btnNavOrders}) {
    tab->SetNormalColor(header);
    tab->SetActiveColor(header);
    tab->SetHoverFillColor(0xE2D9C8);
    tab->SetBorderColor(header);
    tab->SetUnderlineColor(0x2E2620);
    tab->SetActiveTextColor(0x1C1714);
    tab->SetNormalTextColor(0x5E554D);
  }
  const std::pair<TAppTileButton*, TColor> badges[] = {
      {btnHeaderClock, 0x1C1714}, {btnSubStatus, 0x5E554D}, {btnGuestQueue, 0x8F4E00}};
  for (const auto& [b, text] : badges) ApplyStorybookButtonColors(b, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, text);
  ApplyStorybookButtonColors(btnPaymentCheck, 0xFA847D, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x1C1714);
  ApplyStorybookButtonColors(btnPrintFailures, 0xFA847D, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x1C1714);
  ApplyStorybookButtonColors(btnChannelLogin, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x8F4E00);
}

// ---- side menu ----

void TfrmMain::BuildSideMenu() {
  pnlOverlayShade = NewPanel(pnlOverlay, "pnlOverlayShade", 0xD2D6D9);
  pnlOverlayShade->setCursor(Qt::PointingHandCursor);
  SetAlign(pnlOverlayShade, TAlign::Client);
  pnlOverlayShade->hide();
  pnlOverlayShade->installEventFilter(new TAppEventHook(pnlOverlayShade, [this](QObject*, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) HideSideMenu();
    return false;
  }));
  SetAlign(pnlOverlayEdge, TAlign::Right);
  pnlOverlayEdge->raise();
  fraSidebar = new TfraSidebarMenu(pnlOverlay);
  SetAlign(fraSidebar, TAlign::Client);
  fraSidebar->show();
  fraSidebar->SetRemoteHelpSupported(FServices->IsRemoteHelpSupported());
  fraSidebar->Initialize();
  fraSidebar->SetHeaderTexts(UiText("기본 메뉴", "Main Menu"),
                             UiText("로그인하고 더 많은 기능 사용해 보세요", "Sign in to unlock more features"));
  TfraSidebarMenu& m = *fraSidebar;
  m.OnCloseClick = [this] { ToggleSideMenu(); };
  m.OnHistoryClick = [this] { HandleSideMenuHistory(); };
  m.OnQuickReportClick = [this] { HandleSideMenuQuickReport(); };
  m.OnShiftOpenClick = [this] { HandleSideMenuShiftOpen(); };
  m.OnShiftCloseClick = [this] { HandleSideMenuShiftClose(); };
  m.OnMenuClick = [this] { HandleSideMenuMenu(); };
  m.OnCouponClick = [this] { HandleSideMenuCoupons(); };
  m.OnTableManagementClick = [this] { HandleSideMenuTableManagement(); };
  m.OnSettingsClick = [this] { HandleSideMenuSettings(); };
  m.OnAiAssistantClick = [this] { HandleSideMenuAiAssistant(); };
  m.OnLoginLogoutClick = [this] { HandleSideMenuLoginLogout(); };
  m.OnWebAdminClick = [this] { HandleSideMenuWebAdmin(); };
  m.OnSocialLoginClick = [this](const std::string& provider) { HandleSideMenuSocialLogin(provider); };
  m.OnLanguageChanged = [this] { HandleLanguageChanged(); };
  m.OnUpdateClick = [this] { HandleSideMenuUpdateCheck(); };
  m.OnRemoteHelpClick = [this] { HandleSideMenuRemoteHelp(); };
  fraSidebar->raise();
  FServices->SetOnAvatarReady([this] { RefreshAccountArea(); });
  RefreshAccountArea();
}

void TfrmMain::LayoutSideMenu() {
  if (!pnlOverlay) return;
  SetControlBounds(pnlOverlay, 0, 0, kOverlayWidth, pnlRoot->contentsRect().height());
  if (pnlOverlayShade) pnlOverlayShade->hide();
  SetAlign(pnlOverlayEdge, TAlign::Right);
  pnlOverlayEdge->raise();
  if (fraSidebar) fraSidebar->raise();
}

void TfrmMain::ShowSideMenu() {
  LayoutSideMenu();
  pnlOverlay->show();
  pnlOverlay->raise();
  if (fraSidebar) fraSidebar->raise();
  SetSideMenuClickWatch(true);
  SyncSideMenuSelection();
}

void TfrmMain::HideSideMenu() {
  SetSideMenuClickWatch(false);
  if (pnlOverlay) pnlOverlay->hide();
}

void TfrmMain::ToggleSideMenu() {
  if (pnlOverlay->isVisible())
    HideSideMenu();
  else
    ShowSideMenu();
}

void TfrmMain::SetSideMenuClickWatch(bool on) {
  if (on == FSideMenuWatch) return;
  FSideMenuWatch = on;
  if (on) {
    FClickWatch = new TAppEventHook(nullptr, [this](QObject* w, QEvent* e) { return HandleAppUserInput(w, e); });
    qApp->installEventFilter(FClickWatch);
  } else if (FClickWatch) {
    qApp->removeEventFilter(FClickWatch);
    // It may be the filter running right now.
    FClickWatch->deleteLater();
    FClickWatch = nullptr;
  }
}

bool TfrmMain::HandleAppUserInput(QObject*, QEvent* event) {
  if (!pnlOverlay || !pnlOverlay->isVisible()) return false;
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QPoint at = mouse->globalPosition().toPoint();
  auto inside = [&at](QWidget* w) {
    return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(at);
  };
  if (inside(fraSidebar) || inside(btnMenuButton)) return false;
  HideSideMenu();
  return false;
}

// ---- keyboard ----

bool TfrmMain::HandleKeyPreview(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  // Once per key: where it is delivered first, not again as it goes up.
  QWidget* focus = QApplication::focusWidget();
  QWidget* first = focus && focus->window() == this ? focus : this;
  if (widget != first) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape && HandleFormKeyDown(27)) return true;
  const QString text = key->text();
  if (text.isEmpty()) return false;
  bool consumed = false;
  for (char32_t ch : text.toUcs4()) consumed = HandleFormKeyPress(ch) || consumed;
  return consumed;
}

bool TfrmMain::HandleFormKeyDown(int key) {
  if (key != 27) return false;
  if (pnlOverlay->isVisible()) {
    HideSideMenu();
    return true;
  }
  if (LoadShellDisplayMode() == TShellDisplayMode::Borderless) {
    SaveShellDisplayMode(TShellDisplayMode::WorkArea);
    ReapplyShellLayout();
    AppShowMessage(UiText("화면 표시를 「화면 채우기」로 전환했습니다.", "Display mode switched to Fill the screen."));
    return true;
  }
  return false;
}

bool TfrmMain::IsTextInputFocused() const {
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
         qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QComboBox*>(focus) ||
         qobject_cast<QAbstractSpinBox*>(focus);
}

bool TfrmMain::HandleFormKeyPress(char32_t ch) {
  if (!FScanRouter) return false;
  if (!TOrderPrintSettingsService::GetProductBarcodeSaleEnabled()) return false;
  if (FCurrentScreen != 0 || !FSalesMain || !FSalesMain->isVisible()) return false;
  if (IsSubTerminal() || IsTextInputFocused() || pnlOverlay->isVisible()) return false;
  FScanRouter->HandleKey(ch);
  return ch == 13 || ch == 10;
}

void TfrmMain::HandleBarcodeScanned(const std::string& code) {
  if (FCurrentScreen == 0 && FSalesMain && FSalesMain->isVisible()) FSalesMain->HandleProductBarcode(code);
}

// ---- language ----

void TfrmMain::HandleLanguageChanged() {
  const std::string lang = AppLangCode(GetAppLang());
  LogLine("[i18n] language change begin lang=" + lang);
  ApplyLanguageStrings();
  FlushTranslateStats("after-language-change");
  LogLine("[i18n] language change end lang=" + lang);
}

void TfrmMain::ApplyLanguageStrings() {
  const TTranslateSample sample = BeginTranslateSample();
  const uint64_t total = GetTickCount64();
  auto step = [](const char* tag, const std::function<void()>& run) {
    const uint64_t t = GetTickCount64();
    run();
    LogElapsed(std::string("[i18n] ApplyLanguageStrings: ") + tag, t);
  };
  step("sidebar", [&] {
    ApplyNavCaptions();
    if (fraSidebar) {
      fraSidebar->ApplyTexts();
      RefreshAccountArea();
    }
  });
  step("sales-history", [&] {
    if (FSalesHistory) FSalesHistory->ApplyLanguageStrings();
  });
  step("quick-report", [&] {
    if (FQuickReport) FQuickReport->RefreshReport();
  });
  step("menu-mgmt", [&] {
    if (FMenuManagement) FMenuManagement->ApplyLanguageStrings();
  });
  step("table-mgmt", [&] {
    if (FTableManagement) FTableManagement->ApplyLanguageStrings();
  });
  step("settings", [&] {
    if (FSettings) FSettings->ApplyLanguageStrings();
  });
  step("orders", [&] {
    if (FOrdersMain) FOrdersMain->ApplyLanguageStrings();
  });
  step("tables", [&] {
    if (FTablesMain) FTablesMain->ApplyLanguageStrings();
  });
  step("ai", [&] {
    if (FAiAssistant) FAiAssistant->ApplyLanguageStrings();
  });
  step("sales", [&] {
    if (FSalesMain) FSalesMain->RefreshLanguage();
  });
  RefreshClock();
  EndTranslateSample("Main.ApplyLanguageStrings", sample);
  LogElapsed("[i18n] ApplyLanguageStrings: TOTAL", total);
}

// ---- the one-second timer ----

void TfrmMain::ClockTimerTick() {
  try {
    FScheduler->Tick();
  } catch (const std::exception& e) {
    // Never out of the timer's handler.
    LogLine(std::string("Main.ClockTimerTick: ") + e.what());
  }
}

void TfrmMain::ScheduleSyncs(int base, int spread) { FScheduler->ScheduleSyncs(base, spread); }

int TfrmMain::NextSyncInterval() { return FScheduler->NextSyncInterval(); }

// What the timer asks of the window: the guest alerts are in untMainGuest.cpp,
// the update prompts and notices in untMainUpdates.cpp.

std::string TfrmMain::TerminalRoleText() { return IsSubTerminal() ? "order_sub" : "main"; }

void TfrmMain::RefreshMenuSyncButtonIfShown() {
  if (FMenuManagement && FMenuManagement->isVisible()) FMenuManagement->RefreshSyncButton();
}

void TfrmMain::ReloadMenuCatalogIfShown() {
  if (FMenuManagement && FMenuManagement->isVisible()) FMenuManagement->ReloadCatalog();
}

void TfrmMain::ReloadCouponScreenIfShown() {
  if (FCoupons && FCoupons->isVisible()) FCoupons->ReloadIfShowing();
}

void TfrmMain::RefreshSalesHistoryUploadStatusIfShown() {
  if (FSalesHistory && FSalesHistory->isVisible()) FSalesHistory->RefreshUploadStatus();
}

void TfrmMain::RefreshSettingsDeliveryIfShown() {
  if (FSettings && FSettings->isVisible()) FSettings->RefreshDeliverySectionIfShown();
}

bool TfrmMain::IsSalesCartIdle() { return !FSalesMain || FSalesMain->IsCartIdle(); }

bool TfrmMain::ReloadSalesCatalog() {
  if (!FSalesMain) return false;
  FSalesMain->LoadCatalog();
  return true;
}

}  // namespace varnel
