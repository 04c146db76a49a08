// The main window's payment check: card payments whose outcome is open, or
// that were approved but never finished in an order, are counted in the
// header every 15 s, warned about once at start and resolved from the
// recovery menu behind the admin password. The same refresh gives held
// sales of this terminal back. The notice toast tells of failed prints,
// hub kitchen failures and interim bills other terminals asked for.
#include <QTimer>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "printing/PrintPoolService.h"
#include "printing/kitchen/KitchenPrintService.h"
#include "printing/screens/untPrintFailedDialog.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "shell/AppEventHook.h"
#include "shell/untMain.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

namespace {

constexpr const char* kCrLf = "\r\n";
// Both colours lie behind the white text that EnsureToast gives the label, so a new value must
// stay dark enough to read.
constexpr TColor kToastError = 0xB82A2A;
constexpr TColor kToastNormal = 0x1E4B66;
// Milliseconds, for toasts that are not sticky. ToastTimerTick also uses this value as the cap
// when it starts the timer again, so it has to remain the longer of the two.
constexpr int kToastErrorMs = 20000;
constexpr int kToastNormalMs = 6000;

// Shared by the approval and mark-as-checked handlers, for an attempt that left the recovery list
// while the menu was open.
const TUiTextPair kAlreadyHandled{"이 결제 시도는 이미 처리되었습니다.", "This payment attempt is already handled."};
// Stands in for the table name when a kitchen failure or interim bill notice arrives without one.
const TUiTextPair kTable{"테이블", "Table"};

// The menu shows "&" literally only when it is doubled.
QString MenuText(const std::string& text) { return ToQ(ReplaceAll(text, "&", "&&")); }

}  // namespace

// ---- payment check badge ----

void TfrmMain::RefreshPaymentCheckBadge() {
  // A held sale of this terminal restored into a cart that is no longer
  // there goes back to held; one the cashier still works on stays.
  if (IsSalesCartIdle()) {
    // A failed reclaim, whether reported in the result or thrown, is only logged. The badge below
    // must be refreshed in either case.
    try {
      TRestartReclaimResult reclaim;
      FServices->ReclaimHeldSales(reclaim);
      if (!reclaim.Success && !reclaim.Message.empty()) LogLine("SuspendedSale reclaim: " + reclaim.Message);
    } catch (const std::exception& e) {
      LogLine(std::string("SuspendedSale reclaim failed: ") + e.what());
    }
  }
  // Two separate lists are read here. FCheckAttempts gives the badge count and the start warning,
  // while FRecoveryAttempts fills the recovery menu, so the number on the badge need not equal the
  // number of menu entries.
  FServices->ListPaymentAttemptIdsToCheck(FCheckAttempts);
  FServices->ListRecoveryAttempts(FRecoveryAttempts);
  if (btnPaymentCheck) {
    const bool any = !FCheckAttempts.empty();
    btnPaymentCheck->setVisible(any);
    btnPaymentCheck->SetCaption(
        any ? ToQ(UiTextFormat("결제 확인 필요 %d건", "Check payments: %d", {static_cast<int>(FCheckAttempts.size())}))
            : QString());
  }
  // This call lays out the header only if the print badge changed and returns early if it has no
  // button or the count fails. LayoutHeader therefore follows here in any case, for the payment
  // badge's new width.
  RefreshPrintFailureBadge();
  LayoutHeader();
}

// ---- failed prints badge ----

void TfrmMain::RefreshPrintFailureBadge() {
  if (!btnPrintFailures) return;
  int open = 0;
  try {
    open = FServices->CountOpenPrintFailures();
  } catch (const std::exception& e) {
    // The badge keeps its last state when the count fails. Showing zero would hide failures that
    // are still open.
    LogLine(std::string("Main: failed prints not counted: ") + e.what());
    return;
  }
  const QString caption = open > 0 ? ToQ(UiTextFormat("출력 실패 %d건", "Failed prints: %d", {open})) : QString();
  // The header is laid out again only on a real change. isHidden() tells whether the button itself
  // was hidden, whatever its parent's state. With open = 2 and a hidden button, true == true leads
  // to an update; with open = 0 and a hidden button, true == false and the equal empty captions
  // leave everything alone.
  if (btnPrintFailures->isHidden() == (open > 0) || btnPrintFailures->Caption() != caption) {
    btnPrintFailures->setVisible(open > 0);
    btnPrintFailures->SetCaption(caption);
    LayoutHeader();
  }
}

void TfrmMain::OpenPrintFailureList() {
  // The badge follows the list while it is open: a reprint or a dismissal counts at once.
  TfrmPrintFailedDialog::Execute(this, [this] { RefreshPrintFailureBadge(); });
  // Counted once more after the dialog returns, in case something changed without the callback
  // being run.
  RefreshPrintFailureBadge();
}

void TfrmMain::QueueStartupPaymentWarning() {
  // Set before posting, so repeated calls put only one warning in the queue. FStartupWarningShown
  // guards the warning itself in the same way.
  if (FStartupWarningQueued) return;
  FStartupWarningQueued = true;
  // After the show has finished, as the private message did.
  QPointer<TfrmMain> self(this);
  // The lambda holds a QPointer, which becomes null when the window is destroyed. A warning still
  // queued at that moment is then dropped instead of calling into a deleted form.
  UiDispatcher().Post([self] {
    if (self) self->ShowStartupPaymentWarning();
  });
}

void TfrmMain::ShowStartupPaymentWarning() {
  if (FStartupWarningShown) return;
  FStartupWarningShown = true;
  RefreshPaymentCheckBadge();
  // The lists were read a moment ago, so the countdown to the next periodic check starts from its
  // full length again.
  FScheduler->Countdowns().PaymentCheck = TMainJobScheduler::kPaymentCheckSec;
  // No box appears without open attempts, nor when the services build an empty text for them.
  // FStartupWarningShown is already set by then, so attempts found later show up only on the
  // badge.
  if (FCheckAttempts.empty()) return;
  const std::string text = FServices->BuildStartupNotice(FCheckAttempts);
  if (!text.empty()) AppMessageDlg(text, mtWarning, mbOK, 0);
}

// ---- recovery menu ----

void TfrmMain::ShowPaymentRecoveryMenu() {
  // Reads the lists anew, so the menu is built from the present state and not from the last
  // periodic refresh.
  RefreshPaymentCheckBadge();
  if (FRecoveryAttempts.empty()) {
    AppMessageDlg(UiText("현재 복구가 필요한 결제 시도는 없습니다.", "There are no payment attempts requiring recovery."),
                  mtInformation, mbOK, 0);
    return;
  }
  // The menu is created at first use, belongs to the window and is filled again at each opening.
  if (!mnuPaymentRecovery) {
    mnuPaymentRecovery = new QMenu(this);
    mnuPaymentRecovery->setObjectName("mnuPaymentRecovery");
  }
  mnuPaymentRecovery->clear();
  for (const TRecoveryAttemptSummary& a : FRecoveryAttempts) {
    // An order without a display number, or with only blanks in it, is listed under its order id
    // so that the entry can still be told apart.
    std::string number = TrimText(a.DisplayOrderNo);
    if (number.empty()) number = a.OrderId;
    QMenu* item = mnuPaymentRecovery->addMenu(MenuText(number) + " / " + ToQ(FormatMoneyWithSuffix(a.Amount)));
    // Each action captures its own copy of the id. popup() returns at once, and a periodic refresh
    // may refill FRecoveryAttempts before the cashier picks an entry, so a reference into that
    // list could dangle.
    const std::string id = a.PaymentAttemptId;
    QAction* open = item->addAction(ToQ(UiText("주문 열기", "Open order")));
    open->setData(ToQ(id));
    connect(open, &QAction::triggered, this, [this, id] { HandleRecoveryOpenOrder(id); });
    QAction* approve = item->addAction(ToQ(UiText("승인됨 (승인번호 입력)", "Approved (Enter Approval No)")));
    approve->setData(ToQ(id));
    connect(approve, &QAction::triggered, this, [this, id] { HandleRecoveryEnterApproval(id); });
    QAction* checked = item->addAction(ToQ(UiText("확인 완료 처리", "Mark as checked")));
    checked->setData(ToQ(id));
    connect(checked, &QAction::triggered, this, [this, id] { HandleRecoveryMarkChecked(id); });
  }
  // Opens at the lower left corner of the badge, in global coordinates as popup() expects.
  mnuPaymentRecovery->popup(btnPaymentCheck->mapToGlobal(QPoint(0, btnPaymentCheck->height())));
}

// Reads a new list from the services instead of using FRecoveryAttempts, because the attempt may
// have been resolved since the menu was built. The handlers act on this new summary. When the id
// is not found, the result is false and summary is left untouched.
bool TfrmMain::FindRecoveryAttempt(const std::string& attemptId, TRecoveryAttemptSummary& summary) {
  std::vector<TRecoveryAttemptSummary> list;
  FServices->ListRecoveryAttempts(list);
  for (const TRecoveryAttemptSummary& a : list)
    if (a.PaymentAttemptId == attemptId) {
      summary = a;
      return true;
    }
  return false;
}

// Changes nothing in the payment records: it shows the notice for this attempt and then moves to
// its order. An attempt that is gone only refreshes the badge, without the message the other two
// handlers give.
void TfrmMain::HandleRecoveryOpenOrder(const std::string& attemptId) {
  TRecoveryAttemptSummary summary;
  if (!FindRecoveryAttempt(attemptId, summary)) {
    RefreshPaymentCheckBadge();
    return;
  }
  AppMessageDlg(FServices->BuildRecoveryNotice({summary}), mtInformation, mbOK, 0);
  ShowOrdersScreenForOrder(summary.OrderId);
}

// The steps run from lookup through number entry and admin password to recording. Leaving at any
// step before ConfirmCardApproval records nothing.
void TfrmMain::HandleRecoveryEnterApproval(const std::string& attemptId) {
  TRecoveryAttemptSummary summary;
  if (!FindRecoveryAttempt(attemptId, summary)) {
    RefreshPaymentCheckBadge();
    AppMessageDlg(UiText(kAlreadyHandled), mtInformation, mbOK, 0);
    return;
  }
  std::string number;
  if (!ShowTouchInputDialog(UiText("승인번호 입력", "Enter Approval No"),
                            UiText("단말기 실물 영수증의 승인번호를 입력하세요.",
                                   "Enter the approval number from the terminal receipt."),
                            number, false))
    return;
  // A number made only of blanks counts as no entry and ends the handler before the password is
  // asked for.
  number = TrimText(number);
  if (number.empty()) return;
  if (!RequireAdminPassword(UiText("결제 승인 확정", "Confirm Card Approval"))) return;
  // False does not mean that nothing was written: the number is kept and the item remains listed
  // for manual review. The badge is refreshed before either message, so the header is already
  // right while the box is open.
  const bool ok = FServices->ConfirmCardApproval(summary, number);
  RefreshPaymentCheckBadge();
  if (ok)
    AppMessageDlg(UiText("카드 승인 번호가 기록되어 복구 목록에서 완료 처리되었습니다.",
                         "Approval number recorded and recovery item resolved."),
                  mtInformation, mbOK, 0);
  else
    // The number is kept, but the order could not be completed from it.
    AppMessageDlg(UiText("승인번호는 기록했지만 주문을 자동으로 완료할 수 없어 관리자 확인이 필요합니다.\r\n"
                         "이 건은 복구 목록에 남습니다. [주문] 탭에서 주문과 결제 상태를 확인하세요.",
                         "The approval number was recorded, but the order could not be completed from it and needs "
                         "a manual review.\r\nThe item stays in the recovery list. Check the order and its payment "
                         "in the Orders tab."),
                  mtWarning, mbOK, 0);
}

void TfrmMain::HandleRecoveryMarkChecked(const std::string& attemptId) {
  TRecoveryAttemptSummary summary;
  if (!FindRecoveryAttempt(attemptId, summary)) {
    RefreshPaymentCheckBadge();
    AppMessageDlg(UiText(kAlreadyHandled), mtInformation, mbOK, 0);
    return;
  }
  const std::string question =
      FServices->BuildRecoveryNotice({summary}) + kCrLf + kCrLf +
      UiText("카드 단말기 승인 내역과 주문 결제 상태를 대조했고 추가 결제나 환불이 필요하지 않으면 [예]를 누르세요.\r\n"
             "확인 완료로 처리하면 이 건은 복구 목록과 시작 경고에서 빠집니다. 주문과 결제 기록은 바뀌지 않습니다.",
             "Select [Yes] if you compared the card terminal approvals with the order payment status and no further "
             "charge or refund is needed.\r\nWhen marked as checked, this item is removed from the recovery list and "
             "startup warning. Order and payment records do not change.");
  // Any answer other than Yes, closing the box included, leaves the item in the list. The password
  // is asked for only after the question has been accepted.
  if (AppMessageDlg(question, mtWarning, mbYesNo, 0) != mrYes) return;
  if (!RequireAdminPassword(UiText("결제 복구 확인 완료", "Mark payment recovery as checked"))) return;
  // The summary was read before the question and the password, and both can take a while. False
  // means the attempt changed in the meantime and was not marked, so the cashier is sent back to
  // the list.
  const bool ok = FServices->MarkRecoveryChecked(summary);
  RefreshPaymentCheckBadge();
  if (ok)
    AppMessageDlg(UiText("결제 복구 건을 확인 완료로 처리했습니다.", "The payment recovery item is marked as checked."),
                  mtInformation, mbOK, 0);
  else
    AppMessageDlg(UiText("결제 시도 상태가 바뀌어 처리하지 않았습니다. 복구 목록을 다시 확인하세요.",
                         "The payment attempt changed, so it was not marked. Check the recovery list again."),
                  mtWarning, mbOK, 0);
}

// ---- toast ----

void TfrmMain::EnsureToast() {
  // The toast is built at first use and then kept. Other methods check the pointers, since they
  // may run before any toast was shown.
  if (pnlToast) return;
  pnlToast = new TAppPanel(pnlRoot);
  pnlToast->setObjectName("pnlToast");
  pnlToast->setCursor(Qt::PointingHandCursor);
  lblToast = new QLabel(pnlToast);
  lblToast->setObjectName("lblToast");
  SetAlign(lblToast, TAlign::Client);
  SetBorderSpacing(lblToast, {10, 10, 10, 10});
  lblToast->setWordWrap(true);
  lblToast->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblToast->setFont(MakeUiFont(11, false));
  QPalette pal = lblToast->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  lblToast->setPalette(pal);
  // The label covers the panel except for its border, so mouse events must pass through it to
  // reach the hook installed on the panel below.
  lblToast->setAttribute(Qt::WA_TransparentForMouseEvents);
  DisableLabelAccelChar(lblToast);
  // The hook is a child of the panel and goes with it. Returning true consumes the release, and
  // every other event passes on as usual.
  pnlToast->installEventFilter(new TAppEventHook(pnlToast, [this](QObject*, QEvent* e) {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    // After the release has been delivered: the click may open a modal list.
    QTimer::singleShot(0, this, [this] { HandleToastClick(); });
    return true;
  }));
  tmrToast = new QTimer(this);
  tmrToast->setObjectName("tmrToast");
  tmrToast->setSingleShot(true);
  connect(tmrToast, &QTimer::timeout, this, &TfrmMain::ToastTimerTick);
  pnlToast->hide();
}

// There is one toast, and a new text replaces the one showing. A sticky toast has no timer and
// stays until it is clicked, replaced or hidden by code.
void TfrmMain::ShowToast(const std::string& text, bool isError, bool sticky) {
  // Cleared for every new toast, so a click on an unrelated one does not open the failure list. A
  // caller that wants the list must set the flag after this call, as HandlePrintPoolFailure does.
  FToastOpensFailures = false;
  EnsureToast();
  pnlToast->SetColor(isError ? kToastError : kToastNormal);
  // The least height; a longer text makes the toast taller (PositionToast).
  pnlToast->setMinimumHeight(sticky ? 112 : 64);
  // The text and the minimum height must be set before PositionToast, which works out the panel's
  // height from both.
  lblToast->setText(ToQ(text));
  PositionToast();
  pnlToast->show();
  pnlToast->raise();
  RealignControls(pnlToast);
  // Stops the timer of the toast being replaced, which would otherwise hide the new one early.
  // With FToastHideAt at 0, a tick that still arrives does nothing.
  tmrToast->stop();
  FToastHideAt = 0;
  if (!sticky) {
    const int ms = isError ? kToastErrorMs : kToastNormalMs;
    FToastHideAt = GetTickCount64() + static_cast<uint64_t>(ms);
    tmrToast->start(ms);
  }
}

void TfrmMain::ToastTimerTick() {
  if (FToastHideAt == 0) return;
  const uint64_t now = GetTickCount64();
  // Qt's default coarse timer may fire up to 5 % early. A 6000 ms toast whose tick comes after
  // 5900 ms is started again for the remaining 100 ms. The cap also keeps the value within the
  // range of int.
  if (now < FToastHideAt) {
    // The clock says it is not time yet: look again when it is.
    tmrToast->start(static_cast<int>(std::min<uint64_t>(FToastHideAt - now, kToastErrorMs)));
    return;
  }
  HideToast();
}

void TfrmMain::PositionToast() {
  if (!pnlToast || !pnlRoot) return;
  const int rootWidth = pnlRoot->width();
  // Keeps 16 pixels free on each side and is at most 460 wide, aligned to the right. A root of
  // 1024 gives w = 460 and left = 548, so the right edge is at 1008. A root of 400 gives w = 368
  // and left = 16.
  const int w = std::min(rootWidth - 32, 460);
  const int left = rootWidth >= 492 ? rootWidth - 476 : 16;
  // Below the header, whose clock and badges (the failed prints' among
  // them) stay in sight while it shows.
  const int top = pnlHeader && pnlHeader->isVisible() ? pnlHeader->geometry().bottom() + 1 + 8 : 16;
  // As tall as its wrapped text at this width with the label's 10 pixels
  // above and below, so no first or last line is cut; within the window.
  const int least = pnlToast->minimumHeight();
  // The label wraps at the panel's width less its 10 pixel borders on both sides, hence w - 20.
  // The max keeps the argument positive in a very narrow window.
  const int text = lblToast ? lblToast->heightForWidth(std::max(1, w - 20)) + 20 : 0;
  // The minimum height wins over the room available. With least = 112 and 680 pixels of room, a
  // text of 150 gives 150 and one of 900 gives 680. With only 62 pixels of room the toast is still
  // 112 tall.
  const int h = std::min(std::max(least, text), std::max(least, pnlRoot->height() - top - 16));
  pnlToast->setGeometry(left, top, w, h);
}

void TfrmMain::HideToast() {
  if (tmrToast) tmrToast->stop();
  FToastHideAt = 0;
  if (pnlToast) pnlToast->hide();
}

void TfrmMain::HandleToastClick() {
  // Read and cleared first. Clicks are handled from a queued call, so a second one may run while
  // the list is open, and it must not open another.
  const bool openList = FToastOpensFailures;
  FToastOpensFailures = false;
  HideToast();
  if (openList) OpenPrintFailureList();
}

// ---- failure and notice handlers ----

void TfrmMain::HandlePrintPoolFailure(const std::string& kind, const std::string& reference,
                                      const std::string& message) {
  // Kinds are compared in lower case, so "Receipt" and "receipt" get the same text, while the log
  // line keeps the kind as it came. The sample and quick report references must be tested before
  // the general receipt case, or their failures would be announced as a completed payment.
  const std::string k = LowerAscii(kind);
  const std::string ref = TrimText(reference);
  std::string text;
  // The receipt printer also prints the character set sample and the quick
  // report: only a sale's receipt, referenced by its order, follows a payment.
  if (k == "receipt" && ref == TPrintPoolService::kSampleRef)
    text = UiText("문자 세트 견본 인쇄에 실패했습니다.", "Character set sample printing failed.");
  else if (k == "receipt" && ref == TPrintPoolService::kQuickReportRef)
    text = UiText("영업속보 인쇄에 실패했습니다.", "Quick report printing failed.");
  else if (k == "receipt" && ref.empty())
    text = UiText("영수증 인쇄에 실패했습니다.", "Receipt printing failed.");
  else if (k == "receipt")
    text = UiText("결제가 완료되었습니다. 영수증 인쇄에 실패했습니다.", "Payment completed. Receipt printing failed.");
  else if (k == "kitchen")
    text = UiText("주문이 저장되었습니다. 주방 주문서 인쇄에 실패했습니다. [주문] 탭의 [주문서]로 다시 인쇄하세요.",
                  "The order is saved. Kitchen slip printing failed. Reprint with [Order Sheet] in the Orders tab.");
  else if (k == "kitchen_void")
    text = KitchenVoidSlipFailedText();
  else if (k == "drawer" && !ref.empty())
    text = UiText("결제가 완료되었습니다. 돈통 열기 명령을 보내지 못했습니다. 영수증 프린터 연결을 확인하세요.",
                  "Payment completed. The cash drawer open command was not sent. Check the receipt printer "
                  "connection.");
  else if (k == "drawer")
    text = UiText("돈통 열기 명령을 보내지 못했습니다. 영수증 프린터 연결을 확인하세요.",
                  "The cash drawer open command was not sent. Check the receipt printer connection.");
  else
    text = UiText("인쇄에 실패했습니다.", "Printing failed.");
  // The printer's own message follows the general text after an empty line.
  if (!message.empty()) text += std::string(kCrLf) + kCrLf + message;
  if (!ref.empty()) LogLine("[PrintPerf] pool.fail kind=" + kind + " ref=" + ref);
  ShowToast(text, true, true);
  // Has to come after ShowToast, which clears the flag. From here a click on the toast opens the
  // failed prints list.
  FToastOpensFailures = true;
  // Stored before it was announced: the badge counts it.
  RefreshPrintFailureBadge();
}

void TfrmMain::HandleHubKitchenPrintFailed(const std::string& tableLabel, const std::string& detail) {
  const std::string label = tableLabel.empty() ? UiText(kTable) : tableLabel;
  std::string text = UiTextFormat(
      "%s 주방 주문서를 인쇄하지 못했습니다. 주문은 저장되었습니다. [주문] 탭의 [주문서]로 다시 인쇄하세요.",
      "The kitchen slip of %s was not printed. The order is saved. Print it again with [Order Sheet] in the Orders "
      "tab.",
      {label});
  const std::string more = TrimText(detail);
  if (!more.empty()) text += std::string(kCrLf) + more;
  // Sticky like a local print failure, but FToastOpensFailures stays false, so a click only closes
  // it.
  ShowToast(text, true, true);
}

// Neither outcome is sticky. Success disappears after 6 s and a failure after 20 s.
void TfrmMain::HandleInterimBillPrinted(const TInterimBillNotice& notice, const std::string& requester) {
  const std::string label = notice.TableName.empty() ? UiText(kTable) : notice.TableName;
  if (notice.Printed)
    ShowToast(UiTextFormat("%s 중간 계산서를 영수증 프린터로 보냈습니다. 요청: %s",
                           "The interim bill of %s was sent to the receipt printer. Requested by: %s",
                           {label, requester}),
              false, false);
  else
    ShowToast(UiTextFormat("%s 중간 계산서를 인쇄하지 못했습니다. 영수증 프린터를 확인하세요. 요청: %s",
                           "The interim bill of %s was not printed. Check the receipt printer. Requested by: %s",
                           {label, requester}),
              true, false);
}

}  // namespace varnel
