#pragma once
// The list of product barcodes of one menu: scanned or typed values are
// checked against the list and against other menus' barcodes, nothing is
// stored here. The menu screen saves the list with the menu.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <string>
#include <vector>

#include "menu/screens/MenuDialogKit.h"

namespace varnel {

class TfrmMenuBarcodeDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  static constexpr int kMaxBarcodeLength = 64;

  // True on OK with barcodes replaced by the list in list order; false on
  // Cancel with barcodes untouched. A blank menu id is a menu not yet saved.
  static bool Execute(QWidget* owner, const std::string& storeProfileId, std::vector<std::string>& barcodes,
                      const std::string& menuName, const std::string& menuId);

  TfrmMenuBarcodeDialog(QWidget* owner, const std::string& storeProfileId, const std::string& menuId);

  // The add of the edit's value (Add, Enter in the edit, OK); true when the
  // value joined the list.
  bool AddFromEdit();
  void RemoveSelectedClick();
  std::vector<std::string> ListValues() const;
  void LoadList(const std::vector<std::string>& barcodes);
  void SetTitle(const std::string& menuName);

  QLabel* lblTitle = nullptr;
  QLabel* lblHint = nullptr;
  QLineEdit* edtBarcode = nullptr;
  TAppTileButton* btnAdd = nullptr;
  QListWidget* lstBarcodes = nullptr;
  TAppTileButton* btnRemove = nullptr;
  QLabel* lblStatus = nullptr;

 protected:
  // OK closes when the edit is empty or its value could be added.
  bool Validate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStatus(const std::string& text, bool error);
  void ClearStatus();
  bool InList(const std::string& value) const;

  std::string FStoreProfileId;
  std::string FMenuId;
};

}  // namespace varnel
