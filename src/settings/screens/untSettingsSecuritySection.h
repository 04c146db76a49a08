#pragma once
// Section 9 of the settings, "Security": changing the admin password, the
// screens and actions that ask for it, the employee feature switch and the
// employee list with the employees' PINs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>

#include <array>
#include <string>
#include <vector>

#include "data/EmployeeRepository.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppBaseButton.h"
#include "ui/AppPanel.h"

namespace varnel {

// A list row: the name, " [Off]" for an inactive employee, then whether a PIN is set.
std::string EmployeeRowText(const TEmployee& employee);

class TfraSettingsSecuritySection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  explicit TfraSettingsSecuritySection(QWidget* owner);

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;
  // Stored values into the controls under the loading flag.
  void RefreshState();

  const std::vector<std::string>& EmployeeIds() const { return FEmployeeIds; }

  QScrollArea* scrollSecurity = nullptr;
  TAppPanel* pnlSecurityContent = nullptr;
  QLabel* lblSecurityTitle = nullptr;
  QLabel* lblAdminPasswordHeading = nullptr;
  QLabel* lblAdminPasswordStatus = nullptr;
  TAppBaseButton* btnChangeAdminPassword = nullptr;
  QLabel* lblGuardHeading = nullptr;
  QLabel* lblAlwaysAskedNote = nullptr;
  QCheckBox* chkAdminPasswordCartRemoval = nullptr;
  QLabel* lblCartRemovalHint = nullptr;
  std::array<QCheckBox*, 5> chkGuards{};  // by TAdminGuardedEntry
  QLabel* lblGuardHint = nullptr;
  QLabel* lblEmployeesHeading = nullptr;
  QCheckBox* chkEmployeeFeatureEnabled = nullptr;
  QLabel* lblEmployeeFeatureHint = nullptr;
  QListWidget* lstEmployees = nullptr;
  QLineEdit* edtEmployeeName = nullptr;
  TAppBaseButton* btnEmployeeAdd = nullptr;
  TAppBaseButton* btnEmployeeRename = nullptr;
  TAppBaseButton* btnEmployeeDelete = nullptr;
  TAppBaseButton* btnEmployeeToggle = nullptr;
  TAppBaseButton* btnEmployeeSetPin = nullptr;
  TAppBaseButton* btnEmployeeClearPin = nullptr;
  QLabel* lblEmployeeHint = nullptr;
  QLabel* lblSubTerminalNote = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void RefreshEmployeeList();
  bool ConfirmEmployeeChange();
  bool SelectedEmployee(TEmployee& employee);
  void EmployeeFailed(const char* ko, const char* en, const std::exception& e);

  void HandleChangePasswordClick();
  void HandleCartRemovalClick();
  void HandleGuardClick(int entry);
  void HandleEmployeeFeatureClick();
  void HandleAddClick();
  void HandleRenameClick();
  void HandleDeleteClick();
  void HandleToggleClick();
  void HandleSetPinClick();
  void HandleClearPinClick();

  bool FLoading = false;
  std::vector<std::string> FEmployeeIds;
};

}  // namespace varnel
