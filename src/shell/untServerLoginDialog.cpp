/*
 * Shows a modal sign-in form and hands the outcome to its caller. The constructor builds the
 * controls and LayoutControls places them. The login and cancel buttons just set a modal result,
 * and Execute reads the fields once the form has closed. The social buttons take another way:
 * HandleSocialClick runs a wait dialog and, on success, sets SocialLoginDone and closes the form
 * with OK. That flag tells Execute, and the caller, that there are no typed credentials to use.
 */
#include "shell/untServerLoginDialog.h"


#include <algorithm>
#include <memory>

#include "backoffice/ServerAuthService.h"
#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "shell/ShellLabels.h"
#include "shell/untSocialLoginWaitDialog.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kMargin = 28;
constexpr int kButtonTop = 380;

void StyleButton(TAppTileButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
  b->setFont(MakeUiFont(10, false));
  b->setCursor(Qt::PointingHandCursor);
}

}  // namespace

TfrmServerLoginDialog::TfrmServerLoginDialog(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmServerLoginDialog");
  SetPosition(TFormPosition::ScreenCenter);
  SetColor(0xFFFFFF);
  SetClientSize(460, 600);
  SetCaption(ToQ(UiText("Varnel 서버 로그인", "Varnel Server Login")));

  lblTitle = NewShellLabel(this, "lblTitle", 11, true, 0x1F2937);
  lblTitle->setText(ToQ(UiText("간편 로그인 · 가입", "Quick sign-in / sign-up")));
  auto social = [this](const char* name, uint8_t provider, intptr_t tag, const std::string& caption) {
    auto* b = new TAppSocialButton(this);
    b->setObjectName(name);
    b->SetProvider(provider);
    b->SetTag(tag);
    b->SetCaption(ToQ(caption));
    b->setFont(MakeUiFont(10, true));
    b->SetCornerRadius(10);
    b->setCursor(Qt::PointingHandCursor);
    // Both social buttons share one handler and are told apart by the tag, so a tag changed here
    // must also be changed in HandleSocialClick.
    b->OnClick = [this](TAppBaseButton* sender) { HandleSocialClick(sender->Tag()); };
    return b;
  };
  btnKakao = social("btnKakao", TAppSocialButton::kProviderKakao, 1, UiText("카카오로 로그인", "Continue with Kakao"));
  StyleButton(btnKakao, 0xFEE500, 0xF5DC00, 0xF5DC00, 0xFEE500, 0x000000);
  // StyleButton has just set the regular weight, so the bold font has to be set again after it.
  btnKakao->setFont(MakeUiFont(10, true));
  btnGoogle = social("btnGoogle", TAppSocialButton::kProviderGoogle, 3, UiText("Google로 로그인", "Continue with Google"));
  StyleButton(btnGoogle, 0xFFFFFF, 0xF3F4F6, 0xF3F4F6, 0x747775, 0x1F1F1F);
  btnGoogle->setFont(MakeUiFont(10, true));
  lblSocialHint = NewShellLabel(this, "lblSocialHint", 9, false, 0x6B7280);
  lblSocialHint->setWordWrap(true);
  lblSocialHint->setText(ToQ(UiText(
      "이미 매장 ID가 있으신가요? 소셜 계정으로 처음 로그인할 때 브라우저에서 [이미 매장 ID가 있어요]를 선택하면 기존 "
      "매장에 연결됩니다.",
      "Already have a Store ID? On your first social sign-in, choose [I already have a Store ID] in the browser to "
      "link your existing store.")));
  pnlDivider = new TAppPanel(this);
  pnlDivider->setObjectName("pnlDivider");
  pnlDivider->SetColor(0xCBD5E1);
  lblOr = NewShellLabel(this, "lblOr", 9, false, 0x6B7280);
  lblOr->setText(ToQ(UiText("또는 매장 ID로 로그인", "or sign in with Store ID")));
  // The label lies across the divider line. Its opaque white background interrupts the line;
  // without it the line would run through the words. The side margins set below widen that gap.
  lblOr->setAutoFillBackground(true);
  QPalette orPal = lblOr->palette();
  orPal.setColor(QPalette::Window, Qt::white);
  lblOr->setPalette(orPal);
  lblOr->setContentsMargins(8, 0, 8, 0);

  lblStoreId = NewShellLabel(this, "lblStoreId", 9, false, 0x1F2937);
  edtStoreId = new QLineEdit(this);
  edtStoreId->setObjectName("edtStoreId");
  edtStoreId->setFont(MakeUiFont(10, false));
  // The last store id is filled in beforehand, which is why the focus goes to the password field
  // at the end of the constructor.
  edtStoreId->setText(ToQ(TServerSessionService::GetLastStoreId()));
  lblPassword = NewShellLabel(this, "lblPassword", 9, false, 0x1F2937);
  lblPassword->setText(ToQ(UiText("비밀번호", "Password")));
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setFont(MakeUiFont(10, false));
  SetPasswordChar(edtPassword, true);

  btnLogin = new TAppTileButton(this);
  btnLogin->setObjectName("btnLogin");
  btnLogin->SetCaption(ToQ(UiText("로그인", "Login")));
  StyleButton(btnLogin, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  btnLogin->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
  btnCancel = new TAppTileButton(this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  StyleButton(btnCancel, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937);
  btnCancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  btnSignUp = new TAppTileButton(this);
  btnSignUp->setObjectName("btnSignUp");
  btnSignUp->SetCaption(ToQ(UiText("회원가입", "Sign Up")));
  StyleButton(btnSignUp, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937);
  btnSignUp->OnClick = [this](TAppBaseButton*) { HandleSignUpClick(); };
  SetActiveControl(edtPassword);
  LayoutControls();
}

void TfrmServerLoginDialog::LayoutControls() {
  const int clientWidth = width();
  const int w = clientWidth - 2 * kMargin;
  lblTitle->setGeometry(kMargin, 24, w, 22);
  btnKakao->setGeometry(kMargin, 56, w, 46);
  btnGoogle->setGeometry(kMargin, 114, w, 46);
  lblSocialHint->setGeometry(kMargin, 172, w, 38);
  pnlDivider->setGeometry(kMargin, 235, w, 1);
  lblOr->adjustSize();
  // Centres the label between the margins. At a client width of 460, w is 404, so a label 150 wide
  // starts at 155. Its top of 226 puts the divider at 235 behind the text, and raise keeps the
  // label in front.
  lblOr->move((w - lblOr->width()) / 2 + kMargin, 226);
  lblOr->raise();

  const std::string method = TServerSessionService::GetLastLoginMethod();
  lblStoreId->setText(ToQ(method == "store_id" ? UiText("매장 ID (최근 사용)", "Store ID (recent)")
                                               : UiText("매장 ID", "Store ID")));
  lblStoreId->setGeometry(kMargin, 256, w, 18);
  edtStoreId->setGeometry(kMargin, 276, w, 26);
  lblPassword->setGeometry(kMargin, 312, w, 18);
  edtPassword->setGeometry(kMargin, 332, w, 26);

  const int cancelW = btnCancel->PreferredWidth(105, 24);
  const int loginW = btnLogin->PreferredWidth(105, 24);
  const int signUpW = btnSignUp->PreferredWidth(110, 24);
  // The buttons are placed from the right edge. With a client width of 460 and both widths at 105,
  // Cancel starts at 327 and Login at 212. Sign Up begins at the left margin and may take at most
  // 212 - 38 = 174, so it ends 10 pixels before Login however long its caption is.
  const int cancelLeft = clientWidth - cancelW - kMargin;
  const int loginLeft = cancelLeft - 10 - loginW;
  btnCancel->setGeometry(cancelLeft, kButtonTop, cancelW, 40);
  btnLogin->setGeometry(loginLeft, kButtonTop, loginW, 40);
  btnSignUp->setGeometry(kMargin, kButtonTop, std::max(std::min(signUpW, loginLeft - 38), 0), 40);
  // The height follows the button row, 380 + 64 = 444, and replaces the height given in the
  // constructor. The width is passed back unchanged.
  SetClientSize(clientWidth, kButtonTop + 64);

  const QString recent = ToQ(UiText("최근", "Recent"));
  btnKakao->SetBadgeText(method == "kakao" ? recent : QString());
  btnGoogle->SetBadgeText(method == "google" ? recent : QString());
}

bool TfrmServerLoginDialog::Execute(std::string& storeId, std::string& loginId, std::string& password) {
  // Cleared before the form is shown, so a cancelled dialog cannot leave older values in the
  // caller's strings.
  storeId.clear();
  loginId.clear();
  password.clear();
  const bool ok = ShowInPopupHost(this) == mrOk;
  // After a social sign-in the store id field may still hold the remembered id. The flag test
  // keeps that text from being returned as if it had been typed for this sign-in.
  if (ok && !SocialLoginDone) {
    storeId = TrimText(FromQ(edtStoreId->text()));
    loginId = TServerSessionService::GetDefaultLoginId();
    password = FromQ(edtPassword->text());
  }
  return ok;
}

void TfrmServerLoginDialog::HandleSignUpClick() {
  if (!OpenUrlInBrowser(TServerSessionService::GetBackofficeSignupUrl()))
    CompatShowMessage(UiText("브라우저를 열 수 없습니다.", "Unable to open the web browser."));
}

void TfrmServerLoginDialog::HandleSocialClick(intptr_t tag) {
  const std::string provider = tag == 1 ? "kakao" : "google";
  std::unique_ptr<TfrmSocialLoginWaitDialog> wait(
      new TfrmSocialLoginWaitDialog(this, TServerAuthService::ProviderDisplayName(provider), provider));
  std::string message;
  const bool ok = wait->Execute(message);
  // The wait dialog is destroyed before this form closes or a message appears, so neither happens
  // while it still exists.
  wait.reset();
  if (ok) {
    // Set before the modal result, so that Execute finds the flag already true when the form
    // returns OK.
    SocialLoginDone = true;
    SetModalResult(mrOk);
  } else if (!message.empty()) {
    // Reached when the wait dialog failed with a reason. With an empty message nothing is shown,
    // and in both cases this form stays open for another attempt.
    AppShowMessage(message);
  }
}

}  // namespace varnel
