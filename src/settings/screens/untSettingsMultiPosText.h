/*
 * Holds the section's wording as compile-time pairs, Korean first and English second, together
 * with small inline helpers that put text on the screen. Callers turn a pair into one string with
 * UiText, or fill its placeholders with UiTextFormat, and hand the result to a label or to one of
 * the message-box wrappers. RunMultiPosHandler wraps the work of a click or tick, so that a
 * standard exception ends in an error box. No state is kept here, and everything is inline, so
 * several source files can include the header without duplicate definitions.
 */
#pragma once
// The texts of the multi-terminal settings section's messages and states, and
// its message boxes; the controls' own captions are listed where the section
// applies them.
#include <exception>
#include <functional>
#include <string>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"

namespace varnel {

// Header and role.
inline constexpr TUiTextPair kMpSignedInPrefix{"로그인됨: ", "Signed in: "};
inline constexpr TUiTextPair kMpNotSignedIn{"서버 로그인 후 멀티 POS를 설정할 수 있습니다.",
                                            "Sign in to configure Multi POS."};
inline constexpr TUiTextPair kMpRolePrefix{"현재 역할: ", "Role: "};
inline constexpr TUiTextPair kMpSignInFirst{"서버 로그인 후 설정하세요.", "Sign in first."};
inline constexpr TUiTextPair kMpSetMain{"이 PC를 메인으로 설정", "Set this PC as main"};
inline constexpr TUiTextPair kMpRestartHub{"메인 연결 서비스 재시작", "Restart main Hub"};

// Main setup.
inline constexpr TUiTextPair kMpAskSubToMain{
    "이 PC를 메인 POS로 변경하면 기존 멀티 POS 연결이 중단될 수 있습니다. 계속할까요?",
    "Changing this PC to main may interrupt existing Multi POS links. Continue?"};
inline constexpr TUiTextPair kMpWorking{"확인 중…", "Working…"};
inline constexpr TUiTextPair kMpNoLanIp{"LAN IP를 찾지 못했습니다. 고급 설정에서 수동 입력하세요.",
                                        "No LAN IP found. Enter manually in Advanced."};
// Both languages carry the same placeholders in the same order, because one argument list serves
// whichever text is chosen. Reordering a sentence in one language must not swap its %d and %s.
inline constexpr TUiTextPair kMpRegisteringIps{
    "사용 가능한 LAN IP %d개를 서버에 등록합니다.\r\n서브는 연결 가능한 주소를 자동으로 찾습니다.\r\n목록(읽기 전용):\r\n%s",
    "Registering %d LAN IPs on the server.\r\nThe sub will auto-probe reachable addresses.\r\nList (read-only):\r\n%s"};
inline constexpr TUiTextPair kMpHubStartFailed{"설정 오류 · Hub 시작 실패", "Setup error · Hub start failed"};
inline constexpr TUiTextPair kMpHubHealthFailed{"설정 오류 · Hub 상태 확인 실패",
                                                "Setup error · Hub status check failed"};
inline constexpr TUiTextPair kMpMainConnected{"연결됨 · 등록 IP %d개 · Hub %s:%d", "Connected · %d IPs · Hub %s:%d"};
// Takes three values in this order: the number of addresses, the primary host and its port. The
// text also quotes the caption of the sub's set-up button, so a new caption there has to be
// repeated here.
inline constexpr TUiTextPair kMpMainReady{
    "메인 설정 완료\r\n\r\n등록 IP: %d개 (대표 %s:%d)\r\n\r\n서브 PC에서 「이 PC를 주문 서브로 설정」을 누른 뒤, 이 화면에서 승인하세요.",
    "Main ready\r\n\r\nIPs: %d (primary %s:%d)\r\n\r\nOn the sub PC, tap Set this PC as order sub, then approve it here."};
inline constexpr TUiTextPair kMpPublishFailed{"로컬 Hub OK · 서버 등록 실패", "Local Hub OK · server publish failed"};

// Sub registration and connection.
inline constexpr TUiTextPair kMpCheckingMain{"메인 Hub 확인 중…", "Checking main Hub…"};
inline constexpr TUiTextPair kMpSubRegistrationFailed{"서브 등록 실패", "Sub registration failed"};
inline constexpr TUiTextPair kMpWaitingApproval{"메인 승인을 기다리는 중…", "Waiting for main approval…"};
inline constexpr TUiTextPair kMpProbingMain{"메인 주소 확인 중…", "Probing main address…"};
// The attempt comes first, then the total: 3 and 8 give "Retrying main 3/8…".
inline constexpr TUiTextPair kMpRetryingMain{"메인 연결 재시도 %d/%d…", "Retrying main %d/%d…"};
inline constexpr TUiTextPair kMpSubConnected{"연결됨 · 메인 %s:%d", "Connected · main %s:%d"};
inline constexpr TUiTextPair kMpConnectedAsSub{"주문 POS로 연결되었습니다.", "Connected as order sub."};
inline constexpr TUiTextPair kMpApprovedWaitingToken{"승인됨 · 메인 Hub 토큰 대기 중 (자동 재시도)",
                                                     "Approved · waiting for main Hub token (retrying)"};
inline constexpr TUiTextPair kMpApprovedNotConnected{"승인됨 · 메인에 연결되지 않음", "Approved · not connected"};
inline constexpr TUiTextPair kMpAskDisable{"멀티 POS를 끄면 메인·서브 연결이 중단됩니다. 계속할까요?",
                                           "Disabling Multi POS will stop main/sub linking. Continue?"};
inline constexpr TUiTextPair kMpDisabled{"멀티 POS 사용 안 함", "Multi POS disabled"};
inline constexpr TUiTextPair kMpConnectionOk{"연결 성공", "Connection OK"};
inline constexpr TUiTextPair kMpPairedNotConnected{"페어링됨 · 메인에 연결되지 않음", "Paired · not connected"};
inline constexpr TUiTextPair kMpMainHubFailed{"메인 Hub 연결 실패", "Main Hub connection failed"};
// Adjacent string literals are joined into one, so the breaks in the source add no line break to
// the message; only the \r\n does. The space before each closing quote keeps the words apart.
inline constexpr TUiTextPair kMpConnectHint{
    "같은 Wi-Fi인지, 메인 LAN IP가 맞는지, Windows 방화벽에서 포트 %d 인바운드를 허용했는지 확인하세요.\r\n고급 설정에서 메인 "
    "주소를 수동 입력한 뒤 다시 시도할 수 있습니다.",
    "Check same Wi-Fi, main LAN IP, and Windows Firewall inbound TCP %d.\r\nYou can enter the main address manually "
    "in advanced settings and retry."};

// Waiting panel.
inline constexpr TUiTextPair kMpPendingExplanation{
    "메인 POS에서 이 기기를 승인해 주세요. 확인번호로 대조하거나, 메인에서 「이 포스 찾기」를 누르면 이 화면이 점멸합니다.",
    "Ask main to approve this device. Match the confirm code, or use Find this POS on main to flash this screen."};
inline constexpr TUiTextPair kMpRejectedExplanation{
    "메인이 이 기기를 거부했습니다. 다시 요청하거나 사용 안 함으로 돌아가세요.",
    "Main rejected this device. Request again or disable Multi POS."};
inline constexpr TUiTextPair kMpRevokedExplanation{
    "메인이 이 기기 연결을 해지했습니다. 다시 요청하거나 사용 안 함으로 돌아가세요.",
    "Main revoked this device. Request again or disable Multi POS."};
inline constexpr TUiTextPair kMpNameUpdated{"이름을 변경했습니다.", "Name updated."};
inline constexpr TUiTextPair kMpRegistrationCancelled{"등록 요청을 취소했습니다.", "Registration cancelled."};
inline constexpr TUiTextPair kMpAskWaitingDisable{"멀티 POS를 끄고 이 PC를 단독으로 사용합니다. 계속할까요?",
                                                  "Disable Multi POS and use this PC standalone. Continue?"};

// Approval list.
inline constexpr TUiTextPair kMpWaitingHeading{"승인 대기 (%d)", "Waiting (%d)"};
inline constexpr TUiTextPair kMpApprovedHeading{"승인된 POS (%d)", "Approved POS (%d)"};
inline constexpr TUiTextPair kMpApprove{"승인", "Approve"};
inline constexpr TUiTextPair kMpReject{"거부", "Reject"};
inline constexpr TUiTextPair kMpRename{"이름 변경", "Rename"};
inline constexpr TUiTextPair kMpFindThisPos{"이 포스 찾기", "Find this POS"};
inline constexpr TUiTextPair kMpRevoke{"해지", "Revoke"};
inline constexpr TUiTextPair kMpDeviceListFailed{"단말 목록을 불러오지 못했습니다.", "Could not load device list"};
inline constexpr TUiTextPair kMpUnnamed{"(이름 없음)", "(unnamed)"};
// The leading spaces are the gap to the text before it on the same line, so they are part of the
// value and must stay.
inline constexpr TUiTextPair kMpDuplicateName{"  [이름 중복]", "  [duplicate name]"};
inline constexpr TUiTextPair kMpCodePrefix{"   확인번호 ", "   code "};
inline constexpr TUiTextPair kMpJustNow{"방금 접속", "Just now"};
inline constexpr TUiTextPair kMpConnected{"연결됨", "Connected"};
inline constexpr TUiTextPair kMpOffline{"끊김", "Offline"};
// This prefix and the next end in a space because a time or similar value follows them directly.
inline constexpr TUiTextPair kMpLastPrefix{"마지막 ", "last "};
inline constexpr TUiTextPair kMpLastSeenPrefix{"마지막 접속 ", "Last seen "};
inline constexpr TUiTextPair kMpNotOnHub{"Hub 미접속", "Not on Hub"};
inline constexpr TUiTextPair kMpAskReplace{"이미 \"%s\"가 있습니다. 기존 기기를 해지하고 이 기기로 바꿀까요?",
                                           "A device named \"%s\" already exists. Revoke it and replace with this one?"};
inline constexpr TUiTextPair kMpApproved{"%s 승인됨", "%s approved"};
inline constexpr TUiTextPair kMpAskReject{"%s 요청을 거절할까요?", "Reject %s?"};
inline constexpr TUiTextPair kMpRejected{"%s 거절됨", "%s rejected"};
inline constexpr TUiTextPair kMpAskRevoke{"%s 연결을 해지할까요? 이 서브는 즉시 Hub에 접속할 수 없게 됩니다.",
                                          "Revoke %s? That sub will lose Hub access immediately."};
inline constexpr TUiTextPair kMpRevoked{"%s 해지됨", "%s revoked"};
// The 20 is only wording: changing it here changes no check, and a changed limit needs this text
// changed in both languages.
inline constexpr TUiTextPair kMpRenamePrompt{"기기 이름 (최대 20자)", "Device name (max 20 chars)"};
inline constexpr TUiTextPair kMpFlashing{"%s 화면을 점멸시키는 중…", "Flashing %s…"};

// Advanced connection settings.
inline constexpr TUiTextPair kMpPort{"포트", "Port"};
inline constexpr TUiTextPair kMpPublishedPrefix{"등록 IP: ", "Published IPs: "};
// The port number is written into the sentence and not filled in from a constant, so another
// default port has to be repeated here.
inline constexpr TUiTextPair kMpFirewallDefault{"Windows 방화벽에서 Hub 포트(기본 12021) 인바운드 TCP를 허용하세요.",
                                                "Allow inbound TCP for the Hub port (default 12021) in Windows Firewall."};
// An empty list says so, and what to do: what the main would publish, or
// the sub would try.
inline constexpr TUiTextPair kMpPublishedNone{"없음: 이 PC에 LAN IPv4 주소가 없습니다. 위에 입력한 뒤 [고급 설정 적용]을 누르세요.",
                                              "none: no LAN IPv4 address on this PC. Type one above and tap Apply advanced."};
inline constexpr TUiTextPair kMpCandidatesPrefix{"후보 IP: ", "Candidates: "};
inline constexpr TUiTextPair kMpCandidatesNone{"없음: [서버에서 메인 찾기]를 누르거나 메인 주소를 수동 입력하세요.",
                                               "none yet: tap Find main from server, or enter the main address manually."};
inline constexpr TUiTextPair kMpFirewallSub{"Windows 방화벽에서 Hub 포트 인바운드 TCP를 허용하세요.",
                                            "Allow inbound TCP for the Hub port in Windows Firewall."};
// Filled by HandleFindMainClick with the main's host, its port and the number of candidate hosts,
// in that order.
inline constexpr TUiTextPair kMpMainFound{"메인 주소: %s:%d\r\n후보 %d개", "Main: %s:%d\r\n%d candidates"};
// Ends in a colon and a space because HandleApplyAdvancedClick appends the error text directly.
inline constexpr TUiTextPair kMpPublishAfterHubFailed{"Hub는 기동됐지만 서버 등록 실패: ", "Hub up but publish failed: "};
inline constexpr TUiTextPair kMpAdvancedApplied{"고급 설정을 적용했습니다.", "Advanced settings applied."};
// Shown in place of kMpAdvancedApplied when the local store worked and the publishing did not; the
// handler adds the cause in a paragraph below it.
inline constexpr TUiTextPair kMpAdvancedNotPublished{
    "고급 설정은 이 POS에 저장했지만, 서버에는 아직 새 주소가 등록되지 않았습니다. 서브 POS가 메인을 찾지 못할 수 있으니 "
    "인터넷 연결과 서버 로그인을 확인한 뒤 [고급 설정 적용]을 다시 누르세요.",
    "The advanced settings are saved on this POS, but the server does not have the new address yet. Subs may not "
    "find the main: check the internet connection and the server sign-in, then tap [Apply advanced] again."};

// Message boxes of the section.
inline void MultiPosWarn(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }
// The result is dropped, as in the other two OK boxes, since a single button leaves nothing to
// decide.
inline void MultiPosInform(const std::string& text) { AppMessageDlg(text, mtInformation, mbOK, 0); }
inline void MultiPosError(const std::string& text) { AppMessageDlg(text, mtError, mbOK, 0); }
// True for the Yes button alone. Every other result counts as a no, so a caller that returns on
// false leaves things as they are.
inline bool MultiPosAskYes(const std::string& text) {
  return AppMessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes;
}
// Answers like MultiPosAskYes but with the warning type, for questions such as replacing every
// table QR, after which the codes already on the tables stop working.
inline bool MultiPosAskYesWarning(const std::string& text) {
  return AppMessageDlg(text, mtWarning, mbYesNo, 0) == mrYes;
}

// A click or tick of the section: an exception it does not catch (a setter's
// refusal) is logged and shown in the program's words; the handler has
// cleaned up by then.
inline void RunMultiPosHandler(const std::function<void()>& handler) {
  // Qt does not support exceptions that leave a slot and pass through its event loop, so they have
  // to end here. Only std::exception and types derived from it are caught; anything else thrown
  // still passes through.
  try {
    // An empty function would throw std::bad_function_call here, which derives from std::exception
    // and so ends in the same error box.
    handler();
  } catch (const std::exception& e) {
    // The handler's locals are already destroyed at this point. A TBusyRun among them has cleared
    // the busy state and re-read the section before the box opens.
    MultiPosError(LoggedUserErrorText("SettingsMultiPos", e));
  }
}

// A host list for one line: trimmed, its line breaks as ", ".
inline std::string JoinHostLines(const std::string& list) {
  // The two-character break is replaced first; done the other way round, each \r would stay behind
  // in the line. "a\r\nb\nc" becomes "a, b, c", and an empty list stays empty, which
  // RefreshAdvancedBlock uses to show its "none" text.
  std::string text = ReplaceAll(TrimText(list), "\r\n", ", ");
  return ReplaceAll(text, "\n", ", ");
}

}  // namespace varnel
