#pragma once
// What the shift open and close dialogs share: one count edit per note and
// coin of the store currency, the "Other" amount, the keypad (with a "."
// key for currencies with cents) and the confirm and close buttons.
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <vector>

#include "reports/ShiftCashCount.h"
#include "ui/AppForm.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmShiftCashCount : public TAppForm {
  Q_OBJECT
 public:
  int64_t CountedTotal() const;
  const std::vector<TCashDenomination>& Denominations() const { return FDenominations; }
  QLineEdit* CountEdit(int index) const { return FCountEdits.at(static_cast<size_t>(index)); }
  int CountEditCount() const { return static_cast<int>(FCountEdits.size()); }
  QLabel* RowLabel(int index) const { return FRowLabels.at(static_cast<size_t>(index)); }
  QLineEdit* OtherEdit() const { return FOtherEdit; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* DecimalButton() const { return FDecimalButton; }
  TAppTileButton* ConfirmButton() const { return FConfirmButton; }
  TAppTileButton* CloseButton() const { return FCloseButton; }
  // Makes the edit the keypad's target, the next key replacing its text.
  void EnterEdit(QLineEdit* edit);

 protected:
  // The list's height and the top of the button row are worked out from
  // the denominations; labelRoom is the space under the list for labels.
  TfrmShiftCashCount(QWidget* owner, int labelRoom, TColor closeColor);
  int ListHeight() const { return FListHeight; }
  QLabel* AddLabel(int top, int height, int fontSize, bool bold, TColor color);
  virtual void Recount() = 0;
  virtual void ConfirmClick() = 0;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* AddRow(int item, const QString& caption);

  std::vector<TCashDenomination> FDenominations;
  std::vector<QLineEdit*> FCountEdits;
  std::vector<QLabel*> FRowLabels;
  QLineEdit* FOtherEdit = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* FDecimalButton = nullptr;
  TAppTileButton* FConfirmButton = nullptr;
  TAppTileButton* FCloseButton = nullptr;
  int FListHeight = 0;
};

// Sets a label's text colour.
void SetShiftLabelColor(QLabel* label, TColor color);

}  // namespace varnel
