// The main window's sign-in flows, the side menu's account area, and the
// header: its status badges, their layout on a narrow window, and the clock.
#include <QFontMetrics>

#include <algorithm>
#include <memory>

#include "backoffice/AccountAvatarCache.h"
#include "backoffice/ServerAuthService.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "settings/screens/untSettings.h"
#include "shell/untMain.h"
#include "shell/untServerLoginDialog.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Signs the main window in to the server and keeps the side menu's account area and the header in
// step with live status. A new sign-in, by the login dialog or by a social provider, passes
// through AfterServerSignIn, and the handler then redraws the account area and the settings screen
// if there is one. The status refreshers turn what they find into a state string and leave a badge
// alone while that string is unchanged. On a change they set visibility and caption and call
// LayoutHeader, which measures the shown badges and places them from the right edge.
// BuildHeaderBadges has to run before there are badges to update.
constexpr uint64_t kChannelAuthEveryMs = 15000;
constexpr int kBadgeTop = 10;
constexpr int kBadgeHeight = 40;
constexpr int kBadgeGap = 8;
// Counted once on either side of the caption, so a text 100 pixels wide asks for 100 + 2 * 16 =
// 132.
constexpr int kBadgePadding = 16;
// Least width of the payment badge and of the print-failure badge alike.
constexpr int kPaymentBadgeWidth = 94;
constexpr int kUpdateBadgeWidth = 150;
constexpr int kChannelBadgeWidth = 150;
// A floor used twice in LayoutHeader: on the room said to be available and on the final width of
// the right-hand block.
constexpr int kMinRightInfoWidth = 220;

const TUiTextPair kMainMenu{"기본 메뉴", "Main Menu"};
const TUiTextPair kSignInSucceeded{"서버 로그인에 성공했습니다.", "Server login succeeded."};
// Ends in a colon and a space because the error text is appended directly to it.
const TUiTextPair kLoginFailed{"로그인 실패: ", "Login failed: "};
const TUiTextPair kNoSub{"서브 미연결", "No sub connected"};
const TUiTextPair kSubConnected{"서브 연결됨", "Sub connected"};
const TUiTextPair kSubOffline{"서브 끊김", "Sub offline"};
const TUiTextPair kSubsConnected{"서브 %d대 연결됨", "%d subs connected"};
const TUiTextPair kPendingApprovals{"승인 대기 %d", "%d pending approvals"};
const TUiTextPair kQrOrders{"QR 주문 확인 %d", "%d QR orders to confirm"};
const TUiTextPair kStaffCalls{"직원 호출 %d", "%d staff calls"};

// "BAEMIN" and "COUPANG_EATS" by their short Korean names; other codes as they are.
std::string ChannelLabel(const std::string& code) {
  if (code == "BAEMIN") return "배민";
  if (code == "COUPANG_EATS") return "쿠팡";
  return code;
}

}  // namespace

// ---- sign-in ----

bool TfrmMain::EnsureServerLogin(std::string& errorText) {
  // Emptied first so that callers can tell the two false results apart: an empty text means the
  // dialog was cancelled, a filled one carries the reason the login failed. A caller that finds
  // the session already signed in gets true without a dialog and without the follow-up work of
  // AfterServerSignIn.
  errorText.clear();
  if (FServices->IsServerLoggedIn()) return true;
  std::unique_ptr<TfrmServerLoginDialog> dialog(new TfrmServerLoginDialog(nullptr));
  std::string storeId, loginId, password;
  if (!dialog->Execute(storeId, loginId, password)) return false;
  // A social login has already been completed inside the dialog, so the typed credentials are not
  // sent in that case. Otherwise ServerLogin runs here and fills errorText when it fails.
  if (!dialog->SocialLoginDone && !FServices->ServerLogin(storeId, loginId, password, errorText)) return false;
  AfterServerSignIn();
  return true;
}

// Shared by the dialog login and the side menu's social login, so that both leave the same
// follow-up work behind. Work that must follow a new sign-in belongs here and not in one of the
// callers.
void TfrmMain::AfterServerSignIn() {
  // The first sales upload follows within 15 s.
  ScheduleSyncs(2, 13);
  FServices->PushStoreCurrency();
  FServices->RefreshRuntimePolicyNow();
}

// One menu entry serves both directions: signed in, it asks and logs out; signed out, it hands
// over to the same login path as the settings screen. Answering anything but Yes leaves the
// session as it is.
void TfrmMain::HandleSideMenuLoginLogout() {
  HideSideMenu();
  if (FServices->IsServerLoggedIn()) {
    if (AppMessageDlg(UiText("서버에서 로그아웃하시겠습니까?", "Log out from the server?"), mtConfirmation, mbYesNo, 0) !=
        mrYes)
      return;
    FServices->ServerLogout();
    RefreshAccountArea();
    // The settings screen is created on first use, so the pointer is null until someone has opened
    // it.
    if (FSettings) FSettings->RefreshIntegrationSection();
    return;
  }
  HandleSettingsLoginRequest();
}

// Reports the outcome of EnsureServerLogin. Success redraws both places that show the session
// before the message box opens, so they are already current behind it. A cancelled dialog leaves
// the error empty and is passed over in silence.
void TfrmMain::HandleSettingsLoginRequest() {
  std::string error;
  if (EnsureServerLogin(error)) {
    RefreshAccountArea();
    if (FSettings) FSettings->RefreshIntegrationSection();
    AppShowMessage(UiText(kSignInSucceeded));
  } else if (!error.empty()) {
    AppShowMessage(UiText(kLoginFailed) + error);
  }
}

// Skips the store login dialog and waits for the given provider directly. It does nothing when a
// session already exists, and an empty message after a failed wait is treated as a cancellation.
void TfrmMain::HandleSideMenuSocialLogin(const std::string& provider) {
  HideSideMenu();
  if (FServices->IsServerLoggedIn()) return;
  std::unique_ptr<TfrmSocialLoginWaitDialog> dialog(
      new TfrmSocialLoginWaitDialog(nullptr, TServerAuthService::ProviderDisplayName(provider), provider));
  std::string message;
  if (dialog->Execute(message)) {
    // Destroys the wait dialog now rather than at the end of the scope; otherwise it would live on
    // through the follow-up work and the success message.
    dialog.reset();
    AfterServerSignIn();
    RefreshAccountArea();
    if (FSettings) FSettings->RefreshIntegrationSection();
    AppShowMessage(UiText(kSignInSucceeded));
  } else if (!message.empty()) {
    AppShowMessage(UiText(kLoginFailed) + message);
  }
}

void TfrmMain::HandleSideMenuWebAdmin() {
  HideSideMenu();
  if (!OpenUrlInBrowser(TServerSessionService::GetBackofficeLoginUrl()))
    AppShowMessage(UiText("브라우저를 열 수 없습니다.", "Unable to open the web browser."));
}

void TfrmMain::HandleSideMenuRemoteHelp() {
  HideSideMenu();
  FServices->OpenRemoteHelp();
}

void TfrmMain::HandleSettingsSessionChanged() {
  RefreshAccountArea();
  if (FSettings) FSettings->RefreshIntegrationSection();
}

// Redraws the account area from the stored session. It is called after login, logout and session
// changes, and returns at once while the sidebar does not exist. Both branches write user info,
// header texts and login state, so nothing of the former session is left over after a logout.
void TfrmMain::RefreshAccountArea() {
  if (!fraSidebar) return;
  try {
    TServerSessionService::EnsureDefaults();
    const bool signedIn = FServices->IsServerLoggedIn();
    std::string ai;
    if (TServerSessionService::IsAiServerProxyMode())
      ai = signedIn ? UiText("AI: 서버 프록시", "AI: server proxy")
                    : UiText("AI: 서버 프록시 (로그인 필요)", "AI: server proxy (login required)");
    else
      ai = UiText("AI: 직접 Upstage", "AI: direct Upstage");
    if (signedIn) {
      const std::string storeId = TServerSessionService::GetServerStoreId();
      const std::string provider = TServerSessionService::GetSocialProvider();
      // A stored provider marks a social login, which has a display name and a cached avatar.
      // Without one, the store ID takes the place of the name and there is no picture.
      if (!provider.empty()) {
        std::string name = TServerSessionService::GetSocialDisplayName();
        if (name.empty()) name = UiText("관리자", "Admin");
        fraSidebar->SetUserInfo(name, storeId, TAccountAvatarCache::GetCachedAvatarPath(), provider);
      } else {
        fraSidebar->SetUserInfo("", UiTextFormat("매장 ID · %s", "Store ID · %s", {storeId}), "", "");
      }
      const std::string storeName = TServerSessionService::GetServerStoreName();
      fraSidebar->SetHeaderTexts(storeName.empty() ? UiText(kMainMenu) : storeName, UiText("로그인됨", "Logged In"));
      std::string loginId = TServerSessionService::GetLoginId();
      // A session without a login ID, shows the store ID instead of a blank.
      if (loginId.empty()) loginId = storeId;
      fraSidebar->SetLoginState(true, loginId, ai);
    } else {
      fraSidebar->SetHeaderTexts(UiText(kMainMenu),
                                 UiText("로그인하고 더 많은 기능 사용해 보세요", "Sign in to unlock more features"));
      fraSidebar->SetUserInfo("", "", "", "");
      fraSidebar->SetLastSignInMethod(TServerSessionService::GetLastLoginMethod());
      fraSidebar->SetLoginState(false, UiText("게스트", "Guest"), ai);
    }
  } catch (const std::exception& e) {
    // A failure is logged and shown in the header texts instead of leaving this method, so the
    // sign-in flows that call it can go on. User info and login state keep whatever they held when
    // the exception struck.
    LogLine(std::string("Sidebar auth status unavailable: ") + e.what());
    fraSidebar->SetHeaderTexts(UiText(kMainMenu), UiText("연결 상태 확인 불가", "Connection status unavailable"));
  }
}

// ---- header badges ----

void TfrmMain::BuildHeaderBadges() {
  // Each badge stays hidden until its status gives it something to say.
  auto badge = [this](TAppTileButton*& b, const char* name, int points, int radius, TColor base, TColor hover,
                      TColor pressed, TColor border, TColor text, bool hand) {
    // The pointer is taken by reference, so this test and the assignment below work on the member
    // itself. A second call therefore creates no second badge and merely sets the click handlers
    // again.
    if (b) return;
    b = new TAppTileButton(pnlRightInfo);
    b->setObjectName(name);
    b->setFont(MakeUiFont(points, true));
    b->SetCornerRadius(radius);
    b->SetBaseColor(base);
    b->SetHoverColor(hover);
    b->SetPressedColor(pressed);
    b->SetBorderColor(border);
    b->SetTextColor(text);
    b->SetCenterText(true);
    if (hand) b->setCursor(Qt::PointingHandCursor);
    b->hide();
  };
  // Neutral fill used for base, hover, pressed and border, which leaves those badges looking the
  // same under the pointer.
  constexpr TColor kBadge = 0xF3F4F6;
  badge(btnHeaderClock, "btnHeaderClock", 10, 20, kBadge, kBadge, kBadge, kBadge, 0x1F2937, false);
  badge(btnPaymentCheck, "btnPaymentCheck", 9, 18, 0xE4E7FD, 0xD1D7F8, 0xBEC7F3, 0xE4E7FD, 0x2F3BA3, false);
  badge(btnPrintFailures, "btnPrintFailures", 9, 18, 0xFDE4E4, 0xF8D1D1, 0xF3BEBE, 0xFDE4E4, 0xA32F2F, true);
  badge(btnUpdate, "btnUpdate", 9, 18, kBadge, kBadge, kBadge, kBadge, 0x1F2937, true);
  badge(btnChannelLogin, "btnChannelLogin", 9, 18, 0xFF8C1A, 0xE67700, 0xCC6600, 0xFF8C1A, 0xFFFFFF, true);
  badge(btnSubStatus, "btnSubStatus", 10, 20, kBadge, kBadge, kBadge, kBadge, 0x6B7280, true);
  badge(btnGuestQueue, "btnGuestQueue", 10, 20, kBadge, kBadge, kBadge, kBadge, 0xF59E0B, true);
  btnPaymentCheck->OnClick = [this](TAppBaseButton*) { ShowPaymentRecoveryMenu(); };
  btnPrintFailures->OnClick = [this](TAppBaseButton*) { OpenPrintFailureList(); };
  btnUpdate->OnClick = [this](TAppBaseButton*) { HandleUpdateButtonClick(); };
  btnChannelLogin->OnClick = [this](TAppBaseButton*) { HandleChannelLoginBadgeClick(); };
  // The sub-terminal badge and the queue badge share one handler, which decides by the waiting
  // guest requests and not by which badge was clicked.
  btnSubStatus->OnClick = [this](TAppBaseButton*) { HandleQueueBadgeClick(); };
  btnGuestQueue->OnClick = [this](TAppBaseButton*) { HandleQueueBadgeClick(); };
}

void TfrmMain::ApplyHeaderSpacing() {
  pnlMenuButton->resize(48, pnlMenuButton->height());
  SetBorderSpacing(pnlMenuButton, {12, 6, 12, 6});
  for (TAppPanel* nav : {pnlNavSales, pnlNavTables, pnlNavOrders}) SetBorderSpacing(nav, {0, 12, 32, 12});
  SetBorderSpacing(pnlRightInfo, {0, 0, 24, 0});
}

// Widest of the badge's present caption and the candidate texts, padding included. Passing the
// longest expected captions keeps the width steady while counts change: measured with 99, a badge
// does not grow when its count goes from 3 to 12. A missing badge measures 0.
int TfrmMain::MeasureBadgeWidth(TAppTileButton* badge, const std::vector<std::string>& candidates) const {
  if (!badge) return 0;
  int w = badge->PreferredWidth(0, kBadgePadding);
  const QFont font = badge->font();
  for (const std::string& text : candidates) w = std::max(w, MeasureTextWidth(&font, ToQ(text)) + 2 * kBadgePadding);
  return w;
}

// Sizes the right-hand block and places the badges in it. It can be called at any time: without a
// header it does nothing, and before the badges exist it just aligns the panels.
void TfrmMain::LayoutHeader() {
  if (!pnlHeader) return;
  // The header 60 high over its 1-pixel divider: the aligned blocks take the
  // 59 pixels above it, less their spacing.
  if (pnlHeader->height() != 60) pnlHeader->resize(pnlHeader->width(), 60);
  if (pnlHeaderDivider->height() != 1) pnlHeaderDivider->resize(pnlHeaderDivider->width(), 1);
  ApplyHeaderSpacing();
  if (!btnHeaderClock) {
    RealignControls(pnlHeader);
    RealignControls(pnlRoot);
    return;
  }
  // Puts back a badge that an earlier, narrower layout hid. FSubStatusVisible holds what the
  // status asks for, while the widget's own visibility may differ for lack of room.
  btnSubStatus->setVisible(FSubStatusVisible);
  // isHidden tells whether the badge itself was hidden; isVisible would also be false while a
  // parent is not yet on screen, and would drop badges from the first layout.
  auto shown = [](TAppTileButton* b) { return !b->isHidden(); };
  // Measured against a long sample date as well as the present caption, so the badges do not shift
  // as the time changes.
  const int clock = std::max(MeasureBadgeWidth(btnHeaderClock, {"12/31(Wed) 23:59"}), 148);
  int sub = 0;
  if (FSubStatusVisible)
    sub = std::max(MeasureBadgeWidth(btnSubStatus, {UiText(kNoSub), UiText(kSubConnected), UiText(kSubOffline),
                                                    UiTextFormat(kSubsConnected, {99})}),
                   112);
  const bool queueShown = shown(btnGuestQueue);
  const int queue =
      queueShown
          ? std::max(MeasureBadgeWidth(btnGuestQueue, {UiTextFormat(kPendingApprovals, {99}), UiTextFormat(kQrOrders, {99})}),
                     108)
          : 0;
  // The fixed widths were made for a narrower face: a caption that needs
  // more in the font on screen gets it.
  const int payment = std::max(MeasureBadgeWidth(btnPaymentCheck, {}), kPaymentBadgeWidth);
  const int failures = std::max(MeasureBadgeWidth(btnPrintFailures, {}), kPaymentBadgeWidth);
  const int update = std::max(MeasureBadgeWidth(btnUpdate, {}), kUpdateBadgeWidth);
  const int channel = std::max(MeasureBadgeWidth(btnChannelLogin, {}), kChannelBadgeWidth);
  // Total width wanted, with one gap for each badge beyond the clock. At the least widths, clock
  // 148, payment 94 and sub status 112 give 148 + 102 + 120 = 370.
  int needed = shown(btnHeaderClock) ? clock : 0;
  if (shown(btnPaymentCheck)) needed += payment + kBadgeGap;
  if (shown(btnPrintFailures)) needed += failures + kBadgeGap;
  if (shown(btnUpdate)) needed += update + kBadgeGap;
  if (shown(btnChannelLogin)) needed += channel + kBadgeGap;
  if (queueShown) needed += queue + kBadgeGap;
  if (FSubStatusVisible) needed += sub + kBadgeGap;

  // The tabs must be in their final places before the right edge of the last one is read below.
  RealignControls(pnlHeader);
  const int navRight = pnlNavOrders->x() + pnlNavOrders->width();
  // Room between the tabs and the window's right edge, less the 24 pixels of right spacing set in
  // ApplyHeaderSpacing. A window 1000 wide with tabs ending at 500 leaves 476; one 700 wide would
  // leave 176 and gets the floor of 220.
  const int available = std::max(width() - navRight - 24, kMinRightInfoWidth);
  bool subShown = FSubStatusVisible;
  if (needed > available && subShown) {
    // The sub-terminal badge makes room before the badges crowd the tabs.
    btnSubStatus->hide();
    subShown = false;
    // Takes back exactly what was added for this badge, gap included. In the example of 370 with
    // 300 available, 250 remain and fit.
    needed -= sub + kBadgeGap;
  }
  const int rightWidth = std::max(std::min(available, needed), kMinRightInfoWidth);
  // Changing the width moves the docked block, so the header is aligned again, but not when the
  // width stayed the same.
  if (pnlRightInfo->width() != rightWidth) {
    pnlRightInfo->resize(rightWidth, pnlRightInfo->height());
    RealignControls(pnlHeader);
  }
  // Runs leftwards from the right edge, so the call order below is the order from right to left.
  // With a width of 250, payment lands at 250 - 94 = 156, the gap moves x to 148, and a clock 148
  // wide starts at 0.
  int x = rightWidth;
  auto place = [&](TAppTileButton* b, int w, bool visible) {
    if (!visible) return;
    x -= w;
    const QRect r(x, kBadgeTop, w, kBadgeHeight);
    // An unchanged rectangle is not set again, which spares work because the clock refresh comes
    // through here too.
    if (b->geometry() != r) b->setGeometry(r);
    x -= kBadgeGap;
  };
  place(btnPaymentCheck, payment, shown(btnPaymentCheck));
  place(btnPrintFailures, failures, shown(btnPrintFailures));
  place(btnUpdate, update, shown(btnUpdate));
  place(btnChannelLogin, channel, shown(btnChannelLogin));
  place(btnGuestQueue, queue, queueShown);
  place(btnSubStatus, sub, subShown);
  place(btnHeaderClock, clock, shown(btnHeaderClock));
  RealignControls(pnlRoot);
}

void TfrmMain::RefreshClock() {
  if (btnHeaderClock) {
    const QString caption = ToQ(FormatShortDateTimeForAppLang(NowLocal()));
    // The caption is compared first so that a refresh within the same displayed time does not
    // touch the badge. The layout runs regardless, which also picks up a changed window width.
    if (btnHeaderClock->Caption() != caption) btnHeaderClock->SetCaption(caption);
    if (btnHeaderClock->isHidden()) btnHeaderClock->show();
  }
  LayoutHeader();
}

// Applies a badge's new look if its state differs from the one last applied. The state string must
// cover both visibility and caption, since a change left out of it would not reach the screen.
// Each badge needs its own applied string. Visibility and caption are set before LayoutHeader
// because the layout reads both.
void TfrmMain::ApplyBadgeState(TAppTileButton* badge, std::string& applied, const std::string& state, bool visible,
                               const std::string& caption) {
  if (state == applied) return;
  applied = state;
  badge->setVisible(visible);
  badge->SetCaption(ToQ(caption));
  LayoutHeader();
}

// Shows which channels need a login. Calls before the due time return at once, so it can be called
// often while the list is fetched at most once in 15 seconds unless ForceChannelAuthRefresh
// intervenes.
void TfrmMain::RefreshChannelAuthStatus() {
  const uint64_t now = GetTickCount64();
  if (now < FChannelAuthDue) return;
  std::vector<TChannelAuthBadgeRow> rows;
  try {
    rows = FServices->ListChannelAuthBadges();
  } catch (const std::exception& e) {
    LogLine(std::string("RefreshChannelAuthStatus: ") + e.what());
    // A failed fetch waits the full interval too, so a lasting fault does not cause a query and a
    // log line on each call. The badge keeps its last state meanwhile.
    FChannelAuthDue = now + kChannelAuthEveryMs;
    return;
  }
  FChannelAuthDue = now + kChannelAuthEveryMs;
  std::string labels;
  for (const TChannelAuthBadgeRow& row : rows) {
    const std::string status = UpperAscii(row.AuthStatus);
    // A channel with automatic sync switched off is left out even when its login has lapsed.
    if (!row.AutoSyncEnabled || (status != "NEEDS_LOGIN" && status != "ERROR")) continue;
    if (!labels.empty()) labels += "/";
    // Flagged rows for BAEMIN and COUPANG_EATS join to "배민/쿠팡", which becomes the one name in the
    // caption.
    labels += ChannelLabel(row.ChannelCode);
  }
  const bool flagged = !labels.empty();
  const std::string caption = flagged ? UiTextFormat("⚠ %s 로그인 필요", "⚠ %s login required", {labels}) : "";
  ApplyBadgeState(btnChannelLogin, FChannelAuthState, std::string(flagged ? "1" : "0") + "|" + caption, flagged,
                  caption);
}

void TfrmMain::ForceChannelAuthRefresh() {
  // Zero lies before any tick count, so the next check counts as due.
  FChannelAuthDue = 0;
  RefreshChannelAuthStatus();
}

void TfrmMain::HandleChannelLoginBadgeClick() {
  // Nothing more happens when the settings screen was refused, for instance at the password
  // prompt.
  if (ShowSettingsScreen() && FSettings) FSettings->ShowSection(6);
}

// Shows the sub-terminal status on a main POS whose hub server is running. It does not use
// ApplyBadgeState because it must also set FSubStatusVisible, which LayoutHeader reads, and the
// text colour.
void TfrmMain::RefreshSubPresence() {
  if (!btnSubStatus) return;
  const bool shown = TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && FServices->IsHubServerRunning();
  std::string caption;
  bool noneOnline = false;
  if (shown) {
    caption = FServices->SubPresenceStatusText();
    noneOnline = FServices->IsNoSubOnline();
  }
  // noneOnline is part of the state because it alone can change the colour while the caption stays
  // the same.
  const std::string state = std::string(shown ? "1" : "0") + "|" + (noneOnline ? "1" : "0") + "|" + caption;
  if (state == FSubStatusState) return;
  FSubStatusState = state;
  FSubStatusVisible = shown;
  btnSubStatus->setVisible(shown);
  btnSubStatus->SetCaption(ToQ(caption));
  const bool muted = !shown || noneOnline;
  btnSubStatus->SetTextColor(muted ? ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D)
                                   : ByTheme<TColor>(0x2F6B55, 0x7ED321, 0x27703F));
  LayoutHeader();
}

// One badge carries three kinds of waiting work, and the most urgent wins: QR orders, then staff
// calls, then devices awaiting approval. With 2 devices and 3 calls but no QR order, it reads "3
// staff calls". Device approvals count on the main POS alone; the guest counts have no such
// condition.
void TfrmMain::RefreshApprovalBadge() {
  if (!btnGuestQueue) return;
  const int pending = FServices->PendingDeviceCount();
  bool flagged = TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && pending > 0;
  std::string caption = flagged ? UiTextFormat(kPendingApprovals, {pending}) : std::string();
  const int approvals = FServices->GuestPendingApprovalCount();
  if (approvals > 0) {
    flagged = true;
    caption = UiTextFormat(kQrOrders, {approvals});
  } else {
    const int calls = FServices->GuestOpenStaffCallCount();
    if (calls > 0) {
      flagged = true;
      caption = UiTextFormat(kStaffCalls, {calls});
    }
  }
  ApplyBadgeState(btnGuestQueue, FQueueBadgeState, std::string(flagged ? "1" : "0") + "|" + caption, flagged,
                  caption);
}

void TfrmMain::HandleQueueBadgeClick() {
  // The counts are asked for again at the click, since the badge may be showing an older state.
  // Guest requests open the order panel; otherwise the click leads to the settings section for
  // devices.
  if (FServices->GuestPendingApprovalCount() > 0 || FServices->GuestOpenStaffCallCount() > 0) {
    EnsureGuestOrderPanel();
    FGuestOrderPanel->Reveal();
    return;
  }
  if (ShowSettingsScreen() && FSettings) FSettings->ShowSection(7);
}

void TfrmMain::EnsureGuestOrderPanel() {
  // Counts requests, including those that find the panel already built.
  ++FGuestOrderPanelRequests;
  if (FGuestOrderPanel) return;
  FGuestOrderPanel = new TGuestOrderPanel(this, pnlRoot);
  FGuestOrderPanel->OnAcceptApproval = [this](TGuestOrderPanel*, const TGuestApprovalItem& item) {
    HandleGuestOrderAccept(item);
  };
  FGuestOrderPanel->OnDeclineApproval = [this](TGuestOrderPanel*, const TGuestApprovalItem& item, int reason) {
    HandleGuestOrderDecline(item, reason);
  };
  FGuestOrderPanel->OnShowTable = [this](TGuestOrderPanel*, const std::string& tableId) {
    HandleGuestOrderOpenTable(tableId);
  };
}


}  // namespace varnel
