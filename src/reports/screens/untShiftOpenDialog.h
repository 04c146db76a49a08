#pragma once
// The cashier counts the opening float and opens the shift; while a shift
// is open the same dialog replaces its opening cash.
#include "reports/ShiftCloseService.h"
#include "reports/screens/untShiftCashCountForm.h"

namespace varnel {

class TfrmShiftOpenDialog : public TfrmShiftCashCount {
  Q_OBJECT
 public:
  explicit TfrmShiftOpenDialog(QWidget* owner);
  // Opens the drawer, shows the dialog in the popup host; true when a
  // shift was opened or its float saved.
  static bool Execute(QWidget* owner);

  const TShiftOpenState& OpenState() const { return FOpenState; }
  QLabel* InfoLabel() const { return FInfoLabel; }
  QLabel* TotalLabel() const { return FTotalLabel; }
  void ConfirmClick() override;

 protected:
  void Recount() override;

 private:
  TShiftOpenState FOpenState;
  QLabel* FInfoLabel = nullptr;
  QLabel* FTotalLabel = nullptr;
};

}  // namespace varnel
