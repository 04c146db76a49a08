/*
 * Declares a form whose state is its own copy of one package and one validation result, taken at
 * construction. Execute runs it modally in one call; the handlers, accessors and controls are
 * public as well, so an instance can also be driven directly.
 */
#pragma once
// What a parsed and checked catalog package holds, its errors, the
// confirmation of another store's or currency's package, and the import.
#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>

#include <string>

#include "data/MenuCatalogImportTypes.h"
#include "ui/AppForm.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TMenuCatalogImportService;

class TfrmMenuCatalogImportPreview : public TAppForm {
  Q_OBJECT
 public:
  TfrmMenuCatalogImportPreview(QWidget* owner, TMenuCatalogImportService* service,
                               const TMenuCatalogImportValidationResult& validation,
                               const std::string& storeProfileId, const TMenuCatalogImportPackage& package);
  // True when an import was committed.
  static bool Execute(QWidget* owner, TMenuCatalogImportService* service,
                      const TMenuCatalogImportValidationResult& validation, const std::string& storeProfileId,
                      const TMenuCatalogImportPackage& package);

  void btnImportClick();
  void btnCancelClick() { SetModalResult(mrCancel); }
  TAppTileButton* CancelButton() const { return btnCancel; }
  TAppTileButton* ImportButton() const { return btnImport; }

  QLabel* lblImportMode = nullptr;
  QLabel* lblSummary = nullptr;
  QLabel* lblWarning = nullptr;
  QCheckBox* chkConfirmMismatch = nullptr;
  QTableWidget* grdIssues = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnImport = nullptr;

 private:
  void Fill();

  // Borrowed: btnImportClick calls it, so it has to outlive the form.
  TMenuCatalogImportService* FService;
  // Fill counts the rows of this copy and btnImportClick commits the same copy, so both work on
  // the same data.
  TMenuCatalogImportPackage FPackage;
  std::string FStoreProfileId;
  TMenuCatalogImportValidationResult FValidation;
  // Set when store, currency or both differ; import then needs the checkbox.
  bool FHasMismatch = false;
};

}  // namespace varnel
