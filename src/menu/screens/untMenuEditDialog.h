#pragma once
// The card dialog in which a manager adds or edits one menu: name,
// category, price, switches, remaining quantity, kitchen printer, tax, the
// picture (a preset or the user's own file), colours, the automatic
// discount, and the option groups linked to the menu with their items. It
// edits the record and the links in memory and hands them back; only the
// picture file is imported here, when Save is pressed. The caller saves.
//
// The same module holds the preset picture picker.
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"
#include "data/TaxTypes.h"
#include "menu/MenuCatalogService.h"
#include "menu/screens/MenuDialogKit.h"
#include "ui/AppMenuPresetAssets.h"

namespace varnel {

// A label that reports a click with the keys held.
class TMenuClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  std::function<void(Qt::KeyboardModifiers)> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfrmMenuEditDialog : public TMenuDialogForm {
  Q_OBJECT
 public:
  TfrmMenuEditDialog(QWidget* owner, const std::string& storeProfileId,
                     const std::vector<TMenuCategoryInfo>& categories);

  // True on Save with the edited values in the menu and the edited links;
  // false on Cancel (links empty, menu untouched). A blank menu_id is a new
  // menu. A picture that cannot be imported is told and the dialog stays open.
  bool Execute(TMenuCatalogItem& menu, std::vector<TMenuOptionGroupLinkInfo>& links);
  // When set, Save stores the edited values through it before the dialog
  // closes; false (with the program's sentence in error) keeps the dialog
  // open with everything typed, and the sentence is shown as a warning.
  std::function<bool(TMenuCatalogItem& edited, const std::vector<TMenuOptionGroupLinkInfo>& links,
                     std::string& error)>
      OnSave;
  // Save: the checks, the values read back, OnSave, then OK.
  void btnOkClick() override;
  // The barcodes as edited.
  void GetBarcodes(std::vector<std::string>& barcodes) const { barcodes = FBarcodes; }
  // The stored picture the saved values no longer use; the caller deletes
  // it once the save stood.
  const std::string& PendingDeleteImageFile() const { return FPendingDeleteImageFile; }

  // Handlers, as the controls raise them.
  void cboAutoDiscountKindChange();
  void btnMenuBarcodesClick();
  void chkTrackRemainingClick();
  void ImageTileClick();
  void SelectFileClick();
  void ClearImageClick();
  void ColorSwatchClick(bool button, Qt::KeyboardModifiers modifiers);
  void btnAddOptionGroupClick();
  void miAddNewGroupClick();
  void miLinkExistingGroupClick();
  void btnEditOptionGroupClick();
  void btnUnlinkOptionGroupClick();
  void btnAddOptionItemClick();
  void btnEditOptionItemClick();
  void btnDeleteOptionItemClick();
  void lstOptionGroupsClick();
  void lstOptionItemsClick();

  // State the tests read.
  const std::vector<TMenuOptionGroupLinkInfo>& EditedLinks() const { return FLinks; }
  const std::string& PresetKey() const { return FPresetKey; }
  const std::string& ButtonColor() const { return FButtonColor; }
  const std::string& FontColor() const { return FFontColor; }
  bool ItemExclusive() const { return FItemExclusive; }
  QMenu* AddGroupMenu() const { return FAddGroupMenu; }

  QWidget* pnlBasicInfo = nullptr;
  QWidget* pnlOptionConfig = nullptr;
  QWidget* pnlBottomActions = nullptr;
  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblCategory = nullptr;
  QComboBox* cboCategory = nullptr;
  QLabel* lblPrice = nullptr;
  QLineEdit* edtPrice = nullptr;
  QCheckBox* chkSoldOut = nullptr;
  QCheckBox* chkShowOnSales = nullptr;
  QCheckBox* chkOpenPrice = nullptr;
  QCheckBox* chkTrackRemaining = nullptr;
  QLabel* lblRemaining = nullptr;
  QLineEdit* edtRemaining = nullptr;
  QLabel* lblRemainingHint = nullptr;
  QLabel* lblKitchenPrinter = nullptr;
  QComboBox* cboKitchenPrinter = nullptr;
  QLabel* lblTaxTreatment = nullptr;
  QComboBox* cboTaxTreatment = nullptr;
  QLabel* lblTaxGroup = nullptr;
  QComboBox* cboTaxGroup = nullptr;
  QLabel* lblImage = nullptr;
  TMenuClickLabel* pnlImageTile = nullptr;
  TMenuClickLabel* lblImageCaption = nullptr;
  TAppTileButton* btnSelectFile = nullptr;
  TAppTileButton* btnClearImage = nullptr;
  // Only while product barcode sale is on.
  TAppTileButton* btnMenuBarcodes = nullptr;
  QLabel* lblButtonColor = nullptr;
  QLabel* lblFontColor = nullptr;
  TMenuClickLabel* pnlButtonColor = nullptr;
  TMenuClickLabel* pnlFontColor = nullptr;
  QFrame* shpSeparator = nullptr;
  QLabel* lblAutoDiscountTitle = nullptr;
  QLabel* lblAutoDiscountKind = nullptr;
  QComboBox* cboAutoDiscountKind = nullptr;
  QLabel* lblAutoDiscountValue = nullptr;
  QLineEdit* edtAutoDiscountValue = nullptr;
  QLabel* lblAutoDiscountMinQuantity = nullptr;
  QLineEdit* edtAutoDiscountMinQuantity = nullptr;
  QLabel* lblAutoDiscountReason = nullptr;
  QLineEdit* edtAutoDiscountReason = nullptr;
  // The option groups section.
  QLabel* lblOptionConfigTitle = nullptr;
  QLabel* lblOptionGroups = nullptr;
  TAppTileButton* btnAddOptionGroup = nullptr;
  TAppTileButton* btnEditOptionGroup = nullptr;
  TAppTileButton* btnUnlinkOptionGroup = nullptr;
  QListWidget* lstOptionGroups = nullptr;
  QLabel* lblOptionSummary = nullptr;
  TAppTileButton* btnAddOptionItem = nullptr;
  TAppTileButton* btnEditOptionItem = nullptr;
  TAppTileButton* btnDeleteOptionItem = nullptr;
  QListWidget* lstOptionItems = nullptr;

 protected:
  bool Validate() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildBasicInfo();
  void BuildOptionSection();
  void ApplyLanguageStrings();
  void LayoutBasicInfo();
  void LayoutOptionSection();
  void LoadKitchenPrinters(const TMenuCatalogItem& menu);
  void WriteKitchenRoute(TMenuCatalogItem& menu) const;
  // A new menu's printer follows its category while it is the one the
  // category gave (the staff has not picked another).
  void CategoryChanged(int index);
  void RefreshImagePreview();
  void RefreshColorSwatches();
  void RefreshBarcodeButton();
  // The option section.
  void FillGroupList(int select);
  void FillItemList();
  void UpdateOptionButtons();
  int SelectedGroup() const;
  int SelectedItem() const;
  void RememberItem(int group, int item);
  void AppendLink(const TMenuOptionGroupLinkInfo& link);
  void Warn(const std::string& korean, const std::string& english, unsigned icon);
  // The form's values over the loaded menu (the picture imported when one
  // was picked, its stored name in imported); false when the picture could
  // not be imported (told).
  bool ReadEdited(TMenuCatalogItem& edited, std::string& imported);

  std::string FStoreProfileId;
  std::vector<TMenuCategoryInfo> FCategories;
  std::unique_ptr<TMenuCatalogService> FCatalog;
  bool FItemExclusive = false;
  std::vector<TTaxDefinition> FTaxDefinitions;
  std::vector<std::string> FPrinterCodes;
  int FKitchenFromCategory = -1;  // the printer entry a new menu's category chose; -1 when none follows
  std::vector<std::string> FBarcodes;
  bool FLoadedTrack = false;
  std::string FLoadedRemainingText;
  int32_t FLoadedRevision = 0;
  std::string FPresetKey;
  std::string FButtonColor;
  std::string FFontColor;
  std::string FStoredCustomFile;
  std::string FPendingSource;
  bool FImageCleared = false;
  std::string FMenuId;
  TMenuCatalogItem FLoaded;
  TMenuCatalogItem FEdited;
  std::string FPendingDeleteImageFile;
  std::vector<TMenuOptionGroupLinkInfo> FLinks;
  std::vector<TOptionGroupInfo> FAllGroups;
  std::vector<int> FRememberedItems;
  QMenu* FAddGroupMenu = nullptr;
};

// The grid of preset pictures.
class TfrmMenuPresetPicker : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmMenuPresetPicker(QWidget* owner);
  // True with the chosen key ("" for No Image); false on Cancel.
  bool Execute(const std::string& currentKey, std::string& key);

  // Picks the preset of the tile (as a tap on it does) and closes.
  void TileClick(int index);
  void NoImageClick();
  void CancelClick() { SetModalResult(mrCancel); }
  const std::vector<QWidget*>& Tiles() const { return FTiles; }
  TAppTileButton* NoImageButton() const { return FNoImage; }
  TAppTileButton* CancelButton() const { return FCancel; }

 private:
  void BuildContent();

  std::vector<TMenuPresetItemInfo> FPresets;
  std::string FSelectedKey;
  bool FBuilt = false;
  std::vector<QWidget*> FTiles;
  TAppTileButton* FNoImage = nullptr;
  TAppTileButton* FCancel = nullptr;
};

}  // namespace varnel
