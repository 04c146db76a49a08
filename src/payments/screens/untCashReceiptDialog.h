#pragma once
// The small window in which the operator issues a cash receipt for a paid
// order, cancels it, or settles an attempt whose terminal answer was lost.
// It shows what cash_receipts holds for the order, read again after every
// action, and leaves every action to the cash receipt service; cancels and
// manual settlements ask the admin password first.
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

#include "ui/AppForm.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmCashReceiptDialog : public TAppForm {
  Q_OBJECT
 public:
  // Builds the dialog for the order and loads its state; amounts in minor units.
  TfrmCashReceiptDialog(QWidget* owner, const std::string& orderId, int64_t amount, int64_t taxAmount);

  // Shows the dialog for the order modally in the popup host and frees it;
  // its modal result.
  static int Execute(QWidget* owner, const std::string& orderId, int64_t amount, int64_t taxAmount);

  // What a self-issue shows in the identifier edit.
  static constexpr const char* kSelfIssueDisplay = "010-000-1234";
  static constexpr int kClientWidthBeforeKeypad = 544;
  static constexpr int kClientHeight = 400;

  // Reads the order's live receipt and shows its state.
  void RefreshState();

  // The dialog's events, as its buttons raise them.
  void PurposeButtonClick(TAppBaseButton* sender);
  void IssueClick();
  void CancelClick();
  void ApprovedClick();
  void NotApprovedClick();
  void CloseClick();

  const std::string& OrderId() const { return FOrderId; }
  int64_t Amount() const { return FAmount; }
  int64_t TaxAmount() const { return FTaxAmount; }
  // 0 personal, 1 business, 2 self-issue.
  int SelectedPurpose() const { return FSelectedPurpose; }
  // The row that Approved and Not Approved settle; empty when none.
  const std::string& PendingReceiptId() const { return FPendingReceiptId; }

  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* InfoLabel() const { return FInfoLabel; }
  TAppPanel* PurposePanel() const { return FPurposePanel; }
  TAppTileButton* PurposeButton(int purpose) const { return FPurposeButtons.at(static_cast<size_t>(purpose)); }
  QLineEdit* IdentifierEdit() const { return FIdentifierEdit; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }
  TAppTileButton* IssueButton() const { return FIssueButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* ApprovedButton() const { return FApprovedButton; }
  TAppTileButton* NotApprovedButton() const { return FNotApprovedButton; }
  TAppTileButton* CloseButton() const { return FCloseButton; }

 private:
  void BuildUi();
  void UpdatePurposeUi();
  void UpdateKeypadEnabled();
  void SetInfo(const std::string& text);
  TAppTileButton* NewButton(QWidget* parent, const std::string& korean, const std::string& english, int left,
                            int top, int width, int height);

  std::string FOrderId;
  int64_t FAmount = 0;
  int64_t FTaxAmount = 0;
  int FSelectedPurpose = 0;
  QLabel* FTitleLabel = nullptr;
  QLabel* FInfoLabel = nullptr;
  TAppPanel* FPurposePanel = nullptr;
  std::array<TAppTileButton*, 3> FPurposeButtons{};
  QLineEdit* FIdentifierEdit = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  TAppTileButton* FIssueButton = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FApprovedButton = nullptr;
  TAppTileButton* FNotApprovedButton = nullptr;
  TAppTileButton* FCloseButton = nullptr;
  std::string FPendingReceiptId;
};

}  // namespace varnel
