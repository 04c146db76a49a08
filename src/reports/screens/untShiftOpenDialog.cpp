/*
 * Takes the cashier's count of the opening cash and saves it as the shift's float. Execute opens
 * the cash drawer and runs the dialog in the popup host. The constructor reads the shift state
 * once and picks the wording for a new or an already open shift. Recount keeps the total label in
 * step with the count. ConfirmClick sends that count to the same OpenShift call in both cases and
 * ends the dialog with mrOk only when it succeeds.
 */
#include "reports/screens/untShiftOpenDialog.h"

#include <memory>

#include "core/MessageBoxCompat.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerService.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"

namespace varnel {

namespace {

TShiftOpenState ReadOpenShift() {
  TShiftOpenState state;
  TShiftCloseService::GetOpenShift(state);
  return state;
}

}  // namespace

TfrmShiftOpenDialog::TfrmShiftOpenDialog(QWidget* owner)
    : TfrmShiftCashCount(owner, 76, 0xFAFAFA), FOpenState(ReadOpenShift()) {
  SetCaption(ToQ(UiText("개점 · 준비금 입력", "Shift Open · Opening Cash")));
  FInfoLabel = AddLabel(ListHeight(), 24, 10, false, 0x6B7280);
  FTotalLabel = AddLabel(ListHeight() + 30, 28, 12, true, 0x1F2937);
  if (FOpenState.IsOpen) {
    FInfoLabel->setText(ToQ(UiTextFormat("현재 개점 상태 · 기존 준비금: %s", "Shift already open · Current float: %s",
                                         {FormatMoneyWithSuffix(FOpenState.OpeningCash)})));
    ConfirmButton()->SetCaption(ToQ(UiText("준비금 수정 저장", "Update Opening Cash")));
    // The stored float goes in as one Other amount, since the state gives a sum and no
    // denominations.
    if (FOpenState.OpeningCash > 0) OtherEdit()->setText(ToQ(FormatMoney(FOpenState.OpeningCash)));
  } else {
    FInfoLabel->setText(ToQ(UiText("권종 수량 또는 기타 금액으로 준비금을 입력하세요.",
                                   "Enter opening cash by denomination count or Other amount.")));
    ConfirmButton()->SetCaption(ToQ(UiText("개점 확정", "Confirm Shift Open")));
  }
  // Needs both labels and any prefilled amount in place, because it writes the total label from
  // CountedTotal.
  Recount();
}

bool TfrmShiftOpenDialog::Execute(QWidget* owner) {
  // The message is not read: the count is taken whatever the drawer answers.
  std::string drawerMessage;
  TCashDrawerService::OpenManually(drawerMessage);
  std::unique_ptr<TfrmShiftOpenDialog> form(new TfrmShiftOpenDialog(owner));
  return ShowInPopupHost(form.get()) == mrOk;
}

void TfrmShiftOpenDialog::Recount() {
  FTotalLabel->setText(
      ToQ(UiTextFormat("개점 준비금 합계: %s", "Opening Cash Total: %s", {FormatMoneyWithSuffix(CountedTotal())})));
}

void TfrmShiftOpenDialog::ConfirmClick() {
  std::string error;
  if (TShiftCloseService::OpenShift("", error, CountedTotal())) {
    AppShowMessage(UiText("개점이 완료되었습니다.", "Shift open completed."));
    SetModalResult(mrOk);
  } else {
    // Refused: the dialog stays open with the count for another try.
    AppMessageDlg(UiText("개점 저장 실패: ", "Shift open failed: ") + error, mtWarning, mbOK, 0);
  }
}

}  // namespace varnel
