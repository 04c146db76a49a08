#pragma once
// The catalog rows the back office refused and the menu-option links the
// sync held back, with the reason of each. The dialog changes nothing: it
// hands the chosen action and row back to the menu screen, which acts and
// shows it again.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "ui/PagedRowsModel.h"

namespace varnel {

class TfrmCatalogSyncErrors : public TAppForm {
  Q_OBJECT
 public:
  // What Execute answers.
  static constexpr int kEdit = 1;
  static constexpr int kClose = 2;
  static constexpr int kRetryAll = 6;
  static constexpr int kRemoveLink = 100;

  explicit TfrmCatalogSyncErrors(QWidget* owner);

  // Appends up to n more issues of the list to rows; returns how many.
  // Fewer than n: the list ends.
  using TFetchIssues = std::function<int(int n, std::vector<TCatalogSyncErrorInfo>& rows)>;

  // Fills the grid and selects the first row. mayAct: editing and removing
  // a link are possible; mayRetry: retrying all errors is.
  void SetIssues(const std::vector<TCatalogSyncErrorInfo>& issues, bool mayAct, bool mayRetry);
  // The same from a list read a page at a time: the issues the grid shows
  // are read before it paints, the rest as it is scrolled. anyRefused: the
  // list holds a refused row, not only held links.
  void SetIssueSource(TFetchIssues fetch, bool anyRefused, bool mayAct, bool mayRetry);
  // The issues read so far, in list order.
  const std::vector<TCatalogSyncErrorInfo>& Issues() const { return FIssues; }
  // Shows the dialog: kEdit or kRemoveLink with the chosen row, kRetryAll or
  // kClose with an empty one.
  int Execute(TCatalogSyncErrorInfo& row);

  // Shows the details of grid row n (0 for the first issue) and sets the
  // buttons for it.
  void ShowIssueDetails(int row);
  // The grid's text of a cell (row 0 is the first issue).
  std::string CellText(int row, int column) const;
  std::string DetailsText() const;
  // The grid's row count (at least one, blank without issues) and its current row.
  int RowCount() const { return FModel->rowCount(); }
  int CurrentRow() const { return SyncErrorsGrid->currentIndex().row(); }
  void SelectRow(int row);
  TPagedRowsModel* GridModel() const { return FModel; }
  TAppTileButton* CancelButton() const { return SyncErrorClose; }

  // Texts of the dialog, also used where the menu screen names an issue.
  static std::string TypeLabel(const std::string& entityType);
  static std::string HoldReason(const std::string& errorCode);

  QLabel* lblHint = nullptr;
  QTableView* SyncErrorsGrid = nullptr;
  TAppRoundPanel* pnlDetails = nullptr;
  QPlainTextEdit* SyncErrorDetails = nullptr;
  TAppPanel* pnlButtons = nullptr;
  TAppTileButton* SyncErrorRetry = nullptr;
  TAppTileButton* SyncErrorEdit = nullptr;
  TAppTileButton* SyncErrorUnlink = nullptr;
  TAppTileButton* SyncErrorClose = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetIssueSource(TFetchIssues fetch, bool anyRefused, bool mayAct, bool mayRetry, int firstRows);
  void LayoutControls();
  void LayoutColumns();
  void RestyleButtons();
  bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(FIssues.size()); }

  QVariant Cell(int row, int column, int role) const;
  int RevealRows(int n);

  std::vector<TCatalogSyncErrorInfo> FIssues;
  TFetchIssues FFetch;
  bool FMayAct = false;
  TPagedRowsModel* FModel = nullptr;
};

}  // namespace varnel
