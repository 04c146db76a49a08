/*
 * Builds one block of widgets for each waiting order and one label for each open staff call,
 * stacked from the top by a running offset. Refresh takes fresh snapshots, throws all old rows
 * away and creates new ones, while the title and the accept-all button live as long as the panel.
 * The row buttons keep their own copies of the item data and report taps through the On callbacks;
 * the panel does not refresh itself afterwards.
 */
#include "weborders/screens/QrDeskQueuePanel.h"

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "weborders/screens/GuestOrderPanel.h"

namespace varnel {

namespace {

// The distance from one row to the next: the box takes 96 of it, leaving an 8 px gap.
constexpr int kRowHeight = 104;
constexpr int kCallHeight = 30;

}  // namespace

TQrDeskQueuePanel::TQrDeskQueuePanel(QWidget* /*owner*/, QWidget* parent) : TAppPanel(parent) {
  setObjectName("pnlQrDeskQueue");
  SetColor(0xF8FAFC);
  SetParentBackground(false);
  FTitle = new QLabel(this);
  FTitle->setFont(MakeUiFont(12, true));
  FTitle->setGeometry(16, 12, kWidth - 32, 24);
  FAcceptAll = NewGuestPanelButton(this, "", true);
  FAcceptAll->setGeometry(16, 44, kWidth - 32, 40);
  FAcceptAll->OnClick = [this](TAppBaseButton*) {
    if (OnAcceptAll) OnAcceptAll();
  };
  hide();
}

// Rows are hidden at once but deleted later, because a refresh may be started from the click of a
// button inside one of them.
void TQrDeskQueuePanel::ClearRows() {
  for (auto& r : FApprovalRows) {
    r.Box->hide();
    r.Box->deleteLater();
  }
  for (QLabel* l : FCallRows) {
    l->hide();
    l->deleteLater();
  }
  FApprovalRows.clear();
  FCallRows.clear();
}

void TQrDeskQueuePanel::Refresh() {
  std::vector<TGuestApprovalItem> approvals;
  std::vector<TGuestCallItem> calls;
  TGuestQrOrderService::SnapshotPendingApprovals(approvals);
  TGuestQrOrderService::SnapshotOpenStaffCalls(calls);
  ClearRows();
  if (approvals.empty() && calls.empty()) {
    hide();
    return;
  }
  FTitle->setText(ToQ(UiTextFormat("QR 주문 대기 %d건", "QR orders waiting: %d", {static_cast<int>(approvals.size())})));
  FAcceptAll->SetCaption(ToQ(UiText("모두 접수", "Accept all")));
  FAcceptAll->setVisible(approvals.size() >= 2);
  // 96 clears the accept-all button, which ends at 84; with a single order that button is hidden
  // and the rows move up.
  int top = approvals.size() >= 2 ? 96 : 48;
  for (const auto& item : approvals) {
    TRow r;
    r.Box = new QWidget(this);
    r.Box->setGeometry(16, top, kWidth - 32, kRowHeight - 8);
    r.Text = new QLabel(ToQ(GuestApprovalText(item)), r.Box);
    r.Text->setWordWrap(true);
    r.Text->setGeometry(0, 0, kWidth - 32, 46);
    r.Accept = NewGuestPanelButton(r.Box, UiText("접수", "Accept"), true);
    r.Decline = NewGuestPanelButton(r.Box, UiText("거절", "Decline"), false);
    r.Open = NewGuestPanelButton(r.Box, UiText("테이블", "Table"), false);
    // (320 - 32 - 16) / 3 gives 90, so the buttons start at 0, 98 and 196.
    const int w = (kWidth - 32 - 16) / 3;
    r.Accept->setGeometry(0, 50, w, 40);
    r.Decline->setGeometry(w + 8, 50, w, 40);
    r.Open->setGeometry(2 * (w + 8), 50, w, 40);
    for (int i = 0; i < 3; ++i) {
      r.Reasons[i] = NewGuestPanelButton(r.Box, DeclineReasonCaption(i), i == 0);
      r.Reasons[i]->setGeometry(i * (w + 8), 50, w, 40);
      r.Reasons[i]->hide();
      r.Reasons[i]->OnClick = [this, link = item.LinkId, i](TAppBaseButton*) {
        if (OnDecline) OnDecline(link, i);
      };
    }
    r.Accept->OnClick = [this, item](TAppBaseButton*) {
      if (OnAccept) OnAccept(item);
    };
    r.Open->OnClick = [this, table = item.TableId](TAppBaseButton*) {
      if (OnOpenTable) OnOpenTable(table);
    };
    // The copy holds only pointers and must come after every button is created; all of them share
    // the same box, so they go away together.
    TRow copy = r;
    r.Decline->OnClick = [copy](TAppBaseButton*) {
      copy.Accept->hide();
      copy.Decline->hide();
      copy.Open->hide();
      for (auto* b : copy.Reasons) b->show();
    };
    r.Box->show();
    FApprovalRows.push_back(r);
    top += kRowHeight;
  }
  for (const auto& call : calls) {
    std::string reason;
    TGuestQrOrderService::StaffCallReasonLabel(call.Reason, reason);
    // A label that is blank after trimming falls back to the table's id.
    const std::string table = TrimText(call.TableLabel).empty() ? call.TableId : call.TableLabel;
    auto* l = new QLabel(ToQ(UiText("직원 호출", "Staff call") + " · " + table + " · " + reason), this);
    l->setGeometry(16, top, kWidth - 32, kCallHeight - 4);
    l->show();
    FCallRows.push_back(l);
    top += kCallHeight;
  }
  if (QWidget* p = parentWidget()) setGeometry(std::max(0, p->width() - kWidth), 0, kWidth, p->height());
  show();
  raise();
}

}  // namespace varnel
