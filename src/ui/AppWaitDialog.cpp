#include "ui/AppWaitDialog.h"

#include "core/BackgroundWorker.h"
#include "i18n/AppUiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 168;
constexpr int kPad = 24;

}  // namespace

TAppWaitDialog::TAppWaitDialog(const std::string& caption, TWork work) : FWork(std::move(work)) {
  setObjectName("frmAppWaitDialog");
  resize(kWidth, kHeight);
  FCaptionLabel = AddLabel(13, true, TitleTextColor());
  FCaptionLabel->setObjectName("lblWaitCaption");
  FCaptionLabel->setWordWrap(true);
  FCaptionLabel->setGeometry(kPad, kPad, kWidth - 2 * kPad, 28);
  FCaptionLabel->setText(ToQ(caption));
  FStatusLabel = AddLabel(11, false, BodyTextColor());
  FStatusLabel->setObjectName("lblWaitStatus");
  FStatusLabel->setWordWrap(true);
  FStatusLabel->setGeometry(kPad, kPad + 34, kWidth - 2 * kPad, 40);
  FCancelButton = AddButton(ToQ(UiTextCancel()), false);
  FCancelButton->setObjectName("btnWaitCancel");
  FCancelButton->setGeometry(kWidth - kPad - 120, kHeight - kPad - 40, 120, 40);
  FCancelButton->OnClick = [this](TAppBaseButton*) { CancelClick(); };
  FCancelButton->setVisible(FWork.Cancellable);
  SetEscapeByCaption(false);
  FTimer = new QTimer(this);
  FTimer->setInterval(kLookMs);
  connect(FTimer, &QTimer::timeout, this, &TAppWaitDialog::Look);
  FWorker = StartUserWorker(FWork.Run);
}

TAppWaitDialog::~TAppWaitDialog() {
  FTimer->stop();
  // A cancelled work ends by itself; nothing here waits for the network.
  if (FWorker && !FWorker->Finished()) FWorker->Abandon();
}

bool TAppWaitDialog::WorkEnded() const { return FWorker && FWorker->Finished(); }

void TAppWaitDialog::Look() {
  if (FWork.Status) FStatusLabel->setText(ToQ(FWork.Status()));
  if (WorkEnded()) {
    FTimer->stop();
    SetModalResult(mrOk);
  }
}

void TAppWaitDialog::CancelClick() {
  if (!FWork.Cancellable) return;
  FCancelled = true;
  FTimer->stop();
  if (FWork.Cancel) FWork.Cancel();
  SetModalResult(mrCancel);
}

void InstallAppWaitDialog() { SetUserWaitHook(&TAppWaitDialog::Execute); }

void UninstallAppWaitDialog() { SetUserWaitHook(nullptr); }

bool TAppWaitDialog::Execute(const std::string& caption, TWork work) {
  TAppWaitDialog dialog(caption, std::move(work));
  dialog.Look();
  if (dialog.WorkEnded()) return true;
  dialog.FTimer->start();
  dialog.ShowCardModal();
  return !dialog.FCancelled && dialog.WorkEnded();
}

}  // namespace varnel
