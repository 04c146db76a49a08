#pragma once
// The card dialog of one menu category: name, sort order, default tax
// treatment and whether it shows on the sales screen. It edits the record in
// memory; the caller saves.
#include <functional>
#include <string>

#include "data/MenuCatalogRepository.h"
#include "menu/screens/MenuDialogKit.h"

namespace varnel {

class TfrmCategoryEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  explicit TfrmCategoryEditDialog(QWidget* owner);
  // True when saved, with the fields written into the category; ids, code and
  // kitchen printer stay as they were.
  bool Execute(TMenuCategoryInfo& category);
  // When set, Save stores the edited category through it before the dialog
  // closes; false (with the program's sentence in error) keeps the dialog
  // open with everything typed, and the sentence is shown as a warning.
  std::function<bool(TMenuCategoryInfo& edited, std::string& error)> OnSave;
  // Save: the checks, OnSave, then OK.
  void btnOkClick() override;

  QLineEdit* edtName = nullptr;
  QLineEdit* edtSortOrder = nullptr;
  QComboBox* cboTaxTreatment = nullptr;
  QCheckBox* chkActive = nullptr;
  QLabel* lblName = nullptr;
  QLabel* lblSortOrder = nullptr;
  QLabel* lblTaxTreatment = nullptr;

 protected:
  bool Validate() override;

 private:
  void ApplyTexts(bool editing);

  TMenuCategoryInfo FLoaded;
  TMenuCategoryInfo FEdited;
};

}  // namespace varnel
