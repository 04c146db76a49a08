#pragma once
// The small card in which the cashier enters a coupon code: an 8-character
// field and the keypad in its code form, whose letter keys are exactly the
// coupon alphabet. It only collects the code; the sales screen validates it.
#include <QLabel>
#include <QLineEdit>

#include <string>

#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmCouponUseDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCouponUseDialog(QWidget* parent = nullptr);
  // Modal (no owner); true with the trimmed, upper-cased code when Apply
  // closed it with a code.
  static bool Execute(std::string& code);
  void ApplyClick();
  // The field's text trimmed and upper-cased.
  std::string EnteredCode() const;

  QLabel* TitleLabel() const { return lblTitle; }
  QLabel* HintLabel() const { return lblHint; }
  QLineEdit* CodeEdit() const { return edtCode; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* CancelButton() const { return btnCancel; }
  TAppTileButton* ApplyButton() const { return btnApply; }

 private:
  void FocusCode();

  QLabel* lblTitle = nullptr;
  QLabel* lblHint = nullptr;
  QLabel* lblCode = nullptr;
  QLineEdit* edtCode = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnApply = nullptr;
};

}  // namespace varnel
