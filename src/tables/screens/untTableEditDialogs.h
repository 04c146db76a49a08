#pragma once
// The layout editor's two small dialogs: a table group's name, sort order
// and grid, and a table's name, sort order and size in cells. They only
// check and fill the record; the editor saves it through the table
// management service.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

#include "data/TableLayoutTypes.h"
#include "menu/screens/MenuDialogKit.h"

namespace varnel {

// A whole number of 0 or more, digits only, within 32 bits.
bool TryParseSortOrder(const std::string& text, int32_t& value);

class TfrmTableLayoutEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  explicit TfrmTableLayoutEditDialog(QWidget* owner);
  // True when confirmed; the layout then holds the edited name, sort order and grid.
  bool Execute(TTableLayoutInfo& layout);

  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblSortOrder = nullptr;
  QLineEdit* edtSortOrder = nullptr;
  QLabel* lblGrid = nullptr;
  QComboBox* cboColumns = nullptr;
  QComboBox* cboRows = nullptr;
  QLabel* lblGridHint = nullptr;

 protected:
  bool Validate() override;
};

class TfrmTableEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  explicit TfrmTableEditDialog(QWidget* owner);
  // True when confirmed; writes back the name, sort order and spans.
  bool Execute(TTableInfo& table);
  // Set by the editor: why the typed name may not be saved (another table
  // has it), empty when it may; the dialog then stays open on the name.
  std::function<std::string(const std::string& name)> NameRefusal;

  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblSortOrder = nullptr;
  QLineEdit* edtSortOrder = nullptr;
  QLabel* lblSize = nullptr;
  QComboBox* cboColSpan = nullptr;
  QComboBox* cboRowSpan = nullptr;

 protected:
  bool Validate() override;

 private:
  void BuildSizeControls(int32_t columns, int32_t rows);
  void HideSortOrder();
  bool FNew = false;
  int32_t FSortOrder = 0;
};

}  // namespace varnel
