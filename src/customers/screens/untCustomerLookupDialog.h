#pragma once
// The card in which the cashier finds the member of a sale by the last
// digits of the phone, picks one of several matches, or registers a new
// member (not on a sub terminal). Every phone rule comes from the lookup
// service.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include <string>
#include <vector>

#include "customers/CustomerLookupService.h"
#include "customers/screens/untCustomerRegisterDialog.h"
#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmCustomerLookupDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCustomerLookupDialog(QWidget* parent = nullptr);
  // Modal; true with the selected member when the dialog closed with OK,
  // else false and an empty summary.
  static bool Execute(QWidget* owner, TCustomerSummary& summary);

  void FindClick();
  void RegisterClick();
  void SelectClick();
  // A result button's tap.
  void ResultClick(int index);

  bool HasSelection() const { return FHasSelection; }
  bool CanRegister() const { return FCanRegister; }
  const TCustomerSummary& Selected() const { return FSelected; }
  const std::vector<TCustomerSummary>& Results() const { return FResults; }
  // The pooled result buttons shown now, in list order.
  std::vector<TAppTileButton*> ResultButtons() const;
  QLineEdit* PhoneEdit() const { return edtPhone; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  QLabel* ResultsLabel() const { return lblResults; }
  QScrollArea* ResultsBox() const { return sbxResults; }
  QLabel* NameValue() const { return lblNameValue; }
  QLabel* PointsValue() const { return lblPointsValue; }
  TAppTileButton* FindButton() const { return btnFind; }
  TAppTileButton* RegisterButton() const { return btnRegister; }
  TAppTileButton* CancelButton() const { return btnCancel; }
  TAppTileButton* SelectButton() const { return btnSelect; }

 private:
  void ResetSelection();
  void ClearResults();
  void ShowResults(const std::vector<TCustomerSummary>& results);
  void SelectMember(const TCustomerSummary& member);
  void LayoutControls();
  static std::string ShownName(const std::string& name);

  TCustomerLookupService FLookup;
  bool FHasSelection = false;
  bool FCanRegister = true;
  TCustomerSummary FSelected;
  std::vector<TCustomerSummary> FResults;
  std::vector<TAppTileButton*> FResultPool;

  TCustomerPhoneCard FPhoneCard;
  QLineEdit* edtPhone = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* btnFind = nullptr;
  TAppTileButton* btnRegister = nullptr;
  QLabel* lblResults = nullptr;
  QScrollArea* sbxResults = nullptr;
  QWidget* FResultsContent = nullptr;
  QLabel* lblNameCaption = nullptr;
  QLabel* lblNameValue = nullptr;
  QLabel* lblPointsCaption = nullptr;
  QLabel* lblPointsValue = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnSelect = nullptr;
};

}  // namespace varnel
