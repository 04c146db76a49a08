/*
 * Shows the table checkout help as one fixed message, ignoring both the owner window and the kind
 * of help asked for.
 */
#include "screens/sales/SalesStandInDialogs.h"

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"

namespace varnel {

// ---- table checkout help ----

void TfrmTableOrderHelp::Execute(QWidget*, int) {
  AppShowMessage(UiText(
      "주문 완료: 주문을 저장하고 주방에 보냅니다.\n결제: 테이블 전체를 결제합니다.\n취소: 입력을 버리거나 주문을 취소합니다.",
      "Complete Order: saves the order and sends it to the kitchen.\nPay: pays the whole table.\nCancel: discards "
      "the input or cancels the order."));
}

}  // namespace varnel
