/*
 * Lets the user pick one of the option groups handed to the constructor. A combo row and its group
 * share the same index, so FGroups must keep its order after the combo is filled.
 */
#include "menu/screens/untOptionGroupSelectDialog.h"

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

TfrmOptionGroupSelectDialog::TfrmOptionGroupSelectDialog(QWidget* owner, const std::vector<TOptionGroupInfo>& groups)
    : TMenuDialogForm(owner, "frmOptionGroupSelectDialog", 380, 180), FGroups(groups) {
  lblGroup = NewLabel("lblGroup", 16, 16, 348);
  cboGroups = NewCombo("cboGroups", 16, 36, 348);
  for (const TOptionGroupInfo& g : FGroups) cboGroups->addItem(ToQ(g.Name));
  // Starts with nothing chosen, so Validate refuses until the user picks a group.
  cboGroups->setCurrentIndex(-1);
  PlaceButtons(120);
  SetActiveControl(cboGroups);
}

bool TfrmOptionGroupSelectDialog::Validate() {
  const int i = cboGroups->currentIndex();
  if (i < 0 || i >= static_cast<int>(FGroups.size()))
    return Refuse("연결할 옵션 그룹을 선택해 주세요.", "Please select an option group to connect.", cboGroups);
  return true;
}

bool TfrmOptionGroupSelectDialog::Execute(TOptionGroupInfo& group) {
  SetCaption(ToQ(UiText("기존 옵션 그룹 연결", "Connect Existing Group")));
  SetTexts(lblGroup, "그룹명", "Group Name");
  PlaceButtons(120);
  FOk->SetCaption(ToQ(UiText("연결", "Connect")));
  if (!RunHosted()) return false;
  // The index is used unchecked here; the range test is in Validate.
  group = FGroups[static_cast<size_t>(cboGroups->currentIndex())];
  return true;
}

}  // namespace varnel
