#pragma once
// The sales the back office refused for good: which they are (receipt
// number, time, amount) and why (the answer's status and the server's
// words). They are missing on the server and are not sent again, so the
// staff can pass them on. The card changes nothing.
#include <QLabel>
#include <QListWidget>

#include <string>
#include <vector>

#include "backoffice/SalesSyncService.h"
#include "ui/AppCardDialog.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmRefusedSales : public TAppCardDialog {
  Q_OBJECT
 public:
  // The most the card lists; the title counts them all.
  static constexpr int kMaxListed = 500;

  TfrmRefusedSales(QWidget* owner, const std::vector<TRefusedSale>& sales, int refusedCount);

  // Reads the refused sales and shows them modally.
  static void ShowList(QWidget* owner);
  // One sale's row as the list shows it: the sale on the first line, why on the second.
  static std::string RowText(const TRefusedSale& sale);

  QLabel* TitleLabel() const { return FTitle; }
  QLabel* HintLabel() const { return FHint; }
  QListWidget* List() const { return FList; }
  TAppTileButton* CloseButton() const { return FClose; }

 private:
  QLabel* FTitle = nullptr;
  QLabel* FHint = nullptr;
  QListWidget* FList = nullptr;
  TAppTileButton* FClose = nullptr;
};

}  // namespace varnel
