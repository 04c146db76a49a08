/*
 * Gives the sales screen its message boxes, shared payment texts, error causes and wait cursor.
 * The text functions only build strings in the current language; showing them is up to the caller.
 * The cursor object works by scope: it is set on construction and undone on destruction.
 */
#include "screens/sales/SalesScreenControls.h"

#include <QApplication>
#include <QCursor>

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "sales/flow/SalesFlowService.h"
#include "ui/PopupHost.h"

#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

void ShowSalesWarning(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }
void ShowSalesNotice(const std::string& text) { AppMessageDlg(text, mtInformation, mbOK, 0); }
bool AskSalesQuestion(const std::string& text) { return AppMessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes; }

std::string SalesNoItemsText() { return UiText("주문 항목이 없습니다.", "There are no items in the order."); }

std::string SalesInvalidMethodText() { return UiText("결제 수단이 올바르지 않습니다.", "Invalid payment method."); }

std::string SalesPaymentErrorText(const std::string& detail) {
  return UiTextFormat("결제 처리 중 오류가 발생했습니다: %s", "Payment processing error: %s", {detail});
}

std::string SalesCardNotSavedText() {
  return UiText("카드가 승인되었지만 결제 내역을 저장하지 못했습니다.\r\n다시 결제하기 전에 승인 내역과 복구 상태를 확인하세요.",
                "The card was approved, but saving the payment failed.\r\nCheck approval history and recovery status "
                "before retrying.");
}

std::string SalesCardSaveNotStartedText() {
  return UiText("카드 승인 후 로컬 주문 저장을 시작하지 못했습니다.\r\n같은 결제를 바로 다시 시도하지 말고 승인 내역을 먼저 확인해 주세요.",
                "Could not start saving the order after card approval.\r\nCheck approval history before retrying.");
}

// ECardSaleNotStored is tested first because its Cause leaves out the charged-card notice, which
// the screen would otherwise show twice.
std::string SalesFailureCause(const std::exception& e) {
  if (const auto* card = dynamic_cast<const ECardSaleNotStored*>(&e)) return card->Cause();
  return UserErrorText(e);
}

// The same test as in SalesFailureCause, but the raw detail is kept for the report.
std::string SalesIncidentCause(const std::exception& e) {
  if (const auto* card = dynamic_cast<const ECardSaleNotStored*>(&e)) return card->Detail();
  return e.what();
}

TSalesWaitCursor::TSalesWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

// Also runs when an exception leaves the scope, so the hourglass cannot stay behind. Qt stacks
// override cursors, so nested objects each undo their own.
TSalesWaitCursor::~TSalesWaitCursor() {
  QApplication::restoreOverrideCursor();
  FlushPendingInput(1);
}

}  // namespace varnel
