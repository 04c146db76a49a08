#pragma once
// The choice of an existing option group to connect to a menu.
#include <vector>

#include "data/MenuCatalogRepository.h"
#include "menu/screens/MenuDialogKit.h"

namespace varnel {

class TfrmOptionGroupSelectDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  // Keeps its own copy of the candidates, listed by name in their order.
  TfrmOptionGroupSelectDialog(QWidget* owner, const std::vector<TOptionGroupInfo>& groups);
  // True with a copy of the chosen candidate.
  bool Execute(TOptionGroupInfo& group);

  QLabel* lblGroup = nullptr;
  QComboBox* cboGroups = nullptr;

 protected:
  bool Validate() override;

 private:
  std::vector<TOptionGroupInfo> FGroups;
};

}  // namespace varnel
