#pragma once
// The screen on which a manager keeps the store's menu catalog: category
// tabs, the menu grid with search, and a read-only view of the selected
// menu's option groups and items. It has no data of its own: it reads and
// writes through the catalog service and edits through the category and menu
// dialogs. Only the master terminal (not a sub terminal) may change anything.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/DeliveryMenuNormalizer.h"
#include "data/MenuCatalogRepository.h"
#include "menu/MenuCatalogService.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TMenuCatalogExportService;
class TMenuCatalogImportService;

class TfrmMenuManagement : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmMenuManagement(QWidget* owner);
  ~TfrmMenuManagement() override;

  // Reads categories and menus again and rebuilds tabs and grid.
  void LoadCatalog();
  void ReloadCatalog() { LoadCatalog(); }
  // The sync service's counts of the store, as the sync buttons show them.
  struct TSyncCounts {
    bool Ok = false;  // pending and errors were read
    int Pending = 0, Errors = 0, Held = 0, Refused = 0;
    std::string Failure;  // why they were not, in the program's words
  };
  // The two sync buttons from the sync service's counts (the sync part),
  // which it returns.
  TSyncCounts RefreshSyncButton();
  void ApplyLanguageStrings();

  // Catalog sync by hand and the refused rows (the sync part).
  void ServerSyncClick();
  void ShowSyncErrors();
  bool CanStartManualSync();
  void StartManualSync();
  void OnManualSyncDone();
  bool SyncErrorsOpen() const { return FSyncErrorsOpen; }

  // Fired with the screen when the back button is pressed.
  std::function<void(QObject* sender)> OnBackRequested;

  // The actions, as the buttons and the grid raise them.
  void AddCategory();
  void EditCategory();
  void DeleteCategory();
  void AddMenu();
  void EditSelectedMenu();
  void EditMenu(TMenuCatalogItem menu);
  void DeleteMenu();
  void CategoryTabClick(int index);
  void PrevCategoriesClick();
  void NextCategoriesClick();
  void SelectGridRow(int row);
  void GridDoubleClick(int row);
  void FillOptionItems();
  // What the grid shows in a cell (row 0 is the first menu).
  std::string CellText(int row, int column) const;
  int CurrentGridRow() const;

  const std::vector<TMenuCategoryInfo>& Categories() const { return FCategories; }
  const std::vector<TMenuCatalogItem>& Menus() const { return FMenus; }
  const std::vector<TMenuCatalogItem>& VisibleMenus() const { return FVisibleMenus; }
  const std::vector<TMenuOptionGroupLinkInfo>& MenuOptionLinks() const { return FMenuOptionLinks; }
  const std::string& CategoryFilter() const { return FCategoryFilter; }
  int CategoryPage() const { return FCategoryPage; }
  int PageCount() const { return static_cast<int>(FPageStarts.size()); }
  int HoverRow() const { return FHoverRow; }
  const std::vector<TAppCategoryButton*>& CategoryTabs() const { return FCategoryTabs; }
  TAppTileButton* BackButton() const { return FBack; }
  QLabel* TitleLabel() const { return FTitle; }

  TAppRoundPanel* pnlCategory = nullptr;
  TAppRoundPanel* pnlProduct = nullptr;
  QLabel* lblCategoryTitle = nullptr;
  QLabel* lblProductTitle = nullptr;
  QLabel* lblMenuCount = nullptr;
  TAppTileButton* btnAddCategory = nullptr;
  TAppTileButton* btnEditCategory = nullptr;
  TAppTileButton* btnDeleteCategory = nullptr;
  TAppTileButton* btnAddMenu = nullptr;
  TAppTileButton* btnEditMenu = nullptr;
  TAppTileButton* btnDeleteMenu = nullptr;
  TAppTileButton* btnPrevCategories = nullptr;
  TAppTileButton* btnNextCategories = nullptr;
  QWidget* sbCategoryList = nullptr;
  QLineEdit* edtSearch = nullptr;
  QTableView* grdMenus = nullptr;
  QLabel* lblMenuOptionTitle = nullptr;
  QLabel* lblMenuOptionGroupsTitle = nullptr;
  QLabel* lblMenuOptionItemsTitle = nullptr;
  QListWidget* lbMenuOptionGroups = nullptr;
  QListWidget* lbMenuOptionItems = nullptr;
  TAppTileButton* btnSyncErrors = nullptr;
  TAppTileButton* btnServerSync = nullptr;
  TAppTileButton* btnCatalogHelp = nullptr;

  // Catalog packages in and out, and the delivery-menu import
  // (untMenuManagementImport.cpp).
  void ImportCsv();
  void ExportCsv();
  void StartDeliveryImport();
  void DeliveryTimerTick();
  void ResetDeliveryImport();
  // The chosen store's index; -1 when cancelled. One store is chosen unasked.
  int PickDeliveryStore(const std::vector<TDeliveryStoreInfo>& stores);
  // "", "list_stores", "delay_collect_menu" or "collect_menu".
  const std::string& DeliveryStage() const { return FDeliveryStage; }
  TAppTileButton* btnImportDelivery = nullptr;
  TAppTileButton* btnImportCsv = nullptr;
  TAppTileButton* btnExportCsv = nullptr;
  QTimer* tmrDeliveryImport = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildUi();
  void LayoutScreen();
  void LayoutTabStrip();
  void BuildCategoryTabs();
  void ShowCategoryPage();
  void FillMenuGrid();
  void LoadMenuOptions();
  // The menu, its links and (with barcode sale on) its barcodes in one write.
  void SaveMenuRecord(const TMenuCatalogItem& menu, const std::vector<TMenuOptionGroupLinkInfo>& links,
                      const std::vector<std::string>& barcodes);
  bool RunMenuDialog(TMenuCatalogItem& menu, const char* action);
  // The category dialog, which saves through the catalog while it is open.
  bool RunCategoryDialog(TMenuCategoryInfo& category, const char* action);
  int SelectedMenuIndex() const;
  void Warn(const std::string& text);
  void SetHoverRow(int row);
  // Runs a catalog action; an error goes to the program's error handling.
  // Runs a tap's work; what it raises goes to the exception display with the action's name.
  void Guarded(const std::string& action, const std::function<void()>& body);
  // The header bar's buttons, left to right.
  std::vector<QWidget*> HeaderButtons() const;
  void BuildSyncButtons();
  void ShowPendingAfterSync(int pending);
  void EditSyncIssue(const TCatalogSyncErrorInfo& issue);
  // Removes a held link, and with the manager's yes the group's other held links.
  void RemoveSyncLink(const TCatalogSyncErrorInfo& issue);

  class TGridModel;
  TGridModel* FGridModel = nullptr;
  std::unique_ptr<TMenuCatalogService> FCatalog;
  std::vector<TMenuCategoryInfo> FCategories;
  std::vector<TMenuCatalogItem> FMenus;
  std::vector<TMenuCatalogItem> FVisibleMenus;
  std::vector<TMenuOptionGroupLinkInfo> FMenuOptionLinks;
  std::string FCategoryFilter = "all";
  std::vector<TAppCategoryButton*> FCategoryTabs;
  std::vector<std::string> FTabIds;
  std::vector<int> FPageStarts;
  int FCategoryPage = 0;
  int FHoverRow = -1;
  TAppPanel* FBar = nullptr;
  TAppTileButton* FBack = nullptr;
  QLabel* FTitle = nullptr;
  QWidget* FMenuPane = nullptr;
  QWidget* FOptionPane = nullptr;
  bool FSyncErrorsOpen = false;

  // The import and export buttons.
  void BuildImportButtons();
  void ApplyImportStrings();
  bool CanEditCatalog() const;
  void SetDeliveryButton(const std::string& caption, bool enabled);
  void RunImportPreview(const TMenuCatalogImportPackage& package);
  std::unique_ptr<TMenuCatalogImportService> FImportService;
  std::unique_ptr<TMenuCatalogExportService> FExportService;
  std::string FDeliveryStage;
  bool FDeliveryBusy = false;
  std::string FDeliveryStoreId;
  std::string FDeliveryOwnerId;
};

}  // namespace varnel
