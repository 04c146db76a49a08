#include "weborders/screens/GuestOrderPanel.h"

#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

TAppTileButton* NewGuestPanelButton(QWidget* parent, const std::string& caption, bool primary) {
  auto* b = new TAppTileButton(parent);
  b->SetCaption(ToQ(caption));
  b->setFont(MakeUiFont(10, primary));
  b->SetCornerRadius(8);
  if (primary) {
    b->SetBaseColor(0x3B82F6);
    b->SetHoverColor(0x2578E9);
    b->SetPressedColor(0x1261D2);
    b->SetBorderColor(0x3B82F6);
    b->SetTextColor(0xFFFFFF);
  } else {
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE5E7EB);
    b->SetBorderColor(0xCBD5E1);
    b->SetTextColor(0x1F2937);
  }
  return b;
}

std::string GuestApprovalText(const TGuestApprovalItem& item) {
  std::string table = TrimText(item.TableLabel);
  if (table.empty()) table = TrimText(item.TableId);
  std::string text = UiText("테이블", "Table") + " " + table;
  if (!TrimText(item.ItemsSummary).empty()) text += " · " + TrimText(item.ItemsSummary);
  text += " · " + FormatMoney(item.TotalAmount);
  return text;
}

std::string DeclineReasonCaption(int index) {
  switch (index) {
    case 0:
      return UiText("품절", "Sold out");
    case 1:
      return UiText("지금 불가", "Not now");
    default:
      return UiText("직원 문의", "Ask staff");
  }
}

TGuestOrderPanel::TGuestOrderPanel(QWidget* /*owner*/, QWidget* parent) : TAppRoundPanel(parent) {
  setObjectName("pnlGuestOrder");
  SetColor(0xFFFFFF);
  SetBorderColor(0x3B82F6);
  SetBorderWidth(2);
  SetCornerRadius(14);
  SetShadow(true);
  resize(kWidth, kHeight);

  FTitle = new QLabel(this);
  FTitle->setFont(MakeUiFont(12, true));
  FTitle->setGeometry(16, 12, kWidth - 64, 24);
  FDetail = new QLabel(this);
  FDetail->setFont(MakeUiFont(10, false));
  FDetail->setWordWrap(true);
  FDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FDetail->setGeometry(16, 42, kWidth - 32, 66);
  FClose = NewGuestPanelButton(this, "×", false);
  FClose->setGeometry(kWidth - 44, 10, 30, 28);
  FClose->OnClick = [this](TAppBaseButton*) {
    FHiddenByUser = true;
    hide();
  };

  const int top = kHeight - 56;
  FAccept = NewGuestPanelButton(this, "", true);
  FAccept->setGeometry(16, top, 96, 40);
  FAccept->OnClick = [this](TAppBaseButton*) {
    if (FShows == TShows::Approval && OnAccept) OnAccept(FApproval);
  };
  FDecline = NewGuestPanelButton(this, "", false);
  FDecline->setGeometry(122, top, 96, 40);
  FDecline->OnClick = [this](TAppBaseButton*) { ShowDeclineReasons(true); };
  FOpenTable = NewGuestPanelButton(this, "", false);
  FOpenTable->setGeometry(228, top, 96, 40);
  FOpenTable->OnClick = [this](TAppBaseButton*) {
    if (!FTableId.empty() && OnOpenTable) OnOpenTable(FTableId);
  };
  for (int i = 0; i < 3; ++i) {
    FReasons[i] = NewGuestPanelButton(this, "", i == 0);
    FReasons[i]->setGeometry(16 + i * 106, top, 96, 40);
    FReasons[i]->OnClick = [this, i](TAppBaseButton*) {
      ShowDeclineReasons(false);
      if (FShows == TShows::Approval && OnDecline) OnDecline(FApproval.LinkId, i);
    };
  }
  ApplyTexts();
  ShowDeclineReasons(false);
  hide();
}

void TGuestOrderPanel::ApplyTexts() {
  FAccept->SetCaption(ToQ(UiText("접수", "Accept")));
  FDecline->SetCaption(ToQ(UiText("거절", "Decline")));
  FOpenTable->SetCaption(ToQ(UiText("테이블 열기", "Open table")));
  for (int i = 0; i < 3; ++i) FReasons[i]->SetCaption(ToQ(DeclineReasonCaption(i)));
}

void TGuestOrderPanel::ShowDeclineReasons(bool on) {
  const bool approval = FShows == TShows::Approval;
  for (auto* r : FReasons) r->setVisible(on && approval);
  FAccept->setVisible(!on && approval);
  FDecline->setVisible(!on && approval);
  FOpenTable->setVisible(!on && !FTableId.empty());
}

void TGuestOrderPanel::RefreshFromQueue(bool revealHidden) {
  if (FHiddenByUser && !revealHidden) return;
  if (revealHidden) FHiddenByUser = false;
  ApplyTexts();
  TGuestApprovalItem approval;
  TGuestNoticeItem notice;
  TGuestCallItem call;
  if (TGuestQrOrderService::GetPendingApprovalAt(0, approval)) {
    FShows = TShows::Approval;
    FApproval = approval;
    FTableId = approval.TableId;
    const int more = TGuestQrOrderService::CountPendingApprovals() - 1;
    FTitle->setText(ToQ(more > 0 ? UiTextFormat("QR 주문 (외 %d건)", "QR order (+%d more)", {more})
                                 : UiText("QR 주문", "QR order")));
    FDetail->setText(ToQ(GuestApprovalText(approval)));
  } else if (TGuestQrOrderService::TakeNextNotice(notice)) {
    FShows = TShows::Notice;
    FTableId = notice.TableId;
    std::string table = TrimText(notice.TableLabel).empty() ? notice.TableId : notice.TableLabel;
    FTitle->setText(ToQ(UiText("QR 주문 접수됨", "QR order received")));
    FDetail->setText(ToQ(UiText("테이블", "Table") + " " + table + " · " + TrimText(notice.ItemsSummary) + " · " +
                         FormatMoney(notice.TotalAmount)));
  } else if (TGuestQrOrderService::GetOpenStaffCallAt(0, call)) {
    FShows = TShows::StaffCall;
    FTableId = call.TableId;
    std::string reason;
    TGuestQrOrderService::StaffCallReasonLabel(call.Reason, reason);
    std::string table = TrimText(call.TableLabel).empty() ? call.TableId : call.TableLabel;
    FTitle->setText(ToQ(UiText("직원 호출", "Staff call")));
    FDetail->setText(ToQ(UiText("테이블", "Table") + " " + table + " · " + reason));
  } else {
    FShows = TShows::Nothing;
    FTableId.clear();
    hide();
    return;
  }
  ShowDeclineReasons(false);
  DockBottomRight();
  show();
}

void TGuestOrderPanel::Reveal() {
  FHiddenByUser = false;
  RefreshFromQueue(true);
  DockBottomRight();
}

void TGuestOrderPanel::DockBottomRight() {
  QWidget* p = parentWidget();
  if (!p) return;
  move(std::max(0, p->width() - width() - 16), std::max(0, p->height() - height() - 16));
  raise();
}

}  // namespace varnel
