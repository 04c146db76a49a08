/*
 * Edits one menu category on a working copy and gives it back only after an accepted save. Execute
 * fills the controls and keeps the record in FLoaded; btnOkClick checks the input, builds the
 * edited record, offers it to OnSave and stores it in FEdited, which Execute then copies to the
 * caller. On cancel the caller's record is left unchanged.
 */
#include "menu/screens/untCategoryEditDialog.h"

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

TfrmCategoryEditDialog::TfrmCategoryEditDialog(QWidget* owner)
    : TMenuDialogForm(owner, "frmCategoryEditDialog", 360, 230) {
  lblName = NewLabel("lblName", 16, 16, 328);
  edtName = NewEdit("edtName", 16, 36, 328);
  lblSortOrder = NewLabel("lblSortOrder", 16, 74, 200);
  edtSortOrder = NewEdit("edtSortOrder", 16, 94, 180, "10");
  // QRect::bottom() is top + height - 1, so the + 1 gives the first free pixel and 12 is the gap.
  const int taxTop = edtSortOrder->geometry().bottom() + 1 + 12;
  lblTaxTreatment = NewLabel("lblTaxTreatment", 16, taxTop, 200, 17);
  cboTaxTreatment = NewCombo("cboTaxTreatment", 16, taxTop + 19, edtSortOrder->width());
  cboTaxTreatment->setFixedHeight(24);
  chkActive = NewCheck("chkActive", 16, cboTaxTreatment->geometry().bottom() + 1 + 12, 328);
  chkActive->setChecked(true);
  const int buttonsTop = chkActive->geometry().bottom() + 1 + 20;
  PlaceButtons(buttonsTop);
  SetClientSize(360, buttonsTop + 40 + 16);
  PlaceButtons(buttonsTop);
  SetActiveControl(edtName);
}

void TfrmCategoryEditDialog::ApplyTexts(bool editing) {
  SetCaption(ToQ(editing ? UiText("분류 수정", "Edit Category") : UiText("분류 추가", "Add Category")));
  SetTexts(lblName, "분류명", "Category Name");
  SetTexts(lblSortOrder, "정렬 순서", "Sort Order");
  SetTexts(lblTaxTreatment, "과세 구분", "Tax Treatment");
  chkActive->setText(ToQ(UiText("판매 화면에 표시", "Show on sales screen")));
  // The order matters: Execute and btnOkClick use the indexes 0 for store default, 1 for taxable
  // and 2 for exempt.
  RefillCombo(cboTaxTreatment,
              {UiText("매장 기본", "Store Default"), UiText("과세", "Taxable"), UiText("면세", "Tax Exempt")});
  PlaceButtons(FOk->y());
}

bool TfrmCategoryEditDialog::Validate() {
  return AcceptCatalogName(edtName, "분류명을 입력해 주세요.", "Please enter a category name.") &&
         AcceptSortOrder(edtSortOrder);
}

bool TfrmCategoryEditDialog::Execute(TMenuCategoryInfo& category) {
  // A blank id marks a new category and selects the "Add" caption.
  ApplyTexts(!TrimText(category.CategoryId).empty());
  edtName->setText(ToQ(category.Name));
  edtSortOrder->setText(QString::number(category.SortOrder));
  chkActive->setChecked(category.IsActive);
  cboTaxTreatment->setCurrentIndex(!category.HasDefaultTaxTreatment                         ? 0
                                   : category.DefaultTaxTreatment == TTaxTreatment::ttExempt ? 2
                                                                                              : 1);
  FLoaded = category;
  if (!RunHosted()) return false;
  category = FEdited;
  return true;
}

void TfrmCategoryEditDialog::btnOkClick() {
  if (!Validate()) return;
  // Starting from the loaded record carries over the fields that have no control here.
  TMenuCategoryInfo edited = FLoaded;
  edited.Name = TrimmedText(edtName);
  TryParseMenuInteger(TrimmedText(edtSortOrder), edited.SortOrder);
  edited.IsActive = chkActive->isChecked();
  const int tax = cboTaxTreatment->currentIndex();
  edited.HasDefaultTaxTreatment = tax == 1 || tax == 2;
  // Store default also writes ttTaxable, so this value counts only when HasDefaultTaxTreatment is
  // true.
  edited.DefaultTaxTreatment = tax == 2 ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
  std::string error;
  if (OnSave && !OnSave(edited, error)) {
    // Refused: the dialog stays open with everything typed.
    AppMessageBox(nullptr, error, UiTextNotice(), MB_OK | MB_ICONWARNING);
    return;
  }
  // Taken after OnSave, so changes the callback made to the record reach the caller too.
  FEdited = edited;
  SetModalResult(mrOk);
}

}  // namespace varnel
