#include "shell/untSocialLoginWaitDialog.h"

#include <QApplication>

#include "backoffice/ServerAuthService.h"
#include "core/AppClock.h"
#include "core/PlatformSeams.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "shell/ShellLabels.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kClientWidth = 460;
constexpr int kClientHeight = 330;

TAppTileButton* NewButton(QWidget* parent, const char* name, const std::string& caption) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->SetCaption(ToQ(caption));
  b->SetBaseColor(0xFFFFFF);
  b->SetHoverColor(0xF3F4F6);
  b->SetPressedColor(0xE5E7EB);
  b->SetBorderColor(0xCBD5E1);
  b->SetTextColor(0x1F2937);
  b->setFont(MakeUiFont(10, false));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// "K7P2QX" shows as "K7P 2QX".
std::string SpacedCode(const std::string& code) {
  if (Utf8CodePointCount(code) <= 3) return code;
  const std::string first(Utf8FirstCodePoints(code, 3));
  return first + " " + code.substr(first.size());
}

}  // namespace

TfrmSocialLoginWaitDialog::TfrmSocialLoginWaitDialog(QWidget* owner, const std::string& providerName,
                                                     const std::string& providerCode)
    : TAppForm(owner), FProviderCode(providerCode), FProviderName(providerName) {
  setObjectName("frmSocialLoginWaitDialog");
  SetPosition(TFormPosition::ScreenCenter);
  SetColor(0xFFFFFF);
  SetClientSize(kClientWidth, kClientHeight);
  SetCaption(ToQ(UiText("소셜 로그인", "Social Sign-in")));
  const int cw = kClientWidth, ch = kClientHeight;
  FTitleLabel = NewShellLabel(this, "lblTitle", 11, true, 0x1F2937);
  FTitleLabel->setWordWrap(true);
  FTitleLabel->setGeometry(20, 20, cw - 40, 48);
  FTitleLabel->setText(ToQ(UiTextFormat("브라우저에서 %s 로그인을 완료해 주세요.",
                                        "Finish signing in with %s in your browser.", {providerName})));
  FCodeHintLabel = NewShellLabel(this, "lblCodeHint", 9, false, 0x6B7280);
  FCodeHintLabel->setAlignment(Qt::AlignCenter);
  FCodeHintLabel->setGeometry(20, 72, cw - 40, 20);
  FCodeHintLabel->setText(ToQ(UiText("브라우저에 이 확인 코드를 입력하세요", "Enter this code in the browser")));
  FCodeLabel = NewShellLabel(this, "lblCode", 26, true, 0x3B82F6);
  FCodeLabel->setAlignment(Qt::AlignCenter);
  FCodeLabel->setGeometry(20, 94, cw - 40, 50);
  FStatusLabel = NewShellLabel(this, "lblStatus", 9, false, 0x6B7280);
  FStatusLabel->setWordWrap(true);
  FStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FStatusLabel->setGeometry(20, 152, cw - 40, 66);
  SetStatus(UiText("로그인 창을 여는 중...", "Opening the sign-in page..."));
  FReopenButton = NewButton(this, "btnReopen", UiText("브라우저 다시 열기", "Reopen Browser"));
  FReopenButton->setGeometry(20, ch - 56, 160, 36);
  FReopenButton->OnClick = [this](TAppBaseButton*) { OpenBrowser(); };
  FCancelButton = NewButton(this, "btnCancel", UiText("취소", "Cancel"));
  FCancelButton->setGeometry(cw - 120, ch - 56, 100, 36);
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  FTimer = new QTimer(this);
  FTimer->setObjectName("tmrPoll");
  FTimer->setInterval(kPollTimerMs);
  connect(FTimer, &QTimer::timeout, this, &TfrmSocialLoginWaitDialog::PollTimerTick);
}

TfrmSocialLoginWaitDialog::~TfrmSocialLoginWaitDialog() {
  FTimer->stop();
  ReleaseWorker();
}

void TfrmSocialLoginWaitDialog::SetStatus(const std::string& text) { FStatusLabel->setText(ToQ(text)); }

bool TfrmSocialLoginWaitDialog::Begin(std::string& message) {
  message.clear();
  FFailure.clear();
  FFinished = false;
  std::string error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool started = false;
  try {
    started = TServerAuthService::StartSocialLogin(FProviderCode, FFlow, error);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (!started) {
    message = error;
    return false;
  }
  FCodeLabel->setText(ToQ(SpacedCode(FFlow.ConfirmCode)));
  OpenBrowser();
  const uint64_t now = GetTickCount64();
  FLastAnswerAt = now;
  FNextPollAt = now + kPollEveryMs;
  FTimer->start();
  return true;
}

bool TfrmSocialLoginWaitDialog::Execute(std::string& message) {
  if (!Begin(message)) return false;
  const int result = ShowInPopupHost(this);
  Finish(result, message);
  return result == mrOk;
}

void TfrmSocialLoginWaitDialog::Finish(int modalResult, std::string& message) {
  FTimer->stop();
  ReleaseWorker();
  // Whatever did not end in a sign-in, the server drops the flow.
  if (!FFinished && modalResult != mrOk) TServerAuthService::CancelSocialLogin(FFlow);
  FFinished = true;
  message = FFailure;
}

void TfrmSocialLoginWaitDialog::OpenBrowser() {
  if (OpenUrlInBrowser(FFlow.StartUrl))
    SetStatus(UiText("로그인을 마치면 이 화면이 자동으로 닫힙니다.", "This window closes automatically after you sign in."));
  else
    SetStatus(UiText("브라우저를 열 수 없습니다. [브라우저 다시 열기]를 눌러 주세요.",
                     "Unable to open the browser. Press [Reopen Browser]."));
}

void TfrmSocialLoginWaitDialog::Fail(const std::string& message) {
  FTimer->stop();
  FFailure = message;
  SetModalResult(mrAbort);
}

void TfrmSocialLoginWaitDialog::PollTimerTick() {
  if (FHandling || ModalResult() != mrNone) return;
  const uint64_t now = GetTickCount64();
  if (!FWorker) {
    if (now >= FNextPollAt) FWorker = TServerAuthService::StartPollWorker(FFlow);
    return;
  }
  if (!FWorker->Finished()) return;
  FWorker->WaitFor();
  const TServerSocialPollResult result = FWorker->PollResult();
  FWorker.reset();
  HandlePollResult(result);
  if (ModalResult() == mrNone) FNextPollAt = GetTickCount64() + kPollEveryMs;
}

void TfrmSocialLoginWaitDialog::HandlePollResult(const TServerSocialPollResult& result) {
  FHandling = true;
  struct TLeave {
    bool& flag;
    ~TLeave() { flag = false; }
  } leave{FHandling};
  if (!result.Success) {
    if (result.HttpStatus >= 400 && result.HttpStatus <= 499) {
      Fail(TServerAuthService::SocialErrorText(result.ErrorCode));
    } else if (GetTickCount64() - FLastAnswerAt < kOutageLimitMs) {
      SetStatus(UiText("서버 연결을 확인하고 있습니다...", "Checking the server connection..."));
    } else {
      Fail(TServerAuthService::SocialErrorText(std::string()));
    }
    return;
  }
  FLastAnswerAt = GetTickCount64();
  const std::string& status = result.Status;
  if (status == "pending") return;
  if (status == "awaiting_confirmation") {
    SetStatus(UiText("브라우저에 위의 확인 코드를 입력하면 로그인이 이어집니다.",
                     "Enter the code above in the browser to continue."));
    return;
  }
  if (status == "needs_signup") {
    SetStatus(UiText("처음 로그인한 소셜 계정입니다. 브라우저에서 [이미 매장 ID가 있어요](기존 매장 연결) 또는 "
                     "[처음 사용해요](새 매장 등록)를 선택해 주세요.",
                     "First sign-in with this account. In the browser, link your existing store or register a new "
                     "one."));
    return;
  }
  if (status == "completed") {
    FTimer->stop();
    const std::string store =
        TrimText(result.StoreName).empty() ? result.StoreId : result.StoreName + " (" + result.StoreId + ")";
    if (AppMessageDlg(UiTextFormat("%s 매장으로 로그인할까요?", "Sign in to store %s?", {store}), mtConfirmation,
                      mbYesNo, 0) != mrYes) {
      SetModalResult(mrCancel);
      return;
    }
    std::string error;
    if (TServerAuthService::CompleteSocialLogin(result, error))
      SetModalResult(mrOk);
    else
      Fail(error);
    return;
  }
  if (status == "cancelled") {
    SetModalResult(mrCancel);
    return;
  }
  if (status == "failed") {
    Fail(TServerAuthService::SocialErrorText(result.Error));
    return;
  }
  Fail(TServerAuthService::SocialErrorText(status));
}

void TfrmSocialLoginWaitDialog::ReleaseWorker() {
  if (!FWorker) return;
  if (FWorker->Finished()) {
    FWorker->WaitFor();
    FWorker.reset();
  } else {
    TServerAuthService::RetirePollWorker(std::move(FWorker));
  }
}

}  // namespace varnel
