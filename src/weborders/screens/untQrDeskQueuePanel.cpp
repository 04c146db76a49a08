/*
 * Shows the whole guest queue as a scrolling list of cards, staff calls above orders, which can be
 * collapsed to a narrow bar with the total. Refresh copies both lists into FApprovals and FCalls
 * and rebuilds the cards; each row button carries its row's index into those lists as its tag, so
 * lists and cards have to change together. Tap handlers look up the item by tag, pass it on and
 * call QueueRefresh, which delays the rebuild until the tapped button's handler has returned. The
 * open choice of a decline reason is kept by request id and so survives rebuilds.
 */
#include "weborders/screens/untQrDeskQueuePanel.h"

#include <QCoreApplication>
#include <QFrame>

#include <algorithm>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "weborders/screens/untGuestOrderPanel.h"

namespace varnel {

namespace {

using G = TGuestQrOrderService;

constexpr TColor kListColor = 0xE8EEF5;
constexpr TColor kDark = 0x1F2937;
constexpr TColor kFailed = 0xEF4444;
constexpr TColor kOccupied = 0x2F6B55;
constexpr TColor kWaiting = 0xF59E0B;
constexpr TColor kCallAccent = 0x0B9EF5;
constexpr int kStripWidth = 340;
constexpr int kButtonHeight = 34;
constexpr int kReasonHeight = 32;
// The button strip runs from 34 to 68, which leaves 10 px below it.
constexpr int kCallCardHeight = 78;
constexpr int kSectionHeight = 20;

void StyleRowButton(TAppTileButton* b, bool primary) {
  if (primary)
    SetButtonColors(b, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  else
    SetButtonColors(b, 0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, kDark);
}

QLabel* NewRowLabel(QWidget* parent, int left, int top, int width, int height, int points, bool bold, TColor color,
                    const std::string& text) {
  QLabel* l = NewScreenLabel(parent, points, bold, color);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setText(ToQ(text));
  SetLabelBounds(l, left, top, width, height);
  return l;
}

// A white strip inside a card that holds a row's buttons.
TAppPanel* NewButtonStrip(QWidget* card, int top, int height) {
  TAppPanel* strip = NewNamedPanel(card, "pnlRowButtons", 0xFFFFFF);
  strip->setGeometry(14, top, kStripWidth, height);
  return strip;
}

}  // namespace

TQrDeskQueuePanel::TQrDeskQueuePanel(QWidget* /*owner*/, QWidget* parent) : TAppPanel(parent) {
  setObjectName("pnlQrDeskQueue");
  SetColor(kListColor);
  SetParentBackground(false);
  // Without a parent there is no height to take over, so 600 stands in.
  resize(kWidth, parent ? parent->height() : 600);
  SetAlign(this, TAlign::Right);

  pnlHeader = NewNamedPanel(this, "pnlQrDeskHeader", 0xFFFFFF);
  pnlHeader->resize(kWidth, 48);
  SetAlign(pnlHeader, TAlign::Top);
  lblTitle = NewScreenLabel(pnlHeader, 12, true, kDark, "lblQrDeskTitle");
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetBorderSpacing(lblTitle, {12, 0, 0, 0});
  btnToggle = new TAppTileButton(pnlHeader);
  btnToggle->setObjectName("btnQrDeskToggle");
  btnToggle->resize(56, 36);
  btnToggle->SetCenterText(true);
  btnToggle->SetCornerRadius(8);
  btnToggle->setFont(MakeUiFont(10, true));
  SetButtonColors(btnToggle, 0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, kDark);
  SetBorderSpacing(btnToggle, {6, 6, 6, 6});
  SetAlign(btnToggle, TAlign::Right);
  SetAlign(lblTitle, TAlign::Client);
  // Refresh does the switch between the two layouts; the toggle changes only the flag.
  btnToggle->OnClick = [this](TAppBaseButton*) {
    FCollapsed = !FCollapsed;
    Refresh();
  };

  pnlAcceptAll = NewNamedPanel(this, "pnlQrDeskAcceptAll", 0xFFFFFF);
  pnlAcceptAll->resize(kWidth, 52);
  SetAlign(pnlAcceptAll, TAlign::Top);
  btnAcceptAll = new TAppTileButton(pnlAcceptAll);
  btnAcceptAll->setObjectName("btnQrDeskAcceptAll");
  btnAcceptAll->SetCenterText(true);
  btnAcceptAll->SetCornerRadius(10);
  btnAcceptAll->setFont(MakeUiFont(11, true));
  SetButtonColors(btnAcceptAll, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  SetBorderSpacing(btnAcceptAll, {10, 4, 10, 8});
  SetAlign(btnAcceptAll, TAlign::Client);
  btnAcceptAll->OnClick = [this](TAppBaseButton*) {
    if (OnAcceptAll) OnAcceptAll(this);
  };
  pnlAcceptAll->hide();

  sbxList = new QScrollArea(this);
  sbxList->setObjectName("sbxQrDeskList");
  sbxList->setFrameShape(QFrame::NoFrame);
  sbxList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbxList->setWidgetResizable(true);
  // Created without a parent because setWidget hands it to the scroll area, which then owns it.
  // Being resizable, it follows the viewport's width, while the minimum height set by BuildRows
  // decides how far the list scrolls.
  pnlRows = NewNamedPanel(nullptr, "pnlQrDeskRows", kListColor);
  sbxList->setWidget(pnlRows);
  // Paints the list colour where the rows do not cover the viewport.
  sbxList->viewport()->setAutoFillBackground(true);
  QPalette pal = sbxList->viewport()->palette();
  pal.setColor(QPalette::Window, ToQColor(kListColor));
  sbxList->viewport()->setPalette(pal);
  SetAlign(sbxList, TAlign::Client);
  hide();
}

// Drops a refresh that QueueRefresh posted but that has not run yet, so its lambda cannot reach a
// destroyed panel.
TQrDeskQueuePanel::~TQrDeskQueuePanel() { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); }

// Turns a tick count into whole minutes, rounded down: 119,999 ms reads as 1 minute. Up to 7
// minutes the plain age shows; from 8 on the text adds that the order is about to expire.
std::string TQrDeskQueuePanel::AgeText(uint64_t queuedTick) {
  const uint64_t now = GetTickCount64();
  // A missing or future tick reads as just now. The comparison has to come before the subtraction,
  // which is unsigned and would wrap to a huge age.
  if (queuedTick == 0 || queuedTick > now || now - queuedTick < 60000) return UiText("방금", "Just now");
  const int minutes = static_cast<int>((now - queuedTick) / 1000 / 60);
  if (minutes <= 7) return UiTextFormat("%d분 전", "%dm ago", {minutes});
  return UiTextFormat("%d분 전 · 만료 임박", "%dm ago · expiring", {minutes});
}

// The click handler receives the button itself, so one handler method serves all rows and finds
// its row through the tag.
TAppTileButton* TQrDeskQueuePanel::CreateRowButton(QWidget* parent, const std::string& caption,
                                                   std::function<void(TAppBaseButton*)> onClick, intptr_t tag,
                                                   bool primary) {
  auto* b = new TAppTileButton(parent);
  b->SetCaption(ToQ(caption));
  b->SetTag(tag);
  b->setFont(MakeUiFont(10, true));
  b->SetCornerRadius(8);
  b->SetCenterText(true);
  StyleRowButton(b, primary);
  b->OnClick = std::move(onClick);
  return b;
}

// The accent bar is returned only to callers that pass a place for it; call cards pass null.
TAppPanel* TQrDeskQueuePanel::CreateRowCard(TColor accent, TAppPanel** accentBar) {
  TAppPanel* card = NewNamedPanel(pnlRows, "pnlQrDeskCard", 0xFFFFFF);
  SetBorderSpacing(card, {10, 8, 10, 0});
  TAppPanel* bar = NewNamedPanel(card, "pnlQrDeskAccent", accent);
  bar->resize(5, 10);
  SetAlign(bar, TAlign::Left);
  if (accentBar) *accentBar = bar;
  return card;
}

QLabel* TQrDeskQueuePanel::AddSectionLabel(const std::string& text, TColor color) {
  QLabel* l = NewScreenLabel(pnlRows, 10, true, color, "lblQrDeskSection");
  l->setText(ToQ(text));
  l->resize(l->width(), kSectionHeight);
  SetBorderSpacing(l, {12, 8, 0, 0});
  return l;
}

// The pointer lists are emptied first so that nobody reads a card on its way out. The widgets are
// hidden now and deleted later; a second call before that finds them again, which is harmless
// because deleteLater may be repeated.
void TQrDeskQueuePanel::ClearRows() {
  FCallRows.clear();
  FApprovalRows.clear();
  for (QWidget* w : pnlRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
    w->deleteLater();
  }
  pnlRows->setMinimumHeight(0);
}

// Several requests before the event loop runs give one rebuild. The delay also keeps the tapped
// button and the item lists intact until its handler has finished.
void TQrDeskQueuePanel::QueueRefresh() {
  if (FRefreshQueued) return;
  FRefreshQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Reset before Refresh, so a request made during the rebuild queues another one instead of
        // being lost.
        FRefreshQueued = false;
        Refresh();
      },
      Qt::QueuedConnection);
}

// Row tags are indexes into the lists refilled here, so every path below also clears or rebuilds
// the rows.
void TQrDeskQueuePanel::Refresh() {
  G::SnapshotPendingApprovals(FApprovals);
  G::SnapshotOpenStaffCalls(FCalls);
  const int total = static_cast<int>(FApprovals.size() + FCalls.size());
  if (total == 0) {
    ClearRows();
    pnlAcceptAll->hide();
    hide();
    return;
  }
  show();
  // Collapsed, the toggle fills the header and shows orders and calls together: two orders and one
  // call read "3".
  if (FCollapsed) {
    resize(kCollapsedWidth, height());
    lblTitle->hide();
    SetBorderSpacing(btnToggle, {0, 0, 0, 0});
    SetAlign(btnToggle, TAlign::Client);
    btnToggle->SetCaption(QString::number(total));
    SetButtonColors(btnToggle, kWaiting, kWaiting, kWaiting, kWaiting, 0xFFFFFF);
    pnlAcceptAll->hide();
    sbxList->hide();
    ClearRows();
  } else {
    resize(kWidth, height());
    lblTitle->setText(ToQ(UiTextFormat("QR 대기열 (%d)", "QR queue (%d)", {total})));
    lblTitle->show();
    // The toggle filled the header while collapsed, so its width is put back before it is aligned
    // right again.
    btnToggle->resize(56, btnToggle->height());
    SetBorderSpacing(btnToggle, {6, 6, 6, 6});
    SetAlign(btnToggle, TAlign::Right);
    btnToggle->SetCaption(ToQ(UiText("접기", "Hide")));
    SetButtonColors(btnToggle, 0xFAFAFA, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, kDark);
    const int approvals = static_cast<int>(FApprovals.size());
    if (approvals > 1) {
      btnAcceptAll->SetCaption(ToQ(UiTextFormat("모두 접수 (%d건)", "Accept all (%d)", {approvals})));
      pnlAcceptAll->show();
    } else {
      pnlAcceptAll->hide();
    }
    sbxList->show();
    BuildRows();
  }
  // Goes from the inside out. The parent comes last because this panel's width may have changed,
  // and its neighbours have to take up or give back the space.
  RealignControls(pnlHeader);
  RealignControls(this);
  if (QWidget* p = parentWidget()) RealignControls(p);
  raise();
}

// Recreates all cards from FCalls and FApprovals, which Refresh must have filled just before. Each
// card's height is fixed before it is stacked, since the scroll range adds up those heights.
void TQrDeskQueuePanel::BuildRows() {
  ClearRows();
  // Read once, so all cards of a rebuild agree; HandleDecline reads the setting again at the tap.
  const std::string declineDefault = G::GetDeclineDefault();
  int height = 0;  // what the stacked rows take, for the scroll range
  auto stack = [&](QWidget* w) {
    SetAlign(w, TAlign::Top);
    w->show();
    height += GetBorderSpacing(w).Top + w->height();
  };

  if (!FCalls.empty()) {
    stack(AddSectionLabel(UiTextFormat("직원 호출 (%d)", "Staff calls (%d)", {static_cast<int>(FCalls.size())}),
                          kWaiting));
    for (size_t i = 0; i < FCalls.size(); ++i) {
      const TGuestCallItem& call = FCalls[i];
      TCallRow row;
      row.Card = CreateRowCard(kCallAccent, nullptr);
      row.Card->resize(kWidth - 20, kCallCardHeight);
      std::string reason;
      G::StaffCallReasonLabel(call.Reason, reason);
      row.Text = NewRowLabel(row.Card, 14, 8, kStripWidth, 20, 11, true, kDark, call.TableLabel + " · " + reason);
      TAppPanel* strip = NewButtonStrip(row.Card, 34, kButtonHeight);
      const auto tag = static_cast<intptr_t>(i);
      row.Table = CreateRowButton(strip, UiText("테이블", "Table"), [this](TAppBaseButton* b) { HandleCallTable(b); },
                                  tag, false);
      row.Table->setGeometry(0, 0, 100, kButtonHeight);
      row.Ok = CreateRowButton(strip, UiText("확인", "OK"), [this](TAppBaseButton* b) { HandleCallOk(b); }, tag, true);
      row.Ok->setGeometry(108, 0, strip->width() - 108, kButtonHeight);
      stack(row.Card);
      FCallRows.push_back(row);
    }
  }

  if (!FApprovals.empty()) {
    stack(AddSectionLabel(
        UiTextFormat("신규 QR 주문 (%d)", "New QR orders (%d)", {static_cast<int>(FApprovals.size())}), kDark));
    for (size_t i = 0; i < FApprovals.size(); ++i) {
      const TGuestApprovalItem& a = FApprovals[i];
      const bool failed = a.State == TGuestApprovalState::AcceptFailed;
      const bool occupied = G::TableHasActiveOrder(a.TableId);
      TApprovalRow row;
      // A failed accept outranks the table's state; otherwise the bar tells an occupied table from
      // an empty one.
      row.Card = CreateRowCard(failed ? kFailed : occupied ? kOccupied : kWaiting, &row.Accent);
      const std::string status = occupied ? UiText("이용중", "Occupied") : UiText("빈 테이블", "Empty");
      row.Line1 = NewRowLabel(row.Card, 14, 8, kStripWidth, 20, 10, true, failed ? kFailed : kDark,
                              a.TableLabel + " · [" + status + "] · " + AgeText(a.QueuedAt));
      row.Line2 = NewRowLabel(row.Card, 14, 30, kStripWidth, 18, 9, false, 0x6B7280,
                              UiTextFormat("메뉴 %d개 · 예상 %s", "%d items · about %s",
                                           {a.ItemCount, TGuestOrderPanel::FormatAmount(a.TotalAmount)}));
      row.Items = NewRowLabel(row.Card, 14, 50, kStripWidth, 34, 10, false, kDark, a.ItemsSummary);
      row.Items->setWordWrap(true);
      int stripTop = 88;
      const std::string error = TrimText(a.LastError);
      if (failed && !error.empty()) {
        row.Error = NewRowLabel(row.Card, 14, 86, kStripWidth, 18, 9, true, kFailed, error);
        row.Error->setWordWrap(true);
        // An error may wrap over several lines, so it is measured and everything below moves down:
        // a height of 18 puts the buttons at 110, a height of 36 at 128. Without an error they
        // stay at 88.
        const int h = MeasureWrappedTextHeight(&row.Error->font(), row.Error->text(), kStripWidth, 18);
        SetLabelBounds(row.Error, 14, 86, kStripWidth, h);
        stripTop = 86 + h + 6;
      }
      TAppPanel* strip = NewButtonStrip(row.Card, stripTop, kButtonHeight);
      row.ButtonStrip = strip;
      const auto tag = static_cast<intptr_t>(i);
      row.Decline = CreateRowButton(strip, DeclineButtonCaption(declineDefault),
                                    [this](TAppBaseButton* b) { HandleDecline(b); }, tag, false);
      // The decline caption may include the default reason, so its width follows the text within
      // limits. In the 340 px strip a wish for 250 is cut to 230, leaving Accept 102; a wish for
      // 80 becomes 120, leaving 212.
      const int declineWidth = std::max(120, std::min(row.Decline->PreferredWidth(0, 24), strip->width() - 110));
      row.Decline->setGeometry(0, 0, declineWidth, kButtonHeight);
      row.Accept = CreateRowButton(strip, UiText("접수", "Accept"), [this](TAppBaseButton* b) { HandleAccept(b); },
                                   tag, true);
      row.Accept->setGeometry(declineWidth + 8, 0, strip->width() - declineWidth - 8, kButtonHeight);
      int cardHeight = stripTop + 42;
      // The reasons open only on the card whose request id was chosen, and only while no default
      // reason is set. The card then grows from 130 to 168 when it has no error line.
      if (declineDefault.empty() && !FDeclineChoiceId.empty() && SameTextAscii(FDeclineChoiceId, a.RequestId)) {
        const int reasonTop = stripTop + 40;
        TAppPanel* reasons = NewButtonStrip(row.Card, reasonTop, kReasonHeight);
        row.ReasonStrip = reasons;
        const int lefts[3] = {0, 110, 220};
        for (int r = 0; r < 3; ++r) {
          // Row and reason share one tag: row 3 with reason 2 becomes 32, which HandleReason
          // splits again by dividing by 10.
          row.Reasons[r] = CreateRowButton(reasons, G::DeclineReasonLabel(DeclineReasonCode(r)), [this](TAppBaseButton* b) { HandleReason(b); },
                                           tag * 10 + r, false);
          // The last button takes what is left of the strip, 120 px against 104 for the others.
          const int w = r < 2 ? 104 : reasons->width() - 220;
          row.Reasons[r]->setGeometry(lefts[r], 0, w, kReasonHeight);
        }
        cardHeight = reasonTop + 40;
      }
      row.Card->resize(kWidth - 20, cardHeight);
      stack(row.Card);
      FApprovalRows.push_back(row);
    }
  }
  pnlRows->setMinimumHeight(height + 8);
  RealignControls(pnlRows);
}

// Gives null for a tag outside the list. The pointer is good only until the next Refresh refills
// FApprovals, which is why the handlers copy the item before calling out.
const TGuestApprovalItem* TQrDeskQueuePanel::ApprovalOf(intptr_t row) const {
  if (row < 0 || row >= static_cast<intptr_t>(FApprovals.size())) return nullptr;
  return &FApprovals[static_cast<size_t>(row)];
}

// Every row handler acts only while its button is enabled: a second tap
// posted before the rebuild finds it disabled.
void TQrDeskQueuePanel::HandleAccept(TAppBaseButton* button) {
  const TGuestApprovalItem* a = button->isEnabled() ? ApprovalOf(button->Tag()) : nullptr;
  if (!a) return;
  // Disabled before the callback, so a further tap cannot accept the same order twice. If the
  // order is still waiting, the rebuild gives it a new, enabled button.
  button->setEnabled(false);
  const TGuestApprovalItem approval = *a;
  if (OnAcceptApproval) OnAcceptApproval(this, approval);
  QueueRefresh();
}

// With a default reason set, the tap declines at once. Otherwise it opens the reasons on this
// card, closing those of any other, or closes them if they were already open here.
void TQrDeskQueuePanel::HandleDecline(TAppBaseButton* button) {
  const TGuestApprovalItem* a = button->isEnabled() ? ApprovalOf(button->Tag()) : nullptr;
  if (!a) return;
  const TGuestApprovalItem approval = *a;
  if (const int reason = DeclineReasonIndex(G::GetDeclineDefault()); reason >= 0) {
    button->setEnabled(false);
    FDeclineChoiceId.clear();
    if (OnDeclineApproval) OnDeclineApproval(this, approval, reason);
  } else if (SameTextAscii(FDeclineChoiceId, approval.RequestId)) {
    FDeclineChoiceId.clear();
  } else {
    FDeclineChoiceId = approval.RequestId;
  }
  QueueRefresh();
}

void TQrDeskQueuePanel::HandleReason(TAppBaseButton* button) {
  const intptr_t tag = button->Tag();
  // The sign is tested before dividing, because a small negative tag such as -5 would divide to 0
  // and point at the first row.
  const TGuestApprovalItem* a = button->isEnabled() && tag >= 0 ? ApprovalOf(tag / 10) : nullptr;
  if (!a) return;
  const int reason = static_cast<int>(tag % 10) <= 1 ? static_cast<int>(tag % 10) : 2;
  button->setEnabled(false);
  // The choice is over, so the rebuilt card shows no reasons even if the order is still in the
  // queue.
  FDeclineChoiceId.clear();
  const TGuestApprovalItem approval = *a;
  if (OnDeclineApproval) OnDeclineApproval(this, approval, reason);
  QueueRefresh();
}

// Only asks to show the table and leaves the queue as it is, so there is no disabling and no
// refresh, and the button can be used again.
void TQrDeskQueuePanel::HandleCallTable(TAppBaseButton* button) {
  const intptr_t row = button->Tag();
  if (row < 0 || row >= static_cast<intptr_t>(FCalls.size())) return;
  if (OnShowTable) OnShowTable(this, FCalls[static_cast<size_t>(row)].TableId);
}

void TQrDeskQueuePanel::HandleCallOk(TAppBaseButton* button) {
  const intptr_t row = button->Tag();
  if (!button->isEnabled() || row < 0 || row >= static_cast<intptr_t>(FCalls.size())) return;
  // Disabled first, so that one card sends a single acknowledgement.
  button->setEnabled(false);
  G::AckStaffCallAsync(FCalls[static_cast<size_t>(row)]);
  QueueRefresh();
}

}  // namespace varnel
