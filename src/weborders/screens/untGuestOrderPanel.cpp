/*
 * Drives a card that shows one waiting item at a time, chosen by RefreshFromQueue in a fixed
 * order: approval, notice, staff call. The Show methods fill the same labels and four action
 * buttons and set one of three showing flags, which HandleAction then reads to decide what a
 * button number means. FIndex is the position within the approvals or the calls, and HandleNext
 * moves it. Guards started when a different item appears hold back early taps on the primary
 * button. Answering an item ends in another refresh, so the next one follows directly.
 */
#include "weborders/screens/untGuestOrderPanel.h"

#include <algorithm>

#include "core/AppClock.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

using G = TGuestQrOrderService;

constexpr TColor kDark = 0x1F2937;
constexpr TColor kApprovalStrip = 0xF59E0B;
constexpr TColor kFailedStrip = 0xEF4444;
constexpr TColor kNoticeStrip = 0x2F6B55;
constexpr TColor kCallStrip = 0x0B9EF5;
constexpr int kIconHide = 7;
constexpr int kIconNext = 15;
constexpr int kActionTop = 144;
constexpr int kActionHeight = 40;
// A new item ignores the primary button this long, so a tap meant for the
// previous one does not answer it; a switch by the next button is shorter.
constexpr uint64_t kNewItemGuardMs = 1200;
constexpr uint64_t kSwitchGuardMs = 450;
// How long a notice stays before HandleNoticeTimer moves on.
constexpr int kNoticeMs = 10000;

QLabel* NewPanelLabel(QWidget* parent, int left, int top, int width, int height, int points, bool bold,
                      TColor color) {
  QLabel* l = NewScreenLabel(parent, points, bold, color);
  l->setAttribute(Qt::WA_TranslucentBackground, true);
  SetLabelBounds(l, left, top, width, height);
  return l;
}

}  // namespace

std::string DeclineButtonCaption(const std::string& declineDefault) {
  if (declineDefault.empty()) return UiText("거부", "Decline");
  return UiTextFormat("거부 (%s)", "Decline (%s)", {G::DeclineReasonLabel(declineDefault)});
}

TGuestOrderPanel::TGuestOrderPanel(QWidget* /*owner*/, QWidget* parent) : TAppRoundPanel(parent) {
  setObjectName("pnlGuestOrder");
  setAutoFillBackground(false);
  resize(kWidth, kHeight);
  SetColor(0xFFFFFF);
  SetBorderColor(kDark);
  SetBorderWidth(1);
  SetCornerRadius(0);
  SetShadow(true);
  // The colour value with an alpha byte on top: black, drawn translucent.
  SetShadowColor(0x30000000);
  SetShadowOffset(4);

  pnlHeader = NewNamedPanel(this, "pnlGuestHeader", kDark);
  // Starts at 1 and is 378 wide, so the card's 1 px border stays visible on both sides of its 380
  // px.
  pnlHeader->setGeometry(1, 1, 378, 40);
  lblTitle = NewPanelLabel(pnlHeader, 14, 0, 200, 40, 11, true, 0xFFFFFF);
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblCounter = NewPanelLabel(pnlHeader, 214, 0, 80, 40, 10, true, 0x7FD2FF);
  lblCounter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  btnHide = CreateActionButton(pnlHeader, [this] { HandleHide(); });
  btnHide->setObjectName("btnGuestHide");
  btnHide->setGeometry(340, 6, 30, 28);
  SetButtonColors(btnHide, kDark, 0x3B82F6, 0x1261D2, clNone, 0xFFFFFF);
  btnHide->SetImages(UiAssets().GetDarkIconsWhite());
  btnHide->SetImageIndex(kIconHide);

  pnlStatus = NewNamedPanel(this, "pnlGuestStatus", kApprovalStrip);
  pnlStatus->setGeometry(1, 41, 378, 38);
  lblTableLine = NewPanelLabel(pnlStatus, 14, 0, 310, 38, 11, true, 0xFFFFFF);
  lblTableLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  btnNext = CreateActionButton(pnlStatus, [this] { HandleNext(); });
  btnNext->setObjectName("btnGuestNext");
  btnNext->setGeometry(338, 4, 32, 30);
  SetButtonColors(btnNext, kApprovalStrip, kApprovalStrip, kApprovalStrip, clNone, 0xFFFFFF);
  btnNext->SetImages(UiAssets().GetDarkIconsWhite());
  btnNext->SetImageIndex(kIconNext);

  lblSummary = NewPanelLabel(this, 14, 87, 352, 20, 10, true, kDark);
  lblItems = NewPanelLabel(this, 14, 87 + 22, 352, 34, 9, false, kDark);
  lblItems->setWordWrap(true);
  lblItems->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Buttons are numbered from 1 for HandleAction and in their object names, but stored from 0:
  // number 3 is FActions[2].
  for (int i = 0; i < 4; ++i) {
    FActions[i] = CreateActionButton(this, [this, i] { HandleAction(i + 1); });
    FActions[i]->setObjectName(QStringLiteral("btnGuestAction%1").arg(i + 1));
    FActions[i]->hide();
  }

  tmrNotice = new QTimer(this);
  tmrNotice->setInterval(kNoticeMs);
  tmrNotice->setSingleShot(false);
  connect(tmrNotice, &QTimer::timeout, this, [this] { HandleNoticeTimer(); });
  hide();
}

TGuestOrderPanel::~TGuestOrderPanel() { tmrNotice->stop(); }

TAppTileButton* TGuestOrderPanel::CreateActionButton(QWidget* parent, std::function<void()> onClick) {
  auto* b = new TAppTileButton(parent);
  b->SetCenterText(true);
  b->SetCornerRadius(18);
  b->setFont(MakeUiFont(10, true));
  b->OnClick = [onClick = std::move(onClick)](TAppBaseButton*) { onClick(); };
  return b;
}

void TGuestOrderPanel::StyleActionButton(TAppTileButton* button, bool primary) {
  if (primary)
    SetButtonColors(button, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  else
    SetButtonColors(button, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, kDark);
}

// The order 1, 2, 4, 3 puts the primary button, or Cancel while a reason is being chosen, at the
// far right.
void TGuestOrderPanel::LayoutActionButtons() {
  std::vector<TAppTileButton*> shown;
  for (int number : {1, 2, 4, 3})
    if (!FActions[number - 1]->isHidden()) shown.push_back(FActions[number - 1]);
  if (shown.empty()) return;
  const int k = static_cast<int>(shown.size());
  // The row always spans about 352 px, like the labels above it. Two buttons get 172 each at 14
  // and 194; four get 82 each at 14, 104, 194 and 284. Both end at 366.
  const int w = (360 - 8 * k) / k;
  int left = 14;
  for (TAppTileButton* b : shown) {
    b->setGeometry(left, kActionTop, w, kActionHeight);
    left += w + 8;
  }
}

void TGuestOrderPanel::ShowTwoActions(const std::string& secondary, const std::string& primary) {
  FActions[0]->SetCaption(ToQ(secondary));
  StyleActionButton(FActions[0], false);
  FActions[0]->show();
  FActions[2]->SetCaption(ToQ(primary));
  StyleActionButton(FActions[2], true);
  FActions[2]->show();
  FActions[1]->hide();
  FActions[3]->hide();
  LayoutActionButtons();
}

std::string TGuestOrderPanel::FormatAmount(int64_t amount) {
  return FormatMinorUnits(GetStoreCurrencyMinorUnit(), GetStoreCurrencyDisplayDecimals(), amount) +
         CurrencySuffixText(GetStoreCurrencyCode());
}

void TGuestOrderPanel::SetStrip(TColor color, const std::string& tableLine) {
  pnlStatus->SetColor(color);
  lblTableLine->setText(ToQ(tableLine));
}

// The order matters: DockBottomRight does nothing for a hidden card.
void TGuestOrderPanel::MakeVisible() {
  show();
  DockBottomRight();
}

// Before any item has been shown both values are 0, so the guard counts as passed.
bool TGuestOrderPanel::GuardPassed() const { return GetTickCount64() - FGuardStart >= FGuardInterval; }

// Picks what to show and keeps the card on the same approval while the queue changes around it. An
// approval or call updates the card's content even when the user has put it away, but does not
// bring it back; a notice appears regardless.
void TGuestOrderPanel::RefreshFromQueue(bool revealHidden) {
  if (revealHidden) FHiddenByUser = false;
  const int n = G::CountPendingApprovals();
  if (n > 0) {
    // The queue may have shrunk since the last refresh, so a position past its end returns to the
    // first item.
    if (FIndex >= n || FIndex < 0) FIndex = 0;
    if (!FShowingApproval) {
      // The shown approval is followed by its request id, not its position, so an order leaving
      // the queue ahead of it does not swap the card under the user's finger or end the choice of
      // a reason.
      FDeclineMode = false;
    } else if (G::HasPendingApproval(FApproval.RequestId)) {
      // Being accepted elsewhere reads -1: the first pending approval shows.
      const int at = G::IndexOfPendingApproval(FApproval.RequestId);
      if (at < 0) FDeclineMode = false;
      FIndex = std::max(at, 0);
    } else {
      // The approval has left the queue, so its half-made decline must not carry over to the next
      // one shown at this position.
      FDeclineMode = false;
    }
    TGuestApprovalItem item;
    // If the item cannot be fetched after all, control falls through to the notices and calls.
    if (G::GetPendingApprovalAt(FIndex, item)) {
      ShowApproval(item, n);
      if (!FHiddenByUser) MakeVisible();
      return;
    }
  }
  FShowingApproval = false;
  FDeclineMode = false;
  TGuestNoticeItem notice;
  if (G::TakeNextNotice(notice)) {
    ShowNotice(notice);
    MakeVisible();
    return;
  }
  const int m = G::CountOpenStaffCalls();
  if (m >= 1) {
    if (FIndex >= m || FIndex < 0) FIndex = 0;
    TGuestCallItem call;
    if (G::GetOpenStaffCallAt(FIndex, call)) {
      ShowStaffCall(call, m);
      if (!FHiddenByUser) MakeVisible();
      return;
    }
  }
  FShowingCall = false;
  // A notice already on the card stays until its timer runs out or the user closes it, even though
  // nothing else is waiting.
  if (!FShowingNotice) hide();
}

void TGuestOrderPanel::ShowApproval(const TGuestApprovalItem& item, int count) {
  tmrNotice->stop();
  // The guard starts only when another request appears. Refreshing the same approval must not
  // restart it, or frequent refreshes would keep the accept button blocked.
  if (!FShowingApproval || !SameTextAscii(FApproval.RequestId, item.RequestId)) {
    const uint64_t now = GetTickCount64();
    // Coming straight from another approval, or through the next button, takes the short guard; an
    // approval appearing from any other state takes the long one.
    FGuardInterval = FShowingApproval || FSwitching ? kSwitchGuardMs : kNewItemGuardMs;
    FShownSince = now;
    FGuardStart = now;
  }
  FSwitching = false;
  FApproval = item;
  FShowingApproval = true;
  FShowingNotice = false;
  FShowingCall = false;

  lblTitle->setText(ToQ(UiText("신규 QR 주문", "New QR order")));
  // Relies on FIndex having been set by RefreshFromQueue: position 1 of three approvals reads "2 /
  // 3".
  lblCounter->setText(count < 2 ? QString() : ToQ(UiTextFormat("%d / %d", "%d / %d", {FIndex + 1, count})));
  const std::string& table = item.TableLabel;
  const bool failed = item.State == TGuestApprovalState::AcceptFailed;
  const TColor strip = failed ? kFailedStrip : kApprovalStrip;
  SetStrip(strip, failed ? UiTextFormat("테이블 %s · 접수 실패 (다시 시도)", "Table %s · accept failed (retry)", {table})
                         : UiTextFormat("테이블 %s · 첫 주문 확인", "Table %s · confirm first order", {table}));
  // The next button takes the strip's colour in all its states so that it blends in when the strip
  // turns to the failed colour.
  SetButtonColors(btnNext, strip, strip, strip, clNone, 0xFFFFFF);
  btnNext->setVisible(count > 1);

  const std::string error = TrimText(item.LastError);
  // A failed accept with a message shows that message in place of the item count and amount.
  if (failed && !error.empty())
    lblSummary->setText(ToQ(error));
  else
    lblSummary->setText(ToQ(UiTextFormat("메뉴 %d개 · 예상 %s (후불)", "%d items · about %s (pay later)",
                                         {item.ItemCount, FormatAmount(item.TotalAmount)})));
  lblItems->setText(ToQ(item.ItemsSummary));

  if (!FDeclineMode) {
    ShowTwoActions(DeclineButtonCaption(G::GetDeclineDefault()), UiText("접수", "Accept"));
    return;
  }
  lblSummary->setText(ToQ(UiText("거부 이유를 고르세요. 손님 화면에 표시됩니다.", "Choose why. The guest sees it.")));
  // The third caption is Cancel because button 3 leaves the decline mode in HandleAction; the last
  // reason therefore sits on button 4. On screen the order is the three reasons, then Cancel.
  const std::string captions[4] = {G::DeclineReasonLabel(DeclineReasonCode(0)),
                                   G::DeclineReasonLabel(DeclineReasonCode(1)), UiText("취소", "Cancel"),
                                   G::DeclineReasonLabel(DeclineReasonCode(2))};
  for (int i = 0; i < 4; ++i) {
    FActions[i]->SetCaption(ToQ(captions[i]));
    StyleActionButton(FActions[i], false);
    FActions[i]->show();
  }
  LayoutActionButtons();
}

void TGuestOrderPanel::ShowNotice(const TGuestNoticeItem& notice) {
  if (!FShowingNotice || !SameTextAscii(FNotice.RequestId, notice.RequestId)) {
    FGuardStart = GetTickCount64();
    FGuardInterval = kNewItemGuardMs;
  }
  FNotice = notice;
  FShowingNotice = true;
  FShowingApproval = false;
  FShowingCall = false;
  FDeclineMode = false;

  lblTitle->setText(ToQ(UiText("QR 주문 반영", "QR order added")));
  lblCounter->clear();
  SetStrip(kNoticeStrip, UiTextFormat("테이블 %s · QR 주문", "Table %s · QR order",
                                      {notice.TableLabel}));
  btnNext->hide();
  lblSummary->setText(ToQ(UiTextFormat("메뉴 %d개 · 예상 %s", "%d items · about %s",
                                       {notice.ItemCount, FormatAmount(notice.TotalAmount)})));
  lblItems->setText(ToQ(notice.ItemsSummary));
  ShowTwoActions(UiText("닫기", "Close"), UiText("테이블 보기", "Show table"));
  // Starting a running timer restarts it, so a notice that replaces another gets its full ten
  // seconds.
  tmrNotice->start();
}

void TGuestOrderPanel::ShowStaffCall(const TGuestCallItem& call, int count) {
  // As with approvals, the guard restarts only for a different call.
  if (!FShowingCall || FCall.CallId != call.CallId) {
    FGuardInterval = FShowingCall || FSwitching ? kSwitchGuardMs : kNewItemGuardMs;
    FGuardStart = GetTickCount64();
  }
  FSwitching = false;
  FCall = call;
  FShowingCall = true;
  FShowingApproval = false;
  FShowingNotice = false;
  FDeclineMode = false;
  tmrNotice->stop();

  lblTitle->setText(ToQ(UiText("직원 호출", "Staff call")));
  // Calls show just the total, such as "3", without a position.
  lblCounter->setText(count < 2 ? QString() : QString::number(count));
  SetStrip(kCallStrip, UiTextFormat("테이블 %s · 호출", "Table %s · call", {call.TableLabel}));
  btnNext->setVisible(count > 1);
  std::string reason;
  G::StaffCallReasonLabel(call.Reason, reason);
  lblSummary->setText(ToQ(reason));
  lblItems->setText(ToQ(UiText("손님이 QR에서 직원을 불렀습니다.", "A guest called staff from the QR page.")));
  ShowTwoActions(UiText("테이블 보기", "Show table"), UiText("확인", "OK"));
}

// Works on a copy, because the callback may refresh this card and overwrite FApproval while the
// reference it was given is still in use.
void TGuestOrderPanel::Decline(int reasonIndex) {
  const TGuestApprovalItem approval = FApproval;
  FDeclineMode = false;
  if (OnDeclineApproval) OnDeclineApproval(this, approval, reasonIndex);
  RefreshFromQueue(false);
}

// Maps a button number to an action by what the card shows. Button 1 is the secondary answer, 3
// the primary one or Cancel, and 2 and 4 count only while a decline reason is being chosen.
void TGuestOrderPanel::HandleAction(int number) {
  switch (number) {
    case 1:
      if (FShowingCall) {
        if (OnShowTable) OnShowTable(this, FCall.TableId);
      } else if (FShowingNotice) {
        HandleHide();
      } else if (FShowingApproval) {
        if (FDeclineMode) {
          Decline(0);
        } else if (const int reason = DeclineReasonIndex(G::GetDeclineDefault()); reason >= 0) {
          // With a default reason a single tap declines, so this waits the full 1200 ms since the
          // approval appeared, even where the primary button's guard is only 450 ms.
          if (GetTickCount64() - FShownSince >= kNewItemGuardMs) Decline(reason);
        } else {
          FDeclineMode = true;
          // Redraws the same approval, now with the reasons on its buttons; the id is unchanged,
          // so no guard restarts.
          ShowApproval(FApproval, G::CountPendingApprovals());
        }
      }
      return;
    case 2:
    case 4:
      if (FShowingApproval && FDeclineMode) Decline(number == 2 ? 1 : 2);
      return;
    case 3:
      if (!GuardPassed()) return;
      if (FShowingCall) {
        const TGuestCallItem call = FCall;
        G::AckStaffCallAsync(call);
        // Clearing the flag makes the next call count as new, with the long guard, rather than as
        // a switch.
        FShowingCall = false;
        RefreshFromQueue(false);
      } else if (FShowingNotice) {
        // The id is saved first because HandleHide refreshes, and the next notice would overwrite
        // FNotice.
        const std::string tableId = FNotice.TableId;
        HandleHide();
        if (OnShowTable) OnShowTable(this, tableId);
      } else if (FShowingApproval) {
        if (FDeclineMode) {
          FDeclineMode = false;
          ShowApproval(FApproval, G::CountPendingApprovals());
        } else {
          const TGuestApprovalItem approval = FApproval;
          if (OnAcceptApproval) OnAcceptApproval(this, approval);
          // Cleared before the refresh so that whatever approval comes up next gets the long
          // guard: a double tap on Accept must not accept a second order.
          FShowingApproval = false;
          RefreshFromQueue(false);
        }
      }
      return;
    default:
      return;
  }
}

// Advances with wrap-around: from position 2 of three it goes to 0. The count and FSwitching have
// to be taken before the showing flags are cleared, since both depend on them.
void TGuestOrderPanel::HandleNext() {
  FDeclineMode = false;
  const int wrap = FShowingCall ? G::CountOpenStaffCalls() : G::CountPendingApprovals();
  FIndex = wrap > 0 ? (FIndex + 1) % wrap : 0;
  FSwitching = FShowingApproval || FShowingCall;
  // Without this, RefreshFromQueue would find the current approval by its id and set FIndex back
  // to it.
  FShowingApproval = false;
  FShowingCall = false;
  RefreshFromQueue(false);
}

// Only an approval is remembered as put away, and it stays hidden until a reveal. Closing a notice
// refreshes at once, so the next waiting item can take its place.
void TGuestOrderPanel::HandleHide() {
  tmrNotice->stop();
  FDeclineMode = false;
  FShowingNotice = false;
  FHiddenByUser = FShowingApproval;
  hide();
  if (!FShowingApproval) RefreshFromQueue(false);
}

// The timer repeats by itself, so it is stopped here. Clearing the flag lets RefreshFromQueue hide
// the card if nothing else waits.
void TGuestOrderPanel::HandleNoticeTimer() {
  tmrNotice->stop();
  if (!FShowingNotice) return;
  FShowingNotice = false;
  RefreshFromQueue(false);
}

void TGuestOrderPanel::Reveal() {
  FHiddenByUser = false;
  RefreshFromQueue(true);
}

void TGuestOrderPanel::DockBottomRight() {
  QWidget* p = parentWidget();
  if (!p || isHidden()) return;
  // QRect's right() and bottom() are one less than the edge, hence the + 1. In a parent area of
  // 1280 by 800 starting at 0, the card goes to 1280 - 380 - 16 = 884 and 800 - 196 - 16 = 588.
  move(p->contentsRect().right() + 1 - width() - 16, p->contentsRect().bottom() + 1 - height() - 16);
  raise();
}

}  // namespace varnel
