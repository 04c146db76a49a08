// The web-order and guest QR block of a main terminal and the advanced
// connection settings of the multi-terminal section.
#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <string>

#include "backoffice/ServerApiClient.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosServerCall.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/coordinator/MultiPosCoordinator.h"
#include "hub/server/LocalHubHttpServer.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "settings/screens/untSettingsMultiPosSection.h"
#include "settings/screens/untSettingsMultiPosText.h"
#include "ui/ControlCompat.h"
#include "ui/TouchInputDialog.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/orders/QrOrderDeskService.h"
#include "weborders/orders/WebOrderSnapshotPublisher.h"

namespace varnel {

using S = TMultiPosSettingsService;
using G = TGuestQrOrderService;
using W = TWebOrderSettingsService;
using C = TWebOrderConsumerService;

namespace {

// From here to kDisableFailed are the texts for the codes translated by WebOrderEnableFailureText
// and WebOrderDisableFailureText. This one and kServerSetup serve both directions.
constexpr TUiTextPair kRolloutDisabled{"서버에서 웹 오더 기능이 아직 열려 있지 않습니다. 관리자에게 문의하세요.",
                                       "Web order is not enabled on the server yet. Contact support."};
// The %s takes the contact page address that ServerSetupText builds.
constexpr TUiTextPair kServerSetup{
    "서버에 웹 오더 설정이 필요합니다. 백오피스 문의하기(%s)로 요청해 주세요.",
    "Web order needs setting up on the server. Ask for it through the back office contact form (%s)."};
constexpr TUiTextPair kEndpointRegisterFailed{
    "메인 POS 연결 정보를 서버에 등록하지 못했습니다. 네트워크·로그인을 확인하세요.",
    "Could not register this main POS with the server. Check network and login."};
constexpr TUiTextPair kSubsUnresolved{"남아 있는 서브 장치를 해제하지 못했습니다. 승인 목록을 확인하세요.",
                                      "Could not clear remaining Sub devices. Check the approval list."};
constexpr TUiTextPair kNotMain{"이 기기가 메인 POS가 아닙니다. 메인 설정을 확인하세요.",
                               "This device is not the main POS. Check the main setup."};
constexpr TUiTextPair kLoginRequired{"서버 로그인이 필요합니다. 로그인 후 다시 시도하세요.",
                                     "Sign in to the server first, then try again."};
constexpr TUiTextPair kMainMismatch{"다른 기기가 이 매장의 메인 POS로 등록되어 있습니다. 메인 설정을 확인하세요.",
                                    "Another device is registered as this store's main POS. Check the main setup."};
constexpr TUiTextPair kEndpointMissing{"메인 POS 연결 정보가 서버에 없습니다. 메인 설정을 다시 확인하세요.",
                                       "This main POS is not registered with the server. Check the main setup again."};
// Quotes the toggle's caption in the tsTurningOff state, as the next texts do. If that caption in
// kToggleTexts changes, these sentences must change with it.
constexpr TUiTextPair kCommandsUnresolved{
    "아직 처리 중인 웹 주문이 있어 끌 수 없습니다. 메인 POS가 온라인인지 확인한 뒤 「웹 오더 끄기 재시도」를 누르세요.",
    "Web order still has pending orders. Keep this main POS online, then press Retry turn off web order."};
constexpr TUiTextPair kDrainFailed{
    "진행 중인 웹 주문을 확인하지 못했습니다. 네트워크를 확인한 뒤 「웹 오더 끄기 재시도」를 누르세요.",
    "Could not check pending web orders. Check the network, then press Retry turn off web order."};
constexpr TUiTextPair kTransitionInProgress{
    "다른 전환 작업이 진행 중입니다. 잠시 후 「웹 오더 끄기 재시도」를 누르세요.",
    "Another mode change is already in progress. Press Retry turn off web order shortly."};
constexpr TUiTextPair kVersionConflict{"상태가 방금 바뀌었습니다. 다시 시도하세요.", "The status just changed. Try again."};
// Also the answer to any code that WebOrderDisableFailureText does not list.
constexpr TUiTextPair kDisableFailed{
    "웹 오더를 끄지 못했습니다. 네트워크를 확인한 뒤 「웹 오더 끄기 재시도」를 누르세요.",
    "Could not turn off web order. Check the network, then press Retry turn off web order."};

// The toggle's caption and the line under it in each state of the mode.
struct TToggleTexts {
  TUiTextPair Caption;
  TUiTextPair Line;
};
// The values index kToggleTexts, so the enum and the array must keep the same order, and a new
// state needs its entry at the same position.
enum EToggleState { tsOff, tsOn, tsTurningOff, tsTurningOn, tsSwitching };
// In the three switching states the button serves as a retry: only its caption and line change,
// while the click still runs HandleWebOrderToggleClick.
constexpr TToggleTexts kToggleTexts[] = {
    // tsOff
    {TUiTextPair{"웹 오더 켜기", "Turn on web order"},
     TUiTextPair{"한 번 켜면 홀 주문 화면이 태블릿에 자동으로 준비됩니다. 켜면 주문 서브 POS 연결은 해제됩니다.",
                 "One tap prepares the hall order screen for tablets. Turning on disconnects order Sub POS devices."}},
    // tsOn
    {TUiTextPair{"웹 오더 끄기", "Turn off web order"},
     TUiTextPair{"사용 중 · 홀 주문 화면이 태블릿에 맞춰집니다. 백오피스 「웹 오더 기기」에서 QR·승인을 하세요.",
                 "On · the hall order screen syncs to tablets. Use backoffice Web-order devices for QR and approval."}},
    // tsTurningOff
    {TUiTextPair{"웹 오더 끄기 재시도", "Retry turn off web order"},
     TUiTextPair{
         "전환 중 · 미처리 웹 주문을 마친 뒤 「웹 오더 끄기 재시도」를 누르세요. 그동안 폰·태블릿 주문이 잠시 막힐 수 "
         "있습니다.",
         "Switching · finish pending web orders, then press Retry turn off web order. Phone/tablet ordering may stay "
         "blocked until then."}},
    // tsTurningOn
    {TUiTextPair{"웹 오더 켜기 재시도", "Retry turn on web order"},
     TUiTextPair{"전환 중 · 「웹 오더 켜기 재시도」를 눌러 설정을 마쳐 주세요.",
                 "Switching · press Retry turn on web order to finish the setup."}},
    // tsSwitching
    {TUiTextPair{"웹 오더 전환 재시도", "Retry web-order switch"},
     TUiTextPair{"전환 중 · 다시 시도해 설정을 마쳐 주세요. 그동안 폰·태블릿 주문이 잠시 막힐 수 있습니다.",
                 "Switching · try again to finish the setup. Phone/tablet ordering may stay blocked until then."}},
};

// What the hint under the toggle says too: web order takes the place of the
// order subs (the back office clears them when the mode changes).
constexpr TUiTextPair kAskOn{
    "웹 오더를 켜면 이 메인 POS가 태블릿 주문을 처리하고, 주문 서브 POS 연결은 해제됩니다. 계속할까요?",
    "Turning on web order lets this main handle tablet orders and disconnects order Sub POS devices. Continue?"};
constexpr TUiTextPair kAskOff{"웹 오더를 끌까요?", "Turn off web order?"};
constexpr TUiTextPair kIsOn{
    "웹 오더가 켜졌습니다. 백오피스 「웹 오더 기기」에서 QR을 태블릿에 보여 주고 승인하세요. 결제는 이 메인 POS에서 합니다.",
    "Web order is on. In backoffice Web-order devices, show the QR to the tablet and approve it. Take payment on this "
    "main POS."};
constexpr TUiTextPair kIsOff{"웹 오더를 껐습니다.", "Web order is off."};
constexpr TUiTextPair kTokenFirst{"먼저 메인 토큰을 입력하세요.", "Enter the main token first."};
// Used when the first of the two steps in HandleModeClick worked and the second did not; the code
// of the failed step is appended directly.
constexpr TUiTextPair kAckFailed{"전환 시작됨. ack 실패: ", "Transition started. Ack failed: "};
constexpr TUiTextPair kModeWebOn{"웹 오더를 켰습니다.", "Web order is on."};
constexpr TUiTextPair kModeSubOn{"주문 서브 POS를 다시 쓸 수 있게 전환했습니다.", "Switched so order Sub POS can be used again."};
constexpr TUiTextPair kTokenCaption{"웹 오더 메인 토큰", "Web-order main token"};
constexpr TUiTextPair kTokenPrompt{"서버에 등록한 64자리 hex 토큰을 입력하세요.",
                                   "Enter the 64-hex token registered on the server."};
constexpr TUiTextPair kTokenInvalid{"토큰 형식이 올바르지 않습니다. 64자리 소문자 hex여야 합니다.",
                                    "Invalid token. It must be 64 lowercase hex characters."};
constexpr TUiTextPair kNotReady{"웹 오더를 쓸 준비가 되지 않았습니다. 메인 역할·서버 로그인을 확인하세요.",
                                "Web order is not ready. Check main role and server login."};
constexpr TUiTextPair kResent{"태블릿용 홀 주문 화면을 다시 보냈습니다.", "Hall order screen was sent to tablets again."};

constexpr TUiTextPair kAskGuestOn{
    "손님 QR 주문을 켜면 판매 화면 [더보기]에서 테이블별 QR 주문표를 만들 수 있습니다. 영수증 프린터가 있으면 인쇄하고, 없으면 "
    "화면에 띄워 손님이 바로 찍을 수 있습니다. 손님은 QR로 메뉴를 추가 주문만 할 수 있고, 결제는 카운터에서 합니다. 켤까요?",
    "With guest QR order on, make a QR order slip per table from [More] on the sales screen. It prints on the receipt "
    "printer, or shows on screen for the guest to scan when there is none. Guests can only add menu items with it; "
    "payment stays at the counter. Turn it on?"};
constexpr TUiTextPair kAskGuestOff{
    "손님 QR 주문을 끌까요? 이미 인쇄한 QR 주문표는 모두 쓸 수 없게 됩니다. 테이블 QR은 꺼지고, 붙여 둔 QR은 그대로 남습니다. "
    "다시 쓰려면 「손님 QR 주문 사용」을 켠 뒤 「테이블 QR 사용」을 켜세요.",
    "Turn off guest QR order? Every QR order slip already printed stops working. The table QR is turned off; the QR "
    "codes on the tables stay. To use them again, turn on \"Use guest QR order\", then \"Use table QR\"."};
// Ends in a space because the service's error text follows it.
constexpr TUiTextPair kGuestOffFailed{
    "손님 QR 주문을 끄지 못했습니다. 인쇄한 QR 주문표와 테이블 QR이 아직 쓰일 수 있습니다. ",
    "Could not turn off guest QR order. Printed QR order slips and table QR codes may still work. "};
constexpr TUiTextPair kAskTableOn{
    "테이블 QR을 켤까요?\r\n\r\n• 테이블마다 한 번 만들어 붙여 두는 QR입니다.\r\n• 유효기간이 없습니다.\r\n• 손님의 첫 주문은 "
    "직원이 확인한 뒤 접수합니다.\r\n• QR 주문표(전표)는 그대로 쓸 수 있습니다.\r\n\r\n주의: QR 사진이 있으면 매장 밖에서도 "
    "주문을 보낼 수 있습니다.",
    "Turn on the table QR?\r\n\r\n• You make one QR for each table and leave it on the table.\r\n• The QR has no "
    "expiry.\r\n• The staff confirms the first order of each party.\r\n• The QR order slip keeps working.\r\n\r\n"
    "Caution: someone with a photo of the QR can send an order from outside the store."};
constexpr TUiTextPair kAskTableOff{
    "테이블 QR을 끌까요? 붙여 둔 QR은 주문을 받지 않습니다. 다시 켜면 같은 QR을 그대로 쓸 수 있습니다.",
    "Turn off the table QR? The QR codes on the tables stop taking orders. They work again when you turn it back on."};
// The 10 minutes here and the 15 seconds in kHintSound are wording only and set no timing. A
// change to either time has to be repeated in both languages.
constexpr TUiTextPair kHintFirstApproval{
    "QR 주문표의 첫 주문은 이 메인 POS에서 수락해야 접수됩니다. 10분 안에 수락하지 않은 주문은 접수되지 않습니다.",
    "The first order of each QR slip is received only after it is accepted on this main POS. An order not accepted "
    "within 10 minutes is not received."};
constexpr TUiTextPair kHintPaused{"QR 주문을 멈췄습니다. QR 주문표와 테이블 QR 모두 주문을 받지 않습니다.",
                                  "QR orders are paused. Neither the QR order slip nor the table QR takes orders."};
constexpr TUiTextPair kHintSound{
    "확인을 기다리는 QR 주문이 있으면 수락하거나 거부할 때까지 알림음이 15초마다 납니다.",
    "While a QR order waits for confirmation, the sound repeats every 15 seconds until you accept or decline it."};
// Indexed by the numeric value of TGuestFixedOrderPolicy, the same number that optPolicy uses as
// its tag: 0 confirms the first order of each party, 1 receives orders at once, 2 needs an opened
// table.
constexpr TUiTextPair kPolicyHints[3] = {
    {"손님이 바뀔 때마다 첫 주문은 이 메인 POS에서 수락해야 접수됩니다. 그 뒤 추가 주문은 바로 접수됩니다.",
     "The first order of each party is received only after it is accepted on this main POS. Later orders are received "
     "at once."},
    {"테이블 QR 주문이 확인 없이 바로 접수됩니다. QR 사진을 가진 사람이 매장 밖에서 보낸 주문도 접수됩니다.",
     "Orders from a table QR are received with no confirmation, also an order sent from outside the store by someone "
     "with a photo of the QR."},
    {"직원이 테이블을 연 뒤에만 테이블 QR 주문을 받습니다. 빈 테이블의 QR로는 주문할 수 없습니다.",
     "A table QR takes orders only after the staff opens the table. The QR of an empty table takes none."}};
constexpr TUiTextPair kAskReplaceAll{
    "모든 테이블의 QR을 교체할까요? 지금 붙여 둔 테이블 QR은 모두 쓸 수 없게 됩니다. 새 QR을 인쇄해 다시 붙여야 합니다.",
    "Replace the QR of every table? Every table QR now on the tables stops working. You must print the new ones and "
    "put them on the tables."};
constexpr TUiTextPair kReplaceAllTitle{"테이블 QR 전부 교체", "Replace all table QR"};
constexpr TUiTextPair kQrDeskHeading{"QR 오더 데스크 준비", "QR order desk setup"};
constexpr TUiTextPair kQrHeading{"QR 오더 준비", "QR order setup"};

// Decline choices by tag.
const char* const kDeclineCodes[4] = {"", "ask_staff", "not_now", "sold_out"};

// Case does not matter in any code test below, so "http 404" matches "HTTP 404".
bool Is(const std::string& code, const char* expected) { return SameTextAscii(code, expected); }

// Points the manager to the back office's contact form.
std::string ServerSetupText() {
  // The path brings its own slash, so the base address has to come without one at its end. It is
  // read at each call and not stored.
  return UiTextFormat(kServerSetup, {TServerSessionService::GetBackofficeWebUrl() + "/contact"});
}

// The integer in the trimmed text, or the default port when it is none. A
// whole number too large for an int is still a number: it goes to the
// setter as one it refuses.
int PortFromText(const QString& text) {
  // Parsed as 64 bits so that 3000000000 is still seen as a number and not as missing input. "
  // 12021 " gives 12021, "abc" gives the default port, and 70000 gives -1.
  const std::optional<int64_t> port = TryStrToInt64(TrimText(FromQ(text)));
  if (!port) return TMultiPosSettingsService::kDefaultHubPort;
  // The range is tested before the cast, so narrowing to int cannot change the value. 0 to 65535
  // pass as they are, which leaves a 0 for the setter to judge.
  return *port < 0 || *port > 65535 ? -1 : static_cast<int>(*port);
}

}  // namespace

// The tests are exact apart from case, and the first match decides. HandleWebOrderToggleClick
// calls this only after a failed switch-on.
std::string WebOrderEnableFailureText(const std::string& code) {
  if (Is(code, "web_order_rollout_disabled")) return UiText(kRolloutDisabled);
  if (Is(code, "endpoint_not_found") || Is(code, "HTTP 404")) return ServerSetupText();
  if (Is(code, "main_endpoint_required") || Is(code, "main_endpoint_publish_failed"))
    return UiText(kEndpointRegisterFailed);
  if (Is(code, "sub_devices_unresolved")) return UiText(kSubsUnresolved);
  // An unlisted code is shown as it came, unlike in WebOrderDisableFailureText, which ends in a
  // fixed sentence.
  return code;
}

// Some codes appear in both functions with different advice: main_endpoint_required points here to
// the main setup, and in the enable text to the network and the sign-in.
std::string WebOrderDisableFailureText(const std::string& code) {
  if (Is(code, "main_role_required")) return UiText(kNotMain);
  if (Is(code, "server_login_required")) return UiText(kLoginRequired);
  if (Is(code, "main_terminal_mismatch")) return UiText(kMainMismatch);
  if (Is(code, "web_order_rollout_disabled")) return UiText(kRolloutDisabled);
  if (Is(code, "main_endpoint_required")) return UiText(kEndpointMissing);
  if (Is(code, "web_commands_unresolved")) return UiText(kCommandsUnresolved);
  if (Is(code, "web_order_drain_failed")) return UiText(kDrainFailed);
  if (Is(code, "mode_transition_in_progress")) return UiText(kTransitionInProgress);
  if (Is(code, "mode_version_conflict")) return UiText(kVersionConflict);
  if (Is(code, "endpoint_not_found") || Is(code, "HTTP 404")) return ServerSetupText();
  // The raw code is not shown for an unlisted failure; the text names the retry button, which is
  // the next step for the user.
  return UiText(kDisableFailed);
}

// ---- web order and guest QR ----

void TfraSettingsMultiPosSection::CreateWebOrderControls() {
  // The controls are created once. RefreshWebOrderBlock later decides which of them show, and
  // LayoutWebOrderBlock places those, so a new control needs a line in all three methods.
  lblWebOrderHeading = NewHeading("lblWebOrderHeading");
  lblWebOrderLine = NewHint("lblWebOrderLine");
  btnWebOrderToggle = NewButton(pnlMultiPosCard, "btnWebOrderToggle", true, [this] { HandleWebOrderToggleClick(); });
  // Stays hidden until a refresh finds a signed-in main; a standalone terminal or a sub has no use
  // for it.
  btnWebOrderToggle->hide();
  lblGuestQrHeading = NewHeading("lblGuestQrHeading");
  auto check = TAppOptionMarkKind::omkCheck;
  // The tags 0 to 4 number the five check options, but the click functions ignore the button they
  // are given and call their handler directly.
  optGuestQr = NewOption("optGuestQr", check, 0, [this](TAppBaseButton*) { HandleGuestQrClick(); });
  optTableQr = NewOption("optTableQr", check, 1, [this](TAppBaseButton*) { HandleTableQrClick(); });
  optFirstApproval = NewOption("optFirstApproval", check, 2, [this](TAppBaseButton*) { HandleFirstApprovalClick(); });
  optOrdersPaused = NewOption("optOrdersPaused", check, 3, [this](TAppBaseButton*) { HandleOrdersPausedClick(); });
  optRepeatSound = NewOption("optRepeatSound", check, 4, [this](TAppBaseButton*) { HandleRepeatSoundClick(); });
  lblGuestQrHint = NewHint("lblGuestQrHint");
  lblDeclineHeading = NewHint("lblDeclineHeading");
  // The index is captured by value because the click comes long after the loop has ended. It is
  // also the position in kDeclineCodes. The name string is a temporary that lives only until the
  // NewOption call returns.
  for (int i = 0; i < 4; ++i)
    optDecline[i] = NewOption(("optDecline" + std::to_string(i)).c_str(), TAppOptionMarkKind::omkRadio, i,
                              [this, i](TAppBaseButton*) { HandleDeclineClick(i); });
  lblPolicyHeading = NewHint("lblPolicyHeading");
  for (int i = 0; i < 3; ++i)
    optPolicy[i] = NewOption(("optPolicy" + std::to_string(i)).c_str(), TAppOptionMarkKind::omkRadio, i,
                             [this, i](TAppBaseButton*) { HandlePolicyClick(i); });
  lblPolicyHint = NewHint("lblPolicyHint");
  btnMakeTableQr = NewButton(pnlMultiPosCard, "btnMakeTableQr", false, [this] { RunTableQrBatch(false); });
  // Sign-in, warning and admin password come in this order, and each can stop the action before
  // any QR is replaced. RunTableQrBatch(true) does not ask for the sign-in again, so this check
  // must stay.
  btnReplaceTableQr = NewButton(pnlMultiPosCard, "btnReplaceTableQr", false, [this] {
    if (!RequireSignedIn() || !MultiPosAskYesWarning(UiText(kAskReplaceAll))) return;
    if (!RequireAdminPassword(UiText(kReplaceAllTitle))) return;
    RunTableQrBatch(true);
  });
  btnEnterMainToken = NewButton(pnlMultiPosCard, "btnEnterMainToken", false, [this] { HandleEnterMainTokenClick(); });
  btnResendHall = NewButton(pnlMultiPosCard, "btnResendHall", false, [this] { HandleResendHallClick(); });
  btnWebOrderMode = NewButton(pnlMultiPosCard, "btnWebOrderMode", false, [this] { HandleModeClick("web_order"); });
  btnSubPosMode = NewButton(pnlMultiPosCard, "btnSubPosMode", false, [this] { HandleModeClick("sub_pos"); });
  // Hidden until a refresh shows them: the first two need the table QR to be on, the other four
  // need the advanced box to be ticked.
  for (QWidget* w : {static_cast<QWidget*>(btnMakeTableQr), static_cast<QWidget*>(btnReplaceTableQr),
                     static_cast<QWidget*>(btnEnterMainToken), static_cast<QWidget*>(btnResendHall),
                     static_cast<QWidget*>(btnWebOrderMode), static_cast<QWidget*>(btnSubPosMode)})
    w->hide();
  lblQrSetupHeading = NewHeading("lblQrSetupHeading");
  lblQrSetupChecklist = NewHint("lblQrSetupChecklist");
}

// Works from outer to inner conditions: signed-in main, web order on with no switch pending, guest
// QR on, table QR on. An inner group shows only when the outer ones hold. Hidden controls get
// their values too, so they are already right when they appear.
void TfraSettingsMultiPosSection::RefreshWebOrderBlock(bool signedIn, TMultiPosRole role) {
  const bool shown = signedIn && role == TMultiPosRole::Main;
  // Kept for RefreshQrDeskChecklist and for the late answer in RequestWebOrderMode, neither of
  // which is told whether the block is shown.
  FWebOrderShown = shown;
  lblWebOrderHeading->setVisible(shown);
  lblWebOrderLine->setVisible(shown);
  btnWebOrderToggle->setVisible(shown);
  // A non-empty target means that a mode change is still under way. The guest options stay hidden
  // until it has ended, even while the mode itself still reads as active.
  const bool guestBlock = shown && W::IsWebOrderModeActive() && TrimText(W::GetCachedTargetMode()).empty();
  const bool guestOn = guestBlock && G::IsGuestQrEnabled();
  const bool tableOn = guestOn && G::IsFixedQrEnabled();
  lblGuestQrHeading->setVisible(guestBlock);
  optGuestQr->setVisible(guestBlock);
  // The mark follows the service's value and not the tap, so after a refused change the closing
  // refresh puts the old state back.
  optGuestQr->SetChecked(G::IsGuestQrEnabled());
  optTableQr->setVisible(guestOn);
  optTableQr->SetChecked(G::IsFixedQrEnabled());
  optFirstApproval->setVisible(guestOn);
  optFirstApproval->SetChecked(G::IsFirstOrderApprovalEnabled());
  optOrdersPaused->setVisible(guestOn);
  optOrdersPaused->SetChecked(G::AreGuestOrdersPaused());
  optRepeatSound->setVisible(guestOn);
  optRepeatSound->SetChecked(G::IsRepeatSoundEnabled());

  std::string hint;
  // The test for an empty hint keeps a line break from opening the text. With orders paused and
  // the repeat sound on, but no first approval, the result is two lines with one break between
  // them.
  auto addLine = [&hint](const TUiTextPair& pair) {
    if (!hint.empty()) hint += "\r\n";
    hint += UiText(pair);
  };
  if (G::IsFirstOrderApprovalEnabled()) addLine(kHintFirstApproval);
  if (G::AreGuestOrdersPaused()) addLine(kHintPaused);
  if (G::IsRepeatSoundEnabled()) addLine(kHintSound);
  lblGuestQrHint->setText(ToQ(hint));
  // The text is built whatever the guest state is, so visibility needs both tests: the options
  // must be shown and at least one hint must apply.
  lblGuestQrHint->setVisible(guestOn && !hint.empty());

  lblDeclineHeading->setVisible(guestOn);
  const std::string decline = G::GetDeclineDefault();
  // Tag 0 is the fallback, so the search starts at 1. A stored "NOT_NOW" checks option 2, and a
  // stored reason that matches none of the three checks option 0, so exactly one radio is marked.
  int declineTag = 0;
  for (int i = 1; i < 4; ++i)
    if (SameTextAscii(decline, kDeclineCodes[i])) declineTag = i;
  for (int i = 0; i < 4; ++i) {
    optDecline[i]->SetCaption(ToQ(G::DeclineReasonLabel(kDeclineCodes[i])));
    optDecline[i]->setVisible(guestOn);
    optDecline[i]->SetChecked(i == declineTag);
  }
  // The number is compared with the option tags and indexes the hints, so the enum's values have
  // to stay 0, 1 and 2 in the order of kPolicyHints.
  const int policy = static_cast<int>(G::GetFixedOrderPolicy());
  lblPolicyHeading->setVisible(tableOn);
  for (int i = 0; i < 3; ++i) {
    optPolicy[i]->SetCaption(ToQ(G::FixedOrderPolicyLabel(static_cast<TGuestFixedOrderPolicy>(i))));
    optPolicy[i]->setVisible(tableOn);
    optPolicy[i]->SetChecked(i == policy);
  }
  // A value outside 0 to 2 would read beyond the array, so it falls back to the first hint.
  lblPolicyHint->setText(ToQ(UiText(kPolicyHints[policy >= 0 && policy < 3 ? policy : 0])));
  lblPolicyHint->setVisible(tableOn);
  btnMakeTableQr->setVisible(tableOn);
  btnReplaceTableQr->setVisible(tableOn);
  // These buttons need a signed-in main and the tick, but not an active web order: the main token
  // has to be entered before HandleModeClick will start a switch.
  const bool advanced = shown && chkAdvanced->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(btnEnterMainToken), static_cast<QWidget*>(btnResendHall),
                     static_cast<QWidget*>(btnWebOrderMode), static_cast<QWidget*>(btnSubPosMode)})
    w->setVisible(advanced);
  // A hidden block asks the server nothing; without this return each refresh on a standalone
  // terminal or a sub would request the mode.
  if (!shown) return;
  // The toggle shows the last known mode at once; the server's answer
  // re-labels it when it comes.
  RequestWebOrderMode();
  ShowWebOrderMode();
}

// Fetches the mode in the background and hands the answer to the second function. That one changes
// widgets, which Qt allows only on the GUI thread, so Start has to deliver it there.
void TfraSettingsMultiPosSection::RequestWebOrderMode() {
  if (!TServerSessionService::IsSignedIn()) {
    // A request still out belongs to the sign-in that has ended, so its answer must not be
    // applied.
    FModeRequest.Drop();
    return;
  }
  // Both values are read here and captured by copy, so the fetching function touches neither the
  // section nor the session while it runs.
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  const std::string authToken = TServerSessionService::GetAuthToken();
  FModeRequest.Start([baseUrl, authToken] { return C::FetchMode(baseUrl, authToken); },
                     [this](TWebOrderApiResult& r) {
                       // Tested before ApplyMode, so an answer asked for earlier cannot overwrite
                       // the mode that a running handler is changing.
                       if (!TakesAnswers()) return;
                       // A background refresh opens no message box, so the error text is dropped.
                       // The toggle then shows whatever mode is cached.
                       std::string ignored;
                       C::ApplyMode(r, ignored);
                       // The block may have been hidden while the request was out. The mode is
                       // stored all the same, but there is nothing to relabel.
                       if (!FWebOrderShown) return;
                       ShowWebOrderMode();
                       LayoutSection();
                     });
}

// Uses cached values only, so it can run both before the server has answered and after. The target
// is looked at before the active mode: with web order still active and the target "sub_pos", the
// state is tsTurningOff and not tsOn.
void TfraSettingsMultiPosSection::ShowWebOrderMode() {
  const std::string target = TrimText(W::GetCachedTargetMode());
  EToggleState state = tsOff;
  if (Is(target, "sub_pos"))
    state = tsTurningOff;
  else if (Is(target, "web_order") || Is(target, "hybrid"))
    state = tsTurningOn;
  else if (!target.empty())
    state = tsSwitching;
  else if (W::IsWebOrderModeActive())
    state = tsOn;
  const TToggleTexts& texts = kToggleTexts[state];
  btnWebOrderToggle->SetCaption(ToQ(UiText(texts.Caption)));
  lblWebOrderLine->setText(ToQ(UiText(texts.Line)));
}

// Relies on FWebOrderShown, so RefreshWebOrderBlock has to run first for the present sign-in and
// role.
void TfraSettingsMultiPosSection::RefreshQrDeskChecklist() {
  const bool shown = S::GetRole() == TMultiPosRole::Main && FWebOrderShown;
  lblQrSetupHeading->setVisible(shown);
  lblQrSetupChecklist->setVisible(shown);
  // Returns before the status is gathered, since nobody would see the checklist.
  if (!shown) return;
  TQrOrderDeskStatus status;
  TQrOrderDeskService::GetStatus(status);
  std::string text;
  TQrOrderDeskService::BuildChecklist(status, text);
  lblQrSetupChecklist->setText(ToQ(text));
  // Only the heading depends on the shell mode; the checklist is built by the same call in both.
  lblQrSetupHeading->setText(ToQ(UiText(TStoreContextService::IsQrDeskShellMode() ? kQrDeskHeading : kQrHeading)));
}

// Places the shown controls from y downwards and returns the y below the last one, or y unchanged
// when all are hidden. Visibility must be refreshed before. Qt's isVisible would not do for the
// tests, as it is also false while a parent window is not shown.
int TfraSettingsMultiPosSection::LayoutWebOrderBlock(int y, int Wd) {
  // With only this first group shown, y grows by 32 + 44 + 48 = 124.
  if (!IsHiddenOnPurpose(lblWebOrderHeading)) {
    SetControlBounds(lblWebOrderHeading, 20, y, Wd, 28);
    y += 32;
    SetControlBounds(lblWebOrderLine, 20, y, Wd, 40);
    y += 44;
    // Beside the guest options the button is placed by LayoutButtonRow like the other rows; alone
    // it is at most 220 wide: a width of 600 gives 220, and 180 gives 180.
    if (!IsHiddenOnPurpose(lblGuestQrHeading))
      LayoutButtonRow({btnWebOrderToggle}, 20, y, 40, 12);
    else
      SetControlBounds(btnWebOrderToggle, 20, y, std::min(Wd, 220), 40);
    y += 48;
  }
  if (!IsHiddenOnPurpose(lblGuestQrHeading)) {
    y += 4;
    SetControlBounds(lblGuestQrHeading, 20, y, Wd, 28);
    y += 30;
    // The options can wrap onto more rows, so the returned y has to be used. A button row is
    // instead given a fixed step of 48, its height of 40 plus a gap of 8.
    y = LayoutFlowRow({optGuestQr, optTableQr, optFirstApproval, optOrdersPaused, optRepeatSound}, 20, y, Wd, 40, 10);
    y += 8;
    if (!IsHiddenOnPurpose(lblGuestQrHint)) {
      // The hint holds one to three sentences that may wrap, so its height is measured for the
      // present width.
      const int h = MeasureLabelHeight(lblGuestQrHint, 18, Wd);
      SetControlBounds(lblGuestQrHint, 20, y, Wd, h);
      y += h + 8;
    }
    if (!IsHiddenOnPurpose(lblDeclineHeading)) {
      SetControlBounds(lblDeclineHeading, 20, y, Wd, 18);
      y += 22;
      y = LayoutFlowRow({optDecline[0], optDecline[1], optDecline[2], optDecline[3]}, 20, y, Wd, 40, 10) + 8;
    }
    // Heading, radios, hint and the two table QR buttons all follow the same condition in
    // RefreshWebOrderBlock, so this one test covers them.
    if (!IsHiddenOnPurpose(lblPolicyHeading)) {
      SetControlBounds(lblPolicyHeading, 20, y, Wd, 18);
      y += 22;
      y = LayoutFlowRow({optPolicy[0], optPolicy[1], optPolicy[2]}, 20, y, Wd, 40, 10) + 6;
      const int h = MeasureLabelHeight(lblPolicyHint, 18, Wd);
      SetControlBounds(lblPolicyHint, 20, y, Wd, h);
      y += h + 8;
      LayoutButtonRow({btnMakeTableQr, btnReplaceTableQr}, 20, y, 40, 12);
      y += 48;
    }
  }
  // The four buttons are shown and hidden together, so the first stands for all of them.
  if (!IsHiddenOnPurpose(btnEnterMainToken)) {
    LayoutButtonRow({btnEnterMainToken, btnResendHall, btnWebOrderMode, btnSubPosMode}, 20, y, 40, 12);
    y += 48;
  }
  if (!IsHiddenOnPurpose(lblQrSetupHeading)) {
    y += 4;
    SetControlBounds(lblQrSetupHeading, 20, y, Wd, 28);
    y += 30;
    // Measured from the text that RefreshQrDeskChecklist has set, which therefore has to run
    // before the layout.
    const int h = MeasureLabelHeight(lblQrSetupChecklist, 120, Wd);
    SetControlBounds(lblQrSetupChecklist, 20, y, Wd, h);
    y += h + 8;
  }
  return y;
}

void TfraSettingsMultiPosSection::HandleWebOrderToggleClick() {
  if (!RequireSignedIn()) return;
  // Read once, before the question, so that the question, the call and the result text all speak
  // of the same direction.
  const bool turnOn = !W::IsWebOrderModeActive();
  if (!MultiPosAskYes(UiText(turnOn ? kAskOn : kAskOff))) return;
  // Starts only after a yes, so a refusal causes no refresh. It lives until the method returns,
  // which means the result box still opens while busy and the toggle is relabelled once that box
  // has closed.
  TBusyRun run(this);
  std::string code;
  const bool ok = turnOn ? C::TryEnableWebOrder(code) : C::TryDisableWebOrder(code);
  if (ok)
    MultiPosInform(UiText(turnOn ? kIsOn : kIsOff));
  else
    MultiPosError(turnOn ? WebOrderEnableFailureText(code) : WebOrderDisableFailureText(code));
}

void TfraSettingsMultiPosSection::HandleModeClick(const std::string& target) {
  if (!RequireSignedIn()) return;
  // Tested before the first step, so that no switch is begun which this terminal could not go on
  // to confirm.
  if (!W::HasValidMainToken()) {
    MultiPosWarn(UiText(kTokenFirst));
    return;
  }
  TBusyRun run(this);
  std::string code;
  // The switch has two steps: begin it for the target mode, then acknowledge it from this main. A
  // failure here means the second step is not tried.
  if (!C::TryBeginModeTransition(target, code)) {
    MultiPosError(code);
    return;
  }
  // The switch has already begun at this point, so a failure is shown as a warning that says so,
  // and not as a plain error.
  if (!C::TryAckModeTransition(code)) {
    MultiPosWarn(UiText(kAckFailed) + code);
    return;
  }
  // The two buttons pass only "web_order" and "sub_pos", so whatever is not the first gets the
  // text about the subs.
  MultiPosInform(UiText(target == "web_order" ? kModeWebOn : kModeSubOn));
}

void TfraSettingsMultiPosSection::HandleEnterMainTokenClick() {
  if (!RequireSignedIn()) return;
  // The stored token is a secret: the entry starts empty, and an empty entry keeps it.
  std::string value;
  if (!ShowTouchInputDialog(UiText(kTokenCaption), UiText(kTokenPrompt), value, false)) return;
  if (TrimText(value).empty()) return;
  // The format is judged by the service: the value is handed over first, and then
  // HasValidMainToken is asked about the result.
  W::SetMainToken(value);
  if (W::HasValidMainToken()) {
    // This handler has no TBusyRun, so it has to re-read the section and lay it out itself.
    RefreshState();
    LayoutSection();
  } else {
    MultiPosWarn(UiText(kTokenInvalid));
  }
}

void TfraSettingsMultiPosSection::HandleResendHallClick() {
  if (!RequireSignedIn()) return;
  // Checked before the busy stretch, so a terminal that is not ready gets the advice at once and
  // nothing is sent.
  if (!C::IsConsumerEnabled()) {
    MultiPosWarn(UiText(kNotReady));
    return;
  }
  TBusyRun run(this);
  std::string code;
  // The code is read only after a failure and is shown as it came.
  if (TWebOrderSnapshotPublisher::PublishSnapshotNow(code))
    MultiPosInform(UiText(kResent));
  else
    MultiPosError(code);
}

void TfraSettingsMultiPosSection::HandleGuestQrClick() {
  if (!RequireSignedIn()) return;
  const bool turnOn = !G::IsGuestQrEnabled();
  if (!MultiPosAskYes(UiText(turnOn ? kAskGuestOn : kAskGuestOff))) return;
  TBusyRun run(this);
  std::string error;
  // The call stands first in the condition, so it runs in both directions. A failed turn-off gets
  // a box because printed slips may still take orders; after a failed turn-on the closing refresh
  // shows the stored state again.
  if (!G::SetGuestQrEnabled(turnOn, error) && !turnOn) MultiPosError(UiText(kGuestOffFailed) + error);
}

void TfraSettingsMultiPosSection::HandleTableQrClick() {
  if (!RequireSignedIn()) return;
  // What the service calls the fixed QR is the table QR on the screen.
  const bool turnOn = !G::IsFixedQrEnabled();
  if (!MultiPosAskYes(UiText(turnOn ? kAskTableOn : kAskTableOff))) return;
  TBusyRun run(this);
  std::string error;
  if (!G::PushFixedQrEnabled(turnOn, error)) MultiPosError(error);
}

void TfraSettingsMultiPosSection::HandleFirstApprovalClick() {
  if (!RequireSignedIn()) return;
  TBusyRun run(this);
  std::string error;
  // The new value is the opposite of the stored one, not of the mark on the screen, so a mark that
  // is out of date cannot send the wrong direction.
  if (!G::SetFirstOrderApproval(!G::IsFirstOrderApprovalEnabled(), error)) MultiPosError(error);
}

void TfraSettingsMultiPosSection::HandleOrdersPausedClick() {
  if (!RequireSignedIn()) return;
  TBusyRun run(this);
  std::string error;
  // An error box opens while the busy stretch still lasts; the refresh after it then shows whether
  // orders are really paused.
  if (!G::PushOrdersPaused(!G::AreGuestOrdersPaused(), error)) MultiPosError(error);
}

void TfraSettingsMultiPosSection::HandleRepeatSoundClick() {
  // The setter reports no error and the handler asks for no sign-in, so there is no busy stretch,
  // and the section is refreshed by hand.
  G::SetRepeatSoundEnabled(!G::IsRepeatSoundEnabled());
  RefreshState();
  LayoutSection();
}

void TfraSettingsMultiPosSection::HandleDeclineClick(int tag) {
  // The tag is used as an index into kDeclineCodes, so a value outside 0 to 3 must not get
  // further.
  if (tag < 0 || tag >= 4) return;
  G::SetDeclineDefault(kDeclineCodes[tag]);
  RefreshState();
  LayoutSection();
}

void TfraSettingsMultiPosSection::HandlePolicyClick(int tag) {
  // The chosen policy is compared first, so tapping the option that is already set ends here
  // without the sign-in check and without a push.
  if (tag == static_cast<int>(G::GetFixedOrderPolicy()) || !RequireSignedIn()) return;
  TBusyRun run(this);
  std::string error;
  // The cast relies on the tags 0 to 2 given when the options were created, which stand for the
  // enum's values.
  if (!G::PushFixedOrderPolicy(static_cast<TGuestFixedOrderPolicy>(tag), error)) MultiPosError(error);
}

void TfraSettingsMultiPosSection::RunTableQrBatch(bool regenerate) {
  // For a replacement the button's own function has already checked the sign-in, before its
  // warning and the password.
  if (!regenerate && !RequireSignedIn()) return;
  TGuestFixedQrBatch batch;
  std::string error;
  bool ok = false;
  {
    // The inner block ends the busy stretch before the result is shown, so the section is already
    // read again when the box opens. The batch, the error and the result are declared outside for
    // that reason.
    TBusyRun run(this);
    // Qt keeps override cursors on a stack, so this call needs exactly one restore, or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Draws the busy look at once. The batch call holds up the event loop, so a merely scheduled
    // update would appear only after it.
    repaint();
    // Regenerating replaces the QR of every table; the other call only makes those that are
    // missing and leaves codes already on tables valid.
    ok = regenerate ? G::RegenerateAllFixedQr(batch, error) : G::IssueMissingFixedQr(batch, error);
    QApplication::restoreOverrideCursor();
  }
  if (ok)
    AppShowMessage(G::DescribeFixedQrBatch(batch, regenerate));
  else
    MultiPosError(error);
}

// ---- advanced connection settings ----

void TfraSettingsMultiPosSection::CreateAdvancedControls() {
  QWidget* card = pnlMultiPosCard;
  chkAdvanced = NewNamedControl<QCheckBox>(card, "chkAdvanced");
  chkAdvanced->setFont(MakeUiFont(10, false));
  // The clicked signal is sent for a user's tap and not by setChecked, so ticking the box from
  // code does not start a refresh.
  QObject::connect(chkAdvanced, &QCheckBox::clicked, this, [this] {
    RunMultiPosHandler([this] {
      RefreshState();
      LayoutSection();
    });
  });
  lblAdvancedHint = NewHint("lblAdvancedHint");
  lblAdvertise = NewSectionLabel(card, "lblAdvertise", 10, false, 0x1F2937);
  edtAdvertise = NewNamedControl<QLineEdit>(card, "edtAdvertise");
  lblHubPort = NewSectionLabel(card, "lblHubPort", 10, false, 0x1F2937);
  edtHubPort = NewNamedControl<QLineEdit>(card, "edtHubPort");
  btnDetectIp = NewButton(card, "btnDetectIp", false, [this] { HandleDetectIpClick(); });
  chkManualMain = NewNamedControl<QCheckBox>(card, "chkManualMain");
  chkManualMain->setFont(MakeUiFont(10, false));
  lblManualHost = NewSectionLabel(card, "lblManualHost", 10, false, 0x1F2937);
  edtManualHost = NewNamedControl<QLineEdit>(card, "edtManualHost");
  lblManualPort = NewSectionLabel(card, "lblManualPort", 10, false, 0x1F2937);
  edtManualPort = NewNamedControl<QLineEdit>(card, "edtManualPort");
  btnFindMain = NewButton(card, "btnFindMain", false, [this] { HandleFindMainClick(); });
  lblAddressLine = NewHint("lblAddressLine");
  btnTestConnection = NewButton(card, "btnTestConnection", false, [this] { HandleTestConnectionClick(); });
  btnApplyAdvanced = NewButton(card, "btnApplyAdvanced", true, [this] { HandleApplyAdvancedClick(); });
  // chkAdvanced is left out because it is the way to bring the others up.
  for (QWidget* w : std::initializer_list<QWidget*>{lblAdvertise, edtAdvertise, lblHubPort, edtHubPort, btnDetectIp,
                                                    chkManualMain, lblManualHost, edtManualHost, lblManualPort,
                                                    edtManualPort, btnFindMain, btnTestConnection, btnApplyAdvanced})
    w->hide();
}

// Main and sub exclude each other, so at most one of the two field groups shows. A ticked box on a
// standalone terminal shows just the hint.
void TfraSettingsMultiPosSection::RefreshAdvancedBlock(TMultiPosRole role) {
  const bool ticked = chkAdvanced->isChecked();
  const bool main = ticked && role == TMultiPosRole::Main;
  const bool sub = ticked && role == TMultiPosRole::Sub;
  const bool anyRole = ticked && role != TMultiPosRole::Standalone;
  lblAdvancedHint->setVisible(ticked && role == TMultiPosRole::Standalone);
  for (QWidget* w : std::initializer_list<QWidget*>{lblAdvertise, edtAdvertise, lblHubPort, edtHubPort, btnDetectIp})
    w->setVisible(main);
  for (QWidget* w : std::initializer_list<QWidget*>{chkManualMain, lblManualHost, edtManualHost, lblManualPort,
                                                    edtManualPort, btnFindMain})
    w->setVisible(sub);
  lblAddressLine->setVisible(anyRole);
  btnTestConnection->setVisible(anyRole);
  btnApplyAdvanced->setVisible(anyRole);
  // From here the fields are filled from the stored settings, over anything typed and not yet
  // applied. A handler therefore has to read the fields before it refreshes the section.
  if (!ticked) return;
  edtHubPort->setText(QString::number(S::GetHubPort()));
  edtAdvertise->setText(ToQ(S::GetAdvertiseIpv4()));
  // The field shows the stored address again, so an address found earlier no longer stands in it
  // and must not be matched on the next apply.
  FDetectedAdvertise.clear();
  chkManualMain->setChecked(S::GetUseManualMain());
  edtManualHost->setText(ToQ(S::GetManualMainHost()));
  edtManualPort->setText(QString::number(S::GetManualMainPort()));
  const auto listOrNone = [](const std::string& list, const TUiTextPair& none) {
    const std::string joined = JoinHostLines(list);
    return joined.empty() ? UiText(none) : joined;
  };
  if (main) {
    // What the main publishes: the address it keeps first, then those found now.
    std::string error, discovered;
    // A failed search opens no box here: the line then lists the kept address, if there is one, or
    // says that there is none.
    S::DiscoverLanIpv4List(error, discovered);
    // The chosen flag goes along because an address the owner picked is kept under another rule
    // than one that was merely found.
    const std::string kept = S::KeptAdvertiseIpv4(S::GetAdvertiseIpv4(), S::IsAdvertiseIpv4Chosen(), discovered);
    lblAddressLine->setText(ToQ(UiText(kMpPublishedPrefix) +
                                listOrNone(S::PublishedLanIpv4List(kept, discovered), kMpPublishedNone) + "\r\n" +
                                UiText(kMpFirewallDefault)));
  } else if (sub) {
    // GetMainHosts falls back to the manual host, so a host typed by hand appears as a candidate
    // even when no list is stored.
    lblAddressLine->setText(ToQ(UiText(kMpCandidatesPrefix) + listOrNone(S::GetMainHosts(), kMpCandidatesNone) +
                                "\r\n" + UiText(kMpFirewallSub)));
  }
}

// Returns the y below the block. The added height is 36 when unticked, 36 + 24 = 60 for a ticked
// standalone terminal, 36 + 104 + 44 = 184 for a main, and 32 more, 216, for a sub with its extra
// tick box.
int TfraSettingsMultiPosSection::LayoutAdvancedBlock(int y, int Wd) {
  // Only the box and its caption take a tap.
  SetControlBounds(chkAdvanced, 20, y, std::min(Wd, chkAdvanced->sizeHint().width()), 28);
  y += 36;
  if (!IsHiddenOnPurpose(lblAdvancedHint)) {
    SetControlBounds(lblAdvancedHint, 20, y, Wd, 20);
    y += 24;
  }
  // Shared by the main's row and the sub's row. It captures y by reference, so a call moves the
  // position on by 28 + 36 + 40 = 104. The address line is placed in here because only one of the
  // two rows shows at a time.
  auto fieldRow = [&](QLabel* caption, QLineEdit* field, int reserve, QLabel* portLabel, QLineEdit* port,
                      TAppTileButton* button, int buttonWidth) {
    SetControlBounds(caption, 20, y, Wd, 28);
    y += 28;
    // The reserve is the room kept for the port and the button. With 220 reserved, a width of 350
    // leaves 130 for the field, 500 is capped at 180, and 300 is raised to 100.
    const int fieldW = std::clamp(Wd - reserve, 100, 180);
    SetControlBounds(field, 20, y, fieldW, 28);
    const int x = 20 + fieldW + 12;
    SetControlBounds(portLabel, x, y, 34, 28);
    SetControlBounds(port, x + 36, y, 70, 28);
    SetControlBounds(button, x + 118, y, buttonWidth, 32);
    y += 36;
    SetControlBounds(lblAddressLine, 20, y, Wd, 36);
    y += 40;
  };
  if (!IsHiddenOnPurpose(edtAdvertise)) fieldRow(lblAdvertise, edtAdvertise, 220, lblHubPort, edtHubPort, btnDetectIp, 100);
  // One field stands for its whole row: edtManualHost for the sub's, as edtAdvertise does above
  // for the main's.
  if (!IsHiddenOnPurpose(edtManualHost)) {
    SetControlBounds(chkManualMain, 20, y, std::min(Wd, chkManualMain->sizeHint().width()), 28);
    y += 32;
    fieldRow(lblManualHost, edtManualHost, 260, lblManualPort, edtManualPort, btnFindMain, 160);
  }
  if (!IsHiddenOnPurpose(btnTestConnection) || !IsHiddenOnPurpose(btnApplyAdvanced)) {
    LayoutButtonRow({btnTestConnection, btnApplyAdvanced}, 20, y, 36, 12);
    y += 44;
  }
  return y;
}

void TfraSettingsMultiPosSection::HandleDetectIpClick() {
  std::string primary;
  // On false the field and the remembered address stay as they were.
  if (!PrepareMainLanAddresses(primary)) return;
  edtAdvertise->setText(ToQ(primary));
  // Remembered beside the field and not stored yet. If the text is still the same on apply, it is
  // saved as a found address; if it was edited, as the owner's choice.
  FDetectedAdvertise = primary;
}

void TfraSettingsMultiPosSection::HandleFindMainClick() {
  if (!RequireSignedIn()) return;
  const TMultiPosMainEndpoint endpoint = GuardedServerCall<TMultiPosMainEndpoint>([] {
    return TServerApiClient::GetMultiPosMainEndpoint(TServerSessionService::GetServerBaseUrl(),
                                                     TServerSessionService::GetAuthToken(),
                                                     TServerSessionService::GetServerStoreId());
  });
  if (!endpoint.Ok) {
    MultiPosError(endpoint.ErrorMessage);
    return;
  }
  std::string hosts = TrimText(endpoint.LanIpv4List);
  // The server may give the single address without a list; used as a list of one, it still leaves
  // the sub a candidate to try.
  if (hosts.empty()) hosts = TrimText(endpoint.LanIpv4);
  // The candidates are stored at once, while the fields and the tick below are only filled in and
  // wait for Apply advanced. No refresh may follow here, since it would put the stored values back
  // over them.
  S::SetMainHosts(hosts);
  edtManualHost->setText(ToQ(endpoint.LanIpv4));
  edtManualPort->setText(QString::number(endpoint.HubPort));
  chkManualMain->setChecked(true);
  MultiPosInform(UiTextFormat(kMpMainFound, {endpoint.LanIpv4, endpoint.HubPort, S::CountHostList(hosts)}));
}

void TfraSettingsMultiPosSection::HandleTestConnectionClick() {
  if (!RequireSignedIn()) return;
  // A main asks its own hub through the loopback address. That shows that the hub answers on this
  // PC, but not that a firewall lets other terminals in.
  if (S::GetRole() == TMultiPosRole::Main) {
    TLocalHubHealthResult health;
    TLocalHubApiClient::Health("http://127.0.0.1:" + std::to_string(S::GetHubPort()), health);
    if (health.Ok)
      MultiPosInform(UiText(kMpConnectionOk));
    else
      MultiPosError(health.ErrorMessage);
  } else {
    std::string error;
    if (ProbeMainHub(error))
      MultiPosInform(UiText(kMpConnectionOk));
    else
      ShowMainConnectFailed(error);
  }
  // Runs after the result box has closed, in both roles, and fills the advanced fields from the
  // stored settings again.
  RefreshState();
}

void TfraSettingsMultiPosSection::HandleApplyAdvancedClick() {
  // The busy test comes first, so a second tap during an apply, which may stop and restart the
  // hub, ends here.
  if (FBusy || !RequireSignedIn()) return;
  TBusyRun run(this);
  // Read once, so the write below and the branch after it work for the same role.
  const TMultiPosRole role = S::GetRole();
  try {
    // The advanced values are stored together or not at all.
    DbWrite([&] {
      // A refused value leaves the function by an exception: the setters after it do not run, and
      // the catch at the end shows the reason.
      S::SetHubPort(PortFromText(edtHubPort->text()));
      // An address typed here is the owner's choice, one [Detect IP] found is
      // not, and the one shown, left as it was, stays as it was.
      const std::string advertise = TrimText(FromQ(edtAdvertise->text()));
      // Three cases: the text [Detect IP] put there is stored as found, a text that differs from
      // the stored one is stored as chosen, and an unchanged one is not written, which keeps its
      // earlier mark. A cleared field takes the second way when an address was stored.
      if (!advertise.empty() && advertise == TrimText(FDetectedAdvertise))
        S::SetAdvertiseIpv4(advertise);
      else if (advertise != TrimText(S::GetAdvertiseIpv4()))
        S::SetChosenAdvertiseIpv4(advertise);
      // The manual values are stored on a main too, where their fields are hidden and hold what
      // RefreshAdvancedBlock last put there.
      S::SetUseManualMain(chkManualMain->isChecked());
      const std::string host = TrimText(FromQ(edtManualHost->text()));
      S::SetManualMainHost(host);
      S::SetManualMainPort(PortFromText(edtManualPort->text()));
      // The stored list itself: GetMainHosts falls back to the manual host just stored.
      if (role == TMultiPosRole::Sub && !host.empty() &&
          TrimText(TServerSessionService::GetAppSetting("multi_pos_main_hosts")).empty())
        S::SetMainHosts(host);
    });
    if (role == TMultiPosRole::Main) {
      // Comes after the write, and the hub is stopped before it is ensured, so that it starts
      // again on the port just stored and does not go on with the old one.
      TLocalHubHttpServer::Stop();
      std::string error;
      // On failure the stored settings stay; only the restart is reported, and nothing is
      // published for a hub that does not run.
      if (!TMultiPosCoordinator::EnsureHubRunning(error)) {
        MultiPosError(error);
        return;
      }
      // Stored here but not on the server: one warning, never the applied notice.
      if (!TMultiPosCoordinator::PublishMainEndpointNow(error)) {
        MultiPosWarn(UiText(kMpAdvancedNotPublished) + "\r\n\r\n" + UiText(kMpPublishAfterHubFailed) + error);
        return;
      }
    } else {
      TMultiPosCoordinator::ApplyRoleChange();
    }
    // Reached only when the store succeeded and, on a main, the hub runs and its address is
    // published.
    MultiPosInform(UiText(kMpAdvancedApplied));
  } catch (const std::exception& e) {
    // Caught here so that the log entry names this action. The busy stretch was opened outside the
    // try block, so it is still active during this box and re-reads the section afterwards.
    MultiPosError(LoggedUserErrorText("SettingsMultiPos.ApplyAdvanced", e));
  }
}

}  // namespace varnel
