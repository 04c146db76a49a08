// Guest QR order alerts: the queue watched every tick, the beep and taskbar
// flash when new items arrive and while they wait, the floating panel or the
// QR desk's queue panel, and the operator's answers routed to the queue.
#include <QApplication>
#include <QCursor>


#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "shell/untMain.h"
#include "ui/AppAttention.h"
#include "ui/PopupHost.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

namespace {

// Both periods are in milliseconds, compared with GetTickCount64 readings. An increase at tick
// 100000 makes the first repeat due at 115000 and the one-time re-alert due at 160000.
constexpr uint64_t kRealertMs = 60000;
constexpr uint64_t kRepeatMs = 15000;

using G = TGuestQrOrderService;

}  // namespace

bool TfrmMain::IsModalFree() const { return QApplication::activeModalWidget() == nullptr; }

// Leaves a window that is already in front alone. The beep is a separate call in WatchGuestQueue,
// so it still sounds then.
void TfrmMain::FlashForAttention() {
  IAppAttention& attention = AppAttention();
  if (attention.IsForeground(this)) return;
  attention.Flash(this);
}

// The pointer is a QPointer, so it reads null again if the panel is destroyed, and the next call
// builds a new one and connects its callbacks again.
void TfrmMain::EnsureQrDeskQueuePanel() {
  if (FQrDeskQueuePanel) return;
  FQrDeskQueuePanel = new TQrDeskQueuePanel(this, pnlWorkspace);
  FQrDeskQueuePanel->OnAcceptApproval = [this](TQrDeskQueuePanel*, const TGuestApprovalItem& item) {
    HandleGuestOrderAccept(item);
  };
  FQrDeskQueuePanel->OnDeclineApproval = [this](TQrDeskQueuePanel*, const TGuestApprovalItem& item, int reason) {
    HandleGuestOrderDecline(item, reason);
  };
  FQrDeskQueuePanel->OnShowTable = [this](TQrDeskQueuePanel*, const std::string& tableId) {
    HandleGuestOrderOpenTable(tableId);
  };
  FQrDeskQueuePanel->OnAcceptAll = [this](TQrDeskQueuePanel*) { ConfirmAcceptAllGuestOrders(); };
}

// FGuestOrderPanel must exist before this runs; WatchGuestQueue ensures it just before the call.
// Outside the QR desk's tables view the floating panel gets true on a rise or an empty queue: a
// drop from 3 approvals to 2 passes false, a drop from 1 to 0 with no calls passes true.
void TfrmMain::RefreshGuestPanels(bool increased, int approvals, int calls) {
  if (IsQrDeskTablesView()) {
    EnsureQrDeskQueuePanel();
    FQrDeskQueuePanel->Refresh();
    // While something waits the queue panel takes the floating panel's place, so the two are not
    // shown together.
    if (approvals > 0 || calls > 0)
      FGuestOrderPanel->hide();
    else
      FGuestOrderPanel->RefreshFromQueue(true);
    return;
  }
  if (FQrDeskQueuePanel) FQrDeskQueuePanel->hide();
  FGuestOrderPanel->RefreshFromQueue(increased || (approvals == 0 && calls == 0));
}

void TfrmMain::WatchGuestQueue() {
  const int version = G::GetQueueVersion();
  const int approvals = G::CountPendingApprovals();
  const int calls = G::CountOpenStaffCalls();
  const uint64_t now = GetTickCount64();
  IAppAttention& attention = AppAttention();
  // Checked on each call, because leaving the tables view need not change the queue version and
  // RefreshGuestPanels runs only when it does.
  if (FQrDeskQueuePanel && !FQrDeskQueuePanel->isHidden() && !IsQrDeskTablesView()) FQrDeskQueuePanel->hide();

  if (version != FGuestQueueVersion) {
    FGuestQueueVersion = version;
    EnsureGuestOrderPanel();
    // Approvals and calls are compared separately. Going from 2 approvals and 0 calls to 1 and 1
    // counts as increased although the total is unchanged. A new version with equal counts flashes
    // without a beep, and a pure drop does neither.
    const bool increased = approvals > FGuestApprovalCount || calls > FGuestCallCount;
    const bool wentDown = approvals < FGuestApprovalCount || calls < FGuestCallCount;
    if (increased || !wentDown) FlashForAttention();
    if (increased) {
      attention.Beep();
      FGuestRealertDue = now + kRealertMs;
      FGuestRepeatDue = now + kRepeatMs;
    }
    RefreshGuestPanels(increased, approvals, calls);
    // Stored only after the comparison above, so the next version change is measured against these
    // counts.
    FGuestApprovalCount = approvals;
    FGuestCallCount = calls;
    // The tables board marks the cards of the tables whose guests wait.
    if (FTablesMain) FTablesMain->UpdateGuestQrBadges();
    // Forgets the state last applied to the badge, so the refresh that follows cannot match
    // against it.
    FQueueBadgeState.clear();
    RefreshApprovalBadge();
  } else if ((approvals > 0 || calls > 0) && FGuestRealertDue != 0 && now >= FGuestRealertDue) {
    // Zero means disarmed: the panel is revealed once per increase, and only another increase arms
    // it again.
    FGuestRealertDue = 0;
    attention.Beep();
    EnsureGuestOrderPanel();
    FGuestOrderPanel->Reveal();
  }

  // An emptied queue cancels both deadlines, so no alert sounds for items already answered.
  if (approvals == 0 && calls == 0) {
    FGuestRealertDue = 0;
    FGuestRepeatDue = 0;
    return;
  }
  if (FGuestRepeatDue != 0 && now >= FGuestRepeatDue) {
    // Counted from now, so a late tick causes one repeat and no burst of missed ones. It moves on
    // even with the repeat sound off, so turning the sound on takes effect at the next due time.
    FGuestRepeatDue = now + kRepeatMs;
    if (G::IsRepeatSoundEnabled()) {
      attention.Beep();
      FlashForAttention();
    }
  }
}

void TfrmMain::HandleGuestOrderAccept(const TGuestApprovalItem& item) {
  // The panel may still offer an item that has left the queue, so the id is looked up again before
  // accepting.
  if (!G::HasPendingApproval(item.RequestId)) {
    AppMessageDlg(UiText("이 주문은 기다리는 동안 만료되어 접수되지 않았습니다. 손님이 다시 주문해야 합니다.",
                         "This order expired while waiting and was not received. The guest has to order again."),
                  mtInformation, mbOK, 0);
    return;
  }
  G::AcceptApprovalAsync(item);
}

void TfrmMain::HandleGuestOrderDecline(const TGuestApprovalItem& item, int reasonIndex) {
  // Answered or being accepted meanwhile: nothing to decline.
  if (G::IndexOfPendingApproval(item.RequestId) < 0) return;
  // A copy, so the id does not depend on the caller's item while the decline runs.
  const std::string requestId = item.RequestId;
  std::string error;
  bool ok = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // An exception leaves ok false and puts its text in error, so both kinds of failure end in the
  // same message and the wait cursor is restored first.
  try {
    ok = G::DeclineGuestOrder(requestId, DeclineReasonCode(reasonIndex), error);
  } catch (const std::exception& e) {
    error = UserErrorText(e);
    LogLine("Main.HandleGuestOrderDecline: " + error);
  }
  QApplication::restoreOverrideCursor();
  // Taps made while the decline was under way must not act afterwards.
  FlushPendingInput(1);
  // A decline recorded but not yet reported goes out with the next poll's answer.
  if (!ok) AppMessageDlg(error, mtError, mbOK, 0);
}

void TfrmMain::HandleGuestOrderOpenTable(const std::string& tableId) { ShowTablesScreenForTable(tableId); }

void TfrmMain::ConfirmAcceptAllGuestOrders() {
  std::vector<TGuestApprovalItem> items;
  G::SnapshotPendingApprovals(items);
  // With fewer than two items waiting it returns without asking or accepting.
  if (items.size() < 2) return;
  int empty = 0;
  for (const auto& item : items) empty += G::TableHasActiveOrder(item.TableId) ? 0 : 1;
  const int count = static_cast<int>(items.size());
  // The arguments follow the order of the placeholders, total first, and both languages must keep
  // that order.
  const std::string question =
      empty == 0 ? UiTextFormat("대기 중인 %d건을 모두 접수할까요?", "Accept all %d pending orders?", {count})
                 : UiTextFormat("대기 중인 %d건(빈 테이블 %d곳 포함)을 모두 접수할까요?",
                                "Accept all %d pending orders (including %d empty tables)?", {count, empty});
  if (AppMessageDlg(question, mtConfirmation, mbYesNo, 0) != mrYes) return;
  int accepted = 0;
  G::AcceptAllApprovalsAsync(accepted);
}

}  // namespace varnel
