#pragma once
// Which document to print for an order picked on the orders board: the
// customer receipt (orders), the interim bill (open table orders, not on a
// sub terminal) or the kitchen order ticket (always). It only answers; the
// board prints.
#include <QLabel>

#include <cstdint>

#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmPrintSelectionPopup : public TAppForm {
  Q_OBJECT
 public:
  static constexpr int kNone = 0;
  static constexpr int kCustomerReceipt = 1;
  static constexpr int kKitchenTicket = 2;
  static constexpr int kInterimBill = 3;
  static constexpr int kClientWidth = 380;

  explicit TfrmPrintSelectionPopup(QWidget* owner = nullptr);

  // The choice: 0 when closed without one.
  static int Execute(QWidget* owner, bool isTableSession);

  // Shows the buttons that apply and sizes the form to them.
  void Arrange(bool isTableSession);
  void Choose(int choice);
  void CloseWithoutChoice();

  int Choice() const { return FChoice; }
  QLabel* TitleLabel() const { return FTitle; }
  TAppTileButton* CustomerReceiptButton() const { return FReceipt; }
  TAppTileButton* InterimBillButton() const { return FInterim; }
  TAppTileButton* KitchenButton() const { return FKitchen; }
  TAppTileButton* CloseButton() const { return FClose; }

 private:
  TAppTileButton* NewChoiceButton(const std::string& caption, int choice, int top);

  int FChoice = kNone;
  TAppPanel* FPanel = nullptr;
  QLabel* FTitle = nullptr;
  TAppTileButton* FReceipt = nullptr;
  TAppTileButton* FInterim = nullptr;
  TAppTileButton* FKitchen = nullptr;
  TAppTileButton* FClose = nullptr;
};

}  // namespace varnel
