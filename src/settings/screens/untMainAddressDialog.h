#pragma once
// The card in which the owner setting this PC up as the main terminal picks
// the address the subs will reach it at: one choice for every IPv4 address
// of this PC, or one typed on its pad. An address outside the private LAN
// ranges, or on a virtual machine's net, is taken with a warning; what no
// sub could reach is refused.
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppOptionItem.h"
#include "ui/AppTileButton.h"

namespace varnel {

// The warning for setting the main up on the address; empty for a private
// LAN address (and for one that is no address at all).
std::string MainAddressWarning(const std::string& address);

class TfrmMainAddressDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  // choices: this PC's addresses; preselected: the one chosen when the card
  // opens (typed into the field when it is none of them; empty: the first).
  TfrmMainAddressDialog(const std::vector<std::string>& choices, const std::string& preselected,
                        QWidget* parent = nullptr);
  // Modal; true with the address on OK.
  static bool Execute(const std::vector<std::string>& choices, const std::string& preselected, std::string& chosen);

  // The card's events, as its controls raise them.
  void ChooseClick(int index);
  void OkClick();
  // The typed address when the field holds one, else the chosen row's.
  std::string Chosen() const;

  QLabel* TitleLabel() const { return FTitle; }
  QLabel* HintLabel() const { return FHint; }
  QLabel* EmptyLabel() const { return FEmpty; }
  QLabel* WarningLabel() const { return FWarning; }
  const std::vector<TAppOptionItem*>& Choices() const { return FChoices; }
  QLineEdit* AddressEdit() const { return FEdit; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* DotKey() const { return FDotKey; }
  TAppTileButton* CancelButton() const { return FCancel; }
  TAppTileButton* OkButton() const { return FOk; }

 private:
  void TypedChanged();
  void ShowChoice();

  std::vector<std::string> FAddresses;
  std::vector<TAppOptionItem*> FChoices;
  int FSelected = -1;
  QLabel* FTitle = nullptr;
  QLabel* FHint = nullptr;
  QLabel* FEmpty = nullptr;
  QLabel* FTypeLabel = nullptr;
  QLineEdit* FEdit = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* FDotKey = nullptr;
  QLabel* FWarning = nullptr;
  TAppTileButton* FCancel = nullptr;
  TAppTileButton* FOk = nullptr;
};

}  // namespace varnel
