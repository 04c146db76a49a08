#include "settings/screens/untSettingsMultiPosSection.h"

#include <QApplication>
#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <exception>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/coordinator/MultiPosDeviceRegistryService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untMainAddressDialog.h"
#include "settings/screens/untSettingsMultiPosText.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

using S = TMultiPosSettingsService;
using R = TMultiPosDeviceRegistryService;

namespace {

constexpr TColor kTitleColor = 0x1F2937;
constexpr TColor kHintColor = 0x6B7280;
constexpr TColor kBlue = 0x3B82F6;
constexpr TColor kFlashText = 0xEF4444;
constexpr TColor kFlashPanel = 0xFEF2F2;
constexpr int kStatusPollMs = 10000;
constexpr int kFlashMs = 400;
constexpr int kDeviceListMs = 50;
constexpr int kOptionMarkRoom = 46;  // the option item's padding, mark and gap

// A name chosen in English reads English on this terminal and on the main's list.
constexpr TUiTextPair kPresets[TfraSettingsMultiPosSection::kPresetCount] = {
    {"1층", "1F"}, {"2층", "2F"}, {"3층", "3F"}, {"홀", "Hall"}, {"룸", "Room"}, {"테라스", "Terrace"}, {"포장", "Takeout"}};
constexpr TUiTextPair kPresetSuffix{" 주문포스", " order POS"};

void SetPanelColor(TAppPanel* panel, TColor color) {
  panel->SetColor(color);
  panel->update();
}

}  // namespace

TfraSettingsMultiPosSection::TBusyRun::TBusyRun(TfraSettingsMultiPosSection* s) : FSection(s) {
  FSection->SetBusy(true);
}

TfraSettingsMultiPosSection::TBusyRun::~TBusyRun() {
  FSection->SetBusy(false);
  try {
    FSection->RefreshState();
    FSection->LayoutSection();
  } catch (const std::exception& e) {
    MultiPosError(LoggedUserErrorText("SettingsMultiPos.Refresh", e));
  }
}

TfraSettingsMultiPosSection::TfraSettingsMultiPosSection(QWidget* owner, std::function<void()> serverLoginRequest)
    : TAppPanel(owner), OnServerLoginRequest(std::move(serverLoginRequest)) {
  setObjectName("fraSettingsMultiPosSection");
  SetColor(0xFFFFFF);
  resize(756, 680);
  CreateControls();
  ApplyLanguageStrings();
}

// ---- factories ----

QLabel* TfraSettingsMultiPosSection::NewHeading(const char* name) {
  QLabel* l = NewSectionLabel(pnlMultiPosCard, name, 10, true, kTitleColor);
  l->hide();
  return l;
}

QLabel* TfraSettingsMultiPosSection::NewHint(const char* name) {
  QLabel* l = NewSectionLabel(pnlMultiPosCard, name, 9, false, kHintColor);
  l->hide();
  return l;
}

TAppOptionItem* TfraSettingsMultiPosSection::NewOption(const char* name, TAppOptionMarkKind kind, int tag,
                                                       std::function<void(TAppBaseButton*)> onClick) {
  auto* o = NewNamedControl<TAppOptionItem>(pnlMultiPosCard, name);
  o->SetMarkKind(kind);
  o->SetTag(tag);
  o->setFont(MakeUiFont(10, false));
  o->setCursor(Qt::PointingHandCursor);
  o->OnClick = [onClick = std::move(onClick)](TAppBaseButton* b) { RunMultiPosHandler([&] { onClick(b); }); };
  o->hide();
  return o;
}

TAppTileButton* TfraSettingsMultiPosSection::NewButton(QWidget* parent, const char* name, bool accent,
                                                       std::function<void()> onClick) {
  auto* b = NewNamedControl<TAppTileButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(10, accent));
  b->SetCornerRadius(10);
  StyleSectionButton(b, accent);
  b->OnClick = [onClick = std::move(onClick)](TAppBaseButton*) { RunMultiPosHandler(onClick); };
  return b;
}

void TfraSettingsMultiPosSection::CreateControls() {
  TAppPanel* root = NewSectionScroll(this, scrollMultiPos);
  scrollMultiPos->setObjectName("scrollMultiPos");
  scrollMultiPos->verticalScrollBar()->setSingleStep(120);
  pnlMultiPosCard = NewNamedControl<TAppRoundPanel>(root, "pnlMultiPosCard");
  pnlMultiPosCard->SetColor(0xFFFFFF);
  pnlMultiPosCard->SetBorderColor(0xCBD5E1);
  pnlMultiPosCard->SetBorderWidth(1);
  pnlMultiPosCard->SetCornerRadius(12);
  QWidget* card = pnlMultiPosCard;

  lblMultiPosTitle = NewSectionLabel(card, "lblMultiPosTitle", 14, true, kTitleColor);
  lblMultiPosDescription = NewSectionLabel(card, "lblMultiPosDescription", 9, false, kHintColor);
  lblMultiPosSignIn = NewSectionLabel(card, "lblMultiPosSignIn", 10, false, kTitleColor);
  btnMultiPosServerLogin = NewButton(card, "btnMultiPosServerLogin", true, [this] {
    if (OnServerLoginRequest) OnServerLoginRequest();
  });
  lblMultiPosRole = NewSectionLabel(card, "lblMultiPosRole", 11, true, kBlue);
  lblMultiPosStatus = NewSectionLabel(card, "lblMultiPosStatus", 10, false, kBlue);
  btnSetMain = NewButton(card, "btnSetMain", true, [this] { HandleSetMainClick(); });
  btnSetSub = NewButton(card, "btnSetSub", false, [this] { HandleSetSubClick(); });
  btnDisableMultiPos = NewButton(card, "btnDisableMultiPos", false, [this] { HandleDisableClick(); });
  btnRetest = NewButton(card, "btnRetest", false, [this] { HandleRetestClick(); });

  CreateWebOrderControls();
  CreateWaitingPanel();
  CreateApprovalPanel();
  CreateAdvancedControls();

  tmrStatusPoll = new QTimer(this);
  tmrStatusPoll->setObjectName("tmrStatusPoll");
  tmrStatusPoll->setInterval(kStatusPollMs);
  connect(tmrStatusPoll, &QTimer::timeout, this, [this] { RunMultiPosHandler([this] { StatusPollTick(); }); });
  tmrIdentifyFlash = new QTimer(this);
  tmrIdentifyFlash->setObjectName("tmrIdentifyFlash");
  tmrIdentifyFlash->setInterval(kFlashMs);
  connect(tmrIdentifyFlash, &QTimer::timeout, this, [this] { RunMultiPosHandler([this] { IdentifyFlashTick(); }); });
  tmrDeviceList = new QTimer(this);
  tmrDeviceList->setObjectName("tmrDeviceList");
  tmrDeviceList->setInterval(kDeviceListMs);
  connect(tmrDeviceList, &QTimer::timeout, this, [this] { RunMultiPosHandler([this] { DeviceListTick(); }); });
}

void TfraSettingsMultiPosSection::CreateWaitingPanel() {
  pnlWaiting = NewNamedPanel(pnlMultiPosCard, "pnlWaiting", 0xFFFFFF);
  QWidget* p = pnlWaiting;
  lblConfirmCode = NewSectionLabel(p, "lblConfirmCode", 36, true, kBlue);
  lblConfirmCode->setAlignment(Qt::AlignCenter);
  lblConfirmCode->setWordWrap(false);
  edtDeviceName = NewNamedControl<QLineEdit>(p, "edtDeviceName");
  edtDeviceName->setFont(MakeUiFont(14, false));
  edtDeviceName->setMaxLength(20);
  btnEditName = NewButton(p, "btnEditName", false, [this] { HandleEditNameClick(); });
  lblNameHint = NewSectionLabel(p, "lblNameHint", 9, false, kHintColor);
  for (int i = 0; i < kPresetCount; ++i) {
    const std::string name = "btnNamePreset" + std::to_string(i);
    btnPresets[i] = NewButton(p, name.c_str(), false, [this, i] { HandlePresetClick(i); });
    btnPresets[i]->SetTag(i);
  }
  btnApplyName = NewButton(p, "btnApplyName", true, [this] { HandleApplyNameClick(); });
  btnCancelName = NewButton(p, "btnCancelName", false, [this] { HandleCancelNameClick(); });
  lblWaitingExplanation = NewSectionLabel(p, "lblWaitingExplanation", 10, false, kHintColor);
  lblWaitingExplanation->setAlignment(Qt::AlignCenter);
  btnCancelRequest = NewButton(p, "btnCancelRequest", false, [this] { HandleCancelRequestClick(); });
  btnRequestAgain = NewButton(p, "btnRequestAgain", true, [this] { HandleRequestAgainClick(); });
  btnWaitingDisable = NewButton(p, "btnWaitingDisable", false, [this] { HandleWaitingDisableClick(); });
  pnlWaiting->hide();
  SetNameEditing(false);
}

void TfraSettingsMultiPosSection::ApplyLanguageStrings() {
  ApplySectionTexts({
      {lblMultiPosTitle, "멀티 POS", "Multi POS"},
      {lblMultiPosDescription,
       "같은 Wi‑Fi의 메인 1대 + 주문 서브. 서브는 메인 승인을 기다립니다. 이름은 필요할 때만 바꾸면 됩니다.",
       "One main + order subs on the same Wi‑Fi. The sub waits for main approval. Change the name only if needed."},
      {btnMultiPosServerLogin, "서버 로그인", "Server login"},
      {btnSetSub, "이 PC를 주문 POS로 설정", "Set this PC as order sub"},
      {btnDisableMultiPos, "멀티 POS 끄기", "Disable Multi POS"},
      {btnRetest, "다시 테스트", "Retest"},
      {btnEditName, "변경", "Edit"},
      {lblNameHint, "프리셋을 고르거나 직접 입력한 뒤 적용하세요.", "Pick a preset or type a name, then apply."},
      {btnApplyName, "적용", "Apply"},
      {btnCancelName, "취소", "Cancel"},
      {btnCancelRequest, "요청 취소", "Cancel request"},
      {btnRequestAgain, "다시 요청", "Request again"},
      {btnWaitingDisable, "사용 안 함", "Disable"},
  });
  for (int i = 0; i < kPresetCount; ++i) btnPresets[i]->SetCaption(ToQ(UiText(kPresets[i])));
  if (!FLaidOut) {
    lblWaitingHeading->setText(ToQ(UiText("승인 대기", "Waiting for approval")));
    lblApprovedHeading->setText(ToQ(UiText("승인된 POS", "Approved POS")));
  }
  ApplySectionTexts({
      {lblApprovalEmpty, "대기 중인 서브가 없습니다. 서브 PC에서 「이 PC를 주문 서브로 설정」을 누르세요.",
       "No pending subs. On the sub PC, tap Set this PC as order sub."},
      {lblWebOrderHeading, "웹 오더", "Web order"},
      {lblGuestQrHeading, "손님 QR 주문", "Guest QR order"},
      {optGuestQr, "손님 QR 주문 사용", "Use guest QR order"},
      {optTableQr, "테이블 QR 사용", "Use table QR"},
      {optFirstApproval, "QR 주문표 첫 주문 확인", "Confirm the first order of a QR slip"},
      {optOrdersPaused, "QR 주문 멈춤", "Pause QR orders"},
      {optRepeatSound, "QR 주문 알림음 반복", "Repeat the QR order sound"},
      {lblDeclineHeading, "QR 주문을 거부할 때 이유", "Reason when you decline a QR order"},
      {lblPolicyHeading, "테이블 QR 접수 방식", "How table QR orders are received"},
      {btnMakeTableQr, "테이블 QR 만들기", "Make table QR"},
      {btnReplaceTableQr, "테이블 QR 전부 교체", "Replace all table QR"},
      {btnEnterMainToken, "메인 토큰 입력", "Enter main token"},
      {btnResendHall, "홀 주문 화면 다시 보내기", "Resend hall order screen"},
      {btnWebOrderMode, "웹 오더 모드", "Web-order mode"},
      {btnSubPosMode, "Sub POS 모드", "Sub POS mode"},
      {chkAdvanced, "고급 설정", "Advanced settings"},
      {lblAdvancedHint, "역할을 먼저 선택하면 고급 설정이 표시됩니다.",
       "Advanced settings appear once you choose a role."},
      {lblAdvertise, "메인 등록 주소", "Main published address"},
      {lblHubPort, kMpPort},
      {btnDetectIp, "IP 조회", "Detect IP"},
      {chkManualMain, "메인 주소 수동 입력", "Enter main address manually"},
      {lblManualHost, "메인 IP/호스트", "Main IP/host"},
      {lblManualPort, kMpPort},
      {btnFindMain, "서버에서 메인 찾기", "Find main from server"},
      {btnTestConnection, "연결 테스트", "Test connection"},
      {btnApplyAdvanced, "고급 설정 적용", "Apply advanced"},
  });
  if (lblAddressLine->text().isEmpty()) lblAddressLine->setText(ToQ(UiText(kMpFirewallDefault)));
}

// ---- entry points ----

void TfraSettingsMultiPosSection::LoadSection() {
  S::EnsureDefaults();
  ApplyLanguageStrings();
  RefreshState();
  RefreshQrDeskChecklist();
  LayoutSection();
  if (S::GetRole() == TMultiPosRole::Main) RestartDeviceListTimer();
}

void TfraSettingsMultiPosSection::LeaveSection() {
  StopPendingTimers();
  DropRequests();
  if (FBusy) SetBusy(false);
}

void TfraSettingsMultiPosSection::DropRequests() {
  FDeviceListRequest.Drop();
  FDeviceStatusRequest.Drop();
  FModeRequest.Drop();
}

bool TfraSettingsMultiPosSection::RequestsPending() const {
  return FDeviceListRequest.Pending() || FDeviceStatusRequest.Pending() || FModeRequest.Pending();
}

void TfraSettingsMultiPosSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

bool TfraSettingsMultiPosSection::RequireSignedIn() {
  if (TServerSessionService::IsSignedIn()) return true;
  MultiPosWarn(UiText(kMpSignInFirst));
  return false;
}

void TfraSettingsMultiPosSection::SetStatus(const std::string& text) { lblMultiPosStatus->setText(ToQ(text)); }

void TfraSettingsMultiPosSection::HoldStatus(const std::string& text) {
  SetStatus(text);
  FStatusHeld = true;
}

void TfraSettingsMultiPosSection::PaintNow() {
  LayoutSection();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfraSettingsMultiPosSection::SetBusy(bool busy) {
  FBusy = busy;
  const bool on = !busy;
  for (QWidget* w : std::initializer_list<QWidget*>{btnSetMain, btnSetSub, btnDisableMultiPos, btnRetest, btnWebOrderToggle,
                                                    optGuestQr, optTableQr, optFirstApproval, optOrdersPaused,
                                                    optRepeatSound, btnMakeTableQr, btnReplaceTableQr,
                                                    btnApplyAdvanced, pnlApproval, btnEditName,
                                                    btnApplyName, btnCancelName, btnCancelRequest, btnRequestAgain,
                                                    btnWaitingDisable})
    w->setEnabled(on);
  for (TAppTileButton* b : btnPresets) b->setEnabled(on);
  for (TAppOptionItem* o : optDecline) o->setEnabled(on);
  for (TAppOptionItem* o : optPolicy) o->setEnabled(on);
  if (busy) {
    scrollMultiPos->setCursor(Qt::WaitCursor);
  } else {
    scrollMultiPos->unsetCursor();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
}

void TfraSettingsMultiPosSection::RefreshState() {
  const bool signedIn = TServerSessionService::IsSignedIn();
  const TMultiPosRole role = S::GetRole();
  if (signedIn)
    lblMultiPosSignIn->setText(ToQ(UiText(kMpSignedInPrefix) + TServerSessionService::GetServerStoreName() + " (" +
                                   TServerSessionService::GetServerStoreId() + ")"));
  else
    lblMultiPosSignIn->setText(ToQ(UiText(kMpNotSignedIn)));
  btnMultiPosServerLogin->setVisible(!signedIn);
  lblMultiPosRole->setText(ToQ(UiText(kMpRolePrefix) + S::RoleDisplayText(role)));
  if (FStatusHeld) {
    FStatusHeld = false;
  } else {
    std::string line;
    TMultiPosCoordinator::GetStatusLine(line);
    SetStatus(line);
  }
  RefreshRoleButtons(signedIn, role);
  RefreshWebOrderBlock(signedIn, role);
  pnlApproval->setVisible(signedIn && role == TMultiPosRole::Main);
  RefreshWaitingPanel(role);
  RefreshAdvancedBlock(role);
  RefreshQrDeskChecklist();
}

// ---- layout ----

int TfraSettingsMultiPosSection::ContentWidth() const {
  return std::max(220, scrollMultiPos->viewport()->width() - 88 + 24);
}

void TfraSettingsMultiPosSection::LayoutSection() {
  if (!pnlMultiPosCard) return;
  pnlMultiPosCard->setUpdatesEnabled(false);
  LayoutContent();
  pnlMultiPosCard->setUpdatesEnabled(true);
  pnlMultiPosCard->update();
}

int TfraSettingsMultiPosSection::LayoutButtonRow(const std::vector<QWidget*>& controls, int x, int y, int height,
                                                 int gap) {
  for (QWidget* w : controls) {
    if (IsHiddenOnPurpose(w)) continue;
    auto* b = qobject_cast<TAppTileButton*>(w);
    const int width = b ? b->PreferredWidth(0, 18) : w->width();
    SetControlBounds(w, x, y, width, height);
    x += width + gap;
  }
  return x;
}

int TfraSettingsMultiPosSection::LayoutFlowRow(const std::vector<TAppOptionItem*>& items, int x, int y, int maxWidth,
                                               int height, int gap) {
  const int ppi = ControlPixelsPerInch(pnlMultiPosCard);
  int cx = x;
  int bottom = y;
  bool any = false;
  bool firstOfLine = true;
  for (TAppOptionItem* o : items) {
    if (IsHiddenOnPurpose(o)) continue;
    QFont f = o->font();
    const int text = MeasureTextWidth(&f, o->Caption());
    // The item draws its mark left of the caption: that room comes on top.
    const int width = std::min(maxWidth, text + text * 8 / 100 + (30 + kOptionMarkRoom) * ppi / 96);
    if (!firstOfLine && cx + width > x + maxWidth) {
      cx = x;
      y += height + gap;
    }
    SetControlBounds(o, cx, y, width, height);
    cx += width + gap;
    firstOfLine = false;
    any = true;
    bottom = y + height;
  }
  return any ? bottom : y;
}

void TfraSettingsMultiPosSection::LayoutContent() {
  const int W = ContentWidth();
  int y = 20;
  SetControlBounds(lblMultiPosTitle, 20, y, W, 24);
  y += 28;
  const int descH = MeasureLabelHeight(lblMultiPosDescription, 36, W);
  SetControlBounds(lblMultiPosDescription, 20, y, W, descH);
  y += descH + 8;
  int signInWidth = W - 10;
  if (!IsHiddenOnPurpose(btnMultiPosServerLogin)) {
    const int bw = btnMultiPosServerLogin->PreferredWidth(130, 18);
    SetControlBounds(btnMultiPosServerLogin, 20 + W - bw, y, bw, 32);
    signInWidth = W - bw - 10;
  }
  SetControlBounds(lblMultiPosSignIn, 20, y, std::max(1, signInWidth), 28);
  y += 40;
  SetControlBounds(lblMultiPosRole, 20, y, W, 28);
  y += 32;
  SetControlBounds(lblMultiPosStatus, 20, y, W, 44);
  y += 52;
  const std::vector<QWidget*> actions{btnSetMain, btnSetSub, btnDisableMultiPos, btnRetest};
  if (std::any_of(actions.begin(), actions.end(), [](QWidget* w) { return !IsHiddenOnPurpose(w); })) {
    LayoutButtonRow(actions, 20, y, 40, 12);
    y += 48;
  }
  y = LayoutWebOrderBlock(y, W);
  if (!IsHiddenOnPurpose(pnlWaiting)) y = LayoutWaitingPanel(y, W);
  if (!IsHiddenOnPurpose(pnlApproval)) {
    const int h = LayoutApprovalRows(W);
    SetControlBounds(pnlApproval, 20, y, W, h);
    y += h + 12;
  }
  y = LayoutAdvancedBlock(y, W);
  FLaidOut = true;

  const int contentHeight = y + 20;
  QWidget* root = scrollMultiPos->widget();
  const int rootWidth = scrollMultiPos->viewport()->width();
  root->resize(rootWidth, contentHeight + 24);
  TAppPanelContentLayout::PlaceTopRow(pnlMultiPosCard, root, 12, contentHeight);
  SetControlBounds(pnlMultiPosCard, 12, 12, std::max(1, rootWidth - 24), contentHeight);
}

int TfraSettingsMultiPosSection::LayoutWaitingPanel(int y, int W) {
  int py = 0;
  SetControlBounds(lblConfirmCode, 0, py, W, 56);
  py = 60;
  if (!IsHiddenOnPurpose(btnEditName)) {
    const int nameW = std::clamp(W - 88, 120, 280);
    SetControlBounds(edtDeviceName, 0, py, nameW, 36);
    SetControlBounds(btnEditName, nameW + 8, py, 72, 36);
  } else {
    SetControlBounds(edtDeviceName, 0, py, std::min(W, 320), 36);
  }
  py = 104;
  if (FNameEditing) {
    SetControlBounds(lblNameHint, 0, py, W, 24);
    py += 28;
    int x = 0;
    for (TAppTileButton* b : btnPresets) {
      const int bw = std::max(56, b->PreferredWidth(0, 16));
      if (x > 0 && x + bw > W) {
        x = 0;
        py += 40;
      }
      SetControlBounds(b, x, py, bw, 32);
      x += bw + 8;
    }
    py += 40;
    LayoutButtonRow({btnApplyName, btnCancelName}, 0, py, 36, 12);
    py += 44;
  }
  SetControlBounds(lblWaitingExplanation, 0, py, W, 48);
  py += 52;
  LayoutButtonRow({btnCancelRequest, btnRequestAgain, btnWaitingDisable}, 0, py, 40, 12);
  py += 48;
  SetControlBounds(pnlWaiting, 20, y, W, py);
  return y + py + 12;
}

// ---- role and registration ----

bool TfraSettingsMultiPosSection::IsSubWaitingOrBlocked() const {
  if (S::GetRole() != TMultiPosRole::Sub) return false;
  const TMultiPosDeviceStatus s = R::GetDeviceStatus();
  return s == TMultiPosDeviceStatus::Pending || s == TMultiPosDeviceStatus::Rejected ||
         s == TMultiPosDeviceStatus::Revoked;
}

void TfraSettingsMultiPosSection::RefreshRoleButtons(bool signedIn, TMultiPosRole role) {
  const bool blocked = IsSubWaitingOrBlocked();
  const bool hubRunning = TLocalHubHttpServer::IsRunning();
  const bool restart = signedIn && role == TMultiPosRole::Main && !hubRunning;
  btnSetMain->SetCaption(ToQ(UiText(restart ? kMpRestartHub : kMpSetMain)));
  btnSetMain->setVisible(signedIn && !blocked && !(role == TMultiPosRole::Main && hubRunning));
  btnSetSub->setVisible(signedIn && role != TMultiPosRole::Sub && !blocked);
  btnDisableMultiPos->setVisible(signedIn && role != TMultiPosRole::Standalone && !blocked);
  btnRetest->setVisible(signedIn && role == TMultiPosRole::Sub && !blocked);
}

void TfraSettingsMultiPosSection::SetConfirmLook(bool flash) {
  SetTextColorOf(lblConfirmCode, flash ? kFlashText : kBlue);
  SetPanelColor(pnlWaiting, flash ? kFlashPanel : 0xFFFFFF);
}

void TfraSettingsMultiPosSection::RefreshWaitingPanel(TMultiPosRole role) {
  const TMultiPosDeviceStatus status = R::GetDeviceStatus();
  const bool sub = role == TMultiPosRole::Sub;
  if (sub && status == TMultiPosDeviceStatus::Pending) {
    const std::string code = R::GetConfirmCode();
    lblConfirmCode->setText(ToQ(code.empty() ? "--" : code));
    if (!FNameEditing) edtDeviceName->setText(ToQ(R::GetDeviceName()));
    lblWaitingExplanation->setText(ToQ(UiText(kMpPendingExplanation)));
    btnCancelRequest->show();
    btnWaitingDisable->show();
    btnRequestAgain->hide();
    pnlWaiting->show();
    SetNameEditing(FNameEditing);
    if (!tmrStatusPoll->isActive()) {
      tmrStatusPoll->setInterval(R::GetStatusPollIntervalSec() * 1000);
      tmrStatusPoll->start();
    }
    if (R::IsIdentifyActive()) {
      if (!tmrIdentifyFlash->isActive()) tmrIdentifyFlash->start();
    } else {
      tmrIdentifyFlash->stop();
      FFlashOn = false;
      SetConfirmLook(false);
    }
    return;
  }
  if (sub && (status == TMultiPosDeviceStatus::Rejected || status == TMultiPosDeviceStatus::Revoked)) {
    lblConfirmCode->setText(QString());
    edtDeviceName->setText(ToQ(R::GetDeviceName()));
    lblWaitingExplanation->setText(
        ToQ(UiText(status == TMultiPosDeviceStatus::Rejected ? kMpRejectedExplanation : kMpRevokedExplanation)));
    btnCancelRequest->hide();
    btnRequestAgain->show();
    btnWaitingDisable->show();
    pnlWaiting->show();
    FNameEditing = false;
    SetNameEditing(false);
    btnEditName->hide();
    StopPendingTimers();
    return;
  }
  pnlWaiting->hide();
  FNameEditing = false;
  if (role == TMultiPosRole::Main && !IsHiddenOnPurpose(pnlApproval)) {
    if (!tmrStatusPoll->isActive()) {
      tmrStatusPoll->setInterval(kStatusPollMs);
      tmrStatusPoll->start();
    }
  } else {
    StopPendingTimers();
  }
}

void TfraSettingsMultiPosSection::SetNameEditing(bool editing) {
  const bool pending = S::GetRole() == TMultiPosRole::Sub && R::GetDeviceStatus() == TMultiPosDeviceStatus::Pending;
  if (!pending) editing = false;
  if (editing && !FNameEditing) {
    FNameBeforeEditing = TrimText(FromQ(edtDeviceName->text()));
    if (FNameBeforeEditing.empty()) FNameBeforeEditing = R::GetDeviceName();
  }
  FNameEditing = editing;
  edtDeviceName->show();
  edtDeviceName->setReadOnly(!editing);
  edtDeviceName->setFrame(editing);
  edtDeviceName->setAlignment(editing ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  lblNameHint->setVisible(editing);
  for (TAppTileButton* b : btnPresets) b->setVisible(editing);
  btnApplyName->setVisible(editing);
  btnCancelName->setVisible(editing);
  btnEditName->setVisible(pending && !editing);
}

void TfraSettingsMultiPosSection::StopPendingTimers() {
  tmrStatusPoll->stop();
  tmrIdentifyFlash->stop();
  tmrDeviceList->stop();
  FFlashOn = false;
  SetConfirmLook(false);
}

bool TfraSettingsMultiPosSection::PrepareMainLanAddresses(std::string& primary) {
  std::string error, list;
  S::DiscoverLanIpv4List(error, list);
  const int count = S::CountHostList(list);
  S::DiscoverFirstLanIpv4(error, primary);
  primary = TrimText(primary);
  if (primary.empty()) {
    MultiPosWarn(UiText(kMpNoLanIp));
    return false;
  }
  if (count > 1)
    MultiPosInform(UiTextFormat(kMpRegisteringIps, {count, JoinHostLines(list)}));
  return true;
}

bool TfraSettingsMultiPosSection::ChooseMainAddress(std::string& primary, bool& chosenByOwner) {
  chosenByOwner = false;
  const std::vector<std::string> stored = SplitLines(S::GetAdvertiseIpv4());
  std::string preselected = stored.empty() ? std::string() : TrimText(stored.front());
  const bool storedUsable = S::ClassifyMainAddress(preselected) != S::TMainAddressKind::Unusable;
  // Restarting a main's hub keeps the address it was set up on: the owner's
  // choice, or one found before while this PC still has it.
  if (S::GetRole() == TMultiPosRole::Main && storedUsable) {
    std::string discoverError, discovered;
    S::DiscoverLanIpv4List(discoverError, discovered);
    chosenByOwner = S::IsAdvertiseIpv4Chosen();
    if (!S::KeptAdvertiseIpv4(preselected, chosenByOwner, discovered).empty()) {
      primary = preselected;
      return true;
    }
    chosenByOwner = false;
  }
  std::string error, first;
  std::vector<std::string> choices;
  S::ListMainAddressChoices(error, choices);
  if (!error.empty()) LogLine("SettingsMultiPos: main address choices: " + error);
  // The address the main was set up on before while this PC still has it,
  // else the best one found.
  if (std::find(choices.begin(), choices.end(), preselected) == choices.end()) {
    S::DiscoverFirstLanIpv4(error, first);
    preselected = first;
  }
  chosenByOwner = TfrmMainAddressDialog::Execute(choices, preselected, primary);
  return chosenByOwner;
}

void TfraSettingsMultiPosSection::RollBackMainRole(TMultiPosRole remembered) {
  if (remembered == TMultiPosRole::Main) return;
  try {
    S::SetRole(remembered);
  } catch (const std::exception&) {
    S::SetRole(TMultiPosRole::Standalone);
  }
  TLocalHubHttpServer::Stop();
  TMultiPosCoordinator::ApplyRoleChange();
}

void TfraSettingsMultiPosSection::HandleSetMainClick() {
  if (FBusy || !RequireSignedIn()) return;
  const TMultiPosRole remembered = S::GetRole();
  if (remembered == TMultiPosRole::Sub && !MultiPosAskYes(UiText(kMpAskSubToMain))) return;
  TBusyRun run(this);
  SetStatus(UiText(kMpWorking));
  std::string primary;
  bool chosenByOwner = false;
  if (!ChooseMainAddress(primary, chosenByOwner)) return;
  std::string error, discovered;
  S::DiscoverLanIpv4List(error, discovered);
  const std::string published = S::PublishedLanIpv4List(primary, discovered);
  const int count = S::CountHostList(published);
  if (count > 1) MultiPosInform(UiTextFormat(kMpRegisteringIps, {count, JoinHostLines(published)}));
  const int port = MainSetupPort;
  DbWrite([&] {
    if (chosenByOwner)
      S::SetChosenAdvertiseIpv4(primary);
    else
      S::SetAdvertiseIpv4(primary);
    S::SetHubPort(port);
    S::SetRole(TMultiPosRole::Main);
  });
  if (!TMultiPosCoordinator::EnsureHubRunning(error)) {
    RollBackMainRole(remembered);
    HoldStatus(UiText(kMpHubStartFailed));
    MultiPosError(error);
    return;
  }
  TLocalHubHealthResult health;
  TLocalHubApiClient::Health("http://127.0.0.1:" + std::to_string(S::GetHubPort()), health);
  if (!health.Ok) {
    RollBackMainRole(remembered);
    HoldStatus(UiText(kMpHubHealthFailed));
    MultiPosError(health.ErrorMessage);
    return;
  }
  if (TMultiPosCoordinator::PublishMainEndpointNow(error)) {
    HoldStatus(UiTextFormat(kMpMainConnected, {count, primary, port}));
    MultiPosInform(UiTextFormat(kMpMainReady, {count, primary, port}));
  } else {
    HoldStatus(UiText(kMpPublishFailed));
    MultiPosError(error);
  }
}

void TfraSettingsMultiPosSection::HandleSetSubClick() {
  if (FBusy || !RequireSignedIn()) return;
  std::string message;
  if (!R::CanLeaveMainRole(message)) {
    MultiPosWarn(message);
    return;
  }
  TBusyRun run(this);
  SetStatus(UiText(kMpCheckingMain));
  PaintNow();
  std::string error;
  if (!R::RequestRegistration(std::string(), error)) {
    HoldStatus(UiText(kMpSubRegistrationFailed));
    ShowMainConnectFailed(error);
    return;
  }
  if (R::GetDeviceStatus() == TMultiPosDeviceStatus::Approved) {
    ConnectApprovedSub();
    return;
  }
  FNameEditing = false;
  SetNameEditing(false);
  edtDeviceName->setText(ToQ(R::GetDeviceName()));
  HoldStatus(UiText(kMpWaitingApproval));
  TMultiPosCoordinator::ApplyRoleChange();
}

void TfraSettingsMultiPosSection::ConnectApprovedSub() {
  FNameEditing = false;
  SetNameEditing(false);
  StopPendingTimers();
  TMultiPosCoordinator::ApplyRoleChange();
  SetStatus(UiText(kMpProbingMain));
  PaintNow();
  const bool wasBusy = FBusy;
  SetBusy(true);
  std::string error;
  bool connected = false;
  bool mismatch = false;
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    connected = S::ConnectToMainHub(false, error);
    if (connected) break;
    mismatch = error.find("토큰 불일치") != std::string::npos;
    if (!mismatch) break;
    if (attempt == kConnectAttempts) break;
    SetStatus(UiTextFormat(kMpRetryingMain, {attempt, kConnectAttempts}));
    PaintNow();
    AppSleepMs(kConnectRetryMs);
  }
  SetBusy(wasBusy);
  if (connected) {
    HoldStatus(UiTextFormat(kMpSubConnected, {S::GetManualMainHost(), S::GetManualMainPort()}));
    MultiPosInform(UiText(kMpConnectedAsSub));
  } else if (mismatch) {
    HoldStatus(UiText(kMpApprovedWaitingToken));
  } else {
    HoldStatus(UiText(kMpApprovedNotConnected));
    ShowMainConnectFailed(error);
  }
}

void TfraSettingsMultiPosSection::HandleDisableClick() {
  if (FBusy) return;
  std::string message;
  if (!R::CanLeaveMainRole(message)) {
    MultiPosWarn(message);
    return;
  }
  if (!MultiPosAskYes(UiText(kMpAskDisable))) return;
  TBusyRun run(this);
  const TMultiPosRole role = S::GetRole();
  if (role == TMultiPosRole::Sub) {
    R::ResetToStandalone();
  } else {
    if (!RequireSignedIn()) return;
    std::string error;
    if (role == TMultiPosRole::Main) TMultiPosCoordinator::ClearMainEndpointNow(error);
    DbWrite([] {
      S::SetRole(TMultiPosRole::Standalone);
      S::ClearLastSessionOkAt();
      S::SetLastPairingCode(std::string(), std::string());
    });
  }
  TMultiPosCoordinator::ApplyRoleChange();
  FNameEditing = false;
  SetNameEditing(false);
  StopPendingTimers();
  HoldStatus(UiText(kMpDisabled));
}

bool TfraSettingsMultiPosSection::ProbeMainHub(std::string& errorText) {
  SetStatus(UiText(kMpProbingMain));
  PaintNow();
  const bool ok = S::ConnectToMainHub(true, errorText);
  if (!ok && TrimText(errorText).empty()) errorText = UiText(kMpMainHubFailed);
  return ok;
}

void TfraSettingsMultiPosSection::ShowMainConnectFailed(const std::string& errorText) {
  MultiPosWarn(errorText + "\r\n\r\n" + UiTextFormat(kMpConnectHint, {S::kDefaultHubPort}));
}

void TfraSettingsMultiPosSection::HandleRetestClick() {
  if (FBusy || !RequireSignedIn()) return;
  TBusyRun run(this);
  std::string error;
  if (ProbeMainHub(error)) {
    std::string line;
    TMultiPosCoordinator::GetStatusLine(line);
    HoldStatus(line);
    MultiPosInform(UiText(kMpConnectionOk));
  } else {
    HoldStatus(UiText(kMpPairedNotConnected));
    ShowMainConnectFailed(error);
  }
}

void TfraSettingsMultiPosSection::HandleEditNameClick() {
  if (FBusy) return;
  SetNameEditing(true);
  LayoutSection();
  if (edtDeviceName->isVisible() && edtDeviceName->isEnabled()) edtDeviceName->setFocus();
}

void TfraSettingsMultiPosSection::HandlePresetClick(int tag) {
  if (FBusy || tag < 0 || tag >= kPresetCount) return;
  edtDeviceName->setText(ToQ(UiText(kPresets[tag]) + UiText(kPresetSuffix)));
}

void TfraSettingsMultiPosSection::HandleCancelNameClick() {
  if (FBusy) return;
  edtDeviceName->setText(ToQ(FNameBeforeEditing));
  SetNameEditing(false);
  LayoutSection();
}

void TfraSettingsMultiPosSection::HandleApplyNameClick() {
  if (FBusy) return;
  std::string name = TrimText(FromQ(edtDeviceName->text()));
  if (name.empty()) name = R::GetDeviceNameOrDefault();
  name = std::string(Utf8FirstCodePoints(name, 20));
  edtDeviceName->setText(ToQ(name));
  TBusyRun run(this);
  if (name != R::GetDeviceName()) {
    std::string error;
    if (!R::RenameThisDevice(name, error)) {
      MultiPosError(error);
      return;
    }
  }
  HoldStatus(UiText(kMpNameUpdated));
  FNameEditing = false;
  SetNameEditing(false);
}

void TfraSettingsMultiPosSection::HandleCancelRequestClick() {
  if (FBusy) return;
  TBusyRun run(this);
  std::string error;
  if (!R::CancelRegistration(error)) {
    MultiPosError(error);
    return;
  }
  FNameEditing = false;
  TMultiPosCoordinator::ApplyRoleChange();
  HoldStatus(UiText(kMpRegistrationCancelled));
}

void TfraSettingsMultiPosSection::HandleWaitingDisableClick() {
  if (FBusy || !MultiPosAskYes(UiText(kMpAskWaitingDisable))) return;
  TBusyRun run(this);
  FNameEditing = false;
  StopPendingTimers();
  R::ResetToStandalone();
  TMultiPosCoordinator::ApplyRoleChange();
  HoldStatus(UiText(kMpDisabled));
}

void TfraSettingsMultiPosSection::HandleRequestAgainClick() {
  if (FBusy || !RequireSignedIn()) return;
  TBusyRun run(this);
  std::string error;
  if (!R::RequestRegistration(R::GetDeviceName(), error)) {
    ShowMainConnectFailed(error);
    return;
  }
  FNameEditing = false;
  HoldStatus(UiText(kMpWaitingApproval));
}

// ---- timers ----

void TfraSettingsMultiPosSection::StatusPollTick() {
  if (!TakesAnswers()) return;
  if (S::GetRole() == TMultiPosRole::Main) {
    // The poll never waits on the back office: the rows and the status line
    // keep the last answer until the next one comes.
    if (IsHiddenOnPurpose(pnlApproval) || FDeviceListRequest.Pending()) return;
    RefreshDeviceList(false, [this](bool rebuilt) {
      std::string line;
      TMultiPosCoordinator::GetStatusLine(line);
      SetStatus(line);
      if (rebuilt) {
        LayoutSection();
      } else {
        const int h = LayoutApprovalRows(std::max(1, pnlApproval->width()));
        pnlApproval->resize(pnlApproval->width(), h);
      }
    });
    tmrStatusPoll->setInterval(kStatusPollMs);
    return;
  }
  if (IsHiddenOnPurpose(pnlWaiting) || FDeviceStatusRequest.Pending()) return;
  TMultiPosServerContext c;
  std::string error;
  if (!R::SubContext(c, error)) {
    std::string ignored;
    ApplyDeviceStatus(R::ApplyDeviceStatusPoll(false, TMultiPosDeviceInfo{}, error, ignored));
    return;
  }
  FDeviceStatusRequest.Start(
      [c] {
        TDeviceStatusAnswer a;
        a.Ok = R::FetchDeviceStatus(c.BaseUrl, c.Token, c.TerminalId, c.StoreId, a.Device, a.Error);
        return a;
      },
      [this](TDeviceStatusAnswer& a) {
        if (!TakesAnswers() || IsHiddenOnPurpose(pnlWaiting)) return;
        std::string ignored;
        ApplyDeviceStatus(R::ApplyDeviceStatusPoll(a.Ok, a.Device, a.Error, ignored));
      });
}

void TfraSettingsMultiPosSection::ApplyDeviceStatus(TMultiPosDeviceStatus status) {
  if (status == TMultiPosDeviceStatus::Approved) {
    ConnectApprovedSub();
    RefreshState();
    LayoutSection();
    return;
  }
  if (status == TMultiPosDeviceStatus::Pending) {
    const std::string code = R::GetConfirmCode();
    lblConfirmCode->setText(ToQ(code.empty() ? "--" : code));
    if (!FNameEditing) edtDeviceName->setText(ToQ(R::GetDeviceName()));
    if (R::IsIdentifyActive()) {
      if (!tmrIdentifyFlash->isActive()) tmrIdentifyFlash->start();
    } else {
      tmrIdentifyFlash->stop();
      FFlashOn = false;
      SetConfirmLook(false);
    }
    tmrStatusPoll->setInterval(R::GetStatusPollIntervalSec() * 1000);
    return;
  }
  RefreshState();
  LayoutSection();
}

void TfraSettingsMultiPosSection::IdentifyFlashTick() {
  if (R::IsIdentifyActive()) {
    FFlashOn = !FFlashOn;
    SetConfirmLook(FFlashOn);
    return;
  }
  tmrIdentifyFlash->stop();
  FFlashOn = false;
  SetConfirmLook(false);
}

}  // namespace varnel
