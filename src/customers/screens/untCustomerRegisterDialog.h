#pragma once
// Registers a member at the counter with a phone and a name; a phone already
// stored updates that member instead. Opened from the lookup dialog with the
// digits typed there. Refused on a sub terminal.
#include <QLabel>
#include <QLineEdit>

#include <string>

#include "customers/CustomerLookupService.h"
#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"
#include "ui/FormKit.h"

namespace varnel {

// What the lookup and the register cards share: the heading, the phone field
// under its caption and the number pad that types into it, in the same
// columns, so the register card opened over the lookup covers it exactly.
struct TCustomerPhoneCard {
  static constexpr int ColumnX = 24;
  static constexpr int ColumnWidth = 280;
  static constexpr int KeypadX = 320;
  static constexpr int KeypadTop = 110;

  TCardHeading Heading;
  QLabel* PhoneCaption;
  QLineEdit* Phone;
  TAppOnScreenKeypad* Keypad;

  static TCustomerPhoneCard Add(TAppCardDialog* card, const std::string& title, const std::string& hint);
  // The card's width for the pad's metrics.
  static int ClientWidth(const TAppKeypadMetrics& metrics) { return KeypadNumericWidth(metrics) + 344; }
  // Places the shared part; the card places the rest below the phone field.
  void Layout(const TAppKeypadMetrics& metrics) const;
};

class TfrmCustomerRegisterDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCustomerRegisterDialog(QWidget* parent = nullptr);
  // Modal; true with the saved member.
  static bool Execute(QWidget* owner, const std::string& phoneText, TCustomerSummary& summary);

  void SetInitialPhone(const std::string& phoneText) { FInitialPhone = phoneText; }
  void RegisterClick();
  // Fills an empty name with the guest name once the phone is valid.
  void FillName();

  const TCustomerSummary& Saved() const { return FSaved; }
  QLineEdit* PhoneEdit() const { return edtPhone; }
  QLineEdit* NameEdit() const { return edtName; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* CancelButton() const { return btnCancel; }
  TAppTileButton* RegisterButton() const { return btnRegister; }

 private:
  void Shown();
  void LayoutControls();
  // The name to store: a stored member keeps its name unless one was typed.
  std::string NameToRegister();

  TCustomerLookupService FLookup;
  std::string FInitialPhone;
  TCustomerSummary FSaved;
  // The text the fill put into the name field; anything else was typed.
  QString FFilledName;

  TCustomerPhoneCard FPhoneCard;
  QLineEdit* edtPhone = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  QLabel* lblNameCaption = nullptr;
  QLineEdit* edtName = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnRegister = nullptr;
};

}  // namespace varnel
