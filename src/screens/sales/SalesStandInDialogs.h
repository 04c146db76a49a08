#pragma once
// STAND-INS for dialogs of other subsystems the sales screen opens, in the
// least form the screen needs, until their own modules land:
//  - TfrmCouponUseDialog: the coupon code entry (eight characters, the
//    coupon alphabet's keypad);
//  - TfrmCustomerLookupDialog: finding a member by the last phone digits,
//    picking one of several, or registering a new one (main terminal only).
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <string>
#include <vector>

#include "customers/CustomerRepository.h"
#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmCouponUseDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCouponUseDialog(QWidget* parent = nullptr);
  // Modal; true with the trimmed, upper-cased code when Apply closed it.
  static bool Execute(std::string& code);
  void ApplyClick();

  QLineEdit* CodeEdit() const { return FCodeEdit; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* ApplyButton() const { return FApplyButton; }

 private:
  QLabel* FTitleLabel = nullptr;
  QLabel* FHintLabel = nullptr;
  QLabel* FCodeLabel = nullptr;
  QLineEdit* FCodeEdit = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FApplyButton = nullptr;
};

class TfrmCustomerLookupDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCustomerLookupDialog(QWidget* parent = nullptr);
  // Modal; true with the selected member when Select (or a registration)
  // closed it, else false and an empty summary.
  static bool Execute(QWidget* owner, TCustomerSummary& summary);

  void FindClick();
  void RegisterClick();
  void SelectClick();
  void PickResult(int index);

  bool HasSelection() const { return FHasSelection; }
  bool CanRegister() const { return FCanRegister; }
  const TCustomerSummary& Selected() const { return FSelected; }
  const std::vector<TCustomerSummary>& Results() const { return FResults; }
  QLineEdit* PhoneEdit() const { return FPhoneEdit; }
  QListWidget* ResultList() const { return FResultList; }
  QLabel* NameValue() const { return FNameValue; }
  QLabel* PointsValue() const { return FPointsValue; }
  TAppTileButton* FindButton() const { return FFindButton; }
  TAppTileButton* RegisterButton() const { return FRegisterButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* SelectButton() const { return FSelectButton; }

 private:
  void ResetSelection();
  void ClearResults();
  void ShowResults(const std::vector<TCustomerSummary>& results);
  void SelectMember(const TCustomerSummary& member);
  void LayoutDialog();
  static std::string ShownName(const std::string& name);

  TCustomerRepository FCustomers;
  bool FHasSelection = false;
  bool FCanRegister = true;
  TCustomerSummary FSelected;
  std::vector<TCustomerSummary> FResults;
  QLabel* FTitleLabel = nullptr;
  QLabel* FHintLabel = nullptr;
  QLabel* FPhoneLabel = nullptr;
  QLineEdit* FPhoneEdit = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* FFindButton = nullptr;
  TAppTileButton* FRegisterButton = nullptr;
  QLabel* FResultsLabel = nullptr;
  QListWidget* FResultList = nullptr;
  QLabel* FNameCaption = nullptr;
  QLabel* FNameValue = nullptr;
  QLabel* FPointsCaption = nullptr;
  QLabel* FPointsValue = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FSelectButton = nullptr;
};

}  // namespace varnel
