#pragma once
// Section 8 of the settings, "Translation text": the text catalogue in a
// grid (Korean, English, built-in text and the user's own text in the
// language being edited), a search box and an "edited only" switch to narrow
// it, and a box to type, change or clear the selected pair's own text.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QString>
#include <QTableView>

#include <array>
#include <functional>
#include <vector>

#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationCatalog.h"
#include "ui/AppBaseButton.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppPanel.h"

namespace varnel {

// The grid's cells: one row per shown entry (or one empty row), four columns.
class TCatalogGridModel : public QAbstractTableModel {
 public:
  using TRow = std::array<QString, 4>;
  explicit TCatalogGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetRows(std::vector<TRow> rows);
  void SetCell(int row, int column, const QString& text);
  void SetTitles(const TRow& titles);
  QString Cell(int row, int column) const;

 private:
  std::vector<TRow> FRows;
  TRow FTitles;
};

// A grid that asks before the pointer or a key selects a row (row numbers
// count the title row as 0, as the section's routines do).
class TCatalogGridView : public QTableView {
 public:
  explicit TCatalogGridView(QWidget* parent = nullptr) : QTableView(parent) {}
  std::function<bool(int row)> OnCanSelectRow;

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
};

class TfraSettingsLanguageSection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsLanguageSection(QWidget* owner);

  // The section's fixed texts in the screen language, then the details.
  void ApplyLanguageStrings() override;
  // Each showing: filter again, refill, clear the selection, lay out.
  void LoadSection() override;
  void LayoutSection() override;

  const TTranslationCatalog& Catalog() const { return FCatalog; }
  const std::vector<int>& FilteredIndexes() const { return FFilteredIndexes; }
  int SelectedIndex() const { return FSelectedIndex; }
  TAppLang EditLang() const { return FEditLang; }
  TCatalogGridModel* GridModel() const { return FGridModel; }

  QScrollArea* scrollLanguageContent = nullptr;
  TAppPanel* pnlLanguageContent = nullptr;  // the scroll box's client
  QLabel* lblLanguageTitle = nullptr;
  QLineEdit* edtLanguageSearch = nullptr;
  QLabel* lblLanguageEditing = nullptr;
  QComboBox* cmbLanguageEditing = nullptr;
  QCheckBox* chkLanguageCustomizedOnly = nullptr;
  QLabel* lblLanguageCount = nullptr;
  TCatalogGridView* grdLanguageCatalog = nullptr;
  QLabel* lblLanguageDetailKorean = nullptr;
  QLabel* lblLanguageDetailEnglish = nullptr;
  QLabel* lblLanguageDetailDefault = nullptr;
  QLineEdit* edtLanguageCustom = nullptr;
  TAppBaseButton* btnSaveLanguageOverride = nullptr;
  QLabel* lblLanguageStatus = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void ApplySectionStyle();
  void ApplyCatalogFilter();
  void FillCatalogGrid();
  void ShowSelectedEntry();
  void LayoutGridColumns();
  bool ValidSelection() const;

  void HandleSearchChange();
  void HandleEditLanguageChange(int itemIndex);
  void HandleCustomizedOnlyClick();
  void HandleCatalogSelectCell(int column, int row, bool& canSelect);
  void HandleCatalogSelectionChanged();
  void HandleCustomTextChange();
  void HandleSaveOverrideClick();
  void HandleSectionResize();

  const TTranslationCatalog& FCatalog;
  std::vector<int> FFilteredIndexes;
  int FSelectedIndex = -1;
  TAppLang FEditLang = TAppLang::Korean;
  TCatalogGridModel* FGridModel = nullptr;
  bool FLayingOut = false;
};

}  // namespace varnel
