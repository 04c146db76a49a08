/*
 * Edits the link between a menu and an option group in place. Execute fills the fields from the
 * link, runs the dialog and writes back only after RunHosted reports success, so a cancelled edit
 * leaves the link as it was. Validate holds the rules for the selection counts, and the write-back
 * relies on them.
 */
#include "menu/screens/untOptionGroupEditDialog.h"

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

TfrmOptionGroupEditDialog::TfrmOptionGroupEditDialog(QWidget* owner)
    : TMenuDialogForm(owner, "frmOptionGroupEditDialog", 420, 350) {
  lblName = NewLabel("lblName", 16, 16, 388);
  edtName = NewEdit("edtName", 16, 36, 388);
  lblSelectionType = NewLabel("lblSelectionType", 16, 74, 388);
  cboSelectionType = NewCombo("cboSelectionType", 16, 94, 388);
  chkRequired = NewCheck("chkRequired", 16, 130, 388);
  lblMinSelect = NewLabel("lblMinSelect", 16, 162, 186);
  edtMinSelect = NewEdit("edtMinSelect", 16, 182, 186, "1");
  lblMaxSelect = NewLabel("lblMaxSelect", 218, 162, 186);
  edtMaxSelect = NewEdit("edtMaxSelect", 218, 182, 186, "1");
  lblSortOrder = NewLabel("lblSortOrder", 16, 220, 186);
  edtSortOrder = NewEdit("edtSortOrder", 16, 240, 186, "10");
  PlaceButtons(290);
  SetActiveControl(edtName);
}

bool TfrmOptionGroupEditDialog::Validate() {
  if (!AcceptCatalogName(edtName, "옵션 그룹명을 입력해 주세요.", "Please enter an option group name.")) return false;
  // A combo box without a selection reports index -1.
  if (cboSelectionType->currentIndex() < 0)
    return Refuse("선택 방식을 고른 뒤 저장해 주세요.", "Please choose a selection mode before saving.",
                  cboSelectionType);
  int32_t minimum = 0, maximum = 0;
  // A minimum of 0 is accepted, while the maximum below must be at least 1, so 0 and 1 is the
  // lowest pair that passes.
  if (!TryParseMenuInteger(TrimmedText(edtMinSelect), minimum) || minimum < 0)
    return Refuse("최소 선택 수를 올바르게 입력해 주세요.", "Please enter a valid minimum selection count.",
                  edtMinSelect);
  if (!TryParseMenuInteger(TrimmedText(edtMaxSelect), maximum) || maximum < 1)
    return Refuse("최대 선택 수를 올바르게 입력해 주세요.", "Please enter a valid maximum selection count.",
                  edtMaxSelect);
  // Compared only after both numbers parsed. Minimum 3 with maximum 2 is refused and points to the
  // minimum field; equal counts pass, meaning exactly that many choices.
  if (maximum < minimum)
    return Refuse("최소 선택 수는 최대 선택 수보다 클 수 없습니다.",
                  "Minimum selections cannot exceed maximum selections.", edtMinSelect);
  return AcceptSortOrder(edtSortOrder);
}

bool TfrmOptionGroupEditDialog::Execute(TMenuOptionGroupLinkInfo& link) {
  SetCaption(ToQ(UiText("옵션 그룹 편집", "Edit Option Group")));
  SetTexts(lblName, "그룹명", "Group Name");
  SetTexts(lblSelectionType, "선택 방식", "Selection Mode");
  chkRequired->setText(ToQ(UiText("필수 선택", "Required")));
  SetTexts(lblMinSelect, "최소 선택 수", "Min Selections");
  SetTexts(lblMaxSelect, "최대 선택 수", "Max Selections");
  SetTexts(lblSortOrder, "정렬 순서", "Sort Order");
  if (cboSelectionType->count() == 0) cboSelectionType->addItems({QString(), QString()});
  const int keep = cboSelectionType->currentIndex();
  // Position carries the meaning: index 0 is single and index 1 multiple, both when loading and
  // when saving below. Reordering the captions would swap the stored types.
  RefillCombo(cboSelectionType, {UiText("1개 선택", "Single Selection"), UiText("여러 개 선택", "Multiple Selection")});
  cboSelectionType->setCurrentIndex(keep);
  PlaceButtons(290);

  edtName->setText(ToQ(link.Group.Name));
  cboSelectionType->setCurrentIndex(link.Group.SelectionType == TOptionSelectionType::ostMultiple ? 1 : 0);
  chkRequired->setChecked(link.IsRequired);
  edtMinSelect->setText(QString::number(link.MinSelect));
  edtMaxSelect->setText(QString::number(link.MaxSelect));
  edtSortOrder->setText(QString::number(link.SortOrder));
  if (!RunHosted()) return false;

  int32_t minimum = 0, maximum = 0, sort = 0;
  // The parse results are not looked at here, because Validate has put the same two count fields
  // through the same parser.
  TryParseMenuInteger(TrimmedText(edtMinSelect), minimum);
  TryParseMenuInteger(TrimmedText(edtMaxSelect), maximum);
  TryParseMenuInteger(TrimmedText(edtSortOrder), sort);
  link.Group.Name = TrimmedText(edtName);
  link.Group.SelectionType =
      cboSelectionType->currentIndex() == 1 ? TOptionSelectionType::ostMultiple : TOptionSelectionType::ostSingle;
  // The override flags are set even when the values were not edited, so after a save the link
  // carries its own rules.
  link.HasRequiredOverride = true;
  link.IsRequired = chkRequired->isChecked();
  link.HasMinSelectOverride = true;
  link.MinSelect = minimum;
  link.HasMaxSelectOverride = true;
  link.MaxSelect = maximum;
  link.SortOrder = sort;
  // The counts and the sort order go to the group as well as to the link, so both must be saved
  // for them to agree.
  link.Group.MinSelectCount = minimum;
  link.Group.MaxSelectCount = maximum;
  link.Group.SortOrder = sort;
  // Saving also makes an inactive group active.
  link.Group.IsActive = true;
  return true;
}

}  // namespace varnel
