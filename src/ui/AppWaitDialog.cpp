/*
 * Holds the caller in nested event loops until outside work is done, so the user interface keeps
 * running meanwhile. Wait first runs WaitBriefly without user input, then shows a modal card again
 * and again until the work ends or the card is cancelled. Both stages learn of the end by polling
 * the done predicate every kLookMs. The current card and the count of waits are file-wide
 * variables without a lock, so waits belong on the GUI thread.
 */
#include "ui/AppWaitDialog.h"

#include <QEventLoop>

#include "core/AppLog.h"
#include "core/ProgramStop.h"
#include "i18n/AppUiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 168;
constexpr int kPad = 24;

TAppWaitDialog* gCurrent = nullptr;
// A count and not a flag, since a wait can start inside another wait's event loop.
int gWaiting = 0;

// The program is stopping: work that may be abandoned is not waited for.
bool StopsFor(const TUserWork& work) { return work.Cancellable && ProgramStopRequested(); }

struct TWaitingScope {
  TWaitingScope() { ++gWaiting; }
  ~TWaitingScope() { --gWaiting; }
};

}  // namespace

TAppWaitDialog::TAppWaitDialog(const std::string& caption, const TUserWork& work, std::function<bool()> done)
    : FStatus(work.Status), FDone(std::move(done)), FCancellable(work.Cancellable) {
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
  FCancelButton->setVisible(FCancellable);
  SetEscapeByCaption(false);
  if (FCancellable) SetCancelControl(FCancelButton);
  FTimer = new QTimer(this);
  FTimer->setInterval(kLookMs);
  connect(FTimer, &QTimer::timeout, this, &TAppWaitDialog::Look);
  // Fills the status now, as the first tick comes only kLookMs later.
  if (FStatus) FStatusLabel->setText(ToQ(FStatus()));
  FTimer->start();
}

TAppWaitDialog::~TAppWaitDialog() { FTimer->stop(); }

void TAppWaitDialog::Look() {
  if (FStatus) FStatusLabel->setText(ToQ(FStatus()));
  if (WorkEnded()) {
    FTimer->stop();
    SetModalResult(mrOk);
    return;
  }
  if (FCancellable && ProgramStopRequested()) {
    LogLine("AppWaitDialog: the program is stopping; the wait is cancelled");
    CancelClick();
  }
}

void TAppWaitDialog::CancelClick() {
  if (!FCancellable) return;
  FCancelled = true;
  // No later Look may run once cancelled, or it could replace mrCancel with mrOk.
  FTimer->stop();
  SetModalResult(mrCancel);
}

bool TQtUserWait::WaitBriefly(int maxMs, const std::function<bool()>& done) {
  if (done()) return true;
  // The screen keeps living; a tap waits until the answer is in, so it
  // cannot start the same request a second time.
  QEventLoop quiet;
  QTimer poll;
  // Adds up ticks, not clock time: 400 ms is 20 ticks of 20 ms, and late ticks stretch the wait.
  int waited = 0;
  QObject::connect(&poll, &QTimer::timeout, &quiet, [&] {
    waited += TAppWaitDialog::kLookMs;
    if (done() || waited >= maxMs) quiet.quit();
  });
  poll.start(TAppWaitDialog::kLookMs);
  quiet.exec(QEventLoop::ExcludeUserInputEvents);
  return done();
}

bool TQtUserWait::Wait(const std::string& caption, const TUserWork& work, const std::function<bool()>& done) {
  const TWaitingScope waiting;
  // A quiet first moment: most answers come in it and nothing shows.
  if (WaitBriefly(kQuietMs, [&] { return done() || StopsFor(work); }) && done()) return true;
  // The quiet loop also ends on a stop request, which must not bring up a card.
  if (StopsFor(work)) {
    LogLine("AppWaitDialog: the program is stopping; the wait is cancelled");
    return false;
  }
  for (;;) {
    TAppWaitDialog card(caption, work, done);
    // A nested wait puts the outer card back when its own closes.
    TAppWaitDialog* outer = gCurrent;
    gCurrent = &card;
    card.ShowCardModal();
    gCurrent = outer;
    // Asked before Cancelled(), so work that finished just as the user cancelled still counts as
    // done.
    if (done()) return true;
    if (card.Cancelled()) return false;
    // Closed some other way while the work still runs: it comes back.
  }
}

TAppWaitDialog* TQtUserWait::Current() { return gCurrent; }

bool TQtUserWait::Waiting() { return gWaiting > 0; }

}  // namespace varnel
