#pragma once
// The card dialog in which the cashier picks the employee handling the
// order, entering that employee's PIN when one is set. The PIN goes only to
// the employee store's check and is never kept or logged here.
#include <QLabel>
#include <QListWidget>

#include <string>
#include <vector>

#include "data/EmployeeRepository.h"
#include "ui/AppCardDialog.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmEmployeeSelectPrompt : public TAppCardDialog {
  Q_OBJECT
 public:
  // Loads the active employees and selects the first.
  explicit TfrmEmployeeSelectPrompt(QWidget* parent = nullptr);

  // The select button and a double click on the list.
  void ChooseSelected();

  const std::vector<TEmployee>& Employees() const { return FEmployees; }
  const std::string& ChosenId() const { return FChosenId; }
  const std::string& ChosenName() const { return FChosenName; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* BodyLabel() const { return FBodyLabel; }
  QListWidget* List() const { return FList; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* SelectButton() const { return FSelectButton; }

 private:
  std::vector<TEmployee> FEmployees;
  std::string FChosenId;
  std::string FChosenName;
  QLabel* FTitleLabel = nullptr;
  QLabel* FBodyLabel = nullptr;
  QListWidget* FList = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FSelectButton = nullptr;
};

// Clears both; false at once without active employees; otherwise the
// dialog, true with the chosen employee when it closed with OK.
bool PromptEmployeeSelection(std::string& employeeId, std::string& employeeName);

}  // namespace varnel
