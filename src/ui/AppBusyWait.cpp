#include "ui/AppBusyWait.h"

#include <QEventLoop>

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {
TfrmAppBusyWait* gCurrent = nullptr;
constexpr int kPollMs = 20;
}  // namespace

TfrmAppBusyWait::TfrmAppBusyWait(const std::string& text, std::function<bool()> done, QWidget* parent)
    : TAppCardDialog(parent) {
  setObjectName("frmAppBusyWait");
  SetClientSize(420, 170);
  FText = AddLabel(12, false, BodyTextColor());
  FText->setObjectName("lblBusyText");
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignCenter);
  FText->setGeometry(24, 24, 372, 64);
  FText->setText(ToQ(text));
  FCancel = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancel->setObjectName("btnBusyCancel");
  FCancel->setGeometry(135, 106, 150, 44);
  FCancel->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  SetCancelControl(FCancel);
  FPoll.setInterval(kPollMs);
  QObject::connect(&FPoll, &QTimer::timeout, this, [this, done = std::move(done)] {
    if (done()) SetModalResult(mrOk);
  });
  FPoll.start();
}

bool TQtUiBusyWait::WaitBriefly(int maxMs, const std::function<bool()>& done) {
  if (done()) return true;
  // The screen keeps living; a tap waits until the answer is in, so it
  // cannot start the same request a second time.
  QEventLoop quiet;
  QTimer poll;
  int waited = 0;
  QObject::connect(&poll, &QTimer::timeout, &quiet, [&] {
    waited += kPollMs;
    if (done() || waited >= maxMs) quiet.quit();
  });
  poll.start(kPollMs);
  quiet.exec(QEventLoop::ExcludeUserInputEvents);
  return done();
}

bool TQtUiBusyWait::Wait(const std::string& text, const std::function<bool()>& done) {
  // A quiet first moment: most answers come in it and nothing shows.
  if (WaitBriefly(kQuietMs, done)) return true;
  TfrmAppBusyWait card(text, done);
  TfrmAppBusyWait* outer = gCurrent;
  gCurrent = &card;
  const int result = card.ShowCardModal();
  gCurrent = outer;
  return result == mrOk || done();
}

TfrmAppBusyWait* TQtUiBusyWait::Current() { return gCurrent; }

}  // namespace varnel
