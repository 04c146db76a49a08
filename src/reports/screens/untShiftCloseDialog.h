#pragma once
// After the close preconditions and the admin password the cashier counts
// the drawer, sees it against the expected cash and closes the shift.
#include <string>
#include <vector>

#include "reports/ShiftCloseService.h"
#include "reports/screens/untShiftCashCountForm.h"

namespace varnel {

class TfrmShiftCloseDialog : public TfrmShiftCashCount {
  Q_OBJECT
 public:
  TfrmShiftCloseDialog(QWidget* owner, const std::string& businessDate, const TShiftCloseSummary& summary);
  // True when the shift was closed.
  static bool Execute(QWidget* owner, const std::string& businessDate, bool hasActiveCart);

  const TShiftCloseSummary& Summary() const { return FSummary; }
  QLabel* ExpectedLabel() const { return FExpectedLabel; }
  QLabel* SalesLabel() const { return FSalesLabel; }
  QLabel* CountedLabel() const { return FCountedLabel; }
  QLabel* DifferenceLabel() const { return FDifferenceLabel; }
  void ConfirmClick() override;
  // The question asked before a close over tables still open: each with
  // what it owes (the first ones; the rest counted), and the sum.
  static std::string OpenTablesQuestion(const std::vector<TOpenTableDue>& tables);
  static constexpr size_t kListedOpenTables = 8;

 protected:
  void Recount() override;

 private:
  void ShowFigures();
  void ShowCloseOutcome(TShiftCloseOutcome outcome, TShiftCloseSummary& now, const std::string& error);

  std::string FBusinessDate;
  TShiftCloseSummary FSummary;
  QLabel* FExpectedLabel = nullptr;
  QLabel* FSalesLabel = nullptr;
  QLabel* FCountedLabel = nullptr;
  QLabel* FDifferenceLabel = nullptr;
};

}  // namespace varnel
