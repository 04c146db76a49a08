#pragma once
// The card dialog of one option group as linked to a menu: name, single or
// multiple selection, required, minimum and maximum choices and its place.
// Saving stores all three overrides on the link and the same rules on the
// group; the caller saves.
#include "data/MenuCatalogRepository.h"
#include "menu/screens/MenuDialogKit.h"

namespace varnel {

class TfrmOptionGroupEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  explicit TfrmOptionGroupEditDialog(QWidget* owner);
  bool Execute(TMenuOptionGroupLinkInfo& link);

  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblSelectionType = nullptr;
  QComboBox* cboSelectionType = nullptr;
  QCheckBox* chkRequired = nullptr;
  QLabel* lblMinSelect = nullptr;
  QLineEdit* edtMinSelect = nullptr;
  QLabel* lblMaxSelect = nullptr;
  QLineEdit* edtMaxSelect = nullptr;
  QLabel* lblSortOrder = nullptr;
  QLineEdit* edtSortOrder = nullptr;

 protected:
  bool Validate() override;
};

}  // namespace varnel
