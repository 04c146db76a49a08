#pragma once
// The card dialog of one option item: name, additional price, place and,
// in a single-selection group only, whether it is the default choice.
#include "data/MenuCatalogRepository.h"
#include "menu/screens/MenuDialogKit.h"

namespace varnel {

class TfrmOptionItemEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  explicit TfrmOptionItemEditDialog(QWidget* owner);
  // Ids and the hidden flag stay as they were; without AllowDefault the
  // item is saved as not default.
  bool Execute(TOptionItemInfo& item, bool allowDefault);

  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblPriceDelta = nullptr;
  QLineEdit* edtPriceDelta = nullptr;
  QLabel* lblSortOrder = nullptr;
  QLineEdit* edtSortOrder = nullptr;
  QCheckBox* chkDefault = nullptr;

 protected:
  bool Validate() override;
};

}  // namespace varnel
