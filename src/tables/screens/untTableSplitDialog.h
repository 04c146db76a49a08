#pragma once
// Step 1 of a table split: the cashier picks which lines of the table's
// order move, and how many of each, and sees what moves and what stays.
// The dialog reads and writes nothing; the tables screen then asks for the
// receiving table and runs the split.
#include <QLabel>

#include <cstdint>
#include <string>
#include <vector>

#include "data/TableLayoutTypes.h"
#include "tables/TableOrderRepository.h"
#include "ui/AppForm.h"
#include "ui/AppOptionItem.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmTableSplitDialog : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmTableSplitDialog(QWidget* owner = nullptr);
  ~TfrmTableSplitDialog() override;

  bool Execute(QWidget* owner, const std::string& sourceTableName, const std::vector<TTableOrderLineSnapshot>& lines,
               std::vector<TSplitItemInput>& items, int32_t& movingAmount);

  // The net amount of that many of the line, its discounts divided the way
  // the split itself divides them; 0 where they cannot be (RowSplits false).
  static int64_t RowAmount(const TTableOrderLineSnapshot& line, int32_t quantity);
  // Whether that many can move without changing what the two tables owe.
  static bool RowSplits(const TTableOrderLineSnapshot& line, int32_t quantity);

  // ---- what the controls do ----
  void SetRowQuantity(int row, int32_t quantity);
  void RowTap(int row);
  void SelectAllClick();
  void ClearClick();
  void btnOkClick();
  void btnCancelClick();
  void ScrollUpClick();
  void ScrollDownClick();

  // ---- what tests read ----
  int RowCount() const { return static_cast<int>(FRows.size()); }
  int32_t RowQuantity(int row) const { return FRows.at(static_cast<size_t>(row)).Chosen; }
  TAppRoundPanel* RowPanel(int row) const { return FRows.at(static_cast<size_t>(row)).Panel; }
  TAppCheckMark* RowCheck(int row) const { return FRows.at(static_cast<size_t>(row)).Check; }
  TAppTileButton* RowMinus(int row) const { return FRows.at(static_cast<size_t>(row)).Minus; }
  TAppTileButton* RowPlus(int row) const { return FRows.at(static_cast<size_t>(row)).Plus; }
  QLabel* RowAmountLabel(int row) const { return FRows.at(static_cast<size_t>(row)).Amount; }
  QLabel* RowOptionsLabel(int row) const { return FRows.at(static_cast<size_t>(row)).Options; }
  QLabel* SummaryLabel() const { return FSummary; }
  QLabel* SourceLabel() const { return FSource; }
  TAppTileButton* OkButton() const { return FOk; }
  TAppTileButton* CancelButton() const { return FCancel; }
  TAppTileButton* SelectAllButton() const { return FSelectAll; }
  TAppTileButton* ClearButton() const { return FClear; }
  TAppTileButton* ScrollUpButton() const { return FUp; }
  TAppTileButton* ScrollDownButton() const { return FDown; }
  int ScrollOffset() const { return FOffset; }
  int MaxScrollOffset() const;
  QWidget* ListArea() const { return FList; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TRow {
    std::string ItemId;
    int32_t Unpaid = 0;
    int32_t Chosen = 0;
    std::string MenuName;
    TTableOrderLineSnapshot Line;
    TAppRoundPanel* Panel = nullptr;
    TAppCheckMark* Check = nullptr;
    QLabel* Name = nullptr;
    QLabel* Options = nullptr;
    QLabel* Ordered = nullptr;
    TAppTileButton* Minus = nullptr;
    QLabel* Quantity = nullptr;
    TAppTileButton* Plus = nullptr;
    QLabel* Amount = nullptr;
  };

  void BuildControls();
  void BuildRows(const std::vector<TTableOrderLineSnapshot>& lines);
  void StyleRow(TRow& row);
  void RefreshSummary();
  void LayoutDialog();
  void LayoutRows();
  void ScrollTo(int offset);
  int S(int n) const;
  int64_t MovingAmount() const;
  // The first chosen row whose quantity the split would refuse, named; empty when none.
  std::string SplitRefusal() const;

  std::vector<TRow> FRows;
  int FOffset = 0;
  QLabel* FSubtitle = nullptr;
  QLabel* FSource = nullptr;
  TAppPanel* FHeader = nullptr;
  QLabel* FHeadItem = nullptr;
  QLabel* FHeadOrdered = nullptr;
  QLabel* FHeadQty = nullptr;
  QLabel* FHeadAmount = nullptr;
  TAppPanel* FList = nullptr;
  QWidget* FListInner = nullptr;
  TAppPanel* FFooter = nullptr;
  TAppTileButton* FSelectAll = nullptr;
  TAppTileButton* FClear = nullptr;
  QLabel* FSummary = nullptr;
  TAppTileButton* FOk = nullptr;
  TAppTileButton* FCancel = nullptr;
  TAppTileButton* FUp = nullptr;
  TAppTileButton* FDown = nullptr;
};

}  // namespace varnel
