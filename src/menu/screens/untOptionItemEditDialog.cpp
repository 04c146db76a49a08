/*
 * Edits one option item in place: Execute loads the fields, runs the dialog and copies them back
 * only when RunHosted succeeds. Validate checks the name, the additional price and the sort order
 * first, so the copy back parses the texts again without looking at the results.
 */
#include "menu/screens/untOptionItemEditDialog.h"

#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

TfrmOptionItemEditDialog::TfrmOptionItemEditDialog(QWidget* owner)
    : TMenuDialogForm(owner, "frmOptionItemEditDialog", 380, 280) {
  lblName = NewLabel("lblName", 16, 16, 348);
  edtName = NewEdit("edtName", 16, 36, 348);
  lblPriceDelta = NewLabel("lblPriceDelta", 16, 74, 348);
  edtPriceDelta = NewEdit("edtPriceDelta", 16, 94, 200, "0");
  lblSortOrder = NewLabel("lblSortOrder", 16, 132, 348);
  edtSortOrder = NewEdit("edtSortOrder", 16, 152, 200, "10");
  chkDefault = NewCheck("chkDefault", 16, 190, 348);
  PlaceButtons(226);
  SetActiveControl(edtName);
}

bool TfrmOptionItemEditDialog::Validate() {
  if (!AcceptCatalogName(edtName, "옵션 항목명을 입력해 주세요.", "Please enter an option item name.")) return false;
  int32_t price = 0;
  // Parsed into 32 bits, so the accepted price is held to that range although Execute stores it as
  // a 64-bit value.
  if (!TryParseMoneyInt(TrimmedText(edtPriceDelta), price))
    return RefuseMoney("추가 금액은 0 이상의 숫자로 입력해 주세요.",
                       "Enter additional price as a number greater than or equal to 0.", edtPriceDelta);
  return AcceptSortOrder(edtSortOrder);
}

bool TfrmOptionItemEditDialog::Execute(TOptionItemInfo& item, bool allowDefault) {
  SetCaption(ToQ(UiText("옵션 항목 편집", "Edit Option Item")));
  SetTexts(lblName, "항목명", "Item Name");
  SetTexts(lblPriceDelta, "추가 금액", "Additional Price");
  SetTexts(lblSortOrder, "정렬 순서", "Sort Order");
  chkDefault->setText(ToQ(UiText("기본값", "Default")));
  PlaceButtons(226);

  edtName->setText(ToQ(item.Name));
  edtPriceDelta->setText(ToQ(FormatMoneyEntry(item.PriceDelta)));
  edtSortOrder->setText(QString::number(item.SortOrder));
  chkDefault->setChecked(item.IsDefault);
  // A disabled box still shows the tick loaded from the item.
  chkDefault->setEnabled(allowDefault);
  if (!RunHosted()) return false;

  item.Name = TrimmedText(edtName);
  int64_t price = 0;
  TryParseMoney(TrimmedText(edtPriceDelta), price);
  item.PriceDelta = price;
  TryParseMenuInteger(TrimmedText(edtSortOrder), item.SortOrder);
  // The tick alone is not enough: a disabled box may still be checked, and allowDefault then
  // forces false.
  item.IsDefault = allowDefault && chkDefault->isChecked();
  return true;
}

}  // namespace varnel
